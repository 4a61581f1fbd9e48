// The import's fonts and text translation: the encoding tables and glyph
// names, the compact font reader, and font wrappers over a fixture whose
// catalogue holds one font of each awkward kind (the qpdf tool makes it).
#include "Import/1CFileParser.h"
#include "Import/CosObjects.h"
#include "Import/ImportEncodings.h"
#include "Import/ObjectCache.h"
#include "Import/PageContent.h"
#include "Import/PdfDocument.h"
#include "Import/PdfDocumentHolder.h"
#include "Import/PdfFont.h"
#include "Import/PdfLibClient.h"
#include "PdfTestFixtures.h"
#include "../Shared/PDFExport/Fonts/CffTestProgram.h"
#include "pdflib/PdfLibQpdf.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Import;
using namespace ImportTestFixtures;
using KV::CPtr;

// Collects an entry's UTF-16 units up to the first zero, four at most, so a test can compare a
// glyph's whole text as one string. An entry whose first unit is zero gives an empty string, which
// is how a code that was not filled in shows itself in the tests below.
std::u16string Units(const CTranslationEntry& entry)
{
    std::u16string text;
    for (int i = 0; i < 4 && entry.Units[i] != 0; ++i) {
        text += entry.Units[i];
    }
    return text;
}

// Checks one code at a time against a table filled afresh for that row. A row pins three things:
// the first unit, a zero second unit (these encodings give one unit per code here) and the Valid
// flag.
TEST(ImportEncodingsTest, EncodingTablesGiveTheirValuesAndMarkCodesWithoutACharacter)
{
    // The value and the flag are separate facts. Code 0 of WinAnsi has the value 0 and is still
    // valid, whereas a code without a character holds U+FFFD and is marked invalid. Code that
    // looks for unmapped codes must therefore read Valid and not test the unit for zero.
    const struct {
        int table, code;
        char16_t value;
        bool valid;
    } cases[] = {
        {ET_WinAnsi, 0x80, 0x20AC, true},
        {ET_WinAnsi, 0x81, 0xFFFD, false},
        {ET_WinAnsi, 0, 0, true},
        {ET_Wingdings, 0xFF, 0, true},
        {ET_Wingdings, 0x41, 0x2721, true},
        {ET_Wingdings, 0xD3, 0x2793, true},
        {ET_Standard, 0xAE, 0xFB01, true},
        // space and hyphen are the glyph list's, not U+00A0 and U+00AD
        {ET_Standard, 32, 0x0020, true},
        {ET_Standard, 45, 0x002D, true},
        {ET_Expert, 45, 0x002D, true},
        {ET_Standard, 164, 0x2215, true},
        {ET_MacRoman, 219, 0x00A4, true},
        {ET_MacRoman, 0x80, 0x00C4, true},
        {ET_MacRoman, 173, 0xFFFD, false},
        {ET_MacExpert, 47, 0x2215, true},
        {ET_IsoLatin1, 45, 0x2212, true},
        {ET_IsoLatin1, 146, 0xFFFD, false},
        {ET_ZapfDingbats, 0x2B, 0x261E, true},
        {ET_ZapfDingbats, 0x7F, 0xFFFD, false},
        // Symbol's Greek on the Latin letters' codes
        {ET_Symbol, 'p', 0x03C0, true},
        {ET_Symbol, 'W', 0x03A9, true},
    };
    for (const auto& c : cases) {
        CTranslationEntry table[256];
        FillEncodingTable(c.table, table);
        SCOPED_TRACE("table " + std::to_string(c.table) + " code " + std::to_string(c.code));
        EXPECT_EQ(table[c.code].Units[0], c.value);
        EXPECT_EQ(table[c.code].Units[1], 0);
        EXPECT_EQ(table[c.code].Valid, c.valid);
    }
    CTranslationEntry table[256];
    // A table number with no encoding behind it must end in the "internal" outcome rather than
    // leave the caller with an unfilled table.
    EXPECT_EQ(Outcome([&] { FillEncodingTable(9, table); }), "internal");
}

TEST(ImportEncodingsTest, GlyphNamesResolveThroughTheListThenTheImportsOwnNames)
{
    // The last column is the function's return value, which does not simply say whether text was
    // found. G41 yields "A" from its hexadecimal digits and G93 yields U+201C, yet both return
    // false; G4 and Gzz lack two hexadecimal digits and yield U+FFFD. The same name can also
    // depend on the zapf flag: a12 is U+261E with it and unknown without it.
    const struct {
        const char* name;
        bool zapf;
        std::u16string value;
        bool known;
    } cases[] = {
        {"A", false, u"A", true},
        {"zukatakana", false, u"\u30BA", true},
        {"space", false, u" ", true},
        {"hyphen", false, u"-", true},
        // a name of several characters keeps them all
        {"dalethatafpatah", false, u"\u05D3\u05B2", true},
        {"a12", true, u"\u261E", true},
        {"a12", false, u"\uFFFD", false},
        {".notdef", false, u" ", true},
        {"T_h", false, u"Th", true},
        {"G41", false, u"A", false},
        {"G93", false, u"\u201C", false},
        {"G98", false, u"\uFFFD", false},
        {"G4", false, u"\uFFFD", false},
        {"Gzz", false, u"\uFFFD", false},
        {"nosuchglyph", false, u"\uFFFD", false},
    };
    for (const auto& c : cases) {
        // A new entry for each name, so units left by a longer name, such as the two of
        // dalethatafpatah, cannot leak into the next comparison.
        CTranslationEntry entry;
        const bool known = ImportGlyphNameToUnicode(KV::CString(c.name), GetImportGlyphNameTable(), c.zapf, entry);
        EXPECT_EQ(Units(entry), c.value) << c.name;
        EXPECT_EQ(known, c.known) << c.name;
    }
}

