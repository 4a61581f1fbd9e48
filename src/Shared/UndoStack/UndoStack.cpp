#include "Shared/UndoStack/UndoStack.h"

#include "kv/Memory.h"

#include <cstdint>
#include <utility>

void* CUndoEntryAllocation::Alloc(std::size_t bytes)
{
    KV::CMemoryManagerSwitcher defaultManager(nullptr);
    return KV::CurrentMemoryManager::Alloc(bytes);
}

void CUndoEntryAllocation::Free(void* block)
{
    KV::CMemoryManagerSwitcher defaultManager(nullptr);
    KV::CurrentMemoryManager::Free(block);
}

namespace {

// Whether an entry lies after a mark: state ids compare as unsigned numbers.
bool isAfterMark(int state, int markState)
{
    return static_cast<std::uint32_t>(state) > static_cast<std::uint32_t>(markState);
}

} // namespace

CUndoStack::CEntry CUndoStack::takeNewest(CEntryList& list)
{
    CEntry entry = list.Last();
    list.DeleteAt(list.Size() - 1);
    return entry;
}

const CUndoStack::CEntry* CUndoStack::mergeCandidate(const CEntryList& list) const
{
    if (list.IsEmpty()) {
        return nullptr;
    }
    const CEntry& newest = list.Last();
    // The entry at the save point never absorbs a later change, and a new
    // group merges only into a newest group of one entry.
    if (newest.state == savedState || (nextStartsGroup && !newest.startsGroup)) {
        return nullptr;
    }
    return &newest;
}

void CUndoStack::push(CEntryList& list, KV::CPtr<IUndoEvent> event)
{
    for (;;) {
        const CEntry* candidate = mergeCandidate(list);
        if (candidate == nullptr) {
            break;
        }
        const KV::CPtr<IUndoEvent> candidateEvent = candidate->event;
        const int candidateState = candidate->state;
        KV::CPtr<IUndoEvent> result;
        if (!candidateEvent->TryMerge(event.Ptr(), !nextStartsGroup, result)) {
            break;
        }
        // The candidate must still be the newest entry of its list.
        if (list.IsEmpty() || list.Last().state != candidateState || list.Last().event != candidateEvent) {
            KV_INTERNAL_ERROR();
        }
        nextStartsGroup = list.Last().startsGroup;
        list.DeleteAt(list.Size() - 1);
        if (result == nullptr) {
            return; // the two changes cancelled out
        }
        event = std::move(result);
    }
    list.Add(CEntry{std::move(event), nextState, nextStartsGroup});
    ++nextState;
    if (groupDepth >= 1) {
        nextStartsGroup = false;
    }
}

void CUndoStack::emptyRedoList()
{
    // A save point on the redo side can never be reached again once the redo
    // list is gone: without this, undoing and redoing a later change would
    // report the form as saved although it differs from its file.
    if (savedState == 2) {
        savedState = 0;
    }
    for (const CEntry& entry : redoEntries) {
        if (entry.state == savedState) {
            savedState = 0;
        }
    }
    CEntryList dropped(std::move(redoEntries));
}

void CUndoStack::AddEvent(IUndoEvent* event)
{
    KV_ASSERT(event != nullptr);
    KV::CPtr<IUndoEvent> held(event);
    if (discardUntilGroupEnd) {
        return;
    }
    switch (mode) {
    case M_Normal:
        emptyRedoList();
        push(undoEntries, held);
        break;
    case M_Undoing:
        push(redoEntries, held);
        if (redoTopState() == savedState) {
            savedState = currentState();
        }
        break;
    case M_Redoing:
        push(undoEntries, held);
        break;
    default:
        KV_INTERNAL_ERROR();
    }
}

void CUndoStack::BeginGroup()
{
    ++groupDepth;
}

void CUndoStack::EndGroup()
{
    KV_ASSERT(groupDepth > 0);
    if (groupDepth == 1 && mode == M_Normal && !deferred.IsEmpty()) {
        // Still inside the group, so that what the tasks record joins it;
        // closed whether they succeed or not.
        try {
            runDeferred();
        } catch (...) {
            EndGroup();
            throw;
        }
    }
    if (--groupDepth == 0) {
        nextStartsGroup = true;
        discardUntilGroupEnd = false;
    }
}

