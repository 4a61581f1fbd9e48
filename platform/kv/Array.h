#pragma once
// Growable arrays.
//
// CArray<T> keeps its elements contiguous in a buffer from the foundation
// allocator. Growth rule: when capacity is short of the needed count, the new
// capacity is capacity + max(needed - capacity, max(capacity / 2, 8)); so a new
// array gets 8 elements at its first Add. The buffer never shrinks by itself.
// Bitwise-movable elements (see Relocation.h) move with one block move; others
// are copy-constructed at their new place and the old one destroyed.
//
// CFastArray<T, N> holds up to N plain values inside the object; CFewItems<T, N>
// holds up to N values of any kind there; CPointerArray<T> owns the objects its
// pointers point to. Arrays check no index: callers keep
// 0 <= index <= size and counts in range.
#include "Errors.h"
#include "Memory.h"
#include "Relocation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace KV {

class CArchive;

namespace ArrayDetail {

// Moves count elements from source to an overlapping or disjoint destination.
template <class T>
void Relocate(T* destination, T* source, int count)
{
    if (count <= 0 || destination == source) {
        return;
    }
    if constexpr (IsBitwiseMovableV<T>) {
        std::memmove(static_cast<void*>(destination), static_cast<const void*>(source),
            static_cast<std::size_t>(count) * sizeof(T));
    } else if (destination > source) {
        for (int i = count - 1; i >= 0; --i) {
            new (destination + i) T(source[i]);
            source[i].~T();
        }
    } else {
        for (int i = 0; i < count; ++i) {
            new (destination + i) T(source[i]);
            source[i].~T();
        }
    }
}

} // namespace ArrayDetail

template <class T, class Manager = CurrentMemoryManager>
class CArray {
public:
    CArray() = default;
    CArray(const CArray& other) { CopyFrom(other); }
    CArray(CArray&& other) noexcept : size(other.size), buffer(other.buffer), capacity(other.capacity)
    {
        other.size = 0;
        other.buffer = nullptr;
        other.capacity = 0;
    }
    ~CArray() { FreeBuffer(); }

    CArray& operator=(const CArray& other)
    {
        CopyFrom(other);
        return *this;
    }
    CArray& operator=(CArray&& other) noexcept
    {
        if (this != &other) {
            FreeBuffer();
            std::swap(size, other.size);
            std::swap(buffer, other.buffer);
            std::swap(capacity, other.capacity);
        }
        return *this;
    }

    int Size() const { return size; }
    bool IsEmpty() const { return size == 0; }
    int BufferSize() const { return capacity; }
    T* GetPtr() { return size == 0 ? nullptr : buffer; }
    const T* GetPtr() const { return size == 0 ? nullptr : buffer; }
    T& operator[](int index) { return buffer[index]; }
    const T& operator[](int index) const { return buffer[index]; }
    const T& GetAt(int index) const { return buffer[index]; }
    T& Last() { return buffer[size - 1]; }
    const T& Last() const { return buffer[size - 1]; }
    T* begin() { return buffer; }
    T* end() { return buffer + size; }
    const T* begin() const { return buffer; }
    const T* end() const { return buffer + size; }

    void Add(const T& element)
    {
        if (size >= capacity) {
            // The element may live in this array: copy it before the buffer moves.
            T copy(element);
            Grow(size + 1);
            new (buffer + size) T(std::move(copy));
        } else {
            new (buffer + size) T(element);
        }
        ++size;
    }

    void InsertAt(int index, const T& element)
    {
        T copy(element);
        Grow(size + 1);
        if (index != size) {
            ArrayDetail::Relocate(buffer + index + 1, buffer + index, size - index);
        }
        ++size;
        new (buffer + index) T(std::move(copy));
    }

    void InsertAt(int index, const T& element, int count)
    {
        if (count <= 0) {
            return;
        }
        T copy(element);
        Grow(size + count);
        ArrayDetail::Relocate(buffer + index + count, buffer + index, size - index);
        size += count;
        for (int i = 0; i < count; ++i) {
            new (buffer + index + i) T(copy);
        }
    }

    void InsertAt(int index, const CArray& other)
    {
        const int count = other.size;
        if (count <= 0) {
            return;
        }
        Grow(size + count);
        ArrayDetail::Relocate(buffer + index + count, buffer + index, size - index);
        size += count;
        for (int i = 0; i < count; ++i) {
            new (buffer + index + i) T(other.buffer[i]);
        }
    }

