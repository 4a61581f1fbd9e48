// The select-by-type dialog.
#include "Dialogs/SelectByTypeDlg.h"

#include "Frame/VelmoraView.h"
#include "kv/Errors.h"
#include "wex/Controls.h"

namespace {

// Fills a list box with the names of block kinds and turns the selected rows into one bit mask.
// OnInitDialog stores each kind's bit as its row's item data, the saving exchange combines the
// bits of the selected rows, and the runner copies the mask out after OK. DoUpdateUI keeps OK
// disabled while no row is selected.
struct CKindItem {
    const char* message;
    std::uint32_t bit;
};

// The kinds offered, in the list's order, each with its block-kind bit
// (blocks groups, barcodes and align rulers are not offered).
constexpr CKindItem KindItems[] = {
    {"MSG_KF_BT_TEXT", 0x1},
    {"MSG_KF_BT_CHECKMARK", 0x2},
    {"MSG_KF_BT_ANCHOR", 0x4},
    {"MSG_KF_BT_ENTRYFIELD", 0x10},
    {"MSG_VM_BT_DATEFIELD", 0x400},
    {"MSG_VM_BT_NUMERICFIELD", 0x800},
    {"MSG_KF_BT_FRAME", 0x40},
    {"MSG_KF_BT_LINE", 0x80},
    {"MSG_KF_BT_PICTURE", 0x100},
    {"MSG_VM_BT_IDENTIFIER", 0x200},
    {"MSG_VM_BT_TABLEFIELD", 0x1000},
    {"MSG_VM_BT_GROUPFIELD", 0x4000},
};

} // namespace

WEX_BEGIN_MESSAGE_MAP(CSelectByTypeDlg, WEX::CDialog)
WEX_END_MESSAGE_MAP()

CSelectByTypeDlg::CSelectByTypeDlg(HWND parent) : WEX::CDialog(u"IDD_VM_SELECT_BY_TYPE_DLG"), parentWindow(parent) {}

bool CSelectByTypeDlg::OnInitDialog()
{
    const HWND list = GetDlgItem(IdKinds);
    KV_ASSERT(list != nullptr);
    for (const CKindItem& item : KindItems) {
        const KV::CUnicodeString text = KV::MessageText(item.message);
        // The bit goes to the row index that the list box returned, so text and bit stay paired
        // even if the list box sorts its rows.
        const auto index = ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.Ptr()));
        ::SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(item.bit));
    }
    return WEX::CDialog::OnInitDialog();
}

void CSelectByTypeDlg::DoDataExchange(WEX::CDataExchange& exchange)
{
    // Nothing is preselected, so loading has no work to do.
    if (!exchange.IsSaving()) {
        return;
    }
    const HWND list = exchange.PrepareCtrl(IdKinds);
    // Starting from zero keeps a repeated save from retaining kinds deselected since. With the
    // text and picture rows selected the mask becomes 0x1 | 0x100 = 0x101.
    mask = 0;
    const auto count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // LB_GETSEL gives a negative value on error, so only a positive one counts as selected.
        if (::SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) {
            mask |= static_cast<std::uint32_t>(::SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        }
    }
}

void CSelectByTypeDlg::DoUpdateUI()
{
    WEX::CDialog::DoUpdateUI();
    const HWND ok = GetDlgItem(IDOK);
    const bool any = ::SendMessageW(GetDlgItem(IdKinds), LB_GETSELCOUNT, 0, 0) > 0;
    // The state is changed only when it differs, which spares the button needless updates.
    if (ok != nullptr && (::IsWindowEnabled(ok) != FALSE) != any) {
        ::EnableWindow(ok, any ? TRUE : FALSE);
    }
}

bool CSelectByTypeDialogRunner::Run(CVelmoraView& view, std::uint32_t& kinds)
{
    CSelectByTypeDlg dialog(view.GetSafeHwnd());
    // On Cancel the caller's kinds keep their value.
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    kinds = dialog.GetMask();
    return true;
}
