// The CFF reader: INDEXes, the Top DICT, the encoding and the charset.
#include "1CFileParser.h"

#include "Shared/Fonts/CffStructure.h"
#include "FontBytes.h"
#include "PFBFileParserTables.h"

#include "kv/Errors.h"

#include <string>

namespace {

const KV::CError cffUnsupportedFont("ERR_EXP_UNSUPPORTED_FONT");

} // namespace

C1CFileParser::C1CFileParser(const unsigned char* data, int size, const KV::CUnicodeString& fontName)
    : data(data), size(size), fontName(fontName)
{
}

void C1CFileParser::Fail() const
{
    KV::GenerateCheck(cffUnsupportedFont, fontName);
}

// Runs read and turns an unsupported-font error without a name into the same error with this
// font's name. An error that already carries a name, or is of another kind, passes through
// unchanged.
template <class F>
void C1CFileParser::WithFontName(F&& read) const
{
    try {
        read();
    } catch (const KV::CCheckException& e) {
        // The byte reader knows no font name: its failures get ours.
        if (e.Error() == cffUnsupportedFont && e.Param(0).IsEmpty()) {
            Fail();
        }
        throw;
    }
}

// Walks the font in file order: header, Name INDEX, Top DICT INDEX, strings. Each ReadIndex call
// moves position on to the end of its INDEX, so the calls cannot be reordered. GetROS and
// GetEncodingGlyphNames work from the members set here and need a completed Parse.
void C1CFileParser::Parse()
{
    if (size <= 0 || data == nullptr) {
        Fail();
    }
    const CCffStructure cff(data, static_cast<std::size_t>(size), cffUnsupportedFont, fontName);
    if (cff.U8(0) != 1) {
        Fail();
    }
    // The header's size is not trusted: the Name INDEX follows the four
    // bytes every version-1 header has.
    position = 4;
    std::vector<CCffStructure::CItem> items = cff.ReadIndex(position);
    if (items.size() != 1) {
        Fail(); // a font set, or no font
    }
    cffFontName.Empty();
    for (int i = items[0].start; i < items[0].end; ++i) {
        if (data[i] == 0) {
            Fail();
        }
        cffFontName += static_cast<char>(data[i]);
    }
    items = cff.ReadIndex(position);
    if (items.size() != 1) {
        Fail();
    }
    // Copied out because items is refilled with the string entries on the next line, while the
    // DICT is read only at the end.
    const CCffStructure::CItem topDict = items[0];
    items = cff.ReadIndex(position);
    // The Global Subr INDEX follows the strings in every program.
    if (position >= size) {
        Fail();
    }
    strings.clear();
    strings.reserve(items.size());
    for (const CCffStructure::CItem& item : items) {
        strings.emplace_back(reinterpret_cast<const char*>(data + item.start), item.end - item.start);
    }
    ParseTopDict(cff.ReadDict(topDict.start, topDict.end));
}

// Keeps the few operators this class uses and skips the others. An operator that is absent leaves
// its member as it was, and a repeated one leaves its last value.
void C1CFileParser::ParseTopDict(const std::vector<CCffStructure::CDictEntry>& dict)
{
    for (const CCffStructure::CDictEntry& entry : dict) {
        switch (entry.op) {
        case 1230: // ROS
            if (!entry.HasIntegers(3)) {
                Fail();
            }
            registrySid = static_cast<std::int32_t>(entry.operands[0]);
            orderingSid = static_cast<std::int32_t>(entry.operands[1]);
            supplement = static_cast<std::int32_t>(entry.operands[2]);
            cidKeyed = true;
            break;
        case 15:
        case 16:
        case 17: {
            if (!entry.HasIntegers(1)) {
                Fail();
            }
            // The conditional below selects the member itself rather than its value, so one
            // assignment serves the charset (15), encoding (16) and CharStrings (17) offsets.
            const auto value = static_cast<std::int32_t>(entry.operands[0]);
            (entry.op == 15 ? charsetOffset : entry.op == 16 ? encodingOffset : charStringsOffset) = value;
            break;
        }
        default:
            break;
        }
    }
}

// Identifiers 0 to 390 are the standard strings; higher ones index the font's own, so 391 is
// strings[0]. In a font with two strings 392 is the last valid one and 393 fails. A pointer into
// strings holds only until the next Parse clears them.
const char* C1CFileParser::StringOfSid(int sid) const
{
    if (sid >= 0 && sid < 391) {
        return CffTables::StandardString(sid);
    }
    const std::size_t index = static_cast<std::size_t>(sid) - 391;
    if (sid < 391 || index >= strings.size()) {
        Fail();
    }
    return strings[index].Ptr();
}

