// Line drawers: the pattern runs on across lines and arcs and restarts at
// MoveTo; single styled lines and arcs; the device context restored.
#include "Shared/LineDrawers.h"

#include "GdiCanvas.h"
#include "kv/Errors.h"

#include <gtest/gtest.h>

namespace {

const COLORREF BlackInk = RGB(0, 0, 0);

TEST(LineDrawers, DashCutByACornerRunsOnIntoTheNextSide)
{
    // Sides of 25 at width 2: period 11, dashes drawn 6 long. The third dash of
    // the top side is cut at 25 after 3 units and goes on 3 units down the right side.
    CGdiCanvas canvas(50, 50);
    {
        KV::CPtr<CLineDrawer> drawer = CreateLineDrawer(LS_Dash, canvas.dc, 2, BlackInk);
        drawer->MoveTo(10, 10);
        drawer->LineTo(35, 10);
        drawer->LineTo(35, 35);
        drawer->LineTo(10, 35);
        drawer->LineTo(10, 10);
    }
    // The top side: dashes 10..16 and 21..27 show one unit longer each way; a gap, then the bent dash.
    EXPECT_EQ(canvas.Row(10, 8, 37), ".########...########...#####.");
    EXPECT_EQ(canvas.Column(35, 8, 20), ".#####...###");
    // The bottom side runs from right to left: its first dash starts 5 units in.
    EXPECT_FALSE(canvas.IsInk(33, 35));
    EXPECT_TRUE(canvas.IsInk(30, 35));
}

TEST(LineDrawers, DotsCarryTheirPhaseIntoTheNextLine)
{
    CGdiCanvas canvas(40, 40);
    {
        KV::CPtr<CLineDrawer> drawer = CreateLineDrawer(LS_Dot, canvas.dc, 2, BlackInk);
        drawer->MoveTo(10, 20);
        drawer->LineTo(22, 20); // dots at 0, 5, 10; 3 units to go
        drawer->LineTo(22, 34); // the first dot 3 units down
    }
    EXPECT_EQ(canvas.Row(20, 8, 24), ".##...##...##...");
    EXPECT_EQ(canvas.Column(22, 18, 30), "....##...##.");
    // A width of 1 sets single pixels.
    CGdiCanvas thin(12, 4);
    {
        KV::CPtr<CLineDrawer> drawer = CreateLineDrawer(LS_Dot, thin.dc, 1, BlackInk);
        drawer->MoveTo(0, 1);
        drawer->LineTo(10, 1);
    }
    EXPECT_EQ(thin.Row(1), "#..#.#..#...");
    EXPECT_EQ(thin.InkCount(), 4);
}

TEST(LineDrawers, DashPhaseRunsOnFromALineIntoAnArc)
{
    // Width 1: period 5.5, dash 3. A line of 7 ends in a dash cut after 1.5, so
    // the arc begins with the last 1.5 units of it and a gap, where a fresh
    // drawer begins with a whole dash.
    auto draw = [](CGdiCanvas& canvas, bool lineFirst) {
        KV::CPtr<CLineDrawer> drawer = CreateLineDrawer(LS_Dash, canvas.dc, 1, BlackInk);
        drawer->MoveTo(10, 50);
        if (lineFirst) {
            drawer->LineTo(17, 50);
        }
        drawer->DrawArc(17, 70, 20, 90, 90);
    };
    CGdiCanvas carried(60, 80);
    CGdiCanvas fresh(60, 80);
    draw(carried, true);
    draw(fresh, false);
    EXPECT_TRUE(fresh.IsInk(15, 50));
    EXPECT_FALSE(carried.IsInk(15, 50) || carried.IsInk(14, 50) || carried.IsInk(15, 49));
    EXPECT_TRUE(carried.IsInk(17, 50) || carried.IsInk(16, 50));
    bool further = false;
    for (int y = 49; y <= 52; ++y) {
        further = further || carried.IsInk(12, y);
    }
    EXPECT_TRUE(further) << "the next dash 4 units into the arc";
}

TEST(LineDrawers, ArcOfNoSweepKeepsThePointAndPhase)
{
    auto draw = [](CGdiCanvas& canvas, bool withArc) {
        KV::CPtr<CLineDrawer> drawer = CreateLineDrawer(LS_Dash, canvas.dc, 1, BlackInk);
        drawer->MoveTo(2, 5);
        drawer->LineTo(9, 5);
        if (withArc) {
            drawer->DrawArc(30, 30, 10, 45, 0);
        }
        drawer->LineTo(30, 5);
    };
    CGdiCanvas a(40, 40);
    CGdiCanvas b(40, 40);
    draw(a, true);
    draw(b, false);
    EXPECT_EQ(a.Row(5), b.Row(5));
    EXPECT_EQ(a.InkCount(), b.InkCount());
    // The solid drawer still moves the device context's position to the arc's start.
    CGdiCanvas c(40, 40);
    KV::CPtr<CLineDrawer> solid = CreateLineDrawer(LS_Solid, c.dc, 1, BlackInk);
    solid->MoveTo(1, 1);
    solid->DrawArc(20, 20, 10, 0, 0);
    POINT p{};
    GetCurrentPositionEx(c.dc, &p);
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 20);
}

