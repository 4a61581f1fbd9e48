// The page view's zoom, scrolling and grid snapping.
#include "Layout/BoxPageView.h"

#include "Form/Block.h"
#include "Layout/BoxPresentation.h"
#include "Layout/BoxPresentations.h"
#include "kv/Errors.h"
#include "wex/PrintContext.h"

#include <algorithm>
#include <cstdint>

namespace {

// Keeps the resizing a fit zoom causes from fitting again.
bool fittingZoom = false;

// Device pixels left free on each side of the page in preview. The fit, scroll range and centring
// code all use it, and the 20 in GetTotalSize is twice this value, so the two have to change
// together.
constexpr int FitMargin = 10;

} // namespace

// Grid rounding -----------------------------------------------------------------------

int CBoxPageView::RoundDownToGrid(int value, int step)
{
    // Integer division in C++ drops the fraction toward zero, which for a negative value is
    // upward. The extra decrement turns it into a true floor: -130 with step 100 gives quotient
    // -1, then -2, so -200. The step must not be zero, and the 64-bit type keeps the product from
    // overflowing before the cast.
    const long long v = value;
    long long q = v / step;
    if (v % step != 0 && v < 0) {
        --q;
    }
    return static_cast<int>(q * step);
}

int CBoxPageView::RoundUpToGrid(int value, int step)
{
    // A value already on the grid is its own floor and is returned unchanged; adding a step there
    // would move it one line too far. 130 with step 100 goes to 100 and then 200, and -130 goes to
    // -200 and then -100.
    const int down = RoundDownToGrid(value, step);
    return down == value ? value : static_cast<int>(static_cast<long long>(down) + step);
}

int CBoxPageView::RoundToNearestGrid(int value, int step)
{
    // With step 100, 160 lies 60 above 100 and 40 below 200, so it becomes 200. A tie such as 150
    // gives 100 and -150 gives -100, which makes rounding symmetric about zero. On a grid line
    // both candidates are the same.
    const long long down = RoundDownToGrid(value, step);
    const long long up = down == value ? down : down + step;
    const long long toDown = value - down;
    const long long toUp = up - value;
    if (toDown < toUp) {
        return static_cast<int>(down);
    }
    if (toUp < toDown) {
        return static_cast<int>(up);
    }
    // Exactly halfway: the multiple nearer to zero.
    return static_cast<int>(std::llabs(down) <= std::llabs(up) ? down : up);
}

// Settings ---------------------------------------------------------------------------

bool CBoxPageView::IsSnapToGridOn() const
{
    // The settings are fetched again on each call and not kept in the view, so a changed option
    // takes effect at the next query.
    return GetPageViewSettings().hasGrid;
}

bool CBoxPageView::IsGridVisible() const
{
    return GetPageViewSettings().isGridVisible;
}

int CBoxPageView::GetGridStepX() const
{
    return GetPageViewSettings().gridWidth;
}

int CBoxPageView::GetGridStepY() const
{
    return GetPageViewSettings().gridHeight;
}

bool CBoxPageView::IsAlignRulerSnapOn() const
{
    // Snapping to align rulers needs them to be shown as well as switched to snap. Both flags come
    // from one copy of the settings, so they belong to the same moment.
    const CPageViewSettings settings = GetPageViewSettings();
    return settings.showAlignRulers && settings.autoSnapRulerToBlocks;
}

// Snapping ---------------------------------------------------------------------------

KV::CPoint CBoxPageView::SnapToGrid(const KV::CPoint& point) const
{
    // Grid steps are in hundredths of a millimetre, so the point is rounded in metric units and
    // converted back. Whether the grid is on is left to the caller to test.
    KV::CPoint metric = point;
    LayoutToMetricPoint(metric);
    const int stepX = GetGridStepX();
    const int stepY = GetGridStepY();
    // A step of zero or less leaves that axis unrounded, which also keeps the division in
    // RoundDownToGrid away from zero.
    if (stepX > 0) {
        metric.x = RoundToNearestGrid(metric.x, stepX);
    }
    if (stepY > 0) {
        metric.y = RoundToNearestGrid(metric.y, stepY);
    }
    MetricToLayoutPoint(metric);
    return metric;
}

