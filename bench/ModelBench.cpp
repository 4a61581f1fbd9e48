// The form model's editing paths with the program's real block kinds, as the
// program registers them: building a page of n blocks of every kind, deleting
// linked blocks from the first and from the last, adding a column to a table
// and building a grid of cells. Items per second are
// blocks (or cells) per second, so a cost that stays flat per element shows
// as the same rate at every size.
#include "FormBenchSetting.h"
#include "Form/BlockList.h"
#include "Form/BlocksLinks.h"
#include "Form/Blocks/TableBlock.h"
#include "Form/ShellLayout.h"

#include <benchmark/benchmark.h>

namespace {



using BenchSupport::NewBenchForm;

// Every kind that stands alone on a page.
constexpr int Kinds[] = {BT_StaticText, BT_Checkmark, BT_EntryField, BT_Anchor, BT_Separator, BT_Barcode,
    BT_Frame, BT_Picture, BT_Identifier, BT_DateField, BT_DecimalField};
constexpr int KindCount = sizeof Kinds / sizeof Kinds[0];

KV::CRect placeOf(int i)
{
    const int x = 20 * (i % 100);
    const int y = 30 * ((i / 100) % 100);
    return KV::CRect(x, y, x + 200, y + 60);
}

void buildPage(CFormLayout* page, int n)
{
    for (int i = 0; i < n; ++i) {
        page->CreateBlockInRect(Kinds[i % KindCount], placeOf(i));
    }
}

// Every size first builds and drops one page of its size untimed: otherwise
// the largest size, which runs once, would be measured on heap the process
// touches for the first time (a page fault per fresh page of memory) while
// the smaller ones run many times on heap already in use.
void PageBuildAllKinds(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    {
        std::unique_ptr<CFormFile> form = NewBenchForm();
        buildPage(form->GetPage(0), n);
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CFormFile> form = NewBenchForm();
        CFormLayout* page = form->GetPage(0);
        state.ResumeTiming();
        buildPage(page, n);
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(PageBuildAllKinds)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// n pairs of a block of every kind in turn and its static text caption,
// the block linked to its caption; deletes the first of every pair, from the
// last pair or from the first.
void deleteLinked(benchmark::State& state, bool fromLast)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CFormFile> form = NewBenchForm();
        CFormLayout* page = form->GetPage(0);
        KV::CArray<IBlock*> firsts;
        for (int i = 0; i < n; ++i) {
            KV::CPtr<IBlock> first = page->CreateBlockInRect(Kinds[i % KindCount], placeOf(i));
            KV::CPtr<IBlock> caption = page->CreateBlockInRect(BT_StaticText, placeOf(i));
            page->GetLinks().AddLink(
                KV::CheckCast<CBaseBlock>(first.Ptr()), KV::CheckCast<CBaseBlock>(caption.Ptr()));
            firsts.Add(first.Ptr());
        }
        auto* list = KV::CheckCast<CShellBlocks>(page->GetBlocks());
        state.ResumeTiming();
        for (int k = 0; k < n; ++k) {
            list->DeleteAt(list->IndexOf(firsts[fromLast ? n - 1 - k : k]));
        }
        state.PauseTiming();
        if (page->GetLinks().GetCount() != 0) {
            state.SkipWithError("links left behind");
        }
        form.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void PageDeleteLinkedAllKindsFromLast(benchmark::State& state)
{
    deleteLinked(state, true);
}
BENCHMARK(PageDeleteLinkedAllKindsFromLast)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void PageDeleteLinkedAllKindsFromFirst(benchmark::State& state)
{
    deleteLinked(state, false);
}
BENCHMARK(PageDeleteLinkedAllKindsFromFirst)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// Cells of frames, the smallest kind a cell shows (54 by 54 dots with the
// table's spacing and lines), so that a 40 by 40 grid fits on the A4 page:
// the least cell of an entry field is 117 dots wide, and 21 of them fill the
// page's 2480.
constexpr int CellWidth = 60;
constexpr int CellHeight = 60;
constexpr int CellKind = BT_Frame;

// A table of size by size cells on the page, every cell a frame; null when
// the table refuses a column.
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
        if (!table->SetColumnBlocks(column, CellKind, KV::CUnicodeString())) {
            return nullptr;
        }
    }
    return table;
}

void TableBuildGrid(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CFormFile> form = NewBenchForm();
        state.ResumeTiming();
        CTableBlock* table = buildGrid(form->GetPage(0), size);
        state.PauseTiming();
        if (table == nullptr || table->GetRowCount() != size || table->GetRowCellsCount(0) != size
            || table->GetCellBlock(size - 1, size - 1) == nullptr) {
            state.SkipWithError("the grid was not filled");
            break;
        }
        form.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(TableBuildGrid)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

// A column added before the last one and filled with frames; items are the
// new column's cells.
void TableAddColumn(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    std::unique_ptr<CFormFile> form;
    CTableBlock* table = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        form = NewBenchForm();
        table = buildGrid(form->GetPage(0), size);
        if (table == nullptr) {
            state.SkipWithError("the grid was not filled");
            break;
        }
        const int position = table->GetSeparators(SD_Vertical)[size - 2] + CellWidth / 2;
        state.ResumeTiming();
        table->AddSeparator(position, SD_Vertical);
        if (table->GetRowCellsCount(0) != size + 1
            || !table->SetColumnBlocks(size - 1, CellKind, KV::CUnicodeString())) {
            state.SkipWithError("the column was not added");
            break;
        }
        state.PauseTiming();
        if (table->GetRowCellsCount(0) != size + 1 || table->GetCellBlock(size - 1, size - 1) == nullptr) {
            state.SkipWithError("the column was not added");
            break;
        }
        form.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * size);
}
BENCHMARK(TableAddColumn)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

} // namespace
