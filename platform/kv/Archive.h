#pragma once
// Binary archives.
//
// A CArchive is bound to a file and a direction (storing or loading). Every
// persistent class writes its own version first (SerializeVersion) and then its
// fields; loading refuses a stored version newer than the reader's own with
// ERR_BAD_ARCHIVE_VERSION, and any damage with ERR_BAD_ARCHIVE (the archive's
// name as first parameter).
//
// Byte forms, all little-endian:
//   int8/uint8, int16/uint16, int32/uint32, int64/uint64  their width, raw
//   bool             one byte, 0 or 1 (any other byte is ERR_BAD_ARCHIVE)
//   double           the 8 bytes of an IEEE 754 binary64
//   version          int32
//   count            int32 (a negative count is ERR_BAD_ARCHIVE)
//   small value      the int32 zigzag-encoded ((v << 1) ^ (v >> 31)), then written
//                    as LEB128: 7 bits a byte, low bits first, high bit set on every
//                    byte but the last; 1 to 5 bytes
//   CUnicodeString   its length in UTF-16 units as a small value, then the units
//                    as UTF-16LE
//   CString          its length as a small value, then the bytes
//   rational         numerator then denominator, int32 each (denominator > 0)
//   CTime            int64 microseconds since 1970-01-01 00:00 UTC
//   object           the name under which the object's class is registered with
//                    the object factory (as a CUnicodeString), then the object's
//                    own archive (its Serialize)
//
// Every count read is checked against the bytes that remain in the file before
// anything is allocated, so a damaged or hostile file gives ERR_BAD_ARCHIVE and
// never a huge allocation.
//
// Buffering: an archive moves bytes through a buffer of BufferSize bytes, so
// that a value costs a copy, not a call to the file. The buffer is larger than
// the file's own write buffer, so that a full one goes to the disk as it
// stands instead of being copied once more. A loading archive reads
// ahead and a storing one writes behind; while the archive is open the file
// belongs to it. Close (or the destructor) writes what is still buffered, or
// gives the bytes read ahead back, so that afterwards the file stands just
// after the last byte the archive wrote or read. A failure to write the rest
// is raised by Close, and by the destructor too unless an exception is
// already on its way out of the archive's scope.
#include "Array.h"
#include "Errors.h"
#include "File.h"
#include "Object.h"
#include "Rational.h"
#include "String.h"
#include "Time.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace KV {

class CArchive {
public:
    enum TDirection { D_Store, D_Load };

    static constexpr int BufferSize = 65536;

    CArchive(CFile& file, TDirection direction);
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    // Close, when not closed before.
    ~CArchive() noexcept(false);

    // Storing: writes the buffered bytes to the file. Loading: nothing.
    void Flush();
    // Flush, or give the bytes read ahead back to the file; the archive is
    // done. A second Close does nothing.
    void Close();

    bool IsLoading() const { return direction == D_Load; }
    bool IsStoring() const { return direction == D_Store; }
    CFile& GetFile() const { return file; }
    // The name shown in messages about this archive.
    CUnicodeString UnicodeName() const;
    void SetUnicodeName(const CUnicodeString& name) { name_ = name; }

