// The formatted text model: which listeners hear which change, plain text in
// and out, undo stacks and colour systems handed down, and archives (round
// trips, the byte form, damaged archives refused with the text unchanged).
#include "TextLayout/FormatedText.h"

#include "TextTestTools.h"

#include "Shared/UndoStack/UndoStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using KV::CPtr;
using KV::CUnicodeString;
using texttest::ArchiveOf;
using texttest::CModelListener;
using texttest::MakeText;
using texttest::ParagraphTexts;

// A text "ab" CR "c" with a listener on its first character, its first
// paragraph and itself, each advised ahead of the model's own listeners so that
// the log reads from the character upwards.
struct ListenedText {
    ListenedText()
    {
        // The text is built before anyone listens, so the log starts empty.
        text = MakeText(u"ab\rc");
        paragraph = text->GetParagraphs()[0];
        character = paragraph->GetChars()[0];
        character->Advise(&listener, 1);
        paragraph->Advise(&listener, 1);
        text->Advise(&listener, 1);
    }
    // Uses the held pointers and not the text's lists, because some cases take the paragraph or
    // the character out of the text. The listener must be removed from them all before it is
    // destroyed.
    ~ListenedText()
    {
        character->Unadvise(&listener);
        paragraph->Unadvise(&listener);
        text->Unadvise(&listener);
    }

    // Must stay declared before listener, which is bound to it: members are initialised in the
    // order of declaration.
    std::string log;
    CModelListener listener{log};
    CPtr<CFormatedText> text;
    // Owning pointers keep these two alive after a case such as DeleteParagraph has dropped them
    // from the text.
    CPtr<CFormatedParagraph> paragraph;
    CPtr<CFormatedChar> character;
};

TEST(FormatedText, EachChangeIsHeardByTheListenersOfItsLevelAndAbove)
{
    struct Case {
        const char* change;
        std::function<void(ListenedText&)> make;
        // The expected log: "<" marks the call before a change and ">" the one after, c, p and t
        // the level, and F a format. "pF< t< pF> t>" is a paragraph format change heard by the
        // paragraph and then the text, before and after. An empty string means nobody may be told.
        const char* heard;
    } cases[] = {
        {"a value of a character format", [](ListenedText& t) { t.character->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetFontSize(20); }); },
            "cF< p< t< cF> p> t>"},
        {"the colour of a character format",
            [](ListenedText& t) { t.character->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.GetColor()->SetDropoutColor(DC_DeepDropout); }); },
            "cF< p< t< cF> p> t>"},
        {"an equal value", [](ListenedText& t) { t.character->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetFontSize(12); }); }, ""},
        {"SetCode", [](ListenedText& t) { t.character->SetCode(u'x'); }, "c< p< t< c> p> t>"},
        {"SetCode with the same code", [](ListenedText& t) { t.character->SetCode(u'a'); }, ""},
        {"SetCharFormat of a character",
            [](ListenedText& t) { t.character->SetCharFormat(t.text->GetCharFormat()); }, "c< p< t< c> p> t>"},
        {"CopyFormatedChar",
            [](ListenedText& t) {
                // Copying changes both the code and the format, so the format's notifications are
                // nested inside the character's own pair.
                CPtr<CFormatedChar> source(new CFormatedChar(u'z'));
                CopyFormatedChar(source.Ptr(), t.character.Ptr());
            },
            "c< p< t< cF< p< t< cF> p> t> c> p> t>"},
        {"a value of a paragraph format",
            [](ListenedText& t) { t.paragraph->GetParagraphFormat()->SetAlignment(PA_Right); }, "pF< t< pF> t>"},
        {"SetParagraphFormat",
            [](ListenedText& t) {
                // Replacing the whole format is heard as a single change, exactly like setting one
                // of its values.
                CPtr<CParagraphFormatInfoImpl> format(new CParagraphFormatInfoImpl);
                t.paragraph->SetParagraphFormat(format.Ptr());
            },
            "pF< t< pF> t>"},
        {"AppendChar", [](ListenedText& t) { t.paragraph->AppendChar(new CFormatedChar(u'x')); }, "p< t< p> t>"},
        {"InsertChar", [](ListenedText& t) { t.paragraph->InsertChar(new CFormatedChar(u'x'), 1); }, "p< t< p> t>"},
        {"DeleteChars", [](ListenedText& t) { t.paragraph->DeleteChars(0, 1); }, "p< t< p> t>"},
        {"DeleteChars of nothing", [](ListenedText& t) { t.paragraph->DeleteChars(1, 0); }, ""},
        {"AppendChars of nothing", [](ListenedText& t) { t.paragraph->AppendChars(CFormatedChars()); }, ""},
        {"SetChars", [](ListenedText& t) { t.paragraph->SetChars(CFormatedChars()); }, "p< t< p> t>"},
        {"paragraph SetText", [](ListenedText& t) { t.paragraph->SetText(u"xyz"); }, "p< t< p> t>"},
        {"CopyFormatedParagraph",
            [](ListenedText& t) {
                // The paragraph's outer pair encloses the format's pair, and the new characters
                // bring no notifications of their own.
                CPtr<CFormatedParagraph> source(new CFormatedParagraph(u"q"));
                CopyFormatedParagraph(source.Ptr(), t.paragraph.Ptr());
            },
            "p< t< pF< t< pF> t> p> t>"},
        {"a value of the whole-text format",
            [](ListenedText& t) { t.text->GetTextFormat()->SetOrientation(TO_TopToBottom); }, "tF< tF>"},
        {"SetTextFormat",
            [](ListenedText& t) {
                // The whole-text format belongs to the text itself, so only its own pair is heard
                // and no "t<" comes with it.
                CPtr<CTextFormatInfoImpl> format(new CTextFormatInfoImpl);
                t.text->SetTextFormat(format.Ptr());
            },
            "tF< tF>"},
        {"AppendParagraph", [](ListenedText& t) { t.text->AppendParagraph(new CFormatedParagraph); }, "t< t>"},
        {"InsertParagraph", [](ListenedText& t) { t.text->InsertParagraph(new CFormatedParagraph, 0); }, "t< t>"},
        {"DeleteParagraphs", [](ListenedText& t) { t.text->DeleteParagraphs(1, 1); }, "t< t>"},
        {"DeleteParagraph", [](ListenedText& t) { t.text->DeleteParagraph(t.paragraph.Ptr()); }, "t< t>"},
        {"SetParagraphs", [](ListenedText& t) { t.text->SetParagraphs(CFormatedParagraphs()); }, "t< t>"},
        // The new paragraph's SetText and its character's SetCharFormat nest.
        {"text SetText", [](ListenedText& t) { t.text->SetText(u"x"); }, "t< t< t> t< t> t>"},
        {"CopyFormatedText", [](ListenedText& t) { CopyFormatedText(MakeText(u"w").Ptr(), t.text.Ptr()); },
            "t< tF< tF> t>"},
        {"the default character format", [](ListenedText& t) { t.text->GetCharFormat()->SetFontSize(30); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // A new text for each case, since every change alters it and would affect the log of the
        // next.
        ListenedText listened;
        c.make(listened);
        EXPECT_EQ(listened.log, c.heard);
    }
}

