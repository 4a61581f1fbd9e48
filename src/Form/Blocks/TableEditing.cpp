// The table block's editing operations: adding, deleting, moving and
// redistributing separators (with their rows and columns), filling cells with
// new blocks, the title row, the cell spacing, clearing, fitting columns and
// rows to their minimum sizes, and the five block-level undo events.
//
// Every operation is undoable and bracketed by the block's before-change and
// after-change notifications. Operations that cannot reach the minimum sizes
// roll their undo group back to its start and change nothing.
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/StaticText.h"
#include "Form/Blocks/TableBlock.h"

#include "Form/Layout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"

#include <algorithm>
#include <cmath>

namespace {

// Edits a table by shifting arrays of separator offsets, measured from the block's left or top
// edge and kept ascending; separator i lies between span i and span i + 1, a span being a row or a
// column. The larger operations first run any waiting layout, since they read laid-out positions,
// then open an undo group, record old values, change the arrays and cells, and fit or lay out the
// result. moveSeparatorCascading does the shifting for them, and fitSpan uses it to reach minimum
// sizes. The undo events call back into the table's own setters, which record the opposite event
// as they run, so undoing also prepares the redo.
void addEvent(CUndoGroupGuard& guard, IUndoEvent* event)
{
    // Holds the new event before the call, so it is released here if nothing else keeps it.
    KV::CPtr<IUndoEvent> held(event);
    AddUndoEvent(held.Ptr(), guard);
}

// Brackets a change with the block's before- and after-change notifications.
class CChangeNotification {
public:
    explicit CChangeNotification(CShellBlock* block) : block(block) { block->NotifyBeforeChange(); }
    // Runs on each way out of the scope, early returns included. Where the guard is declared
    // before this object, the after-change notification still falls inside the open undo group.
    ~CChangeNotification() { block->NotifyAfterChange(); }
    CChangeNotification(const CChangeNotification&) = delete;
    CChangeNotification& operator=(const CChangeNotification&) = delete;

private:
    CShellBlock* block;
};

} // namespace

// Raw separator operations -----------------------------------------------------------------

void CTableBlock::SetSeparatorPosition(int index, int direction, int position)
{
    KV::CArray<int>& values = separators(direction);
    KV_ASSERT(index >= 0 && index < values.Size());
    // RecalcSeparators calls this for the separators it computes, so a table already at rest gets
    // no events and no notifications from it.
    if (values[index] == position) {
        return;
    }
    CUndoGroupGuard guard(GetUndoStack());
    // The event takes the old value, so it must be built before the assignment below. When undo
    // calls this method, the value saved here is the one redo needs.
    addEvent(guard, new CMoveSeparatorUndoEvent(this, values[index], index, direction));
    CChangeNotification change(this);
    values[index] = position;
    NoteLayoutChange();
}

// Drops the offset alone; rows and cells stay as they are, so the caller or other undo events must
// bring them back in step with the separators.
void CTableBlock::RemoveSeparatorAt(int index, int direction)
{
    KV::CArray<int>& values = separators(direction);
    KV_ASSERT(index >= 0 && index < values.Size());
    CUndoGroupGuard guard(GetUndoStack());
    // The event keeps the position and not the index, because InsertSeparatorAt finds the index
    // again from the sorted order.
    addEvent(guard, new CDeleteSeparatorUndoEvent(this, values[index], direction));
    CChangeNotification change(this);
    values.DeleteAt(index);
}

void CTableBlock::InsertSeparatorAt(int position, int direction)
{
    KV::CArray<int>& values = separators(direction);
    // Needs ascending values. With separators 100 and 200, position 150 gives index 1, and so does
    // position 100: an equal position goes after the existing one.
    const int index = SeparatorUpperBound(values, position);
    CUndoGroupGuard guard(GetUndoStack());
    addEvent(guard, new CAddSeparatorUndoEvent(this, index, direction));
    CChangeNotification change(this);
    values.InsertAt(index, position);
}

// Cascading moves -------------------------------------------------------------------------------

void CTableBlock::MoveRowSeparator(int index, int position)
{
    LayOutIfPending();
    moveSeparatorCascading(SD_Horizontal, index, position);
}

