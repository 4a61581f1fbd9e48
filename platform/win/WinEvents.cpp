// Qt events as messages: the event filter of every window, the hand-back of
// events to Qt through DefWindowProcW, painting, focus, capture, the cursor
// and the keyboard state.
#include "WindowPrivate.h"

#include "GdiQt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>

namespace {

// A message made from a Qt event, while its window handles it.
struct CEventFrame {
    HWND window;
    UINT message;
    bool reachedDefault;
};

std::vector<CEventFrame*>& frames()
{
    static std::vector<CEventFrame*> stack;
    return stack;
}

bool (*&preTranslateHook())(MSG*)
{
    static bool (*hook)(MSG*) = nullptr;
    return hook;
}

// The Qt input event being turned into messages now: its modifiers, and for a
// key press its window, key and text with whether TranslateMessage asked for
// its characters.
struct CInputEvent {
    WPARAM modifiers = 0;
    HWND window = nullptr;
    WPARAM key = 0;
    QString text;
    bool translate = false;
    CInputEvent* previous = nullptr;
};

CInputEvent*& currentInput()
{
    static CInputEvent* current = nullptr;
    return current;
}

WPARAM modifierFlags(Qt::KeyboardModifiers modifiers)
{
    WPARAM flags = 0;
    flags |= (modifiers & Qt::ShiftModifier) != 0 ? MK_SHIFT : 0;
    flags |= (modifiers & Qt::ControlModifier) != 0 ? MK_CONTROL : 0;
    flags |= (modifiers & Qt::AltModifier) != 0 ? MK_ALT : 0;
    return flags;
}

// Makes the event current for its dispatch; nests (a modal loop inside a
// handler dispatches events of its own).
class CInputScope {
public:
    explicit CInputScope(CInputEvent& event) : event(event)
    {
        event.previous = currentInput();
        currentInput() = &event;
    }
    ~CInputScope() { currentInput() = event.previous; }
    CInputScope(const CInputScope&) = delete;
    CInputScope& operator=(const CInputScope&) = delete;

private:
    CInputEvent& event;
};

HWND& lastFocus()
{
    static HWND window = nullptr;
    return window;
}

HWND& captured()
{
    static HWND window = nullptr;
    return window;
}

DWORD messageTime()
{
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

enum class TDispatch { PreTranslated, Consumed, ReachedDefault };

// Offers the message to the pre-translation hook when asked, then sends it.
TDispatch dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool offer)
{
    if (offer && preTranslateHook() != nullptr) {
        POINT cursor{0, 0};
        GetCursorPos(&cursor);
        MSG posted{window, message, wParam, lParam, messageTime(), cursor};
        if (preTranslateHook()(&posted) || !IsWindow(window)) {
            return TDispatch::PreTranslated;
        }
    }
    CEventFrame frame{window, message, false};
    frames().push_back(&frame);
    struct CPop {
        ~CPop() { frames().pop_back(); }
    } pop;
    SendMessageW(window, message, wParam, lParam);
    return frame.reachedDefault && IsWindow(window) ? TDispatch::ReachedDefault : TDispatch::Consumed;
}

WPARAM keyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    WPARAM flags = 0;
    flags |= (buttons & Qt::LeftButton) != 0 ? MK_LBUTTON : 0;
    flags |= (buttons & Qt::RightButton) != 0 ? MK_RBUTTON : 0;
    flags |= (buttons & Qt::MiddleButton) != 0 ? MK_MBUTTON : 0;
    flags |= (modifiers & Qt::ShiftModifier) != 0 ? MK_SHIFT : 0;
    flags |= (modifiers & Qt::ControlModifier) != 0 ? MK_CONTROL : 0;
    return flags;
}

// WM_xBUTTONDOWN for a button; up and double click follow it at +1 and +2.
UINT buttonDownMessage(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return WM_LBUTTONDOWN;
    case Qt::RightButton:
        return WM_RBUTTONDOWN;
    case Qt::MiddleButton:
        return WM_MBUTTONDOWN;
    default:
        return 0;
    }
}

