// The XML description of formatted text: written as an element tree, printed,
// parsed by libxml2 (through the DOM layer) and read back; the exact element
// and attribute names, names read in any letter case, orientations given as
// numbers, missing parts and refused values (which leave the text as it was),
// colours in both forms, and the read as one undo step.
#include "TextLayout/TextXmlDescription.h"

#include "TextTestTools.h"
#include "../Form/TestLayout.h"

#include "Shared/UndoStack/UndoStack.h"
#include "Shared/XMLTools.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using KV::CPtr;
using KV::CUnicodeString;
using texttest::ArchiveOf;
using texttest::ParagraphTexts;

std::string utf8(const CUnicodeString& text)
{
    return text.ToUtf8();
}

// The check error a call raises, as "ID p1|p2"; "none" when it raises nothing.
std::string checkErrorOf(const std::function<void()>& call)
{
    try {
        // Only KV::CCheckException is turned into text. Another exception type goes through to the
        // test and fails it, so a fault is not taken for a refused value.
        call();
    } catch (const KV::CCheckException& error) {
        // Both parameters are printed with the bar between them even when the second is empty, so
        // a missing attribute reads as "ERR_XML_CANT_FIND_TAG Raising|" and a refused one as
        // "ERR_XML_INVALID_ATTRIBUTE_VALUE Size|0".
        return std::string(error.Error().Identifier()) + " " + utf8(error.Param(0)) + "|" + utf8(error.Param(1));
    }
    return "none";
}

// Both the printed trees and the hand-made descriptions enter the DOM here, so every test goes
// through the same parser.
void loadText(CXmlDomDocument& document, const std::string& xml)
{
    document.LoadBytes(xml.data(), xml.size(), CUnicodeString(u"description.xml"));
}

// Prints an element inside an "Item" element and parses the whole with libxml2.
void loadElement(CXmlDomDocument& document, std::unique_ptr<CXmlElement> element)
{
    // The tests hand the read the document element, and it looks for FormatedText below that.
    // Without the outer Item, FormatedText would itself be the document element.
    CXmlElement item(u"Item");
    // AddChild takes a plain pointer: release gives up the unique_ptr's ownership, so from here
    // the element belongs to the tree of item and must not be used through the old pointer.
    item.AddChild(element.release());
    const KV::CString bytes = XmlUnicodeToUtf8(item.ToString());
    loadText(document, std::string(bytes.Ptr(), static_cast<std::size_t>(bytes.Length())));
}

// The names of the child elements (text nodes between them left out).
std::vector<std::string> elementNames(const CXmlDomNode& node)
{
    std::vector<std::string> names;
    // The names come in document order, so comparing the result with a list checks the order and
    // the number of the children as well as their spelling.
    for (CXmlDomNode child = node.GetFirstChild(); !child.IsNull(); child = child.GetNextSibling()) {
        if (child.GetNodeType() == XDNT_Element) {
            names.push_back(utf8(child.GetNodeName()));
        }
    }
    return names;
}

std::string attribute(const CXmlDomNode& element, const char16_t* name)
{
    // The preset text tells an attribute that GetAttribute did not fill in from one that is there
    // but empty.
    CUnicodeString value(u"<none>");
    element.GetAttribute(name, value);
    return utf8(value);
}

// A hand-made description: one paragraph of one character, every value
// plain, for the cases to change one piece of.
const std::string baseDescription =
    "<Item><FormatedText>\n"
    "<Paragraph>\n"
    "<Char><Value>A</Value><Format Name=\"Arial\" Size=\"14\" Scale=\"100\" Spacing=\"0\" Raising=\"0\" "
    "Bold=\"true\" Italic=\"false\" Underline=\"false\" StrikeOut=\"false\">Black"
    "<Color><Grayscale>Black</Grayscale><Rgb>0</Rgb></Color></Format></Char>\n"
    "<Format Alignment=\"Left\" LeftIndentation=\"0\" RightIndentation=\"0\" BeforeSpacing=\"0\" "
    "AfterSpacing=\"0\" LineSpacing=\"1\"/>\n"
    "</Paragraph>\n"
    "<Format IsMultiline=\"false\" Orientation=\"LeftToRight\" VerticalAlignment=\"Top\" Palette=\"BlackWhite\"/>\n"
    "</FormatedText></Item>";

