#pragma once
// Scrolling of a window's client area over two scroll bars of their own.
//
// The bars are separate widgets, not part of the scrolled window's frame, so
// that the shell can place them where it wants (the horizontal one beside the
// page tabs, for example). They are made under the scrolled window's parent
// widget, hidden until the owner places and shows them; the owner of the
// scrolling keeps them in their places.
//
// Positions are device pixels of the scrolled image. The total size is the
// size of the whole image, the page size the part one page step moves (the
// client size by default), the line size the part one arrow step moves. A
// bar's range is 0 .. total - page (never below 0), so the position read back
// is always the position set, clamped into the range.
#include "win/Windows.h"

class QScrollBar;

namespace WEX {
struct CScrollBarGuard;
}

namespace WEX {

class CScrolling {
public:
    CScrolling();
    virtual ~CScrolling();
    CScrolling(const CScrolling&) = delete;
    CScrolling& operator=(const CScrolling&) = delete;

    // The window whose client area scrolls; makes the two bars the first time.
    // Null lets the window go (the bars stay, detached from it).
    void SetScrollWindow(HWND window);
    HWND GetScrollWindow() const { return scrolled; }
    // The bars; null before a window was given (or after Qt deleted them with
    // their parent widget).
    QScrollBar* GetHorizontalScrollBar() const;
    QScrollBar* GetVerticalScrollBar() const;

    // Sizes in device pixels. A page size of (0, 0), the default, follows the
    // client size; a line size of 0 on an axis is taken as 1.
    void SetScrollTotalSize(SIZE total, SIZE page = SIZE{0, 0});
    void SetScrollLineSize(SIZE line);
    SIZE GetScrollTotalSize() const { return total; }
    SIZE GetScrollLineSize() const { return line; }
    // The page size in use (the client size when none was given).
    SIZE GetScrollPageSize() const;

    // (horizontal position, vertical position).
    POINT GetScrollOffset() const;
    // Sets both positions (clamped); the client area is redrawn when redraw.
    void SetScrollOffset(POINT position, bool redraw = true);
    // Moves the positions by (dx, dy), clamped, and moves the client's picture
    // with them so that only the uncovered strips are painted again; update
    // paints them at once.
    void Scroll(int dx, int dy, bool update = true);

    // Moves the origin of a device context of the client by minus the scroll
    // position, so that drawing in device pixels of the image lands right.
    void PrepareDC(HDC dc) const;

    // WM_MOUSEWHEEL: a notch (120) scrolls three lines, vertically, or
    // horizontally with Shift held. Returns whether anything moved.
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam);
    // WM_SIZE of the scrolled window: the ranges follow the new client size.
    void OnClientSize();
    // After a position changed, by (dx, dy) device pixels.
    virtual void OnScrollPositionChanged(int dx, int dy) {}

private:
    void updateBars();
    void barMoved();
    SIZE clientSize() const;

    HWND scrolled = nullptr;
    CScrollBarGuard* guard = nullptr;
    SIZE total{0, 0};
    SIZE page{0, 0};
    SIZE line{1, 1};
    POINT shown{0, 0}; // the position the client's picture is drawn at
    bool updating = false;
};

} // namespace WEX
