// The fonts of a PDF export: the tables the font objects are made of (subset
// tags, flags, widths, CMap blocks, CIDSets, dump names), and whole files of
// static texts in standard and system fonts, checked by independent readers
// (qpdf, pdffonts, pdftotext, pdftoppm).
#include "Export/Pdf/PDFExporter.h"
#include "Export/Pdf/PDFFonts.h"
#include "Export/Pdf/PDFGlyphFonts.h"
#include "Form/Blocks/StaticText.h"
#include "Form/Layout.h"
#include "Shared/ExportSupport/Tools/ExportTools.h"
#include "Shared/PDFExport/Fonts/PDFFontRender.h"
#include "Shared/PDFExport/Fonts/PdfRenderFont.h"
#include "Shared/PDFExport/Fonts/TTFParser.h"
#include "kv/Archive.h"
#include "kv/File.h"
#include "TextLayout/FormatedText.h"
#include "image/ImageLibrary.h"
#include "kv/Errors.h"
#include "win/WinFontFallback.h"

#include "../../Form/BlockListTestTools.h"
#include "../../Form/Blocks/BlockKindsTestTools.h"

#include "../../Shared/PDFExport/Fonts/CffTestProgram.h"
#include "../../Shared/PDFExport/Fonts/TrueTypeTestFont.h"
#include "PdfTestFolders.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::string FontText(const KV::CString& text)
{
    return std::string(text.Ptr(), static_cast<std::size_t>(text.Length()));
}

// ----- Tables ------------------------------------------------------------------------------

TEST(PdfFontTables, SubsetTagsCountInBase26WithTheLowestDigitFirst)
{
    EXPECT_EQ(FontText(PdfSubsetTag(0)), "AAAAAA+");
    EXPECT_EQ(FontText(PdfSubsetTag(1)), "BAAAAA+");
    EXPECT_EQ(FontText(PdfSubsetTag(26 + 2)), "CBAAAA+");
    EXPECT_EQ(FontText(PdfSubsetTag(0xFFFFFFFFu)).size(), 7u);
}

TEST(PdfFontTables, DescriptorFlagsFollowFamilyPitchStyleAndSymbol)
{
    struct Case {
        const char* name;
        int pitchAndFamily;
        int familyKind;
        bool italic;
        bool symbol;
        int flags;
    };
    for (const Case& c : std::vector<Case>{
             {"italic fixed pitch of kind 2", 0x00, 2, true, false, 97},
             {"italic proportional serif", 0x11, 0, true, false, 98},
             {"proportional sans serif, bit 4 clear", 0x01, 1, false, false, 32},
             // GDI's modern and decorative families set bit 4 too: no serif.
             {"decorative face with bit 4 set", 0x11, 3, false, false, 32},
             {"symbol font", 0x01, 3, false, true, 4},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PdfFontFlags(c.pitchAndFamily, c.familyKind, c.italic, c.symbol), c.flags);
    }
}

TEST(PdfFontTables, CidSetBitsStartWithTheHighBitOfTheFirstByte)
{
    std::vector<std::uint8_t> bits;
    for (int cid : {0, 1, 9, -1}) {
        CPDFCIDSetStream::AddCid(bits, cid);
    }
    EXPECT_EQ(bits, (std::vector<std::uint8_t>{0xC0, 0x40}));
}

TEST(PdfFontTables, CidWidthsWriteTheDefaultAndRunsOfTheOthers)
{
    // All equal: the default alone.
    EXPECT_EQ(FontText(PdfCidWidthsText({{1, 500}, {2, 500}, {7, 500}}, false)), "/DW 500 \r");
    // 10-12 share the default; 20 and 21 differ from it and from each other
    // (a list), 30 and 31 share a width (a run), 40 stands alone.
    std::vector<CPDFCidWidth> widths{{10, 600}, {11, 600}, {12, 600}, {20, 250}, {21, 300}, {30, 1000}, {31, 1000},
        {40, 1000}};
    // 600 and 1000 come three times each: the lower is the default.
    EXPECT_EQ(FontText(PdfCidWidthsText(widths, false)), "/DW 600 \r/W [ 20 [ 250 300 ] 30 31 1000 40 [ 1000 ] ]\r");
    // Widths beyond 10000 leave no default.
    EXPECT_EQ(FontText(PdfCidWidthsText({{3, 20000}}, false)), "/W [ 3 [ 20000 ] ]\r");
}

// The dictionaries of the font streams: a ToUnicode CMap's opens with a line
// end and ends its /Length with the line end alone; the CIDSet and the others
// write /Length as an entry, a program adds /Length1.
TEST(PdfFontTables, FontStreamDictionariesKeepTheBytesOfTheirKind)
{
    class CStream : public CPDFData {
    public:
        CStream(KV::CArchive* archive, CPDFFontStreamKind kind) : CPDFData(archive), kind(kind) {}
        int GetKind() const override { return PNK_Length; }
        void Number(int& counter) override { TakeNumber(counter); }
        void WriteType() override {}
        void Write(KV::CFile*, int& offset) override
        {
            BeginObject();
            PdfWriteFontStream(*this, {'a', 'b', 'c'}, false, kind, {1, 2, 0});
            EndObject(offset);
        }

    private:
        CPDFFontStreamKind kind;
    };
    struct CCase {
        CPDFFontStreamKind kind;
        std::string object;
    };
    const std::string body = "stream\r\nabc\rendstream\rendobj\r";
    for (const CCase& c : {CCase{CPDFFontStreamKind::UnicodeMap, "1 0 obj\r<<\r/Length 3\r>>\r" + body},
             CCase{CPDFFontStreamKind::Plain, "1 0 obj\r<</Length 3 \r>>\r" + body},
             CCase{CPDFFontStreamKind::Program, "1 0 obj\r<</Length 3 \r/Length1 3 \r>>\r" + body},
             CCase{CPDFFontStreamKind::Type1Program, "1 0 obj\r<</Length 3 \r/Length1 1 \r/Length2 2 \r/Length3 0 \r>>\r" + body},
             CCase{CPDFFontStreamKind::CffProgram, "1 0 obj\r<</Length 3 \r/Subtype /Type1C \r>>\r" + body},
             CCase{CPDFFontStreamKind::CidCffProgram, "1 0 obj\r<</Length 3 \r/Subtype /CIDFontType0C \r>>\r" + body}}) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("stream.bin"));
        {
            KV::CFile file(KV::CUnicodeString::FromQString(path), KV::CFile::OM_Write | KV::CFile::OM_Create);
            KV::CArchive archive(file, KV::CArchive::D_Store);
            CStream stream(&archive, c.kind);
            int counter = 1;
            stream.Number(counter);
            int offset = 0;
            stream.Write(nullptr, offset);
            archive.Close();
        }
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll().toStdString(), c.object) << static_cast<int>(c.kind);
    }
}

TEST(PdfFontTables, DumpFileNamesKeepOnlyPlainCharacters)
{
    EXPECT_EQ(FontText(PdfDumpFileStem("../x")), "x");
    EXPECT_EQ(FontText(PdfDumpFileStem("/etc/passwd")), "etcpasswd");
    EXPECT_EQ(FontText(PdfDumpFileStem("DejaVu Sans,Bold,Western-1252")), "DejaVuSans,Bold,Western-1252");
    EXPECT_EQ(FontText(PdfDumpFileStem("..")), "font");
}

TEST(PdfFontTables, ASimpleToUnicodeCMapWritesBlocksOfAtMostOneHundredRanges)
{
    // Every code its own range: code c stands for U+0002 × c.
    CPdfRenderFont font;
    for (int c = 1; c < 256; ++c) {
        font.GetOwnCodes().Add(2 * c, COwnCode{static_cast<char16_t>(2 * c), static_cast<std::uint8_t>(c)});
    }
    const std::string text = FontText(CPDFUnicodeCMap::SimpleText(font));
    EXPECT_NE(text.find("100 beginbfrange\r"), std::string::npos);
    EXPECT_EQ(text.find("100 beginbfrange\r", text.find("100 beginbfrange\r") + 1) != std::string::npos, true);
    EXPECT_NE(text.find("56 beginbfrange\r"), std::string::npos);
    EXPECT_EQ(text.find("256 beginbfrange"), std::string::npos);
}

TEST(PdfFontTables, ASimpleRangeEndsWhereTheLowByteOfItsUnicodeValueWraps)
{
    // Codes 0xF0 .. 0xFF stand for U+04F0 .. U+04FF, and code 0x80 .. on
    // for what follows: a range must not run from U+04FF to U+0500.
    CPdfRenderFont font;
    for (int c = 1; c < 256; ++c) {
        font.GetOwnCodes().Add(0x0410 + c, COwnCode{static_cast<char16_t>(0x0410 + c), static_cast<std::uint8_t>(c)});
    }
    const std::string text = FontText(CPDFUnicodeCMap::SimpleText(font));
    // 0x0411 .. 0x04FF is codes 1 .. 0xEF; 0x0500 starts a new range at 0xF0.
    EXPECT_NE(text.find("<01> <EF> <0411>\r"), std::string::npos) << text;
    EXPECT_NE(text.find("<F0> <FF> <0500>\r"), std::string::npos) << text;
}

