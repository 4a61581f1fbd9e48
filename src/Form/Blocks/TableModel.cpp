// The table model: cells, rows, the table, their undo events and archives.
#include "Form/Blocks/TableModel.h"

#include "Form/BlockList.h"
#include "Form/Blocks/TableBlock.h"
#include "Form/Layout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Archive.h"
#include "kv/Errors.h"

#include <algorithm>
#include <cstdint>

namespace {

// An array of counted objects as a count and object records; loading makes
// each object by its stored name and checks it is a T.
template <class T>
void serializeObjects(KV::CArchive& archive, KV::CArray<KV::CPtr<T>>& objects)
{
    if (archive.IsStoring()) {
        archive.WriteCount(objects.Size());
        for (const KV::CPtr<T>& object : objects) {
            archive.WriteObject(object.Ptr());
        }
        return;
    }
    // Loading replaces the old contents, and the objects come back in the order they were stored,
    // so an index means the same cell or row after loading.
    objects.DeleteAll();
    const int count = archive.ReadCount(1);
    for (int i = 0; i < count; ++i) {
        objects.Add(archive.ReadObject<T>());
    }
}

} // namespace

// CTableCell -------------------------------------------------------------------------

CTableCell::~CTableCell()
{
    // The block is counted and may outlive this cell, while the listener it was given is a bare
    // pointer to the cell. Without this step a later region change would call a destroyed cell.
    if (block != nullptr) {
        KV::CheckCast<CShellBlock>(block.Ptr())->Unadvise(this);
    }
}

// Null while the cell is in no row or its row is in no table. GetTableBlock and GetUndoStack build
// on this, so a detached cell has no table block and no undo stack.
CTable* CTableCell::GetTable() const
{
    return row != nullptr ? row->GetTable() : nullptr;
}

CTableBlock* CTableCell::GetTableBlock() const
{
    CTable* table = GetTable();
    return table != nullptr ? table->GetBlock() : nullptr;
}

IUndoStack* CTableCell::GetUndoStack() const
{
    CTable* table = GetTable();
    return table != nullptr ? table->GetUndoStack() : nullptr;
}

IBlock* CTableCell::GetBlock() const
{
    // After loading only the block's id is known, and null would wrongly read as an empty cell.
    // Callers that may meet such a cell test IsLinked first.
    KV_ASSERT(linked);
    return block.Ptr();
}

// Puts the cell in the state loading leaves it in: an id but no block, until SetBlock links it. No
// undo event is recorded. regionPart points into the block, so it has to be cleared together with
// it.
void CTableCell::SetBlockIdUnlinked(int id)
{
    if (block != nullptr) {
        KV::CheckCast<CShellBlock>(block.Ptr())->Unadvise(this);
        block = nullptr;
        regionPart = nullptr;
        plainKind = false;
    }
    blockId = id;
    linked = false;
}

