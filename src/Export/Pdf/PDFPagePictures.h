#pragma once
// Where the PDF writer takes a page's pictures from: the thumbnail, the whole
// page in image mode and the parts under picture blocks. Each is asked for
// when the page is added, at the size it needs, so that a caller that draws
// the page never makes a picture of the whole page at its resolution only to
// cut and shrink it.
#include "image/ImageInterfaces.h"
#include "kv/Geometry.h"
#include "kv/Object.h"
#include "kv/Rational.h"

#include <QImage>

class IPDFPagePictures {
public:
    virtual ~IPDFPagePictures() = default;

    // The page in dots and its resolution (dots per inch, both ways).
    virtual KV::CSize GetPageSize() = 0;
    virtual int GetResolution() = 0;
    // The part of the page (dots, not empty, inside the page) shrunk by scale
    // (at most 1): max(1, round(scale × size)) pixels at round(scale ×
    // resolution), drawn or cut at one pixel per dot and scaled once.
    virtual KV::CPtr<Image::IImage> GetPart(const KV::CRect& part, const KV::rational& scale) = 0;
    // The whole page shrunk by scale (below 1): max(1, round(scale × size))
    // pixels at round(scale × resolution).
    virtual KV::CPtr<Image::IImage> GetThumbnail(const KV::rational& scale) = 0;
    // The part or the thumbnail as a colour picture of GetPart's or
    // GetThumbnail's pixels, sizes and resolution, in the 32-bit lines of a
    // Format_RGB32 image, where the pictures are drawn in that form: a colour
    // JPEG picture is coded straight from them, without a 24-bit copy. A null
    // image where they are not (the picture is then taken from GetPart).
    virtual QImage GetColorPartPixels(const KV::CRect&, const KV::rational&) { return QImage(); }
    virtual QImage GetColorThumbnailPixels(const KV::rational&) { return QImage(); }
};

// The pictures cut from a page image at the page's resolution (not null),
// which gives the page's size: parts are cropped, the thumbnail resampled
// from the whole image.
class CPDFPageImagePictures : public IPDFPagePictures {
public:
    explicit CPDFPageImagePictures(Image::IImage* pageImage);

    KV::CSize GetPageSize() override;
    int GetResolution() override;
    KV::CPtr<Image::IImage> GetPart(const KV::CRect& part, const KV::rational& scale) override;
    KV::CPtr<Image::IImage> GetThumbnail(const KV::rational& scale) override;

private:
    KV::CPtr<Image::IImage> pageImage;
};
