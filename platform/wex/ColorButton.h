#pragma once
// A push button that holds a colour (0x00BBGGRR) or no colour (NoColor) and
// lets the user pick another one in the desktop's colour dialog.
//
// The face shows the colour as a swatch, or the text "MSG_WEX_NO_COLOR" when
// there is none. A click opens the colour dialog over the button's top-level
// window; when the user confirms a colour the button takes it, and the click
// (BN_CLICKED) then reaches the parent as any button's click does, also after
// a cancelled dialog.
#include "Controls.h"

#include <functional>

namespace WEX {

class CDataExchange;

class CColorButton : public CButton {
public:
    // The value of a button without a colour.
    static constexpr std::uint32_t NoColor = 0xFFFFFFFF;

    // Creates the button (a push button; BS_ type bits of style are ignored).
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id);

    std::uint32_t GetColor() const { return color; }
    // Takes the colour (NoColor: none) and redraws the face.
    void SetColor(std::uint32_t value);

    // Asks the user for a colour, starting at the current one; true and the
    // colour when confirmed. The desktop's colour dialog unless a chooser was
    // set (tests and other hosts: null restores the dialog).
    bool ChooseColor(std::uint32_t& chosen);
    using TChooser = std::function<bool(HWND button, std::uint32_t& color)>;
    static void SetChooser(TChooser chooser);

    WEX_DECLARE_MESSAGE_MAP()

private:
    bool OnClicked();
    void showColor();

    std::uint32_t color = NoColor;
};

// The colour of a colour button: loading shows the value, saving takes the
// button's colour (NoColor when it has none); validating checks nothing.
void DDX_ColorButton(CDataExchange& exchange, CColorButton& button, int& value);

} // namespace WEX
