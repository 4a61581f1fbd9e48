// Measurement values as text: formatting with the locale's separator and a
// unit name, rounding to the shown decimals, and reading typed text back.
#include "MetricTools.h"

#include "kv/Errors.h"
#include "win/WinLocale.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

struct CUnitName {
    const char16_t* name; // null ends the table
    int code;
};

// Searched in this order both ways: the first row of a code names it.
const CUnitName UnitNames[] = {{u"mm", 0}, {u"cm", 1}, {u"m", 2}, {u"in", 3}, {u"inch", 3}, {u"inches", 3},
    {u"pt", 5}, {u"point", 5}, {u"points", 5}, {u"", 6}, {nullptr, 0}};

// This code has no length, so it must be kept away from millimetresPerUnit, which raises an
// internal error for it.
constexpr int NoUnit = 6;

// What a typed number may hold besides the locale's decimal separator.
const KV::CUnicodeSet Blanks(u" \t");
const KV::CUnicodeSet Digits(u"0123456789");
const KV::CUnicodeSet Signs(u"+-");

// The one cache that reading and forgetting share. An empty optional means not read yet, which
// differs from a separator that was read and is an empty string.
std::optional<KV::CUnicodeString>& cachedSeparator()
{
    static std::optional<KV::CUnicodeString> separator;
    return separator;
}

[[noreturn]] void throwLocaleFailure()
{
    // The error code is taken before anything else runs, since a later system call could overwrite
    // it.
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_ENOUGH_MEMORY) {
        throw KV::CMemoryException();
    }
    throw KV::CSystemException(static_cast<long>(error));
}

// Millimetres in one unit of a code that has a length (not 6).
double millimetresPerUnit(int unitCode)
{
    switch (unitCode) {
    case 0: return 1.0;
    case 1: return 10.0;
    case 2: return 1000.0;
    case 3: return 25.4;
    case 5: return 25.4 / 72.0;
    default: KV_INTERNAL_ERROR();
    }
}

// The code of a unit name (already lower-cased); -1 when the table has none.
int unitCodeOfName(const KV::CUnicodeString& name)
{
    // The row with the empty name takes part too: text without a unit gives 6, and -1 is left for
    // letters that name no unit.
    for (const CUnitName* row = UnitNames; row->name != nullptr; ++row) {
        if (name == row->name) {
            return row->code;
        }
    }
    return -1;
}

// Whether every character is one a typed number may hold.
bool holdsOnlyNumberCharacters(const KV::CUnicodeString& number, const KV::CUnicodeString& separator)
{
    for (int i = 0; i < number.Length(); ++i) {
        const char16_t ch = number[i];
        // Each character of the separator is accepted by itself, in any place; order and count are
        // not checked here. With a comma as separator, "1.5" is refused because of its point.
        if (!Blanks.Has(ch) && !Digits.Has(ch) && !Signs.Has(ch) && separator.Find(ch) < 0) {
            return false;
        }
    }
    return true;
}

// Rounds half away from zero to a multiple of step, toward zero where the
// rounded value would leave the int32 range.
std::int64_t roundToStep(std::int64_t value, std::int64_t step)
{
    // Division truncates, so half a step is first added away from zero: with step 10, 125 becomes
    // 130 and -125 becomes -130. Step 1 adds 0 and keeps the value. The 64-bit type leaves room
    // for the addition at the int32 limits.
    std::int64_t rounded = value > 0 ? step * ((value + step / 2) / step) : step * ((value - step / 2) / step);
    // With step 10, 2147483647 rounds to 2147483650, which is too large, so it falls back to
    // 2147483640.
    if (rounded > INT32_MAX) {
        rounded -= step;
    } else if (rounded < INT32_MIN) {
        rounded += step;
    }
    return rounded;
}

} // namespace

int PowerOfTen(int index)
{
    static const int powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    KV_ASSERT(index >= 0 && index <= 9);
    return powers[index];
}

KV::CUnicodeString GetLocaleDecimalSeparator()
{
    std::optional<KV::CUnicodeString>& cached = cachedSeparator();
    if (!cached) {
        // Called without a buffer, it returns the size needed, including the terminating null.
        const int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, nullptr, 0);
        if (length <= 0) {
            throwLocaleFailure();
        }
        std::vector<char16_t> buffer(static_cast<std::size_t>(length), 0);
        if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer.data(), length) <= 0) {
            throwLocaleFailure();
        }
        // Stored only after both calls succeeded, so a failure leaves the cache empty and the next
        // call tries again.
        cached = KV::CUnicodeString(buffer.data());
    }
    return *cached;
}

void ForgetLocaleDecimalSeparator()
{
    cachedSeparator().reset();
}

bool IsUSMeasurementLocale()
{
    // Room for one digit and the terminating null; the digit is 1 for the U.S. system and 0 for
    // the metric one.
    char16_t value[2] = {0, 0};
    return GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, value, 2) > 0 && value[0] == u'1';
}

