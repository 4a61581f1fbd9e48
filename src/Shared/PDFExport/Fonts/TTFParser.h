#pragma once
// TrueType and OpenType font programs as the PDF writer embeds them.
//
// CTTFParser reads a font (from a data source over an installed font, or from
// bytes in memory) far enough to embed it: the table directory, the tables an
// embedded font needs, the PostScript name, the style and embedding bits of
// 'OS/2', the glyph offsets of 'loca' and, on demand, a map from Unicode
// characters to glyph indices from the font's 'cmap'. The same object then
// builds a subset holding only the glyphs of the characters a document uses
// (or prepares the whole font), writes the result as an sfnt file and gives the
// hash from which the writer derives the subset tag of the font's PDF name.
//
// Every read of font data is bounded by the table and the file: damaged data
// raises ERR_EXP_UNSUPPORTED_FONT with the font's name, and nothing of the
// parser remains usable. Calls in the wrong order (a second subset, the
// character map before it is built, subsetting a CFF-based font) are internal
// errors.
//
// Glyph 0 (.notdef) always stays glyph 0 of a subset, so a character the font
// lacks never shows as a real letter. In a subset made for a simple PDF font
// the glyphs that carry a one-byte code are numbered first, so that the
// one-byte (1,0) subtable holds every code exactly. The written file has every
// table padded to four bytes, checksums recomputed and 'head'
// checkSumAdjustment set, as font readers expect.
//
// User-interface thread only; character maps and data sources are counted
// objects shared through CPtr.
#include "kv/Object.h"
#include "kv/String.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace KV {
class CArchive;
class CCheckException;
}
class CPdfRenderFont;

// A table tag as the number its four bytes make, big-endian ("glyf" is 0x676C7966).
constexpr std::uint32_t TTFTag(const char (&tag)[5])
{
    return (std::uint32_t(std::uint8_t(tag[0])) << 24) | (std::uint32_t(std::uint8_t(tag[1])) << 16)
        | (std::uint32_t(std::uint8_t(tag[2])) << 8) | std::uint32_t(std::uint8_t(tag[3]));
}

// Unicode character to glyph index.
class ITTFUnicodeToIndexMap : public virtual KV::IObject {
public:
    // The glyph of the character, -1 when the font has none. useSecondSource
    // asks a second source where the map has one (a font's '@' face); maps
    // without one take it as misuse.
    virtual std::int32_t GetGlyphIndex(char16_t ch, bool useSecondSource) = 0;
};

// Where the bytes of a font come from.
class ITTFDataSource : public ITTFUnicodeToIndexMap {
public:
    // Not meant to be called: a source that is asked for glyphs overrides it.
    // An internal error.
    std::int32_t GetGlyphIndex(char16_t ch, bool useSecondSource) override;
    // Fills buffer with up to length bytes of the font file from offset (fewer
    // at the end of the file).
    virtual void ReadFontBytes(std::vector<std::uint8_t>& buffer, std::uint32_t offset, std::uint32_t length) = 0;
    // Fills buffer with the whole table of the tag (TTFTag); empty when the
    // font has no such table.
    virtual void ReadTable(std::vector<std::uint8_t>& buffer, std::uint32_t tag) = 0;
};

// A data source over an installed font, measured by a render font of the
// export: glyph indices come from the font the render font selects for the
// flag (the '@' face of a vertical font for true), bytes from its primary font.
// The render font is not owned and must outlive the source.
class CTTFDataSourceImpl : public ITTFDataSource {
public:
    explicit CTTFDataSourceImpl(CPdfRenderFont* font);
    std::int32_t GetGlyphIndex(char16_t ch, bool useSecondSource) override;
    void ReadFontBytes(std::vector<std::uint8_t>& buffer, std::uint32_t offset, std::uint32_t length) override;
    void ReadTable(std::vector<std::uint8_t>& buffer, std::uint32_t tag) override;

private:
    CPdfRenderFont* font;
};

// A (3,x) 'cmap' subtable of format 4: segments of characters.
class CTTFCMap4 : public ITTFUnicodeToIndexMap {
public:
    // Reads the subtable at offset of the 'cmap' table (bounded by the table);
    // a symbol map (encodingID 0) also answers codes 0x20-0xFF through
    // U+F020-U+F0FF. Damage raises ERR_EXP_UNSUPPORTED_FONT with the font name.
    CTTFCMap4(const std::vector<std::uint8_t>& table, std::size_t offset, bool symbol, const KV::CUnicodeString& fontName);
    std::int32_t GetGlyphIndex(char16_t ch, bool useSecondSource) override;

private:
    std::uint16_t segCountX2 = 0;
    std::vector<std::uint16_t> endCode;
    std::vector<std::uint16_t> startCode;
    std::vector<std::uint16_t> idDelta;
    std::vector<std::uint16_t> idRangeOffset;
    std::vector<std::uint16_t> glyphIdArray;
    bool symbol = false;
    bool ascending = true; // endCode ascending: segments are found by binary search
};

