// The program's side of the library: loads its module on the first import and
// keeps it for the rest of the process, so that qpdf, lcms2, gnutls and the
// rest load only when a PDF file is read.
#include "pdflib/ModuleFiles.h"
#include "pdflib/PdfLib.h"
#include "pdflib/PdfLibModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace PdfLib {

namespace {

using TCreate = decltype(&VelmoraPdfLibCreate);

TCreate loadLibraryModule()
{
    std::string tried;
    if (void* handle = OpenModule(VELMORA_PDFLIB_MODULE, VELMORA_PDFLIB_BUILT, tried)) {
        if (auto create = reinterpret_cast<TCreate>(dlsym(handle, VELMORA_PDFLIB_CREATE))) {
            return create;
        }
        tried += "\n  a module without the entry point " VELMORA_PDFLIB_CREATE;
    }
    std::fprintf(stderr, "velmora: PDF files need the module " VELMORA_PDFLIB_MODULE
                         " beside the program, which could not be loaded:%s\n",
        tried.c_str());
    return nullptr;
}

} // namespace

std::unique_ptr<CPdfLibWrapper> LoadPdfLibrary()
{
    // Tried once: a missing module stays missing for the process.
    static const TCreate create = loadLibraryModule();
    return std::unique_ptr<CPdfLibWrapper>(create != nullptr ? create() : nullptr);
}

} // namespace PdfLib
