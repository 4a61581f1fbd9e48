// Blocks of the form model bound to fields of the data model: binding through
// the block's undoable BindToModelField puts the block into the form file's
// index, and the field's occurrences follow from the pages of its blocks.
// A small form file stands in for the form document's index.
#include "BlockTestTools.h"
#include "DocModelTestTools.h"

#include "Form/BlockServices.h"

namespace modeltest {
namespace {

using blocktest::CTestPage;
using blocktest::CTestStaticBlock;

// The form file's index of blocks by field UID, as the form document keeps it:
// binding tells the model that the field changed, and the model reads the
// index for occurrences.
class CFormFileDouble : public IFormFileBlockServices, public IDocumentModelOwnerServices {
public:
    explicit CFormFileDouble(CDocumentModel* model) : model(model)
    {
        RegisterFormFileBlockServices(this);
        RegisterDocumentModelOwnerServices(this);
        model->SetFormFile(AsFormFile());
    }
    ~CFormFileDouble() override
    {
        RegisterFormFileBlockServices(nullptr);
        RegisterDocumentModelOwnerServices(nullptr);
    }

    CFormFile* AsFormFile() { return reinterpret_cast<CFormFile*>(this); }

    void RegisterFieldBlock(IBlock* block, const CUnicodeString& uid, CFormFile* file) override
    {
        EXPECT_EQ(file, AsFormFile());
        index.Add(uid, block);
        if (CDocModelNode* node = model->FindById(uid)) {
            model->OnNodeChanged(node);
        }
    }
    void UnregisterFieldBlock(IBlock* block, const CUnicodeString& uid, CFormFile*) override
    {
        index.Remove(uid, static_cast<KV::IObject*>(block));
    }
    IArray<IRuleDef>* GetRuleDefs(CFormFile*) override { return nullptr; }

    void GetFieldBlocks(CFormFile* file, const CUnicodeString& uid, KV::CArray<KV::IObject*>& blocks) override
    {
        EXPECT_EQ(file, AsFormFile());
        index.GetAll(uid, blocks);
    }

    CDocumentModel* model;
    KV::CMap<CUnicodeString, KV::IObject*> index;
};

// A page with its integer identifier and occurrences.
CPtr<CTestPage> Page(int tag, int minimum, int maximum)
{
    CPtr<CTestPage> page(new CTestPage());
    page->SetPageTag(tag);
    page->SetOccurs(minimum, maximum);
    return page;
}

struct BindingFixture : ModelFixture {
    BindingFixture()
    {
        CPtr<CDocModelNode> node = CreateDocFieldForBlockType(BT_EntryField, u"Amount", model->GenerateFieldId(),
            model.Ptr());
        model->GetChildren()->Add(node.Ptr());
        field = node.Ptr();
        for (const CPtr<CTestStaticBlock>& block : {first, second, third}) {
            block->SetUndoStack(stack.Ptr());
        }
        stack->Clear();
        listener.calls.clear();
    }
    ~BindingFixture() override
    {
        for (const CPtr<CTestStaticBlock>& block : {first, second, third}) {
            block->SetUndoStack(nullptr);
        }
    }

    // Occurrences of the field as "min..max".
    std::string Occurrences(bool everyBlock = false)
    {
        int minimum = 0;
        int maximum = 0;
        model->GetFieldOccurrences(field->GetUID(), everyBlock, minimum, maximum);
        return std::to_string(minimum) + ".." + std::to_string(maximum);
    }

    CFormFileDouble formFile{model.Ptr()};
    CDocModelNode* field = nullptr;
    CPtr<CTestPage> pageOne = Page(1, 1, 1);
    CPtr<CTestPage> pageTwo = Page(2, 1, 3);
    CPtr<CTestStaticBlock> first{new CTestStaticBlock(pageOne.Ptr(), BT_EntryField)};
    CPtr<CTestStaticBlock> second{new CTestStaticBlock(pageTwo.Ptr(), BT_EntryField)};
    CPtr<CTestStaticBlock> third{new CTestStaticBlock(pageOne.Ptr(), BT_EntryField)};
};

TEST_F(BindingFixture, OccurrencesFollowThePagesOfTheBoundBlocks)
{
    EXPECT_EQ(field->GetUID(), CUnicodeString(u"fld000001"));
    EXPECT_EQ(Occurrences(), "1..1"); // no block
    first->BindToModelField(formFile.AsFormFile(), field->GetUID());
    EXPECT_EQ(listener.calls, std::vector<std::string>{"~Amount"});
    second->BindToModelField(formFile.AsFormFile(), field->GetUID());
    EXPECT_EQ(Occurrences(), "2..4");
    // A second block on page one counts that page once, unless every block counts.
    third->BindToModelField(formFile.AsFormFile(), field->GetUID());
    EXPECT_EQ(Occurrences(), "2..4");
    EXPECT_EQ(Occurrences(true), "3..5");

    // Undoing the binding takes the block out of the index again.
    stack->Undo();
    stack->Undo();
    EXPECT_EQ(Occurrences(), "1..1");
    EXPECT_TRUE(second->GetFieldUid().IsEmpty());
}

TEST_F(BindingFixture, APageWithoutMaximumLeavesTheFieldWithoutOne)
{
    pageTwo->SetOccurs(0, -1);
    first->BindToModelField(formFile.AsFormFile(), field->GetUID());
    second->BindToModelField(formFile.AsFormFile(), field->GetUID());
    EXPECT_EQ(Occurrences(), "1..-1");
}

TEST_F(BindingFixture, OccurrencesNeedAFormDocumentAndBlocksOfTheFormModel)
{
    // An object in the index that is no block.
    formFile.index.Add(field->GetUID(), model.Ptr());
    EXPECT_THROW(Occurrences(), KV::CInternalException);
    formFile.index.Deletes(field->GetUID());
    model->SetFormFile(nullptr);
    EXPECT_THROW(Occurrences(), KV::CInternalException);
}

} // namespace
} // namespace modeltest
