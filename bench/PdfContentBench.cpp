// Page content of the PDF writer.
//
// Content streams of 1,000 and of 100,000 path items (frames, rounded frames
// and filled rectangles, as a form page gives them): the items are made,
// their text stored in the body file and the stream written and compressed.
// The cost per item must stay flat as the page grows.
//
// CCITT Group 4 coding of an A4 page at 300 dpi through the image object
// (run-length lines through the codec stream into the body archive) beside
// libtiff's own Fax4 write of the same bitmap into memory.
#include "Export/Pdf/PDFAdjusted.h"
#include "Export/Pdf/PDFContents.h"
#include "Export/Pdf/PDFImage.h"
#include "image/ImageLibrary.h"
#include "kv/Archive.h"
#include "kv/File.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <tiffio.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Runs with the file's static initialization, so the library is registered by the time MakePage
// asks for Image.ImageServices; the bool is only there to hold the call.
const bool libraryReady = [] {
    Image::RegisterImageLibrary();
    return true;
}();

// The primitives of a page with count paths.
std::vector<std::unique_ptr<CPDFAdjustedPath>> MakePaths(int count)
{
    std::vector<std::unique_ptr<CPDFAdjustedPath>> paths;
    paths.reserve(static_cast<std::size_t>(count));
    const CPDFDash solid{KV::rational(0), KV::rational(0)};
    const CPDFDash dashed{KV::rational(4), KV::rational(3, 2)};
    for (int i = 0; i < count; ++i) {
        // A grid of 50 columns and 70 rows that starts again from the top after 3,500 items, so a
        // large count stacks paths on the same places instead of leaving the page. Item 3567 is in
        // column 17 and row 71 % 70 = 1: x = 20 + 17 * 11.25 = 211.25, y = 31.5.
        const double x = 20 + (i % 50) * 11.25;
        const double y = 20 + (i / 50 % 70) * 11.5;
        const CPDFRect rect{x, y, x + 9.5, y + 8.25};
        switch (i % 3) {
        case 0:
            // Only multiples of 3 get here, so the parity of i alternates the frames: 0 solid, 3
            // dashed, 6 solid.
            paths.emplace_back(new CPDFAdjustedFrame(rect, 0x202020, 0.75, i % 2 == 0 ? solid : dashed));
            break;
        case 1:
            paths.emplace_back(new CPDFAdjustedCornerFrame(2, rect, 0, 0xF0F0F0, 1.5, solid, 2.25));
            break;
        default:
            paths.emplace_back(new CPDFAdjustedRect(rect, 0xE0E0E0));
        }
    }
    return paths;
}

