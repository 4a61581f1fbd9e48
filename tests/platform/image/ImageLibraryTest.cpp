// The image library layer: run-length lines, CCITT and Flate coding checked by
// independent decoders (tiffcp, poppler, zlib), image files in every save mode
// read back, damaged files, colour transformations, crop and scale, regions.
#include "ImageTestTools.h"
#include "image/ImageData.h"
#include "image/ImageLibrary.h"
#include "image/JpegFile.h"
#include "kv/KV.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <zlib.h>

namespace {

using namespace ImageTest;

// Bytes and fill level are kept apart: GetBufferSize reports the fixed capacity given at
// construction, GetDataSize how much of it currently counts. SetDataSize just stores the number,
// so whoever fills the buffer must keep it between 0 and the capacity.
class CTestBuffer : public Image::ICodecBuffer {
public:
    explicit CTestBuffer(int capacity) : bytes(static_cast<std::size_t>(capacity)) {}
    int GetBufferSize() const override { return static_cast<int>(bytes.size()); }
    int GetDataSize() const override { return size; }
    void SetDataSize(int value) override { size = value; }
    std::uint8_t* GetBuffer() override { return bytes.data(); }

private:
    std::vector<std::uint8_t> bytes;
    // Starts at 0, so a new buffer reads as empty although its vector already holds capacity zero
    // bytes.
    int size = 0;
};

// Feeds the input in chunks, ends it and drains the codec through a small buffer.
std::string RunCodec(Image::ISimpleCodec* codec, const std::string& input, int chunk = 7000)
{
    for (std::size_t at = 0; at < input.size(); at += static_cast<std::size_t>(chunk)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(chunk), input.size() - at));
        // Each chunk gets a buffer of its own because no Process call comes between the SetInput
        // calls. With one shared buffer, a codec that reads its input late would find the last
        // chunk in place of all the earlier ones. The last buffer is cut to the remainder: 10000
        // bytes go in as 7000 and 3000.
        KV::CPtr<CTestBuffer> buffer(new CTestBuffer(n));
        std::memcpy(buffer->GetBuffer(), input.data() + at, static_cast<std::size_t>(n));
        buffer->SetDataSize(n);
        codec->SetInput(buffer.Ptr());
    }
    // The end has to be announced before draining. The loop below runs on while the state is
    // S_MoreOutput, so a request for more input would stop it early and fail the check on the
    // final state.
    codec->EndOfInput();
    std::string output;
    KV::CPtr<CTestBuffer> buffer(new CTestBuffer(4096));
    int state = Image::ISimpleCodec::S_MoreOutput;
    while (state == Image::ISimpleCodec::S_MoreOutput) {
        state = codec->Process(buffer.Ptr());
        // The output is taken before the state is looked at again, so bytes delivered together
        // with S_Finished are kept as well.
        output.append(reinterpret_cast<const char*>(buffer->GetBuffer()), static_cast<std::size_t>(buffer->GetDataSize()));
        // Hands the buffer back empty, so that the next Process call has the whole 4096 bytes to
        // fill.
        buffer->SetDataSize(0);
    }
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns a string.
    EXPECT_EQ(state, Image::ISimpleCodec::S_Finished);
    return output;
}

std::string RunsOf(Image::IImage* image)
{
    KV::CPtr<KV::IObject> object = image->GetRLEReader();
    auto* reader = KV::CheckCast<Image::IRLEImageReader>(object);
    std::string bytes;
    for (int y = 0; y < image->GetHeight(); ++y) {
        const std::int32_t* runs = reader->GetLine(y);
        int n = 0;
        // The reader gives no length with the line; the end mark is the one sign of where it
        // stops.
        while (runs[n] != Image::RleEndOfLine) {
            ++n;
        }
        // Copies n runs and the mark, hence n + 1 integers of 4 bytes. The copy must come before
        // ReleaseLine, after which the pointer is no longer ours to read.
        bytes.append(reinterpret_cast<const char*>(runs), static_cast<std::size_t>(4 * (n + 1)));
        reader->ReleaseLine(y);
    }
    return bytes;
}

// Paints runs back into a new image, independently of the library's own code.
KV::CPtr<Image::IImage> ImageOfRuns(const std::string& bytes, int width, int height)
{
    std::vector<std::int32_t> values(bytes.size() / 4);
    // Copied and not cast in place, since the characters of a string need not be aligned for
    // 32-bit integers.
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    int x = 0;
    int y = 0;
    bool black = false;
    std::vector<std::vector<bool>> pixels(static_cast<std::size_t>(height), std::vector<bool>(static_cast<std::size_t>(width)));
    for (std::int32_t v : values) {
        if (v == Image::RleEndOfLine) {
            // The runs of a line must add up to the full width, so a decoder that loses part of a
            // line is reported with the line's number even before pixels are compared.
            EXPECT_EQ(x, width) << "line " << y;
            ++y;
            x = 0;
            // Each line begins with a white run again, whatever colour the previous line ended in.
            black = false;
            continue;
        }
        for (int i = 0; i < v && x < width; ++i, ++x) {
            pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = black;
        }
        black = !black;
    }
    // y counts the end marks, so this checks that the decoder delivered as many lines as the image
    // is high.
    EXPECT_EQ(y, height);
    return MakeBilevel(width, height, [&](int px, int py) { return pixels[static_cast<std::size_t>(py)][static_cast<std::size_t>(px)]; });
}

// Builds the parameters for both directions. Encoder and decoder have to agree on scheme, options
// and size, so both take them from here and a change reaches the two together.
KV::CPtr<Image::ICcittParams> Params(int scheme, int width, int height)
{
    auto params = KV::CreateObject<Image::ICcittParams>(u"Image.CcittParams");
    params->SetCodingScheme(scheme);
    params->SetOptions(1, 0);
    params->SetSize(width, height);
    return params;
}

// The width and height come from the image itself, so the parameters match the runs that RunsOf
// feeds in.
std::string EncodeCcitt(Image::IImage* image, int scheme)
{
    KV::CPtr<Image::ISimpleCodec> codec;
    KV::CreateObject<Image::ICcittServices>(u"Image.CcittServices")
        ->CreateEncoder(codec, Params(scheme, image->GetWidth(), image->GetHeight()).Ptr(), nullptr);
    return RunCodec(codec.Ptr(), RunsOf(image));
}

// Reverses EncodeCcitt: coded bytes go in, run lines come out and are painted by ImageOfRuns. The
// size must be the one used for coding.
KV::CPtr<Image::IImage> DecodeCcitt(const std::string& coded, int scheme, int width, int height)
{
    KV::CPtr<Image::ISimpleCodec> codec;
    KV::CreateObject<Image::ICcittServices>(u"Image.CcittServices")
        ->CreateDecoder(codec, Params(scheme, width, height).Ptr(), nullptr);
    // Chunks of 333 bytes cut the coded data at places unrelated to its lines, so the decoder has
    // to carry its state from one input buffer to the next.
    return ImageOfRuns(RunCodec(codec.Ptr(), coded, 333), width, height);
}

// GoogleTest builds a new fixture for each test, so every test has its own temporary folder,
// removed with its files when the fixture goes. File names can therefore repeat between tests
// without a clash.
class ImageLibrary : public ::testing::Test {
protected:
    // Runs before each test body. The bodies create objects by names such as Image.CcittServices,
    // so registration has to come first, and it must stand being repeated within one process.
    void SetUp() override { Image::RegisterImageLibrary(); }
    KV::CUnicodeString Path(const char* name) const
    {
        return KV::CUnicodeString::FromQString(folder.filePath(QString::fromUtf8(name)));
    }
    QTemporaryDir folder;
};

