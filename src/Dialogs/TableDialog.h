#pragma once
// The table size dialog (template "IDD_DLG_TABLE_SIZE"): the new table's
// columns with their names and data types, the number of rows (1 to 255) and
// whether the first row is a title row. Resizable; remembers its place as
// "TableDialog".
#include "Dialogs/Elements/TableListCtrl.h"
#include "Dialogs/KeepPositionDialog.h"
#include "Layout/BlockCreateOperations.h"

#include <memory>

class CTableDialog : public CKeepPositionDialog {
public:
    static constexpr int IdColumns = 1144;
    static constexpr int IdRows = 1224;
    static constexpr int IdRowsSpin = 1226;
    static constexpr int IdTitleRow = 1245;
    static constexpr int MinimumRows = 1;
    static constexpr int MaximumRows = 255;

    explicit CTableDialog(HWND parent);
    ~CTableDialog() override;

    INT_PTR DoModal() { return WEX::CDialog::DoModal(parentWindow); }

    // After OK: the columns in order, the rows, the title row.
    const KV::CArray<CTableColumnInfo>& GetColumns() const { return columnList->GetColumns(); }
    int GetRowCount() const { return rowCount; }
    bool HasTitleRow() const { return titleRow; }
    // The result as the table creation takes it.
    TableDescription GetDescription() const;

    CTableListCtrl& GetColumnList() { return *columnList; }
    WEX::CSpinButtonCtrl& GetSpin() { return spin; }

    bool OnInitDialog() override;
    void DoDataExchange(WEX::CDataExchange& exchange) override;
    // Commits an open cell editor first; a refused name keeps the dialog open.
    void OnOK() override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnRowsUpdate();

    WEX::CSpinButtonCtrl spin;
    std::unique_ptr<CTableListCtrl> columnList;
    int rowCount = 3;
    bool titleRow = true;
    HWND parentWindow;
};
