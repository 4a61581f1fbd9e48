// Coding speed of a bilevel A4 page at 300 dpi (2480 × 3508): CCITT Group 4
// and Flate through the export's codec streams, each way, beside libtiff's own
// tiffcp -c g4 on the same page (a whole process: start, read, code, write).
// Pages per second are the items_per_second column, in wall-clock time.
#include "Shared/ExportSupport/Tools/CommonServices.h"
#include "Shared/ExportSupport/Tools/CommonStreams.h"
#include "image/ImageLibrary.h"
#include "kv/KV.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>

namespace {

using namespace ExportImage;

// A row of 2480 dots packs into exactly 310 bytes, so the last byte of each line has no unused
// bits.
constexpr int PageWidth = 2480;
constexpr int PageHeight = 3508;

// The dot depends on x and y alone, with no random source, so every run and both codecs work on
// the same page.
bool FormPixel(int x, int y)
{
    // Rules three dots thick, every 400 columns and every 300 rows. The tests against 100 keep the
    // left and top margins free of them: columns 0 to 2 are skipped and the first upright rule
    // covers columns 400 to 402.
    const bool frame = (x % 400 < 3 || y % 300 < 3) && x > 100 && y > 100;
    // Broken texture in place of text: one in five of the 7 by 11 dot cells along a diagonal,
    // thinned to 4 of 13 values, and only in the upper 30 rows of each 60.
    const bool speckle = (x / 7 + y / 11) % 5 == 0 && ((x * 37 + y * 91) % 13) < 4 && y % 60 < 30;
    // The unsigned casts matter: the product for x passes 32 bits and must wrap, which signed
    // arithmetic does not define. The result blackens roughly one dot in 997 as isolated noise,
    // which breaks up long runs.
    const std::uint32_t h = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
    return frame || speckle || (h >> 7) % 997 == 0;
}

// The page is drawn on the first call and shared afterwards. That first call is slow, so the
// benchmarks reach it before their timed loops.
KV::CPtr<Image::IImage> Page()
{
    static KV::CPtr<Image::IImage> page = [] {
        // Registration comes before CreateObject asks for the image services by name.
        Image::RegisterImageLibrary();
        auto image = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices")
                         ->CreateImage(PageWidth, PageHeight, Image::CT_BlackWhite, 300, 300);
        for (int y = 0; y < PageHeight; ++y) {
            auto* line = const_cast<std::uint8_t*>(image->GetLineBits(y));
            for (int x = 0; x < PageWidth; ++x) {
                if (FormPixel(x, y)) {
                    // The leftmost dot is the highest bit of its byte: x = 10 goes to byte 1 with
                    // mask 0x80 >> 2, which is 0x20.
                    line[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
                }
            }
        }
        return image;
    }();
    return page;
}

class CQuietCallback : public Image::IProcessingCallback {
public:
    void OnWarning(const KV::CUnicodeString&) override {}
    void OnMessage(const KV::CUnicodeString&) override {}
};

// The size given to the codec is that of Page(), so these creators suit no other image.
KV::CPtr<Image::ISimpleCodecCreator> G4Creator(bool encode)
{
    auto params = KV::CreateObject<Image::ICcittParams>(u"Image.CcittParams");
    params->SetCodingScheme(Image::ICcittParams::CS_Group4);
    params->SetOptions(1, 0);
    params->SetSize(PageWidth, PageHeight);
    KV::CPtr<Image::IProcessingCallback> callback(new CQuietCallback());
    if (encode) {
        return KV::CPtr<Image::ISimpleCodecCreator>(new CCcittEncoderCreator(callback.Ptr(), params.Ptr()));
    }
    return KV::CPtr<Image::ISimpleCodecCreator>(new CCcittDecoderCreator(callback.Ptr(), params.Ptr()));
}

// The page's lines through an encoder onto a memory file.
void EncodeRuns(Image::ISimpleCodecCreator* creator, KV::CMemoryFile& target)
{
    KV::CPtr<CWriteStreamWithSimpleCodec> stream(
        new CWriteStreamWithSimpleCodec(creator, KV::CPtr<CWriteImageStream>(new CFileWriteStream(&target)).Ptr()));
    WriteRleImageLines(stream.Ptr(), false, Page().Ptr());
}

// The page's packed bits through an encoder onto a memory file.
void EncodeBits(Image::ISimpleCodecCreator* creator, KV::CMemoryFile& target)
{
    KV::CPtr<CWriteStreamWithSimpleCodec> stream(
        new CWriteStreamWithSimpleCodec(creator, KV::CPtr<CWriteImageStream>(new CFileWriteStream(&target)).Ptr()));
    // Open precedes the first line, and Close follows the last one before the caller looks at the
    // target's length.
    stream->Open();
    for (int y = 0; y < PageHeight; ++y) {
        stream->Write(Page()->GetLineBits(y), Page()->GetBytesPerLine());
    }
    stream->Close();
}

// Each call puts a new stream over the whole coded file from offset 0, so one file can be decoded
// again and again. The byte total gives the caller a result to hand to DoNotOptimize.
std::int64_t Decode(Image::ISimpleCodecCreator* creator, KV::CMemoryFile& coded)
{
    KV::CPtr<CReadStreamWithSimpleCodec> stream(new CReadStreamWithSimpleCodec(
        creator, KV::CPtr<CReadImageStream>(new CFileReadStream(&coded, 0, coded.GetLength())).Ptr()));
    static char buffer[65536];
    std::int64_t total = 0;
    for (int n; (n = stream->Read(buffer, sizeof buffer)) > 0;) {
        total += n;
    }
    return total;
}

void G4EncodePage(benchmark::State& state)
{
    Page();
    auto creator = G4Creator(true);
    for (auto _ : state) {
        // A new file for each pass keeps the length that of one page; its construction is part of
        // the measured time.
        KV::CMemoryFile coded(1 << 20);
        EncodeRuns(creator.Ptr(), coded);
        state.counters["bytes"] = static_cast<double>(coded.GetLength());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(G4EncodePage)->Unit(benchmark::kMillisecond)->UseRealTime();

void G4DecodePage(benchmark::State& state)
{
    KV::CMemoryFile coded(1 << 20);
    // Coding happens once, ahead of the loop, so only decoding is timed.
    EncodeRuns(G4Creator(true).Ptr(), coded);
    auto creator = G4Creator(false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Decode(creator.Ptr(), coded));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(G4DecodePage)->Unit(benchmark::kMillisecond)->UseRealTime();

void FlateEncodePage(benchmark::State& state)
{
    Page();
    KV::CPtr<Image::ISimpleCodecCreator> creator(new CFlateEncoderCreator());
    for (auto _ : state) {
        KV::CMemoryFile coded(1 << 20);
        EncodeBits(creator.Ptr(), coded);
        state.counters["bytes"] = static_cast<double>(coded.GetLength());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FlateEncodePage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Wraps the zip services' decoder as a codec creator, which lets Decode run Flate through the same
// path as Group 4.
class CFlateDecoderCreator : public Image::ISimpleCodecCreator {
public:
    void CreateCodec(KV::CPtr<Image::ISimpleCodec>& codec) override
    {
        KV::CreateObject<Image::IZipServices>(u"Image.ZipServices")->CreateDecoder(codec);
    }
};

void FlateDecodePage(benchmark::State& state)
{
    KV::CMemoryFile coded(1 << 20);
    EncodeBits(KV::CPtr<Image::ISimpleCodecCreator>(new CFlateEncoderCreator()).Ptr(), coded);
    KV::CPtr<Image::ISimpleCodecCreator> creator(new CFlateDecoderCreator());
    for (auto _ : state) {
        benchmark::DoNotOptimize(Decode(creator.Ptr(), coded));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FlateDecodePage)->Unit(benchmark::kMillisecond)->UseRealTime();

// libtiff's own tool on the same page, written uncompressed first: ten copies
// of it in one file, so that the process start weighs little on each page.
void TiffcpG4Page(benchmark::State& state)
{
    constexpr int pages = 10;
    // Declared before the writer, so the folder and both files in it are removed last, also when
    // tiffcp fails.
    QTemporaryDir folder;
    const KV::CUnicodeString input = KV::CUnicodeString::FromQString(folder.filePath("page.tif"));
    auto tiff = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices")->GetFileFormats()->GetFormat(Image::FF_Tiff);
    auto options = KV::CheckCast<Image::ITiffImageFileFormat>(tiff)->GetSaveOptions();
    options->SetSaveMode(1); // black and white, uncompressed
    auto writer = tiff->CreateWriter(input);
    for (int i = 0; i < pages; ++i) {
        writer->WritePage(Page().Ptr(), options.Ptr());
    }
    // The file has to be complete before another process opens it.
    writer->Close();
    const std::string command = "tiffcp -c g4 '" + input.ToUtf8() + "' '" + folder.filePath("g4.tif").toStdString() + "'";
    for (auto _ : state) {
        // A nonzero status, also when the shell cannot find tiffcp, marks the run as failed; the
        // loop must be left after SkipWithError.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("tiffcp failed");
            break;
        }
    }
    // Each pass codes the whole file, so 3 passes count as 30 pages.
    state.SetItemsProcessed(state.iterations() * pages);
}
// Wall-clock time is essential here, since the work is done in a child process whose processor
// time is not charged to this one.
BENCHMARK(TiffcpG4Page)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
