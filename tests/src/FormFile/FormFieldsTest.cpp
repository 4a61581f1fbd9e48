// The form document's fields and blocks: new fields for blocks, the index of
// blocks by field UID that binding keeps, what a change of the data model
// tells the bound blocks and the owner, the rules of removed definitions, and
// opening an XML form description through a registered reader.
#include "FormFileTestTools.h"

#include "Form/BlockFactory.h"

namespace formtest {
namespace {

// An entry field that records the fields it is told have changed.
class CRecordingField : public testkinds::CTestFieldKind {
public:
    explicit CRecordingField(ILayout* page) : testkinds::CTestFieldKind(page, BT_EntryField) {}
    void OnFieldChanged(CDocModelNode* node) override { changed.push_back(node->GetName().ToUtf8()); }

    std::vector<std::string> changed;
};

KV::CPtr<CShellBlock> createRecordingField(ILayout* page)
{
    return KV::CPtr<CShellBlock>(new CRecordingField(page));
}

struct FormFields : FormFixture {
    FormFields() { previous = RegisterBlockKind(BT_EntryField, &createRecordingField); }
    ~FormFields() override
    {
        form.Clear();
        RegisterBlockKind(BT_EntryField, previous);
    }

    CDocumentModel* Model() const { return form.GetDocumentModel(); }
    CRecordingField* AddField(int pageIndex, int top)
    {
        return KV::CheckCast<CRecordingField>(AddBoundBlock(pageIndex, BT_EntryField, CRect(0, top, 300, top + 60)));
    }

    TCreateBlockFunction previous = nullptr;
};

TEST_F(FormFields, NewFieldsGetAnIdentifierAndTheirPlaceInTheModel)
{
    form.New();
    CDocumentModel* model = Model();
    EXPECT_EQ(CreateBlockField(BT_Frame, model, model), nullptr);
    CDocModelNode* group = CreateBlockField(BT_Group, model, model);
    CDocModelNode* text = CreateBlockFieldNamed(BT_EntryField, model, group, u"Name");
    EXPECT_EQ(group->GetUID(), CUnicodeString(u"fld000001"));
    EXPECT_EQ(text->GetUID(), CUnicodeString(u"fld000002"));
    EXPECT_EQ(text->GetName(), CUnicodeString(u"Name"));
    EXPECT_EQ(text->GetParent(), group);

    // Under a table, a field stays; a table or a group goes to the model.
    CDocModelNode* table = CreateBlockField(BT_Table, model, model);
    EXPECT_EQ(CreateBlockField(BT_DateField, model, table)->GetParent(), table);
    EXPECT_EQ(CreateBlockField(BT_Table, model, table)->GetParent(), static_cast<CDocModelNode*>(model));
    EXPECT_EQ(CreateBlockField(BT_Group, model, table)->GetParent(), static_cast<CDocModelNode*>(model));
    EXPECT_EQ(ErrorOf([&] { CreateBlockField(BT_EntryField, model, nullptr); }), "internal");
}

TEST_F(FormFields, EveryBlockGetsAFieldLastToFirst)
{
    form.New();
    AddBlock(0, BT_EntryField, CRect(0, 0, 300, 60));
    AddBlock(0, BT_Frame, CRect(0, 100, 300, 200));
    AddBlock(0, BT_Checkmark, CRect(0, 300, 40, 340));
    CreateFieldsForAllBlocks(form.GetPages(), &form);
    IBlocks* blocks = form.GetPage(0)->GetBlocks();
    auto uid = [&](int i) { return KV::CheckCast<CShellBlock>(blocks->GetAt(i))->GetFieldUid().ToUtf8(); };
    EXPECT_EQ(uid(0), "fld000002");
    EXPECT_EQ(uid(1), "");
    EXPECT_EQ(uid(2), "fld000001");
    KV::CArray<KV::IObject*> indexed;
    form.GetFieldBlocks(u"fld000002", indexed);
    EXPECT_EQ(indexed.Size(), 1);
}

TEST_F(FormFields, BindingKeepsTheIndexThatTheModelCountsOccurrencesBy)
{
    form.New();
    form.InsertPage(1, false);
    CRecordingField* first = AddField(0, 0);
    const CUnicodeString uid = first->GetFieldUid();
    CShellBlock* second = AddBlock(1, BT_EntryField, CRect(0, 0, 300, 60));
    second->BindToModelField(&form, uid);
    form.GetPage(1)->SetOccurs(0, 3);

    KV::CArray<IBlock*> collected;
    form.CollectBlocksByFieldUID(collected, uid);
    ASSERT_EQ(collected.Size(), 2);
    EXPECT_EQ(collected[0], static_cast<IBlock*>(first));
    EXPECT_EQ(collected[1], static_cast<IBlock*>(second));
    int minimum = 0;
    int maximum = 0;
    Model()->GetFieldOccurrences(uid, false, minimum, maximum);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 4);

    // Unbinding, and undoing the binding, take the block out of the index.
    second->BindToModelField(&form, CUnicodeString());
    Model()->GetFieldOccurrences(uid, false, minimum, maximum);
    EXPECT_EQ(maximum, 1);
    Stack()->Undo();
    Model()->GetFieldOccurrences(uid, false, minimum, maximum);
    EXPECT_EQ(maximum, 4);

