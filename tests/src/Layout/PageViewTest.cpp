// The page view window: zoom limits, modes and steps, grid snapping and
// clamping into the page, and the mouse state machine driven through a
// recording tool.
#include "LayoutTestTools.h"

#include "Form/Blocks/StaticTextBlock.h"
#include "Layout/BoxPageView.h"
#include "Layout/KindPresentations.h"
#include "wex/PrintContext.h"
#include "Layout/FormPresentations.h"
#include "win/GdiQt.h"
#include "win/WinUserDraw.h"

#include <QImage>
#include "kv/Errors.h"
#include "wex/Window.h"
#include "win/WinQtWindows.h"

#include <algorithm>
#include <climits>

#include <QBackingStore>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using KV::CPoint;
using KV::CRect;
using KV::rational;

namespace {

struct CSettings : IPageViewSettingsSource {
    CPageViewSettings values;
    CPageViewSettings GetPageViewSettings() const override { return values; }
};

// A tool that records what the view asks of it.
class CRecordingTool : public CBoxEditorTool {
public:
    CRecordingTool(CBoxPageView* view, std::vector<std::string>& calls) : CBoxEditorTool(view), calls(calls) {}
    bool hasClick = true;
    bool canDrag = true;
    bool IsEnabled() override { return true; }
    HCURSOR GetCursor() override { return nullptr; }
    bool feedback = false;
    // A black square at (60, 60) in device pixels.
    void DrawFeedback(HDC dc) override
    {
        if (feedback) {
            const RECT square{60, 60, 66, 66};
            ::FillRect(dc, &square, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        }
    }
    void UpdateOperations(int x, int y, int) override
    {
        calls.push_back("update " + std::to_string(x) + "," + std::to_string(y));
    }
    bool BeginClick() override { calls.push_back("begin click"); return hasClick; }
    bool BeginDrag() override { calls.push_back("begin drag"); return canDrag; }
    void DragTo(const CPoint& point, int) override
    {
        calls.push_back("drag " + std::to_string(point.x) + "," + std::to_string(point.y));
    }
    void CancelClick() override { calls.push_back("cancel click"); }
    void CancelDrag() override { calls.push_back("cancel drag"); }
    void FinishClick() override { calls.push_back("finish click"); }
    void FinishDrag() override { calls.push_back("finish drag"); }
    void Activate() override { calls.push_back("activate"); }
    void Deactivate() override { calls.push_back("deactivate"); }

private:
    std::vector<std::string>& calls;
};

struct PageViewFixture : formtest::FormFixture {
    PageViewFixture()
    {
        RegisterPageViewSettings(&settings);
        form.New();
        page = form.GetPage(0);
        parent.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1000, 800},
            nullptr, 0);
        view.Create(parent, RECT{0, 0, 1000, 800});
        tool = new CRecordingTool(&view, calls);
        view.AddTool(100, tool);
        view.SetDefaultTool(100);
        view.ActivateDefaultTool();
        view.SetLayout(page);
        calls.clear();
    }
    ~PageViewFixture() override { RegisterPageViewSettings(nullptr); }

