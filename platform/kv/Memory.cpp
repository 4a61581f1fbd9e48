#include "Memory.h"

#include "Errors.h"

#include <cstdlib>
#include <cstdint>
#include <new>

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

// Each block carries its manager in a header kept at the strictest alignment.
constexpr std::size_t HeaderSize = alignof(std::max_align_t);
static_assert(HeaderSize >= sizeof(IMemoryManager*));

} // namespace

IMemoryManager* GetDefaultMemoryManager()
{
    return &heapManager();
}

IMemoryManager* GetCurrentMemoryManager()
{
    return currentManager != nullptr ? currentManager : &heapManager();
}

void* doAlloc(std::size_t bytes)
{
    if (bytes > SIZE_MAX - HeaderSize) {
        return nullptr;
    }
    IMemoryManager* manager = GetCurrentMemoryManager();
    auto* raw = static_cast<unsigned char*>(manager->Alloc(bytes + HeaderSize));
    if (raw == nullptr) {
        return nullptr;
    }
    *reinterpret_cast<IMemoryManager**>(raw) = manager;
    return raw + HeaderSize;
}

void doFree(void* block)
{
    if (block == nullptr) {
        return;
    }
    auto* raw = static_cast<unsigned char*>(block) - HeaderSize;
    IMemoryManager* manager = *reinterpret_cast<IMemoryManager**>(raw);
    manager->Free(raw);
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