TEST(FormatedText, PlainTextIsNormalisedAndSplitIntoParagraphs)
{
    // CR LF and U+2028 each become one paragraph break, a tab becomes a blank and a lone LF
    // disappears. A CR at the end opens one more empty paragraph, so "a" CR gives two paragraphs
    // and is written back with its CR.
    struct Case {
        const char16_t* plain;
        std::vector<std::u16string> paragraphs;
        // Differs from plain wherever the input was normalised, since the original separators are
        // not kept.
        const char16_t* back;
    } cases[] = {
        {u"", {u""}, u""},
        {u"a\r\nb\u2028c", {u"a", u"b", u"c"}, u"a\rb\rc"},
        {u"a\r", {u"a", u""}, u"a\r"},
        {u"\r\r", {u"", u"", u""}, u"\r\r"},
        {u"x\ty", {u"x y"}, u"x y"},
        {u"n\nl", {u"nl"}, u"nl"},
        // The NOT SIGN and the soft hyphen are ordinary characters.
        {u"\u00ac\u00ad", {u"\u00ac\u00ad"}, u"\u00ac\u00ad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CUnicodeString(c.plain).ToUtf8());
        CPtr<CFormatedText> text = MakeText(c.plain);
        EXPECT_EQ(ParagraphTexts(*text), c.paragraphs);
        EXPECT_EQ(text->GetText(), CUnicodeString(c.back));
    }

    // The length is passed explicitly because a terminated string would end at the zero. The zero
    // itself is dropped from the result.
    const char16_t withNul[] = {u'a', 0, u'b'};
    EXPECT_EQ(NormalizePlainText(CUnicodeString(withNul, 3)), CUnicodeString(u"ab"));
    // A new text has no paragraphs at all, whereas setting the empty string gives one empty
    // paragraph. GetText returns an empty string for both.
    EXPECT_TRUE(CPtr<CFormatedText>(new CFormatedText)->GetParagraphs().IsEmpty());
    EXPECT_EQ(CPtr<CFormatedText>(new CFormatedText)->GetText(), CUnicodeString());
}

TEST(FormatedText, NewCharactersTakeACopyOfTheDefaultCharacterFormat)
{
    CPtr<CFormatedText> text(new CFormatedText);
    // The default has to be changed before SetText, because characters take their format from it
    // when they are made.
    text->GetCharFormat()->SetFontSize(17);
    text->GetCharFormat()->SetBold(true);
    text->SetText(u"ab\rc");
    for (const auto& paragraph : text->GetParagraphs()) {
        for (const auto& character : paragraph->GetChars()) {
            // A character must not hold the text's own default object, or a later change of the
            // default would reach existing characters.
            EXPECT_NE(character->GetCharFormat(), text->GetCharFormat());
            EXPECT_EQ(character->GetCharFormat()->GetFontSize(), 17);
            EXPECT_TRUE(IsFontBold(character->GetCharFormat()));
        }
    }
    // The formats are copies: changing one changes no other.
    text->GetParagraphs()[0]->GetChars()[0]->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetFontSize(40); });
    // The characters may share one format object, but a change through ChangeCharFormat leaves the
    // neighbour at 17.
    EXPECT_EQ(text->GetParagraphs()[0]->GetChars()[1]->GetCharFormat()->GetFontSize(), 17);
}

