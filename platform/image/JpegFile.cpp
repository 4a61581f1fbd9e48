// JPEG files written with libjpeg, and their frame headers.
#include "JpegFile.h"

#include "kv/Errors.h"

#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <new>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

namespace Image {

namespace {

struct CJpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void onJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<CJpegError*>(info->err)->jump, 1);
}

// A libjpeg destination that grows a string the caller owns; the string is
// cut to the bytes written when the encode ends.
struct CStringDestination {
    jpeg_destination_mgr manager;
    std::string* bytes;
};

constexpr std::size_t FirstStringRoom = 16384;

// Resizes the string; a want of memory becomes libjpeg's own error, as no C++
// exception may pass through libjpeg.
void resizeString(j_compress_ptr compress, std::string& bytes, std::size_t size)
{
    bool resized = true;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        resized = false;
    }
    if (!resized) {
        ERREXIT(compress, JERR_OUT_OF_MEMORY);
    }
}

void startString(j_compress_ptr compress)
{
    auto* destination = reinterpret_cast<CStringDestination*>(compress->dest);
    resizeString(compress, *destination->bytes, FirstStringRoom);
    destination->manager.next_output_byte = reinterpret_cast<JOCTET*>(destination->bytes->data());
    destination->manager.free_in_buffer = destination->bytes->size();
}

// Called when the room is full: doubles it.
boolean growString(j_compress_ptr compress)
{
    auto* destination = reinterpret_cast<CStringDestination*>(compress->dest);
    const std::size_t used = destination->bytes->size();
    resizeString(compress, *destination->bytes, 2 * used);
    destination->manager.next_output_byte = reinterpret_cast<JOCTET*>(destination->bytes->data()) + used;
    destination->manager.free_in_buffer = used;
    return TRUE;
}

void endString(j_compress_ptr compress)
{
    auto* destination = reinterpret_cast<CStringDestination*>(compress->dest);
    destination->bytes->resize(destination->bytes->size() - destination->manager.free_in_buffer);
}

// What is coded: the lines and their form, and the density for the header.
struct CJpegInput {
    int width;
    int height;
    int xResolution;
    int yResolution;
    int components;
    J_COLOR_SPACE space;
    const void* source;
    const std::uint8_t* (*line)(const void* source, int y);
};

// The encode itself, free of objects with destructors, as libjpeg's errors
// leave it by longjmp: into file, or into memory when file is null. The
// destination does not change the coded bytes. False when libjpeg failed.
bool encode(std::FILE* file, std::string* memory, const CJpegInput& input, int quality)
{
    jpeg_compress_struct compress{};
    CJpegError error{};
    CStringDestination toString{};
    compress.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&compress);
        return false;
    }
    jpeg_create_compress(&compress);
    if (file != nullptr) {
        jpeg_stdio_dest(&compress, file);
    } else {
        toString.bytes = memory;
        toString.manager.init_destination = startString;
        toString.manager.empty_output_buffer = growString;
        toString.manager.term_destination = endString;
        compress.dest = &toString.manager;
    }
    compress.image_width = static_cast<JDIMENSION>(input.width);
    compress.image_height = static_cast<JDIMENSION>(input.height);
    compress.input_components = input.components;
    compress.in_color_space = input.space;
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, quality, TRUE);
    if (input.xResolution > 0 && input.yResolution > 0 && input.xResolution <= 65535 && input.yResolution <= 65535) {
        compress.density_unit = 1;
        compress.X_density = static_cast<UINT16>(input.xResolution);
        compress.Y_density = static_cast<UINT16>(input.yResolution);
    }
    jpeg_start_compress(&compress, TRUE);
    while (compress.next_scanline < compress.image_height) {
        // libjpeg only reads the lines it is given.
        JSAMPROW rows[1] = {const_cast<JSAMPLE*>(input.line(input.source, static_cast<int>(compress.next_scanline)))};
        jpeg_write_scanlines(&compress, rows, 1);
    }
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    return true;
}

