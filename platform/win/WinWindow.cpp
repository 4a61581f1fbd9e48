// Window records and classes, creation and destruction, messages, and the
// window functions that act on a window's widget.
#include "WindowPrivate.h"

#include "GdiPrivate.h"
#include "GdiQt.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <map>
#include <unordered_map>

namespace {

// The Win32 error numbers under their Win32 names; callers read them back through GetLastError
// after a call below has failed.
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

// The state shared by all functions here. Records are held by shared_ptr so that a caller can keep
// one alive past its window's end. Classes sit behind unique_ptr because records and GetClassInfoW
// keep pointers into them, and those must stay valid when the vector grows. The widgets map leads
// from a widget, inner ones included, back to its window.
struct CRegistry {
    std::unordered_map<HWND, std::shared_ptr<WinWnd::CWindowRecord>> records;
    QHash<const QObject*, HWND> widgets;
    std::vector<std::unique_ptr<WinWnd::CWindowClass>> classes;
    // Counted up and not handed out again, so a stale handle is simply not found, and comparing
    // two handles tells which window was made first.
    std::uintptr_t nextHandle = 0x10000;
    void (*creationHook)(HWND) = nullptr;
};

// Built on first use and deliberately not deleted: a widget destroyed late in the shutdown still
// calls forget, which needs the registry to exist.
CRegistry& registry()
{
    static auto* instance = new CRegistry();
    return *instance;
}

// Widgets can only be made under a QApplication; the cast also fails for a missing application and
// for a console or plain GUI one.
bool haveWidgets()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// The factory for classes added with RegisterClassW. It ignores the creation data because
// CreateWindowExW sets geometry, flags and title itself.
QWidget* makePlainWidget(const CREATESTRUCTW&, QWidget* parent)
{
    return new QWidget(parent);
}

// Tells every window, in the order they were made, that the fonts on offer changed.
void broadcastFontChange()
{
    // The handles are copied first because a WM_FONTCHANGE handler may create or destroy windows,
    // which would invalidate an iteration over the map.
    std::vector<HWND> windows;
    for (const auto& entry : registry().records) {
        windows.push_back(entry.first);
    }
    // The map has no order of its own; since handles are counted up, sorting them gives the order
    // of creation.
    std::sort(windows.begin(), windows.end());
    for (HWND window : windows) {
        // An earlier receiver may have destroyed this window.
        if (IsWindow(window)) {
            SendMessageW(window, WM_FONTCHANGE, 0, 0);
        }
    }
}

// Font changes (an application font added or removed, a change of the
// desktop's fonts) come from Qt's font database.
void watchFontChanges()
{
    // Runs for each new window but connects once per application. The QPointer becomes null when
    // the application goes, so a later application is connected again.
    static QPointer<QGuiApplication> watched;
    if (qGuiApp == nullptr || watched == qGuiApp) {
        return;
    }
    watched = qGuiApp;
    QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, &broadcastFontChange);
}

// Called by FindClass while the class list is empty. Each function returns a filled class
// description, which is moved to the heap to get a lasting address.
void registerBuiltInClasses(CRegistry& r)
{
    for (auto make : {WinWnd::EditClass, WinWnd::ButtonClass, WinWnd::StaticClass, WinWnd::ComboBoxClass,
             WinWnd::ListBoxClass, WinWnd::ListViewClass, WinWnd::ToolBarClass, WinWnd::DialogClass,
             WinWnd::DatePickerClass, WinWnd::RichEditClass, WinWnd::UpDownClass, WinWnd::ProgressClass}) {
        r.classes.push_back(std::make_unique<WinWnd::CWindowClass>(make()));
    }
}

// Top-level windows: a popup tool window takes neither focus nor activation; a
// window with a caption is a dialog or a main window.
Qt::WindowFlags topLevelFlags(DWORD style, DWORD exStyle)
{
    // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so both are compared: a window
    // with WS_BORDER alone has no title bar and falls through to the frameless kinds.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        return (style & WS_POPUP) != 0 ? Qt::Dialog : Qt::Window;
    }
    if ((exStyle & WS_EX_TOOLWINDOW) != 0) {
        return Qt::ToolTip | Qt::FramelessWindowHint;
    }
    return Qt::Window | Qt::FramelessWindowHint;
}

// Leaves the list as it is when the window is not in it, so forget can call it for children and
// owned without knowing which one holds the window.
void removeFrom(std::vector<HWND>& list, HWND window)
{
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
}

// Drops the record of a window whose widget is gone or that was destroyed.
void forget(HWND window)
{
    CRegistry& r = registry();
    auto found = r.records.find(window);
    // A second call is normal: sendNcDestroy forgets the window, and the widget's destroyed signal
    // calls again later.
    if (found == r.records.end()) {
        return;
    }
    // The local reference keeps the record usable after the erase. Erasing first means that the
    // calls below already find the handle invalid.
    std::shared_ptr<WinWnd::CWindowRecord> record = found->second;
    r.records.erase(found);
    for (const QObject* widget : record->watched) {
        // An entry is removed only if it still leads to this window; the widget may have been
        // registered for another one since.
        if (r.widgets.value(widget) == window) {
            r.widgets.remove(widget);
        }
    }
    if (WinWnd::CWindowRecord* parent = WinWnd::RecordOf(record->parent)) {
        removeFrom(parent->children, window);
        removeFrom(parent->owned, window);
    }
    WinWnd::KillWindowTimers(window);
    WinQt::DiscardWindowOverlay(window);
    // Ends the nested event loop of a modal window, which would otherwise go on running for a
    // window that no longer exists.
    if (record->modalLoop != nullptr) {
        record->modalLoop->quit();
    }
}

