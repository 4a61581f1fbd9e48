// The table block's geometry and layout: cell rectangles from separators,
// measuring cells, rows, columns and the whole table, the layout pipeline
// (place, stack, recompute separators and the block's rectangle) and the
// region operations, including the drag of single edges.
//
// Units are page dots; w is the line width in dots, s the cell spacing.
// Halves of w are truncated (w/2 of 3 is 1).
#include "Form/Blocks/CellsDescription.h"
#include "Form/Blocks/TableBlock.h"

#include "Form/Layout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// The block of a cell, null for an empty or not yet linked cell.
IBlock* blockOf(const CTableCell* cell)
{
    return cell->IsLinked() ? cell->GetBlock() : nullptr;
}

} // namespace

int SeparatorUpperBound(const KV::CArray<int>& values, int key)
{
    int low = 0;
    int high = values.Size();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (key < values[middle]) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

namespace {

void recordRegion(IBlock* block, IUndoStack* stack, const CRegion& region)
{
    if (stack != nullptr) {
        KV::CPtr<IUndoEvent> event(new CSetBlockRegionUndoEvent(block, region));
        stack->AddEvent(event.Ptr());
    }
}

} // namespace

// The table's rectangle before one of its own layouts fitted it to the cells.
// Applying it sets the rectangle back without a layout: the cells and
// separators that layout moved come back through their own events, so undo
// and redo give exactly the states before and after.
class CTableLayoutRegionUndoEvent : public IBlockUndoEvent {
public:
    CTableLayoutRegionUndoEvent(CTableBlock* table, const CRegion& region) : table(table), region(region) {}
    void Apply() override
    {
        RecordUndoEvent(table->GetUndoStack(), new CTableLayoutRegionUndoEvent(table.Ptr(), table->region));
        table->CBaseBlock::SetRegionRaw(region);
    }
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override
    {
        return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CTableLayoutRegionUndoEvent::table);
    }
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(table.Ptr()); }

private:
    KV::CPtr<CTableBlock> table;
    CRegion region;
};

// Runs a table's layout left for the end of the undo group.
class CTableLayoutAtGroupEnd : public IUndoGroupEndTask {
public:
    explicit CTableLayoutAtGroupEnd(CTableBlock* table) : table(table) {}
    void OnUndoGroupEnding() override
    {
        table->layoutDeferred = false;
        table->LayOutIfPending();
        // Whatever stopped it, nothing waits past the group.
        table->layoutPending = false;
    }
    void OnUndoGroupEndDropped() override
    {
        table->layoutDeferred = false;
        table->layoutPending = false;
    }

private:
    // Counted: a table deleted inside the group stays valid until the task runs.
    KV::CPtr<CTableBlock> table;
};

namespace {

void addToAll(KV::CArray<int>& values, int delta)
{
    for (int& value : values) {
        value += delta;
    }
}

} // namespace

// Rectangles -----------------------------------------------------------------------------

KV::CRect CTableBlock::CalcCellRect(int row, int column) const
{
    settleForReading();
    return cellRectIn(row, column, ownBounds());
}

KV::CRect CTableBlock::CalcInnerCellRect(int row, int column) const
{
    settleForReading();
    return innerCellRectIn(row, column, ownBounds(), GetLineWidthDots());
}

// The table's region is its own (no kind overrides it), so its bounds come
// without the copy that GetBoundingRect makes.
KV::CRect CTableBlock::ownBounds() const
{
    return GetRegionBoundingRect(region);
}

KV::CRect CTableBlock::cellRectIn(int row, int column, const KV::CRect& block) const
{
    const int rowsLast = horizontalSeparators.Size();
    const int columnsLast = verticalSeparators.Size();
    KV_ASSERT(row >= 0 && row <= rowsLast);
    KV_ASSERT(column >= 0 && column <= columnsLast);
    KV::CRect r = block;
    if (column > 0) {
        r.left = block.left + verticalSeparators[column - 1];
    }
    if (column < columnsLast) {
        r.right = block.left + verticalSeparators[column];
    }
    if (row > 0) {
        r.top = block.top + horizontalSeparators[row - 1];
    }
    if (row < rowsLast) {
        r.bottom = block.top + horizontalSeparators[row];
    }
    r.NormalizeRect();
    return r;
}

