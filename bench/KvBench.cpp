// Container speed: adding to arrays of strings and counted pointers relies on
// their bitwise moves; sorting allocates nothing.
#include "kv/KV.h"

#include <benchmark/benchmark.h>

namespace {

void ArrayOfStringsInsertAtFront(benchmark::State& state)
{
    const KV::CUnicodeString text(u"field name");
    for (auto _ : state) {
        KV::CArray<KV::CUnicodeString> array;
        for (int i = 0; i < state.range(0); ++i) {
            array.InsertAt(0, text);
        }
        benchmark::DoNotOptimize(array.GetPtr());
    }
}
BENCHMARK(ArrayOfStringsInsertAtFront)->Arg(1000);

void QuickSortIntegers(benchmark::State& state)
{
    KV::CArray<int> values;
    for (int i = 0; i < state.range(0); ++i) {
        values.Add(static_cast<int>((i * 2654435761U) % 100000));
    }
    for (auto _ : state) {
        KV::CArray<int> copy(values);
        KV::QuickSort(copy.GetPtr(), copy.Size());
        benchmark::DoNotOptimize(copy.GetPtr());
    }
}
BENCHMARK(QuickSortIntegers)->Arg(100000);

} // namespace

BENCHMARK_MAIN();
