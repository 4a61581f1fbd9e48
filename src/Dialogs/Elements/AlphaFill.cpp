// Translucent rectangle and gradient fills, blended in a 32-bit DIB section.
#include "Dialogs/Elements/AlphaFill.h"

#include "kv/Errors.h"
#include "wex/Gdi.h"

namespace {

int channel(ALPHACOLORREF colour, int shift)
{
    return static_cast<int>((colour >> shift) & 0xFFu);
}

// old + (target − old) × alpha / 255, as old + floor((target − old) × alpha × 257 / 65536).
std::uint8_t blend(int old, int target, int alpha)
{
    // The right shift rounds down for negative products too: from 0 to 255 at alpha 128 the step
    // is 8388480 >> 16 = 127, from 255 to 0 it is -128, and both end at 127. The largest product,
    // 255 × 255 × 257, fits an int.
    return static_cast<std::uint8_t>(old + (((target - old) * alpha * 257) >> 16));
}

} // namespace

void FillRectAlpha(HDC dc, const RECT& rect, ALPHACOLORREF colour)
{
    const int alpha = channel(colour, 24);
    if (rect.left >= rect.right || rect.top >= rect.bottom || alpha == 0) {
        return;
    }
    const COLORREF solid = colour & 0xFFFFFFu;
    // Opaque colours bypass the blend, which would fall short of the target: 0 to 255 at alpha 255
    // gives 16711425 >> 16 = 254.
    if (alpha == 255) {
        WEX::FillSolidRect(dc, rect, solid);
        return;
    }
    // One logical unit has to be one pixel from here on, since the same width and height size the
    // bitmap and both copies.
    KV_ASSERT(::GetMapMode(dc) == MM_TEXT);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    WEX::CMemoryDC memory(dc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    WEX::CBitmap buffer;
    if (memory.GetSafeHdc() == nullptr || !buffer.CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits) || bits == nullptr) {
        KV::GenerateCheck(KV::CError("ERR_NO_GDI_RESOURCE"));
    }
    // Declared after the bitmap and the memory DC, so it is destroyed before them.
    WEX::CGdiObjectSwitcher selected(memory, buffer.GetSafeHandle());
    ::BitBlt(memory, 0, 0, width, height, dc, rect.left, rect.top, SRCCOPY);
    const int red = channel(colour, 0);
    const int green = channel(colour, 8);
    const int blue = channel(colour, 16);
    auto* pixel = static_cast<std::uint8_t*>(bits);
    // Rows of 32-bit pixels need no padding, so the whole bitmap is one run of width × height
    // pixels.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i, pixel += 4) {
        // Bytes blue, green, red; the fourth is left alone.
        pixel[0] = blend(pixel[0], blue, alpha);
        pixel[1] = blend(pixel[1], green, alpha);
        pixel[2] = blend(pixel[2], red, alpha);
    }
    ::BitBlt(dc, rect.left, rect.top, width, height, memory, 0, 0, SRCCOPY);
}

void FillGradientAlpha(HDC dc, const RECT& rect, ALPHACOLORREF top, ALPHACOLORREF bottom)
{
    const int height = rect.bottom - rect.top;
    if (height <= 0) {
        return;
    }
    constexpr int shifts[4] = {24, 16, 8, 0};
    int delta[4];
    for (int c = 0; c < 4; ++c) {
        delta[c] = channel(bottom, shifts[c]) - channel(top, shifts[c]);
    }
    // A channel going from 0 to 255 over 4 rows gets 0, 63, 127 and 191, so the last row stops
    // short of the bottom colour.
    const auto rowColour = [&](int row) {
        ALPHACOLORREF colour = 0;
        for (int c = 0; c < 4; ++c) {
            // Truncated toward zero, as C++ integer division is.
            const int value = channel(top, shifts[c]) + delta[c] * row / height;
            colour |= static_cast<ALPHACOLORREF>(value) << shifts[c];
        }
        return colour;
    };
    // Row 0 computes to exactly the top colour, so the first comparison cannot close an empty
    // band.
    ALPHACOLORREF runColour = top;
    int runTop = rect.top;
    for (int row = 0; row < height; ++row) {
        const ALPHACOLORREF colour = rowColour(row);
        if (colour != runColour) {
            FillRectAlpha(dc, RECT{rect.left, runTop, rect.right, rect.top + row}, runColour);
            runColour = colour;
            runTop = rect.top + row;
        }
    }
    // The loop closes a band when the colour changes, so the last one is still open here.
    FillRectAlpha(dc, RECT{rect.left, runTop, rect.right, rect.bottom}, runColour);
}
