// Window objects: attaching to windows, the window procedure that walks the
// message maps, command routing, pre-translation, idle work, and the
// library's application-wide values.
#include "Window.h"

#include "kv/Errors.h"
#include "win/WinQtWindows.h"

#include <QAbstractEventDispatcher>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>

#include <map>
#include <vector>

namespace WEX {

namespace {

// Asks a command's update rule whether the command may run now.
class CCommandStateProbe : public CCmdUI {
public:
    using CCmdUI::CCmdUI;
    // Only records the answer of the update handler; no menu item or button is touched, so the
    // probe can be asked at any moment.
    void Enable(bool on) override { enabled = on; }
    // Starts true, so a command whose target has no update handler counts as enabled.
    bool enabled = true;
};

// Returned by reference, so the same function serves for reading and for setting; null means that
// no outcomes are recorded.
TCommandRecorder& commandRecorder()
{
    static TCommandRecorder recorder = nullptr;
    return recorder;
}

// The attached objects by window; handles grow, so the order is the order of making.
std::map<HWND, CWindow*>& objects()
{
    // Allocated once and never deleted, so a window object destroyed during static destruction can
    // still take itself out of the map.
    static auto* attached = new std::map<HWND, CWindow*>();
    return *attached;
}

// The object that waits for its window while a create call runs. The create functions set it,
// CreationHook takes it, and it is null at other times.
CWindow*& pendingCreation()
{
    static CWindow* pending = nullptr;
    return pending;
}

struct CApplicationValues {
    HWND mainWindow = nullptr;
    KV::CUnicodeString title;
};

CApplicationValues& application()
{
    static CApplicationValues values;
    return values;
}

// Offers a message to the attached objects from the window it was posted to upwards, and stops at
// the first that returns true. Windows without an object are passed over.
bool preTranslate(MSG* message)
{
    for (HWND window = message->hwnd; window != nullptr;) {
        if (CWindow* object = CWindow::FromHandle(window); object != nullptr && object->PreTranslateMessage(message)) {
            return true;
        }
        // The walk ends after the first window that is not a child. For such a window GetParent
        // would give its owner, and a dialog's keys would then be offered to the window behind it.
        if ((static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE)) & WS_CHILD) == 0) {
            break;
        }
        window = ::GetParent(window);
    }
    return false;
}

// Installs the creation and pre-translation hooks, and the idle work on the
// current event dispatcher.
void installHooks(void (*creationHook)(HWND))
{
    WinQt::SetWindowCreationHook(creationHook);
    WinQt::SetPreTranslateHook(preTranslate);
    // A QPointer becomes null when its dispatcher is destroyed, so a later dispatcher is connected
    // even if it has the same address. For a living dispatcher the comparison keeps repeated calls
    // from connecting twice, which would run the idle work twice each time.
    static QPointer<QAbstractEventDispatcher> connected;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher != nullptr && connected != dispatcher) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, &RunIdleUpdate);
        connected = dispatcher;
    }
}

bool isNotification(UINT message)
{
    return message == WM_NOTIFY || message == OCM_NOTIFY;
}

} // namespace

// ----- Command targets ---------------------------------------------------------------

const CMessageMap* CCmdTarget::GetThisMessageMap()
{
    // The end of every chain of maps: it has no entries and no base, which is what stops the loop
    // in FindMessageEntry.
    static const CMessageMap map{nullptr, nullptr, 0};
    return &map;
}

// Searches the map of the most derived class first and then its bases, and the first match wins. A
// derived class therefore overrides a base entry for the same message, code and id.
const CMessageMapEntry* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const
{
    for (const CMessageMap* map = GetMessageMap(); map != nullptr; map = map->base == nullptr ? nullptr : map->base()) {
        for (std::size_t i = 0; i < map->count; ++i) {
            const CMessageMapEntry& entry = map->entries[i];
            if (entry.registered != nullptr) {
                // A registered message gets its number at run time, so the entry points to the
                // variable holding it. While that is still 0 the entry matches nothing, otherwise
                // it would catch message 0. Code and id play no part here.
                if (*entry.registered != 0 && *entry.registered == message) {
                    return &entry;
                }
            } else if (entry.message == message && entry.code == code && id >= entry.firstId && id <= entry.lastId) {
                return &entry;
            }
        }
    }
    return nullptr;
}

