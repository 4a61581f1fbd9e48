// Loading the data model from XML Schema: the model's own schema text loads
// back into the same tree; the type and structure mappings; every refusal,
// each leaving the form's model exactly as it was; restrictions in their
// fixed order; names from outside that the model's limits would refuse.
#include "DocModelTestTools.h"

#include "DocumentModel/XMLSchemaLoader.h"
#include "xml/XmlDom.h"

#include <optional>

namespace modeltest {
namespace {

// The root tag is left open: whoever uses it appends the content and the closing tag.
const std::string XsdOpen = "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">";

// A schema whose root element Doc holds the particles in one sequence.
std::string docSchema(const std::string& particles, const std::string& globals = std::string())
{
    // Globals follow the root element, so named types and groups placed there can be referred to
    // from the particles. A global element there counts as a further root.
    return XsdOpen + "<xsd:element name=\"Doc\"><xsd:complexType><xsd:sequence>" + particles +
        "</xsd:sequence></xsd:complexType></xsd:element>" + globals + "</xsd:schema>";
}

// Registration outlives the fixture object, so the destructor takes the loader away again and
// later tests do not inherit it. The model and its listener come from ModelFixture.
struct LoaderFixture : ModelFixture {
    LoaderFixture() { RegisterXmlSchemaLoader(); }
    ~LoaderFixture() override { RegisterDocumentModelSchemaLoader(nullptr); }

    // Loads the text into the model: "ok", or the identifier of the refusal
    // (with its parameter), or "false" for a failure without one.
    std::string Load(const std::string& text, CDocumentModel* target = nullptr)
    {
        // The text passes through the program's own XML document class, as a form file would.
        // Without a target the fixture's model is loaded, which is what the tests on an existing
        // tree rely on.
        CXmlDomDocument document;
        document.LoadBytes(text.data(), text.size(), u"form.xvm");
        std::optional<KV::CCheckException> refusal;
        if ((target != nullptr ? target : model.Ptr())->LoadFromXmlSchema(&document, &refusal)) {
            // A successful load must leave the refusal empty, so a caller can tell the outcomes
            // apart by either value.
            EXPECT_FALSE(refusal.has_value());
            return "ok";
        }
        if (!refusal.has_value()) {
            return "false";
        }
        const std::string parameter = Utf8(refusal->Param(0));
        return std::string(refusal->Error().Identifier()) + (parameter.empty() ? "" : " " + parameter);
    }

