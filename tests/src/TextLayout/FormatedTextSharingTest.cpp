// Characters sharing their formats: random changes of formats over ranges,
// undone and redone, against a reference that keeps one format per character;
// loading shares runs; a shared format is never changed in place.
#include "TextLayout/FormatedText.h"

#include "TextTestTools.h"

#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using KV::CPtr;
using texttest::ArchiveOf;
using texttest::MakeText;

// What the reference keeps of a character's format.
struct CValues {
    std::u16string name = u"Times New Roman";
    int size = 12;
    bool bold = false;
    bool italic = false;
    int dropout = DC_Black;
    bool operator==(const CValues&) const = default;
};

using CReference = std::vector<std::vector<CValues>>;

CValues valuesOf(const CCharFormatInfoImpl& format)
{
    CValues values;
    values.name.assign(format.GetFontName().Ptr(), static_cast<std::size_t>(format.GetFontName().Length()));
    values.size = format.GetFontSize();
    values.bold = IsFontBold(&format);
    values.italic = IsFontItalic(&format);
    values.dropout = format.GetColor()->GetStoredValue().Dropout;
    return values;
}

CReference referenceOf(const CFormatedText& text)
{
    CReference reference;
    for (const CPtr<CFormatedParagraph>& paragraph : text.GetParagraphs()) {
        reference.emplace_back();
        for (const CPtr<CFormatedChar>& character : paragraph->GetChars()) {
            reference.back().push_back(valuesOf(*character->GetCharFormat()));
        }
    }
    return reference;
}

// A text with the plain text and every character's own format object made
// from the reference: what the archive of the shared text must equal.
CPtr<CFormatedText> unsharedText(const char16_t* plain, const CReference& reference)
{
    CPtr<CFormatedText> text = MakeText(plain);
    for (std::size_t p = 0; p < reference.size(); ++p) {
        const CFormatedChars& chars = text->GetParagraphs()[static_cast<int>(p)]->GetChars();
        for (std::size_t c = 0; c < reference[p].size(); ++c) {
            const CValues& values = reference[p][c];
            CPtr<CCharFormatInfoImpl> own(new CCharFormatInfoImpl);
            own->SetFontName(KV::CUnicodeString(values.name.c_str()));
            own->SetFontSize(values.size);
            own->SetBold(values.bold);
            own->SetItalic(values.italic);
            own->GetColor()->SetDropoutColor(static_cast<TDropoutColor>(values.dropout));
            chars[static_cast<int>(c)]->SetCharFormat(own.Ptr());
        }
    }
    return text;
}