// Sends WM_DESTROY from the top down, parent before children, while all the records still exist.
// The record is looked up after the message and its child list copied, because handlers may
// destroy windows in between.
void sendDestroy(HWND window)
{
    SendMessageW(window, WM_DESTROY, 0, 0);
    if (WinWnd::CWindowRecord* record = WinWnd::RecordOf(window)) {
        const std::vector<HWND> children = record->children;
        for (HWND child : children) {
            sendDestroy(child);
        }
    }
}

// Sends WM_NCDESTROY from the bottom up and forgets each window right after its own message, so a
// parent still has its record when its children get their last one.
void sendNcDestroy(HWND window, QWidget* root)
{
    auto record = WinWnd::FindRecord(window);
    if (!record) {
        return;
    }
    // A copy, because forget takes each child out of this very list.
    const std::vector<HWND> children = record->children;
    for (HWND child : children) {
        sendNcDestroy(child, root);
    }
    SendMessageW(window, WM_NCDESTROY, 0, 0);
    forget(window);
    // Widgets inside the root go with it; any other is deleted on its own.
    if (QWidget* widget = record->widget; widget != nullptr && widget != root && !root->isAncestorOf(widget)) {
        // Hidden at once, since deleteLater takes effect only when control is back in the event
        // loop.
        widget->hide();
        widget->deleteLater();
    }
}

