#pragma once
// The grid of an InfoPath view page (CHtmlTable, CHtmlRow, CHtmlCell): the
// free placement of blocks on a page reproduced as one HTML table whose grid
// lines are the edges of the page and of its blocks.
//
// Coordinates are integer page dots, compared exactly. Each block's cell is
// the one whose top-left grid point is the block's top-left corner; it spans
// the rows and columns the block covers, unless that would take in the corner
// of another block or a cell another block has merged already (overlapping
// blocks), in which case it stays one grid cell. Cells merged away are
// removed, and so are rows left without cells; the row spans above a removed
// row shrink with it, so every row's spans add up to the column count and no
// grid cell is covered twice.
//
// A table block is not flattened into the page grid: its cell holds a nested
// grid built from the table's own cell rectangles (CTableBlock::CalcCellRect,
// so rows of different cell counts are fine), and each table cell that holds
// a block holds a small page-style grid of its own for that block.
#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/Object.h"

class IBlock;
class CTableBlock;

namespace Velmora {

class CHtmlTable;

class CHtmlCell : public KV::IObject {
public:
    // The block whose top-left corner is this cell's top-left grid point;
    // null for an empty cell (and for the cells of a table block's grid).
    IBlock* block = nullptr;
    // A table block's own grid, or the grid of the block in a table cell.
    KV::CPtr<CHtmlTable> nestedTable;
    // In dots: of all columns and rows the cell spans.
    int width = 0;
    int height = 0;
    int rowSpan = 1;
    int columnSpan = 1;
};

class CHtmlRow : public KV::IObject {
public:
    KV::CArray<CHtmlCell> cells;
};

class CHtmlTable : public KV::IObject {
public:
    // The grid of an area (the page rectangle from (0, 0) to the page size,
    // or a table cell's rectangle) and of the blocks in it, in their order.
    // Blocks of kinds the view leaves out (blocks groups, anchors, barcodes,
    // frames, identifiers, align rulers, groups) are dropped first; a kind
    // above 14 and an area without width or height are internal errors.
    CHtmlTable(const KV::CRect& area, const KV::CArray<IBlock*>& blocks);
    // The grid of a table block: its bounding rectangle cut by its cells'
    // rectangles. Its cells hold no block; a cell whose table cell holds a
    // block holds that block's grid.
    explicit CHtmlTable(CTableBlock* table);

    // Top to bottom.
    const KV::CArray<CHtmlRow>& GetRows() const { return rows; }

    // Whether the kind takes part in a view grid (internal error above 14).
    static bool IsGridKind(int kind);

private:
    struct CItem;
    void build(const KV::CRect& area, const KV::CArray<CItem>& items);

    KV::CArray<CHtmlRow> rows;
};

} // namespace Velmora
