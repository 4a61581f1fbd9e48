#pragma once
// The allocator given to the PDF library, with an exact count of what the
// library holds.
//
// Small blocks (under 64 KiB) come from the C heap, large ones straight from
// the system (mmap) so that freeing them returns the memory at once. The count
// of bytes the library currently holds decides whether the library is unloaded
// when it falls idle (above 10 MiB); destroying the manager frees every block
// still allocated. No operation throws: the library is told by a null result.
// One thread at a time, the one that calls the library.
#include "pdflib/PdfLib.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace Import {

using IMemoryCallback = PdfLib::IMemoryCallback;

class CMemoryManager : public IMemoryCallback {
public:
    static constexpr std::size_t LargeBlockSize = 0x10000;

    CMemoryManager() = default;
    ~CMemoryManager() override;
    CMemoryManager(const CMemoryManager&) = delete;
    CMemoryManager& operator=(const CMemoryManager&) = delete;

    void* Alloc(std::size_t size) override;
    // A null block is an Alloc; a block this manager did not hand out gives
    // null and stays untouched; a failed move leaves the old block valid.
    void* Realloc(void* block, std::size_t size) override;
    void Free(void* block) override;
    // What the system could still hand out: free memory and free swap.
    std::uint32_t AvailableMemory() override;

    // The bytes of all blocks the library holds, as it asked for them.
    std::int64_t GetAllocatedBytes() const { return allocatedBytes; }
    // Whether a block came from the system rather than the heap.
    bool IsLargeBlock(const void* block) const { return largeBlocks.count(const_cast<void*>(block)) != 0; }

private:
    // The size of a block and whether it is large; false for a block unknown here.
    bool FindBlock(void* block, std::size_t& size, bool& large) const;
    void ReleaseBlock(void* block, bool large, std::size_t size);

    std::unordered_map<void*, std::size_t> smallBlocks;
    std::unordered_map<void*, std::size_t> largeBlocks;
    std::int64_t allocatedBytes = 0;
};

} // namespace Import
