// Shaping, placing and drawing glyphs: HarfBuzz shapes an item on the face
// file the GDI layer matched for the font, its positions in font units become
// pixels with the font's own scale, and the placed glyphs are drawn through
// the GDI layer's glyph output. Items of the undefined script are mapped
// through the character map, one glyph per character, as GDI text output is.
#include "GdiPrivate.h"
#include "ScriptPrivate.h"

#include <hb.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace WinScript;

namespace {

// What a SCRIPT_CACHE points at: the font it was made for and the last
// shaping's positions, which ScriptPlace hands out for the same glyphs, and
// which of its glyphs begin a cluster the text may not be cut before.
struct CScriptCache {
    std::shared_ptr<const WinGdi::CRealizedFont> font;
    std::vector<WORD> glyphs;
    std::vector<int> advances;
    std::vector<GOFFSET> offsets;
    std::vector<BYTE> unsafeToBreak;
    // The character map and the advances, as far as asked: text is mapped
    // character by character, and the same few characters come back.
    std::vector<int> glyphOfCharacter;
    std::vector<int> advanceOfGlyph;

    // The glyph of a code point in the font; GlyphIndex of the font, kept
    // for the first code points.
    unsigned GlyphOf(char32_t character)
    {
        if (character >= MemoCharacters) {
            return font->GlyphIndex(character);
        }
        if (glyphOfCharacter.empty()) {
            glyphOfCharacter.assign(MemoCharacters, -1);
        }
        int& glyph = glyphOfCharacter[character];
        if (glyph < 0) {
            glyph = static_cast<int>(font->GlyphIndex(character));
        }
        return static_cast<unsigned>(glyph);
    }
    // GlyphAdvance of the font, kept.
    int AdvanceOf(unsigned glyph)
    {
        if (glyph > 0xFFFF) {
            return font->GlyphAdvance(glyph);
        }
        if (advanceOfGlyph.size() <= glyph) {
            advanceOfGlyph.resize(std::max<std::size_t>(glyph + 1, advanceOfGlyph.size() * 2), INT_MIN);
        }
        int& advance = advanceOfGlyph[glyph];
        if (advance == INT_MIN) {
            advance = font->GlyphAdvance(glyph);
        }
        return advance;
    }

    static constexpr char32_t MemoCharacters = 0x800;
};

// The cache's record, made from the device context's font when the cache is
// empty. E_PENDING when there is neither.
HRESULT cacheOf(HDC dc, SCRIPT_CACHE* cache, CScriptCache*& record)
{
    if (cache == nullptr) {
        return E_INVALIDARG;
    }
    if (*cache != nullptr) {
        record = static_cast<CScriptCache*>(*cache);
        return S_OK;
    }
    if (dc == nullptr) {
        return E_PENDING;
    }
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return E_INVALIDARG;
    }
    auto made = std::make_unique<CScriptCache>();
    made->font = WinGdi::DCFontShared(*d);
    record = made.release();
    *cache = record;
    return S_OK;
}

// Font units to whole pixels, halves away from zero (as the GDI layer rounds advances).
int toPixels(double fontUnits, double scale)
{
    return static_cast<int>(std::lround(fontUnits * scale));
}

// The glyph of an invisible character the face cannot show: its space.
unsigned blankGlyph(const WinGdi::CRealizedFont& font)
{
    return font.GlyphIndex(U' ');
}

// Whether the face lacks the item's script: it has a glyph for none of the
// item's letters of that script. A script it never meets is not lacking.
bool faceLacksScript(const WinGdi::CRealizedFont& font, const WCHAR* text, int count, UScriptCode script)
{
    if (IsNeutralScript(script)) {
        return false;
    }
    bool met = false;
    int i = 0;
    while (i < count) {
        UChar32 c = 0;
        U16_NEXT(text, i, count, c);
        if (ScriptOfCodePoint(c) == script) {
            if (font.GlyphIndex(static_cast<char32_t>(c)) != 0) {
                return false;
            }
            met = true;
        }
    }
    return met;
}

// The output arrays of ScriptShape.
struct CShapeOutput {
    int maxGlyphs;
    WORD* glyphs;
    WORD* clusters;
    SCRIPT_VISATTR* attributes;
    int* glyphCount;
};

