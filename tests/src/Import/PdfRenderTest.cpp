// Page pictures: a page with coloured fills and a line, upright and turned by
// /Rotate, drawn through the page wrapper and compared with poppler's own
// pdftoppm at the same resolution; the size protocol and the colour models.
#include "Import/PdfDocument.h"
#include "Import/PdfDocumentHolder.h"
#include "HandWrittenPdf.h"
#include "PdfTestFixtures.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace Import;
using namespace ImportTestFixtures;
using KV::CPtr;
using KV::CUnicodeString;

QByteArray RenderSource()
{
    const QByteArray content = "1 0 0 rg 72 72 144 144 re f\n"
                               "0 0 1 rg 300 500 200 100 re f\n"
                               "0 0 0 RG 8 w 50 700 m 550 700 l S\n";
    QByteArray source = "%PDF-1.5\n"
                        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
                        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >> endobj\n"
                        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Contents 5 0 R >>"
                        " endobj\n";
    source += "5 0 obj << /Length " + QByteArray::number(content.size()) + " >> stream\n" + content
        + "endstream endobj\n";
    source += "trailer << /Root 1 0 R >>\n%%EOF\n";
    return source;
}

// A binary PPM of pdftoppm: width, height and the R, G, B bytes.
struct CPpm {
    int width = 0;
    int height = 0;
    QByteArray pixels;
    std::uint32_t At(int x, int y) const
    {
        const char* p = pixels.constData() + 3 * (static_cast<qsizetype>(y) * width + x);
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[0])) << 16
            | static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[1])) << 8 | static_cast<std::uint8_t>(p[2]);
    }
};

CPpm ReadPpm(const QString& path)
{
    CPpm ppm;
    const QByteArray bytes = ReadAll(path);
    const QList<QByteArray> head = bytes.left(64).split('\n');
    if (head.size() < 4 || head[0] != "P6") {
        return ppm;
    }
    const QList<QByteArray> size = head[1].split(' ');
    ppm.width = size[0].toInt();
    ppm.height = size[1].toInt();
    const qsizetype start = head[0].size() + head[1].size() + head[2].size() + 3;
    ppm.pixels = bytes.mid(start);
    return ppm;
}

class PdfRenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        const QString source = folder->filePath(QStringLiteral("source.pdf"));
        path = new QString(folder->filePath(QStringLiteral("shapes.pdf")));
        WriteAll(source, RenderSource());
        RunQpdf({QStringLiteral("--static-id"), source, *path});
    }
    static void TearDownTestSuite()
    {
        delete path;
        delete folder;
    }
    static CPtr<IPDFDocument> Open()
    {
        CPtr<CPDFDocumentHolder> holder(new CPDFDocumentHolder(Wide(*path), CUnicodeString()));
        return CPtr<IPDFDocument>(holder->GetDocument());
    }
    static CPpm Poppler(int page, int resolution)
    {
        const QString out = folder->filePath(QStringLiteral("page%1").arg(page));
        QProcess tool;
        tool.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(resolution), QStringLiteral("-f"),
                                                   QString::number(page), QStringLiteral("-l"), QString::number(page),
                                                   QStringLiteral("-singlefile"), *path, out});
        EXPECT_TRUE(tool.waitForFinished(30000));
        return ReadPpm(out + QStringLiteral(".ppm"));
    }
    static QTemporaryDir* folder;
    static QString* path;
};
QTemporaryDir* PdfRenderTest::folder = nullptr;
QString* PdfRenderTest::path = nullptr;

TEST_F(PdfRenderTest, PagesRenderAsPopplerDrawsThemAtTheSameResolution)
{
    CPtr<IPDFDocument> document = Open();
    // Points in page space: the red and the blue fill, the line, the paper.
    const struct {
        int x, y;
        std::uint32_t colour;
    } probes[] = {{144, 144, 0xFF0000}, {400, 550, 0x0000FF}, {300, 700, 0x000000}, {500, 100, 0xFFFFFF},
        {100, 600, 0xFFFFFF}};
    for (int index = 0; index < 2; ++index) {
        CPtr<IPDFPage> page = document->GetPage(index);
        KV::CRect area;
        page->GetRenderRect(area, 100, 1);
        const int width = area.Width(), height = area.Height();
        EXPECT_EQ(index == 0 ? KV::CSize(850, 1100) : KV::CSize(1100, 850), KV::CSize(width, height));
        const int size = page->GetRenderSize(100, 1, 2, area, 3);
        const int stride = (width * 3 + 3) / 4 * 4;
        ASSERT_EQ(size, stride * height);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size), 0);
        EXPECT_EQ(page->Render(100, 1, 2, area, pixels.data(), size, 3), size);
        const CPpm poppler = Poppler(index + 1, 100);
        ASSERT_EQ(poppler.width, width);
        ASSERT_EQ(poppler.height, height);
        CPtr<IPDFCoordsConverter> toPixels = page->CreateCoordsConverter(true, CPDFPageImpl::ResolutionScale(100, 1));
        for (const auto& probe : probes) {
            const KV::CPoint at = toPixels->TransformPoint(probe.x, probe.y);
            ASSERT_TRUE(at.x >= 0 && at.x < width && at.y >= 0 && at.y < height) << probe.x << "," << probe.y;
            const std::uint8_t* p = pixels.data() + static_cast<std::size_t>(at.y) * stride + 3 * at.x;
            const std::uint32_t ours = static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
            EXPECT_EQ(ours, probe.colour) << "page " << index << " at " << probe.x << "," << probe.y;
            EXPECT_EQ(ours, poppler.At(at.x, at.y)) << "page " << index << " at " << probe.x << "," << probe.y;
        }
        // A whole row through the line and the blue fill agrees with poppler.
        const KV::CPoint row = toPixels->TransformPoint(400, 550);
        int differing = 0;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = pixels.data() + static_cast<std::size_t>(row.y) * stride + 3 * x;
            differing += (static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2])
                != poppler.At(x, row.y);
        }
        EXPECT_EQ(differing, 0) << "page " << index;
    }
}

