// The image in memory and the pixel work on it.
#include "ImageData.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <bit>
#include <cstring>

namespace Image {

int BytesPerLine(int colorType, int width)
{
    switch (colorType) {
    case CT_BlackWhite:
        return (width + 7) / 8;
    case CT_Gray:
        return width;
    case CT_Color:
        return 3 * width;
    default:
        KV_INTERNAL_ERROR();
    }
}

KV::CPtr<CImage> CImage::Create(int width, int height, int colorType, int xResolution, int yResolution)
{
    return make(width, height, colorType, xResolution, yResolution, true);
}

KV::CPtr<CImage> CImage::CreateUnfilled(int width, int height, int colorType, int xResolution, int yResolution)
{
    return make(width, height, colorType, xResolution, yResolution, false);
}

KV::CPtr<CImage> CImage::make(int width, int height, int colorType, int xResolution, int yResolution, bool fill)
{
    KV_ASSERT(width >= 1 && width <= MaxImageSide && height >= 1 && height <= MaxImageSide);
    const int stride = BytesPerLine(colorType, width);
    const std::int64_t size = std::int64_t{stride} * height;
    if (size > MaxImageBytes) {
        KV::ThrowMemoryException();
    }
    KV::CPtr<CImage> image(new CImage());
    image->width = width;
    image->height = height;
    image->colorType = colorType;
    image->xResolution = xResolution;
    image->yResolution = yResolution;
    image->stride = stride;
    try {
        // White is 0 in a black-and-white image and 255 in the others.
        if (fill) {
            image->bits.assign(static_cast<std::size_t>(size), colorType == CT_BlackWhite ? 0 : 255);
        } else {
            image->bits.resize(static_cast<std::size_t>(size));
        }
    } catch (const std::bad_alloc&) {
        KV::ThrowMemoryException();
    }
    return image;
}

void CImage::AddAlpha()
{
    KV_ASSERT(colorType != CT_BlackWhite);
    if (!alpha.empty()) {
        return;
    }
    try {
        alpha.assign(static_cast<std::size_t>(width) * height, 255);
    } catch (const std::bad_alloc&) {
        KV::ThrowMemoryException();
    }
}

void CImage::DropOpaqueAlpha()
{
    if (std::all_of(alpha.begin(), alpha.end(), [](std::uint8_t a) { return a == 255; })) {
        alpha.clear();
        alpha.shrink_to_fit();
    }
}

KV::CPtr<IImage> CImage::GetBlackWhiteImage()
{
    if (colorType == CT_BlackWhite) {
        return KV::CPtr<IImage>(this);
    }
    return ToBlackWhite(this, 128);
}

KV::CPtr<IImage> CImage::GetColorImage()
{
    if (colorType != CT_BlackWhite) {
        return KV::CPtr<IImage>(this);
    }
    return ToGray(this);
}

KV::CPtr<KV::IObject> CImage::GetRLEReader()
{
    if (colorType != CT_BlackWhite) {
        return nullptr;
    }
    return KV::CPtr<KV::IObject>(static_cast<IRLEImageReader*>(this));
}

const std::int32_t* CImage::GetLine(int y)
{
    KV_ASSERT(colorType == CT_BlackWhite && y >= 0 && y < height);
    runs.clear();
    LineToRuns(GetLineBits(y), width, runs);
    return runs.data();
}

void LineToRuns(const std::uint8_t* line, int width, std::vector<std::int32_t>& runs)
{
    // 64 pixels at a time, most significant bit first. A pixel that differs
    // from the one before it (white before the first) sets its bit in the
    // transitions; each transition ends a run. Pages are mostly long runs, so
    // most words have none.
    const int bytes = (width + 7) / 8;
    int runStart = 0;
    std::uint64_t previous = 0;
    for (int at = 0; at < bytes; at += 8) {
        std::uint64_t word = 0;
        if (at + 8 <= bytes) {
            std::memcpy(&word, line + at, sizeof word);
        } else {
            std::memcpy(&word, line + at, static_cast<std::size_t>(bytes - at));
        }
        word = __builtin_bswap64(word);
        std::uint64_t transitions = word ^ ((word >> 1) | (previous << 63));
        previous = word & 1;
        const int base = at * 8;
        if (width - base < 64) {
            // Bits past the line's end are no pixels.
            transitions &= ~std::uint64_t{0} << (64 - (width - base));
        }
        while (transitions != 0) {
            const int bit = std::countl_zero(transitions);
            transitions &= ~(std::uint64_t{1} << (63 - bit));
            runs.push_back(base + bit - runStart);
            runStart = base + bit;
        }
    }
    runs.push_back(width - runStart);
    runs.push_back(RleEndOfLine);
}

// Sets the bits [from, to) of a line to 1.
void SetBlackBits(std::uint8_t* line, int from, int to)
{
    if (from >= to) {
        return;
    }
    const int first = from >> 3;
    const int last = (to - 1) >> 3;
    const auto head = static_cast<std::uint8_t>(0xFF >> (from & 7));
    const auto tail = static_cast<std::uint8_t>(0xFF << (7 - ((to - 1) & 7)));
    if (first == last) {
        line[first] |= static_cast<std::uint8_t>(head & tail);
        return;
    }
    line[first] |= head;
    if (last > first + 1) {
        std::memset(line + first + 1, 0xFF, static_cast<std::size_t>(last - first - 1));
    }
    line[last] |= tail;
}

bool RunsToLine(const std::int32_t* runs, int count, int width, std::uint8_t* line)
{
    std::memset(line, 0, static_cast<std::size_t>((width + 7) / 8));
    std::int64_t x = 0;
    bool black = false;
    for (int i = 0; i < count && runs[i] != RleEndOfLine; ++i) {
        const std::int32_t run = runs[i];
        if (run < 0 || x + run > width) {
            return false;
        }
        if (black) {
            SetBlackBits(line, static_cast<int>(x), static_cast<int>(x + run));
        }
        x += run;
        black = !black;
    }
    return x == width;
}

namespace {

std::uint8_t greyOf(const std::uint8_t* rgb)
{
    return static_cast<std::uint8_t>((77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2] + 128) >> 8);
}

bool bitAt(const std::uint8_t* line, int x) { return (line[x >> 3] & (0x80 >> (x & 7))) != 0; }

KV::CPtr<CImage> emptyLike(IImage* image, int colorType)
{
    return CImage::Create(image->GetWidth(), image->GetHeight(), colorType, image->GetXResolution(),
        image->GetYResolution());
}

// For conversions that write every byte of every line.
KV::CPtr<CImage> unfilledLike(IImage* image, int colorType)
{
    return CImage::CreateUnfilled(image->GetWidth(), image->GetHeight(), colorType, image->GetXResolution(),
        image->GetYResolution());
}

// The opacity of a grey or colour image handed to a conversion of the same size.
void copyAlpha(IImage* from, CImage& to)
{
    if (!from->HasAlpha() || to.GetColorType() == CT_BlackWhite) {
        return;
    }
    to.AddAlpha();
    for (int y = 0; y < from->GetHeight(); ++y) {
        std::memcpy(to.MutableAlphaLine(y), from->GetAlphaLine(y), static_cast<std::size_t>(from->GetWidth()));
    }
}

} // namespace

