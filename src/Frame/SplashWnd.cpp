// The start-up picture's window.
#include "SplashWnd.h"

namespace {

constexpr int IDB_SPLASH = 117;

} // namespace

WEX_BEGIN_MESSAGE_MAP(CSplashWnd, WEX::CWindow)
    WEX::OnMessage<&CSplashWnd::OnPaint>(WM_PAINT),
WEX_END_MESSAGE_MAP()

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
    bitmap.LoadBitmapW(IDB_SPLASH);
    BITMAP info{};
    const bool loaded = !bitmap.IsNull() && bitmap.GetBitmap(info);
    const int width = loaded ? info.bmWidth : 0;
    const int height = loaded ? info.bmHeight : 0;
    const KV::CUnicodeString windowClass = WEX::RegisterWindowClass(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS);
    if (!CreateEx(0, windowClass.Ptr(), title.Ptr(), WS_POPUP, CenteredOnScreen(width, height), nullptr, 0)) {
        return false;
    }
    ShowWindow(SW_SHOW);
    UpdateWindow();
    return true;
}

LRESULT CSplashWnd::OnPaint(WPARAM, LPARAM)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(GetSafeHwnd(), &paint);
    if (dc == nullptr) {
        return 0;
    }
    BITMAP info{};
    if (!bitmap.IsNull() && bitmap.GetBitmap(info)) {
        WEX::CMemoryDC memory(dc);
        WEX::CGdiObjectSwitcher select(memory, bitmap.GetSafeHandle());
        BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    }
    EndPaint(GetSafeHwnd(), &paint);
    return 0;
}
