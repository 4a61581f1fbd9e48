// The main frame's placement, state saving and command routing.
#include "MainFrame.h"

#include "SettingsShell.h"

#include "wex/App.h"

bool CMainFrame::Create()
{
    const CMainFrameSettings& settings = GetShellSettings()->MainFrame;
    RECT rect = settings.FrameRect;
    if (rect.left >= rect.right || rect.top >= rect.bottom) {
        rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    return CreateFrame(WEX::WexGetAppTitle(), WS_OVERLAPPEDWINDOW, &rect);
}

void CMainFrame::SaveWindowState()
{
    if (!IsWindow()) {
        return;
    }
    CMainFrameSettings& settings = GetShellSettings()->MainFrame;
    // The place the frame has when neither maximised nor minimised, in the
    // measure Create takes it back.
    settings.FrameRect = GetNormalRect();
    settings.ShowCmd = IsZoomed() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
}

void CMainFrame::OnDestroyFrame()
{
    SaveWindowState();
}

bool CMainFrame::OnCmdMsg(UINT id, UINT code, void* extra, const WEX::CMessageMapEntry** found)
{
    if (WEX::CFrameWindow::OnCmdMsg(id, code, extra, found)) {
        return true;
    }
    WEX::CWinApp* app = WEX::GetApp();
    return app != nullptr && app->OnCmdMsg(id, code, extra, found);
}
