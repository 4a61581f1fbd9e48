#pragma once
// The few facts the PDF writer needs from a CFF font program (the "Type1C"
// format, also the "CFF " table of an OpenType font): whether it is CID-keyed
// and its registry, ordering and supplement, and for a name-keyed font the
// glyph name of each of the 256 codes of its encoding. The program is never
// changed: the writer embeds the bytes as they are. Only the header, the Name,
// Top DICT, String and CharStrings INDEXes, the encoding and the charset are
// read (Adobe Technical Note 5176); no Private DICT, no subroutines, no
// charstrings.
//
// Every read is bounded by the data: a damaged program raises
// ERR_EXP_UNSUPPORTED_FONT with the font name, never reads outside the bytes.
#include "Shared/Fonts/CffStructure.h"
#include "kv/String.h"

#include <cstdint>
#include <vector>

class C1CFileParser {
public:
    // The bytes are not owned and must outlive the parser; nothing is read yet.
    C1CFileParser(const unsigned char* data, int size, const KV::CUnicodeString& fontName);

    // Reads the header, the Name INDEX (exactly one font), the Top DICT INDEX
    // (exactly one DICT, parsed) and the String INDEX. Must come first (the
    // other operations are internal errors before it).
    void Parse();
    // True for a CID-keyed font, with the strings of its registry and ordering
    // SIDs and its supplement; false (and the outputs untouched) otherwise.
    bool GetROS(KV::CString& registry, KV::CString& ordering, int& supplement) const;
    // The glyph name of every code of the font's encoding, empty for codes
    // without a glyph: the published Standard or Expert encoding for the
    // encoding offsets 0 and 1, else the font's own encoding over its charset.
    void GetEncodingGlyphNames(KV::CString names[256]) const;

    // The font's name in its Name INDEX.
    const KV::CString& GetCffFontName() const { return cffFontName; }

private:
    void ParseTopDict(const std::vector<CCffStructure::CDictEntry>& dict);
    // Runs a reader, giving its checked failures the font name.
    template <class F>
    void WithFontName(F&& read) const;
    const char* StringOfSid(int sid) const;
    // The SIDs or names of glyphs 1 .. glyphCount - 1 by the charset.
    void ReadCharsetNames(int glyphCount, int codeCount, std::vector<KV::CString>& names) const;
    [[noreturn]] void Fail() const;

    const unsigned char* data;
    int size;
    int position = -1;
    KV::CUnicodeString fontName;
    std::vector<KV::CString> strings; // SID 391 + i
    std::int32_t encodingOffset = 0;
    std::int32_t charsetOffset = 0;
    std::int32_t charStringsOffset = 0;
    bool cidKeyed = false;
    std::int32_t registrySid = 0;
    std::int32_t orderingSid = 0;
    std::int32_t supplement = -1;
    KV::CString cffFontName;
};
