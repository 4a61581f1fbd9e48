// The coordinate converters of the page view.
#include "Layout/CoordConverters.h"

#include "Form/Layout.h"
#include "kv/Errors.h"

#include <cstdint>
#include <limits>

namespace {

// Converts values, points, sizes, rectangles and regions in place between four spaces: layout
// dots, device units, metric units and view coordinates. Layout is the hub: the zoom ratio links
// it to device, the page's own conversion links it to metric, and subtracting the scroll position
// turns device into view. Longer routes chain these steps, so view to layout passes through device
// and device to metric passes through layout. Point, size and rectangle forms reduce to the
// single-value form, which keeps the rounding the same for them. At the end stand an
// outward-rounding scale for rectangles and a scope that swaps a converter's zoom and puts it
// back.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t quotient = a / b;
    // C++ division truncates towards zero, so a quotient with a remainder and operands of opposite
    // sign is one too high: -7 / 2 gives -3 and becomes -4.
    return (a % b != 0 && (a < 0) != (b < 0)) ? quotient - 1 : quotient;
}

// p / q rounded to nearest, halves towards plus infinity, for a positive q;
// clamped to the int range so that a far-off value cannot wrap.
int roundedQuotient(std::int64_t p, std::int64_t q)
{
    // Adding half the divisor before flooring makes the rounding direction the same on both sides
    // of zero: 3/2 gives 2 and -3/2 gives -1. With truncation, coordinates around zero would round
    // unevenly.
    const std::int64_t result = floorDiv(p + q / 2, q);
    if (result > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (result < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(result);
}

// The callback must take its argument by reference, since the edges are changed in place. Each
// edge is converted by itself, not as origin plus width, so rectangles that share an edge still
// share it afterwards. Widths may vary for that: at zoom 1/2, 0..1 becomes 0..1 but 1..2 becomes
// 1..1.
template <class F>
void eachCoordinate(KV::CRect& rect, F convert)
{
    convert(rect.left);
    convert(rect.top);
    convert(rect.right);
    convert(rect.bottom);
}

} // namespace

// Device -----------------------------------------------------------------------------

int CDeviceCoordConverter::ScaleToDevice(int value, const KV::rational& zoom)
{
    // Widened before the multiplication, so the product is formed in 64 bits and only the final
    // quotient is clamped to int.
    return roundedQuotient(static_cast<std::int64_t>(value) * zoom.Numerator(), zoom.Denominator());
}

// Multiplies by the inverted zoom. Rounding makes a round trip inexact when zoomed out: at zoom
// 1/2, layout 3 goes to device 2, which comes back as 4.
int CDeviceCoordConverter::ScaleFromDevice(int value, const KV::rational& zoom)
{
    // A zero zoom has no inverse; returning 0 avoids dividing by zero.
    if (zoom.Numerator() == 0) {
        return 0;
    }
    std::int64_t p = static_cast<std::int64_t>(value) * zoom.Denominator();
    std::int64_t q = zoom.Numerator();
    // The numerator becomes the divisor here, and roundedQuotient needs a positive one. Negating
    // both parts leaves the ratio unchanged.
    if (q < 0) {
        p = -p;
        q = -q;
    }
    return roundedQuotient(p, q);
}

void CDeviceCoordConverter::LayoutToDeviceValue(int& value) const
{
    value = ScaleToDevice(value, zoom);
}

void CDeviceCoordConverter::LayoutToDevicePoint(KV::CPoint& point) const
{
    LayoutToDeviceValue(point.x);
    LayoutToDeviceValue(point.y);
}

// Scales the extents alone, so the result can differ by a unit from the size of a converted
// rectangle, whose edges are rounded separately.
void CDeviceCoordConverter::LayoutToDeviceSize(KV::CSize& size) const
{
    LayoutToDeviceValue(size.cx);
    LayoutToDeviceValue(size.cy);
}

void CDeviceCoordConverter::LayoutToDeviceRect(KV::CRect& rect) const
{
    eachCoordinate(rect, [this](int& v) { LayoutToDeviceValue(v); });
}

void CDeviceCoordConverter::LayoutToDeviceRects(CRegion& rects) const
{
    for (int i = 0; i < rects.Size(); ++i) {
        LayoutToDeviceRect(rects[i]);
    }
}

void CDeviceCoordConverter::DeviceToLayoutValue(int& value) const
{
    value = ScaleFromDevice(value, zoom);
}

void CDeviceCoordConverter::DeviceToLayoutPoint(KV::CPoint& point) const
{
    DeviceToLayoutValue(point.x);
    DeviceToLayoutValue(point.y);
}

void CDeviceCoordConverter::DeviceToLayoutSize(KV::CSize& size) const
{
    DeviceToLayoutValue(size.cx);
    DeviceToLayoutValue(size.cy);
}

void CDeviceCoordConverter::DeviceToLayoutRect(KV::CRect& rect) const
{
    eachCoordinate(rect, [this](int& v) { DeviceToLayoutValue(v); });
}

void CDeviceCoordConverter::DeviceToLayoutRects(CRegion& rects) const
{
    for (int i = 0; i < rects.Size(); ++i) {
        DeviceToLayoutRect(rects[i]);
    }
}

// Layout ------------------------------------------------------------------------------

const ILayout& CLayoutCoordConverter::requirePage() const
{
    KV_ASSERT(page);
    return *page;
}

void CLayoutCoordConverter::LayoutToMetricValue(int& value) const
{
    value = requirePage().DotsToMetric(value);
}

void CLayoutCoordConverter::LayoutToMetricPoint(KV::CPoint& point) const
{
    LayoutToMetricValue(point.x);
    LayoutToMetricValue(point.y);
}

void CLayoutCoordConverter::LayoutToMetricSize(KV::CSize& size) const
{
    LayoutToMetricValue(size.cx);
    LayoutToMetricValue(size.cy);
}

void CLayoutCoordConverter::LayoutToMetricRect(KV::CRect& rect) const
{
    eachCoordinate(rect, [this](int& v) { LayoutToMetricValue(v); });
}

void CLayoutCoordConverter::LayoutToMetricRects(CRegion& rects) const
{
    for (int i = 0; i < rects.Size(); ++i) {
        LayoutToMetricRect(rects[i]);
    }
}

void CLayoutCoordConverter::MetricToLayoutValue(int& value) const
{
    value = requirePage().MetricToDots(value);
}

void CLayoutCoordConverter::MetricToLayoutPoint(KV::CPoint& point) const
{
    MetricToLayoutValue(point.x);
    MetricToLayoutValue(point.y);
}

void CLayoutCoordConverter::MetricToLayoutSize(KV::CSize& size) const
{
    MetricToLayoutValue(size.cx);
    MetricToLayoutValue(size.cy);
}

void CLayoutCoordConverter::MetricToLayoutRect(KV::CRect& rect) const
{
    eachCoordinate(rect, [this](int& v) { MetricToLayoutValue(v); });
}

void CLayoutCoordConverter::MetricToLayoutRects(CRegion& rects) const
{
    for (int i = 0; i < rects.Size(); ++i) {
        MetricToLayoutRect(rects[i]);
    }
}

// View --------------------------------------------------------------------------------

CViewCoordConverter::CViewCoordConverter(IScrolledWindow* scrolledWindow) : window(scrolledWindow)
{
    KV_ASSERT(window != nullptr);
}

// With the window scrolled down by 100, device y 250 appears at view y 150.
void CViewCoordConverter::DeviceToViewPoint(KV::CPoint& point) const
{
    point = point - window->GetScrollPosition();
}

void CViewCoordConverter::DeviceToViewRect(KV::CRect& rect) const
{
    rect.OffsetRect(-window->GetScrollPosition());
}

void CViewCoordConverter::DeviceToViewRects(CRegion& rects) const
{
    // Read once, so all rectangles of the region move by the same offset.
    const KV::CPoint offset = -window->GetScrollPosition();
    for (int i = 0; i < rects.Size(); ++i) {
        rects[i].OffsetRect(offset);
    }
}

void CViewCoordConverter::ViewToDevicePoint(KV::CPoint& point) const
{
    point = point + window->GetScrollPosition();
}

void CViewCoordConverter::ViewToDeviceRect(KV::CRect& rect) const
{
    rect.OffsetRect(window->GetScrollPosition());
}

void CViewCoordConverter::ViewToDeviceRects(CRegion& rects) const
{
    const KV::CPoint offset = window->GetScrollPosition();
    for (int i = 0; i < rects.Size(); ++i) {
        rects[i].OffsetRect(offset);
    }
}

// Zoom comes first because the scroll position is in device units. At zoom 2 and scroll 100,
// layout 80 becomes 160, then 60; scrolling first would give -40.
void CViewCoordConverter::LayoutToViewPoint(KV::CPoint& point) const
{
    LayoutToDevicePoint(point);
    DeviceToViewPoint(point);
}

void CViewCoordConverter::LayoutToViewRect(KV::CRect& rect) const
{
    LayoutToDeviceRect(rect);
    DeviceToViewRect(rect);
}

void CViewCoordConverter::LayoutToViewRects(CRegion& rects) const
{
    LayoutToDeviceRects(rects);
    DeviceToViewRects(rects);
}

// Undoes LayoutToViewPoint in reverse order: at zoom 2 and scroll 100, view 60 becomes device 160,
// then layout 80.
void CViewCoordConverter::ViewToLayoutPoint(KV::CPoint& point) const
{
    ViewToDevicePoint(point);
    DeviceToLayoutPoint(point);
}

void CViewCoordConverter::ViewToLayoutRect(KV::CRect& rect) const
{
    ViewToDeviceRect(rect);
    DeviceToLayoutRect(rect);
}

void CViewCoordConverter::ViewToLayoutRects(CRegion& rects) const
{
    ViewToDeviceRects(rects);
    DeviceToLayoutRects(rects);
}

// The value is rounded to a whole layout dot on the way, so neighbouring device positions can give
// the same metric value: at zoom 2, device 3 and 4 both become dot 2.
void CViewCoordConverter::DeviceToMetricValue(int& value) const
{
    DeviceToLayoutValue(value);
    LayoutToMetricValue(value);
}

void CViewCoordConverter::DeviceToMetricPoint(KV::CPoint& point) const
{
    DeviceToLayoutPoint(point);
    LayoutToMetricPoint(point);
}

void CViewCoordConverter::DeviceToMetricRect(KV::CRect& rect) const
{
    DeviceToLayoutRect(rect);
    LayoutToMetricRect(rect);
}

void CViewCoordConverter::MetricToDeviceValue(int& value) const
{
    MetricToLayoutValue(value);
    LayoutToDeviceValue(value);
}

void CViewCoordConverter::MetricToDevicePoint(KV::CPoint& point) const
{
    MetricToLayoutPoint(point);
    LayoutToDevicePoint(point);
}

// Outward scaling and zoom scopes -------------------------------------------------------

KV::CRect ScaleRectOutward(const KV::CRect& rect, const KV::rational& scale)
{
    const std::int64_t p = scale.Numerator();
    const std::int64_t q = scale.Denominator();
    // Left and top round down while right and bottom round up, so for a positive scale the result
    // covers the whole scaled rectangle. At scale 1/2, edges 3 and 5 become 1 and 3, around the
    // exact 1.5 and 2.5.
    const auto down = [&](int v) { return static_cast<int>(floorDiv(v * p, q)); };
    // The ceiling is the negated floor of the negated product.
    const auto up = [&](int v) { return static_cast<int>(-floorDiv(-(v * p), q)); };
    return KV::CRect(down(rect.left), down(rect.top), up(rect.right), up(rect.bottom));
}

// The old zoom is saved in the initializer list, before the body sets the new one. Nested scopes
// on one converter must be restored innermost first, or an inner scope's zoom comes back last.
CZoomScope::CZoomScope(CDeviceCoordConverter& target, const KV::rational& zoom)
    : converter(target), saved(target.GetZoom())
{
    converter.SetZoom(zoom);
}

void CZoomScope::Restore()
{
    // Only the first call acts, so a repeated one cannot overwrite a zoom set on the converter in
    // the meantime.
    if (!restored) {
        restored = true;
        converter.SetZoom(saved);
    }
}