    void DeleteAt(int index, int count = 1)
    {
        if (count <= 0) {
            return;
        }
        // Last to first, over pointers: an int index running down from
        // index + count - 1 could wrap for the largest counts.
        T* const first = buffer + index;
        for (T* item = first + count; item != first;) {
            (--item)->~T();
        }
        ArrayDetail::Relocate(buffer + index, buffer + index + count, size - index - count);
        size -= count;
    }

    void DeleteFirst(int count) { DeleteAt(0, count); }
    void DeleteAll()
    {
        if (size > 0) {
            DeleteAt(0, size);
        }
    }

    void SetSize(int newSize)
    {
        if (newSize > size) {
            Grow(newSize);
            for (int i = size; i < newSize; ++i) {
                // Class types run their default constructor; plain values start
                // at zero, so a caller that fills only some never reads garbage.
                new (buffer + i) T();
                // Count each element as soon as it stands, so a failing constructor
                // leaves a consistent array.
                size = i + 1;
            }
        } else if (newSize < size) {
            DeleteAt(newSize, size - newSize);
        }
    }

    void SetBufferSize(int newCapacity)
    {
        T* fresh = nullptr;
        if (newCapacity > 0) {
            fresh = static_cast<T*>(Manager::Alloc(static_cast<std::size_t>(newCapacity) * sizeof(T)));
            ArrayDetail::Relocate(fresh, buffer, size);
        }
        if (buffer != nullptr) {
            Manager::Free(buffer);
        }
        buffer = fresh;
        capacity = newCapacity > 0 ? newCapacity : 0;
    }

    void Grow(int needed)
    {
        if (capacity >= needed) {
            return;
        }
        int delta = capacity / 2;
        if (delta < 8) {
            delta = 8;
        }
        int missing = needed - capacity;
        SetBufferSize(capacity + (missing > delta ? missing : delta));
    }

    void FreeBuffer()
    {
        DeleteAll();
        if (buffer != nullptr) {
            Manager::Free(buffer);
            buffer = nullptr;
        }
        capacity = 0;
    }

    void CopyFrom(const CArray& other)
    {
        if (&other == this) {
            return;
        }
        DeleteAll();
        if (capacity < other.size) {
            SetBufferSize(other.size);
        }
        for (int i = 0; i < other.size; ++i) {
            new (buffer + i) T(other.buffer[i]);
            size = i + 1;
        }
    }

    void CopyTo(CArray& target) const
    {
        if (&target == this) {
            return;
        }
        if (size == 0) {
            target.DeleteAll();
            return;
        }
        target.CopyFrom(*this);
    }

    template <class U>
    int Find(const U& value) const
    {
        for (int i = 0; i < size; ++i) {
            if (buffer[i] == value) {
                return i;
            }
        }
        return -1;
    }

    // First index whose element is greater than key, on an ascending array.
    template <class K>
    int UpperBound(const K& key) const
    {
        int lo = 0;
        int hi = size;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (key < buffer[mid]) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        return lo;
    }

    // The array as stored: its size as an int32, then each element through the
    // archive's operators. Defined in Archive.h.
    void Serialize(CArchive& archive);

private:
    int size = 0;
    T* buffer = nullptr;
    int capacity = 0;
};

// An array with room for N plain values inside the object.
template <class T, int N>
class CFastArray {
    static_assert(std::is_trivially_copyable_v<T>, "CFastArray holds plain values only");
    static_assert(N > 0);

public:
    CFastArray() = default;
    CFastArray(const CFastArray& other) { *this = other; }
    CFastArray& operator=(const CFastArray& other)
    {
        if (this != &other) {
            size = 0;
            Grow(other.size);
            copyValues(buffer, other.buffer, other.size);
            size = other.size;
        }
        return *this;
    }
    ~CFastArray() { FreeBuffer(); }