TEST(FormatedText, TheUndoStackIsHandedDownToChildrenWithoutOne)
{
    CPtr<CUndoStack> stack(new CUndoStack);
    CPtr<CUndoStack> other(new CUndoStack);
    CPtr<CFormatedText> text = MakeText(u"ab\rc");
    CFormatedChar* keeper = text->GetParagraphs()[1]->GetChars()[0].Ptr();
    // This character gets a stack of its own before the text has one, which is what makes it an
    // exception when the text hands its stack down.
    keeper->SetUndoStack(other.Ptr());

    text->SetUndoStack(stack.Ptr());
    EXPECT_EQ(text->GetParagraphs()[0]->GetUndoStack(), stack.Ptr());
    EXPECT_EQ(text->GetParagraphs()[0]->GetChars()[1]->GetUndoStack(), stack.Ptr());
    // Handing down fills in only where there is no stack yet; it does not replace one.
    EXPECT_EQ(keeper->GetUndoStack(), other.Ptr());

    // Children added later receive it.
    text->GetParagraphs()[0]->AppendChar(new CFormatedChar(u'x'));
    EXPECT_EQ(text->GetParagraphs()[0]->GetChars()[2]->GetUndoStack(), stack.Ptr());
    text->AppendParagraph(new CFormatedParagraph(u"yz"));
    // The appended paragraph already has its characters, so the stack has to pass through two
    // levels, to the paragraph and on to them.
    EXPECT_EQ(text->GetParagraphs()[2]->GetChars()[1]->GetUndoStack(), stack.Ptr());

    // None takes it from everybody.
    text->SetUndoStack(nullptr);
    EXPECT_EQ(text->GetParagraphs()[0]->GetUndoStack(), nullptr);
    EXPECT_EQ(text->GetParagraphs()[2]->GetChars()[0]->GetUndoStack(), nullptr);
    // Clearing is stricter than handing down: it also removes a stack that did not come from the
    // text.
    EXPECT_EQ(keeper->GetUndoStack(), nullptr);
}

TEST(FormatedText, TheColourSystemReachesEveryCharacterColour)
{
    CPtr<CColorSystem> system(new CColorSystem(nullptr));
    CPtr<CFormatedText> text = MakeText(u"ab\rc");
    // Given to the text alone; the loop below checks that it arrives at each paragraph and at the
    // colour inside each character's format.
    text->SetColorSystem(system.Ptr(), false);
    for (const auto& paragraph : text->GetParagraphs()) {
        EXPECT_EQ(paragraph->GetColorSystem(), system.Ptr());
        for (const auto& character : paragraph->GetChars()) {
            EXPECT_EQ(character->GetCharFormat()->GetColor()->GetColorSystem(), system.Ptr());
        }
    }
    // SetText and added characters take it too.
    text->SetText(u"de");
    // Characters made by the text and characters made outside and inserted take different routes,
    // so both are tried.
    text->GetParagraphs()[0]->InsertChar(new CFormatedChar(u'x'), 0);
    for (const auto& character : text->GetParagraphs()[0]->GetChars()) {
        EXPECT_EQ(character->GetCharFormat()->GetColor()->GetColorSystem(), system.Ptr());
    }

    // A character given a format whose colour has no system loses its own.
    CPtr<CCharFormatInfoImpl> loose(new CCharFormatInfoImpl);
    CFormatedChar* first = text->GetParagraphs()[0]->GetChars()[0].Ptr();
    first->SetCharFormat(loose.Ptr());
    // The colour system comes with the format that is set; the character does not hand its old one
    // on to the new format.
    EXPECT_EQ(first->GetCharFormat()->GetColor()->GetColorSystem(), nullptr);

    text->SetColorSystem(nullptr, false);
    // No colour may stay registered, including those of the characters SetText replaced earlier.
    EXPECT_EQ(system->GetListenerCount(), 0);
}

TEST(FormatedText, SetCharFormatOfTheTextReachesEveryCharacterAndTheDefault)
{
    CPtr<CColorSystem> system(new CColorSystem(nullptr));
    CPtr<CFormatedText> text = MakeText(u"ab\rc");
    CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl);
    format->SetFontName(u"Arial");
    // The system is attached to the format itself and not to the text, so the characters can get
    // it only through SetCharFormat.
    format->GetColor()->AttachColorSystem(system.Ptr());
    text->SetCharFormat(format.Ptr());
    EXPECT_EQ(text->GetCharFormat()->GetFontName(), CUnicodeString(u"Arial"));
    EXPECT_EQ(text->GetCharFormat()->GetColor()->GetColorSystem(), system.Ptr());
    for (const auto& paragraph : text->GetParagraphs()) {
        for (const auto& character : paragraph->GetChars()) {
            EXPECT_EQ(character->GetCharFormat()->GetFontName(), CUnicodeString(u"Arial"));
        }
    }
    // The new format has no colour system, so setting it must detach the colours of all characters
    // and of the default. The temporary pointer keeps the format alive until the call returns.
    text->SetCharFormat(CPtr<CCharFormatInfoImpl>(new CCharFormatInfoImpl).Ptr());
    EXPECT_EQ(system->GetListenerCount(), 1); // the format's own colour only

    CPtr<CParagraphFormatInfoImpl> paragraphFormat(new CParagraphFormatInfoImpl);
    paragraphFormat->SetAfterSpacing(120);
    text->SetParagraphFormat(paragraphFormat.Ptr());
    // Looks at the second paragraph, to show that the format does not go to the first one only.
    EXPECT_EQ(text->GetParagraphs()[1]->GetParagraphFormat()->GetAfterSpacing(), 120);
}

TEST(FormatedText, MisuseIsAnInternalError)
{
    CPtr<CFormatedText> text = MakeText(u"ab\rc");
    // Belongs to no text, so asking this one to delete it is an error and not a call without
    // effect.
    CPtr<CFormatedParagraph> stranger(new CFormatedParagraph);
    EXPECT_THROW(text->DeleteParagraph(stranger.Ptr()), KV::CInternalException);
    EXPECT_THROW(text->DeleteParagraph(nullptr), KV::CInternalException);
    // There are two paragraphs, so a count of 2 from index 1 would run one past the end.
    EXPECT_THROW(text->DeleteParagraphs(1, 2), KV::CInternalException);
    // Index 3 lies beyond the end of a text with two paragraphs.
    EXPECT_THROW(text->InsertParagraph(stranger.Ptr(), 3), KV::CInternalException);
    EXPECT_THROW(text->SetCharFormat(nullptr), KV::CInternalException);
    EXPECT_THROW(text->SetParagraphFormat(nullptr), KV::CInternalException);
    EXPECT_THROW(CopyFormatedText(nullptr, text.Ptr()), KV::CInternalException);
    EXPECT_THROW(text->GetParagraphs()[0]->DeleteChars(-1, 1), KV::CInternalException);
    // A paragraph held twice would be listened to twice.
    EXPECT_THROW(text->AppendParagraph(text->GetParagraphs()[0].Ptr()), KV::CInternalException);
    // None of the refused calls may have changed the text before throwing.
    EXPECT_EQ(text->GetText(), CUnicodeString(u"ab\rc"));
}

// A text with something in every format, for the archive tests.
CPtr<CFormatedText> richText()
{
    // Three paragraphs with an empty one in the middle, so the archive also contains a character
    // count of zero.
    CPtr<CFormatedText> text = MakeText(u"Hi\r\rthere");
    text->GetTextFormat()->SetMultiline(true);
    text->GetTextFormat()->SetOrientation(TO_BottomToTop);
    // Set after the characters were made, so the default differs from the format they hold and a
    // mix-up of the two would show in the archive.
    text->GetCharFormat()->SetFontName(u"Courier New");
    text->GetParagraphs()[0]->GetParagraphFormat()->SetAlignment(PA_Center);
    text->GetParagraphs()[2]->GetParagraphFormat()->SetLineSpacing(2.5);
    // Index 3 is the "r" of "there". Changing it alone gives the paragraph three runs: "the", "r"
    // and "e".
    text->GetParagraphs()[2]->GetChars()[3]->ChangeCharFormat([](CCharFormatInfoImpl& format) {
        format.SetItalic(true);
        format.SetRaising(-40);
        format.GetColor()->SetColorValue(CColorValue(DC_LightDropout, 0x0000FF));
    });
    return text;
}

