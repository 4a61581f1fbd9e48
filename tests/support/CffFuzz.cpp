// velmora-cff-fuzz: damages small CFF programs at random and checks that the
// subsetter either refuses each one or cuts it down to a program FreeType
// draws alike: every kept glyph's outline, advance, name (name-keyed) and
// CID (CID-keyed) in the subset equal the original's, with Subset and with
// ByCode. The programs it starts from are made here (name-keyed and
// CID-keyed, with subroutines, accented glyphs and FDSelect formats 0 and 3)
// and cut from installed faces (C059, Noto Sans CJK SC) when fontconfig
// finds them.
//
// Usage: velmora-cff-fuzz <seed> <iterations>
// Iteration i damages with the random seed <seed>+i, so a finding's line
//   FINDING seed <n> <program>: <what>
// is reproduced by `velmora-cff-fuzz <n> 1` (VELMORA_CFF_FUZZ_KEEP=<folder>
// writes the damaged program of each finding there as <n>.cff, beside the
// programs it starts from, seed<i>.cff). The last line gives the figures;
// the exit status is 1 when anything was found.
// scripts/cff-fuzz builds and runs it; a ctest runs it briefly.
#include "../src/Shared/PDFExport/Fonts/CffTestProgram.h"
#include "../src/Shared/PDFExport/Fonts/FontTestTools.h"

#include "Shared/PDFExport/Fonts/CFFSubset.h"
#include "Shared/Fonts/CffStructure.h"
#include "kv/Errors.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include FT_CID_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TAGS_H

