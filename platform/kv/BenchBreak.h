#pragma once
// Ways of breaking the work that the quoted benchmarks time, inside the
// library, so that bench/check-breaks can show each benchmark's check of its
// output fail. Only a benchmark program installs one (bench/LibraryBreak.h);
// the program never does, and each place that asks is one test of a flag.
namespace KV {

enum class EBenchBreak {
    None,
    BlocksUnderGrid,    // the page view draws no block while the grid shows
    NoPageText,         // the PDF export writes no text into the pages' contents
    FieldsOnlyPrinted,  // a print draws the field blocks alone
    SaveOnlyChanged,    // a save to the form's own path writes nothing when nothing changed
    NoXvmPagePictures,  // the XVM writer writes the page pictures empty
    EmptyTexts,         // a record set gives every text as an empty text
};

void InstallBenchBreak(EBenchBreak which);

namespace BenchBreakDetail {
extern EBenchBreak installed;
}

// A load and a compare where it is asked: some places are read per value.
inline bool IsBenchBreak(EBenchBreak which)
{
    return BenchBreakDetail::installed == which;
}

} // namespace KV
