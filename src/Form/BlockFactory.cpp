#include "Form/BlockFactory.h"

#include "Form/AlignRuler.h"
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
    TFamilyBlockLookup familyLookup = nullptr;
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

TFamilyBlockLookup RegisterFamilyBlockLookup(TFamilyBlockLookup lookup)
{
    TFamilyBlockLookup previous = factoryTable().familyLookup;
    factoryTable().familyLookup = lookup;
    return previous;
}

KV::CPtr<CShellBlock> CreateBlock(int kind, ILayout* page)
{
    KV_ASSERT(kind >= 0 && kind < BlockTypeCount);
    CShellLayout* shellPage = KV::CheckCast<CShellLayout>(page);
    TCreateBlockFunction create = factoryTable().functions[kind];
    KV_ASSERT(create != nullptr);
    KV::CPtr<CShellBlock> block = create(page);
    KV_ASSERT(block != nullptr && block->GetBlockType() == kind);
    if (TFamilyBlockLookup lookup = factoryTable().familyLookup) {
        if (IBlock* family = lookup(shellPage, kind)) {
            block->CopyAttributesFrom(family);
        }
    }
    return block;
}
