#pragma once
// Change notifications.
//
// A model object tells its listeners about its changes through a typed
// listener interface I (a plain list of virtual operations taking the source
// first). INotifySource<I> is the source side; CNotifySourceImpl keeps the
// listeners in order of descending priority, equal priorities in the order of
// advising. Listeners are not counted: a listener unadvises itself before it
// is destroyed, and a source that is destroyed tells nobody.
//
// Firing walks the list in order. A listener may advise or unadvise listeners
// (itself included) while it is being told: every running pass follows those
// changes, so no other listener is skipped or told twice; a listener removed
// before its turn is not told, one added after the current position is.
// CListenerList is that list on its own, for sources of other shapes.
//
// Long lists (a page's colour system hears every colour of the page, one per
// character of every text) keep an index from listener to entry and leave a
// hole where a listener was removed, so that advising and removing cost the
// same whatever the length; the holes are closed when no pass is running.
// Indices answered by Advise and Unadvise count listeners only, never holes.
#include "kv/Array.h"
#include "kv/Errors.h"
#include "kv/Object.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// Positions by pointer, for the index of a long listener list: open
// addressing with linear probing and backward-shift removal, so that adding
// and removing allocate nothing until the table grows. (A hash node per
// listener cost a tenth of opening a form: the colour of every character of
// a page listens to the page's colour system.)
template <class K>
class CPointerPositions {
public:
    int Find(K key) const
    {
        if (count == 0) {
            return -1;
        }
        for (std::size_t at = home(key);; at = (at + 1) & mask()) {
            if (table[at].key == key) {
                return table[at].position;
            }
            if (table[at].key == nullptr) {
                return -1;
            }
        }
    }

    // Inserts the key or changes its position; changing allocates nothing.
    void Set(K key, int position)
    {
        KV_ASSERT(key != nullptr);
        if (!table.empty()) {
            std::size_t at = home(key);
            for (; table[at].key != nullptr; at = (at + 1) & mask()) {
                if (table[at].key == key) {
                    table[at].position = position;
                    return;
                }
            }
            if (2 * (count + 1) <= table.size()) {
                table[at] = CSlot{key, position};
                ++count;
                return;
            }
        }
        grow();
        Set(key, position);
    }

    void Erase(K key)
    {
        if (count == 0) {
            return;
        }
        std::size_t hole = home(key);
        while (table[hole].key != key) {
            if (table[hole].key == nullptr) {
                return;
            }
            hole = (hole + 1) & mask();
        }
        // Moves back every following entry of the run that may stand in the hole.
        for (std::size_t next = (hole + 1) & mask(); table[next].key != nullptr; next = (next + 1) & mask()) {
            const std::size_t wanted = home(table[next].key);
            const bool staysAfterHole =
                hole <= next ? (wanted > hole && wanted <= next) : (wanted > hole || wanted <= next);
            if (!staysAfterHole) {
                table[hole] = table[next];
                hole = next;
            }
        }
        table[hole] = CSlot{};
        --count;
    }

    // Keeps the table's storage.
    void Clear()
    {
        std::fill(table.begin(), table.end(), CSlot{});
        count = 0;
    }

private:
    struct CSlot {
        K key = nullptr;
        int position = 0;
    };

    std::size_t mask() const { return table.size() - 1; }
    std::size_t home(K key) const
    {
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
        return static_cast<std::size_t>(((bits >> 3) * 0x9E3779B97F4A7C15ULL) >> 32) & mask();
    }

    void grow()
    {
        std::vector<CSlot> old(table.empty() ? std::size_t{128} : 2 * table.size());
        old.swap(table);
        count = 0;
        for (const CSlot& slot : old) {
            if (slot.key != nullptr) {
                Set(slot.key, slot.position);
            }
        }
    }

    std::vector<CSlot> table; // a power of two in size, at most half full
    std::size_t count = 0;
};

// Listeners in order of descending priority, equal priorities in the order
// they were added, which the listeners may change while they are told (see
// above). The list does not own its listeners.
template <class I>
class CListenerList {
public:
    CListenerList() = default;
    // A copy starts without listeners.
    CListenerList(const CListenerList&) {}
    CListenerList& operator=(const CListenerList&) { return *this; }

