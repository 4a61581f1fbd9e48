/*
 * Reads and writes whole text files, splits text into lines, finds a configured folder, and aligns
 * and measures rectangles and text. Reading loads all bytes first, then picks the decoding from
 * the leading bytes, and the line reader passes the decoded text on to the splitter. The alignment
 * functions only shift a rectangle, and the combined one works on a copy. No state is kept between
 * calls.
 */
#include "KelvraExt.h"

#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"
#include "kv/Helpers.h"
#include "kv/IniFile.h"
#include "win/WinGdi.h"

#include <climits>
#include <string>

namespace {

bool isLineBreak(char16_t ch)
{
    return (ch >= 0x0A && ch <= 0x0D) || ch == 0x2028 || ch == 0x2029;
}

std::string readAllBytes(const KV::CUnicodeString& path)
{
    KV::CFile file(path, KV::CFile::OM_Read);
    // The size is limited to INT_MAX because the byte counts given to Read are ints.
    const std::int64_t length = file.GetLength();
    if (length > INT_MAX) {
        throw KV::CMemoryException();
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    std::size_t got = 0;
    // A read may deliver less than asked, so reading goes on until the buffer is full or nothing
    // more comes; the resize below then cuts off the unread tail.
    while (got < bytes.size()) {
        int n = file.Read(bytes.data() + got, static_cast<int>(bytes.size() - got));
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    file.Close();
    return bytes;
}

} // namespace

KV::CUnicodeString ReadTextFile(const KV::CUnicodeString& path)
{
    std::string bytes = readAllBytes(path);
    const std::size_t n = bytes.size();
    auto byteAt = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // Big-endian text is swapped in place, which also turns its mark into FF FE, so the next
    // branch decodes it: FE FF 00 41 becomes FF FE 41 00 and yields "A".
    if (n >= 2 && byteAt(0) == 0xFE && byteAt(1) == 0xFF) {
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            std::swap(bytes[i], bytes[i + 1]);
        }
    }
    if (n >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE) {
        // The mark takes one unit off the count, so a file with only the mark gives an empty text.
        // The division drops an odd last byte.
        const int units = static_cast<int>(n / 2) - 1;
        KV::CUnicodeString text;
        if (units > 0) {
            char16_t* buffer = text.GetBuffer(units);
            for (int i = 0; i < units; ++i) {
                const std::size_t at = 2 + 2 * static_cast<std::size_t>(i);
                char16_t unit = static_cast<char16_t>(byteAt(at) | (byteAt(at + 1) << 8));
                buffer[i] = unit == 0 ? u' ' : unit;
            }
            text.ReleaseBuffer(units);
        }
        return text;
    }
    // Zero bytes are replaced only after the UTF-16 branch has returned, since there they are
    // halves of ordinary characters.
    for (char& byte : bytes) {
        if (byte == '\0') {
            byte = ' ';
        }
    }
    std::string_view content(bytes);
    // The mark alone does not decide: the bytes after it must also be valid UTF-8, and the mark
    // itself is left out of the text.
    if (n >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF && KV::IsValidUtf8(content.substr(3))) {
        return KV::CUnicodeString::FromUtf8(content.substr(3));
    }
    return KV::AnsiToUnicode(content);
}

void ReadTextFileLines(const KV::CUnicodeString& path, KV::CArray<KV::CUnicodeString>& lines)
{
    KV::CUnicodeString text = ReadTextFile(path);
    SplitLines(text.Ptr(), text.Length(), lines);
}

// Each break closes the line that began at start. For "a\r\n\nb" the CR LF pair closes "a", the
// second LF closes an empty line, and the rest is "b".
void SplitLines(const char16_t* text, int length, KV::CArray<KV::CUnicodeString>& lines)
{
    lines.DeleteAll();
    int start = 0;
    int i = 0;
    while (i < length) {
        if (!isLineBreak(text[i])) {
            ++i;
            continue;
        }
        lines.Add(KV::CUnicodeString(text + start, i - start));
        // Steps over the CR here and the LF below, so the pair does not add an empty line.
        if (text[i] == u'\r' && i + 1 < length && text[i + 1] == u'\n') {
            ++i;
        }
        ++i;
        start = i;
    }
    // Only text after the last break is added, so a closing break adds no extra line.
    if (start < length) {
        lines.Add(KV::CUnicodeString(text + start, length - start));
    }
}

void WriteUnicodeTextToFile(const KV::CUnicodeString& path, const KV::CUnicodeString& text)
{
    KV::CFile file(path, KV::CFile::OM_Write | KV::CFile::OM_Create);
    WriteUnicodeTextToFile(file, text);
    file.Close();
}

// The whole output is built in memory and handed over in one Write call. The file stays open for
// the caller to close.
void WriteUnicodeTextToFile(KV::CFile& file, const KV::CUnicodeString& text)
{
    std::string bytes;
    bytes.reserve(2 + 2 * static_cast<std::size_t>(text.Length()));
    bytes += '\xFF';
    bytes += '\xFE';
    for (int i = 0; i < text.Length(); ++i) {
        // The low byte goes first: 0x20AC is stored as AC 20.
        bytes += static_cast<char>(text[i] & 0xFF);
        bytes += static_cast<char>(text[i] >> 8);
    }
    file.Write(bytes.data(), static_cast<int>(bytes.size()));
}

KV::CUnicodeString GetSharedFilesFolder(const KV::CUnicodeString& key, const KV::CUnicodeString& defaultFolder)
{
    const KV::CUnicodeString programFolder = KV::GetModuleDrivePath();
    const KV::CUnicodeString iniPath = KV::FileSystem::MergeName(programFolder, u"SharedFiles.ini");
    KV::CUnicodeString value = KV::CIniFile(iniPath).GetString(u"Folders", key, defaultFolder);
    if (value.IsEmpty()) {
        return programFolder;
    }
    return KV::FileSystem::MergePath(programFolder, value);
}

void AlignRectHorizontally(int code, const KV::CRect& reference, KV::CRect& rect)
{
    switch (code) {
    case 0:
    case 4:
        rect.OffsetRect(reference.left - rect.left, 0);
        break;
    case 2:
        rect.OffsetRect(reference.right - rect.right, 0);
        break;
    case 6:
        // Moves the rectangle by the difference of the two centres. With a reference from 0 to 100
        // and a rectangle from 10 to 30, that is 50 - 20 = 30, giving 40 to 60.
        rect.OffsetRect((reference.left + reference.right) / 2 - (rect.left + rect.right) / 2, 0);
        break;
    default:
        KV_INTERNAL_ERROR();
    }
}

void AlignRectVertically(int code, const KV::CRect& reference, KV::CRect& rect)
{
    switch (code) {
    case 0:
        rect.OffsetRect(0, reference.top - rect.top);
        break;
    case 8:
        rect.OffsetRect(0, reference.bottom - rect.bottom);
        break;
    case 24:
        // The centres are halved separately in whole numbers, so odd sums can leave the result off
        // by a fraction of a pixel.
        rect.OffsetRect(0, (reference.top + reference.bottom) / 2 - (rect.top + rect.bottom) / 2);
        break;
    default:
        KV_INTERNAL_ERROR();
    }
}

void AlignRect(int horizontalCode, KV::CRect& rect, const KV::CRect& reference, int verticalCode)
{
    // Both codes are checked before the rectangle moves at all.
    KV::CRect moved = rect;
    AlignRectHorizontally(horizontalCode, reference, moved);
    AlignRectVertically(verticalCode, reference, moved);
    rect = moved;
}

void GetStringTextExtent(const KV::CUnicodeString& text, KV::CSize& size, HDC dc)
{
    SIZE extent {};
    if (GetTextExtentPoint32W(dc, text.Ptr(), text.Length(), &extent)) {
        size = KV::CSize(extent.cx, extent.cy);
    } else {
        size = KV::CSize(0, 0);
    }
}

void AnsiToUnicode(int byteCount, KV::CUnicodeString& result, const char* bytes)
{
    KV_ASSERT(byteCount >= 0 && (bytes != nullptr || byteCount == 0));
    // A null pointer passes the assertion only with a count of 0 and is replaced by an empty
    // literal, so the view never wraps a null pointer.
    result = KV::AnsiToUnicode(std::string_view(bytes == nullptr ? "" : bytes, static_cast<std::size_t>(byteCount)));
}
