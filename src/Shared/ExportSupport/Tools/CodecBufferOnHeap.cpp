// A codec buffer that owns its heap block.
#include "CodecBufferOnHeap.h"

#include <cstring>
#include <new>

namespace ExportImage {

CCodecBufferOnHeap::CCodecBufferOnHeap(int capacity) : capacity(capacity)
{
    KV_ASSERT(capacity >= 1);
    // The plain array form leaves the bytes unset, and nothrow gives null on failure, so the test
    // below can raise the foundation's memory exception in place of std::bad_alloc.
    block.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(capacity)]);
    if (!block) {
        KV::ThrowMemoryException();
    }
}

// The delegated constructor refuses a length below 1 before anything is copied, and the copy then
// fills the whole block.
CCodecBufferOnHeap::CCodecBufferOnHeap(const void* data, int length) : CCodecBufferOnHeap(length)
{
    KV_ASSERT(data != nullptr);
    std::memcpy(block.get(), data, static_cast<std::size_t>(length));
}

KV::CPtr<CCodecBufferOnHeap> CCodecBufferOnHeap::CCodecBufferOnHeapCopy(const void* data, int length)
{
    KV_ASSERT(data != nullptr && length >= 1);
    return KV::CPtr<CCodecBufferOnHeap>(new CCodecBufferOnHeap(data, length));
}

void CCodecBufferOnHeap::SetDataSize(int size)
{
    KV_ASSERT(size >= 0 && size <= capacity);
    dataSize = size;
}

} // namespace ExportImage
