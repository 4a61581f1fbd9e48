// The presentation of a block: outline copy, hit test, selection, labels and
// invalidation.
#include "Layout/BoxPresentation.h"

#include "Form/AlignRuler.h"
#include "Form/Background.h"
#include "Form/BlocksLinks.h"
#include "Form/FormatInfo.h"
#include "Form/GreyScalePalette.h"
#include "Form/ShellLayout.h"
#include "Form/BaseRegion.h"
#include "Layout/BoxPresentations.h"
#include "Layout/Operations.h"
#include "Layout/PageViewBase.h"
#include "ModelTools/NotifySource.h"
#include "kv/Errors.h"
#include "Layout/PageViewSettings.h"
#include "win/Windows.h"

#include <cstdlib>

namespace {

// The handle squares reach 4 device pixels to each side of a handle point.
constexpr int HandleMarkReach = 4;
// The handle size in device pixels; half of it is the hit tolerance.
constexpr int HandleSize = 12;

// Gives null when the block's layout is not a CShellLayout, so each caller checks the result
// before it looks for links.
CBlocksLinks* linksOf(IBlock* block)
{
    auto* page = dynamic_cast<CShellLayout*>(block->GetLayout());
    return page != nullptr ? &page->GetLinks() : nullptr;
}

// A midpoint, halves away from zero.
int midpoint(int a, int b)
{
    const int sum = a + b;
    // The sum is rounded on its absolute value, which makes the result symmetric about zero: 3 and
    // 4 give (7 + 1) / 2 = 4, and -3 and -4 give -4. Plain integer division would cut both towards
    // zero.
    return sum >= 0 ? (sum + 1) / 2 : -((-sum + 1) / 2);
}

// Not owned here. It stays null until operations are registered, and each use tests it, so without
// a registration a drag request simply creates nothing.
IPresentationDragOperations* dragOperations = nullptr;

} // namespace

void RegisterPresentationDragOperations(IPresentationDragOperations* operations)
{
    dragOperations = operations;
}

// Does the two casts once and hands the results to the other constructor. The background pointer
// is null for a block that is not a CBackground, and getEffectiveBackground passes that null on.
CBoxPresentation::CBoxPresentation(CBoxPresentations* owner, IBlock* shown)
    : CBoxPresentation(owner, shown, KV::CheckCast<CShellBlock>(shown), dynamic_cast<CBackground*>(shown))
{
}

// The initialiser tests the owner before asking it for the view, so a null owner reaches the
// assertions below instead of being dereferenced on the way.
CBoxPresentation::CBoxPresentation(
    CBoxPresentations* owner, IBlock* shown, CShellBlock* shownShell, CBackground* shownBackground)
    : view(owner != nullptr ? owner->GetView() : nullptr), block(shown), shell(shownShell),
      background(shownBackground), collection(owner)
{
    KV_ASSERT(collection != nullptr && view != nullptr && block != nullptr);
    // Both pointers must name the same object: notifications and activity state go through shell,
    // geometry and type through block.
    KV_ASSERT(shell != nullptr && static_cast<IBlock*>(shell) == block);
    // The outline is filled before the presentation starts listening, so no notification can
    // arrive while it is still unset. This also calls the collection's OnReachChanged while the
    // constructor is still running.
    RefreshRegion();
    static_cast<INotifySource<IBlockNotification>*>(shell)->Advise(this, 0);
    shell->GetActivityState().AddListener(this);
}

CBoxPresentation::~CBoxPresentation()
{
    // The view is told first, while block and shell are still connected. The two removals after it
    // mirror the registrations in the constructor; without them the block would go on notifying a
    // destroyed object.
    if (view != nullptr) {
        view->OnPresentationDestroyed(this);
    }
    if (block != nullptr) {
        static_cast<INotifySource<IBlockNotification>*>(shell)->Unadvise(this);
        shell->GetActivityState().RemoveListener(this);
    }
}

// IBoxItem --------------------------------------------------------------------------

bool CBoxPresentation::CanResizeHorizontally() const
{
    // This answer decides whether a handle gets canResizeHorizontally, and with it whether a drag
    // on that handle resizes. A locked block or a direct member of a table still has handles, but
    // they are inactive.
    return !block->IsLocked() && !IsInTable();
}

bool CBoxPresentation::CanResizeVertically() const
{
    return !block->IsLocked() && !IsInTable();
}

// Asks the block for its present region, unlike ContainsPoint, which uses the stored outline and
// also requires the block to be shown.
bool CBoxPresentation::HitTest(const KV::CPoint& point, bool tolerant) const
{
    CRegion region;
    block->GetRegion(region);
    if (tolerant) {
        // The tolerance is half a handle in layout units, the same unit as the region and the
        // point.
        const KV::CSize half = GetHandleHalfSize();
        InflateRegion(half.cx, half.cy, region);
    }
    const int row = FindRegionRow(0, region, point.y);
    // The row index can equal the region's size when no row fits, so the bound is tested before
    // the rectangle is read.
    return row < region.Size() && region[row].PtInRect(point);
}

