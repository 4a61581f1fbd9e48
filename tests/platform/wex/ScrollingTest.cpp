// Scrolling over two separate bars: ranges from the sizes, positions clamped
// and read back as set, only the uncovered strip painted after a scroll, the
// origin of a prepared device context, and the wheel.
#include "../win/WidgetTest.h"

#include "wex/Scrolling.h"
#include "wex/Window.h"
#include "win/WinUserDraw.h"

#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A client window that records the update rectangle of each paint.
class CScrolledWindow : public WEX::CWindow, public WEX::CScrolling {
public:
    bool Make(HWND parent)
    {
        if (!CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 100}, parent,
                1))
            return false;
        SetScrollWindow(GetSafeHwnd());
        return true;
    }
    std::vector<RECT> painted;
    std::vector<RECT> clipBoxes;

    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnPaint()
    {
        PAINTSTRUCT paint{};
        ::BeginPaint(GetSafeHwnd(), &paint);
        painted.push_back(paint.rcPaint);
        RECT clip{};
        ::GetClipBox(paint.hdc, &clip);
        clipBoxes.push_back(clip);
        ::EndPaint(GetSafeHwnd(), &paint);
    }
    LRESULT OnWheel(WPARAM wParam, LPARAM lParam) { return OnMouseWheel(wParam, lParam) ? 0 : Default(); }
};

WEX_BEGIN_MESSAGE_MAP(CScrolledWindow, WEX::CWindow)
    WEX::OnMessage<&CScrolledWindow::OnPaint>(WM_PAINT),
    WEX::OnMessage<&CScrolledWindow::OnWheel>(WM_MOUSEWHEEL),
WEX_END_MESSAGE_MAP()

class ScrollingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(parent.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", WS_POPUP | WS_VISIBLE,
            RECT{0, 0, 300, 200}, nullptr, 0));
        ASSERT_TRUE(view.Make(parent));
        ProcessEvents();
    }
    WEX::CWindow parent;
    CScrolledWindow view;
};

TEST_F(ScrollingTest, BarsAreSeparateWidgetsWithRangesFromTheSizes)
{
    QScrollBar* h = view.GetHorizontalScrollBar();
    QScrollBar* v = view.GetVerticalScrollBar();
    ASSERT_NE(h, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(h->parentWidget(), WinQt::WidgetOf(parent));
    EXPECT_EQ(h->orientation(), Qt::Horizontal);

    view.SetScrollTotalSize(SIZE{1000, 500});
    view.SetScrollLineSize(SIZE{10, 5});
    EXPECT_EQ(h->maximum(), 800); // total less the client width
    EXPECT_EQ(v->maximum(), 400);
    EXPECT_EQ(h->pageStep(), 200);
    EXPECT_EQ(v->singleStep(), 5);

    // A total smaller than the client leaves nothing to scroll.
    view.SetScrollTotalSize(SIZE{150, 50});
    EXPECT_EQ(h->maximum(), 0);
    EXPECT_EQ(v->maximum(), 0);
}

TEST_F(ScrollingTest, PositionsAreClampedAndReadBackAsSet)
{
    view.SetScrollTotalSize(SIZE{1000, 500});
    view.SetScrollOffset(POINT{300, 50});
    EXPECT_EQ(view.GetScrollOffset().x, 300);
    EXPECT_EQ(view.GetScrollOffset().y, 50);
    view.Scroll(-500, 1000);
    EXPECT_EQ(view.GetScrollOffset().x, 0);
    EXPECT_EQ(view.GetScrollOffset().y, 400);

    // A smaller image pulls the position back into the new range.
    view.SetScrollTotalSize(SIZE{1000, 200});
    EXPECT_EQ(view.GetScrollOffset().y, 100);
}

TEST_F(ScrollingTest, ScrollPaintsOnlyTheUncoveredStrip)
{
    view.SetScrollTotalSize(SIZE{1000, 500});
    ProcessEvents();
    view.painted.clear();
    view.Scroll(0, 5);
    ProcessEvents();
    ASSERT_FALSE(view.painted.empty());
    RECT strip = view.painted.back();
    EXPECT_EQ(strip.top, 95);
    EXPECT_EQ(strip.bottom, 100);
    EXPECT_EQ(strip.left, 0);
    EXPECT_EQ(strip.right, 200);
    // The paint's context is clipped to the strip, so drawing code can skip
    // what lies outside it.
    const RECT clip = view.clipBoxes.back();
    EXPECT_EQ(clip.top, 95);
    EXPECT_EQ(clip.bottom, 100);
    EXPECT_EQ(clip.left, 0);
    EXPECT_EQ(clip.right, 200);
}

TEST_F(ScrollingTest, PrepareDCMovesTheOriginByTheScrollPosition)
{
    view.SetScrollTotalSize(SIZE{1000, 500});
    view.SetScrollOffset(POINT{30, 40});
    HDC dc = ::GetDC(view);
    view.PrepareDC(dc);
    POINT origin{};
    ::GetViewportOrgEx(dc, &origin);
    EXPECT_EQ(origin.x, -30);
    EXPECT_EQ(origin.y, -40);
    ::ReleaseDC(view, dc);
}

TEST_F(ScrollingTest, WheelScrollsThreeLinesANotchSidewaysWithShift)
{
    view.SetScrollTotalSize(SIZE{1000, 500});
    view.SetScrollLineSize(SIZE{10, 5});
    view.SendMessageW(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_EQ(view.GetScrollOffset().y, 15);
    view.SendMessageW(WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_EQ(view.GetScrollOffset().x, 30);
    view.SendMessageW(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA * 2), 0);
    EXPECT_EQ(view.GetScrollOffset().y, 0);
}

} // namespace
