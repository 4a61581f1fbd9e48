// Pages as other makers write them, imported through the library as the
// program imports them: colours that change inside a text object, standard
// fonts, line widths under a scaled transformation, lines drawn in pieces,
// words split by spacing and ligatures, and damaged content streams. The
// groff and ghostscript pages are made at test time.
#include "ImporterTestTools.h"
#include "HandWrittenPdf.h"
#include "OtherToolsFixtures.h"
#include "../../support/ToolRun.h"

#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/SeparatorBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Import/ObjectCache.h"
#include "Import/PageContent.h"
#include "Import/PdfDocument.h"
#include "Import/PdfDocumentHolder.h"
#include "TextLayout/FormatedText.h"
#include "TextLayout/TextFormatInfoImpl.h"

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace Import;
using namespace importertest;
using KV::CRect;

namespace {

QStringList Words(const QString& text);

// The importer as the program runs it: page models built from the file.
struct MakersImportFixture : ImporterFixture {
    MakersImportFixture()
    {
        RegisterPageContentLayer();
        SetPageModelBuilder({});
    }

    // A Letter page of the content, with Helvetica as /F1, written as it is.
    QString HandWritten(const std::string& content, const QString& name)
    {
        const QString path = ImportTestFixtures::Fixtures::Get().Folder() + QStringLiteral("/") + name;
        const std::string pdf = HandWrittenPdf::HelveticaPage(content);
        ImportTestFixtures::WriteAll(path, QByteArray(pdf.data(), static_cast<int>(pdf.size())));
        return path;
    }

    void ImportFile(const QString& path) { Import(ImportTestFixtures::Wide(path)); }

    // A file of the fixtures' folder, written from text.
    static QString Written(const QString& name, const QByteArray& text)
    {
        const QString path = ImportTestFixtures::Fixtures::Get().Folder() + QStringLiteral("/") + name;
        ImportTestFixtures::WriteAll(path, text);
        return path;
    }
    // Runs a tool (scripts/install-deps installs them) and fails the test
    // when it does not succeed; its output goes to the file when one is given.
    static void Run(const QString& program, const QStringList& arguments, const QString& output = QString())
    {
        const testsupport::CToolRun run = testsupport::RunTool(program, arguments);
        ASSERT_EQ(run.exitCode, 0) << program.toStdString() << ": " << run.errors.toStdString();
        if (!output.isEmpty()) {
            ImportTestFixtures::WriteAll(output, run.output);
        }
    }
    // A PostScript page turned into PDF by ghostscript.
    static QString Ps2Pdf(const QString& name, const QByteArray& postScript)
    {
        const QString pdf = ImportTestFixtures::Fixtures::Get().Folder() + QStringLiteral("/") + name + QStringLiteral(".pdf");
        Run(QStringLiteral("ps2pdf"), {Written(name + QStringLiteral(".ps"), postScript), pdf});
        return pdf;
    }