// Handles are included only while the block is selected. Code that has just deselected it, or that
// moves its outline, must invalidate the handles separately.
void CBoxPresentation::Invalidate()
{
    InvalidateBody();
    if (IsSelected()) {
        InvalidateHandles();
    }
    if (IsAlignRuler()) {
        invalidateLinkedBlocks();
    }
}

// A ruler's state shows in the pens and handles of the blocks linked to it, so they are repainted
// along with it. Linked blocks without a presentation in this view are skipped.
void CBoxPresentation::invalidateLinkedBlocks() const
{
    CBlocksLinks* links = linksOf(block);
    if (links == nullptr) {
        return;
    }
    KV::CArray<IBlock*> linked;
    links->GetLinkedBlocks(block, true, true, 0, linked);
    KV::CArray<IBlock*> asSecond;
    // A link is a pair and the block may stand on either side of it, so both sides are queried and
    // the results joined.
    links->GetLinkedBlocks(block, false, true, 0, asSecond);
    linked.InsertAt(linked.Size(), asSecond);
    for (IBlock* other : linked) {
        if (CBoxPresentation* presentation = view->FindPresentation(other)) {
            presentation->Invalidate();
        }
    }
}

bool CBoxPresentation::IsAlignRuler() const
{
    return block->GetBlockType() == BT_AlignRuler;
}

CColorInfo* CBoxPresentation::getEffectiveBackground() const
{
    return CBackground::GetEffectiveColorInfo(background, block->GetLayout());
}

void CBoxPresentation::DrawBackground(HDC dc)
{
    CColorInfo* colour = getEffectiveBackground();
    // Without a colour, a colour system or visibility nothing is filled, and whatever was painted
    // beneath the block stays.
    if (colour == nullptr || colour->GetColorSystem() == nullptr || !colour->IsVisible()) {
        return;
    }
    HBRUSH brush = ::CreateSolidBrush(colour->GetDrawColor(dc));
    CRegion rects;
    block->GetRegion(rects);
    // The region comes in layout units, while FillRect needs device units.
    view->LayoutToDeviceRects(rects);
    for (int i = 0; i < rects.Size(); ++i) {
        ::FillRect(dc, &rects[i], brush);
    }
    ::DeleteObject(brush);
}

void CBoxPresentation::CreateDragOperationWhenSelected(const KV::CPoint& point, int keyFlags,
    std::unique_ptr<CDragOperation>& out)
{
    // Handles are tried before the body because their squares reach past the outline: a point just
    // outside the block can still start a resize. A handle that cannot resize in either direction
    // falls through to the checks below.
    const TrackerHandle handle = FindHandleAt(point);
    if (handle.canResizeHorizontally || handle.canResizeVertically) {
        if (dragOperations != nullptr) {
            dragOperations->CreateResizeOperation(view, handle, point, keyFlags, out);
        }
        return;
    }
    if (!ContainsPoint(point)) {
        return;
    }
    // With this key flag set, an unlocked static text starts a part change instead of a move. A
    // text with a nonzero escapement does not take this path and goes on to the move; one without
    // format information counts as unrotated.
    if (block->GetBlockType() == BT_StaticText && !block->IsLocked() && (keyFlags & 4) != 0) {
        const auto* format = dynamic_cast<const IFormatInfo*>(block);
        if (format == nullptr || format->GetEscapement() == 0) {
            if (dragOperations != nullptr) {
                dragOperations->CreatePartChangeOperation(view, point, keyFlags, out);
            }
            return;
        }
    }
    if (IsMovable() && dragOperations != nullptr) {
        dragOperations->CreateMoveOperation(point, view, keyFlags, GetPageViewSettings().showAlignRulers, 1, out);
    }
}

void CBoxPresentation::Validate()
{
    ValidateBody();
    if (IsSelected()) {
        ValidateHandles();
    }
}

// A block with a parent is not dragged on its own, and CreateDragOperationWhenSelected then leaves
// the result as it was.
bool CBoxPresentation::IsMovable() const
{
    return !block->IsLocked() && !block->HasParent();
}

// Two kinds of block can carry the selection: one without a parent, and a direct member of a table
// that itself has no parent. Members of other groups leave it to their group, which SetSelected
// can pass it to.
bool CBoxPresentation::IsSelectable() const
{
    const IBlock* parent = block->GetParentBlock();
    return parent == nullptr || (parent->GetBlockType() == BT_Table && !parent->HasParent());
}

void CBoxPresentation::CreateDragOperation(const KV::CPoint&, int, std::unique_ptr<CDragOperation>& out)
{
    out.reset();
}

// Qt keeps no way to take an area back out of a pending repaint: validating
// leaves the repaint to draw the same pixels again, which costs only time.
void CBoxPresentation::ValidateBody() {}
void CBoxPresentation::ValidateHandles() {}

