#pragma once
// JPEG files through libjpeg: writing a grey or colour image as a baseline
// JFIF file at a quality, and reading the frame header of a JPEG file.
//
// The writer takes libjpeg's defaults and changes only the quality (scaled
// tables, jpeg_set_quality with baseline forcing) and the JFIF density, in
// dots per inch when the image has a resolution. Nothing else is tuned, so a
// file is byte for byte what a plain libjpeg encode at that quality gives.
#include "ImageInterfaces.h"

#include <QImage>

#include <string>

namespace Image {

// Writes image (grey or colour; black-and-white is an internal error) to a
// new file at path with quality 1 .. 100. A file that cannot be written raises
// the foundation's file exception with the path, and no file is left.
void WriteJpegFile(const KV::CUnicodeString& path, IImage* image, int quality);

// The bytes WriteJpegFile would write for image and quality, made in memory.
// libjpeg failing there (short of memory) raises std::bad_alloc.
std::string EncodeJpeg(IImage* image, int quality);

// The bytes EncodeJpeg gives for a colour image of the pixels of image
// (Format_RGB32, not null) at the resolution, coded straight from its 32-bit
// lines: libjpeg turns their channels into its colours with the arithmetic it
// uses for 24-bit ones. libjpeg failing (short of memory) raises std::bad_alloc.
std::string EncodeJpegRgb32(const QImage& image, int quality, int xResolution, int yResolution);

// What the start-of-frame header of a JPEG file says.
struct CJpegFrameInfo {
    int width = 0;
    int height = 0;
    int components = 0;  // 1 grey, 3 colour (YCbCr), 4 CMYK
    int precision = 0;   // bits a sample
    bool progressive = false;
};

// Reads the markers of the file up to its first start-of-frame; false when
// the file is missing, is no JPEG file or ends before a frame header.
bool ReadJpegFrameInfo(const KV::CUnicodeString& path, CJpegFrameInfo& info);

} // namespace Image
