#pragma once
// The undo stack of a form.
//
// Events live in two lists, undo and redo, each oldest first. Every recorded
// entry gets a state id from a counter that only grows (Clear resets it to 3);
// the current state is the state of the newest undo entry, or 1 when the undo
// list is empty, and the redo side's top state is that of the newest redo
// entry, or 2. The save point holds one of these ids: equal to the current
// state, the form is clean; equal to the redo side's top state (or 2), the
// saved state lies ahead in the redo direction; 0, there is no save point.
//
// An entry that starts a group begins one undo step; the entries recorded
// after it inside the same BeginGroup/EndGroup bracket belong to it, and
// outside any bracket every event is a step of its own. The group guard
// CUndoGroupGuard brackets a command's changes and doubles as an undo mark,
// by which a dialog takes back (RollbackToUndoMark) or makes permanent
// (DiscardAfterUndoMark) what it did.
//
// Work that many changes inside one group would each repeat (a table laying
// itself out after every cell) can be left for the group's end: a task
// deferred on the stack runs once, inside the outermost group, just before it
// closes, so that what it records undoes with the group.
//
// The stack is created by object name ("UndoStack"); the program's start-up
// (and every test that creates it by name) calls RegisterUndoStackClass first.
#include "Shared/UndoStack/UndoInterfaces.h"
#include "kv/Array.h"

#include <cstddef>

// Work left for the end of the outermost undo group (CUndoStack::DeferToGroupEnd).
class IUndoGroupEndTask : public virtual KV::IObject {
public:
    // Runs inside the group, just before it closes; it may record events.
    virtual void OnUndoGroupEnding() = 0;
    // The task will not run: a rollback took back the changes that left it,
    // or another task failed. Must not throw.
    virtual void OnUndoGroupEndDropped() = 0;
};

using CUndoEventList = KV::CArray<KV::CPtr<IUndoEvent>>;

// The entry lists allocate with the default memory manager, whatever manager
// is current when an event is recorded.
struct CUndoEntryAllocation {
    static void* Alloc(std::size_t bytes);
    static void Free(void* block);
};

class CUndoStack : public IUndoStack {
public:
    CUndoStack() = default;
    CUndoStack(const CUndoStack&) = delete;
    CUndoStack& operator=(const CUndoStack&) = delete;

    bool CanUndo() const override { return !undoEntries.IsEmpty(); }
    bool CanRedo() const override { return !redoEntries.IsEmpty(); }
    void Undo() override;
    void Redo() override;
    void BeginGroup() override;
    void EndGroup() override;
    void Clear() override;
    void AddEvent(IUndoEvent* event) override;
    bool IsModified() const override { return currentState() != savedState; }
    void SetSavePoint() override;
    void ForgetSavePoint() override { savedState = 0; }
    bool IsInUndoRedo() const override { return mode != M_Normal; }
    int GetTopState() const override { return currentState(); }
    bool GetLastEvent(KV::CPtr<IUndoEvent>& event, bool& insideGroup) const override;

    // Undo and Redo that also hand back the events applied, newest first.
    void Undo(CUndoEventList& applied);
    void Redo(CUndoEventList& applied);
    // Undoes what was recorded after the mark state (at most the group opened
    // at the mark); what it undid cannot be redone.
    void RollbackToUndoMark(int markState);
    // Removes what was recorded after the mark state without undoing it.
    void DiscardAfterUndoMark(int markState);

    // Whether a group is open outside undo, redo and rollback: a change made
    // now may leave work for the group's end.
    bool IsGroupOpen() const { return groupDepth > 0 && mode == M_Normal; }
    // Keeps the task (counted) to run once just before the outermost group
    // ends; only while IsGroupOpen. The caller adds a task once. Tasks run in
    // the order deferred, and a task deferred while they run runs too. When
    // one throws, the others are dropped, the group still closes and the
    // exception passes on. A rollback drops the tasks deferred after its mark.
    void DeferToGroupEnd(IUndoGroupEndTask* task);

private:
    enum TMode { M_Normal = 0, M_Undoing = 1, M_Redoing = 2 };
    struct CEntry {
        KV::CPtr<IUndoEvent> event;
        int state;
        bool startsGroup;
    };
    using CEntryList = KV::CArray<CEntry, CUndoEntryAllocation>;
    struct CDeferred {
        KV::CPtr<IUndoGroupEndTask> task;
        // The current state when it was deferred: a rollback to a mark before
        // it takes back the change that left it.
        int state;
    };

