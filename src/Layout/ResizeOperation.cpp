// Resizing a block by a handle and changing its region by parts.
#include "Layout/ResizeOperation.h"

#include "Form/AlignRuler.h"
#include "Form/Block.h"
#include "Form/GdiObjectsStorage.h"
#include "Form/ShellLayout.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Layout/BoxPageView.h"
#include "Layout/MouseOperations.h"
#include "Shared/PopupText.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"
#include "win/Windows.h"

#include <algorithm>

using MouseOperations::RequirePageView;
using MouseOperations::RequireShellPage;

namespace {

// Both constructors call this in their initialiser lists, so a drag is bound to one presentation
// from the press on. The pointer is held, not owned, and a press that hits no presentation fails
// the assertion.
CBoxPresentation* presentationAtPress(CPageViewBase* view, const KV::CPoint& point)
{
    CBoxPresentation* found = RequirePageView(view)->FindPresentationAt(CBoxPresentations::TFilter(), point);
    KV_ASSERT(found != nullptr);
    return found;
}

// The region's hit code as this operation names handles: 0 a left or right
// edge, 1 a top or bottom edge, 2 and 3 the corners.
int handleKindOf(int hitCode)
{
    switch (hitCode) {
    case CBoxRegion::HC_VerticalEdge: return 0;
    case CBoxRegion::HC_HorizontalEdge: return 1;
    case CBoxRegion::HC_MainDiagonalCorner: return 2;
    case CBoxRegion::HC_CrossDiagonalCorner: return 3;
    // Any other code becomes 4, for which GetCursor returns the null cursor.
    default: return 4;
    }
}

// Selects the presentation alone, opens and returns the undo group and lets
// the block record its region for undo.
std::unique_ptr<CUndoGroupGuard> beginRegionChange(CPageViewBase* view, CBoxPresentation* presentation,
    const KV::CPoint& point)
{
    CBoxPageView* pageView = RequirePageView(view);
    // Begin passes the current point, so that point must still hit the presentation when the drag
    // begins.
    KV_ASSERT(pageView->FindPresentationAt(CBoxPresentations::TFilter(), point) == presentation);
    pageView->SelectSinglePresentation(presentation);
    // The group is opened before the region is recorded, so that the record lies inside it and a
    // rollback to the group's mark covers it.
    auto group = std::make_unique<CUndoGroupGuard>(MouseOperations::PageUndoStack(view));
    IBlock* block = presentation->GetBlock();
    // A table keeps its saved region itself. It is dropped again by ClearSavedRegions in
    // FinishRegionChange or rollBackRegionChange.
    if (auto* table = dynamic_cast<CTableBlock*>(block)) {
        table->SaveRegionForUndo();
    } else {
        KV::CheckCast<CBaseBlock>(block)->PushRegionUndo();
    }
    return group;
}

} // namespace

// Both callers hold their undo group open across this call and end it afterwards, so the region
// change and the fit that may follow it belong to one group.
void FinishRegionChange(CPageViewBase* view, CBoxPresentation* presentation, const CRegion& newRegion,
    const CRegion& oldRegion)
{
    IBlock* block = presentation->GetBlock();
    // The old region comes from the caller because after a resize the block already has its new
    // one and can no longer tell what it was.
    block->SetRegionWithOldRegion(newRegion, oldRegion);
    presentation->OnRegionEdited();
    if (presentation->IsAutoFit()) {
        presentation->FitToContent(true, 0);
    }
    presentation->Invalidate();
    if (auto* table = dynamic_cast<CTableBlock*>(block)) {
        table->ClearSavedRegions();
    }
    KV::CArray<IBlock*> one;
    one.Add(block);
    MouseOperations::LinkBlocksToAlignRulers(RequireShellPage(view), one);
}

// Resize ------------------------------------------------------------------------------------

