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
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// Positions by pointer, for the index of a long listener list: open
// addressing with linear probing and backward-shift removal, so that adding
// and removing allocate nothing until the table grows. (A hash node per
// listener cost a tenth of opening a form: the colour of every character of
// a page listens to the page's colour system.) A slot holds only a position:
// the key is read from the entries (keyOf(position)), which makes the table a
// quarter of a table of pairs; a page's colour system holds one entry for
// about every block of the page. Every slot names a live entry: a key leaves
// the table before its entry changes.
template <class K>
class CPointerPositions {
public:
    template <class TKeyOf>
    int Find(K key, const TKeyOf& keyOf) const
    {
        if (count == 0) {
            return -1;
        }
        for (std::size_t at = home(key);; at = (at + 1) & mask()) {
            if (table[at] == Empty) {
                return -1;
            }
            if (keyOf(table[at]) == key) {
                return table[at];
            }
        }
    }

    // Inserts the position of a key that is not there.
    template <class TKeyOf>
    void Insert(K key, int position, const TKeyOf& keyOf)
    {
        KV_ASSERT(key != nullptr && position >= 0);
        if (2 * (count + 1) > table.size()) {
            grow(keyOf);
        }
        std::size_t at = home(key);
        while (table[at] != Empty) {
            at = (at + 1) & mask();
        }
        table[at] = position;
        ++count;
    }

    template <class TKeyOf>
    void Erase(K key, const TKeyOf& keyOf)
    {
        if (count == 0) {
            return;
        }
        std::size_t hole = home(key);
        while (table[hole] == Empty || keyOf(table[hole]) != key) {
            if (table[hole] == Empty) {
                return;
            }
            hole = (hole + 1) & mask();
        }
        // Moves back every following entry of the run that may stand in the hole.
        for (std::size_t next = (hole + 1) & mask(); table[next] != Empty; next = (next + 1) & mask()) {
            const std::size_t wanted = home(keyOf(table[next]));
            const bool staysAfterHole =
                hole <= next ? (wanted > hole && wanted <= next) : (wanted > hole || wanted <= next);
            if (!staysAfterHole) {
                table[hole] = table[next];
                hole = next;
            }
        }
        table[hole] = Empty;
        --count;
    }

    // Keeps the table's storage.
    void Clear()
    {
        std::fill(table.begin(), table.end(), Empty);
        count = 0;
    }

    std::size_t Count() const { return count; }

private:
    static constexpr std::int32_t Empty = -1;

    std::size_t mask() const { return table.size() - 1; }
    std::size_t home(K key) const
    {
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
        return static_cast<std::size_t>(((bits >> 3) * 0x9E3779B97F4A7C15ULL) >> 32) & mask();
    }

    template <class TKeyOf>
    void grow(const TKeyOf& keyOf)
    {
        std::vector<std::int32_t> old(table.empty() ? std::size_t{128} : 2 * table.size(), Empty);
        old.swap(table);
        count = 0;
        for (const std::int32_t position : old) {
            if (position != Empty) {
                Insert(keyOf(position), position, keyOf);
            }
        }
    }

    std::vector<std::int32_t> table; // a power of two in size, at most half full
    std::size_t count = 0;
};

// The full form of a listener list (see CListenerList, which keeps a single
// listener without it): listeners in order of descending priority, equal
// priorities in the order they were added, which the listeners may change
// while they are told. The list does not own its listeners.
template <class I>
class CListenerArray {
public:
    CListenerArray() = default;
    CListenerArray(const CListenerArray&) = delete;
    CListenerArray& operator=(const CListenerArray&) = delete;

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

    // A pass that runs already, its position registered (JoinPass) at the
    // entry it told last: tells the listeners after it, then leaves.
    template <class F>
    void ContinuePass(int& position, F&& tell)
    {
        CJoined joined(*this, position);
        for (++position; position < listeners.Size(); ++position) {
            if (I* listener = listeners[position].listener) {
                tell(listener);
            }
        }
    }

    // Keeps the position of a running pass on the listener it stands at,
    // while advising and removing listeners, until it leaves.
    void JoinPass(int* position) { passes.Add(position); }
    void LeavePass(int* position) noexcept
    {
        int** const found = std::find(passes.begin(), passes.end(), position);
        if (found != passes.end()) {
            passes.DeleteAt(static_cast<int>(found - passes.begin()));
        }
        closeHolesWhenIdle();
    }

private:
    // From this many listeners on, the list keeps an index. Without one, a
    // listener added is looked for along the whole list first: a page's
    // colour system, which every block read joins, walked 2,000 entries
    // before its index at 64.
    static constexpr int LongListSize = 16;

    struct CEntry {
        I* listener; // null: a hole left by a removal
        int priority;
    };
    // A list is made for a second listener: room for two in place.
    using CEntries = KV::CFastArray<CEntry, 2>;