KV::CRect CTableBlock::innerCellRectIn(int row, int column, const KV::CRect& block, int w) const
{
    const int s = cellSpacing;
    KV::CRect r = cellRectIn(row, column, block);
    r.left += column == 0 ? w : w / 2;
    r.right -= column == verticalSeparators.Size() ? w : w / 2;
    r.top += row == 0 ? w : w / 2;
    r.bottom -= row == horizontalSeparators.Size() ? w : w / 2;
    r.NormalizeRect();
    r.DeflateRect(s, s);
    return r;
}

KV::CRect CTableBlock::CalcOuterCellRect(const KV::CRect& content, bool firstColumn, bool firstRow,
    bool lastColumn, bool lastRow) const
{
    return outerCellRectWith(content, firstColumn, firstRow, lastColumn, lastRow, GetLineWidthDots());
}

KV::CRect CTableBlock::outerCellRectWith(const KV::CRect& content, bool firstColumn, bool firstRow,
    bool lastColumn, bool lastRow, int w) const
{
    const int s = cellSpacing;
    KV::CRect r = content;
    r.NormalizeRect();
    r.left -= firstColumn ? w : w / 2;
    r.right += lastColumn ? w : w / 2;
    r.top -= firstRow ? w : w / 2;
    r.bottom += lastRow ? w : w / 2;
    r.InflateRect(s, s);
    return r;
}

void CTableBlock::GetLineRects(KV::CArray<KV::CRect>& rects) const
{
    settleForReading();
    rects.DeleteAll();
    const int w = GetLineWidthDots();
    const KV::CRect r = GetBoundingRect();
    if (2 * w < r.Width() && 2 * w < r.Height()) {
        rects.Add(KV::CRect(r.left, r.top, r.left + w, r.bottom));
        rects.Add(KV::CRect(r.right - w, r.top, r.right, r.bottom));
        rects.Add(KV::CRect(r.left, r.top, r.right, r.top + w));
        rects.Add(KV::CRect(r.left, r.bottom - w, r.right, r.bottom));
    } else {
        rects.Add(r);
    }
}

void CTableBlock::GetSeparatorLineRects(int direction, KV::CArray<KV::CRect>& rects) const
{
    settleForReading();
    rects.DeleteAll();
    const int half = GetLineWidthDots() / 2;
    const KV::CRect r = GetBoundingRect();
    for (int value : GetSeparators(direction)) {
        if (direction == SD_Vertical) {
            rects.Add(KV::CRect(r.left + value - half, r.top, r.left + value + half, r.bottom));
        } else {
            rects.Add(KV::CRect(r.left, r.top + value - half, r.right, r.top + value + half));
        }
    }
}

void CTableBlock::GetCellAtPoint(const KV::CPoint& point, int& row, int& column) const
{
    settleForReading();
    const KV::CRect r = GetBoundingRect();
    column = SeparatorUpperBound(verticalSeparators, point.x - r.left);
    row = SeparatorUpperBound(horizontalSeparators, point.y - r.top);
}

KV::CRect CTableBlock::GetRowRect(int row) const
{
    settleForReading();
    const KV::CRect block = ownBounds();
    KV::CRect result = cellRectIn(row, 0, block);
    for (int c = 1; c <= verticalSeparators.Size(); ++c) {
        const KV::CRect r = cellRectIn(row, c, block);
        result = KV::CRect(std::min(result.left, r.left), std::min(result.top, r.top), std::max(result.right, r.right),
            std::max(result.bottom, r.bottom));
    }
    return result;
}

