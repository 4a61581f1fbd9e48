#pragma once
// The window library's GDI objects: owners of pens, brushes, fonts, bitmaps,
// image lists and cursors, the device contexts it opens, and the switcher that
// selects an object into a device context for a scope.
//
// Every owner deletes its handle when it is destroyed; Attach takes a handle
// over (the owner must be empty: a programming error otherwise) and Detach
// gives it back without deleting it. A creation that fails leaves the owner
// empty and returns false.
#include "win/GdiQt.h"
#include "win/Windows.h"

namespace WEX {

// The owner of one GDI object handle of type H.
template <class H>
class CGdiObjectT {
public:
    CGdiObjectT() = default;
    explicit CGdiObjectT(H handle) : handle(handle) {}
    ~CGdiObjectT() { DeleteObject(); }
    CGdiObjectT(const CGdiObjectT&) = delete;
    CGdiObjectT& operator=(const CGdiObjectT&) = delete;

    H GetSafeHandle() const { return handle; }
    operator H() const { return handle; }
    bool IsNull() const { return handle == nullptr; }
    void Attach(H object);
    H Detach()
    {
        H old = handle;
        handle = nullptr;
        return old;
    }
    // Deletes the object (a stock object is only let go); the owner is empty afterwards.
    void DeleteObject()
    {
        if (handle != nullptr) {
            ::DeleteObject(handle);
            handle = nullptr;
        }
    }

protected:
    // Takes a newly made handle; false when there is none.
    bool Take(H made)
    {
        if (made == nullptr) {
            return false;
        }
        Attach(made);
        return true;
    }

    H handle = nullptr;
};

class CPen : public CGdiObjectT<HPEN> {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
    bool CreatePen(int style, int width, COLORREF colour) { return Take(::CreatePen(style, width, colour)); }
    bool GetLogPen(LOGPEN& log) const;
};

class CBrush : public CGdiObjectT<HBRUSH> {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    bool CreateSolidBrush(COLORREF colour) { return Take(::CreateSolidBrush(colour)); }
    bool GetLogBrush(LOGBRUSH& log) const;
};

class CFont : public CGdiObjectT<HFONT> {
public:
    CFont() = default;
    bool CreateFontIndirectW(const LOGFONTW* log) { return Take(::CreateFontIndirectW(log)); }
    bool GetLogFont(LOGFONTW& log) const;
};

class CRgn : public CGdiObjectT<HRGN> {
public:
    CRgn() = default;
    bool CreateRectRgn(int left, int top, int right, int bottom)
    {
        return Take(::CreateRectRgn(left, top, right, bottom));
    }
    bool CreateRectRgnIndirect(const RECT& rect) { return Take(::CreateRectRgnIndirect(&rect)); }
    // The region = a mode (RGN_AND, RGN_OR, ...) b; the region must exist.
    int CombineRgn(HRGN a, HRGN b, int mode) { return ::CombineRgn(handle, a, b, mode); }
};

class CBitmap : public CGdiObjectT<HBITMAP> {
public:
    CBitmap() = default;
    bool CreateCompatibleBitmap(HDC dc, int width, int height) { return Take(::CreateCompatibleBitmap(dc, width, height)); }
    bool CreateBitmap(int width, int height, UINT planes, UINT bitsPixel, const void* bits)
    {
        return Take(::CreateBitmap(width, height, planes, bitsPixel, bits));
    }
    bool CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits)
    {
        return Take(::CreateDIBSection(dc, info, usage, bits, nullptr, 0));
    }
    // A bitmap of the resource module, by name or number.
    bool LoadBitmapW(LPCWSTR name) { return Take(::LoadBitmapW(nullptr, name)); }
    bool LoadBitmapW(int id) { return LoadBitmapW(MAKEINTRESOURCEW(id)); }
    bool GetBitmap(BITMAP& bitmap) const;
    // Width and height; (0, 0) when empty.
    SIZE GetSize() const;
};

// A picture of the resource module as a 32-bit DIB section with its alpha
// (premultiplied), for image lists with alpha; null when there is none.
HBITMAP LoadAlphaBitmap(LPCWSTR name);

class CImageList {
public:
    CImageList() = default;
    ~CImageList() { DeleteImageList(); }
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    bool Create(int width, int height, UINT flags, int initial, int grow);
    bool IsNull() const { return handle == nullptr; }
    HIMAGELIST GetSafeHandle() const { return handle; }
    operator HIMAGELIST() const { return handle; }
    void DeleteImageList();

