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
    // The window shown for the operation may be active already: then its
    // parent's is the one to give back.
    activeBefore = QApplication::activeWindow();
    if (activeBefore == nullptr || activeBefore == ownTop) {
        QWidget* parentWidget = WinQt::WidgetOf(parent);
        activeBefore = parentWidget == nullptr ? nullptr : parentWidget->window();
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == ownTop || !top->isVisible()) {
            continue;
        }
        HWND other = WinQt::WindowOf(top);
        if (other != nullptr && ::IsWindowEnabled(other) != FALSE) {
            focused.emplace_back(top->focusWidget());
            ::EnableWindow(other, FALSE);
            disabled.push_back(other);
        }
    }
}

void CModalState::End()
{
    for (std::size_t i = 0; i < disabled.size(); ++i) {
        if (::IsWindow(disabled[i]) == FALSE) {
            continue;
        }
        ::EnableWindow(disabled[i], TRUE);
        // Without this the keyboard was nowhere after a progress window, and
        // then in the first widget that takes it (the zoom box), not on the
        // page the user worked on. The focus of an inactive window waits
        // there until it is activated.
        QWidget* widget = focused[i];
        if (widget != nullptr && widget->isVisible() && widget->isEnabled()) {
            widget->setFocus(Qt::ActiveWindowFocusReason);
        }
    }
    if (activeBefore != nullptr && activeBefore->isVisible() && activeBefore->isEnabled()) {
        activeBefore->activateWindow();
    }
    disabled.clear();
    focused.clear();
    activeBefore = nullptr;
    active = false;
}

void CMessageLoop::PumpMessages()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace WEX
