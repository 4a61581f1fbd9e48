#pragma once
// Reference-counted objects, counted pointers, checked casts and creation by name.
//
// Every interface derives virtually from IObject, so an object that implements
// several interfaces has one count, reached from any of them. An object is born
// with count 0; the first CPtr that takes it raises it to 1; the release that
// brings it back to 0 deletes it. Counts change atomically.
#include "Errors.h"
#include "Relocation.h"
#include "String.h"

#include <atomic>
#include <typeinfo>

namespace KV {

class CArchive;

class IObject {
public:
    IObject() = default;
    IObject(const IObject&) : refCount(0) {}
    IObject& operator=(const IObject&) { return *this; }
    virtual ~IObject() = default;

    // Archivable classes override this; the base refuses.
    virtual void Serialize(CArchive& archive);

    void AddRef() const { refCount.fetch_add(1, std::memory_order_relaxed); }
    void ReleaseRef() const
    {
        if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }
    int RefCount() const { return refCount.load(std::memory_order_relaxed); }

private:
    mutable std::atomic<int> refCount{0};
};

// A light-weight polymorphic object without a count, owned by one holder.
class CFastObject {
public:
    virtual ~CFastObject() = default;
};

[[noreturn]] void ObjectError(int line);

// One counted reference to an object (or null).
template <class T>
class CPtr {
public:
    CPtr() noexcept = default;
    CPtr(std::nullptr_t) noexcept {}
    CPtr(T* object) : ptr(object) { addRef(ptr); }
    CPtr(const CPtr& other) : ptr(other.ptr) { addRef(ptr); }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    CPtr(const CPtr<U>& other) : ptr(other.Ptr())
    {
        addRef(ptr);
    }
    CPtr(CPtr&& other) noexcept : ptr(other.ptr) { other.ptr = nullptr; }
    ~CPtr() { Release(); }

    // The new object gains its reference before the old one loses its own, so
    // self-assignment and an object kept alive only by the old one are safe.
    CPtr& operator=(T* object)
    {
        addRef(object);
        T* old = ptr;
        ptr = object;
        releaseRef(old);
        return *this;
    }
    CPtr& operator=(const CPtr& other) { return *this = other.ptr; }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    CPtr& operator=(const CPtr<U>& other)
    {
        return *this = static_cast<T*>(other.Ptr());
    }
    CPtr& operator=(CPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = ptr;
            ptr = other.ptr;
            other.ptr = nullptr;
            releaseRef(old);
        }
        return *this;
    }
    CPtr& operator=(std::nullptr_t)
    {
        Release();
        return *this;
    }

    // Sets the pointer to null, then drops the reference.
    void Release()
    {
        if (ptr != nullptr) {
            T* old = ptr;
            ptr = nullptr;
            releaseRef(old);
        }
    }

    T* operator->() const
    {
        if (ptr == nullptr) {
            ObjectError(__LINE__);
        }
        return ptr;
    }
    T& operator*() const
    {
        if (ptr == nullptr) {
            ObjectError(__LINE__);
        }
        return *ptr;
    }
    T* Ptr() const { return ptr; }
    bool IsNull() const { return ptr == nullptr; }
    explicit operator bool() const { return ptr != nullptr; }
    bool operator==(const T* other) const { return ptr == other; }
    bool operator==(const CPtr& other) const { return ptr == other.ptr; }
    bool operator==(std::nullptr_t) const { return ptr == nullptr; }

private:
    static void addRef(T* object)
    {
        if (object != nullptr) {
            static_cast<const IObject*>(object)->AddRef();
        }
    }
    static void releaseRef(T* object)
    {
        if (object != nullptr) {
            static_cast<const IObject*>(object)->ReleaseRef();
        }
    }

    T* ptr = nullptr;
};

template <class T>
struct IsBitwiseMovable<CPtr<T>> : std::true_type {
};

[[noreturn]] void CastError(int line);

// A dynamic cast across the object's class tree; a null input or an object
// that is not a T is an internal error.
template <class T, class U>
T* CheckCast(U* object)
{
    T* result = object == nullptr ? nullptr : dynamic_cast<T*>(object);
    if (result == nullptr) {
        CastError(__LINE__);
    }
    return result;
}

template <class T, class U>
T* CheckCast(const CPtr<U>& object)
{
    return CheckCast<T>(object.Ptr());
}

// The object factory: creation functions registered under object names.
using TCreateObjectFunction = CPtr<IObject> (*)();

void RegisterCreateObjectFunction(TCreateObjectFunction function, const std::type_info& classType,
    const CUnicodeString& objectName);
void UnregisterCreateObjectFunction(const std::type_info& classType);
bool IsRegisteredClassName(const CUnicodeString& objectName);
// The name under which the class is registered, empty when it is not.
CUnicodeString GetRegisteredClassName(const std::type_info& classType);
// A new object of the registered name holding one reference, or null when the
// name is unknown.
CPtr<IObject> DoCreateObject(const CUnicodeString& objectName);

// Makes an object by name and returns it as T; an unknown name or an object
// without the interface is an internal error.
template <class T>
CPtr<T> CreateObject(const CUnicodeString& objectName)
{
    CPtr<IObject> object = DoCreateObject(objectName);
    return CPtr<T>(CheckCast<T>(object.Ptr()));
}

// Registers a class under an object name for the lifetime of this object;
// libraries keep one per creatable class and create it from their start-up
// registration function.
template <class TClass>
class CObjectRegistration {
public:
    explicit CObjectRegistration(const CUnicodeString& objectName)
    {
        RegisterCreateObjectFunction(&create, typeid(TClass), objectName);
    }
    ~CObjectRegistration() { UnregisterCreateObjectFunction(typeid(TClass)); }
    CObjectRegistration(const CObjectRegistration&) = delete;
    CObjectRegistration& operator=(const CObjectRegistration&) = delete;

private:
    static CPtr<IObject> create() { return CPtr<IObject>(static_cast<IObject*>(new TClass())); }
};

} // namespace KV
