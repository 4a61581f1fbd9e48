// The entry points of the page-picture module (velmora_pdfrender.so): poppler
// and the libraries it pulls in are loaded only when a page picture is first
// drawn (PdfRender.h loads the module). The module sits beside the program;
// in the build tree the library also finds it where it was built.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Opens a document on the bytes, which must outlive it, with the password; the document, or null
// with the library's answer in result (PDFLIB_DAMAGED, PDFLIB_ENCRYPTED,
// PDFLIB_NOT_PERMITTED). result is PDFLIB_OK with a document.
void* VelmoraPdfRenderOpen(
    const char* bytes, std::size_t size, const char* password, std::size_t passwordSize, int* result);
void VelmoraPdfRenderClose(void* document);
// Draws a page as CPageRenderer::Render describes.
void VelmoraPdfRenderPage(void* document, int index, const double shownToOutput[6], int left, int top, int width,
    int height, int colorModel, int hints, std::uint8_t* buffer, std::size_t stride);
}

// The module's file name, and the names of its entry points.
#define VELMORA_PDFRENDER_MODULE "velmora_pdfrender.so"
#define VELMORA_PDFRENDER_OPEN "VelmoraPdfRenderOpen"
#define VELMORA_PDFRENDER_CLOSE "VelmoraPdfRenderClose"
#define VELMORA_PDFRENDER_PAGE "VelmoraPdfRenderPage"
