/*
 * Does exact fraction arithmetic and rounded integer division. The arithmetic operators compute an
 * unreduced fraction in 128 bits and pass it to reduce, which restores lowest terms and a positive
 * denominator before storing 32-bit parts. The free helpers instead form 64-bit products and get
 * there through rational::make. Comparisons cross-multiply without reducing, which is valid only
 * because denominators stay positive. The integer divisions at the end share no state with the
 * fractions, except that rational::Round uses RoundedDiv.
 */
#include "Rational.h"

#include "Errors.h"

#include <cmath>
#include <limits>

namespace KV {

namespace {

const CError ErrRationalOverflow("ERR_RATIONAL_OVERFLOW");

using Wide = __int128;

// Euclid's algorithm on absolute values: -12 and 18 give 6. With a zero numerator it returns the
// denominator, so reduce turns 0/5 into 0/1.
Wide gcd(Wide a, Wide b)
{
    if (a < 0) {
        a = -a;
    }
    if (b < 0) {
        b = -b;
    }
    while (b != 0) {
        Wide t = a % b;
        a = b;
        b = t;
    }
    return a;
}

bool fits(Wide v)
{
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

} // namespace

// Reduces and normalises a fraction of wide parts into (n, d).
static void reduce(Wide n, Wide d, int& outN, int& outD)
{
    if (d == 0) {
        GenerateInternalError(0, "", "", "Rational", __LINE__, 0);
    }
    // The sign moves to the numerator; equality and the cross-multiplied comparisons depend on it.
    // The negation is done in 128 bits, so even the lowest 64-bit value has a positive
    // counterpart.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    Wide g = gcd(n, d);
    if (g > 1) {
        n /= g;
        d /= g;
    }
    if (n == 0) {
        d = 1;
    }
    // Checked only after reduction, so large intermediate parts are fine when the reduced ones
    // fit. The outputs are still untouched here, so a compound operator that overflows leaves its
    // operand as it was.
    if (!fits(n) || !fits(d)) {
        GenerateCheck(ErrRationalOverflow);
    }
    outN = static_cast<int>(n);
    outD = static_cast<int>(d);
}

rational::rational(int numerator, int denominator)
{
    reduce(numerator, denominator, num, den);
}

rational rational::make(std::int64_t numerator, std::int64_t denominator)
{
    rational r;
    reduce(numerator, denominator, r.num, r.den);
    return r;
}

rational rational::safeMake(std::int64_t numerator, std::int64_t denominator)
{
    return make(numerator, denominator);
}

rational& rational::operator*=(const rational& other)
{
    reduce(static_cast<Wide>(num) * other.num, static_cast<Wide>(den) * other.den, num, den);
    return *this;
}

rational& rational::operator*=(int factor)
{
    reduce(static_cast<Wide>(num) * factor, den, num, den);
    return *this;
}

rational& rational::operator+=(const rational& other)
{
    reduce(static_cast<Wide>(num) * other.den + static_cast<Wide>(other.num) * den, static_cast<Wide>(den) * other.den,
        num, den);
    return *this;
}

rational& rational::operator-=(const rational& other)
{
    reduce(static_cast<Wide>(num) * other.den - static_cast<Wide>(other.num) * den, static_cast<Wide>(den) * other.den,
        num, den);
    return *this;
}

rational rational::operator-() const
{
    rational r;
    reduce(-static_cast<Wide>(num), den, r.num, r.den);
    return r;
}

rational rational::operator*(const rational& other) const
{
    rational r(*this);
    return r *= other;
}

rational rational::operator*(int factor) const
{
    rational r(*this);
    return r *= factor;
}

rational rational::operator+(const rational& other) const
{
    rational r(*this);
    return r += other;
}

rational rational::operator-(const rational& other) const
{
    rational r(*this);
    return r -= other;
}

// Multiplies by the reciprocal. A negative divisor leaves a negative denominator for reduce to
// fix: 1/2 by -3/4 gives 4/-6, then -2/3. A zero divisor ends in reduce's internal error.
rational rational::operator/(const rational& other) const
{
    rational r;
    reduce(static_cast<Wide>(num) * other.den, static_cast<Wide>(den) * other.num, r.num, r.den);
    return r;
}

// Cross products of 32-bit parts stay within 64 bits.
bool rational::operator<(const rational& other) const
{
    return static_cast<std::int64_t>(num) * other.den < static_cast<std::int64_t>(other.num) * den;
}

int rational::Round() const
{
    return RoundedDiv(num, den);
}

// The product may exceed 32 bits as long as the reduced result does not: 100000 × 100000 / 50000
// gives 200000.
rational MulDiv(int a, int b, int c)
{
    return rational::make(static_cast<std::int64_t>(a) * b, c);
}

rational MulDiv(const rational& r, int n)
{
    return rational::make(static_cast<std::int64_t>(r.Numerator()) * n, r.Denominator());
}

rational MakeRational(int a, int b, int c)
{
    return MulDiv(a, b, c);
}

rational MakeRational(int a, int b, int c, int d)
{
    return rational::make(static_cast<std::int64_t>(a) * c, static_cast<std::int64_t>(b) * d);
}

// Each cross product is below 2^62 in size or close to it, so their sum still fits in 64 bits.
rational Add(const rational& x, const rational& y)
{
    std::int64_t a = x.Numerator(), b = x.Denominator(), c = y.Numerator(), d = y.Denominator();
    return rational::make(a * d + c * b, b * d);
}

rational Difference(const rational& x, const rational& y)
{
    std::int64_t a = x.Numerator(), b = x.Denominator(), c = y.Numerator(), d = y.Denominator();
    return rational::make(a * d - c * b, b * d);
}

rational Difference(const rational& x, int n)
{
    return rational::make(x.Numerator() - static_cast<std::int64_t>(n) * x.Denominator(), x.Denominator());
}

// n goes into the denominator, so its sign is normalised later: 3/4 by -6 is 3/-24, stored as
// -1/8. Zero is an internal error.
rational DivideByInt(const rational& x, int n)
{
    return rational::safeMake(x.Numerator(), static_cast<std::int64_t>(x.Denominator()) * n);
}

rational Abs(const rational& value)
{
    rational r(value);
    if (r.num < 0) {
        // The lowest int has no positive counterpart in 32 bits.
        if (r.num == std::numeric_limits<int>::min()) {
            GenerateCheck(ErrRationalOverflow);
        }
        r.num = -r.num;
    }
    return r;
}

rational Max(const rational& x, const rational& y)
{
    std::int64_t ad = static_cast<std::int64_t>(x.Numerator()) * y.Denominator();
    std::int64_t cb = static_cast<std::int64_t>(y.Numerator()) * x.Denominator();
    return ad > cb ? x : y;
}

rational Min(const rational& x, const rational& y)
{
    std::int64_t ad = static_cast<std::int64_t>(x.Numerator()) * y.Denominator();
    std::int64_t cb = static_cast<std::int64_t>(y.Numerator()) * x.Denominator();
    return cb > ad ? x : y;
}

int FloorDiv(int a, int b)
{
    if (a >= 0) {
        return a / b;
    }
    // Division truncates towards zero, so a negative a is negated and rounded up instead: -7 by 2
    // gives -(8 / 2) = -4. The 64-bit step keeps the lowest int from overflowing.
    return static_cast<int>(-((static_cast<std::int64_t>(b) - a - 1) / b));
}

int CeilDiv(int a, int b)
{
    if (a <= 0) {
        return static_cast<int>(-(-static_cast<std::int64_t>(a) / b));
    }
    // Adding b - 1 lifts any remainder to the next integer: 7 by 2 gives 8 / 2 = 4.
    return static_cast<int>((static_cast<std::int64_t>(b) + a - 1) / b);
}

int RoundedDiv(std::int64_t a, int b)
{
    // Adds half the divisor, then takes the floor by the same method as FloorDiv: -3 by 2 gives v
    // = -2, then -(3 / 2) = -1.
    std::int64_t v = a + b / 2;
    if (v >= 0) {
        return static_cast<int>(v / b);
    }
    return static_cast<int>(-((b - v - 1) / b));
}

int Round(double x)
{
    // Values beyond the 32-bit range (and NaN) would make the conversion
    // undefined: they saturate at the nearest end of the range instead.
    const double rounded = x > 0 ? x + 0.5 : x - 0.5;
    // Tested first because NaN fails both range comparisons below; it becomes 0.
    if (std::isnan(rounded)) {
        return 0;
    }
    if (rounded >= 2147483648.0) {
        return std::numeric_limits<int>::max();
    }
    // The bound is one below the lowest int because the cast truncates: -2147483648.5 still
    // converts to -2147483648.
    if (rounded <= -2147483649.0) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(rounded);
}

int UpperPrimeNumber(int n)
{
    auto isPrime = [](long long v) {
        if (v < 2) {
            return false;
        }
        if (v % 2 == 0) {
            return v == 2;
        }
        for (long long k = 3; k * k <= v; k += 2) {
            if (v % k == 0) {
                return false;
            }
        }
        return true;
    };
    // 64 bits keep n + 1 from overflowing at the highest int. That int is itself prime, so only n
    // equal to it takes the search past the range asserted below.
    long long candidate = static_cast<long long>(n) + 1;
    while (!isPrime(candidate)) {
        ++candidate;
    }
    KV_ASSERT(candidate <= std::numeric_limits<int>::max());
    return static_cast<int>(candidate);
}

} // namespace KV
