#pragma once
// Hashed containers: the map CMap<K, V> (one key may hold several values) and,
// in HashTable.h, the hash set CHashTable<T> (at most one element per value).
// Both keep their entries in nodes carved from a CNodePool and find them
// through one kind of index.
//
// The index is an array of pointer-wide slots: hashSize primary slots, then
// overflow groups of 4 slots appended behind them. A slot is
//   0          empty,
//   even       the address of a node,
//   2g + 1     a link to the overflow group that starts at slot g.
// A key's chain starts at its primary slot (hash mod hashSize), or at the group
// that slot links to, and runs through the group's slots; the group's last slot
// may link on to a further group. A new node takes the first empty slot of its
// chain; when the chain is full a group is appended, holding the chain's last
// node and the new one. The overflow area is limited to about half the primary
// slots: when it is full the index is rebuilt at a larger prime size. Removing
// a node only empties its slot; later inserts reuse it.
//
// Hashing: KV::HashKey (FNV-1a over UTF-16LE units for strings; an integer is
// its own hash). Positions are slot numbers and iteration runs in slot order,
// which is reproducible for the same keys added in the same order. A key type
// of its own hashes and compares through a traits class with static Hash and
// Equal functions; keys that are equal must hash alike.
//
// Growth: a rehash makes at least three primary slots for every node, so the
// index grows geometrically and each insert costs the same on average however
// large the map is. A key that is not a plain number keeps its hash in its
// node: a rehash never hashes a key again, and a walk along a chain compares
// only the keys whose hash matches.
#include "Archive.h"
#include "Array.h"
#include "Errors.h"
#include "Memory.h"
#include "Rational.h"
#include "String.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace KV {

// FNV-1a (32-bit) over raw bytes.
inline std::uint32_t HashBytes(const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint32_t hash = 2166136261U;
    for (std::size_t i = 0; i < length; ++i) {
        hash = (hash ^ bytes[i]) * 16777619U;
    }
    return hash;
}

// How a container hashes and compares its keys.
template <class K>
struct CHashTraits {
    static std::uint32_t Hash(const K& key) { return HashKey(key); }
    static bool Equal(const K& a, const K& b) { return a == b; }
};

// Pointers hash over the bytes of their value.
template <class T>
struct CHashTraits<T*> {
    static std::uint32_t Hash(T* key)
    {
        const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(key);
        return HashBytes(&value, sizeof value);
    }
    static bool Equal(T* a, T* b) { return a == b; }
};

// A block allocator of fixed-size nodes with a free list. Blocks come from the
// foundation allocator; the first holds 16 nodes, each further one twice the
// data of the one before, up to 1 MiB. Removed nodes go to the free list and
// are reused first; memory returns to the allocator only on Reset or
// destruction.
template <std::size_t NodeSize>
class CNodePool {
    static_assert(NodeSize >= sizeof(void*) && NodeSize % alignof(void*) == 0, "a free node holds a link");
    static_assert(NodeSize <= 65536, "nodes are small");

public:
    static constexpr int NodesInFirstBlock = 16;
    static constexpr int MaxBlockSize = 1048576;

    CNodePool() = default;
    CNodePool(CNodePool&& other) noexcept
        : head(other.head), freeList(other.freeList), used(other.used), nextBlockSize(other.nextBlockSize)
    {
        other.head = nullptr;
        other.freeList = nullptr;
        other.used = 0;
        other.nextBlockSize = FirstBlockSize;
    }
    CNodePool& operator=(CNodePool&& other) noexcept
    {
        if (this != &other) {
            FreeAll();
            std::swap(head, other.head);
            std::swap(freeList, other.freeList);
            std::swap(used, other.used);
            std::swap(nextBlockSize, other.nextBlockSize);
        }
        return *this;
    }
    CNodePool(const CNodePool&) = delete;
    CNodePool& operator=(const CNodePool&) = delete;
    ~CNodePool() { FreeAll(); }

    // Uninitialised room for one node.
    void* Alloc()
    {
        if (freeList != nullptr) {
            void* node = freeList;
            freeList = *static_cast<void**>(node);
            return node;
        }
        if (head == nullptr || head->dataSize < used + static_cast<int>(NodeSize)) {
            AllocBlock();
        }
        void* node = head->Data() + used;
        used += static_cast<int>(NodeSize);
        return node;
    }

