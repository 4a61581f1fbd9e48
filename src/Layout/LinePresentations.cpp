// The line-drawn kinds: the frame figure with its four corner types and its
// filled region, the frame (kind 7) and the separator (kind 5).
#include "Layout/KindPresentations.h"

#include "Form/Background.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/SeparatorBlock.h"
#include "Shared/GDITools.h"
#include "Shared/LineDrawers.h"
#include "kv/Errors.h"
#include "wex/Gdi.h"

#include <algorithm>

using KV::CPoint;
using KV::CRect;

// ----- The frame figure ---------------------------------------------------------------

void DrawFrameRectangle(HDC dc, int w, int lineStyle, COLORREF colour, const CRect& rect)
{
    // The drawer is reached through holder, so holder has to stay in scope until the last LineTo.
    CLineDrawerHolder holder(dc, lineStyle, w, colour);
    CLineDrawer& d = *holder.Drawer;
    // The path runs clockwise from the top-left and returns there, so the fourth side closes the
    // outline.
    d.MoveTo(rect.left, rect.top);
    d.LineTo(rect.right, rect.top);
    d.LineTo(rect.right, rect.bottom);
    d.LineTo(rect.left, rect.bottom);
    d.LineTo(rect.left, rect.top);
}

void DrawFrameFigure(HDC dc, int cornerType, int r, int w, int lineStyle, COLORREF colour, const CRect& rect)
{
    // This test comes before the assertion below, so an empty rectangle gets the plain outline
    // instead of failing l < rr or t < b. A negative r on a non-empty rectangle does reach the
    // assertion.
    if (r == 0 || rect.IsRectEmpty()) {
        DrawFrameRectangle(dc, w, lineStyle, colour, rect);
        return;
    }
    const int l = rect.left;
    const int t = rect.top;
    const int rr = rect.right;
    const int b = rect.bottom;
    KV_ASSERT(r > 0 && l < rr && t < b);
    // Two corners on the short side may meet but not overlap: on a 100 by 30 rectangle an r of 20
    // becomes min(20, 30 / 2) = 15. The division drops a remainder, so a short side of 31 also
    // gives 15.
    r = std::min(r, std::min(rr - l, b - t) / 2);
    if (cornerType < CS_Normal || cornerType > CS_InternalRadius) {
        KV_INTERNAL_ERROR();
    }
    CLineDrawerHolder holder(dc, lineStyle, w, colour);
    CLineDrawer& d = *holder.Drawer;
    switch (cornerType) {
    case CS_Normal:
        d.MoveTo(l, t);
        d.LineTo(rr, t);
        d.LineTo(rr, b);
        d.LineTo(l, b);
        d.LineTo(l, t);
        break;
    case CS_InternalRect:
        // Each notch is two lines stepping inwards. With the rectangle (0, 0, 100, 60) and r 10,
        // the top-right one goes from (90, 0) to (90, 10) to (100, 10).
        d.MoveTo(l + r, t);
        d.LineTo(rr - r, t);
        d.LineTo(rr - r, t + r);
        d.LineTo(rr, t + r);
        d.LineTo(rr, b - r);
        d.LineTo(rr - r, b - r);
        d.LineTo(rr - r, b);
        d.LineTo(l + r, b);
        d.LineTo(l + r, b - r);
        d.LineTo(l, b - r);
        d.LineTo(l, t + r);
        d.LineTo(l + r, t + r);
        d.LineTo(l + r, t);
        break;
    case CS_Radius:
        d.MoveTo(l + r, t);
        d.LineTo(rr - r, t);
        // The arguments are centre, radius, start angle and sweep, in degrees counterclockwise
        // from the right, so a negative sweep runs clockwise on the screen. With (0, 0, 100, 60)
        // and r 10 this arc leaves (90, 0) and ends at (100, 10), where the next line has to
        // start.
        d.DrawArc(rr - r, t + r, r, 90, -90);
        d.LineTo(rr, b - r);
        d.DrawArc(rr - r, b - r, r, 0, -90);
        d.LineTo(l + r, b);
        d.DrawArc(l + r, b - r, r, 270, -90);
        d.LineTo(l, t + r);
        // This last arc ends at (l + r, t), the point of the MoveTo, which closes the figure
        // without another line.
        d.DrawArc(l + r, t + r, r, 180, -90);
        break;
    default: // CS_InternalRadius
        d.MoveTo(l + r, t);
        d.LineTo(rr - r, t);
        // Here the centre is the rectangle's own corner and the sweep is positive, so the arc
        // bends into the frame: from (rr - r, t) to (rr, t + r). The end points are those of the
        // rounded case, so the straight sides are the same.
        d.DrawArc(rr, t, r, 180, 90);
        d.LineTo(rr, b - r);
        d.DrawArc(rr, b, r, 90, 90);
        d.LineTo(l + r, b);
        d.DrawArc(l, b, r, 0, 90);
        d.LineTo(l, t + r);
        d.DrawArc(l, t, r, 270, 90);
        break;
    }
}

