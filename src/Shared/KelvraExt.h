#pragma once
// Helpers on top of the foundation library: reading a whole text file whatever
// its encoding, splitting a text into lines, writing a string as a UTF-16 file,
// finding a configured folder in the shared-files ini file, aligning one
// rectangle to another, and converting narrow text.
#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/String.h"
#include "win/WinTypes.h"

namespace KV {
class CFile;
}

// The whole content of a text file. A UTF-16 file is known by its byte-order mark
// (either byte order); a file that starts with the UTF-8 mark is UTF-8; any other
// file is narrow text, read as UTF-8 when it is valid UTF-8 and as Windows-1252
// otherwise. Zero characters become blanks. Open and read failures raise the
// foundation's file exceptions.
KV::CUnicodeString ReadTextFile(const KV::CUnicodeString& path);
// ReadTextFile, then SplitLines.
void ReadTextFileLines(const KV::CUnicodeString& path, KV::CArray<KV::CUnicodeString>& lines);
// Empties lines and fills it with the lines of the text. Breaks are LF, VT, FF,
// CR, U+2028 and U+2029, CR LF counting as one; a text ending with a break has
// no empty last line, an empty text has no lines.
void SplitLines(const char16_t* text, int length, KV::CArray<KV::CUnicodeString>& lines);
// Creates the file and writes the mark 0xFF 0xFE and the text in UTF-16LE.
void WriteUnicodeTextToFile(const KV::CUnicodeString& path, const KV::CUnicodeString& text);
// The same into an open file, at its position.
void WriteUnicodeTextToFile(KV::CFile& file, const KV::CUnicodeString& text);

// The folder configured under key in section "Folders" of "SharedFiles.ini" in
// the program's folder (or defaultFolder when the key is missing), taken
// relative to the program's folder; the program's folder when that is empty.
KV::CUnicodeString GetSharedFilesFolder(const KV::CUnicodeString& key, const KV::CUnicodeString& defaultFolder);

// Alignment codes. Horizontal: 0 and 4 left, 2 right, 6 centre; vertical: 0 top,
// 8 bottom, 24 centre. The rectangle keeps its size and moves relative to the
// reference; an unknown code is an internal error and leaves it as it was.
void AlignRectHorizontally(int code, const KV::CRect& reference, KV::CRect& rect);
void AlignRectVertically(int code, const KV::CRect& reference, KV::CRect& rect);
void AlignRect(int horizontalCode, KV::CRect& rect, const KV::CRect& reference, int verticalCode);

// The width and height of the text in the device context's current font; both
// 0 when the context cannot measure it.
void GetStringTextExtent(const KV::CUnicodeString& text, KV::CSize& size, HDC dc);

// Narrow text of byteCount bytes in the system's code page (UTF-8 when valid,
// else Windows-1252) as a wide string.
void AnsiToUnicode(int byteCount, KV::CUnicodeString& result, const char* bytes);