    // Gives a node back (its contents already destroyed).
    void Free(void* node)
    {
        *static_cast<void**>(node) = freeList;
        freeList = node;
    }

    // Allocates the next block and makes it the current one.
    void AllocBlock()
    {
        const int dataSize = nextBlockSize;
        auto* block = static_cast<BlockHeader*>(
            CurrentMemoryManager::Alloc(sizeof(BlockHeader) + static_cast<std::size_t>(dataSize)));
        block->previous = head;
        block->dataSize = dataSize;
        head = block;
        used = 0;
        nextBlockSize = dataSize > (MaxBlockSize - 2) / 2 ? MaxBlockSize : dataSize * 2;
    }

    // Frees every block, forgets the free list and starts again with a first block.
    void Reset()
    {
        FreeAll();
        nextBlockSize = FirstBlockSize;
    }

    // Frees every block and forgets the free list.
    void FreeAll()
    {
        while (head != nullptr) {
            BlockHeader* previous = head->previous;
            CurrentMemoryManager::Free(head);
            head = previous;
        }
        freeList = nullptr;
        used = 0;
    }

    int GetNextBlockSize() const { return nextBlockSize; }
    int GetBlockCount() const
    {
        int blocks = 0;
        for (const BlockHeader* block = head; block != nullptr; block = block->previous) {
            ++blocks;
        }
        return blocks;
    }

private:
    struct alignas(std::max_align_t) BlockHeader {
        BlockHeader* previous;
        std::int32_t dataSize;
        unsigned char* Data() { return reinterpret_cast<unsigned char*>(this + 1); }
    };
    static constexpr int FirstBlockSize = NodesInFirstBlock * static_cast<int>(NodeSize);

    BlockHeader* head = nullptr;
    void* freeList = nullptr;
    int used = 0;
    int nextBlockSize = FirstBlockSize;
};

namespace HashDetail {

// Whether nodes of a key type keep the key's hash: plain numbers are their
// own (or a trivially computed) hash and keep nothing.
template <class K>
inline constexpr bool StoresHash = !(std::is_arithmetic_v<K> || std::is_enum_v<K>);

// The stored hash of a node, empty for keys that keep none.
template <class K, bool = StoresHash<K>>
struct CNodeHash {
    std::uint32_t hash = 0;
};
template <class K>
struct CNodeHash<K, false> {
};

// The pool room of a node: at least a pointer, a multiple of the pointer's alignment.
template <class Node>
constexpr std::size_t NodeRoom()
{
    static_assert(alignof(Node) <= alignof(std::max_align_t));
    constexpr std::size_t align = alignof(Node) > alignof(void*) ? alignof(Node) : alignof(void*);
    constexpr std::size_t size = sizeof(Node) > sizeof(void*) ? sizeof(Node) : sizeof(void*);
    return (size + align - 1) / align * align;
}

// The index and node storage shared by CMap and CHashTable. Source names the
// container's header in internal errors.
template <class Node, class Key, class Traits, class Source>
class CHashIndex {
public:
    CHashIndex() = default;
    CHashIndex(CHashIndex&& other) noexcept
        : index(std::move(other.index)), count(other.count), hashSize(other.hashSize),
          initialHashSize(other.initialHashSize), pool(std::move(other.pool))
    {
        other.count = 0;
        other.hashSize = 0;
    }
    CHashIndex& operator=(CHashIndex&& other) noexcept
    {
        if (this != &other) {
            DeleteAll();
            index = std::move(other.index);
            count = other.count;
            hashSize = other.hashSize;
            initialHashSize = other.initialHashSize;
            pool = std::move(other.pool);
            other.count = 0;
            other.hashSize = 0;
        }
        return *this;
    }
    CHashIndex(const CHashIndex&) = delete;
    CHashIndex& operator=(const CHashIndex&) = delete;
    ~CHashIndex() { DeleteAll(); }

    int GetCount() const { return count; }
    bool IsEmpty() const { return count == 0; }
    // Number of primary slots; 0 while the index is empty.
    int GetHashSize() const { return hashSize; }
    // Primary slots plus overflow slots.
    int GetIndexSize() const { return index.Size(); }
    // The group a slot links to, -1 when the slot holds no link.
    int GetLinkTarget(int slot) const
    {
        return slot >= 0 && slot < index.Size() && IsLink(index[slot]) ? LinkTarget(index[slot]) : -1;
    }

    bool Has(const Key& key) const { return FindPosition(key) >= 0; }

