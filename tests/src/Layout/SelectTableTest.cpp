// The rubber band of the main tool and the table separator and cell
// operations.
#include "MouseOperationsTestTools.h"

#include "DocumentModel/DocModelNode.h"
#include "Form/Blocks/TableBlock.h"
#include "Layout/DragSelectOperation.h"
#include "Layout/KindPresentations.h"
#include "Layout/TableOperations.h"
#include "Layout/ToolOperations.h"
#include "Shared/UndoStack/UndoStack.h"

#include <gtest/gtest.h>

#include <string>

namespace mousetest {
namespace {

// Exercises the mouse operations on blocks that MouseFixture puts on a page, either by calling an
// operation's own methods or by sending a whole gesture through the view. The band tests use two
// frames side by side and read the selection after every move, since the band changes it while it
// is dragged. The table tests share a table with two separators each way and look at the separator
// positions, the cells and the presentations an operation hands back from Finish. Table positions
// are offsets from the table's own corner, while clicks and drags are in page dots, so the tests
// add the table's left or top.
struct BandFixture : MouseFixture {
    BandFixture()
    {
        a = Add(BT_Frame, CRect(100, 100, 300, 300));
        b = Add(BT_Frame, CRect(500, 100, 700, 300));
    }
    // The selection as "ab", "a", "" ...
    std::string Selection() const
    {
        std::string text;
        text += P(a)->IsSelected() ? "a" : "";
        text += P(b)->IsSelected() ? "b" : "";
        return text;
    }
    IBlock* a = nullptr;
    IBlock* b = nullptr;
};

TEST_F(BandFixture, TheModesReplaceAddAndToggleWhatTheBandTouches)
{
    // Each row gives the selection before the band, with it over both frames, and after it has
    // shrunk. For the toggle with b selected, the sweep adds a and drops b, giving "a"; drawing
    // back restores b, giving "ab".
    struct Row {
        const char* name;
        int keyFlags;
        const char* before;
        // The band first sweeps over a and b, then shrinks back to a alone.
        const char* overBoth;
        const char* backToA;
    };
    const Row rows[] = {
        {"replace", 0, "", "ab", "a"},
        {"replace drops an old selection", 0, "b", "ab", "a"},
        {"add", KF_Shift, "", "ab", "a"},
        {"add: swept in and out ends deselected", KF_Shift, "b", "ab", "a"},
        {"Shift wins over Ctrl", KF_Shift | KF_Ctrl, "", "ab", "a"},
        {"toggle", KF_Ctrl, "", "ab", "a"},
        {"toggle: swept in and out ends as before", KF_Ctrl, "b", "a", "ab"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view.ClearSelection();
        // Each letter names a frame to select, so an empty string starts with none.
        for (const char* c = row.before; *c != 0; ++c) {
            P(*c == 'a' ? a : b)->SetSelected(true, false);
        }
        // The key flags are given only here. The moves pass 0, so the mode is fixed when the band
        // starts and does not follow the keys later.
        CDragSelectOperation band(CPoint(50, 50), &view, row.keyFlags);
        band.Begin();
        band.MoveTo(CPoint(800, 400), 0);
        EXPECT_EQ(Selection(), row.overBoth);
        // x 400 lies between the right edge of a at 300 and the left edge of b at 500, so only a
        // is still touched.
        band.MoveTo(CPoint(400, 400), 0);
        EXPECT_EQ(Selection(), row.backToA);
        band.Cancel();
        EXPECT_EQ(Selection(), row.backToA) << "a cancel keeps the selection of the last move";
    }
}

TEST_F(BandFixture, ABandTouchingOnlyAnEdgeSelectsNothing)
{
    // From x 300 to 500 the band fills exactly the gap between the frames, and sharing an edge is
    // not an overlap. One dot further, at 501, it covers the first column of b.
    CDragSelectOperation band(CPoint(300, 50), &view, 0);
    band.MoveTo(CPoint(500, 400), 0);
    EXPECT_EQ(Selection(), "") << "the band shares the right edge of a and the left edge of b";
    band.MoveTo(CPoint(501, 400), 0);
    EXPECT_EQ(Selection(), "b");
}

TEST_F(BandFixture, AGestureWithTheMainToolSelectsLive)
{
    // Puts the main tool's operations in place before the press that starts one of them.
    UseMainToolOperations();
    Press(CPoint(50, 50));
    MoveTo(CPoint(400, 400));
    EXPECT_EQ(Selection(), "a") << "before the release";
    MoveTo(CPoint(800, 400));
    Release(CPoint(800, 400));
    EXPECT_EQ(Selection(), "ab");
}

// A table of 1200 by 600 dots, cut by separators at offsets 400 and 800 across and 200 and 400
// down, which makes three columns and three rows.
struct TableFixture : MouseFixture {
    TableFixture()
    {
        table = KV::CheckCast<CTableBlock>(Add(BT_Table, CRect(300, 300, 1500, 900)));
        table->AddSeparator(400, SD_Vertical);
        table->AddSeparator(800, SD_Vertical);
        table->AddSeparator(200, SD_Horizontal);
        table->AddSeparator(400, SD_Horizontal);
        presentation = dynamic_cast<CTablePresentation*>(P(table));
    }
    int LineWidth() const { return page->MetricToDots(table->GetLineWidth()); }
    // Finishes an operation without a drag, as for a click, and keeps the presentations it hands
    // back.
    void Run(CClickOperation& operation)
    {
        KV::CArray<CBoxPresentation*> result;
        operation.Finish(result);
        lastResult = result;
    }
    // Drags one separator, with -1 for the direction that is not meant. Column 0 with row -1
    // starts at x 300 + 400 = 700 and y 300 + 50 = 350.
    void Drag(int column, int row, const CPoint& to)
    {
        const CRect r = table->GetBoundingRect();
        const CPoint from(column >= 0 ? r.left + table->GetSeparators(SD_Vertical)[column] : r.left + 50,
            row >= 0 ? r.top + table->GetSeparators(SD_Horizontal)[row] : r.top + 50);
        CDragSeparatorOperation drag(&view, presentation, from, 0, column, row);
        drag.Begin();
        drag.MoveTo(to, 0);
        KV::CArray<CBoxPresentation*> result;
        drag.Finish(result);
    }
    CTableBlock* table = nullptr;
    CTablePresentation* presentation = nullptr;
    KV::CArray<CBoxPresentation*> lastResult;
};

TEST_F(TableFixture, ASeparatorStopsTwiceTheLineWidthBeforeItsNeighbour)
{
    ASSERT_NE(presentation, nullptr);
    const int w = LineWidth();
    const int next = table->GetSeparators(SD_Vertical)[1];
    const CRect range = presentation->GetSeparatorMoveRange(0, -1);
    // The range is in page dots, so the table's left edge is added to the neighbour's offset.
    EXPECT_EQ(range.right, table->GetBoundingRect().left + next - 2 * w);
    // Aims 200 dots past the neighbour, so only the limit can keep the two separators in order.
    Drag(0, -1, CPoint(table->GetBoundingRect().left + next + 200, 500));
    // The table lays itself out again after the move; the order stays.
    EXPECT_GT(table->GetSeparators(SD_Vertical)[0], 400);
    EXPECT_LE(table->GetSeparators(SD_Vertical)[0], table->GetSeparators(SD_Vertical)[1] - 2 * w);
}

TEST_F(TableFixture, ADropOutsideTheTableLandsTenDotsInside)
{
    const CRect r = table->GetBoundingRect();
    // Where the table puts a separator moved 10 dots inside its bottom edge.
    {
        // The direct move is made in an undo group of its own. The group closes with this block,
        // before the undo below takes the probe back.
        CUndoGroupGuard probe(table->GetUndoStack());
        // Offsets count from the top edge, so in a table 600 high this is 590.
        table->MoveSeparator(1, SD_Horizontal, r.Height() - 10);
        table->RecalcLayout(true);
    }
    const int expected = table->GetSeparators(SD_Horizontal)[1];
    view.OnEditUndo();
    // The drag has to start from the same positions as the probe, or the two results could not be
    // compared.
    ASSERT_EQ(table->GetSeparators(SD_Horizontal)[1], 400);
    Drag(-1, 1, CPoint(500, r.bottom + 400));
    EXPECT_EQ(table->GetSeparators(SD_Horizontal)[1], expected);
    view.OnEditUndo();
    EXPECT_EQ(table->GetSeparators(SD_Horizontal)[1], 400) << "one undo step";
}

TEST_F(TableFixture, AddingAndDeletingASeparatorAtAClick)
{
    const CRect r = table->GetBoundingRect();
    const int columns = table->GetSeparators(SD_Vertical).Size();
    {
        CSeparatorOperation add(&view, CPoint(r.left + 1000, r.top + 100), presentation, SD_Vertical);
        EXPECT_TRUE(add.IsFeedbackShown());
        CPoint from;
        // The preview line runs the full height of the table at the clicked x, not just the height
        // of the clicked cell.
        CPoint to;
        add.GetFeedbackLine(from, to);
        EXPECT_EQ(from, CPoint(r.left + 1000, r.top));
        EXPECT_EQ(to, CPoint(r.left + 1000, r.bottom));
        EXPECT_FALSE(add.AllowsDrag());
        Run(add);
        EXPECT_FALSE(add.IsFeedbackShown());
    }
    ASSERT_EQ(table->GetSeparators(SD_Vertical).Size(), columns + 1);
    // The new separator at 1000 comes after those at 400 and 800, so its index equals the earlier
    // count. The click point is left at its default; the index picks the separator.
    CDeleteSeparatorOperation remove(&view, CPoint(), presentation, columns, -1);
    Run(remove);
    EXPECT_EQ(table->GetSeparators(SD_Vertical).Size(), columns);
}

TEST_F(TableFixture, AColumnFillOnAnOccupiedColumnSplitsItAndBindsTheNewCells)
{
    ASSERT_TRUE(table->SetColumnBlocks(0, BT_EntryField, KV::CUnicodeString()));
    const int columns = table->GetRowCellsCount(0);
    const CRect r = table->GetBoundingRect();
    // 60 dots left of the first separator, so the click falls inside column 0, which is already
    // filled.
    const int splitX = r.left + table->GetSeparators(SD_Vertical)[0] - 60;
    const CPoint click(splitX, r.top + 100);
    ASSERT_TRUE(GetToolOperations()->CanAddBlocksToColumn(click, presentation));
    std::unique_ptr<CClickOperation> fill;
    GetToolOperations()->CreateAddBlocksToColumnOperation(click, presentation, &view, BT_EntryField,
        form.GetDocumentModel(), fill);
    ASSERT_NE(fill, nullptr);
    auto* column = dynamic_cast<CAddBlocksToColumnOperation*>(fill.get());
    ASSERT_EQ(column->GetFeedbackRects().Size(), 1) << "the part to be split off";
    EXPECT_LE(column->GetFeedbackRects()[0].right, splitX);
    const int fields = form.GetDocumentModel()->GetChildren()->GetCount();
    Run(*fill);
    ASSERT_EQ(table->GetRowCellsCount(0), columns + 1);
    int row = -1;
    int at = -1;
    // The split has renumbered the columns, so the clicked one is looked up again.
    table->GetCellAtPoint(click, row, at);
    // The click was in row 0; reading row 1 shows that the fill went down the column.
    IBlock* cell = table->GetCellBlock(1, at);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetBlockType(), BT_EntryField);
    const KV::CUnicodeString uid = KV::CheckCast<CShellBlock>(cell)->GetFieldUid();
    EXPECT_FALSE(uid.IsEmpty());
    EXPECT_NE(form.GetDocumentModel()->FindById(uid), nullptr);
    // The document model gains one child at its top level for the whole column, not one per cell.
    EXPECT_EQ(form.GetDocumentModel()->GetChildren()->GetCount(), fields + 1);
    ASSERT_EQ(lastResult.Size(), 1);
    EXPECT_EQ(lastResult[0], P(table));
}

TEST_F(TableFixture, ACellFillIsOfferedOnlyForAnEmptyCellOfACellKind)
{
    ASSERT_TRUE(table->SetCellNewBlock(0, 0, BT_EntryField, KV::CUnicodeString()));
    const CRect r = table->GetBoundingRect();
    const CPoint occupied(r.left + 50, r.top + 50);
    // 50 dots past the first separator is the second cell of the top row, which GetCellBlock names
    // as 0, 1.
    const CPoint empty(r.left + table->GetSeparators(SD_Vertical)[0] + 50, r.top + 50);
    std::unique_ptr<CClickOperation> fill;
    EXPECT_FALSE(GetToolOperations()->CanAddBlockToCell(occupied, presentation));
    GetToolOperations()->CreateAddBlockToCellOperation(occupied, presentation, &view, BT_EntryField,
        form.GetDocumentModel(), fill);
    // A refusal leaves the pointer null, so a caller has to test it before finishing anything.
    EXPECT_EQ(fill, nullptr);
    GetToolOperations()->CreateAddBlockToCellOperation(empty, presentation, &view, BT_Frame,
        form.GetDocumentModel(), fill);
    EXPECT_EQ(fill, nullptr) << "a frame cannot stand in a cell";

    GetToolOperations()->CreateAddBlockToCellOperation(empty, presentation, &view, BT_Checkmark,
        form.GetDocumentModel(), fill);
    ASSERT_NE(fill, nullptr);
    Run(*fill);
    IBlock* cell = table->GetCellBlock(0, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetBlockType(), BT_Checkmark);
    ASSERT_EQ(lastResult.Size(), 1);
    // The new cell block is handed back here, whereas the column fill hands back the table.
    EXPECT_EQ(lastResult[0], P(cell));
}

} // namespace
} // namespace mousetest
