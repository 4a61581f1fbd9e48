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
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (const std::string& body : bodies) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
        std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::string WriteTemp(const std::string& bytes)
{
    char name[] = "/tmp/pdf-import-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::abort();
    }
    close(fd);
    return name;
}

class COwner : public IFormFileOwner {
public:
    int GetCurrentPageIndex() const override { return 0; }
    void SelectPage(int, bool) override {}
    void OnFormChanged() override {}
    void RefreshPanes() override {}
    CEmptyPageDefaults GetEmptyPageDefaults() const override { return CEmptyPageDefaults(); }
};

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
    static const CDocFieldClassesRegistration fieldClasses;
    static const bool registered = [] {
        RegisterUndoStackClass();
        RegisterBlockKinds();
        RegisterTextEngineDrawer();
        RegisterRulesLibrary();
        RegisterFormDocumentServices();
        Import::RegisterPageContentLayer();
        return true;
    }();
    (void)registered;
    const int texts = static_cast<int>(state.range(0));
    const std::string path = WriteTemp(MakePdf(texts));
    CSettings settings;
    RegisterPageViewSettings(&settings);
    COwner owner;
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
    std::remove(path.c_str());
}

} // namespace

BENCHMARK(ImportStaticTexts)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);
