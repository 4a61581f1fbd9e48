// TrueType fonts as the PDF writer embeds them: reading an installed font
// (DejaVu Sans, IPAGothic) from memory and through the render font's data
// source, subsets with and without a character map, the written sfnt checked
// by FreeType as an independent reader, and damaged fonts, which must give the
// font error or a loadable subset and never a crash.
#include "FontTestTools.h"
#include "TrueTypeTestFont.h"

#include "Shared/PDFExport/Fonts/FontRender.h"
#include "Shared/PDFExport/Fonts/TTFParser.h"
#include "kv/Archive.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "lang/CodePages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

namespace {

// A file that does not open gives an empty vector, so the failure shows in the test that goes on
// to parse it.
std::vector<std::uint8_t> readFontFile(const std::string& family)
{
    const FontTestTools::CFaceFile face = FontTestTools::MatchFace(family, FC_SLANT_ROMAN);
    std::ifstream in(face.file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Read once and shared by the tests through a const reference; a test that patches the font must
// work on a copy.
const std::vector<std::uint8_t>& dejaVu()
{
    static const std::vector<std::uint8_t> bytes = readFontFile("DejaVu Sans");
    return bytes;
}

// Numbers in an sfnt file are stored high byte first. at() makes an offset outside the file throw,
// so a wrong idea of the layout ends the test and does not read stray memory.
std::uint16_t be16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint16_t>((b.at(at) << 8) | b.at(at + 1));
}

// The bytes are widened to 32 bits unsigned before the shift; a byte shifted by 24 as an int could
// reach the sign bit.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return (std::uint32_t{b.at(at)} << 24) | (std::uint32_t{b.at(at + 1)} << 16) | (std::uint32_t{b.at(at + 2)} << 8)
        | b.at(at + 3);
}

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t value)
{
    b.at(at) = static_cast<std::uint8_t>(value >> 8);
    b.at(at + 1) = static_cast<std::uint8_t>(value);
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t value)
{
    put16(b, at, static_cast<std::uint16_t>(value >> 16));
    put16(b, at + 2, static_cast<std::uint16_t>(value));
}

// The directory of an sfnt file: tag to {offset, length, checksum}.
struct CEntry {
    std::size_t offset = 0;
    std::size_t length = 0;
    std::uint32_t checksum = 0;
};
// The table count stands at offset 4 and the 16-byte records begin at 12, each with tag, checksum,
// offset and length in that order. The tag keeps its padding, as in "CFF ", and the map hands the
// tables out sorted by tag.
std::map<std::string, CEntry> directoryOf(const std::vector<std::uint8_t>& file)
{
    std::map<std::string, CEntry> tables;
    for (std::size_t i = 0; i < be16(file, 4); ++i) {
        const std::size_t at = 12 + 16 * i;
        tables[std::string(reinterpret_cast<const char*>(file.data() + at), 4)] =
            CEntry{be32(file, at + 8), be32(file, at + 12), be32(file, at + 4)};
    }
    return tables;
}

// Adds the table up as big-endian 32-bit words, wrapping modulo 2^32. Bytes past the length count
// as 0, so a table of 5 bytes makes two words, the second being its last byte followed by three
// zeros.
std::uint32_t checksumOf(const std::vector<std::uint8_t>& file, std::size_t offset, std::size_t length)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            word = (word << 8) | (i + k < length ? file.at(offset + i + k) : 0U);
        }
        sum += word;
    }
    return sum;
}

KV::CUnicodeSet setOf(const char16_t* text)
{
    return KV::CUnicodeSet(KV::CUnicodeString(text));
}

// The Windows-1252 code of each character, as a simple font's code table.
std::array<std::uint16_t, 256> codesOf(const char16_t* text)
{
    // The index is the code and the value the character, with 0 for an unused code: Ä goes to
    // codes[0xC4].
    std::array<std::uint16_t, 256> codes{};
    for (const char16_t* c = text; *c != 0; ++c) {
        codes[Unicode::TranslateUnicodeToChar(*c, 1252)] = *c;
    }
    return codes;
}

// FreeType over bytes in memory, to read what the writer wrote.
class CFreeType {
public:
    CFreeType() { FT_Init_FreeType(&library); }
    // Faces go before the library they were opened with. The font bytes are held in a member, so
    // they are freed after this body, when no face reads them any more.
    ~CFreeType()
    {
        for (FT_Face face : faces) {
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
    }
    // FreeType does not copy the bytes of a memory face and reads them as long as the face is
    // open, so each font is copied and kept here. The vector sits behind a pointer, so its data
    // stays put when the list grows. A font FreeType refuses gives null.
    FT_Face Load(const std::vector<std::uint8_t>& bytes)
    {
        kept.push_back(std::make_unique<std::vector<std::uint8_t>>(bytes));
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, kept.back()->data(), static_cast<FT_Long>(kept.back()->size()), 0, &face) != 0) {
            return nullptr;
        }
        faces.push_back(face);
        return face;
    }

private:
    FT_Library library = nullptr;
    std::vector<FT_Face> faces;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> kept;
};

// The glyph's outline points and advance in font units, components resolved.
std::vector<long> outlineOf(FT_Face face, FT_UInt glyph)
{
    // Unscaled and unhinted, so that two faces can be compared number by number. The result starts
    // with the advance, followed by x and y of each point; an empty glyph gives the advance alone,
    // and a glyph that does not load gives -1.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) {
        return {-1};
    }
    std::vector<long> result{face->glyph->metrics.horiAdvance};
    const FT_Outline& outline = face->glyph->outline;
    for (int i = 0; i < outline.n_points; ++i) {
        result.push_back(outline.points[i].x);
        result.push_back(outline.points[i].y);
    }
    return result;
}

// The inner block ends the archive before the data is read, so what it still buffers reaches the
// file first. The result is compared with GetFontFile, the other way to get the same bytes.
std::vector<std::uint8_t> writeThroughArchive(const CTTFParser& parser)
{
    KV::CMemoryFile file;
    {
        KV::CArchive archive(file, KV::CArchive::D_Store);
        parser.Write(archive);
    }
    const std::string data = file.Data();
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

bool isFontError(const std::exception& error)
{
    return KV::IsCheckError(error, KV::CError("ERR_EXP_UNSUPPORTED_FONT"));
}

} // namespace

