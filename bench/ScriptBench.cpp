// The shaping interface on a paragraph of 10,000 characters, the way the
// paragraph former calls it (itemize, then break, shape and place every item
// with a cache of its own), against HarfBuzz shaping the same text of the
// same face file in one buffer. The figure to watch is the ratio of each
// Layer benchmark to its HarfBuzz benchmark of the same run.
#include "win/Windows.h"

#include <benchmark/benchmark.h>
#include <hb.h>

#include <string>
#include <vector>

namespace {

constexpr int ParagraphLength = 10000;

// Words repeated up to the paragraph's length.
std::u16string paragraph(const std::vector<std::u16string>& words)
{
    std::u16string text;
    for (std::size_t i = 0; text.size() < ParagraphLength; ++i) {
        text += words[i % words.size()];
        text += u' ';
    }
    text.resize(ParagraphLength);
    return text;
}

std::u16string latinParagraph()
{
    return paragraph({u"The", u"quick", u"brown", u"fox", u"jumps", u"over", u"the", u"lazy", u"dog,", u"AVATAR", u"Wave", u"1234."});
}

// Latin with Hebrew and Arabic words: many items, both directions.
std::u16string mixedParagraph()
{
    return paragraph({u"The", u"word", u"\u05E9\u05DC\u05D5\u05DD", u"means", u"peace", u"and", u"\u0633\u0644\u0627\u0645", u"too;",
        u"caf\u00E9", u"e\u0301t\u00E9"});
}

// A memory device context with a 16-pixel DejaVu Sans selected.
class CBenchContext {
public:
    CBenchContext() : dc(CreateCompatibleDC(nullptr))
    {
        LOGFONTW log{};
        log.lfHeight = -16;
        log.lfWeight = FW_NORMAL;
        const std::u16string face = u"DejaVu Sans";
        face.copy(log.lfFaceName, face.size());
        font = CreateFontIndirectW(&log);
        old = SelectObject(dc, font);
    }
    ~CBenchContext()
    {
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
    }
    HDC dc;
    HFONT font;
    HGDIOBJ old;
};

// The buffers one paragraph needs, kept between iterations as a layout pass would not.
struct CBuffers {
    std::vector<SCRIPT_ITEM> items;
    std::vector<SCRIPT_LOGATTR> attributes;
    std::vector<WORD> glyphs;
    std::vector<WORD> clusters;
    std::vector<SCRIPT_VISATTR> visual;
    std::vector<int> advances;
    std::vector<GOFFSET> offsets;
};

int itemizeParagraph(const std::u16string& text, CBuffers& b)
{
    SCRIPT_CONTROL control{};
    SCRIPT_STATE state{};
    ScriptApplyDigitSubstitution(nullptr, &control, &state);
    int capacity = static_cast<int>(text.size()) + 1;
    int count = 0;
    for (;; capacity *= 2) {
        b.items.resize(static_cast<std::size_t>(capacity));
        if (ScriptItemize(text.data(), static_cast<int>(text.size()), capacity, &control, &state, b.items.data(), &count) !=
            E_OUTOFMEMORY) {
            return count;
        }
    }
}

// Breaks, shapes and places one item; the glyph count.
int formItem(HDC dc, const WCHAR* text, int length, SCRIPT_ANALYSIS analysis, CBuffers& b)
{
    SCRIPT_CACHE cache = nullptr;
    b.attributes.resize(static_cast<std::size_t>(length));
    ScriptBreak(text, length, &analysis, b.attributes.data());
    int capacity = length * 3 / 2 + 16;
    int count = 0;
    b.clusters.resize(static_cast<std::size_t>(length));
    for (;; capacity *= 2) {
        b.glyphs.resize(static_cast<std::size_t>(capacity));
        b.visual.resize(static_cast<std::size_t>(capacity));
        if (ScriptShape(dc, &cache, text, length, capacity, &analysis, b.glyphs.data(), b.clusters.data(), b.visual.data(),
                &count) != E_OUTOFMEMORY) {
            break;
        }
    }
    b.advances.resize(static_cast<std::size_t>(count));
    b.offsets.resize(static_cast<std::size_t>(count));
    ABC abc{};
    ScriptPlace(dc, &cache, b.glyphs.data(), count, b.visual.data(), &analysis, b.advances.data(), b.offsets.data(), &abc);
    ScriptFreeCache(&cache);
    return count;
}

void runLayer(benchmark::State& state, const std::u16string& text)
{
    CBenchContext context;
    CBuffers buffers;
    for (auto _ : state) {
        const int items = itemizeParagraph(text, buffers);
        int glyphs = 0;
        for (int i = 0; i < items; ++i) {
            const int start = buffers.items[i].iCharPos;
            const int end = buffers.items[i + 1].iCharPos;
            glyphs += formItem(context.dc, text.data() + start, end - start, buffers.items[i].a, buffers);
        }
        benchmark::DoNotOptimize(glyphs);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// HarfBuzz alone: one buffer, the whole paragraph, the face file the layer uses.
void runHarfBuzz(benchmark::State& state, const std::u16string& text)
{
    CBenchContext context;
    const DWORD size = GetFontData(context.dc, 0, 0, nullptr, 0);
    std::vector<char> bytes(size);
    GetFontData(context.dc, 0, 0, bytes.data(), size);
    hb_blob_t* blob = hb_blob_create(bytes.data(), size, HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_font_set_scale(font, static_cast<int>(hb_face_get_upem(face)), static_cast<int>(hb_face_get_upem(face)));
    hb_buffer_t* buffer = hb_buffer_create();
    for (auto _ : state) {
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), 0, -1);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}

void LatinLayer(benchmark::State& state)
{
    runLayer(state, latinParagraph());
}
void LatinHarfBuzz(benchmark::State& state)
{
    runHarfBuzz(state, latinParagraph());
}
void MixedLayer(benchmark::State& state)
{
    runLayer(state, mixedParagraph());
}
void MixedHarfBuzz(benchmark::State& state)
{
    runHarfBuzz(state, mixedParagraph());
}
BENCHMARK(LatinLayer)->Unit(benchmark::kMicrosecond);
BENCHMARK(LatinHarfBuzz)->Unit(benchmark::kMicrosecond);
BENCHMARK(MixedLayer)->Unit(benchmark::kMicrosecond);
BENCHMARK(MixedHarfBuzz)->Unit(benchmark::kMicrosecond);

} // namespace
