// Renaming a block's data-model field after a text: when the field takes the
// name, when it keeps its own, the rename flag while the rename runs, and the
// undo of the rename. Also the rule-field adaptor base that field blocks hand
// to their rules.
#include "BlockKindsTestTools.h"

#include "Form/Blocks/FieldRename.h"
#include "Form/Blocks/RuleField.h"

using KV::CRect;
using KV::CUnicodeString;

namespace {

// Notes, for every node change the model tells, whether the renamed block and
// another block bound to the same field have their rename flag set.
class CRenameWatcher : public INodesNotification {
public:
    CRenameWatcher(CShellBlock* renamed, CShellBlock* other) : renamed(renamed), other(other) {}
    void OnNodeAdded(CDocModelNode*) override {}
    void OnNodeRemoved(CDocModelNode*) override {}
    void OnNodeChanged(CDocModelNode*) override
    {
        seen += std::string(renamed->IsRenamingField() ? "renaming" : "idle") + "/" +
            (other->IsRenamingField() ? "renaming" : "idle") + " ";
    }

    CShellBlock* renamed;
    CShellBlock* other;
    std::string seen;
};

class FieldRename : public kindtest::CKindFixture {
protected:
    void SetUp() override
    {
        CKindFixture::SetUp();
        application = std::make_unique<kindtest::CApplicationDouble>();
        application->AddField(u"Sibling");
        field = application->AddField(u"Name");
        block = Create<CShellBlock>(BT_EntryField, CRect(0, 0, 300, 60));
        block->BindToModelField(nullptr, field->GetUID());
    }
    void TearDown() override
    {
        application.reset();
        CKindFixture::TearDown();
    }

    std::unique_ptr<kindtest::CApplicationDouble> application;
    CDocModelNode* field = nullptr;
    CShellBlock* block = nullptr;
};

} // namespace

TEST_F(FieldRename, TheFieldTakesTheValidNameOfTheTextAndTheFlag)
{
    RenameBoundFieldFromText(block, u"  Street:  and number ", true);
    EXPECT_EQ(field->GetName(), CUnicodeString(u"Street_ and number"));
    EXPECT_TRUE(field->GetPropagateName());
    EXPECT_FALSE(block->IsRenamingField());

    // The rename is an undoable change of the data model.
    application->stack->Undo();
    EXPECT_EQ(field->GetName(), CUnicodeString(u"Name"));
    EXPECT_FALSE(field->GetPropagateName());
}

TEST_F(FieldRename, SomeTextsLeaveTheFieldItsName)
{
    struct CCase {
        const char* name;
        const char16_t* text;
    };
    const CCase cases[] = {
        {"the name of a sibling", u"Sibling"},
        {"a text whose valid form is a sibling's name", u" Sibling "},
        {"the field's own name, which must not come back numbered", u"Name"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int state = application->stack->GetTopState();
        RenameBoundFieldFromText(block, c.text, false);
        EXPECT_EQ(field->GetName(), CUnicodeString(u"Name"));
        EXPECT_EQ(application->stack->GetTopState(), state);
    }

    // A field whose name drives its captions is never renamed from a text.
    field->SetPropagateNameRaw(true);
    RenameBoundFieldFromText(block, u"Other", false);
    EXPECT_EQ(field->GetName(), CUnicodeString(u"Name"));
}

TEST_F(FieldRename, AnUnboundBlockRenamesNothingAndAFieldMissingFromTheModelIsAnInternalError)
{
    auto* unbound = Create<CShellBlock>(BT_EntryField, CRect(0, 100, 300, 160));
    const int state = application->stack->GetTopState();
    RenameBoundFieldFromText(unbound, u"Anything", false);
    EXPECT_EQ(application->stack->GetTopState(), state);

    unbound->BindToModelField(nullptr, u"fld999999");
    EXPECT_THROW(RenameBoundFieldFromText(unbound, u"Anything", false), KV::CInternalException);
    EXPECT_FALSE(unbound->IsRenamingField());
}

TEST_F(FieldRename, OnlyTheRenamedBlockCarriesTheRenameFlagWhileTheFieldChanges)
{
    auto* other = Create<CShellBlock>(BT_EntryField, CRect(0, 100, 300, 160));
    other->BindToModelField(nullptr, field->GetUID());
    CRenameWatcher watcher(block, other);
    application->model->Advise(&watcher, 0);
    RenameBoundFieldFromText(block, u"Renamed", true);
    application->model->Unadvise(&watcher);
    EXPECT_EQ(watcher.seen, "renaming/idle ");
    EXPECT_FALSE(block->IsRenamingField());
}

TEST(RuleFieldAdaptor, TheBaseAnswersItsBlockAndNoTypedView)
{
    RegisterUndoStackClass();
    testkinds::RegisterTestBlockKinds();
    RegisterBlockKinds();
    KV::CPtr<CFormLayout> page = CreateA4FormLayout(nullptr);
    KV::CPtr<CShellBlock> checkmark = ConstructBlock(BT_Checkmark, page.Ptr());
    KV::CPtr<CRuleField> adaptor(new CRuleField(checkmark.Ptr()));
    EXPECT_EQ(adaptor->GetBlock(), static_cast<IBlock*>(checkmark.Ptr()));
    EXPECT_EQ(adaptor->GetTextField(), nullptr);
    EXPECT_EQ(adaptor->GetDateTimeField(), nullptr);
    EXPECT_EQ(adaptor->GetNumericField(), nullptr);
    EXPECT_EQ(adaptor->GetFieldKind(), 0);
    EXPECT_THROW(CRuleField(nullptr), KV::CInternalException);
}
