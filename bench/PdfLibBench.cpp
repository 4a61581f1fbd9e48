// Opening a PDF file and acquiring every page with its three boxes and its
// matrix, through the import's library client: the cost per page must stay
// flat as files grow (10 against 1,000 pages). The files are written by
// PdfBenchFiles.h.
#include "Import/PdfLibClient.h"
#include "PdfBenchFiles.h"

#include <benchmark/benchmark.h>

namespace {

using PdfBenchFiles::CTempPdf;

void OpenAndWalkPages(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    const CTempPdf file(pages);
    Import::CPdfLibClient& client = Import::CPdfLibClient::Get();
    const KV::CString path(file.path.c_str());
    for (auto _ : state) {
        const Import::THandle document = client.OpenDocument(path, nullptr, KV::CString());
        const int count = client.GetPageCount(document);
        for (int i = 0; i < count; ++i) {
            const Import::THandle page = client.AcquirePage(document, i);
            benchmark::DoNotOptimize(client.GetPageBox1(page));
            benchmark::DoNotOptimize(client.GetPageBox2(page));
            benchmark::DoNotOptimize(client.GetPageBox3(page));
            benchmark::DoNotOptimize(client.GetPageMatrixAlt(page));
            client.ReleasePage(page);
        }
        client.CloseDocument(document);
    }
    // items/s is pages per second: equal rates mean a flat cost per page.
    state.SetItemsProcessed(state.iterations() * pages);
    client.Terminate();
}
BENCHMARK(OpenAndWalkPages)->Arg(10)->Arg(1000)->Arg(4000);

// The open alone, for comparison: what the walk adds is the rest.
void OpenOnly(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    const CTempPdf file(pages);
    Import::CPdfLibClient& client = Import::CPdfLibClient::Get();
    const KV::CString path(file.path.c_str());
    for (auto _ : state) {
        client.CloseDocument(client.OpenDocument(path, nullptr, KV::CString()));
    }
    state.SetItemsProcessed(state.iterations() * pages);
    client.Terminate();
}
BENCHMARK(OpenOnly)->Arg(10)->Arg(1000);

} // namespace
