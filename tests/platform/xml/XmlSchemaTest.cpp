// XML Schema reading: finding the schema element anywhere in a document,
// compiling a copy of it with the namespaces in scope, refusing what libxml2
// refuses and whatever would reach outside the document (no connection is
// made and no file opened), and the walk over the compiled schema.
#include "xml/XmlSchema.h"
#include "xml/XmlSchemaGate.h"
#include "XmlTestTools.h"

#include "kv/Errors.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <map>
#include <random>
#include <string>

namespace {

using KV::CUnicodeString;

const std::string XsdOpen = "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">";

// A document that is one schema element holding the declarations.
std::string schemaText(const std::string& declarations)
{
    // There is no target namespace, so the tests refer to their own declarations without a prefix,
    // as in type="Box", while built-in types need xsd:.
    return XsdOpen + declarations + "</xsd:schema>";
}

// The DOM document is local and gone on return, so everything the tests read from the schema
// afterwards has to survive without it. A document that is not well formed would throw in load and
// never reach Load.
TXmlSchemaLoadResult loadSchema(CXmlSchema& schema, const std::string& bytes)
{
    CXmlDomDocument document;
    load(document, bytes);
    return schema.Load(document);
}

// The particles of a model group (or the global elements) as "kind:name
// min..max" items joined by spaces; model groups as "seq", "all", "choice".
std::string describe(const KV::CArray<CXmlSchemaParticle>& particles)
{
    std::string text;
    for (const CXmlSchemaParticle& particle : particles) {
        // The kind is used as an index, so this order must follow the values of the particle kind
        // enumeration; a kind added in the middle would shift every name after it.
        static const char* const kinds[] = {"el", "any", "seq", "all", "choice", "unknown"};
        text += text.empty() ? "" : " ";
        text += kinds[particle.GetKind()];
        if (particle.GetKind() == XSPK_Element) {
            text += ':';
            text += utf8(particle.GetName());
        }
        // The id is written only when there is one. An element Shared with id sh, at least 2 and
        // at most 4 times, becomes el:Shared#sh 2..4, and an unbounded maximum appears as -1.
        if (!particle.GetId().IsEmpty()) {
            text += '#';
            text += utf8(particle.GetId());
        }
        text += ' ';
        text += std::to_string(particle.GetMinOccurs());
        text += "..";
        text += std::to_string(particle.GetMaxOccurs());
    }
    return text;
}

std::string particlesOf(const CXmlSchemaParticle& group)
{
    // Only the direct children are listed, so a nested group shows as one item such as seq 1..1
    // and has to be passed in itself to see inside. A group without particles, or the null content
    // model of an empty type, gives an empty text.
    KV::CArray<CXmlSchemaParticle> particles;
    group.GetParticles(particles);
    return describe(particles);
}

CXmlSchemaParticle rootElement(const CXmlSchema& schema)
{
    KV::CArray<CXmlSchemaParticle> elements;
    schema.GetElements(elements);
    // ASSERT macros need a void function, so the failure is only recorded here and a default
    // particle is returned in place of reading past the end of an empty array.
    EXPECT_FALSE(elements.IsEmpty());
    return elements.IsEmpty() ? CXmlSchemaParticle() : elements[0];
}

// The particles of the content model of the root element's type.
std::string rootContent(const CXmlSchema& schema)
{
    return particlesOf(rootElement(schema).GetType().GetContentModel());
}

TEST(XmlSchema, TheFirstSchemaAnywhereIsCompiledWithTheNamespacesDeclaredAboveIt)
{
    // The prefixes of the schema and of its target namespace are declared on
    // the document element only; the copy must still resolve "t:Row".
    const std::string form =
        "<form xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:t=\"urn:test\"><model>"
        "<xsd:schema targetNamespace=\"urn:test\">"
        "<xsd:element name=\"Doc\" type=\"t:Row\"/>"
        "<xsd:complexType name=\"Row\"><xsd:sequence><xsd:element name=\"A\" type=\"xsd:int\"/>"
        "</xsd:sequence></xsd:complexType></xsd:schema></model>"
        "<xsd:schema><xsd:element name=\"Second\"/></xsd:schema></form>";
    // The form holds two schema elements side by side. The checks below expect Doc and not Second,
    // so the one earlier in document order has to win.
    CXmlDomDocument document;
    load(document, form);
    EXPECT_EQ(utf8(CXmlSchema::FindSchemaNode(document).GetNodeName()), "xsd:schema");
    EXPECT_EQ(utf8(CXmlSchema::FindSchemaNode(document).GetFirstChild().GetNodeName()), "xsd:element");

    CXmlSchema schema;
    ASSERT_EQ(schema.Load(document), XSLR_Compiled);
    KV::CArray<CXmlSchemaParticle> elements;
    schema.GetElements(elements);
    EXPECT_EQ(describe(elements), "el:Doc 1..1");
    const CXmlSchemaType type = elements[0].GetType();
    EXPECT_EQ(type.GetKind(), XSTK_Complex);
    EXPECT_EQ(utf8(type.GetName()), "Row");
    // Getting A out of Doc shows that t:Row was resolved to the complex type declared after it,
    // although the prefix t is declared only on the form element.
    EXPECT_EQ(rootContent(schema), "el:A 1..1");

    // Any prefix will do; without a schema element there is nothing to load.
    CXmlDomDocument other;
    // The namespace decides, not the prefix or the local name. The next document has two elements
    // called schema, one in no namespace and one in urn:other, and neither counts.
    load(other, "<a xmlns:s=\"http://www.w3.org/2001/XMLSchema\"><s:schema/></a>");
    EXPECT_FALSE(CXmlSchema::FindSchemaNode(other).IsNull());
    load(other, "<a><schema/><b xmlns=\"urn:other\"><schema/></b></a>");
    EXPECT_TRUE(CXmlSchema::FindSchemaNode(other).IsNull());
    // The absence of a schema has its own result, so callers can tell it from a schema that was
    // refused. A document that was never loaded likewise gives a null node and no exception.
    EXPECT_EQ(schema.Load(other), XSLR_NoSchema);
    CXmlDomDocument empty;
    EXPECT_TRUE(CXmlSchema::FindSchemaNode(empty).IsNull());
}

TEST(XmlSchema, WhatLibxml2RefusesIsRefusedAndTheSchemaHeldStays)
{
    CXmlSchema schema;
    ASSERT_EQ(loadSchema(schema, schemaText("<xsd:element name=\"Kept\"/>")), XSLR_Compiled);
    // Each entry is well-formed XML, so reading the document succeeds and the refusal has to come
    // from compiling. They cover unknown built-in and named types, a missing name, an occurrence
    // that is not a number, a repeated id, a dangling reference and an unknown element.
    const char* const refused[] = {
        "<xsd:element name=\"A\" type=\"xsd:noSuchType\"/>",
        "<xsd:element name=\"A\" type=\"Missing\"/>",
        "<xsd:element/>",
        "<xsd:element name=\"A\"><xsd:complexType><xsd:sequence maxOccurs=\"two\"/></xsd:complexType></xsd:element>",
        "<xsd:element name=\"A\" id=\"x\"/><xsd:element name=\"B\" id=\"x\"/>",
        ("<xsd:element name=\"A\"><xsd:complexType><xsd:sequence><xsd:element ref=\"Nowhere\"/>"
         "</xsd:sequence></xsd:complexType></xsd:element>"),
        "<xsd:unknownThing/>",
    };
    // The same schema object goes through all the refusals, so the check after the loop also
    // proves that they leave no trace together, not just one at a time.
    for (const char* declarations : refused) {
        SCOPED_TRACE(declarations);
        EXPECT_EQ(loadSchema(schema, schemaText(declarations)), XSLR_Refused);
    }
    EXPECT_EQ(utf8(rootElement(schema).GetName()), "Kept");
}

// Opened or read events of a file, through inotify.
class CFileOpenWatch {
public:
    // Without IN_NONBLOCK the read in Opened would wait forever when nothing has touched the file,
    // which is the outcome the test hopes for.
    explicit CFileOpenWatch(const QString& path) : fd(inotify_init1(IN_NONBLOCK))
    {
        EXPECT_GE(fd, 0);
        // The file must exist before it can be watched, and only events after this call are seen.
        // The test therefore writes and closes the file first, or its own opening would count.
        EXPECT_GE(inotify_add_watch(fd, path.toLocal8Bit().constData(), IN_OPEN | IN_ACCESS), 0);
    }
    ~CFileOpenWatch() { close(fd); }
    // The object owns the descriptor; a copy would close it a second time.
    CFileOpenWatch(const CFileOpenWatch&) = delete;
    CFileOpenWatch& operator=(const CFileOpenWatch&) = delete;