// A (3,x) 'cmap' subtable of format 0: one byte of the "Latin" code page to a glyph.
class CTTFCMap0 : public ITTFUnicodeToIndexMap {
public:
    CTTFCMap0(const std::vector<std::uint8_t>& table, std::size_t offset, const KV::CUnicodeString& fontName);
    std::int32_t GetGlyphIndex(char16_t ch, bool useSecondSource) override;

private:
    std::vector<std::uint8_t> glyphIds; // at most 256
};

// The map of a font whose glyphs were renumbered: asks the wrapped map (or,
// for useSecondSource, the data source) and gives the new index of the glyph
// found, -1 for a glyph the renumbering dropped or does not know.
class CUnicodeToIndexCorrector : public ITTFUnicodeToIndexMap {
public:
    CUnicodeToIndexCorrector(const KV::CPtr<ITTFUnicodeToIndexMap>& map, const KV::CPtr<ITTFDataSource>& source,
        std::vector<std::int32_t> renumbering);
    std::int32_t GetGlyphIndex(char16_t ch, bool useSecondSource) override;

private:
    KV::CPtr<ITTFUnicodeToIndexMap> map;
    KV::CPtr<ITTFDataSource> source;
    std::vector<std::int32_t> renumbering; // old glyph index to new, -1 for a dropped glyph
};

class CTTFParser {
public:
    // The style bits of GetStyleFlags.
    enum TStyleFlags {
        SF_Italic = 0x01,
        SF_Underscore = 0x02,
        SF_Outlined = 0x04,
        SF_Strikeout = 0x08,
        SF_Bold = 0x10,
        SF_Regular = 0x20,
    };

    // Reads the font of a data source: header, directory and the kept tables,
    // then the fields below. fontName is the "%1" of every error about it.
    CTTFParser(const KV::CPtr<ITTFDataSource>& source, const KV::CUnicodeString& fontName);
    // Reads a font from bytes in memory (copied); there is no data source.
    CTTFParser(const std::uint8_t* data, std::size_t size, const KV::CUnicodeString& fontName);
    virtual ~CTTFParser();
    CTTFParser(const CTTFParser&) = delete;
    CTTFParser& operator=(const CTTFParser&) = delete;

    // ----- What the font says of itself
    // 'name' nameID 6; empty when absent or not pure ASCII.
    const KV::CString& GetPostScriptName() const { return postScriptName; }
    // TStyleFlags from 'OS/2' fsSelection; 0 without 'OS/2'.
    std::int32_t GetStyleFlags() const { return styleFlags; }
    // By 'OS/2' fsType: 0, or an editable/preview bit (0x0008, 0x0004) without
    // the no-subsetting (0x0100) or bitmap-only (0x0200) bits. True without 'OS/2'.
    bool IsEmbeddingAllowed() const { return embeddingAllowed; }
    // 'OS/2' sFamilyClass and PANOSE; false (and nothing set) without 'OS/2'.
    bool GetFamilyClass(std::int16_t& familyClass) const;
    bool GetPanose(std::array<std::uint8_t, 10>& panose) const;
    // The "CFF " table, empty when the font has none.
    void GetCFFTableData(std::vector<std::uint8_t>& data) const;
    // The sfnt version is "OTTO": the outlines are a CFF program.
    bool IsCFFBased() const { return sfntVersion == TTFTag("OTTO"); }
    // 'maxp' numGlyphs (of the subset once one is built).
    int GetNumGlyphs() const;
    // The character map: Unicode to the glyph index of the font as it stands
    // (of the subset once one is built). An internal error before a subset or
    // the full font was prepared; empty for a font without a usable map.
    KV::CPtr<ITTFUnicodeToIndexMap> GetUnicodeToIndexMap() const;

    // ----- The tables
    int GetTableCount() const { return static_cast<int>(tables.size()); }
    // The tag of the table at a position (directory order).
    std::uint32_t GetTableTag(int position) const;
    // The bytes of a table, null when the font has none.
    const std::vector<std::uint8_t>* FindTable(std::uint32_t tag) const;
    // The byte offsets of the glyphs in 'glyf' (numGlyphs + 1, ascending);
    // empty for a CFF-based font.
    const std::vector<std::int32_t>& GetGlyphOffsets() const { return glyphOffsets; }

