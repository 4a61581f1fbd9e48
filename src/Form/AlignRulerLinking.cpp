// How blocks stick to the align rulers of a page: a ruler links the blocks
// whose edge lies exactly on it through the page's block links, unlinks those
// that moved away and offers the nearest block edge while it is dragged; the
// page snaps moved rectangles and dragged points to nearby rulers.
#include "Form/AlignRuler.h"
#include "Form/BlockList.h"
#include "Form/BlocksLinks.h"
#include "Form/ShellLayout.h"
#include "kv/Errors.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The operands are widened to 64 bits before the subtraction, so two coordinates far apart with
// opposite signs cannot overflow int.
std::int64_t distance(int a, int b)
{
    return std::llabs(static_cast<std::int64_t>(a) - b);
}

// The align rulers of the page in block-list order.
KV::CArray<CAlignRulerBlock*> pageRulers(CShellLayout* page)
{
    IBlocks* blocks = page->GetBlocks();
    KV::CArray<CAlignRulerBlock*> rulers;
    for (int i = 0; i < blocks->GetCount(); ++i) {
        IBlock* block = blocks->GetAt(i);
        if (block->GetBlockType() == BT_AlignRuler) {
            rulers.Add(KV::CheckCast<CAlignRulerBlock>(block));
        }
    }
    return rulers;
}

// The blocks the ruler is linked to as the first block of a link.
KV::CArray<CBaseBlock*> linkedBlocks(CBlocksLinks& links, CAlignRulerBlock* ruler)
{
    // The result is a copy of the linked blocks, which lets UnlinkNotAligned and UnlinkAll delete
    // links while they walk it.
    KV::CArray<CBaseBlock*> linked;
    links.FindLinkedBlocks(ruler, true, true, 0, linked);
    return linked;
}

} // namespace

// Ruler operations ---------------------------------------------------------------

void CAlignRulerBlock::LinkAlignedBlocks(
    bool usePageBlocks, const KV::CArray<IBlock*>* blocks, KV::CArray<IBlock*>* newlyLinked)
{
    // Either the page's own blocks or the given array supplies the candidates; with usePageBlocks
    // set, the array is ignored and may be null.
    KV_ASSERT(usePageBlocks || blocks != nullptr);
    CShellLayout* page = GetShellLayout();
    KV::CArray<IBlock*> candidates;
    if (usePageBlocks) {
        IBlocks* pageBlocks = page->GetBlocks();
        for (int i = 0; i < pageBlocks->GetCount(); ++i) {
            candidates.Add(pageBlocks->GetAt(i));
        }
    } else {
        candidates.CopyFrom(*blocks);
    }
    CBlocksLinks& links = page->GetLinks();
    for (IBlock* candidate : candidates) {
        // This is the same test UnlinkNotAligned applies, so a link made here stays until the
        // block or the ruler moves.
        if (GetAlignedBlock(candidate) == nullptr) {
            continue;
        }
        CBaseBlock* block = KV::CheckCast<CBaseBlock>(candidate);
        // A pair that is linked already is passed over. That keeps one link per pair and keeps old
        // links out of newlyLinked, which the caller reads as the blocks this call changed.
        if (links.FindLink(this, block) >= 0) {
            continue;
        }
        links.AddLink(this, block);
        // The array is added to, not cleared first, unlike the one UnlinkAll fills.
        if (newlyLinked != nullptr) {
            newlyLinked->Add(candidate);
        }
    }
}

void CAlignRulerBlock::UnlinkNotAligned()
{
    CBlocksLinks& links = GetShellLayout()->GetLinks();
    for (CBaseBlock* block : linkedBlocks(links, this)) {
        if (GetAlignedBlock(block) == nullptr) {
            // The index is looked up anew for each block, because a deletion can shift the indexes
            // of the links behind it.
            links.DeleteLink(links.FindLink(this, block));
        }
    }
}

void CAlignRulerBlock::UnlinkAll(KV::CArray<IBlock*>& unlinked)
{
    unlinked.DeleteAll();
    CBlocksLinks& links = GetShellLayout()->GetLinks();
    for (CBaseBlock* block : linkedBlocks(links, this)) {
        links.DeleteLink(links.FindLink(this, block));
        unlinked.Add(block);
    }
}

