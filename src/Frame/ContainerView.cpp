// The container of the editing view: layout, rulers, the ruler corner and the
// page tabs.
#include "ContainerView.h"

#include "RegisteredMessages.h"
#include "SettingsShell.h"
#include "VelmoraDoc.h"
#include "VelmoraView.h"

#include "Form/ShellLayout.h"
#include "Layout/BoxEditorTool.h"
#include "kv/Errors.h"
#include "wex/Menu.h"
#include "win/GdiQt.h"
#include "win/WinQtWindows.h"

#include <QImage>
#include <QScrollBar>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <array>

namespace {

// Arranges the editing view with its rulers, page tabs, scroll bars and tools rebar, and passes
// messages between them. The container owns these children, and RecalcLayout divides its client
// area among them when the size, the tabs or the rulers change. The rulers read scroll position
// and scale from the view and drive tools made for it. Tab clicks go to the view as page
// selections, while the strip follows the form's page changes as a listener. The view must exist
// before the tab control gets its scroll bar and the rulers get their tools.
const KV::CMessage MsgNewTabAddPage("MSG_VM_TCTT_NEWBUTTON_ADDPAGE");

constexpr int TabMenu = 1531;
constexpr UINT TabControlId = 1;

// Messages of the container that come back from the view are not sent on again.
bool& forwarding()
{
    static bool flag = false;
    return flag;
}

// The same guard for the keys that the tab control sends to the container. It has to be a flag of
// its own: the container passes the key on to the view under the other flag, and with a shared one
// it would find the flag set and stop there.
bool& tabForwarding()
{
    static bool flag = false;
    return flag;
}

// The ruler's digits: bitmap 142 with the glyphs 0 to 9 side by side, found
// once from the runs of its bottom row; the vertical ruler's copy is turned
// a quarter counter-clockwise.
struct CRulerDigits {
    bool loaded = false;
    HBITMAP normal = nullptr;
    HBITMAP turned = nullptr;
    std::array<RECT, 10> boxes{};
    std::array<RECT, 10> turnedBoxes{};
};

CRulerDigits& rulerDigits()
{
    static CRulerDigits digits;
    if (digits.loaded) {
        return digits;
    }
    const QImage image = WinQt::LoadResourceImage(MAKEINTRESOURCEW(142)).convertToFormat(QImage::Format_RGB32);
    KV_ASSERT(!image.isNull() && image.height() > 1);
    const int bottom = image.height() - 1;
    // The bottom row only marks the glyphs: its leftmost pixel gives the separator colour, and
    // each run of other colours spans one digit. Separators at x 0 and 6 give a box from 1 to 6,
    // the right edge being exclusive. The boxes end above this row, so the marks are not drawn.
    const QRgb separator = image.pixel(0, bottom);
    int found = 0;
    for (int x = 0; x < image.width();) {
        if (image.pixel(x, bottom) == separator) {
            ++x;
            continue;
        }
        const int left = x;
        while (x < image.width() && image.pixel(x, bottom) != separator) {
            ++x;
        }
        KV_ASSERT(found < 10);
        digits.boxes[static_cast<std::size_t>(found++)] = RECT{left, 0, x, bottom};
    }
    KV_ASSERT(found == 10);
    const QImage turned = image.transformed(QTransform().rotate(-90));
    for (std::size_t i = 0; i < 10; ++i) {
        const RECT& b = digits.boxes[i];
        // (x, y) goes to (y, width - 1 - x) under the quarter turn.
        digits.turnedBoxes[i] = RECT{b.top, image.width() - b.right, b.bottom, image.width() - b.left};
    }
    digits.normal = WinQt::ImageToBitmap(image, false);
    digits.turned = WinQt::ImageToBitmap(turned, false);
    digits.loaded = true;
    return digits;
}

// Copies the decimal digits glyph by glyph with one pixel between them. x and y are the top left
// corner of the first glyph drawn, which is the first digit on the horizontal ruler but the last
// on the vertical one: 150 is drawn there as 0, then 5 below it, then 1. The number must not be
// negative, as a minus sign has no box.
void drawNumber(HDC dc, int number, int x, int y, bool vertical)
{
    const CRulerDigits& digits = rulerDigits();
    const std::string text = std::to_string(number);
    HDC source = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(source, vertical ? digits.turned : digits.normal);
    if (!vertical) {
        for (char c : text) {
            const RECT& box = digits.boxes[static_cast<std::size_t>(c - '0')];
            ::BitBlt(dc, x, y, box.right - box.left, box.bottom - box.top, source, box.left, box.top, SRCCOPY);
            x += box.right - box.left + 1;
        }
    } else {
        // Read from the bottom up: the last digit stands on top.
        for (auto it = text.rbegin(); it != text.rend(); ++it) {
            const RECT& box = digits.turnedBoxes[static_cast<std::size_t>(*it - '0')];
            ::BitBlt(dc, x, y, box.right - box.left, box.bottom - box.top, source, box.left, box.top, SRCCOPY);
            y += box.bottom - box.top + 1;
        }
    }
    ::SelectObject(source, old);
    ::DeleteDC(source);
}

QWidget* widgetOf(HWND window)
{
    return WinQt::WidgetOf(window);
}

// Takes edges instead of a size and raises a negative width or height to 0, so a container smaller
// than its bars and rulers gives empty children. A null widget is skipped.
void place(QWidget* widget, int left, int top, int right, int bottom)
{
    if (widget != nullptr) {
        widget->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
    }
}

} // namespace

