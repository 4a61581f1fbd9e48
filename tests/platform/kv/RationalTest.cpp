// Rationals and the rounding integer divisions.
#include "kv/KV.h"

#include <gtest/gtest.h>

using KV::rational;

namespace {

TEST(IntegerDivision, RoundsInTheChosenDirection)
{
    // Exact halves go up in the rounded column: -7/2 is -3.5 and gives -3, while 7/2 gives 4. The
    // last two rows lie at the ends of the int range, where adding half the divisor in 32 bits
    // could overflow.
    struct Case {
        int a, b, floor, ceil, rounded;
    } cases[] = {
        {-7, 2, -4, -3, -3},
        {7, 2, 3, 4, 4},
        {5, 2, 2, 3, 3},
        {-5, 2, -3, -2, -2},
        {-3, 2, -2, -1, -1},
        {7, 3, 2, 3, 2},
        {0, 5, 0, 0, 0},
        {-1, 3, -1, 0, 0},
        {2147483647, 2, 1073741823, 1073741824, 1073741824},
        {-2147483647 - 1, 3, -715827883, -715827882, -715827883},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KV::FloorDiv(c.a, c.b), c.floor) << c.a << "/" << c.b;
        EXPECT_EQ(KV::CeilDiv(c.a, c.b), c.ceil) << c.a << "/" << c.b;
        EXPECT_EQ(KV::RoundedDiv(c.a, c.b), c.rounded) << c.a << "/" << c.b;
    }
    EXPECT_EQ(KV::Round(2.5), 3);
    // Round takes halves away from zero, unlike RoundedDiv, which makes -5/2 into -2.
    EXPECT_EQ(KV::Round(-2.5), -3);
    EXPECT_EQ(KV::Round(0.0), 0);
    EXPECT_EQ(KV::Round(-0.4), 0);
    // Beyond the 32-bit range the result saturates rather than being undefined.
    EXPECT_EQ(KV::Round(1e12), 2147483647);
    EXPECT_EQ(KV::Round(-1e12), -2147483647 - 1);
    // These two lie within half a unit of the limits and round to them.
    EXPECT_EQ(KV::Round(2147483646.6), 2147483647);
    EXPECT_EQ(KV::Round(-2147483648.4), -2147483647 - 1);
}

TEST(Rational, ArithmeticIsExactAndReduced)
{
    // The product is 2 to the 32nd, so it needs more than 32 bits before the division.
    EXPECT_EQ(KV::MulDiv(65536, 65536, 65536), rational(65536));
    EXPECT_EQ(KV::Add(rational(1, 2), rational(1, 3)), rational(5, 6));
    EXPECT_EQ(KV::Difference(rational(1, 2), rational(1, 2)), rational(0));
    EXPECT_EQ(KV::Difference(rational(7, 2), 3), rational(1, 2));
    EXPECT_EQ(KV::DivideByInt(rational(3, 4), 6), rational(1, 8));
    // Two fractions multiplied: 2/3 times 9/4 is 18/12, reduced to 3/2.
    EXPECT_EQ(KV::MakeRational(2, 3, 9, 4), rational(3, 2));
    EXPECT_EQ(KV::MulDiv(rational(2, 3), 6), rational(4));
    // The sign moves to the numerator and the denominator stays positive.
    EXPECT_EQ(rational(4, -6), rational(-2, 3));
    EXPECT_EQ(rational(-2, 3).Denominator(), 3);
    EXPECT_EQ(KV::Abs(rational(-2, 3)), rational(2, 3));
    EXPECT_EQ(rational(7, 2).Round(), 4);
    // Halves go up here too, so -3.5 gives -3, where KV::Round on a double would give -4.
    EXPECT_EQ(rational(-7, 2).Round(), -3);
    EXPECT_LT(rational(1, 3), rational(1, 2));
}

TEST(Rational, MaxAndMinGiveTheSecondOnTies)
{
    // Equal values with distinct representations show which argument came back.
    rational half = rational::make(1, 2);
    EXPECT_EQ(KV::Max(half, rational(2, 4)), rational(1, 2));
    EXPECT_EQ(KV::Min(rational(1, 3), rational(1, 2)), rational(1, 3));
    EXPECT_EQ(KV::Max(rational(1, 3), rational(1, 2)), rational(1, 2));
    // The order is by signed value: -1/2 lies below -1/3.
    EXPECT_EQ(KV::Min(rational(-1, 3), rational(-1, 2)), rational(-1, 2));
}

TEST(Rational, OverflowIsACheckedError)
{
    try {
        // The product 8589934588 is not divisible by 3, so nothing cancels and the numerator
        // cannot fit 32 bits.
        KV::MulDiv(2147483647, 4, 3);
        FAIL();
    } catch (const KV::CCheckException& e) {
        EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_RATIONAL_OVERFLOW")));
    }
    // A large intermediate product that reduces into range is fine.
    EXPECT_EQ(KV::MakeRational(2147483647, 2147483647, 2147483647, 2147483647), rational(1));
    // A zero denominator raises the internal exception, not the check error that overflow gives.
    EXPECT_THROW(rational(1, 0), KV::CInternalException);
}

TEST(UpperPrimeNumber, IsTheNextPrime)
{
    // The result is strictly greater than the argument, even when that is itself prime.
    EXPECT_EQ(KV::UpperPrimeNumber(31), 37);
    EXPECT_EQ(KV::UpperPrimeNumber(1), 2);
    EXPECT_EQ(KV::UpperPrimeNumber(62), 67);
}

} // namespace