    int Size() const { return size; }
    bool IsEmpty() const { return size == 0; }
    int BufferSize() const { return capacity; }
    bool IsInline() const { return buffer == inlineArea(); }
    T* GetPtr() { return buffer; }
    const T* GetPtr() const { return buffer; }
    T& operator[](int index) { return buffer[index]; }
    const T& operator[](int index) const { return buffer[index]; }
    const T& GetAt(int index) const { return buffer[index]; }
    T* begin() { return buffer; }
    T* end() { return buffer + size; }
    const T* begin() const { return buffer; }
    const T* end() const { return buffer + size; }

    void Add(const T& element)
    {
        T copy = element;
        Grow(size + 1);
        buffer[size++] = copy;
    }
    void InsertAt(int index, const T& element, int count = 1)
    {
        if (count <= 0) {
            return;
        }
        T copy = element;
        Grow(size + count);
        moveValues(buffer + index + count, buffer + index, size - index);
        for (int i = 0; i < count; ++i) {
            buffer[index + i] = copy;
        }
        size += count;
    }
    void InsertAt(int index, const T* elements, int count)
    {
        if (count <= 0) {
            return;
        }
        Grow(size + count);
        moveValues(buffer + index + count, buffer + index, size - index);
        copyValues(buffer + index, elements, count);
        size += count;
    }
    void DeleteAt(int index, int count = 1)
    {
        if (count <= 0) {
            return;
        }
        moveValues(buffer + index, buffer + index + count, size - index - count);
        size -= count;
    }
    // New values are left unset, for the caller to fill.
    void SetSize(int newSize)
    {
        if (newSize > size) {
            Grow(newSize);
        }
        size = newSize < 0 ? 0 : newSize;
    }

    void Grow(int needed)
    {
        if (capacity >= needed) {
            return;
        }
        int delta = capacity / 2;
        if (delta < N) {
            delta = N;
        }
        int missing = needed - capacity;
        SetBufferSize(capacity + (missing > delta ? missing : delta));
    }

    void SetBufferSize(int newCapacity)
    {
        if (newCapacity <= N) {
            if (IsInline()) {
                return;
            }
            copyValues(inlineArea(), buffer, size);
            CurrentMemoryManager::Free(buffer);
            buffer = inlineArea();
            capacity = N;
            return;
        }
        T* fresh = static_cast<T*>(CurrentMemoryManager::Alloc(static_cast<std::size_t>(newCapacity) * sizeof(T)));
        copyValues(fresh, buffer, size);
        if (!IsInline()) {
            CurrentMemoryManager::Free(buffer);
        }
        buffer = fresh;
        capacity = newCapacity;
    }

    void FreeBuffer()
    {
        size = 0;
        if (!IsInline()) {
            CurrentMemoryManager::Free(buffer);
            buffer = inlineArea();
            capacity = N;
        }
    }

private:
    T* inlineArea() { return reinterpret_cast<T*>(area); }
    const T* inlineArea() const { return reinterpret_cast<const T*>(area); }
    static void copyValues(T* to, const T* from, int count)
    {
        if (count > 0 && to != from) {
            std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), static_cast<std::size_t>(count) * sizeof(T));
        }
    }
    static void moveValues(T* to, const T* from, int count)
    {
        if (count > 0 && to != from) {
            std::memmove(static_cast<void*>(to), static_cast<const void*>(from), static_cast<std::size_t>(count) * sizeof(T));
        }
    }

    alignas(T) unsigned char area[N * sizeof(T)];
    T* buffer = inlineArea();
    int size = 0;
    int capacity = N;
};

// A list of which most owners hold a few items (a row's runs of one format, a
// field's rule names, a line's two points): the first N stay in the owner
// itself, and a longer list moves them all to an allocated array, so that the
// items always lie in one piece. Items of any kind; a moved-from list is empty.
template <class T, int N>
class CFewItems {
    static_assert(N > 0);

public:
    CFewItems() = default;
    CFewItems(const CFewItems&) = default;
    CFewItems& operator=(const CFewItems&) = default;
    CFewItems(CFewItems&& other) noexcept { *this = std::move(other); }
    CFewItems& operator=(CFewItems&& other) noexcept
    {
        if (this != &other) {
            std::move(other.first, other.first + N, first);
            count = other.count;
            more = std::move(other.more);
            other.RemoveAll();
        }
        return *this;
    }

