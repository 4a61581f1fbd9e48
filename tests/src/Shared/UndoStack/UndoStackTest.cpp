// The undo stack: groups, merging, the save point, marks, collecting blocks.
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UndoStack/Undoable.h"

#include "kv/Errors.h"
#include "kv/Memory.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using KV::CPtr;

// The block layer defines the real interface; these tests only need an object.
class IBlock : public virtual KV::IObject {
};

namespace {

class CTestBlock : public IBlock {
};

std::vector<std::string> journal;

// One undoable integer. Its setter follows the order of every undoable change:
// an equal value does nothing, then the event is recorded, then the value changes.
struct CCell {
    std::string name;
    int value = 0;
    IUndoStack* stack = nullptr;
    bool mergeable = false;
    CPtr<IBlock> block;

    void Set(int newValue);
};

class CSetEvent : public IBlockUndoEvent {
public:
    CSetEvent(CCell* cell, int oldValue, int newValue) : cell(cell), oldValue(oldValue), newValue(newValue) {}
    void Apply() override
    {
        journal.push_back(cell->name + "=" + std::to_string(oldValue));
        if (failOnApply) {
            throw KV::CCheckException(KV::CError("ERR_BAD_ARCHIVE"), u"x", {}, {});
        }
        cell->Set(oldValue);
    }
    // Successive changes of one mergeable cell become one change; a change
    // back to the first old value cancels out.
    bool TryMerge(IUndoEvent* newer, bool insideGroup, CPtr<IUndoEvent>& result) override
    {
        lastInsideGroup = insideGroup;
        auto* other = dynamic_cast<CSetEvent*>(newer);
        if (!cell->mergeable || other == nullptr || other->cell != cell) {
            return false;
        }
        if (other->newValue == oldValue) {
            result = nullptr;
        } else {
            result = new CSetEvent(cell, oldValue, other->newValue);
        }
        return true;
    }
    CPtr<IBlock> GetBlock() override { return cell->block; }

    static inline bool failOnApply = false;
    static inline bool lastInsideGroup = false;

private:
    CCell* cell;
    int oldValue;
    int newValue;
};

void CCell::Set(int newValue)
{
    if (newValue == value) {
        return;
    }
    if (stack != nullptr) {
        CPtr<IUndoEvent> event(new CSetEvent(this, value, newValue));
        stack->AddEvent(event.Ptr());
    }
    value = newValue;
}

// A stack with two cells a and b.
class UndoStackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        journal.clear();
        CSetEvent::failOnApply = false;
        stack = new CUndoStack;
        a.name = "a";
        b.name = "b";
        a.stack = stack.Ptr();
        b.stack = stack.Ptr();
    }

    CPtr<CUndoStack> stack;
    CCell a;
    CCell b;
};

TEST_F(UndoStackTest, NewStackIsCleanAndEmpty)
{
    EXPECT_FALSE(stack->CanUndo());
    EXPECT_FALSE(stack->CanRedo());
    EXPECT_FALSE(stack->IsModified());
    EXPECT_FALSE(stack->IsInUndoRedo());
    EXPECT_EQ(stack->GetTopState(), 1);
    CPtr<IUndoEvent> last;
    bool insideGroup = true;
    EXPECT_FALSE(stack->GetLastEvent(last, insideGroup));
    EXPECT_EQ(last, nullptr);
    EXPECT_FALSE(insideGroup);
}

TEST_F(UndoStackTest, OneChangeUndoesAndRedoes)
{
    a.Set(5);
    EXPECT_TRUE(stack->IsModified());
    EXPECT_TRUE(stack->CanUndo());
    EXPECT_EQ(stack->GetTopState(), 3);

    stack->Undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_FALSE(stack->CanUndo());
    EXPECT_TRUE(stack->CanRedo()); // the inverse went to the redo list
    EXPECT_FALSE(stack->IsModified()); // back at the save point
    EXPECT_EQ(stack->GetTopState(), 1);

    stack->Redo();
    EXPECT_EQ(a.value, 5);
    EXPECT_TRUE(stack->IsModified());
    EXPECT_TRUE(stack->CanUndo());
    EXPECT_FALSE(stack->CanRedo());

    // A new change after an undo drops what could be redone.
    stack->Undo();
    b.Set(1);
    EXPECT_FALSE(stack->CanRedo());
}

