// The XML element tree: its text form (lines, indentation, escaping, the
// attribute order), its well-formedness for every value (read back with
// libxml2 through the DOM layer) and the UTF-8 conversion.
#include "Shared/XmlElement.h"

#include "xml/XmlDom.h"

#include "kv/Errors.h"
#include "kv/Map.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace {

using KV::CUnicodeString;

std::string elementUtf8(const CUnicodeString& text)
{
    return text.ToUtf8();
}

std::string bytes(const KV::CString& text)
{
    return std::string(text.Ptr(), static_cast<std::size_t>(text.Length()));
}

CXmlElement* child(CXmlElement& parent, const char16_t* name, const char16_t* text = u"")
{
    auto* element = new CXmlElement(CUnicodeString(name));
    element->SetText(CUnicodeString(text));
    parent.AddChild(element);
    return element;
}

// Parses the printed element with libxml2.
void parse(const CXmlElement& element, CXmlDomDocument& document)
{
    const std::string text = bytes(XmlUnicodeToUtf8(element.ToString()));
    document.LoadBytes(text.data(), text.size(), CUnicodeString(u"tree.xml"));
}

TEST(XmlElement, AnElementWithoutTextOrChildrenIsOneEmptyTag)
{
    CXmlElement element(u"Page");
    EXPECT_EQ(elementUtf8(element.ToString()), "<Page/>\r");
    EXPECT_EQ(elementUtf8(element.ToStringIndented(2)), "\t\t<Page/>\r");
}

TEST(XmlElement, TextStandsOnTheStartTagLineAndChildrenOnTheirOwnLines)
{
    CXmlElement page(u"Page");
    page.SetText(u"body");
    CXmlElement* items = child(page, u"Items");
    child(*items, u"Count", u"12");
    child(page, u"Empty");
    EXPECT_EQ(elementUtf8(page.ToString()), "<Page>body\r"
                                     "\t<Items>\r"
                                     "\t\t<Count>12</Count>\r"
                                     "\t</Items>\r"
                                     "\t<Empty/>\r"
                                     "</Page>\r");
}

TEST(XmlElement, SpecialCharactersAreEscapedAndReadBackUnchanged)
{
    CXmlElement element(u"Item");
    const CUnicodeString special(u"a&b<c>d\"e'f");
    element.SetAttribute(u"Value", special);
    element.SetText(special);
    EXPECT_EQ(elementUtf8(element.ToString()),
        "<Item Value=\"a&amp;b&lt;c&gt;d&quot;e&apos;f\">a&amp;b&lt;c&gt;d&quot;e&apos;f</Item>\r");

    CXmlDomDocument document;
    parse(element, document);
    CUnicodeString value;
    ASSERT_TRUE(document.GetDocumentElement().GetAttribute(u"Value", value));
    EXPECT_EQ(value, special);
    EXPECT_EQ(document.GetDocumentElement().GetText(), special);
}

TEST(XmlElement, LineEndsAndTabsSurviveAParserAndForbiddenCharactersAreDropped)
{
    // A parser turns tab, line feed and carriage return in an attribute value
    // into spaces, and a carriage return in text into a line feed, unless they
    // are written as references; U+0001, U+FFFF and a lone surrogate cannot
    // stand in XML at all.
    CXmlElement element(u"Item");
    element.SetAttribute(u"Value", CUnicodeString(u"1\t2\n3\r4\u0001\uFFFF\xD800" u"5"));
    element.SetText(CUnicodeString(u"a\r\nb\tc\u0001"));
    EXPECT_EQ(elementUtf8(element.ToString()), "<Item Value=\"1&#9;2&#10;3&#13;45\">a&#13;\nb\tc</Item>\r");

    CXmlDomDocument document;
    parse(element, document);
    CUnicodeString value;
    ASSERT_TRUE(document.GetDocumentElement().GetAttribute(u"Value", value));
    EXPECT_EQ(value, CUnicodeString(u"1\t2\n3\r45"));
    EXPECT_EQ(document.GetDocumentElement().GetText(), CUnicodeString(u"a\r\nb\tc"));
}

TEST(XmlElement, TextIsWrittenUnchangedWhenItsEscapingIsOff)
{
    CXmlElement element(u"Schema");
    element.SetText(u"<xsd:element name=\"a\"/>");
    element.SetEscapeText(false);
    EXPECT_EQ(elementUtf8(element.ToString()), "<Schema><xsd:element name=\"a\"/></Schema>\r");
}