int virtualKeyOf(const QKeyEvent& key)
{
    const int k = key.key();
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) {
        if ((key.modifiers() & Qt::KeypadModifier) != 0 && k <= Qt::Key_9) {
            return VK_NUMPAD0 + (k - Qt::Key_0);
        }
        return k;
    }
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) {
        return VK_F1 + (k - Qt::Key_F1);
    }
    switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Plus: return (key.modifiers() & Qt::KeypadModifier) != 0 ? VK_ADD : 0xBB;
    case Qt::Key_Minus: return (key.modifiers() & Qt::KeypadModifier) != 0 ? VK_SUBTRACT : 0xBD;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Slash: return (key.modifiers() & Qt::KeypadModifier) != 0 ? VK_DIVIDE : 0xBF;
    case Qt::Key_Period: return (key.modifiers() & Qt::KeypadModifier) != 0 ? VK_DECIMAL : 0xBE;
    case Qt::Key_Comma: return 0xBC;
    default: return 0;
    }
}

class CSurfaceHost : public WinQt::IWindowSurfaceHost {
public:
    bool GetClientSize(HWND window, SIZE& size) override
    {
        QWidget* widget = WinQt::WidgetOf(window);
        if (widget == nullptr) {
            return false;
        }
        size = SIZE{widget->width(), widget->height()};
        return true;
    }
    void OverlayChanged(HWND window, const QRect& area) override
    {
        // Only the pixels the overlay's change touched paint again: a drag's
        // outlines over a page of blocks would repaint the whole page
        // otherwise.
        if (QWidget* widget = WinQt::WidgetOf(window)) {
            if (area.isEmpty()) {
                widget->update();
            } else {
                widget->update(area);
            }
        }
    }
};

// The one event filter of every window's widget.
class CEventBridge : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override;
    // A key event as the window's key messages; true when they were consumed.
    bool keys(HWND window, QKeyEvent& event);
    bool shortcutOverride(HWND window, QKeyEvent& event);
    // Follows the application's keys and state (once there is one).
    void watchApplication();

private:
    bool mouse(HWND window, QWidget* widget, QMouseEvent& event);
    bool focus(HWND window, QFocusEvent& event);
    bool paint(HWND window, QPaintEvent& event);
    bool close(HWND window, QCloseEvent& event);

    // The keys down: pressed, not yet released. A key repeats while it is
    // held, as the window system says: Qt marks the repeats it reads as
    // release and press pairs (isAutoRepeat), and an X server with detectable
    // auto-repeat sends them as presses alone, without releases between.
    // When a press follows a release, even at the same millisecond (a
    // scanner's or a program's keys), it is a new press. Modifier keys are
    // not followed: they are held while the keyboard goes to another
    // program (Alt+Tab), whose window then gets their release. The held keys
    // are forgotten when the application stops being active. A key is known
    // by its place on the keyboard (heldKeyOf), not by Qt's key code: with
    // Shift released first, Shift+1 goes down as "!" and comes up as "1".
    std::set<std::int64_t> heldKeys;
    bool watchingApplication = false;
    // The application's own filter: it follows the keys of the widgets that
    // are no windows of this layer (Qt's message boxes and dialogs), where a
    // key may go down before its repeats reach a window.
    class CKeyTracker : public QObject {
    public:
        explicit CKeyTracker(CEventBridge& bridge) : QObject(&bridge), bridge(bridge) {}
        bool eventFilter(QObject* object, QEvent* event) override;

    private:
        CEventBridge& bridge;
    };
    friend class CKeyTracker;
};

void CEventBridge::watchApplication()
{
    if (watchingApplication || qApp == nullptr) {
        return;
    }
    watchingApplication = true;
    qApp->installEventFilter(new CKeyTracker(*this));
}

