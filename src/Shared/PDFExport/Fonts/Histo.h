#pragma once
// Counts of integer values over 0 .. a maximum, and the most common value of a
// range. The PDF writer takes a font's default glyph width from it: the mode
// of the widths of its glyphs.
#include <cstdint>
#include <vector>

class CHisto {
public:
    // Counts over 0 .. maximum, all 0. A maximum outside 0 .. 0x7FFFFFFE is an
    // internal error; no memory for the counts is the memory exception.
    explicit CHisto(std::int32_t maximum);

    std::int32_t GetMinimum() const { return 0; }
    std::int32_t GetMaximum() const { return maximum; }
    // The count of a value, which the caller raises directly; values outside
    // the range are an internal error here (the caller clips them).
    std::int32_t& Count(std::int32_t value);
    // A value outside the range counts 0.
    std::int32_t GetCount(std::int32_t value) const;

    // The value with the highest count in low .. high clipped to the range;
    // on a tie the lowest such value. When the clipped range is empty, the
    // clipped low bound (no count is read).
    std::int32_t GetMode(std::int32_t low, std::int32_t high) const;

private:
    std::int32_t maximum;
    std::vector<std::int32_t> counts;
};