    // Adds the listener (it must not be there); answers its index.
    int Add(I* listener, int priority)
    {
        KV_ASSERT(listener != nullptr && find(listener) < 0);
        closeHolesWhenIdle();
        int at = listeners.Size();
        while (at > 0 && listeners[at - 1].priority < priority) {
            --at;
        }
        listeners.InsertAt(at, CEntry{listener, priority});
        for (int* position : passes) {
            if (at <= *position) {
                ++*position;
            }
        }
        ++liveCount;
        if (index != nullptr) {
            index->Inserted(listeners, at);
        } else if (liveCount > LongListSize) {
            index = std::make_unique<CIndex>(listeners);
        }
        return rankOf(at);
    }

    // Removes the listener; answers the index it had, or -1 when it was not there.
    int Remove(I* listener)
    {
        const int at = find(listener);
        if (at < 0) {
            return -1;
        }
        const int rank = rankOf(at);
        --liveCount;
        if (index != nullptr) {
            index->Removed(listeners, at);
            closeHolesWhenIdle();
            return rank;
        }
        listeners.DeleteAt(at);
        for (int* position : passes) {
            if (at <= *position) {
                --*position;
            }
        }
        return rank;
    }

    int Count() const { return liveCount; }
    bool Contains(const I* listener) const { return find(listener) >= 0; }

    // Calls tell(listener) for every listener in list order.
    template <class F>
    void ForEach(F&& tell)
    {
        CPass pass(*this);
        for (pass.position = 0; pass.position < listeners.Size(); ++pass.position) {
            if (I* listener = listeners[pass.position].listener) {
                tell(listener);
            }
        }
    }

    // Asks every listener in list order, none skipped after a refusal; the
    // answer is the AND of all answers (true for no listener).
    template <class F>
    bool Vote(F&& ask)
    {
        bool result = true;
        CPass pass(*this);
        for (pass.position = 0; pass.position < listeners.Size(); ++pass.position) {
            I* listener = listeners[pass.position].listener;
            if (listener != nullptr && !ask(listener)) {
                result = false;
            }
        }
        return result;
    }

private:
    // From this many listeners on, the list keeps an index.
    static constexpr int LongListSize = 64;

    struct CEntry {
        I* listener; // null: a hole left by a removal
        int priority;
    };
    // Most sources have one listener (the object that owns them) and run one
    // pass at a time: keeping the first in the object saves a heap block for
    // each, and a character has three sources.
    using CEntries = KV::CFastArray<CEntry, 1>;

    // The index of a long list: the entry of each listener, and a Fenwick tree
    // over the holes, which turns an entry's position into its rank among the
    // listeners.
    class CIndex {
    public:
        explicit CIndex(const CEntries& entries) { Rebuild(entries); }

        int Find(const I* listener) const { return positions.Find(listener); }
        // Holes before the entry at.
        int HolesBefore(int at) const
        {
            int sum = 0;
            for (int i = at; i > 0; i -= i & -i) {
                sum += tree[static_cast<std::size_t>(i)];
            }
            return sum;
        }
        int HoleCount() const { return holes; }

        void Inserted(const CEntries& entries, int at)
        {
            if (at != entries.Size() - 1) {
                Rebuild(entries); // entries after it moved: rare, priorities differ
                return;
            }
            positions.Set(entries[at].listener, at);
            // The new last node covers (n - lowbit(n), n], of which only the new
            // entry, never a hole, is not yet counted.
            const int n = at + 1;
            tree.push_back(HolesBefore(n - 1) - HolesBefore(n - (n & -n)));
        }

        void Removed(CEntries& entries, int at)
        {
            positions.Erase(entries[at].listener);
            entries[at].listener = nullptr;
            ++holes;
            for (int i = at + 1; i < static_cast<int>(tree.size()); i += i & -i) {
                ++tree[static_cast<std::size_t>(i)];
            }
        }

