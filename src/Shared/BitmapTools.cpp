// Bitmap tools.
#include "Shared/BitmapTools.h"

#include "kv/Errors.h"
#include "kv/Rational.h"

#include <cstring>

using KV::CSize;

namespace {

// Creates, measures, converts, rotates, lightens and archives Windows bitmaps as
// device-independent pixel lines. New bitmaps come from CreateDibSection, whose header
// CreateDibHeader builds, and pixels are mostly read back through GetBitmapLines, which asks GDI
// for them in the bitmap's own depth. DibStride gives the line length that buffers, sections and
// the archive must agree on. A returned HBITMAP belongs to the caller; while a step that can fail
// is still ahead, the functions hold it in a CBitmapHandle and detach it at the end. Broken
// preconditions are assertions, and failed GDI calls are mostly raised as ERR_NO_GDI_RESOURCE.
const KV::CError ErrNoGdiResource("ERR_NO_GDI_RESOURCE");

bool isValidDepth(int depth)
{
    // The pixel access and the header layout below handle just these depths: up to 8 bits a pixel
    // is an index into a colour table, above that it is the colour itself.
    return depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

[[noreturn]] void noGdiResource()
{
    KV::GenerateCheck(ErrNoGdiResource);
}

// The bitmap's BITMAP; a failure is ERR_NO_GDI_RESOURCE.
BITMAP bitmapOf(HBITMAP bitmap)
{
    BITMAP bm{};
    // Asking for a plain BITMAP works for device-dependent bitmaps and DIB sections alike; a null
    // handle yields 0 and raises.
    if (GetObjectW(bitmap, sizeof(bm), &bm) != static_cast<int>(sizeof(bm))) {
        noGdiResource();
    }
    return bm;
}

BITMAPINFOHEADER headerFromBitmap(const BITMAP& bm)
{
    // Fields not set below stay zero, the resolution among them, so such a bitmap reports 0 dots
    // per inch.
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = bm.bmWidth;
    h.biHeight = bm.bmHeight;
    h.biPlanes = bm.bmPlanes;
    h.biBitCount = bm.bmBitsPixel;
    return h;
}

CDCHandle newMemoryDC()
{
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) {
        noGdiResource();
    }
    return CDCHandle(dc);
}

// One pixel's raw value in a line of the depth, and its setting.
unsigned rawPixel(const unsigned char* line, int x, int depth)
{
    switch (depth) {
    case 1:
        // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 with a shift of
        // 5.
        return (line[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        // Two pixels share a byte, the even x in the high half and the odd x in the low half.
        return (line[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 0x0F;
    default: {
        const int bytes = depth / 8;
        unsigned v = 0;
        // Copies exactly the pixel's bytes into the low end of v. Reading a whole unsigned instead
        // could run past the line at its last 8, 16 or 24 bit pixel.
        std::memcpy(&v, line + static_cast<std::ptrdiff_t>(x) * bytes, static_cast<std::size_t>(bytes));
        return v;
    }
    }
}

// For depths 1 and 4 the value is only OR-ed in, so the target line must start out zeroed, as the
// result buffer in rotate does. Larger depths overwrite the pixel's bytes.
void setRawPixel(unsigned char* line, int x, int depth, unsigned v)
{
    switch (depth) {
    case 1:
        if ((v & 1) != 0) {
            line[x >> 3] = static_cast<unsigned char>(line[x >> 3] | (0x80 >> (x & 7)));
        }
        break;
    case 4:
        line[x >> 1] = static_cast<unsigned char>(line[x >> 1] | ((x & 1) != 0 ? (v & 0x0F) : ((v & 0x0F) << 4)));
        break;
    default:
        std::memcpy(line + static_cast<std::ptrdiff_t>(x) * (depth / 8), &v, static_cast<std::size_t>(depth / 8));
        break;
    }
}

enum class TTurn { Clockwise, CounterClockwise, Half };

// Turns a bitmap by whole-image buffers: the source lines top-down, the pixels
// moved one by one (indices and masks untouched), the result bottom-up.
HBITMAP rotate(HBITMAP bitmap, TTurn turn)
{
    const BITMAP bm = bitmapOf(bitmap);
    const int depth = bm.bmBitsPixel;
    KV_ASSERT(isValidDepth(depth));
    const int w = bm.bmWidth;
    const int h = bm.bmHeight;
    KV_ASSERT(w > 0 && h > 0);
    const int sourceStride = DibStride(w, depth);
    std::vector<unsigned char> source(static_cast<std::size_t>(sourceStride) * h);
    // Asked for top-down, so that y = 0 is the top line in the formulas below.
    GetBitmapLines(bitmap, 0, h, source.data(), false);
    // A quarter turn swaps width and height, and with them the stride; a half turn keeps both.
    const bool quarter = turn != TTurn::Half;
    const int rw = quarter ? h : w;
    const int rh = quarter ? w : h;
    const int resultStride = DibStride(rw, depth);
    std::vector<unsigned char> result(static_cast<std::size_t>(resultStride) * rh, 0);
    for (int y = 0; y < h; ++y) {
        const unsigned char* line = source.data() + static_cast<std::ptrdiff_t>(y) * sourceStride;
        for (int x = 0; x < w; ++x) {
            int tx = 0;
            int ty = 0;
            switch (turn) {
            case TTurn::Clockwise:
                // For a picture 3 wide and 2 high, the top left pixel (0, 0) goes to (1, 0), the
                // top right corner of the 2 by 3 result.
                tx = h - 1 - y;
                ty = x;
                break;
            case TTurn::CounterClockwise:
                // In the same 3 by 2 picture, (0, 0) goes to (0, 2), the bottom left corner.
                tx = y;
                ty = w - 1 - x;
                break;
            case TTurn::Half:
                // Here (0, 0) goes to (2, 1), the bottom right corner of a result that is still 3
                // by 2.
                tx = w - 1 - x;
                ty = h - 1 - y;
                break;
            }
            setRawPixel(result.data() + static_cast<std::ptrdiff_t>(ty) * resultStride, tx, depth, rawPixel(line, x, depth));
        }
    }
    void* bits = nullptr;
    HBITMAP turned = CreateDibSection(depth, CSize(rw, rh), 0, 0, &bits, true);
    auto* out = static_cast<unsigned char*>(bits);
    for (int y = 0; y < rh; ++y) {
        // The section is bottom-up, so the top line of the buffer goes to its last line in memory.
        // Whole lines can be copied because both strides come from DibStride with the same width
        // and depth.
        std::memcpy(out + static_cast<std::ptrdiff_t>(rh - 1 - y) * resultStride,
            result.data() + static_cast<std::ptrdiff_t>(y) * resultStride, static_cast<std::size_t>(resultStride));
    }
    return turned;
}

} // namespace

// ----- Owners ---------------------------------------------------------------------

void CGdiHandle::AttachGdiHandle(HGDIOBJ object)
{
    // Attaching over a held object would lose the only record of it, so the holder has to be
    // emptied first.
    KV_ASSERT(handle == nullptr);
    handle = object;
}

HGDIOBJ CGdiHandle::DetachGdiHandle()
{
    // The holder forgets the object without deleting it; from here on the caller has to.
    HGDIOBJ old = handle;
    handle = nullptr;
    return old;
}

void CGdiHandle::Reset()
{
    // Detaching first leaves the holder empty, so a second Reset does nothing.
    HGDIOBJ old = DetachGdiHandle();
    if (old != nullptr) {
        DeleteObject(old);
    }
}

HBITMAP CBitmapHandle::GetHandle() const
{
    HGDIOBJ handle = holder.GetGdiHandle();
    // An empty holder answers null; only an object that is not a bitmap is an internal error.
    if (handle != nullptr && GetObjectType(handle) != OBJ_BITMAP) {
        KV_INTERNAL_ERROR();
    }
    return static_cast<HBITMAP>(handle);
}

void CDCHandle::DeleteDCHandle()
{
    HDC old = dc;
    // Cleared before the delete, so that a repeated call finds null and does not delete the
    // context twice.
    dc = nullptr;
    if (old != nullptr) {
        DeleteDC(old);
    }
}

// Inside the initialisers dib is the parameter, so the lock does not depend on the order of the
// members. A failed lock leaves address null, which users of the holder must test.
CDibHolder::CDibHolder(HGLOBAL dib) : dib(dib), address(GlobalLock(dib)) {}

CDibHolder::~CDibHolder()
{
    // Unlocks only after a successful lock, which keeps the lock count of the memory block
    // balanced.
    if (address != nullptr) {
        GlobalUnlock(dib);
        address = nullptr;
    }
}

// ----- Headers and sizes ----------------------------------------------------------------

int DpiToPixelsPerMeter(int dpi)
{
    // A metre has 39.37 inches, hence 3937 / 100, rounded up: 96 gives 377952 / 100, so 3780. The
    // product is an int, which limits dpi to about 545,000.
    return KV::CeilDiv(dpi * 3937, 100);
}

// Adding half the divisor before dividing rounds to the nearest: 3780 gives (756000 + 3937) / 7874
// = 96. A resolution of 0, meaning none was stored, stays 0.
int PixelsPerMeterToDpi(int pixelsPerMeter)
{
    KV_ASSERT(pixelsPerMeter >= 0);
    // To the nearest whole number: 96 dots per inch go out as 3780 pixels per
    // metre and must come back as 96, not 97.
    return static_cast<int>((static_cast<std::int64_t>(pixelsPerMeter) * 200 + 3937) / (2 * 3937));
}

std::int64_t DibStride64(std::int64_t width, int depth)
{
    // Lines are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which take 4 words
    // or 16 bytes.
    return ((width * depth + 31) / 32) * 4;
}

int DibStride(int width, int depth)
{
    const std::int64_t stride = DibStride64(width, depth);
    // The callers compute in int, so a stride that does not fit is stopped here; SerializeBitmap
    // uses the 64-bit form to refuse such a width as archive damage instead.
    KV_ASSERT(stride >= 0 && stride <= INT32_MAX);
    return static_cast<int>(stride);
}

CDibHeader CreateDibHeader(int depth, const CSize& size, int xPelsPerMeter, int yPelsPerMeter, bool bottomUp)
{
    KV_ASSERT(isValidDepth(depth));
    KV_ASSERT(size.cx > 0 && size.cy > 0);
    const int entries = depth <= 8 ? 1 << depth : 0;
    // Space behind the header: 2, 16 or 256 colours for depths 1, 4 and 8, three masks for 16,
    // nothing for 24 and 32. Depth 8 thus takes 40 + 256 * 4 = 1064 bytes.
    const std::size_t extra = depth == 16 ? 3 * sizeof(DWORD) : entries * sizeof(RGBQUAD);
    CDibHeader block(sizeof(BITMAPINFOHEADER) + extra);
    BITMAPINFOHEADER& h = block.Header();
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = size.cx;
    // A negative height is the Windows mark of a top-down bitmap, whose first line in memory is
    // the top one.
    h.biHeight = bottomUp ? size.cy : -size.cy;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(depth);
    h.biCompression = BI_RGB;
    h.biXPelsPerMeter = xPelsPerMeter;
    h.biYPelsPerMeter = yPelsPerMeter;
    auto* table = reinterpret_cast<unsigned char*>(block.Info()) + sizeof(BITMAPINFOHEADER);
    if (depth <= 8) {
        for (int i = 0; i < entries; ++i) {
            // An even grey ramp from white at index 0 to black at the last one. Depth 4 steps by
            // 255 / 15 = 17, giving 255, 238 and so on to 0; the division is exact for all three
            // depths.
            const BYTE grey = static_cast<BYTE>(255 - i * (255 / (entries - 1)));
            const RGBQUAD q{grey, grey, grey, 0};
            std::memcpy(table + i * sizeof(RGBQUAD), &q, sizeof(q));
        }
    } else if (depth == 16) {
        // Five bits each for red, green and blue, which is also the layout BI_RGB means for 16
        // bits.
        const DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
        std::memcpy(table, masks, sizeof(masks));
    }
    return block;
}

BITMAPINFOHEADER GetDibHeader(HBITMAP bitmap)
{
    DIBSECTION ds{};
    // The returned size tells the kinds apart: a device-dependent bitmap fills only the BITMAP at
    // the start of the structure, a DIB section all of it.
    const int size = GetObjectW(bitmap, sizeof(ds), &ds);
    if (size == static_cast<int>(sizeof(BITMAP))) {
        return headerFromBitmap(ds.dsBm);
    }
    if (size == static_cast<int>(sizeof(DIBSECTION))) {
        // A section with a longer header form gets a plain header made from its BITMAP, so callers
        // can count on a BITMAPINFOHEADER.
        return ds.dsBmih.biSize == sizeof(BITMAPINFOHEADER) ? ds.dsBmih : headerFromBitmap(ds.dsBm);
    }
    noGdiResource();
}

BITMAPINFOHEADER GetGlobalDibHeader(HGLOBAL dib)
{
    CDibHolder holder(dib);
    // The size is tested before the copy, so a block too short for a header is refused and not
    // read past its end.
    if (holder.Address() == nullptr || GlobalSize(dib) < sizeof(BITMAPINFOHEADER)) {
        noGdiResource();
    }
    BITMAPINFOHEADER h{};
    // Copied out because the address is good only while holder keeps the block locked.
    std::memcpy(&h, holder.Address(), sizeof(h));
    return h;
}

namespace {

CSize sizeOf(const BITMAPINFOHEADER& h)
{
    // Signs are dropped, as a top-down bitmap has a negative height; callers get plain dimensions.
    const int w = h.biWidth < 0 ? -h.biWidth : h.biWidth;
    const int ht = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    KV_ASSERT(w != 0 && ht != 0);
    return CSize(w, ht);
}

} // namespace

CSize GetBitmapSize(HBITMAP bitmap)
{
    return sizeOf(GetDibHeader(bitmap));
}

CSize GetGlobalDibSize(HGLOBAL dib)
{
    return sizeOf(GetGlobalDibHeader(dib));
}

int GetBitmapDpiX(HBITMAP bitmap)
{
    return PixelsPerMeterToDpi(GetDibHeader(bitmap).biXPelsPerMeter);
}

int GetBitmapDpiY(HBITMAP bitmap)
{
    return PixelsPerMeterToDpi(GetDibHeader(bitmap).biYPelsPerMeter);
}

int GetGlobalDibDpiX(HGLOBAL dib)
{
    return PixelsPerMeterToDpi(GetGlobalDibHeader(dib).biXPelsPerMeter);
}

int GetGlobalDibDpiY(HGLOBAL dib)
{
    return PixelsPerMeterToDpi(GetGlobalDibHeader(dib).biYPelsPerMeter);
}

bool IsBitmapObject(HGDIOBJ handle)
{
    // Without a buffer GetObjectW answers the size it needs. Unlike the functions above, this one
    // answers false for an unsuitable handle and does not raise.
    const int size = GetObjectW(handle, 0, nullptr);
    if (size != static_cast<int>(sizeof(BITMAP)) && size != static_cast<int>(sizeof(DIBSECTION))) {
        return false;
    }
    DIBSECTION ds{};
    return GetObjectW(handle, size, &ds) == size;
}

// ----- Creation and conversion -------------------------------------------------------------

HBITMAP CreateDibSection(int depth, const CSize& size, int xDpi, int yDpi, void** bits, bool bottomUp)
{
    CDibHeader header = CreateDibHeader(depth, size, DpiToPixelsPerMeter(xDpi), DpiToPixelsPerMeter(yDpi), bottomUp);
    CDCHandle dc = newMemoryDC();
    void* pixels = nullptr;
    // With no file mapping given, the system allocates the pixels itself; they live as long as the
    // bitmap, so the pointer passed out must not be used after the bitmap is deleted.
    HBITMAP bitmap = ::CreateDIBSection(dc, header.Info(), DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bitmap == nullptr) {
        noGdiResource();
    }
    if (bits != nullptr) {
        *bits = pixels;
    }
    return bitmap;
}

HBITMAP CreateDibSectionFromBits(int depth, const CSize& size, int xDpi, int yDpi, const void* sourceBits,
    int sourceStride, bool bottomUp)
{
    KV_ASSERT(sourceBits != nullptr);
    // Keeps the block copy below inside the section, which has DibStride bytes for each line.
    KV_ASSERT(sourceStride >= 0 && size.cx > 0 && sourceStride <= DibStride(size.cx, depth));
    void* bits = nullptr;
    HBITMAP bitmap = CreateDibSection(depth, size, xDpi, yDpi, &bits, bottomUp);
    // The lines are copied in the order they come, so bottomUp must describe the order the source
    // already has.
    std::memcpy(bits, sourceBits, static_cast<std::size_t>(sourceStride) * static_cast<std::size_t>(size.cy));
    return bitmap;
}

HBITMAP ConvertToDibSection(HBITMAP bitmap)
{
    const BITMAP bm = bitmapOf(bitmap);
    KV_ASSERT(isValidDepth(bm.bmBitsPixel));
    const CSize size(bm.bmWidth, bm.bmHeight);
    void* bits = nullptr;
    CBitmapHandle section(CreateDibSection(bm.bmBitsPixel, size, 0, 0, &bits, true));
    // GetDIBits can write into the header it is given, so it gets one of its own, matching the
    // section in size, depth and line order.
    CDibHeader header = CreateDibHeader(bm.bmBitsPixel, size, 0, 0, true);
    CDCHandle dc = newMemoryDC();
    // The result is the number of lines copied; fewer than the full height counts as a failure,
    // and section then frees the new bitmap.
    if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), bits, header.Info(), DIB_RGB_COLORS) != bm.bmHeight) {
        noGdiResource();
    }
    return section.Detach();
}

// The buffer must hold lineCount times DibStride of the bitmap's width and depth; nothing here can
// check that. GDI also requires that the bitmap is not selected into a device context during the
// call.
void GetBitmapLines(HBITMAP bitmap, int firstLine, int lineCount, void* buffer, bool bottomUp)
{
    const BITMAP bm = bitmapOf(bitmap);
    KV_ASSERT(isValidDepth(bm.bmBitsPixel));
    KV_ASSERT(firstLine >= 0 && lineCount >= 0);
    CDibHeader header = CreateDibHeader(bm.bmBitsPixel, CSize(bm.bmWidth, bm.bmHeight), 0, 0, bottomUp);
    CDCHandle dc = newMemoryDC();
    if (GetDIBits(dc, bitmap, static_cast<UINT>(firstLine), static_cast<UINT>(lineCount), buffer, header.Info(),
            DIB_RGB_COLORS) != lineCount) {
        noGdiResource();
    }
}

HBITMAP LightenBitmap(HBITMAP bitmap, int keep)
{
    KV_ASSERT(keep >= 0 && keep <= 255);
    const CSize size = GetBitmapSize(bitmap);
    void* raw = nullptr;
    // 32 bits a pixel leave no padding at the line ends, so the loop below can treat the whole
    // picture as one run of pixels. The blit converts the other depths to it.
    CBitmapHandle result(CreateDibSection(32, size, GetBitmapDpiX(bitmap), GetBitmapDpiY(bitmap), &raw, true));
    {
        CDCHandle source = newMemoryDC();
        CDCHandle target = newMemoryDC();
        HGDIOBJ oldSource = SelectObject(source, bitmap);
        HGDIOBJ oldTarget = SelectObject(target, result.GetHandle());
        // The outcome is kept, not raised at once, because both old objects must first be selected
        // back: a bitmap still selected in a context cannot be deleted.
        const bool copied = oldSource != nullptr && oldTarget != nullptr &&
                            BitBlt(target, 0, 0, size.cx, size.cy, source, 0, 0, SRCCOPY) != FALSE;
        if (oldSource != nullptr) {
            SelectObject(source, oldSource);
        }
        if (oldTarget != nullptr) {
            SelectObject(target, oldTarget);
        }
        if (!copied) {
            noGdiResource();
        }
    }
    // k is the share of white mixed in: keep 255 leaves the picture as it is, keep 0 makes it
    // white.
    const int k = 255 - keep;
    auto* bytes = static_cast<unsigned char*>(raw);
    const std::size_t pixels = static_cast<std::size_t>(size.cx) * static_cast<std::size_t>(size.cy);
    for (std::size_t i = 0; i < pixels; ++i) {
        // Only the three colour bytes change; the fourth byte of each pixel is left alone.
        for (int c = 0; c < 3; ++c) {
            unsigned char& v = bytes[4 * i + static_cast<std::size_t>(c)];
            // Moves v towards 255 without passing it: with v = 100 and k = 100 it is 100 + 100 -
            // 39 = 161, and 255 stays 255.
            v = static_cast<unsigned char>(v + k - v * k / 255);
        }
    }
    return result.Detach();
}

// The source is only read, so the caller ends up with two bitmaps to free; the same goes for the
// two turns below.
HBITMAP RotateBitmap90Clockwise(HBITMAP bitmap)
{
    return rotate(bitmap, TTurn::Clockwise);
}

HBITMAP RotateBitmap90CounterClockwise(HBITMAP bitmap)
{
    return rotate(bitmap, TTurn::CounterClockwise);
}

HBITMAP RotateBitmap180(HBITMAP bitmap)
{
    return rotate(bitmap, TTurn::Half);
}

// ----- Archive ------------------------------------------------------------------------------

void SerializeBitmap(KV::CArchive& archive, HBITMAP& bitmap)
{
    if (archive.IsStoring()) {
        BITMAP bm{};
        KV_ASSERT(GetObjectW(bitmap, sizeof(bm), &bm) == static_cast<int>(sizeof(bm)));
        KV_ASSERT(isValidDepth(bm.bmBitsPixel));
        const int stride = DibStride(bm.bmWidth, bm.bmBitsPixel);
        // Multiplied in 64 bits, so the limit below is tested on the true size and not on an
        // overflowed one.
        const std::int64_t bytes = static_cast<std::int64_t>(stride) * bm.bmHeight;
        KV_ASSERT(bytes <= 0x7FFFFFFF);
        CDibHeader header = CreateDibHeader(bm.bmBitsPixel, CSize(bm.bmWidth, bm.bmHeight), 0, 0, true);
        std::vector<unsigned char> lines(static_cast<std::size_t>(bytes));
        // The pixels are fetched before the first write, so a GDI failure leaves no half-written
        // bitmap in the archive.
        GetBitmapLines(bitmap, 0, bm.bmHeight, lines.data(), true);
        archive.SerializeVersion(1);
        const BITMAPINFOHEADER& h = header.Header();
        // Written field by field with fixed widths, nine of 4 bytes and two of 2, which adds up to
        // the 40 bytes of the header. The reading branch must keep the same order and widths.
        archive << static_cast<std::int32_t>(h.biSize) << static_cast<std::int32_t>(h.biWidth)
                << static_cast<std::int32_t>(h.biHeight) << static_cast<std::uint16_t>(h.biPlanes)
                << static_cast<std::uint16_t>(h.biBitCount) << static_cast<std::int32_t>(h.biCompression)
                << static_cast<std::int32_t>(h.biSizeImage) << static_cast<std::int32_t>(h.biXPelsPerMeter)
                << static_cast<std::int32_t>(h.biYPelsPerMeter) << static_cast<std::int32_t>(h.biClrUsed)
                << static_cast<std::int32_t>(h.biClrImportant);
        archive.WriteCount(static_cast<int>(bytes));
        archive.Write(lines.data(), static_cast<int>(bytes));
        return;
    }
    archive.SerializeVersion(1);
    std::int32_t headerSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t depth = 0;
    std::int32_t compression = 0;
    std::int32_t imageSize = 0;
    std::int32_t xPels = 0;
    std::int32_t yPels = 0;
    std::int32_t coloursUsed = 0;
    std::int32_t coloursImportant = 0;
    archive >> headerSize;
    // Checked before the other fields are read, since their layout holds only for this header
    // size.
    if (headerSize != static_cast<std::int32_t>(sizeof(BITMAPINFOHEADER))) {
        archive.ThrowBadArchive();
    }
    archive >> width >> height >> planes >> depth >> compression >> imageSize >> xPels >> yPels >> coloursUsed >>
        coloursImportant;
    // Only what this form can hold is taken; anything else is damage.
    if (width <= 0 || height == 0 || height == INT32_MIN || planes != 1 || !isValidDepth(depth) || compression != 0) {
        archive.ThrowBadArchive();
    }
    // The negation cannot overflow, because INT32_MIN was refused above.
    const int rows = height < 0 ? -height : height;
    // In 64 bits: a width near the int limit has a stride beyond it. Each
    // factor is bounded before the product is taken. The lines follow in the
    // archive, so a size the rest of the archive cannot hold is refused before
    // anything is allocated.
    const std::int64_t stride = DibStride64(width, depth);
    if (stride > INT32_MAX) {
        archive.ThrowBadArchive();
    }
    const std::int64_t sectionBytes = stride * rows;
    if (sectionBytes > INT32_MAX || sectionBytes > archive.Remaining()) {
        archive.ThrowBadArchive();
    }
    void* bits = nullptr;
    // The sign of the stored height picks the line order, so the lines can be read straight into
    // the section without turning them over. The owner frees the section if a later read fails.
    CBitmapHandle loaded(CreateDibSection(depth, CSize(width, rows), 0, 0, &bits, height > 0));
    const int count = archive.ReadCount(1);
    // More bytes than the section holds would be written past its end; a smaller count is
    // accepted.
    if (count > sectionBytes) {
        archive.ThrowBadArchive();
    }
    archive.Read(bits, count);
    // Set last, so a failed load leaves the caller's handle as it was. A bitmap already held there
    // is overwritten, not deleted, and remains the caller's to free.
    bitmap = loaded.Detach();
}
