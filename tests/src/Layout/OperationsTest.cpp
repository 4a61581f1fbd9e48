// The coordinate converters of the page view and the bases of its operations:
// rounding of zoomed values, the chain of spaces, the bounds of a drag, and
// the XOR feedback that a window shows from its next paint on.
#include "LayoutTestTools.h"

#include "Form/Layout.h"
#include "Layout/Operations.h"
#include "win/GdiQt.h"
#include "win/WinQtWindows.h"

#include "../../platform/win/WidgetTest.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

using KV::CPoint;
using KV::CRect;
using KV::rational;

namespace {

// Pins down the arithmetic between layout, device, view and metric units, then the drag and click
// bases that rest on it. The first tests use converters alone; one fixture then puts the view
// double over a page of a new form, and a second adds a real white window whose painted picture
// can be examined. Zoom, scroll and grid step are set on the double before the conversion or
// operation that depends on them.
TEST(DeviceCoordConverter, RoundsHalvesTowardsPlusInfinity)
{
    // Halves go up, not away from zero: 3 at 1/2 is 1.5 and gives 2, but -3 gives -1. Other values
    // go to the nearest, so -5 at 1/3 gives -2. The last product, 6000000000, does not fit an int
    // and is held at the largest one.
    const struct {
        int value;
        rational zoom;
        int device;
    } rows[] = {{3, rational(1, 2), 2}, {-3, rational(1, 2), -1}, {5, rational(1, 3), 2}, {-5, rational(1, 3), -2},
        {7, rational(3, 2), 11}, {-7, rational(3, 2), -10}, {2000000000, rational(3, 1), 2147483647}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.value << " at " << row.zoom.Numerator() << "/" << row.zoom.Denominator());
        CDeviceCoordConverter converter;
        converter.SetZoom(row.zoom);
        int value = row.value;
        converter.LayoutToDeviceValue(value);
        EXPECT_EQ(value, row.device);
    }
}

TEST(DeviceCoordConverter, DividesByTheZoomAndGivesZeroForAZeroNumerator)
{
    CDeviceCoordConverter converter;
    converter.SetZoom(rational(1, 3));
    // Dividing by 1/3 triples each edge. The bottom lies above the top and must stay so, which
    // shows that the rectangle is not normalized.
    CRect rect(1, 2, 10, -5);
    converter.DeviceToLayoutRect(rect);
    EXPECT_EQ(rect, CRect(3, 6, 30, -15));

    // With a zoom of zero there is nothing to divide by; every edge becomes zero instead.
    converter.SetZoom(rational(0));
    rect = CRect(10, 20, 30, 40);
    converter.DeviceToLayoutRect(rect);
    EXPECT_EQ(rect, CRect(0, 0, 0, 0));
    EXPECT_TRUE(rect.IsRectEmpty());
}

TEST(ZoomScope, RestoresTheZoomOnce)
{
    CDeviceCoordConverter converter;
    converter.SetZoom(rational(1, 4));
    {
        CZoomScope scope(converter, rational(2));
        EXPECT_EQ(converter.GetZoom(), rational(2));
        scope.Restore();
        EXPECT_EQ(converter.GetZoom(), rational(1, 4));
        // Changed after the early restore, so a second restore at the scope's end would show up as
        // 1/4.
        converter.SetZoom(rational(3));
    }
    EXPECT_EQ(converter.GetZoom(), rational(3)) << "the scope's end does not restore a second time";
}

TEST(ScaleRectOutward, CoversTheWholeScaledArea)
{
    // The left and top edges round down and the right and bottom up: (0.5, -0.5, 1.5, 2.5) becomes
    // (0, -1, 2, 3).
    EXPECT_EQ(ScaleRectOutward(CRect(1, -1, 3, 5), rational(1, 2)), CRect(0, -1, 2, 3));
    EXPECT_EQ(ScaleRectOutward(CRect(-3, 2, -1, 4), rational(2, 3)), CRect(-2, 1, 0, 3));
}

struct ViewFixture : formtest::FormFixture {
    ViewFixture()
    {
        // The form must be new before its first page can be given to the view.
        form.New();
        view.SetLayout(form.GetPage(0));
        page = form.GetPage(0);
    }
    ILayout* page = nullptr;
    layouttest::CViewDouble view;
};

TEST_F(ViewFixture, ViewConversionsChainLayoutDeviceAndScroll)
{
    view.SetZoom(rational(1, 2));
    view.scroll = CPoint(10, 20);
    CPoint point(100, 300);
    view.LayoutToViewPoint(point);
    // Zoom comes first, then scroll: (100, 300) halves to (50, 150), and taking off (10, 20)
    // leaves (40, 130).
    EXPECT_EQ(point, CPoint(40, 130));
    view.ViewToLayoutPoint(point);
    EXPECT_EQ(point, CPoint(100, 300));

    // 2540 hundredths of a millimetre are one inch: the page's resolution in dots.
    int value = 2540;
    view.MetricToDeviceValue(value);
    EXPECT_EQ(value, page->GetResolution() / 2);
    view.DeviceToMetricValue(value);
    EXPECT_EQ(value, 2540);
}

