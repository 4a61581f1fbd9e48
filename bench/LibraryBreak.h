#pragma once
// Installs the break of the library's own timed code (kv/BenchBreak.h) that
// VELMORA_BENCH_BREAK names, for bench/check-breaks: a benchmark source that
// times such code calls it at namespace scope, so that the break is in place
// before anything runs. The names:
//   lib-grid       the page view draws no block while the grid shows
//   lib-text       the PDF export writes no text into the pages' contents
//   lib-fields     a print draws the field blocks alone
//   lib-unchanged  a save to the form's own path writes nothing when nothing changed
//   lib-pictures   the XVM writer writes the page pictures empty
//   lib-texts      a record set gives every text as an empty text
#include "kv/BenchBreak.h"

#include <cstdlib>
#include <cstring>

namespace BenchCheck {

inline bool InstallLibraryBreak()
{
    const char* const mode = std::getenv("VELMORA_BENCH_BREAK");
    if (mode == nullptr) {
        return false;
    }
    static const struct {
        const char* name;
        KV::EBenchBreak which;
    } breaks[] = {{"lib-grid", KV::EBenchBreak::BlocksUnderGrid}, {"lib-text", KV::EBenchBreak::NoPageText},
        {"lib-fields", KV::EBenchBreak::FieldsOnlyPrinted}, {"lib-unchanged", KV::EBenchBreak::SaveOnlyChanged},
        {"lib-pictures", KV::EBenchBreak::NoXvmPagePictures}, {"lib-texts", KV::EBenchBreak::EmptyTexts}};
    for (const auto& entry : breaks) {
        if (std::strcmp(mode, entry.name) == 0) {
            KV::InstallBenchBreak(entry.which);
            return true;
        }
    }
    return false;
}

} // namespace BenchCheck
