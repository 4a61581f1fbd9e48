// Exact fractions with 64-bit parts: see Rational64.h.
#include "Import/Rational64.h"

#include "kv/Errors.h"

#include <limits>

namespace Import {

namespace {

using Wide = __int128;

const KV::CError ErrRationalOverflow("ERR_RATIONAL_OVERFLOW");

// Works on magnitudes, so the result is never negative, and it is 0 only when both arguments are
// 0.
Wide WideGcd(Wide a, Wide b)
{
    if (a < 0) {
        a = -a;
    }
    if (b < 0) {
        b = -b;
    }
    while (b != 0) {
        const Wide t = a % b;
        a = b;
        b = t;
    }
    return a;
}

bool Fits64(Wide v)
{
    return v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max();
}

int ToInt(Wide v)
{
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        KV::GenerateCheck(ErrRationalOverflow);
    }
    return static_cast<int>(v);
}

// floor(n / d) for d > 0.
Wide FloorDiv(Wide n, Wide d)
{
    // Integer division truncates towards zero, which is one too high for a negative inexact
    // quotient: -7 / 2 gives -3 with remainder -1, and the decrement makes it -4.
    Wide q = n / d;
    if (n % d != 0 && n < 0) {
        --q;
    }
    return q;
}

} // namespace

std::int64_t Gcd(std::int64_t n, std::int64_t d)
{
    if (n == 0) {
        return d;
    }
    return static_cast<std::int64_t>(WideGcd(n, d));
}

// The arithmetic operators build their results here, which keeps den positive and the fraction
// reduced. Equality compares the parts directly and ordering cross-multiplies, so both depend on
// this form.
rational64 rational64::FromWide(Wide n, Wide d)
{
    KV_ASSERT(d != 0);
    if (d < 0) {
        n = -n;
        d = -d;
    }
    // Dividing a zero numerator's denominator by itself gives zero the single form 0/1.
    const Wide g = n == 0 ? d : WideGcd(n, d);
    n /= g;
    d /= g;
    // The range is checked only after reduction, so a large intermediate that cancels down to 64
    // bits is still accepted.
    if (!Fits64(n) || !Fits64(d)) {
        KV::GenerateCheck(ErrRationalOverflow);
    }
    rational64 r;
    r.num = static_cast<std::int64_t>(n);
    r.den = static_cast<std::int64_t>(d);
    return r;
}

rational64::rational64(std::int64_t numerator, std::int64_t denominator)
{
    *this = FromWide(numerator, denominator);
}

rational64 rational64::operator+(const rational64& o) const
{
    return FromWide(Wide(num) * o.den + Wide(o.num) * den, Wide(den) * o.den);
}

rational64 rational64::operator-(const rational64& o) const
{
    return FromWide(Wide(num) * o.den - Wide(o.num) * den, Wide(den) * o.den);
}

rational64 rational64::operator*(const rational64& o) const
{
    // Cross-reduce first so that the 128-bit products stay far from overflow.
    const Wide g1 = num == 0 ? 1 : WideGcd(num, o.den);
    // For 2/3 * 9/4, g1 = gcd(2, 4) = 2 and g2 = gcd(9, 3) = 3, leaving (1 * 3) / (1 * 2) = 3/2.
    const Wide g2 = o.num == 0 ? 1 : WideGcd(o.num, den);
    return FromWide((Wide(num) / g1) * (Wide(o.num) / g2), (Wide(den) / g2) * (Wide(o.den) / g1));
}

rational64 rational64::operator/(const rational64& o) const
{
    KV_ASSERT(o.num != 0);
    return *this * FromWide(o.den, o.num);
}

rational64 rational64::operator-() const
{
    // Widened before negating, because the smallest 64-bit value has no 64-bit negative; FromWide
    // then raises the overflow error.
    return FromWide(-Wide(num), den);
}

bool rational64::operator<(const rational64& o) const
{
    return Wide(num) * o.den < Wide(o.num) * den;
}

int rational64::Round() const
{
    // 5/2 becomes floor((5 + 1) / 2) = 3, and -5/2 becomes floor((-5 + 1) / 2) = -2.
    return ToInt(FloorDiv(Wide(num) + den / 2, den));
}

int rational64::Floor() const
{
    return ToInt(FloorDiv(num, den));
}

int rational64::Ceil() const
{
    return ToInt(-FloorDiv(-Wide(num), den));
}

} // namespace Import
