#pragma once
// The Quorix pattern dialect, the one pattern rules are written in.
//
// Literal text stands in double quotes (blanks inside belong to it, escapes
// apply: a quote inside is written behind a backslash). Outside quotes the
// class letters stand for one character: "*" any character, "A" an
// upper-case letter, "a" a lower-case letter, "C" a letter, "N" a European
// digit, "X" a European digit or a letter; every other letter, digit or sign
// outside quotes is an error. A repetition follows its atom in braces:
// {n}, {n-}, {n-m}, {-m} or {-}. A dictionary reference is "@" and the
// dictionary's name in quotes.
#include "Shared/RegExp/RegExpParser.h"

class CQuorixRegExpParser : public CRegExpDialectParser {
public:
    // The pattern is copied; callback (not owned) may be null, and then
    // dictionary references are refused.
    CQuorixRegExpParser(const KV::CUnicodeString& pattern, IRegExpCompilerCallback* callback)
        : CRegExpDialectParser(pattern, callback)
    {
    }

protected:
    CParsed parseAtom() override;
    bool readRepetition(int& min, int& max) override;
    char16_t dictionaryOpener() const override { return u'"'; }
    CParsed parseDictionary() override;

private:
    CParsed parseLiteral();
    CParsed parseClassLetter(char16_t letter);
    // The text between double quotes from the opening quote on; first and end
    // receive the indexes of its first character and of the closing quote.
    KV::CUnicodeString readQuoted(int& first, int& end);
    int readNumber();
};
