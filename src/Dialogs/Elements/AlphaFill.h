#pragma once
// Translucent fills of a device context: a rectangle in a colour that carries
// its own opacity, and a vertical gradient between two such colours. They
// blend in memory (the pixels are copied out, mixed and copied back), so they
// work on any device context that can be read back, in MM_TEXT.
//
// A colour with opacity is a COLORREF with the alpha in the top byte: bits 0-7
// red, 8-15 green, 16-23 blue, 24-31 alpha (0 transparent, 255 opaque).
// Rectangles are in device pixels, right and bottom exclusive.
#include "win/Windows.h"

#include <cstdint>

using ALPHACOLORREF = std::uint32_t;

constexpr ALPHACOLORREF AlphaColor(COLORREF colour, int alpha)
{
    return (static_cast<ALPHACOLORREF>(colour) & 0xFFFFFFu) | (static_cast<ALPHACOLORREF>(alpha & 0xFF) << 24);
}

// Paints the rectangle with the colour over what is there: nothing for an
// empty rectangle or alpha 0, the plain colour for alpha 255, otherwise each
// channel moves towards the colour by alpha / 255 (rounded down, never past
// it). Another mapping mode than MM_TEXT is an internal error; no memory for
// the blend raises ERR_NO_GDI_RESOURCE and leaves the destination as it was.
void FillRectAlpha(HDC dc, const RECT& rect, ALPHACOLORREF colour);

// Paints the rectangle in horizontal bands whose colour runs from the top
// colour in the first row towards the bottom colour (row i: top + delta × i / H
// per channel, truncated), one FillRectAlpha per band of equal colour.
void FillGradientAlpha(HDC dc, const RECT& rect, ALPHACOLORREF top, ALPHACOLORREF bottom);