// Runs the handler for a command id and code, or, when found is given, only reports the entry and
// runs nothing. False means that no entry fits or that the handler declined.
bool CCmdTarget::OnCmdMsg(UINT id, UINT code, void* extra, const CMessageMapEntry** found)
{
    const CMessageMapEntry* entry = FindMessageEntry(WM_COMMAND, code, id);
    if (entry == nullptr) {
        return false;
    }
    if (found != nullptr) {
        *found = entry;
        return true;
    }
    // The packed wParam keeps just the low 16 bits of id and code, while the context's own code
    // and id fields carry the full values.
    CMessageContext context{WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)), 0, code, id, extra,
        nullptr};
    LRESULT result = 0;
    return CallEntry(*entry, context, result);
}

// Calls the handler through the entry's thunk. The handler may clear handled to decline, and the
// false returned then lets the caller go on as if no entry had been found, with result left as it
// was.
bool CCmdTarget::CallEntry(const CMessageMapEntry& entry, CMessageContext& context, LRESULT& result)
{
    bool handled = true;
    const LRESULT value = entry.thunk(*this, context, handled);
    // A notification handler gives its result through the context.
    if (handled && !isNotification(context.message)) {
        result = value;
    }
    return handled;
}

void SetCommandRecorder(TCommandRecorder recorder)
{
    commandRecorder() = recorder;
}

// Passes this object as the extra pointer, through which the update handler gets at it. The return
// tells whether a handler took the request.
bool CCmdUI::DoUpdate(CCmdTarget& target)
{
    return target.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, this, nullptr);
}

// ----- Attaching -------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CWindow, CCmdTarget)
WEX_END_MESSAGE_MAP()

CWindow::~CWindow()
{
    // The window's messages must not reach an object half destroyed: it is let
    // go first, and destroyed when this object made it.
    const bool made = created;
    // UnsubclassWindow resets created through Detach, which is why the flag is copied beforehand.
    // A window that was only subclassed gets its old procedure back and lives on.
    if (HWND old = UnsubclassWindow(); old != nullptr && made) {
        ::DestroyWindow(old);
    }
}

// Uses find and not the index operator, so asking for an unknown or null handle adds no entry to
// the map.
CWindow* CWindow::FromHandle(HWND window)
{
    auto found = objects().find(window);
    return found == objects().end() ? nullptr : found->second;
}

bool CWindow::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
    HWND parent, UINT id, LPVOID parameter)
{
    // Turns the edges into a size: left 10, top 20, right 110, bottom 70 gives x 10, y 20, width
    // 100, height 50.
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
        rect.bottom - rect.top, parent, id, parameter);
}

bool CWindow::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
    int height, HWND parent, UINT id, LPVOID parameter)
{
    KV_ASSERT(window == nullptr);
    installHooks(&CWindow::CreationHook);
    // Must be set before the create call: the hook attaches this object while that call is still
    // running, so messages sent after that point of the creation already reach the object's map.
    pendingCreation() = this;
    const HWND made = ::CreateWindowExW(exStyle, className, windowName, style, x, y, width, height, parent,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), GetResourceInstance(), parameter);
    // Cleared again in case creation failed before the hook ran; otherwise the next window made
    // would be attached to this object.
    pendingCreation() = nullptr;
    if (made == nullptr) {
        return false;
    }
    // Marks the window as made by this object, so the destructor destroys it.
    created = true;
    return true;
}

