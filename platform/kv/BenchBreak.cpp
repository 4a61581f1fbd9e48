/*
 * Keeps the single value IsBenchBreak compares against; each install replaces the last, and None
 * clears it.
 */
#include "kv/BenchBreak.h"

namespace KV {

namespace BenchBreakDetail {
EBenchBreak installed = EBenchBreak::None;
}

void InstallBenchBreak(EBenchBreak which)
{
    BenchBreakDetail::installed = which;
}

} // namespace KV
