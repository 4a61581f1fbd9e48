// The table block: construction, cell access and linking, its member part,
// the iterators, copying, the drag snapshot, its archive and its XML item.
// Geometry and layout are in TableLayout.cpp, editing in TableEditing.cpp.
#include "Form/Blocks/TableBlock.h"

#include "Form/Layout.h"
#include "Form/XMLFormTools.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Archive.h"
#include "kv/Errors.h"
#include "kv/Map.h"

#include <cstdint>

namespace {

// Keeps a grid of cells that refer to blocks of the page by id or by pointer, together with two
// separator arrays whose sizes have to match the rows and columns. Cells loaded or set by id stay
// unlinked until LinkCellsToBlocks resolves them against the page's blocks; members, copies and
// XML then work on the cells row by row. Methods that depend on positions settle a pending layout
// first, and edits go into one undo stack shared by the block and its CTable. IsShapeConsistent is
// the rule tying rows to separators, and loading refuses a table that breaks it.
constexpr int TableVersion = 4;

// A separator array as an int32 count and int32 values.
void serializeSeparators(KV::CArchive& archive, KV::CArray<int>& values)
{
    // Storing and loading share this function so that the two sides cannot drift apart. Loading
    // empties the array first, so the stored values replace the present ones instead of following
    // them.
    if (archive.IsStoring()) {
        archive.WriteCount(values.Size());
        for (int value : values) {
            archive << static_cast<std::int32_t>(value);
        }
        return;
    }
    values.DeleteAll();
    // Four is the size in bytes of one stored value, the minimum an element can take, which lets
    // the count be checked before anything is read.
    const int count = archive.ReadCount(4);
    for (int i = 0; i < count; ++i) {
        std::int32_t value = 0;
        archive >> value;
        values.Add(value);
    }
}

// The kinds a cell may not be linked to by LinkCellsToBlocks. BT_Table is among them, so linking
// cannot nest one table in another.
bool isContainer(const IBlock* block)
{
    const int kind = block->GetBlockType();
    return kind == BT_BlocksGroup || kind == BT_Table || kind == BT_AlignRuler;
}

} // namespace

// The CTable gets a pointer to this block while the block is still being constructed; as a member
// it is made after the base classes, so those are complete by then.
CTableBlock::CTableBlock(ILayout* layout)
    : CStaticBaseBlock(layout, BT_Table), CLineFormatInfoImpl(layout), CBackground(layout, CK_Common),
      table(new CTable(this))
{
    SetSameAsFormBackground(true);
}

CTableBlock::~CTableBlock() = default;

// The table and the block get the same stack, so that a group opened on the block's stack also
// takes in what the cells record.
void CTableBlock::SetUndoStack(IUndoStack* stack)
{
    table->SetUndoStack(stack);
    CStaticBaseBlock::SetUndoStack(stack);
}

// Colours --------------------------------------------------------------------------

bool CTableBlock::isBackgroundColor(const CColorInfo* info) const
{
    // The block carries two colours, the background's own and the line's. A colour that is neither
    // is an internal error, not a line colour by default.
    KV_ASSERT(info != nullptr);
    if (IsOwnColorInfo(info)) {
        return true;
    }
    KV_ASSERT(IsLineColor(info));
    return false;
}

// Two bases implement this notification, one for each colour, so the override has to route it; the
// changed notification below uses the same test, which keeps before and after paired on one base.
void CTableBlock::OnColorInfoChanging(CColorInfo* info)
{
    if (isBackgroundColor(info)) {
        CBackground::OnColorInfoChanging(info);
    } else {
        CLineFormatInfoImpl::OnColorInfoChanging(info);
    }
}

void CTableBlock::OnColorInfoChanged(CColorInfo* info)
{
    if (isBackgroundColor(info)) {
        CBackground::OnColorInfoChanged(info);
    } else {
        CLineFormatInfoImpl::OnColorInfoChanged(info);
    }
}

// Cells ---------------------------------------------------------------------------------

void CTableBlock::SetCellBlock(IBlock* block, int row, int column)
{
    // A pending layout is settled first, because the undo event below is made from the cell as it
    // stands now and would otherwise start from an outdated state.
    LayOutIfPending();
    CTableCell* cell = table->GetCell(row, column);
    CUndoGroupGuard guard(GetUndoStack());
    // Without an undo stack no event is made and the cell still takes the block. With one, the
    // event is added before the change, inside the group that also covers whatever SetBlock
    // records, so one undo step takes back both.
    if (guard.GetStack() != nullptr) {
        KV::CPtr<IUndoEvent> event(new CTableCellSetRegionUndoEvent(cell));
        guard.GetStack()->AddEvent(event.Ptr());
    }
    cell->SetBlock(block, true);
}

