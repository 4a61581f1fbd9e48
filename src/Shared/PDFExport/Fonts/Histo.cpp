// Integer histogram.
#include "Histo.h"

#include "kv/Errors.h"

#include <algorithm>
#include <new>

CHisto::CHisto(std::int32_t maximum) : maximum(maximum)
{
    // The upper limit leaves room for the extra counter of value 0: maximum + 1 still fits in 32
    // signed bits, and so does the loop variable in GetMode when it steps past high.
    KV_ASSERT(maximum >= 0 && maximum <= 0x7FFFFFFE);
    try {
        counts.assign(static_cast<std::size_t>(maximum) + 1, 0);
    } catch (const std::bad_alloc&) {
        throw KV::CMemoryException();
    }
}

std::int32_t& CHisto::Count(std::int32_t value)
{
    KV_ASSERT(value >= 0 && value <= maximum);
    return counts[static_cast<std::size_t>(value)];
}

std::int32_t CHisto::GetCount(std::int32_t value) const
{
    return value >= 0 && value <= maximum ? counts[static_cast<std::size_t>(value)] : 0;
}

std::int32_t CHisto::GetMode(std::int32_t low, std::int32_t high) const
{
    low = std::clamp(low, 0, maximum);
    high = std::clamp(high, 0, maximum);
    std::int32_t mode = low;
    for (std::int32_t value = low + 1; value <= high; ++value) {
        // The strict comparison keeps the lower value on a tie: with 5 counts each at 3 and 7,
        // mode stays 3.
        if (counts[static_cast<std::size_t>(value)] > counts[static_cast<std::size_t>(mode)]) {
            mode = value;
        }
    }
    return mode;
}