TEST(LineDrawers, DrawersSetUpTheirDeviceContextAndRestoreIt)
{
    CGdiCanvas canvas(10, 10);
    HGDIOBJ pen = GetCurrentObject(canvas.dc, OBJ_PEN);
    HGDIOBJ brush = GetCurrentObject(canvas.dc, OBJ_BRUSH);
    SetBkMode(canvas.dc, OPAQUE);
    {
        KV::CPtr<CLineDrawer> drawer = CreateLineDrawer(LS_Dot, canvas.dc, 3, RGB(255, 0, 0));
        EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_BRUSH), GetStockObject(NULL_BRUSH));
        LOGPEN log{};
        GetObjectW(GetCurrentObject(canvas.dc, OBJ_PEN), sizeof(log), &log);
        EXPECT_EQ(log.lopnWidth.x, 3);
        EXPECT_EQ(log.lopnColor, RGB(255, 0, 0));
        EXPECT_EQ(GetBkMode(canvas.dc), TRANSPARENT);
    }
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_BRUSH), brush);
    EXPECT_EQ(GetBkMode(canvas.dc), OPAQUE);
    EXPECT_EQ(GetObjectType(GetStockObject(NULL_BRUSH)), OBJ_BRUSH) << "the stock brush is not deleted";
    // Style 3 never touches the device context.
    {
        CLineDrawerHolder holder(canvas.dc, LS_None, 2, BlackInk);
        EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), pen);
        holder.Drawer->MoveTo(0, 0);
        holder.Drawer->LineTo(9, 9);
        holder.Drawer->DrawArc(5, 5, 3, 0, 360);
    }
    EXPECT_EQ(canvas.InkCount(), 0);
    EXPECT_THROW(CreateLineDrawer(4, canvas.dc, 1, BlackInk), KV::CInternalException);
}

TEST(LineDrawers, PenOfNoWidthDrawsThePatternOfWidthOne)
{
    // A pen of width 0 draws one pixel wide: the pattern is that of width 1
    // (and does not stall on a period of no length).
    auto draw = [](CGdiCanvas& canvas, int style, int width) {
        KV::CPtr<CLineDrawer> drawer = CreateLineDrawer(style, canvas.dc, width, BlackInk);
        drawer->MoveTo(1, 2);
        drawer->LineTo(25, 2);
        drawer->LineTo(25, 10);
        drawer->DrawArc(15, 10, 10, 0, -90);
    };
    for (int style : {LS_Dash, LS_Dot}) {
        SCOPED_TRACE(style);
        CGdiCanvas none(40, 30);
        CGdiCanvas one(40, 30);
        draw(none, style, 0);
        draw(one, style, 1);
        EXPECT_GT(one.InkCount(), 10);
        for (int y = 0; y < 30; ++y) {
            EXPECT_EQ(none.Row(y), one.Row(y)) << y;
        }
    }
    // An arc of radius 0 is its centre point, whatever phase is carried into it.
    CGdiCanvas canvas(20, 10);
    {
        KV::CPtr<CLineDrawer> drawer = CreateLineDrawer(LS_Dash, canvas.dc, 1, BlackInk);
        drawer->MoveTo(0, 5);
        drawer->LineTo(7, 5); // ends inside a dash
        const int ink = canvas.InkCount();
        drawer->DrawArc(15, 5, 0, 0, 90);
        EXPECT_LE(canvas.InkCount(), ink + 1);
        EXPECT_TRUE(canvas.InkCount() == ink || canvas.IsInk(15, 5));
    }
}

