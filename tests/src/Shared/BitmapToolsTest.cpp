// Bitmap tools: headers and resolutions, owners of handles, conversions,
// quarter turns at every depth, lightening and the bitmap archive.
#include "Shared/BitmapTools.h"

#include "GdiCanvas.h"
#include "kv/Archive.h"
#include "kv/Errors.h"
#include "kv/File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

const KV::CError ErrNoGdiResource("ERR_NO_GDI_RESOURCE");
const KV::CError ErrBadArchive("ERR_BAD_ARCHIVE");
const KV::CError ErrBadArchiveVersion("ERR_BAD_ARCHIVE_VERSION");

// Answers true when the call raises exactly this check error. A different standard exception and
// no exception at all both give false, so the expectation fails in either case.
template <class F>
bool raisesCheck(F f, const KV::CError& error)
{
    try {
        f();
    } catch (const std::exception& e) {
        return KV::IsCheckError(e, error);
    }
    return false;
}

// A section whose pixel (x, y) (rows from the top) holds the value v(x, y).
HBITMAP patternSection(int depth, int width, int height, const std::function<unsigned(int, int)>& v)
{
    // Receives the address of the section's pixel memory. The last argument, false, asks for
    // top-down lines, which is why line y starts at y times the stride. The caller has to delete
    // the bitmap.
    void* raw = nullptr;
    HBITMAP bitmap = CreateDibSection(depth, KV::CSize(width, height), 0, 0, &raw, false);
    auto* bits = static_cast<unsigned char*>(raw);
    const int stride = DibStride(width, depth);
    for (int y = 0; y < height; ++y) {
        unsigned char* line = bits + y * stride;
        for (int x = 0; x < width; ++x) {
            const unsigned value = v(x, y);
            switch (depth) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 lands in byte 1, bit 5. Values are
                // merged with OR, so the section's bits have to start at zero.
                line[x / 8] |= static_cast<unsigned char>((value & 1) << (7 - x % 8));
                break;
            case 4:
                // Two pixels share a byte, the even x in the upper half.
                line[x / 2] |= static_cast<unsigned char>((value & 15) << (x % 2 == 0 ? 4 : 0));
                break;
            default:
                // Copies the low bytes of the value, three of them at 24 bits, which relies on a
                // little-endian machine.
                std::memcpy(line + x * (depth / 8), &value, static_cast<std::size_t>(depth / 8));
                break;
            }
        }
    }
    return bitmap;
}