    // ----- Subsets
    // For a simple font: builds the character map, keeps the glyphs of chars
    // (as the core subset below) and replaces 'cmap' by a (1,0) format 0
    // subtable of codes (codes[c] is the character of code c, 0 for unused)
    // and a (3,1) format 4 subtable of the characters. False when some
    // character had no glyph. A symbolic subset's 'cmap' is instead one (3,0)
    // format 4 subtable that maps 0xF000 + each code to its glyph: a reader
    // finds a symbolic font's glyphs by code, with no glyph names.
    bool BuildSubsetWithCMap(
        const KV::CUnicodeSet& chars, const std::array<std::uint16_t, 256>& codes, bool symbolic = false);
    // For a CID font: keeps the glyphs of first (through the font's map) and
    // second (through the data source's second source) and removes 'cmap';
    // GetUnicodeToIndexMap then gives each character's glyph in the subset.
    bool BuildSubsetWithoutCMap(const KV::CUnicodeSet& first, const KV::CUnicodeSet& second);
    // For a CID font whose CIDs lead to the font's own glyph numbers (a
    // shaping's glyphs): keeps the glyphs given, glyph 0 and the parts of
    // every composite among them under their numbers, leaves the others empty
    // and removes 'cmap'. A glyph the font lacks is an internal error; a
    // damaged composite raises ERR_EXP_UNSUPPORTED_FONT as the subsets above.
    void BuildSubsetKeepingNumbers(const std::vector<std::uint32_t>& glyphs);
    // For embedding the whole font: builds the map (ERR_EXP_UNSUPPORTED_FONT
    // when the font has none) and checks that both sets have glyphs; the
    // tables stay as they are. False when some character had no glyph.
    bool PrepareFullFont(const KV::CUnicodeSet& first, const KV::CUnicodeSet& second);
    // Writes the font as an sfnt file. Internal error for a CFF-based font.
    void Write(KV::CArchive& archive) const;
    // The sfnt file Write writes.
    std::vector<std::uint8_t> GetFontFile() const;
    // h = b XOR (h rotated left by 5) over the bytes of every table in order,
    // from 0: the table data only, not the directory or padding.
    std::uint32_t ComputeTablesHash() const;

private:
    struct CTable {
        std::uint32_t tag = 0;
        std::uint32_t checksum = 0; // as read
        std::vector<std::uint8_t> data;
    };
    struct CSubsetGlyphs;

    void LoadFromSource();
    void LoadFromMemory(const std::uint8_t* data, std::size_t size);
    void ReadHeader(const std::uint8_t* header, std::size_t size);
    void PostLoad();
    void ReadHead();
    void ReadMaxp();
    void ReadLoca();
    void ReadName();
    void ReadOS2();
    void BuildCharacterMap();
    [[noreturn]] void Fail() const;
    std::vector<std::uint8_t>* FindMutableTable(std::uint32_t tag);
    std::vector<std::uint8_t>& NeedTable(std::uint32_t tag);
    void RemoveTable(std::uint32_t tag);

    [[noreturn]] void RaiseNamed(const KV::CCheckException& error) const;
    bool CoreSubset(const KV::CUnicodeSet& first, const KV::CUnicodeSet& second, CSubsetGlyphs& glyphs,
        const std::array<std::uint16_t, 256>* codes);
    bool CollectSet(const KV::CUnicodeSet& set, bool fromSource, CSubsetGlyphs& glyphs);
    void CloseOverComposites(CSubsetGlyphs& glyphs) const;
    void OrderSubset(CSubsetGlyphs& glyphs, const std::array<std::uint16_t, 256>* codes) const;
    void MakeGlyphTables(const CSubsetGlyphs& glyphs, std::vector<std::uint8_t>& glyf, std::vector<std::uint8_t>& loca,
        std::vector<std::int32_t>& offsets) const;
    void MakeMetrics(const CSubsetGlyphs& glyphs, std::vector<std::uint8_t>& hmtx, std::vector<std::uint8_t>& hhea) const;
    void MakeCMap(const CSubsetGlyphs& glyphs, std::vector<std::uint8_t>& cmap) const;
    void MakeSymbolCMap(const CSubsetGlyphs& glyphs, std::vector<std::uint8_t>& cmap) const;
    bool CheckFullSet(const KV::CUnicodeSet& set, bool fromSource, const KV::CPtr<ITTFUnicodeToIndexMap>& map) const;

    KV::CUnicodeString fontName;
    KV::CPtr<ITTFDataSource> source;
    KV::CString postScriptName;
    std::int32_t styleFlags = 0;
    bool embeddingAllowed = true;
    std::uint32_t sfntVersion = 0;
    // The directory names a 'CFF2' table (a variable face's outlines).
    bool compactOutlines2 = false;
    std::uint16_t searchRange = 0; // as read; the writer computes its own
    std::uint16_t entrySelector = 0;
    std::uint16_t rangeShift = 0;
    std::vector<CTable> tables;
    std::vector<std::int32_t> glyphOffsets;
    bool shortOffsets = false;
    std::uint16_t nameStringOffset = 0;
    std::vector<std::array<std::uint16_t, 6>> nameRecords;
    bool os2Present = false;
    std::int16_t familyClass = 0;
    std::array<std::uint8_t, 10> panose{};
    KV::CPtr<ITTFUnicodeToIndexMap> characterMap;
    bool characterMapBuilt = false;
    bool subsetBuilt = false;
};

// A parser kept by the PDF writer through counted pointers.
class CTTFParserHolder : public KV::IObject, public CTTFParser {
public:
    using CTTFParser::CTTFParser;
};
