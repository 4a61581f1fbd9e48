// The checkmark group description: defaults, numbered label templates and
// label lists.
#include "Layout/CheckmarkGroupDescription.h"

#include "kv/Errors.h"

#include <string>

namespace {

const KV::CMessage MsgDefaultQuestionPrefix("MSG_VM_CHECKMARK_GROUP_DEFAULT_QUESTION_PREFFIX");
const KV::CMessage MsgDefaultAnswerPrefix("MSG_VM_CHECKMARK_GROUP_DEFAULT_ANSWER_PREFFIX");
const KV::CMessage MsgDefaultQuestionsList("MSG_VM_CHECKMARK_GROUP_DEFAULT_QUESTIONS_LIST");
const KV::CMessage MsgDefaultAnswersList("MSG_VM_CHECKMARK_GROUP_DEFAULT_ANSWERS_LIST");

const char16_t NumberPlaceholder[] = u"<N>";
constexpr int NumberPlaceholderLength = 3;
constexpr int DefaultListQuestions = 3;

} // namespace

CCheckmarkGroupDescription::CCheckmarkGroupDescription()
{
    ResetToDefaults();
}

void CCheckmarkGroupDescription::ResetToDefaults()
{
    GroupClass = CGC_Matrix;
    QuestionsPos = QP_QuestionsTop;
    QuestionsCount = 5;
    QuestionsType = LS_UseTemplate;
    QuestionsList = MsgDefaultQuestionsList.UnicodeStr();
    QuestionsTemplate = MsgDefaultQuestionPrefix.UnicodeStr() + NumberPlaceholder;
    QuestionsTextOrientation = 0;
    AnswersCount = 5;
    AnswersOrientation = 0;
    AnswersTextPosition = ATP_Label;
    CheckmarkType = 0;
    AnswersType = LS_UseTemplate;
    AnswersList = MsgDefaultAnswersList.UnicodeStr();
    AnswersTemplate = MsgDefaultAnswerPrefix.UnicodeStr() + NumberPlaceholder;
    AnswersTextOrientation = 0;
    ListQuestionDescriptions.DeleteAll();
    for (int i = 0; i < DefaultListQuestions; ++i) {
        ListQuestionDescriptions.Add(CListQuestionDescription());
    }
}

void SplitNumberedLabelTemplate(const KV::CUnicodeString& labelTemplate, KV::CArray<KV::CUnicodeString>& pieces)
{
    pieces.DeleteAll();
    if (labelTemplate.IsEmpty()) {
        return;
    }
    const int length = labelTemplate.Length();
    int start = 0;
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
    pieces.Add(labelTemplate.Mid(start, length - start));
}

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

void SplitLabelList(const KV::CUnicodeString& text, const KV::CUnicodeString& separators,
    KV::CArray<KV::CUnicodeString>& labels)
{
    bool quoted = false;
    int start = 0;
    const int length = text.Length();
    for (int i = 0; i < length; ++i) {
        const char16_t ch = text[i];
        if (!quoted && separators.Find(ch) >= 0) {
            labels.Add(text.Mid(start, i - start));
            start = i + 1;
        } else if (i == length - 1) {
            labels.Add(text.Mid(start, length - start));
        } else if (ch == u'"') {
            quoted = !quoted;
        }
    }
}
