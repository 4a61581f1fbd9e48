#pragma once
// What the page-content benchmark's two sources share: the file of n filled
// rectangles, and qpdf's own parse of its content (in a source of its own,
// which includes qpdf).
#include <benchmark/benchmark.h>

#include <string>

namespace PdfImportContentBench {

// One page whose content is count filled 10 × 10 rectangles.
std::string RectanglesPdf(int count);

// Parses the page's content once per iteration with a callback that does
// nothing.
void ParseWithEmptyCallback(const std::string& path, benchmark::State& state);

} // namespace PdfImportContentBench