// The key of the event as the held keys know it: the native scan code (the
// same at press and release, whatever the modifiers), or Qt's key code for
// an event that carries none (made by a program, a platform without one).
std::int64_t heldKeyOf(const QKeyEvent& event)
{
    constexpr std::int64_t ScanCodes = std::int64_t{1} << 32;
    return event.nativeScanCode() != 0 ? ScanCodes + event.nativeScanCode() : std::int64_t{event.key()};
}

// Whether the key is one the held keys follow (see heldKeys).
bool followsKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return false;
    default:
        return true;
    }
}

bool CEventBridge::CKeyTracker::eventFilter(QObject* object, QEvent* event)
{
    // A key held when the keyboard went to another program is released
    // there: none is held any more when this one is active again.
    if (event->type() == QEvent::ApplicationStateChange
        && static_cast<QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive) {
        bridge.heldKeys.clear();
        return false;
    }
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && object->isWidgetType()
        && WinWnd::RecordOf(WinQt::WindowOf(static_cast<QWidget*>(object))) == nullptr) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (!followsKey(key.key())) {
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            bridge.heldKeys.insert(heldKeyOf(key));
        } else if (!key.isAutoRepeat()) {
            bridge.heldKeys.erase(heldKeyOf(key));
        }
    }
    return false;
}

bool CEventBridge::eventFilter(QObject* object, QEvent* event)
{
    auto* widget = static_cast<QWidget*>(object);
    const HWND window = WinQt::WindowOf(widget);
    WinWnd::CWindowRecord* record = WinWnd::RecordOf(window);
    if (record == nullptr || record->destroying) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return mouse(window, widget, static_cast<QMouseEvent&>(*event));
    case QEvent::Wheel: {
        const auto& wheel = static_cast<QWheelEvent&>(*event);
        const QPoint at = wheel.globalPosition().toPoint();
        const WPARAM flags = keyFlags(wheel.buttons(), wheel.modifiers());
        return dispatch(window, WM_MOUSEWHEEL,
                   MAKEWPARAM(static_cast<WORD>(flags), static_cast<WORD>(wheel.angleDelta().y())),
                   MAKELPARAM(static_cast<WORD>(at.x()), static_cast<WORD>(at.y())), true)
            != TDispatch::ReachedDefault;
    }
    default:
        break;
    }
    if (widget != record->widget) {
        return false; // a viewport passes on mouse events only
    }
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return keys(window, static_cast<QKeyEvent&>(*event));
    case QEvent::ShortcutOverride:
        return shortcutOverride(window, static_cast<QKeyEvent&>(*event));
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        return focus(window, static_cast<QFocusEvent&>(*event));
    case QEvent::Resize: {
        const QSize size = static_cast<QResizeEvent&>(*event).size();
        const WPARAM kind = widget->isMaximized() ? SIZE_MAXIMIZED : widget->isMinimized() ? SIZE_MINIMIZED : SIZE_RESTORED;
        SendMessageW(window, WM_SIZE, kind, MAKELPARAM(static_cast<WORD>(size.width()), static_cast<WORD>(size.height())));
        return false;
    }
    case QEvent::Show:
        if (widget->isWindow()) {
            // The smallest size the window takes from the user, asked once it shows.
            MINMAXINFO limits{};
            limits.ptMinTrackSize = POINT{widget->minimumWidth(), widget->minimumHeight()};
            SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
            widget->setMinimumSize(std::max(limits.ptMinTrackSize.x, 0), std::max(limits.ptMinTrackSize.y, 0));
        }
        return false;
    case QEvent::WindowActivate:
        // A window activated with no child to take the keyboard takes it
        // itself, as activating a window does in Win32 (a frame hands it to
        // its view); Qt would give it to the window's first control.
        if (widget->isWindow() && widget->focusWidget() == nullptr && QApplication::activePopupWidget() == nullptr) {
            widget->setFocus(Qt::ActiveWindowFocusReason);
        }
        return false;
    case QEvent::Move: {
        const QPoint at = static_cast<QMoveEvent&>(*event).pos();
        SendMessageW(window, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(at.x()), static_cast<WORD>(at.y())));
        return false;
    }
    case QEvent::Paint:
        return paint(window, static_cast<QPaintEvent&>(*event));
    case QEvent::Close:
        return close(window, static_cast<QCloseEvent&>(*event));
    case QEvent::ContextMenu: {
        const auto& menu = static_cast<QContextMenuEvent&>(*event);
        const QPoint at = menu.reason() == QContextMenuEvent::Keyboard ? QPoint(-1, -1) : menu.globalPos();
        return dispatch(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window),
                   MAKELPARAM(static_cast<WORD>(at.x()), static_cast<WORD>(at.y())), false)
            != TDispatch::ReachedDefault;
    }
    default:
        return false;
    }
}

