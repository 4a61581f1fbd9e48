#pragma once
// The Brevant pattern dialect: bare characters with backslash escapes.
//
// Every character outside sets stands for itself except "(", ")", "|", "[",
// "]", ".", "*", "+", "@" and the backslash: "." is any character, "*" and
// "+" repeat the atom before them 0 or 1 times and more. Blanks between
// characters are skipped, so a blank is written "\s". A dictionary reference
// is "@(" name ")"; blanks around the name do not belong to it.
#include "Shared/RegExp/RegExpParser.h"

class CBrevantRegExpParser : public CRegExpDialectParser {
public:
    // The pattern is copied; callback (not owned) may be null, and then
    // dictionary references are refused.
    CBrevantRegExpParser(const KV::CUnicodeString& pattern, IRegExpCompilerCallback* callback)
        : CRegExpDialectParser(pattern, callback)
    {
    }

protected:
    CParsed parseAtom() override;
    bool readRepetition(int& min, int& max) override;
    char16_t dictionaryOpener() const override { return u'('; }
    CParsed parseDictionary() override;
};