namespace {

using Bytes = std::vector<std::uint8_t>;

struct CSeed {
    std::string name;
    Bytes program;
};

// A charstring number.
void csNumber(CffBytes& out, int value)
{
    if (value >= -107 && value <= 107) {
        out.push_back(static_cast<unsigned char>(value + 139));
    } else if (value >= 108 && value <= 1131) {
        out.push_back(static_cast<unsigned char>((value - 108) / 256 + 247));
        out.push_back(static_cast<unsigned char>((value - 108) % 256));
    } else if (value <= -108 && value >= -1131) {
        out.push_back(static_cast<unsigned char>((-value - 108) / 256 + 251));
        out.push_back(static_cast<unsigned char>((-value - 108) % 256));
    } else {
        out.push_back(28);
        out.push_back(static_cast<unsigned char>(value >> 8));
        out.push_back(static_cast<unsigned char>(value));
    }
}

// Numbers followed by an operator (12 x for x >= 1200).
CffBytes cs(std::initializer_list<int> numbers, int op)
{
    CffBytes out;
    for (int n : numbers) {
        csNumber(out, n);
    }
    if (op >= 1200) {
        out.push_back(12);
        out.push_back(static_cast<unsigned char>(op - 1200));
    } else if (op >= 0) {
        out.push_back(static_cast<unsigned char>(op));
    }
    return out;
}

constexpr int rmoveto = 21;
constexpr int rlineto = 5;
constexpr int rrcurveto = 8;
constexpr int callsubr = 10;
constexpr int callgsubr = 29;
constexpr int endchar = 14;
constexpr int ret = 11;
constexpr int hstemhm = 18;
constexpr int hintmask = 19;
constexpr int flex = 1235;

// Glyph outlines the seeds share: a triangle, a square by a global
// subroutine, a mark by a local one, a hinted glyph, a curve and flex, one
// that ends without endchar, and hint masks after stems: nine stems (masks of
// two bytes), implicit vertical stems before the first mask, a later mask
// after operands (which adds no hints), each followed by a subroutine call.
std::vector<CffBytes> drawings()
{
    return {
        joined({cs({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180}, hstemhm),
            cs({}, hintmask), CffBytes{0xFF, 0x80}, cs({20, 20}, rmoveto), cs({-107}, callgsubr),
            cs({5, 10}, hintmask), cs({-107}, callsubr), cs({}, endchar)}),
        joined({cs({10, 20, 30, 40}, hstemhm), cs({50, 60, 70, 80}, hintmask), CffBytes{0xF0}, cs({40, 40}, rmoveto),
            cs({}, hintmask), CffBytes{0x30}, cs({-107}, callgsubr), cs({}, endchar)}),
        joined({cs({500, 100, 0}, rmoveto), cs({200, 300, 200, -300}, rlineto), cs({}, endchar)}),
        joined({cs({0, 0}, rmoveto), cs({-107}, callgsubr), cs({}, endchar)}),
        joined({cs({50, 500}, rmoveto), cs({-107}, callsubr), cs({40, 80}, rlineto), cs({}, endchar)}),
        joined({cs({10, 20, 30, 40}, hstemhm), cs({}, hintmask), CffBytes{0xC0}, cs({20, 20}, rmoveto),
            cs({300, 0, 0, 300}, rlineto), cs({}, endchar)}),
        joined({cs({600, 10, 10}, rmoveto), cs({100, 0, 50, 100, 0, 100}, rrcurveto),
            cs({10, 10, 20, 0, 30, -10, 40, 0, 10, 10, 20, 0, 50}, flex), cs({}, endchar)}),
        joined({cs({30, 30}, rmoveto), cs({100, 100, -50, 50}, rlineto)}),
    };
}

CffBytes globalSubroutine()
{
    return joined({cs({100, 0, 0, 100, -100, 0}, rlineto), cs({}, ret)});
}

// A name-keyed program: .notdef, A, acute, Aacute (A with acute by endchar),
// B and the other drawings (C to G), with a Private DICT and its local subroutines.
Bytes nameKeyedSeed()
{
    CCffProgram program;
    const std::vector<CffBytes> drawn = drawings();
    program.charStrings = {cs({}, endchar), drawn[2], drawn[4], joined({cs({0, 200, 65, 194}, endchar)}), drawn[3]};
    // SIDs: A 34, acute 125, Aacute 171, B 35, then C, D, E, F.
    CffBytes charset = {0, 0, 34, 0, 125, 0, 171, 0, 35};
    int sid = 36;
    for (const std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{6}, std::size_t{7}}) {
        program.charStrings.push_back(drawn[i]);
        charset.push_back(0);
        charset.push_back(static_cast<unsigned char>(sid++));
    }
    program.glyphs = static_cast<int>(program.charStrings.size());
    program.charset = charset;
    program.globalSubrItems = {globalSubroutine()};
    const CffBytes subrs = cffIndex({joined({cs({10, -20}, rlineto), cs({}, ret)})});
    const CffBytes made = withPrivate(program, joined({intOperand(6), {19}}), subrs);
    return Bytes(made.begin(), made.end());
}

// A CID-keyed program of two font DICTs, each with its own local
// subroutine, whose FDSelect has the format given (0 or 3).
Bytes cidKeyedSeed(int selectFormat)
{
    CCffProgram program;
    program.ros = true;
    program.strings = {"Adobe", "Identity"};
    const std::vector<CffBytes> drawn = drawings();
    program.charStrings = {cs({}, endchar)};
    program.charStrings.insert(program.charStrings.end(), drawn.begin(), drawn.end());
    // An endchar with the codes of two parts, as an accented glyph has them.
    program.charStrings.push_back(joined({cs({0, 200, 65, 194}, endchar)}));
    program.glyphs = static_cast<int>(program.charStrings.size());
    // CIDs 0, 1, 5, 7, 100, 101, 300 to 303.
    program.charset = {0, 0, 1, 0, 5, 0, 7, 0, 100, 0, 101, 1, 44, 1, 45, 1, 46, 1, 47};
    program.globalSubrItems = {globalSubroutine()};
    // Glyphs 0 to 3 use font DICT 0, the others 1.
    const CffBytes select = selectFormat == 0 ? CffBytes{0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}
                                              : CffBytes{3, 0, 2, 0, 0, 0, 0, 4, 1, 0, 10};
    // Each Private DICT: its Subrs right after it.
    const CffBytes privateDict = joined({intOperand(6), {19}});
    const CffBytes subrs[] = {cffIndex({joined({cs({10, -20}, rlineto), cs({}, ret)})}),
        cffIndex({joined({cs({-30, 60}, rlineto), cs({}, ret)})})};
    const auto layout = [&](int at) {
        // The FDArray, the FDSelect, then each Private DICT with its Subrs.
        std::vector<CffBytes> fontDicts;
        int privateAt = at + static_cast<int>(cffIndex({CffBytes(11), CffBytes(11)}).size() + select.size());
        for (const CffBytes& own : subrs) {
            fontDicts.push_back(joined({intOperand(static_cast<int>(privateDict.size())), intOperand(privateAt), {18}}));
            privateAt += static_cast<int>(privateDict.size() + own.size());
        }
        const CffBytes fdArray = cffIndex(fontDicts);
        program.extraDict = joined({intOperand(at), {12, 36}, intOperand(at + static_cast<int>(fdArray.size())), {12, 37}});
        return joined({fdArray, select, privateDict, subrs[0], privateDict, subrs[1]});
    };
    layout(0);
    const CffBytes tail = layout(static_cast<int>(program.Build().size()));
    const CffBytes made = joined({program.Build(), tail});
    return Bytes(made.begin(), made.end());
}