bool CEventBridge::mouse(HWND window, QWidget* widget, QMouseEvent& event)
{
    WinWnd::CWindowRecord* record = WinWnd::RecordOf(window);
    // Positions are in the window's client coordinates, also from a viewport.
    const QPoint at = widget == record->widget ? event.position().toPoint()
                                               : record->widget->mapFromGlobal(event.globalPosition().toPoint());
    UINT message = WM_MOUSEMOVE;
    if (event.type() != QEvent::MouseMove) {
        message = buttonDownMessage(event.button());
        if (message == 0) {
            return false;
        }
        if (event.type() == QEvent::MouseButtonRelease) {
            message += 1;
        } else if (event.type() == QEvent::MouseButtonDblClick && (record->windowClass->style & CS_DBLCLKS) != 0) {
            message += 2;
        }
    }
    const LPARAM position = MAKELPARAM(static_cast<WORD>(at.x()), static_cast<WORD>(at.y()));
    CInputEvent input;
    input.modifiers = modifierFlags(event.modifiers());
    CInputScope scope(input);
    return dispatch(window, message, keyFlags(event.buttons(), event.modifiers()), position, true)
        != TDispatch::ReachedDefault;
}

bool CEventBridge::shortcutOverride(HWND window, QKeyEvent& event)
{
    // Qt runs the frame's accelerators before the key reaches the window; a
    // window that answers the override query keeps the key from them, as if
    // its pre-translation had come first.
    const bool alt = (event.modifiers() & Qt::AltModifier) != 0;
    MSG message{window, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(virtualKeyOf(event)),
        1 | (alt ? LPARAM{1} << 29 : 0), messageTime(), POINT{0, 0}};
    CInputEvent input;
    input.modifiers = modifierFlags(event.modifiers());
    CInputScope scope(input);
    if (SendMessageW(window, WinQt::ShortcutOverrideMessage(), message.wParam, reinterpret_cast<LPARAM>(&message)) != 0) {
        event.accept();
        return true;
    }
    return false;
}

bool CEventBridge::keys(HWND window, QKeyEvent& event)
{
    const bool alt = (event.modifiers() & Qt::AltModifier) != 0;
    const int key = virtualKeyOf(event);
    LPARAM flags = 1 | (alt ? LPARAM{1} << 29 : 0);
    CInputEvent input;
    input.modifiers = modifierFlags(event.modifiers());
    input.window = window;
    input.key = static_cast<WPARAM>(key);
    input.text = event.type() == QEvent::KeyPress ? event.text() : QString();
    CInputScope scope(input);
    if (event.type() == QEvent::KeyRelease) {
        // A release that Qt marks belongs to a repeat: the key stays down.
        if (!event.isAutoRepeat()) {
            heldKeys.erase(heldKeyOf(event));
        }
        flags |= LPARAM{3} << 30;
        return dispatch(window, alt ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(key), flags, true)
            != TDispatch::ReachedDefault;
    }
    const bool repeated = (followsKey(event.key()) && !heldKeys.insert(heldKeyOf(event)).second) || event.isAutoRepeat();
    flags |= repeated ? LPARAM{1} << 30 : 0;
    const TDispatch down = dispatch(window, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(key), flags, true);
    if (down == TDispatch::PreTranslated && input.translate) {
        // The pre-translation took the key but asked for its characters.
        for (const QChar unit : input.text) {
            if (unit.unicode() != 0x7F && IsWindow(window)) {
                dispatch(window, WM_CHAR, unit.unicode(), flags, true);
            }
        }
        return true;
    }
    if (down == TDispatch::PreTranslated || alt) {
        // A key the loop took is not translated into characters.
        return down != TDispatch::ReachedDefault;
    }
    bool toQt = down == TDispatch::ReachedDefault;
    for (const QChar unit : event.text()) {
        if (unit.unicode() == 0x7F || !IsWindow(window)) {
            continue;
        }
        toQt = dispatch(window, WM_CHAR, unit.unicode(), flags, true) == TDispatch::ReachedDefault && toQt;
    }
    return !toQt;
}

