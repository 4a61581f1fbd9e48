// The start-up registration of the block kinds.
#include "Form/Blocks/BlockKinds.h"

#include "Form/BlockFactory.h"
#include "Form/Blocks/AnchorBlock.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/SeparatorBlock.h"

namespace {

template <class TBlock>
KV::CPtr<CShellBlock> constructKind(ILayout* page)
{
    return KV::CPtr<CShellBlock>(new TBlock(page));
}

} // namespace

void RegisterBlockKinds()
{
    RegisterBlockKind(BT_Anchor, &constructKind<CAnchorBlock>);
    RegisterBlockKind(BT_Separator, &constructKind<CSeparatorBlock>);
    RegisterBlockKind(BT_Frame, &constructKind<CFrameBlock>);
}