    // Exactly count bytes; a short read is ERR_BAD_ARCHIVE.
    void Read(void* target, int count)
    {
        if (direction == D_Load && count > 0 && count <= end - next) {
            std::memcpy(target, buffer + next, static_cast<std::size_t>(count));
            next += count;
        } else {
            readSlow(target, count);
        }
    }
    void Write(const void* source, int count)
    {
        if (direction == D_Store && count > 0 && count <= BufferSize - next) {
            std::memcpy(buffer + next, source, static_cast<std::size_t>(count));
            next += count;
        } else {
            writeSlow(source, count);
        }
    }
    // Storing: the free bytes of the buffer at the position (none when
    // loading or when the buffer is full), to be filled in place and then
    // taken with Wrote. A writer of records that repeat (a character's format
    // before every character) copies a run of them at once. Valid until the
    // next write.
    unsigned char* Behind(int& available)
    {
        available = direction == D_Store ? BufferSize - next : 0;
        return buffer + next;
    }
    // Takes the first count bytes that Behind gave as written.
    void Wrote(int count)
    {
        KV_ASSERT(direction == D_Store && count >= 0 && count <= BufferSize - next);
        next += count;
    }
    // Bytes left between the position and the end (loading).
    std::int64_t Remaining() const;
    // Loading: the bytes read ahead of the position, not yet read (none when
    // the buffer is empty; the file may hold more). Valid until the next read.
    const unsigned char* Ahead(int& available) const
    {
        available = direction == D_Load ? end - next : 0;
        return buffer + next;
    }
    // Loading: takes the first count bytes that Ahead gave as read.
    void Took(int count)
    {
        KV_ASSERT(direction == D_Load && count >= 0 && count <= end - next);
        next += count;
    }
    // Loading: when the next count bytes are read ahead already and equal
    // bytes, reads them and returns true; otherwise reads nothing. A reader
    // of records that repeat (a character's format before every character)
    // skips a repeat by its bytes instead of decoding it again.
    bool ReadIfEqual(const void* bytes, int count)
    {
        if (direction == D_Load && count > 0 && count <= end - next
            && std::memcmp(buffer + next, bytes, static_cast<std::size_t>(count)) == 0) {
            next += count;
            return true;
        }
        return false;
    }

    // Storing writes current and returns it; loading returns the stored version,
    // refusing one newer than current (ERR_BAD_ARCHIVE_VERSION) or negative.
    // Every object writes one, so the common case is decided here.
    int SerializeVersion(int current)
    {
        std::int32_t version = current;
        if (direction == D_Store && BufferSize - next >= 4) {
            std::memcpy(buffer + next, &version, 4);
            next += 4;
            return current;
        }
        if (direction == D_Load && end - next >= 4) {
            std::memcpy(&version, buffer + next, 4);
            if (version >= 0 && version <= current) {
                next += 4;
                return version;
            }
        }
        return serializeVersionSlow(current);
    }

    // Reads a count and checks it: not negative, and count × bytesPerElement
    // bytes must remain. ERR_BAD_ARCHIVE otherwise. Every array and region
    // read starts with one: a count whose bytes follow in the buffer is
    // decided here.
    int ReadCount(int bytesPerElement)
    {
        std::int32_t count = 0;
        Read(&count, 4);
        CheckCount(count, bytesPerElement);
        return count;
    }
    void WriteCount(int count)
    {
        KV_ASSERT(count >= 0);
        *this << static_cast<std::int32_t>(count);
    }
    // Checks a count already read the same way. Every string read checks its
    // length: a count whose bytes are already buffered is decided here.
    void CheckCount(std::int64_t count, int bytesPerElement)
    {
        if (direction == D_Load && count >= 0 && count <= INT32_MAX && bytesPerElement >= 0
            && count * bytesPerElement <= end - next) {
            return;
        }
        checkCountSlow(count, bytesPerElement);
    }

