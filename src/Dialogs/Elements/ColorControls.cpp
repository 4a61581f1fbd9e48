// The colour controls of the dialogs.
#include "Dialogs/Elements/ColorControls.h"

#include "Dialogs/Properties/MaskedExchange.h"
#include "kv/Errors.h"
#include "wex/Dialog.h"

#include <climits>

namespace {

const KV::CMessage MsgUndefinedColor("MSG_VM_UNDEFINED_COLOR");
// The position in this array is the palette entry, so the order is fixed and the count must match
// PaletteSize.
const char* const PaletteColorNames[] = {"MSG_VM_PALETTECOLOR_WHITE", "MSG_VM_PALETTECOLOR_LIGHTGRAY",
    "MSG_VM_PALETTECOLOR_MIDGRAY", "MSG_VM_PALETTECOLOR_DARKGRAY", "MSG_VM_PALETTECOLOR_BLACK"};
// The two fives are unrelated: this one counts the entries 0 to 4, the next is the number of a
// colour mode.
constexpr int PaletteSize = 5;
constexpr int FullColorMode = 5;

// The control's rectangle in its dialog's client coordinates.
RECT placeInDialog(HWND control, HWND dialog)
{
    // GetWindowRect gives screen coordinates, but a child window is placed in its parent's client
    // coordinates. The two points mapped are the rectangle's corners.
    RECT rect{};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<LPPOINT>(&rect), 2);
    return rect;
}

void showAndEnable(HWND window, bool on)
{
    // A null window is skipped, so a mode can be set before the controls exist.
    if (window != nullptr) {
        ::ShowWindow(window, on ? SW_SHOW : SW_HIDE);
        ::EnableWindow(window, on ? TRUE : FALSE);
    }
}

} // namespace

KV::CUnicodeString GetPaletteColorName(int entry)
{
    if (entry < 0 || entry >= PaletteSize) {
        return KV::CUnicodeString();
    }
    return KV::MessageText(PaletteColorNames[entry]);
}

// The set 0x13 gives the entries 0, 1 and 4. Bits above 4 are ignored.
std::vector<int> PaletteEntriesOf(std::uint32_t allowed)
{
    std::vector<int> entries;
    for (int entry = 0; entry < PaletteSize; ++entry) {
        if ((allowed & (1U << entry)) != 0) {
            entries.push_back(entry);
        }
    }
    return entries;
}

// ----- Grey combo -----------------------------------------------------------------------------

void CGrayscaleComboBox::Fill()
{
    ResetContent();
    // Going through the entries rather than the choices sorts them, drops duplicates and ignores
    // unknown values: the choices 4, 0, 4, 9 list entries 0 and 4.
    for (int entry = 0; entry < PaletteSize; ++entry) {
        for (int choice : Choices) {
            if (choice == entry) {
                const int index = AddString(GetPaletteColorName(entry));
                // The position in the list is not the entry: with the choices 0 and 4, black may
                // stand at index 1 but carries 4.
                SetItemData(index, entry);
                break;
            }
        }
    }
}

bool CGrayscaleComboBox::Attach(WEX::CWindow& dialog, int id)
{
    KV_ASSERT(dialog.GetSafeHwnd() != nullptr);
    // The combo has to be attached before Fill, which works on its window. Choices set later need
    // another call of Fill to show up.
    KV_ASSERT(SubclassDlgItem(static_cast<UINT>(id), dialog.GetSafeHwnd()));
    Fill();
    return true;
}

// ----- Colour choice --------------------------------------------------------------------------

void CColorChoice::Attach(WEX::CWindow& dialog, int comboId, int buttonId)
{
    KV_ASSERT(dialog.GetSafeHwnd() != nullptr);
    Combo.Attach(dialog, comboId);
    // The combo must already be attached here, as its window is what gets measured.
    const RECT place = placeInDialog(Combo.GetSafeHwnd(), dialog.GetSafeHwnd());
    KV_ASSERT(Button.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, place, dialog.GetSafeHwnd(), static_cast<UINT>(buttonId)));
    // Applies the mode stored so far, which may have been set before the windows existed. Until
    // then the new button lies visibly over the combo.
    SetMode(Mode);
}

void CColorChoice::SetMode(int mode)
{
    Mode = mode;
    showAndEnable(Button.GetSafeHwnd(), mode == FullColorMode);
    showAndEnable(Combo.GetSafeHwnd(), mode != FullColorMode);
}

void CColorChoice::checkMode() const
{
    KV_ASSERT(Mode >= 0 && Mode <= FullColorMode);
}

// The meaning of the value depends on the mode: a palette entry in modes 0 to 4, an RGB colour in
// mode 5.
void CColorChoice::Exchange(WEX::CDataExchange& exchange, int& value)
{
    checkMode();
    if (Mode == FullColorMode) {
        WEX::DDX_ColorButton(exchange, Button, value);
    } else {
        exchange.ListData(Combo.GetDlgCtrlID(), value);
    }
}

// Meant to be paired with ExchangeMaskedRgb: for a given mode one of the two acts, and the other
// leaves its field and the mask untouched.
void CColorChoice::ExchangeMaskedEntry(WEX::CDataExchange& exchange, int& entry, CFormatMask& defined, int bit)
{
    checkMode();
    if (Mode != FullColorMode) {
        ExchangeMaskedComboData(exchange, Combo.GetDlgCtrlID(), entry, defined, bit);
    }
}

void CColorChoice::ExchangeMaskedRgb(WEX::CDataExchange& exchange, int& rgb, CFormatMask& defined, int bit)
{
    checkMode();
    if (Mode == FullColorMode) {
        ExchangeMaskedColorButton(exchange, Button, rgb, defined, bit);
    }
}

