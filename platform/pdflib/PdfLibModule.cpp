// The entry point of the library's module (PdfLibModule.h).
#include "pdflib/PdfLibModule.h"

#include "pdflib/PdfLibQpdf.h"

extern "C" __attribute__((visibility("default"))) PdfLib::CPdfLibWrapper* VelmoraPdfLibCreate()
{
    return new PdfLib::CQpdfLibrary;
}
