// A program of the kind the editor is (no test program's mark), for the
// module test: it asks for the PDF library's module as the import does and
// answers 0 when it was loaded, 3 when not.
#include "pdflib/PdfLib.h"

int main()
{
    return PdfLib::LoadPdfLibrary() != nullptr ? 0 : 3;
}
