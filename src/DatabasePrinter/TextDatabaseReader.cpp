/*
 * Reads a delimited text file as a table: the header line gives the separator and the column
 * names, and each later line becomes one record. Open must come before ReadNextRecord, because it
 * fixes the separator and the number of columns by which the records are cut. ChooseSource only
 * asks for a path and opens nothing; it and Open share the remembered folder setting. The line
 * reading and the progress figures come from the text file object, which exists only while the
 * source is open.
 */
#include "TextDatabaseReader.h"

#include "DatabasePrinter/RecordTextFile.h"

#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"
#include "kv/Setup.h"

namespace {

const KV::CMessage MsgCsvFileFormatName("MSG_VM_CSV_FILE_FORMAT_NAME");
const KV::CMessage MsgTxtFileFormatName("MSG_VM_TXT_FILE_FORMAT_NAME");
const KV::CMessage MsgOpenDialogTitle("MSG_VM_PRINT_DATABASE_FILE_OPEN_DIALOG_TITLE");

// The folder of the last text source.
KV::CSetup<KV::CUnicodeString>& databaseFolder()
{
    static KV::CSetup<KV::CUnicodeString> setting(u"Database", u"DatabaseFolder", KV::CUnicodeString());
    return setting;
}

bool isSeparatorCandidate(char16_t ch)
{
    return ch == u'\t' || ch == u';' || ch == u',';
}

KV::CUnicodeString stripQuotes(KV::CUnicodeString field)
{
    // Strips pair by pair, so two enclosing pairs both go; a lone quote has length 1 and stays,
    // and an empty quoted field ends as an empty string.
    while (field.Length() >= 2 && field[0] == u'"' && field[field.Length() - 1] == u'"') {
        field = field.Mid(1, field.Length() - 2);
    }
    return field;
}

} // namespace

CTextDatabaseReader::CTextDatabaseReader() = default;

CTextDatabaseReader::~CTextDatabaseReader()
{
    Close();
}

bool CTextDatabaseReader::ChooseSource(HWND parent, KV::CUnicodeString& source)
{
    source.Empty();
    IDatabaseSourceChooser* chooser = GetDatabaseSourceChooser();
    if (chooser == nullptr) {
        return false;
    }
    KV::CUnicodeString folder = databaseFolder().Get();
    // A remembered folder that has since gone is not offered again; the documents folder takes its
    // place.
    if (folder.IsEmpty() || !KV::FileSystem::AccessDir(folder)) {
        try {
            folder = KV::FileSystem::GetSpecialFolder(KV::FileSystem::SF_Documents, false);
        } catch (const KV::CFileException&) {
            folder.Empty(); // the desktop names no documents folder: the dialog's own start
        }
    }
    KV::CArray<CSourceFileType> types;
    types.Add(CSourceFileType{MsgCsvFileFormatName.UnicodeStr(), KV::CUnicodeString(u"csv")});
    types.Add(CSourceFileType{MsgTxtFileFormatName.UnicodeStr(), KV::CUnicodeString(u"txt")});
    KV::CUnicodeString path;
    if (!chooser->ChooseTextFile(parent, MsgOpenDialogTitle.UnicodeStr(), types, folder, path)) {
        return false;
    }
    source = path;
    databaseFolder().Set(KV::FileSystem::GetDrivePath(path));
    return true;
}

bool CTextDatabaseReader::Open(const KV::CUnicodeString& source)
{
    databaseFolder().Set(KV::FileSystem::GetPath(source));
    KV_ASSERT(file == nullptr);
    columns.DeleteAll();
    separator = 0;
    try {
        file = std::make_unique<CRecordTextFile>(source);
        file->Open();
        KV::CUnicodeString header;
        if (file->ReadLine(header)) {
            separator = FindSeparator(header);
            columns = SplitLine(header, separator);
        }
    } catch (...) {
        // A failed open or an unreadable header must not leave the reader half open, or the
        // assertion above would fail at the next Open.
        Close();
        throw;
    }
    return true;
}

void CTextDatabaseReader::Close()
{
    if (file != nullptr) {
        // The member is emptied before the file is closed, so IsOpen is already false even if
        // closing throws.
        std::unique_ptr<CRecordTextFile> closing = std::move(file);
        closing->Close();
    }
}

bool CTextDatabaseReader::IsOpen() const
{
    return file != nullptr;
}

bool CTextDatabaseReader::ReadNextRecord(KV::CArray<KV::CUnicodeString>& values)
{
    values.DeleteAll();
    KV_ASSERT(file != nullptr);
    KV::CUnicodeString line;
    if (!file->ReadLine(line)) {
        return false;
    }
    values = SplitLine(line, separator);
    const int oldSize = values.Size();
    // Each record gets exactly as many values as there are columns: with three columns "a;b" gives
    // "a", "b" and an empty value, and a fourth field is cut off. An empty line is a record of
    // empty values, not the end.
    values.SetSize(columns.Size());
    for (int i = oldSize; i < values.Size(); ++i) {
        values[i].Empty();
    }
    return true;
}

std::int64_t CTextDatabaseReader::GetProgressTotal()
{
    return file != nullptr ? file->GetLength() : 0;
}

std::int64_t CTextDatabaseReader::GetProgressPosition()
{
    return file != nullptr ? file->GetPosition() : 0;
}

char16_t CTextDatabaseReader::FindSeparator(const KV::CUnicodeString& header)
{
    bool quoted = false;
    for (int i = 0; i < header.Length(); ++i) {
        if (header[i] == u'"') {
            quoted = !quoted;
        } else if (!quoted && isSeparatorCandidate(header[i])) {
            return header[i];
        }
    }
    return 0;
}

KV::CArray<KV::CUnicodeString> CTextDatabaseReader::SplitLine(const KV::CUnicodeString& line, char16_t separator)
{
    KV::CArray<KV::CUnicodeString> fields;
    const int n = line.Length();
    int start = 0;
    bool quoted = false;
    for (int i = 0; i < n; ++i) {
        const char16_t ch = line[i];
        if (!quoted && separator != 0 && ch == separator) {
            fields.Add(stripQuotes(line.Mid(start, i - start)));
            // With "a;;b" the starts are 0, 2 and 3, which gives "a", an empty field and "b".
            start = i + 1;
        } else if (i == n - 1) {
            // The last character closes the field even inside an open quote, so an unbalanced
            // quote loses no text.
            fields.Add(stripQuotes(line.Mid(start, i + 1 - start)));
            start = i + 1;
        } else if (ch == u'"') {
            quoted = !quoted;
        }
    }
    return fields;
}