KV::CPoint CBoxPageView::SnapOrClampIntoRect(const KV::CRect& area, const KV::CPoint& point) const
{
    KV::CRect rect = area;
    rect.NormalizeRect();
    // Without the grid the far edge is exclusive, so the last allowed coordinate is one less. The
    // std::max keeps the upper bound from falling below the lower one in an empty rectangle, which
    // std::clamp does not allow.
    if (!IsSnapToGridOn()) {
        return KV::CPoint(std::clamp(point.x, rect.left, std::max(rect.left, rect.right - 1)),
            std::clamp(point.y, rect.top, std::max(rect.top, rect.bottom - 1)));
    }
    LayoutToMetricRect(rect);
    KV::CPoint metric = point;
    LayoutToMetricPoint(metric);
    auto axis = [](int value, int nearEdge, int farEdge, int step) {
        KV_ASSERT(step > 0);
        // The limits are moved inward to grid lines first, so the clamped result is both on the
        // grid and inside the area. With edges 130 and 470 and step 100 the limits are 200 and
        // 400; a value of 460 rounds to 500 and is brought back to 400. The area must therefore
        // contain at least one grid line on each axis, and the step must be positive.
        const int lo = RoundUpToGrid(nearEdge, step);
        const int hi = RoundDownToGrid(farEdge, step);
        KV_ASSERT(hi >= lo);
        return std::clamp(RoundToNearestGrid(value, step), lo, hi);
    };
    metric.x = axis(metric.x, rect.left, rect.right, GetGridStepX());
    metric.y = axis(metric.y, rect.top, rect.bottom, GetGridStepY());
    MetricToLayoutPoint(metric);
    return metric;
}

KV::CPoint CBoxPageView::ClampToPage(const KV::CPoint& point) const
{
    // Follows the grid setting, unlike ClampPointToPage, which keeps the point inside the page but
    // ignores the grid.
    return SnapOrClampIntoRect(GetPageRect(), point);
}

KV::CPoint CBoxPageView::ClampPointToPage(const KV::CPoint& point) const
{
    // The page's right and bottom edges are exclusive: on a page from 0 to 2100 an x of 2500
    // becomes 2099.
    const KV::CRect page = GetPageRect();
    return KV::CPoint(std::clamp(point.x, page.left, std::max(page.left, page.right - 1)),
        std::clamp(point.y, page.top, std::max(page.top, page.bottom - 1)));
}

KV::CRect CBoxPageView::SnapRectToPage(const KV::CRect& area, bool clamp) const
{
    KV::CRect rect = area;
    // Clamping comes before snapping, so a clamped edge still moves to its nearest grid line
    // afterwards.
    if (clamp) {
        const KV::CRect page = GetPageRect();
        rect.left = std::max(rect.left, 0);
        rect.top = std::max(rect.top, 0);
        rect.right = std::min(rect.right, page.right - 1);
        rect.bottom = std::min(rect.bottom, page.bottom - 1);
    }
    if (IsSnapToGridOn()) {
        // The two corners are snapped independently, so the width and height may change by up to a
        // step. NormalizeRect comes last because the area may arrive with its edges reversed.
        const KV::CPoint topLeft = SnapToGrid(KV::CPoint(rect.left, rect.top));
        const KV::CPoint bottomRight = SnapToGrid(KV::CPoint(rect.right, rect.bottom));
        rect = KV::CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    }
    rect.NormalizeRect();
    return rect;
}

// Zoom -------------------------------------------------------------------------------

KV::rational CBoxPageView::CalcBaseScale(int dpiX, int dpiY) const
{
    // This scale is what 100 percent means: device pixels per layout dot, from the finer of the
    // two screen axes. At 96 dpi and a layout resolution of 300 it is 96/300, or 8/25. It needs a
    // page, since the resolution comes from the layout.
    KV_ASSERT(HasPage());
    return KV::rational::make(std::max(dpiX, dpiY), GetLayout()->GetResolution());
}

void CBoxPageView::UpdateBaseScale()
{
    // UpdateZoomLimits derives its range from this value, so the limits have to be recalculated
    // after the base scale changes.
    baseScale = CalcBaseScale(ScreenDpi, ScreenDpi);
}

void CBoxPageView::UpdateZoomLimits()
{
    // The range runs from 25 to 800 percent of the base scale, and a large page lowers the top.
    // The integer division rounds down, so neither side of the page exceeds 32512 pixels at the
    // limit. A page of 2480 by 3508 dots gives min(13, 9) = 9, well above 8 * 8/25 = 2.56, while a
    // side of 20000 dots caps the zoom at 1.
    minZoom = baseScale * KV::rational(25, 100);
    maxZoom = baseScale * 8;
    if (HasPage()) {
        const KV::CSize size = GetLayout()->GetSize();
        const KV::rational pageLimit(std::min(32512 / std::max(1, size.cx), 32512 / std::max(1, size.cy)));
        maxZoom = std::min(maxZoom, pageLimit);
    }
    KV_ASSERT(minZoom < maxZoom);
}