CResizeOperation::CResizeOperation(CPageViewBase* pageView, const TrackerHandle& handle, const KV::CPoint& point,
    int flags)
    : CDragOperation(point, pageView, flags), handleKind(handleKindOf(handle.kind)), handlePoint(handle.point),
      movesX(handle.canResizeHorizontally), movesY(handle.canResizeVertically),
      presentation(presentationAtPress(pageView, point)), popup(std::make_unique<CPopupText>()),
      centred((flags & KF_Ctrl) != 0)
{
    // Two copies are taken: outlineBefore stays as it is until Finish needs the old region, while
    // currentOutline follows each accepted move.
    presentation->GetOutline().CopyTo(outlineBefore);
    presentation->GetOutline().CopyTo(currentOutline);
    popup->Create(0, 0);
}

CResizeOperation::~CResizeOperation()
{
    if (popup != nullptr && popup->GetSafeHwnd() != nullptr) {
        popup->DestroyWindow();
    }
}

// The first call picks the cursor and keeps it for the rest of the drag. Kind 4 has none and gives
// null.
HCURSOR CResizeOperation::GetCursor() const
{
    if (cursor != nullptr || handleKind == 4) {
        return cursor;
    }
    GdiObjectsStorage& store = GetGdiObjectsStorage();
    const bool w = presentation->CanResizeHorizontally();
    const bool h = presentation->CanResizeVertically();
    switch (handleKind) {
    case 0: cursor = store.GetCursor111(); break;
    case 1: cursor = store.GetCursor110(); break;
    // A corner of a block that can change only its width shows the cursor of a left or right edge;
    // one that cannot change its width shows that of a top or bottom edge.
    case 2: cursor = w && h ? store.GetCursor112() : w ? store.GetCursor111() : store.GetCursor110(); break;
    default: cursor = w && h ? store.GetCursor113() : w ? store.GetCursor111() : store.GetCursor110(); break;
    }
    return cursor;
}

KV::CRect CResizeOperation::GetBounds() const
{
    KV::CRect bounds = view->GetPageRect();
    const KV::CRect outline = currentOutline.GetBoundingRect();
    // The union keeps an outline that reaches past the page inside the bounds, so its centre is
    // inside too and the distances below cannot be negative.
    bounds.UnionRect(bounds, outline);
    if (centred) {
        const int cx = (outline.left + outline.right) / 2;
        const int cy = (outline.top + outline.bottom) / 2;
        // The nearer side sets the reach in both directions. With bounds from 0 to 100 and an
        // outline from 20 to 60 the centre is 40, the distances are 40 and 60, and the result runs
        // from 0 to 80.
        const int dx = std::min(cx - bounds.left, bounds.right - cx);
        const int dy = std::min(cy - bounds.top, bounds.bottom - cy);
        KV_ASSERT(dx >= 0 && dy >= 0);
        bounds = KV::CRect(cx - dx, cy - dy, cx + dx, cy + dy);
    }
    if (view->IsSnapToGridOn()) {
        bounds = RequirePageView(view)->SnapRectToPage(bounds, false);
    }
    return bounds;
}

bool CResizeOperation::CanStart() const
{
    KV::CRect bounds = GetBounds();
    const KV::CSize half = presentation->GetHandleHalfSize();
    // PtInRect leaves out the right and bottom edges, so a handle on the page's far edge would be
    // refused without this. With a right edge at 100 and a half size of 3, presses at x 100 to 102
    // still start a drag.
    bounds.right += half.cx;
    bounds.bottom += half.cy;
    return bounds.PtInRect(startPoint);
}

void CResizeOperation::Begin()
{
    KV_ASSERT(group == nullptr);
    group = beginRegionChange(view, presentation, currentPoint);
}

// MoveTo asks this before it touches the block. Touching edges are allowed: members from 10 to 50
// accept bounds from 10 to 50 but not from 11 to 50. A group whose members have an empty rectangle
// has no lower limit, and a block without a parent group no upper one.
bool CResizeOperation::accepts(const KV::CRect& bounds) const
{
    IBlock* block = presentation->GetBlock();
    const auto holds = [](const KV::CRect& outer, const KV::CRect& inner) {
        return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
            inner.bottom <= outer.bottom;
    };
    if (block->GetBlockType() == BT_Group) {
        const KV::CRect members = KV::CheckCast<CGroupBlock>(block)->GetMembersBoundingRect();
        if (!members.IsRectEmpty() && !holds(bounds, members)) {
            return false;
        }
    }
    if (CGroupBlock* owner = GetParentGroup(block)) {
        if (!holds(owner->GetFrameRect(), bounds)) {
            return false;
        }
    }
    return true;
}