    std::vector<CStaticTextBlock*> Texts(int page = 0) const
    {
        std::vector<CStaticTextBlock*> texts;
        for (CShellBlock* block : Blocks(page, BT_StaticText)) {
            texts.push_back(KV::CheckCast<CStaticTextBlock>(block));
        }
        return texts;
    }
    static const CCharFormatInfoImpl* Format(CStaticTextBlock* text)
    {
        return text->GetFormatedText()->GetParagraphs()[0]->GetChars()[0]->GetCharFormat();
    }
    // The words of the page's static texts.
    QStringList ImportedWords(int page = 0) const
    {
        QStringList words;
        for (CStaticTextBlock* text : Texts(page)) {
            words += Words(QString::fromStdString(text->GetText().ToUtf8()));
        }
        return words;
    }
};

// A groff page: a justified paragraph (groff changes the word spacing
// inside words, and draws "fi" as one glyph), a line to write on drawn by
// \l (some thirty overlapping strokes) and a boxed table (four lines). The
// file groff writes, and the same page rewritten by cairo (which draws the
// ligature in a font of its own); made once.
struct CGroffPage {
    QString GroffFile;
    QString CairoFile;
};

const CGroffPage& GroffPage()
{
    static const CGroffPage page = [] {
        CGroffPage made;
        const QString folder = ImportTestFixtures::Fixtures::Get().Folder();
        const QString source = MakersImportFixture::Written(QStringLiteral("page.ms"),
            ".LP\n"
            "This is a long paragraph of justified text so that every word has to be spread out across the line, "
            "and every line must fill the whole width of the page between its margins, which groff does by "
            "widening spaces.\n"
            ".LP\n"
            "Name: \\l'2i'\n"
            ".TS\nbox;\nl l.\nName\tAnna\nCity\tParis\n.TE\n");
        made.GroffFile = folder + QStringLiteral("/groff-page.pdf");
        made.CairoFile = folder + QStringLiteral("/cairo-page.pdf");
        MakersImportFixture::Run(QStringLiteral("groff"), {QStringLiteral("-t"), QStringLiteral("-ms"),
            QStringLiteral("-Tpdf"), source}, made.GroffFile);
        MakersImportFixture::Run(QStringLiteral("pdftocairo"), {QStringLiteral("-pdf"), made.GroffFile, made.CairoFile});
        return made;
    }();
    return page;
}

// The words of a text, ligatures as their letters.
QStringList Words(const QString& text)
{
    return text.normalized(QString::NormalizationForm_KC).split(QRegularExpression(QStringLiteral("\\s+")),
        Qt::SkipEmptyParts);
}

// The words pdftotext reads on a file's first page, in its reading of the
// page's layout, without the direction marks it puts round right-to-left
// text.
QStringList PdftotextWords(const QString& pdf)
{
    const testsupport::CToolRun run = testsupport::RunTool(QStringLiteral("pdftotext"),
        {QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    QString text = QString::fromUtf8(run.output);
    text.remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]")));
    return Words(text);
}

// The words read that no imported word stands for, each imported word
// standing for one word read.
QStringList WordsLost(const QStringList& read, QStringList imported)
{
    QStringList lost;
    for (const QString& word : read) {
        const qsizetype at = imported.indexOf(word);
        if (at < 0) {
            lost += word;
        } else {
            imported.removeAt(at);
        }
    }
    return lost;
}

// Prints how many of the words pdftotext reads in the file the import kept,
// and gives those it lost.
QStringList WordsLostFrom(const QString& file, const QStringList& read, const QStringList& imported)
{
    const QStringList lost = WordsLost(read, imported);
    std::printf("%s: %lld of %lld words pdftotext reads kept\n", qPrintable(QFileInfo(file).fileName()),
        static_cast<long long>(read.size() - lost.size()), static_cast<long long>(read.size()));
    return lost;
}

} // namespace

// A colour set between two shows inside one text object colours the second
// show only; size and rendering mode are the run's own as well.
TEST_F(MakersImportFixture, EachRunKeepsTheColourSizeAndRenderingModeItWasShownWith)
{
    const QString path = HandWritten("BT /F1 12 Tf 72 700 Td 1 0 0 rg (Red) Tj 0 0 1 rg 2 Tr /F1 20 Tf (Blue) Tj ET",
        QStringLiteral("colours.pdf"));
    {
        KV::CPtr<CPDFDocumentHolder> holder(new CPDFDocumentHolder(ImportTestFixtures::Wide(path), KV::CUnicodeString()));
        KV::CPtr<IPDEContent> content = holder->GetDocument()->GetPage(0)->GetContent();
        ASSERT_EQ(content->GetCount(), 1);
        auto* text = KV::CheckCast<IPDEText>(content->GetAt(0));
        ASSERT_EQ(text->GetCount(), 2);
        const struct {
            std::int32_t fill;
            int size;
            int mode;
        } expected[] = {{0x0000FF, 12, 0}, {0xFF0000, 20, 2}};
        for (int r = 0; r < 2; ++r) {
            SCOPED_TRACE(r);
            IPDETextRun* run = text->GetAt(r);
            EXPECT_EQ(run->GetGraphicsState()->GetFillColor().Color, expected[r].fill);
            EXPECT_EQ(run->GetTextState().FontSize, rational64(expected[r].size));
            EXPECT_EQ(run->GetTextState().RenderMode, expected[r].mode);
        }
    }

    ImportFile(path);
    const std::vector<CStaticTextBlock*> texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->GetText().ToUtf8(), "Red");
    EXPECT_EQ(Format(texts[0])->GetColor()->GetStoredValue().Rgb, 0x0000FFu);
    EXPECT_EQ(texts[1]->GetText().ToUtf8(), "Blue");
    EXPECT_EQ(Format(texts[1])->GetColor()->GetStoredValue().Rgb, 0xFF0000u);
    EXPECT_EQ(Format(texts[1])->GetFontSize(), 20);
}

// Ghostscript draws a 1 pt line as 10 w under 0.1 0 0 0.1 0 0 cm: a group
// box so drawn is a group, and a line a separator 1 pt thick.
TEST_F(MakersImportFixture, AGhostscriptGroupBoxIsAGroupAndItsLinesKeepTheirWidth)
{
    ImportFile(Ps2Pdf(QStringLiteral("group"),
        "%!PS\n/Helvetica findfont 10 scalefont setfont 1 setlinewidth\n"
        "newpath 100 700 moveto 80 700 lineto 80 600 lineto 300 600 lineto 300 700 lineto 160 700 lineto stroke\n"
        "105 697 moveto (Address) show\n"
        "newpath 80 500 moveto 300 500 lineto stroke\nshowpage\n"));
    const std::vector<CShellBlock*> groups = Blocks(0, BT_Group);
    ASSERT_EQ(groups.size(), 1u);
    const CRect group = groups[0]->GetBoundingRect();
    EXPECT_NEAR(group.left, 333, 2);
    // The page is ghostscript's default paper: 700 pt from its foot.
    EXPECT_NEAR(group.top, form.GetPage(0)->GetSize().cy - 2917, 2);
    EXPECT_NEAR(group.right, 1250, 2);
    EXPECT_EQ(KV::CheckCast<CGroupBlock>(groups[0])->GetLineWidth(), 34) << "4 dots";
    const std::vector<CShellBlock*> separators = Blocks(0, BT_Separator);
    ASSERT_EQ(separators.size(), 1u);
    EXPECT_EQ(KV::CheckCast<CSeparatorBlock>(separators[0])->GetLineWidth(), 34);
    EXPECT_EQ(separators[0]->GetBoundingRect().Height(), 4);
}