struct CFontToolOutput {
    int exitCode = -1;
    QString output;
};

CFontToolOutput RunFontTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// ----- Font objects written alone -----------------------------------------------------------

// The bytes a node writes.
struct CFontOutput {
    KV::CMemoryFile file;
    KV::CArchive archive{file, KV::CArchive::D_Store};
    std::string Bytes()
    {
        archive.Flush();
        return file.Data();
    }
};

CPdfFontDescription FontRequest(const char* face, std::uint32_t codePage)
{
    CPdfFontDescription description;
    description.FaceName = face;
    description.CodePage = codePage;
    description.FamilyKind = CPdfFontDescription::FK_Any;
    return description;
}

TEST(PdfFontObjects, OwnCodesOfALatinFontWriteDifferencesThatSkipConsecutiveCodes)
{
    CPDFFontRender fonts;
    const int index = fonts.FindFont(FontRequest("DejaVu Sans", 1252), KV::CArray<std::uint32_t>());
    CPdfRenderFont* font = fonts.GetFont(index);
    for (const auto& [code, ch] : std::vector<std::pair<int, char16_t>>{{65, u'a'}, {66, u'b'}, {70, u'f'}}) {
        font->GetOwnCodes().Add(ch, COwnCode{ch, static_cast<std::uint8_t>(code)});
        font->MarkUsed(code, ch);
    }
    CFontOutput output;
    CPDFTrueTypeFont object(false, index, &output.archive, &fonts, 0);
    int offset = 0;
    object.Write(nullptr, offset);
    const std::string bytes = output.Bytes();
    EXPECT_NE(bytes.find("/Differences [ 65 /a /b 70 /f ]"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("/Subtype /TrueType"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("/FirstChar 65 \r/LastChar 70 \r"), std::string::npos) << bytes;
}

// A composite font whose codes come from a table.
class CTableFont : public CPDFFont {
public:
    using CPDFFont::CPDFFont;
    std::map<int, int> codes;

protected:
    int FindCode(int unicode) override
    {
        const auto found = codes.find(unicode);
        return found == codes.end() ? -1 : found->second;
    }
    void WriteEntries() override {}
};

TEST(PdfFontObjects, ACompositeToUnicodeCMapWritesBlocksOfAtMostOneHundredLinesOfEachKind)
{
    const int japan = ExportTools::GetCjkCollectionCodePages().ids[5];
    CPDFFontRender fonts;
    const int index = fonts.FindFont(FontRequest("IPAGothic", static_cast<std::uint32_t>(japan)), KV::CArray<std::uint32_t>());
    CTableFont font(nullptr, index, &fonts, false);
    // 250 pairs of consecutive characters on consecutive CIDs, a CID apart
    // from the next pair: 250 ranges. The blank has no CID: one single line.
    for (int k = 0; k < 250; ++k) {
        for (int i = 0; i < 2; ++i) {
            const int u = 0x4E00 + 2 * k + i;
            fonts.GetFont(index)->GetUsedChars().Include(static_cast<char16_t>(u));
            font.codes[u] = 10 + 3 * k + i;
        }
    }
    const std::string text = FontText(CPDFUnicodeCMap::CompositeText(font));
    std::vector<std::string> heads;
    const QRegularExpression head(QStringLiteral("\r(\\d+ begin(bfrange|bfchar))\r"));
    for (const QRegularExpressionMatch& match : head.globalMatch(QString::fromStdString(text))) {
        heads.push_back(match.captured(1).toStdString());
    }
    EXPECT_EQ(heads, (std::vector<std::string>{"100 beginbfrange", "100 beginbfrange", "50 beginbfrange", "1 beginbfchar"}))
        << text.substr(0, 600);
    EXPECT_NE(text.find("<000A> <000B> <4E00>\r"), std::string::npos);
    EXPECT_NE(text.find("<0000> <FFFD>\r"), std::string::npos);
}

TEST(PdfFontObjects, ACffFontThatForbidsEmbeddingFailsOnlyWhenItIsEmbedded)
{
    // An OpenType font with a CFF program and fsType 2 (restricted), made
    // by fontTools.
    QTemporaryDir folder(ProgramFolder().path() + QStringLiteral("/cff-XXXXXX"));
    const QString path = folder.path() + QStringLiteral("/restricted.otf");
    const QString script = QStringLiteral(
        "import sys\n"
        "from fontTools.fontBuilder import FontBuilder\n"
        "from fontTools.pens.t2CharStringPen import T2CharStringPen\n"
        "def box(w):\n"
        "    pen = T2CharStringPen(w, None)\n"
        "    pen.moveTo((0, 0)); pen.lineTo((0, 500)); pen.lineTo((w, 500)); pen.closePath()\n"
        "    return pen.getCharString()\n"
        "fb = FontBuilder(1000, isTTF=False)\n"
        "fb.setupGlyphOrder(['.notdef', 'space', 'A'])\n"
        "fb.setupCharacterMap({32: 'space', 65: 'A'})\n"
        "fb.setupCFF('TestCff', {'FullName': 'Test Cff'}, {'.notdef': box(500), 'space': T2CharStringPen(250, None).getCharString(), 'A': box(600)}, {})\n"
        "fb.setupHorizontalMetrics({'.notdef': (500, 0), 'space': (250, 0), 'A': (600, 0)})\n"
        "fb.setupHorizontalHeader(ascent=800, descent=-200)\n"
        "fb.setupNameTable({'familyName': 'Test Cff', 'styleName': 'Regular'})\n"
        "fb.setupOS2(fsType=2, sTypoAscender=800, usWinAscent=800, usWinDescent=200)\n"
        "fb.setupPost()\n"
        "fb.save(sys.argv[1])\n");
    const CFontToolOutput made = RunFontTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    CTTFParser otf(reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size()), u"Test Cff");
    std::vector<std::uint8_t> cff;
    otf.GetCFFTableData(cff);
    ASSERT_FALSE(cff.empty());
    ASSERT_FALSE(otf.IsEmbeddingAllowed());

    CPDFFontRender fonts;
    const int index = fonts.FindFont(FontRequest("DejaVu Sans", 1252), KV::CArray<std::uint32_t>());
    fonts.AddChar(index, u'A');
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        CFontOutput output;
        CPDFCCFFont font(&output.archive, index, &fonts, "TestCff", cff, otf.IsEmbeddingAllowed(), otf.GetStyleFlags(),
            false, mode);
        int offset = 0;
        if (mode == 0) {
            EXPECT_NO_THROW(font.Write(nullptr, offset));
            EXPECT_NE(output.Bytes().find("/BaseFont /TestCff"), std::string::npos);
            continue;
        }
        try {
            font.Write(nullptr, offset);
            ADD_FAILURE() << "embedded without a word";
        } catch (const KV::CCheckException& error) {
            EXPECT_TRUE(KV::CCheckException::Tests(error, KV::CError("ERR_EXP_FONT_EMBEDDING_PROHIBITED")));
        }
    }
}

