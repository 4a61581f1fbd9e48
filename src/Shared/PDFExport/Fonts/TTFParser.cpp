// Reading a TrueType or OpenType font: header, directory, the kept tables, the
// post-load fields and the character map. Subsets and writing are in
// TTFSubset.cpp.
#include "TTFParser.h"

#include "FontBytes.h"
#include "PdfRenderFont.h"
#include "Shared/ExportSupport/Tools/ExportTools.h"
#include "kv/Errors.h"
#include "lang/CodePages.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns raw sfnt bytes into checked tables and fields, and answers character-to-glyph lookups. One
// of two loaders fills a parser, from a data source or from memory; both go through ReadHeader and
// keep just the listed tables. PostLoad then reads the fields in a fixed order, since later
// readers rely on what earlier ones stored or checked. The character map is built separately by
// BuildCharacterMap, which runs at most once and picks a CTTFCMap4 or a CTTFCMap0. Bounded reads
// raise an error without a font name, and the catch blocks here replace it with the named one.
const KV::CError TtfUnsupportedFont("ERR_EXP_UNSUPPORTED_FONT");

// The tables an embedded font can need; every other table is dropped unread.
constexpr std::uint32_t TtfKeptTags[] = {
    TTFTag("OS/2"),
    TTFTag("cmap"),
    TTFTag("cvt "),
    TTFTag("fpgm"),
    TTFTag("glyf"),
    TTFTag("head"),
    TTFTag("hhea"),
    TTFTag("hmtx"),
    TTFTag("loca"),
    TTFTag("maxp"),
    TTFTag("name"),
    TTFTag("prep"),
    TTFTag("CFF "),
    TTFTag("gasp"),
    TTFTag("post"),
};

bool TtfIsKeptTag(std::uint32_t tag)
{
    return std::find(std::begin(TtfKeptTags), std::end(TtfKeptTags), tag) != std::end(TtfKeptTags);
}

// Called in a handler: a bounded read past the data raised the font error
// without a name; raise it again naming the font. Other errors (no font data
// from the system) go on as they are.
[[noreturn]] void TtfRaiseNamed(const KV::CCheckException& error, const KV::CUnicodeString& fontName)
{
    if (KV::IsCheckError(error, TtfUnsupportedFont)) {
        KV::GenerateCheck(TtfUnsupportedFont, fontName);
    }
    throw;
}

// The header and one directory entry.
constexpr std::size_t TtfHeaderSize = 12;
// Tag, checksum, offset and length, four bytes each.
constexpr std::size_t TtfDirectoryEntrySize = 16;

} // namespace

// ----- Data sources --------------------------------------------------------------------

std::int32_t ITTFDataSource::GetGlyphIndex(char16_t, bool)
{
    KV_INTERNAL_ERROR();
}

CTTFDataSourceImpl::CTTFDataSourceImpl(CPdfRenderFont* font) : font(font)
{
    KV_ASSERT(font != nullptr);
}

std::int32_t CTTFDataSourceImpl::GetGlyphIndex(char16_t ch, bool useSecondSource)
{
    return font->GetCharGlyphIndex(ch, useSecondSource);
}

void CTTFDataSourceImpl::ReadFontBytes(std::vector<std::uint8_t>& buffer, std::uint32_t offset, std::uint32_t length)
{
    buffer.clear();
    // Values above 0x7FFFFFFF would turn negative in the int casts below. The buffer stays empty
    // instead, which the loaders treat as too little data.
    if (length == 0 || offset > 0x7FFFFFFFU || length > 0x7FFFFFFFU) {
        return;
    }
    buffer = font->GetFontTableData(0, static_cast<int>(offset), static_cast<int>(length));
}

void CTTFDataSourceImpl::ReadTable(std::vector<std::uint8_t>& buffer, std::uint32_t tag)
{
    // The GDI layer takes the tag's four bytes in memory order.
    const DWORD gdiTag = ((tag >> 24) & 0xFF) | ((tag >> 8) & 0xFF00) | ((tag << 8) & 0xFF0000) | (tag << 24);
    // The swap turns "glyf", 0x676C7966, into 0x66796C67. Zero offset and length ask for the whole
    // table.
    buffer = font->GetFontTableData(gdiTag, 0, 0);
}

// ----- Character maps ------------------------------------------------------------------

