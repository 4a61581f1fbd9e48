// The CFF subsetter (see CFFSubset.h).
#include "CFFSubset.h"

#include "Shared/Fonts/CffStructure.h"
#include "Shared/Fonts/FontTablesData.h"
#include "PFBFileParserTables.h"

#include "kv/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <map>
#include <tuple>
#include <unordered_map>

namespace {

const KV::CError cffSubsetUnsupported("ERR_EXP_UNSUPPORTED_FONT");

// The operators whose operands are offsets this subsetter rewrites.
constexpr int OpCharset = 15;
constexpr int OpEncoding = 16;
constexpr int OpCharStrings = 17;
constexpr int OpPrivate = 18;
constexpr int OpSubrs = 19;
constexpr int OpRos = 1230;
constexpr int OpCidCount = 1234;
constexpr int OpFdArray = 1236;
constexpr int OpFdSelect = 1237;

// The bias added to a subroutine number (Type 2 charstrings).
int subrBias(std::size_t count)
{
    return count < 1240 ? 107 : count < 33900 ? 1131 : 32768;
}

void put16(std::vector<std::uint8_t>& out, int v)
{
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
    }
}

// An INDEX of the items, with 4-byte offsets.
void putIndex(std::vector<std::uint8_t>& out, const std::vector<std::vector<std::uint8_t>>& items)
{
    put16(out, static_cast<int>(items.size()));
    if (items.empty()) {
        return;
    }
    out.push_back(4);
    std::uint32_t offset = 1;
    put32(out, offset);
    for (const auto& item : items) {
        offset += static_cast<std::uint32_t>(item.size());
        put32(out, offset);
    }
    for (const auto& item : items) {
        out.insert(out.end(), item.begin(), item.end());
    }
}

// A DICT operand as five bytes, so that a DICT's size does not depend on the
// offsets it holds.
void putFixedInt(std::vector<std::uint8_t>& out, int v)
{
    out.push_back(29);
    put32(out, static_cast<std::uint32_t>(v));
}

void putOperator(std::vector<std::uint8_t>& out, int op)
{
    if (op >= 1200) {
        out.push_back(12);
        out.push_back(static_cast<std::uint8_t>(op - 1200));
    } else {
        out.push_back(static_cast<std::uint8_t>(op));
    }
}

// A Type 2 charstring integer in its shortest form.
void putCharStringInt(std::vector<std::uint8_t>& out, int v)
{
    if (v >= -107 && v <= 107) {
        out.push_back(static_cast<std::uint8_t>(v + 139));
    } else if (v >= 108 && v <= 1131) {
        out.push_back(static_cast<std::uint8_t>((v - 108) / 256 + 247));
        out.push_back(static_cast<std::uint8_t>((v - 108) % 256));
    } else if (v >= -1131 && v <= -108) {
        out.push_back(static_cast<std::uint8_t>((-v - 108) / 256 + 251));
        out.push_back(static_cast<std::uint8_t>((-v - 108) % 256));
    } else {
        out.push_back(28);
        out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
}

} // namespace

struct CCffFontProgram::CWalk {
    // A charstring: a glyph's (0, 0, glyph), a global subroutine (1, 0,
    // index) or a local one (2, font DICT, index).
    using CSource = std::tuple<int, int, int>;
    // A subroutine call: the bytes of its number, which subroutines it calls
    // (global or the font DICT's) and the one it calls.
    struct CCall {
        int end = 0;
        bool global = false;
        int fd = 0;
        int index = 0;
    };
    struct COperand {
        CSource source;
        int start = 0;
        int end = 0;
    };
    std::vector<bool> usedGlobal;
    std::vector<std::vector<bool>> usedLocal;
    std::vector<double> stack;
    std::vector<COperand> operands; // where each number of the stack was written
    int stems = 0;
    bool masked = false; // the hint mask is made: no hints are added
    int steps = 0;
    bool ended = false;
    // A charstring computed a number the subroutine calls may take: every
    // subroutine is kept.
    bool computed = false;
    // The calls of each charstring by the start of their number.
    std::map<CSource, std::map<int, CCall>> calls;
    // A call whose number cannot be rewritten where it stands (written in
    // another charstring, or one call reaching the local subroutines of two
    // font DICTs): the subroutines keep their numbers.
    bool fixedNumbers = false;
    std::vector<int> accentParts; // StandardEncoding codes of a seac-like endchar
};


