// The glyph list both ways, the published encodings, and the CFF reader over
// hand-made programs (every structure it reads, damaged at every length) and
// over the CFF table of an installed OpenType face.
#include "CffTestProgram.h"
#include "FontTestTools.h"

#include "Shared/PDFExport/Fonts/1CFileParser.h"
#include "Shared/PDFExport/Fonts/CFFSubset.h"
#include "Shared/Fonts/CffStructure.h"
#include "Shared/Fonts/FontTablesData.h"
#include "Shared/PDFExport/Fonts/PFBFileParserTables.h"
#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include FT_TRUETYPE_TAGS_H

namespace {

// Returns a copy as std::string, so the name outlives the local KV::CString. A value without a
// list entry comes back as a made-up name, as 0xE000 gives "uniE000" in the rows below.
std::string glyphNameOf(std::uint16_t value)
{
    KV::CString name;
    UnicodeToGlyphName(value, GetAdobeGlyphList(), name);
    return name.Ptr();
}

// A result of 0 means the list does not hold the name. The tests below lean on this to tell listed
// names from made-up ones.
std::uint16_t valueOf(const char* name)
{
    return GlyphNameToUnicode(KV::CString(name), GetAdobeGlyphList());
}

TEST(GlyphList, NamesAndValuesGoBothWaysWithThePreferredName)
{
    EXPECT_EQ(valueOf("A"), 0x0041);
    EXPECT_EQ(valueOf("Euro"), 0x20AC);
    EXPECT_EQ(valueOf("euro"), 0x20AC);
    EXPECT_EQ(valueOf("increment"), 0x2206);
    EXPECT_EQ(valueOf("uni0041"), 0) << "no name form beyond the list is read";
    EXPECT_EQ(valueOf("a"), 0x0061) << "letter case counts";
    // Values with several names show which one is preferred: 0x20AC is reached from both "Euro"
    // and "euro" but names back to "Euro", and 0x2206 is reached from "increment" but names back
    // to "Delta".
    const struct {
        std::uint16_t value;
        const char* name;
    } rows[] = {
        {0x20AC, "Euro"}, {0x2206, "Delta"}, {0x0394, "Deltagreek"}, {0x00A0, "nonbreakingspace"},
        {0x00AD, "softhyphen"}, {0x0020, "space"}, {0x002D, "hyphen"}, {0xE000, "uniE000"}, {0x0041, "A"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(glyphNameOf(row.value), row.name) << std::hex << row.value;
    }
}

TEST(GlyphList, HoldsEveryEntryAndEveryValueOnce)
{
    // 4200 single-code entries of 3680 values: every name gives its value,
    // every value names back to a name that names it, and values named by
    // several entries to one name.
    int entries = 0;
    for (const FontTablesData::CGlyphListEntry& entry : FontTablesData::GlyphList) {
        EXPECT_EQ(valueOf(entry.Name), entry.Value) << entry.Name;
        ++entries;
    }
    EXPECT_EQ(entries, 4200);
    std::set<std::uint16_t> values;
    // Starts at 1 because 0 is what valueOf gives for an unknown name, so it could not be told
    // from a failed lookup.
    for (int v = 1; v < 0x10000; ++v) {
        const std::string name = glyphNameOf(static_cast<std::uint16_t>(v));
        // Skips values that have no entry: their name is "uni" and four more characters, and the
        // list does not know it. The valueOf condition matters, since a listed name of the same
        // shape must still be counted.
        if (name.rfind("uni", 0) == 0 && name.size() == 7 && valueOf(name.c_str()) == 0) {
            continue;
        }
        EXPECT_EQ(valueOf(name.c_str()), v) << name;
        values.insert(static_cast<std::uint16_t>(v));
    }
    // 4200 entries over 3680 values leave 520 entries that are further names for a value already
    // named.
    EXPECT_EQ(values.size(), 3680U);
}

TEST(PublishedEncodings, FillTheirCodesAndNothingElse)
{
    // One array serves all the kinds in turn, so the counts also show that names left from the
    // previous kind do not add to the next.
    KV::CString names[256];
    const struct {
        int kind;
        int count;
    } counts[] = {{PE_Standard, 149}, {PE_CffExpert, 165}, {PE_IsoLatin1, 200}};
    for (const auto& row : counts) {
        FillEncodingGlyphNames(row.kind, names);
        std::set<std::string> distinct;
        int filled = 0;
        for (const KV::CString& name : names) {
            if (!name.IsEmpty()) {
                ++filled;
                distinct.insert(name.Ptr());
            }
        }
        EXPECT_EQ(filled, row.count) << "kind " << row.kind;
        // Equal counts of filled codes and distinct names mean no glyph is reachable by two codes.
        // That is why code 160 is empty below instead of repeating "space", and why 45 is "minus"
        // while 173 is "hyphen".
        EXPECT_EQ(static_cast<int>(distinct.size()), row.count) << "no name stands twice in kind " << row.kind;
    }
    FillEncodingGlyphNames(PE_IsoLatin1, names);
    EXPECT_TRUE(names[160].IsEmpty());
    EXPECT_STREQ(names[173].Ptr(), "hyphen");
    EXPECT_STREQ(names[45].Ptr(), "minus");
    EXPECT_STREQ(names[196].Ptr(), "Adieresis");
    FillEncodingGlyphNames(PE_Standard, names);
    EXPECT_STREQ(names[65].Ptr(), "A");
    EXPECT_STREQ(names[200].Ptr(), "dieresis");
    // Code 196 was "Adieresis" in the fill before, so this also proves that a refill overwrites
    // the old name.
    EXPECT_STREQ(names[196].Ptr(), "tilde");
    EXPECT_TRUE(names[128].IsEmpty());
    // The Expert encoding names only glyphs of the Expert charset.
    FillEncodingGlyphNames(PE_CffExpert, names);
    std::set<std::string> expert;
    // Predefined charset 1 is Expert in CFF; its names are gathered by glyph index, as the order
    // does not matter for the membership check below.
    for (int g = 0; g < CffTables::PredefinedCharsetSize(1); ++g) {
        expert.insert(CffTables::PredefinedCharsetName(1, g));
    }
    for (int code = 0; code < 256; ++code) {
        if (!names[code].IsEmpty()) {
            EXPECT_TRUE(expert.count(names[code].Ptr()) != 0) << code << " " << names[code].Ptr();
        }
    }
    EXPECT_STREQ(names[97].Ptr(), "Asmall");
    EXPECT_STREQ(names[255].Ptr(), "Ydieresissmall");
    EXPECT_THROW(FillEncodingGlyphNames(3, names), KV::CInternalException);
}

// Gives 256 entries indexed by character code, with "" for a code without a glyph. Parse must come
// before GetEncodingGlyphNames. An exception from either call passes to the caller, which
// cffFailsAsDamaged relies on.
std::vector<std::string> cffNames(const CffBytes& program)
{
    C1CFileParser parser(program.data(), static_cast<int>(program.size()), u"Test Font");
    parser.Parse();
    KV::CString names[256];
    parser.GetEncodingGlyphNames(names);
    std::vector<std::string> result;
    for (const KV::CString& name : names) {
        result.push_back(name.Ptr());
    }
    return result;
}

// True means the program was refused with the expected error, carrying the font name given in
// cffNames; false means it was read to the end. An exception of another type is not caught here
// and fails the test that called.
bool cffFailsAsDamaged(const CffBytes& program)
{
    try {
        cffNames(program);
    } catch (const KV::CCheckException& e) {
        EXPECT_STREQ(e.Error().Identifier(), "ERR_EXP_UNSUPPORTED_FONT");
        EXPECT_EQ(e.Param(0), KV::CUnicodeString(u"Test Font"));
        return true;
    }
    return false;
}

TEST(CffParser, RealOperandsReadAsTheirNibblesSay)
{
    // Each nibble is one symbol: e is minus, 2, a is the decimal point, 2, 5, and f ends the
    // number, giving -2.25. The position must end just past the byte that holds f.
    const unsigned char bytes[] = {0xE2, 0xA2, 0x5F};
    int at = 0;
    double value = 0;
    ASSERT_TRUE(CCffStructure::DecodeReal(bytes, at, 3, value));
    EXPECT_DOUBLE_EQ(value, -2.25);
    EXPECT_EQ(at, 3);
    // Nibble c stands for "E-", so 1, c, 2, f reads as 1E-2.
    const unsigned char exponent[] = {0x1C, 0x2F}; // 1E-2
    at = 0;
    ASSERT_TRUE(CCffStructure::DecodeReal(exponent, at, 2, value));
    EXPECT_DOUBLE_EQ(value, 0.01);
    // Nibble d is reserved in CFF reals, so the number is refused although an end nibble follows.
    const unsigned char reserved[] = {0x1D, 0xFF};
    at = 0;
    EXPECT_FALSE(CCffStructure::DecodeReal(reserved, at, 2, value));
    // The nibbles 1, 2, 3, 4 hold no f, so the number runs into the limit of 2 bytes and must fail
    // there.
    const unsigned char unfinished[] = {0x12, 0x34};
    at = 0;
    EXPECT_FALSE(CCffStructure::DecodeReal(unfinished, at, 2, value));
    // A real number in a DICT is skipped where its operator is not read.
    CCffProgram program;
    // 0x1E opens a real operand and 12, 2 is a two-byte operator. If the reader did not step over
    // the whole number, its remaining bytes would be taken for operands or operators and the name
    // at 65 would be lost.
    program.extraDict = {0x1E, 0xE2, 0xA2, 0x5F, 12, 2}; // ItalicAngle -2.25
    EXPECT_EQ(cffNames(program.Build())[65], "A");
}

TEST(CffParser, EncodingRangesNameCodesThroughTheCharset)
{
    // Format 1: codes 65 to 67 on glyphs 1 to 3, named by a format-0 charset
    // of standard SIDs ("A" 34, "B" 35, "C" 36).
    CCffProgram program;
    // The bytes are format 1, one range, first code 65, and 2 more codes after it. The charset
    // lists two-byte SIDs from glyph 1 on, because glyph 0 is .notdef and is left out.
    program.encoding = {1, 1, 65, 2};
    program.charset = {0, 0, 34, 0, 35, 0, 36};
    std::vector<std::string> names = cffNames(program.Build());
    EXPECT_EQ(names[65], "A");
    EXPECT_EQ(names[66], "B");
    EXPECT_EQ(names[67], "C");
    EXPECT_EQ(names[68], "");
    EXPECT_EQ(names[32], "");

    // Format 2: one range from SID 391 covering glyphs 1 to 10 of 11 names
    // them with the first ten strings; a format-0 encoding puts them on 97...
    CCffProgram strings;
    // Eleven glyphs are .notdef and the ten named ones.
    strings.glyphs = 11;
    for (int i = 0; i < 10; ++i) {
        strings.strings.push_back("glyph" + std::to_string(i));
    }
    strings.encoding = {0, 10, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106};
    // 0x0187 is 391, the first SID after the standard strings 0 to 390, so it means the font's own
    // first string. The two-byte 9 counts the glyphs after the first, so the range ends at SID
    // 400.
    strings.charset = {2, 0x01, 0x87, 0, 9};
    names = cffNames(strings.Build());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(names[static_cast<std::size_t>(97 + i)], "glyph" + std::to_string(i));
    }
    // Supplements add codes at once; a glyph's own code wins over them.
    CCffProgram supplements;
    // The high bit 0x80 on format 0 announces supplements. Code 65 goes to glyph 1 ("A"); then two
    // supplements follow, 66 to SID 35 ("B") and 65 to SID 36 ("C"). The second clashes with glyph
    // 1's own code and must lose.
    supplements.encoding = {0x80, 1, 65, 2, 66, 0, 35, 65, 0, 36};
    supplements.charset = {0, 0, 34, 0, 35, 0, 36};
    names = cffNames(supplements.Build());
    EXPECT_EQ(names[65], "A");
    EXPECT_EQ(names[66], "B");
}

TEST(CffParser, PredefinedEncodingsAndCharsets)
{
    CCffProgram expert;
    // Offset 1 is not a position but the predefined Expert encoding, which names codes directly
    // without going through glyphs.
    expert.encodingOffset = 1;
    expert.charsetOffset = 0x7FFF; // not read for a predefined encoding
    EXPECT_EQ(cffNames(expert.Build())[97], "Asmall");
    CCffProgram standard;
    EXPECT_EQ(cffNames(standard.Build())[65], "A");
    // An own encoding over the ISOAdobe charset: glyph i is SID i.
    CCffProgram isoAdobe;
    // Codes 80 to 82 fall on glyphs 1 to 3, which are SIDs 1 to 3: "space", "exclam" and
    // "quotedbl".
    isoAdobe.encoding = {0, 3, 80, 81, 82};
    EXPECT_EQ(cffNames(isoAdobe.Build())[80], "space");
    EXPECT_EQ(cffNames(isoAdobe.Build())[82], "quotedbl");
}

TEST(CffParser, TellsCidKeyedFontsByTheirRos)
{
    CCffProgram cid;
    cid.ros = true;
    cid.strings = {"Adobe", "Japan1"};
    const CffBytes bytes = cid.Build();
    C1CFileParser parser(bytes.data(), static_cast<int>(bytes.size()), u"Test Font");
    parser.Parse();
    KV::CString registry;
    KV::CString ordering;
    // Starts at -1 so that the 4 expected below can only come from GetROS.
    int supplement = -1;
    ASSERT_TRUE(parser.GetROS(registry, ordering, supplement));
    EXPECT_STREQ(registry.Ptr(), "Adobe");
    EXPECT_STREQ(ordering.Ptr(), "Japan1");
    EXPECT_EQ(supplement, 4);
    EXPECT_STREQ(parser.GetCffFontName().Ptr(), "TestFont");

    const CffBytes plain = CCffProgram().Build();
    C1CFileParser nameKeyed(plain.data(), static_cast<int>(plain.size()), u"Test Font");
    nameKeyed.Parse();
    // A false result is how a caller learns that the font is keyed by glyph names and has no
    // registry or ordering.
    EXPECT_FALSE(nameKeyed.GetROS(registry, ordering, supplement));
}

TEST(CffParser, RefusesWhatItCannotRead)
{
    CCffProgram fontSet;
    // Two names make a font set of two fonts, and the reader accepts a single font.
    fontSet.names = {"One", "Two"};
    EXPECT_TRUE(cffFailsAsDamaged(fontSet.Build()));
    CCffProgram realRos;
    // Each 0x1E, 0x1F pair is the real number 1, and 12, 30 is the ROS operator. Registry and
    // ordering have to be string ids, so real operands are refused.
    realRos.extraDict = {0x1E, 0x1F, 0x1E, 0x1F, 0x1E, 0x1F, 12, 30};
    EXPECT_TRUE(cffFailsAsDamaged(realRos.Build()));
    CCffProgram tooManyCodes; // four glyphs cannot carry four codes
    // Glyph 0 takes no code, which leaves three glyphs for codes.
    tooManyCodes.encoding = {0, 4, 65, 66, 67, 68};
    tooManyCodes.charset = {0, 0, 34, 0, 35, 0, 36};
    EXPECT_TRUE(cffFailsAsDamaged(tooManyCodes.Build()));
    CCffProgram pastCode255;
    // First code 254 with 2 more would reach 256, past the last one-byte code.
    pastCode255.encoding = {1, 1, 254, 2};
    pastCode255.charset = {0, 0, 34, 0, 35, 0, 36};
    EXPECT_TRUE(cffFailsAsDamaged(pastCode255.Build()));
    CCffProgram badSid;
    badSid.encoding = {0, 1, 65};
    badSid.charset = {0, 0x01, 0x87, 0, 35, 0, 36}; // SID 391 without strings
    EXPECT_TRUE(cffFailsAsDamaged(badSid.Build()));
    CCffProgram longRange;
    longRange.encoding = {0, 1, 65};
    longRange.charset = {1, 0, 34, 9}; // ten glyphs named for three
    EXPECT_TRUE(cffFailsAsDamaged(longRange.Build()));
    CffBytes version2 = CCffProgram().Build();
    // Byte 0 of the header is the major version; the rest of the program stays as built, so the
    // version alone causes the refusal.
    version2[0] = 2;
    EXPECT_TRUE(cffFailsAsDamaged(version2));
    EXPECT_TRUE(cffFailsAsDamaged(CffBytes{1}));
}

TEST(CffParser, DamageIsRefusedByTheReaderAndTheSubsetterAlike)
{
    for (const auto& [name, program] : DamagedCffPrograms()) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(cffFailsAsDamaged(program));
        try {
            // The constructor itself has to throw, so the object is never used. ADD_FAILURE does
            // not leave the loop, and the remaining programs are still tried.
            CCffFontProgram subsetter(std::vector<std::uint8_t>(program.begin(), program.end()), u"Test Font");
            ADD_FAILURE() << "read by the subsetter";
        } catch (const KV::CCheckException& e) {
            EXPECT_STREQ(e.Error().Identifier(), "ERR_EXP_UNSUPPORTED_FONT");
            EXPECT_EQ(e.Param(0), KV::CUnicodeString(u"Test Font"));
        }
    }
}

