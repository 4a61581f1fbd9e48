// XML builders: tag shapes, escaping (with the characters XML cannot hold),
// attribute order, occurrence attributes, scaled rectangles and sizes, the
// publish time and the enumeration names.
#include "Shared/XMLTools.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using KV::CUnicodeString;

// Pins the exact output of the XML building functions by comparing their results, converted to
// UTF-8, with literal strings. Most tests call a builder directly. The attribute tests first fill
// a CStringPairList and hand it to a tag builder, so they check the list's order and the escaping
// together. Larger elements are compared whole, which fixes the line breaks between nested tags as
// well. Values a builder cannot express are expected to throw KV::CInternalException, whereas the
// parsing functions report failure through their bool result.
std::string utf8(const CUnicodeString& text)
{
    return text.ToUtf8();
}

// XmlEscape changes its argument in place, so the helper escapes a copy; this lets the tests pass
// literals and const strings.
std::string escape(const CUnicodeString& text)
{
    CUnicodeString copy(text);
    XmlEscape(copy);
    return utf8(copy);
}

TEST(XmlTools, Escaping)
{
    // The ampersands that escaping itself inserts must not be escaped again: the quote becomes
    // &quot; and not &amp;quot;.
    EXPECT_EQ(escape(u"a\"b&c'd<e>f"), "a&quot;b&amp;c&apos;d&lt;e&gt;f");
    EXPECT_EQ(escape(u"<&"), "&lt;&amp;");
    // Already escaped text is escaped again.
    EXPECT_EQ(escape(u"&amp;"), "&amp;amp;");
    EXPECT_EQ(escape(u""), "");
    EXPECT_EQ(escape(u"plain text"), "plain text");
}

TEST(XmlTools, EscapingDropsCharactersXmlCannotHold)
{
    // Tab, line feed and carriage return stay; the other control characters go.
    const char16_t controls[] = {u'a', 0x01, u'\t', 0x08, u'\n', 0x0B, 0x0C, u'\r', 0x1F, 0x00, u'b'};
    // The length is passed explicitly because the array holds a zero unit before the final b; a
    // length found by searching for a terminator would end the text there and the b would never be
    // tested.
    EXPECT_EQ(escape(CUnicodeString(controls, 11)), "a\t\n\rb");

    // A surrogate pair (U+1F600) stays; lone halves go, wherever they stand.
    const char16_t pair[] = {u'x', 0xD83D, 0xDE00, u'y'};
    // Compared as UTF-16 units and not through utf8(), so the check does not depend on how
    // surrogates are converted.
    CUnicodeString text(pair, 4);
    XmlEscape(text);
    EXPECT_EQ(text, CUnicodeString(pair, 4));
    const char16_t lone[] = {0xDE00, u'a', 0xD83D, u'<', 0xD83D};
    // The high half before the less-than sign has no partner. Dropping it must not swallow the
    // next unit, which still has to come out as &lt;. The last high half stands at the end of the
    // text, where there is no next unit to look at.
    EXPECT_EQ(escape(CUnicodeString(lone, 5)), "a&lt;");

    // The two non-characters at the end of the basic plane go; other letters stay.
    const char16_t ends[] = {0xFFFE, 0x00E9, 0xFFFF, 0xFFFD};
    // U+00E9 gives the bytes C3 A9 and U+FFFD gives EF BF BD; U+FFFE and U+FFFF leave nothing
    // behind.
    EXPECT_EQ(escape(CUnicodeString(ends, 4)), "\xC3\xA9\xEF\xBF\xBD");

    // Element text and attribute values go through the same escaping.
    EXPECT_EQ(utf8(XmlTextElement(u"T", CUnicodeString(controls, 11))), "\n<T>a\t\n\rb</T>");
    CStringPairList attributes;
    attributes.Add(CStringPair(u"v", CUnicodeString(lone, 5)));
    EXPECT_EQ(utf8(XmlEmptyTagWithAttributes(attributes, u"E")), "\n<E v=\"a&lt;\"/>");
}