    bool Opened() const
    {
        char buffer[4096];
        // With no event queued the read fails and returns -1, so a positive count means that the
        // file was opened or read. Reading takes the events off the queue, so a second call need
        // not report them again.
        return read(fd, buffer, sizeof buffer) > 0;
    }

private:
    int fd;
};

TEST(XmlSchema, ASchemaThatReachesOutsideIsRefusedWithoutConnectingOrOpeningAFile)
{
    QTcpServer server;
    // No port is given, so the system picks a free one and the URL is built from it afterwards.
    // Listening on the loopback interface keeps the test independent of a network.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/other.xsd";

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("other.xsd"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file holds a valid schema, so an include that was followed would succeed. A refusal then
    // comes from the reference itself and not from a bad target.
    file.write(schemaText("<xsd:element name=\"Other\"/>").c_str());
    file.close();
    CFileOpenWatch watch(path);
    const std::string local = path.toStdString();

    const std::string element = "<xsd:element name=\"Doc\"/>";
    // The references differ in kind and in how they name the target: by URL, by plain path, by
    // file URL, and in the last entry not at all. An import without a location is refused as well.
    // Each comes before the element because XML Schema wants such references ahead of the
    // declarations.
    const std::string outside[] = {
        "<xsd:include schemaLocation=\"" + url + "\"/>" + element,
        "<xsd:import namespace=\"urn:other\" schemaLocation=\"" + url + "\"/>" + element,
        "<xsd:redefine schemaLocation=\"" + url + "\"/>" + element,
        "<xsd:include schemaLocation=\"" + local + "\"/>" + element,
        "<xsd:include schemaLocation=\"file://" + local + "\"/>" + element,
        "<xsd:import namespace=\"urn:other\" schemaLocation=\"" + local + "\"/>" + element,
        "<xsd:import namespace=\"urn:other\"/>" + element,
    };
    for (const std::string& declarations : outside) {
        SCOPED_TRACE(declarations);
        CXmlSchema schema;
        EXPECT_EQ(loadSchema(schema, schemaText(declarations)), XSLR_Refused);
    }
    // The system completes a connection to a listening socket before the server accepts it, so an
    // attempt made during the loop would still be waiting here. The 200 ms allow for one that
    // arrives late.
    EXPECT_FALSE(server.waitForNewConnection(200));
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_FALSE(watch.Opened());
}

TEST(XmlSchema, ASchemaNestedTooDeepForCompilingIsRefused)
{
    // libxml2 copies and compiles by recursion: this deep a schema would
    // overflow the stack.
    const auto nested = [](int depth) {
        // Each level adds one sequence around the single element A, so the schema is otherwise
        // plain and depth alone decides the result.
        std::string text = "<xsd:element name=\"Doc\"><xsd:complexType>";
        for (int i = 0; i < depth; ++i) {
            text += "<xsd:sequence>";
        }
        text += "<xsd:element name=\"A\"/>";
        for (int i = 0; i < depth; ++i) {
            text += "</xsd:sequence>";
        }
        return schemaText(text + "</xsd:complexType></xsd:element>");
    };
    CXmlSchema schema;
    // The limit lies between these two depths: 2000 nested sequences must still compile and 2100
    // must not. A change of the limit or of the stack needed per level shows up here.
    EXPECT_EQ(loadSchema(schema, nested(2000)), XSLR_Compiled);
    EXPECT_EQ(loadSchema(schema, nested(2100)), XSLR_Refused);
    // At this depth, reading the document and measuring how deep it goes must cope too, not only
    // the compiler that is kept from running.
    EXPECT_EQ(loadSchema(schema, nested(200000)), XSLR_Refused);
}

TEST(XmlSchema, TheWalkResolvesReferencesNamedTypesAndGroups)
{
    CXmlSchema schema;
    ASSERT_EQ(loadSchema(schema,
                  schemaText("<xsd:element name=\"Doc\"><xsd:complexType><xsd:sequence id=\"s0\">"
                             "<xsd:element name=\"Plain\" id=\"p\" minOccurs=\"0\" maxOccurs=\"unbounded\"/>"
                             "<xsd:element ref=\"Shared\" minOccurs=\"2\" maxOccurs=\"4\"/>"
                             "<xsd:group ref=\"Pair\" maxOccurs=\"3\"/>"
                             "<xsd:element name=\"Typed\" type=\"Box\"/>"
                             "<xsd:any/><xsd:choice><xsd:element name=\"C\"/></xsd:choice>"
                             "</xsd:sequence></xsd:complexType></xsd:element>"
                             "<xsd:element name=\"Shared\" id=\"sh\" type=\"xsd:dateTime\"/>"
                             "<xsd:group name=\"Pair\"><xsd:sequence id=\"g\"><xsd:element name=\"X\"/>"
                             "<xsd:element name=\"Y\"/></xsd:sequence></xsd:group>"
                             "<xsd:complexType name=\"Box\"><xsd:annotation/><xsd:sequence maxOccurs=\"5\">"
                             "<xsd:element name=\"In\" type=\"xsd:string\"/></xsd:sequence>"
                             "<xsd:attribute name=\"a\"/></xsd:complexType>")),
        XSLR_Compiled);
    KV::CArray<CXmlSchemaParticle> elements;
    schema.GetElements(elements);
    // Only elements declared directly under the schema are listed, in document order; the global
    // group Pair and the type Box are left out.
    EXPECT_EQ(describe(elements), "el:Doc 1..1 el:Shared#sh 1..1");

    const CXmlSchemaParticle content = elements[0].GetType().GetContentModel();
    EXPECT_EQ(content.GetKind(), XSPK_Sequence);
    EXPECT_EQ(utf8(content.GetId()), "s0");
    // A reference takes its name and id from the declaration but its occurrences from the place of
    // use: Shared comes with id sh and 2..4. The reference to Pair is replaced by the group's own
    // sequence, with id g and the reference's maximum of 3.
    EXPECT_EQ(particlesOf(content),
        "el:Plain#p 0..-1 el:Shared#sh 2..4 seq#g 1..3 el:Typed 1..1 any 1..1 choice 1..1");
    KV::CArray<CXmlSchemaParticle> particles;
    content.GetParticles(particles);
    // A reference has its declaration's type; no type at all is anyType.
    EXPECT_EQ(particles[0].GetType().GetKind(), XSTK_BuiltIn);
    EXPECT_EQ(utf8(particles[0].GetType().GetName()), "anyType");
    EXPECT_EQ(utf8(particles[1].GetType().GetName()), "dateTime");
    // The group reference leads straight to X and Y, with no extra level for the group definition
    // in between.
    EXPECT_EQ(particlesOf(particles[2]), "el:X 1..1 el:Y 1..1");
    const CXmlSchemaType box = particles[3].GetType();
    EXPECT_EQ(box.GetContentType(), XSCT_ElementOnly);
    // Listing the particles of the model would show only In. Putting the model itself into an
    // array of one makes its own occurrences visible, here the maximum of 5. The annotation before
    // the sequence and the attribute after it must not be taken for the model.
    EXPECT_EQ(describe([&] {
        KV::CArray<CXmlSchemaParticle> model;
        model.Add(box.GetContentModel());
        return model;
    }()),
        "seq 1..5");
    // One named type reached twice is the same type.
    EXPECT_EQ(box.GetKey(), particles[3].GetType().GetKey());
    // Keys identify the type and not the handle, so they can serve to recognise a type already
    // visited; two different types must therefore never share one.
    EXPECT_NE(box.GetKey(), elements[0].GetType().GetKey());
}

TEST(XmlSchema, ContentTypesFollowTheComplexTypesForm)
{
    const std::string declarations =
        "<xsd:element name=\"Doc\"><xsd:complexType><xsd:sequence>"
        "<xsd:element name=\"Nothing\"><xsd:complexType/></xsd:element>"
        "<xsd:element name=\"EmptySequence\"><xsd:complexType><xsd:sequence maxOccurs=\"5\"/>"
        "</xsd:complexType></xsd:element>"
        "<xsd:element name=\"Text\"><xsd:complexType><xsd:simpleContent><xsd:extension base=\"xsd:string\">"
        "<xsd:attribute name=\"a\"/></xsd:extension></xsd:simpleContent></xsd:complexType></xsd:element>"
        "<xsd:element name=\"Mixed\"><xsd:complexType mixed=\"true\"><xsd:sequence>"
        "<xsd:element name=\"M\"/></xsd:sequence></xsd:complexType></xsd:element>"
        "<xsd:element name=\"Restricted\"><xsd:complexType><xsd:complexContent>"
        "<xsd:restriction base=\"xsd:anyType\"><xsd:sequence><xsd:element name=\"R\"/></xsd:sequence>"
        "</xsd:restriction></xsd:complexContent></xsd:complexType></xsd:element>"
        "<xsd:element name=\"Extended\" type=\"More\"/>"
        "<xsd:element name=\"OnlyBase\"><xsd:complexType><xsd:complexContent><xsd:extension base=\"Base\"/>"
        "</xsd:complexContent></xsd:complexType></xsd:element>"
        "</xsd:sequence></xsd:complexType></xsd:element>"
        "<xsd:complexType name=\"Base\"><xsd:sequence><xsd:element name=\"B1\"/></xsd:sequence></xsd:complexType>"
        "<xsd:complexType name=\"More\"><xsd:complexContent><xsd:extension base=\"Base\"><xsd:sequence>"
        "<xsd:element name=\"M1\"/></xsd:sequence></xsd:extension></xsd:complexContent></xsd:complexType>";
    CXmlSchema schema;
    ASSERT_EQ(loadSchema(schema, schemaText(declarations)), XSLR_Compiled);
    KV::CArray<CXmlSchemaParticle> elements;
    rootElement(schema).GetType().GetContentModel().GetParticles(elements);
    // The loop below indexes the table of expected rows by element position, so a different count
    // has to stop the test here.
    ASSERT_EQ(elements.Size(), 7);
    // The rows follow the order of the declarations. EmptySequence is empty in spite of its
    // maxOccurs, since a sequence without particles allows no content. OnlyBase adds nothing to
    // its base, so the base's content appears directly and not inside a further sequence.
    const struct {
        TXmlSchemaContentType contentType;
        const char* content;
    } expected[] = {
        {XSCT_Empty, ""},
        {XSCT_Empty, ""},
        {XSCT_TextOnly, ""},
        {XSCT_Mixed, "el:M 1..1"},
        {XSCT_ElementOnly, "el:R 1..1"},
        // The base's content model, then the extension's own.
        {XSCT_ElementOnly, "seq 1..1 seq 1..1"},
        {XSCT_ElementOnly, "el:B1 1..1"},
    };
    for (int i = 0; i < elements.Size(); ++i) {
        SCOPED_TRACE(utf8(elements[i].GetName()));
        const CXmlSchemaType type = elements[i].GetType();
        EXPECT_EQ(type.GetContentType(), expected[i].contentType);
        EXPECT_EQ(particlesOf(type.GetContentModel()), expected[i].content);
        // A content model is null exactly for the empty and the text-only type. The comparison
        // relies on those two values lying at or below XSCT_TextOnly in the enumeration and the
        // mixed and element-only values above it.
        EXPECT_EQ(type.GetContentModel().IsNull(), expected[i].contentType <= XSCT_TextOnly);
    }
    KV::CArray<CXmlSchemaParticle> parts;
    elements[5].GetType().GetContentModel().GetParticles(parts);
    // An extension keeps both parts as separate sequences with the base first, the order in which
    // a valid document must contain B1 and M1.
    EXPECT_EQ(particlesOf(parts[0]), "el:B1 1..1");
    EXPECT_EQ(particlesOf(parts[1]), "el:M1 1..1");
}

TEST(XmlSchema, SimpleTypesGiveTheirBaseFacetsPatternsEnumerationsAndWhiteSpace)
{
    const std::string declarations =
        "<xsd:element name=\"Doc\"><xsd:complexType><xsd:sequence>"
        "<xsd:element name=\"Code\"><xsd:simpleType><xsd:restriction base=\"xsd:decimal\">"
        "<xsd:minInclusive value=\"1\"/><xsd:maxExclusive value=\"1000\"/><xsd:totalDigits value=\"4\"/>"
        "<xsd:pattern value=\"[0-9]+\"/><xsd:pattern value=\"x &amp; &lt;y\"/>"
        "<xsd:enumeration value=\"10\"/><xsd:enumeration value=\"20\"/><xsd:enumeration value=\"30\"/>"
        "<xsd:whiteSpace value=\"collapse\"/></xsd:restriction></xsd:simpleType></xsd:element>"
        "<xsd:element name=\"Named\" type=\"Short\"/>"
        "<xsd:element name=\"Either\"><xsd:simpleType><xsd:union memberTypes=\"xsd:int  Short\">"
        "<xsd:simpleType><xsd:restriction base=\"xsd:date\"/></xsd:simpleType></xsd:union>"
        "</xsd:simpleType></xsd:element>"
        "<xsd:element name=\"Many\"><xsd:simpleType><xsd:list itemType=\"xsd:int\"/></xsd:simpleType></xsd:element>"
        "<xsd:element name=\"Inline\"><xsd:simpleType><xsd:restriction><xsd:simpleType>"
        "<xsd:restriction base=\"xsd:string\"/></xsd:simpleType><xsd:maxLength value=\"3\"/>"
        "</xsd:restriction></xsd:simpleType></xsd:element>"
        "</xsd:sequence></xsd:complexType></xsd:element>"
        "<xsd:simpleType name=\"Short\"><xsd:restriction base=\"xsd:string\"><xsd:length value=\"2\"/>"
        "</xsd:restriction></xsd:simpleType>";
    CXmlSchema schema;
    ASSERT_EQ(loadSchema(schema, schemaText(declarations)), XSLR_Compiled);
    KV::CArray<CXmlSchemaParticle> elements;
    rootElement(schema).GetType().GetContentModel().GetParticles(elements);
    ASSERT_EQ(elements.Size(), 5);

    // Writes each facet that is set as number=value, then patterns, enumerations and the white
    // space mode, in that fixed order whatever the order in the schema. A facet not set leaves
    // nothing, while a missing white space rule shows as ws=-1.
    const auto facets = [](const CXmlSchemaType& type) {
        std::string text;
        // The loop runs over the numeric values, so the facets have to be contiguous between these
        // two.
        for (int facet = XSF_MinExclusive; facet <= XSF_FractionDigits; ++facet) {
            CUnicodeString value;
            if (type.GetFacet(static_cast<TXmlSchemaFacet>(facet), value)) {
                text += std::to_string(facet) + "=" + utf8(value) + " ";
            }
        }
        KV::CArray<CUnicodeString> values;
        type.GetPatterns(values);
        for (const CUnicodeString& value : values) {
            text += "p=" + utf8(value) + " ";
        }
        // The array still holds the patterns at this point. The expected texts come out right only
        // if GetEnumerations replaces what is in it; if it appended, each pattern would appear
        // again as an enumeration.
        type.GetEnumerations(values);
        for (const CUnicodeString& value : values) {
            text += "e=" + utf8(value) + " ";
        }
        return text + "ws=" + std::to_string(type.GetWhiteSpace());
    };
    // Writes each base as kind:name, where 2 is a built-in type and 1 a simple type of the schema.
    // An anonymous type has an empty name and shows as a bare 1:.
    const auto bases = [](const CXmlSchemaType& type) {
        KV::CArray<CXmlSchemaType> types;
        type.GetBaseTypes(types);
        std::string text;
        for (const CXmlSchemaType& base : types) {
            text += text.empty() ? "" : " ";
            text += std::to_string(base.GetKind());
            text += ':';
            text += utf8(base.GetName());
        }
        return text;
    };

    const CXmlSchemaType code = elements[0].GetType();
    EXPECT_EQ(code.GetKind(), XSTK_Simple);
    EXPECT_EQ(code.GetDerivation(), XSDM_Restriction);
    EXPECT_EQ(bases(code), "2:decimal");
    // Facets 1, 2 and 7 are the minInclusive of 1, the maxExclusive of 1000 and the totalDigits of
    // 4. The second pattern comes back with its references resolved, as x & <y.
    EXPECT_EQ(facets(code), "1=1 2=1000 7=4 p=[0-9]+ p=x & <y e=10 e=20 e=30 ws=2");

    const CXmlSchemaType named = elements[1].GetType();
    EXPECT_EQ(utf8(named.GetName()), "Short");
    EXPECT_EQ(bases(named), "2:string");
    EXPECT_EQ(facets(named), "4=2 ws=-1");

    EXPECT_EQ(elements[2].GetType().GetDerivation(), XSDM_Union);
    // For a union the bases are its members: first those named in memberTypes, where the double
    // space must not produce an empty entry, then the anonymous type written inside.
    EXPECT_EQ(bases(elements[2].GetType()), "2:int 1:Short 1:");
    EXPECT_EQ(facets(elements[2].GetType()), "ws=-1");
    EXPECT_EQ(elements[3].GetType().GetDerivation(), XSDM_List);
    // A list has an item type but no base, so xsd:int is not reported here.
    EXPECT_EQ(bases(elements[3].GetType()), "");
    // A restriction without a base attribute takes the simple type nested in it as its base. The
    // length limit beside that nested type belongs to the restriction itself, hence facet 6 with
    // the value 3.
    EXPECT_EQ(bases(elements[4].GetType()), "1:");
    EXPECT_EQ(facets(elements[4].GetType()), "6=3 ws=-1");

    // Built-in types report no derivation and no facets of their own.
    const CXmlSchemaType builtIn = elements[1].GetType();
    KV::CArray<CXmlSchemaType> shortBases;
    builtIn.GetBaseTypes(shortBases);
    // Short is a restriction of xsd:string, so its first base is the built-in type looked at here.
    EXPECT_EQ(shortBases[0].GetDerivation(), XSDM_None);
    EXPECT_EQ(facets(shortBases[0]), "ws=-1");
}


// Long sequences ---------------------------------------------------------------
// libxml2 compiles a long sequence in pieces while the attribution check over
// the whole sequence is made by the layer: whether a schema is refused must not
// change, and the walk must see the sequence as written.

// Sets the piece length while it lives.
class CPieceLength {
public:
    // The piece length is one setting shared by all schemas, and setting it returns the old value.
    // Keeping that value lets the destructor put it back even when a test leaves early, and lets
    // nested objects unwind in reverse order.
    explicit CPieceLength(int length) : previous(CXmlSchemaGate::SetPieceLength(length)) {}
    ~CPieceLength() { CXmlSchemaGate::SetPieceLength(previous); }
    // A copy would restore the length a second time, possibly over a newer setting.
    CPieceLength(const CPieceLength&) = delete;
    CPieceLength& operator=(const CPieceLength&) = delete;

private:
    int previous;
};

// A schema of the target namespace urn:t with the global elements a and b and
// the root element R, whose content is one sequence of the particles.
std::string sequenceSchema(const std::string& particles, const std::string& sequenceAttributes = std::string())
{
    // Local elements are unqualified unless they say otherwise, so a plain local a and the global
    // t:a have different names, while a local a with form="qualified" has the same name as t:a.
    // The attributes are appended right after the tag name and so must start with a space.
    return "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:t=\"urn:t\" targetNamespace=\"urn:t\">"
           "<xsd:element name=\"a\" type=\"xsd:string\"/><xsd:element name=\"b\" type=\"xsd:int\"/>"
           "<xsd:element name=\"R\"><xsd:complexType><xsd:sequence" +
        sequenceAttributes + ">" + particles + "</xsd:sequence></xsd:complexType></xsd:element></xsd:schema>";
}

// Loads the schema whole and in pieces of pieceLength; both must agree, and a
// compiled schema must walk alike. The result.
TXmlSchemaLoadResult loadWholeAndInPieces(const std::string& text, int pieceLength)
{
    CXmlSchema whole;
    CXmlSchema pieces;
    TXmlSchemaLoadResult expected = XSLR_NoSchema;
    {
        // A length of 0 turns the cutting off, which makes this load the yardstick. The block ends
        // the setting before the next one begins, so the two loads cannot influence each other.
        CPieceLength length(0);
        expected = loadSchema(whole, text);
    }
    TXmlSchemaLoadResult result = XSLR_NoSchema;
    {
        CPieceLength length(pieceLength);
        result = loadSchema(pieces, text);
    }
    EXPECT_EQ(result, expected) << text;
    // Walking makes sense only when both schemas were compiled; a disagreement has already been
    // reported above.
    if (result == XSLR_Compiled && expected == XSLR_Compiled) {
        KV::CArray<CXmlSchemaParticle> elements;
        pieces.GetElements(elements);
        // Cutting must leave no trace among the global elements: any helper declaration made for
        // the pieces would show up here as an extra item.
        EXPECT_EQ(describe(elements), "el:a 1..1 el:b 1..1 el:R 1..1") << text;
        EXPECT_EQ(rootContent(pieces), rootContent(whole)) << text;
    }
    return result;
}

// Random sequences of two names, as local declarations, qualified local
// declarations and references, with the occurrences the layer cuts, against
// libxml2 compiling them whole: every cut falls inside the sequences.
TEST(XmlSchemaGate, SequencesInPiecesAreRefusedExactlyWhenWholeOnesAre)
{
    // The entries are left open on purpose, and one of the occurrence endings below completes each
    // of them. The third and fourth share one qualified name, so they compete with each other but
    // not with the first.
    const char* const kinds[] = {
        "<xsd:element name=\"a\" type=\"xsd:string\"",
        "<xsd:element name=\"b\" type=\"xsd:string\"",
        "<xsd:element name=\"a\" form=\"qualified\" type=\"xsd:string\"",
        "<xsd:element ref=\"t:a\"",
        "<xsd:element ref=\"t:b\"",
    };
    const char* const occurrences[] = {
        "/>",
        " minOccurs=\"0\"/>",
        " minOccurs=\"0\" maxOccurs=\"unbounded\"/>",
        " maxOccurs=\"unbounded\"/>",
    };
    // The seed is fixed and the generator's output is laid down by the C++ standard. Taking
    // remainders, not library distributions, gives the same sequences on every platform, so a
    // failure can be repeated.
    std::mt19937 random(52);
    int refused = 0;
    int compiled = 0;
    for (int i = 0; i < 1200; ++i) {
        // Two to eight particles: enough for competing names to meet across a cut, few enough to
        // keep 1200 pairs of loads quick.
        const int count = 2 + static_cast<int>(random() % 7);
        std::string particles;
        for (int j = 0; j < count; ++j) {
            particles += kinds[random() % 5];
            particles += occurrences[random() % 4];
        }
        // Pieces this short put the cuts close together, so particles that compete often land in
        // different pieces.
        const int pieceLength = 1 + static_cast<int>(random() % 2);
        switch (loadWholeAndInPieces(sequenceSchema(particles), pieceLength)) {
        case XSLR_Refused:
            ++refused;
            break;
        case XSLR_Compiled:
            ++compiled;
            break;
        case XSLR_NoSchema:
            ADD_FAILURE();
        }
    }
    // Both outcomes are well represented.
    EXPECT_GT(refused, 200);
    // Agreement alone would prove little if nearly every sequence ended the same way, so each
    // outcome has to occur more than 200 times in the 1200 rounds.
    EXPECT_GT(compiled, 200);
}

// A long sequence of numbered fields, with the extra particles inserted
// before the field of that number (pieces of 32).
std::string longSequence(const std::map<int, std::string>& inserted, int fields = 100)
{
    std::string particles;
    // Inserted particles push the later ones back. With two of them at number 32 the sequence runs
    // f1 to f31, x, x, f32, so they stand at positions 32 and 33, on either side of the first cut.
    // Numbers outside 1 to fields are never looked up.
    for (int i = 1; i <= fields; ++i) {
        const auto found = inserted.find(i);
        if (found != inserted.end()) {
            particles += found->second;
        }
        particles += "<xsd:element name=\"f" + std::to_string(i) + "\" type=\"xsd:string\"/>";
    }
    return particles;
}

TEST(XmlSchemaGate, LongSequencesAreRefusedAsWholeOnesAtTheDefaultLength)
{
    // Whether two x compete depends on what may be skipped: after an optional x, a following x
    // could match either declaration, and an optional z between them does not help. A required
    // field between them settles the choice.
    const std::string optionalX = "<xsd:element name=\"x\" minOccurs=\"0\" type=\"xsd:string\"/>";
    const std::string requiredX = "<xsd:element name=\"x\" type=\"xsd:string\"/>";
    const std::string optionalZ = "<xsd:element name=\"z\" minOccurs=\"0\" type=\"xsd:string\"/>";
    // The rows go from competition between particles to things a single piece cannot see for
    // itself: an id used in two pieces, a prefix declared on the sequence, a type or reference
    // that resolves to nothing. The last three have a repetition, a counted particle and a choice,
    // which must still compile.
    const struct {
        const char* name;
        std::string particles;
        std::string sequenceAttributes;
        TXmlSchemaLoadResult result;
    } cases[] = {
        {"plain", longSequence({}), "", XSLR_Compiled},
        {"two competing x inside the first piece", longSequence({{5, optionalX + requiredX}}), "", XSLR_Refused},
        {"two competing x across the first cut", longSequence({{32, optionalX + optionalX}}), "", XSLR_Refused},
        {"competing x apart across a cut", longSequence({{31, optionalX + optionalZ + optionalX}}), "", XSLR_Refused},
        {"a required field between them", longSequence({{30, optionalX}, {32, optionalX}}), "", XSLR_Compiled},
        {"one name twice, each once", longSequence({{10, requiredX}, {60, requiredX}}), "", XSLR_Compiled},
        {"a repeating x before an optional one far on",
            longSequence({{32, "<xsd:element name=\"x\" maxOccurs=\"unbounded\" type=\"xsd:string\"/>" + optionalZ +
                                   optionalX}}),
            "", XSLR_Refused},
        {"a local and a qualified x apart", longSequence({{31, optionalX},
                                                {31, "<xsd:element name=\"x\" form=\"qualified\" type=\"xsd:string\"/>"}}),
            "", XSLR_Compiled},
        {"a qualified x and a reference to the global a",
            longSequence({{40, "<xsd:element name=\"a\" form=\"qualified\" minOccurs=\"0\" type=\"xsd:string\"/>"},
                {41, "<xsd:element ref=\"t:a\"/>"}}),
            "", XSLR_Compiled},
        {"a type that does not exist in the last piece",
            longSequence({{90, "<xsd:element name=\"y\" type=\"xsd:nothing\"/>"}}), "", XSLR_Refused},
        {"a reference to nothing in the last piece", longSequence({{90, "<xsd:element ref=\"t:c\"/>"}}), "",
            XSLR_Refused},
        {"a duplicate id in two pieces",
            longSequence({{3, "<xsd:element name=\"y\" id=\"same\"/>"}, {90, "<xsd:element name=\"z\" id=\"same\"/>"}}),
            "", XSLR_Refused},
        {"a prefix declared on the sequence, used in the last piece",
            longSequence({{90, "<xsd:element name=\"y\" type=\"q:int\"/>"}}),
            " xmlns:q=\"http://www.w3.org/2001/XMLSchema\"", XSLR_Compiled},
        {"the sequence repeating", longSequence({}), " maxOccurs=\"2\"", XSLR_Compiled},
        {"a counted particle", longSequence({{50, "<xsd:element name=\"y\" maxOccurs=\"3\"/>"}}), "", XSLR_Compiled},
        {"a choice", longSequence({{50, "<xsd:choice><xsd:element name=\"y\"/></xsd:choice>"}}), "", XSLR_Compiled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The helper checks that both ways agree, and this line checks that they agree on the
        // right answer; either check alone could miss a shared mistake.
        EXPECT_EQ(loadWholeAndInPieces(sequenceSchema(c.particles, c.sequenceAttributes), 32), c.result);
    }
}

// A long sequence inside a piece of another is cut too, and both come back in
// place; the walk resolves the prefix declared inside.
TEST(XmlSchemaGate, NestedLongSequencesComeBackInPlace)
{
    // The prefix q is declared on the inner sequence itself, so the pieces cut from it have to
    // carry the declaration along for q:int to resolve. The 80 fields and n make 81 particles,
    // enough to be cut at 32.
    std::string inner = "<xsd:element name=\"inner\"><xsd:complexType><xsd:sequence xmlns:q=\"http://www.w3.org/2001/XMLSchema\">" +
        longSequence({{70, "<xsd:element name=\"n\" type=\"q:int\"/>"}}, 80) + "</xsd:sequence></xsd:complexType></xsd:element>";
    const std::string text = sequenceSchema(longSequence({{60, inner}}));
    ASSERT_EQ(loadWholeAndInPieces(text, 32), XSLR_Compiled);
    CXmlSchema schema;
    // The helper returns only its result and its schemas are gone, so the schema is loaded once
    // more for the walk, this time with the piece length normally in force.
    ASSERT_EQ(loadSchema(schema, text), XSLR_Compiled);
    KV::CArray<CXmlSchemaParticle> particles;
    schema.GetElements(particles);
    ASSERT_EQ(particles.Size(), 3);
    // R comes third, after the global a and b. It is copied out because the next call refills the
    // array it was read from.
    const CXmlSchemaParticle root = particles[2];
    root.GetType().GetContentModel().GetParticles(particles);
    // The 100 outer fields plus inner. Standing before f60, inner follows 59 fields and so has
    // index 59.
    ASSERT_EQ(particles.Size(), 101);
    EXPECT_EQ(utf8(particles[59].GetName()), "inner");
    KV::CArray<CXmlSchemaParticle> innerParticles;
    particles[59].GetType().GetContentModel().GetParticles(innerParticles);
    ASSERT_EQ(innerParticles.Size(), 81);
    // In the inner sequence f1 to f69 take the indexes 0 to 68, n takes 69, and f80 ends up last
    // at 80. A piece put back in the wrong place would move at least one of these.
    EXPECT_EQ(utf8(innerParticles[69].GetName()), "n");
    EXPECT_EQ(innerParticles[69].GetType().GetKind(), XSTK_BuiltIn);
    EXPECT_EQ(utf8(innerParticles[69].GetType().GetName()), "int");
    EXPECT_EQ(utf8(innerParticles[80].GetName()), "f80");
}

} // namespace