void CResizeOperation::MoveTo(const KV::CPoint& point, int flags)
{
    // Ctrl is read anew on each move, since GetBounds depends on it and the user may press or
    // release it during the drag.
    centred = (flags & KF_Ctrl) != 0;
    KV::CPoint target = point;
    if (view->IsSnapToGridOn()) {
        target = view->SnapToGrid(target);
    }
    // A ruler wins over the grid, separately for x and y; a coordinate without a ruler keeps its
    // grid position.
    const KV::CPoint onRuler = RequireShellPage(view)->SnapPointToRulers(target);
    if (onRuler.x != AlignRulerNoPosition) {
        target.x = onRuler.x;
    }
    if (onRuler.y != AlignRulerNoPosition) {
        target.y = onRuler.y;
    }
    // The fixed coordinate is restored after the snapping, so that neither grid nor ruler can
    // shift an edge sideways from its handle.
    if (!movesX) {
        target.x = handlePoint.x;
    }
    if (!movesY) {
        target.y = handlePoint.y;
    }
    // The base call moves currentPoint, and MoveEdge needs both the old and the new position, so
    // the old one is saved first.
    const KV::CPoint previous = currentPoint;
    CDragOperation::MoveTo(target, flags);

    // The edge is moved in a copy, so a refused step leaves the block and currentOutline as they
    // were.
    CBoxRegion working;
    presentation->GetOutline().CopyTo(working);
    working.MoveEdge(previous, presentation->GetHandleHalfSize(), currentPoint);
    if (accepts(working.GetBoundingRect())) {
        working.CopyTo(currentOutline);
        CRegion rects;
        currentOutline.GetRects(rects);
        // Only the rectangles are brought inside the page, not currentOutline, so the block's
        // region may differ from that outline.
        MouseOperations::MoveRegionInsidePage(RequireShellPage(view), rects);
        IBlock* block = presentation->GetBlock();
        if (auto* table = dynamic_cast<CTableBlock*>(block)) {
            table->SetRegionMovingEdges(rects);
        } else {
            block->SetRegion(rects);
        }
        // The next move starts from the presentation's outline, which therefore has to follow the
        // block's new region now.
        presentation->RefreshRegion();
    }
    showSize();
}

void CResizeOperation::showSize()
{
    if (popup == nullptr || popup->GetSafeHwnd() == nullptr) {
        return;
    }
    const KV::CUnicodeString text = presentation->GetToolTipText();
    if (text.IsEmpty()) {
        popup->Hide();
        return;
    }
    // The pointer is asked for in screen coordinates, as the popup is placed on the screen and not
    // in the page.
    POINT pointer{0, 0};
    ::GetCursorPos(&pointer);
    const SIZE size = popup->SetText(text);
    // Below the pointer's arrow: an icon's height down from the hot spot.
    const int top = pointer.y + ::GetSystemMetrics(SM_CYICON);
    // With the pointer at (200, 300), an icon height of 32 and a text of 80 by 20, the popup
    // covers 200 to 280 across and 332 to 352 down.
    popup->MoveWindow(RECT{pointer.x, top, pointer.x + size.cx, top + size.cy}, false);
    popup->ShowAt(POINT{pointer.x, top});
}

void CResizeOperation::Finish(KV::CArray<CBoxPresentation*>& selected)
{
    selected.DeleteAll();
    KV_ASSERT(group != nullptr);
    if (popup != nullptr && popup->GetSafeHwnd() != nullptr) {
        popup->Hide();
    }
    KV_ASSERT(currentOutline.IsEmpty() || currentOutline.IsMonotonic());
    CRegion now;
    // The final region is read from the block, which holds the version moved inside the page, and
    // the old one from the copy made at the press.
    presentation->GetBlock()->GetRegion(now);
    CRegion before;
    outlineBefore.GetRects(before);
    FinishRegionChange(view, presentation, now, before);
    group->End();
    // With the guard gone, a later Cancel finds no group and rolls nothing back.
    group.reset();
    selected.Add(presentation);
}

