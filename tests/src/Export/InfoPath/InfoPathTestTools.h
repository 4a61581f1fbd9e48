#pragma once
// Helpers of the InfoPath export tests: an A4 page at 300 dots per inch in
// full colour with an undo stack and the real block kinds, blocks placed at
// exact rectangles, tables of a given shape, and the check that a grid is a
// valid HTML table (each row's spans fill the columns, no grid cell covered
// twice, widths and heights adding up).
#include "../../Form/Blocks/BlockKindsTestTools.h"

#include "Export/InfoPath/HtmlTable.h"
#include "Form/Blocks/BlockTextDrawer.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/SeparatorBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Form/Blocks/TableModel.h"
#include "Form/GreyScalePalette.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "image/ImageLibrary.h"
#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace infopathtest {

inline KV::CRect BoundsOf(IBlock* block)
{
    return KV::CheckCast<CBaseBlock>(block)->GetBoundingRect();
}

inline void SetRect(IBlock* block, const KV::CRect& rect)
{
    block->SetRegionRect(rect);
}

class CInfoPathFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterUndoStackClass();
        RegisterBlockKinds();
        Image::RegisterImageLibrary();
        RegisterTextEngineDrawer();
        pages.push_back(NewPage());
    }
    void TearDown() override
    {
        for (auto& page : pages) {
            page->SetUndoStack(nullptr);
        }
    }

    KV::CPtr<CFormLayout> NewPage()
    {
        KV::CPtr<CFormLayout> page = CreateA4FormLayout(nullptr);
        page->GetColorSystem()->SetMode(CM_Color);
        KV::CPtr<IUndoStack> stack = KV::CreateObject<IUndoStack>(u"UndoStack");
        page->SetUndoStack(stack.Ptr());
        return page;
    }

    CFormLayout* Page(std::size_t index = 0) const { return pages.at(index).Ptr(); }
    KV::CRect PageRect(std::size_t index = 0) const
    {
        return KV::CRect(KV::CPoint(0, 0), Page(index)->GetSize());
    }

    // A block of the kind on the page, then given exactly the rectangle.
    IBlock* AddBlock(int kind, const KV::CRect& rect, std::size_t page = 0)
    {
        KV::CPtr<IBlock> block = Page(page)->CreateBlockInRect(kind, rect);
        SetRect(block.Ptr(), rect);
        return block.Ptr();
    }

    // A table of rows by columns of equal cells in the rectangle.
    CTableBlock* AddTable(const KV::CRect& rect, int rows, int columns, std::size_t page = 0)
    {
        auto* table = KV::CheckCast<CTableBlock>(Page(page)->CreateBlockInRect(BT_Table, rect).Ptr());
        for (int i = 1; i < columns; ++i) {
            table->AddSeparator(rect.Width() * i / columns, SD_Vertical);
        }
        for (int i = 1; i < rows; ++i) {
            table->AddSeparator(rect.Height() * i / rows, SD_Horizontal);
        }
        return table;
    }

    kindtest::CApplicationDouble application;
    std::vector<KV::CPtr<CFormLayout>> pages;
};

// What a grid amounts to as an HTML table.
struct CShape {
    bool valid = true;
    std::string problem;
    int rows = 0;
    int columns = 0;
    int width = 0;
    int height = 0;
};