// Makes a modeless dialog from a template. The dialog procedure is null because the messages are
// handled by the attached object. As with CreateEx, success makes this object responsible for
// destroying the window.
HWND CWindow::CreateFromTemplate(LPCWSTR templateName, HWND parent)
{
    KV_ASSERT(window == nullptr);
    installHooks(&CWindow::CreationHook);
    pendingCreation() = this;
    const HWND made = ::CreateDialogParamW(GetResourceInstance(), templateName, parent, nullptr, 0);
    pendingCreation() = nullptr;
    created = made != nullptr;
    return made;
}

// Makes a modal dialog and returns its result only once the dialog has ended. The created flag is
// not set here, as the window's life is bound to the call.
INT_PTR CWindow::RunFromTemplate(LPCWSTR templateName, HWND parent)
{
    KV_ASSERT(window == nullptr);
    installHooks(&CWindow::CreationHook);
    pendingCreation() = this;
    const INT_PTR result = ::DialogBoxParamW(GetResourceInstance(), templateName, parent, nullptr, 0);
    pendingCreation() = nullptr;
    return result;
}

void CWindow::CreationHook(HWND window)
{
    if (CWindow* pending = pendingCreation()) {
        // Taken before attaching, so that only the first window made claims the object. The
        // controls a dialog creates after itself find nothing pending and stay unattached.
        pendingCreation() = nullptr;
        pending->Attach(window);
    }
}

// Attaches to a window made elsewhere. It refuses when this object already has a window, when the
// handle is no window, or when another object holds it, since the map keeps one object per window.
// The created flag stays false, so the destructor will not destroy the window.
bool CWindow::SubclassWindow(HWND existing)
{
    if (window != nullptr || !::IsWindow(existing) || FromHandle(existing) != nullptr) {
        return false;
    }
    installHooks(&CWindow::CreationHook);
    Attach(existing);
    return true;
}

bool CWindow::SubclassDlgItem(UINT id, HWND parent)
{
    HWND item = ::GetDlgItem(parent, static_cast<int>(id));
    KV_ASSERT(item != nullptr);
    return SubclassWindow(item);
}

// Puts back the window procedure found by Attach and gives up the handle without destroying the
// window. The handle is saved first because Detach clears it; null is returned when nothing was
// attached.
HWND CWindow::UnsubclassWindow()
{
    HWND old = window;
    if (old == nullptr) {
        return nullptr;
    }
    ::SetWindowLongPtrW(old, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(superProcedure));
    Detach();
    return old;
}

void CWindow::Attach(HWND existing)
{
    window = existing;
    // Entered in the map before the procedure is switched, because StaticWindowProc finds the
    // object there; a message arriving in between would otherwise go to DefWindowProcW.
    objects()[existing] = this;
    superProcedure = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(existing, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWindow::StaticWindowProc)));
}

// Clears the bookkeeping only and leaves the window's procedure alone. UnsubclassWindow restores
// that beforehand; after WM_NCDESTROY there is no need to.
void CWindow::Detach()
{
    objects().erase(window);
    window = nullptr;
    superProcedure = nullptr;
    created = false;
}

bool CWindow::DestroyWindow()
{
    return window != nullptr && ::DestroyWindow(window) != FALSE;
}

// ----- Messages -------------------------------------------------------------------------

LRESULT CWindow::StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A window whose object has been detached can still have this procedure, and its messages then
    // get the default treatment.
    CWindow* object = FromHandle(window);
    return object == nullptr ? ::DefWindowProcW(window, message, wParam, lParam) : object->Dispatch(message, wParam, lParam);
}

