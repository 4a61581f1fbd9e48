// The PDF writer over whole forms: 10 and 200 pages, each page with 40 frames,
// tables, entry fields and one picture block, exported in text mode with the
// default settings (thumbnails on, colour JPEG pictures at 96 dpi), the
// page's pictures handed over at their own sizes as the export command draws
// them (the command's own run, drawing included: PdfExportBenchCommand.cpp).
//
// Goals, printed by Ratios after the runs (processor time, from the runs that
// take turns): the cost per page (AddPage and a share of Close) at 200 pages
// stays within 1.3 times that at 10 pages; the 200-page export takes at most
// twice as long as libqpdf's QPDFWriter writing the same objects linearized
// (our file read into QPDF and written again).
#include "Export/Pdf/PDFExporter.h"
#include "Export/Pdf/PDFPagePictures.h"
#include "Form/BlockList.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "image/ImageLibrary.h"
#include "kv/Errors.h"
#include "kv/File.h"

#include "Blocks/BlockKindsTestTools.h"

#include "PdfBenchPage.h"
#include "PdfBenchPageTimes.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

void QpdfRewriteLinearized(const std::string& source, const std::string& target);

namespace {

constexpr int Dpi = 300;

// One form page (A4 at 300 dpi) and its rendered image, made once.
struct CBenchPage {
    CBenchPage()
    {
        Image::RegisterImageLibrary();
        RegisterUndoStackClass();
        RegisterBlockKinds();
        page = CreateA4FormLayout(nullptr);
        PdfBenchPage::Fill(*page);

        QImage picture(page->GetSize().cx, page->GetSize().cy, QImage::Format_RGB32);
        picture.fill(Qt::white);
        for (int y = 3100; y < 3400; ++y) {
            for (int x = 1500; x < 2300; ++x) {
                picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 3) % 256, 128));
            }
        }
        picture.setDotsPerMeterX(static_cast<int>(Dpi / 0.0254 + 0.5));
        picture.setDotsPerMeterY(static_cast<int>(Dpi / 0.0254 + 0.5));
        const QString path = folder.path() + QStringLiteral("/page.png");
        picture.save(path, "PNG");
        auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
        image = services->OpenImageFile(KV::CUnicodeString::FromQString(path))->GetPage(0)->GetImage();
    }

    QTemporaryDir folder;
    kindtest::CTextDrawerDouble drawer;
    kindtest::CApplicationDouble application;
    KV::CPtr<CFormLayout> page;
    KV::CPtr<Image::IImage> image;
};

CBenchPage& BenchPage()
{
    static CBenchPage page;
    return page;
}

// The page's pictures as the export command's drawing gives them, at their
// own sizes: cut from the page image once and kept, so that what is timed is
// the writer's own work with them.
class CPreparedPictures : public IPDFPagePictures {
public:
    explicit CPreparedPictures(Image::IImage* image) : source(image) {}

    KV::CSize GetPageSize() override { return source.GetPageSize(); }
    int GetResolution() override { return source.GetResolution(); }
    KV::CPtr<Image::IImage> GetPart(const KV::CRect& part, const KV::rational& scale) override
    {
        const std::string key = std::to_string(part.left) + ',' + std::to_string(part.top) + ','
            + std::to_string(part.right) + ',' + std::to_string(part.bottom) + ',' + std::to_string(scale.ToDouble());
        KV::CPtr<Image::IImage>& kept = parts[key];
        if (kept == nullptr) {
            kept = source.GetPart(part, scale);
        }
        return kept;
    }
    KV::CPtr<Image::IImage> GetThumbnail(const KV::rational& scale) override
    {
        if (thumbnail == nullptr) {
            thumbnail = source.GetThumbnail(scale);
        }
        return thumbnail;
    }

private:
    CPDFPageImagePictures source;
    std::map<std::string, KV::CPtr<Image::IImage>> parts;
    KV::CPtr<Image::IImage> thumbnail;
};

CPreparedPictures& PreparedPictures()
{
    static CPreparedPictures pictures(BenchPage().image.Ptr());
    return pictures;
}