// Posted messages travel as events to one receiver.
class CPostedMessage : public QEvent {
public:
    // The static makes the registration happen once; each call of registerEventType would hand out
    // a new number, and the receiver would not recognise the events.
    static QEvent::Type Kind()
    {
        static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }
    CPostedMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(Kind()), window(window), message(message), wParam(wParam), lParam(lParam)
    {
    }
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Turns posted events back into direct calls of the window procedure. The window is checked at
// delivery because it may have been destroyed since the post; as handles are not reused, the
// message cannot reach a different window instead.
class CPostReceiver : public QObject {
protected:
    void customEvent(QEvent* event) override
    {
        if (event->type() == CPostedMessage::Kind()) {
            auto* posted = static_cast<CPostedMessage*>(event);
            if (IsWindow(posted->window)) {
                SendMessageW(posted->window, posted->message, posted->wParam, posted->lParam);
            }
        }
    }
};

// The first post may come from another thread, while an event runs in the thread its receiver
// lives in. The receiver is therefore moved to the application's thread, so that posted messages
// are handled there.
QObject* postReceiver()
{
    static QPointer<QObject> receiver;
    if (receiver == nullptr) {
        receiver = new CPostReceiver();
        receiver->moveToThread(QCoreApplication::instance()->thread());
    }
    return receiver;
}

// A handle of a font for the widget's font, kept for the process.
HFONT fontHandleOf(const QFont& font)
{
    // Keyed by QFont::key, so equal fonts share one handle and repeated WM_GETFONT calls do not
    // create a new font each time.
    static std::map<QString, HFONT> fonts;
    const QString key = font.key();
    auto found = fonts.find(key);
    if (found != fonts.end()) {
        return found->second;
    }
    const LOGFONTW log = WinQt::LogFontOf(font);
    HFONT handle = CreateFontIndirectW(&log);
    // The handle is shared by every window with an equal font and stays in the map, so it is
    // marked as a stock object and not as one that belongs to a caller.
    WinGdi::FindObject(handle)->stock = true;
    fonts.emplace(key, handle);
    return handle;
}

// Describes the window itself as the item help is wanted for. When the default handling passes
// WM_HELP up to the parents, hItemHandle and iCtrlId still name the window where F1 was pressed.
void sendHelp(HWND window)
{
    HELPINFO help{};
    help.cbSize = sizeof help;
    help.iContextType = HELPINFO_WINDOW;
    help.iCtrlId = GetDlgCtrlID(window);
    help.hItemHandle = window;
    GetCursorPos(&help.MousePos);
    SendMessageW(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
}

} // namespace

namespace WinWnd {

// Finds a class by name without regard to case, so "edit" and "EDIT" are the same. The first
// lookup also registers the built-in classes. Code that adds a class must therefore call this
// first: a class pushed onto an empty list would keep the built-in ones from being registered at
// all.
const CWindowClass* FindClass(const std::u16string& name)
{
    CRegistry& r = registry();
    if (r.classes.empty()) {
        registerBuiltInClasses(r);
    }
    const QString wanted = QString::fromStdU16String(name);
    for (const auto& c : r.classes) {
        if (QString::fromStdU16String(c->name).compare(wanted, Qt::CaseInsensitive) == 0) {
            return c.get();
        }
    }
    return nullptr;
}

// For callers that send messages while they use the record: the shared reference keeps it alive
// even if a handler destroys the window.
std::shared_ptr<CWindowRecord> FindRecord(HWND window)
{
    CRegistry& r = registry();
    auto found = r.records.find(window);
    return found == r.records.end() ? nullptr : found->second;
}

// A bare pointer, valid only until the window is forgotten. Look it up again, or use FindRecord,
// when a message is sent in between.
CWindowRecord* RecordOf(HWND window)
{
    CRegistry& r = registry();
    auto found = r.records.find(window);
    return found == r.records.end() ? nullptr : found->second.get();
}

// Makes the record for a finished widget and links it into the registry. The record is entered
// before WatchWidget and the class's attach function run, so that both can look the handle up. No
// message is sent from here; WM_CREATE is left to the caller.
HWND NewWindow(const CWindowClass& windowClass, QWidget* widget, HWND parent, int id, DWORD style, DWORD exStyle,
    const KV::CUnicodeString& text)
{
    CRegistry& r = registry();
    auto record = std::make_shared<CWindowRecord>();
    record->handle = reinterpret_cast<HWND>(r.nextHandle++);
    record->widget = widget;
    record->windowClass = &windowClass;
    // Copied from the class, so that replacing it through GWLP_WNDPROC affects this window alone.
    record->procedure = windowClass.procedure;
    record->parent = parent;
    record->id = id;
    record->style = style;
    record->exStyle = exStyle;
    record->text = text;
    const HWND window = record->handle;
    r.records.emplace(window, record);
    // A child goes into the parent's children, any other window into its owned list. The two are
    // destroyed differently: owned windows get a DestroyWindow of their own, children are visited
    // as part of their parent.
    if (CWindowRecord* parentRecord = RecordOf(parent)) {
        ((style & WS_CHILD) != 0 ? parentRecord->children : parentRecord->owned).push_back(window);
    }
    WatchWidget(window, widget);
    watchFontChanges();
    // A widget can also die without DestroyWindow, for instance together with its Qt parent. The
    // record is then dropped without WM_DESTROY or WM_NCDESTROY. The handler captures the handle
    // and not the record, which it would otherwise keep alive.
    QObject::connect(widget, &QObject::destroyed, [window] { forget(window); });
    if (windowClass.attach != nullptr) {
        windowClass.attach(window, widget);
    }
    return window;
}

// Has to come after NewWindow, as the hook is given a handle it can use; CreateWindowExW calls it
// before WM_CREATE.
void RunCreationHook(HWND window)
{
    if (registry().creationHook != nullptr) {
        registry().creationHook(window);
    }
}

// Enters the widget in both directions: the map answers WindowOf, the record's watched list lets
// forget remove the entries without searching the map. Several widgets may lead to the same
// window.
void RegisterWidget(HWND window, const QObject* widget)
{
    registry().widgets.insert(widget, window);
    if (CWindowRecord* record = RecordOf(window)) {
        record->watched.push_back(widget);
    }
}

// Sends WM_COMMAND with the id in the low word and the code in the high word: id 100 with code 3
// gives 0x00030064. Nothing is sent while a CQuiet holds the control or when it has no parent.
void NotifyParent(HWND control, WORD code)
{
    CWindowRecord* record = RecordOf(control);
    if (record == nullptr || record->quiet > 0 || record->parent == nullptr) {
        return;
    }
    SendMessageW(record->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(record->id), code),
        reinterpret_cast<LPARAM>(control));
}

// The WM_NOTIFY form: fills in the header and returns the parent's answer, or 0 when nothing was
// sent. The header may be the first member of a larger structure, as the parent gets its address
// in lParam.
LRESULT NotifyParent(HWND control, UINT code, NMHDR& header)
{
    CWindowRecord* record = RecordOf(control);
    if (record == nullptr || record->quiet > 0 || record->parent == nullptr) {
        return 0;
    }
    header.hwndFrom = control;
    header.idFrom = static_cast<UINT_PTR>(record->id);
    header.code = code;
    return SendMessageW(record->parent, WM_NOTIFY, static_cast<WPARAM>(record->id), reinterpret_cast<LPARAM>(&header));
}

// Silences both NotifyParent functions for a scope. It is a counter and not a flag, so nested
// scopes work: only the outermost one's end lets notifications through again. Holding the record
// by shared_ptr lets the destructor count down even if the window was destroyed meanwhile.
CQuiet::CQuiet(HWND control) : record(FindRecord(control))
{
    if (record) {
        ++record->quiet;
    }
}

CQuiet::~CQuiet()
{
    if (record) {
        --record->quiet;
    }
}

KV::CUnicodeString TextOf(LPARAM text)
{
    return KV::CUnicodeString(reinterpret_cast<LPCWSTR>(text));
}

QString QTextOf(LPCWSTR text)
{
    return text == nullptr ? QString() : QString::fromUtf16(text);
}

// The size counts the terminating zero, and the result does not. "Hello" into a buffer of 4 gives
// min(5, 3) = 3: "Hel" and a zero are written and 3 is returned.
int CopyText(const QString& text, LPWSTR buffer, int size)
{
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    const int count = std::min(static_cast<int>(text.size()), size - 1);
    std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), count, buffer);
    buffer[count] = 0;
    return count;
}

} // namespace WinWnd

using WinWnd::CWindowRecord;
using WinWnd::FindRecord;
using WinWnd::RecordOf;

// ----- Classes ----------------------------------------------------------------------