// Swaps the block and everything derived from it: listener, parent, regionPart, plainKind and id.
// Null empties the cell. The undo event holds the previous block and calls this method again when
// applied, which in turn records the event for redo.
void CTableCell::SetBlock(IBlock* newBlock, bool deleteOldFromPage)
{
    CTableBlock* tableBlock = GetTableBlock();
    if (newBlock != nullptr) {
        // The new block's parent comes from the table block, so a cell must already be in a row,
        // and the row in a table, before it can take a block. Emptying a cell needs neither.
        KV_ASSERT(tableBlock != nullptr);
    }
    CUndoGroupGuard guard(GetUndoStack());
    if (guard.GetStack() != nullptr) {
        RecordUndoEvent(guard.GetStack(), new CTableCellSetBlockUndoEvent(this, block.Ptr()));
    }
    // This counted copy keeps the old block alive once the member is overwritten, for the
    // detaching here and the removal from the page at the end.
    const KV::CPtr<IBlock> old = block;
    // The old block first, so that setting the block a cell already holds
    // leaves it listened to and parented once.
    if (old != nullptr) {
        KV::CheckCast<CShellBlock>(old.Ptr())->Unadvise(this);
        old->SetParent(nullptr);
    }
    block = newBlock;
    regionPart = dynamic_cast<CBaseBlock*>(newBlock);
    // These kinds keep the base block's region setter and a least size made
    // of their own attributes only; entry fields make their own region, and
    // a group's least size follows its members.
    const int kind = newBlock != nullptr ? newBlock->GetBlockType() : 0;
    plainKind = regionPart != nullptr && (kind == BT_StaticText || kind == BT_Checkmark || kind == BT_Frame);
    blockId = newBlock != nullptr ? newBlock->GetId() : 0;
    linked = true;
    if (newBlock != nullptr) {
        KV::CheckCast<CShellBlock>(newBlock)->Advise(this, 0);
        newBlock->SetParent(tableBlock->GetGroupPart());
    }
    // Setting the block a cell already holds must not remove it from the page, hence the
    // comparison with newBlock. The removal comes last, when the cell no longer listens to the old
    // block or refers to it.
    if (deleteOldFromPage && old != nullptr && old != newBlock) {
        auto* list = KV::CheckCast<CShellBlocks>(old->GetLayout()->GetBlocks());
        const int index = list->FindById(old->GetId());
        KV_ASSERT(index >= 0);
        list->DeleteAt(index);
    }
}

// True when the cell's rectangle is r and its block, if there is one, covers just that rectangle.
// An empty rectangle matches only an empty region; any other needs a region of a single rectangle
// equal to it.
bool CTableCell::HasExactly(const KV::CRect& r) const
{
    if (r != rect) {
        return false;
    }
    if (block == nullptr) {
        return true;
    }
    // Without the base block part the region can't be read directly. Answering false only costs a
    // full fit, while a wrong true would leave the block in its old place.
    if (regionPart == nullptr) {
        return false;
    }
    const CRegion& current = regionPart->Region();
    return rect.IsRectEmpty() ? current.IsEmpty() : current.Size() == 1 && current[0] == rect;
}

bool CTableCell::IsPlainForLayout() const
{
    return linked && !regionSaved && !refitSettledCells && (block == nullptr || plainKind);
}

bool CTableCell::IsSettledAt(const KV::CRect& newRect) const
{
    // With a saved region SetRect has to record undo events even if nothing moves, so the shortcut
    // is not open to it.
    if (regionSaved || refitSettledCells) {
        return false;
    }
    // What FitBlock would do: a block of the plain region setter (every kind
    // a cell may hold) keeps a region equal to the one it is given, and the
    // cell takes its bounds, so nothing changes when the region already is
    // the rectangle.
    if (!HasExactly(newRect)) {
        return false;
    }
    if (block == nullptr) {
        return true;
    }
    // FitBlock applies no least size to entry fields, so the matching region is enough.
    if (IsEntryFieldKind(block->GetBlockType())) {
        return true;
    }
    // The least size may have grown since the last fit even though the region still matches. A
    // cell from left 10 to right 60 with a least width of 80 is not settled, because FitBlock
    // would move its right edge to 90.
    const KV::CSize least = block->GetMinSize();
    return rect.right >= rect.left + least.cx && rect.bottom >= rect.top + least.cy;
}

