#pragma once
// A record source over a delimited text file in UTF-8 (with or without its
// byte-order mark) or UTF-16 (either byte order, with its mark): its first
// line names the columns, every further line is one record.
//
// The header line decides the separator: the first TAB, ";" or "," in it
// outside double quotes; a header without one has a single column and lines
// are not split. Only that separator splits the records, so a file separated
// by ";" keeps a decimal comma ("12,5") whole. Inside double quotes a
// separator separates nothing; a field enclosed in double quotes loses them
// (every enclosing pair; doubled quotes inside stay doubled). Consecutive
// separators give empty fields, a separator as the last character of a line
// adds no field after it.
#include "DatabaseReader.h"

#include <memory>

class CRecordTextFile;

class CTextDatabaseReader : public IDatabaseReader {
public:
    CTextDatabaseReader();
    ~CTextDatabaseReader() override;

    bool ChooseSource(HWND parent, KV::CUnicodeString& source) override;
    // Reads the header line; a line that is neither UTF-8 nor UTF-16 is
    // refused with "ERR_SH_TEXT_FILE_LINE_NOT_UNICODE" naming it, here or
    // when ReadNextRecord reaches it.
    bool Open(const KV::CUnicodeString& source) override;
    void Close() override;
    bool IsOpen() const override;
    const KV::CArray<KV::CUnicodeString>& GetColumns() const override { return columns; }
    bool ReadNextRecord(KV::CArray<KV::CUnicodeString>& values) override;
    // Bytes of the file, 0 when closed.
    std::int64_t GetProgressTotal() override;
    std::int64_t GetProgressPosition() override;
    // More than 500 bytes.
    bool IsLarge() override { return GetProgressTotal() > 500; }

    // The separator a header line uses (0: none).
    static char16_t FindSeparator(const KV::CUnicodeString& header);
    // The fields of a line split at the separator (0: the whole line is one
    // field; an empty line has none), their enclosing quotes stripped.
    static KV::CArray<KV::CUnicodeString> SplitLine(const KV::CUnicodeString& line, char16_t separator);

private:
    std::unique_ptr<CRecordTextFile> file;
    KV::CArray<KV::CUnicodeString> columns;
    char16_t separator = 0;
};