TEST(TTFParser, ReadsWhatTheFontSaysOfItself)
{
    const CTTFParser parser(dejaVu().data(), dejaVu().size(), u"DejaVu Sans");
    EXPECT_EQ(parser.GetPostScriptName(), KV::CString("DejaVuSans"));
    EXPECT_TRUE(parser.IsEmbeddingAllowed());
    EXPECT_EQ(parser.GetStyleFlags(), CTTFParser::SF_Regular);
    EXPECT_FALSE(parser.IsCFFBased());
    // Only the tables an embedded font needs are kept.
    EXPECT_EQ(parser.FindTable(TTFTag("GSUB")), nullptr);
    EXPECT_EQ(parser.FindTable(TTFTag("kern")), nullptr);
    EXPECT_NE(parser.FindTable(TTFTag("fpgm")), nullptr);
    EXPECT_EQ(parser.GetTableCount(), 14);
    // There is one offset more than there are glyphs, as glyph g runs from entry g to entry g + 1.
    EXPECT_EQ(parser.GetGlyphOffsets().size(), static_cast<std::size_t>(parser.GetNumGlyphs()) + 1);
    std::array<std::uint8_t, 10> panose{};
    EXPECT_TRUE(parser.GetPanose(panose));
    EXPECT_EQ(panose[0], 2); // Latin text
}

TEST(TTFParser, TheEmbeddingBitsAndTheOS2VersionDecide)
{
    const std::size_t os2 = directoryOf(dejaVu()).at("OS/2").offset;
    struct Row {
        std::uint16_t version;
        std::uint16_t fsType;
        bool loads;
        bool allowed;
    };
    // 0x0004 and 0x0008 allow embedding for preview and for editing. The restricted bit 0x0002,
    // the no-subsetting bit 0x0100 and the bitmap-only bit 0x0200 forbid it, also beside a bit
    // that would allow it, as in 0x0104. A font that forbids embedding still loads and just says
    // so; one of version 6 does not load.
    const Row rows[] = {
        {1, 0x0000, true, true},
        {1, 0x0004, true, true},
        {1, 0x0008, true, true},
        {1, 0x000C, true, true},
        {1, 0x0002, true, false},
        {1, 0x0104, true, false},
        {1, 0x0208, true, false},
        {1, 0x0300, true, false},
        // Versions 4 and 5 keep the fields read here where version 3 has them.
        {4, 0x0000, true, true},
        {5, 0x0008, true, true},
        {6, 0x0000, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "version " << row.version << ", fsType " << row.fsType);
        // Patches a fresh copy without correcting the table's checksum, so the rows that load also
        // show that the reader does not refuse a font for a stale one.
        std::vector<std::uint8_t> font = dejaVu();
        put16(font, os2, row.version);
        put16(font, os2 + 8, row.fsType);
        try {
            const CTTFParser parser(font.data(), font.size(), u"Patched");
            EXPECT_TRUE(row.loads);
            EXPECT_EQ(parser.IsEmbeddingAllowed(), row.allowed);
        } catch (const KV::CCheckException& error) {
            EXPECT_FALSE(row.loads);
            EXPECT_TRUE(isFontError(error));
            EXPECT_EQ(error.Param(0), KV::CUnicodeString(u"Patched"));
        }
    }
}

TEST(TTFParser, ASubsetOfHelloApfelIsAWholeFontForFreeType)
{
    const char16_t* text = u"Hello \u00C4pfel";
    CTTFParser parser(dejaVu().data(), dejaVu().size(), u"DejaVu Sans");
    ASSERT_TRUE(parser.BuildSubsetWithCMap(setOf(text), codesOf(text)));
    const std::vector<std::uint8_t> file = parser.GetFontFile();
    EXPECT_EQ(writeThroughArchive(parser), file);

    CFreeType freeType;
    FT_Face subset = freeType.Load(file);
    ASSERT_NE(subset, nullptr);
    FT_Face original = freeType.Load(dejaVu());
    ASSERT_NE(original, nullptr);

    // The counts of 'maxp', 'loca', 'hmtx' and 'hhea' agree.
    const std::map<std::string, CEntry> tables = directoryOf(file);
    const std::size_t glyphs = be16(file, tables.at("maxp").offset + 4);
    EXPECT_EQ(static_cast<std::size_t>(subset->num_glyphs), glyphs);
    // Offset 50 of 'head' says whether 'loca' holds 2-byte or 4-byte offsets, which the length
    // check on the next line needs.
    const bool shortLoca = be16(file, tables.at("head").offset + 50) == 0;
    EXPECT_EQ(tables.at("loca").length, (glyphs + 1) * (shortLoca ? 2 : 4));
    // Four bytes per glyph mean that each has an advance and a side bearing of its own, so the
    // count at offset 34 of 'hhea' must be the full number of glyphs.
    EXPECT_EQ(tables.at("hmtx").length, 4 * glyphs);
    EXPECT_EQ(be16(file, tables.at("hhea").offset + 34), glyphs);
    // H, e, l, o, space, Ä with its components A and dieresis, p, f, and .notdef.
    EXPECT_EQ(glyphs, 11U);
    // Version 3 of 'post' stores no glyph names, so the table is its 32-byte header alone.
    EXPECT_EQ(tables.at("post").length, 32U);
    EXPECT_EQ(be32(file, tables.at("post").offset), 0x00030000U);

    // Each character shows the glyph it shows in the whole font.
    for (const char16_t* c = text; *c != 0; ++c) {
        SCOPED_TRACE(static_cast<int>(*c));
        const FT_UInt glyph = FT_Get_Char_Index(subset, *c);
        EXPECT_NE(glyph, 0U);
        // Glyph numbers differ between the two faces, so the outlines are compared and not the
        // indices.
        EXPECT_EQ(outlineOf(subset, glyph), outlineOf(original, FT_Get_Char_Index(original, *c)));
    }
    // Ä stays a composite whose components are glyphs of the subset.
    const FT_UInt umlaut = FT_Get_Char_Index(subset, u'\u00C4');
    // NO_RECURSE leaves the composite unresolved so that its parts can be asked for. The outline
    // comparison above would also pass if the subsetter had flattened it.
    ASSERT_EQ(FT_Load_Glyph(subset, umlaut, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE), 0);
    EXPECT_EQ(subset->glyph->format, FT_GLYPH_FORMAT_COMPOSITE);
    ASSERT_EQ(subset->glyph->num_subglyphs, 2U);
    FT_Int component = 0;
    FT_UInt flags = 0;
    FT_Int arg1 = 0;
    FT_Int arg2 = 0;
    FT_Matrix matrix{};
    ASSERT_EQ(FT_Get_SubGlyph_Info(subset->glyph, 0, &component, &flags, &arg1, &arg2, &matrix), 0);
    EXPECT_EQ(outlineOf(subset, static_cast<FT_UInt>(component)), outlineOf(original, FT_Get_Char_Index(original, u'A')));

    // .notdef stays glyph 0.
    char name[64] = {};
    // The name is taken from the original, because the subset's 'post' has no names.
    ASSERT_EQ(FT_Get_Glyph_Name(original, 0, name, sizeof name), 0);
    EXPECT_STREQ(name, ".notdef");
    EXPECT_EQ(outlineOf(subset, 0), outlineOf(original, 0));
}

