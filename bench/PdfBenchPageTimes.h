#pragma once
// The per-page times of a PDF export benchmark's runs, kept by run name and
// page count for the ratios the benchmark prints at its end.
#include <benchmark/benchmark.h>

#include <ctime>
#include <map>
#include <string>

namespace PdfBenchPageTimes {

// Seconds per page of every run, by name and page count, for the ratios.
inline std::map<std::string, double>& PerPage()
{
    static std::map<std::string, double> measured;
    return measured;
}

// The process's processor time in seconds (every thread's): the writer
// flushes its file to the disk before it takes the target's name, which
// QPDFWriter does not, and on a loaded machine the wall clock also counts
// the waits for a processor.
inline double Now()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline void Record(benchmark::State& state, const char* name, double seconds, int pages)
{
    const double perPage = seconds / (static_cast<double>(state.iterations()) * pages);
    PerPage()[std::string(name) + std::to_string(pages)] = perPage;
    state.counters["ms_per_page"] = perPage * 1e3;
    state.SetItemsProcessed(state.iterations() * pages);
    state.SetLabel("items are pages");
}

} // namespace PdfBenchPageTimes
