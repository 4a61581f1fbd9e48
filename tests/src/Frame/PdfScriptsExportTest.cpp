// Texts of a page in many scripts exported to PDF in text mode, read back by
// the programs a user reads them with: poppler's pdftotext and pdftoppm, and
// pdf.js under node; the pictures are held against the page as the editor
// draws it.
#include "ShellEditingFixture.h"

#include "Export/Pdf/PDFExportSettings.h"
#include "Export/Pdf/PDFExporter.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/StaticText.h"
#include "Layout/XvmPictureSource.h"
#include "TextLayout/FormatedText.h"
#include "image/ImageLibrary.h"

#include "../../support/PdfJs.h"
#include "../../support/ToolRun.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace pdfscriptstest {

using testsupport::CToolRun;
using testsupport::RunPdfJs;
using testsupport::RunTool;

// Dark pixels of one picture with none of the other's within a pixel, as a
// share of the dark pixels of both, once the ink of b is moved onto a's (the
// two may place a line a few pixels apart): 0 when the two show the same
// shapes, far above when one shows an empty box where the other has a letter.
// The ink is moved by its box and then by up to two pixels more each way,
// the best match counting: a single pixel of a thin stroke that one reader
// shades dark and the other light moves the box, not the shapes.
double InkDifference(const QImage& a, const QImage& b, const QRect& area)
{
    const auto dark = [](const QImage& image, int x, int y) {
        return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qGray(image.pixel(x, y)) < 128;
    };
    const auto inkBox = [&](const QImage& image) {
        QRect box;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (dark(image, x, y)) {
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        return box;
    };
    const QRect boxA = inkBox(a);
    const QRect boxB = inkBox(b);
    if (boxA.isEmpty() || boxB.isEmpty()) {
        return 1.0;
    }
    constexpr int Slack = 2;
    const QPoint boxShift = boxB.topLeft() - boxA.topLeft();
    // Each picture's dark pixels and those within a pixel of one, over a's
    // box widened by the slack and the margin, b's taken where they meet a's.
    const QRect window = boxA.adjusted(-2 - Slack, -2 - Slack, 2 + Slack, 2 + Slack);
    const auto mask = [&](const QImage& image, QPoint offset) {
        std::vector<char> ink(static_cast<std::size_t>(window.width() * window.height()));
        std::vector<char> near(ink.size());
        for (int y = 0; y < window.height(); ++y) {
            for (int x = 0; x < window.width(); ++x) {
                const int px = window.left() + x + offset.x();
                const int py = window.top() + y + offset.y();
                ink[static_cast<std::size_t>(y * window.width() + x)] = dark(image, px, py) ? 1 : 0;
                bool any = false;
                for (int dy = -1; dy <= 1 && !any; ++dy) {
                    for (int dx = -1; dx <= 1 && !any; ++dx) {
                        any = dark(image, px + dx, py + dy);
                    }
                }
                near[static_cast<std::size_t>(y * window.width() + x)] = any ? 1 : 0;
            }
        }
        return std::make_pair(ink, near);
    };
    const auto [inkA, nearA] = mask(a, QPoint(0, 0));
    const auto [inkB, nearB] = mask(b, boxShift);
    double best = 1.0;
    for (int sy = -Slack; sy <= Slack; ++sy) {
        for (int sx = -Slack; sx <= Slack; ++sx) {
            int ink = 0;
            int unmatched = 0;
            for (int y = Slack; y < window.height() - Slack; ++y) {
                for (int x = Slack; x < window.width() - Slack; ++x) {
                    const auto at = static_cast<std::size_t>(y * window.width() + x);
                    const auto moved = static_cast<std::size_t>((y + sy) * window.width() + x + sx);
                    const bool inA = inkA[at] != 0;
                    const bool inB = inkB[moved] != 0;
                    ink += (inA ? 1 : 0) + (inB ? 1 : 0);
                    unmatched += (inA && nearB[moved] == 0 ? 1 : 0) + (inB && nearA[at] == 0 ? 1 : 0);
                }
            }
            if (ink > 0) {
                best = std::min(best, static_cast<double>(unmatched) / ink);
            }
        }
    }
    return best;
}

// A shape of ink: dark pixels that touch, side or corner, in the area's own
// coordinates, with the mean x of its pixels.
struct CInkShape {
    QRect box;
    double centreX;
};

// The separate shapes of ink in the area, in the order their first pixels
// stand, row by row.
std::vector<CInkShape> InkShapes(const QImage& image, const QRect& area)
{
    std::vector<std::vector<bool>> seen(static_cast<std::size_t>(area.height()),
        std::vector<bool>(static_cast<std::size_t>(area.width()), false));
    const auto dark = [&](int x, int y) { return qGray(image.pixel(area.left() + x, area.top() + y)) < 128; };
    std::vector<CInkShape> shapes;
    for (int y0 = 0; y0 < area.height(); ++y0) {
        for (int x0 = 0; x0 < area.width(); ++x0) {
            if (seen[y0][x0] || !dark(x0, y0)) {
                continue;
            }
            std::vector<QPoint> stack{QPoint(x0, y0)};
            seen[y0][x0] = true;
            QRect box;
            double sumX = 0;
            int count = 0;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                box |= QRect(p, QSize(1, 1));
                sumX += p.x();
                ++count;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = p.x() + dx;
                        const int y = p.y() + dy;
                        if (x >= 0 && y >= 0 && x < area.width() && y < area.height() && !seen[y][x] && dark(x, y)) {
                            seen[y][x] = true;
                            stack.emplace_back(x, y);
                        }
                    }
                }
            }
            shapes.push_back({box, sumX / count});
        }
    }
    return shapes;
}

