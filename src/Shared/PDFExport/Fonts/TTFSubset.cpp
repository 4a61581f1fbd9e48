// The second half of CTTFParser: subsets of a TrueType font, the full font,
// the sfnt writer and the tables hash.
//
// A subset is computed into new tables first and put in place only when all of
// it was read without fault, so a damaged font leaves the parser's tables as
// they were. Every step costs in proportion to the glyphs kept (and to the
// glyph count of the font for the per-glyph arrays), never to their product.
#include "TTFParser.h"

#include "FontBytes.h"
#include "Shared/ExportSupport/Tools/ArabicSupport.h"
#include "kv/Archive.h"
#include "kv/Errors.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <initializer_list>
#include <memory>

namespace {

const KV::CError TtfSubsetUnsupportedFont("ERR_EXP_UNSUPPORTED_FONT");

// Composite glyph flags.
constexpr std::uint16_t TtfArg1And2AreWords = 0x0001;
constexpr std::uint16_t TtfWeHaveAScale = 0x0008;
constexpr std::uint16_t TtfMoreComponents = 0x0020;
constexpr std::uint16_t TtfWeHaveAnXAndYScale = 0x0040;
constexpr std::uint16_t TtfWeHaveATwoByTwo = 0x0080;

// Whether a character without a glyph makes a set incomplete: control
// characters (C0 and C1) are not expected to have glyphs.
bool TtfCountsAsMissing(int ch)
{
    return ch > 0x1F && (ch < 0x7F || ch > 0x9F);
}

void TtfTraceMissingGlyph([[maybe_unused]] const KV::CUnicodeString& fontName, [[maybe_unused]] int ch)
{
#ifndef NDEBUG
    std::fprintf(stderr, "Font %s doesn't containg glyph for unicode 0x%.4x\n", KV::UnicodeToAnsi(fontName).Ptr(),
        static_cast<unsigned>(ch));
#endif
}

// Calls visit(position of the component's glyph index in glyf, glyph index)
// for every component of the glyph at [start, end) of glyf; nothing for a
// simple or empty glyph. Damage raises the font error (without a name).
template <class Visit>
void TtfForEachComponent(const CFontBytes& glyf, std::size_t start, std::size_t end, Visit visit)
{
    if (end == start) {
        return;
    }
    if (end - start < 10) {
        glyf.Fail();
    }
    const std::int16_t contours = glyf.I16(start);
    // Every negative count marks a composite, as FreeType reads it (-1 is
    // the count the format names).
    if (contours >= 0) {
        return;
    }
    std::size_t at = start + 10;
    for (;;) {
        if (end - at < 4) {
            glyf.Fail();
        }
        const std::uint16_t flags = glyf.U16(at);
        const std::uint16_t glyph = glyf.U16(at + 2);
        std::size_t size = 4 + ((flags & TtfArg1And2AreWords) != 0 ? 4 : 2);
        // One transformation at most, in the order font readers test them.
        if ((flags & TtfWeHaveAScale) != 0) {
            size += 2;
        } else if ((flags & TtfWeHaveAnXAndYScale) != 0) {
            size += 4;
        } else if ((flags & TtfWeHaveATwoByTwo) != 0) {
            size += 8;
        }
        if (end - at < size) {
            glyf.Fail();
        }
        visit(at + 2, glyph);
        at += size;
        if ((flags & TtfMoreComponents) == 0) {
            return;
        }
    }
}

// The sum of the big-endian 32-bit words of data, zero-padded to four bytes.
std::uint32_t TtfChecksum(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        sum += (std::uint32_t(data[i]) << 24) | (std::uint32_t(data[i + 1]) << 16) | (std::uint32_t(data[i + 2]) << 8)
            | std::uint32_t(data[i + 3]);
    }
    std::uint32_t last = 0;
    for (std::size_t k = 0; i + k < size; ++k) {
        last |= std::uint32_t(data[i + k]) << (24 - 8 * k);
    }
    return sum + last;
}

} // namespace

