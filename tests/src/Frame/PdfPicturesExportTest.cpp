// The PDF export's pages as the readers draw them, held against the editor's
// own picture of the page: barcode bars at print resolutions, and texts in
// OpenType faces with CFF outlines, embedded every way the export offers.
#include "ShellEditingFixture.h"

#include "Export/Pdf/PDFExportSettings.h"
#include "Export/Pdf/PDFExporter.h"
#include "Form/Blocks/BarcodeBlock.h"
#include "Form/Blocks/StaticText.h"
#include "Layout/XvmPictureSource.h"
#include "TextLayout/FormatedText.h"
#include "image/ImageLibrary.h"

#include "../../support/ToolRun.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <cmath>
#include <string>
#include <vector>

namespace pdfpicturestest {

using testsupport::CToolRun;
using testsupport::RunTool;

// The runs of dark pixels along one row of the area: their widths in pixels.
std::vector<int> DarkRuns(const QImage& image, int y)
{
    std::vector<int> runs;
    int run = 0;
    for (int x = 0; x < image.width(); ++x) {
        if (qGray(image.pixel(x, y)) < 128) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run > 0) {
        runs.push_back(run);
    }
    return runs;
}

class PdfPicturesExport : public ShellEditingFixture {
protected:
    void SetUp() override
    {
        ShellEditingFixture::SetUp();
        Image::RegisterImageLibrary();
    }

    QString Target() const { return Path("pictures.pdf"); }

    // The page on a white page picture, as the export command writes it,
    // published (no draft edging), which locks it.
    void Export(const CPdfExportSettings& settings)
    {
        Page()->SetPageDefId(u"0123456789");
        const KV::CSize size = Page()->GetSize();
        QImage white(size.cx, size.cy, QImage::Format_RGB32);
        white.fill(Qt::white);
        const int perMetre = static_cast<int>(Page()->GetResolution() / 0.0254 + 0.5);
        white.setDotsPerMeterX(perMetre);
        white.setDotsPerMeterY(perMetre);
        ASSERT_TRUE(white.save(Path("white.png")));
        auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
        KV::CPtr<Image::IImageFile> file = services->OpenImageFile(KV::CUnicodeString::FromQString(Path("white.png")));
        KV::CPtr<Image::IImage> image = file->GetPage(0)->GetImage();
        CPDFExporter exporter(KV::CUnicodeString::FromQString(Target()), 1, nullptr, &settings, nullptr);
        exporter.AddPage(image.Ptr(), Page());
        exporter.Close();
    }

    // A part of the page (in dots) at a resolution, as pdftoppm draws it and
    // as the editor draws it for printing.
    QImage Poppler(const KV::CRect& part, int dpi)
    {
        const double k = static_cast<double>(dpi) / Page()->GetResolution();
        const CToolRun run = RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-x"), QString::number(std::lround(part.left * k)),
                QStringLiteral("-y"), QString::number(std::lround(part.top * k)), QStringLiteral("-W"),
                QString::number(std::lround(part.Width() * k)), QStringLiteral("-H"),
                QString::number(std::lround(part.Height() * k)), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                Target(), Path("poppler")});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        return QImage(Path("poppler.png"));
    }
    QImage Editor(const KV::CRect& part, int dpi)
    {
        const KV::rational scale(dpi, Page()->GetResolution());
        const double k = static_cast<double>(dpi) / Page()->GetResolution();
        QImage image(static_cast<int>(std::lround(part.Width() * k)), static_cast<int>(std::lround(part.Height() * k)),
            QImage::Format_RGB32);
        image.fill(Qt::white);
        const KV::CSize size = Page()->GetSize();
        RunInHiddenPageView(Page(), static_cast<int>(std::lround(size.cx * k)), static_cast<int>(std::lround(size.cy * k)),
            [&](CBoxPageView& view) {
                DrawPageAsPrintedInto(view, image, scale, static_cast<int>(std::lround(part.left * k)),
                    static_cast<int>(std::lround(part.top * k)));
            });
        return image;
    }
};

// A barcode is read by a machine: at 300 and 600 dots per inch each bar that
// pdftoppm draws is as wide as in the editor's picture, within a pixel.
TEST_F(PdfPicturesExport, BarcodeBarsKeepTheirWidthsAtPrintResolutions)
{
    // A barcode's size is its symbol's.
    KV::CPtr<IBlock> block = Page()->CreateBlockInRect(BT_Barcode, KV::CRect(150, 150, 1350, 650));
    auto* barcode = KV::CheckCast<CBarcodeBlock>(block.Ptr());
    CPdfExportSettings settings;
    settings.isWriteThumbnails = false;
    Export(settings);
    const KV::CRect box = barcode->GetBoundingRect();
    const int middle = barcode->GetQuietZone().cy + barcode->GetBarHeight() / 2;
    for (const int dpi : {300, 600}) {
        SCOPED_TRACE(dpi);
        const QImage poppler = Poppler(box, dpi);
        const QImage editor = Editor(box, dpi);
        ASSERT_FALSE(poppler.isNull());
        const int y = middle * dpi / Page()->GetResolution();
        const std::vector<int> drawn = DarkRuns(poppler, y);
        const std::vector<int> expected = DarkRuns(editor, y);
        ASSERT_EQ(expected.size(), 30u);
        ASSERT_EQ(drawn.size(), expected.size());
        int drawnInk = 0;
        int expectedInk = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_LE(std::abs(drawn[i] - expected[i]), 1) << "bar " << i << ": " << drawn[i] << " against " << expected[i];
            drawnInk += drawn[i];
            expectedInk += expected[i];
        }
        // Edges may round either way, but not all of them one way: a bar
        // widened by an outline a pixel wide is a pixel too wide every time.
        EXPECT_LE(std::abs(drawnInk - expectedInk), static_cast<int>(drawn.size()) / 2)
            << drawnInk << " pixels of bars against " << expectedInk;
    }
}

} // namespace pdfpicturestest
