#include "Form/BlocksFamilies.h"

#include "kv/Errors.h"

CBlocksFamilies::CBlocksFamilies(CShellLayout* layout) : layout(layout)
{
    KV_ASSERT(layout != nullptr);
}

void CBlocksFamilies::SetUndoStack(IUndoStack*) {}

void CBlocksFamilies::Serialize(KV::CArchive&)
{
    KV_INTERNAL_ERROR();
}

IBlock* CBlocksFamilies::GetFamilyBlock(int) const
{
    KV_INTERNAL_ERROR();
}
