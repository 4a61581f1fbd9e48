#pragma once
// Toolbars of the window library: a row of command buttons ("ToolbarWindow32",
// WinControls.h), and child windows shown in place of a button, as the boxes
// of a format toolbar are.
#include "Window.h"

namespace WEX {

// The toolbar control's operations.
class CToolBarCtrl : public CWindow {
public:
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id);
    // Appends the buttons; false on failure.
    bool AddButtons(int count, const TBBUTTON* buttons);
    int GetButtonCount() const;
    // The index of the command's button; -1 when absent.
    int CommandToIndex(UINT command) const;
    // The button's rectangle in the toolbar's client coordinates; false for an
    // index out of range.
    bool GetItemRect(int index, RECT* rect) const;
    // Changes what the info's mask names of the command's button (or, with
    // TBIF_BYINDEX, of the button at that index); false when there is none.
    bool SetButtonInfo(UINT command, const TBBUTTONINFOW& info);
    // Fills what the mask names; the button's index, -1 when there is none.
    int GetButtonInfo(UINT command, TBBUTTONINFOW& info) const;
};

class CToolBar : public CToolBarCtrl {
public:
    // Shows a child window of the toolbar in place of the command's button,
    // centred vertically on it; with fit, the button first becomes a separator
    // as wide as the window. False when the toolbar has no such button or the
    // window is none.
    bool SetControl(UINT command, HWND control, bool fit);
};

} // namespace WEX
