// Moving every block of a page one grid step with an arrow key, in the real
// main frame (offscreen), for 100, 1,000 and 5,000 selected blocks: the key
// press and release reach the page view as the keyboard sends them, and the
// view paints what changed. The reference sets the same regions through the
// form model directly, in one undo group, with the page shown in the same
// view. KeyboardMoveRatio prints the ratio of the two (goal: within 2) and
// the cost per block; the cost per block should stay flat from 100 to 5,000.
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Frame/MainFrame.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Layout/BoxPresentation.h"
#include "ProgramBenchSetting.h"
#include "Shared/UndoStack/UndoStack.h"
#include "win/Windows.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

namespace {

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A main frame over a new form whose first page holds count static texts,
// all of them selected.
struct CMoveScene {
    explicit CMoveScene(int count)
    {
        BenchSupport::RegisterProgramOnce();
        GetShellSettings()->Grid.HasGrid = false;
        BenchSupport::OpenNewFormInFrame(document, frame, true);
        CFormLayout* page = Page();
        IBlocks* blocks = page->GetBlocks();
        while (blocks->GetCount() > 0) {
            blocks->DeleteAt(blocks->GetCount() - 1);
        }
        // Small texts in rows over the page, away from its edges so that a
        // step either way keeps every block where it is asked to go.
        const KV::CSize size = page->GetSize();
        const int columns = 50;
        const int width = (size.cx - 400) / columns;
        const int rows = (count + columns - 1) / columns;
        const int height = std::max(4, (size.cy - 400) / std::max(rows, 1));
        for (int i = 0; i < count; ++i) {
            const KV::CPoint at(200 + width * (i % columns), 200 + height * (i / columns));
            const KV::CSize blockSize(width * 3 / 4, std::max(2, height * 3 / 4));
            KV::CPtr<IBlock> block = page->CreateBlockAt(BT_StaticText, &at, &blockSize);
            block->SetRegionRect(KV::CRect(at, blockSize));
            this->blocks.push_back(block.Ptr());
        }
        document->ResetUndo();
        View()->OnCmdMsg(ID_EDIT_SELECT_ALL_COMMAND, WEX::CN_COMMAND, nullptr, nullptr);
        QApplication::processEvents();
        View()->SetFocus();
    }
    ~CMoveScene()
    {
        document->CloseForm();
        frame.reset();
        document.reset();
    }
    CVelmoraView* View() const { return frame->GetView(); }
    CFormLayout* Page() const { return document->GetForm().GetPage(document->GetCurrentPageIndex()); }
    int Selected() const { return View()->GetSelectedCount(); }

    // One press and release of the arrow key, then the paint it asked for.
    void PressArrow(bool right)
    {
        const HWND window = View()->GetSafeHwnd();
        const WPARAM key = right ? VK_RIGHT : VK_LEFT;
        ::SendMessageW(window, WM_KEYDOWN, key, 1);
        ::SendMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001U));
        ::UpdateWindow(window);
    }
    // The same step for every block through the model, in one undo group,
    // then the paint.
    void MoveInModel(int dx)
    {
        {
            CUndoGroupGuard group(document->GetForm().GetUndoStack());
            for (IBlock* block : blocks) {
                KV::CRect rect = KV::CheckCast<CShellBlock>(block)->GetBoundingRect();
                rect.OffsetRect(dx, 0);
                block->SetRegionRect(rect);
            }
        }
        ::UpdateWindow(View()->GetSafeHwnd());
    }
    // The step the arrow key takes: one grid width.
    int Step() const
    {
        int width = GetShellSettings()->Grid.GridWidth;
        View()->MetricToLayoutValue(width);
        return width;
    }
    void ForgetUndo() { document->ResetUndo(); }

    static constexpr UINT ID_EDIT_SELECT_ALL_COMMAND = 57642;
    std::unique_ptr<CVelmoraDoc> document;
    std::unique_ptr<CMainFrame> frame;
    std::vector<IBlock*> blocks;
};

// The undo stack grows by one group per step: it is emptied, untimed, every
// so many steps.
constexpr int StepsBetweenResets = 20;

void KeyboardMove(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    CMoveScene scene(count);
    if (scene.Selected() != count) {
        state.SkipWithError("not every block is selected");
        return;
    }
    int steps = 0;
    for (auto _ : state) {
        scene.PressArrow(steps % 2 == 0);
        if (++steps % StepsBetweenResets == 0) {
            state.PauseTiming();
            scene.ForgetUndo();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(KeyboardMove)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void ModelMove(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    CMoveScene scene(count);
    const int step = scene.Step();
    int steps = 0;
    for (auto _ : state) {
        scene.MoveInModel(steps % 2 == 0 ? step : -step);
        if (++steps % StepsBetweenResets == 0) {
            state.PauseTiming();
            scene.ForgetUndo();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(ModelMove)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Both sides on one scene, step for step: the ratio of the key's time to the
// model's, and each side's time per block in microseconds.
void KeyboardMoveRatio(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    CMoveScene scene(count);
    const int step = scene.Step();
    double keyTime = 0;
    double modelTime = 0;
    int steps = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        scene.PressArrow(true);
        const double middle = threadSeconds();
        scene.MoveInModel(-step);
        keyTime += middle - start;
        modelTime += threadSeconds() - middle;
        if (++steps % StepsBetweenResets == 0) {
            state.PauseTiming();
            scene.ForgetUndo();
            state.ResumeTiming();
        }
    }
    state.counters["ratio"] = modelTime > 0 ? keyTime / modelTime : 0;
    state.counters["key_us_per_block"] = keyTime * 1e6 / (static_cast<double>(steps) * count);
    state.counters["model_us_per_block"] = modelTime * 1e6 / (static_cast<double>(steps) * count);
}
BENCHMARK(KeyboardMoveRatio)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