TEST(FormatedText, ArchivesRoundTripAndLoadingTellsNobody)
{
    CPtr<CFormatedText> text = richText();
    const auto bytes = ArchiveOf(*text);

    CPtr<CUndoStack> stack(new CUndoStack);
    CPtr<CColorSystem> system(new CColorSystem(nullptr));
    // The target has content, a stack and a colour system of its own, so the test sees old content
    // replaced while what belongs to the text is kept.
    CPtr<CFormatedText> loaded = MakeText(u"old");
    loaded->SetUndoStack(stack.Ptr());
    loaded->SetColorSystem(system.Ptr(), false);
    std::string log;
    CModelListener listener(log);
    // Advised before loading, so any notification sent while the content is replaced would appear
    // in the log.
    loaded->Advise(&listener, 0);
    testbytes::LoadBytes(bytes, [&](KV::CArchive& a) { loaded->Serialize(a); });
    loaded->Unadvise(&listener);

    EXPECT_EQ(log, "");
    EXPECT_FALSE(stack->CanUndo());
    // Storing the loaded text again must give the same bytes, which checks everything the archive
    // holds without naming each value.
    EXPECT_EQ(ArchiveOf(*loaded), bytes);
    EXPECT_EQ(loaded->GetText(), CUnicodeString(u"Hi\r\rthere"));
    // The loaded children belong to the text: its stack and colour system.
    const CFormatedChar* last = loaded->GetParagraphs()[2]->GetChars()[3].Ptr();
    EXPECT_EQ(last->GetUndoStack(), stack.Ptr());
    EXPECT_EQ(last->GetCharFormat()->GetColor()->GetColorSystem(), system.Ptr());
    // The one character with a changed format must get its colour value back, although its colour
    // was attached to a different system on loading.
    EXPECT_EQ(last->GetCharFormat()->GetColor()->GetStoredValue(), CColorValue(DC_LightDropout, 0x0000FF));
}

// A text's archive made of its objects' own archives, one character at a
// time: what the text's writer, which copies a run's format bytes, must give.
std::vector<std::uint8_t> archiveByObjects(CFormatedText& text)
{
    const auto append = [](std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes) {
        to.insert(to.end(), bytes.begin(), bytes.end());
    };
    // Counts are written by the archive itself, so this helper does not need to know how
    // WriteCount encodes them.
    const auto count = [&](std::vector<std::uint8_t>& to, std::size_t n) {
        append(to, testbytes::StoreBytes([&](KV::CArchive& a) { a.WriteCount(static_cast<int>(n)); }));
    };
    // The text's version number, ahead of its contents; each paragraph starts with one as well.
    std::vector<std::uint8_t> all = {0, 0, 0, 0};
    // The order is fixed: text format, default character format, number of paragraphs, then for
    // each paragraph its version, its format, its number of characters and the characters.
    append(all, ArchiveOf(*text.GetTextFormat()));
    append(all, ArchiveOf(*text.GetCharFormat()));
    count(all, text.GetParagraphs().Size());
    for (const CPtr<CFormatedParagraph>& paragraph : text.GetParagraphs()) {
        append(all, {0, 0, 0, 0});
        append(all, ArchiveOf(*paragraph->GetParagraphFormat()));
        count(all, paragraph->GetChars().Size());
        for (const CPtr<CFormatedChar>& character : paragraph->GetChars()) {
            // A character's own archive already begins with its version, so none is added here.
            append(all, ArchiveOf(*character));
        }
    }
    return all;
}

