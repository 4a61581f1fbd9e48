#pragma once
// Helpers of the image tests: pictures made by rule, pixel comparison, a TIFF
// written byte by byte around given strip data (so that other readers, not our
// library's own wrapper, decode it), and running outside tools.
#include "image/ImageInterfaces.h"

#include <QProcess>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ImageTest {

// Whether the call raises the foundation's internal error.
template <class F>
bool RaisesInternalError(F&& f)
{
    try {
        f();
    } catch (const KV::CInternalException&) {
        return true;
    }
    return false;
}

inline KV::CPtr<Image::IImageServices> Services()
{
    return KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
}

// A black-and-white image whose pixel (x, y) is black when the rule says so.
inline KV::CPtr<Image::IImage> MakeBilevel(int width, int height, const std::function<bool(int, int)>& black,
    int resolution = 300)
{
    KV::CPtr<Image::IImage> image = Services()->CreateImage(width, height, Image::CT_BlackWhite, resolution, resolution);
    for (int y = 0; y < height; ++y) {
        auto* line = const_cast<std::uint8_t*>(image->GetLineBits(y));
        for (int x = 0; x < width; ++x) {
            if (black(x, y)) {
                line[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            }
        }
    }
    return image;
}

// A page like a form: frames, rules, a block of text-like speckles and noise.
inline bool FormPixel(int x, int y)
{
    const bool frame = (x % 400 < 3 || y % 300 < 3) && x > 100 && y > 100;
    const bool speckle = (x / 7 + y / 11) % 5 == 0 && ((x * 37 + y * 91) % 13) < 4 && y % 60 < 30;
    const std::uint32_t h = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
    const bool noise = (h >> 7) % 997 == 0;
    return frame || speckle || noise;
}

// A grey or colour image whose pixel values follow a smooth pattern.
inline KV::CPtr<Image::IImage> MakeShaded(int width, int height, int colorType)
{
    KV::CPtr<Image::IImage> image = Services()->CreateImage(width, height, colorType, 150, 150);
    const int bytes = colorType == Image::CT_Color ? 3 : 1;
    for (int y = 0; y < height; ++y) {
        auto* line = const_cast<std::uint8_t*>(image->GetLineBits(y));
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < bytes; ++c) {
                line[x * bytes + c] = static_cast<std::uint8_t>((x * 4 + y * 2 + c * 80) & 0xFF);
            }
        }
    }
    return image;
}

// Writes the images as the pages of one file of the library format (a single
// page unless the format holds several), each in its format's default mode.
inline void WriteImageFile(const KV::CUnicodeString& path, int format, const std::vector<KV::CPtr<Image::IImage>>& pages)
{
    KV::CPtr<Image::IImageWriter> writer = Services()->GetFileFormats()->GetFormat(format)->CreateWriter(path);
    for (const KV::CPtr<Image::IImage>& page : pages) {
        writer->WritePage(page.Ptr(), nullptr);
    }
    writer->Close();
}

inline bool SamePixels(Image::IImage* a, Image::IImage* b)
{
    if (a->GetWidth() != b->GetWidth() || a->GetHeight() != b->GetHeight() || a->GetColorType() != b->GetColorType()) {
        return false;
    }
    const int bits = a->GetColorType() == Image::CT_BlackWhite ? 1 : (a->GetColorType() == Image::CT_Gray ? 8 : 24);
    const int fullBytes = a->GetWidth() * bits / 8;
    const int restBits = a->GetWidth() * bits % 8;
    for (int y = 0; y < a->GetHeight(); ++y) {
        if (std::memcmp(a->GetLineBits(y), b->GetLineBits(y), static_cast<std::size_t>(fullBytes)) != 0) {
            return false;
        }
        const auto mask = static_cast<std::uint8_t>(0xFF00 >> restBits);
        if (restBits != 0 && ((a->GetLineBits(y)[fullBytes] ^ b->GetLineBits(y)[fullBytes]) & mask) != 0) {
            return false;
        }
    }
    return true;
}

// A little-endian classic TIFF of one black-and-white page whose one strip is
// the given bytes: compression 3 or 4 (with its options), 1 uncompressed.
inline std::string WrapStripAsTiff(int width, int height, int compression, std::uint32_t faxOptions,
    const std::string& strip)
{
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t value;
    };
    const std::uint32_t stripOffset = 8;
    std::vector<Entry> entries = {
        {256, 4, static_cast<std::uint32_t>(width)},
        {257, 4, static_cast<std::uint32_t>(height)},
        {258, 3, 1},
        {259, 3, static_cast<std::uint32_t>(compression)},
        {262, 3, 0},
        {273, 4, stripOffset},
        {277, 3, 1},
        {278, 4, static_cast<std::uint32_t>(height)},
        {279, 4, static_cast<std::uint32_t>(strip.size())},
    };
    if (compression == 3) {
        entries.push_back({292, 4, faxOptions});
    } else if (compression == 4) {
        entries.push_back({293, 4, faxOptions});
    }
    std::string out;
    auto put16 = [&out](std::uint32_t v) { out += static_cast<char>(v & 0xFF); out += static_cast<char>((v >> 8) & 0xFF); };
    auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    const std::uint32_t ifdOffset = (stripOffset + static_cast<std::uint32_t>(strip.size()) + 1) & ~1u;
    out += "II";
    put16(42);
    put32(ifdOffset);
    out += strip;
    out.resize(ifdOffset, '\0');
    put16(static_cast<std::uint32_t>(entries.size()));
    for (const Entry& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(1);
        if (e.type == 3) {
            put16(e.value);
            put16(0);
        } else {
            put32(e.value);
        }
    }
    put32(0);
    return out;
}

// Runs a program; its exit code, with standard error in errors.
inline int RunProgram(const QString& program, const QStringList& arguments, QString* errors = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    if (errors != nullptr) {
        *errors = QString::fromLocal8Bit(process.readAllStandardError());
    }
    return process.exitCode();
}

} // namespace ImageTest
