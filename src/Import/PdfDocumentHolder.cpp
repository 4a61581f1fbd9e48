// The document holder: see PdfDocumentHolder.h.
#include "Import/PdfDocumentHolder.h"

#include "Import/PdfFont.h"
#include "Import/PdfReader.h"
#include "Import/PdfTextRun.h"
#include "kv/Memory.h"

namespace Import {

// Opens the PDF from the constructor and keeps it, so later GetDocument calls hand back the same
// document. The holder passes itself to the reader as the password callback, which means path and
// password must be set before the constructor body runs.
CPDFDocumentHolder::CPDFDocumentHolder(const KV::CUnicodeString& path, const KV::CUnicodeString& password)
    : path(path), password(password)
{
    GetDocument();
}

IPDFDocument* CPDFDocumentHolder::GetDocument()
{
    if (document) {
        return document.Ptr();
    }
    // The document records the allocator current at its birth: the default.
    KV::CMemoryManagerSwitcher defaultAllocator(nullptr);
    // The registration must come before CreateObject, which looks the reader up by its name.
    RegisterPdfReaderClass();
    RegisterPdfFontCreator();
    RegisterPdfTextRuns();
    KV::CPtr<IPDFReader> reader = KV::CreateObject<IPDFReader>(u"Import.PdfReader");
    document = reader->Open(path, this);
    return document.Ptr();
}

bool CPDFDocumentHolder::GetPassword(KV::CUnicodeString& answer, int, int retry)
{
    if (retry != 0) {
        return false;
    }
    answer = password;
    return true;
}

} // namespace Import
