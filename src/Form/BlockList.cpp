#include "Form/BlockList.h"

#include "Form/Block.h"

#include "kv/Errors.h"

CShellBlocks::CShellBlocks(CShellLayout* layout) : layout(layout)
{
    KV_ASSERT(layout != nullptr);
}

CShellBlocks::~CShellBlocks() = default;

IBlock* CShellBlocks::GetAt(int) const
{
    KV_INTERNAL_ERROR();
}

void CShellBlocks::SetUndoStack(IUndoStack* stack)
{
    CUndoableImpl::SetUndoStack(stack);
    KV_ASSERT(blocks.IsEmpty());
}

void CShellBlocks::Serialize(KV::CArchive&)
{
    KV_INTERNAL_ERROR();
}

KV::CPtr<IBlock> CShellBlocks::AddBlockCopy(IBlock*, bool)
{
    KV_INTERNAL_ERROR();
}