TEST(XmlElement, AnAttributeSetTwiceKeepsItsLastValue)
{
    CXmlElement element(u"Item");
    element.SetAttribute(u"Name", u"first");
    element.SetAttribute(u"Name", u"second");
    EXPECT_EQ(elementUtf8(element.ToString()), "<Item Name=\"second\"/>\r");
    CUnicodeString value;
    ASSERT_TRUE(element.GetAttribute(u"Name", value));
    EXPECT_EQ(elementUtf8(value), "second");
    EXPECT_FALSE(element.GetAttribute(u"Other", value));
}

TEST(XmlElement, AttributesPrintInTheMapsOrderWhateverTheOrderOfSetting)
{
    const char16_t* const names[] = {u"Alpha", u"Beta", u"Gamma", u"Delta", u"Epsilon"};
    CXmlElement forward(u"Item");
    CXmlElement backward(u"Item");
    for (int i = 0; i < 5; ++i) {
        forward.SetAttribute(names[i], KV::UnicodeStr(i));
        backward.SetAttribute(names[4 - i], KV::UnicodeStr(4 - i));
    }
    EXPECT_EQ(forward.ToString(), backward.ToString());
}

// Written files have always listed the attributes in the slot order of the
// hash map that once held them, each setting replacing the name's pair; the
// order must not change, also where names share a slot or overflow the map's
// first index.
TEST(XmlElement, AttributesKeepTheOrderOfTheHashMapThatHeldThem)
{
    for (int count = 1; count <= 40; ++count) {
        CXmlElement element(u"Item");
        KV::CMap<CUnicodeString, CUnicodeString> map;
        const auto set = [&](const CUnicodeString& name, const CUnicodeString& value) {
            element.SetAttribute(name, value);
            map.Deletes(name);
            map.Add(name, value);
        };
        for (int i = 0; i < count; ++i) {
            set(u"a" + KV::UnicodeStr(i * 7), KV::UnicodeStr(i));
            if (i % 3 == 2) {
                set(u"a" + KV::UnicodeStr((i - 1) * 7), u"again" + KV::UnicodeStr(i));
            }
        }
        CUnicodeString expected(u"<Item");
        for (int p = map.GetFirstPosition(); p >= 0; p = map.GetNextPosition(p)) {
            expected += u" " + map.GetKeyAt(p) + u"=\"" + map.GetValueAt(p) + u"\"";
        }
        expected += u"/>\r";
        EXPECT_EQ(elementUtf8(element.ToString()), elementUtf8(expected)) << count << " names";
    }
}

TEST(XmlElement, TheUtf8WrittenInPiecesIsTheUtf8OfTheText)
{
    CXmlElement root(u"Root");
    for (int i = 0; i < 20000; ++i) {
        CXmlElement* item = child(root, u"Item", u"\u00e9\u4e2d\U0001F600 & <");
        item->SetAttribute(u"Index", KV::UnicodeStr(i));
    }
    std::string written;
    int pieces = 0;
    root.WriteUtf8([&](const char* data, int count) {
        written.append(data, static_cast<std::size_t>(count));
        ++pieces;
    });
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(written, bytes(XmlUnicodeToUtf8(root.ToString())));
}

// The parts of a document printed while it is built give the bytes of the
// whole tree: an opened element with the children it had, more children after
// it, an opened element left without children, and pieces cut on the way.
TEST(XmlElement, APrintedWhileBuiltDocumentHasTheBytesOfTheWholeTree)
{
    const auto item = [](int i) {
        auto element = std::make_unique<CXmlElement>(u"Item");
        element->SetAttribute(u"Index", KV::UnicodeStr(i));
        element->SetText(u"\u00e9\u4e2d\U0001F600 & <\r");
        child(*element, u"Leaf", u"x");
        return element;
    };
    const auto start = [](const char16_t* name, const char16_t* text) {
        auto element = std::make_unique<CXmlElement>(name);
        element->SetAttribute(u"Kind", u"a\"b");
        element->SetText(text);
        return element;
    };

    auto whole = start(u"Root", u"");
    child(*whole, u"Head", u"first");
    CXmlElement* body = child(*whole, u"Body");
    child(*body, u"Early");
    for (int i = 0; i < 8000; ++i) {
        body->AddChild(item(i).release());
    }
    CXmlElement* section = start(u"Section", u"t").release();
    body->AddChild(section);
    child(*section, u"Last");
    child(*whole, u"Tail");
    std::string expected;
    whole->WriteUtf8([&](const char* data, int count) { expected.append(data, static_cast<std::size_t>(count)); });

    std::string written;
    int pieces = 0;
    CXmlStreamWriter out([&](const char* data, int count) {
        written.append(data, static_cast<std::size_t>(count));
        ++pieces;
    });
    {
        auto root = start(u"Root", u"");
        child(*root, u"Head", u"first");
        out.OpenElement(*root);
    }
    {
        CXmlElement opened(u"Body");
        child(opened, u"Early");
        out.OpenElement(opened);
    }
    for (int i = 0; i < 8000; ++i) {
        out.WriteElement(*item(i));
    }
    out.OpenElement(*start(u"Section", u"t"));
    out.WriteElement(CXmlElement(u"Last"));
    out.CloseElement();
    out.CloseElement();
    out.WriteElement(CXmlElement(u"Tail"));
    out.CloseElement();
    out.Finish();
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(written, expected);

    EXPECT_THROW(out.CloseElement(), KV::CInternalException);
    CXmlStreamWriter unfinished([](const char*, int) {});
    unfinished.OpenElement(CXmlElement(u"Open"));
    EXPECT_THROW(unfinished.Finish(), KV::CInternalException);
}