// Loading takes a character's format from the one before it when their bytes
// are equal: long texts (their archive larger than the archive's buffer) with
// runs of formats of every length load back to the same bytes, neighbours
// share a format object exactly where their values are equal, and colours
// keep their values.
TEST(FormatedText, RunsOfFormatsLoadBackSharedAcrossTheArchiveBuffer)
{
    // Three paragraphs of 1100 letters, 3300 characters in all. The offset p makes them begin with
    // a, b and c, so an exchange of paragraphs would be noticed.
    const auto plain = [] {
        std::u16string all;
        for (int p = 0; p < 3; ++p) {
            all += p > 0 ? u"\r" : u"";
            for (int i = 0; i < 1100; ++i) {
                all += static_cast<char16_t>(u'a' + (i + p) % 26);
            }
        }
        return all;
    }();
    // The format number of the character at an index of the whole text.
    struct CCase {
        const char* name;
        std::function<int(int)> formatOf;
    };
    const CCase cases[] = {
        {"one format", [](int) { return 0; }},
        {"a format for each character in turn", [](int i) { return i % 2; }},
        {"runs of 1 to 37 characters, across paragraphs", [](int i) {
             // Walks over runs of length 1, 2, 3 and so on up to 37, then 1 again, until the index
             // falls inside one; the run's number modulo 3 is the format. Index 0 is run 0,
             // indexes 1 and 2 are run 1, and 3 to 5 are run 2, giving formats 0, 1 and 2. Index 6
             // starts run 3 with format 0 again.
             int run = 0;
             // Each length is at least 1 and is subtracted from the index, so the loop ends for
             // any index from 0 up.
             for (int length = 1;; length = length % 37 + 1, ++run) {
                 if (i < length) {
                     return run % 3;
                 }
                 i -= length;
             }
         }},
    };
    // Indexed by the number formatOf returns. Number 0 is the format the characters already have,
    // so its entry does nothing.
    const std::function<void(CCharFormatInfoImpl&)> formats[] = {
        [](CCharFormatInfoImpl&) {},
        [](CCharFormatInfoImpl& f) { f.SetBold(true); },
        [](CCharFormatInfoImpl& f) {
            f.SetFontSize(9);
            f.GetColor()->SetColorValue(CColorValue(DC_LightDropout, 0x00FF00));
        },
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPtr<CFormatedText> text = MakeText(reinterpret_cast<const char16_t*>(plain.c_str()));
        std::vector<int> numbers;
        for (const CPtr<CFormatedParagraph>& paragraph : text->GetParagraphs()) {
            for (const CPtr<CFormatedChar>& character : paragraph->GetChars()) {
                // The size before the insertion is the character's index in the whole text.
                // Paragraph ends are not counted, so a run can continue into the next paragraph.
                numbers.push_back(c.formatOf(static_cast<int>(numbers.size())));
                if (numbers.back() != 0) {
                    character->ChangeCharFormat(formats[numbers.back()]);
                }
            }
        }
        const auto bytes = ArchiveOf(*text);
        // Guards the purpose of the test: if the archive fitted into one buffer, no run would be
        // read across a refill.
        ASSERT_GT(bytes.size(), static_cast<std::size_t>(KV::CArchive::BufferSize));
        // Compares the writer with the slower way of storing each character by itself, so a wrong
        // reuse of a run's bytes is found before loading is tried.
        ASSERT_EQ(bytes, archiveByObjects(*text));

        CPtr<CFormatedText> loaded = MakeText(u"old");
        testbytes::LoadBytes(bytes, [&](KV::CArchive& a) { loaded->Serialize(a); });
        EXPECT_EQ(ArchiveOf(*loaded), bytes);
        std::vector<const CCharFormatInfoImpl*> loadedFormats;
        for (const CPtr<CFormatedParagraph>& paragraph : loaded->GetParagraphs()) {
            for (const CPtr<CFormatedChar>& character : paragraph->GetChars()) {
                loadedFormats.push_back(character->GetCharFormat());
            }
        }
        // The loop below uses one index for both lists, so their sizes have to agree first.
        ASSERT_EQ(loadedFormats.size(), numbers.size());
        for (std::size_t i = 1; i < numbers.size(); ++i) {
            // Both directions matter: equal neighbours share an object, across paragraph ends too,
            // and different ones must not be merged.
            ASSERT_EQ(loadedFormats[i] == loadedFormats[i - 1], numbers[i] == numbers[i - 1]) << i;
        }
        // Finds the first character with format 2. Only the case with runs of different lengths
        // uses that number; in the other two nothing is found and the check is skipped.
        const auto last = std::find(numbers.begin(), numbers.end(), 2);
        if (last != numbers.end()) {
            const CCharFormatInfoImpl* coloured = loadedFormats[static_cast<std::size_t>(last - numbers.begin())];
            EXPECT_EQ(coloured->GetFontSize(), 9);
            EXPECT_EQ(coloured->GetColor()->GetStoredValue(), CColorValue(DC_LightDropout, 0x00FF00));
        }
    }
}

