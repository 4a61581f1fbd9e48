// The form check's results window with 100 and 10,000 findings: setting them
// (one line each), the renumbering after a page deletion and writing the
// report. Each should cost the same per finding at both sizes.
#include "Dialogs/FormCheckResultsDlg.h"
#include "FormFile/FormFile.h"
#include "Frame/MainFrame.h"
#include "Frame/MainSplitter.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraDoc.h"
#include "Program/ProgramServices.h"
#include "ProgramBenchSetting.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A form of ten pages in a main frame whose results pane holds the window.
struct CResultsScene {
    CResultsScene()
    {
        // The library may call a benchmark function several times while it looks for an iteration
        // count, and each call builds a new scene, so this line runs repeatedly in one process.
        BenchSupport::RegisterProgramOnce();
        BenchSupport::OpenNewFormInFrame(document, frame, false);
        // Added to the new form's one page, these make page indices 0 to 9, the range Findings
        // spreads its results over.
        document->AddPages(9);
        results = dynamic_cast<CFormCheckResultsDlg*>(frame->GetSplitter()->GetLeft().GetResultsWindow());
    }
    ~CResultsScene()
    {
        // The form is closed while frame and document both still exist; then the frame goes before
        // the document it was opened with. After that, results must not be used.
        document->CloseForm();
        frame.reset();
        document.reset();
    }
    KV::CArray<CFormCheckResult> Findings(int count) const
    {
        KV::CArray<CFormCheckResult> findings;
        for (int i = 0; i < count; ++i) {
            CFormCheckResult finding;
            // Spreads the findings evenly: 100 give ten a page, 10,000 give 1,000, and finding 57
            // lands on page index 7.
            finding.PageIndex = i % 10;
            finding.Message = KV::CUnicodeString(u"The elements overlap. ") + KV::UnicodeStr(i);
            findings.Add(finding);
        }
        return findings;
    }
    std::unique_ptr<CVelmoraDoc> document;
    std::unique_ptr<CMainFrame> frame;
    CFormCheckResultsDlg* results = nullptr;
};

// The rate multiplies the count by the iterations and divides by the time; inverting it gives
// seconds per finding. With 100 findings, 50 iterations in one second are 5,000 findings a second,
// shown as 200 microseconds each.
void perFinding(benchmark::State& state)
{
    state.counters["per finding"] = benchmark::Counter(static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ResultsSet(benchmark::State& state)
{
    CResultsScene scene;
    const KV::CArray<CFormCheckResult> findings = scene.Findings(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        scene.results->SetResults(findings);
        benchmark::DoNotOptimize(scene.results->GetResults().Size());
    }
    perFinding(state);
}
BENCHMARK(BM_ResultsSet)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ResultsPageRemoved(benchmark::State& state)
{
    CResultsScene scene;
    const KV::CArray<CFormCheckResult> findings = scene.Findings(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The list is set afresh, untimed, so that each removal starts from the same findings and
        // not from those the previous round left.
        state.PauseTiming();
        scene.results->SetResults(findings);
        state.ResumeTiming();
        // Only the window is told; the document keeps its ten pages. Of 100 findings, ten are on
        // index 3 and sixty on the pages after it.
        scene.results->OnPageRemoved(3);
        benchmark::DoNotOptimize(scene.results->GetResults().Size());
    }
    perFinding(state);
}
BENCHMARK(BM_ResultsPageRemoved)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ResultsReport(benchmark::State& state)
{
    CResultsScene scene;
    // Filled once before the loop, so the timing covers the report alone.
    scene.results->SetResults(scene.Findings(static_cast<int>(state.range(0))));
    // Deleted with its contents when the function returns; every iteration saves to the same path
    // in it.
    QTemporaryDir folder;
    const KV::CUnicodeString path = KV::CUnicodeString::FromQString(folder.filePath(QStringLiteral("report.txt")));
    for (auto _ : state) {
        scene.results->SaveReport(path);
    }
    perFinding(state);
}
BENCHMARK(BM_ResultsReport)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