void CTableBlock::MoveColumnSeparator(int index, int position)
{
    LayOutIfPending();
    moveSeparatorCascading(SD_Vertical, index, position);
}

// The separator moves towards the target; the space comes from the rows (or
// columns) beyond it, each down to its minimum, and the separators between
// keep their distances. What those rows cannot give is not moved.
void CTableBlock::moveSeparatorCascading(int direction, int start, int target)
{
    KV::CArray<int>& values = separators(direction);
    KV_ASSERT(start >= 0 && start < values.Size());
    CUndoGroupGuard guard(GetUndoStack());
    // The cascade may push separators far from the start, so all old positions are recorded before
    // the first one moves.
    for (int i = 0; i < values.Size(); ++i) {
        addEvent(guard, new CMoveSeparatorUndoEvent(this, values[i], i, direction));
    }
    const int last = values.Size();
    // What span j can give up of d without going below its minimum.
    const auto give = [&](int j, int d) {
        const bool rows = direction == SD_Horizontal;
        const int extent = spanExtent(direction, j);
        const int least = rows ? GetRowMinSize(j, 0).cy : GetColumnMinSize(j, 0).cx;
        // With an extent of 50, a minimum of 30 and 40 asked for, the span gives 20. A span
        // already below its minimum gives 0.
        return extent - d < least ? std::max(0, extent - least) : d;
    };
    const int from = values[start];
    if (from < target) {
        int d = target - from;
        // Span j shrinks by c when separators start to j - 1 shift by c. Example: separators 100
        // and 200 in a width of 300, minimums 30, separator 0 sent to 190. Column 1 gives 70
        // (separators 170 and 200), then column 2 gives the other 20 (190 and 220). The bound
        // includes last because there is one more span than separators.
        for (int j = start + 1; d > 0 && j <= last; ++j) {
            const int c = give(j, d);
            for (int k = start; k <= j - 1; ++k) {
                values[k] += c;
            }
            d -= c;
        }
    } else if (target < from) {
        int d = from - target;
        // Mirror case, starting with the span just before the separator. With separators 100 and
        // 200, minimums 30 and separator 1 sent to 40, column 1 gives 70 and column 0 gives 70,
        // which ends at 30 and 60. The remaining 20 is dropped without a signal, so callers that
        // need the target compare the position themselves.
        for (int j = start; j >= 0 && d > 0; --j) {
            const int c = give(j, d);
            for (int k = j; k <= start; ++k) {
                values[k] -= c;
            }
            d -= c;
        }
    }
}

// Adds the region record and the notifications that the bare cascade lacks. A move that stops
// short is kept and not rolled back.
void CTableBlock::MoveSeparator(int index, int direction, int position)
{
    LayOutIfPending();
    KV::CArray<int>& values = separators(direction);
    KV_ASSERT(index >= 0 && index < values.Size());
    if (values[index] == position) {
        return;
    }
    CUndoGroupGuard guard(GetUndoStack());
    PushRegionUndo();
    addEvent(guard, new CMoveSeparatorUndoEvent(this, values[index], index, direction));
    CChangeNotification change(this);
    moveSeparatorCascading(direction, index, position);
}

// Adding and deleting separators ------------------------------------------------------------------

void CTableBlock::AddSeparator(int position, int direction)
{
    LayOutIfPending();
    KV_ASSERT(direction == SD_Horizontal || direction == SD_Vertical);
    CUndoGroupGuard guard(GetUndoStack());
    KV::CArray<int>& values = separators(direction);
    if (guard.GetStack() != nullptr) {
        PushRegionUndo();
        // Recorded with the indexes as they stand before the new separator shifts the later ones
        // up by one.
        for (int i = values.Size() - 1; i >= 0; --i) {
            addEvent(guard, new CMoveSeparatorUndoEvent(this, values[i], i, direction));
        }
    }
    // This is also the index of the new row or column, which lies before the new separator. With
    // separators 100 and 200 and position 150, the new row 1 runs from 100 to 150 and the old row
    // 1 becomes row 2, from 150 to 200.
    const int index = SeparatorUpperBound(values, position);
    CChangeNotification change(this);
    const bool added =
        direction == SD_Horizontal ? addRowSeparator(index, position) : addColumnSeparator(index, position);
    if (added) {
        RecalcLayout(true);
        // RecalcLayout has fitted the rectangle to the cells already when
        // the table has rows; a second pass over every cell would find it so.
        if (table->GetRowCount() == 0) {
            UpdateRegionFromCells();
        }
    } else {
        // Also takes back the cells and separator that the failed helper had already inserted.
        RollbackToUndoMark(guard);
    }
}