// Stores the id alone, without looking for the block. FindCellOfBlock passes over such a cell
// until LinkCellsToBlocks has linked it.
void CTableBlock::SetCellBlockId(int row, int column, int id)
{
    table->GetCell(row, column)->SetBlockIdUnlinked(id);
}

bool CTableBlock::FindCellOfBlock(const IBlock* block, int& row, int& column) const
{
    for (int r = 0; r < table->GetRowCount(); ++r) {
        const CTableRow* cells = table->GetRow(r);
        for (int c = 0; c < cells->GetCellCount(); ++c) {
            const CTableCell* cell = cells->GetCell(c);
            // The linked test comes first, so a cell that knows only an id is not taken for a
            // match. This also matters for a null block: it finds the first linked cell that is
            // empty, not an unlinked one.
            if (cell->IsLinked() && cell->GetBlock() == block) {
                row = r;
                column = c;
                return true;
            }
        }
    }
    // Both outputs become -1 on failure, so a caller never goes on with a position left from an
    // earlier search.
    row = -1;
    column = -1;
    return false;
}

int CTableBlock::GetLineWidthDots() const
{
    return GetLayout()->MetricToDots(GetLineWidth());
}

const KV::CArray<int>& CTableBlock::GetSeparators(int direction) const
{
    // Positions are meaningful only after layout, so a pending one is settled before the array is
    // handed out.
    settleForReading();
    // The cast only reuses the selection in separators(); nothing is changed through it, and the
    // caller gets a const reference.
    return const_cast<CTableBlock*>(this)->separators(direction);
}

KV::CArray<int>& CTableBlock::separators(int direction)
{
    KV_ASSERT(direction == SD_Horizontal || direction == SD_Vertical);
    return direction == SD_Horizontal ? horizontalSeparators : verticalSeparators;
}

bool CTableBlock::IsShapeConsistent() const
{
    // With no rows there must be no horizontal separators; the vertical ones are not looked at,
    // since there is no row to compare them with.
    if (table->GetRowCount() == 0) {
        return horizontalSeparators.IsEmpty();
    }
    // Separators lie between neighbours, so there is one fewer than rows or columns: 2 rows of 3
    // cells need 1 horizontal and 2 vertical separators. A row without cells fails, as the loop
    // asks for at least one.
    if (table->GetRowCount() != horizontalSeparators.Size() + 1) {
        return false;
    }
    for (int r = 0; r < table->GetRowCount(); ++r) {
        if (table->GetRow(r)->GetCellCount() != verticalSeparators.Size() + 1) {
            return false;
        }
    }
    return true;
}

// For states the program itself produced, where a mismatch is an internal error. Serialize makes
// the same test but reports a damaged archive, since there the data came from outside.
void CTableBlock::checkShape() const
{
    KV_ASSERT(IsShapeConsistent());
}

// Mend: the links are checked before any cell changes, and a bad one refuses
// the whole linking; a damaged page cannot make a cell hold a missing block,
// the table itself, a container, or a block of another cell.
bool CTableBlock::LinkCellsToBlocks()
{
    auto* list = KV::CheckCast<CShellBlocks>(GetLayout()->GetBlocks());
    // The blocks found in the first pass, in row order, with a null for an empty cell so that
    // positions stay in step with the cells.
    KV::CArray<CShellBlock*> found;
    KV::CMap<int, int> taken;
    for (int r = 0; r < table->GetRowCount(); ++r) {
        const CTableRow* row = table->GetRow(r);
        for (int c = 0; c < row->GetCellCount(); ++c) {
            const int id = row->GetCell(c)->GetBlockId();
            CShellBlock* block = nullptr;
            if (id != 0) {
                block = list->FindBlockById(id);
                // A block without a parent, or one that already belongs to this table, is
                // accepted, so linking again does not fail on the table's own members. The taken
                // map catches an id used twice: with ids 5, 0, 5 the third cell refuses the
                // linking.
                if (block == nullptr || block == static_cast<CShellBlock*>(this) || isContainer(block)
                    || (block->HasParent() && block->GetParent() != GetGroupPart()) || taken.Has(id)) {
                    return false;
                }
                taken.Add(id, 1);
            }
            found.Add(block);
        }
    }
    // The second pass must walk the cells in the same order as the first, because next is the only
    // tie between a cell and its block. Nothing can be refused any more at this point.
    int next = 0;
    for (int r = 0; r < table->GetRowCount(); ++r) {
        CTableRow* row = table->GetRow(r);
        for (int c = 0; c < row->GetCellCount(); ++c) {
            row->GetCell(c)->SetBlock(found[next++], true);
        }
    }
    return true;
}

