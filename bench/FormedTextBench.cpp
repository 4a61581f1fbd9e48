// Laying out formatted text: a text of 200 paragraphs formed from scratch, and
// formed again after one character of it changed (the editor's step for every
// keystroke in a long text). Both in a region 400 units wide and 2147483647
// high, as exports lay out.
//
// Beside them, the same work against QTextLayout on the same text, font and
// width: 50,000 characters as 100 paragraphs and as one paragraph, laid out
// by both; a one-character edit in texts of 5,000 to 500,000 characters
// (and a paragraph break typed and taken back, which moves every row below)
// against laying out the edited paragraph alone; and shaping 1,000
// characters of mixed Latin, Hebrew and Arabic (our itemizing, shaping and
// placing, as the paragraph former calls them) against raw hb_shape of the same
// items on the same face.
#include "TextLayout/FormedText.h"

#include "Form/BaseRegion.h"
#include "win/WinScript.h"

#include <QFont>
#include <QFontDatabase>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <hb.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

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

// ----- Against QTextLayout ---------------------------------------------------------

// 50,000 characters of the sentence, as paragraphs of 500 (joined by CR) or one.
std::u16string FiftyThousand(int paragraphs)
{
    const std::u16string sentence = u"The quick brown fox jumps over the lazy dog, 0123. ";
    std::u16string plain;
    const int each = 50000 / paragraphs;
    for (int p = 0; p < paragraphs; ++p) {
        if (p > 0) {
            plain += u'\r';
        }
        std::u16string paragraph;
        while (static_cast<int>(paragraph.size()) < each) {
            paragraph += sentence;
        }
        paragraph.resize(static_cast<std::size_t>(each));
        plain += paragraph;
    }
    return plain;
}

KV::CPtr<CFormatedText> ArialText(const std::u16string& plain)
{
    KV::CPtr<CFormatedText> text(new CFormatedText(KV::CUnicodeString(plain.c_str())));
    KV::CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl());
    format->SetFontName(u"Arial");
    format->SetFontSize(12);
    text->SetCharFormat(format.Ptr());
    text->GetTextFormat()->SetMultiline(true);
    return text;
}

void FormFiftyThousand(benchmark::State& state)
{
    HDC dc = CreateCompatibleDC(nullptr);
    {
        KV::CPtr<CFormatedText> text = ArialText(FiftyThousand(static_cast<int>(state.range(0))));
        KV::CPtr<CFormedText> layout(new CFormedText(dc, text.Ptr()));
        for (auto _ : state) {
            layout->SetRegion(RegionFromRect(KV::CRect(0, 0, 400, 2147483647)));
            benchmark::DoNotOptimize(layout->GetParagraphs().Size());
        }
    }
    DeleteDC(dc);
}
BENCHMARK(FormFiftyThousand)->Arg(100)->Arg(1)->Unit(benchmark::kMillisecond);

// QTextLayout, one layout per paragraph, rows 400 pixels wide at 96 dpi.
void QtFiftyThousand(benchmark::State& state)
{
    const std::u16string plain = FiftyThousand(static_cast<int>(state.range(0)));
    QStringList paragraphs = QString::fromUtf16(plain.data(), static_cast<qsizetype>(plain.size())).split(QChar(u'\r'));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16); // 12 points at 96 dpi
    for (auto _ : state) {
        qreal y = 0;
        for (const QString& paragraph : paragraphs) {
            QTextLayout layout(paragraph, font);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(400);
                line.setPosition(QPointF(0, y));
                y += line.height();
            }
            layout.endLayout();
        }
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK(QtFiftyThousand)->Arg(100)->Arg(1)->Unit(benchmark::kMillisecond);

// The given number of paragraphs of 500 characters each.
std::u16string ParagraphsOfFiveHundred(int paragraphs)
{
    std::u16string plain;
    const std::u16string one = FiftyThousand(100).substr(0, 500);
    for (int p = 0; p < paragraphs; ++p) {
        plain += (p > 0 ? u"\r" : u"") + one;
    }
    return plain;
}

