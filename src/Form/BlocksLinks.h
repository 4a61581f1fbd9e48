#pragma once
// The links between blocks of a page that belong together without being
// grouped (an align ruler and the blocks aligned on it, and the like).
#include "Form/BlockList.h"
#include "Shared/UndoStack/Undoable.h"

class CBlocksLinks : public IBlocksNotification, public virtual CUndoableImpl {
public:
    CBlocksLinks() = default;
};