LRESULT CWindow::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages nest when a handler sends another one to the same window. Each call keeps its
    // message on the stack, linked to the outer one, so Default and GetCurrentMessageId see the
    // innermost, and the outer one is current again afterwards.
    const CCurrentMessage here{message, wParam, lParam, current};
    current = &here;
    LRESULT result = 0;
    // These exceptions are stopped here so that they do not unwind through the window system's
    // calls. The message then counts as answered with 0.
    try {
        result = WindowProc(message, wParam, lParam);
    } catch (const KV::CException& error) {
        HandleWindowProcException(error);
    } catch (const std::bad_alloc&) {
        HandleWindowProcException(KV::CMemoryException());
    }
    current = here.previous;
    // WM_NCDESTROY is the last message of a window, so the object lets go only after its handlers
    // have run. The null test covers a handler that has already detached it. PostNcDestroy comes
    // last, and after it only the local result is used.
    if (message == WM_NCDESTROY && window != nullptr) {
        Detach();
        PostNcDestroy();
    }
    return result;
}

// Hands the current message to the procedure that was in place before attaching. It uses the
// values stored by Dispatch, so parameters a handler has changed in its own copies are not passed
// on. Outside a message, or once detached, it returns 0.
LRESULT CWindow::Default()
{
    if (current == nullptr || window == nullptr) {
        return 0;
    }
    return ::CallWindowProcW(superProcedure, window, current->message, current->wParam, current->lParam);
}

// Tries the message maps first; what they leave unhandled goes to the former window procedure.
LRESULT CWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (OnWndMsg(message, wParam, lParam, &result)) {
        return result;
    }
    return Default();
}

UINT CWindow::GetCurrentMessageId() const
{
    return current == nullptr ? 0 : current->message;
}

bool CWindow::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND) {
        return OnCommand(wParam, lParam);
    }
    if (message == WM_NOTIFY) {
        return OnNotify(wParam, lParam, result);
    }
    // Plain messages are looked up with code 0 and id 0, so their entries must carry code 0 and an
    // id range that includes 0.
    if (const CMessageMapEntry* entry = FindMessageEntry(message, 0, 0)) {
        CMessageContext context{message, wParam, lParam, 0, 0, nullptr, result};
        return CallEntry(*entry, context, *result);
    }
    // Owner-drawn items are the control's own business.
    HWND control = nullptr;
    if (message == WM_DRAWITEM) {
        control = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
    } else if (message == WM_MEASUREITEM) {
        // A MEASUREITEMSTRUCT holds no window handle, only the control's id, so the control has to
        // be looked up among this window's children.
        control = ::GetDlgItem(window, static_cast<int>(reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam)->CtlID));
    }
    CWindow* child = FromHandle(control);
    // Excluding this window itself keeps a message from being reflected back to its own receiver.
    // When the control does not take it, false leads on to Default.
    return child != nullptr && child != this && child->OnChildNotify(message, wParam, lParam, result);
}

// Handles both control notifications and commands. A control with an attached object is offered
// its own notification first, and only if it declines does this window's map get it.
bool CWindow::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const auto control = reinterpret_cast<HWND>(lParam);
    if (CWindow* child = FromHandle(control); child != nullptr && child != this) {
        LRESULT result = 0;
        if (child->OnChildNotify(WM_COMMAND, wParam, lParam, &result)) {
            return true;
        }
    }
    // The low word is the id and the high word the code: wParam 0x00010065 is id 101 with code 1,
    // an accelerator if lParam is 0.
    const UINT id = LOWORD(wParam);
    if (control == nullptr) {
        // A command of a menu (code 0) or of an accelerator (code 1): both
        // reach the command's handler, and neither runs a command its update
        // rule disables at this moment (a key works even where no menu was
        // opened to gray the item).
        if (id == 0) {
            return false;
        }
        // The probe travels as the extra pointer to the command's update handler, which may call
        // Enable(false) on it. Without such a handler it stays enabled.
        CCommandStateProbe state(id);
        OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
        // Fetched before the command runs, so the outcome goes to the recorder that was set at the
        // start even if the handler sets another.
        const TCommandRecorder recorder = commandRecorder();
        if (!state.enabled) {
            if (recorder != nullptr) {
                recorder(id, TCommandOutcome::Refused);
            }
            // A refused command counts as handled, so it does not go on to the former window
            // procedure.
            return true;
        }
        const bool ran = OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
        if (recorder != nullptr) {
            recorder(id, ran ? TCommandOutcome::Ran : TCommandOutcome::Unhandled);
        }
        return ran;
    }
    return OnCmdMsg(id, HIWORD(wParam), nullptr, nullptr);
}