// The font of shaped glyphs keeps the glyphs used and the parts of their
// composites under the face's numbers; a damaged composite among them is
// refused as the character road refuses it, not left out in silence.
TEST(PdfFontObjects, AGlyphFontSubsetKeepsTheNumbersAndRefusesADamagedComposite)
{
    using namespace TrueTypeTestFont;
    const std::vector<std::uint8_t> cmap = cmapOf({{{3, 1}, format4({})}});
    // Glyph 2 is made of glyph 1; glyph 3 is not used. A contour count below
    // -1 marks a composite as -1 does, as FreeType reads it.
    for (const std::int16_t contours : {-1, -2}) {
        SCOPED_TRACE(contours);
        const std::vector<std::uint8_t> sound =
            smallFont({simpleGlyph(), simpleGlyph(), compositeGlyph(1, contours), simpleGlyph()}, cmap);
        CFontOutput output;
        std::unique_ptr<CPDFGlyphFont> font =
            CPDFGlyphFont::MakeFromFile(&output.archive, 1, sound, u"Small", false, false, false);
        ASSERT_NE(font, nullptr);
        font->CodeOf(2, KV::CUnicodeString(u"A"));
        int counter = 1;
        font->Number(counter);
        int offset = 0;
        font->Write(nullptr, offset);
        const std::string bytes = output.Bytes();
        const std::size_t length1 = bytes.find("/Length1 ");
        ASSERT_NE(length1, std::string::npos);
        const std::size_t size = std::stoul(bytes.substr(length1 + 9));
        const std::size_t start = bytes.find("stream\r\n", length1) + 8;
        const CTTFParser program(reinterpret_cast<const std::uint8_t*>(bytes.data() + start), size, u"Small");
        ASSERT_EQ(program.GetNumGlyphs(), 4);
        const std::vector<std::int32_t>& offsets = program.GetGlyphOffsets();
        for (std::size_t g = 0; g < 4; ++g) {
            EXPECT_EQ(offsets[g + 1] > offsets[g], g != 3) << "glyph " << g;
        }
        const std::vector<std::uint8_t>& glyf = *program.FindTable(TTFTag("glyf"));
        EXPECT_EQ(glyf.at(static_cast<std::size_t>(offsets[2]) + 13), 1) << "the part keeps its number";
    }
    struct Case {
        const char* name;
        std::vector<std::uint8_t> glyph;
    };
    const Case damaged[] = {
        {"a part past the last glyph", compositeGlyph(9)},
        // More parts announced, none left in the glyph.
        {"parts running past the glyph", bytesOf({0xFFFF, 0, 0, 100, 100, 0x0022, 1, 0})},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.name);
        CFontOutput output;
        std::unique_ptr<CPDFGlyphFont> font = CPDFGlyphFont::MakeFromFile(
            &output.archive, 1, smallFont({simpleGlyph(), simpleGlyph(), c.glyph}, cmap), u"Small", false, false, false);
        ASSERT_NE(font, nullptr);
        font->CodeOf(2, KV::CUnicodeString(u"A"));
        int counter = 1;
        font->Number(counter);
        int offset = 0;
        try {
            font->Write(nullptr, offset);
            ADD_FAILURE() << "written";
        } catch (const KV::CCheckException& error) {
            EXPECT_TRUE(KV::CCheckException::Tests(error, KV::CError("ERR_EXP_UNSUPPORTED_FONT")));
            EXPECT_EQ(error.Param(0), KV::CUnicodeString(u"Small"));
        }
    }
}

// The program of a CID font is CIDFontType0C, CID-keyed or not: readers take
// a Type1C program for a simple font's.
// What the export read of a face is kept while its file keeps its size and
// time of last change, one for each face of a collection; a changed file is
// read again.
TEST(PdfFontObjects, AFaceReadIsKeptWhileItsFileIsUnchanged)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = (folder.path() + QStringLiteral("/face.ttf")).toStdString();
    const auto write = [&path](const char* bytes) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    write("first");
    int reads = 0;
    const auto read = [&] {
        ++reads;
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::ReadOnly);
        const QByteArray all = file.readAll();
        return std::vector<std::uint8_t>(all.begin(), all.end());
    };
    const std::shared_ptr<CPDFReadFace> first = PdfReadFace(path, 0, read);
    EXPECT_EQ(PdfReadFace(path, 0, read), first);
    EXPECT_EQ(reads, 1);
    EXPECT_NE(PdfReadFace(path, 1, read), first) << "another face of the file";
    EXPECT_EQ(reads, 2);
    write("second, longer");
    const std::shared_ptr<CPDFReadFace> again = PdfReadFace(path, 0, read);
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(std::string(again->file.begin(), again->file.end()), "second, longer");
    // The same size, a later change.
    write("second, LONGER");
    QFile(QString::fromStdString(path)).setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    EXPECT_EQ(std::string(PdfReadFace(path, 0, read)->file.begin(), PdfReadFace(path, 0, read)->file.end()), "second, LONGER");
    EXPECT_EQ(reads, 4);
}

TEST(PdfFontObjects, TheCffProgramOfACidFontIsEmbeddedAsCIDFontType0C)
{
    const int japan = ExportTools::GetCjkCollectionCodePages().ids[5];
    CPDFFontRender fonts;
    const int index = fonts.FindFont(FontRequest("IPAGothic", static_cast<std::uint32_t>(japan)), KV::CArray<std::uint32_t>());
    fonts.GetFont(index)->GetUsedChars().Include(u'\u65E5');
    for (const bool cidKeyed : {true, false}) {
        SCOPED_TRACE(cidKeyed);
        CCffProgram program;
        program.ros = cidKeyed;
        program.strings = {"Adobe", "Japan1"};
        const CffBytes bytes = program.Build();
        CFontOutput output;
        KV::CArchive* archive = &output.archive;
        CPDFType0Font type0(false, index, archive, &fonts, 2);
        auto* font = new CPDFCCFFont(archive, index, &fonts, "TestFont", std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
            true, 0, false, 2);
        type0.AddChild(font);
        auto* descriptor = new CPDFFontDescriptor(archive, false);
        font->AddChild(descriptor);
        auto* program3 = new CPDFCCFFontFile(archive, false);
        descriptor->AddChild(program3);
        int counter = 1;
        type0.Number(counter);
        int offset = 0;
        program3->Write(nullptr, offset);
        const std::string written = output.Bytes();
        EXPECT_NE(written.find("/Subtype /CIDFontType0C"), std::string::npos) << written;
    }
}

// ----- Whole files ---------------------------------------------------------------------------

class PdfFontExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        RegisterUndoStackClass();
        RegisterBlockKinds();
        page = CreateA4FormLayout(nullptr);
        page->SetSize(KV::CSize(2400, 1200)); // 8 by 4 inches at 300 dpi
        page->SetMargins(KV::CRect(0, 0, 2400, 1200));
    }

    QString Target() const { return folder.path() + QStringLiteral("/fonts.pdf"); }

    CStaticText* AddText(const KV::CRect& rect, const char16_t* text, const char16_t* face, bool bold = false,
        bool italic = false, bool underline = false)
    {
        KV::CPtr<IBlock> block = page->CreateBlockInRect(BT_StaticText, rect);
        auto* part = dynamic_cast<CStaticText*>(block.Ptr());
        EXPECT_NE(part, nullptr);
        part->SetText(text);
        CFormatedText* formatted = part->GetFormatedText();
        for (const KV::CPtr<CFormatedParagraph>& paragraph : formatted->GetParagraphs()) {
            ChangeCharFormats(paragraph->GetChars(), [&](CCharFormatInfoImpl& format) {
                format.SetFontName(face);
                format.SetFontSize(20);
                format.SetBold(bold);
                format.SetItalic(italic);
                format.SetUnderline(underline);
            });
        }
        return part;
    }

    void Export(const CPdfExportSettings& settings, IPDFExporterCallback* callback = nullptr, int pages = 1)
    {
        QImage picture(2400, 1200, QImage::Format_RGB32);
        picture.fill(Qt::white);
        picture.setDotsPerMeterX(11811);
        picture.setDotsPerMeterY(11811);
        const QString path = images.path() + QStringLiteral("/page.png");
        ASSERT_TRUE(picture.save(path));
        KV::CPtr<Image::IImageServices> services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
        KV::CPtr<Image::IImageFile> file = services->OpenImageFile(KV::CUnicodeString::FromQString(path));
        KV::CPtr<Image::IImage> image = file->GetPage(0)->GetImage();
        CPDFExporter exporter(KV::CUnicodeString::FromQString(Target()), pages, nullptr, &settings, callback);
        for (int i = 0; i < pages; ++i) {
            exporter.AddPage(image.Ptr(), page.Ptr());
        }
        exporter.Close();
    }

    void ExpectQpdfAccepts()
    {
        const CFontToolOutput check = RunFontTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), Target()});
        EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
        EXPECT_FALSE(check.output.contains(QStringLiteral("WARNING"))) << check.output.toStdString();
    }
    QString Fonts() { return RunFontTool(QStringLiteral("pdffonts"), {Target()}).output; }
    QString Texts()
    {
        return RunFontTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                                 Target(), QStringLiteral("-")})
            .output;
    }
    QString RawFile()
    {
        const QString uncompressed = folder.path() + QStringLiteral("/plain.pdf");
        RunFontTool(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), Target(), uncompressed});
        QFile file(uncompressed);
        file.open(QIODevice::ReadOnly);
        return QString::fromLatin1(file.readAll());
    }
    // Page 1 at 72 dpi.
    QImage Render()
    {
        const QString base = images.path() + QStringLiteral("/render");
        RunFontTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-singlefile"),
                                             QStringLiteral("-png"), Target(), base});
        return QImage(base + QStringLiteral(".png"));
    }
    // Whether the rendered page has ink inside a rectangle given in dots (300 dpi).
    static bool HasInk(const QImage& shown, const KV::CRect& dots)
    {
        const double k = 72.0 / 300.0;
        for (int y = static_cast<int>(dots.top * k); y < static_cast<int>(dots.bottom * k); ++y) {
            for (int x = static_cast<int>(dots.left * k); x < static_cast<int>(dots.right * k); ++x) {
                if (qGray(shown.pixel(x, y)) < 128) {
                    return true;
                }
            }
        }
        return false;
    }

    QTemporaryDir folder{ProgramFolder().path() + QStringLiteral("/fonts-XXXXXX")};
    QTemporaryDir images{ProgramFolder().path() + QStringLiteral("/fontimages-XXXXXX")};
    KV::CPtr<CFormLayout> page;
};