KV::rational CBoxPageView::ClampZoom(const KV::rational& value) const
{
    // std::clamp has undefined behaviour when its bounds are reversed, so the limits must have
    // been set by UpdateZoomLimits first.
    KV_ASSERT(minZoom < maxZoom);
    return std::clamp(value, minZoom, maxZoom);
}

KV::rational CBoxPageView::ExchangeZoom(const KV::rational& value)
{
    // Swaps in a zoom as given, without clamping it or touching the scroll range. The old value is
    // returned so that a caller can put it back with a second call. The printable area is kept in
    // device pixels and so depends on the zoom.
    const KV::rational previous = zoom;
    zoom = value;
    SetZoom(value);
    if (preview) {
        recalcPrintableArea();
    }
    return previous;
}

KV::rational CBoxPageView::CalcFitZoom(int type) const
{
    KV::CRect area = clientRect();
    if (preview) {
        area.DeflateRect(FitMargin, FitMargin);
    }
    // With no window area or no page there is nothing to fit to, and the current zoom is handed
    // back unchanged.
    if (area.IsRectEmpty() || !HasPage()) {
        return zoom;
    }
    const KV::CSize page = GetLayout()->GetSize();
    // Each ratio is the zoom at which one side of the page just fills the window. For a window of
    // 1000 by 800 and a page of 2480 by 3508 they are about 0.40 and 0.23; fitting the whole page
    // takes the smaller one so that neither side overflows.
    const KV::rational width = KV::rational::make(std::max(1, area.Width()), std::max(1, page.cx));
    const KV::rational height = KV::rational::make(std::max(1, area.Height()), std::max(1, page.cy));
    switch (type) {
    case ZM_FitWidth:
        return ClampZoom(width);
    case ZM_FitHeight:
        return ClampZoom(height);
    case ZM_FitPage:
        return ClampZoom(std::min(width, height));
    default:
        KV_ASSERT(false);
        return zoom;
    }
}

void CBoxPageView::ApplyFitZoom(int type)
{
    KV_ASSERT(type != 0);
    // A window without an area keeps its zoom; the fit has to be applied again once it has a size.
    if (clientRect().IsRectEmpty()) {
        return;
    }
    // The order matters: the page rectangle below is converted with the new zoom, and the scroll
    // range must match that zoom before an offset is set.
    zoom = CalcFitZoom(type);
    SetZoom(zoom);
    UpdateScrollSizes();
    KV::CRect page = GetPageRect();
    LayoutToDeviceRect(page);
    if (preview) {
        page.InflateRect(FitMargin, FitMargin);
    }
    const KV::CRect visible = visibleDeviceRect();
    KV::CRect both;
    both.IntersectRect(page, visible);
    // The intersection equals the page rectangle only if the page, with its preview margin, is
    // wholly in view. Otherwise the view scrolls to its top-left corner.
    if (both != page) {
        SetScrollOffset(POINT{page.left, page.top}, true);
    }
    Invalidate(true);
}

void CBoxPageView::RecalcZoom()
{
    OnZoomChanged();
    // One-to-one forces a zoom of exactly 1, one layout dot per device pixel, and skips the
    // limits. Percent keeps the zoom its caller has already set. Other modes are treated as fits
    // and computed from the window.
    switch (zoomMode) {
    case ZM_OneToOne:
        zoom = KV::rational(1);
        SetZoom(zoom);
        [[fallthrough]];
    case ZM_Percent:
        UpdateScrollSizes();
        if (GetSafeHwnd() != nullptr) {
            Invalidate(true);
        }
        break;
    default:
        if (!fittingZoom) {
            fittingZoom = true;
            try {
                ApplyFitZoom(zoomMode);
            } catch (...) {
                // The flag is shared by the page views of the whole program, so leaving it set
                // after an exception would stop later fits in all of them.
                fittingZoom = false;
                throw;
            }
            fittingZoom = false;
        }
        break;
    }
}

