#pragma once
// A CFF font program (the "CFF " table of an OpenType face, Adobe Technical
// Note 5176) read far enough to cut it down to the glyphs a document uses:
// the INDEXes, the Top DICT, the charset, the Private DICTs with their local
// subroutines and, in a CID-keyed program, the FDArray and FDSelect. The
// subset keeps each glyph's name (or CID) and charstring, the subroutines the
// kept glyphs reach (renumbered, the calls rewritten) and the font DICTs they
// use; the encoding is left to the PDF font's own /Encoding. Glyph order
// changes: a subset's glyph i is the i-th kept glyph.
//
// Every read is bounded by the data: a damaged program raises
// ERR_EXP_UNSUPPORTED_FONT with the font name.
#include "Shared/Fonts/CffStructure.h"
#include "kv/String.h"

#include <cstdint>
#include <set>
#include <tuple>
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
    // The program for a composite font whose codes are its CIDs: its glyph i
    // draws the glyph glyphs[i] (glyphs[0] is 0; a glyph may come several
    // times), followed by the glyphs accented ones are built of. A CID-keyed
    // program gives glyph i the CID i in the Adobe-Identity-0 collection; a
    // name-keyed one keeps its glyph names (PDF reaches its glyphs by index,
    // and an accented glyph finds its parts by name, which a CID-keyed
    // program has none of).
    std::vector<std::uint8_t> ByCode(const std::vector<int>& glyphs) const;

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
    // Walks each glyph of the list once, adding to it the parts of the
    // accented ones; the walk tells which subroutines they call.
    CWalk WalkGlyphs(std::vector<int>& glyphs) const;
    // The program of the glyphs in the order given (byCode: see ByCode).
    std::vector<std::uint8_t> Build(const std::vector<int>& kept, const CWalk& walk, bool byCode) const;
    // self: which charstring it is (see CWalk::CSource).
    void Walk(CWalk& walk, const CItem& charString, int fd, int depth, const std::tuple<int, int, int>& self) const;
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
