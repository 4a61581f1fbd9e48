#pragma once
// Text files in UTF-16 little-endian with a byte-order mark (0xFF 0xFE), read
// and written line by line. Lines end in CR LF when written; reading takes
// CR LF, LF and a lone CR as line ends.
#include "Shared/TextLineReader.h"
#include "kv/File.h"
#include "kv/String.h"

#include <cstdint>
#include <memory>
#include <string>

class CUnicodeTextFile {
public:
    enum TMode { M_Read = 0, M_Write = 1, M_Append = 2 };

    explicit CUnicodeTextFile(const KV::CUnicodeString& path);
    ~CUnicodeTextFile();
    CUnicodeTextFile(const CUnicodeTextFile&) = delete;
    CUnicodeTextFile& operator=(const CUnicodeTextFile&) = delete;

    // The mode is set before the first use (reading by default).
    void SetMode(int newMode);
    int GetMode() const { return mode; }
    bool IsOpen() const { return file != nullptr; }
    // The length of the file and the position of its reading in bytes (the
    // read-ahead counts as read); 0 while the file is not open.
    std::int64_t GetLength() const { return file != nullptr ? file->GetLength() : 0; }
    std::int64_t GetPosition() const { return file != nullptr ? file->GetPosition() : 0; }

    // Opens in the mode; the reading and writing operations call it on first use.
    // Reading refuses a file under 2 bytes or without the mark
    // (ERR_SH_NOT_UNICODE_TEXT_FILE) and one with the big-endian mark
    // (ERR_SH_UNICODE_REVERSE_BYTE_ORDER). Writing creates or empties the file and
    // writes the mark; appending keeps the content and writes the mark only into
    // an empty file.
    void Open();
    // Writes out what is pending and closes; the object may be opened again.
    void Close();

    // Empties line and reads the next line into it; false at the end of the file.
    bool ReadLine(KV::CUnicodeString& line);
    // Exactly count characters from the current position; fewer left in the file
    // is an end-of-file error.
    KV::CUnicodeString ReadChars(int count);
    // All remaining lines joined with one U+000A between two lines.
    KV::CUnicodeString ReadAll();
    // The text followed by the line end.
    void WriteLine(const KV::CUnicodeString& text);
    // The text alone.
    void Write(const KV::CUnicodeString& text);

private:
    void ensureOpen();
    void flushPending();

    KV::CUnicodeString path;
    int mode = M_Read;
    std::unique_ptr<KV::CFile> file;
    // The lines of the file (reading).
    std::unique_ptr<CTextLineReader> reader;
    static constexpr int BufferSize = 4096;
    std::string buffer; // pending bytes (writing)
};

// Whether the file starts with a UTF-16 byte-order mark in either byte order.
// A file that cannot be opened raises the foundation's file exception.
bool IsUnicodeTextFile(const KV::CUnicodeString& path);