void CBoxPageView::SetZoomMode(const CZoomModeValue& value)
{
    // The visible area is noted in layout dots while the old zoom still applies. After the change
    // it is converted with the new zoom and scrolled back into view.
    const KV::CRect seen = clientRectInLayout();
    const int previous = zoomMode;
    zoomMode = value.mode;
    if (value.mode == ZM_OneToOne) {
        zoom = KV::rational(1);
        SetZoom(zoom);
    } else if (value.mode >= ZM_FitWidth && value.mode <= ZM_FitPage) {
        // Choosing the fit mode already in force changes nothing, so the scroll position is left
        // alone.
        if (value.mode == previous) {
            return;
        }
    } else {
        // The percentage is relative to the base scale: 150 percent of 8/25 is 12/25. The result
        // is clamped, so a request outside the limits ends at the nearest one.
        const KV::rational wanted = ClampZoom(baseScale * KV::rational::make(value.percent, 100));
        const KV::rational old = zoom;
        zoom = wanted;
        SetZoom(zoom);
        OnZoomChanged();
        if (wanted == old) {
            return;
        }
    }
    RecalcZoom();
    KV::CRect device = seen;
    LayoutToDeviceRect(device);
    EnsureVisible(device);
}

void CBoxPageView::ZoomStep(int direction)
{
    // Passes the middle of the window as the point to hold still.
    const KV::CRect client = clientRect();
    ZoomStepAt(direction, KV::CPoint((client.left + client.right) / 2, (client.top + client.bottom) / 2));
}

void CBoxPageView::ZoomStepAt(int direction, const KV::CPoint& clientPoint)
{
    KV_ASSERT(direction == 0 || direction == 1);
    // Direction 0 doubles the zoom and 1 halves it. At a limit the clamped result equals the
    // present zoom, and the view neither scrolls nor leaves its mode.
    const KV::rational wanted = ClampZoom(direction == 0 ? zoom * 2 : zoom / KV::rational(2));
    if (wanted != zoom) {
        const KV::rational old = zoom;
        // The old scroll position and preview offsets must be read here, because RecalcZoom
        // changes the scroll range and the offsets follow the zoom.
        const KV::CPoint scroll = GetScrollPosition();
        // In preview the current page stands at its place in the column of
        // pages, which moves with the zoom, a margin from the column's edge
        // or centred when it is smaller than the window.
        const KV::CSize origin = GetPreviewOffset();
        const KV::CSize centring = preview ? GetPreviewCentringOffset(old) : KV::CSize(0, 0);
        zoom = wanted;
        SetZoom(zoom);
        // The mode is switched before RecalcZoom, which in a fit or one-to-one mode would replace
        // the new zoom with its own.
        zoomMode = ZM_Percent;
        RecalcZoom();
        // Scrolling the old area "into view" moved whatever was shown off
        // the screen (in preview, sideways by the page's margin and to the
        // page's top): the point under clientPoint is kept instead, computed
        // on the exact scales so that it stays within a pixel. A page
        // smaller than the window stays centred.
        const KV::CSize now = GetPreviewOffset();
        const KV::CSize centred = preview ? GetPreviewCentringOffset(wanted) : KV::CSize(0, 0);
        // The lambda finds the page pixel under the point, scales it and subtracts the point
        // again. Outside preview, with scroll 100, point 300 and ratio 2, that is (100 + 300) * 2
        // - 300 = 500; page pixel 800 then lies at 300 in the window, where 400 was before.
        const KV::rational ratio = wanted / old;
        auto keep = [&](int position, int at, int before, int after) {
            return (KV::rational(position + at - before) * ratio).Round() + after - at;
        };
        SetScrollOffset(POINT{now.cx + keep(scroll.x - origin.cx, clientPoint.x, centring.cx, centred.cx),
                            now.cy + keep(scroll.y - origin.cy, clientPoint.y, centring.cy, centred.cy)},
            true);
    }
    if (preview) {
        recalcPrintableArea();
    }
}

// Scrolling --------------------------------------------------------------------------

KV::CRect CBoxPageView::clientRect() const
{
    // Before the window exists the result is empty, which the zoom and scroll methods test for to
    // skip their work.
    if (GetSafeHwnd() == nullptr) {
        return KV::CRect();
    }
    const RECT client = GetClientRect();
    return KV::CRect(client.left, client.top, client.right, client.bottom);
}

KV::CRect CBoxPageView::clientRectInLayout() const
{
    KV::CRect rect = clientRect();
    // Conversion to layout dots is done only with a page; otherwise the client rectangle is
    // returned in pixels.
    if (HasPage()) {
        ViewToLayoutRect(rect);
    }
    return rect;
}