    // Each returns the index of the first image added, -1 on failure.
    int Add(HBITMAP image, HBITMAP mask) { return ImageList_Add(handle, image, mask); }
    int AddMasked(HBITMAP image, COLORREF maskColour) { return ImageList_AddMasked(handle, image, maskColour); }
    int AddAlpha(HBITMAP image) { return ImageList_AddAlpha(handle, image); }
    int GetImageCount() const { return ImageList_GetImageCount(handle); }
    SIZE GetIconSize() const;
    bool Draw(HDC dc, int index, POINT at, UINT style) const { return ImageList_Draw(handle, index, dc, at.x, at.y, style) != FALSE; }

private:
    HIMAGELIST handle = nullptr;
};

class CCursor {
public:
    CCursor() = default;
    ~CCursor() { Destroy(); }
    CCursor(const CCursor&) = delete;
    CCursor& operator=(const CCursor&) = delete;

    // A cursor of the resource module; false (and empty) when there is none.
    bool LoadCursorW(int id) { return LoadCursorW(MAKEINTRESOURCEW(id)); }
    bool LoadCursorW(LPCWSTR name);
    bool IsNull() const { return handle == nullptr; }
    HCURSOR GetSafeHandle() const { return handle; }
    operator HCURSOR() const { return handle; }
    void Destroy();

private:
    HCURSOR handle = nullptr;
};

// Selects an object into a device context and the previous one back at the end.
class CGdiObjectSwitcher {
public:
    CGdiObjectSwitcher(HDC dc, HGDIOBJ object);
    ~CGdiObjectSwitcher();
    CGdiObjectSwitcher(const CGdiObjectSwitcher&) = delete;
    CGdiObjectSwitcher& operator=(const CGdiObjectSwitcher&) = delete;
    // Whether the selection succeeded.
    bool IsSelected() const { return previous != nullptr; }
    // The object that was selected before.
    HGDIOBJ Previous() const { return previous; }

private:
    HDC dc;
    HGDIOBJ previous;
};

// A memory device context, compatible with a device context or, for the null
// one, with the screen.
class CMemoryDC {
public:
    explicit CMemoryDC(HDC compatibleWith = nullptr) : dc(CreateCompatibleDC(compatibleWith)) {}
    ~CMemoryDC()
    {
        if (dc != nullptr) {
            DeleteDC(dc);
        }
    }
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;
    HDC GetSafeHdc() const { return dc; }
    operator HDC() const { return dc; }

private:
    HDC dc;
};

// The device context of a window: kind K_Client for its client area, K_Window
// for the whole window; for the null window, of the whole screen.
class CWindowDC {
public:
    enum TKind { K_Client = 0, K_Window = 1 };
    explicit CWindowDC(HWND window = nullptr, int kind = K_Client);
    ~CWindowDC();
    CWindowDC(const CWindowDC&) = delete;
    CWindowDC& operator=(const CWindowDC&) = delete;
    HDC GetSafeHdc() const { return dc; }
    operator HDC() const { return dc; }

private:
    HWND window;
    HDC dc;
};

// A device context of a driver ("DISPLAY": the screen).
class CDC {
public:
    CDC(LPCWSTR driver, LPCWSTR device, const void* mode) : dc(CreateDCW(driver, device, nullptr, mode)) {}
    ~CDC()
    {
        if (dc != nullptr) {
            DeleteDC(dc);
        }
    }
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    HDC GetSafeHdc() const { return dc; }
    operator HDC() const { return dc; }

private:
    HDC dc;
};

// Fills a rectangle (without its right and bottom edges) with a solid colour.
void FillSolidRect(HDC dc, const RECT& rect, COLORREF colour);

// A tint of one colour towards another: each channel (a + b × weight) ÷ (weight + 1),
// so a larger weight comes closer to b (weight 0 gives a).
COLORREF BlendColors(COLORREF a, COLORREF b, int weight);

// ----- Template bodies ---------------------------------------------------------

void GdiOwnerAttachedTwice();

template <class H>
void CGdiObjectT<H>::Attach(H object)
{
    if (handle != nullptr) {
        GdiOwnerAttachedTwice();
    }
    handle = object;
}

} // namespace WEX