// Moves the cell with undo and fits its block. The final rectangle may be larger than newRect,
// since FitBlock works on the rect member, so callers should read it back with GetRect.
void CTableCell::SetRect(const KV::CRect& newRect)
{
    if (IsSettledAt(newRect)) {
        return;
    }
    noteChange();
    CUndoGroupGuard guard(GetUndoStack());
    const KV::CRect oldRect = rect;
    // Mend: fitting sets the block's region without undo, so undo put the
    // cells back but left their blocks where the layout had pushed them.
    // The block's region before fitting is recorded with the cell's.
    CRegion oldRegion;
    // The region is copied only if there is a stack to record it on. After SaveRegionForUndo the
    // copy is not needed, because savedRect takes its place below.
    const bool recordBlock = block != nullptr && !regionSaved && guard.GetStack() != nullptr;
    if (recordBlock) {
        block->GetRegion(oldRegion);
    }
    rect = newRect;
    if (block != nullptr) {
        FitBlock();
    }
    // Between SaveRegionForUndo and ClearSavedRegion the block's undo state is the rectangle saved
    // at the start, not the one from before this call, however often the cell has moved in
    // between.
    if (regionSaved && block != nullptr) {
        RecordUndoEvent(guard.GetStack(), new CSetBlockRegionUndoEvent(block.Ptr(), RegionFromRect(savedRect)));
    } else if (recordBlock && !oldRegion.IsEmpty() && !blockRegionIs(oldRegion)) {
        RecordUndoEvent(guard.GetStack(), new CSetBlockRegionUndoEvent(block.Ptr(), oldRegion));
    }
    // By now rect holds the new value, so the old one is passed explicitly instead of letting the
    // event read it from the cell.
    RecordUndoEvent(guard.GetStack(), new CTableCellSetRegionUndoEvent(this, oldRect));
}

// Needs a block. The region is compared in place where the base block part allows it, and copied
// otherwise.
bool CTableCell::blockRegionIs(const CRegion& other) const
{
    if (regionPart != nullptr) {
        return !AreRegionsDifferent(regionPart->Region(), other);
    }
    CRegion current;
    block->GetRegion(current);
    return !AreRegionsDifferent(current, other);
}

void CTableCell::noteChange() const
{
    if (CTableBlock* tableBlock = GetTableBlock(); tableBlock != nullptr) {
        tableBlock->NoteLayoutChange();
    }
}

// Sets the rectangle without undo. With fit false the block is left where it is, which undo relies
// on because the block's region has an event of its own.
void CTableCell::SetRectRaw(const KV::CRect& newRect, bool fit)
{
    noteChange();
    rect = newRect;
    if (fit) {
        FitBlock();
    }
}

// Keeps the size and moves the top left corner: a cell at (0, 0, 100, 20) moved to (30, 40) asks
// for (30, 40, 130, 60).
void CTableCell::MoveTo(const KV::CPoint& point)
{
    if (rect.left == point.x && rect.top == point.y) {
        return;
    }
    SetRect(KV::CRect(point.x, point.y, point.x + rect.Width(), point.y + rect.Height()));
}

// Gives the block the cell's rectangle and then takes the block's resulting bounds as the cell's.
// The rect member is thus both input and result. No undo is recorded here; SetRect does that
// around the call.
void CTableCell::FitBlock()
{
    if (block == nullptr) {
        return;
    }
    // The cell listens to its own block, so setting the region below can come back to
    // OnBlockRegionChanged. The flag keeps that from starting a new table layout in the middle of
    // a fit, and the destructor clears it on every way out.
    struct CFitting {
        explicit CFitting(bool& flag) : flag(flag) { flag = true; }
        ~CFitting() { flag = false; }
        bool& flag;
    } fittingNow(fitting);
    auto* shell = KV::CheckCast<CShellBlock>(block.Ptr());
    // Entry fields make their own region of the rectangle they are given.
    if (!IsEntryFieldKind(block->GetBlockType())) {
        const KV::CSize least = block->GetMinSize();
        // Only the right and bottom edges give way; the top left corner stays. A rectangle (10,
        // 10, 40, 20) with a least size of 50 by 12 becomes (10, 10, 60, 22).
        rect.right = std::max(rect.right, rect.left + least.cx);
        rect.bottom = std::max(rect.bottom, rect.top + least.cy);
    }
    // The block's own region setter without undo: a table never holds another
    // table, so this is the plain block setter.
    block->SetRegionRaw(RegionFromRect(rect));
    const KV::CRect bounds = shell->GetBoundingRect();
    // A block with no extent says nothing about its place, so the cell keeps the rectangle it
    // asked for instead of collapsing.
    if (!bounds.IsRectEmpty()) {
        rect = bounds;
    }
}

