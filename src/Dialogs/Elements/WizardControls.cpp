// The italic font maker and the centred bitmap control of the wizards.
#include "Dialogs/Elements/WizardControls.h"

#include "Form/GdiObjectsStorage.h"
#include "kv/Errors.h"

// Gives a control an italic copy of its font, and shows a bitmap in the place of a dialog's child
// window. The font part reads the control's current font, or the stock GUI font when none is set,
// changes only the italic flag and sets the result. The bitmap part needs CreateInPlace for its
// window; SetBitmap only stores a pointer that each paint reads, so the bitmap must stay alive
// while it is set.
CWizardItalicFont::CWizardItalicFont(HWND control)
{
    KV_ASSERT(control != nullptr && ::IsWindow(control));
    auto current = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
    if (current == nullptr) {
        current = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    }
    LOGFONTW log{};
    const int described = ::GetObjectW(current, sizeof log, &log);
    KV_ASSERT(described == static_cast<int>(sizeof log));
    log.lfItalic = TRUE;
    const bool made = font.CreateFontIndirectW(&log);
    KV_ASSERT(made);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.GetSafeHandle()), TRUE);
}

WEX_BEGIN_MESSAGE_MAP(CBitmapCtrl, WEX::CWindow)
    WEX::OnMessage<&CBitmapCtrl::OnPaint>(WM_PAINT),
WEX_END_MESSAGE_MAP()

CBitmapCtrl::~CBitmapCtrl()
{
    DestroyWindow();
}

bool CBitmapCtrl::CreateInPlace(HWND parent, int id)
{
    KV_ASSERT(parent != nullptr);
    const HWND placeholder = ::GetDlgItem(parent, id);
    KV_ASSERT(placeholder != nullptr);
    // The rectangle is read before the child is destroyed and converted from screen to parent
    // coordinates. The child goes first, so the id is never used by two windows.
    RECT rect{};
    ::GetWindowRect(placeholder, &rect);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    ::DestroyWindow(placeholder);
    // Static, so the window class is registered once and shared by all controls.
    static const KV::CUnicodeString className = WEX::RegisterWindowClass(0);
    return CreateEx(0, className.Ptr(), u"", WS_CHILD | WS_VISIBLE, rect, parent, static_cast<UINT>(id));
}

WEX::CBitmap* CBitmapCtrl::SetBitmap(WEX::CBitmap* shown)
{
    WEX::CBitmap* previous = bitmap;
    bitmap = shown;
    return previous;
}

LRESULT CBitmapCtrl::OnPaint(WPARAM, LPARAM)
{
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(GetSafeHwnd(), &paint);
    if (dc == nullptr) {
        return 0;
    }
    const RECT client = GetClientRect();
    if (bitmap != nullptr && !bitmap->IsNull()) {
        const SIZE size = bitmap->GetSize();
        // Truncated, not rounded: a bitmap one pixel wider than the control
        // starts at 0 and loses its right column.
        const int x = static_cast<int>((client.right - client.left - size.cx) * 0.5);
        // With a height of 100 and a bitmap of 105, -2.5 becomes -2: two rows are cut at the top
        // and three at the bottom.
        const int y = static_cast<int>((client.bottom - client.top - size.cy) * 0.5);
        WEX::CMemoryDC memory(dc);
        WEX::CGdiObjectSwitcher selected(memory, bitmap->GetSafeHandle());
        ::BitBlt(dc, x, y, size.cx, size.cy, memory, 0, 0, SRCCOPY);
    } else {
        ::FillRect(dc, &client, GetGdiObjectsStorage().GetWhiteBrush());
    }
    ::EndPaint(GetSafeHwnd(), &paint);
    return 0;
}
