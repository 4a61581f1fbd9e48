// Global memory blocks.
#include "WinMemory.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace {

// Hands out global memory blocks whose handle is the address of a small heap record with the data
// pointer, the requested size and a lock count. A set of live handles is checked before a handle
// is followed, so one that is not in it is refused, not dereferenced. The data stays where it was
// allocated, so locking only counts.
struct CBlock {
    void* data = nullptr;
    SIZE_T size = 0;
    int locks = 0;
};

std::unordered_set<HGLOBAL>& liveBlocks()
{
    // Never deleted, so that blocks can still be freed while static objects are destroyed at exit.
    static auto* blocks = new std::unordered_set<HGLOBAL>();
    return *blocks;
}

CBlock* blockOf(HGLOBAL handle)
{
    return handle != nullptr && liveBlocks().count(handle) != 0 ? reinterpret_cast<CBlock*>(handle) : nullptr;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    // Zero bytes are asked for as one, because malloc(0) may return null and would pass for a
    // failure; GlobalSize still answers 0.
    void* data = (flags & GMEM_ZEROINIT) != 0 ? std::calloc(bytes == 0 ? 1 : bytes, 1) : std::malloc(bytes == 0 ? 1 : bytes);
    if (data == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* block = new CBlock();
    block->data = data;
    block->size = bytes;
    auto handle = reinterpret_cast<HGLOBAL>(block);
    liveBlocks().insert(handle);
    return handle;
}

LPVOID GlobalLock(HGLOBAL handle)
{
    CBlock* block = blockOf(handle);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++block->locks;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL handle)
{
    CBlock* block = blockOf(handle);
    if (block == nullptr || block->locks == 0) {
        return FALSE;
    }
    --block->locks;
    return block->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL handle)
{
    CBlock* block = blockOf(handle);
    return block == nullptr ? 0 : block->size;
}

HGLOBAL GlobalFree(HGLOBAL handle)
{
    CBlock* block = blockOf(handle);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return handle;
    }
    liveBlocks().erase(handle);
    std::free(block->data);
    delete block;
    return nullptr;
}