// Script 0: one glyph per code point from the character map, reversed (and
// mirrored) for a right-to-left item, each glyph a cluster of its own.
HRESULT mapCharacters(CScriptCache& cache, const WCHAR* text, int count, bool rightToLeft, const CShapeOutput& out)
{
    const WinGdi::CRealizedFont& font = *cache.font;
    int n = 0;
    for (int i = 0; i < count; ++n) {
        U16_FWD_1(text, i, count);
    }
    if (n > out.maxGlyphs) {
        return E_OUTOFMEMORY;
    }
    cache.glyphs.resize(static_cast<std::size_t>(n));
    cache.advances.resize(static_cast<std::size_t>(n));
    cache.offsets.assign(static_cast<std::size_t>(n), GOFFSET{0, 0});
    cache.unsafeToBreak.assign(static_cast<std::size_t>(n), 0);
    int i = 0;
    for (int k = 0; k < n; ++k) {
        const int first = i;
        UChar32 c = 0;
        U16_NEXT(text, i, count, c);
        const UChar32 shown = rightToLeft ? u_charMirror(c) : c;
        const unsigned found = cache.GlyphOf(static_cast<char32_t>(shown));
        const bool blank = found == 0 && IsInvisible(c);
        const WORD glyph = static_cast<WORD>(blank ? blankGlyph(font) : found);
        const int g = rightToLeft ? n - 1 - k : k;
        out.glyphs[g] = glyph;
        out.attributes[g] = SCRIPT_VISATTR{};
        out.attributes[g].fClusterStart = 1;
        out.attributes[g].fZeroWidth = blank ? 1 : 0;
        for (int u = first; u < i; ++u) {
            out.clusters[u] = static_cast<WORD>(g);
        }
        cache.glyphs[static_cast<std::size_t>(g)] = glyph;
        cache.advances[static_cast<std::size_t>(g)] = blank ? 0 : cache.AdvanceOf(glyph);
    }
    *out.glyphCount = n;
    return S_OK;
}

// The buffer HarfBuzz shapes in, kept between calls.
hb_buffer_t* shapingBuffer()
{
    struct CDestroyer {
        void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
    };
    thread_local std::unique_ptr<hb_buffer_t, CDestroyer> buffer(hb_buffer_create());
    hb_buffer_clear_contents(buffer.get());
    return buffer.get();
}

// Fills the buffer with the item. A side that links to its neighbour gets a
// zero-width joiner as context, so that letters there keep their joining forms.
void fillBuffer(hb_buffer_t* buffer, const WCHAR* text, int count, const SCRIPT_ANALYSIS& analysis)
{
    const auto* units = reinterpret_cast<const uint16_t*>(text);
    if (analysis.fLinkBefore != 0 || analysis.fLinkAfter != 0) {
        std::vector<uint16_t> context;
        context.reserve(static_cast<std::size_t>(count) + 2);
        const unsigned offset = analysis.fLinkBefore != 0 ? 1 : 0;
        if (offset != 0) {
            context.push_back(0x200D);
        }
        context.insert(context.end(), units, units + count);
        if (analysis.fLinkAfter != 0) {
            context.push_back(0x200D);
        }
        hb_buffer_add_utf16(buffer, context.data(), static_cast<int>(context.size()), offset, count);
        // Clusters count from the start of the whole text; the item's are wanted.
        unsigned length = 0;
        hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &length);
        for (unsigned i = 0; i < length; ++i) {
            infos[i].cluster -= offset;
        }
    } else {
        hb_buffer_add_utf16(buffer, units, count, 0, count);
    }
    const bool rightToLeft = (analysis.s.uBidiLevel & 1) != 0;
    hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    const UScriptCode script = IcuScriptOf(analysis.eScript);
    hb_buffer_set_script(buffer, hb_script_from_string(uscript_getShortName(script), -1));
    hb_buffer_set_language(buffer, hb_language_get_default());
    int flags = HB_BUFFER_FLAG_DEFAULT;
    if (analysis.fLinkBefore == 0) {
        flags |= HB_BUFFER_FLAG_BOT;
    }
    if (analysis.fLinkAfter == 0) {
        flags |= HB_BUFFER_FLAG_EOT;
    }
    hb_buffer_set_flags(buffer, static_cast<hb_buffer_flags_t>(flags));
}

// The logical clusters and cluster starts from HarfBuzz's cluster values,
// which run up (left to right) or down (right to left) across the glyphs: a
// cluster is a run of glyphs with one value, and owns the characters from its
// value up to the next cluster's. Its logically first glyph starts it.
void assignClusters(const hb_glyph_info_t* infos, int n, int count, bool rightToLeft, const CShapeOutput& out)
{
    for (int u = 0; u < count; ++u) {
        out.clusters[u] = 0xFFFF;
    }
    // Walk the clusters in logical order: glyph runs from the left for a
    // left-to-right item, from the right for a right-to-left one.
    const int step = rightToLeft ? -1 : 1;
    int g = rightToLeft ? n - 1 : 0;
    while (g >= 0 && g < n) {
        const unsigned value = infos[g].cluster;
        const int first = g;
        while (g >= 0 && g < n && infos[g].cluster == value) {
            g += step;
        }
        const int end = g >= 0 && g < n ? static_cast<int>(infos[g].cluster) : count;
        out.attributes[first].fClusterStart = 1;
        for (int u = static_cast<int>(value); u < end && u < count; ++u) {
            out.clusters[u] = static_cast<WORD>(first);
        }
    }
    // Characters before the first cluster (none in practice) join it.
    WORD last = out.clusters[0] != 0xFFFF ? out.clusters[0] : static_cast<WORD>(rightToLeft ? n - 1 : 0);
    for (int u = 0; u < count; ++u) {
        if (out.clusters[u] == 0xFFFF) {
            out.clusters[u] = last;
        }
        last = out.clusters[u];
    }
}