KV::CPtr<CImage> ToBlackWhite(IImage* image, int threshold)
{
    KV_ASSERT(image != nullptr);
    KV::CPtr<CImage> result = emptyLike(image, CT_BlackWhite);
    const int width = image->GetWidth();
    for (int y = 0; y < image->GetHeight(); ++y) {
        const std::uint8_t* in = image->GetLineBits(y);
        std::uint8_t* out = result->MutableLine(y);
        switch (image->GetColorType()) {
        case CT_BlackWhite:
            std::memcpy(out, in, static_cast<std::size_t>(result->GetBytesPerLine()));
            break;
        case CT_Gray:
            for (int x = 0; x < width; ++x) {
                if (in[x] < threshold) {
                    out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
                }
            }
            break;
        default:
            for (int x = 0; x < width; ++x) {
                if (greyOf(in + 3 * x) < threshold) {
                    out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
                }
            }
            break;
        }
    }
    return result;
}

KV::CPtr<CImage> ToGray(IImage* image)
{
    KV_ASSERT(image != nullptr);
    KV::CPtr<CImage> result = unfilledLike(image, CT_Gray);
    const int width = image->GetWidth();
    for (int y = 0; y < image->GetHeight(); ++y) {
        const std::uint8_t* in = image->GetLineBits(y);
        std::uint8_t* out = result->MutableLine(y);
        for (int x = 0; x < width; ++x) {
            switch (image->GetColorType()) {
            case CT_BlackWhite:
                out[x] = bitAt(in, x) ? 0 : 255;
                break;
            case CT_Gray:
                out[x] = in[x];
                break;
            default:
                out[x] = greyOf(in + 3 * x);
                break;
            }
        }
    }
    copyAlpha(image, *result);
    return result;
}