TEST(XmlTools, TagShapes)
{
    EXPECT_EQ(utf8(XmlLineBreak(true)), "\n");
    EXPECT_EQ(utf8(XmlLineBreak(false)), "");
    EXPECT_EQ(utf8(XmlOpenTag(u"Form")), "\n<Form>");
    // The flag decides whether a line break precedes the tag. A closing tag that follows text
    // needs false, or the break would become part of the element's content.
    EXPECT_EQ(utf8(XmlCloseTag(u"Form", true)), "\n</Form>");
    EXPECT_EQ(utf8(XmlCloseTag(u"Form", false)), "</Form>");
    EXPECT_EQ(utf8(XmlEmptyTag(u"Br", true)), "\n<Br/>");
    EXPECT_EQ(utf8(XmlEmptyTag(u"Br", false)), "<Br/>");

    // An empty text still gives an opening and a closing tag, not the short form that XmlEmptyTag
    // writes.
    EXPECT_EQ(utf8(XmlTextElement(u"Name", u"")), "\n<Name></Name>");
    EXPECT_EQ(utf8(XmlTextElement(u"Name", u"A & B")), "\n<Name>A &amp; B</Name>");
    EXPECT_EQ(utf8(XmlIntElement(u"N", -42)), "\n<N>-42</N>");
    EXPECT_EQ(utf8(XmlBoolElement(u"B", true)), "\n<B>true</B>");
    EXPECT_EQ(utf8(XmlBoolElement(u"B", false)), "\n<B>false</B>");
}

TEST(XmlTools, AttributesInOrder)
{
    CStringPairList attributes;
    EXPECT_EQ(utf8(XmlOpenTagWithAttributes(attributes, u"A")), "\n<A>");
    EXPECT_EQ(utf8(XmlEmptyTagWithAttributes(attributes, u"A")), "\n<A/>");

    attributes.Add(CStringPair(u"z", u"1\"2"));
    attributes.Add(CStringPair(u"a", -7));
    attributes.Add(CStringPair(u"m", 0));
    // The attributes come out in the order they were added, not sorted by name, and a zero is
    // written like any other number.
    EXPECT_EQ(utf8(XmlOpenTagWithAttributes(attributes, u"A")), "\n<A z=\"1&quot;2\" a=\"-7\" m=\"0\">");
    EXPECT_EQ(utf8(XmlEmptyTagWithAttributes(attributes, u"A")), "\n<A z=\"1&quot;2\" a=\"-7\" m=\"0\"/>");

    EXPECT_EQ(utf8(XmlOpenTagWithAttribute(u"F", CStringPair(u"x", u"<"))), "\n<F x=\"&lt;\">");
    EXPECT_EQ(utf8(XmlOpenTagWith2Attributes(u"FormItem", CStringPair(u"Type", u"StaticText"),
                  CStringPair(u"UID", u"0x0000002A"))),
        "\n<FormItem Type=\"StaticText\" UID=\"0x0000002A\">");
    EXPECT_EQ(utf8(XmlOpenTagWith3Attributes(u"F", CStringPair(u"c", 3), CStringPair(u"b", 2), CStringPair(u"a", 1))),
        "\n<F c=\"3\" b=\"2\" a=\"1\">");
}

TEST(XmlTools, OccursAttributes)
{
    // Only -1 means that a limit is absent. The last case shows that other negative numbers are
    // written as they are, so a test for "below zero" would change the output.
    struct Case {
        int minimum;
        int maximum;
        const char* expected;
    } cases[] = {
        {-1, -1, "\n<F k=\"v\">"},
        {0, 5, "\n<F k=\"v\" minOccurs=\"0\" maxOccurs=\"5\">"},
        {-1, 3, "\n<F k=\"v\" maxOccurs=\"3\">"},
        {2, -1, "\n<F k=\"v\" minOccurs=\"2\">"},
        {-2, -3, "\n<F k=\"v\" minOccurs=\"-2\" maxOccurs=\"-3\">"},
    };
    for (const Case& c : cases) {
        CStringPairList attributes;
        attributes.Add(CStringPair(u"k", u"v"));
        // The list stands between the two limits in the parameter order. The new attributes are
        // appended after those already in it, minimum first.
        AddOccursAttributes(c.minimum, attributes, c.maximum);
        EXPECT_EQ(utf8(XmlOpenTagWithAttributes(attributes, u"F")), c.expected) << c.minimum << " " << c.maximum;
    }
}