class CWarnings : public IPDFExporterCallback {
public:
    void SetProgress(int) override {}
    int GetProgressRange() override { return 300; }
    void WarnOnce(int kind) override { warned.push_back(kind); }
    void WarnFacesStoodIn(const KV::CUnicodeString& faces) override { standIns.push_back(faces.ToUtf8()); }
    std::vector<int> warned;
    std::vector<std::string> standIns;
};

TEST_F(PdfFontExport, StandardFontsNameTheirFacesAndEncodingsAndReadBack)
{
    AddText(KV::CRect(100, 100, 2300, 300), u"Latin bold italic", u"Arial", true, true);
    AddText(KV::CRect(100, 400, 2300, 600), u"\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440", u"Arial");
    CPdfExportSettings settings;
    settings.fontMode = CPdfExportSettings::FM_UseStandardFonts;
    settings.fontEmbeddingMode = CPdfExportSettings::FEM_DontEmbed;
    Export(settings);
    ExpectQpdfAccepts();
    const QString raw = RawFile();
    EXPECT_TRUE(raw.contains(QStringLiteral("/BaseFont /Helvetica-BoldOblique"))) << raw.toStdString();
    EXPECT_TRUE(raw.contains(QStringLiteral("/Encoding /WinAnsiEncoding")));
    const QString text = Texts();
    EXPECT_TRUE(text.contains(QStringLiteral("Latin bold italic"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf16(u"\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440"))) << text.toStdString();
    EXPECT_TRUE(raw.contains(QStringLiteral("/ToUnicode")));
}

TEST_F(PdfFontExport, SystemFontsEmbedSubsetsThatReadBackExactly)
{
    struct Case {
        const char* name;
        int embedding;
        bool pdfa;
        const char* emb; // pdffonts' emb, sub and uni columns of every font
    };
    for (const Case& c : std::vector<Case>{{"subsets", CPdfExportSettings::FEM_EmbedSubset, false, "yes yes yes"},
             {"subsets in PDF/A", CPdfExportSettings::FEM_EmbedSubset, true, "yes yes yes"},
             {"whole fonts", CPdfExportSettings::FEM_EmbedFull, false, "yes no  yes"},
             {"not embedded", CPdfExportSettings::FEM_DontEmbed, false, "no  no"}}) {
        SCOPED_TRACE(c.name);
        page = CreateA4FormLayout(nullptr);
        page->SetSize(KV::CSize(2400, 1200));
        page->SetMargins(KV::CRect(0, 0, 2400, 1200));
        AddText(KV::CRect(100, 100, 1100, 300), u"Latin text", u"DejaVu Sans");
        AddText(KV::CRect(100, 400, 2300, 600), u"\u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430", u"DejaVu Sans");
        AddText(KV::CRect(100, 700, 2300, 900), u"\u65E5\u672C\u8A9E\u306E\u6587", u"IPAGothic");
        AddText(KV::CRect(100, 950, 2300, 1150), u"Underlined", u"DejaVu Sans", false, false, true);
        // A shaped script: embedded, its glyphs as laid out; not embedded,
        // its characters, as a reader without the face can only draw those.
        AddText(KV::CRect(1300, 100, 2300, 300), u"\u05E9\u05DC\u05D5\u05DD", u"DejaVu Sans");
        CPdfExportSettings settings;
        settings.fontEmbeddingMode = c.embedding;
        settings.isPdfa = c.pdfa;
        CWarnings warnings;
        Export(settings, &warnings);
        ExpectQpdfAccepts();
        EXPECT_TRUE(warnings.warned.empty());
        const QString fonts = Fonts();
        const QStringList lines = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        EXPECT_GE(lines.size(), 3) << fonts.toStdString();
        for (const QString& line : lines) {
            EXPECT_TRUE(line.contains(QString::fromLatin1(c.emb))) << fonts.toStdString();
            if (c.embedding == CPdfExportSettings::FEM_EmbedSubset) {
                EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+")))) << fonts.toStdString();
            }
        }
        EXPECT_TRUE(fonts.contains(QStringLiteral("DejaVuSans"))) << fonts.toStdString();
        EXPECT_TRUE(fonts.contains(QStringLiteral("CID TrueType"))) << fonts.toStdString();
        const QString text = Texts();
        for (const char16_t* expected : {u"Latin text", u"\u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430",
                 u"\u65E5\u672C\u8A9E\u306E\u6587", u"Underlined", u"\u05E9\u05DC\u05D5\u05DD"}) {
            EXPECT_TRUE(text.contains(QString::fromUtf16(expected))) << text.toStdString();
        }
        const QString raw = RawFile();
        if (c.embedding != CPdfExportSettings::FEM_DontEmbed) {
            EXPECT_TRUE(raw.contains(QStringLiteral("/FontFile2"))) << raw.toStdString().substr(0, 4000);
            EXPECT_TRUE(raw.contains(QStringLiteral("/Encoding /Identity-H")));
        } else {
            // The first collection that covers the text: GB1 covers kana too.
            EXPECT_TRUE(raw.contains(QRegularExpression(QStringLiteral("/Encoding /Uni[A-Z]+-UCS2-H"))));
        }
        EXPECT_EQ(raw.contains(QStringLiteral("/CIDSet")), c.pdfa);
        const QImage shown = Render();
        for (const KV::CRect& box : {KV::CRect(100, 100, 1100, 300), KV::CRect(1300, 100, 2300, 300), KV::CRect(100, 400, 2300, 600),
                 KV::CRect(100, 700, 2300, 900), KV::CRect(100, 950, 2300, 1150)}) {
            EXPECT_TRUE(HasInk(shown, box));
        }
    }
}

TEST_F(PdfFontExport, PdfaWithStandardFontsListsTheGlyphsOfEveryEmbeddedProgram)
{
    // PDF/A requires a /CharSet of every embedded Type 1 program, a standard
    // font embedded whole or as a subset too.
    for (int mode : {CPdfExportSettings::FEM_DontEmbed, CPdfExportSettings::FEM_EmbedSubset, CPdfExportSettings::FEM_EmbedFull}) {
        SCOPED_TRACE(mode);
        page = CreateA4FormLayout(nullptr);
        page->SetSize(KV::CSize(2400, 1200));
        page->SetMargins(KV::CRect(0, 0, 2400, 1200));
        AddText(KV::CRect(100, 100, 2300, 300), u"Plain words", u"Times New Roman");
        AddText(KV::CRect(100, 400, 2300, 600), u"\u0421\u043B\u043E\u0432\u0430", u"Times New Roman");
        CPdfExportSettings settings;
        settings.fontMode = CPdfExportSettings::FM_UseStandardFonts;
        settings.fontEmbeddingMode = mode;
        settings.isPdfa = true;
        Export(settings);
        ExpectQpdfAccepts();
        const QString raw = RawFile();
        EXPECT_EQ(raw.contains(QStringLiteral("/CharSet")), mode != CPdfExportSettings::FEM_DontEmbed);
        EXPECT_TRUE(raw.contains(QStringLiteral("/BaseFont /Times-Roman")));
        const QString text = Texts();
        EXPECT_TRUE(text.contains(QStringLiteral("Plain words"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf16(u"\u0421\u043B\u043E\u0432\u0430"))) << text.toStdString();
        const QString fonts = Fonts();
        if (mode == CPdfExportSettings::FEM_EmbedSubset) {
            EXPECT_TRUE(fonts.contains(QRegularExpression(QStringLiteral("[A-Z]{6}\\+Times-Roman +Type 1 +Custom +yes yes yes"))))
                << fonts.toStdString();
        }
    }
}

// A Type 1 face's glyphs beyond U+8000 (the ligature fi, U+FB01) are listed
// in its /CharSet in the order of their values, as the others are.
TEST_F(PdfFontExport, PdfaListsAType1FacesGlyphsBeyondU8000)
{
    AddText(KV::CRect(100, 100, 2300, 300), u"\uFB01ne words", u"Nimbus Sans Narrow");
    CPdfExportSettings settings;
    settings.fontEmbeddingMode = CPdfExportSettings::FEM_EmbedSubset;
    settings.isPdfa = true;
    Export(settings);
    ExpectQpdfAccepts();
    const QString raw = RawFile();
    const QRegularExpression charSet(QStringLiteral("/CharSet \\(([^)]*)\\)"));
    const QRegularExpressionMatch match = charSet.match(raw);
    ASSERT_TRUE(match.hasMatch()) << raw.toStdString().substr(0, 4000);
    const QString names = match.captured(1);
    EXPECT_TRUE(names.contains(QStringLiteral("/fi"))) << names.toStdString();
    EXPECT_LT(names.indexOf(QStringLiteral("/w")), names.indexOf(QStringLiteral("/fi"))) << names.toStdString();
}

TEST_F(PdfFontExport, RotatedCjkTextThatIsNotEmbeddedReadsBackAsWritten)
{
    // A composite font that is not embedded shows Unicode values, which its
    // encoding, a UCS-2 CMap, expects, not collection CIDs.
    CStaticText* across = AddText(KV::CRect(100, 100, 1200, 300), u"\u6F22\u5B57\u3068\u304B\u306A", u"IPAGothic");
    CStaticText* down = AddText(KV::CRect(1400, 100, 1700, 1100), u"\u7E26\u66F8\u304D", u"IPAGothic");
    down->GetFormatedText()->GetTextFormat()->SetOrientation(2);
    ASSERT_NE(across, nullptr);
    CPdfExportSettings settings;
    settings.fontEmbeddingMode = CPdfExportSettings::FEM_DontEmbed;
    Export(settings);
    ExpectQpdfAccepts();
    const QString text = Texts();
    EXPECT_TRUE(text.contains(QString::fromUtf16(u"\u6F22\u5B57\u3068\u304B\u306A"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf16(u"\u7E26\u66F8\u304D"))) << text.toStdString();
    EXPECT_TRUE(RawFile().contains(QStringLiteral("/FontDescriptor")));
}

// A CJK face that is not embedded names the collection of its own language,
// so that a reader shows it in a face of that language.
TEST_F(PdfFontExport, ACjkFaceThatIsNotEmbeddedNamesTheCollectionOfItsLanguage)
{
    AddText(KV::CRect(100, 100, 2300, 300), u"\u65E5\u672C\u8A9E\u306E\u6587", u"IPAGothic");
    CPdfExportSettings settings;
    settings.fontEmbeddingMode = CPdfExportSettings::FEM_DontEmbed;
    Export(settings);
    ExpectQpdfAccepts();
    const QString raw = RawFile();
    EXPECT_TRUE(raw.contains(QStringLiteral("/Encoding /UniJIS-UCS2-H"))) << raw.toStdString().substr(0, 3000);
    EXPECT_TRUE(raw.contains(QStringLiteral("/Ordering (Japan1)")));
    EXPECT_TRUE(Texts().contains(QString::fromUtf16(u"\u65E5\u672C\u8A9E\u306E\u6587"))) << Texts().toStdString();
}

// Not embedded, a CJK ordering is named by CJK text in a CJK face only, and
// only the ordering of the face's language: Latin, Greek and Cyrillic go out
// in fonts of their code pages, read back as typed.
TEST_F(PdfFontExport, OnlyCjkTextInACjkFaceNamesACjkOrderingWhenNotEmbedded)
{
    const struct {
        const char16_t* face;
        const char16_t* text;
        const char* ordering; // the one CJK encoding named, or none
    } cases[] = {
        {u"Liberation Sans", u"Latin \u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC \u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430", nullptr},
        {u"DejaVu Sans", u"Latin \u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC \u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430", nullptr},
        {u"DejaVu Sans", u"\u1F00\u03BB\u03C6\u03B1 \u2264 \u221E \u2605 \u0416\u04D9 \u2116 \u00AB\u00BB \u2014 \u20AC \u0192", nullptr},
        {u"Noto Sans CJK JP", u"\u65E5\u672C\u8A9E\u306E\u6587 Name", "UniJIS-UCS2-H"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.face).toStdString());
        page = CreateA4FormLayout(nullptr);
        page->SetSize(KV::CSize(2400, 1200));
        page->SetMargins(KV::CRect(0, 0, 2400, 1200));
        AddText(KV::CRect(100, 100, 2300, 300), c.text, c.face);
        CPdfExportSettings settings;
        settings.fontEmbeddingMode = CPdfExportSettings::FEM_DontEmbed;
        Export(settings);
        ExpectQpdfAccepts();
        const QString raw = RawFile();
        QStringList named;
        for (auto match = QRegularExpression(QStringLiteral("/Encoding /(Uni\\S+)")).globalMatch(raw); match.hasNext();) {
            const QString encoding = match.next().captured(1);
            if (!named.contains(encoding)) {
                named.append(encoding);
            }
        }
        EXPECT_EQ(named, c.ordering != nullptr ? QStringList{QString::fromLatin1(c.ordering)} : QStringList())
            << Fonts().toStdString();
        EXPECT_TRUE(Texts().contains(QString::fromUtf16(c.text))) << Texts().toStdString();
    }
}

TEST_F(PdfFontExport, ACharacterNoFontShowsIsLeftOutAndWarnedOfAndTheRestIsWritten)
{
    // Standard fonts have no CJK characters.
    AddText(KV::CRect(100, 100, 2300, 300), u"ab\u6F22cd", u"Arial");
    // A character outside every code page and every known script takes a
    // code of its own in the first code page's font.
    AddText(KV::CRect(100, 400, 2300, 600), u"Tick \u2713", u"DejaVu Sans");
    CPdfExportSettings settings;
    settings.fontMode = CPdfExportSettings::FM_UseStandardFonts;
    settings.fontEmbeddingMode = CPdfExportSettings::FEM_DontEmbed;
    CWarnings warnings;
    Export(settings, &warnings);
    ExpectQpdfAccepts();
    EXPECT_FALSE(warnings.warned.empty());
    for (int kind : warnings.warned) {
        EXPECT_EQ(kind, WK_CharsNotExportedWithStandardFonts);
    }
    // The character's own run leaves its place empty.
    EXPECT_TRUE(Texts().contains(QRegularExpression(QStringLiteral("ab ?cd")))) << Texts().toStdString();

    page = CreateA4FormLayout(nullptr);
    page->SetSize(KV::CSize(2400, 1200));
    page->SetMargins(KV::CRect(0, 0, 2400, 1200));
    AddText(KV::CRect(100, 400, 2300, 600), u"Tick \u2713", u"DejaVu Sans");
    CPdfExportSettings system;
    system.fontEmbeddingMode = CPdfExportSettings::FEM_DontEmbed;
    CWarnings none;
    Export(system, &none);
    ExpectQpdfAccepts();
    EXPECT_TRUE(none.warned.empty());
    EXPECT_TRUE(Texts().contains(QString::fromUtf16(u"Tick \u2713"))) << Texts().toStdString();
    EXPECT_TRUE(RawFile().contains(QStringLiteral("/Differences [")));
}

TEST_F(PdfFontExport, ManyLettersOutsideTheCodePageReadBackExactly)
{
    // Past 18 such letters the codes reach 13 and 10, which readers take for an
    // end of line unless they are escaped inside the string.
    // Two lines, each of which the page holds.
    const std::u16string letters[] = {
        u"\u0108\u0109\u011C\u011D\u0124\u0125\u0134\u0135\u015C\u015D\u016C\u016D"
        u"\u0174\u0175\u0176\u0177\u1E80\u1E81\u1E82\u1E83\u1E84",
        u"\u1E85\u1EF2\u1EF3\u1E02\u1E03\u010A\u010B\u1E0A\u1E0B\u1E1E\u1E1F\u0120\u0121\u1E40\u1E41"
        u"\u1E56\u1E57\u1E60\u1E61\u1E6A\u1E6B"};
    AddText(KV::CRect(100, 100, 2300, 300), letters[0].c_str(), u"DejaVu Sans");
    AddText(KV::CRect(100, 400, 2300, 600), letters[1].c_str(), u"DejaVu Sans");
    CPdfExportSettings settings;
    Export(settings);
    ExpectQpdfAccepts();
    const QString expected = QString::fromStdU16String(letters[0]) + u'\n' + QString::fromStdU16String(letters[1]);
    EXPECT_TRUE(Texts().contains(expected)) << Texts().toStdString();
    // qpdf's rewrite reads the content stream's strings and writes them anew.
    const QString rewritten = folder.path() + QStringLiteral("/rewritten.pdf");
    const CFontToolOutput rewrite = RunFontTool(QStringLiteral("qpdf"),
        {QStringLiteral("--qdf"), QStringLiteral("--normalize-content=y"), Target(), rewritten});
    ASSERT_EQ(rewrite.exitCode, 0) << rewrite.output.toStdString();
    const QString text = RunFontTool(QStringLiteral("pdftotext"),
        {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), rewritten, QStringLiteral("-")})
                             .output;
    EXPECT_TRUE(text.contains(expected)) << text.toStdString();
}

TEST_F(PdfFontExport, RightToLeftTextsReadBackInReadingOrder)
{
    // Hebrew goes out in visual order (logical order draws it backwards), and
    // Arabic reads back as letters, not presentation forms, which search does
    // not find.
    // pdftotext reads a line by where its letters stand and takes a line of
    // right-to-left letters for a right-to-left line; the page's paragraphs run
    // left to right, so a line that mixes in Latin letters reads as the page
    // shows it in content order (-raw), which is the order it was typed.
    struct Case {
        const char* name;
        const char16_t* text;
        bool contentOrder;
    };
    for (const Case& c : std::vector<Case>{
             {"Hebrew", u"\u05E9\u05DC\u05D5\u05DD", false},
             {"Hebrew with Latin and digits", u"\u05E9\u05DC\u05D5\u05DD abc 123 \u05E2\u05D5\u05DC\u05DD", true},
             {"Arabic", u"\u0645\u0631\u062D\u0628\u0627", false},
             {"Arabic and Hebrew", u"\u0645\u0631\u062D\u0628\u0627 \u05E9\u05DC\u05D5\u05DD", false},
         }) {
        SCOPED_TRACE(c.name);
        page = CreateA4FormLayout(nullptr);
        page->SetSize(KV::CSize(2400, 1200));
        page->SetMargins(KV::CRect(0, 0, 2400, 1200));
        AddText(KV::CRect(100, 100, 2300, 300), c.text, u"DejaVu Sans");
        CPdfExportSettings settings;
        Export(settings);
        ExpectQpdfAccepts();
        QStringList arguments{QStringLiteral("-enc"), QStringLiteral("UTF-8"), Target(), QStringLiteral("-")};
        if (c.contentOrder) {
            arguments.prepend(QStringLiteral("-raw"));
        }
        QString text = RunFontTool(QStringLiteral("pdftotext"), arguments).output;
        // pdftotext marks right-to-left runs with embedding controls.
        text.remove(QRegularExpression(QStringLiteral("[\\x{202A}-\\x{202E}]")));
        EXPECT_EQ(text.trimmed(), QString::fromUtf16(c.text)) << text.toStdString();
        EXPECT_TRUE(HasInk(Render(), KV::CRect(100, 100, 2300, 300)));
    }
}

TEST_F(PdfFontExport, PdfaTakesEveryScriptAndSaysItIsPdfa)
{
    // PDF/A sends only what a CJK collection holds to one: Hebrew or Arabic,
    // which none holds, takes a font of its own code page. A PDF/A file carries
    // the mark of being one.
    const std::vector<const char16_t*> texts{u"\u05E9\u05DC\u05D5\u05DD", u"\u0645\u0631\u062D\u0628\u0627",
        u"\u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430", u"\u65E5\u672C\u8A9E"};
    AddText(KV::CRect(100, 100, 1100, 300), texts[0], u"DejaVu Sans");
    AddText(KV::CRect(1200, 100, 2300, 300), texts[1], u"DejaVu Sans");
    AddText(KV::CRect(100, 400, 1100, 600), texts[2], u"DejaVu Sans");
    AddText(KV::CRect(1200, 400, 2300, 600), texts[3], u"IPAGothic");
    CPdfExportSettings settings;
    settings.isPdfa = true;
    CWarnings warnings;
    Export(settings, &warnings);
    ExpectQpdfAccepts();
    EXPECT_TRUE(warnings.warned.empty());
    const QString text = Texts();
    for (const char16_t* expected : texts) {
        EXPECT_TRUE(text.contains(QString::fromUtf16(expected))) << text.toStdString();
    }
    const QString raw = RawFile();
    EXPECT_TRUE(raw.contains(QRegularExpression(QStringLiteral("/Metadata \\d+ 0 R")))) << raw.toStdString().substr(0, 2000);
    EXPECT_TRUE(raw.contains(QStringLiteral("<pdfaid:part>1</pdfaid:part>")));
    EXPECT_TRUE(raw.contains(QStringLiteral("<pdfaid:conformance>B</pdfaid:conformance>")));
    EXPECT_TRUE(raw.contains(QRegularExpression(QStringLiteral("/OutputIntents \\[\\s*\\d+ 0 R"))));
    EXPECT_TRUE(raw.contains(QStringLiteral("/S /GTS_PDFA1")));
    // The dates are the document information's.
    const QRegularExpressionMatch infoDate =
        QRegularExpression(QStringLiteral("/CreationDate \\(D:(\\d{4})(\\d\\d)(\\d\\d)(\\d\\d)(\\d\\d)(\\d\\d)\\)")).match(raw);
    ASSERT_TRUE(infoDate.hasMatch());
    EXPECT_TRUE(raw.contains(QStringLiteral("<xmp:CreateDate>%1-%2-%3T%4:%5:%6</xmp:CreateDate>")
                                 .arg(infoDate.captured(1), infoDate.captured(2), infoDate.captured(3),
                                     infoDate.captured(4), infoDate.captured(5), infoDate.captured(6))));
    // The packet is well-formed XML.
    const int start = raw.indexOf(QStringLiteral("<x:xmpmeta"));
    const int end = raw.indexOf(QStringLiteral("</x:xmpmeta>"));
    ASSERT_TRUE(start >= 0 && end > start);
    const QString packetFile = folder.path() + QStringLiteral("/packet.xml");
    QFile packet(packetFile);
    ASSERT_TRUE(packet.open(QIODevice::WriteOnly));
    packet.write(raw.mid(start, end - start + 12).toLatin1());
    packet.close();
    const CFontToolOutput lint = RunFontTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), packetFile});
    EXPECT_EQ(lint.exitCode, 0) << lint.output.toStdString();
    // Every font is embedded, as PDF/A asks.
    const QStringList fonts = Fonts().split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    EXPECT_GE(fonts.size(), 3);
    for (const QString& line : fonts) {
        EXPECT_TRUE(line.contains(QStringLiteral(" yes yes yes"))) << line.toStdString();
    }
    const QImage shown = Render();
    for (const KV::CRect& box : {KV::CRect(100, 100, 1100, 300), KV::CRect(1200, 100, 2300, 300),
             KV::CRect(100, 400, 1100, 600), KV::CRect(1200, 400, 2300, 600)}) {
        EXPECT_TRUE(HasInk(shown, box));
    }
}

