// The page model's collections and its plain classes: see PdfAuxData.h.
#include "Import/PdfAuxData.h"

namespace Import {

// Constructs the page model's plain objects from given values, and the empty collections that are
// filled later through Add.
CPdfDocumentVectorImageImpl::CPdfDocumentVectorImageImpl(std::uint32_t paintBits, IDocumentGrState* grState,
    KV::CArray<TDocumentPathSegment> segments)
    : grState(grState), segments(std::move(segments))
{
    SetAttributes(0, paintBits);
}

void CPdfDocumentVectorImageImpl::GetSegments(KV::CArray<TDocumentPathSegment>& result) const
{
    // Assignment drops whatever the caller's array held and leaves the stored segments unchanged.
    result = segments;
}

CDocumentTextRunValues::CDocumentTextRunValues(const KV::CRect& rect, IDocumentFont* font, const rational64& fontSize,
    IDocumentGrState* grState, const KV::CUnicodeString& text)
    : rect(rect), font(font), fontSize(fontSize), grState(grState)
{
    // Each unit of text becomes one character, so GetCharCount equals text.Length().
    for (int i = 0; i < text.Length(); ++i) {
        chars.Add(static_cast<TDocumentChar>(text[i]));
    }
}

CDocumentTextBlockValues::CDocumentTextBlockValues()
    : runs(new CPdfObjectsArrayImpl<IDocumentTextRun, IDocumentTextRuns>())
{
}

// The building constructor delegates here first, so the collections exist before its page walk
// adds to them.
CPdfDocumentAuxDataImpl::CPdfDocumentAuxDataImpl()
    : vectorImages(new CVectorImages()), textBlocks(new CTextBlocks()), textFields(new CAnnotations()),
      checkBoxes(new CAnnotations())
{
}

} // namespace Import
