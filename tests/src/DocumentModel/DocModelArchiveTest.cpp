// Archives of the data model: the byte form of a field, round trips of a
// whole model (a table comes back with its column fields and rows 1..1, the
// identifier counter goes on), version-0 nodes, and damaged archives refused
// with ERR_BAD_ARCHIVE leaving the model as it was.
#include "DocModelTestTools.h"

#include <cstdint>

namespace modeltest {
namespace {

void AppendInt32(std::string& bytes, std::int32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF));
    }
}

// A short string: its length as a one-byte small value, then UTF-16LE units.
void AppendString(std::string& bytes, const char* text)
{
    const std::string ascii(text);
    bytes.push_back(static_cast<char>(ascii.size() * 2));
    for (char ch : ascii) {
        bytes.push_back(ch);
        bytes.push_back(0);
    }
}

std::string StoreModel(CDocumentModel* model)
{
    return StoreBytes([model](KV::CArchive& archive) { model->Serialize(archive); });
}

// A model with a group, a table with two columns and set rows, a field with
// restrictions, occurrences, flags and a moved-on counter.
CPtr<CDocumentModel> SampleModel()
{
    CPtr<CDocumentModel> model(new CDocumentModel());
    model->SetName(u"Order", false);
    CDocModelNode* group = AddNode(model.Ptr(), u"Customer", DFT_Group, model->GenerateFieldId());
    auto* name = KV::CheckCast<CDocField>(AddNode(group, u"Name", DFT_Text, model->GenerateFieldId()));
    name->AddRestriction(FRK_MaxLength, u"40");
    name->AddRestriction(FRK_Pattern, u"<a&b>");
    name->SetPropagateNameRaw(true);
    auto* table = KV::CheckCast<CTableDocField>(AddNode(model.Ptr(), u"Items", DFT_Table, model->GenerateFieldId()));
    table->SetMinRowsCount(2);
    table->SetMaxRowsCount(9);
    AddNode(table, u"Article", DFT_Text, model->GenerateFieldId());
    CDocModelNode* price = AddNode(table, u"Price", DFT_Decimal, model->GenerateFieldId());
    price->SetMinOccurs(0);
    price->SetMaxOccurs(-1);
    return model;
}

TEST(DocModelArchive, AFieldIsStoredAsAnObjectRecordOfItsParts)
{
    CPtr<CDocModelNode> field = CreateDocField(DFT_Date);
    field->SetName(u"A", false);
    field->SetId(u"u");
    KV::CheckCast<CDocField>(field)->AddRestriction(FRK_MinLength, u"1");
    const std::string bytes = StoreBytes([&](KV::CArchive& archive) { archive.WriteObject(field.Ptr()); });

    std::string expected;
    AppendString(expected, "Velmora.CDocField");
    AppendInt32(expected, 0); // the field's version
    AppendInt32(expected, 1); // the node part's version
    AppendString(expected, "A");
    AppendString(expected, "u");
    expected.push_back(2);    // type 1 as a small value
    AppendInt32(expected, 1); // minimum occurrences
    AppendInt32(expected, 1); // maximum occurrences
    expected.push_back(0);    // the propagate-name flag
    AppendInt32(expected, 0); // the restriction list's version
    AppendInt32(expected, 1); // its count
    AppendInt32(expected, 0); // the restriction's version
    expected.push_back(16);   // kind 8
    AppendString(expected, "1");
    EXPECT_EQ(bytes, expected);
}

TEST(DocModelArchive, AModelComesBackWithItsTreeAndCounter)
{
    CPtr<CDocumentModel> model = SampleModel();
    const std::string bytes = StoreModel(model.Ptr());

    CPtr<CDocumentModel> loaded(new CDocumentModel());
    LoadBytes(bytes, [&](KV::CArchive& archive) { loaded->Serialize(archive); });
    // The table comes back with its column fields and its row counts, so a
    // reopened form does not describe its tables anew.
    EXPECT_EQ(Describe(loaded.Ptr()),
        "Order:9{Customer:6#fld000001{Name:0#fld000002![9=40][0=<a&b>]},"
        "Items:8#fld000003<2..9>{Article:0#fld000004,Price:2#fld000005(0..-1)}}");
    EXPECT_EQ(loaded->GetChildren()->GetAt(1)->GetParent(), loaded.Ptr());
    EXPECT_EQ(StoreModel(loaded.Ptr()), bytes);
    // Numbering goes on from the stored counter, and lookups know the new tree.
    EXPECT_EQ(loaded->GenerateFieldId(), CUnicodeString(u"fld000006"));
    EXPECT_TRUE(loaded->HasNodeWithName(u"Price"));
}

