#pragma once
// Foundation allocator.
//
// Every block handed out by doAlloc remembers the memory manager that made it,
// so doFree returns it to the right manager whatever manager is current at
// the time. The default manager is the C heap: its blocks are plain malloc
// blocks; blocks of other managers carry a header and are listed.
#include <cstddef>
#include <new>

namespace KV {

class IMemoryManager {
public:
    virtual ~IMemoryManager() = default;
    virtual void* Alloc(std::size_t bytes) = 0;
    virtual void Free(void* block) = 0;
};

// The manager in use on this thread (never null: the default manager when none is set).
IMemoryManager* GetCurrentMemoryManager();
IMemoryManager* GetDefaultMemoryManager();

// Returns a block of the given size or null; callers then call ThrowMemoryException.
void* doAlloc(std::size_t bytes);
void doFree(void* block);
[[noreturn]] void ThrowMemoryException();

// Makes a manager current for its lifetime (null selects the default manager).
class CMemoryManagerSwitcher {
public:
    explicit CMemoryManagerSwitcher(IMemoryManager* manager);
    ~CMemoryManagerSwitcher();
    CMemoryManagerSwitcher(const CMemoryManagerSwitcher&) = delete;
    CMemoryManagerSwitcher& operator=(const CMemoryManagerSwitcher&) = delete;

private:
    IMemoryManager* previous;
};

// Frees a block while the default manager is current.
void FreeWithDefaultManager(void* block);

// The allocation policy of the containers: the current manager, failing loudly.
struct CurrentMemoryManager {
    static void* Alloc(std::size_t bytes)
    {
        void* block = doAlloc(bytes);
        if (block == nullptr && bytes != 0) {
            ThrowMemoryException();
        }
        return block;
    }
    static void Free(void* block) { doFree(block); }
};

} // namespace KV
