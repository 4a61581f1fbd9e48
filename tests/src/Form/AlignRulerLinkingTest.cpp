// Blocks sticking to align rulers: linking the blocks whose edge lies exactly on
// a ruler, unlinking those that moved away, the nearest edge offered while a
// ruler is dragged, and snapping rectangles and points to nearby rulers.
#include "TestBlockKinds.h"

#include "Form/AlignRuler.h"
#include "Form/BlockFactory.h"
#include "Form/BlockList.h"
#include "Form/BlockServices.h"
#include "Form/BlocksLinks.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"

#include <gtest/gtest.h>

#include <vector>

using KV::CArray;
using KV::CPoint;
using KV::CPtr;
using KV::CRect;

namespace {

// A page view in which every ruler has the same half tracker handle.
class CTestPageView : public ICurrentPageView {
public:
    bool GetHandleHalfSize(IBlock*, CPoint& halfSize) override
    {
        halfSize = CPoint(half, half);
        return true;
    }
    KV::rational GetZoomRatio() override { return KV::rational(1, 1); }

    int half = 5; // snap distance 10
};

struct LinkingRulerFixture : ::testing::Test {
    LinkingRulerFixture()
    {
        RegisterUndoStackClass();
        page->SetSize(KV::CSize(2480, 3507));
        page->SetMargins(CRect(0, 0, 2480, 3507));
        page->Initialize();
        RegisterCurrentPageView(&view);
    }
    ~LinkingRulerFixture() override { RegisterCurrentPageView(nullptr); }

    CShellBlocks* list() { return KV::CheckCast<CShellBlocks>(page->GetBlocks()); }

    IBlock* add(int kind, const CRect& rect)
    {
        CPtr<CShellBlock> block = CreateBlock(kind, page.Ptr());
        block->SetRegionRect(rect);
        block->SetId(page->NextBlockId());
        if (IUndoStack* stack = page->GetUndoStack()) {
            block->SetUndoStack(stack);
        }
        list()->InsertBlockAt(list()->GetCount(), block.Ptr());
        return block.Ptr();
    }

    // A ruler one dot thick at the position.
    CAlignRulerBlock* addRuler(int orientation, int position)
    {
        CPtr<CShellBlock> block = CreateBlock(BT_AlignRuler, page.Ptr());
        auto* ruler = KV::CheckCast<CAlignRulerBlock>(block);
        ruler->SetOrientation(orientation);
        ruler->SetRegionRect(orientation == CAlignRulerBlock::O_Vertical ? CRect(position, 0, position + 1, 3507)
                                                                          : CRect(0, position, 2480, position + 1));
        ruler->SetId(page->NextBlockId());
        list()->InsertBlockAt(list()->GetCount(), ruler);
        return ruler;
    }

    // A block in a blocks group with a companion block; the group's own
    // rectangle bounds both.
    IBlock* addGrouped(int kind, const CRect& rect, const CRect& companion)
    {
        IBlock* block = add(kind, rect);
        CArray<int> indexes;
        indexes.Add(list()->IndexOf(block));
        indexes.Add(list()->IndexOf(add(BT_Frame, companion)));
        list()->GroupBlocks(indexes);
        EXPECT_TRUE(block->HasParent());
        return block;
    }

    CBlocksLinks& links() { return page->GetLinks(); }

    // The links as (first, second) pairs, in order.
    std::vector<std::pair<IBlock*, IBlock*>> linkPairs()
    {
        std::vector<std::pair<IBlock*, IBlock*>> pairs;
        for (int i = 0; i < links().GetCount(); ++i) {
            const CBlocksLink link = links().GetLink(i);
            pairs.emplace_back(link.GetFirstBlock(), link.GetSecondBlock());
        }
        return pairs;
    }

    CTestPageView view;
    CPtr<CFormLayout> page{new CFormLayout(nullptr)};
};

std::vector<IBlock*> asVector(const CArray<IBlock*>& blocks)
{
    return std::vector<IBlock*>(blocks.begin(), blocks.end());
}

constexpr int Horizontal = CAlignRulerBlock::O_Horizontal;
constexpr int Vertical = CAlignRulerBlock::O_Vertical;

} // namespace

