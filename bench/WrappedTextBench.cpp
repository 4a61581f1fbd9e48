// Text wrapping speed: a full layout of a 20,000-character text of mixed words
// in a box 500 units wide, against the relayout after one inserted character,
// which re-breaks only the lines around the edit.
#include "Shared/WrappedText.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A block text format as a plain value.
class CBenchFormat : public IFormatInfo {
public:
    const KV::CUnicodeString& GetFontName() const override { return name; }
    void SetFontName(const KV::CUnicodeString&) override {}
    int GetFontSize() const override { return 10; }
    void SetFontSize(int) override {}
    std::int16_t GetHorizontalAlignment() const override { return HA_Justified; }
    void SetHorizontalAlignment(std::int16_t) override {}
    std::int16_t GetVerticalAlignment() const override { return VA_Top; }
    void SetVerticalAlignment(std::int16_t) override {}
    bool IsMultiline() const override { return true; }
    void SetMultiline(bool) override {}
    int GetEscapement() const override { return 0; }
    void SetEscapement(int) override {}

private:
    KV::CUnicodeString name = u"Arial";
};

// Words of 1 to 12 letters, a paragraph break now and then.
KV::CUnicodeString mixedWords(int length)
{
    std::u16string text;
    unsigned seed = 12345;
    while (static_cast<int>(text.size()) < length) {
        seed = seed * 1103515245u + 12345u;
        const int word = 1 + static_cast<int>((seed >> 16) % 12);
        for (int i = 0; i < word; ++i) {
            text += static_cast<char16_t>((i == 0 && (seed & 1) != 0 ? u'A' : u'a') + (seed >> (i % 16)) % 26);
        }
        text += (seed % 97 == 0) ? u'\n' : u' ';
    }
    text.resize(static_cast<std::size_t>(length));
    return KV::CUnicodeString(text.c_str(), length);
}

const KV::CSize box(500, 1000000);
constexpr int resolution = 96;

void FullLayoutOf20000Characters(benchmark::State& state)
{
    const KV::CUnicodeString text = mixedWords(20000);
    const CBenchFormat format;
    for (auto _ : state) {
        CWrappedText layout(resolution);
        layout.SetContent(text, box, &format);
        layout.Layout();
        benchmark::DoNotOptimize(layout.GetLineCount());
    }
}
BENCHMARK(FullLayoutOf20000Characters)->Unit(benchmark::kMicrosecond);

// Each iteration inserts one character and lays out again (timed), then takes
// it out again (not timed), at a place that moves through the text.
void RelayoutAfterOneInsertedCharacter(benchmark::State& state)
{
    const CBenchFormat format;
    CWrappedText layout(resolution);
    layout.SetContent(mixedWords(20000), box, &format);
    layout.Layout();
    const KV::CRect update(0, 0, box.cx, box.cy);
    KV::CArray<KV::CRect> rects;
    int index = 1000;
    for (auto _ : state) {
        layout.InsertText(update, index, KV::CUnicodeString(u"x"), rects);
        benchmark::DoNotOptimize(rects.GetPtr());
        state.PauseTiming();
        layout.DeleteText(update, index, index + 1, rects);
        index = 1000 + (index - 1000 + 7919) % 18000;
        state.ResumeTiming();
    }
}
BENCHMARK(RelayoutAfterOneInsertedCharacter)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