TEST(CffParser, EveryTruncationIsACheckedError)
{
    CCffProgram program;
    // The extra string and the program's own encoding and charset give the cuts more structures to
    // fall into.
    program.strings = {"extra"};
    program.encoding = {1, 1, 65, 2};
    program.charset = {0, 0, 34, 0, 35, 0, 36};
    const CffBytes whole = program.Build();
    // The CharStrings INDEX (four one-byte glyphs, 17 bytes) and one byte
    // after it close the program; of the INDEX only its count is read.
    const std::size_t charStrings = whole.size() - 18;
    for (std::size_t length = 1; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        // Copied, so that the sanitizer sees any read past the length.
        const CffBytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        const bool failed = cffFailsAsDamaged(cut);
        // Below this length the glyph count itself is cut, so the program must fail. Longer cuts
        // may be read or refused, but a refusal still has to be the checked error, as
        // cffFailsAsDamaged verifies.
        if (length < charStrings + 2) {
            EXPECT_TRUE(failed);
        }
    }
}

TEST(CffParser, ReadsTheCffTableOfAnInstalledOpenTypeFace)
{
    const FontTestTools::CFaceFile face = FontTestTools::MatchFace("Nimbus Sans", FC_SLANT_ROMAN);
    // Fontconfig answers with the nearest face when the family is not installed, so a substitute
    // in another file format is stopped here, before its tables are read.
    ASSERT_NE(face.file.find(".otf"), std::string::npos) << face.file;
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face ft = nullptr;
    ASSERT_EQ(FT_New_Face(library, face.file.c_str(), face.index, &ft), 0);
    FT_ULong length = 0;
    // With no buffer and a length of 0, FreeType only reports the size of the table; the second
    // call then copies that many bytes.
    ASSERT_EQ(FT_Load_Sfnt_Table(ft, TTAG_CFF, 0, nullptr, &length), 0);
    std::vector<unsigned char> table(length);
    FT_Load_Sfnt_Table(ft, TTAG_CFF, 0, table.data(), &length);
    // The table is now a copy in the vector, so the face and the library can go before parsing
    // starts.
    FT_Done_Face(ft);
    FT_Done_FreeType(library);
    C1CFileParser parser(table.data(), static_cast<int>(table.size()), u"Nimbus Sans");
    parser.Parse();
    KV::CString registry;
    KV::CString ordering;
    int supplement = 0;
    EXPECT_FALSE(parser.GetROS(registry, ordering, supplement));
    // This name comes from the CFF data and not from fontconfig, so it also confirms that the
    // regular face was matched.
    EXPECT_STREQ(parser.GetCffFontName().Ptr(), "NimbusSans-Regular");
    KV::CString names[256];
    parser.GetEncodingGlyphNames(names);
    EXPECT_STREQ(names[65].Ptr(), "A");
    EXPECT_STREQ(names[32].Ptr(), "space");
}

} // namespace
