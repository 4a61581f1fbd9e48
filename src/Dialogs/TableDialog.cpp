// The table size dialog.
#include "Dialogs/TableDialog.h"

#include "kv/Errors.h"

#include <QString>

// Sets up the table size dialog, checks its input and hands out the result. OnInitDialog registers
// how the controls resize, binds the spin button to the rows field and builds the column list.
// DoDataExchange moves the row count and title flag between controls and members. After OK,
// GetDescription bundles those members with the list's columns.
WEX_BEGIN_MESSAGE_MAP(CTableDialog, CKeepPositionDialog)
    WEX::OnControl<&CTableDialog::OnRowsUpdate>(EN_UPDATE, CTableDialog::IdRows),
WEX_END_MESSAGE_MAP()

CTableDialog::CTableDialog(HWND parent)
    : CKeepPositionDialog(u"IDD_DLG_TABLE_SIZE", u"TableDialog"), columnList(std::make_unique<CTableListCtrl>()),
      parentWindow(parent)
{
}

CTableDialog::~CTableDialog()
{
    DestroyWindow();
}

TableDescription CTableDialog::GetDescription() const
{
    TableDescription description;
    description.columns = GetColumns();
    description.rows = rowCount;
    description.hasTitle = titleRow;
    return description;
}

bool CTableDialog::OnInitDialog()
{
    KV_ASSERT((GetStyle() & WS_THICKFRAME) != 0);
    AddResizableControl(IdTitleRow, true, true, false, false);
    AddResizableControl(IdColumns, true, true, true, true);
    AddResizableControl(-1, false, true, true, true);
    AddResizableControl(IdRows, false, false, true, true);
    AddResizableControl(IdRowsSpin, false, false, true, true);
    AddResizableControl(IDOK, false, false, true, true);
    AddResizableControl(IDCANCEL, false, false, true, true);
    const bool result = CKeepPositionDialog::OnInitDialog();
    KV_ASSERT(spin.SubclassDlgItem(IdRowsSpin, GetSafeHwnd()));
    spin.SetBuddy(GetDlgItem(IdRows));
    spin.SetRange32(MinimumRows, MaximumRows);
    columnList->SetUp(GetSafeHwnd());
    return result;
}

void CTableDialog::DoDataExchange(WEX::CDataExchange& exchange)
{
    exchange.Integer(IdRows, rowCount);
    exchange.Check(IdTitleRow, titleRow);
}

void CTableDialog::OnRowsUpdate()
{
    // EN_UPDATE can arrive while the controls are still being filled, before OnInitDialog has
    // attached the spin button; such early calls are ignored.
    if (spin.GetSafeHwnd() == nullptr) {
        return;
    }
    // Typing keeps the count within 1..255: out of range (or no number) the
    // nearest limit is put in place at once.
    const KV::CUnicodeString text = WEX::WindowText(GetDlgItem(IdRows));
    bool parsed = false;
    const long long value = text.ToQString().trimmed().toLongLong(&parsed);
    // Text such as "abc" or "0" gives 1, and "300" gives 255.
    if (!parsed || value < MinimumRows) {
        spin.SetPos32(MinimumRows);
    } else if (value > MaximumRows) {
        spin.SetPos32(MaximumRows);
    }
}

void CTableDialog::OnOK()
{
    // Has to precede the base call, so that a cell still being edited reaches the columns before
    // the dialog closes.
    columnList->CommitEditors();
    CKeepPositionDialog::OnOK();
}
