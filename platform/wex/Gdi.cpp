// The window library's GDI objects and device contexts.
#include "Gdi.h"

#include "kv/Errors.h"

#include <QImage>

namespace WEX {

// Holds the out-of-line parts of the GDI owners, which tie each handle to the lifetime of one
// object. The template's Attach reports an owner that already holds a handle through this plain
// function, which keeps kv/Errors.h out of the header. The description readers succeed only when
// GetObjectW fills the whole structure, so an empty owner or a handle of another kind gives false.
void GdiOwnerAttachedTwice()
{
    KV_INTERNAL_ERROR();
}

bool CPen::GetLogPen(LOGPEN& log) const
{
    return handle != nullptr && GetObjectW(handle, sizeof(log), &log) == static_cast<int>(sizeof(log));
}

bool CBrush::GetLogBrush(LOGBRUSH& log) const
{
    return handle != nullptr && GetObjectW(handle, sizeof(log), &log) == static_cast<int>(sizeof(log));
}

bool CFont::GetLogFont(LOGFONTW& log) const
{
    return handle != nullptr && GetObjectW(handle, sizeof(log), &log) == static_cast<int>(sizeof(log));
}

bool CBitmap::GetBitmap(BITMAP& bitmap) const
{
    return handle != nullptr && GetObjectW(handle, sizeof(bitmap), &bitmap) == static_cast<int>(sizeof(bitmap));
}

SIZE CBitmap::GetSize() const
{
    BITMAP bitmap{};
    if (!GetBitmap(bitmap)) {
        return SIZE{0, 0};
    }
    return SIZE{bitmap.bmWidth, bitmap.bmHeight};
}

HBITMAP LoadAlphaBitmap(LPCWSTR name)
{
    const QImage image = WinQt::LoadResourceImage(name);
    if (image.isNull()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return WinQt::ImageToBitmap(image, true);
}

bool CImageList::Create(int width, int height, UINT flags, int initial, int grow)
{
    KV_ASSERT(handle == nullptr);
    handle = ImageList_Create(width, height, flags, initial, grow);
    return handle != nullptr;
}

void CImageList::DeleteImageList()
{
    if (handle != nullptr) {
        ImageList_Destroy(handle);
        handle = nullptr;
    }
}

SIZE CImageList::GetIconSize() const
{
    int width = 0;
    int height = 0;
    ImageList_GetIconSize(handle, &width, &height);
    return SIZE{width, height};
}

bool CCursor::LoadCursorW(LPCWSTR name)
{
    KV_ASSERT(handle == nullptr);
    handle = ::LoadCursorW(GetResourceInstance(), name);
    return handle != nullptr;
}

void CCursor::Destroy()
{
    if (handle != nullptr) {
        DestroyCursor(handle);
        handle = nullptr;
    }
}

CGdiObjectSwitcher::CGdiObjectSwitcher(HDC dc, HGDIOBJ object) : dc(dc), previous(SelectObject(dc, object)) {}

CGdiObjectSwitcher::~CGdiObjectSwitcher()
{
    // A null previous means that the selection failed and there is nothing to put back. Declare
    // the switcher after its object and device context, so that it ends first: GDI does not delete
    // a pen or brush that is still selected.
    if (previous != nullptr) {
        SelectObject(dc, previous);
    }
}

CWindowDC::CWindowDC(HWND window, int kind)
    : window(window), dc(kind == K_Window ? GetWindowDC(window) : GetDC(window))
{
}

CWindowDC::~CWindowDC()
{
    if (dc != nullptr) {
        ReleaseDC(window, dc);
    }
}

void FillSolidRect(HDC dc, const RECT& rect, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

COLORREF BlendColors(COLORREF a, COLORREF b, int weight)
{
    // Integer division drops the fraction. With weight 3, channels 100 and 200 give (100 + 600) /
    // 4 = 175. The weight must not be negative: -1 would divide by zero.
    const auto mix = [weight](int x, int y) { return (x + y * weight) / (weight + 1); };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

} // namespace WEX