HRESULT shapeWithHarfBuzz(CScriptCache& cache, const WCHAR* text, int count, const SCRIPT_ANALYSIS& analysis, const CShapeOutput& out)
{
    const WinGdi::CRealizedFont& font = *cache.font;
    hb_font_t* shaping = font.ShapingFont();
    if (shaping == nullptr) {
        return E_FAIL;
    }
    hb_buffer_t* buffer = shapingBuffer();
    fillBuffer(buffer, text, count, analysis);
    hb_shape(shaping, buffer, nullptr, 0);
    unsigned length = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &length);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    const int n = static_cast<int>(length);
    if (n > out.maxGlyphs) {
        return E_OUTOFMEMORY;
    }
    const bool rightToLeft = (analysis.s.uBidiLevel & 1) != 0;
    std::memset(out.attributes, 0, sizeof(SCRIPT_VISATTR) * static_cast<std::size_t>(n));
    assignClusters(infos, n, count, rightToLeft, out);
    const double sx = font.ScaleX();
    const double sy = font.ScaleY();
    cache.glyphs.resize(static_cast<std::size_t>(n));
    cache.advances.resize(static_cast<std::size_t>(n));
    cache.offsets.resize(static_cast<std::size_t>(n));
    cache.unsafeToBreak.resize(static_cast<std::size_t>(n));
    for (int g = 0; g < n; ++g) {
        const unsigned first = infos[g].cluster;
        UChar32 c = text[first];
        if (U16_IS_LEAD(c) && first + 1 < static_cast<unsigned>(count) && U16_IS_TRAIL(text[first + 1])) {
            c = U16_GET_SUPPLEMENTARY(c, text[first + 1]);
        }
        unsigned glyph = infos[g].codepoint;
        // A control character the face has no glyph for is drawn as nothing.
        const bool blank = (glyph == 0 || positions[g].x_advance == 0) && IsInvisible(c);
        if (blank && glyph == 0) {
            glyph = blankGlyph(font);
        }
        out.glyphs[g] = static_cast<WORD>(glyph);
        out.attributes[g].fZeroWidth = blank ? 1 : 0;
        out.attributes[g].fDiacritic = out.attributes[g].fClusterStart == 0 && positions[g].x_advance == 0 ? 1 : 0;
        cache.glyphs[g] = static_cast<WORD>(glyph);
        cache.advances[g] = blank ? 0 : toPixels(positions[g].x_advance, sx);
        cache.offsets[g] = GOFFSET{toPixels(positions[g].x_offset, sx), toPixels(positions[g].y_offset, sy)};
        cache.unsafeToBreak[g] = (hb_glyph_info_get_glyph_flags(&infos[g]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0 ? 1 : 0;
    }
    *out.glyphCount = n;
    return S_OK;
}

bool sameGlyphs(const CScriptCache& cache, const WORD* glyphs, int count)
{
    return cache.glyphs.size() == static_cast<std::size_t>(count) &&
           std::memcmp(cache.glyphs.data(), glyphs, sizeof(WORD) * static_cast<std::size_t>(count)) == 0;
}

// The run's ABC width: the first glyph's left bearing, the last glyph's right
// bearing, and the rest between, from the glyphs' boxes.
void fillAbc(const WinGdi::CRealizedFont& font, const WORD* glyphs, const int* advances, int count, ABC& abc)
{
    int total = 0;
    for (int i = 0; i < count; ++i) {
        total += advances[i];
    }
    hb_font_t* shaping = font.ShapingFont();
    hb_glyph_extents_t first{};
    hb_glyph_extents_t last{};
    hb_font_get_glyph_extents(shaping, glyphs[0], &first);
    hb_font_get_glyph_extents(shaping, glyphs[count - 1], &last);
    const double sx = font.ScaleX();
    abc.abcA = toPixels(first.x_bearing, sx);
    abc.abcC = advances[count - 1] - toPixels(last.x_bearing + last.width, sx);
    abc.abcB = static_cast<UINT>(std::max(0, total - abc.abcA - abc.abcC));
}

} // namespace

