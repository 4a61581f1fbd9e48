#pragma once
// The table block (kind 12): a rectangle on a page cut by vertical and
// horizontal separators into cells, each of which may show one other block of
// the same page (TableModel.h). It has a line format (border and separator
// lines), a background, an optional title row and a cell spacing.
//
// Units: page dots. Separators are distances from the block's left edge
// (vertical, between columns) or top edge (horizontal, between rows),
// ascending; with V vertical and H horizontal separators the table has H + 1
// rows of V + 1 cells. The line width w is the line format's width in dots;
// the cell spacing s is in dots unchanged.
//
// The table lays itself out after every change (TableLayout.cpp); a change of
// a cell's block made while an undo group is open only marks it, and it lays
// itself out once just before the outermost group ends (one layout for a
// command that changes many cells, of their final content). Cells are
// placed into the rectangles the separators mark out, grown to their blocks'
// minimum sizes, equalised per row and column and stacked, and the separators
// and the block's rectangle are recomputed from them. After a layout the
// block's rectangle is the union of the cells' bounds inflated by w.
//
// Separator directions (SD_Horizontal, SD_Vertical of SeparatorBlock.h): 0
// horizontal (between rows), 1 vertical (between columns); any other code is
// an internal error.
//
// The cell blocks remain ordinary members of the page's block list; deleting a
// row, column or cell through the table deletes their blocks from the page,
// undoably. The table answers the member interface (IBlocksGroup) for them.
#include "Form/Background.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/Blocks/LineInfoImpl.h"
#include "Form/Blocks/SeparatorBlock.h"
#include "Form/Blocks/TableModel.h"

class CCellBlocksGrid;
class CTableColumnInfo;
namespace CellsDescription {
class IBlockDef;
}
using CCellsDescription = KV::CArray<KV::CArray<KV::CPtr<CellsDescription::IBlockDef>>>;

