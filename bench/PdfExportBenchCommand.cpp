// The PDF export command's run through the editing view (RunPdfExport: every
// page drawn, its thumbnail and picture made, the PDF written) for forms of 10
// and 200 pages, beside libqpdf's QPDFWriter writing files again
// (PdfExportBenchQpdf.cpp). Each page holds 40 frames, 4 tables, 10 entry
// fields of every marking type and a picture block showing a picture file,
// exported with the default settings (text mode, thumbnails, colour JPEG
// pictures), with the form's fields as the command exports them, and the same
// pages written by the view without the interactive form.
//
// The references, printed by Ratios after the runs (processor time):
// - QPDFWriter rewriting the command's file without linearization: the same
//   objects read and written again;
// - QPDFWriter linearizing the same pages written without the form: the
//   command linearizes its file, and this is that work where qpdf's own
//   linearization stays flat per page;
// - QPDFWriter linearizing the command's file, printed only beside its own
//   growth per page from 10 to 200 pages: qpdf's linearization is quadratic
//   when one field tree reaches every page, so this ratio falls as the file
//   grows and says nothing of the export's speed.
// Goals (Ratios prints each figure beside its goal): at 200 pages the command
// takes at most 1.5 times what QPDFWriter takes to write its file again and at
// most 3 times what it takes to linearize the same pages without the form,
// and its cost per page at 200 pages is at most 1.3 times that at 10 pages.
// Every run first exports once, untimed, and fails unless qpdf reads the file
// as the export of every page, each with a thumbnail and a picture that are
// not blank (QpdfCheckExport), and pdftotext reads each page's static text;
// the file of the last timed export is checked the same way.
#include "Export/Pdf/PDFExportSettings.h"
#include "Form/BlockList.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/BlockTextDrawer.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/PictureBlock.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormDocumentServices.h"
#include "FormFile/FormFile.h"
#include "Frame/MainFrame.h"
#include "Frame/PdfExportCommands.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Rules/RulesSupport.h"
#include "Shared/UndoStack/UndoStack.h"
#include "image/ImageLibrary.h"
#include "kv/Errors.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "BenchCheck.h"
#include "LibraryBreak.h"
#include "PdfPageTexts.h"
#include "PdfBenchPage.h"
#include "PdfBenchPageTimes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

void QpdfRewriteFile(const std::string& source, const std::string& target, bool linearized);
std::string QpdfCheckExport(const std::string& path, int pages, bool withForm);
void QpdfBlankImages(const std::string& path, const std::string& which);

namespace {

[[maybe_unused]] const bool libraryBreak = BenchCheck::InstallLibraryBreak();

struct CCommandSetting {
    CCommandSetting()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
        RegisterUndoStackClass();
        RegisterBlockKinds();
        RegisterTextEngineDrawer();
        RegisterRulesLibrary();
        RegisterFormDocumentServices();
        RegisterShellPageViewSettings();
        Image::RegisterImageLibrary();
        // The picture block's file: a gradient of 800 × 300 pixels.
        QImage picture(800, 300, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 3) % 256, 128));
            }
        }
        picture.save(PicturePath(), "PNG");
    }
    QString PicturePath() const { return folder.filePath(QStringLiteral("picture.png")); }
    QTemporaryDir folder;
};

CCommandSetting& setting()
{
    static CCommandSetting instance;
    return instance;
}

// A frame and document over a form of count pages, each filled as the header says.
struct CExportedForm {
    explicit CExportedForm(int count)
    {
        setting();
        frame.Create();
        doc.AttachFrame(frame);
        doc.NewForm();
        doc.AddPages(count - 1);
        const KV::CUnicodeString picture = KV::CUnicodeString::FromQString(setting().PicturePath());
        for (int p = 0; p < count; ++p) {
            CFormLayout* page = doc.GetForm().GetPage(p);
            KV::CPtr<IBlock> block = PdfBenchPage::Fill(*page);
            KV::CheckCast<CPictureBlock>(block.Ptr())->SetPictureFile(picture, 0, true);
        }
        doc.SelectPage(0, true);
        QApplication::processEvents();
    }
    ~CExportedForm() { doc.CloseForm(); }