// ----- Every kind of face a desktop installs ------------------------------------------------

struct CExportMode {
    const char* name;
    int embedding;
    bool pdfa;
};

const CExportMode everyMode[] = {
    {"subset", CPdfExportSettings::FEM_EmbedSubset, false},
    {"subset in PDF/A", CPdfExportSettings::FEM_EmbedSubset, true},
    {"whole", CPdfExportSettings::FEM_EmbedFull, false},
    {"not embedded", CPdfExportSettings::FEM_DontEmbed, false},
};

class PdfFaceExport : public PdfFontExport {
protected:
    // Exports the text in the face on a page of its own; the error's text,
    // or empty when the file was written.
    std::string ExportText(const char16_t* text, const char16_t* face, const CExportMode& mode, CWarnings* warnings = nullptr)
    {
        page = CreateA4FormLayout(nullptr);
        page->SetSize(KV::CSize(2400, 1200));
        page->SetMargins(KV::CRect(0, 0, 2400, 1200));
        AddText(KV::CRect(100, 100, 2300, 400), text, face);
        QFile::remove(Target());
        CPdfExportSettings settings;
        settings.fontEmbeddingMode = mode.embedding;
        settings.isPdfa = mode.pdfa;
        try {
            Export(settings, warnings);
        } catch (const KV::CException& error) {
            return error.MessageText().ToUtf8();
        }
        return QFile::exists(Target()) ? std::string() : std::string("no file");
    }

