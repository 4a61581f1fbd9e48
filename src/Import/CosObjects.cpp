// The Cos object wrappers: see CosObjects.h.
#include "Import/CosObjects.h"

#include "Import/ObjectCache.h"
#include "Import/PdfStreams.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace Import {

namespace {

// Gives typed access to the library's Cos objects through wrappers that pair a handle with its
// document context. A wrapper method first makes that context current for its own scope, then asks
// the library through Client. Objects found inside dictionaries, arrays and streams are turned
// into wrappers by the object cache, not built directly, and CreateCosObject chooses the class for
// a new one. The wrapper's destructor closes the circle by taking its entry out of the cache.
CPdfLibClient& Client()
{
    return CPdfLibClient::Get();
}

// Raises the library's bad-object error from our own checks, so that damaged structure found here
// is reported like damage the library finds. The internal error after it keeps the noreturn
// promise should the check ever return.
[[noreturn]] void BadObject()
{
    CheckLibraryError(PdfLib::PDFLIB_BAD_OBJECT);
    KV_INTERNAL_ERROR();
}

// Collects the pairs during enumeration. The counted pointers keep the key and value wrappers
// alive until GetEntries has checked and copied them.
struct CEntriesRecord {
    std::vector<std::pair<KV::CPtr<IPDFObject>, KV::CPtr<IPDFObject>>> entries;
};

// Callback for EnumerateDictionary; userData is the CEntriesRecord that GetEntries passes in. It
// only gathers: the check that keys are names waits until the enumeration is over.
void GatherEntry(CCosObj key, CCosObj value, void* userData)
{
    auto* record = static_cast<CEntriesRecord*>(userData);
    // The enumeration runs under the dictionary's context.
    IDocContext* context = GetCurrentDocContext();
    KV::CPtr<IPDFObject> keyWrapper = CObjectCache::Get().GetObject(context, key);
    KV::CPtr<IPDFObject> valueWrapper = CObjectCache::Get().GetObject(context, value);
    record->entries.emplace_back(std::move(keyWrapper), std::move(valueWrapper));
}

} // namespace

// The derived part is already destroyed when this body runs, so only the handle and context held
// in this base can still be used. The context member is released after the body, which keeps it
// valid for the switch.
CCosObjectWrapper::~CCosObjectWrapper()
{
    CDocContextSwitcher switcher(context.Ptr());
    CObjectCache::Get().RemoveObject(this);
}

CCosObj GetCosObj(const IPDFObject* object)
{
    // IPDFObject and CCosObjectWrapper are separate bases of a wrapper, so getting from one to the
    // other takes a checked run-time cast.
    return KV::CheckCast<const CCosObjectWrapper>(object)->GetCosObj();
}

template <class T>
int CPDFObjectImpl<T>::GetObjNum() const
{
    CDocContextSwitcher switcher(context.Ptr());
    return Client().GetCosObjectNumber(object);
}

template <class T>
int CPDFObjectImpl<T>::GetGeneration() const
{
    CDocContextSwitcher switcher(context.Ptr());
    return Client().GetCosObjectGeneration(object);
}

template <class T>
bool CPDFObjectImpl<T>::IsIndirect() const
{
    CDocContextSwitcher switcher(context.Ptr());
    return Client().IsCosObjectIndirect(object);
}

// The template's methods are defined in this file and not in the header, so these instantiations
// supply them to other files that use the wrapper classes. A further interface type needs a line
// here.
template class CPDFObjectImpl<IPDFNullObject>;
template class CPDFObjectImpl<IPDFIntObject>;
template class CPDFObjectImpl<IPDFFixedObject>;
template class CPDFObjectImpl<IPDFBoolObject>;
template class CPDFObjectImpl<IPDFNameObject>;
template class CPDFObjectImpl<IPDFStringObject>;
template class CPDFObjectImpl<IPDFDictObject>;
template class CPDFObjectImpl<IPDFArrayObject>;
template class CPDFObjectImpl<IPDFStreamObject>;

// Numbers, booleans, names, strings ----------------------------------------------------------

int CPDFIntObjectImpl::GetValue() const
{
    CDocContextSwitcher switcher(context.Ptr());
    return Client().GetIntValue(object);
}

void CPDFFixedObjectImpl::GetValue(rational64& value) const
{
    CDocContextSwitcher switcher(context.Ptr());
    value = FixedToRationalConversion::FixedToRational(Client().GetFixedValue(object));
}

