// Opening a PDF file and acquiring every page with its three boxes and its
// matrix, through the import's library client, beside libqpdf's own open and
// walk of the same file (PdfLibBenchQpdf.cpp). The files are written by
// PdfBenchFiles.h.
//
// Goals, printed by Ratios after the runs: at 1,000 pages the library takes
// at most 1.2 times what qpdf takes, and its cost per page at 1,000 pages is
// at most 1.1 times that at 10 pages.
#include "Import/PdfLibClient.h"
#include "PdfBenchFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

double QpdfOpenAndWalk(const std::string& path);

namespace {

using PdfBenchFiles::CTempPdf;

// Seconds per page of every run, by name and page count, for the ratios.
std::map<std::string, double>& PerPage()
{
    static std::map<std::string, double> measured;
    return measured;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Record(benchmark::State& state, const char* name, double seconds, int pages)
{
    const double perPage = seconds / (static_cast<double>(state.iterations()) * pages);
    PerPage()[std::string(name) + std::to_string(pages)] = perPage;
    state.counters["us_per_page"] = perPage * 1e6;
    // items/s is pages per second: equal rates mean a flat cost per page.
    state.SetItemsProcessed(state.iterations() * pages);
}

// One open and walk through the library; returns the seconds it took.
double LibraryOpenAndWalk(Import::CPdfLibClient& client, const KV::CString& path)
{
    const double start = Now();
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
    return Now() - start;
}

double QpdfTimed(const std::string& path)
{
    const double start = Now();
    benchmark::DoNotOptimize(QpdfOpenAndWalk(path));
    return Now() - start;
}

void OpenAndWalkPages(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    const CTempPdf file(pages);
    Import::CPdfLibClient& client = Import::CPdfLibClient::Get();
    const KV::CString path(file.path.c_str());
    double total = 0;
    for (auto _ : state) {
        total += LibraryOpenAndWalk(client, path);
    }
    Record(state, "library", total, pages);
    client.Terminate();
}
BENCHMARK(OpenAndWalkPages)->Arg(10)->Arg(1000)->Arg(4000);

// The same file opened and walked by libqpdf alone.
void QpdfOpenAndWalkPages(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    const CTempPdf file(pages);
    double total = 0;
    for (auto _ : state) {
        total += QpdfTimed(file.path);
    }
    Record(state, "qpdf", total, pages);
}
BENCHMARK(QpdfOpenAndWalkPages)->Arg(10)->Arg(1000);

// The ratios' own runs: the two sides of each ratio take turns within every
// iteration, so that a change of the machine's load weighs on both alike.
// The library against qpdf over the 1,000-page file...
void LibraryBesideQpdf(benchmark::State& state)
{
    const CTempPdf file(1000);
    Import::CPdfLibClient& client = Import::CPdfLibClient::Get();
    const KV::CString path(file.path.c_str());
    double library = 0;
    double qpdf = 0;
    for (auto _ : state) {
        library += LibraryOpenAndWalk(client, path);
        qpdf += QpdfTimed(file.path);
    }
    PerPage()["besideQpdf"] = library / qpdf;
    state.counters["library_vs_qpdf"] = library / qpdf;
    client.Terminate();
}
BENCHMARK(LibraryBesideQpdf)->Unit(benchmark::kMillisecond);

// ...and the library's cost per page over 1,000 pages against 100 files of 10.
void ThousandBesideTen(benchmark::State& state)
{
    const CTempPdf large(1000);
    const CTempPdf small(10);
    Import::CPdfLibClient& client = Import::CPdfLibClient::Get();
    const KV::CString largePath(large.path.c_str());
    const KV::CString smallPath(small.path.c_str());
    double thousand = 0;
    double tens = 0;
    for (auto _ : state) {
        thousand += LibraryOpenAndWalk(client, largePath);
        for (int i = 0; i < 100; ++i) {
            tens += LibraryOpenAndWalk(client, smallPath);
        }
    }
    PerPage()["thousandBesideTen"] = thousand / tens;
    state.counters["per_page_1000_vs_10"] = thousand / tens;
    client.Terminate();
}
BENCHMARK(ThousandBesideTen)->Unit(benchmark::kMillisecond);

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

// The goals' ratios, from the runs above (run them together: a filter that
// leaves one out gives 0).
void Ratios(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(PerPage().size());
    }
    std::map<std::string, double>& measured = PerPage();
    const double qpdfFlat = measured["qpdf10"] > 0 ? measured["qpdf1000"] / measured["qpdf10"] : 0;
    std::printf("open and walk of 1,000 pages, library / qpdf: %.2f (goal <= 1.2)\n", measured["besideQpdf"]);
    std::printf("library per page, 1,000 pages / 10 pages: %.2f (goal <= 1.1; qpdf's own, runs apart: %.2f)\n",
        measured["thousandBesideTen"], qpdfFlat);
}
BENCHMARK(Ratios)->Iterations(1);

} // namespace