CTTFCMap4::CTTFCMap4(const std::vector<std::uint8_t>& table, std::size_t offset, bool symbol,
    const KV::CUnicodeString& fontName)
    : symbol(symbol)
{
    try {
        const CFontBytes bytes(table, TtfUnsupportedFont);
        CFontByteCursor read(bytes, offset);
        read.U16(); // format
        const std::uint16_t length = read.U16();
        if (length == 0) {
            bytes.Fail();
        }
        read.U16(); // language
        segCountX2 = read.U16();
        read.Skip(6); // searchRange, entrySelector, rangeShift
        const std::size_t segCount = segCountX2 / 2;
        // Four arrays of segCount 16-bit values and the two bytes of reservedPad: 26 bytes for 3
        // segments. Checking them together keeps the arrays from being resized for data the table
        // does not hold.
        bytes.Need(read.Position(), 8 * segCount + 2);
        const auto readArray = [&read](std::vector<std::uint16_t>& array, std::size_t count) {
            array.resize(count);
            for (std::uint16_t& value : array) {
                value = read.U16();
            }
        };
        readArray(endCode, segCount);
        read.U16(); // reservedPad
        readArray(startCode, segCount);
        readArray(idDelta, segCount);
        readArray(idRangeOffset, segCount);
        // The glyph ids fill the rest of the subtable's length; the 15-bit cut
        // keeps a length that wrapped past 65535 from asking for too much.
        const long rest = static_cast<long>(length) - 8 * static_cast<long>(segCount) - 16;
        // The 16 bytes subtracted are the seven header fields and reservedPad. A length of 48 with
        // 3 segments leaves 48 - 24 - 16 = 8 bytes, which is 4 glyph ids; a negative rest means
        // the stated length cannot even hold the segments.
        if (rest < 0) {
            bytes.Fail();
        }
        const std::size_t glyphCount = static_cast<std::size_t>(rest / 2) & 0x7FFF;
        bytes.Need(read.Position(), 2 * glyphCount);
        readArray(glyphIdArray, glyphCount);
    } catch (const KV::CCheckException& error) {
        TtfRaiseNamed(error, fontName);
    }
    // Decides how GetGlyphIndex searches: binary search is valid only on sorted end codes.
    ascending = std::is_sorted(endCode.begin(), endCode.end());
}

// Finds the first segment whose end code is not below the character, rejects the character if it
// lies before that segment's start, and then computes the glyph either from idDelta alone or
// through glyphIdArray.
std::int32_t CTTFCMap4::GetGlyphIndex(char16_t ch, bool useSecondSource)
{
    KV_ASSERT(!useSecondSource);
    std::uint32_t code = ch;
    // Symbol fonts usually keep their characters in the private range from U+F000, so 0x41 is
    // looked up as 0xF041. The first start code tells whether this font does so; if it begins
    // lower, the character is searched for unchanged.
    if (symbol && !startCode.empty() && startCode[0] >= 0xF000 && code <= 0x0FFF) {
        code += 0xF000;
    }
    // A doubled count of 0 or 1 halves to no segments, so the arrays are empty.
    if (segCountX2 <= 1) {
        return -1;
    }
    const std::size_t segCount = endCode.size();
    std::size_t i = 0;
    // Both branches look for the first end code at or above the character. In an unsorted table
    // this is the first one in table order, which only a linear walk can find.
    if (ascending) {
        i = static_cast<std::size_t>(std::lower_bound(endCode.begin(), endCode.end(), code) - endCode.begin());
    } else {
        while (i < segCount && endCode[i] < code) {
            ++i;
        }
    }
    // The index is tested before startCode is read, because a character above the last end code
    // leaves i equal to segCount. A character in the gap between two segments fails the second
    // test.
    if (i >= segCount || code < startCode[i]) {
        return -1;
    }
    if (idRangeOffset[i] == 0) {
        // Deltas are added modulo 65536, which is how a negative one works: character 0x41 with
        // idDelta 0xFFC4 gives 0x10005, cut to glyph 5.
        return static_cast<std::int32_t>((code + idDelta[i]) & 0xFFFF);
    }
    // idRangeOffset[i] counts bytes from its own place in the idRangeOffset array. As glyphIdArray
    // follows that array directly, the segCount - i entries still ahead are subtracted to get an
    // index into it. With 3 segments, i = 1, an offset of 8 and the third character of the
    // segment, k = 4 + 1 - 3 + 2 = 4.
    const long k = idRangeOffset[i] / 2 + static_cast<long>(i) - static_cast<long>(segCount) + (code - startCode[i]);
    // The offset comes from the font, so k may point outside the array. A stored 0 means a missing
    // glyph and must be recognised before idDelta is added, which would turn it into another
    // number.
    if (k < 0 || static_cast<std::size_t>(k) >= glyphIdArray.size() || glyphIdArray[static_cast<std::size_t>(k)] == 0) {
        return -1;
    }
    return static_cast<std::int32_t>((glyphIdArray[static_cast<std::size_t>(k)] + idDelta[i]) & 0xFFFF);
}