struct CPictureCase {
    const char* name;
    int width;
    int height;
    // Tells for a column and a row whether that pixel is black; MakeBilevel is given it to paint
    // the picture.
    std::function<bool(int, int)> black;
};

// Small pictures chosen for their edges: a single pixel, lines of one run, lines that start with
// black, runs of length 1, and a wide strip cut from row 100 on of the form pattern. Widths 13, 37
// and 100 leave the last byte of a line partly used.
std::vector<CPictureCase> PictureCases()
{
    return {
        {"one black pixel", 1, 1, [](int, int) { return true; }},
        {"all white", 100, 30, [](int, int) { return false; }},
        {"all black, width not a multiple of 8", 13, 9, [](int, int) { return true; }},
        {"checkerboard", 37, 21, [](int x, int y) { return (x + y) % 2 == 0; }},
        {"form strip", 2480, 60, [](int x, int y) { return FormPixel(x, y + 100); }},
    };
}

TEST_F(ImageLibrary, RunLengthLinesStartWithWhiteAndEndWithTheEndMark)
{
    auto image = MakeBilevel(13, 3, [](int x, int y) { return y == 1 || (y == 2 && x >= 4 && x < 6); });
    KV::CPtr<KV::IObject> object = image->GetRLEReader();
    auto* reader = KV::CheckCast<Image::IRLEImageReader>(object);
    const std::vector<std::vector<std::int32_t>> expected = {
        {13, Image::RleEndOfLine}, {0, 13, Image::RleEndOfLine}, {4, 2, 7, Image::RleEndOfLine}};
    for (int y = 0; y < 3; ++y) {
        const std::int32_t* runs = reader->GetLine(y);
        // The length comes from the expected line. Since that line ends with the mark, a match
        // also proves that the reader's line stops at the same place.
        EXPECT_EQ(std::vector<std::int32_t>(runs, runs + expected[static_cast<std::size_t>(y)].size()), expected[static_cast<std::size_t>(y)]) << "line " << y;
        reader->ReleaseLine(y);
    }
    // Only black-and-white images have a run-length reader.
    EXPECT_TRUE(MakeShaded(4, 4, Image::CT_Gray)->GetRLEReader().IsNull());
}

TEST_F(ImageLibrary, RunLengthLinesMatchThePixelsAcrossWordEdges)
{
    // Runs that begin and end on and around every 64-pixel edge, and lines
    // whose width is no multiple of 8 or 64.
    std::uint32_t seed = 57;
    auto random = [&seed] {
        // A linear congruential generator on 32 bits, where the unsigned overflow is the intended
        // modulus. The fixed seed gives the same pixels on each run, so a failure can be repeated.
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the upper half is used.
        return seed >> 16;
    };
    for (int width : {1, 7, 8, 63, 64, 65, 127, 129, 200, 1700}) {
        SCOPED_TRACE(width);
        std::vector<std::vector<bool>> pixels(6, std::vector<bool>(static_cast<std::size_t>(width)));
        for (int y = 0; y < 6; ++y) {
            // Even rows start white and odd rows black, so both kinds of line start occur. Rows 0
            // and 1 then stay in one colour, giving single runs over the full width.
            bool black = y % 2 == 1;
            for (int x = 0; x < width; ++x) {
                // Row 2 changes colour at about every second pixel and rows 3 to 5 at about every
                // 23rd, so there are very short runs as well as runs that reach over a 64-pixel
                // edge.
                if (y >= 2 && random() % (y == 2 ? 2 : 23) == 0) {
                    black = !black;
                }
                pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = black;
            }
        }
        auto image = MakeBilevel(width, 6, [&](int x, int y) {
            return static_cast<bool>(pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
        });
        KV::CPtr<KV::IObject> object = image->GetRLEReader();
        auto* reader = KV::CheckCast<Image::IRLEImageReader>(object);
        for (int y = 0; y < 6; ++y) {
            // The expected runs are counted pixel by pixel, without any work on whole words.
            // Counting starts in white with a run of 0, so a black first pixel pushes that 0 at
            // once: 8 black pixels give 0, 8 and the mark.
            std::vector<std::int32_t> expected;
            bool black = false;
            int run = 0;
            for (int x = 0; x < width; ++x) {
                if (pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != black) {
                    expected.push_back(run);
                    run = 0;
                    black = !black;
                }
                ++run;
            }
            // The last run is still open when the row ends and has to be pushed here; without it
            // the line would not add up to the width.
            expected.push_back(run);
            expected.push_back(Image::RleEndOfLine);
            const std::int32_t* runs = reader->GetLine(y);
            EXPECT_EQ(std::vector<std::int32_t>(runs, runs + expected.size()), expected) << "line " << y;
            reader->ReleaseLine(y);
        }
    }
}

TEST_F(ImageLibrary, CcittCodingRoundTripsKeepEveryPixelInEachScheme)
{
    for (const CPictureCase& c : PictureCases()) {
        auto image = MakeBilevel(c.width, c.height, c.black);
        for (int scheme : {Image::ICcittParams::CS_Group4, Image::ICcittParams::CS_Group3_1D, Image::ICcittParams::CS_Group3_2D}) {
            SCOPED_TRACE(std::string(c.name) + ", scheme " + std::to_string(scheme));
            const std::string coded = EncodeCcitt(image.Ptr(), scheme);
            // Fatal, because decoding an empty string would only add follow-up failures that hide
            // the cause.
            ASSERT_FALSE(coded.empty());
            // Coding and decoding are both the library's own here, so this shows that they agree
            // with each other. The two tests that follow bring in foreign decoders, which would
            // notice a mistake made the same way on both sides.
            EXPECT_TRUE(SamePixels(image.Ptr(), DecodeCcitt(coded, scheme, c.width, c.height).Ptr()));
        }
    }
}

TEST_F(ImageLibrary, Group4DataDecodesWithTiffcpAroundAHandWrittenTiff)
{
    auto image = MakeBilevel(700, 500, FormPixel);
    const std::string wrapped = WrapStripAsTiff(700, 500, 4, 0, EncodeCcitt(image.Ptr(), Image::ICcittParams::CS_Group4));
    QFile file(Path("g4.tif").ToQString());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(wrapped.data(), static_cast<qint64>(wrapped.size()));
    // Closed before tiffcp starts, so that the whole file is on disk for the other process.
    file.close();
    QString errors;
    // The option -c none makes tiffcp write its result uncompressed. The Group 4 data is thus
    // decoded by libtiff, and the library reads back plain pixels without its own CCITT decoder
    // taking part.
    ASSERT_EQ(RunProgram("tiffcp", {"-c", "none", file.fileName(), Path("plain.tif").ToQString()}, &errors), 0) << errors.toStdString();
    // An exit code of 0 is not enough, since libtiff can print a warning about damaged lines and
    // still finish.
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    auto plain = Services()->OpenImageFile(Path("plain.tif"));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(SamePixels(image.Ptr(), plain->GetPage(0)->GetImage().Ptr()));
}

// A PDF page of one image XObject drawn at one point a pixel.
std::string PdfWithCcittImage(int width, int height, const std::string& data)
{
    // The position in this list fixes the object number: entry 0 is object 1, and so on up to the
    // image as object 5. The references such as 4 0 R and 5 0 R are written out by hand, so
    // entries cannot be reordered or inserted without changing them.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height)
            + "] /Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>",
    };
    // An image XObject fills the unit square, so the matrix stretches it to width by height
    // points, which is exactly the MediaBox.
    const std::string content = "q " + std::to_string(width) + " 0 0 " + std::to_string(height) + " 0 0 cm /Im Do Q";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    // K -1 declares pure two-dimensional Group 4 coding. Columns has to be given because the
    // default is a fax width. The data is added as a string with its own length, so zero bytes in
    // it survive, and Length counts precisely those bytes.
    objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height "
        + std::to_string(height) + " /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode"
        + " /DecodeParms << /K -1 /EndOfLine false /EncodedByteAlign false /Columns " + std::to_string(width)
        + " /EndOfBlock true >> /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    std::string pdf = "%PDF-1.3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the byte position of the object's number,
        // as the cross-reference table needs it.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The table has one entry more than there are objects, because entry 0 is the head of the free
    // list. Five objects give the range 0 6.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        // Each entry must be exactly 20 bytes, as readers find entries by multiplication: 10
        // digits, a space, 5 digits, a space, the letter n, then a space and a line feed.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

TEST_F(ImageLibrary, Group4DataDecodesAsAPdfCcittStreamWithEndOfBlock)
{
    // Poppler's own CCITT decoder reads the stream as a PDF declares it: no
    // end-of-line codes, no byte alignment, an end-of-block code at the end.
    // Blocks of 4 × 4 pixels, compared at their centres: the renderer's pixel
    // grid may shift block edges, a decoding fault shifts whole lines.
    auto block = [](int x, int y) { return FormPixel(x / 4 * 7, y / 4 * 5); };
    auto image = MakeBilevel(320, 240, block);
    const std::string pdf = PdfWithCcittImage(320, 240, EncodeCcitt(image.Ptr(), Image::ICcittParams::CS_Group4));
    QFile file(Path("g4.pdf").ToQString());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf.data(), static_cast<qint64>(pdf.size()));
    file.close();
    QString errors;
    // At 72 dots an inch one PDF point becomes one pixel, so the page comes out at 320 by 240. The
    // program adds the page number to the given prefix, hence page-1.pgm below.
    ASSERT_EQ(RunProgram("pdftoppm", {"-r", "72", "-gray", file.fileName(), Path("page").ToQString()}, &errors), 0)
        << errors.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    QImage page(Path("page-1.pgm").ToQString());
    ASSERT_EQ(page.size(), QSize(320, 240));
    int blacks = 0;
    // Starting at 2 with steps of 4 takes one pixel inside each block, 80 by 60 samples in all.
    for (int y = 2; y < 240; y += 4) {
        for (int x = 2; x < 320; x += 4) {
            ASSERT_EQ(qGray(page.pixel(x, y)) < 128, block(x, y)) << "at " << x << ", " << y;
            blacks += block(x, y) ? 1 : 0;
        }
    }
    // Makes sure the pattern holds a fair number of black blocks. If it were nearly white, an
    // empty page could pass the comparison above.
    EXPECT_GT(blacks, 100);
}