    // Values below 64 in magnitude take one byte and are decided here.
    int ReadSmallValue()
    {
        if (direction == D_Load && next < end && (buffer[next] & 0x80) == 0) {
            const std::uint32_t encoded = buffer[next++];
            return static_cast<int>((encoded >> 1) ^ (0U - (encoded & 1U)));
        }
        return readSmallValueLong();
    }
    void WriteSmallValue(int value)
    {
        const std::uint32_t encoded =
            (static_cast<std::uint32_t>(value) << 1) ^ static_cast<std::uint32_t>(value >> 31);
        if (direction == D_Store && encoded < 0x80 && next < BufferSize) {
            buffer[next++] = static_cast<unsigned char>(encoded);
            return;
        }
        writeSmallValueLong(value);
    }
    // Most strings read are empty names: their one zero byte is decided here.
    CUnicodeString ReadUnicodeString()
    {
        if (direction == D_Load && next < end && buffer[next] == 0) {
            ++next;
            return CUnicodeString();
        }
        return readUnicodeStringLong();
    }
    // A short string (most are empty names) is written in place: its length
    // in one byte, then its units.
    void WriteUnicodeString(const CUnicodeString& text)
    {
        const int length = text.Length();
        if (direction == D_Store && length < 0x40 && BufferSize - next > 2 * length) {
            buffer[next++] = static_cast<unsigned char>(length << 1);
            std::memcpy(buffer + next, text.Ptr(), static_cast<std::size_t>(2 * length));
            next += 2 * length;
            return;
        }
        writeUnicodeStringSlow(text);
    }
    CString ReadString();
    void WriteString(const CString& text);
    // Every block reads several: a byte already buffered is decided here.
    bool ReadBool()
    {
        if (direction == D_Load && next < end && buffer[next] <= 1) {
            return buffer[next++] == 1;
        }
        return readBoolSlow();
    }
    void WriteBool(bool value)
    {
        if (direction == D_Store && next < BufferSize) {
            buffer[next++] = value ? 1 : 0;
            return;
        }
        const std::uint8_t byte = value ? 1 : 0;
        writeSlow(&byte, 1);
    }

    // Object records. Writing needs an object whose class is registered with
    // the object factory (an internal error otherwise). Reading makes an object
    // by the stored name and loads it; an unknown name, or an object that is
    // not a T, is ERR_BAD_ARCHIVE, raised before the object reads anything.
    void WriteObject(IObject* object);
    template <class T>
    CPtr<T> ReadObject()
    {
        CPtr<IObject> object = createStoredObject();
        CPtr<T> typed(dynamic_cast<T*>(object.Ptr()));
        if (typed == nullptr) {
            ThrowBadArchive();
        }
        typed->Serialize(*this);
        return typed;
    }

    // Raises ERR_BAD_ARCHIVE naming this archive.
    [[noreturn]] void ThrowBadArchive() const;

    // A T (default-constructed on the first call) that lives as long as the
    // archive, one per type. A reader that meets the same values over and
    // over in one file (every text of a form stores its characters' formats)
    // keeps there what it read last, so that the next object to read them
    // shares it instead of decoding and making it again. It goes with the
    // archive: nothing kept outlives the reading or the writing.
    template <class T>
    T& Kept()
    {
        for (const auto& [type, held] : kept) {
            if (*type == typeid(T)) {
                return static_cast<CKeptOf<T>&>(*held).value;
            }
        }
        kept.emplace_back(&typeid(T), std::make_unique<CKeptOf<T>>());
        return static_cast<CKeptOf<T>&>(*kept.back().second).value;
    }

    template <class T>
        requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) && (!std::is_same_v<T, bool>)
    CArchive& operator<<(T value)
    {
        Write(&value, sizeof(T));
        return *this;
    }
    template <class T>
        requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) && (!std::is_same_v<T, bool>)
    CArchive& operator>>(T& value)
    {
        Read(&value, sizeof(T));
        return *this;
    }
    CArchive& operator<<(bool value)
    {
        WriteBool(value);
        return *this;
    }
    CArchive& operator>>(bool& value)
    {
        value = ReadBool();
        return *this;
    }
    CArchive& operator<<(const CUnicodeString& text)
    {
        WriteUnicodeString(text);
        return *this;
    }
    CArchive& operator>>(CUnicodeString& text)
    {
        text = ReadUnicodeString();
        return *this;
    }
    CArchive& operator<<(const CString& text)
    {
        WriteString(text);
        return *this;
    }
    CArchive& operator>>(CString& text)
    {
        text = ReadString();
        return *this;
    }
    CArchive& operator<<(const rational& value);
    CArchive& operator>>(rational& value);
    CArchive& operator<<(const CTime& value);
    CArchive& operator>>(CTime& value);

