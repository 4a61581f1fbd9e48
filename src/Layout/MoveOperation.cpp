// Moving and copying the selected blocks with the mouse.
#include "Layout/MoveOperation.h"

#include "Form/AlignRuler.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/BlocksGroup.h"
#include "Form/BlocksLinks.h"
#include "Form/GdiObjectsStorage.h"
#include "Form/ShellLayout.h"
#include "Form/Blocks/AnchorBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "FormFile/BlockNameMap.h"
#include "Layout/BoxPageView.h"
#include "Layout/BoxPresentation.h"
#include "Layout/MouseOperations.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

using MouseOperations::RequirePageView;
using MouseOperations::RequireShellPage;

namespace {

// The cast needs a shell block; the rectangle comes back in layout dots at the block's present
// place, so callers that want the old position must read it before SetRegion.
KV::CRect movedBoundsOf(IBlock* block)
{
    return KV::CheckCast<CShellBlock>(block)->GetBoundingRect();
}

// The region of the block moved by the offset: its top-left kept inside the
// page, then the whole moved inside the page.
void placeMovedRegion(CShellLayout* page, IBlock* block, const KV::CPoint& offset, CRegion& region)
{
    block->GetRegion(region);
    const KV::CRect bounds = GetRegionBoundingRect(region);
    const KV::CSize size = page->GetSize();
    // The upper limit is one dot short of the page size, and max keeps the range valid for a page
    // of size 0. With a page 800 wide, a left edge at 700 and an offset of 200, x becomes 799 and
    // the region shifts by 99; MoveRegionInsidePage then deals with the part that still sticks
    // out.
    const int x = std::clamp(bounds.left + offset.x, 0, std::max(0, size.cx - 1));
    const int y = std::clamp(bounds.top + offset.y, 0, std::max(0, size.cy - 1));
    OffsetRegion(KV::CPoint(x - bounds.left, y - bounds.top), region);
    MouseOperations::MoveRegionInsidePage(page, region);
}

} // namespace

// The flags of the press give the first value of copy; MoveTo sets it again from the flags of the
// current event, so Ctrl can be pressed or let go during the drag.
CMoveOperation::CMoveOperation(const KV::CPoint& point, CPageViewBase* pageView, int flags, bool snapRulers,
    bool relink)
    : CDragOperation(point, pageView, flags), copy((flags & KF_Ctrl) != 0), snapToAlignRulers(snapRulers),
      relinkGroups(relink)
{
}

HCURSOR CMoveOperation::GetCursor() const
{
    GdiObjectsStorage& store = GetGdiObjectsStorage();
    return copy ? store.GetCursor1529() : store.GetCursor114();
}

bool CMoveOperation::isCompanion(const CBoxPresentation* presentation) const
{
    return companionSet.count(presentation) != 0;
}

// Walks the links depth first, so a caption of a companion comes along as well. Blocks without a
// presentation, selected blocks and blocks with a parent are passed over, and the walk does not go
// on through them.
void CMoveOperation::addCompanionsOf(IBlock* block)
{
    CShellLayout* page = RequireShellPage(view);
    KV::CArray<IBlock*> dependents;
    page->GetLinks().GetLinkedBlocks(block, true, true, 0, dependents);
    for (IBlock* dependent : dependents) {
        CBoxPresentation* presentation = view->FindPresentation(dependent);
        if (presentation == nullptr || presentation->IsSelected() || dependent->HasParent() ||
            isCompanion(presentation)) {
            continue;
        }
        // A locked companion cannot move: it stays, and out of the feedback.
        if (!presentation->IsMovable()) {
            // The walk also ends here: what depends on the locked block is not reached through it,
            // though another link may still lead there.
            continue;
        }
        companions.Add(presentation);
        // Must happen before the recursion: the set is what stops the walk when links form a ring
        // or two owners share a dependent.
        companionSet.insert(presentation);
        addCompanionsOf(dependent);
    }
}

