// The DOM reading layer: loading from bytes and files, node names, types and
// texts, attributes, child selection by name, the errors of bad documents and
// of bad calls, and the refusal of documents that could reach outside
// themselves or expand (external entities, entity bombs, external DTDs).
#include "xml/XmlDom.h"
#include "XmlTestTools.h"

#include "kv/Errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using KV::CUnicodeString;

// The check error a call raises, as "ID p1|p2|p3"; "none" when it raises nothing.
std::string checkErrorOf(const std::function<void()>& call)
{
    // Only CCheckException becomes text. An exception of another type leaves the function and
    // GoogleTest fails the test, so a wrong kind of error cannot pass for a check error.
    try {
        call();
    } catch (const KV::CCheckException& error) {
        return std::string(error.Error().Identifier()) + " " + utf8(error.Param(0)) + "|" + utf8(error.Param(1)) +
            "|" + utf8(error.Param(2));
    }
    return "none";
}

std::vector<std::string> childNames(const CXmlDomNode& node)
{
    std::vector<std::string> names;
    for (CXmlDomNode child = node.GetFirstChild(); !child.IsNull(); child = child.GetNextSibling()) {
        names.push_back(utf8(child.GetNodeName()));
    }
    return names;
}

// Several tests lean on the details here: two a elements told apart by k, a text node as a direct
// child of the root, c only as a grandchild, and prefixed names whose local parts must not match
// by themselves.
const char* const sample = "<?xml version=\"1.0\"?>\n"
                           "<!-- made by hand -->\n"
                           "<xsd:schema xmlns:xsd=\"urn:test\" xmlns:xsi=\"urn:instance\" xsi:type=\"T\">"
                           "<a k=\"v\"/>text<b/><a k=\"w\">x<![CDATA[<y>]]>&amp;&#233;<c>z</c></a>"
                           "<xsd:element name=\"e\"/></xsd:schema>";

TEST(XmlDom, ADocumentIsReadThroughItsNodes)
{
    CXmlDomDocument document;
    // Before the first load the document answers with a null handle instead of throwing, so
    // callers may ask for its node without checking IsLoaded first.
    EXPECT_FALSE(document.IsLoaded());
    EXPECT_TRUE(document.GetDocumentNode().IsNull());
    load(document, sample);
    ASSERT_TRUE(document.IsLoaded());

    const CXmlDomNode top = document.GetDocumentNode();
    EXPECT_EQ(top.GetNodeType(), XDNT_Document);
    // Neither the XML declaration nor the line break after the comment shows up as a child of the
    // document node.
    EXPECT_EQ(childNames(top), (std::vector<std::string>{"#comment", "xsd:schema"}));
    EXPECT_EQ(top.GetFirstChild().GetNodeType(), XDNT_Comment);

    const CXmlDomNode root = document.GetDocumentElement();
    EXPECT_EQ(root.GetNodeType(), XDNT_Element);
    // Equality means the same node in the tree: the root is reached here by two routes, through
    // the document element and by name from the document node.
    EXPECT_TRUE(root == top.SelectSingleNode(u"xsd:schema"));
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"a", "#text", "b", "a", "xsd:element"}));
    EXPECT_EQ(root.GetFirstChild().GetNextSibling().GetNodeType(), XDNT_Text);
}

TEST(XmlDom, ChildrenAreSelectedByTheirExactQualifiedName)
{
    CXmlDomDocument document;
    load(document, sample);
    const CXmlDomNode root = document.GetDocumentElement();

    CUnicodeString value;
    ASSERT_TRUE(root.SelectSingleNode(u"a").GetAttribute(u"k", value));
    EXPECT_EQ(utf8(value), "v") << "the first of the name";

    const CXmlDomNodeList all = root.SelectNodes(u"a");
    ASSERT_EQ(all.GetLength(), 2);
    ASSERT_TRUE(all.GetItem(1).GetAttribute(u"k", value));
    EXPECT_EQ(utf8(value), "w") << "document order";

    EXPECT_FALSE(root.SelectSingleNode(u"xsd:element").IsNull());
    // Each name misses for its own reason: wrong case, a local name without its prefix, the root's
    // own local name, a grandchild, and the name of a text node, which is a child but not
    // selectable by name.
    for (const char16_t* absent : {u"A", u"element", u"schema", u"c", u"#text"}) {
        SCOPED_TRACE(utf8(absent));
        EXPECT_TRUE(root.SelectSingleNode(absent).IsNull());
        EXPECT_TRUE(root.SelectNodes(absent).IsEmpty());
    }
    EXPECT_TRUE(document.GetDocumentNode().SelectSingleNode(u"schema").IsNull());
}