bool CTableBlock::addRowSeparator(int index, int position)
{
    // Index 0 would put the new row above the title, which has to stay row 0.
    if (hasTitle && index == 0) {
        return false;
    }
    CUndoGroupGuard guard(GetUndoStack());
    addEvent(guard, new CAddSeparatorUndoEvent(this, index, SD_Horizontal));
    InsertRowAt(index);
    // The new row starts with no height, on top of the separator before it. This keeps the array
    // ascending and leaves the old rows their extents until the move below opens the row.
    const int before = index > 0 ? horizontalSeparators[index - 1] : 0;
    horizontalSeparators.InsertAt(index, before);
    // Measured after the insertion, because the border share of a cell depends on which row is
    // first and which is last.
    const int least = GetRowMinSize(index, 0).cy;
    // Asks for at least the minimum height: with the previous separator at 100, a minimum of 30
    // and position 110, the target is 130. The cascade may still stop short, which FitRows then
    // finds out.
    MoveRowSeparator(index, std::max(position, before + least));
    return FitRows(false);
}

bool CTableBlock::addColumnSeparator(int index, int position)
{
    CUndoGroupGuard guard(GetUndoStack());
    addEvent(guard, new CAddSeparatorUndoEvent(this, index, SD_Vertical));
    table->InsertColumnCells(index);
    const int before = index > 0 ? verticalSeparators[index - 1] : 0;
    verticalSeparators.InsertAt(index, before);
    // The new title cell gets its text block before the column is measured, so that the minimum
    // width below takes it into account.
    if (hasTitle) {
        CreateCellBlock(BT_StaticText, 0, index, KV::CUnicodeString());
    }
    const int least = GetColumnMinSize(index, 0).cx;
    MoveColumnSeparator(index, std::max(position, before + least));
    return FitColumnAndRows(index, false);
}

void CTableBlock::DeleteSeparator(int index, int direction)
{
    LayOutIfPending();
    KV::CArray<int>& values = separators(direction);
    KV_ASSERT(index >= 0 && index < values.Size());
    CUndoGroupGuard guard(GetUndoStack());
    CChangeNotification change(this);
    // Read before DeleteAt, as the undo event needs the position after the value is gone.
    const int position = values[index];
    if (direction == SD_Horizontal) {
        // The span after the separator goes and the one before it takes over its space. Deleting
        // separator 0 of 100 and 200 removes row 1, and row 0 then runs from 0 to 200.
        table->DeleteRow(index + 1, true);
    } else {
        table->DeleteColumnCells(index + 1);
    }
    values.DeleteAt(index);
    addEvent(guard, new CDeleteSeparatorUndoEvent(this, position, direction));
}

// Redistributing -------------------------------------------------------------------------------------

