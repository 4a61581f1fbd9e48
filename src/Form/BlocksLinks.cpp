#include "Form/BlocksLinks.h"

#include "kv/Errors.h"

CBlocksLinks::~CBlocksLinks() = default;

void CBlocksLinks::ResolveAll(CShellBlocks*) {}

void CBlocksLinks::Serialize(KV::CArchive&)
{
    KV_INTERNAL_ERROR();
}
