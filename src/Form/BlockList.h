#pragma once
// The ordered list of all blocks of a page, including the members of blocks
// groups and the cell blocks of tables. Every structural change of a page goes
// through it, undoably, and is announced to its listeners.
#include "ModelTools/NotifySource.h"
#include "Shared/UndoStack/Undoable.h"
#include "kv/Array.h"
#include "kv/Object.h"

class IBlock;
class CShellBlock;
class CShellLayout;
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
    virtual void OnBlockInserted(IBlocks* list, int index) {}
    // The block is passed alive.
    virtual void OnBlockRemoved(IBlocks* list, int index, IBlock* block) {}
    // The permutation maps old to new positions.
    virtual void OnBlocksRenumbered(IBlocks* list, const KV::CArray<int>& permutation) {}
};

class IBlocks : public IArray<IBlock> {
};

class CShellBlocks : public IBlocks,
                     public CNotifySourceImpl<INotifySource<IBlocksNotification>>,
                     public virtual CUndoableImpl {
public:
    explicit CShellBlocks(CShellLayout* layout);
    ~CShellBlocks() override;
    CShellBlocks(const CShellBlocks&) = delete;
    CShellBlocks& operator=(const CShellBlocks&) = delete;

    int GetCount() const override { return blocks.Size(); }
    IBlock* GetAt(int index) const override;

    // Attaches the stack to the list, then to every block in list order.
    void SetUndoStack(IUndoStack* stack) override;
    void Serialize(KV::CArchive& archive) override;
    // Appends a copy of the prototype and answers it.
    KV::CPtr<IBlock> AddBlockCopy(IBlock* prototype, bool inOrder);

    CShellLayout* GetLayout() const { return layout; }

protected:
    CShellLayout* layout;
    KV::CArray<KV::CPtr<CShellBlock>> blocks;
};