CCffFontProgram::CCffFontProgram(const std::vector<std::uint8_t>& bytes, const KV::CUnicodeString& fontName)
    : data(bytes), fontName(fontName)
{
    if (data.size() < 4 || data[0] != 1) {
        Fail();
    }
    int position = U8(2);
    nameIndex.start = position;
    if (ReadIndex(position).size() != 1) {
        Fail();
    }
    nameIndex.end = position;
    const std::vector<CItem> topDicts = ReadIndex(position);
    if (topDicts.size() != 1) {
        Fail();
    }
    top = ReadDict(topDicts[0].start, topDicts[0].end);
    stringIndex.start = position;
    strings = ReadIndex(position);
    stringIndex.end = position;
    globalSubrs = ReadIndex(position);

    const CDictEntry* charStringsEntry = CCffStructure::Find(top, OpCharStrings);
    if (charStringsEntry == nullptr || !charStringsEntry->HasIntegers(1)) {
        Fail();
    }
    int at = DataOperand(charStringsEntry->operands[0], data.size());
    charStrings = ReadIndex(at);
    const int count = static_cast<int>(charStrings.size());
    if (count < 1) {
        Fail();
    }
    const CDictEntry* ros = CCffStructure::Find(top, OpRos);
    if (ros != nullptr && !ros->HasIntegers(3)) {
        Fail();
    }
    cidKeyed = ros != nullptr;
    // Only Type 2 charstrings are walked.
    if (const CDictEntry* type = CCffStructure::Find(top, 1206); type != nullptr && (type->operands.size() != 1 || type->operands[0] != 2)) {
        Fail();
    }

    // The charset: glyph 0 is .notdef (CID 0).
    charset.assign(1, 0);
    const CDictEntry* charsetEntry = CCffStructure::Find(top, OpCharset);
    // A charset operator of other than one operand is refused: FreeType
    // takes its first as the offset, and naming the glyphs otherwise than
    // the face draws them would put other glyphs into a subset.
    if (charsetEntry != nullptr && !charsetEntry->HasIntegers(1)) {
        Fail();
    }
    const int charsetOffset = charsetEntry != nullptr ? DataOperand(charsetEntry->operands[0], data.size()) : 0;
    if (charsetOffset == 0) {
        // ISOAdobe: glyph i has SID i.
        if (cidKeyed || count > 229) {
            Fail();
        }
        for (int i = 1; i < count; ++i) {
            charset.push_back(i);
        }
    } else if (charsetOffset <= 2) {
        Fail(); // the expert charsets: no OpenType face has them
    } else {
        charset = Reader().ReadCharset(charsetOffset, count);
    }

    if (cidKeyed) {
        // A CID named twice is refused: FreeType draws it by the first glyph
        // that has it, which a subset may leave out. A range's CIDs end at
        // 65535.
        std::vector<bool> named(0x10000, false);
        for (const int cid : charset) {
            if (cid > 0xFFFF || named[static_cast<std::size_t>(cid)]) {
                Fail();
            }
            named[static_cast<std::size_t>(cid)] = true;
        }
        const CDictEntry* fdArray = CCffStructure::Find(top, OpFdArray);
        const CDictEntry* select = CCffStructure::Find(top, OpFdSelect);
        if (fdArray == nullptr || select == nullptr || fdArray->operands.size() != 1 || select->operands.size() != 1) {
            Fail();
        }
        int p = DataOperand(fdArray->operands[0], data.size());
        for (const CItem& dict : ReadIndex(p)) {
            fontDicts.push_back(ReadDict(dict.start, dict.end));
            privates.push_back(ReadPrivate(fontDicts.back()));
        }
        if (fontDicts.empty()) {
            Fail();
        }
        p = DataOperand(select->operands[0], data.size());
        const int format = U8(p++);
        if (format == 0) {
            for (int i = 0; i < count; ++i) {
                fdSelect.push_back(static_cast<std::uint8_t>(U8(p + i)));
            }
        } else if (format == 3) {
            const int ranges = U16(p);
            p += 2;
            fdSelect.assign(static_cast<std::size_t>(count), 0);
            // The ranges start at glyph 0 and ascend; ranges otherwise (which
            // readers search each their own way) are refused.
            if (ranges < 1 || U16(p) != 0) {
                Fail();
            }
            for (int r = 0; r < ranges; ++r) {
                const int first = U16(p + r * 3);
                const int fd = U8(p + r * 3 + 2);
                const int next = U16(p + (r + 1) * 3);
                if (next <= first) {
                    Fail();
                }
                for (int g = first; g < next && g < count; ++g) {
                    fdSelect[static_cast<std::size_t>(g)] = static_cast<std::uint8_t>(fd);
                }
            }
        } else {
            Fail();
        }
        for (std::uint8_t fd : fdSelect) {
            if (fd >= fontDicts.size()) {
                Fail();
            }
        }
    } else {
        privates.push_back(ReadPrivate(top));
    }
}

