#pragma once
// The page element base: what every element of a page's content shares (its
// kind, its box and matrix on the page, the library handle it holds), and how
// a library element handle becomes the wrapper of its kind.
//
// Element kinds and the library's element types:
//   0 image (library type 3), 1 shading (15), 2 text (1), 3 path (2),
//   4 form (4), 5 place (10), 6 container (11).
// Types 5, 17, 22, 23, 25, 26 and above 26 are ignored (no wrapper); any
// other type is an internal error.
//
// Wrappers are made only by the object cache (CObjectCache::GetElement), one
// per handle while it lives; each holds its handle (CPDEObjectHolder) and the
// owner pair it was made with: the Cos object of the page, form XObject or
// marked-content owner whose content holds it.
#include "Import/FixedPoint.h"
#include "Import/ObjectCache.h"
#include "Import/PdfObjects.h"

namespace Import {

// The kind number of each element interface.
template <class T>
struct PDEElementKindOf;
template <>
struct PDEElementKindOf<IPDEImage> {
    static constexpr int Value = PDEImageKind;
};
template <>
struct PDEElementKindOf<IPDEShading> {
    static constexpr int Value = PDEShadingKind;
};
template <>
struct PDEElementKindOf<IPDEText> {
    static constexpr int Value = PDETextKind;
};
template <>
struct PDEElementKindOf<IPDEPath> {
    static constexpr int Value = PDEPathKind;
};
template <>
struct PDEElementKindOf<IPDEForm> {
    static constexpr int Value = PDEFormKind;
};
template <>
struct PDEElementKindOf<IPDEPlace> {
    static constexpr int Value = PDEPlaceKind;
};
template <>
struct PDEElementKindOf<IPDEContainer> {
    static constexpr int Value = PDEContainerKind;
};

// The base of every element wrapper, over the interface T of its kind. The
// concrete class adds T's own operations.
template <class T>
class CPDEElementImpl : public T, public CPDEObjectHolder {
public:
    // Acquires the handle (no other library call).
    CPDEElementImpl(CCosObj owner, IDocContext* context, THandle element)
        : CPDEObjectHolder(context, element), owner(owner)
    {
    }

    // No library call.
    int GetKind() const override { return PDEElementKindOf<T>::Value; }
    // The library's box (x0, y0, x1, y1), under the element's context.
    CRationalRect GetBBox() const override
    {
        CDocContextSwitcher switcher(GetContext());
        return FixedToRationalConversion::FixedToRational(CPdfLibClient::Get().GetElementBBox(GetHandle()));
    }
    // The matrix the element was drawn with (a, b, c, d, e, f).
    CRationalMatrix GetMatrix() const override
    {
        CDocContextSwitcher switcher(GetContext());
        return FixedToRationalConversion::FixedToRational(CPdfLibClient::Get().GetElementMatrix(GetHandle()));
    }

    // The owner pair given at creation.
    CCosObj GetOwner() const { return owner; }

private:
    CCosObj owner;
};

// Makes the wrapper of a library element handle by its type (under the
// caller's current context); null for the types the import ignores. The
// object cache's element creator.
KV::CPtr<IPDEElement> CreatePDEElement(CCosObj owner, IDocContext* context, THandle element);

// Text elements (library type 1) are made by the text layer, which registers
// its creator here; a text element met without one is an internal error.
void SetTextElementCreator(CObjectCache::TElementCreator creator);

// Registers the page-content layer: the element and content creators of the
// object cache, the class "Import.PDEGraphicsState", and the colour
// management of documents. Idempotent; the document holder calls it.
void RegisterPageContentLayer();

} // namespace Import