CTTFCMap0::CTTFCMap0(const std::vector<std::uint8_t>& table, std::size_t offset, const KV::CUnicodeString& fontName)
{
    try {
        const CFontBytes bytes(table, TtfUnsupportedFont);
        CFontByteCursor read(bytes, offset);
        read.U16(); // format
        const std::uint16_t length = read.U16();
        // Six bytes are the format, length and language fields that the length itself includes.
        if (length < 6) {
            bytes.Fail();
        }
        read.U16(); // language
        // A full subtable has length 262 and gives 256 glyphs. A shorter one is accepted: length
        // 106 gives 100 glyphs, and bytes from 100 up then have none.
        const std::size_t count = std::min<std::size_t>(length - 6U, 256);
        bytes.Need(read.Position(), count);
        glyphIds.assign(table.begin() + static_cast<std::ptrdiff_t>(read.Position()),
            table.begin() + static_cast<std::ptrdiff_t>(read.Position() + count));
    } catch (const KV::CCheckException& error) {
        TtfRaiseNamed(error, fontName);
    }
}

std::int32_t CTTFCMap0::GetGlyphIndex(char16_t ch, bool useSecondSource)
{
    KV_ASSERT(!useSecondSource);
    // Character 0 bypasses the translation, so a byte of 0 for any other character can be taken to
    // mean that the code page lacks it.
    const unsigned char byte =
        ch == 0 ? 0 : Unicode::TranslateUnicodeToChar(ch, ExportTools::GetLatinCodePage());
    if ((byte == 0 && ch != 0) || byte >= glyphIds.size()) {
        return -1;
    }
    return glyphIds[byte];
}

CUnicodeToIndexCorrector::CUnicodeToIndexCorrector(const KV::CPtr<ITTFUnicodeToIndexMap>& map,
    const KV::CPtr<ITTFDataSource>& source, std::vector<std::int32_t> renumbering)
    : map(map), source(source), renumbering(std::move(renumbering))
{
}

// Whichever source answers, its result is an old glyph index that still has to pass through
// renumbering. With renumbering {0, -1, 1}, old glyph 2 becomes 1, glyph 1 was dropped and gives
// -1, and glyph 7 is beyond the table and gives -1 too. Without a map the answer is also -1.
std::int32_t CUnicodeToIndexCorrector::GetGlyphIndex(char16_t ch, bool useSecondSource)
{
    std::int32_t glyph = -1;
    if (useSecondSource) {
        KV_ASSERT(source != nullptr);
        glyph = source->GetGlyphIndex(ch, true);
    } else if (map != nullptr) {
        glyph = map->GetGlyphIndex(ch, false);
    }
    if (glyph < 0 || static_cast<std::size_t>(glyph) >= renumbering.size()) {
        return -1;
    }
    return renumbering[static_cast<std::size_t>(glyph)];
}

// ----- Loading -------------------------------------------------------------------------

CTTFParser::CTTFParser(const KV::CPtr<ITTFDataSource>& source, const KV::CUnicodeString& fontName)
    : fontName(fontName), source(source)
{
    KV_ASSERT(source != nullptr);
    // Errors from Fail already carry the name; caught here, they are raised again with the same
    // one.
    try {
        LoadFromSource();
    } catch (const KV::CCheckException& error) {
        TtfRaiseNamed(error, fontName);
    }
    // Stands outside the try block because it names its own errors. It needs the tables and
    // sfntVersion that the load has set.
    PostLoad();
}

