#pragma once
// Encoding tables and glyph names of the import's text translation.
//
// The translator of a font (PdfTextTranslator.h) keeps one entry per code 0 to
// 255: up to four UTF-16 units (ended by a 0 unit when fewer) and a flag that
// says whether the value is a known translation. The nine encoding tables
// fill such entries; glyph names become Unicode through the import's Adobe
// Glyph List (all 4,281 names of version 2.0, several units where the list
// gives several), then the ZapfDingbats names, three extra names and names of
// the form "G" and two hexadecimal digits.
//
// The import keeps its own glyph list beside the writer's (4,200 single-value
// names, 0 for an unknown name): here an unknown name gives U+FFFD, and names
// that stand for several characters keep them all. Both come from the same
// generated data (scripts/gen-font-tables.py).
//
// The maps are built on first use and kept for the life of the process
// (user-interface thread only).
#include "kv/Map.h"
#include "kv/String.h"

#include <cstdint>

namespace Import {

// One entry of a translation table.
struct CTranslationEntry {
    char16_t Units[4] = {0, 0, 0, 0};
    bool Valid = false;
};

// Encoding numbers of FillEncodingTable.
enum TEncodingTable {
    ET_MacRoman = 0,
    ET_MacExpert = 1,
    ET_WinAnsi = 2,
    ET_Standard = 3,
    ET_IsoLatin1 = 4,
    ET_Expert = 5,
    ET_ZapfDingbats = 6,
    ET_Wingdings = 7, // the 64 codes the import knows
    ET_Symbol = 8,
};

// The value of code of an encoding, 0 for none (internal error for a number
// above 8 or a code outside 0 to 255).
std::uint16_t GetEncodingValue(int number, int code);

// Every entry c of table becomes (value, 0) with the flag set when the
// encoding's value is not 0 or c is 0 or 255, else (U+FFFD, 0) without it.
// Units after the terminator stay as they are. A number above 8 is an
// internal error.
void FillEncodingTable(int number, CTranslationEntry table[256]);

// The import's Adobe Glyph List: when it holds name, its units become the
// entry's value (ended by 0 when fewer than four) and the answer is true;
// otherwise the entry's first unit becomes U+FFFD, its second 0, and the
// answer is false. The flag is not touched.
bool LookupImportGlyphList(const KV::CString& name, CTranslationEntry& entry);

// The names the glyph list does not know.
class CImportGlyphNameTable {
public:
    CImportGlyphNameTable();
    CImportGlyphNameTable(const CImportGlyphNameTable&) = delete;
    CImportGlyphNameTable& operator=(const CImportGlyphNameTable&) = delete;

    struct CExtraName {
        char16_t Units[4];
        bool Known;
    };
    // ".notdef", "hyphenminus" and "T_h"; null for other names.
    const CExtraName* FindExtraName(const KV::CString& name) const;
    // The value of a ZapfDingbats glyph name ("a12" U+261E), 0 for other names.
    std::uint16_t FindZapfDingbatsName(const KV::CString& name) const;
    // The value of "G" and two hexadecimal digits above 0x7F (0 for none).
    std::uint16_t GetGValue(int code) const { return gTable[code & 0xFF]; }

private:
    KV::CMap<KV::CString, CExtraName> extraNames;
    KV::CMap<KV::CString, std::uint16_t> zapfDingbatsNames;
    std::uint16_t gTable[256];
};

// The one glyph-name table of the program, built on the first call.
const CImportGlyphNameTable& GetImportGlyphNameTable();

// Writes the Unicode value of a glyph name into entry (up to four units,
// ended by 0) and answers whether the name is known: the glyph list first,
// then (with useZapfDingbats) the ZapfDingbats names, then the extra names;
// "Gxx" names give their character but count as unknown; anything else is
// U+FFFD, unknown.
bool ImportGlyphNameToUnicode(const KV::CString& name, const CImportGlyphNameTable& table, bool useZapfDingbats,
    CTranslationEntry& entry);

} // namespace Import
