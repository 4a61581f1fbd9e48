// The database table picker.
#include "Dialogs/SelectDatabaseTableDialog.h"

#include "kv/Errors.h"

// Lists the table names in a list box and remembers the row chosen. OnInitDialog preselects the
// row at selectedIndex, the saving exchange replaces that index, and GetSelectedName looks the
// name up. The list needs more than one name, as otherwise there is nothing to choose.
CSelectDatabaseTableDialog::CSelectDatabaseTableDialog(HWND parent, const KV::CArray<KV::CUnicodeString>& tableNames)
    : WEX::CDialog(u"IDD_VM_SELECT_DATABASE_TABLE_DIALOG"), tableNames(tableNames), parentWindow(parent)
{
    KV_ASSERT(tableNames.Size() > 1);
}

KV::CUnicodeString CSelectDatabaseTableDialog::GetSelectedName() const
{
    // An index outside the list yields an empty name instead of an invalid read.
    return selectedIndex >= 0 && selectedIndex < tableNames.Size() ? tableNames[selectedIndex] : KV::CUnicodeString();
}

bool CSelectDatabaseTableDialog::OnInitDialog()
{
    const HWND list = GetDlgItem(IdTables);
    KV_ASSERT(list != nullptr);
    for (int i = 0; i < tableNames.Size(); ++i) {
        const auto index = ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(tableNames[i].Ptr()));
        ::SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(i));
    }
    ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selectedIndex), 0);
    return WEX::CDialog::OnInitDialog();
}

void CSelectDatabaseTableDialog::DoDataExchange(WEX::CDataExchange& exchange)
{
    if (!exchange.IsSaving()) {
        return;
    }
    const HWND list = exchange.PrepareCtrl(IdTables);
    const auto current = static_cast<int>(::SendMessageW(list, LB_GETCURSEL, 0, 0));
    // LB_GETCURSEL is negative when no row is selected; the previous index then stays, which is 0
    // at first.
    if (current >= 0) {
        selectedIndex = current;
    }
}