KV::CPtr<CImage> ToColor(IImage* image)
{
    KV_ASSERT(image != nullptr);
    KV::CPtr<CImage> result = unfilledLike(image, CT_Color);
    const int width = image->GetWidth();
    for (int y = 0; y < image->GetHeight(); ++y) {
        const std::uint8_t* in = image->GetLineBits(y);
        std::uint8_t* out = result->MutableLine(y);
        if (image->GetColorType() == CT_Color) {
            std::memcpy(out, in, static_cast<std::size_t>(3 * width));
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const std::uint8_t level = image->GetColorType() == CT_Gray ? in[x] : (bitAt(in, x) ? 0 : 255);
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = level;
        }
    }
    copyAlpha(image, *result);
    return result;
}

KV::CPtr<IImage> ToColorType(IImage* image, int colorType)
{
    KV_ASSERT(image != nullptr);
    if (image->GetColorType() == colorType) {
        return KV::CPtr<IImage>(image);
    }
    switch (colorType) {
    case CT_BlackWhite:
        return ToBlackWhite(image, 128);
    case CT_Gray:
        return ToGray(image);
    case CT_Color:
        return ToColor(image);
    default:
        KV_INTERNAL_ERROR();
    }
}

namespace {

// Copies the pixels [left, right) of a source line to a target line starting at x 0.
void copySpan(int colorType, const std::uint8_t* in, int left, int right, std::uint8_t* out, int targetLeft)
{
    if (colorType != CT_BlackWhite) {
        const int bytes = colorType == CT_Gray ? 1 : 3;
        std::memcpy(out + targetLeft * bytes, in + left * bytes, static_cast<std::size_t>((right - left) * bytes));
        return;
    }
    for (int x = left; x < right; ++x) {
        if (bitAt(in, x)) {
            const int t = targetLeft + x - left;
            out[t >> 3] |= static_cast<std::uint8_t>(0x80 >> (t & 7));
        }
    }
}

} // namespace