bool CPDFBoolObjectImpl::GetValue() const
{
    CDocContextSwitcher switcher(context.Ptr());
    return Client().GetBoolValue(object);
}

KV::CString CPDFNameObjectImpl::GetName() const
{
    CDocContextSwitcher switcher(context.Ptr());
    return Client().GetNameText(object);
}

bool CPDFStringObjectImpl::IsHex() const
{
    CDocContextSwitcher switcher(context.Ptr());
    return Client().IsHexString(object);
}

KV::CUnicodeString CPDFStringObjectImpl::GetText() const
{
    CDocContextSwitcher switcher(context.Ptr());
    const auto [bytes, length] = Client().GetStringBytes(object);
    // An empty string returns early, before the byte pointer is used.
    if (length == 0) {
        return KV::CUnicodeString();
    }
    return Client().TextStringToUnicode(KV::CString(bytes, length));
}

void CPDFStringObjectImpl::GetBytes(CByteArray& bytes) const
{
    CDocContextSwitcher switcher(context.Ptr());
    const auto [data, length] = Client().GetStringBytes(object);
    // For an empty string the caller's array is left as it was, not cleared.
    if (length == 0) {
        return;
    }
    bytes.SetSize(length);
    std::memcpy(bytes.GetPtr(), data, static_cast<std::size_t>(length));
}

// Dictionaries -----------------------------------------------------------------------------

KV::CPtr<IPDFObject> CPDFDictObjectImpl::Get(const char* key) const
{
    CDocContextSwitcher switcher(context.Ptr());
    return CObjectCache::Get().GetObject(context.Ptr(), Client().GetDictValue(object, key));
}

KV::CPtr<IPDFSElement> CPDFDictObjectImpl::GetStructElement() const
{
    CDocContextSwitcher switcher(context.Ptr());
    // The result of Get is used without a null check: an absent entry has to arrive as an object
    // of type CosNull. Without a StructParent entry the library is not asked for an element.
    if (Get("StructParent")->GetType() == CosNull) {
        return nullptr;
    }
    const CCosObj element = Client().GetStructParentElement(object);
    return CObjectCache::Get().GetStructElement(context.Ptr(), element);
}

void CPDFDictObjectImpl::GetNameTree(KV::CPtr<IPDFNameTree>& tree) const
{
    CDocContextSwitcher switcher(context.Ptr());
    const PdfLib::CNameTree root = Client().GetNameTreeOfDict(object);
    // The tree's root handle is rebuilt as a Cos object from its document and index, the form the
    // cache takes.
    tree = CObjectCache::Get().GetNameTree(context.Ptr(), CCosObj{root.Document, root.Index});
}

// Works in three passes: gather the pairs, check and name the keys, then merge. Entries already in
// the map stay unless the dictionary has the same key.
void CPDFDictObjectImpl::GetEntries(KV::CMap<KV::CString, KV::CPtr<IPDFObject>>& entries) const
{
    CEntriesRecord record;
    {
        // GatherEntry reads the current context instead of receiving one, so the switch must cover
        // the whole enumeration.
        CDocContextSwitcher switcher(context.Ptr());
        Client().EnumerateDictionary(object, &GatherEntry, &record);
    }
    // Every key is checked before the map changes, so that a damaged
    // dictionary leaves it as it was.
    std::vector<KV::CString> names;
    names.reserve(record.entries.size());
    for (const auto& entry : record.entries) {
        auto* name = dynamic_cast<IPDFNameObject*>(entry.first.Ptr());
        if (name == nullptr) {
            CDocContextSwitcher switcher(context.Ptr());
            BadObject();
        }
        names.push_back(name->GetName());
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // An existing key has its value replaced, so if a key is met twice the later value wins.
        const int position = entries.FindPosition(names[i]);
        if (position >= 0) {
            entries.GetValueAt(position) = record.entries[i].second;
        } else {
            entries.Add(names[i], record.entries[i].second);
        }
    }
}

// Arrays --------------------------------------------------------------------------------

int CPDFArrayObjectImpl::GetCount() const
{
    CDocContextSwitcher switcher(context.Ptr());
    return Client().GetArrayCount(object);
}

KV::CPtr<IPDFObject> CPDFArrayObjectImpl::GetAt(int index) const
{
    CDocContextSwitcher switcher(context.Ptr());
    return CObjectCache::Get().GetObject(context.Ptr(), Client().GetArrayItem(object, index));
}