TEST(StyledLines, SingleLinesStepInWholeUnits)
{
    CGdiCanvas canvas(30, 20);
    DrawStyledLine(canvas.dc, 5, 10, 25, 10, LS_Dash, 2, BlackInk);
    // Pieces 5..11 and 16..22, each shown a unit longer at both ends by the round pen.
    EXPECT_EQ(canvas.Row(10), "....########...########.......");
    canvas.Clear(RGB(255, 255, 255));
    DrawStyledLine(canvas.dc, 5, 10, 15, 10, LS_Dot, 2, BlackInk);
    EXPECT_EQ(canvas.Row(10, 0, 18), "....##...##.......") << "no dot at the end point";
    canvas.Clear(RGB(255, 255, 255));
    DrawStyledLine(canvas.dc, 0, 0, 10, 10, LS_Dash, 1, BlackInk);
    std::string diagonal;
    for (int i = 0; i <= 10; ++i) {
        diagonal += canvas.IsInk(i, i) ? '#' : '.';
    }
    EXPECT_EQ(diagonal, "###.###.##.");
    EXPECT_EQ(canvas.InkCount(), 8);

    const int ink = canvas.InkCount();
    DrawStyledLine(canvas.dc, 0, 15, 20, 15, LS_Solid, 0, BlackInk);
    DrawStyledLine(canvas.dc, 3, 15, 3, 15, LS_Dash, 2, BlackInk);
    EXPECT_EQ(canvas.InkCount(), ink);
    EXPECT_THROW(DrawStyledLine(canvas.dc, 0, 15, 20, 15, LS_None, 1, BlackInk), KV::CInternalException);
    EXPECT_THROW(DrawStyledLine(nullptr, 0, 15, 20, 15, LS_Dash, 1, BlackInk), KV::CInternalException);
}

TEST(StyledLines, SingleArcsInEveryStyle)
{
    CGdiCanvas canvas(60, 60);
    HGDIOBJ pen = GetCurrentObject(canvas.dc, OBJ_PEN);
    DrawStyledArc(LS_None, canvas.dc, 30, 30, 20, 0, 180, 2, BlackInk);
    DrawStyledArc(LS_Dash, canvas.dc, 30, 30, 20, 0, 0, 2, BlackInk);
    DrawStyledArc(LS_Solid, canvas.dc, 30, 30, 20, 0, 90, 0, BlackInk);
    DrawStyledArc(LS_Dot, canvas.dc, 30, 30, 20, 90, -90, 2, BlackInk);
    EXPECT_EQ(canvas.InkCount(), 0);
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), pen);
    EXPECT_THROW(DrawStyledArc(5, canvas.dc, 30, 30, 20, 0, 90, 1, BlackInk), KV::CInternalException);

    // A dotted half circle: dots every 2.5 widths of arc, round and apart.
    DrawStyledArc(LS_Dot, canvas.dc, 30, 30, 20, 0, 180, 2, BlackInk);
    const int dots = canvas.InkCount();
    EXPECT_EQ(dots % 4, 0);
    EXPECT_NEAR(dots / 4, 13, 1); // 62.8 units of arc / 5
    canvas.Clear(RGB(255, 255, 255));
    DrawStyledArc(LS_Dash, canvas.dc, 30, 30, 20, 0, 180, 1, BlackInk);
    const int dashed = canvas.InkCount();
    canvas.Clear(RGB(255, 255, 255));
    DrawStyledArc(LS_Solid, canvas.dc, 30, 30, 20, 0, 180, 1, BlackInk);
    EXPECT_LT(dashed, canvas.InkCount());
    EXPECT_GT(dashed, canvas.InkCount() / 3);
}

} // namespace