TEST(LayoutCoordConverter, WithoutAPageIsAnInternalError)
{
    CLayoutCoordConverter converter;
    int value = 10;
    // Metric values need a page's resolution, and this converter has been given no page.
    EXPECT_THROW(converter.LayoutToMetricValue(value), KV::CInternalException);
    EXPECT_THROW(CViewCoordConverter(nullptr), KV::CInternalException);
    EXPECT_THROW(CDragOperation(CPoint(), nullptr, 0), KV::CInternalException);
}

TEST_F(ViewFixture, ADragOnThePagesLastColumnCannotStartButItsPointReachesIt)
{
    const KV::CSize size = page->GetSize();
    // Columns run from 0 to cx - 1. A drag may not begin on the last one, but a running drag is
    // clamped to it, so cx + 50 becomes cx - 1 and -4 becomes 0.
    CDragOperation last(CPoint(size.cx - 1, 5), &view, 0);
    EXPECT_FALSE(last.CanStart());
    CDragOperation inside(CPoint(size.cx - 2, size.cy - 2), &view, 0);
    EXPECT_TRUE(inside.CanStart());
    inside.MoveTo(CPoint(size.cx + 50, size.cy + 7), 0);
    EXPECT_EQ(inside.GetCurrentPoint(), CPoint(size.cx - 1, size.cy - 1));
    inside.MoveTo(CPoint(-4, -9), 0);
    EXPECT_EQ(inside.GetCurrentPoint(), CPoint(0, 0));
}

TEST_F(ViewFixture, GridSnappingMovesTheBoundsToGridPoints)
{
    view.gridStep = 100;
    const KV::CSize size = page->GetSize();
    CDragOperation drag(CPoint(10, 10), &view, 0);
    const CRect bounds = drag.GetBounds();
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.right % 100, 0);
    // The nearest multiple of 100 is at most 50 away from the page's last column, on either side
    // of it.
    EXPECT_LE(std::abs(bounds.right - (size.cx - 1)), 50);
    EXPECT_EQ(drag.ClampPoint(CPoint(size.cx * 2, -3)), CPoint(bounds.right, 0));
}

TEST(ClickOperation, FinishEmptiesTheResult)
{
    // A click accepts a null view, unlike a drag, which throws.
    CClickOperation click(CPoint(1, 2), nullptr);
    KV::CArray<CBoxPresentation*> result;
    // A leftover entry, so that an empty result proves Finish cleared it.
    result.Add(nullptr);
    click.Finish(result);
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_TRUE(click.KeepsOnBlockChange());
    EXPECT_TRUE(click.AllowsDrag());
    EXPECT_EQ(click.GetCursor(), nullptr);
}

struct FeedbackFixture : ViewFixture {
    FeedbackFixture()
    {
        view.window = layouttest::MakeWhiteWindow(200, 150);
        ShowWindow(view.window, SW_SHOW);
    }
    // Runs before the base's members go, so the view is still there to name the window.
    ~FeedbackFixture() override { DestroyWindow(view.window); }
    QImage Grab() const { return WinQt::WidgetOf(view.window)->grab().toImage(); }
};

TEST_F(FeedbackFixture, FeedbackDrawnOnceShowsInTheNextPaintAndTwiceLeavesNoOverlay)
{
    view.SetZoom(rational(1, 2));
    view.scroll = CPoint(10, 10);
    // Layout (40, 40)-(200, 140) is device (20, 20)-(100, 70), view (10, 10)-(90, 60).
    CDragOperation drag(CPoint(40, 40), &view, 0);
    drag.MoveTo(CPoint(200, 140), 0);
    drag.DrawFeedbackOnView(nullptr);
    EXPECT_TRUE(WinQt::HasWindowOverlay(view.window));
    // Grabbing renders the widget anew, so the picture holds what the next paint shows.
    QImage shown = Grab();
    int dark = 0;
    // Row 10 is the top edge of the view rectangle, 80 pixels from x 10 to 89; a dotted line
    // darkens some of them but not all.
    for (int x = 10; x < 90; ++x) {
        dark += qGray(shown.pixel(x, 10)) < 128 ? 1 : 0;
    }
    EXPECT_GT(dark, 10) << "the dotted top edge in the next paint";
    EXPECT_LT(dark, 80) << "dotted, not solid";
    EXPECT_EQ(shown.pixelColor(50, 35), QColor(Qt::white)) << "the null brush leaves the inside alone";

    // Drawing the same rectangle again by XOR cancels the first, so the overlay has to go and the
    // edge turn white.
    drag.DrawFeedbackOnView(nullptr);
    EXPECT_FALSE(WinQt::HasWindowOverlay(view.window));
    shown = Grab();
    for (int x = 10; x < 90; ++x) {
        ASSERT_EQ(shown.pixelColor(x, 10), QColor(Qt::white)) << x;
    }
}

} // namespace
