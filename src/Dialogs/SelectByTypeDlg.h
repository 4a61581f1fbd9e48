#pragma once
// The select-by-type dialog (template "IDD_VM_SELECT_BY_TYPE_DLG"): the user
// picks block kinds from a list; the result is their block-kind bits
// (GetBlockKindMask), which the page view selects by. OK needs one kind.
#include "Frame/ViewArrange.h"
#include "wex/Dialog.h"

#include <cstdint>

class CSelectByTypeDlg : public WEX::CDialog {
public:
    static constexpr int IdKinds = 1117;

    explicit CSelectByTypeDlg(HWND parent);

    INT_PTR DoModal() { return WEX::CDialog::DoModal(parentWindow); }
    // After OK: the chosen kinds' bits.
    std::uint32_t GetMask() const { return mask; }

    bool OnInitDialog() override;
    void DoDataExchange(WEX::CDataExchange& exchange) override;
    void DoUpdateUI() override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    std::uint32_t mask = 0;
    HWND parentWindow;
};

// The page view's select-by-type question, answered by the dialog.
class CSelectByTypeDialogRunner : public ISelectByTypeDialog {
public:
    bool Run(CVelmoraView& view, std::uint32_t& kinds) override;
};