// The "CFF " table of an installed face cut down to the glyphs of the
// characters given (empty when the face is missing).
Bytes installedSeed(FT_Library library, const char* family, const std::u32string& characters)
{
    const FontTestTools::CFaceFile face = FontTestTools::MatchFace(family, FC_SLANT_ROMAN);
    FT_Face source = nullptr;
    if (face.family != family || FT_New_Face(library, face.file.c_str(), face.index, &source) != 0) {
        return {};
    }
    Bytes out;
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(source, TTAG_CFF, 0, nullptr, &length) == 0) {
        Bytes table(length);
        FT_Load_Sfnt_Table(source, TTAG_CFF, 0, table.data(), &length);
        std::set<int> glyphs;
        for (const char32_t c : characters) {
            glyphs.insert(static_cast<int>(FT_Get_Char_Index(source, c)));
        }
        std::vector<int> kept;
        out = CCffFontProgram(table, u"Seed").Subset(glyphs, kept);
    }
    FT_Done_Face(source);
    return out;
}

// Where the structures of a program are, as far as they can be found.
struct CMap {
    struct COperand {
        int at;
        int size;
    };
    struct CIndex {
        int at;
        int count;
        int offSize;
    };
    std::vector<COperand> operands;  // DICT numbers
    std::vector<int> operators;      // DICT operator bytes
    std::vector<CIndex> indexes;
    std::vector<CCffStructure::CItem> charStrings; // and subroutines
    std::vector<CCffStructure::CItem> tables;      // charset, encoding, FDSelect
};

void mapDict(const Bytes& p, int start, int end, CMap& map, std::vector<std::pair<int, std::vector<double>>>* entries)
{
    std::vector<double> operands;
    for (int at = start; at < end;) {
        const int b0 = p[static_cast<std::size_t>(at)];
        int size = 1;
        if (b0 <= 21) {
            map.operators.push_back(at);
            int op = b0;
            if (b0 == 12 && at + 1 < end) {
                op = 1200 + p[static_cast<std::size_t>(at + 1)];
                size = 2;
            }
            if (entries != nullptr) {
                entries->emplace_back(op, operands);
            }
            operands.clear();
            at += size;
            continue;
        }
        double value = b0 - 139;
        if (b0 == 28) {
            size = 3;
        } else if (b0 == 29) {
            size = 5;
        } else if (b0 == 30) {
            while (at + size < end && (p[static_cast<std::size_t>(at + size)] & 0x0F) != 0x0F
                && (p[static_cast<std::size_t>(at + size)] >> 4) != 0x0F) {
                ++size;
            }
            ++size;
        } else if (b0 >= 247) {
            size = 2;
        }
        if (at + size > end) {
            return;
        }
        if (b0 == 28 || b0 == 29) {
            std::int32_t v = 0;
            for (int i = 1; i < size; ++i) {
                v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << 8 | p[static_cast<std::size_t>(at + i)]);
            }
            value = b0 == 28 ? static_cast<std::int16_t>(v) : v;
        } else if (b0 >= 247 && b0 <= 250) {
            value = (b0 - 247) * 256 + p[static_cast<std::size_t>(at + 1)] + 108;
        } else if (b0 >= 251) {
            value = -(b0 - 251) * 256 - p[static_cast<std::size_t>(at + 1)] - 108;
        }
        operands.push_back(value);
        map.operands.push_back({at, size});
        at += size;
    }
}