// The raw pixel values of a bitmap in its own depth, top row first.
std::vector<std::vector<unsigned>> pixelsOf(HBITMAP bitmap)
{
    BITMAP bm{};
    GetObjectW(bitmap, sizeof(bm), &bm);
    const int stride = DibStride(bm.bmWidth, bm.bmBitsPixel);
    // Lines are padded to the stride, so the buffer is sized by it and not by the pixel width.
    std::vector<unsigned char> lines(static_cast<std::size_t>(stride * bm.bmHeight));
    GetBitmapLines(bitmap, 0, bm.bmHeight, lines.data(), false);
    std::vector<std::vector<unsigned>> result(static_cast<std::size_t>(bm.bmHeight));
    for (int y = 0; y < bm.bmHeight; ++y) {
        const unsigned char* line = lines.data() + y * stride;
        for (int x = 0; x < bm.bmWidth; ++x) {
            // Has to start at zero: at 8, 16 and 24 bits the copy fills just the low bytes.
            unsigned value = 0;
            switch (bm.bmBitsPixel) {
            case 1:
                value = (line[x / 8] >> (7 - x % 8)) & 1;
                break;
            case 4:
                value = (line[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15;
                break;
            default:
                std::memcpy(&value, line + x * (bm.bmBitsPixel / 8), static_cast<std::size_t>(bm.bmBitsPixel / 8));
                break;
            }
            result[static_cast<std::size_t>(y)].push_back(value);
        }
    }
    return result;
}

TEST(BitmapTools, HeadersCarryTheDefaultPalettesAndMasks)
{
    CDibHeader h1 = CreateDibHeader(1, KV::CSize(3, 2), 10, 20, true);
    // A 40-byte header and two colour entries of 4 bytes. Entry 0 is white and entry 1 black.
    EXPECT_EQ(h1.Size(), 40 + 8);
    EXPECT_EQ(h1.Header().biHeight, 2);
    EXPECT_EQ(h1.Header().biXPelsPerMeter, 10);
    EXPECT_EQ(h1.Info()->bmiColors[0].rgbRed, 255);
    EXPECT_EQ(h1.Info()->bmiColors[1].rgbBlue, 0);
    CDibHeader h4 = CreateDibHeader(4, KV::CSize(3, 2), 0, 0, false);
    // Without the bottom-up flag the height is negative, which marks top-down lines in a DIB
    // header.
    EXPECT_EQ(h4.Header().biHeight, -2);
    // The default palettes run from white down to black. Sixteen greys are 17 apart, so entry 1 is
    // 255 − 17 = 238; with 256 greys the step is 1 and entry 10 is 245.
    EXPECT_EQ(h4.Info()->bmiColors[1].rgbGreen, 238);
    EXPECT_EQ(h4.Info()->bmiColors[15].rgbGreen, 0);
    CDibHeader h8 = CreateDibHeader(8, KV::CSize(3, 2), 0, 0, true);
    EXPECT_EQ(h8.Size(), 40 + 1024);
    EXPECT_EQ(h8.Info()->bmiColors[10].rgbRed, 245);
    CDibHeader h16 = CreateDibHeader(16, KV::CSize(3, 2), 0, 0, true);
    EXPECT_EQ(h16.Header().biCompression, BI_RGB);
    // At 16 bits the place of the colour table holds three masks, five bits each for red, green
    // and blue, although the compression field says BI_RGB.
    DWORD masks[3] = {};
    std::memcpy(masks, h16.Info()->bmiColors, sizeof(masks));
    EXPECT_EQ(masks[0], 0x7C00u);
    EXPECT_EQ(masks[1], 0x03E0u);
    EXPECT_EQ(masks[2], 0x001Fu);
    EXPECT_EQ(CreateDibHeader(24, KV::CSize(1, 1), 0, 0, true).Size(), 40);
    // An unsupported depth and an empty size are errors of the caller, hence the internal
    // exception and not a check error.
    EXPECT_THROW(CreateDibHeader(2, KV::CSize(1, 1), 0, 0, true), KV::CInternalException);
    EXPECT_THROW(CreateDibHeader(8, KV::CSize(0, 1), 0, 0, true), KV::CInternalException);
}

TEST(BitmapTools, ResolutionsRoundTripThroughPixelsPerMetre)
{
    // A metre has 39.37 inches, and both directions round to the nearest: 96 dpi gives 3779.5,
    // stored as 3780, and 3780 leads back to 96.01, read as 96.
    struct Case {
        int dpi;
        int pixelsPerMeter;
    } cases[] = {{96, 3780}, {72, 2835}, {300, 11811}, {600, 23622}, {0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(DpiToPixelsPerMeter(c.dpi), c.pixelsPerMeter) << c.dpi;
        EXPECT_EQ(PixelsPerMeterToDpi(c.pixelsPerMeter), c.dpi) << c.dpi;
    }
    EXPECT_THROW(PixelsPerMeterToDpi(-1), KV::CInternalException);
    // The two resolutions differ so that a mix-up of the axes would show.
    HBITMAP section = CreateDibSection(24, KV::CSize(4, 3), 96, 300, nullptr, true);
    EXPECT_EQ(GetBitmapDpiX(section), 96);
    EXPECT_EQ(GetBitmapDpiY(section), 300);
    EXPECT_EQ(GetBitmapSize(section), KV::CSize(4, 3));
    DeleteObject(section);
}

TEST(BitmapTools, DibHeadersOfBitmapsSectionsAndGlobalMemory)
{
    // A bitmap that is not a section carries no resolution, so the header made for it reports 0.
    HBITMAP ddb = CreateBitmap(5, 4, 1, 1, nullptr);
    BITMAPINFOHEADER h = GetDibHeader(ddb);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 5);
    EXPECT_EQ(h.biBitCount, 1);
    EXPECT_EQ(h.biXPelsPerMeter, 0);
    EXPECT_TRUE(IsBitmapObject(ddb));
    DeleteObject(ddb);

    HBITMAP top = CreateDibSection(8, KV::CSize(5, 4), 300, 300, nullptr, false);
    h = GetDibHeader(top);
    // The sign is kept: a top-down section is described with a negative height.
    EXPECT_EQ(h.biHeight, -4);
    EXPECT_EQ(h.biXPelsPerMeter, 11811);
    EXPECT_TRUE(IsBitmapObject(top));
    DeleteObject(top);

    // A section made from a longer header is described from its BITMAP.
    std::vector<unsigned char> v5(124 + 12, 0);
    auto* v5h = reinterpret_cast<BITMAPINFOHEADER*>(v5.data());
    v5h->biSize = 124;
    v5h->biWidth = 2;
    v5h->biHeight = 2;
    v5h->biPlanes = 1;
    v5h->biBitCount = 32;
    // Set so that the 0 expected below means something: BITMAP has no resolution field, and a
    // header built from it loses this value.
    v5h->biXPelsPerMeter = 3780;
    HBITMAP longHeader = ::CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(v5.data()), DIB_RGB_COLORS, nullptr, nullptr, 0);
    h = GetDibHeader(longHeader);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biXPelsPerMeter, 0);
    EXPECT_EQ(h.biBitCount, 32);
    DeleteObject(longHeader);

    // A valid GDI object of the wrong type, to show that the type is checked and not just whether
    // the handle exists.
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    EXPECT_FALSE(IsBitmapObject(pen));
    EXPECT_FALSE(IsBitmapObject(nullptr));
    EXPECT_TRUE(raisesCheck([&] { GetDibHeader(reinterpret_cast<HBITMAP>(pen)); }, ErrNoGdiResource));
    DeleteObject(pen);

    CDibHeader block = CreateDibHeader(24, KV::CSize(7, 9), 2835, 3780, true);
    // Room for 4 bytes per pixel, 252 bytes, covers the 9 lines of 24 bytes that this size needs
    // at 24 bits. The block is movable, so it has to be locked to get an address. Copying 40 bytes
    // is enough because a 24-bit header has no colour table.
    HGLOBAL dib = GlobalAlloc(GHND, 40 + 7 * 9 * 4);
    std::memcpy(GlobalLock(dib), block.Info(), 40);
    GlobalUnlock(dib);
    EXPECT_EQ(GetGlobalDibSize(dib), KV::CSize(7, 9));
    EXPECT_EQ(GetGlobalDibDpiX(dib), 72);
    EXPECT_EQ(GetGlobalDibDpiY(dib), 96);
    {
        // The inner scope ends the holder's use of the block before the block is freed.
        CDibHolder holder(dib);
        EXPECT_NE(holder.Address(), nullptr);
    }
    GlobalFree(dib);
    // The variable still holds the old handle value; asking for the header of a freed block has to
    // raise the check error.
    EXPECT_TRUE(raisesCheck([&] { GetGlobalDibHeader(dib); }, ErrNoGdiResource));
}