namespace {

// Cuts piece out of target in place, so target's handle stays the same. It takes over piece and
// deletes it, which lets callers pass a newly created region directly; piece must not be used
// afterwards.
void subtract(HRGN target, HRGN piece)
{
    CombineRgn(target, target, piece, RGN_DIFF);
    DeleteObject(piece);
}

} // namespace

HRGN GetFrameFigureRegion(int cornerType, int r, const CRect& rect)
{
    // A GDI region leaves out its right and bottom edges: a rectangle from 0 to 100 covers pixels
    // 0 to 99.
    HRGN region = CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
    if (r <= 0 || cornerType == CS_Normal) {
        return region;
    }
    const int l = rect.left;
    const int t = rect.top;
    const int rr = rect.right;
    const int b = rect.bottom;
    switch (cornerType) {
    case CS_InternalRect:
        subtract(region, CreateRectRgn(l, t, l + r, t + r));
        subtract(region, CreateRectRgn(rr - r, t, rr, t + r));
        subtract(region, CreateRectRgn(rr - r, b - r, rr, b));
        subtract(region, CreateRectRgn(l, b - r, l + r, b));
        break;
    case CS_Radius: {
        // Each corner square of side r less the quarter of the circle of
        // radius r that rounds it.
        const CRect corners[4] = {CRect(l, t, l + r, t + r), CRect(rr - r, t, rr, t + r), CRect(rr - r, b - r, rr, b),
            CRect(l, b - r, l + r, b)};
        // The full circles' bounding squares, in the same corner order as above, since the loop
        // pairs them by index. For (0, 0, 100, 60) and r 10 the second corner is (90, 0, 100, 10)
        // and its circle (80, 0, 100, 20).
        const CRect circles[4] = {CRect(l, t, l + 2 * r, t + 2 * r), CRect(rr - 2 * r, t, rr, t + 2 * r),
            CRect(rr - 2 * r, b - 2 * r, rr, b), CRect(l, b - 2 * r, l + 2 * r, b)};
        for (int i = 0; i < 4; ++i) {
            HRGN corner = CreateRectRgn(corners[i].left, corners[i].top, corners[i].right, corners[i].bottom);
            HRGN circle = CreateEllipticRgn(circles[i].left, circles[i].top, circles[i].right, circles[i].bottom);
            // What remains of the square is the sliver outside the arc. Taking the whole square
            // away would give the notched figure instead.
            CombineRgn(corner, corner, circle, RGN_DIFF);
            DeleteObject(circle);
            subtract(region, corner);
        }
        break;
    }
    case CS_InternalRadius: {
        // Three quarters of each circle lie outside the rectangle, where the region has nothing to
        // lose, so whole circles can be subtracted.
        const CPoint centres[4] = {CPoint(l, t), CPoint(rr, t), CPoint(rr, b), CPoint(l, b)};
        for (const CPoint& c : centres) {
            subtract(region, CreateEllipticRgn(c.x - r, c.y - r, c.x + r, c.y + r));
        }
        break;
    }
    default:
        // No caller will receive the region on this path, so it is deleted before the error is
        // raised.
        DeleteObject(region);
        KV_INTERNAL_ERROR();
    }
    return region;
}

