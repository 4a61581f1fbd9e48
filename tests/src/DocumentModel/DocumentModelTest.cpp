// The document model: field identifiers and their counter, clearing, loading
// through the registered schema loader, and copying nodes between models
// (extracting the fields of some pages, merging with an identifier map).
#include "DocModelTestTools.h"

#include "xml/XmlDom.h"

#include <optional>

namespace modeltest {
namespace {

TEST_F(ModelFixture, IdentifiersAreNumberedAndSkipThoseInUse)
{
    EXPECT_EQ(model->GenerateFieldId(), CUnicodeString(u"fld000001"));
    AddNode(model.Ptr(), u"Taken", DFT_Text, u"fld000002");
    EXPECT_EQ(model->GenerateFieldId(), CUnicodeString(u"fld000003"));
    EXPECT_EQ(model->GetIdCounter(), 3);
    // The counter is not undone and goes past six digits.
    stack->Undo();
    EXPECT_EQ(model->GenerateFieldId(), CUnicodeString(u"fld000004"));

    CPtr<CDocumentModel> big(new CDocumentModel());
    KV::CMemoryFile file;
    {
        KV::CArchive store(file, KV::CArchive::D_Store);
        store << std::int32_t{0} << std::int32_t{999999};
        CPtr<CDocumentModel> empty(new CDocumentModel());
        empty->CDocModelNode::Serialize(store);
    }
    LoadBytes(file.Data(), [&](KV::CArchive& a) { big->Serialize(a); });
    EXPECT_EQ(big->GenerateFieldId(), CUnicodeString(u"fld1000000"));
}

TEST_F(ModelFixture, ClearingEmptiesTheTreeAndRestartsNumberingButKeepsTheName)
{
    model->SetName(u"Invoice", false);
    AddNode(model.Ptr(), u"A", DFT_Text, model->GenerateFieldId());
    AddNode(model.Ptr(), u"B", DFT_Text, model->GenerateFieldId());
    listener.calls.clear();
    model->Clear();
    EXPECT_EQ(Describe(model.Ptr()), "Invoice:9{}");
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"-B", "-A"}));
    EXPECT_EQ(model->GenerateFieldId(), CUnicodeString(u"fld000001"));
    EXPECT_EQ(UndoStep(), 2);
    EXPECT_EQ(Describe(model.Ptr()), "Invoice:9{A:0#fld000001,B:0#fld000002}");
}

// A loader that builds one field, or fails after it.
class CSchemaLoaderDouble : public IDocumentModelSchemaLoader {
public:
    bool HasSchema(const CXmlDomDocument* document) override { return document != nullptr; }
    void Load(const CXmlDomDocument*, CDocumentModel* model) override
    {
        model->Clear();
        model->SetName(u"Loaded model", false);
        AddNode(model, u"Loaded", DFT_Text, u"fld000001");
        if (fail) {
            KV::GenerateCheck(KV::CError("ERR_BAD_ARCHIVE"), u"p1");
        }
    }

    bool fail = false;
};

TEST_F(ModelFixture, LoadingASchemaIsAllOrNothing)
{
    AddNode(model.Ptr(), u"Before");
    CXmlDomDocument document;
    std::optional<KV::CCheckException> refusal;
    EXPECT_FALSE(model->LoadFromXmlSchema(&document, &refusal)); // no loader registered
    CSchemaLoaderDouble loader;
    RegisterDocumentModelSchemaLoader(&loader);
    EXPECT_FALSE(model->LoadFromXmlSchema(nullptr, &refusal)); // no schema: nothing changes
    EXPECT_FALSE(refusal.has_value());
    EXPECT_EQ(Describe(model.Ptr()), "Document:9{Before:0}");

    // Success replaces the tree, told to the listeners and undoable in one step.
    listener.calls.clear();
    EXPECT_TRUE(model->LoadFromXmlSchema(&document, &refusal));
    EXPECT_FALSE(refusal.has_value());
    EXPECT_EQ(Describe(model.Ptr()), "Loaded model:9{Loaded:0#fld000001}");
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"-Before", "~Loaded model", "+Loaded"}));
    EXPECT_EQ(model->FindById(u"fld000001"), model->GetChildren()->GetAt(0));
    stack->Undo();
    EXPECT_EQ(Describe(model.Ptr()), "Document:9{Before:0}");
    stack->Redo();

    // A refusal leaves the model as it was and is handed back.
    loader.fail = true;
    AddNode(model.Ptr(), u"Extra");
    const std::string before = Describe(model.Ptr());
    listener.calls.clear();
    EXPECT_FALSE(model->LoadFromXmlSchema(&document, &refusal));
    EXPECT_EQ(Describe(model.Ptr()), before);
    EXPECT_TRUE(listener.calls.empty());
    ASSERT_TRUE(refusal.has_value());
    EXPECT_TRUE(refusal->Error() == KV::CError("ERR_BAD_ARCHIVE"));
    EXPECT_EQ(refusal->Param(0), CUnicodeString(u"p1"));
    EXPECT_FALSE(model->LoadFromXmlSchema(&document));
    EXPECT_EQ(Describe(model.Ptr()), before);
    RegisterDocumentModelSchemaLoader(nullptr);
}

