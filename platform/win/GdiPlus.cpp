// The GDI+ picture surface: pixels from a GDI bitmap, colour remapped in a
// QImage, and handed back to the device context through a memory context and
// StretchBlt, so that the context's origin and clip rule the result.
#include "WinGdiPlus.h"

#include "GdiPrivate.h"
#include "GdiQt.h"
#include "WinGdi.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <unordered_map>

namespace {

// Formats without alpha: their pixels are drawn as they are.
bool isOpaqueFormat(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_RGB888 || format == QImage::Format_Grayscale8;
}

// Whether every pixel of a 32-bit image with alpha has full alpha.
bool isAllOpaque(const QImage& image)
{
    const QImage pixels = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < pixels.height(); ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(row));
        QRgb all = 0xFF000000u;
        for (int column = 0; column < pixels.width(); ++column) {
            all &= line[column];
        }
        if ((all & 0xFF000000u) != 0xFF000000u) {
            return false;
        }
    }
    return true;
}

// The picture drawn over white, opaque.
QImage overWhite(const QImage& image)
{
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(QPoint(0, 0), image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    painter.end();
    return paper;
}

// The image's pixels, opaque: RGB32, or a format without alpha as it is. An
// ARGB32 image whose every pixel is opaque already holds the pixels the
// conversion would give (premultiplying by full alpha changes nothing), so
// its lines are read as they are.
QImage opaqueImage(const QImage& image)
{
    if (isOpaqueFormat(image.format())) {
        return image;
    }
    if (image.format() == QImage::Format_ARGB32) {
        const int columns = image.width();
        bool opaque = true;
        for (int row = 0; row < image.height() && opaque; ++row) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
            QRgb all = 0xFF000000u;
            for (int column = 0; column < columns; ++column) {
                all &= line[column];
            }
            opaque = (all & 0xFF000000u) == 0xFF000000u;
        }
        if (opaque) {
            return QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(),
                QImage::Format_RGB32);
        }
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

namespace Gdiplus {

Bitmap::Bitmap(HBITMAP bitmap, HPALETTE)
{
    if (bitmap == nullptr || GetObjectType(static_cast<HGDIOBJ>(bitmap)) != OBJ_BITMAP) {
        status = InvalidParameter;
        return;
    }
    image = WinQt::BitmapToImage(bitmap).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) {
        status = OutOfMemory;
    }
}

// A picture without alpha is drawn as it is in the end: converting it to
// ARGB32 here only to find every pixel opaque again when drawing would be two
// passes for nothing. QImage shares its pixels until one side writes to them.
Bitmap::Bitmap(const QImage& picture)
    : image(isOpaqueFormat(picture.format()) || picture.format() == QImage::Format_ARGB32_Premultiplied
              ? picture
              : picture.convertToFormat(QImage::Format_ARGB32))
{
    if (image.isNull()) {
        status = OutOfMemory;
        return;
    }
    translucent = !isOpaqueFormat(image.format()) && !isAllOpaque(image);
}

Status ImageAttributes::SetRemapTable(unsigned count, const ColorMap* map, ColorAdjustType)
{
    if (map == nullptr && count != 0) {
        return InvalidParameter;
    }
    table.assign(map, map + count);
    return Ok;
}

Status ImageAttributes::ClearRemapTable(ColorAdjustType)
{
    table.clear();
    return Ok;
}

QImage ImageAttributes::Apply(const QImage& source) const
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    if (table.empty()) {
        return image;
    }
    std::unordered_map<std::uint32_t, std::uint32_t> lookup;
    for (const ColorMap& entry : table) {
        // The first entry for a colour wins, as a table is read in order.
        lookup.emplace(entry.oldColor.GetValue(), entry.newColor.GetValue());
    }
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const auto found = lookup.find(line[x]);
            if (found != lookup.end()) {
                line[x] = found->second;
            }
        }
    }
    return image;
}

Graphics::Graphics(HDC dc) : dc(dc)
{
    if (dc == nullptr) {
        status = InvalidParameter;
    }
}

Status Graphics::SetPageUnit(Unit value)
{
    unit = value;
    return Ok;
}

Status Graphics::DrawImage(const Bitmap* bitmap, const RectF& destination, float srcX, float srcY, float srcWidth,
    float srcHeight, Unit srcUnit, const ImageAttributes* attributes)
{
    if (dc == nullptr || bitmap == nullptr || bitmap->GetLastStatus() != Ok || srcUnit != UnitPixel) {
        return InvalidParameter;
    }
    const int x = static_cast<int>(std::lround(destination.X));
    const int y = static_cast<int>(std::lround(destination.Y));
    const int width = static_cast<int>(std::lround(destination.Width));
    const int height = static_cast<int>(std::lround(destination.Height));
    const int sx = static_cast<int>(std::lround(srcX));
    const int sy = static_cast<int>(std::lround(srcY));
    const int sw = static_cast<int>(std::lround(srcWidth));
    const int sh = static_cast<int>(std::lround(srcHeight));
    if (width <= 0 || height <= 0 || sw <= 0 || sh <= 0) {
        return Ok;
    }
    QImage image = attributes != nullptr ? attributes->Apply(bitmap->GetImage()) : bitmap->GetImage();
    // Translucent pixels are drawn over what lies under them, as GDI+ draws a
    // picture with alpha; made opaque they showed their colour as it is (the
    // black of a transparent ground). A monochrome surface takes the picture
    // as it shows on white paper.
    if (bitmap->HasTranslucentPixels()) {
        if (WinGdi::BlendImageToDevice(dc, x, y, width, height, image, QRect(sx, sy, sw, sh))) {
            return Ok;
        }
        image = overWhite(image);
    }
    const QImage opaque = opaqueImage(image);
    // Drawn one to one, the pixels go straight to the device: a device
    // bitmap made of them and read back by BitBlt gave the same pixels.
    if (width == sw && height == sh && WinGdi::CopyImageToDevice(dc, x, y, width, height, opaque, sx, sy)) {
        return Ok;
    }
    HBITMAP converted = WinQt::ImageToBitmap(opaque.convertToFormat(QImage::Format_RGB32), false);
    if (converted == nullptr) {
        return OutOfMemory;
    }
    Status result = Ok;
    HDC memory = CreateCompatibleDC(dc);
    if (memory == nullptr) {
        result = OutOfMemory;
    } else {
        HGDIOBJ old = SelectObject(memory, converted);
        BOOL drawn = FALSE;
        if (width == sw && height == sh) {
            drawn = BitBlt(dc, x, y, width, height, memory, sx, sy, SRCCOPY);
        } else {
            const int mode = SetStretchBltMode(dc, COLORONCOLOR);
            drawn = StretchBlt(dc, x, y, width, height, memory, sx, sy, sw, sh, SRCCOPY);
            SetStretchBltMode(dc, mode);
        }
        SelectObject(memory, old);
        DeleteDC(memory);
        result = drawn ? Ok : GenericError;
    }
    DeleteObject(converted);
    return result;
}

Status Graphics::DrawImage(const Bitmap* bitmap, float x, float y)
{
    if (bitmap == nullptr) {
        return InvalidParameter;
    }
    const auto width = static_cast<float>(bitmap->GetWidth());
    const auto height = static_cast<float>(bitmap->GetHeight());
    return DrawImage(bitmap, RectF(x, y, width, height), 0, 0, width, height, UnitPixel, nullptr);
}

} // namespace Gdiplus