class CTableBlock : public CStaticBaseBlock,
                    public CLineFormatInfoImpl,
                    public CBackground,
                    public IBlocksGroup,
                    public ITableBlockCells {
public:
    // An empty table (no rows, no separators), cell spacing 18, following the
    // page's background.
    explicit CTableBlock(ILayout* layout);
    ~CTableBlock() override;

    using CStaticBaseBlock::GetParent;
    using CStaticBaseBlock::GetXmlDescription;
    using CStaticBaseBlock::SetParent;

    CTable* GetTable() const { return table.Ptr(); }
    // The table's member part, which the cell blocks have as parent.
    IBlocksGroup* GetGroupPart() const { return const_cast<CTableBlock*>(this); }

    // The stack goes to the table object first, then to the block.
    void SetUndoStack(IUndoStack* stack) override;
    IUndoStack* GetUndoStack() const override { return CStaticBaseBlock::GetUndoStack(); }

    // Sizes: the minimum table size of mode 0 (least) and 1 (preferred).
    KV::CSize GetMinSize() const override { return GetMinTableSize(0); }
    KV::CSize GetDefaultSize() const override { return GetMinTableSize(1); }

    // Region operations; every one lays the cells out again (TableLayout.cpp).
    void SetRegionWithOldRegion(const CRegion& newRegion, const CRegion& oldRegion) override;
    void SetRegion(const CRegion& newRegion) override;
    void SetRegionRaw(const CRegion& newRegion) override;
    // Scales the region without undo of its own; the separators keep their
    // values and the layout fits the cells into the new rectangle.
    void ScaleRegion(int xNumerator, int xDenominator, int yNumerator, int yDenominator);
    // Drag of single edges: the moved edges are limited by the minimum sizes
    // of the first or last row and column, pushing separators where needed.
    virtual void SetRegionMovingEdges(const CRegion& newRegion);

    // Copies line format, background, rows (with copies of their blocks),
    // title flag and cell spacing of another table; nothing for null.
    void CopyAttributesFrom(IBlock* family) override;
    // Deletes all rows, then copies the other table's rows and separators.
    void CopyTableFrom(IBlock* prototype) override;

    // The opening tag, the border "Rects", "LineFormat", the separators'
    // rectangles and the background.
    KV::CUnicodeString GetXmlDescription(int resolution) const override;
    // "Rows" with a "Row" per row and a "Cell" per cell, then "HasTitle".
    KV::CUnicodeString GetXmlSubItems() const;

    // Before and after the page view moves or resizes the table: records the
    // cells, separators and region so the drag undoes as one step.
    void SaveRegionForUndo();
    void ClearSavedRegions();

    // Line format and colours.
    void OnLineFormatChanging() override { NotifyBeforeChange(); }
    void OnLineFormatChanged() override { NotifyAfterChange(); }
    void OnColorInfoChanging(CColorInfo* info) override;
    void OnColorInfoChanged(CColorInfo* info) override;

    // Cell access (indices out of range are internal errors).
    int GetRowCount() const { return table->GetRowCount(); }
    int GetRowCellsCount(int row) const { return table->GetRow(row)->GetCellCount(); }
    IBlock* GetCellBlock(int row, int column) const { return table->GetCell(row, column)->GetBlock(); }
    // Undoably puts the block in the cell; a block the cell held is deleted
    // from the page.
    void SetCellBlock(IBlock* block, int row, int column);
    // Stores only the id; LinkCellsToBlocks resolves it.
    void SetCellBlockId(int row, int column, int id);
    // The first cell, row by row, that holds the block; -1, -1 and false when none.
    bool FindCellOfBlock(const IBlock* block, int& row, int& column) const;
    int GetLineWidthDots() const;
    int GetCellSpacing() const { return cellSpacing; }
    bool HasTitle() const { return hasTitle; }
    // A table made as a checkmark group: no title row, and cells that hold
    // checkmarks (one at least) and their labels' static texts only. The
    // file stores no mark of it: the table's cells tell.
    bool IsCheckmarkGroup() const;
    // "Checkmark group" for such a table, as the Insert menu names it.
    KV::CUnicodeString GetDisplayName() const override;
    const KV::CArray<int>& GetSeparators(int direction) const;

    // After a load or an XML read: links every cell to the page's block with
    // its id. Refuses, changing nothing, an id the page does not hold, the
    // table itself, a container block, or a block that another cell or
    // container already holds (the caller raises its own error).
    bool LinkCellsToBlocks() override;
    // ClearTable, ITableBlockCells: Part of the editing operations below.

    // IBlocksGroup. Membership is the grid's: SetMembers and RemoveAllMembers
    // do nothing; DetachMember empties the block's cell, undoably (the page's
    // list calls it when it deletes a cell block).
    void SetMembers(const KV::CArray<IBlock*>& blocks) override {}
    void RemoveAllMembers(KV::CArray<IBlock*>& blocks) override {}
    void DetachMember(IBlock* block) override;
    bool HasMembers() const override { return true; }
    // Every cell, empty ones included, row by row.
    int GetMemberCount() const override;
    IBlock* GetMember(int index) const override;
    CShellBlock* GetMemberBlock(int index) const override;
    // The blocks of the cells that hold one, row by row.
    void GetAllMembers(KV::CArray<IBlock*>& blocks) const override;

    // Version 4 (see the .cpp for the older ones).
    void Serialize(KV::CArchive& archive) override;

    // Geometry (TableLayout.cpp) -------------------------------------------------
    KV::CRect CalcCellRect(int row, int column) const;
    KV::CRect CalcInnerCellRect(int row, int column) const;
    KV::CRect CalcOuterCellRect(const KV::CRect& content, bool firstColumn, bool firstRow, bool lastColumn,
        bool lastRow) const;
    // The border's rectangles: four sides, or the whole block when it is not
    // wider and higher than twice the line width.
    void GetLineRects(KV::CArray<KV::CRect>& rects) const;
    void GetSeparatorLineRects(int direction, KV::CArray<KV::CRect>& rects) const;
    // The cell under the point; a point on a separator belongs to the row or
    // column after it. Not checked against the block or the row's cells.
    void GetCellAtPoint(const KV::CPoint& point, int& row, int& column) const;
    KV::CRect GetRowRect(int row) const;
    KV::CRect GetColumnRect(int column) const;
    // The size a cell needs for its block (mode 0 least, 1 preferred).
    KV::CSize MeasureCell(int mode, IBlock* block, bool firstColumn, bool firstRow, bool lastColumn,
        bool lastRow) const;
    KV::CSize GetRowMinSize(int row, int mode) const;
    KV::CSize GetColumnMinSize(int column, int mode) const;
    KV::CSize GetMinTableSize(int mode) const;

    // Layout (TableLayout.cpp).
    void Layout(bool withUndo);
    void PlaceCells(bool withUndo);
    void StackCells();
    void RecalcSeparators();
    void RecalcLayout(bool withUndo);
    // A cell's block changed: lays the table out with undo now, or, while an
    // undo group is open on the table's stack (not during undo, redo or
    // rollback), once just before the outermost group ends.
    void LayOutAfterCellChange();
    // Lays out now a table marked by LayOutAfterCellChange; nothing otherwise,
    // or when the table has left its page. Every operation that reads or
    // changes the geometry starts with it, so that nothing inside the group
    // sees a table waiting for its layout.
    void LayOutIfPending();
    bool IsLayoutPending() const { return layoutPending; }
    // The table's region, laid out first when a layout waits (LayOutIfPending).
    void GetRegion(CRegion& out) const override;
    void UpdateRegionFromCells();
    int AdjustLeftEdge(int x);
    int AdjustTopEdge(int y);
    int AdjustRightEdge(int x);
    int AdjustBottomEdge(int y);
    // Whether rows and separators agree (H + 1 rows of V + 1 cells).
    bool IsShapeConsistent() const;
    // Counts a change of a cell's rectangle or of a separator, by which a
    // layout tells whether it changed anything.
    void NoteLayoutChange() { ++layoutChanges; }

    // Editing (TableEditing.cpp) -------------------------------------------------
    void SetSeparatorPosition(int index, int direction, int position);
    void RemoveSeparatorAt(int index, int direction);
    void InsertSeparatorAt(int position, int direction);
    void MoveRowSeparator(int index, int position);
    void MoveColumnSeparator(int index, int position);
    void MoveSeparator(int index, int direction, int position);
    void AddSeparator(int position, int direction);
    void DeleteSeparator(int index, int direction);
    void ResetSeparators(int direction);
    void InsertRowAt(int index);
    void InsertFirstColumn();
    bool SetCellNewBlock(int row, int column, int kind, const KV::CUnicodeString& text);
    bool SetColumnBlocks(int column, int kind, const KV::CUnicodeString& text);
    bool HasBlockInColumn(int column) const;
    void SetHasTitle(bool value, bool grow);
    void SetTitleFlag(bool value);
    void SetCellSpacing(int value);
    void ClearTable() override;
    bool FitColumnAndRows(int column, bool grow);
    bool FitColumn(int column, bool grow);
    bool FitRows(bool grow);
    void CreateCellBlock(int kind, int row, int column, const KV::CUnicodeString& text);

    // Measuring new tables (CellsDescription.cpp) ----------------------------------
    void MeasureNewTableCells(CCellBlocksGrid& grid, const KV::CArray<CTableColumnInfo>& columns, int rows,
        bool hasTitle, int mode) const;
    void MeasureDescribedCells(CCellBlocksGrid& grid, const CCellsDescription& cells, int mode) const;
    void MeasureDescribedCellsBoth(const CCellsDescription& cells, CCellBlocksGrid& minimum,
        CCellBlocksGrid& preferred) const;
    // The outer size a described cell takes with every word of its static
    // text whole: the widest word on a line of its own. A checkmark's caption
    // does not wrap: the cell takes its whole content. (0, 0) for an empty
    // cell or one without a text.
    KV::CSize MeasureDescribedCellWords(const CellsDescription::IBlockDef* def, bool firstColumn, bool firstRow,
        bool lastColumn, bool lastRow) const;
    // The outer height a described cell needs when it is outerWidth wide, its
    // static text flowing over as many lines as a multiline cell's does.
    int MeasureDescribedCellHeight(const CellsDescription::IBlockDef* def, int outerWidth, bool firstColumn,
        bool firstRow, bool lastColumn, bool lastRow) const;

private:
    friend class CTableLayoutAccess;
    friend class CTableLayoutAtGroupEnd;
    friend class CTableLayoutRegionUndoEvent;

    KV::CArray<int>& separators(int direction);
    // Layout, then RecalcLayout: the second layout only when the first
    // changed something.
    void layoutTwice();
    void recalcLayout(bool withUndo, bool layOut);
    // Layout (with undo) of a table of equal rows whose cells are all plain
    // (CTableCell::IsPlainForLayout), computed from each row's and column's
    // needs: every cell is set once to where the three steps would leave it,
    // and only cells that differ from it are touched. False, having changed
    // nothing, for any other table; bounds: what CTable::GetBounds gives after.
    bool layOutRegularTable(KV::CRect& bounds);
    // Readers of the geometry see the table as a layout leaves it: a waiting
    // layout runs first (the state it makes is the table's true one; inside
    // undo or between an operation's steps it still waits).
    void settleForReading() const
    {
        if (layoutPending) {
            const_cast<CTableBlock*>(this)->LayOutIfPending();
        }
    }
    // UpdateRegionFromCells with the cells' bounds given.
    void updateRegionFromBounds(KV::CRect bounds);
    // Geometry with the table's rectangle (and line width) given, for loops
    // over many cells.
    KV::CRect ownBounds() const;
    KV::CRect cellRectIn(int row, int column, const KV::CRect& block) const;
    KV::CRect innerCellRectIn(int row, int column, const KV::CRect& block, int w) const;
    KV::CRect outerCellRectWith(const KV::CRect& content, bool firstColumn, bool firstRow, bool lastColumn,
        bool lastRow, int w) const;
    KV::CSize measureCellWith(int mode, IBlock* block, bool firstColumn, bool firstRow, bool lastColumn,
        bool lastRow, int w) const;
    // The height of a row or the width of a column (direction as the
    // separators'), as GetRowRect and GetColumnRect give it.
    int spanExtent(int direction, int index) const;
    bool isBackgroundColor(const CColorInfo* info) const;
    // The (row, column) of a flat member index.
    CTableCell* memberCell(int index) const;
    void checkShape() const;
    bool addRowSeparator(int index, int position);
    bool addColumnSeparator(int index, int position);
    // The cascading move of one direction.
    void moveSeparatorCascading(int direction, int index, int position);
    // Widens the block on the right or at the bottom by the shortfall, or
    // moves its top up (direction 0, above), clamped into the page.
    void growBlock(int direction, int shortfall, bool atTop);
    // One fit step of FitColumn / FitRows.
    bool fitSpan(int direction, int index, bool grow);
    KV::CSize measureColumnKindCell(int kind, bool firstColumn, bool firstRow, bool lastColumn, bool lastRow,
        int mode) const;
    KV::CSize measureDescribedCell(const CellsDescription::IBlockDef* def, bool firstColumn, bool firstRow,
        bool lastColumn, bool lastRow, int mode) const;
    // What a title cell takes from the block below it: the text of a block
    // with a text part, else empty.
    static KV::CUnicodeString cellBlockName(IBlock* block);
    // A block made for measuring takes the size of its content.
    void fitCellBlockToContent(IBlock* block) const;
    // The block measured in both modes for MeasureDescribedCellsBoth.
    KV::CPtr<IBlock> makeDescribedBlock(const CellsDescription::IBlockDef* def) const;

    KV::CArray<int> verticalSeparators;
    KV::CArray<int> horizontalSeparators;
    KV::CPtr<CTable> table;
    bool hasTitle = false;
    int cellSpacing = 18;
    // Changes to cells and separators so far (NoteLayoutChange).
    unsigned layoutChanges = 0;
    // LayOutAfterCellChange left the layout for the group's end...
    bool layoutPending = false;
    // ...and the stack holds a task that will run it.
    bool layoutDeferred = false;
};

