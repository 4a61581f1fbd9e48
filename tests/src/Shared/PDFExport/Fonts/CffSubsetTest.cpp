// The CFF subsetter over hand-made programs.
#include "CffTestProgram.h"
#include "FontTestTools.h"

#include "Shared/PDFExport/Fonts/CFFSubset.h"
#include "Shared/Fonts/CffStructure.h"
#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include FT_CID_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TAGS_H

namespace {

bool failsAsUnsupported(const CffBytes& bytes)
{
    try {
        const CCffFontProgram font(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), u"TestFont");
    } catch (const KV::CCheckException& e) {
        EXPECT_STREQ(e.Error().Identifier(), "ERR_EXP_UNSUPPORTED_FONT");
        return true;
    }
    return false;
}

// An offset or size in a DICT is a whole number within the data, whatever
// form of number it is written in.
TEST(CffSubset, RefusesOffsetsOutsideTheData)
{
    const CffBytes huge = {30, 0x1B, 0x20, 0xFF};     // 1E20
    const CffBytes infinite = {30, 0x1B, 0x99, 0x9F}; // 1E999
    const CffBytes fraction = {30, 0x3A, 0x5F};       // 3.5
    const CffBytes negative = {134};                  // -5
    const CffBytes pastTheEnd = intOperand(100000);
    const CffBytes intMax = intOperand(0x7FFFFFF0);
    const CffBytes zero = {139};
    CCffProgram plain;
    CCffProgram cid;
    cid.ros = true;
    cid.strings = {"Adobe", "Identity"};
    cid.charset = {0, 0, 1, 0, 2, 0, 3};
    const auto top = [](const CCffProgram& base, const CffBytes& entries) {
        CCffProgram program = base;
        program.extraDict = entries;
        return program.Build();
    };
    const struct {
        const char* what;
        CffBytes program;
    } rows[] = {
        {"CharStrings huge", top(plain, joined({huge, {17}}))},
        {"CharStrings infinite", top(plain, joined({infinite, {17}}))},
        {"CharStrings negative", top(plain, joined({negative, {17}}))},
        {"CharStrings past the end", top(plain, joined({pastTheEnd, {17}}))},
        {"charset huge", top(plain, joined({huge, {15}}))},
        {"charset infinite", top(plain, joined({infinite, {15}}))},
        {"charset not whole", top(plain, joined({fraction, {15}}))},
        {"charset negative", top(plain, joined({negative, {15}}))},
        {"charset past the end", top(plain, joined({intMax, {15}}))},
        {"Private offset huge", top(plain, joined({zero, huge, {18}}))},
        {"Private offset infinite", top(plain, joined({zero, infinite, {18}}))},
        {"Private offset negative", top(plain, joined({zero, negative, {18}}))},
        {"Private offset past the end", top(plain, joined({zero, pastTheEnd, {18}}))},
        {"Private size huge", top(plain, joined({huge, zero, {18}}))},
        {"Private size past the end", top(plain, joined({intMax, intOperand(40), {18}}))},
        {"FDArray huge", top(cid, joined({huge, {12, 36}, zero, {12, 37}}))},
        {"Subrs huge", withPrivate(plain, joined({huge, {19}}))},
        {"Subrs infinite", withPrivate(plain, joined({infinite, {19}}))},
        {"Subrs negative", withPrivate(plain, joined({negative, {19}}))},
        {"Subrs past the end", withPrivate(plain, joined({intMax, {19}}))},
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(failsAsUnsupported(row.program)) << row.what;
    }
    // The same Private DICT with its Subrs right after it is read.
    EXPECT_FALSE(failsAsUnsupported(withPrivate(plain, joined({intOperand(6), {19}}), {0, 0})));
}