// Records the present block region and cell rectangle, then marks them as the state to return to.
// Until ClearSavedRegion is called, SetRect skips its settled shortcut and uses savedRect as the
// block's old region.
void CTableCell::SaveRegionForUndo()
{
    savedRect = rect;
    CUndoGroupGuard guard(GetUndoStack());
    if (block != nullptr) {
        CRegion current;
        block->GetRegion(current);
        RecordUndoEvent(guard.GetStack(), new CSetBlockRegionUndoEvent(block.Ptr(), current));
    }
    RecordUndoEvent(guard.GetStack(), new CTableCellSetRegionUndoEvent(this, rect));
    regionSaved = true;
}

void CTableCell::ClearSavedRegion()
{
    savedRect = KV::CRect();
    regionSaved = false;
}

void CTableCell::OnRegionChanged(IBlock* changed, const CRegion& oldRegion)
{
    OnBlockRegionChanged(changed, oldRegion);
}

void CTableCell::OnBlockRegionChanged(IBlock*, const CRegion&)
{
    // The change comes from FitBlock itself, which reads the new bounds when the setter returns.
    if (fitting) {
        return;
    }
    CTableBlock* tableBlock = GetTableBlock();
    if (tableBlock == nullptr) {
        return;
    }
    // Mend: while undo or redo replays a table's events, rows, cells and
    // separators pass through states that do not agree; the replayed events
    // restore the layout themselves, so no new layout runs then.
    IUndoStack* stack = tableBlock->GetUndoStack();
    if ((stack != nullptr && stack->IsInUndoRedo()) || !tableBlock->IsShapeConsistent()) {
        return;
    }
    tableBlock->LayOutAfterCellChange();
}

// Only the block's id is stored, neither the block nor the rectangle. Loading leaves the cell
// unlinked, and it can't be stored again until SetBlock has linked it.
void CTableCell::Serialize(KV::CArchive& archive)
{
    if (archive.IsStoring()) {
        KV_ASSERT(linked);
        archive << static_cast<std::int32_t>(blockId);
        return;
    }
    std::int32_t id = 0;
    archive >> id;
    SetBlockIdUnlinked(id);
}

// CTableRow -------------------------------------------------------------------------

IUndoStack* CTableRow::undoStack() const
{
    return table != nullptr ? table->GetUndoStack() : nullptr;
}

CTableCell* CTableRow::GetCell(int index) const
{
    // False only while the row is being loaded, when its cells do not yet point back to it.
    KV_ASSERT(ownerSet);
    KV_ASSERT(index >= 0 && index < cells.Size());
    return cells[index].Ptr();
}

// An index equal to the cell count appends. SetRow comes before anything that needs the table
// through the cell, such as SetBlock.
void CTableRow::InsertCell(CTableCell* cell, int index)
{
    KV_ASSERT(cell != nullptr);
    KV_ASSERT(index >= 0 && index <= cells.Size());
    cells.InsertAt(index, KV::CPtr<CTableCell>(cell));
    cell->SetRow(this);
    RecordUndoEvent(undoStack(), new CTableRowInsertCellUndoEvent(this, index));
}

void CTableRow::DeleteCell(int index, bool deleteBlockFromPage)
{
    KV_ASSERT(ownerSet);
    KV_ASSERT(index >= 0 && index < cells.Size());
    CUndoGroupGuard guard(undoStack());
    const KV::CPtr<CTableCell> cell = cells[index];
    // The block goes first, while the cell is still in its row and can reach the undo stack. Undo
    // runs the events backwards: the cell returns to the row, and only then gets its block, which
    // needs the table block as the source of its parent.
    cell->SetBlock(nullptr, deleteBlockFromPage);
    RecordUndoEvent(guard.GetStack(), new CTableRowDeleteCellUndoEvent(this, cell.Ptr(), index));
    cells.DeleteAt(index);
}

// The tallest cell that holds a block. Empty and unlinked cells do not count, so a row without
// linked blocks gives 0.
int CTableRow::GetContentHeight() const
{
    int height = 0;
    for (const KV::CPtr<CTableCell>& cell : cells) {
        if (cell->IsLinked() && cell->GetBlock() != nullptr) {
            height = std::max(height, cell->GetRect().Height());
        }
    }
    return height;
}