// A compact font program: one name, a Top DICT with the charset, encoding and
// CharStrings offsets (as 3-byte integers), an empty String INDEX, then the
// CharStrings count, the encoding and the charset at those offsets.
std::vector<std::uint8_t> CompactFont(int glyphs, const std::vector<std::uint8_t>& encoding,
    const std::vector<std::uint8_t>& charset, bool realBeforeCharStrings = false)
{
    // The first four bytes are the header: major version 1, minor 0, header size 4, offset size 1.
    // The next six are the Name INDEX: a count of 1, offset size 1, offsets 1 and 2, and the
    // one-byte name F. Offsets in an INDEX count from 1, so 1 to 2 spans one byte.
    std::vector<std::uint8_t> data = {1, 0, 4, 1, 0, 1, 1, 1, 2, 'F'};
    // Three operators, each with a 3-byte integer and one operator byte, make 12 bytes. The
    // optional real adds 2. This size must agree with the bytes pushed below, because the offsets
    // are worked out before the dictionary exists.
    const int dictSize = 12 + (realBeforeCharStrings ? 2 : 0);
    const int top = static_cast<int>(data.size());
    // The 5 bytes are the Top DICT INDEX's count, offset size and two offsets; the last 2 are the
    // empty String INDEX. Without the real this is 10 + 5 + 12 + 2 = 29, so CharStrings lie at 29
    // and the encoding at 31. A 4-byte encoding then puts the charset at 35.
    const int after = top + 5 + dictSize + 2; // Top DICT INDEX, then String INDEX
    const int charStrings = after;
    const int encodingAt = charStrings + 2;
    const int charsetAt = encodingAt + static_cast<int>(encoding.size());
    // The prefix 28 announces a 16-bit integer, high byte first, so 31 becomes 28, 0, 31. Using
    // this form even for small values keeps the dictionary's size fixed whatever the offsets are.
    auto int3 = [](int v) { return std::vector<std::uint8_t>{28, static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; };
    std::vector<std::uint8_t> dict;
    // Operators follow their operand in a DICT: 15 takes the charset's offset and 16 the
    // encoding's. Both are offsets from the start of the data, as is the CharStrings offset
    // written next.
    for (auto [value, op] : {std::pair{charsetAt, 15}, std::pair{encodingAt, 16}}) {
        auto bytes = int3(value);
        dict.insert(dict.end(), bytes.begin(), bytes.end());
        dict.push_back(static_cast<std::uint8_t>(op));
    }
    auto bytes = int3(charStrings);
    dict.insert(dict.end(), bytes.begin(), bytes.end());
    // The byte 30 opens a real number and 0x1F holds its digit 1 and the end mark. The real lands
    // between the CharStrings offset and its operator, so operator 17 finds a real as its latest
    // operand instead of an integer.
    if (realBeforeCharStrings) {
        dict.push_back(30);
        dict.push_back(0x1F);
    }
    dict.push_back(17);
    // One dictionary with one-byte offsets 1 and 1 + its size, which is 13 for the plain 12-byte
    // form. The size is taken from the bytes really written.
    data.insert(data.end(), {0, 1, 1, 1, static_cast<std::uint8_t>(1 + dict.size())});
    data.insert(data.end(), dict.begin(), dict.end());
    data.insert(data.end(), {0, 0});
    // CharStrings consist of their count alone, with neither offsets nor glyph data; the
    // encoding's bytes follow at once. That suits a reader that needs just the number of glyphs,
    // so the result is no font to draw with.
    data.insert(data.end(), {static_cast<std::uint8_t>(glyphs >> 8), static_cast<std::uint8_t>(glyphs)});
    data.insert(data.end(), encoding.begin(), encoding.end());
    data.insert(data.end(), charset.begin(), charset.end());
    data.push_back(0); // the data's last byte lies past every INDEX
    return data;
}

// Runs the reader over the bytes and returns "ok" or the error's name. Parse has to come first,
// since it finds the offsets that the filling relies on. The table is the caller's and is written
// in place, so entries the program does not name, or did not reach before an error, keep their
// former content.
std::string FillFromCompactFont(const std::vector<std::uint8_t>& data, CTranslationEntry table[256])
{
    return Outcome([&] {
        C1CFileParser parser(data.data(), static_cast<int>(data.size()), false);
        parser.Parse();
        parser.FillEncodingTable(table);
    });
}

TEST(ImportCompactFontTest, EncodingRangesAndSupplementsNameTheirCodes)
{
    // Glyphs 1 to 5 named A, B, C, D, Adieresis (SIDs 34 to 37 and 173).
    const std::vector<std::uint8_t> charset = {0, 0, 34, 0, 35, 0, 36, 0, 37, 0, 173};
    // Format 1 with supplements: ranges (65, 2) and (254, 1); code 200 is
    // Adieresis by supplement, code 66 too but the list's B wins.
    const std::vector<std::uint8_t> encoding = {0x81, 2, 65, 2, 254, 1, 2, 200, 0, 173, 66, 0, 173};
    // Six glyphs are .notdef and the five named ones. A range gives its first code and how many
    // follow it, so (65, 2) covers 65 to 67 for glyphs 1 to 3 and (254, 1) covers 254 and 255 for
    // glyphs 4 and 5. The high bit of 0x81 announces the supplements, each a code and a two-byte
    // SID.
    CTranslationEntry table[256];
    ASSERT_EQ(FillFromCompactFont(CompactFont(6, encoding, charset), table), "ok");
    EXPECT_EQ(Units(table[65]), u"A");
    EXPECT_EQ(Units(table[66]), u"B");
    EXPECT_EQ(Units(table[67]), u"C");
    EXPECT_EQ(Units(table[254]), u"D");
    EXPECT_EQ(Units(table[255]), u"\u00C4");
    EXPECT_EQ(Units(table[200]), u"\u00C4");
    EXPECT_TRUE(table[65].Valid);
    // Codes the encoding does not name keep what they had.
    EXPECT_EQ(Units(table[1]), u"");
}

TEST(ImportCompactFontTest, DamagedProgramsGiveTheirOneError)
{
    const std::string error = "ERR_IMAGE_PDF_INVALID_COMPACT_FONT_FILE";
    const std::vector<std::uint8_t> charset = {0, 0, 34, 0, 35};
    const std::vector<std::uint8_t> encoding = {0, 2, 65, 66};
    CTranslationEntry table[256];
    // The undamaged program must pass first; otherwise the refusals below could come from the
    // builder and not from the one change each of them makes.
    ASSERT_EQ(FillFromCompactFont(CompactFont(3, encoding, charset), table), "ok");
    EXPECT_EQ(FillFromCompactFont({}, table), error);
    EXPECT_EQ(FillFromCompactFont(CompactFont(3, encoding, charset, true), table), error) << "17 after a real";
    // With two glyphs there is .notdef and one more, but the encoding still lists the two codes 65
    // and 66.
    EXPECT_EQ(FillFromCompactFont(CompactFont(2, encoding, charset), table), error) << "more codes than glyphs";
    EXPECT_EQ(FillFromCompactFont(CompactFont(3, {2, 0}, charset), table), error) << "encoding format 2";
    EXPECT_EQ(FillFromCompactFont(CompactFont(3, encoding, {0, 1, 0x80}), table), error) << "SID past the strings";
    std::vector<std::uint8_t> version2 = CompactFont(3, encoding, charset);
    // The first byte is the header's major version, the only thing changed in this copy.
    version2[0] = 2;
    EXPECT_EQ(FillFromCompactFont(version2, table), error);
    std::vector<std::uint8_t> whole = CompactFont(3, encoding, charset);
    // Tries every prefix that lacks at least two bytes; for this 41-byte program the cuts run from
    // 0 to 39. A prefix may still hold enough to be read, so "ok" is allowed, but any other error,
    // or a read past the shortened data, would be a fault in the reader.
    for (std::size_t cut = 0; cut + 1 < whole.size(); ++cut) {
        const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
        const std::string outcome = FillFromCompactFont(part, table);
        EXPECT_TRUE(outcome == error || outcome == "ok") << cut << ": " << outcome;
    }
}

// The import refuses a damaged program as the writer's CFF readers do.
TEST(ImportCompactFontTest, DamageTheWritersReadersRefuseIsRefused)
{
    // The damaged programs come from the header shared with the writer's font tests, so a case
    // added there is tried on the import as well. The name is printed because the loop goes on
    // after a failure.
    for (const auto& [name, program] : DamagedCffPrograms()) {
        CTranslationEntry table[256];
        EXPECT_EQ(FillFromCompactFont(std::vector<std::uint8_t>(program.begin(), program.end()), table),
            "ERR_IMAGE_PDF_INVALID_COMPACT_FONT_FILE")
            << name;
    }
}

// The fonts, by their key in the catalogue's /Fonts.
QByteArray FontSource()
{
    // Object 30, for the ToUni font. It sends A to a private-use character, B to itself, C to a
    // tab and D to a control character, then a, b and c to X, Y and Z through an array. "Babc"
    // thus reads "BXYZ", while A and D show what happens when a mapped value is refused.
    const QByteArray cmapA = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                             "1 begincodespacerange <00> <FF> endcodespacerange\n"
                             "4 beginbfchar <41> <E001> <42> <0042> <43> <0009> <44> <0001> endbfchar\n"
                             "1 beginbfrange <61> <63> [<0058> <0059> <005A>] endbfrange\n"
                             "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    // Two-byte codes: the bytes 12 34 together are one code that means "A".
    const QByteArray cmapId = "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                              "1 beginbfchar <1234> <0041> endbfchar endcmap\n";
    const QByteArray cmapCycle = "begincmap 1 beginbfchar <41> <0041> endbfchar endcmap\n";
    // Ranges that end at the last four-byte code: their expansion must not
    // wrap round to code 0 (and run on without end); an array's items past
    // the range's end are dropped, not given to codes 0, 1...
    const QByteArray cmapLast = "begincmap 1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
                                "2 beginbfrange <FFFFFF00> <FFFFFFFF> <0041>\n"
                                "<FFFFFFFE> <FFFFFFFF> [<0058> <0059> <005A>] endbfrange endcmap\n";
    // Two Type 1 programs that differ in their encoding. The first states none. The second fills
    // 256 slots with .notdef and then puts B at 65 and A at 66, so the codes "AB" must read "BA";
    // a result of "AB" would mean that the program's own encoding was passed over.
    const QByteArray type1NoEncoding = "%!PS-AdobeFont-1.0: Test\n/FontName /Test def\ncurrentdict end\n";
    const QByteArray type1Own = "%!PS-AdobeFont-1.0: Own\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                                "dup 65 /B put\ndup 66 /A put\nreadonly def\ncurrentdict end\n";
    // The fonts hang from a /Fonts entry in the catalogue, so the tests reach them by key and the
    // single page can stay empty. The text carries no cross-reference table; the qpdf tool
    // rebuilds one when it rewrites the file. A new font needs both an object and a key here.
    QByteArray source = "%PDF-1.5\n"
                        "1 0 obj << /Type /Catalog /Pages 2 0 R /Fonts << "
                        "/WinDiff 10 0 R /Wing 11 0 R /T3 12 0 R /ToUni 13 0 R /StdName 14 0 R /Emb 15 0 R"
                        " /Own 16 0 R /Over 17 0 R /T3NoEnc 18 0 R /Conflict 19 0 R /Ident 20 0 R /Rksj 21 0 R"
                        " /Cycle 22 0 R /Other 23 0 R /NullUni 24 0 R /Last 27 0 R /Escape 28 0 R /WrapCid 29 0 R"
                        " /Fifo 35 0 R /Big 36 0 R /Sym 37 0 R >> >> endobj\n"
                        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
                        "10 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32"
                        " /Widths [500 250.5] /Encoding << /BaseEncoding /WinAnsiEncoding"
                        " /Differences [128 /Euro /bullet] >> >> endobj\n"
                        "11 0 obj << /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Wingdings >> endobj\n"
                        "12 0 obj << /Type /Font /Subtype /Type3 /Encoding << /Differences [36 /$ 97 /a /b /c"
                        " 147 /G93] >> >> endobj\n"
                        "13 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding"
                        " /ToUnicode 30 0 R >> endobj\n"
                        "14 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /StandardEncoding"
                        " >> endobj\n"
                        "15 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Test /FontDescriptor 40 0 R >> endobj\n"
                        "16 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Own /FontDescriptor 41 0 R >> endobj\n"
                        "17 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding"
                        " /WinAnsiEncoding /Differences [254 /a /b /c /d] >> >> endobj\n"
                        "18 0 obj << /Type /Font /Subtype /Type3 >> endobj\n"
                        "19 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Conf /FontDescriptor 42 0 R >> endobj\n"
                        "20 0 obj << /Type /Font /Subtype /Type0 /BaseFont /Id /Encoding /Identity-H"
                        " /DescendantFonts [25 0 R] /ToUnicode 31 0 R >> endobj\n"
                        "21 0 obj << /Type /Font /Subtype /Type0 /BaseFont /Mincho /Encoding /90ms-RKSJ-H"
                        " /DescendantFonts [26 0 R] >> endobj\n"
                        "22 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 32 0 R >> endobj\n"
                        "23 0 obj << /Type /Font /Subtype /Foo >> endobj\n"
                        "24 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode null"
                        " /Encoding /WinAnsiEncoding >> endobj\n"
                        "25 0 obj << /Type /Font /Subtype /CIDFontType2 /BaseFont /Id /CIDSystemInfo"
                        " << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >> endobj\n"
                        "26 0 obj << /Type /Font /Subtype /CIDFontType0 /BaseFont /Mincho /CIDSystemInfo"
                        " << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >> endobj\n"
                        "27 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 33 0 R >> endobj\n"
                        // The collection's ordering climbs out of the CMap
                        // folder to /dev/zero.
                        "28 0 obj << /Type /Font /Subtype /Type0 /BaseFont /Esc /Encoding /zero"
                        " /DescendantFonts [34 0 R] >> endobj\n"
                        "34 0 obj << /Type /Font /Subtype /CIDFontType0 /BaseFont /Esc /CIDSystemInfo"
                        " << /Registry (Adobe) /Ordering (Japan1/../../../../../../../../dev) /Supplement 2 >> >>"
                        " endobj\n"
                        // Encodings of a CMap folder of the test's own.
                        "29 0 obj << /Type /Font /Subtype /Type0 /BaseFont /Mincho /Encoding /Wrap-H"
                        " /DescendantFonts [26 0 R] >> endobj\n"
                        "35 0 obj << /Type /Font /Subtype /Type0 /BaseFont /Mincho /Encoding /Fifo-H"
                        " /DescendantFonts [26 0 R] >> endobj\n"
                        "36 0 obj << /Type /Font /Subtype /Type0 /BaseFont /Mincho /Encoding /Big-H"
                        " /DescendantFonts [26 0 R] >> endobj\n"
                        "37 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Symbol >> endobj\n"
                        "40 0 obj << /Type /FontDescriptor /FontName /Test /Flags 32 /FontFile 50 0 R >> endobj\n"
                        "41 0 obj << /Type /FontDescriptor /FontName /Own /Flags 32 /FontFile 51 0 R >> endobj\n"
                        "42 0 obj << /Type /FontDescriptor /FontName /Conf /Flags 32 /FontFile 50 0 R"
                        " /FontFile2 50 0 R >> endobj\n";
    // Builds a stream object whose /Length is taken from the data, so a map or program can be
    // edited without counting bytes. The extra text goes straight behind the number and must
    // therefore begin with a space.
    auto stream = [](int number, const QByteArray& data, const QByteArray& extra = QByteArray()) {
        return QByteArray::number(number) + " 0 obj << /Length " + QByteArray::number(data.size()) + extra
            + " >> stream\n" + data + "\nendstream endobj\n";
    };
    source += stream(30, cmapA);
    source += stream(31, cmapId);
    // The map names itself as its /UseCMap, the shortest possible cycle. A reader that followed
    // the link without keeping track would not come to an end.
    source += stream(32, cmapCycle, " /UseCMap 32 0 R");
    source += stream(33, cmapLast);
    // Object 50 serves two descriptors: 40 has it as /FontFile alone, 42 as both /FontFile and
    // /FontFile2, which is what makes the Conflict font contradictory.
    source += stream(50, type1NoEncoding, " /Length1 " + QByteArray::number(type1NoEncoding.size()) + " /Length2 0 /Length3 0");
    source += stream(51, type1Own, " /Length1 " + QByteArray::number(type1Own.size()) + " /Length2 0 /Length3 0");
    source += "trailer << /Root 1 0 R >>\n%%EOF\n";
    return source;
}

// Opens the font fixture before each test and checks afterwards that nothing still holds a font or
// the library. The helpers Font and Text do the lookups, so a test names a font by its catalogue
// key.
class PdfFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static, so the file is built once per process and later tests, those of the derived
        // fixture included, open the same one.
        static QString path;
        if (path.isEmpty()) {
            const QString source = Fixtures::Get().Folder() + QStringLiteral("/fonts-source.pdf");
            WriteAll(source, FontSource());
            path = Fixtures::Get().Folder() + QStringLiteral("/fonts.pdf");
            RunQpdf({QStringLiteral("--static-id"), source, path});
        }
        // The holder is local to this method. From here on the document member is what keeps the
        // document open.
        CPtr<CPDFDocumentHolder> holder(new CPDFDocumentHolder(Wide(path), KV::CUnicodeString()));
        document = CPtr<IPDFDocument>(holder->GetDocument());
        // A plain pointer into the document that owns nothing: it is usable only as long as the
        // document member is set.
        context = KV::CheckCast<CPDFDocumentImpl>(document.Ptr());
    }
    void TearDown() override
    {
        // The document must go before the counts are read, since it would itself hold a library
        // reference. A count above zero then means that a test or a wrapper leaked one. Terminate
        // comes last, so the next test starts the library anew.
        document = nullptr;
        EXPECT_EQ(CObjectCache::Get().GetFontCount(), 0);
        EXPECT_EQ(CPdfLibClient::Get().GetRefCount(), 0);
        CPdfLibClient::Get().Terminate();
    }
    // Walks from the catalogue to /Fonts and the key, turns the dictionary into the library's font
    // handle and asks the cache for the wrapper. The key must exist in the fixture, as the result
    // of Get is used without a check.
    CPtr<IPDFFont> Font(const char* key)
    {
        // Stays in scope until the method returns, so the dictionary reads and the cache lookup
        // all run under this document's context.
        CDocContextSwitcher switcher(context);
        CPtr<IPDFObject> fonts = document->GetCatalog()->Get("Fonts");
        CPtr<IPDFObject> font = KV::CheckCast<IPDFDictObject>(fonts.Ptr())->Get(key);
        const THandle handle = CPdfLibClient::Get().GetFontFromCosObject(GetCosObj(font.Ptr()));
        return CObjectCache::Get().GetFont(handle, context);
    }
    // The text of codes in a font, and the flags of its records joined.
    std::u16string Text(const char* key, const QByteArray& codes, std::uint32_t* flags = nullptr)
    {
        // The bytes are copied one by one through an unsigned type, because char may be signed and
        // codes such as 0x80 would otherwise turn negative.
        CByteArray bytes;
        for (char ch : codes) {
            bytes.Add(static_cast<std::uint8_t>(ch));
        }
        KV::CArray<CPDECharInfo> chars;
        Font(key)->TranslateText(bytes, chars);
        std::u16string text;
        for (const CPDECharInfo& info : chars) {
            // Narrows to one UTF-16 unit, which is enough because the texts expected in these
            // tests lie in the basic plane. A case with a character above U+FFFF would need a
            // different comparison.
            text += static_cast<char16_t>(info.Unicode);
            // Records from TranslateText carry no character code; -1 stands in its place, and this
            // is checked for every font that passes through here.
            EXPECT_EQ(info.Code, -1);
            if (flags != nullptr) {
                *flags |= info.Flags;
            }
        }
        return text;
    }

    CPtr<IPDFDocument> document;
    IDocContext* context = nullptr;
};

