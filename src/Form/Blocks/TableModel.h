#pragma once
// The object model of a table block (TableBlock.h): one CTable holding an
// ordered array of CTableRow, each holding an ordered array of CTableCell.
//
// A cell is a rectangle on the page (page dots) that may show one block of the
// same page; the block stays a member of the page's block list and the cell
// only refers to it, listens to it and makes the table its parent. Rows may
// differ in their number of cells; the table's editing operations keep them
// rectangular in practice.
//
// Every insertion and deletion is undoable. Rows and cells have no undo stack
// of their own: they record into the stack of their table, which the table
// block attaches together with its own. Deleted rows and cells live on in
// their undo events, so undo puts the very same objects back.
//
// Ownership: the table owns its rows, a row its cells (counted pointers); the
// back references (cell to row, row to table, table to block) are plain. A
// cell holds its block counted; the page's list holds it too.
//
// Archives: the three classes are stored by the object names
// "Velmora.Table", "Velmora.TableRow" and "Velmora.TableCell"
// (RegisterTableModelClasses); a cell stores only its block's id and comes
// back unlinked until the table block links it (CTableBlock::LinkCellsToBlocks).
#include "Form/Block.h"
#include "Shared/UndoStack/Undoable.h"
#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/Object.h"

class CTable;
class CTableRow;
class CTableBlock;

class CTableCell : public IBlockNotification, public virtual KV::IObject {
public:
    CTableCell() = default;
    ~CTableCell() override;
    CTableCell(const CTableCell&) = delete;
    CTableCell& operator=(const CTableCell&) = delete;

    CTableRow* GetRow() const { return row; }
    void SetRow(CTableRow* owner) { row = owner; }
    // The row's table, null without row or table.
    CTable* GetTable() const;
    // The table block of the row's table, or null.
    CTableBlock* GetTableBlock() const;
    // The stack the cell records into: its table's, or null.
    IUndoStack* GetUndoStack() const;

    // The block or null; reading an unlinked cell is an internal error.
    IBlock* GetBlock() const;
    int GetBlockId() const { return blockId; }
    bool IsLinked() const { return linked; }
    // Stores only the id and marks the cell unlinked (the XML reader).
    void SetBlockIdUnlinked(int id);
    // Undoably puts the block (or none) in the cell: the cell listens to the
    // new block and becomes its parent's cell, the old block loses both and,
    // when deleteOldFromPage, is deleted from the page's block list. A new
    // block in a cell without row or table is an internal error.
    void SetBlock(IBlock* newBlock, bool deleteOldFromPage);

    const KV::CRect& GetRect() const { return rect; }
    // Undoable: fits the block to the new rectangle; with a saved rectangle
    // the block's region at the save is recorded as well. Nothing at all when
    // the cell already has the rectangle and its block already fills it
    // (IsSettledAt), so that laying out a table leaves its unchanged cells
    // without work or undo events.
    void SetRect(const KV::CRect& newRect);
    // Whether SetRect of the rectangle would change nothing: the cell has it,
    // no drag has saved the cell, and the block (if any) has exactly this
    // rectangle as its region and is not smaller than its least size (an
    // entry field sizes itself).
    bool IsSettledAt(const KV::CRect& newRect) const;
    // Whether the cell has the rectangle and its block (if any) has exactly
    // this rectangle as its region.
    bool HasExactly(const KV::CRect& r) const;
    // Whether a layout may compute this cell from its row's and column's
    // needs alone: linked, not saved for a drag, and empty or holding a block
    // of a kind that takes exactly the region it is given and needs a size
    // of its own, whatever its region (a static text, checkmark or frame).
    // Never while tests ask for every cell to be fitted again.
    bool IsPlainForLayout() const;
    // Without undo; fit: the block is fitted to the rectangle.
    void SetRectRaw(const KV::CRect& newRect, bool fit);
    // SetRect at the point with the same size; nothing when already there.
    void MoveTo(const KV::CPoint& point);
    // Fits the block into the cell: the cell grows to the block's minimum
    // size and the block fills the cell exactly (an entry field makes its own
    // region of the cell's rectangle, which the cell then takes).
    void FitBlock();
    // Remembers the rectangle and records the block's region and the cell's
    // rectangle, for a drag of the whole table.
    void SaveRegionForUndo();
    void ClearSavedRegion();
    bool HasSavedRegion() const { return regionSaved; }

    // IBlockNotification: a region change of the block that the cell did not
    // make itself lays the table out again (inside an undo group, once at the
    // group's end: CTableBlock::LayOutAfterCellChange).
    void OnRegionChanged(IBlock* changed, const CRegion& oldRegion) override;
    void OnBlockRegionChanged(IBlock* changed, const CRegion& oldRegion);

    // No version: the block id as 4 bytes. Storing needs a linked cell;
    // loading leaves the cell unlinked.
    void Serialize(KV::CArchive& archive) override;

private:
    // Tests lay tables out with every cell fitted again, as the reference
    // the skipping of settled cells must match.
    friend class CTableLayoutAccess;
    static inline bool refitSettledCells = false;
    // Tells the table block that a rectangle changes.
    void noteChange() const;
    // Whether the block (there is one) has exactly this region.
    bool blockRegionIs(const CRegion& other) const;

    CTableRow* row = nullptr;
    KV::CRect rect;
    KV::CPtr<IBlock> block;
    // The block's region part, kept beside it so that the settled check
    // needs no cast.
    CBaseBlock* regionPart = nullptr;
    // The block is of a kind IsPlainForLayout accepts (a block keeps its kind).
    bool plainKind = false;
    int blockId = 0;
    bool linked = true;
    KV::CRect savedRect;
    bool fitting = false;
    bool regionSaved = false;
};