// Walks every cell, row by row.
class CTableIterator {
public:
    explicit CTableIterator(const CTableBlock* table) : table(table) {}
    virtual ~CTableIterator() = default;
    // (0, 0); the first row must have a cell.
    virtual void First(int& row, int& column);
    virtual void Next(int& row, int& column);
    virtual bool IsDone() const;

protected:
    const CTableBlock* table;
    int row = -1;
    int column = -1;
};

// Walks one row from a start column.
class CTableRowIterator : public CTableIterator {
public:
    CTableRowIterator(const CTableBlock* table, int row, int startColumn);
    void First(int& row, int& column) override;
    void Next(int& row, int& column) override;
    bool IsDone() const override;

private:
    int fixedRow;
    int startColumn;
};

// Walks one column from a start row.
class CTableColumnIterator : public CTableIterator {
public:
    CTableColumnIterator(const CTableBlock* table, int startRow, int column);
    void First(int& row, int& column) override;
    void Next(int& row, int& column) override;

private:
    int startRow;
    int fixedColumn;
};

// Separators -----------------------------------------------------------------------

// Removes an added separator again.
class CAddSeparatorUndoEvent : public IBlockUndoEvent {
public:
    CAddSeparatorUndoEvent(CTableBlock* block, int index, int direction);
    void Apply() override;
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(block.Ptr()); }

