// OK on the page properties sheet with a new page size, in the real main
// frame (offscreen), on pages of 100 and 5,000 static texts: the page takes
// the size, the view places every block on it (each block looked at once),
// and the layout page writes the rest. Should cost flat per block from 100
// to 5,000 (within 1.3x). Each run alternates A4 and Letter, so that every
// OK changes the size.
#include "Dialogs/Options/PagePropertiesDialog.h"
#include "Form/Block.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Frame/MainFrame.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Program/ProgramServices.h"
#include "ProgramBenchSetting.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int StaticTextKind = 1;

// A main frame over a form whose first page holds count small static texts
// in its upper left part, which fits both paper sizes.
struct CPageScene {
    explicit CPageScene(int count)
    {
        BenchSupport::RegisterProgramOnce();
        BenchSupport::OpenNewFormInFrame(document, frame, true);
        CFormLayout* page = document->GetForm().GetPage(0);
        IBlocks* blocks = page->GetBlocks();
        while (blocks->GetCount() > 0) {
            blocks->DeleteAt(blocks->GetCount() - 1);
        }
        for (int i = 0; i < count; ++i) {
            const int x = page->MetricToDots(1000 + 250 * (i % 70));
            const int y = page->MetricToDots(1000 + 300 * ((i / 70) % 80));
            page->CreateBlockInRect(
                StaticTextKind, KV::CRect(x, y, x + page->MetricToDots(200), y + page->MetricToDots(250)));
        }
        document->ResetUndo();
        QApplication::processEvents();
    }
    ~CPageScene()
    {
        document->CloseForm();
        frame.reset();
        document.reset();
    }
    CFormLayout* Page() const { return document->GetForm().GetPage(0); }

    std::unique_ptr<CVelmoraDoc> document;
    std::unique_ptr<CMainFrame> frame;
};

void PagePropertiesOkWithNewSize(benchmark::State& state)
{
    CPageScene scene(static_cast<int>(state.range(0)));
    bool letter = false;
    for (auto _ : state) {
        CPagePropertiesDialog sheet(scene.Page(), *scene.document);
        sheet.Create(scene.frame->GetView()->GetSafeHwnd());
        const HWND layout = sheet.GetLayoutPage().GetSafeHwnd();
        ::SetWindowTextW(::GetDlgItem(layout, CPagePropertiesLayoutPage::IdWidth), letter ? u"215.9" : u"210");
        ::SetWindowTextW(::GetDlgItem(layout, CPagePropertiesLayoutPage::IdHeight), letter ? u"279.4" : u"297");
        letter = !letter;
        if (!sheet.OnApply()) {
            state.SkipWithError("the sheet refused its values");
        }
        sheet.DestroyWindow();
        QApplication::processEvents();
    }
    state.counters["per_block"] = benchmark::Counter(static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(PagePropertiesOkWithNewSize)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