class PdfScriptsExport : public ShellEditingFixture {
protected:
    void SetUp() override
    {
        ShellEditingFixture::SetUp();
        Image::RegisterImageLibrary();
    }

    QString Target() const { return Path("scripts.pdf"); }

    // A static text of one line at 20 points (or size), in a face or the
    // default one.
    void AddText(const KV::CRect& rect, const std::u16string& text, const char16_t* face, int size = 20)
    {
        CBoxPresentation* shown = AddBlock(BT_StaticText, rect);
        auto* part = dynamic_cast<CStaticText*>(shown->GetBlock());
        ASSERT_NE(part, nullptr);
        part->SetText(text.c_str());
        for (const KV::CPtr<CFormatedParagraph>& paragraph : part->GetFormatedText()->GetParagraphs()) {
            ChangeCharFormats(paragraph->GetChars(), [&](CCharFormatInfoImpl& format) {
                if (face != nullptr) {
                    format.SetFontName(face);
                }
                format.SetFontSize(size);
            });
        }
    }

    // The page in text mode on a white page picture, as the export command
    // writes it, with the system's fonts or the standard ones, and with an
    // interactive form when a description is given.
    void Export(int fontMode = CPdfExportSettings::FM_UseFontsFromIText,
        int embedding = CPdfExportSettings::FEM_EmbedSubset, bool pdfa = false,
        const CPdfFormDescription* form = nullptr)
    {
        KV::CPtr<Image::IImage> image = WhitePagePicture();
        CPdfExportSettings settings;
        settings.isWriteThumbnails = false;
        settings.fontMode = fontMode;
        settings.fontEmbeddingMode = embedding;
        settings.isPdfa = pdfa;
        CPDFExporter exporter(KV::CUnicodeString::FromQString(Target()), 1, form, &settings, nullptr);
        exporter.AddPage(image.Ptr(), Page());
        exporter.Close();
    }

