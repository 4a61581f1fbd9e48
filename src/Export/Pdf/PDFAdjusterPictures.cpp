// The page adjuster's pictures: the thumbnail, the whole page in image mode
// and the picture blocks, each taken from the page's pictures at its own size:
// grey and colour pictures coded as JPEG data in memory, black-and-white ones
// written to temporary files and read back for their sizes.
#include "Export/Pdf/PDFAdjuster.h"

#include "Form/Block.h"
#include "Shared/GenericFileId.h"
#include "Shared/UnSup/ExpImageFile.h"
#include "image/ImageData.h"
#include "image/JpegFile.h"
#include "kv/Errors.h"
#include "kv/File.h"

#include <algorithm>
#include <vector>

namespace {

// v dots as thousandths of a point, to the nearest, halves upwards.
int dotsToMilliPoints(int v, int resolution)
{
    KV::rational value(v, resolution);
    value *= 72;
    value *= 1000;
    const long long n = value.Numerator();
    const long long d = value.Denominator();
    // floor((2n + d) / 2d): the nearest integer, halves upwards.
    const long long twice = 2 * n + d;
    const long long q = twice / (2 * d);
    return static_cast<int>(twice % (2 * d) < 0 ? q - 1 : q);
}

// A page's thumbnail is the page at one pixel per 16 dots.
const KV::rational ThumbnailScale(1, 16);

// The part of the page a picture shows, cut to the page (may be empty).
KV::CRect partInPage(const KV::CRect& part, const KV::CSize& size)
{
    return KV::CRect(std::max(0, static_cast<int>(part.left)), std::max(0, static_cast<int>(part.top)),
        std::min(static_cast<int>(size.cx), static_cast<int>(part.right)),
        std::min(static_cast<int>(size.cy), static_cast<int>(part.bottom)));
}

} // namespace

KV::CPtr<Image::IImage> ToPdfColorType(Image::IImage* image, int colorType)
{
    if (image->GetColorType() == colorType) {
        return KV::CPtr<Image::IImage>(image);
    }
    auto services = KV::CreateObject<Image::IImageTransformationServices>(u"Image.ImageTransformationServices");
    KV_ASSERT(services != nullptr);
    switch (colorType) {
    case Image::CT_BlackWhite: return services->ConvertToBlackWhite(image, 127);
    case Image::CT_Gray: return services->ConvertToGray(image);
    case Image::CT_Color: return services->ConvertToColor(image);
    default: KV_INTERNAL_ERROR();
    }
}

CPDFPageImagePictures::CPDFPageImagePictures(Image::IImage* pageImage) : pageImage(pageImage)
{
    KV_ASSERT(pageImage != nullptr);
}

KV::CSize CPDFPageImagePictures::GetPageSize()
{
    return KV::CSize(pageImage->GetWidth(), pageImage->GetHeight());
}

int CPDFPageImagePictures::GetResolution()
{
    KV_ASSERT(pageImage->GetXResolution() == pageImage->GetYResolution());
    return pageImage->GetXResolution();
}

KV::CPtr<Image::IImage> CPDFPageImagePictures::GetPart(const KV::CRect& part, const KV::rational& scale)
{
    KV::CArray<KV::CRect> region;
    region.Add(part);
    KV::CPtr<Image::CImage> cut = Image::CropImage(pageImage.Ptr(), region);
    if (scale == KV::rational(1)) {
        return cut;
    }
    return Image::ScaleImage(cut.Ptr(), scale);
}

KV::CPtr<Image::IImage> CPDFPageImagePictures::GetThumbnail(const KV::rational& scale)
{
    return Image::ScaleImage(pageImage.Ptr(), scale);
}

void CPDFAdjuster::AddPagePictures()
{
    const KV::CSize size = pictures->GetPageSize();
    const KV::CRect page(0, 0, size.cx, size.cy);
    if (settings.isWriteThumbnails) {
        AddPicture(page, true, false, KV::CUnicodeString());
    }
    if (settings.exportMode == CPdfExportSettings::EM_Image) {
        AddPicture(page, false, true, KV::CUnicodeString());
    }
}

