// The PDF library's allocator: see MemoryManager.h.
#include "Import/MemoryManager.h"

#include <sys/mman.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Import {

CMemoryManager::~CMemoryManager()
{
    for (auto& [block, size] : smallBlocks) {
        std::free(block);
    }
    for (auto& [block, size] : largeBlocks) {
        munmap(block, size);
    }
}

void* CMemoryManager::Alloc(std::size_t size)
{
    void* block = nullptr;
    try {
        if (size >= LargeBlockSize) {
            block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block == MAP_FAILED) {
                return nullptr;
            }
            largeBlocks[block] = size;
        } else {
            block = std::malloc(size == 0 ? 1 : size);
            if (block == nullptr) {
                return nullptr;
            }
            smallBlocks[block] = size;
        }
    } catch (const std::bad_alloc&) {
        // The map could not record the block: give it back.
        if (size >= LargeBlockSize) {
            munmap(block, size);
        } else {
            std::free(block);
        }
        return nullptr;
    }
    allocatedBytes += static_cast<std::int64_t>(size);
    return block;
}

void* CMemoryManager::Realloc(void* block, std::size_t size)
{
    std::size_t oldSize = 0;
    bool large = false;
    if (block != nullptr && !FindBlock(block, oldSize, large)) {
        return nullptr;
    }
    if (block != nullptr && !large && size < LargeBlockSize) {
        // The record is taken out while the old pointer is still a live
        // block's: once realloc has freed it, its value may not be used, not
        // even as a key. It moves with the block without a new allocation,
        // and goes back as it was when realloc fails (the block stays then).
        auto record = smallBlocks.extract(block);
        void* moved = std::realloc(block, size == 0 ? 1 : size);
        if (moved == nullptr) {
            smallBlocks.insert(std::move(record));
            return nullptr;
        }
        record.key() = moved;
        record.mapped() = size;
        smallBlocks.insert(std::move(record));
        allocatedBytes += static_cast<std::int64_t>(size) - static_cast<std::int64_t>(oldSize);
        return moved;
    }
    void* moved = Alloc(size);
    if (moved != nullptr && block != nullptr) {
        std::memcpy(moved, block, std::min(oldSize, size));
        ReleaseBlock(block, large, oldSize);
    }
    return moved;
}

void CMemoryManager::Free(void* block)
{
    std::size_t size = 0;
    bool large = false;
    if (block != nullptr && FindBlock(block, size, large)) {
        ReleaseBlock(block, large, size);
    }
}

std::uint32_t CMemoryManager::AvailableMemory()
{
    struct sysinfo info {};
    if (sysinfo(&info) != 0) {
        return 0;
    }
    const unsigned long long bytes
        = (static_cast<unsigned long long>(info.freeram) + info.freeswap + info.bufferram) * info.mem_unit;
    return static_cast<std::uint32_t>(std::min<unsigned long long>(bytes, std::numeric_limits<std::uint32_t>::max()));
}

bool CMemoryManager::FindBlock(void* block, std::size_t& size, bool& large) const
{
    if (auto it = largeBlocks.find(block); it != largeBlocks.end()) {
        size = it->second;
        large = true;
        return true;
    }
    if (auto it = smallBlocks.find(block); it != smallBlocks.end()) {
        size = it->second;
        large = false;
        return true;
    }
    return false;
}

void CMemoryManager::ReleaseBlock(void* block, bool large, std::size_t size)
{
    if (large) {
        munmap(block, size);
        largeBlocks.erase(block);
    } else {
        std::free(block);
        smallBlocks.erase(block);
    }
    allocatedBytes -= static_cast<std::int64_t>(size);
}

} // namespace Import