void CCffFontProgram::Fail() const
{
    KV::GenerateCheck(cffSubsetUnsupported, fontName);
}

int CCffFontProgram::U8(int at) const
{
    if (at < 0 || static_cast<std::size_t>(at) >= data.size()) {
        Fail();
    }
    return data[static_cast<std::size_t>(at)];
}

int CCffFontProgram::U16(int at) const
{
    return (U8(at) << 8) | U8(at + 1);
}

int CCffFontProgram::DataOperand(double value, std::size_t limit) const
{
    // Positions are ints: no limit goes past the largest.
    const double most = static_cast<double>(std::min<std::size_t>(limit, std::numeric_limits<int>::max()));
    if (!std::isfinite(value) || value < 0 || value > most || value != std::floor(value)) {
        Fail();
    }
    return static_cast<int>(value);
}

CCffStructure CCffFontProgram::Reader() const
{
    return CCffStructure(data.data(), data.size(), cffSubsetUnsupported, fontName);
}

std::vector<CCffFontProgram::CItem> CCffFontProgram::ReadIndex(int& position) const
{
    return Reader().ReadIndex(position);
}

std::vector<CCffFontProgram::CDictEntry> CCffFontProgram::ReadDict(int start, int end) const
{
    std::vector<CDictEntry> dict = Reader().ReadDict(start, end);
    // An operator given twice is refused: FreeType takes the last, and the
    // subset would be read by the first.
    std::set<int> operators;
    for (const CDictEntry& entry : dict) {
        if (!operators.insert(entry.op).second) {
            Fail();
        }
    }
    return dict;
}

CCffFontProgram::CPrivate CCffFontProgram::ReadPrivate(const std::vector<CDictEntry>& dict) const
{
    CPrivate own;
    const CDictEntry* entry = CCffStructure::Find(dict, OpPrivate);
    if (entry == nullptr) {
        return own;
    }
    if (entry->operands.size() != 2) {
        Fail();
    }
    const int start = DataOperand(entry->operands[1], data.size());
    const int size = DataOperand(entry->operands[0], data.size() - static_cast<std::size_t>(start));
    own.entries = ReadDict(start, start + size);
    if (const CDictEntry* subrs = CCffStructure::Find(own.entries, OpSubrs)) {
        if (subrs->operands.size() != 1) {
            Fail();
        }
        // The Subrs offset counts from the Private DICT's start.
        int at = start + DataOperand(subrs->operands[0], data.size() - static_cast<std::size_t>(start));
        own.subrs = ReadIndex(at);
    }
    return own;
}

KV::CString CCffFontProgram::GetGlyphName(int glyph) const
{
    if (cidKeyed || glyph < 0 || glyph >= GetGlyphCount()) {
        return {};
    }
    const int sid = charset[static_cast<std::size_t>(glyph)];
    if (sid < FontTablesData::CffStandardStringCount) {
        return FontTablesData::CffStandardStrings[sid];
    }
    const std::size_t index = static_cast<std::size_t>(sid - FontTablesData::CffStandardStringCount);
    if (index >= strings.size()) {
        Fail();
    }
    const CItem& item = strings[index];
    return KV::CString(reinterpret_cast<const char*>(data.data()) + item.start, item.end - item.start);
}

int CCffFontProgram::GetCid(int glyph) const
{
    if (glyph < 0 || glyph >= GetGlyphCount()) {
        return -1;
    }
    return cidKeyed ? charset[static_cast<std::size_t>(glyph)] : glyph;
}

int CCffFontProgram::FontDictOf(int glyph) const
{
    return cidKeyed ? fdSelect[static_cast<std::size_t>(glyph)] : 0;
}

