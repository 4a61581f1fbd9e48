// Cell definitions, the grid of measured sizes, and the table block's
// measuring of new tables and described cells.
#include "Form/Blocks/CellsDescription.h"

#include "Form/BlockFactory.h"
#include "Form/BlockKindServices.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "kv/Errors.h"

#include <algorithm>

namespace {

// The same value as the default BlockKind of CTableColumnInfo. Both measuring paths test for it
// before they build a block, so the block factory is not asked for this kind.
constexpr int NoBlock = 15;

} // namespace

// Definitions ------------------------------------------------------------------------------

void CellsDescription::CBlockDef::Serialize(KV::CArchive&)
{
    KV_INTERNAL_ERROR();
}

void CellsDescription::CreateBlockDef(int kind, KV::CPtr<IBlockDef>& def)
{
    KV_ASSERT(def == nullptr);
    if (kind == 1) {
        def = new CStaticTextBlockDef;
    } else if (kind == 2) {
        def = new CCheckmarkBlockDef;
    } else {
        // Kind 15 ends here too: the result is a plain definition that makeDescribedBlock treats
        // just like a null pointer.
        def = new CBlockDef(kind);
    }
}

bool AreRowsEqualLength(const CCellsDescription& cells)
{
    // Each column is compared with the first. With no columns the loop does not run, so cells[0]
    // is not touched.
    for (int i = 1; i < cells.Size(); ++i) {
        if (cells[i].Size() != cells[0].Size()) {
            return false;
        }
    }
    return true;
}

int GetDescribedRowCount(const CCellsDescription& cells)
{
    // The first column speaks for the others only if their lengths agree, so the measuring methods
    // assert AreRowsEqualLength before they call this.
    return cells.IsEmpty() ? 0 : cells[0].Size();
}

// The grid ------------------------------------------------------------------------------------

CCellBlocksGrid::CCellBlocksGrid(int columns, int rows) : columns(columns), rows(rows)
{
    KV_ASSERT(columns >= 0 && rows >= 0);
    sizes.SetSize(columns * rows);
    for (KV::CSize& size : sizes) {
        size = KV::CSize(0, 0);
    }
}

int CCellBlocksGrid::indexOf(int row, int column) const
{
    // Both coordinates are checked, not just the resulting index: in a grid of 3 columns, column 3
    // of row 0 would give index 3, which is a valid entry but belongs to column 0 of row 1.
    KV_ASSERT(row >= 0 && row < rows && column >= 0 && column < columns);
    const int index = column + row * columns;
    KV_ASSERT(index < sizes.Size());
    return index;
}

void CCellBlocksGrid::SetSize(int row, int column, const KV::CSize& size)
{
    sizes[indexOf(row, column)] = size;
}

KV::CSize CCellBlocksGrid::GetSize(int row, int column) const
{
    return sizes[indexOf(row, column)];
}

int CCellBlocksGrid::GetColumnWidth(int column) const
{
    KV_ASSERT(column >= 0 && column < columns);
    int width = 0;
    for (int r = 0; r < rows; ++r) {
        width = std::max(width, GetSize(r, column).cx);
    }
    return width;
}

int CCellBlocksGrid::GetRowHeight(int row) const
{
    KV_ASSERT(row >= 0 && row < rows);
    int height = 0;
    for (int c = 0; c < columns; ++c) {
        height = std::max(height, GetSize(row, c).cy);
    }
    return height;
}

// Adds up the widest cell of each column and the highest cell of each row. With rows (10, 5) (20,
// 8) and (30, 4) (5, 9) the columns take 30 and 20, the rows 8 and 9, and the total is (50, 17).
KV::CSize CCellBlocksGrid::GetTotalSize() const
{
    KV::CSize total(0, 0);
    for (int c = 0; c < columns; ++c) {
        total.cx += GetColumnWidth(c);
    }
    for (int r = 0; r < rows; ++r) {
        total.cy += GetRowHeight(r);
    }
    return total;
}

void CCellBlocksGrid::DeleteRow(int row)
{
    KV_ASSERT(rows > 0 && row >= 0 && row < rows);
    // The entries of a row lie next to each other, so one deletion removes them and the later rows
    // move up.
    sizes.DeleteAt(row * columns, columns);
    --rows;
}