    // pdftoppm's picture of the page at the page's own resolution, a dot a
    // pixel, as the editor's picture of the page is.
    QImage Poppler()
    {
        const CToolRun run = RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(Page()->GetResolution()), QStringLiteral("-png"),
                QStringLiteral("-singlefile"), Target(), Path("poppler")});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        return QImage(Path("poppler.png"));
    }
    // Ghostscript's picture of the page, as pdftoppm's.
    QImage Ghostscript()
    {
        const CToolRun run = RunTool(QStringLiteral("gs"),
            {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"), QStringLiteral("-dSAFER"),
                QStringLiteral("-sDEVICE=png16m"), QStringLiteral("-dTextAlphaBits=4"),
                QStringLiteral("-r%1").arg(Page()->GetResolution()), QStringLiteral("-sOutputFile=") + Path("gs.png"),
                Target()});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        return QImage(Path("gs.png"));
    }
    // pdf.js's picture of the page, as pdftoppm's (tests/js/render.mjs).
    QImage PdfJs()
    {
        const CToolRun run =
            RunPdfJs(QStringLiteral("render"), {Target(), QString::number(Page()->GetResolution()), Path("pdfjs.png")});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        return QImage(Path("pdfjs.png"));
    }
    // What pdf.js's text layer reads of the page: its items' strings,
    // trimmed, the empty ones left out (tests/js/text.mjs).
    QStringList PdfJsItems()
    {
        const CToolRun run = RunPdfJs(QStringLiteral("text"), {Target()});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        QStringList items;
        for (const QJsonValue& item : QJsonDocument::fromJson(run.output).object()[QStringLiteral("pages")][0].toArray()) {
            if (!item.toString().trimmed().isEmpty()) {
                items.append(item.toString().trimmed());
            }
        }
        return items;
    }
    // What a reader of pdf.js's viewer gets of the page's text, line by line:
    // the items' strings one after the other, the spaces pdf.js puts between
    // items that stand apart included, a line ending after each item that
    // ends a line (tests/js/text.mjs), the lines trimmed, the empty ones left
    // out.
    QStringList PdfJsLines()
    {
        const CToolRun run = RunPdfJs(QStringLiteral("text"), {Target()});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        QStringList lines;
        const QString text = QJsonDocument::fromJson(run.output).object()[QStringLiteral("texts")][0].toString();
        for (const QString& line : text.split(u'\n')) {
            if (!line.trimmed().isEmpty()) {
                lines.append(line.trimmed());
            }
        }
        return lines;
    }
    QImage Editor()
    {
        const KV::CSize size = Page()->GetSize();
        return RenderPageRectScaled(Page(), KV::CRect(0, 0, size.cx, size.cy), 1);
    }

    // A line of text in a face (the default one for none).
    struct CLine {
        std::u16string text;
        const char16_t* face;
    };
    // Each line a static text of its own, 300 dots below the one before, on a
    // page without draft edging; the lines' rectangles.
    std::vector<KV::CRect> AddLines(const std::vector<CLine>& texts)
    {
        std::vector<KV::CRect> lines;
        for (const CLine& line : texts) {
            const int top = 100 + static_cast<int>(lines.size()) * 300;
            lines.emplace_back(100, top, 2300, top + 200);
            AddText(lines.back(), line.text, line.face);
        }
        Page()->SetPageDefId(u"0123456789");
        return lines;
    }
    // The ways the faces of shaped text are embedded.
    struct CEmbedding {
        const char* name;
        int embedding;
        bool pdfa;
    };
    static constexpr CEmbedding everyEmbedding[] = {{"subsets", CPdfExportSettings::FEM_EmbedSubset, false},
        {"whole faces", CPdfExportSettings::FEM_EmbedFull, false}, {"PDF/A", CPdfExportSettings::FEM_EmbedSubset, true}};
    // Exports the page so, and expects qpdf to take the file.
    void ExportCheckedAs(const CEmbedding& way)
    {
        Export(CPdfExportSettings::FM_UseFontsFromIText, way.embedding, way.pdfa);
        const CToolRun check = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), Target()});
        EXPECT_EQ(check.exitCode, 0) << check.output.toStdString() << check.errors.toStdString();
    }
    // pdftoppm's, ghostscript's and pdf.js's pictures of each line show what
    // the editor's does.
    void ExpectPicturesShowThePage(const QImage& editor, const std::vector<KV::CRect>& lines)
    {
        const QImage pictures[] = {Poppler(), Ghostscript(), PdfJs()};
        const char* readers[] = {"pdftoppm", "ghostscript", "pdf.js"};
        for (std::size_t r = 0; r < std::size(pictures); ++r) {
            ASSERT_EQ(pictures[r].width(), editor.width()) << readers[r];
            for (const KV::CRect& line : lines) {
                const QRect area(line.left, line.top, line.Width(), line.Height());
                EXPECT_LE(InkDifference(editor, pictures[r], area), 0.02) << readers[r] << " line at " << line.top;
            }
        }
    }

    // pdftotext's lines of the page, without the marks it puts around
    // right-to-left runs: in content order (raw), or in the reading order it
    // works out from where the letters stand.
    QStringList Lines(bool raw = true)
    {
        QStringList arguments{QStringLiteral("-enc"), QStringLiteral("UTF-8"), Target(), QStringLiteral("-")};
        if (raw) {
            arguments.prepend(QStringLiteral("-raw"));
        }
        const CToolRun run = RunTool(QStringLiteral("pdftotext"), arguments);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        QString text = QString::fromUtf8(run.output);
        text.remove(QRegularExpression(QStringLiteral("[\\x{202A}-\\x{202E}\\x{200E}\\x{200F}\\f]")));
        QStringList lines;
        for (const QString& line : text.split(u'\n')) {
            if (!line.trimmed().isEmpty()) {
                lines.append(line.trimmed());
            }
        }
        return lines;
    }
};