void CCffFontProgram::Walk(CWalk& walk, const CItem& charString, int fd, int depth, const CWalk::CSource& self) const
{
    // Type 2 charstrings nest subroutines ten deep at most.
    if (depth > 10) {
        Fail();
    }
    const CPrivate& own = privates[static_cast<std::size_t>(fd)];
    // A byte of the charstring: a number or a mask cut at its end is not read
    // from the bytes after it (FreeType refuses the glyph).
    const auto byteAt = [&](int at) {
        if (at >= charString.end) {
            Fail();
        }
        return U8(at);
    };
    const auto push = [&](double value, int start, int end) {
        walk.stack.push_back(value);
        walk.operands.push_back({self, start, end});
    };
    const auto clear = [&walk] {
        walk.stack.clear();
        walk.operands.clear();
    };
    int p = charString.start;
    while (p < charString.end && !walk.ended) {
        if (++walk.steps > 1000000) {
            Fail();
        }
        const int b0 = U8(p);
        if (b0 == 28) {
            push(static_cast<std::int16_t>((byteAt(p + 1) << 8) | byteAt(p + 2)), p, p + 3);
            p += 3;
        } else if (b0 >= 32 && b0 <= 246) {
            push(b0 - 139, p, p + 1);
            p += 1;
        } else if (b0 >= 247 && b0 <= 250) {
            push((b0 - 247) * 256 + byteAt(p + 1) + 108, p, p + 2);
            p += 2;
        } else if (b0 >= 251 && b0 <= 254) {
            push(-(b0 - 251) * 256 - byteAt(p + 1) - 108, p, p + 2);
            p += 2;
        } else if (b0 == 255) {
            // A 16.16 fixed number, signed like every operand: only offsets
            // and sizes must be whole and within the data.
            const std::uint32_t bits = (static_cast<std::uint32_t>(byteAt(p + 1)) << 24)
                | (static_cast<std::uint32_t>(byteAt(p + 2)) << 16) | (static_cast<std::uint32_t>(byteAt(p + 3)) << 8)
                | static_cast<std::uint32_t>(byteAt(p + 4));
            push(static_cast<std::int32_t>(bits) / 65536.0, p, p + 5);
            p += 5;
        } else if (b0 == 1 || b0 == 3 || b0 == 18 || b0 == 23) {
            // Hints are never added once the hint mask is made (by the first
            // hintmask, or all hints by the first move), as FreeType reads
            // them: the stem operator is passed over and its operands stay.
            if (!walk.masked) {
                walk.stems += static_cast<int>(walk.stack.size()) / 2;
                clear();
            }
            ++p;
        } else if (b0 == 19 || b0 == 20) {
            // hintmask, cntrmask: operands before one are vertical stems,
            // but once the mask is made FreeType passes over a mask after
            // two operands or more (no mask bytes follow it for it, the
            // operands stay). The mask takes a bit of each hint.
            if (walk.masked && walk.stack.size() > 1) {
                ++p;
                continue;
            }
            walk.stems += static_cast<int>(walk.stack.size()) / 2;
            clear();
            if (b0 == 19) {
                walk.masked = true;
            }
            const int bytes = (walk.stems + 7) / 8;
            if (bytes > 0) {
                byteAt(p + bytes);
            }
            p += 1 + bytes;
        } else if ((b0 >= 4 && b0 <= 8) || b0 == 21 || b0 == 22 || (b0 >= 24 && b0 <= 27) || b0 == 30 || b0 == 31) {
            // Drawing makes the mask of all hints where none was read.
            walk.masked = true;
            clear();
            ++p;
        } else if (b0 == 10 || b0 == 29) {
            if (walk.stack.empty()) {
                Fail();
            }
            const bool global = b0 == 29;
            const std::vector<CItem>& subrs = global ? globalSubrs : own.subrs;
            const int index = static_cast<int>(walk.stack.back()) + subrBias(subrs.size());
            const CWalk::COperand number = walk.operands.back();
            walk.stack.pop_back();
            walk.operands.pop_back();
            if (index < 0 || static_cast<std::size_t>(index) >= subrs.size()) {
                Fail();
            }
            // The call's number is rewritten where it stands, just before it.
            if (number.source != self || number.end != p) {
                walk.fixedNumbers = true;
            } else {
                const auto [call, added] = walk.calls[self].emplace(number.start, CWalk::CCall{number.end, global, fd, index});
                if (!added && !global && call->second.fd != fd) {
                    walk.fixedNumbers = true;
                }
            }
            std::vector<bool>& used = global ? walk.usedGlobal : walk.usedLocal[static_cast<std::size_t>(fd)];
            used[static_cast<std::size_t>(index)] = true;
            Walk(walk, subrs[static_cast<std::size_t>(index)], fd, depth + 1,
                CWalk::CSource(global ? 1 : 2, global ? 0 : fd, index));
            ++p;
        } else if (b0 == 11) {
            return; // return
        } else if (b0 == 14) {
            EndChar(walk);
            return;
        } else if (b0 == 12) {
            const int b1 = byteAt(p + 1);
            // Flex (34 to 37) and the hint replacement of dotsection (0) only
            // draw; the others compute and store numbers.
            if (b1 != 0 && (b1 < 34 || b1 > 37)) {
                walk.computed = true;
            }
            if (b1 >= 34 && b1 <= 37) {
                walk.masked = true;
            }
            clear();
            p += 2;
        } else {
            clear();
            ++p;
        }
    }
    // A glyph's own charstring that ends without endchar ends as if it had
    // one, as FreeType draws it: an accented glyph's parts included.
    if (depth == 0 && !walk.ended) {
        EndChar(walk);
    }
}

