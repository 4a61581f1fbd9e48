#pragma once
// The document holder: the import's one open PDF document. It opens the file
// at once through the reader made by name, and answers the library's first
// password request with the password it was given and declines the retries,
// so a wrong password ends the open with the library's error; there is no
// prompt.
#include "Import/PdfDocument.h"
#include "Import/PdfLibErrors.h"

namespace Import {

class CPDFDocumentHolder : public virtual KV::IObject, public IPDFPasswordCallback {
public:
    // Opens the file; a failed open raises and leaves no holder.
    CPDFDocumentHolder(const KV::CUnicodeString& path, const KV::CUnicodeString& password);

    // The open document; the pointer is the holder's. Opens it when needed.
    IPDFDocument* GetDocument();
    bool GetPassword(KV::CUnicodeString& password, int request, int retry) override;

private:
    KV::CUnicodeString path;
    KV::CUnicodeString password;
    KV::CPtr<IPDFDocument> document;
};

} // namespace Import
