#pragma once
// What a creator of a new table or checkmark group (the page view's table
// tools and wizards) describes of every cell, and the grid in which the table
// block's measuring collects the sizes the cells need (TableBlock.h,
// CellsDescription.cpp).
//
// A cells description is an array of columns, each an array of cell
// definitions, one per row (null for an empty cell); all columns have the same
// length. The table block builds a temporary block for every described cell,
// exactly as the creator will build it, measures it inside the table's line
// and spacing rules and discards it; creating the real blocks is the
// creator's business.
#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/Object.h"
#include "kv/String.h"

namespace CellsDescription {

// A cell definition: the block kind of the cell (15 for an empty cell).
// Definitions are not archived: Serialize is an internal error.
class IBlockDef : public virtual KV::IObject {
public:
    virtual int GetBlockKind() const = 0;
};

class CBlockDef : public IBlockDef {
public:
    explicit CBlockDef(int kind) : kind(kind) {}
    int GetBlockKind() const override { return kind; }
    void Serialize(KV::CArchive& archive) override;

private:
    int kind;
};

// Records a definition may carry besides its kind; a definition is asked for
// them by its dynamic type.
class CStaticText {
public:
    virtual ~CStaticText() = default;
    KV::CUnicodeString Text;
    int Bold = 0;
    // The whole-text orientation 0..2.
    int Orientation = 0;
};

// The text printed inside a checkmark's box.
class CHintText {
public:
    virtual ~CHintText() = default;
    KV::CUnicodeString HintText;
};

// Mark shape (0 square, 1 circle, 2 underscore) and box position (0 left,
// 1 right, 2 top, 3 bottom) of a checkmark.
class CMark {
public:
    virtual ~CMark() = default;
    int MarkShape = 0;
    int BoxPosition = 0;
};

// The name the creator gives the data-model field of the cell's block.
class CNode {
public:
    virtual ~CNode() = default;
    KV::CUnicodeString Name;
};

// A static text cell (kind 1).
class CStaticTextBlockDef : public CBlockDef, public CStaticText {
public:
    CStaticTextBlockDef() : CBlockDef(1) {}
};

// A checkmark cell (kind 2).
class CCheckmarkBlockDef : public CBlockDef, public CStaticText, public CHintText, public CMark, public CNode {
public:
    CCheckmarkBlockDef() : CBlockDef(2) {}
};

// Fills an empty pointer with a definition of the kind (a filled one is an
// internal error): static text for 1, checkmark for 2, a plain one otherwise.
void CreateBlockDef(int kind, KV::CPtr<IBlockDef>& def);

} // namespace CellsDescription

using CCellsDescription = KV::CArray<KV::CArray<KV::CPtr<CellsDescription::IBlockDef>>>;

// Whether all columns have the same length (true for zero or one column).
bool AreRowsEqualLength(const CCellsDescription& cells);
// The number of rows: the first column's length, 0 without columns.
int GetDescribedRowCount(const CCellsDescription& cells);

// Shares the extent over the first count spans (columns' widths or rows'
// heights): each at least its least, the rest in proportion to what each
// wants beyond it; an extent past all wants goes in proportion to the wants.
// The last span takes what rounding leaves. Both arrays hold count or more.
KV::CArray<int> ShareTableSpans(const KV::CArray<int>& least, const KV::CArray<int>& wanted, int count, int extent);

// One column of a new table as the table creator describes it.
class CTableColumnInfo {
public:
    CTableColumnInfo() = default;
    CTableColumnInfo(int kind, const KV::CUnicodeString& name) : BlockKind(kind), Name(name) {}
    // 15 for no block.
    int BlockKind = 15;
    KV::CUnicodeString Name;
};

// Measured cell sizes, columns x rows; the entry of (column c, row r) lies at
// c + r x columns. Indices out of range are internal errors.
class CCellBlocksGrid {
public:
    // Every entry (0, 0).
    CCellBlocksGrid(int columns, int rows);
    CCellBlocksGrid(const CCellBlocksGrid& other) = default;
    CCellBlocksGrid& operator=(const CCellBlocksGrid& other) = default;

    int GetColumnCount() const { return columns; }
    int GetRowCount() const { return rows; }
    void SetSize(int row, int column, const KV::CSize& size);
    KV::CSize GetSize(int row, int column) const;
    // The greatest width in the column / height in the row.
    int GetColumnWidth(int column) const;
    int GetRowHeight(int row) const;
    // (sum of the column widths, sum of the row heights).
    KV::CSize GetTotalSize() const;
    void DeleteRow(int row);
    void DeleteColumn(int column);

private:
    int indexOf(int row, int column) const;

    int columns;
    int rows;
    KV::CArray<KV::CSize> sizes;
};
