#pragma once
// What the exporters need to read a picture file through the image library and
// to hand memory to its codecs: ExportTools::CImageFile, an opened picture file
// with its first page, and the codec buffers and write stream of the export
// tools (the classes of ExportImage, under the names the exporters use).
#include "Shared/ExportSupport/Tools/CodecBufferInMemory.h"
#include "Shared/ExportSupport/Tools/CodecBufferOnHeap.h"
#include "Shared/ExportSupport/Tools/CommonServices.h"
#include "Shared/GenericFileId.h"
#include "image/ImageInterfaces.h"

#include <memory>

namespace ExportTools {

using CCodecBufferInMemory = ExportImage::CCodecBufferInMemory;
using CCodecBufferOnHeap = ExportImage::CCodecBufferOnHeap;
using CWriteStreamImpl = ExportImage::CWriteStreamImpl;

// Export format codes of a picture, from its page's colour type.
enum TExportFormatCode { EFC_BlackWhite = 1, EFC_Gray = 9, EFC_Color = 12 };

// A picture file opened through the image library, on its first page. It keeps
// the file open (others may not write to it) while it lives.
class CImageFile : public KV::IObject {
public:
    // The current page's size in pixels.
    int GetWidth() const { return page->GetWidth(); }
    int GetHeight() const { return page->GetHeight(); }
    // The current page's resolution in dots per inch (0 when the file gives none).
    int GetXResolution() const { return page->GetXResolution(); }
    int GetYResolution() const { return page->GetYResolution(); }
    // Whether the file has a page behind the current one.
    bool HasNextPage() const { return pageIndex + 1 < imageFile->GetPageCount(); }
    int GetFormatCode() const { return formatCode; }
    unsigned char GetFlag() const { return flag; }
    Image::IImagePage* GetPage() const { return page.Ptr(); }

private:
    friend KV::CPtr<CImageFile> OpenImageFile(KV::CPtr<IGenericFileId> fileId, int formatCode, unsigned char flag);
    CImageFile() = default;
    // Takes page index from the image file; no page may be selected yet.
    void selectPage(int index);

    KV::CPtr<IGenericFileId> fileId;
    unsigned char flag = 0;
    unsigned char opened = 0;
    std::unique_ptr<KV::CFile> openFile;
    KV::CPtr<Image::IImageFile> imageFile;
    int pageIndex = 0;
    KV::CPtr<Image::IImagePage> page;
    int formatCode = 0;
};

// Opens the picture of a file identity. Format code 0 takes the code from the
// first page's colour type (black-and-white 1, grey 9, colour 12). A file the
// library does not recognise raises ERR_IMAGE_UNRECOGNIZED_IMAGE_FILE_FORMAT; a
// page wider or higher than 32512 pixels (or with no pixels), and a rational
// overflow on the way, ERR_IMAGE_UNSUPPORTED_IMAGE_FILE_FORMAT, each with the
// file name. Other exceptions pass unchanged.
KV::CPtr<CImageFile> OpenImageFile(KV::CPtr<IGenericFileId> fileId, int formatCode, unsigned char flag);

} // namespace ExportTools
