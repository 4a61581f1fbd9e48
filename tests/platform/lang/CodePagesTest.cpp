// The language layer's code pages: validity and kinds, character sets, the
// symbols of a code page, one-byte translation both ways, and Unicode blocks.
#include "kv/Errors.h"
#include "lang/CodePages.h"
#include "lang/UnicodeScripts.h"

#include <gtest/gtest.h>

#include <unicode/uchar.h>

namespace {

// Checks code page properties, the characters a page reaches with one byte, translation in both
// directions, display names and Unicode block ranges. Most tests run through tables of rows and
// name the current row in the trace, so a failure shows which one broke. Unknown identifiers are
// ordinary input: they give an empty set, a zero or the number as text instead of an exception.
// For blocks, ICU serves as the reference.
TEST(CodePages, KnownIdentifiersAreValidAndOfTheirKind)
{
    struct Row {
        int codePage;
        bool valid;
        bool multiByte;
        // Unknown pages give 1, since 0 is the real answer for 1252.
        int charSet;
    };
    // Identifier 0 is not valid here, although one-byte translation accepts it as 1252. The last
    // row takes the first number past the user code pages, so it follows if that range grows.
    const Row rows[] = {
        {1252, true, false, 0}, {1251, true, false, 204}, {1250, true, false, 238}, {1253, true, false, 161},
        {874, true, false, 222}, {932, true, true, 128}, {936, true, true, 134}, {950, true, true, 136},
        {0, false, false, 1}, {1234, false, false, 1}, {CodePages::GetLastUserCodePage() + 1, false, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.codePage);
        EXPECT_EQ(CodePages::IsValidId(row.codePage), row.valid);
        EXPECT_EQ(CodePages::IsMultiByte(row.codePage), row.multiByte);
        EXPECT_EQ(CodePages::GetDefaultCharSetCode(row.codePage), row.charSet);
        // Not being multi-byte is not enough: an invalid page such as 1234 is of neither type.
        EXPECT_EQ(CodePages::CheckCodePageType(row.codePage, CodePages::CPT_SingleByte), row.valid && !row.multiByte);
        EXPECT_EQ(CodePages::CheckCodePageType(row.codePage, CodePages::CPT_MultiByte), row.multiByte);
    }
    EXPECT_EQ(CodePages::GetId(KV::CUnicodeString(u"Latin")), 1252);
    EXPECT_EQ(CodePages::GetDefaultChar(1252), '?');
}

TEST(CodePages, SymbolsAreTheCharactersOfTheSingleBytes)
{
    const KV::CUnicodeSet& cyrillic = CodePages::GetSymbols(1251);
    EXPECT_TRUE(cyrillic.Has(0x0416));
    EXPECT_TRUE(cyrillic.Has(u'A'));
    EXPECT_FALSE(cyrillic.Has(0x00E9));
    // Byte 0 decodes to character 0, but the set leaves it out.
    EXPECT_FALSE(cyrillic.Has(0));
    const KV::CUnicodeSet& western = CodePages::GetSymbols(1252);
    EXPECT_TRUE(western.Has(0x00E9));
    // The euro sign is byte 0x80 in 1252, so the set holds more than the Latin-1 characters.
    EXPECT_TRUE(western.Has(0x20AC));
    EXPECT_FALSE(western.Has(0x0416));
    // Lead bytes alone decode to nothing: Shift-JIS keeps ASCII and half-width katakana.
    const KV::CUnicodeSet& japanese = CodePages::GetSymbols(932);
    EXPECT_TRUE(japanese.Has(u'A'));
    EXPECT_TRUE(japanese.Has(0xFF71));
    // Hiragana a takes two bytes in Shift-JIS, so no single byte reaches it.
    EXPECT_FALSE(japanese.Has(0x3042));
    EXPECT_TRUE(CodePages::GetSymbols(4711).IsEmpty());
}

TEST(CodePages, OneByteTranslationHasNoBestFit)
{
    struct Row {
        const char* name;
        char16_t ch;
        int codePage;
        // 0 means that the character has no one-byte form in the page.
        unsigned char byte;
    };
    const Row rows[] = {
        {"euro in 1252", 0x20AC, 1252, 0x80},
        {"e acute in 1252", 0x00E9, 1252, 0xE9},
        {"zhe in 1251", 0x0416, 1251, 0xC6},
        {"e acute is not Cyrillic", 0x00E9, 1251, 0},
        // Windows' best fit would give 'A' for A with macron; here there is none.
        {"A macron in 1252", 0x0100, 1252, 0},
        {"alpha in 1252", 0x03B1, 1252, 0},
        {"hiragana a takes two bytes in 932", 0x3042, 932, 0},
        {"ASCII in 932", u'A', 932, 'A'},
        {"code page 0 is 1252 for one byte", 0x20AC, 0, 0x80},
        {"no code page", u'A', 4711, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Unicode::TranslateUnicodeToChar(row.ch, row.codePage), row.byte);
        // Where a byte exists, it must lead back to the same character: 0x0416 gives 0xC6 in 1251,
        // and 0xC6 gives 0x0416. A 0 stands for no translation and has no way back.
        if (row.byte != 0) {
            EXPECT_EQ(Unicode::TranslateCharToUnicode(row.byte, row.codePage), row.ch);
        }
    }
    // Character 0 is thus the answer both for byte 0 and for a byte that decodes to nothing; a
    // caller can't tell them apart by the result.
    EXPECT_EQ(Unicode::TranslateCharToUnicode(0, 1252), 0);
    EXPECT_EQ(Unicode::TranslateCharToUnicode(0x82, 932), 0); // a lead byte alone
}

TEST(CodePages, DisplayNamesComeFromTheCatalogue)
{
    EXPECT_EQ(CodePages::GetDisplayName(1251), KV::MessageText("MSG_CODEPAGE_1251"));
    // A page without a name in the catalogue shows its number.
    EXPECT_EQ(CodePages::GetDisplayName(4711), KV::CUnicodeString(u"4711"));
}

TEST(UnicodeScripts, BlocksByNameGiveIcuRanges)
{
    const char* names[] = {"CJKRadicalsSupplement", "IdeographicDescriptionCharacters", "CJKSymbolsAndPunctuation",
        "Hiragana", "Katakana", "CJKCompatibility", "CJKUnifiedIdeographsExtensionA", "CJKUnifiedIdeographs",
        "CJKCompatibilityIdeographs", "CJKCompatibilityForms"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const int id = UnicodeScripts::GetId(name);
        // 0 means an unknown name, and GetRange refuses it, so the test stops here instead of
        // comparing an unset range.
        ASSERT_NE(id, 0);
        char32_t first = 0;
        char32_t last = 0;
        ASSERT_TRUE(UnicodeScripts::GetRange(id, first, last));
        EXPECT_EQ(static_cast<int>(ublock_getCode(static_cast<UChar32>(first))), id);
        EXPECT_EQ(static_cast<int>(ublock_getCode(static_cast<UChar32>(last))), id);
        // The neighbours on both sides must lie in other blocks, which proves that the range is
        // the whole block. Hiragana runs from 0x3040 to 0x309F; 0x303F and 0x30A0 belong to the
        // blocks beside it.
        EXPECT_NE(static_cast<int>(ublock_getCode(static_cast<UChar32>(first - 1))), id);
        EXPECT_NE(static_cast<int>(ublock_getCode(static_cast<UChar32>(last + 1))), id);
    }
    EXPECT_EQ(UnicodeScripts::GetId("Hiragana"), UBLOCK_HIRAGANA);
    EXPECT_EQ(UnicodeScripts::GetId("NoSuchBlock"), 0);
    // Start values that a failed call must not overwrite; first is checked for it below.
    char32_t first = 7;
    char32_t last = 7;
    EXPECT_FALSE(UnicodeScripts::GetRange(0, first, last));
    EXPECT_EQ(first, 7u);
}

} // namespace