// What a subset keeps, indexed by the glyphs of the input font.
struct CTTFParser::CSubsetGlyphs {
    std::size_t oldCount = 0;
    std::vector<std::vector<char16_t>> chars; // the characters that use each glyph
    std::vector<std::uint8_t> kept;           // 1 for a kept glyph
    std::vector<std::int32_t> keptList;       // the kept glyphs, in the order found
    std::vector<std::int32_t> order;          // new glyph index to old
    std::vector<std::int32_t> renumbering;    // old glyph index to new, -1 when dropped
    std::array<std::int16_t, 65536> const* codeOf = nullptr; // simple fonts: character to code, -1 for none
};

// ----- Collecting ----------------------------------------------------------------------

bool CTTFParser::CollectSet(const KV::CUnicodeSet& set, bool fromSource, CSubsetGlyphs& glyphs)
{
    if (set.IsEmpty()) {
        return true;
    }
    if (fromSource) {
        KV_ASSERT(source != nullptr);
    } else if (characterMap == nullptr) {
        // No usable Windows 'cmap' subtable: the font cannot be addressed by
        // character, which is the font's fault rather than the caller's.
        Fail();
    }
    KV::CUnicodeSet work = set;
    work.Include(u' ');
    if (work.Has(u'\u00AD')) {
        work.Include(u'-');
    }
    bool complete = true;
    for (int ch = work.FindNext(-1); ch >= 0; ch = work.FindNext(ch)) {
        const char16_t c = static_cast<char16_t>(ch);
        // A mirrored character's stand-in takes its mirror's glyph, kept under
        // its own code.
        const char16_t drawn = MirroredPairs::DrawnOf(c);
        const std::int32_t glyph =
            fromSource ? source->GetGlyphIndex(drawn, true) : characterMap->GetGlyphIndex(drawn, false);
        if (glyph < 0) {
            if (TtfCountsAsMissing(ch)) {
                TtfTraceMissingGlyph(fontName, ch);
                complete = false;
            }
            continue;
        }
        if (static_cast<std::size_t>(glyph) >= glyphs.oldCount) {
            Fail();
        }
        std::vector<char16_t>& list = glyphs.chars[static_cast<std::size_t>(glyph)];
        if (std::find(list.begin(), list.end(), c) == list.end()) {
            list.push_back(c);
        }
        if (glyphs.kept[static_cast<std::size_t>(glyph)] == 0) {
            glyphs.kept[static_cast<std::size_t>(glyph)] = 1;
            glyphs.keptList.push_back(glyph);
        }
    }
    return complete;
}

void CTTFParser::CloseOverComposites(CSubsetGlyphs& glyphs) const
{
    const CFontBytes glyf(*FindTable(TTFTag("glyf")), TtfSubsetUnsupportedFont);
    // The missing-character glyph stays: without it the first kept glyph would
    // become glyph 0 and characters the font lacks would show as that glyph.
    // It joins before the closure, so that the components of a composite
    // glyph 0 are checked and kept like any other's.
    if (glyphs.oldCount == 0) {
        glyf.Fail();
    }
    if (glyphs.kept[0] == 0) {
        glyphs.kept[0] = 1;
        glyphs.keptList.push_back(0);
    }
    // keptList grows while it is walked: components of components are reached too.
    for (std::size_t i = 0; i < glyphs.keptList.size(); ++i) {
        const std::size_t old = static_cast<std::size_t>(glyphs.keptList[i]);
        TtfForEachComponent(glyf, static_cast<std::size_t>(glyphOffsets[old]),
            static_cast<std::size_t>(glyphOffsets[old + 1]), [&glyphs, &glyf](std::size_t, std::uint16_t component) {
                if (component >= glyphs.oldCount) {
                    glyf.Fail();
                }
                if (glyphs.kept[component] == 0) {
                    glyphs.kept[component] = 1;
                    glyphs.keptList.push_back(component);
                }
            });
    }
}

