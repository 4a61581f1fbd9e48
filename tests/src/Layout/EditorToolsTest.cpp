// The editing tools and the activate operation: what a press prepares with
// each tool, how clicks of the main tool select (toggles, table runs, groups)
// and which tool stays current after a block was added.
#include "EditorToolsTestTools.h"

#include "Form/BlocksLinks.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Layout/ActivateOperation.h"
#include "Layout/EditorTools.h"
#include "Layout/KindPresentations.h"
#include "kv/Errors.h"

#include <gtest/gtest.h>

using KV::CPoint;
using KV::CRect;
using namespace edittest;

namespace {

// Takes the midpoint of the bounding rectangle, so a frame of 100..300 both ways gives (200, 200).
// The cast is checked: the block handed in has to be a CShellBlock.
CPoint centreOf(const IBlock* block)
{
    return KV::CheckCast<const CShellBlock>(block)->GetBoundingRect().CenterPoint();
}

// Puts the main tool into the view of ToolsFixture under id 100 and makes it the default. Tests
// reach it directly through the tool pointer or by mouse messages through the view; the add tool
// tests rely on id 100 being the tool the view falls back to.
struct MainToolFixture : ToolsFixture {
    MainToolFixture()
    {
        tool = new CEditBoxMainTool(&view);
        view.AddTool(100, tool);
        view.SetDefaultTool(100);
        view.ActivateDefaultTool();
    }
    // Drives the tool itself and not the view's messages, so the drag threshold and the view's
    // mouse state play no part in these clicks.
    void ClickOn(const IBlock* block, int flags = NoKeys)
    {
        const CPoint centre = centreOf(block);
        Click(*tool, centre.x, centre.y, flags);
    }
    // Reads the selection from the view and maps each chosen presentation to its block. The result
    // keeps the view's order, so the tests compare the whole vector only for a single block and
    // otherwise check the size together with Selected().
    std::vector<const IBlock*> SelectedBlocks() const
    {
        KV::CArray<CBoxPresentation*> chosen;
        view.GetSelectedPresentations(chosen, true);
        std::vector<const IBlock*> blocks;
        for (CBoxPresentation* presentation : chosen) {
            blocks.push_back(presentation->GetBlock());
        }
        return blocks;
    }
    // The table of the tests: 800 by 600 dots at (1000, 1000), columns split
    // at 1300, rows at 1200 and 1400, a static text in every cell.
    CTableBlock* MakeTable(bool title)
    {
        auto* table = KV::CheckCast<CTableBlock>(Add(BT_Table, CRect(1000, 1000, 1800, 1600)));
        // Separator positions count from the table's own edge: 300 from the left side at 1000
        // gives the column split at 1300, and 200 and 400 from the top give the row splits at 1200
        // and 1400. Two row separators make three rows, with or without a title.
        table->AddSeparator(300, SD_Vertical);
        table->AddSeparator(200, SD_Horizontal);
        table->AddSeparator(400, SD_Horizontal);
        if (title) {
            table->SetHasTitle(true, false);
        }
        // With a title, row 0 is left as the table made it; the cell blocks the tests read from
        // that row are not set here. Without one the loop fills 3 rows of 2 cells, the six blocks
        // that the add tool test counts.
        for (int row = title ? 1 : 0; row < table->GetRowCount(); ++row) {
            for (int column = 0; column < table->GetRowCellsCount(row); ++column) {
                table->SetCellBlock(Add(BT_StaticText, CRect(100, 100, 150, 150)), row, column);
            }
        }
        // The texts are all created on the same small rectangle at (100, 100). The tests press at
        // the centres of the cell blocks, so the layout has to run after the last cell is filled.
        table->Layout(false);
        return table;
    }

