#pragma once
// The database table picker (template "IDD_VM_SELECT_DATABASE_TABLE_DIALOG"):
// one table among the source's tables (more than one), the first preselected.
#include "kv/Array.h"
#include "kv/String.h"
#include "wex/Dialog.h"

class CSelectDatabaseTableDialog : public WEX::CDialog {
public:
    static constexpr int IdTables = 1273;

    // One table name or none is an internal error.
    CSelectDatabaseTableDialog(HWND parent, const KV::CArray<KV::CUnicodeString>& tableNames);

    INT_PTR DoModal() { return WEX::CDialog::DoModal(parentWindow); }
    // After OK: the index chosen and its name.
    int GetSelectedIndex() const { return selectedIndex; }
    KV::CUnicodeString GetSelectedName() const;

    bool OnInitDialog() override;
    void DoDataExchange(WEX::CDataExchange& exchange) override;

private:
    KV::CArray<KV::CUnicodeString> tableNames;
    int selectedIndex = 0;
    HWND parentWindow;
};