TEST_F(PdfRenderTest, SizesFollowTheColourModelAndAShortBufferIsNotDrawnInto)
{
    CPtr<IPDFDocument> document = Open();
    CPtr<IPDFPage> page = document->GetPage(0);
    // 100 x 50 pixels of the top left corner (y given upwards is swapped).
    const KV::CRect corner(0, 50, 100, 0);
    const int strides[] = {16, 100, 300, 400};
    for (int model = 0; model < 4; ++model) {
        EXPECT_EQ(page->GetRenderSize(100, 1, model, corner, 0), strides[model] * 50) << model;
    }
    // One byte short: the size is answered, and the picture is not drawn (the
    // buffer holds only the white it was cleared to).
    std::vector<std::uint8_t> tooShort(100 * 50 - 1, 0x11);
    EXPECT_EQ(page->Render(100, 1, 1, corner, tooShort.data(), static_cast<int>(tooShort.size()), 0), 100 * 50);
    EXPECT_EQ(std::count(tooShort.begin(), tooShort.end(), 0xFF), static_cast<long>(tooShort.size()));
    // The red fill in grey and in one bit a pixel: a 10 x 10 corner of it,
    // (72, 72) to (216, 216) in page space, y upwards: pixels 100 to 300 of
    // 1100 from the bottom.
    const KV::CRect red(110, 990, 120, 980);
    std::vector<std::uint8_t> grey(10 * 12, 0);
    std::vector<std::uint8_t> mono(4 * 10, 0);
    page->Render(100, 1, 1, red, grey.data(), static_cast<int>(grey.size()), 0);
    page->Render(100, 1, 0, red, mono.data(), static_cast<int>(mono.size()), 0);
    EXPECT_EQ(grey[0], 76) << "red at Rec. 601 luma";
    EXPECT_EQ(mono[0], 0x00) << "dark pixels are 0 bits";
    // A map that turns the page a quarter (not a scale and a shift): the red
    // fill's centre lands at (200, 200), the blue one's at (764, 555).
    const rational64 s(100, 72);
    const CRationalMatrix turn{0, s, -s, 0, 1100, 0};
    const KV::CRect turned(0, 850, 1100, 0);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(page->GetRenderSize(true, turn, 2, turned, 0)), 0);
    page->Render(true, turn, 2, turned, rgb.data(), static_cast<int>(rgb.size()), 0);
    const auto colourAt = [&](int x, int y) {
        const std::uint8_t* p = rgb.data() + static_cast<std::size_t>(y) * 3300 + 3 * x;
        return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(colourAt(200, 200), 0xFF0000u);
    EXPECT_EQ(colourAt(764, 555), 0x0000FFu);
    EXPECT_EQ(colourAt(50, 50), 0xFFFFFFu);
    // A model outside 0-3 is the caller's fault.
    EXPECT_EQ(Outcome([&] { page->GetRenderSize(100, 1, 4, corner, 0); }), "internal");
}

// The library holds a file in blocks of 32 KiB: in a file of several blocks,
// objects and lines that straddle them read as in a small file (the second
// page's quarter turn comes after them), and the renderer gets the file whole.
TEST_F(PdfRenderTest, AFileOfManyBlocksOpensAndRendersWhole)
{
    std::string padding;
    for (int i = 0; i < 30000; ++i) {
        padding += std::to_string(i) + (i % 20 == 19 ? "\r\n" : " ");
    }
    const std::string bytes = HandWrittenPdf::FromObjects({"<< /Type /Catalog /Pages 2 0 R /Padding [" + padding + "] >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Contents 5 0 R >>",
        HandWrittenPdf::Stream("1 0 0 rg 72 72 144 144 re f\n")});
    ASSERT_GT(bytes.size(), 4u * 32768u);
    const QString large = folder->filePath(QStringLiteral("large.pdf"));
    WriteAll(large, QByteArray::fromStdString(bytes));
    CPtr<CPDFDocumentHolder> holder(new CPDFDocumentHolder(Wide(large), CUnicodeString()));
    CPtr<IPDFDocument> document(holder->GetDocument());
    ASSERT_EQ(document->GetPageCount(), 2);
    KV::CRect area;
    document->GetPage(1)->GetRenderRect(area, 100, 1);
    EXPECT_EQ(KV::CSize(area.Width(), area.Height()), KV::CSize(1100, 850));
    // The red fill's corner, (72, 72) in page space, 100 to 300 pixels up from the bottom.
    CPtr<IPDFPage> page = document->GetPage(0);
    const KV::CRect red(110, 990, 120, 980);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(page->GetRenderSize(100, 1, 2, red, 0)), 0);
    page->Render(100, 1, 2, red, rgb.data(), static_cast<int>(rgb.size()), 0);
    EXPECT_EQ((std::vector<std::uint8_t>{rgb[0], rgb[1], rgb[2]}), (std::vector<std::uint8_t>{255, 0, 0}));
}

} // namespace
