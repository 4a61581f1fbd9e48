// The PDF importer: importing a generated PDF page of 100 and of 5,000 static
// texts (one text object each, through the library-backed page model) into a
// new form shown in a page view costs the same per text (items/s within
// 1.3x): nothing done per element scans the page's blocks or fields.
#include "DocumentModel/DocModelNode.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/BlockTextDrawer.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormDocumentServices.h"
#include "FormFile/FormFile.h"
#include "Import/PageElements.h"
#include "Import/PdfImporter.h"
#include "Layout/BoxPageView.h"
#include "Layout/FormPresentations.h"
#include "Layout/PageViewSettings.h"
#include "Rules/RulesSupport.h"
#include "Shared/UndoStack/UndoStack.h"
#include "wex/Window.h"
#include "FormBenchSetting.h"
#include "PdfBenchFiles.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string MakePdf(int texts)
{
    std::string content;
    for (int i = 0; i < texts; ++i) {
        const int column = i % 50;
        const int row = i / 50;
        content += "BT /F1 4 Tf " + std::to_string(10 + column * 12) + " " + std::to_string(780 - row * 7) +
            " Td (T" + std::to_string(i) + ") Tj ET\n";
    }
    return HandWrittenPdf::HelveticaPage(content);
}

class CView : public CBoxPageView {
public:
    void RebuildPresentations() override { SetPresentations(new CFormPresentations(GetLayout()->GetBlocks(), this)); }
};

class CShell : public IPdfImportShell {
public:
    CFormFile* GetForm(CBoxPageView&) override { return form; }
    void AddPages(CBoxPageView&, int count) override
    {
        for (int i = 0; i < count; ++i) {
            form->InsertPage(form->GetPageCount(), false);
        }
    }
    void ShowPage(CBoxPageView& view, int index) override { view.SetLayout(form->GetPage(index)); }
    int GetShownPage(CBoxPageView&) override { return 0; }
    CFormFile* form = nullptr;
};

struct CSettings : IPageViewSettingsSource {
    CPageViewSettings GetPageViewSettings() const override { return CPageViewSettings(); }
};

void ImportStaticTexts(benchmark::State& state)
{
    static BenchSupport::CFormBenchRegistrations registrations;
    static const bool registered = [] {
        Import::RegisterPageContentLayer();
        return true;
    }();
    (void)registered;
    const int texts = static_cast<int>(state.range(0));
    const PdfBenchFiles::CTempFile file(MakePdf(texts));
    const std::string& path = file.path;
    CSettings settings;
    RegisterPageViewSettings(&settings);
    BenchSupport::CBenchOwner& owner = registrations.owner;
    CShell shell;
    RegisterPdfImportShell(&shell);
    WEX::CWindow parent;
    parent.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", WS_POPUP, RECT{0, 0, 800, 600}, nullptr, 0);
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<CFormFile>();
        form->SetOwner(&owner);
        form->New();
        shell.form = form.get();
        auto view = std::make_unique<CView>();
        view->Create(parent, RECT{0, 0, 800, 600});
        view->SetLayout(form->GetPage(0));
        // The installed families are gathered once per import, whatever its size.
        CPdfImporter importer(view.get());
        state.ResumeTiming();
        importer.Import(KV::CUnicodeString::FromUtf8(path));
        state.PauseTiming();
        if (form->GetPage(0)->GetBlocks()->GetCount() != texts) {
            state.SkipWithError("not every text became a block");
        }
        view->ClearLayout();
        view.reset();
        form.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * texts);
    RegisterPdfImportShell(nullptr);
    RegisterPageViewSettings(nullptr);
}

} // namespace

BENCHMARK(ImportStaticTexts)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);
