#pragma once
// Frame windows: top-level windows with a menu bar and a work area, over
// QMainWindow. A frame routes the commands of its menus through its message
// map and keeps their state up to date at idle time; the application's main
// frame ends the event loop when it is destroyed.
#include "Menu.h"

#include "kv/Array.h"

#include <QString>

#include <vector>

class QEventLoop;

namespace WEX {

// The session manager's request before the desktop session ends, as a frame
// answers it (QSessionManager in the program; a double in tests).
class ISessionEndRequest {
public:
    virtual ~ISessionEndRequest() = default;
    // Whether the user may be asked now (the session manager may make the
    // program wait for its turn).
    virtual bool AllowsInteraction() = 0;
    // Asks the session manager to cancel the end of the session.
    virtual void Cancel() = 0;
    // The program is done asking: others may ask the user now.
    virtual void Release() = 0;
};

class CFrameWindow : public CWindow {
public:
    ~CFrameWindow() override;

    // Creates the frame (hidden until shown); rect null: the desktop's place and size.
    bool CreateFrame(const KV::CUnicodeString& title, DWORD style = WS_OVERLAPPEDWINDOW, const RECT* rect = nullptr,
        HWND parent = nullptr);
    // Creates the frame as a child window (a pane of another window).
    bool CreateChildFrame(HWND parent, const RECT& rect, DWORD style, UINT id = 0);
    // A key that sends the command to this frame while the frame's window is
    // active. Flags: FVIRTKEY, FSHIFT, FCONTROL, FALT; the key a virtual-key
    // code (letters and digits as their capitals, VK_DELETE, VK_F1...).
    void AddAccelerator(UINT virtualKey, UINT flags, UINT command);
    // The keys of accelerator resource id (":/menus/<id>.accel", lines of a
    // key sequence as Qt writes it and a command id); false when it has none.
    bool LoadAccelerators(int id);
    // WM_CREATE: -1 refuses the creation.
    virtual int OnCreate(CREATESTRUCTW* create) { return 0; }
    // WM_DESTROY, while the frame and its children still stand (a frame
    // records its state here); the frame then ends the event loop when it is
    // the main window.
    virtual void OnDestroyFrame() {}

    // The menu bar: the menu's items stand in the bar, its commands come to
    // this frame. The frame does not own the menu.
    void SetMenuBar(CMenuWindow* menu);
    CMenuWindow* GetMenuBar() const { return menuBar; }
    // The window that fills the frame below the menu bar.
    void SetWorkAreaWindow(HWND window);
    // Whether the frame is maximised or minimised, and the place it takes
    // when it is neither (screen coordinates).
    bool IsZoomed() const;
    bool IsIconic() const;
    RECT GetNormalRect() const;

    // A ready handler of WM_HELP for any window's map: hands the request to
    // the frame the window belongs to (OnContextHelp); TRUE.
    static LRESULT OnHelpInfo(CWindow& window, WPARAM wParam, LPARAM lParam);
    // Shows help for the request; the application's frame overrides it.
    virtual bool OnContextHelp(const HELPINFO& help) { return true; }

    // Files dropped on the frame come to OnDropFiles (full paths, in order).
    void DragAcceptFiles(bool accept = true);
    virtual void OnDropFiles(const KV::CArray<KV::CUnicodeString>& paths) {}
    // The desktop session is about to end (the main frame is asked); false
    // asks the session manager to cancel.
    virtual bool OnQueryEndSession() { return true; }
    // The session manager's request to commit data (Qt's commitDataRequest,
    // connected when the frame is created): the main frame is asked
    // (OnQueryEndSession) when the user may be asked; its no cancels the end
    // of the session.
    void CommitSessionData(ISessionEndRequest& request);

    // Runs the frame as a modal window (shown, every other window blocked)
    // until EndModalLoop or until the user closes it; the code given to
    // EndModalLoop, IDCANCEL when the window was closed. The window stays
    // (hidden) unless it was closed.
    INT_PTR DoModal();
    // Ends the modal loop with the code and hides the frame; outside the loop
    // the code is only kept.
    virtual void EndModalLoop(INT_PTR code);
    bool IsInModalLoop() const { return modalLoop != nullptr; }

    // Keeps the menu's commands in the state the update-UI rows give.
    void OnIdleUpdate() override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT HandleCreate(WPARAM wParam, LPARAM lParam);
    LRESULT HandleDestroy(WPARAM wParam, LPARAM lParam);

    CMenuWindow* menuBar = nullptr;
    QEventLoop* modalLoop = nullptr;
    INT_PTR modalResult = IDCANCEL;
};

// One key of an accelerator resource: its key sequence as Qt writes it
// ("Ctrl+Shift+F2") and its command id.
struct CAcceleratorEntry {
    QString sequence;
    UINT command = 0;
};
// The keys of accelerator resource id (":/menus/<id>.accel": lines of a key
// sequence and a command id; blank lines and lines starting with '#' are
// skipped, and so are lines without a valid command); false when there is no
// such resource.
bool ReadAcceleratorResource(int id, std::vector<CAcceleratorEntry>& entries);

} // namespace WEX
