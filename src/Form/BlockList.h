#pragma once
// The ordered list of all blocks of a page, including the members of blocks
// groups and the cell blocks of tables. Every structural change of a page goes
// through it, undoably, and is announced to its listeners.
//
// Order rules, checked after every grouping or reordering:
// 1. A blocks group is followed directly by its members, in member order; a
//    member that is itself a group is followed by its own members before the
//    next member of the outer group. A group without members stands alone.
// 2. Every other block with a parent has a table as parent (a cell block).
// The range of a top-level group is the group with the run of its members
// behind it. Block identifiers are unique within a list.
//
// Reorders are permutations: p[i] is the new position of the block at i.
#include "Form/Block.h"
#include "Form/BlockArray.h"
#include "Form/BlockIds.h"
#include "ModelTools/NotifySource.h"
#include "Shared/Permutation.h"
#include "Shared/UndoStack/Undoable.h"
#include "kv/Array.h"
#include "kv/Object.h"

#include <unordered_set>

class IBlocks;

// A read-only array of objects.
template <class T>
class IArray : public virtual KV::IObject {
public:
    virtual int GetCount() const = 0;
    // The element at an index in 0 .. count - 1 (not checked).
    virtual T* GetAt(int index) const = 0;
};

// The listeners of a block list.
class IBlocksNotification {
public:
    virtual ~IBlocksNotification() = default;
    // Never called by the list.
    virtual int OnBlocksNotification(IBlocks* list) { return 0; }
    // After a block was put at index (loading tells nobody).
    virtual void OnBlockInserted(IBlocks* list, int index) {}
    // After the block was taken out at index; the block is passed alive.
    virtual void OnBlockRemoved(IBlocks* list, int index, IBlock* block) {}
    // The permutation maps old to new positions.
    virtual void OnBlocksRenumbered(IBlocks* list, const KV::CArray<int>& permutation) {}
};

class IBlocks : public IArray<IBlock> {
public:
    // Appends a copy of the prototype (a group with copies of all its members)
    // and answers it. inOrder false copies a group's members last to first, so
    // the copy holds them in reverse order.
    virtual KV::CPtr<IBlock> AddBlockCopy(IBlock* prototype, bool inOrder) = 0;
    // Deletes the block at the index, with its members or cells.
    virtual void DeleteAt(int index) = 0;
    virtual void DeleteAll() = 0;
    // CopyBlocksTo with every top-level block.
    virtual void CopyAllTo(IBlocks* target) = 0;
    // Empties the target, then copies the given blocks into it, last to first
    // (so they stand there in reverse order). sources[i] is the block whose copy
    // is copies[i]; the members of a copied group follow it in both arrays.
    virtual void CopyBlocksTo(IBlocks* target, const KV::CArray<int>& indexes, KV::CArray<IBlock*>& sources,
        KV::CArray<IBlock*>& copies) = 0;
    // Makes the given top-level blocks the members of a new group; answers the
    // group's index.
    virtual int GroupBlocks(const KV::CArray<int>& indexes) = 0;
    // Removes the top-level group at the index, keeping its members; answers
    // the members' positions.
    virtual void Ungroup(int index, KV::CArray<int>& members) = 0;
    // Ungroups the group at the index and groups its members together with the
    // given blocks; answers the new group's index.
    virtual int AddToGroup(int index, const KV::CArray<int>& indexes) = 0;
    // Moves the given blocks to the end (a group with its range).
    virtual void MoveBlocksToEnd(const KV::CArray<int>& indexes) = 0;
    // Moves the given top-level blocks to the start (a group with its range).
    virtual void MoveBlocksToStart(const KV::CArray<int>& indexes) = 0;
};

// What the list asks of a table block (kind 12), which the table class
// implements. Tables also answer IBlocksGroup for their cell blocks.
class ITableBlockCells {
public:
    virtual ~ITableBlockCells() = default;
    // Empties the grid of cells, deleting the cell blocks from the page, and
    // removes the separators, all undoably.
    virtual void ClearTable() = 0;
    // After loading: links every cell to its block by block identifier. False,
    // with nothing linked, when an identifier names no block of the page or a
    // block no cell may hold; the caller raises its own error.
    virtual bool LinkCellsToBlocks() = 0;
    // Rebuilds the cells from the prototype table, undoably.
    virtual void CopyTableFrom(IBlock* prototype) = 0;
};