// An image's lines; a colour image as RGB, a grey one as grey. An image
// whose lines cannot be read says so here (its line length raises the
// library's error), before anything is coded or a file made.
CJpegInput inputOf(IImage* image)
{
    const bool colour = image->GetColorType() == CT_Color;
    KV_ASSERT(image->GetBytesPerLine() >= image->GetWidth() * (colour ? 3 : 1));
    return CJpegInput{image->GetWidth(), image->GetHeight(), image->GetXResolution(), image->GetYResolution(),
        colour ? 3 : 1, colour ? JCS_RGB : JCS_GRAYSCALE, image,
        [](const void* source, int y) { return static_cast<const IImage*>(source)->GetLineBits(y); }};
}

int readByte(std::FILE* file)
{
    return std::fgetc(file);
}

int readWord(std::FILE* file)
{
    const int high = std::fgetc(file);
    const int low = std::fgetc(file);
    return high < 0 || low < 0 ? -1 : (high << 8) | low;
}

} // namespace

void WriteJpegFile(const KV::CUnicodeString& path, IImage* image, int quality)
{
    KV_ASSERT(image != nullptr && image->GetColorType() != CT_BlackWhite && quality >= 1 && quality <= 100);
    const CJpegInput input = inputOf(image);
    const std::string name = path.ToUtf8();
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) {
        KV::ThrowFileException(KV::FE_Generic, path);
    }
    const bool encoded = encode(file, nullptr, input, quality);
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !closed) {
        std::remove(name.c_str());
        KV::ThrowFileException(KV::FE_Generic, path);
    }
}

std::string EncodeJpeg(IImage* image, int quality)
{
    KV_ASSERT(image != nullptr && image->GetColorType() != CT_BlackWhite && quality >= 1 && quality <= 100);
    const CJpegInput input = inputOf(image);
    std::string bytes;
    if (!encode(nullptr, &bytes, input, quality)) {
        // With the sizes checked, libjpeg fails in memory only for want of it.
        throw std::bad_alloc();
    }
    return bytes;
}

std::string EncodeJpegRgb32(const QImage& image, int quality, int xResolution, int yResolution)
{
    KV_ASSERT(image.format() == QImage::Format_RGB32 && quality >= 1 && quality <= 100);
    // A 32-bit pixel 0xffRRGGBB lies in memory in the machine's byte order.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    constexpr J_COLOR_SPACE space = JCS_EXT_BGRX;
#else
    constexpr J_COLOR_SPACE space = JCS_EXT_XRGB;
#endif
    const CJpegInput input{image.width(), image.height(), xResolution, yResolution, 4, space, &image,
        [](const void* source, int y) {
            return static_cast<const std::uint8_t*>(static_cast<const QImage*>(source)->constScanLine(y));
        }};
    std::string bytes;
    if (!encode(nullptr, &bytes, input, quality)) {
        throw std::bad_alloc();
    }
    return bytes;
}

bool ReadJpegFrameInfo(const KV::CUnicodeString& path, CJpegFrameInfo& info)
{
    std::FILE* file = std::fopen(path.ToUtf8().c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    bool found = false;
    if (readByte(file) == 0xFF && readByte(file) == 0xD8) {
        for (;;) {
            int marker = readByte(file);
            if (marker != 0xFF) {
                break;
            }
            while (marker == 0xFF) {
                marker = readByte(file);
            }
            if (marker < 0 || marker == 0xD9 || marker == 0xDA) {
                break;
            }
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                continue;
            }
            const int length = readWord(file);
            if (length < 2) {
                break;
            }
            // Start of frame: C0 .. CF but for C4 (Huffman tables), C8 and CC.
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                info.precision = readByte(file);
                info.height = readWord(file);
                info.width = readWord(file);
                info.components = readByte(file);
                info.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
                found = info.precision > 0 && info.height >= 0 && info.width > 0 && info.components > 0;
                break;
            }
            if (std::fseek(file, length - 2, SEEK_CUR) != 0) {
                break;
            }
        }
    }
    std::fclose(file);
    return found;
}

} // namespace Image