// Has to run before feedback or Finish, since StaysInGroup asks the companion set whether a group
// moves too. The lists are emptied first, so a second call starts afresh.
void CMoveOperation::Begin()
{
    companions.DeleteAll();
    companionSet.clear();
    KV::CArray<CBoxPresentation*> selected;
    RequirePageView(view)->GetSelectedPresentations(selected, false);
    for (CBoxPresentation* presentation : selected) {
        addCompanionsOf(presentation->GetBlock());
    }
    companionsPresent = !companions.IsEmpty();
}

// Climbs the chain of owning groups: while the group itself moves, the answer is the group's own,
// up to a block without a group (true) or one whose group stays put (decided by the frame).
bool CMoveOperation::StaysInGroup(CBoxPresentation* presentation, const KV::CPoint& offset) const
{
    IBlock* block = presentation->GetBlock();
    CGroupBlock* group = GetParentGroup(block);
    if (group == nullptr) {
        return true;
    }
    CBoxPresentation* groupPresentation = view->FindPresentation(group);
    if (groupPresentation != nullptr && (groupPresentation->IsSelected() || isCompanion(groupPresentation))) {
        return StaysInGroup(groupPresentation, offset);
    }
    KV::CRect moved = movedBoundsOf(block);
    moved.OffsetRect(offset.x, offset.y);
    KV::CRect inside;
    inside.IntersectRect(moved, group->GetFrameRect());
    // The intersection equals the moved rectangle just when the frame holds all of it. With a
    // frame from 0 to 100 and a block from 60 to 90, an offset of 20 gives 80 to 110, cut to 80 to
    // 100, so the block may not move.
    return inside == moved;
}

// Works out one offset for the whole selection, with the later rule winning: raw pointer distance,
// then grid, then align rulers, then the clamp in the base class. A lone anchor that catches a
// margin line skips the grid and the rulers.
void CMoveOperation::MoveTo(const KV::CPoint& point, int flags)
{
    copy = (flags & KF_Ctrl) != 0;
    const KV::CPoint raw(point.x - startPoint.x, point.y - startPoint.y);
    CBoxPageView* pageView = RequirePageView(view);

    if (pageView->GetSelectedCount() == 1) {
        CBoxPresentation* only = pageView->GetFirstSelectedPresentation();
        if (only->GetBlock()->GetBlockType() == BT_Anchor) {
            const KV::CRect margins = view->GetLayout()->GetMargins();
            const KV::CRect r = KV::CheckCast<IAnchorBlock>(only->GetBlock())->GetMarkRect();
            // The snap distance: twice the handle half size at the view's zoom
            // against the page's screen size.
            const KV::rational z = pageView->GetViewZoom() / pageView->GetBaseScale();
            const int t = CDeviceCoordConverter::ScaleToDevice(2 * only->GetHandleHalfSize().cx, z);
            KV::CPoint snapped = raw;
            // The distance is measured from the raw offset, and the correction puts the edge
            // exactly on the line. With the mark's left at 100, raw.x 47, the margin at 150 and t
            // of 5, the edge would be at 147, 3 away, so snapped.x becomes 50.
            if (std::abs(r.left + raw.x - margins.left) < t) {
                snapped.x += margins.left - (r.left + raw.x);
            }
            if (std::abs(r.top + raw.y - margins.top) < t) {
                snapped.y += margins.top - (r.top + raw.y);
            }
            if (std::abs(r.right + raw.x - margins.right) < t) {
                snapped.x += margins.right - (r.right + raw.x);
            }
            if (std::abs(r.bottom + raw.y - margins.bottom) < t) {
                snapped.y += margins.bottom - (r.bottom + raw.y);
            }
            // With no margin near, the anchor is treated like other blocks and goes on to the grid
            // and the rulers.
            if (snapped != raw) {
                CDragOperation::MoveTo(KV::CPoint(startPoint.x + snapped.x, startPoint.y + snapped.y), flags);
                return;
            }
        }
    }

    const KV::CRect s = pageView->GetSelectionBounds();
    KV::CPoint offset = raw;
    if (view->IsSnapToGridOn()) {
        const KV::CPoint snapped = view->SnapToGrid(KV::CPoint(s.left + raw.x, s.top + raw.y));
        // The grid catches the top-left corner of the selection, not the pointer. With s.left 13
        // and raw.x 10, a snap of 23 to 20 gives an offset of 7. An axis the pointer has not moved
        // on keeps 0, otherwise a purely horizontal drag would pull an off-grid selection up or
        // down.
        offset = KV::CPoint(raw.x != 0 ? snapped.x - s.left : 0, raw.y != 0 ? snapped.y - s.top : 0);
    }
    if (snapToAlignRulers) {
        KV::CRect moved = s;
        moved.OffsetRect(raw.x, raw.y);
        // The rulers are tried with the raw position, not the one from the grid, and each axis
        // answers separately; AlignRulerNoOffset means no ruler applies there. A raw.x of 10 with
        // a correction of -2 gives 8, whatever the grid chose.
        const KV::CPoint correction = RequireShellPage(view)->SnapOffsetToRulers(moved);
        if (raw.x != 0 && correction.x != AlignRulerNoOffset) {
            offset.x = raw.x + correction.x;
        }
        if (raw.y != 0 && correction.y != AlignRulerNoOffset) {
            offset.y = raw.y + correction.y;
        }
    }
    // The base passes the point through the ClampPoint of this class, so staying inside the bounds
    // takes precedence over a snapped position.
    CDragOperation::MoveTo(KV::CPoint(startPoint.x + offset.x, startPoint.y + offset.y), flags);
}