TEST_F(PdfFontTest, EachFontTranslatesByItsOwnRoad)
{
    // Codes that contain a zero byte give their length to QByteArray, as a plain literal would end
    // at the zero. "\x80\x81" stands apart from "A" because a hexadecimal escape would swallow the
    // A as a further digit. In Over, the differences start at 254, so a and b take 254 and 255 and
    // c and d find no code left. In Last, FFFFFF05 is five past the range's start, 0x41 + 5, hence
    // F, while FFFFFFFE takes X from the later array.
    const struct {
        const char* font;
        QByteArray codes;
        std::u16string text;
    } cases[] = {
        {"WinDiff", "\x80\x81" "A", u"\u20AC\u2022A"},
        {"Wing", "A", u"\u2721"},
        // "$" is no glyph-list name: a Type 3 font's one-character name of
        // its own code is that character ("#" would do as well, but the qpdf
        // tool writes /#23 back unescaped)
        {"T3", "$abc", u"$abc"},
        {"T3", "\x93", u"\u201C"},
        // U+E001 from the ToUnicode map is refused: the table's A
        {"ToUni", "A", u"A"},
        {"ToUni", "Babc", u"BXYZ"},
        // a control character is refused too, but a tab is white space (Qt
        // maps its space glyph so)
        {"ToUni", "D", u"D"},
        {"ToUni", "C", u"\t"},
        {"NullUni", "A", u"A"},
        // an unknown encoding name falls back to the implicit encoding
        {"StdName", "a-b", u"a-b"},
        // an embedded Type 1 program without /Encoding reads as StandardEncoding
        {"Emb", "Hello", u"Hello"},
        {"Emb", "a-b", u"a-b"},
        {"Own", "AB", u"BA"},
        {"Over", "\xFE\xFF", u"ab"},
        {"T3NoEnc", "A", u"\uFFFD"},
        {"Conflict", "Hi", u"Hi"},
        // the standard Symbol font without an encoding of its own: its Greek
        {"Sym", "pa", u"\u03C0\u03B1"},
        {"Ident", QByteArray("\x12\x34", 2), u"A"},
        {"Rksj", "\x82\xA0", u"\u3042"},
        {"Last", "\xFF\xFF\xFF\x05\xFF\xFF\xFF\xFE", u"FX"},
        {"Last", "\xFF\xFF\xFF\xFF", u"Y"},
        {"Last", QByteArray("\0\0\0\0", 4), u""},
        // refused at once: no file outside the CMap folder is read
        {"Escape", QByteArray("\0\x41", 2), u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font);
        // Declared outside the lambda, so a font whose translation throws leaves it empty and the
        // loop still reports both the error and the text before it goes on to the next font.
        std::u16string text;
        EXPECT_EQ(Outcome([&] { text = Text(c.font, c.codes); }), "ok");
        EXPECT_EQ(text, c.text);
    }
    // Text joins flags into the variable with OR and does not clear it, so it has to be zero
    // before each call. G93 yields a quotation mark and the flag 2 together: text may be present
    // although the name is not a known one.
    std::uint32_t flags = 0;
    Text("T3", "\x93", &flags);
    EXPECT_EQ(flags, 2u) << "G93 is not a known name";
    flags = 0;
    Text("WinDiff", "A", &flags);
    EXPECT_EQ(flags, 0u);
}

