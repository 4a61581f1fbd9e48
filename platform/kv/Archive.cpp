#include "Archive.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace KV {

namespace {

const CError ErrBadArchive("ERR_BAD_ARCHIVE");
const CError ErrBadArchiveVersion("ERR_BAD_ARCHIVE_VERSION");
// Strings up to this many units are remembered for sharing with the next
// equal one (names, not texts).
constexpr int ShortStringLength = 64;

// A word that tells most short strings apart: their length and first, middle
// and last units (units holds length > 0 UTF-16LE units). Never 0.
inline std::uint32_t recentSignature(int length, const unsigned char* units)
{
    auto unit = [units](int i) {
        return static_cast<std::uint32_t>(units[2 * i]) | static_cast<std::uint32_t>(units[2 * i + 1]) << 8;
    };
    const std::uint32_t mixed = (unit(0) | unit(length - 1) << 16) ^ static_cast<std::uint32_t>(length) * 0x9E3779B1U
                                ^ unit(length / 2) * 0x85EBCA77U;
    return mixed | 1U;
}

} // namespace

// The last strings read, and beside each its signature: a string read
// compares words in one short array, and texts only where the words agree.
struct CArchive::CRecentStrings {
    static constexpr int Count = 16;

    // Bit i set where signatures[i] is the signature. Most strings read are
    // new (names are unique) and agree with none: the words are compared
    // four at a time rather than one after the other.
    std::uint32_t Agreeing(std::uint32_t signature) const
    {
        std::uint32_t agreeing = 0;
#if defined(__SSE2__)
        const __m128i wanted = _mm_set1_epi32(static_cast<int>(signature));
        for (int i = 0; i < Count; i += 4) {
            const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(signatures + i));
            const int equal = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(words, wanted)));
            agreeing |= static_cast<std::uint32_t>(equal) << i;
        }
#else
        for (int i = 0; i < Count; ++i) {
            agreeing |= static_cast<std::uint32_t>(signatures[i] == signature) << i;
        }
#endif
        return agreeing;
    }

    CUnicodeString strings[Count];
    std::uint32_t signatures[Count] = {};
    int next = 0;
};

CArchive::CArchive(CFile& file, TDirection direction)
    : file(file), direction(direction), exceptionsAtStart(std::uncaught_exceptions())
{
    if (IsLoading()) {
        fileLeft = std::max<std::int64_t>(file.GetLength() - file.GetPosition(), 0);
    }
}

CArchive::~CArchive() noexcept(false)
{
    if (closed) {
        return;
    }
    try {
        Close();
    } catch (...) {
        // A failure while another exception unwinds would end the program;
        // that exception already tells the caller the archive is incomplete.
        if (std::uncaught_exceptions() <= exceptionsAtStart) {
            throw;
        }
    }
}

void CArchive::Flush()
{
    if (IsStoring() && !closed && next > 0) {
        const int count = next;
        next = 0;
        file.Write(buffer, count);
    }
}

// Afterwards the buffer offers neither bytes nor room, so that any further
// Read or Write reaches the slow path and its check.
void CArchive::Close()
{
    if (closed) {
        return;
    }
    const int readAhead = IsLoading() ? end - next : 0;
    if (IsStoring()) {
        const int count = next;
        next = BufferSize;
        closed = true;
        if (count > 0) {
            file.Write(buffer, count);
        }
        return;
    }
    next = end;
    closed = true;
    if (readAhead > 0) {
        file.Seek(-readAhead, CFile::SO_Current);
    }
}

CUnicodeString CArchive::UnicodeName() const
{
    return name_.IsEmpty() ? file.GetFileName() : name_;
}

void CArchive::ThrowBadArchive() const
{
    GenerateCheck(ErrBadArchive, UnicodeName(), CUnicodeString(), CUnicodeString());
}

