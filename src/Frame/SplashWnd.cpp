// The start-up picture's window.
#include "SplashWnd.h"

#include "win/GdiQt.h"
#include "win/WinQtWindows.h"

#include <QBrush>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

namespace {

constexpr int IDB_SPLASH = 117;

} // namespace

CSplashWnd::~CSplashWnd()
{
    if (IsWindow()) {
        DestroyWindow();
    }
}

RECT CSplashWnd::CenteredOnScreen(int width, int height)
{
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    return RECT{left, top, left + width, top + height};
}

bool CSplashWnd::Create(const KV::CUnicodeString& title)
{
    // The picture goes to the screen as it was decoded: the window's own
    // background draws it, with no bitmap of the drawing layer in between
    // (making one, and drawing it through a memory DC, cost a share of the
    // start-up).
    const QImage picture = WinQt::LoadResourceImage(MAKEINTRESOURCEW(IDB_SPLASH));
    const KV::CUnicodeString windowClass = WEX::RegisterWindowClass(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS);
    if (!CreateEx(0, windowClass.Ptr(), title.Ptr(), WS_POPUP, CenteredOnScreen(picture.width(), picture.height()),
            nullptr, 0)) {
        return false;
    }
    if (QWidget* widget = WinQt::WidgetOf(GetSafeHwnd()); widget != nullptr && !picture.isNull()) {
        QPalette palette = widget->palette();
        palette.setBrush(QPalette::Window, QBrush(QPixmap::fromImage(picture)));
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
    ShowWindow(SW_SHOW);
    UpdateWindow();
    return true;
}