// ----- Ruler ----------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CRulerWnd, WEX::CWindow)
    WEX::OnMessage<&CRulerWnd::OnPaint>(WM_PAINT),
    WEX::OnMessage<&CRulerWnd::OnButtonDown>(WM_LBUTTONDOWN),
    WEX::OnMessage<&CRulerWnd::OnMove>(WM_MOUSEMOVE),
    WEX::OnMessage<&CRulerWnd::OnButtonUp>(WM_LBUTTONUP),
WEX_END_MESSAGE_MAP()

CRulerWnd::CRulerWnd(CContainerView* container, int orientation)
    : container(container), orientation(orientation), pressPoint(INT_MIN, INT_MIN)
{
    KV_ASSERT(container != nullptr);
    KV_ASSERT(orientation == RO_Horizontal || orientation == RO_Vertical);
}

CRulerWnd::~CRulerWnd()
{
    // Destroyed here and not left to the base class, so that messages sent during the destruction
    // still find this class's members alive.
    DestroyWindow();
}

bool CRulerWnd::Create(HWND parent)
{
    const KV::CUnicodeString className = WEX::RegisterWindowClass(0, ::LoadCursorW(nullptr, IDC_ARROW));
    // The one-pixel rectangle is a placeholder; RecalcLayout gives the ruler its place.
    return CreateEx(0, className.Ptr(), u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, RECT{0, 0, 1, 1}, parent, 0);
}

// The ruler owns the tool, and an earlier one is destroyed. Without a tool the ruler is still
// drawn, but presses and moves on it do nothing.
void CRulerWnd::SetTool(std::unique_ptr<CBoxEditorTool> newTool)
{
    tool = std::move(newTool);
}

// Finds the distance between numbered ticks for the current scale, trying larger candidates until
// one spans at least 40 pixels. One of 40 to 65 pixels is taken with 10 subdivisions; a longer one
// is given up for the candidate before it, with 4. If 100 spans 30 pixels, 200 spans 60 and is
// taken. If 200 spans 30 and 500 spans 75, the step is 200 with a tick at each 50. toPixels must
// grow with its argument.
void CRulerWnd::FindStep(const std::function<int(int)>& toPixels, int& step, int& subdivisions)
{
    int a = 100; // hundredths of a millimetre
    // Starting at 100 keeps the step at one millimetre when even that spans more than 65 pixels;
    // the ticks then stand 25 apart.
    int previous = 100;
    for (int tries = 0; tries <= 126; ++tries) {
        const int length = toPixels(a);
        if (length > 65) {
            step = previous;
            subdivisions = 4;
            return;
        }
        if (length >= 40) {
            step = a;
            subdivisions = 10;
            return;
        }
        previous = a;
        // 1, 2, 5, 10, 20, 50 ...: times 4, or times 5 every third time, halved.
        a = (tries % 3 == 1) ? a * 5 / 2 : a * 2;
        // Keeps the next a * 5 within 32 bits: 200000000 times 5 is 1000000000.
        if (a <= 0 || a > 1000000000 / 5) {
            break;
        }
    }
    KV_ASSERT(false);
}