void CCffFontProgram::EndChar(CWalk& walk)
{
    // endchar with four more operands builds an accented glyph of two
    // StandardEncoding characters, as seac did.
    if (walk.stack.size() >= 4) {
        walk.accentParts.push_back(static_cast<int>(walk.stack[walk.stack.size() - 2]));
        walk.accentParts.push_back(static_cast<int>(walk.stack[walk.stack.size() - 1]));
    }
    walk.ended = true;
}

std::vector<std::uint8_t> CCffFontProgram::Subset(const std::set<int>& glyphs, std::vector<int>& kept) const
{
    const int count = GetGlyphCount();
    kept.assign(1, 0);
    for (int g : glyphs) {
        if (g > 0 && g < count) {
            kept.push_back(g);
        }
    }
    const CWalk walk = WalkGlyphs(kept);
    std::sort(kept.begin(), kept.end());
    return Build(kept, walk, false);
}

std::vector<std::uint8_t> CCffFontProgram::ByCode(const std::vector<int>& glyphs) const
{
    const int count = GetGlyphCount();
    if (glyphs.empty() || glyphs[0] != 0
        || std::any_of(glyphs.begin(), glyphs.end(), [count](int g) { return g < 0 || g >= count; })) {
        KV_INTERNAL_ERROR();
    }
    std::vector<int> order = glyphs;
    const CWalk walk = WalkGlyphs(order);
    return Build(order, walk, true);
}

CCffFontProgram::CWalk CCffFontProgram::WalkGlyphs(std::vector<int>& glyphs) const
{
    const int count = GetGlyphCount();
    CWalk walk;
    walk.usedGlobal.assign(globalSubrs.size(), false);
    for (const CPrivate& own : privates) {
        walk.usedLocal.emplace_back(own.subrs.size(), false);
    }
    // The parts of accented glyphs are kept too, found by their names in a
    // map made the first time a part is looked up. A part whose name two
    // glyphs have is refused: FreeType takes the first glyph of the name,
    // which a program by code may put after the other (-1 marks the name).
    KV::CString standard[256];
    FillEncodingGlyphNames(0, standard);
    std::unordered_map<std::string, int> glyphOfName;
    std::vector<bool> present(static_cast<std::size_t>(count), false);
    for (int g : glyphs) {
        present[static_cast<std::size_t>(g)] = true;
    }
    std::vector<bool> walked(static_cast<std::size_t>(count), false);
    // The list grows by the parts found while it is walked.
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const int g = glyphs[i];
        if (walked[static_cast<std::size_t>(g)]) {
            continue;
        }
        walked[static_cast<std::size_t>(g)] = true;
        walk.stack.clear();
        walk.operands.clear();
        walk.stems = 0;
        walk.masked = false;
        // The step limit bounds one glyph's walk (subroutines called over and
        // over could make it run for good); a large subset walks many glyphs.
        walk.steps = 0;
        walk.ended = false;
        walk.accentParts.clear();
        Walk(walk, charStrings[static_cast<std::size_t>(g)], FontDictOf(g), 0, CWalk::CSource(0, 0, g));
        for (int code : walk.accentParts) {
            if (code < 0 || code > 255 || standard[code].IsEmpty() || cidKeyed) {
                continue;
            }
            if (glyphOfName.empty()) {
                for (int other = 0; other < count; ++other) {
                    if (const auto [at, added] = glyphOfName.emplace(GetGlyphName(other).Ptr(), other); !added) {
                        at->second = -1;
                    }
                }
            }
            const auto part = glyphOfName.find(standard[code].Ptr());
            if (part != glyphOfName.end() && part->second < 0) {
                Fail();
            }
            if (part != glyphOfName.end() && !present[static_cast<std::size_t>(part->second)]) {
                present[static_cast<std::size_t>(part->second)] = true;
                glyphs.push_back(part->second);
            }
        }
    }
    return walk;
}