// ----- Frame ----------------------------------------------------------------------------

int CFramePresentation::getLineWidth() const
{
    // A thin line on a page zoomed far out can convert to 0 pixels; it is still drawn one pixel
    // wide.
    return std::max(1, metricToDevice(GetKindBlock()->GetLineWidth()));
}

void CFramePresentation::Draw(HDC dc, bool)
{
    CFrameBlock* frame = GetKindBlock();
    CColorInfo* colour = frame->GetLineColor();
    if (colour == nullptr || !colour->IsVisible()) {
        return;
    }
    // DrawFrameFigure treats an unknown corner type as an internal error, so such a value is drawn
    // as a plain frame instead.
    int corner = frame->GetCornerStyle();
    if (corner < CS_Normal || corner > CS_InternalRadius) {
        corner = CS_Normal;
    }
    DrawFrameFigure(dc, corner, metricToDevice(frame->GetCornerRadius()), getLineWidth(), frame->GetLineStyle(),
        colour->GetPrintColor(), getDeviceBounds());
}

void CFramePresentation::DrawBackground(HDC dc)
{
    // The frame block keeps no flag of its own for a transparent inside: a
    // background colour the colour mode does not show leaves the page visible.
    CFrameBlock* frame = GetKindBlock();
    CColorInfo* colour = getEffectiveBackground();
    if (colour == nullptr || !colour->IsVisible()) {
        return;
    }
    int corner = frame->GetCornerStyle();
    if (corner < CS_Normal || corner > CS_InternalRadius) {
        corner = CS_Normal;
    }
    // Corner type, radius and bounds are obtained as in Draw, so that the fill follows the
    // outline. FillRgn does not take the region over, hence the deletion below.
    HRGN region = GetFrameFigureRegion(corner, metricToDevice(frame->GetCornerRadius()), getDeviceBounds());
    WEX::CBrush brush(colour->GetDrawColor(dc));
    FillRgn(dc, region, brush);
    DeleteObject(region);
}

void CFramePresentation::InvalidateBody()
{
    invalidateGrown(getLineWidth(), false);
}

bool CFramePresentation::GetDrawnDeviceExtent(CRect& extent) const
{
    // The edges are drawn along the bounds with the line's width, the corners'
    // arcs inside them, the background inside them; a dot more for rounding.
    extent = getDeviceBounds();
    const int grown = getLineWidth() + 1;
    extent.InflateRect(grown, grown);
    return true;
}

// ----- Separator ------------------------------------------------------------------------

int CSeparatorPresentation::getLineWidth() const
{
    return std::max(1, metricToDevice(GetKindBlock()->GetLineWidth()));
}

bool CSeparatorPresentation::CanResizeHorizontally() const
{
    // A separator can be stretched along its line but not across it; its thickness comes from
    // FitToContent.
    return CKindPresentation::CanResizeHorizontally() && GetKindBlock()->GetDirection() == SD_Horizontal;
}

bool CSeparatorPresentation::CanResizeVertically() const
{
    return CKindPresentation::CanResizeVertically() && GetKindBlock()->GetDirection() == SD_Vertical;
}

void CSeparatorPresentation::getLine(CPoint& start, CPoint& end, bool& horizontal) const
{
    // The line follows the top or left edge of the bounds, not their middle: horizontal bounds
    // (10, 20, 110, 24) give (10, 20) to (110, 20). A direction other than SD_Vertical counts as
    // horizontal.
    const CRect rect = getDeviceBounds();
    start = rect.TopLeft();
    horizontal = GetKindBlock()->GetDirection() != SD_Vertical;
    end = horizontal ? CPoint(rect.right, rect.top) : CPoint(rect.left, rect.bottom);
}