bool C1CFileParser::GetROS(KV::CString& registry, KV::CString& ordering, int& supplementOut) const
{
    KV_ASSERT(position >= 0);
    // A font without the ROS operator answers false and leaves the three outputs untouched.
    if (!cidKeyed) {
        return false;
    }
    registry = StringOfSid(registrySid);
    ordering = StringOfSid(orderingSid);
    supplementOut = supplement;
    return true;
}

// Fills names so that names[glyph] belongs to that glyph, from .notdef at 0 up to codeCount. The
// caller must have checked that codeCount is below glyphCount, since the list read for glyphCount
// glyphs is indexed up to codeCount.
void C1CFileParser::ReadCharsetNames(int glyphCount, int codeCount, std::vector<KV::CString>& names) const
{
    names.assign(1, KV::CString(".notdef"));
    // The values 0 to 2 are numbers of predefined charsets, not positions in the data.
    if (charsetOffset >= 0 && charsetOffset <= 2) {
        const int predefined = CffTables::PredefinedCharsetSize(charsetOffset);
        if (codeCount >= predefined) {
            Fail();
        }
        for (int glyph = 1; glyph <= codeCount; ++glyph) {
            names.emplace_back(CffTables::PredefinedCharsetName(charsetOffset, glyph));
        }
        return;
    }
    const CCffStructure cff(data, static_cast<std::size_t>(size), cffUnsupportedFont, fontName);
    const std::vector<int> sids = cff.ReadCharset(charsetOffset, glyphCount);
    for (int glyph = 1; glyph <= codeCount; ++glyph) {
        names.emplace_back(StringOfSid(sids[static_cast<std::size_t>(glyph)]));
    }
}

void C1CFileParser::GetEncodingGlyphNames(KV::CString names[256]) const
{
    KV_ASSERT(position >= 0);
    if (encodingOffset == 0 || encodingOffset == 1) {
        FillEncodingGlyphNames(encodingOffset == 0 ? PE_Standard : PE_CffExpert, names);
        return;
    }
    for (int code = 0; code < 256; ++code) {
        names[code].Empty();
    }
    WithFontName([&] {
        const CFontBytes bytes(data, static_cast<std::size_t>(size), cffUnsupportedFont);
        if (charStringsOffset <= 0 || charStringsOffset >= size || encodingOffset < 0) {
            Fail();
        }
        // The CharStrings INDEX begins with its two-byte entry count, which is the number of
        // glyphs with .notdef included.
        const int glyphCount = bytes.U16(static_cast<std::size_t>(charStringsOffset));
        CFontByteCursor cursor(bytes);
        cursor.Seek(static_cast<std::size_t>(encodingOffset));
        const int format = cursor.U8();
        std::vector<int> codes; // code of glyph i + 1
        // The low seven bits hold the format and the top bit announces supplements: 0x81 is format
        // 1 followed by supplements.
        if ((format & 0x7F) == 0) {
            const int count = cursor.U8();
            for (int i = 0; i < count; ++i) {
                codes.push_back(cursor.U8());
            }
        } else if ((format & 0x7F) == 1) {
            const int ranges = cursor.U8();
            for (int r = 0; r < ranges; ++r) {
                const int first = cursor.U8();
                // Counts the codes after the first one: first 65 with left 2 gives 65, 66 and 67.
                const int left = cursor.U8();
                // A range running past code 255 names no real code.
                if (first + left > 255) {
                    Fail();
                }
                for (int k = 0; k <= left; ++k) {
                    codes.push_back(first + k);
                }
            }
        } else {
            Fail();
        }
        // The supplements directly follow the main table, so they are read while the cursor stands
        // there. The main table's names are written afterwards and win where both name the same
        // code.
        if ((format & 0x80) != 0) {
            const int supplements = cursor.U8();
            for (int s = 0; s < supplements; ++s) {
                const int code = cursor.U8();
                const int sid = cursor.U16();
                names[code] = StringOfSid(sid);
            }
        }
        const int codeCount = static_cast<int>(codes.size());
        // Glyph 0 takes no code, so a font of 3 glyphs can encode at most 2.
        if (codeCount >= glyphCount) {
            Fail();
        }
        std::vector<KV::CString> glyphNames;
        ReadCharsetNames(glyphCount, codeCount, glyphNames);
        // Glyphs count from 1 here but codes from 0, so codes[0] goes with glyphNames[1]. When a
        // code is listed twice, the later glyph's name stays.
        for (int glyph = 1; glyph <= codeCount; ++glyph) {
            names[codes[static_cast<std::size_t>(glyph - 1)]] = glyphNames[static_cast<std::size_t>(glyph)];
        }
    });
}
