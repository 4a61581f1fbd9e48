// The lines of a delimited text source (RecordTextFile.h).
#include "DatabasePrinter/RecordTextFile.h"

#include "kv/Errors.h"

namespace {

const KV::CError ErrTextFileLineNotUnicode("ERR_SH_TEXT_FILE_LINE_NOT_UNICODE");
constexpr std::size_t RecordTextFileBufferSize = 4096;

} // namespace

CRecordTextFile::CRecordTextFile(const KV::CUnicodeString& path) : path(path) {}

CRecordTextFile::~CRecordTextFile()
{
    try {
        Close();
    } catch (const std::exception&) {
        // A reading file has nothing to write; a destructor cannot report.
    }
}

void CRecordTextFile::Open()
{
    KV_ASSERT(!IsOpen());
    buffer.clear();
    bufferPosition = 0;
    endOfFile = false;
    lineNumber = 0;
    file = std::make_unique<KV::CFile>(path, KV::CFile::OM_Read);
    encoding = E_Utf8;
    ensureBytes(3);
    const auto byteAt = [this](std::size_t index) {
        return bufferPosition + index < buffer.size() ? static_cast<unsigned char>(buffer[bufferPosition + index]) : -1;
    };
    if (byteAt(0) == 0xFF && byteAt(1) == 0xFE) {
        encoding = E_Utf16LittleEndian;
        bufferPosition += 2;
    } else if (byteAt(0) == 0xFE && byteAt(1) == 0xFF) {
        encoding = E_Utf16BigEndian;
        bufferPosition += 2;
    } else if (byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF) {
        bufferPosition += 3;
    }
}

void CRecordTextFile::Close()
{
    if (!IsOpen()) {
        return;
    }
    std::unique_ptr<KV::CFile> closing = std::move(file);
    buffer.clear();
    bufferPosition = 0;
    closing->Close();
}

bool CRecordTextFile::ensureBytes(std::size_t count)
{
    while (buffer.size() - bufferPosition < count && !endOfFile) {
        buffer.erase(0, bufferPosition);
        bufferPosition = 0;
        const std::size_t kept = buffer.size();
        buffer.resize(kept + RecordTextFileBufferSize);
        const int got = file->Read(buffer.data() + kept, static_cast<int>(RecordTextFileBufferSize));
        buffer.resize(kept + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got <= 0) {
            endOfFile = true;
        }
    }
    return buffer.size() - bufferPosition >= count;
}

int CRecordTextFile::peekByte()
{
    return ensureBytes(1) ? static_cast<unsigned char>(buffer[bufferPosition]) : -1;
}

int CRecordTextFile::nextByte()
{
    const int byte = peekByte();
    if (byte >= 0) {
        ++bufferPosition;
    }
    return byte;
}

int CRecordTextFile::peekUnit()
{
    if (!ensureBytes(2)) {
        return -1;
    }
    const auto first = static_cast<unsigned char>(buffer[bufferPosition]);
    const auto second = static_cast<unsigned char>(buffer[bufferPosition + 1]);
    return encoding == E_Utf16LittleEndian ? first | (second << 8) : (first << 8) | second;
}

int CRecordTextFile::nextUnit()
{
    const int unit = peekUnit();
    if (unit >= 0) {
        bufferPosition += 2;
    }
    return unit;
}

bool CRecordTextFile::ReadLine(KV::CUnicodeString& line)
{
    KV_ASSERT(IsOpen());
    line.Empty();
    const bool read = encoding == E_Utf8 ? readUtf8Line(line) : readUtf16Line(line);
    if (read) {
        ++lineNumber;
    }
    return read;
}

bool CRecordTextFile::readUtf16Line(KV::CUnicodeString& line)
{
    int unit = nextUnit();
    if (unit < 0) {
        return false;
    }
    for (; unit >= 0; unit = nextUnit()) {
        if (unit == u'\n') {
            break;
        }
        if (unit == u'\r') {
            if (peekUnit() == u'\n') {
                nextUnit();
            }
            break;
        }
        line += static_cast<char16_t>(unit);
    }
    return true;
}

bool CRecordTextFile::readUtf8Line(KV::CUnicodeString& line)
{
    int byte = nextByte();
    if (byte < 0) {
        return false;
    }
    std::string bytes;
    for (; byte >= 0; byte = nextByte()) {
        if (byte == '\n') {
            break;
        }
        if (byte == '\r') {
            if (peekByte() == '\n') {
                nextByte();
            }
            break;
        }
        bytes += static_cast<char>(byte);
    }
    // No text line holds a zero byte: one is UTF-16 without its mark.
    if (!KV::IsValidUtf8(bytes) || bytes.find('\0') != std::string::npos) {
        KV::GenerateCheck(ErrTextFileLineNotUnicode, path, KV::UnicodeStr(lineNumber + 1));
    }
    line = KV::CUnicodeString::FromUtf8(bytes);
    return true;
}