CTTFParser::CTTFParser(const std::uint8_t* data, std::size_t size, const KV::CUnicodeString& fontName)
    : fontName(fontName)
{
    try {
        LoadFromMemory(data, size);
    } catch (const KV::CCheckException& error) {
        TtfRaiseNamed(error, fontName);
    }
    PostLoad();
}

CTTFParser::~CTTFParser() = default;

void CTTFParser::RaiseNamed(const KV::CCheckException& error) const
{
    TtfRaiseNamed(error, fontName);
}

void CTTFParser::Fail() const
{
    KV::GenerateCheck(TtfUnsupportedFont, fontName);
}

// Checks the header both loaders start from, stores its fields and empties the table list.
// sfntVersion set here is what IsCFFBased answers from. The table count is checked but not stored,
// so each loader reads it again from offset 4.
void CTTFParser::ReadHeader(const std::uint8_t* header, std::size_t size)
{
    if (size < TtfHeaderSize) {
        Fail();
    }
    const CFontBytes bytes(header, size, TtfUnsupportedFont);
    sfntVersion = bytes.U32(0);
    const std::uint16_t count = bytes.U16(4);
    searchRange = bytes.U16(6);
    entrySelector = bytes.U16(8);
    rangeShift = bytes.U16(10);
    // Apple's "true" and collections ("ttcf") are not read.
    if (count < 1 || count > 0x7FFF || (sfntVersion != 0x00010000 && sfntVersion != TTFTag("OTTO"))) {
        Fail();
    }
    tables.clear();
}

// Reads the header, then the whole directory, then each kept table. The tables are fetched by tag
// and not by their directory offset, so the directory's length serves as a cross-check on what the
// source returned.
void CTTFParser::LoadFromSource()
{
    std::vector<std::uint8_t> header;
    source->ReadFontBytes(header, 0, TtfHeaderSize);
    ReadHeader(header.data(), header.size());
    const std::size_t count = CFontBytes(header, TtfUnsupportedFont).U16(4);
    std::vector<std::uint8_t> directory;
    source->ReadFontBytes(directory, TtfHeaderSize, static_cast<std::uint32_t>(TtfDirectoryEntrySize * count));
    // A source may return fewer bytes at the end of the file, so a directory cut short has to be
    // caught here.
    if (directory.size() < TtfDirectoryEntrySize * count) {
        Fail();
    }
    const CFontBytes entries(directory, TtfUnsupportedFont);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = TtfDirectoryEntrySize * i;
        const std::uint32_t tag = entries.U32(at);
        const std::uint32_t offset = entries.U32(at + 8);
        const std::uint32_t length = entries.U32(at + 12);
        // Tested before the tag filter, so a bad entry rejects the font even if its table would be
        // dropped. Offset 0 cannot be right, as the header lies there.
        if (length >= 0x80000000U || offset >= 0x80000000U || offset == 0) {
            Fail();
        }
        // Noted before the filter because CFF2 is not a kept tag; PostLoad needs to know of it to
        // accept an "OTTO" font without a "CFF " table.
        compactOutlines2 = compactOutlines2 || tag == TTFTag("CFF2");
        if (!TtfIsKeptTag(tag)) {
            continue;
        }
        if (FindTable(tag) != nullptr) {
            Fail(); // a second table of one tag: which one counts is anybody's guess
        }
        CTable table;
        table.tag = tag;
        table.checksum = entries.U32(at + 4);
        source->ReadTable(table.data, tag);
        // This also catches a table that the directory lists with some length but the source
        // returns empty.
        if (table.data.size() != length) {
            Fail();
        }
        tables.push_back(std::move(table));
    }
}

// Walks the directory as LoadFromSource does, but copies each kept table out of the caller's
// bytes, so these need not outlive the constructor.
void CTTFParser::LoadFromMemory(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr) {
        Fail();
    }
    ReadHeader(data, size);
    const CFontBytes file(data, size, TtfUnsupportedFont);
    const std::size_t count = file.U16(4);
    // At least one byte must follow the directory: with 10 tables it ends at 12 + 160 = 172, so a
    // file of 172 bytes is refused.
    if (size <= TtfHeaderSize + TtfDirectoryEntrySize * count) {
        Fail();
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = TtfHeaderSize + TtfDirectoryEntrySize * i;
        const std::uint32_t tag = file.U32(at);
        const std::uint32_t offset = file.U32(at + 8);
        const std::uint32_t length = file.U32(at + 12);
        // The Has test is what keeps the copy below inside the caller's buffer.
        if (length >= 0x80000000U || offset >= 0x80000000U || offset == 0 || !file.Has(offset, length)) {
            Fail();
        }
        compactOutlines2 = compactOutlines2 || tag == TTFTag("CFF2");
        if (!TtfIsKeptTag(tag)) {
            continue;
        }
        if (FindTable(tag) != nullptr) {
            Fail();
        }
        CTable table;
        table.tag = tag;
        table.checksum = file.U32(at + 4);
        table.data.assign(data + offset, data + offset + length);
        tables.push_back(std::move(table));
    }
}