HRESULT ScriptShape(HDC dc, SCRIPT_CACHE* cache, const WCHAR* text, int count, int maxGlyphs, SCRIPT_ANALYSIS* analysis,
    WORD* glyphs, WORD* logicalClusters, SCRIPT_VISATTR* visualAttributes, int* glyphCount)
{
    if (text == nullptr || count <= 0 || maxGlyphs <= 0 || analysis == nullptr || glyphs == nullptr ||
        logicalClusters == nullptr || visualAttributes == nullptr || glyphCount == nullptr) {
        return E_INVALIDARG;
    }
    CScriptCache* record = nullptr;
    if (const HRESULT result = cacheOf(dc, cache, record); FAILED(result)) {
        return result;
    }
    if (!record->font->IsValid()) {
        return E_FAIL;
    }
    const CShapeOutput out{maxGlyphs, glyphs, logicalClusters, visualAttributes, glyphCount};
    const UScriptCode script = IcuScriptOf(analysis->eScript);
    if (script == USCRIPT_INVALID_CODE) {
        return mapCharacters(*record, text, count, (analysis->s.uBidiLevel & 1) != 0, out);
    }
    if (faceLacksScript(*record->font, text, count, script)) {
        return USP_E_SCRIPT_NOT_IN_FONT;
    }
    return shapeWithHarfBuzz(*record, text, count, *analysis, out);
}

HRESULT ScriptPlace(HDC dc, SCRIPT_CACHE* cache, const WORD* glyphs, int count, const SCRIPT_VISATTR* visualAttributes,
    SCRIPT_ANALYSIS* analysis, int* advances, GOFFSET* offsets, ABC* abc)
{
    if (glyphs == nullptr || count <= 0 || visualAttributes == nullptr || analysis == nullptr || advances == nullptr ||
        offsets == nullptr) {
        return E_INVALIDARG;
    }
    CScriptCache* record = nullptr;
    if (const HRESULT result = cacheOf(dc, cache, record); FAILED(result)) {
        return result;
    }
    const WinGdi::CRealizedFont& font = *record->font;
    if (!font.IsValid()) {
        return E_FAIL;
    }
    if (sameGlyphs(*record, glyphs, count)) {
        std::copy(record->advances.begin(), record->advances.end(), advances);
        std::copy(record->offsets.begin(), record->offsets.end(), offsets);
    } else {
        // Glyphs this cache did not shape: nominal advances, nothing moved.
        for (int i = 0; i < count; ++i) {
            advances[i] = visualAttributes[i].fZeroWidth != 0 ? 0 : font.GlyphAdvance(glyphs[i]);
            offsets[i] = GOFFSET{0, 0};
        }
    }
    if (abc != nullptr) {
        fillAbc(font, glyphs, advances, count, *abc);
    }
    return S_OK;
}

HRESULT ScriptGetUnsafeToBreak(SCRIPT_CACHE* cache, const WORD* glyphs, int count, BYTE* unsafe)
{
    if (cache == nullptr || *cache == nullptr || glyphs == nullptr || count <= 0 || unsafe == nullptr) {
        return E_INVALIDARG;
    }
    const CScriptCache& record = *static_cast<const CScriptCache*>(*cache);
    if (!sameGlyphs(record, glyphs, count) || record.unsafeToBreak.size() != static_cast<std::size_t>(count)) {
        return E_INVALIDARG;
    }
    std::copy(record.unsafeToBreak.begin(), record.unsafeToBreak.end(), unsafe);
    return S_OK;
}

HRESULT ScriptTextOut(HDC dc, SCRIPT_CACHE* cache, int x, int y, UINT options, const RECT* rect,
    const SCRIPT_ANALYSIS* analysis, const WCHAR* reserved, int reservedCount, const WORD* glyphs, int count,
    const int* advances, const int* justify, const GOFFSET* offsets)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || analysis == nullptr || reserved != nullptr || reservedCount != 0 || count < 0 ||
        (count > 0 && (glyphs == nullptr || advances == nullptr))) {
        return E_INVALIDARG;
    }
    // Kept from one output to the next: a text drawn cluster by cluster
    // allocated these three times per cluster.
    thread_local WinGdi::CPlacedGlyphs placed;
    placed.glyphs.clear();
    placed.advances.clear();
    placed.offsets.clear();
    const int* widths = justify != nullptr ? justify : advances;
    for (int i = 0; i < count; ++i) {
        placed.glyphs.push_back(glyphs[i]);
        placed.advances.push_back(widths[i]);
        if (offsets != nullptr) {
            placed.offsets.emplace_back(offsets[i].du, offsets[i].dv);
        }
    }
    return WinGdi::DrawGlyphs(*d, x, y, options & (ETO_CLIPPED | ETO_OPAQUE), rect, placed) ? S_OK : E_FAIL;
}

HRESULT ScriptFreeCache(SCRIPT_CACHE* cache)
{
    if (cache == nullptr) {
        return E_INVALIDARG;
    }
    delete static_cast<CScriptCache*>(*cache);
    *cache = nullptr;
    return S_OK;
}
