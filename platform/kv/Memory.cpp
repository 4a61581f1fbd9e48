#include "Memory.h"

#include "Errors.h"

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <unordered_set>

namespace KV {

namespace {

class CHeapManager : public IMemoryManager {
public:
    void* Alloc(std::size_t bytes) override { return std::malloc(bytes); }
    void Free(void* block) override { std::free(block); }
};

// The heap manager is never destroyed: libraries (Qt among them) free blocks
// in their own exit code, after this library's statics are gone, and each block
// still names its manager.
CHeapManager& heapManager()
{
    alignas(CHeapManager) static unsigned char storage[sizeof(CHeapManager)];
    static CHeapManager* manager = new (storage) CHeapManager();
    return *manager;
}

thread_local IMemoryManager* currentManager = nullptr;

// A block of another manager carries its manager in a header kept at the
// strictest alignment.
constexpr std::size_t HeaderSize = alignof(std::max_align_t);
static_assert(HeaderSize >= sizeof(IMemoryManager*));

// The registry of live blocks of other managers, kept on the C heap: a block
// not in it is a plain C heap block. The program itself only ever uses the
// default manager (others serve tests and a caller's own heap for a library),
// so a free looks at the registry only while such a block lives.
template <class T>
struct CHeapAllocator {
    using value_type = T;
    CHeapAllocator() = default;
    template <class U>
    CHeapAllocator(const CHeapAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t count)
    {
        if (void* block = std::malloc(count * sizeof(T))) {
            return static_cast<T*>(block);
        }
        throw std::bad_alloc();
    }
    void deallocate(T* block, std::size_t) noexcept { std::free(block); }
    template <class U>
    bool operator==(const CHeapAllocator<U>&) const noexcept
    {
        return true;
    }
};

struct CForeignBlocks {
    std::mutex mutex;
    std::unordered_set<const void*, std::hash<const void*>, std::equal_to<const void*>, CHeapAllocator<const void*>>
        blocks;
};

// How many blocks the registry holds. Kept apart from it, initialised before
// any code runs, so that a free asks it without the guard of the registry's
// static.
constinit std::atomic<std::size_t> foreignBlockCount{0};

// Never destroyed, as the heap manager.
CForeignBlocks& foreignBlocks()
{
    alignas(CForeignBlocks) static unsigned char storage[sizeof(CForeignBlocks)];
    static CForeignBlocks* registry = new (storage) CForeignBlocks();
    return *registry;
}

} // namespace

IMemoryManager* GetDefaultMemoryManager()
{
    return &heapManager();
}

IMemoryManager* GetCurrentMemoryManager()
{
    return currentManager != nullptr ? currentManager : &heapManager();
}

namespace {

// An allocation while a manager is set. Out of line, so that the common case
// of doAlloc saves no registers and sets up no frame for it.
[[gnu::noinline]] void* allocWithManager(std::size_t bytes)
{
    IMemoryManager* manager = currentManager;
    if (manager == &heapManager()) {
        return std::malloc(bytes == 0 ? 1 : bytes);
    }
    if (bytes > SIZE_MAX - HeaderSize) {
        return nullptr;
    }
    auto* raw = static_cast<unsigned char*>(manager->Alloc(bytes + HeaderSize));
    if (raw == nullptr) {
        return nullptr;
    }
    *reinterpret_cast<IMemoryManager**>(raw) = manager;
    void* const block = raw + HeaderSize;
    CForeignBlocks& registry = foreignBlocks();
    try {
        const std::lock_guard<std::mutex> lock(registry.mutex);
        registry.blocks.insert(block);
        foreignBlockCount.fetch_add(1, std::memory_order_release);
    } catch (const std::bad_alloc&) {
        manager->Free(raw);
        return nullptr;
    }
    return block;
}

// Frees a block that may be another manager's, while such blocks live.
[[gnu::noinline]] void freeMaybeForeign(void* block)
{
    CForeignBlocks& registry = foreignBlocks();
    std::unique_lock<std::mutex> lock(registry.mutex);
    if (registry.blocks.erase(block) != 0) {
        foreignBlockCount.fetch_sub(1, std::memory_order_release);
        lock.unlock();
        auto* raw = static_cast<unsigned char*>(block) - HeaderSize;
        IMemoryManager* manager = *reinterpret_cast<IMemoryManager**>(raw);
        manager->Free(raw);
        return;
    }
    lock.unlock();
    std::free(block);
}

} // namespace

// Blocks of the default manager are plain C heap blocks: a header on each
// would cost 16 bytes of every object of a form (a tenth of an open form).
void* doAlloc(std::size_t bytes)
{
    // Nearly every allocation of the program comes here with no manager set:
    // that case goes to the C heap without asking for the default manager
    // (whose guarded static would be checked on every allocation).
    if (currentManager == nullptr) {
        return std::malloc(bytes == 0 ? 1 : bytes);
    }
    return allocWithManager(bytes);
}

void doFree(void* block)
{
    if (block == nullptr) {
        return;
    }
    if (foreignBlockCount.load(std::memory_order_acquire) != 0) {
        freeMaybeForeign(block);
        return;
    }
    std::free(block);
}

void ThrowMemoryException()
{
    throw CMemoryException();
}

CMemoryManagerSwitcher::CMemoryManagerSwitcher(IMemoryManager* manager) : previous(currentManager)
{
    currentManager = manager;
}

CMemoryManagerSwitcher::~CMemoryManagerSwitcher()
{
    currentManager = previous;
}

void FreeWithDefaultManager(void* block)
{
    CMemoryManagerSwitcher scope(nullptr);
    doFree(block);
}

} // namespace KV

// The program allocates through the foundation allocator, and never sees a null
// result: a failed allocation raises the foundation's memory exception, which is
// also a std::bad_alloc for the standard library and Qt.
void* operator new(std::size_t bytes)
{
    void* block = KV::doAlloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
        KV::ThrowMemoryException();
    }
    return block;
}

void* operator new[](std::size_t bytes)
{
    return ::operator new(bytes);
}

void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
    return KV::doAlloc(bytes == 0 ? 1 : bytes);
}

void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept
{
    return KV::doAlloc(bytes == 0 ? 1 : bytes);
}

void operator delete(void* block) noexcept
{
    KV::doFree(block);
}

void operator delete[](void* block) noexcept
{
    KV::doFree(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    KV::doFree(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    KV::doFree(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    KV::doFree(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    KV::doFree(block);
}