TEST(XmlTools, ScaledRectanglesAndSizes)
{
    // Halves round upwards, also below zero.
    struct Case {
        int value;
        int resolution;
        int expected;
    } cases[] = {
        {1, 150, 1}, {3, 150, 2}, {-1, 150, 0}, {-3, 150, -1}, {-5, 150, -2}, {2, 300, 2}, {-2, 300, -2},
        {100, 96, 32}, {1, 100, 0}, {2, 100, 1}, {-2, 100, -1}, {299, 600, 598},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlScaleFrom300Dpi(c.value, c.resolution), c.expected) << c.value << " at " << c.resolution;
    }

    // A result beyond 32 bits is a fault of the caller, never a wrapped number.
    EXPECT_THROW(XmlScaleFrom300Dpi(2000000000, 600), KV::CInternalException);

    // Each edge is scaled and rounded on its own: 0.5, 1, 1.5 and 2 become 1, 1, 2 and 2. The
    // width is therefore the difference of rounded edges, not a rounded width.
    EXPECT_EQ(utf8(XmlRectElement(KV::CRect(1, 2, 3, 4), 150)), "\n<Rect l=\"1\" t=\"1\" r=\"2\" b=\"2\"/>");
    EXPECT_EQ(utf8(XmlRectElement(KV::CRect(-10, 20, 310, 3507), 300)),
        "\n<Rect l=\"-10\" t=\"20\" r=\"310\" b=\"3507\"/>");

    KV::CArray<KV::CRect> rects;
    // An empty array still writes the enclosing element, with its closing tag on a new line.
    EXPECT_EQ(utf8(XmlRectsElement(rects, 300)), "\n<Rects>\n</Rects>");
    rects.Add(KV::CRect(0, 0, 300, 600));
    rects.Add(KV::CRect(3, 3, 9, 9));
    EXPECT_EQ(utf8(XmlRectsElement(rects, 100)),
        "\n<Rects>\n<Rect l=\"0\" t=\"0\" r=\"100\" b=\"200\"/>\n<Rect l=\"1\" t=\"1\" r=\"3\" b=\"3\"/>\n</Rects>");

    // 3507 at 150 is 1753.5, so sizes round halves up just as coordinates do.
    EXPECT_EQ(utf8(XmlSizeElement(2480, 3507, 150)),
        "\n<Size>\n<Width>1240</Width>\n<Height>1754</Height>\n</Size>");
}

TEST(XmlTools, PublishTime)
{
    const KV::CTime time = KV::CTime::FromUtc(2024, 2, 29, 13, 5, 59, 123456);
    // Millisecond and Microsecond both hold the whole fraction of the second, in different units:
    // 123456 microseconds give 123 and 123456, not 123 and a remainder of 456. Numbers are not
    // padded with zeros, as month 2 and minute 5 show.
    EXPECT_EQ(utf8(XmlPublishTimeElement(time)),
        "\n<PublishTime>\n<Year>2024</Year>\n<Month>2</Month>\n<Day>29</Day>\n<Hour>13</Hour>\n<Minute>5</Minute>"
        "\n<Second>59</Second>\n<Millisecond>123</Millisecond>\n<Microsecond>123456</Microsecond>\n</PublishTime>");
}

TEST(XmlTools, LineStyleElements)
{
    // The style comes first in the call but second in the output, and the two elements have no
    // common parent.
    EXPECT_EQ(utf8(XmlLineStyleElements(1, 7)), "\n<Width>7</Width>\n<Style>Dash</Style>");
    EXPECT_THROW(XmlLineStyleElements(4, 7), KV::CInternalException);
}