// The brackets of a line from left to right, each as the side it opens
// towards ('R' for a bracket drawn as '(', 'L' for one drawn as ')'): the
// tallest glyphs of the line (brackets reach from above the capitals to below
// the base line), each opening away from where most of its ink lies.
QString BracketSides(const QImage& image, const QRect& area)
{
    std::vector<CInkShape> glyphs = InkShapes(image, area);
    int tallest = 0;
    for (const CInkShape& glyph : glyphs) {
        tallest = std::max(tallest, glyph.box.height());
    }
    std::sort(glyphs.begin(), glyphs.end(), [](const CInkShape& a, const CInkShape& b) { return a.box.left() < b.box.left(); });
    QString sides;
    for (const CInkShape& glyph : glyphs) {
        if (glyph.box.height() * 10 >= tallest * 9) {
            sides += glyph.centreX < glyph.box.left() + (glyph.box.width() - 1) / 2.0 ? u'R' : u'L';
        }
    }
    return sides;
}

// Each bracket pair in Hebrew and Arabic lines, mixed with numbers and Latin
// and all right to left: a bracket opens towards the text it encloses in the
// PDF's picture as on the page, and the text reads each pair around its word
// as typed.
TEST_F(PdfScriptsExport, BracketsOfRightToLeftTextOpenTowardsWhatTheyEnclose)
{
    const std::u16string texts[] = {
        u"123 (\u05D1\u05D3\u05D9\u05E7\u05D4) \u05E2\u05D1\u05E8\u05D9\u05EA "
        u"[\u05D0\u05D1] {\u05D2\u05D3} <\u05D2> abc [x]",
        u"\u0639\u0631\u0628\u064A (\u0643\u062A\u0627\u0628) [\u0646\u0635] "
        u"{\u0643\u0644\u0645\u0629} <\u0642\u0644\u0645>",
        // Right to left from the first letter to the last, so that every
        // bracket stands in the right-to-left run and is drawn mirrored.
        u"\u05E2\u05D1\u05E8\u05D9\u05EA (\u05D1\u05D3\u05D9\u05E7\u05D4) [\u05D0\u05D1] {\u05D2\u05D3} "
        u"<\u05E1\u05E4\u05E8> \u05E2\u05DE\u05D5\u05D3",
        u"\u0639\u0631\u0628\u064A (\u0643\u062A\u0628) [\u0646\u0635] {\u0643\u0644\u0645\u0629} "
        u"<\u0642\u0644\u0645> \u0628\u064A\u062A",
    };
    std::vector<KV::CRect> lines;
    for (const std::u16string& text : texts) {
        const int top = 100 + static_cast<int>(lines.size()) * 300;
        lines.emplace_back(100, top, 2300, top + 150);
        AddText(lines.back(), text, u"DejaVu Sans");
    }
    Page()->SetPageDefId(u"0123456789"); // no draft edging
    Export();
    // In content order the Hebrew line's left-to-right parentheses enclose
    // their word, as the page shows them: pdf.js's viewer keeps that order.
    // (poppler's raw text joins a bracket that touches a right-to-left word
    // into the word and so moves it.)
    const QStringList raw = Lines();
    ASSERT_EQ(raw.size(), 4) << raw.join(u'\n').toStdString();
    const QStringList viewer = PdfJsLines();
    ASSERT_FALSE(viewer.isEmpty());
    for (const QString& pair : {QString::fromStdU16String(u"(\u05D1\u05D3\u05D9\u05E7\u05D4)"), QStringLiteral("[x]")}) {
        const QRegularExpression pattern(QRegularExpression::escape(pair.left(1)) + QStringLiteral("\\s*")
            + pair.mid(1, pair.size() - 2) + QStringLiteral("\\s*") + QRegularExpression::escape(pair.right(1)));
        EXPECT_TRUE(viewer[0].contains(pattern)) << viewer[0].toStdString() << " / " << pattern.pattern().toStdString();
    }
    // In reading order, which poppler finds by reversing a right-to-left line
    // character by character, each right-to-left line reads as typed: a
    // mirrored bracket's code draws the mirror and reads as the bracket typed.
    // pdf.js reverses its items so too; it drops '<' and '>' from right-to-left
    // text and splits a line where the font changes, so its item holding the
    // first three pairs is held against them.
    const QStringList read = Lines(false);
    const CToolRun run = RunPdfJs(QStringLiteral("text"), {Target()});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    QStringList items;
    for (const QJsonValue& item : QJsonDocument::fromJson(run.output).object()[QStringLiteral("pages")][0].toArray()) {
        items.append(item.toString().trimmed());
    }
    for (int i = 2; i < 4; ++i) {
        const QString typed = QString::fromStdU16String(texts[i]);
        EXPECT_TRUE(read.contains(typed)) << read.join(u'\n').toStdString();
        const QString pairs = typed.mid(typed.indexOf(u'('), typed.indexOf(u'}') - typed.indexOf(u'(') + 1);
        EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const QString& item) { return item.contains(pairs); }))
            << pairs.toStdString() << " / " << items.join(u'|').toStdString();
    }
    // Each bracket of the picture opens to the side the page's does.
    const QImage poppler = Poppler();
    const QImage editor = Editor();
    ASSERT_EQ(poppler.width(), editor.width());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const QRect area(lines[i].left, lines[i].top, lines[i].Width(), lines[i].Height());
        const QString shown = BracketSides(editor, area);
        // The round, square and curly brackets of the Hebrew lines (angle
        // brackets are shorter); the Arabic lines' beside their tall letters.
        const int expected[] = {8, 3, 6, 3};
        EXPECT_GE(shown.size(), expected[i]) << shown.toStdString();
        EXPECT_EQ(BracketSides(poppler, area).toStdString(), shown.toStdString());
    }
}