    // The text in the face in every mode: written, read by qpdf, its fonts
    // embedded as the mode asks (and subset tags on subsets), read back by
    // pdftotext; the fonts pdffonts lists are returned by mode, and each
    // mode's page as pdftoppm draws it.
    void ExpectWrittenInEveryMode(const char16_t* text, const char16_t* face, const QString& readBack,
        std::map<std::string, QString>* fontsByMode = nullptr, std::map<std::string, QImage>* shownByMode = nullptr)
    {
        for (const CExportMode& mode : everyMode) {
            SCOPED_TRACE(mode.name);
            const std::string failure = ExportText(text, face, mode);
            ASSERT_EQ(failure, "");
            ExpectQpdfAccepts();
            const QString fonts = Fonts();
            const QStringList lines = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
            EXPECT_FALSE(lines.isEmpty()) << fonts.toStdString();
            for (const QString& line : lines) {
                if (mode.embedding == CPdfExportSettings::FEM_DontEmbed) {
                    EXPECT_TRUE(line.contains(QStringLiteral(" no  no"))) << fonts.toStdString();
                } else if (mode.embedding == CPdfExportSettings::FEM_EmbedSubset) {
                    EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+\\S+ .* yes yes yes"))))
                        << fonts.toStdString();
                } else {
                    EXPECT_TRUE(line.contains(QStringLiteral(" yes no  yes"))) << fonts.toStdString();
                }
            }
            const QString read = Texts();
            EXPECT_TRUE(read.contains(readBack)) << read.toStdString();
            const QImage shown = Render();
            EXPECT_TRUE(HasInk(shown, KV::CRect(100, 100, 2300, 400)));
            if (fontsByMode != nullptr) {
                (*fontsByMode)[mode.name] = fonts;
            }
            if (shownByMode != nullptr) {
                (*shownByMode)[mode.name] = shown;
            }
        }
    }
};

