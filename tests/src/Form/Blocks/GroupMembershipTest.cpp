// The membership of group blocks: which blocks join a group when it is made
// and when blocks move (frame edges, table cells, nesting, blocks that did not
// move), labels following their entry fields in and out, texts put back, the
// fields of members moving between group fields, the block order of members,
// the release of members before a group is deleted, and that every run
// undoes in one step and the join tests change nothing.
#include "GroupTestTools.h"

#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/NodeNames.h"
#include "Form/BlocksLinks.h"

using KV::CArray;
using KV::CPtr;
using KV::CRect;
using KV::CUnicodeString;

namespace {

class GroupMembership : public grouptest::CGroupFixture {
protected:
    // The blocks moved to their rectangles, then the page's groups, last to
    // first, taking in those that now lie inside them, as the page view does
    // after a move.
    void Move(const std::vector<std::pair<CBaseBlock*, CRect>>& moves)
    {
        CArray<IBlock*> blocks;
        CArray<CRect> before;
        for (const auto& [block, rect] : moves) {
            blocks.Add(block);
            before.Add(block->GetBoundingRect());
            block->SetRegionRect(rect);
        }
        IBlocks* list = page->GetBlocks();
        for (int i = list->GetCount() - 1; i >= 0; --i) {
            if (list->GetAt(i)->GetBlockType() == BT_Group) {
                KV::CheckCast<CGroupBlock>(list->GetAt(i))->LinkBlocksInside(false, &blocks, &before);
            }
        }
    }

    static std::vector<CBaseBlock*> members(const CGroupBlock* group)
    {
        CArray<CBaseBlock*> found;
        group->GetMembers(found);
        return std::vector<CBaseBlock*>(found.begin(), found.end());
    }

    int position(const IBlock* block) { return KV::CheckCast<CShellBlocks>(page->GetBlocks())->IndexOf(block); }

    static bool inside(const CRect& rect, const CRect& frame)
    {
        return rect.left >= frame.left && rect.top >= frame.top && rect.right <= frame.right &&
               rect.bottom <= frame.bottom;
    }

