// The import's page model: building the model of a page of 100 and of 10,000
// text runs and asking every run for its rectangle, font name, size, colours
// and characters costs the same per run (items/s within 1.3x); and the model
// fonts of a second page that shares its fonts with a first page still alive
// cost at most half of what the first page's fonts cost (the font cache).
#include "Import/PageElements.h"
#include "Import/PdfAuxData.h"
#include "Import/PdfAuxDataImpl.h"
#include "Import/PdfDocumentHolder.h"
#include "Import/PdfLibClient.h"
#include "PdfBenchFiles.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace Import;

const KV::CRect BenchLetterClip(0, 0, 2550, 3300);

// The temporary file's name is ASCII.
KV::CUnicodeString WidePath(const std::string& path)
{
    const std::u16string wide(path.begin(), path.end());
    return KV::CUnicodeString(wide.c_str());
}

// One page of count runs: a word per line, a text object per 100 lines.
std::string RunsPdf(int count)
{
    std::string content;
    for (int done = 0; done < count; done += 100) {
        content += "BT /F1 10 Tf 20 780 Td 12 TL\n";
        for (int i = done; i < std::min(done + 100, count); ++i) {
            content += "(Word) ' \n";
        }
        content += "ET\n";
    }
    return HandWrittenPdf::HelveticaPage(content);
}

void PageModelOfRuns(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const PdfBenchFiles::CTempFile file(RunsPdf(count));
    RegisterPageContentLayer();
    {
        KV::CPtr<CPDFDocumentHolder> holder(
            new CPDFDocumentHolder(WidePath(file.path), u""));
        for (auto _ : state) {
            KV::CPtr<CPdfDocumentAuxDataImpl> model(
                new CPdfDocumentAuxDataImpl(holder.Ptr(), 0, rational64(300), BenchLetterClip));
            int runs = 0;
            for (int b = 0; b < model->GetTextBlocks()->GetCount(); ++b) {
                IDocumentTextRuns* blockRuns = model->GetTextBlocks()->GetAt(b)->GetTextRuns();
                for (int r = 0; r < blockRuns->GetCount(); ++r) {
                    IDocumentTextRun* run = blockRuns->GetAt(r);
                    benchmark::DoNotOptimize(run->GetRect());
                    benchmark::DoNotOptimize(run->GetFont()->GetName());
                    benchmark::DoNotOptimize(run->GetTextState());
                    benchmark::DoNotOptimize(run->GetGrState()->GetFillColor());
                    benchmark::DoNotOptimize(run->GetCharCount());
                    ++runs;
                }
            }
            if (runs != count) {
                state.SkipWithError("the model lost runs");
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    CPdfLibClient::Get().Terminate();
}
BENCHMARK(PageModelOfRuns)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

constexpr int SharedFonts = 50;

// Two pages, each with one run in each of SharedFonts font dictionaries that
// both pages use.
std::string SharedFontsPdf()
{
    std::string fonts, content;
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Count 2 /MediaBox [0 0 612 792] /Kids [3 0 R 4 0 R] >>"};
    for (int i = 0; i < SharedFonts; ++i) {
        fonts += "/F" + std::to_string(i) + " " + std::to_string(7 + i) + " 0 R ";
        content += "BT /F" + std::to_string(i) + " 10 Tf 20 " + std::to_string(780 - 12 * i) + " Td (Word) Tj ET\n";
    }
    const std::string page = "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources 6 0 R >>";
    bodies.push_back(page);
    bodies.push_back(page);
    bodies.push_back(HandWrittenPdf::Stream(content));
    bodies.push_back("<< /Font << " + fonts + ">> >>");
    for (int i = 0; i < SharedFonts; ++i) {
        bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    }
    return HandWrittenPdf::FromObjects(bodies);
}

// The font and its name of every run of the model.
void AskFonts(CPdfDocumentAuxDataImpl* model)
{
    for (int b = 0; b < model->GetTextBlocks()->GetCount(); ++b) {
        IDocumentTextRuns* runs = model->GetTextBlocks()->GetAt(b)->GetTextRuns();
        for (int r = 0; r < runs->GetCount(); ++r) {
            benchmark::DoNotOptimize(runs->GetAt(r)->GetFont()->GetName());
        }
    }
}

// Arg 0: the fonts of the first page; arg 1: those of the second page while
// the first page's model (and its model fonts) is alive.
void PageModelFonts(benchmark::State& state)
{
    const bool second = state.range(0) != 0;
    const PdfBenchFiles::CTempFile file(SharedFontsPdf());
    RegisterPageContentLayer();
    {
        KV::CPtr<CPDFDocumentHolder> holder(
            new CPDFDocumentHolder(WidePath(file.path), u""));
        for (auto _ : state) {
            state.PauseTiming();
            KV::CPtr<CPdfDocumentAuxDataImpl> first(
                new CPdfDocumentAuxDataImpl(holder.Ptr(), 0, rational64(300), BenchLetterClip));
            KV::CPtr<CPdfDocumentAuxDataImpl> next;
            if (second) {
                AskFonts(first.Ptr());
                next = new CPdfDocumentAuxDataImpl(holder.Ptr(), 1, rational64(300), BenchLetterClip);
            }
            state.ResumeTiming();
            AskFonts(second ? next.Ptr() : first.Ptr());
            state.PauseTiming();
            next = nullptr;
            first = nullptr;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * SharedFonts);
    CPdfLibClient::Get().Terminate();
}
BENCHMARK(PageModelFonts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