// A CID-keyed program of four glyphs with one font DICT and the FDSelect
// given, placed after the rest of it.
CffBytes withFdSelect(const CffBytes& select, const CffBytes& charset = {0, 0, 1, 0, 2, 0, 3})
{
    CCffProgram program;
    program.ros = true;
    program.strings = {"Adobe", "Identity"};
    program.charset = charset;
    const CffBytes fdArray = cffIndex({CffBytes{}});
    const auto entries = [&](int at) {
        return joined({intOperand(at), {12, 36}, intOperand(at + static_cast<int>(fdArray.size())), {12, 37}});
    };
    program.extraDict = entries(0);
    program.extraDict = entries(static_cast<int>(program.Build().size()));
    return joined({program.Build(), fdArray, select});
}

// Programs that FreeType would draw otherwise than the subsetter reads them
// are refused, so that no kept glyph draws otherwise in the PDF than on the
// page; their sound forms are read.
TEST(CffSubset, RefusesProgramsReadersTakeOtherwise)
{
    CCffProgram plain;
    plain.charset = {0, 0, 34, 0, 35, 0, 36};
    CCffProgram charsetTwice = plain;
    charsetTwice.extraDict = joined({intOperand(0), {15}});
    CffBytes firstOffsetTwo = plain.Build();
    // The Name INDEX at 4: count, offSize 2, then its first offset.
    firstOffsetTwo[8] = 2;
    CCffProgram threeOperands = plain;
    // The charset operator is added by Build after these: an earlier one
    // with three operands is the one the subsetter finds.
    threeOperands.extraDict = joined({intOperand(0), intOperand(0), intOperand(0), {15}});
    const struct {
        const char* what;
        CffBytes program;
        bool refused;
    } rows[] = {
        {"FDSelect ranges from glyph 0", withFdSelect({3, 0, 2, 0, 0, 0, 0, 2, 0, 0, 4}), false},
        {"FDSelect ranges from glyph 1", withFdSelect({3, 0, 1, 0, 1, 0, 0, 4}), true},
        {"FDSelect ranges descending", withFdSelect({3, 0, 2, 0, 0, 0, 0, 3, 0, 0, 2}), true},
        {"FDSelect without ranges", withFdSelect({3, 0, 0, 0, 4}), true},
        {"charset of one operand", plain.Build(), false},
        {"charset of three operands", threeOperands.Build(), true},
        // FreeType draws a CID by the first glyph that has it.
        {"a CID named twice", withFdSelect({0, 0, 0, 0, 0}, {0, 0, 1, 0, 2, 0, 1}), true},
        // CIDs 65534 to 65536: a CID is two bytes.
        {"a CID range past 65535", withFdSelect({0, 0, 0, 0, 0}, {1, 0xFF, 0xFE, 2}), true},
        // FreeType takes the last of an operator given twice.
        {"charset given twice", charsetTwice.Build(), true},
        // FreeType takes the first element of a subroutine INDEX from the
        // data's start, and that of another INDEX from the offset.
        {"an INDEX whose first offset is 2", firstOffsetTwo, true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(failsAsUnsupported(row.program), row.refused) << row.what;
    }
}

// A glyph as FreeType draws it from a bare CFF program: its points and
// advance, unscaled; empty when FreeType refuses the program or the glyph.
std::vector<long> drawnByFreeType(const std::vector<std::uint8_t>& program, unsigned glyph)
{
    std::vector<long> drawn;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) == 0
        && FT_New_Memory_Face(library, program.data(), static_cast<FT_Long>(program.size()), 0, &face) == 0) {
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
            const FT_Outline& o = face->glyph->outline;
            for (int i = 0; i < o.n_points; ++i) {
                drawn.insert(drawn.end(), {o.points[i].x, o.points[i].y});
            }
            drawn.push_back(face->glyph->metrics.horiAdvance);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return drawn;
}

// A subroutine without bytes, which FreeType runs as a return, draws in the
// subset as in the program, also where the subset ends with it (FreeType
// refuses a program whose last INDEX has no data).
TEST(CffSubset, ASubroutineWithoutBytesDrawsAsInTheProgram)
{
    CCffProgram program;
    program.glyphs = 2;
    // "100 0 rmoveto -107 callsubr 10 10 rlineto endchar".
    program.charString = {239, 139, 21, 32, 10, 149, 149, 5, 14};
    // The Subrs INDEX of one empty subroutine; a byte follows, as data would.
    const CffBytes bytes = withPrivate(program, joined({intOperand(6), {19}}), {0, 1, 1, 1, 1, 0});
    const std::vector<std::uint8_t> original(bytes.begin(), bytes.end());
    const std::vector<long> before = drawnByFreeType(original, 1);
    ASSERT_FALSE(before.empty());
    std::vector<int> kept;
    EXPECT_EQ(drawnByFreeType(CCffFontProgram(original, u"TestFont").Subset({1}, kept), 1), before);
}

