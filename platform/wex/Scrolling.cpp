#include "Scrolling.h"

#include "win/WinQtWindows.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace WEX {

namespace {

// Qt may delete the bars with their parent widget before the scrolling ends.
QScrollBar* alive(const QPointer<QScrollBar>& bar)
{
    return bar.data();
}

} // namespace

struct CScrollBarGuard {
    QPointer<QScrollBar> horizontal;
    QPointer<QScrollBar> vertical;
};

CScrolling::CScrolling() = default;

CScrolling::~CScrolling()
{
    // The bars belong to the scrolling; the parent widget may have taken them already.
    if (guard != nullptr) {
        delete alive(guard->horizontal);
        delete alive(guard->vertical);
        delete guard;
    }
}

void CScrolling::SetScrollWindow(HWND window)
{
    scrolled = window;
    QWidget* widget = WinQt::WidgetOf(window);
    if (widget == nullptr)
        return;
    // A scrolled window paints all of its client area, so Qt may move its
    // picture on a scroll instead of painting everything again.
    widget->setAttribute(Qt::WA_OpaquePaintEvent);
    if (guard == nullptr) {
        guard = new CScrollBarGuard;
        QWidget* parent = widget->parentWidget();
        guard->horizontal = new QScrollBar(Qt::Horizontal, parent);
        guard->vertical = new QScrollBar(Qt::Vertical, parent);
        for (QScrollBar* bar : {guard->horizontal.data(), guard->vertical.data()}) {
            bar->hide();
            bar->setRange(0, 0);
            QObject::connect(bar, &QScrollBar::valueChanged, [this](int) { barMoved(); });
        }
    }
    shown = GetScrollOffset();
    updateBars();
}

QScrollBar* CScrolling::GetHorizontalScrollBar() const
{
    return guard == nullptr ? nullptr : alive(guard->horizontal);
}

QScrollBar* CScrolling::GetVerticalScrollBar() const
{
    return guard == nullptr ? nullptr : alive(guard->vertical);
}

SIZE CScrolling::clientSize() const
{
    if (scrolled == nullptr)
        return SIZE{0, 0};
    RECT client{};
    if (!::GetClientRect(scrolled, &client))
        return SIZE{0, 0};
    return SIZE{client.right - client.left, client.bottom - client.top};
}

void CScrolling::SetScrollTotalSize(SIZE newTotal, SIZE newPage)
{
    total = SIZE{std::max<LONG>(0, newTotal.cx), std::max<LONG>(0, newTotal.cy)};
    page = newPage;
    updateBars();
}

void CScrolling::SetScrollLineSize(SIZE newLine)
{
    line = SIZE{std::max<LONG>(1, newLine.cx), std::max<LONG>(1, newLine.cy)};
    updateBars();
}

SIZE CScrolling::GetScrollPageSize() const
{
    SIZE client = clientSize();
    return SIZE{page.cx > 0 ? page.cx : client.cx, page.cy > 0 ? page.cy : client.cy};
}

void CScrolling::updateBars()
{
    QScrollBar* bars[2] = {GetHorizontalScrollBar(), GetVerticalScrollBar()};
    if (bars[0] == nullptr || bars[1] == nullptr)
        return;
    SIZE pageSize = GetScrollPageSize();
    const LONG totals[2] = {total.cx, total.cy};
    const LONG pages[2] = {pageSize.cx, pageSize.cy};
    const LONG lines[2] = {line.cx, line.cy};
    updating = true;
    for (int axis = 0; axis < 2; ++axis) {
        bars[axis]->setRange(0, static_cast<int>(std::max<LONG>(0, totals[axis] - pages[axis])));
        bars[axis]->setPageStep(static_cast<int>(std::max<LONG>(1, pages[axis])));
        bars[axis]->setSingleStep(static_cast<int>(lines[axis]));
    }
    updating = false;
    // A smaller range may have moved a position: the picture follows.
    barMoved();
}

POINT CScrolling::GetScrollOffset() const
{
    QScrollBar* h = GetHorizontalScrollBar();
    QScrollBar* v = GetVerticalScrollBar();
    return POINT{h == nullptr ? 0 : h->value(), v == nullptr ? 0 : v->value()};
}

void CScrolling::SetScrollOffset(POINT position, bool redraw)
{
    QScrollBar* h = GetHorizontalScrollBar();
    QScrollBar* v = GetVerticalScrollBar();
    if (h == nullptr || v == nullptr)
        return;
    updating = true;
    h->setValue(position.x);
    v->setValue(position.y);
    updating = false;
    shown = GetScrollOffset();
    if (redraw && scrolled != nullptr)
        ::InvalidateRect(scrolled, nullptr, TRUE);
}

void CScrolling::Scroll(int dx, int dy, bool update)
{
    QScrollBar* h = GetHorizontalScrollBar();
    QScrollBar* v = GetVerticalScrollBar();
    if (h == nullptr || v == nullptr)
        return;
    updating = true;
    h->setValue(h->value() + dx);
    v->setValue(v->value() + dy);
    updating = false;
    barMoved();
    // Paints what is pending now, the uncovered strips only (a plain repaint
    // of the window would paint all of it again).
    if (QWidget* widget = WinQt::WidgetOf(scrolled); update && widget != nullptr && widget->isVisible())
        QCoreApplication::sendPostedEvents(widget->window(), QEvent::UpdateRequest);
}

void CScrolling::barMoved()
{
    if (updating)
        return;
    POINT now = GetScrollOffset();
    int dx = now.x - shown.x;
    int dy = now.y - shown.y;
    shown = now;
    if (dx == 0 && dy == 0)
        return;
    // Moving the picture leaves only the uncovered strips to paint.
    if (QWidget* widget = WinQt::WidgetOf(scrolled))
        widget->scroll(-dx, -dy);
    OnScrollPositionChanged(dx, dy);
}

void CScrolling::PrepareDC(HDC dc) const
{
    POINT position = GetScrollOffset();
    ::SetViewportOrgEx(dc, -position.x, -position.y, nullptr);
}

bool CScrolling::OnMouseWheel(WPARAM wParam, LPARAM)
{
    int delta = static_cast<short>(HIWORD(wParam));
    bool sideways = (LOWORD(wParam) & MK_SHIFT) != 0;
    // Three lines a notch, in proportion for finer wheels; down scrolls forward.
    int steps = -delta * 3;
    int pixels = (steps * (sideways ? line.cx : line.cy)) / WHEEL_DELTA;
    if (pixels == 0)
        return false;
    POINT before = GetScrollOffset();
    if (sideways)
        Scroll(pixels, 0, true);
    else
        Scroll(0, pixels, true);
    POINT after = GetScrollOffset();
    return before.x != after.x || before.y != after.y;
}

void CScrolling::OnClientSize()
{
    updateBars();
}

} // namespace WEX
