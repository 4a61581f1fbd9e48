// The standard character sets from the language library's letter sets.
#include "RegExpStandardSets.h"

#include "kv/Errors.h"
#include "lang/LetterSets.h"
#include "lang/UnicodeSymbols.h"

#include <memory>

const std::array<CRegExpStandardSet, 5>& GetRegExpStandardSets()
{
    // 40 KB of sets: made on the heap once rather than as a static object of
    // every program that links the engine.
    static const std::unique_ptr<const std::array<CRegExpStandardSet, 5>> sets = [] {
        const KV::CUnicodeSet digits(u"0123456789");
        return std::make_unique<const std::array<CRegExpStandardSet, 5>>(std::array<CRegExpStandardSet, 5>{{
            {LettersSets::Letters(), u"Unicode.L"},
            {LettersSets::UppercaseLetters(), u"Unicode.Lu"},
            {LettersSets::LowercaseLetters(), u"Unicode.Ll"},
            {digits, u"Misc.EuropeanDigits"},
            {digits | LettersSets::Letters(), u"Misc.EuropeanDigitsAndLetters"},
        }});
    }();
    return *sets;
}

const KV::CUnicodeSet& GetRegExpStandardSet(const char16_t* name)
{
    for (const CRegExpStandardSet& standard : GetRegExpStandardSets()) {
        if (std::u16string_view(standard.name) == name) {
            return standard.set;
        }
    }
    KV_INTERNAL_ERROR();
}

char16_t GetRegExpUnknownSymbol()
{
    static const char16_t symbol = Unicode::GetSymbol("UNKNOWN");
    return symbol;
}