CMap mapProgram(const Bytes& p)
{
    CMap map;
    try {
        const CCffStructure reader(p.data(), p.size(), KV::CError("ERR_EXP_UNSUPPORTED_FONT"));
        const auto index = [&](int& at) {
            const int from = at;
            std::vector<CCffStructure::CItem> items = reader.ReadIndex(at);
            map.indexes.push_back({from, static_cast<int>(items.size()), items.empty() ? 0 : p[static_cast<std::size_t>(from + 2)]});
            return items;
        };
        const auto entryAt = [](const std::vector<std::pair<int, std::vector<double>>>& dict, int op) {
            for (const auto& [o, values] : dict) {
                if (o == op && !values.empty() && values.back() >= 0 && values.back() < 1e9) {
                    return values;
                }
            }
            return std::vector<double>{};
        };
        const auto privateOf = [&](const std::vector<std::pair<int, std::vector<double>>>& dict) {
            const std::vector<double> entry = entryAt(dict, 18);
            if (entry.size() == 2 && entry[0] >= 0 && entry[1] + entry[0] <= p.size()) {
                std::vector<std::pair<int, std::vector<double>>> own;
                const int start = static_cast<int>(entry[1]);
                mapDict(p, start, start + static_cast<int>(entry[0]), map, &own);
                const std::vector<double> subrs = entryAt(own, 19);
                if (subrs.size() == 1) {
                    int at = start + static_cast<int>(subrs[0]);
                    for (const auto& item : index(at)) {
                        map.charStrings.push_back(item);
                    }
                }
            }
        };
        int at = p[2];
        index(at);
        const std::vector<CCffStructure::CItem> tops = index(at);
        std::vector<std::pair<int, std::vector<double>>> top;
        for (const auto& item : tops) {
            mapDict(p, item.start, item.end, map, &top);
        }
        index(at);
        for (const auto& item : index(at)) {
            map.charStrings.push_back(item);
        }
        if (const std::vector<double> entry = entryAt(top, 17); entry.size() == 1) {
            int charStrings = static_cast<int>(entry[0]);
            for (const auto& item : index(charStrings)) {
                map.charStrings.push_back(item);
            }
        }
        // The first bytes of the tables a DICT offset names.
        for (const int op : {15, 16, 1237}) {
            if (const std::vector<double> entry = entryAt(top, op); entry.size() == 1 && entry[0] > 2 && entry[0] < p.size()) {
                const int start = static_cast<int>(entry[0]);
                map.tables.push_back({start, std::min(static_cast<int>(p.size()), start + 16)});
            }
        }
        privateOf(top);
        if (const std::vector<double> entry = entryAt(top, 1236); entry.size() == 1) {
            int fdArray = static_cast<int>(entry[0]);
            for (const auto& item : index(fdArray)) {
                std::vector<std::pair<int, std::vector<double>>> fontDict;
                mapDict(p, item.start, item.end, map, &fontDict);
                privateOf(fontDict);
            }
        }
    } catch (const KV::CException&) {
        // Mapped as far as the program could be read.
    }
    return map;
}