TEST_F(ImageLibrary, FlateOutputIsAZlibStreamWithinItsBoundAndDecodesBack)
{
    std::string input;
    for (std::uint32_t i = 0; i < 300000; ++i) {
        // The first part repeats every 251 bytes, and the exclusive or with i / 1000 alters the
        // pattern after each 1000 bytes. For i = 1 this is 7919 mod 251 = 138. From i = 256000 on
        // the second part exceeds a byte, and the cast keeps the low 8 bits.
        input += static_cast<char>((i * 7919u % 251u) ^ (i / 1000u));
    }
    auto zip = KV::CreateObject<Image::IZipServices>(u"Image.ZipServices");
    KV::CPtr<Image::ISimpleCodec> encoder;
    zip->CreateEncoder(encoder, 0);
    const std::string coded = RunCodec(encoder.Ptr(), input);
    // The allowance is one percent and 16 bytes, so at most 303016 bytes for these 300000.
    EXPECT_LE(static_cast<double>(coded.size()), input.size() * 1.01 + 16);

    std::vector<Bytef> plain(input.size());
    uLongf plainLength = static_cast<uLongf>(plain.size());
    // plainLength goes in as the room available and comes back as the length decoded. zlib itself
    // reads the data here, so header, checksum and end of the stream are tested without the
    // library's decoder.
    ASSERT_EQ(uncompress(plain.data(), &plainLength, reinterpret_cast<const Bytef*>(coded.data()), static_cast<uLong>(coded.size())), Z_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain.data()), plainLength), input);

    KV::CPtr<Image::ISimpleCodec> decoder;
    zip->CreateDecoder(decoder);
    EXPECT_EQ(RunCodec(decoder.Ptr(), coded), input);

    // Input handed over in parts through one buffer, filled again after each
    // call that asked for more, gives the same stream.
    KV::CPtr<Image::ISimpleCodec> parts;
    zip->CreateEncoder(parts, 0);
    KV::CPtr<CTestBuffer> part(new CTestBuffer(5000));
    KV::CPtr<CTestBuffer> out(new CTestBuffer(3000));
    std::string partsCoded;
    for (std::size_t at = 0; at < input.size(); at += 5000) {
        const std::size_t n = std::min<std::size_t>(5000, input.size() - at);
        std::memcpy(part->GetBuffer(), input.data() + at, n);
        part->SetDataSize(static_cast<int>(n));
        parts->SetInput(part.Ptr());
        // S_NeedInput says that the encoder is done with the part. What it writes to out during
        // this loop is not collected here; out is first read in the drain after EndOfInput.
        ASSERT_EQ(parts->Process(out.Ptr()), Image::ISimpleCodec::S_NeedInput);
        // Wipes the part once it has been consumed. An encoder that had kept a pointer to it
        // instead of taking the bytes would now code zeros, and the comparison with the first
        // stream would fail.
        std::memset(part->GetBuffer(), 0, n);
    }
    parts->EndOfInput();
    for (int state = Image::ISimpleCodec::S_MoreOutput; state == Image::ISimpleCodec::S_MoreOutput;) {
        state = parts->Process(out.Ptr());
        partsCoded.append(reinterpret_cast<const char*>(out->GetBuffer()), static_cast<std::size_t>(out->GetDataSize()));
        out->SetDataSize(0);
    }
    // The first stream was fed in pieces of 7000 bytes and this one in pieces of 5000, so equal
    // bytes show that the result does not depend on how the input was cut.
    EXPECT_EQ(partsCoded, coded);

    // No input at all still gives a stream, of nothing.
    KV::CPtr<Image::ISimpleCodec> empty;
    zip->CreateEncoder(empty, 0);
    const std::string emptyCoded = RunCodec(empty.Ptr(), std::string());
    KV::CPtr<Image::ISimpleCodec> emptyDecoder;
    zip->CreateDecoder(emptyDecoder);
    EXPECT_EQ(RunCodec(emptyDecoder.Ptr(), emptyCoded), std::string());
}