private:
    void readSlow(void* target, int count);
    void writeSlow(const void* source, int count);
    // Loading: refills the empty buffer from the file; false at its end.
    bool fill();
    bool readBoolSlow();
    int readSmallValueSlow();
    int readSmallValueLong();
    void writeSmallValueLong(int value);
    CUnicodeString readUnicodeStringLong();
    void writeUnicodeStringSlow(const CUnicodeString& text);
    int serializeVersionSlow(int current);
    void checkCountSlow(std::int64_t count, int bytesPerElement);
    // Reads a class name and makes an object of it (ERR_BAD_ARCHIVE for a name
    // the factory does not know).
    CPtr<IObject> createStoredObject();

    CFile& file;
    TDirection direction;
    CUnicodeString name_;
    // Loading: the last short strings read, which an equal one read after
    // them shares (formatted text repeats its face name with every character,
    // every block of a kind its format's face name, a few blocks apart). Made
    // by the first short string read: a storing archive (a text makes one per
    // run of characters it stores) never needs them.
    struct CRecentStrings;
    std::unique_ptr<CRecentStrings> recent;
    // What Kept hands out, by type.
    struct CKeptBase {
        virtual ~CKeptBase() = default;
    };
    template <class T>
    struct CKeptOf : CKeptBase {
        T value;
    };
    std::vector<std::pair<const std::type_info*, std::unique_ptr<CKeptBase>>> kept;
    bool closed = false;
    // Exceptions in flight when the archive was made: the destructor raises
    // a failure of its own only when no newer one is.
    int exceptionsAtStart;
    // Loading: buffer[next, end) are read ahead; fileLeft bytes follow in the
    // file. Storing: buffer[0, next) wait to be written.
    int next = 0;
    int end = 0;
    std::int64_t fileLeft = 0;
    unsigned char buffer[BufferSize];
};

static_assert(std::endian::native == std::endian::little, "archives are written in the machine's byte order");

// Smallest stored size of one element, for the count checks of arrays.
template <class T>
constexpr int ArchivedElementSize()
{
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        return static_cast<int>(sizeof(T));
    } else {
        return 1;
    }
}

template <class T, class Manager>
void CArray<T, Manager>::Serialize(CArchive& archive)
{
    if (archive.IsStoring()) {
        archive.WriteCount(size);
        for (int i = 0; i < size; ++i) {
            archive << buffer[i];
        }
        return;
    }
    DeleteAll();
    std::int32_t count = 0;
    archive >> count;
    archive.CheckCount(count, ArchivedElementSize<T>());
    if (capacity < count) {
        SetBufferSize(count);
    }
    SetSize(count);
    for (int i = 0; i < count; ++i) {
        archive >> buffer[i];
    }
}

// Stores or loads a 32-bit value as 4 raw bytes.
inline void SerializeInt(int& value, CArchive& archive)
{
    if (archive.IsStoring()) {
        archive << static_cast<std::int32_t>(value);
    } else {
        std::int32_t stored = 0;
        archive >> stored;
        value = stored;
    }
}

// Reads a one-byte bool: 0 false, 1 true, anything else ERR_BAD_ARCHIVE.
inline bool ReadBool(CArchive& archive)
{
    return archive.ReadBool();
}

// Makes target's persistent state equal to source's by storing source into a
// memory archive and loading target from it.
template <class T>
void CopyObject(const T& source, T& target)
{
    CMemoryFile buffer;
    {
        CArchive store(buffer, CArchive::D_Store);
        const_cast<T&>(source).Serialize(store);
    }
    buffer.Seek(0, CFile::SO_Begin);
    CArchive load(buffer, CArchive::D_Load);
    target.Serialize(load);
}

} // namespace KV