// Moves the bottom edges only. A block's least size can override the request: asked for 20, a cell
// whose block needs 30 ends up 30 high, so the cells of a row may still differ afterwards.
void CTableRow::SetHeight(int height, bool withUndo)
{
    for (const KV::CPtr<CTableCell>& cell : cells) {
        KV::CRect r = cell->GetRect();
        if (r.Height() == height) {
            continue;
        }
        r.bottom = r.top + height;
        if (withUndo) {
            cell->SetRect(r);
        } else {
            cell->SetRectRaw(r, true);
        }
    }
}

KV::CRect CTableRow::GetBounds() const
{
    KV::CRect bounds;
    for (const KV::CPtr<CTableCell>& cell : cells) {
        bounds.UnionRect(bounds, cell->GetRect());
    }
    const int s = table != nullptr && table->GetBlock() != nullptr ? table->GetBlock()->GetCellSpacing() : 0;
    // The spacing belongs to the bounds on all four sides. Cells (0, 0, 50, 20) and (54, 0, 100,
    // 20) with a spacing of 4 give (-4, -4, 104, 24).
    bounds.InflateRect(s, s);
    return bounds;
}

void CTableRow::CloneInto(CTableBlock* tableBlock, CTable* target, int index) const
{
    KV_ASSERT(tableBlock != nullptr && target != nullptr);
    KV::CPtr<CTableRow> copy(new CTableRow);
    // The row joins the table before it gets cells, and each cell joins the row before it gets a
    // block, because SetBlock reaches the table block through both.
    target->InsertRow(index, copy.Ptr());
    for (int i = 0; i < cells.Size(); ++i) {
        const CTableCell* source = cells[i].Ptr();
        KV::CPtr<CTableCell> cell(new CTableCell);
        // The cell is in no row yet and has no block, so this merely stores the rectangle, with no
        // undo event and no layout notice.
        cell->SetRect(source->GetRect());
        copy->InsertCell(cell.Ptr(), i);
        // An unlinked source cell is copied as an empty one, since GetBlock may not be called on
        // it.
        IBlock* sourceBlock = source->IsLinked() ? source->GetBlock() : nullptr;
        if (sourceBlock == nullptr) {
            continue;
        }
        KV::CPtr<IBlock> blockCopy = tableBlock->GetLayout()->AddBlockCopy(sourceBlock, true);
        blockCopy->SetParent(tableBlock->GetGroupPart());
        // A copy may inherit the listeners of its source; it must not tell
        // the source's cell about itself.
        KV::CheckCast<CShellBlock>(blockCopy.Ptr())->Unadvise(const_cast<CTableCell*>(source));
        cell->SetBlock(blockCopy.Ptr(), false);
    }
}

void CTableRow::Serialize(KV::CArchive& archive)
{
    if (archive.IsStoring()) {
        KV_ASSERT(ownerSet);
        serializeObjects(archive, cells);
        return;
    }
    // Cells do not store their row, so until the loop below has set it they can't reach the table.
    // Clearing the flag makes GetCell assert in the meantime.
    ownerSet = false;
    serializeObjects(archive, cells);
    for (const KV::CPtr<CTableCell>& cell : cells) {
        cell->SetRow(this);
    }
    ownerSet = true;
}

// CTable ------------------------------------------------------------------------------

CTableRow* CTable::GetRow(int index) const
{
    KV_ASSERT(index >= 0 && index < rows.Size());
    return rows[index].Ptr();
}

CTableCell* CTable::GetCell(int row, int column) const
{
    return GetRow(row)->GetCell(column);
}

// An index equal to the row count appends. The event keeps just the index, and undoing it deletes
// the row there but leaves its blocks on the page.
void CTable::InsertRow(int index, CTableRow* row)
{
    KV_ASSERT(row != nullptr);
    KV_ASSERT(index >= 0 && index <= rows.Size());
    rows.InsertAt(index, KV::CPtr<CTableRow>(row));
    row->SetTable(this);
    RecordUndoEvent(GetUndoStack(), new CTableInsertRowUndoEvent(this, index));
}

