#pragma once
// Bounded big-endian reads for the font readers of the PDF writer (TrueType,
// CFF, Type 1, CMaps). Private to the pdffonts library.
//
// CFontBytes is a view of a byte range it does not own: the caller keeps the
// bytes alive while the view (and every view cut from it) is used. Offsets are
// relative to the view's start. Every read is checked against the view's
// length, overflow-safe: a read past the end raises the checked error the view
// was made with (ERR_EXP_UNSUPPORTED_FONT for a damaged font, for instance)
// and never touches a byte outside the range. Has() asks without raising.
//
// CFontByteCursor reads the same view in sequence.
#include "kv/Errors.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CFontBytes {
public:
    // An empty view; every read fails with error.
    explicit CFontBytes(const KV::CError& error) : error(error) {}
    CFontBytes(const std::uint8_t* data, std::size_t size, const KV::CError& error)
        : data(data), size(data == nullptr ? 0 : size), error(error)
    {
    }
    CFontBytes(const std::vector<std::uint8_t>& bytes, const KV::CError& error)
        : CFontBytes(bytes.data(), bytes.size(), error)
    {
    }

    const std::uint8_t* Data() const { return data; }
    std::size_t Size() const { return size; }
    const KV::CError& Error() const { return error; }

    // Whether count bytes from offset lie inside the view.
    bool Has(std::size_t offset, std::size_t count) const noexcept
    {
        return offset <= size && count <= size - offset;
    }
    // Raises the view's error unless count bytes from offset lie inside it.
    void Need(std::size_t offset, std::size_t count) const
    {
        if (!Has(offset, count)) {
            Fail();
        }
    }
    // Raises the view's error: the data is damaged.
    [[noreturn]] void Fail() const { KV::GenerateCheck(error); }

    std::uint8_t U8(std::size_t offset) const
    {
        Need(offset, 1);
        return data[offset];
    }
    std::uint16_t U16(std::size_t offset) const
    {
        Need(offset, 2);
        return static_cast<std::uint16_t>((data[offset] << 8) | data[offset + 1]);
    }
    std::int16_t I16(std::size_t offset) const { return static_cast<std::int16_t>(U16(offset)); }
    std::uint32_t U32(std::size_t offset) const
    {
        Need(offset, 4);
        return (std::uint32_t(data[offset]) << 24) | (std::uint32_t(data[offset + 1]) << 16) |
            (std::uint32_t(data[offset + 2]) << 8) | std::uint32_t(data[offset + 3]);
    }
    std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
    // An unsigned big-endian number of width bytes (1 to 4), as CFF offsets.
    std::uint32_t UN(std::size_t offset, int width) const
    {
        if (width < 1 || width > 4) {
            Fail();
        }
        Need(offset, std::size_t(width));
        std::uint32_t value = 0;
        for (int i = 0; i < width; ++i) {
            value = (value << 8) | data[offset + std::size_t(i)];
        }
        return value;
    }

    // The count bytes from offset as a view of their own, with the same error.
    CFontBytes Sub(std::size_t offset, std::size_t count) const
    {
        Need(offset, count);
        return CFontBytes(data + offset, count, error);
    }
    // The view from offset to its end.
    CFontBytes From(std::size_t offset) const
    {
        Need(offset, 0);
        return CFontBytes(data + offset, size - offset, error);
    }

private:
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    KV::CError error;
};

// Reads a view in sequence; every read is bounded as the view's.
class CFontByteCursor {
public:
    explicit CFontByteCursor(const CFontBytes& bytes, std::size_t position = 0) : bytes(bytes), position(position) {}

    std::size_t Position() const { return position; }
    // Moves to position (at most the view's end).
    void Seek(std::size_t to)
    {
        bytes.Need(to, 0);
        position = to;
    }
    void Skip(std::size_t count)
    {
        bytes.Need(position, count);
        position += count;
    }
    bool AtEnd() const { return position >= bytes.Size(); }
    std::size_t Remaining() const { return position < bytes.Size() ? bytes.Size() - position : 0; }

    std::uint8_t U8() { return Take(bytes.U8(position), 1); }
    std::uint16_t U16() { return Take(bytes.U16(position), 2); }
    std::int16_t I16() { return Take(bytes.I16(position), 2); }
    std::uint32_t U32() { return Take(bytes.U32(position), 4); }
    std::int32_t I32() { return Take(bytes.I32(position), 4); }
    std::uint32_t UN(int width) { return Take(bytes.UN(position, width), std::size_t(width)); }

private:
    template <typename T> T Take(T value, std::size_t count)
    {
        position += count;
        return value;
    }

    CFontBytes bytes;
    std::size_t position;
};

// Big-endian appends, for the font writers.
inline void AppendFontU8(std::vector<std::uint8_t>& out, std::uint8_t value) { out.push_back(value); }
inline void AppendFontU16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}
inline void AppendFontU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}
// Overwrites the big-endian number at offset (which the caller has written).
inline void PutFontU16(std::vector<std::uint8_t>& out, std::size_t offset, std::uint16_t value)
{
    out.at(offset + 1) = static_cast<std::uint8_t>(value);
    out.at(offset) = static_cast<std::uint8_t>(value >> 8);
}
inline void PutFontU32(std::vector<std::uint8_t>& out, std::size_t offset, std::uint32_t value)
{
    out.at(offset + 3) = static_cast<std::uint8_t>(value);
    out.at(offset) = static_cast<std::uint8_t>(value >> 24);
    out.at(offset + 1) = static_cast<std::uint8_t>(value >> 16);
    out.at(offset + 2) = static_cast<std::uint8_t>(value >> 8);
}
