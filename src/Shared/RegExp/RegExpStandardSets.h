#pragma once
// The named standard character sets of patterns and the unknown symbol.
//
// The class letters N and X of the Quorix dialect name two of the sets; a
// term dump names a set that equals one of them. The table is built on its
// first use and lives until the end of the process.
#include "kv/String.h"

#include <array>

struct CRegExpStandardSet {
    KV::CUnicodeSet set;
    const char16_t* name;
};

// In this order, by name: Unicode.L, Unicode.Lu, Unicode.Ll, Misc.EuropeanDigits,
// Misc.EuropeanDigitsAndLetters.
const std::array<CRegExpStandardSet, 5>& GetRegExpStandardSets();
// The set of a name of the table; another name is an internal error.
const KV::CUnicodeSet& GetRegExpStandardSet(const char16_t* name);
// The language library's unknown symbol, which every set admits when a
// machine is compiled to admit unknown characters.
char16_t GetRegExpUnknownSymbol();