KV::CRect CTableBlock::GetColumnRect(int column) const
{
    settleForReading();
    const KV::CRect block = ownBounds();
    KV::CRect result = cellRectIn(0, column, block);
    for (int row = 1; row <= horizontalSeparators.Size(); ++row) {
        const KV::CRect r = cellRectIn(row, column, block);
        result = KV::CRect(std::min(result.left, r.left), std::min(result.top, r.top), std::max(result.right, r.right),
            std::max(result.bottom, r.bottom));
    }
    return result;
}

// Measuring ----------------------------------------------------------------------------------

KV::CSize CTableBlock::MeasureCell(int mode, IBlock* block, bool firstColumn, bool firstRow, bool lastColumn,
    bool lastRow) const
{
    return measureCellWith(mode, block, firstColumn, firstRow, lastColumn, lastRow, GetLineWidthDots());
}

KV::CSize CTableBlock::measureCellWith(int mode, IBlock* block, bool firstColumn, bool firstRow, bool lastColumn,
    bool lastRow, int w) const
{
    KV_ASSERT(mode == 0 || mode == 1);
    KV::CSize content(1, 1);
    if (block != nullptr) {
        content = mode == 0 ? block->GetMinSize() : block->GetDefaultSize();
    }
    const KV::CRect r = outerCellRectWith(KV::CRect(0, 0, content.cx, content.cy), firstColumn, firstRow,
        lastColumn, lastRow, w);
    return KV::CSize(r.Width(), r.Height());
}

KV::CSize CTableBlock::GetRowMinSize(int row, int mode) const
{
    const int lastColumn = verticalSeparators.Size();
    const int lastRow = horizontalSeparators.Size();
    const int w = GetLineWidthDots();
    const CTableRow* cells = table->GetRow(row);
    KV_ASSERT(cells->GetCellCount() == lastColumn + 1);
    KV::CSize size(0, 0);
    for (int c = 0; c <= lastColumn; ++c) {
        const KV::CSize cell = measureCellWith(mode, blockOf(cells->GetCell(c)), c == 0, row == 0, c == lastColumn,
            row == lastRow, w);
        size.cx += cell.cx;
        size.cy = std::max(size.cy, cell.cy);
    }
    return size;
}

KV::CSize CTableBlock::GetColumnMinSize(int column, int mode) const
{
    const int lastColumn = verticalSeparators.Size();
    const int lastRow = horizontalSeparators.Size();
    const int w = GetLineWidthDots();
    KV::CSize size(0, 0);
    for (int r = 0; r <= lastRow; ++r) {
        const CTableRow* cells = table->GetRow(r);
        KV_ASSERT(cells->GetCellCount() == lastColumn + 1);
        const KV::CSize cell = measureCellWith(mode, blockOf(cells->GetCell(column)), column == 0, r == 0,
            column == lastColumn, r == lastRow, w);
        size.cy += cell.cy;
        size.cx = std::max(size.cx, cell.cx);
    }
    return size;
}

// The height of row index (direction 0) or the width of column index
// (direction 1) between its separators: every cell of a row has the same top
// and bottom, every cell of a column the same sides, so one cell tells what
// GetRowRect and GetColumnRect would.
int CTableBlock::spanExtent(int direction, int index) const
{
    const KV::CRect block = ownBounds();
    return direction == SD_Horizontal ? cellRectIn(index, 0, block).Height() : cellRectIn(0, index, block).Width();
}

KV::CSize CTableBlock::GetMinTableSize(int mode) const
{
    if (table->GetRowCount() == 0) {
        return KV::CSize(0, 0);
    }
    const int columns = table->GetRow(0)->GetCellCount();
    const int rows = table->GetRowCount();
    const int lastColumn = verticalSeparators.Size();
    const int lastRow = horizontalSeparators.Size();
    const int w = GetLineWidthDots();
    CCellBlocksGrid grid(columns, rows);
    for (int r = 0; r < rows; ++r) {
        const CTableRow* cells = table->GetRow(r);
        // A row of more cells than the first one has no place in the grid.
        for (int c = 0; c < std::min(columns, cells->GetCellCount()); ++c) {
            grid.SetSize(r, c,
                measureCellWith(mode, blockOf(cells->GetCell(c)), c == 0, r == 0, c == lastColumn, r == lastRow, w));
        }
    }
    return grid.GetTotalSize();
}

