// Structure elements: see PdfStructure.h.
#include "Import/PdfStructure.h"

#include "Import/ObjectCache.h"

#include <vector>

namespace Import {

namespace {

// The elements being read, outermost first. A damaged tree whose kids lead
// back to one of them would otherwise be read without end.
std::vector<CCosObj>& ElementsBeingRead()
{
    static std::vector<CCosObj> path;
    return path;
}

class CReadingElement {
public:
    explicit CReadingElement(CCosObj element)
    {
        std::vector<CCosObj>& path = ElementsBeingRead();
        bool cycle = static_cast<int>(path.size()) >= CPDFSElementImpl::MaxDepth;
        for (const CCosObj& outer : path) {
            // The library gives one object one pair of words.
            cycle = cycle || (outer.Document == element.Document && outer.Index == element.Index);
        }
        if (cycle) {
            CheckLibraryError(PdfLib::PDFLIB_BAD_OBJECT);
        }
        path.push_back(element);
    }
    ~CReadingElement() { ElementsBeingRead().pop_back(); }
    CReadingElement(const CReadingElement&) = delete;
    CReadingElement& operator=(const CReadingElement&) = delete;
};

} // namespace

CPDFSElementImpl::CPDFSElementImpl(IDocContext* context, CCosObj element)
    : element(element), context(context), children(new CArrayImpl<IPDFSElement>),
      objects(new CArrayImpl<IPDFObject>), contentElements(new CArrayImpl<IPDEElement>)
{
    CReadingElement reading(element);
    ReadKids();
}

void CPDFSElementImpl::ReadKids()
{
    CPdfLibClient& client = CPdfLibClient::Get();
    CObjectCache& cache = CObjectCache::Get();
    const int count = client.GetStructElementKidCount(element);
    for (int i = 0; i < count; ++i) {
        const CPdfLibClient::CStructKid kid = client.GetStructElementKid(element, i);
        switch (kid.Kind) {
        case PdfLib::STRUCT_KID_ELEMENT:
            children->Add(cache.GetStructElement(context.Ptr(), kid.Object).Ptr());
            break;
        case PdfLib::STRUCT_KID_CONTENT: {
            const CCosObj owner = kid.Record.HasSecond ? kid.Record.Second : kid.Record.First;
            // Without a page element (the library gives none for content it
            // does not split into elements) the entry stays empty, like one of
            // a type the import ignores.
            KV::CPtr<IPDEElement> content;
            if (kid.PageElement != 0) {
                content = cache.GetElement(kid.PageElement, context.Ptr(), owner);
            }
            contentElements->Add(content.Ptr());
            break;
        }
        case PdfLib::STRUCT_KID_OBJECT:
            objects->Add(cache.GetObject(context.Ptr(), kid.Object).Ptr());
            break;
        default:
            KV_INTERNAL_ERROR();
        }
    }
}

CPDFSElementImpl::~CPDFSElementImpl()
{
    CDocContextSwitcher switcher(context.Ptr());
    CObjectCache::Get().RemoveStructElement(static_cast<const KV::IObject*>(this));
}

KV::CPtr<IPDFDictObject> CPDFSElementImpl::GetDict() const
{
    CDocContextSwitcher switcher(context.Ptr());
    KV::CPtr<IPDFObject> dictionary =
        CObjectCache::Get().GetObject(context.Ptr(), CPdfLibClient::Get().GetStructElementDict(element));
    auto* result = dynamic_cast<IPDFDictObject*>(dictionary.Ptr());
    if (result == nullptr) {
        CheckLibraryError(PdfLib::PDFLIB_BAD_OBJECT);
    }
    return KV::CPtr<IPDFDictObject>(result);
}

} // namespace Import