KV::CPtr<CImage> CropImage(IImage* image, const KV::CArray<KV::CRect>& rectangles)
{
    KV_ASSERT(image != nullptr);
    const KV::CRect whole(0, 0, image->GetWidth(), image->GetHeight());
    KV::CArray<KV::CRect> parts;
    KV::CRect box;
    for (const KV::CRect& r : rectangles) {
        KV::CRect part(std::max(r.left, whole.left), std::max(r.top, whole.top), std::min(r.right, whole.right),
            std::min(r.bottom, whole.bottom));
        if (part.Width() <= 0 || part.Height() <= 0) {
            continue;
        }
        box = parts.IsEmpty() ? part
                              : KV::CRect(std::min(box.left, part.left), std::min(box.top, part.top),
                                    std::max(box.right, part.right), std::max(box.bottom, part.bottom));
        parts.Add(part);
    }
    if (rectangles.IsEmpty()) {
        parts.Add(whole);
        box = whole;
    }
    // Nothing of the image is left: one white pixel rather than no image.
    const int width = std::max(1, box.Width());
    const int height = std::max(1, box.Height());
    // One grey or colour part is the whole box, copied whole line by line.
    const bool onePart = parts.Size() == 1 && image->GetColorType() != CT_BlackWhite;
    KV::CPtr<CImage> result = onePart
        ? CImage::CreateUnfilled(width, height, image->GetColorType(), image->GetXResolution(), image->GetYResolution())
        : CImage::Create(width, height, image->GetColorType(), image->GetXResolution(), image->GetYResolution());
    for (const KV::CRect& part : parts) {
        for (int y = part.top; y < part.bottom; ++y) {
            copySpan(image->GetColorType(), image->GetLineBits(y), part.left, part.right,
                result->MutableLine(y - box.top), part.left - box.left);
        }
    }
    if (image->HasAlpha()) {
        // What lies outside the parts is white paper, opaque as it is.
        result->AddAlpha();
        for (const KV::CRect& part : parts) {
            for (int y = part.top; y < part.bottom; ++y) {
                std::memcpy(result->MutableAlphaLine(y - box.top) + (part.left - box.left),
                    image->GetAlphaLine(y) + part.left, static_cast<std::size_t>(part.Width()));
            }
        }
    }
    return result;
}

KV::CPtr<CImage> ScaleImage(IImage* image, const KV::rational& scale)
{
    KV_ASSERT(image != nullptr && scale > KV::rational(0));
    const int width = std::max(1, (scale * image->GetWidth()).Round());
    const int height = std::max(1, (scale * image->GetHeight()).Round());
    const int xResolution = std::max(1, (scale * image->GetXResolution()).Round());
    const int yResolution = std::max(1, (scale * image->GetYResolution()).Round());
    return ResampleImage(image, width, height, xResolution, yResolution);
}

KV::CPtr<CImage> ResampleImage(IImage* image, int width, int height, int xResolution, int yResolution)
{
    KV_ASSERT(image != nullptr && width >= 1 && height >= 1);
    if (width > MaxImageSide || height > MaxImageSide) {
        KV::ThrowMemoryException();
    }
    if (width == image->GetWidth() && height == image->GetHeight()) {
        KV::CPtr<CImage> copy = CropImage(image, KV::CArray<KV::CRect>());
        copy->SetResolution(xResolution, yResolution);
        return copy;
    }
    // Black-and-white pictures are reduced through grey so that thin lines
    // survive, then split again.
    const bool bilevel = image->GetColorType() == CT_BlackWhite;
    KV::CPtr<IImage> source = bilevel ? KV::CPtr<IImage>(ToGray(image)) : KV::CPtr<IImage>(image);
    const QImage scaled
        = ToQImage(source.Ptr()).scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    KV::CPtr<CImage> result = FromQImage(scaled, source->GetColorType(), xResolution, yResolution);
    if (image->HasAlpha()) {
        // The lines hold the picture over white, which is its premultiplied
        // colour plus the white its transparency lets through: both are
        // linear in the pixels, so the lines and the opacity scale apart and
        // still agree.
        QImage opacity(image->GetWidth(), image->GetHeight(), QImage::Format_Grayscale8);
        if (opacity.isNull()) {
            KV::ThrowMemoryException();
        }
        for (int y = 0; y < image->GetHeight(); ++y) {
            std::memcpy(opacity.scanLine(y), image->GetAlphaLine(y), static_cast<std::size_t>(image->GetWidth()));
        }
        const QImage scaledOpacity = opacity.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (scaledOpacity.isNull()) {
            KV::ThrowMemoryException();
        }
        result->AddAlpha();
        for (int y = 0; y < height; ++y) {
            std::memcpy(result->MutableAlphaLine(y), scaledOpacity.constScanLine(y), static_cast<std::size_t>(width));
        }
        result->DropOpaqueAlpha();
    }
    return bilevel ? ToBlackWhite(result.Ptr(), 128) : result;
}