// The base description with every occurrence of a piece replaced (the piece
// must be there).
std::string with(const std::string& from, const std::string& to)
{
    // A piece that is not found only marks the test as failed. The loop then does nothing and the
    // unchanged base description is returned.
    std::string text = baseDescription;
    EXPECT_NE(text.find(from), std::string::npos) << from;
    // The search goes on behind the inserted text, so a replacement that contains the piece is not
    // replaced again. All places are changed: "Paragraph>" matches the opening and the closing
    // tag, which keeps the XML well formed, and Spacing="0" also matches the ends of BeforeSpacing
    // and AfterSpacing. The piece must not be empty: an empty one replaced by an empty one would
    // be found at position 0 for ever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class TextXmlDescription : public ::testing::Test {
protected:
    // The default member initializer of layout runs before this body although the member is
    // declared below it, so the colour system is there when its mode is set.
    TextXmlDescription() { layout->colorSystem->SetMode(CM_Gray); }

    // Reads a description into the text; the error as checkErrorOf gives it.
    std::string read(CFormatedText& text, const std::string& xml)
    {
        // The document lives only as long as this call, so what the tests look at afterwards must
        // be held by the text itself.
        CXmlDomDocument document;
        loadText(document, xml);
        // There are three outcomes: an error text when the read throws, otherwise "read" or "not
        // found" by its return value. The flag is looked at only when nothing was thrown.
        bool found = false;
        const std::string error =
            checkErrorOf([&] { found = ReadFormatedTextXml(document.GetDocumentElement(), &text); });
        return error == "none" ? (found ? "read" : "not found") : error;
    }

    // The text that is written and the text that is read into get the same colour system, so a
    // difference between their archives does not come from there.
    CPtr<CFormatedText> newText(const char16_t* plain)
    {
        CPtr<CFormatedText> text = texttest::MakeText(plain);
        text->SetColorSystem(layout->colorSystem.Ptr(), false);
        return text;
    }

    CPtr<CTestLayout> layout{new CTestLayout()};
};

TEST_F(TextXmlDescription, WritingThenReadingGivesTheSameText)
{
    // The carriage return parts the paragraphs: this makes "Ab c" and "xy". The separator inserted
    // at index 1 below then turns the second into three characters, still in one paragraph.
    CPtr<CFormatedText> text = newText(u"Ab c\rxy");
    // A line separator inside a paragraph is an ordinary character here.
    text->GetParagraphs()[1]->InsertChar(new CFormatedChar(u'\u2028'), 1);
    // The first and the third character together change every character attribute. The flags are
    // divided between them, bold here and the other three there, so a value that is lost or ends
    // up on the wrong character shows in the archive.
    text->GetParagraphs()[0]->GetChars()[0]->ChangeCharFormat([](CCharFormatInfoImpl& first) {
        first.SetFontName(u"Courier New");
        first.SetFontSize(14);
        first.SetScale(80);
        first.SetSpacing(-50);
        first.SetRaising(120);
        first.SetBold(true);
        first.GetColor()->SetColorValue(CColorValue(DC_DeepDropout, 0x123456));
    });
    // Index 2 is the space in "Ab c", so this also checks that a character that is only white
    // space survives printing and parsing with its format.
    text->GetParagraphs()[0]->GetChars()[2]->ChangeCharFormat([](CCharFormatInfoImpl& third) {
        third.SetItalic(true);
        third.SetUnderline(true);
        third.SetStrikeOut(true);
    });
    // The four distances are all different and one is negative, so two attributes swapped with
    // each other, or a lost sign, cannot give an equal archive.
    CParagraphFormatInfoImpl* paragraph = text->GetParagraphs()[1]->GetParagraphFormat();
    paragraph->SetAlignment(PA_Justified);
    paragraph->SetLeftIndentation(100);
    paragraph->SetRightIndentation(-200);
    paragraph->SetBeforeSpacing(300);
    paragraph->SetAfterSpacing(400);
    paragraph->SetLineSpacing(1.5);
    text->GetTextFormat()->SetMultiline(true);
    text->GetTextFormat()->SetOrientation(TO_TopToBottom);
    text->GetTextFormat()->SetVerticalAlignment(TVA_Center);

    CXmlDomDocument document;
    loadElement(document, WriteFormatedTextXml(text.Ptr(), layout.Ptr()));
    // The copy starts with content of its own, so the read has to replace what is there: adding to
    // it would leave "old content" in the paragraphs compared below.
    CPtr<CFormatedText> copy = newText(u"old content");
    // This must stop the test on failure, as the checks below take paragraph 1 of the copy, which
    // exists only after a successful read.
    ASSERT_TRUE(ReadFormatedTextXml(document.GetDocumentElement(), copy.Ptr()));

    EXPECT_EQ(ParagraphTexts(*copy), (std::vector<std::u16string>{u"Ab c", u"x\u2028y"}));
    EXPECT_EQ(copy->GetParagraphs()[1]->GetParagraphFormat()->GetLineSpacing(), 1.5);
    // The archives are compared as bytes and cover what the two checks above do not. Those come
    // first because they give a readable message when they fail.
    EXPECT_EQ(ArchiveOf(*copy), ArchiveOf(*text)) << "every format, colour and character";
}