void CTTFParser::PostLoad()
{
    // A variable face's CFF2 outlines are read by no font program here, but
    // its names and metrics are, so that it can be named (not embedded).
    if (IsCFFBased() && FindTable(TTFTag("CFF ")) == nullptr && !compactOutlines2) {
        Fail();
    }
    // A TrueType font that also holds compact outlines is neither kind: the
    // subsets of both would meet outlines they do not expect.
    if (!IsCFFBased() && FindTable(TTFTag("CFF ")) != nullptr) {
        Fail();
    }
    // The order matters: ReadLoca uses shortOffsets from ReadHead and calls GetNumGlyphs, which
    // merely asserts the 'maxp' size that ReadMaxp has checked. CFF-based fonts skip ReadLoca and
    // keep glyphOffsets empty.
    try {
        ReadHead();
        ReadMaxp();
        if (!IsCFFBased()) {
            ReadLoca();
        }
        ReadName();
        ReadOS2();
    } catch (const KV::CCheckException& error) {
        TtfRaiseNamed(error, fontName);
    }
}

// The pointer leads into an element of tables, so adding or removing a table can invalidate it.
std::vector<std::uint8_t>* CTTFParser::FindMutableTable(std::uint32_t tag)
{
    for (CTable& table : tables) {
        if (table.tag == tag) {
            return &table.data;
        }
    }
    return nullptr;
}

const std::vector<std::uint8_t>* CTTFParser::FindTable(std::uint32_t tag) const
{
    // Casting const away is harmless because the search changes nothing and the result is handed
    // out as const again.
    return const_cast<CTTFParser*>(this)->FindMutableTable(tag);
}

// For tables the font cannot do without: a missing one raises the named error, so callers get a
// valid reference. FindTable is the choice for optional ones.
std::vector<std::uint8_t>& CTTFParser::NeedTable(std::uint32_t tag)
{
    std::vector<std::uint8_t>* table = FindMutableTable(tag);
    if (table == nullptr) {
        Fail();
    }
    return *table;
}

// Does nothing if the tag is absent. The tables behind a removed one move up, which changes their
// positions for GetTableTag.
void CTTFParser::RemoveTable(std::uint32_t tag)
{
    tables.erase(std::remove_if(tables.begin(), tables.end(), [tag](const CTable& t) { return t.tag == tag; }),
        tables.end());
}

std::uint32_t CTTFParser::GetTableTag(int position) const
{
    KV_ASSERT(position >= 0 && position < GetTableCount());
    return tables[static_cast<std::size_t>(position)].tag;
}

void CTTFParser::ReadHead()
{
    const CFontBytes head(NeedTable(TTFTag("head")), TtfUnsupportedFont);
    // The 54 bytes are the whole 'head' table, so the reads below need no checks of their own.
    head.Need(0, 54);
    // Font readers refuse a 'head' without its magic number or with an em
    // they cannot scale; such a font would make the PDF file unreadable.
    const std::uint16_t unitsPerEm = head.U16(18);
    if (head.U32(12) != 0x5F0F3CF5U || unitsPerEm < 16 || unitsPerEm > 16384) {
        Fail();
    }
    // Only 0 selects the short 'loca' form; any other value is read as the long one.
    shortOffsets = head.I16(50) == 0;
}

void CTTFParser::ReadMaxp()
{
    const CFontBytes maxp(NeedTable(TTFTag("maxp")), TtfUnsupportedFont);
    // Reading at offset 4 also proves that the table has the six bytes GetNumGlyphs asserts. A
    // count of 0 is refused, so glyph 0 exists in every font that loads.
    if (maxp.U16(4) == 0) {
        Fail();
    }
}