KV::CRect CBoxPageView::visibleDeviceRect() const
{
    // Device coordinates count from the start of the scrolled area, so the window's own rectangle
    // is shifted by the scroll position: 0 to 800 scrolled by 500 shows 500 to 1300.
    KV::CRect rect = clientRect();
    const KV::CPoint scroll = GetScrollPosition();
    rect.OffsetRect(scroll.x, scroll.y);
    return rect;
}

void CBoxPageView::UpdateScrollSizes()
{
    // GetTotalSize converts layout dots to pixels, so the current zoom has to be in force before
    // it is called.
    SetZoom(zoom);
    if (clientRect().IsRectEmpty()) {
        return;
    }
    KV::CSize total = GetTotalSize();
    // A fitted page produces no scroll bar for its fitted side.
    if (zoomMode == ZM_FitWidth && total.cx > 0) {
        --total.cx;
    }
    if (zoomMode == ZM_FitHeight && total.cy > 0) {
        --total.cy;
    }
    const KV::CSize line = GetLineSize();
    SetScrollLineSize(SIZE{line.cx, line.cy});
    SetScrollTotalSize(SIZE{total.cx, total.cy});
}

KV::CSize CBoxPageView::GetTotalSize() const
{
    if (!HasPage()) {
        return KV::CSize(0, 0);
    }
    KV::CRect extent = GetPageRect();
    // Blocks may lie outside the page: the area reaches them too.
    if (presentations != nullptr) {
        for (int i = 0; i < presentations->GetCount(); ++i) {
            if (auto* block = dynamic_cast<CShellBlock*>(presentations->GetAt(i)->GetBlock())) {
                extent.UnionRect(extent, block->GetBoundingRect());
            }
        }
    }
    LayoutToDeviceRect(extent);
    if (preview) {
        const KV::CRect client = clientRect();
        auto widen = [](int extentSize, int clientSize) {
            // Centres a small extent by filling the rest of the window. An extent of 600 in a
            // window of 1000 gets 200 on each side, a total of 1000 and nothing to scroll. At 990
            // there is no room for both margins, so it gets 10 on each side and scrolls over 1010.
            return extentSize + 20 < clientSize ? (clientSize - extentSize) / 2 : FitMargin;
        };
        extent.InflateRect(widen(extent.Width(), client.Width()), widen(extent.Height(), client.Height()));
    }
    return KV::CSize(extent.Width(), extent.Height());
}

KV::CSize CBoxPageView::GetLineSize() const
{
    const KV::CRect client = clientRect();
    if (client.IsRectEmpty()) {
        return KV::CSize(1, 1);
    }
    // A scroll line is a twentieth of the window, 40 pixels for a height of 800, and at least one
    // pixel so that a tiny window still moves.
    return KV::CSize(std::max(1, client.Width() / 20), std::max(1, client.Height() / 20));
}

KV::CPoint CBoxPageView::scrollOffsetFor(const KV::CRect& rect) const
{
    const KV::CRect visible = visibleDeviceRect();
    auto axis = [](int nearEdge, int farEdge, int visibleNear, int visibleFar) {
        int offset = 0;
        // The near edge is tested last and so wins when the box is larger than the window. With
        // 500 to 1300 visible and a box from 100 to 2000, the far edge asks for 700 but the result
        // is -400, showing the start of the box.
        if (farEdge > visibleFar) {
            offset = farEdge - visibleFar;
        }
        if (nearEdge < visibleNear) {
            offset = nearEdge - visibleNear;
        }
        return offset;
    };
    return KV::CPoint(axis(rect.left, rect.right, visible.left, visible.right),
        axis(rect.top, rect.bottom, visible.top, visible.bottom));
}

void CBoxPageView::EnsureVisible(const KV::CRect& deviceRect)
{
    // Expects device coordinates that include the scroll position, as visibleDeviceRect gives. A
    // rectangle already in view causes no scrolling.
    const KV::CPoint offset = scrollOffsetFor(deviceRect);
    if (offset.x != 0 || offset.y != 0) {
        Scroll(offset.x, offset.y, true);
    }
}

