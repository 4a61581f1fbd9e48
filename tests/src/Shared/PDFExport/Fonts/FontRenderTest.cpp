// The font list and the GDI side of render fonts over installed faces: which
// requests GDI's answer satisfies, the font-wide metrics in 1/1000 em, the
// narrow measuring by code against the wide one by character, the font's data
// (also of a face inside a collection) and vertical fonts.
#include "FontTestTools.h"

#include "Shared/ExportSupport/Tools/ExportTools.h"
#include "Shared/PDFExport/Fonts/FontRender.h"
#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Turns face names, code pages and style flags into requests, hands them to a CFontRender and
// checks the fonts that come back against fixed figures, the font's own table bytes, or what
// FreeType and fontconfig say of the installed face. CreateFont answers null for a request it
// refuses, so the tests check the pointer before they use it; they never delete a font, and the
// list stays in scope while its fonts are used. Code page 0 asks for a font measured by character,
// another value for one measured by code. A named face that is not installed fails its test
// instead of skipping it.
CPdfFontDescription describe(const char* face, std::uint32_t codePage, bool bold = false, bool italic = false)
{
    CPdfFontDescription description;
    description.FaceName = face;
    description.CodePage = codePage;
    description.Bold = bold;
    description.Italic = italic;
    return description;
}