void CCellBlocksGrid::DeleteColumn(int column)
{
    KV_ASSERT(columns > 0 && column >= 0 && column < columns);
    // Runs from the last row up, because a deletion shifts only the entries behind it. With 3
    // columns and 2 rows, deleting column 1 removes index 4 and then 1; the other way round, index
    // 4 would by then hold the entry of column 2.
    for (int r = rows - 1; r >= 0; --r) {
        sizes.DeleteAt(column + r * columns);
    }
    // Lowered only after the loop, which still steps by the old row length.
    --columns;
}

// Picks one of three rules by comparing the extent with the sums of the leasts and the wants. For
// leasts 10, 10 and wants 20, 40 (sums 20 and 60), an extent of 90 gives 30 and 60, and an extent
// of 40 gives 10 + 10 x 20 / 40 = 15 and then 25.
KV::CArray<int> ShareTableSpans(const KV::CArray<int>& least, const KV::CArray<int>& wanted, int count, int extent)
{
    KV::CArray<int> spans;
    if (count <= 0) {
        return spans;
    }
    KV_ASSERT(least.Size() >= count && wanted.Size() >= count);
    // The sums and the products below are kept in long long, since a want times the extent can
    // exceed an int.
    long long leastSum = 0;
    long long wantedSum = 0;
    for (int i = 0; i < count; ++i) {
        leastSum += least[i];
        // A want below its least counts as the least, so no span has a negative share to add to
        // its least.
        wantedSum += std::max(least[i], wanted[i]);
    }
    long long given = 0;
    for (int i = 0; i < count; ++i) {
        const long long want = std::max(least[i], wanted[i]);
        long long span = 0;
        if (extent >= wantedSum) {
            // When all wants are zero there is no proportion to follow, and dividing by their sum
            // would fail; the extent is then split evenly.
            span = wantedSum > 0 ? want * extent / wantedSum : extent / count;
        } else if (wantedSum > leastSum && extent > leastSum) {
            span = least[i] + (want - least[i]) * (extent - leastSum) / (wantedSum - leastSum);
        } else {
            span = least[i];
        }
        if (i == count - 1) {
            // Division rounds down, so the last span is the remainder and the spans add up to the
            // extent exactly. Three wants of 1 over an extent of 10 give 3, 3 and 4.
            span = extent - given;
        }
        spans.Add(static_cast<int>(span));
        given += span;
    }
    return spans;
}

// Measuring -----------------------------------------------------------------------------------------

namespace {

// A static text's region becomes what its laid-out rows occupy.
void fitStaticTextToRows(IBlock* block)
{
    auto* text = KV::CheckCast<CStaticTextBlock>(block);
    CRegion rows;
    text->GetStaticTextRowRects(rows);
    text->SetRegionRaw(rows);
}

// A block of the kind for the table's page, not added to the page, sized to
// its content as a new cell block would be.
KV::CPtr<CShellBlock> makeKindBlock(const CTableBlock* table, int kind)
{
    KV::CPtr<CShellBlock> block = CreateBlock(kind, table->GetLayout());
    // Only a starting region at the origin. Callers then set the text and attributes, fit the
    // block to its content, give it its parent and measure it, in that order.
    block->SetRegionRaw(RegionFromRect(KV::CRect(KV::CPoint(0, 0), block->GetDefaultSize())));
    return block;
}

} // namespace