TEST_F(LinkingRulerFixture, LinksExactlyTheBlocksWhoseEdgeLiesOnTheRuler)
{
    view.half = 500; // a huge snap distance changes nothing about linking
    CAlignRulerBlock* ruler = addRuler(Horizontal, 100);
    IBlock* topOn = add(BT_Frame, CRect(10, 100, 60, 150));
    IBlock* bottomOn = add(BT_EntryField, CRect(70, 40, 120, 100));
    IBlock* oneOff = add(BT_Frame, CRect(130, 101, 180, 150));
    IBlock* grouped = addGrouped(BT_Frame, CRect(200, 100, 250, 150), CRect(200, 40, 250, 90));
    addRuler(Horizontal, 100); // rulers are never linked to rulers
    IBlock* leftOn = add(BT_Anchor, CRect(100, 300, 150, 350)); // its left edge does not count

    CArray<IBlock*> linked;
    ruler->LinkAlignedBlocks(true, nullptr, &linked);
    EXPECT_EQ(asVector(linked), (std::vector<IBlock*>{topOn, bottomOn}));
    EXPECT_EQ(linkPairs(), (std::vector<std::pair<IBlock*, IBlock*>>{{ruler, topOn}, {ruler, bottomOn}}));

    // Linking again adds nothing; a block already linked the other way round
    // counts as linked.
    links().DeleteLink(1);
    links().AddLink(KV::CheckCast<CBaseBlock>(bottomOn), ruler);
    ruler->LinkAlignedBlocks(true, nullptr, &linked);
    EXPECT_EQ(linked.Size(), 2); // appended to, never emptied
    EXPECT_EQ(links().GetCount(), 2);

    // Given candidates only.
    oneOff->SetRegionRect(CRect(130, 100, 180, 150));
    CArray<IBlock*> candidates;
    candidates.Add(grouped);
    candidates.Add(leftOn);
    candidates.Add(oneOff);
    ruler->LinkAlignedBlocks(false, &candidates, nullptr);
    ASSERT_EQ(links().GetCount(), 3);
    EXPECT_EQ(links().GetLink(2).GetSecondBlock(), oneOff);

    EXPECT_THROW(ruler->LinkAlignedBlocks(false, nullptr, nullptr), KV::CInternalException);
}

TEST_F(LinkingRulerFixture, UnlinkingIsUndoable)
{
    CPtr<CUndoStack> stack(new CUndoStack());
    page->SetUndoStack(stack.Ptr());
    CAlignRulerBlock* ruler = addRuler(Vertical, 300);
    IBlock* left = add(BT_Frame, CRect(300, 10, 400, 60));
    IBlock* right = add(BT_Frame, CRect(200, 100, 300, 160));
    {
        CUndoGroupGuard group(stack.Ptr());
        ruler->LinkAlignedBlocks(true, nullptr, nullptr);
    }
    ASSERT_EQ(links().GetCount(), 2);
    stack->Undo();
    EXPECT_EQ(links().GetCount(), 0);
    stack->Redo();
    ASSERT_EQ(links().GetCount(), 2);

    // The left block moves away: only its link goes.
    {
        CUndoGroupGuard group(stack.Ptr());
        left->MoveRegion(CPoint(5, 0));
        ruler->UnlinkNotAligned();
    }
    EXPECT_EQ(linkPairs(), (std::vector<std::pair<IBlock*, IBlock*>>{{ruler, right}}));
    stack->Undo();
    EXPECT_EQ(links().GetCount(), 2);
    EXPECT_GE(links().FindLink(ruler, left), 0);

    CArray<IBlock*> unlinked;
    unlinked.Add(ruler); // emptied first
    {
        CUndoGroupGuard group(stack.Ptr());
        ruler->UnlinkAll(unlinked);
    }
    EXPECT_EQ(unlinked.Size(), 2);
    EXPECT_NE(unlinked.Find(left), -1);
    EXPECT_NE(unlinked.Find(right), -1);
    EXPECT_EQ(links().GetCount(), 0);
    stack->Undo();
    EXPECT_EQ(links().GetCount(), 2);
    page->SetUndoStack(nullptr);
}

TEST_F(LinkingRulerFixture, NearestEdgeWhileARulerIsDragged)
{
    CAlignRulerBlock* ruler = addRuler(Vertical, 1000);
    add(BT_Frame, CRect(193 - 50, 0, 193, 40));   // right edge 7 away
    add(BT_Frame, CRect(205, 50, 260, 90));       // left edge 5 away
    addGrouped(BT_Frame, CRect(201, 100, 240, 140), CRect(150, 300, 160, 340)); // inside a group
    IBlock* linked = add(BT_Frame, CRect(1000, 150, 1040, 190));
    links().AddLink(ruler, KV::CheckCast<CBaseBlock>(linked));
    linked->SetRegionRect(CRect(199, 150, 240, 190)); // linked: never offered
    addRuler(Vertical, 200);                          // rulers are never offered

    EXPECT_EQ(ruler->NearestEdge(CPoint(200, 77)), CPoint(205, AlignRulerNoPosition));
    EXPECT_EQ(ruler->NearestEdge(CPoint(190, 77)), CPoint(193, AlignRulerNoPosition));
    EXPECT_EQ(ruler->NearestEdge(CPoint(600, 77)), CPoint(AlignRulerNoPosition, AlignRulerNoPosition));

    // A horizontal ruler answers in y; the first block found wins a tie.
    CAlignRulerBlock* horizontal = addRuler(Horizontal, 2000);
    add(BT_Frame, CRect(0, 2200, 50, 2295));
    add(BT_Frame, CRect(60, 2305, 90, 2400));
    EXPECT_EQ(horizontal->NearestEdge(CPoint(5, 2300)), CPoint(AlignRulerNoPosition, 2295));
}

