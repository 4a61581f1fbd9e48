#include "Archive.h"

#include <algorithm>
#include <climits>

namespace KV {

namespace {

const CError ErrBadArchive("ERR_BAD_ARCHIVE");
const CError ErrBadArchiveVersion("ERR_BAD_ARCHIVE_VERSION");

} // namespace

CArchive::CArchive(CFile& file, TDirection direction) : file(file), direction(direction) {}

CUnicodeString CArchive::UnicodeName() const
{
    return name_.IsEmpty() ? file.GetFileName() : name_;
}

void CArchive::ThrowBadArchive() const
{
    GenerateCheck(ErrBadArchive, UnicodeName(), CUnicodeString(), CUnicodeString());
}

void CArchive::Read(void* buffer, int count)
{
    KV_ASSERT(IsLoading());
    if (count <= 0) {
        return;
    }
    if (file.Read(buffer, count) != count) {
        ThrowBadArchive();
    }
}

void CArchive::Write(const void* buffer, int count)
{
    KV_ASSERT(IsStoring());
    file.Write(buffer, count);
}

std::int64_t CArchive::Remaining() const
{
    std::int64_t rest = file.GetLength() - file.GetPosition();
    return rest < 0 ? 0 : rest;
}

int CArchive::SerializeVersion(int current)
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

void CArchive::CheckCount(std::int64_t count, int bytesPerElement)
{
    if (count < 0 || count > INT32_MAX || count * std::max(bytesPerElement, 0) > Remaining()) {
        ThrowBadArchive();
    }
}

int CArchive::ReadCount(int bytesPerElement)
{
    std::int32_t count = 0;
    *this >> count;
    CheckCount(count, bytesPerElement);
    return count;
}

void CArchive::WriteCount(int count)
{
    KV_ASSERT(count >= 0);
    *this << static_cast<std::int32_t>(count);
}

int CArchive::ReadSmallValue()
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

void CArchive::WriteSmallValue(int value)
{
    std::uint32_t encoded = (static_cast<std::uint32_t>(value) << 1) ^ static_cast<std::uint32_t>(value >> 31);
    std::uint8_t bytes[5];
    int n = 0;
    do {
        std::uint8_t byte = encoded & 0x7F;
        encoded >>= 7;
        if (encoded != 0) {
            byte |= 0x80;
        }
        bytes[n++] = byte;
    } while (encoded != 0);
    Write(bytes, n);
}

CUnicodeString CArchive::ReadUnicodeString()
{
    int length = ReadSmallValue();
    CheckCount(length, 2);
    if (length == 0) {
        return CUnicodeString();
    }
    CUnicodeString text;
    char16_t* units = text.GetBuffer(length);
    Read(units, length * 2);
    text.ReleaseBuffer(length);
    return text;
}

void CArchive::WriteUnicodeString(const CUnicodeString& text)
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

bool CArchive::ReadBool()
{
    CUnicodeString archiveName = UnicodeName();
    std::uint8_t byte = 0;
    Read(&byte, 1);
    if (byte > 1) {
        GenerateCheck(ErrBadArchive, archiveName, CUnicodeString(), CUnicodeString());
    }
    return byte == 1;
}

void CArchive::WriteBool(bool value)
{
    std::uint8_t byte = value ? 1 : 0;
    Write(&byte, 1);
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