// Covers the outline grown by the pen and also the extent of the last drawing, since content may
// have been painted past the outline. Without the second part such pixels would stay on screen
// after a change.
void CBoxPresentation::InvalidateBody()
{
    const HWND window = view->GetViewWindow();
    if (window == nullptr) {
        return;
    }
    const CRegion rects = getBodyViewRects();
    for (int i = 0; i < rects.Size(); ++i) {
        InvalidateRect(window, &rects[i], FALSE);
    }
    if (!drawnExtent.IsRectEmpty()) {
        KV::CRect drawn = drawnExtent;
        // The stored extent is in device units, so a copy is converted to view units and the
        // member itself is left unchanged.
        view->DeviceToViewRect(drawn);
        InvalidateRect(window, &drawn, FALSE);
    }
}

void CBoxPresentation::InvalidateHandles()
{
    const HWND window = view->GetViewWindow();
    if (window == nullptr || outline.IsEmpty()) {
        return;
    }
    const KV::CRect area = getHandlesViewRect();
    InvalidateRect(window, &area, FALSE);
}

bool CBoxPresentation::IsSelected() const
{
    return shell->GetActivityState().IsSelected();
}

// Notifications -------------------------------------------------------------------

void CBoxPresentation::OnRegionChanged(IBlock* changed, const CRegion&)
{
    KV_ASSERT(changed == block);
    // The stored outline still holds the old region here, so this repaints the area the block is
    // leaving. It must come before RefreshRegion, after which the old area is no longer known.
    Invalidate();
    // Invalidate covers the handles only for a selected block; this adds the old handle area for
    // an unselected one.
    if (!IsSelected()) {
        InvalidateHandles();
    }
    RefreshRegion();
    // The same call again, now working from the new outline, repaints the area the block has moved
    // to.
    Invalidate();
    view->OnBlockChanged(block);
}

void CBoxPresentation::OnAfterMarkChange(IBlock*)
{
    // A mark change can end what the current tool is doing, so the mouse operation is cancelled
    // before anything is repainted.
    if (!view->CanCurrentToolContinue()) {
        view->CancelMouseOperation();
    }
    Invalidate();
    InvalidateLabel();
    view->OnBlockChanged(block);
}

void CBoxPresentation::OnBeforeChange(IBlock*)
{
    // Repaints the old appearance while it can still be measured; OnAfterChange adds the body as
    // it is after the change.
    Invalidate();
}

void CBoxPresentation::OnAfterChange(IBlock*)
{
    InvalidateBody();
    view->OnBlockChanged(block);
}

void CBoxPresentation::OnSelectionChanged()
{
    if (IsSelected()) {
        view->OnPresentationSelected(this);
    } else {
        view->OnPresentationDeselected(this);
    }
}

// Plain operations ------------------------------------------------------------------

bool CBoxPresentation::IsInTable() const
{
    const IBlock* parent = block->GetParentBlock();
    return parent != nullptr && parent->GetBlockType() == BT_Table;
}

// Callable only for a block that has a parent. It goes to the top group rather than to the direct
// parent, so a block in nested groups gets the presentation of the outermost one.
CBoxPresentation* CBoxPresentation::GetParentPresentation() const
{
    KV_ASSERT(block->HasParent());
    IBlocksGroup* top = shell->GetTopGroup();
    auto* topBlock = dynamic_cast<IBlock*>(top);
    KV_ASSERT(topBlock != nullptr);
    CBoxPresentation* parent = collection->FindPresentation(topBlock);
    KV_ASSERT(parent != nullptr);
    return parent;
}

void CBoxPresentation::SetSelected(bool select, bool passToParent)
{
    // The loop runs at most twice. Selecting a group member with passToParent set fails
    // IsSelectable in the first round, moves the target to the top group and clears the flag; the
    // second round selects that group, or returns if it is selected already. Deselection is never
    // passed on.
    CBoxPresentation* target = this;
    for (;;) {
        const bool current = target->IsSelected();
        // A selected presentation must be a selectable one.
        KV_ASSERT(!current || target->IsSelectable());
        if (select == current) {
            return;
        }
        if (select && !target->IsSelectable()) {
            if (!passToParent || !target->block->HasParent()) {
                return;
            }
            target = target->GetParentPresentation();
            passToParent = false;
            continue;
        }
        break;
    }
    target->shell->GetActivityState().SetSelected(select);
    target->Invalidate();
    // After a deselection Invalidate no longer includes the handles, so they are named here;
    // otherwise their squares would stay on screen.
    target->InvalidateHandles();
    if (target->IsAlignRuler()) {
        target->invalidateLinkedBlocks();
    }
}

// Copies the block's region into outline, which painting, handles and ContainsPoint work from. It
// has to run after each region change, and the collection is told because the reach depends on the
// outline.
void CBoxPresentation::RefreshRegion()
{
    CRegion region;
    block->GetRegion(region);
    outline.SetRects(region);
    collection->OnReachChanged(this);
}