    // withForm: the command's own run, with the interactive form; else the
    // view's writing of the same pages without it.
    void Export(const QString& target, bool withForm)
    {
        CPdfExportSettings settings;
        if (!withForm) {
            CVelmoraView* view = frame.GetView();
            view->ExportPagesAsPdf(KV::CUnicodeString::FromQString(target), view->GetLayout()->GetResolution(), nullptr,
                settings, nullptr);
            return;
        }
        CPdfFormDescription data;
        data.formIdentifier = KV::CUnicodeString(u"Not published");
        data.dataModel = doc.GetForm().GetDocumentModel();
        RunPdfExport(frame, KV::CUnicodeString::FromQString(target), data, settings, nullptr);
    }

    // The frame goes before the document: its tabs stop listening to the
    // document's form as they close.
    CVelmoraDoc doc;
    CMainFrame frame;
};

using PdfBenchPageTimes::Now;
using PdfBenchPageTimes::PerPage;
using PdfBenchPageTimes::Record;

// What poppler reads of each page of a PDF file (pdftotext), page by page;
// empty when it cannot read the file.
QStringList pageTexts(const QString& path)
{
    return PdfPageTexts(path, QStringLiteral("-layout"));
}

// Empty when the file is the export of every page (QpdfCheckExport) and
// poppler reads every page's text from it (PdfBenchPage.h), else what is
// wrong.
std::string checkExported(const QString& target, int pages, bool withForm)
{
    const std::string wrong = QpdfCheckExport(target.toStdString(), pages, withForm);
    if (!wrong.empty()) {
        return wrong;
    }
    const QStringList texts = pageTexts(target);
    if (texts.size() != pages) {
        return "pdftotext reads " + std::to_string(texts.size()) + " pages of " + std::to_string(pages);
    }
    for (int p = 0; p < pages; ++p) {
        if (!texts[p].simplified().contains(QStringLiteral("Static text"))) {
            return "pdftotext reads \"" + texts[p].simplified().left(100).toStdString() + "\" on page " +
                std::to_string(p + 1) + ", not its static text";
        }
    }
    return {};
}

// Exports the form once into target (gone first, so that an export that
// writes nothing cannot pass on an earlier file) and checks the file; false
// (the run failed, saying why) when the file is not the export of every page.
bool exportChecked(benchmark::State& state, CExportedForm& form, const QString& target, int pages, bool withForm)
{
    QFile::remove(target);
    try {
        form.Export(target, withForm);
    } catch (const KV::CException& error) {
        BenchCheck::Fail(state, "the export failed: " + error.MessageText().ToUtf8());
        return false;
    }
    // VELMORA_BENCH_BREAK=pictures or =thumbnails: the export's pictures or
    // thumbnails left white, for bench/check-breaks to watch the check fail.
    if (const QByteArray which = qgetenv("VELMORA_BENCH_BREAK"); which == "pictures" || which == "thumbnails") {
        QpdfBlankImages(target.toStdString(), which.toStdString());
    }
    const std::string wrong = checkExported(target, pages, withForm);
    if (!wrong.empty()) {
        BenchCheck::Fail(state, wrong);
        return false;
    }
    return true;
}

void Export(benchmark::State& state, bool withForm)
{
    const int pages = static_cast<int>(state.range(0));
    CExportedForm form(pages);
    const QString target = setting().folder.filePath(QStringLiteral("command%1.pdf").arg(pages));
    if (!exportChecked(state, form, target, pages, withForm)) {
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const double start = Now();
        form.Export(target, withForm);
        total += Now() - start;
    }
    // The last timed export's file, as the first one's.
    if (const std::string wrong = checkExported(target, pages, withForm); !wrong.empty()) {
        BenchCheck::Fail(state, "the last timed export: " + wrong);
        return;
    }
    Record(state, withForm ? "command" : "pages", total, pages);
}

void ExportCommand(benchmark::State& state)
{
    Export(state, true);
}
BENCHMARK(ExportCommand)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);

void ExportPagesWithoutForm(benchmark::State& state)
{
    Export(state, false);
}
BENCHMARK(ExportPagesWithoutForm)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);

