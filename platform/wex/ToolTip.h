#pragma once
// Tooltips over rectangles of a window (tools), and the image list drawn in
// its normal, hot and disabled looks, as owner-drawn controls without windows
// of their own need them.
//
// A tool is (window, id): a rectangle of the window's client area with its
// text; the text shows when the mouse rests over the rectangle. The control
// watches its tools' windows; it must outlive them or be destroyed first
// (destroying it stops every watch).
#include "Gdi.h"
#include "Window.h"

#include <memory>

namespace WEX {

class CToolTipCtrl {
public:
    CToolTipCtrl();
    ~CToolTipCtrl();
    CToolTipCtrl(const CToolTipCtrl&) = delete;
    CToolTipCtrl& operator=(const CToolTipCtrl&) = delete;

    // The owner window of the tips (style: WS_POPUP, TTS_ALWAYSTIP); false for no window.
    bool Create(HWND parent, DWORD style = 0);
    // Adds or replaces the tool (flags TTF_SUBCLASS: the control watches the
    // window's mouse itself, which it always does here).
    bool AddTool(HWND window, const KV::CUnicodeString& text, const RECT& rect, UINT id, UINT flags = 0);
    void DelTool(HWND window, UINT id);
    bool HasTool(HWND window, UINT id) const;
    // The text of the tool at the point of the window's client area; empty when none.
    KV::CUnicodeString TextAt(HWND window, POINT point) const;

private:
    struct CTools;
    std::unique_ptr<CTools> tools;
};

// The image at (x, y) with its transparency: as it is, in the hot look
// (QIcon's active mode) or greyed (its disabled mode). False for no list or an
// index out of range.
bool DrawAlpha(const CImageList& images, HDC dc, int index, POINT at);
bool DrawAlphaHot(const CImageList& images, HDC dc, int index, POINT at);
bool DrawAlphaDisabled(const CImageList& images, HDC dc, int index, POINT at);

} // namespace WEX