// A one-character edit in the middle of texts of paragraphs of 500
// characters, then the layout asked for again.
void RelayoutOneEditIn(benchmark::State& state)
{
    const int paragraphs = static_cast<int>(state.range(0)) / 500;
    HDC dc = CreateCompatibleDC(nullptr);
    {
        KV::CPtr<CFormatedText> text = ArialText(ParagraphsOfFiveHundred(paragraphs));
        KV::CPtr<CFormedText> layout(new CFormedText(dc, text.Ptr()));
        layout->SetRegion(RegionFromRect(KV::CRect(0, 0, 400, 2147483647)));
        layout->EnsureFormed();
        CFormatedChar* character = text->GetParagraphs()[paragraphs / 2]->GetChars()[10].Ptr();
        bool upper = false;
        for (auto _ : state) {
            upper = !upper;
            character->SetCode(upper ? u'Q' : u'q');
            benchmark::DoNotOptimize(layout->GetParagraphs().Size());
        }
    }
    DeleteDC(dc);
}
BENCHMARK(RelayoutOneEditIn)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);

// A paragraph break typed in the middle paragraph's middle and taken back
// (two edits and two relayouts per iteration): both halves are formed, and
// every row below moves, twice.
void RelayoutBreakAndJoinIn(benchmark::State& state)
{
    const int paragraphs = static_cast<int>(state.range(0)) / 500;
    HDC dc = CreateCompatibleDC(nullptr);
    {
        KV::CPtr<CFormatedText> text = ArialText(ParagraphsOfFiveHundred(paragraphs));
        KV::CPtr<CFormedText> layout(new CFormedText(dc, text.Ptr()));
        layout->SetRegion(RegionFromRect(KV::CRect(0, 0, 400, 2147483647)));
        layout->EnsureFormed();
        const int middle = paragraphs / 2;
        for (auto _ : state) {
            CFormatedParagraph* first = text->GetParagraphs()[middle].Ptr();
            CFormatedChars tail;
            for (int i = 250; i < first->GetChars().Size(); ++i) {
                tail.Add(first->GetChars()[i]);
            }
            first->DeleteChars(250, tail.Size());
            KV::CPtr<CFormatedParagraph> second(new CFormatedParagraph());
            second->AppendChars(tail);
            text->InsertParagraph(second.Ptr(), middle + 1);
            benchmark::DoNotOptimize(layout->GetParagraphs().Size());
            text->DeleteParagraphs(middle + 1, 1);
            second->DeleteChars(0, tail.Size());
            first->AppendChars(tail);
            benchmark::DoNotOptimize(layout->GetParagraphs().Size());
        }
    }
    DeleteDC(dc);
}
BENCHMARK(RelayoutBreakAndJoinIn)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);

// The edited paragraph alone (500 characters), laid out from scratch.
void FormOneParagraph(benchmark::State& state)
{
    HDC dc = CreateCompatibleDC(nullptr);
    {
        KV::CPtr<CFormatedText> text = ArialText(FiftyThousand(100).substr(0, 500));
        KV::CPtr<CFormedText> layout(new CFormedText(dc, text.Ptr()));
        for (auto _ : state) {
            layout->SetRegion(RegionFromRect(KV::CRect(0, 0, 400, 2147483647)));
            benchmark::DoNotOptimize(layout->GetParagraphs().Size());
        }
    }
    DeleteDC(dc);
}
BENCHMARK(FormOneParagraph)->Unit(benchmark::kMicrosecond);

// 1,000 characters of Latin, Hebrew and Arabic words.
std::u16string MixedThousand()
{
    const std::u16string words = u"form \u05D8\u05D5\u05E4\u05E1 \u0627\u0633\u062A\u0645\u0627\u0631\u0629 field ";
    std::u16string plain;
    while (plain.size() < 1000) {
        plain += words;
    }
    plain.resize(1000);
    return plain;
}

// The same text laid out as one row (itemizing, shaping, placing, breaking
// and finishing the row), in "Arial" with fallback faces for Hebrew and Arabic.
void FormMixedThousandOneRow(benchmark::State& state)
{
    HDC dc = CreateCompatibleDC(nullptr);
    {
        KV::CPtr<CFormatedText> text = ArialText(MixedThousand());
        text->GetTextFormat()->SetMultiline(false);
        KV::CPtr<CFormedText> layout(new CFormedText(dc, text.Ptr()));
        for (auto _ : state) {
            layout->SetRegion(RegionFromRect(KV::CRect(0, 0, 400, 100)));
            benchmark::DoNotOptimize(layout->GetParagraphs().Size());
        }
    }
    DeleteDC(dc);
}
BENCHMARK(FormMixedThousandOneRow)->Unit(benchmark::kMicrosecond);

