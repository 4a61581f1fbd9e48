// The main function of the benchmark programs (all but kv_bench).
//
// Freed memory stays with the process: without this, glibc hands large blocks
// back to the system as they are freed and takes fresh pages again on the
// next iteration, so the figures of containers that allocate in large blocks
// (the index and node pool of a map, a memory file) would measure the
// system's page faults, which on a loaded virtual machine cost a hundred
// times what they cost on a desktop. Every program and every counterpart in
// it runs under the same setting.
#include "BenchCheck.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

int main(int argc, char** argv)
{
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return BenchCheck::Failed() ? 1 : 0;
}