// A content stream that cannot be decoded fails the import with a message
// that names its page; the form stays as it was.
TEST_F(MakersImportFixture, ADamagedContentStreamIsNamedWithItsPage)
{
    const std::string good = HandWrittenPdf::Stream("BT /F1 12 Tf 72 700 Td (Fine) Tj ET");
    const std::string pdf = HandWrittenPdf::FromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 7 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 7 0 R >> >> /Contents 6 0 R >>",
        good,
        "<< /Length 24 /Filter /FlateDecode >>\nstream\nthis is no deflated data\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
    const QString path = Written(QStringLiteral("damaged-content.pdf"), QByteArray(pdf.data(), static_cast<int>(pdf.size())));
    std::string message;
    try {
        ImportFile(path);
    } catch (const KV::CCheckException& error) {
        EXPECT_EQ(std::string(error.Error().Identifier()), "ERR_IMAGE_PDF_DAMAGED_PAGE_CONTENT");
        message = error.MessageText().ToUtf8();
    }
    EXPECT_EQ(message, KV::SubstParam(KV::MessageText("ERR_IMAGE_PDF_DAMAGED_PAGE_CONTENT"), u"2",
                           ImportTestFixtures::Wide(path)).ToUtf8());
    EXPECT_EQ(form.GetPageCount(), 1);
    EXPECT_EQ(form.GetPage(0)->GetBlocks()->GetCount(), 0);
}

// groff draws an underline in overlapping pieces and a table's box as four
// lines: one separator the underline's whole length, and a frame.
TEST_F(MakersImportFixture, LinesDrawnInPiecesAreOneSeparatorAndFourLinesClosingABoxAFrame)
{
    ImportFile(GroffPage().GroffFile);
    const std::vector<CShellBlock*> separators = Blocks(0, BT_Separator);
    ASSERT_EQ(separators.size(), 1u);
    EXPECT_EQ(KV::CheckCast<CSeparatorBlock>(separators[0])->GetDirection(), SD_Horizontal);
    EXPECT_NEAR(separators[0]->GetBoundingRect().Width(), 600, 2) << "two inches";
    const std::vector<CShellBlock*> frames = Blocks(0, BT_Frame);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_GT(frames[0]->GetBoundingRect().Width(), 250);
    EXPECT_GT(frames[0]->GetBoundingRect().Height(), 100);
}

// Words stay whole where groff changes the word spacing inside them and
// where cairo draws a ligature in another font: every word pdftotext reads is
// a word of an imported text.
TEST_F(MakersImportFixture, WordsStayWholeAcrossSpacingChangesAndLigatureGlyphs)
{
    for (const QString& file : {GroffPage().GroffFile, GroffPage().CairoFile}) {
        SCOPED_TRACE(file.toStdString());
        ResetForm();
        ImportFile(file);
        QStringList imported;
        for (CStaticTextBlock* text : Texts()) {
            imported += Words(QString::fromStdString(text->GetText().ToUtf8()));
        }
        EXPECT_TRUE(imported.contains(QStringLiteral("every")));
        EXPECT_TRUE(imported.contains(QStringLiteral("fill")));
        for (const QString& word : Words(ImportTestFixtures::PdfToTextRaw(file))) {
            EXPECT_TRUE(imported.contains(word)) << word.toStdString();
        }
    }
}

// Ghostscript stands the space between words by character spacing and cuts
// words where the spacing changes ("Gi" "ve" "nn" "ame:"): the glyphs are
// placed by the spacing, the gap becomes a space, the words come back whole.
TEST_F(MakersImportFixture, GhostscriptTextReadsAsPdftotextReadsIt)
{
    const QString source = Written(QStringLiteral("lines.ms"), "Given name:\n.br\n[ ] I accept the rules\n");
    const QString postScript = ImportTestFixtures::Fixtures::Get().Folder() + QStringLiteral("/lines.ps");
    Run(QStringLiteral("groff"), {QStringLiteral("-Tps"), source}, postScript);
    const QString pdf = ImportTestFixtures::Fixtures::Get().Folder() + QStringLiteral("/lines.pdf");
    Run(QStringLiteral("ps2pdf"), {postScript, pdf});
    ImportFile(pdf);
    std::vector<std::string> texts;
    for (CStaticTextBlock* text : Texts()) {
        texts.push_back(text->GetText().ToUtf8());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Given name:", "[ ] I accept the rules"}));
    QStringList lines = ImportTestFixtures::PdfToTextRaw(pdf).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeAll(QStringLiteral("\f"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toStdString(), texts[0]);
    EXPECT_EQ(lines[1].toStdString(), texts[1]);
}

// Text larger than the largest size a text takes (1,638 points) is set in
// that size where it was drawn, and the form saves and reads back.
TEST_F(MakersImportFixture, TextBeyondTheLargestSizeTakesTheLargestSizeInItsPlace)
{
    const QString path = HandWritten("BT /F1 1640 Tf 72 100 Td (A) Tj ET BT /F1 5000 Tf 300 -2000 Td (B) Tj ET",
        QStringLiteral("huge-text.pdf"));
    ASSERT_EQ(ImportTestFixtures::Outcome([&] { ImportFile(path); }), "ok");
    const std::vector<CStaticTextBlock*> texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    const int pageHeight = form.GetPage(0)->GetSize().cy;
    const struct {
        const char* text;
        int left; // dots
    } expected[] = {{"A", 300}, {"B", 1250}};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i]->GetText().ToUtf8(), expected[i].text);
        EXPECT_EQ(Format(texts[i])->GetFontSize(), MaxFontSize);
        EXPECT_NEAR(texts[i]->GetBoundingRect().left, expected[i].left, 3);
        EXPECT_LT(texts[i]->GetBoundingRect().top, pageHeight);
    }
    const KV::CUnicodeString saved = Path("huge-text.vmf");
    ASSERT_TRUE(form.SaveAs(saved));
    CFormFile opened;
    opened.SetOwner(&owner);
    ASSERT_EQ(ImportTestFixtures::Outcome([&] { opened.Open(saved, false); }), "ok");
    ASSERT_EQ(opened.GetPage(0)->GetBlocks()->GetCount(), 2);
}

