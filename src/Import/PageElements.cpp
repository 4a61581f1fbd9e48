// The page element base: see PageElements.h.
#include "Import/PageElements.h"

#include "Import/ColorSpaceHelper.h"
#include "Import/GraphicsStateImpl.h"
#include "Import/PageContent.h"

namespace Import {

namespace {

// Turns a library element handle into the wrapper class for its type, and installs that factory in
// the object cache together with the one for page content. Text wrappers come from a creator held
// in this pointer, so SetTextElementCreator has to run before the first text element is met.
CObjectCache::TElementCreator textElementCreator = nullptr;

template <class T>
KV::CPtr<IPDEElement> Make(CCosObj owner, IDocContext* context, THandle element)
{
    return KV::CPtr<IPDEElement>(new T(owner, context, element));
}

} // namespace

// The last call wins, and passing null brings back the initial state.
void SetTextElementCreator(CObjectCache::TElementCreator creator)
{
    textElementCreator = creator;
}

KV::CPtr<IPDEElement> CreatePDEElement(CCosObj owner, IDocContext* context, THandle element)
{
    const int type = CPdfLibClient::Get().GetElementType(element);
    switch (type) {
    case PdfLib::ELEMENT_TEXT:
        // The text layer registers its creator with the page-content layer.
        KV_ASSERT(textElementCreator != nullptr);
        return textElementCreator(owner, context, element);
    case PdfLib::ELEMENT_PATH:
        return Make<CPDEPathImpl>(owner, context, element);
    case PdfLib::ELEMENT_IMAGE:
        return Make<CPDEImageImpl>(owner, context, element);
    case PdfLib::ELEMENT_FORM:
        return Make<CPDEFormImpl>(owner, context, element);
    case PdfLib::ELEMENT_PLACE:
        return Make<CPDEPlaceImpl>(owner, context, element);
    case PdfLib::ELEMENT_CONTAINER:
        return Make<CPDEContainerImpl>(owner, context, element);
    case PdfLib::ELEMENT_SHADING:
        return Make<CPDEShadingImpl>(owner, context, element);
    case 5:
    case 17:
    case 22:
    case 23:
    case 25:
    case 26:
        return nullptr;
    default:
        // Type 27 gives null, while 6, which no case lists, falls through to the internal error.
        if (type > 26) {
            return nullptr;
        }
        KV_INTERNAL_ERROR();
        return nullptr;
    }
}

void RegisterPageContentLayer()
{
    // This can run while textElementCreator is still null, because CreatePDEElement looks at it
    // only when a text element arrives.
    CObjectCache::SetElementCreator(&CreatePDEElement);
    CObjectCache::SetContentCreator(&CreatePDEContent);
    RegisterGraphicsStateClass();
    RegisterColorManagement();
}

} // namespace Import