    // The tree loaded from the text, or the refusal.
    std::string Loaded(const std::string& text)
    {
        // A new model per call keeps cases independent and leaves the fixture's model untouched.
        // In the description a node reads name:type, then #id, (min..max) occurrences, <min..max>
        // rows, [kind=value] restrictions and {children}. Occurrences of 1..1 are left out, and -1
        // as the maximum means unbounded. So T:8#t(0..1)<1..5>{A:0} is an optional table with id
        // t, one to five rows and one text column.
        CPtr<CDocumentModel> target(new CDocumentModel());
        const std::string result = Load(text, target.Ptr());
        return result == "ok" ? Describe(target.Ptr()) : result;
    }
};

TEST_F(LoaderFixture, TheModelsOwnSchemaLoadsBackIntoTheSameTree)
{
    // The space has to survive as well: the element name holds an underscore in its place, which
    // loading turns back.
    model->SetName(u"Order form", false);
    AddNode(model.Ptr(), u"Amount", DFT_Text, u"fld000001");
    auto* price = KV::CheckCast<CDocField>(AddNode(model.Ptr(), u"Price", DFT_Decimal, u"fld000002"));
    price->SetMinOccurs(0);
    price->SetMaxOccurs(7);
    // Restrictions in the order the loader reads facets.
    price->AddRestriction(FRK_MaxExclusive, u"1000");
    // Describe lists restrictions in stored order, so adding them in another order here would make
    // the comparison fail although nothing was lost.
    price->AddRestriction(FRK_MinInclusive, u"0");
    price->AddRestriction(FRK_TotalDigits, u"6");
    price->AddRestriction(FRK_FractionDigits, u"2");
    price->AddRestriction(FRK_Enumeration, u"12.50");
    price->AddRestriction(FRK_Enumeration, u"99");
    // The name starts with a digit, which no XML name may, so it is written with an underscore in
    // front that loading has to drop again.
    auto* code = KV::CheckCast<CDocField>(AddNode(model.Ptr(), u"2nd code", DFT_Text, u"fld000003"));
    code->AddRestriction(FRK_MaxLength, u"8");
    code->AddRestriction(FRK_MinLength, u"2");
    code->AddRestriction(FRK_Pattern, u"[A-Z]+");
    code->AddRestriction(FRK_Pattern, u"x_[0-9]");
    // Markup characters in a value must be escaped in the schema text and come back unchanged.
    code->AddRestriction(FRK_Enumeration, u"a & <b>");
    code->AddRestriction(FRK_WhiteSpace, u"collapse");
    CDocModelNode* customer = AddNode(model.Ptr(), u"Customer", DFT_Group, u"fld000004");
    customer->SetMinOccurs(0);
    AddNode(customer, u"First name_2", DFT_Date, u"fld000005");
    AddNode(customer, u"Note", DFT_Boolean);
    CDocModelNode* address = AddNode(customer, u"Address", DFT_Group, u"fld000006");
    AddNode(address, u"Street", DFT_Text, u"fld000007")->SetMaxOccurs(2);
    // Tables are checked both directly under the document and, with a minimum of 0 rows, inside a
    // group, because their row limits travel separately from the occurrences of the node.
    auto* items = KV::CheckCast<CTableDocField>(AddNode(model.Ptr(), u"Items", DFT_Table, u"fld000008"));
    items->SetMaxRowsCount(5);
    AddNode(items, u"Article", DFT_Text, u"fld000009");
    AddNode(items, u"Count", DFT_Decimal, u"fld000010");
    auto* rows = KV::CheckCast<CTableDocField>(AddNode(customer, u"Rows", DFT_Table, u"fld000011"));
    rows->SetMinRowsCount(0);
    rows->SetMaxRowsCount(3);
    AddNode(rows, u"Day", DFT_Date, u"fld000012");
    // A group without children must stay a group and not turn into a text field.
    AddNode(model.Ptr(), u"Empty", DFT_Group, u"fld000013");
    KV::CheckCast<CDocField>(AddNode(model.Ptr(), u"Exact", DFT_Text, u"fld000014"))->AddRestriction(FRK_Length, u"4");

    // Taken before the model is loaded into, since the later checks compare with the tree as it
    // was built by hand.
    const std::string expected = Describe(model.Ptr());
    // The schema stands anywhere in the document, as in a form description.
    const std::string text = "<form><dataModel>" + model->WriteXsd().ToUtf8() + "</dataModel></form>";
    EXPECT_EQ(Loaded(text), expected);

    // Loading into the form's model replaces its tree with the same one.
    AddNode(model.Ptr(), u"Dropped");
    EXPECT_EQ(Load(text), "ok");
    EXPECT_EQ(Describe(model.Ptr()), expected);
    // The loaded nodes carry ids up to fld000014, yet the model's id counter stands at 0 after the
    // load.
    EXPECT_EQ(model->GetIdCounter(), 0);
}

TEST_F(LoaderFixture, TypesMapToFieldTypes)
{
    // Numeric types give 2, date and time types 1, boolean 4. Types with no field type of their
    // own, such as duration and anyURI, give text (0), and so does an element without a type.
    const struct {
        const char* element;
        const char* expected;
    } cases[] = {
        {"type=\"xsd:int\"", "F:2"},
        {"type=\"xsd:dateTime\"", "F:1"},
        {"type=\"xsd:duration\"", "F:0"},
        {"type=\"xsd:boolean\"", "F:4"},
        {"type=\"xsd:string\"", "F:0"},
        {"type=\"xsd:unsignedShort\"", "F:2"},
        {"type=\"xsd:gYearMonth\"", "F:1"},
        {"type=\"xsd:anyURI\"", "F:0"},
        {"", "F:0"},
        // A simple type takes its one base's type; a simple type met as a
        // base, a union of several and a list give text.
        {"type=\"Number\"", "F:2"},
        {"type=\"NumberOfNumber\"", "F:0"},
        {"type=\"DateOrNumber\"", "F:0"},
        {"type=\"Numbers\"", "F:0"},
        {"type=\"OneOf\"", "F:1"},
    };
    // Appended to each case's schema, whether used or not. NumberOfNumber stands on Number, not
    // directly on xsd:int, and OneOf is a union with a single member, which therefore counts as
    // that member's type.
    const std::string globals =
        "<xsd:simpleType name=\"Number\"><xsd:restriction base=\"xsd:int\"/></xsd:simpleType>"
        "<xsd:simpleType name=\"NumberOfNumber\"><xsd:restriction base=\"Number\"/></xsd:simpleType>"
        "<xsd:simpleType name=\"DateOrNumber\"><xsd:union memberTypes=\"xsd:date xsd:int\"/></xsd:simpleType>"
        "<xsd:simpleType name=\"OneOf\"><xsd:union memberTypes=\"xsd:date\"/></xsd:simpleType>"
        "<xsd:simpleType name=\"Numbers\"><xsd:list itemType=\"xsd:int\"/></xsd:simpleType>";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        EXPECT_EQ(Loaded(docSchema(std::string("<xsd:element name=\"F\" ") + c.element + "/>", globals)),
            std::string("Doc:9{") + c.expected + "}");
    }
}

TEST_F(LoaderFixture, ModelGroupsAndComplexElementsGiveGroupsAndTables)
{
    const std::string a = "<xsd:element name=\"A\" type=\"xsd:string\"/>";
    const std::string b = "<xsd:element name=\"B\" type=\"xsd:int\"/>";
    // A model group occurring once leaves no trace in the tree; a repeated one needs a node for
    // its count and becomes a group with a default name such as Group1. An element becomes a table
    // when its type's sequence repeats a limited number of times and holds elements alone. If the
    // sequence is unbounded or holds another sequence, the element becomes a group with the
    // repeated group inside.
    const struct {
        const char* name;
        std::string particles;
        std::string globals;
        // Occurrences of the element and of its row sequence are kept apart: minOccurs 0 on T
        // gives (0..1), maxOccurs 5 on its sequence gives <1..5>. An extension lists the fields of
        // its base first, so More holds A, then B. Of two siblings named A the second becomes A_0,
        // and both keep their own ids.
        const char* expected;
    } cases[] = {
        {"three simple elements give three fields", a + b + "<xsd:element name=\"C\" type=\"xsd:date\"/>", "",
            "Doc:9{A:0,B:2,C:1}"},
        {"a sequence occurring once is read in place", "<xsd:sequence>" + a + "<xsd:sequence>" + b + "</xsd:sequence></xsd:sequence>",
            "", "Doc:9{A:0,B:2}"},
        {"a repeated sequence gives an unnamed group",
            "<xsd:sequence id=\"s1\" maxOccurs=\"3\">" + a + b + "</xsd:sequence>", "",
            "Doc:9{Group1:6#s1(1..3){A:0,B:2}}"},
        {"a repeated sequence of elements in an element gives a table",
            "<xsd:element name=\"T\" id=\"t\" minOccurs=\"0\"><xsd:complexType><xsd:sequence maxOccurs=\"5\">" + a + b +
                "</xsd:sequence></xsd:complexType></xsd:element>",
            "", "Doc:9{T:8#t(0..1)<1..5>{A:0,B:2}}"},
        {"an unbounded sequence in an element gives a group",
            "<xsd:element name=\"T\"><xsd:complexType><xsd:sequence maxOccurs=\"unbounded\">" + a +
                "</xsd:sequence></xsd:complexType></xsd:element>",
            "", "Doc:9{T:6{Group1:6(1..-1){A:0}}}"},
        {"rows holding more than elements give a group",
            "<xsd:element name=\"T\"><xsd:complexType><xsd:sequence maxOccurs=\"2\">" + a + "<xsd:sequence>" + b +
                "</xsd:sequence></xsd:sequence></xsd:complexType></xsd:element>",
            "", "Doc:9{T:6{Group1:6(1..2){A:0,B:2}}}"},
        {"a named complex type is resolved", "<xsd:element name=\"Typed\" type=\"Box\"/>",
            "<xsd:complexType name=\"Box\"><xsd:sequence maxOccurs=\"3\">" + a + "</xsd:sequence></xsd:complexType>",
            "Doc:9{Typed:8<1..3>{A:0}}"},
        {"an all group", "<xsd:element name=\"G\"><xsd:complexType><xsd:all>" + a + b +
            "</xsd:all></xsd:complexType></xsd:element>", "", "Doc:9{G:6{A:0,B:2}}"},
        {"group references and extensions are resolved",
            "<xsd:group ref=\"Pair\"/><xsd:element name=\"More\"><xsd:complexType><xsd:complexContent>"
            "<xsd:extension base=\"Base\"><xsd:sequence>" + b +
                "</xsd:sequence></xsd:extension></xsd:complexContent></xsd:complexType></xsd:element>",
            "<xsd:group name=\"Pair\"><xsd:sequence>" + a + b + "</xsd:sequence></xsd:group>" +
                "<xsd:complexType name=\"Base\"><xsd:sequence>" + a + "</xsd:sequence></xsd:complexType>",
            "Doc:9{A:0,B:2,More:6{A:0,B:2}}"},
        {"empty, text-only and mixed complex types",
            "<xsd:element name=\"E\"><xsd:complexType/></xsd:element><xsd:element name=\"S\"><xsd:complexType>"
            "<xsd:simpleContent><xsd:extension base=\"xsd:string\"/></xsd:simpleContent></xsd:complexType>"
            "</xsd:element><xsd:element name=\"M\"><xsd:complexType mixed=\"true\"><xsd:sequence>" + a +
                "</xsd:sequence></xsd:complexType></xsd:element>",
            "", "Doc:9{E:6{},S:6{},M:6{A:0}}"},
        {"names are made valid and unique among siblings",
            "<xsd:element name=\"_2nd_x__y\" type=\"xsd:string\"/><xsd:element name=\"A\" id=\"a1\"/>"
            "<xsd:element name=\"A\" id=\"a2\"/>",
            "", "Doc:9{2nd x_y:0,A:0#a1,A_0:0#a2}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Loaded(docSchema(c.particles, c.globals)), c.expected);
    }
}

// Records the callbacks of the walk.
class CRecordingLoader : public CXMLSchemaLoader {
public:
    // One line per callback, in the order of the walk. Tests compare the whole list, so a missing,
    // extra or misplaced begin or end shows up.
    std::vector<std::string> calls;

protected:
    // The index counts the global elements from 0; an index of 1 means that the schema has a
    // second root.
    void OnSchemaRoot(const CUnicodeString& name, int i) override
    {
        calls.push_back("root " + Utf8(name) + " " + std::to_string(i));
    }
    void OnSimpleElement(const CUnicodeString& name, int fieldType, const CUnicodeString& id, int minOccurs,
        int maxOccurs, const CXmlSchemaType&) override
    {
        calls.push_back("simple " + Utf8(name) + " " + std::to_string(fieldType) + " #" + Utf8(id) + " " +
            std::to_string(minOccurs) + ".." + std::to_string(maxOccurs));
    }
    // Calls nest: what comes between this and the matching EndComplexElement belongs to the
    // element. An unnamed group arrives with an empty name and a null type, recorded as "no type".
    void BeginComplexElement(const CUnicodeString& name, int fieldType, const CUnicodeString& id, int minOccurs,
        int maxOccurs, const CXmlSchemaType& type, int rowMin, int rowMax) override
    {
        calls.push_back("begin " + Utf8(name) + " " + std::to_string(fieldType) + " #" + Utf8(id) + " " +
            std::to_string(minOccurs) + ".." + std::to_string(maxOccurs) + " rows " + std::to_string(rowMin) +
            ".." + std::to_string(rowMax) + (type.IsNull() ? " no type" : ""));
    }
    void EndComplexElement() override { calls.push_back("end"); }
    void OnSchemaEnd() override { calls.push_back("schema end"); }
};

TEST_F(LoaderFixture, ElementReferencesResolveButTheirGlobalElementIsASecondRoot)
{
    // The reference supplies the occurrences, 0..4, while name, id and content come from the
    // global element Shared.
    const std::string text = docSchema("<xsd:element ref=\"Shared\" minOccurs=\"0\" maxOccurs=\"4\"/>"
                                       "<xsd:sequence id=\"s\" maxOccurs=\"2\"><xsd:element name=\"B\" type=\"xsd:int\"/>"
                                       "</xsd:sequence>",
        "<xsd:element name=\"Shared\" id=\"sh\"><xsd:complexType><xsd:sequence maxOccurs=\"2\">"
        "<xsd:element name=\"A\" id=\"a\" type=\"xsd:date\"/></xsd:sequence></xsd:complexType></xsd:element>");
    CXmlDomDocument document;
    document.LoadBytes(text.data(), text.size(), u"form.xvm");
    // The recorder derives from the general loader and builds no model, so the walk goes on past
    // the second root that a model load refuses.
    CRecordingLoader walk;
    walk.Load(&document);
    // Shared is met twice. Below Doc it is a table, its repeated sequence giving rows 1..2. As a
    // root it cannot be a table, so the same sequence comes as an unnamed group occurring 1..2
    // with rows 1..1. The double space after "begin" is the empty name.
    EXPECT_EQ(walk.calls, (std::vector<std::string>{"root Doc 0", "begin Shared 8 #sh 0..4 rows 1..2",
                              "simple A 1 #a 1..1", "end", "begin  6 #s 1..2 rows 1..1 no type", "simple B 2 # 1..1",
                              "end", "schema end", "root Shared 1", "begin  6 # 1..2 rows 1..1 no type", "simple A 1 #a 1..1",
                              "end", "schema end"}));
    EXPECT_EQ(Loaded(text), "ERR_VM_SCHEMA_MUST_HAVE_ONLY_ONE_ROOT_ELEMENT");
}

TEST_F(LoaderFixture, RefusalsLeaveTheModelAsItWasAndNameTheirError)
{
    // The model must hold something, or a refusal that emptied it would go unnoticed.
    AddNode(model.Ptr(), u"Kept", DFT_Text, u"fld000001");
    const std::string before = Describe(model.Ptr());
    const std::string a = "<xsd:element name=\"A\" type=\"xsd:string\"/>";
    // Two elements of one type: the schema declares the id inside Pair once, but expanding P1 and
    // P2 puts it into the tree twice.
    const std::string pair = "<xsd:element name=\"P1\" type=\"Pair\"/><xsd:element name=\"P2\" type=\"Pair\"/>";
    const struct {
        const char* name;
        std::string text;
        // The third-field case has two good fields before the choice, so the refusal comes in the
        // middle of the walk and nothing read by then may reach the model. The repeated-id cases
        // also expect the id as parameter, such as f1. The two recursive schemas make the inner
        // element optional and so have finite documents, but expanding them into a tree of nodes
        // would never end.
        const char* expected;
    } cases[] = {
        {"a schema libxml2 refuses", docSchema("<xsd:element name=\"A\" type=\"xsd:nothing\"/>"),
            "ERR_VM_INCORRECT_SCHEMA"},
        {"a schema that includes another",
            XsdOpen + "<xsd:include schemaLocation=\"other.xsd\"/><xsd:element name=\"Doc\"/></xsd:schema>",
            "ERR_VM_INCORRECT_SCHEMA"},
        {"a second root", docSchema(a, "<xsd:element name=\"Other\"><xsd:complexType/></xsd:element>"),
            "ERR_VM_SCHEMA_MUST_HAVE_ONLY_ONE_ROOT_ELEMENT"},
        {"a root that is not complex", XsdOpen + "<xsd:element name=\"Doc\" type=\"xsd:string\"/></xsd:schema>",
            "ERR_VM_ROOT_ELEMENT_MUST_HAVE_COMPLEX_TYPE"},
        {"the third field is a choice",
            docSchema(a + a + "<xsd:choice><xsd:element name=\"C\"/><xsd:element name=\"D\"/></xsd:choice>"),
            "ERR_VM_XSD_CHOICE_ELEMENT_IS_UNSUPPORTED"},
        {"a choice as a complex type's content",
            docSchema("<xsd:element name=\"G\"><xsd:complexType><xsd:choice>" + a +
                "</xsd:choice></xsd:complexType></xsd:element>"),
            "ERR_VM_XSD_CHOICE_ELEMENT_IS_UNSUPPORTED"},
        {"an element wildcard", docSchema(a + "<xsd:any/>"), "ERR_VM_XSD_ANY_ELEMENT_IS_UNSUPPORTED"},
        // Ids are unique in the schema document; a type or group used twice
        // repeats them in the model, which would bind blocks to the wrong node.
        {"two simple elements of one id", docSchema(pair,
            "<xsd:complexType name=\"Pair\"><xsd:sequence><xsd:element name=\"F\" id=\"f1\"/></xsd:sequence>"
            "</xsd:complexType>"),
            "ERR_VM_FIELDS_WITH_SAME_IDENTIFICATOR f1"},
        {"two complex elements of one id", docSchema(pair,
            "<xsd:complexType name=\"Pair\"><xsd:sequence><xsd:element name=\"G\" id=\"g1\"><xsd:complexType/>"
            "</xsd:element></xsd:sequence></xsd:complexType>"),
            "ERR_VM_FIELDS_WITH_SAME_IDENTIFICATOR g1"},
        {"two unnamed groups of one id", docSchema(pair,
            "<xsd:complexType name=\"Pair\"><xsd:sequence><xsd:element name=\"X\"/>"
            "<xsd:sequence id=\"r1\" maxOccurs=\"2\">" + a + "</xsd:sequence></xsd:sequence></xsd:complexType>"),
            "ERR_VM_FIELDS_WITH_SAME_IDENTIFICATOR r1"},
        {"a type that contains itself", XsdOpen + "<xsd:element name=\"Doc\" type=\"Node\"/>"
            "<xsd:complexType name=\"Node\"><xsd:sequence><xsd:element name=\"Child\" type=\"Node\" minOccurs=\"0\"/>"
            "</xsd:sequence></xsd:complexType></xsd:schema>",
            "ERR_VM_INCORRECT_SCHEMA"},
        {"an element that contains itself", XsdOpen + "<xsd:element name=\"Doc\"><xsd:complexType><xsd:sequence>"
            "<xsd:element ref=\"Doc\" minOccurs=\"0\"/></xsd:sequence></xsd:complexType></xsd:element></xsd:schema>",
            "ERR_VM_INCORRECT_SCHEMA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that adding Kept or an earlier case cannot count as a
        // notification of this one.
        listener.calls.clear();
        EXPECT_EQ(Load(c.text), c.expected);
        EXPECT_EQ(Describe(model.Ptr()), before);
        // Comparing the trees alone would pass a load that changes the model and then restores it;
        // the listener must not have been told of anything either.
        EXPECT_TRUE(listener.calls.empty());
    }

    // Without a schema there is nothing to refuse: the answer is false. The
    // loader itself names it.
    EXPECT_EQ(Load("<form><xsd:element xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"/></form>"), "false");
    CXmlDomDocument document;
    // The length 7 is that of the text without its terminating zero.
    document.LoadBytes("<form/>", 7, u"form.xvm");
    // Used directly, the loader throws, whereas LoadFromXmlSchema turns the same case into a plain
    // false without a refusal.
    CDocumentModelLoader loader(model.Ptr());
    try {
        loader.Load(&document);
        // Reached if nothing was thrown; without it a loader that silently accepted the document
        // would pass.
        ADD_FAILURE() << "a document without schema loaded";
    } catch (const KV::CCheckException& error) {
        EXPECT_STREQ(error.Error().Identifier(), "ERR_VM_CAN_NOT_FIND_SCHEMA_IN_DOCUMENT");
    }
    EXPECT_EQ(Describe(model.Ptr()), before);
}

// Fields directly under the document form one long sequence, which libxml2
// compiles in pieces: the competing particles libxml2 would refuse in the
// whole sequence are refused across the pieces too, and a long sequence loads
// whole and in order.
TEST_F(LoaderFixture, LongSequencesAreRefusedAndLoadedAsWholeOnes)
{
    // Both ends are included, so fields(1, 3) gives F1, F2 and F3, and a range whose start is past
    // its end gives nothing.
    const auto fields = [](int from, int to) {
        std::string text;
        for (int i = from; i <= to; ++i) {
            text += "<xsd:element name=\"F" + std::to_string(i) + "\" type=\"xsd:string\"/>";
        }
        return text;
    };
    // In the order X, Y, X with each optional, an X in a document could belong to the first or the
    // third particle. XML Schema forbids such ambiguity.
    const std::string optionalX = "<xsd:element name=\"X\" type=\"xsd:int\" minOccurs=\"0\"/>";
    const std::string optionalY = "<xsd:element name=\"Y\" type=\"xsd:int\" minOccurs=\"0\"/>";
    AddNode(model.Ptr(), u"Kept", DFT_Text, u"fld000001");
    const std::string before = Describe(model.Ptr());
    // The number of required fields before the optional ones: with 31 they are particles 32 to 34.
    // Moving them through the sequence puts the conflict at different places relative to the
    // pieces.
    for (const int at : {3, 31, 32, 150}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(Load(docSchema(fields(1, at) + optionalX + optionalY + optionalX + fields(at + 1, 200))),
            "ERR_VM_INCORRECT_SCHEMA");
        EXPECT_EQ(Describe(model.Ptr()), before);
    }

    // The same name twice with required fields between is no competition: the
    // second field's name is made unique among its siblings.
    const std::string text = docSchema(fields(1, 31) + optionalX + fields(32, 150) + optionalX + fields(151, 200));
    // ASSERT, here and on the count, because the lookups by index below make sense only for a
    // complete tree.
    ASSERT_EQ(Load(text), "ok");
    CDocModelNodes* loaded = model->GetChildren();
    // 200 required fields and two X. The first X follows F1 to F31 and has index 31; F32 to F150
    // are 119 fields at 32 to 150, so the second X has index 151 and F200 is last at 201. Kept is
    // gone, replaced by the load.
    ASSERT_EQ(loaded->GetCount(), 202);
    EXPECT_EQ(loaded->GetAt(31)->GetName(), KV::CUnicodeString(u"X"));
    EXPECT_EQ(loaded->GetAt(32)->GetName(), KV::CUnicodeString(u"F32"));
    // Only the name is changed to avoid the first X; the field stays optional, as the next line
    // checks.
    EXPECT_EQ(loaded->GetAt(151)->GetName(), KV::CUnicodeString(u"X_0"));
    EXPECT_EQ(loaded->GetAt(151)->GetMinOccurs(), 0);
    EXPECT_EQ(loaded->GetAt(201)->GetName(), KV::CUnicodeString(u"F200"));
    EXPECT_EQ(loaded->GetAt(201)->GetType(), DFT_Text);
    EXPECT_EQ(loaded->GetAt(31)->GetType(), DFT_Decimal);
}

TEST_F(LoaderFixture, NestingDeeperThanAStoredModelMayHoldIsRefused)
{
    // Builds the given number of groups G, one inside the other, with the field F in the
    // innermost. The closing tags are the same for each level, so their order does not matter.
    const auto nested = [](int levels) {
        std::string open;
        std::string close;
        for (int i = 0; i < levels; ++i) {
            open += "<xsd:element name=\"G\"><xsd:complexType><xsd:sequence>";
            close += "</xsd:sequence></xsd:complexType></xsd:element>";
        }
        return docSchema(open + "<xsd:element name=\"F\"/>" + close);
    };
    // The document's list, then one list per group.
    EXPECT_EQ(Load(nested(MaxStoredNodeDepth - 1)), "ok");
    // The deepest tree the loader accepts must also pass through an archive. If the two limits
    // differed, a model could be loaded and stored but not read back.
    KV::CMemoryFile file;
    {
        // The inner block ends the storing archive before the bytes of the file are used.
        KV::CArchive store(file, KV::CArchive::D_Store);
        model->Serialize(store);
    }
    CPtr<CDocumentModel> reread(new CDocumentModel());
    LoadBytes(file.Data(), [&](KV::CArchive& archive) { reread->Serialize(archive); });
    EXPECT_EQ(Describe(reread.Ptr()), Describe(model.Ptr()));
    // One group more is refused while loading, not later when a stored form is opened.
    EXPECT_EQ(Load(nested(MaxStoredNodeDepth)), "ERR_VM_INCORRECT_SCHEMA");
}

TEST_F(LoaderFixture, FacetsBecomeRestrictionsInTheirFixedOrder)
{
    // Written in mixed order on purpose. The result has the maximum length before the minimum,
    // then the pattern, the enumerations and the white space; the enumeration values keep the
    // order of the document, b, a, c, and are not sorted.
    const std::string facets =
        "<xsd:whiteSpace value=\"collapse\"/><xsd:enumeration value=\"b\"/><xsd:pattern value=\"[a-c]\"/>"
        "<xsd:enumeration value=\"a\"/><xsd:enumeration value=\"c\"/><xsd:minLength value=\"1\"/>"
        "<xsd:maxLength value=\"1\"/>";
    EXPECT_EQ(Loaded(docSchema("<xsd:element name=\"E\"><xsd:simpleType><xsd:restriction base=\"xsd:string\">" +
                  facets + "</xsd:restriction></xsd:simpleType></xsd:element>")),
        "Doc:9{E:0[9=1][8=1][0=[a-c]][10=b][10=a][10=c][11=collapse]}");
    // Here too the order is turned round: the upper bound comes out first, then the lower bound,
    // total digits and fraction digits, giving [3=10][2=-1][5=5][6=2].
    const std::string bounds = "<xsd:fractionDigits value=\"2\"/><xsd:totalDigits value=\"5\"/>"
                               "<xsd:minInclusive value=\"-1\"/><xsd:maxExclusive value=\"10\"/>";
    EXPECT_EQ(Loaded(docSchema("<xsd:element name=\"N\" type=\"Amount\"/><xsd:element name=\"I\">"
                               "<xsd:simpleType><xsd:restriction base=\"xsd:int\"><xsd:minExclusive value=\"-2\"/>"
                               "<xsd:maxInclusive value=\"9\"/></xsd:restriction></xsd:simpleType></xsd:element>"
                               "<xsd:element name=\"W\">"
                               "<xsd:simpleType><xsd:restriction base=\"xsd:string\"><xsd:whiteSpace value=\"replace\"/>"
                               "</xsd:restriction></xsd:simpleType></xsd:element>",
                  "<xsd:simpleType name=\"Amount\"><xsd:restriction base=\"xsd:decimal\">" + bounds +
                      "</xsd:restriction></xsd:simpleType>")),
        "Doc:9{N:2[3=10][2=-1][5=5][6=2],I:2[4=9][1=-2],W:0[11=replace]}");
}

TEST_F(LoaderFixture, RootNamesFromOutsideAreFittedToTheModel)
{
    // The name goes into the markup as it is, so it has to be a valid XML name already.
    const auto rooted = [](const std::string& name) {
        return XsdOpen + "<xsd:element name=\"" + name + "\"><xsd:complexType/></xsd:element></xsd:schema>";
    };
    EXPECT_EQ(Loaded(rooted("Order_form")), "Order form:9{}");
    // The underscores at both ends stand for spaces or a prefix and disappear, leaving x.
    EXPECT_EQ(Loaded(rooted("_x_")), "x:9{}");
    // Cut to the limit of 50 characters without a number added, as a root has no siblings to
    // collide with.
    EXPECT_EQ(Loaded(rooted(std::string(60, 'n'))), std::string(50, 'n') + ":9{}");
    // Nothing left of the name keeps the model's own.
    EXPECT_EQ(Loaded(rooted("__")), "_:9{}");
    // A double underscore is a real underscore and remains a name, but a single one leaves an
    // empty string, which may not replace the default name of the new model.
    EXPECT_EQ(Loaded(rooted("_")), "Document:9{}");
}

} // namespace
} // namespace modeltest