TEST(XmlElement, ACloneIsPrintedAsItsOriginal)
{
    CXmlElement original(u"Format");
    original.SetAttribute(u"Size", u"10");
    original.SetAttribute(u"Bold", u"false");
    original.SetText(u"Black");
    CXmlElement* color = child(original, u"Color");
    child(*color, u"Rgb", u"0");
    child(original, u"Raw", u"<b/>")->SetEscapeText(false);
    const std::string printed = elementUtf8(original.ToString());
    const std::unique_ptr<CXmlElement> copy = original.Clone();
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_EQ(elementUtf8(copy->ToString()), printed);
    // The copy is a tree of its own.
    copy->SetAttribute(u"Size", u"12");
    child(*copy->GetFirstChild(), u"Grayscale", u"Black");
    EXPECT_EQ(elementUtf8(original.ToString()), printed);
    EXPECT_NE(printed.find("\t<Raw><b/></Raw>\r"), std::string::npos);
}

// Names given by address are looked up by it: a buffer whose text changed
// since gives its new text, a shorter one included.
TEST(XmlElement, ANameGivenByAddressIsItsTextOfTheMoment)
{
    char16_t name[] = u"Longer";
    CXmlElement before(static_cast<const char16_t*>(name));
    before.SetAttribute(static_cast<const char16_t*>(name), u"1");
    std::u16string(u"Ab").copy(name, 3);
    name[2] = 0;
    CXmlElement after(static_cast<const char16_t*>(name));
    after.SetAttribute(static_cast<const char16_t*>(name), u"2");
    EXPECT_EQ(elementUtf8(before.ToString()), "<Longer Longer=\"1\"/>\r");
    EXPECT_EQ(elementUtf8(after.ToString()), "<Ab Ab=\"2\"/>\r");
}

TEST(XmlElement, AnEmptyNameIsAFault)
{
    EXPECT_THROW(CXmlElement{CUnicodeString()}, KV::CInternalException);
    EXPECT_THROW(CXmlElement{u""}, KV::CInternalException);
}

