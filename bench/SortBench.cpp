// QuickSort beside std::sort on 10^6 integers of five shapes: random, sorted,
// reverse, all equal, and organ pipe (ascending then descending, whose middle
// element is the largest). Items per second are elements per second. The
// integer form has a path of its own; the form with a compare function (the
// one strings and records take) is measured on the same integers.
#include "kv/Array.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

enum TShape { S_Random, S_Sorted, S_Reverse, S_Equal, S_OrganPipe };

std::vector<int> makeValues(int n, int shape)
{
    std::vector<int> values(static_cast<std::size_t>(n));
    std::mt19937 random(4711);
    for (int i = 0; i < n; ++i) {
        int value = 0;
        switch (shape) {
        case S_Random:
            value = static_cast<int>(random());
            break;
        case S_Sorted:
            value = i;
            break;
        case S_Reverse:
            value = n - i;
            break;
        case S_Equal:
            value = 7;
            break;
        default:
            value = i < n / 2 ? i : n - i;
            break;
        }
        values[static_cast<std::size_t>(i)] = value;
    }
    return values;
}

void shapeArguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"n", "shape"});
    for (int shape : {S_Random, S_Sorted, S_Reverse, S_Equal, S_OrganPipe}) {
        benchmark->Args({1000000, shape});
    }
    benchmark->Unit(benchmark::kMillisecond);
}

// Each iteration sorts a fresh copy; the copy is made outside the timing.
template <class TSort>
void sortLoop(benchmark::State& state, TSort sort)
{
    const std::vector<int> values = makeValues(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<int> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = values;
        state.ResumeTiming();
        sort(work);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void KvQuickSort(benchmark::State& state)
{
    sortLoop(state, [](std::vector<int>& v) { KV::QuickSort(v.data(), static_cast<int>(v.size())); });
}
BENCHMARK(KvQuickSort)->Apply(shapeArguments);

void KvQuickSortCompare(benchmark::State& state)
{
    const auto compare = [](int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); };
    sortLoop(state, [&](std::vector<int>& v) { KV::QuickSort(v.data(), static_cast<int>(v.size()), compare); });
}
BENCHMARK(KvQuickSortCompare)->Apply(shapeArguments);

void StdSort(benchmark::State& state)
{
    sortLoop(state, [](std::vector<int>& v) { std::sort(v.begin(), v.end()); });
}
BENCHMARK(StdSort)->Apply(shapeArguments);

} // namespace