void CTTFParser::OrderSubset(CSubsetGlyphs& glyphs, const std::array<std::uint16_t, 256>* codes) const
{
    std::sort(glyphs.keptList.begin(), glyphs.keptList.end());
    glyphs.order.clear();
    glyphs.order.reserve(glyphs.keptList.size());
    glyphs.order.push_back(0);
    if (codes != nullptr) {
        // The glyphs that carry a one-byte code come first, so that the
        // format 0 subtable can hold each of them (at most 255, below 256).
        const auto coded = [&glyphs](std::int32_t old) {
            const std::vector<char16_t>& list = glyphs.chars[static_cast<std::size_t>(old)];
            return std::any_of(list.begin(), list.end(), [&glyphs](char16_t ch) { return (*glyphs.codeOf)[ch] > 0; });
        };
        for (std::int32_t old : glyphs.keptList) {
            if (old != 0 && coded(old)) {
                glyphs.order.push_back(old);
            }
        }
        for (std::int32_t old : glyphs.keptList) {
            if (old != 0 && !coded(old)) {
                glyphs.order.push_back(old);
            }
        }
    } else {
        for (std::int32_t old : glyphs.keptList) {
            if (old != 0) {
                glyphs.order.push_back(old);
            }
        }
    }
    glyphs.renumbering.assign(glyphs.oldCount, -1);
    for (std::size_t i = 0; i < glyphs.order.size(); ++i) {
        glyphs.renumbering[static_cast<std::size_t>(glyphs.order[i])] = static_cast<std::int32_t>(i);
    }
}

// ----- The core subset -----------------------------------------------------------------

bool CTTFParser::CoreSubset(const KV::CUnicodeSet& first, const KV::CUnicodeSet& second, CSubsetGlyphs& glyphs,
    const std::array<std::uint16_t, 256>* codes)
{
    KV_ASSERT(!first.IsEmpty() || !second.IsEmpty());
    KV_ASSERT(!IsCFFBased() && FindTable(TTFTag("CFF ")) == nullptr);
    KV_ASSERT(!subsetBuilt);
    glyphs.oldCount = static_cast<std::size_t>(GetNumGlyphs());
    glyphs.chars.assign(glyphs.oldCount, {});
    glyphs.kept.assign(glyphs.oldCount, 0);
    const bool firstComplete = CollectSet(first, false, glyphs);
    const bool secondComplete = CollectSet(second, true, glyphs);
    CloseOverComposites(glyphs);
    OrderSubset(glyphs, codes);

    // Every new table is made before any is replaced.
    std::vector<std::uint8_t> glyf;
    std::vector<std::uint8_t> loca;
    std::vector<std::int32_t> offsets;
    MakeGlyphTables(glyphs, glyf, loca, offsets);
    std::vector<std::uint8_t> hmtx;
    std::vector<std::uint8_t> hhea = NeedTable(TTFTag("hhea"));
    MakeMetrics(glyphs, hmtx, hhea);
    std::vector<std::uint8_t> maxp = NeedTable(TTFTag("maxp"));
    PutFontU16(maxp, 4, static_cast<std::uint16_t>(glyphs.order.size()));

    NeedTable(TTFTag("glyf")).swap(glyf);
    NeedTable(TTFTag("loca")).swap(loca);
    NeedTable(TTFTag("hmtx")).swap(hmtx);
    NeedTable(TTFTag("hhea")).swap(hhea);
    NeedTable(TTFTag("maxp")).swap(maxp);
    glyphOffsets.swap(offsets);
    if (std::vector<std::uint8_t>* post = FindMutableTable(TTFTag("post"))) {
        // Version 3.0: no glyph names, which would no longer match the glyphs.
        post->resize(32, 0);
        PutFontU32(*post, 0, 0x00030000);
    }
    characterMap = new CUnicodeToIndexCorrector(characterMap, source, glyphs.renumbering);
    subsetBuilt = true;
    return firstComplete && secondComplete;
}