namespace {

// Rolls the page back to the group's mark and closes the group.
void rollBackRegionChange(std::unique_ptr<CUndoGroupGuard>& group, CBoxPresentation* presentation)
{
    // There is no group before Begin or after Finish, hence nothing to undo.
    if (group == nullptr) {
        return;
    }
    RollbackToUndoMark(*group);
    group.reset();
    if (auto* table = dynamic_cast<CTableBlock*>(presentation->GetBlock())) {
        table->ClearSavedRegions();
    }
    // The rollback works on the block; the presentation has to take up the restored region
    // afterwards.
    presentation->RefreshRegion();
}

} // namespace

void CResizeOperation::Cancel()
{
    if (popup != nullptr && popup->GetSafeHwnd() != nullptr) {
        popup->Hide();
    }
    rollBackRegionChange(group, presentation);
}

// Part change --------------------------------------------------------------------------------

CPartChangeOperation::CPartChangeOperation(CPageViewBase* pageView, const KV::CPoint& point, int flags)
    : CDragOperation(point, pageView, flags), presentation(presentationAtPress(pageView, point))
{
    updateCursor();
}

CPartChangeOperation::~CPartChangeOperation() = default;

void CPartChangeOperation::updateCursor()
{
    GdiObjectsStorage& store = GetGdiObjectsStorage();
    // A negative key state means the key is down. The state is polled here and not taken from the
    // flags, so the cursor changes at the next move, not at the key press itself.
    cursor = ::GetKeyState(VK_MENU) < 0 ? store.GetCursor1600() : store.GetCursor1599();
}

void CPartChangeOperation::Begin()
{
    KV_ASSERT(group == nullptr);
    group = beginRegionChange(view, presentation, currentPoint);
}

void CPartChangeOperation::MoveTo(const KV::CPoint& point, int flags)
{
    // A move only records the point; the block's region stays untouched until Finish.
    CDragOperation::MoveTo(point, flags);
    updateCursor();
}

void CPartChangeOperation::DrawFeedback(HDC dc)
{
    KV::CRect rect(startPoint.x, startPoint.y, currentPoint.x, currentPoint.y);
    // The drag may run up or to the left: from (50, 40) to (10, 90) the rectangle becomes 10, 40,
    // 50, 90. Drawing it a second time in XOR mode erases it.
    rect.NormalizeRect();
    view->LayoutToDeviceRect(rect);
    CXorShapeDCSwitcher xorShape(dc);
    ::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
}

void CPartChangeOperation::Finish(KV::CArray<CBoxPresentation*>& selected)
{
    selected.DeleteAll();
    KV_ASSERT(group != nullptr);
    KV::CRect r(startPoint.x, startPoint.y, currentPoint.x, currentPoint.y);
    r.NormalizeRect();
    const CBoxRegion& outline = presentation->GetOutline();
    // An empty rectangle, one away from the block and one wholly inside it end the drag with no
    // change and an empty selection. This is tested before Alt, so a hole cannot be cut in the
    // middle of a block.
    if (r.IsRectEmpty() || !outline.IntersectsRect(r) || outline.ContainsOutline(CBoxRegion(r))) {
        group->End();
        group.reset();
        return;
    }
    CBoxRegion changed;
    outline.CopyTo(changed);
    CRegion rects;
    // Whether Alt is still held as the button comes up.
    if (::GetKeyState(VK_MENU) < 0) {
        // Cutting can only shrink the region, so no clipping to the page is needed here.
        changed.CutRect(r);
        changed.GetRects(rects);
    } else {
        changed.AddRect(r);
        changed.GetRects(rects);
        // An added rectangle may reach past the page: with the page ending at 600, one drawn to
        // 650 is kept up to 600.
        IntersectRegionWithRect(rects, view->GetPageRect());
    }
    CRegion before;
    // The outline is a reference into the presentation, so the old region is copied out before the
    // change below can alter it.
    outline.GetRects(before);
    FinishRegionChange(view, presentation, rects, before);
    presentation->RefreshRegion();
    group->End();
    group.reset();
    selected.Add(presentation);
}

void CPartChangeOperation::Cancel()
{
    rollBackRegionChange(group, presentation);
}
