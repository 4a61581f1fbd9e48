// Doubles for the tests of the page view library.
#include "LayoutTestTools.h"

#include <cstdlib>

namespace layouttest {

namespace {

// Supplies a bare popup window that paints itself white and the rounding behind the view double's
// grid, so that drawing and snapping can be tested without a real page view.
LRESULT whiteProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        RECT client{};
        GetClientRect(window, &client);
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int snapValue(int value, int step)
{
    const int sign = value < 0 ? -1 : 1;
    // Rounds the magnitude and then puts the sign back: with step 100, 150 gives 200 and -150
    // gives -200. The step divides, so it must not be zero.
    return sign * ((std::abs(value) + step / 2) / step) * step;
}

} // namespace

HWND MakeWhiteWindow(int width, int height)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = whiteProcedure;
        windowClass.lpszClassName = u"LayoutTestWhite";
        // Stays false when registration fails, so the next call tries again.
        registered = RegisterClassW(&windowClass) != 0;
    }
    return CreateWindowExW(0, u"LayoutTestWhite", u"", WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr,
        nullptr);
}

KV::CPoint CViewDouble::SnapToGrid(const KV::CPoint& point) const
{
    return KV::CPoint(snapValue(point.x, gridStep), snapValue(point.y, gridStep));
}

} // namespace layouttest