    CEditBoxMainTool* tool = nullptr;
};

TEST_F(MainToolFixture, APressOnEmptyPaperClearsTheSelectionAndADragThereIsARubberBand)
{
    IBlock* frame = Add(BT_Frame, CRect(100, 100, 300, 300));
    P(frame)->SetSelected(true, false);

    // One call prepares both the click and the drag for this point, before it is known which of
    // them the mouse will turn into. The point (600, 600) lies outside the frame, which ends at
    // 300.
    tool->UpdateOperations(600, 600, NoKeys);
    EXPECT_NE(dynamic_cast<CActivateOperation*>(tool->GetClickOperation()), nullptr);
    EXPECT_EQ(NameOf(tool->GetDragOperation()), "rubber band");
    ASSERT_TRUE(tool->BeginClick());
    EXPECT_FALSE(Selected(frame)) << "cleared at the press";
    tool->FinishClick();
    EXPECT_EQ(tool->GetState(), CBoxEditorTool::TS_Idle);

    // With Ctrl the press keeps the selection.
    P(frame)->SetSelected(true, false);
    // The selection set just before has to survive both the press and the release, since Click
    // runs the two in one go.
    Click(*tool, 600, 600, Ctrl);
    EXPECT_TRUE(Selected(frame));

    // Through the view: the drag starts after the threshold, the view's hook
    // runs first, and the rubber band is the running operation.
    Press(600, 600);
    // The pointer moves by 20 dots each way with the button down, enough to pass the threshold, so
    // the pending click turns into the drag. The counter in CToolView shows that the hook ran once
    // for this drag.
    Move(620, 620);
    EXPECT_EQ(view.GetMouseState(), CBoxPageView::MS_Dragging);
    EXPECT_EQ(tool->GetState(), CBoxEditorTool::TS_Dragging);
    EXPECT_EQ(NameOf(tool->GetDragOperation()), "rubber band");
    EXPECT_EQ(view.dragsStarting, 1);
    Release(620, 620);
    EXPECT_EQ(tool->GetState(), CBoxEditorTool::TS_Idle);
    EXPECT_EQ(view.GetMouseState(), CBoxPageView::MS_Idle);
}

TEST_F(MainToolFixture, CtrlOrShiftTogglesABlockSelectedAtThePressAndKeptAtTheRelease)
{
    IBlock* first = Add(BT_Frame, CRect(100, 100, 300, 300));
    IBlock* second = Add(BT_Frame, CRect(500, 100, 700, 300));
    ClickOn(first);
    // Each pass leaves the state it started from, first selected and second not, so the Shift pass
    // repeats the Ctrl pass exactly.
    for (const int flags : {Ctrl, Shift}) {
        SCOPED_TRACE(flags);
        const CPoint centre = centreOf(second);
        tool->UpdateOperations(centre.x, centre.y, flags);
        ASSERT_TRUE(tool->BeginClick());
        EXPECT_TRUE(Selected(second)) << "selected at the press";
        tool->FinishClick();
        EXPECT_TRUE(Selected(second)) << "kept at the release";
        EXPECT_TRUE(Selected(first));

        // This second click meets a block that is already selected. The press leaves it alone and
        // the release takes it out, the reverse of the click above, where the press did the work
        // and the release changed nothing.
        tool->UpdateOperations(centre.x, centre.y, flags);
        ASSERT_TRUE(tool->BeginClick());
        EXPECT_TRUE(Selected(second)) << "a selected block waits for the release";
        tool->FinishClick();
        EXPECT_FALSE(Selected(second));
        EXPECT_TRUE(Selected(first));
    }

    // A toggle never touches an align ruler, nor anything while one ruler is
    // the whole selection.
    IBlock* ruler = Add(BT_AlignRuler, CRect(900, 0, 901, 1));
    // After the loop only the first frame is selected; this adds the second, so the press on the
    // ruler's x of 900 meets an ordinary selection of two frames.
    ClickOn(second, Ctrl);
    Click(*tool, 900, 500, Ctrl);
    EXPECT_FALSE(Selected(ruler));
    // Now the ruler is the whole selection. A Ctrl click on a frame then neither adds the frame
    // nor drops the ruler.
    view.SelectSinglePresentation(P(ruler));
    ClickOn(first, Ctrl);
    EXPECT_FALSE(Selected(first));
    EXPECT_TRUE(Selected(ruler));
}

TEST_F(MainToolFixture, ShiftOnASelectedBlockGivesNoMove)
{
    IBlock* frame = Add(BT_Frame, CRect(100, 100, 300, 300));
    ClickOn(frame);
    ASSERT_TRUE(Selected(frame));
    // The point is the centre of the selected frame. Without keys the presentation's double
    // answers "move"; with Shift the same point yields the "rubber band" of the tool operations,
    // so the two names also show which service was asked.
    tool->UpdateOperations(200, 200, NoKeys);
    EXPECT_EQ(NameOf(tool->GetDragOperation()), "move");
    tool->UpdateOperations(200, 200, Shift);
    EXPECT_EQ(NameOf(tool->GetDragOperation()), "rubber band");
    // An unselected block gives no move either.
    IBlock* other = Add(BT_Frame, CRect(500, 100, 700, 300));
    const CPoint centre = centreOf(other);
    tool->UpdateOperations(centre.x, centre.y, NoKeys);
    EXPECT_EQ(NameOf(tool->GetDragOperation()), "rubber band");
}

// A run is the set of cells selected together: for a body cell the cells of its column below the
// title, for a title cell the title row. Repeated clicks on one cell switch between its run and
// the cell's block alone.
TEST_F(MainToolFixture, ClicksOnATableCellAlternateBetweenTheRunAndTheBlockAlone)
{
    CTableBlock* table = MakeTable(true);
    ASSERT_EQ(table->GetRowCount(), 3);
    IBlock* cell = table->GetCellBlock(1, 0);
    IBlock* below = table->GetCellBlock(2, 0);
    IBlock* title = table->GetCellBlock(0, 0);
    // The rest of the test depends on the press finding the cell's block and not the table around
    // it, so this is asserted first.
    ASSERT_EQ(view.FindPresentationAt({}, centreOf(cell)), P(cell));

    ClickOn(cell);
    // The column has three cells, of which row 0 is the title; rows 1 and 2 remain, hence 2.
    EXPECT_EQ(SelectedBlocks().size(), 2u) << "the column without its title cell";
    EXPECT_TRUE(Selected(cell) && Selected(below));
    EXPECT_FALSE(Selected(title));
    ClickOn(cell);
    EXPECT_EQ(SelectedBlocks(), std::vector<const IBlock*>{cell});
    ClickOn(cell);
    EXPECT_EQ(SelectedBlocks().size(), 2u);

    // The title row is a run of its own.
    ClickOn(title);
    // The title run goes sideways, over columns 0 and 1. The selection also moves there from the
    // body column, as its size is 2 and not 4.
    EXPECT_TRUE(Selected(title) && Selected(table->GetCellBlock(0, 1)));
    EXPECT_EQ(SelectedBlocks().size(), 2u);
    ClickOn(title);
    EXPECT_EQ(SelectedBlocks(), std::vector<const IBlock*>{title});
}

struct GroupFixture : MainToolFixture {
    CGroupBlock* MakeGroup(const CRect& rect)
    {
        auto* group = KV::CheckCast<CGroupBlock>(Add(BT_Group, rect));
        // Makes the blocks within the group's rectangle its members. The tests therefore add the
        // member blocks first and the group around them afterwards.
        group->LinkBlocksInside(true, nullptr, nullptr);
        return group;
    }
    bool IsMember(const IBlock* block, CGroupBlock* group)
    {
        KV::CArray<CBaseBlock*> members;
        group->GetMembers(members);
        // Find returns a position, or a negative number when the block is absent, so position 0
        // counts as a member. The array holds non-const pointers, which is why the const has to be
        // cast away for the comparison.
        return members.Find(const_cast<CBaseBlock*>(KV::CheckCast<const CBaseBlock>(block))) >= 0;
    }
};

TEST_F(GroupFixture, ClicksOnAGroupAndOnAMemberCycleThroughTheGroup)
{
    IBlock* first = Add(BT_Frame, CRect(300, 300, 500, 500));
    IBlock* second = Add(BT_Frame, CRect(600, 300, 800, 500));
    CGroupBlock* group = MakeGroup(CRect(200, 200, 900, 900));
    ASSERT_TRUE(IsMember(first, group) && IsMember(second, group));
    const auto whole = [&] { return Selected(group) && Selected(first) && Selected(second); };

    // On the group: the group with its members, then the group alone.
    Click(*tool, 550, 700, NoKeys);
    EXPECT_TRUE(whole());
    Click(*tool, 550, 700, NoKeys);
    EXPECT_EQ(SelectedBlocks(), std::vector<const IBlock*>{group});
    Click(*tool, 550, 700, NoKeys);
    EXPECT_TRUE(whole());

    // On a member: the member, the group, the member. The press alone
    // changes nothing.
    view.ClearSelection();
    const CPoint centre = centreOf(first);
    tool->UpdateOperations(centre.x, centre.y, NoKeys);
    tool->BeginClick();
    EXPECT_TRUE(SelectedBlocks().empty());
    tool->FinishClick();
    EXPECT_EQ(SelectedBlocks(), std::vector<const IBlock*>{first});
    // The same click now finds the member selected alone, and widens the selection to the group
    // and both frames; the next one narrows it to the member again.
    ClickOn(first);
    EXPECT_TRUE(whole());
    ClickOn(first);
    EXPECT_EQ(SelectedBlocks(), std::vector<const IBlock*>{first});
}

// A member linked to two group boxes (a group inside a group) is no internal
// error; the innermost group is the member's group.
TEST_F(GroupFixture, AMemberLinkedToAnInnerAndAnOuterGroupCyclesThroughTheInnerOne)
{
    IBlock* member = Add(BT_Frame, CRect(400, 400, 500, 500));
    CGroupBlock* inner = MakeGroup(CRect(300, 300, 800, 800));
    CGroupBlock* outer = MakeGroup(CRect(100, 100, 1500, 1500));
    ASSERT_TRUE(IsMember(member, inner));
    // The outer group may or may not have taken in a block that already belongs to the inner one.
    // The missing link is added by hand, so the member is linked to both groups in either case.
    if (!IsMember(member, outer)) {
        page->GetLinks().AddLink(outer, KV::CheckCast<CBaseBlock>(member));
    }
    // The clicks below are expected to follow this lookup: the inner group joins the selection on
    // the second click and the outer one stays out.
    ASSERT_EQ(FindLinkedGroup(member), inner);

    ClickOn(member);
    EXPECT_EQ(SelectedBlocks(), std::vector<const IBlock*>{member});
    ClickOn(member);
    EXPECT_TRUE(Selected(inner) && Selected(member));
    EXPECT_FALSE(Selected(outer));
    ClickOn(member);
    EXPECT_EQ(SelectedBlocks(), std::vector<const IBlock*>{member});
}

// Add tool ------------------------------------------------------------------------------

struct AddToolFixture : MainToolFixture {
    // The base fixture has already installed the default tool. This adds a table without a title,
    // whose six cells all hold a static text, and two add tools that differ only in the kind they
    // create.
    AddToolFixture()
    {
        table = MakeTable(false);
        addText = new CAddBoxTool(&view, BT_StaticText);
        view.AddTool(101, addText);
        addTable = new CAddBoxTool(&view, BT_Table);
        view.AddTool(102, addTable);
    }
    CTableBlock* table = nullptr;
    CAddBoxTool* addText = nullptr;
    CAddBoxTool* addTable = nullptr;
};

TEST_F(AddToolFixture, OverATableACellKindGoesToTheColumnOrWithCtrlToTheCell)
{
    // Cell (1, 0) covers 1000..1300 by 1200..1400, so the press is at about (1150, 1300), well
    // away from the separators.
    const CPoint inCell = centreOf(table->GetCellBlock(1, 0));
    addText->UpdateOperations(inCell.x, inCell.y, NoKeys);
    // The number in these names is the block kind passed on by the tool, 1 for the static text,
    // and not the index of the column or cell.
    EXPECT_EQ(NameOf(addText->GetClickOperation()), "column 1");
    EXPECT_EQ(addText->GetDragOperation(), nullptr) << "no drag over a table";

    // Ctrl is given both as a held key and in the flags, so the two sources agree whichever of
    // them the tool reads.
    HoldCtrl(true);
    addText->UpdateOperations(inCell.x, inCell.y, Ctrl);
    EXPECT_EQ(NameOf(addText->GetClickOperation()), "cell 1");
    operations.cellAccepts = false;
    addText->UpdateOperations(inCell.x, inCell.y, Ctrl);
    // A refusing cell does not fall back to the column or to a new block on the page.
    EXPECT_EQ(addText->GetClickOperation(), nullptr) << "the cell refuses: nothing is created";
    EXPECT_EQ(addText->GetDragOperation(), nullptr);
    HoldCtrl(false);

    // The table kind over a table makes a new table; elsewhere a click or a
    // drag creates.
    addTable->UpdateOperations(inCell.x, inCell.y, NoKeys);
    EXPECT_EQ(NameOf(addTable->GetClickOperation()), "create 12");
    addText->UpdateOperations(200, 200, NoKeys);
    EXPECT_EQ(NameOf(addText->GetClickOperation()), "create 1");
    EXPECT_EQ(NameOf(addText->GetDragOperation()), "create 1");
}

TEST_F(AddToolFixture, AfterAnAdditionTheViewReturnsToTheDefaultToolUnlessCtrlIsHeld)
{
    // The hook runs when the named click finishes and adds a real block, so the view sees an
    // addition as it would from a working operation.
    operations.onCreate = [this] { Add(BT_Frame, CRect(100, 100, 200, 200)); };
    view.SelectTool(101);
    Press(300, 300);
    Release(300, 300);
    EXPECT_EQ(Blocks()->GetCount(), 8) << "the table, its six cells and the new frame";
    EXPECT_EQ(view.GetCurrentToolId(), 100);

    view.SelectTool(101);
    HoldCtrl(true);
    // Press sends only the mouse button in its flags, so the Ctrl seen during this addition comes
    // from the key held through HoldCtrl.
    Press(300, 300);
    Release(300, 300);
    HoldCtrl(false);
    EXPECT_EQ(view.GetCurrentToolId(), 101);

    // The separator tool stays after its additions.
    view.AddTool(103, new CTableSeparatorTool(&view, 1));
    view.SelectTool(103);
    // The block is added directly, with no click in between: the addition alone must not move the
    // view off a tool that does not return to the default.
    Add(BT_Frame, CRect(100, 100, 200, 200));
    EXPECT_EQ(view.GetCurrentToolId(), 103);
}

// Separator tools ---------------------------------------------------------------------

TEST_F(AddToolFixture, TheSeparatorToolOffersTheDragOverASeparatorAndWithCtrlTheDelete)
{
    CTableSeparatorTool separators(&view, 1);
    // The point lies on the column split at 1300 and midway between the table's top at 1000 and
    // the row split at 1200, so it touches one separator only.
    const CPoint onColumnSeparator(1300, 1100);
    ASSERT_EQ(KV::CheckCast<CTablePresentation>(P(table))->FindSeparatorAt(onColumnSeparator, true), 0);
    separators.UpdateOperations(onColumnSeparator.x, onColumnSeparator.y, NoKeys);
    EXPECT_EQ(separators.GetClickOperation(), nullptr);
    EXPECT_EQ(NameOf(separators.GetDragOperation()), "drag separator");
    separators.UpdateOperations(onColumnSeparator.x, onColumnSeparator.y, Ctrl);
    // The name lists the column separator's index and then the row separator's; -1 says that no
    // row separator is at this point.
    EXPECT_EQ(NameOf(separators.GetClickOperation()), "delete 0,-1");
    EXPECT_EQ(separators.GetDragOperation(), nullptr);

    // Away from separators: a new separator, Shift takes the other orientation.
    separators.UpdateOperations(1150, 1100, NoKeys);
    EXPECT_EQ(NameOf(separators.GetClickOperation()), "separator 1");
    separators.UpdateOperations(1150, 1100, Shift);
    EXPECT_EQ(NameOf(separators.GetClickOperation()), "separator 0");
    CTableSeparatorTool rows(&view, 0);
    rows.UpdateOperations(1150, 1100, Shift);
    EXPECT_EQ(NameOf(rows.GetClickOperation()), "separator 1");
    // Off the table nothing.
    separators.UpdateOperations(300, 300, NoKeys);
    EXPECT_EQ(separators.GetClickOperation(), nullptr);
    EXPECT_EQ(separators.GetDragOperation(), nullptr);
    EXPECT_FALSE(separators.ReturnsToDefaultTool());

    CTableDeleteSeparatorTool deleting(&view);
    // This tool deletes without Ctrl, and away from a separator it offers nothing where the
    // separator tool would offer a new one.
    deleting.UpdateOperations(onColumnSeparator.x, onColumnSeparator.y, NoKeys);
    EXPECT_EQ(NameOf(deleting.GetClickOperation()), "delete 0,-1");
    deleting.UpdateOperations(1150, 1100, NoKeys);
    EXPECT_EQ(deleting.GetClickOperation(), nullptr);
}

// The state machine -------------------------------------------------------------------

TEST_F(MainToolFixture, TheStateMachineRefusesOutOfPlaceCallsAndCursorsFollowTheState)
{
    tool->UpdateOperations(600, 600, NoKeys);
    EXPECT_EQ(tool->GetCursor(), CBoxEditorTool::GetStandardCursor());
    // Between BeginClick and its finish or cancel the operation is in use, so preparing new ones
    // or beginning again is an internal error. Cancelling drops the operation and frees the tool
    // for the next press.
    ASSERT_TRUE(tool->BeginClick());
    EXPECT_THROW(tool->UpdateOperations(600, 600, NoKeys), KV::CInternalException);
    EXPECT_THROW(tool->BeginClick(), KV::CInternalException);
    tool->CancelClick();
    EXPECT_EQ(tool->GetClickOperation(), nullptr);
    // A drag or finish out of place only makes the tool idle.
    tool->DragTo(CPoint(1, 1), NoKeys);
    tool->FinishDrag();
    EXPECT_EQ(tool->GetState(), CBoxEditorTool::TS_Idle);
    EXPECT_TRUE(tool->CanContinue());
    // No drag that cannot start: the operation goes.
    tool->UpdateOperations(600, 600, NoKeys);
    // Beginning a drag settles which of the two prepared operations runs: the click is discarded
    // at once, and cancelling then discards the drag too.
    ASSERT_TRUE(tool->BeginDrag());
    EXPECT_EQ(tool->GetClickOperation(), nullptr) << "the click goes when the drag begins";
    tool->CancelDrag();
    EXPECT_EQ(tool->GetDragOperation(), nullptr);
}

} // namespace
