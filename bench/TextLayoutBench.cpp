// Formatted text on a page: every character's colour listens to the page's
// colour system, so making, copying and dropping texts must cost the same per
// character however many texts the page already holds.
#include "TextLayout/FormatedText.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const char16_t* const sampleText = u"The quick brown fox jumps over the lazy dog 0123";

// Makes range(0) texts of 48 characters on one colour system and drops them
// again; the time per character is the figure to watch.
void TextsOnOnePage(benchmark::State& state)
{
    for (auto _ : state) {
        KV::CPtr<CColorSystem> system(new CColorSystem(nullptr));
        std::vector<KV::CPtr<CFormatedText>> texts;
        for (int i = 0; i < state.range(0); ++i) {
            KV::CPtr<CFormatedText> text(new CFormatedText(sampleText));
            text->SetColorSystem(system.Ptr(), false);
            texts.push_back(text);
        }
        benchmark::DoNotOptimize(texts.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 48);
}
BENCHMARK(TextsOnOnePage)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Copies one text into another on a page that holds range(0) other texts (the
// editor's step for every keystroke).
void CopyTextOnAFullPage(benchmark::State& state)
{
    KV::CPtr<CColorSystem> system(new CColorSystem(nullptr));
    std::vector<KV::CPtr<CFormatedText>> texts;
    for (int i = 0; i < state.range(0); ++i) {
        texts.emplace_back(new CFormatedText(sampleText));
        texts.back()->SetColorSystem(system.Ptr(), false);
    }
    KV::CPtr<CFormatedText> source(new CFormatedText(sampleText));
    source->SetColorSystem(system.Ptr(), false);
    for (auto _ : state) {
        CopyFormatedText(source.Ptr(), texts.front().Ptr());
    }
    state.SetItemsProcessed(state.iterations() * 48);
}
BENCHMARK(CopyTextOnAFullPage)->Arg(100)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