// The face both shaping cases use: one that has Latin, Hebrew and Arabic, so
// that both shape every item on the same face (no fallback).
constexpr char16_t MixedFace[] = u"DejaVu Sans";
constexpr char MixedFaceName[] = "DejaVu Sans";

// The items of the text as the paragraph former gets them.
std::vector<SCRIPT_ITEM> ItemizeMixed(const std::u16string& plain)
{
    SCRIPT_CONTROL control{};
    SCRIPT_STATE state{};
    ScriptApplyDigitSubstitution(nullptr, &control, &state);
    std::vector<SCRIPT_ITEM> items(plain.size() + 1);
    int count = 0;
    ScriptItemize(plain.data(), static_cast<int>(plain.size()), static_cast<int>(items.size()), &control, &state,
        items.data(), &count);
    items.resize(static_cast<std::size_t>(count) + 1);
    return items;
}

// Our shaping path, as the paragraph former takes it: itemizing the text,
// then each item shaped (through the character map when it needs no complex
// processing) and placed, on the face "DejaVu Sans" at 16 pixels.
void ShapeMixedThousand(benchmark::State& state)
{
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW log{};
    log.lfHeight = -16;
    std::copy(std::begin(MixedFace), std::end(MixedFace), log.lfFaceName);
    HFONT font = CreateFontIndirectW(&log);
    HGDIOBJ old = SelectObject(dc, font);
    SCRIPT_CACHE cache = nullptr;
    const std::u16string plain = MixedThousand();
    std::vector<WORD> glyphs(plain.size() * 2);
    std::vector<WORD> clusters(plain.size());
    std::vector<SCRIPT_VISATTR> attributes(glyphs.size());
    std::vector<int> advances(glyphs.size());
    std::vector<GOFFSET> offsets(glyphs.size());
    std::size_t shaped = 0;
    for (auto _ : state) {
        const std::vector<SCRIPT_ITEM> items = ItemizeMixed(plain);
        for (std::size_t i = 0; i + 1 < items.size(); ++i) {
            const WCHAR* at = plain.data() + items[i].iCharPos;
            const int length = items[i + 1].iCharPos - items[i].iCharPos;
            SCRIPT_ANALYSIS analysis = items[i].a;
            if (ScriptIsComplex(at, length, SIC_COMPLEX) == S_FALSE) {
                analysis.eScript = 0;
            }
            int count = 0;
            ScriptShape(dc, &cache, at, length, static_cast<int>(glyphs.size()), &analysis, glyphs.data(), clusters.data(),
                attributes.data(), &count);
            ScriptPlace(dc, &cache, glyphs.data(), count, attributes.data(), &analysis, advances.data(), offsets.data(), nullptr);
            shaped += static_cast<std::size_t>(count);
        }
        benchmark::DoNotOptimize(shaped);
    }
    ScriptFreeCache(&cache);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}
BENCHMARK(ShapeMixedThousand)->Unit(benchmark::kMicrosecond);

// Raw hb_shape of the same items (found once, outside the loop) on the face
// file "DejaVu Sans" resolves to, with their script and direction.
void HarfBuzzMixedThousand(benchmark::State& state)
{
    FcInit();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(MixedFaceName));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    FcPatternGetString(match, FC_FILE, 0, &file);
    hb_blob_t* blob = hb_blob_create_from_file(reinterpret_cast<const char*>(file));
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    const std::u16string plain = MixedThousand();
    const std::vector<SCRIPT_ITEM> items = ItemizeMixed(plain);
    hb_buffer_t* buffer = hb_buffer_create();
    for (auto _ : state) {
        for (std::size_t i = 0; i + 1 < items.size(); ++i) {
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(plain.data()), static_cast<int>(plain.size()),
                static_cast<unsigned>(items[i].iCharPos), items[i + 1].iCharPos - items[i].iCharPos);
            hb_buffer_guess_segment_properties(buffer);
            hb_buffer_set_direction(buffer, (items[i].a.s.uBidiLevel & 1) != 0 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
            hb_shape(font, buffer, nullptr, 0);
            benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
        }
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    FcPatternDestroy(match);
    FcPatternDestroy(pattern);
}
BENCHMARK(HarfBuzzMixedThousand)->Unit(benchmark::kMicrosecond);

} // namespace
