// One change to every cell of a table, as a format command applied to the
// whole table makes it (one undo group, each cell's block taking a slightly
// larger rectangle), on tables of 6 x 6 and 20 x 20 frames. Items per second
// are cells per second: the cost per cell of the 20 x 20 table should stay
// within 1.3x of the 6 x 6 one.
#include "FormBenchSetting.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Form/ShellLayout.h"

#include <benchmark/benchmark.h>

namespace {

using BenchSupport::NewBenchForm;

constexpr int CellWidth = 60;
constexpr int CellHeight = 60;

// A table of size by size cells, every cell a frame; null when the table
// refuses a column.
CTableBlock* buildGrid(CFormLayout* page, int size)
{
    KV::CPtr<IBlock> block =
        page->CreateBlockInRect(BT_Table, KV::CRect(10, 10, 10 + size * CellWidth, 10 + size * CellHeight));
    auto* table = KV::CheckCast<CTableBlock>(block.Ptr());
    for (int i = 1; i < size; ++i) {
        table->AddSeparator(i * CellWidth, SD_Vertical);
        table->AddSeparator(i * CellHeight, SD_Horizontal);
    }
    for (int column = 0; column < size && column < table->GetRowCellsCount(0); ++column) {
        if (!table->SetColumnBlocks(column, BT_Frame, KV::CUnicodeString())) {
            return nullptr;
        }
    }
    return table;
}

// Every cell's frame takes a wider line (so its least size grows past its row
// and column) and is moved by the user, inside one undo group.
void changeEveryCell(CFormLayout* page, CTableBlock* table, int size)
{
    CUndoGroupGuard group(page->GetUndoStack());
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            auto* frame = KV::CheckCast<CFrameBlock>(table->GetCellBlock(row, column));
            frame->SetLineWidth(600 + 100 * ((row + column) % 3));
            KV::CRect rect = frame->GetBoundingRect();
            rect.InflateRect(2, 2);
            frame->SetRegionRect(rect);
        }
    }
}

void TableChangeEveryCell(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CFormFile> form = NewBenchForm();
        CFormLayout* page = form->GetPage(0);
        CTableBlock* table = buildGrid(page, size);
        if (table == nullptr) {
            state.SkipWithError("the grid was not filled");
            break;
        }
        state.ResumeTiming();
        changeEveryCell(page, table, size);
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(TableChangeEveryCell)->Arg(6)->Arg(20)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
