#pragma once
// Colour controls of the dialogs. A form page has a colour mode: 0 grey, 1
// black and white, 2 orange, 3 red, 4 green, in which every colour is one of
// five palette entries (0 white, 1 light grey, 2 mid grey, 3 dark grey, 4
// black), or 5 full colour, in which colours are free RGB values
// (0x00BBGGRR). A colour attribute therefore holds both an entry and an RGB
// value, and these controls offer the one the mode uses:
// - CGrayscaleComboBox lists palette entries by name;
// - CColorChoice puts a grey combo and a colour button at one place and shows
//   the one the mode needs, for colours the user picks;
// - CColorEdit puts a read-only name edit and a swatch (CColorWindow) at one
//   place, for colours that are only shown.
// 0xFFFFFFFF is no colour (an undefined one, in the swatch).
#include "Layout/FormatContext.h"
#include "wex/ColorButton.h"
#include "wex/Controls.h"
#include "wex/Gdi.h"

#include <vector>

namespace WEX {
class CDataExchange;
}

// The display name of a palette entry 0..4; empty for another value.
KV::CUnicodeString GetPaletteColorName(int entry);
// The entries of a set of allowed grey values (bit g for entry g), ascending.
std::vector<int> PaletteEntriesOf(std::uint32_t allowed);

class CGrayscaleComboBox : public WEX::CComboBox {
public:
    // The entries to offer (any order; listed ascending by Fill).
    void SetChoices(const std::vector<int>& entries) { Choices = entries; }
    const std::vector<int>& GetChoices() const { return Choices; }
    // Empties the combo, then lists each offered entry 0..4 by name with the
    // entry as item data.
    void Fill();
    // Takes over the dialog's combo box and fills it.
    bool Attach(WEX::CWindow& dialog, int id);

private:
    std::vector<int> Choices;
};

class CColorChoice {
public:
    // Attaches the combo and creates the colour button over its place.
    void Attach(WEX::CWindow& dialog, int comboId, int buttonId);
    // Mode 5 shows and enables the button and hides and disables the combo;
    // other modes the reverse.
    void SetMode(int mode);
    int GetMode() const { return Mode; }
    // Unmasked: the entry (modes 0-4, the combo's item data) or the RGB value (mode 5).
    void Exchange(WEX::CDataExchange& exchange, int& value);
    // The entry field through the combo in modes 0-4; nothing in mode 5.
    void ExchangeMaskedEntry(WEX::CDataExchange& exchange, int& entry, CFormatMask& defined, int bit);
    // The RGB field through the button in mode 5; nothing in modes 0-4.
    void ExchangeMaskedRgb(WEX::CDataExchange& exchange, int& rgb, CFormatMask& defined, int bit);

    CGrayscaleComboBox& GetCombo() { return Combo; }
    WEX::CColorButton& GetButton() { return Button; }

private:
    void checkMode() const;

    int Mode = 1;
    CGrayscaleComboBox Combo;
    WEX::CColorButton Button;
};

// A swatch showing one colour, or the text "MSG_VM_UNDEFINED_COLOR" for
// 0xFFFFFFFF, on the dialog's face colour.
class CColorWindow : public WEX::CWindow {
public:
    static constexpr std::uint32_t Undefined = 0xFFFFFFFF;

    // Creates the swatch with a copy of the font (null: the default GUI font);
    // the copy goes with the window, so the swatch can be made again.
    bool Create(HWND parent, int id, const RECT& rect, HFONT font);
    std::uint32_t GetColor() const { return Color; }
    // Takes a different colour and redraws at once.
    void SetColor(std::uint32_t color);

    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT OnPaintMessage(WPARAM, LPARAM);
    LRESULT OnDestroyMessage(WPARAM, LPARAM);

    std::uint32_t Color = 0xFFFFFF;
    WEX::CFont Font;
};

class CColorEdit {
public:
    // Takes over the dialog's edit (made read-only) and creates the swatch at its place.
    void Attach(WEX::CWindow& dialog, int editId, int swatchId);
    // Mode 5 shows the swatch and hides the edit; other modes the reverse.
    void SetMode(int mode);
    int GetMode() const { return Mode; }
    // Modes 0-4: the name text in the edit; mode 5: the colour in the swatch
    // (loading shows it, saving takes the swatch's colour back).
    void Exchange(WEX::CDataExchange& exchange, int& color, KV::CUnicodeString& name);

    WEX::CEdit& GetNameEdit() { return NameEdit; }
    CColorWindow& GetSwatch() { return Swatch; }

private:
    int Mode = 1;
    WEX::CEdit NameEdit;
    CColorWindow Swatch;
};
