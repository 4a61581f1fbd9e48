/*
 * Scales an integer by a ratio in 64 bits, where the product of two ints cannot overflow.
 */
#include "Form/Layout.h"

#include <cstdint>

int WinMulDiv(int value, int numerator, int denominator)
{
    if (denominator == 0) {
        return -1;
    }
    std::int64_t product = static_cast<std::int64_t>(value) * numerator;
    std::int64_t d = denominator;
    // The rounding needs a positive divisor: 5 / -2 becomes -5 / 2, giving -3.
    if (d < 0) {
        product = -product;
        d = -d;
    }
    // Halves away from zero.
    std::int64_t result = product >= 0 ? (product + d / 2) / d : -((-product + d / 2) / d);
    // Out of int range; -1 can also be a true quotient.
    if (result > INT32_MAX || result < INT32_MIN) {
        return -1;
    }
    return static_cast<int>(result);
}
