#pragma once
// The main frame's standard toolbar: its buttons (the main frame fills them)
// and the zoom box placed over the button of command 40060.
#include "Shared/UnSup/ScaleCombo.h"
#include "wex/ToolBar.h"

constexpr UINT ID_VIEW_ZOOM = 40060;

class CStandardToolbar : public WEX::CToolBar {
public:
    CStandardToolbar();
    ~CStandardToolbar() override;

    // WM_CREATE: 0 on success, -1 on failure.
    LRESULT OnCreate(WPARAM, LPARAM);
    // Gives the zoom box its target window and places it over the zoom
    // button, as wide as the widest scale, "1000%", needs.
    void SetupScaleCombo(HWND target);
    CScaleComboBox& GetScaleCombo() { return scaleCombo; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    CScaleComboBox scaleCombo;
};
