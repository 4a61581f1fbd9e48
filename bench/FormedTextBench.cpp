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
// characters of mixed Latin, Hebrew and Arabic against raw hb_shape on the
// face the font resolves to.
#include "TextLayout/FormedText.h"

#include "Form/BaseRegion.h"
#include "win/WinScript.h"

#include <QFont>
#include <QFontDatabase>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <hb.h>

#include <fontconfig/fontconfig.h>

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

// A one-character edit in the middle of texts of paragraphs of 500
// characters, then the layout asked for again.
void RelayoutOneEditIn(benchmark::State& state)
{
    const int paragraphs = static_cast<int>(state.range(0)) / 500;
    HDC dc = CreateCompatibleDC(nullptr);
    {
        std::u16string plain;
        const std::u16string one = FiftyThousand(100).substr(0, 500);
        for (int p = 0; p < paragraphs; ++p) {
            plain += (p > 0 ? u"\r" : u"") + one;
        }
        KV::CPtr<CFormatedText> text = ArialText(plain);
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
        std::u16string plain;
        const std::u16string one = FiftyThousand(100).substr(0, 500);
        for (int p = 0; p < paragraphs; ++p) {
            plain += (p > 0 ? u"\r" : u"") + one;
        }
        KV::CPtr<CFormatedText> text = ArialText(plain);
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

void ShapeMixedThousand(benchmark::State& state)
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
BENCHMARK(ShapeMixedThousand)->Unit(benchmark::kMicrosecond);

// hb_shape of the same text in runs of one script each, on the face "Arial"
// resolves to (and the Arabic and Hebrew runs on it too: the work of shaping,
// not of choosing faces).
void HarfBuzzMixedThousand(benchmark::State& state)
{
    FcInit();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Arial"));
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
    hb_buffer_t* buffer = hb_buffer_create();
    for (auto _ : state) {
        std::size_t start = 0;
        while (start < plain.size()) {
            std::size_t end = plain.find(u' ', start);
            end = end == std::u16string::npos ? plain.size() : end + 1;
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(plain.data()), static_cast<int>(plain.size()),
                static_cast<unsigned>(start), static_cast<int>(end - start));
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font, buffer, nullptr, 0);
            benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
            start = end;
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
