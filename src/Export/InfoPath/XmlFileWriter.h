#pragma once
// The line writer of the InfoPath template files (CXmlFileWriter): one UTF-8
// file that starts with the byte-order mark and the XML declaration, with CR
// LF written before each line, so the file never ends with a line end.
//
// Lines are written as they are given: the writer escapes nothing. Callers
// put every computed text through XmlEscape before it goes into a line.
// Failures of the file are CFileException; opening twice, opening with an
// empty path or writing to a closed writer are internal errors.
#include "kv/File.h"
#include "kv/String.h"

#include <memory>
#include <string>

class CXmlFileWriter {
public:
    CXmlFileWriter() = default;
    // Closes the file when it is still open (without raising).
    ~CXmlFileWriter();
    CXmlFileWriter(const CXmlFileWriter&) = delete;
    CXmlFileWriter& operator=(const CXmlFileWriter&) = delete;

    // Creates the file (replacing one of that name), writes EF BB BF and
    // "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" without a line end.
    void Open(const KV::CUnicodeString& path);
    // The same into a file open for writing that its owner keeps (Close
    // closes it, its owner deletes it).
    void Open(KV::CFile& opened);
    // CR LF, then the UTF-8 form of the text.
    void WriteLine(const KV::CUnicodeString& text);
    void WriteLine(const char16_t* text) { WriteLine(KV::CUnicodeString(text)); }
    // The full path of the open file.
    KV::CUnicodeString GetFileName() const;
    // Writes what is buffered and closes the file.
    void Close();
    bool IsOpen() const { return file != nullptr; }

private:
    void flush();

    void begin();

    std::unique_ptr<KV::CFile> owned;
    KV::CFile* file = nullptr; // owned, or the owner's
    std::string buffer;
};

// The text with "&", "<", ">" and "\"" written as "&amp;", "&lt;", "&gt;" and
// "&quot;", fit for element text and for attribute values in double quotes.
KV::CUnicodeString XmlEscape(const KV::CUnicodeString& text);
