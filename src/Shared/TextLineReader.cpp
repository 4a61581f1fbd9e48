// The lines of a text file (TextLineReader.h).
#include "TextLineReader.h"

#include "kv/Errors.h"

namespace {

// Splits a file into lines through one sliding buffer. Both ReadLine forms, the peeks and Skip ask
// ensureBytes for the bytes they need; it alone reads the file, and the others move bufferPosition
// forward. The encoding must be settled before the first line, as each ReadLine asserts that it
// fits.
const KV::CError ErrTextFileLineTooLong("ERR_SH_TEXT_FILE_LINE_TOO_LONG");
// What one read of the file asks for.
constexpr std::size_t TextLineReaderPiece = 4096;

} // namespace

CTextLineReader::CTextLineReader(KV::CFile& file, std::size_t maxLineBytes) : file(file), maxLineBytes(maxLineBytes) {}

bool CTextLineReader::ensureBytes(std::size_t count)
{
    // Consumed bytes are dropped before each read. With 4096 bytes held and position 4095, a
    // request for 2 keeps 1 byte and reads up to 4096 behind it. A short read loops again; zero or
    // a negative result ends the file for good.
    while (buffer.size() - bufferPosition < count && !endOfFile) {
        buffer.erase(0, bufferPosition);
        bufferPosition = 0;
        const std::size_t kept = buffer.size();
        buffer.resize(kept + TextLineReaderPiece);
        const int got = file.Read(buffer.data() + kept, static_cast<int>(TextLineReaderPiece));
        buffer.resize(kept + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got <= 0) {
            endOfFile = true;
        }
    }
    return buffer.size() - bufferPosition >= count;
}

int CTextLineReader::PeekByte(std::size_t index)
{
    return ensureBytes(index + 1) ? static_cast<unsigned char>(buffer[bufferPosition + index]) : -1;
}

void CTextLineReader::Skip(std::size_t count)
{
    ensureBytes(count);
    bufferPosition += std::min(count, buffer.size() - bufferPosition);
}

int CTextLineReader::peekUnit()
{
    // Units lie in 0 to 65535, so -1 is free to mean the end.
    if (!ensureBytes(2)) {
        return -1;
    }
    const auto first = static_cast<unsigned char>(buffer[bufferPosition]);
    const auto second = static_cast<unsigned char>(buffer[bufferPosition + 1]);
    return encoding == E_Utf16BigEndian ? (first << 8) | second : first | (second << 8);
}

int CTextLineReader::NextUnit()
{
    const int unit = peekUnit();
    if (unit >= 0) {
        bufferPosition += 2;
    }
    return unit;
}

void CTextLineReader::checkLength(std::size_t lineBytes) const
{
    if (maxLineBytes != 0 && lineBytes > maxLineBytes) {
        // lineCount rises only when a line is complete, so the line being read is lineCount + 1.
        KV::GenerateCheck(ErrTextFileLineTooLong, file.GetFileName(), KV::UnicodeStr(lineCount + 1),
            KV::UnicodeStr(static_cast<int>(maxLineBytes / (1024 * 1024))));
    }
}

bool CTextLineReader::ReadLine(KV::CUnicodeString& line)
{
    KV_ASSERT(encoding != E_Bytes);
    line.Empty();
    int unit = NextUnit();
    if (unit < 0) {
        return false;
    }
    std::size_t units = 0;
    for (; unit >= 0; unit = NextUnit()) {
        if (unit == u'\n') {
            break;
        }
        if (unit == u'\r') {
            // Peeked first, so that after a lone CR the next line keeps its first unit.
            if (peekUnit() == u'\n') {
                NextUnit();
            }
            break;
        }
        checkLength(2 * ++units);
        line += static_cast<char16_t>(unit);
    }
    ++lineCount;
    return true;
}

bool CTextLineReader::ReadLine(std::string& bytes)
{
    KV_ASSERT(encoding == E_Bytes);
    bytes.clear();
    // Tells the end of the file from an empty line, which returns true with no bytes.
    if (!ensureBytes(1)) {
        return false;
    }
    while (ensureBytes(1)) {
        const char byte = buffer[bufferPosition++];
        if (byte == '\n') {
            break;
        }
        if (byte == '\r') {
            if (ensureBytes(1) && buffer[bufferPosition] == '\n') {
                ++bufferPosition;
            }
            break;
        }
        checkLength(bytes.size() + 1);
        bytes += byte;
    }
    ++lineCount;
    return true;
}