void CPDFAdjuster::AdjustPicture(CBaseBlock* block)
{
    AddPicture(block->GetBoundingRect(), false, false, block->GetIdText());
}

CPDFAdjustedPicture* CPDFAdjuster::AddPicture(const KV::CRect& part, bool isThumbnail, bool inFront,
    const KV::CUnicodeString& blockId)
{
    KV_ASSERT(pictures != nullptr && resolution > 0);
    CImageFileRecord record;
    record.part = part;
    if (isThumbnail) {
        record.scale = ThumbnailScale;
    } else {
        // Reduced to the export's picture resolution, never enlarged.
        const KV::rational ratio(std::max(1, settings.pictureResolution), resolution);
        record.scale = ratio < KV::rational(1) ? ratio : KV::rational(1);
    }
    auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    KV_ASSERT(services != nullptr);
    if (settings.colorType == CPdfExportSettings::CT_BlackWhite) {
        record.format = Image::FF_Tiff;
    } else {
        record.format = Image::FF_Jpeg;
        // The formats own their format objects: both stay while they are used.
        KV::CPtr<Image::IImageFileFormats> formats = services->GetFileFormats();
        KV::CPtr<Image::IImageFileFormat> jpeg = formats->GetFormat(Image::FF_Jpeg);
        record.formatSettings = KV::CheckCast<Image::IModalImageFileFormat>(jpeg.Ptr())->GetSaveOptions();
        record.formatSettings->SetSaveMode(settings.colorType == CPdfExportSettings::CT_Gray ? 1 : 2);
        record.formatSettings->SetQuality(std::clamp(settings.quality, 1, 100));
    }

    auto* picture = new CPDFAdjustedPicture(dotsToMilliPoints(part.left, resolution),
        dotsToMilliPoints(part.top, resolution), 0, 0, 0, 0, settings.quality, settings.colorType, isThumbnail,
        nextImageNumber);
    if (inFront) {
        AddHead(picture);
    } else {
        append(picture);
    }
    if (record.format == Image::FF_Tiff) {
        // The picture owns its temporary file from here on and deletes it.
        picture->fileName = KV::TempFile::New(u"exp", u"tmp");
        record.fileName = picture->fileName;
    }
    picture->blockIdText = blockId;
    record.picture = picture;
    record.inFront = inFront;
    records.push_back(record);
    return picture;
}

KV::CPtr<Image::IImage> CPDFAdjuster::MakePicture(const CImageFileRecord& record)
{
    if (record.picture->isThumbnail) {
        return ToPdfColorType(pictures->GetThumbnail(record.scale).Ptr(), settings.colorType);
    }
    // The part inside the page; nothing of it left: one white pixel rather
    // than no picture.
    const KV::CRect part = partInPage(record.part, pictures->GetPageSize());
    if (part.Width() <= 0 || part.Height() <= 0) {
        auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
        KV_ASSERT(services != nullptr);
        KV::CPtr<Image::IImage> white = services->CreateImage(1, 1, settings.colorType, resolution, resolution);
        return record.scale == KV::rational(1) ? white : KV::CPtr<Image::IImage>(Image::ScaleImage(white.Ptr(), record.scale));
    }
    return ToPdfColorType(pictures->GetPart(part, record.scale).Ptr(), settings.colorType);
}