KV::CSize CBoxPresentation::GetHandleHalfSize() const
{
    // The size is fixed in device pixels and converted, so the tolerance follows the view's scale.
    // If 12 pixels convert to 240 layout units, the half size is 120.
    KV::CPoint size(HandleSize, HandleSize);
    view->DeviceToLayoutPoint(size);
    return KV::CSize(size.x / 2, size.y / 2);
}

bool CBoxPresentation::ContainsPoint(const KV::CPoint& point) const
{
    return IsShown() && outline.ContainsPoint(point);
}

bool CBoxPresentation::IsOnOutline(const KV::CPoint& point) const
{
    return IsShown() && outline.HitTest(point, GetHandleHalfSize()) != CBoxRegion::HC_Nothing;
}

// Handles ---------------------------------------------------------------------------

void CBoxPresentation::GetTrackerHandles(KV::CArray<TrackerHandle>& out) const
{
    // First comes one handle for each vertex of the outline, then one for the middle of each edge
    // that is long enough. FindHandleAt relies on this order.
    out.DeleteAll();
    KV::CArray<KV::CPoint> polygon;
    outline.GetPolygon(polygon);
    const KV::CSize half = GetHandleHalfSize();
    const bool horizontal = CanResizeHorizontally();
    const bool vertical = CanResizeVertically();
    for (const KV::CPoint& vertex : polygon) {
        TrackerHandle handle;
        // The outline's own hit test tells what kind of place the vertex is. A corner may resize
        // in both directions, a horizontal edge only vertically and a vertical edge only
        // horizontally.
        handle.kind = outline.HitTest(vertex, half);
        KV_ASSERT(handle.kind >= 0 && handle.kind <= CBoxRegion::HC_Nothing);
        handle.point = vertex;
        const bool corner =
            handle.kind == CBoxRegion::HC_MainDiagonalCorner || handle.kind == CBoxRegion::HC_CrossDiagonalCorner;
        handle.canResizeVertically = vertical && (corner || handle.kind == CBoxRegion::HC_HorizontalEdge);
        handle.canResizeHorizontally = horizontal && (corner || handle.kind == CBoxRegion::HC_VerticalEdge);
        out.Add(handle);
    }
    const int count = polygon.Size();
    for (int i = 0; i < count; ++i) {
        const KV::CPoint& from = polygon[i];
        // The remainder joins the last vertex to the first, so the closing edge is handled too.
        const KV::CPoint& to = polygon[(i + 1) % count];
        // Short edges get no middle handle. With a half size of 120 the limit is 480: at exactly
        // that length the two corner squares and the middle square just touch, and below it they
        // would overlap.
        if (std::abs(to.x - from.x) < 4 * half.cx && std::abs(to.y - from.y) < 4 * half.cy) {
            continue;
        }
        TrackerHandle handle;
        if (from.x == to.x) {
            handle.kind = CBoxRegion::HC_VerticalEdge;
            handle.point = KV::CPoint(from.x, midpoint(from.y, to.y));
            handle.canResizeHorizontally = horizontal;
        } else {
            // Outlines consist of horizontal and vertical edges; an edge that is not vertical must
            // therefore have equal y values.
            KV_ASSERT(from.y == to.y);
            handle.kind = CBoxRegion::HC_HorizontalEdge;
            handle.point = KV::CPoint(midpoint(from.x, to.x), from.y);
            handle.canResizeVertically = vertical;
        }
        out.Add(handle);
    }
}

TrackerHandle CBoxPresentation::FindHandleAt(const KV::CPoint& point) const
{
    KV::CArray<TrackerHandle> handles;
    GetTrackerHandles(handles);
    const KV::CSize half = GetHandleHalfSize();
    // The first square that holds the point wins, so a vertex handle goes before an edge's middle
    // handle. The squares reach 6 device pixels to each side, more than the 4 that are drawn,
    // which makes a handle easier to catch.
    for (const TrackerHandle& handle : handles) {
        const KV::CRect square(handle.point.x - half.cx, handle.point.y - half.cy, handle.point.x + half.cx,
            handle.point.y + half.cy);
        if (square.PtInRect(point)) {
            return handle;
        }
    }
    // No hit gives a default handle, which the caller tells from a real one by its two resize
    // flags.
    return TrackerHandle();
}

