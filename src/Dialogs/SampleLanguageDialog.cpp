// The filling template picker.
#include "Dialogs/SampleLanguageDialog.h"

#include "kv/Errors.h"

// Offers the choices in a combo box and hands back the index picked. OnInitDialog adds the texts,
// the data exchange carries selectedIndex in and out, and GetSelectedValue looks the value up in
// the stored pairs.
CSampleLanguageDialog::CSampleLanguageDialog(const KV::CArray<TChoice>& choices, HWND parent, int selectedIndex)
    : WEX::CDialog(u"IDD_VM_SELECT_FILLING_TEMPLATE"), choices(choices), selectedIndex(selectedIndex),
      parentWindow(parent)
{
    KV_ASSERT(choices.Size() > 0);
}

KV::CUnicodeString CSampleLanguageDialog::GetSelectedValue() const
{
    return selectedIndex >= 0 && selectedIndex < choices.Size() ? choices[selectedIndex].second : KV::CUnicodeString();
}

bool CSampleLanguageDialog::OnInitDialog()
{
    const HWND combo = GetDlgItem(IdChoices);
    KV_ASSERT(combo != nullptr);
    // Each row keeps its index in choices as item data, so its pair can be found whatever place
    // the row takes.
    for (int i = 0; i < choices.Size(); ++i) {
        const auto index = ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choices[i].first.Ptr()));
        ::SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(i));
    }
    return WEX::CDialog::OnInitDialog();
}

void CSampleLanguageDialog::DoDataExchange(WEX::CDataExchange& exchange)
{
    exchange.ListData(IdChoices, selectedIndex);
}
