// The CFF reader: INDEXes, the Top DICT, the encoding and the charset.
#include "1CFileParser.h"

#include "FontBytes.h"
#include "PFBFileParserTables.h"

#include "kv/Errors.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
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

void C1CFileParser::Parse()
{
    if (size <= 0 || data == nullptr) {
        Fail();
    }
    WithFontName([this] {
        const CFontBytes bytes(data, static_cast<std::size_t>(size), cffUnsupportedFont);
        if (bytes.U8(0) != 1) {
            Fail();
        }
        // The header's size is not trusted: the Name INDEX follows the four
        // bytes every version-1 header has.
        position = 4;
        std::vector<CIndexItem> items;
        ReadIndex(items);
        if (items.size() != 1) {
            Fail(); // a font set, or no font
        }
        cffFontName.Empty();
        for (int i = items[0].Start; i < items[0].End; ++i) {
            if (data[i] == 0) {
                Fail();
            }
            cffFontName += static_cast<char>(data[i]);
        }
        ReadIndex(items);
        if (items.size() != 1) {
            Fail();
        }
        const CIndexItem topDict = items[0];
        ReadIndex(items);
        strings.clear();
        strings.reserve(items.size());
        for (const CIndexItem& item : items) {
            strings.emplace_back(reinterpret_cast<const char*>(data + item.Start), item.End - item.Start);
        }
        ParseTopDict(topDict);
    });
}

void C1CFileParser::ReadIndex(std::vector<CIndexItem>& items)
{
    items.clear();
    const CFontBytes bytes(data, static_cast<std::size_t>(size), cffUnsupportedFont);
    CFontByteCursor cursor(bytes, static_cast<std::size_t>(position));
    const int count = cursor.U16();
    if (count == 0) {
        position = static_cast<int>(cursor.Position());
        return;
    }
    const int offSize = cursor.U8();
    if (offSize < 1 || offSize > 4) {
        Fail();
    }
    // All offsets must be there before anything is taken for an element.
    bytes.Need(cursor.Position(), static_cast<std::size_t>(count + 1) * static_cast<std::size_t>(offSize));
    const std::size_t base = cursor.Position() + static_cast<std::size_t>(count + 1) * static_cast<std::size_t>(offSize) - 1;
    std::uint32_t previous = cursor.UN(offSize);
    if (previous < 1) {
        Fail();
    }
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::uint32_t next = cursor.UN(offSize);
        // Elements are in order; the last one must end inside the data.
        if (next < previous || base + next >= static_cast<std::size_t>(size)) {
            Fail();
        }
        items.push_back({static_cast<int>(base + previous), static_cast<int>(base + next)});
        previous = next;
    }
    position = items.back().End;
}

bool C1CFileParser::DecodeReal(const unsigned char* data, int& at, int end, double& value)
{
    std::string text;
    for (;;) {
        if (at >= end) {
            return false;
        }
        const int byte = data[at++];
        for (const int nibble : {byte >> 4, byte & 0x0F}) {
            if (nibble <= 9) {
                text += static_cast<char>('0' + nibble);
            } else if (nibble == 0xA) {
                text += '.';
            } else if (nibble == 0xB) {
                text += 'E';
            } else if (nibble == 0xC) {
                text += "E-";
            } else if (nibble == 0xD) {
                return false;
            } else if (nibble == 0xE) {
                text.insert(text.begin(), '-');
            } else {
                // 0xF ends the number. The nibbles give a C-locale number;
                // strtod reads the locale's decimal point, so the text gets it.
                if (text.empty()) {
                    return false;
                }
                const char point = *std::localeconv()->decimal_point;
                for (char& c : text) {
                    if (c == '.') {
                        c = point;
                    }
                }
                char* stop = nullptr;
                errno = 0;
                value = std::strtod(text.c_str(), &stop);
                return stop == text.c_str() + text.size() && errno != ERANGE;
            }
        }
    }
}