void CUndoStack::DeferToGroupEnd(IUndoGroupEndTask* task)
{
    KV_ASSERT(task != nullptr && IsGroupOpen());
    deferred.Add(CDeferred{KV::CPtr<IUndoGroupEndTask>(task), currentState()});
}

void CUndoStack::runDeferred()
{
    while (!deferred.IsEmpty()) {
        const KV::CPtr<IUndoGroupEndTask> task = deferred[0].task;
        deferred.DeleteAt(0);
        try {
            task->OnUndoGroupEnding();
        } catch (...) {
            dropDeferred(0);
            throw;
        }
    }
}

void CUndoStack::dropDeferred(int from)
{
    while (deferred.Size() > from) {
        const KV::CPtr<IUndoGroupEndTask> task = deferred.Last().task;
        deferred.DeleteAt(deferred.Size() - 1);
        task->OnUndoGroupEndDropped();
    }
}

void CUndoStack::undoAfter(bool limited, int markState, CUndoEventList& applied)
{
    BeginGroup();
    mode = M_Undoing;
    bool removedGroupStart = false;
    // Leaves the undoing mode and the group, whether the events applied or one
    // of them failed.
    const auto finish = [&] {
        mode = M_Normal;
        EndGroup();
        if (limited) {
            emptyRedoList();
            // The group open at the mark lost its first entry: what the still open
            // guard records next starts a group again rather than joining an older one.
            if (removedGroupStart && groupDepth > 0) {
                nextStartsGroup = true;
            }
        }
    };
    try {
        const int redoTopBefore = redoTopState();
        while (!undoEntries.IsEmpty() && (!limited || isAfterMark(undoEntries.Last().state, markState))) {
            CEntry entry = takeNewest(undoEntries);
            removedGroupStart = removedGroupStart || entry.startsGroup;
            if (entry.state == savedState) {
                savedState = redoTopBefore;
            }
            entry.event->Apply();
            applied.Add(entry.event);
            if (entry.startsGroup) {
                break;
            }
        }
        if (redoTopState() == savedState) {
            savedState = currentState();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void CUndoStack::Undo(CUndoEventList& applied)
{
    KV_ASSERT(mode == M_Normal && !undoEntries.IsEmpty() && groupDepth == 0);
    undoAfter(false, 0, applied);
}

void CUndoStack::Undo()
{
    CUndoEventList applied;
    Undo(applied);
}

void CUndoStack::Redo(CUndoEventList& applied)
{
    KV_ASSERT(mode == M_Normal && !redoEntries.IsEmpty() && groupDepth == 0);
    BeginGroup();
    mode = M_Redoing;
    try {
        while (!redoEntries.IsEmpty()) {
            CEntry entry = takeNewest(redoEntries);
            KV_ASSERT(entry.state != savedState);
            entry.event->Apply();
            applied.Add(entry.event);
            if (redoTopState() == savedState) {
                savedState = currentState();
            }
            if (entry.startsGroup) {
                break;
            }
        }
    } catch (...) {
        mode = M_Normal;
        EndGroup();
        throw;
    }
    mode = M_Normal;
    EndGroup();
}

void CUndoStack::Redo()
{
    CUndoEventList applied;
    Redo(applied);
}

void CUndoStack::Clear()
{
    KV_ASSERT(mode == M_Normal);
    if (groupDepth > 0) {
        discardUntilGroupEnd = true;
    }
    savedState = IsModified() ? 0 : 1;
    // The deferred work stays, and no later mark lies before it.
    for (CDeferred& waiting : deferred) {
        waiting.state = 0;
    }
    // Released only after the stack is consistent again.
    CEntryList droppedUndo(std::move(undoEntries));
    CEntryList droppedRedo(std::move(redoEntries));
    nextState = 3;
}

void CUndoStack::SetSavePoint()
{
    KV_ASSERT(groupDepth == 0);
    savedState = currentState();
}

bool CUndoStack::GetLastEvent(KV::CPtr<IUndoEvent>& event, bool& insideGroup) const
{
    insideGroup = false;
    event = nullptr;
    const CEntry* candidate = nullptr;
    switch (mode) {
    case M_Normal:
    case M_Redoing:
        candidate = mergeCandidate(undoEntries);
        break;
    case M_Undoing:
        candidate = mergeCandidate(redoEntries);
        break;
    default:
        KV_INTERNAL_ERROR();
    }
    if (candidate == nullptr) {
        return false;
    }
    event = candidate->event;
    insideGroup = !nextStartsGroup;
    return true;
}

void CUndoStack::RollbackToUndoMark(int markState)
{
    // Nothing recorded after the mark: nothing to take back, and the redo
    // list (still there when the command recorded nothing right after an
    // Undo) stays usable.
    if (undoEntries.IsEmpty() || !isAfterMark(undoEntries.Last().state, markState)) {
        return;
    }
    KV_ASSERT(mode == M_Normal && redoEntries.IsEmpty());
    // The changes that left these tasks are taken back; the tasks deferred
    // before the mark still have their work.
    int keep = deferred.Size();
    while (keep > 0 && isAfterMark(deferred[keep - 1].state, markState)) {
        --keep;
    }
    dropDeferred(keep);
    CUndoEventList applied;
    undoAfter(true, markState, applied);
}

void CUndoStack::DiscardAfterUndoMark(int markState)
{
    KV_ASSERT(mode == M_Normal && redoEntries.IsEmpty());
    bool removedGroupStart = false;
    CEntryList dropped;
    while (!undoEntries.IsEmpty() && isAfterMark(undoEntries.Last().state, markState)) {
        CEntry entry = takeNewest(undoEntries);
        dropped.Add(entry);
        if (entry.startsGroup) {
            removedGroupStart = true;
            break;
        }
    }
    mode = M_Normal;
    emptyRedoList();
    if (removedGroupStart && groupDepth > 0) {
        nextStartsGroup = true;
    }
}

void RegisterUndoStackClass()
{
    static KV::CObjectRegistration<CUndoStack> registration(u"UndoStack");
}

CUndoGroupGuard::CUndoGroupGuard(IUndoStack* undoStack)
{
    open(undoStack);
}

CUndoGroupGuard::CUndoGroupGuard(KV::IObject* undoable)
{
    open(KV::CheckCast<IUndoable>(undoable)->GetUndoStack());
}

void CUndoGroupGuard::open(IUndoStack* undoStack)
{
    if (undoStack != nullptr) {
        state = undoStack->GetTopState();
        undoStack->BeginGroup();
        stack = undoStack;
    }
}

CUndoGroupGuard::~CUndoGroupGuard()
{
    try {
        End();
    } catch (...) {
        // The group is closed (EndGroup closes it on failure too) and the
        // changes made in it stay undoable; a destructor, which may run while
        // another exception passes, must not throw.
    }
}

void CUndoGroupGuard::End()
{
    if (stack != nullptr) {
        KV::CPtr<IUndoStack> closing(std::move(stack));
        closing->EndGroup();
    }
}

void RollbackToUndoMark(CUndoGroupGuard& mark)
{
    if (auto* stack = dynamic_cast<CUndoStack*>(mark.GetStack()); stack != nullptr && mark.GetState() != -1) {
        stack->RollbackToUndoMark(mark.GetState());
    }
}

void DiscardAfterUndoMark(CUndoGroupGuard& mark)
{
    if (auto* stack = dynamic_cast<CUndoStack*>(mark.GetStack()); stack != nullptr && mark.GetState() != -1) {
        stack->DiscardAfterUndoMark(mark.GetState());
    }
}

void AddUndoEvent(IUndoEvent* event, CUndoGroupGuard& guard)
{
    RecordUndoEvent(guard.GetStack(), event);
}

void RecordUndoEvent(IUndoStack* stack, IUndoEvent* event)
{
    KV::CPtr<IUndoEvent> held(event);
    if (stack != nullptr) {
        stack->AddEvent(event);
    }
}