// Layout --------------------------------------------------------------------------------------

void CTableBlock::Layout(bool withUndo)
{
    // A full layout does what a waiting one would.
    layoutPending = false;
    PlaceCells(withUndo);
    StackCells();
    RecalcSeparators();
}

void CTableBlock::PlaceCells(bool withUndo)
{
    CUndoGroupGuard guard(GetUndoStack());
    // Placing cells changes neither the table's rectangle nor its lines.
    const KV::CRect block = ownBounds();
    const int w = GetLineWidthDots();
    for (int i = 0; i < table->GetRowCount(); ++i) {
        CTableRow* row = table->GetRow(i);
        for (int j = 0; j < row->GetCellCount(); ++j) {
            const KV::CRect r = innerCellRectIn(i, j, block, w);
            if (r.IsRectEmpty()) {
                continue;
            }
            if (withUndo) {
                row->GetCell(j)->SetRect(r);
            } else {
                row->GetCell(j)->SetRectRaw(r, true);
            }
        }
        const int height = row->GetContentHeight();
        if (height > 0) {
            row->SetHeight(height, withUndo);
        }
    }
    int running = 0;
    for (int i = 0; i < table->GetRowCount(); ++i) {
        const int count = table->GetRow(i)->GetCellCount();
        for (int column = running; column < count; ++column) {
            const int width = table->GetColumnContentWidth(column);
            if (width > 0) {
                table->SetColumnWidth(column, width, withUndo);
            }
        }
        running = std::max(running, count);
    }
}

void CTableBlock::StackCells()
{
    if (table->GetRowCount() == 0 || table->GetRow(0)->GetCellCount() == 0) {
        return;
    }
    CUndoGroupGuard guard(GetUndoStack());
    const int w = GetLineWidthDots();
    const int s = cellSpacing;
    const KV::CRect c00 = table->GetCell(0, 0)->GetRect();
    const auto moveRowTo = [&](CTableRow* row, int top) {
        for (int c = 0; c < row->GetCellCount(); ++c) {
            CTableCell* cell = row->GetCell(c);
            cell->MoveTo(KV::CPoint(cell->GetRect().left, top));
        }
    };
    const auto moveColumnTo = [&](int column, int left) {
        for (int r = 0; r < table->GetRowCount(); ++r) {
            CTableRow* row = table->GetRow(r);
            if (column < row->GetCellCount()) {
                CTableCell* cell = row->GetCell(column);
                cell->MoveTo(KV::CPoint(left, cell->GetRect().top));
            }
        }
    };
    moveRowTo(table->GetRow(0), c00.top);
    moveColumnTo(0, c00.left);
    int running = 1;
    for (int i = 1; i < table->GetRowCount(); ++i) {
        CTableRow* row = table->GetRow(i);
        moveRowTo(row, table->GetRow(i - 1)->GetBounds().bottom + w + s);
        for (int j = running; j < row->GetCellCount(); ++j) {
            moveColumnTo(j, table->GetColumnBounds(j - 1).right + w + s);
        }
        running = std::max(running, row->GetCellCount());
    }
}

void CTableBlock::RecalcSeparators()
{
    const int w = GetLineWidthDots();
    const KV::CRect block = GetBoundingRect();
    int running = 0;
    for (int b = 0; b < table->GetRowCount(); ++b) {
        const CTableRow* row = table->GetRow(b);
        if (b < horizontalSeparators.Size()) {
            SetSeparatorPosition(b, SD_Horizontal, row->GetBounds().bottom + w - w / 2 - block.top);
        }
        for (int j = running; j <= row->GetCellCount() - 2; ++j) {
            KV_ASSERT(j < verticalSeparators.Size());
            SetSeparatorPosition(j, SD_Vertical, table->GetColumnBounds(j).right + w / 2 - block.left);
        }
        running = std::max(running, row->GetCellCount());
    }
}