namespace {

// Qt's smooth scale of a 24-bit or grey source (QImage::scaled with
// Qt::SmoothTransformation), drawn into a 32-bit image instead of one of the
// source's format: the same pixels, opaque, without the narrowing on the way
// out and the widening a 32-bit drawing would need after. Qt draws such a
// scale through its painter with the transformation below onto black, unless
// it shrinks more than twice or the source holds 2^20 pixels or more, where it
// uses its own smooth scale of the source widened to 32 bits; a test compares
// the two roads over sizes on both sides of these lines.
QImage smoothScaledToRgb32(const QImage& source, int width, int height)
{
    const int ws = source.width();
    const int hs = source.height();
    const QTransform matrix = QImage::trueMatrix(
        QTransform::fromScale(static_cast<qreal>(width) / ws, static_cast<qreal>(height) / hs), ws, hs);
    const int wd = qRound(qAbs(matrix.m11()) * ws);
    const int hd = qRound(qAbs(matrix.m22()) * hs);
    if (hd * 2 < hs || wd * 2 < ws || std::int64_t{ws} * hs >= (std::int64_t{1} << 20)) {
        return source.convertToFormat(QImage::Format_RGB32)
            .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImage result(wd, hd, QImage::Format_RGB32);
    if (result.isNull()) {
        KV::ThrowMemoryException();
    }
    result.fill(0xFF000000u);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(matrix);
    painter.drawImage(QPoint(0, 0), source);
    painter.end();
    return result;
}

// The pixels of the rectangle (inside the image; the whole image when it is
// black and white) as ToQImage makes them.
QImage toQImage(IImage* image, const KV::CRect& rect)
{
    QImage::Format format = QImage::Format_RGB888;
    int pixelBytes = 3;
    if (image->GetColorType() == CT_BlackWhite) {
        format = QImage::Format_Mono;
        pixelBytes = 0;
        KV_ASSERT(rect == KV::CRect(0, 0, image->GetWidth(), image->GetHeight()));
    } else if (image->GetColorType() == CT_Gray) {
        format = QImage::Format_Grayscale8;
        pixelBytes = 1;
    }
    QImage result(rect.Width(), rect.Height(), format);
    if (result.isNull()) {
        KV::ThrowMemoryException();
    }
    if (format == QImage::Format_Mono) {
        result.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    }
    const auto bytes = static_cast<std::size_t>(format == QImage::Format_Mono ? image->GetBytesPerLine()
                                                                              : pixelBytes * rect.Width());
    for (int y = rect.top; y < rect.bottom; ++y) {
        std::memcpy(result.scanLine(y - rect.top), image->GetLineBits(y) + pixelBytes * rect.left, bytes);
    }
    constexpr double metresPerInch = 0.0254;
    result.setDotsPerMeterX(static_cast<int>(image->GetXResolution() / metresPerInch + 0.5));
    result.setDotsPerMeterY(static_cast<int>(image->GetYResolution() / metresPerInch + 0.5));
    return result;
}

} // namespace

QImage ToQImage(IImage* image)
{
    KV_ASSERT(image != nullptr);
    return toQImage(image, KV::CRect(0, 0, image->GetWidth(), image->GetHeight()));
}

QImage ToQImageWithAlpha(IImage* image)
{
    KV_ASSERT(image != nullptr);
    if (!image->HasAlpha()) {
        return ToQImage(image);
    }
    const QImage onWhite = ToQImage(image).convertToFormat(QImage::Format_RGB32);
    QImage result(onWhite.width(), onWhite.height(), QImage::Format_ARGB32_Premultiplied);
    if (onWhite.isNull() || result.isNull()) {
        KV::ThrowMemoryException();
    }
    for (int y = 0; y < result.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(onWhite.constScanLine(y));
        const std::uint8_t* opacity = image->GetAlphaLine(y);
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            // Premultiplied colour = the colour over white less the white let through.
            const int a = opacity[x];
            const auto channel = [a](int onWhiteValue) { return std::clamp(onWhiteValue + a - 255, 0, a); };
            out[x] = qRgba(channel(qRed(in[x])), channel(qGreen(in[x])), channel(qBlue(in[x])), a);
        }
    }
    result.setDotsPerMeterX(onWhite.dotsPerMeterX());
    result.setDotsPerMeterY(onWhite.dotsPerMeterY());
    return result;
}