// Each row (or column) gets its minimum plus a share of the extra space in
// proportion to how much more it would like; when none wants more, all are
// scaled in proportion to their minimums.
void CTableBlock::ResetSeparators(int direction)
{
    LayOutIfPending();
    KV::CArray<int>& values = separators(direction);
    const bool rows = direction == SD_Horizontal;
    CUndoGroupGuard guard(GetUndoStack());
    PushRegionUndo();
    for (int i = values.Size() - 1; i >= 0; --i) {
        addEvent(guard, new CMoveSeparatorUndoEvent(this, values[i], i, direction));
    }
    CChangeNotification change(this);
    if (!rows) {
        // The number of columns is read from row 0, so redistributing columns requires a row.
        KV_ASSERT(table->GetRowCount() > 0);
    }
    if (table->GetRowCount() == 0) {
        return;
    }
    const KV::CRect block = GetBoundingRect();
    const int extent = rows ? block.Height() : block.Width();
    const KV::CSize least = GetMinTableSize(0);
    const KV::CSize preferred = GetMinTableSize(1);
    const int a = rows ? least.cy : least.cx;
    const int b = rows ? preferred.cy : preferred.cx;
    double scale = 1.0;
    double share = 0.0;
    if (a == b) {
        // All spans have no wish beyond their minimums: an extent of 300 over minimums totalling
        // 200 gives scale 1.5, so a minimum of 50 becomes 75. A total of 0 keeps scale 1 and
        // avoids a division by zero.
        scale = a > 0 ? static_cast<double>(extent) / a : 1.0;
    } else {
        // With an extent of 300, minimums totalling 200 and preferred sizes totalling 400, the
        // share is 0.5. A span with minimum 50 and preferred size 150 then gets 100.
        share = static_cast<double>(extent - a) / (b - a);
    }
    const int count = rows ? table->GetRowCount() : table->GetRow(0)->GetCellCount();
    KV::CArray<int> positions;
    int sum = 0;
    // The last span has no separator after it and takes what is left, including the fractions
    // truncated from the others.
    for (int i = 0; i < count - 1; ++i) {
        const int c = rows ? GetRowMinSize(i, 0).cy : GetColumnMinSize(i, 0).cx;
        int d = rows ? GetRowMinSize(i, 1).cy : GetColumnMinSize(i, 1).cx;
        if (rows) {
            KV_ASSERT(d >= c);
        } else {
            // A column's default width can be below its minimum width; raising it makes the
            // column's wish for extra space zero instead of negative.
            d = std::max(c, d);
        }
        sum += static_cast<int>(std::trunc((d - c) * share + c * scale));
        positions.Add(sum);
    }
    // Replaces the array directly, past SetSeparatorPosition, so undo depends on the positions
    // recorded above.
    values = positions;
    layoutTwice();
}

// Rows and columns --------------------------------------------------------------------------------

void CTableBlock::InsertRowAt(int index)
{
    LayOutIfPending();
    KV_ASSERT(index >= 0 && index <= table->GetRowCount());
    CUndoGroupGuard guard(GetUndoStack());
    const int first = hasTitle ? 1 : 0;
    if (table->GetRowCount() > first) {
        // The pattern is the row above the insertion point, or the first row after the title when
        // there is none, so the title is not cloned. With a title, index 3 copies row 2 and index
        // 1 copies row 1. Separators are left to the caller.
        const int source = index > first ? index - 1 : first;
        table->GetRow(source)->CloneInto(this, table.Ptr(), index);
        return;
    }
    // No ordinary row exists to copy, so the new one gets empty cells, as many as the title row
    // has, or none in an empty table.
    const int cells = table->GetRowCount() > 0 ? table->GetRow(0)->GetCellCount() : 0;
    KV::CPtr<CTableRow> row(new CTableRow);
    // The index passed in is not used here: the row goes right after the title, or to the start if
    // there is no title row.
    table->InsertRow(std::min(first, table->GetRowCount()), row.Ptr());
    for (int i = 0; i < cells; ++i) {
        KV::CPtr<CTableCell> cell(new CTableCell);
        row->InsertCell(cell.Ptr(), i);
    }
}

// Leaves the separators alone. The counts agree afterwards if the rows had no cells before, since
// one column needs no separator.
void CTableBlock::InsertFirstColumn()
{
    LayOutIfPending();
    CUndoGroupGuard guard(GetUndoStack());
    table->InsertColumnCells(0);
}

// Cell blocks ---------------------------------------------------------------------------------------

void CTableBlock::CreateCellBlock(int kind, int row, int column, const KV::CUnicodeString& text)
{
    constexpr int NoBlock = 15;
    if (kind == NoBlock) {
        return;
    }
    CTableCell* cell = table->GetCell(row, column);
    // Callers must empty the cell first with SetCellBlock(nullptr, ...); an existing block is not
    // replaced here.
    KV_ASSERT(cell->GetBlock() == nullptr);
    KV::CPtr<IBlock> block = GetLayout()->CreateBlockInRect(kind, cell->GetRect());
    // The text names the cell's content: a block with a text part shows it.
    if (auto* textPart = dynamic_cast<CStaticText*>(block.Ptr()); textPart != nullptr && !text.IsEmpty()) {
        textPart->SetText(text);
    }
    SetCellBlock(block.Ptr(), row, column);
    // A text entry field in a cell takes as many rows as the cell holds.
    if (kind == BT_EntryField) {
        KV::CheckCast<IEntryFieldBlock>(block.Ptr())->SetMultiRow(true);
    }
}