    int Size() const { return more.empty() ? count : static_cast<int>(more.size()); }
    bool IsEmpty() const { return Size() == 0; }
    T& operator[](int index) { return Items()[static_cast<std::size_t>(index)]; }
    const T& operator[](int index) const { return Items()[static_cast<std::size_t>(index)]; }
    T& Last() { return (*this)[Size() - 1]; }
    const T& Last() const { return (*this)[Size() - 1]; }
    std::span<T> Items() { return more.empty() ? std::span<T>(first, static_cast<std::size_t>(count)) : std::span<T>(more); }
    std::span<const T> Items() const
    {
        return more.empty() ? std::span<const T>(first, static_cast<std::size_t>(count)) : std::span<const T>(more);
    }
    T* begin() { return Items().data(); }
    T* end() { return begin() + Size(); }
    const T* begin() const { return Items().data(); }
    const T* end() const { return begin() + Size(); }

    void Add(T item)
    {
        if (more.empty() && count < N) {
            first[count++] = std::move(item);
            return;
        }
        if (more.empty()) {
            // The items in place move out whole: none is left holding what
            // the array now holds.
            more.reserve(std::max(more.capacity(), static_cast<std::size_t>(count) + 1));
            for (int i = 0; i < count; ++i) {
                more.push_back(std::move(first[i]));
                first[i] = T();
            }
        }
        more.push_back(std::move(item));
    }
    // Room for total items.
    void Reserve(int total)
    {
        if (total > N) {
            more.reserve(static_cast<std::size_t>(total));
        }
    }
    // Gives back the array's spare room.
    void Fit()
    {
        if (more.capacity() != more.size()) {
            more.shrink_to_fit();
        }
    }
    void RemoveAll()
    {
        for (int i = 0; i < N; ++i) {
            first[i] = T();
        }
        count = 0;
        std::vector<T>().swap(more);
    }

private:
    T first[N] = {};
    // Items in first while more is empty.
    int count = 0;
    std::vector<T> more;
};

// An array of pointers that owns the objects pointed to: removing an entry
// deletes its object.
template <class T>
class CPointerArray {
public:
    CPointerArray() = default;
    CPointerArray(const CPointerArray&) = delete;
    CPointerArray& operator=(const CPointerArray&) = delete;
    ~CPointerArray()
    {
        DeleteAt(0, items.Size());
        items.FreeBuffer();
    }

    int Size() const { return items.Size(); }
    bool IsEmpty() const { return items.IsEmpty(); }
    T* operator[](int index) const { return items[index]; }
    T* GetAt(int index) const { return items[index]; }
    T* const* begin() const { return items.begin(); }
    T* const* end() const { return items.end(); }

    void Add(T* object) { items.Add(object); }
    void InsertAt(int index, T* object) { items.InsertAt(index, object); }
    void SetBufferSize(int newCapacity) { items.SetBufferSize(newCapacity); }
    int Find(const T* object) const { return items.Find(const_cast<T*>(object)); }

    // Takes the object out of the array without deleting it.
    T* Detach(int index)
    {
        T* object = items[index];
        items.DeleteAt(index, 1);
        return object;
    }

    void DeleteAt(int index, int count = 1)
    {
        if (index < 0 || index > items.Size() || count < 0 || index > items.Size() - count) {
            GenerateInternalError(0, "", "", "PointerArray", __LINE__, 0);
        }
        if (count == 0) {
            return;
        }
        for (int i = index; i < index + count; ++i) {
            T* object = items[i];
            items[i] = nullptr;
            delete object;
        }
        items.DeleteAt(index, count);
    }

private:
    CArray<T*> items;
};