        // The entries lost their holes (they only moved down): the listeners'
        // positions are set again in place, so this allocates nothing.
        void Compacted(const CEntries& entries) noexcept
        {
            for (int at = 0; at < entries.Size(); ++at) {
                positions.Set(entries[at].listener, at);
            }
            tree.assign(static_cast<std::size_t>(entries.Size()) + 1, 0);
            holes = 0;
        }

        void Rebuild(const CEntries& entries)
        {
            positions.Clear();
            tree.assign(static_cast<std::size_t>(entries.Size()) + 1, 0);
            holes = 0;
            for (int at = 0; at < entries.Size(); ++at) {
                if (entries[at].listener != nullptr) {
                    positions.Set(entries[at].listener, at);
                    continue;
                }
                ++holes;
                for (int i = at + 1; i < static_cast<int>(tree.size()); i += i & -i) {
                    ++tree[static_cast<std::size_t>(i)];
                }
            }
        }

    private:
        CPointerPositions<const I*> positions;
        std::vector<int> tree; // 1-based
        int holes = 0;
    };

    // The position of one running pass, which Advise and Unadvise keep on the
    // listener it stands at.
    struct CPass {
        explicit CPass(CListenerList& source) : source(source) { source.passes.Add(&position); }
        ~CPass()
        {
            int** const found = std::find(source.passes.begin(), source.passes.end(), &position);
            if (found != source.passes.end()) {
                source.passes.DeleteAt(static_cast<int>(found - source.passes.begin()));
            }
            source.closeHolesWhenIdle();
        }
        CPass(const CPass&) = delete;
        CPass& operator=(const CPass&) = delete;

        CListenerList& source;
        int position = 0;
    };

    int find(const I* listener) const
    {
        if (index != nullptr) {
            return index->Find(listener);
        }
        for (int i = listeners.Size() - 1; i >= 0; --i) {
            if (listeners[i].listener == listener) {
                return i;
            }
        }
        return -1;
    }

    int rankOf(int at) const { return index != nullptr ? at - index->HolesBefore(at) : at; }

    // Closes the holes once they outnumber the listeners, unless a pass runs
    // (its position is an entry); a list grown short again drops its index.
    // Allocates nothing: listeners unadvise from destructors.
    void closeHolesWhenIdle() noexcept
    {
        if (index == nullptr || !passes.IsEmpty() || index->HoleCount() <= liveCount) {
            return;
        }
        int kept = 0;
        for (int at = 0; at < listeners.Size(); ++at) {
            if (listeners[at].listener != nullptr) {
                listeners[kept++] = listeners[at];
            }
        }
        listeners.SetSize(kept);
        if (liveCount <= LongListSize / 2) {
            index.reset();
        } else {
            index->Compacted(listeners);
        }
    }

    CEntries listeners;
    int liveCount = 0;
    std::unique_ptr<CIndex> index;
    KV::CFastArray<int*, 1> passes;
};

template <class I>
class INotifySource : public virtual KV::IObject {
public:
    using ListenerInterface = I;

    // Adds the listener; answers the index at which it was placed.
    virtual int Advise(I* listener, int priority) = 0;
    // Removes the listener; answers the index it had, or -1 when it was not there.
    virtual int Unadvise(I* listener) = 0;
};

template <class TSource>
class CNotifySourceImpl : public TSource {
public:
    using I = typename TSource::ListenerInterface;

    CNotifySourceImpl() = default;
    // A copy of a source starts without listeners.
    CNotifySourceImpl(const CNotifySourceImpl&) : KV::IObject() {}
    CNotifySourceImpl& operator=(const CNotifySourceImpl&) { return *this; }

    int Advise(I* listener, int priority) override { return listeners.Add(listener, priority); }
    int Unadvise(I* listener) override { return listeners.Remove(listener); }
    int GetListenerCount() const { return listeners.Count(); }

protected:
    // Calls tell(listener) for every listener in list order.
    template <class F>
    void Notify(F&& tell)
    {
        listeners.ForEach(std::forward<F>(tell));
    }

    // Asks every listener in list order, none skipped after a refusal; the
    // answer is the AND of all answers (true for no listener).
    template <class F>
    bool Vote(F&& ask)
    {
        return listeners.Vote(std::forward<F>(ask));
    }

private:
    CListenerList<I> listeners;
};
