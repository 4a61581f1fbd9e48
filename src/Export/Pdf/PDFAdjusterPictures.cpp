// The page adjuster's pictures: the thumbnail, the whole page in image mode
// and the picture blocks, all cut from the rendered page image, written to
// temporary files and read back for their sizes.
#include "Export/Pdf/PDFAdjuster.h"

#include "Form/Block.h"
#include "Shared/GenericFileId.h"
#include "Shared/UnSup/ExpImageFile.h"
#include "kv/Errors.h"
#include "kv/File.h"

#include <algorithm>

namespace {

KV::CPtr<Image::IImageModification> newModification()
{
    auto modification = KV::CreateObject<Image::IImageModification>(u"Image.ImageModification");
    KV_ASSERT(modification != nullptr);
    return modification;
}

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

} // namespace

void CPDFAdjuster::AddPagePictures()
{
    KV::CArray<KV::CRect> region;
    region.Add(KV::CRect(0, 0, pageImage->GetWidth(), pageImage->GetHeight()));
    if (settings.isWriteThumbnails) {
        KV::CPtr<Image::IImageModification> thumbnail = newModification();
        thumbnail->SetScale(KV::rational(1, 16));
        AddPicture(region, thumbnail.Ptr(), true, false, true, KV::CUnicodeString());
    }
    if (settings.exportMode == CPdfExportSettings::EM_Image) {
        KV::CPtr<Image::IImageModification> whole = newModification();
        AddPicture(region, whole.Ptr(), false, true, true, KV::CUnicodeString());
    }
}

void CPDFAdjuster::AdjustPicture(CBaseBlock* block)
{
    KV::CArray<KV::CRect> region;
    region.Add(block->GetBoundingRect());
    KV::CPtr<Image::IImageModification> modification = newModification();
    AddPicture(region, modification.Ptr(), false, false, true, block->GetIdText());
}

CPDFAdjustedPicture* CPDFAdjuster::AddPicture(const KV::CArray<KV::CRect>& region,
    Image::IImageModification* modification, bool isThumbnail, bool inFront, bool scale,
    const KV::CUnicodeString& blockId)
{
    KV_ASSERT(region.Size() > 0 && modification != nullptr && pageImage != nullptr && resolution > 0);
    if (!isThumbnail && scale) {
        // Reduced to the export's picture resolution, never enlarged.
        const KV::rational ratio(std::max(1, settings.pictureResolution), resolution);
        modification->SetScale(ratio < KV::rational(1) ? ratio : KV::rational(1));
    }
    modification->SetCrop(region);

    CImageFileRecord record;
    record.modification = KV::CPtr<Image::IImageModification>(modification);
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

    KV::CRect bounds = region[0];
    for (int i = 1; i < region.Size(); ++i) {
        bounds.left = std::min(bounds.left, region[i].left);
        bounds.top = std::min(bounds.top, region[i].top);
    }
    auto* picture = new CPDFAdjustedPicture(dotsToMilliPoints(bounds.left, resolution),
        dotsToMilliPoints(bounds.top, resolution), 0, 0, 0, 0, settings.quality, settings.colorType, isThumbnail,
        nextImageNumber);
    if (inFront) {
        AddHead(picture);
    } else {
        append(picture);
    }
    // The picture owns its temporary file from here on and deletes it.
    picture->fileName = KV::TempFile::New(u"exp", u"tmp");
    picture->blockIdText = blockId;
    record.fileName = picture->fileName;
    record.picture = picture;
    records.push_back(record);
    return picture;
}

void CPDFAdjuster::SaveImageFileRecords()
{
    auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    KV_ASSERT(services != nullptr);
    KV::CPtr<Image::IImageFileFormats> formats = services->GetFileFormats();
    for (const CImageFileRecord& record : records) {
        KV::CPtr<Image::IImageFileFormat> format = formats->GetFormat(record.format);
        KV_ASSERT(format != nullptr);
        // Mended: a picture whose file could not be written vanished from the
        // page without a word. The error names the picture's block.
        try {
            KV::CPtr<Image::IImageWriter> writer = format->CreateWriter(record.fileName);
            KV::CPtr<Image::IImage> image = record.modification->Apply(pageImage.Ptr());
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
    for (CPDFAdjustedItem* item = GetFirst(); item != nullptr; item = item->GetNext()) {
        auto* picture = dynamic_cast<CPDFAdjustedPicture*>(item);
        if (picture == nullptr) {
            continue;
        }
        if (!picture->fileName.IsEmpty() && KV::FileSystem::FileExists(picture->fileName)) {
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