// The loaded tree replaces the model's own in its lookups, nested fields
// included, and the lookups follow later changes of the loaded nodes.
TEST(DocModelArchive, LookupsOfALoadedModelKnowOnlyTheLoadedTree)
{
    const std::string bytes = StoreModel(SampleModel().Ptr());
    CPtr<CDocumentModel> model(new CDocumentModel());
    AddNode(model.Ptr(), u"Before", DFT_Text, u"fld000099");
    LoadBytes(bytes, [&](KV::CArchive& archive) { model->Serialize(archive); });

    EXPECT_FALSE(model->HasNodeWithName(u"Before"));
    EXPECT_FALSE(model->HasNodeWithId(u"fld000099"));
    EXPECT_EQ(model->FindById(u"fld000099"), nullptr);
    CDocModelNode* price = model->FindById(u"fld000005");
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(Utf8(price->GetName()), "Price");
    EXPECT_EQ(model->FindByName(u"Name"), model->FindById(u"fld000002"));

    price->SetName(u"Cost", false);
    EXPECT_FALSE(model->HasNodeWithName(u"Price"));
    EXPECT_EQ(model->FindByName(u"Cost"), price);
    CPtr<CDocModelNode> items(model->FindByName(u"Items"));
    items->Detach();
    for (const char16_t* id : {u"fld000003", u"fld000004", u"fld000005"}) {
        EXPECT_FALSE(model->HasNodeWithId(id));
    }
    EXPECT_TRUE(model->HasNodeWithId(u"fld000002"));
}

// The lists of a loaded tree count their names only when first asked; renames,
// additions and removals made before that count as well as those after.
TEST(DocModelArchive, NamesOfLoadedListsAreCountedWhateverChangedBefore)
{
    CPtr<CDocumentModel> source = SampleModel();
    AddNode(source.Ptr(), u"Customer", DFT_Text, u"fld000050");
    const std::string bytes = StoreModel(source.Ptr());
    CPtr<CDocumentModel> model(new CDocumentModel());
    LoadBytes(bytes, [&](KV::CArchive& archive) { model->Serialize(archive); });

    CDocModelNodes* top = model->GetChildren();
    CDocModelNodes* columns = model->FindByName(u"Items")->GetChildren();
    // Changed before any count was asked for.
    model->FindById(u"fld000004")->SetName(u"Price", false);
    AddNode(model.Ptr(), u"Items", DFT_Text, u"fld000060");
    top->Remove(model->FindById(u"fld000050"));

    EXPECT_EQ(top->CountByName(u"Customer"), 1);
    EXPECT_EQ(top->CountByName(u"Items"), 2);
    EXPECT_EQ(columns->CountByName(u"Price"), 2);
    EXPECT_EQ(columns->CountByName(u"Article"), 0);
    EXPECT_EQ(columns->FindByName(u"Price"), 0);
    // Changed after.
    model->FindById(u"fld000005")->SetName(u"Amount", false);
    EXPECT_EQ(columns->CountByName(u"Price"), 1);
    EXPECT_EQ(columns->CountByName(u"Amount"), 1);
    top->RemoveAt(top->FindByName(u"Items"));
    EXPECT_EQ(top->CountByName(u"Items"), 1);
    EXPECT_EQ(top->GetCount(), 2);
}