QImage CropAndScaleForDrawing(IImage* image, const KV::CRect& crop, const KV::rational& scale)
{
    KV_ASSERT(image != nullptr && scale > KV::rational(0));
    if (image->HasAlpha()) {
        KV::CArray<KV::CRect> rectangles;
        rectangles.Add(crop);
        KV::CPtr<CImage> cropped = CropImage(image, rectangles);
        if (scale != KV::rational(1)) {
            cropped = ScaleImage(cropped.Ptr(), scale);
        }
        return ToQImageWithAlpha(cropped.Ptr());
    }
    const KV::CRect whole(0, 0, image->GetWidth(), image->GetHeight());
    const bool inside = crop.left >= 0 && crop.top >= 0 && crop.right <= whole.right && crop.bottom <= whole.bottom
        && crop.Width() > 0 && crop.Height() > 0;
    if (image->GetColorType() == CT_BlackWhite || !inside) {
        // Black and white is scaled through grey and split again; a crop
        // reaching outside the image is filled white: both as the image
        // library does it.
        KV::CArray<KV::CRect> rectangles;
        rectangles.Add(crop);
        KV::CPtr<CImage> cropped = CropImage(image, rectangles);
        if (scale != KV::rational(1)) {
            cropped = ScaleImage(cropped.Ptr(), scale);
        }
        return ToQImage(cropped.Ptr()).convertToFormat(QImage::Format_RGB32);
    }
    // The lines are read where they lie: the scale makes a new image of
    // them, and a drawing at their size reads them as they are.
    const auto* own = dynamic_cast<const CImage*>(image);
    const int pixelBytes = image->GetColorType() == CT_Gray ? 1 : 3;
    const QImage source = own != nullptr
        ? QImage(own->GetLineBits(crop.top) + pixelBytes * crop.left, crop.Width(), crop.Height(),
              own->GetBytesPerLine(), image->GetColorType() == CT_Gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888)
        : toQImage(image, crop);
    const int width = std::max(1, (scale * crop.Width()).Round());
    const int height = std::max(1, (scale * crop.Height()).Round());
    if (width > MaxImageSide || height > MaxImageSide) {
        KV::ThrowMemoryException();
    }
    if (width == crop.Width() && height == crop.Height()) {
        // Kept at its size: the lines themselves, or a copy of them where
        // the image is not the library's own.
        return source;
    }
    QImage result = smoothScaledToRgb32(source, width, height);
    if (result.isNull()) {
        KV::ThrowMemoryException();
    }
    return result;
}