void CSeparatorPresentation::Draw(HDC dc, bool)
{
    CSeparatorBlock* separator = GetKindBlock();
    CColorInfo* colour = separator->GetLineColor();
    if (colour == nullptr || !colour->IsVisible()) {
        return;
    }
    CLineSegment segment;
    segment.Dc = dc;
    getLine(segment.Start, segment.End, segment.Horizontal);
    segment.LineStyle = separator->GetLineStyle();
    segment.Colour = colour->GetDrawColor(dc);
    if (segment.LineStyle == LS_None) {
        return;
    }
    DrawLineSegment(getLineWidth(), segment);
}

bool CSeparatorPresentation::GetDrawnDeviceExtent(CRect& extent) const
{
    // The line is a band of its width from the bounds' top-left along one
    // side; dots of a dotted line may be a little wider than the band.
    CPoint start;
    CPoint end;
    bool horizontal = true;
    getLine(start, end, horizontal);
    const int width = getLineWidth();
    CRect band = GetLineSegmentRect(width, start, end, horizontal);
    // The minimum and maximum below need left <= right and top <= bottom.
    band.NormalizeRect();
    extent = getDeviceBounds();
    extent.SetRect(std::min(extent.left, band.left), std::min(extent.top, band.top),
        std::max(extent.right, band.right), std::max(extent.bottom, band.bottom));
    extent.InflateRect(2 * width + 1, 2 * width + 1);
    return true;
}

void CSeparatorPresentation::InvalidateBody()
{
    const HWND window = GetView()->GetViewWindow();
    if (window == nullptr) {
        return;
    }
    CPoint start;
    CPoint end;
    bool horizontal = true;
    getLine(start, end, horizontal);
    CRect band = GetLineSegmentRect(getLineWidth(), start, end, horizontal);
    CRect bounds = getDeviceBounds();
    // The outline pen's width is added before the conversion to view coordinates, while the
    // rectangle is still in device pixels.
    bounds.InflateRect(OutlinePenWidth, OutlinePenWidth);
    GetView()->DeviceToViewRect(band);
    GetView()->DeviceToViewRect(bounds);
    InvalidateRect(window, &band, FALSE);
    InvalidateRect(window, &bounds, FALSE);
}

// Sets the thickness to the block's minimum and keeps the length and top-left corner, before the
// layout clamps the result. A horizontal separator 300 by 40 with a minimum height of 5 becomes
// 300 by 5.
void CSeparatorPresentation::FitToContent(bool, int)
{
    CSeparatorBlock* separator = GetKindBlock();
    CRect rect = GetOutline().GetBoundingRect();
    const KV::CSize minimum = separator->GetMinSize();
    if (separator->GetDirection() == SD_Vertical) {
        rect.right = rect.left + minimum.cx;
    } else {
        rect.bottom = rect.top + minimum.cy;
    }
    separator->GetLayout()->ClampRect(&rect, minimum);
    separator->SetRegionRect(rect);
    Invalidate();
}

void CSeparatorPresentation::Refit(int)
{
    CSeparatorBlock* separator = GetKindBlock();
    CRect rect = separator->GetBoundingRect();
    // The longer side gives the direction; a square counts as horizontal.
    int direction = rect.Width() < rect.Height() ? SD_Vertical : SD_Horizontal;
    // The high bit of GetKeyState's result tells that the key is down.
    if ((GetKeyState(VK_SHIFT) & 0x8000) != 0) {
        direction = direction == SD_Vertical ? SD_Horizontal : SD_Vertical;
        // The sides are swapped together with the direction, so the line keeps its length: (10,
        // 10, 110, 30) becomes (10, 10, 30, 110).
        rect = CRect(rect.left, rect.top, rect.left + rect.Height(), rect.top + rect.Width());
    }
    // The direction has to be set before FitToContent, which reads it to choose the side to
    // shrink.
    separator->SetDirection(direction);
    separator->SetRegionRect(rect);
    FitToContent(false, 0);
    Invalidate();
}