TEST(DocModelArchive, AVersionZeroNodeReadsWithoutPropagation)
{
    std::string bytes;
    AppendString(bytes, "Velmora.CGroupDocField");
    AppendInt32(bytes, 0); // group
    AppendInt32(bytes, 0); // field
    AppendInt32(bytes, 0); // node part, version 0: no flag byte
    AppendString(bytes, "Old");
    AppendString(bytes, "");
    bytes.push_back(10);   // type 5, the second group code, kept
    AppendInt32(bytes, 1);
    AppendInt32(bytes, 1);
    AppendInt32(bytes, 0); // no children
    AppendInt32(bytes, 0); // restrictions: version
    AppendInt32(bytes, 0); // and count
    CPtr<CDocModelNode> node;
    LoadBytes(bytes, [&](KV::CArchive& archive) { node = archive.ReadObject<CDocModelNode>(); });
    EXPECT_EQ(Describe(node.Ptr()), "Old:5{}");
    EXPECT_FALSE(node->GetPropagateName());
}

// Replaces the four bytes at the position by the value.
std::string Patched(std::string bytes, std::size_t position, std::int32_t value)
{
    std::string four;
    AppendInt32(four, value);
    return bytes.replace(position, 4, four);
}

TEST(DocModelArchive, DamageIsRefusedAndLeavesTheModelAsItWas)
{
    const std::string good = StoreModel(SampleModel().Ptr());
    // Positions found from the content: the model's child count follows its
    // node part's head.
    std::string head;
    AppendInt32(head, 0);
    AppendInt32(head, 5);
    AppendInt32(head, 1);
    AppendString(head, "Order");
    AppendString(head, "");
    head.push_back(18); // type 9
    AppendInt32(head, 1);
    AppendInt32(head, 1);
    ASSERT_EQ(good.compare(0, head.size(), head), 0);
    const std::size_t childCount = head.size();
    std::string restrictionCount;
    AppendInt32(restrictionCount, 2);
    const std::size_t restrictions = good.find(restrictionCount, childCount + 4);
    ASSERT_NE(restrictions, std::string::npos);
    const std::size_t kindOfFirst = restrictions + 8;
    const std::size_t flagOfName = restrictions - 5;

    std::string unknownClass = good;
    unknownClass[childCount + 5 + 2 * 8] = 'X'; // "Velmora.CGroupDocField" becomes "Velmora.XGroupDocField"
    std::string flagTwo = good;
    flagTwo[flagOfName] = 2;
    std::string kindTwelve = good;
    kindTwelve[kindOfFirst] = 24;

    const struct {
        const char* name;
        std::string bytes;
    } damaged[] = {
        {"a negative child count", Patched(good, childCount, -1)},
        {"a child count beyond the file", Patched(good, childCount, 100000)},
        {"a negative restriction count", Patched(good, restrictions, -1)},
        {"a class that is not registered", unknownClass},
        {"a flag byte of 2", flagTwo},
        {"a restriction without kind", kindTwelve},
        {"a negative identifier counter", Patched(good, 4, -5)},
        {"a cut file", good.substr(0, good.size() - 3)},
        {"a negative minimum", Patched(good, head.size() - 8, -1)},
        {"a model type that is no document", [&] {
             std::string bytes = good;
             bytes[head.size() - 9] = 12; // type 6
             return bytes;
         }()},
    };
    CPtr<CDocumentModel> target(new CDocumentModel());
    AddNode(target.Ptr(), u"Kept", DFT_Text, u"fld000001");
    const std::string before = Describe(target.Ptr());
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        EXPECT_TRUE(RaisesCheck([&] { LoadBytes(d.bytes, [&](KV::CArchive& a) { target->Serialize(a); }); },
            "ERR_BAD_ARCHIVE"));
        EXPECT_EQ(Describe(target.Ptr()), before);
        EXPECT_TRUE(target->HasNodeWithName(u"Kept"));
    }
}

TEST(DocModelArchive, NewerVersionsAreRefused)
{
    std::string bytes = StoreModel(SampleModel().Ptr());
    bytes[0] = 1;
    CPtr<CDocumentModel> target(new CDocumentModel());
    EXPECT_TRUE(RaisesCheck([&] { LoadBytes(bytes, [&](KV::CArchive& a) { target->Serialize(a); }); },
        "ERR_BAD_ARCHIVE_VERSION"));
}

