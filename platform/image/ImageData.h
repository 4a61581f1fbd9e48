#pragma once
// Inside the image library: the image in memory (CImage) and the pixel work on
// it: run-length lines, colour conversions, crop and scale, and the passage to
// and from QImage. Not for use outside platform/image.
//
// A black-and-white image keeps 1 bit a pixel, most significant bit first,
// 1 = black, (width + 7) / 8 bytes a line; it is never widened to more bits
// unless a conversion asks for grey or colour.
#include "ImageInterfaces.h"

#include <QImage>

#include <memory>
#include <utility>
#include <vector>

namespace Image {

// An allocator whose elements made without a value are left as they are:
// the pixel block of an image about to be written whole is not filled first.
template <class T>
struct CUnfilledAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = CUnfilledAllocator<U>;
    };
    CUnfilledAllocator() = default;
    template <class U>
    CUnfilledAllocator(const CUnfilledAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

class CImage : public IImage, public IRLEImageReader {
public:
    // A white image; sizes outside 1 .. MaxImageSide are an internal error, a
    // pixel block beyond MaxImageBytes the memory exception.
    static KV::CPtr<CImage> Create(int width, int height, int colorType, int xResolution, int yResolution);
    // The same image with its pixel bytes undefined, for a caller that
    // writes every byte of every line.
    static KV::CPtr<CImage> CreateUnfilled(int width, int height, int colorType, int xResolution, int yResolution);

    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    int GetXResolution() const override { return xResolution; }
    int GetYResolution() const override { return yResolution; }
    int GetColorType() const override { return colorType; }
    bool IsColor() const override { return colorType != CT_BlackWhite; }
    KV::CPtr<IImage> GetBlackWhiteImage() override;
    KV::CPtr<IImage> GetColorImage() override;
    KV::CPtr<KV::IObject> GetRLEReader() override;
    int GetBytesPerLine() const override { return stride; }
    const std::uint8_t* GetLineBits(int y) const override { return bits.data() + static_cast<std::size_t>(y) * stride; }

    // Runs of line y; the array stays valid until the next GetLine or ReleaseLine.
    const std::int32_t* GetLine(int y) override;
    void ReleaseLine(int y) override {}

    const std::uint8_t* GetAlphaLine(int y) const override
    {
        return alpha.empty() ? nullptr : alpha.data() + static_cast<std::size_t>(y) * width;
    }

    std::uint8_t* MutableLine(int y) { return bits.data() + static_cast<std::size_t>(y) * stride; }
    // Gives a grey or colour image an opacity plane, every pixel opaque (a
    // black-and-white image is an internal error); nothing when it has one.
    void AddAlpha();
    // Null when the image has no opacity plane.
    std::uint8_t* MutableAlphaLine(int y)
    {
        return alpha.empty() ? nullptr : alpha.data() + static_cast<std::size_t>(y) * width;
    }
    // Drops the opacity plane when every pixel of it is opaque.
    void DropOpaqueAlpha();
    void SetResolution(int x, int y)
    {
        xResolution = x;
        yResolution = y;
    }

    // The largest pixel block an image may take.
    static constexpr std::int64_t MaxImageBytes = std::int64_t{1} << 30;

private:
    CImage() = default;
    static KV::CPtr<CImage> make(int width, int height, int colorType, int xResolution, int yResolution, bool fill);

    int width = 0;
    int height = 0;
    int colorType = CT_BlackWhite;
    int xResolution = 0;
    int yResolution = 0;
    int stride = 0;
    std::vector<std::uint8_t, CUnfilledAllocator<std::uint8_t>> bits;
    // width bytes a line, or empty for an opaque image.
    std::vector<std::uint8_t> alpha;
    std::vector<std::int32_t> runs;
};

// The bytes of one line of an image of the colour type and width.
int BytesPerLine(int colorType, int width);

// Appends the runs of a black-and-white line (white first, end mark last).
void LineToRuns(const std::uint8_t* line, int width, std::vector<std::int32_t>& runs);
// Sets the pixels [from, to) of a black-and-white line to black.
void SetBlackBits(std::uint8_t* line, int from, int to);
// Paints a line from runs ending in RleEndOfLine; false when the runs do not
// add up to the width or a run is negative.
bool RunsToLine(const std::int32_t* runs, int count, int width, std::uint8_t* line);

KV::CPtr<CImage> ToBlackWhite(IImage* image, int threshold);
KV::CPtr<CImage> ToGray(IImage* image);
KV::CPtr<CImage> ToColor(IImage* image);
// The image in the colour type (the image's own when it has it already; a
// black-and-white form splits at 128).
KV::CPtr<IImage> ToColorType(IImage* image, int colorType);

// Crop to the bounding box of the rectangles (pixels outside them white), then
// scale; see IImageModification.
KV::CPtr<CImage> CropImage(IImage* image, const KV::CArray<KV::CRect>& rectangles);
KV::CPtr<CImage> ScaleImage(IImage* image, const KV::rational& scale);
// The image resampled to the size in pixels (1 .. MaxImageSide both ways, else
// the memory exception), taking the resolutions given.
KV::CPtr<CImage> ResampleImage(IImage* image, int width, int height, int xResolution, int yResolution);

// A QImage of the pixels: Format_Mono (index 1 black), Format_Grayscale8 or
// Format_RGB888, with the resolution. A picture with transparency comes as it
// shows on white.
QImage ToQImage(IImage* image);
// The same, except that a picture with transparency comes with it, as
// Format_ARGB32_Premultiplied.
QImage ToQImageWithAlpha(IImage* image);
// The pixels of ToQImage(ScaleImage(CropImage(image, {crop}), scale)) (or of
// the crop alone at scale 1), for a drawing of opaque pixels: scaled grey and
// colour go straight into a Format_RGB32 image, with no 24-bit image made and
// widened after; grey and colour kept at their size are the image's own lines
// (Format_Grayscale8 or Format_RGB888), valid while the image lives unchanged;
// black and white comes as Format_RGB32. A picture with transparency comes as
// Format_ARGB32_Premultiplied, to be drawn over what lies under it.
QImage CropAndScaleForDrawing(IImage* image, const KV::CRect& crop, const KV::rational& scale);
// An image of the colour type from a QImage (any format). With keepAlpha, the
// transparency of a QImage with an alpha channel is kept: a grey or colour
// image has the opacity of its pixels (IImage::GetAlphaLine), a black-and-white
// one is split from the picture over white. Without, the alpha of the QImage's
// pixels is not read.
KV::CPtr<CImage> FromQImage(const QImage& image, int colorType, int xResolution, int yResolution, bool keepAlpha = false);

} // namespace Image
