#pragma once
// A benchmark whose work was not done fails loudly: the run is marked with
// the error (the reporter prints it with the run's name), the error goes to
// the standard error at once, and the program ends with exit code 1 once
// every run is done (the main functions ask Failed()).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace BenchCheck {

inline bool& Failed()
{
    static bool failed = false;
    return failed;
}

inline void Fail(benchmark::State& state, const std::string& what)
{
    std::fprintf(stderr, "the work to time was not done: %s\n", what.c_str());
    std::fflush(stderr);
    state.SkipWithError(what.c_str());
    Failed() = true;
}

} // namespace BenchCheck