// Ghostscript writes pdfmark check boxes with /MK and no appearance streams
// (a viewer draws them from their type): two check boxes and three text
// fields are two checkmarks and three entry fields, in the widgets' places.
TEST_F(MakersImportFixture, PdfmarkCheckBoxesWithoutAppearancesAreCheckmarks)
{
    QByteArray postScript = "%!PS\n/Helvetica findfont 10 scalefont setfont\n";
    for (const char* field : {"name 695", "city 665", "phone 635"}) {
        const QList<QByteArray> parts = QByteArray(field).split(' ');
        postScript += "[ /Subtype /Widget /Rect [150 " + parts[1] + " 350 " + QByteArray::number(parts[1].toInt() + 17)
            + "] /FT /Tx /T (" + parts[0] + ") /F 4 /DA (/Helv 10 Tf 0 g) /ANN pdfmark\n";
    }
    for (const char* box : {"member 597", "news 577"}) {
        const QList<QByteArray> parts = QByteArray(box).split(' ');
        postScript += "[ /Subtype /Widget /Rect [150 " + parts[1] + " 162 " + QByteArray::number(parts[1].toInt() + 12)
            + "] /FT /Btn /T (" + parts[0] + ") /F 4 /V /Off /MK << /CA (4) /BC [0] >> /DA (/ZaDb 0 Tf 0 g) /ANN pdfmark\n";
    }
    postScript += "72 700 moveto (Name) show\nshowpage\n";
    ImportFile(Ps2Pdf(QStringLiteral("pdfmark-form"), postScript));
    EXPECT_EQ(Blocks(0, BT_EntryField).size(), 3u);
    const std::vector<CShellBlock*> checkmarks = Blocks(0, BT_Checkmark);
    ASSERT_EQ(checkmarks.size(), 2u);
    // 150 pt from the page's left at 300 dots per inch.
    EXPECT_NEAR(checkmarks[0]->GetBoundingRect().left, 625, 3);
    EXPECT_LT(checkmarks[0]->GetBoundingRect().top, checkmarks[1]->GetBoundingRect().top);
}

// Ghostscript sets a groff table's cells apart by word spacing: the header
// "Surname Given name Date" comes as one show whose spaces are columns wide.
// Such a space ends the text: the header is three texts, each between its
// column rules, and every word pdftotext reads comes back whole.
TEST_F(MakersImportFixture, CellsSetApartByWordSpacingAreTextsOfTheirOwn)
{
    const QString source = Written(QStringLiteral("cells.ms"),
        ".TS\nbox;\nl | l | l.\nSurname\tGiven name\tDate\nSmithson-Whitfield\tAnna Maria Louise\t2024-01-01\n.TE\n");
    const QString postScript = ImportTestFixtures::Fixtures::Get().Folder() + QStringLiteral("/cells.ps");
    Run(QStringLiteral("groff"), {QStringLiteral("-t"), QStringLiteral("-ms"), QStringLiteral("-Tps"), source},
        postScript);
    const QString pdf = ImportTestFixtures::Fixtures::Get().Folder() + QStringLiteral("/cells.pdf");
    Run(QStringLiteral("ps2pdf"), {postScript, pdf});
    ImportFile(pdf);
    const std::vector<CStaticTextBlock*> texts = Texts();
    ASSERT_FALSE(texts.empty());
    std::vector<CStaticTextBlock*> header;
    QStringList imported;
    for (CStaticTextBlock* text : texts) {
        if (std::abs(text->GetBoundingRect().top - texts[0]->GetBoundingRect().top) < 10) {
            header.push_back(text);
        }
        imported += Words(QString::fromStdString(text->GetText().ToUtf8()));
    }
    std::vector<std::string> headerTexts;
    for (CStaticTextBlock* text : header) {
        headerTexts.push_back(text->GetText().ToUtf8());
    }
    EXPECT_EQ(headerTexts, (std::vector<std::string>{"Surname", "Given name", "Date"}));
    // The column rules are the vertical separators: none crosses a text.
    int rules = 0;
    for (CShellBlock* separator : Blocks(0, BT_Separator)) {
        if (KV::CheckCast<CSeparatorBlock>(separator)->GetDirection() != SD_Vertical) {
            continue;
        }
        ++rules;
        const int x = separator->GetBoundingRect().CenterPoint().x;
        for (CStaticTextBlock* text : header) {
            EXPECT_FALSE(x > text->GetBoundingRect().left && x < text->GetBoundingRect().right)
                << text->GetText().ToUtf8() << " crosses the rule at " << x;
        }
    }
    EXPECT_GE(rules, 2);
    for (const QString& word : Words(ImportTestFixtures::PdfToTextRaw(pdf))) {
        EXPECT_TRUE(imported.contains(word)) << word.toStdString();
    }
}