// Fills the grid by building a temporary block for each cell that has one. The title row, if
// wanted, is one of the given rows and is measured from the column names; the other cells are
// measured by the column's kind. Mode 0 asks for least sizes and mode 1 for preferred ones, as
// MeasureDescribedCellsBoth passes them.
void CTableBlock::MeasureNewTableCells(CCellBlocksGrid& grid, const KV::CArray<CTableColumnInfo>& columns,
    int rows, bool withTitle, int mode) const
{
    // The grid passed in is replaced whole, so its former dimensions and sizes do not matter.
    grid = CCellBlocksGrid(columns.Size(), rows);
    for (int i = 0; i < columns.Size(); ++i) {
        for (int j = 0; j < rows; ++j) {
            const bool first = i == 0;
            const bool last = i == columns.Size() - 1;
            KV::CSize size;
            if (j == 0 && withTitle) {
                KV::CPtr<CShellBlock> title = makeKindBlock(this, BT_StaticText);
                auto* text = KV::CheckCast<CStaticTextBlock>(title.Ptr());
                text->SetText(columns[i].Name);
                const KV::CRect r = text->GetBoundingRect();
                const KV::CSize extent = text->GetStaticTextExtent();
                text->SetRegionRaw(RegionFromRect(KV::CRect(r.left, r.top, r.left + extent.cx, r.top + extent.cy)));
                title->SetParent(GetGroupPart());
                // The title lies in the first row by definition; in a table of one row it is also
                // the last.
                size = MeasureCell(mode, title.Ptr(), first, true, last, rows == 1);
                // A text's own least and default sizes are a dot: the title
                // row is measured by its caption's laid-out text, so that it
                // is never lower than its caption.
                const KV::CRect outer = outerCellRectWith(KV::CRect(0, 0, extent.cx, extent.cy), first, true, last,
                    rows == 1, GetLineWidthDots());
                size.cy = std::max(size.cy, outer.Height());
                // Only the preferred width makes room for the whole caption. In the least width a
                // column may be narrower than its caption, while the height above is raised in
                // both modes.
                if (mode == 1) {
                    size.cx = std::max(size.cx, outer.Width());
                }
            } else {
                // Without a title row, row 0 is measured here as well, so the first-row flag still
                // has to be passed.
                size = measureColumnKindCell(columns[i].BlockKind, first, j == 0, last, j == rows - 1, mode);
            }
            grid.SetSize(j, i, size);
        }
    }
}

KV::CSize CTableBlock::measureColumnKindCell(int kind, bool firstColumn, bool firstRow, bool lastColumn,
    bool lastRow, int mode) const
{
    if (kind == NoBlock) {
        return MeasureCell(mode, nullptr, firstColumn, firstRow, lastColumn, lastRow);
    }
    KV::CPtr<CShellBlock> block = makeKindBlock(this, kind);
    // The default text must be in place before the fitting, which sizes the block by the text it
    // holds.
    ApplyDefaultBlockText(block.Ptr());
    fitCellBlockToContent(block.Ptr());
    block->SetParent(GetGroupPart());
    return MeasureCell(mode, block.Ptr(), firstColumn, firstRow, lastColumn, lastRow);
}

// Static texts and checkmarks get the region of their content; blocks of other kinds keep the
// default-sized region from makeKindBlock.
void CTableBlock::fitCellBlockToContent(IBlock* block) const
{
    if (block->GetBlockType() == BT_StaticText) {
        fitStaticTextToRows(block);
    } else if (block->GetBlockType() == BT_Checkmark) {
        // The caption's rows with the box beside them.
        CRegion content;
        KV::CheckCast<CCheckmarkBlock>(block)->GetContentRegion(content);
        block->SetRegionRaw(content);
    }
}

KV::CPtr<IBlock> CTableBlock::makeDescribedBlock(const CellsDescription::IBlockDef* def) const
{
    // Callers must expect a null result: it stands for an empty cell, described either by a null
    // pointer or by kind 15.
    if (def == nullptr || def->GetBlockKind() == NoBlock) {
        return KV::CPtr<IBlock>();
    }
    KV::CPtr<CShellBlock> block = makeKindBlock(this, def->GetBlockKind());
    // Two classes share this name: the one in CellsDescription is the record with the described
    // text, the unqualified one is the text part of the block. A checkmark has both, so its
    // caption is set here too.
    if (const auto* described = dynamic_cast<const CellsDescription::CStaticText*>(def)) {
        if (auto* textPart = dynamic_cast<CStaticText*>(block.Ptr())) {
            textPart->GetFormatedText()->GetCharFormat()->SetBold(described->Bold != 0);
            textPart->GetFormatedText()->GetTextFormat()->SetOrientation(described->Orientation);
            textPart->SetText(described->Text);
        }
    }
    auto* checkmark = dynamic_cast<CCheckmarkBlock*>(block.Ptr());
    if (const auto* mark = dynamic_cast<const CellsDescription::CMark*>(def); mark != nullptr && checkmark != nullptr) {
        // SetMarkShape raises an error for a shape outside its range, so a definition with such a
        // shape cannot be measured.
        checkmark->SetMarkShape(mark->MarkShape);
        checkmark->SetBoxPosition(mark->BoxPosition);
    }
    if (const auto* hint = dynamic_cast<const CellsDescription::CHintText*>(def); hint != nullptr && checkmark != nullptr) {
        checkmark->SetHintText(hint->HintText, true);
        // SetHintText only stores the text and does not adjust the font, so the fitting is asked
        // for here, once the hint is known.
        checkmark->FitHintFont();
    }
    // Comes after all texts and attributes, because the caption, the box position and the formats
    // decide what region the content takes.
    fitCellBlockToContent(block.Ptr());
    block->SetParent(GetGroupPart());
    return KV::CPtr<IBlock>(block.Ptr());
}

