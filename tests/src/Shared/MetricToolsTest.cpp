// Measurements as text: formatting with the locale's decimal separator and a
// unit name, rounding to the shown decimals, reading typed text back (with a
// named unit converted to the field's), and the locale's preferred unit.
#include "Shared/UnSup/MetricTools.h"

#include "kv/Errors.h"
#include "win/WinLocale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A decimal separator for the test's lifetime; the cached one is read again.
class CSeparatorScope {
public:
    // The member sets the new separator before the body drops the cached one, so the next read
    // finds the new value.
    explicit CSeparatorScope(const char16_t* separator) : value(LOCALE_SDECIMAL, separator)
    {
        ForgetLocaleDecimalSeparator();
    }
    // The body runs before the member restores the old value. Nothing reads the separator in
    // between, so the next read caches the restored one.
    ~CSeparatorScope() { ForgetLocaleDecimalSeparator(); }

private:
    CLocaleInfoValueScope value;
};

std::string utf8(const KV::CUnicodeString& text)
{
    return text.ToUtf8();
}

} // namespace

TEST(MetricTools, FormattingRoundsToTheDecimalsAndUsesTheLocaleSeparator)
{
    struct CCase {
        int value;
        int decimals;
        int unit;
        bool keepZeros;
        const char* separator;
        const char* expected;
    };
    // Values are hundredths of the unit. With no decimals 1250 rounds to 1300, shown as 13; with
    // one, -4 rounds to 0 and loses its sign, while -50 keeps it as -0.5. Unit 6 has an empty
    // name, and no blank is left after the number.
    const CCase cases[] = {
        {1250, 2, 0, false, ".", "12.5 mm"},
        {1250, 2, 0, true, ".", "12.50 mm"},
        {1250, 0, 0, false, ".", "13 mm"},
        {-1250, 1, 0, false, ".", "-12.5 mm"},
        {-50, 1, 0, false, ".", "-0.5 mm"},
        {-4, 1, 0, false, ".", "0 mm"},
        {200, 2, 6, false, ".", "2"},
        {205, 2, 3, false, ",", "2,05 in"},
        {1234, 1, 5, true, ",", "12,3 pt"},
        {100, 1, 1, true, ",", "1,0 cm"},
        {2147483647, 0, 2, false, ".", "21474836 m"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.expected);
        // Widens the single ASCII character of the row to UTF-16.
        const std::u16string separator(c.separator, c.separator + 1);
        CSeparatorScope scope(separator.c_str());
        EXPECT_EQ(utf8(FormatMeasurement(c.value, c.decimals, c.unit, c.keepZeros)), c.expected);
    }
}