// An operand of a charstring is a signed number, the 16.16 fixed ones too
// (CJK faces write negative ones in their hints); a subset keeps them.
TEST(CffSubset, ACharstringWithANegativeFixedOperandIsSubset)
{
    CCffProgram program;
    program.glyphs = 3;
    // "-1.5 0 rmoveto endchar"
    program.charString = {255, 0xFF, 0xFE, 0x80, 0x00, 139, 21, 14};
    const CffBytes bytes = program.Build();
    const CCffFontProgram font(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), u"TestFont");
    std::vector<int> kept;
    const std::vector<std::uint8_t> subset = font.Subset({2}, kept);
    EXPECT_EQ(kept, (std::vector<int>{0, 2}));
    EXPECT_EQ(CCffFontProgram(subset, u"TestFont").GetGlyphCount(), 2);
}

// A program without a charset operator has the ISOAdobe charset (glyph i is
// SID i); its subset reorders the glyphs, so it names them in a charset of
// its own.
TEST(CffSubset, ASubsetOfAnIsoAdobeProgramNamesTheGlyphsItKeeps)
{
    CCffProgram program;
    program.glyphs = 6;
    const CffBytes bytes = program.Build();
    const CCffFontProgram font(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), u"TestFont");
    ASSERT_STREQ(font.GetGlyphName(3).Ptr(), "quotedbl");
    ASSERT_STREQ(font.GetGlyphName(5).Ptr(), "dollar");
    std::vector<int> kept;
    const std::vector<std::uint8_t> subset = font.Subset({3, 5}, kept);
    EXPECT_EQ(kept, (std::vector<int>{0, 3, 5}));
    const CCffFontProgram read(subset, u"TestFont");
    ASSERT_EQ(read.GetGlyphCount(), 3);
    EXPECT_STREQ(read.GetGlyphName(0).Ptr(), ".notdef");
    EXPECT_STREQ(read.GetGlyphName(1).Ptr(), "quotedbl");
    EXPECT_STREQ(read.GetGlyphName(2).Ptr(), "dollar");
}

// An accented glyph made by endchar with the codes of its parts keeps the
// glyphs of those names, and no others.
// A glyph's charstring that ends without endchar ends as with one, as
// FreeType draws it: its parts are kept too.
TEST(CffSubset, AnAccentedGlyphKeepsItsParts)
{
    // "0 0 A acute endchar": StandardEncoding codes 65 and 194.
    const CffBytes accented = {139, 139, 204, 247, 86};
    for (const bool endchar : {true, false}) {
        SCOPED_TRACE(endchar);
        CCffProgram program;
        program.glyphs = 5;
        // A (SID 34), acute (125), Aacute (171), B (35).
        program.charset = {0, 0, 34, 0, 125, 0, 171, 0, 35};
        program.charString = accented;
        if (endchar) {
            program.charString.push_back(14);
        }
        const CffBytes bytes = program.Build();
        const CCffFontProgram font(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), u"TestFont");
        std::vector<int> kept;
        font.Subset({3}, kept);
        EXPECT_EQ(kept, (std::vector<int>{0, 1, 2, 3}));
    }
}