TEST_F(ImageLibrary, DamagedCodedDataRaisesTheCodecError)
{
    auto zip = KV::CreateObject<Image::IZipServices>(u"Image.ZipServices");
    KV::CPtr<Image::ISimpleCodec> encoder;
    zip->CreateEncoder(encoder, 9);
    const std::string coded = RunCodec(encoder.Ptr(), std::string(5000, 'a'));
    // One case fails at the very start of the stream. The other starts correctly and then breaks
    // off, so the decoder has to notice a missing end and must not report S_Finished with part of
    // the data.
    const std::string cases[] = {"not a zlib stream at all", coded.substr(0, coded.size() / 2)};
    for (const std::string& bad : cases) {
        KV::CPtr<Image::ISimpleCodec> decoder;
        zip->CreateDecoder(decoder);
        try {
            RunCodec(decoder.Ptr(), bad);
            // Reached when nothing was thrown; without it a decoder that accepts damaged data
            // would pass unnoticed.
            ADD_FAILURE() << "damaged data decoded";
        } catch (const KV::CCheckException& error) {
            EXPECT_EQ(error.Error(), KV::CError("ERR_IMAGE_DAMAGED_CODED_DATA"));
        }
    }
}

// Ties a save mode to the kind of picture it takes, with 0 for black and white, 1 for grey and 2
// for colour, and says whether the pixels must come back unchanged.
struct CModeCase {
    int mode;
    int colorType;
    bool lossless;
};

TEST_F(ImageLibrary, OneTiffFileHoldsAPageOfEverySaveMode)
{
    const CModeCase modes[] = {{1, 0, true}, {7, 0, true}, {6, 0, true}, {5, 0, true}, {3, 0, true}, {4, 0, true},
        {8, 1, true}, {13, 1, true}, {10, 1, false}, {12, 1, true}, {9, 1, true}, {14, 2, true}, {18, 2, true},
        {16, 2, false}, {17, 2, true}, {15, 2, true}};
    auto formats = Services()->GetFileFormats();
    auto tiff = KV::CheckCast<Image::ITiffImageFileFormat>(formats->GetFormat(Image::FF_Tiff));
    ASSERT_TRUE(tiff->CanSave(1)) << "TIFF files hold several pages";
    KV::CPtr<Image::IImageWriter> writer = tiff->CreateWriter(Path("pages.tif"));
    // Keeps the source pages in writing order. Page i of the file, modes[i] and written[i] belong
    // together, and the loop that reads the file back depends on it.
    std::vector<KV::CPtr<Image::IImage>> written;
    for (const CModeCase& m : modes) {
        ASSERT_TRUE(tiff->IsSaveModeSupported(m.mode)) << m.mode;
        // The picture is made in the colour kind its mode stores, so a lossless mode can be
        // compared pixel by pixel without a conversion between.
        KV::CPtr<Image::IImage> page = m.colorType == 0 ? MakeBilevel(123, 45, FormPixel) : MakeShaded(123, 45, m.colorType);
        auto options = tiff->GetSaveOptions();
        options->SetSaveMode(m.mode);
        writer->WritePage(page.Ptr(), options.Ptr());
        written.push_back(page);
    }
    // The file is finished by Close and has to be closed before it is opened for reading.
    writer->Close();
    EXPECT_FALSE(tiff->IsSaveModeSupported(11)) << "no coder of the maker's lossless mode";

    auto file = Services()->OpenImageFile(Path("pages.tif"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetFormat(), Image::FF_Tiff);
    // Fatal, because the loop below uses the page number as an index into modes and written.
    ASSERT_EQ(file->GetPageCount(), static_cast<int>(std::size(modes)));
    for (int i = 0; i < file->GetPageCount(); ++i) {
        SCOPED_TRACE("mode " + std::to_string(modes[i].mode));
        auto page = file->GetPage(i);
        EXPECT_EQ(page->GetColorType(), modes[i].colorType);
        EXPECT_EQ(page->GetXResolution(), written[static_cast<std::size_t>(i)]->GetXResolution());
        auto image = page->GetImage();
        EXPECT_EQ(image->GetWidth(), 123);
        // For the lossy modes only the size, the colour kind and the resolution are checked, since
        // their pixels may differ from the source.
        if (modes[i].lossless) {
            EXPECT_TRUE(SamePixels(written[static_cast<std::size_t>(i)].Ptr(), image.Ptr()));
        }
    }
}

TEST_F(ImageLibrary, SinglePageFormatsWriteEachSaveModeInItsColourKind)
{
    // Pairs a format and mode with the colour kind the file should report. Where storedAs is
    // given, Qt must also find that pixel format in the file, so a grey picture stored as 24-bit
    // colour does not pass for a grey file.
    struct Case {
        int format;
        int mode;
        int colorType;
        const char* file;
        QImage::Format storedAs; // Format_Invalid: not checked
    } cases[] = {
        {Image::FF_Bmp, 1, 0, "bw.bmp", QImage::Format_Mono},
        {Image::FF_Bmp, 3, 1, "grey.bmp", QImage::Format_Invalid},
        {Image::FF_Bmp, 6, 2, "colour.bmp", QImage::Format_Invalid},
        {Image::FF_Png, 5, 0, "bw.png", QImage::Format_Mono},
        {Image::FF_Png, 8, 1, "grey.png", QImage::Format_Grayscale8},
        {Image::FF_Png, 12, 2, "colour.png", QImage::Format_Invalid},
        {Image::FF_Jpeg, 1, 1, "grey.jpg", QImage::Format_Grayscale8},
        {Image::FF_Jpeg, 2, 2, "colour.jpg", QImage::Format_Invalid},
        {Image::FF_Jpeg2k, 1, 1, "grey.jp2", QImage::Format_Invalid},
        {Image::FF_Jpeg2k, 2, 2, "colour.jp2", QImage::Format_Invalid},
    };
    auto formats = Services()->GetFileFormats();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto format = formats->GetFormat(c.format);
        auto modal = KV::CheckCast<Image::IModalImageFileFormat>(format);
        ASSERT_TRUE(modal->IsSaveModeSupported(c.mode));
        EXPECT_FALSE(format->CanSave(1)) << "one page a file";
        // Every kind goes in as colour: the mode decides what the file holds.
        KV::CPtr<Image::IImage> source = c.colorType == 0 ? MakeBilevel(50, 20, FormPixel) : MakeShaded(50, 20, c.colorType);
        auto options = modal->GetSaveOptions();
        options->SetSaveMode(c.mode);
        auto writer = format->CreateWriter(Path(c.file));
        // A black and white or grey source is widened to colour first, so a writer that simply
        // followed its input would produce a colour file and fail the checks on the kind below.
        writer->WritePage(KV::CPtr<Image::IImage>(source->GetColorImage()).Ptr(), options.Ptr());
        writer->Close();
        if (c.storedAs != QImage::Format_Invalid) {
            EXPECT_EQ(QImageReader(Path(c.file).ToQString()).imageFormat(), c.storedAs);
        }
        auto file = Services()->OpenImageFile(Path(c.file));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->GetFormat(), c.format);
        EXPECT_EQ(file->GetPage(0)->GetColorType(), c.colorType);
        auto image = file->GetPage(0)->GetImage();
        // JPEG changes pixel values and is left out. JPEG 2000 stays in, so its two modes here
        // must give back every pixel exactly.
        if (c.format != Image::FF_Jpeg) {
            EXPECT_TRUE(SamePixels(source.Ptr(), image.Ptr()));
        }
    }
}