void CBoxPresentation::GetHandles(KV::CArray<HandleMark>& out) const
{
    out.DeleteAll();
    KV::CArray<TrackerHandle> handles;
    GetTrackerHandles(handles);
    KV::CArray<CAlignRulerBlock*> rulers;
    GetLinkedAlignRulers(rulers);
    for (const TrackerHandle& handle : handles) {
        KV_ASSERT(handle.kind != CBoxRegion::HC_Nothing);
        HandleMark mark;
        mark.kind = handle.kind;
        KV::CPoint centre = handle.point;
        view->LayoutToDevicePoint(centre);
        // The square is built after the conversion, so it keeps its size at any scale: a centre at
        // x = 100 gives 96 to 104.
        mark.square = KV::CRect(centre.x - HandleMarkReach, centre.y - HandleMarkReach, centre.x + HandleMarkReach,
            centre.y + HandleMarkReach);
        mark.active = handle.canResizeVertically || handle.canResizeHorizontally;
        for (CAlignRulerBlock* ruler : rulers) {
            // Orientation 1 is compared by x with vertical edges and orientation 0 by y with
            // horizontal ones. Corner handles are never marked, even when a ruler passes through
            // them.
            if (handle.kind == CBoxRegion::HC_VerticalEdge && ruler->GetOrientation() == 1 &&
                ruler->GetPosition() == handle.point.x) {
                mark.onAlignRuler = true;
            }
            if (handle.kind == CBoxRegion::HC_HorizontalEdge && ruler->GetOrientation() == 0 &&
                ruler->GetPosition() == handle.point.y) {
                mark.onAlignRuler = true;
            }
        }
        out.Add(mark);
    }
}

// Pens and colours ------------------------------------------------------------------

bool CBoxPresentation::IsLinkedToSelectedAlignRuler() const
{
    // A block counts as linked through its own link to the ruler or, if it has a parent, through
    // the link of its top group. FindLink gives a negative number when there is none.
    CBoxPresentation* ruler = view->GetSelectedAlignRulerWhileDrawing();
    CBlocksLinks* links = linksOf(block);
    if (ruler == nullptr || links == nullptr) {
        return false;
    }
    if (links->FindLink(ruler->GetBlock(), block) >= 0) {
        return true;
    }
    return block->HasParent() && links->FindLink(ruler->GetBlock(), GetParentPresentation()->GetBlock()) >= 0;
}

void CBoxPresentation::GetLinkedAlignRulers(KV::CArray<CAlignRulerBlock*>& out) const
{
    out.DeleteAll();
    CBlocksLinks* links = linksOf(block);
    if (links == nullptr) {
        return;
    }
    KV::CArray<IBlock*> linked;
    links->GetLinkedBlocks(block, true, false, BT_AlignRuler, linked);
    KV::CArray<IBlock*> asSecond;
    links->GetLinkedBlocks(block, false, false, BT_AlignRuler, asSecond);
    linked.InsertAt(linked.Size(), asSecond);
    // A link alone is not enough: a ruler is kept only while its position equals one of the two
    // matching sides of the bounding rectangle.
    const KV::CRect bounds = outline.GetBoundingRect();
    for (IBlock* other : linked) {
        auto* ruler = dynamic_cast<CAlignRulerBlock*>(other);
        if (ruler == nullptr) {
            continue;
        }
        const int position = ruler->GetPosition();
        const bool onEdge = ruler->GetOrientation() == 1 ? (position == bounds.left || position == bounds.right)
                                                         : (position == bounds.top || position == bounds.bottom);
        // The same ruler can turn up in both queries, so it is added only if it is not in the list
        // yet.
        if (onEdge && out.Find(ruler) < 0) {
            out.Add(ruler);
        }
    }
}

OutlinePen CBoxPresentation::GetOutlinePen() const
{
    OutlinePen pen;
    pen.width = OutlinePenWidth;
    // The link to a selected ruler goes before all other states, even a mark.
    if (IsLinkedToSelectedAlignRuler()) {
        pen.style = PS_SOLID;
        pen.colour = GetPageViewSettings().alignRulerColor;
        return pen;
    }
    const bool marked = block->IsMarked();
    // Only the mark makes the line solid. Overflowing content turns it red as well, but leaves it
    // dotted.
    pen.style = marked ? PS_SOLID : PS_DOT;
    // The view's current presentation must be a selected one.
    const auto currentOrSelected = [this](CBoxPresentation* presentation, COLORREF otherwise) {
        if (view->IsPrimaryPresentation(presentation)) {
            KV_ASSERT(presentation->IsSelected());
            return PresentationColors::Green;
        }
        return presentation->IsSelected() ? PresentationColors::Cyan : otherwise;
    };
    auto* self = const_cast<CBoxPresentation*>(this);
    if (marked || contentOverflow) {
        pen.colour = PresentationColors::Red;
    } else if (view->IsPrimaryPresentation(self) || IsSelected()) {
        // The condition above already holds, so the result is green for the view's primary
        // presentation and cyan for another selected one.
        pen.colour = currentOrSelected(self, PresentationColors::Cyan);
    } else if (block->HasParent()) {
        // A group member shows the state of its top group: green or cyan while that is selected,
        // white otherwise.
        pen.colour = currentOrSelected(GetParentPresentation(), PresentationColors::White);
    } else {
        pen.colour = PresentationColors::Grey;
    }
    return pen;
}

COLORREF CBoxPresentation::GetHandleFillColor() const
{
    if (view->IsPrimaryPresentation(const_cast<CBoxPresentation*>(this))) {
        KV_ASSERT(IsSelected());
        return PresentationColors::Green;
    }
    return IsSelected() ? PresentationColors::Cyan : PresentationColors::White;
}