void CTTFParser::MakeGlyphTables(const CSubsetGlyphs& glyphs, std::vector<std::uint8_t>& glyf,
    std::vector<std::uint8_t>& loca, std::vector<std::int32_t>& offsets) const
{
    const std::vector<std::uint8_t>& oldGlyf = *FindTable(TTFTag("glyf"));
    const CFontBytes oldBytes(oldGlyf, TtfSubsetUnsupportedFont);
    offsets.clear();
    offsets.reserve(glyphs.order.size() + 1);
    for (std::int32_t old : glyphs.order) {
        const std::size_t at = glyf.size();
        offsets.push_back(static_cast<std::int32_t>(at));
        // A subset that keeps the glyph numbers lists every glyph and leaves
        // those it drops empty.
        if (glyphs.kept[static_cast<std::size_t>(old)] == 0) {
            continue;
        }
        const std::size_t start = static_cast<std::size_t>(glyphOffsets[static_cast<std::size_t>(old)]);
        const std::size_t end = static_cast<std::size_t>(glyphOffsets[static_cast<std::size_t>(old) + 1]);
        glyf.insert(glyf.end(), oldGlyf.begin() + static_cast<std::ptrdiff_t>(start),
            oldGlyf.begin() + static_cast<std::ptrdiff_t>(end));
        // Components refer to the new numbers.
        TtfForEachComponent(oldBytes, start, end, [&](std::size_t position, std::uint16_t component) {
            const std::int32_t renumbered = glyphs.renumbering[component];
            KV_ASSERT(renumbered >= 0);
            PutFontU16(glyf, at + (position - start), static_cast<std::uint16_t>(renumbered));
        });
        if (shortOffsets && glyf.size() % 2 != 0) {
            glyf.push_back(0); // short offsets count words
        }
    }
    offsets.push_back(static_cast<std::int32_t>(glyf.size()));
    loca.clear();
    for (std::int32_t offset : offsets) {
        if (shortOffsets) {
            KV_ASSERT(offset % 2 == 0 && offset / 2 <= 0xFFFF);
            AppendFontU16(loca, static_cast<std::uint16_t>(offset / 2));
        } else {
            AppendFontU32(loca, static_cast<std::uint32_t>(offset));
        }
    }
}

void CTTFParser::MakeMetrics(const CSubsetGlyphs& glyphs, std::vector<std::uint8_t>& hmtx,
    std::vector<std::uint8_t>& hhea) const
{
    const CFontBytes header(hhea, TtfSubsetUnsupportedFont);
    header.Need(0, 36);
    const std::size_t longMetrics = header.U16(34);
    // Without one long metric the glyphs after them would have no advance.
    if (longMetrics == 0 || glyphs.oldCount < longMetrics) {
        Fail();
    }
    const std::vector<std::uint8_t>* table = FindTable(TTFTag("hmtx"));
    if (table == nullptr) {
        Fail();
    }
    const CFontBytes old(*table, TtfSubsetUnsupportedFont);
    hmtx.clear();
    hmtx.reserve(4 * glyphs.order.size());
    for (std::int32_t glyph : glyphs.order) {
        const std::size_t g = static_cast<std::size_t>(glyph);
        std::uint16_t advance = 0;
        std::uint16_t lsb = 0;
        if (g < longMetrics) {
            advance = old.U16(4 * g);
            lsb = old.U16(4 * g + 2);
        } else {
            advance = old.U16(4 * (longMetrics - 1));
            lsb = old.U16(4 * longMetrics + 2 * (g - longMetrics));
        }
        AppendFontU16(hmtx, advance);
        AppendFontU16(hmtx, lsb);
    }
    PutFontU16(hhea, 34, static_cast<std::uint16_t>(glyphs.order.size()));
}

// ----- The new 'cmap' ------------------------------------------------------------------