// Member part ----------------------------------------------------------------------------

void CTableBlock::DetachMember(IBlock* block)
{
    // Mend: the cell of a block being deleted empties, undoably, so that no
    // cell names a block the page no longer holds.
    int row = -1;
    int column = -1;
    // A block that is in no linked cell leaves the table unchanged.
    if (FindCellOfBlock(block, row, column)) {
        table->GetCell(row, column)->SetBlock(nullptr, false);
    }
}

// Counts cells, not blocks: a table of 2 rows and 3 columns has 6 members even when it is empty.
// Callers going through the indexes must expect null members.
int CTableBlock::GetMemberCount() const
{
    int count = 0;
    for (int r = 0; r < table->GetRowCount(); ++r) {
        count += table->GetRow(r)->GetCellCount();
    }
    return count;
}

CTableCell* CTableBlock::memberCell(int index) const
{
    KV_ASSERT(index >= 0);
    for (int r = 0; r < table->GetRowCount(); ++r) {
        const CTableRow* row = table->GetRow(r);
        // The index counts cells row by row, and each row passed takes its cells off it. With rows
        // of 3 cells, index 4 becomes 1 after the first row and names the second cell of the
        // second row.
        if (index < row->GetCellCount()) {
            return row->GetCell(index);
        }
        index -= row->GetCellCount();
    }
    // Reached when the index is not below GetMemberCount.
    KV_INTERNAL_ERROR();
    return nullptr;
}

IBlock* CTableBlock::GetMember(int index) const
{
    return GetMemberBlock(index);
}

CShellBlock* CTableBlock::GetMemberBlock(int index) const
{
    IBlock* block = memberCell(index)->GetBlock();
    // An empty cell is answered with null before the cast is tried.
    return block != nullptr ? KV::CheckCast<CShellBlock>(block) : nullptr;
}

void CTableBlock::GetAllMembers(KV::CArray<IBlock*>& blocks) const
{
    for (int r = 0; r < table->GetRowCount(); ++r) {
        const CTableRow* row = table->GetRow(r);
        for (int c = 0; c < row->GetCellCount(); ++c) {
            // Empty cells are skipped, so fewer blocks than GetMemberCount may be added. The array
            // is not emptied first; the blocks go after what it already holds.
            if (IBlock* block = row->GetCell(c)->GetBlock()) {
                blocks.Add(block);
            }
        }
    }
}

// Copying -----------------------------------------------------------------------------------

void CTableBlock::CopyAttributesFrom(IBlock* family)
{
    if (family == nullptr) {
        return;
    }
    // A block of another kind is an internal error; only null is quietly ignored.
    auto* other = KV::CheckCast<CTableBlock>(family);
    CopyLineFormatFrom(other);
    CBackground::CopyFrom(other);
    CopyTableFrom(other);
    hasTitle = other->hasTitle;
    cellSpacing = other->cellSpacing;
}

void CTableBlock::CopyTableFrom(IBlock* prototype)
{
    auto* other = KV::CheckCast<CTableBlock>(prototype);
    // The old rows go first, so the clones start at index 0 and keep the order of the source.
    // Until both separator arrays are copied below, the table does not satisfy IsShapeConsistent.
    table->DeleteAllRows();
    for (int r = 0; r < other->table->GetRowCount(); ++r) {
        other->table->GetRow(r)->CloneInto(this, table.Ptr(), r);
    }
    // Mend: the separators come with the rows, so that the copy of a table of
    // several columns (a family table) has as many separators as cells.
    verticalSeparators = other->verticalSeparators;
    horizontalSeparators = other->horizontalSeparators;
}

// The drag snapshot -------------------------------------------------------------------------

