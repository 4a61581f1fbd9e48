// Characters sharing their formats: random changes of formats over ranges,
// undone and redone, against a reference that keeps one format per character;
// loading shares runs; a shared format is never changed in place.
#include "TextLayout/FormatedText.h"
#include "TextLayout/TextXmlDescription.h"

#include "TextTestTools.h"

#include "Shared/UndoStack/UndoStack.h"
#include "Shared/XmlElement.h"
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
    // These defaults must match what a paragraph's SetText gives its characters, because the test
    // of loaded paragraphs expects five default CValues after typing "typed".
    std::u16string name = u"Times New Roman";
    int size = 12;
    bool bold = false;
    bool italic = false;
    // Kept as an int; unsharedText casts it back to TDropoutColor.
    int dropout = DC_Black;
    bool operator==(const CValues&) const = default;
};

using CReference = std::vector<std::vector<CValues>>;

// Reads the five values the random tests change. Anything else a format stores is not compared
// here, only through the archives the tests compare as well.
CValues valuesOf(const CCharFormatInfoImpl& format)
{
    CValues values;
    // Copies by pointer and length, so the name does not depend on a terminating zero.
    values.name.assign(format.GetFontName().Ptr(), static_cast<std::size_t>(format.GetFontName().Length()));
    values.size = format.GetFontSize();
    values.bold = IsFontBold(&format);
    values.italic = IsFontItalic(&format);
    values.dropout = format.GetColor()->GetStoredValue().Dropout;
    return values;
}