TEST(FormatedTextSharing, RandomRangeChangesUndoAndRedoAsOneFormatPerCharacter)
{
    const char16_t* plain = u"The quick brown\rfox jumps\r\rover the lazy dog";
    CPtr<CUndoStack> stack(new CUndoStack);
    CPtr<CColorSystem> system(new CColorSystem(nullptr));
    CPtr<CFormatedText> text = MakeText(plain);
    text->SetColorSystem(system.Ptr(), false);
    text->SetUndoStack(stack.Ptr());

    std::mt19937 random(93);
    auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    const char16_t* faces[] = {u"Arial", u"Courier New", u"Times New Roman"};
    std::vector<CReference> done{referenceOf(*text)};
    std::vector<CReference> undone;

    for (int step = 0; step < 300; ++step) {
        const int action = pick(10);
        if (action == 0 && stack->CanUndo()) {
            stack->Undo();
            undone.push_back(done.back());
            done.pop_back();
        } else if (action == 1 && stack->CanRedo()) {
            stack->Redo();
            done.push_back(undone.back());
            undone.pop_back();
        } else {
            // A range of characters, possibly over several paragraphs.
            CFormatedChars all;
            for (const CPtr<CFormatedParagraph>& paragraph : text->GetParagraphs()) {
                all.InsertAt(all.Size(), paragraph->GetChars());
            }
            const int start = pick(all.Size());
            const int count = 1 + pick(all.Size() - start);
            CFormatedChars range;
            for (int i = start; i < start + count; ++i) {
                range.Add(all[i]);
            }
            const int what = pick(5);
            const int value = pick(3);
            CReference expected = done.back();
            int index = 0;
            for (std::vector<CValues>& paragraph : expected) {
                for (CValues& values : paragraph) {
                    if (index >= start && index < start + count) {
                        switch (what) {
                        case 0: values.name = faces[value]; break;
                        case 1: values.size = 10 + value; break;
                        case 2: values.bold = value != 0; break;
                        case 3: values.italic = value == 1; break;
                        default: values.dropout = value == 0 ? DC_Black : value == 1 ? DC_DeepDropout : DC_White;
                        }
                    }
                    ++index;
                }
            }
            if (expected == done.back()) {
                continue; // nothing changes, nothing is recorded
            }
            {
                CUndoGroupGuard command(stack.Ptr());
                ChangeCharFormats(range, [&](CCharFormatInfoImpl& format) {
                    switch (what) {
                    case 0: format.SetFontName(faces[value]); break;
                    case 1: format.SetFontSize(10 + value); break;
                    case 2: format.SetBold(value != 0); break;
                    case 3: format.SetItalic(value == 1); break;
                    default:
                        format.GetColor()->SetDropoutColor(
                            value == 0 ? DC_Black : value == 1 ? DC_DeepDropout : DC_White);
                    }
                });
            }
            done.push_back(expected);
            undone.clear();
        }
        ASSERT_EQ(referenceOf(*text), done.back()) << "step " << step;
        if (step % 25 == 0) {
            EXPECT_EQ(ArchiveOf(*text), ArchiveOf(*unsharedText(plain, done.back()))) << "step " << step;
        }
    }

    // Equal neighbours share; every format's colour hears the text's system
    // once, and nothing else does.
    std::set<const CCharFormatInfoImpl*> formats;
    for (const CPtr<CFormatedParagraph>& paragraph : text->GetParagraphs()) {
        for (const CPtr<CFormatedChar>& character : paragraph->GetChars()) {
            formats.insert(character->GetCharFormat());
            EXPECT_EQ(character->GetCharFormat()->GetColor()->GetColorSystem(), system.Ptr());
        }
    }
    text->SetUndoStack(nullptr);
    EXPECT_EQ(system->GetListenerCount(), static_cast<int>(formats.size()));

    // Loading makes one format per run of equal neighbours and the same bytes.
    const auto bytes = ArchiveOf(*text);
    CPtr<CFormatedText> loaded(new CFormatedText);
    testbytes::LoadBytes(bytes, [&](KV::CArchive& archive) { loaded->Serialize(archive); });
    EXPECT_EQ(ArchiveOf(*loaded), bytes);
    int runs = 0;
    int loadedFormats = 0;
    std::set<const CCharFormatInfoImpl*> seen;
    const CCharFormatInfoImpl* previous = nullptr;
    const CValues* previousValues = nullptr;
    CReference values = referenceOf(*loaded);
    for (std::size_t p = 0; p < values.size(); ++p) {
        const CFormatedChars& chars = loaded->GetParagraphs()[static_cast<int>(p)]->GetChars();
        for (std::size_t c = 0; c < values[p].size(); ++c) {
            const CCharFormatInfoImpl* format = chars[static_cast<int>(c)]->GetCharFormat();
            runs += previousValues == nullptr || !(*previousValues == values[p][c]) ? 1 : 0;
            EXPECT_EQ(format == previous, previousValues != nullptr && *previousValues == values[p][c]);
            loadedFormats += seen.insert(format).second ? 1 : 0;
            previous = format;
            previousValues = &values[p][c];
        }
    }
    EXPECT_EQ(loadedFormats, runs);
}