void CTableBlock::SaveRegionForUndo()
{
    // The values saved below have to be the settled ones, or undoing the drag would bring back
    // positions from before the pending layout.
    LayOutIfPending();
    CUndoGroupGuard guard(GetUndoStack());
    for (int r = 0; r < table->GetRowCount(); ++r) {
        CTableRow* row = table->GetRow(r);
        for (int c = 0; c < row->GetCellCount(); ++c) {
            row->GetCell(c)->SaveRegionForUndo();
        }
    }
    // One event per separator, holding its present position, index and direction, so that each can
    // be put back on its own.
    for (int direction : {SD_Horizontal, SD_Vertical}) {
        const KV::CArray<int>& values = separators(direction);
        for (int i = 0; i < values.Size(); ++i) {
            KV::CPtr<IUndoEvent> event(new CMoveSeparatorUndoEvent(this, values[i], i, direction));
            AddUndoEvent(event.Ptr(), guard);
        }
    }
    // The block's own region is pushed while the group is still open, so cells, separators and
    // block return in one undo step.
    PushRegionUndo();
}

// Drops what SaveRegionForUndo left in the cells; the separators have no such copy, as their old
// values live only in the undo events.
void CTableBlock::ClearSavedRegions()
{
    for (int r = 0; r < table->GetRowCount(); ++r) {
        CTableRow* row = table->GetRow(r);
        for (int c = 0; c < row->GetCellCount(); ++c) {
            row->GetCell(c)->ClearSavedRegion();
        }
    }
}

// Archive ---------------------------------------------------------------------------------

// Stored versions:
//   4  inner version 1 and the block part, background, line format,
//      separators, table, title flag (one byte), cell spacing (int32)
//   3  the block part without inner version; otherwise as 4
//   2  as 3 without the cell spacing (read as 0)
//   0, 1  as 2 without the title flag (read as false)
// A table whose rows do not match its separators is refused as damaged.
void CTableBlock::Serialize(KV::CArchive& archive)
{
    // Settled before storing, so that the separators and cells written belong to the current
    // layout.
    settleForReading();
    const int version = archive.SerializeVersion(TableVersion);
    if (archive.IsStoring()) {
        KV_ASSERT(version == TableVersion);
    }
    // Older archives have no version number for the static block part. Calling CBaseBlock directly
    // skips reading one, which would shift everything after it.
    if (version >= 4) {
        CStaticBaseBlock::Serialize(archive);
    } else {
        CBaseBlock::Serialize(archive);
    }
    CBackground::Serialize(archive);
    SerializeLineFormat(archive);
    // Vertical before horizontal is part of the stored format. Both arrays hold the same kind of
    // data, so swapping the calls would go unnoticed for a table with as many rows as columns.
    serializeSeparators(archive, verticalSeparators);
    serializeSeparators(archive, horizontalSeparators);
    table->Serialize(archive);
    if (archive.IsStoring()) {
        archive.WriteBool(hasTitle);
        archive << static_cast<std::int32_t>(cellSpacing);
        return;
    }
    // The flag is read only where the version stored it. Reading it from a version 1 archive would
    // consume a byte that belongs to whatever follows the table.
    hasTitle = version >= 2 ? archive.ReadBool() : false;
    std::int32_t spacing = 0;
    if (version >= 3) {
        archive >> spacing;
    }
    cellSpacing = spacing;
    // Rows that do not match the separators cannot be laid out: damage.
    if (!IsShapeConsistent()) {
        // This can be tested only now, since separators and rows are stored with counts of their
        // own. One vertical separator with rows of 3 cells, for example, is refused here.
        archive.ThrowBadArchive();
    }
}

// XML -----------------------------------------------------------------------------------------

KV::CUnicodeString CTableBlock::GetXmlDescription(int resolution) const
{
    settleForReading();
    KV::CArray<KV::CRect> rects;
    GetLineRects(rects);
    // The overload without a resolution supplies the beginning of the text; the resolution is
    // needed only for the rectangles added to it.
    KV::CUnicodeString text = GetXmlDescription() + XmlRectsElement(rects, resolution);
    text += XmlLineFormatElement(GetLayout(), this);
    // Pairs each direction with its element name, so both groups go through the same code, the
    // vertical one first.
    const struct {
        int direction;
        const char16_t* name;
    } groups[] = {{SD_Vertical, u"VerticalSeparators"}, {SD_Horizontal, u"HorizontalSeparators"}};
    for (const auto& group : groups) {
        GetSeparatorLineRects(group.direction, rects);
        text += XmlOpenTag(group.name) + XmlRectsElement(rects, resolution) + XmlCloseTag(group.name, true);
    }
    return text + CBackground::GetXmlDescription();
}