// The ratios' runs, at 10 and 200 pages: the command and the QPDFWriter
// rewrites take turns within every iteration, so that a change of the
// machine's load weighs on all alike. (Two forms open at once would need two
// main frames: the cost per page comes from ExportCommand's own runs.)
void CommandBesideQpdf(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    CExportedForm form(pages);
    const QString withForm = setting().folder.filePath(QStringLiteral("beside.pdf"));
    const QString withoutForm = setting().folder.filePath(QStringLiteral("beside-pages.pdf"));
    const std::string target = setting().folder.filePath(QStringLiteral("beside-qpdf.pdf")).toStdString();
    if (!exportChecked(state, form, withForm, pages, true) || !exportChecked(state, form, withoutForm, pages, false)) {
        return;
    }
    double ours = 0;
    double rewrite = 0;
    double linearizedPages = 0;
    double linearized = 0;
    for (auto _ : state) {
        double start = Now();
        form.Export(withForm, true);
        ours += Now() - start;
        start = Now();
        QpdfRewriteFile(withForm.toStdString(), target, false);
        rewrite += Now() - start;
        start = Now();
        QpdfRewriteFile(withForm.toStdString(), target, true);
        linearized += Now() - start;
        state.PauseTiming();
        form.Export(withoutForm, false);
        state.ResumeTiming();
        start = Now();
        QpdfRewriteFile(withoutForm.toStdString(), target, true);
        linearizedPages += Now() - start;
    }
    for (const auto& [path, form] : {std::pair{withForm, true}, std::pair{withoutForm, false}}) {
        if (const std::string wrong = checkExported(path, pages, form); !wrong.empty()) {
            BenchCheck::Fail(state, "the last timed export: " + wrong);
            return;
        }
    }
    const std::string count = std::to_string(pages);
    std::map<std::string, double>& m = PerPage();
    m["besideRewrite" + count] = ours / rewrite;
    m["besideLinearizedPages" + count] = ours / linearizedPages;
    m["besideLinearized" + count] = ours / linearized;
    m["qpdfLinearized" + count] = linearized / (static_cast<double>(state.iterations()) * pages);
    state.counters["vs_qpdf_rewrite"] = ours / rewrite;
    state.counters["vs_qpdf_linearized_pages"] = ours / linearizedPages;
    state.counters["vs_qpdf_linearized"] = ours / linearized;
    state.counters["qpdf_linearized_ms_per_page"] = m["qpdfLinearized" + count] * 1e3;
}
BENCHMARK(CommandBesideQpdf)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);

// The goals' ratios, from the runs above (run them together: a filter that
// leaves one out gives 0).
void Ratios(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(PerPage().size());
    }
    std::map<std::string, double>& m = PerPage();
    const auto ratio = [&](const char* a, const char* b) { return m[b] > 0 ? m[a] / m[b] : 0; };
    std::printf("export command CPU per page: %.2f ms at 10 pages, %.2f ms at 200 pages "
                "(200 / 10: %.2f, goal <= 1.3; without the form: %.2f)\n",
        m["command10"] * 1e3, m["command200"] * 1e3, ratio("command200", "command10"), ratio("pages200", "pages10"));
    std::printf("export command / QPDFWriter rewriting its file without linearization: %.2f at 10 pages, "
                "%.2f at 200 pages (goal <= 1.5)\n",
        m["besideRewrite10"], m["besideRewrite200"]);
    std::printf("export command / QPDFWriter linearizing the same pages without the form: %.2f at 10 pages, "
                "%.2f at 200 pages (goal <= 3)\n",
        m["besideLinearizedPages10"], m["besideLinearizedPages200"]);
    std::printf("export command / QPDFWriter linearizing its file: %.2f at 10 pages, %.2f at 200 pages; "
                "only beside that linearization's growth per page from 10 to 200 pages: x%.1f\n",
        m["besideLinearized10"], m["besideLinearized200"], ratio("qpdfLinearized200", "qpdfLinearized10"));
}
BENCHMARK(Ratios)->Iterations(1);

} // namespace