namespace {

// A 1-bit picture of black and white keeps its bits (inverted when index 0 is
// black); false for any other picture.
bool copyMonoBits(const QImage& image, CImage& result)
{
    if (image.format() != QImage::Format_Mono || image.colorCount() != 2) {
        return false;
    }
    const QRgb first = image.color(0) | 0xFF000000;
    const QRgb second = image.color(1) | 0xFF000000;
    const QRgb white = qRgb(255, 255, 255);
    const QRgb black = qRgb(0, 0, 0);
    if (!((first == white && second == black) || (first == black && second == white))) {
        return false;
    }
    const bool invert = first == black;
    const int bytes = result.GetBytesPerLine();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* in = image.constScanLine(y);
        std::uint8_t* out = result.MutableLine(y);
        for (int i = 0; i < bytes; ++i) {
            out[i] = invert ? static_cast<std::uint8_t>(~in[i]) : in[i];
        }
        // Bits past the width stay white.
        if ((image.width() & 7) != 0) {
            out[bytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> (image.width() & 7));
        }
    }
    return true;
}

} // namespace

namespace {

// The picture over white (Format_RGB32) and its opacity, one byte a pixel;
// false when every pixel is opaque.
bool splitAlpha(const QImage& image, QImage& onWhite, std::vector<std::uint8_t>& opacity)
{
    const QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    onWhite = QImage(image.width(), image.height(), QImage::Format_RGB32);
    if (premultiplied.isNull() || onWhite.isNull()) {
        KV::ThrowMemoryException();
    }
    opacity.resize(static_cast<std::size_t>(image.width()) * image.height());
    bool translucent = false;
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(onWhite.scanLine(y));
        std::uint8_t* a = opacity.data() + static_cast<std::size_t>(y) * image.width();
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(in[x]);
            const int white = 255 - alpha;
            out[x] = qRgb(qRed(in[x]) + white, qGreen(in[x]) + white, qBlue(in[x]) + white);
            a[x] = static_cast<std::uint8_t>(alpha);
            translucent = translucent || alpha != 255;
        }
    }
    return translucent;
}

} // namespace

KV::CPtr<CImage> FromQImage(const QImage& image, int colorType, int xResolution, int yResolution, bool keepAlpha)
{
    KV_ASSERT(!image.isNull());
    if (keepAlpha && image.hasAlphaChannel()) {
        // Black and white keeps no opacity: it is split from the picture over white.
        QImage onWhite;
        std::vector<std::uint8_t> opacity;
        if (splitAlpha(image, onWhite, opacity) && colorType != CT_BlackWhite) {
            KV::CPtr<CImage> result = FromQImage(onWhite, colorType, xResolution, yResolution);
            result->AddAlpha();
            for (int y = 0; y < image.height(); ++y) {
                std::memcpy(result->MutableAlphaLine(y), opacity.data() + static_cast<std::size_t>(y) * image.width(),
                    static_cast<std::size_t>(image.width()));
            }
            return result;
        }
        return FromQImage(onWhite, colorType, xResolution, yResolution);
    }
    // Grey and colour lines are copied whole below; black and white is
    // painted over white.
    KV::CPtr<CImage> result = colorType == CT_BlackWhite
        ? CImage::Create(image.width(), image.height(), colorType, xResolution, yResolution)
        : CImage::CreateUnfilled(image.width(), image.height(), colorType, xResolution, yResolution);
    const auto bytes = static_cast<std::size_t>(result->GetBytesPerLine());
    QImage source;
    switch (colorType) {
    case CT_BlackWhite: {
        if (copyMonoBits(image, *result)) {
            return result;
        }
        // Through grey, so that any palette splits at the middle level.
        source = image.convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < source.height(); ++y) {
            const uchar* in = source.constScanLine(y);
            std::uint8_t* out = result->MutableLine(y);
            for (int x = 0; x < source.width(); ++x) {
                if (in[x] < 128) {
                    out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
                }
            }
        }
        return result;
    }
    case CT_Gray:
        source = image.convertToFormat(QImage::Format_Grayscale8);
        break;
    default:
        source = image.convertToFormat(QImage::Format_RGB888);
        break;
    }
    if (source.isNull()) {
        KV::ThrowMemoryException();
    }
    for (int y = 0; y < source.height(); ++y) {
        std::memcpy(result->MutableLine(y), source.constScanLine(y), bytes);
    }
    return result;
}

} // namespace Image