TEST_F(LinkingRulerFixture, SnappingOffsetsAndPoints)
{
    const CPoint none(AlignRulerNoOffset, AlignRulerNoOffset);
    EXPECT_EQ(page->SnapOffsetToRulers(CRect(97, 20, 150, 60)), none);
    EXPECT_EQ(page->SnapPointToRulers(CPoint(100, 100)), CPoint(AlignRulerNoPosition, AlignRulerNoPosition));

    addRuler(Vertical, 100);
    EXPECT_EQ(page->SnapOffsetToRulers(CRect(97, 20, 150, 60)), CPoint(3, AlignRulerNoOffset));
    EXPECT_EQ(page->SnapOffsetToRulers(CRect(89, 20, 150, 60)), none); // 11 away

    // The smaller offer wins, whichever ruler makes it; a right or bottom edge
    // is offered when the left or top one is not near.
    addRuler(Vertical, 160);
    addRuler(Horizontal, 70);
    addRuler(Horizontal, 52);
    EXPECT_EQ(page->SnapOffsetToRulers(CRect(95, 55, 152, 62)), CPoint(5, -3));
    EXPECT_EQ(page->SnapOffsetToRulers(CRect(20, 55, 152, 62)), CPoint(8, -3));

    // Points: the closest near ruler; of two as near, the first in the list.
    addRuler(Vertical, 90);
    EXPECT_EQ(page->SnapPointToRulers(CPoint(95, 61)), CPoint(100, 70));
    EXPECT_EQ(page->SnapPointToRulers(CPoint(92, 300)), CPoint(90, AlignRulerNoPosition));
    EXPECT_EQ(page->SnapPointToRulers(CPoint(98, 53)), CPoint(100, 52));
}

TEST_F(LinkingRulerFixture, RefreshingAndLinkingAllRulers)
{
    CAlignRulerBlock* first = addRuler(Horizontal, 100);
    CAlignRulerBlock* second = addRuler(Vertical, 100);
    IBlock* corner = add(BT_Frame, CRect(100, 100, 200, 200));
    IBlock* other = add(BT_Frame, CRect(300, 100, 400, 200));

    CArray<IBlock*> moved;
    moved.Add(corner);
    page->RefreshAlignRulers(true, &moved);
    // Last ruler first.
    EXPECT_EQ(linkPairs(), (std::vector<std::pair<IBlock*, IBlock*>>{{second, corner}, {first, corner}}));

    corner->MoveRegion(CPoint(0, 5));
    page->RefreshAlignRulers(false, nullptr);
    EXPECT_EQ(linkPairs(), (std::vector<std::pair<IBlock*, IBlock*>>{{second, corner}}));
    EXPECT_THROW(page->RefreshAlignRulers(true, nullptr), KV::CInternalException);

    CArray<IBlock*> changed;
    changed.Add(corner); // appended to
    page->LinkAllRulers(true, changed);
    EXPECT_EQ(asVector(changed), (std::vector<IBlock*>{corner, other}));
    EXPECT_EQ(links().GetCount(), 2);

    changed.DeleteAll();
    page->LinkAllRulers(false, changed);
    EXPECT_EQ(asVector(changed), (std::vector<IBlock*>{corner, other}));
    EXPECT_EQ(links().GetCount(), 0);
}

TEST(AlignRulerLinking, TheRulersPageMustBeInitialised)
{
    CPtr<CFormLayout> page(new CFormLayout(nullptr));
    CPtr<CShellBlock> block = ConstructBlock(BT_AlignRuler, page.Ptr());
    auto* ruler = KV::CheckCast<CAlignRulerBlock>(block);
    CArray<IBlock*> unlinked;
    EXPECT_THROW(ruler->LinkAlignedBlocks(true, nullptr, nullptr), KV::CInternalException);
    EXPECT_THROW(ruler->NearestEdge(CPoint(0, 0)), KV::CInternalException);
    EXPECT_THROW(page->SnapPointToRulers(CPoint(0, 0)), KV::CInternalException);
}
