// Wrapper lifetime and the object cache: see ObjectCache.h.
#include "Import/ObjectCache.h"

#include "Import/CosObjects.h"
#include "Import/PdfStreams.h"
#include "Import/PdfStructure.h"

namespace Import {

namespace {

// Keeps at most one live wrapper per library object by answering a repeated request from a set of
// weak maps. A Get operation forms a key, looks it up and, on a miss, makes the wrapper through a
// registered creator or a constructor and files its plain pointer with an identity. A dying
// wrapper hands the same identity to a Remove operation, so both sides must use the address of the
// same base subobject. The creators are shared by the process and must be registered before the
// first Get that needs them.
CObjectCache::TElementCreator elementCreator = nullptr;
CObjectCache::TContentCreator contentCreator = nullptr;
CObjectCache::TFontCreator fontCreator = nullptr;
CObjectCache::TTextRunCreator textRunCreator = nullptr;

// The handle takes the upper half and the index the lower: text 5 with index 2 gives
// 0x0000000500000002. The index goes through a 32-bit unsigned type first, so that a negative one
// cannot spill sign bits into the handle's half.
std::uint64_t RunKey(THandle text, int index)
{
    return (static_cast<std::uint64_t>(text) << 32) | static_cast<std::uint32_t>(index);
}

// The identity a holder-based wrapper files its entry under.
const void* HolderIdentity(const KV::IObject* wrapper)
{
    // The holder's destructor passes its own this pointer, which can differ from the IObject
    // address under multiple inheritance. Filing the IObject address here could make the removal
    // miss and leave a dangling pointer.
    return KV::CheckCast<const CPDEObjectHolder>(wrapper);
}

// Nothing is filed until create has returned, so a creator that throws leaves the map unchanged.
// On a hit, create is not run, and whatever context or owner it would have used is ignored.
template <class T, class Map, class Key, class Create>
KV::CPtr<T> LookupOrCreate(Map& map, const Key& key, Create&& create, const void* (*identity)(const KV::IObject*))
{
    auto it = map.find(key);
    if (it != map.end()) {
        return KV::CPtr<T>(it->second.wrapper);
    }
    KV::CPtr<T> wrapper = create();
    // A null answer is passed on but not remembered; the next request for that key runs the
    // creator again.
    if (wrapper) {
        map.emplace(key, CObjectCache::CHandleEntry<T>{wrapper.Ptr(), identity(wrapper.Ptr())});
    }
    return wrapper;
}

// The key alone is not enough: RemoveHandle tries one handle in three maps, and the entry found
// may belong to another wrapper. Only a matching identity erases it.
template <class Map, class Key>
void RemoveByIdentity(Map& map, const Key& key, const void* identity)
{
    auto it = map.find(key);
    if (it != map.end() && it->second.identity == identity) {
        map.erase(it);
    }
}

// Text runs are filed under their IObject address, so that is the pointer RemoveTextRun has to be
// given.
const void* ObjectIdentity(const KV::IObject* wrapper)
{
    return wrapper;
}

} // namespace

// CPDEObjectHolder ------------------------------------------------------------------

CPDEObjectHolder::CPDEObjectHolder(IDocContext* context, THandle handle) : handle(handle), context(context)
{
    // If this throws, the destructor body does not run, so a hold that was never taken is not
    // released.
    CPdfLibClient::Get().AcquireElement(handle);
}

CPDEObjectHolder::~CPDEObjectHolder()
{
    // Lives until the body ends, which is before the context member is dropped. The entry goes
    // before the handle, so no lookup can return a wrapper whose handle was already given back.
    CDocContextSwitcher switcher(context.Ptr());
    CObjectCache::Get().RemoveHandle(handle, this);
    try {
        CPdfLibClient::Get().ReleaseElement(handle);
    } catch (...) {
        // A destructor has no one to tell; the library forgets the handle
        // with its document anyway.
    }
}

// The weak maps keyed by Cos objects ---------------------------------------------------------

template <class T>
T* CObjectCache::CCosKeyedMap<T>::Find(CCosObj key, std::uint32_t hash) const
{
    // Different objects may share a hash, so each candidate is put to the library's equality.
    auto [first, last] = entries.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (CPdfLibClient::Get().CosObjectsEqual(it->second.key, key)) {
            return it->second.wrapper;
        }
    }
    return nullptr;
}

template <class T>
void CObjectCache::CCosKeyedMap<T>::Insert(CCosObj key, std::uint32_t hash, T* wrapper, const void* identity)
{
    // The reverse entry first: if the main one cannot be made, nothing is left.
    auto [position, added] = hashes.emplace(identity, hash);
    // An identity can be filed once only, because Remove finds a single hash for it.
    KV_ASSERT(added);
    try {
        entries.emplace(hash, CEntry{key, wrapper, identity});
    } catch (...) {
        hashes.erase(position);
        throw;
    }
}

template <class T>
void CObjectCache::CCosKeyedMap<T>::Remove(const void* identity)
{
    // Goes from identity to hash to candidates without a library call. With three entries under
    // hash 7, only the one with this identity is erased.
    auto filed = hashes.find(identity);
    if (filed == hashes.end()) {
        // Normal for a wrapper that dies before it was filed, such as when Insert threw.
        return;
    }
    auto [first, last] = entries.equal_range(filed->second);
    for (auto it = first; it != last; ++it) {
        if (it->second.identity == identity) {
            entries.erase(it);
            // The erase has invalidated the iterator, so the loop must not advance it.
            break;
        }
    }
    hashes.erase(filed);
}

// CObjectCache ----------------------------------------------------------------------------

CObjectCache& CObjectCache::Get()
{
    static CObjectCache cache;
    return cache;
}

