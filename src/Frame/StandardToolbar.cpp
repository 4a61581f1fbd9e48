// The standard toolbar.
#include "StandardToolbar.h"

// Answers WM_CREATE by whether the toolbar's window exists, and sets up the zoom box by giving it
// its target window before placing it.
WEX_BEGIN_MESSAGE_MAP(CStandardToolbar, WEX::CToolBar)
    WEX::OnMessage<&CStandardToolbar::OnCreate>(WM_CREATE),
WEX_END_MESSAGE_MAP()

CStandardToolbar::CStandardToolbar() = default;

CStandardToolbar::~CStandardToolbar() = default;

LRESULT CStandardToolbar::OnCreate(WPARAM, LPARAM)
{
    return IsWindow() ? 0 : -1;
}

void CStandardToolbar::SetupScaleCombo(HWND target)
{
    scaleCombo.SetTargetWindow(target);
    scaleCombo.PlaceOnToolBar(this, ID_VIEW_ZOOM, u"1000%");
}
