// The compact font reader of the import: see 1CFileParser.h.
#include "Import/1CFileParser.h"

#include "Shared/PDFExport/Fonts/FontTablesData.h"
#include "kv/Errors.h"

#include <cstdlib>
#include <string>

namespace Import {

namespace {

const KV::CError ErrInvalidCompactFont("ERR_IMAGE_PDF_INVALID_COMPACT_FONT_FILE");

constexpr int StandardStringCount = 391;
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
        value = (value << 8) | static_cast<std::uint32_t>(Byte(position++));
    }
    return static_cast<int>(value);
}

C1CFileParser::CIndex C1CFileParser::ReadIndex()
{
    CIndex index;
    index.Count = ReadInt(2);
    if (index.Count == 0) {
        return index;
    }
    index.OffsetSize = ReadInt(1);
    if (index.OffsetSize < 1 || index.OffsetSize > 4) {
        Fail();
    }
    index.OffsetsAt = position;
    // count + 1 offsets; the last one ends the data of the INDEX.
    const std::int64_t afterOffsets = static_cast<std::int64_t>(position)
        + static_cast<std::int64_t>(index.Count + 1) * index.OffsetSize;
    if (afterOffsets > size) {
        Fail();
    }
    index.Base = static_cast<int>(afterOffsets) - 1;
    const std::int64_t end = static_cast<std::int64_t>(index.Base) + ElementOffset(index, index.Count);
    if (end < 0 || end >= size) {
        Fail();
    }
    position = static_cast<int>(end);
    return index;
}

int C1CFileParser::ElementOffset(const CIndex& index, int i) const
{
    std::uint32_t value = 0;
    for (int b = 0; b < index.OffsetSize; ++b) {
        value = (value << 8) | static_cast<std::uint32_t>(Byte(index.OffsetsAt + i * index.OffsetSize + b));
    }
    if (value > static_cast<std::uint32_t>(size)) {
        Fail();
    }
    return static_cast<int>(value);
}

void C1CFileParser::Parse()
{
    if (size <= 0) {
        Fail();
    }
    if (Byte(0) != 1) {
        Fail();
    }
    // The Name INDEX is read at offset 4 whatever the header size says.
    position = 4;
    if (ReadIndex().Count != 1) {
        Fail();
    }
    const CIndex topDict = ReadIndex();
    if (topDict.Count != 1) {
        Fail();
    }
    const int afterTopDict = position;
    ParseTopDict(topDict.Base + ElementOffset(topDict, 0), topDict.Base + ElementOffset(topDict, 1));
    position = afterTopDict;
    const CIndex stringIndex = ReadIndex();
    for (int i = 0; i < stringIndex.Count; ++i) {
        const int first = stringIndex.Base + ElementOffset(stringIndex, i);
        const int last = stringIndex.Base + ElementOffset(stringIndex, i + 1);
        if (first > last || last > size) {
            Fail();
        }
        strings.Add(KV::CString(reinterpret_cast<const char*>(data) + first, last - first));
    }
}

void C1CFileParser::ParseTopDict(int start, int end)
{
    if (start > end || end > size) {
        Fail();
    }
    int last = 0;
    bool haveInteger = false;
    position = start;
    while (position < end) {
        const int b0 = Byte(position++);
        if (b0 == 28) {
            if (position + 2 > end) {
                Fail();
            }
            last = ReadInt(2);
            haveInteger = true;
        } else if (b0 == 29) {
            if (position + 4 > end) {
                Fail();
            }
            last = ReadInt(4);
            haveInteger = true;
        } else if (b0 >= 32 && b0 <= 246) {
            last = b0 - 139;
            haveInteger = true;
        } else if (b0 >= 247 && b0 <= 250) {
            if (position >= end) {
                Fail();
            }
            last = (b0 - 247) * 256 + Byte(position++) + 108;
            haveInteger = true;
        } else if (b0 >= 251 && b0 <= 254) {
            if (position >= end) {
                Fail();
            }
            last = -(b0 - 251) * 256 - Byte(position++) - 108;
            haveInteger = true;
        } else if (b0 == 30) {
            // A real number: read and checked, its value is not needed.
            std::string text;
            bool ended = false;
            while (!ended) {
                if (position >= end) {
                    Fail();
                }
                const int byte = Byte(position++);
                for (const int nibble : {byte >> 4, byte & 0x0F}) {
                    if (ended) {
                        break;
                    }
                    if (nibble <= 9) {
                        text += static_cast<char>('0' + nibble);
                    } else if (nibble == 0xA) {
                        text += '.';
                    } else if (nibble == 0xB) {
                        text += 'E';
                    } else if (nibble == 0xC) {
                        text += "E-";
                    } else if (nibble == 0xD) {
                        Fail();
                    } else if (nibble == 0xE) {
                        text.insert(text.begin(), '-');
                    } else {
                        ended = true;
                    }
                }
            }
            char* stop = nullptr;
            std::strtod(text.c_str(), &stop);
            if (text.empty() || stop != text.c_str() + text.size()) {
                Fail();
            }
            haveInteger = false;
        } else if (b0 == 255) {
            Fail();
        } else {
            // An operator: 0 to 27 or 31.
            if (b0 == 12) {
                if (position >= end) {
                    Fail();
                }
                ++position;
            } else if (b0 == 15 || b0 == 16 || b0 == 17) {
                if (!haveInteger) {
                    Fail();
                }
                (b0 == 15 ? charsetOffset : b0 == 16 ? encodingOffset : charStringsOffset) = last;
            }
            haveInteger = false;
        }
    }
}

KV::CString C1CFileParser::StringBySid(int sid) const
{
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
            for (int k = 0; k <= left; ++k) {
                codes.Add((first + k) & 0xFF);
            }
        }
    }
    if ((format & 0x80) != 0) {
        const int supplements = ReadInt(1);
        for (int i = 0; i < supplements; ++i) {
            const int code = ReadInt(1);
            SetEntry(table, code, ReadInt(2));
        }
    }
    if (codes.Size() >= glyphCount) {
        Fail();
    }

    if (charsetOffset >= 0 && charsetOffset <= 2) {
        if (codes.Size() >= CharsetLimits[charsetOffset]) {
            Fail();
        }
        for (int i = 1; i <= codes.Size(); ++i) {
            CTranslationEntry& entry = table[codes[i - 1]];
            entry.Valid = ImportGlyphNameToUnicode(KV::CString(PredefinedCharsetName(charsetOffset, i)),
                GetImportGlyphNameTable(), zapfDingbats, entry);
        }
        return;
    }
    KV::CArray<int> sids; // sids[i] names glyph i + 1
    position = charsetOffset;
    const int charsetFormat = ReadInt(1);
    const int wanted = glyphCount - 1;
    if (charsetFormat == 0) {
        for (int i = 0; i < wanted; ++i) {
            sids.Add(ReadInt(2));
        }
    } else if (charsetFormat == 1 || charsetFormat == 2) {
        while (sids.Size() < wanted) {
            const int first = ReadInt(2);
            const int left = ReadInt(charsetFormat == 1 ? 1 : 2);
            for (int k = 0; k <= left; ++k) {
                sids.Add(first + k);
            }
        }
    } else {
        Fail();
    }
    if (sids.Size() != wanted) {
        Fail();
    }
    for (int i = 0; i < codes.Size(); ++i) {
        SetEntry(table, codes[i], sids[i]);
    }
}

} // namespace Import