class CShellBlocks : public IBlocks,
                     public CNotifySourceImpl<INotifySource<IBlocksNotification>>,
                     public virtual CUndoableImpl {
public:
    explicit CShellBlocks(CShellLayout* layout);
    // Releases the blocks without notifications or undo events.
    ~CShellBlocks() override;
    CShellBlocks(const CShellBlocks&) = delete;
    CShellBlocks& operator=(const CShellBlocks&) = delete;

    // IArray
    int GetCount() const override { return blocks.Size(); }
    IBlock* GetAt(int index) const override;

    // IBlocks
    KV::CPtr<IBlock> AddBlockCopy(IBlock* prototype, bool inOrder) override;
    void DeleteAt(int index) override;
    void DeleteAll() override;
    void CopyAllTo(IBlocks* target) override;
    void CopyBlocksTo(IBlocks* target, const KV::CArray<int>& indexes, KV::CArray<IBlock*>& sources,
        KV::CArray<IBlock*>& copies) override;
    int GroupBlocks(const KV::CArray<int>& indexes) override;
    void Ungroup(int index, KV::CArray<int>& members) override;
    int AddToGroup(int index, const KV::CArray<int>& indexes) override;
    void MoveBlocksToEnd(const KV::CArray<int>& indexes) override;
    void MoveBlocksToStart(const KV::CArray<int>& indexes) override;

    // Reorders the blocks: the block at i goes to p[i]. The identity changes
    // nothing and records nothing. An order that breaks the order rules is
    // put back before the internal error is raised.
    virtual void ApplyPermutation(const CPermutation& p);
    // Moves one block from one position to another.
    virtual void MoveBlock(int from, int to);

    // Attaches the stack to the list, then to every block in list order.
    void SetUndoStack(IUndoStack* stack) override;
    // Version 0, the count and the kind of every block as small values, then
    // every block's own archive. Loading needs a fresh list (no undo stack, no
    // blocks) and leaves it empty when the archive is damaged; blocks sharing
    // an identifier are ERR_BAD_BLOCKS_FORMAT.
    void Serialize(KV::CArchive& archive) override;
    // Lets go of every block without notifications or undo events: a page
    // whose archive could not be read drops the blocks read so far.
    void ReleaseAllBlocks();

    // Position of the block (by identity); -1 for null or a block not here.
    // Constant time, once the positions recorded in the blocks have been
    // brought up to date behind the earliest change since the last lookup.
    int IndexOf(const IBlock* block) const;
    // The group blocks (kind 14) of the list, in no particular order, kept
    // as blocks join and leave: the groups around a block are found among
    // them without going through every block.
    const std::unordered_set<CShellBlock*>& GetGroupBlocks() const { return groupBlocks; }
    // Position of the first block with the id; -1 when none. Constant time
    // while the id is held by one block whose recorded position is current.
    int FindById(int id) const;
    // The block with the id, null when none (constant time unless the id is
    // shared).
    CShellBlock* FindBlockById(int id) const;
    // Whether a block of the list holds the id (constant time).
    bool HasBlockId(int id) const { return ids.Has(id); }
    // Whether the block stands in the list (constant time).
    bool Holds(const CShellBlock& block) const { return block.IsCountedIn(ids); }
    // The position of each block; a block not in the list is an internal error.
    KV::CArray<int> GetBlockIndices(const KV::CArray<IBlock*>& blocks) const;
    // Moves every cell block of the table that stands before it behind it.
    void OrderTableCells(IBlock* table);
    // When the block stands before the container, moves it (a group with its
    // range) directly behind the container; then checks the order.
    void MoveBehind(IBlock* container, IBlock* block);
    // Clears the mark of every block, in order.
    void ResetBlocksActive();
    // Marks every given block.
    void SetBlocksActive(const KV::CArray<IBlock*>& blocks);
    // Inserts an existing block of this page at the index, undoably, and tells
    // the listeners.
    void InsertBlockAt(int index, IBlock* block);
    // Appends a block just made for this page as AddBlockCopy appends a copy:
    // a new identifier, the list's undo stack, one undo event and the
    // listeners told. The block stands in no list, has no stack and is
    // neither a group nor a table (whose cells a copy rebuilds).
    KV::CPtr<IBlock> AddNewBlock(CShellBlock* block);
    // Takes the block at the index out without further checks, undoably, and
    // tells the listeners (undo of an insertion).
    void RemoveBlockAt(int index);
    // Whether the order rules hold; refreshes every block's list position.
    bool IsBlockOrderValid();

    CShellLayout* GetLayout() const { return layout; }

protected:
    // Without countId, the block's identifier is left for the caller to
    // count (a block being read, whose identifier is not read yet).
    void insertPlain(int index, CShellBlock* block, bool countId = true);
    // Appends the filled block with a new identifier and the list's stack,
    // and tells the listeners; answers its index.
    int appendFilled(CShellBlock* block);
    void checkOrder();
    void deleteAt(int index);
    void ungroup(int index, KV::CArray<int>& members, bool checkAfter);
    // The next top-level block after the block at index and its range; the
    // count when there is none.
    int nextTopLevel(int index) const;
    // The last position of the range of the group at index: by the run of
    // group members behind it, and by following its last members.
    int rangeEndByRun(int index) const;
    int rangeEndByMembers(int index) const;
    int checkedRangeEnd(int index) const;
    void moveCycles(CPermutation& p);
    bool checkRange(int& position, CShellBlock* group);
    void fireRemoved(int index, IBlock* block);
    // The block at the index left the array.
    void forgetAt(int index, CShellBlock* block);
    // Records the position of every block from the first whose recorded
    // position may be out of date.
    void refreshPositions() const;
    void load(KV::CArchive& archive);

    CShellLayout* layout;
    CGapArray<CShellBlock> blocks;
    // The identifiers the blocks hold, kept as blocks join and leave.
    CBlockIdSet ids;
    // The group blocks among the blocks.
    std::unordered_set<CShellBlock*> groupBlocks;
    // The blocks in front of this position hold their current position:
    // insertions and removals lower it, and IndexOf refreshes the rest only
    // when a recorded position misses, so each refresh covers no more blocks
    // than the array moved since the last one.
    mutable int positionsValidUpTo = 0;
    // Nesting of DeleteAt: the order is checked when the outermost one ends.
    int deleteDepth = 0;
};