TEST(BitmapTools, OwnersDeleteTheirHandlesOnce)
{
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    {
        CGdiHandle holder(pen);
        // A holder that already owns a handle refuses another, even the same one. Detaching
        // empties it without deleting the pen, so the pen can be attached again.
        EXPECT_THROW(holder.AttachGdiHandle(pen), KV::CInternalException);
        EXPECT_EQ(holder.DetachGdiHandle(), pen);
        EXPECT_TRUE(holder.IsEmpty());
        holder.AttachGdiHandle(pen);
    }
    // GetObjectType answers 0 for a handle that no longer exists, which shows that the holder
    // deleted the pen.
    EXPECT_EQ(GetObjectType(pen), 0u);
    {
        CBitmapHandle wrong;
        HBRUSH brush = CreateSolidBrush(0);
        // Attaching accepts the brush; the type is checked when the handle is asked for.
        wrong.Attach(reinterpret_cast<HBITMAP>(static_cast<HGDIOBJ>(brush)));
        EXPECT_THROW(wrong.GetHandle(), KV::CInternalException);
    }
    HDC dc = CreateCompatibleDC(nullptr);
    {
        CDCHandle owner(dc);
        EXPECT_EQ(GetDeviceCaps(owner, LOGPIXELSX), 96);
    }
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 0) << "the device context is gone";
}