TEST(TTFParser, TheWrittenFileIsPaddedAndItsChecksumsHold)
{
    CTTFParser parser(dejaVu().data(), dejaVu().size(), u"DejaVu Sans");
    parser.BuildSubsetWithCMap(setOf(u"Hello"), codesOf(u"Hello"));
    const std::vector<std::uint8_t> file = parser.GetFontFile();
    EXPECT_EQ(file.size() % 4, 0U);
    EXPECT_EQ(be16(file, 4), parser.GetTableCount());
    // Eight is the largest power of two not above 14, so searchRange is 16 * 8 = 128,
    // entrySelector is log2 of 8, and rangeShift is the rest, 224 - 128 = 96.
    EXPECT_EQ(be16(file, 6), 16 * 8); // searchRange for 14 tables
    EXPECT_EQ(be16(file, 8), 3);
    EXPECT_EQ(be16(file, 10), 16 * 14 - 16 * 8);
    for (const auto& [tag, entry] : directoryOf(file)) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(entry.offset % 4, 0U);
        std::vector<std::uint8_t> data(file.begin() + static_cast<std::ptrdiff_t>(entry.offset),
            file.begin() + static_cast<std::ptrdiff_t>(entry.offset + entry.length));
        if (tag == "head") {
            put32(data, 8, 0); // the checksum of 'head' counts checkSumAdjustment as 0
        }
        EXPECT_EQ(entry.checksum, checksumOf(data, 0, data.size()));
    }
    // The adjustment in 'head' is chosen so that the whole file sums to this constant of the sfnt
    // format. It therefore has to be computed last, once the other bytes are fixed.
    EXPECT_EQ(checksumOf(file, 0, file.size()), 0xB1B0AFBAU);
    // The hash covers the tables' data only, so writing does not change it.
    const std::uint32_t hash = parser.ComputeTablesHash();
    parser.GetFontFile();
    EXPECT_EQ(parser.ComputeTablesHash(), hash);
    EXPECT_NE(hash, 0U);
}

TEST(TTFParser, TheNewCMapHasItsFixedLayout)
{
    // Space (3), "!" (4), A (36), B, C become glyphs 1 to 5.
    const char16_t* text = u"!ABC";
    CTTFParser parser(dejaVu().data(), dejaVu().size(), u"DejaVu Sans");
    parser.BuildSubsetWithCMap(setOf(text), codesOf(text));
    // The table starts with 4 bytes and two records of 8, so the (1,0) subtable begins at 20. That
    // one is of format 0 and 262 bytes long, which puts the (3,1) subtable at 282.
    const std::vector<std::uint8_t> cmap = *parser.FindTable(TTFTag("cmap"));
    EXPECT_EQ(be16(cmap, 2), 2);
    EXPECT_EQ(be16(cmap, 4), 1);
    EXPECT_EQ(be16(cmap, 6), 0);
    EXPECT_EQ(be32(cmap, 8), 20U);
    EXPECT_EQ(be16(cmap, 12), 3);
    EXPECT_EQ(be16(cmap, 14), 1);
    EXPECT_EQ(be32(cmap, 16), 282U);
    EXPECT_EQ(be16(cmap, 20), 0);
    EXPECT_EQ(be16(cmap, 22), 262);
    // Behind the 6-byte header of format 0 comes one glyph byte per code, at 26 + code. The space
    // was not in the text but still gets glyph 1, and "D", which the subset lacks, gives 0.
    EXPECT_EQ(cmap.at(26 + 0x20), 1);
    EXPECT_EQ(cmap.at(26 + 0x21), 2);
    EXPECT_EQ(cmap.at(26 + 0x41), 3);
    EXPECT_EQ(cmap.at(26 + 0x43), 5);
    EXPECT_EQ(cmap.at(26 + 0x44), 0);
    // Format 4: segments for space and "!" (one run), A-C, and 0xFFFF.
    EXPECT_EQ(be16(cmap, 282), 4);
    const std::size_t segCount = be16(cmap, 282 + 6) / 2;
    ASSERT_EQ(segCount, 3U);
    // Sixteen fixed bytes and eight per segment, 40 here, leave no room for a glyph array: each
    // segment maps by its delta alone.
    EXPECT_EQ(be16(cmap, 282 + 2), 16 + 8 * segCount);
    // Twice the largest power of two not above the 3 segments is 4, its log2 is 1, and 2 * 3 - 4
    // leaves 2.
    EXPECT_EQ(be16(cmap, 282 + 8), 4);  // searchRange
    EXPECT_EQ(be16(cmap, 282 + 10), 1); // entrySelector
    EXPECT_EQ(be16(cmap, 282 + 12), 2); // rangeShift
    const std::size_t ends = 282 + 14;
    // The two extra bytes are the pad that format 4 puts between the ends and the starts.
    const std::size_t starts = ends + 2 * segCount + 2;
    const std::size_t deltas = starts + 2 * segCount;
    EXPECT_EQ(be16(cmap, starts + 2), 0x41);
    EXPECT_EQ(be16(cmap, ends + 2), 0x43);
    // The delta takes A to glyph 3: 3 - 0x41 = -62, which is 0xFFC2 in 16 bits. In the last
    // segment 0xFFFF + 1 wraps to glyph 0.
    EXPECT_EQ(be16(cmap, deltas + 2), 0xFFC2);
    EXPECT_EQ(be16(cmap, starts + 4), 0xFFFF);
    EXPECT_EQ(be16(cmap, deltas + 4), 1);
}

TEST(TTFParser, AnEmptyNotdefStaysGlyphZero)
{
    // Glyph 0 made empty: its offsets coincide.
    std::vector<std::uint8_t> font = dejaVu();
    const std::size_t loca = directoryOf(font).at("loca").offset;
    // Entry 1 of 'loca' is the end of glyph 0; made equal to entry 0, it leaves the glyph no
    // bytes. The patch counts on this font having 4-byte offsets.
    put32(font, loca + 4, be32(font, loca));
    CTTFParser parser(font.data(), font.size(), u"Empty notdef");
    parser.BuildSubsetWithCMap(setOf(u"AB"), codesOf(u"AB"));
    CFreeType freeType;
    FT_Face subset = freeType.Load(parser.GetFontFile());
    ASSERT_NE(subset, nullptr);
    EXPECT_EQ(subset->num_glyphs, 4); // .notdef, space, A, B
    EXPECT_EQ(outlineOf(subset, 0).size(), 1U) << "glyph 0 keeps its (empty) outline";
    EXPECT_EQ(FT_Get_Char_Index(subset, u'A'), 2U);
    EXPECT_EQ(FT_Get_Char_Index(subset, u'Z'), 0U);
    FT_Face original = freeType.Load(dejaVu());
    EXPECT_EQ(outlineOf(subset, 2), outlineOf(original, 36));
}