// Hindi, Bengali and Tamil words are drawn as the page shapes them (vowel
// signs before their consonants, conjuncts, no visible viramas): poppler's,
// ghostscript's and pdf.js's pictures show what the editor's does, in every
// embedding of the faces, and poppler's text reads each line as typed, as
// pdf.js's viewer does (which reads no actual text and puts a space where
// the glyphs it reads stand apart).
TEST_F(PdfScriptsExport, IndicWordsAreDrawnAsThePageShapesThemAndReadAsTyped)
{
    const std::vector<CLine> texts = {
        {u"\u0939\u093F\u0928\u094D\u0926\u0940 \u092A\u0930\u0940\u0915\u094D\u0937\u093E "
         u"\u0915\u094D\u0937\u0947\u0924\u094D\u0930 \u0915\u093F\u092F\u093E",
            u"Noto Sans Devanagari"},
        {u"\u09AC\u09BE\u0982\u09B2\u09BE \u09AD\u09BE\u09B7\u09BE \u0995\u09CD\u09B7\u09C7\u09A4\u09CD\u09B0",
            u"Noto Sans Bengali"},
        {u"\u0BA4\u0BAE\u0BBF\u0BB4\u0BCD \u0BAE\u0BCA\u0BB4\u0BBF \u0B95\u0BC6\u0BBE\u0BB3\u0BCD",
            u"Noto Sans Tamil"},
    };
    const std::vector<KV::CRect> lines = AddLines(texts);
    const QImage editor = Editor();
    for (const CEmbedding& way : everyEmbedding) {
        SCOPED_TRACE(way.name);
        ExportCheckedAs(way);
        ExpectPicturesShowThePage(editor, lines);
        const QStringList read = Lines(false);
        for (const CLine& line : texts) {
            EXPECT_TRUE(read.contains(QString::fromStdU16String(line.text))) << read.join(u'\n').toStdString();
        }
        const QStringList layer = PdfJsLines();
        for (const CLine& line : texts) {
            EXPECT_TRUE(layer.contains(QString::fromStdU16String(line.text))) << layer.join(u'\n').toStdString();
        }
    }
}

// Arabic and Hebrew lines each stay in one font of their face, so that
// pdf.js's text layer gives each line whole, as typed: Arabic letters in
// their joining forms and brackets drawn mirrored among them.
TEST_F(PdfScriptsExport, PdfJsReadsEachRightToLeftLineWholeAsTyped)
{
    const std::u16string texts[] = {
        u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
        u"\u0627\u0644\u0648\u0631\u062F \u0648\u0627\u0644\u062F\u0627\u0631 (\u0643\u062A\u0627\u0628)",
        u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD",
        u"\u05E2\u05D1\u05E8\u05D9\u05EA (\u05D1\u05D3\u05D9\u05E7\u05D4) \u05E1\u05E4\u05E8",
    };
    int top = 100;
    for (const std::u16string& text : texts) {
        AddText(KV::CRect(100, top, 2300, top + 150), text, u"DejaVu Sans");
        top += 300;
    }
    Page()->SetPageDefId(u"0123456789"); // no draft edging
    Export();
    const QStringList items = PdfJsItems();
    for (const std::u16string& text : texts) {
        EXPECT_TRUE(items.contains(QString::fromStdU16String(text))) << items.join(u'|').toStdString();
    }
    const QStringList read = Lines(false);
    for (const std::u16string& text : texts) {
        EXPECT_TRUE(read.contains(QString::fromStdU16String(text))) << read.join(u'\n').toStdString();
    }
}

// Arabic with its harakat and Hebrew with its niqqud, the marks drawn over and
// under their letters: poppler's text in reading order and pdf.js's viewer
// read each line whole and as typed, as they read the lines without marks,
// in every embedding of the faces, and the pictures of poppler, ghostscript
// and pdf.js show what the editor's does.
TEST_F(PdfScriptsExport, RightToLeftLinesWithVowelMarksReadAsTyped)
{
    const std::u16string arabic = u"\u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0651\u064E\u0647\u0650 "
                                  u"\u0645\u064F\u062D\u064E\u0645\u0651\u064E\u062F";
    const std::u16string hebrew = u"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD \u05E2\u05D5\u05B9\u05DC\u05B8\u05DD";
    const std::vector<CLine> texts = {
        {arabic, nullptr},
        {arabic, u"Noto Naskh Arabic"},
        {hebrew, nullptr},
        {hebrew, u"Noto Sans Hebrew"},
    };
    const std::vector<KV::CRect> lines = AddLines(texts);
    const QImage editor = Editor();
    for (const CEmbedding& way : everyEmbedding) {
        SCOPED_TRACE(way.name);
        ExportCheckedAs(way);
        // Each line as typed, as often as the page has it (in two faces).
        const QStringList read = Lines(false);
        const QStringList layer = PdfJsLines();
        for (const CLine& line : texts) {
            const auto times = std::count_if(
                texts.begin(), texts.end(), [&](const CLine& other) { return other.text == line.text; });
            const QString typed = QString::fromStdU16String(line.text);
            EXPECT_EQ(read.count(typed), times) << read.join(u'\n').toStdString();
            EXPECT_EQ(layer.count(typed), times) << layer.join(u'\n').toStdString();
        }
        ExpectPicturesShowThePage(editor, lines);
    }
}

// The standard fonts have no Hebrew or Arabic letters, which are left out;
// the brackets around them are theirs, and each is drawn mirrored, opening
// towards the word it encloses: in static texts, in a checkmark's caption and
// in a line that mixes Latin, Hebrew and Arabic.
TEST_F(PdfScriptsExport, StandardFontsDrawTheMirroredBracketsOfRightToLeftText)
{
    struct Case {
        const char16_t* text;
        const char* sides; // each bracket from left to right: 'R' drawn as '(', 'L' as ')'
    };
    const Case cases[] = {
        {u"\u05E2\u05D1\u05E8\u05D9\u05EA (\u05D1\u05D3\u05D9\u05E7\u05D4)", "RL"},
        {u"\u0639\u0631\u0628\u064A (\u0643\u062A\u0627\u0628)", "RL"},
        {u"Name (\u05E9\u05DD) [\u0639\u0631\u0628\u064A] x", "RLRL"},
        // A bracket whose run only a Cyrillic font holds: an embedded program.
        {u"\u05E2\u05D1\u05E8\u05D9\u05EA (\u2116 5)", "RL"},
    };
    std::vector<KV::CRect> lines;
    for (const Case& c : cases) {
        const int top = 100 + static_cast<int>(lines.size()) * 300;
        lines.emplace_back(100, top, 2300, top + 150);
        AddText(lines.back(), c.text, u"Arial");
    }
    const KV::CRect checkmark(100, 100 + static_cast<int>(lines.size()) * 300, 1500, 250 + static_cast<int>(lines.size()) * 300);
    CBoxPresentation* shown = AddBlock(BT_Checkmark, checkmark);
    auto* box = dynamic_cast<CCheckmarkBlock*>(shown->GetBlock());
    ASSERT_NE(box, nullptr);
    box->SetCaption(KV::CUnicodeString(u"\u0646\u0639\u0645 (\u0623)"));
    KV::CRect boxRect;
    KV::CRect captionRect;
    box->GetBoxAndCaptionRects(boxRect, captionRect);
    Page()->SetPageDefId(u"0123456789"); // no draft edging
    Export(CPdfExportSettings::FM_UseStandardFonts);
    ASSERT_TRUE(QFile::exists(Target()));
    const CToolRun check = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), Target()});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString() << check.errors.toStdString();
    const QImage poppler = Poppler();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const QRect area(lines[i].left, lines[i].top, lines[i].Width(), lines[i].Height());
        EXPECT_EQ(BracketSides(poppler, area).toStdString(), cases[i].sides);
    }
    const QRect caption(captionRect.left, captionRect.top, captionRect.Width(), captionRect.Height());
    EXPECT_EQ(BracketSides(poppler, caption).toStdString(), "RL");
}

// A face's font made for a Latin line is handed codes of its own by a later
// Arabic line in that face (its joining forms, its mirrored brackets): with
// the fonts not embedded, poppler still reads the Arabic line as typed.
TEST_F(PdfScriptsExport, CodesAFontIsHandedAfterItIsMadeReadAsTyped)
{
    const std::u16string arabic =
        u"\u0645\u0631\u062D\u0628\u0627 (\u0628\u0627\u0644\u0639\u0627\u0644\u0645) \u0643\u062A\u0627\u0628";
    AddText(KV::CRect(100, 100, 2300, 250), u"Latin first", u"DejaVu Sans");
    AddText(KV::CRect(100, 400, 2300, 550), arabic, u"DejaVu Sans");
    Page()->SetPageDefId(u"0123456789"); // no draft edging
    Export(CPdfExportSettings::FM_UseFontsFromIText, CPdfExportSettings::FEM_DontEmbed);
    const QStringList read = Lines(false);
    EXPECT_TRUE(read.contains(QString::fromStdU16String(arabic))) << read.join(u'\n').toStdString();
}

// A button's caption in a shaped script is drawn as the page draws the same
// text in the same face and size: poppler's picture of the button shows what
// the editor's picture of the page's text does (conjuncts, vowel signs before
// their consonants, no visible viramas).
TEST_F(PdfScriptsExport, ButtonCaptionsInShapedScriptsAreDrawnAsThePageShapesThem)
{
    const std::u16string hindi = u"\u0939\u093F\u0928\u094D\u0926\u0940 \u0915\u094D\u0937\u0947\u0924\u094D\u0930";
    // The clear button's caption: Arial, 10 points, not bold.
    const KV::CRect line(100, 1000, 1500, 1150);
    AddText(line, hindi, u"Arial", 10);
    Page()->SetPageDefId(u"0123456789"); // no draft edging
    CPdfFormDescription form;
    form.dataModel = Model();
    form.responseTypes.hasClearButton = true;
    form.responseTypes.clearButtonText = KV::CUnicodeString(hindi.c_str());
    Export(CPdfExportSettings::FM_UseFontsFromIText, CPdfExportSettings::FEM_EmbedSubset, false, &form);
    const QImage poppler = Poppler();
    // The button: the grey box of its appearance, where a row of grey
    // pixels runs on (not the edge of a letter).
    const auto grey = [&](int x, int y) {
        const QRgb pixel = poppler.pixel(x, y);
        return std::abs(qGray(pixel) - 191) <= 2 && qRed(pixel) == qBlue(pixel);
    };
    QRect button;
    for (int y = 0; y < poppler.height(); ++y) {
        for (int x = 8; x + 8 < poppler.width(); ++x) {
            if (grey(x - 8, y) && grey(x, y) && grey(x + 8, y)) {
                button |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_FALSE(button.isEmpty());
    const QImage caption = poppler.copy(button.adjusted(2, 2, -2, -2));
    const QImage text = Editor().copy(QRect(line.left, line.top, line.Width(), line.Height()));
    const QRect both(0, 0, std::max(caption.width(), text.width()), std::max(caption.height(), text.height()));
    EXPECT_LE(InkDifference(text, caption, both), 0.05);
}

// The lam-alef ligature drawn for a lam before an alef reads back as the two
// letters in the order they were typed, in poppler's text and in pdf.js's.
TEST_F(PdfScriptsExport, TheLamAlefLigatureReadsBackAsTyped)
{
    const std::u16string words[] = {u"\u0633\u0644\u0627\u0645", u"\u0644\u0627"};
    AddText(KV::CRect(100, 100, 1200, 250), words[0], u"DejaVu Sans");
    AddText(KV::CRect(100, 400, 1200, 550), words[1], u"DejaVu Sans");
    Page()->SetPageDefId(u"0123456789"); // no draft edging
    Export();
    const QStringList expected{QString::fromStdU16String(words[0]), QString::fromStdU16String(words[1])};
    EXPECT_EQ(Lines(false), expected);
    const QString js = qEnvironmentVariable("VELMORA_SOURCE_DIR") + QStringLiteral("/tests/js");
    ASSERT_TRUE(QFile::exists(js + QStringLiteral("/node_modules/pdfjs-dist/legacy/build/pdf.mjs")))
        << "run scripts/install-deps";
    const CToolRun run = RunPdfJs(QStringLiteral("text"), {Target()});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    QStringList items;
    for (const QJsonValue& item : QJsonDocument::fromJson(run.output).object()[QStringLiteral("pages")][0].toArray()) {
        if (!item.toString().trimmed().isEmpty()) {
            items.append(item.toString().trimmed());
        }
    }
    EXPECT_EQ(items, expected);
}

// Arabic words whose letters stand alone (after alef, dal, reh, zain or waw,
// and at a word's end), in the default face and in DejaVu Sans: poppler draws
// every letter, as ghostscript does, not an empty box, each where the page
// has a letter.
TEST_F(PdfScriptsExport, IsolatedArabicLettersDrawTheirGlyphs)
{
    const std::u16string words[] = {u"\u0648 \u062F\u0627\u0631", u"\u0633\u0644\u0627\u0645"};
    std::vector<KV::CRect> lines;
    for (const char16_t* face : {static_cast<const char16_t*>(nullptr), u"DejaVu Sans"}) {
        for (const std::u16string& word : words) {
            const int top = 100 + static_cast<int>(lines.size()) * 250;
            lines.emplace_back(100, top, 1200, top + 150);
            AddText(lines.back(), word, face);
        }
    }
    Page()->SetPageDefId(u"0123456789"); // no draft edging
    Export();
    const QImage poppler = Poppler();
    const QImage ghostscript = Ghostscript();
    const QImage editor = Editor();
    ASSERT_EQ(poppler.width(), ghostscript.width());
    ASSERT_EQ(poppler.width(), editor.width());
    for (const KV::CRect& line : lines) {
        SCOPED_TRACE(line.top);
        const QRect area(line.left, line.top, line.Width(), line.Height());
        EXPECT_LE(InkDifference(poppler, ghostscript, area), 0.02);
        // As many separate shapes as the page shows (a letter's dots apart).
        EXPECT_EQ(InkShapes(poppler, area).size(), InkShapes(editor, area).size());
    }
}

// The ink of a line, all its shapes together.
QRect InkBox(const QImage& image, const QRect& area)
{
    QRect box;
    for (const CInkShape& shape : InkShapes(image, area)) {
        box |= shape.box;
    }
    return box;
}

// Latin and CJK glyphs in the PDF are as large as on the page: the ink of
// each line in pdftoppm's and pdf.js's pictures starts, reaches up and down
// within a pixel at 150 dpi of the editor's, and is as long within 1 %.
TEST_F(PdfScriptsExport, TextIsAsLargeInThePdfAsOnThePage)
{
    const char16_t* faces[] = {u"DejaVu Sans", u"Liberation Serif", u"Noto Sans CJK SC", u"Noto Sans CJK JP"};
    std::vector<KV::CRect> lines;
    for (const char16_t* face : faces) {
        const int top = 100 + static_cast<int>(lines.size()) * 300;
        lines.emplace_back(100, top, 2300, top + 250);
        AddText(lines.back(), u"Hamburg 1234 \u4E2D\u6587\u5B57\u9AD4 \u540D\u524D", face);
    }
    Page()->SetPageDefId(u"0123456789"); // no draft edging
    const QImage editor = Editor();
    // A pixel at 150 dpi, in the page's dots.
    const int pixel = (Page()->GetResolution() + 149) / 150;
    Export();
    const QImage pictures[] = {Poppler(), PdfJs()};
    const char* readers[] = {"pdftoppm", "pdf.js"};
    for (std::size_t r = 0; r < std::size(pictures); ++r) {
        ASSERT_EQ(pictures[r].width(), editor.width()) << readers[r];
        for (std::size_t l = 0; l < lines.size(); ++l) {
            const KV::CRect& line = lines[l];
            const QRect area(line.left, line.top, line.Width(), line.Height());
            const QRect page = InkBox(editor, area);
            const QRect pdf = InkBox(pictures[r], area);
            ASSERT_FALSE(page.isEmpty());
            const auto message = [&] {
                return std::string(readers[r]) + ", " + QString::fromStdU16String(faces[l]).toStdString() + ": page "
                    + std::to_string(page.left()) + "," + std::to_string(page.top()) + " " + std::to_string(page.width())
                    + "x" + std::to_string(page.height()) + ", PDF " + std::to_string(pdf.left()) + ","
                    + std::to_string(pdf.top()) + " " + std::to_string(pdf.width()) + "x" + std::to_string(pdf.height());
            };
            EXPECT_LE(std::abs(pdf.left() - page.left()), pixel) << message();
            // The page puts each glyph at a whole dot, the PDF where its
            // advance takes it: a long line may end a few dots apart.
            EXPECT_LE(std::abs(pdf.width() - page.width()) * 100, page.width()) << message();
            EXPECT_LE(std::abs(pdf.top() - page.top()), pixel) << message();
            EXPECT_LE(std::abs(pdf.bottom() - page.bottom()), pixel) << message();
        }
    }
}

} // namespace pdfscriptstest
