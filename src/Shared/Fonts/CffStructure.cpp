// INDEXes, DICTs and charsets of a CFF program (see CffStructure.h).
#include "Shared/Fonts/CffStructure.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <string>

// Operands and their real flags run in parallel, as ReadDict adds to both for each number. The
// count must match exactly, and an operand written as a real is refused even when its value is
// whole, such as 3.0.
bool CCffStructure::CDictEntry::HasIntegers(std::size_t count) const
{
    if (operands.size() != count) {
        return false;
    }
    for (bool real : reals) {
        if (real) {
            return false;
        }
    }
    return true;
}

// The bytes are not copied, so they must outlive this object. Null data counts as size 0, which
// makes every read through U8 fail. The size is capped so that positions fit an int; the oversize
// check waits for the body because Fail uses error and fontName.
CCffStructure::CCffStructure(const std::uint8_t* data, std::size_t size, const KV::CError& error,
    const KV::CUnicodeString& fontName)
    : data(data), size(data == nullptr ? 0 : static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max()))),
      error(error), fontName(fontName)
{
    if (data != nullptr && size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        Fail();
    }
}

// Callers go straight on after this call, often to the very read the check guards, so they depend
// on it not returning.
void CCffStructure::Fail() const
{
    KV::GenerateCheck(error, fontName);
}

// U16 and Offset read through here, so their bounds are checked byte by byte against the whole
// program, not against the structure being read.
int CCffStructure::U8(int at) const
{
    if (at < 0 || at >= size) {
        Fail();
    }
    return data[at];
}

int CCffStructure::U16(int at) const
{
    return (U8(at) << 8) | U8(at + 1);
}

std::uint32_t CCffStructure::Offset(int at, int width) const
{
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        value = (value << 8) | static_cast<std::uint32_t>(U8(at + i));
    }
    return value;
}

// On return, position is just past the INDEX, ready for whatever follows it. An empty INDEX is its
// two-byte count alone, with no offset size or offsets.
std::vector<CCffStructure::CItem> CCffStructure::ReadIndex(int& position) const
{
    std::vector<CItem> items;
    const int count = U16(position);
    if (count == 0) {
        position += 2;
        return items;
    }
    const int offSize = U8(position + 2);
    if (offSize < 1 || offSize > 4) {
        Fail();
    }
    const long long offsets = static_cast<long long>(position) + 3;
    // Offsets count from 1, so base is the byte before the element data. With position 0, two
    // elements and one-byte offsets 1, 3, 4, base is 3 + 3 - 1 = 5; the elements are [6, 8) and
    // [8, 9), and position becomes 9.
    const long long base = offsets + static_cast<long long>(count + 1) * offSize - 1;
    // All offsets must be there before anything is taken for an element.
    if (base >= size) {
        Fail();
    }
    // The first offset is 1: FreeType reads the first element of a
    // subroutine INDEX from the data's start whatever it says, and that of
    // another INDEX from the offset.
    std::uint32_t previous = Offset(static_cast<int>(offsets), offSize);
    if (previous != 1) {
        Fail();
    }
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        // An offset equal to the one before is allowed and gives an empty element. The sum with
        // base is made in 64 bits, so a large four-byte offset cannot wrap past the check.
        const std::uint32_t next = Offset(static_cast<int>(offsets + static_cast<long long>(i) * offSize), offSize);
        // Elements are in order; the last one ends inside the data.
        if (next < previous || base + next > size) {
            Fail();
        }
        items.push_back(CItem{static_cast<int>(base + previous), static_cast<int>(base + next)});
        previous = next;
    }
    position = items.back().end;
    return items;
}

// Each byte holds two nibbles, high one first: 0x1A 0x5F gives "1.5". On success, at is past the
// byte holding the ending nibble, and a low nibble after an ending high one is ignored.
bool CCffStructure::DecodeReal(const unsigned char* data, int& at, int end, double& value)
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
                // strtod must use up the whole text, which refuses forms such as "1.2.3"; ERANGE
                // refuses values a double cannot hold.
                return stop == text.c_str() + text.size() && errno != ERANGE;
            }
        }
    }
}