void CRulerWnd::Draw(HDC dc)
{
    CVelmoraView* view = container->GetView();
    KV_ASSERT(view != nullptr && view->HasPage());
    const RECT client = GetClientRect();
    const bool vertical = orientation == RO_Vertical;
    ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    HPEN pen = ::CreatePen(PS_SOLID, 1, 0);
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    const int length = vertical ? client.bottom : client.right;
    // The edge that touches the view. The base line lies on it and the ticks grow away from it.
    const int inner = (vertical ? client.right : client.bottom) - 1;
    // Lets the scale be written once for both rulers, in positions along and across it; the
    // vertical ruler swaps the two.
    auto line = [dc, vertical](int along0, int across0, int along1, int across1) {
        if (vertical) {
            ::MoveToEx(dc, across0, along0, nullptr);
            ::LineTo(dc, across1, along1);
        } else {
            ::MoveToEx(dc, along0, across0, nullptr);
            ::LineTo(dc, along1, across1);
        }
    };
    const KV::CPoint scroll = view->GetScrollPosition();
    const int offset = vertical ? scroll.y : scroll.x;
    // The far end of the visible scale, first in device pixels from the start of the scrolled
    // area, then converted in place to layout units and to hundredths of a millimetre. It is the
    // reverse of toPixels.
    int visible = length + offset;
    view->DeviceToLayoutValue(visible);
    view->LayoutToMetricValue(visible);
    auto toPixels = [view](int metric) {
        int value = metric;
        view->MetricToLayoutValue(value);
        view->LayoutToDeviceValue(value);
        return value;
    };
    // The scale ends with the page: a ruler numbered on across the grey area
    // beside a 210 mm page read as a page of 400 mm and more.
    const KV::CRect page = view->GetPageRect();
    int pageLength = vertical ? page.bottom : page.right;
    view->LayoutToMetricValue(pageLength);
    // The loop below stops before visible, so the 1 lets a tick on the page's edge be drawn: for
    // 210 mm the limit is 21001, and 21000 is still reached.
    visible = std::min(visible, pageLength + 1);
    // The base line ends at the page's edge or the ruler's end, whichever comes first.
    line(0, inner, std::min(length, toPixels(pageLength) - offset), inner);
    int step = 0;
    int subdivisions = 0;
    FindStep(toPixels, step, subdivisions);
    // At least 1, or the loop below would not advance.
    const int minor = std::max(1, step / subdivisions);
    const int h = Thickness - 1;
    // Counted from the page's origin and not from the scroll position, so that the ticks stay
    // multiples of minor. Those scrolled away fall at negative positions and are clipped.
    for (int t = 0; t < visible; t += minor) {
        // Numbered ticks take the full depth, those halfway between them half of it, the others a
        // quarter. With a step of 200 and 10 subdivisions, 200 is full, 100 is half, and 20 to 80
        // are quarters.
        int tick = h >> 2;
        if (t % step == 0) {
            tick = h;
        } else if ((2 * t) % step == 0) {
            tick = h >> 1;
        }
        const int position = toPixels(t) - offset - 1;
        line(position, inner, position, inner - tick);
        if (t % step == 0) {
            if (vertical) {
                // The numbers are whole millimetres, since the steps of FindStep are multiples of
                // 100.
                drawNumber(dc, t / 100, 1, position + 1, true);
            } else {
                drawNumber(dc, t / 100, position + 2, 1, false);
            }
        }
    }
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
}

LRESULT CRulerWnd::OnPaint(WPARAM, LPARAM)
{
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(GetSafeHwnd(), &paint);
    // Draw asserts a view with a page. Without one the painting is still begun and ended, because
    // that validates the window; otherwise WM_PAINT would keep coming.
    if (container->GetView() != nullptr && container->GetView()->HasPage()) {
        Draw(dc);
    }
    ::EndPaint(GetSafeHwnd(), &paint);
    return 0;
}

// Needs a view; the three mouse handlers test for one before they call this.
KV::CPoint CRulerWnd::toLayout(LPARAM lParam) const
{
    // The ruler's client point is taken as the view's: along the ruler the
    // two agree, which is the coordinate the align ruler keeps.
    CVelmoraView* view = container->GetView();
    const KV::CPoint scroll = view->GetScrollPosition();
    // The coordinates are signed: while the mouse is captured, points left of or above the ruler
    // are negative. The scroll position is in device pixels and so has to be added before the
    // conversion.
    KV::CPoint device(GET_X_LPARAM(lParam) + scroll.x, GET_Y_LPARAM(lParam) + scroll.y);
    view->DeviceToLayoutPoint(device);
    return device;
}

// Packs the keys for the tool: 1 for Shift, 2 for Ctrl, 3 for both.
int CRulerWnd::keyFlags(WPARAM wParam) const
{
    int flags = 0;
    if ((wParam & MK_SHIFT) != 0) {
        flags |= 1;
    }
    if ((wParam & MK_CONTROL) != 0) {
        flags |= 2;
    }
    return flags;
}

// Tests the owner first, so that a capture taken by another window in the meantime is left alone.
void CRulerWnd::release()
{
    if (::GetCapture() == GetSafeHwnd()) {
        ::ReleaseCapture();
    }
}

LRESULT CRulerWnd::OnButtonDown(WPARAM wParam, LPARAM lParam)
{
    CVelmoraView* view = container->GetView();
    if (tool == nullptr || view == nullptr || !view->HasPage()) {
        return 0;
    }
    const KV::CPoint point = toLayout(lParam);
    const int flags = keyFlags(wParam);
    // The tool learns the position and keys before it is asked whether a click or a drag can
    // begin.
    tool->UpdateOperations(point.x, point.y, flags);
    pressPoint = point;
    pressPixel = KV::CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // A click has precedence over a drag. If the tool accepts it, the press stays pending until
    // the button goes up or the mouse has moved far enough; otherwise a drag is tried at once. If
    // both are refused, the handler returns before the mouse is captured. The capture is needed
    // because the ruler is narrow and a drag soon leaves it.
    if (tool->BeginClick()) {
        mouseState = MS_ClickPending;
    } else {
        if (!tool->BeginDrag()) {
            return 0;
        }
        mouseState = MS_Dragging;
        tool->DragTo(point, flags);
    }
    ::SetCapture(GetSafeHwnd());
    return 0;
}

