// Blocks groups: the region of the members, resizing the members into a new
// rectangle, membership changes and their undo, and the archive of a group.
#include "BlockListTestTools.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <vector>

using namespace listtest;
using KV::CArray;
using KV::CPtr;
using KV::CRect;

namespace {

// The tests address blocks by their position in the page's list. A group stands directly before
// its members, so after GroupOf the group is at 0 and member i at i + 1.
class BlocksGroup : public CPageFixture {
protected:
    // Adds one block for each rectangle, named from 'A' on, and groups them all. The indexes run
    // from 0, so the list must be empty beforehand. GroupBlocks answers the position of the new
    // group, which At turns into the block.
    CBlocksGroupBlock* GroupOf(const std::vector<CRect>& rects)
    {
        char name = 'A';
        for (const CRect& rect : rects) {
            Add(name++, rect);
        }
        CArray<int> indexes;
        for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
            indexes.Add(i);
        }
        return KV::CheckCast<CBlocksGroupBlock>(At(list->GroupBlocks(indexes)));
    }
    CRect RectOf(int index) const { return KV::CheckCast<CShellBlock>(At(index))->GetBoundingRect(); }
};

// Keeps the bounding rectangle of the old region from each notification, so the number of entries
// counts the changes and each entry shows the state before one. The group is given the recorder's
// address, so it has to be unadvised before the recorder goes out of scope.
struct CRegionRecorder : IBlockNotification {
    void OnRegionChanged(IBlock*, const CRegion& oldRegion) override { oldRects.push_back(GetRegionBoundingRect(oldRegion)); }
    std::vector<CRect> oldRects;
};

