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
#include "kv/Array.h"
#include "kv/Errors.h"
#include "kv/Object.h"

#include <utility>

// Listeners in order of descending priority, equal priorities in the order they
// were added, which the listeners may change while they are told (see above).
// The list does not own its listeners.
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
        KV_ASSERT(listener != nullptr && Find(listener) < 0);
        int index = entries.Size();
        while (index > 0 && entries[index - 1].priority < priority) {
            --index;
        }
        entries.InsertAt(index, CEntry{listener, priority});
        for (int* position : passes) {
            if (index <= *position) {
                ++*position;
            }
        }
        return index;
    }

    // Removes the listener; answers the index it had, or -1 when it was not there.
    int Remove(I* listener)
    {
        const int index = Find(listener);
        if (index < 0) {
            return -1;
        }
        entries.DeleteAt(index);
        for (int* position : passes) {
            if (index <= *position) {
                --*position;
            }
        }
        return index;
    }

    int Find(const I* listener) const
    {
        for (int i = entries.Size() - 1; i >= 0; --i) {
            if (entries[i].listener == listener) {
                return i;
            }
        }
        return -1;
    }

    int Count() const { return entries.Size(); }

    // Calls tell(listener) for every listener in list order.
    template <class F>
    void ForEach(F&& tell)
    {
        CPass pass(*this);
        for (pass.position = 0; pass.position < entries.Size(); ++pass.position) {
            tell(entries[pass.position].listener);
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
    struct CEntry {
        I* listener;
        int priority;
    };

    // The position of one running pass, which Add and Remove keep on the
    // listener it stands at.
    struct CPass {
        explicit CPass(CListenerList& list) : list(list) { list.passes.Add(&position); }
        ~CPass()
        {
            const int index = list.passes.Find(&position);
            if (index >= 0) {
                list.passes.DeleteAt(index);
            }
        }
        CPass(const CPass&) = delete;
        CPass& operator=(const CPass&) = delete;

        CListenerList& list;
        int position = 0;
    };

    KV::CArray<CEntry> entries;
    KV::CArray<int*> passes;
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