TEST_F(UndoStackTest, SavePointMovesWithTheStateItMarks)
{
    a.Set(1);
    b.Set(2);
    stack->SetSavePoint();
    EXPECT_FALSE(stack->IsModified());

    stack->Undo();
    EXPECT_TRUE(stack->IsModified());
    stack->Undo();
    EXPECT_TRUE(stack->IsModified());
    stack->Redo();
    EXPECT_TRUE(stack->IsModified());
    stack->Redo();
    EXPECT_FALSE(stack->IsModified());
    EXPECT_EQ(a.value, 1);
    EXPECT_EQ(b.value, 2);

    // Saving with the saved state ahead in the redo direction.
    stack->Undo();
    stack->SetSavePoint();
    stack->Redo();
    EXPECT_TRUE(stack->IsModified());
    stack->Undo();
    EXPECT_FALSE(stack->IsModified());
}

TEST_F(UndoStackTest, ASavePointThatCanNoLongerBeReachedStaysModified)
{
    a.Set(1);
    b.Set(2);
    stack->SetSavePoint();
    stack->Undo(); // the saved state now lies ahead in the redo list
    a.Set(7); // ... which this change drops
    stack->Undo();
    stack->Redo();
    // a = 7, b = 0 is not what was saved (a = 1, b = 2).
    EXPECT_TRUE(stack->IsModified());
    stack->Undo();
    EXPECT_TRUE(stack->IsModified());
}

TEST_F(UndoStackTest, AGroupUndoesAsOneStepNewestFirst)
{
    a.Set(9); // a group of its own before the bracket
    stack->BeginGroup();
    a.Set(1);
    stack->BeginGroup(); // nested brackets count
    b.Set(2);
    stack->EndGroup();
    a.Set(3);
    stack->EndGroup();

    stack->Undo();
    EXPECT_EQ(journal, (std::vector<std::string>{"a=1", "b=0", "a=9"}));
    EXPECT_EQ(a.value, 9);
    EXPECT_EQ(b.value, 0);
    EXPECT_TRUE(stack->CanUndo());

    // The inverses form one group on the redo list.
    stack->Redo();
    EXPECT_EQ(a.value, 3);
    EXPECT_EQ(b.value, 2);
    EXPECT_FALSE(stack->CanRedo());

    stack->Undo();
    stack->Undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_FALSE(stack->CanUndo());

    // An empty bracket changes nothing.
    stack->BeginGroup();
    stack->EndGroup();
    EXPECT_TRUE(stack->CanRedo());
}

TEST_F(UndoStackTest, EventsMergeIntoASingleEntryButNeverIntoTheSavePoint)
{
    a.mergeable = true;
    a.Set(1);
    a.Set(2);
    a.Set(3);
    EXPECT_FALSE(CSetEvent::lastInsideGroup);
    stack->Undo();
    EXPECT_EQ(a.value, 0); // one entry held all three changes
    EXPECT_FALSE(stack->CanUndo());

    stack->Redo();
    stack->SetSavePoint();
    a.Set(4); // does not merge into the saved entry
    stack->Undo();
    EXPECT_EQ(a.value, 3);
    EXPECT_FALSE(stack->IsModified());

    // Inside a group each event may merge with the one before it.
    stack->BeginGroup();
    b.Set(1);
    a.Set(5);
    a.Set(6);
    EXPECT_TRUE(CSetEvent::lastInsideGroup);
    CPtr<IUndoEvent> last;
    bool insideGroup = false;
    ASSERT_TRUE(stack->GetLastEvent(last, insideGroup));
    EXPECT_TRUE(insideGroup);
    stack->EndGroup();
    // A new step is offered only to a newest step of one entry.
    EXPECT_FALSE(stack->GetLastEvent(last, insideGroup));
    EXPECT_EQ(last, nullptr);
    stack->Undo();
    EXPECT_EQ(journal.back(), "b=0");
    EXPECT_EQ(a.value, 3);
}

