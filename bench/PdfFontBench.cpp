// The fonts of the PDF export: forms of 20 and 200 pages of Latin, Cyrillic
// and CJK static texts in system-font mode with subsets embedded, and the
// font choice alone over 1,000 to 100,000 characters.
//
// Goals: the cost per page at 200 pages stays within 1.3 times that at 20;
// ChooseFonts costs the same per character (within 1.3 times) from 1,000 to
// 100,000 characters.
#include "Export/Pdf/PDFAdjuster.h"
#include "Export/Pdf/PDFExporter.h"
#include "Form/BlockList.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/StaticText.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "TextLayout/FormatedText.h"
#include "image/ImageLibrary.h"
#include "kv/Errors.h"

#include "Blocks/BlockKindsTestTools.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>

#include <memory>

namespace {

// The cast cuts 300 / 0.0254 + 0.5, which is 11811.52, to 11811 dots per metre; the 0.5 makes that
// rounding to the nearest.
constexpr int Dpi = 300;

// Runs in step with benchFaces: one index, i % 3, picks both the text and its face, so a text
// added here needs its face at the same place there.
const char16_t* const benchTexts[] = {
    u"The quick brown fox jumps over the lazy dog",
    u"\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451 \u044D\u0442\u0438\u0445 \u043C\u044F\u0433\u043A\u0438\u0445",
    u"\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3092\u66F8\u304D\u307E\u3059",
};
const char16_t* const benchFaces[] = {u"DejaVu Sans", u"DejaVu Sans", u"IPAGothic"};

// The page and the page image both benchmarks use. The folder and the application double are
// declared first, so they exist before the constructor's body runs and are destroyed after the
// page and the image.
struct CFontBenchPage {
    CFontBenchPage()
    {
        Image::RegisterImageLibrary();
        RegisterUndoStackClass();
        RegisterBlockKinds();
        page = CreateA4FormLayout(nullptr);
        // The scripts take turns, ten texts each, from y 100 to 190 for the first down to 3000 to
        // 3090 for the last.
        for (int i = 0; i < 30; ++i) {
            const int y = 100 + i * 100;
            KV::CPtr<IBlock> block = page->CreateBlockInRect(BT_StaticText, KV::CRect(100, y, 2300, y + 90));
            auto* part = dynamic_cast<CStaticText*>(block.Ptr());
            part->SetText(benchTexts[i % 3]);
            for (const KV::CPtr<CFormatedParagraph>& paragraph : part->GetFormatedText()->GetParagraphs()) {
                ChangeCharFormats(paragraph->GetChars(), [&](CCharFormatInfoImpl& format) {
                    format.SetFontName(benchFaces[i % 3]);
                    format.SetFontSize(14);
                });
            }
        }
        QImage picture(page->GetSize().cx, page->GetSize().cy, QImage::Format_RGB32);
        picture.fill(Qt::white);
        picture.setDotsPerMeterX(static_cast<int>(Dpi / 0.0254 + 0.5));
        picture.setDotsPerMeterY(static_cast<int>(Dpi / 0.0254 + 0.5));
        const QString path = folder.path() + QStringLiteral("/page.png");
        picture.save(path, "PNG");
        auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
        image = services->OpenImageFile(KV::CUnicodeString::FromQString(path))->GetPage(0)->GetImage();
    }

    QTemporaryDir folder;
    kindtest::CApplicationDouble application;
    KV::CPtr<CFormLayout> page;
    KV::CPtr<Image::IImage> image;
};

CFontBenchPage& BenchPage()
{
    // Built on the first call, which both benchmarks make ahead of their timed loops, so no
    // measurement includes it.
    static CFontBenchPage page;
    return page;
}

CPdfExportSettings BenchSettings()
{
    CPdfExportSettings settings;
    settings.fontMode = CPdfExportSettings::FM_UseFontsFromIText;
    settings.fontEmbeddingMode = CPdfExportSettings::FEM_EmbedSubset;
    settings.isWriteThumbnails = false;
    return settings;
}

void ExportTextPages(benchmark::State& state)
{
    const int pageCount = static_cast<int>(state.range(0));
    CFontBenchPage& form = BenchPage();
    const KV::CUnicodeString target = KV::CUnicodeString::FromQString(form.folder.path() + QStringLiteral("/fonts.pdf"));
    const CPdfExportSettings settings = BenchSettings();
    for (auto _ : state) {
        // Every iteration writes a whole new export to the same path. All its pages are the same
        // layout and image, so 20 and 200 pages differ in number alone.
        CPDFExporter exporter(target, pageCount, nullptr, &settings, nullptr);
        for (int i = 0; i < pageCount; ++i) {
            exporter.AddPage(form.image.Ptr(), form.page.Ptr());
        }
        // Timed with the rest, so work left for the end of the export counts towards the cost per
        // page.
        exporter.Close();
    }
    state.SetItemsProcessed(state.iterations() * pageCount);
    state.SetLabel("items are pages");
}

// The font choice of one page's texts: 100 characters a text, the three
// scripts in turn.
void ChooseFontsPerCharacter(benchmark::State& state)
{
    const int characters = static_cast<int>(state.range(0));
    CFontBenchPage& form = BenchPage();
    const KV::CUnicodeString target = KV::CUnicodeString::FromQString(form.folder.path() + QStringLiteral("/choice.pdf"));
    const CPdfExportSettings settings = BenchSettings();
    CPDFExporter exporter(target, 1, nullptr, &settings, nullptr);
    int imageNumber = 1;
    // Rounds up to whole texts of 100 characters: 1,000 gives 10 texts, 250 would give 3. The
    // counts registered below are multiples of 100, so the items reported match the characters
    // made. The first pass with 300 gets one text of each script and so meets every pair of text
    // and face.
    auto makeTexts = [&](int count) {
        auto adjuster = std::make_unique<CPDFAdjuster>(settings, form.image.Ptr(), imageNumber);
        adjuster->Adjust(nullptr, &exporter);
        for (int made = 0, i = 0; made < count; made += 100, ++i) {
            KV::CUnicodeString text;
            // Repeats the sample until there is enough to cut: 43 Latin characters become 129, 24
            // Cyrillic 120 and 11 CJK 110, and Left trims each to 100.
            while (text.Length() < 100) {
                text += benchTexts[i % 3];
            }
            CPDFAdjustedFontAttributes attributes;
            attributes.faceName = benchFaces[i % 3];
            attributes.size = 12;
            adjuster->AddTail(new CPDFAdjustedText(text.Left(100), CPDFRect{0, 0, 100, 10}, attributes, 0));
        }
        return adjuster;
    };
    // The fonts, their files and the collections' maps are made once, by a
    // first pass outside the measurement, as the first page of an export does.
    makeTexts(300)->ChooseFonts();
    for (auto _ : state) {
        state.PauseTiming();
        auto adjuster = makeTexts(characters);
        state.ResumeTiming();
        adjuster->ChooseFonts();
        state.PauseTiming();
        // Freed while the clock is stopped; left to the end of the scope, the destructor would run
        // timed.
        adjuster.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * characters);
    state.SetLabel("items are characters");
}

// Ten times the pages may take 13 times as long at most to stay within the goal.
BENCHMARK(ExportTextPages)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(ChooseFontsPerCharacter)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
