#pragma once
// Exact fractions of the PDF import's geometry.
//
// The foundation's rational has 32-bit parts, which ordinary page geometry
// outgrows: a line at 0.24 pt enters as 15729/65536, and scaled by 300/72 and
// a matrix entry of 8090419/65536 the exact product needs 40-bit parts. The
// import computes in rational64 instead: 64-bit parts, 128-bit intermediates,
// reduced after every step, and rounded only where integers are produced.
// A result whose reduced parts exceed 64 bits raises ERR_RATIONAL_OVERFLOW.
#include <cstdint>

namespace Import {

class rational64 {
public:
    constexpr rational64() = default;
    constexpr rational64(std::int64_t value) : num(value) {}
    // n / d reduced; d must not be 0 (an internal error).
    rational64(std::int64_t numerator, std::int64_t denominator);

    std::int64_t Numerator() const { return num; }
    std::int64_t Denominator() const { return den; }

    rational64 operator+(const rational64& other) const;
    rational64 operator-(const rational64& other) const;
    rational64 operator*(const rational64& other) const;
    // Division by zero is an internal error.
    rational64 operator/(const rational64& other) const;
    rational64 operator-() const;

    bool operator==(const rational64& other) const { return num == other.num && den == other.den; }
    bool operator!=(const rational64& other) const { return !(*this == other); }
    bool operator<(const rational64& other) const;
    bool operator>(const rational64& other) const { return other < *this; }
    bool operator<=(const rational64& other) const { return !(other < *this); }
    bool operator>=(const rational64& other) const { return !(*this < other); }

    // Integers, raising ERR_RATIONAL_OVERFLOW outside the 32-bit range:
    // nearest (halves upwards: floor((n + trunc(d/2)) / d)), floor and ceiling.
    int Round() const;
    int Floor() const;
    int Ceil() const;
    double ToDouble() const { return static_cast<double>(num) / static_cast<double>(den); }

private:
    static rational64 FromWide(__int128 numerator, __int128 denominator);
    std::int64_t num = 0;
    std::int64_t den = 1;
};

// Greatest common divisor of a numerator and a positive denominator: d when n
// is 0, else Euclid's algorithm on |n| and d.
std::int64_t Gcd(std::int64_t n, std::int64_t d);

} // namespace Import