LRESULT CRulerWnd::OnMove(WPARAM wParam, LPARAM lParam)
{
    CVelmoraView* view = container->GetView();
    if (tool == nullptr || view == nullptr || !view->HasPage()) {
        return 0;
    }
    const KV::CPoint point = toLayout(lParam);
    const int flags = keyFlags(wParam);
    switch (mouseState) {
    case MS_Dragging:
        tool->DragTo(point, flags);
        break;
    case MS_ClickPending: {
        // Within 4 device pixels of the press the click stays pending.
        const int dx = std::abs(GET_X_LPARAM(lParam) - pressPixel.x);
        const int dy = std::abs(GET_Y_LPARAM(lParam) - pressPixel.y);
        if (dx < 4 && dy < 4) {
            break;
        }
        // The click is withdrawn before the drag begins, so the tool has one action open at a
        // time. If it refuses the drag, the press is over and the capture is given back.
        tool->CancelClick();
        if (tool->BeginDrag()) {
            mouseState = MS_Dragging;
            tool->DragTo(point, flags);
        } else {
            mouseState = MS_Idle;
            release();
        }
        break;
    }
    default:
        // With no press under way, the tool just follows the mouse.
        tool->UpdateOperations(point.x, point.y, flags);
        break;
    }
    return 0;
}

LRESULT CRulerWnd::OnButtonUp(WPARAM wParam, LPARAM lParam)
{
    CVelmoraView* view = container->GetView();
    if (tool == nullptr || view == nullptr || !view->HasPage()) {
        // With no tool, view or page there is nothing to finish, but the state and the capture
        // must still be cleared, or later moves would be taken as part of the old press.
        mouseState = MS_Idle;
        release();
        return 0;
    }
    const KV::CPoint point = toLayout(lParam);
    const int flags = keyFlags(wParam);
    // Changes the view's tool. The ruler holds its own, which is finished below.
    view->ActivateDefaultTool();
    if (mouseState == MS_Dragging) {
        // Brings the drag to the point of release, which can differ from that of the last move.
        tool->DragTo(point, flags);
        tool->FinishDrag();
    } else if (mouseState == MS_ClickPending) {
        tool->FinishClick();
    }
    mouseState = MS_Idle;
    // Back to the constructor's value, which stands for no press.
    pressPoint = KV::CPoint(INT_MIN, INT_MIN);
    tool->UpdateOperations(point.x, point.y, flags);
    release();
    return 0;
}

WEX_BEGIN_MESSAGE_MAP(CRulerCrossWnd, WEX::CWindow)
    WEX::OnMessage<&CRulerCrossWnd::OnPaint>(WM_PAINT),
WEX_END_MESSAGE_MAP()

CRulerCrossWnd::CRulerCrossWnd(CContainerView* owner) : container(owner)
{
    KV_ASSERT(owner != nullptr);
}

bool CRulerCrossWnd::Create(HWND parent)
{
    const KV::CUnicodeString className = WEX::RegisterWindowClass(0, ::LoadCursorW(nullptr, IDC_ARROW));
    return CreateEx(0, className.Ptr(), u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, RECT{0, 0, 1, 1}, parent, 0);
}

// Fills the square that neither ruler covers, in the same white as their background.
LRESULT CRulerCrossWnd::OnPaint(WPARAM, LPARAM)
{
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(GetSafeHwnd(), &paint);
    const RECT client = GetClientRect();
    ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::EndPaint(GetSafeHwnd(), &paint);
    return 0;
}

// ----- Page tabs ------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CVelmoraTabControl, WEX::CWindow)
    WEX::OnMessage<&CVelmoraTabControl::OnContextMenu>(WM_CONTEXTMENU),
    WEX::OnRegisteredMessage<&CVelmoraTabControl::OnTabDropped>(WM_DragAnDropTabControl_TabDroped),
    WEX::OnMessage<&CVelmoraTabControl::OnSize>(WM_SIZE),
    WEX::OnMessage<&CVelmoraTabControl::OnForward>(WM_KEYDOWN),
    WEX::OnMessage<&CVelmoraTabControl::OnForward>(WM_KEYUP),
WEX_END_MESSAGE_MAP()

CVelmoraTabControl::CVelmoraTabControl(CContainerView* owner) : container(owner)
{
    KV_ASSERT(owner != nullptr);
}

CVelmoraTabControl::~CVelmoraTabControl()
{
    // The form holds a pointer to this listener and would call a destroyed object at its next page
    // change. The form must therefore still exist here, or ListenTo must have been called with
    // null before it went.
    ListenTo(nullptr);
    strip.DestroyWindow();
    DestroyWindow();
}

