// Measurement and masked exchanges of the dialogs.
#include "Dialogs/Properties/MaskedExchange.h"

#include "Dialogs/Properties/PropertyPageIds.h"
#include "Shared/UnSup/MetricTools.h"
#include "kv/Errors.h"
#include "wex/ColorButton.h"

namespace {

// Moves one field at a time between a dialog control and a formatting context. Each exchange
// function serves all three directions and branches on the current one: loading fills the control,
// validating may refuse the entry by ending the exchange, and saving writes the value. The masked
// functions also keep the field's bit in step, so a field on which the blocks disagree is not
// shown with a value. The length functions save without checking the range again, so a validating
// pass has to come first. Lengths are formatted and parsed by one pair of functions, which lets a
// text be compared with the value it was made from.
const KV::CMessage MsgMetricOutOfRange("MSG_METRIC_OUT_OF_RANGE");
const KV::CMessage MsgInvalidMeasurement("MSG_INVALID_MEASUREMENT");
const KV::CMessage MsgEmptyValueForValidProperty("MSG_EMPTY_VALUE_FOR_VALID_PROPERTY");

// The unit code under which a typed number is taken as it is: the unit
// name after it is read and ignored.
constexpr int NumberAsTyped = 6;
constexpr int Millimetres = 0;
constexpr int MaskedDecimals = 1;

// The value as its display at the decimals shows it.
int displayed(int value, int decimals)
{
    // Values are hundredths, so 2 decimals give step 0 and 1 decimal gives step 1.
    return RoundMeasurementToStep(2 - decimals, value);
}

KV::CUnicodeString rangeMessage(int minimum, int maximum, int decimals, int unit)
{
    // Formats the limits as SetMeasurementText formats a value, so the message names them the way
    // the edit would show them.
    return KV::SubstParam(MsgMetricOutOfRange.UnicodeStr(), FormatMeasurement(minimum, decimals, unit, false),
        FormatMeasurement(maximum, decimals, unit, false));
}

// The plain exchanges' refusal: the message in a plain box, then the focus
// back in the control and the exchange ended.
[[noreturn]] void failPlain(WEX::CDataExchange& exchange, int id, const KV::CUnicodeString& text)
{
    // Fail is not given the id; the control to return to is known to the exchange only through
    // this call, so it has to come first.
    exchange.PrepareCtrl(id);
    ::MessageBoxW(exchange.GetDialog().GetSafeHwnd(), text.Ptr(), WEX::WexGetAppTitle().Ptr(), MB_OK);
    // Does not return, so callers need no return after a refusal.
    exchange.Fail();
}

// The masked exchanges' refusal: an error box owned by the page.
[[noreturn]] void failMasked(WEX::CDataExchange& exchange, int id, const KV::CUnicodeString& text)
{
    exchange.PrepareCtrl(id);
    ::MessageBoxW(exchange.GetDialog().GetSafeHwnd(), text.Ptr(), WEX::WexGetAppTitle().Ptr(), MB_OK | MB_ICONERROR);
    exchange.Fail();
}

KV::CUnicodeString controlText(WEX::CDataExchange& exchange, int id)
{
    return WEX::WindowText(exchange.PrepareCtrl(id));
}

bool isBlank(const KV::CUnicodeString& text)
{
    // Trims a copy, so spaces alone count as empty while the caller's text stays as typed.
    KV::CUnicodeString trimmed = text;
    trimmed.Trim();
    return trimmed.IsEmpty();
}

void checkDirection(const WEX::CDataExchange& exchange)
{
    // Several functions treat whatever is neither loading nor validating as saving; this check is
    // what makes that shortcut valid.
    KV_ASSERT(exchange.IsLoading() || exchange.IsValidating() || exchange.IsSaving());
}

} // namespace

bool ParseMeasurementText(WEX::CWindow& dialog, int id, int& value)
{
    HWND control = dialog.GetDlgItem(id);
    // A missing control is an internal error, not an empty entry.
    KV_ASSERT(control != nullptr);
    return ParseMeasurement(WEX::WindowText(control), value, NumberAsTyped);
}

void SetMeasurementText(WEX::CWindow& dialog, int id, int value, int decimals, int unit)
{
    HWND control = dialog.GetDlgItem(id);
    KV_ASSERT(control != nullptr);
    ::SetWindowTextW(control, FormatMeasurement(value, decimals, unit, false).Ptr());
}

