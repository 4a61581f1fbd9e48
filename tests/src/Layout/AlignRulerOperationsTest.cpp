// The align-ruler operations: creating a ruler with the align-ruler tool,
// moving one with the blocks it carries (feedback geometry, stretching, group
// frames, merging, snapping, undo) and the position popup's text.
#include "EditorToolsTestTools.h"

#include "Form/AlignRuler.h"
#include "Form/BlocksLinks.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/GdiObjectsStorage.h"
#include "Layout/AlignRulerOperations.h"
#include "Layout/EditorTools.h"
#include "Shared/UndoStack/UndoStack.h"

#include <gtest/gtest.h>

using KV::CPoint;
using KV::CRect;
using namespace edittest;

namespace {

// Puts the main tool in place as the view's default, so simulated presses reach it, and adds
// helpers to place rulers and to run a ruler move in steps. A test can look at the page between
// the move and its end.
struct RulerFixture : ToolsFixture {
    RulerFixture()
    {
        view.AddTool(100, new CEditBoxMainTool(&view));
        view.SetDefaultTool(100);
        view.ActivateDefaultTool();
    }
    // Links the new ruler to the blocks already lying on it, so a test must add its blocks first.
    // The page keeps the ruler; the returned pointer owns nothing, and a test that outlives the
    // ruler's removal must hold a reference itself.
    CAlignRulerBlock* Ruler(int orientation, int position)
    {
        // Orientation 1 is a vertical ruler, whose position is an x; otherwise the position is a
        // y.
        const CPoint point = orientation == 1 ? CPoint(position, 0) : CPoint(0, position);
        const KV::CSize size(1, 1);
        KV::CPtr<IBlock> block = page->CreateBlockAt(BT_AlignRuler, &point, &size);
        auto* ruler = KV::CheckCast<CAlignRulerBlock>(block.Ptr());
        ruler->SetOrientation(orientation);
        // Follows the orientation, because that decides which edges lie on the ruler.
        ruler->LinkAlignedBlocks(true, nullptr, nullptr);
        return ruler;
    }
    CRect Box(const IBlock* block) const { return KV::CheckCast<const CShellBlock>(block)->GetBoundingRect(); }
    // FindLink gives an index, negative when there is no link; 0 is a valid link.
    bool Linked(const IBlock* a, const IBlock* b) { return page->GetLinks().FindLink(a, b) >= 0; }
    int RulerCount() const
    {
        int count = 0;
        for (int i = 0; i < Blocks()->GetCount(); ++i) {
            count += Blocks()->GetAt(i)->GetBlockType() == BT_AlignRuler ? 1 : 0;
        }
        return count;
    }
    IUndoStack* Stack() const { return page->GetUndoStack(); }
    // A move of the ruler from its position by the shift, not interactive.
    std::unique_ptr<CDragAlignRulerOperation> MoveRuler(CAlignRulerBlock* ruler, int to, bool interactive = false)
    {
        // The drag starts on the ruler itself and ends at another height too, which has no effect
        // on a vertical ruler. The operation is returned still running, and the caller ends it
        // with Finish or Cancel.
        auto operation = std::make_unique<CDragAlignRulerOperation>(&view, CPoint(ruler->GetPosition(), 10), NoKeys,
            P(ruler), interactive);
        operation->Begin();
        operation->MoveTo(CPoint(to, 500), NoKeys);
        return operation;
    }
    void Finish(CDragOperation& operation)
    {
        KV::CArray<CBoxPresentation*> results;
        operation.Finish(results);
        // A ruler move hands back no presentations.
        EXPECT_EQ(results.Size(), 0);
    }
};

TEST_F(RulerFixture, TwoClicksNearOneGridLineGiveOneRulerSelectedAloneAndLinked)
{
    settings.values.hasGrid = true;
    settings.values.gridWidth = 500; // 59 dots at 300 dots per inch
    settings.values.gridHeight = 500;
    settings.values.autoSnapRulerToBlocks = true;
    IBlock* onLine = Add(BT_Frame, CRect(59, 200, 300, 400));
    IBlock* offLine = Add(BT_Frame, CRect(400, 200, 600, 400));
    // Selected beforehand, so the count of 1 below proves that the new ruler replaces the
    // selection rather than joining it.
    P(offLine)->SetSelected(true, false);
    CAlignRulerTool tool(&view, 1);

    // 62 and 56 are both 3 dots from the grid line at 59, so the second click finds a ruler there
    // already and adds none.
    Click(tool, 62, 700, NoKeys);
    Click(tool, 56, 900, NoKeys);
    ASSERT_EQ(RulerCount(), 1);
    // The newest block is the last one in the list.
    auto* ruler = KV::CheckCast<CAlignRulerBlock>(Blocks()->GetAt(Blocks()->GetCount() - 1));
    EXPECT_EQ(ruler->GetPosition(), 59);
    EXPECT_EQ(ruler->GetOrientation(), 1);
    EXPECT_EQ(view.GetSelectedCount(), 1);
    EXPECT_TRUE(P(ruler)->IsSelected());
    EXPECT_TRUE(Linked(ruler, onLine));
    EXPECT_FALSE(Linked(ruler, offLine));

    // A drag creates where it ends, on the grid; its cursor is the vertical one.
    tool.UpdateOperations(300, 300, NoKeys);
    EXPECT_EQ(tool.GetCursor(), GetGdiObjectsStorage().GetCursor109().GetSafeHandle());
    ASSERT_TRUE(tool.BeginDrag());
    EXPECT_EQ(tool.GetCursor(), GetGdiObjectsStorage().GetCursor111().GetSafeHandle());
    tool.DragTo(CPoint(1000, 700), NoKeys);
    tool.FinishDrag();
    EXPECT_EQ(RulerCount(), 2);
    EXPECT_TRUE(IsRulerAt(page, view.SnapToGrid(CPoint(1000, 0)).x, 1, nullptr));
    EXPECT_FALSE(IsRulerAt(page, view.SnapToGrid(CPoint(1000, 0)).x, 0, nullptr)) << "another orientation";
}

TEST_F(RulerFixture, OnALockedPageOrWithHiddenRulersAPressDoesNothing)
{
    CAlignRulerTool tool(&view, 0);
    // One tool is asked directly for its operations; the other belongs to the view and receives
    // the simulated press.
    view.AddTool(101, new CAlignRulerTool(&view, 0));
    view.SelectTool(101);
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked);
        page->SetPageDefId(locked ? u"123456789012" : u"");
        // Each pass has just one reason to refuse: a locked page with rulers shown, then an
        // unlocked page with rulers hidden.
        settings.values.showAlignRulers = locked; // unlocked: hidden
        tool.UpdateOperations(300, 300, NoKeys);
        EXPECT_EQ(tool.GetClickOperation(), nullptr);
        EXPECT_EQ(tool.GetDragOperation(), nullptr);
        EXPECT_EQ(tool.GetCursor(), CBoxEditorTool::GetStandardCursor());
        Press(300, 300);
        Release(300, 300);
        EXPECT_EQ(RulerCount(), 0);
    }
}

