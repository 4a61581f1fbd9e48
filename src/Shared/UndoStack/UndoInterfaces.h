#pragma once
// The contracts of undoable changes.
//
// Every undoable change records an IUndoEvent into the undo stack of its form
// (IUndoStack) and follows one order: check (a deleted owner or an unchanged
// value records nothing and tells nobody), record the event, change, notify.
// Applying an event makes the opposite change through the same public
// setters, so undoing records the redo event and redoing the undo event.
#include "kv/Object.h"

class IUndoStack;
// The interface of every block of a page; the block layer defines it.
class IBlock;

class IUndoEvent : public virtual KV::IObject {
public:
    // Undoes the change (or redoes it, when the event was recorded while undoing).
    virtual void Apply() = 0;
    // Asked of the newest recorded event when a newer one arrives. false: no
    // merge. true: result receives the one event that replaces both, or stays
    // null when the two changes cancel out.
    virtual bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) = 0;
};

// The merge rule of snapshot events: inside a group, a newer event of the same
// class for the same target (the member target points to) is absorbed by the
// older event, which already holds the state from before both changes.
template <class TEvent, class TTarget>
bool MergeIntoOlderSnapshot(TEvent* older, IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result,
    TTarget TEvent::*target)
{
    auto* other = dynamic_cast<TEvent*>(newer);
    if (!insideGroup || other == nullptr || other->*target != older->*target) {
        return false;
    }
    result = older;
    return true;
}

// An event that changes one block, so that undo and redo can tell the view
// which blocks they touched.
class IBlockUndoEvent : public IUndoEvent {
public:
    virtual KV::CPtr<IBlock> GetBlock() = 0;
};

// An object that knows the undo stack of its form.
class IUndoable : public virtual KV::IObject {
public:
    virtual void SetUndoStack(IUndoStack* stack) = 0;
    // The attached stack (not counted), or null.
    virtual IUndoStack* GetUndoStack() const = 0;
};

class IUndoStack : public virtual KV::IObject {
public:
    virtual bool CanUndo() const = 0;
    virtual bool CanRedo() const = 0;
    // Undoes the newest group.
    virtual void Undo() = 0;
    // Redoes the newest undone group.
    virtual void Redo() = 0;
    // Groups nest by counting; the events of the outermost group undo as one step.
    virtual void BeginGroup() = 0;
    virtual void EndGroup() = 0;
    // Drops both lists; inside an open group, events are dropped until it closes.
    virtual void Clear() = 0;
    virtual void AddEvent(IUndoEvent* event) = 0;
    // Whether the current state differs from the save point.
    virtual bool IsModified() const = 0;
    virtual void SetSavePoint() = 0;
    // From now on the stack counts as modified.
    virtual void ForgetSavePoint() = 0;
    // Whether an undo, redo or rollback is running.
    virtual bool IsInUndoRedo() const = 0;
    virtual int GetTopState() const = 0;
    // The event that a newly recorded event would be offered to for merging;
    // false and a null event when there is none.
    virtual bool GetLastEvent(KV::CPtr<IUndoEvent>& event, bool& insideGroup) const = 0;
};