TEST_F(UndoStackTest, ChangesThatCancelOutLeaveNothing)
{
    a.mergeable = true;
    b.Set(1);
    a.Set(1);
    a.Set(0); // back to the old value: the newest entry goes, nothing is recorded
    EXPECT_EQ(stack->GetTopState(), 3);
    stack->Undo();
    EXPECT_EQ(b.value, 0);
    EXPECT_FALSE(stack->CanUndo());
}

TEST_F(UndoStackTest, ClearInsideAGroupDropsEventsUntilTheGroupCloses)
{
    a.Set(1);
    stack->BeginGroup();
    a.Set(2);
    stack->Clear();
    EXPECT_FALSE(stack->CanUndo());
    b.Set(3);
    EXPECT_FALSE(stack->CanUndo());
    stack->EndGroup();
    EXPECT_FALSE(stack->CanUndo());

    b.Set(4);
    EXPECT_TRUE(stack->CanUndo());
    stack->Undo();
    EXPECT_EQ(b.value, 3);
}

TEST_F(UndoStackTest, ClearKeepsTheFormCleanOrModified)
{
    stack->Clear();
    EXPECT_FALSE(stack->IsModified());
    a.Set(1);
    stack->SetSavePoint();
    stack->Clear();
    EXPECT_FALSE(stack->IsModified());
    EXPECT_EQ(stack->GetTopState(), 1);

    a.Set(2);
    stack->Clear();
    EXPECT_TRUE(stack->IsModified());
    a.Set(3);
    stack->Undo();
    EXPECT_TRUE(stack->IsModified()); // no save point until the next save
    stack->SetSavePoint();
    EXPECT_FALSE(stack->IsModified());

    stack->ForgetSavePoint();
    stack->Clear();
    EXPECT_TRUE(stack->IsModified()); // even on an empty stack
}

TEST_F(UndoStackTest, RollbackTakesBackWhatWasDoneSinceTheMark)
{
    a.Set(1);
    stack->SetSavePoint();
    {
        CUndoGroupGuard guard(stack.Ptr());
        EXPECT_EQ(guard.GetState(), 3);
        a.Set(2);
        b.Set(3);
        a.Set(4);
        RollbackToUndoMark(guard);
        EXPECT_FALSE(stack->IsInUndoRedo());
    }
    EXPECT_EQ(a.value, 1);
    EXPECT_EQ(b.value, 0);
    EXPECT_FALSE(stack->CanRedo());
    EXPECT_FALSE(stack->IsModified());
    stack->Undo(); // the change before the mark is intact
    EXPECT_EQ(a.value, 0);
    EXPECT_FALSE(stack->CanUndo());
}

TEST_F(UndoStackTest, AfterARollbackTheOpenGuardStartsANewStep)
{
    a.Set(1);
    {
        CUndoGroupGuard guard(stack.Ptr());
        b.Set(2);
        RollbackToUndoMark(guard);
        b.Set(5); // recorded again in the same, still open guard
    }
    stack->Undo();
    EXPECT_EQ(b.value, 0);
    EXPECT_EQ(a.value, 1); // the earlier command is a step of its own
    stack->Undo();
    EXPECT_EQ(a.value, 0);
}

TEST_F(UndoStackTest, DiscardKeepsTheChangesButNotTheirHistory)
{
    {
        CUndoGroupGuard guard(stack.Ptr());
        a.Set(1);
        b.Set(2);
        DiscardAfterUndoMark(guard);
        EXPECT_FALSE(stack->CanUndo()); // as before the guard opened
    }
    EXPECT_EQ(a.value, 1);
    EXPECT_EQ(b.value, 2);
    EXPECT_FALSE(stack->CanUndo());

    a.Set(3);
    {
        CUndoGroupGuard guard(stack.Ptr());
        b.Set(4);
        DiscardAfterUndoMark(guard);
        a.Set(5);
    }
    stack->Undo();
    EXPECT_EQ(a.value, 3); // the step recorded after the discard stands alone
    EXPECT_EQ(b.value, 4);
}

