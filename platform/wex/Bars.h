#pragma once
// Bars of frames: docking of panes along a window's edges, the status bar
// with panes by id, and the caption control of captioned panes.
//
// Docking: a host window shares its client area between panes docked on its
// top and bottom edges (in the order they were docked, outermost first) and
// one work-area window that takes the rest. The panes keep their own heights
// (their size hints); the host's resizes lay them out again.
#include "Window.h"

#include <vector>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace WEX {

// Sides of a docked pane.
constexpr int DS_Top = 0;
constexpr int DS_Bottom = 1;
// Docking inside a pane's own area (the container's bars): the top edge too.
constexpr int DS_Inner = 2;

// The notification code a caption's or tab strip's button sends, and the
// record it carries: the header, then the button's item.
constexpr UINT NM_BUTTONCOMMAND = static_cast<UINT>(-551);
struct NMBUTTONCOMMAND {
    NMHDR hdr;
    int item;
};
// The caption's close button.
constexpr int CaptionCloseItem = 100;

class CDocking {
public:
    CDocking();
    virtual ~CDocking();
    CDocking(const CDocking&) = delete;
    CDocking& operator=(const CDocking&) = delete;

    // The window whose area is shared; set once, before anything is docked.
    void SetDockHost(HWND host);
    // Docks the pane on a side (DS_...); the parameter orders nothing here
    // and is kept for the callers. Docking a docked pane moves it.
    void AddDockedPane(HWND pane, int side, int parameter = 0);
    void RemoveDockedPane(HWND pane);
    bool IsPaneDocked(HWND pane) const;
    // The window that takes what the docked panes leave.
    void SetWorkAreaWindow(HWND window);
    HWND GetWorkAreaWindow() const { return workArea; }

private:
    void ensureLayout();
    void rebuild();

    HWND host = nullptr;
    QWidget* area = nullptr; // the widget holding the layout (the host or its central widget)
    QVBoxLayout* layout = nullptr;
    struct CDocked {
        HWND pane;
        int side;
    };
    std::vector<CDocked> docked;
    HWND workArea = nullptr;
};

// Pane styles of the status bar.
constexpr UINT SBPS_NORMAL = 0x10000;
constexpr UINT SBPS_STRETCH = 0x20000;
constexpr UINT SBPS_DISABLED = 0x100;

// A status bar: a row of text panes, each with its command id; the pane of id
// 0 is the message pane, which takes the width the others leave. Update-UI
// rows of a pane's id set its text (UpdatePanes).
class CStatusBar : public CWindow {
public:
    bool Create(HWND parent, DWORD style, UINT id = 0xE801);
    // Appends a pane; returns its index.
    int AddTextPane(UINT id, const KV::CUnicodeString& text, UINT style, int minWidth = 0);
    int GetPaneCount() const { return static_cast<int>(panes.size()); }
    // The pane's index for a command id, -1 when none has it.
    int CommandToIndex(UINT id) const;
    UINT GetPaneId(int index) const;
    KV::CUnicodeString GetPaneText(int index) const;
    void SetPaneText(int index, const KV::CUnicodeString& text);
    UINT GetPaneStyle(int index) const;
    void SetPaneStyle(int index, UINT style);
    // The message pane's narrowest width.
    void SetMinMessageWidth(int width);
    // Asks the target for the text of every pane but the message pane.
    void UpdatePanes(CCmdTarget& target);

private:
    struct CPane {
        UINT id;
        UINT style;
        QLabel* label;
    };
    std::vector<CPane> panes;
};

// A pane's caption: its text and a close button. The close button sends
// WM_NOTIFY with NM_BUTTONCOMMAND and item CaptionCloseItem to the parent.
class CCaptionControl : public CWindow {
public:
    // The value is kept for the callers (the caption's look).
    bool Create(HWND parent, int value, UINT id = 0xE810);
    void SetCaptionText(const KV::CUnicodeString& text);
    KV::CUnicodeString GetCaptionText() const;
    // What the close button does, for callers and tests alike.
    void PressClose();
};

} // namespace WEX