int CTTFParser::GetNumGlyphs() const
{
    const std::vector<std::uint8_t>* maxp = FindTable(TTFTag("maxp"));
    KV_ASSERT(maxp != nullptr && maxp->size() >= 6);
    return CFontBytes(*maxp, TtfUnsupportedFont).U16(4);
}

void CTTFParser::ReadLoca()
{
    const std::size_t numGlyphs = static_cast<std::size_t>(GetNumGlyphs());
    const CFontBytes loca(NeedTable(TTFTag("loca")), TtfUnsupportedFont);
    const std::size_t glyfLength = NeedTable(TTFTag("glyf")).size();
    // One more entry than there are glyphs: glyph i runs from offset i to offset i + 1, and the
    // extra entry ends the last glyph.
    glyphOffsets.resize(numGlyphs + 1);
    for (std::size_t i = 0; i <= numGlyphs; ++i) {
        // The short form stores half the byte offset, so a stored 300 means byte 600.
        const std::uint32_t offset = shortOffsets ? 2U * loca.U16(2 * i) : loca.U32(4 * i);
        if (offset > glyfLength) {
            Fail();
        }
        // The cast cannot overflow: the offset is at most the length of 'glyf', and the loaders
        // refuse tables of 0x80000000 bytes or more.
        glyphOffsets[i] = static_cast<std::int32_t>(offset);
    }
    // A 'loca' out of order is read as if it were ascending.
    std::sort(glyphOffsets.begin(), glyphOffsets.end());
}

void CTTFParser::ReadName()
{
    const std::vector<std::uint8_t>* table = FindTable(TTFTag("name"));
    // The table is optional; without it the PostScript name stays empty.
    if (table == nullptr) {
        return;
    }
    const CFontBytes name(*table, TtfUnsupportedFont);
    name.Need(0, 6);
    if (name.U16(0) != 0) {
        Fail();
    }
    const std::size_t count = name.U16(2);
    nameStringOffset = name.U16(4);
    // Twelve bytes per record follow the six-byte header. The check comes before the resize, so a
    // false count is refused before memory is taken for it.
    name.Need(6, 12 * count);
    nameRecords.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::array<std::uint16_t, 6>& record = nameRecords[i];
        for (std::size_t k = 0; k < 6; ++k) {
            record[k] = name.U16(6 + 12 * i + 2 * k);
        }
        const std::uint16_t platform = record[0];
        const std::uint16_t encoding = record[1];
        // The six values of a record are platform, encoding, language, name ID, length and offset,
        // and name ID 6 is the PostScript name. The first record that yields a non-empty name
        // wins; the records after it are still copied into nameRecords.
        if (record[3] != 6 || !postScriptName.IsEmpty()) {
            continue;
        }
        const std::size_t length = record[4];
        // A record's offset counts from the start of the string storage: storage at 246 and a
        // record offset of 30 give byte 276. The sum is made in size_t, so it cannot wrap at 16
        // bits.
        const std::size_t at = std::size_t(nameStringOffset) + record[5];
        std::string text;
        if (platform == 1 && encoding == 0) {
            name.Need(at, length);
            text.assign(reinterpret_cast<const char*>(name.Data() + at), length);
        } else if (platform == 3 && encoding == 1) {
            // Windows names are UTF-16, two bytes per unit, so an odd length is damage.
            if (length % 2 != 0) {
                Fail();
            }
            name.Need(at, length);
            for (std::size_t k = 0; k < length; k += 2) {
                const std::uint16_t unit = name.U16(at + k);
                // Units beyond ASCII become a byte with the high bit set, which the test below
                // rejects. Plain truncation would instead turn U+0141 into a believable "A".
                text.push_back(unit < 0x80 ? static_cast<char>(unit) : '\x80');
            }
        } else {
            continue;
        }
        const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
        // A name that is not pure ASCII leaves the field empty, so a later record may still supply
        // one.
        postScriptName = ascii ? KV::CString(text.c_str(), static_cast<int>(text.size())) : KV::CString();
    }
}