// Copying a text's content (as blocks do from their family and when they
// load) gives what a copy through the archive gave, under the target's own
// stack and colour system, telling nobody; a text may copy itself.
TEST(FormatedText, ACopyOfTheContentIsWhatItsArchiveGives)
{
    CPtr<CFormatedText> source = richText();
    CPtr<CColorSystem> sourceSystem(new CColorSystem(nullptr));
    // The source gets a system of its own, so that a copy which kept the source's colours attached
    // to it would be found out by the listener counts.
    source->SetColorSystem(sourceSystem.Ptr(), false);
    const auto bytes = ArchiveOf(*source);

    CPtr<CUndoStack> stack(new CUndoStack);
    CPtr<CColorSystem> system(new CColorSystem(nullptr));
    // Old content of a different shape, two paragraphs where the source has three, has to be
    // replaced completely.
    CPtr<CFormatedText> copy = MakeText(u"old\rtext");
    copy->SetUndoStack(stack.Ptr());
    copy->SetColorSystem(system.Ptr(), false);
    std::string log;
    CModelListener listener(log);
    copy->Advise(&listener, 0);
    copy->CopyContentFrom(*source);
    copy->Unadvise(&listener);

    EXPECT_EQ(log, "");
    EXPECT_FALSE(stack->CanUndo());
    // The colour system and the stack are not part of the archive, so the bytes agree although the
    // two texts have different ones.
    EXPECT_EQ(ArchiveOf(*copy), bytes);
    const CFormatedChar* last = copy->GetParagraphs()[2]->GetChars()[3].Ptr();
    // The copy must have characters of its own, as they carry the target's stack and not the
    // source's.
    EXPECT_NE(last, source->GetParagraphs()[2]->GetChars()[3].Ptr());
    EXPECT_EQ(last->GetUndoStack(), stack.Ptr());
    EXPECT_EQ(last->GetCharFormat()->GetColor()->GetColorSystem(), system.Ptr());
    // The characters share two formats (the default and the changed one):
    // each format's colour listens to the target's system once; none stayed
    // behind on the system of the characters it replaced.
    EXPECT_EQ(system->GetListenerCount(), 2);
    // Copying neither adds listeners to the source's system nor takes any away.
    EXPECT_EQ(sourceSystem->GetListenerCount(), 2);

    // The source is also the target here, so its content must not be lost before it has been read.
    copy->CopyContentFrom(*copy);
    EXPECT_EQ(ArchiveOf(*copy), bytes);
    // Still two: the colours of the replaced formats have left the system and the new ones have
    // joined once.
    EXPECT_EQ(system->GetListenerCount(), 2);

    // A change of the copy leaves the source as it was.
    copy->GetParagraphs()[0]->GetChars()[0]->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetFontSize(30); });
    // Were a format object shared between the two texts and changed in place, the new size would
    // show here.
    EXPECT_EQ(ArchiveOf(*source), bytes);
    copy->SetUndoStack(nullptr); // empties the stack, whose events hold the characters
}

// The same colour system handed to a colour again changes nothing: the colour
// still hears it once.
TEST(FormatedText, HandingTheSameColourSystemAgainKeepsOneListenerPerColour)
{
    CPtr<CColorSystem> system(new CColorSystem(nullptr));
    CPtr<CFormatedText> text = MakeText(u"ab\rc");
    // The same system is handed over three times, by the text with each value of the flag and by a
    // paragraph directly, and none of them may register a colour twice.
    text->SetColorSystem(system.Ptr(), true);
    text->SetColorSystem(system.Ptr(), false);
    text->GetParagraphs()[1]->SetColorSystem(system.Ptr(), false);
    // The three characters share one format: one colour listens.
    EXPECT_EQ(system->GetListenerCount(), 1);
    text->SetColorSystem(nullptr, false);
    // Removing the system once is enough; a second registration would leave a listener behind.
    EXPECT_EQ(system->GetListenerCount(), 0);
}

TEST(FormatedText, TheTextArchiveHasTheDocumentedShape)
{
    CPtr<CFormatedText> text = MakeText(u"A");
    // The parts are taken from the objects' own archives, so this test fixes the order, the
    // versions and the counts and does not depend on what a format stores.
    const auto textFormat = ArchiveOf(*text->GetTextFormat());
    const auto charFormat = ArchiveOf(*text->GetCharFormat());
    const auto paragraphFormat = ArchiveOf(*text->GetParagraphs()[0]->GetParagraphFormat());
    const auto characterFormat = ArchiveOf(*text->GetParagraphs()[0]->GetChars()[0]->GetCharFormat());

    std::vector<std::uint8_t> expected = {0, 0, 0, 0};
    expected.insert(expected.end(), textFormat.begin(), textFormat.end());
    expected.insert(expected.end(), charFormat.begin(), charFormat.end());
    expected.insert(expected.end(), {1, 0, 0, 0, 0, 0, 0, 0}); // one paragraph, its version
    expected.insert(expected.end(), paragraphFormat.begin(), paragraphFormat.end());
    expected.insert(expected.end(), {1, 0, 0, 0, 0, 0, 0, 0}); // one character, its version
    expected.insert(expected.end(), characterFormat.begin(), characterFormat.end());
    // The character's code comes last, after its format, as two bytes with the low one first.
    expected.insert(expected.end(), {'A', 0});
    EXPECT_EQ(ArchiveOf(*text), expected);
}

