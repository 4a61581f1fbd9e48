// The XML Schema of a data model: the exact text for a small model, checked by
// xmllint as a schema that compiles and validates a matching instance (and
// refuses one that breaks a facet), element names made unique, and the
// element text's pieces.
#include "DocModelTestTools.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>

namespace modeltest {
namespace {

// Runs xmllint on the instance with the schema; its exit code.
int ValidateWithXmllint(const CUnicodeString& schema, const char* instance)
{
    // The folder and both files are deleted when this object goes out of scope, so xmllint must
    // finish before the function returns.
    QTemporaryDir folder;
    EXPECT_TRUE(folder.isValid());
    QFile schemaFile(folder.filePath(QStringLiteral("model.xsd")));
    QFile instanceFile(folder.filePath(QStringLiteral("data.xml")));
    EXPECT_TRUE(schemaFile.open(QIODevice::WriteOnly));
    EXPECT_TRUE(instanceFile.open(QIODevice::WriteOnly));
    schemaFile.write(QByteArray::fromStdString(schema.ToUtf8()));
    instanceFile.write(instance);
    // Closing flushes what was written; xmllint is a separate process and would otherwise be able
    // to read a truncated file.
    schemaFile.close();
    instanceFile.close();
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"),
        {QStringLiteral("--noout"), QStringLiteral("--schema"), schemaFile.fileName(), instanceFile.fileName()});
    // The wait is in milliseconds. It returns false when the program cannot be started or runs
    // past the limit, which the expectation reports.
    EXPECT_TRUE(xmllint.waitForFinished(30000));
    // A crashed process has no meaningful exit code, so -1 stands for it and cannot be mistaken
    // for the 0 of a valid instance.
    return xmllint.exitStatus() == QProcess::NormalExit ? xmllint.exitCode() : -1;
}

// The comparison is exact: every line begins with its line break, none follows the last tag, and
// there is no XML declaration. "Document" is the name the model has before SetName is called.
const char16_t* const EmptyModelSchema =
    u"\n<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
    u"\n<xsd:element name=\"Document\">"
    u"\n<xsd:complexType>"
    u"\n<xsd:sequence minOccurs=\"1\" maxOccurs=\"1\">"
    u"\n</xsd:sequence>"
    u"\n</xsd:complexType>"
    u"\n</xsd:element>"
    u"\n</xsd:schema>";

TEST_F(ModelFixture, AModelWithoutFieldsHasAnEmptySequence)
{
    EXPECT_EQ(model->WriteXsd(), CUnicodeString(EmptyModelSchema));
    // An empty sequence accepts a root without children, so the bare element validates.
    EXPECT_EQ(ValidateWithXmllint(model->WriteXsd(), "<Document/>"), 0);
}

// Order {Amount, Price (0..unbounded, max 100), Customer {First name_2,
// Note (no UID)}, Items <1..5> {Article}, Empty {}}.
struct SchemaFixture : ModelFixture {
    // Each node is chosen to bring out a different form of output: a plain type, a facet, a nested
    // group, a missing identifier, a limited table and a group without children.
    SchemaFixture()
    {
        model->SetName(u"Order", false);
        AddNode(model.Ptr(), u"Amount", DFT_Text, u"fld000001");
        // AddNode returns the node's base type, so the cast is needed to reach the setters for
        // occurrences and restrictions.
        auto* price = KV::CheckCast<CDocField>(AddNode(model.Ptr(), u"Price", DFT_Decimal, u"fld000002"));
        price->SetMinOccurs(0);
        // -1 means no maximum and is written as "unbounded".
        price->SetMaxOccurs(-1);
        // A restricted field loses its type attribute; the base type moves into a nested
        // simpleType that carries the facet.
        price->AddRestriction(FRK_MaxInclusive, u"100");
        CDocModelNode* customer = AddNode(model.Ptr(), u"Customer", DFT_Group, u"fld000003");
        // The name has both a space and an underscore: the space becomes one underscore and the
        // underscore is doubled, giving First_name__2.
        AddNode(customer, u"First name_2", DFT_Date, u"fld000004");
        AddNode(customer, u"Note", DFT_Boolean);
        auto* items = KV::CheckCast<CTableDocField>(AddNode(model.Ptr(), u"Items", DFT_Table, u"fld000005"));
        // The row limit appears on the sequence inside Items, while the Items element itself stays
        // at 1..1.
        items->SetMaxRowsCount(5);
        AddNode(items, u"Article", DFT_Text, u"fld000006");
        // A group without children gets a complexType with no sequence at all, unlike an empty
        // model, which still writes one.
        AddNode(model.Ptr(), u"Empty", DFT_Group, u"fld000007");
    }
};

TEST_F(SchemaFixture, TheSchemaTextDescribesEveryNodeAndXmllintAcceptsIt)
{
    const CUnicodeString expected =
        u"\n<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
        u"\n<xsd:element name=\"Order\">"
        u"\n<xsd:complexType>"
        u"\n<xsd:sequence minOccurs=\"1\" maxOccurs=\"1\">"
        u"\n<xsd:element name=\"Amount\" id=\"fld000001\" minOccurs=\"1\" maxOccurs=\"1\" type=\"xsd:string\">"
        u"\n</xsd:element>"
        u"\n<xsd:element name=\"Price\" id=\"fld000002\" minOccurs=\"0\" maxOccurs=\"unbounded\">"
        u"\n<xsd:simpleType>"
        u"\n<xsd:restriction base=\"xsd:decimal\">"
        u"\n<xsd:maxInclusive value=\"100\"/>"
        u"\n</xsd:restriction>"
        u"\n</xsd:simpleType>"
        u"\n</xsd:element>"
        u"\n<xsd:element name=\"Customer\" id=\"fld000003\" minOccurs=\"1\" maxOccurs=\"1\">"
        u"\n<xsd:complexType>"
        u"\n<xsd:sequence minOccurs=\"1\" maxOccurs=\"1\">"
        u"\n<xsd:element name=\"First_name__2\" id=\"fld000004\" minOccurs=\"1\" maxOccurs=\"1\" type=\"xsd:date\">"
        u"\n</xsd:element>"
        u"\n<xsd:element name=\"Note\" minOccurs=\"1\" maxOccurs=\"1\" type=\"xsd:boolean\">"
        u"\n</xsd:element>"
        u"\n</xsd:sequence>"
        u"\n</xsd:complexType>"
        u"\n</xsd:element>"
        u"\n<xsd:element name=\"Items\" id=\"fld000005\" minOccurs=\"1\" maxOccurs=\"1\">"
        u"\n<xsd:complexType>"
        u"\n<xsd:sequence minOccurs=\"1\" maxOccurs=\"5\">"
        u"\n<xsd:element name=\"Article\" id=\"fld000006\" minOccurs=\"1\" maxOccurs=\"1\" type=\"xsd:string\">"
        u"\n</xsd:element>"
        u"\n</xsd:sequence>"
        u"\n</xsd:complexType>"
        u"\n</xsd:element>"
        u"\n<xsd:element name=\"Empty\" id=\"fld000007\" minOccurs=\"1\" maxOccurs=\"1\">"
        u"\n<xsd:complexType>"
        u"\n</xsd:complexType>"
        u"\n</xsd:element>"
        u"\n</xsd:sequence>"
        u"\n</xsd:complexType>"
        u"\n</xsd:element>"
        u"\n</xsd:schema>";
    const CUnicodeString schema = model->WriteXsd();
    EXPECT_EQ(schema, expected);
    // Writing again gives the same names: the set was emptied.
    EXPECT_EQ(model->WriteXsd(), schema);
    // Top-level fields are registered under their bare element name, so this looks up the very
    // entry that writing the schema had made.
    EXPECT_FALSE(model->IsXmlElementNameUsed(u"Amount"));

    // Price may be absent because its minimum is 0. Rows have no element of their own: two rows
    // are simply the content of Items repeated. The children must keep the order of the model,
    // since they form an xsd:sequence.
    const char* matching = "<Order><Amount>12</Amount>"
                           "<Customer><First_name__2>2024-01-31</First_name__2><Note>true</Note></Customer>"
                           "<Items><Article>a</Article><Article>b</Article></Items><Empty/></Order>";
    EXPECT_EQ(ValidateWithXmllint(schema, matching), 0);
    // 101 exceeds the inclusive maximum of 100; everything else in this instance is allowed by the
    // schema.
    const char* priceTooHigh = "<Order><Amount>12</Amount><Price>101</Price>"
                               "<Customer><First_name__2>2024-01-31</First_name__2><Note>true</Note></Customer>"
                               "<Items><Article>a</Article></Items><Empty/></Order>";
    EXPECT_NE(ValidateWithXmllint(schema, priceTooHigh), 0);
}

// libxml2's messages are not the test's output.
void ignoreXmlError(void*, xmlErrorPtr) {}

// Whether libxml2 compiles the schema text, and, when an instance is given,
// whether the instance is valid against it.
bool SchemaCompiles(const CUnicodeString& schema, const char* instance = nullptr, bool* valid = nullptr)
{
    // The parser context refers to this buffer without copying it, so the string has to live until
    // xmlSchemaParse is done.
    const std::string text = schema.ToUtf8();
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
    xmlSchemaSetParserStructuredErrors(parser, ignoreXmlError, nullptr);
    xmlSchemaPtr compiled = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    // On this path valid is left untouched, so callers set it beforehand.
    if (compiled == nullptr) {
        return false;
    }
    // Passing an instance requires a non-null valid as well, because the result is written through
    // it unchecked.
    if (instance != nullptr) {
        // An instance that is not well-formed gives null here and counts as invalid; xmlFreeDoc
        // accepts that null.
        xmlDocPtr document = xmlReadMemory(instance, static_cast<int>(std::strlen(instance)), "data.xml", nullptr, 0);
        xmlSchemaValidCtxtPtr validation = xmlSchemaNewValidCtxt(compiled);
        xmlSchemaSetValidStructuredErrors(validation, ignoreXmlError, nullptr);
        *valid = document != nullptr && xmlSchemaValidateDoc(validation, document) == 0;
        // The validation context refers to the compiled schema, so it is released first and the
        // schema last.
        xmlSchemaFreeValidCtxt(validation);
        xmlFreeDoc(document);
    }
    xmlSchemaFree(compiled);
    return true;
}

// Every occurrence range of a field, a group and a table's rows is written so
// that XML Schema reads the same range: an unbounded maximum as "unbounded",
// never left out (which would mean at most one).
TEST_F(SchemaFixture, EveryOccurrenceRangeGivesASchemaOfThatRange)
{
    auto* price = KV::CheckCast<CDocField>(model->FindByName(u"Price"));
    auto* customer = KV::CheckCast<CDocField>(model->FindByName(u"Customer"));
    auto* items = KV::CheckCast<CTableDocField>(model->FindByName(u"Items"));
    // twoAllowed is true where the maximum is unbounded or at least 2; no minimum here exceeds 2,
    // so exactly two always satisfies it.
    const struct {
        int minimum;
        int maximum;
        const char16_t* attributes;
        bool twoAllowed;
    } cases[] = {
        {1, 1, u"minOccurs=\"1\" maxOccurs=\"1\"", false},
        {0, 1, u"minOccurs=\"0\" maxOccurs=\"1\"", false},
        {0, -1, u"minOccurs=\"0\" maxOccurs=\"unbounded\"", true},
        {1, -1, u"minOccurs=\"1\" maxOccurs=\"unbounded\"", true},
        {2, -1, u"minOccurs=\"2\" maxOccurs=\"unbounded\"", true},
        {2, 5, u"minOccurs=\"2\" maxOccurs=\"5\"", true},
    };
    // The model is reused from case to case and the minimum is set first. In this order no step
    // has a minimum above its maximum; {2, 5} straight after {1, 1} would pass through 2..1.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum);
        price->SetMinOccurs(c.minimum);
        price->SetMaxOccurs(c.maximum);
        customer->SetMinOccurs(c.minimum);
        customer->SetMaxOccurs(c.maximum);
        items->SetMinRowsCount(c.minimum);
        items->SetMaxRowsCount(c.maximum);
        const CUnicodeString schema = model->WriteXsd();
        EXPECT_GE(schema.Find(u"<xsd:element name=\"Price\" id=\"fld000002\" " + CUnicodeString(c.attributes) + u">"), 0);
        EXPECT_GE(schema.Find(u"<xsd:element name=\"Customer\" id=\"fld000003\" " + CUnicodeString(c.attributes) + u">"), 0);
        // Including the Article line ties the match to the table's row sequence; the sequences of
        // the root and of Customer are always 1..1 and could match the first case by themselves.
        EXPECT_GE(schema.Find(u"<xsd:sequence " + CUnicodeString(c.attributes) + u">\n<xsd:element name=\"Article\""), 0);
        // Two of each: a price, a customer and two rows.
        const char* twice = "<Order><Amount>1</Amount><Price>1</Price><Price>2</Price>"
                            "<Customer><First_name__2>2024-01-31</First_name__2><Note>true</Note></Customer>"
                            "<Customer><First_name__2>2024-01-31</First_name__2><Note>true</Note></Customer>"
                            "<Items><Article>a</Article><Article>b</Article></Items><Empty/></Order>";
        // Both prices are under the limit of 100, so only the counts decide validity. With 0..1
        // the second Price is already refused; with 2..5 everything passes.
        bool valid = false;
        EXPECT_TRUE(SchemaCompiles(schema, twice, &valid)) << schema.ToUtf8();
        EXPECT_EQ(valid, c.twoAllowed);
    }
}

