// Interpreting a page's content into elements, through the import's library
// client: a page of n filled rectangles costs the same per rectangle from 100
// to 100,000 (items/s stays within 1.3x), and at 100,000 at most three times
// qpdf's own parse of the same stream with a callback that does nothing
// (PdfImportContentBenchQpdf.cpp).
#include "Import/PdfLibClient.h"
#include "PdfBenchFiles.h"
#include "PdfImportContentBench.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace PdfImportContentBench {

std::string RectanglesPdf(int count)
{
    std::string content;
    content.reserve(static_cast<std::size_t>(count) * 24);
    for (int i = 0; i < count; ++i) {
        content += std::to_string(i % 500) + ' ' + std::to_string(i / 500 % 700) + " 10 10 re f\n";
    }
    return HandWrittenPdf::FromObjects({"<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Count 1 /MediaBox [0 0 612 792] /Kids [3 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", HandWrittenPdf::Stream(content)});
}

} // namespace PdfImportContentBench

namespace {

using PdfBenchFiles::CTempFile;

void InterpretRectangles(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const CTempFile file(PdfImportContentBench::RectanglesPdf(count));
    Import::CPdfLibClient& client = Import::CPdfLibClient::Get();
    const Import::THandle document = client.OpenDocument(KV::CString(file.path.c_str()), nullptr, KV::CString());
    const Import::THandle page = client.AcquirePage(document, 0);
    for (auto _ : state) {
        const Import::THandle content = client.AcquirePageContent(page);
        if (client.GetContentElementCount(content) != count) {
            state.SkipWithError("the page lost rectangles");
        }
        // The last hold: every element goes with it.
        client.ReleasePageContent(page);
    }
    // items/s is rectangles per second: equal rates mean a flat cost each.
    state.SetItemsProcessed(state.iterations() * count);
    client.ReleasePage(page);
    client.CloseDocument(document);
    client.Terminate();
}
BENCHMARK(InterpretRectangles)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void QpdfParseOnly(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const CTempFile file(PdfImportContentBench::RectanglesPdf(count));
    PdfImportContentBench::ParseWithEmptyCallback(file.path, state);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(QpdfParseOnly)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
