#pragma once
// Inside the image library: JPEG 2000 files (JP2 boxes or a bare codestream)
// over OpenJPEG. Grey pictures have one component, colour pictures three
// (sRGB); writing is lossless. Not for use outside platform/image.
#include "ImageData.h"

namespace Image {

// Whether the first bytes of a file are a JP2 signature box or a codestream start.
bool IsJpeg2000Signature(const QByteArray& head);

// The size and components of the file's image, read from its headers; false
// when the headers are damaged.
struct CJpeg2000Info {
    int width = 0;
    int height = 0;
    int components = 0;
};
bool ReadJpeg2000Info(const KV::CUnicodeString& path, CJpeg2000Info& info);

// Decodes the file into an image of the colour type; ERR_IMAGE_INVALID_IMAGE_FILE
// when it cannot be decoded.
KV::CPtr<CImage> DecodeJpeg2000(const KV::CUnicodeString& path, int colorType, int xResolution, int yResolution);

// Writes a grey (one component) or colour (three) JP2 file; a file error when
// it cannot be written.
void WriteJpeg2000(const KV::CUnicodeString& path, IImage* image);

} // namespace Image