void CBoxPageView::ScrollIntoView(const KV::CArray<CBoxPresentation*>& list)
{
    if (list.Size() == 0) {
        return;
    }
    std::vector<KV::CPoint> offsets;
    KV::CRect all;
    for (int i = 0; i < list.Size(); ++i) {
        // The list must hold non-null presentations whose blocks are shell blocks.
        KV_ASSERT(list[i] != nullptr);
        auto* block = dynamic_cast<CShellBlock*>(list[i]->GetBlock());
        KV_ASSERT(block != nullptr);
        KV::CRect box = block->GetBoundingRect();
        LayoutToDeviceRect(box);
        offsets.push_back(scrollOffsetFor(box));
        // The union starts from the first box, because the empty rectangle at the origin would
        // otherwise stretch it to the page's corner.
        all = i == 0 ? box : KV::CRect(std::min(all.left, box.left), std::min(all.top, box.top),
                                 std::max(all.right, box.right), std::max(all.bottom, box.bottom));
    }
    const KV::CRect visible = visibleDeviceRect();
    // Boxes that cannot all be in view on an axis bring the first box into
    // view there and leave it there: scrolling to the farthest box would hide
    // the first, which the next call would scroll back to, and every step of
    // a large selection with the arrow keys would make the view jump.
    auto pick = [&](int KV::CPoint::*coordinate, int span, int room) {
        int largest = 0;
        int smallest = 0;
        for (const KV::CPoint& offset : offsets) {
            largest = std::max(largest, offset.*coordinate);
            smallest = std::min(smallest, offset.*coordinate);
        }
        // When all boxes fit together and pull one way, the largest pull brings in every one. With
        // 0 to 1000 visible and boxes at 900 to 1100 and 1200 to 1300 the offsets are 100 and 300,
        // and 300 shows both.
        if (span <= room) {
            if (largest > 0 && smallest == 0) {
                return largest;
            }
            if (smallest < 0 && largest == 0) {
                return smallest;
            }
        }
        return offsets.front().*coordinate;
    };
    const int dx = pick(&KV::CPoint::x, all.Width(), visible.Width());
    const int dy = pick(&KV::CPoint::y, all.Height(), visible.Height());
    if (dx != 0 || dy != 0) {
        Scroll(dx, dy, true);
    }
}

void CBoxPageView::SetWindowScrollPosition(const KV::CPoint& position)
{
    SetScrollOffset(POINT{position.x, position.y}, true);
    if (GetSafeHwnd() != nullptr) {
        Invalidate(true);
    }
}

KV::CSize CBoxPageView::GetPreviewCentringOffset(const KV::rational& value) const
{
    if (!HasPage()) {
        return KV::CSize(0, 0);
    }
    const KV::CSize page = GetLayout()->GetSize();
    // Works from the zoom passed in, not the current one, so ZoomStepAt can ask for the offsets
    // before and after a step. A page 2480 dots wide at 1/4 is 620 pixels, and in a window of 1000
    // it starts at 190.
    const int width = ScaleToDevice(page.cx, value);
    const int height = ScaleToDevice(page.cy, value);
    const KV::CRect client = clientRect();
    return KV::CSize(width < client.Width() ? (client.Width() - width) / 2 : FitMargin,
        height < client.Height() ? (client.Height() - height) / 2 : FitMargin);
}

void CBoxPageView::recalcPrintableArea()
{
    WEX::CPrinterMetrics printer;
    ILayout* page = GetLayout();
    if (page == nullptr || !WEX::GetDefaultPrinterMetrics(printer) || printer.dpiX <= 0 || printer.dpiY <= 0) {
        // Without a printer the window itself is the sheet.
        printableArea = clientRect();
        return;
    }
    // The sheet in layout dots, less the printer's unprintable border on
    // every side; 64 bits, since sheet pixels times the resolution can pass
    // the range of an int.
    const std::int64_t resolution = page->GetResolution();
    const auto toDots = [resolution](int pixels, int dpi) {
        // Printer pixels become layout dots through the printer's own dpi: 4960 pixels at 600 dpi
        // with a resolution of 300 are 2480 dots. The two axes may differ in dpi, so each is
        // converted with its own.
        return static_cast<int>(static_cast<std::int64_t>(pixels) * resolution / dpi);
    };
    KV::CRect area(0, 0, toDots(printer.physicalSize.cx, printer.dpiX), toDots(printer.physicalSize.cy, printer.dpiY));
    const int marginX = toDots(printer.physicalOffset.x, printer.dpiX);
    const int marginY = toDots(printer.physicalOffset.y, printer.dpiY);
    area = KV::CRect(area.left + marginX, area.top + marginY, area.right - marginX, area.bottom - marginY);
    // The conversion uses the current zoom, so the stored area is out of date after a zoom change
    // until this method runs again.
    LayoutToDeviceRect(area);
    printableArea = area;
}