// Noto Sans CJK (CID-keyed CFF in a collection) writes negative fixed numbers
// in its charstrings: its subsets are made, and their glyphs draw as the
// whole face's do. A rare ideograph typed in another face falls back to it.
TEST_F(PdfFaceExport, NotoSansCjkIsWrittenInEveryMode)
{
    const struct {
        const char16_t* face;
        const char16_t* text;
    } cases[] = {
        {u"Noto Sans CJK SC", u"\u59D3\u540D Name\uFF1A"},
        {u"Noto Sans CJK JP", u"\u59D3\u540D Name\uFF1A"},
        {u"DejaVu Sans", u"\u3400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.face).toStdString() + " " + QString::fromUtf16(c.text).toStdString());
        std::map<std::string, QString> fonts;
        std::map<std::string, QImage> shown;
        ExpectWrittenInEveryMode(c.text, c.face, QString::fromUtf16(c.text), &fonts, &shown);
        EXPECT_TRUE(fonts["subset"].contains(QStringLiteral("NotoSansCJK"))) << fonts["subset"].toStdString();
        // The subset draws what the whole face draws.
        EXPECT_EQ(shown["subset"], shown["whole"]);
    }
}

// A character no installed face has is left out with the usual warning,
// whatever falls back around it, from the drawing and from the text; the
// rest is written.
TEST_F(PdfFaceExport, ACharacterNoFaceHasIsLeftOutBesideFallbacks)
{
    const struct {
        const char16_t* face;
        const char16_t* text;
        const char16_t* kept;
    } cases[] = {
        {u"DejaVu Sans", u"\u3400\U0001F9FF", u"\u3400"},
        {u"Noto Sans CJK SC", u"\u6F22\U0001F9FF", u"\u6F22"},
        // A letter beyond the first plane beside it is drawn from the face's
        // glyphs all the same.
        {u"Noto Sans CJK SC", u"\U00020089\U0001F9FF", u"\U00020089"},
        {u"Noto Naskh Arabic", u"\u0645\u0631\u062D\u0628\u0627\U0001F9FF", u"\u0645\u0631\u062D\u0628\u0627"},
        // Right to left beyond the first plane, read through the run's actual text.
        {u"Noto Sans Inscriptional Parthian", u"\U00010B40\U0001F9FF\U00010B41", u"\U00010B41"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        for (const CExportMode& mode : everyMode) {
            SCOPED_TRACE(mode.name);
            CWarnings warnings;
            ASSERT_EQ(ExportText(c.text, c.face, mode, &warnings), "");
            ExpectQpdfAccepts();
            EXPECT_FALSE(warnings.warned.empty());
            for (int kind : warnings.warned) {
                EXPECT_EQ(kind, WK_CharsNotExportedWithSystemFonts);
            }
            const QString read = Texts();
            EXPECT_TRUE(read.contains(QString::fromUtf16(c.kept))) << read.toStdString();
            // What is not drawn is not in the text either.
            EXPECT_FALSE(read.contains(QString::fromUtf16(u"\U0001F9FF"))) << read.toStdString();
            EXPECT_FALSE(read.contains(QChar(0xFFFD))) << read.toStdString();
        }
    }
}

// Symbols the face lacks are written in a face that has them, and only they:
// every word of the line keeps the width it has in the face alone (pdftotext
// -bbox), the face stays listed, and the symbols read back. A letter beyond
// the first plane that only math faces have is drawn from one of them.
TEST_F(PdfFaceExport, OnlyTheSymbolsTheFaceLacksAreWrittenInAnotherFace)
{
    const auto wordWidths = [this]() {
        const QString read = RunFontTool(QStringLiteral("pdftotext"),
            {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), Target(), QStringLiteral("-")})
                                 .output;
        std::map<QString, double> widths;
        const QRegularExpression word(QStringLiteral(
            "<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
        for (auto match = word.globalMatch(read); match.hasNext();) {
            const QRegularExpressionMatch m = match.next();
            widths[m.captured(3)] = m.captured(2).toDouble() - m.captured(1).toDouble();
        }
        return widths;
    };
    for (const CExportMode& mode : everyMode) {
        SCOPED_TRACE(mode.name);
        ASSERT_EQ(ExportText(u"Paid yes no, Tel 123", u"Liberation Serif", mode), "");
        const std::map<QString, double> alone = wordWidths();
        ASSERT_EQ(alone.size(), 5u);
        CWarnings warnings;
        ASSERT_EQ(ExportText(u"Paid \u2713 yes \u2610 no, Tel \u260E 123", u"Liberation Serif", mode, &warnings), "");
        ExpectQpdfAccepts();
        EXPECT_TRUE(warnings.warned.empty());
        const std::map<QString, double> widths = wordWidths();
        for (const auto& [word, width] : alone) {
            ASSERT_EQ(widths.count(word), 1u) << word.toStdString();
            EXPECT_NEAR(widths.at(word), width, 0.05) << word.toStdString();
        }
        for (const char16_t* symbol : {u"\u2713", u"\u2610", u"\u260E"}) {
            EXPECT_EQ(widths.count(QString::fromUtf16(symbol)), 1u) << QString::fromUtf16(symbol).toStdString();
        }
        const QString fonts = Fonts();
        EXPECT_TRUE(fonts.contains(QStringLiteral("LiberationSerif"))) << fonts.toStdString();
        EXPECT_TRUE(fonts.contains(QStringLiteral("DejaVu"))) << fonts.toStdString();

        ASSERT_EQ(ExportText(u"x \U0001D400 y", u"Liberation Serif", mode, &warnings), "");
        ExpectQpdfAccepts();
        EXPECT_TRUE(warnings.warned.empty());
        EXPECT_TRUE(Texts().contains(QString::fromUtf16(u"x \U0001D400 y"))) << Texts().toStdString();
        EXPECT_TRUE(Fonts().contains(QRegularExpression(QStringLiteral("Math")))) << Fonts().toStdString();
    }
}

// A variable OpenType face with CFF2 outlines, which the page draws, is
// written in every mode: named and not embedded where no program of it can
// be embedded, with the warning when one was asked for.
TEST_F(PdfFaceExport, AVariableCff2FaceIsWrittenInEveryMode)
{
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(VELMORA_TEST_DATA "/Shared/Fonts/VelmoraVariableTest.otf"));
    ASSERT_GE(id, 0);
    for (const CExportMode& mode : everyMode) {
        SCOPED_TRACE(mode.name);
        CWarnings warnings;
        const std::string failure = ExportText(u"Some words 123", u"Velmora Variable Test", mode, &warnings);
        EXPECT_EQ(failure, "");
        if (!failure.empty()) {
            continue;
        }
        ExpectQpdfAccepts();
        EXPECT_TRUE(Texts().contains(QStringLiteral("Some words 123"))) << Texts().toStdString();
        const QString fonts = Fonts();
        EXPECT_TRUE(fonts.contains(QStringLiteral("VelmoraVariableTest"))) << fonts.toStdString();
        EXPECT_TRUE(fonts.contains(QRegularExpression(QStringLiteral("VelmoraVariableTest\\S* .* no  no "))))
            << fonts.toStdString();
        EXPECT_EQ(warnings.warned, mode.embedding == CPdfExportSettings::FEM_DontEmbed
                ? std::vector<int>{}
                : std::vector<int>{WK_FacesNotEmbedded});
    }
    QFontDatabase::removeApplicationFont(id);
}

// A face with bitmaps only, which the page draws in fontconfig's stand-in
// (it draws outlines), is written in that stand-in, which the export names.
TEST_F(PdfFaceExport, ABitmapOnlyFaceIsWrittenInTheFaceThePageDrawsItIn)
{
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(VELMORA_TEST_DATA "/Shared/Fonts/VelmoraBitmapTest.bdf"));
    ASSERT_GE(id, 0);
    LOGFONTW log{};
    log.lfWeight = FW_NORMAL;
    const std::u16string face = u"Velmora Bitmap Test";
    std::copy(face.begin(), face.end(), log.lfFaceName);
    const std::u16string standIn = GetStandInFaceW(log);
    ASSERT_FALSE(standIn.empty());
    for (const CExportMode& mode : everyMode) {
        SCOPED_TRACE(mode.name);
        CWarnings warnings;
        ASSERT_EQ(ExportText(u"AAA", face.c_str(), mode, &warnings), "");
        ExpectQpdfAccepts();
        EXPECT_TRUE(Texts().contains(QStringLiteral("AAA"))) << Texts().toStdString();
        EXPECT_TRUE(Fonts().contains(QString::fromStdU16String(standIn).remove(u' '))) << Fonts().toStdString();
        EXPECT_EQ(warnings.standIns.size(), 1u);
    }
    QFontDatabase::removeApplicationFont(id);
}

// A Type 1 face (fontconfig answers Nimbus Sans Narrow with its .pfb) is
// embedded as Type 1, an OpenType face with a name-keyed CFF program (C059)
// as Type 1C.
TEST_F(PdfFaceExport, Type1AndCffFacesAreWrittenInEveryMode)
{
    const struct {
        const char16_t* face;
        const char* listed; // pdffonts' name and type
    } cases[] = {
        {u"Nimbus Sans Narrow", "NimbusSansNarrow\\S* +Type 1 "},
        {u"C059", "C059\\S* +Type 1C "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.face).toStdString());
        std::map<std::string, QString> fonts;
        ExpectWrittenInEveryMode(u"Some words", c.face, QStringLiteral("Some words"), &fonts);
        for (const auto& [mode, list] : fonts) {
            if (mode != "not embedded") {
                EXPECT_TRUE(list.contains(QRegularExpression(QString::fromLatin1(c.listed)))) << mode << list.toStdString();
            }
        }
    }
}