namespace {

// A format 4 subtable: runs of consecutive characters on consecutive glyphs,
// then the closing segment 0xFFFF.
void appendFormat4(std::vector<std::uint8_t>& cmap, std::vector<std::pair<char16_t, std::int32_t>> chars)
{
    std::sort(chars.begin(), chars.end());
    std::vector<std::pair<char16_t, char16_t>> segments; // first and last character
    std::vector<std::uint16_t> deltas;
    std::int32_t lastGlyph = -1;
    for (const auto& [ch, glyph] : chars) {
        if (ch == 0xFFFF) {
            continue; // the closing segment has it
        }
        if (!segments.empty() && ch == segments.back().second + 1 && glyph == lastGlyph + 1) {
            segments.back().second = ch;
        } else {
            segments.emplace_back(ch, ch);
            deltas.push_back(static_cast<std::uint16_t>(glyph - ch));
        }
        lastGlyph = glyph;
    }
    segments.emplace_back(0xFFFF, 0xFFFF);
    deltas.push_back(1);
    const std::size_t segCount = segments.size();
    const std::size_t length = 16 + 8 * segCount;
    KV_ASSERT(length <= 0xFFFF);
    const std::uint16_t entrySelector = static_cast<std::uint16_t>(std::bit_width(segCount) - 1);
    const std::uint16_t searchRange = static_cast<std::uint16_t>(2U << entrySelector);
    AppendFontU16(cmap, 4);
    AppendFontU16(cmap, static_cast<std::uint16_t>(length));
    AppendFontU16(cmap, 0); // language
    AppendFontU16(cmap, static_cast<std::uint16_t>(2 * segCount));
    AppendFontU16(cmap, searchRange);
    AppendFontU16(cmap, entrySelector);
    AppendFontU16(cmap, static_cast<std::uint16_t>(2 * segCount - searchRange));
    for (const auto& segment : segments) {
        AppendFontU16(cmap, segment.second);
    }
    AppendFontU16(cmap, 0); // reservedPad
    for (const auto& segment : segments) {
        AppendFontU16(cmap, segment.first);
    }
    for (std::uint16_t delta : deltas) {
        AppendFontU16(cmap, delta);
    }
    for (std::size_t i = 0; i < segCount; ++i) {
        AppendFontU16(cmap, 0); // idRangeOffset
    }
}

// Where one subtable of the 'cmap' table lies: its platform, its encoding and
// its offset from the table's start.
struct CCMapSubtableRecord {
    std::uint16_t platform;
    std::uint16_t encoding;
    std::uint32_t offset;
};

// Starts the table anew with its version and one encoding record per subtable.
void startCMap(std::vector<std::uint8_t>& cmap, std::initializer_list<CCMapSubtableRecord> records)
{
    cmap.clear();
    AppendFontU16(cmap, 0); // version
    AppendFontU16(cmap, static_cast<std::uint16_t>(records.size()));
    for (const CCMapSubtableRecord& record : records) {
        AppendFontU16(cmap, record.platform);
        AppendFontU16(cmap, record.encoding);
        AppendFontU32(cmap, record.offset);
    }
}

} // namespace