// Builds one row per paragraph and one entry per character. It goes through GetChars, which makes
// character objects in a paragraph that holds plain data, so tests that watch for this use
// plainReferenceOf until their last check.
CReference referenceOf(const CFormatedText& text)
{
    CReference reference;
    for (const CPtr<CFormatedParagraph>& paragraph : text.GetParagraphs()) {
        // The row is added before its characters are read, so an empty paragraph still gets a row
        // and the paragraph indexes stay in step with the text.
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
    // The plain text must split into the same paragraphs and lengths as the reference, since the
    // loops below index the text by the reference's rows and columns.
    CPtr<CFormatedText> text = MakeText(plain);
    for (std::size_t p = 0; p < reference.size(); ++p) {
        const CFormatedChars& chars = text->GetParagraphs()[static_cast<int>(p)]->GetChars();
        for (std::size_t c = 0; c < reference[p].size(); ++c) {
            const CValues& values = reference[p][c];
            // A new object is made even when the neighbour has equal values, so nothing in the
            // result depends on sharing.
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

// The list done holds the state after each recorded command and undone holds the states taken
// back, so the two lists mirror the undo stack. After a step that changed something, the text must
// equal done.back().
TEST(FormatedTextSharing, RandomRangeChangesUndoAndRedoAsOneFormatPerCharacter)
{
    // Four paragraphs of 15, 9, 0 and 17 characters, 41 in all. The two CRs in a row make the
    // empty one, which ranges must pass over without losing their place.
    const char16_t* plain = u"The quick brown\rfox jumps\r\rover the lazy dog";
    CPtr<CUndoStack> stack(new CUndoStack);
    CPtr<CColorSystem> system(new CColorSystem(nullptr));
    CPtr<CFormatedText> text = MakeText(plain);
    text->SetColorSystem(system.Ptr(), false);
    // The stack is attached after the text is filled, so it starts with nothing to undo and agrees
    // with the single entry in done.
    text->SetUndoStack(stack.Ptr());

    // The fixed seed gives the same sequence on each run, so a failing step number can be
    // reproduced.
    std::mt19937 random(93);
    // Gives 0 to count - 1. The count must be above zero, as it is the divisor of the remainder.
    auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    const char16_t* faces[] = {u"Arial", u"Courier New", u"Times New Roman"};
    // The starting state stays at the bottom: an entry is popped only when the stack has a command
    // to undo, so done.back() exists at every step.
    std::vector<CReference> done{referenceOf(*text)};
    std::vector<CReference> undone;

    for (int step = 0; step < 300; ++step) {
        const int action = pick(10);
        // An undo or redo that is not possible falls through to the last branch, so the step makes
        // a change instead of being wasted.
        if (action == 0 && stack->CanUndo()) {
            stack->Undo();
            // The state is copied to undone before it is popped; a later redo moves it back the
            // same way.
            undone.push_back(done.back());
            done.pop_back();
        } else if (action == 1 && stack->CanRedo()) {
            stack->Redo();
            done.push_back(undone.back());
            undone.pop_back();
        } else {
            // A range of characters, possibly over several paragraphs.
            CFormatedChars all;
            // Joins the characters of all paragraphs into one list. Its order is the order in
            // which index counts through the reference below, so the same start and count mean the
            // same characters in both.
            for (const CPtr<CFormatedParagraph>& paragraph : text->GetParagraphs()) {
                all.InsertAt(all.Size(), paragraph->GetChars());
            }
            const int start = pick(all.Size());
            // Keeps the range inside the text and never empty. With 41 characters and start 38,
            // pick(3) gives 0 to 2, so count is 1 to 3 and the last index is at most 40.
            const int count = 1 + pick(all.Size() - start);
            CFormatedChars range;
            for (int i = start; i < start + count; ++i) {
                range.Add(all[i]);
            }
            const int what = pick(5);
            const int value = pick(3);
            // The expected state is worked out on plain values before the text is touched, so it
            // owes nothing to the code under test.
            CReference expected = done.back();
            int index = 0;
            for (std::vector<CValues>& paragraph : expected) {
                for (CValues& values : paragraph) {
                    if (index >= start && index < start + count) {
                        // This switch and the one passed to ChangeCharFormats must make the same
                        // change for the same what and value. Some values equal the defaults, such
                        // as size 10 + 2 = 12, so that ranges also return to equal formats and may
                        // share again.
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
            // Skipping keeps done as long as the stack's list of commands. An entry pushed here
            // would have no command behind it, and the next undo would be compared with the wrong
            // state.
            if (expected == done.back()) {
                continue; // nothing changes, nothing is recorded
            }
            {
                // The group turns the changes of all characters in the range into one command,
                // matching the one entry pushed to done. The inner block closes the group before
                // the next step can undo.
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
            // A new command ends the possibility of redo, so the states kept for it go too.
            undone.clear();
        }
        // Stops at the first mismatch, because every later step would build on a wrong state.
        ASSERT_EQ(referenceOf(*text), done.back()) << "step " << step;
        // The archive comparison builds a whole second text, so it runs only at steps divisible by
        // 25, and not at those that left the loop early. It also covers what valuesOf does not
        // read.
        if (step % 25 == 0) {
            EXPECT_EQ(ArchiveOf(*text), ArchiveOf(*unsharedText(plain, done.back()))) << "step " << step;
        }
    }

    // Equal neighbours share; every format's colour hears the text's system
    // once, and nothing else does.
    std::set<const CCharFormatInfoImpl*> formats;
    for (const CPtr<CFormatedParagraph>& paragraph : text->GetParagraphs()) {
        for (const CPtr<CFormatedChar>& character : paragraph->GetChars()) {
            // The set keeps each format object once however many characters hold it, so its size
            // is the number of colours expected to listen.
            formats.insert(character->GetCharFormat());
            EXPECT_EQ(character->GetCharFormat()->GetColor()->GetColorSystem(), system.Ptr());
        }
    }
    // Done before counting, so that formats held only for undo cannot add listeners of their own
    // to the colour system.
    text->SetUndoStack(nullptr);
    EXPECT_EQ(system->GetListenerCount(), static_cast<int>(formats.size()));

    // Loading makes one format per run of equal neighbours and the same bytes.
    const auto bytes = ArchiveOf(*text);
    CPtr<CFormatedText> loaded(new CFormatedText);
    testbytes::LoadBytes(bytes, [&](KV::CArchive& archive) { loaded->Serialize(archive); });
    EXPECT_EQ(ArchiveOf(*loaded), bytes);
    // The variable runs is counted from values and loadedFormats from object addresses. Equal
    // totals mean that a run has one object and that separate runs do not share one, even with
    // equal values: Arial, Arial, Courier New, Arial is three runs and three formats.
    int runs = 0;
    int loadedFormats = 0;
    std::set<const CCharFormatInfoImpl*> seen;
    const CCharFormatInfoImpl* previous = nullptr;
    // Points into values, which must therefore not be changed while the loop runs.
    const CValues* previousValues = nullptr;
    CReference values = referenceOf(*loaded);
    for (std::size_t p = 0; p < values.size(); ++p) {
        const CFormatedChars& chars = loaded->GetParagraphs()[static_cast<int>(p)]->GetChars();
        for (std::size_t c = 0; c < values[p].size(); ++c) {
            const CCharFormatInfoImpl* format = chars[static_cast<int>(c)]->GetCharFormat();
            // The first character opens a run, and so does each one whose values differ from the
            // character before. The previous values are not reset between paragraphs, so a run may
            // go on across a paragraph end.
            runs += previousValues == nullptr || !(*previousValues == values[p][c]) ? 1 : 0;
            // Checks both directions: equal neighbours must have the same object, and different
            // neighbours must not.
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
    // GetCharFormat gives a pointer to const, so the cast is the only way to reach the setters of
    // a format that two characters hold. Changing it here would change both characters.
    auto* writable = const_cast<CCharFormatInfoImpl*>(shared);
    EXPECT_THROW(writable->SetBold(true), KV::CInternalException);
    CPtr<CCharFormatInfoImpl> other(new CCharFormatInfoImpl);
    // Copying a whole set of values in place is refused just as a single setter is.
    EXPECT_THROW(writable->CopyValuesFrom(*other), KV::CInternalException);

    // Changing one character leaves its neighbour's format as it was.
    text->GetParagraphs()[0]->GetChars()[0]->ChangeCharFormat([](CCharFormatInfoImpl& format) { format.SetBold(true); });
    // ChangeCharFormat works where the direct setter threw, because the character ends up with a
    // different format and the shared one is left alone.
    EXPECT_TRUE(IsFontBold(text->GetParagraphs()[0]->GetChars()[0]->GetCharFormat()));
    EXPECT_FALSE(IsFontBold(text->GetParagraphs()[0]->GetChars()[1]->GetCharFormat()));
}

// Paragraphs read from an archive hold their characters as plain data.

// The formats read through the functions that make no character objects.
CReference plainReferenceOf(const CFormatedText& text)
{
    CReference reference;
    for (const CPtr<CFormatedParagraph>& paragraph : text.GetParagraphs()) {
        reference.emplace_back();
        for (int i = 0; i < paragraph->GetCharCount(); ++i) {
            // GetCharFormatAt gives the format by index and leaves a plain paragraph plain, so
            // this can be called between steps without changing what objectsOf reports.
            reference.back().push_back(valuesOf(*paragraph->GetCharFormatAt(i)));
        }
    }
    return reference;
}

// One flag per paragraph, in order. Taken before and after an operation, it shows which paragraphs
// were turned from plain data into character objects.
std::vector<bool> objectsOf(const CFormatedText& text)
{
    std::vector<bool> objects;
    for (const CPtr<CFormatedParagraph>& paragraph : text.GetParagraphs()) {
        objects.push_back(paragraph->HasCharObjects());
    }
    return objects;
}

// Puts paragraphs back into the form MakeText splits: "a", "" and "b" become "a", CR, CR, "b", so
// empty paragraphs survive.
std::u16string joined(const std::vector<std::u16string>& texts)
{
    std::u16string plain;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        plain += (i > 0 ? u"\r" : u"") + texts[i];
    }
    return plain;
}

// A text whose paragraphs mix a few formats, loaded into a new text under the
// colour system: every paragraph of the result holds plain characters.
CPtr<CFormatedText> loadedMixedText(const char16_t* plain, CColorSystem* system)
{
    CPtr<CFormatedText> source = MakeText(plain);
    // Collects characters of the source by position. The plain text passed in must have at least
    // four paragraphs, with 8 characters in the first and 12 in the fourth, or the ranges below
    // run past the end.
    auto range = [&](int paragraph, int start, int count) {
        CFormatedChars chars;
        for (int i = start; i < start + count; ++i) {
            chars.Add(source->GetParagraphs()[paragraph]->GetChars()[i]);
        }
        return chars;
    };
    // In the text both callers use, this makes "and" bold in the first paragraph, leaving default
    // characters on both sides and so three runs.
    ChangeCharFormats(range(0, 5, 3), [](CCharFormatInfoImpl& format) { format.SetBold(true); });
    ChangeCharFormats(range(3, 0, 4), [](CCharFormatInfoImpl& format) {
        format.SetItalic(true);
        format.SetFontSize(14);
    });
    // Characters 10 and 11 are the blank and the "i" after "applicant,", so the last paragraph has
    // default characters before and after this run.
    ChangeCharFormats(range(3, 10, 2), [](CCharFormatInfoImpl& format) { format.SetFontName(u"Arial"); });
    CPtr<CFormatedText> loaded(new CFormatedText);
    // The colour system is set before loading, so the loaded formats have to pick it up from the
    // text they are read into.
    loaded->SetColorSystem(system, false);
    // The source has character objects, since its ranges were taken through GetChars. The trip
    // through the archive is what yields a text of plain characters.
    testbytes::LoadBytes(ArchiveOf(*source), [&](KV::CArchive& archive) { loaded->Serialize(archive); });
    return loaded;
}

TEST(FormatedTextSharing, RandomChangesAndReadsOfLoadedParagraphsAsOneFormatPerCharacter)
{
    CPtr<CColorSystem> system(new CColorSystem(nullptr));
    CPtr<CFormatedText> text = loadedMixedText(u"Name and address\rof the\r\rapplicant, in capitals", system.Ptr());
    CPtr<CUndoStack> stack(new CUndoStack);
    text->SetUndoStack(stack.Ptr());
    // The rest of the test relies on this start: no paragraph has objects until something asks for
    // them.
    ASSERT_EQ(objectsOf(*text), std::vector<bool>(4, false));

    // Unlike the first random test, this one also replaces text, so a state needs the paragraphs'
    // texts as well as their formats.
    struct CState {
        CReference formats;
        std::vector<std::u16string> texts;
        bool operator==(const CState&) const = default;
    };
    std::mt19937 random(930);
    auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    std::vector<CState> done{CState{plainReferenceOf(*text), texttest::ParagraphTexts(*text)}};
    std::vector<CState> undone;
    const int paragraphs = text->GetParagraphs().Size();

    for (int step = 0; step < 400; ++step) {
        // 0 undoes, 1 redoes, 2 to 4 read, 5 copies a paragraph, 6 types and 7 to 9 change
        // formats. An undo or redo that is not possible falls into the reads.
        const int action = pick(10);
        const int p = pick(paragraphs);
        CFormatedParagraph* paragraph = text->GetParagraphs()[p].Ptr();
        CState expected = done.back();
        if (action == 0 && stack->CanUndo()) {
            stack->Undo();
            undone.push_back(done.back());
            done.pop_back();
        } else if (action == 1 && stack->CanRedo()) {
            stack->Redo();
            done.push_back(undone.back());
            undone.pop_back();
        } else if (action <= 4) {
            // Reads: none makes character objects, each agrees with a text of
            // one format object per character.
            const std::vector<bool> before = objectsOf(*text);
            // Built from the reference alone, with an object per character, so a mistake in the
            // plain form cannot show up on both sides of the comparisons.
            CPtr<CFormatedText> unshared = unsharedText(joined(expected.texts).c_str(), expected.formats);
            const CFormatedParagraph* same = unshared->GetParagraphs()[p].Ptr();
            EXPECT_EQ(paragraph->GetText(), same->GetText()) << "step " << step;
            EXPECT_EQ(WriteParagraphXml(paragraph)->ToString(), WriteParagraphXml(same)->ToString()) << "step " << step;
            EXPECT_EQ(ArchiveOf(*paragraph), ArchiveOf(*same)) << "step " << step;
            CPtr<CFormatedText> copy(new CFormatedText);
            copy->CopyContentFrom(*text);
            EXPECT_EQ(ArchiveOf(*copy), ArchiveOf(*text)) << "step " << step;
            // A copy holds plain characters even when some paragraphs of the text it came from
            // already have objects.
            EXPECT_EQ(objectsOf(*copy), std::vector<bool>(static_cast<std::size_t>(paragraphs), false));
            EXPECT_EQ(objectsOf(*text), before) << "step " << step;
            // Reads record no command, so done must stay as it is.
            continue;
        } else if (action == 5) {
            // May be the same paragraph as the target. The state is pushed even then, so a copy
            // counts as one undo step whether or not it changes anything.
            const int from = pick(paragraphs);
            CopyFormatedParagraph(text->GetParagraphs()[from].Ptr(), paragraph);
            expected.texts[static_cast<std::size_t>(p)] = expected.texts[static_cast<std::size_t>(from)];
            expected.formats[static_cast<std::size_t>(p)] = expected.formats[static_cast<std::size_t>(from)];
            done.push_back(expected);
            undone.clear();
        } else if (action == 6) {
            paragraph->SetText(KV::CUnicodeString(u"typed"));
            expected.texts[static_cast<std::size_t>(p)] = u"typed";
            // Five characters in the default format: typing does not keep the formats the old
            // characters had.
            expected.formats[static_cast<std::size_t>(p)] = std::vector<CValues>(5);
            done.push_back(expected);
            undone.clear();
        } else {
            // A format change over a range of one paragraph: it alone gets
            // character objects.
            const int length = paragraph->GetCharCount();
            // The third paragraph starts empty, and others can become so by copying it. No range
            // can be chosen there, and pick(0) would divide by zero.
            if (length == 0) {
                continue;
            }
            const int start = pick(length);
            const int count = 1 + pick(length - start);
            const bool bold = pick(2) == 0;
            const int size = 10 + pick(3);
            for (int i = start; i < start + count; ++i) {
                CValues& values = expected.formats[static_cast<std::size_t>(p)][static_cast<std::size_t>(i)];
                values.bold = bold;
                values.size = size;
            }
            if (expected == done.back()) {
                continue; // nothing changes, nothing is recorded
            }
            // Must be taken before the range is collected, because GetChars is the call that makes
            // the objects.
            const std::vector<bool> before = objectsOf(*text);
            CFormatedChars range;
            for (int i = start; i < start + count; ++i) {
                range.Add(paragraph->GetChars()[i]);
            }
            {
                CUndoGroupGuard command(stack.Ptr());
                ChangeCharFormats(range, [&](CCharFormatInfoImpl& format) {
                    format.SetBold(bold);
                    format.SetFontSize(size);
                });
            }
            std::vector<bool> after = before;
            // Sets the flag whether or not the paragraph already had objects. The other flags must
            // be as before, so a change in one paragraph does not spread objects to the rest.
            after[static_cast<std::size_t>(p)] = true;
            EXPECT_EQ(objectsOf(*text), after) << "step " << step;
            done.push_back(expected);
            undone.clear();
        }
        ASSERT_EQ(plainReferenceOf(*text), done.back().formats) << "step " << step;
        ASSERT_EQ(texttest::ParagraphTexts(*text), done.back().texts) << "step " << step;
        // Checked after undo and redo as well: formats that return to the text must still be
        // attached to its colour system.
        for (const CPtr<CFormatedParagraph>& each : text->GetParagraphs()) {
            for (int i = 0; i < each->GetCharCount(); ++i) {
                ASSERT_EQ(each->GetCharFormatAt(i)->GetColor()->GetColorSystem(), system.Ptr()) << "step " << step;
            }
        }
    }
    // The objects, made now where they were not, say the same.
    EXPECT_EQ(referenceOf(*text), done.back().formats);
    EXPECT_EQ(ArchiveOf(*text), ArchiveOf(*unsharedText(joined(done.back().texts).c_str(), done.back().formats)));
    text->SetUndoStack(nullptr);
}

// Each read of a paragraph that holds plain characters gives what it gives on
// the character objects, and leaves the characters plain.
TEST(FormatedTextSharing, ReadsOfPlainCharactersGiveWhatTheObjectsGive)
{
    CPtr<CColorSystem> system(new CColorSystem(nullptr));
    const char16_t* plain = u"Name and address\rof the\r\rapplicant, in capitals";
    CPtr<CFormatedText> plainText = loadedMixedText(plain, system.Ptr());
    CPtr<CFormatedText> objectText = loadedMixedText(plain, system.Ptr());
    for (const CPtr<CFormatedParagraph>& paragraph : objectText->GetParagraphs()) {
        // Called only for its effect of making the character objects; the result is not needed.
        paragraph->GetChars();
    }

    // Each read is reduced to a string, so that very different functions can be compared by one
    // loop, and name tells which of them failed.
    struct CRead {
        const char* name;
        std::function<std::string(const CFormatedText&)> read;
    };
    // Turns a read of one paragraph into a read of the text. The bar after each result keeps
    // paragraph borders visible, empty ones included. The inner function captures read by value
    // because it outlives this call.
    auto eachParagraph = [](const std::function<std::string(const CFormatedParagraph&)>& read) {
        return [read](const CFormatedText& text) {
            std::string all;
            for (const CPtr<CFormatedParagraph>& paragraph : text.GetParagraphs()) {
                all += read(*paragraph) + "|";
            }
            return all;
        };
    };
    // Bold 12 point Times New Roman begins "Times New Roman/12b/", followed by the dropout number,
    // and "@" if the colour has a system. A colour left without its system is therefore seen as a
    // difference.
    auto describe = [](const CCharFormatInfoImpl* format) {
        const CValues values = valuesOf(*format);
        return KV::CUnicodeString(values.name.c_str()).ToUtf8() + "/" + std::to_string(values.size) +
            (values.bold ? "b" : "") + (values.italic ? "i" : "") + "/" + std::to_string(values.dropout) +
            (format->GetColor()->GetColorSystem() != nullptr ? "@" : "");
    };
    const CRead reads[] = {
        {"text", [](const CFormatedText& text) { return text.GetText().ToUtf8(); }},
        {"count and codes", eachParagraph([](const CFormatedParagraph& paragraph) {
             // The paragraph "of the" gives "6:111,102,32,116,104,101,".
             std::string codes = std::to_string(paragraph.GetCharCount()) + ":";
             for (int i = 0; i < paragraph.GetCharCount(); ++i) {
                 codes += std::to_string(paragraph.GetCodeAt(i)) + ",";
             }
             return codes;
         })},
        {"format at each index", eachParagraph([&](const CFormatedParagraph& paragraph) {
             std::string formats;
             for (int i = 0; i < paragraph.GetCharCount(); ++i) {
                 formats += describe(paragraph.GetCharFormatAt(i)) + ",";
             }
             return formats;
         })},
        {"runs", eachParagraph([&](const CFormatedParagraph& paragraph) {
             std::string runs;
             // The codes come as a pointer and a count, so the string is built from both. As each
             // run ends with its format, the two texts must also agree on where runs begin and
             // end.
             paragraph.VisitCharRuns([&](const char16_t* codes, int count, const CCharFormatInfoImpl* format) {
                 runs += KV::CUnicodeString(std::u16string(codes, static_cast<std::size_t>(count)).c_str()).ToUtf8() +
                     "=" + describe(format) + ",";
             });
             return runs;
         })},
        {"archive",
            [](const CFormatedText& text) {
                const std::vector<std::uint8_t> bytes = ArchiveOf(text);
                return std::string(bytes.begin(), bytes.end());
            }},
        {"XML description",
            eachParagraph([](const CFormatedParagraph& paragraph) {
                return WriteParagraphXml(&paragraph)->ToString().ToUtf8();
            })},
        {"copy of the content",
            [](const CFormatedText& text) {
                CPtr<CFormatedText> copy(new CFormatedText);
                copy->CopyContentFrom(text);
                const std::vector<std::uint8_t> bytes = ArchiveOf(*copy);
                return std::string(bytes.begin(), bytes.end());
            }},
        {"copy of a paragraph", eachParagraph([](const CFormatedParagraph& paragraph) {
             CPtr<CFormatedParagraph> copy(new CFormatedParagraph);
             CopyFormatedParagraph(&paragraph, copy.Ptr());
             const std::vector<std::uint8_t> bytes = ArchiveOf(*copy);
             // The mark makes the form of the copy part of the result: copying from plain
             // characters and copying from objects must both leave the target in the same form.
             return std::string(bytes.begin(), bytes.end()) + (copy->HasCharObjects() ? "objects" : "");
         })},
    };
    for (const CRead& read : reads) {
        EXPECT_EQ(read.read(*plainText), read.read(*objectText)) << read.name;
        // Checked after each read, so a read that makes objects is the one named in the failure.
        EXPECT_EQ(objectsOf(*plainText), std::vector<bool>(4, false)) << read.name;
    }
    // Making the objects tells nobody and records nothing.
    CPtr<CUndoStack> stack(new CUndoStack);
    plainText->SetUndoStack(stack.Ptr());
    std::string log;
    texttest::CModelListener listener(log);
    plainText->Advise(&listener, 0);
    // The live count is taken just before the objects are made, so the difference is due to
    // GetChars alone: 16 for "Name and address", with nothing made for the other paragraphs.
    const long live = CFormatedChar::GetLiveCount();
    plainText->GetParagraphs()[0]->GetChars();
    EXPECT_EQ(CFormatedChar::GetLiveCount(), live + plainText->GetParagraphs()[0]->GetCharCount());
    EXPECT_EQ(log, "");
    EXPECT_FALSE(stack->CanUndo());
    // The listener is destroyed before plainText, which was declared earlier, so it has to be
    // removed while it still exists.
    plainText->Unadvise(&listener);
    plainText->SetUndoStack(nullptr);
}

} // namespace

namespace {

// Records the characters it hears and runs an action on its first call.
class CRecordingListener : public IFormatedCharNotification {
public:
    // In heard(heard) the member is bound to the parameter of the same name. Several listeners
    // write to one list, which keeps the order in which they were told.
    CRecordingListener(std::vector<std::string>& heard, std::string name) : heard(heard), name(std::move(name)) {}
    void OnFormatedCharFormatChanging(CFormatedChar*) override {}
    void OnFormatedCharFormatChanged(CFormatedChar*) override {}
    void OnFormatedCharChanging(CFormatedChar*) override
    {
        heard.push_back(name);
        if (action) {
            // The action is moved out and cleared before it runs, so it runs once even if it
            // causes another notification. A moved-from function has no specified content, hence
            // the explicit nullptr.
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
        // The first listener has priority 0. A higher number goes ahead of it, and an equal one
        // goes behind it in order of arrival.
        int newPriority;
        bool firstLeaves;
        std::vector<std::string> firstPass;
        std::vector<std::string> secondPass;
    };
    // In the second case priority 5 puts the newcomer at a place the pass has already left, so it
    // first hears the next change. In the third the same priority is heard at once, because the
    // old listener has gone.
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
        // Advise returns the position the listener was given, 0 for the only one.
        EXPECT_EQ(character->Advise(&first, 0), 0);
        EXPECT_EQ(character->GetListenerCount(), 1);
        first.action = [&] {
            if (test.firstLeaves) {
                // Leaving first empties the character's listeners in the middle of a pass, before
                // the newcomer arrives.
                EXPECT_EQ(character->Unadvise(&first), 0);
            }
            character->Advise(&second, test.newPriority);
        };
        // The code has to differ from the current one each time, as setting an equal code tells
        // nobody.
        character->SetCode(u'b');
        EXPECT_EQ(heard, test.firstPass) << test.name;
        heard.clear();
        character->SetCode(u'c');
        EXPECT_EQ(heard, test.secondPass) << test.name;
        EXPECT_EQ(character->GetListenerCount(), test.firstLeaves ? 1 : 2) << test.name;
        // Unadvise returns the position the listener had: 1 only when the first one is still there
        // and ahead of it. A listener that is not advised gives -1.
        EXPECT_EQ(character->Unadvise(&second), test.firstLeaves || test.newPriority > 0 ? 0 : 1) << test.name;
        EXPECT_EQ(character->Unadvise(&second), -1) << test.name;
        // In the third case it has already left, so the result is not checked.
        character->Unadvise(&first);
        EXPECT_EQ(character->GetListenerCount(), 0) << test.name;
    }
}
