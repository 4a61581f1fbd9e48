// Picture files opened for the exporters through the image library.
#include "ExpImageFile.h"

namespace ExportTools {

namespace {

// Opens a picture file for export and checks it before handing it out. OpenImageFile locks the
// file, has the image library open it by name, selects the first page, then settles the format
// code and tests the size, both of which need that page. Failures leave as checked errors carrying
// the file name.
const KV::CError ErrUnrecognizedFormat("ERR_IMAGE_UNRECOGNIZED_IMAGE_FILE_FORMAT");
const KV::CError ErrUnsupportedFormat("ERR_IMAGE_UNSUPPORTED_IMAGE_FILE_FORMAT");
const KV::CError ErrRationalOverflow("ERR_RATIONAL_OVERFLOW");

int formatCodeOf(int colorType)
{
    switch (colorType) {
    case Image::CT_BlackWhite:
        return EFC_BlackWhite;
    case Image::CT_Gray:
        return EFC_Gray;
    case Image::CT_Color:
        return EFC_Color;
    default:
        // A colour type outside these three is an internal error, not a fault reported about the
        // file.
        KV_INTERNAL_ERROR();
    }
}

bool isPictureSide(int pixels) { return pixels >= 1 && pixels <= Image::MaxImageSide; }

} // namespace

void CImageFile::selectPage(int index)
{
    // A file without pages fails here too, since index 0 is then not below the page count.
    KV_ASSERT(index >= 0 && index < imageFile->GetPageCount() && !page);
    pageIndex = index;
    page = imageFile->GetPage(index);
    KV_ASSERT(page);
}

KV::CPtr<CImageFile> OpenImageFile(KV::CPtr<IGenericFileId> fileId, int formatCode, unsigned char flag)
{
    KV_ASSERT(fileId);
    std::unique_ptr<KV::CFile> file = fileId->OpenFile(OF_ReadDenyWrite);
    // Taken before the try block because the handler needs it after file has been moved away.
    const KV::CUnicodeString name = file->GetFileName();
    try {
        auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
        KV::CPtr<Image::IImageFile> imageFile = services->OpenImageFile(name);
        if (!imageFile) {
            KV::GenerateCheck(ErrUnrecognizedFormat, name);
        }
        KV::CPtr<CImageFile> result(new CImageFile());
        result->fileId = fileId;
        // Held by the result, so writers stay shut out for as long as the picture lives.
        result->openFile = std::move(file);
        result->flag = flag;
        result->opened = 1;
        result->imageFile = imageFile;
        result->selectPage(0);
        // A non-zero code from the caller wins: 9 stays 9 even for a colour page.
        result->formatCode = formatCode != 0 ? formatCode : formatCodeOf(result->page->GetColorType());
        if (!isPictureSide(result->GetWidth()) || !isPictureSide(result->GetHeight())) {
            KV::GenerateCheck(ErrUnsupportedFormat, name);
        }
        return result;
    } catch (const KV::CCheckException& error) {
        // The checks raised above pass through here too and are rethrown unchanged.
        if (error.Error() == ErrRationalOverflow) {
            KV::GenerateCheck(ErrUnsupportedFormat, name);
        }
        throw;
    }
}

} // namespace ExportTools
