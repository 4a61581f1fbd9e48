// Laying out formatted text: a text of 200 paragraphs formed from scratch, and
// formed again after one character of it changed (the editor's step for every
// keystroke in a long text). Both in a region 400 units wide and 2147483647
// high, as exports lay out.
#include "TextLayout/FormedText.h"

#include "Form/BaseRegion.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int ParagraphCount = 200;

// 200 paragraphs of about 270 characters in 12-point Arial, about three rows each.
KV::CPtr<CFormatedText> MakeLongText()
{
    const std::u16string sentence = u"The quick brown fox jumps over the lazy dog, 0123. ";
    std::u16string plain;
    for (int p = 0; p < ParagraphCount; ++p) {
        if (p > 0) {
            plain += u'\r';
        }
        for (int s = 0; s < 5 + p % 3; ++s) {
            plain += sentence;
        }
    }
    KV::CPtr<CFormatedText> text(new CFormatedText(KV::CUnicodeString(plain.c_str())));
    KV::CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl());
    format->SetFontName(u"Arial");
    format->SetFontSize(12);
    text->SetCharFormat(format.Ptr());
    text->GetTextFormat()->SetMultiline(true);
    return text;
}

class CLayoutFixture {
public:
    CLayoutFixture() : dc(CreateCompatibleDC(nullptr)), text(MakeLongText()), layout(new CFormedText(dc, text.Ptr()))
    {
        layout->SetRegion(RegionFromRect(KV::CRect(0, 0, 400, 2147483647)));
    }
    ~CLayoutFixture()
    {
        layout = nullptr;
        DeleteDC(dc);
    }
    CLayoutFixture(const CLayoutFixture&) = delete;
    CLayoutFixture& operator=(const CLayoutFixture&) = delete;

    HDC dc;
    KV::CPtr<CFormatedText> text;
    KV::CPtr<CFormedText> layout;
};

void FormTwoHundredParagraphs(benchmark::State& state)
{
    CLayoutFixture fixture;
    for (auto _ : state) {
        fixture.layout->SetRegion(fixture.layout->GetRegion());
        benchmark::DoNotOptimize(fixture.layout->GetParagraphs().Size());
    }
    state.SetItemsProcessed(state.iterations() * ParagraphCount);
}
BENCHMARK(FormTwoHundredParagraphs)->Unit(benchmark::kMillisecond);

void RelayoutAfterOneEdit(benchmark::State& state)
{
    CLayoutFixture fixture;
    fixture.layout->EnsureFormed();
    CFormatedChar* character = fixture.text->GetParagraphs()[ParagraphCount / 2]->GetChars()[10].Ptr();
    bool upper = false;
    for (auto _ : state) {
        upper = !upper;
        character->SetCode(upper ? u'Q' : u'q');
        benchmark::DoNotOptimize(fixture.layout->GetParagraphs().Size());
    }
}
BENCHMARK(RelayoutAfterOneEdit)->Unit(benchmark::kMillisecond);

} // namespace