// Loads the bytes into the text; true when they loaded, false when they were
// refused with a checked archive error.
bool loads(CFormatedText& text, const std::vector<std::uint8_t>& bytes)
{
    try {
        // Every load goes through this one call, so damage is judged by the outcome alone: either
        // it returns or it throws.
        testbytes::LoadBytes(bytes, [&](KV::CArchive& a) { text.Serialize(a); });
        return true;
    } catch (const KV::CCheckException& error) {
        // Only these two errors count as a proper refusal. Another check error fails the test
        // here, and an exception of another type is not caught at all.
        EXPECT_TRUE(KV::IsCheckError(error, KV::CError("ERR_BAD_ARCHIVE"))
            || KV::IsCheckError(error, KV::CError("ERR_BAD_ARCHIVE_VERSION")));
        return false;
    }
}

TEST(FormatedText, DamagedArchivesAreRefusedAndLeaveTheTextAsItWas)
{
    const auto good = ArchiveOf(*richText());
    CPtr<CFormatedText> text = MakeText(u"kept\rtext");
    // A format that differs from the rest, so that a load which replaced only formats or the
    // default before failing would still be noticed.
    text->GetParagraphs()[1]->GetChars()[0]->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetFontSize(33); });
    const auto before = ArchiveOf(*text);

    // Tries each shorter beginning of the archive, from no bytes at all to one byte short of the
    // whole.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE(cut);
        // A shortened archive must never load. The same text is used for all the cuts, which works
        // only because each refusal leaves it unchanged.
        EXPECT_FALSE(loads(*text, std::vector<std::uint8_t>(good.begin(), good.begin() + cut)));
        ASSERT_EQ(ArchiveOf(*text), before);
    }
    // Every single-byte change either loads or is refused; a refusal changes
    // nothing.
    for (std::size_t at = 0; at < good.size(); ++at) {
        // Flips the lowest bit, the highest bit or all eight bits of the byte, so a count or
        // version becomes slightly wrong, negative or wildly wrong depending on which of its bytes
        // is hit.
        for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
            auto damaged = good;
            damaged[at] ^= flip;
            // Built anew each time, because a damaged archive that does load replaces the content.
            // It must be made exactly like text above, since before is the archive of that one.
            CPtr<CFormatedText> target = MakeText(u"kept\rtext");
            target->GetParagraphs()[1]->GetChars()[0]->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetFontSize(33); });
            if (!loads(*target, damaged)) {
                ASSERT_EQ(ArchiveOf(*target), before) << at;
            } else {
                // A damaged value that was accepted must still be one the text can store and read
                // again, so loading may not let in anything its own archive would be refused for.
                CPtr<CFormatedText> again(new CFormatedText);
                EXPECT_TRUE(loads(*again, ArchiveOf(*target))) << at;
            }
        }
    }
}

// Tests the count inside a paragraph loaded on its own, without a text around it.
TEST(FormatedText, NegativeCountsAreRefused)
{
    // A paragraph of count -1 after its format.
    CPtr<CFormatedParagraph> paragraph(new CFormatedParagraph(u"ok"));
    auto bytes = ArchiveOf(*paragraph);
    // The count follows the paragraph's four version bytes and its format, whose size is measured
    // so that the offset stays right if the format's archive changes.
    const std::size_t countAt = 4 + ArchiveOf(*paragraph->GetParagraphFormat()).size();
    for (int i = 0; i < 4; ++i) {
        // Four bytes of 0xFF read as a signed 32-bit number are -1.
        bytes[countAt + i] = 0xFF;
    }
    try {
        testbytes::LoadBytes(bytes, [&](KV::CArchive& a) { paragraph->Serialize(a); });
        // Reached only when the load did not throw, which would mean the negative count was
        // accepted.
        ADD_FAILURE() << "loaded";
    } catch (const KV::CCheckException& error) {
        EXPECT_TRUE(KV::IsCheckError(error, KV::CError("ERR_BAD_ARCHIVE")));
    }
    // The paragraph keeps its old characters, as a text does when its archive is refused.
    EXPECT_EQ(paragraph->GetText(), CUnicodeString(u"ok"));
}

} // namespace
