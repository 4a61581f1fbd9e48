// The grid of an InfoPath view page: lines, the block of each cell, spans,
// table blocks with their nested grids (ragged ones too), and random layouts
// of overlapping blocks that must still give valid HTML tables.
#include "InfoPathTestTools.h"

#include "Export/InfoPath/HtmlTable.h"

#include <random>

namespace infopathtest {

using Velmora::CHtmlCell;
using Velmora::CHtmlTable;

// Each test lists blocks by hand, builds a CHtmlTable from a rectangle and that list, and examines
// its rows. The order of the list matters, as it decides between blocks that share a corner.
class InfoPathGrid : public CInfoPathFixture {
protected:
    IBlock* Text(const KV::CRect& rect) { return AddBlock(BT_StaticText, rect); }
};

// The frame is in the list but gives no lines, so a single cell of the full page size, without a
// block, remains.
TEST_F(InfoPathGrid, APageWithoutGridBlocksIsOneCellAndLeftOutKindsMakeNoLines)
{
    KV::CArray<IBlock*> blocks;
    blocks.Add(AddBlock(BT_Frame, KV::CRect(100, 100, 300, 300)));
    const CHtmlTable grid(KV::CRect(0, 0, 900, 1200), blocks);
    ASSERT_EQ(grid.GetRows().Size(), 1);
    ASSERT_EQ(grid.GetRows()[0].cells.Size(), 1);
    const CHtmlCell& cell = grid.GetRows()[0].cells[0];
    EXPECT_EQ(cell.width, 900);
    EXPECT_EQ(cell.height, 1200);
    EXPECT_EQ(cell.block, nullptr);
    EXPECT_EQ(cell.nestedTable, nullptr);
}

TEST_F(InfoPathGrid, TwoBlocksOfOneTopGiveFiveRowLinesSixColumnLinesAndARowSpanOfTwo)
{
    KV::CArray<IBlock*> blocks;
    IBlock* left = Text(KV::CRect(100, 100, 300, 200));
    IBlock* right = Text(KV::CRect(400, 100, 600, 300));
    blocks.Add(left);
    blocks.Add(right);
    const CHtmlTable grid(KV::CRect(0, 0, 900, 1200), blocks);
    // Rows 0-100, 100-200, 200-300, 300-1200; columns 0-100-300-400-600-900.
    const CShape shape = ShapeOf(grid);
    ASSERT_TRUE(shape.valid) << shape.problem;
    EXPECT_EQ(shape.rows, 4);
    EXPECT_EQ(shape.columns, 5);
    const CHtmlCell* leftCell = FindCell(grid, left);
    const CHtmlCell* rightCell = FindCell(grid, right);
    ASSERT_NE(leftCell, nullptr);
    ASSERT_NE(rightCell, nullptr);
    // The left block ends at 200, a line of its own, and takes the row 100-200. The right one
    // reaches 300 and so takes 200-300 as well, for a height of 200.
    EXPECT_EQ(leftCell->rowSpan, 1);
    EXPECT_EQ(rightCell->rowSpan, 2);
    EXPECT_EQ(rightCell->height, 200);
    // Below the left block an empty cell of its width stays.
    const auto& third = grid.GetRows()[2].cells;
    // Row 200-300 has five columns but four cells, since column 400-600 is covered from above by
    // the right block. Cell 1 is column 100-300, hence the width of 200.
    ASSERT_EQ(third.Size(), 4);
    EXPECT_EQ(third[1].block, nullptr);
    EXPECT_EQ(third[1].width, 200);
}

TEST_F(InfoPathGrid, TheEarlierBlockOfOneCornerWinsAndBlocksOffThePageWidenTheGrid)
{
    IBlock* first = Text(KV::CRect(100, 100, 300, 200));
    IBlock* second = Text(KV::CRect(100, 100, 200, 400));
    IBlock* outside = Text(KV::CRect(800, 1100, 1000, 1300));
    KV::CArray<IBlock*> blocks;
    blocks.Add(first);
    blocks.Add(second);
    blocks.Add(outside);
    const CHtmlTable grid(KV::CRect(0, 0, 900, 1200), blocks);
    const CShape shape = ShapeOf(grid);
    ASSERT_TRUE(shape.valid) << shape.problem;
    EXPECT_NE(FindCell(grid, first), nullptr);
    // It shares the corner 100, 100 with the first block and comes later in the list, so it gets
    // no cell although it reaches further down.
    EXPECT_EQ(FindCell(grid, second), nullptr);
    ASSERT_NE(FindCell(grid, outside), nullptr);
    // The outside block ends at 1000, 1300, beyond the page's 900 by 1200, and the grid grows to
    // that edge rather than cutting the block off.
    EXPECT_EQ(shape.width, 1000);
    EXPECT_EQ(shape.height, 1300);
}

TEST_F(InfoPathGrid, ATableBlockHoldsANestedGridAndACellBlockAGridOfItsOwn)
{
    CTableBlock* table = AddTable(KV::CRect(100, 100, 900, 700), 3, 4);
    IBlock* check = AddBlock(BT_Checkmark, KV::CRect(0, 0, 60, 60));
    // Row 1, column 2, counted from zero; the nested grid is read at the same place below.
    table->SetCellBlock(check, 1, 2);
    KV::CArray<IBlock*> blocks;
    blocks.Add(table);
    const CHtmlTable grid(PageRect(), blocks);
    const CHtmlCell* tableCell = FindCell(grid, table);
    ASSERT_NE(tableCell, nullptr);
    ASSERT_NE(tableCell->nestedTable, nullptr);
    const CHtmlTable& nested = *tableCell->nestedTable;
    ASSERT_EQ(nested.GetRows().Size(), 3);
    for (const Velmora::CHtmlRow& row : nested.GetRows()) {
        EXPECT_EQ(row.cells.Size(), 4);
    }
    const CHtmlCell& holding = nested.GetRows()[1].cells[2];
    // A table cell does not name its block directly. It holds a further grid, and the block is
    // found in a cell of that one, whereas an empty table cell has no such grid.
    EXPECT_EQ(holding.block, nullptr);
    ASSERT_NE(holding.nestedTable, nullptr);
    EXPECT_NE(FindCell(*holding.nestedTable, check), nullptr);
    EXPECT_EQ(nested.GetRows()[0].cells[0].nestedTable, nullptr);
}

TEST_F(InfoPathGrid, ARaggedTableExportsWithEachCellHoldingItsBlock)
{
    CTableBlock* table = AddTable(KV::CRect(100, 100, 900, 700), 3, 4);
    std::vector<IBlock*> cellBlocks;
    for (int row = 0; row < 3; ++row) {
        IBlock* block = AddBlock(BT_EntryField, KV::CRect(0, 0, 80, 40));
        table->SetCellBlock(block, row, 0);
        cellBlocks.push_back(block);
    }
    // The middle row loses its last two cells.
    table->GetTable()->GetRow(1)->DeleteCell(3, true);
    // The higher index went first, so index 2 still means the third cell. In the other order the
    // fourth cell would move to index 2 and index 3 would no longer exist.
    table->GetTable()->GetRow(1)->DeleteCell(2, true);
    ASSERT_EQ(table->GetRowCellsCount(1), 2);
    KV::CArray<IBlock*> blocks;
    blocks.Add(table);
    const CHtmlTable grid(PageRect(), blocks);
    const CHtmlCell* tableCell = FindCell(grid, table);
    ASSERT_NE(tableCell, nullptr);
    ASSERT_NE(tableCell->nestedTable, nullptr);
    // ShapeOf takes the column count from the first row and reports columns that a row leaves
    // empty, so a valid shape shows that the short row was filled out to the full width.
    const CShape shape = ShapeOf(*tableCell->nestedTable);
    ASSERT_TRUE(shape.valid) << shape.problem;
    for (int row = 0; row < 3; ++row) {
        const CHtmlCell& first = tableCell->nestedTable->GetRows()[row].cells[0];
        ASSERT_NE(first.nestedTable, nullptr) << row;
        EXPECT_NE(FindCell(*first.nestedTable, cellBlocks[static_cast<std::size_t>(row)]), nullptr) << row;
    }
}

// Draws 200 layouts and checks each for two things: the grid is a valid table of the area's size,
// and exactly the first block of each corner has a cell.
TEST_F(InfoPathGrid, RandomLayoutsOfOverlappingBlocksGiveValidGrids)
{
    std::vector<IBlock*> pool;
    // The blocks are made once and only moved for each layout, so the page does not fill up with
    // thousands of them.
    for (int i = 0; i < 14; ++i) {
        pool.push_back(Text(KV::CRect(0, 0, 10, 10)));
    }
    // A fixed seed repeats the same layouts on each run, so the layout number in a failure message
    // can be found again.
    std::mt19937 random(20261215);
    const KV::CRect area(0, 0, 600, 800);
    for (int layout = 0; layout < 200; ++layout) {
        SCOPED_TRACE(layout);
        std::uniform_int_distribution<int> count(1, static_cast<int>(pool.size()));
        // Steps of 50 and 60 reach at most 600 and 720, within the 600 by 800 area. No block
        // widens the grid, and its size can be checked exactly.
        std::uniform_int_distribution<int> coordinate(0, 12);
        KV::CArray<IBlock*> blocks;
        const int n = count(random);
        for (int i = 0; i < n; ++i) {
            // Coarse coordinates, so that edges and corners meet often.
            int x1 = coordinate(random) * 50;
            int x2 = coordinate(random) * 50;
            int y1 = coordinate(random) * 60;
            int y2 = coordinate(random) * 60;
            if (x1 == x2) {
                // Gives a block without width one step of it and stays in the area: 600, 600
                // becomes 550 to 600, and 0, 0 becomes 0 to 50.
                x1 = x1 > 0 ? x1 - 50 : x1;
                x2 = x1 + 50;
            }
            if (y1 == y2) {
                y1 = y1 > 0 ? y1 - 60 : y1;
                y2 = y1 + 60;
            }
            const KV::CRect rect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
            IBlock* block = pool[static_cast<std::size_t>(i)];
            SetRect(block, rect);
            blocks.Add(block);
        }
        const CHtmlTable grid(area, blocks);
        const CShape shape = ShapeOf(grid);
        ASSERT_TRUE(shape.valid) << shape.problem;
        EXPECT_EQ(shape.width, 600);
        EXPECT_EQ(shape.height, 800);
        // Every corner held by some block is shown, by the first block there.
        for (int i = 0; i < blocks.Size(); ++i) {
            bool earlier = false;
            for (int j = 0; j < i; ++j) {
                earlier = earlier || BoundsOf(blocks[j]).TopLeft() == BoundsOf(blocks[i]).TopLeft();
            }
            // A block whose corner lies inside another block must be shown too. As ShapeOf allows
            // no grid cell to be covered twice, the covering block has to make do with a smaller
            // cell.
            EXPECT_EQ(FindCell(grid, blocks[i]) != nullptr, !earlier) << i;
        }
    }
}

} // namespace infopathtest