// Offers the notification to the sending control's object first, then to this window's own map by
// code and sender id. The handler's answer goes into result through the context.
bool CWindow::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header == nullptr) {
        return false;
    }
    if (CWindow* child = FromHandle(header->hwndFrom); child != nullptr && child != this
        && child->OnChildNotify(WM_NOTIFY, wParam, lParam, result)) {
        return true;
    }
    const auto id = static_cast<UINT>(header->idFrom);
    const CMessageMapEntry* entry = FindMessageEntry(WM_NOTIFY, header->code, id);
    if (entry == nullptr) {
        return false;
    }
    CMessageContext context{WM_NOTIFY, wParam, lParam, header->code, id, header, result};
    return CallEntry(*entry, context, *result);
}

// The control's side of reflection: WM_COMMAND and WM_NOTIFY from the parent are looked up in the
// control's own map as OCM_COMMAND and OCM_NOTIFY, so they cannot be confused with notifications
// from the control's own children. Other messages return false here.
bool CWindow::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    CMessageContext context{0, wParam, lParam, 0, 0, nullptr, result};
    if (message == WM_COMMAND) {
        context.message = OCM_COMMAND;
        context.code = HIWORD(wParam);
        context.id = LOWORD(wParam);
    } else if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        context.message = OCM_NOTIFY;
        context.code = header->code;
        context.id = static_cast<UINT>(header->idFrom);
        context.extra = header;
    } else {
        return false;
    }
    const CMessageMapEntry* entry = FindMessageEntry(context.message, context.code, context.id);
    return entry != nullptr && CallEntry(*entry, context, *result);
}

bool CWindow::PreTranslateMessage(MSG*)
{
    return false;
}

LRESULT CWindow::SendMessageW(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageW(window, message, wParam, lParam);
}

bool CWindow::PostMessageW(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessageW(window, message, wParam, lParam) != FALSE;
}

// ----- Window operations --------------------------------------------------------------------

KV::CUnicodeString CWindow::GetWindowTextW() const
{
    return WindowText(window);
}

void CWindow::SetWindowTextW(const KV::CUnicodeString& text)
{
    ::SetWindowTextW(window, text.Ptr());
}

bool CWindow::EnableWindow(bool enable)
{
    // Win32 reports the earlier state: true means that the window was disabled before the call.
    return ::EnableWindow(window, enable ? TRUE : FALSE) != FALSE;
}

bool CWindow::IsWindowEnabled() const
{
    return ::IsWindowEnabled(window) != FALSE;
}

bool CWindow::IsWindow() const
{
    return ::IsWindow(window) != FALSE;
}

DWORD CWindow::GetStyle() const
{
    return static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE));
}

DWORD CWindow::GetExStyle() const
{
    return static_cast<DWORD>(::GetWindowLongW(window, GWL_EXSTYLE));
}

void CWindow::SetStyle(DWORD style, bool redraw)
{
    ::SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(style));
    if (redraw) {
        Invalidate();
    }
}

bool CWindow::ModifyStyle(DWORD remove, DWORD add, UINT flags)
{
    const DWORD old = GetStyle();
    // Removal comes before adding, so a bit in both masks ends up set: old 5, remove 4, add 2
    // gives 3.
    const DWORD style = (old & ~remove) | add;
    // With no change, neither the style nor the frame is touched, and false is returned.
    if (style == old) {
        return false;
    }
    ::SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(style));
    // Flags such as SWP_FRAMECHANGED make the window take up the new style; the fixed flags keep
    // its position, size, order and activation as they are.
    if (flags != 0) {
        ::SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    }
    return true;
}

