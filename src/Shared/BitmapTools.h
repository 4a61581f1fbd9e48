#pragma once
// Bitmap tools: owners of GDI handles, device-independent bitmap headers with
// the program's default palettes, conversions between bitmaps and DIB
// sections, rotation by quarter turns at every depth, lightening, and the form
// of a bitmap inside an archive.
//
// The default colour tables are grey ramps from white down to black: 2 entries
// (255, 0), 16 entries (255, 238, ... 17, 0) and 256 entries (255 − i); a 16-bit
// bitmap has the 5-5-5 masks 0x7C00, 0x03E0, 0x001F (compression still 0).
//
// GDI failures raise ERR_NO_GDI_RESOURCE; programming errors (a bad depth or
// size, an owner attached twice, a handle of the wrong kind) the internal
// error. Temporary device contexts, headers and half-made bitmaps are released
// on every path.
#include "kv/Archive.h"
#include "kv/Geometry.h"
#include "win/Windows.h"

#include <cstdint>
#include <vector>

// The owner of any GDI object; not copyable.
class CGdiHandle {
public:
    CGdiHandle() = default;
    explicit CGdiHandle(HGDIOBJ handle) { AttachGdiHandle(handle); }
    ~CGdiHandle() { Reset(); }
    CGdiHandle(const CGdiHandle&) = delete;
    CGdiHandle& operator=(const CGdiHandle&) = delete;

    // Stores a handle; the owner must be empty (internal error otherwise).
    void AttachGdiHandle(HGDIOBJ handle);
    // Gives the handle back and leaves the owner empty.
    HGDIOBJ DetachGdiHandle();
    HGDIOBJ GetGdiHandle() const { return handle; }
    bool IsEmpty() const { return handle == nullptr; }
    // Deletes the object, taking the handle out first.
    void Reset();

private:
    HGDIOBJ handle = nullptr;
};

// The owner of a bitmap.
class CBitmapHandle {
public:
    CBitmapHandle() = default;
    explicit CBitmapHandle(HBITMAP bitmap) : holder(bitmap) {}

    void Attach(HBITMAP bitmap) { holder.AttachGdiHandle(bitmap); }
    HBITMAP Detach() { return static_cast<HBITMAP>(holder.DetachGdiHandle()); }
    void Reset() { holder.Reset(); }
    bool IsEmpty() const { return holder.IsEmpty(); }
    // The handle; a handle that is not a bitmap is an internal error.
    HBITMAP GetHandle() const;
    operator HBITMAP() const { return GetHandle(); }

private:
    CGdiHandle holder;
};

// The owner of a memory device context.
class CDCHandle {
public:
    CDCHandle() = default;
    explicit CDCHandle(HDC dc) : dc(dc) {}
    ~CDCHandle() { DeleteDCHandle(); }
    CDCHandle(const CDCHandle&) = delete;
    CDCHandle& operator=(const CDCHandle&) = delete;
    HDC Get() const { return dc; }
    operator HDC() const { return dc; }
    // Takes the handle out, then deletes the device context.
    void DeleteDCHandle();

private:
    HDC dc = nullptr;
};

// A global-memory DIB locked for the holder's life; the memory is not freed.
class CDibHolder {
public:
    explicit CDibHolder(HGLOBAL dib);
    ~CDibHolder();
    CDibHolder(const CDibHolder&) = delete;
    CDibHolder& operator=(const CDibHolder&) = delete;
    // The locked address; null when locking failed.
    const void* Address() const { return address; }

private:
    HGLOBAL dib;
    void* address = nullptr;
};

// A DIB header block: the 40-byte header, then the colour table or masks.
class CDibHeader {
public:
    CDibHeader() = default;
    explicit CDibHeader(std::size_t bytes) : block(bytes, 0) {}
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(block.data()); }
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(block.data()); }
    BITMAPINFOHEADER& Header() { return Info()->bmiHeader; }
    int Size() const { return static_cast<int>(block.size()); }

private:
    std::vector<unsigned char> block;
};

// Dots per inch to pixels per metre, rounded up, and back, rounded to the
// nearest whole number; a negative number of pixels per metre is an internal error.
int DpiToPixelsPerMeter(int dpi);
int PixelsPerMeterToDpi(int pixelsPerMeter);
// Bytes of one line of a DIB: ((width × depth + 31) / 32) × 4. A stride that
// does not fit an int is an internal error; DibStride64 gives it for any width.
int DibStride(int width, int depth);
std::int64_t DibStride64(std::int64_t width, int depth);

// Headers and sizes.
CDibHeader CreateDibHeader(int depth, const KV::CSize& size, int xPelsPerMeter, int yPelsPerMeter, bool bottomUp);
BITMAPINFOHEADER GetDibHeader(HBITMAP bitmap);
BITMAPINFOHEADER GetGlobalDibHeader(HGLOBAL dib);
KV::CSize GetBitmapSize(HBITMAP bitmap);
KV::CSize GetGlobalDibSize(HGLOBAL dib);
int GetBitmapDpiX(HBITMAP bitmap);
int GetBitmapDpiY(HBITMAP bitmap);
int GetGlobalDibDpiX(HGLOBAL dib);
int GetGlobalDibDpiY(HGLOBAL dib);
bool IsBitmapObject(HGDIOBJ handle);

// Creation and conversion; each returns a new bitmap the caller owns.
HBITMAP CreateDibSection(int depth, const KV::CSize& size, int xDpi, int yDpi, void** bits, bool bottomUp);
// As CreateDibSection, then copies stride × height bytes of the source into
// the bits. The stride must not exceed the section's own line width (internal
// error otherwise).
HBITMAP CreateDibSectionFromBits(int depth, const KV::CSize& size, int xDpi, int yDpi, const void* sourceBits,
    int sourceStride, bool bottomUp);
// A bottom-up DIB section of the bitmap's size and depth with the default
// colour table of the depth.
HBITMAP ConvertToDibSection(HBITMAP bitmap);
// Lines [firstLine, firstLine + lineCount) in the bitmap's own depth (counted
// from the bottom when bottomUp) into the buffer.
void GetBitmapLines(HBITMAP bitmap, int firstLine, int lineCount, void* buffer, bool bottomUp);
// A 32-bit copy with each of blue, green and red lightened: with k = 255 − keep,
// v becomes v + k − v·k/255. keep is 0 (white) to 255 (unchanged).
HBITMAP LightenBitmap(HBITMAP bitmap, int keep);
// Quarter and half turns: DIB sections of the same depth with the default
// colour table and no resolution. Clockwise, the pixel at column x, row y (from
// the top) goes to column H − 1 − y, row x.
HBITMAP RotateBitmap90Clockwise(HBITMAP bitmap);
HBITMAP RotateBitmap90CounterClockwise(HBITMAP bitmap);
HBITMAP RotateBitmap180(HBITMAP bitmap);

// Stores the bitmap or loads a new one into the variable (the caller owns it;
// what the variable held is not deleted). Form: version 1 (0 and 1 are read),
// the 40-byte header with the height positive, the resolution 0 and no colour
// table, the byte count (height × stride) and the lines bottom-up; a loaded
// bitmap of 1, 4 or 8 bits has the default grey table.
void SerializeBitmap(KV::CArchive& archive, HBITMAP& bitmap);