bool IsSameDisplayedMeasurement(int a, int b, int unit)
{
    int shown = 0;
    // The arguments are not interchangeable: a is rounded by its display and b is compared
    // exactly. With 1234 and 1230 in millimetres, 1234 shows as 12.3 and reads back as 1230, so
    // the answer is true; swapped, 1230 is compared with 1234 and the answer is false.
    return ParseMeasurement(FormatMeasurement(a, MaskedDecimals, unit, false), shown, NumberAsTyped) && shown == b;
}

void ExchangeMeasurementInRange(WEX::CDataExchange& exchange, int id, int& value, int decimals, int minimum,
    int maximum)
{
    ExchangeMeasurement(exchange, id, value, decimals, minimum, maximum,
        rangeMessage(minimum, maximum, decimals, Millimetres), Millimetres);
}

void ExchangeMeasurement(WEX::CDataExchange& exchange, int id, int& value, int decimals, int minimum, int maximum,
    const KV::CUnicodeString& range, int unit)
{
    checkDirection(exchange);
    exchange.PrepareCtrl(id);
    // The limits are rounded to what the message shows. With 1 decimal a maximum of 1234 becomes
    // 1230, so a typed 12.34 is refused, in line with the 12.3 named in the message.
    const int low = displayed(minimum, decimals);
    const int high = displayed(maximum, decimals);
    // Returns before the text is parsed, since what the control held before a load does not
    // matter.
    if (exchange.IsLoading()) {
        SetMeasurementText(exchange.GetDialog(), id, value, decimals, unit);
        return;
    }
    int typed = 0;
    const bool parsed = ParseMeasurementText(exchange.GetDialog(), id, typed);
    if (exchange.IsValidating()) {
        if (!parsed) {
            failPlain(exchange, id, MsgInvalidMeasurement.UnicodeStr());
        }
        if (typed < low || typed > high) {
            failPlain(exchange, id, range);
        }
        return;
    }
    // Nothing is tested here: the text must have passed validation, as an unreadable one would
    // save 0.
    value = typed;
}

void ExchangeMaskedMeasurement(WEX::CDataExchange& exchange, int id, int& value, int loaded, int minimum, int maximum,
    CFormatMask& defined, int bit, int unit)
{
    checkDirection(exchange);
    const KV::CUnicodeString text = controlText(exchange, id);
    if (exchange.IsLoading()) {
        if (defined.Has(bit)) {
            SetMeasurementText(exchange.GetDialog(), id, value, MaskedDecimals, unit);
        } else {
            ::SetWindowTextW(exchange.PrepareCtrl(id), u"");
        }
        return;
    }
    const bool empty = isBlank(text);
    int typed = 0;
    // A blank text is not parsed, so it is treated as empty and not reported as an invalid
    // measurement.
    const bool parsed = !empty && ParseMeasurementText(exchange.GetDialog(), id, typed);
    if (exchange.IsValidating()) {
        if (empty) {
            // Only a field that has a value may not be emptied; a mixed one shows an empty edit
            // from the start and has to pass untouched.
            if (defined.Has(bit)) {
                failMasked(exchange, id, MsgEmptyValueForValidProperty.UnicodeStr());
            }
            return;
        }
        if (!parsed) {
            failMasked(exchange, id, MsgInvalidMeasurement.UnicodeStr());
        }
        // A value a little above the maximum that still shows as the maximum
        // is taken: a block a few hundredths wider than the page it lies on
        // must survive an unchanged save.
        const bool aboveMaximum = typed > maximum && displayed(typed, MaskedDecimals) != displayed(maximum, MaskedDecimals);
        // The tolerance applies to the maximum only. A page 20998 wide shows as 210.0, so a typed
        // 210 (21000) passes although it is larger, and so does 21004; 21006 shows as 210.1 and is
        // refused. The minimum is compared exactly.
        if (typed < minimum || aboveMaximum) {
            failMasked(exchange, id, rangeMessage(minimum, maximum, MaskedDecimals, unit));
        }
        return;
    }
    // Validation refused an emptied defined field, so after it an empty text here belongs to a
    // field that was mixed already.
    if (empty) {
        defined.Exclude(bit);
        return;
    }
    // With 1234 loaded, the edit shows 12.3 and reads as 1230; the two match, so 1234 is saved. A
    // typed 12.4 does not match and saves 1240.
    value = IsSameDisplayedMeasurement(loaded, typed, unit) ? loaded : typed;
    defined.Include(bit);
}