TEST(MetricTools, ParsingReadsTheLocaleSeparatorAndConvertsANamedUnitToTheField)
{
    struct CCase {
        const char16_t* text;
        int fieldUnit;
        const char16_t* separator;
        bool ok;
        int value;
    };
    // A named unit is converted to the field's: 12 cm in a millimetre field is 120 mm, stored as
    // 12000, and 72 pt in an inch field is one inch, stored as 100. Without a name the field's
    // unit holds, and a field of unit 6 takes the number as it stands. Digits past the second are
    // rounded: -3.456 is -345.6 hundredths and becomes -346. A whole part of 21474836 is refused,
    // and 1000000 m fails because its 100000000000 hundredths of a millimetre do not fit.
    const CCase cases[] = {
        {u"12,5 mm", 0, u",", true, 1250},
        {u"12.5 Inches", 3, u".", true, 1250},
        {u" 12.5in ", 3, u".", true, 1250},
        {u"-3.456", 0, u".", true, -346},
        {u"0.005", 0, u".", true, 1},
        {u"12 cm", 0, u".", true, 12000},
        {u"1 in", 0, u".", true, 2540},
        {u"72 pt", 3, u".", true, 100},
        {u"25.4 mm", 3, u".", true, 100},
        {u"12 cm", 6, u".", true, 1200},
        {u"12", 1, u".", true, 1200},
        {u"12 kg", 0, u".", false, 0},
        {u"12.5 mm", 0, u",", false, 0},
        {u"1 2", 0, u".", false, 0},
        {u"", 0, u".", false, 0},
        {u"mm", 0, u".", false, 0},
        {u"21474836", 0, u".", false, 0},
        {u"-21474836", 0, u".", false, 0},
        {u"21474835.99", 0, u".", true, 2147483599},
        {u"1000000 m", 0, u".", false, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(KV::CUnicodeString(c.text).ToUtf8());
        CSeparatorScope scope(c.separator);
        // No row expects 77, so the test sees that a failed read sets the value to 0 instead of
        // leaving it alone.
        int value = 77;
        EXPECT_EQ(ParseMeasurement(c.text, value, c.fieldUnit), c.ok);
        EXPECT_EQ(value, c.value);
    }
}

TEST(MetricTools, WhatIsFormattedReadsBackAsTheShownValue)
{
    CSeparatorScope scope(u",");
    for (int value : {0, 5, 1250, 2540, -775, 99999}) {
        for (int decimals = 0; decimals <= 2; ++decimals) {
            int read = 0;
            ASSERT_TRUE(ParseMeasurement(FormatMeasurement(value, decimals, 0, false), read, 0));
            // The step is the power of ten that the decimals leave out: with none, 1250 is shown
            // as 13 mm and reads back as 1300, the same as rounding to 10 to the power 2.
            EXPECT_EQ(read, RoundMeasurementToStep(2 - decimals, value)) << value << " with " << decimals;
        }
    }
}

TEST(MetricTools, RoundingGoesHalfAwayFromZeroAndStaysInRange)
{
    // The first argument is an exponent: 1 rounds to tens, 2 to hundreds, and 0 leaves the value
    // as it is.
    EXPECT_EQ(RoundMeasurementToStep(1, 15), 20);
    EXPECT_EQ(RoundMeasurementToStep(1, -15), -20);
    EXPECT_EQ(RoundMeasurementToStep(1, 14), 10);
    EXPECT_EQ(RoundMeasurementToStep(2, 2540), 2500);
    EXPECT_EQ(RoundMeasurementToStep(0, 1234567), 1234567);
    // The last two digits, 47, are below half of 100, so the value goes down. Adding the half
    // first would give 2147483697, which no longer fits in 32 bits.
    EXPECT_EQ(RoundMeasurementToStep(2, 2147483647), 2147483600) << "never beyond the int32 range";
    // The smallest int is written as a difference because 2147483648 is itself too large for an
    // int.
    EXPECT_EQ(RoundMeasurementToStep(2, -2147483647 - 1), -2147483600);
    EXPECT_THROW(RoundMeasurementToStep(3, 1), KV::CInternalException);
    EXPECT_THROW(FormatMeasurement(1, 3, 0, false), KV::CInternalException);
    // 10 to the power 9 is the largest that fits in 32 bits; one more would overflow, so it
    // throws.
    EXPECT_THROW(PowerOfTen(10), KV::CInternalException);
    EXPECT_EQ(PowerOfTen(9), 1000000000);
}

TEST(MetricTools, UnitNamesComeFromTheFirstRowOfTheirCode)
{
    EXPECT_EQ(utf8(GetMeasureUnitName(3)), "in");
    EXPECT_EQ(utf8(GetMeasureUnitName(5)), "pt");
    // Unit 6 is valid and has an empty name, whereas code 4 below belongs to no unit and throws.
    EXPECT_EQ(utf8(GetMeasureUnitName(6)), "");
    EXPECT_EQ(utf8(GetMillimetreUnitName()), "mm");
    EXPECT_THROW(GetMeasureUnitName(4), KV::CInternalException);
}

TEST(MetricTools, TheLocaleSeparatorIsKeptUntilForgottenAndUSLocalesMeasureInInches)
{
    {
        CSeparatorScope comma(u",");
        // This first read fills the cache with the comma.
        EXPECT_EQ(utf8(GetLocaleDecimalSeparator()), ",");
        // The plain scope changes the regional value but does not empty the cache, unlike
        // CSeparatorScope, so the comma is still returned.
        CLocaleInfoValueScope dot(LOCALE_SDECIMAL, u".");
        EXPECT_EQ(utf8(GetLocaleDecimalSeparator()), ",") << "read once and kept";
    }
    {
        CLocaleInfoLocaleScope us("en_US");
        EXPECT_TRUE(IsUSMeasurementLocale());
    }
    {
        CLocaleInfoLocaleScope german("de_DE");
        EXPECT_FALSE(IsUSMeasurementLocale());
        // Overrides the measure value alone; the locale stays German.
        CLocaleInfoValueScope odd(LOCALE_IMEASURE, u"2");
        EXPECT_FALSE(IsUSMeasurementLocale()) << "a value other than 1";
    }
}