namespace SortDetail {

// Partition levels a range may pass through before it is heap sorted: twice
// the binary logarithm of the whole count.
inline int DepthLimit(int count)
{
    int levels = 0;
    for (unsigned n = static_cast<unsigned>(count); n > 1; n >>= 1) {
        ++levels;
    }
    return 2 * levels;
}

// Sorts a range by heap sort: n log n for any input, with no recursion and no
// allocation.
template <class T, class Compare>
void HeapSort(T* a, int n, Compare compare)
{
    const auto before = [&compare](const T& x, const T& y) { return compare(x, y) < 0; };
    std::make_heap(a, a + n, before);
    std::sort_heap(a, a + n, before);
}

// Partitions a range of more than one element around its middle element;
// answers the pivot's final index. Left of it nothing sorts after the pivot,
// right of it nothing before.
template <class T, class Compare>
int Partition(T* a, int n, Compare compare)
{
    std::swap(a[0], a[n / 2]);
    int i = 0;
    int j = n;
    for (;;) {
        do {
            ++i;
        } while (i < n && compare(a[i], a[0]) < 0);
        do {
            --j;
        } while (j > 0 && compare(a[0], a[j]) < 0);
        if (j < i) {
            break;
        }
        std::swap(a[i], a[j]);
    }
    if (j != 0) {
        std::swap(a[0], a[j]);
    }
    return j;
}

// Sorts a short range by selection from the back: among equal largest
// elements the one with the highest index stays chosen.
template <class T, class Compare>
void SelectionSort(T* a, int n, Compare compare)
{
    for (int b = n - 1; b >= 1; --b) {
        int largest = b;
        for (int k = b - 1; k >= 0; --k) {
            if (compare(a[largest], a[k]) < 0) {
                largest = k;
            }
        }
        if (largest != b) {
            std::swap(a[largest], a[b]);
        }
    }
}

// The partitioning loop of QuickSort, iterative with a stack of 32 pending
// ranges. Ranges of more than small elements are partitioned; shorter ones
// are handed to finish (a, n), which may leave them for a later pass.
//
// The pivot is the middle element, so ordinary inputs are sorted by partitions
// alone. Inputs that defeat that pivot (organ pipes: ascending, then
// descending) would take a level per element; a range that is still being
// partitioned past twice the binary logarithm of the count is finished by
// heap sort instead, which keeps every input at n log n.
template <class T, class Compare, class Finish>
void PartitionRanges(T* elements, int count, int small, Compare compare, Finish finish)
{
    struct Range {
        T* start;
        int count;
        int level;
    };
    Range stack[32];
    int depth = 0;
    const int levelLimit = DepthLimit(count);
    Range current{elements, count, 0};
    for (;;) {
        T* a = current.start;
        const int n = current.count;
        if (n > small && current.level > levelLimit) {
            HeapSort(a, n, compare);
        } else if (n > small) {
            const int j = Partition(a, n, compare);
            Range left{a, j, current.level + 1};
            Range right{a + j + 1, n - j - 1, current.level + 1};
            // Push the larger part, go on with the smaller one: the stack stays
            // below 32 entries for any 32-bit count.
            Range larger = left.count >= right.count ? left : right;
            Range smaller = left.count >= right.count ? right : left;
            if (left.count == right.count) {
                larger = left;
                smaller = right;
            }
            if (larger.count >= 2) {
                stack[depth++] = larger;
            }
            if (smaller.count >= 2) {
                current = smaller;
                continue;
            }
        } else if (n >= 2) {
            finish(a, n);
        }
        if (depth == 0) {
            return;
        }
        current = stack[--depth];
    }
}

} // namespace SortDetail

// Sorts count elements ascending; compare(a, b) is negative when a sorts before b.
// Ranges of 8 or fewer elements are sorted by selection as they come up.
template <class T, class Compare>
void QuickSort(T* elements, int count, Compare compare)
{
    SortDetail::PartitionRanges(elements, count, 8, compare,
        [&compare](T* a, int n) { SortDetail::SelectionSort(a, n, compare); });
}

// Sorts 32-bit integers in their natural order. Equal integers cannot be told
// apart, so every correct sort gives the same result: the short ranges are
// left to one insertion pass over the whole array at the end, which moves
// each element only within its own short range.
inline void QuickSort(int* values, int count)
{
    const auto compare = [](int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); };
    SortDetail::PartitionRanges(values, count, 16, compare, [](int*, int) {});
    for (int k = 1; k < count; ++k) {
        const int value = values[k];
        int m = k;
        for (; m > 0 && value < values[m - 1]; --m) {
            values[m] = values[m - 1];
        }
        values[m] = value;
    }
}

template <class T, class Manager, class Compare>
void QuickSort(CArray<T, Manager>& array, Compare compare)
{
    QuickSort(array.GetPtr(), array.Size(), compare);
}

// First index of an ascending integer range whose element is greater than key.
inline int UpperBound(const int* values, int count, int key)
{
    int lo = 0;
    int hi = count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (key < values[mid]) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

} // namespace KV
