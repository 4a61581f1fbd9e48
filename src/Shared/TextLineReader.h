#pragma once
// The lines of a text file, read in pieces of a few kilobytes: the one line
// reader of the program's text files. The text is UTF-16 in either byte
// order, or bytes that the caller decodes. Lines end in CR LF, LF or a lone
// CR; an odd last byte of UTF-16 is no character.
//
// A reader given a limit refuses a line of more bytes than the limit (its
// line end not counted) with the checked error
// "ERR_SH_TEXT_FILE_LINE_TOO_LONG" naming the file, the line (from 1) and
// the limit in megabytes, once it has read that far into the line: what it
// holds stays within the limit however long the line in the file is.
#include "kv/File.h"
#include "kv/String.h"

#include <cstddef>
#include <string>

class CTextLineReader {
public:
    enum TEncoding { E_Bytes, E_Utf16LittleEndian, E_Utf16BigEndian };

    // Reads the file from its current position; the file stays open and
    // the caller's while the reader is used. A limit of 0 bounds no line.
    explicit CTextLineReader(KV::CFile& file, std::size_t maxLineBytes = 0);

    void SetEncoding(TEncoding newEncoding) { encoding = newEncoding; }
    TEncoding GetEncoding() const { return encoding; }
    // The byte index bytes ahead of the reading position, or -1 beyond the
    // end of the file (a byte-order mark's test).
    int PeekByte(std::size_t index);
    // Passes over count bytes (fewer at the end of the file).
    void Skip(std::size_t count);
    // The next UTF-16 unit in the encoding's byte order, or -1 at the end.
    int NextUnit();

    // Empty line, then the next line of UTF-16 text into it; false at the end.
    bool ReadLine(KV::CUnicodeString& line);
    // Empty bytes, then the next line's bytes into them; false at the end.
    bool ReadLine(std::string& bytes);
    // The lines read so far.
    int LineCount() const { return lineCount; }

private:
    bool ensureBytes(std::size_t count);
    int peekUnit();
    // Refuses a line that has grown beyond the limit.
    void checkLength(std::size_t lineBytes) const;

    KV::CFile& file;
    std::size_t maxLineBytes;
    TEncoding encoding = E_Bytes;
    std::string buffer;
    std::size_t bufferPosition = 0;
    bool endOfFile = false;
    int lineCount = 0;
};