// One damage of the kinds readers trip over.
void mutate(Bytes& p, std::mt19937& random)
{
    const auto pick = [&random](std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const auto small = [&random]() { return std::uniform_int_distribution<int>(-4, 4)(random); };
    const auto anyByte = [&random]() { return static_cast<std::uint8_t>(random() & 0xFF); };
    const CMap map = mapProgram(p);
    switch (random() % 10) {
    case 0: // a bit or a byte
        if (!p.empty()) {
            std::uint8_t& b = p[pick(p.size())];
            b = random() % 2 ? static_cast<std::uint8_t>(b ^ (1u << (random() % 8))) : anyByte();
        }
        break;
    case 1: { // bytes inserted
        const std::size_t at = pick(p.size() + 1);
        const std::size_t n = 1 + random() % 4;
        for (std::size_t i = 0; i < n; ++i) {
            p.insert(p.begin() + static_cast<long>(at), anyByte());
        }
        break;
    }
    case 2: { // bytes removed
        const std::size_t at = pick(p.size());
        const std::size_t n = std::min<std::size_t>(1 + random() % 4, p.size() - at);
        p.erase(p.begin() + static_cast<long>(at), p.begin() + static_cast<long>(at + n));
        break;
    }
    case 3: { // a DICT operand changed in place, or an operator
        if (!map.operators.empty() && random() % 4 == 0) {
            p[static_cast<std::size_t>(map.operators[pick(map.operators.size())])] = static_cast<std::uint8_t>(random() % 22);
            break;
        }
        if (map.operands.empty()) {
            break;
        }
        const CMap::COperand operand = map.operands[pick(map.operands.size())];
        std::uint8_t* b = &p[static_cast<std::size_t>(operand.at)];
        if (operand.size == 1) {
            b[0] = static_cast<std::uint8_t>(32 + random() % 215);
        } else if (random() % 2) {
            b[operand.size - 1] = static_cast<std::uint8_t>(b[operand.size - 1] + small());
        } else {
            b[1 + pick(static_cast<std::size_t>(operand.size - 1))] = anyByte();
        }
        break;
    }
    case 4: { // an INDEX's count, offset size or offset
        if (map.indexes.empty()) {
            break;
        }
        const CMap::CIndex index = map.indexes[pick(map.indexes.size())];
        const std::size_t choice = random() % 8;
        if (choice == 0 || index.offSize == 0) {
            p[static_cast<std::size_t>(index.at + 1)] = static_cast<std::uint8_t>(p[static_cast<std::size_t>(index.at + 1)] + small());
        } else if (choice == 1) {
            p[static_cast<std::size_t>(index.at + 2)] = static_cast<std::uint8_t>(random() % 6);
        } else {
            const std::size_t offset = static_cast<std::size_t>(index.at + 3 + index.offSize * static_cast<int>(pick(static_cast<std::size_t>(index.count + 1))));
            std::uint8_t& low = p[offset + static_cast<std::size_t>(index.offSize - 1)];
            low = choice == 2 ? anyByte() : static_cast<std::uint8_t>(low + small());
        }
        break;
    }
    case 8: { // a byte of a charset, an encoding or an FDSelect
        if (map.tables.empty()) {
            break;
        }
        const CCffStructure::CItem table = map.tables[pick(map.tables.size())];
        std::uint8_t& b = p[static_cast<std::size_t>(table.start) + pick(static_cast<std::size_t>(table.end - table.start))];
        b = random() % 2 ? anyByte() : static_cast<std::uint8_t>(b + small());
        break;
    }
    case 5: // cut short
        p.resize(pick(p.size()));
        break;
    case 9: { // a number cut at the end of a charstring or subroutine
        if (map.charStrings.empty()) {
            break;
        }
        const CCffStructure::CItem item = map.charStrings[pick(map.charStrings.size())];
        static const CffBytes starts[] = {{28}, {28, 0x01}, {247}, {254}, {255}, {255, 0, 1}, {12}, {hintmask}};
        const CffBytes& start = starts[pick(std::size(starts))];
        if (item.end - item.start < static_cast<int>(start.size())) {
            break;
        }
        // Before the subroutine's return, or as its last bytes.
        const int end = random() % 2 && item.end - item.start > static_cast<int>(start.size()) ? item.end - 1 : item.end;
        std::copy(start.begin(), start.end(), p.begin() + (end - static_cast<int>(start.size())));
        break;
    }
    case 6:
    case 7: { // charstrings spliced: a piece of one over another, or a token
        if (map.charStrings.empty()) {
            break;
        }
        const CCffStructure::CItem into = map.charStrings[pick(map.charStrings.size())];
        if (into.end <= into.start) {
            break;
        }
        const std::size_t at = static_cast<std::size_t>(into.start) + pick(static_cast<std::size_t>(into.end - into.start));
        CffBytes piece;
        if (random() % 2) {
            const CCffStructure::CItem from = map.charStrings[pick(map.charStrings.size())];
            const std::size_t start = static_cast<std::size_t>(from.start) + pick(static_cast<std::size_t>(std::max(from.end - from.start, 1)));
            piece.assign(p.begin() + static_cast<long>(std::min(start, p.size())),
                p.begin() + static_cast<long>(std::min({start + 1 + random() % 8, p.size(), static_cast<std::size_t>(from.end)})));
        } else {
            static const CffBytes tokens[] = {{endchar}, {ret}, {callsubr}, {callgsubr}, {hintmask}, {hstemhm}, {139},
                {32}, {246}, {12, 35}, {12, 0}, {28, 0x80, 0}, {255, 0, 1, 0, 0}, {0}, {31}, {1}, {23}, {3},
                {139, 139, hintmask, 0xFF}, {139, 139, 139, 139, hstemhm, hintmask, 0xFF, 0xFF}, {20, 0xFF}};
            piece = tokens[pick(std::size(tokens))];
        }
        for (std::size_t i = 0; i < piece.size() && at + i < static_cast<std::size_t>(into.end); ++i) {
            p[at + i] = piece[i];
        }
        break;
    }
    }
}

// A glyph as FreeType draws it, unscaled and unhinted.
struct CDrawn {
    FT_Error error = 0;
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours;
    FT_Pos advance = 0;

    bool operator==(const CDrawn& other) const
    {
        const auto samePoints = [&]() {
            return std::equal(points.begin(), points.end(), other.points.begin(), other.points.end(),
                [](const FT_Vector& a, const FT_Vector& b) { return a.x == b.x && a.y == b.y; });
        };
        return error == other.error && samePoints() && tags == other.tags && contours == other.contours && advance == other.advance;
    }
};

CDrawn draw(FT_Face face, FT_UInt index)
{
    CDrawn drawn;
    drawn.error = FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
    if (drawn.error == 0) {
        const FT_Outline& o = face->glyph->outline;
        drawn.points.assign(o.points, o.points + o.n_points);
        drawn.tags.assign(o.tags, o.tags + o.n_points);
        drawn.contours.assign(o.contours, o.contours + o.n_contours);
        drawn.advance = face->glyph->metrics.horiAdvance;
    }
    return drawn;
}

// A face over bytes that outlive it.
struct CFace {
    FT_Face face = nullptr;
    bool cidKeyed = false;
    CFace(FT_Library library, const Bytes& bytes)
    {
        if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
            face = nullptr;
            return;
        }
        FT_Bool cid = 0;
        cidKeyed = FT_Get_CID_Is_Internally_CID_Keyed(face, &cid) == 0 && cid != 0;
    }
    ~CFace()
    {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
    }
    CFace(const CFace&) = delete;
    CFace& operator=(const CFace&) = delete;

    // The glyph's CID (-1 when FreeType gives none).
    long Cid(int glyph) const
    {
        FT_UInt cid = 0;
        return FT_Get_CID_From_Glyph_Index(face, static_cast<FT_UInt>(glyph), &cid) == 0 ? static_cast<long>(cid) : -1;
    }
    std::string Name(int glyph) const
    {
        char name[256] = {};
        return FT_Get_Glyph_Name(face, static_cast<FT_UInt>(glyph), name, sizeof name) == 0 ? name : "";
    }
    // A bare CID-keyed CFF is drawn by CID in FreeType.
    CDrawn Draw(int glyph) const
    {
        if (!cidKeyed) {
            return draw(face, static_cast<FT_UInt>(glyph));
        }
        const long cid = Cid(glyph);
        if (cid < 0) {
            CDrawn missing;
            missing.error = -1;
            return missing;
        }
        return draw(face, static_cast<FT_UInt>(cid));
    }
};

