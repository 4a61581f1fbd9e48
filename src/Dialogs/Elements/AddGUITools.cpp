// One text line in a bitmap, the text settings switcher, the splitter and the
// read-back test.
#include "Dialogs/Elements/AddGUITools.h"

#include "kv/Errors.h"

// Draws a line of text into a new bitmap, splits strings and tests whether a device context can be
// read. The switcher copies the context's text settings at construction and sends later changes
// through Apply, which compares with its own record. RenderTextLine relies on it to set colours
// and font and to put them back before its temporary context goes.
DrawTextContextSwitcher::DrawTextContextSwitcher(HDC dc) : dc(dc)
{
    KV_ASSERT(dc != nullptr);
    saved.textColour = ::GetTextColor(dc);
    saved.backColour = ::GetBkColor(dc);
    saved.textAlign = ::GetTextAlign(dc);
    saved.backMode = ::GetBkMode(dc);
    saved.font = ::GetCurrentObject(dc, OBJ_FONT);
    current = saved;
}

void DrawTextContextSwitcher::Apply(const CDrawTextContext& state)
{
    if (state.textColour != current.textColour) {
        ::SetTextColor(dc, state.textColour);
    }
    if (state.backColour != current.backColour) {
        ::SetBkColor(dc, state.backColour);
    }
    if (state.textAlign != current.textAlign) {
        ::SetTextAlign(dc, state.textAlign);
    }
    if (state.backMode != current.backMode) {
        ::SetBkMode(dc, state.backMode);
    }
    if (state.font != current.font) {
        ::SelectObject(dc, state.font);
    }
    // Settings changed on the device context directly are not noticed here, so drawing code should
    // make its changes through Apply.
    current = state;
}

void RenderTextLine(SIZE size, WEX::CBitmap& bitmap, const KV::CUnicodeString& text, HFONT font, COLORREF textColour)
{
    KV_ASSERT(bitmap.IsNull());
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size.cx;
    // A positive height makes the bitmap bottom-up: the first row in memory is the lowest one.
    info.bmiHeader.biHeight = size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    if (!bitmap.CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits)) {
        KV::GenerateCheck(KV::CError("ERR_NO_GDI_RESOURCE"));
    }
    WEX::CMemoryDC dc;
    WEX::CGdiObjectSwitcher selected(dc, bitmap.GetSafeHandle());
    DrawTextContextSwitcher switcher(dc);
    // Starting from the current settings leaves alignment and background mode as they are.
    CDrawTextContext state = switcher.GetCurrent();
    state.textColour = textColour;
    state.backColour = RGB(255, 255, 255);
    state.font = font;
    switcher.Apply(state);
    const RECT all{0, 0, size.cx, size.cy};
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &all, text.Ptr(), static_cast<UINT>(text.Length()), nullptr);
    // Takes the caller's font out of the context before the context is destroyed.
    switcher.Restore();
}

void SplitStringByChar(const KV::CUnicodeString& text, char16_t separator, KV::CArray<KV::CUnicodeString>& pieces)
{
    pieces.SetSize(0);
    int start = 0;
    const int length = text.Length();
    while (start < length) {
        int end = text.Find(separator, start);
        if (end < 0) {
            end = length;
        }
        if (end > start) {
            pieces.Add(text.Mid(start, end - start));
        }
        // ",a,,b" gives "a" and "b": the separators at 0 and 3 end empty runs, and the last run
        // ends at the length, 5.
        start = end + 1;
    }
}

bool CanReadBackDC(HDC dc)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    WEX::CBitmap pixel;
    if (!pixel.CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits)) {
        return false;
    }
    WEX::CMemoryDC memory(dc);
    WEX::CGdiObjectSwitcher selected(memory, pixel.GetSafeHandle());
    // Only the success of the copy counts; the pixel's value is not looked at.
    return selected.IsSelected() && ::BitBlt(memory, 0, 0, 1, 1, dc, 0, 0, SRCCOPY) != FALSE;
}