TEST(BitmapTools, SectionsFromBitsAndFromBitmaps)
{
    const unsigned char bits[2 * 4] = {1, 2, 3, 0, 4, 5, 6, 0};
    HBITMAP section = CreateDibSectionFromBits(8, KV::CSize(3, 2), 96, 96, bits, 4, false);
    EXPECT_EQ(pixelsOf(section)[1][2], 6u);
    DeleteObject(section);
    // The number after the bits is the length of one line, not of the whole block: 4 matches the
    // stride for this width, while 8, the total, is refused.
    EXPECT_THROW(CreateDibSectionFromBits(8, KV::CSize(3, 2), 96, 96, bits, 8, false), KV::CInternalException);

    CGdiCanvas canvas(3, 2);
    SetPixel(canvas.dc, 2, 0, RGB(1, 2, 3));
    HBITMAP screen = CreateCompatibleBitmap(canvas.dc, 3, 2);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, screen);
    BitBlt(dc, 0, 0, 3, 2, canvas.dc, 0, 0, SRCCOPY);
    // The bitmap has to be out of the device context before the context is deleted and the bitmap
    // is handed on.
    SelectObject(dc, old);
    DeleteDC(dc);
    HBITMAP converted = ConvertToDibSection(screen);
    DIBSECTION ds{};
    // GetObject fills a whole DIBSECTION for a section alone; for another bitmap it returns the
    // smaller size of BITMAP.
    EXPECT_EQ(GetObjectW(converted, sizeof(ds), &ds), static_cast<int>(sizeof(DIBSECTION)));
    EXPECT_EQ(ds.dsBmih.biHeight, 2) << "bottom-up";
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
    // A raw 32-bit pixel has blue in its lowest byte, so RGB(1, 2, 3) reads as 0x010203. The mask
    // drops the unused top byte.
    EXPECT_EQ(pixelsOf(converted)[0][2] & 0xFFFFFF, 0x010203u);
    // The conversion leaves its source alive, so both bitmaps are deleted here.
    DeleteObject(converted);
    DeleteObject(screen);
}

TEST(BitmapTools, QuarterAndHalfTurnsAtEveryDepth)
{
    for (int depth : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        // Odd sizes, and a height that is not a multiple of 8 for the one-bit quarter turns.
        const int w = 5;
        const int h = 11;
        // Shifting a 32-bit value by 32 is undefined, so the full range is written out for that
        // depth.
        const unsigned range = depth >= 32 ? 0xFFFFFFFFu : (1u << depth) - 1;
        auto value = [&](int x, int y) { return static_cast<unsigned>((x * 7 + y * 13 + x * y) * 2654435761u) & range; };
        HBITMAP source = patternSection(depth, w, h, value);
        HBITMAP cw = RotateBitmap90Clockwise(source);
        HBITMAP ccw = RotateBitmap90CounterClockwise(source);
        HBITMAP half = RotateBitmap180(source);
        const auto c = pixelsOf(cw);
        const auto cc = pixelsOf(ccw);
        const auto hf = pixelsOf(half);
        // A quarter turn swaps the sides: 5 lines of 11 pixels. The results are indexed by line
        // first, then by column.
        ASSERT_EQ(c.size(), static_cast<std::size_t>(w));
        ASSERT_EQ(c[0].size(), static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                EXPECT_EQ(c[x][h - 1 - y], value(x, y)) << x << "," << y;
                EXPECT_EQ(cc[w - 1 - x][y], value(x, y)) << x << "," << y;
                EXPECT_EQ(hf[h - 1 - y][w - 1 - x], value(x, y)) << x << "," << y;
            }
        }
        DIBSECTION ds{};
        GetObjectW(cw, sizeof(ds), &ds);
        // The result has bottom-up lines although the source was made top-down.
        EXPECT_GT(ds.dsBmih.biHeight, 0) << "bottom-up";
        EXPECT_EQ(ds.dsBmih.biXPelsPerMeter, 0);
        if (depth == 1) {
            // The padding bits after the 11 pixels of each line stay clear.
            std::vector<unsigned char> lines(static_cast<std::size_t>(DibStride(h, 1) * w));
            GetBitmapLines(cw, 0, w, lines.data(), false);
            for (int y = 0; y < w; ++y) {
                // Eleven one-bit pixels fill byte 0 and the upper three bits of byte 1. The mask
                // 0x1F picks the five bits left over, and 4 is the stride of such a line.
                EXPECT_EQ(lines[static_cast<std::size_t>(y * 4 + 1)] & 0x1F, 0);
            }
        }
        for (HBITMAP b : {source, cw, ccw, half}) {
            DeleteObject(b);
        }
    }
}