void ExchangeOptionalMaskedMeasurement(WEX::CDataExchange& exchange, int id, int& value, int minimum, int maximum,
    CFormatMask& defined, int bit)
{
    checkDirection(exchange);
    const KV::CUnicodeString text = controlText(exchange, id);
    if (exchange.IsLoading()) {
        if (defined.Has(bit)) {
            SetMeasurementText(exchange.GetDialog(), id, value, MaskedDecimals, Millimetres);
        } else {
            ::SetWindowTextW(exchange.PrepareCtrl(id), u"");
        }
        return;
    }
    if (isBlank(text)) {
        if (exchange.IsSaving()) {
            defined.Exclude(bit);
        }
        return;
    }
    // A copy, because ExchangeMeasurement overwrites its argument when saving, and the old value
    // is still needed for the comparison below.
    int typed = value;
    ExchangeMeasurement(exchange, id, typed, MaskedDecimals, minimum, maximum,
        rangeMessage(minimum, maximum, MaskedDecimals, Millimetres), Millimetres);
    if (exchange.IsSaving()) {
        // A defined field holds what the edit was loaded with (or last saved
        // from it): a text that still shows it keeps its hundredths, so a
        // 0.35 mm line shown as 0.4 mm stays 0.35 mm when another value of the
        // page changes. A mixed field's value was never shown: the text counts.
        if (!defined.Has(bit) || !IsSameDisplayedMeasurement(value, typed, Millimetres)) {
            value = typed;
        }
        defined.Include(bit);
    }
}

void ExchangeMaskedComboData(WEX::CDataExchange& exchange, int id, int& value, CFormatMask& defined, int bit)
{
    checkDirection(exchange);
    HWND combo = exchange.PrepareCtrl(id);
    if (exchange.IsLoading()) {
        if (defined.Has(bit)) {
            // Stays -1 when no item carries the value; CB_SETCURSEL with -1 clears the selection,
            // so an unknown value shows as none.
            int selected = -1;
            const auto count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
            for (int i = 0; i < count && selected < 0; ++i) {
                if (::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == value) {
                    selected = i;
                }
            }
            ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
        }
        return;
    }
    if (exchange.IsSaving()) {
        const auto selected = static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0));
        // CB_GETCURSEL gives -1 without a selection; a mixed field then stays mixed and a defined
        // one keeps its value.
        if (selected >= 0) {
            value = static_cast<int>(::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
            defined.Include(bit);
        }
    }
}

void ExchangeMaskedCheck(WEX::CDataExchange& exchange, int id, bool& value, CFormatMask& defined, int bit)
{
    checkDirection(exchange);
    HWND box = exchange.PrepareCtrl(id);
    if (exchange.IsLoading()) {
        // The style is set anew on each load: a mixed field needs the third state, while a defined
        // one must not let clicks lead back to it.
        const bool known = defined.Has(bit);
        ::SendMessageW(box, BM_SETSTYLE, known ? BS_AUTOCHECKBOX : BS_AUTO3STATE, TRUE);
        ::SendMessageW(box, BM_SETCHECK, known ? (value ? BST_CHECKED : BST_UNCHECKED) : BST_INDETERMINATE, 0);
        return;
    }
    if (!exchange.IsSaving()) {
        return;
    }
    switch (::SendMessageW(box, BM_GETCHECK, 0, 0)) {
    // Only the bit is cleared; the value keeps what it held and no longer counts.
    case BST_INDETERMINATE: defined.Exclude(bit); break;
    case BST_CHECKED:
        value = true;
        defined.Include(bit);
        break;
    case BST_UNCHECKED:
        value = false;
        defined.Include(bit);
        break;
    default: KV_INTERNAL_ERROR();
    }
}

void ExchangeMaskedText(WEX::CDataExchange& exchange, int id, KV::CUnicodeString& value, CFormatMask& defined,
    int bit)
{
    checkDirection(exchange);
    // A mixed field goes through as an empty text, so the leftover value in the context is not
    // shown as if the blocks shared it.
    KV::CUnicodeString text = defined.Has(bit) ? value : KV::CUnicodeString();
    exchange.Text(id, text, 0, INT_MAX, WEX::TM_Both);
    if (exchange.IsSaving()) {
        // An emptied text clears the bit but does not overwrite the value, unlike
        // ExchangeIdentifierText.
        if (text.IsEmpty()) {
            defined.Exclude(bit);
        } else {
            value = text;
            defined.Include(bit);
        }
    }
}