void CTTFParser::MakeCMap(const CSubsetGlyphs& glyphs, std::vector<std::uint8_t>& cmap) const
{
    // The format 0 subtable (262 bytes) right after the two records, the
    // format 4 one after it.
    startCMap(cmap, {{1, 0, 20}, {3, 1, 282}}); // Macintosh, Roman; Windows, Unicode BMP

    // Format 0: code to glyph.
    AppendFontU16(cmap, 0);
    AppendFontU16(cmap, 262);
    AppendFontU16(cmap, 0);
    const std::size_t glyphIds = cmap.size();
    cmap.resize(glyphIds + 256, 0);
    std::vector<std::uint8_t> codeSet(256, 0);
    std::vector<std::pair<char16_t, std::int32_t>> chars; // character, new glyph
    for (std::size_t i = 0; i < glyphs.order.size(); ++i) {
        for (char16_t ch : glyphs.chars[static_cast<std::size_t>(glyphs.order[i])]) {
            chars.emplace_back(ch, static_cast<std::int32_t>(i));
            const int code = (*glyphs.codeOf)[ch];
            if (code > 0) {
                // Coded glyphs were numbered first, so the index fits a byte.
                KV_ASSERT(codeSet[static_cast<std::size_t>(code)] == 0 && i < 256);
                codeSet[static_cast<std::size_t>(code)] = 1;
                cmap[glyphIds + static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(i);
            }
        }
    }
    appendFormat4(cmap, std::move(chars));
}

void CTTFParser::MakeSymbolCMap(const CSubsetGlyphs& glyphs, std::vector<std::uint8_t>& cmap) const
{
    startCMap(cmap, {{3, 0, 12}}); // Windows, Symbol
    std::vector<std::pair<char16_t, std::int32_t>> codes; // 0xF000 + code, new glyph
    for (std::size_t i = 0; i < glyphs.order.size(); ++i) {
        for (char16_t ch : glyphs.chars[static_cast<std::size_t>(glyphs.order[i])]) {
            const int code = (*glyphs.codeOf)[ch];
            if (code > 0) {
                codes.emplace_back(static_cast<char16_t>(0xF000 + code), static_cast<std::int32_t>(i));
            }
        }
    }
    appendFormat4(cmap, std::move(codes));
}

// ----- The operations ------------------------------------------------------------------

bool CTTFParser::BuildSubsetWithCMap(
    const KV::CUnicodeSet& chars, const std::array<std::uint16_t, 256>& codes, bool symbolic)
{
    KV_ASSERT(!characterMapBuilt);
    // Character to code: a character at several codes takes the highest; a
    // space or hyphen without a code of its own takes 32 or 45 when the code
    // table leaves that code free.
    auto codeOf = std::make_unique<std::array<std::int16_t, 65536>>();
    codeOf->fill(-1);
    for (std::size_t code = 1; code < 256; ++code) {
        if (codes[code] != 0) {
            (*codeOf)[codes[code]] = static_cast<std::int16_t>(code);
        }
    }
    if ((*codeOf)[u' '] < 0 && codes[32] == 0) {
        (*codeOf)[u' '] = 32;
    }
    if ((*codeOf)[u'-'] < 0 && codes[45] == 0) {
        (*codeOf)[u'-'] = 45;
    }
    CSubsetGlyphs glyphs;
    glyphs.codeOf = codeOf.get();
    bool complete = false;
    try {
        BuildCharacterMap();
        complete = CoreSubset(chars, KV::CUnicodeSet(), glyphs, &codes);
        std::vector<std::uint8_t> cmap;
        if (symbolic) {
            MakeSymbolCMap(glyphs, cmap);
        } else {
            MakeCMap(glyphs, cmap);
        }
        NeedTable(TTFTag("cmap")).swap(cmap);
    } catch (const KV::CCheckException& error) {
        RaiseNamed(error);
    }
    return complete;
}

bool CTTFParser::BuildSubsetWithoutCMap(const KV::CUnicodeSet& first, const KV::CUnicodeSet& second)
{
    KV_ASSERT(!characterMapBuilt);
    CSubsetGlyphs glyphs;
    bool complete = false;
    try {
        BuildCharacterMap();
        complete = CoreSubset(first, second, glyphs, nullptr);
    } catch (const KV::CCheckException& error) {
        RaiseNamed(error);
    }
    RemoveTable(TTFTag("cmap"));
    return complete;
}

void CTTFParser::BuildSubsetKeepingNumbers(const std::vector<std::uint32_t>& wanted)
{
    KV_ASSERT(!IsCFFBased() && !subsetBuilt && !characterMapBuilt);
    CSubsetGlyphs glyphs;
    glyphs.oldCount = static_cast<std::size_t>(GetNumGlyphs());
    glyphs.kept.assign(glyphs.oldCount, 0);
    for (std::uint32_t glyph : wanted) {
        KV_ASSERT(glyph < glyphs.oldCount);
        if (glyphs.kept[glyph] == 0) {
            glyphs.kept[glyph] = 1;
            glyphs.keptList.push_back(static_cast<std::int32_t>(glyph));
        }
    }
    std::vector<std::uint8_t> glyf;
    std::vector<std::uint8_t> loca;
    std::vector<std::int32_t> offsets;
    try {
        CloseOverComposites(glyphs);
        glyphs.order.resize(glyphs.oldCount);
        for (std::size_t g = 0; g < glyphs.oldCount; ++g) {
            glyphs.order[g] = static_cast<std::int32_t>(g);
        }
        glyphs.renumbering = glyphs.order;
        MakeGlyphTables(glyphs, glyf, loca, offsets);
    } catch (const KV::CCheckException& error) {
        RaiseNamed(error);
    }
    // The metrics stay as they are: every glyph keeps its number.
    NeedTable(TTFTag("glyf")).swap(glyf);
    NeedTable(TTFTag("loca")).swap(loca);
    glyphOffsets.swap(offsets);
    RemoveTable(TTFTag("cmap"));
    subsetBuilt = true;
}

bool CTTFParser::CheckFullSet(const KV::CUnicodeSet& set, bool fromSource,
    const KV::CPtr<ITTFUnicodeToIndexMap>& map) const
{
    bool complete = true;
    for (int ch = set.FindNext(-1); ch >= 0; ch = set.FindNext(ch)) {
        if (map->GetGlyphIndex(static_cast<char16_t>(ch), fromSource) < 0 && TtfCountsAsMissing(ch) && complete) {
            TtfTraceMissingGlyph(fontName, ch);
            complete = false;
        }
    }
    return complete;
}

bool CTTFParser::PrepareFullFont(const KV::CUnicodeSet& first, const KV::CUnicodeSet& second)
{
    KV_ASSERT(!subsetBuilt);
    try {
        if (!characterMapBuilt) {
            BuildCharacterMap();
        }
    } catch (const KV::CCheckException& error) {
        RaiseNamed(error);
    }
    if (characterMap == nullptr) {
        Fail();
    }
    std::vector<std::int32_t> identity(static_cast<std::size_t>(GetNumGlyphs()));
    for (std::size_t i = 0; i < identity.size(); ++i) {
        identity[i] = static_cast<std::int32_t>(i);
    }
    characterMap = new CUnicodeToIndexCorrector(characterMap, source, std::move(identity));
    subsetBuilt = true;
    const bool firstComplete = CheckFullSet(first, false, characterMap);
    const bool secondComplete = CheckFullSet(second, true, characterMap);
    return firstComplete && secondComplete;
}

// ----- Writing -------------------------------------------------------------------------

std::vector<std::uint8_t> CTTFParser::GetFontFile() const
{
    KV_ASSERT(!IsCFFBased());
    const std::size_t count = tables.size();
    KV_ASSERT(count > 0 && count <= 0x7FFF);
    // The search fields follow the table count, which may differ from the
    // input's now that tables were dropped.
    const std::uint16_t selector = static_cast<std::uint16_t>(std::bit_width(count) - 1);
    const std::uint16_t range = static_cast<std::uint16_t>(16U << selector);
    std::vector<std::uint8_t> file;
    AppendFontU32(file, sfntVersion);
    AppendFontU16(file, static_cast<std::uint16_t>(count));
    AppendFontU16(file, range);
    AppendFontU16(file, selector);
    AppendFontU16(file, static_cast<std::uint16_t>(16 * count - range));
    const std::size_t directory = file.size();
    file.resize(directory + 16 * count, 0);
    std::size_t headAt = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const CTable& table = tables[i];
        const std::size_t at = file.size();
        file.insert(file.end(), table.data.begin(), table.data.end());
        file.resize((file.size() + 3) & ~std::size_t{3}, 0); // every table starts on four bytes
        if (table.tag == TTFTag("head")) {
            headAt = at;
            PutFontU32(file, at + 8, 0); // checkSumAdjustment, set below
        }
        const std::size_t entry = directory + 16 * i;
        PutFontU32(file, entry, table.tag);
        PutFontU32(file, entry + 4, TtfChecksum(file.data() + at, table.data.size()));
        PutFontU32(file, entry + 8, static_cast<std::uint32_t>(at));
        PutFontU32(file, entry + 12, static_cast<std::uint32_t>(table.data.size()));
    }
    if (headAt != 0) {
        PutFontU32(file, headAt + 8, 0xB1B0AFBAU - TtfChecksum(file.data(), file.size()));
    }
    return file;
}

void CTTFParser::Write(KV::CArchive& archive) const
{
    const std::vector<std::uint8_t> file = GetFontFile();
    KV_ASSERT(file.size() <= 0x7FFFFFFF);
    archive.Write(file.data(), static_cast<int>(file.size()));
}

std::uint32_t CTTFParser::ComputeTablesHash() const
{
    std::uint32_t hash = 0;
    for (const CTable& table : tables) {
        for (std::uint8_t b : table.data) {
            hash = b ^ std::rotl(hash, 5);
        }
    }
    return hash;
}