KV::CRect CMoveOperation::GetBounds() const
{
    CBoxPageView* pageView = RequirePageView(view);
    KV::CRect s = pageView->GetSelectionBounds();
    s.NormalizeRect();
    // Taking in the selection keeps the bounds valid for blocks that already stick out of the
    // page; ClampPoint asserts that they hold the selection.
    KV::CRect bounds = view->GetPageRect();
    if (!s.IsRectEmpty()) {
        bounds.UnionRect(bounds, s);
    }
    if (view->IsSnapToGridOn()) {
        // The furthest left and top the selection can have with its far edges still on the bounds,
        // that is, the bounds less its width and height. Snapping this corner makes the last
        // reachable position a grid position. For bounds.right 800 and a width of 95, a is 705; if
        // that snaps to 700, the right bound becomes 795.
        const int a = bounds.right + s.left - s.right;
        const int b = bounds.bottom + s.top - s.bottom;
        const KV::CPoint snapped =
            pageView->SnapOrClampIntoRect(KV::CRect(0, 0, std::max(a, 0), std::max(b, 0)), KV::CPoint(a, b));
        // The max keeps the selection inside even where snapping went below its present edge: with
        // s.right at 798 the bound stays 798, not 795.
        bounds.right = std::max(s.right, snapped.x + s.Width());
        bounds.bottom = std::max(s.bottom, snapped.y + s.Height());
    }
    return bounds;
}

// Turns the free space around the selection into a range for the pointer, so the selection as a
// whole, not the pointer, stays inside; the pointer itself may leave the page.
KV::CPoint CMoveOperation::ClampPoint(const KV::CPoint& point) const
{
    KV::CRect b = GetBounds();
    b.NormalizeRect();
    KV::CRect s = RequirePageView(view)->GetSelectionBounds();
    s.NormalizeRect();
    if (s.IsRectEmpty()) {
        return point;
    }
    // Also what makes the ranges below valid, as std::clamp needs its low limit not above the high
    // one.
    KV_ASSERT(b.left <= s.left && b.top <= s.top && s.right <= b.right && s.bottom <= b.bottom);
    // With startPoint.x 50, bounds from 0 to 800 and a selection from 100 to 200, x may run from
    // -50 to 650: 100 dots to the left and 600 to the right.
    return KV::CPoint(std::clamp(point.x, startPoint.x + b.left - s.left, startPoint.x + b.right - s.right),
        std::clamp(point.y, startPoint.y + b.top - s.top, startPoint.y + b.bottom - s.bottom));
}