struct CFigures {
    long iterations = 0;
    long freeTypeTook = 0;
    long refused = 0;
    long compared = 0;
    long findings = 0;
};

// Compares glyph i of the subset with glyph original[i] of the program it
// was cut from; byCode: a CID-keyed subset gives glyph i the CID i.
std::string compare(const CFace& from, const CFace& subset, const std::vector<int>& original, bool byCode)
{
    std::ostringstream out;
    if (subset.face == nullptr) {
        return "FreeType refuses the subset; ";
    }
    if (subset.cidKeyed != from.cidKeyed) {
        return "the subset is keyed otherwise";
    }
    for (std::size_t i = 0; i < original.size(); ++i) {
        const int g = original[i];
        const int n = static_cast<int>(i);
        const CDrawn before = from.Draw(g);
        if (before.error != 0) {
            continue; // FreeType draws nothing of it: any subset will do
        }
        if (from.cidKeyed) {
            const long cid = byCode ? n : from.Cid(g);
            if (subset.Cid(n) != cid) {
                out << "glyph " << g << " (now " << n << ") has CID " << subset.Cid(n) << " for " << cid << "; ";
                continue;
            }
        } else if (subset.Name(n) != from.Name(g)) {
            out << "glyph " << g << " (now " << n << ") is named " << subset.Name(n) << " for " << from.Name(g) << "; ";
            continue;
        }
        const CDrawn after = subset.Draw(n);
        if (after.error != 0) {
            out << "glyph " << g << " (now " << n << ") fails in the subset (FreeType error " << after.error << "); ";
        } else if (!(after == before)) {
            out << "glyph " << g << " (now " << n << ") draws otherwise (" << after.points.size() << " points for "
                << before.points.size() << ", advance " << after.advance << " for " << before.advance << "); ";
        }
    }
    return out.str();
}