void CTable::DeleteRow(int index, bool deleteBlocksFromPage)
{
    KV_ASSERT(index >= 0 && index < rows.Size());
    CUndoGroupGuard guard(GetUndoStack());
    const KV::CPtr<CTableRow> row = rows[index];
    // The cells stay in the row and only lose their blocks, while the row can still reach the undo
    // stack. Undo therefore puts back the row with its empty cells first, and the block events
    // recorded here then fill them.
    for (int i = 0; i < row->GetCellCount(); ++i) {
        row->GetCell(i)->SetBlock(nullptr, deleteBlocksFromPage);
    }
    RecordUndoEvent(guard.GetStack(), new CTableDeleteRowUndoEvent(this, row.Ptr(), index));
    rows.DeleteAt(index);
}

void CTable::DeleteAllRows()
{
    // Going from the last row down keeps the remaining indices valid.
    for (int n = rows.Size() - 1; n >= 0; --n) {
        DeleteRow(n, true);
    }
}

// Gives each row a new empty cell at this position, all in one undo group so that a single undo
// removes the whole column. A column equal to the cell count appends.
void CTable::InsertColumnCells(int column)
{
    KV_ASSERT(!rows.IsEmpty() && column >= 0);
    CUndoGroupGuard guard(GetUndoStack());
    for (const KV::CPtr<CTableRow>& row : rows) {
        KV_ASSERT(column <= row->GetCellCount());
        KV::CPtr<CTableCell> cell(new CTableCell);
        row->InsertCell(cell.Ptr(), column);
    }
}

// Unlike insertion, this needs the column to exist in each row. The blocks are removed from the
// page along with their cells.
void CTable::DeleteColumnCells(int column)
{
    KV_ASSERT(!rows.IsEmpty() && column >= 0);
    CUndoGroupGuard guard(GetUndoStack());
    for (const KV::CPtr<CTableRow>& row : rows) {
        KV_ASSERT(column < row->GetCellCount());
        row->DeleteCell(column, true);
    }
}

// The widest cell of the column that holds a block, or 0 if none does. Rows too short to have the
// column are passed over.
int CTable::GetColumnContentWidth(int column) const
{
    int width = 0;
    for (const KV::CPtr<CTableRow>& row : rows) {
        if (column < row->GetCellCount()) {
            const CTableCell* cell = row->GetCell(column);
            if (cell->IsLinked() && cell->GetBlock() != nullptr) {
                width = std::max(width, cell->GetRect().Width());
            }
        }
    }
    return width;
}

void CTable::SetColumnWidth(int column, int width, bool withUndo)
{
    for (const KV::CPtr<CTableRow>& row : rows) {
        if (column >= row->GetCellCount()) {
            continue;
        }
        CTableCell* cell = row->GetCell(column);
        KV::CRect r = cell->GetRect();
        // Only the right edge moves, so cells further right keep their place and may overlap or
        // leave a gap until they are moved too. As with heights, fitting can leave a cell wider
        // than asked.
        r.right = r.left + width;
        if (withUndo) {
            cell->SetRect(r);
        } else {
            cell->SetRectRaw(r, true);
        }
    }
}

// Each row's bounds already include the cell spacing, so none is added here.
KV::CRect CTable::GetBounds() const
{
    KV::CRect bounds;
    for (const KV::CPtr<CTableRow>& row : rows) {
        bounds.UnionRect(bounds, row->GetBounds());
    }
    return bounds;
}

KV::CRect CTable::GetColumnBounds(int column) const
{
    KV::CRect bounds;
    for (const KV::CPtr<CTableRow>& row : rows) {
        if (column < row->GetCellCount()) {
            bounds.UnionRect(bounds, row->GetCell(column)->GetRect());
        }
    }
    const int s = block != nullptr ? block->GetCellSpacing() : 0;
    bounds.InflateRect(s, s);
    return bounds;
}

