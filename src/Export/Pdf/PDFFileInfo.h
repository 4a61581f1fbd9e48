#pragma once
// The document information dictionary: author, creator, producer, title,
// subject and keywords, and the creation and modification date.
//
// The texts start empty. Each is written as a literal string with "(", ")" and
// "\" escaped when it is ASCII, else as a UTF-16BE hexadecimal string with its
// byte order mark, so that readers show it unchanged. The date is the local
// time of the system-information source, taken when the object is written,
// unless the setting "PDFDontWriteCreationTime" under "Export" is on.
#include "Shared/PDFExport/PDFDataTree.h"

#include "kv/String.h"
#include "kv/Time.h"

#include <optional>

class CPDFFileInfo : public CPDFData {
public:
    enum TEntry { E_Author, E_Creator, E_Producer, E_Title, E_Subject, E_Keywords, E_Count };

    using CPDFData::CPDFData;

    void SetEntry(TEntry entry, const KV::CUnicodeString& text);
    const KV::CUnicodeString& GetEntry(TEntry entry) const { return entries[entry]; }
    // The local time the dates are written with, taken at the first ask and
    // kept: the XMP metadata of a PDF/A file must give the same dates.
    KV::CTime GetDateTime() const;

    // One number; a node with children is an internal error.
    void Number(int& counter) override;
    // Written once; children are an internal error.
    void Write(KV::CFile* source, int& offset) override;
    void WriteType() override { WriteNameEntry("Type", "FileInfo"); }
    int GetKind() const override { return PNK_FileInfo; }

private:
    void writeString(const KV::CUnicodeString& text);

    KV::CUnicodeString entries[E_Count];
    mutable std::optional<KV::CTime> dateTime;
};
