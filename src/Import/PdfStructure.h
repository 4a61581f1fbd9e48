#pragma once
// Structure elements of tagged PDF: an element reads its whole subtree when it
// is made and never changes afterwards.
#include "Import/DocContext.h"
#include "Import/PdfLibClient.h"
#include "Import/PdfObjects.h"

namespace Import {

class CPDFSElementImpl : public IPDFSElement, public CPdfLibLocker {
public:
    // Made only by the object cache, under the caller's context. A tree that
    // leads back to an element still being read, or deeper than MaxDepth,
    // raises ERR_EN_BAD_PDF_OBJECT.
    CPDFSElementImpl(IDocContext* context, CCosObj element);
    ~CPDFSElementImpl() override;

    IArray<IPDFSElement>* GetChildren() const override { return children.Ptr(); }
    IArray<IPDFObject>* GetObjects() const override { return objects.Ptr(); }
    IArray<IPDEElement>* GetContentElements() const override { return contentElements.Ptr(); }
    KV::CPtr<IPDFDictObject> GetDict() const override;

    static constexpr int MaxDepth = 256;

private:
    void ReadKids();

    CCosObj element;
    KV::CPtr<IDocContext> context;
    KV::CPtr<CArrayImpl<IPDFSElement>> children;
    KV::CPtr<CArrayImpl<IPDFObject>> objects;
    KV::CPtr<CArrayImpl<IPDEElement>> contentElements;
};

} // namespace Import