void CTTFParser::ReadOS2()
{
    const std::vector<std::uint8_t>* table = FindTable(TTFTag("OS/2"));
    if (table == nullptr) {
        return;
    }
    const CFontBytes os2(*table, TtfUnsupportedFont);
    // Reaches through fsSelection at offset 62, the last field read here.
    os2.Need(0, 64);
    // Versions 4 and 5 add fields after those read here and keep the layout of
    // version 3; refusing them would make most current fonts unusable.
    if (os2.U16(0) > 5) {
        Fail();
    }
    const std::uint16_t fsType = os2.U16(8);
    // For example, 0x0004 allows embedding, 0x0104 does not because of the no-subsetting bit, and
    // 0x0002 alone does not because neither permitting bit is set.
    embeddingAllowed = fsType == 0 || ((fsType & 0x000C) != 0 && (fsType & 0x0300) == 0);
    familyClass = os2.I16(30);
    std::memcpy(panose.data(), os2.Data() + 32, panose.size());
    const std::uint16_t selection = os2.U16(62);
    styleFlags = 0;
    // The font's bits and the parser's flags are numbered differently, so they are translated one
    // by one: a selection of 0x0021 becomes SF_Italic and SF_Bold, 0x11. Bits not listed are
    // ignored.
    const std::pair<std::uint16_t, std::int32_t> bits[] = {
        {0x0001, SF_Italic},
        {0x0002, SF_Underscore},
        {0x0008, SF_Outlined},
        {0x0010, SF_Strikeout},
        {0x0020, SF_Bold},
        {0x0040, SF_Regular},
    };
    for (const auto& [bit, flag] : bits) {
        if ((selection & bit) != 0) {
            styleFlags |= flag;
        }
    }
    os2Present = true;
}

bool CTTFParser::GetFamilyClass(std::int16_t& value) const
{
    if (os2Present) {
        value = familyClass;
    }
    return os2Present;
}

bool CTTFParser::GetPanose(std::array<std::uint8_t, 10>& value) const
{
    if (os2Present) {
        value = panose;
    }
    return os2Present;
}

void CTTFParser::GetCFFTableData(std::vector<std::uint8_t>& data) const
{
    const std::vector<std::uint8_t>* table = FindTable(TTFTag("CFF "));
    data = table != nullptr ? *table : std::vector<std::uint8_t>();
}

KV::CPtr<ITTFUnicodeToIndexMap> CTTFParser::GetUnicodeToIndexMap() const
{
    // The flag is tested and not the pointer, because a map that was built may still be null if
    // the font has no usable subtable.
    KV_ASSERT(characterMapBuilt);
    return characterMap;
}

// ----- The character map ---------------------------------------------------------------

void CTTFParser::BuildCharacterMap()
{
    // A second run is refused; this also means that characterMap is still null when the search
    // below starts.
    KV_ASSERT(!characterMapBuilt);
    const std::vector<std::uint8_t>& table = NeedTable(TTFTag("cmap"));
    try {
        const CFontBytes cmap(table, TtfUnsupportedFont);
        const std::size_t count = cmap.U16(2);
        if (count < 1 || count > 0x7FFF) {
            Fail();
        }
        // Each encoding record takes eight bytes after the four-byte table header: platform,
        // encoding and a 32-bit offset.
        cmap.Need(4, 8 * count);
        // The last usable Windows subtable wins.
        for (std::size_t i = count; i-- > 0 && characterMap == nullptr;) {
            const std::size_t at = 4 + 8 * i;
            const std::uint16_t platform = cmap.U16(at);
            const std::uint16_t encoding = cmap.U16(at + 2);
            const std::uint32_t offset = cmap.U32(at + 4);
            // Applied before the platform test, so a bad offset in a record of another platform
            // fails the font as well, provided the search gets that far.
            if (offset >= 0x80000000U || offset >= table.size()) {
                Fail();
            }
            if (platform != 3) {
                continue;
            }
            // Other formats leave characterMap null, and the search goes on to the record before.
            // If the last Windows record has format 12 and the one before it format 4, the latter
            // is used.
            const std::uint16_t format = cmap.U16(offset);
            if (format == 4) {
                // Encoding 0 marks a symbol map, which makes the lookup try the range from U+F000.
                characterMap = new CTTFCMap4(table, offset, encoding == 0, fontName);
            } else if (format == 0) {
                characterMap = new CTTFCMap0(table, offset, fontName);
            }
        }
    } catch (const KV::CCheckException& error) {
        TtfRaiseNamed(error, fontName);
    }
    // Set even if no subtable was usable; the map is then null and it is up to the caller to deal
    // with that.
    characterMapBuilt = true;
}
