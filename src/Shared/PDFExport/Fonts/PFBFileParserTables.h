#pragma once
// Glyph names and Unicode values: the Adobe Glyph List (2.0) as two look-up
// maps, and the three published encodings as code-to-name tables.
//
// Glyph names are used here without their leading "/". Only the names of the
// list are known: "uni0041" or "A.sc" that the list does not hold give 0.
// Values name back to the one name the list prefers for them ("Delta" for
// U+2206, not "increment"), so that names written into PDF files are the
// established ones.
//
// The glyph list object is made on first use and kept for the life of the
// process (user-interface thread only).
#include "kv/Map.h"
#include "kv/String.h"

#include <cstdint>

class CAdobeGlyphList {
public:
    // Fills both maps from the constant table.
    CAdobeGlyphList();
    CAdobeGlyphList(const CAdobeGlyphList&) = delete;
    CAdobeGlyphList& operator=(const CAdobeGlyphList&) = delete;

    // The value of a name (exact, letter case counts), 0 when the list lacks it.
    std::uint16_t NameToValue(const KV::CString& name) const;
    // The name of a value, null when the list names it not.
    const char* ValueToName(std::uint16_t value) const;

private:
    KV::CMap<KV::CString, std::uint16_t> byName;
    KV::CMap<int, const char*> byValue;
};

// The one glyph list of the program.
const CAdobeGlyphList& GetAdobeGlyphList();

// The Unicode value of a glyph name, 0 when the list does not hold the name.
std::uint16_t GlyphNameToUnicode(const KV::CString& name, const CAdobeGlyphList& list);
// The name of a value; a value the list names not gives "uni" and its four
// upper-case hexadecimal digits ("uniE000").
void UnicodeToGlyphName(std::uint16_t value, const CAdobeGlyphList& list, KV::CString& name);

// The published encodings FillEncodingGlyphNames knows.
enum TPublishedEncoding {
    PE_Standard = 0,   // the PostScript StandardEncoding (149 codes)
    PE_CffExpert = 1,  // the Expert encoding of the Compact Font Format (165 codes)
    PE_IsoLatin1 = 2,  // PostScript's ISOLatin1Encoding without the second places of
                       // acute, macron, dieresis, cedilla and space (200 codes)
};
// Empties the 256 names, then names the codes of the encoding of a kind; any
// other kind is an internal error.
void FillEncodingGlyphNames(int kind, KV::CString names[256]);

// The Compact Font Format's own tables, for the CFF reader.
namespace CffTables {
// The standard string of a SID 0 to 390; null outside.
const char* StandardString(int sid);
// The predefined charsets (0 ISOAdobe, 1 Expert, 2 ExpertSubset): their glyph
// count, and the name of a glyph of it (".notdef" for glyph 0).
int PredefinedCharsetSize(int charset);
const char* PredefinedCharsetName(int charset, int glyph);
} // namespace CffTables
