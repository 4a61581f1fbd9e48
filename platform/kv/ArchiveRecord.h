#pragma once
// Fixed parts of an object's archive written as one record.
//
// A save writes a handful of small values for every block, format and
// colour; through the archive each costs a check of the direction and of the
// room left and a store of the position, as the archive cannot know that the
// bytes it writes do not change it. A record of at most Capacity bytes takes
// the room once and then places its values one after the other, and the
// archive takes them all at once (Done). Where the archive's buffer has less
// room, the record is gathered aside and written as one piece, so the file
// gets the same bytes at the same places either way. Nothing else writes to
// the archive between making a record and its Done.
//
// The byte forms are the archive's own (Archive.h): raw little-endian values,
// bool as one byte 0 or 1, small values zigzag and LEB128. Storing only.
#include "Archive.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace KV {

// A text shorter than 64 units takes its length in one byte, then its units:
// at most this many bytes. A longer one goes through the archive itself.
inline constexpr int ShortTextSize = 1 + 2 * 0x3F;
inline bool IsShortText(const CUnicodeString& text)
{
    return text.Length() < 0x40;
}

template <int Capacity>
class CArchiveRecord {
public:
    explicit CArchiveRecord(CArchive& archive) : archive(archive)
    {
        KV_ASSERT(archive.IsStoring());
        int available = 0;
        unsigned char* place = archive.Behind(available);
        gathered = available < Capacity;
        start = gathered ? aside() : place;
        at = start;
    }
    CArchiveRecord(const CArchiveRecord&) = delete;
    CArchiveRecord& operator=(const CArchiveRecord&) = delete;

    template <class T>
        requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) && (!std::is_same_v<T, bool>)
    CArchiveRecord& operator<<(T value)
    {
        std::memcpy(at, &value, sizeof(T));
        at += sizeof(T);
        return *this;
    }
    CArchiveRecord& operator<<(bool value)
    {
        *at++ = value ? 1 : 0;
        return *this;
    }
    // A version or a count: 4 bytes.
    CArchiveRecord& Int(int value) { return *this << static_cast<std::int32_t>(value); }
    CArchiveRecord& Small(int value)
    {
        std::uint32_t encoded =
            (static_cast<std::uint32_t>(value) << 1) ^ static_cast<std::uint32_t>(value >> 31);
        while (encoded >= 0x80) {
            *at++ = static_cast<unsigned char>(encoded | 0x80);
            encoded >>= 7;
        }
        *at++ = static_cast<unsigned char>(encoded);
        return *this;
    }
    CArchiveRecord& Bytes(const void* bytes, int count)
    {
        std::memcpy(at, bytes, static_cast<std::size_t>(count));
        at += count;
        return *this;
    }
    CArchiveRecord& ShortText(const CUnicodeString& text)
    {
        const int length = text.Length();
        KV_ASSERT(length >= 0 && length < 0x40);
        *at++ = static_cast<unsigned char>(length << 1);
        std::memcpy(at, text.Ptr(), static_cast<std::size_t>(2 * length));
        at += 2 * length;
        return *this;
    }
    // The bytes placed so far go to the archive; the record is done.
    void Done()
    {
        const int count = static_cast<int>(at - start);
        KV_ASSERT(count <= Capacity);
        if (gathered) {
            archive.Write(start, count);
        } else {
            archive.Wrote(count);
        }
    }

private:
    // Where a record is gathered when the archive's buffer lacks the room.
    // Outside the record, so that the compiler keeps the record's position in
    // a register: the bytes placed cannot be the record itself. A thread
    // makes one record of a size at a time.
    [[gnu::noinline]] static unsigned char* aside()
    {
        thread_local unsigned char bytes[Capacity];
        return bytes;
    }

    CArchive& archive;
    unsigned char* start;
    unsigned char* at;
    bool gathered;
};

} // namespace KV
