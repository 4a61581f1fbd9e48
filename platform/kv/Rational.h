#pragma once
// Exact fractions and integer division helpers.
//
// A rational is a signed 32-bit numerator and a positive 32-bit denominator,
// always reduced. make and safeMake build one from 64-bit parts and raise
// ERR_RATIONAL_OVERFLOW when the reduced parts do not fit in 32 bits. All
// products below are formed in 64 bits before reduction.
#include <cstdint>

namespace KV {

class rational {
public:
    constexpr rational() = default;
    constexpr rational(int value) : num(value) {}
    // n / d, reduced; d must not be 0.
    rational(int numerator, int denominator);

    static rational make(std::int64_t numerator, std::int64_t denominator);
    // As make, for parts that may be anywhere in the 64-bit range.
    static rational safeMake(std::int64_t numerator, std::int64_t denominator);

    int Numerator() const { return num; }
    int Denominator() const { return den; }

    rational& operator*=(const rational& other);
    rational& operator*=(int factor);
    rational& operator+=(const rational& other);
    rational& operator-=(const rational& other);
    rational operator-() const;
    rational operator*(const rational& other) const;
    rational operator*(int factor) const;
    rational operator+(const rational& other) const;
    rational operator-(const rational& other) const;
    rational operator/(const rational& other) const;

    bool operator==(const rational& other) const { return num == other.num && den == other.den; }
    bool operator!=(const rational& other) const { return !(*this == other); }
    bool operator<(const rational& other) const;
    bool operator>(const rational& other) const { return other < *this; }
    bool operator<=(const rational& other) const { return !(other < *this); }
    bool operator>=(const rational& other) const { return !(*this < other); }

    // Nearest integer, halves towards plus infinity.
    int Round() const;
    double ToDouble() const { return static_cast<double>(num) / den; }

private:
    friend rational Abs(const rational& value);
    int num = 0;
    int den = 1;
};

// The integer a × b divided by c, exactly.
rational MulDiv(int a, int b, int c);
// r × n.
rational MulDiv(const rational& r, int n);
rational MakeRational(int a, int b, int c);
// (a / b) × (c / d).
rational MakeRational(int a, int b, int c, int d);
rational Add(const rational& x, const rational& y);
rational Difference(const rational& x, const rational& y);
rational Difference(const rational& x, int n);
rational DivideByInt(const rational& x, int n);
// The numerator's absolute value over the same denominator.
rational Abs(const rational& value);
// x when it is larger (smaller), else y: ties give the second argument.
rational Max(const rational& x, const rational& y);
rational Min(const rational& x, const rational& y);

// Divisions by a positive divisor, rounded down, up, and to the nearest integer
// (halves towards plus infinity).
int FloorDiv(int a, int b);
int CeilDiv(int a, int b);
int RoundedDiv(std::int64_t a, int b);
// A double rounded to the nearest integer, halves away from zero.
int Round(double x);

// The smallest prime greater than n.
int UpperPrimeNumber(int n);

} // namespace KV
