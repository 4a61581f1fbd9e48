#include "Form/BlockFactory.h"

#include "Form/AlignRuler.h"
#include "Form/BlocksFamilies.h"
#include "Form/ShellLayout.h"
#include "kv/Errors.h"

namespace {

KV::CPtr<CShellBlock> createAlignRuler(ILayout* page)
{
    return KV::CPtr<CShellBlock>(new CAlignRulerBlock(page));
}

struct CBlockFactoryTable {
    CBlockFactoryTable() { functions[BT_AlignRuler] = &createAlignRuler; }
    TCreateBlockFunction functions[BlockTypeCount] = {};
};

CBlockFactoryTable& factoryTable()
{
    static CBlockFactoryTable table;
    return table;
}

} // namespace

TCreateBlockFunction RegisterBlockKind(int kind, TCreateBlockFunction function)
{
    KV_ASSERT(kind >= 0 && kind < BlockTypeCount);
    TCreateBlockFunction previous = factoryTable().functions[kind];
    factoryTable().functions[kind] = function;
    return previous;
}

KV::CPtr<CShellBlock> ConstructBlock(int kind, ILayout* page)
{
    KV_ASSERT(kind >= 0 && kind < BlockTypeCount);
    TCreateBlockFunction create = factoryTable().functions[kind];
    KV_ASSERT(create != nullptr);
    KV::CPtr<CShellBlock> block = create(page);
    KV_ASSERT(block != nullptr && block->GetBlockType() == kind);
    return block;
}

KV::CPtr<CShellBlock> CreateBlock(int kind, ILayout* page)
{
    CShellLayout* shellPage = CheckShellLayout(page);
    KV::CPtr<CShellBlock> block = ConstructBlock(kind, page);
    // A page that is still being initialised has no families yet: its blocks
    // keep their class's defaults. So do the blocks of a page whose families
    // are still to be made (a page made to be read): those families would be
    // made now, for this page, by the very constructors that made the block,
    // and copying them would change nothing.
    if (shellPage->IsInitialized() && shellPage->GetFamilies()->HasBlocks()) {
        block->CopyAttributesFrom(shellPage->GetFamilies()->GetFamilyBlock(kind));
    }
    return block;
}

KV::CPtr<CShellBlock> CreateBlockPtr(int kind, ILayout* page)
{
    return CreateBlock(kind, page);
}