TEST_F(TextXmlDescription, ElementAndAttributeNamesAreWrittenExactly)
{
    CPtr<CFormatedText> text = newText(u"A");
    // The colour is the only character value changed here, so the attributes expected below are
    // the ones a new character has.
    text->GetParagraphs()[0]->GetChars()[0]->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.GetColor()->SetColorValue(
        CColorValue(DC_MiddleDropout, 0xFF8000)); });
    text->GetTextFormat()->SetOrientation(TO_BottomToTop);
    CXmlDomDocument document;
    loadElement(document, WriteFormatedTextXml(text.Ptr(), layout.Ptr()));

    const CXmlDomNode formatedText = document.GetDocumentElement().SelectSingleNode(u"FormatedText");
    EXPECT_EQ(elementNames(formatedText), (std::vector<std::string>{"Paragraph", "Format"}));
    const CXmlDomNode paragraph = formatedText.SelectSingleNode(u"Paragraph");
    EXPECT_EQ(elementNames(paragraph), (std::vector<std::string>{"Char", "Format"}));
    const CXmlDomNode character = paragraph.SelectSingleNode(u"Char");
    EXPECT_EQ(elementNames(character), (std::vector<std::string>{"Value", "Format"}));
    EXPECT_EQ(utf8(character.SelectSingleNode(u"Value").GetText()), "A");

    const CXmlDomNode charFormat = character.SelectSingleNode(u"Format");
    const std::vector<std::pair<const char16_t*, std::string>> charAttributes = {{u"Name", "Times New Roman"},
        {u"Size", "12"}, {u"Scale", "100"}, {u"Spacing", "0"}, {u"Raising", "0"}, {u"Bold", "false"},
        {u"Italic", "false"}, {u"Underline", "false"}, {u"StrikeOut", "false"}};
    for (const auto& [name, value] : charAttributes) {
        EXPECT_EQ(attribute(charFormat, name), value) << utf8(name);
    }
    // Only one element is listed although the format also has text of its own, because
    // elementNames passes over text nodes.
    EXPECT_EQ(elementNames(charFormat), (std::vector<std::string>{"Color"}));
    const CXmlDomNode color = charFormat.SelectSingleNode(u"Color");
    EXPECT_EQ(elementNames(color), (std::vector<std::string>{"Grayscale", "Rgb"}));
    EXPECT_EQ(utf8(color.SelectSingleNode(u"Grayscale").GetText()), "MiddleDropout");
    // The colour is written as one decimal number: 0xFF8000 is 255 * 65536 + 128 * 256 = 16744448.
    EXPECT_EQ(utf8(color.SelectSingleNode(u"Rgb").GetText()), "16744448");
    // The first child has to be the text node, so the colour's name must be written before the
    // Color element. Trimming takes off the line breaks and indentation that printing may put
    // around it.
    CUnicodeString ownText = charFormat.GetFirstChild().GetText();
    ownText.Trim();
    EXPECT_EQ(utf8(ownText), "MiddleDropout") << "the colour as the format's own text";

    const CXmlDomNode paragraphFormat = paragraph.SelectSingleNode(u"Format");
    const std::vector<std::pair<const char16_t*, std::string>> paragraphAttributes = {{u"Alignment", "Left"},
        {u"LeftIndentation", "0"}, {u"RightIndentation", "0"}, {u"BeforeSpacing", "0"}, {u"AfterSpacing", "0"},
        {u"LineSpacing", "1"}};
    for (const auto& [name, value] : paragraphAttributes) {
        EXPECT_EQ(attribute(paragraphFormat, name), value) << utf8(name);
    }
    const CXmlDomNode textFormat = formatedText.SelectSingleNode(u"Format");
    // IsMultiline, VerticalAlignment and Palette are left as a new text has them; only the
    // orientation was set above.
    const std::vector<std::pair<const char16_t*, std::string>> textAttributes = {{u"IsMultiline", "false"},
        {u"Orientation", "BottomToTop"}, {u"VerticalAlignment", "Top"}, {u"Palette", "BlackWhite"}};
    for (const auto& [name, value] : textAttributes) {
        EXPECT_EQ(attribute(textFormat, name), value) << utf8(name);
    }
}

