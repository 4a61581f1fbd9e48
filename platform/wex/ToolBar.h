#pragma once
// Toolbars of the window library: a row of command buttons ("ToolbarWindow32",
// WinControls.h), and child windows shown in place of a button, as the boxes
// of a format toolbar are.
#include "Window.h"

#include <QIcon>

#include <vector>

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
    // Creates the toolbar with the buttons of toolbar resource id
    // (":/toolbars/<id>.toolbar": a line "BUTTON <command>" per button, whose
    // images follow one another in the bitmaps, or "SEPARATOR"); false when
    // the window cannot be made or the resource is missing or damaged.
    bool CreateFromResource(HWND parent, int id, DWORD style);
    // The button images: the strips of bitmap resources (":/bitmaps/<id>.png",
    // square images side by side) for the normal, the hot (0: none) and the
    // disabled look, light grey (0xC0C0C0) standing for transparent; false
    // when the normal strip is missing.
    bool LoadImages(int normalBitmap, int hotBitmap, int disabledBitmap);
    // The window that receives the buttons' commands.
    void SetNotifyTarget(HWND target);
    // Enables and checks each button as the target's update-UI rows say; with
    // autoDisable a button no row answers for is disabled, else it stays.
    void UpdateButtons(CCmdTarget& target, bool autoDisable = true);
    // The commands of the buttons in order (separators left out).
    std::vector<UINT> GetButtonCommands() const;
    // The button images as the toolbar shows them (normal look), by index.
    const std::vector<QIcon>& GetImages() const { return images; }
    int GetImageSize() const { return imageSize; }

    // Shows a child window of the toolbar in place of the command's button,
    // centred vertically on it; with fit, the button first becomes a separator
    // as wide as the window. False when the toolbar has no such button or the
    // window is none.
    bool SetControl(UINT command, HWND control, bool fit);

private:
    std::vector<QIcon> images;
    int imageSize = 0;
    std::vector<UINT> imageCommands; // the command of each image, in resource order
};

} // namespace WEX
