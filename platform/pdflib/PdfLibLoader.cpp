// The program's side of the library: loads its module on the first import and
// keeps it for the rest of the process, so that qpdf, lcms2, gnutls and the
// rest load only when a PDF file is read.
#include "pdflib/ModuleFiles.h"
#include "pdflib/PdfLib.h"
#include "pdflib/PdfLibModule.h"

namespace PdfLib {

namespace {

using TCreate = decltype(&VelmoraPdfLibCreate);

TCreate loadLibraryModule()
{
    return reinterpret_cast<TCreate>(
        OpenModuleEntry(VELMORA_PDFLIB_MODULE, VELMORA_PDFLIB_CREATE, "PDF files"));
}

} // namespace

std::unique_ptr<CPdfLibWrapper> LoadPdfLibrary()
{
    // Tried once: a missing module stays missing for the process.
    static const TCreate create = loadLibraryModule();
    return std::unique_ptr<CPdfLibWrapper>(create != nullptr ? create() : nullptr);
}

} // namespace PdfLib