ATOM RegisterClassW(const WNDCLASSW* windowClass)
{
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr || windowClass->lpfnWndProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string name(windowClass->lpszClassName);
    // This lookup also brings in the built-in classes, so their names are taken before the first
    // application class is added.
    if (WinWnd::FindClass(name) != nullptr) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto added = std::make_unique<WinWnd::CWindowClass>();
    added->name = name;
    added->style = windowClass->style;
    added->procedure = windowClass->lpfnWndProc;
    added->cursor = windowClass->hCursor;
    added->background = windowClass->hbrBackground;
    added->make = makePlainWidget;
    registry().classes.push_back(std::move(added));
    // Derived from the number of classes after the addition. With the twelve built-in ones
    // present, the first added class gets 0xC000 + 13 = 0xC00D. Classes are not removed here, so
    // no number comes twice, and 0 remains the sign of failure.
    return static_cast<ATOM>(0xC000 + registry().classes.size());
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR className, WNDCLASSW* windowClass)
{
    const WinWnd::CWindowClass* found = className == nullptr ? nullptr : WinWnd::FindClass(className);
    if (found == nullptr || windowClass == nullptr) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    *windowClass = WNDCLASSW{};
    windowClass->style = found->style;
    // A caller can register a class of its own around this procedure and hand messages on through
    // CallWindowProcW.
    windowClass->lpfnWndProc = found->procedure;
    windowClass->hCursor = found->cursor;
    windowClass->hbrBackground = found->background;
    // Points into the registered class and is not a copy; it stays valid because the class keeps
    // its place on the heap.
    windowClass->lpszClassName = found->name.c_str();
    return TRUE;
}

int GetClassNameW(HWND window, LPWSTR name, int size)
{
    CWindowRecord* record = RecordOf(window);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return WinWnd::CopyText(QString::fromStdU16String(record->windowClass->name), name, size);
}

namespace WinQt {

// The first registration of a name wins: a repeated one, or one with a built-in class's name, is
// ignored without an error. Unlike RegisterClassW it takes the factory that makes the widget.
void RegisterWidgetClass(LPCWSTR className, WNDPROC procedure, TWidgetFactory factory)
{
    if (WinWnd::FindClass(className) != nullptr) {
        return;
    }
    auto added = std::make_unique<WinWnd::CWindowClass>();
    added->name = className;
    added->procedure = procedure;
    added->make = factory;
    registry().classes.push_back(std::move(added));
}

void SetWindowCreationHook(void (*hook)(HWND window))
{
    registry().creationHook = hook;
}

// Null both for an unknown handle and for a record that has no widget any more, so callers need
// only one check.
QWidget* WidgetOf(HWND window)
{
    CWindowRecord* record = RecordOf(window);
    return record == nullptr ? nullptr : record->widget.data();
}

HWND WindowOf(const QWidget* widget)
{
    return registry().widgets.value(widget, nullptr);
}

} // namespace WinQt

