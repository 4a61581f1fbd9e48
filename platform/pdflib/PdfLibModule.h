// The entry point of the library's module (velmora_pdflib.so): the library
// with qpdf, lcms2 and what they pull in (gnutls among them) is loaded when
// the import first needs it (LoadPdfLibrary, PdfLib.h). The module sits
// beside the program; in the build tree it is also found where it was built.
#pragma once

namespace PdfLib {
class CPdfLibWrapper;
}

extern "C" {
// A new library, which the caller deletes (through its virtual destructor,
// whose code is the module's).
PdfLib::CPdfLibWrapper* VelmoraPdfLibCreate();
}

// The module's file name, and the name of its entry point.
#define VELMORA_PDFLIB_MODULE "velmora_pdflib.so"
#define VELMORA_PDFLIB_CREATE "VelmoraPdfLibCreate"
