// The checkmark group description: defaults, numbered label templates and
// label lists.
#include "Layout/CheckmarkGroupDescription.h"

#include "kv/Errors.h"
#include "kv/Setup.h"

#include <string>

namespace {

const KV::CMessage MsgDefaultQuestionPrefix("MSG_VM_CHECKMARK_GROUP_DEFAULT_QUESTION_PREFFIX");
const KV::CMessage MsgDefaultAnswerPrefix("MSG_VM_CHECKMARK_GROUP_DEFAULT_ANSWER_PREFFIX");
const KV::CMessage MsgDefaultQuestionsList("MSG_VM_CHECKMARK_GROUP_DEFAULT_QUESTIONS_LIST");
const KV::CMessage MsgDefaultAnswersList("MSG_VM_CHECKMARK_GROUP_DEFAULT_ANSWERS_LIST");

// A label template may hold this mark anywhere and any number of times. SplitNumberedLabelTemplate
// cuts the template around it and FormatNumberedLabel puts the number in its place, so both must
// use this same text.
const char16_t NumberPlaceholder[] = u"<N>";
// The characters of the mark without its terminating null. The splitter compares and steps by this
// length, so it must change together with the mark.
constexpr int NumberPlaceholderLength = 3;
// Shared by ResetToDefaults and the default of the stored list count, so that both give the same
// number of list questions.
constexpr int DefaultListQuestions = 3;

constexpr const char16_t* KeyCheckmarkGroup = u"CheckmarkGroup";
// The numbered values of the list questions live under a key of their own, below the section's
// key.
constexpr const char16_t* KeyListQuestions = u"CheckmarkGroup\\ListQuestionDescriptions";
// The stored text that stands for the resource module's text.
constexpr const char16_t* LoadFromResource = u"<Load from resource>";

// In these tables the null name marks the end. The 0 beside it cannot, because 0 is also a real
// value in several of them.
const KV::CEnumItem ClassNames[] = {{CGC_Matrix, u"Matrix"}, {CGC_Table, u"Table"}, {CGC_List, u"List"}, {0, nullptr}};
const KV::CEnumItem PositionNames[] = {
    {QP_QuestionsTop, u"QuestionsTop"}, {QP_QuestionsLeft, u"QuestionsLeft"}, {0, nullptr}};
const KV::CEnumItem SourceNames[] = {{LS_UseList, u"UseList"}, {LS_UseTemplate, u"UseTemplate"}, {0, nullptr}};
const KV::CEnumItem TextOrientationNames[] = {
    {0, u"LeftToRight"}, {1, u"BottomToTop"}, {2, u"TopToBottom"}, {0, nullptr}};
const KV::CEnumItem AnswersOrientationNames[] = {
    {0, u"Left"}, {1, u"Right"}, {2, u"Top"}, {3, u"Bottom"}, {0, nullptr}};
const KV::CEnumItem TextPositionNames[] = {{ATP_Label, u"Label"}, {ATP_Hint, u"Hint"}, {0, nullptr}};
const KV::CEnumItem CheckmarkTypeNames[] = {{0, u"Square"}, {1, u"Circle"}, {2, u"Underscore"}, {0, nullptr}};

// The settings of the section, built afresh for each read and write.
struct CGroupSettings {
    // The defaults given here repeat the values of ResetToDefaults. Change both together, or a
    // description loaded from settings never saved will differ from a reset one.
    KV::CCacheSetupEnum classSetup{KeyCheckmarkGroup, u"classSetup", ClassNames, CGC_Matrix};
    KV::CCacheSetupEnum questionsPos{KeyCheckmarkGroup, u"questionsPos", PositionNames, QP_QuestionsTop};
    KV::CCacheSetup<int> questionsCount{KeyCheckmarkGroup, u"questionsCount", 5};
    // The text settings default to the marker and not to a text, so a value never saved goes
    // through loadText and comes out as the resource text.
    KV::CCacheSetup<KV::CUnicodeString> questionsTemplate{KeyCheckmarkGroup, u"questionsTemplate", LoadFromResource};
    KV::CCacheSetupEnum questionsType{KeyCheckmarkGroup, u"questionsType", SourceNames, LS_UseTemplate};
    KV::CCacheSetup<KV::CUnicodeString> questionsList{KeyCheckmarkGroup, u"questionsList", LoadFromResource};
    KV::CCacheSetup<int> answersCount{KeyCheckmarkGroup, u"answersCount", 5};
    KV::CCacheSetupEnum answersOrientation{KeyCheckmarkGroup, u"answersOrientation", AnswersOrientationNames, 0};
    KV::CCacheSetupEnum checkmarkType{KeyCheckmarkGroup, u"checkmarkType", CheckmarkTypeNames, 0};
    KV::CCacheSetupEnum answersType{KeyCheckmarkGroup, u"answersType", SourceNames, LS_UseTemplate};
    KV::CCacheSetup<KV::CUnicodeString> answersList{KeyCheckmarkGroup, u"answersList", LoadFromResource};
    KV::CCacheSetup<KV::CUnicodeString> answersTemplate{KeyCheckmarkGroup, u"answersTemplate", LoadFromResource};
    KV::CCacheSetup<int> listCount{KeyCheckmarkGroup, u"listQuestionDescriptionsCount", DefaultListQuestions};
    KV::CCacheSetupEnum answersTextPosition{KeyCheckmarkGroup, u"answersTextPosition", TextPositionNames, ATP_Label};
    KV::CCacheSetupEnum answersTextOrientation{KeyCheckmarkGroup, u"answersTextOrientation", TextOrientationNames, 0};
    KV::CCacheSetupEnum questionsTextOrientation{
        KeyCheckmarkGroup, u"questionsTextOrientation", TextOrientationNames, 0};
};

// Makes the value name of one list question, counted from zero: "AnswersCount" with index 2 gives
// "AnswersCount2". Loading and saving both build their names here, which keeps them matched.
KV::CUnicodeString numbered(const char16_t* name, int index)
{
    return KV::CUnicodeString(name) + KV::CUnicodeString::FromUtf8(std::to_string(index));
}

// Only a stored text exactly equal to the marker is replaced by the resource text. Any other text,
// an empty one included, is returned as stored.
KV::CUnicodeString loadText(const KV::CCacheSetup<KV::CUnicodeString>& setup, const KV::CUnicodeString& resource)
{
    const KV::CUnicodeString stored = setup.Get();
    return stored == KV::CUnicodeString(LoadFromResource) ? resource : stored;
}

// The reverse of loadText. A text still equal to the default is stored as the marker, so it
// follows the resource text if that differs at a later load; an edited text is stored literally.
// The resource passed here must be the one loadText gets for the same setting.
void saveText(KV::CCacheSetup<KV::CUnicodeString>& setup, const KV::CUnicodeString& text,
    const KV::CUnicodeString& resource)
{
    setup.Set(text == resource ? KV::CUnicodeString(LoadFromResource) : text);
}

KV::CUnicodeString questionTemplateDefault()
{
    return MsgDefaultQuestionPrefix.UnicodeStr() + NumberPlaceholder;
}

KV::CUnicodeString answerTemplateDefault()
{
    return MsgDefaultAnswerPrefix.UnicodeStr() + NumberPlaceholder;
}

} // namespace