void CTableBlock::RecalcLayout(bool withUndo)
{
    recalcLayout(withUndo, true);
}

void CTableBlock::LayOutAfterCellChange()
{
    auto* stack = dynamic_cast<CUndoStack*>(GetUndoStack());
    if (stack == nullptr || !stack->IsGroupOpen()) {
        RecalcLayout(true);
        return;
    }
    // A command that changes many cells would lay the whole table out after
    // each of them, costing the square of the cells; once at the group's end
    // gives the layout of the final content, and its events join the group.
    layoutPending = true;
    if (!layoutDeferred) {
        const KV::CPtr<IUndoGroupEndTask> task(new CTableLayoutAtGroupEnd(this));
        stack->DeferToGroupEnd(task.Ptr());
        layoutDeferred = true;
    }
}

void CTableBlock::LayOutIfPending()
{
    if (!layoutPending) {
        return;
    }
    IUndoStack* stack = GetUndoStack();
    // Undo, redo and rollback restore states whole; the layout waits for
    // the group's end (or the rollback's drop) then. An operation between
    // steps (rows and separators disagreeing) is not laid out either, as
    // on a cell change; its own layout or the group's end follows.
    if ((stack != nullptr && stack->IsInUndoRedo()) || !IsShapeConsistent()) {
        return;
    }
    layoutPending = false;
    // A table the group took off its page is laid out no more.
    ILayout* page = GetLayout();
    if (page == nullptr || !KV::CheckCast<CShellBlocks>(page->GetBlocks())->Holds(*this)) {
        return;
    }
    RecalcLayout(true);
}

void CTableBlock::GetRegion(CRegion& out) const
{
    settleForReading();
    CBaseBlock::GetRegion(out);
}

void CTableBlock::layoutTwice()
{
    const unsigned changes = layoutChanges;
    Layout(true);
    // Layout depends on nothing but the table's state: one that changed
    // nothing found the table at rest, and a second one would find it so
    // again, cell by cell.
    recalcLayout(true, layoutChanges != changes);
}

void CTableBlock::recalcLayout(bool withUndo, bool layOut)
{
    if (layOut) {
        layoutPending = false;
    }
    const CRegion old(region);
    CUndoGroupGuard guard(GetUndoStack());
    // A change of one cell's block lays the whole table out again: a
    // regular table's layout looks at each cell once instead of in about ten
    // passes, and moves only the cells that end elsewhere.
    KV::CRect bounds;
    const bool regular = layOut && withUndo && layOutRegularTable(bounds);
    if (layOut && !regular) {
        Layout(withUndo);
    }
    if (regular) {
        updateRegionFromBounds(bounds);
    } else if (table->GetRowCount() > 0) {
        UpdateRegionFromCells();
    }
    // Mend: the old rectangle was recorded as a block region event, whose
    // undo sets the region through SetRegion and so lays the table out again
    // in the middle of undo, moving cells and blocks that no older event puts
    // back. This event restores the rectangle alone.
    if (withUndo && guard.GetStack() != nullptr && AreRegionsDifferent(old, region)) {
        RecordUndoEvent(guard.GetStack(), new CTableLayoutRegionUndoEvent(this, old));
    }
}