// A library whose CMap folder is the test's own.
struct CCMapFolderLibrary : PdfLib::CQpdfLibrary {
    // Static because the factory creates the library without arguments. It must be set before
    // Initialize runs, which reads it.
    static inline std::string folder;
    int Initialize(const char* const* folders, PdfLib::IMemoryCallback* memory) override
    {
        // The folder list ends with a null pointer. The caller's folders are dropped, so the
        // predefined maps come from the test's folder and not from those installed.
        const char* const mine[] = {folder.c_str(), nullptr};
        (void)folders;
        return PdfLib::CQpdfLibrary::Initialize(mine, memory);
    }
};

// The same fixture with the library's CMap folder replaced by a temporary one, so a test can place
// its own predefined maps and watch how they are read.
class PdfFontFolderTest : public PdfFontTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        CCMapFolderLibrary::folder = dir.path().toStdString();
        // The order matters. A library that is already running was set up with other folders, so
        // it is ended first; the factory is then exchanged, and the base SetUp, which opens the
        // document and so needs the library, comes last.
        CPdfLibClient::Get().Terminate();
        CPdfLibClient::SetWrapperFactory(
            []() -> std::unique_ptr<PdfLib::CPdfLibWrapper> { return std::make_unique<CCMapFolderLibrary>(); });
        // The subfolder is the registry and ordering of the descendant font in object 26, Adobe
        // and Japan1, joined by a hyphen. Maps placed elsewhere would not be found for these
        // fonts.
        QDir(dir.path()).mkpath(QStringLiteral("Adobe-Japan1"));
        PdfFontTest::SetUp();
    }
    void TearDown() override
    {
        // The base class closes the document and ends the substitute library first. After that a
        // null factory brings back the default for the tests that follow.
        PdfFontTest::TearDown();
        CPdfLibClient::SetWrapperFactory(nullptr);
    }
    // Gives only the path of a map in that subfolder; creating the file is left to the test.
    QString Place(const char* name) const { return dir.filePath(QStringLiteral("Adobe-Japan1/") + QLatin1String(name)); }
    QTemporaryDir dir;
};

