// The rubber-band selection of the main editing tool.
#include "Layout/DragSelectOperation.h"

#include "Form/GdiObjectsStorage.h"
#include "Layout/BoxPageView.h"
#include "Layout/BoxPresentation.h"
#include "Layout/MouseOperations.h"

#include <algorithm>

namespace {

int dragSelectMode(int keyFlags)
{
    if ((keyFlags & KF_Shift) != 0) {
        return CDragSelectOperation::DSM_Add;
    }
    return (keyFlags & KF_Ctrl) != 0 ? CDragSelectOperation::DSM_Toggle : CDragSelectOperation::DSM_Replace;
}

// Whether the two normalised rectangles share some area.
bool rectanglesOverlap(const KV::CRect& a, const KV::CRect& b)
{
    // Both comparisons are strict, so a right edge at 10 against a left edge at 10 gives 10 < 10
    // and no overlap. A band of zero width or height therefore overlaps nothing, even when it lies
    // inside a block.
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
        std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

} // namespace

CDragSelectOperation::CDragSelectOperation(const KV::CPoint& point, CPageViewBase* pageView, int flags)
    : CDragOperation(point, pageView, flags), mode(dragSelectMode(flags))
{
}

HCURSOR CDragSelectOperation::GetCursor() const
{
    return GetGdiObjectsStorage().GetCursor108();
}

KV::CRect CDragSelectOperation::GetBounds() const
{
    // The union starts from the page rectangle, so a page view without presentations still yields
    // the page as bounds.
    KV::CRect bounds = view->GetPageRect();
    const CBoxPageView* pageView = MouseOperations::RequirePageView(view);
    if (CBoxPresentations* presentations = pageView->GetPresentations()) {
        for (int i = 0; i < presentations->GetCount(); ++i) {
            KV::CRect outline = presentations->GetAt(i)->GetOutline().GetBoundingRect();
            outline.NormalizeRect();
            if (!outline.IsRectEmpty()) {
                bounds.UnionRect(bounds, outline);
            }
        }
    }
    return bounds;
}

void CDragSelectOperation::MoveTo(const KV::CPoint& point, int flags)
{
    // The base call must come first: it stores the clamped point in currentPoint, and the band
    // below is built from that instead of the raw argument.
    CDragOperation::MoveTo(point, flags);
    CBoxPresentations* presentations = MouseOperations::RequirePageView(view)->GetPresentations();
    if (presentations == nullptr) {
        return;
    }
    KV::CRect band(startPoint.x, startPoint.y, currentPoint.x, currentPoint.y);
    // Dragging up or left gives swapped edges, which the overlap test can't handle: a start of
    // (50, 40) and a current point of (10, 20) become the band 10, 20, 50, 40.
    band.NormalizeRect();
    for (int i = 0; i < presentations->GetCount(); ++i) {
        CBoxPresentation* presentation = presentations->GetAt(i);
        KV::CRect outline = presentation->GetOutline().GetBoundingRect();
        outline.NormalizeRect();
        const bool inBand = rectanglesOverlap(band, outline);
        const bool listed = touched.count(presentation) != 0;
        switch (mode) {
        case DSM_Replace:
            presentation->SetSelected(inBand, false);
            break;
        case DSM_Add:
            // Only listed presentations are deselected on leaving the band, so blocks it never
            // reached keep their selection.
            if (inBand) {
                presentation->SetSelected(true, false);
                if (!listed) {
                    touched.insert(presentation);
                }
            } else if (listed) {
                touched.erase(presentation);
                presentation->SetSelected(false, false);
            }
            break;
        default:
            // The selection flips only when a block enters or leaves the band; without the listed
            // test it would flip again at every move inside. A selected block is deselected on
            // entry and selected again on exit.
            if (inBand && !listed) {
                presentation->SetSelected(!presentation->IsSelected(), false);
                touched.insert(presentation);
            } else if (!inBand && listed) {
                touched.erase(presentation);
                presentation->SetSelected(!presentation->IsSelected(), false);
            }
            break;
        }
    }
}
