#pragma once
// Exchange operations the dialogs add to the window library's own: lengths
// typed with an optional unit name and checked against a range, and the
// masked exchanges of the property pages, which pair one control with one
// field of a formatting context and the field's bit in its set of defined
// fields (the context's UniformMask).
//
// A defined field shows its value; a mixed one (its blocks disagree) shows
// an empty edit, no combo selection or an indeterminate check box, and stays
// mixed unless the user gives it a value: saving a value sets the field's
// bit. Every operation acts by the exchange's direction (load, validate,
// save). A refused entry shows one message, puts the focus back in its
// control and raises the foundation library's user exception, which ends the
// exchange.
//
// Measurements are int32 hundredths of the display unit (0.01 mm for unit 0).
// The number is read as typed: a unit name after it is accepted and ignored
// ("25,4 cm" in a millimetre field is 25.4 mm, with the user locale's decimal
// separator), and it must lie strictly between -21474836 and 21474836.
#include "Layout/FormatContext.h"
#include "kv/String.h"
#include "wex/Dialog.h"

#include <functional>

namespace WEX {
class CColorButton;
}

// Reads the control's text as a measurement; false (value 0) when it does not read.
bool ParseMeasurementText(WEX::CWindow& dialog, int id, int& value);
// Shows the value in the control with the decimals and the unit's name.
void SetMeasurementText(WEX::CWindow& dialog, int id, int value, int decimals, int unit);
// Whether a, shown with 1 decimal and read back, gives b.
bool IsSameDisplayedMeasurement(int a, int b, int unit);

// A measurement in millimetres within minimum..maximum, both as shown at the
// decimals; the range message ("MSG_METRIC_OUT_OF_RANGE") names them.
void ExchangeMeasurementInRange(WEX::CDataExchange& exchange, int id, int& value, int decimals, int minimum,
    int maximum);
// The same with the range message given and any unit. A text that does not
// read fails with "MSG_INVALID_MEASUREMENT", a value outside the limits with
// the range message.
void ExchangeMeasurement(WEX::CDataExchange& exchange, int id, int& value, int decimals, int minimum, int maximum,
    const KV::CUnicodeString& rangeMessage, int unit);

// A length field with 1 decimal. Validating: an emptied defined field fails
// with "MSG_EMPTY_VALUE_FOR_VALID_PROPERTY" (an empty mixed one is kept
// mixed), then as ExchangeMeasurement, except that a value above the maximum
// is taken when it shows as the maximum does. loaded is the field's exact
// value at the page's last reload: a text that still shows it saves it
// unchanged, so hundredths the edit cannot show survive an unchanged save.
void ExchangeMaskedMeasurement(WEX::CDataExchange& exchange, int id, int& value, int loaded, int minimum, int maximum,
    CFormatMask& defined, int bit, int unit);
// The same in millimetres without the loaded value: an emptied field turns
// mixed, and a defined field's own value stands for the loaded one (a text
// that still shows it saves it unchanged).
void ExchangeOptionalMaskedMeasurement(WEX::CDataExchange& exchange, int id, int& value, int minimum, int maximum,
    CFormatMask& defined, int bit);
// A combo box whose items carry the field's values as item data. Saving
// without a selection leaves the field and its bit alone.
void ExchangeMaskedComboData(WEX::CDataExchange& exchange, int id, int& value, CFormatMask& defined, int bit);
// A check box: two-state for a defined field, three-state and indeterminate
// for a mixed one; saving it indeterminate keeps the field mixed.
void ExchangeMaskedCheck(WEX::CDataExchange& exchange, int id, bool& value, CFormatMask& defined, int bit);
// Free text, trimmed at both ends; saving an empty text makes the field mixed.
void ExchangeMaskedText(WEX::CDataExchange& exchange, int id, KV::CUnicodeString& value, CFormatMask& defined,
    int bit);
// The font size edit (a whole number 1..100; empty: mixed).
void ExchangeMaskedInteger(WEX::CDataExchange& exchange, int& value, CFormatMask& defined, int bit);
// A colour button: a mixed field shows no colour; saving takes the button's
// colour, and defines the field only when the button has one.
void ExchangeMaskedColorButton(WEX::CDataExchange& exchange, WEX::CColorButton& button, int& value,
    CFormatMask& defined, int bit);
// The identifier page's value source radios: 1250 form identifier (1), 1251
// page identifier (0), 1256 own value (2).
void ExchangeIdentifierValueSource(WEX::CDataExchange& exchange, int& value, CFormatMask& defined);
// The identifier page's text: a validator (may be empty) judges a non-empty
// text; saving defines the field when the text is not empty.
void ExchangeIdentifierText(WEX::CDataExchange& exchange, KV::CUnicodeString& value,
    const std::function<bool(const KV::CUnicodeString&)>& validator, CFormatMask& defined);
