// Image documents: one page of an image file, decoded when the document is made.
#include "ImageDocument.h"

#include "ImageData.h"
#include "ImageFiles.h"

#include <cstdint>

namespace Image {

namespace {

class CImageDocument : public IImageDocument {
public:
    CImageDocument(KV::CPtr<IImage> image, const KV::CUnicodeString& folder) : image(std::move(image)), folder(folder)
    {
    }
    int GetImageType() const override { return image->GetColorType(); }
    KV::CPtr<IImage> GetBlackWhiteImage() override { return GetImageType() == CT_BlackWhite ? image : nullptr; }
    KV::CPtr<IImage> GetColorImage() override { return GetImageType() != CT_BlackWhite ? image : nullptr; }
    KV::CUnicodeString GetWorkingFolder() const override { return folder; }

private:
    KV::CPtr<IImage> image;
    KV::CUnicodeString folder;
};

// A side measured at one resolution, in pixels at another: a side whose
// resolution is unknown (0) keeps its pixels.
int resampledSide(int pixels, int from, int to)
{
    if (from <= 0) {
        return pixels;
    }
    const std::int64_t side = (std::int64_t{pixels} * to + from / 2) / from;
    return side < 1 ? 1 : (side > MaxImageSide ? MaxImageSide + 1 : static_cast<int>(side));
}

} // namespace

void CCreateDocumentMode::SetMode(int value)
{
    KV_ASSERT(value == CDM_Decoded);
    mode = value;
}

void CCreateDocumentMode::SetResolution(int x, int y)
{
    KV_ASSERT(x >= 1 && y >= 1);
    xResolution = x;
    yResolution = y;
}

KV::CPtr<IImageDocument> CreateImageDocument(IImagePage* page, ICreateDocumentMode* mode,
    const KV::CUnicodeString& folder, const KV::CUnicodeString& fileName)
{
    KV_ASSERT(page != nullptr && mode != nullptr && mode->GetMode() == ICreateDocumentMode::CDM_Decoded);
    KV::CPtr<IImage> image = page->GetImage();
    const int x = image->GetXResolution();
    const int y = image->GetYResolution();
    if (x != y) {
        if ((mode->GetFlags() & ICreateDocumentMode::CDMF_Resample) == 0) {
            KV::GenerateCheck(ErrUnsupportedImageFile, fileName);
        }
        const int toX = mode->GetXResolution();
        const int toY = mode->GetYResolution();
        // A document's resolutions are equal; a mode that would make them
        // differ is a programming error.
        KV_ASSERT(toX == toY);
        image = ResampleImage(image.Ptr(), resampledSide(image->GetWidth(), x, toX),
            resampledSide(image->GetHeight(), y, toY), toX, toY);
    }
    return KV::CPtr<IImageDocument>(new CImageDocument(std::move(image), folder));
}

} // namespace Image