KV::CUnicodeString GetMeasureUnitName(int unitCode)
{
    for (const CUnitName* row = UnitNames; row->name != nullptr; ++row) {
        if (row->code == unitCode) {
            return row->name;
        }
    }
    KV_INTERNAL_ERROR();
}

KV::CUnicodeString GetMillimetreUnitName()
{
    return u"mm";
}

int RoundMeasurementToStep(int exponent, int value)
{
    KV_ASSERT(exponent >= 0 && exponent <= 2);
    return static_cast<int>(roundToStep(value, PowerOfTen(exponent)));
}

KV::CUnicodeString FormatMeasurement(int value, int decimals, int unitCode, bool keepTrailingZeros)
{
    KV_ASSERT(decimals >= 0 && decimals <= 2);
    const KV::CUnicodeString unit = GetMeasureUnitName(unitCode);
    // Rounding comes before the split so that a carry reaches the whole part: 1996 with 1 decimal
    // becomes 2000 and shows as 20.0, not 19.10.
    const std::int64_t rounded = RoundMeasurementToStep(2 - decimals, value);
    const std::int64_t whole = rounded / 100;
    // The absolute value keeps the sign out of the fraction; the whole part carries it. 1250 with
    // 1 decimal gives 50 / 10 = 5.
    std::int64_t fraction = (std::llabs(rounded) % 100) / PowerOfTen(2 - decimals);
    // Each dropped zero also takes one decimal away: fraction 50 with 2 decimals becomes 5 with 1.
    // A zero fraction runs down to 0 decimals, and then no separator is written.
    while (!keepTrailingZeros && decimals >= 1 && fraction % 10 == 0) {
        fraction /= 10;
        --decimals;
    }
    // -50 / 100 is 0 in integer division, which would lose the minus sign.
    KV::CUnicodeString text = rounded < 0 && whole == 0 ? KV::CUnicodeString(u"-0") : KV::UnicodeStr(static_cast<long long>(whole));
    if (decimals > 0) {
        KV::CUnicodeString digits = KV::UnicodeStr(static_cast<long long>(fraction));
        // Restores leading zeros the number lost: 105 with 2 decimals has fraction 5 and needs
        // "05" to read 1.05.
        while (digits.Length() < decimals) {
            digits.Insert(0, u"0");
        }
        text += GetLocaleDecimalSeparator() + digits;
    }
    text += u' ' + unit;
    text.Trim();
    return text;
}

bool ParseMeasurement(const KV::CUnicodeString& text, int& value, int unitCode)
{
    // Set before the first return, so every failure leaves 0.
    value = 0;
    // The 0.0 is never divided by, because the conversion below leaves out fields without a unit.
    // A bad field code raises here, whatever the text is.
    const double fieldUnit = unitCode == NoUnit ? 0.0 : millimetresPerUnit(unitCode);
    KV::CUnicodeString number = text;
    number.Trim();
    KV::CUnicodeString lower = number;
    lower.MakeLower();
    int unitStart = lower.Length();
    // Walks back over the letters at the end: "12 cm" splits into "12 " and "cm". Only trailing
    // letters count as a unit, so "1e5" has none and is refused below for its "e".
    while (unitStart > 0 && lower[unitStart - 1] >= u'a' && lower[unitStart - 1] <= u'z') {
        --unitStart;
    }
    const int namedUnit = unitCodeOfName(lower.Mid(unitStart));
    if (namedUnit < 0) {
        return false;
    }
    number = number.Left(unitStart);
    const KV::CUnicodeString separator = GetLocaleDecimalSeparator();
    if (!holdsOnlyNumberCharacters(number, separator)) {
        return false;
    }
    // The number is handed on with a point, whatever the locale uses.
    if (!separator.IsEmpty() && separator != u".") {
        number.Replace(separator, KV::CUnicodeString(u"."));
    }
    double x = 0;
    if (!KV::Value(number, x)) {
        return false;
    }
    // Converts through millimetres: "1 in" in a centimetre field is 1 * 25.4 / 10 = 2.54, stored
    // as 254. A number without a unit name is already in the field's unit.
    if (namedUnit != NoUnit && unitCode != NoUnit && namedUnit != unitCode) {
        x = x * millimetresPerUnit(namedUnit) / fieldUnit;
    }
    // Must come before the cast, which is undefined for a double outside the int range. Written as
    // a negation so that a NaN is refused too.
    if (!(x > -21474836.0 && x < 21474836.0)) {
        return false;
    }
    // The cast cuts toward zero, so the half is added away from it: 0.126 gives 13.1, then 13.
    // Zero takes the second branch, and -0.5 is cut to 0.
    value = static_cast<int>(x > 0 ? x * 100 + 0.5 : x * 100 - 0.5);
    return true;
}