// Undoes an insertion: takes the block out again.
class CShellBlockInsertUndoEvent : public IUndoEvent {
public:
    CShellBlockInsertUndoEvent(CShellBlocks* list, int index);
    void Apply() override;
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

private:
    KV::CPtr<CShellBlocks> list;
    int index;
};

// Undoes a removal: puts the block back at its index.
class CShellBlockDeleteUndoEvent : public IBlockUndoEvent {
public:
    CShellBlockDeleteUndoEvent(CShellBlocks* list, IBlock* block, int index);
    void Apply() override;
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }
    KV::CPtr<IBlock> GetBlock() override { return block; }

private:
    KV::CPtr<CShellBlocks> list;
    KV::CPtr<IBlock> block;
    int index;
};

// Undoes a reorder by the inverse permutation. Consecutive reorders of one
// list inside one undo group merge into one event.
class CShellBlocksRenumberingUndoEvent : public IUndoEvent {
public:
    CShellBlocksRenumberingUndoEvent(CShellBlocks* list, const CPermutation& permutation);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;
    const CPermutation& GetPermutation() const { return permutation; }

private:
    KV::CPtr<CShellBlocks> list;
    CPermutation permutation;
};

// The members of a group copy made last to first (AddBlockCopy with inOrder
// false), listed so that they pair with the source group's GetAllMembers: such
// a copy holds its members, and those of its member groups, in reverse order.
void AppendMirroredMembers(IBlock* copy, KV::CArray<IBlock*>& out);