// An accented glyph whose part's name another glyph has too is refused:
// FreeType takes the part from the first glyph of the name, which a program
// by code may put after the other (here the accented glyph itself).
TEST(CffSubset, AnAccentedGlyphWhosePartsNameIsGivenTwiceIsRefused)
{
    CCffProgram program;
    program.glyphs = 4;
    // A (SID 34), acute (125), and the accented glyph named A too.
    program.charset = {0, 0, 34, 0, 125, 0, 34};
    // "0 0 A acute endchar": StandardEncoding codes 65 and 194.
    program.charString = {139, 139, 204, 247, 86, 14};
    const CffBytes bytes = program.Build();
    const CCffFontProgram font(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), u"TestFont");
    try {
        font.ByCode({0, 3});
        ADD_FAILURE() << "made";
    } catch (const KV::CCheckException& e) {
        EXPECT_STREQ(e.Error().Identifier(), "ERR_EXP_UNSUPPORTED_FONT");
    }
}

// A subset of many glyphs that each reach long subroutines is made: the
// walk's step limit, which stops a charstring that calls itself on and on,
// holds for each glyph, not for the glyphs of the subset together.
TEST(CffSubset, ASubsetOfManyGlyphsWithLongSubroutinesIsMade)
{
    CCffProgram program;
    program.glyphs = 200;
    // A global subroutine of a thousand steps: "0 0 rmoveto" again and again.
    CffBytes subroutine;
    for (int i = 0; i < 333; ++i) {
        subroutine.insert(subroutine.end(), {139, 139, 21});
    }
    subroutine.push_back(11);
    program.globalSubrItems = {subroutine};
    // Every glyph calls it six times (-107 is index 0 with one subroutine).
    program.charString.clear();
    for (int i = 0; i < 6; ++i) {
        program.charString.insert(program.charString.end(), {32, 29});
    }
    program.charString.push_back(14);
    const CffBytes bytes = program.Build();
    const CCffFontProgram font(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), u"TestFont");
    std::set<int> all;
    for (int g = 0; g < program.glyphs; ++g) {
        all.insert(g);
    }
    std::vector<int> kept;
    try {
        const std::vector<std::uint8_t> subset = font.Subset(all, kept);
        EXPECT_FALSE(subset.empty());
    } catch (const KV::CException& error) {
        ADD_FAILURE() << error.MessageText().ToUtf8();
    }
    EXPECT_EQ(kept.size(), all.size());
}

// A hint mask is as many bytes as the stems declared before it need, eight
// stems a byte: with nine stems two, the second of which (0x0A, callsubr's
// code) is no operator.
TEST(CffSubset, AHintMaskOfNineStemsTakesTwoBytes)
{
    CCffProgram program;
    // "0 0 ... hstemhm" with nine stems, "hintmask 0xFF 0x0A", endchar.
    program.charString.assign(18, 139);
    program.charString.insert(program.charString.end(), {18, 19, 0xFF, 0x0A, 14});
    const CffBytes bytes = program.Build();
    const CCffFontProgram font(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), u"TestFont");
    std::vector<int> kept;
    try {
        EXPECT_FALSE(font.Subset({1}, kept).empty());
    } catch (const KV::CException& error) {
        ADD_FAILURE() << error.MessageText().ToUtf8();
    }
    EXPECT_EQ(kept, (std::vector<int>{0, 1}));
}

// A subroutine no kept glyph calls is emptied in the subset; one they call
// keeps its bytes.
TEST(CffSubset, SubroutinesNoKeptGlyphCallsAreEmptied)
{
    CCffProgram program;
    // Called: "1 2 rmoveto return"; never called: a thousand "0 0 rmoveto".
    const CffBytes called = {140, 141, 21, 11};
    CffBytes unused;
    for (int i = 0; i < 1000; ++i) {
        unused.insert(unused.end(), {139, 139, 21});
    }
    unused.push_back(11);
    program.globalSubrItems = {called, unused};
    // Every glyph: "-107 callgsubr endchar" (index 0 with two subroutines).
    program.charString = {32, 29, 14};
    const CffBytes bytes = program.Build();
    const CCffFontProgram font(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), u"TestFont");
    std::vector<int> kept;
    const std::vector<std::uint8_t> subset = font.Subset({1}, kept);
    EXPECT_LT(subset.size(), unused.size()) << "the unused subroutine's bytes stayed";
    EXPECT_NE(std::search(subset.begin(), subset.end(), called.begin(), called.end()), subset.end())
        << "the called subroutine lost its bytes";
}

