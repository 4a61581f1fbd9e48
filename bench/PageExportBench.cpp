// Writing the pages of a form as a TIFF file through the editing view: forms
// of 1 and of 20 pages, each page holding forty static texts, exported at 150
// dots per inch in one file. The cost per page should stay flat (within 1.3×)
// from 1 to 20 pages: nothing in the export may grow with the pages before.
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/BlockTextDrawer.h"
#include "Form/Blocks/StaticText.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormDocumentServices.h"
#include "FormFile/FormFile.h"
#include "Frame/MainFrame.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Rules/RulesSupport.h"
#include "Shared/UndoStack/UndoStack.h"
#include "image/ImageLibrary.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct CExportSetting {
    CExportSetting()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
        RegisterUndoStackClass();
        RegisterBlockKinds();
        RegisterTextEngineDrawer();
        RegisterRulesLibrary();
        RegisterFormDocumentServices();
        RegisterShellPageViewSettings();
        Image::RegisterImageLibrary();
        GetShellSettings()->ImageFiles.SetSaveFormat(0, 18);
    }
    QTemporaryDir folder;
};

CExportSetting& setting()
{
    static CExportSetting instance;
    return instance;
}

// A frame and document over a form of count pages of forty texts each.
struct CExportedForm {
    explicit CExportedForm(int count)
    {
        setting();
        frame.Create();
        doc.AttachFrame(frame);
        doc.NewForm();
        doc.AddPages(count - 1);
        for (int p = 0; p < count; ++p) {
            CFormLayout* page = doc.GetForm().GetPage(p);
            for (int i = 0; i < 40; ++i) {
                const int x = 200 + 500 * (i % 4);
                const int y = 200 + 300 * (i / 4);
                KV::CPtr<IBlock> block = page->CreateBlockInRect(BT_StaticText, KV::CRect(x, y, x + 450, y + 120));
                dynamic_cast<CStaticText*>(block.Ptr())->SetText(u"Name and address of the applicant");
            }
        }
        doc.SelectPage(0, true);
        QApplication::processEvents();
    }
    ~CExportedForm() { doc.CloseForm(); }
    CMainFrame frame;
    CVelmoraDoc doc;
};

void TiffExport(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    CExportedForm form(pages);
    CVelmoraView::CExportRequest request;
    request.fileName = KV::CUnicodeString::FromQString(setting().folder.filePath(QStringLiteral("form.tif")));
    request.allInOne = true;
    request.resolution = 150;
    for (auto _ : state) {
        form.frame.GetView()->ExportPages(request);
    }
    state.counters["per_page"] = benchmark::Counter(static_cast<double>(pages),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(TiffExport)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace
