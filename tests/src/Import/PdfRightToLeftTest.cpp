// Hebrew and Arabic lines with brackets and digits, written by the program's
// own PDF export, by Qt's printer and by cairo (rsvg-convert), imported back:
// each line is one text that reads as it was typed.
#include "ExportedPages.h"
#include "HandWrittenPdf.h"
#include "ImporterTestTools.h"
#include "OtherToolsFixtures.h"
#include "../../support/ToolRun.h"

#include "Form/Blocks/StaticTextBlock.h"
#include "Import/PageElements.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <string>
#include <vector>

using namespace importertest;

namespace {

// The lines as typed, in the order they stand on the page.
const char16_t* const TypedLines[] = {
    u"\u05E9\u05DC\u05D5\u05DD (\u05E2\u05D5\u05DC\u05DD) 123", // שלום (עולם) 123
    u"\u0645\u0631\u062D\u0628\u0627 [\u0628\u0627\u0644\u0639\u0627\u0644\u0645] 2024", // مرحبا [بالعالم] 2024
    u"\u05D8\u05DC\u05E4\u05D5\u05DF: 03-555", // טלפון: 03-555
};

// Lines whose letters carry marks: the program draws each mark as a glyph
// of its own, and names the cluster's text on the glyph it draws first.
const char16_t* const MarkedLines[] = {
    u"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD 5", // שָׁלוֹם 5
    u"\u0645\u064E\u0631\u0652\u062D\u064E\u0628\u064B\u0627", // مَرْحَبًا
};

std::string Utf8(const char16_t* text)
{
    return KV::CUnicodeString(text).ToUtf8();
}

struct RightToLeftFixture : ImporterFixture {
    RightToLeftFixture()
    {
        Import::RegisterPageContentLayer();
        SetPageModelBuilder({});
    }

    // The imported static texts, top to bottom.
    std::vector<std::string> ImportedTexts(const QString& pdf)
    {
        ResetForm();
        Import(ImportTestFixtures::Wide(pdf));
        std::vector<CShellBlock*> texts = Blocks(0, BT_StaticText);
        std::stable_sort(texts.begin(), texts.end(), [](CShellBlock* a, CShellBlock* b) {
            return a->GetBoundingRect().top < b->GetBoundingRect().top;
        });
        std::vector<std::string> read;
        for (CShellBlock* text : texts) {
            read.push_back(KV::CheckCast<CStaticTextBlock>(text)->GetText().ToUtf8());
        }
        return read;
    }

    // The lines as static texts of a form, exported by the program.
    QString OwnExport(const std::vector<const char16_t*>& lines)
    {
        ResetForm();
        CFormLayout* page = form.GetPage(0);
        int top = 400;
        for (const char16_t* line : lines) {
            auto* text = KV::CheckCast<CStaticTextBlock>(
                page->CreateBlockInRect(BT_StaticText, KV::CRect(300, top, 2200, top + 120)).Ptr());
            text->SetText(KV::CUnicodeString(line));
            top += 200;
        }
        return ExportFirstPage(form, QStringLiteral("rtl-own"));
    }

    // The lines drawn by QPainter on QPdfWriter, in DejaVu Sans.
    static QString QtPrinted()
    {
        ImportTestFixtures::EnsureOtherToolsGuiApplication();
        const QString path = ImportTestFixtures::Fixtures::Get().Folder() + QStringLiteral("/rtl-qt.pdf");
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(14);
        painter.setFont(font);
        double baseline = 100;
        for (const char16_t* line : TypedLines) {
            painter.drawText(QPointF(72, baseline), QString::fromStdU16String(line));
            baseline += 40;
        }
        painter.end();
        return path;
    }

    // The lines as SVG texts, drawn by cairo through rsvg-convert.
    static QString CairoDrawn()
    {
        const QString folder = ImportTestFixtures::Fixtures::Get().Folder();
        QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"595\" height=\"842\">\n";
        int baseline = 100;
        for (const char16_t* line : TypedLines) {
            svg += "<text x=\"72\" y=\"" + QByteArray::number(baseline) + "\" font-family=\"DejaVu Sans\" font-size=\"14\">"
                + QByteArray::fromStdString(Utf8(line)) + "</text>\n";
            baseline += 40;
        }
        svg += "</svg>\n";
        ImportTestFixtures::WriteAll(folder + QStringLiteral("/rtl.svg"), svg);
        const QString pdf = folder + QStringLiteral("/rtl-cairo.pdf");
        const testsupport::CToolRun run = testsupport::RunTool(QStringLiteral("rsvg-convert"),
            {QStringLiteral("-f"), QStringLiteral("pdf"), QStringLiteral("-o"), pdf, folder + QStringLiteral("/rtl.svg")});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        return pdf;
    }
};

} // namespace

TEST_F(RightToLeftFixture, EachLineComesBackAsOneTextAsTyped)
{
    std::vector<std::string> typed;
    for (const char16_t* line : TypedLines) {
        typed.push_back(Utf8(line));
    }
    const struct {
        const char* writer;
        QString file;
    } files[] = {{"own export", OwnExport({std::begin(TypedLines), std::end(TypedLines)})}, {"Qt's printer", QtPrinted()}, {"cairo", CairoDrawn()}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.writer);
        EXPECT_EQ(ImportedTexts(file.file), typed);
    }
}

