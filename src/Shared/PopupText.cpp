// The popup text window of the page view's drags.
#include "PopupText.h"

#include <cmath>

namespace {

constexpr UINT_PTR ShowTimer = 1;
constexpr UINT_PTR HideTimer = 2;
constexpr UINT HideAfter = 5000;

// The class is registered once per process; empty until then.
KV::CUnicodeString& popupClassName()
{
    static KV::CUnicodeString name;
    return name;
}

} // namespace

bool GetNonClientMetrics(NONCLIENTMETRICSW& metrics)
{
    metrics = NONCLIENTMETRICSW{};
    // Windows reads the structure's size from this field, so it must be set before the call.
    metrics.cbSize = sizeof metrics;
    return SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) != FALSE;
}

// OnCreate answers 0, which lets the window creation go on; -1 would stop it.
WEX_BEGIN_MESSAGE_MAP(CPopupText, WEX::CWindow)
    WEX::OnMessage<&CPopupText::OnCreate>(WM_CREATE),
    WEX::OnMessage<&CPopupText::OnTimer>(WM_TIMER),
    WEX::OnMessage<&CPopupText::OnPaint>(WM_PAINT),
WEX_END_MESSAGE_MAP()

CPopupText::CPopupText()
{
    NONCLIENTMETRICSW metrics;
    if (GetNonClientMetrics(metrics)) {
        // When the metrics can't be read, the font stays null and Font() falls back to a stock
        // font.
        font.CreateFontIndirectW(&metrics.lfStatusFont);
    }
}

CPopupText::~CPopupText()
{
    // The body runs before the members are destroyed, so the window goes while its font and text
    // still exist.
    DestroyWindow();
}

HFONT CPopupText::Font() const
{
    // Without the desktop's metrics the default GUI font stands in.
    return font.IsNull() ? static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)) : font.GetSafeHandle();
}

bool CPopupText::Create(int x, int y)
{
    if (popupClassName().IsEmpty()) {
        // The first popup registers the class, and later ones find the stored name and reuse it.
        popupClassName() = WEX::RegisterWindowClass(0);
    }
    return CreateEx(WS_EX_TOOLWINDOW, popupClassName().Ptr(), u"", WS_POPUP | WS_BORDER, RECT{x, y, x, y}, nullptr, 0);
}

SIZE CPopupText::SetText(const KV::CUnicodeString& value)
{
    text = value;
    if (IsWindow()) {
        Invalidate();
    }
    return CalcSize();
}

RECT CPopupText::TextRect(HDC dc) const
{
    WEX::CGdiObjectSwitcher select(dc, Font());
    RECT rect = GetClientRect();
    // DT_CALCRECT draws nothing; it adjusts rect to the text's extent in the selected font.
    DrawTextW(dc, text.Ptr(), text.Length(), &rect, DT_CALCRECT);
    return rect;
}

SIZE CPopupText::CalcSize()
{
    WEX::CWindowDC dc(GetSafeHwnd());
    const RECT rect = TextRect(dc);
    // Two pixels on either side make 4 in each direction: a text of 50 by 13 asks for 54 by 17.
    return SIZE{rect.right - rect.left + 4, rect.bottom - rect.top + 4};
}

void CPopupText::ShowAt(POINT point)
{
    anchor = point;
    ShowNow();
}

void CPopupText::ShowNow()
{
    // SW_SHOWNA leaves the activation where it is, so a drag in progress keeps its window active.
    ShowWindow(SW_SHOWNA);
    Invalidate();
    // Paints now instead of waiting for the message queue to run empty, which may take a while
    // during a drag.
    UpdateWindow();
    shown = true;
    KillTimer(ShowTimer);
    // Setting a timer whose id is already running replaces it, so showing the popup again restarts
    // the full 5 seconds.
    SetTimer(HideTimer, HideAfter);
}

void CPopupText::Hide()
{
    // Saved before the reset below. A second Hide with no ShowAt between them therefore turns the
    // last anchor into (-1, -1) too.
    lastAnchor = anchor;
    anchor = POINT{-1, -1};
    KillTimer(ShowTimer);
    // Windows timers repeat until killed, so without this OnTimer would call Hide every 5 seconds.
    KillTimer(HideTimer);
    ShowWindow(SW_HIDE);
    shown = false;
}

void CPopupText::Cancel()
{
    // Must come before Hide, which copies the anchor into lastAnchor; in the other order the old
    // point would survive there.
    anchor = POINT{-1, -1};
    Hide();
}

LRESULT CPopupText::OnTimer(WPARAM id, LPARAM)
{
    if (id == ShowTimer) {
        ShowNow();
    } else if (id == HideTimer) {
        Hide();
    }
    return 0;
}

LRESULT CPopupText::OnPaint(WPARAM, LPARAM)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(GetSafeHwnd(), &paint);
    if (dc == nullptr) {
        return 0;
    }
    RECT client = GetClientRect();
    WEX::FillSolidRect(dc, client, GetSysColor(COLOR_INFOBK));
    const RECT measured = TextRect(dc);
    // The text is centred: each side shrinks by half the spare room, halves
    // rounded away from zero.
    const auto half = [](int spare) { return static_cast<int>(std::round(spare / 2.0)); };
    // A client 52 wide with text 50 wide has 2 to spare, so each side moves in by 1. Text wider
    // than the client gives a negative value, which widens the rectangle instead.
    const int dx = half((client.right - client.left) - (measured.right - measured.left));
    const int dy = half((client.bottom - client.top) - (measured.bottom - measured.top));
    client = RECT{client.left + dx, client.top + dy, client.right - dx, client.bottom - dy};
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    {
        WEX::CGdiObjectSwitcher select(dc, Font());
        DrawTextW(dc, text.Ptr(), text.Length(), &client, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    EndPaint(GetSafeHwnd(), &paint);
    return 0;
}