TEST_F(ImageLibrary, JpegFilesAreBaselineJfifAtTheQualityAndNoFileIsLeftOnFailure)
{
    KV::CPtr<Image::IImage> colour = MakeShaded(60, 40, Image::CT_Color);
    auto format = Services()->GetFileFormats()->GetFormat(Image::FF_Jpeg);
    auto options = KV::CheckCast<Image::IModalImageFileFormat>(format)->GetSaveOptions();
    std::int64_t sizes[2] = {};
    for (int i = 0; i < 2; ++i) {
        // Quality is the one thing that differs between the two passes; picture and options object
        // are the same, so a difference in file size can come from nothing else.
        options->SetQuality(i == 0 ? 20 : 95);
        const KV::CUnicodeString path = Path(i == 0 ? "low.jpg" : "high.jpg");
        auto writer = format->CreateWriter(path);
        writer->WritePage(colour.Ptr(), options.Ptr());
        writer->Close();
        Image::CJpegFrameInfo frame;
        // Reads the frame data back from the file: three components of 8 bits and not progressive,
        // which is what a plain baseline decoder needs for a colour picture.
        ASSERT_TRUE(Image::ReadJpegFrameInfo(path, frame));
        EXPECT_EQ(frame.width, 60);
        EXPECT_EQ(frame.height, 40);
        EXPECT_EQ(frame.components, 3);
        EXPECT_EQ(frame.precision, 8);
        EXPECT_FALSE(frame.progressive);
        sizes[i] = QFileInfo(path.ToQString()).size();
    }
    EXPECT_LT(sizes[0], sizes[1]) << "the quality reaches the encoder";

    // Coded in memory, grey and colour pictures (more than the encoder's
    // first room of memory, too) have the bytes of their files.
    for (const auto& [colorType, side] : {std::pair{Image::CT_Color, 60}, std::pair{Image::CT_Gray, 60},
             std::pair{Image::CT_Color, 700}}) {
        KV::CPtr<Image::IImage> image = MakeShaded(side, side / 2, colorType);
        const KV::CUnicodeString path = Path("memory.jpg");
        Image::WriteJpegFile(path, image.Ptr(), 83);
        QFile file(path.ToQString());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        const std::string coded = Image::EncodeJpeg(image.Ptr(), 83);
        // Keeps the large case meaningful. If the 700 by 350 picture coded to 16384 bytes or
        // fewer, the comparison would pass without the encoder having had to ask for more memory.
        EXPECT_GT(written.size(), side == 700 ? 16384 : 100);
        EXPECT_EQ(QByteArray::fromStdString(coded), written) << colorType << " " << side;
    }

    Image::CJpegFrameInfo none;
    // A missing file is an ordinary answer of false here, whereas a file that cannot be written
    // raises an exception.
    EXPECT_FALSE(Image::ReadJpegFrameInfo(Path("missing.jpg"), none));
    const KV::CUnicodeString unwritable = Path("no-such-folder/picture.jpg");
    EXPECT_THROW(Image::WriteJpegFile(unwritable, colour.Ptr(), 50), KV::CFileException);
    EXPECT_FALSE(QFile::exists(unwritable.ToQString()));
}

TEST_F(ImageLibrary, OneBitPicturesKeepTheirPixelsWhicheverColourComesFirst)
{
    for (bool blackFirst : {false, true}) {
        QImage picture(21, 5, QImage::Format_Mono);
        picture.setColorTable(blackFirst ? QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}
                                         : QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)});
        // In a Mono image fill and setPixel take an index into the colour table, not a colour.
        // With black first, white is index 1 and black index 0; with white first it is the other
        // way round, so 1 - white is black in both cases.
        const uint white = blackFirst ? 1 : 0;
        picture.fill(white);
        for (int x = 0; x < 21; x += 3) {
            // Sets seven black pixels, at columns 0, 3, 6 and so on to 18, each in row x % 5:
            // column 6 falls in row 1, column 9 in row 4. The expected image is the same for both
            // table orders.
            picture.setPixel(x, x % 5, 1 - white);
        }
        ASSERT_TRUE(picture.save(Path("mono.png").ToQString(), "png"));
        auto file = Services()->OpenImageFile(Path("mono.png"));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->GetPage(0)->GetColorType(), Image::CT_BlackWhite);
        auto expected = MakeBilevel(21, 5, [](int x, int y) { return x % 3 == 0 && y == x % 5; });
        EXPECT_TRUE(SamePixels(expected.Ptr(), file->GetPage(0)->GetImage().Ptr())) << "black first: " << blackFirst;
    }
}

TEST_F(ImageLibrary, ResolutionsAreReadFromFileHeadersWithoutDecoding)
{
    auto formats = Services()->GetFileFormats();
    for (int type : {Image::FF_Bmp, Image::FF_Png, Image::FF_Jpeg, Image::FF_Tiff}) {
        SCOPED_TRACE(type);
        auto format = formats->GetFormat(type);
        // The name carries no extension, so the file has to be recognised by its content.
        const KV::CUnicodeString path = Path(("res" + std::to_string(type)).c_str());
        auto writer = format->CreateWriter(path);
        writer->WritePage(MakeShaded(10, 10, Image::CT_Color).Ptr(), nullptr);
        writer->Close();
        auto page = Services()->OpenImageFile(path)->GetPage(0);
        // BMP and PNG headers store whole pixels per metre, and 150 dots an inch are 5905.5 of
        // them. Stored as 5905 or 5906 this reads back as 149.99 or 150.01, so the reader has to
        // round to the nearest number to arrive at 150.
        EXPECT_EQ(page->GetXResolution(), 150);
        EXPECT_EQ(page->GetYResolution(), 150);
    }
}