// ----- Creation and destruction ------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
    int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID parameter)
{
    const WinWnd::CWindowClass* windowClass = className == nullptr ? nullptr : WinWnd::FindClass(className);
    if (windowClass == nullptr) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    QWidget* parentWidget = WinQt::WidgetOf(parent);
    // A child cannot exist without a parent widget to live in; a top-level window may go without
    // an owner.
    if (!haveWidgets() || ((style & WS_CHILD) != 0 && parentWidget == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Initialised in the structure's member order, which puts height before width and y before x.
    CREATESTRUCTW create{parameter, instance, menuOrId, parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    // A top-level window stays on top of its owner's window.
    if ((style & WS_CHILD) == 0 && parentWidget != nullptr) {
        parentWidget = parentWidget->window();
    }
    QWidget* widget = windowClass->make(create, parentWidget);
    // The window flags make the widget a window of its own; without them Qt would embed a widget
    // that has an owner in the owner's window.
    if ((style & WS_CHILD) == 0) {
        widget->setWindowFlags(widget->windowFlags() | topLevelFlags(style, exStyle));
        widget->setWindowTitle(WinWnd::QTextOf(windowName));
    }
    // CW_USEDEFAULT in either x or width leaves both place and size to Qt. All this is set before
    // the window has a handle, so its procedure hears nothing of it before WM_CREATE.
    if (x != CW_USEDEFAULT && width != CW_USEDEFAULT) {
        widget->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
    }
    widget->setEnabled((style & WS_DISABLED) == 0);
    // The menu parameter has two meanings: for a child it carries the control's id, for any other
    // window a menu, which gives no id.
    const int id = (style & WS_CHILD) != 0 ? static_cast<int>(reinterpret_cast<std::intptr_t>(menuOrId)) : 0;
    // WS_VISIBLE is left out of the stored style because visibility is read from the widget, and
    // the window is not shown until WM_CREATE has succeeded.
    HWND window = WinWnd::NewWindow(*windowClass, widget, parent, id, style & ~WS_VISIBLE, exStyle,
        KV::CUnicodeString(windowName));
    WinWnd::RunCreationHook(window);
    // Answering -1 refuses the creation: the window is taken down again and the caller gets null.
    if (SendMessageW(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    // The handler of WM_CREATE may have destroyed the window without returning -1, and showing it
    // sends further messages; hence the check here and again for the result.
    if (IsWindow(window) && (style & WS_VISIBLE) != 0) {
        ShowWindow(window, SW_SHOW);
    }
    return IsWindow(window) ? window : nullptr;
}

// Destroys in a fixed order: owned windows, then WM_DESTROY from the window down to its children,
// then WM_NCDESTROY from the children up, and the widget last. The shared reference keeps the
// record through all of it, although sendNcDestroy takes it out of the registry.
BOOL DestroyWindow(HWND window)
{
    auto record = FindRecord(window);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A handler of WM_DESTROY may call DestroyWindow again; the mark ends that call with success
    // and keeps the messages from being sent twice.
    if (record->destroying) {
        return TRUE;
    }
    record->destroying = true;
    // Owned windows go first, as the window manager destroys them with their owner.
    const std::vector<HWND> owned = record->owned;
    for (HWND o : owned) {
        DestroyWindow(o);
    }
    QWidget* root = record->widget;
    if (root != nullptr) {
        root->hide();
    }
    sendDestroy(window);
    sendNcDestroy(window, root);
    if (root != nullptr) {
        // Not deleted directly, because this call may come from inside one of the widget's own
        // events, such as the one behind WM_CLOSE.
        root->deleteLater();
    }
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    return RecordOf(window) != nullptr;
}

// ----- Messages ---------------------------------------------------------------------

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Calls the procedure directly and returns its answer. The shared reference matters because
    // the procedure may destroy its own window, as the default WM_CLOSE does.
    auto record = FindRecord(window);
    if (!record || record->procedure == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return record->procedure(window, message, wParam, lParam);
}

// Only for existing windows; a null handle is refused. Qt owns the event once it is posted and
// deletes it after delivery. A pointer in wParam or lParam is passed as it is, so what it points
// to must live until then.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(window) || QCoreApplication::instance() == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    QCoreApplication::postEvent(postReceiver(), new CPostedMessage(window, message, wParam, lParam));
    return TRUE;
}

// Calls the given procedure and not the one in the record. A replacement procedure can thus pass
// messages to its predecessor without being called again itself.
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return procedure == nullptr ? 0 : procedure(window, message, wParam, lParam);
}

// Queued, because QCoreApplication::exit has no effect unless an event loop is running: a quit
// asked for before the main loop starts is carried out once it does.
void PostQuitMessage(int exitCode)
{
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            application, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
    }
}

UINT RegisterWindowMessageW(LPCWSTR name)
{
    if (name == nullptr || name[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Names are atoms: the same name in any case is the same message.
    static std::map<QString, UINT> messages;
    const QString key = QString::fromUtf16(name).toCaseFolded();
    auto found = messages.find(key);
    if (found != messages.end()) {
        return found->second;
    }
    // Numbers follow the order of first registration: the first name gets 0xC000, the second
    // 0xC001.
    const UINT number = 0xC000 + static_cast<UINT>(messages.size());
    messages.emplace(key, number);
    return number;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WinWnd::ReachDefault(window, message);
    // Looked up after ReachDefault, so that a window which is gone by then is noticed.
    auto record = FindRecord(window);
    if (!record) {
        return 0;
    }
    switch (message) {
    case WM_SETTEXT:
        // The record's text is what WM_GETTEXT and WM_GETTEXTLENGTH answer from. Only a top-level
        // widget is updated here, through its title; a child's widget is left as it is.
        record->text = WinWnd::TextOf(lParam);
        if (record->widget != nullptr && !record->IsChild()) {
            record->widget->setWindowTitle(record->text.ToQString());
        }
        return TRUE;
    case WM_GETTEXT:
        return WinWnd::CopyText(record->text.ToQString(), reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
        return record->text.Length();
    case WM_SETFONT: {
        // The handle is remembered whatever it is, but the widget's font changes only when
        // GetObjectW fills a whole LOGFONTW; for a null handle the widget keeps its font.
        record->font = reinterpret_cast<HFONT>(wParam);
        LOGFONTW log{};
        if (record->widget != nullptr && GetObjectW(record->font, sizeof log, &log) == static_cast<int>(sizeof log)) {
            record->widget->setFont(WinQt::FontOf(log));
        }
        return 0;
    }
    case WM_GETFONT:
        // Without a WM_SETFONT the answer is a handle made from the widget's own font, so that a
        // caller measuring text gets the font really in use.
        if (record->font == nullptr && record->widget != nullptr) {
            return reinterpret_cast<LRESULT>(fontHandleOf(record->widget->font()));
        }
        return reinterpret_cast<LRESULT>(record->font);
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_HELP:
        // A child's help request goes on to its parent.
        if (record->IsChild() && record->parent != nullptr) {
            // Goes through the parent's procedure, so each ancestor can answer in turn; the climb
            // ends with TRUE at a window that is no child.
            return SendMessageW(record->parent, WM_HELP, wParam, lParam);
        }
        return TRUE;
    case WM_KEYDOWN:
        if (wParam == static_cast<WPARAM>(VK_F1)) {
            sendHelp(window);
        }
        return 0;
    case WM_PAINT:
        WinWnd::PaintByDefault(*record);
        return 0;
    case WM_GETDLGCODE:
        return 0;
    default:
        return 0;
    }
}

// ----- Window values ---------------------------------------------------------------

LONG_PTR GetWindowLongPtrW(HWND window, int index)
{
    CWindowRecord* record = RecordOf(window);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(record->procedure);
    case GWLP_ID:
        return record->id;
    case GWL_STYLE: {
        // These two bits are not kept in the record but worked out from the widget, so they are
        // also right after Qt code has shown or disabled it.
        DWORD style = record->style & ~(WS_VISIBLE | WS_DISABLED);
        if (record->widget != nullptr) {
            // isHidden looks at the window's own state: a child shown inside a hidden dialog still
            // has WS_VISIBLE, although IsWindowVisible says no.
            style |= record->widget->isHidden() ? 0 : WS_VISIBLE;
            // WA_ForceDisabled marks a widget disabled by itself; one that is grey only because
            // its parent is disabled does not count.
            style |= record->widget->testAttribute(Qt::WA_ForceDisabled) ? WS_DISABLED : 0;
        }
        return static_cast<LONG_PTR>(style);
    }
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(record->exStyle);
    case GWLP_USERDATA:
        return record->userData;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value)
{
    CWindowRecord* record = RecordOf(window);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Read before the change and through the getter, so that a previous style includes the current
    // WS_VISIBLE and WS_DISABLED bits for the comparison below.
    const LONG_PTR previous = GetWindowLongPtrW(window, index);
    switch (index) {
    case GWLP_WNDPROC:
        record->procedure = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_ID:
        record->id = static_cast<int>(value);
        break;
    case GWL_STYLE: {
        const auto style = static_cast<DWORD>(value);
        record->style = style & ~(WS_VISIBLE | WS_DISABLED);
        // The exclusive or leaves the bits that differ. If the previous style had WS_VISIBLE and
        // the new one has not, the bit is set in the result and the window is hidden; an unchanged
        // bit causes no call and no message.
        if (((style ^ static_cast<DWORD>(previous)) & WS_DISABLED) != 0) {
            EnableWindow(window, (style & WS_DISABLED) == 0);
        }
        if (((style ^ static_cast<DWORD>(previous)) & WS_VISIBLE) != 0) {
            ShowWindow(window, (style & WS_VISIBLE) != 0 ? SW_SHOWNA : SW_HIDE);
        }
        break;
    }
    case GWL_EXSTYLE:
        record->exStyle = static_cast<DWORD>(value);
        break;
    case GWLP_USERDATA:
        record->userData = value;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Sent after the new value is stored, so a handler that reads the style sees the new one, and
    // only if the value really changed.
    if ((index == GWL_STYLE || index == GWL_EXSTYLE) && previous != value) {
        STYLESTRUCT change{static_cast<DWORD>(previous), static_cast<DWORD>(value)};
        SendMessageW(window, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
    }
    return previous;
}

// ----- Relations --------------------------------------------------------------------

HWND GetParent(HWND window)
{
    CWindowRecord* record = RecordOf(window);
    if (record == nullptr) {
        return nullptr;
    }
    // The record keeps parent and owner in one field. An owner is reported only for a popup
    // window; for other top-level windows GetWindow with GW_OWNER gives it.
    return record->IsChild() || (record->style & WS_POPUP) != 0 ? record->parent : nullptr;
}

HWND GetAncestor(HWND window, UINT relation)
{
    CWindowRecord* record = RecordOf(window);
    if (record == nullptr) {
        return nullptr;
    }
    if (relation == GA_PARENT) {
        return record->IsChild() ? record->parent : nullptr;
    }
    HWND root = window;
    // Climbs while the window is a child and its parent still has a record; without the second
    // test a missing parent would be dereferenced on the next round. Relations other than
    // GA_PARENT all end up here.
    while (RecordOf(root)->IsChild() && RecordOf(RecordOf(root)->parent) != nullptr) {
        root = RecordOf(root)->parent;
    }
    return root;
}

// Follows the parents upwards at any depth but stops at the first window that is not a child, so
// an owned window does not count as its owner's descendant. A window is not its own child.
BOOL IsChild(HWND parent, HWND window)
{
    for (CWindowRecord* record = RecordOf(window); record != nullptr && record->IsChild();
         record = RecordOf(record->parent)) {
        if (record->parent == parent) {
            return TRUE;
        }
    }
    return FALSE;
}

HWND GetWindow(HWND window, UINT relation)
{
    CWindowRecord* record = RecordOf(window);
    if (record == nullptr) {
        return nullptr;
    }
    if (relation == GW_CHILD) {
        return record->children.empty() ? nullptr : record->children.front();
    }
    if (relation == GW_OWNER) {
        // The same field is the parent for a child and the owner for any other window, so a child
        // has no owner to report.
        return record->IsChild() ? nullptr : record->parent;
    }
    CWindowRecord* parent = RecordOf(record->parent);
    // The remaining relations are about siblings, which only a child with an existing parent has.
    if (parent == nullptr || !record->IsChild()) {
        return nullptr;
    }
    const std::vector<HWND>& siblings = parent->children;
    // The position in the parent's list, to which NewWindow appends. With three siblings the last
    // is at 2: there is no next one, as 2 + 1 is not below 3, and the previous one is at 1.
    const auto at = std::find(siblings.begin(), siblings.end(), window) - siblings.begin();
    switch (relation) {
    case GW_HWNDFIRST:
        return siblings.front();
    case GW_HWNDLAST:
        return siblings.back();
    case GW_HWNDNEXT:
        return at + 1 < static_cast<std::ptrdiff_t>(siblings.size()) ? siblings[at + 1] : nullptr;
    case GW_HWNDPREV:
        return at > 0 ? siblings[at - 1] : nullptr;
    default:
        return nullptr;
    }
}

int GetDlgCtrlID(HWND window)
{
    CWindowRecord* record = RecordOf(window);
    return record == nullptr ? 0 : record->id;
}

// Looks at direct children only, not at their children. If several share an id, the first in the
// list is returned.
HWND GetDlgItem(HWND dialog, int id)
{
    CWindowRecord* record = RecordOf(dialog);
    if (record == nullptr) {
        return nullptr;
    }
    for (HWND child : record->children) {
        if (RecordOf(child)->id == id) {
            return child;
        }
    }
    return nullptr;
}

// ----- Text ------------------------------------------------------------------------

int GetWindowTextW(HWND window, LPWSTR text, int size)
{
    // Emptied beforehand, so that the caller finds a valid empty string even if the window does
    // not exist or its procedure writes nothing.
    if (text != nullptr && size > 0) {
        text[0] = 0;
    }
    return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthW(HWND window)
{
    return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

// TRUE means that the window exists and was sent the text; the procedure's own answer is not
// passed on. A null text clears the window's text.
BOOL SetWindowTextW(HWND window, LPCWSTR text)
{
    if (!IsWindow(window)) {
        return FALSE;
    }
    SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text == nullptr ? u"" : text));
    return TRUE;
}

// ----- State ----------------------------------------------------------------------

BOOL EnableWindow(HWND window, BOOL enable)
{
    // The result is the earlier state, TRUE if the window was disabled, and not a sign of success.
    // Disabling an enabled window returns FALSE.
    auto record = FindRecord(window);
    if (!record || record->widget == nullptr) {
        return FALSE;
    }
    const bool wasDisabled = record->widget->testAttribute(Qt::WA_ForceDisabled);
    // Both sides mean "disabled", before and after; when they agree, nothing changes and no
    // WM_ENABLE is sent.
    if (wasDisabled == (enable == FALSE)) {
        return wasDisabled ? TRUE : FALSE;
    }
    record->widget->setEnabled(enable != FALSE);
    SendMessageW(window, WM_ENABLE, enable != FALSE ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window)
{
    CWindowRecord* record = RecordOf(window);
    return record != nullptr && record->widget != nullptr && !record->widget->testAttribute(Qt::WA_ForceDisabled);
}

BOOL ShowWindow(HWND window, int command)
{
    auto record = FindRecord(window);
    if (!record || record->widget == nullptr) {
        return FALSE;
    }
    const bool wasVisible = !record->widget->isHidden();
    const bool show = command != SW_HIDE;
    // WM_SHOWWINDOW announces a change from hidden to shown or back; maximizing a window that is
    // already shown does not send it.
    if (show != wasVisible) {
        SendMessageW(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    }
    // Read again after the message, because its handler may have destroyed the window.
    QWidget* widget = record->widget;
    if (widget == nullptr) {
        return wasVisible ? TRUE : FALSE;
    }
    switch (command) {
    case SW_HIDE:
        widget->hide();
        break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
        widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
        widget->show();
        break;
    case SW_SHOWMAXIMIZED:
        widget->showMaximized();
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        widget->showMinimized();
        break;
    case SW_RESTORE:
        widget->showNormal();
        break;
    default:
        widget->show();
        break;
    }
    return wasVisible ? TRUE : FALSE;
}

// True only if the parents are shown as well, unlike the WS_VISIBLE bit of GWL_STYLE.
BOOL IsWindowVisible(HWND window)
{
    CWindowRecord* record = RecordOf(window);
    return record != nullptr && record->widget != nullptr && record->widget->isVisible();
}

// ----- Position -----------------------------------------------------------------------

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    auto record = FindRecord(window);
    if (!record || record->widget == nullptr) {
        return FALSE;
    }
    // The window may change the place or size it is given before it moves.
    WINDOWPOS position{window, insertAfter, x, y, width, height, flags};
    SendMessageW(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position));
    // A handler of WM_WINDOWPOSCHANGING may have destroyed the window.
    if (!IsWindow(window) || record->widget == nullptr) {
        return FALSE;
    }
    QWidget* widget = record->widget;
    // A top-level window that moves is placed by setGeometry in one step, keeping its present size
    // under SWP_NOSIZE. Children, and windows that are only resized, take the other branch, where
    // place and size are handled apart.
    if ((flags & SWP_NOMOVE) == 0 && widget->isWindow()) {
        // GetWindowRect gives a top-level window's client origin; QWidget::move
        // would place its frame there, and every stored and restored place
        // would creep down by the title bar.
        const int cx = (flags & SWP_NOSIZE) == 0 ? std::max(position.cx, 0) : widget->width();
        const int cy = (flags & SWP_NOSIZE) == 0 ? std::max(position.cy, 0) : widget->height();
        widget->setGeometry(position.x, position.y, cx, cy);
    } else {
        if ((flags & SWP_NOMOVE) == 0) {
            widget->move(position.x, position.y);
        }
        if ((flags & SWP_NOSIZE) == 0) {
            widget->resize(std::max(position.cx, 0), std::max(position.cy, 0));
        }
    }
    // HWND_TOP is the null handle, so passing null also raises the window unless SWP_NOZORDER is
    // given.
    if ((flags & SWP_NOZORDER) == 0 && insertAfter == HWND_TOP) {
        widget->raise();
    }
    if ((flags & SWP_SHOWWINDOW) != 0) {
        ShowWindow(window, (flags & SWP_NOACTIVATE) != 0 ? SW_SHOWNA : SW_SHOW);
    } else if ((flags & SWP_HIDEWINDOW) != 0) {
        ShowWindow(window, SW_HIDE);
    }
    // Sent last, when place, size and visibility are settled. ShowWindow sends messages of its
    // own, so the window may be gone by now.
    if (IsWindow(window)) {
        SendMessageW(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
    }
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    // Without SWP_NOZORDER the null handle would mean HWND_TOP, and each move would raise the
    // window.
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | (repaint ? 0 : SWP_NOREDRAW));
}

// Right and bottom lie just outside: a widget of 200 by 80 at (100, 50) gives {100, 50, 300, 130}.
// The title bar and frame of a top-level window are not included, which matches the way
// SetWindowPos places it.
BOOL GetWindowRect(HWND window, LPRECT rect)
{
    QWidget* widget = WinQt::WidgetOf(window);
    if (widget == nullptr || rect == nullptr) {
        return FALSE;
    }
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    *rect = RECT{origin.x(), origin.y(), origin.x() + widget->width(), origin.y() + widget->height()};
    return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect)
{
    QWidget* widget = WinQt::WidgetOf(window);
    if (widget == nullptr || rect == nullptr) {
        return FALSE;
    }
    *rect = RECT{0, 0, widget->width(), widget->height()};
    // A list view's client area leaves out its frame and scroll bars, as in
    // Win32, so that columns sized to it fit without a horizontal scroll bar.
    const CWindowRecord* record = RecordOf(window);
    auto* area = qobject_cast<QAbstractScrollArea*>(widget);
    if (area != nullptr && record != nullptr && record->windowClass != nullptr
        && record->windowClass->name == u"SysListView32") {
        // For example, a width of 300 with a frame of 1 and a vertical bar 16 wide leaves 300 - 2
        // - 16 = 282. isVisibleTo tells whether the bar would show once the list does, so the
        // result also holds while the dialog is still hidden; the outer max keeps tiny lists from
        // going negative.
        const int frame = area->frameWidth();
        rect->right = std::max(widget->width() - 2 * frame
                - (area->verticalScrollBar()->isVisibleTo(area) ? area->verticalScrollBar()->sizeHint().width() : 0),
            0);
        rect->bottom = std::max(widget->height() - 2 * frame
                - (area->horizontalScrollBar()->isVisibleTo(area) ? area->horizontalScrollBar()->sizeHint().height() : 0),
            0);
    }
    return TRUE;
}

namespace {

// Maps a point between a window's client coordinates and the screen's.
BOOL mapPoint(HWND window, LPPOINT point, bool toScreen)
{
    QWidget* widget = WinQt::WidgetOf(window);
    if (widget == nullptr || point == nullptr) {
        return FALSE;
    }
    const QPoint from(point->x, point->y);
    const QPoint to = toScreen ? widget->mapToGlobal(from) : widget->mapFromGlobal(from);
    *point = POINT{to.x(), to.y()};
    return TRUE;
}

} // namespace

BOOL ClientToScreen(HWND window, LPPOINT point)
{
    return mapPoint(window, point, true);
}

BOOL ScreenToClient(HWND window, LPPOINT point)
{
    return mapPoint(window, point, false);
}

// Shifts the points by the distance between the two client origins; a null window stands for the
// screen with origin (0, 0). From a window at (100, 50) to one at (30, 20) the shift is (70, 30),
// so (5, 5) becomes (75, 35). The result packs the shift as 0x001E0046, and is also 0 when both
// origins coincide.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count)
{
    POINT origin{0, 0};
    POINT target{0, 0};
    if ((from != nullptr && !ClientToScreen(from, &origin)) || (to != nullptr && !ClientToScreen(to, &target))) {
        return 0;
    }
    const int dx = origin.x - target.x;
    const int dy = origin.y - target.y;
    for (UINT i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// ----- Painting ----------------------------------------------------------------------

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL)
{
    QWidget* widget = WinQt::WidgetOf(window);
    if (widget == nullptr) {
        return FALSE;
    }
    if (rect == nullptr) {
        widget->update();
    } else {
        // RECT leaves out its right and bottom edges, while a QRect made from two corners includes
        // both. {0, 0, 10, 10} therefore becomes the corners (0, 0) and (9, 9), an area of 10 by
        // 10.
        widget->update(QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)));
    }
    return TRUE;
}

BOOL UpdateWindow(HWND window)
{
    QWidget* widget = WinQt::WidgetOf(window);
    if (widget == nullptr) {
        return FALSE;
    }
    // repaint draws before it returns, whereas the update of InvalidateRect waits for the event
    // loop.
    if (widget->isVisible()) {
        widget->repaint();
    }
    return TRUE;
}

// Works only while the record has a paint event, that is, during the widget's painting; at any
// other time it returns null.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    CWindowRecord* record = RecordOf(window);
    if (record == nullptr || paint == nullptr || record->paintEvent == nullptr || record->widget == nullptr) {
        return nullptr;
    }
    // Qt allows one active painter on a widget at a time, so a painter already in the record is
    // used again.
    if (!record->painter) {
        record->painter = std::make_unique<QPainter>(record->widget.data());
    }
    const QRect area = record->paintEvent->rect();
    *paint = PAINTSTRUCT{};
    paint->hdc = WinQt::CreateDCOverPainter(record->painter.get(), 96, 96, DT_RASDISPLAY, window);
    if (paint->hdc != nullptr) {
        // After a scroll only the uncovered strip is to be painted: the clip
        // box says so, and drawing code skips what lies outside it.
        WinGdi::DCOf(paint->hdc)->systemRegion = record->paintEvent->region();
    }
    // The caller is never asked to erase the background itself.
    paint->fErase = FALSE;
    // QRect's right and bottom are the last cells inside, so 1 is added to get RECT's outer edges.
    paint->rcPaint = RECT{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
    return paint->hdc;
}

// Ends only the device context; the painter belongs to the record, not to the PAINTSTRUCT.
BOOL EndPaint(HWND, const PAINTSTRUCT* paint)
{
    if (paint == nullptr || paint->hdc == nullptr) {
        return FALSE;
    }
    return DeleteDC(paint->hdc);
}
