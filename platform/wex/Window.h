#pragma once
// Windows of the window library: an object attached to a window (HWND) that
// handles the window's messages through its message map.
//
// An object is attached to a window it creates (CreateEx, before WM_CREATE
// reaches the window) or to an existing one (SubclassWindow, SubclassDlgItem);
// it then stands first in the window's procedure chain, and Default() hands
// the message being handled on to the procedure it replaced (a control's
// class, the dialog manager, DefWindowProcW). Messages no row handles go to
// Default(). WM_COMMAND and WM_NOTIFY from a control are first offered back to
// the control's object (OnChildNotify, reflected rows), then routed through
// OnCmdMsg. A window's object is let go at WM_NCDESTROY (PostNcDestroy
// follows); an object that is destroyed first destroys the window it created,
// or gives a subclassed one back its procedure.
//
// The library also runs idle work: when the event loop is about to wait,
// every window's OnIdleUpdate runs, in the order the windows were made; and it
// offers every key and mouse message to PreTranslateMessage of the target
// window and of its parents up to the top-level window.
//
// Exceptions of the foundation library that leave a handler end at the window
// procedure: the user sees their text (HandleWindowProcException).
#include "MessageMap.h"

namespace KV {
class CException;
}

namespace WEX {

class CWindow : public CCmdTarget {
public:
    CWindow() = default;
    ~CWindow() override;

    HWND GetSafeHwnd() const { return window; }
    operator HWND() const { return window; }
    // The object attached to a window; null when none is.
    static CWindow* FromHandle(HWND window);

    // Creates a window of a class with this object attached; false on failure.
    bool CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, HWND parent,
        UINT id, LPVOID parameter = nullptr);
    // The same with a place and size (CW_USEDEFAULT: the desktop's).
    bool CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
        int height, HWND parent, UINT id, LPVOID parameter = nullptr);
    // Attaches this object to an existing window; false when it is no window
    // or already has an object.
    bool SubclassWindow(HWND existing);
    // Attaches this object to the dialog's control with the id; an id the
    // dialog lacks is an internal error.
    bool SubclassDlgItem(UINT id, HWND parent);
    // Gives the window back its procedure and lets it go.
    HWND UnsubclassWindow();
    virtual bool DestroyWindow();

    // Messages.
    LRESULT SendMessageW(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    bool PostMessageW(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // The message being handled, passed to the procedure this object replaced.
    LRESULT Default();
    // The number of the message being handled (0 outside a handler).
    UINT GetCurrentMessageId() const;
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Offered a key or mouse message before its window gets it; true consumes it.
    virtual bool PreTranslateMessage(MSG* message);
    // Runs when the event loop is about to wait.
    virtual void OnIdleUpdate() {}
    // A notification of this control, offered back by its parent; true when
    // handled (result: the notification's result).
    virtual bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Routes a WM_COMMAND: the control first, then OnCmdMsg. Whether handled.
    virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
    virtual bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // After the window is gone and the object let go.
    virtual void PostNcDestroy() {}

    // Ready handlers for message maps: the window library's own processing.
    LRESULT OnSetFocus(WPARAM wParam, LPARAM lParam) { return Default(); }
    LRESULT OnKillFocus(WPARAM wParam, LPARAM lParam) { return Default(); }
    LRESULT OnChar(WPARAM wParam, LPARAM lParam) { return Default(); }

    // The window's text, state, style and font.
    KV::CUnicodeString GetWindowTextW() const;
    void SetWindowTextW(const KV::CUnicodeString& text);
    // Returns whether the window was disabled before.
    bool EnableWindow(bool enable = true);
    bool IsWindowEnabled() const;
    bool IsWindow() const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    // Replaces the style (WS_VISIBLE and WS_DISABLED act as ShowWindow and EnableWindow would).
    void SetStyle(DWORD style, bool redraw = false);
    // Removes, then adds style bits; whether the style changed.
    bool ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    void SetFont(HFONT font, bool redraw = true);
    HFONT GetFont() const;
    // Returns the window that had the focus.
    HWND SetFocus();

    // Relations.
    HWND GetParent() const;
    // The top-level window this one belongs to (itself when it is one).
    HWND GetTopLevelParent() const;
    HWND GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    HWND GetWindow(UINT relation) const;

    // Place and painting.
    bool SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags);
    void MoveWindow(const RECT& rect, bool repaint = true);
    RECT GetWindowRect() const;
    RECT GetClientRect() const;
    bool ShowWindow(int command);
    bool IsWindowVisible() const;
    void Invalidate(bool erase = true);
    void InvalidateRect(const RECT* rect, bool erase = true);
    void UpdateWindow();

    // Timers send WM_TIMER to this window.
    UINT_PTR SetTimer(UINT_PTR id, UINT interval);
    bool KillTimer(UINT_PTR id);

    WEX_DECLARE_MESSAGE_MAP()

protected:
    // The object's part of a message: its own rows. Whether a row handled it.
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Makes a dialog from a template with this object attached before
    // WM_INITDIALOG; null on failure.
    HWND CreateFromTemplate(LPCWSTR templateName, HWND parent);
    // Runs a dialog from a template modally with this object attached; its
    // result, -1 when it cannot be made.
    INT_PTR RunFromTemplate(LPCWSTR templateName, HWND parent);

private:
    struct CCurrentMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        const CCurrentMessage* previous;
    };

    static LRESULT StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void CreationHook(HWND window);
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    void Attach(HWND existing);
    void Detach();

    HWND window = nullptr;
    WNDPROC superProcedure = nullptr;
    bool created = false; // made by CreateEx: destroyed with the object
    const CCurrentMessage* current = nullptr;
};

// A window's text.
KV::CUnicodeString WindowText(HWND window);

// Runs every window's OnIdleUpdate once, as the event loop does before it waits.
void RunIdleUpdate();

// The class name of a window ("EDIT", "COMBOBOX", ...); empty for no window.
KV::CUnicodeString GetClassNameW(HWND window);

// Registers a window class for plain windows of the library with the class
// style, cursor and background (null: none) and returns its generated name,
// the same for the same values.
KV::CUnicodeString RegisterWindowClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
    HICON icon = nullptr);

// The application's main window and title.
void SetMainWindow(HWND window);
HWND GetMainWindow();
void WexSetAppTitle(const KV::CUnicodeString& title);
KV::CUnicodeString WexGetAppTitle();
// The window that owns modal prompts: the active window, else the main window.
HWND GetOwnerWindow();

// Shows a message box owned by GetOwnerWindow with the application's title.
int MessageBox(const KV::CUnicodeString& text, UINT type = MB_OK);
// Tells the user of an exception that left a handler: its text in a message
// box, nothing for a failure the user has already been told about.
void HandleWindowProcException(const KV::CException& error);

// What became of a command of a menu or an accelerator in CWindow::OnCommand:
// its handler ran, its update rule refused it, or nothing on the route
// handles it.
enum class TCommandOutcome { Ran, Refused, Unhandled };
// Told of every such command after it was routed (the wiring tests record
// which keys reach which commands); null to stop.
using TCommandRecorder = void (*)(UINT id, TCommandOutcome outcome);
void SetCommandRecorder(TCommandRecorder recorder);

// Shows the wait cursor for its lifetime.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    // Shows the wait cursor again after something changed the cursor.
    void Restore();

private:
    bool shown = false;
};

} // namespace WEX