// A form page that ghostscript draws (a white page frame at the inch, a group
// box, a line), upright and turned a quarter by /Rotate (qpdf): both give the
// margins of the frame, one group and no separator longer than half the page.
TEST_F(MakersImportFixture, ATurnedPageKeepsItsPageFrameAndGroupBox)
{
    const QString upright = Ps2Pdf(QStringLiteral("form-page"),
        "%!PS\n<< /PageSize [612 792] >> setpagedevice\n"
        "1 setgray 72 72 468 648 rectfill 0 setgray\n"
        "/Helvetica findfont 10 scalefont setfont 1 setlinewidth\n"
        "newpath 100 700 moveto 80 700 lineto 80 600 lineto 300 600 lineto 300 700 lineto 160 700 lineto stroke\n"
        "105 697 moveto (Address) show\n"
        "newpath 80 500 moveto 300 500 lineto stroke\nshowpage\n");
    const QString turned = ImportTestFixtures::Fixtures::Get().Folder() + QStringLiteral("/form-page-turned.pdf");
    Run(QStringLiteral("qpdf"), {QStringLiteral("--rotate=+90"), upright, turned});
    for (const QString& file : {upright, turned}) {
        SCOPED_TRACE(file.toStdString());
        ResetForm();
        ImportFile(file);
        const KV::CSize page = form.GetPage(0)->GetSize();
        const CRect margins = form.GetPage(0)->GetMargins();
        // One inch on every side, at 300 dots per inch.
        EXPECT_NEAR(margins.left, 300, 1);
        EXPECT_NEAR(margins.top, 300, 1);
        EXPECT_NEAR(page.cx - margins.right, 300, 1);
        EXPECT_NEAR(page.cy - margins.bottom, 300, 1);
        EXPECT_EQ(Blocks(0, BT_Group).size(), 1u);
        for (CShellBlock* separator : Blocks(0, BT_Separator)) {
            const CRect rect = separator->GetBoundingRect();
            EXPECT_LE(std::max(rect.Width() * 2, rect.Height() * 2), std::max(page.cx, page.cy)) << rect.Width()
                << " x " << rect.Height();
        }
    }
}

// A tbl box whose four lines stand apart in groff's drawing order (row rules
// and column rules between them) and a pic box that groff closes with its
// path's close: each is one frame; the rules stay separators.
TEST_F(MakersImportFixture, BoxesOfFourLinesAreFramesWhereverTheirLinesStand)
{
    QByteArray rows;
    for (int i = 0; i < 9; ++i) {
        rows += (i > 0 ? "_\n" : "") + QByteArray("Row ") + QByteArray::number(i) + "\tA\tB\n";
    }
    const QString source = Written(QStringLiteral("boxes.ms"),
        ".TS\nbox;\nl | l | l.\n" + rows + ".TE\n.LP\nSign below:\n.PS\nbox wid 2 ht 0.5 \"Signature\"\nline right 1\n.PE\n");
    const QString pdf = ImportTestFixtures::Fixtures::Get().Folder() + QStringLiteral("/boxes.pdf");
    Run(QStringLiteral("groff"), {QStringLiteral("-t"), QStringLiteral("-p"), QStringLiteral("-ms"),
        QStringLiteral("-Tpdf"), source}, pdf);
    ImportFile(pdf);
    const std::vector<CShellBlock*> frames = Blocks(0, BT_Frame);
    ASSERT_EQ(frames.size(), 2u);
    // The table's box: nine rows of 12 pt, more than 400 dots high.
    EXPECT_GT(frames[0]->GetBoundingRect().Height(), 400);
    // The pic box: 2 by 0.5 inches.
    EXPECT_NEAR(frames[1]->GetBoundingRect().Width(), 600, 3);
    EXPECT_NEAR(frames[1]->GetBoundingRect().Height(), 150, 3);
    int horizontal = 0, vertical = 0;
    for (CShellBlock* separator : Blocks(0, BT_Separator)) {
        ++(KV::CheckCast<CSeparatorBlock>(separator)->GetDirection() == SD_Horizontal ? horizontal : vertical);
    }
    EXPECT_EQ(horizontal, 8 + 1) << "eight row rules and pic's line";
    EXPECT_EQ(vertical, 2) << "two column rules";
}

namespace {

// Whether the face fontconfig gives for the family has a glyph for every
// character of the text (FreeType's character map).
bool FamilyHoldsText(const std::string& family, const std::u16string& text)
{
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) {
        return false;
    }
    FcChar8* file = nullptr;
    int index = 0;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    const std::string path = file != nullptr ? reinterpret_cast<const char*>(file) : "";
    FcPatternDestroy(match);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool all = FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path.c_str(), index, &face) == 0;
    for (std::size_t i = 0; all && i < text.size(); ++i) {
        all = FT_Get_Char_Index(face, text[i]) != 0;
    }
    if (face != nullptr) {
        FT_Done_Face(face);
    }
    if (library != nullptr) {
        FT_Done_FreeType(library);
    }
    return all;
}

} // namespace

// Japanese CID fonts that are not embedded (HeiseiMin-W3, a Mincho, and
// HeiseiKakuGo-W5, a Gothic) take installed families that hold the text's
// characters; the text stays as it was.
TEST_F(MakersImportFixture, CjkFontsTakeFamiliesOfTheirScript)
{
    const auto type0 = [](const char* name, int descendant) {
        return "<< /Type /Font /Subtype /Type0 /BaseFont /" + std::string(name)
            + " /Encoding /UniJIS-UCS2-H /DescendantFonts [" + std::to_string(descendant) + " 0 R] >>";
    };
    const auto cidFont = [](const char* name) {
        return "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /" + std::string(name)
            + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /DW 1000"
              " /FontDescriptor << /Type /FontDescriptor /FontName /" + name
            + " /Flags 6 /FontBBox [0 -141 1000 859] /ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 709"
              " /StemV 69 >> >>";
    };
    // 日本語 in the Mincho, テキスト in the Gothic.
    const std::string pdf = HandWrittenPdf::FromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> /Contents 4 0 R >>",
        HandWrittenPdf::Stream("BT /F1 14 Tf 72 700 Td <65E5672C8A9E> Tj ET BT /F2 14 Tf 72 600 Td <30C630AD30B930C8> Tj ET"),
        type0("HeiseiMin-W3", 7),
        type0("HeiseiKakuGo-W5", 8),
        cidFont("HeiseiMin-W3"),
        cidFont("HeiseiKakuGo-W5"),
    });
    ImportFile(Written(QStringLiteral("cjk.pdf"), QByteArray(pdf.data(), static_cast<int>(pdf.size()))));
    const std::vector<CStaticTextBlock*> texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    const std::u16string expected[] = {u"\u65E5\u672C\u8A9E", u"\u30C6\u30AD\u30B9\u30C8"};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        const std::u16string text(texts[i]->GetText().Ptr(), static_cast<std::size_t>(texts[i]->GetText().Length()));
        EXPECT_TRUE(text == expected[i]) << texts[i]->GetText().ToUtf8();
        const std::string family = Format(texts[i])->GetFontName().ToUtf8();
        EXPECT_TRUE(FamilyHoldsText(family, expected[i])) << family;
    }
}