bool CVelmoraTabControl::Create(HWND parent)
{
    const KV::CUnicodeString className = WEX::RegisterWindowClass(0, ::LoadCursorW(nullptr, IDC_ARROW),
        ::GetSysColorBrush(COLOR_BTNFACE));
    if (!CreateEx(0, className.Ptr(), u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
            RECT{0, 0, 1, 1}, parent, TabControlId)) {
        return false;
    }
    if (QWidget* widget = widgetOf(GetSafeHwnd())) {
        widget->setAutoFillBackground(true);
        widget->setBackgroundRole(QPalette::Button);
    }
    if (!strip.Create(RECT{0, 0, 1, 1}, GetSafeHwnd(), 1001)) {
        return false;
    }
    strip.SetNewTabText(KV::CUnicodeString(), MsgNewTabAddPage.UnicodeStr());
    if (QWidget* widget = widgetOf(GetSafeHwnd())) {
        // The strip decides the height. RecalcLayout reads it back from the window's rectangle to
        // reserve the bottom edge.
        widget->setFixedHeight(strip.GetStripHeight());
    }
    return true;
}

void CVelmoraTabControl::SetScrollBar(QScrollBar* bar)
{
    scrollBar = bar;
    if (bar != nullptr) {
        bar->setParent(widgetOf(GetSafeHwnd()));
        // Qt hides a widget when its parent changes, so the visibility has to be set again.
        bar->setVisible(scrollBarShown);
    }
    LayoutChildren();
}

void CVelmoraTabControl::ShowScrollBar(bool shown)
{
    // Remembered even without a bar, so that one set later starts in the same state.
    scrollBarShown = shown;
    if (scrollBar != nullptr) {
        scrollBar->setVisible(shown);
    }
}

void CVelmoraTabControl::ShowTabs(bool shown)
{
    tabsShown = shown;
    strip.ShowWindow(shown ? SW_SHOW : SW_HIDE);
    LayoutChildren();
}

void CVelmoraTabControl::LayoutChildren()
{
    const RECT client = GetClientRect();
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const int barHeight = ::GetSystemMetrics(SM_CYHSCROLL);
    // The tabs take the left half and the scroll bar the right, or the whole width when the tabs
    // are hidden. At a width of 801 the tabs run from 0 to 399 and the bar from 400 to 801.
    const int half = tabsShown ? width / 2 : 0;
    if (tabsShown) {
        place(widgetOf(strip.GetSafeHwnd()), 0, 0, half - 1, height);
    }
    if (scrollBar != nullptr) {
        // The bar keeps the system's height and is centred: 17 pixels in a height of 25 start at
        // 4.
        const int top = std::max(0, (height - barHeight) / 2);
        place(scrollBar, half, top, width, top + barHeight);
    }
}

LRESULT CVelmoraTabControl::OnSize(WPARAM, LPARAM)
{
    LayoutChildren();
    return 0;
}

// Moves the registration from one form to another; null only ends it. The test for the same form
// keeps the control from being advised twice and getting each page change double.
void CVelmoraTabControl::ListenTo(CFormFile* form)
{
    if (listened == form) {
        return;
    }
    if (listened != nullptr) {
        listened->Unadvise(this);
    }
    listened = form;
    if (listened != nullptr) {
        listened->Advise(this, 0);
    }
}

// Rebuilds the strip so that a tab's index is its page's index, which the click handler and the
// listener methods count on. A null or closed form leaves it empty, and a current page out of
// range selects nothing here.
void CVelmoraTabControl::FillFromForm(CFormFile* form, int currentPage)
{
    strip.DeleteAllTabs();
    if (form == nullptr || !form->IsOpen()) {
        return;
    }
    for (int i = 0; i < form->GetPageCount(); ++i) {
        strip.InsertTab(i, i, form->GetPage(i)->GetName());
    }
    if (currentPage >= 0 && currentPage < form->GetPageCount()) {
        strip.SetCurSel(currentPage);
    }
}

void CVelmoraTabControl::OnPageInserted(ILayout* page, int index, bool)
{
    // An index equal to the count appends: with 3 tabs, 3 is accepted and 4 is ignored.
    if (index >= 0 && index <= strip.GetPageTabCount()) {
        strip.InsertTab(index, index, page->GetName());
    }
}

void CVelmoraTabControl::OnPageRemoved(ILayout*, int index)
{
    if (index >= 0 && index < strip.GetPageTabCount()) {
        strip.DeleteTab(index);
    }
}

bool CVelmoraTabControl::OnTabNotify(NMHDR* header, LRESULT* result)
{
    // The fields beyond the header are valid only for the strip's own notifications, so they are
    // read after the code has been tested.
    const auto* note = reinterpret_cast<const NMTABSTRIP*>(header);
    CVelmoraView* view = container->GetView();
    if (header->code == TCN_TABCLICKED) {
        // The tab is selected and painted before the view is told, so it shows at once even if the
        // page change takes time: SendMessageW returns only when the view is done.
        strip.SetCurSel(note->tab);
        strip.UpdateWindow();
        if (view != nullptr) {
            view->SendMessageW(ZENT_WM_TAB_SELECT_PAGE, static_cast<WPARAM>(note->tab), 0);
        }
        *result = 0;
        return true;
    }
    if (header->code == TCN_BUTTONCOMMAND && note->message == TabNewTabItem) {
        if (view != nullptr) {
            // No tab is added here. The view gets the command, and the tab comes through
            // OnPageInserted when the form reports a new page.
            view->SendMessageW(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_PAGE_APPEND), 0), 0);
        }
        *result = 0;
        return true;
    }
    return false;
}

