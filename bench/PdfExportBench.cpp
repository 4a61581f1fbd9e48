// The PDF export of whole forms: 20 and 200 pages, each page with 40 frames,
// tables, entry fields and one picture block, exported in text mode with the
// default settings (thumbnails on, colour JPEG pictures at 96 dpi).
//
// Goals: the cost per page (AddPage and a share of Close) at 200 pages stays
// within 1.3 times that at 20 pages; the 200-page export takes at most twice
// as long as libqpdf's QPDFWriter writing the same objects linearized (our
// file read into QPDF and written again, QpdfRewrite/200).
#include "Export/Pdf/PDFExporter.h"
#include "Form/BlockList.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "image/ImageLibrary.h"
#include "kv/Errors.h"
#include "kv/File.h"

#include "Blocks/BlockKindsTestTools.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>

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
        // 40 frames in a grid over the upper half.
        for (int i = 0; i < 40; ++i) {
            const int x = 100 + (i % 8) * 280;
            const int y = 100 + (i / 8) * 260;
            page->CreateBlockInRect(BT_Frame, KV::CRect(x, y, x + 240, y + 220));
        }
        // Tables and entry fields below, and one picture block.
        for (int i = 0; i < 4; ++i) {
            page->CreateBlockInRect(BT_Table, KV::CRect(100 + 560 * i, 1500, 600 + 560 * i, 1900));
        }
        for (int i = 0; i < 10; ++i) {
            KV::CPtr<IBlock> field = page->CreateBlockInRect(BT_EntryField, KV::CRect(100, 2000 + 110 * i, 2300, 2100 + 110 * i));
            KV::CheckCast<CEntryFieldBaseBlock>(field.Ptr())->SetMarkingType(i % MT_Count);
        }
        page->CreateBlockInRect(BT_Picture, KV::CRect(1500, 3100, 2300, 3400));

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

void Export(const QString& target, int pageCount, bool thumbnails = true)
{
    CBenchPage& form = BenchPage();
    CPdfExportSettings settings;
    settings.isWriteThumbnails = thumbnails;
    CPDFExporter exporter(KV::CUnicodeString::FromQString(target), pageCount, nullptr, &settings, nullptr);
    for (int i = 0; i < pageCount; ++i) {
        exporter.AddPage(form.image.Ptr(), form.page.Ptr());
    }
    exporter.Close();
}

void ExportForm(benchmark::State& state)
{
    const int pageCount = static_cast<int>(state.range(0));
    const QString target = BenchPage().folder.path() + QStringLiteral("/form.pdf");
    for (auto _ : state) {
        Export(target, pageCount);
    }
    state.SetItemsProcessed(state.iterations() * pageCount);
    state.SetLabel("items are pages");
}

// The same without thumbnails: what the downscaled copy of every page costs.
void ExportFormWithoutThumbnails(benchmark::State& state)
{
    const int pageCount = static_cast<int>(state.range(0));
    const QString target = BenchPage().folder.path() + QStringLiteral("/form.pdf");
    for (auto _ : state) {
        Export(target, pageCount, false);
    }
    state.SetItemsProcessed(state.iterations() * pageCount);
    state.SetLabel("items are pages");
}

void QpdfRewrite(benchmark::State& state)
{
    const int pageCount = static_cast<int>(state.range(0));
    const QString source = BenchPage().folder.path() + QStringLiteral("/source.pdf");
    const std::string target = (BenchPage().folder.path() + QStringLiteral("/qpdf.pdf")).toStdString();
    Export(source, pageCount);
    for (auto _ : state) {
        QpdfRewriteLinearized(source.toStdString(), target);
    }
    state.SetItemsProcessed(state.iterations() * pageCount);
    state.SetLabel("items are pages");
}

BENCHMARK(ExportForm)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportFormWithoutThumbnails)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(QpdfRewrite)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