void CMoveOperation::movedRegion(IBlock* block, const KV::CPoint& offset, CRegion& region) const
{
    placeMovedRegion(RequireShellPage(view), block, offset, region);
}

void CMoveOperation::GetFeedbackRegions(KV::CArray<CRegion>& out) const
{
    out.DeleteAll();
    // The offset as it shows: through device pixels and back.
    KV::CPoint offset(currentPoint.x - startPoint.x, currentPoint.y - startPoint.y);
    // Rounds the offset to what the zoom can show. Finish uses the exact offset, so the final
    // place can differ slightly from the outline.
    KV::CSize device(offset.x, offset.y);
    view->LayoutToDeviceSize(device);
    view->DeviceToLayoutSize(device);
    offset = KV::CPoint(device.cx, device.cy);
    CBoxPresentations* presentations = RequirePageView(view)->GetPresentations();
    if (presentations == nullptr) {
        return;
    }
    const auto add = [&](CBoxPresentation* presentation) {
        if (!StaysInGroup(presentation, offset)) {
            return;
        }
        CRegion region;
        movedRegion(presentation->GetBlock(), offset, region);
        out.Add(region);
    };
    for (int i = 0; i < presentations->GetCount(); ++i) {
        CBoxPresentation* presentation = presentations->GetAt(i);
        // Blocks with a parent get no outline of their own, the same rule by which companions are
        // collected.
        if (presentation->IsSelected() && !presentation->GetBlock()->HasParent()) {
            add(presentation);
        }
    }
    if (companionsPresent) {
        for (CBoxPresentation* companion : companions) {
            add(companion);
        }
    }
}

// Regions are worked out afresh from the current point and the blocks' present places. Erasing
// therefore has to come before MoveTo or a change of the blocks; otherwise the second drawing
// covers other pixels and the first remains.
void CMoveOperation::DrawFeedback(HDC dc)
{
    KV::CArray<CRegion> regions;
    GetFeedbackRegions(regions);
    CXorShapeDCSwitcher xor_(dc);
    for (const CRegion& region : regions) {
        MouseOperations::DrawRegionOutline(dc, *view, region);
    }
}