// For blocks without a text part the result is empty, and CreateCellBlock then sets no text.
KV::CUnicodeString CTableBlock::cellBlockName(IBlock* block)
{
    auto* textPart = dynamic_cast<CStaticText*>(block);
    return textPart != nullptr ? textPart->GetText() : KV::CUnicodeString();
}

// Does not fail for lack of space: no fitting is tried, and the layout grows the cell to the new
// block's least size.
bool CTableBlock::SetCellNewBlock(int row, int column, int kind, const KV::CUnicodeString& text)
{
    LayOutIfPending();
    CUndoGroupGuard guard(GetUndoStack());
    CChangeNotification change(this);
    SetCellBlock(nullptr, row, column);
    CreateCellBlock(kind, row, column, text);
    layoutTwice();
    return true;
}

bool CTableBlock::SetColumnBlocks(int column, int kind, const KV::CUnicodeString& text)
{
    LayOutIfPending();
    CUndoGroupGuard guard(GetUndoStack());
    CChangeNotification change(this);
    const int first = hasTitle ? 1 : 0;
    for (int r = first; r < table->GetRowCount(); ++r) {
        SetCellBlock(nullptr, r, column);
    }
    for (int r = first; r < table->GetRowCount(); ++r) {
        CreateCellBlock(kind, r, column, text);
    }
    // The width may come from other columns but not from a larger block. On failure the rollback
    // brings back the old blocks as well as the separators.
    if (!FitColumnAndRows(column, false)) {
        RollbackToUndoMark(guard);
        return false;
    }
    layoutTwice();
    return true;
}

// Needs at least one checkmark and allows static texts beside it. Empty cells are ignored, so a
// table of texts alone or an empty table gives false.
bool CTableBlock::IsCheckmarkGroup() const
{
    if (hasTitle) {
        return false;
    }
    bool checkmark = false;
    for (int r = 0; r < GetRowCount(); ++r) {
        for (int c = 0; c < GetRowCellsCount(r); ++c) {
            const IBlock* block = GetCellBlock(r, c);
            if (block == nullptr) {
                continue;
            }
            const int kind = block->GetBlockType();
            if (kind == BT_Checkmark) {
                checkmark = true;
            } else if (kind != BT_StaticText) {
                return false;
            }
        }
    }
    return checkmark;
}

KV::CUnicodeString CTableBlock::GetDisplayName() const
{
    return IsCheckmarkGroup() ? KV::MessageText("MSG_VM_BT_CHECKMARKGROUP") : CStaticBaseBlock::GetDisplayName();
}

bool CTableBlock::HasBlockInColumn(int column) const
{
    for (int r = hasTitle ? 1 : 0; r < table->GetRowCount(); ++r) {
        // Rows too short to have this column are passed over.
        if (column < GetRowCellsCount(r) && GetCellBlock(r, column) != nullptr) {
            return true;
        }
    }
    return false;
}

// Title row, spacing, clearing ---------------------------------------------------------------------

void CTableBlock::SetHasTitle(bool value, bool grow)
{
    LayOutIfPending();
    if (value == hasTitle) {
        return;
    }
    KV_ASSERT(table->GetRowCount() > 0);
    CChangeNotification change(this);
    CUndoGroupGuard guard(GetUndoStack());
    addEvent(guard, new CSetCellsAsTitleUndoEvent(this, hasTitle));
    // Set before the fitting below, because FitRows reads the flag to decide which row to start
    // from.
    hasTitle = value;
    const int columns = table->GetRow(0)->GetCellCount();
    for (int j = 0; j < columns; ++j) {
        // Row 0 itself becomes the title or stops being one, so its old blocks are removed in both
        // directions.
        SetCellBlock(nullptr, 0, j);
    }
    for (int j = 0; j < columns; ++j) {
        if (value) {
            CreateCellBlock(BT_StaticText, 0, j, KV::CUnicodeString());
        } else {
            // A former title row takes the block kinds and texts of the row below it. Without such
            // a row, or above an empty cell, the cell stays empty and needs no fitting.
            IBlock* below = table->GetRowCount() >= 2 ? GetCellBlock(1, j) : nullptr;
            if (below == nullptr) {
                continue;
            }
            CreateCellBlock(below->GetBlockType(), 0, j, cellBlockName(below));
        }
        // A failed fit does not cancel the title change; the layout that follows still grows cells
        // to their blocks' least sizes.
        FitColumnAndRows(j, grow);
        layoutTwice();
    }
}