TEST(XmlDom, TextJoinsTheTextOfANodeAndItsDescendants)
{
    CXmlDomDocument document;
    load(document, sample);
    const CXmlDomNode second = document.GetDocumentElement().SelectNodes(u"a").GetItem(1);
    EXPECT_EQ(utf8(second.GetText()), "x<y>&\u00E9z");
    // The first child alone gives x, so the CDATA section is a node of its own and is not merged
    // into the text before it.
    EXPECT_EQ(utf8(second.GetFirstChild().GetText()), "x");
    EXPECT_EQ(utf8(document.GetDocumentElement().SelectSingleNode(u"b").GetText()), "");
}

TEST(XmlDom, WhiteSpaceInTextIsKept)
{
    CXmlDomDocument document;
    // The content of v is nothing but a blank, so a parser set to drop blank nodes would return an
    // empty text here.
    load(document, "<r><v> </v><w>\t a \n</w></r>");
    EXPECT_EQ(utf8(document.GetDocumentElement().SelectSingleNode(u"v").GetText()), " ");
    EXPECT_EQ(utf8(document.GetDocumentElement().SelectSingleNode(u"w").GetText()), "\t a \n");
}

TEST(XmlDom, AttributesAreFoundByTheirQualifiedName)
{
    CXmlDomDocument document;
    load(document, sample);
    const CXmlDomNode root = document.GetDocumentElement();

    CUnicodeString value(u"untouched");
    EXPECT_TRUE(root.HasAttribute(u"xsi:type"));
    ASSERT_TRUE(root.GetAttribute(u"xsi:type", value));
    EXPECT_EQ(utf8(value), "T");

    // The marker value shows that a failed lookup returns false and leaves the output alone, so a
    // caller can preset a default before asking.
    value = u"untouched";
    EXPECT_FALSE(root.GetAttribute(u"type", value));
    EXPECT_FALSE(root.SelectSingleNode(u"a").GetAttribute(u"K", value));
    EXPECT_FALSE(root.GetFirstChild().GetNextSibling().GetAttribute(u"k", value)) << "a text node has none";
    EXPECT_EQ(utf8(value), "untouched");

    // XML turns a literal tab in an attribute value into a space but keeps a line feed written as
    // a character reference. The element is fetched again below because root still refers to the
    // tree loaded before.
    load(document, "<r v=\"a&lt;&#10;b\tc\"/>");
    ASSERT_TRUE(document.GetDocumentElement().GetAttribute(u"v", value));
    EXPECT_EQ(utf8(value), "a<\nb c") << "references kept, a literal tab normalised";
}