bool CEventBridge::focus(HWND window, QFocusEvent& event)
{
    // Opening a popup list does not move the focus as the window manager sees it.
    if (event.reason() == Qt::PopupFocusReason) {
        return false;
    }
    if (event.type() == QEvent::FocusIn) {
        const HWND previous = lastFocus();
        lastFocus() = window;
        SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    } else {
        SendMessageW(window, WM_KILLFOCUS, reinterpret_cast<WPARAM>(GetFocus()), 0);
    }
    return false; // Qt keeps its own focus state
}

bool CEventBridge::paint(HWND window, QPaintEvent& event)
{
    auto record = WinWnd::FindRecord(window);
    record->paintEvent = &event;
    record->paintedByDefault = false;
    dispatch(window, WM_PAINT, 0, 0, false);
    if (IsWindow(window) && WinQt::HasWindowOverlay(window)) {
        if (!record->painter) {
            record->painter = std::make_unique<QPainter>(record->widget.data());
        }
        WinQt::PaintWindowOverlay(window, *record->painter);
    }
    record->painter.reset();
    record->paintEvent = nullptr;
    return true; // the handler or the default painted
}

bool CEventBridge::close(HWND window, QCloseEvent& event)
{
    const bool accepted = dispatch(window, WM_CLOSE, 0, 0, false) == TDispatch::ReachedDefault || !IsWindow(window);
    event.setAccepted(accepted);
    return true;
}

CEventBridge* bridge()
{
    static CEventBridge* instance = nullptr;
    if (instance == nullptr) {
        instance = new CEventBridge();
        instance->watchApplication();
        static CSurfaceHost host;
        WinQt::SetWindowSurfaceHost(&host);
    }
    return instance;
}

} // namespace

namespace WinWnd {

void WatchWidget(HWND window, QWidget* widget)
{
    RegisterWidget(window, widget);
    widget->setMouseTracking(true);
    widget->installEventFilter(bridge());
}

void WatchViewport(HWND window, QWidget* viewport)
{
    RegisterWidget(window, viewport);
    viewport->installEventFilter(bridge());
}

bool DispatchKeyEvent(HWND window, QKeyEvent& event)
{
    return bridge()->keys(window, event);
}

bool ReachDefault(HWND window, UINT message)
{
    if (frames().empty()) {
        return false;
    }
    CEventFrame* frame = frames().back();
    if (frame->window != window || frame->message != message || frame->reachedDefault) {
        return false;
    }
    frame->reachedDefault = true;
    return true;
}

void PaintByDefault(CWindowRecord& record)
{
    // The default draws first; a painter already begun would clash with it.
    if (record.paintEvent == nullptr || record.paintedByDefault || record.painter || record.widget == nullptr) {
        return;
    }
    record.paintedByDefault = true;
    // The widget's own handling, past the event filters (this one among them).
    static_cast<QObject*>(record.widget)->event(record.paintEvent);
}

} // namespace WinWnd

namespace WinQt {

UINT ShortcutOverrideMessage()
{
    static const UINT message = RegisterWindowMessageW(u"WinQtShortcutOverride");
    return message;
}

void SetPreTranslateHook(bool (*hook)(MSG* message))
{
    preTranslateHook() = hook;
}

} // namespace WinQt

// ----- Focus and capture --------------------------------------------------------------

