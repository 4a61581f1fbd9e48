#pragma once
// Wrapper lifetime and the object cache.
//
// Every wrapper of a library object holds a client reference (CPdfLibLocker)
// and a counted reference to the document context it came from; wrappers of
// page-content objects also hold their library handle (CPDEObjectHolder).
//
// The cache hands out at most one live wrapper per library object and key. It
// never keeps a wrapper alive: its maps hold plain pointers, and a wrapper
// removes its own entry when it is destroyed. Entries are removed by the
// wrapper's identity, without asking the library anything, so a removal cannot
// fail and no entry outlives its wrapper, even when the library or the
// document went first.
//
// Lookups of Cos-object keys use the library's hash and equality; handle keys
// are their own hash. Get operations neither switch the current document
// context (their callers have set it) nor keep the context as part of the key:
// a wrapper keeps the context it was created with.
#include "Import/DocContext.h"
#include "Import/PdfLibClient.h"
#include "Import/PdfObjects.h"

#include <cstdint>
#include <unordered_map>

namespace Import {

// Holds one library handle of a page-content object (element, content, font)
// for the wrapper's lifetime.
class CPDEObjectHolder : public CPdfLibLocker {
public:
    // Takes the client reference and the context's, then asks the library to
    // acquire the handle; a failed acquisition gives both back.
    CPDEObjectHolder(IDocContext* context, THandle handle);
    // Under the holder's context: forgets the cache entry, releases the handle
    // (failures dropped), then drops the context and the client reference.
    virtual ~CPDEObjectHolder();
    CPDEObjectHolder(const CPDEObjectHolder&) = delete;
    CPDEObjectHolder& operator=(const CPDEObjectHolder&) = delete;

    THandle GetHandle() const { return handle; }
    IDocContext* GetContext() const { return context.Ptr(); }

private:
    THandle handle;
    KV::CPtr<IDocContext> context;
};

class CObjectCache {
public:
    // The process's one cache.
    static CObjectCache& Get();

    // Creation of the page-content wrappers, registered by the page-content
    // layer. The owner is the Cos object of the page or form XObject whose
    // content holds the object. An element creator answers null for element
    // types the import ignores. Wrappers of elements, contents and fonts
    // derive from CPDEObjectHolder.
    using TElementCreator = KV::CPtr<IPDEElement> (*)(CCosObj owner, IDocContext* context, THandle element);
    using TContentCreator = KV::CPtr<IPDEContent> (*)(CCosObj owner, IDocContext* context, THandle content);
    using TFontCreator = KV::CPtr<IPDFFont> (*)(IDocContext* context, THandle font);
    using TTextRunCreator = KV::CPtr<IPDETextRun> (*)(THandle text, int index, IDocContext* context);
    static void SetElementCreator(TElementCreator creator);
    static void SetContentCreator(TContentCreator creator);
    static void SetFontCreator(TFontCreator creator);
    static void SetTextRunCreator(TTextRunCreator creator);

    KV::CPtr<IPDFObject> GetObject(IDocContext* context, CCosObj object);
    // Null for an element type the import ignores.
    KV::CPtr<IPDEElement> GetElement(THandle element, IDocContext* context, CCosObj owner);
    // ERR_EN_BAD_PDF_OBJECT when the element is not an image.
    KV::CPtr<IPDEImage> GetImage(THandle element, IDocContext* context, CCosObj owner);
    KV::CPtr<IPDEContent> GetContent(THandle content, IDocContext* context, CCosObj owner);
    KV::CPtr<IPDETextRun> GetTextRun(THandle text, int index, IDocContext* context);
    KV::CPtr<IPDFFont> GetFont(THandle font, IDocContext* context);
    KV::CPtr<IPDFSElement> GetStructElement(IDocContext* context, CCosObj object);
    KV::CPtr<IPDFNameTree> GetNameTree(IDocContext* context, CCosObj object);

    // Called by the wrappers as they die, with themselves as identity. An
    // entry that is not there (or belongs to another wrapper) stays as it is.
    void RemoveObject(const void* wrapper);
    void RemoveHandle(THandle handle, const void* wrapper);
    void RemoveTextRun(THandle text, int index, const void* wrapper);
    void RemoveStructElement(const void* wrapper);
    void RemoveNameTree(const void* wrapper);

    // Live entries per family.
    int GetObjectCount() const { return objects.Count(); }
    int GetElementCount() const { return static_cast<int>(elements.size()); }
    int GetContentCount() const { return static_cast<int>(contents.size()); }
    int GetFontCount() const { return static_cast<int>(fonts.size()); }
    int GetTextRunCount() const { return static_cast<int>(textRuns.size()); }
    int GetStructElementCount() const { return structElements.Count(); }
    int GetNameTreeCount() const { return nameTrees.Count(); }

    // A weak map keyed by Cos objects: candidates by the library's hash,
    // matched by the library's equality; removal by identity through the
    // hash each wrapper was filed under.
    template <class T>
    class CCosKeyedMap {
    public:
        T* Find(CCosObj key, std::uint32_t hash) const;
        void Insert(CCosObj key, std::uint32_t hash, T* wrapper, const void* identity);
        void Remove(const void* identity);
        int Count() const { return static_cast<int>(hashes.size()); }

    private:
        struct CEntry {
            CCosObj key;
            T* wrapper;
            const void* identity;
        };
        std::unordered_multimap<std::uint32_t, CEntry> entries;
        std::unordered_map<const void*, std::uint32_t> hashes;
    };

    // A weak map keyed by handles (and run indexes).
    template <class T>
    struct CHandleEntry {
        T* wrapper;
        const void* identity;
    };

private:
    CObjectCache() = default;

    struct CRunKeyHash {
        // The text element's handle XOR the run index.
        std::size_t operator()(std::uint64_t key) const
        {
            return static_cast<std::uint32_t>(key >> 32) ^ static_cast<std::uint32_t>(key);
        }
    };

    CCosKeyedMap<IPDFObject> objects;
    std::unordered_map<THandle, CHandleEntry<IPDEElement>> elements;
    std::unordered_map<THandle, CHandleEntry<IPDEContent>> contents;
    std::unordered_map<THandle, CHandleEntry<IPDFFont>> fonts;
    std::unordered_map<std::uint64_t, CHandleEntry<IPDETextRun>, CRunKeyHash> textRuns;
    CCosKeyedMap<IPDFSElement> structElements;
    CCosKeyedMap<IPDFNameTree> nameTrees;
};

} // namespace Import