// Gives the copies the links of their sources. The two arrays run in parallel: copies[i] was made
// from sources[i]. It needs the complete arrays, because a link may join two blocks copied at
// different times.
void CMoveOperation::linkCopies(const KV::CArray<IBlock*>& sources, const KV::CArray<IBlock*>& copies)
{
    CBlocksLinks& links = RequireShellPage(view)->GetLinks();
    std::unordered_map<const IBlock*, IBlock*> copyOf;
    for (int i = 0; i < sources.Size(); ++i) {
        copyOf.emplace(sources[i], copies[i]);
    }
    const auto copied = [&copyOf](const IBlock* block) -> IBlock* {
        const auto found = copyOf.find(block);
        return found != copyOf.end() ? found->second : nullptr;
    };
    const auto link = [&links](IBlock* owner, IBlock* dependent) {
        // A negative index means no such link. The same pair can turn up more than once, for
        // example when the links of both its members are listed, and must be linked once.
        if (links.FindLink(owner, dependent) < 0) {
            links.AddLink(KV::CheckCast<CBaseBlock>(owner), KV::CheckCast<CBaseBlock>(dependent));
        }
    };
    for (int i = 0; i < sources.Size(); ++i) {
        IBlock* source = sources[i];
        IBlock* copyBlock = copies[i];
        if (source->GetBlockType() == BT_BlocksGroup) {
            // The group's own links come with copies of its members.
            KV::CArray<IBlock*> sourceMembers;
            KV::CArray<IBlock*> copyMembers;
            KV::CheckCast<IBlocksGroup>(source)->GetAllMembers(sourceMembers);
            KV::CheckCast<IBlocksGroup>(copyBlock)->GetAllMembers(copyMembers);
            // Members are matched by their position in the two lists, so a copied group must list
            // its members in the same order and number as its source.
            KV_ASSERT(sourceMembers.Size() == copyMembers.Size());
            std::unordered_map<const IBlock*, IBlock*> memberCopy;
            for (int m = 0; m < sourceMembers.Size(); ++m) {
                memberCopy.emplace(sourceMembers[m], copyMembers[m]);
            }
            for (IBlock* member : sourceMembers) {
                for (const CBlocksLink& each : links.GetLinksOf(member)) {
                    const auto a = memberCopy.find(each.GetFirstBlock());
                    const auto b = memberCopy.find(each.GetSecondBlock());
                    // Links that lead out of the group are left out: both ends must be members.
                    if (a != memberCopy.end() && b != memberCopy.end()) {
                        link(a->second, b->second);
                    }
                }
            }
            continue;
        }
        KV::CArray<IBlock*> dependents;
        links.GetLinkedBlocks(source, true, true, 0, dependents);
        for (IBlock* dependent : dependents) {
            // When owner and dependent were both copied, the new link joins the two copies and the
            // originals keep theirs.
            if (IBlock* dependentCopy = copied(dependent)) {
                link(copyBlock, dependentCopy);
            }
        }
        // An owner that was not copied also takes on the copy, so a copied block goes on depending
        // on the original owner. Static texts are exempt, and so are owning group boxes: joining a
        // group is left to CollectGroupMembers.
        if (copyBlock->GetBlockType() != BT_StaticText) {
            KV::CArray<IBlock*> owners;
            links.GetLinkedBlocks(source, false, true, 0, owners);
            for (IBlock* owner : owners) {
                if (copied(owner) == nullptr && owner->GetBlockType() != BT_Group) {
                    link(owner, copyBlock);
                }
            }
        }
    }
    // Waits until the loop above has made the links between the copies, including those from a
    // group box to its members.
    for (IBlock* copyBlock : copies) {
        if (copyBlock->GetBlockType() == BT_Group) {
            KV::CheckCast<CGroupBlock>(copyBlock)->MoveMembersBehind();
        }
    }
}