TEST_F(ImageLibrary, DamagedOrHostileFilesGiveTheImageErrors)
{
    // Image data far too short for the sizes declared below. At one bit a pixel, 30000 by 30000
    // pixels would need 112500000 bytes, against these 64.
    const std::string strip(64, '\0');
    std::string pngBytes;
    {
        auto writer = Services()->GetFileFormats()->GetFormat(Image::FF_Png)->CreateWriter(Path("whole.png"));
        writer->WritePage(MakeShaded(64, 64, Image::CT_Color).Ptr(), nullptr);
        writer->Close();
        QFile png(Path("whole.png").ToQString());
        png.open(QIODevice::ReadOnly);
        pngBytes = png.readAll().toStdString();
    }
    std::string jp2Bytes;
    {
        auto writer = Services()->GetFileFormats()->GetFormat(Image::FF_Jpeg2k)->CreateWriter(Path("whole.jp2"));
        writer->WritePage(MakeShaded(64, 64, Image::CT_Color).Ptr(), nullptr);
        writer->Close();
        QFile jp2(Path("whole.jp2").ToQString());
        jp2.open(QIODevice::ReadOnly);
        jp2Bytes = jp2.readAll().toStdString();
    }
    std::string badIfd = WrapStripAsTiff(8, 8, 1, 0, strip);
    // Bytes 4 to 7 of a TIFF header hold the position of the first directory, so changing one of
    // them redirects the reader.
    badIfd[4] = '\x7F'; // the directory lies far beyond the file
    // Exactly one of the two errors is set in each case, depending on whether the damage shows
    // when the file is opened or when the page is decoded. A PNG cut at 20 bytes keeps its
    // signature (8), the length and type of the header chunk (8) and the width (4), but no height,
    // so it must already fail on opening. Cut in half, it still has its header and must fail
    // later.
    struct Case {
        const char* name;
        std::string bytes;
        const char* openError; // null: opens
        const char* decodeError;
    } cases[] = {
        {"uncompressed data longer than the file", WrapStripAsTiff(30000, 30000, 1, 0, strip), nullptr, "ERR_IMAGE_INVALID_IMAGE_FILE"},
        {"wider than the limit", WrapStripAsTiff(Image::MaxImageSide + 1, 10, 4, 0, strip), nullptr, "ERR_IMAGE_UNSUPPORTED_IMAGE_FILE_FORMAT"},
        {"directory beyond the end", badIfd, "ERR_IMAGE_INVALID_IMAGE_FILE", nullptr},
        {"PNG cut in half", pngBytes.substr(0, pngBytes.size() / 2), nullptr, "ERR_IMAGE_INVALID_IMAGE_FILE"},
        {"PNG cut in its header", pngBytes.substr(0, 20), "ERR_IMAGE_INVALID_IMAGE_FILE", nullptr},
        {"JPEG 2000 cut in its header", jp2Bytes.substr(0, 60), "ERR_IMAGE_INVALID_IMAGE_FILE", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(Path("bad").ToQString());
        // All cases use the same file name, so the bytes of a longer earlier case must be gone
        // before the next one is written.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes.data(), static_cast<qint64>(c.bytes.size()));
        file.close();
        try {
            auto opened = Services()->OpenImageFile(Path("bad"));
            ASSERT_EQ(c.openError, nullptr) << "opened";
            ASSERT_TRUE(opened);
            // Opening reads no pixels in the cases that get this far; GetImage is the call that
            // has to meet the damage.
            opened->GetPage(0)->GetImage();
            ADD_FAILURE() << "decoded";
        } catch (const KV::CCheckException& error) {
            EXPECT_EQ(error.Error(), KV::CError(c.openError != nullptr ? c.openError : c.decodeError));
            // The error names the file as its first parameter, so a message to the user can say
            // which one failed.
            EXPECT_EQ(error.Param(0), Path("bad"));
        }
    }
}

TEST_F(ImageLibrary, FilesInNoKnownFormatAreNotOpenedAndClassifiedUnreadable)
{
    QFile file(Path("notes.txt").ToQString());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain text, no picture");
    file.close();
    // A file that is no picture gives a null result, unlike a damaged picture, which raises an
    // error. Callers have to check for null before they ask for a page.
    EXPECT_TRUE(Services()->OpenImageFile(Path("notes.txt")).IsNull());
    EXPECT_EQ(Services()->ClassifyFile(Path("notes.txt")), Image::IImageServices::FC_Unreadable);
    // Classifying a file that does not exist also returns a value and does not throw.
    EXPECT_EQ(Services()->ClassifyFile(Path("missing.png")), Image::IImageServices::FC_Unreadable);
}

// A GIF is an image, though its format id equals an unreadable file's value.
TEST_F(ImageLibrary, EveryReadableFormatIsClassifiedAsAnImage)
{
    if (!QImageReader::supportedImageFormats().contains("gif")) {
        // GIF support is a Qt plugin that may not be installed, so the test is skipped there and
        // does not fail.
        GTEST_SKIP() << "Qt reads no GIF files here";
    }
    // One black pixel: header, screen of 1 by 1 with two colours, image, LZW data, end.
    static const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF,
        0xFF, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    QFile file(Path("picture.gif").ToQString());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(gif), sizeof gif);
    file.close();
    ASSERT_EQ(Services()->OpenImageFile(Path("picture.gif"))->GetFormat(), Image::FF_Gif);
    EXPECT_EQ(Services()->ClassifyFile(Path("picture.gif")), Image::IImageServices::FC_Image);
    WriteImageFile(Path("picture.png"), Image::FF_Png, {MakeShaded(4, 3, Image::CT_Gray)});
    EXPECT_EQ(Services()->ClassifyFile(Path("picture.png")), Image::IImageServices::FC_Image);
}

TEST_F(ImageLibrary, DocumentsHoldTheDecodedPageBehindTheAccessorOfItsType)
{
    auto bw = MakeBilevel(20, 10, [](int x, int) { return x < 5; });
    auto colour = MakeShaded(20, 10, Image::CT_Color);
    WriteImageFile(Path("two.tif"), Image::FF_Tiff, {bw, colour});
    auto file = Services()->OpenImageFile(Path("two.tif"));
    auto mode = KV::CreateObject<Image::ICreateDocumentMode>(u"Image.CreateDocumentMode");
    EXPECT_EQ(mode->GetMode(), Image::ICreateDocumentMode::CDM_Decoded);
    EXPECT_EQ(mode->GetFlags(), 0);

    auto first = Services()->CreateImageDocument(file->GetPage(0).Ptr(), mode.Ptr(), u"/work/folder");
    EXPECT_EQ(first->GetImageType(), Image::CT_BlackWhite);
    ASSERT_TRUE(first->GetBlackWhiteImage());
    EXPECT_TRUE(SamePixels(bw.Ptr(), first->GetBlackWhiteImage().Ptr()));
    // The accessor of the other colour kind returns null and does not convert, so callers have to
    // look at GetImageType or check the result.
    EXPECT_TRUE(first->GetColorImage().IsNull());
    EXPECT_EQ(first->GetWorkingFolder(), KV::CUnicodeString(u"/work/folder"));

    auto second = Services()->CreateImageDocument(file->GetPage(1).Ptr(), mode.Ptr(), u"");
    EXPECT_EQ(second->GetImageType(), Image::CT_Color);
    ASSERT_TRUE(second->GetColorImage());
    EXPECT_TRUE(SamePixels(colour.Ptr(), second->GetColorImage().Ptr()));
    EXPECT_TRUE(second->GetBlackWhiteImage().IsNull());

    // Wrong arguments are errors of the calling program, raised as internal errors and not as
    // image errors: a mode of 1, a resolution of 0 in one direction, and a null page.
    EXPECT_TRUE(RaisesInternalError([&] { mode->SetMode(1); }));
    EXPECT_TRUE(RaisesInternalError([&] { mode->SetResolution(0, 300); }));
    EXPECT_TRUE(RaisesInternalError([&] { Services()->CreateImageDocument(nullptr, mode.Ptr(), u""); }));
}

TEST_F(ImageLibrary, PagesOfUnequalResolutionsAreRefusedUnlessTheModeResamplesThem)
{
    // 200 by 100 pixels at 200 by 100 dots an inch is a square of one inch, although the pixel
    // counts differ.
    auto fax = Services()->CreateImage(200, 100, Image::CT_BlackWhite, 200, 100);
    WriteImageFile(Path("fax.tif"), Image::FF_Tiff, {fax});
    auto page = Services()->OpenImageFile(Path("fax.tif"))->GetPage(0);
    auto mode = KV::CreateObject<Image::ICreateDocumentMode>(u"Image.CreateDocumentMode");
    try {
        Services()->CreateImageDocument(page.Ptr(), mode.Ptr(), u"");
        ADD_FAILURE() << "made";
    } catch (const KV::CCheckException& error) {
        EXPECT_EQ(error.Error(), KV::CError("ERR_IMAGE_UNSUPPORTED_IMAGE_FILE_FORMAT"));
        EXPECT_EQ(error.Param(0), Path("fax.tif"));
    }

    mode->SetFlags(0, Image::ICreateDocumentMode::CDMF_Resample);
    mode->SetFlags(0x1, 0);
    // The two calls together must leave just the resample flag set.
    EXPECT_EQ(mode->GetFlags(), Image::ICreateDocumentMode::CDMF_Resample);
    auto document = Services()->CreateImageDocument(page.Ptr(), mode.Ptr(), u"");
    auto image = document->GetBlackWhiteImage();
    ASSERT_TRUE(image);
    // One inch in each direction at 300 dots an inch gives 300 by 300 pixels: the width grows by
    // 1.5 and the height by 3, which keeps the picture's true proportions. No resolution was set
    // on the mode, so 300 is what it uses unasked.
    EXPECT_EQ(image->GetWidth(), 300);
    EXPECT_EQ(image->GetHeight(), 300);
    EXPECT_EQ(image->GetXResolution(), 300);
    EXPECT_EQ(image->GetYResolution(), 300);
}