namespace {

// Pages whose words are set apart, or held together, by spacing, each made
// once by the program that shows it.
struct CSpacedPages {
    // Ghostscript's text from PostScript's ashow, widthshow and kshow.
    QString Ghostscript;
    // A content stream: letter spacing by Tc, a letter-spaced word kerned in
    // pieces by TJ, two cells set apart by a move while a wide word spacing
    // is in force.
    QString ContentStream;
    // groff -ms with eqn and tbl through grops and ps2pdf: justified text,
    // an equation with a Greek letter, a ruled table.
    QString GroffTable;
    // The same through gropdf, which sets the table's cells apart by rows
    // of spaces.
    QString GropdfTable;
    // Devanagari drawn by cairo (rsvg-convert): vowel signs set back over
    // their letters, clusters named by their actual text.
    QString CairoDevanagari;
};

const CSpacedPages& SpacedPages()
{
    static const CSpacedPages pages = [] {
        CSpacedPages made;
        const QString folder = ImportTestFixtures::Fixtures::Get().Folder();
        made.Ghostscript = MakersImportFixture::Ps2Pdf(QStringLiteral("spaced"),
            "%!PS\n/Helvetica findfont 12 scalefont setfont\n"
            "72 700 moveto 3 0 (Letter spaced text) ashow\n"
            "72 680 moveto 1.5 0 (Slightly spaced words) ashow\n"
            "72 660 moveto 4 0 32 (Word spaced by widthshow) widthshow\n"
            "72 640 moveto {pop pop 1 0 rmoveto} (Kerned by kshow) kshow\nshowpage\n");
        const std::string content = "BT /F1 12 Tf 72 700 Td 3 Tc (Letter spaced text) Tj ET\n"
                                    "BT /F1 12 Tf 72 680 Td [(Gi) -60 (ven) -280 (name:)] TJ ET\n"
                                    "BT /F1 12 Tf 72 660 Td 0 Tc 30 Tw (Postcode) Tj 80 0 Td (City) Tj ET\n";
        made.ContentStream = folder + QStringLiteral("/spaced-content.pdf");
        const std::string pdf = HandWrittenPdf::HelveticaPage(content);
        ImportTestFixtures::WriteAll(made.ContentStream, QByteArray(pdf.data(), static_cast<int>(pdf.size())));
        const QString source = MakersImportFixture::Written(QStringLiteral("table.ms"),
            ".EQ\ndelim $$\n.EN\n.LP\n"
            "Given the value $x sup 2$ we would like to know the area of the circle, which is $pi r sup 2$ as "
            "everybody knows, and which everybody writes down without thinking twice about it.\n"
            ".TS\nbox;\nl | l | l.\nName\tPostcode\tCity\nAnna Smith\t75001\tParis\n_\nBob Jones\t10115\tBerlin\n.TE\n");
        const QString postScript = folder + QStringLiteral("/table.ps");
        MakersImportFixture::Run(QStringLiteral("groff"), {QStringLiteral("-e"), QStringLiteral("-t"), QStringLiteral("-ms"),
            QStringLiteral("-Tps"), source}, postScript);
        made.GroffTable = folder + QStringLiteral("/table.pdf");
        MakersImportFixture::Run(QStringLiteral("ps2pdf"), {postScript, made.GroffTable});
        made.GropdfTable = folder + QStringLiteral("/table-gropdf.pdf");
        MakersImportFixture::Run(QStringLiteral("groff"), {QStringLiteral("-e"), QStringLiteral("-t"), QStringLiteral("-ms"),
            QStringLiteral("-Tpdf"), source}, made.GropdfTable);
        const QString svg = MakersImportFixture::Written(QStringLiteral("devanagari.svg"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"120\">\n"
            // कुमार शर्मा का पता
            "<text x=\"20\" y=\"40\" font-family=\"Noto Sans Devanagari\" font-size=\"16\">"
            "\xE0\xA4\x95\xE0\xA5\x81\xE0\xA4\xAE\xE0\xA4\xBE\xE0\xA4\xB0 \xE0\xA4\xB6\xE0\xA4\xB0\xE0\xA5\x8D"
            "\xE0\xA4\xAE\xE0\xA4\xBE \xE0\xA4\x95\xE0\xA4\xBE \xE0\xA4\xAA\xE0\xA4\xA4\xE0\xA4\xBE</text>\n"
            // नमस्ते दुनिया
            "<text x=\"20\" y=\"80\" font-family=\"Noto Sans Devanagari\" font-size=\"16\">"
            "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 \xE0\xA4\xA6\xE0\xA5\x81"
            "\xE0\xA4\xA8\xE0\xA4\xBF\xE0\xA4\xAF\xE0\xA4\xBE</text>\n</svg>\n");
        made.CairoDevanagari = folder + QStringLiteral("/devanagari.pdf");
        MakersImportFixture::Run(QStringLiteral("rsvg-convert"), {QStringLiteral("-f"), QStringLiteral("pdf"),
            QStringLiteral("-o"), made.CairoDevanagari, svg});
        return made;
    }();
    return pages;
}

} // namespace

// Letter spacing keeps the words and their spaces, a word kerned or set back
// in pieces stays one word, a wide move is no space inside a text, and
// letters of two fonts that touch (eqn's pi r in Symbol and Times) are one
// word: every word pdftotext reads is one word of an imported text.
TEST_F(MakersImportFixture, EveryWordOfSpacedTextIsOneImportedWord)
{
    const CSpacedPages& pages = SpacedPages();
    for (const QString& file :
        {pages.Ghostscript, pages.ContentStream, pages.GroffTable, pages.GropdfTable, pages.CairoDevanagari}) {
        SCOPED_TRACE(file.toStdString());
        ResetForm();
        ImportFile(file);
        const QStringList read = PdftotextWords(file);
        EXPECT_GT(read.size(), 5);
        EXPECT_EQ(WordsLostFrom(file, read, ImportedWords()).join(QLatin1Char('|')).toStdString(), "");
    }
    // The content stream's lines, each where it was drawn.
    ResetForm();
    ImportFile(pages.ContentStream);
    std::vector<std::string> texts;
    for (CStaticTextBlock* text : Texts()) {
        texts.push_back(text->GetText().ToUtf8());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Letter spaced text", "Given name:", "Postcode", "City"}));
}

// Letter spacing that runs through a whole line is no word gap, however wide:
// ghostscript's lines from PostScript's ashow, kshow and widthshow at
// spacings from 0.05 to 0.3 em (character spacing, or a move repeated before
// every glyph, spaces included), and content streams that set the character
// spacing for Tj, ', " and TJ (at 0.2 and 0.3 em: pdftotext itself breaks
// some words spaced 0.1 em so). The words imported are the words pdftotext
// reads.
TEST_F(MakersImportFixture, LetterSpacedLinesKeepTheirWords)
{
    QByteArray postScript = "%!PS\n/Times-Roman findfont 11 scalefont setfont\n";
    std::string content = "BT /F1 11 Tf 16 TL 72 760 Td\n";
    int baseline = 740;
    for (const double em : {0.05, 0.15, 0.2, 0.3}) {
        const QByteArray spacing = QByteArray::number(em * 11, 'f', 2);
        for (const QByteArray& line : {spacing + " 0 (Letter spaced with ashow) ashow",
                 "{pop pop " + spacing + " 0 rmoveto} (kshow adds kerning) kshow",
                 spacing + " 0 32 (Word spaced by widthshow) widthshow"}) {
            postScript += "72 " + QByteArray::number(baseline) + " moveto " + line + "\n";
            baseline -= 18;
        }
        if (em < 0.2) {
            continue;
        }
        const std::string tc = spacing.toStdString();
        const std::string kern = std::to_string(-static_cast<int>(em * 1000));
        content += tc + " Tc (Spaced text shown by Tj) Tj (Spaced text shown by quote) '\n"
            + "0.5 " + tc + " (Spaced text shown by double quote) \"\n"
            + "T* [(Spaced text in an array)] TJ T* 0 Tc [(k)" + kern + "(e)" + kern + "(r)" + kern + "(n)" + kern
            + "( )" + kern + "(b)" + kern + "(y)" + kern + "( )" + kern + "(a)" + kern + "(r)" + kern + "(r)" + kern
            + "(a)" + kern + "(y)] TJ T*\n";
    }
    postScript += "showpage\n";
    content += "ET\n";
    const QString files[] = {Ps2Pdf(QStringLiteral("letter-spaced"), postScript),
        HandWritten(content, QStringLiteral("letter-spaced-content.pdf"))};
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        ResetForm();
        ImportFile(file);
        QStringList read = PdftotextWords(file);
        QStringList imported = ImportedWords();
        EXPECT_GT(read.size(), 30);
        WordsLostFrom(file, read, imported);
        read.sort();
        imported.sort();
        EXPECT_EQ(imported.join(QLatin1Char(' ')).toStdString(), read.join(QLatin1Char(' ')).toStdString());
    }
}

// Pieces of one line, each in a text object of its own, drawn in every
// order: the line comes back the same however its writer drew it. A word in
// Helvetica, Times and Helvetica again (the Times piece touching the first,
// the last a little apart, closer than half a space); and a right-to-left
// line: digits in Helvetica, a little smaller than the line, a right-to-left
// mark of a third size where they end, and the Hebrew after it. Taken as
// drawn, a line came back as two texts in some orders.
TEST_F(MakersImportFixture, ALineJoinsTheSameInEveryOrderItsPiecesWereDrawnIn)
{
    const std::vector<std::string> alternating = {"/F1 12 Tf 72 700 Td (Pre) Tj", "/F2 12 Tf 90.672 700 Td (mid) Tj",
        "/F1 12 Tf 110.1 700 Td (post) Tj"};
    const std::vector<std::string> rightToLeft = {"/F1 11.4 Tf 72 600 Td (123) Tj",
        "/F3 10.8 Tf 91.0152 600 Td <0002> Tj", "/F3 12 Tf 92.8188 600 Td <000100010001> Tj"};
    const std::string toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                  "/CMapName /Marked def 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                  "2 beginbfchar <0001> <05D0> <0002> <200F> endbfchar\n"
                                  "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    std::vector<std::size_t> order = {0, 1, 2};
    std::vector<std::string> first;
    do {
        std::string content;
        std::string name = "drawn";
        for (const std::size_t i : order) {
            content += "BT " + alternating[i] + " ET\nBT " + rightToLeft[i] + " ET\n";
            name += std::to_string(i);
        }
        SCOPED_TRACE(name);
        const std::string pdf = HandWrittenPdf::FromObjects({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
            "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> >>"
            " /Contents 4 0 R >>",
            HandWrittenPdf::Stream(content),
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
            "<< /Type /Font /Subtype /Type0 /BaseFont /Marked /Encoding /Identity-H /DescendantFonts [8 0 R]"
            " /ToUnicode 9 0 R >>",
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Marked /CIDSystemInfo << /Registry (Adobe)"
            " /Ordering (Identity) /Supplement 0 >> /DW 500 /W [1 [700 167]] >>",
            HandWrittenPdf::Stream(toUnicode),
        });
        const QString path = ImportTestFixtures::Fixtures::Get().Folder() + QStringLiteral("/%1.pdf").arg(QString::fromStdString(name));
        ImportTestFixtures::WriteAll(path, QByteArray(pdf.data(), static_cast<int>(pdf.size())));
        ResetForm();
        ImportFile(path);
        std::vector<std::string> texts;
        for (CStaticTextBlock* text : Texts()) {
            texts.push_back(text->GetText().ToUtf8());
        }
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(texts.size(), 2u) << "one text per line";
        if (first.empty()) {
            first = texts;
            EXPECT_NE(std::find(texts.begin(), texts.end(), "Premidpost"), texts.end());
        }
        EXPECT_EQ(texts, first);
    } while (std::next_permutation(order.begin(), order.end()));
}

// The character spacing is part of the graphics state: set before one text
// object (or inside it) it spaces the letters of every later one until it
// is set again, as readers draw the page. Spacing wider than a space that a
// line with spaces of its own shows to be letter spacing stays letter
// spacing in the lines after it, in other text objects too, and never
// parted their letters ("L e f t"); spacing nothing shows to be so sets
// letters apart as pdftotext reads them.
TEST_F(MakersImportFixture, LetterSpacingShownInOneTextObjectStaysLetterSpacingInLaterOnes)
{
    const QString file = HandWritten("5 Tc BT /F1 12 Tf 72 700 Td (Spaced words) Tj ET\n"
                                     "BT /F1 12 Tf 72 680 Td (Left) Tj ET\n"
                                     "BT /F1 12 Tf 72 660 Td [(K) 60 (erned) -400 (Word)] TJ ET\n"
                                     "q 0 Tc BT /F1 12 Tf 72 640 Td (Plain) Tj ET Q\n"
                                     "BT /F1 12 Tf 72 620 Td (Restored) Tj ET\n"
                                     "BT /F1 12 Tf 72 600 Td 6 Tc (Apart) Tj ET\n",
        QStringLiteral("spacing-kept.pdf"));
    ImportFile(file);
    std::vector<std::string> texts;
    for (CStaticTextBlock* text : Texts()) {
        texts.push_back(text->GetText().ToUtf8());
    }
    EXPECT_EQ(texts,
        (std::vector<std::string>{"Spaced words", "Left", "Kerned Word", "Plain", "Restored", "A p a r t"}));
}

// A vertical rule between two pieces of text ends the text there, however
// close they stand: cells of a groff table (set apart by word spacing or by
// rows of spaces), and cells of a content stream drawn in one text object or
// in two, less than half a space apart, parted by a line or by the side of a
// stroked rectangle.
TEST_F(MakersImportFixture, NoTextRunsAcrossAColumnRule)
{
    const QString close = HandWritten("BT /F1 12 Tf 72 700 Td (Cell) Tj 22 0 Td (Next) Tj ET 0.5 w 93.5 690 m 93.5 715 l S\n"
                                      "BT /F1 12 Tf 72 650 Td (Left) Tj ET BT /F1 12 Tf 94 650 Td (Right) Tj ET "
                                      "93.5 640 m 93.5 665 l S\n"
                                      "BT /F1 12 Tf 72 600 Td (Call) Tj 22 0 Td (Boxed) Tj ET 93.5 590 40 25 re S\n",
        QStringLiteral("close-cells.pdf"));
    const struct {
        QString file;
        std::vector<std::string> texts; // when they are known
    } cases[] = {{SpacedPages().GroffTable, {}}, {SpacedPages().GropdfTable, {}},
        {close, {"Cell", "Next", "Left", "Right", "Call", "Boxed"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        ResetForm();
        ImportFile(c.file);
        int rules = 0;
        for (CShellBlock* separator : Blocks(0, BT_Separator)) {
            if (KV::CheckCast<CSeparatorBlock>(separator)->GetDirection() != SD_Vertical) {
                continue;
            }
            ++rules;
            const CRect rule = separator->GetBoundingRect();
            const int x = rule.CenterPoint().x;
            for (CStaticTextBlock* text : Texts()) {
                const CRect rect = text->GetBoundingRect();
                EXPECT_FALSE(x > rect.left && x < rect.right && rect.top < rule.bottom && rect.bottom > rule.top)
                    << text->GetText().ToUtf8() << " crosses the rule at " << x;
            }
        }
        EXPECT_GE(rules, 2);
        if (!c.texts.empty()) {
            std::vector<std::string> texts;
            for (CStaticTextBlock* text : Texts()) {
                texts.push_back(text->GetText().ToUtf8());
            }
            EXPECT_EQ(texts, c.texts);
        }
    }
}