// One damaged program through FreeType and the subsetter: what differs, or
// an empty text.
std::string check(FT_Library library, const Bytes& program, std::mt19937& random, CFigures& figures)
{
    const CFace original(library, program);
    std::unique_ptr<CCffFontProgram> ours;
    try {
        ours = std::make_unique<CCffFontProgram>(program, u"Fuzz");
    } catch (const KV::CCheckException&) {
        ++figures.refused;
        if (original.face != nullptr) {
            ++figures.freeTypeTook;
        }
        return {};
    }
    const int count = ours->GetGlyphCount();
    std::set<int> glyphs;
    std::vector<int> byCode{0};
    for (int i = 0; i < 4; ++i) {
        const int g = static_cast<int>(random() % static_cast<unsigned>(count));
        glyphs.insert(g);
        byCode.push_back(g);
    }
    std::vector<int> kept;
    Bytes subset;
    Bytes coded;
    try {
        subset = ours->Subset(glyphs, kept);
        coded = ours->ByCode(byCode);
    } catch (const KV::CCheckException&) {
        ++figures.refused;
        if (original.face != nullptr) {
            ++figures.freeTypeTook;
        }
        return {};
    }
    if (original.face == nullptr) {
        return {}; // FreeType refuses it: ours may take it
    }
    ++figures.freeTypeTook;
    ++figures.compared;
    std::string found;
    // Ours names and numbers the glyphs as FreeType does: the PDF font's
    // widths and maps are written by them. A name ours cannot find refuses
    // the program where the writer asks for it.
    try {
        for (int g = 0; g < count && g < original.face->num_glyphs; ++g) {
            if (original.cidKeyed ? original.Cid(g) != ours->GetCid(g)
                                  : original.Name(g) != std::string(ours->GetGlyphName(g).Ptr())) {
                found += "glyph " + std::to_string(g) + " is named or numbered otherwise than FreeType does; ";
                break;
            }
        }
    } catch (const KV::CCheckException&) {
        ++figures.refused;
        --figures.compared;
        return {};
    }
    const CFace cut(library, subset);
    found += compare(original, cut, kept, false);
    // ByCode's extra glyphs (accent parts) are not compared: they follow the codes.
    const CFace byCodeFace(library, coded);
    const std::string byCodeFound = compare(original, byCodeFace, byCode, true);
    if (!byCodeFound.empty()) {
        found += "by code: " + byCodeFound;
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora-cff-fuzz <seed> <iterations>\n");
        return 2;
    }
    const unsigned long long base = std::strtoull(argv[1], nullptr, 10);
    const long iterations = std::strtol(argv[2], nullptr, 10);
    const char* keep = std::getenv("VELMORA_CFF_FUZZ_KEEP");
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return 2;
    }
    std::vector<CSeed> seeds = {
        {"name-keyed", nameKeyedSeed()},
        {"CID-keyed FDSelect 0", cidKeyedSeed(0)},
        {"CID-keyed FDSelect 3", cidKeyedSeed(3)},
    };
    for (const auto& [family, characters] : {std::pair<const char*, std::u32string>{"C059", U"AÁé&fi"},
             std::pair<const char*, std::u32string>{"Noto Sans CJK SC", U"中文Жa"}}) {
        Bytes cut = installedSeed(library, family, characters);
        if (cut.empty()) {
            std::printf("note: %s is not installed\n", family);
        } else {
            seeds.push_back({family, std::move(cut)});
        }
    }
    for (std::size_t i = 0; keep != nullptr && i < seeds.size(); ++i) {
        std::ofstream(std::string(keep) + "/seed" + std::to_string(i) + ".cff", std::ios::binary)
            .write(reinterpret_cast<const char*>(seeds[i].program.data()), static_cast<std::streamsize>(seeds[i].program.size()));
    }
    CFigures figures;
    // The seeds themselves go through unharmed.
    for (const CSeed& seed : seeds) {
        std::mt19937 random(0);
        CFigures unused;
        const std::string found = check(library, seed.program, random, unused);
        if (!found.empty() || unused.compared != 1) {
            std::printf("FINDING seed - %s: the undamaged program: %s\n", seed.name.c_str(),
                found.empty() ? "refused" : found.c_str());
            ++figures.findings;
        }
    }
    for (long i = 0; i < iterations; ++i) {
        const unsigned long long seedNumber = base + static_cast<unsigned long long>(i);
        std::mt19937 random(static_cast<std::mt19937::result_type>(seedNumber ^ (seedNumber >> 32)));
        const CSeed& seed = seeds[random() % seeds.size()];
        Bytes program = seed.program;
        const int damages = 1 + static_cast<int>(random() % 3);
        for (int d = 0; d < damages; ++d) {
            mutate(program, random);
        }
        ++figures.iterations;
        const std::string found = check(library, program, random, figures);
        if (!found.empty()) {
            ++figures.findings;
            std::printf("FINDING seed %llu %s: %s\n", seedNumber, seed.name.c_str(), found.c_str());
            std::fflush(stdout);
            if (keep != nullptr) {
                std::ofstream(std::string(keep) + "/" + std::to_string(seedNumber) + ".cff", std::ios::binary)
                    .write(reinterpret_cast<const char*>(program.data()), static_cast<std::streamsize>(program.size()));
            }
        }
    }
    FT_Done_FreeType(library);
    std::printf("%ld findings in %ld programs: FreeType took %ld, ours refused %ld, compared %ld\n", figures.findings,
        figures.iterations, figures.freeTypeTook, figures.refused, figures.compared);
    return figures.findings == 0 ? 0 : 1;
}