std::vector<std::uint8_t> CCffFontProgram::Build(const std::vector<int>& kept, const CWalk& walk, bool byCode) const
{
    // An INDEX counts its items in two bytes.
    if (kept.size() > 0xFFFF) {
        Fail();
    }
    // A CID-keyed program by code takes the codes as its CIDs, under the
    // collection Identity-H names.
    const bool renumbered = byCode && cidKeyed;

    auto itemBytes = [this](const CItem& item) {
        return std::vector<std::uint8_t>(data.begin() + item.start, data.begin() + item.end);
    };
    // The font DICTs the kept glyphs use, in order, and their new numbers.
    std::vector<int> fdOf(privates.size(), -1);
    std::vector<std::size_t> keptFds;
    for (int g : kept) {
        const std::size_t fd = static_cast<std::size_t>(FontDictOf(g));
        if (fdOf[fd] < 0) {
            fdOf[fd] = 0;
        }
    }
    for (std::size_t fd = 0; fd < privates.size(); ++fd) {
        if (fdOf[fd] >= 0) {
            fdOf[fd] = static_cast<int>(keptFds.size());
            keptFds.push_back(fd);
        }
    }
    // Only the subroutines the kept glyphs reach are kept, renumbered in
    // their order, and each call's number rewritten; unless the numbers
    // cannot be rewritten where they stand or a charstring computes numbers:
    // then every subroutine keeps its number, those no kept glyph calls
    // emptied.
    const bool renumber = !walk.computed && !walk.fixedNumbers;
    auto numbering = [](const std::vector<bool>& used) {
        std::vector<int> number(used.size(), -1);
        int next = 0;
        for (std::size_t i = 0; i < used.size(); ++i) {
            if (used[i]) {
                number[i] = next++;
            }
        }
        return std::make_pair(number, next);
    };
    const std::pair<std::vector<int>, int> globalNumbers = numbering(walk.usedGlobal);
    std::vector<std::pair<std::vector<int>, int>> localNumbers;
    for (const std::vector<bool>& used : walk.usedLocal) {
        localNumbers.push_back(numbering(used));
    }
    // A charstring's bytes with its calls' numbers rewritten.
    auto charStringBytes = [&](const CItem& item, const CWalk::CSource& source) {
        const auto found = renumber ? walk.calls.find(source) : walk.calls.end();
        if (found == walk.calls.end()) {
            return itemBytes(item);
        }
        std::vector<std::uint8_t> out;
        int at = item.start;
        for (const auto& [start, call] : found->second) {
            out.insert(out.end(), data.begin() + at, data.begin() + start);
            const auto& [number, count] = call.global ? globalNumbers : localNumbers[static_cast<std::size_t>(call.fd)];
            putCharStringInt(out, number[static_cast<std::size_t>(call.index)] - subrBias(static_cast<std::size_t>(count)));
            at = call.end;
        }
        out.insert(out.end(), data.begin() + at, data.begin() + item.end);
        return out;
    };
    // A subroutine no kept glyph calls becomes a bare return (or is left out
    // when renumbered), and so does one without bytes, which runs as one:
    // FreeType refuses a program whose last INDEX has no data, as the
    // subset's last Subrs could otherwise be.
    auto subrsOf = [&](const std::vector<CItem>& subrs, const std::vector<bool>& used, int kind, int fd) {
        std::vector<std::vector<std::uint8_t>> out;
        for (std::size_t i = 0; i < subrs.size(); ++i) {
            if (renumber && !used[i]) {
                continue;
            }
            const bool keepBytes = (used[i] || walk.computed) && subrs[i].end > subrs[i].start;
            out.push_back(keepBytes ? charStringBytes(subrs[i], CWalk::CSource(kind, fd, static_cast<int>(i)))
                                    : std::vector<std::uint8_t>{11});
        }
        return out;
    };
    // A DICT with the given operators' operands replaced (each a fixed-size
    // integer) and the dropped ones left out. A replaced operator the DICT
    // lacks is added after the others: its default (the ISOAdobe charset
    // above all) does not fit the subset.
    auto dictBytes = [](const std::vector<CDictEntry>& dict, const std::vector<std::pair<int, std::vector<int>>>& replaced,
                         std::initializer_list<int> dropped) {
        std::vector<std::uint8_t> out;
        for (const CDictEntry& entry : dict) {
            if (std::find(dropped.begin(), dropped.end(), entry.op) != dropped.end()) {
                continue;
            }
            const auto found = std::find_if(
                replaced.begin(), replaced.end(), [&](const auto& r) { return r.first == entry.op; });
            if (found != replaced.end()) {
                for (int v : found->second) {
                    putFixedInt(out, v);
                }
            } else {
                out.insert(out.end(), entry.operandBytes.begin(), entry.operandBytes.end());
            }
            putOperator(out, entry.op);
        }
        for (const auto& [op, operands] : replaced) {
            if (CCffStructure::Find(dict, op) == nullptr) {
                for (int v : operands) {
                    putFixedInt(out, v);
                }
                putOperator(out, op);
            }
        }
        return out;
    };

    // The parts after the Top DICT, each placed at a known offset.
    std::vector<std::uint8_t> globals;
    putIndex(globals, subrsOf(globalSubrs, walk.usedGlobal, 1, 0));
    std::vector<std::uint8_t> charsetBytes{0};
    for (std::size_t i = 1; i < kept.size(); ++i) {
        put16(charsetBytes, renumbered ? static_cast<int>(i) : charset[static_cast<std::size_t>(kept[i])]);
    }
    std::vector<std::uint8_t> selectBytes;
    if (cidKeyed) {
        selectBytes.push_back(0);
        for (int g : kept) {
            selectBytes.push_back(static_cast<std::uint8_t>(fdOf[fdSelect[static_cast<std::size_t>(g)]]));
        }
    }
    std::vector<std::vector<std::uint8_t>> keptStrings;
    for (int g : kept) {
        keptStrings.push_back(charStringBytes(charStrings[static_cast<std::size_t>(g)], CWalk::CSource(0, 0, g)));
    }
    std::vector<std::uint8_t> charStringsBytes;
    putIndex(charStringsBytes, keptStrings);
    // Each Private DICT of a kept font DICT with its subroutines right after it.
    std::vector<std::vector<std::uint8_t>> privateDicts;
    std::vector<std::vector<std::uint8_t>> privateSubrs;
    for (const std::size_t i : keptFds) {
        const CPrivate& own = privates[i];
        std::vector<std::uint8_t> subrs;
        const bool hasSubrs = !own.subrs.empty();
        if (hasSubrs) {
            std::vector<std::vector<std::uint8_t>> reached = subrsOf(own.subrs, walk.usedLocal[i], 2, static_cast<int>(i));
            // None reached: one bare return all the same, so that the Private
            // DICT is not left empty at the end of the program (FreeType
            // refuses that).
            if (reached.empty()) {
                reached.push_back({11});
            }
            putIndex(subrs, reached);
        }
        std::vector<std::uint8_t> dict = dictBytes(own.entries, {}, {OpSubrs});
        if (hasSubrs) {
            // The Subrs offset counts from the DICT's start: just after it.
            const int size = static_cast<int>(dict.size()) + 6;
            putFixedInt(dict, size);
            putOperator(dict, OpSubrs);
        }
        privateDicts.push_back(std::move(dict));
        privateSubrs.push_back(std::move(subrs));
    }

    // The Top DICT's size is fixed by its five-byte offsets: lay out once.
    // The header as read, but of four bytes.
    const std::uint8_t header[4] = {data[0], data[1], 4, data[3]};
    std::vector<std::uint8_t> names(data.begin() + nameIndex.start, data.begin() + nameIndex.end);
    std::vector<std::uint8_t> stringsBytes(data.begin() + stringIndex.start, data.begin() + stringIndex.end);
    std::vector<int> ros;
    if (renumbered) {
        // The collection's names, added to the strings when they lack them.
        std::vector<std::vector<std::uint8_t>> items;
        for (const CItem& item : strings) {
            items.push_back(itemBytes(item));
        }
        const auto sidOf = [&items](std::string_view name) {
            const std::vector<std::uint8_t> bytes(name.begin(), name.end());
            auto found = std::find(items.begin(), items.end(), bytes);
            if (found == items.end()) {
                found = items.insert(items.end(), bytes);
            }
            return FontTablesData::CffStandardStringCount + static_cast<int>(found - items.begin());
        };
        ros = {sidOf("Adobe"), sidOf("Identity"), 0};
        if (items.size() != strings.size()) {
            stringsBytes.clear();
            putIndex(stringsBytes, items);
        }
    }
    auto topBytes = [&](int charsetAt, int charStringsAt, int privateSize, int privateAt, int fdArrayAt, int fdSelectAt) {
        std::vector<std::pair<int, std::vector<int>>> replaced{{OpCharset, {charsetAt}}, {OpCharStrings, {charStringsAt}}};
        if (renumbered) {
            // CIDs past the count (8720 unless given) draw nothing.
            replaced.push_back({OpRos, ros});
            replaced.push_back({OpCidCount, {static_cast<int>(kept.size())}});
        }
        if (cidKeyed) {
            replaced.push_back({OpFdArray, {fdArrayAt}});
            replaced.push_back({OpFdSelect, {fdSelectAt}});
        } else if (CCffStructure::Find(top, OpPrivate) != nullptr) {
            replaced.push_back({OpPrivate, {privateSize, privateAt}});
        }
        std::vector<std::uint8_t> dict = dictBytes(top, replaced, {OpEncoding});
        std::vector<std::uint8_t> index;
        putIndex(index, {dict});
        return index;
    };
    const std::size_t topSize = topBytes(0, 0, 0, 0, 0, 0).size();
    std::size_t at = sizeof header + names.size() + topSize + stringsBytes.size() + globals.size();
    const int charsetAt = static_cast<int>(at);
    at += charsetBytes.size();
    const int fdSelectAt = static_cast<int>(at);
    at += selectBytes.size();
    const int charStringsAt = static_cast<int>(at);
    at += charStringsBytes.size();
    // The FDArray: font DICTs whose Private offsets follow the array.
    std::vector<std::uint8_t> fdArrayBytes;
    const int fdArrayAt = static_cast<int>(at);
    std::vector<int> privateAt(keptFds.size(), 0);
    if (cidKeyed) {
        auto fontDictsWith = [&](const std::vector<int>& offsets) {
            std::vector<std::vector<std::uint8_t>> dicts;
            for (std::size_t k = 0; k < keptFds.size(); ++k) {
                const std::vector<CDictEntry>& fontDict = fontDicts[keptFds[k]];
                std::vector<std::pair<int, std::vector<int>>> replaced;
                if (CCffStructure::Find(fontDict, OpPrivate) != nullptr) {
                    replaced.push_back({OpPrivate, {static_cast<int>(privateDicts[k].size()), offsets[k]}});
                }
                dicts.push_back(dictBytes(fontDict, replaced, {}));
            }
            std::vector<std::uint8_t> index;
            putIndex(index, dicts);
            return index;
        };
        std::size_t p = at + fontDictsWith(privateAt).size();
        for (std::size_t i = 0; i < keptFds.size(); ++i) {
            privateAt[i] = static_cast<int>(p);
            p += privateDicts[i].size() + privateSubrs[i].size();
        }
        fdArrayBytes = fontDictsWith(privateAt);
        at += fdArrayBytes.size();
    } else {
        privateAt[0] = static_cast<int>(at);
    }

    std::size_t size = at;
    for (std::size_t i = 0; i < keptFds.size(); ++i) {
        size += privateDicts[i].size() + privateSubrs[i].size();
    }
    std::vector<std::uint8_t> out;
    out.reserve(size);
    out.insert(out.end(), std::begin(header), std::end(header));
    out.insert(out.end(), names.begin(), names.end());
    const std::vector<std::uint8_t> topIndex = topBytes(charsetAt, charStringsAt,
        static_cast<int>(privateDicts[0].size()), privateAt[0], fdArrayAt, fdSelectAt);
    KV_ASSERT(topIndex.size() == topSize);
    out.insert(out.end(), topIndex.begin(), topIndex.end());
    out.insert(out.end(), stringsBytes.begin(), stringsBytes.end());
    out.insert(out.end(), globals.begin(), globals.end());
    out.insert(out.end(), charsetBytes.begin(), charsetBytes.end());
    out.insert(out.end(), selectBytes.begin(), selectBytes.end());
    out.insert(out.end(), charStringsBytes.begin(), charStringsBytes.end());
    out.insert(out.end(), fdArrayBytes.begin(), fdArrayBytes.end());
    for (std::size_t i = 0; i < keptFds.size(); ++i) {
        KV_ASSERT(out.size() == static_cast<std::size_t>(privateAt[i]) || privateDicts[i].empty());
        out.insert(out.end(), privateDicts[i].begin(), privateDicts[i].end());
        out.insert(out.end(), privateSubrs[i].begin(), privateSubrs[i].end());
    }
    return out;
}