namespace {

// The window of a widget or of its nearest ancestor that is one.
HWND enclosingWindow(const QWidget* widget)
{
    for (; widget != nullptr; widget = widget->parentWidget()) {
        if (HWND window = WinQt::WindowOf(widget); WinWnd::RecordOf(window) != nullptr) {
            return window;
        }
    }
    return nullptr;
}

} // namespace

HWND SetFocus(HWND window)
{
    const HWND previous = GetFocus();
    if (window == nullptr) {
        if (QWidget* focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
        return previous;
    }
    QWidget* widget = WinQt::WidgetOf(window);
    if (widget == nullptr) {
        return nullptr;
    }
    widget->setFocus(Qt::OtherFocusReason);
    return previous;
}

HWND GetFocus()
{
    return qApp == nullptr ? nullptr : enclosingWindow(QApplication::focusWidget());
}

HWND GetActiveWindow()
{
    return qApp == nullptr ? nullptr : enclosingWindow(QApplication::activeWindow());
}

HWND SetCapture(HWND window)
{
    const HWND previous = captured();
    QWidget* widget = WinQt::WidgetOf(window);
    if (widget == nullptr) {
        return previous;
    }
    if (previous != window && IsWindow(previous)) {
        SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    }
    widget->grabMouse();
    captured() = window;
    return previous;
}

BOOL ReleaseCapture()
{
    const HWND previous = captured();
    captured() = nullptr;
    if (QWidget* widget = WinQt::WidgetOf(previous)) {
        widget->releaseMouse();
        SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture()
{
    return IsWindow(captured()) ? captured() : nullptr;
}

// ----- Cursor and keyboard --------------------------------------------------------------

BOOL GetCursorPos(LPPOINT point)
{
    if (point == nullptr || qGuiApp == nullptr) {
        return FALSE;
    }
    const QPoint at = QCursor::pos();
    *point = POINT{at.x(), at.y()};
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    if (qGuiApp == nullptr) {
        return FALSE;
    }
    QCursor::setPos(x, y);
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    static HCURSOR current = nullptr;
    const HCURSOR previous = current;
    current = cursor;
    HWND window = GetCapture();
    if (window == nullptr && qApp != nullptr) {
        window = enclosingWindow(QApplication::widgetAt(QCursor::pos()));
    }
    if (QWidget* widget = WinQt::WidgetOf(window)) {
        if (cursor == nullptr) {
            widget->unsetCursor();
        } else {
            widget->setCursor(WinQt::ToQCursor(cursor));
        }
    }
    return previous;
}

WPARAM GetMessageModifiers()
{
    return currentInput() == nullptr ? 0 : currentInput()->modifiers;
}

BOOL TranslateMessage(const MSG* message)
{
    CInputEvent* input = currentInput();
    if (message == nullptr || input == nullptr || input->window == nullptr ||
        (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN) || message->hwnd != input->window ||
        message->wParam != input->key) {
        return FALSE;
    }
    const bool makesCharacters = std::any_of(input->text.begin(), input->text.end(),
        [](QChar unit) { return unit.unicode() != 0x7F; });
    if (!makesCharacters) {
        return FALSE;
    }
    input->translate = true;
    return TRUE;
}

SHORT GetKeyState(int virtualKey)
{
    if (qGuiApp == nullptr) {
        return 0;
    }
    const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    bool down = false;
    switch (virtualKey) {
    case VK_SHIFT: down = (modifiers & Qt::ShiftModifier) != 0; break;
    case VK_CONTROL: down = (modifiers & Qt::ControlModifier) != 0; break;
    case VK_MENU: down = (modifiers & Qt::AltModifier) != 0; break;
    case VK_LBUTTON: down = (buttons & Qt::LeftButton) != 0; break;
    case VK_RBUTTON: down = (buttons & Qt::RightButton) != 0; break;
    case VK_MBUTTON: down = (buttons & Qt::MiddleButton) != 0; break;
    default: break;
    }
    return down ? static_cast<SHORT>(0x8000) : 0;
}