void ContentStreamOfPaths(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    // Made once, outside the timing. The stream items below get raw pointers to these primitives,
    // so the vector has to outlive the contents object of every iteration.
    const auto paths = MakePaths(count);
    for (auto _ : state) {
        KV::CMemoryFile bodyFile(1 << 20);
        int bodyOffset = 0;
        KV::CMemoryFile outputFile(1 << 20);
        KV::CArchive output(outputFile, KV::CArchive::D_Store);
        CPDFContents contents(&output, true, nullptr);
        for (const auto& path : paths) {
            contents.AddItem(new CStreamPath(path.get()));
        }
        {
            // The inner block ends this archive before Write is given the same bodyFile; unlike
            // output, it gets no explicit Flush.
            KV::CArchive bodies(bodyFile, KV::CArchive::D_Store);
            contents.StoreText(bodies, bodyOffset);
        }
        int counter = 1;
        contents.Number(counter);
        int offset = 0;
        contents.Write(&bodyFile, offset);
        output.Flush();
        benchmark::DoNotOptimize(offset);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(ContentStreamOfPaths)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// ----- CCITT Group 4 -------------------------------------------------------------

constexpr int PageWidth = 2480;
// A4 is 210 × 297 mm: 210 / 25.4 * 300 gives 2480 pixels and 297 / 25.4 * 300 gives 3508.
constexpr int PageHeight = 3508;

// A form page at 300 dpi: frames, combs, bars and lines of small marks.
KV::CPtr<Image::IImage> MakePage()
{
    // Static, so the PNG stays on disk after the return. It is complete before the static image in
    // Page() is, hence destroyed after it.
    static QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/page.png");
    QImage page(PageWidth, PageHeight, QImage::Format_Mono);
    // Index 0 is white and 1 black: fill(0) clears the page and Qt::color1 draws in black.
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    {
        QPainter painter(&page);
        painter.setPen(QPen(Qt::color1, 4));
        // A fixed seed gives the same marks in every run, which keeps times and coded sizes
        // comparable.
        std::mt19937 random(57);
        for (int row = 0; row < 40; ++row) {
            const int y = 200 + row * 80;
            painter.drawRect(150, y, 2100, 60);
            for (int x = 170; x < 2200; x += 48) {
                if (random() % 3 != 0) {
                    // Marks are 8 to 27 pixels wide at a step of 48, so neighbours never touch.
                    painter.fillRect(x, y + 15, 8 + static_cast<int>(random() % 20), 30, Qt::color1);
                }
            }
        }
    }
    page.save(path, "PNG");
    auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    return services->OpenImageFile(KV::CUnicodeString::FromQString(path))->GetPage(0)->GetImage();
}

Image::IImage* Page()
{
    // Built on the first call, which both benchmarks make before their timed loops, so both code
    // the same bitmap. The caller borrows the pointer.
    static KV::CPtr<Image::IImage> page = MakePage();
    return page.Ptr();
}

void Group4ThroughTheImageObject(benchmark::State& state)
{
    Image::IImage* page = Page();
    int next = 1;
    const CPDFAdjustedPicture picture(0, 0, 300, 300, PageWidth, PageHeight, 50, 0, false, next);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        // Room for the coded page, as the body file of an export has.
        KV::CMemoryFile bodyFile(65536);
        KV::CArchive bodies(bodyFile, KV::CArchive::D_Store);
        KV::CMemoryFile outputFile;
        KV::CArchive output(outputFile, KV::CArchive::D_Store);
        CPDFImage image(&output, &picture);
        image.AddChild(new CPDFLength(&output));
        int offset = 0;
        image.StoreBody(bodies, page, offset);
        // Inside the loop, so that handing the coded bytes on to bodyFile is timed too.
        bodies.Flush();
        bytes = offset;
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(Group4ThroughTheImageObject)->Unit(benchmark::kMillisecond);

// A TIFF in memory for libtiff.
struct CMemoryTiff {
    std::vector<std::uint8_t> bytes;
    // May lie past the end of bytes after a seek; reads then give 0 and a write fills the gap.
    toff_t position = 0;
};

tsize_t memoryRead(thandle_t handle, tdata_t data, tsize_t size)
{
    auto* tiff = static_cast<CMemoryTiff*>(handle);
    // The inner min keeps the unsigned subtraction from wrapping when position is past the end.
    // With 100 bytes, a read of 20 at position 90 gives 10, and at position 120 gives 0.
    const auto count = std::min<tsize_t>(size, static_cast<tsize_t>(tiff->bytes.size() - std::min<std::size_t>(tiff->position, tiff->bytes.size())));
    if (count > 0) {
        std::memcpy(data, tiff->bytes.data() + tiff->position, static_cast<std::size_t>(count));
        tiff->position += static_cast<toff_t>(count);
    }
    return count;
}

tsize_t memoryWrite(thandle_t handle, tdata_t data, tsize_t size)
{
    auto* tiff = static_cast<CMemoryTiff*>(handle);
    // Grows only when the write passes the end, so going back to patch earlier bytes keeps the
    // size. With 10 bytes, writing 4 at position 12 resizes to 16, and bytes 10 and 11 are zero.
    if (tiff->position + static_cast<toff_t>(size) > tiff->bytes.size()) {
        tiff->bytes.resize(tiff->position + static_cast<toff_t>(size));
    }
    std::memcpy(tiff->bytes.data() + tiff->position, data, static_cast<std::size_t>(size));
    tiff->position += static_cast<toff_t>(size);
    return size;
}

toff_t memorySeek(thandle_t handle, toff_t offset, int whence)
{
    auto* tiff = static_cast<CMemoryTiff*>(handle);
    const toff_t base = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? tiff->position : tiff->bytes.size());
    tiff->position = base + offset;
    return tiff->position;
}

int memoryClose(thandle_t) { return 0; }
toff_t memorySize(thandle_t handle) { return static_cast<CMemoryTiff*>(handle)->bytes.size(); }
// 0 tells libtiff that the file cannot be mapped, so it reads through memoryRead and there is
// nothing to unmap.
int memoryMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void memoryUnmap(thandle_t, tdata_t, toff_t) {}

void Group4ByLibtiff(benchmark::State& state)
{
    Image::IImage* page = Page();
    std::vector<std::uint8_t> line(static_cast<std::size_t>(page->GetBytesPerLine()));
    std::int64_t bytes = 0;
    for (auto _ : state) {
        CMemoryTiff memory;
        memory.bytes.reserve(65536);
        TIFF* tif = TIFFClientOpen("page", "w", &memory, memoryRead, memoryWrite, memorySeek, memoryClose, memorySize,
            memoryMap, memoryUnmap);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, PageWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, PageHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        // One strip for the whole page: Group 4 codes each line against the one above and starts
        // afresh with every strip.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, PageHeight);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        for (int y = 0; y < PageHeight; ++y) {
            // TIFFWriteScanline takes a writable buffer, so it gets a copy and the shared page
            // stays as it is for later iterations.
            std::memcpy(line.data(), page->GetLineBits(y), line.size());
            TIFFWriteScanline(tif, line.data(), static_cast<std::uint32_t>(y), 0);
        }
        // Closing writes out the pending strip and the directory, so the size is read only
        // afterwards. It counts the TIFF header and tags as well as the coded lines.
        TIFFClose(tif);
        bytes = static_cast<std::int64_t>(memory.bytes.size());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(Group4ByLibtiff)->Unit(benchmark::kMillisecond);

} // namespace