bool CArchive::fill()
{
    const int wanted = static_cast<int>(std::min<std::int64_t>(BufferSize, fileLeft));
    const int got = wanted > 0 ? file.Read(buffer, wanted) : 0;
    next = 0;
    end = std::max(got, 0);
    fileLeft -= end;
    if (got < wanted) {
        // The file ended early: nothing more follows.
        fileLeft = 0;
    }
    return end > 0;
}

// What the buffer holds, then large reads straight from the file and small
// ones through the buffer.
void CArchive::readSlow(void* target, int count)
{
    KV_ASSERT(IsLoading() && !closed);
    auto* out = static_cast<unsigned char*>(target);
    while (count > 0) {
        if (next == end) {
            if (count >= BufferSize) {
                const int got = file.Read(out, count);
                fileLeft -= std::max(got, 0);
                if (got != count) {
                    ThrowBadArchive();
                }
                return;
            }
            if (!fill()) {
                ThrowBadArchive();
            }
        }
        const int n = std::min(count, end - next);
        std::memcpy(out, buffer + next, static_cast<std::size_t>(n));
        next += n;
        out += n;
        count -= n;
    }
}

// Fills the buffer up, writes it out, and writes what is too large for it
// straight to the file.
void CArchive::writeSlow(const void* source, int count)
{
    KV_ASSERT(IsStoring() && !closed);
    if (count <= 0) {
        return;
    }
    const auto* in = static_cast<const unsigned char*>(source);
    const int first = std::min(count, BufferSize - next);
    std::memcpy(buffer + next, in, static_cast<std::size_t>(first));
    next += first;
    in += first;
    count -= first;
    if (count == 0) {
        return;
    }
    Flush();
    if (count >= BufferSize) {
        file.Write(in, count);
        return;
    }
    std::memcpy(buffer, in, static_cast<std::size_t>(count));
    next = count;
}

std::int64_t CArchive::Remaining() const
{
    return IsLoading() ? (end - next) + fileLeft : 0;
}

int CArchive::serializeVersionSlow(int current)
{
    if (IsStoring()) {
        *this << static_cast<std::int32_t>(current);
        return current;
    }
    std::int32_t stored = 0;
    *this >> stored;
    if (stored > current) {
        GenerateCheck(ErrBadArchiveVersion, UnicodeName(), CUnicodeString(), CUnicodeString());
    }
    if (stored < 0) {
        ThrowBadArchive();
    }
    return stored;
}

void CArchive::checkCountSlow(std::int64_t count, int bytesPerElement)
{
    if (count < 0 || count > INT32_MAX || count * std::max(bytesPerElement, 0) > Remaining()) {
        ThrowBadArchive();
    }
}

int CArchive::readSmallValueLong()
{
    // With five bytes at hand, the value is decoded in the buffer itself.
    if (IsLoading() && end - next >= 5) {
        std::uint32_t encoded = 0;
        for (int i = 0; i < 5; ++i) {
            const std::uint8_t byte = buffer[next + i];
            if (i == 4 && (byte & 0xF0) != 0) {
                ThrowBadArchive();
            }
            encoded |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
            if ((byte & 0x80) == 0) {
                next += i + 1;
                return static_cast<int>((encoded >> 1) ^ (0U - (encoded & 1U)));
            }
        }
        ThrowBadArchive();
    }
    return readSmallValueSlow();
}

int CArchive::readSmallValueSlow()
{
    std::uint32_t encoded = 0;
    for (int i = 0; i < 5; ++i) {
        std::uint8_t byte = 0;
        Read(&byte, 1);
        if (i == 4 && (byte & 0xF0) != 0) {
            ThrowBadArchive();
        }
        encoded |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) {
            return static_cast<int>((encoded >> 1) ^ (0U - (encoded & 1U)));
        }
    }
    ThrowBadArchive();
}