void CTable::Serialize(KV::CArchive& archive)
{
    archive.SerializeVersion(0);
    serializeObjects(archive, rows);
    // Rows do not store their table. Once this is set, cells can reach it, but their blocks remain
    // unlinked until SetBlock is called for them.
    if (archive.IsLoading()) {
        for (const KV::CPtr<CTableRow>& row : rows) {
            row->SetTable(this);
        }
    }
}

// Undo events ---------------------------------------------------------------------------

CTableCellSetBlockUndoEvent::CTableCellSetBlockUndoEvent(CTableCell* cell, IBlock* block)
    : cell(cell), block(block)
{
    KV_ASSERT(cell != nullptr);
}

void CTableCellSetBlockUndoEvent::Apply()
{
    // Undo and redo only move blocks in and out of cells, so the block replaced here stays on the
    // page.
    cell->SetBlock(block.Ptr(), false);
}

// Takes the rectangle the cell has now, so it must be created before the cell moves. The other
// constructor is for a cell that has already moved.
CTableCellSetRegionUndoEvent::CTableCellSetRegionUndoEvent(CTableCell* cell)
    : CTableCellSetRegionUndoEvent(cell, cell->GetRect())
{
}

CTableCellSetRegionUndoEvent::CTableCellSetRegionUndoEvent(CTableCell* cell, const KV::CRect& rect)
    : cell(cell), rect(rect)
{
    KV_ASSERT(cell != nullptr);
}

void CTableCellSetRegionUndoEvent::Apply()
{
    // Mend: the opposite event is recorded, so that redo puts the rectangle
    // back as well (the raw setter records nothing).
    RecordUndoEvent(cell->GetUndoStack(), new CTableCellSetRegionUndoEvent(cell.Ptr()));
    // No fitting here: it could enlarge the rectangle being restored, and the block's region comes
    // back through its own event.
    cell->SetRectRaw(rect, false);
}

bool CTableCellSetRegionUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CTableCellSetRegionUndoEvent::cell);
}

CTableRowInsertCellUndoEvent::CTableRowInsertCellUndoEvent(CTableRow* row, int index) : row(row), index(index)
{
    KV_ASSERT(row != nullptr);
}

void CTableRowInsertCellUndoEvent::Apply()
{
    // DeleteCell records the opposite event, which keeps the cell for redo. The block is not
    // deleted from the page.
    row->DeleteCell(index, false);
}

CTableRowDeleteCellUndoEvent::CTableRowDeleteCellUndoEvent(CTableRow* row, CTableCell* cell, int index)
    : row(row), cell(cell), index(index)
{
    KV_ASSERT(row != nullptr && cell != nullptr);
}

void CTableRowDeleteCellUndoEvent::Apply()
{
    // The same cell object goes back, so other events that refer to it stay valid.
    row->InsertCell(cell.Ptr(), index);
}

CTableInsertRowUndoEvent::CTableInsertRowUndoEvent(CTable* table, int index) : table(table), index(index)
{
    KV_ASSERT(table != nullptr);
}

void CTableInsertRowUndoEvent::Apply()
{
    // DeleteRow records an event holding the row, and redo inserts that same row again.
    table->DeleteRow(index, false);
}

CTableDeleteRowUndoEvent::CTableDeleteRowUndoEvent(CTable* table, CTableRow* row, int index)
    : table(table), row(row), index(index)
{
    KV_ASSERT(table != nullptr && row != nullptr);
}

void CTableDeleteRowUndoEvent::Apply()
{
    // The row comes back with its cells but without blocks; the events recorded before this one
    // put those back.
    table->InsertRow(index, row.Ptr());
}

// Registration ------------------------------------------------------------------------

void RegisterTableModelClasses()
{
    // Each registration keeps its name and lasts until the process ends.
    static const KV::CObjectRegistration<CTableCell> cellClass(u"Velmora.TableCell");
    // Loading finds the class by this name, so changing it would make archives stored under the
    // old name unreadable. Being static, the registrations are made once however often the
    // function is called.
    static const KV::CObjectRegistration<CTableRow> rowClass(u"Velmora.TableRow");
    static const KV::CObjectRegistration<CTable> tableClass(u"Velmora.Table");
}