// A paragraph prints its characters through one printed stand-in; the text
// must be that of one Char element per character (WriteCharXml) at every
// depth, across runs of shared, equal and different formats and for units
// that print escaped, as references or not at all.
TEST_F(TextXmlDescription, APrintedParagraphIsItsCharactersElementByElement)
{
    CPtr<CFormatedText> text = newText(u"a&b<c\"'>d\u00E9\u4E2D\U0001F600\tz\u0001 \uFFFF!");
    CFormatedParagraph* paragraph = text->GetParagraphs()[0].Ptr();
    const CFormatedChars& chars = paragraph->GetChars();
    // The changes below reach index 8, so a text with fewer characters must stop the test here and
    // not be indexed past its end.
    ASSERT_GE(chars.Size(), 12);
    // Runs: shared, a bold run, one character with its own object but equal
    // values to its neighbour's, another colour.
    CFormatedChars boldRun;
    for (int i = 3; i < 6; ++i) {
        boldRun.Add(chars[i]);
    }
    ChangeCharFormats(boldRun, [](CCharFormatInfoImpl& f) { f.SetBold(true); });
    // The apostrophe at index 6 becomes bold by a call of its own. Its values then equal those of
    // the run at 3 to 5, which was changed in one call, so neighbours that look alike need not
    // share one format object.
    chars[6]->ChangeCharFormat([](CCharFormatInfoImpl& f) { f.SetBold(true); });
    chars[7]->ChangeCharFormat([](CCharFormatInfoImpl& f) { f.GetColor()->SetColorValue(CColorValue(DC_Black, 0x102030)); });
    // The font name goes into an attribute, where the ampersand and the quotes have to be escaped.
    // Characters 0 to 8 thus cover escaping in element text and in an attribute.
    chars[8]->ChangeCharFormat([](CCharFormatInfoImpl& f) { f.SetFontName(u"A & \"B\""); });
    // The depth sets the indentation. A paragraph printed with a fixed one could be right at depth
    // 0 and wrong deeper in a tree, so several depths are compared.
    for (const int depth : {0, 1, 4}) {
        // The expected tree is built anew for each depth from ordinary elements, one for each
        // character and the paragraph's format last, the order the read tests use too.
        CXmlElement expected(u"Paragraph");
        for (const CPtr<CFormatedChar>& character : chars) {
            expected.AddChild(WriteCharXml(character.Ptr()).release());
        }
        expected.AddChild(WriteParagraphFormatXml(paragraph->GetParagraphFormat()).release());
        EXPECT_EQ(utf8(WriteParagraphXml(paragraph)->ToStringIndented(depth)), utf8(expected.ToStringIndented(depth)))
            << "depth " << depth;
    }
    // A clone prints the same, and so does a text's paragraph inside its tree.
    const std::unique_ptr<CXmlElement> written = WriteFormatedTextXml(text.Ptr(), layout.Ptr());
    EXPECT_EQ(utf8(written->Clone()->ToString()), utf8(written->ToString()));
    // Paragraph is a direct child of FormatedText, so inside the whole tree it is printed at depth
    // 1 and its text must occur there unchanged.
    EXPECT_NE(utf8(written->ToString()).find(utf8(WriteParagraphXml(paragraph)->ToStringIndented(1))), std::string::npos);
}

