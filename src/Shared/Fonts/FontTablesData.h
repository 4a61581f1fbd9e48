#pragma once
// The constant tables behind the glyph list and the published encodings
// (FontTables.h), generated from fontTools' copies of the published tables by
// scripts/gen-font-tables.py into FontTablesData.cpp. Private to the pdffonts
// library: use the functions of FontTables.h.
#include <cstdint>

namespace FontTablesData {

// One entry of the Adobe Glyph List that names a single code point; of the
// entries that name one value, exactly one is preferred.
struct CGlyphListEntry {
    const char* Name;
    std::uint16_t Value;
    bool Preferred;
};

// A code of an encoding and the name of its glyph.
struct CEncodingEntry {
    int Code;
    const char* Name;
};

constexpr int GlyphListSize = 4200;
constexpr int CffStandardStringCount = 391;
constexpr int CffIsoAdobeCharsetSize = 229;
constexpr int CffExpertCharsetSize = 166;
constexpr int CffExpertSubsetCharsetSize = 87;
constexpr int StandardEncodingSize = 149;

extern const CGlyphListEntry GlyphList[GlyphListSize];
// SIDs 0 to 390 of the Compact Font Format, ".notdef" to "Semibold".
extern const char* const CffStandardStrings[CffStandardStringCount];
// The predefined charsets: the name of glyph i, ".notdef" first.
extern const char* const CffIsoAdobeCharset[CffIsoAdobeCharsetSize];
extern const char* const CffExpertCharset[CffExpertCharsetSize];
extern const char* const CffExpertSubsetCharset[CffExpertSubsetCharsetSize];
// The PostScript StandardEncoding, its codes with a glyph in increasing order.
extern const CEncodingEntry StandardEncoding[StandardEncodingSize];

} // namespace FontTablesData