// What PlaceCells, StackCells and RecalcSeparators do to a table of H + 1
// rows of V + 1 cells whose blocks take exactly the region they are given
// and need a size that does not follow it:
// - placing puts each cell at its inner rectangle (its top and bottom follow
//   its row, its sides its column) grown to its block's least size; a row
//   with a block then takes the greatest height of its block cells, which is
//   its inner height or the greatest least height of its blocks, and a
//   column with a block likewise its width; all cells of the row or column
//   take it, empty ones too. Rows and columns without a block keep their
//   inner extent.
// - stacking leaves row 0 and column 0 where they are and puts each further
//   row w + 2s below the one above, and (with more than one row) each
//   further column w + 2s right of the one before.
// - the separators follow the rows' and columns' bounds.
// So every cell ends at (left of its column, top of its row, with its
// column's width and its row's height), and its block with that region.
bool CTableBlock::layOutRegularTable(KV::CRect& bounds)
{
    const int rows = table->GetRowCount();
    const int columns = verticalSeparators.Size() + 1;
    const int w = GetLineWidthDots();
    const int s = cellSpacing;
    if (rows == 0 || !IsShapeConsistent() || w < 0 || s < 0) {
        return false;
    }
    const KV::CRect block = ownBounds();
    std::vector<int> tops(rows);
    std::vector<int> heights(rows);
    std::vector<int> lefts(columns);
    std::vector<int> widths(columns);
    // A cell with an empty inner rectangle is left where it is by placing.
    for (int i = 0; i < rows; ++i) {
        const KV::CRect r = innerCellRectIn(i, 0, block, w);
        if (r.bottom <= r.top) {
            return false;
        }
        tops[i] = r.top;
        heights[i] = r.Height();
    }
    for (int j = 0; j < columns; ++j) {
        const KV::CRect r = innerCellRectIn(0, j, block, w);
        if (r.right <= r.left) {
            return false;
        }
        lefts[j] = r.left;
        widths[j] = r.Width();
    }
    std::vector<int> rowNeeds(rows, -1);
    std::vector<int> columnNeeds(columns, -1);
    // Whether each cell's block already has the cell's rectangle as its
    // region, looked at while the block is at hand.
    std::vector<char> filled(static_cast<std::size_t>(rows) * columns);
    for (int i = 0; i < rows; ++i) {
        const CTableRow* row = table->GetRow(i);
        for (int j = 0; j < columns; ++j) {
            const CTableCell* cell = row->GetCell(j);
            if (!cell->IsPlainForLayout()) {
                return false;
            }
            filled[static_cast<std::size_t>(i) * columns + j] = cell->HasExactly(cell->GetRect()) ? 1 : 0;
            if (IBlock* content = cell->GetBlock(); content != nullptr) {
                const KV::CSize least = content->GetMinSize();
                rowNeeds[i] = std::max({rowNeeds[i], heights[i], least.cy});
                columnNeeds[j] = std::max({columnNeeds[j], widths[j], least.cx});
            }
        }
    }
    for (int i = 0; i < rows; ++i) {
        if (rowNeeds[i] >= 0) {
            heights[i] = rowNeeds[i];
        }
        if (i > 0) {
            tops[i] = tops[i - 1] + heights[i - 1] + w + 2 * s;
        }
    }
    for (int j = 0; j < columns; ++j) {
        if (columnNeeds[j] >= 0) {
            widths[j] = columnNeeds[j];
        }
        // A single row stacks only its first column.
        if (j > 0 && rows > 1) {
            lefts[j] = lefts[j - 1] + widths[j - 1] + w + 2 * s;
        }
    }
    {
        CUndoGroupGuard guard(GetUndoStack());
        for (int i = 0; i < rows; ++i) {
            CTableRow* row = table->GetRow(i);
            for (int j = 0; j < columns; ++j) {
                const KV::CRect r(lefts[j], tops[i], lefts[j] + widths[j], tops[i] + heights[i]);
                CTableCell* cell = row->GetCell(j);
                if (cell->GetRect() != r || filled[static_cast<std::size_t>(i) * columns + j] == 0) {
                    cell->SetRect(r);
                }
            }
        }
    }
    // The separators in RecalcSeparators' order: the first horizontal one,
    // then every vertical one, then the other horizontal ones.
    const KV::CRect frame = GetBoundingRect();
    for (int i = 0; i < rows; ++i) {
        if (i < horizontalSeparators.Size()) {
            SetSeparatorPosition(i, SD_Horizontal, tops[i] + heights[i] + s + w - w / 2 - frame.top);
        }
        if (i == 0) {
            for (int j = 0; j + 1 < columns; ++j) {
                SetSeparatorPosition(j, SD_Vertical, lefts[j] + widths[j] + s + w / 2 - frame.left);
            }
        }
    }
    bounds = KV::CRect();
    for (int j = 0; j < columns; ++j) {
        bounds.UnionRect(bounds, KV::CRect(lefts[j], tops[0], lefts[j] + widths[j], tops[rows - 1] + heights[rows - 1]));
    }
    bounds.InflateRect(s, s);
    return true;
}