// The fonts of one face share its program: written whole, one program of
// each face is in the file, which every descriptor of the face names; a Type 1
// face (StandardEncoding) is cut to the glyphs used for each of its subsets.
TEST_F(PdfFaceExport, AFaceGivesOneWholeProgramAndTrueSubsets)
{
    page = CreateA4FormLayout(nullptr);
    page->SetSize(KV::CSize(2400, 1200));
    page->SetMargins(KV::CRect(0, 0, 2400, 1200));
    const char16_t* scripts = u"Word \u0421\u043B\u043E\u0432\u043E \u039B\u03CC\u03B3\u03BF\u03C2";
    AddText(KV::CRect(100, 100, 2300, 300), scripts, u"DejaVu Sans");
    AddText(KV::CRect(100, 400, 2300, 600), scripts, u"Nimbus Sans Narrow");
    AddText(KV::CRect(100, 700, 2300, 900), u"Name \u59D3\u540D", u"Noto Sans CJK SC");
    for (const CExportMode& mode : everyMode) {
        if (mode.embedding == CPdfExportSettings::FEM_DontEmbed) {
            continue;
        }
        SCOPED_TRACE(mode.name);
        QFile::remove(Target());
        CPdfExportSettings settings;
        settings.fontEmbeddingMode = mode.embedding;
        settings.isPdfa = mode.pdfa;
        Export(settings);
        ExpectQpdfAccepts();
        const QString raw = RawFile();
        std::set<QString> programs;
        QRegularExpressionMatchIterator named = QRegularExpression(QStringLiteral("/FontFile[23]? (\\d+) 0 R")).globalMatch(raw);
        int descriptors = 0;
        while (named.hasNext()) {
            programs.insert(named.next().captured(1));
            ++descriptors;
        }
        const QString fonts = Fonts();
        if (mode.embedding == CPdfExportSettings::FEM_EmbedFull) {
            EXPECT_EQ(programs.size(), 3U) << fonts.toStdString();
            EXPECT_GT(descriptors, 3) << fonts.toStdString();
        } else {
            // Three subsets of 103,720 bytes each were the whole Type 1 face.
            EXPECT_LT(QFileInfo(Target()).size(), 100000) << fonts.toStdString();
        }
        // The composite font's map reads the program's CIDs: it is the Identity one.
        EXPECT_TRUE(raw.contains(QStringLiteral("/CMapName /Adobe-Identity-UCS"))) << fonts.toStdString();
        EXPECT_FALSE(raw.contains(QRegularExpression(QStringLiteral("/CMapName /Adobe-(GB1|Japan1)"))));
        const QString text = Texts();
        EXPECT_TRUE(text.contains(QString::fromUtf16(scripts))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf16(u"Name \u59D3\u540D"))) << text.toStdString();
        const QImage shown = Render();
        for (const KV::CRect& box : {KV::CRect(100, 100, 2300, 300), KV::CRect(100, 400, 2300, 600), KV::CRect(100, 700, 2300, 900)}) {
            EXPECT_TRUE(HasInk(shown, box));
        }
    }
}

// A family is found by its whole name, however long: a Latin text in it and
// a text of its own script are written in it.
TEST_F(PdfFaceExport, FamiliesOfLongNamesAreFoundByTheirWholeName)
{
    const struct {
        const char16_t* face;
        const char16_t* text;
        const char* postScript;
        bool own; // the face has the text's letters
    } cases[] = {
        // Both faces lack Latin letters: the text falls back to Noto Sans, as
        // the page draws it.
        {u"Noto Sans Inscriptional Parthian", u"Parthian", "NotoSansInscriptionalParthian", false},
        {u"Noto Sans Tifinagh Agraw Imazighen", u"Tifinagh", "NotoSansTifinaghAgrawImazighen", false},
        {u"Noto Sans Tifinagh Agraw Imazighen", u"\u2D30\u2D31\u2D33", "NotoSansTifinaghAgrawImazighen", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.face).toStdString() + " " + QString::fromUtf16(c.text).toStdString());
        std::map<std::string, QString> fonts;
        ExpectWrittenInEveryMode(c.text, c.face, QString::fromUtf16(c.text), &fonts);
        for (const auto& [mode, list] : fonts) {
            EXPECT_EQ(list.contains(QString::fromLatin1(c.postScript)), c.own) << mode << list.toStdString();
            EXPECT_FALSE(list.contains(QStringLiteral("DejaVu"))) << mode << list.toStdString();
        }
    }
}

// Letters beyond the first plane (Inscriptional Parthian, right to left, in
// a TrueType face; CJK ideographs in a face with CID-keyed CFF outlines) are
// written as the face's glyphs, embedded in every mode, since no font of
// characters can encode them: pdftotext reads them back as typed.
TEST_F(PdfFaceExport, LettersBeyondTheFirstPlaneReadBackInEveryMode)
{
    const struct {
        const char16_t* face;
        const char16_t* text;
        const char* listed; // pdffonts' name and type
    } cases[] = {
        {u"Noto Sans Inscriptional Parthian", u"\U00010B40\U00010B41\U00010B42 \U00010B43\U00010B44",
            "NotoSansInscriptionalParthian\\S* .*"},
        {u"Noto Sans CJK SC", u"\U00020089\u4E2D \U0002000B", "NotoSansCJKsc\\S* +CID Type 0C .*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.face).toStdString());
        for (const CExportMode& mode : everyMode) {
            SCOPED_TRACE(mode.name);
            ASSERT_EQ(ExportText(c.text, c.face, mode), "");
            ExpectQpdfAccepts();
            const QString fonts = Fonts();
            EXPECT_TRUE(fonts.contains(
                QRegularExpression(QString::fromLatin1(c.listed) + QStringLiteral(" yes +(yes|no) +yes"))))
                << fonts.toStdString();
            // In content order and in the order pdftotext finds from where the
            // letters stand, which takes Parthian for left to right.
            for (const bool raw : {true, false}) {
                QStringList arguments{QStringLiteral("-enc"), QStringLiteral("UTF-8"), Target(), QStringLiteral("-")};
                if (raw) {
                    arguments.prepend(QStringLiteral("-raw"));
                }
                const QString read = RunFontTool(QStringLiteral("pdftotext"), arguments).output;
                EXPECT_TRUE(read.contains(QString::fromStdU16String(c.text))) << raw << " " << read.toStdString();
            }
            EXPECT_TRUE(HasInk(Render(), KV::CRect(100, 100, 2300, 400)));
        }
    }
}

TEST_F(PdfFontExport, ACompositeFontIsItsType0FontOnEveryRequest)
{
    CPdfExportSettings settings;
    CPDFExporter exporter(KV::CUnicodeString::FromQString(Target()), 1, nullptr, &settings, nullptr);
    const int japan = ExportTools::GetCjkCollectionCodePages().ids[5];
    const int index = exporter.GetFontRender()->FindFont(FontRequest("IPAGothic", static_cast<std::uint32_t>(japan)),
        KV::CArray<std::uint32_t>());
    CPDFFont* first = exporter.GetFont(index);
    EXPECT_NE(dynamic_cast<CPDFType0Font*>(first), nullptr);
    EXPECT_EQ(exporter.GetFont(index), first);
    EXPECT_NE(dynamic_cast<CPDFTrueTypeFont*>(static_cast<CPDFType0Font*>(first)->GetDescendant()), nullptr);
}

} // namespace