// Returns false and leaves value alone for an item that is neither integer nor fixed. GetRect and
// GetMatrix use this to refuse an array.
bool CPDFArrayObjectImpl::GetNumberAt(int index, rational64& value) const
{
    KV::CPtr<IPDFObject> item = GetAt(index);
    switch (item->GetType()) {
    case CosInteger:
        value = rational64(KV::CheckCast<IPDFIntObject>(item)->GetValue());
        return true;
    case CosFixed:
        KV::CheckCast<IPDFFixedObject>(item)->GetValue(value);
        return true;
    default:
        return false;
    }
}

bool CPDFArrayObjectImpl::GetRect(CRationalRect& rect) const
{
    if (GetCount() != 4) {
        return false;
    }
    rational64 v[4];
    for (int i = 0; i < 4; ++i) {
        if (!GetNumberAt(i, v[i])) {
            return false;
        }
    }
    // The corners may come in any order: [200 300 100 50] becomes x0 = 100, y0 = 50, x1 = 200, y1
    // = 300. The rectangle is written only here, so a refused array leaves it unchanged.
    rect = CRationalRect{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
    return true;
}

bool CPDFArrayObjectImpl::GetMatrix(CRationalMatrix& matrix) const
{
    if (GetCount() != 6) {
        return false;
    }
    // Items are read straight into the matrix in the order a to f. If the fourth is not a number,
    // the result is false but a, b and c are already overwritten.
    rational64* values[6] = {&matrix.a, &matrix.b, &matrix.c, &matrix.d, &matrix.e, &matrix.f};
    for (int i = 0; i < 6; ++i) {
        if (!GetNumberAt(i, *values[i])) {
            return false;
        }
    }
    return true;
}

// Streams --------------------------------------------------------------------------------

KV::CPtr<IPDFDictObject> CPDFStreamObjectImpl::GetDict() const
{
    CDocContextSwitcher switcher(context.Ptr());
    KV::CPtr<IPDFObject> dictionary = CObjectCache::Get().GetObject(context.Ptr(), Client().GetStreamDict(object));
    auto* result = dynamic_cast<IPDFDictObject*>(dictionary.Ptr());
    if (result == nullptr) {
        BadObject();
    }
    // The result takes its own reference while the local dictionary pointer still holds the
    // wrapper; the raw pointer from the cast owns nothing.
    return KV::CPtr<IPDFDictObject>(result);
}

int CPDFStreamObjectImpl::GetLength() const
{
    CDocContextSwitcher switcher(context.Ptr());
    return Client().GetStreamLength(object);
}

KV::CPtr<IPDFStream> CPDFStreamObjectImpl::OpenStream(int flags) const
{
    CDocContextSwitcher switcher(context.Ptr());
    // Each call makes a new stream object, which does not go through the cache; flags are handed
    // on unread.
    return KV::CPtr<IPDFStream>(new CPDFStreamFromCosObjImpl(context.Ptr(), object, flags));
}

// Creation --------------------------------------------------------------------------------

KV::CPtr<IPDFObject> CreateCosObject(IDocContext* context, CCosObj object)
{
    // No context is switched here, unlike in the wrapper methods. Each class chosen below returns
    // its case's constant from GetType, so later type checks and casts, as in GetNumberAt, need no
    // further library call.
    switch (Client().GetCosObjectType(object)) {
    case CosNull:
        return KV::CPtr<IPDFObject>(new CPDFNullObjectImpl(context, object));
    case CosInteger:
        return KV::CPtr<IPDFObject>(new CPDFIntObjectImpl(context, object));
    case CosFixed:
        return KV::CPtr<IPDFObject>(new CPDFFixedObjectImpl(context, object));
    case CosBoolean:
        return KV::CPtr<IPDFObject>(new CPDFBoolObjectImpl(context, object));
    case CosName:
        return KV::CPtr<IPDFObject>(new CPDFNameObjectImpl(context, object));
    case CosString:
        return KV::CPtr<IPDFObject>(new CPDFStringObjectImpl(context, object));
    case CosDictionary:
        return KV::CPtr<IPDFObject>(new CPDFDictObjectImpl(context, object));
    case CosArray:
        return KV::CPtr<IPDFObject>(new CPDFArrayObjectImpl(context, object));
    case CosStream:
        return KV::CPtr<IPDFObject>(new CPDFStreamObjectImpl(context, object));
    default:
        KV_INTERNAL_ERROR();
    }
}

} // namespace Import