    QWidget* widget() const { return WinQt::WidgetOf(view.GetSafeHwnd()); }
    void press(int x, int y) { view.SendMessageW(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
    void move(int x, int y) { view.SendMessageW(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y)); }
    void release(int x, int y) { view.SendMessageW(WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }

    CSettings settings;
    CFormLayout* page = nullptr;
    WEX::CWindow parent;
    CBoxPageView view;
    CRecordingTool* tool = nullptr;
    std::vector<std::string> calls;
};

TEST_F(PageViewFixture, ZoomLimitsModesAndStepsAt96DotsPerInch)
{
    ASSERT_EQ(page->GetResolution(), 300);
    EXPECT_EQ(view.GetBaseScale(), rational(96, 300));
    EXPECT_EQ(view.GetMinZoom(), rational(24, 300));
    EXPECT_EQ(view.GetMaxZoom(), rational(768, 300)); // the A4 page limit (9) is larger

    view.SetZoomMode({CBoxPageView::ZM_Percent, 100});
    EXPECT_EQ(view.GetViewZoom(), rational(96, 300));
    view.ZoomStep(0);
    view.ZoomStep(0);
    EXPECT_EQ(view.GetViewZoom(), rational(96, 300) * 4);
    for (int i = 0; i < 3; ++i) {
        view.ZoomStep(0);
    }
    EXPECT_EQ(view.GetViewZoom(), rational(768, 300)); // no step past 800 %
    EXPECT_THROW(view.ZoomStep(2), KV::CInternalException);
    EXPECT_EQ(view.GetViewZoom(), rational(768, 300));

    view.SetZoomMode({CBoxPageView::ZM_FitWidth, 0});
    EXPECT_EQ(view.GetViewZoom(), rational(25, 62)); // 1000 pixels over 2480 dots
    EXPECT_EQ(view.GetZoom(), view.GetViewZoom());   // the converter follows
    view.SetZoomMode({CBoxPageView::ZM_OneToOne, 0});
    EXPECT_EQ(view.GetViewZoom(), rational(1));
    EXPECT_THROW(view.CalcFitZoom(5), KV::CInternalException);
}

TEST_F(PageViewFixture, TheLargestPageAttachesWithAMaximumZoomOfOne)
{
    CBoxPageView big;
    big.Create(parent, RECT{0, 0, 500, 500});
    page->SetSize(KV::CSize(32512, 32512));
    big.SetLayout(page);
    EXPECT_EQ(big.GetMaxZoom(), rational(1));
    EXPECT_LT(big.GetMinZoom(), big.GetMaxZoom());
}

TEST_F(PageViewFixture, ScrollSizesFollowTheZoomAndEnsureVisibleScrolls)
{
    view.SetZoomMode({CBoxPageView::ZM_OneToOne, 0});
    EXPECT_EQ(view.GetScrollTotalSize().cx, 2480);
    EXPECT_EQ(view.GetScrollTotalSize().cy, 3507);
    EXPECT_EQ(view.GetScrollLineSize().cx, 50);
    view.EnsureVisible(CRect(1500, 2000, 1600, 2100));
    EXPECT_EQ(view.GetScrollPosition(), CPoint(600, 1300));
    view.EnsureVisible(CRect(100, 1400, 200, 1500)); // the left edge wins
    EXPECT_EQ(view.GetScrollPosition(), CPoint(100, 1300));
}

TEST_F(PageViewFixture, GridRoundingAndSnappingIntoThePage)
{
    const struct {
        int value, nearest;
    } rows[] = {{260, 500}, {250, 0}, {760, 1000}, {-260, -500}, {-250, 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(CBoxPageView::RoundToNearestGrid(row.value, 500), row.nearest) << row.value;
    }

    // A page 2100 hundredths of a millimetre wide at 2540 dots per inch (one dot each).
    page->SetResolution(2540);
    page->SetSize(KV::CSize(2100, 2100));
    settings.values.gridWidth = settings.values.gridHeight = 500;
    settings.values.hasGrid = true;
    EXPECT_EQ(view.SnapToGrid(CPoint(260, -260)), CPoint(500, -500));
    EXPECT_EQ(view.ClampToPage(CPoint(2400, -100)), CPoint(2000, 0));
    settings.values.hasGrid = false;
    EXPECT_EQ(view.ClampToPage(CPoint(2100, 2400)), CPoint(2099, 2099));
    EXPECT_EQ(view.SnapRectToPage(CRect(-10, 50, 3000, 40), true), CRect(0, 40, 2099, 50));
}

TEST_F(PageViewFixture, AClickStaysWithinThreePixelsAndADragStartsAtFour)
{
    view.SetZoomMode({CBoxPageView::ZM_OneToOne, 0});
    press(100, 100);
    EXPECT_EQ(view.GetMouseState(), CBoxPageView::MS_ClickPending);
    EXPECT_EQ(::GetCapture(), view.GetSafeHwnd());
    move(103, 103);
    EXPECT_EQ(view.GetMouseState(), CBoxPageView::MS_ClickPending);
    release(103, 103);
    EXPECT_EQ(calls, (std::vector<std::string>{"update 100,100", "begin click", "finish click", "deactivate",
                         "update 103,103"}));
    EXPECT_EQ(::GetCapture(), nullptr);

    calls.clear();
    press(100, 100);
    move(104, 100);
    EXPECT_EQ(view.GetMouseState(), CBoxPageView::MS_Dragging);
    release(110, 100);
    EXPECT_EQ(calls, (std::vector<std::string>{"update 100,100", "begin click", "cancel click", "begin drag",
                         "drag 104,100", "drag 110,100", "finish drag", "deactivate", "update 110,100"}));

    // At a zoom of 1/4 the four pixels are 16 dots.
    view.ExchangeZoom(rational(1, 4));
    calls.clear();
    press(10, 10);
    move(13, 10);
    EXPECT_EQ(view.GetMouseState(), CBoxPageView::MS_ClickPending);
    move(14, 10);
    EXPECT_EQ(view.GetMouseState(), CBoxPageView::MS_Dragging);
    EXPECT_EQ(calls[3], "begin drag");
    release(14, 10);
}

TEST_F(PageViewFixture, WithoutAnyOperationThePressLeavesTheViewIdle)
{
    tool->hasClick = false;
    tool->canDrag = false;
    press(50, 50);
    EXPECT_EQ(view.GetMouseState(), CBoxPageView::MS_Idle);
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(view.GetPressPoint(), CPoint(INT_MIN, INT_MIN));
    calls.clear();
    move(60, 60);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].substr(0, 6), "update");
}

TEST_F(PageViewFixture, FocusToAChildKeepsTheOperationFocusElsewhereCancelsIt)
{
    WEX::CWindow child;
    child.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", WS_CHILD, RECT{0, 0, 10, 10}, view, 5);
    press(100, 100);
    view.SendMessageW(WM_KILLFOCUS, reinterpret_cast<WPARAM>(child.GetSafeHwnd()), 0);
    EXPECT_EQ(view.GetMouseState(), CBoxPageView::MS_ClickPending);
    view.SendMessageW(WM_KILLFOCUS, reinterpret_cast<WPARAM>(parent.GetSafeHwnd()), 0);
    EXPECT_EQ(view.GetMouseState(), CBoxPageView::MS_Idle);
    EXPECT_EQ(calls.back(), "cancel click");
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(PageViewFixture, ArrowKeyHeldOrPreviewIgnoresTheMouse)
{
    view.SendMessageW(WM_KEYDOWN, VK_LEFT, 0);
    press(100, 100);
    EXPECT_TRUE(calls.empty());
    view.SendMessageW(WM_KEYUP, VK_LEFT, 0);
    press(100, 100);
    EXPECT_EQ(view.GetMouseState(), CBoxPageView::MS_ClickPending);
    release(100, 100);

    calls.clear();
    view.SetPreviewMode(true);
    press(100, 100);
    move(200, 200);
    release(200, 200);
    view.SendMessageW(WM_RBUTTONDOWN, 0, MAKELPARAM(100, 100));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(view.GetMouseState(), CBoxPageView::MS_Idle);
}

TEST_F(PageViewFixture, RealMouseEventsReachTheStateMachine)
{
    ASSERT_NE(widget(), nullptr);
    QTest::mousePress(widget(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(view.GetMouseState(), CBoxPageView::MS_ClickPending);
    QTest::mouseRelease(widget(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(view.GetMouseState(), CBoxPageView::MS_Idle);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "finish click"), calls.end());
}

TEST_F(PageViewFixture, ToolsAreRegisteredOnceAndSelectingReactivates)
{
    EXPECT_THROW(view.AddTool(100, new CRecordingTool(&view, calls)), KV::CInternalException);
    EXPECT_THROW(view.SelectTool(7), KV::CInternalException);
    view.SelectTool(100);
    EXPECT_EQ(calls, (std::vector<std::string>{"deactivate", "deactivate", "activate"}));
}

// Paints the page at a zoom into an image the size of the view's client area.
QImage Painted(CBoxPageView& view, const rational& zoom, bool printing = false)
{
    QImage image(1000, 800, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    HDC dc = WinQt::CreateDCOverDevice(&image, 96, 96, DT_RASDISPLAY);
    view.DrawPage(dc, printing, false, zoom);
    ::DeleteDC(dc);
    return image;
}

QRgb Rgb(COLORREF colour)
{
    return qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

TEST_F(PageViewFixture, ButtonFaceAroundThePaperAndTheGridThinsOut)
{
    settings.values.areMarginsVisible = false;
    // A new page's background colour has a first value of 0: the lighter pair
    // of grid colours, (227, 227, 227) and (175, 175, 175).
    // 1 mm is 12 dots: at 1/10 a grid step is 1 pixel, every tenth line drawn, all major.
    QImage image = Painted(view, rational(1, 10));
    EXPECT_EQ(image.pixel(600, 500), Rgb(::GetSysColor(COLOR_BTNFACE)));
    EXPECT_EQ(image.pixel(5, 30), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(11, 30), qRgb(175, 175, 175)); // 10 mm: 118 dots, 12 pixels, drawn at 11
    EXPECT_EQ(image.pixel(23, 30), qRgb(175, 175, 175));
    EXPECT_EQ(image.pixel(6, 30), qRgb(255, 255, 255));
    EXPECT_EQ(view.GetZoom(), view.GetViewZoom()); // the converter is back at the view's zoom

    // At 5/12 a step is 5 pixels: every fifth line, major at every tenth.
    image = Painted(view, rational(5, 12));
    EXPECT_EQ(image.pixel(24, 30), qRgb(227, 227, 227)); // 5 mm: 59 dots, 25 pixels
    EXPECT_EQ(image.pixel(48, 30), qRgb(175, 175, 175)); // 10 mm: 118 dots, 49 pixels
    EXPECT_EQ(image.pixel(12, 30), qRgb(255, 255, 255)); // 2.5 mm is not drawn

    // Printing: white paper without a grid.
    image = Painted(view, rational(5, 12), true);
    EXPECT_EQ(image.pixel(48, 30), qRgb(255, 255, 255));
}

TEST_F(PageViewFixture, ThePaperAndItsGridWrittenStraightAreThePaintersOwnFills)
{
    // The paper and the grid go to a 32-bit image as one run of fills written
    // straight a band of rows at a time; on a 24-bit image the painter fills
    // each rectangle in turn. Both give the same pixels at every zoom, with
    // the background inside the margins or over the whole page.
    settings.values.areMarginsVisible = true;
    for (const int inside : {0, 1}) {
        page->SetBackgroundInsideMargins(inside);
        for (const rational& zoom : {rational(1, 10), rational(5, 12), rational(1)}) {
            SCOPED_TRACE(testing::Message() << "inside margins " << inside << ", zoom " << zoom.Numerator() << "/"
                                            << zoom.Denominator());
            const QImage straight = Painted(view, zoom);
            QImage filled(straight.size(), QImage::Format_RGB888);
            filled.fill(Qt::magenta);
            HDC dc = WinQt::CreateDCOverDevice(&filled, 96, 96, DT_RASDISPLAY);
            view.DrawPage(dc, false, false, zoom);
            ::DeleteDC(dc);
            filled = filled.convertToFormat(QImage::Format_RGB32);
            int grid = 0;
            int differing = 0;
            for (int y = 0; y < straight.height(); ++y) {
                for (int x = 0; x < straight.width(); ++x) {
                    const QRgb pixel = straight.pixel(x, y);
                    grid += pixel == qRgb(227, 227, 227) || pixel == qRgb(175, 175, 175) ? 1 : 0;
                    differing += pixel != filled.pixel(x, y) ? 1 : 0;
                }
            }
            EXPECT_GT(grid, 5000);
            EXPECT_EQ(differing, 0);
        }
    }
}

TEST_F(PageViewFixture, BlocksOfEveryKindOnTheWindowHaveThePaintersOwnPixels)
{
    // On the window the view draws into the window's backing image, where
    // fills and lines are written straight; grabbed, it draws into a pixmap through the
    // painter's own fills. Every block kind, at two zooms, gives the same
    // pixels both ways.
    settings.values.areMarginsVisible = true;
    const int kinds[] = {BT_StaticText, BT_Checkmark, BT_EntryField, BT_DateField, BT_DecimalField, BT_Separator,
        BT_Barcode, BT_Frame, BT_Picture, BT_Identifier, BT_Table, BT_Group};
    int i = 0;
    for (const int kind : kinds) {
        const int x = 60 + 420 * (i % 4);
        const int y = 80 + 300 * (i / 4);
        page->CreateBlockInRect(kind, CRect(x, y, x + 380, y + (kind == BT_Separator ? 10 : 220)));
        ++i;
    }
    view.SetPresentations(new CFormPresentations(page->GetBlocks(), &view));
    // Off the window's corner, so that the view draws at an offset in the
    // backing image.
    QWidget* shown = widget();
    shown->setGeometry(23, 17, 900, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown->window()));
    for (const int percent : {100, 45}) {
        SCOPED_TRACE(percent);
        view.SetZoomMode({CBoxPageView::ZM_Percent, percent});
        shown->repaint();
        const QPaintDevice* device = shown->window()->backingStore()->paintDevice();
        ASSERT_EQ(device->devType(), QInternal::Image);
        const QImage onScreen = static_cast<const QImage*>(device)
                                    ->copy(QRect(shown->mapTo(shown->window(), QPoint(0, 0)), shown->size()))
                                    .convertToFormat(QImage::Format_RGB32);
        const QImage grabbed = shown->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(onScreen.size(), grabbed.size());
        int dark = 0;
        int differing = 0;
        for (int y = 0; y < onScreen.height(); ++y) {
            for (int x = 0; x < onScreen.width(); ++x) {
                dark += qGray(onScreen.pixel(x, y)) < 128 ? 1 : 0;
                differing += onScreen.pixel(x, y) != grabbed.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_GT(dark, 1000);
        EXPECT_EQ(differing, 0);
    }
}

// The view painted at its own zoom with the device context clipped to the
// area (device pixels); outside it the image stays magenta.
QImage PaintedIn(CBoxPageView& view, const CRect& area)
{
    QImage image(1000, 800, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    HDC dc = WinQt::CreateDCOverDevice(&image, 96, 96, DT_RASDISPLAY);
    ::IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    view.DrawPage(dc, false, false, view.GetViewZoom());
    ::DeleteDC(dc);
    return image;
}

TEST_F(PageViewFixture, APartialRepaintShowsEachBlockWhereThePageHasItAfterEveryEdit)
{
    // A repaint draws only the blocks that may reach its clip box, found in
    // an index of the page kept as blocks move, change size, come and go.
    // After every edit and its undoing, repaints of each place a block has
    // had or has, the edited block's present place first (a repaint of its
    // former place draws it once more, which would mend its entry), are
    // compared with a second view of the page whose presentations are made
    // afresh: what the page holds now.
    settings.values.isGridVisible = false;
    settings.values.areMarginsVisible = false;
    WEX::CWindow otherParent;
    otherParent.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1000, 800},
        nullptr, 0);
    CBoxPageView other;
    other.Create(otherParent, RECT{0, 0, 1000, 800});

    IBlock* moved = AddBlock(0, BT_Frame, CRect(100, 100, 400, 250));
    IBlock* resized = AddBlock(0, BT_EntryField, CRect(600, 100, 900, 250));
    IBlock* removed = AddBlock(0, BT_StaticText, CRect(100, 1000, 700, 1200));
    view.SetPresentations(new CFormPresentations(page->GetBlocks(), &view));
    int percent = 100;
    view.SetZoomMode({CBoxPageView::ZM_Percent, percent});
    Painted(view, view.GetViewZoom());

    // Each place, in layout dots, wide of the others' reach.
    const std::vector<CRect> places = {CRect(100, 100, 400, 250), CRect(100, 1500, 400, 1650),
        CRect(1000, 300, 1500, 600), CRect(100, 1000, 700, 1200), CRect(1200, 1200, 1500, 1400),
        CRect(600, 100, 900, 250)};
    const auto showsThePage = [&](const char* step, std::size_t first) {
        SCOPED_TRACE(step);
        other.SetLayout(page);
        other.SetPresentations(new CFormPresentations(page->GetBlocks(), &other));
        other.SetZoomMode({CBoxPageView::ZM_Percent, percent});
        ASSERT_EQ(other.GetViewZoom(), view.GetViewZoom());
        const QImage expected = Painted(other, other.GetViewZoom());
        std::vector<CRect> order = places;
        std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(first), order.end());
        for (const CRect& place : order) {
            CRect area = place;
            view.LayoutToDeviceRect(area);
            area.InflateRect(8, 8);
            const QImage drawn = PaintedIn(view, area);
            int differing = 0;
            for (int y = area.top; y < area.bottom; ++y) {
                for (int x = area.left; x < area.right; ++x) {
                    differing += drawn.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
                }
            }
            EXPECT_EQ(differing, 0) << "at " << place.left << ", " << place.top;
        }
    };
    const auto inkAt = [&](const CRect& place) {
        CRect area = place;
        view.LayoutToDeviceRect(area);
        const QImage drawn = PaintedIn(view, area);
        int ink = 0;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                ink += qGray(drawn.pixel(x, y)) < 200 ? 1 : 0;
            }
        }
        return ink;
    };
    const auto indexOf = [&](const IBlock* block) {
        for (int i = 0; i < page->GetBlocks()->GetCount(); ++i) {
            if (page->GetBlocks()->GetAt(i) == block) {
                return i;
            }
        }
        return -1;
    };
    showsThePage("shown", 0);

    moved->MoveRegion(CPoint(0, 1400));
    showsThePage("moved", 1);
    EXPECT_GT(inkAt(places[1]), 0);
    resized->SetRegionRect(CRect(600, 100, 1500, 600));
    showsThePage("resized", 2);
    IBlock* added = AddBlock(0, BT_Checkmark, CRect(1200, 1200, 1500, 1400));
    showsThePage("added", 4);
    EXPECT_GT(inkAt(places[4]), 0);
    page->GetBlocks()->DeleteAt(indexOf(removed));
    showsThePage("removed", 3);
    EXPECT_EQ(inkAt(places[3]), 0);

    Stack()->Undo();
    ASSERT_GE(indexOf(removed), 0);
    showsThePage("removal undone", 3);
    EXPECT_GT(inkAt(places[3]), 0);
    Stack()->Undo();
    ASSERT_LT(indexOf(added), 0);
    showsThePage("addition undone", 4);
    Stack()->Undo();
    CRegion region;
    resized->GetRegion(region);
    ASSERT_EQ(region[0], CRect(600, 100, 900, 250));
    showsThePage("resizing undone", 5);
    Stack()->Undo();
    moved->GetRegion(region);
    ASSERT_EQ(region[0], CRect(100, 100, 400, 250));
    showsThePage("move undone", 0);
    EXPECT_EQ(inkAt(places[1]), 0);

    // At another zoom every reach is somewhere else.
    percent = 45;
    view.SetZoomMode({CBoxPageView::ZM_Percent, percent});
    showsThePage("zoomed out", 0);
}

TEST_F(PageViewFixture, MarginsAreDrawnOnlyWhenShown)
{
    settings.values.isGridVisible = false;
    const CRect margins = page->GetMargins();
    ASSERT_GT(margins.left, 0);
    const int x = CDeviceCoordConverter::ScaleToDevice(margins.left, rational(1, 10));
    auto marked = [&](const QImage& image) {
        int count = 0;
        for (int y = 50; y < 300; ++y) {
            count += image.pixel(x, y) == Rgb(settings.values.marginsColor) ? 1 : 0;
        }
        return count;
    };
    EXPECT_GT(marked(Painted(view, rational(1, 10))), 0);
    settings.values.areMarginsVisible = false;
    EXPECT_EQ(marked(Painted(view, rational(1, 10))), 0);
}

TEST_F(PageViewFixture, PreviewShowsThePageCentredWithItsShadow)
{
    view.ExchangeZoom(rational(1, 10));
    view.SetPreviewMode(true);
    // 248 x 351 pixels in 1000 x 800: centred at (376, 224).
    EXPECT_EQ(view.GetPreviewCentringOffset(rational(1, 10)), KV::CSize(376, 224));
    const QImage image = Painted(view, rational(1, 10));
    const QRgb shadowBack = Rgb(::GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(image.pixel(10, 10), shadowBack);
    EXPECT_EQ(image.pixel(376 + 100, 224 + 100), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(375, 324), qRgb(0, 0, 0)); // the frame
    const QRgb near = image.pixel(376 + 248 + 4, 324);
    EXPECT_LT(qRed(near), qRed(shadowBack)); // darker next to the page
    EXPECT_EQ(image.pixel(376 + 248 + 40, 324), shadowBack);
}

bool noPrinter(WEX::CPrinterMetrics&)
{
    return false;
}

// A4 at 600 dots per inch with an unprintable border of 100 by 120 pixels.
bool a4Printer(WEX::CPrinterMetrics& metrics)
{
    metrics.dpiX = metrics.dpiY = 600;
    metrics.physicalSize = KV::CSize(4961, 7016);
    metrics.physicalOffset = KV::CPoint(100, 120);
    return true;
}

TEST_F(PageViewFixture, ThePreviewsPrintableAreaIsTheDefaultPrintersSheetOrTheWindow)
{
    struct SourceGuard {
        ~SourceGuard() { WEX::SetPrinterMetricsSource(nullptr); }
    } guard;
    WEX::SetPrinterMetricsSource(a4Printer);
    view.ExchangeZoom(rational(1, 10));
    view.SetPreviewMode(true);
    // In layout dots (300 dpi): the sheet 2480 x 3508 less 50 and 60 on each
    // side; at a tenth, rounded to nearest.
    EXPECT_EQ(view.GetPrintableArea(), CRect(5, 6, 243, 345));
    view.ZoomStep(0);
    EXPECT_EQ(view.GetPrintableArea(), CRect(10, 12, 486, 690));

    WEX::SetPrinterMetricsSource(noPrinter);
    view.ZoomStep(1);
    EXPECT_EQ(view.GetPrintableArea(), CRect(0, 0, 1000, 800));
}

TEST_F(PageViewFixture, FeedbackIsDrawnLastOnEveryRepaint)
{
    tool->feedback = true;
    for (int paint = 0; paint < 2; ++paint) {
        EXPECT_EQ(Painted(view, rational(1, 10)).pixel(62, 62), qRgb(0, 0, 0)) << paint;
    }
}

// A view whose block filter fails, as a block's drawing may.
class CFailingView : public CBoxPageView {
public:
    bool ShouldDrawBlock(IBlock*) override { KV::GenerateCheck(KV::CError("ERR_BAD_ARCHIVE")); }
};

TEST_F(PageViewFixture, ABlockThatThrowsGivesOneWarningAfterThePaint)
{
    formtest::CWarnings warnings;
    AddBlock(0, BT_StaticText, CRect(100, 100, 400, 200));
    CFailingView failing;
    failing.Create(parent, RECT{0, 0, 1000, 800});
    failing.SetLayout(page);
    failing.SetPresentations(new CFormPresentations(page->GetBlocks(), &failing));
    const rational before = failing.GetViewZoom();
    Painted(failing, rational(1, 3));
    EXPECT_EQ(failing.GetZoom(), before);
    EXPECT_EQ(failing.GetPendingWarningCount(), 1);
    EXPECT_TRUE(warnings.texts.empty()); // not inside the paint
    failing.ShowPendingWarnings();
    EXPECT_EQ(warnings.texts.size(), 1u);
}

TEST_F(PageViewFixture, ADragBeyondTheWindowScrollsThePageAfterThePointer)
{
    view.SetZoomMode({CBoxPageView::ZM_OneToOne, 0});
    ASSERT_EQ(view.GetScrollPosition(), CPoint(0, 0));
    MSG beyond{view.GetSafeHwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(1010, 100), 0, {}};
    // Idle: nothing scrolls.
    view.PreTranslateMessage(&beyond);
    EXPECT_EQ(view.GetScrollPosition(), CPoint(0, 0));

    press(100, 100);
    move(110, 100);
    ASSERT_EQ(view.GetMouseState(), CBoxPageView::MS_Dragging);
    view.PreTranslateMessage(&beyond);
    EXPECT_EQ(view.GetScrollPosition(), CPoint(10, 0));
    // The move goes on as a point in the window that scrolled under it.
    EXPECT_EQ(GET_X_LPARAM(beyond.lParam), 1000);
    EXPECT_EQ(GET_Y_LPARAM(beyond.lParam), 100);

    MSG above{view.GetSafeHwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(500, 0xFFF6), 0, {}}; // y = -10
    view.PreTranslateMessage(&above);
    EXPECT_EQ(view.GetScrollPosition(), CPoint(10, 0)); // already at the top
    release(110, 100);
}

TEST_F(PageViewFixture, TheAltKeyRefreshesTheToolOnlyWhileIdleOutsidePreview)
{
    view.SendMessageW(WM_SYSKEYDOWN, VK_MENU, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].substr(0, 7), "update ");

    press(100, 100);
    calls.clear();
    view.SendMessageW(WM_SYSKEYDOWN, VK_MENU, 0);
    EXPECT_TRUE(calls.empty());
    release(100, 100);

    view.SetPreviewMode(true);
    calls.clear();
    view.SendMessageW(WM_SYSKEYDOWN, VK_MENU, 0);
    EXPECT_TRUE(calls.empty());
}

// A tool with a cursor of its own.
class CCrossTool : public CRecordingTool {
public:
    using CRecordingTool::CRecordingTool;
    HCURSOR GetCursor() override { return ::LoadCursorW(nullptr, IDC_CROSS); }
};

HCURSOR currentCursor()
{
    const HCURSOR current = ::SetCursor(nullptr);
    ::SetCursor(current);
    return current;
}

TEST_F(PageViewFixture, TheCursorIsTheToolsOverThePageAndTheViewsElsewhere)
{
    view.AddTool(101, new CCrossTool(&view, calls));
    view.SelectTool(101);
    ::SetCursor(nullptr);
    view.SendMessageW(WM_SETCURSOR, reinterpret_cast<WPARAM>(view.GetSafeHwnd()), MAKELPARAM(1, WM_MOUSEMOVE));
    EXPECT_EQ(currentCursor(), ::LoadCursorW(nullptr, IDC_CROSS));
    // (Hit codes: 1 the client area, 2 the caption.) Over the frame the view's own cursor, none here: the cross stays.
    view.SendMessageW(WM_SETCURSOR, reinterpret_cast<WPARAM>(view.GetSafeHwnd()), MAKELPARAM(2, WM_MOUSEMOVE));
    EXPECT_EQ(currentCursor(), ::LoadCursorW(nullptr, IDC_CROSS));
}

class CContextMenuView : public CBoxPageView {
public:
    std::vector<CPoint> shown;
    void ShowContextMenu(int x, int y) override { shown.emplace_back(x, y); }
};

TEST_F(PageViewFixture, TheContextMenuOpensAtThePointerOrFromTheKeyboardNearTheCorner)
{
    CContextMenuView menuView;
    menuView.Create(parent, RECT{0, 0, 400, 300});
    menuView.AddTool(100, new CRecordingTool(&menuView, calls));
    menuView.SetDefaultTool(100);
    menuView.ActivateDefaultTool();
    menuView.SetLayout(page);

    menuView.SendMessageW(WM_CONTEXTMENU, 0, MAKELPARAM(120, 130));
    const RECT window = menuView.GetWindowRect();
    menuView.SendMessageW(WM_CONTEXTMENU, 0, MAKELPARAM(0xFFFF, 0xFFFF)); // the menu key
    ASSERT_EQ(menuView.shown.size(), 2u);
    EXPECT_EQ(menuView.shown[0], CPoint(120, 130));
    EXPECT_EQ(menuView.shown[1], CPoint(window.left + 10, window.top + 10));

    // Not while a mouse operation runs.
    menuView.SendMessageW(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
    menuView.SendMessageW(WM_CONTEXTMENU, 0, MAKELPARAM(120, 130));
    EXPECT_EQ(menuView.shown.size(), 2u);
    menuView.SendMessageW(WM_LBUTTONUP, 0, MAKELPARAM(50, 50));
}

// Records what a tool command's state query set.
class CRecordingCmdUI : public WEX::CCmdUI {
public:
    using WEX::CCmdUI::CCmdUI;
    int enabled = -1;
    int checked = -1;
    void Enable(bool on) override { enabled = on ? 1 : 0; }
    void SetCheck(int check) override { checked = check; }
};

class CUnusableTool : public CRecordingTool {
public:
    using CRecordingTool::CRecordingTool;
    bool IsEnabled() override { return false; }
};

TEST_F(PageViewFixture, ToolCommandsAreEnabledByTheirToolAndCheckedWhenCurrent)
{
    view.AddTool(101, new CRecordingTool(&view, calls));
    CRecordingCmdUI current(100);
    CRecordingCmdUI other(101);
    ASSERT_TRUE(view.OnCmdMsg(100, WEX::CN_UPDATE_COMMAND_UI, &current, nullptr));
    ASSERT_TRUE(view.OnCmdMsg(101, WEX::CN_UPDATE_COMMAND_UI, &other, nullptr));
    EXPECT_EQ(current.enabled, 1);
    EXPECT_EQ(current.checked, 1);
    EXPECT_EQ(other.enabled, 1);
    EXPECT_EQ(other.checked, 0);

    // The command selects its tool.
    ASSERT_TRUE(view.OnCmdMsg(101, WEX::CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(view.GetCurrentToolId(), 101);

    // A tool that is not usable is disabled and shown unchecked, current or not.
    view.AddTool(102, new CUnusableTool(&view, calls));
    view.SelectTool(102);
    CRecordingCmdUI unusable(102);
    view.OnCmdMsg(102, WEX::CN_UPDATE_COMMAND_UI, &unusable, nullptr);
    EXPECT_EQ(unusable.enabled, 0);
    EXPECT_EQ(unusable.checked, 0);

    // An unknown command is not the view's.
    CRecordingCmdUI unknown(555);
    EXPECT_FALSE(view.OnCmdMsg(555, WEX::CN_UPDATE_COMMAND_UI, &unknown, nullptr));
}

} // namespace

// Text in preview is drawn at the preview's own scale: a text drawn in the
// editing view and in preview at one zoom gives the same pixels, and at the
// whole-page size its ink stays inside its block.
TEST_F(PageViewFixture, PreviewDrawsTextAtItsOwnScaleAsTheEditingViewDoes)
{
    KV::CPtr<IBlock> block = page->CreateBlockInRect(BT_StaticText, CRect(400, 400, 1400, 600));
    auto* title = KV::CheckCast<CStaticTextBlock>(block.Ptr());
    title->SetText(u"Untitled Form");
    FitStaticTextToContent(title);
    view.SetPresentations(new CFormPresentations(page->GetBlocks(), &view));
    view.ClearSelection();
    // The page drawn into an image; the block's rectangle in its pixels.
    auto draw = [&](const rational& zoom, CRect& where) {
        QImage image(1000, 800, QImage::Format_RGB32);
        image.fill(Qt::white);
        HDC dc = WinQt::CreateDCOverDevice(&image, 96, 96, DT_RASDISPLAY);
        view.DrawPage(dc, false, false, zoom);
        ::DeleteDC(dc);
        where = title->GetBoundingRect();
        view.SetZoom(zoom);
        view.LayoutToDeviceRect(where);
        if (view.IsPreviewMode()) {
            const KV::CSize centring = view.GetPreviewCentringOffset(zoom);
            where.OffsetRect(centring.cx, centring.cy);
        }
        view.SetZoom(view.GetViewZoom());
        return image;
    };
    auto dark = [](const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    view.SetPreviewMode(true);
    const rational whole = view.CalcFitZoom(CBoxPageView::ZM_FitPage);
    view.SetPreviewMode(false);
    // The whole page, and twice the page's size on the screen (at this size
    // a printer's scale is the screen's, so it shows nothing).
    for (const rational& zoom : {whole, rational::make(64, 100)}) {
        SCOPED_TRACE(zoom.Numerator() * 1000 / zoom.Denominator());
        view.SetPreviewMode(false);
        CRect editingRect;
        const QImage editing = draw(zoom, editingRect);
        view.SetPreviewMode(true);
        CRect previewRect;
        const QImage preview = draw(zoom, previewRect);
        view.SetPreviewMode(false);
        ASSERT_EQ(editingRect.Size(), previewRect.Size());
        // Inside the block (its outline, drawn only while editing, left out).
        int inked = 0;
        int differing = 0;
        for (int y = 2; y < editingRect.Height() - 2; ++y) {
            for (int x = 2; x < editingRect.Width() - 2; ++x) {
                const bool a = dark(editing, editingRect.left + x, editingRect.top + y);
                inked += a ? 1 : 0;
                differing += a != dark(preview, previewRect.left + x, previewRect.top + y) ? 1 : 0;
            }
        }
        EXPECT_GT(inked, 20);
        EXPECT_EQ(differing, 0);
        // Nothing of the text beside or below its block.
        int outside = 0;
        for (int y = previewRect.top - 10; y < previewRect.bottom + 10; ++y) {
            for (int x = previewRect.left - 10; x < previewRect.right + 40; ++x) {
                const bool in = x >= previewRect.left - 1 && x <= previewRect.right && y >= previewRect.top - 1 &&
                                y <= previewRect.bottom;
                outside += !in && dark(preview, x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(outside, 0);
    }
}