inline CShape ShapeOf(const Velmora::CHtmlTable& table)
{
    CShape shape;
    const auto& rows = table.GetRows();
    shape.rows = rows.Size();
    auto fail = [&shape](const std::string& problem) {
        if (shape.valid) {
            shape.valid = false;
            shape.problem = problem;
        }
    };
    if (rows.IsEmpty()) {
        fail("no rows");
        return shape;
    }
    for (const Velmora::CHtmlCell& cell : rows[0].cells) {
        shape.columns += cell.columnSpan;
    }
    std::vector<std::vector<int>> owner(static_cast<std::size_t>(shape.rows),
        std::vector<int>(static_cast<std::size_t>(shape.columns), -1));
    std::vector<int> columnWidth(static_cast<std::size_t>(shape.columns), -1);
    std::vector<int> rowHeight(static_cast<std::size_t>(shape.rows), -1);
    std::vector<std::pair<int, int>> places;
    int id = 0;
    for (int r = 0; r < shape.rows; ++r) {
        int c = 0;
        for (const Velmora::CHtmlCell& cell : rows[r].cells) {
            while (c < shape.columns && owner[r][c] >= 0) {
                ++c;
            }
            if (cell.rowSpan < 1 || cell.columnSpan < 1 || r + cell.rowSpan > shape.rows
                || c + cell.columnSpan > shape.columns) {
                fail("row " + std::to_string(r) + ": a cell reaches beyond the table");
                return shape;
            }
            if (cell.width <= 0 || cell.height <= 0) {
                fail("row " + std::to_string(r) + ": a cell without size");
            }
            for (int y = r; y < r + cell.rowSpan; ++y) {
                for (int x = c; x < c + cell.columnSpan; ++x) {
                    if (owner[y][x] >= 0) {
                        fail("grid cell " + std::to_string(y) + "," + std::to_string(x) + " covered twice");
                    }
                    owner[y][x] = id;
                }
            }
            // A one-column cell fixes its column's width, a one-row cell its row's height.
            if (cell.columnSpan == 1) {
                int& w = columnWidth[static_cast<std::size_t>(c)];
                if (w >= 0 && w != cell.width) {
                    fail("column " + std::to_string(c) + " has two widths");
                }
                w = cell.width;
            }
            if (cell.rowSpan == 1) {
                int& h = rowHeight[static_cast<std::size_t>(r)];
                if (h >= 0 && h != cell.height) {
                    fail("row " + std::to_string(r) + " has two heights");
                }
                h = cell.height;
            }
            places.emplace_back(r, c);
            ++id;
            c += cell.columnSpan;
        }
        for (int x = 0; x < shape.columns; ++x) {
            if (owner[r][x] < 0) {
                fail("row " + std::to_string(r) + " leaves column " + std::to_string(x) + " empty");
            }
        }
    }
    // Spanning cells measure the columns and rows they span.
    id = 0;
    for (int r = 0; r < shape.rows; ++r) {
        for (const Velmora::CHtmlCell& cell : rows[r].cells) {
            const int c = places[static_cast<std::size_t>(id++)].second;
            int w = 0;
            int h = 0;
            bool known = true;
            for (int x = c; x < c + cell.columnSpan; ++x) {
                known = known && columnWidth[static_cast<std::size_t>(x)] >= 0;
                w += columnWidth[static_cast<std::size_t>(x)];
            }
            if (known && w != cell.width) {
                fail("a cell of row " + std::to_string(r) + " is not as wide as its columns");
            }
            known = true;
            for (int y = r; y < r + cell.rowSpan; ++y) {
                known = known && rowHeight[static_cast<std::size_t>(y)] >= 0;
                h += rowHeight[static_cast<std::size_t>(y)];
            }
            if (known && h != cell.height) {
                fail("a cell of row " + std::to_string(r) + " is not as high as its rows");
            }
        }
    }
    // The table's width and height: the first row's cells, the first column's.
    for (const Velmora::CHtmlCell& cell : rows[0].cells) {
        shape.width += cell.width;
    }
    // Walking the first column lands on each row where a first-column cell starts.
    for (int r = 0; r < shape.rows && !rows[r].cells.IsEmpty();) {
        const Velmora::CHtmlCell& first = rows[r].cells[0];
        shape.height += first.height;
        r += first.rowSpan;
    }
    return shape;
}

// The cell of the grid (not of nested grids) that holds the block.
inline const Velmora::CHtmlCell* FindCell(const Velmora::CHtmlTable& table, IBlock* block)
{
    for (const Velmora::CHtmlRow& row : table.GetRows()) {
        for (const Velmora::CHtmlCell& cell : row.cells) {
            if (cell.block == block) {
                return &cell;
            }
        }
    }
    return nullptr;
}

} // namespace infopathtest