// Reads four bytes with the highest first, the order of numbers in a font file: 00 01 00 00 gives
// 0x00010000. Nothing checks the range, so callers make sure that at + 4 does not pass the end.
std::uint32_t read32(const std::vector<unsigned char>& b, std::size_t at)
{
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Packs a table name with its first letter in the lowest byte, as GDI's GetFontData takes it:
// "head" gives 0x64616568. This is the reverse of read32's order, so a tag read from a file with
// read32 does not equal one made here. The array of five admits names of four letters and their
// terminator.
constexpr DWORD tagOf(const char (&name)[5])
{
    return static_cast<DWORD>(name[0]) | (static_cast<DWORD>(name[1]) << 8) | (static_cast<DWORD>(name[2]) << 16)
        | (static_cast<DWORD>(name[3]) << 24);
}

TEST(FontRender, GdiMustGiveTheFaceStyleAndCharacterSetAskedFor)
{
    // The family found through fontconfig that has no italic face at all.
    std::string upright;
    for (const std::string& family : FontTestTools::FamiliesWithoutItalic()) {
        CFontRender probe;
        // GDI's LOGFONT holds 31 characters of a face name and a terminator. The family must also
        // be found upright here, or its italic row below would be refused for the wrong reason.
        if (family.size() < 31 && probe.CreateFont(describe(family.c_str(), 0)) != nullptr) {
            upright = family;
            break;
        }
    }
    ASSERT_FALSE(upright.empty()) << "no installed family without an italic face";
    const std::string fortyBytes(40, 'Q');
    struct Row {
        const char* name;
        CPdfFontDescription request;
        bool accepted;
    };
    const Row rows[] = {
        {"DejaVu Sans in 1252", describe("DejaVu Sans", 1252), true},
        {"DejaVu Sans in Cyrillic", describe("DejaVu Sans", 1251), true},
        {"a face that is not installed", describe("Velmora Missing Sans", 1252), false},
        {"a face name of 40 bytes", describe(fortyBytes.c_str(), 1252), false},
        {"italic where the family has none", describe(upright.c_str(), 0, false, true), false},
        {"the same family upright", describe(upright.c_str(), 0), true},
        {"Arial bold, by its metric-compatible face", describe("Arial", 1252, true), true},
        {"Times New Roman italic", describe("Times New Roman", 1252, false, true), true},
        {"another face's stand-in is no match", describe("Verdana", 1252), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new list for each row, so that the count below comes from this request alone: 1 when
        // accepted, 0 when refused, as a refusal leaves no entry behind.
        CFontRender list;
        CPdfRenderFont* font = list.CreateFont(row.request);
        EXPECT_EQ(font != nullptr, row.accepted);
        EXPECT_EQ(list.GetFontCount(), row.accepted ? 1 : 0);
        if (font != nullptr) {
            EXPECT_GT(font->GetEmWidth(), 0);
            EXPECT_EQ(font->GetCodePage(), row.request.CodePage);
        }
    }
}

TEST(FontRender, MetricsComeInThousandthsOfTheEm)
{
    CFontRender list;
    CPdfRenderFont* sans = list.CreateFont(describe("DejaVu Sans", 1252));
    ASSERT_NE(sans, nullptr);
    const CPdfFontMetrics& m = sans->GetMetrics();
    EXPECT_EQ(sans->GetFamilyKind(), CPdfFontDescription::FK_SansSerif);
    EXPECT_EQ(m.FirstChar, 32);
    EXPECT_EQ(m.FirstCode, 32);
    EXPECT_EQ(m.LastCode, 255);
    EXPECT_GT(m.TextAscent, 700);
    EXPECT_LT(m.TextAscent, 1100);
    EXPECT_GT(m.TextAscent + m.TextDescent, 1000);
    EXPECT_LT(m.BoxLeft, 0);
    EXPECT_GT(m.BoxTop, m.BoxBottom);
    EXPECT_EQ(m.StemWidth, 80);
    EXPECT_EQ(m.CapHeight, 905);
    // "m" of DejaVu Sans: 1995 units of 2048 wide.
    ABC abc{};
    sans->GetCharMetrics(u'm', abc);
    // The three widths add up to the advance: 1995 * 1000 / 2048 = 974.1, given as 974. abcB is
    // unsigned, so it is cast to keep the sum signed when a side bearing is negative.
    EXPECT_EQ(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, 974);

    CPdfRenderFont* arialBold = list.CreateFont(describe("Arial", 1252, true));
    ASSERT_NE(arialBold, nullptr);
    EXPECT_EQ(arialBold->GetMetrics().StemWidth, 153);
    // The face is Liberation Sans Bold: weight class 700 in its OS/2 table.
    const std::vector<unsigned char> weight = arialBold->GetFontTableData(tagOf("OS/2"), 4, 2);
    ASSERT_EQ(weight.size(), 2u);
    // The two bytes come in file order, high one first: 0x02BC is 700.
    EXPECT_EQ((weight[0] << 8) | weight[1], 700);
    // An equal description finds the font already in the list: the same pointer, not a second
    // font.
    EXPECT_EQ(list.GetOrCreateFont(describe("Arial", 1252, true)), arialBold);
}

TEST(FontRender, TheItalicAngleIsKeptInTenthsAndGivenInDegrees)
{
    const FontTestTools::CFaceFile oblique = FontTestTools::MatchFace("DejaVu Sans", FC_SLANT_OBLIQUE);
    const double post = FontTestTools::PostItalicAngle(oblique);
    // An upright face has angle 0, with which the comparisons below would prove nothing.
    ASSERT_LT(post, 0);
    CFontRender list;
    CPdfRenderFont* font = list.CreateFont(describe("DejaVu Sans", 1252, false, true));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetMetrics().ItalicAngle, std::lround(post * 10));
    // Rounding to tenths moves the angle by at most half a tenth, hence the tolerance.
    EXPECT_NEAR(font->GetItalicAngle(), post, 0.05);
}

TEST(FontRender, CodesMeasureTheCharacterTheirCodePageGives)
{
    CFontRender list;
    CPdfRenderFont* western = list.CreateFont(describe("DejaVu Sans", 1252));
    CPdfRenderFont* cyrillic = list.CreateFont(describe("DejaVu Sans", 1251));
    CPdfRenderFont* unicode = list.CreateFont(describe("DejaVu Sans", 0));
    ASSERT_TRUE(western != nullptr && cyrillic != nullptr && unicode != nullptr);
    struct Row {
        CPdfRenderFont* font;
        int code;
        char16_t ch;
    };
    // In three of the rows the code differs from the character or lies outside ASCII: 0x80 is the
    // euro sign in 1252 and 0xC6 is U+0416 in 1251. A font that took the code for the character
    // would measure another glyph there.
    const Row rows[] = {{western, 0xE9, 0x00E9}, {western, 0x80, 0x20AC}, {cyrillic, 0xC6, 0x0416}, {western, 'A', u'A'}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        ABC byCode{};
        ABC byChar{};
        CGlyphBox boxByCode;
        CGlyphBox boxByChar;
        row.font->GetCharMetrics(row.code, byCode);
        row.font->GetCharBox(row.code, boxByCode);
        unicode->GetUnicodeCharMetrics(row.ch, byChar);
        unicode->GetUnicodeCharBox(row.ch, boxByChar);
        EXPECT_EQ(byCode.abcA, byChar.abcA);
        EXPECT_EQ(byCode.abcB, byChar.abcB);
        EXPECT_EQ(byCode.abcC, byChar.abcC);
        EXPECT_EQ(boxByCode, boxByChar);
        EXPECT_GT(boxByCode.Right, boxByCode.Left);
        EXPECT_LT(boxByCode.Top, 0); // y grows downward: the glyph stands above the baseline
    }
    // Measuring by character is for fonts without a code page.
    ABC abc{};
    EXPECT_THROW(western->GetUnicodeCharMetrics(u'A', abc), KV::CInternalException);
    // Here abcB alone holds the whole advance, the 974 that A, B and C add up to in
    // GetCharMetrics.
    EXPECT_EQ(western->GetCharExtent(u'm').abcB, 974u);
}

TEST(FontRender, FontDataComesWholeOrByTable)
{
    CFontRender list;
    CPdfRenderFont* font = list.CreateFont(describe("DejaVu Sans", 1252));
    ASSERT_NE(font, nullptr);
    // Length 0 asks for everything from the offset on; a "head" table is 54 bytes long.
    EXPECT_EQ(font->GetFontTableData(tagOf("head"), 0, 0).size(), 54u);
    EXPECT_EQ(font->GetFontTableData(tagOf("head"), 12, 4).size(), 4u);
    EXPECT_EQ(read32(font->GetFontTableData(tagOf("head"), 12, 4), 0), 0x5F0F3CF5u); // the magic number
    EXPECT_TRUE(font->GetFontTableData(tagOf("xxxx"), 0, 0).empty());
    EXPECT_THROW(font->GetFontTableData(tagOf("head"), -1, 0), KV::CInternalException);
    const std::vector<unsigned char> file = font->GetFontFileData();
    // Twelve bytes are the header of a font file; the reads of its first bytes below rely on them
    // being there.
    ASSERT_GT(file.size(), 12u);
    EXPECT_EQ(read32(file, 0), 0x00010000u);
    // Tag 0 stands for the whole file instead of one table.
    EXPECT_EQ(font->GetFontTableData(0, 0, 0), file);
    // A part of a given length: what there is of it, up to the end; nothing
    // of a table the font lacks; the whole file's bytes at their offset.
    const std::vector<unsigned char> head = font->GetFontTableData(tagOf("head"), 0, 0);
    // Bytes 50 to 59 are asked for and the table ends at 54, so four come back.
    EXPECT_EQ(font->GetFontTableData(tagOf("head"), 50, 10), std::vector<unsigned char>(head.begin() + 50, head.end()));
    EXPECT_TRUE(font->GetFontTableData(tagOf("xxxx"), 0, 4).empty());
    EXPECT_TRUE(font->GetFontTableData(tagOf("head"), 60, 4).empty());
    EXPECT_EQ(font->GetFontTableData(0, 4, 8), std::vector<unsigned char>(file.begin() + 4, file.begin() + 12));
    EXPECT_EQ(font->GetFontTableData(0, static_cast<int>(file.size()) - 2, 16),
        std::vector<unsigned char>(file.end() - 2, file.end()));
    // An offset at the end of the file throws, whereas one past the end of a table, as above,
    // gives an empty result.
    EXPECT_THROW(font->GetFontTableData(0, static_cast<int>(file.size()), 4), KV::CCheckException);
}

TEST(FontRender, AFaceOfACollectionComesAsAFontFileOfItsOwn)
{
    const FontTestTools::CFaceFile face = FontTestTools::MatchFace("WenQuanYi Micro Hei", FC_SLANT_ROMAN);
    // The test means something only while the installed face lives in a collection file.
    ASSERT_NE(face.file.find(".ttc"), std::string::npos) << face.file;
    CFontRender list;
    CPdfRenderFont* font = list.CreateFont(describe("WenQuanYi Micro Hei", 0));
    ASSERT_NE(font, nullptr);
    const std::vector<unsigned char> file = font->GetFontFileData();
    ASSERT_GT(file.size(), 12u);
    // A collection would begin with the tag "ttcf"; this is the version number of a single font
    // with TrueType outlines.
    EXPECT_EQ(read32(file, 0), 0x00010000u);
    // A whole font file sums to the checksum constant.
    std::uint32_t sum = 0;
    // The sum wraps at 32 bits, as font checksums do. It holds only if the file taken out of the
    // collection has a checksum adjustment in "head" computed for its own bytes.
    for (std::size_t i = 0; i + 4 <= file.size(); i += 4) {
        sum += read32(file, i);
    }
    EXPECT_EQ(sum, 0xB1B0AFBAu);
    // FreeType reads it as the same face, alone.
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face ft = nullptr;
    // FreeType reads the bytes in place and makes no copy, so file has to outlive the face.
    ASSERT_EQ(FT_New_Memory_Face(library, file.data(), static_cast<FT_Long>(file.size()), 0, &ft), 0);
    EXPECT_EQ(ft->num_faces, 1);
    EXPECT_STREQ(ft->family_name, "WenQuanYi Micro Hei");
    // Glyph 0 is the missing glyph: any other shows that the character map came along.
    EXPECT_NE(FT_Get_Char_Index(ft, 0x4E2D), 0u);
    FT_Done_Face(ft);
    FT_Done_FreeType(library);
}

TEST(FontRender, VerticalFontsMeasureUprightAndSidewaysCharacters)
{
    CPdfFontDescription request = describe("WenQuanYi Micro Hei", static_cast<std::uint32_t>(ExportTools::GetCjkCollectionCodePages().ids[0]));
    request.Vertical = true;
    CFontRender list;
    CPdfRenderFont* font = list.CreateFont(request);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetCodePage(), request.CodePage);
    // The corner bracket stands in its vertical form in the '@' font.
    EXPECT_NE(font->GetCharGlyphIndex(0x300C, true), font->GetCharGlyphIndex(0x300C, false));
    // A Latin letter has no vertical form to switch to, so the flag makes no difference.
    EXPECT_EQ(font->GetCharGlyphIndex(u'A', false), font->GetCharGlyphIndex(u'A', true));
    ABC abc{};
    CGlyphBox box;
    font->GetGlyphMetrics(0x3042, abc, box);
    EXPECT_GT(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, 0);
    // A Latin letter lies on its side: the box turns a quarter.
    CGlyphBox sideways;
    font->GetUnicodeCharBox(u'A', sideways);
    ABC plain{};
    CGlyphBox flat;
    font->GetGlyphMetrics(u'A', plain, flat);
    EXPECT_EQ(sideways.Bottom, 0);
    // The letter's black width becomes its height: with y growing downward from a bottom of 0, a
    // width of 600 puts the top at -600. One unit is left for rounding, as the two figures come by
    // different calls.
    EXPECT_NEAR(sideways.Top, -static_cast<int>(plain.abcB), 1);
    // A vertical font makes no sibling: the call throws instead of returning null.
    EXPECT_THROW(font->CreateSibling(), KV::CInternalException);
}

} // namespace