// Answers on the ruler's own axis alone: x for a vertical ruler, y for a horizontal one. The other
// coordinate keeps AlignRulerNoPosition, and so do both when no edge is near.
KV::CPoint CAlignRulerBlock::NearestEdge(const KV::CPoint& point)
{
    CShellLayout* page = GetShellLayout();
    IBlocks* blocks = page->GetBlocks();
    CBlocksLinks& links = page->GetLinks();
    const bool vertical = GetOrientation() == O_Vertical;
    const int a = vertical ? point.x : point.y;

    bool found = false;
    int nearest = 0;
    for (int i = 0; i < blocks->GetCount(); ++i) {
        IBlock* block = blocks->GetAt(i);
        // Other rulers and blocks inside a parent block offer no edge; the blocks linked to this
        // ruler are left out further down.
        if (block->GetBlockType() == BT_AlignRuler || block->HasParent()) {
            continue;
        }
        CBaseBlock* candidate = KV::CheckCast<CBaseBlock>(block);
        if (links.FindLink(this, candidate) >= 0) {
            continue;
        }
        const KV::CRect bounds = candidate->GetBoundingRect();
        const int first = vertical ? bounds.left : bounds.top;
        const int second = vertical ? bounds.right : bounds.bottom;
        int edge = 0;
        // A block offers at most one edge: the left or top one if it is near, and the right or
        // bottom one is tried just when the first is not.
        if (IsNear(first, a)) {
            edge = first;
        } else if (IsNear(second, a)) {
            edge = second;
        } else {
            continue;
        }
        // The comparison is strict, so on a tie the block earlier in the list wins. With the point
        // at 100 and near edges at 97 and 103, the one met first stays.
        if (!found || distance(edge, a) < distance(nearest, a)) {
            nearest = edge;
            found = true;
        }
    }

    KV::CPoint result(AlignRulerNoPosition, AlignRulerNoPosition);
    if (found) {
        (vertical ? result.x : result.y) = nearest;
    }
    return result;
}

// Page operations over all rulers --------------------------------------------------

KV::CPoint CShellLayout::SnapOffsetToRulers(const KV::CRect& rect)
{
    // The start value means "no ruler near" and is also the bound the first offer has to beat. A
    // left edge at 98 near a vertical ruler at 100 gives x = 2, the amount to add to the rectangle
    // to put that edge on the ruler.
    KV::CPoint result(AlignRulerNoOffset, AlignRulerNoOffset);
    for (CAlignRulerBlock* ruler : pageRulers(this)) {
        const int position = ruler->GetPosition();
        const bool vertical = ruler->GetOrientation() == CAlignRulerBlock::O_Vertical;
        const int first = vertical ? rect.left : rect.top;
        const int second = vertical ? rect.right : rect.bottom;
        std::int64_t offer = 0;
        if (ruler->IsNear(first, position)) {
            offer = static_cast<std::int64_t>(position) - first;
        } else if (ruler->IsNear(second, position)) {
            offer = static_cast<std::int64_t>(position) - second;
        } else {
            continue;
        }
        int& axis = vertical ? result.x : result.y;
        // The smallest move wins on each axis, and the earlier ruler wins a tie. The axis is
        // widened first because the absolute value of INT_MIN does not fit an int.
        if (std::llabs(offer) < std::llabs(static_cast<std::int64_t>(axis))) {
            axis = static_cast<int>(offer);
        }
    }
    return result;
}

KV::CPoint CShellLayout::SnapPointToRulers(const KV::CPoint& point)
{
    // Unlike SnapOffsetToRulers, this returns the ruler positions themselves and not offsets. Each
    // axis is settled apart, so a point can snap in x, in y, in both or in neither.
    KV::CPoint result(AlignRulerNoPosition, AlignRulerNoPosition);
    for (CAlignRulerBlock* ruler : pageRulers(this)) {
        const int position = ruler->GetPosition();
        const bool vertical = ruler->GetOrientation() == CAlignRulerBlock::O_Vertical;
        const int coordinate = vertical ? point.x : point.y;
        if (!ruler->IsNear(coordinate, position)) {
            continue;
        }
        int& axis = vertical ? result.x : result.y;
        // Here the start value is a position and not a distance, so it has to be tested for by
        // itself before distances are compared.
        if (axis == AlignRulerNoPosition || distance(position, coordinate) < distance(axis, coordinate)) {
            axis = position;
        }
    }
    return result;
}

void CShellLayout::RefreshAlignRulers(bool link, const KV::CArray<IBlock*>* blockArray)
{
    // With link set, blockArray must not be null, as LinkAlignedBlocks asserts. The array limits
    // just the linking: unlinking looks at every block linked to the ruler.
    KV::CArray<CAlignRulerBlock*> rulers = pageRulers(this);
    for (int i = rulers.Size() - 1; i >= 0; --i) {
        if (link) {
            rulers[i]->LinkAlignedBlocks(false, blockArray, nullptr);
        }
        rulers[i]->UnlinkNotAligned();
    }
}

void CShellLayout::LinkAllRulers(bool link, KV::CArray<IBlock*>& changedBlocks)
{
    KV::CArray<CAlignRulerBlock*> rulers = pageRulers(this);
    for (int i = rulers.Size() - 1; i >= 0; --i) {
        // Each ruler gets an array of its own because UnlinkAll empties the one it is given. The
        // results are then appended, so a block that several rulers changed appears once for each
        // of them.
        KV::CArray<IBlock*> changed;
        if (link) {
            rulers[i]->LinkAlignedBlocks(true, nullptr, &changed);
        } else {
            rulers[i]->UnlinkAll(changed);
        }
        for (IBlock* block : changed) {
            changedBlocks.Add(block);
        }
    }
}