CCheckmarkGroupDescription::CCheckmarkGroupDescription()
{
    ResetToDefaults();
}

// Also empties both label arrays, since labels made from the earlier lists or templates would no
// longer fit. Nothing is written to the settings.
void CCheckmarkGroupDescription::ResetToDefaults()
{
    GroupClass = CGC_Matrix;
    QuestionsPos = QP_QuestionsTop;
    QuestionsCount = 5;
    QuestionsType = LS_UseTemplate;
    QuestionsList = MsgDefaultQuestionsList.UnicodeStr();
    QuestionsTemplate = questionTemplateDefault();
    QuestionsTextOrientation = 0;
    AnswersCount = 5;
    AnswersOrientation = 0;
    AnswersTextPosition = ATP_Label;
    CheckmarkType = 0;
    AnswersType = LS_UseTemplate;
    AnswersList = MsgDefaultAnswersList.UnicodeStr();
    AnswersTemplate = answerTemplateDefault();
    AnswersTextOrientation = 0;
    ListQuestionDescriptions.DeleteAll();
    for (int i = 0; i < DefaultListQuestions; ++i) {
        ListQuestionDescriptions.Add(CListQuestionDescription());
    }
    QuestionsLabels.DeleteAll();
    AnswersLabels.DeleteAll();
}

void CCheckmarkGroupDescription::LoadFromSettings()
{
    const CGroupSettings settings;
    GroupClass = settings.classSetup.Get();
    QuestionsPos = settings.questionsPos.Get();
    QuestionsCount = settings.questionsCount.Get();
    QuestionsType = settings.questionsType.Get();
    QuestionsList = loadText(settings.questionsList, MsgDefaultQuestionsList.UnicodeStr());
    QuestionsTemplate = loadText(settings.questionsTemplate, questionTemplateDefault());
    QuestionsTextOrientation = settings.questionsTextOrientation.Get();
    AnswersCount = settings.answersCount.Get();
    AnswersOrientation = settings.answersOrientation.Get();
    AnswersTextPosition = settings.answersTextPosition.Get();
    CheckmarkType = settings.checkmarkType.Get();
    AnswersType = settings.answersType.Get();
    AnswersList = loadText(settings.answersList, MsgDefaultAnswersList.UnicodeStr());
    AnswersTemplate = loadText(settings.answersTemplate, answerTemplateDefault());
    AnswersTextOrientation = settings.answersTextOrientation.Get();
    ListQuestionDescriptions.DeleteAll();
    // The stored count alone decides how many numbered entries are read. Zero or less leaves the
    // list empty.
    const int count = settings.listCount.Get();
    for (int i = 0; i < count; ++i) {
        const KV::CCacheSetup<int> answers(KeyListQuestions, numbered(u"AnswersCount", i), 4);
        const KV::CCacheSetup<int> columns(KeyListQuestions, numbered(u"ColumnsCount", i), 2);
        ListQuestionDescriptions.Add(CListQuestionDescription{answers.Get(), columns.Get()});
    }
    QuestionsLabels.DeleteAll();
    AnswersLabels.DeleteAll();
}