// A source model: a group G {A, B, H {C}} and a field D.
CPtr<CDocumentModel> SourceModel()
{
    CPtr<CDocumentModel> source(new CDocumentModel());
    CDocModelNode* g = AddNode(source.Ptr(), u"G", DFT_Group, u"fld000010");
    AddNode(g, u"A", DFT_Text, u"fld000001");
    CDocModelNode* b = AddNode(g, u"B", DFT_Date, u"fld000002");
    b->SetPropagateNameRaw(true);
    CDocModelNode* h = AddNode(g, u"H", DFT_Group, u"fld000011");
    KV::CheckCast<CDocField>(AddNode(h, u"C", DFT_Decimal, u"fld000003"))->AddRestriction(FRK_TotalDigits, u"5");
    AddNode(source.Ptr(), u"D", DFT_Boolean, u"fld000004");
    return source;
}

KV::CArray<CUnicodeString> Uids(std::initializer_list<const char16_t*> uids)
{
    KV::CArray<CUnicodeString> list;
    for (const char16_t* uid : uids) {
        list.Add(uid);
    }
    return list;
}

TEST(DocumentModelCopy, ExtractingTakesTheListedFieldsFromTheirCommonGroup)
{
    CPtr<CDocumentModel> source = SourceModel();
    const std::string before = Describe(source.Ptr());
    EXPECT_EQ(CDocumentModel::FindCommonGroup(source.Ptr(), Uids({u"fld000001", u"fld000003"})),
        source->GetChildren()->GetAt(0));
    EXPECT_EQ(CDocumentModel::FindCommonGroup(source.Ptr(), Uids({u"fld000001", u"fld000004"})), source.Ptr());
    EXPECT_TRUE(CDocumentModel::ContainsAllIds(source.Ptr(), Uids({})));
    EXPECT_FALSE(CDocumentModel::ContainsAllIds(source->FindById(u"fld000001"), Uids({})));

    CPtr<CDocumentModel> extract =
        CDocumentModel::ExtractSubModel(Uids({u"fld000001", u"fld000002", u"fld000003"}), source.Ptr());
    // The common group G is not copied; the selected fields of its subgroup H
    // go straight into the new model; copies lose the propagate-name flag.
    EXPECT_EQ(Describe(extract.Ptr()), "Document:9{A:0#fld000001,B:1#fld000002,C:2#fld000003[5=5]}");
    EXPECT_EQ(extract->GetFormFile(), nullptr);
    EXPECT_EQ(Describe(source.Ptr()), before);

    // A selected group comes with its whole subtree.
    extract = CDocumentModel::ExtractSubModel(Uids({u"fld000011", u"fld000004"}), source.Ptr());
    EXPECT_EQ(Describe(extract.Ptr()), "Document:9{H:6#fld000011{C:2#fld000003[5=5]},D:4#fld000004}");
}

TEST(DocumentModelCopy, MergingGivesCollidingFieldsNewIdentifiersAndUniqueNames)
{
    CPtr<CDocumentModel> source = SourceModel();
    CPtr<CDocumentModel> target(new CDocumentModel());
    CPtr<CUndoStack> stack(new CUndoStack());
    target->SetUndoStack(stack.Ptr());
    AddNode(target.Ptr(), u"D", DFT_Text, u"fld000004");
    AddNode(target.Ptr(), u"Other", DFT_Text, u"fld000003");
    stack->Clear();

    CUidMap map;
    MergeDocumentModel(map, source.Ptr(), target.Ptr());
    // C's new identifier skips fld000001 and fld000002, which the copy itself
    // still carries; only the copied node itself loses the propagate-name flag.
    EXPECT_EQ(Describe(target.Ptr()),
        "Document:9{D:0#fld000004,Other:0#fld000003,"
        "G:6#fld000010{A:0#fld000001,B:1#fld000002!,H:6#fld000011{C:2#fld000005[5=5]}},D_0:4#fld000006}");
    EXPECT_EQ(map.GetCount(), 2);
    EXPECT_EQ(map.Get(u"fld000003"), CUnicodeString(u"fld000005"));
    EXPECT_EQ(map.Get(u"fld000004"), CUnicodeString(u"fld000006"));
    // Each copy was added by one undoable addition.
    CUndoEventList applied;
    stack->Undo(applied);
    EXPECT_EQ(applied.Size(), 1);
    EXPECT_EQ(target->GetChildren()->GetCount(), 3);
    target->SetUndoStack(nullptr);

    // A model merged into itself copies what it held, once.
    CPtr<CDocumentModel> self = SourceModel();
    CUidMap selfMap;
    MergeDocumentModel(selfMap, self.Ptr(), self.Ptr());
    EXPECT_EQ(self->GetChildren()->GetCount(), 4);
    EXPECT_EQ(selfMap.GetCount(), 6);
}

TEST(DocumentModelCopy, CopyingNeedsGroupsAndATargetInsideAModel)
{
    CPtr<CDocumentModel> source = SourceModel();
    CPtr<CDocModelNode> loose = CreateDocField(DFT_Group);
    EXPECT_THROW(CDocumentModel::CopyNodes(loose.Ptr(), source.Ptr(), nullptr, nullptr), KV::CInternalException);
    EXPECT_THROW(CDocumentModel::CopyNodes(source->FindById(u"fld000004"), source.Ptr(), nullptr, nullptr),
        KV::CInternalException);
    EXPECT_THROW(CDocumentModel::FindCommonGroup(source->FindById(u"fld000004"), Uids({})), KV::CInternalException);
}

} // namespace
} // namespace modeltest