    form.CollectBlocksByFieldUID(collected, u"fld999999");
    EXPECT_TRUE(collected.IsEmpty());
    // The index is rebuilt the same from the pages.
    form.BuildFieldIndex();
    KV::CArray<KV::IObject*> indexed;
    form.GetFieldBlocks(uid, indexed);
    EXPECT_EQ(indexed.Size(), 2);
    CFieldIndex index;
    EXPECT_EQ(ErrorOf([&] { AddBlockToFieldIndex(index, first, u""); }), "internal");
}

TEST_F(FormFields, AChangedFieldReachesItsBlocksUntilTheFormIsPublished)
{
    form.New();
    CRecordingField* field = AddField(0, 0);
    CDocModelNode* node = Model()->FindById(field->GetFieldUid());
    field->changed.clear();
    const int changes = owner.changes;
    const int refreshes = owner.refreshes;

    node->SetName(u"Amount", false);
    EXPECT_EQ(field->changed, std::vector<std::string>{"Amount"});
    EXPECT_GT(owner.changes, changes);
    EXPECT_GT(owner.refreshes, refreshes);
    // A rename that carries the name flag reaches the blocks too: they are the
    // ones that take such a name into their captions.
    node->SetName(u"Total", true);
    EXPECT_EQ(field->changed, (std::vector<std::string>{"Amount", "Total"}));

    ASSERT_TRUE(form.Publish());
    node->SetName(u"Sum", false);
    EXPECT_EQ(field->changed.size(), 2u);
}

TEST_F(FormFields, RemovingADefinitionRemovesItsRulesInTheSameUndoStep)
{
    form.New();
    form.InsertPage(1, false);
    CShellBlock* first = AddField(0, 0);
    CShellBlock* second = AddField(1, 0);
    IRuleDef* names = AddRuleDef(u"ListRule", u"Names");
    IRuleDef* amounts = AddRuleDef(u"SpanRule", u"Amounts");
    AddRule(first, names);
    AddRule(first, amounts);
    AddRule(second, names);
    Stack()->Clear();

    form.RemoveRuleDef(names);
    EXPECT_EQ(form.GetRuleDefs()->GetCount(), 1);
    EXPECT_EQ(RuleCount(first), 1);
    EXPECT_EQ(RuleCount(second), 0);

    Stack()->Undo();
    EXPECT_FALSE(Stack()->CanUndo());
    EXPECT_EQ(form.GetRuleDefs()->GetCount(), 2);
    EXPECT_EQ(RuleCount(first), 2);
    EXPECT_EQ(RuleCount(second), 1);
    EXPECT_EQ(KV::CheckCast<CFieldBaseBlock>(second)->GetRules()->GetAt(0)->GetRuleDef(), names);

    Stack()->Redo();
    EXPECT_EQ(RuleCount(first), 1);
    EXPECT_EQ(RuleCount(second), 0);

    // Without any definition every rule goes.
    form.GetRuleDefs()->RemoveAll();
    EXPECT_EQ(RuleCount(first), 1);
    form.PurgeOrphanRules();
    EXPECT_EQ(RuleCount(first), 0);
}

// A reader that builds the given number of pages, or declines, or fails.
struct CFakeReader : IXVMReader {
    static inline int pageCount = 2;
    static inline bool accept = true;
    static inline bool fail = false;

    bool Open(const CUnicodeString&, bool) override { return accept; }
    void ReadForm(CFormFile* form) override
    {
        for (int i = 0; i < pageCount; ++i) {
            form->InsertPage(i, true);
        }
        form->GetPage(0)->CreateBlockInRect(BT_Frame, CRect(0, 0, 100, 100));
        form->SetFormId(u"123456789012");
        if (fail) {
            KV::GenerateCheck(KV::CError("ERR_XML_CANT_FIND_TAG"), u"Page");
        }
    }
};

std::unique_ptr<IXVMReader> createFakeReader()
{
    return std::make_unique<CFakeReader>();
}

TEST_F(FormFields, AnXmlFormDescriptionOpensThroughTheRegisteredReader)
{
    RegisterXVMReader(nullptr);
    EXPECT_EQ(ErrorOf([&] { form.OpenXVM(Path("form.xvm"), true); }), "ERR_VM_BAD_FILE_FORMAT");
    EXPECT_FALSE(form.IsOpen());

    RegisterXVMReader(&createFakeReader);
    recorder.calls.clear();
    form.OpenXVM(Path("form.xvm"), true);
    ASSERT_TRUE(form.IsOpen());
    EXPECT_EQ(form.GetPath(), Path("form.xvm"));
    EXPECT_EQ(form.GetFormId(), CUnicodeString(u"123456789012"));
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"Page 1", "Page 2"}));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"inserted 0 new", "inserted 1 new"}));
    EXPECT_EQ(form.GetPage(1)->GetUndoStack(), Stack());
    EXPECT_FALSE(Stack()->CanUndo());
    EXPECT_EQ(form.GetPageNumberCounter(), 2);
    form.Clear();

    // Declined by the user: closed, not open without pages.
    CFakeReader::accept = false;
    form.OpenXVM(Path("form.xvm"), true);
    EXPECT_FALSE(form.IsOpen());
    EXPECT_EQ(form.GetPageCount(), 0);
    CFakeReader::accept = true;

    // A reading error leaves the form closed and empty.
    CFakeReader::fail = true;
    EXPECT_EQ(ErrorOf([&] { form.OpenXVM(Path("form.xvm"), false); }), "ERR_XML_CANT_FIND_TAG");
    EXPECT_FALSE(form.IsOpen());
    EXPECT_EQ(form.GetPageCount(), 0);
    EXPECT_TRUE(form.GetFormId().IsEmpty());
    CFakeReader::fail = false;
    RegisterXVMReader(nullptr);
}

} // namespace
} // namespace formtest