void CArchive::writeSmallValueLong(int value)
{
    std::uint32_t encoded = (static_cast<std::uint32_t>(value) << 1) ^ static_cast<std::uint32_t>(value >> 31);
    // With room for five bytes, the value is encoded in the buffer itself.
    std::uint8_t bytes[5];
    const bool inPlace = IsStoring() && BufferSize - next >= 5;
    std::uint8_t* out = inPlace ? buffer + next : bytes;
    int n = 0;
    do {
        std::uint8_t byte = encoded & 0x7F;
        encoded >>= 7;
        if (encoded != 0) {
            byte |= 0x80;
        }
        out[n++] = byte;
    } while (encoded != 0);
    if (inPlace) {
        next += n;
    } else {
        Write(bytes, n);
    }
}

CUnicodeString CArchive::readUnicodeStringLong()
{
    int length = ReadSmallValue();
    CheckCount(length, 2);
    if (length == 0) {
        return CUnicodeString();
    }
    const int bytes = length * 2;
    if (length <= ShortStringLength && bytes <= end - next && recent != nullptr) {
        const std::uint32_t signature = recentSignature(length, buffer + next);
        for (std::uint32_t agreeing = recent->Agreeing(signature); agreeing != 0; agreeing &= agreeing - 1) {
            const CUnicodeString& found = recent->strings[std::countr_zero(agreeing)];
            if (length == found.Length()
                && std::memcmp(buffer + next, found.Ptr(), static_cast<std::size_t>(bytes)) == 0) {
                next += bytes;
                return found;
            }
        }
    }
    CUnicodeString text;
    char16_t* units = text.GetBuffer(length);
    Read(units, bytes);
    text.ReleaseBuffer(length);
    if (length <= ShortStringLength) {
        if (recent == nullptr) {
            recent = std::make_unique<CRecentStrings>();
        }
        CRecentStrings& r = *recent;
        r.strings[r.next] = text;
        r.signatures[r.next] = recentSignature(length, reinterpret_cast<const unsigned char*>(text.Ptr()));
        r.next = (r.next + 1) % CRecentStrings::Count;
    }
    return text;
}

void CArchive::writeUnicodeStringSlow(const CUnicodeString& text)
{
    WriteSmallValue(text.Length());
    Write(text.Ptr(), text.Length() * 2);
}

CString CArchive::ReadString()
{
    int length = ReadSmallValue();
    CheckCount(length, 1);
    if (length == 0) {
        return CString();
    }
    CString text;
    char* bytes = text.GetBuffer(length);
    Read(bytes, length);
    text.ReleaseBuffer(length);
    return text;
}

void CArchive::WriteString(const CString& text)
{
    WriteSmallValue(text.Length());
    Write(text.Ptr(), text.Length());
}

bool CArchive::readBoolSlow()
{
    std::uint8_t byte = 0;
    Read(&byte, 1);
    if (byte > 1) {
        ThrowBadArchive();
    }
    return byte == 1;
}

void CArchive::WriteObject(IObject* object)
{
    KV_ASSERT(object != nullptr);
    const CUnicodeString name = GetRegisteredClassName(typeid(*object));
    KV_ASSERT(!name.IsEmpty());
    WriteUnicodeString(name);
    object->Serialize(*this);
}

CPtr<IObject> CArchive::createStoredObject()
{
    const CUnicodeString name = ReadUnicodeString();
    CPtr<IObject> object = name.IsEmpty() ? CPtr<IObject>() : DoCreateObject(name);
    if (object == nullptr) {
        ThrowBadArchive();
    }
    return object;
}

CArchive& CArchive::operator<<(const rational& value)
{
    return *this << static_cast<std::int32_t>(value.Numerator()) << static_cast<std::int32_t>(value.Denominator());
}

CArchive& CArchive::operator>>(rational& value)
{
    std::int32_t numerator = 0;
    std::int32_t denominator = 0;
    *this >> numerator >> denominator;
    if (denominator <= 0) {
        ThrowBadArchive();
    }
    value = rational::make(numerator, denominator);
    return *this;
}

CArchive& CArchive::operator<<(const CTime& value)
{
    return *this << static_cast<std::int64_t>(value.Microseconds());
}

CArchive& CArchive::operator>>(CTime& value)
{
    std::int64_t micros = 0;
    *this >> micros;
    value = CTime(micros);
    return *this;
}

} // namespace KV