bool CVelmoraTabControl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header != nullptr && header->hwndFrom == strip.GetSafeHwnd() && OnTabNotify(header, result)) {
        return true;
    }
    return WEX::CWindow::OnNotify(wParam, lParam, result);
}

LRESULT CVelmoraTabControl::OnContextMenu(WPARAM, LPARAM lParam)
{
    CVelmoraView* view = container->GetView();
    if (view == nullptr || view->IsPreviewMode()) {
        return 0;
    }
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // Two points are needed: the strip is tested in its client coordinates, while the menu opens
    // in screen coordinates.
    POINT client = point;
    ::ScreenToClient(strip.GetSafeHwnd(), &client);
    const int tab = strip.HitTest(client);
    if (tab < 0) {
        return 0;
    }
    // The tab under the mouse becomes the current page first, so that the menu opens for the page
    // that was clicked.
    strip.SetCurSel(tab);
    strip.UpdateWindow();
    view->SendMessageW(ZENT_WM_TAB_SELECT_PAGE, static_cast<WPARAM>(tab), 0);
    if (std::unique_ptr<WEX::CMenuWindow> menu = WEX::LoadPopupMenuResource(TabMenu)) {
        // The owner receives the menu's commands: the main window if the view has a main frame,
        // otherwise the view itself.
        HWND owner = view->GetMainFrame() != nullptr ? WEX::GetMainWindow() : view->GetSafeHwnd();
        WEX::TrackPopupMenu(*menu, point.x, point.y, owner);
    }
    return 0;
}

LRESULT CVelmoraTabControl::OnTabDropped(WPARAM wParam, LPARAM lParam)
{
    if (CVelmoraView* view = container->GetView()) {
        view->SendMessageW(WM_DragAnDropTabControl_TabDroped, wParam, lParam);
    }
    return 1;
}

// Sends the key to the container, which passes it on to the view. If it comes back here during
// that call, the flag is set and the default handling ends the round; without it the windows would
// call each other without end.
LRESULT CVelmoraTabControl::OnForward(WPARAM wParam, LPARAM lParam)
{
    bool& flag = tabForwarding();
    if (flag) {
        return Default();
    }
    flag = true;
    const LRESULT result = ::SendMessageW(container->GetSafeHwnd(), GetCurrentMessageId(), wParam, lParam);
    flag = false;
    return result;
}

// Commands not handled here go to the container, which asks the view before its own frame
// handling.
bool CVelmoraTabControl::OnCmdMsg(UINT id, UINT code, void* extra, const WEX::CMessageMapEntry** found)
{
    if (WEX::CWindow::OnCmdMsg(id, code, extra, found)) {
        return true;
    }
    return container->OnCmdMsg(id, code, extra, found);
}

// ----- Container ------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CContainerView, WEX::CFrameWindow)
    WEX::OnMessage<&CContainerView::OnSize>(WM_SIZE),
    WEX::OnRegisteredMessage<&CContainerView::OnHScrollView>(ZENT_WM_HSCROLL_VIEW),
    WEX::OnRegisteredMessage<&CContainerView::OnVScrollView>(ZENT_WM_VSCROLL_VIEW),
    WEX::OnRegisteredMessage<&CContainerView::OnScaleChanged>(WM_SCALECHANGED),
    WEX::OnRegisteredMessage<&CContainerView::OnForward>(WM_GETSCALELIST),
    WEX::OnRegisteredMessage<&CContainerView::OnForward>(ZENT_WM_CHANGEFONTNAME),
    WEX::OnRegisteredMessage<&CContainerView::OnForward>(ZENT_WM_CHANGEFONTSIZE),
    WEX::OnRegisteredMessage<&CContainerView::OnForward>(ZENT_WM_QUERYTARGET),
    WEX::OnMessage<&CContainerView::OnForward>(WM_KEYDOWN),
    WEX::OnMessage<&CContainerView::OnForward>(WM_KEYUP),
    WEX::OnMessage<&CContainerView::OnForward>(WM_MOUSEWHEEL),
WEX_END_MESSAGE_MAP()

CContainerView::CContainerView() = default;

CContainerView::~CContainerView()
{
    // The rulers go before the view because they own tools that were made for it. The container's
    // own window is destroyed last, being the parent of the others.
    corner.reset();
    horizontalRuler.reset();
    verticalRuler.reset();
    tabControl.reset();
    view.reset();
    rebar.reset();
    DestroyWindow();
}