// Drawing ---------------------------------------------------------------------------

bool CBoxPresentation::IsVisible(HDC dc, bool force) const
{
    RECT clip{};
    const bool clipped = ::GetClipBox(dc, &clip) != 0;
    const KV::CRect clipRect(clip);
    // A failed clip query is passed on as null, and then a block that is not a ruler is visible
    // only if drawing is forced.
    return IsVisibleInClip(clipped ? &clipRect : nullptr, force);
}

bool CBoxPresentation::IsVisibleInClip(const KV::CRect* clip, bool force) const
{
    // Rulers are not judged by their outline, so they pass whatever the clip is.
    if (IsAlignRuler()) {
        return true;
    }
    if ((!IsShown() || outline.IsEmpty()) && !force) {
        return false;
    }
    if (outline.IsEmpty()) {
        return force;
    }
    if (clip == nullptr) {
        return force;
    }
    const KV::CRect& clipRect = *clip;
    const KV::CRect area = grownOutlineDeviceRect();
    KV::CRect meet;
    if (meet.IntersectRect(area, clipRect)) {
        return true;
    }
    // Printing and preview draw every block, but one drawn wholly outside
    // the clip area (a picture part of a page) only costs time. The label is
    // not part of that drawing, so a known extent settles it without the
    // label's measure.
    KV::CRect drawn;
    if (force) {
        // Without a known extent a forced block is drawn whatever its label
        // reaches, so the label is not measured (a text layout a block).
        return !GetDrawnDeviceExtent(drawn) || meet.IntersectRect(drawn, clipRect);
    }
    // Text drawn past the outline is drawn again where it was last seen.
    if (!drawnExtent.IsRectEmpty() && meet.IntersectRect(drawnExtent, clipRect)) {
        return true;
    }
    // The label comes last because measuring it needs a device context and a text layout, which
    // the cheaper tests above often save.
    const KV::CRect label = GetLabelRect();
    return meet.IntersectRect(label, clipRect);
}

KV::CRect CBoxPresentation::grownOutlineDeviceRect() const
{
    KV::CRect area = outline.GetBoundingRect();
    const KV::CSize half = GetHandleHalfSize();
    // Grown before the conversion, in layout units, by half the handle size. That is more than the
    // drawn handle squares reach, so they fall inside too.
    area.InflateRect(half.cx, half.cy);
    view->LayoutToDeviceRect(area);
    return area;
}

// Joins the grown outline, the last drawn extent and the label. Whenever the outline, the drawn
// extent or the label text changes, the collection must hear of it through OnReachChanged.
KV::CRect CBoxPresentation::GetReachedDeviceExtent() const
{
    if (outline.IsEmpty()) {
        return KV::CRect();
    }
    KV::CRect reach;
    reach.UnionRect(grownOutlineDeviceRect(), drawnExtent);
    reach.UnionRect(reach, GetLabelRect());
    return reach;
}

// The general case has no known extent and leaves the argument untouched, so callers must go by
// the result and not by the rectangle.
bool CBoxPresentation::GetDrawnDeviceExtent(KV::CRect&) const
{
    return false;
}

void CBoxPresentation::DrawPresentation(HDC dc, bool force, bool noSelection, bool printing)
{
    RECT clip{};
    const bool clipped = ::GetClipBox(dc, &clip) != 0;
    const KV::CRect clipRect(clip);
    DrawPresentationInClip(dc, clipped ? &clipRect : nullptr, force, noSelection, printing);
}

bool CBoxPresentation::DrawPresentationInClip(
    HDC dc, const KV::CRect* clip, bool force, bool noSelection, bool printing)
{
    const bool visible = IsVisibleInClip(clip, force);
    if (visible && view->ShouldDrawBlock(block)) {
        DrawBackground(dc);
        Draw(dc, printing);
        if (!force) {
            // Only the view's own painting: printing and preview draw
            // elsewhere. A kind without a known extent stays in its outline
            // grown by the pen, which the body's invalidation covers.
            const KV::CRect before = drawnExtent;
            // Without a known extent the old value is cleared, or later invalidations would keep
            // repainting an outdated area.
            if (!GetDrawnDeviceExtent(drawnExtent)) {
                drawnExtent.SetRectEmpty();
            }
            if (drawnExtent != before) {
                collection->OnReachChanged(this);
            }
        }
    }
    // Children are drawn even when this block is outside the clip or held back by the view. The
    // returned value speaks for this block alone.
    if (children != nullptr) {
        children->Draw(dc, force, noSelection, printing);
    }
    return visible;
}