// Label arrays are not stored; LoadFromSettings leaves them empty.
void CCheckmarkGroupDescription::SaveToSettings() const
{
    CGroupSettings settings;
    settings.classSetup.Set(GroupClass);
    settings.questionsPos.Set(QuestionsPos);
    settings.questionsCount.Set(QuestionsCount);
    settings.questionsType.Set(QuestionsType);
    saveText(settings.questionsList, QuestionsList, MsgDefaultQuestionsList.UnicodeStr());
    saveText(settings.questionsTemplate, QuestionsTemplate, questionTemplateDefault());
    settings.questionsTextOrientation.Set(QuestionsTextOrientation);
    settings.answersCount.Set(AnswersCount);
    settings.answersOrientation.Set(AnswersOrientation);
    settings.answersTextPosition.Set(AnswersTextPosition);
    settings.checkmarkType.Set(CheckmarkType);
    settings.answersType.Set(AnswersType);
    saveText(settings.answersList, AnswersList, MsgDefaultAnswersList.UnicodeStr());
    saveText(settings.answersTemplate, AnswersTemplate, answerTemplateDefault());
    settings.answersTextOrientation.Set(AnswersTextOrientation);
    // When the list has become shorter, the numbered values past its end are not erased here, but
    // this count keeps a later load from reading them.
    settings.listCount.Set(ListQuestionDescriptions.Size());
    for (int i = 0; i < ListQuestionDescriptions.Size(); ++i) {
        KV::CCacheSetup<int> answers(KeyListQuestions, numbered(u"AnswersCount", i), 4);
        KV::CCacheSetup<int> columns(KeyListQuestions, numbered(u"ColumnsCount", i), 2);
        answers.Set(ListQuestionDescriptions[i].AnswersCount);
        columns.Set(ListQuestionDescriptions[i].ColumnsCount);
    }
}

// Text pieces and marks alternate, beginning and ending with a text piece that may be empty.
// "Q<N>." gives "Q", "<N>", "."; "<N>" alone gives an empty piece, the mark and another empty
// piece. Joined in order, the pieces give the template back. An empty template gives no pieces.
void SplitNumberedLabelTemplate(const KV::CUnicodeString& labelTemplate, KV::CArray<KV::CUnicodeString>& pieces)
{
    pieces.DeleteAll();
    if (labelTemplate.IsEmpty()) {
        return;
    }
    const int length = labelTemplate.Length();
    int start = 0;
    // The loop ends where a whole mark no longer fits. The step is taken in the body, because a
    // match skips the whole mark and a mismatch only one character.
    for (int i = 0; i + NumberPlaceholderLength <= length;) {
        if (labelTemplate.Mid(i, NumberPlaceholderLength) == KV::CUnicodeString(NumberPlaceholder)) {
            pieces.Add(labelTemplate.Mid(start, i - start));
            pieces.Add(KV::CUnicodeString(NumberPlaceholder));
            i += NumberPlaceholderLength;
            start = i;
        } else {
            ++i;
        }
    }
    // The rest after the last mark, or the whole template when it holds no mark.
    pieces.Add(labelTemplate.Mid(start, length - start));
}

// Pieces of "Q<N>." with number 12 give "Q12.". Every mark gets the same number, a template
// without a mark gives the same label for every number, and no pieces give an empty label.
KV::CUnicodeString FormatNumberedLabel(const KV::CArray<KV::CUnicodeString>& pieces, int number)
{
    const KV::CUnicodeString placeholder(NumberPlaceholder);
    const KV::CUnicodeString digits = KV::CUnicodeString::FromUtf8(std::to_string(number));
    KV::CUnicodeString label;
    for (const KV::CUnicodeString& piece : pieces) {
        label += piece == placeholder ? digits : piece;
    }
    return label;
}

// Appends to the labels without emptying the array first, unlike SplitNumberedLabelTemplate.
// Separators between double quotes do not split, and the quotes stay in the label: with a comma as
// separator, a,"b,c",d gives a, then "b,c" with its quotes, then d. An empty text adds nothing.
void SplitLabelList(const KV::CUnicodeString& text, const KV::CUnicodeString& separators,
    KV::CArray<KV::CUnicodeString>& labels)
{
    bool quoted = false;
    int start = 0;
    const int length = text.Length();
    for (int i = 0; i < length; ++i) {
        const char16_t ch = text[i];
        // Two separators in a row give an empty label. One at the very end closes the last label
        // and adds no empty one after it: "a,b," gives a and b.
        if (!quoted && separators.Find(ch) >= 0) {
            labels.Add(text.Mid(start, i - start));
            // The next label starts after the separator, which belongs to no label.
            start = i + 1;
        } else if (i == length - 1) {
            // The last character has no separator after it, so the label is closed here. This
            // comes before the quote test, so a closing quote at the end is still taken into the
            // label. After an unclosed quote, the whole rest becomes one label.
            labels.Add(text.Mid(start, length - start));
        } else if (ch == u'"') {
            quoted = !quoted;
        }
    }
}
