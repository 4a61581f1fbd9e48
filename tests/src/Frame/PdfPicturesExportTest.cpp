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
#include <QFontDatabase>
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
        KV::CPtr<Image::IImage> image = WhitePagePicture();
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

// A CID-keyed CFF face (made here with fontTools: Adobe-Identity-0, boxes with
// one, two and three holes for three CJK characters) goes out as a
// CIDFontType0C program with the program's own CIDs, whole and as a subset:
// qpdf finds nothing to warn of, pdffonts lists it embedded, pdftotext reads
// the text and pdftoppm draws the three shapes the editor does.
TEST_F(PdfPicturesExport, ACidKeyedCffFaceIsEmbeddedWithItsOwnCids)
{
    const QString face = Path("cid.otf");
    const QString script = QStringLiteral(R"PY(import sys, struct
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib import newTable
# A CID-keyed CFF face (Adobe-Identity-0) with four glyphs: .notdef and three
# box shapes at CIDs 1, 2, 3 for U+65E5, U+672C, U+8A9E, and a space.
def index(items):
    if not items: return b'\0\0'
    out = struct.pack('>HB', len(items), 4)
    off = 1; offs = [off]
    for it in items: off += len(it); offs.append(off)
    out += b''.join(struct.pack('>I', o) for o in offs)
    return out + b''.join(items)
def num(v): return b'\x1d' + struct.pack('>i', v)
def op(*b): return bytes(b)
def box(w, x0, y0, x1, y1, holes):
    pen = T2CharStringPen(w, None)
    pen.moveTo((x0, y0)); pen.lineTo((x1, y0)); pen.lineTo((x1, y1)); pen.lineTo((x0, y1)); pen.closePath()
    for i in range(holes):
        hx = x0 + 100 + i * 250
        pen.moveTo((hx, y0 + 150)); pen.lineTo((hx, y1 - 150)); pen.lineTo((hx + 120, y1 - 150)); pen.lineTo((hx + 120, y0 + 150)); pen.closePath()
    cs = pen.getCharString(); cs.compile(); return cs.bytecode
glyphs = [box(1000, 50, 0, 950, 800, 0), box(500, 0, 0, 0, 0, 0), box(1000, 50, -100, 950, 800, 1), box(1000, 50, -100, 950, 800, 2), box(1000, 50, -100, 950, 800, 3)]
glyphs[1] = b'\x8b\x0e'  # space: width default, endchar
cids = [0, 1, 1000, 2000, 3000]
strings = [b'Adobe', b'Identity']
private = num(1000) + op(20) + num(0) + op(21)
def top(charset, fdselect, charstrings, fdarray):
    return (num(391) + num(392) + num(0) + op(12, 30) + num(4000) + op(12, 34) + num(charset) + op(15)
            + num(fdselect) + op(12, 37) + num(charstrings) + op(17) + num(fdarray) + op(12, 36))
header = bytes([1, 0, 4, 4])
name = index([b'TestCid-Regular'])
topsize = len(index([top(0, 0, 0, 0)]))
strs = index(strings); gsubrs = index([])
charset = bytes([0]) + b''.join(struct.pack('>H', c) for c in cids[1:])
fdselect = bytes([3]) + struct.pack('>H', 1) + struct.pack('>HB', 0, 0) + struct.pack('>H', len(glyphs))
cs = index(glyphs)
at = len(header) + len(name) + topsize + len(strs) + len(gsubrs)
charsetAt = at; at += len(charset)
fdselectAt = at; at += len(fdselect)
csAt = at; at += len(cs)
fdArrayAt = at
fd = lambda privAt: num(len(private)) + num(privAt) + op(18)
fdarr_len = len(index([fd(0)]))
privAt = fdArrayAt + fdarr_len
fdarr = index([fd(privAt)])
cff = header + name + index([top(charsetAt, fdselectAt, csAt, fdArrayAt)]) + strs + gsubrs + charset + fdselect + cs + fdarr + private
names = ['.notdef', 'cid00001', 'cid01000', 'cid02000', 'cid03000']
fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({0x20: 'cid00001', 0x65E5: 'cid01000', 0x672C: 'cid02000', 0x8A9E: 'cid03000'})
fb.setupCFF('TestCid-Regular', {'FullName': 'Test Cid'}, {n: T2CharStringPen(1000, None).getCharString() for n in names}, {})
fb.setupHorizontalMetrics({'.notdef': (1000, 50), 'cid00001': (500, 0), 'cid01000': (1000, 50), 'cid02000': (1000, 50), 'cid03000': (1000, 50)})
fb.setupHorizontalHeader(ascent=880, descent=-120)
fb.setupNameTable({'familyName': 'Test Cid', 'styleName': 'Regular', 'psName': 'TestCid-Regular'})
fb.setupOS2(sTypoAscender=880, sTypoDescender=-120, usWinAscent=880, usWinDescent=120, ulCodePageRange1=(1 << 17) | (1 << 18) | 1, fsType=0, ulUnicodeRange2=(1 << 27) | (1 << 16) | (1 << 17))
fb.setupPost()
table = newTable('CFF ')
table.decompile(cff, fb.font)
fb.font['CFF '] = table
fb.save(sys.argv[1])
)PY");
    const CToolRun made = RunTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, face});
    ASSERT_EQ(made.exitCode, 0) << made.errors.toStdString();
    const int id = QFontDatabase::addApplicationFont(face);
    ASSERT_GE(id, 0);
    const std::u16string typed = u"\u65E5\u672C\u8A9E";
    const KV::CRect line(100, 100, 1600, 300);
    AddText(line, typed, u"Test Cid");
    for (const bool pdfa : {false, true}) {
        for (const int embedding : {CPdfExportSettings::FEM_EmbedSubset, CPdfExportSettings::FEM_EmbedFull}) {
            SCOPED_TRACE(std::to_string(embedding) + (pdfa ? " PDF/A" : ""));
            CPdfExportSettings settings;
            settings.isWriteThumbnails = false;
            settings.fontEmbeddingMode = embedding;
            settings.isPdfa = pdfa;
            ASSERT_NO_THROW(Export(settings));
            const QString check = Run(QStringLiteral("qpdf"), {QStringLiteral("--check"), Target()});
            EXPECT_FALSE(check.contains(QStringLiteral("WARNING"))) << check.toStdString();
            const QString fonts = Run(QStringLiteral("pdffonts"), {Target()});
            EXPECT_TRUE(fonts.contains(QRegularExpression(QStringLiteral("TestCid-Regular +CID Type 0C +Identity-H +yes %1 +yes")
                                                              .arg(embedding == CPdfExportSettings::FEM_EmbedSubset ? "yes" : "no "))))
                << fonts.toStdString();
            const QString text = Run(QStringLiteral("pdftotext"),
                {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), Target(), QStringLiteral("-")});
            EXPECT_EQ(text.trimmed(), QString::fromStdU16String(typed));
            const QImage shown = Poppler(line, 300);
            const std::vector<int> drawn = InkShapes(shown);
            EXPECT_EQ(drawn.size(), InkShapes(Editor(line, 300)).size());
            EXPECT_EQ(drawn.size(), 3u);
        }
    }
    QFontDatabase::removeApplicationFont(id);
}

} // namespace pdfpicturestest
