// The presentation of a block: outline copy, hit test, selection, labels and
// invalidation.
#include "Layout/BoxPresentation.h"

#include "Form/BaseRegion.h"
#include "Layout/BoxPresentations.h"
#include "Layout/Operations.h"
#include "Layout/PageViewBase.h"
#include "ModelTools/NotifySource.h"
#include "kv/Errors.h"
#include "win/Windows.h"

namespace {

// The handle squares reach 4 device pixels to each side of a handle point.
constexpr int HandleMarkReach = 4;
// The handle size in device pixels; half of it is the hit tolerance.
constexpr int HandleSize = 12;

INotifySource<IBlockNotification>* notificationsOf(IBlock* block)
{
    return KV::CheckCast<INotifySource<IBlockNotification>>(block);
}

CShellBlockActivityState& activityOf(IBlock* block)
{
    return KV::CheckCast<CShellBlock>(block)->GetActivityState();
}

} // namespace

CBoxPresentation::CBoxPresentation(CBoxPresentations* owner, IBlock* shown)
    : view(owner != nullptr ? owner->GetView() : nullptr), block(shown), collection(owner)
{
    KV_ASSERT(collection != nullptr && view != nullptr && block != nullptr);
    RefreshRegion();
    notificationsOf(block)->Advise(this, 0);
    activityOf(block).AddListener(this);
}

CBoxPresentation::~CBoxPresentation()
{
    if (block != nullptr) {
        notificationsOf(block)->Unadvise(this);
        activityOf(block).RemoveListener(this);
    }
}

// IBoxItem --------------------------------------------------------------------------

bool CBoxPresentation::CanResizeHorizontally() const
{
    return !block->IsLocked() && !IsInTable();
}

bool CBoxPresentation::CanResizeVertically() const
{
    return !block->IsLocked() && !IsInTable();
}

bool CBoxPresentation::HitTest(const KV::CPoint& point, bool tolerant) const
{
    CRegion region;
    block->GetRegion(region);
    if (tolerant) {
        const KV::CSize half = GetHandleHalfSize();
        InflateRegion(half.cx, half.cy, region);
    }
    const int row = FindRegionRow(0, region, point.y);
    return row < region.Size() && region[row].PtInRect(point);
}

void CBoxPresentation::Invalidate()
{
    InvalidateBody();
    if (IsSelected()) {
        InvalidateHandles();
    }
}

void CBoxPresentation::Validate()
{
    ValidateBody();
    if (IsSelected()) {
        ValidateHandles();
    }
}

bool CBoxPresentation::IsMovable() const
{
    return !block->IsLocked() && !block->HasParent();
}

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
    return activityOf(block).IsSelected();
}

// Notifications -------------------------------------------------------------------

void CBoxPresentation::OnRegionChanged(IBlock* changed, const CRegion&)
{
    KV_ASSERT(changed == block);
    Invalidate();
    if (!IsSelected()) {
        InvalidateHandles();
    }
    RefreshRegion();
    Invalidate();
    view->OnBlockChanged(block);
}

void CBoxPresentation::OnAfterMarkChange(IBlock*)
{
    Invalidate();
    InvalidateLabel();
    view->OnBlockChanged(block);
}

void CBoxPresentation::OnBeforeChange(IBlock*)
{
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

CBoxPresentation* CBoxPresentation::GetParentPresentation() const
{
    KV_ASSERT(block->HasParent());
    IBlocksGroup* top = KV::CheckCast<CShellBlock>(block)->GetTopGroup();
    auto* topBlock = dynamic_cast<IBlock*>(top);
    KV_ASSERT(topBlock != nullptr);
    CBoxPresentation* parent = collection->FindPresentation(topBlock);
    KV_ASSERT(parent != nullptr);
    return parent;
}

void CBoxPresentation::SetSelected(bool select, bool passToParent)
{
    CBoxPresentation* target = this;
    for (;;) {
        const bool current = target->IsSelected();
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
    activityOf(target->block).SetSelected(select);
    target->Invalidate();
    target->InvalidateHandles();
}

void CBoxPresentation::RefreshRegion()
{
    CRegion region;
    block->GetRegion(region);
    outline.SetRects(region);
}

KV::CSize CBoxPresentation::GetHandleHalfSize() const
{
    KV::CPoint size(HandleSize, HandleSize);
    view->DeviceToLayoutPoint(size);
    return KV::CSize(size.x / 2, size.y / 2);
}

bool CBoxPresentation::ContainsPoint(const KV::CPoint& point) const
{
    return IsShown() && outline.ContainsPoint(point);
}

// Labels ----------------------------------------------------------------------------

void CBoxPresentation::SetLabel(const KV::CUnicodeString& text, int number)
{
    if (text != labelText || number != labelNumber) {
        invalidateLabelRect();
        labelText = text;
        labelNumber = number;
        invalidateLabelRect();
    }
    labelValid = true;
}

void CBoxPresentation::InvalidateLabel()
{
    labelValid = false;
    collection->MarkLabelsStale();
    invalidateLabelRect();
}

KV::CUnicodeString CBoxPresentation::GetLabelText() const
{
    if (collection->AreLabelsStale()) {
        collection->RenumberLabels();
    }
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
    KV::CPoint topLeft = outline.GetBoundingRect().TopLeft();
    view->LayoutToDevicePoint(topLeft);
    SIZE extent{0, 0};
    HDC dc = GetDC(window);
    if (dc != nullptr) {
        GetTextExtentPoint32W(dc, labelText.Ptr(), labelText.Length(), &extent);
        ReleaseDC(window, dc);
    }
    return KV::CRect(topLeft, KV::CSize(extent.cx + 4, extent.cy + 3));
}

// Screen areas ----------------------------------------------------------------------

CRegion CBoxPresentation::getBodyViewRects() const
{
    CRegion rects;
    outline.GetRects(rects);
    view->LayoutToDeviceRects(rects);
    for (int i = 0; i < rects.Size(); ++i) {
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
    if (rect.IsRectEmpty()) {
        return;
    }
    view->DeviceToViewRect(rect);
    InvalidateRect(window, &rect, TRUE);
}
