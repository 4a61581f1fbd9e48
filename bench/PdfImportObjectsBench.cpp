// The import's PDF model over a whole file: a page wrapper for every page
// (GetPage), and every entry of every page dictionary as Cos wrappers
// (GetEntries). The document is opened once; what is timed is the model's own
// work per page, which must stay flat as files grow (10 against 1,000 pages).
#include "Import/ObjectCache.h"
#include "Import/PdfDocument.h"
#include "Import/PdfDocumentHolder.h"
#include "PdfBenchFiles.h"

#include <benchmark/benchmark.h>

namespace {

using PdfBenchFiles::CTempPdf;

KV::CPtr<Import::CPDFDocumentHolder> OpenHolder(const CTempPdf& file)
{
    return KV::CPtr<Import::CPDFDocumentHolder>(
        new Import::CPDFDocumentHolder(KV::CUnicodeString::FromUtf8(file.path), KV::CUnicodeString()));
}

void GetPage(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    const CTempPdf file(pages);
    {
        KV::CPtr<Import::CPDFDocumentHolder> holder = OpenHolder(file);
        Import::IPDFDocument* document = holder->GetDocument();
        for (auto _ : state) {
            for (int i = 0; i < pages; ++i) {
                KV::CPtr<Import::IPDFPage> page = document->GetPage(i);
                benchmark::DoNotOptimize(page.Ptr());
            }
        }
    }
    // items/s is pages per second: equal rates mean a flat cost per page.
    state.SetItemsProcessed(state.iterations() * pages);
    Import::CPdfLibClient::Get().Terminate();
}
BENCHMARK(GetPage)->Arg(10)->Arg(1000);

void GetEntries(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    const CTempPdf file(pages);
    {
        KV::CPtr<Import::CPDFDocumentHolder> holder = OpenHolder(file);
        Import::IPDFDocument* document = holder->GetDocument();
        for (auto _ : state) {
            for (int i = 0; i < pages; ++i) {
                KV::CPtr<Import::IPDFPage> page = document->GetPage(i);
                KV::CPtr<Import::IPDFDictObject> dictionary(
                    KV::CheckCast<Import::IPDFDictObject>(page->GetPageObject().Ptr()));
                KV::CMap<KV::CString, KV::CPtr<Import::IPDFObject>> entries;
                dictionary->GetEntries(entries);
                benchmark::DoNotOptimize(entries.GetCount());
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * pages);
    Import::CPdfLibClient::Get().Terminate();
}
BENCHMARK(GetEntries)->Arg(10)->Arg(1000);

} // namespace