// Changes the flag alone, for undo and redo. SetHasTitle would clear row 0 and create new blocks
// in the middle of restoring the old ones.
void CTableBlock::SetTitleFlag(bool value)
{
    CChangeNotification change(this);
    CUndoGroupGuard guard(GetUndoStack());
    addEvent(guard, new CSetCellsAsTitleUndoEvent(this, hasTitle));
    hasTitle = value;
}

void CTableBlock::SetCellSpacing(int value)
{
    LayOutIfPending();
    if (value == cellSpacing) {
        return;
    }
    CUndoGroupGuard guard(GetUndoStack());
    addEvent(guard, new CSetCellSpacingUndoEvent(this, cellSpacing));
    cellSpacing = value;
    // Runs without a region event of its own. Undo comes back through this method with the old
    // spacing and lays the table out again.
    RecalcLayout(false);
}

void CTableBlock::ClearTable()
{
    table->DeleteAllRows();
    CUndoGroupGuard guard(GetUndoStack());
    // Goes from the last to the first, so the remaining indexes stay valid while the array
    // shrinks.
    for (int i = verticalSeparators.Size() - 1; i >= 0; --i) {
        RemoveSeparatorAt(i, SD_Vertical);
    }
    for (int i = horizontalSeparators.Size() - 1; i >= 0; --i) {
        RemoveSeparatorAt(i, SD_Horizontal);
    }
}

// Fitting ----------------------------------------------------------------------------------------------

bool CTableBlock::FitColumnAndRows(int column, bool grow)
{
    LayOutIfPending();
    // Rows are not tried when the column fails. If the rows fail, the column's moves are still in
    // place, and the caller has to roll back its own group.
    return FitColumn(column, grow) && FitRows(grow);
}

void CTableBlock::growBlock(int direction, int shortfall, bool atTop)
{
    KV::CRect r = GetBoundingRect();
    if (direction == SD_Vertical) {
        // Columns gain width on the right, whichever separator fell short; rows can gain height at
        // either end.
        r.right += shortfall;
    } else if (atTop) {
        r.top -= shortfall;
    } else {
        r.bottom += shortfall;
    }
    GetLayout()->ClampRect(&r, KV::CSize(r.Width(), r.Height()));
    // SetRegion lays the table out again, so separators may have moved. That is why fitSpan
    // repeats its cascade after growing.
    SetRegion(RegionFromRect(r));
}

// Widens span index (a column for direction 1, a row for 0) to its minimum by
// moving the separator after it, then the one before it; with grow the block
// grows where a separator cannot go far enough. False when the span stays
// below its minimum (the caller rolls back).
bool CTableBlock::fitSpan(int direction, int index, bool grow)
{
    const bool rows = direction == SD_Horizontal;
    KV::CArray<int>& values = separators(direction);
    const auto shortfall = [&] {
        const int least = rows ? GetRowMinSize(index, 0).cy : GetColumnMinSize(index, 0).cx;
        return least - spanExtent(direction, index);
    };
    // Measured again only after a move: a span already wide enough (the
    // usual case, for every row of a table) is measured once.
    int missing = shortfall();
    if (missing > 0 && index < values.Size()) {
        // Example without grow: separators 100 and 200 in a width of 300, column 0 needs 130, the
        // others need 90. The goal is 130, columns 1 and 2 give 10 each, and separator 0 stops at
        // 120. Column 0 has no separator before it, so the fit fails with 10 missing.
        const int goal = values[index] + missing;
        moveSeparatorCascading(direction, index, goal);
        if (grow && values[index] < goal) {
            growBlock(direction, goal - values[index], false);
            moveSeparatorCascading(direction, index, goal);
        }
        missing = shortfall();
    }
    if (missing > 0 && index > 0) {
        // Only what the first move left missing is asked of the spans before this one.
        const int goal = values[index - 1] - missing;
        moveSeparatorCascading(direction, index - 1, goal);
        if (grow && values[index - 1] > goal) {
            // Rows grow upwards here, so the new space appears on the side the separator has to
            // move to.
            growBlock(direction, values[index - 1] - goal, rows);
            moveSeparatorCascading(direction, index - 1, goal);
        }
        missing = shortfall();
    }
    // A table with a single span has no separator to move, so the answer is whether it was large
    // enough to begin with, even with grow.
    return missing <= 0;
}