bool CContainerView::Create(HWND parent, CVelmoraDoc* document, UINT id)
{
    KV_ASSERT(parent != nullptr);
    if (!CreateChildFrame(parent, RECT{0, 0, 1, 1}, WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, id)) {
        return false;
    }
    view = std::make_unique<CVelmoraView>();
    KV_ASSERT(view->Create(GetSafeHwnd()));
    // The tools toolbar's rebar, down the left side (the main frame fills it).
    rebar = std::make_unique<WEX::CReBar>();
    KV_ASSERT(rebar->Create(GetSafeHwnd(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WEX::RBS_VERTICAL, 0xE804));
    tabControl = std::make_unique<CVelmoraTabControl>(this);
    KV_ASSERT(tabControl->Create(GetSafeHwnd()));
    tabControl->SetScrollBar(view->GetHorizontalScrollBar());
    tabControl->ShowWindow(SW_HIDE);
    verticalBar = view->GetVerticalScrollBar();
    if (document != nullptr) {
        view->SetDocument(document);
        tabControl->ListenTo(&document->GetForm());
        tabControl->FillFromForm(&document->GetForm(), document->GetCurrentPageIndex());
    }
    tabsShown = true; // so that the first ShowTabs acts
    ShowTabs(view->HasPage());
    ShowRulers(view->HasPage() && GetShellSettings()->Rulers.HasRulers);
    RecalcLayout();
    return true;
}

QScrollBar* CContainerView::GetScrollBar(int orientation) const
{
    // The horizontal bar is held by the tab control, so Create must have run before it is asked
    // for.
    KV_ASSERT(orientation == 0 || orientation == 1);
    return orientation == 0 ? tabControl->GetScrollBar() : verticalBar;
}

// Null while the rulers are off, since ShowRulers destroys them and does not merely hide them.
CRulerWnd* CContainerView::GetRuler(int orientation) const
{
    return orientation == CRulerWnd::RO_Horizontal ? horizontalRuler.get() : verticalRuler.get();
}

void CContainerView::ShowTabs(bool shown)
{
    if (shown == tabsShown) {
        return;
    }
    // Fails only if the scroll bar is marked shown while the tabs are marked hidden.
    KV_ASSERT(tabsShown == tabControl->IsScrollBarShown() || !tabControl->IsScrollBarShown());
    tabsShown = shown;
    tabControl->ShowWindow(shown ? SW_SHOW : SW_HIDE);
    tabControl->ShowScrollBar(shown);
    if (verticalBar != nullptr) {
        verticalBar->setVisible(shown);
    }
    RecalcLayout();
}

std::unique_ptr<CBoxEditorTool> CContainerView::makeRulerTool(int orientation)
{
    // The top ruler makes vertical align rulers (a line at an x position),
    // the left ruler horizontal ones.
    const int command = orientation == CRulerWnd::RO_Horizontal ? ID_TOOL_ALIGN_RULER_1 : ID_TOOL_ALIGN_RULER_0;
    return std::unique_ptr<CBoxEditorTool>(CreateViewTool(*view, command));
}

void CContainerView::ShowRulers(bool shown)
{
    // The two rulers and the corner are made and destroyed together, so a test of horizontalRuler
    // answers for the three. RecalcLayout and OnScaleChanged rely on this.
    if (shown && horizontalRuler == nullptr) {
        horizontalRuler = std::make_unique<CRulerWnd>(this, CRulerWnd::RO_Horizontal);
        verticalRuler = std::make_unique<CRulerWnd>(this, CRulerWnd::RO_Vertical);
        corner = std::make_unique<CRulerCrossWnd>(this);
        KV_ASSERT(horizontalRuler->Create(GetSafeHwnd()));
        KV_ASSERT(verticalRuler->Create(GetSafeHwnd()));
        KV_ASSERT(corner->Create(GetSafeHwnd()));
        horizontalRuler->SetTool(makeRulerTool(CRulerWnd::RO_Horizontal));
        verticalRuler->SetTool(makeRulerTool(CRulerWnd::RO_Vertical));
    } else if (!shown && horizontalRuler != nullptr) {
        corner.reset();
        horizontalRuler.reset();
        verticalRuler.reset();
    }
    RecalcLayout();
}

void CContainerView::RecalcLayout()
{
    // WM_SIZE can arrive while the window is still being created, before there is a view.
    if (GetSafeHwnd() == nullptr || view == nullptr) {
        return;
    }
    RECT r = GetClientRect();
    // The tools rebar takes the left edge while a band shows.
    if (QWidget* bands = rebar == nullptr ? nullptr : widgetOf(rebar->GetSafeHwnd())) {
        bool anyShown = false;
        for (int i = 0; i < rebar->GetBandCount(); ++i) {
            anyShown = anyShown || rebar->IsBandVisible(i);
        }
        const int width = anyShown ? bands->sizeHint().width() : 0;
        bands->setVisible(anyShown);
        if (anyShown) {
            place(bands, r.left, r.top, r.left + width, r.bottom);
        }
        // What follows is laid out in the remaining rectangle, to the right of the rebar.
        r.left += width;
    }
    const int barWidth = tabsShown ? ::GetSystemMetrics(SM_CXVSCROLL) : 0;
    const int tabHeight = tabsShown && tabControl != nullptr ? tabControl->GetWindowRect().bottom
            - tabControl->GetWindowRect().top : 0;
    // The view gets what the others leave. In an area of 800 by 600, with a bar 17 wide and tabs
    // 25 high, it runs from 0, 0 to 783, 575; rulers take Thickness more from the left and the
    // top.
    RECT viewRect = r;
    if (horizontalRuler != nullptr) {
        const int t = CRulerWnd::Thickness;
        // Each ruler starts level with the view's edge, past the corner, so that its pixel 0 is
        // the view's pixel 0. Draw and toLayout use the view's scroll position unchanged because
        // of this.
        place(widgetOf(horizontalRuler->GetSafeHwnd()), r.left + t, r.top, r.right - barWidth, r.top + t);
        place(widgetOf(verticalRuler->GetSafeHwnd()), r.left, r.top + t, r.left + t, r.bottom - tabHeight);
        place(widgetOf(corner->GetSafeHwnd()), r.left, r.top, r.left + t, r.top + t);
        horizontalRuler->Invalidate(false);
        verticalRuler->Invalidate(false);
        viewRect.left += t;
        viewRect.top += t;
    }
    if (tabsShown) {
        viewRect.right -= barWidth;
        viewRect.bottom -= tabHeight;
    }
    place(widgetOf(view->GetSafeHwnd()), viewRect.left, viewRect.top, viewRect.right, viewRect.bottom);
    if (tabsShown) {
        place(widgetOf(tabControl->GetSafeHwnd()), r.left, r.bottom - tabHeight, r.right - barWidth, r.bottom);
        tabControl->LayoutChildren();
        place(verticalBar, r.right - barWidth, r.top, r.right, r.bottom - tabHeight);
    }
}

// Paints what is pending and then stops updates, so the window keeps its last picture until Thaw.
// Calls are not counted: the first Thaw ends the freeze however often it was asked for.
void CContainerView::Freeze(HWND window)
{
    if (QWidget* widget = widgetOf(window)) {
        ::UpdateWindow(window);
        widget->setUpdatesEnabled(false);
    }
}

void CContainerView::Thaw(HWND window)
{
    if (QWidget* widget = widgetOf(window)) {
        widget->setUpdatesEnabled(true);
        ::InvalidateRect(window, nullptr, FALSE);
        ::UpdateWindow(window);
    }
}

// Moves the selection in the strip only; unlike a click, it sends the view no page message from
// here.
void CContainerView::SelectTab(int index)
{
    tabControl->GetStrip().SetCurSel(index);
}

void CContainerView::SetCurrentTabText(const KV::CUnicodeString& text)
{
    CDragAnDropTabControl& strip = tabControl->GetStrip();
    if (strip.GetCurSel() >= 0) {
        strip.SetTab(strip.GetCurSel(), WEX_Old::CTabControl::TM_Text, 0, text);
    }
}

void CContainerView::DeleteAllTabs()
{
    tabControl->GetStrip().DeleteAllTabs();
}

LRESULT CContainerView::OnSize(WPARAM, LPARAM)
{
    RecalcLayout();
    return 0;
}

LRESULT CContainerView::OnHScrollView(WPARAM, LPARAM)
{
    if (horizontalRuler != nullptr) {
        // A horizontal scroll shifts only this ruler's scale. It is painted at once to keep pace
        // with the view and not wait for the message queue.
        horizontalRuler->Invalidate(false);
        horizontalRuler->UpdateWindow();
    }
    return 0;
}

LRESULT CContainerView::OnVScrollView(WPARAM, LPARAM)
{
    if (verticalRuler != nullptr) {
        verticalRuler->Invalidate(false);
        verticalRuler->UpdateWindow();
    }
    return 0;
}

// Returns false, with result untouched, if there is no view window or a forwarded message is still
// being handled. The one flag covers all messages, so a different one that reaches the container
// during the call is not forwarded either.
bool CContainerView::ForwardToView(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    bool& flag = forwarding();
    if (flag || view == nullptr || view->GetSafeHwnd() == nullptr) {
        return false;
    }
    flag = true;
    result = view->SendMessageW(message, wParam, lParam);
    flag = false;
    return true;
}

LRESULT CContainerView::OnForward(WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // One handler serves several messages, so the number is taken from the message being handled.
    if (!ForwardToView(GetCurrentMessageId(), wParam, lParam, result)) {
        return Default();
    }
    return result;
}

LRESULT CContainerView::OnScaleChanged(WPARAM wParam, LPARAM lParam)
{
    // The rulers are only marked here; their painting follows with WM_PAINT and reads the scale
    // from the view then.
    if (horizontalRuler != nullptr) {
        horizontalRuler->Invalidate(false);
        verticalRuler->Invalidate(false);
    }
    LRESULT result = 0;
    ForwardToView(WM_SCALECHANGED, wParam, lParam, result);
    return result;
}

bool CContainerView::OnCmdMsg(UINT id, UINT code, void* extra, const WEX::CMessageMapEntry** found)
{
    // The view is asked first, so its handler wins where both know a command.
    if (view != nullptr && view->OnCmdMsg(id, code, extra, found)) {
        return true;
    }
    return WEX::CFrameWindow::OnCmdMsg(id, code, extra, found);
}