TEST_F(UndoStackTest, GuardWithoutAStackDoesNothing)
{
    CUndoGroupGuard guard(static_cast<IUndoStack*>(nullptr));
    EXPECT_EQ(guard.GetState(), -1);
    RollbackToUndoMark(guard);
    DiscardAfterUndoMark(guard);

    int destroyedBefore = 0;
    struct CCounted : IUndoEvent {
        int* destroyed;
        explicit CCounted(int* destroyed) : destroyed(destroyed) {}
        ~CCounted() override { ++*destroyed; }
        void Apply() override {}
        bool TryMerge(IUndoEvent*, bool, CPtr<IUndoEvent>&) override { return false; }
    };
    AddUndoEvent(new CCounted(&destroyedBefore), guard);
    EXPECT_EQ(destroyedBefore, 1); // dropped

    CUndoGroupGuard withStack(stack.Ptr());
    AddUndoEvent(new CSetEvent(&a, 0, 1), withStack);
    withStack.End();
    EXPECT_TRUE(stack->CanUndo());
    EXPECT_EQ(withStack.GetStack(), nullptr);
}

TEST_F(UndoStackTest, GuardOnAnUndoableObjectUsesItsStack)
{
    CPtr<CUndoableImpl> undoable(new CUndoableImpl);
    undoable->SetUndoStack(stack.Ptr());
    {
        CUndoGroupGuard guard(static_cast<KV::IObject*>(undoable.Ptr()));
        EXPECT_EQ(guard.GetStack(), stack.Ptr());
        a.Set(1);
        b.Set(1);
    }
    stack->Undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(b.value, 0);

    CPtr<CUndoStack> notUndoable(new CUndoStack);
    EXPECT_THROW(CUndoGroupGuard guard(static_cast<KV::IObject*>(notUndoable.Ptr())), KV::CInternalException);
}

TEST_F(UndoStackTest, AFailingEventLeavesTheStackUsable)
{
    a.Set(1);
    stack->BeginGroup();
    a.Set(2);
    b.Set(3);
    stack->EndGroup();

    CSetEvent::failOnApply = true;
    EXPECT_THROW(stack->Undo(), KV::CCheckException);
    EXPECT_FALSE(stack->IsInUndoRedo());
    stack->SetSavePoint(); // allowed: no group is left open
    CSetEvent::failOnApply = false;

    stack->Undo(); // the rest of the group; the entry that failed stays off
    EXPECT_EQ(a.value, 1);
    EXPECT_EQ(b.value, 3);
    stack->Undo();
    EXPECT_EQ(a.value, 0);
}

TEST_F(UndoStackTest, MisuseIsAnInternalError)
{
    EXPECT_THROW(stack->Undo(), KV::CInternalException);
    EXPECT_THROW(stack->Redo(), KV::CInternalException);
    EXPECT_THROW(stack->EndGroup(), KV::CInternalException);
    EXPECT_THROW(stack->AddEvent(nullptr), KV::CInternalException);

    a.Set(1);
    stack->BeginGroup();
    EXPECT_THROW(stack->SetSavePoint(), KV::CInternalException);
    EXPECT_THROW(stack->Undo(), KV::CInternalException);
    stack->EndGroup();

    stack->Undo();
    // With nothing after the mark, a rollback does nothing and keeps the redo
    // list (a command that recorded nothing right after an Undo).
    stack->RollbackToUndoMark(stack->GetTopState());
    EXPECT_TRUE(stack->CanRedo());
    EXPECT_THROW(stack->DiscardAfterUndoMark(1), KV::CInternalException);

    // Nothing may clear or undo the stack while it is undoing.
    struct CReentrant : IUndoEvent {
        CUndoStack* stack;
        explicit CReentrant(CUndoStack* stack) : stack(stack) {}
        void Apply() override { stack->Clear(); }
        bool TryMerge(IUndoEvent*, bool, CPtr<IUndoEvent>&) override { return false; }
    };
    stack->AddEvent(new CReentrant(stack.Ptr()));
    EXPECT_THROW(stack->Undo(), KV::CInternalException);
    EXPECT_FALSE(stack->IsInUndoRedo());
}