void CWindow::SetFont(HFONT font, bool redraw)
{
    // WM_SETFONT does not hand over ownership: the font stays the caller's and must outlive its
    // use by the window.
    SendMessageW(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw ? TRUE : FALSE);
}

HFONT CWindow::GetFont() const
{
    return reinterpret_cast<HFONT>(SendMessageW(WM_GETFONT));
}

HWND CWindow::SetFocus()
{
    return ::SetFocus(window);
}

HWND CWindow::GetParent() const
{
    return ::GetParent(window);
}

HWND CWindow::GetTopLevelParent() const
{
    // GA_ROOT follows the chain of parents and not of owners, so for a control in an owned dialog
    // this is the dialog.
    return ::GetAncestor(window, GA_ROOT);
}

HWND CWindow::GetDlgItem(int id) const
{
    return ::GetDlgItem(window, id);
}

int CWindow::GetDlgCtrlID() const
{
    return ::GetDlgCtrlID(window);
}

HWND CWindow::GetWindow(UINT relation) const
{
    return ::GetWindow(window, relation);
}

bool CWindow::SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    return ::SetWindowPos(window, insertAfter, x, y, width, height, flags) != FALSE;
}

void CWindow::MoveWindow(const RECT& rect, bool repaint)
{
    ::MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint ? TRUE : FALSE);
}

RECT CWindow::GetWindowRect() const
{
    // Zeroed first, so a failing call gives an empty rectangle and not stray values.
    RECT rect{0, 0, 0, 0};
    ::GetWindowRect(window, &rect);
    return rect;
}

RECT CWindow::GetClientRect() const
{
    RECT rect{0, 0, 0, 0};
    ::GetClientRect(window, &rect);
    return rect;
}

bool CWindow::ShowWindow(int command)
{
    return ::ShowWindow(window, command) != FALSE;
}

bool CWindow::IsWindowVisible() const
{
    return ::IsWindowVisible(window) != FALSE;
}

void CWindow::Invalidate(bool erase)
{
    ::InvalidateRect(window, nullptr, erase ? TRUE : FALSE);
}

void CWindow::InvalidateRect(const RECT* rect, bool erase)
{
    ::InvalidateRect(window, rect, erase ? TRUE : FALSE);
}

void CWindow::UpdateWindow()
{
    ::UpdateWindow(window);
}

UINT_PTR CWindow::SetTimer(UINT_PTR id, UINT interval)
{
    // With no callback given, the timer arrives as WM_TIMER and goes through the message map.
    return ::SetTimer(window, id, interval, nullptr);
}

bool CWindow::KillTimer(UINT_PTR id)
{
    return ::KillTimer(window, id) != FALSE;
}

// ----- The library's values and services ---------------------------------------------------

KV::CUnicodeString WindowText(HWND window)
{
    const int length = ::GetWindowTextLengthW(window);
    // One place more than the length for the closing zero; a negative length is taken as 0, so the
    // buffer always has at least one element.
    std::vector<char16_t> buffer(static_cast<std::size_t>(std::max(length, 0)) + 1, 0);
    const int copied = ::GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
    // Built from the number of characters really copied, which may be less than the length asked
    // for before.
    return KV::CUnicodeString(buffer.data(), copied);
}

void RunIdleUpdate()
{
    // Guards against re-entry: an update or its error box may run an event loop of its own, which
    // would go idle and start this function again.
    static bool running = false;
    if (running) {
        return;
    }
    running = true;
    // The handles are copied first because an update may create or destroy windows and so change
    // the map during the walk.
    std::vector<HWND> windows;
    for (const auto& entry : objects()) {
        windows.push_back(entry.first);
    }
    for (HWND window : windows) {
        // Looked up anew each time, so a window destroyed by an earlier update in this round is
        // skipped.
        if (CWindow* object = CWindow::FromHandle(window)) {
            try {
                object->OnIdleUpdate();
            } catch (const KV::CException& error) {
                // Reported here for each window, so one failing update does not keep the rest from
                // theirs.
                HandleWindowProcException(error);
            }
        }
    }
    running = false;
}