TEST_F(ModelFixture, ElementNamesOfSiblingsAreMadeUniqueInTheOrderAsked)
{
    auto* first = KV::CheckCast<CDocField>(AddNode(model.Ptr(), u"X"));
    auto* second = KV::CheckCast<CDocField>(AddNode(model.Ptr(), u"X"));
    // Asking for a name also registers it, so repeated calls on one field give different results:
    // X is taken, then X1, X2 and X3 follow, whichever field asks.
    EXPECT_EQ(first->GetXmlElementName(), CUnicodeString(u"X"));
    EXPECT_EQ(second->GetXmlElementName(), CUnicodeString(u"X1"));
    EXPECT_EQ(first->GetXmlElementName(), CUnicodeString(u"X2"));
    EXPECT_EQ(second->GetXmlElementName(), CUnicodeString(u"X3"));
    model->ClearXmlElementNames();
    // With the set emptied, the first to ask gets the plain name, here the second field.
    EXPECT_EQ(second->GetXmlElementName(), CUnicodeString(u"X"));

    // Prefix and name join without separator: XC in A meets C in AX.
    CDocModelNode* a = AddNode(model.Ptr(), u"A", DFT_Group);
    CDocModelNode* ax = AddNode(model.Ptr(), u"AX", DFT_Group);
    // Registers A + XC = AXC. The next call forms AX + C = AXC, finds it taken and moves on to C1,
    // registered as AXC1.
    EXPECT_EQ(KV::CheckCast<CDocField>(AddNode(a, u"XC"))->GetXmlElementName(), CUnicodeString(u"XC"));
    EXPECT_EQ(KV::CheckCast<CDocField>(AddNode(ax, u"C"))->GetXmlElementName(), CUnicodeString(u"C1"));
    EXPECT_TRUE(model->IsXmlElementNameUsed(u"AXC"));
    EXPECT_TRUE(model->IsXmlElementNameUsed(u"AXC1"));
    // Registering directly does not look for a free suffix; a name already in the set is an error.
    EXPECT_THROW(model->RegisterXmlElementName(u"AXC"), KV::CInternalException);

    // Fields outside a model have no element name.
    CDocField loose(DFT_Text);
    EXPECT_THROW(loose.GetXmlElementName(), KV::CInternalException);
}

} // namespace
} // namespace modeltest