TEST(TTFParser, ThreeHundredCharactersMapRightThroughBothSubtables)
{
    CFreeType freeType;
    FT_Face original = freeType.Load(dejaVu());
    ASSERT_NE(original, nullptr);
    // 300 characters from U+0100 on, in glyph order far beyond 256.
    std::vector<char16_t> chars;
    FT_UInt glyph = 0;
    // The walk ends with 300 characters, or earlier when FreeType gives glyph 0 for the end of the
    // map.
    for (FT_ULong c = FT_Get_First_Char(original, &glyph); glyph != 0 && chars.size() < 300;
         c = FT_Get_Next_Char(original, c, &glyph)) {
        if (c >= 0x100 && c < 0xFFFF) {
            chars.push_back(static_cast<char16_t>(c));
        }
    }
    ASSERT_EQ(chars.size(), 300U);
    KV::CUnicodeSet set;
    for (char16_t c : chars) {
        set.Include(c);
    }
    // Codes 0x21-0xFF stand for the last 223 characters, whose glyphs lie late.
    std::array<std::uint16_t, 256> codes{};
    for (std::size_t code = 0x21; code <= 0xFF; ++code) {
        // Code 0x21 takes chars[300 - 223] = chars[77], and code 0xFF the last one, chars[299].
        codes[code] = chars[chars.size() - (0x100 - code)];
    }
    CTTFParser parser(dejaVu().data(), dejaVu().size(), u"DejaVu Sans");
    parser.BuildSubsetWithCMap(set, codes);
    FT_Face subset = freeType.Load(parser.GetFontFile());
    ASSERT_NE(subset, nullptr);
    // The size matters because format 0 has one byte for a glyph number: the characters with a
    // code must get numbers up to 255 in the subset, although their glyphs come late in the font.
    EXPECT_GT(subset->num_glyphs, 256);
    for (char16_t c : chars) {
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_EQ(outlineOf(subset, FT_Get_Char_Index(subset, c)), outlineOf(original, FT_Get_Char_Index(original, c)));
    }
    // FreeType selects a Unicode map when it opens a face, so the (1,0) one has to be set by hand
    // before the codes are looked up in it.
    FT_CharMap roman = nullptr;
    for (int i = 0; i < subset->num_charmaps; ++i) {
        if (subset->charmaps[i]->platform_id == 1 && subset->charmaps[i]->encoding_id == 0) {
            roman = subset->charmaps[i];
        }
    }
    ASSERT_NE(roman, nullptr);
    ASSERT_EQ(FT_Set_Charmap(subset, roman), 0);
    for (std::size_t code = 0x21; code <= 0xFF; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(outlineOf(subset, FT_Get_Char_Index(subset, code)),
            outlineOf(original, FT_Get_Char_Index(original, codes[code])));
    }
}

TEST(TTFParser, WithoutCMapTheSubsetLosesOneTableAndTheMapGivesNewGlyphs)
{
    CTTFParser parser(dejaVu().data(), dejaVu().size(), u"DejaVu Sans");
    const int before = parser.GetTableCount();
    EXPECT_TRUE(parser.BuildSubsetWithoutCMap(setOf(u"Hello \u00C4pfel"), KV::CUnicodeSet()));
    const std::vector<std::uint8_t> file = parser.GetFontFile();
    EXPECT_EQ(be16(file, 4), before - 1);
    EXPECT_EQ(directoryOf(file).count("cmap"), 0U);
    CFreeType freeType;
    FT_Face subset = freeType.Load(file);
    FT_Face original = freeType.Load(dejaVu());
    ASSERT_NE(subset, nullptr);
    // Without 'cmap' the file cannot map a character itself, so its user needs this map. The
    // numbers are those of the subset, and a character left out gives -1.
    const KV::CPtr<ITTFUnicodeToIndexMap> map = parser.GetUnicodeToIndexMap();
    for (char16_t c : {u'H', u'\u00C4', u'f'}) {
        const std::int32_t glyph = map->GetGlyphIndex(c, false);
        ASSERT_GT(glyph, 0);
        EXPECT_EQ(outlineOf(subset, static_cast<FT_UInt>(glyph)), outlineOf(original, FT_Get_Char_Index(original, c)));
    }
    EXPECT_EQ(map->GetGlyphIndex(u'Z', false), -1);
}

TEST(TTFParser, MissingGlyphsAndControlCharacters)
{
    struct Row {
        const char16_t* text;
        bool complete;
    };
    // A missing glyph makes the result false, but the subset is built all the same, as the look-up
    // of the space in the loop shows. The space is kept whether or not the text has it.
    const Row rows[] = {
        {u"A\u0001\u0085", true},   // control characters need no glyph
        {u"A\uE0FF", false},        // a private-use character DejaVu lacks
        {u"\u00AD", true},          // a soft hyphen keeps space and hyphen too
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.text[1]));
        CTTFParser parser(dejaVu().data(), dejaVu().size(), u"DejaVu Sans");
        EXPECT_EQ(parser.BuildSubsetWithoutCMap(setOf(row.text), KV::CUnicodeSet()), row.complete);
        EXPECT_GE(parser.GetUnicodeToIndexMap()->GetGlyphIndex(u' ', false), 1);
    }
    CTTFParser soft(dejaVu().data(), dejaVu().size(), u"DejaVu Sans");
    soft.BuildSubsetWithoutCMap(setOf(u"\u00AD"), KV::CUnicodeSet());
    EXPECT_GE(soft.GetUnicodeToIndexMap()->GetGlyphIndex(u'-', false), 1);

    CTTFParser full(dejaVu().data(), dejaVu().size(), u"DejaVu Sans");
    // The full font keeps the installed numbers, so A stays 36, and it keeps its 14 tables. A
    // missing character is reported as it is for a subset.
    EXPECT_FALSE(full.PrepareFullFont(setOf(u"A\uE0FF"), KV::CUnicodeSet()));
    EXPECT_EQ(full.GetUnicodeToIndexMap()->GetGlyphIndex(u'A', false), 36);
    EXPECT_EQ(full.GetTableCount(), 14);
}