// pageImage: every page handed over as the rendered page image (the page
// image export's road) rather than its pictures.
void Export(const QString& target, int pageCount, bool pageImage = false)
{
    CBenchPage& form = BenchPage();
    CPdfExportSettings settings;
    CPDFExporter exporter(KV::CUnicodeString::FromQString(target), pageCount, nullptr, &settings, nullptr);
    for (int i = 0; i < pageCount; ++i) {
        if (pageImage) {
            exporter.AddPage(form.image.Ptr(), form.page.Ptr());
        } else {
            exporter.AddPage(PreparedPictures(), form.page.Ptr());
        }
    }
    exporter.Close();
}

using PdfBenchPageTimes::Now;
using PdfBenchPageTimes::PerPage;
using PdfBenchPageTimes::Record;

void ExportForm(benchmark::State& state)
{
    const int pageCount = static_cast<int>(state.range(0));
    const QString target = BenchPage().folder.path() + QStringLiteral("/form.pdf");
    double total = 0;
    for (auto _ : state) {
        const double start = Now();
        Export(target, pageCount);
        total += Now() - start;
    }
    Record(state, "writer", total, pageCount);
}

// The same with the whole page image handed over for every page, from which
// the writer cuts and shrinks the pictures itself.
void ExportFormFromPageImage(benchmark::State& state)
{
    const int pageCount = static_cast<int>(state.range(0));
    const QString target = BenchPage().folder.path() + QStringLiteral("/form.pdf");
    double total = 0;
    for (auto _ : state) {
        const double start = Now();
        Export(target, pageCount, true);
        total += Now() - start;
    }
    Record(state, "fromPageImage", total, pageCount);
}

void QpdfRewrite(benchmark::State& state)
{
    const int pageCount = static_cast<int>(state.range(0));
    const QString source = BenchPage().folder.path() + QStringLiteral("/source.pdf");
    const std::string target = (BenchPage().folder.path() + QStringLiteral("/qpdf.pdf")).toStdString();
    Export(source, pageCount);
    double total = 0;
    for (auto _ : state) {
        const double start = Now();
        QpdfRewriteLinearized(source.toStdString(), target);
        total += Now() - start;
    }
    Record(state, "qpdf", total, pageCount);
}

// The ratios' own runs: the two sides of each ratio take turns within every
// iteration, so that a change of the machine's load weighs on both alike.
void WriterBesideQpdf(benchmark::State& state)
{
    const QString source = BenchPage().folder.path() + QStringLiteral("/beside.pdf");
    const std::string target = (BenchPage().folder.path() + QStringLiteral("/beside-qpdf.pdf")).toStdString();
    double writer = 0;
    double qpdf = 0;
    for (auto _ : state) {
        double start = Now();
        Export(source, 200);
        writer += Now() - start;
        start = Now();
        QpdfRewriteLinearized(source.toStdString(), target);
        qpdf += Now() - start;
    }
    PerPage()["besideQpdf"] = writer / qpdf;
    state.counters["writer_vs_qpdf_200"] = writer / qpdf;
}
BENCHMARK(WriterBesideQpdf)->Unit(benchmark::kMillisecond);

void TwoHundredBesideTen(benchmark::State& state)
{
    const QString target = BenchPage().folder.path() + QStringLiteral("/beside.pdf");
    double large = 0;
    double small = 0;
    for (auto _ : state) {
        double start = Now();
        Export(target, 200);
        large += Now() - start;
        start = Now();
        for (int i = 0; i < 20; ++i) {
            Export(target, 10);
        }
        small += Now() - start;
    }
    PerPage()["twoHundredBesideTen"] = large / small;
    state.counters["per_page_200_vs_10"] = large / small;
}
BENCHMARK(TwoHundredBesideTen)->Unit(benchmark::kMillisecond);

// The goals' ratios, from the runs above (run them together: a filter that
// leaves one out gives 0).
void Ratios(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(PerPage().size());
    }
    std::map<std::string, double>& measured = PerPage();
    std::printf("writer of 200 pages / QPDFWriter rewriting its file: %.2f (goal <= 2)\n", measured["besideQpdf"]);
    std::printf("writer per page, 200 pages / 10 pages: %.2f (goal <= 1.3)\n", measured["twoHundredBesideTen"]);
}

BENCHMARK(ExportForm)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportFormFromPageImage)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(QpdfRewrite)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(Ratios)->Iterations(1);

} // namespace
