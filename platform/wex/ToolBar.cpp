// Toolbars: the toolbar control's messages, and windows in place of buttons.
#include "ToolBar.h"

namespace WEX {

bool CToolBarCtrl::Create(DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return CreateEx(0, u"ToolbarWindow32", u"", style, rect, parent, id);
}

bool CToolBarCtrl::AddButtons(int count, const TBBUTTON* buttons)
{
    return SendMessageW(TB_ADDBUTTONSW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buttons)) != FALSE;
}

int CToolBarCtrl::GetButtonCount() const
{
    return static_cast<int>(SendMessageW(TB_BUTTONCOUNT));
}

int CToolBarCtrl::CommandToIndex(UINT command) const
{
    return static_cast<int>(SendMessageW(TB_COMMANDTOINDEX, command));
}

bool CToolBarCtrl::GetItemRect(int index, RECT* rect) const
{
    return SendMessageW(TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)) != FALSE;
}

bool CToolBarCtrl::SetButtonInfo(UINT command, const TBBUTTONINFOW& info)
{
    return SendMessageW(TB_SETBUTTONINFOW, command, reinterpret_cast<LPARAM>(&info)) != FALSE;
}

int CToolBarCtrl::GetButtonInfo(UINT command, TBBUTTONINFOW& info) const
{
    return static_cast<int>(SendMessageW(TB_GETBUTTONINFOW, command, reinterpret_cast<LPARAM>(&info)));
}

bool CToolBar::SetControl(UINT command, HWND control, bool fit)
{
    const int index = CommandToIndex(command);
    if (index < 0 || !::IsWindow(control)) {
        return false;
    }
    RECT window{0, 0, 0, 0};
    ::GetWindowRect(control, &window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    if (fit) {
        TBBUTTONINFOW info{};
        info.cbSize = sizeof info;
        info.dwMask = TBIF_STYLE | TBIF_SIZE;
        info.fsStyle = TBSTYLE_SEP;
        info.cx = static_cast<WORD>(width);
        SetButtonInfo(command, info);
    }
    RECT item{0, 0, 0, 0};
    GetItemRect(index, &item);
    const int top = item.top + ((item.bottom - item.top) - height) / 2;
    ::SetWindowPos(control, nullptr, item.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(control, SW_SHOWNA);
    return true;
}

} // namespace WEX