KV::CUnicodeString CTableBlock::GetXmlSubItems() const
{
    settleForReading();
    KV::CUnicodeString text = XmlOpenTag(u"Rows");
    for (int r = 0; r < table->GetRowCount(); ++r) {
        const CTableRow* row = table->GetRow(r);
        // Indexes in the XML start at 1: the cell at row 0, column 0 is written as Row 1, Cell 1.
        text += XmlOpenTagWithAttribute(u"Row", CStringPair(u"Index", r + 1));
        for (int c = 0; c < row->GetCellCount(); ++c) {
            CStringPairList attributes;
            attributes.Add(CStringPair(u"Index", c + 1));
            // An empty cell is still written, only without a BlockId, so the number of Cell
            // elements equals the number of columns.
            if (IBlock* block = row->GetCell(c)->GetBlock()) {
                attributes.Add(CStringPair(u"BlockId", block->GetIdText()));
            }
            text += XmlEmptyTagWithAttributes(attributes, u"Cell");
        }
        text += XmlCloseTag(u"Row", true);
    }
    text += XmlCloseTag(u"Rows", true);
    return text + XmlBoolElement(u"HasTitle", hasTitle);
}

// Iterators ---------------------------------------------------------------------------------

void CTableIterator::First(int& outRow, int& outColumn)
{
    // An empty table has no first position to give, so callers must rule it out before calling
    // First.
    KV_ASSERT(table->GetRowCount() > 0 && table->GetRowCellsCount(0) > 0);
    row = 0;
    column = 0;
    outRow = row;
    outColumn = column;
}

void CTableIterator::Next(int& outRow, int& outColumn)
{
    KV_ASSERT(row >= 0 && !IsDone());
    // Moves along the row, then to the start of the next. In a table of 2 by 2 the positions run
    // (0,0), (0,1), (1,0), (1,1); the next call gives (2,0), which is no cell, so IsDone must be
    // asked before the outputs are used.
    if (++column >= table->GetRowCellsCount(row)) {
        column = 0;
        ++row;
    }
    outRow = row;
    outColumn = column;
}

bool CTableIterator::IsDone() const
{
    return row >= table->GetRowCount();
}

CTableRowIterator::CTableRowIterator(const CTableBlock* table, int row, int startColumn)
    : CTableIterator(table), fixedRow(row), startColumn(startColumn)
{
    KV_ASSERT(row >= 0 && row < table->GetRowCount());
    // The start may equal the cell count, which makes an iteration that is done right after First.
    KV_ASSERT(startColumn >= 0 && startColumn <= table->GetRowCellsCount(row));
}

void CTableRowIterator::First(int& outRow, int& outColumn)
{
    row = fixedRow;
    column = startColumn;
    outRow = row;
    outColumn = column;
}

void CTableRowIterator::Next(int& outRow, int& outColumn)
{
    KV_ASSERT(row >= 0 && !IsDone());
    ++column;
    outRow = row;
    outColumn = column;
}

// The row stays fixed here, so the end is tested on the column; the base's test on the row would
// never be met.
bool CTableRowIterator::IsDone() const
{
    return column >= table->GetRowCellsCount(fixedRow);
}

CTableColumnIterator::CTableColumnIterator(const CTableBlock* table, int startRow, int column)
    : CTableIterator(table), startRow(startRow), fixedColumn(column)
{
    KV_ASSERT(startRow >= 0 && startRow <= table->GetRowCount());
    // A start at the row count is an empty iteration. It is tested first because there is no such
    // row whose cells could be counted.
    KV_ASSERT(column >= 0 && (startRow == table->GetRowCount() || column <= table->GetRowCellsCount(startRow)));
}

void CTableColumnIterator::First(int& outRow, int& outColumn)
{
    row = startRow;
    column = fixedColumn;
    outRow = row;
    outColumn = column;
}

// Only the row moves, so the inherited IsDone, which compares the row with the row count, ends
// this iteration.
void CTableColumnIterator::Next(int& outRow, int& outColumn)
{
    KV_ASSERT(row >= 0 && !IsDone());
    ++row;
    outRow = row;
    outColumn = column;
}

// New tables ------------------------------------------------------------------------------------

void PrepareNewTableBlock(IBlock* block)
{
    auto* tableBlock = KV::CheckCast<CTableBlock>(block);
    // Mend: a table that took rows from the page's default table keeps them;
    // one more row and column would no longer match its separators.
    if (tableBlock->GetRowCount() == 0) {
        // The row must exist before the column can give it its cell. The result, one cell and no
        // separators, satisfies IsShapeConsistent.
        tableBlock->InsertRowAt(0);
        tableBlock->InsertFirstColumn();
    }
    // The cell takes its place in the block's rectangle.
    tableBlock->RecalcLayout(true);
}