void CBoxPresentation::DrawSelection(HDC dc)
{
    if (IsAlignRuler()) {
        return;
    }
    const auto* line = dynamic_cast<const ILineFormatInfo*>(block);
    // Blocks with line format information get an outline only for line style 3; blocks without it
    // always do. The handles below do not depend on this.
    const bool outlined = line == nullptr || line->GetLineStyle() == 3;
    if (outlined) {
        DrawOutline(dc);
    }
    if (!IsSelected()) {
        return;
    }
    if (outlined && block->GetBlockType() == BT_Table) {
        drawTableGrid(dc, GetOutlinePen().colour);
    }
    DrawHandles(dc);
}

void CBoxPresentation::DrawOutline(HDC dc)
{
    KV_ASSERT(dc != nullptr);
    const OutlinePen pen = GetOutlinePen();
    CRegion rects;
    outline.GetRects(rects);
    KV::CArray<KV::CPoint> points;
    GetOutlinePolygon(rects, pen.width, points);
    // An empty outline must not get this far, since it has no edge to draw.
    KV_ASSERT(points.Size() >= 2);
    HPEN outlinePen = ::CreatePen(pen.style, pen.width, pen.colour);
    HGDIOBJ oldPen = ::SelectObject(dc, outlinePen);
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    // With a transparent background the gaps of a dotted pen let the drawing beneath show through.
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    DrawOutlineEdges(dc, points, pen.width);
    ::SetBkMode(dc, oldMode);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(outlinePen);
    // A group without a parent also draws the selection of its marked members, on top of its own
    // outline. Nested groups among the members are skipped.
    if (block->GetBlockType() == BT_BlocksGroup && !block->HasParent()) {
        auto* group = KV::CheckCast<IBlocksGroup>(block);
        for (int i = 0; i < group->GetMemberCount(); ++i) {
            IBlock* member = group->GetMember(i);
            if (member->GetBlockType() == BT_BlocksGroup || !member->IsMarked()) {
                continue;
            }
            CBoxPresentation* presentation = view->FindPresentation(member);
            KV_ASSERT(presentation != nullptr);
            presentation->DrawSelection(dc);
        }
    }
}

void CBoxPresentation::GetOutlinePolygon(const CRegion& rects, int width, KV::CArray<KV::CPoint>& out) const
{
    out.DeleteAll();
    // A thin pen needs no growth, so only the polygon's points are converted.
    if (width < 2) {
        CBoxRegion shape(rects);
        shape.GetPolygon(out);
        for (int i = 0; i < out.Size(); ++i) {
            view->LayoutToDevicePoint(out[i]);
        }
        return;
    }
    CRegion device = rects;
    view->LayoutToDeviceRects(device);
    for (int i = 0; i < device.Size(); ++i) {
        // The two sides together grow by width - 1, with the odd pixel going right and down: width
        // 2 adds 0 and 1, width 3 adds 1 and 1.
        device[i].left -= (width - 1) / 2;
        device[i].top -= (width - 1) / 2;
        device[i].right += width / 2;
        device[i].bottom += width / 2;
    }
    CBoxRegion shape(device);
    shape.GetPolygon(out);
}

void CBoxPresentation::DrawOutlineEdges(HDC dc, const KV::CArray<KV::CPoint>& points, int width)
{
    const int count = points.Size();
    if (count < 2) {
        return;
    }
    // Two points are a single line, drawn once; three or more are a closed shape with as many
    // edges as points.
    const int edges = count == 2 ? 1 : count;
    for (int i = 0; i < edges; ++i) {
        KV::CPoint from = points[i];
        KV::CPoint to = points[(i + 1) % count];
        const bool hasNext = count > 2;
        const KV::CPoint next = points[(i + 2) % count];
        KV_ASSERT(from.x == to.x || from.y == to.y);
        const bool horizontal = from.y == to.y;
        // Edges running left are moved up and edges running down are moved left by the pen width.
        // In a shape that runs clockwise on screen this puts the right and bottom edges inside:
        // with width 1, a right edge at x = 20 is drawn at 19.
        if (horizontal && to.x < from.x) {
            from.y -= width;
            to.y -= width;
        } else if (!horizontal && to.y > from.y) {
            from.x -= width;
            to.x -= width;
        }
        if (hasNext) {
            // These four cases are the counterclockwise turns, the inner corners of a clockwise
            // shape. LineTo leaves out its end point, so the edge is lengthened by one pen width
            // to close the corner: going down to y = 20 and then right, it ends at 21.
            if (!horizontal && to.y > from.y && next.x > to.x) {
                to.y += width;
            } else if (horizontal && to.x > from.x && next.y < to.y) {
                to.x += width;
            } else if (horizontal && to.x < from.x && next.y > to.y) {
                to.x -= width;
            } else if (!horizontal && to.y < from.y && next.x < to.x) {
                to.y -= width;
            }
        }
        ::MoveToEx(dc, from.x, from.y, nullptr);
        ::LineTo(dc, to.x, to.y);
    }
}