TEST(XmlElement, Utf8TakesOneToFourBytesPerCharacter)
{
    EXPECT_EQ(bytes(XmlUnicodeToUtf8(u"a\u00E9\u20AC\U0001F600")),
        "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // A surrogate without its partner keeps the three-byte form of its unit.
    EXPECT_EQ(bytes(XmlUnicodeToUtf8(CUnicodeString(u"\xD83D" u"a"))), "\xED\xA0\xBD" "a");
    EXPECT_EQ(bytes(XmlUnicodeToUtf8(CUnicodeString(u"\xDE00"))), "\xED\xB8\x80");
}

// A non-ASCII unit, a surrogate pair and a lone surrogate at every place of
// a run of ASCII, across the eight-unit steps of the ASCII path: the bytes are
// those a unit-by-unit encoding gives.
TEST(XmlElement, Utf8OfAsciiRunsWithOtherUnitsAnywhere)
{
    const std::u16string others[] = {u"\u00E9", u"\u4E2D", u"\U0001F600", std::u16string(1, char16_t(0xD83D))};
    for (const std::u16string& other : others) {
        for (std::size_t at = 0; at <= 70; ++at) {
            std::u16string text(70, u'a');
            for (std::size_t i = 0; i < text.size(); ++i) {
                text[i] = static_cast<char16_t>(u'a' + i % 26);
            }
            text.insert(at, other);
            std::string expected;
            for (std::size_t i = 0; i < text.size(); ++i) {
                const char16_t unit = text[i];
                if (unit < 0x80) {
                    expected += static_cast<char>(unit);
                } else if (i + 1 < text.size() && unit >= 0xD800 && unit < 0xDC00 && text[i + 1] >= 0xDC00
                    && text[i + 1] < 0xE000) {
                    expected += QString::fromStdU16String(text.substr(i, 2)).toUtf8().toStdString();
                    ++i;
                } else if (unit < 0x800) {
                    expected += static_cast<char>(0xC0 | (unit >> 6));
                    expected += static_cast<char>(0x80 | (unit & 0x3F));
                } else {
                    expected += static_cast<char>(0xE0 | (unit >> 12));
                    expected += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
                    expected += static_cast<char>(0x80 | (unit & 0x3F));
                }
            }
            const CUnicodeString unicode(text.data(), static_cast<int>(text.size()));
            EXPECT_EQ(bytes(XmlUnicodeToUtf8(unicode)), expected) << at;
        }
    }
}

// Elements printed straight into a document give the bytes of the same
// elements of the tree: attributes in the tree's order (names that share
// slots of its map included), escaped values and texts, numbers, empty
// tags, texts with and without children, at every depth.
TEST(XmlElement, ElementsPrintedStraightHaveTheBytesOfTheTree)
{
    const CUnicodeString special(u"a&b<c>d\"e'f\t\n\r\u0001\u00E9");
    const long long numbers[] = {0, -1, 7, 8191, 8192, -16, -17, 2147483647LL, -9223372036854775807LL - 1};

    auto tree = std::make_unique<CXmlElement>(u"Root");
    tree->SetAttribute(u"Kind", special);
    CXmlElement* list = child(*tree, u"Numbers", u"text & more");
    for (const long long number : numbers) {
        child(*list, u"N", KV::UnicodeStr(number).Ptr());
    }
    const char16_t* const names[] = {u"Alpha", u"Beta", u"Gamma", u"Delta", u"Epsilon", u"a0", u"a7", u"a14"};
    CXmlElement* item = child(*tree, u"Item");
    for (int i = 0; i < 8; ++i) {
        item->SetAttribute(names[i], i == 2 ? special : KV::UnicodeStr(i - 3));
    }
    child(*tree, u"Empty");
    child(*tree, u"Text", u"x\ry");
    child(*tree, u"One")->SetAttribute(u"Only", u"1");
    std::string expected;
    tree->WriteUtf8([&](const char* data, int count) { expected.append(data, static_cast<std::size_t>(count)); });

    std::string written;
    CXmlStreamWriter out([&](const char* data, int count) { written.append(data, static_cast<std::size_t>(count)); });
    out.StartElement(u"Root");
    out.Attribute(u"Kind", special);
    out.EndStart();
    out.StartElement(u"Numbers");
    out.EndStart(u"text & more");
    for (const long long number : numbers) {
        out.TextElement(u"N", number);
    }
    out.CloseElement();
    static const CXmlAttributeNames itemNames{u"Alpha", u"Beta", u"Gamma", u"Delta", u"Epsilon", u"a0", u"a7", u"a14"};
    out.StartElement(u"Item");
    out.Attributes(itemNames, {-3, -2, special, 0, 1, 2, 3, 4});
    out.EndEmpty();
    out.TextElement(u"Empty", CXmlValue());
    out.TextElement(u"Text", u"x\ry");
    out.StartElement(u"One");
    out.Attribute(u"Only", 1);
    out.EndEmpty();
    out.CloseElement();
    out.Finish();
    EXPECT_EQ(written, expected);

    // Kept as text, the same print as the tree's.
    CXmlStreamWriter kept;
    kept.WriteElement(*tree);
    EXPECT_EQ(kept.GetText(), std::u16string(tree->ToString().Ptr(), static_cast<std::size_t>(tree->ToString().Length())));
}

// A document longer than the writer's buffers: values of every length up to
// and beyond them, escapes at the start, middle and end of long runs, and
// printed markups repeated at several depths, some of one length that say
// different things, more of them than the writer keeps.
TEST(XmlElement, LongDocumentsAndRepeatedMarkupPrintStraightAsTheTree)
{
    auto text = [](const std::u16string& units) {
        return CUnicodeString(units.data(), static_cast<int>(units.size()));
    };
    std::u16string longPlain(5000, u'p');
    std::u16string escapedAtEnd(4100, u'q');
    escapedAtEnd += u'&';
    std::u16string escapedInside(9000, u't');
    escapedInside[4500] = u'<';
    std::vector<std::unique_ptr<CXmlElement>> formats;
    for (int i = 0; i < 20; ++i) {
        auto format = std::make_unique<CXmlElement>(u"Format");
        format->SetAttribute(u"Size", KV::UnicodeStr(10 + i));
        child(*format, u"Color", u"Red");
        formats.push_back(std::move(format));
    }
    std::vector<std::u16string> markups;
    for (const auto& format : formats) {
        const CUnicodeString printed = format->ToStringIndented(0);
        markups.emplace_back(printed.Ptr(), static_cast<std::size_t>(printed.Length()));
    }

    auto tree = std::make_unique<CXmlElement>(u"Root");
    std::string written;
    CXmlStreamWriter out([&](const char* data, int count) { written.append(data, static_cast<std::size_t>(count)); });
    static const CXmlAttributeNames itemNames{u"Index", u"Value"};
    out.StartElement(u"Root");
    out.EndStart();
    for (int i = 0; i < 10000; ++i) {
        std::u16string units(static_cast<std::size_t>(i % 37), u'x');
        if (i % 5 == 0) {
            units.insert(static_cast<std::size_t>(i % 7) % (units.size() + 1), u"&<");
        }
        const CUnicodeString value = text(units);
        CXmlElement* item = child(*tree, u"Item");
        item->SetAttribute(u"Index", KV::UnicodeStr(i));
        item->SetAttribute(u"Value", value);
        out.StartElement(u"Item");
        out.Attributes(itemNames, {i, value});
        if (i % 50 != 0) {
            out.EndEmpty();
            continue;
        }
        out.EndStart();
        const std::size_t format = static_cast<std::size_t>(i / 50) % formats.size();
        item->AddChild(formats[format]->Clone().release());
        out.WriteMarkup(markups[format]);
        CXmlElement* group = child(*item, u"Group");
        group->AddChild(formats[format]->Clone().release());
        out.StartElement(u"Group");
        out.EndStart();
        out.WriteMarkup(markups[format]);
        out.CloseElement();
        if (i % 1000 == 0) {
            child(*item, u"Plain", text(longPlain).Ptr());
            out.TextElement(u"Plain", text(longPlain));
            child(*item, u"Late")->SetAttribute(u"Value", text(escapedAtEnd));
            out.StartElement(u"Late");
            out.Attribute(u"Value", text(escapedAtEnd));
            out.EndEmpty();
            child(*item, u"Inside", text(escapedInside).Ptr());
            out.TextElement(u"Inside", text(escapedInside));
        }
        out.CloseElement();
    }
    out.CloseElement();
    out.Finish();
    std::string expected;
    tree->WriteUtf8([&](const char* data, int count) { expected.append(data, static_cast<std::size_t>(count)); });
    // Long enough to be handed out in several pieces.
    ASSERT_GT(expected.size(), 2u << 18);
    EXPECT_EQ(written, expected);
}

TEST(XmlElement, StraightPrintingOutOfTurnIsAFault)
{
    CXmlStreamWriter out([](const char*, int) {});
    EXPECT_THROW(out.EndEmpty(), KV::CInternalException);
    EXPECT_THROW(out.Attribute(u"A", 1), KV::CInternalException);
    out.StartElement(u"Item");
    out.Attribute(u"A", 1);
    // A second attribute call could not keep the tree's order.
    EXPECT_THROW(out.Attribute(u"B", 2), KV::CInternalException);
    // Neither can another element start inside a start tag.
    EXPECT_THROW(out.StartElement(u"Other"), KV::CInternalException);
    EXPECT_THROW(out.WriteElement(CXmlElement(u"Other")), KV::CInternalException);
    out.EndStart();
    EXPECT_THROW(out.Finish(), KV::CInternalException);
    out.CloseElement();
    out.Finish();
    static const CXmlAttributeNames two{u"A", u"B"};
    out.StartElement(u"Item");
    EXPECT_THROW(out.Attributes(two, {1}), KV::CInternalException);
    EXPECT_THROW((CXmlAttributeNames{u"A", u"A"}), KV::CInternalException);
}

} // namespace
