// Page pictures of the PDF library, drawn by poppler from the bytes of the
// open document. poppler lives in a module loaded on the first page picture
// (PdfRenderModule.h); poppler's headers stay in the module's source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace PdfLib {

class CPageRenderer {
public:
    // The bytes stay the caller's and must outlive the renderer.
    CPageRenderer();
    ~CPageRenderer();
    CPageRenderer(const CPageRenderer&) = delete;
    CPageRenderer& operator=(const CPageRenderer&) = delete;

    // A library answer: PDFLIB_OK, PDFLIB_DAMAGED when poppler cannot read the
    // bytes, PDFLIB_ENCRYPTED when the password does not open them,
    // PDFLIB_CANNOT_INIT when the page-picture module cannot be loaded (what
    // was missing is written to the standard error).
    int Open(const char* bytes, std::size_t size, const std::string& password);

    // Draws the page of that index into the buffer. shownToOutput maps the
    // page as shown (points, y downwards, the top left corner at the origin,
    // as the alternate page matrix gives it) to output pixels (a, b, c, d, e, f
    // of x' = a x + c y + e, y' = b x + d y + f). The buffer holds the output
    // pixels [left, left + width) x [top, top + height), rows top down, each
    // stride bytes, in the colour model's form; pixels outside the page are
    // not written. hints: bit 1 smooth lines and fills, 2 smooth text, 4 text
    // hinting.
    void Render(int index, const double shownToOutput[6], int left, int top, int width, int height, int colorModel,
        int hints, std::uint8_t* buffer, std::size_t stride);

private:
    void* document = nullptr; // the module's
};

} // namespace PdfLib
