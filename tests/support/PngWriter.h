#pragma once
// PNG files of any colour type and bit depth, written byte by byte (their
// image data in stored deflate blocks), so that a test holds exactly the kind
// of file it means: 16-bit RGBA, grey with alpha, a palette with transparent
// entries. Qt's own writer chooses the kind itself.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace testsupport {

// The PNG colour types.
enum TPngColourType { PNG_Grey = 0, PNG_Rgb = 2, PNG_Palette = 3, PNG_GreyAlpha = 4, PNG_Rgba = 6 };

struct CPngSpec {
    int width = 1;
    int height = 1;
    TPngColourType colourType = PNG_Rgba;
    int bitDepth = 8; // 8 or 16 (8 for a palette)
    // The samples of pixel (x, y), as many as the colour type has (one index
    // for a palette), each below 2^bitDepth.
    std::function<std::vector<int>(int x, int y)> samples;
    // A palette's colours (0xRRGGBB) and the opacity of its first entries (tRNS).
    std::vector<std::uint32_t> palette;
    std::vector<std::uint8_t> paletteAlpha;
};

inline CPngSpec PngSpec(int width, int height, TPngColourType colourType, int bitDepth,
    std::function<std::vector<int>(int x, int y)> samples, std::vector<std::uint32_t> palette = {},
    std::vector<std::uint8_t> paletteAlpha = {})
{
    CPngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colourType = colourType;
    spec.bitDepth = bitDepth;
    spec.samples = std::move(samples);
    spec.palette = std::move(palette);
    spec.paletteAlpha = std::move(paletteAlpha);
    return spec;
}

inline std::uint32_t PngCrc(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

inline void PngAppend32(QByteArray& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.append(static_cast<char>((value >> shift) & 0xFF));
    }
}

inline void PngChunk(QByteArray& file, const char* type, const QByteArray& data)
{
    PngAppend32(file, static_cast<std::uint32_t>(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    file.append(body);
    PngAppend32(file, PngCrc(body));
}

// The zlib stream of the bytes in stored (uncompressed) deflate blocks.
inline QByteArray PngStoredZlib(const QByteArray& raw)
{
    QByteArray out("\x78\x01", 2);
    qsizetype at = 0;
    do {
        const qsizetype length = std::min<qsizetype>(65535, raw.size() - at);
        const bool last = at + length == raw.size();
        out.append(static_cast<char>(last ? 1 : 0));
        out.append(static_cast<char>(length & 0xFF));
        out.append(static_cast<char>(length >> 8));
        out.append(static_cast<char>(~length & 0xFF));
        out.append(static_cast<char>((~length >> 8) & 0xFF));
        out.append(raw.mid(at, length));
        at += length;
    } while (at < raw.size());
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const char c : raw) {
        a = (a + static_cast<std::uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    PngAppend32(out, (b << 16) | a);
    return out;
}

// Writes the file; false when it cannot be written.
inline bool WritePng(const QString& path, const CPngSpec& spec)
{
    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    PngAppend32(header, static_cast<std::uint32_t>(spec.width));
    PngAppend32(header, static_cast<std::uint32_t>(spec.height));
    header.append(static_cast<char>(spec.bitDepth));
    header.append(static_cast<char>(spec.colourType));
    header.append(QByteArray(3, '\0'));
    PngChunk(file, "IHDR", header);
    if (spec.colourType == PNG_Palette) {
        QByteArray colours;
        for (const std::uint32_t c : spec.palette) {
            colours.append(static_cast<char>(c >> 16)).append(static_cast<char>(c >> 8)).append(static_cast<char>(c));
        }
        PngChunk(file, "PLTE", colours);
        if (!spec.paletteAlpha.empty()) {
            PngChunk(file, "tRNS",
                QByteArray(reinterpret_cast<const char*>(spec.paletteAlpha.data()),
                    static_cast<qsizetype>(spec.paletteAlpha.size())));
        }
    }
    QByteArray raw;
    for (int y = 0; y < spec.height; ++y) {
        raw.append('\0'); // filter: none
        for (int x = 0; x < spec.width; ++x) {
            for (const int sample : spec.samples(x, y)) {
                if (spec.bitDepth == 16) {
                    raw.append(static_cast<char>(sample >> 8));
                }
                raw.append(static_cast<char>(sample & 0xFF));
            }
        }
    }
    PngChunk(file, "IDAT", PngStoredZlib(raw));
    PngChunk(file, "IEND", QByteArray());
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}

} // namespace testsupport