void CTableBlock::UpdateRegionFromCells()
{
    updateRegionFromBounds(table->GetBounds());
}

void CTableBlock::updateRegionFromBounds(KV::CRect r)
{
    const int w = GetLineWidthDots();
    r.InflateRect(w, w);
    if (r != GetBoundingRect() && !r.IsRectEmpty()) {
        CBaseBlock::SetRegionRaw(RegionFromRect(r));
    }
}

// Region operations -------------------------------------------------------------------------

void CTableBlock::SetRegionRaw(const CRegion& newRegion)
{
    LayOutIfPending();
    CBaseBlock::SetRegionRaw(newRegion);
    PlaceCells(false);
}

void CTableBlock::SetRegion(const CRegion& newRegion)
{
    LayOutIfPending();
    const CRegion old(region);
    CUndoGroupGuard guard(GetUndoStack());
    CBaseBlock::SetRegionRaw(newRegion);
    recordRegion(this, guard.GetStack(), old);
    Layout(true);
    if (table->GetRowCount() > 0) {
        UpdateRegionFromCells();
    }
}

void CTableBlock::SetRegionWithOldRegion(const CRegion& newRegion, const CRegion& oldRegion)
{
    LayOutIfPending();
    CUndoGroupGuard guard(GetUndoStack());
    CBaseBlock::SetRegionRaw(newRegion);
    Layout(true);
    if (AreRegionsDifferent(newRegion, oldRegion)) {
        recordRegion(this, guard.GetStack(), oldRegion);
    }
    if (table->GetRowCount() > 0) {
        UpdateRegionFromCells();
    }
}

void CTableBlock::ScaleRegion(int xNumerator, int xDenominator, int yNumerator, int yDenominator)
{
    LayOutIfPending();
    const CRegion old(region);
    CUndoGroupGuard guard(GetUndoStack());
    CRegion scaled(region);
    ScaleRegionByRatio(scaled, xNumerator, xDenominator, yNumerator, yDenominator);
    CBaseBlock::SetRegionRaw(scaled);
    Layout(true);
    if (AreRegionsDifferent(old, region)) {
        recordRegion(this, guard.GetStack(), old);
    }
}

void CTableBlock::SetRegionMovingEdges(const CRegion& newRegion)
{
    LayOutIfPending();
    const KV::CRect old = GetBoundingRect();
    KV::CRect target = GetRegionBoundingRect(newRegion);
    // One drag is one undo step: the separators pushed and the new region.
    CUndoGroupGuard guard(GetUndoStack());
    if (target.right == old.right) {
        target.left = AdjustLeftEdge(target.left);
    } else if (target.left == old.left) {
        target.right = AdjustRightEdge(target.right);
    }
    if (target.bottom == old.bottom) {
        target.top = AdjustTopEdge(target.top);
    } else if (target.top == old.top) {
        target.bottom = AdjustBottomEdge(target.bottom);
    }
    CBaseBlock::SetRegion(RegionFromRect(target));
    PlaceCells(false);
}

// Edge adjustments ----------------------------------------------------------------------------