void CMoveOperation::Finish(KV::CArray<CBoxPresentation*>& results)
{
    results.DeleteAll();
    CBoxPageView* pageView = RequirePageView(view);
    CShellLayout* page = RequireShellPage(view);
    // Stays alive to the end of the method, so regions, copies, names and links all fall into one
    // undo step.
    CUndoGroupGuard group(MouseOperations::PageUndoStack(view));

    KV::CArray<CBoxPresentation*> selected;
    pageView->GetSelectedPresentations(selected, false);
    // One locked block in the selection stops the whole gesture; nothing is moved or copied, not
    // even the blocks that could be.
    bool movable = true;
    for (CBoxPresentation* presentation : selected) {
        movable = movable && presentation->IsMovable();
    }
    if (movable && !selected.IsEmpty()) {
        const KV::CPoint offset(currentPoint.x - startPoint.x, currentPoint.y - startPoint.y);
        KV::CArray<CBoxPresentation*> moving;
        for (CBoxPresentation* presentation : selected) {
            // Unlike a locked block, one that would leave its group's frame just stays behind
            // while the others move.
            if (StaysInGroup(presentation, offset)) {
                moving.Add(presentation);
            }
        }
        KV::CArray<CBoxPresentation*> movingCompanions;
        if (companionsPresent) {
            for (CBoxPresentation* companion : companions) {
                if (StaysInGroup(companion, offset)) {
                    movingCompanions.Add(companion);
                }
            }
        }
        // Companions first, then the selection.
        KV::CArray<CBoxPresentation*> all = movingCompanions;
        for (CBoxPresentation* presentation : moving) {
            all.Add(presentation);
        }
        // Must be read before the loop below changes any region. The entries match movedBlocks by
        // index, since both follow the order of the list.
        KV::CArray<KV::CRect> before;
        for (CBoxPresentation* presentation : all) {
            before.Add(movedBoundsOf(presentation->GetBlock()));
        }

        CUidMap names;
        if (copy) {
            // The copies get fields of their own; companions that carry a
            // field (members of a copied group) too, so that no copy shares
            // its field with the block it was copied from.
            KV::CArray<IBlock*> sources;
            for (CBoxPresentation* presentation : all) {
                if (!presentation->GetBlock()->HasParent()) {
                    sources.Add(presentation->GetBlock());
                }
            }
            // Without an owning file the map stays empty. It is built for all sources together,
            // before the first copy is made.
            if (CFormFile* file = page->GetOwner()) {
                BuildCopyNameMap(file, sources, names);
            }
        }

        KV::CArray<IBlock*> sourceBlocks;
        KV::CArray<IBlock*> movedBlocks;
        KV::CArray<CBoxPresentation*> finalSelection;
        for (CBoxPresentation* presentation : all) {
            KV_ASSERT(presentation->IsMovable() && !presentation->GetBlock()->HasParent());
            IBlock* block = presentation->GetBlock();
            CRegion region;
            // Taken from the source, which a copy leaves where it is; in a move the same region
            // goes back to the block itself.
            placeMovedRegion(page, block, offset, region);
            if (!copy) {
                block->SetRegion(region);
                presentation->Invalidate();
                movedBlocks.Add(block);
                if (presentation->IsSelected()) {
                    finalSelection.Add(presentation);
                }
                continue;
            }
            KV::CPtr<IBlock> made = page->AddBlockCopy(block, true);
            KV_ASSERT(made != nullptr);
            CBoxPresentation* copyPresentation = view->FindPresentation(made.Ptr());
            KV_ASSERT(copyPresentation != nullptr);
            if (!presentation->IsAutoFit()) {
                copyPresentation->OnRegionEdited();
            }
            RenameBlocksByNameMap(made.Ptr(), names);
            made->SetRegion(region);
            copyPresentation->Invalidate();
            // The selection passes from source to copy. Copies of companions stay unselected and
            // are not handed back, but they do go into the arrays for linking.
            if (presentation->IsSelected()) {
                presentation->SetSelected(false, false);
                copyPresentation->SetSelected(true, false);
                finalSelection.Add(copyPresentation);
            }
            sourceBlocks.Add(block);
            movedBlocks.Add(made.Ptr());
        }
        if (copy) {
            pageView->SelectPresentations(finalSelection);
            // Comes after the loop, when the copy of each source exists.
            linkCopies(sourceBlocks, movedBlocks);
        }
        KV::CArray<IBlock*> movedGroups;
        for (IBlock* block : movedBlocks) {
            if (block->GetBlockType() == BT_Group) {
                movedGroups.Add(block);
            }
        }
        if (relinkGroups) {
            // Copies have no earlier place, so no old rectangles are given for them. Group boxes
            // that were themselves moved or copied are skipped and take in no blocks here.
            MouseOperations::CollectGroupMembers(page, movedBlocks, copy ? nullptr : &before, movedGroups);
        }
        MouseOperations::LinkBlocksToAlignRulers(page, movedBlocks);
        results = finalSelection;
    }
    pageView->ScrollToSelection();
    // Reached when the selection was empty or locked, or when all of its blocks had to stay in
    // their groups; the present selection is then returned unchanged.
    if (results.IsEmpty()) {
        pageView->GetSelectedPresentations(results, false);
    }
}