    // A group field of the document under the parent (the document when null).
    static CDocModelNode* AddGroupField(kindtest::CApplicationDouble& application, const CUnicodeString& name,
        CDocModelNode* parent = nullptr)
    {
        CDocModelNode* owner = parent != nullptr ? parent : application.model.Ptr();
        CPtr<CDocModelNode> node = CreateNamedDocField(DFT_Group, name, application.model->GenerateFieldId(), owner);
        owner->GetChildren()->Add(node.Ptr());
        return node.Ptr();
    }
};

TEST_F(GroupMembership, ANewGroupTakesInTheBlocksWithinItsFrameInOneUndoStep)
{
    CBaseBlock* onFrame = NewBlock(BT_Frame, CRect(100, 110, 200, 200));
    CBaseBlock* corner = NewBlock(BT_Frame, CRect(900, 900, 1000, 1000));
    CBaseBlock* oneOut = NewBlock(BT_Frame, CRect(99, 500, 200, 600));
    CBaseBlock* inCell = NewBlock(BT_Frame, CRect(300, 300, 400, 400));
    CPtr<CShellBlock> table = ConstructBlock(BT_Table, page.Ptr());
    inCell->SetParent(KV::CheckCast<IBlocksGroup>(table.Ptr()));
    CGroupBlock* group = NewGroup(CRect(100, 100, 1000, 1000));
    ASSERT_EQ(group->GetFrameRect(), CRect(100, 110, 1000, 1000));

    Command([&] { group->LinkBlocksInside(true, nullptr, nullptr); });
    EXPECT_EQ(members(group), (std::vector<CBaseBlock*>{onFrame, corner}));
    EXPECT_FALSE(IsMemberOf(oneOut, group));
    EXPECT_FALSE(IsMemberOf(inCell, group));
    // Members are drawn over their group.
    EXPECT_GT(position(onFrame), position(group));
    EXPECT_GT(position(corner), position(group));
    EXPECT_EQ(group->GetMembersBoundingRect(), CRect(100, 100, 1000, 1000));

    stack->Undo();
    EXPECT_TRUE(members(group).empty());
    EXPECT_LT(position(onFrame), position(group));
    inCell->SetParent(static_cast<IBlocksGroup*>(nullptr));
}

TEST_F(GroupMembership, NestedGroupsTakeMovedBlocksIntoTheInnermostOnly)
{
    CGroupBlock* outer = NewGroup(CRect(100, 100, 1500, 1500));
    CBaseBlock* early = NewBlock(BT_Frame, CRect(300, 300, 400, 400));
    CGroupBlock* inner = NewGroup(CRect(200, 200, 800, 800));
    outer->LinkBlocksInside(true, nullptr, nullptr);
    EXPECT_TRUE(IsMemberOf(inner, outer));
    EXPECT_TRUE(IsMemberOf(early, outer));
    // The inner group takes the block from the outer one, which it lies in.
    inner->LinkBlocksInside(true, nullptr, nullptr);
    EXPECT_TRUE(IsMemberOf(early, inner));
    EXPECT_EQ(GetOtherGroup(early, inner), nullptr);
    EXPECT_EQ(FindInnermostGroup(early), inner);
    EXPECT_GT(position(early), position(inner));
    EXPECT_GT(position(inner), position(outer));

    CBaseBlock* moved = NewBlock(BT_Frame, CRect(1600, 1600, 1700, 1700));
    Command([&] { Move({{moved, CRect(300, 500, 400, 600)}}); });
    EXPECT_TRUE(IsMemberOf(moved, inner));
    EXPECT_EQ(members(outer), std::vector<CBaseBlock*>{inner});
    // Moved on within the outer group only: it changes groups.
    Command([&] { Move({{moved, CRect(1000, 1000, 1100, 1100)}}); });
    EXPECT_TRUE(IsMemberOf(moved, outer));
    stack->Undo();
    EXPECT_TRUE(IsMemberOf(moved, inner));
    EXPECT_EQ(moved->GetBoundingRect(), CRect(300, 500, 400, 600));
    // Out of both: it belongs to none.
    Move({{moved, CRect(1600, 1600, 1700, 1700)}});
    EXPECT_EQ(GetParentGroup(moved), nullptr);
    EXPECT_THROW(FindInnermostGroup(moved), KV::CInternalException);
}

// The groups around a block are looked up among the page's groups, which the
// list keeps as groups leave and come back; between two groups that overlap
// the later one in the list wins, as the list order changes.
TEST_F(GroupMembership, TheInnermostGroupFollowsGroupsLeavingTheListAndItsOrder)
{
    CGroupBlock* outer = NewGroup(CRect(100, 100, 1500, 1500));
    CGroupBlock* left = NewGroup(CRect(200, 200, 800, 800));
    CGroupBlock* right = NewGroup(CRect(500, 200, 1100, 800));
    CBaseBlock* block = NewBlock(BT_Frame, CRect(600, 300, 700, 400));
    auto* list = KV::CheckCast<CShellBlocks>(page->GetBlocks());
    EXPECT_EQ(FindInnermostGroup(block), right);

    Command([&] { list->DeleteAt(position(right)); });
    EXPECT_EQ(FindInnermostGroup(block), left);
    Command([&] { list->DeleteAt(position(left)); });
    EXPECT_EQ(FindInnermostGroup(block), outer);
    stack->Undo();
    stack->Undo();
    EXPECT_EQ(FindInnermostGroup(block), right);

    Command([&] { list->MoveBlock(position(left), list->GetCount() - 1); });
    EXPECT_EQ(FindInnermostGroup(block), left);
    stack->Undo();
    EXPECT_EQ(FindInnermostGroup(block), right);
}

TEST_F(GroupMembership, ABlockWhoseRectangleDidNotChangeIsNotCaptured)
{
    CGroupBlock* group = NewGroup(CRect(100, 100, 1000, 1000));
    CBaseBlock* block = NewBlock(BT_Frame, CRect(300, 300, 400, 400));
    CArray<IBlock*> blocks;
    blocks.Add(block);
    CArray<CRect> before;
    before.Add(block->GetBoundingRect());
    group->LinkBlocksInside(false, &blocks, &before);
    EXPECT_FALSE(IsMemberOf(block, group));
    group->LinkBlocksInside(false, &blocks, nullptr);
    EXPECT_TRUE(IsMemberOf(block, group));
    before.Add(CRect());
    EXPECT_THROW(group->LinkBlocksInside(false, &blocks, &before), KV::CInternalException);
}

TEST_F(GroupMembership, LabelsFollowTheirFieldsAndTextsMovedOutAloneComeBack)
{
    CBaseBlock* field = NewBlock(BT_EntryField, CRect(200, 200, 400, 250));
    CBaseBlock* label = NewBlock(BT_StaticText, CRect(1100, 200, 1200, 250));
    CBaseBlock* text = NewBlock(BT_StaticText, CRect(200, 600, 300, 650));
    page->GetLinks().AddLink(field, label);
    EXPECT_EQ(GetFieldLabel(field), label);
    EXPECT_EQ(GetFieldLabel(label), nullptr);
    CGroupBlock* group = NewGroup(CRect(100, 100, 1000, 1000));

    // A group made around a field pulls its label inside the frame.
    Command([&] { group->LinkBlocksInside(true, nullptr, nullptr); });
    EXPECT_TRUE(IsMemberOf(field, group));
    EXPECT_TRUE(IsMemberOf(label, group));
    EXPECT_TRUE(IsMemberOf(text, group));
    EXPECT_EQ(label->GetBoundingRect(), CRect(900, 200, 1000, 250));

    // The label moved out alone goes back inside; so does a plain text.
    Move({{label, CRect(1100, 300, 1200, 350)}, {text, CRect(950, 1200, 1050, 1250)}});
    EXPECT_TRUE(IsMemberOf(label, group));
    EXPECT_TRUE(IsMemberOf(text, group));
    EXPECT_TRUE(inside(label->GetBoundingRect(), group->GetFrameRect()));
    EXPECT_EQ(text->GetBoundingRect(), CRect(900, 950, 1000, 1000));

    // The field moved out takes its label along, in one undo step.
    Command([&] { Move({{field, CRect(1100, 100, 1300, 150)}}); });
    EXPECT_EQ(GetParentGroup(field), nullptr);
    EXPECT_EQ(GetParentGroup(label), nullptr);
    stack->Undo();
    EXPECT_TRUE(IsMemberOf(field, group));
    EXPECT_TRUE(IsMemberOf(label, group));
}

TEST_F(GroupMembership, FieldsMoveUnderTheGroupFieldOnceAllTheirBlocksAreMembers)
{
    kindtest::CApplicationDouble application;
    CDocModelNode* groupField = AddGroupField(application, u"Address");
    CDocModelNode* street = application.AddField(u"Street");
    CBaseBlock* first = NewBlock(BT_EntryField, CRect(200, 200, 400, 250));
    CBaseBlock* second = NewBlock(BT_EntryField, CRect(1200, 200, 1400, 250));
    first->BindToModelField(nullptr, street->GetUID());
    second->BindToModelField(nullptr, street->GetUID());
    CGroupBlock* group = NewGroup(CRect(100, 100, 1000, 1000));
    group->BindToModelField(nullptr, groupField->GetUID());

    group->LinkBlocksInside(true, nullptr, nullptr);
    EXPECT_TRUE(IsMemberOf(first, group));
    EXPECT_EQ(street->GetParent(), application.model.Ptr());
    Move({{second, CRect(500, 200, 700, 250)}});
    EXPECT_TRUE(IsMemberOf(second, group));
    EXPECT_EQ(street->GetParent(), groupField);
    EXPECT_FALSE(street->GetPropagateName());

    // A member leaving takes its field up to the group field's parent.
    Move({{first, CRect(1200, 200, 1400, 250)}});
    EXPECT_EQ(street->GetParent(), application.model.Ptr());
}

TEST_F(GroupMembership, AFieldMovedIntoAGroupFieldTakesANameUniqueThere)
{
    kindtest::CApplicationDouble application;
    CDocModelNode* groupField = AddGroupField(application, u"Address");
    application.AddField(u"Street", groupField);
    CDocModelNode* street = application.AddField(u"Street");
    CBaseBlock* block = NewBlock(BT_EntryField, CRect(200, 200, 400, 250));
    block->BindToModelField(nullptr, street->GetUID());
    CGroupBlock* group = NewGroup(CRect(100, 100, 1000, 1000));
    group->BindToModelField(nullptr, groupField->GetUID());
    group->LinkBlocksInside(true, nullptr, nullptr);
    EXPECT_EQ(street->GetParent(), groupField);
    EXPECT_NE(street->GetName(), CUnicodeString(u"Street"));
    EXPECT_EQ(groupField->GetChildren()->CountByName(street->GetName()), 1);
}

TEST_F(GroupMembership, DeletingANestedGroupHandsItsMembersAndFieldsToTheParentGroup)
{
    kindtest::CApplicationDouble application;
    CDocModelNode* outerField = AddGroupField(application, u"Outer");
    CDocModelNode* innerField = AddGroupField(application, u"Inner", outerField);
    CDocModelNode* amount = application.AddField(u"Amount", innerField);
    CGroupBlock* outer = NewGroup(CRect(100, 100, 1500, 1500));
    CGroupBlock* inner = NewGroup(CRect(200, 200, 800, 800));
    CBaseBlock* kept = NewBlock(BT_EntryField, CRect(300, 300, 500, 350));
    CBaseBlock* deleted = NewBlock(BT_Frame, CRect(300, 500, 400, 600));
    outer->BindToModelField(nullptr, outerField->GetUID());
    inner->BindToModelField(nullptr, innerField->GetUID());
    kept->BindToModelField(nullptr, amount->GetUID());
    outer->LinkBlocksInside(true, nullptr, nullptr);
    inner->LinkBlocksInside(true, nullptr, nullptr);
    ASSERT_TRUE(IsMemberOf(inner, outer));
    ASSERT_TRUE(IsMemberOf(kept, inner));
    ASSERT_EQ(amount->GetParent(), innerField);

    // The frame is deleted with the group; the field stays.
    deleted->GetActivityState().SetSelected(true);
    inner->GetActivityState().SetSelected(true);
    Command([&] { inner->ReleaseMembers(); });
    EXPECT_TRUE(IsMemberOf(kept, outer));
    EXPECT_TRUE(IsMemberOf(deleted, inner));
    EXPECT_EQ(amount->GetParent(), outerField);
    stack->Undo();
    EXPECT_TRUE(IsMemberOf(kept, inner));

    // A selected member group releases its own members first (to its parent
    // group, still there); without a parent group the members keep their links.
    Command([&] { outer->ReleaseMembers(); });
    EXPECT_TRUE(IsMemberOf(inner, outer));
    EXPECT_TRUE(IsMemberOf(kept, outer));
    EXPECT_EQ(amount->GetParent(), application.model.Ptr());
    EXPECT_EQ(innerField->GetParent(), application.model.Ptr());
}

// Asking whether a label's owners would join must not take them out of their
// group when the label then stays out.
TEST_F(GroupMembership, TheJoinTestsChangeNoMembership)
{
    CGroupBlock* outer = NewGroup(CRect(100, 100, 2000, 2000));
    CGroupBlock* inner = NewGroup(CRect(200, 200, 1000, 1000));
    CBaseBlock* insideField = NewBlock(BT_EntryField, CRect(300, 300, 500, 350));
    CBaseBlock* outsideField = NewBlock(BT_EntryField, CRect(1200, 300, 1400, 350));
    CBaseBlock* shared = NewBlock(BT_StaticText, CRect(1500, 1500, 1600, 1550));
    CBlocksLinks& links = page->GetLinks();
    links.AddLink(outer, insideField);
    links.AddLink(insideField, shared);
    links.AddLink(outsideField, shared);

    const CRect before = shared->GetBoundingRect();
    shared->SetRegionRect(CRect(600, 600, 700, 650));
    EXPECT_TRUE(ShouldJoinGroup(insideField, inner, before, true));
    EXPECT_TRUE(HasOwnerOutsideGroup(shared, inner, before, true));
    CArray<IBlock*> blocks;
    blocks.Add(shared);
    CArray<CRect> rects;
    rects.Add(before);
    inner->LinkBlocksInside(false, &blocks, &rects);
    EXPECT_FALSE(IsMemberOf(shared, inner));
    EXPECT_TRUE(IsMemberOf(insideField, outer));

    // A block in two groups is an internal error.
    links.AddLink(inner, insideField);
    EXPECT_THROW(GetParentGroup(insideField), KV::CInternalException);
}

} // namespace