TEST(XmlTools, EnumerationNames)
{
    using TNameFunction = CUnicodeString (*)(int);
    // Works for all the name functions because they share one signature, from int to
    // CUnicodeString. The unknown values sit next to or between the valid ones. For vertical
    // alignment 8 and 24 are names but 16 is not, so values must match exactly and not bit by bit.
    struct Table {
        const char* what;
        TNameFunction function;
        std::vector<std::pair<int, std::string>> names;
        std::vector<int> unknown;
    } tables[] = {
        {"line style", LineStyleName, {{0, "Solid"}, {1, "Dash"}, {2, "Dot"}, {3, "None"}}, {-1, 4}},
        {"dropout colour", DropoutColorName,
            {{0, "White"}, {1, "LightDropout"}, {2, "MiddleDropout"}, {3, "DeepDropout"}, {4, "Black"}}, {-1, 5}},
        {"barcode", BarcodeTypeName, {{0, "EAN13"}, {1, "EAN8"}, {2, "CODE128"}, {3, "Undefined"}}, {-1, 4}},
        {"vertical", VerticalAlignmentName, {{0, "Top"}, {8, "Bottom"}, {24, "BaseLine"}}, {1, 4, 16, 25}},
        {"horizontal", HorizontalAlignmentName,
            {{0, "LeftJustified"}, {2, "RightJustified"}, {4, "Justified"}, {6, "Centered"}}, {-1, 1, 3, 5, 7, 8}},
        {"orientation", OrientationName, {{0, "LeftToRight"}, {1, "BottomToTop"}, {2, "TopToBottom"}}, {-1, 3}},
        {"direction", TextDirectionName, {{0, "LeftToRight"}, {1, "BottomToTop"}, {2, "TopToBottom"}}, {-1, 3}},
        {"text orientation", GetTextOrientationXmlName,
            {{0, "LeftToRight"}, {1, "BottomToTop"}, {2, "TopToBottom"}}, {-1, 3}},
    };
    for (const Table& table : tables) {
        for (const auto& [value, name] : table.names) {
            EXPECT_EQ(utf8(table.function(value)), name) << table.what << " " << value;
        }
        for (int value : table.unknown) {
            EXPECT_THROW(table.function(value), KV::CInternalException) << table.what << " " << value;
        }
    }
}

TEST(XmlTools, TextOrientationsParseExactlyAndFromNumbers)
{
    // Starts outside the valid range 0 to 2, so the first check can pass only if the parser stored
    // a value.
    int orientation = -1;
    EXPECT_TRUE(ParseTextOrientationXmlName(u"TopToBottom", orientation));
    EXPECT_EQ(orientation, 2);
    // Case and surrounding blanks matter here, unlike in ParseXmlBool, which accepts both
    // variations.
    EXPECT_FALSE(ParseTextOrientationXmlName(u"lefttoright", orientation));
    EXPECT_FALSE(ParseTextOrientationXmlName(u" LeftToRight", orientation));
    EXPECT_EQ(orientation, 2) << "untouched";
    EXPECT_TRUE(TextOrientationFromInt(1, orientation));
    EXPECT_EQ(orientation, 1);
    // A number out of range is reported by the result and does not throw, in contrast to the name
    // functions above.
    EXPECT_FALSE(TextOrientationFromInt(3, orientation));
    EXPECT_FALSE(TextOrientationFromInt(-1, orientation));
    EXPECT_EQ(orientation, 1) << "untouched";
}

TEST(XmlTools, BooleansReadWhatTheyWrite)
{
    EXPECT_EQ(utf8(XmlBoolText(true)), "true");
    EXPECT_EQ(utf8(XmlBoolText(false)), "false");
    // An expected -1 marks text that must be refused. The whole text has to match, so "truefalse"
    // fails although it begins with a valid word.
    const std::pair<const char16_t*, int> cases[] = {{u"true", 1}, {u"false", 0}, {u"TRUE", 1}, {u" False ", 0},
        {u"1", 1}, {u"0", 0}, {u"yes", -1}, {u"", -1}, {u"2", -1}, {u"truefalse", -1}};
    for (const auto& [text, expected] : cases) {
        bool value = false;
        const bool parsed = ParseXmlBool(text, value);
        // The value is looked at only after a successful parse, so this test says nothing about
        // what a failed parse leaves in it.
        EXPECT_EQ(parsed ? static_cast<int>(value) : -1, expected) << utf8(text);
    }
}

} // namespace
