#include "kv/BenchBreak.h"

namespace KV {

namespace {
EBenchBreak installed = EBenchBreak::None;
}

void InstallBenchBreak(EBenchBreak which)
{
    installed = which;
}

bool IsBenchBreak(EBenchBreak which)
{
    return installed == which;
}

} // namespace KV
