// The language library: letter and space sets from ICU, and characters by
// symbol name.
#include "lang/LetterSets.h"
#include "lang/UnicodeSymbols.h"

#include <gtest/gtest.h>

namespace {

TEST(LetterSets, LettersFollowTheGeneralCategories)
{
    const KV::CUnicodeSet& letters = LettersSets::Letters();
    const KV::CUnicodeSet& upper = LettersSets::UppercaseLetters();
    const KV::CUnicodeSet& lower = LettersSets::LowercaseLetters();
    struct Case {
        char16_t ch;
        bool letter;
        bool isUpper;
        bool isLower;
    } cases[] = {
        {u'a', true, false, true},
        {u'Z', true, true, false},
        {u'\u00E9', true, false, true},  // e acute
        {u'\u00DF', true, false, true},  // sharp s
        {u'\u03A9', true, true, false},  // capital omega
        {u'\u01C5', true, false, false}, // title-case DZ with caron
        {u'\u4E2D', true, false, false}, // a CJK ideograph (Lo)
        {u'\u02B0', true, false, false}, // a modifier letter (Lm)
        {u'1', false, false, false},
        {u'_', false, false, false},
        {u' ', false, false, false},
        {u'\u00AA', true, false, false}, // feminine ordinal indicator (Lo)
        {static_cast<char16_t>(0xD800), false, false, false}, // surrogate halves are no letters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.ch));
        EXPECT_EQ(letters.Has(c.ch), c.letter);
        EXPECT_EQ(upper.Has(c.ch), c.isUpper);
        EXPECT_EQ(lower.Has(c.ch), c.isLower);
    }
    EXPECT_EQ((upper | lower) & letters, upper | lower);
}

TEST(LetterSets, TheSpaceSetHoldsWhatIsSpaceCallsWhiteSpace)
{
    const KV::CUnicodeSet& spaces = LettersSets::Spaces();
    for (int ch = 0; ch <= 0xFFFF; ++ch) {
        ASSERT_EQ(spaces.Has(static_cast<char16_t>(ch)), KV::IsSpace(static_cast<char16_t>(ch))) << ch;
    }
    EXPECT_TRUE(spaces.Has(u'\u3000'));
}

TEST(UnicodeSymbols, SymbolsAreFoundByTheirOwnOrTheirUnicodeNames)
{
    EXPECT_EQ(Unicode::GetSymbol("UNKNOWN"), u'\uFFFD');
    EXPECT_EQ(Unicode::GetSymbol("LATIN CAPITAL LETTER A"), u'A');
    EXPECT_EQ(Unicode::GetSymbol("latin small letter sharp s"), u'\u00DF');
    EXPECT_EQ(Unicode::GetSymbol("<control-0009>"), u'\t');
    EXPECT_EQ(Unicode::GetSymbol("NO SUCH CHARACTER"), u'\0');
    EXPECT_EQ(Unicode::GetSymbol("GRINNING FACE"), u'\0'); // beyond 16 bits
    EXPECT_EQ(Unicode::GetSymbol(nullptr), u'\0');
}

} // namespace