bool CTableBlock::FitColumn(int column, bool grow)
{
    LayOutIfPending();
    CUndoGroupGuard guard(GetUndoStack());
    if (!fitSpan(SD_Vertical, column, grow)) {
        // Takes back this column's partial moves alone; earlier steps of an enclosing group stay.
        RollbackToUndoMark(guard);
        return false;
    }
    return true;
}

bool CTableBlock::FitRows(bool grow)
{
    LayOutIfPending();
    // The title row is not fitted here; its height is left to the layout.
    for (int row = hasTitle ? 1 : 0; row < table->GetRowCount(); ++row) {
        // One guard per row, so a failure undoes that row's moves, while rows fitted before it
        // keep theirs until the caller rolls back.
        CUndoGroupGuard guard(GetUndoStack());
        if (!fitSpan(SD_Horizontal, row, grow)) {
            RollbackToUndoMark(guard);
            return false;
        }
    }
    return true;
}

// Undo events --------------------------------------------------------------------------------------------

CAddSeparatorUndoEvent::CAddSeparatorUndoEvent(CTableBlock* block, int index, int direction)
    : block(block), index(index), direction(direction)
{
    KV_ASSERT(block != nullptr);
}

void CAddSeparatorUndoEvent::Apply()
{
    // Takes back the offset alone, at the index it was given when it was added, so later changes
    // to the array must have been undone first.
    block->RemoveSeparatorAt(index, direction);
}

CDeleteSeparatorUndoEvent::CDeleteSeparatorUndoEvent(CTableBlock* block, int position, int direction)
    : block(block), position(position), direction(direction)
{
    KV_ASSERT(block != nullptr);
}

void CDeleteSeparatorUndoEvent::Apply()
{
    block->InsertSeparatorAt(position, direction);
}

CMoveSeparatorUndoEvent::CMoveSeparatorUndoEvent(CTableBlock* block, int oldPosition, int index, int direction)
    : block(block), oldPosition(oldPosition), index(index), direction(direction)
{
    KV_ASSERT(block != nullptr);
}

void CMoveSeparatorUndoEvent::Apply()
{
    block->SetSeparatorPosition(index, direction, oldPosition);
}

bool CMoveSeparatorUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    auto* other = dynamic_cast<CMoveSeparatorUndoEvent*>(newer);
    if (!insideGroup || other == nullptr || other->block != block || other->index != index
        || other->direction != direction) {
        return false;
    }
    // The older event wins because it holds the position from before the whole run. For moves from
    // 100 to 120 to 150 in one group, the events hold 100 and 120, and keeping 100 undoes both.
    // Outside a group they stay separate steps.
    result = this;
    return true;
}

CSetCellsAsTitleUndoEvent::CSetCellsAsTitleUndoEvent(CTableBlock* block, bool oldValue)
    : block(block), oldValue(oldValue)
{
    KV_ASSERT(block != nullptr);
}

void CSetCellsAsTitleUndoEvent::Apply()
{
    block->SetTitleFlag(oldValue);
}

bool CSetCellsAsTitleUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CSetCellsAsTitleUndoEvent::block);
}

CSetCellSpacingUndoEvent::CSetCellSpacingUndoEvent(CTableBlock* block, int oldValue)
    : block(block), oldValue(oldValue)
{
    KV_ASSERT(block != nullptr);
}

void CSetCellSpacingUndoEvent::Apply()
{
    // Uses the full operation, unlike the title flag, because the cells have to be laid out again
    // with the old spacing.
    block->SetCellSpacing(oldValue);
}

bool CSetCellSpacingUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CSetCellSpacingUndoEvent::block);
}
