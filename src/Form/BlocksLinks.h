#pragma once
// The links between blocks of a page that belong together without being
// grouped (an align ruler and the blocks aligned on it, and the like).
#include "Form/BlockList.h"
#include "Shared/UndoStack/Undoable.h"

class CBlocksLinks : public IBlocksNotification, public virtual CUndoableImpl {
public:
    CBlocksLinks() = default;
    ~CBlocksLinks() override;

    // Turns the stored block identifiers of every link into blocks of the list
    // and drops the links whose blocks are missing.
    void ResolveAll(CShellBlocks* blocks);
    void Serialize(KV::CArchive& archive) override;
};