TEST_F(RightToLeftFixture, MarkedLettersOfTheOwnExportComeBackInTheirWords)
{
    // Where a mark's glyph continues the run of its word, and below the
    // other lines, where it falls apart from it.
    std::vector<const char16_t*> below(std::begin(TypedLines), std::end(TypedLines));
    below.insert(below.end(), std::begin(MarkedLines), std::end(MarkedLines));
    const struct {
        const char* where;
        std::vector<const char16_t*> lines;
    } pages[] = {{"alone", {std::begin(MarkedLines), std::end(MarkedLines)}}, {"below other lines", below}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.where);
        std::vector<std::string> typed;
        for (const char16_t* line : page.lines) {
            typed.push_back(Utf8(line));
        }
        EXPECT_EQ(ImportedTexts(OwnExport(page.lines)), typed);
    }
}

namespace {

// A page whose lines are drawn in a Type0 font (Identity-H) with the glyphs
// given left to right, as a writer that shapes right-to-left text draws it:
// each line a hexadecimal string of two-byte codes, shown by Tj, or by TJ
// with a small kern between every two glyphs. The ToUnicode map names the
// codes: some glyphs by more than one character.
QString GlyphLinesPage(const QString& name, const std::vector<std::string>& lines, bool kerned,
    const std::string& toUnicode)
{
    std::string content;
    int baseline = 700;
    for (const std::string& line : lines) {
        std::string show;
        if (kerned) {
            show = "[";
            for (std::size_t at = 0; at < line.size(); at += 4) {
                show += (at > 0 ? " -20 <" : "<") + line.substr(at, 4) + ">";
            }
            show += "] TJ";
        } else {
            show = "<" + line + "> Tj";
        }
        content += "BT /F1 14 Tf 72 " + std::to_string(baseline) + " Td " + show + " ET\n";
        baseline -= 40;
    }
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                             "/CMapName /Glyphs def 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        + toUnicode + "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    const std::string pdf = HandWrittenPdf::FromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        HandWrittenPdf::Stream(content),
        "<< /Type /Font /Subtype /Type0 /BaseFont /Shaped /Encoding /Identity-H /DescendantFonts [6 0 R]"
        " /ToUnicode 7 0 R >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Shaped /CIDSystemInfo << /Registry (Adobe)"
        " /Ordering (Identity) /Supplement 0 >> /DW 500 /W [5 [700] 11 [250]] >>",
        HandWrittenPdf::Stream(cmap),
    });
    const QString path = ImportTestFixtures::Fixtures::Get().Folder() + QStringLiteral("/") + name;
    ImportTestFixtures::WriteAll(path, QByteArray(pdf.data(), static_cast<int>(pdf.size())));
    return path;
}

} // namespace

// A glyph named by more than one character is read as a whole: lam-alef,
// named by its letters in reading order as writers name it wherever "la"
// stands, and a Hebrew letter drawn with its points as one glyph keep their
// characters in order when the line is read back from the order it is drawn.
TEST_F(RightToLeftFixture, AGlyphNamedBySeveralCharactersIsReadWhole)
{
    // 1 alef, 2 lam, 3 seen, 4 meem, 5 lam-alef, 6 shin with shin dot and
    // qamats, 7 lamed, 8 vav with holam, 9 final mem, 10 bet with dagesh,
    // 11 space.
    const std::string toUnicode = "11 beginbfchar <0001> <0627> <0002> <0644> <0003> <0633> <0004> <0645>"
                                  " <0005> <06440627> <0006> <05E905C105B8> <0007> <05DC> <0008> <05D505B9>"
                                  " <0009> <05DD> <000A> <05D105BC> <000B> <0020> endbfchar\n";
    const struct {
        const char* what;
        std::string drawn; // left to right
        const char16_t* typed;
    } lines[] = {
        {"al-salaam", "00040005000300020001", u"\u0627\u0644\u0633\u0644\u0627\u0645"},
        {"la alone", "0005", u"\u0644\u0627"},
        // salaam al-salaam: two words, lam-alef inside each.
        {"two words", "00040005000300020001000B000400050003", u"\u0633\u0644\u0627\u0645 \u0627\u0644\u0633\u0644\u0627\u0645"},
        // shalom, and bet with dagesh beside it.
        {"pointed Hebrew", "000A000B0009000800070006",
            u"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD \u05D1\u05BC"},
    };
    std::vector<std::string> drawn;
    std::vector<std::string> typed;
    for (const auto& line : lines) {
        drawn.push_back(line.drawn);
        typed.push_back(Utf8(line.typed));
    }
    for (const bool kerned : {false, true}) {
        SCOPED_TRACE(kerned ? "TJ" : "Tj");
        const QString page = GlyphLinesPage(kerned ? QStringLiteral("glyphs-tj.pdf") : QStringLiteral("glyphs.pdf"),
            drawn, kerned, toUnicode);
        EXPECT_EQ(ImportedTexts(page), typed);
    }
}
