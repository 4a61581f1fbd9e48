#pragma once
// The small part of GDI+ the program draws pictures with: a graphics object
// over a device context (pixel units), a bitmap made from a GDI bitmap, image
// attributes with a colour remap table, and drawing a source rectangle of a
// bitmap into a destination rectangle. It goes through the device context, so
// the context's origin and clip apply as they do to GDI drawing.
#include "WinTypes.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace Gdiplus {

enum Status { Ok = 0, GenericError = 1, InvalidParameter = 2, OutOfMemory = 3 };
enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2 };
enum ColorAdjustType { ColorAdjustTypeDefault = 0, ColorAdjustTypeBitmap = 1 };

// An opaque or translucent colour as 0xAARRGGBB.
class Color {
public:
    Color() = default;
    explicit Color(std::uint32_t argb) : argb(argb) {}
    std::uint32_t GetValue() const { return argb; }
    void SetValue(std::uint32_t value) { argb = value; }

private:
    std::uint32_t argb = 0xFF000000;
};

struct ColorMap {
    Color oldColor;
    Color newColor;
};

struct RectF {
    RectF() = default;
    RectF(float x, float y, float width, float height) : X(x), Y(y), Width(width), Height(height) {}
    float X = 0;
    float Y = 0;
    float Width = 0;
    float Height = 0;
};

// The pixels of a GDI bitmap or a picture, held apart from their source.
class Bitmap {
public:
    // The palette is accepted for the call's shape; bitmaps here carry their
    // own colours. A bitmap that is not a live GDI bitmap gives InvalidParameter.
    Bitmap(HBITMAP bitmap, HPALETTE palette);
    // The picture's pixels as they are, without a device bitmap between
    // (OutOfMemory for a null picture). A picture without alpha
    // (Format_RGB32, Format_RGB888, Format_Grayscale8) or premultiplied
    // (Format_ARGB32_Premultiplied) is kept as it is, shared and not
    // converted. Its translucent pixels are drawn over what lies under them.
    explicit Bitmap(const QImage& picture);
    Status GetLastStatus() const { return status; }
    // Whether some pixel is not fully opaque (never for a GDI bitmap, whose
    // fourth byte GDI+ does not read as alpha).
    bool HasTranslucentPixels() const { return translucent; }
    unsigned GetWidth() const { return static_cast<unsigned>(image.width()); }
    unsigned GetHeight() const { return static_cast<unsigned>(image.height()); }
    const QImage& GetImage() const { return image; }

private:
    QImage image;
    Status status = Ok;
    bool translucent = false;
};

// Colour remapping applied while drawing: every pixel whose colour equals an
// entry's old colour is drawn in its new colour.
class ImageAttributes {
public:
    Status SetRemapTable(unsigned count, const ColorMap* map, ColorAdjustType type = ColorAdjustTypeDefault);
    Status ClearRemapTable(ColorAdjustType type = ColorAdjustTypeDefault);
    // The image with the table applied.
    QImage Apply(const QImage& image) const;

private:
    std::vector<ColorMap> table;
};

class Graphics {
public:
    explicit Graphics(HDC dc);
    Status SetPageUnit(Unit unit);
    Status GetLastStatus() const { return status; }
    // The source rectangle (pixels of the bitmap) drawn scaled into the
    // destination (pixels of the device context, rounded to whole pixels).
    // Only pixel units are supported (InvalidParameter otherwise).
    Status DrawImage(const Bitmap* bitmap, const RectF& destination, float srcX, float srcY, float srcWidth,
        float srcHeight, Unit srcUnit, const ImageAttributes* attributes = nullptr);
    // The whole bitmap at the destination's top-left, at its own size.
    Status DrawImage(const Bitmap* bitmap, float x, float y);

private:
    HDC dc;
    Unit unit = UnitDisplay;
    Status status = Ok;
};

} // namespace Gdiplus
