#pragma once
// The import of pages from a PDF file (40441 "Import from PDF"): the shell's
// side of the PDF importer (Import/PdfImporter.h), which reaches the
// document of the page view through the registration made here.

// Lets the PDF importer add and show pages of the shell's document.
void RegisterShellPdfImport();
