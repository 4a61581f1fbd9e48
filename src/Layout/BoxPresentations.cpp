// The presentations of a page's blocks, kept in step with the block list.
#include "Layout/BoxPresentations.h"

#include "Layout/BoxPresentation.h"
#include "ModelTools/NotifySource.h"
#include "kv/Errors.h"

namespace {

INotifySource<IBlocksNotification>* notificationsOf(IBlocks* blocks)
{
    return KV::CheckCast<INotifySource<IBlocksNotification>>(blocks);
}

} // namespace

CBoxPresentations::CBoxPresentations(IBlocks* blockList, CPageViewBase* pageView) : blocks(blockList), view(pageView)
{
    KV_ASSERT(blocks != nullptr && view != nullptr);
    notificationsOf(blocks)->Advise(this, 0);
}

CBoxPresentations::~CBoxPresentations()
{
    notificationsOf(blocks)->Unadvise(this);
    for (int i = presentations.Size() - 1; i >= 0; --i) {
        delete presentations[i];
    }
}

int CBoxPresentations::IndexOf(const CBoxPresentation* presentation) const
{
    for (int i = 0; i < presentations.Size(); ++i) {
        if (presentations[i] == presentation) {
            return i;
        }
    }
    return -1;
}

CBoxPresentation* CBoxPresentations::FindPresentation(const IBlock* block) const
{
    const auto found = byBlock.find(block);
    return found != byBlock.end() ? found->second : nullptr;
}

void CBoxPresentations::InsertPresentation(int index, CBoxPresentation* presentation)
{
    KV_ASSERT(presentation != nullptr && index >= 0 && index <= presentations.Size());
    const bool added = byBlock.emplace(presentation->GetBlock(), presentation).second;
    KV_ASSERT(added);
    presentations.InsertAt(index, presentation);
    labelsStale = true;
}

void CBoxPresentations::OnBlockInserted(IBlocks* list, int index)
{
    KV_ASSERT(list == blocks);
    CreatePresentationAt(blocks->GetAt(index), index);
}

void CBoxPresentations::OnBlockRemoved(IBlocks* list, int index, IBlock* block)
{
    KV_ASSERT(list == blocks && index >= 0 && index < presentations.Size());
    CBoxPresentation* removed = presentations[index];
    KV_ASSERT(removed->GetBlock() == block);
    removed->Invalidate();
    byBlock.erase(block);
    presentations.DeleteAt(index);
    delete removed;
    if (index < presentations.Size()) {
        presentations[index]->InvalidateLabel();
    }
}

void CBoxPresentations::OnBlocksRenumbered(IBlocks* list, const KV::CArray<int>& permutation)
{
    KV_ASSERT(list == blocks && permutation.Size() == presentations.Size());
    KV::CArray<CBoxPresentation*> reordered;
    reordered.InsertAt(0, nullptr, presentations.Size());
    for (int i = 0; i < permutation.Size(); ++i) {
        const int target = permutation[i];
        KV_ASSERT(target >= 0 && target < reordered.Size() && reordered[target] == nullptr);
        reordered[target] = presentations[i];
    }
    presentations = reordered;
    labelsStale = true;
}
