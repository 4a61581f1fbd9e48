// Node names: the XML 1.0 name-character classes (checked against libxml2's
// own tables), valid and unique names within the 50-character limit, default
// names, element names of the schema and back, and the field types of block
// kinds.
#include "DocModelTestTools.h"

#include <libxml/chvalid.h>

namespace modeltest {
namespace {

// Each 16-bit unit goes through the three predicates and is compared with the XML 1.0 classes,
// built here from libxml2's tables. A surrogate half is tested as a lone unit.
TEST(XmlNameChars, TheClassesAreThoseOfTheXmlRecommendation)
{
    // The counter is wider than char16_t: a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would never end.
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
        const auto ch = static_cast<char16_t>(unit);
        const bool letter = xmlIsBaseChar(unit) != 0 || xmlIsIdeographic(unit) != 0;
        const bool nameChar = letter || xmlIsDigit(unit) != 0 || xmlIsCombining(unit) != 0 ||
            xmlIsExtender(unit) != 0 || ch == u'.' || ch == u'-' || ch == u'_' || ch == u':';
        ASSERT_EQ(IsXmlLetter(ch), letter) << unit;
        ASSERT_EQ(IsXmlNameChar(ch), nameChar) << unit;
        ASSERT_EQ(IsXmlNameStartChar(ch), letter || ch == u'_' || ch == u':') << unit;
    }
}

TEST_F(ModelFixture, ProposalsBecomeValidNamesUniqueAmongSiblings)
{
    CDocModelNode* group = AddNode(model.Ptr(), u"Group", DFT_Group);
    // Names already taken, with which the cases below collide. Field_0 is there so that the
    // proposal Field has to skip 0 and end as Field_1.
    for (const char16_t* name : {u"Field", u"Field_0", u"Total_3", u"A_b", u"Z_"}) {
        AddNode(group, name);
    }
    // Sixty is cut to 50 characters, which is exactly the sibling added below, so it is cut again
    // to 48 to make room for _0: 48 + 2 = 50.
    const CUnicodeString sixty(u'x', 60);
    const CUnicodeString fifty(u'x', 50);
    AddNode(group, fifty);
    // A name of 50 characters that ends in "_" and a number already taken.
    const CUnicodeString numbered = CUnicodeString(u'y', 46) + u"_999";
    AddNode(group, numbered);

    // Outer spaces go, inner runs shrink to one, and an invalid character becomes an underscore,
    // though the colon ending the first proposal vanishes. A blank proposal gets the default name.
    // On a collision a trailing number is counted up (Total_3 gives Total_4); A_b, whose tail is
    // no number, gives A_b_1, and Z_ gives Z__0. Counting 999 up to 1000 adds a digit, so one y is
    // given up: 45 + 5 = 50.
    const struct {
        const char16_t* proposal;
        CUnicodeString expected;
    } cases[] = {
        {u"  Two  words: ", u"Two words"},
        {u"a:b", u"a_b"},
        {u"a?b/c", u"a_b_c"},
        {u"tab\there", u"tab_here"},
        {u"", u"Field1"},
        {u"   ", u"Field1"},
        {u"Field", u"Field_1"},
        {u"Total_3", u"Total_4"},
        {u"A_b", u"A_b_1"},
        {u"Z_", u"Z__0"},
        {u"Free", u"Free"},
        {sixty.Ptr(), fifty.Left(48) + u"_0"},
        {numbered.Ptr(), CUnicodeString(u'y', 45) + u"_1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(CUnicodeString(c.proposal)));
        // The test does not add the result to the group, so each case meets the same siblings.
        const CUnicodeString name = MakeValidNodeName(c.proposal, DFT_Text, group);
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(name.Length(), MaxNodeNameLength);
    }
    // The characters come back in the order they occur; the space is not reported, since node
    // names may hold spaces.
    EXPECT_EQ(GetInvalidNameChars(u"a?b:c d/"), CUnicodeString(u"?:/"));
    EXPECT_EQ(MakeValidNodeNameForBlockType(u"a:b", 1, group), CUnicodeString(u"a:b")); // static text: no field
    EXPECT_EQ(MakeValidNodeNameForBlockType(u"Field", 3, group), CUnicodeString(u"Field_1"));
    EXPECT_THROW(MakeNameUniqueAmongSiblings(CUnicodeString(), group), KV::CInternalException);
    // The group's first child is the text field Field, which cannot have children, so counting
    // them throws instead of answering 0.
    EXPECT_THROW(CountChildrenWithName(group->GetChildren()->GetAt(0), u"x"), KV::CInternalException);
}

TEST_F(ModelFixture, DefaultNamesAreUniqueInTheWholeModel)
{
    CDocModelNode* group = AddNode(model.Ptr(), u"Group", DFT_Group);
    const CUnicodeString text = KV::MessageText("MSG_VM_BLOCK_NAME_TEMPLATE_ENTRYFIELD");
    // Number 1 is taken inside the group while the name is asked of the model, so the answer 2
    // shows that nested nodes are searched too.
    AddNode(group, text + u"1");
    EXPECT_EQ(model->MakeDefaultFieldName(DFT_Text), text + u"2");
    EXPECT_EQ(model->MakeDefaultFieldName(DFT_Group), KV::MessageText("MSG_VM_BLOCK_NAME_TEMPLATE_BLOCKSGROUP") + u"1");
    EXPECT_EQ(model->MakeDefaultFieldName(DFT_Table), KV::MessageText("MSG_VM_BLOCK_NAME_TEMPLATE_TABLEFIELD") + u"1");
    for (int type : {int{DFT_GroupAlias}, int{DFT_Document}, int{DFT_Untyped}, 3, -1}) {
        EXPECT_THROW(model->MakeDefaultFieldName(type), KV::CInternalException) << type;
    }
    EXPECT_EQ(model->GetName(), KV::MessageText("MSG_VM_DOCUMENT_DEFAULT_NAME"));
}

// Naming many new fields resumes where the last search stopped; a name freed by
// removing or renaming a node is the first one given again.
TEST_F(ModelFixture, DefaultNamesTakeTheFirstFreeNumberAfterRemovalsAndRenames)
{
    const CUnicodeString text = KV::MessageText("MSG_VM_BLOCK_NAME_TEMPLATE_ENTRYFIELD");
    CDocModelNode* nodes[4] = {};
    // Each node has to be added before the next name is asked for; otherwise the same number would
    // be given again.
    for (CDocModelNode*& node : nodes) {
        node = AddNode(model.Ptr(), model->MakeDefaultFieldName(DFT_Text));
    }
    EXPECT_EQ(nodes[3]->GetName(), text + u"4");
    EXPECT_EQ(model->MakeDefaultFieldName(DFT_Text), text + u"5");

    model->GetChildren()->Remove(nodes[1]);
    EXPECT_EQ(model->MakeDefaultFieldName(DFT_Text), text + u"2");
    AddNode(model.Ptr(), text + u"2");

    // Numbers 1 to 4 are in use again here. The rename frees 1, which lies below the number given
    // last, so the search has to step back.
    nodes[0]->SetName(u"Renamed", false);
    EXPECT_EQ(model->MakeDefaultFieldName(DFT_Text), text + u"1");
}

TEST(NodeNames, ElementNamesAreValidXmlNamesThatMapBack)
{
    // A space becomes one underscore and an underscore two; a character that cannot start an XML
    // name gets an underscore in front. Invalid characters do not survive the round trip: a:b is
    // first a_b, then a__b, and comes back as a_b.
    const struct {
        const char16_t* name;
        const char16_t* element;
        const char16_t* back;
    } cases[] = {
        {u"Amount", u"Amount", u"Amount"},
        {u"First name_2", u"First_name__2", u"First name_2"},
        {u"1st", u"_1st", u"1st"},
        {u".x", u"_.x", u".x"},
        {u"_x", u"__x", u"_x"},
        {u"a:b", u"a__b", u"a_b"},
        {u"?", u"__", u"_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(CUnicodeString(c.name)));
        EXPECT_EQ(NameToXmlElementName(c.name), CUnicodeString(c.element));
        EXPECT_EQ(XmlElementNameToName(c.element), CUnicodeString(c.back));
    }
}

TEST(NodeNames, BlockKindsMapToFieldTypes)
{
    // Indexed by block kind; -1 marks a kind without a field. A kind outside 0 to 15 throws
    // instead of giving -1.
    const int fieldTypes[] = {-1, -1, DFT_Boolean, DFT_Text, -1, -1, -1, -1, -1, -1, DFT_Date, DFT_Decimal,
        DFT_Table, -1, DFT_Group, -1};
    for (int kind = 0; kind < 16; ++kind) {
        EXPECT_EQ(BlockTypeToDocFieldType(kind), fieldTypes[kind]) << kind;
    }
    EXPECT_THROW(BlockTypeToDocFieldType(16), KV::CInternalException);
    EXPECT_THROW(BlockTypeToDocFieldType(-1), KV::CInternalException);

    // This is not a plain inverse of the table above: kind 14 gives a group, but a group goes back
    // to kind 0, which itself has no field type.
    const struct {
        int fieldType;
        int blockType;
    } reverse[] = {{DFT_Text, 3}, {DFT_Date, 10}, {DFT_Decimal, 11}, {DFT_Boolean, 2}, {DFT_Group, 0},
        {DFT_Table, 12}, {DFT_GroupAlias, -1}, {DFT_Document, -1}};
    for (const auto& r : reverse) {
        EXPECT_EQ(DocFieldTypeToBlockType(r.fieldType), r.blockType) << r.fieldType;
    }
    EXPECT_EQ(GetBlockNameTemplate(3), KV::MessageText("MSG_VM_BLOCK_NAME_TEMPLATE_ENTRYFIELD"));
    EXPECT_TRUE(GetBlockNameTemplate(13).IsEmpty());
    EXPECT_TRUE(GetBlockNameTemplate(14).IsEmpty());
    EXPECT_THROW(GetBlockNameTemplate(15), KV::CInternalException);
}

TEST_F(ModelFixture, NewFieldsGetTheirClassUidAndAValidName)
{
    AddNode(model.Ptr(), u"Price");
    const struct {
        int type;
        int expectedType;
        bool group;
        bool table;
    } kinds[] = {{DFT_Text, DFT_Text, false, false}, {DFT_Boolean, DFT_Boolean, false, false},
        {DFT_GroupAlias, DFT_Group, true, false}, {DFT_Table, DFT_Table, true, true}};
    // Price is taken in the model and the new nodes are not added to it, so each kind gets the
    // same name, Price_0. A group alias is created as an ordinary group, and a table counts as a
    // group too.
    for (const auto& k : kinds) {
        CPtr<CDocModelNode> node = CreateNamedDocField(k.type, u"Price", u"fld000009", model.Ptr());
        EXPECT_EQ(node->GetType(), k.expectedType);
        EXPECT_EQ(node->IsGroup(), k.group);
        EXPECT_EQ(dynamic_cast<CTableDocField*>(node.Ptr()) != nullptr, k.table);
        EXPECT_EQ(node->GetName(), CUnicodeString(u"Price_0"));
        EXPECT_EQ(node->GetUID(), CUnicodeString(u"fld000009"));
        EXPECT_EQ(node->GetParent(), nullptr); // not added
    }
    EXPECT_THROW(CreateDocField(DFT_Document), KV::CInternalException);
    EXPECT_THROW(CreateDocField(3), KV::CInternalException);
    // Block type 8 has no field type, so the answer is null, not an exception.
    EXPECT_EQ(CreateDocFieldForBlockType(8, u"Picture", u"u", model.Ptr()), nullptr);
    EXPECT_EQ(CreateDocFieldForBlockType(11, u"", u"u", model.Ptr())->GetName(),
        KV::MessageText("MSG_VM_BLOCK_NAME_TEMPLATE_NUMERICFIELD") + u"1");
    EXPECT_EQ(CDocField().GetType(), DFT_Untyped);
}

} // namespace
} // namespace modeltest
