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

// The box of a picture's dark pixels.
QRect InkBox(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// The separate shapes of ink (dark pixels that touch, side or corner): their
// sizes in pixels.
std::vector<int> InkShapes(const QImage& image)
{
    std::vector<std::vector<bool>> seen(static_cast<std::size_t>(image.height()),
        std::vector<bool>(static_cast<std::size_t>(image.width()), false));
    const auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    std::vector<int> shapes;
    for (int y0 = 0; y0 < image.height(); ++y0) {
        for (int x0 = 0; x0 < image.width(); ++x0) {
            if (seen[y0][x0] || !dark(x0, y0)) {
                continue;
            }
            std::vector<QPoint> stack{QPoint(x0, y0)};
            seen[y0][x0] = true;
            int count = 0;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                ++count;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = p.x() + dx;
                        const int y = p.y() + dy;
                        if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && !seen[y][x] && dark(x, y)) {
                            seen[y][x] = true;
                            stack.emplace_back(x, y);
                        }
                    }
                }
            }
            shapes.push_back(count);
        }
    }
    return shapes;
}

class PdfPicturesExport : public ShellEditingFixture {
protected:
    void SetUp() override
    {
        ShellEditingFixture::SetUp();
        Image::RegisterImageLibrary();
    }

    QString Target() const { return Path("pictures.pdf"); }

    // A static text of one line at 20 points in a face.
    void AddText(const KV::CRect& rect, const std::u16string& text, const char16_t* face)
    {
        CBoxPresentation* shown = AddBlock(BT_StaticText, rect);
        auto* part = dynamic_cast<CStaticText*>(shown->GetBlock());
        ASSERT_NE(part, nullptr);
        part->SetText(text.c_str());
        for (const KV::CPtr<CFormatedParagraph>& paragraph : part->GetFormatedText()->GetParagraphs()) {
            ChangeCharFormats(paragraph->GetChars(), [&](CCharFormatInfoImpl& format) {
                format.SetFontName(face);
                format.SetFontSize(20);
            });
        }
    }
    QString Run(const QString& program, const QStringList& arguments)
    {
        const CToolRun run = RunTool(program, arguments);
        EXPECT_EQ(run.exitCode, 0) << program.toStdString() << ": " << run.errors.toStdString();
        return QString::fromUtf8(run.output + run.errors);
    }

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


// Texts in OpenType faces with CFF outlines go out as CFF programs (Type1C),
// whole, as subsets and in PDF/A, or named only: qpdf finds nothing to warn
// of, pdffonts lists each face as embedded, pdftotext reads the texts and
// pdftoppm draws them as the editor does.
TEST_F(PdfPicturesExport, TextsInFacesWithCffOutlinesAreEmbeddedAsCff)
{
    const std::u16string texts[] = {u"Gr\u00F6\u00DFe fa\u00E7ade 123", u"\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440"};
    const char16_t* faces[] = {u"Nimbus Sans", u"Nimbus Roman"};
    std::vector<KV::CRect> lines;
    for (const char16_t* face : faces) {
        for (const std::u16string& text : texts) {
            const int top = 100 + static_cast<int>(lines.size()) * 200;
            lines.emplace_back(100, top, 1600, top + 150);
            AddText(lines.back(), text, face);
        }
    }
    struct Case {
        const char* name;
        int embedding;
        bool pdfa;
        const char* columns; // pdffonts' type and emb, sub, uni columns
    };
    for (const Case& c : std::vector<Case>{{"subsets", CPdfExportSettings::FEM_EmbedSubset, false, "Type 1C +Custom +yes yes yes"},
             {"subsets in PDF/A", CPdfExportSettings::FEM_EmbedSubset, true, "Type 1C +Custom +yes yes yes"},
             {"whole", CPdfExportSettings::FEM_EmbedFull, false, "Type 1C +Custom +yes no  yes"},
             {"named only", CPdfExportSettings::FEM_DontEmbed, false, "Type 1 +Custom +no  no"}}) {
        SCOPED_TRACE(c.name);
        CPdfExportSettings settings;
        settings.isWriteThumbnails = false;
        settings.fontEmbeddingMode = c.embedding;
        settings.isPdfa = c.pdfa;
        ASSERT_NO_THROW(Export(settings));
        ASSERT_TRUE(QFile::exists(Target()));
        const QString check = Run(QStringLiteral("qpdf"), {QStringLiteral("--check"), Target()});
        EXPECT_FALSE(check.contains(QStringLiteral("WARNING"))) << check.toStdString();
        const QStringList fonts =
            Run(QStringLiteral("pdffonts"), {Target()}).split(u'\n', Qt::SkipEmptyParts).mid(2);
        // A face for the Latin text and one for the Cyrillic, of each family.
        EXPECT_EQ(fonts.size(), 4) << fonts.join(u'\n').toStdString();
        for (const QString& font : fonts) {
            // PDF/A sends the Cyrillic to a composite font.
            EXPECT_TRUE(font.contains(QRegularExpression(QString::fromLatin1(c.columns)))
                || (c.pdfa && font.contains(QRegularExpression(QStringLiteral("CID Type 0C +Identity-H +yes yes yes")))))
                << font.toStdString();
            EXPECT_TRUE(font.contains(QStringLiteral("Nimbus"))) << font.toStdString();
            if (c.embedding == CPdfExportSettings::FEM_EmbedSubset) {
                EXPECT_TRUE(font.contains(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+")))) << font.toStdString();
            }
        }
        const QString text = Run(QStringLiteral("pdftotext"),
            {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), Target(), QStringLiteral("-")});
        for (const std::u16string& typed : texts) {
            EXPECT_EQ(text.count(QString::fromStdU16String(typed)), 2) << text.toStdString();
        }
        for (const KV::CRect& line : lines) {
            SCOPED_TRACE(line.top);
            // As many separate shapes as the page shows (no glyph left out,
            // none drawn as an empty box), spread as wide.
            const QImage shown = Poppler(line, 300);
            const QImage editor = Editor(line, 300);
            EXPECT_EQ(InkShapes(shown).size(), InkShapes(editor).size());
            EXPECT_NEAR(InkBox(shown).width(), InkBox(editor).width(), InkBox(editor).width() / 8);
        }
    }
}

} // namespace pdfpicturestest