TEST_F(ImageLibrary, TransformationsConvertBetweenColourKinds)
{
    auto services = KV::CreateObject<Image::IImageTransformationServices>(u"Image.ImageTransformationServices");
    auto grey = MakeShaded(64, 2, Image::CT_Gray);
    auto bw = services->ConvertToBlackWhite(grey.Ptr(), 100);
    EXPECT_EQ(bw->GetColorType(), Image::CT_BlackWhite);
    for (int x = 0; x < 64; ++x) {
        // A set bit is black and the leftmost pixel is the highest bit. Column 10 is in byte 10 >>
        // 3 = 1 under the mask 0x80 >> 2 = 0x20.
        const bool black = (bw->GetLineBits(0)[x >> 3] & (0x80 >> (x & 7))) != 0;
        // The threshold itself counts as white: 99 becomes black, 100 does not.
        EXPECT_EQ(black, grey->GetLineBits(0)[x] < 100) << x;
    }
    auto colour = services->ConvertToColor(bw.Ptr());
    EXPECT_EQ(colour->GetColorType(), Image::CT_Color);
    EXPECT_TRUE(SamePixels(services->ConvertToBlackWhite(colour.Ptr(), 128).Ptr(), bw.Ptr()));
    // The first pixel must have become black above, so this rests on the shaded line starting with
    // a value below 100.
    EXPECT_EQ(services->ConvertToGray(colour.Ptr())->GetLineBits(0)[0], 0);
}

TEST_F(ImageLibrary, ModificationCropsToRectanglesAndScales)
{
    auto image = MakeBilevel(100, 80, [](int, int) { return true; });
    auto modification = KV::CreateObject<Image::IImageModification>(u"Image.ImageModification");
    KV::CArray<KV::CRect> crop;
    crop.Add(KV::CRect(10, 10, 20, 20));
    crop.Add(KV::CRect(30, 15, 40, 18));
    modification->SetCrop(crop);
    // The result covers the smallest rectangle around both crops, from (10, 10) to (40, 20), so 30
    // by 10 pixels. The source is black everywhere, so any white in the result was put there by
    // the crop.
    auto cropped = modification->Apply(image.Ptr());
    ASSERT_EQ(cropped->GetWidth(), 30);
    ASSERT_EQ(cropped->GetHeight(), 10);
    auto pixel = [&cropped](int x, int y) { return (cropped->GetLineBits(y)[x >> 3] & (0x80 >> (x & 7))) != 0; };
    EXPECT_TRUE(pixel(0, 0));
    EXPECT_FALSE(pixel(15, 5)) << "between the rectangles stays white";
    EXPECT_TRUE(pixel(25, 6));
    // Column 25, row 9 of the result is (35, 19) in the source. The second rectangle ends before
    // row 18, so this pixel lies below it, while row 6, source row 16, is inside.
    EXPECT_FALSE(pixel(25, 9));

    // An empty list takes the crop away again; otherwise the rectangles from above would still
    // apply to the next picture.
    modification->SetCrop(KV::CArray<KV::CRect>());
    modification->SetScale(KV::rational(1, 16));
    auto thumbnail = modification->Apply(MakeShaded(2480, 3508, Image::CT_Gray).Ptr());
    EXPECT_EQ(thumbnail->GetWidth(), 155);
    // 2480 / 16 is exactly 155, 3508 / 16 is 219.25 and gives 219. The resolution is scaled with
    // the picture: 150 / 16 = 9.375 gives 9.
    EXPECT_EQ(thumbnail->GetHeight(), 219);
    EXPECT_EQ(thumbnail->GetXResolution(), 9);
}

// A grey or colour image of unrelated values, so that a channel taken for
// another or a pixel from its neighbour shows.
KV::CPtr<Image::IImage> MakeNoisy(int width, int height, int colorType, std::uint32_t seed)
{
    KV::CPtr<Image::IImage> image = Services()->CreateImage(width, height, colorType, 96, 96);
    const int bytes = colorType == Image::CT_Color ? 3 : 1;
    for (int y = 0; y < height; ++y) {
        // GetLineBits hands out read-only lines. Writing through the cast is acceptable here
        // because the image has just been created and nobody else has seen it yet.
        auto* line = const_cast<std::uint8_t*>(image->GetLineBits(y));
        for (int x = 0; x < width * bytes; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Uses the top byte, the most irregular part of this kind of generator.
            line[x] = static_cast<std::uint8_t>(seed >> 24);
        }
    }
    return image;
}