KV::CSize CTableBlock::measureDescribedCell(const CellsDescription::IBlockDef* def, bool firstColumn,
    bool firstRow, bool lastColumn, bool lastRow, int mode) const
{
    KV::CPtr<IBlock> block = makeDescribedBlock(def);
    return MeasureCell(mode, block.Ptr(), firstColumn, firstRow, lastColumn, lastRow);
}

void CTableBlock::MeasureDescribedCells(CCellBlocksGrid& grid, const CCellsDescription& cells, int mode) const
{
    // The row count is taken from the first column, so a shorter column would be read past its end
    // below.
    KV_ASSERT(AreRowsEqualLength(cells));
    const int columns = cells.Size();
    const int rows = GetDescribedRowCount(cells);
    grid = CCellBlocksGrid(columns, rows);
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            // The description is indexed by column and then row, the grid by row and then column;
            // hence the swapped order.
            grid.SetSize(j, i,
                measureDescribedCell(cells[i][j].Ptr(), i == 0, j == 0, i == columns - 1, j == rows - 1, mode));
        }
    }
}

void CTableBlock::MeasureDescribedCellsBoth(const CCellsDescription& cells, CCellBlocksGrid& minimum,
    CCellBlocksGrid& preferred) const
{
    KV_ASSERT(AreRowsEqualLength(cells));
    const int columns = cells.Size();
    const int rows = GetDescribedRowCount(cells);
    minimum = CCellBlocksGrid(columns, rows);
    preferred = CCellBlocksGrid(columns, rows);
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            // One temporary block for both measures.
            KV::CPtr<IBlock> block = makeDescribedBlock(cells[i][j].Ptr());
            const bool first = i == 0;
            const bool last = i == columns - 1;
            minimum.SetSize(j, i, MeasureCell(0, block.Ptr(), first, j == 0, last, j == rows - 1));
            // The preferred size holds the block's content as it was fitted
            // (a text's laid-out line, a checkmark's caption beside its box),
            // which a kind's own preferred size does not know.
            KV::CSize wanted = MeasureCell(1, block.Ptr(), first, j == 0, last, j == rows - 1);
            // An empty cell has no content to hold and keeps what MeasureCell returned.
            if (block != nullptr) {
                const KV::CRect fitted = KV::CheckCast<CShellBlock>(block.Ptr())->GetBoundingRect();
                const KV::CRect outer = outerCellRectWith(KV::CRect(0, 0, fitted.Width(), fitted.Height()), first,
                    j == 0, last, j == rows - 1, GetLineWidthDots());
                // Each direction is raised on its own: a measured 50 x 10 with a fitted outer size
                // of 40 x 24 becomes 50 x 24.
                wanted.cx = std::max(wanted.cx, outer.Width());
                wanted.cy = std::max(wanted.cy, outer.Height());
            }
            preferred.SetSize(j, i, wanted);
        }
    }
}

namespace {

// The words of a text with the spaces after each: a row that ends at a word
// boundary holds the word's spaces, and the row's extent counts them.
KV::CArray<KV::CUnicodeString> wordsOf(const KV::CUnicodeString& text)
{
    const auto isGap = [&text](int i) {
        return text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n';
    };
    KV::CArray<KV::CUnicodeString> words;
    int start = 0;
    while (start < text.Length() && isGap(start)) {
        ++start;
    }
    while (start < text.Length()) {
        int end = start;
        while (end < text.Length() && !isGap(end)) {
            ++end;
        }
        int next = end;
        // Only spaces and tabs stay with the word; a line break ends it, and the loop below skips
        // the break and the gaps after it. Thus "ab", two spaces, a line break, a space and "cd"
        // give "ab" with its two spaces, and "cd".
        while (next < text.Length() && (text[next] == u' ' || text[next] == u'\t')) {
            ++next;
        }
        words.Add(text.Mid(start, next - start));
        while (next < text.Length() && isGap(next)) {
            ++next;
        }
        start = next;
    }
    return words;
}

} // namespace