// The map exists only once the font has been prepared, and after one subset neither another nor a
// full font can be asked of the same parser, whose glyphs are renumbered by then. An empty
// character set is a caller's mistake too.
TEST(TTFParser, CallsOutOfOrderAreInternalErrors)
{
    CTTFParser parser(dejaVu().data(), dejaVu().size(), u"DejaVu Sans");
    EXPECT_THROW(parser.GetUnicodeToIndexMap(), KV::CInternalException);
    EXPECT_THROW(parser.BuildSubsetWithoutCMap(KV::CUnicodeSet(), KV::CUnicodeSet()), KV::CInternalException);
    CTTFParser once(dejaVu().data(), dejaVu().size(), u"DejaVu Sans");
    once.BuildSubsetWithoutCMap(setOf(u"A"), KV::CUnicodeSet());
    EXPECT_THROW(once.BuildSubsetWithCMap(setOf(u"A"), codesOf(u"A")), KV::CInternalException);
    EXPECT_THROW(once.PrepareFullFont(setOf(u"A"), KV::CUnicodeSet()), KV::CInternalException);
}

TEST(TTFParser, DamagedFontsGiveTheFontErrorOrALoadableSubset)
{
    // A small font: DejaVu Sans cut to "AB" by the subsetter itself.
    CTTFParser cutter(dejaVu().data(), dejaVu().size(), u"DejaVu Sans");
    // Ä brings its components along, so the damage below also reaches a composite glyph.
    cutter.BuildSubsetWithCMap(setOf(u"AB\u00C4"), codesOf(u"AB\u00C4"));
    const std::vector<std::uint8_t> small = cutter.GetFontFile();
    CFreeType freeType;
    int refused = 0;
    int loaded = 0;
    // The map of a damaged font may have lost a character, so the result of the build is not
    // checked. What counts is that FreeType opens the written file or that the font error comes;
    // an exception of another type leaves the test and fails it.
    const auto tryFont = [&](const std::vector<std::uint8_t>& font, const std::string& what) {
        try {
            CTTFParser parser(font.data(), font.size(), u"Damaged");
            parser.BuildSubsetWithCMap(setOf(u"AB\u00C4"), codesOf(u"AB\u00C4"));
            const std::vector<std::uint8_t> file = parser.GetFontFile();
            EXPECT_NE(freeType.Load(file), nullptr) << what;
            ++loaded;
        } catch (const KV::CCheckException& error) {
            EXPECT_TRUE(isFontError(error)) << what;
            ++refused;
        }
    };
    const std::map<std::string, CEntry> tables = directoryOf(small);
    const std::size_t directoryEnd = 12 + 16 * tables.size();
    // Steps by one byte through the directory and the eight bytes behind it, then by 37.
    for (std::size_t length = 0; length < small.size(); length += length < directoryEnd + 8 ? 1 : 37) {
        tryFont(std::vector<std::uint8_t>(small.begin(), small.begin() + static_cast<std::ptrdiff_t>(length)),
            "cut to " + std::to_string(length));
    }
    for (std::size_t at = 0; at < small.size(); ++at) {
        // Every byte of the header, the directory and the tables read
        // structurally; every 13th byte elsewhere.
        bool structural = at < directoryEnd;
        // The first 80 bytes of each of these tables count as structural; what lies behind them is
        // sampled like the other tables.
        for (const char* tag : {"head", "maxp", "hhea", "loca", "cmap", "name", "OS/2"}) {
            const CEntry& entry = tables.at(tag);
            structural = structural || (at >= entry.offset && at < entry.offset + std::min<std::size_t>(entry.length, 80));
        }
        if (!structural && at % 13 != 0) {
            continue;
        }
        // 0xFF inverts the whole byte, 0x80 the top bit alone, which turns a small offset or
        // length into a huge one when it hits the high byte.
        for (std::uint8_t flip : {std::uint8_t{0xFF}, std::uint8_t{0x80}}) {
            if (flip == 0x80 && at >= directoryEnd) {
                continue; // both flips for the directory, one for the rest
            }
            std::vector<std::uint8_t> font = small;
            font[at] ^= flip;
            std::string where = "the directory";
            for (const auto& [tag, entry] : tables) {
                if (at >= entry.offset && at < entry.offset + entry.length) {
                    where = tag + " at " + std::to_string(at - entry.offset);
                }
            }
            tryFont(font, "byte " + std::to_string(at) + " (" + where + ") xor " + std::to_string(flip));
        }
    }
    // If nothing were refused, or nothing loaded, the sweep would have shown just one of the two
    // outcomes.
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0);
}

TEST(TTFParser, AnInstalledFontIsReadThroughItsRenderFont)
{
    CFontRender render;
    CPdfFontDescription description;
    description.FaceName = "IPAGothic";
    CPdfRenderFont* font = render.CreateFont(description);
    ASSERT_NE(font, nullptr);
    // The parser reads through this source and not from a file, and the test holds on to it to ask
    // it for a glyph at the end.
    const KV::CPtr<ITTFDataSource> source = new CTTFDataSourceImpl(font);
    CTTFParser parser(source, u"IPAGothic");
    EXPECT_EQ(parser.GetPostScriptName(), KV::CString("IPAGothic"));
    const char16_t* text = u"\u3042\u3044\u65E5\u672C\u8A9E";
    EXPECT_TRUE(parser.BuildSubsetWithoutCMap(setOf(text), KV::CUnicodeSet()));

    CFreeType freeType;
    FT_Face subset = freeType.Load(parser.GetFontFile());
    ASSERT_NE(subset, nullptr);
    EXPECT_EQ(subset->num_glyphs, 7); // .notdef, space and the five
    FT_Face original = freeType.Load(readFontFile("IPAGothic"));
    ASSERT_NE(original, nullptr);
    for (const char16_t* c = text; *c != 0; ++c) {
        const std::int32_t glyph = parser.GetUnicodeToIndexMap()->GetGlyphIndex(*c, false);
        ASSERT_GT(glyph, 0);
        EXPECT_EQ(outlineOf(subset, static_cast<FT_UInt>(glyph)), outlineOf(original, FT_Get_Char_Index(original, *c)));
    }
    // The source's own glyph look-up asks the render font.
    EXPECT_EQ(source->GetGlyphIndex(u'\u3042', false), static_cast<std::int32_t>(FT_Get_Char_Index(original, 0x3042)));
}

// ----- Small fonts made for the edge cases ---------------------------------------------