TEST_F(UndoStackTest, UndoAndRedoCollectTheBlocksTheyTouched)
{
    CPtr<IBlock> first(new CTestBlock);
    CPtr<IBlock> second(new CTestBlock);
    a.block = first;
    b.block = second;
    CCell c;
    c.name = "c";
    c.stack = stack.Ptr();
    c.block = first;
    CCell plain;
    plain.stack = stack.Ptr();

    stack->BeginGroup();
    a.Set(1);
    b.Set(1);
    plain.Set(1);
    c.Set(1);
    stack->EndGroup();

    CPtr<IUndoStack> undoStack(stack.Ptr());
    KV::CArray<IBlock*> blocks;
    blocks.Add(nullptr); // emptied first
    UndoAndCollectBlocks(undoStack, blocks);
    ASSERT_EQ(blocks.Size(), 2);
    EXPECT_EQ(blocks[0], first.Ptr()); // newest first, each once
    EXPECT_EQ(blocks[1], second.Ptr());

    RedoAndCollectBlocks(undoStack, blocks);
    EXPECT_EQ(blocks.Size(), 2);
    EXPECT_EQ(a.value, 1);

    CPtr<IUndoStack> none;
    UndoAndCollectBlocks(none, blocks);
    EXPECT_EQ(blocks.Size(), 0);
}

TEST_F(UndoStackTest, EntriesUseTheDefaultMemoryManager)
{
    struct CCountingManager : KV::IMemoryManager {
        int allocations = 0;
        void* Alloc(std::size_t bytes) override
        {
            ++allocations;
            return KV::GetDefaultMemoryManager()->Alloc(bytes);
        }
        void Free(void* block) override { KV::GetDefaultMemoryManager()->Free(block); }
    } counting;
    std::vector<CPtr<IUndoEvent>> events;
    for (int i = 0; i < 20; ++i) {
        events.emplace_back(new CSetEvent(&a, i, i + 1));
    }
    {
        KV::CMemoryManagerSwitcher current(&counting);
        for (const CPtr<IUndoEvent>& event : events) {
            stack->AddEvent(event.Ptr());
        }
    }
    EXPECT_EQ(counting.allocations, 0);
    stack->Undo();
    EXPECT_EQ(a.value, 19);
}

TEST(UndoStackFactory, CreatedByObjectName)
{
    RegisterUndoStackClass();
    RegisterUndoStackClass(); // once is enough; a second call changes nothing
    CPtr<IUndoStack> stack = KV::CreateObject<IUndoStack>(u"UndoStack");
    ASSERT_NE(stack, nullptr);
    EXPECT_NE(dynamic_cast<CUndoStack*>(stack.Ptr()), nullptr);
    EXPECT_FALSE(stack->CanUndo());
}

TEST(Undoable, DetachingEmptiesTheStack)
{
    CPtr<CUndoStack> stack(new CUndoStack);
    CCell cell;
    cell.stack = stack.Ptr();
    cell.Set(1);

    CPtr<CUndoableImpl> undoable(new CUndoableImpl);
    EXPECT_EQ(undoable->GetUndoStack(), nullptr);
    undoable->SetUndoStack(stack.Ptr());
    EXPECT_EQ(undoable->GetUndoStack(), stack.Ptr());
    CPtr<CUndoStack> other(new CUndoStack);
    EXPECT_THROW(undoable->SetUndoStack(other.Ptr()), KV::CInternalException);

    undoable->SetUndoStack(nullptr);
    EXPECT_EQ(undoable->GetUndoStack(), nullptr);
    EXPECT_FALSE(stack->CanUndo());
    EXPECT_TRUE(stack->IsModified()); // the change itself stays
    undoable->SetUndoStack(other.Ptr());
    EXPECT_EQ(undoable->GetUndoStack(), other.Ptr());
}

} // namespace

