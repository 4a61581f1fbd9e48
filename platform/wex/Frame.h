#pragma once
// Frame windows: top-level windows with a menu bar and a work area, over
// QMainWindow. A frame routes the commands of its menus through its message
// map and keeps their state up to date at idle time; the application's main
// frame ends the event loop when it is destroyed.
#include "Menu.h"

namespace WEX {

class CFrameWindow : public CWindow {
public:
    ~CFrameWindow() override;

    // Creates the frame (hidden until shown); rect null: the desktop's place and size.
    bool CreateFrame(const KV::CUnicodeString& title, DWORD style = WS_OVERLAPPEDWINDOW, const RECT* rect = nullptr,
        HWND parent = nullptr);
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

    // Keeps the menu's commands in the state the update-UI rows give.
    void OnIdleUpdate() override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT HandleCreate(WPARAM wParam, LPARAM lParam);
    LRESULT HandleDestroy(WPARAM wParam, LPARAM lParam);

    CMenuWindow* menuBar = nullptr;
};

} // namespace WEX
