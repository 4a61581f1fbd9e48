#pragma once
// A pointer that owns its object alone: no count; the object is deleted with
// its owner or when the owner is given another object.
#include "kv/Errors.h"

#include <utility>

[[noreturn]] void PtrOwnerEmptyError(int line);

template <class T>
class CPtrOwner {
public:
    CPtrOwner() = default;
    explicit CPtrOwner(T* object) : ptr(object) {}
    ~CPtrOwner() { delete ptr; }
    CPtrOwner(const CPtrOwner&) = delete;
    CPtrOwner& operator=(const CPtrOwner&) = delete;
    CPtrOwner(CPtrOwner&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
    CPtrOwner& operator=(CPtrOwner&& other) noexcept
    {
        if (this != &other) {
            *this = other.Detach();
        }
        return *this;
    }

    // Deletes the object owned so far, then owns the new one. Giving the owner
    // the object it already owns changes nothing.
    CPtrOwner& operator=(T* object)
    {
        if (object != ptr) {
            T* old = ptr;
            ptr = nullptr;
            delete old;
            ptr = object;
        }
        return *this;
    }

    T* operator->() const
    {
        if (ptr == nullptr) {
            PtrOwnerEmptyError(__LINE__);
        }
        return ptr;
    }
    T& operator*() const
    {
        if (ptr == nullptr) {
            PtrOwnerEmptyError(__LINE__);
        }
        return *ptr;
    }
    T* Ptr() const { return ptr; }
    bool IsNull() const { return ptr == nullptr; }
    explicit operator bool() const { return ptr != nullptr; }
    // Gives the object up without deleting it.
    T* Detach() { return std::exchange(ptr, nullptr); }

private:
    T* ptr = nullptr;
};
