// Moving every block of a page one grid step with an arrow key, in the real
// main frame (offscreen), for 100, 1,000 and 5,000 selected blocks: the key
// press and release reach the page view as the keyboard sends them, and the
// view paints what changed. The reference sets the same regions through the
// form model directly, in one undo group, with the page shown in the same
// view. The grid step is the one the program loads from its settings; before
// timing, each run checks that a step moves every block by it and leaves the
// form modified (KeyboardMoveScene.h) and that the window then shows every
// block where it now stands (checkPainted), and fails otherwise; the last
// timed key step's paint is checked the same way.
// KeyboardMoveRatio gives the ratio of the two and the cost per block;
// Summary prints them beside the goals: the key within 2 times the model,
// and its cost per block flat from 100 to 5,000 blocks (within 1.3 times).
#include "BenchCheck.h"
#include "KeyboardMoveScene.h"
#include "LibraryBreak.h"
#include "ShownBlocks.h"
#include "win/WinQtWindows.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>

namespace {

using BenchSupport::CMoveScene;

[[maybe_unused]] const bool libraryBreak = BenchCheck::InstallLibraryBreak();

// Empty when the view's window shows every block where the model now has it,
// as the last step painted it (the window drawn again as its paint draws it,
// grid and all), else what is wrong: a step that moves the blocks in the
// model and paints the page without them fails here.
std::string checkPainted(CMoveScene& scene)
{
    QWidget* window = WinQt::WidgetOf(scene.View()->GetSafeHwnd());
    if (window == nullptr) {
        return "the view has no window";
    }
    const QImage drawn = window->grab().toImage();
    // The grid's and the margins' lines under a block's ink may differ from
    // the ink drawn on white: a tenth of it.
    return BenchSupport::CheckBlocksShown(
        drawn, BenchSupport::BlocksAlone(*scene.View(), scene.blocks, drawn.size()), nullptr, 0.1);
}

// The process's processor time: the painting hands large images to Qt's
// worker threads, whose work belongs to the step.
double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The scene of count blocks over the program's settings, its key's and its
// model's steps checked; null (the run failed with what went wrong) when a
// check fails.
std::unique_ptr<CMoveScene> checkedScene(benchmark::State& state, int count)
{
    static const bool loaded = [] {
        BenchSupport::RegisterProgramOnce();
        BenchSupport::LoadProgramSettings();
        return true;
    }();
    (void)loaded;
    auto scene = std::make_unique<CMoveScene>(count);
    if (scene->Selected() != count) {
        BenchCheck::Fail(state, "not every block is selected");
        return nullptr;
    }
    for (const std::string& wrong : {scene->CheckKeyMove(), checkPainted(*scene), scene->CheckModelMove()}) {
        if (!wrong.empty()) {
            BenchCheck::Fail(state, wrong);
            return nullptr;
        }
    }
    return scene;
}

// The undo stack grows by one group per step: it is emptied, untimed, every
// so many steps.
constexpr int StepsBetweenResets = 20;

void KeyboardMove(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::unique_ptr<CMoveScene> scene = checkedScene(state, count);
    if (!scene) {
        return;
    }
    int steps = 0;
    for (auto _ : state) {
        scene->PressArrow(steps % 2 == 0);
        if (++steps % StepsBetweenResets == 0) {
            state.PauseTiming();
            scene->ForgetUndo();
            state.ResumeTiming();
        }
    }
    if (const std::string wrong = checkPainted(*scene); !wrong.empty()) {
        BenchCheck::Fail(state, "after the last timed step: " + wrong);
        return;
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(KeyboardMove)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void ModelMove(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::unique_ptr<CMoveScene> scene = checkedScene(state, count);
    if (!scene) {
        return;
    }
    const int step = scene->Step();
    int steps = 0;
    for (auto _ : state) {
        scene->MoveInModel(steps % 2 == 0 ? step : -step);
        if (++steps % StepsBetweenResets == 0) {
            state.PauseTiming();
            scene->ForgetUndo();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(ModelMove)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The ratios' figures by block count, for Summary.
struct CRatioFigures {
    double ratio = 0;
    double keyPerBlock = 0;
    double modelPerBlock = 0;
};
std::map<int, CRatioFigures>& ratioFigures()
{
    static std::map<int, CRatioFigures> figures;
    return figures;
}

// Both sides on one scene, step for step: the ratio of the key's time to the
// model's, and each side's time per block in microseconds.
void KeyboardMoveRatio(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::unique_ptr<CMoveScene> scene = checkedScene(state, count);
    if (!scene) {
        return;
    }
    const int step = scene->Step();
    double keyTime = 0;
    double modelTime = 0;
    int steps = 0;
    for (auto _ : state) {
        const double start = processSeconds();
        scene->PressArrow(true);
        const double middle = processSeconds();
        // The last key step's paint, looked at outside both sides' times.
        if (steps + 1 == state.max_iterations) {
            if (const std::string wrong = checkPainted(*scene); !wrong.empty()) {
                BenchCheck::Fail(state, "after the last timed step: " + wrong);
                break;
            }
        }
        const double stepBack = processSeconds();
        scene->MoveInModel(-step);
        keyTime += middle - start;
        modelTime += processSeconds() - stepBack;
        if (++steps % StepsBetweenResets == 0) {
            state.PauseTiming();
            scene->ForgetUndo();
            state.ResumeTiming();
        }
    }
    CRatioFigures& figures = ratioFigures()[count];
    figures.ratio = modelTime > 0 ? keyTime / modelTime : 0;
    figures.keyPerBlock = keyTime * 1e6 / (static_cast<double>(steps) * count);
    figures.modelPerBlock = modelTime * 1e6 / (static_cast<double>(steps) * count);
    state.counters["ratio"] = figures.ratio;
    state.counters["key_us_per_block"] = figures.keyPerBlock;
    state.counters["model_us_per_block"] = figures.modelPerBlock;
}
BENCHMARK(KeyboardMoveRatio)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The goals' figures from KeyboardMoveRatio's runs (run them together: a
// filter that leaves one out prints 0 for it).
void Summary(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(ratioFigures().size());
    }
    std::map<int, CRatioFigures>& m = ratioFigures();
    for (const int count : {100, 1000, 5000}) {
        std::printf("arrow key / model at %d blocks: %.2f (goal <= 2); %.1f us a block (model %.1f us)\n", count,
            m[count].ratio, m[count].keyPerBlock, m[count].modelPerBlock);
    }
    std::printf("arrow key's cost per block, 5,000 / 100 blocks: %.2f (goal <= 1.3)\n",
        m[100].keyPerBlock > 0 ? m[5000].keyPerBlock / m[100].keyPerBlock : 0);
}
BENCHMARK(Summary)->Iterations(1);

} // namespace