TEST_F(RulerFixture, AMoveShowsItsFeedbackMovesTheChainAndUndoesInOneStep)
{
    IBlock* carried = Add(BT_Frame, CRect(400, 100, 600, 200));
    CAlignRulerBlock* ruler = Ruler(1, 400);
    ASSERT_TRUE(Linked(ruler, carried));
    // Drops what the setup recorded, so that CanUndo speaks only of the moves.
    Stack()->Clear();

    // Released at its start: nothing, not even an empty undo group.
    auto still = MoveRuler(ruler, 400);
    Finish(*still);
    EXPECT_FALSE(Stack()->CanUndo());

    auto operation = MoveRuler(ruler, 500);
    CPoint from;
    CPoint to;
    KV::CArray<KV::CRect> rects;
    operation->GetFeedback(from, to, rects);
    // The line is drawn one dot before the position: 499 for a ruler at 500.
    EXPECT_EQ(from, CPoint(499, 0));
    RECT client{0, 0, 0, 0};
    ::GetClientRect(view.GetSafeHwnd(), &client);
    EXPECT_EQ(to, CPoint(499, client.bottom)) << "over the visible height";
    ASSERT_EQ(rects.Size(), 1);
    // The carried block is shown shifted by the ruler's own 100 dots, while the block itself waits
    // for Finish.
    EXPECT_EQ(rects[0], CRect(500, 100, 700, 200));
    EXPECT_EQ(Box(carried).left, 400) << "moving blocks show only as feedback";
    Finish(*operation);
    EXPECT_EQ(ruler->GetPosition(), 500);
    EXPECT_EQ(Box(carried), CRect(500, 100, 700, 200));

    view.OnEditUndo();
    EXPECT_EQ(ruler->GetPosition(), 400);
    EXPECT_EQ(Box(carried), CRect(400, 100, 600, 200));
    EXPECT_FALSE(Stack()->CanUndo()) << "one step";
}