// Finds the outer size in which the widest single word of a static text fits on a line. Other
// kinds are not taken apart: they give the outer size of their fitted region, a checkmark with its
// caption included. An empty cell gives (0, 0), without borders.
KV::CSize CTableBlock::MeasureDescribedCellWords(const CellsDescription::IBlockDef* def, bool firstColumn,
    bool firstRow, bool lastColumn, bool lastRow) const
{
    KV::CPtr<IBlock> block = makeDescribedBlock(def);
    if (block == nullptr) {
        return KV::CSize(0, 0);
    }
    const int w = GetLineWidthDots();
    const auto outerOf = [&](const KV::CRect& content) {
        const KV::CRect outer = outerCellRectWith(KV::CRect(0, 0, content.Width(), content.Height()), firstColumn,
            firstRow, lastColumn, lastRow, w);
        return KV::CSize(outer.Width(), outer.Height());
    };
    auto* shell = KV::CheckCast<CShellBlock>(block.Ptr());
    if (block->GetBlockType() != BT_StaticText) {
        return outerOf(shell->GetBoundingRect());
    }
    auto* text = KV::CheckCast<CStaticTextBlock>(block.Ptr());
    const auto* described = dynamic_cast<const CellsDescription::CStaticText*>(def);
    // A plain definition of kind 1 builds a static text block but carries no text to split.
    if (described == nullptr) {
        return KV::CSize(0, 0);
    }
    // Each word alone on one line, in a region wider than any word.
    KV::CSize widest(0, 0);
    const KV::CSize page = GetLayout()->GetSize();
    for (const KV::CUnicodeString& word : wordsOf(described->Text)) {
        text->SetText(word);
        // Four page widths leave room for a long word, and the lower bound of 1 keeps the region
        // from being empty if the page has no size.
        text->SetRegionRaw(RegionFromRect(KV::CRect(0, 0, std::max(1, 4 * page.cx), std::max(1, page.cy))));
        const KV::CSize extent = text->GetStaticTextExtent();
        const KV::CSize outer = outerOf(KV::CRect(0, 0, extent.cx, extent.cy));
        // Width and height are raised separately and may come from different words. A text without
        // words leaves (0, 0).
        widest.cx = std::max(widest.cx, outer.cx);
        widest.cy = std::max(widest.cy, outer.cy);
    }
    return widest;
}

int CTableBlock::MeasureDescribedCellHeight(const CellsDescription::IBlockDef* def, int outerWidth,
    bool firstColumn, bool firstRow, bool lastColumn, bool lastRow) const
{
    KV::CPtr<IBlock> block = makeDescribedBlock(def);
    const int w = GetLineWidthDots();
    // The outer rectangle around empty content has just the width and height that the lines and
    // spacing add, so it serves below both to narrow the text and to complete the height.
    const KV::CRect borders = outerCellRectWith(KV::CRect(0, 0, 0, 0), firstColumn, firstRow, lastColumn, lastRow, w);
    if (block == nullptr) {
        // An empty cell still gets one dot of content between its borders.
        return borders.Height() + 1;
    }
    auto* shell = KV::CheckCast<CShellBlock>(block.Ptr());
    KV::CSize content = block->GetMinSize();
    if (block->GetBlockType() == BT_StaticText) {
        // The text flows in the cell's inner width as the multiline cell's will.
        auto* text = KV::CheckCast<CStaticTextBlock>(block.Ptr());
        // Must be set before the extent is taken, so that the text is measured wrapped into the
        // inner width instead of on one line.
        text->GetFormatedText()->GetTextFormat()->SetMultiline(true);
        // With an outer width of 100 and borders of 6 the text gets 94; if the borders use up the
        // whole width, it still gets 1.
        const int inner = std::max(1, outerWidth - borders.Width());
        text->SetRegionRaw(RegionFromRect(KV::CRect(0, 0, inner, std::max(1, 4 * GetLayout()->GetSize().cy))));
        content.cy = std::max(content.cy, text->GetStaticTextExtent().cy);
    } else {
        // The outer width plays no part for the other kinds: their height is that of the fitted
        // region, or the least height if that is greater.
        content.cy = std::max(content.cy, shell->GetBoundingRect().Height());
    }
    return content.cy + borders.Height();
}