void ExchangeMaskedInteger(WEX::CDataExchange& exchange, int& value, CFormatMask& defined, int bit)
{
    checkDirection(exchange);
    // Tied to this one edit, which is why the function takes no control id.
    const int id = IDC_VM_PROP_FONT_SIZE;
    const KV::CUnicodeString text = controlText(exchange, id);
    if (exchange.IsLoading()) {
        if (defined.Has(bit)) {
            exchange.Integer(id, value);
        } else {
            ::SetWindowTextW(exchange.PrepareCtrl(id), u"");
        }
        return;
    }
    // Tested before the number is read, so an empty edit passes validation and does not meet the
    // 1..100 check.
    if (isBlank(text)) {
        if (exchange.IsSaving()) {
            defined.Exclude(bit);
        }
        return;
    }
    // A size of 0 points draws nothing: the smallest size is 1.
    exchange.Integer(id, value, 1, 100);
    if (exchange.IsSaving()) {
        defined.Include(bit);
    }
}

void ExchangeMaskedColorButton(WEX::CDataExchange& exchange, WEX::CColorButton& button, int& value,
    CFormatMask& defined, int bit)
{
    checkDirection(exchange);
    if (exchange.IsLoading()) {
        // A local, so that showing no colour does not write NoColor into the context while
        // loading.
        int shown = defined.Has(bit) ? value : static_cast<int>(WEX::CColorButton::NoColor);
        WEX::DDX_ColorButton(exchange, button, shown);
        return;
    }
    if (exchange.IsSaving()) {
        WEX::DDX_ColorButton(exchange, button, value);
        // No colour is written as such but leaves the field as it was.
        if (static_cast<std::uint32_t>(value) != WEX::CColorButton::NoColor) {
            defined.Include(bit);
        }
    }
}

void ExchangeIdentifierValueSource(WEX::CDataExchange& exchange, int& value, CFormatMask& defined)
{
    checkDirection(exchange);
    const struct {
        int id;
        int value;
    } radios[] = {{IDC_VM_PROP_ID_SOURCE_FORM, 1}, {IDC_VM_PROP_ID_SOURCE_PAGE, 0}, {IDC_VM_PROP_ID_SOURCE_CUSTOM, 2}};
    if (exchange.IsLoading()) {
        if (defined.Has(FB_ValueType)) {
            for (const auto& radio : radios) {
                ::SendMessageW(exchange.PrepareCtrl(radio.id), BM_SETCHECK,
                    radio.value == value ? BST_CHECKED : BST_UNCHECKED, 0);
            }
        }
        return;
    }
    if (exchange.IsSaving()) {
        // If no radio is checked, neither the value nor the bit changes, so a mixed source stays
        // mixed.
        for (const auto& radio : radios) {
            if (::SendMessageW(exchange.PrepareCtrl(radio.id), BM_GETCHECK, 0, 0) == BST_CHECKED) {
                value = radio.value;
                defined.Include(FB_ValueType);
            }
        }
    }
}

void ExchangeIdentifierText(WEX::CDataExchange& exchange, KV::CUnicodeString& value,
    const std::function<bool(const KV::CUnicodeString&)>& validator, CFormatMask& defined)
{
    checkDirection(exchange);
    const int id = IDC_VM_PROP_ID_TEXT;
    HWND edit = exchange.PrepareCtrl(id);
    if (exchange.IsLoading()) {
        ::SetWindowTextW(edit, defined.Has(FB_IdentifierText) ? value.Ptr() : u"");
        return;
    }
    const KV::CUnicodeString text = WEX::WindowText(edit);
    if (exchange.IsValidating()) {
        // Shows no message of its own, so the validator has to tell the user what is wrong. An
        // empty text or an absent validator passes.
        if (!text.IsEmpty() && validator && !validator(text)) {
            exchange.Fail();
        }
        return;
    }
    // Written even when empty: clearing the edit also clears the stored text, not only its bit.
    value = text;
    if (text.IsEmpty()) {
        defined.Exclude(FB_IdentifierText);
    } else {
        defined.Include(FB_IdentifierText);
    }
}
