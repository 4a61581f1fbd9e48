// The align-ruler operations: creating a ruler, moving one with its blocks.
#include "Layout/AlignRulerOperations.h"

#include "Form/AlignRuler.h"
#include "Form/BlockList.h"
#include "Form/BlocksLinks.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/GdiObjectsStorage.h"
#include "Form/ShellLayout.h"
#include "Layout/ActivateOperation.h"
#include "Layout/BoxPageView.h"
#include "Layout/BoxPresentation.h"
#include "Layout/KindPresentations.h"
#include "Layout/PageViewSettings.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"
#include "win/Windows.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_set>

namespace {

// Both settings must be on: a ruler does not attach to block edges while align rulers are hidden.
// The settings are read anew at each call, so a change made during a drag counts from the next
// move on.
bool rulerSnapsToBlocks()
{
    const CPageViewSettings settings = GetPageViewSettings();
    return settings.showAlignRulers && settings.autoSnapRulerToBlocks;
}

// The XOR pen of the ruler feedback: dotted, black, width 1, white
// background. Restores the context when it goes.
class CRulerFeedbackPen {
public:
    // Needs a valid context that outlives this object, since the destructor writes the saved pen,
    // brush, drawing mode and background colour back to it.
    explicit CRulerFeedbackPen(HDC context) : dc(context)
    {
        KV_ASSERT(dc != nullptr);
        pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
        oldPen = SelectObject(dc, pen);
        // The hollow brush lets Rectangle draw outlines without filling them.
        oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        // Under XOR the black dots of the pen leave the pixels as they are. The gaps, which GDI
        // fills with the background colour while the background mode is opaque, invert them
        // because that colour is white, so the line shows on light and dark content alike.
        oldRop = SetROP2(dc, R2_XORPEN);
        oldBackground = SetBkColor(dc, RGB(255, 255, 255));
    }
    ~CRulerFeedbackPen()
    {
        SetBkColor(dc, oldBackground);
        SetROP2(dc, oldRop);
        SelectObject(dc, oldBrush);
        // The old pen goes back before the new one is deleted, because GDI does not delete a pen
        // that is still selected into a context. The stock brush needs no deletion.
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    // A copy would restore the context and delete the same pen a second time.
    CRulerFeedbackPen(const CRulerFeedbackPen&) = delete;
    CRulerFeedbackPen& operator=(const CRulerFeedbackPen&) = delete;

private:
    HDC dc;
    HPEN pen;
    HGDIOBJ oldPen;
    HGDIOBJ oldBrush;
    int oldRop;
    COLORREF oldBackground;
};

// Takes the point in layout dots and gets the device line from GetAlignRulerLine. LineTo leaves
// out the end point itself.
void drawRulerLine(HDC dc, CPageViewBase* view, const KV::CPoint& point, int orientation)
{
    KV::CPoint from;
    KV::CPoint to;
    GetAlignRulerLine(view, point, orientation, from, to);
    CRulerFeedbackPen pen(dc);
    MoveToEx(dc, from.x, from.y, nullptr);
    LineTo(dc, to.x, to.y);
}

void invalidateRulerView(CPageViewBase* view)
{
    // A null window must not reach InvalidateRect, which would then invalidate all windows on the
    // screen. FALSE keeps the repaint from erasing the background first.
    if (const HWND window = view->GetViewWindow()) {
        InvalidateRect(window, nullptr, FALSE);
    }
}

// Drops the coordinate the ruler does not use: (120, 340) becomes (120, 0) for a vertical ruler
// and (0, 340) for a horizontal one. Points reduced this way can be compared and subtracted
// without a stray movement along the line.
KV::CPoint rulerAxisPoint(const KV::CPoint& point, int orientation)
{
    return orientation == CAlignRulerBlock::O_Vertical ? KV::CPoint(point.x, 0) : KV::CPoint(0, point.y);
}

// Creates a ruler at the point (on its axis, inside the page) unless one of
// the orientation sits there already; it becomes the only selection. Answers
// its presentation, or null when nothing was made.
CBoxPresentation* createRulerAt(CBoxPageView* view, const KV::CPoint& point, int orientation)
{
    ILayout* page = view->GetLayout();
    KV_ASSERT(page != nullptr);
    const int position = orientation == CAlignRulerBlock::O_Vertical ? point.x : point.y;
    // Tested before the undo group opens, so a refused creation leaves no group behind.
    if (IsRulerAt(page, position, orientation, nullptr)) {
        return nullptr;
    }
    // Creation, orientation and linking share this group and are undone as one step.
    CUndoGroupGuard guard(dynamic_cast<KV::IObject*>(page));
    const KV::CSize size(1, 1);
    KV::CPtr<IBlock> block = page->CreateBlockAt(BT_AlignRuler, &point, &size);
    auto* ruler = dynamic_cast<CAlignRulerBlock*>(block.Ptr());
    KV_ASSERT(ruler != nullptr);
    // The orientation must be set before the blocks are linked, because it decides whether the
    // ruler's position is an x or a y.
    ruler->SetOrientation(orientation);
    if (rulerSnapsToBlocks()) {
        ruler->LinkAlignedBlocks(true, nullptr, nullptr);
    }
    // The old selection goes even if the view has no presentation for the new ruler; in that case
    // nothing is selected and the answer is null although the ruler exists.
    view->ClearSelection();
    CBoxPresentation* presentation = view->FindPresentation(ruler);
    if (presentation != nullptr) {
        view->SelectSinglePresentation(presentation);
    }
    return presentation;
}

// Links are kept by the page's layout and not by the block, so the block must be a shell block
// that belongs to a page.
CBlocksLinks& pageLinksOf(IBlock* block)
{
    auto* shell = dynamic_cast<CShellBlock*>(block);
    KV_ASSERT(shell != nullptr);
    return shell->GetShellLayout()->GetLinks();
}

// The blocks the block is linked to as the first of a link: a ruler's
// aligned blocks, a group's members, a field's label.
void linkedBlocksOf(IBlock* block, KV::CArray<IBlock*>& out)
{
    pageLinksOf(block).GetLinkedBlocks(block, true, true, 0, out);
}

// Whether the block is linked to an align ruler of the orientation other
// than the given one.
bool hasParallelRuler(IBlock* block, const CAlignRulerBlock* ruler, int orientation)
{
    KV::CArray<IBlock*> rulers;
    // Looks in the opposite direction to linkedBlocksOf: the ruler is the first of the link, so
    // the flags are false here to get from the block back to its rulers. With vertical rulers at x
    // 100 and x 300 both linked to a block, moving the one at 100 finds the one at 300, while a
    // linked horizontal ruler does not count.
    pageLinksOf(block).GetLinkedBlocks(block, false, false, BT_AlignRuler, rulers);
    for (IBlock* other : rulers) {
        const auto* otherRuler = dynamic_cast<const CAlignRulerBlock*>(other);
        if (otherRuler != nullptr && otherRuler != ruler && otherRuler->GetOrientation() == orientation) {
            return true;
        }
    }
    return false;
}

// Shared edges count as inside, so a block may touch the frame of its group.
bool rectInside(const KV::CRect& inner, const KV::CRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

} // namespace

// The match is exact, to the dot, and rulers of the other orientation are passed over. A moving
// ruler passes itself as except so that it does not find itself; null excludes nothing.
bool IsRulerAt(ILayout* page, int position, int orientation, const CAlignRulerBlock* except)
{
    KV_ASSERT(page != nullptr);
    IBlocks* blocks = page->GetBlocks();
    for (int i = 0; i < blocks->GetCount(); ++i) {
        const auto* ruler = dynamic_cast<const CAlignRulerBlock*>(blocks->GetAt(i));
        if (ruler != nullptr && ruler != except && ruler->GetOrientation() == orientation &&
            ruler->GetPosition() == position) {
            return true;
        }
    }
    return false;
}

void GetAlignRulerLine(CPageViewBase* view, const KV::CPoint& point, int orientation, KV::CPoint& from,
    KV::CPoint& to)
{
    KV::CPoint device = point;
    view->LayoutToDevicePoint(device);
    // The visible area: the client rectangle in device pixels.
    RECT client{0, 0, 0, 0};
    // Without a window the client rectangle stays empty and the line reaches no further than the
    // scroll offset.
    if (const HWND window = view->GetViewWindow()) {
        GetClientRect(window, &client);
    }
    const KV::CPoint scroll = view->GetScrolledWindow()->GetScrollPosition();
    // The line starts at 0 and ends at the client extent plus the scroll offset: a client area 600
    // pixels high, scrolled down by 250, gives an end at 850.
    if (orientation == CAlignRulerBlock::O_Vertical) {
        from = KV::CPoint(device.x - 1, 0);
        to = KV::CPoint(device.x - 1, client.bottom + scroll.y);
    } else {
        from = KV::CPoint(0, device.y - 1);
        to = KV::CPoint(client.right + scroll.x, device.y - 1);
    }
}

// Creation by a click ----------------------------------------------------------------

CAlignRulerOperation::CAlignRulerOperation(CBoxPageView* view, const KV::CPoint& point, int rulerOrientation)
    : CClickOperation(point, view), pageView(view), orientation(rulerOrientation)
{
    KV_ASSERT(pageView != nullptr);
}

// Flips the flag instead of setting it, and Cancel does the same. The two must come in pairs: a
// Cancel without a Begin would show the line.
void CAlignRulerOperation::Begin()
{
    previewShown = !previewShown;
    invalidateRulerView(pageView);
}

void CAlignRulerOperation::Cancel()
{
    previewShown = !previewShown;
    invalidateRulerView(pageView);
}

// The press point is clamped as in Finish, so a press outside the page previews the line at a
// place inside it.
void CAlignRulerOperation::DrawFeedback(HDC dc)
{
    if (previewShown) {
        drawRulerLine(dc, pageView, pageView->ClampToPage(pressPoint), orientation);
    }
}

void CAlignRulerOperation::Finish(KV::CArray<CBoxPresentation*>& selected)
{
    selected.DeleteAll();
    // Tests the flag instead of flipping it, so finishing without a shown preview does not turn
    // the line on. The repaint is requested before the ruler is made and removes the preview line.
    if (previewShown) {
        previewShown = false;
        invalidateRulerView(pageView);
    }
    const KV::CPoint point = pageView->ClampToPage(rulerAxisPoint(pressPoint, orientation));
    // Null, for instance when a parallel ruler already sits at this position, leaves the result
    // empty.
    if (CBoxPresentation* presentation = createRulerAt(pageView, point, orientation)) {
        selected.Add(presentation);
    }
}

HCURSOR CAlignRulerOperation::GetCursor() const
{
    return GetGdiObjectsStorage().GetCursor109();
}

// Creation by a drag -----------------------------------------------------------------

CDragCreateAlignRulerOperation::CDragCreateAlignRulerOperation(int flags, CBoxPageView* view,
    const KV::CPoint& point, int rulerOrientation)
    : CDragOperation(point, view, flags), pageView(view), orientation(rulerOrientation)
{
}

// The point is clamped before the base class stores it, so DrawFeedback and Finish can use
// currentPoint without clamping it again.
void CDragCreateAlignRulerOperation::MoveTo(const KV::CPoint& point, int flags)
{
    CDragOperation::MoveTo(pageView->ClampToPage(point), flags);
}

// The new ruler becomes the selection inside createRulerAt; the returned presentation is dropped
// on purpose of the empty result list.
void CDragCreateAlignRulerOperation::Finish(KV::CArray<CBoxPresentation*>& selected)
{
    selected.DeleteAll();
    createRulerAt(pageView, rulerAxisPoint(currentPoint, orientation), orientation);
}

HCURSOR CDragCreateAlignRulerOperation::GetCursor() const
{
    return orientation == CAlignRulerBlock::O_Vertical ? GetGdiObjectsStorage().GetCursor111()
                                                       : GetGdiObjectsStorage().GetCursor110();
}

void CDragCreateAlignRulerOperation::DrawFeedback(HDC dc)
{
    drawRulerLine(dc, view, currentPoint, orientation);
}

// Moving a ruler ---------------------------------------------------------------------

CDragAlignRulerOperation::CDragAlignRulerOperation(CPageViewBase* pageView, const KV::CPoint& point, int flags,
    CBoxPresentation* presentation, bool isInteractive)
    : CDragOperation(point, pageView, flags), rulerPresentation(presentation), interactive(isInteractive)
{
    KV_ASSERT(rulerPresentation != nullptr);
    // The orientation is read once and kept for the whole drag; the axis and position helpers
    // below depend on it.
    ruler = dynamic_cast<CAlignRulerBlock*>(rulerPresentation->GetBlock());
    KV_ASSERT(ruler != nullptr);
    orientation = ruler->GetOrientation();
}

CDragAlignRulerOperation::~CDragAlignRulerOperation()
{
    // The popup window may already be gone, so it is destroyed only while it still exists.
    if (popup && popup->IsWindow()) {
        popup->DestroyWindow();
    }
}

KV::CPoint CDragAlignRulerOperation::onAxis(const KV::CPoint& point) const
{
    return rulerAxisPoint(point, orientation);
}

int CDragAlignRulerOperation::positionOf(const KV::CPoint& point) const
{
    return orientation == CAlignRulerBlock::O_Vertical ? point.x : point.y;
}

// Puts the point at the ruler's coordinate and halfway along the outline on the other axis, which
// aims at the middle of an edge and away from the corners. For a vertical ruler at x 50 and a box
// from top 100 to bottom 300 the result is (50, 200).
KV::CPoint CDragAlignRulerOperation::grabPointFor(const CBoxPresentation* presentation, const KV::CPoint& point) const
{
    const KV::CRect box = presentation->GetOutline().GetBoundingRect();
    if (orientation == CAlignRulerBlock::O_Vertical) {
        return KV::CPoint(point.x, (box.top + box.bottom) / 2);
    }
    return KV::CPoint((box.left + box.right) / 2, point.y);
}

// Must run before MoveTo and Finish, which work on the lists filled here. The lists are emptied
// first, so a repeated Begin starts afresh.
void CDragAlignRulerOperation::Begin()
{
    const int position = ruler->GetPosition();
    // The drag counts from the ruler's own position and not from the press: a ruler at x 200
    // pressed at x 202 starts at (200, 0). Finish can therefore tell an unmoved ruler by comparing
    // the two points.
    startPoint = orientation == CAlignRulerBlock::O_Vertical ? KV::CPoint(position, 0) : KV::CPoint(0, position);
    currentPoint = startPoint;

    moving.DeleteAll();
    movingSet.clear();
    stretched.clear();
    KV::CArray<IBlock*> linked;
    linkedBlocksOf(ruler, linked);
    for (IBlock* block : linked) {
        if (block->HasParent() || block->GetBlockType() == BT_AlignRuler) {
            continue;
        }
        CBoxPresentation* presentation = view->FindPresentation(block);
        KV_ASSERT(presentation != nullptr);
        // Linked to a parallel ruler besides this one: stretched.
        const bool parallel = hasParallelRuler(block, ruler, orientation);
        // A block held by two parallel rulers cannot follow one of them without leaving the other,
        // so its edge is moved instead. The start outline is kept as a copy because the live
        // stretching overwrites the block's region; both Cancel and the undo record in Finish need
        // it.
        if (parallel) {
            CStretchRecord record;
            record.presentation = presentation;
            presentation->GetOutline().CopyTo(record.startOutline);
            record.grabPoint = grabPointFor(presentation, currentPoint);
            stretched.push_back(std::move(record));
        } else {
            collectChain(block);
        }
    }
    // The popup is made once and kept if Begin runs again. Without interaction it stays null and
    // showPosition does nothing.
    if (interactive && !popup) {
        popup = std::make_unique<CPopupText>();
        popup->Create(0, 0);
    }
}

// The block and the whole chain of blocks it holds (a group's members, a
// field's label, and theirs) move rigidly. A block linked to the moving ruler
// itself is collected apart.
void CDragAlignRulerOperation::collectChain(IBlock* first)
{
    // An explicit stack replaces recursion. For a group with members A and B the group is taken
    // first, then B, then A, since the last one pushed is popped first.
    std::vector<IBlock*> pending{first};
    while (!pending.empty()) {
        IBlock* block = pending.back();
        pending.pop_back();
        CBoxPresentation* presentation = view->FindPresentation(block);
        KV_ASSERT(presentation != nullptr);
        // The set marks what has been visited. A block can be pending twice when two holders link
        // to it, and links can form a cycle; the failed insert drops the repeat and ends the walk.
        if (!movingSet.insert(presentation).second) {
            continue;
        }
        moving.Add(presentation);
        KV::CArray<IBlock*> linked;
        linkedBlocksOf(block, linked);
        for (IBlock* other : linked) {
            // Begin deals with the blocks linked directly to the moving ruler. Taking one in here
            // as well could put a stretched block among the rigidly moving ones, and it would be
            // both stretched and shifted.
            if (other->HasParent() || other->GetBlockType() == BT_AlignRuler ||
                pageLinksOf(other).FindLink(other, ruler) >= 0) {
                continue;
            }
            const CBoxPresentation* otherPresentation = view->FindPresentation(other);
            if (otherPresentation != nullptr && movingSet.count(otherPresentation) == 0) {
                pending.push_back(other);
            }
        }
    }
}

void CDragAlignRulerOperation::MoveTo(const KV::CPoint& requested, int flags)
{
    KV::CPoint point = onAxis(requested);
    int proposal = AlignRulerNoPosition;
    if (interactive && rulerSnapsToBlocks()) {
        // The nearest edge is looked up from the point before the grid changes it, so that the
        // grid cannot pull the pointer towards a different edge.
        const KV::CPoint edge = ruler->NearestEdge(point);
        proposal = positionOf(edge);
        // An edge where a parallel ruler already sits is not offered, so snapping to edges does
        // not lead to a merge by itself. The user can still reach that position directly.
        if (proposal != AlignRulerNoPosition && IsRulerAt(view->GetLayout(), proposal, orientation, ruler)) {
            proposal = AlignRulerNoPosition;
        }
    }
    if (view->IsSnapToGridOn()) {
        // Projected again because the grid may move the unused coordinate away from 0. With the
        // pointer at x 503 and a grid of 10 the point becomes 500, but an edge proposed at 505
        // then replaces it.
        point = onAxis(view->SnapToGrid(point));
    }
    // Block edges win over the grid.
    if (proposal != AlignRulerNoPosition) {
        (orientation == CAlignRulerBlock::O_Vertical ? point.x : point.y) = proposal;
    }
    // Stored before the rest, because stretch and showPosition read currentPoint.
    CDragOperation::MoveTo(point, flags);
    for (CStretchRecord& record : stretched) {
        stretch(record);
    }
    showPosition();
}

// Works step by step from the outline the block has now, not from the start outline. A right edge
// at 300 dragged to 320 leaves the grab point at x 320 for the next step. A refused step returns
// before anything is stored, so the edge and its grab point stay together and a later move can
// pick the edge up again.
void CDragAlignRulerOperation::stretch(CStretchRecord& record)
{
    CBoxPresentation* presentation = record.presentation;
    IBlock* block = presentation->GetBlock();
    CBoxRegion outline;
    presentation->GetOutline().CopyTo(outline);
    const KV::CPoint grab = grabPointFor(presentation, currentPoint);
    outline.MoveEdge(record.grabPoint, presentation->GetHandleHalfSize(), grab);
    const KV::CRect box = outline.GetBoundingRect();

    // A group box may not shrink past its members. An empty member rectangle sets no limit.
    if (block->GetBlockType() == BT_Group) {
        auto* group = dynamic_cast<CGroupBlock*>(block);
        const KV::CRect members = group != nullptr ? group->GetMembersBoundingRect() : KV::CRect();
        if (!members.IsRectEmpty() && !rectInside(members, box)) {
            return;
        }
    }
    // A block in a group, which may itself be a group box, must stay inside the frame of the
    // innermost group linked to it.
    if (const CGroupBlock* group = FindLinkedGroup(block)) {
        if (!rectInside(box, group->GetFrameRect())) {
            return;
        }
    }
    record.grabPoint = grab;
    // A filled current outline is also the mark by which Finish knows that the block was
    // stretched. It is stored before the fitting to the page, which Finish therefore repeats.
    outline.CopyTo(record.currentOutline);
    CRegion rects;
    outline.GetRects(rects);
    view->GetLayout()->FitRegionInPage(rects, box.Size());
    // Live, without an undo event: Finish records the whole stretch as one.
    block->SetRegionRaw(rects);
}

// Climbs from the block through its groups. Without a group the answer is yes. If the group moves
// too, the question passes on to that group; if it stays, the shifted box must lie inside its
// frame. A member of a moving group inside a resting one is thus judged by the moving group's box.
// Running out of depth answers no.
bool CDragAlignRulerOperation::mayFollow(CBoxPresentation* presentation, const KV::CSize& shift) const
{
    // Nested groups are finite; the depth only guards against a cycle of links.
    for (int depth = 0; depth < 64 && presentation != nullptr; ++depth) {
        const CGroupBlock* group = FindLinkedGroup(presentation->GetBlock());
        if (group == nullptr) {
            return true;
        }
        CBoxPresentation* groupPresentation = view->FindPresentation(group);
        if (groupPresentation == nullptr || movingSet.count(groupPresentation) == 0) {
            KV::CRect box = presentation->GetOutline().GetBoundingRect();
            box.OffsetRect(shift.cx, shift.cy);
            return rectInside(box, group->GetFrameRect());
        }
        presentation = groupPresentation;
    }
    return false;
}

// Moves by what is left of the shift after clamping: a box at left 10 shifted by -30 on a page
// that begins at 0 moves by -10. The size is kept.
void CDragAlignRulerOperation::shiftBlock(CBoxPresentation* presentation, const KV::CSize& shift)
{
    IBlock* block = presentation->GetBlock();
    const KV::CRect before = presentation->GetOutline().GetBoundingRect();
    KV::CRect after = before;
    after.OffsetRect(shift.cx, shift.cy);
    view->GetLayout()->ClampRect(&after, after.Size());
    block->MoveRegion(KV::CPoint(after.left - before.left, after.top - before.top));
    presentation->Invalidate();
}

void CDragAlignRulerOperation::Finish(KV::CArray<CBoxPresentation*>& selected)
{
    selected.DeleteAll();
    // The popup is hidden before the early return, so it also goes when the ruler did not move.
    if (popup) {
        popup->Cancel();
    }
    if (currentPoint == startPoint) {
        return;
    }
    const KV::CSize shift(currentPoint.x - startPoint.x, currentPoint.y - startPoint.y);
    ILayout* page = view->GetLayout();
    // Opened before the merge test, so that deleting the ruler and committing a move are both
    // recorded in a group.
    CUndoGroupGuard guard(ruler->GetUndoStack());

    if (IsRulerAt(page, positionOf(currentPoint), orientation, ruler)) {
        // Dropped on a parallel ruler: this one goes and its blocks stay
        // where they were. The stretched blocks followed live; they go back
        // too, or they would keep a change no undo step holds.
        Cancel();
        // Collected before the deletion, since the links are looked up through the ruler.
        KV::CArray<IBlock*> linked;
        linkedBlocksOf(ruler, linked);
        auto* blocks = dynamic_cast<CShellBlocks*>(page->GetBlocks());
        KV_ASSERT(blocks != nullptr);
        const int index = blocks->IndexOf(ruler);
        KV_ASSERT(index >= 0);
        // Cleared first, so that no pointer to the deleted block's presentation is kept.
        rulerPresentation = nullptr;
        blocks->DeleteAt(index);
        for (IBlock* block : linked) {
            if (CBoxPresentation* presentation = view->FindPresentation(block)) {
                presentation->Invalidate();
            }
        }
        return;
    }

    KV_ASSERT(rulerPresentation->IsMovable() && rulerPresentation->GetChildPresentations() == nullptr);
    // The ruler is not in the moving list, so it is shifted here. It must have its new position
    // before its blocks are linked again at the end.
    shiftBlock(rulerPresentation, shift);

    KV::CArray<IBlock*> moved;
    KV::CArray<KV::CRect> movedBefore;
    std::unordered_set<const IBlock*> movedGroups;
    for (CBoxPresentation* presentation : moving) {
        if (!mayFollow(presentation, shift)) {
            continue;
        }
        // Taken before the shift, since the outline changes with it. The lists moved and
        // movedBefore run in parallel: entry i of both belongs to the same block, so they must be
        // filled together.
        movedBefore.Add(presentation->GetOutline().GetBoundingRect());
        shiftBlock(presentation, shift);
        IBlock* block = presentation->GetBlock();
        moved.Add(block);
        if (block->GetBlockType() == BT_Group) {
            movedGroups.insert(block);
        }
    }

    for (CStretchRecord& record : stretched) {
        if (record.currentOutline.IsEmpty()) {
            continue; // never stretched: nothing to commit
        }
        KV_ASSERT(record.currentOutline.IsMonotonic());
        IBlock* block = record.presentation->GetBlock();
        CRegion rects;
        record.currentOutline.GetRects(rects);
        view->GetLayout()->FitRegionInPage(rects, record.currentOutline.GetBoundingRect().Size());
        CRegion startRects;
        record.startOutline.GetRects(startRects);
        {
            CUndoGroupGuard blockGuard(dynamic_cast<KV::IObject*>(block));
            // The live steps have already changed the block's region without an undo event, so the
            // old region has to be given explicitly; otherwise undo would lead back to the last
            // live step and not to the start of the drag.
            block->SetRegionWithOldRegion(rects, startRects);
        }
        record.presentation->OnRegionEdited();
        // Fitted after the new region is set, because the fit starts from the stretched block.
        if (record.presentation->IsAutoFit()) {
            record.presentation->FitToContent(true, 0);
        }
        record.presentation->Invalidate();
    }

    // Group membership and the other rulers follow the moved blocks. A block
    // linked to more than one group box stays as it is linked: the groups
    // cannot tell whose member it is, and it stayed inside its innermost
    // frame anyway.
    KV::CArray<IBlock*> regrouped;
    KV::CArray<KV::CRect> regroupedBefore;
    for (int i = 0; i < moved.Size(); ++i) {
        KV::CArray<IBlock*> groups;
        pageLinksOf(moved[i]).GetLinkedBlocks(moved[i], false, false, BT_Group, groups);
        if (groups.Size() <= 1) {
            // The block and its old rectangle are copied together, which keeps these two lists
            // parallel as well.
            regrouped.Add(moved[i]);
            regroupedBefore.Add(movedBefore[i]);
        }
    }
    if (regrouped.Size() > 0) {
        // The page's group boxes, last in the block list first.
        auto* blocks = dynamic_cast<CShellBlocks*>(page->GetBlocks());
        KV_ASSERT(blocks != nullptr);
        std::vector<std::pair<int, CGroupBlock*>> groups;
        for (CShellBlock* candidate : blocks->GetGroupBlocks()) {
            auto* group = dynamic_cast<CGroupBlock*>(candidate);
            // Groups that moved in this drag are left out; the blocks are offered to the groups
            // that stayed in place.
            if (group != nullptr && movedGroups.count(group) == 0) {
                groups.emplace_back(blocks->IndexOf(group), group);
            }
        }
        // Sorted by falling index: groups at 7, 2 and 5 are asked in the order 7, 5, 2.
        std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& entry : groups) {
            entry.second->LinkBlocksInside(false, &regrouped, &regroupedBefore);
        }
    }
    if (moved.Size() > 0) {
        if (auto* shellPage = dynamic_cast<CShellLayout*>(page)) {
            shellPage->RefreshAlignRulers(true, &moved);
        }
    }
    // Done last, when the ruler and the moved and stretched blocks have their final edges to be
    // compared.
    if (rulerSnapsToBlocks()) {
        ruler->LinkAlignedBlocks(true, nullptr, nullptr);
        rulerPresentation->Invalidate();
    }
}

// Only the stretched blocks changed during the drag; the rigid ones move in Finish and need
// nothing here. Finish also calls this when the ruler is merged away.
void CDragAlignRulerOperation::Cancel()
{
    for (CStretchRecord& record : stretched) {
        CRegion rects;
        record.startOutline.GetRects(rects);
        // Set raw, as the live steps were, because no undo event exists for them. The region must
        // be back before the grab point is computed, which reads the presentation's outline.
        record.presentation->GetBlock()->SetRegionRaw(rects);
        record.grabPoint = grabPointFor(record.presentation, startPoint);
        // The empty outline tells Finish that this block has nothing to commit.
        record.currentOutline = CBoxRegion();
    }
}

HCURSOR CDragAlignRulerOperation::GetCursor() const
{
    return orientation == CAlignRulerBlock::O_Vertical ? GetGdiObjectsStorage().GetCursor111()
                                                       : GetGdiObjectsStorage().GetCursor110();
}

void CDragAlignRulerOperation::GetFeedback(KV::CPoint& lineFrom, KV::CPoint& lineTo,
    KV::CArray<KV::CRect>& rects) const
{
    GetAlignRulerLine(view, currentPoint, orientation, lineFrom, lineTo);
    rects.DeleteAll();
    const KV::CSize shift(currentPoint.x - startPoint.x, currentPoint.y - startPoint.y);
    for (CBoxPresentation* presentation : moving) {
        if (!mayFollow(presentation, shift)) {
            continue;
        }
        KV::CRect box = presentation->GetOutline().GetBoundingRect();
        box.OffsetRect(shift.cx, shift.cy);
        // Clamped in layout dots, as in shiftBlock, and converted to device pixels afterwards.
        view->GetLayout()->ClampRect(&box, box.Size());
        view->LayoutToDeviceRect(box);
        // A small block can shrink to nothing in device pixels. Two pixels are the least: left 40
        // and right 40 become 40 and 42, so a rectangle remains to be drawn.
        box.right = std::max(box.right, box.left + 2);
        box.bottom = std::max(box.bottom, box.top + 2);
        rects.Add(box);
    }
}

void CDragAlignRulerOperation::DrawFeedback(HDC dc)
{
    KV::CPoint from;
    KV::CPoint to;
    KV::CArray<KV::CRect> rects;
    GetFeedback(from, to, rects);
    CRulerFeedbackPen pen(dc);
    MoveToEx(dc, from.x, from.y, nullptr);
    LineTo(dc, to.x, to.y);
    for (const KV::CRect& rect : rects) {
        Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    }
}

// Gives 1234 as " 12.3 " and -5 as " -0.1 ", followed by the unit. Values from -4 to 4 round to
// zero tenths and show "0.0" without a minus.
KV::CUnicodeString CDragAlignRulerOperation::FormatPosition(int hundredths)
{
    // Tenths of a millimetre, halves away from zero; written out digit by
    // digit as "%5.1f " would, whatever the locale's decimal mark.
    const int tenths = hundredths > 0 ? (hundredths + 5) / 10 : (hundredths - 5) / 10;
    const int magnitude = std::abs(tenths);
    std::string number = std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
    // The sign is added by hand because the whole part alone would lose it: -0.1 has the whole
    // part 0.
    if (tenths < 0) {
        number.insert(0, "-");
    }
    // Pads to five characters before the trailing space; longer numbers are not cut.
    if (number.size() < 5) {
        number.insert(0, 5 - number.size(), ' ');
    }
    number += ' ';
    return KV::CUnicodeString::FromUtf8(number) + KV::MessageText("VM_MSG_MILLIMETER");
}

void CDragAlignRulerOperation::showPosition()
{
    if (!interactive || !popup) {
        return;
    }
    POINT cursor{0, 0};
    if (!GetCursorPos(&cursor)) {
        return;
    }
    POINT hotSpot{0, 0};
    // GetCursor is this class's own method here, not the Windows function, so the hot spot belongs
    // to the ruler cursor.
    const BOOL readHotSpot = GetCursorHotSpot(GetCursor(), &hotSpot);
    KV_ASSERT(readHotSpot);
    const int hundredths = view->GetLayout()->DotsToMetric(positionOf(currentPoint));
    const KV::CUnicodeString text = FormatPosition(hundredths);
    if (text.IsEmpty()) {
        popup->Cancel();
        return;
    }
    const SIZE size = popup->SetText(text);
    const int x = cursor.x;
    // The pointer position less the hot spot is the top of the cursor image, and the icon height
    // leads to below it: 400 + 32 - 16 gives 416. The popup thus does not cover the cursor.
    const int y = cursor.y + GetSystemMetrics(SM_CYICON) - hotSpot.y;
    // SWP_NOACTIVATE keeps the popup from taking the activation away from the window being edited
    // during the drag.
    popup->SetWindowPos(nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    popup->ShowAt(POINT{x, y});
}

void CAlignRulerPresentation::CreateDragOperation(const KV::CPoint& point, int keyFlags,
    std::unique_ptr<CDragOperation>& out)
{
    // A ruler that may not move leaves out as it was. Drags started here are interactive, with the
    // popup and the snapping to edges.
    if (IsMovable()) {
        out = std::make_unique<CDragAlignRulerOperation>(GetView(), point, keyFlags, this, true);
    }
}