TEST_F(PdfFontFolderTest, PredefinedCMapsAreRegularFilesOfABoundedSizeAndTheirRangesEndAtTheirLastCode)
{
    // CIDs 0 to 511 are their own Unicode values.
    WriteAll(Place("Adobe-Japan1-UCS2"), "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                         "1 beginbfrange <0000> <01FF> <0000> endbfrange endcmap\n");
    // The range begins at CID 65, so FFFFFF05 is CID 70 and FFFFFFFF is CID 65 + 255 = 320.
    // Through the first map these become U+0046, F, and U+0140. The range ends at the largest
    // 32-bit code, where a counter that wraps would go on to code 0; the case with four zero bytes
    // makes sure that it has no text.
    const QByteArray wrap = "begincmap 1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
                            "1 begincidrange <FFFFFF00> <FFFFFFFF> 65 endcidrange endcmap\n";
    WriteAll(Place("Wrap-H"), wrap);
    // A map past the size bound is not read, however good its start.
    WriteAll(Place("Big-H"), wrap + QByteArray(5 * 1024 * 1024, ' '));
    // A pipe with no writer would block the open, a device give bytes
    // without end.
    ASSERT_EQ(::mkfifo(Place("Fifo-H").toLocal8Bit().constData(), 0600), 0);
    // A map that is refused is no error: the translation ends with "ok" and simply has no text.
    // Big starts with the same bytes as Wrap, so its size alone accounts for the difference.
    const struct {
        const char* font;
        QByteArray codes;
        std::u16string text;
    } cases[] = {
        {"WrapCid", "\xFF\xFF\xFF\x05\xFF\xFF\xFF\xFF", u"F\u0140"},
        {"WrapCid", QByteArray("\0\0\0\0", 4), u""},
        {"Big", "\xFF\xFF\xFF\x05", u""},
        {"Fifo", "\xFF\xFF\xFF\x05", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font);
        std::u16string text;
        EXPECT_EQ(Outcome([&] { text = Text(c.font, c.codes); }), "ok");
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(PdfFontTest, AToUnicodeChainThatLeadsBackIntoItselfIsABadObject)
{
    // Unlike a refused predefined map, which just leaves the text empty, a cycle in the font's own
    // map is reported as an error.
    EXPECT_EQ(Outcome([&] { Text("Cycle", "A"); }), "ERR_EN_BAD_PDF_OBJECT");
}

TEST_F(PdfFontTest, KindsEmbeddingAndAttributesComeFromTheDictionary)
{
    // Every line fetches its font anew through the cache, and the wrapper is released at the end
    // of the statement, which TearDown relies on when it counts the fonts.
    EXPECT_EQ(Font("Wing")->GetKind(), FK_TrueType);
    EXPECT_EQ(Font("T3")->GetKind(), FK_Type3);
    EXPECT_EQ(Font("Ident")->GetKind(), FK_Type0);
    EXPECT_EQ(Font("Other")->GetKind(), FK_Other);
    EXPECT_TRUE(Font("Ident")->IsMultiByte());
    EXPECT_FALSE(Font("WinDiff")->IsMultiByte());
    EXPECT_TRUE(Font("Emb")->IsEmbedded());
    EXPECT_FALSE(Font("WinDiff")->IsEmbedded());
    EXPECT_TRUE(Font("ToUni")->HasToUnicode());
    EXPECT_FALSE(Font("NullUni")->HasToUnicode()) << "a null ToUnicode counts as absent";
    // Name and flags are those of objects 15 and 40: /Test and /Flags 32.
    const CPDFFontAttributes attributes = Font("Emb")->GetAttributes();
    EXPECT_EQ(attributes.Name.Cmp("Test"), 0);
    EXPECT_EQ(attributes.Kind, FK_Type1);
    EXPECT_EQ(attributes.Flags, 32u);
    EXPECT_TRUE(attributes.RomanCharSet);
    EXPECT_EQ(attributes.BinaryValue, 1);
    // A Type0 font has two kinds: its own, and the one of its descendant font, here object 25 with
    // /CIDFontType2.
    EXPECT_EQ(Font("Ident")->GetAttributes().SecondKind, FK_CIDFontType2);
    EXPECT_EQ(Font("WinDiff")->GetAttributes().Encoding, 1);
}

TEST_F(PdfFontTest, WidthsComeFromFirstCharAndWidthsWithTheirText)
{
    KV::CArray<CPDFCharWidth> widths;
    // Codes count up from /FirstChar, so the two widths belong to 32 and 33. The texts come from
    // the base encoding, as the font's differences start only at 128. The width 250.5 is rounded
    // to 251, not cut to 250.
    Font("WinDiff")->GetWidths(widths);
    ASSERT_EQ(widths.Size(), 2);
    EXPECT_EQ(widths[0].Code, 32);
    EXPECT_EQ(widths[0].Unicode[0], u' ');
    EXPECT_EQ(widths[0].Width, 500);
    EXPECT_EQ(widths[1].Code, 33);
    EXPECT_EQ(widths[1].Unicode[0], u'!');
    EXPECT_EQ(widths[1].Width, 251);
    // A font without /Widths gives an empty array and no error.
    KV::CArray<CPDFCharWidth> none;
    Font("Wing")->GetWidths(none);
    EXPECT_EQ(none.Size(), 0);
}

// A page that shows text in one font of each kind: Type 1 standard and
// embedded (a Type 1 program and a compact one), TrueType, Type 3 with its
// glyph procedures, Type0 under Identity-H with widths and a ToUnicode map,
// and Type0 under a predefined CMap. Streams stay uncompressed, so damage
// lands in operators, maps and programs.
QByteArray AllKindsSource()
{
    // Wraps a body as a numbered object. The numbers are repeated in the references, so
    // renumbering one means changing both.
    auto obj = [](int number, const QByteArray& body) { return QByteArray::number(number) + " 0 obj " + body + " endobj\n"; };
    auto stream = [](int number, const QByteArray& data, const QByteArray& extra = QByteArray()) {
        return QByteArray::number(number) + " 0 obj << /Length " + QByteArray::number(data.size()) + extra
            + " >> stream\n" + data + "\nendstream endobj\n";
    };
    // Each font is chosen once and its text makes one run, seven in all. Octal 200 is code 128,
    // the Euro of F1's differences. F3's array with a kerning number between its strings still
    // makes a single run, "abc". F4 and F5 take two bytes per character.
    const QByteArray content = "BT /F1 12 Tf 72 700 Td (Hello \\200) Tj /F2 12 Tf 0 -20 Td (AB) Tj"
                               " /F3 12 Tf 0 -20 Td [(ab) -5 (c)] TJ /F4 12 Tf 0 -20 Td <00410042> Tj"
                               " /F5 12 Tf 0 -20 Td <82A0> Tj /F6 12 Tf 0 -20 Td (AB) Tj /F7 9 Tf 0 -20 Td (AB) Tj ET";
    // Maps the codes 0041 and 0042 to 0061 and 0062, so F4's text reads "ab". Had the map been
    // ignored and the codes taken as Unicode, it would read "AB".
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                            "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                            "1 beginbfrange <0041> <0042> <0061> endbfrange\n"
                            "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    // The encoding swaps A and B, so F6 shows "BA" for the same codes that F7 shows as "AB". That
    // tells the two embedded programs apart in the expected text.
    const QByteArray type1 = "%!PS-AdobeFont-1.0: Own\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                             "dup 65 /B put\ndup 66 /A put\nreadonly def\ncurrentdict end\n";
    // Three glyphs: .notdef, A (SID 34) and B (SID 35), reached by codes 65 and 66. The program
    // contains zero bytes, so the QByteArray below is made with an explicit length.
    const std::vector<std::uint8_t> compactBytes = CompactFont(3, {0, 2, 65, 66}, {0, 0, 34, 0, 35});
    const QByteArray compact(reinterpret_cast<const char*>(compactBytes.data()), static_cast<int>(compactBytes.size()));
    return "%PDF-1.5\n" + obj(1, "<< /Type /Catalog /Pages 2 0 R >>") + obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        + obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font <<"
                 " /F1 10 0 R /F2 11 0 R /F3 12 0 R /F4 13 0 R /F5 14 0 R /F6 15 0 R /F7 16 0 R >> >> >>")
        + stream(4, content)
        + obj(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /WinAnsiEncoding"
                  " /Differences [128 /Euro] >> >>")
        + obj(11, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Wingdings /FirstChar 65 /LastChar 66"
                  " /Widths [700 800] /FontDescriptor 42 0 R >>")
        + obj(12, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 500 500]"
                  " /CharProcs << /a 30 0 R /b 30 0 R /c 30 0 R >> /Encoding << /Differences [97 /a /b /c] >>"
                  " /FirstChar 97 /LastChar 99 /Widths [500 500 500] /Resources << >> >>")
        + obj(13, "<< /Type /Font /Subtype /Type0 /BaseFont /Id /Encoding /Identity-H /DescendantFonts [20 0 R]"
                  " /ToUnicode 31 0 R >>")
        + obj(14, "<< /Type /Font /Subtype /Type0 /BaseFont /Mincho /Encoding /90ms-RKSJ-H /DescendantFonts [21 0 R] >>")
        + obj(15, "<< /Type /Font /Subtype /Type1 /BaseFont /Own /FirstChar 65 /LastChar 66 /Widths [600 600]"
                  " /FontDescriptor 40 0 R >>")
        + obj(16, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Compact /FontDescriptor 41 0 R >>")
        + obj(20, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Id /DW 1000 /W [65 [600 700]] /CIDSystemInfo"
                  " << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>")
        + obj(21, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Mincho /CIDSystemInfo"
                  " << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>")
        + stream(30, "500 0 0 0 500 500 d1 0 0 500 500 re f") + stream(31, cmap)
        + obj(40, "<< /Type /FontDescriptor /FontName /Own /Flags 32 /FontFile 50 0 R >>")
        + obj(41, "<< /Type /FontDescriptor /FontName /ABCDEF+Compact /Flags 4 /FontFile3 51 0 R >>")
        + obj(42, "<< /Type /FontDescriptor /FontName /ABCDEF+Wingdings /Flags 4 /Ascent 900 /Descent -200"
                  " /FontBBox [0 -200 1000 900] >>")
        + stream(50, type1, " /Length1 " + QByteArray::number(type1.size()) + " /Length2 0 /Length3 0")
        + stream(51, compact, " /Subtype /Type1C") + "trailer << /Root 1 0 R >>\n%%EOF\n";
}

// Every run of the page's text, every character and every font operation;
// the characters' text, joined.
std::u16string WalkText(IPDEContent* content)
{
    std::u16string text;
    for (int i = 0; i < content->GetCount(); ++i) {
        // Elements that are not text make the cast null, and the inner loop's condition then skips
        // them.
        auto* element = dynamic_cast<IPDEText*>(content->GetAt(i));
        for (int r = 0; element != nullptr && r < element->GetCount(); ++r) {
            IPDETextRun* run = element->GetAt(r);
            // The results of these getters are dropped on purpose. On a damaged copy each call
            // reaches other parts of the file, and what counts is that it returns or raises a
            // checked error.
            run->GetBBox();
            run->GetTextState();
            run->GetMatrix();
            run->GetGraphicsState();
            CPtr<IPDFFont> font = run->GetFont();
            font->GetKind();
            font->IsMultiByte();
            font->IsEmbedded();
            font->HasToUnicode();
            font->GetAttributes();
            KV::CArray<CPDFCharWidth> widths;
            font->GetWidths(widths);
            CByteArray codes;
            // The mix suits both code lengths: 0x41 is a single byte and 82 A0 a pair in a
            // Shift-JIS encoding, while a two-byte encoding pairs the same bytes as 4182 and A000.
            // The translation is discarded like the getters' results.
            for (std::uint8_t code : {0x41, 0x82, 0xA0, 0x00}) {
                codes.Add(code);
            }
            KV::CArray<CPDECharInfo> translated;
            font->TranslateText(codes, translated);
            for (int c = 0; c < run->GetCharCount(); ++c) {
                CPDECharInfo info;
                run->GetChar(c, info);
                text += static_cast<char16_t>(info.Unicode);
            }
            // Closes every run, even an empty one, so the expected text shows where one font's
            // characters end and the next one's begin.
            text += u'|';
        }
    }
    return text;
}

TEST(PdfFontDamageTest, DamagedCopiesOfAPageWithEveryFontKindGiveCharactersOrCheckedErrors)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("kinds-source.pdf"));
    const QString path = dir.filePath(QStringLiteral("kinds.pdf"));
    WriteAll(source, AllKindsSource());
    RunQpdf({QStringLiteral("--static-id"), QStringLiteral("--compress-streams=n"), source, path});
    // Has to happen before the first walk, which asks the pages for their content.
    RegisterPageContentLayer();
    // Opens a file, walks all of its pages and lets go of everything on return or when an error
    // passes through. That is what makes the cache counts below meaningful.
    auto walk = [](const QString& file) {
        CPtr<CPDFDocumentHolder> holder(new CPDFDocumentHolder(Wide(file), KV::CUnicodeString()));
        CPtr<IPDFDocument> document(holder->GetDocument());
        std::u16string text;
        for (int i = 0; i < document->GetPageCount(); ++i) {
            // The page and its content are temporaries that live until the end of this statement,
            // so the bare pointer stays valid for the whole of WalkText and not beyond it.
            text += WalkText(document->GetPage(i)->GetContent().Ptr());
        }
        return text;
    };
    std::u16string text;
    // The intact file must give its exact text first. If it failed already, errors from damaged
    // copies would say nothing, since any ERR_ outcome is accepted there.
    ASSERT_EQ(Outcome([&] { text = walk(path); }), "ok");
    EXPECT_EQ(text, u"Hello \u20AC|\u2721\u2722|abc|ab|\u3042|BA|AB|");
    const QString damaged = dir.filePath(QStringLiteral("damaged.pdf"));
    ForEachDamagedCopy(ReadAll(path), "kinds", [&](const QByteArray& bytes, const std::string& name) {
        // Every copy overwrites the same file, which works because the walk of the previous one
        // has closed its document.
        WriteAll(damaged, bytes);
        const std::string outcome = Outcome([&] { walk(damaged); });
        // The search from position 0 is a test for the prefix. "ok" and the import's named errors
        // pass; an "internal" outcome fails, with the copy's name in the message.
        EXPECT_TRUE(outcome == "ok" || outcome.rfind("ERR_", 0) == 0) << name << ": " << outcome;
        // Checked after each copy, so a wrapper left behind when an error cut the walk short is
        // reported with the damage that caused it and not at the end of the run.
        CObjectCache& cache = CObjectCache::Get();
        EXPECT_EQ(cache.GetTextRunCount() + cache.GetFontCount() + cache.GetElementCount(), 0) << name;
    });
    // This test has no fixture to tidy up after it, so it checks the library's references and ends
    // the library itself.
    EXPECT_EQ(CPdfLibClient::Get().GetRefCount(), 0);
    CPdfLibClient::Get().Terminate();
}

} // namespace