    // Slot of the first node with the key, -1 when absent.
    int FindPosition(const Key& key) const
    {
        if (hashSize == 0) {
            return -1;
        }
        const std::uint32_t hash = Traits::Hash(key);
        for (int p = StartSlot(hash); p >= 0; p = NextInChain(p)) {
            const Slot slot = ExaminedSlot(p);
            if (slot != 0 && HoldsKey(NodeOf(slot), hash, key)) {
                return p;
            }
        }
        return -1;
    }

    // Removes every node with the key; true when one was removed.
    bool Delete(const Key& key)
    {
        if (hashSize == 0) {
            return false;
        }
        bool removed = false;
        const std::uint32_t hash = Traits::Hash(key);
        for (int p = StartSlot(hash); p >= 0; p = NextInChain(p)) {
            const Slot slot = ExaminedSlot(p);
            if (slot != 0 && HoldsKey(NodeOf(slot), hash, key)) {
                RemoveAt(p);
                removed = true;
            }
        }
        return removed;
    }

    // Iteration in slot order; -1 at the end.
    int GetFirstPosition() const { return GetNextPosition(-1); }
    int GetNextPosition(int position) const
    {
        for (int p = position + 1; p < index.Size(); ++p) {
            if (IsNode(index[p])) {
                return p;
            }
        }
        return -1;
    }

    // Destroys every node and returns to the initial empty state.
    void DeleteAll()
    {
        if (count > 0) {
            for (int p = 0; p < index.Size(); ++p) {
                if (IsNode(index[p])) {
                    NodeOf(index[p])->~Node();
                }
            }
            count = 0;
        }
        index.FreeBuffer();
        pool.Reset();
        hashSize = 0;
    }

protected:
    using Slot = std::uintptr_t;
    static constexpr int PrefetchDistance = 8;

    static bool IsNode(Slot slot) { return slot != 0 && (slot & 1) == 0; }
    static bool IsLink(Slot slot) { return (slot & 1) != 0; }
    static int LinkTarget(Slot slot) { return static_cast<int>(slot >> 1); }
    static Slot MakeLink(int group) { return (static_cast<Slot>(group) << 1) | 1; }
    static Node* NodeOf(Slot slot) { return reinterpret_cast<Node*>(slot); }

    // The hash of a node's key: the stored one, or the key's own for plain numbers.
    static std::uint32_t HashOf(const Node* node)
    {
        if constexpr (StoresHash<Key>) {
            return node->hash;
        } else {
            return Traits::Hash(node->GetKey());
        }
    }

    // Whether the node holds the key whose hash is given; a stored hash that
    // differs settles it without comparing keys.
    static bool HoldsKey(const Node* node, std::uint32_t hash, const Key& key)
    {
        if constexpr (StoresHash<Key>) {
            if (node->hash != hash) {
                return false;
            }
        }
        return Traits::Equal(node->GetKey(), key);
    }

    [[noreturn]] static void Corrupt(int line) { GenerateInternalError(0, "", "", Source::File(), line, 0); }

    Node* NodeAtPosition(int position) const
    {
        if (position < 0 || position >= index.Size() || !IsNode(index[position])) {
            Corrupt(__LINE__);
        }
        return NodeOf(index[position]);
    }

    // A slot the walk examines holds a node or nothing, never a link.
    Slot ExaminedSlot(int p) const
    {
        const Slot slot = index[p];
        if (IsLink(slot)) {
            Corrupt(__LINE__);
        }
        return slot;
    }

    int StartSlot(std::uint32_t hash) const
    {
        int p = static_cast<int>(hash % static_cast<std::uint32_t>(hashSize));
        if (IsLink(index[p])) {
            p = LinkTarget(index[p]);
        }
        return p;
    }

    // The slot after p on its chain, -1 at the chain's end.
    int NextInChain(int p) const
    {
        if (p < hashSize || (p - hashSize + 1) % 4 == 0) {
            return -1;
        }
        const Slot next = index[p + 1];
        return IsLink(next) ? LinkTarget(next) : p + 1;
    }

    // The overflow area of an index of hashSize primary slots: about half as
    // many slots, in whole groups.
    static int OverflowRoom(int primarySlots)
    {
        const int half = primarySlots / 2;
        return half > 0 ? (half + 3) / 4 * 4 : half;
    }