TEST(BitmapTools, LighteningMovesColoursTowardsWhite)
{
    // Three grey pixels, 0, 100 and 255. Their channels are equal, so looking at the lowest byte
    // is enough.
    HBITMAP source = patternSection(24, 3, 1, [](int x, int) { return x == 0 ? 0x000000u : x == 1 ? 0x646464u : 0xFFFFFFu; });
    auto channel = [](HBITMAP b, int x) { return pixelsOf(b)[0][x] & 0xFF; };
    // The second argument says how much of the source remains: 255 leaves the colours alone and 0
    // turns everything white.
    HBITMAP same = LightenBitmap(source, 255);
    HBITMAP white = LightenBitmap(source, 0);
    HBITMAP half = LightenBitmap(source, 128);
    EXPECT_EQ(channel(same, 0), 0u);
    EXPECT_EQ(channel(same, 1), 100u);
    EXPECT_EQ(channel(white, 0), 255u);
    EXPECT_EQ(channel(white, 1), 255u);
    EXPECT_EQ(channel(half, 0), 127u);                 // 0 + 127 − 0
    EXPECT_EQ(channel(half, 1), 100u + 127 - 49);      // 100 × 127 / 255 = 49
    EXPECT_EQ(channel(half, 2), 255u);
    BITMAP bm{};
    GetObjectW(half, sizeof(bm), &bm);
    // The result has 32 bits per pixel although the source has 24.
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_THROW(LightenBitmap(source, 256), KV::CInternalException);
    // The copy keeps the source's resolution and its bottom-up line order.
    HBITMAP printed = CreateDibSection(8, KV::CSize(2, 2), 300, 150, nullptr, false);
    HBITMAP light = LightenBitmap(printed, 200);
    EXPECT_EQ(GetBitmapDpiX(light), 300);
    EXPECT_EQ(GetBitmapDpiY(light), 150);
    // The source was made top-down, and the copy comes out bottom-up.
    EXPECT_GT(GetDibHeader(light).biHeight, 0);
    for (HBITMAP b : {source, same, white, half, printed, light}) {
        DeleteObject(b);
    }
}