int CTableBlock::AdjustLeftEdge(int x)
{
    CUndoGroupGuard guard(GetUndoStack());
    for (int i = 0; i < verticalSeparators.Size(); ++i) {
        KV::CPtr<IUndoEvent> event(new CMoveSeparatorUndoEvent(this, verticalSeparators[i], i, SD_Vertical));
        AddUndoEvent(event.Ptr(), guard);
    }
    if (table->GetRowCount() == 0 || table->GetRow(0)->GetCellCount() == 0) {
        KV_ASSERT(verticalSeparators.IsEmpty());
        return x;
    }
    const int left = GetBoundingRect().left;
    if (x <= left) {
        addToAll(verticalSeparators, left - x);
        return x;
    }
    const int newWidth = GetColumnRect(0).Width() - (x - left);
    const int least = GetColumnMinSize(0, 0).cx;
    if (newWidth >= least) {
        addToAll(verticalSeparators, left - x);
        return x;
    }
    if (verticalSeparators.IsEmpty()) {
        return x - (least - newWidth);
    }
    const int goal = verticalSeparators[0] + (least - newWidth);
    MoveColumnSeparator(0, goal);
    const int reached = verticalSeparators[0];
    if (reached >= goal) {
        addToAll(verticalSeparators, left - x);
        return x;
    }
    addToAll(verticalSeparators, left - x + (goal - reached));
    return x - (goal - reached);
}

int CTableBlock::AdjustTopEdge(int y)
{
    if (table->GetRowCount() == 0 || table->GetRow(0)->GetCellCount() == 0) {
        return y;
    }
    const int top = GetBoundingRect().top;
    if (y <= top) {
        addToAll(horizontalSeparators, top - y);
        return y;
    }
    const int newHeight = GetRowRect(0).Height() - (y - top);
    const int least = GetRowMinSize(0, 0).cy;
    if (newHeight >= least) {
        addToAll(horizontalSeparators, top - y);
        return y;
    }
    if (horizontalSeparators.IsEmpty()) {
        KV_ASSERT(table->GetRowCount() == 1);
        return y - (least - newHeight);
    }
    const int goal = horizontalSeparators[0] + (least - newHeight);
    MoveRowSeparator(0, goal);
    const int reached = horizontalSeparators[0];
    if (reached >= goal) {
        addToAll(horizontalSeparators, top - y);
        return y;
    }
    addToAll(horizontalSeparators, top - y + (goal - reached));
    return y - (goal - reached);
}

int CTableBlock::AdjustRightEdge(int x)
{
    const int right = GetBoundingRect().right;
    if (table->GetRowCount() == 0 || table->GetRow(0)->GetCellCount() == 0 || x >= right) {
        return x;
    }
    const int k = table->GetRow(0)->GetCellCount() - 1;
    const int newWidth = GetColumnRect(k).Width() - (right - x);
    const int least = GetColumnMinSize(k, 0).cx;
    if (newWidth >= least) {
        return x;
    }
    if (verticalSeparators.IsEmpty()) {
        return x + (least - newWidth);
    }
    const int goal = verticalSeparators[k - 1] - (least - newWidth);
    MoveColumnSeparator(k - 1, goal);
    const int reached = verticalSeparators[k - 1];
    return reached > goal ? x + (reached - goal) : x;
}

int CTableBlock::AdjustBottomEdge(int y)
{
    const int bottom = GetBoundingRect().bottom;
    if (table->GetRowCount() == 0 || table->GetRow(0)->GetCellCount() == 0 || y >= bottom) {
        return y;
    }
    const int k = table->GetRowCount() - 1;
    const int newHeight = GetRowRect(k).Height() - (bottom - y);
    const int least = GetRowMinSize(k, 0).cy;
    if (newHeight >= least) {
        return y;
    }
    if (horizontalSeparators.IsEmpty()) {
        return y + (least - newHeight);
    }
    const int goal = horizontalSeparators[k - 1] - (least - newHeight);
    MoveRowSeparator(k - 1, goal);
    const int reached = horizontalSeparators[k - 1];
    return reached > goal ? y + (reached - goal) : y;
}
