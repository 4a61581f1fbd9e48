#include "Object.h"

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
}

bool IsRegisteredClassName(const CUnicodeString& objectName)
{
    CFactory& f = factory();
    std::lock_guard guard(f.lock);
    return f.byName.count(key(objectName)) != 0;
}

CUnicodeString GetRegisteredClassName(const std::type_info& classType)
{
    CFactory& f = factory();
    std::lock_guard guard(f.lock);
    auto it = f.byType.find(std::type_index(classType));
    return it == f.byType.end() ? CUnicodeString() : CUnicodeString(std::u16string_view(it->second));
}

CPtr<IObject> DoCreateObject(const CUnicodeString& objectName)
{
    TCreateObjectFunction function = nullptr;
    {
        CFactory& f = factory();
        std::lock_guard guard(f.lock);
        auto it = f.byName.find(key(objectName));
        if (it != f.byName.end()) {
            function = it->second.function;
        }
    }
    return function != nullptr ? function() : CPtr<IObject>();
}

} // namespace KV
