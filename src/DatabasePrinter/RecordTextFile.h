#pragma once
// The lines of a delimited text source, in the encodings text files have on
// a desktop: UTF-8 with or without its byte-order mark (EF BB BF), or UTF-16
// in either byte order with its mark (FF FE, FE FF). The mark decides; a file
// without one is UTF-8. Lines end in CR LF, LF or a lone CR.
//
// A UTF-8 line that is not valid UTF-8 (Latin-1 bytes, say, or the zero bytes
// of UTF-16 without a mark) is refused when it is read, with the checked error
// "ERR_SH_TEXT_FILE_LINE_NOT_UNICODE" naming the file and the line (from 1).
// UTF-16 units are taken as they are; an odd last byte is no character.
//
// A line of more than RecordTextFileLineLimit bytes is refused with
// "ERR_SH_TEXT_FILE_LINE_TOO_LONG" naming the file and the line: no record
// holds that much, and a file without line ends (a device, a damaged file)
// would otherwise be read whole into memory as one line.
#include "Shared/TextLineReader.h"
#include "kv/File.h"
#include "kv/String.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

inline constexpr std::size_t RecordTextFileLineLimit = 1024 * 1024;

class CRecordTextFile {
public:
    enum TEncoding { E_Utf8, E_Utf16LittleEndian, E_Utf16BigEndian };

    explicit CRecordTextFile(const KV::CUnicodeString& path);
    ~CRecordTextFile();
    CRecordTextFile(const CRecordTextFile&) = delete;
    CRecordTextFile& operator=(const CRecordTextFile&) = delete;

    // Opens for reading and takes the encoding from the mark; the file
    // errors of the foundation library pass on.
    void Open();
    void Close();
    bool IsOpen() const { return file != nullptr; }
    TEncoding GetEncoding() const { return encoding; }
    // The file's length and the position of its reading in bytes (the
    // read-ahead counts as read); 0 while closed.
    std::int64_t GetLength() const { return file != nullptr ? file->GetLength() : 0; }
    std::int64_t GetPosition() const { return file != nullptr ? file->GetPosition() : 0; }

    // Empties line and reads the next line into it; false at the end.
    bool ReadLine(KV::CUnicodeString& line);

private:
    bool readUtf8Line(KV::CUnicodeString& line);

    KV::CUnicodeString path;
    std::unique_ptr<KV::CFile> file;
    std::unique_ptr<CTextLineReader> reader;
    TEncoding encoding = E_Utf8;
};