namespace {

using TrueTypeTestFont::bytesOf;
using TrueTypeTestFont::cmapOf;
using TrueTypeTestFont::compositeGlyph;
using TrueTypeTestFont::CTableBytes;
using TrueTypeTestFont::format4;
using TrueTypeTestFont::makeSfnt;
using TrueTypeTestFont::simpleGlyph;
using TrueTypeTestFont::smallFont;


// A 'name' of records {platform, encoding, nameID} with their string bytes.
std::vector<std::uint8_t> nameOf(const std::vector<std::pair<std::array<std::uint16_t, 3>, std::string>>& records,
    std::uint16_t format = 0)
{
    const std::uint16_t count = static_cast<std::uint16_t>(records.size());
    // The strings start behind the 6-byte header and the 12-byte records, at 18 for one record.
    std::vector<std::uint8_t> table = bytesOf({format, count, static_cast<std::uint16_t>(6 + 12 * count)});
    std::string strings;
    for (const auto& [ids, text] : records) {
        // A record holds platform, encoding, language (0 here), name number, length, and the
        // string's offset from the start of the strings. That is why strings.size() is taken
        // before the text is added.
        const auto more = bytesOf({ids[0], ids[1], 0, ids[2], static_cast<std::uint16_t>(text.size()),
            static_cast<std::uint16_t>(strings.size())});
        table.insert(table.end(), more.begin(), more.end());
        strings += text;
    }
    table.insert(table.end(), strings.begin(), strings.end());
    return table;
}

// Names of platform 3 are stored this way, high byte first: "S" becomes 00 53.
std::string utf16be(const std::u16string& text)
{
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c >> 8));
        bytes.push_back(static_cast<char>(c & 0xFF));
    }
    return bytes;
}

std::vector<std::uint8_t> emptyGlyph()
{
    return {};
}

std::int32_t glyphOf(const std::vector<std::uint8_t>& font, char16_t ch)
{
    CTTFParser parser(font.data(), font.size(), u"Small");
    // A full font keeps its numbers, so the result is the glyph the font's own 'cmap' gives.
    // Unlike a subset, it may be prepared for an empty set.
    parser.PrepareFullFont(KV::CUnicodeSet(), KV::CUnicodeSet());
    return parser.GetUnicodeToIndexMap()->GetGlyphIndex(ch, false);
}

} // namespace

