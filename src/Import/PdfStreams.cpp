// Stream readers and name trees: see PdfStreams.h.
#include "Import/PdfStreams.h"

#include "Import/FixedPoint.h"
#include "Import/ObjectCache.h"

namespace Import {

namespace {

// Open flags of a stream object to the library's modes.
constexpr FlagsConverter::CIntPair StreamModePairs[] = {{0, 0}, {1, 1}, {2, 2}};
// The 3 is the number of pairs above and must change with them.
constexpr FlagsConverter::CIntTable StreamModes{StreamModePairs, 3, FlagsConverter::NoDefault};

} // namespace

CPDFStreamImpl::~CPDFStreamImpl()
{
    // The handle is still 0 when the derived constructor throws before or while opening its
    // stream; this destructor then runs for the finished base, with nothing to close.
    if (stream == 0) {
        return;
    }
    CDocContextSwitcher switcher(context.Ptr());
    try {
        CPdfLibClient::Get().CloseStream(stream);
    } catch (...) {
        // The library frees its streams with their document anyway.
    }
}

int CPDFStreamImpl::Read(void* buffer, int size)
{
    CDocContextSwitcher switcher(context.Ptr());
    return CPdfLibClient::Get().ReadStream(stream, static_cast<char*>(buffer), size);
}

int CPDFStreamImpl::ReadAll(CByteArray& bytes)
{
    // Bytes already in the array stay in front; the result counts only those appended.
    const int start = bytes.Size();
    for (;;) {
        const int end = bytes.Size();
        bytes.SetSize(end + ChunkSize);
        int read = 0;
        try {
            read = Read(bytes.GetPtr() + end, ChunkSize);
        } catch (...) {
            // Drops the unfilled chunk before the exception goes on; full chunks read earlier stay
            // in the array.
            bytes.SetSize(end);
            throw;
        }
        bytes.SetSize(end + read);
        // A stream of 2500 bytes reads as 1024, 1024 and 452, and ends there; one of 2048 needs a
        // third read, returning 0, to end.
        if (read < ChunkSize) {
            return bytes.Size() - start;
        }
    }
}

CPDFStreamFromCosObjImpl::CPDFStreamFromCosObjImpl(IDocContext* context, CCosObj object, int flags)
    : CPDFStreamImpl(context)
{
    const int mode = FlagsConverter::Convert(StreamModes, flags);
    CDocContextSwitcher switcher(context);
    stream = CPdfLibClient::Get().OpenCosStream(object, mode);
}

CPDFNameTreeImpl::~CPDFNameTreeImpl()
{
    CDocContextSwitcher switcher(context.Ptr());
    CObjectCache::Get().RemoveNameTree(static_cast<const KV::IObject*>(this));
}

KV::CPtr<IPDFObject> CPDFNameTreeImpl::Lookup(const KV::CString& key) const
{
    CDocContextSwitcher switcher(context.Ptr());
    bool found = false;
    const CCosObj value = CPdfLibClient::Get().LookupNameTree(PdfLib::CNameTree{tree.Document, tree.Index}, key, found);
    // A missing key is no failure: it gives null, and the value is not looked at.
    if (!found) {
        return nullptr;
    }
    return CObjectCache::Get().GetObject(context.Ptr(), value);
}

} // namespace Import