void CObjectCache::SetElementCreator(TElementCreator creator)
{
    elementCreator = creator;
}

void CObjectCache::SetContentCreator(TContentCreator creator)
{
    contentCreator = creator;
}

void CObjectCache::SetFontCreator(TFontCreator creator)
{
    fontCreator = creator;
}

void CObjectCache::SetTextRunCreator(TTextRunCreator creator)
{
    textRunCreator = creator;
}

KV::CPtr<IPDFObject> CObjectCache::GetObject(IDocContext* context, CCosObj object)
{
    const std::uint32_t hash = CPdfLibClient::Get().HashCosObject(object);
    if (IPDFObject* wrapper = objects.Find(object, hash)) {
        return KV::CPtr<IPDFObject>(wrapper);
    }
    KV::CPtr<IPDFObject> wrapper = CreateCosObject(context, object);
    // The identity is the address of the CCosObjectWrapper part, the one RemoveObject must
    // receive.
    objects.Insert(object, hash, wrapper.Ptr(), KV::CheckCast<const CCosObjectWrapper>(wrapper.Ptr()));
    return wrapper;
}

KV::CPtr<IPDEElement> CObjectCache::GetElement(THandle element, IDocContext* context, CCosObj owner)
{
    return LookupOrCreate<IPDEElement>(
        elements, element,
        [&]() {
            // No page-content layer registered: a call out of order.
            KV_ASSERT(elementCreator != nullptr);
            return elementCreator(owner, context, element);
        },
        &HolderIdentity);
}

KV::CPtr<IPDEImage> CObjectCache::GetImage(THandle element, IDocContext* context, CCosObj owner)
{
    KV::CPtr<IPDEElement> wrapper = GetElement(element, context, owner);
    // The cast of a null wrapper is null too, so an ignored element type ends in the same error as
    // an element of another kind.
    auto* image = dynamic_cast<IPDEImage*>(wrapper.Ptr());
    if (image == nullptr) {
        CheckLibraryError(PdfLib::PDFLIB_BAD_OBJECT);
    }
    return KV::CPtr<IPDEImage>(image);
}

KV::CPtr<IPDEContent> CObjectCache::GetContent(THandle content, IDocContext* context, CCosObj owner)
{
    return LookupOrCreate<IPDEContent>(
        contents, content,
        [&]() {
            KV_ASSERT(contentCreator != nullptr);
            KV::CPtr<IPDEContent> wrapper = contentCreator(owner, context, content);
            KV_ASSERT(wrapper);
            return wrapper;
        },
        &HolderIdentity);
}

KV::CPtr<IPDETextRun> CObjectCache::GetTextRun(THandle text, int index, IDocContext* context)
{
    return LookupOrCreate<IPDETextRun>(
        textRuns, RunKey(text, index),
        [&]() {
            KV_ASSERT(textRunCreator != nullptr);
            KV::CPtr<IPDETextRun> wrapper = textRunCreator(text, index, context);
            KV_ASSERT(wrapper);
            return wrapper;
        },
        &ObjectIdentity);
}

KV::CPtr<IPDFFont> CObjectCache::GetFont(THandle font, IDocContext* context)
{
    return LookupOrCreate<IPDFFont>(
        fonts, font,
        [&]() {
            KV_ASSERT(fontCreator != nullptr);
            KV::CPtr<IPDFFont> wrapper = fontCreator(context, font);
            KV_ASSERT(wrapper);
            return wrapper;
        },
        &HolderIdentity);
}

KV::CPtr<IPDFSElement> CObjectCache::GetStructElement(IDocContext* context, CCosObj object)
{
    const std::uint32_t hash = CPdfLibClient::Get().HashCosObject(object);
    if (IPDFSElement* wrapper = structElements.Find(object, hash)) {
        return KV::CPtr<IPDFSElement>(wrapper);
    }
    KV::CPtr<IPDFSElement> wrapper(new CPDFSElementImpl(context, object));
    // Filed under the IObject address, which RemoveStructElement must be given; name trees below
    // follow the same rule.
    structElements.Insert(object, hash, wrapper.Ptr(), static_cast<const KV::IObject*>(wrapper.Ptr()));
    return wrapper;
}

KV::CPtr<IPDFNameTree> CObjectCache::GetNameTree(IDocContext* context, CCosObj object)
{
    const std::uint32_t hash = CPdfLibClient::Get().HashCosObject(object);
    if (IPDFNameTree* wrapper = nameTrees.Find(object, hash)) {
        return KV::CPtr<IPDFNameTree>(wrapper);
    }
    KV::CPtr<IPDFNameTree> wrapper(new CPDFNameTreeImpl(context, object));
    nameTrees.Insert(object, hash, wrapper.Ptr(), static_cast<const KV::IObject*>(wrapper.Ptr()));
    return wrapper;
}

void CObjectCache::RemoveObject(const void* wrapper)
{
    objects.Remove(wrapper);
}

void CObjectCache::RemoveHandle(THandle handle, const void* wrapper)
{
    // The caller does not say which family it belongs to. The maps without a matching identity
    // stay as they are, even if they hold the same handle number.
    RemoveByIdentity(elements, handle, wrapper);
    RemoveByIdentity(contents, handle, wrapper);
    RemoveByIdentity(fonts, handle, wrapper);
}

void CObjectCache::RemoveTextRun(THandle text, int index, const void* wrapper)
{
    RemoveByIdentity(textRuns, RunKey(text, index), wrapper);
}

void CObjectCache::RemoveStructElement(const void* wrapper)
{
    structElements.Remove(wrapper);
}

void CObjectCache::RemoveNameTree(const void* wrapper)
{
    nameTrees.Remove(wrapper);
}

} // namespace Import