std::vector<CCffStructure::CDictEntry> CCffStructure::ReadDict(int start, int end) const
{
    // This check is what lets the loop index data directly below end.
    if (start < 0 || start > end || end > size) {
        Fail();
    }
    std::vector<CDictEntry> dict;
    CDictEntry entry;
    int p = start;
    while (p < end) {
        const int b0 = data[p];
        const int from = p;
        if (b0 <= 21) {
            int op = b0;
            ++p;
            // Two-byte operators are numbered from 1200 so they cannot collide with the one-byte
            // ones: 12 followed by 7 becomes 1207.
            if (b0 == 12) {
                if (p >= end) {
                    Fail();
                }
                op = 1200 + data[p++];
            }
            entry.op = op;
            dict.push_back(std::move(entry));
            // Operands precede their operator, so the next one must start with an empty entry.
            entry = CDictEntry{};
            continue;
        }
        double value = 0;
        bool real = false;
        if (b0 == 28) {
            // U16 checks only the end of the program; this keeps a number from running past the
            // end of its DICT. The longer forms below do the same.
            if (end - p < 3) {
                Fail();
            }
            value = static_cast<std::int16_t>(U16(p + 1));
            p += 3;
        } else if (b0 == 29) {
            if (end - p < 5) {
                Fail();
            }
            value = static_cast<std::int32_t>(Offset(p + 1, 4));
            p += 5;
        } else if (b0 == 30) {
            // A real: its nibbles up to 0xF, read in the C locale whatever the
            // user's locale is.
            ++p;
            if (!DecodeReal(data, p, end, value)) {
                Fail();
            }
            real = true;
        } else if (b0 >= 32 && b0 <= 246) {
            value = b0 - 139;
            p += 1;
        } else if (b0 >= 247 && b0 <= 254) {
            if (end - p < 2) {
                Fail();
            }
            const int b1 = data[p + 1];
            // The two ranges mirror each other around the one-byte values -107..107: 247 0 gives
            // 108 and 250 255 gives 1131, while 251 0 gives -108 and 254 255 gives -1131.
            value = b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108;
            p += 2;
        } else {
            Fail(); // reserved
        }
        entry.operands.push_back(value);
        entry.reals.push_back(real);
        // The encoded bytes are kept too, prefix included, exactly as they stood in the DICT.
        entry.operandBytes.insert(entry.operandBytes.end(), data + from, data + p);
    }
    if (!entry.operands.empty()) {
        Fail(); // operands without their operator
    }
    return dict;
}

// With a repeated operator the first entry wins. The pointer leads into dict and is good only
// while that vector is unchanged.
const CCffStructure::CDictEntry* CCffStructure::Find(const std::vector<CDictEntry>& dict, int op)
{
    for (const CDictEntry& entry : dict) {
        if (entry.op == op) {
            return &entry;
        }
    }
    return nullptr;
}

std::vector<int> CCffStructure::ReadCharset(int offset, int glyphCount) const
{
    if (glyphCount < 1) {
        Fail();
    }
    std::vector<int> ids;
    ids.reserve(static_cast<std::size_t>(glyphCount));
    // Glyph 0 has no entry in the data; its id is always 0, and the entries read start at glyph 1.
    ids.push_back(0);
    int p = offset;
    const int format = U8(p++);
    if (format == 0) {
        while (static_cast<int>(ids.size()) < glyphCount) {
            ids.push_back(U16(p));
            p += 2;
        }
    } else if (format == 1 || format == 2) {
        while (static_cast<int>(ids.size()) < glyphCount) {
            const int first = U16(p);
            // The count excludes the first id, so first 10 with left 2 names 10, 11 and 12. Each
            // range therefore adds at least one glyph, and the loop ends.
            const int left = format == 1 ? U8(p + 2) : U16(p + 2);
            p += format == 1 ? 3 : 4;
            if (left + 1 > glyphCount - static_cast<int>(ids.size())) {
                Fail(); // more glyphs named than the program has
            }
            for (int k = 0; k <= left; ++k) {
                ids.push_back(first + k);
            }
        }
    } else {
        Fail();
    }
    return ids;
}
