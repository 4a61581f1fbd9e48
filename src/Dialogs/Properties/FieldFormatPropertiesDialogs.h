#pragma once
// The numeric page (decimal fields: separator, decimal places, the pre-set
// integer and fraction texts, the separator colour and the hint controls) and
// the date page (date fields: order, year size, separator, the pre-set value
// text, the separator colour and the hint controls).
#include "Dialogs/Properties/BlockPropertiesDialogs.h"

// The decimal places typed in the places edit: empty counts 0, a number is
// clamped to 0..10 (a text that is no number counts 0).
int ReadDecimalPlaces(HWND edit);

class CNumericPropertiesDialog : public CPropertiesDialog {
public:
    explicit CNumericPropertiesDialog(bool readOnly);
    ~CNumericPropertiesDialog() override;

    bool OnInitDialog() override;
    void ReloadFromContext() override;
    void ExchangeWithContext(WEX::CDataExchange& exchange) override;

    int GetChoiceCount() const { return ChoiceCount; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnPlacesChanged();
    void OnSeparatorTyped();
    void OnSeparatorFocus();
    void OnSeparatorFocusLost();
    void OnFont();
    void DisableWhenReadOnly();

    int ChoiceCount = 0;
    int RememberedSelection = -1;
    KV::CUnicodeString IntegerText;
    CColorChoice SeparatorColorChoice;
    KV::CUnicodeString FractionText;
    bool SpinReady = false;
    CHintControls Hint;
};

class CDatePropertiesDialog : public CPropertiesDialog {
public:
    explicit CDatePropertiesDialog(bool readOnly);
    ~CDatePropertiesDialog() override;

    bool OnInitDialog() override;
    void ReloadFromContext() override;
    void ExchangeWithContext(WEX::CDataExchange& exchange) override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    int CurrentOrder() const;
    int CurrentYearSize() const;
    KV::CUnicodeString CurrentSeparator() const;
    void BuildOrderList();
    void WriteValueText(bool pad);
    void RewriteValueText();
    void UpdateValueEnabled();
    void OnOrderChanged();
    void OnYearSizeOrSeparatorChanged();
    void OnSeparatorTyped();
    void OnSeparatorFocus();
    void OnSeparatorFocusLost();
    void OnFont();
    void OnValueUpdated();
    void DisableWhenReadOnly();

    int ChoiceCount = 0;
    int RememberedSelection = -1;
    // The page writes the value text itself: that is no edit to apply.
    bool WritingValue = false;
    KV::CUnicodeString DayText;
    KV::CUnicodeString MonthText;
    KV::CUnicodeString YearText;
    int ShownOrder = 0;
    int ShownYearSize = 1;
    KV::CUnicodeString SeparatorText;
    CColorChoice SeparatorColorChoice;
    CHintControls Hint;
};
