#pragma once
// The hash set CHashTable<T>: at most one element per value, on the index and
// node pool of the maps (see Map.h for the index design).
#include "Map.h"

namespace KV {

namespace HashDetail {

struct HashTableSource {
    static const char* File() { return __FILE__; }
};

} // namespace HashDetail

template <class T>
struct CHashTableNode : HashDetail::CNodeHash<T> {
    explicit CHashTableNode(const T& element) : element(element) {}
    const T& GetKey() const { return element; }
    T element;
};

template <class T, class Traits = CHashTraits<T>>
class CHashTable : public HashDetail::CHashIndex<CHashTableNode<T>, T, Traits, HashDetail::HashTableSource> {
    using Base = HashDetail::CHashIndex<CHashTableNode<T>, T, Traits, HashDetail::HashTableSource>;

public:
    CHashTable() = default;
    CHashTable(CHashTable&&) noexcept = default;
    CHashTable& operator=(CHashTable&&) noexcept = default;

    // Stores the element, or replaces the equal element already stored.
    void Set(const T& element)
    {
        Base::EnsureIndex();
        const int position = Base::FindPosition(element);
        if (position >= 0) {
            Base::NodeOf(Base::index[position])->element = element;
        } else {
            Base::NewNode(element);
        }
    }

    // Position of the equal element, -1 when absent (FindPosition).
    int Find(const T& element) const { return Base::FindPosition(element); }

    // Removes the element (Delete); true when it was there.
    bool Deletes(const T& element) { return Base::Delete(element); }

    const T& GetAt(int position) const { return Base::NodeAtPosition(position)->element; }
};

} // namespace KV