TEST(TTFParser, TheLastUsableWindowsSubtableMapsCharacters)
{
    const std::vector<std::vector<std::uint8_t>> glyphs(8, simpleGlyph());
    // A format 0 subtable made by hand: a 6-byte header and 256 glyph bytes make 262, with glyph 7
    // at the code 0xE9.
    std::vector<std::uint8_t> latin = bytesOf({0, 262, 0});
    latin.resize(262, 0);
    latin[6 + 0xE9] = 7; // é in Windows-1252
    const auto format0 = latin;
    struct Row {
        const char* name;
        std::vector<std::uint8_t> cmap;
        char16_t ch;
        std::int32_t glyph;
    };
    // The triples are first code, last code and first glyph. U+F041 lies 0x21 past U+F020, and
    // 0xFFE2 + 0x21 = 0x10003 leaves 3 in 16 bits. In the first row A is glyph 1 by (3,0) and
    // glyph 2 by (3,1), so the answer tells which table was used. U+0100 has no code in
    // Windows-1252, and D lies one past its segment.
    const Row rows[] = {
        {"(3,1) after (1,0) and (3,0)",
            cmapOf({{{1, 0}, format0}, {{3, 0}, format4({{0x41, 0x41, 1}})}, {{3, 1}, format4({{0x41, 0x41, 2}})}}), u'A', 2},
        // U+F041 lands on glyph 3 (the segment's glyphs wrap past 65535).
        {"a symbol map from U+F020 answers 0x41 by U+F041", cmapOf({{{3, 0}, format4({{0xF020, 0xF0FF, 0xFFE2}})}}),
            u'A', 3},
        {"format 0 through the Latin code page", cmapOf({{{3, 1}, format0}}), u'\u00E9', 7},
        {"a character Latin cannot encode", cmapOf({{{3, 1}, format0}}), u'\u0100', -1},
        {"a character of no segment", cmapOf({{{3, 1}, format4({{0x41, 0x43, 1}})}}), u'D', -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(glyphOf(smallFont(glyphs, row.cmap), row.ch), row.glyph);
    }
    // Only a Macintosh subtable: no map, and a full font cannot be prepared.
    const std::vector<std::uint8_t> mac = smallFont(glyphs, cmapOf({{{1, 0}, format0}}));
    EXPECT_THROW(glyphOf(mac, u'A'), KV::CCheckException);
    CTTFParser parser(mac.data(), mac.size(), u"Small");
    EXPECT_THROW(parser.BuildSubsetWithoutCMap(setOf(u"A"), KV::CUnicodeSet()), KV::CCheckException);
}

TEST(TTFParser, ThePostScriptNameIsTheFirstPlainAsciiNameSix)
{
    const std::vector<std::vector<std::uint8_t>> glyphs(2, simpleGlyph());
    const std::vector<std::uint8_t> cmap = cmapOf({{{3, 1}, format4({})}});
    struct Row {
        const char* name;
        std::vector<std::uint8_t> table;
        const char* postScriptName;
    };
    // In the first row the family name, number 1, has to be passed over. The ä makes a name
    // unusable and leaves it empty, so that a later record with number 6 may still fill it.
    const Row rows[] = {
        {"(3,1) ASCII", nameOf({{{3, 1, 1}, utf16be(u"Family")}, {{3, 1, 6}, utf16be(u"Small-Bold")}}), "Small-Bold"},
        {"(3,1) with an accent", nameOf({{{3, 1, 6}, utf16be(u"Sm\u00E4ll")}}), ""},
        {"a later (1,0) record fills an emptied name",
            nameOf({{{3, 1, 6}, utf16be(u"Sm\u00E4ll")}, {{1, 0, 6}, "Small-Mac"}}), "Small-Mac"},
        {"other platforms are not read", nameOf({{{0, 3, 6}, utf16be(u"Unicode")}}), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::uint8_t> font = smallFont(glyphs, cmap, row.table);
        const CTTFParser parser(font.data(), font.size(), u"Small");
        EXPECT_EQ(parser.GetPostScriptName(), KV::CString(row.postScriptName));
        EXPECT_EQ(parser.GetTableCount(), 8) << "AAAA and kern are dropped";
    }
    // A string of 3 bytes cannot be UTF-16, and format 1 of the table is not accepted. Both refuse
    // the font, although the name is not needed to show a glyph.
    for (const auto& damaged : {nameOf({{{3, 1, 6}, "odd"}}), nameOf({{{1, 0, 6}, "Small"}}, 1)}) {
        const std::vector<std::uint8_t> font = smallFont(glyphs, cmap, damaged);
        EXPECT_THROW(CTTFParser(font.data(), font.size(), u"Small"), KV::CCheckException);
    }
}

TEST(TTFParser, GlyphOffsetsAreReadAscending)
{
    const std::vector<std::uint8_t> cmap = cmapOf({{{3, 1}, format4({})}});
    // Glyphs of 40, 0 and 60 bytes give the offsets 0, 40, 40 and 100; the empty glyph ends where
    // it starts.
    std::vector<std::uint8_t> font = smallFont({std::vector<std::uint8_t>(40, 0), emptyGlyph(), std::vector<std::uint8_t>(60, 0)}, cmap);
    const CTTFParser parser(font.data(), font.size(), u"Small");
    EXPECT_EQ(parser.GetGlyphOffsets(), (std::vector<std::int32_t>{0, 40, 40, 100}));
    // The same offsets out of order read alike.
    const std::size_t loca = directoryOf(font).at("loca").offset;
    // With both patches 'loca' holds 0, 100, 40, 40. Read in ascending order, no glyph gets a
    // negative length.
    put32(font, loca + 4, 100);
    put32(font, loca + 12, 40);
    const CTTFParser shuffled(font.data(), font.size(), u"Small");
    EXPECT_EQ(shuffled.GetGlyphOffsets(), (std::vector<std::int32_t>{0, 40, 40, 100}));
}

TEST(TTFParser, CompositesKeepEveryLevelUnderTheirNewNumbers)
{
    // Glyph 5 ("A") is made of 3, which is made of 1; 2 and 4 go.
    const std::vector<std::vector<std::uint8_t>> glyphs = {
        simpleGlyph(), simpleGlyph(), simpleGlyph(), compositeGlyph(1), simpleGlyph(), compositeGlyph(3)};
    const std::vector<std::uint8_t> font = smallFont(glyphs, cmapOf({{{3, 1}, format4({{0x41, 0x41, 5}})}}));
    CTTFParser parser(font.data(), font.size(), u"Small");
    parser.BuildSubsetWithoutCMap(setOf(u"A"), KV::CUnicodeSet());
    // Glyphs 0, 1, 3 and 5 are kept and close up in their old order, so 3 becomes 2 and 5 becomes
    // 3. A search that stopped at the first level would lose glyph 1.
    ASSERT_EQ(parser.GetNumGlyphs(), 4);
    EXPECT_EQ(parser.GetUnicodeToIndexMap()->GetGlyphIndex(u'A', false), 3);
    const std::vector<std::uint8_t>& glyf = *parser.FindTable(TTFTag("glyf"));
    const std::vector<std::int32_t>& offsets = parser.GetGlyphOffsets();
    // A component's glyph number stands 12 bytes into the glyph, behind the 10-byte header and 2
    // bytes of flags.
    EXPECT_EQ(be16(glyf, static_cast<std::size_t>(offsets[3]) + 12), 2); // A's component, once 3
    EXPECT_EQ(be16(glyf, static_cast<std::size_t>(offsets[2]) + 12), 1); // its own, once 1
    const std::vector<std::uint8_t>& hmtx = *parser.FindTable(TTFTag("hmtx"));
    // Each glyph takes 4 bytes in 'hmtx', so the new glyph 3 begins at 12, and 520 is the advance
    // it had as glyph 5.
    EXPECT_EQ(be16(hmtx, 12), 500 + 4 * 5); // A's advance moved with it
    EXPECT_EQ(be16(*parser.FindTable(TTFTag("hhea")), 34), 4);

    // A contour count below -1 marks a composite too, as FreeType draws it:
    // its component stays.
    const std::vector<std::uint8_t> marked =
        smallFont({simpleGlyph(), simpleGlyph(), simpleGlyph(), compositeGlyph(1, -2)},
            cmapOf({{{3, 1}, format4({{0x41, 0x41, 3}})}}));
    CTTFParser odd(marked.data(), marked.size(), u"Small");
    odd.BuildSubsetWithoutCMap(setOf(u"A"), KV::CUnicodeSet());
    ASSERT_EQ(odd.GetNumGlyphs(), 3);
    // Glyphs 0, 1 and 3 stay, so the composite is now glyph 2 and its component keeps the number
    // 1.
    EXPECT_EQ(be16(*odd.FindTable(TTFTag("glyf")), static_cast<std::size_t>(odd.GetGlyphOffsets()[2]) + 12), 1);

    // A damaged composite: a component past the last glyph.
    for (const auto& bad : {compositeGlyph(9)}) {
        const std::vector<std::uint8_t> damaged =
            smallFont({simpleGlyph(), simpleGlyph(), bad}, cmapOf({{{3, 1}, format4({{0x41, 0x41, 2}})}}));
        CTTFParser broken(damaged.data(), damaged.size(), u"Small");
        try {
            broken.BuildSubsetWithoutCMap(setOf(u"A"), KV::CUnicodeSet());
            ADD_FAILURE() << "subset built";
        } catch (const KV::CCheckException& error) {
            EXPECT_TRUE(isFontError(error));
            EXPECT_EQ(error.Param(0), KV::CUnicodeString(u"Small"));
        }
        EXPECT_EQ(broken.GetNumGlyphs(), 3) << "the tables stay as they were";
    }
}

TEST(TTFParser, ACompositeNotdefKeepsItsComponentsOrGivesTheFontError)
{
    // Glyph 0 made of glyph 3: the subset keeps 3 for it, renumbered.
    const std::vector<std::uint8_t> font = smallFont({compositeGlyph(3), simpleGlyph(), simpleGlyph(), simpleGlyph()},
        cmapOf({{{3, 1}, format4({{0x41, 0x41, 1}})}}));
    CTTFParser parser(font.data(), font.size(), u"Small");
    parser.BuildSubsetWithoutCMap(setOf(u"A"), KV::CUnicodeSet());
    // No character leads to glyph 3, just glyph 0 does. Of the kept glyphs 0, 1 and 3 it is the
    // last and becomes 2.
    ASSERT_EQ(parser.GetNumGlyphs(), 3);
    const std::vector<std::uint8_t>& glyf = *parser.FindTable(TTFTag("glyf"));
    EXPECT_EQ(be16(glyf, static_cast<std::size_t>(parser.GetGlyphOffsets()[0]) + 12), 2);

    // Glyph 0 naming a glyph past the last: the font error, not a read past
    // the renumbering.
    const std::vector<std::uint8_t> damaged =
        smallFont({compositeGlyph(9), simpleGlyph(), simpleGlyph(), simpleGlyph()},
            cmapOf({{{3, 1}, format4({{0x41, 0x41, 1}})}}));
    CTTFParser broken(damaged.data(), damaged.size(), u"Small");
    try {
        broken.BuildSubsetWithoutCMap(setOf(u"A"), KV::CUnicodeSet());
        ADD_FAILURE() << "subset built";
    } catch (const KV::CCheckException& error) {
        EXPECT_TRUE(isFontError(error));
    }
}

TEST(TTFParser, ATrueTypeFontWithCompactOutlinesIsRefused)
{
    std::vector<std::uint8_t> font = smallFont({simpleGlyph(), simpleGlyph()}, cmapOf({{{3, 1}, format4({{0x41, 0x41, 1}})}}));
    // The same tables and a "CFF " one, under the TrueType version.
    std::map<std::string, std::vector<std::uint8_t>> tables;
    for (const auto& [tag, entry] : directoryOf(font)) {
        tables[tag].assign(font.begin() + static_cast<std::ptrdiff_t>(entry.offset),
            font.begin() + static_cast<std::ptrdiff_t>(entry.offset + entry.length));
    }
    // The contents do not matter here: the table's presence under a TrueType version is what gets
    // the font refused.
    tables["CFF "] = {1, 0, 4, 1, 0xAA};
    std::vector<CTableBytes> list;
    for (const auto& [tag, data] : tables) {
        list.push_back({tag, data});
    }
    const std::vector<std::uint8_t> mixed = makeSfnt(list);
    try {
        CTTFParser parser(mixed.data(), mixed.size(), u"Mixed");
        ADD_FAILURE() << "read";
    } catch (const KV::CCheckException& error) {
        EXPECT_TRUE(isFontError(error));
    }
}

namespace {

// A data source over font bytes in memory; one table can come back a byte short.
class CMemorySource : public ITTFDataSource {
public:
    explicit CMemorySource(std::vector<std::uint8_t> bytes, std::string shortTable = {})
        : bytes(std::move(bytes)), shortTable(std::move(shortTable))
    {
    }
    // A read that runs past the end gives fewer bytes, and one that starts there gives none; the
    // parser has to notice this from the buffer's size.
    void ReadFontBytes(std::vector<std::uint8_t>& buffer, std::uint32_t offset, std::uint32_t length) override
    {
        buffer.clear();
        if (offset < bytes.size()) {
            const std::size_t count = std::min<std::size_t>(length, bytes.size() - offset);
            buffer.assign(bytes.begin() + offset, bytes.begin() + static_cast<std::ptrdiff_t>(offset + count));
        }
    }
    // The tag arrives as a number with its first letter in the high byte, so each name is packed
    // the same way to compare: "maxp" is 0x6D617870. A table the font lacks leaves the buffer
    // empty.
    void ReadTable(std::vector<std::uint8_t>& buffer, std::uint32_t tag) override
    {
        buffer.clear();
        for (const auto& [name, entry] : directoryOf(bytes)) {
            const std::vector<std::uint8_t> tagBytes(name.begin(), name.end());
            if (be32(tagBytes, 0) == tag) {
                const std::size_t length = entry.length - (name == shortTable ? 1 : 0);
                buffer.assign(bytes.begin() + static_cast<std::ptrdiff_t>(entry.offset),
                    bytes.begin() + static_cast<std::ptrdiff_t>(entry.offset + length));
            }
        }
    }

private:
    std::vector<std::uint8_t> bytes;
    std::string shortTable;
};

} // namespace

TEST(TTFParser, ADataSourceGivesHeaderDirectoryAndTables)
{
    const KV::CPtr<ITTFDataSource> source = new CMemorySource(dejaVu());
    CTTFParser parser(source, u"DejaVu Sans");
    EXPECT_EQ(parser.GetPostScriptName(), KV::CString("DejaVuSans"));
    EXPECT_EQ(parser.GetTableCount(), 14);
    EXPECT_TRUE(parser.BuildSubsetWithoutCMap(setOf(u"AB"), KV::CUnicodeSet()));
    EXPECT_EQ(parser.GetNumGlyphs(), 4);
    // A source that does not look glyphs up must not be asked.
    EXPECT_THROW(source->GetGlyphIndex(u'A', true), KV::CInternalException);

    // A table of another length than the directory's, a file cut inside the
    // directory: the font error, naming the font.
    for (const KV::CPtr<ITTFDataSource>& damaged : {KV::CPtr<ITTFDataSource>(new CMemorySource(dejaVu(), "maxp")),
             KV::CPtr<ITTFDataSource>(new CMemorySource(std::vector<std::uint8_t>(dejaVu().begin(), dejaVu().begin() + 100)))}) {
        // The cut file has 100 bytes, the header and five and a half records, while a directory of
        // 14 tables alone would need 12 + 16 * 14 = 236.
        try {
            CTTFParser refused(damaged, u"Damaged");
            ADD_FAILURE() << "read";
        } catch (const KV::CCheckException& error) {
            EXPECT_TRUE(isFontError(error));
            EXPECT_EQ(error.Param(0), KV::CUnicodeString(u"Damaged"));
        }
    }
}

TEST(TTFParser, ACFFBasedFontGivesItsCFFTableAndIsNotSubsetHere)
{
    // Of this 'head' just two fields are filled in, the magic number at 12 and the units per em at
    // 18.
    std::vector<std::uint8_t> head(54, 0);
    put32(head, 12, 0x5F0F3CF5);
    put16(head, 18, 1000);
    const std::vector<std::uint8_t> cff = {1, 0, 4, 1, 0xAA};
    // Version 0.5 of 'maxp', the one for compact outlines, holds just the version and the glyph
    // count, 3.
    std::vector<std::uint8_t> font = makeSfnt({{"CFF ", cff}, {"head", head}, {"maxp", bytesOf({0, 0x5000, 3})}});
    // The first four bytes of the file are its version; "OTTO" there announces compact outlines,
    // and the directory behind it stays as it was.
    put32(font, 0, TTFTag("OTTO"));
    CTTFParser parser(font.data(), font.size(), u"Compact");
    EXPECT_TRUE(parser.IsCFFBased());
    std::vector<std::uint8_t> data;
    parser.GetCFFTableData(data);
    EXPECT_EQ(data, cff);
    // Compact outlines have no 'loca', so there are no offsets. The parser does not write such a
    // font as a file either; its user takes the "CFF " table.
    EXPECT_TRUE(parser.GetGlyphOffsets().empty());
    EXPECT_THROW(parser.GetFontFile(), KV::CInternalException);
    EXPECT_THROW(parser.BuildSubsetWithoutCMap(setOf(u"A"), KV::CUnicodeSet()), KV::CCheckException) << "no 'cmap'";

    // "OTTO" without a "CFF " table, and Apple's "true", are refused.
    std::vector<std::uint8_t> noCff = makeSfnt({{"head", head}, {"maxp", bytesOf({0, 0x5000, 3})}});
    put32(noCff, 0, TTFTag("OTTO"));
    // This copy still has its "CFF " table, so it is the version alone that gets it refused.
    std::vector<std::uint8_t> apple = font;
    put32(apple, 0, TTFTag("true"));
    for (const auto& refused : {noCff, apple}) {
        EXPECT_THROW(CTTFParser(refused.data(), refused.size(), u"Compact"), KV::CCheckException);
    }
}
