#pragma once
// A CFF font program (the "CFF " table of an OpenType face, Adobe Technical
// Note 5176) read far enough to cut it down to the glyphs a document uses:
// the INDEXes, the Top DICT, the charset, the Private DICTs with their local
// subroutines and, in a CID-keyed program, the FDArray and FDSelect. The
// subset keeps each glyph's name (or CID) and charstring; the subroutines no
// kept glyph calls are emptied; the encoding is left to the PDF font's own
// /Encoding. Glyph order changes: a subset's glyph i is the i-th kept glyph.
//
// Every read is bounded by the data: a damaged program raises
// ERR_EXP_UNSUPPORTED_FONT with the font name.
#include "Shared/PDFExport/Fonts/CffStructure.h"
#include "kv/String.h"

#include <cstdint>
#include <set>
#include <vector>

class CCffFontProgram {
public:
    // Reads the program's structure (the bytes are copied).
    CCffFontProgram(const std::vector<std::uint8_t>& bytes, const KV::CUnicodeString& fontName);

    int GetGlyphCount() const { return static_cast<int>(charStrings.size()); }
    bool IsCidKeyed() const { return cidKeyed; }
    // The glyph's name in a name-keyed program; empty in a CID-keyed one.
    KV::CString GetGlyphName(int glyph) const;
    // The glyph's CID in a CID-keyed program, its index in a name-keyed one.
    int GetCid(int glyph) const;

    // The program with glyph 0, the glyphs given (indices outside the
    // program are ignored) and the glyphs their accented forms are built of.
    // kept receives the old index of every glyph of the subset, in order.
    std::vector<std::uint8_t> Subset(const std::set<int>& glyphs, std::vector<int>& kept) const;

private:
    using CItem = CCffStructure::CItem;
    using CDictEntry = CCffStructure::CDictEntry;
    struct CPrivate {
        std::vector<CDictEntry> entries;
        std::vector<CItem> subrs;
    };

    [[noreturn]] void Fail() const;
    int U8(int at) const;
    int U16(int at) const;
    // A DICT operand that is an offset or a size in the data: a whole number
    // from 0 to limit.
    int DataOperand(double value, std::size_t limit) const;
    // The INDEXes, DICTs and charset are read as every CFF reader reads them.
    CCffStructure Reader() const;
    // An INDEX at position; position moves past it.
    std::vector<CItem> ReadIndex(int& position) const;
    std::vector<CDictEntry> ReadDict(int start, int end) const;
    CPrivate ReadPrivate(const std::vector<CDictEntry>& dict) const;
    int FontDictOf(int glyph) const;
    // The subroutines and accented-glyph parts a glyph's charstring reaches.
    struct CWalk;
    void Walk(CWalk& walk, const CItem& charString, int fd, int depth) const;
    static void EndChar(CWalk& walk);

    std::vector<std::uint8_t> data;
    KV::CUnicodeString fontName;
    CItem nameIndex;    // the whole Name INDEX
    CItem stringIndex;  // the whole String INDEX
    std::vector<CItem> strings;
    std::vector<CDictEntry> top;
    std::vector<CItem> globalSubrs;
    std::vector<CItem> charStrings;
    std::vector<int> charset; // SID or CID of each glyph, glyph 0 included
    bool cidKeyed = false;
    std::vector<std::vector<CDictEntry>> fontDicts; // the FDArray of a CID-keyed program
    std::vector<CPrivate> privates;                 // one per font DICT, or the one
    std::vector<std::uint8_t> fdSelect;             // font DICT of each glyph
};