TEST_F(TextXmlDescription, AnEmptyParagraphIsItsFormatAlone)
{
    CPtr<CFormatedText> text = newText(u"");
    // Even an empty text has one paragraph, so the description still contains a Paragraph element,
    // which the read requires.
    ASSERT_EQ(text->GetParagraphs().Size(), 1);
    CXmlDomDocument document;
    loadElement(document, WriteFormatedTextXml(text.Ptr(), layout.Ptr()));
    const CXmlDomNode formatedText = document.GetDocumentElement().SelectSingleNode(u"FormatedText");
    EXPECT_EQ(elementNames(formatedText.SelectSingleNode(u"Paragraph")), (std::vector<std::string>{"Format"}));

    // The copy starts with two paragraphs that hold characters, so the read has to take away both
    // the second paragraph and the characters of the first.
    CPtr<CFormatedText> copy = newText(u"x\ry");
    ASSERT_TRUE(ReadFormatedTextXml(document.GetDocumentElement(), copy.Ptr()));
    EXPECT_EQ(ParagraphTexts(*copy), (std::vector<std::u16string>{u""}));
}

TEST_F(TextXmlDescription, NamesAreReadInAnyLetterCaseOrientationsExactlyOrAsNumbers)
{
    // Each row changes one piece of the base description and lists all four values expected
    // afterwards. A plain 0 stands for PA_Left, TO_LeftToRight or TVA_Top, which the base
    // description gives wherever the row changes nothing.
    struct {
        const char* name;
        std::string from;
        std::string to;
        int grayLevel;
        int alignment;
        int orientation;
        int verticalAlignment;
    } const cases[] = {
        {"as written", "", "", DC_Black, PA_Left, TO_LeftToRight, TVA_Top},
        {"grey level in lower case", "<Grayscale>Black", "<Grayscale>deepdropout", DC_DeepDropout, 0, 0, 0},
        {"alignment in capitals", "Alignment=\"Left\"", "Alignment=\"CENTER\"", DC_Black, PA_Center, 0, 0},
        {"alignment as a number is skipped", "Alignment=\"Left\"", "Alignment=\"2\"", DC_Black, PA_Left, 0, 0},
        {"vertical alignment in lower case", "VerticalAlignment=\"Top\"", "VerticalAlignment=\"bottom\"", DC_Black,
            0, 0, TVA_Bottom},
        {"vertical alignment as a number", "VerticalAlignment=\"Top\"", "VerticalAlignment=\"1\"", DC_Black, 0, 0,
            TVA_Center},
        {"orientation by name", "Orientation=\"LeftToRight\"", "Orientation=\"TopToBottom\"", DC_Black, 0,
            TO_TopToBottom, 0},
        {"orientation in another case is skipped", "Orientation=\"LeftToRight\"", "Orientation=\"toptobottom\"",
            DC_Black, 0, TO_BottomToTop, 0},
        {"orientation as 2", "Orientation=\"LeftToRight\"", "Orientation=\"2\"", DC_Black, 0, TO_TopToBottom, 0},
        {"orientation 3 is skipped", "Orientation=\"LeftToRight\"", "Orientation=\"3\"", DC_Black, 0,
            TO_BottomToTop, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        CPtr<CFormatedText> text = newText(u"old");
        // A value that is skipped keeps what the text had.
        text->GetTextFormat()->SetOrientation(TO_BottomToTop);
        // The first row has no piece to replace and reads the base as it is, since an empty piece
        // must not be given to the replacing function.
        ASSERT_EQ(read(*text, row.from.empty() ? baseDescription : with(row.from, row.to)), "read");
        const CFormatedParagraph* paragraph = text->GetParagraphs()[0].Ptr();
        // In the lower-case row the format's own text still says Black while the Color child says
        // deepdropout, so the expected level also shows that the child is preferred.
        EXPECT_EQ(paragraph->GetChars()[0]->GetCharFormat()->GetColor()->GetStoredValue().Dropout, row.grayLevel);
        EXPECT_EQ(paragraph->GetParagraphFormat()->GetAlignment(), row.alignment);
        // The orientation set before the read differs from both the base's LeftToRight and the
        // TopToBottom of the changed rows. A skipped value therefore shows as BottomToTop and
        // cannot be mistaken for one that was read.
        EXPECT_EQ(text->GetTextFormat()->GetOrientation(), row.orientation);
        EXPECT_EQ(text->GetTextFormat()->GetVerticalAlignment(), row.verticalAlignment);
    }
}

TEST_F(TextXmlDescription, AnEmptyValueReadsAsASpace)
{
    // The three forms are an element without content, a self-closed one, and one whose only
    // content is a space, which the parser must not drop. Each gives exactly one character.
    for (const char* value : {"<Value></Value>", "<Value/>", "<Value> </Value>"}) {
        SCOPED_TRACE(value);
        CPtr<CFormatedText> text = newText(u"old");
        ASSERT_EQ(read(*text, with("<Value>A</Value>", value)), "read");
        EXPECT_EQ(ParagraphTexts(*text), (std::vector<std::u16string>{u" "}));
    }
}

TEST_F(TextXmlDescription, AMissingOrRefusedPartFailsTheReadAndLeavesTheText)
{
    // An error for a missing part names the part and has nothing after the bar; one for a refused
    // value repeats the value as it was written, so 1e9 stays "1e9". The size 99999999999 does not
    // fit 32 bits: cut down to them it would be 1215752191, so the full text in the error shows
    // that it was not wrapped. With the whole-text Format renamed, the paragraph's own Format must
    // not be taken in its place.
    struct {
        const char* name;
        std::string from;
        std::string to;
        std::string error;
    } const cases[] = {
        {"no Raising", " Raising=\"0\"", "", "ERR_XML_CANT_FIND_TAG Raising|"},
        {"no Name", "Name=\"Arial\"", "", "ERR_XML_CANT_FIND_TAG Name|"},
        {"no LineSpacing", " LineSpacing=\"1\"", "", "ERR_XML_CANT_FIND_TAG LineSpacing|"},
        {"no IsMultiline", "IsMultiline=\"false\"", "", "ERR_XML_CANT_FIND_TAG IsMultiline|"},
        {"no Value", "<Value>A</Value>", "", "ERR_XML_CANT_FIND_TAG Value|"},
        {"no paragraph", "Paragraph>", "Paragraf>", "ERR_XML_CANT_FIND_TAG Paragraph|"},
        {"no whole-text format", "<Format IsMultiline", "<Formats IsMultiline", "ERR_XML_CANT_FIND_TAG Format|"},
        {"size 0", "Size=\"14\"", "Size=\"0\"", "ERR_XML_INVALID_ATTRIBUTE_VALUE Size|0"},
        {"giant size", "Size=\"14\"", "Size=\"100000\"", "ERR_XML_INVALID_ATTRIBUTE_VALUE Size|100000"},
        {"size beyond 32 bits", "Size=\"14\"", "Size=\"99999999999\"",
            "ERR_XML_INVALID_ATTRIBUTE_VALUE Size|99999999999"},
        {"scale 0", "Scale=\"100\"", "Scale=\"0\"", "ERR_XML_INVALID_ATTRIBUTE_VALUE Scale|0"},
        {"huge spacing", "Spacing=\"0\"", "Spacing=\"5000000\"", "ERR_XML_INVALID_ATTRIBUTE_VALUE Spacing|5000000"},
        {"huge raising", "Raising=\"0\"", "Raising=\"-5000000\"",
            "ERR_XML_INVALID_ATTRIBUTE_VALUE Raising|-5000000"},
        {"line spacing 0", "LineSpacing=\"1\"", "LineSpacing=\"0\"", "ERR_XML_INVALID_ATTRIBUTE_VALUE LineSpacing|0"},
        {"huge line spacing", "LineSpacing=\"1\"", "LineSpacing=\"1e9\"",
            "ERR_XML_INVALID_ATTRIBUTE_VALUE LineSpacing|1e9"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        CPtr<CFormatedText> text = newText(u"old\rtext");
        // The snapshot is taken before the read. Some rows spoil the whole-text format, which
        // stands after the paragraphs, so the text may not be touched until the whole description
        // has been accepted.
        const std::vector<std::uint8_t> before = ArchiveOf(*text);
        // The listener writes into this string by reference, so the string is declared first and
        // outlives it.
        std::string log;
        texttest::CModelListener listener(log);
        text->Advise(&listener, 0);
        EXPECT_EQ(read(*text, with(row.from, row.to)), row.error);
        EXPECT_EQ(ArchiveOf(*text), before);
        EXPECT_EQ(log, "") << "nothing changed, nobody told";
        // The listener is destroyed before the text, which was declared earlier, so it has to be
        // taken off here. The checks above are EXPECT and not ASSERT, so a failing one still
        // reaches this line.
        text->Unadvise(&listener);
    }
}

TEST_F(TextXmlDescription, ValuesThatDoNotConvertAreSkipped)
{
    CPtr<CFormatedText> text = newText(u"old");
    // A size that is no number is skipped, unlike the number 0, which is refused. The scale comes
    // after it and is still read, so the skipped value does not end the read of the format.
    ASSERT_EQ(read(*text, with("Size=\"14\" Scale=\"100\"", "Size=\"big\" Scale=\"80\"")), "read");
    const CCharFormatInfoImpl* format = text->GetParagraphs()[0]->GetChars()[0]->GetCharFormat();
    EXPECT_EQ(format->GetFontSize(), 12) << "the size a new character has";
    EXPECT_EQ(format->GetScale(), 80);
}

TEST_F(TextXmlDescription, OptionalPartsMayBeMissing)
{
    CPtr<CFormatedText> text = newText(u"old");
    // A document without FormatedText is no error: the read returns false and leaves the text
    // alone. Once FormatedText is there, its required parts must be there too.
    EXPECT_EQ(read(*text, "<Item/>"), "not found");
    EXPECT_EQ(ParagraphTexts(*text), (std::vector<std::u16string>{u"old"}));

    // A character without a format keeps the defaults; a paragraph without
    // characters or format is an empty paragraph of default format.
    const std::string bare = "<Item><FormatedText><Paragraph><Char><Value>z</Value></Char></Paragraph>"
                             "<Paragraph/><Format IsMultiline=\"true\" Orientation=\"0\" VerticalAlignment=\"0\"/>"
                             "</FormatedText></Item>";
    // The whole-text format here has no Palette and gives both enumerations as numbers, so the
    // read must accept it without that attribute.
    ASSERT_EQ(read(*text, bare), "read");
    EXPECT_EQ(ParagraphTexts(*text), (std::vector<std::u16string>{u"z", u""}));
    EXPECT_EQ(text->GetParagraphs()[0]->GetChars()[0]->GetCharFormat()->GetFontSize(), 12);
    // The mask looks at the multiline bit alone, so other attribute bits do not matter here.
    EXPECT_EQ(text->GetTextFormat()->GetAttributes() & TextAttributeMultiline, TextAttributeMultiline);
}

TEST_F(TextXmlDescription, AColourIsReadFromItsColorChildOrFromTheElementsText)
{
    // Each colour starts as MiddleDropout with 7, so a 7 in the result means the number was kept
    // and MiddleDropout means the level was. A name given as text changes only the level. A Color
    // child gives true even when neither of its values can be used, while unknown text gives
    // false.
    struct {
        const char* name;
        std::string xml;
        bool result;
        CColorValue color;
    } const cases[] = {
        {"name as text", "<E>DeepDropout</E>", true, CColorValue(DC_DeepDropout, 7)},
        {"name as text in capitals", "<E> WHITE </E>", true, CColorValue(DC_White, 7)},
        {"Color child wins over the text",
            "<E>Black<Color><Grayscale>LightDropout</Grayscale><Rgb>255</Rgb></Color></E>", true,
            CColorValue(DC_LightDropout, 255)},
        {"unusable Color child", "<E><Color><Grayscale>grey</Grayscale><Rgb>-1</Rgb></Color></E>", true,
            CColorValue(DC_MiddleDropout, 7)},
        {"empty Color child", "<E><Color/></E>", true, CColorValue(DC_MiddleDropout, 7)},
        {"unknown text", "<E>nonsense</E>", false, CColorValue(DC_MiddleDropout, 7)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A new colour is made for each row, so what one row reads cannot pass for a kept value in
        // the next.
        CPtr<CCommonColorInfo> color(new CCommonColorInfo(CColorValue(DC_MiddleDropout, 7)));
        CXmlDomDocument document;
        loadText(document, row.xml);
        EXPECT_EQ(ReadColorXml(document.GetDocumentElement(), color.Ptr()), row.result);
        EXPECT_EQ(color->GetStoredValue(), row.color);
    }
    CPtr<CCommonColorInfo> color(new CCommonColorInfo(CColorValue(DC_Black, 0)));
    // A null node gives false here, whereas ReadFormatedTextXml treats a null node as a fault.
    EXPECT_FALSE(ReadColorXml(CXmlDomNode(), color.Ptr()));
}

TEST_F(TextXmlDescription, ReadingIsOneUndoStep)
{
    // The text is filled before the stack is attached, so making it leaves no step there, and the
    // CanUndo check below counts only what the read recorded.
    CPtr<CFormatedText> text = newText(u"first\rsecond");
    CPtr<CUndoStack> stack(new CUndoStack);
    text->SetUndoStack(stack.Ptr());
    const std::vector<std::uint8_t> before = ArchiveOf(*text);

    // The read changes the number of paragraphs, their characters and the orientation, so a single
    // Undo has to bring back both the content and the whole-text format.
    ASSERT_EQ(read(*text, with("Orientation=\"LeftToRight\"", "Orientation=\"BottomToTop\"")), "read");
    EXPECT_EQ(ParagraphTexts(*text), (std::vector<std::u16string>{u"A"}));
    EXPECT_EQ(text->GetTextFormat()->GetOrientation(), TO_BottomToTop);
    stack->Undo();
    // Had the read been recorded as several steps, one Undo would leave others behind and CanUndo
    // would still be true.
    EXPECT_FALSE(stack->CanUndo());
    EXPECT_EQ(ArchiveOf(*text), before);
    // The stack is declared after the text, so its pointer is released first; the text is detached
    // while the stack is still there.
    text->SetUndoStack(nullptr);
}

TEST_F(TextXmlDescription, NullArgumentsAreFaults)
{
    CPtr<CFormatedText> text = newText(u"a");
    CXmlDomDocument document;
    // The description is a valid one, so in the last call the null text is the only thing that can
    // raise the fault.
    loadText(document, baseDescription);
    // A null argument raises KV::CInternalException, not the check exception that a bad
    // description gives, so a caller that handles refused input can tell the two apart.
    EXPECT_THROW(WriteFormatedTextXml(nullptr, layout.Ptr()), KV::CInternalException);
    EXPECT_THROW(WriteFormatedTextXml(text.Ptr(), nullptr), KV::CInternalException);
    EXPECT_THROW(ReadFormatedTextXml(CXmlDomNode(), text.Ptr()), KV::CInternalException);
    EXPECT_THROW(ReadFormatedTextXml(document.GetDocumentElement(), nullptr), KV::CInternalException);
}

} // namespace