class CTableRow : public virtual KV::IObject {
public:
    CTableRow() = default;
    CTableRow(const CTableRow&) = delete;
    CTableRow& operator=(const CTableRow&) = delete;

    CTable* GetTable() const { return table; }
    void SetTable(CTable* owner) { table = owner; }
    int GetCellCount() const { return cells.Size(); }
    // 0 <= index < count, on a row that owns its cells.
    CTableCell* GetCell(int index) const;
    // 0 <= index <= count; recorded; the cell's row becomes this row.
    void InsertCell(CTableCell* cell, int index);
    // Empties the cell (deleting its block from the page when asked), then
    // removes it, undoably.
    void DeleteCell(int index, bool deleteBlockFromPage);
    // The greatest height of the cells that hold a block; 0 when none does.
    int GetContentHeight() const;
    // Every cell of another height gets bottom = top + height; withUndo
    // through SetRect, else SetRectRaw with fitting.
    void SetHeight(int height, bool withUndo);
    // The union of the cells' rectangles inflated by the cell spacing.
    KV::CRect GetBounds() const;
    // Inserts a copy of this row at the index of the table: the cells'
    // rectangles, and copies of their blocks added to the page.
    void CloneInto(CTableBlock* tableBlock, CTable* target, int index) const;

    // No version: the cells as a count and object records.
    void Serialize(KV::CArchive& archive) override;

private:
    IUndoStack* undoStack() const;

    CTable* table = nullptr;
    KV::CArray<KV::CPtr<CTableCell>> cells;
    bool ownerSet = true;
};

class CTable : public virtual CUndoableImpl {
public:
    // The table of a table block (null for a table made by object name).
    explicit CTable(CTableBlock* block = nullptr) : block(block) {}
    CTable(const CTable&) = delete;
    CTable& operator=(const CTable&) = delete;

    CTableBlock* GetBlock() const { return block; }
    int GetRowCount() const { return rows.Size(); }
    CTableRow* GetRow(int index) const;
    CTableCell* GetCell(int row, int column) const;
    // 0 <= index <= count; recorded; the row's table becomes this table.
    void InsertRow(int index, CTableRow* row);
    // Empties the row's cells (deleting their blocks when asked), then removes
    // the row, undoably.
    void DeleteRow(int index, bool deleteBlocksFromPage);
    // DeleteRow of every row, last first, deleting the blocks.
    void DeleteAllRows();
    // Inserts an empty cell at the column into every row (at least one row).
    void InsertColumnCells(int column);
    // Deletes the cell at the column of every row, with its block.
    void DeleteColumnCells(int column);
    // The greatest width of the cells of the column that hold a block; 0 when none.
    int GetColumnContentWidth(int column) const;
    // Every cell of the column gets right = left + width.
    void SetColumnWidth(int column, int width, bool withUndo);
    // The union of the rows' bounds.
    KV::CRect GetBounds() const;
    // The union of the column's cells inflated by the cell spacing.
    KV::CRect GetColumnBounds(int column) const;

    // Version 0, then the rows as a count and object records.
    void Serialize(KV::CArchive& archive) override;

private:
    CTableBlock* block;
    KV::CArray<KV::CPtr<CTableRow>> rows;
};

// Puts back the block a cell held.
class CTableCellSetBlockUndoEvent : public IBlockUndoEvent {
public:
    CTableCellSetBlockUndoEvent(CTableCell* cell, IBlock* block);
    void Apply() override;
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }
    KV::CPtr<IBlock> GetBlock() override { return block; }

private:
    KV::CPtr<CTableCell> cell;
    KV::CPtr<IBlock> block;
};

// Puts back a cell's rectangle. Inside a group it absorbs newer events of the
// same cell, keeping the oldest rectangle.
class CTableCellSetRegionUndoEvent : public IUndoEvent {
public:
    // The cell's current rectangle.
    explicit CTableCellSetRegionUndoEvent(CTableCell* cell);
    CTableCellSetRegionUndoEvent(CTableCell* cell, const KV::CRect& rect);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;

private:
    KV::CPtr<CTableCell> cell;
    KV::CRect rect;
};

// Takes an inserted cell out again.
class CTableRowInsertCellUndoEvent : public IUndoEvent {
public:
    CTableRowInsertCellUndoEvent(CTableRow* row, int index);
    void Apply() override;
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

private:
    KV::CPtr<CTableRow> row;
    int index;
};

// Puts a deleted cell back at its index.
class CTableRowDeleteCellUndoEvent : public IUndoEvent {
public:
    CTableRowDeleteCellUndoEvent(CTableRow* row, CTableCell* cell, int index);
    void Apply() override;
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

private:
    KV::CPtr<CTableRow> row;
    KV::CPtr<CTableCell> cell;
    int index;
};

// Takes an inserted row out again.
class CTableInsertRowUndoEvent : public IUndoEvent {
public:
    CTableInsertRowUndoEvent(CTable* table, int index);
    void Apply() override;
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

private:
    KV::CPtr<CTable> table;
    int index;
};

// Puts a deleted row back at its index.
class CTableDeleteRowUndoEvent : public IUndoEvent {
public:
    CTableDeleteRowUndoEvent(CTable* table, CTableRow* row, int index);
    void Apply() override;
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

private:
    KV::CPtr<CTable> table;
    KV::CPtr<CTableRow> row;
    int index;
};

// Registers "Velmora.TableCell", "Velmora.TableRow" and "Velmora.Table" with
// the object factory for the rest of the process; calling again does nothing.
void RegisterTableModelClasses();
