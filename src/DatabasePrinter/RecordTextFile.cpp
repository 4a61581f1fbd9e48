// The lines of a delimited text source (RecordTextFile.h).
#include "DatabasePrinter/RecordTextFile.h"

#include "kv/Errors.h"

namespace {

const KV::CError ErrTextFileLineNotUnicode("ERR_SH_TEXT_FILE_LINE_NOT_UNICODE");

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
    file = std::make_unique<KV::CFile>(path, KV::CFile::OM_Read);
    reader = std::make_unique<CTextLineReader>(*file, RecordTextFileLineLimit);
    // UTF-8 holds unless a byte order mark says otherwise: FF FE means little-endian UTF-16 and FE
    // FF big-endian. The mark is skipped, or it would become part of the first line's text.
    encoding = E_Utf8;
    if (reader->PeekByte(0) == 0xFF && reader->PeekByte(1) == 0xFE) {
        encoding = E_Utf16LittleEndian;
        reader->SetEncoding(CTextLineReader::E_Utf16LittleEndian);
        reader->Skip(2);
    } else if (reader->PeekByte(0) == 0xFE && reader->PeekByte(1) == 0xFF) {
        encoding = E_Utf16BigEndian;
        reader->SetEncoding(CTextLineReader::E_Utf16BigEndian);
        reader->Skip(2);
    } else if (reader->PeekByte(0) == 0xEF && reader->PeekByte(1) == 0xBB && reader->PeekByte(2) == 0xBF) {
        reader->Skip(3);
    }
}

void CRecordTextFile::Close()
{
    if (!IsOpen()) {
        return;
    }
    // The member is emptied before the file is closed, so a failing Close does not leave it set.
    // The reader works on the file and is therefore released while the file still exists.
    std::unique_ptr<KV::CFile> closing = std::move(file);
    reader.reset();
    closing->Close();
}

bool CRecordTextFile::ReadLine(KV::CUnicodeString& line)
{
    KV_ASSERT(IsOpen());
    // Emptied first so that the end of a UTF-8 file leaves no text of the previous line behind.
    line.Empty();
    return encoding == E_Utf8 ? readUtf8Line(line) : reader->ReadLine(line);
}

// Reads the line as raw bytes and checks them before converting, so that a line in another
// encoding raises an error with the path and line number.
bool CRecordTextFile::readUtf8Line(KV::CUnicodeString& line)
{
    std::string bytes;
    if (!reader->ReadLine(bytes)) {
        return false;
    }
    // No text line holds a zero byte: one is UTF-16 without its mark.
    if (!KV::IsValidUtf8(bytes) || bytes.find('\0') != std::string::npos) {
        KV::GenerateCheck(ErrTextFileLineNotUnicode, path, KV::UnicodeStr(reader->LineCount()));
    }
    line = KV::CUnicodeString::FromUtf8(bytes);
    return true;
}