TEST(DocModelArchive, NestingDeeperThanAFormCanHoldIsRefused)
{
    // Every group has a child list, and so has the model: a chain of groups
    // one shorter than the limit fills it.
    CPtr<CDocumentModel> model(new CDocumentModel());
    CDocModelNode* group = model.Ptr();
    for (int depth = 1; depth < MaxStoredNodeDepth; ++depth) {
        group = AddNode(group, u"G", DFT_Group);
    }
    const std::string deepest = StoreModel(model.Ptr());
    CPtr<CDocumentModel> loaded(new CDocumentModel());
    LoadBytes(deepest, [&](KV::CArchive& a) { loaded->Serialize(a); }); // at the limit: read
    AddNode(group, u"G", DFT_Group);
    const std::string tooDeep = StoreModel(model.Ptr());
    EXPECT_TRUE(RaisesCheck([&] { LoadBytes(tooDeep, [&](KV::CArchive& a) { loaded->Serialize(a); }); },
        "ERR_BAD_ARCHIVE"));
}

TEST(DocModelArchive, RestrictionsWithoutKindCannotBeStoredOrWritten)
{
    CFieldRestriction none;
    EXPECT_EQ(none.GetKind(), FRK_None);
    EXPECT_THROW(StoreBytes([&](KV::CArchive& a) { none.Serialize(a); }), KV::CInternalException);
    EXPECT_THROW(none.GetXsdFacetText(), KV::CInternalException);
    EXPECT_THROW(CFieldRestriction(13, u"x").GetXsdFacetName(), KV::CInternalException);

    // A value with XML special characters is escaped in the facet and stored as it is.
    CFieldRestriction pattern(FRK_Pattern, u"a<b&c");
    EXPECT_EQ(pattern.GetXsdFacetText(), CUnicodeString(u"\n<xsd:pattern value=\"a&lt;b&amp;c\"/>"));
    CFieldRestriction loaded;
    LoadBytes(StoreBytes([&](KV::CArchive& a) { pattern.Serialize(a); }),
        [&](KV::CArchive& a) { loaded.Serialize(a); });
    EXPECT_TRUE(loaded == pattern);
}

// A table archive of version 0 has no row counts: 1 and 1. Stored counts out
// of range are damage.
TEST(DocModelArchive, TableRowCountsOfEachVersion)
{
    const auto tableBytes = [](int version, int minRows, int maxRows) {
        std::string bytes;
        AppendString(bytes, "Velmora.CTableDocField");
        AppendInt32(bytes, 0); // group
        AppendInt32(bytes, 0); // field
        AppendInt32(bytes, 1); // node part
        AppendString(bytes, "T");
        AppendString(bytes, "t");
        bytes.push_back(16);   // type 8
        AppendInt32(bytes, 1);
        AppendInt32(bytes, 1);
        bytes.push_back(0);    // the propagate-name flag
        AppendInt32(bytes, 0); // no children
        AppendInt32(bytes, 0); // restrictions: version
        AppendInt32(bytes, 0); // and count
        AppendInt32(bytes, version);
        if (version >= 1) {
            AppendInt32(bytes, minRows);
            AppendInt32(bytes, maxRows);
        }
        return bytes;
    };
    CPtr<CDocModelNode> node;
    LoadBytes(tableBytes(0, 0, 0), [&](KV::CArchive& archive) { node = archive.ReadObject<CDocModelNode>(); });
    EXPECT_EQ(Describe(node.Ptr()), "T:8#t<1..1>{}");
    LoadBytes(tableBytes(1, 0, -1), [&](KV::CArchive& archive) { node = archive.ReadObject<CDocModelNode>(); });
    EXPECT_EQ(Describe(node.Ptr()), "T:8#t<0..-1>{}");
    for (const auto& counts : {std::pair{-1, 1}, std::pair{1, -2}}) {
        EXPECT_THROW(LoadBytes(tableBytes(1, counts.first, counts.second),
                         [&](KV::CArchive& archive) { archive.ReadObject<CDocModelNode>(); }),
            KV::CException);
    }
}

} // namespace
} // namespace modeltest