KV::CUnicodeString GetClassNameW(HWND window)
{
    char16_t name[256] = {};
    const int length = ::GetClassNameW(window, name, 256);
    return KV::CUnicodeString(name, length);
}

KV::CUnicodeString RegisterWindowClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
    // The name is built from all four values in base 16, so equal requests share one class and
    // different ones get their own. Style 3, cursor 0x10, background 6 and no icon give
    // "Wex:3:10:6:0".
    const KV::CUnicodeString name = KV::CUnicodeString(u"Wex:") + KV::UnicodeStr(static_cast<long long>(classStyle), 16)
        + u':' + KV::UnicodeStr(static_cast<long long>(reinterpret_cast<std::uintptr_t>(cursor)), 16) + u':'
        + KV::UnicodeStr(static_cast<long long>(reinterpret_cast<std::uintptr_t>(background)), 16) + u':'
        + KV::UnicodeStr(static_cast<long long>(reinterpret_cast<std::uintptr_t>(icon)), 16);
    WNDCLASSW existing{};
    // Registered only on the first request for this combination; later calls find the class and
    // just return its name.
    if (!::GetClassInfoW(GetResourceInstance(), name.Ptr(), &existing)) {
        WNDCLASSW added{};
        added.style = classStyle;
        // The class needs no procedure of its own, since Attach puts StaticWindowProc in front of
        // it for each window.
        added.lpfnWndProc = ::DefWindowProcW;
        added.hInstance = GetResourceInstance();
        added.hIcon = icon;
        added.hCursor = cursor;
        added.hbrBackground = background;
        added.lpszClassName = name.Ptr();
        ::RegisterClassW(&added);
    }
    return name;
}

void SetMainWindow(HWND window)
{
    application().mainWindow = window;
}

HWND GetMainWindow()
{
    // Checked on each call, so a main window destroyed in the meantime gives null and not a stale
    // handle.
    return ::IsWindow(application().mainWindow) ? application().mainWindow : nullptr;
}

void WexSetAppTitle(const KV::CUnicodeString& title)
{
    application().title = title;
}

KV::CUnicodeString WexGetAppTitle()
{
    return application().title;
}

// The active window is preferred, so a message box raised from a dialog is owned by that dialog
// and not by the main window behind it.
HWND GetOwnerWindow()
{
    HWND active = ::GetActiveWindow();
    return active != nullptr ? active : GetMainWindow();
}

int MessageBox(const KV::CUnicodeString& text, UINT type)
{
    return ::MessageBoxW(GetOwnerWindow(), text.Ptr(), WexGetAppTitle().Ptr(), type);
}

void HandleWindowProcException(const KV::CException& error)
{
    const KV::CUnicodeString text = error.MessageText();
    // A CUserException, or an error without text, ends the operation silently; everything else is
    // shown in a message box.
    if (dynamic_cast<const KV::CUserException*>(&error) != nullptr || text.IsEmpty()) {
        return;
    }
    MessageBox(text, MB_OK | MB_ICONERROR);
}

CWaitCursor::CWaitCursor()
{
    // Without a GUI application there is no cursor to set, and shown stays false, so the
    // destructor and Restore do nothing either.
    if (qGuiApp != nullptr) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        shown = true;
    }
}

CWaitCursor::~CWaitCursor()
{
    if (shown) {
        // Takes one cursor off Qt's stack, matching the one the constructor put there, so nested
        // wait cursors have to end in balance.
        QGuiApplication::restoreOverrideCursor();
    }
}

void CWaitCursor::Restore()
{
    if (shown) {
        // Replaces the cursor on top of the stack without adding one, so the destructor's single
        // restore still matches however often this is called.
        QGuiApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
    }
}

} // namespace WEX
