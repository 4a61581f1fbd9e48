// One coordinate of a point on a cubic Bezier curve.
#include "Layout/BezierCoordinate.h"

#include <cstdint>

int GetBezierCoordinate(int p0, int p1, int p2, int p3, double t)
{
    // The products are formed in 64 bits: three times a coordinate near the
    // int limits would overflow 32 bits, and with values that fit the result
    // is the same.
    const std::int64_t second = 3 * static_cast<std::int64_t>(p2) - p3;
    const std::int64_t first = 3 * static_cast<std::int64_t>(p1) - p0;
    const long double tt = t;
    const long double u = 1.0L - tt;
    const long double value = tt * (tt * (u * static_cast<long double>(second) + p3)) +
        u * (u * (tt * static_cast<long double>(first) + p0));
    const long double rounded = value > 0 ? value + 0.5L : value - 0.5L;
    return static_cast<int>(rounded);
}