    // Makes size empty primary slots, with the buffer already large enough
    // for the whole overflow area, so that appending groups never moves the
    // index.
    void MakeEmptyIndex(int size)
    {
        index.DeleteAll();
        const int full = size + OverflowRoom(size);
        if (index.BufferSize() < full) {
            index.SetBufferSize(full);
        }
        index.InsertAt(0, Slot(0), size);
    }

    // Builds the index at its initial size when it is empty.
    void EnsureIndex()
    {
        if (hashSize == 0) {
            MakeEmptyIndex(initialHashSize);
            hashSize = initialHashSize;
        }
    }

    // Puts a node on its chain; false when the chain is full and the overflow area too.
    bool TryInsert(Node* node, std::uint32_t hash)
    {
        int last = -1;
        for (int p = StartSlot(hash); p >= 0; p = NextInChain(p)) {
            if (ExaminedSlot(p) == 0) {
                index[p] = reinterpret_cast<Slot>(node);
                return true;
            }
            last = p;
        }
        if (index.Size() + 4 > hashSize + OverflowRoom(hashSize)) {
            return false;
        }
        const int group = index.Size();
        index.InsertAt(group, Slot(0), 4);
        index[group] = index[last];
        index[group + 1] = reinterpret_cast<Slot>(node);
        index[last] = MakeLink(group);
        return true;
    }

    // The nodes of the old slots lie in the pool in another order than their
    // slots, and each lands on a slot of the new index far from the last: a
    // rehash fetches the node two strides ahead and, once that node has
    // arrived, its new start slot one stride ahead, so that these loads
    // overlap instead of coming one after the other.
    void FetchAhead(const CArray<Slot>& old, int p) const
    {
        if (p + 2 * PrefetchDistance < old.Size() && IsNode(old[p + 2 * PrefetchDistance])) {
            __builtin_prefetch(NodeOf(old[p + 2 * PrefetchDistance]));
        }
        if (p + PrefetchDistance < old.Size() && IsNode(old[p + PrefetchDistance])) {
            const std::uint32_t hash = HashOf(NodeOf(old[p + PrefetchDistance]));
            __builtin_prefetch(&index[static_cast<int>(hash % static_cast<std::uint32_t>(hashSize))]);
        }
    }

    // Rebuilds the index at larger prime sizes until every node has its place:
    // first the prime above three slots a node (or above the present size,
    // when that is larger), then, should a chain still overflow, the next
    // primes. Growing with the count keeps the cost of inserting flat: a
    // rehash that only made room for a few more nodes would come again after
    // a few inserts.
    void Rehash()
    {
        CArray<Slot> old(std::move(index));
        const int oldHashSize = hashSize;
        try {
            const long long wanted = std::max<long long>(hashSize, 3LL * count);
            hashSize = static_cast<int>(std::min<long long>(wanted, INT32_MAX / 2));
            for (;;) {
                hashSize = UpperPrimeNumber(hashSize);
                MakeEmptyIndex(hashSize);
                bool placed = true;
                for (int p = 0; p < old.Size() && placed; ++p) {
                    FetchAhead(old, p);
                    if (IsNode(old[p])) {
                        Node* node = NodeOf(old[p]);
                        placed = TryInsert(node, HashOf(node));
                    }
                }
                if (placed) {
                    return;
                }
            }
        } catch (...) {
            index = std::move(old);
            hashSize = oldHashSize;
            throw;
        }
    }

    // Builds a node from the arguments, counts it and inserts it.
    template <class... Args>
    Node* NewNode(Args&&... args)
    {
        EnsureIndex();
        void* room = pool.Alloc();
        Node* node = nullptr;
        try {
            node = new (room) Node(std::forward<Args>(args)...);
        } catch (...) {
            pool.Free(room);
            throw;
        }
        ++count;
        try {
            const std::uint32_t hash = Traits::Hash(node->GetKey());
            if constexpr (StoresHash<Key>) {
                node->hash = hash;
            }
            while (!TryInsert(node, hash)) {
                Rehash();
            }
        } catch (...) {
            --count;
            node->~Node();
            pool.Free(room);
            throw;
        }
        return node;
    }

    void RemoveAt(int p)
    {
        Node* node = NodeOf(index[p]);
        index[p] = 0;
        --count;
        node->~Node();
        pool.Free(node);
    }

    CArray<Slot> index;
    int count = 0;
    int hashSize = 0;
    int initialHashSize = 31;
    CNodePool<NodeRoom<Node>()> pool;
};

template <class V>
void SerializeValue(CArchive& archive, V& value)
{
    if constexpr (requires { value.Serialize(archive); }) {
        value.Serialize(archive);
    } else if (archive.IsStoring()) {
        archive << value;
    } else {
        archive >> value;
    }
}

struct MapSource {
    static const char* File() { return __FILE__; }
};

} // namespace HashDetail

template <class K, class V>
struct CMapNode : HashDetail::CNodeHash<K> {
    CMapNode(const K& key, const V& value) : key(key), value(value) {}
    const K& GetKey() const { return key; }
    K key;
    V value;
};

template <class K, class V, class Traits = CHashTraits<K>>
class CMap : public HashDetail::CHashIndex<CMapNode<K, V>, K, Traits, HashDetail::MapSource> {
    using Base = HashDetail::CHashIndex<CMapNode<K, V>, K, Traits, HashDetail::MapSource>;

public:
    using KeyType = K;
    using ValueType = V;

    CMap() = default;
    CMap(CMap&&) noexcept = default;
    CMap& operator=(CMap&&) noexcept = default;

    // Stores a new pair, also when the key is already present; the stored value.
    V& Add(const K& key, const V& value) { return Base::NewNode(key, value)->value; }

    // The value of the first pair with the key; an internal error when absent.
    V& Get(const K& key)
    {
        const int position = Base::FindPosition(key);
        if (position < 0) {
            KV_INTERNAL_ERROR();
        }
        return Base::NodeOf(Base::index[position])->value;
    }
    const V& Get(const K& key) const { return const_cast<CMap*>(this)->Get(key); }

    // Empties the array, then appends every value stored under the key, in chain order.
    template <class Manager>
    void GetAll(const K& key, CArray<V, Manager>& values) const
    {
        values.DeleteAll();
        if (Base::hashSize == 0) {
            return;
        }
        const std::uint32_t hash = Traits::Hash(key);
        for (int p = Base::StartSlot(hash); p >= 0; p = Base::NextInChain(p)) {
            const auto slot = Base::ExaminedSlot(p);
            if (slot != 0 && Base::HoldsKey(Base::NodeOf(slot), hash, key)) {
                values.Add(Base::NodeOf(slot)->value);
            }
        }
    }

    // Removes every pair with the key (Delete); true when one was removed.
    bool Deletes(const K& key) { return Base::Delete(key); }

    // Removes the first pair with both the key and the value.
    bool Remove(const K& key, const V& value)
    {
        if (Base::hashSize == 0) {
            return false;
        }
        const std::uint32_t hash = Traits::Hash(key);
        for (int p = Base::StartSlot(hash); p >= 0; p = Base::NextInChain(p)) {
            const auto slot = Base::ExaminedSlot(p);
            if (slot != 0 && Base::HoldsKey(Base::NodeOf(slot), hash, key) && Base::NodeOf(slot)->value == value) {
                Base::RemoveAt(p);
                return true;
            }
        }
        return false;
    }

    // The pair in the slot of a position.
    const K& GetKeyAt(int position) const { return Base::NodeAtPosition(position)->key; }
    V& GetValueAt(int position) { return Base::NodeAtPosition(position)->value; }
    const V& GetValueAt(int position) const { return Base::NodeAtPosition(position)->value; }

    // Integer keys: the count (int32), then key (int32) and value of each pair
    // in position order. Loading replaces the contents.
    void Serialize(CArchive& archive)
        requires(std::is_integral_v<K> && sizeof(K) == 4)
    {
        if (archive.IsStoring()) {
            archive << static_cast<std::int32_t>(Base::count);
            int written = 0;
            for (int p = Base::GetFirstPosition(); p >= 0; p = Base::GetNextPosition(p)) {
                auto* node = Base::NodeOf(Base::index[p]);
                archive << node->key;
                HashDetail::SerializeValue(archive, node->value);
                ++written;
            }
            if (written != Base::count) {
                KV_INTERNAL_ERROR();
            }
            return;
        }
        Base::DeleteAll();
        const int stored = archive.ReadCount(4 + ArchivedElementSize<V>());
        Base::hashSize = UpperPrimeNumber(stored - 1);
        Base::MakeEmptyIndex(Base::hashSize);
        for (int i = 0; i < stored; ++i) {
            K key{};
            archive >> key;
            V& value = Add(key, V());
            HashDetail::SerializeValue(archive, value);
        }
    }
};

} // namespace KV