TEST(XmlDom, TheEncodingComesFromTheByteOrderMarkOrTheDeclaration)
{
    CXmlDomDocument document;
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end. After the two bytes of the mark, E9 00 and AC 20 are the little-endian units U+00E9 and
    // U+20AC.
    const std::string utf16{"\xFF\xFE<\0r\0>\0\xE9\0\xAC\x20<\0/\0r\0>\0", 20};
    load(document, utf16);
    EXPECT_EQ(document.GetDocumentElement().GetText(), CUnicodeString(u"\u00E9\u20AC"));

    // A lone E9 byte followed by < is not valid UTF-8, so this document can only be read by
    // obeying its declaration.
    load(document, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>");
    EXPECT_EQ(document.GetDocumentElement().GetText(), CUnicodeString(u"\u00E9"));
}

TEST(XmlDom, BadDocumentsAreRefusedAndTheDocumentKeepsWhatItHeld)
{
    struct {
        const char* name;
        std::string bytes;
        std::string error;
    } const cases[] = {
        {"unclosed element", "<r>\n<a></b></r>", "ERR_XML_NOT_WELL_FORMED test.xml|2|"},
        {"empty input", "", "ERR_XML_NOT_WELL_FORMED test.xml|"},
        {"two roots", "<r/><s/>", "ERR_XML_NOT_WELL_FORMED test.xml|1|"},
        {"undeclared prefix", "<x:r/>", "ERR_XML_NOT_WELL_FORMED test.xml|1|"},
        {"undeclared entity", "<r>&name;</r>", "ERR_XML_NOT_WELL_FORMED test.xml|1|"},
        {"external entity",
            "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n<r>&x;</r>",
            "ERR_XML_DOCTYPE_NOT_ALLOWED test.xml|2|"},
        {"external DTD on the network", "<!DOCTYPE r SYSTEM \"http://192.0.2.1/r.dtd\"><r/>",
            "ERR_XML_DOCTYPE_NOT_ALLOWED test.xml|1|"},
        {"parameter entity", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"http://192.0.2.1/p\"> %p;]><r/>",
            "ERR_XML_DOCTYPE_NOT_ALLOWED test.xml|1|"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        CXmlDomDocument document;
        // Something valid is loaded first, so that the last check of the loop can tell a document
        // left untouched from one cleared by the failed load.
        load(document, "<kept/>");
        const std::string error = checkErrorOf([&] { load(document, row.bytes); });
        EXPECT_EQ(error.substr(0, row.error.size()), row.error);
        EXPECT_EQ(utf8(document.GetDocumentElement().GetNodeName()), "kept");
    }
}

TEST(XmlDom, AnEntityBombIsRefusedBeforeItExpands)
{
    // Each level refers ten times to the one below, so lol9 stands for 10^9 copies of a
    // three-letter text, about 3 GB. Expanding it would exhaust memory or time long before an
    // error could be compared.
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        const std::string previous = level == 1 ? "lol" : "lol" + std::to_string(level - 1);
        bomb += "<!ENTITY lol" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) {
            bomb += "&" + previous + ";";
        }
        bomb += "\">\n";
    }
    bomb += "]>\n<lolz a=\"&lol9;\">&lol9;</lolz>";
    CXmlDomDocument document;
    // 27 is the length of the identifier alone; the parameters after it are not compared.
    EXPECT_EQ(checkErrorOf([&] { load(document, bomb); }).substr(0, 27), "ERR_XML_DOCTYPE_NOT_ALLOWED");
    EXPECT_FALSE(document.IsLoaded());
}

TEST(XmlDom, FilesAreReadWhole)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("form.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<r><v>1</v></r>");
    // Closing flushes the buffered bytes, without which LoadFile could find an empty file.
    file.close();

    CXmlDomDocument document;
    document.LoadFile(CUnicodeString::FromQString(path));
    EXPECT_EQ(utf8(document.GetDocumentElement().SelectSingleNode(u"v").GetText()), "1");

    const CUnicodeString missing = CUnicodeString::FromQString(QDir(folder.path()).filePath(QStringLiteral("no.xml")));
    // The exception is caught by hand because the file name it carries is checked too; ADD_FAILURE
    // covers the path where nothing is thrown.
    try {
        document.LoadFile(missing);
        ADD_FAILURE() << "a missing file loads";
    } catch (const KV::CFileException& error) {
        EXPECT_EQ(error.FileName(), missing);
    }
    EXPECT_TRUE(document.IsLoaded()) << "the document keeps what it held";
}

TEST(XmlDom, HandlesOutliveTheirDocument)
{
    CXmlDomNode node;
    CXmlDomNodeList list;
    {
        CXmlDomDocument document;
        load(document, "<r><v>one</v><v>two</v></r>");
        node = document.GetDocumentElement().SelectSingleNode(u"v");
        list = document.GetDocumentElement().SelectNodes(u"v");
        // The second load replaces the tree while the handles still point into the first one, and
        // the end of the block then destroys the document. The handles must keep their own tree
        // alive through both.
        load(document, "<other/>");
    }
    EXPECT_EQ(utf8(node.GetText()), "one");
    EXPECT_EQ(utf8(list.GetItem(1).GetText()), "two");
}

TEST(XmlDom, AskingANullHandleOrAnItemOutsideAListIsAFault)
{
    const CXmlDomNode null;
    CUnicodeString value;
    EXPECT_THROW(null.GetText(), KV::CInternalException);
    EXPECT_THROW(null.GetNodeName(), KV::CInternalException);
    EXPECT_THROW(null.SelectSingleNode(u"a"), KV::CInternalException);
    EXPECT_THROW(null.GetAttribute(u"a", value), KV::CInternalException);

    CXmlDomDocument document;
    load(document, "<r><a/></r>");
    const CXmlDomNodeList list = document.GetDocumentElement().SelectNodes(u"a");
    // The list has one item, so index 1 is the first past its end; both ends of the range are
    // checked.
    EXPECT_THROW(list.GetItem(1), KV::CInternalException);
    EXPECT_THROW(list.GetItem(-1), KV::CInternalException);
}

} // namespace
