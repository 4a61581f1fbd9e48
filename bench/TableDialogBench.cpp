// The table size dialog with 10 and 200 columns: filling the list (per
// column), the proportional widths after a resize, and one rename. Each should
// cost the same per column at both sizes: the name check looks names up in a
// set rather than scanning the columns.
#include "Dialogs/TableDialog.h"
#include "win/WinQtWindows.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<CTableDialog> makeDialog(int columns)
{
    auto dialog = std::make_unique<CTableDialog>(nullptr);
    if (!dialog->Create(nullptr)) {
        return nullptr;
    }
    CTableListCtrl& list = dialog->GetColumnList();
    for (int i = list.GetColumns().Size(); i < columns; ++i) {
        list.AddColumn(3, KV::CUnicodeString(u"Column ") + KV::UnicodeStr(i));
    }
    return dialog;
}

void BM_TableDialogFill(benchmark::State& state)
{
    const auto columns = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto dialog = makeDialog(columns);
        benchmark::DoNotOptimize(dialog->GetColumnList().GetItemCount());
    }
    state.counters["per column"] =
        benchmark::Counter(static_cast<double>(columns), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TableDialogFill)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_TableDialogResize(benchmark::State& state)
{
    auto dialog = makeDialog(static_cast<int>(state.range(0)));
    ShowWindow(*dialog, SW_SHOW);
    const KV::CRect start(dialog->GetWindowRect());
    int step = 0;
    for (auto _ : state) {
        const int width = start.Width() + (++step % 2 == 0 ? 0 : 137);
        dialog->MoveWindow(KV::CRect(start.left, start.top, start.left + width, start.bottom));
        benchmark::DoNotOptimize(dialog->GetColumnList().GetTrackedWidth(1));
    }
}
BENCHMARK(BM_TableDialogResize)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_TableDialogRename(benchmark::State& state)
{
    const auto columns = static_cast<int>(state.range(0));
    auto dialog = makeDialog(columns);
    CTableListCtrl& list = dialog->GetColumnList();
    int step = 0;
    for (auto _ : state) {
        list.OpenNameEditor(columns - 1);
        list.GetNameEditor()->SetWindowTextW(KV::CUnicodeString(u"Renamed ") + KV::UnicodeStr(++step));
        list.CommitEditors();
        benchmark::DoNotOptimize(list.GetColumns()[columns - 1].Name.Length());
    }
}
BENCHMARK(BM_TableDialogRename)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace
