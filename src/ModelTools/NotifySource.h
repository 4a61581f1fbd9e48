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
#include "kv/Array.h"
#include "kv/Errors.h"
#include "kv/Object.h"

#include <utility>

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

    int Advise(I* listener, int priority) override
    {
        KV_ASSERT(listener != nullptr && find(listener) < 0);
        int index = listeners.Size();
        while (index > 0 && listeners[index - 1].priority < priority) {
            --index;
        }
        listeners.InsertAt(index, CEntry{listener, priority});
        for (int* position : passes) {
            if (index <= *position) {
                ++*position;
            }
        }
        return index;
    }

    int Unadvise(I* listener) override
    {
        const int index = find(listener);
        if (index < 0) {
            return -1;
        }
        listeners.DeleteAt(index);
        for (int* position : passes) {
            if (index <= *position) {
                --*position;
            }
        }
        return index;
    }

    int GetListenerCount() const { return listeners.Size(); }

protected:
    // Calls tell(listener) for every listener in list order.
    template <class F>
    void Notify(F&& tell)
    {
        CPass pass(*this);
        for (pass.position = 0; pass.position < listeners.Size(); ++pass.position) {
            tell(listeners[pass.position].listener);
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
            if (!ask(listeners[pass.position].listener)) {
                result = false;
            }
        }
        return result;
    }

private:
    struct CEntry {
        I* listener;
        int priority;
    };

    // The position of one running pass, which Advise and Unadvise keep on the
    // listener it stands at.
    struct CPass {
        explicit CPass(CNotifySourceImpl& source) : source(source) { source.passes.Add(&position); }
        ~CPass()
        {
            const int index = source.passes.Find(&position);
            if (index >= 0) {
                source.passes.DeleteAt(index);
            }
        }
        CPass(const CPass&) = delete;
        CPass& operator=(const CPass&) = delete;

        CNotifySourceImpl& source;
        int position = 0;
    };

    int find(const I* listener) const
    {
        for (int i = listeners.Size() - 1; i >= 0; --i) {
            if (listeners[i].listener == listener) {
                return i;
            }
        }
        return -1;
    }

    KV::CArray<CEntry> listeners;
    KV::CArray<int*> passes;
};