TEST_F(RulerFixture, ABlockBetweenTwoRulersStretchesLiveAndCancelRestoresIt)
{
    IBlock* between = Add(BT_Frame, CRect(400, 300, 800, 400));
    // With rulers on both its edges the block cannot travel along, so moving one ruler changes its
    // width.
    CAlignRulerBlock* left = Ruler(1, 400);
    CAlignRulerBlock* right = Ruler(1, 800);
    ASSERT_TRUE(Linked(left, between) && Linked(right, between));
    Stack()->Clear();

    auto cancelled = MoveRuler(left, 300);
    ASSERT_EQ(cancelled->GetStretchRecords().size(), 1u);
    EXPECT_EQ(Box(between), CRect(300, 300, 800, 400)) << "live";
    // The second move counts from the block's original edge: 400 - 50 = 350, not 50 less than the
    // 300 already shown.
    cancelled->MoveTo(CPoint(350, 500), NoKeys);
    EXPECT_EQ(Box(between), CRect(350, 300, 800, 400));
    cancelled->Cancel();
    EXPECT_EQ(Box(between), CRect(400, 300, 800, 400));
    EXPECT_FALSE(Stack()->CanUndo()) << "the live changes record nothing";

    auto operation = MoveRuler(left, 300);
    Finish(*operation);
    EXPECT_EQ(Box(between), CRect(300, 300, 800, 400));
    EXPECT_EQ(left->GetPosition(), 300);
    // A single undo takes back both the stretch and the ruler's move.
    view.OnEditUndo();
    EXPECT_EQ(Box(between), CRect(400, 300, 800, 400));
    EXPECT_EQ(left->GetPosition(), 400);
    EXPECT_FALSE(Stack()->CanUndo());
}

TEST_F(RulerFixture, ADropOnAnotherRulerRemovesTheMovedRulerAndLeavesItsBlocks)
{
    IBlock* carried = Add(BT_Frame, CRect(400, 100, 600, 200));
    IBlock* between = Add(BT_Frame, CRect(400, 300, 900, 400));
    // Held by a counted pointer, since the merge takes the ruler off the page and the test still
    // asks for its index afterwards.
    KV::CPtr<CAlignRulerBlock> moved(Ruler(1, 400));
    CAlignRulerBlock* other = Ruler(1, 700);
    // Holds the right edge of the second block, which is therefore stretched, while the first one
    // is only carried.
    CAlignRulerBlock* far = Ruler(1, 900);
    ASSERT_TRUE(Linked(far, between));
    auto operation = MoveRuler(moved.Ptr(), 700);
    EXPECT_EQ(Box(between).left, 700) << "stretched live";
    Finish(*operation);
    EXPECT_LT(Blocks()->IndexOf(moved.Ptr()), 0);
    EXPECT_GE(Blocks()->IndexOf(other), 0);
    EXPECT_EQ(Box(carried), CRect(400, 100, 600, 200));
    EXPECT_EQ(Box(between), CRect(400, 300, 900, 400)) << "the stretch goes back with the merge";
    // Of the three rulers, the one dropped on and the far one remain.
    EXPECT_EQ(RulerCount(), 2);
}

// A member linked to an inner and an outer group box is no internal error;
// the inner group's frame decides whether it follows.
TEST_F(RulerFixture, AMemberFollowsOnlyWithinItsInnermostGroupFrameAndElseGetsNoFeedback)
{
    IBlock* member = Add(BT_Frame, CRect(400, 400, 500, 500));
    auto* inner = KV::CheckCast<CGroupBlock>(Add(BT_Group, CRect(300, 300, 800, 800)));
    inner->LinkBlocksInside(true, nullptr, nullptr);
    auto* outer = KV::CheckCast<CGroupBlock>(Add(BT_Group, CRect(100, 100, 1500, 1500)));
    outer->LinkBlocksInside(true, nullptr, nullptr);
    // The outer group may leave a block of the inner one unlinked; the test needs both links, so
    // it adds the second by hand.
    if (!Linked(outer, member)) {
        page->GetLinks().AddLink(outer, KV::CheckCast<CBaseBlock>(member));
    }
    ASSERT_TRUE(Linked(inner, member));
    CAlignRulerBlock* ruler = Ruler(1, 400);
    ASSERT_TRUE(Linked(ruler, member));

    // The shift of -50 puts the member at 350 to 450, within the inner frame of 300 to 800.
    auto inside = MoveRuler(ruler, 350);
    CPoint from;
    CPoint to;
    KV::CArray<KV::CRect> rects;
    inside->GetFeedback(from, to, rects);
    EXPECT_EQ(rects.Size(), 1);
    Finish(*inside);
    EXPECT_EQ(Box(member).left, 350) << "still inside the inner frame";

    // A shift of -150 would put the member at 200 to 300, outside the inner frame though still
    // within the outer one. The ruler moves without it.
    auto outside = MoveRuler(ruler, 200);
    outside->GetFeedback(from, to, rects);
    // The array still held the rectangle of the first move, so GetFeedback must empty it before
    // filling it.
    EXPECT_EQ(rects.Size(), 0) << "no feedback for a block that stays";
    Finish(*outside);
    EXPECT_EQ(ruler->GetPosition(), 200);
    EXPECT_EQ(Box(member).left, 350) << "the inner frame would not hold it";
}

TEST_F(RulerFixture, ABlockEdgeBeatsTheGridAndThePopupShowsThePosition)
{
    CSnapDistanceDouble snapDistance;
    settings.values.hasGrid = true;
    settings.values.gridWidth = 500;
    settings.values.gridHeight = 500;
    IBlock* edge = Add(BT_Frame, CRect(1175, 100, 1300, 200));
    CAlignRulerBlock* ruler = Ruler(1, view.SnapToGrid(CPoint(1004, 0)).x);
    // Fixes the numbers the test rests on: from 1177 the grid line is 4 dots away and the block's
    // edge at 1175 only 2.
    ASSERT_EQ(view.SnapToGrid(CPoint(1177, 0)).x, 1181);

    auto gridOnly = MoveRuler(ruler, 1177, true);
    EXPECT_EQ(gridOnly->GetCurrentPoint().x, 1181) << "without snapping to blocks";
    // Puts the ruler back, so the next move starts from the same place.
    gridOnly->Cancel();

    settings.values.autoSnapRulerToBlocks = true;
    auto snapped = MoveRuler(ruler, 1177, true);
    EXPECT_EQ(snapped->GetCurrentPoint().x, 1175);
    ASSERT_NE(snapped->GetPopup(), nullptr);
    EXPECT_TRUE(snapped->GetPopup()->IsShown());
    Finish(*snapped);
    // The popup is hidden but still exists, as the operation owns it until it is destroyed.
    EXPECT_FALSE(snapped->GetPopup()->IsShown());
    EXPECT_EQ(ruler->GetPosition(), 1175);
    EXPECT_TRUE(Linked(ruler, edge)) << "the dropped ruler takes the block it now lies on";

    // Not interactive: the grid only.
    settings.values.autoSnapRulerToBlocks = true;
    // 1300 is where the block's right edge lies, yet the point goes to the grid line although
    // snapping to blocks is on.
    auto quiet = MoveRuler(ruler, 1300, false);
    EXPECT_EQ(quiet->GetCurrentPoint().x, view.SnapToGrid(CPoint(1300, 0)).x);
    EXPECT_EQ(quiet->GetPopup(), nullptr);
    quiet->Cancel();
}

TEST(AlignRulerPopup, ThePositionReadsInTenthsOfAMillimetreRoundedAwayFromZero)
{
    // The unit comes from the message table, so the expected texts hold in whatever language is
    // loaded.
    const std::string unit = KV::MessageText("VM_MSG_MILLIMETER").ToUtf8();
    const struct {
        int hundredths;
        const char* text;
    } cases[] = {{1250, " 12.5 "}, {-1245, "-12.5 "}, {0, "  0.0 "}, {4, "  0.0 "}, {5, "  0.1 "},
        {-5, " -0.1 "}, {29700, "297.0 "}, {123456, "1234.6 "}};
    // The number is padded to five characters and grows beyond that when needed. -1245 hundredths
    // are -124.5 tenths and become -12.5; 4 gives 0.0 and 5 gives 0.1.
    for (const auto& c : cases) {
        EXPECT_EQ(CDragAlignRulerOperation::FormatPosition(c.hundredths).ToUtf8(), c.text + unit) << c.hundredths;
    }
}

TEST_F(RulerFixture, APressOnARulerWithTheMainToolMovesItWithItsBlocks)
{
    IBlock* carried = Add(BT_Frame, CRect(400, 100, 600, 200));
    CAlignRulerBlock* ruler = Ruler(1, 400);
    // At a height of 500 the press is clear of the block, which ends at 200, and meets only the
    // ruler.
    Press(400, 500);
    Move(450, 500);
    ASSERT_NE(dynamic_cast<CDragAlignRulerOperation*>(view.GetCurrentTool()->GetDragOperation()), nullptr);
    EXPECT_EQ(view.GetCurrentTool()->GetCursor(), GetGdiObjectsStorage().GetCursor111().GetSafeHandle());
    // The release point counts, not the last move: the ruler ends at 460 rather than 450.
    Release(460, 500);
    EXPECT_EQ(ruler->GetPosition(), 460);
    EXPECT_EQ(Box(carried).left, 460);
}

} // namespace
