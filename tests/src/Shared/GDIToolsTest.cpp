// Font sizes, text extents, filled and dotted rectangles and styled segments,
// checked pixel by pixel.
#include "Shared/GDITools.h"

#include "GdiCanvas.h"
#include "kv/Errors.h"
#include "wex/Gdi.h"

#include <gtest/gtest.h>

namespace {

const COLORREF Black = RGB(0, 0, 0);

// A negative height asks for the height of the characters without the internal leading, a positive
// one for that of the whole cell. The tests below pass negative heights.
LOGFONTW arial(int height, bool italic = false)
{
    // Clearing the structure also ends the face name, since the loop below copies the letters
    // without the closing zero.
    LOGFONTW log{};
    log.lfHeight = height;
    log.lfWeight = FW_NORMAL;
    log.lfItalic = italic ? 1 : 0;
    const char16_t* name = u"Arial";
    for (int i = 0; name[i] != 0; ++i) {
        log.lfFaceName[i] = name[i];
    }
    return log;
}

TEST(GdiTools, FontHeightsAndPointsConvertAtTheDeviceResolution)
{
    // Without a device context 96 dpi apply: 12 × 96 / 72 = 16, negative as a character height.
    // The last two arguments are a scale as a fraction, so 3 / 2 makes it 24.
    EXPECT_EQ(FontHeightFromPointsRounded(nullptr, 12, 1, 1), -16);
    EXPECT_DOUBLE_EQ(FontHeightFromPoints(nullptr, 12, 3, 2), -24.0);
    WEX::CMemoryDC printer;
    WinQt::SetDCResolution(printer, 300, 300);
    EXPECT_EQ(GetDeviceVerticalDpi(printer), 300);
    // At 300 dpi, 10 × 300 / 72 = 41.6667, which the rounded variant takes to 42.
    EXPECT_NEAR(FontHeightFromPoints(printer, 10, 1, 1), -41.6667, 1e-4);
    EXPECT_EQ(FontHeightFromPointsRounded(printer, 10, 1, 1), -42);
    EXPECT_EQ(PointsFromFontHeight(-16, nullptr, 1, 1), 12);
    EXPECT_EQ(PointsFromFontHeight(-14, nullptr, 1, 1), 10); // -10.5 rounds up to -10
    EXPECT_EQ(PointsFromFontHeight(-42, printer, 1, 1), 10);
    // The scale is divided out on the way back: 32 × 72 / 96 = 24, and 24 / 2 = 12 points.
    EXPECT_EQ(PointsFromFontHeight(-32, nullptr, 2, 1), 12);
    // Both parts of the scale must be positive; 0 here and -1 below are refused.
    EXPECT_THROW(FontHeightFromPoints(nullptr, 12, 0, 1), KV::CInternalException);
    EXPECT_THROW(PointsFromFontHeight(-16, nullptr, -1, 1), KV::CInternalException);
}

TEST(GdiTools, ItalicOverhangFollowsTheSlantOfTheCharacterHeight)
{
    // The arguments are the font's own overhang, the slant in tenths of a degree, the ascent and
    // the internal leading. Upright text still gets a margin of 2.
    EXPECT_EQ(ItalicOverhangFromMetrics(0, 0, 40, 4), 2);
    // 10 × tan(−12°) × 36 = −76.5, truncated to −76, rounded to −8.
    EXPECT_EQ(ItalicOverhangFromMetrics(0, -120, 40, 4), 10);
    // The font's own overhang is added on top: 3 + 8 + 2 = 13.
    EXPECT_EQ(ItalicOverhangFromMetrics(3, -120, 40, 4), 13);

    WEX::CMemoryDC dc;
    {
        WEX::CFont font;
        const LOGFONTW log = arial(-40);
        font.CreateFontIndirectW(&log);
        // Declared after the font, the switcher is destroyed before it, which matters because a
        // font must not be deleted while a device context has it selected.
        WEX::CGdiObjectSwitcher select(dc, font);
        EXPECT_EQ(GetItalicOverhang(dc), 2);
        SIZE plain{};
        GetTextExtentPoint32W(dc, u"Text", 4, &plain);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        const KV::CSize size = GetTextExtentWithLeading(dc, u"Text");
        // The width grows by the overhang of upright text, the height by the external leading that
        // GetTextExtentPoint32W leaves out.
        EXPECT_EQ(size.cx, plain.cx + 2);
        EXPECT_EQ(size.cy, plain.cy + tm.tmExternalLeading);
    }
    {
        WEX::CFont font;
        const LOGFONTW log = arial(-40, true);
        font.CreateFontIndirectW(&log);
        WEX::CGdiObjectSwitcher select(dc, font);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        const int overhang = GetItalicOverhang(dc);
        EXPECT_EQ(overhang, ItalicOverhangFromMetrics(tm.tmOverhang, -120, tm.tmAscent, tm.tmInternalLeading));
        EXPECT_GT(overhang, 2);
    }
    EXPECT_THROW(GetTextExtentWithLeading(nullptr, u"x"), KV::CInternalException);
}

TEST(GdiTools, FilledRectanglesAndOutlinesCoverTheRectanglesCells)
{
    CGdiCanvas canvas(12, 10);
    // The right and bottom edges are exclusive: columns 1 to 4 and rows 1 to 3 are filled, 4 × 3 =
    // 12 pixels.
    FillLineRect(canvas.dc, RECT{1, 1, 5, 4}, Black);
    EXPECT_EQ(canvas.Row(1), ".####.......");
    EXPECT_EQ(canvas.Column(1), ".###......");
    EXPECT_EQ(canvas.InkCount(), 12);
    canvas.Clear(RGB(255, 255, 255));
    FillRectWithColour(canvas.dc, RECT{2, 2, 4, 3}, RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(3, 2), RGB(255, 0, 0));
    EXPECT_EQ(canvas.InkCount(), 2);
    canvas.Clear(RGB(255, 255, 255));
    // The outline lies inside the same exclusive edges: two rows of 5 and two sides of 2 more
    // pixels give 14.
    DrawRectOutline(canvas.dc, RECT{1, 1, 6, 5});
    EXPECT_EQ(canvas.Row(1), ".#####......");
    EXPECT_EQ(canvas.Row(2), ".#...#......");
    EXPECT_EQ(canvas.Row(4), ".#####......");
    EXPECT_EQ(canvas.InkCount(), 14);
}

TEST(GdiTools, DottedFrameGivesEveryCornerOneDot)
{
    CGdiCanvas canvas(12, 8);
    // The corners are given in reverse and the frame is the same. Here the right and bottom edges
    // are drawn on, at 10 and 6. Top and bottom have dots at 0, 3, 6 and 10, without one at 9
    // beside the corner; each side adds one at 3, so 4 + 4 + 2 = 10.
    DrawDottedFrame(RECT{10, 6, 0, 0}, canvas.dc, 3);
    EXPECT_EQ(canvas.InkCount(), 10);
    EXPECT_EQ(canvas.Row(0), "#..#..#...#.");
    EXPECT_EQ(canvas.Row(6), "#..#..#...#.");
    EXPECT_EQ(canvas.Column(0), "#..#..#.");
    EXPECT_EQ(canvas.Column(10), "#..#..#.");
    // A side shorter than the step gets no dot.
    canvas.Clear(RGB(255, 255, 255));
    DrawDottedFrame(RECT{0, 0, 10, 2}, canvas.dc, 3);
    EXPECT_EQ(canvas.Column(0), "#.......");
    EXPECT_EQ(canvas.Column(10), "..#.....") << "only the bottom run's first corner";
    // A wide pen gives blots instead of pixels.
    canvas.Clear(RGB(255, 255, 255));
    {
        WEX::CPen pen(PS_SOLID, 3, Black);
        WEX::CGdiObjectSwitcher select(canvas.dc, pen);
        DrawDottedFrame(RECT{2, 2, 9, 5}, canvas.dc, 7);
    }
    EXPECT_GT(canvas.InkCount(), 4);
    // A single pixel at the corner 2, 2 would leave both of these blank.
    EXPECT_TRUE(canvas.IsInk(1, 2) && canvas.IsInk(3, 3));
    // A step of 0 would never get along a side, so it is refused.
    EXPECT_THROW(DrawDottedFrame(RECT{0, 0, 4, 4}, canvas.dc, 0), KV::CInternalException);
}

TEST(GdiTools, DottedFramesDrawnTogetherHaveTheDotsOfEachDrawnInTurn)
{
    // A row of cells' dotted frames (touching, apart, one turned inside out,
    // one too small for a dot) drawn with one call and one frame at a time,
    // with a one-pixel pen and with wide pens: every pixel equal, and the pen
    // left where the last dot left it.
    const std::vector<RECT> frames{RECT{1, 1, 9, 7}, RECT{9, 1, 17, 7}, RECT{30, 9, 20, 2}, RECT{33, 3, 34, 4},
        RECT{36, 2, 45, 10}};
    for (const int width : {1, 2, 3}) {
        CGdiCanvas alone(48, 13);
        CGdiCanvas together(48, 13);
        for (CGdiCanvas* canvas : {&alone, &together}) {
            WEX::CPen pen(PS_SOLID, width, RGB(0, 60, 200));
            WEX::CGdiObjectSwitcher select(canvas->dc, pen);
            if (canvas == &together) {
                DrawDottedFrames(frames, canvas->dc, 3);
            } else {
                for (const RECT& frame : frames) {
                    DrawDottedFrame(frame, canvas->dc, 3);
                }
            }
        }
        // Two empty canvases would also be equal, so this makes sure that something was drawn.
        EXPECT_GT(alone.InkCount(), 20) << "width " << width;
        for (int y = 0; y < 13; ++y) {
            EXPECT_EQ(together.Row(y), alone.Row(y)) << "width " << width << ", row " << y;
        }
        POINT left{};
        POINT drawn{};
        // The pen's last position is part of the result, since a later LineTo starts from it.
        GetCurrentPositionEx(alone.dc, &left);
        GetCurrentPositionEx(together.dc, &drawn);
        EXPECT_EQ(drawn.x, left.x) << "width " << width;
        EXPECT_EQ(drawn.y, left.y) << "width " << width;
    }
}

TEST(GdiTools, DashedAndDottedSegmentsFollowTheirProportions)
{
    CGdiCanvas canvas(34, 12);
    // Every segment draws on the one canvas; the flag for horizontal is passed separately, so that
    // a test can make it disagree with the points.
    auto segment = [&](int style, int x1, int y1, int x2, int y2, bool horizontal) {
        CLineSegment s;
        s.Dc = canvas.dc;
        s.Horizontal = horizontal;
        s.LineStyle = style;
        s.Colour = Black;
        s.Start = KV::CPoint(x1, y1);
        s.End = KV::CPoint(x2, y2);
        return s;
    };
    // Width 2, length 28: period 11, dash 8; the last dash cut by the end.
    DrawLineSegment(2, segment(LS_Dash, 2, 5, 30, 5, true));
    // Dashes begin at 2, 13 and 24. The last would reach 31, but the end at 30 is exclusive and
    // leaves it 6 pixels.
    EXPECT_EQ(canvas.Row(5), "..########...########...######....");
    EXPECT_EQ(canvas.Row(6), canvas.Row(5));
    // The width of a horizontal segment extends downwards from its start: rows 5 and 6 have ink,
    // row 7 none.
    EXPECT_EQ(canvas.Row(7), std::string(34, '.'));
    // Width 2, length 12: three round dots centred at start + 1, + 6 and + 11.
    canvas.Clear(RGB(255, 255, 255));
    DrawLineSegment(2, segment(LS_Dot, 2, 5, 14, 5, true));
    // The centres 3, 8 and 13 each cover the pixel before them and their own: columns 2 and 3, 7
    // and 8, 12 and 13.
    EXPECT_EQ(canvas.Row(5, 0, 16), "..##...##...##..");
    EXPECT_EQ(canvas.Row(6, 0, 16), canvas.Row(5, 0, 16));
    EXPECT_EQ(canvas.Row(4, 0, 16), std::string(16, '.'));
    // Length 4 is shorter than one step: nothing.
    canvas.Clear(RGB(255, 255, 255));
    DrawLineSegment(2, segment(LS_Dot, 2, 5, 6, 5, true));
    EXPECT_EQ(canvas.InkCount(), 0);
    // Vertical, solid and none.
    DrawLineSegment(1, segment(LS_Dash, 3, 0, 3, 12, false));
    // At width 1 a dash is 4 long and a gap 2, so a length of 12 holds exactly two periods.
    EXPECT_EQ(canvas.Column(3), "####..####..");
    DrawLineSegment(2, segment(LS_Solid, 20, 2, 20, 6, false));
    // A vertical segment extends to the right instead, over columns 20 and 21.
    EXPECT_EQ(canvas.Row(2, 19, 23), ".##.");
    EXPECT_EQ(canvas.Column(20), "..####......");
    // The style for none, a width of 0 and a length of 0 are all accepted and draw nothing, unlike
    // the wrong input further down, which throws.
    const int ink = canvas.InkCount();
    DrawLineSegment(2, segment(LS_None, 0, 10, 30, 10, true));
    DrawLineSegment(0, segment(LS_Solid, 0, 10, 30, 10, true));
    DrawLineSegment(2, segment(LS_Solid, 5, 10, 5, 10, true));
    EXPECT_EQ(canvas.InkCount(), ink);
    EXPECT_EQ(GetLineSegmentRect(3, KV::CPoint(4, 5), KV::CPoint(9, 5), true), KV::CRect(4, 5, 9, 8));
    // The rectangle keeps the order of start and end, so a segment running upwards gets a bottom
    // of 1 above its top of 5.
    EXPECT_EQ(GetLineSegmentRect(3, KV::CPoint(4, 5), KV::CPoint(4, 1), false), KV::CRect(4, 5, 7, 1));

    // The points must agree with the flag: a slanting segment is refused, and so is a level one
    // marked as vertical. A negative width, an unknown style and a null device context are refused
    // too.
    EXPECT_THROW(DrawLineSegment(2, segment(LS_Dash, 0, 0, 5, 5, true)), KV::CInternalException);
    EXPECT_THROW(DrawLineSegment(2, segment(LS_Dash, 0, 0, 5, 0, false)), KV::CInternalException);
    EXPECT_THROW(DrawLineSegment(-1, segment(LS_Dash, 0, 0, 5, 0, true)), KV::CInternalException);
    EXPECT_THROW(DrawLineSegment(2, segment(4, 0, 0, 5, 0, true)), KV::CInternalException);
    CLineSegment noDc = segment(LS_Solid, 0, 0, 5, 0, true);
    noDc.Dc = nullptr;
    EXPECT_THROW(DrawLineSegment(2, noDc), KV::CInternalException);
}

TEST(GdiTools, AngleArcStartsWithoutALineFromTheCurrentPosition)
{
    CGdiCanvas canvas(40, 40);
    // The position is set in a corner far from the arc, which stays within columns 20 to 30 and
    // rows 10 to 20.
    MoveToEx(canvas.dc, 0, 0, nullptr);
    DrawAngleArc(10, 20, 20, 0, 90, canvas.dc);
    for (int i = 1; i < 10; ++i) {
        EXPECT_FALSE(canvas.IsInk(i, i)) << "no line from the old position";
    }
    // The arc starts level with its centre, and rounding may put that pixel in either of the two
    // rows.
    EXPECT_TRUE(canvas.IsInk(30, 20) || canvas.IsInk(30, 19));
    POINT p{};
    GetCurrentPositionEx(canvas.dc, &p);
    // A sweep of 90° from the right ends straight above the centre, at 20, 20 - 10, and the
    // position stays there.
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 10);
    EXPECT_EQ(CirclePoint(20, 20, 10, 0), KV::CPoint(30, 20));
    // The angle constant's π is a little short: cos 90° stays above 0 and rounds up.
    EXPECT_EQ(CirclePoint(20, 20, 10, 90), KV::CPoint(21, 10));
}

} // namespace