// ----- Swatch ---------------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CColorWindow, WEX::CWindow)
    WEX::OnMessage<&CColorWindow::OnPaintMessage>(WM_PAINT),
    WEX::OnMessage<&CColorWindow::OnDestroyMessage>(WM_DESTROY),
WEX_END_MESSAGE_MAP()

bool CColorWindow::Create(HWND parent, int id, const RECT& rect, HFONT font)
{
    // The font is rebuilt from its description, so the swatch owns its copy and does not depend on
    // how long the caller's font lives.
    LOGFONTW description{};
    ::GetObjectW(font != nullptr ? font : ::GetStockObject(DEFAULT_GUI_FONT), sizeof description, &description);
    Font.CreateFontIndirectW(&description);
    // Being static, the window class is registered at the first creation and shared by later
    // swatches.
    static const KV::CUnicodeString className = WEX::RegisterWindowClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW));
    return CreateEx(WS_EX_CLIENTEDGE, className.Ptr(), u"", WS_CHILD | WS_VISIBLE, rect, parent, static_cast<UINT>(id));
}

LRESULT CColorWindow::OnDestroyMessage(WPARAM, LPARAM)
{
    // The font goes with the window: a property page is made again each time
    // its kind of block is selected again, and its swatch with it, into this
    // same object, whose font owner must then be empty.
    Font.DeleteObject();
    return Default();
}

void CColorWindow::SetColor(std::uint32_t color)
{
    if (color == Color) {
        return;
    }
    Color = color;
    if (GetSafeHwnd() != nullptr) {
        Invalidate(true);
        // Forces the paint now instead of when the message queue runs empty.
        UpdateWindow();
    }
}

LRESULT CColorWindow::OnPaintMessage(WPARAM, LPARAM)
{
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(GetSafeHwnd(), &paint);
    RECT client = GetClientRect();
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_3DFACE));
    if (Color != Undefined) {
        // A swatch too small for a border is filled edge to edge.
        if (client.right - client.left > 6) {
            // A width of 7 still leaves one column of colour; at 6 the inset would leave none.
            client.left += 3;
            client.right -= 3;
        }
        if (client.bottom - client.top > 6) {
            client.top += 3;
            client.bottom -= 3;
        }
        WEX::FillSolidRect(dc, client, static_cast<COLORREF>(Color));
    } else {
        const KV::CUnicodeString text = MsgUndefinedColor.UnicodeStr();
        // The old font and colours are put back before EndPaint, so the swatch's font is not left
        // selected in the DC when the window's destruction deletes it.
        HGDIOBJ oldFont = ::SelectObject(dc, Font.GetSafeHandle());
        const COLORREF oldText = ::SetTextColor(dc, RGB(0, 0, 0));
        const COLORREF oldBack = ::SetBkColor(dc, ::GetSysColor(COLOR_3DFACE));
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, text.Ptr(), text.Length(), &extent);
        // Text wider than the swatch gets a negative offset: 60 pixels in 40 start at -10, so both
        // ends are cut equally.
        const int x = client.left + (client.right - client.left - extent.cx) / 2;
        const int y = client.top + (client.bottom - client.top - extent.cy) / 2;
        ::ExtTextOutW(dc, x, y, ETO_OPAQUE, &client, text.Ptr(), static_cast<UINT>(text.Length()), nullptr);
        ::SetBkColor(dc, oldBack);
        ::SetTextColor(dc, oldText);
        ::SelectObject(dc, oldFont);
    }
    ::EndPaint(GetSafeHwnd(), &paint);
    return 0;
}

// ----- Colour edit ----------------------------------------------------------------------------

void CColorEdit::Attach(WEX::CWindow& dialog, int editId, int swatchId)
{
    KV_ASSERT(dialog.GetSafeHwnd() != nullptr);
    KV_ASSERT(NameEdit.SubclassDlgItem(static_cast<UINT>(editId), dialog.GetSafeHwnd()));
    const RECT place = placeInDialog(NameEdit.GetSafeHwnd(), dialog.GetSafeHwnd());
    // The result is null when the edit has had no font set; the swatch then uses the default GUI
    // font.
    const auto font = reinterpret_cast<HFONT>(NameEdit.SendMessageW(WM_GETFONT));
    KV_ASSERT(Swatch.Create(dialog.GetSafeHwnd(), swatchId, place, font));
    NameEdit.SetReadOnly(true);
    SetMode(Mode);
}

void CColorEdit::SetMode(int mode)
{
    Mode = mode;
    // Each window is tested on its own, so the mode can be set before Attach, which applies it
    // again at its end.
    if (NameEdit.GetSafeHwnd() != nullptr) {
        NameEdit.ShowWindow(mode == FullColorMode ? SW_HIDE : SW_SHOW);
    }
    if (Swatch.GetSafeHwnd() != nullptr) {
        Swatch.ShowWindow(mode == FullColorMode ? SW_SHOW : SW_HIDE);
    }
}

// One of the two values takes part, depending on the mode: the colour stays untouched in modes 0
// to 4, the name in mode 5.
void CColorEdit::Exchange(WEX::CDataExchange& exchange, int& color, KV::CUnicodeString& name)
{
    KV_ASSERT(Mode >= 0 && Mode <= FullColorMode);
    if (Mode != FullColorMode) {
        exchange.Text(NameEdit.GetDlgCtrlID(), name, 0, INT_MAX, WEX::TM_Both);
    } else if (exchange.IsLoading()) {
        // The casts here and below keep the bits, so a colour of -1 shows as Undefined and is
        // saved as -1 again.
        Swatch.SetColor(static_cast<std::uint32_t>(color));
    } else if (exchange.IsSaving()) {
        color = static_cast<int>(Swatch.GetColor());
    }
}
