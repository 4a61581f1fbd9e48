// The grid of an InfoPath view page: lines, cells, spans, merging and removal.
#include "Export/InfoPath/HtmlTable.h"

#include "Form/Block.h"
#include "Form/Blocks/TableBlock.h"
#include "kv/Errors.h"

#include <algorithm>
#include <vector>

namespace Velmora {

// One thing placed in a grid: a block (page grids) or a table cell (a table
// block's grid), with the nested grid its cell carries.
struct CHtmlTable::CItem {
    KV::CRect rect;
    IBlock* block = nullptr;
    KV::CPtr<CHtmlTable> nested;
};

namespace {

// The distinct values, ascending.
std::vector<int> gridLines(int first, int last, const KV::CArray<KV::CRect>& rects, bool vertical)
{
    std::vector<int> lines;
    lines.reserve(static_cast<std::size_t>(rects.Size()) * 2 + 2);
    lines.push_back(first);
    lines.push_back(last);
    for (const KV::CRect& r : rects) {
        lines.push_back(vertical ? r.left : r.top);
        lines.push_back(vertical ? r.right : r.bottom);
    }
    KV::QuickSort(lines.data(), static_cast<int>(lines.size()));
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

int lineIndex(const std::vector<int>& lines, int value)
{
    return static_cast<int>(std::lower_bound(lines.begin(), lines.end(), value) - lines.begin());
}

KV::CRect boundsOf(IBlock* block)
{
    auto* base = dynamic_cast<CBaseBlock*>(block);
    KV_ASSERT(base != nullptr);
    return base->GetBoundingRect();
}

} // namespace

bool CHtmlTable::IsGridKind(int kind)
{
    KV_ASSERT(kind >= 0 && kind < BlockTypeCount);
    switch (kind) {
    case BT_StaticText:
    case BT_Checkmark:
    case BT_EntryField:
    case BT_Separator:
    case BT_Picture:
    case BT_DateField:
    case BT_DecimalField:
    case BT_Table: return true;
    default: return false;
    }
}

CHtmlTable::CHtmlTable(const KV::CRect& area, const KV::CArray<IBlock*>& blocks)
{
    KV::CArray<CItem> items;
    for (IBlock* block : blocks) {
        KV_ASSERT(block != nullptr);
        if (IsGridKind(block->GetBlockType())) {
            CItem item;
            item.rect = boundsOf(block);
            item.block = block;
            items.Add(item);
        }
    }
    build(area, items);
}

CHtmlTable::CHtmlTable(CTableBlock* table)
{
    KV_ASSERT(table != nullptr);
    // The cells' own rectangles place every cell, whatever its row holds: a
    // grid made from the table's separators cannot place a table whose rows
    // hold different numbers of cells.
    const int columnsLast = table->GetSeparators(SD_Vertical).Size();
    KV::CArray<CItem> items;
    for (int row = 0; row < table->GetRowCount(); ++row) {
        const int cells = std::min(table->GetRowCellsCount(row), columnsLast + 1);
        for (int column = 0; column < cells; ++column) {
            CItem item;
            item.rect = table->CalcCellRect(row, column);
            if (IBlock* block = table->GetCellBlock(row, column)) {
                KV::CArray<IBlock*> one;
                one.Add(block);
                item.nested = new CHtmlTable(item.rect, one);
            }
            items.Add(item);
        }
    }
    build(boundsOf(table), items);
}

void CHtmlTable::build(const KV::CRect& area, const KV::CArray<CItem>& items)
{
    KV::CArray<KV::CRect> rects;
    rects.SetBufferSize(items.Size());
    for (const CItem& item : items) {
        rects.Add(item.rect);
    }
    const std::vector<int> xs = gridLines(area.left, area.right, rects, true);
    const std::vector<int> ys = gridLines(area.top, area.bottom, rects, false);
    // An area without width or height gives a single line: no grid.
    KV_ASSERT(xs.size() >= 2 && ys.size() >= 2);
    const int columnCount = static_cast<int>(xs.size()) - 1;
    const int rowCount = static_cast<int>(ys.size()) - 1;
    const auto at = [columnCount](int row, int column) {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(columnCount) + static_cast<std::size_t>(column);
    };

    // The first item at each top-left grid point owns that cell; later items
    // with the same corner get none.
    std::vector<int> owner(static_cast<std::size_t>(rowCount) * static_cast<std::size_t>(columnCount), -1);
    for (int i = 0; i < items.Size(); ++i) {
        const int column = lineIndex(xs, items[i].rect.left);
        const int row = lineIndex(ys, items[i].rect.top);
        if (column < columnCount && row < rowCount && owner[at(row, column)] < 0) {
            owner[at(row, column)] = i;
        }
    }

    // Spans, from the last cell to the first. Every item edge is a grid line,
    // so an item spans exactly the rows and columns between its edges.
    std::vector<char> covered(owner.size(), 0);
    std::vector<int> rowSpan(owner.size(), 1);
    std::vector<int> columnSpan(owner.size(), 1);
    for (int row = rowCount - 1; row >= 0; --row) {
        for (int column = columnCount - 1; column >= 0; --column) {
            const int item = owner[at(row, column)];
            if (item < 0) {
                continue;
            }
            const KV::CRect& r = items[item].rect;
            const int rows = std::max(1, lineIndex(ys, r.bottom) - row);
            const int columns = std::max(1, lineIndex(xs, r.right) - column);
            // Overlapping items: a span that would take in another item's
            // corner, or a cell another item merged already, keeps 1 x 1, since
            // a cell covered twice breaks the table.
            bool free = true;
            for (int y = row; y < row + rows && free; ++y) {
                for (int x = column; x < column + columns; ++x) {
                    if ((y != row || x != column) && (owner[at(y, x)] >= 0 || covered[at(y, x)] != 0)) {
                        free = false;
                        break;
                    }
                }
            }
            if (!free || (rows == 1 && columns == 1)) {
                continue;
            }
            for (int y = row; y < row + rows; ++y) {
                for (int x = column; x < column + columns; ++x) {
                    covered[at(y, x)] = 1;
                }
            }
            covered[at(row, column)] = 0;
            rowSpan[at(row, column)] = rows;
            columnSpan[at(row, column)] = columns;
        }
    }

    // Rows left without cells are dropped; a span reaching over one shrinks.
    std::vector<int> keptBefore(static_cast<std::size_t>(rowCount) + 1, 0);
    for (int row = 0; row < rowCount; ++row) {
        bool any = false;
        for (int column = 0; column < columnCount && !any; ++column) {
            any = covered[at(row, column)] == 0;
        }
        keptBefore[static_cast<std::size_t>(row) + 1] = keptBefore[static_cast<std::size_t>(row)] + (any ? 1 : 0);
    }
    for (int row = 0; row < rowCount; ++row) {
        if (keptBefore[static_cast<std::size_t>(row) + 1] == keptBefore[static_cast<std::size_t>(row)]) {
            continue;
        }
        CHtmlRow htmlRow;
        for (int column = 0; column < columnCount; ++column) {
            if (covered[at(row, column)] != 0) {
                continue;
            }
            CHtmlCell cell;
            const int rows = rowSpan[at(row, column)];
            const int columns = columnSpan[at(row, column)];
            cell.width = xs[static_cast<std::size_t>(column + columns)] - xs[static_cast<std::size_t>(column)];
            cell.height = ys[static_cast<std::size_t>(row + rows)] - ys[static_cast<std::size_t>(row)];
            cell.rowSpan = keptBefore[static_cast<std::size_t>(row + rows)] - keptBefore[static_cast<std::size_t>(row)];
            cell.columnSpan = columns;
            const int item = owner[at(row, column)];
            if (item >= 0) {
                cell.block = items[item].block;
                cell.nestedTable = items[item].nested;
                if (cell.block != nullptr && cell.block->GetBlockType() == BT_Table) {
                    cell.nestedTable = new CHtmlTable(KV::CheckCast<CTableBlock>(cell.block));
                }
            }
            htmlRow.cells.Add(cell);
        }
        rows.Add(htmlRow);
    }
}

} // namespace Velmora
