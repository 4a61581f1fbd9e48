/*
 * Reads or writes UTF-16 text through one file object whose mode is fixed while it is open. The
 * reading and writing calls open the file on first use. Reading goes through a line reader created
 * once the byte-order mark is accepted; writing collects bytes in a buffer that reaches the file
 * when it has grown large enough and again in Close. An owner who needs to know that the last
 * bytes were written must call Close, since the destructor drops standard exceptions.
 */
#include "UnicodeTextFile.h"

#include "kv/Errors.h"

namespace {

const KV::CError ErrNotUnicodeTextFile("ERR_SH_NOT_UNICODE_TEXT_FILE");
const KV::CError ErrUnicodeReverseByteOrder("ERR_SH_UNICODE_REVERSE_BYTE_ORDER");

} // namespace

CUnicodeTextFile::CUnicodeTextFile(const KV::CUnicodeString& path) : path(path) {}

CUnicodeTextFile::~CUnicodeTextFile()
{
    try {
        Close();
    } catch (const std::exception&) {
        // A destructor cannot report; Close() called by the owner does.
    }
}

void CUnicodeTextFile::SetMode(int newMode)
{
    KV_ASSERT(newMode >= M_Read && newMode <= M_Append);
    KV_ASSERT(!IsOpen());
    mode = newMode;
}

void CUnicodeTextFile::Open()
{
    KV_ASSERT(!IsOpen());
    KV_ASSERT(mode >= M_Read && mode <= M_Append);
    // An earlier Close whose write threw leaves its bytes here; they must not run into the new
    // file.
    buffer.clear();
    switch (mode) {
    case M_Read: {
        auto opened = std::make_unique<KV::CFile>(path, KV::CFile::OM_Read);
        unsigned char mark[2] = {0, 0};
        if (opened->GetLength() < 2 || opened->Read(mark, 2) != 2) {
            KV::GenerateCheck(ErrNotUnicodeTextFile, path);
        }
        if (mark[0] == 0xFE && mark[1] == 0xFF) {
            KV::GenerateCheck(ErrUnicodeReverseByteOrder, path);
        }
        if (mark[0] != 0xFF || mark[1] != 0xFE) {
            KV::GenerateCheck(ErrNotUnicodeTextFile, path);
        }
        // Handed over only after the mark checks, so a refused file leaves the object not open.
        file = std::move(opened);
        reader = std::make_unique<CTextLineReader>(*file);
        reader->SetEncoding(CTextLineReader::E_Utf16LittleEndian);
        break;
    }
    case M_Write:
        file = std::make_unique<KV::CFile>(path, KV::CFile::OM_Write | KV::CFile::OM_Create);
        // The mark waits in the buffer like text, so a file closed without any text still gets it.
        buffer = "\xFF\xFE";
        break;
    case M_Append:
        file = std::make_unique<KV::CFile>(path, KV::CFile::OM_Write | KV::CFile::OM_Append);
        file->Seek(0, KV::CFile::SO_End);
        if (file->GetLength() == 0) {
            buffer = "\xFF\xFE";
        }
        break;
    }
}

void CUnicodeTextFile::Close()
{
    if (!IsOpen()) {
        return;
    }
    // Taken out of the member first, so the object counts as closed even when the write below
    // throws.
    std::unique_ptr<KV::CFile> closing = std::move(file);
    if (mode != M_Read && !buffer.empty()) {
        closing->Write(buffer.data(), static_cast<int>(buffer.size()));
    }
    buffer.clear();
    reader.reset();
    closing->Close();
}

void CUnicodeTextFile::ensureOpen()
{
    if (!IsOpen()) {
        Open();
    }
}

bool CUnicodeTextFile::ReadLine(KV::CUnicodeString& line)
{
    KV_ASSERT(mode == M_Read);
    ensureOpen();
    return reader->ReadLine(line);
}

KV::CUnicodeString CUnicodeTextFile::ReadChars(int count)
{
    KV_ASSERT(mode == M_Read);
    KV_ASSERT(count >= 0);
    ensureOpen();
    KV::CUnicodeString text;
    for (int i = 0; i < count; ++i) {
        const int unit = reader->NextUnit();
        if (unit < 0) {
            KV::ThrowFileException(KV::FE_EndOfFile, path);
        }
        text += static_cast<char16_t>(unit);
    }
    return text;
}

KV::CUnicodeString CUnicodeTextFile::ReadAll()
{
    KV::CUnicodeString all;
    KV::CUnicodeString line;
    bool first = true;
    while (ReadLine(line)) {
        // A flag rather than a test for empty text: an empty first line followed by "a" must give
        // "\na".
        if (!first) {
            all += u'\n';
        }
        all += line;
        first = false;
    }
    return all;
}

void CUnicodeTextFile::flushPending()
{
    // Checked once per Write, so a long text is buffered whole first. In a new file the 2 mark
    // bytes and 2047 UTF-16 units make 4096 and trigger the write.
    if (buffer.size() >= BufferSize) {
        file->Write(buffer.data(), static_cast<int>(buffer.size()));
        buffer.clear();
    }
}

void CUnicodeTextFile::Write(const KV::CUnicodeString& text)
{
    KV_ASSERT(mode == M_Write || mode == M_Append);
    ensureOpen();
    for (int i = 0; i < text.Length(); ++i) {
        // Low byte first: U+20AC becomes AC 20.
        buffer += static_cast<char>(text[i] & 0xFF);
        buffer += static_cast<char>(text[i] >> 8);
    }
    flushPending();
}

void CUnicodeTextFile::WriteLine(const KV::CUnicodeString& text)
{
    Write(text);
    Write(u"\r\n");
}

bool IsUnicodeTextFile(const KV::CUnicodeString& path)
{
    KV::CFile file(path, KV::CFile::OM_Read);
    unsigned char mark[2] = {0, 0};
    const int got = file.Read(mark, 2);
    file.Close();
    // True for the reversed mark too, which Open refuses in reading mode; a file under 2 bytes
    // gives false.
    return got == 2 && ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF));
}
