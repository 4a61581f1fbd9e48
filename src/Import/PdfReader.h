#pragma once
// The PDF reader: the entry to the PDF model, created by the object name
// "Import.PdfReader". It loads and unloads the library, tells PDF files by
// their header, and opens a file as a document, through a private temporary
// copy when the library cannot read the path itself. Each operation runs under
// a document context that carries only the path it was given.
#include "Import/PdfDocument.h"
#include "Import/PdfLibErrors.h"

#include <exception>

namespace Import {

class IPDFReader : public virtual KV::IObject {
public:
    // Whether the library is there to be used (it is linked in).
    virtual bool IsAvailable() = 0;
    virtual void Initialize() = 0;
    virtual void Terminate() = 0;
    // Whether one of the first 1024 bytes starts a PDF header ("%PDF-", or the
    // "%!PS-Adobe-N.N" form followed by "PDF-"). An unreadable file raises the
    // file exception.
    virtual bool IsPDFFile(const KV::CUnicodeString& path) = 0;
    // Never null; failures raise. The callback may be null.
    virtual KV::CPtr<IPDFDocument> Open(const KV::CUnicodeString& path, IPDFPasswordCallback* callback) = 0;
    // 0 cannot initialise, 1 invalid file, 2 encrypted or not permitted, 3 other.
    virtual int ErrorKind(const std::exception& exception) = 0;
    virtual bool IsMemoryUsageHigh() = 0;
};

class CPDFReaderImpl : public IPDFReader {
public:
    bool IsAvailable() override;
    void Initialize() override;
    void Terminate() override;
    bool IsPDFFile(const KV::CUnicodeString& path) override;
    KV::CPtr<IPDFDocument> Open(const KV::CUnicodeString& path, IPDFPasswordCallback* callback) override;
    int ErrorKind(const std::exception& exception) override;
    bool IsMemoryUsageHigh() override;

    // Whether a path survives the trip to the library's narrow text and back
    // (code page 0, UTF-8 here: it fails for paths that are not valid UTF-8).
    // Paths that do not are opened through a copy. Tests put their own test
    // in place; null restores the real one.
    using TPathRoundTrip = bool (*)(const KV::CUnicodeString& path);
    static void SetPathRoundTrip(TPathRoundTrip test);
    static bool PathSurvivesRoundTrip(const KV::CUnicodeString& path);

    // The header test over bytes already read.
    static bool HasPdfHeader(const char* bytes, int count);
};

// Registers the reader under "Import.PdfReader" (once; later calls do nothing).
void RegisterPdfReaderClass();

// Copies a file into a new temporary file "tmpXXXXXX.tmp" in the temporary
// folder, created with mkstemps (mode 0600) and written through that
// descriptor, so no other user can take or read the name in between. Returns
// its path; raises the file exception, leaving no copy, when it fails.
KV::CUnicodeString CopyToPrivateTempFile(const KV::CUnicodeString& path);

} // namespace Import