// Scaled straight into 32 bits, or kept as its own lines (the printed
// picture's road), a picture has the size and pixels of the library's own
// crop and scale widened after: on both sides of where Qt changes its way of
// scaling (shrinking more than twice, sources of 2^20 pixels), and through
// grey for black and white.
TEST_F(ImageLibrary, PicturesScaledStraightToThirtyTwoBitsHaveThePixelsOfTheLibrarysScale)
{
    // The sizes sit on both sides of the limits: 1023 by 1024 is 1047552 pixels, 1024 short of
    // 2^20, while 1024 by 1024 meets it exactly. A scale of 5/7 shrinks 1.4 times, 2/7 shrinks 3.5
    // times. The crop that reaches out goes 30 columns and 10 rows beyond its 60 by 40 picture.
    struct Case {
        const char* name;
        int colorType;
        int width, height;
        KV::CRect crop;
        KV::rational scale;
    } cases[] = {
        {"colour, enlarged whole", Image::CT_Color, 256, 96, KV::CRect(0, 0, 256, 96), KV::rational::make(800, 256)},
        {"colour, cropped, enlarged", Image::CT_Color, 120, 90, KV::CRect(13, 7, 101, 60), KV::rational::make(7, 3)},
        {"colour, a little larger", Image::CT_Color, 101, 37, KV::CRect(0, 0, 101, 37), KV::rational::make(102, 101)},
        {"colour, shrunk under twice", Image::CT_Color, 160, 90, KV::CRect(5, 5, 155, 85), KV::rational::make(5, 7)},
        {"colour, shrunk over twice", Image::CT_Color, 160, 90, KV::CRect(0, 0, 160, 90), KV::rational::make(2, 7)},
        {"colour, as it is", Image::CT_Color, 40, 30, KV::CRect(3, 4, 33, 24), KV::rational(1)},
        {"grey, as it is", Image::CT_Gray, 41, 30, KV::CRect(5, 4, 36, 24), KV::rational(1)},
        {"colour, one pixel", Image::CT_Color, 1, 1, KV::CRect(0, 0, 1, 1), KV::rational(37)},
        {"colour, just under 2^20 pixels", Image::CT_Color, 1023, 1024, KV::CRect(0, 0, 1023, 1024),
            KV::rational::make(11, 10)},
        {"colour, 2^20 pixels", Image::CT_Color, 1024, 1024, KV::CRect(0, 0, 1024, 1024), KV::rational::make(11, 10)},
        {"grey, cropped, enlarged", Image::CT_Gray, 120, 90, KV::CRect(13, 7, 101, 60), KV::rational::make(7, 3)},
        {"grey, shrunk", Image::CT_Gray, 160, 90, KV::CRect(0, 0, 160, 90), KV::rational::make(3, 5)},
        {"grey, shrunk over twice", Image::CT_Gray, 160, 90, KV::CRect(0, 0, 160, 90), KV::rational::make(1, 3)},
        {"colour, crop reaching out", Image::CT_Color, 60, 40, KV::CRect(30, 20, 90, 50), KV::rational(2)},
        {"black and white, enlarged", Image::CT_BlackWhite, 61, 29, KV::CRect(0, 0, 61, 29), KV::rational::make(5, 2)},
        {"black and white, cropped, shrunk", Image::CT_BlackWhite, 61, 29, KV::CRect(9, 3, 50, 29),
            KV::rational::make(2, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KV::CPtr<Image::IImage> image = c.colorType == Image::CT_BlackWhite
            ? MakeBilevel(c.width, c.height, [](int x, int y) { return (x * 7 + y * 3) % 5 < 2; })
            : MakeNoisy(c.width, c.height, c.colorType, static_cast<std::uint32_t>(c.width * 31 + c.height));
        auto modification = KV::CreateObject<Image::IImageModification>(u"Image.ImageModification");
        KV::CArray<KV::CRect> crop;
        crop.Add(c.crop);
        modification->SetCrop(crop);
        modification->SetScale(c.scale);
        // The reference goes the long way: crop and scale in the picture's own colour kind, then
        // widen to 32 bits.
        const QImage expected =
            Image::ToQImage(modification->Apply(image.Ptr()).Ptr()).convertToFormat(QImage::Format_RGB32);
        const QImage drawn = Image::CropAndScaleForDrawing(image.Ptr(), c.crop, c.scale);
        // Kept at its size, a grey or colour picture is its own lines.
        const bool own = c.scale == KV::rational(1) && c.colorType != Image::CT_BlackWhite;
        ASSERT_EQ(drawn.format(), own ? (c.colorType == Image::CT_Gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888)
                                      : QImage::Format_RGB32);
        // Brings both possible results to one format, so grey or 24-bit lines can be compared with
        // the reference as well. For a picture already in 32 bits this changes nothing.
        const QImage scaled = drawn.convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(scaled.size(), expected.size());
        // Differences are counted and checked once; an assertion for each pixel could print a
        // million messages for one fault.
        int differing = 0;
        for (int y = 0; y < scaled.height(); ++y) {
            const auto* got = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
            const auto* want = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
            for (int x = 0; x < scaled.width(); ++x) {
                // Whole 32-bit values can be compared, since in this format the unused top byte is
                // 0xFF on both sides.
                differing += got[x] != want[x] ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// A colour picture coded from its 32-bit lines has the bytes of the same
// picture coded from a 24-bit image, whatever its size, quality and
// resolution (also none the header can hold).
TEST_F(ImageLibrary, ThirtyTwoBitPicturesCodeToTheJpegBytesOfTheirTwentyFourBitImage)
{
    // The JPEG header has 16 bits for a density, at most 65535, so the last case with 70000 does
    // not fit. Both encoders must then treat it in the same way.
    struct Case {
        int width, height, quality, resolution;
    } cases[] = {{1, 1, 75, 300}, {17, 9, 1, 96}, {155, 219, 75, 19}, {800, 300, 90, 300}, {333, 77, 100, 70000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.quality);
        KV::CPtr<Image::IImage> colour = MakeNoisy(c.width, c.height, Image::CT_Color, static_cast<std::uint32_t>(c.width));
        QImage pixels = Image::ToQImage(colour.Ptr()).convertToFormat(QImage::Format_RGB32);
        // Builds the 24-bit image from the same 32-bit pixels and gives it the resolution of the
        // case, because the picture from MakeNoisy carries 96. The resolution is part of the file
        // header and would otherwise make the bytes differ.
        const KV::CPtr<Image::CImage> image = Image::FromQImage(pixels, Image::CT_Color, c.resolution, c.resolution);
        const std::string expected = Image::EncodeJpeg(image.Ptr(), c.quality);
        EXPECT_EQ(Image::EncodeJpegRgb32(pixels, c.quality, c.resolution, c.resolution), expected);
    }
}

TEST_F(ImageLibrary, RegionsIntersectIntoRectangles)
{
    auto a = KV::CreateObject<Image::IRegion>(u"Image.Region");
    auto b = KV::CreateObject<Image::IRegion>(u"Image.Region");
    KV::CArray<KV::CRect> rects;
    rects.Add(KV::CRect(0, 0, 100, 50));
    a->SetRectangles(rects);
    // The list is emptied and used again for the second region. The result below is right only if
    // the first region kept its own copy of the rectangles.
    rects.SetSize(0);
    rects.Add(KV::CRect(90, 40, 200, 200));
    b->SetRectangles(rects);
    // Changes a itself and leaves the result there: the larger left and top, 90 and 40, and the
    // smaller right and bottom, 100 and 50.
    a->Intersect(b.Ptr());
    // The list still holds the rectangle of b, so GetRectangles has to replace its content and not
    // add to it, or the size would be 2.
    a->GetRectangles(rects);
    ASSERT_EQ(rects.Size(), 1);
    EXPECT_EQ(rects[0].left, 90);
    EXPECT_EQ(rects[0].top, 40);
    EXPECT_EQ(rects[0].right, 100);
    EXPECT_EQ(rects[0].bottom, 50);
}

TEST_F(ImageLibrary, BitmapsBecomeImagesAtAResolutionAndBack)
{
    auto services = Services();
    auto transformations = KV::CreateObject<Image::IImageTransformationServices>(u"Image.ImageTransformationServices");
    // Indexed by the colour type, so the order must follow black and white, grey, colour.
    const int depths[] = {1, 8, 24};
    for (int colorType : {Image::CT_BlackWhite, Image::CT_Gray, Image::CT_Color}) {
        SCOPED_TRACE(colorType);
        KV::CPtr<Image::IImage> source = colorType == Image::CT_BlackWhite ? MakeBilevel(45, 30, FormPixel) : MakeShaded(45, 30, colorType);
        HBITMAP bitmap = services->CreateBitmapFromImage(source.Ptr());
        ASSERT_NE(bitmap, nullptr);
        BITMAP header{};
        GetObjectW(bitmap, sizeof header, &header);
        EXPECT_EQ(header.bmBitsPixel, depths[colorType]) << "no wider than the image";
        auto image = services->CreateImageFromBitmap(bitmap, 200, 200);
        // The caller owns the bitmap and deletes it here, before the new image is examined. The
        // image must therefore have its own pixels and cannot go on reading from the bitmap.
        DeleteObject(bitmap);
        EXPECT_EQ(image->GetXResolution(), 200);
        // A 1-bit bitmap stays black and white; others become colour.
        KV::CPtr<Image::IImage> expected = colorType == Image::CT_BlackWhite ? source : transformations->ConvertToColor(source.Ptr());
        EXPECT_TRUE(SamePixels(expected.Ptr(), image.Ptr()));
    }
}

} // namespace
