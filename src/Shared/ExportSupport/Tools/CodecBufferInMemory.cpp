// A codec buffer over the caller's memory.
#include "CodecBufferInMemory.h"

namespace ExportImage {

CCodecBufferInMemory::CCodecBufferInMemory(void* memory, int capacity)
    : memory(static_cast<std::uint8_t*>(memory)), capacity(capacity)
{
    KV_ASSERT(memory != nullptr && capacity >= 1);
}

void CCodecBufferInMemory::SetDataSize(int size)
{
    KV_ASSERT(size >= 0 && size <= capacity);
    dataSize = size;
}

} // namespace ExportImage