std::vector<unsigned char> store(HBITMAP bitmap)
{
    // Stores into memory. The archive lives in the inner scope so that it is finished before the
    // file is read, and the file has to be rewound because writing left its position at the end.
    KV::CMemoryFile file;
    {
        KV::CArchive archive(file, KV::CArchive::D_Store);
        SerializeBitmap(archive, bitmap);
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(file.GetLength()));
    file.Seek(0, KV::CFile::SO_Begin);
    file.Read(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

// The same SerializeBitmap call loads here, since the archive's direction decides. The new bitmap
// comes back through the reference and belongs to the caller.
HBITMAP load(const std::vector<unsigned char>& bytes)
{
    KV::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    KV::CArchive archive(file, KV::CArchive::D_Load);
    HBITMAP bitmap = nullptr;
    SerializeBitmap(archive, bitmap);
    return bitmap;
}

// Overwrites one field in place. Offsets count from the start of the archive, so a field of the
// bitmap header lies 4 bytes further than in the header itself.
template <class T>
void put(std::vector<unsigned char>& bytes, std::size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

TEST(BitmapTools, BitmapArchiveRoundTripsEveryDepth)
{
    for (int depth : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        const unsigned range = depth >= 32 ? 0xFFFFFFFFu : (1u << depth) - 1;
        auto value = [&](int x, int y) { return static_cast<unsigned>(x * 31 + y * 17 + 5) & range; };
        HBITMAP source = patternSection(depth, 3, 2, value);
        const std::vector<unsigned char> bytes = store(source);
        const int stride = DibStride(3, depth);
        // Version, header, byte count and pixel lines; no colour table at any depth. At 24 bits a
        // line of 3 pixels takes 12 bytes, so the archive has 4 + 40 + 4 + 24 = 72.
        ASSERT_EQ(bytes.size(), 4u + 40 + 4 + static_cast<std::size_t>(2 * stride));
        std::int32_t field = 0;
        std::memcpy(&field, bytes.data(), 4);
        EXPECT_EQ(field, 1) << "version";
        std::memcpy(&field, bytes.data() + 4, 4);
        EXPECT_EQ(field, 40) << "header size";
        // The height is the third field of the header, 8 bytes in, after the 4 bytes of the
        // version.
        std::memcpy(&field, bytes.data() + 12, 4);
        EXPECT_EQ(field, 2) << "height, bottom-up";
        std::memcpy(&field, bytes.data() + 44, 4);
        EXPECT_EQ(field, 2 * stride) << "byte count";
        HBITMAP loaded = load(bytes);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(pixelsOf(loaded), pixelsOf(source));
        if (depth == 8) {
            // No colour table is stored: the loaded bitmap has the grey one.
            HDC dc = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(dc, loaded);
            // The pixel holds 5, and entry 5 of the default palette is 255 − 5 = 250 in each
            // channel.
            EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255 - 5, 255 - 5, 255 - 5));
            SelectObject(dc, old);
            DeleteDC(dc);
        }
        DeleteObject(loaded);
        DeleteObject(source);
    }
}

TEST(BitmapTools, DamagedBitmapArchivesAreRefused)
{
    HBITMAP source = patternSection(8, 3, 2, [](int x, int y) { return static_cast<unsigned>(x + y); });
    const std::vector<unsigned char> good = store(source);
    DeleteObject(source);

    std::vector<unsigned char> old = good;
    // Version 0 is loaded from the same layout; just the number at the front is changed.
    put<std::int32_t>(old, 0, 0);
    HBITMAP fromOld = load(old);
    EXPECT_NE(fromOld, nullptr) << "version 0 is read";
    DeleteObject(fromOld);

    std::vector<unsigned char> newer = good;
    put<std::int32_t>(newer, 0, 2);
    // A version that is too new has its own error, apart from the one for damaged contents.
    EXPECT_TRUE(raisesCheck([&] { load(newer); }, ErrBadArchiveVersion));

    struct Damage {
        std::size_t at;
        std::int32_t value;
    } damages[] = {
        {4, 41},         // header size
        {8, 0},          // width
        {12, 0},         // height
        {44, 100},       // more bytes than the section holds
        {8, 0x7FFFFFF0}, // a size no archive this short can hold
    };
    // Each turn starts from an intact copy, so the refusal can be traced to the one changed field.
    // The good archive has two lines of 4 bytes, so its byte count is 8.
    for (const Damage& d : damages) {
        std::vector<unsigned char> bad = good;
        put<std::int32_t>(bad, d.at, d.value);
        EXPECT_TRUE(raisesCheck([&] { load(bad); }, ErrBadArchive)) << d.at << " = " << d.value;
    }
    // Widths whose row stride does not fit 32 bits at the depth.
    for (int deep : {16, 24, 32}) {
        // The stride must not be computed in plain 32-bit arithmetic: 0x40000007 pixels of 16 bits
        // would wrap to 112 bits, a harmless-looking line of 14 bytes.
        for (std::int32_t width : {0x40000007, 0x7FFFFFFF}) {
            std::vector<unsigned char> wide = good;
            put<std::int32_t>(wide, 8, width);
            // Offset 18 is the header's 16-bit depth field, 14 bytes into the header.
            put<std::uint16_t>(wide, 18, static_cast<std::uint16_t>(deep));
            EXPECT_TRUE(raisesCheck([&] { load(wide); }, ErrBadArchive)) << deep << " bits, width " << width;
        }
    }
    std::vector<unsigned char> depth = good;
    put<std::uint16_t>(depth, 18, 7);
    EXPECT_TRUE(raisesCheck([&] { load(depth); }, ErrBadArchive));
    // The byte count still promises 8 bytes of pixels, but 5 are left.
    std::vector<unsigned char> truncated(good.begin(), good.end() - 3);
    EXPECT_TRUE(raisesCheck([&] { load(truncated); }, ErrBadArchive));
}

} // namespace
