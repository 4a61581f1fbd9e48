#include "Object.h"

#include "Memory.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace KV {

void IObject::Serialize(CArchive&)
{
    GenerateInternalError(0, "", "", "Object", __LINE__, 0);
}

void ObjectError(int line)
{
    GenerateInternalError(0, "", "", "Object", line, 0);
}

void CastError(int line)
{
    GenerateInternalError(0, "", "", "Errors", line, 0);
}

namespace {

struct CFactoryEntry {
    TCreateObjectFunction function;
    std::type_index classType;
};

struct CFactory {
    std::mutex lock;
    std::unordered_map<std::u16string, CFactoryEntry> byName;
    // The name last registered for each class, for object records.
    std::unordered_map<std::type_index, std::u16string> byType;
};

CFactory& factory()
{
    static CFactory instance;
    return instance;
}

// Changes (under the factory's lock) with every registration and removal.
std::atomic<std::uint32_t> factoryGeneration{1};

// The factory's last answers on this thread: archives ask for the same few
// classes once per object record, and a lookup under the lock hashes a type
// or a name each time. An answer is used only while the factory is as it
// was when the answer was given (same generation). The names kept are the
// default manager's: a thread's answers outlive any manager made current for
// a while.
struct CRecentClass {
    std::uint32_t generation = 0;
    const std::type_info* classType = nullptr;
    CUnicodeString name;
    TCreateObjectFunction function = nullptr;
};

constexpr int RecentClassCount = 4;

struct CRecentClasses {
    CRecentClass byType[RecentClassCount];
    CRecentClass byName[RecentClassCount];
    int nextByType = 0;
    int nextByName = 0;
    int lastByName = 0;
};

CRecentClasses& recentClasses()
{
    thread_local CRecentClasses recent;
    return recent;
}

void changed()
{
    factoryGeneration.fetch_add(1, std::memory_order_release);
}

std::u16string key(const CUnicodeString& name)
{
    return std::u16string(name.GetView());
}

} // namespace

void RegisterCreateObjectFunction(TCreateObjectFunction function, const std::type_info& classType,
    const CUnicodeString& objectName)
{
    KV_ASSERT(function != nullptr && !objectName.IsEmpty());
    CFactory& f = factory();
    std::lock_guard guard(f.lock);
    // A name taken over from another class no longer names that class.
    if (auto old = f.byName.find(key(objectName)); old != f.byName.end()) {
        auto oldType = f.byType.find(old->second.classType);
        if (oldType != f.byType.end() && oldType->second == key(objectName)) {
            f.byType.erase(oldType);
        }
    }
    f.byName.insert_or_assign(key(objectName), CFactoryEntry{function, std::type_index(classType)});
    f.byType.insert_or_assign(std::type_index(classType), key(objectName));
    changed();
}

void UnregisterCreateObjectFunction(const std::type_info& classType)
{
    CFactory& f = factory();
    std::lock_guard guard(f.lock);
    for (auto it = f.byName.begin(); it != f.byName.end();) {
        if (it->second.classType == std::type_index(classType)) {
            it = f.byName.erase(it);
        } else {
            ++it;
        }
    }
    f.byType.erase(std::type_index(classType));
    changed();
}

bool IsRegisteredClassName(const CUnicodeString& objectName)
{
    CFactory& f = factory();
    std::lock_guard guard(f.lock);
    return f.byName.count(key(objectName)) != 0;
}

CUnicodeString GetRegisteredClassName(const std::type_info& classType)
{
    CRecentClasses& recent = recentClasses();
    const std::uint32_t generation = factoryGeneration.load(std::memory_order_acquire);
    for (const CRecentClass& entry : recent.byType) {
        if (entry.generation == generation && *entry.classType == classType) {
            return entry.name;
        }
    }
    CUnicodeString name;
    std::uint32_t answeredAt = 0;
    {
        CFactory& f = factory();
        std::lock_guard guard(f.lock);
        answeredAt = factoryGeneration.load(std::memory_order_relaxed);
        auto it = f.byType.find(std::type_index(classType));
        if (it != f.byType.end()) {
            const CMemoryManagerSwitcher defaultManager(nullptr);
            name = CUnicodeString(std::u16string_view(it->second));
        }
    }
    if (!name.IsEmpty()) {
        CRecentClass& entry = recent.byType[recent.nextByType];
        recent.nextByType = (recent.nextByType + 1) % RecentClassCount;
        entry.generation = answeredAt;
        entry.classType = &classType;
        entry.name = name;
    }
    return name;
}

CPtr<IObject> DoCreateObject(const CUnicodeString& objectName)
{
    CRecentClasses& recent = recentClasses();
    const std::uint32_t generation = factoryGeneration.load(std::memory_order_acquire);
    // The class read last is the likeliest (a model's fields, one after another).
    for (int i = 0; i < RecentClassCount; ++i) {
        const int at = (recent.lastByName + i) % RecentClassCount;
        const CRecentClass& entry = recent.byName[at];
        if (entry.generation == generation && entry.name.Equals(objectName)) {
            recent.lastByName = at;
            return entry.function();
        }
    }
    TCreateObjectFunction function = nullptr;
    std::uint32_t answeredAt = 0;
    {
        CFactory& f = factory();
        std::lock_guard guard(f.lock);
        answeredAt = factoryGeneration.load(std::memory_order_relaxed);
        auto it = f.byName.find(key(objectName));
        if (it != f.byName.end()) {
            function = it->second.function;
        }
    }
    if (function == nullptr) {
        return CPtr<IObject>();
    }
    CRecentClass& entry = recent.byName[recent.nextByName];
    recent.nextByName = (recent.nextByName + 1) % RecentClassCount;
    entry.generation = answeredAt;
    {
        const CMemoryManagerSwitcher defaultManager(nullptr);
        entry.name = CUnicodeString(objectName.GetView());
    }
    entry.function = function;
    recent.lastByName = static_cast<int>(&entry - recent.byName);
    return function();
}

} // namespace KV
