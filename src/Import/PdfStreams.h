#pragma once
// Stream readers and name trees.
#include "Import/DocContext.h"
#include "Import/PdfLibClient.h"
#include "Import/PdfObjects.h"

namespace Import {

// A reader over a library stream handle; the stream is closed (failures
// dropped) when the reader dies.
class CPDFStreamImpl : public IPDFStream, public CPdfLibLocker {
public:
    CPDFStreamImpl(IDocContext* context, THandle stream) : stream(stream), context(context) {}
    ~CPDFStreamImpl() override;
    int Read(void* buffer, int size) override;
    // Reads in chunks of ChunkSize until a read comes back short.
    int ReadAll(CByteArray& bytes) override;

    static constexpr int ChunkSize = 1024;

protected:
    CPDFStreamImpl(IDocContext* context) : context(context) {}
    THandle stream = 0;
    KV::CPtr<IDocContext> context;
};

// A reader opened on a stream object: flags 0 and 1 the stored bytes, 2
// decoded; any other flag is an internal error.
class CPDFStreamFromCosObjImpl : public CPDFStreamImpl {
public:
    CPDFStreamFromCosObjImpl(IDocContext* context, CCosObj object, int flags);
};

class CPDFNameTreeImpl : public IPDFNameTree, public CPdfLibLocker {
public:
    // Made only by the object cache, under the caller's context.
    CPDFNameTreeImpl(IDocContext* context, CCosObj tree) : tree(tree), context(context) {}
    ~CPDFNameTreeImpl() override;
    KV::CPtr<IPDFObject> Lookup(const KV::CString& key) const override;

private:
    CCosObj tree;
    KV::CPtr<IDocContext> context;
};

} // namespace Import