private:
    KV::CPtr<CTableBlock> block;
    int index;
    int direction;
};

// Puts a removed separator back at its position.
class CDeleteSeparatorUndoEvent : public IBlockUndoEvent {
public:
    CDeleteSeparatorUndoEvent(CTableBlock* block, int position, int direction);
    void Apply() override;
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(block.Ptr()); }

private:
    KV::CPtr<CTableBlock> block;
    int position;
    int direction;
};

// Puts a separator back at its old position; inside a group it absorbs newer
// moves of the same separator.
class CMoveSeparatorUndoEvent : public IBlockUndoEvent {
public:
    CMoveSeparatorUndoEvent(CTableBlock* block, int oldPosition, int index, int direction);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(block.Ptr()); }

private:
    KV::CPtr<CTableBlock> block;
    int oldPosition;
    int index;
    int direction;
};

// Puts the title flag back (cells untouched).
class CSetCellsAsTitleUndoEvent : public IBlockUndoEvent {
public:
    CSetCellsAsTitleUndoEvent(CTableBlock* block, bool oldValue);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(block.Ptr()); }

private:
    KV::CPtr<CTableBlock> block;
    bool oldValue;
};

// Puts the cell spacing back.
class CSetCellSpacingUndoEvent : public IBlockUndoEvent {
public:
    CSetCellSpacingUndoEvent(CTableBlock* block, int oldValue);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(block.Ptr()); }

private:
    KV::CPtr<CTableBlock> block;
    int oldValue;
};

// The first index whose separator is greater than the key (binary search);
// the count when none is, 0 for an empty array.
int SeparatorUpperBound(const KV::CArray<int>& values, int key);

// A table just created on a page by the user gets one row of one empty cell
// (unless the page's default table gave it rows), laid out in its rectangle.
// The block kind services of the page (Form/BlockKindServices.h) call it from
// PrepareNewTable. A block of another kind is an internal error.
void PrepareNewTableBlock(IBlock* table);