void CPDFAdjuster::codeJpeg(const CImageFileRecord& record)
{
    // The bytes the image library's JPEG file writer gives for these options,
    // without the round trip through a file: the colour kind of the save
    // mode, the options' quality.
    const int colorType = record.formatSettings->GetSaveMode() == 1 ? Image::CT_Gray : Image::CT_Color;
    CPDFAdjustedPicture& picture = *record.picture;
    // A colour picture that the page's pictures draw in 32-bit pixels is
    // coded straight from them: libjpeg gives the bytes it gives for the
    // 24-bit image made of them, which would cost a conversion and a copy.
    QImage pixels;
    if (colorType == Image::CT_Color && settings.colorType == CPdfExportSettings::CT_Color) {
        if (picture.isThumbnail) {
            pixels = pictures->GetColorThumbnailPixels(record.scale);
        } else {
            const KV::CRect part = partInPage(record.part, pictures->GetPageSize());
            if (part.Width() > 0 && part.Height() > 0) {
                pixels = pictures->GetColorPartPixels(part, record.scale);
            }
        }
    }
    int x = 0;
    int y = 0;
    if (!pixels.isNull()) {
        x = y = std::max(1, (record.scale * pictures->GetResolution()).Round());
        picture.jpeg = Image::EncodeJpegRgb32(pixels, record.formatSettings->GetQuality(), x, y);
        picture.width = pixels.width();
        picture.height = pixels.height();
    } else {
        const KV::CPtr<Image::IImage> image = Image::ToColorType(MakePicture(record).Ptr(), colorType);
        picture.jpeg = Image::EncodeJpeg(image.Ptr(), record.formatSettings->GetQuality());
        picture.width = image->GetWidth();
        picture.height = image->GetHeight();
        x = image->GetXResolution();
        y = image->GetYResolution();
    }
    // What a reader finds in the JFIF header: the image's resolution where
    // the header can hold it, else none.
    const bool held = x > 0 && y > 0 && x <= 65535 && y <= 65535;
    picture.xResolution = held ? x : 0;
    picture.yResolution = held ? y : 0;
}

void CPDFAdjuster::SaveImageFileRecords()
{
    auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    KV_ASSERT(services != nullptr);
    KV::CPtr<Image::IImageFileFormats> formats = services->GetFileFormats();
    for (const CImageFileRecord& record : records) {
        KV::CPtr<Image::IImageFileFormat> format = formats->GetFormat(record.format);
        KV_ASSERT(format != nullptr);
        // A picture whose file cannot be written is an error naming the
        // picture's block, never a silent gap on the page.
        try {
            if (record.format == Image::FF_Jpeg) {
                codeJpeg(record);
                continue;
            }
            KV::CPtr<Image::IImageWriter> writer = format->CreateWriter(record.fileName);
            KV::CPtr<Image::IImage> image = MakePicture(record);
            writer->WritePage(image.Ptr(), record.formatSettings.Ptr());
            writer->Close();
        } catch (const KV::CCheckException&) {
            RaisePictureNotExported(record.picture->blockIdText);
        } catch (const KV::CFileException&) {
            RaisePictureNotExported(record.picture->blockIdText);
        }
    }
}

void CPDFAdjuster::FinishPictures(const KV::CRect& pageRect)
{
    SaveImageFileRecords();
    // Every picture has its record: the pictures are taken from the records
    // in the list's order (those put in front first, the last of them first),
    // rather than by going along the page's hundreds of primitives, which the
    // pictures' coding has long pushed out of the cache by now.
    std::vector<CPDFAdjustedPicture*> inOrder;
    inOrder.reserve(records.size());
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        if (record->inFront) {
            inOrder.push_back(record->picture);
        }
    }
    for (const CImageFileRecord& record : records) {
        if (!record.inFront) {
            inOrder.push_back(record.picture);
        }
    }
    for (CPDFAdjustedPicture* picture : inOrder) {
        if (!picture->jpeg.empty()) {
            picture->bitsPerComponent = 8;
        } else if (!picture->fileName.IsEmpty() && KV::FileSystem::FileExists(picture->fileName)) {
            try {
                const unsigned char flags = picture->colorType == CPdfExportSettings::CT_BlackWhite ? 0 : 12;
                picture->imageFile = ExportTools::OpenImageFile(CDiskFileId::Create(picture->fileName, false), 0, flags);
            } catch (const KV::CCheckException&) {
                RaisePictureNotExported(picture->blockIdText);
            } catch (const KV::CFileException&) {
                RaisePictureNotExported(picture->blockIdText);
            }
            picture->bitsPerComponent = picture->colorType == CPdfExportSettings::CT_BlackWhite ? 1 : 8;
            picture->xResolution = picture->imageFile->GetXResolution();
            picture->yResolution = picture->imageFile->GetYResolution();
            picture->width = picture->imageFile->GetWidth();
            picture->height = picture->imageFile->GetHeight();
        }
        picture->y = std::max(0, (pageRect.bottom - pageRect.top) - picture->y);
    }
}
