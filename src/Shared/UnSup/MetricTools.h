#pragma once
// Lengths as the user sees and types them. A measurement value is an int32 in
// hundredths of a display unit (150 is 1.5 units); it is shown with 0, 1 or 2
// decimals, the user locale's decimal separator and the unit's name, and read
// back from what the user typed.
//
// Unit codes: 0 millimetres "mm", 1 centimetres "cm", 2 metres "m", 3 inches
// "in" (also read: "inch", "inches"), 5 points "pt" (also "point", "points"),
// 6 no unit shown. There is no code 4. Bad codes, decimals or exponents from
// code are internal errors; bad user text never raises.
#include "kv/String.h"

// 10 to the power of the index, for 0..9 (another index is an internal error).
int PowerOfTen(int index);

// The user locale's decimal separator, read on first use and kept. A failure
// to read it raises the foundation's memory exception (no memory) or its
// system exception.
KV::CUnicodeString GetLocaleDecimalSeparator();
// Reads the separator again on next use (after the locale settings changed).
void ForgetLocaleDecimalSeparator();
// Whether the user locale measures in U.S. units; false for a metric locale
// and when the locale cannot be read. The display unit's default follows it.
bool IsUSMeasurementLocale();

// The name of a unit code ("in" for 3, "pt" for 5, empty for 6).
KV::CUnicodeString GetMeasureUnitName(int unitCode);
// "mm".
KV::CUnicodeString GetMillimetreUnitName();

// The value rounded half away from zero to a multiple of 10^exponent
// (exponent 0..2); with exponent 2 - d it keeps d decimals of a hundredths value.
int RoundMeasurementToStep(int exponent, int value);

// The value with its decimals (0..2), the locale's separator and the unit's
// name: 1250 with 2 decimals in millimetres is "12.5 mm" ("12.50 mm" when
// trailing zeros are kept). A negative value below one unit keeps its sign
// ("-0.5"); with unit code 6 there is no trailing blank.
KV::CUnicodeString FormatMeasurement(int value, int decimals, int unitCode, bool keepTrailingZeros);

// Reads a typed measurement for a field shown in unitCode: a number with the
// locale's decimal separator, blanks and a sign, then optionally a unit name
// (any case). A number given in another unit than the field's is converted to
// the field's ("12 cm" in a millimetre field is 120 mm); in a field without a
// unit (6) the number is taken as it is. The value is in hundredths, rounded
// half away from zero. False, with value 0, for any other text, an unknown
// unit name, or a number whose hundredths do not fit an int32.
bool ParseMeasurement(const KV::CUnicodeString& text, int& value, int unitCode);
