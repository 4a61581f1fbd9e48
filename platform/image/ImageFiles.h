#pragma once
// Inside the image library: the file formats it knows, opening image files and
// writing them. TIFF (several pages, every compression the save modes name) goes
// through libtiff; BMP, PNG, JPEG and GIF through Qt's image I/O (GIF is read
// only); JPEG 2000 through OpenJPEG. DCX, DjVu, PCX, JBIG2 and XPS have no
// reader or writer here and are absent
// from the collection; the PDF format exists for the program's own PDF writer
// but neither opens nor saves through the library. Not for use outside
// platform/image.
#include "ImageInterfaces.h"

namespace Image {

// The errors the library's readers raise.
inline const KV::CError ErrInvalidImageFile("ERR_IMAGE_INVALID_IMAGE_FILE");
inline const KV::CError ErrUnsupportedImageFile("ERR_IMAGE_UNSUPPORTED_IMAGE_FILE_FORMAT");

// The formats the library has, in the order of their ids.
KV::CPtr<IImageFileFormats> CreateFileFormats();

// The image file at path, or null when it is in no format the library reads.
// A readable format whose headers are damaged raises ERR_IMAGE_INVALID_IMAGE_FILE.
KV::CPtr<IImageFile> OpenImageFile(const KV::CUnicodeString& path);

// The path of the file a page of this library belongs to; empty for a page
// made elsewhere.
KV::CUnicodeString GetPageFileName(IImagePage* page);

} // namespace Image