namespace {

// A task that sets a cell when the group ends (or throws), and logs what
// happens to it.
class CEndTask : public IUndoGroupEndTask {
public:
    CEndTask(std::string name, std::function<void()> work) : name(std::move(name)), work(std::move(work)) {}
    void OnUndoGroupEnding() override
    {
        journal.push_back("run " + name);
        work();
    }
    void OnUndoGroupEndDropped() override { journal.push_back("drop " + name); }

private:
    std::string name;
    std::function<void()> work;
};

CPtr<IUndoGroupEndTask> endTask(const std::string& name, std::function<void()> work = [] {})
{
    return CPtr<IUndoGroupEndTask>(new CEndTask(name, std::move(work)));
}

} // namespace

TEST_F(UndoStackTest, DeferredWorkRunsOnceAtTheOutermostGroupEndAndUndoesWithTheGroup)
{
    EXPECT_FALSE(stack->IsGroupOpen());
    {
        CUndoGroupGuard outer(stack.Ptr());
        a.Set(1);
        {
            CUndoGroupGuard inner(stack.Ptr());
            ASSERT_TRUE(stack->IsGroupOpen());
            stack->DeferToGroupEnd(endTask("first", [&] {
                b.Set(2);
                // Work deferred while the tasks run runs in the same group.
                stack->DeferToGroupEnd(endTask("late", [&] { a.Set(3); }).Ptr());
            }).Ptr());
        }
        EXPECT_TRUE(journal.empty()); // not at the inner group's end
        stack->DeferToGroupEnd(endTask("second").Ptr());
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"run first", "run second", "run late"}));
    EXPECT_EQ(a.value, 3);
    EXPECT_EQ(b.value, 2);

    journal.clear();
    stack->Undo(); // one step: the command and the work left for its end
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(b.value, 0);
    EXPECT_FALSE(stack->CanUndo());
    // Undo and redo open groups of their own; no work was left for them.
    stack->Redo();
    EXPECT_EQ(a.value, 3);
    EXPECT_EQ(b.value, 2);
    EXPECT_EQ(journal, (std::vector<std::string>{"a=1", "b=0", "a=0", "a=1", "b=2", "a=3"}));
}

TEST_F(UndoStackTest, ARollbackDropsOnlyTheWorkLeftAfterItsMark)
{
    CUndoGroupGuard command(stack.Ptr());
    a.Set(1);
    stack->DeferToGroupEnd(endTask("before").Ptr());
    {
        CUndoGroupGuard dialog(stack.Ptr());
        b.Set(2);
        stack->DeferToGroupEnd(endTask("after").Ptr());
        RollbackToUndoMark(dialog);
    }
    EXPECT_EQ(b.value, 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"drop after", "b=0"}));
    command.End();
    EXPECT_EQ(journal.back(), "run before");
}

TEST_F(UndoStackTest, FailingWorkDropsTheRestAndStillClosesTheGroup)
{
    const auto fail = [] { throw KV::CCheckException(KV::CError("ERR_BAD_ARCHIVE"), u"x", {}, {}); };
    // End passes the failure on.
    {
        CUndoGroupGuard group(stack.Ptr());
        a.Set(1);
        stack->DeferToGroupEnd(endTask("failing", fail).Ptr());
        stack->DeferToGroupEnd(endTask("next").Ptr());
        EXPECT_THROW(group.End(), KV::CCheckException);
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"run failing", "drop next"}));
    EXPECT_FALSE(stack->IsGroupOpen());

    // The destructor swallows it, also while another exception passes.
    journal.clear();
    {
        CUndoGroupGuard group(stack.Ptr());
        stack->DeferToGroupEnd(endTask("failing", fail).Ptr());
    }
    EXPECT_FALSE(stack->IsGroupOpen());
    try {
        CUndoGroupGuard group(stack.Ptr());
        stack->DeferToGroupEnd(endTask("failing", fail).Ptr());
        throw std::runtime_error("command");
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "command");
    }
    EXPECT_FALSE(stack->IsGroupOpen());
    // The stack works on: the group's change undoes alone.
    b.Set(5);
    stack->Undo();
    EXPECT_EQ(b.value, 0);
    EXPECT_EQ(a.value, 1);
}