TEST_F(BlocksGroup, ResizingLaysTheMembersOutInTheNewRectangle)
{
    struct Case {
        const char* name;
        std::vector<CRect> members;
        CRect target;
        std::vector<CRect> expected;
    };
    // In the wider case the bounds grow from 30 to 60; the second member touches the right side,
    // keeps its width of 10 and lands at 50 to 60. In the larger case the middle member is 20 wide
    // with margins of 40 and 40, a free room of 80. At a width of 200 the free room is 180, so
    // each margin becomes 90 and the member lies at 90 to 110.
    const std::vector<Case> cases = {
        {"wider: sides stay on their sides", {{0, 0, 10, 10}, {20, 0, 30, 10}}, {0, 0, 60, 10},
            {{0, 0, 10, 10}, {50, 0, 60, 10}}},
        {"larger: a free member's margins scale by the free room",
            {{0, 0, 10, 10}, {90, 90, 100, 100}, {40, 40, 60, 60}}, {0, 0, 200, 200},
            {{0, 0, 10, 10}, {190, 190, 200, 200}, {90, 90, 110, 110}}},
        {"moved", {{0, 0, 10, 10}, {20, 0, 30, 10}}, {100, 50, 130, 60}, {{100, 50, 110, 60}, {120, 50, 130, 60}}},
        {"narrower: a member wider than the group is cut", {{0, 0, 40, 10}, {0, 10, 10, 20}}, {0, 0, 20, 20},
            {{0, 0, 20, 10}, {0, 10, 10, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework calls these once for the whole test, but each case needs an empty list and
        // a fresh stack, because GroupOf counts its positions from 0.
        TearDown();
        SetUp();
        CBlocksGroupBlock* group = GroupOf(c.members);
        // Attached only after grouping, so that the one undo below takes back the resize and not
        // the making of the group.
        Attach();
        CRect bounds;
        for (const CRect& rect : c.members) {
            bounds.UnionRect(bounds, rect);
        }
        EXPECT_EQ(group->GetBoundingRect(), bounds);
        CRegionRecorder recorder;
        group->Advise(&recorder, 0);
        group->SetRegionRect(c.target);
        group->Unadvise(&recorder);
        for (int i = 0; i < static_cast<int>(c.expected.size()); ++i) {
            EXPECT_EQ(RectOf(i + 1), c.expected[i]) << "member " << i;
        }
        // One entry, although several members were laid out: the group reports the resize once,
        // with its bounds from before. The recorder is already unadvised, so the undo and redo
        // below add nothing.
        EXPECT_EQ(recorder.oldRects, std::vector<CRect>{bounds});
        stack->Undo();
        for (int i = 0; i < static_cast<int>(c.members.size()); ++i) {
            EXPECT_EQ(RectOf(i + 1), c.members[i]) << "member " << i;
        }
        stack->Redo();
        EXPECT_EQ(RectOf(1), c.expected[0]);
    }
}

TEST_F(BlocksGroup, AResizeBelowAMembersMinimumSizeChangesNothing)
{
    CBlocksGroupBlock* group = GroupOf({{0, 0, 10, 10}, {20, 0, 30, 10}});
    // The target is 6 wide, so this member would be cut from 10 to at most 6, below its minimum of
    // 8.
    KV::CheckCast<CNamedBlock>(At(1))->minSize = KV::CSize(8, 8);
    Attach();
    CRegionRecorder recorder;
    group->Advise(&recorder, 0);
    group->SetRegionRect(CRect(0, 0, 6, 10));
    group->Unadvise(&recorder);
    EXPECT_EQ(RectOf(1), CRect(0, 0, 10, 10));
    EXPECT_EQ(RectOf(2), CRect(20, 0, 30, 10));
    // The refusal is silent: no exception, no notification and no undo step. The second member has
    // no such limit here but must stay in place as well.
    EXPECT_TRUE(recorder.oldRects.empty());
    EXPECT_FALSE(stack->CanUndo());

    // An equal region changes nothing either.
    group->SetRegionRect(CRect(0, 0, 30, 10));
    EXPECT_FALSE(stack->CanUndo());
}

// A member group that refuses to lay its own members out refuses the whole
// resize; no member is left half resized.
TEST_F(BlocksGroup, AMemberGroupThatRefusesStopsTheWholeResize)
{
    Add('B', CRect(0, 0, 10, 10));
    Add('C', CRect(0, 10, 30, 20))->minSize = KV::CSize(25, 1);
    Add('A', CRect(40, 0, 50, 10));
    // The list goes from B C A to G B C A. The next call groups the inner group at 0 with A at 3
    // and puts the outer group in front, which gives G G B C A.
    list->GroupBlocks(Indexes({0, 1}));
    list->GroupBlocks(Indexes({0, 3}));
    ASSERT_EQ(Names(), "GGBCA");
    auto* outer = KV::CheckCast<CBlocksGroupBlock>(At(0));
    Attach();
    // The inner group is 30 wide and would be cut to 20. C spans its whole width and would become
    // 20 wide, under its minimum of 25, so the refusal comes from one level further down.
    outer->SetRegionRect(CRect(0, 0, 20, 20));
    EXPECT_EQ(RectOf(4), CRect(40, 0, 50, 10));
    EXPECT_EQ(RectOf(3), CRect(0, 10, 30, 20));
    EXPECT_FALSE(stack->CanUndo());

    // Within the limits the nested members follow.
    outer->SetRegionRect(CRect(0, 0, 40, 20));
    EXPECT_EQ(RectOf(4), CRect(30, 0, 40, 10));
    EXPECT_EQ(RectOf(2), CRect(0, 0, 10, 10));
    EXPECT_EQ(RectOf(3), CRect(0, 10, 30, 20));
}

// Scaling rounds down and cannot be inverted: undo and redo give every member,
// nested ones too, back the very region it had, not a region laid out anew.
TEST_F(BlocksGroup, UndoingAResizeRestoresEveryMemberExactly)
{
    // A region of two rectangles with different widths, so its inner edge at 10 lies on neither
    // side of the block and has to be scaled.
    CRegion stepped;
    stepped.Add(CRect(0, 0, 10, 10));
    stepped.Add(CRect(0, 10, 30, 20));
    Add('S', CRect(0, 0, 1, 1))->SetRegion(stepped);
    Add('B', CRect(40, 0, 50, 10));
    Add('C', CRect(60, 5, 67, 16));
    list->GroupBlocks(Indexes({0, 1}));    // G S B C
    list->GroupBlocks(Indexes({0, 3}));    // G G S B C
    ASSERT_EQ(Names(), "GGSBC");
    auto* outer = KV::CheckCast<CBlocksGroupBlock>(At(0));
    Attach();

    // Positions 2 to 4 are S, B and C. The two groups in front are left out, as their regions come
    // from their members.
    std::vector<CRegion> before;
    for (int i = 2; i < 5; ++i) {
        CRegion region;
        At(i)->GetRegion(region);
        before.push_back(region);
    }
    CRegionRecorder recorder;
    outer->Advise(&recorder, 0);
    // The height goes from 20 to 13, so the inner edge moves to 10 * 13 / 20 = 6.5, rounded down
    // to 6. Scaling back would give 6 * 20 / 13, rounded down to 9 and not 10.
    outer->SetRegionRect(CRect(0, 0, 60, 13)); // S scales to {0,0,10,6}{0,6,30,13}
    std::vector<CRegion> after;
    for (int i = 2; i < 5; ++i) {
        CRegion region;
        At(i)->GetRegion(region);
        after.push_back(region);
    }
    // If the resize had changed nothing, before and after would be equal and the rounds below
    // would prove nothing.
    ASSERT_FALSE(AreRegionsEqual(after[0], before[0]));

    // The second round checks that the steps recorded by undo and redo themselves are still exact.
    for (int round = 0; round < 2; ++round) {
        stack->Undo();
        for (int i = 0; i < 3; ++i) {
            CRegion region;
            At(i + 2)->GetRegion(region);
            EXPECT_TRUE(AreRegionsEqual(region, before[i])) << "undo " << round << ", member " << i;
        }
        stack->Redo();
        for (int i = 0; i < 3; ++i) {
            CRegion region;
            At(i + 2)->GetRegion(region);
            EXPECT_TRUE(AreRegionsEqual(region, after[i])) << "redo " << round << ", member " << i;
        }
    }
    outer->Unadvise(&recorder);
    // The group tells its listeners of every change, undo and redo included.
    EXPECT_EQ(recorder.oldRects.size(), 5u);
}

TEST_F(BlocksGroup, MovingAGroupMovesItsMembers)
{
    CBlocksGroupBlock* group = GroupOf({{0, 0, 10, 10}, {20, 0, 30, 10}});
    Attach();
    group->MoveRegion(KV::CPoint(5, 7));
    EXPECT_EQ(RectOf(1), CRect(5, 7, 15, 17));
    EXPECT_EQ(RectOf(2), CRect(25, 7, 35, 17));
    stack->Undo();
    EXPECT_EQ(RectOf(1), CRect(0, 0, 10, 10));
}

TEST_F(BlocksGroup, MembershipAndItsUndo)
{
    CNamedBlock* a = Add('A', CRect(0, 0, 10, 10));
    CNamedBlock* b = Add('B', CRect(20, 0, 30, 10));
    CNamedBlock* c = Add('C', CRect(0, 20, 10, 30));
    Attach();
    // This group is made directly and not through the list, so it has to be given the undo stack
    // by hand.
    CPtr<CBlocksGroupBlock> group(new CBlocksGroupBlock(page.Ptr()));
    group->SetUndoStack(stack.Ptr());
    EXPECT_FALSE(group->HasMembers());
    CRegion region;
    group->GetRegion(region);
    EXPECT_TRUE(region.IsEmpty());

    CRegionRecorder recorder;
    group->Advise(&recorder, 0);
    CArray<IBlock*> blocks;
    blocks.Add(a);
    blocks.Add(b);
    blocks.Add(c);
    group->SetMembers(blocks);
    // The group had no members, so its old region was empty and the recorded rectangle is the
    // empty one.
    EXPECT_EQ(recorder.oldRects, std::vector<CRect>{CRect()});
    EXPECT_EQ(group->GetBoundingRect(), CRect(0, 0, 30, 30));
    EXPECT_EQ(b->GetParent(), static_cast<IBlocksGroup*>(group.Ptr()));
    // Members can be set only while the group has none; changing them means removing the old ones
    // first.
    EXPECT_THROW(group->SetMembers(blocks), KV::CInternalException);

    group->DetachMember(b);
    EXPECT_FALSE(b->HasParent());
    EXPECT_EQ(group->GetMemberCount(), 2);
    // B alone reached out to 30 on the right, so the bounds shrink to the 10 that A and C take up.
    EXPECT_EQ(group->GetBoundingRect(), CRect(0, 0, 10, 30));
    EXPECT_THROW(group->DetachMember(b), KV::CInternalException);
    stack->Undo();
    EXPECT_EQ(group->GetMemberCount(), 3);
    // Undo puts B back between A and C and not at the end, so the order of the members survives.
    EXPECT_EQ(group->GetMember(1), static_cast<IBlock*>(b));
    EXPECT_EQ(b->GetParent(), static_cast<IBlocksGroup*>(group.Ptr()));

    // The second undo takes back SetMembers itself, and the blocks lose their parent along with
    // it.
    stack->Undo();
    EXPECT_FALSE(group->HasMembers());
    EXPECT_FALSE(a->HasParent());
    EXPECT_FALSE(c->HasParent());
    stack->Redo();
    EXPECT_EQ(group->GetMemberCount(), 3);

    CArray<IBlock*> removed;
    group->RemoveAllMembers(removed);
    EXPECT_EQ(removed.Size(), 3);
    EXPECT_EQ(removed[2], static_cast<IBlock*>(c));
    EXPECT_FALSE(a->HasParent());
    // The refused call records nothing, so the next undo still takes back the removal that worked.
    EXPECT_THROW(group->RemoveAllMembers(removed), KV::CInternalException);
    stack->Undo();
    EXPECT_EQ(group->GetMember(0), static_cast<IBlock*>(a));
    EXPECT_EQ(group->GetMember(2), static_cast<IBlock*>(c));
    group->Unadvise(&recorder);

    // A block belongs to one group only.
    CPtr<CBlocksGroupBlock> second(new CBlocksGroupBlock(page.Ptr()));
    EXPECT_THROW(second->SetMembers(blocks), KV::CInternalException);
    EXPECT_THROW(group->CopyAttributesFrom(a), KV::CInternalException);
}

TEST_F(BlocksGroup, AllMembersListsNestedMembersAfterTheirGroup)
{
    AddAll("ABCD");
    list->GroupBlocks(Indexes({2, 3}));    // A B G C D
    // The second call groups A, B and the inner group at 2, so the inner group becomes the third
    // member of the outer one.
    list->GroupBlocks(Indexes({0, 1, 2})); // G A B G C D
    CArray<IBlock*> all;
    // GetAllMembers appends to the array and keeps what is in it, so the outer group put in here
    // comes first in the names.
    all.Add(At(0));
    KV::CheckCast<IBlocksGroup>(At(0))->GetAllMembers(all);
    std::string names;
    for (IBlock* block : all) {
        names += NameOf(block);
    }
    EXPECT_EQ(names, "GABGCD");
    EXPECT_EQ(KV::CheckCast<IBlocksGroup>(At(0))->GetMemberBlock(2), At(3));
}

TEST_F(BlocksGroup, ALoadedGroupWaitsForItsMembers)
{
    GroupOf({{0, 0, 10, 10}, {20, 0, 30, 10}});
    const std::vector<std::uint8_t> bytes = StoreBytes([&](KV::CArchive& archive) { At(0)->Serialize(archive); });

    CPtr<CFormLayout> other = MakePage();
    auto* otherList = KV::CheckCast<CShellBlocks>(other->GetBlocks());
    CPtr<CBlocksGroupBlock> loaded(new CBlocksGroupBlock(other.Ptr()));
    LoadBytes(bytes, [&](KV::CArchive& archive) { loaded->Serialize(archive); });
    EXPECT_EQ(loaded->GetId(), At(0)->GetId());
    // Until its members are attached the group knows only their positions. Asking for its region
    // or member count throws, while HasMembers simply answers no.
    EXPECT_FALSE(loaded->IsComplete());
    CRegion region;
    EXPECT_THROW(loaded->GetRegion(region), KV::CInternalException);
    EXPECT_THROW(loaded->GetMemberCount(), KV::CInternalException);
    EXPECT_FALSE(loaded->HasMembers());

    // The positions are those of the members in the list: 1 and 2.
    for (char name : std::string("XYZ")) {
        CPtr<CShellBlock> block = CreateBlock(BT_StaticText, other.Ptr());
        KV::CheckCast<CNamedBlock>(block.Ptr())->name = name;
        block->SetRegionRect(CRect(0, 0, 10, 10));
        otherList->InsertBlockAt(otherList->GetCount(), block.Ptr());
    }
    // The positions are looked up in the list of the group's own page, so the blocks must be
    // inserted before this call. X stands at 0 and is passed over.
    loaded->ReattachMembers();
    EXPECT_TRUE(loaded->IsComplete());
    EXPECT_EQ(NameOf(loaded->GetMember(0)), 'Y');
    EXPECT_EQ(NameOf(loaded->GetMember(1)), 'Z');
    EXPECT_THROW(loaded->ReattachMembers(), KV::CInternalException);

    // A negative member count is damage.
    std::vector<std::uint8_t> damaged = bytes;
    // The archive ends with the member count and two positions of four bytes each, 12 bytes in
    // all. Four bytes of 0xFF make the count -1.
    const std::size_t countAt = damaged.size() - 12;
    damaged[countAt] = damaged[countAt + 1] = damaged[countAt + 2] = damaged[countAt + 3] = 0xFF;
    CPtr<CBlocksGroupBlock> broken(new CBlocksGroupBlock(other.Ptr()));
    try {
        LoadBytes(damaged, [&](KV::CArchive& archive) { broken->Serialize(archive); });
        ADD_FAILURE() << "loaded";
    } catch (const std::exception& e) {
        EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_BAD_ARCHIVE")));
    }
}

} // namespace