void CBoxPresentation::DrawHandles(HDC dc)
{
    KV::CArray<HandleMark> marks;
    GetHandles(marks);
    // Sets plain copying so that the squares come out in their own colours whatever mode the
    // context had; the old mode is put back at the end.
    const int oldRop = ::SetROP2(dc, R2_COPYPEN);
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    const auto pass = [&](COLORREF colour, auto&& wanted) {
        HBRUSH brush = ::CreateSolidBrush(colour);
        HGDIOBJ oldBrush = ::SelectObject(dc, brush);
        for (const HandleMark& mark : marks) {
            if (wanted(mark)) {
                ::Rectangle(dc, mark.square.left, mark.square.top, mark.square.right, mark.square.bottom);
            }
        }
        ::SelectObject(dc, oldBrush);
        ::DeleteObject(brush);
    };
    pass(GetHandleFillColor(), [](const HandleMark& mark) { return mark.active; });
    pass(PresentationColors::White, [](const HandleMark& mark) { return !mark.active; });
    // This pass has to be last: marks on a ruler were already painted in one of the first two
    // passes, and red goes over them.
    pass(PresentationColors::Red, [](const HandleMark& mark) { return mark.onAlignRuler; });
    ::SelectObject(dc, oldPen);
    ::SetROP2(dc, oldRop);
}

// Labels ----------------------------------------------------------------------------

void CBoxPresentation::SetLabel(const KV::CUnicodeString& text, int number)
{
    if (text != labelText || number != labelNumber) {
        // Called before and after the assignment, because the rectangle is measured from the
        // stored text: first the old label's area, then the new one's.
        invalidateLabelRect();
        // Compared before the text is overwritten. A new number alone does not change the reach,
        // since only the text is measured.
        const bool reachChanged = text != labelText;
        labelText = text;
        labelNumber = number;
        invalidateLabelRect();
        if (reachChanged) {
            collection->OnReachChanged(this);
        }
    }
    // Set even when nothing changed, because InvalidateLabel may have cleared it for a label that
    // comes out the same.
    labelValid = true;
}

void CBoxPresentation::InvalidateLabel()
{
    labelValid = false;
    // Labels are numbered across the collection, so one change makes them all stale. They are
    // renumbered only when a text or number is next asked for.
    collection->MarkLabelsStale();
    invalidateLabelRect();
}

KV::CUnicodeString CBoxPresentation::GetLabelText() const
{
    if (collection->AreLabelsStale()) {
        collection->RenumberLabels();
    }
    // Holds only if the renumbering reached this presentation, normally through SetLabel, which
    // sets the flag.
    KV_ASSERT(labelValid);
    return labelText;
}

int CBoxPresentation::GetLabelNumber() const
{
    if (collection->AreLabelsStale()) {
        collection->RenumberLabels();
    }
    KV_ASSERT(labelValid);
    return labelNumber;
}

KV::CRect CBoxPresentation::GetLabelRect() const
{
    const HWND window = view->GetViewWindow();
    if (outline.IsEmpty() || window == nullptr) {
        return KV::CRect();
    }
    // The label starts at the top left of the outline's bounds. Its size comes from the text as
    // stored, without a renumbering, so SetLabel can call this while labels are being renumbered.
    KV::CPoint topLeft = outline.GetBoundingRect().TopLeft();
    view->LayoutToDevicePoint(topLeft);
    SIZE extent{0, 0};
    HDC dc = GetDC(window);
    if (dc != nullptr) {
        GetTextExtentPoint32W(dc, labelText.Ptr(), labelText.Length(), &extent);
        ReleaseDC(window, dc);
    }
    // The margin is added in device pixels: a text of 50 by 16 gives 54 by 19. If no device
    // context was available, only the margin is left.
    return KV::CRect(topLeft, KV::CSize(extent.cx + 4, extent.cy + 3));
}

// Screen areas ----------------------------------------------------------------------

CRegion CBoxPresentation::getBodyViewRects() const
{
    CRegion rects;
    outline.GetRects(rects);
    view->LayoutToDeviceRects(rects);
    for (int i = 0; i < rects.Size(); ++i) {
        // The pen width is in device pixels, so the growth has to happen between the two
        // conversions.
        rects[i].InflateRect(OutlinePenWidth, OutlinePenWidth);
    }
    view->DeviceToViewRects(rects);
    return rects;
}

KV::CRect CBoxPresentation::getHandlesViewRect() const
{
    // Every handle lies on the outline, and its square reaches HandleMarkReach
    // pixels around it: the outline's bounds grown by that much cover them all.
    KV::CRect area = outline.GetBoundingRect();
    view->LayoutToDeviceRect(area);
    area.InflateRect(HandleMarkReach + 1, HandleMarkReach + 1);
    view->DeviceToViewRect(area);
    return area;
}

void CBoxPresentation::invalidateLabelRect() const
{
    const HWND window = view->GetViewWindow();
    if (window == nullptr) {
        return;
    }
    KV::CRect rect = GetLabelRect();
    // Empty when there is no outline, so there is nothing to repaint.
    if (rect.IsRectEmpty()) {
        return;
    }
    view->DeviceToViewRect(rect);
    InvalidateRect(window, &rect, TRUE);
}
