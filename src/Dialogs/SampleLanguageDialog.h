#pragma once
// The filling template picker (template "IDD_VM_SELECT_FILLING_TEMPLATE"):
// one choice among (shown text, value) pairs, the caller's index preselected.
#include "kv/Array.h"
#include "kv/String.h"
#include "wex/Dialog.h"

#include <utility>

class CSampleLanguageDialog : public WEX::CDialog {
public:
    static constexpr int IdChoices = 1127;
    using TChoice = std::pair<KV::CUnicodeString, KV::CUnicodeString>;

    // An empty list of choices is an internal error.
    CSampleLanguageDialog(const KV::CArray<TChoice>& choices, HWND parent, int selectedIndex);

    INT_PTR DoModal() { return WEX::CDialog::DoModal(parentWindow); }
    // After OK: the index chosen and its value.
    int GetSelectedIndex() const { return selectedIndex; }
    KV::CUnicodeString GetSelectedValue() const;

    bool OnInitDialog() override;
    void DoDataExchange(WEX::CDataExchange& exchange) override;

private:
    KV::CArray<TChoice> choices;
    int selectedIndex;
    HWND parentWindow;
};
