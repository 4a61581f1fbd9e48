// Progress bar, modal state and message pumping (ProgressCtrl.h).
#include "ProgressCtrl.h"

#include "win/WinQtWindows.h"

#include <QApplication>
#include <QWidget>

namespace WEX {

bool CProgressCtrl::Create(DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return CreateEx(0, PROGRESS_CLASSW, u"", style, rect, parent, id);
}

void CProgressCtrl::SetRange32(int low, int high)
{
    SendMessageW(PBM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
}

void CProgressCtrl::GetRange(int& low, int& high) const
{
    PBRANGE range{0, 0};
    SendMessageW(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    low = range.iLow;
    high = range.iHigh;
}

int CProgressCtrl::SetPos(int position)
{
    return static_cast<int>(SendMessageW(PBM_SETPOS, static_cast<WPARAM>(position), 0));
}

int CProgressCtrl::GetPos() const
{
    return static_cast<int>(SendMessageW(PBM_GETPOS, 0, 0));
}

CModalState::~CModalState()
{
    End();
}

void CModalState::Begin(HWND window, HWND parent)
{
    End();
    active = true;
    if (parent == nullptr) {
        return;
    }
    const QWidget* own = WinQt::WidgetOf(window);
    const QWidget* ownTop = own == nullptr ? nullptr : own->window();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == ownTop || !top->isVisible()) {
            continue;
        }
        HWND other = WinQt::WindowOf(top);
        if (other != nullptr && ::IsWindowEnabled(other) != FALSE) {
            ::EnableWindow(other, FALSE);
            disabled.push_back(other);
        }
    }
}

void CModalState::End()
{
    for (HWND window : disabled) {
        if (::IsWindow(window) != FALSE) {
            ::EnableWindow(window, TRUE);
        }
    }
    disabled.clear();
    active = false;
}

void CMessageLoop::PumpMessages()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace WEX