void C1CFileParser::ParseTopDict(const CIndexItem& dict)
{
    std::vector<COperand> operands;
    const auto integers = [&](std::size_t count) {
        if (operands.size() != count) {
            Fail();
        }
        for (const COperand& operand : operands) {
            if (operand.Real) {
                Fail();
            }
        }
    };
    int at = dict.Start;
    while (at < dict.End) {
        const int b0 = data[at++];
        if (b0 == 28 || b0 == 29) {
            const int width = b0 == 28 ? 2 : 4;
            if (dict.End - at < width) {
                Fail();
            }
            std::uint32_t value = 0;
            for (int i = 0; i < width; ++i) {
                value = (value << 8) | data[at++];
            }
            const std::int32_t signedValue = width == 2 ? static_cast<std::int16_t>(value) : static_cast<std::int32_t>(value);
            operands.push_back({false, signedValue, static_cast<double>(signedValue)});
        } else if (b0 == 30) {
            double value = 0;
            if (!DecodeReal(data, at, dict.End, value)) {
                Fail();
            }
            operands.push_back({true, 0, value});
        } else if (b0 >= 32 && b0 <= 246) {
            operands.push_back({false, b0 - 139, static_cast<double>(b0 - 139)});
        } else if (b0 >= 247 && b0 <= 254) {
            if (at >= dict.End) {
                Fail();
            }
            const int b1 = data[at++];
            const int value = b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108;
            operands.push_back({false, value, static_cast<double>(value)});
        } else if (b0 == 255) {
            Fail();
        } else {
            // An operator: 0 to 27 and 31; 12 escapes to a second byte.
            int op = b0;
            if (b0 == 12) {
                if (at >= dict.End) {
                    Fail();
                }
                op = 1200 + data[at++];
            }
            switch (op) {
            case 1230: // ROS
                integers(3);
                registrySid = operands[0].Int;
                orderingSid = operands[1].Int;
                supplement = operands[2].Int;
                cidKeyed = true;
                break;
            case 15:
                integers(1);
                charsetOffset = operands[0].Int;
                break;
            case 16:
                integers(1);
                encodingOffset = operands[0].Int;
                break;
            case 17:
                integers(1);
                charStringsOffset = operands[0].Int;
                break;
            default:
                break;
            }
            operands.clear();
        }
    }
}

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
    if (!cidKeyed) {
        return false;
    }
    registry = StringOfSid(registrySid);
    ordering = StringOfSid(orderingSid);
    supplementOut = supplement;
    return true;
}

void C1CFileParser::ReadCharsetNames(int glyphCount, int codeCount, std::vector<KV::CString>& names) const
{
    names.assign(1, KV::CString(".notdef"));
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
    const CFontBytes bytes(data, static_cast<std::size_t>(size), cffUnsupportedFont);
    CFontByteCursor cursor(bytes);
    cursor.Seek(static_cast<std::size_t>(charsetOffset));
    const int format = cursor.U8();
    const int wanted = glyphCount - 1;
    std::vector<int> sids;
    sids.reserve(static_cast<std::size_t>(wanted));
    if (format == 0) {
        while (static_cast<int>(sids.size()) < wanted) {
            sids.push_back(cursor.U16());
        }
    } else if (format == 1 || format == 2) {
        while (static_cast<int>(sids.size()) < wanted) {
            const int first = cursor.U16();
            const int left = format == 1 ? cursor.U8() : cursor.U16();
            if (left + 1 > wanted - static_cast<int>(sids.size())) {
                Fail(); // more glyphs named than the font has
            }
            for (int k = 0; k <= left; ++k) {
                sids.push_back(first + k);
            }
        }
    } else {
        Fail();
    }
    for (int glyph = 1; glyph <= codeCount; ++glyph) {
        names.emplace_back(StringOfSid(sids[static_cast<std::size_t>(glyph - 1)]));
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
        const int glyphCount = bytes.U16(static_cast<std::size_t>(charStringsOffset));
        CFontByteCursor cursor(bytes);
        cursor.Seek(static_cast<std::size_t>(encodingOffset));
        const int format = cursor.U8();
        std::vector<int> codes; // code of glyph i + 1
        if ((format & 0x7F) == 0) {
            const int count = cursor.U8();
            for (int i = 0; i < count; ++i) {
                codes.push_back(cursor.U8());
            }
        } else if ((format & 0x7F) == 1) {
            const int ranges = cursor.U8();
            for (int r = 0; r < ranges; ++r) {
                const int first = cursor.U8();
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
        if ((format & 0x80) != 0) {
            const int supplements = cursor.U8();
            for (int s = 0; s < supplements; ++s) {
                const int code = cursor.U8();
                const int sid = cursor.U16();
                names[code] = StringOfSid(sid);
            }
        }
        const int codeCount = static_cast<int>(codes.size());
        if (codeCount >= glyphCount) {
            Fail();
        }
        std::vector<KV::CString> glyphNames;
        ReadCharsetNames(glyphCount, codeCount, glyphNames);
        for (int glyph = 1; glyph <= codeCount; ++glyph) {
            names[codes[static_cast<std::size_t>(glyph - 1)]] = glyphNames[static_cast<std::size_t>(glyph)];
        }
    });
}
