#pragma once
// A small tool window that shows one line of text near the pointer while the
// user drags in the page view (a size, a position). It shows at once without
// taking focus or activation and hides itself after 5 seconds. The caller
// places and sizes it (SetText gives the size it needs).
#include "wex/Gdi.h"
#include "wex/Window.h"

class CPopupText : public WEX::CWindow {
public:
    // Empty text, the status bar's font; no window yet.
    CPopupText();
    ~CPopupText() override;

    // Makes the hidden window at (x, y), of no size.
    bool Create(int x, int y);
    // Stores the text, repaints, and returns the size it needs.
    SIZE SetText(const KV::CUnicodeString& text);
    // The text's size in the popup's font, 2 pixels more on every side.
    SIZE CalcSize();
    // Shows the popup at once for the anchor; it hides after 5 seconds.
    void ShowAt(POINT anchor);
    // Hides it; the anchor is kept as the last anchor and becomes (-1, -1).
    void Hide();
    // Hides it and forgets the anchor: both anchors become (-1, -1).
    void Cancel();

    POINT GetAnchor() const { return anchor; }
    POINT GetLastAnchor() const { return lastAnchor; }
    bool IsShown() const { return shown; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT OnCreate(WPARAM, LPARAM) { return 0; }
    LRESULT OnTimer(WPARAM id, LPARAM);
    LRESULT OnPaint(WPARAM, LPARAM);
    // Shows the window without activating it and starts the 5-second period.
    void ShowNow();
    // The text's rectangle in the popup's font, measured on the device context.
    RECT TextRect(HDC dc) const;
    HFONT Font() const;

    KV::CUnicodeString text;
    WEX::CFont font;
    POINT anchor{0, 0};
    POINT lastAnchor{0, 0};
    bool shown = false;
};

// Fills the non-client metrics of the desktop (fonts of captions, menus, the
// status bar); false without them.
bool GetNonClientMetrics(NONCLIENTMETRICSW& metrics);