// Only the subroutines the kept glyphs reach are kept, renumbered under the
// bias of their new count, and each call's number is rewritten: the subset
// draws as the program does.
TEST(CffSubset, ASubsetKeepsOnlyTheSubroutinesItsGlyphsReachRenumbered)
{
    CCffProgram program;
    program.glyphs = 3;
    // 1300 subroutines (bias 1131): 1250 is "30 40 rlineto 1249 - 1131 callgsubr
    // return", 1249 "10 20 rmoveto return", the others "0 0 rmoveto return".
    program.globalSubrItems.assign(1300, CffBytes{139, 139, 21, 11});
    program.globalSubrItems[1249] = {149, 159, 21, 11};
    program.globalSubrItems[1250] = {169, 179, 5, 247, 10, 29, 11};
    // Glyph 1: "1250 - 1131 callgsubr endchar"; glyph 2 "endchar".
    program.charStrings = {{14}, {247, 11, 29, 14}, {14}};
    const CffBytes bytes = program.Build();
    const std::vector<std::uint8_t> original(bytes.begin(), bytes.end());
    const std::vector<long> before = drawnByFreeType(original, 1);
    ASSERT_FALSE(before.empty());
    std::vector<int> kept;
    const std::vector<std::uint8_t> subset = CCffFontProgram(original, u"TestFont").Subset({1}, kept);
    EXPECT_LT(subset.size(), 150U) << "subroutines no glyph reaches stayed";
    EXPECT_EQ(drawnByFreeType(subset, 1), before);
}

// A number or hint mask cut at the end of a subroutine is not read from the
// bytes after it; hints are counted before the first mask only, as FreeType
// counts them, so that the call after a second mask is found.
TEST(CffSubset, CharstringsAreReadAsFreeTypeReadsThem)
{
    // A number cut at a subroutine's end: "28 <1 byte>" then the next
    // subroutine's bytes.
    CCffProgram cut;
    cut.globalSubrItems = {{28, 0}, {139, 139, 21, 11}};
    cut.charString = {32, 29, 14};
    const CffBytes cutBytes = cut.Build();
    std::vector<int> none;
    EXPECT_THROW(CCffFontProgram(std::vector<std::uint8_t>(cutBytes.begin(), cutBytes.end()), u"TestFont").Subset({1}, none),
        KV::CCheckException);

    // Nine stems, "hintmask 0xFF 0x80", then a second "hintmask" after two
    // operands, which adds no hints and is passed over whole (FreeType reads
    // no mask after it), then "-107 callgsubr" of the one global subroutine,
    // which draws the glyph's only outline.
    CCffProgram masked;
    masked.glyphs = 2;
    masked.globalSubrItems = {{149, 159, 21, 169, 179, 5, 11}};
    CffBytes glyph(18, 139);
    glyph.insert(glyph.end(), {18, 19, 0xFF, 0x80, 139, 139, 19, 32, 29, 14});
    masked.charString = glyph;
    const CffBytes bytes = masked.Build();
    const std::vector<std::uint8_t> original(bytes.begin(), bytes.end());
    const std::vector<long> before = drawnByFreeType(original, 1);
    ASSERT_GT(before.size(), 1U);
    std::vector<int> kept;
    try {
        EXPECT_EQ(drawnByFreeType(CCffFontProgram(original, u"TestFont").Subset({1}, kept), 1), before);
    } catch (const KV::CException& error) {
        ADD_FAILURE() << error.MessageText().ToUtf8();
    }
}

