// The compact font reader of the import: see 1CFileParser.h.
#include "Import/1CFileParser.h"

#include "Shared/Fonts/FontTablesData.h"
#include "Shared/Fonts/CffStructure.h"
#include "kv/Errors.h"

#include <vector>

namespace Import {

namespace {

// Reads just enough of a compact font program to fill a table of 256 codes with Unicode values.
// Parse must run first: it walks the header and the leading INDEXes, keeps the font's own strings
// and notes three offsets from the Top DICT. FillEncodingTable then goes to those offsets,
// collects the codes in glyph order and resolves the glyph names into entries. Both move the
// shared read position, and a failed check ends in Fail.
const KV::CError ErrInvalidCompactFont("ERR_IMAGE_PDF_INVALID_COMPACT_FONT_FILE");

constexpr int StandardStringCount = 391;
// Exclusive bounds of the glyph index for charsets 0, 1 and 2; FillEncodingTable checks them
// before PredefinedCharsetName indexes the tables.
constexpr int CharsetLimits[3] = {229, 166, 87};

const char* PredefinedCharsetName(int charset, int glyph)
{
    switch (charset) {
    case 0:
        return FontTablesData::CffIsoAdobeCharset[glyph];
    case 1:
        return FontTablesData::CffExpertCharset[glyph];
    default:
        return FontTablesData::CffExpertSubsetCharset[glyph];
    }
}

} // namespace

C1CFileParser::C1CFileParser(const std::uint8_t* data, int size, bool zapfDingbats)
    : data(data), size(size), zapfDingbats(zapfDingbats)
{
}

void C1CFileParser::Fail()
{
    KV::GenerateCheck(ErrInvalidCompactFont);
}

int C1CFileParser::Byte(int at) const
{
    if (at < 0 || at >= size) {
        Fail();
    }
    return data[at];
}

int C1CFileParser::ReadInt(int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        // The value is big-endian and position moves on with it: the bytes 01 2C give 300.
        value = (value << 8) | static_cast<std::uint32_t>(Byte(position++));
    }
    return static_cast<int>(value);
}

CCffStructure C1CFileParser::Reader() const
{
    return CCffStructure(data, size <= 0 ? 0 : static_cast<std::size_t>(size), ErrInvalidCompactFont);
}

void C1CFileParser::Parse()
{
    if (size <= 0) {
        Fail();
    }
    if (Byte(0) != 1) {
        Fail();
    }
    const CCffStructure cff = Reader();
    // The Name INDEX is read at offset 4 whatever the header size says.
    position = 4;
    // ReadIndex moves position past the INDEX it has read, so the three calls have to stay in file
    // order.
    if (cff.ReadIndex(position).size() != 1) {
        Fail();
    }
    const std::vector<CCffStructure::CItem> topDict = cff.ReadIndex(position);
    if (topDict.size() != 1) {
        Fail();
    }
    for (const CCffStructure::CItem& item : cff.ReadIndex(position)) {
        strings.Add(KV::CString(reinterpret_cast<const char*>(data) + item.start, item.end - item.start));
    }
    // The Global Subr INDEX follows the strings in every program.
    if (position >= size) {
        Fail();
    }
    for (const CCffStructure::CDictEntry& entry : cff.ReadDict(topDict[0].start, topDict[0].end)) {
        // An operator that is absent leaves its offset at 0, which for the charset and the
        // encoding selects a predefined one.
        if (entry.op == 15 || entry.op == 16 || entry.op == 17) {
            if (!entry.HasIntegers(1)) {
                Fail();
            }
            const int value = static_cast<int>(entry.operands[0]);
            (entry.op == 15 ? charsetOffset : entry.op == 16 ? encodingOffset : charStringsOffset) = value;
        }
    }
}

KV::CString C1CFileParser::StringBySid(int sid) const
{
    // The font's own strings are numbered after the 391 standard ones: with two of them, 391 and
    // 392 are valid and 393 fails.
    if (sid < 0 || sid > StandardStringCount - 1 + strings.Size()) {
        Fail();
    }
    if (sid < StandardStringCount) {
        return KV::CString(FontTablesData::CffStandardStrings[sid]);
    }
    return strings[sid - StandardStringCount];
}

void C1CFileParser::SetEntry(CTranslationEntry table[256], int code, int sid) const
{
    CTranslationEntry& entry = table[code & 0xFF];
    entry.Valid = ImportGlyphNameToUnicode(StringBySid(sid), GetImportGlyphNameTable(), zapfDingbats, entry);
}

void C1CFileParser::FillEncodingTable(CTranslationEntry table[256])
{
    if (encodingOffset == 0 || encodingOffset == 1) {
        Import::FillEncodingTable(encodingOffset == 0 ? ET_Standard : ET_Expert, table);
        return;
    }
    if (charStringsOffset <= 0 || charStringsOffset >= size) {
        Fail();
    }
    position = charStringsOffset;
    const int glyphCount = ReadInt(2);

    position = encodingOffset;
    const int format = ReadInt(1);
    if ((format & 0x7F) > 1) {
        Fail();
    }
    KV::CArray<int> codes;
    if ((format & 0x7F) == 0) {
        const int count = ReadInt(1);
        for (int i = 0; i < count; ++i) {
            codes.Add(ReadInt(1));
        }
    } else {
        const int ranges = ReadInt(1);
        for (int r = 0; r < ranges; ++r) {
            const int first = ReadInt(1);
            const int left = ReadInt(1);
            // left does not count the first code: first 65 with left 2 gives 65, 66 and 67.
            for (int k = 0; k <= left; ++k) {
                codes.Add((first + k) & 0xFF);
            }
        }
    }
    // Supplements name their glyph by string id and are written before the main codes, so a code
    // given in both ends up with the main one.
    if ((format & 0x80) != 0) {
        const int supplements = ReadInt(1);
        for (int i = 0; i < supplements; ++i) {
            const int code = ReadInt(1);
            SetEntry(table, code, ReadInt(2));
        }
    }
    // Glyph 0 takes no code, so three glyphs allow two codes at most. The check also keeps the
    // index i + 1 into the charset below within range.
    if (codes.Size() >= glyphCount) {
        Fail();
    }

    if (charsetOffset >= 0 && charsetOffset <= 2) {
        if (codes.Size() >= CharsetLimits[charsetOffset]) {
            Fail();
        }
        for (int i = 1; i <= codes.Size(); ++i) {
            // codes[0] belongs to glyph 1, hence the shifted index.
            CTranslationEntry& entry = table[codes[i - 1]];
            entry.Valid = ImportGlyphNameToUnicode(KV::CString(PredefinedCharsetName(charsetOffset, i)),
                GetImportGlyphNameTable(), zapfDingbats, entry);
        }
        return;
    }
    const std::vector<int> sids = Reader().ReadCharset(charsetOffset, glyphCount); // sids[i] names glyph i
    for (int i = 0; i < codes.Size(); ++i) {
        SetEntry(table, codes[i], sids[static_cast<std::size_t>(i) + 1]);
    }
}

} // namespace Import