    int currentState() const { return undoEntries.IsEmpty() ? 1 : undoEntries.Last().state; }
    int redoTopState() const { return redoEntries.IsEmpty() ? 2 : redoEntries.Last().state; }
    const CEntry* mergeCandidate(const CEntryList& list) const;
    void push(CEntryList& list, KV::CPtr<IUndoEvent> event);
    static CEntry takeNewest(CEntryList& list);
    void emptyRedoList();
    void undoAfter(bool limited, int markState, CUndoEventList& applied);
    void runDeferred();
    // Drops the deferred tasks from the index on, telling each.
    void dropDeferred(int from);

    CEntryList undoEntries;
    CEntryList redoEntries;
    int mode = M_Normal;
    int nextState = 3;
    int savedState = 1;
    int groupDepth = 0;
    bool nextStartsGroup = true;
    bool discardUntilGroupEnd = false;
    KV::CArray<CDeferred> deferred;
};

// Registers CUndoStack under the object name "UndoStack" for the rest of the
// process (once; later calls do nothing).
void RegisterUndoStackClass();

// Opens a group on a stack for its lifetime and remembers the stack's top
// state as an undo mark (-1 without a stack).
class CUndoGroupGuard {
public:
    explicit CUndoGroupGuard(IUndoStack* stack);
    // The stack of an IUndoable object; any other object is an internal error.
    explicit CUndoGroupGuard(KV::IObject* undoable);
    // Closes the group; the tasks deferred to its end run then (see End),
    // but an exception from them stops here: the destructor never throws.
    ~CUndoGroupGuard();
    CUndoGroupGuard(const CUndoGroupGuard&) = delete;
    CUndoGroupGuard& operator=(const CUndoGroupGuard&) = delete;

    // Closes the group now; the destructor then does nothing more. When it
    // closes the outermost group, the deferred tasks run first and what they
    // throw passes on, with the group closed.
    void End();

    IUndoStack* GetStack() const { return stack.Ptr(); }
    int GetState() const { return state; }

private:
    void open(IUndoStack* undoStack);

    KV::CPtr<IUndoStack> stack;
    int state = -1;
};

// Undoes what was recorded after the mark, when the mark's stack is a
// CUndoStack; dialogs call it on Cancel.
void RollbackToUndoMark(CUndoGroupGuard& mark);
// Makes what was recorded after the mark permanent: it stays, but can no
// longer be undone.
void DiscardAfterUndoMark(CUndoGroupGuard& mark);
// Records the event on the guard's stack; without a stack the event is dropped.
void AddUndoEvent(IUndoEvent* event, CUndoGroupGuard& guard);
// Records a new event on the stack; without a stack the event is dropped.
// Either way the event is taken over: pass it straight from new.
void RecordUndoEvent(IUndoStack* stack, IUndoEvent* event);

// The blocks named by the block events among the applied events, in the order
// applied, each once.
template <class TBlock, class TEvent = IBlockUndoEvent>
void CollectUndoBlocks(const CUndoEventList& applied, KV::CArray<TBlock*>& blocks)
{
    for (const KV::CPtr<IUndoEvent>& event : applied) {
        auto* blockEvent = dynamic_cast<TEvent*>(event.Ptr());
        if (blockEvent == nullptr) {
            continue;
        }
        auto block = blockEvent->GetBlock();
        if (block != nullptr && blocks.Find(block.Ptr()) < 0) {
            blocks.Add(block.Ptr());
        }
    }
}

// Undoes the newest group and lists the blocks it changed (plain pointers);
// for a stack other than CUndoStack it only undoes. blocks is emptied first.
// Templates, so that only the callers, which know IBlock, instantiate them.
template <class TBlock>
void UndoAndCollectBlocks(KV::CPtr<IUndoStack>& stack, KV::CArray<TBlock*>& blocks)
{
    blocks.DeleteAll();
    if (stack == nullptr) {
        return;
    }
    if (auto* undoStack = dynamic_cast<CUndoStack*>(stack.Ptr())) {
        CUndoEventList applied;
        undoStack->Undo(applied);
        CollectUndoBlocks(applied, blocks);
    } else {
        stack->Undo();
    }
}

template <class TBlock>
void RedoAndCollectBlocks(KV::CPtr<IUndoStack>& stack, KV::CArray<TBlock*>& blocks)
{
    blocks.DeleteAll();
    if (stack == nullptr) {
        return;
    }
    if (auto* undoStack = dynamic_cast<CUndoStack*>(stack.Ptr())) {
        CUndoEventList applied;
        undoStack->Redo(applied);
        CollectUndoBlocks(applied, blocks);
    } else {
        stack->Redo();
    }
}