// A program by code, made from an installed face's CFF outlines: FreeType
// draws glyph (and CID) n of it with the outline of the face's glyph of code
// n, a glyph asked for twice and an accented one included. A CID-keyed
// program names the Adobe-Identity-0 collection of Identity-H and counts
// every code among its CIDs (8720 unless it says); a name-keyed one stays
// name-keyed, so that an accented glyph finds its parts by their names.
TEST(CffSubset, AProgramByCodeDrawsTheGlyphOfEachCode)
{
    const struct {
        const char* family;
        bool cidKeyed;
        std::u32string characters;
    } faces[] = {
        {"Noto Sans CJK SC", true, U"中Жa中文"},
        {"C059", false, U"ÁЖaÁé"},
    };
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    for (const auto& row : faces) {
        SCOPED_TRACE(row.family);
        const FontTestTools::CFaceFile face = FontTestTools::MatchFace(row.family, FC_SLANT_ROMAN);
        ASSERT_EQ(face.family, row.family);
        FT_Face source = nullptr;
        ASSERT_EQ(FT_New_Face(library, face.file.c_str(), face.index, &source), 0);
        FT_ULong length = 0;
        ASSERT_EQ(FT_Load_Sfnt_Table(source, TTAG_CFF, 0, nullptr, &length), 0);
        std::vector<std::uint8_t> table(length);
        FT_Load_Sfnt_Table(source, TTAG_CFF, 0, table.data(), &length);
        std::vector<int> glyphs{0};
        for (const char32_t c : row.characters) {
            glyphs.push_back(static_cast<int>(FT_Get_Char_Index(source, c)));
            ASSERT_GT(glyphs.back(), 0);
        }
        const std::vector<std::uint8_t> program = CCffFontProgram(table, u"TestFont").ByCode(glyphs);
        FT_Face made = nullptr;
        ASSERT_EQ(FT_New_Memory_Face(library, program.data(), static_cast<FT_Long>(program.size()), 0, &made), 0);
        FT_Bool cidKeyed = 0;
        FT_Get_CID_Is_Internally_CID_Keyed(made, &cidKeyed);
        EXPECT_EQ(cidKeyed != 0, row.cidKeyed);
        EXPECT_GE(made->num_glyphs, static_cast<FT_Long>(glyphs.size()));
        if (row.cidKeyed) {
            const char* registry = nullptr;
            const char* ordering = nullptr;
            FT_Int supplement = -1;
            ASSERT_EQ(FT_Get_CID_Registry_Ordering_Supplement(made, &registry, &ordering, &supplement), 0);
            EXPECT_STREQ(registry, "Adobe");
            EXPECT_STREQ(ordering, "Identity");
            EXPECT_EQ(supplement, 0);
            // The CID count of the Top DICT.
            const CCffStructure reader(program.data(), program.size(), KV::CError("ERR_EXP_UNSUPPORTED_FONT"));
            int at = program[2];
            reader.ReadIndex(at);
            const std::vector<CCffStructure::CItem> top = reader.ReadIndex(at);
            ASSERT_EQ(top.size(), 1u);
            const std::vector<CCffStructure::CDictEntry> dict = reader.ReadDict(top[0].start, top[0].end);
            const CCffStructure::CDictEntry* count = CCffStructure::Find(dict, 1234);
            ASSERT_NE(count, nullptr);
            EXPECT_EQ(count->operands, std::vector<double>{static_cast<double>(glyphs.size())});
        }
        for (std::size_t code = 1; code < glyphs.size(); ++code) {
            SCOPED_TRACE(code);
            FT_UInt cid = 0;
            if (row.cidKeyed) {
                ASSERT_EQ(FT_Get_CID_From_Glyph_Index(made, static_cast<FT_UInt>(code), &cid), 0);
                EXPECT_EQ(cid, code);
            }
            const auto outline = [](FT_Face ft, FT_UInt glyph) {
                std::vector<long> points;
                if (FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) {
                    return points;
                }
                const FT_Outline& o = ft->glyph->outline;
                for (int i = 0; i < o.n_points; ++i) {
                    points.push_back(o.points[i].x);
                    points.push_back(o.points[i].y);
                }
                return points;
            };
            const std::vector<long> drawn = outline(made, static_cast<FT_UInt>(code));
            EXPECT_FALSE(drawn.empty());
            EXPECT_EQ(drawn, outline(source, static_cast<FT_UInt>(glyphs[code])));
        }
        FT_Done_Face(made);
        FT_Done_Face(source);
    }
    FT_Done_FreeType(library);
}

} // namespace
