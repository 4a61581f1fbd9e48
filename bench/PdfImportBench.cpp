// The PDF importer: importing a generated PDF page of 100 and of 5,000 static
// texts (one text object each, through the library-backed page model) into a
// new form shown in a page view costs the same per text (items/s within
// 1.3x): nothing done per element scans the page's blocks or fields. So does
// a page of 100 and of 5,000 lines, each four of them closing a box, all the
// boxes' top lines drawn first, then the bottom, left and right ones: every
// box becomes a frame, its lines found by their end points.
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

// Boxes of four lines each, a box a cell of a 25-column grid, drawn side by
// side: the tops of all boxes, then the bottoms, the lefts, the rights.
std::string MakeLinesPdf(int lines)
{
    const int boxes = lines / 4;
    std::string sides[4];
    for (int i = 0; i < boxes; ++i) {
        const double x = 20 + (i % 25) * 23.0, y = 770 - (i / 25) * 3.0;
        const double right = x + 20, bottom = y - 2;
        const auto line = [](double x1, double y1, double x2, double y2) {
            char text[96];
            std::snprintf(text, sizeof text, "%.2f %.2f m %.2f %.2f l S\n", x1, y1, x2, y2);
            return std::string(text);
        };
        sides[0] += line(x, y, right, y);
        sides[1] += line(x, bottom, right, bottom);
        sides[2] += line(x, bottom, x, y);
        sides[3] += line(right, bottom, right, y);
    }
    return HandWrittenPdf::HelveticaPage("0.5 w\n" + sides[0] + sides[1] + sides[2] + sides[3]);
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

// Imports the page file into a new form for every iteration; the page must
// give the count of blocks.
void ImportPage(benchmark::State& state, const std::string& pdf, int elements, int blocks)
{
    static BenchSupport::CFormBenchRegistrations registrations;
    static const bool registered = [] {
        Import::RegisterPageContentLayer();
        return true;
    }();
    (void)registered;
    const PdfBenchFiles::CTempFile file(pdf);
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
        if (form->GetPage(0)->GetBlocks()->GetCount() != blocks) {
            state.SkipWithError("the page did not give its blocks");
        }
        view->ClearLayout();
        view.reset();
        form.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * elements);
    RegisterPdfImportShell(nullptr);
    RegisterPageViewSettings(nullptr);
}

void ImportStaticTexts(benchmark::State& state)
{
    const int texts = static_cast<int>(state.range(0));
    ImportPage(state, MakePdf(texts), texts, texts);
}

void ImportBoxesOfLines(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    ImportPage(state, MakeLinesPdf(lines), lines, lines / 4);
}

} // namespace

BENCHMARK(ImportStaticTexts)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(ImportBoxesOfLines)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);