    // The index of a long list: the entry of each listener, and a Fenwick tree
    // over the holes, which turns an entry's position into its rank among the
    // listeners.
    class CIndex {
    public:
        explicit CIndex(const CEntries& entries) { Rebuild(entries); }

        int Find(const CEntries& entries, const I* listener) const
        {
            return positions.Find(listener, keysOf(entries));
        }
        // Holes before the entry at.
        int HolesBefore(int at) const
        {
            // A list being filled (a page being read) has none: no walk.
            if (holes == 0) {
                return 0;
            }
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
            positions.Insert(entries[at].listener, at, keysOf(entries));
            // The new last node covers (n - lowbit(n), n], of which only the new
            // entry, never a hole, is not yet counted.
            const int n = at + 1;
            tree.push_back(HolesBefore(n - 1) - HolesBefore(n - (n & -n)));
        }

        void Removed(CEntries& entries, int at)
        {
            positions.Erase(entries[at].listener, keysOf(entries));
            entries[at].listener = nullptr;
            ++holes;
            for (int i = at + 1; i < static_cast<int>(tree.size()); i += i & -i) {
                ++tree[static_cast<std::size_t>(i)];
            }
        }

        // The entries lost their holes (they only moved down): the table is
        // filled again in its own storage (it holds no more keys than before),
        // so this allocates nothing.
        void Compacted(const CEntries& entries) noexcept
        {
            positions.Clear();
            for (int at = 0; at < entries.Size(); ++at) {
                positions.Insert(entries[at].listener, at, keysOf(entries));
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
                    positions.Insert(entries[at].listener, at, keysOf(entries));
                    continue;
                }
                ++holes;
                for (int i = at + 1; i < static_cast<int>(tree.size()); i += i & -i) {
                    ++tree[static_cast<std::size_t>(i)];
                }
            }
        }

    private:
        static auto keysOf(const CEntries& entries)
        {
            return [&entries](int position) -> const I* { return entries[position].listener; };
        }

        CPointerPositions<const I*> positions;
        std::vector<int> tree; // 1-based
        int holes = 0;
    };

    // The position of one running pass, which Advise and Unadvise keep on the
    // listener it stands at.
    struct CPass {
        explicit CPass(CListenerArray& source) : source(source) { source.JoinPass(&position); }
        ~CPass() { source.LeavePass(&position); }
        CPass(const CPass&) = delete;
        CPass& operator=(const CPass&) = delete;

        CListenerArray& source;
        int position = 0;
    };

    // Leaves a joined pass however it ends.
    struct CJoined {
        CJoined(CListenerArray& source, int& position) : source(source), position(position) {}
        ~CJoined() { source.LeavePass(&position); }
        CJoined(const CJoined&) = delete;
        CJoined& operator=(const CJoined&) = delete;

        CListenerArray& source;
        int& position;
    };

    int find(const I* listener) const
    {
        if (index != nullptr) {
            return index->Find(listeners, listener);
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

// Listeners in order of descending priority, equal priorities in the order
// they were added, which the listeners may change while they are told (see
// above). The list does not own its listeners.
//
// Nearly every source has no listener or one (the object that owns it), and a
// form holds tens of thousands of sources: the list is one word and the sole
// listener's priority. The word is empty, the sole listener, a full
// CListenerArray (made for a second listener, kept from then on), or, while
// the sole listener is told, the innermost pass over it. A change during such
// a pass makes the full list and registers every pass running over the sole
// listener at the position the full list's own pass would have, so that the
// rules above hold whatever form the list has.
template <class I>
class CListenerList {
public:
    CListenerList() = default;
    // A copy starts without listeners.
    CListenerList(const CListenerList&) {}
    CListenerList& operator=(const CListenerList&) { return *this; }
    ~CListenerList()
    {
        if (tagOf(word) == FullTag) {
            delete full();
        }
    }

    // Adds the listener (it must not be there); answers its index.
    int Add(I* listener, int priority)
    {
        if (tagOf(word) == FullTag) {
            return full()->Add(listener, priority);
        }
        KV_ASSERT(listener != nullptr && !Contains(listener));
        KV_ASSERT((reinterpret_cast<std::uintptr_t>(listener) & TagMask) == 0);
        if (word == 0) {
            word = reinterpret_cast<std::uintptr_t>(listener);
            solePriority = priority;
            return 0;
        }
        return makeFull()->Add(listener, priority);
    }

    // Removes the listener; answers the index it had, or -1 when it was not there.
    int Remove(I* listener)
    {
        switch (tagOf(word)) {
        case FullTag:
            return full()->Remove(listener);
        case ToldTag:
            if (listener == nullptr || told()->listener != listener) {
                return -1;
            }
            told()->listener = nullptr;
            return 0;
        default:
            if (listener == nullptr || sole() != listener) {
                return -1;
            }
            word = 0;
            return 0;
        }
    }

    int Count() const
    {
        switch (tagOf(word)) {
        case FullTag:
            return full()->Count();
        case ToldTag:
            return told()->listener != nullptr ? 1 : 0;
        default:
            return word != 0 ? 1 : 0;
        }
    }

    bool Contains(const I* listener) const
    {
        switch (tagOf(word)) {
        case FullTag:
            return full()->Contains(listener);
        case ToldTag:
            return listener != nullptr && told()->listener == listener;
        default:
            return listener != nullptr && sole() == listener;
        }
    }

    // Calls tell(listener) for every listener in list order.
    template <class F>
    void ForEach(F&& tell)
    {
        switch (tagOf(word)) {
        case FullTag:
            full()->ForEach(tell);
            return;
        case ToldTag:
            if (told()->listener != nullptr) {
                tellSole(told()->listener, tell);
            }
            return;
        default:
            if (word != 0) {
                tellSole(sole(), tell);
            }
            return;
        }
    }

    // Asks every listener in list order, none skipped after a refusal; the
    // answer is the AND of all answers (true for no listener).
    template <class F>
    bool Vote(F&& ask)
    {
        bool result = true;
        ForEach([&](I* listener) {
            if (!ask(listener)) {
                result = false;
            }
        });
        return result;
    }

private:
    static constexpr std::uintptr_t TagMask = 3;
    static constexpr std::uintptr_t FullTag = 1;
    static constexpr std::uintptr_t ToldTag = 2;

    // A pass telling the sole listener; listener becomes null when it leaves
    // meanwhile.
    struct alignas(8) CSolePass {
        I* listener = nullptr;
        CSolePass* outer = nullptr; // the pass this one runs inside of, if any
        int position = 0;           // in the full list, once there is one
    };

    static std::uintptr_t tagOf(std::uintptr_t value) { return value & TagMask; }
    I* sole() const { return reinterpret_cast<I*>(word); }
    CListenerArray<I>* full() const { return reinterpret_cast<CListenerArray<I>*>(word & ~TagMask); }
    CSolePass* told() const { return reinterpret_cast<CSolePass*>(word & ~TagMask); }

    // The full list, made now if needed with the sole listener in it and every
    // pass over the sole listener registered where it stands.
    CListenerArray<I>* makeFull()
    {
        if (tagOf(word) == FullTag) {
            return full();
        }
        auto made = std::make_unique<CListenerArray<I>>();
        if (tagOf(word) == ToldTag) {
            I* const current = told()->listener;
            if (current != nullptr) {
                made->Add(current, solePriority);
            }
            // Every pass stands at the sole listener, or before the first
            // entry when it left.
            for (CSolePass* pass = told(); pass != nullptr; pass = pass->outer) {
                pass->position = current != nullptr ? 0 : -1;
                made->JoinPass(&pass->position);
            }
        } else {
            made->Add(sole(), solePriority);
        }
        word = reinterpret_cast<std::uintptr_t>(made.release()) | FullTag;
        return full();
    }

    template <class F>
    void tellSole(I* listener, F& tell)
    {
        CSolePass pass;
        pass.listener = listener;
        pass.outer = tagOf(word) == ToldTag ? told() : nullptr;
        {
            CSoleTelling telling(*this, pass);
            tell(listener);
        }
        if (tagOf(word) == FullTag) {
            full()->ContinuePass(pass.position, tell);
        }
    }

    // Puts the list back as the pass found it, unless it became full: then
    // the pass stays registered there (ContinuePass leaves it), or leaves now
    // when the listener threw.
    struct CSoleTelling {
        CSoleTelling(CListenerList& list, CSolePass& pass) : list(list), pass(pass)
        {
            list.word = reinterpret_cast<std::uintptr_t>(&pass) | ToldTag;
        }
        ~CSoleTelling()
        {
            if (tagOf(list.word) != FullTag) {
                if (pass.outer != nullptr) {
                    pass.outer->listener = pass.listener;
                    list.word = reinterpret_cast<std::uintptr_t>(pass.outer) | ToldTag;
                } else {
                    list.word = reinterpret_cast<std::uintptr_t>(pass.listener);
                }
            } else if (std::uncaught_exceptions() > exceptions) {
                list.full()->LeavePass(&pass.position);
            }
        }
        CSoleTelling(const CSoleTelling&) = delete;
        CSoleTelling& operator=(const CSoleTelling&) = delete;

        CListenerList& list;
        CSolePass& pass;
        int exceptions = std::uncaught_exceptions();
    };

    std::uintptr_t word = 0;
    int solePriority = 0;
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