TEST(FormatedTextSharing, ASharedFormatRefusesChangesInPlace)
{
    CPtr<CFormatedText> text = MakeText(u"ab");
    const CCharFormatInfoImpl* shared = text->GetParagraphs()[0]->GetChars()[0]->GetCharFormat();
    EXPECT_EQ(shared, text->GetParagraphs()[0]->GetChars()[1]->GetCharFormat());
    auto* writable = const_cast<CCharFormatInfoImpl*>(shared);
    EXPECT_THROW(writable->SetBold(true), KV::CInternalException);
    CPtr<CCharFormatInfoImpl> other(new CCharFormatInfoImpl);
    EXPECT_THROW(writable->CopyValuesFrom(*other), KV::CInternalException);

    // Changing one character leaves its neighbour's format as it was.
    text->GetParagraphs()[0]->GetChars()[0]->ChangeCharFormat([](CCharFormatInfoImpl& format) { format.SetBold(true); });
    EXPECT_TRUE(IsFontBold(text->GetParagraphs()[0]->GetChars()[0]->GetCharFormat()));
    EXPECT_FALSE(IsFontBold(text->GetParagraphs()[0]->GetChars()[1]->GetCharFormat()));
}

} // namespace

namespace {

// Records the characters it hears and runs an action on its first call.
class CRecordingListener : public IFormatedCharNotification {
public:
    CRecordingListener(std::vector<std::string>& heard, std::string name) : heard(heard), name(std::move(name)) {}
    void OnFormatedCharFormatChanging(CFormatedChar*) override {}
    void OnFormatedCharFormatChanged(CFormatedChar*) override {}
    void OnFormatedCharChanging(CFormatedChar*) override
    {
        heard.push_back(name);
        if (action) {
            auto run = std::move(action);
            action = nullptr;
            run();
        }
    }
    void OnFormatedCharChanged(CFormatedChar*) override {}

    std::function<void()> action;

private:
    std::vector<std::string>& heard;
    std::string name;
};

} // namespace

// A character keeps its one listener without a list; listeners advised or
// removed while that one is told follow the list's rules: a later one placed
// after it is told in the same pass, one placed before it is not, and when
// it leaves, every newcomer is told.
TEST(FormatedTextSharing, ListenersChangedWhileTheOnlyOneIsToldFollowTheListRules)
{
    struct CCase {
        const char* name;
        int newPriority;
        bool firstLeaves;
        std::vector<std::string> firstPass;
        std::vector<std::string> secondPass;
    };
    const CCase cases[] = {
        {"a newcomer placed after", 0, false, {"first", "second"}, {"first", "second"}},
        {"a newcomer placed before", 5, false, {"first"}, {"second", "first"}},
        {"the only one leaves", 5, true, {"first", "second"}, {"second"}},
    };
    for (const CCase& test : cases) {
        std::vector<std::string> heard;
        CRecordingListener first(heard, "first");
        CRecordingListener second(heard, "second");
        CPtr<CFormatedChar> character(new CFormatedChar(u'a'));
        EXPECT_EQ(character->Advise(&first, 0), 0);
        EXPECT_EQ(character->GetListenerCount(), 1);
        first.action = [&] {
            if (test.firstLeaves) {
                EXPECT_EQ(character->Unadvise(&first), 0);
            }
            character->Advise(&second, test.newPriority);
        };
        character->SetCode(u'b');
        EXPECT_EQ(heard, test.firstPass) << test.name;
        heard.clear();
        character->SetCode(u'c');
        EXPECT_EQ(heard, test.secondPass) << test.name;
        EXPECT_EQ(character->GetListenerCount(), test.firstLeaves ? 1 : 2) << test.name;
        EXPECT_EQ(character->Unadvise(&second), test.firstLeaves || test.newPriority > 0 ? 0 : 1) << test.name;
        EXPECT_EQ(character->Unadvise(&second), -1) << test.name;
        character->Unadvise(&first);
        EXPECT_EQ(character->GetListenerCount(), 0) << test.name;
    }
}
