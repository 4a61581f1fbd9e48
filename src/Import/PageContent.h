#pragma once
// A page's content and its elements: the list (CPDEContentImpl) of images,
// shadings, paths, forms, marked-content places and containers in drawing
// order (text elements are the text layer's), each wrapping one library
// handle. Contents and elements are made only through the object cache.
//
// Every operation that calls the library makes the element's document
// context current and restores the previous one on every exit.
#include "Import/PageElements.h"

namespace Import {

// The list of a page's, form's or marked-content sequence's elements.
class CPDEContentImpl : public IPDEContent, public CPDEObjectHolder {
public:
    // Reads every element through the object cache (elements of ignored types
    // are skipped); owner is handed on to each.
    CPDEContentImpl(CCosObj owner, IDocContext* context, THandle content);

    int GetCount() const override { return elements.Size(); }
    IPDEElement* GetAt(int index) const override { return elements[index].Ptr(); }
    // Computed on first call, then kept. Forms drawn inside themselves raise
    // ERR_EN_BAD_PDF_OBJECT (from their GetContent).
    CPDEContentSummary GetSummary() override;

    // The summary's resolution chosen from the largest image resolution
    // found (0 for none) and the flags (1: only images, 2: text).
    static rational64 ChooseResolution(const rational64& largest, int flags);

private:
    KV::CArray<KV::CPtr<IPDEElement>> elements;
    CPDEContentSummary summary;
    bool summaryComputed = false;
};

// The object cache's content creator.
KV::CPtr<IPDEContent> CreatePDEContent(CCosObj owner, IDocContext* context, THandle content);

class CPDEImageImpl : public CPDEElementImpl<IPDEImage> {
public:
    using CPDEElementImpl::CPDEElementImpl;
    CPDEImageAttributes GetAttributes() const override;
    int GetColorSpaceFamily() const override;
    int GetComponentCount() const override;
    KV::CPtr<IPDEImage> GetLinkedImage() const override;
    KV::CPtr<IPDFObject> GetCosObject() const override;
    rational64 GetResolution() const override;

    // The resolution of an image of the given pixels drawn with the matrix:
    // the larger of the two axes, 300 for an axis drawn less than an inch long.
    static rational64 ResolutionOf(int width, int height, const CRationalMatrix& matrix);
};

class CPDEShadingImpl : public CPDEElementImpl<IPDEShading> {
public:
    using CPDEElementImpl::CPDEElementImpl;
};

class CPDEPathImpl : public CPDEElementImpl<IPDEPath> {
public:
    using CPDEElementImpl::CPDEElementImpl;
    int GetPaintOp() const override;
    KV::CPtr<IPDEGraphicsState> GetGraphicsState() const override;
    void GetSegments(KV::CArray<CPDEPathSegment>& segments, bool transform) const override;

    // Reads path data (operator codes and 16.16 points) into segments; a
    // read beyond the end or an unknown code is ERR_IMAGE_PDF_UNKNOWN_ERROR.
    static void ParsePathData(const std::int32_t* data, int count, const CRationalMatrix* matrix,
        KV::CArray<CPDEPathSegment>& segments);
};

class CPDEFormImpl : public CPDEElementImpl<IPDEForm> {
public:
    using CPDEElementImpl::CPDEElementImpl;
    CRationalRect GetFormBBox() const override;
    CRationalMatrix GetFormMatrix() const override;
    KV::CPtr<IPDFObject> GetCosObject() const override;
    KV::CPtr<IPDEContent> GetContent() const override;

private:
    CContentAttributes ContentAttributes() const;
};

class CPDEPlaceImpl : public CPDEElementImpl<IPDEPlace> {
public:
    using CPDEElementImpl::CPDEElementImpl;
    KV::CPtr<IPDFDictObject> GetDictionary() const override;
    KV::CString GetTag() const override;
};

class CPDEContainerImpl : public CPDEElementImpl<IPDEContainer> {
public:
    using CPDEElementImpl::CPDEElementImpl;
    KV::CPtr<IPDFDictObject> GetDictionary() const override;
    KV::CString GetTag() const override;
    KV::CPtr<IPDFSElement> GetStructElement() const override;
    KV::CPtr<IPDEContent> GetContent() const override;
};

} // namespace Import
