// GDI's pixel rules on a device context over a bitmap, read back pixel by pixel.
#include "GdiCanvas.h"

#include <QImage>
#include <QPainter>
#include <QPicture>

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace {

const COLORREF Black = RGB(0, 0, 0);
const COLORREF Red = RGB(255, 0, 0);
const COLORREF Grey = RGB(128, 128, 128);

// Selects a new pen for the scope and deletes it afterwards.
class CPenScope {
public:
    CPenScope(HDC dc, int style, int width, COLORREF colour) : dc(dc), pen(CreatePen(style, width, colour))
    {
        old = SelectObject(dc, pen);
    }
    ~CPenScope()
    {
        SelectObject(dc, old);
        DeleteObject(pen);
    }

private:
    HDC dc;
    HPEN pen;
    HGDIOBJ old;
};

// Selects the clip of a case: none for 0 rectangles, the first rectangle for
// 1, both joined for 2 (device coordinates).
void selectClipRects(HDC dc, int clipRects, const RECT& first, const RECT& second)
{
    if (clipRects <= 0) {
        return;
    }
    HRGN clip = CreateRectRgn(first.left, first.top, first.right, first.bottom);
    if (clipRects > 1) {
        HRGN other = CreateRectRgn(second.left, second.top, second.right, second.bottom);
        CombineRgn(clip, clip, other, RGN_OR);
        DeleteObject(other);
    }
    SelectClipRgn(dc, clip);
    DeleteObject(clip);
}

// A case of the clip tests: its clip (selectClipRects), the context's
// viewport origin, how far the painter under the context was moved already,
// and whether it draws on a memory bitmap instead of an image.
struct CClipCase {
    const char* name;
    int clipRects;
    POINT origin;
    QPoint painterMoved;
    bool bitmap = false;
};

// The case's origin and clip on a context.
void prepareClipCase(HDC dc, const CClipCase& c, const RECT& first, const RECT& second)
{
    SetViewportOrgEx(dc, c.origin.x, c.origin.y, nullptr);
    selectClipRects(dc, c.clipRects, first, second);
}

// The canvas's pixels as a 32-bit image.
QImage imageOf(const CGdiCanvas& canvas)
{
    QImage image(canvas.width, canvas.height, QImage::Format_RGB32);
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const COLORREF pixel = canvas.At(x, y);
            image.setPixel(x, y, qRgb(GetRValue(pixel), GetGValue(pixel), GetBValue(pixel)));
        }
    }
    return image;
}

TEST(GdiLines, LineToLeavesOutItsEndPointAndMovesTheCurrentPosition)
{
    CGdiCanvas canvas(20, 20);
    MoveToEx(canvas.dc, 2, 3, nullptr);
    LineTo(canvas.dc, 8, 3);
    EXPECT_EQ(canvas.Row(3, 0, 10), "..######..");
    LineTo(canvas.dc, 8, 7);
    EXPECT_EQ(canvas.Column(8, 0, 10), "...####...");
    POINT p{};
    GetCurrentPositionEx(canvas.dc, &p);
    EXPECT_EQ(p.x, 8);
    EXPECT_EQ(p.y, 7);
    // A diagonal: one pixel per column, the end left out.
    canvas.Clear(RGB(255, 255, 255));
    MoveToEx(canvas.dc, 0, 0, nullptr);
    LineTo(canvas.dc, 4, 4);
    EXPECT_EQ(canvas.InkCount(), 4);
    EXPECT_TRUE(canvas.IsInk(3, 3));
    EXPECT_FALSE(canvas.IsInk(4, 4));
}

TEST(GdiLines, ZeroLengthLineIsNothingForAThinPenAndARoundDotForAWideOne)
{
    CGdiCanvas canvas(20, 20);
    {
        CPenScope pen(canvas.dc, PS_SOLID, 1, Black);
        MoveToEx(canvas.dc, 5, 5, nullptr);
        LineTo(canvas.dc, 5, 5);
        EXPECT_EQ(canvas.InkCount(), 0);
    }
    struct Case {
        int width;
        int pixels;
        int left, top, right, bottom; // ink bounds, inclusive
    } cases[] = {
        {2, 4, 9, 9, 10, 10},  // even widths lean to the top and left
        {3, 9, 9, 9, 11, 11},
        {4, 12, 8, 8, 11, 11}, // a disc: the corners stay empty
        {5, 21, 8, 8, 12, 12},
    };
    for (const Case& c : cases) {
        canvas.Clear(RGB(255, 255, 255));
        CPenScope pen(canvas.dc, PS_SOLID, c.width, Black);
        MoveToEx(canvas.dc, 10, 10, nullptr);
        LineTo(canvas.dc, 10, 10);
        EXPECT_EQ(canvas.InkCount(), c.pixels) << "width " << c.width;
        EXPECT_TRUE(canvas.IsInk(c.left, 10) && canvas.IsInk(c.right, 10) && canvas.IsInk(10, c.top) && canvas.IsInk(10, c.bottom))
            << "width " << c.width;
        EXPECT_FALSE(canvas.IsInk(c.left - 1, 10) || canvas.IsInk(c.right + 1, 10)) << "width " << c.width;
    }
}

TEST(GdiLines, WidePenLineHasRoundEndsHalfTheWidthBeyondItsPoints)
{
    // A width-2 piece from 10 to 16 shows 8 pixels long: from 9 to 16.
    CGdiCanvas canvas(30, 20);
    CPenScope pen(canvas.dc, PS_SOLID, 2, Black);
    MoveToEx(canvas.dc, 10, 10, nullptr);
    LineTo(canvas.dc, 16, 10);
    EXPECT_EQ(canvas.Row(9, 5, 20), "....########...");
    EXPECT_EQ(canvas.Row(10, 5, 20), "....########...");
    EXPECT_EQ(canvas.Row(8, 5, 20), "...............");
    EXPECT_EQ(canvas.Row(11, 5, 20), "...............");
}

TEST(GdiLines, DottedPenPatternRunsOnAcrossLineToAndItsGapsTakeTheBackground)
{
    CGdiCanvas canvas(30, 10);
    CPenScope pen(canvas.dc, PS_DOT, 1, Black);
    SetBkColor(canvas.dc, Red);
    SetBkMode(canvas.dc, TRANSPARENT);
    MoveToEx(canvas.dc, 0, 1, nullptr);
    LineTo(canvas.dc, 4, 1);
    LineTo(canvas.dc, 10, 1);
    EXPECT_EQ(canvas.Row(1, 0, 12), "###...###...");
    // MoveToEx starts the pattern again.
    MoveToEx(canvas.dc, 0, 3, nullptr);
    LineTo(canvas.dc, 4, 3);
    MoveToEx(canvas.dc, 4, 3, nullptr);
    LineTo(canvas.dc, 10, 3);
    EXPECT_EQ(canvas.Row(3, 0, 12), "###.###.....");
    // Opaque: the gaps are painted in the background colour.
    SetBkMode(canvas.dc, OPAQUE);
    MoveToEx(canvas.dc, 0, 5, nullptr);
    LineTo(canvas.dc, 6, 5);
    EXPECT_EQ(canvas.At(0, 5), Black);
    EXPECT_EQ(canvas.At(3, 5), Red);
    EXPECT_EQ(canvas.At(6, 5), RGB(255, 255, 255));
}

TEST(GdiLines, StyledLinesAlongARowOrColumnHaveThePatternPixelByPixel)
{
    // Every style, in the four directions, with the pattern carried on from
    // a first piece of each length up to a whole period, the gaps opaque:
    // pixel k of the line is ink when (carried + k) falls in an even part.
    struct Style {
        int style;
        std::vector<int> parts;
    } styles[] = {{PS_DASH, {18, 6}}, {PS_DOT, {3, 3}}, {PS_DASHDOT, {9, 6, 3, 6}}, {PS_DASHDOTDOT, {9, 3, 3, 3, 3, 3}}};
    const POINT directions[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    constexpr int Length = 31;
    for (const Style& style : styles) {
        int period = 0;
        for (const int part : style.parts) {
            period += part;
        }
        auto inkAt = [&](int run) {
            int into = run % period;
            for (std::size_t i = 0; i < style.parts.size(); ++i) {
                if (into < style.parts[i]) {
                    return i % 2 == 0;
                }
                into -= style.parts[i];
            }
            return true;
        };
        for (const POINT& d : directions) {
            for (int carried = 0; carried <= period; carried += 1 + carried / 4) {
                CGdiCanvas canvas(100, 100);
                CPenScope pen(canvas.dc, style.style, 1, Black);
                SetBkMode(canvas.dc, OPAQUE);
                SetBkColor(canvas.dc, Red);
                // A first piece of `carried` pixels, then the line: the
                // pattern runs on from the first piece's start.
                const POINT start{50, 50};
                const int before = carried;
                MoveToEx(canvas.dc, start.x - d.x * before, start.y - d.y * before, nullptr);
                LineTo(canvas.dc, start.x, start.y);
                LineTo(canvas.dc, start.x + d.x * Length, start.y + d.y * Length);
                for (int k = -before; k <= Length; ++k) {
                    const COLORREF expected = k == Length ? RGB(255, 255, 255) : (inkAt(k + before) ? Black : Red);
                    ASSERT_EQ(canvas.At(start.x + d.x * k, start.y + d.y * k), expected)
                        << "style " << style.style << " direction " << d.x << "," << d.y << " carried " << carried
                        << " pixel " << k;
                }
                EXPECT_EQ(canvas.InkCount(), before + Length);
            }
        }
    }
}

TEST(GdiLines, LinesDrawnTogetherHaveThePixelsOfEachDrawnAlone)
{
    // Many short lines (the dots of dotted frames, the teeth of a comb)
    // drawn with one call and the same lines drawn one at a time: every pixel
    // equal, for one-pixel solid pens and wide pens of widths odd and even,
    // lines of several directions and lengths among
    // dots at every pixel phase, with the surface moved near and very far
    // (the context's coordinates beyond a million pixels), scaled, and
    // clipped to one and to two rectangles.
    struct Case {
        const char* name;
        QPoint moved; // the context's coordinates this far from the image's
        double scale;
        int clipRects;
    } cases[] = {{"plain", {}, 1, 0}, {"moved", {-777, 1234}, 1, 0}, {"moved back", {3001, 2999}, 1, 1},
        {"far", {-1048000, 5}, 1, 0}, {"beyond a million", {-1048600, -1048590}, 1, 1}, {"scaled", {}, 2, 0},
        {"two clips", {-5, 9}, 1, 2}};
    const int widths[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 15};
    // Each line: its points, a two-point one from (x, y) by (dx, dy).
    struct Line {
        int dx;
        int dy;
    };
    const Line shapes[] = {{1, 1}, {0, 0}, {3, -2}, {-1, 2}, {1, 1}, {30, 0}, {0, -25}, {1, 1}};
    auto drawOn = [&](QImage& image, const Case& c, int width, bool together) {
        QPainter painter(&image);
        painter.scale(c.scale, c.scale);
        painter.translate(-c.moved);
        HDC dc = WinQt::CreateDCOverPainter(&painter, 96, 96);
        SetViewportOrgEx(dc, c.moved.x(), c.moved.y(), nullptr);
        // Clip regions are in the context's device coordinates.
        const int mx = c.moved.x();
        const int my = c.moved.y();
        selectClipRects(dc, c.clipRects, {7 + mx, 5 + my, 61 + mx, 47 + my}, {40 + mx, 30 + my, 96 + mx, 77 + my});
        CPenScope pen(dc, PS_SOLID, width, RGB(0, 20 * width % 256, 120));
        std::vector<POINT> points;
        std::vector<DWORD> counts;
        int k = 0;
        for (int y = 2; y < 80; y += 5 + width / 3) {
            for (int x = 1 + y % 3; x < 100; x += 2 + width / 2) {
                const Line& line = shapes[k++ % std::size(shapes)];
                points.push_back(POINT{x, y});
                points.push_back(POINT{x + line.dx, y + line.dy});
                counts.push_back(2);
            }
        }
        // A polyline of three points among the dots.
        points.insert(points.end(), {POINT{10, 70}, POINT{30, 60}, POINT{50, 75}});
        counts.push_back(3);
        MoveToEx(dc, 3, 4, nullptr);
        if (together) {
            EXPECT_TRUE(PolyPolyline(dc, points.data(), counts.data(), static_cast<DWORD>(counts.size())));
            POINT position{};
            GetCurrentPositionEx(dc, &position);
            EXPECT_EQ(position.x, 3);
            EXPECT_EQ(position.y, 4);
        } else {
            const POINT* p = points.data();
            for (const DWORD count : counts) {
                MoveToEx(dc, p[0].x, p[0].y, nullptr);
                for (DWORD i = 1; i < count; ++i) {
                    LineTo(dc, p[i].x, p[i].y);
                }
                p += count;
            }
        }
        DeleteDC(dc);
    };
    for (const Case& c : cases) {
        for (const int width : widths) {
            QImage alone(100, 90, QImage::Format_RGB32);
            alone.fill(Qt::white);
            QImage together = alone;
            drawOn(alone, c, width, false);
            drawOn(together, c, width, true);
            int inked = 0;
            int differing = 0;
            for (int y = 0; y < alone.height(); ++y) {
                for (int x = 0; x < alone.width(); ++x) {
                    inked += alone.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
                    differing += alone.pixel(x, y) != together.pixel(x, y) ? 1 : 0;
                }
            }
            EXPECT_GT(inked, 500) << c.name << ", width " << width;
            EXPECT_EQ(differing, 0) << c.name << ", width " << width;
        }
    }
}

TEST(GdiShapes, RectangleAndFillRectLeaveOutTheRightAndBottomEdges)
{
    CGdiCanvas canvas(20, 20);
    HBRUSH grey = CreateSolidBrush(Grey);
    RECT r{2, 2, 6, 5};
    FillRect(canvas.dc, &r, grey);
    EXPECT_EQ(canvas.Row(2, 0, 8), "..####..");
    EXPECT_EQ(canvas.Column(2, 0, 7), "..###..");

    // Outline on the outermost cells, brush inside.
    canvas.Clear(RGB(255, 255, 255));
    HGDIOBJ oldBrush = SelectObject(canvas.dc, grey);
    Rectangle(canvas.dc, 2, 2, 7, 6);
    EXPECT_EQ(canvas.Row(2, 0, 9), "..#####..");
    EXPECT_EQ(canvas.At(2, 3), Black);
    EXPECT_EQ(canvas.At(3, 3), Grey);
    EXPECT_EQ(canvas.At(6, 3), Black);
    EXPECT_EQ(canvas.Row(5, 0, 9), "..#####..");
    EXPECT_EQ(canvas.Row(6, 0, 9), ".........");

    // Without a pen the filled area is one cell smaller each way.
    canvas.Clear(RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(canvas.dc, GetStockObject(NULL_PEN));
    Rectangle(canvas.dc, 2, 2, 7, 6);
    EXPECT_EQ(canvas.Row(2, 0, 9), "..####...");
    EXPECT_EQ(canvas.Column(2, 0, 8), "..###...");
    SelectObject(canvas.dc, oldPen);
    SelectObject(canvas.dc, oldBrush);
    DeleteObject(grey);
}

TEST(GdiShapes, InsideFramePenStaysInsideTheRectangle)
{
    CGdiCanvas canvas(20, 20);
    HGDIOBJ oldBrush = SelectObject(canvas.dc, GetStockObject(NULL_BRUSH));
    {
        CPenScope pen(canvas.dc, PS_INSIDEFRAME, 3, Black);
        Rectangle(canvas.dc, 2, 2, 12, 10);
    }
    EXPECT_EQ(canvas.Row(2, 0, 14), "..##########..");
    EXPECT_EQ(canvas.Row(5, 0, 14), "..###....###..");
    EXPECT_EQ(canvas.Row(9, 0, 14), "..##########..");
    EXPECT_EQ(canvas.Row(10, 0, 14), "..............");
    // Width 1 and a solid brush of the same colour paint exactly the rectangle's cells.
    canvas.Clear(RGB(255, 255, 255));
    HBRUSH red = CreateSolidBrush(Red);
    SelectObject(canvas.dc, red);
    {
        CPenScope pen(canvas.dc, PS_INSIDEFRAME, 1, Red);
        Rectangle(canvas.dc, 1, 1, 4, 3);
    }
    EXPECT_EQ(canvas.InkCount(), 6);
    EXPECT_EQ(canvas.At(3, 2), Red);
    SelectObject(canvas.dc, oldBrush);
    DeleteObject(red);
}

TEST(GdiShapes, AFrameSetsTheRectanglesOutermostCells)
{
    CGdiCanvas canvas(14, 10);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT frame{2, 1, 12, 6};
    FrameRect(canvas.dc, &frame, black);
    EXPECT_EQ(canvas.Row(1, 0, 14), "..##########..");
    EXPECT_EQ(canvas.Row(3, 0, 14), "..#........#..");
    EXPECT_EQ(canvas.Row(5, 0, 14), "..##########..");
    EXPECT_EQ(canvas.Row(6, 0, 14), "..............");
    // One row high: its sides and edges fall on the same cells.
    const RECT flat{3, 8, 7, 9};
    FrameRect(canvas.dc, &flat, black);
    EXPECT_EQ(canvas.Row(8, 0, 14), "...####.......");
    EXPECT_EQ(canvas.InkCount(), 10 + 10 + 2 * 3 + 4);
}

TEST(GdiShapes, InvertingRasterOperationsUndoThemselves)
{
    CGdiCanvas canvas(20, 20);
    RECT r{0, 0, 20, 20};
    HBRUSH grey = CreateSolidBrush(Grey);
    FillRect(canvas.dc, &r, grey);
    SetROP2(canvas.dc, R2_NOT);
    HGDIOBJ oldBrush = SelectObject(canvas.dc, GetStockObject(NULL_BRUSH));
    Rectangle(canvas.dc, 2, 2, 8, 8);
    EXPECT_EQ(canvas.At(2, 2), RGB(127, 127, 127));
    EXPECT_EQ(canvas.At(4, 4), Grey);
    Rectangle(canvas.dc, 2, 2, 8, 8);
    EXPECT_EQ(canvas.At(2, 2), Grey);
    SetROP2(canvas.dc, R2_XORPEN);
    {
        CPenScope pen(canvas.dc, PS_SOLID, 1, RGB(0xFF, 0x0F, 0x00));
        MoveToEx(canvas.dc, 0, 10, nullptr);
        LineTo(canvas.dc, 10, 10);
        EXPECT_EQ(canvas.At(5, 10), RGB(0x80 ^ 0xFF, 0x80 ^ 0x0F, 0x80));
        MoveToEx(canvas.dc, 0, 10, nullptr);
        LineTo(canvas.dc, 10, 10);
        EXPECT_EQ(canvas.At(5, 10), Grey);
    }
    SelectObject(canvas.dc, oldBrush);
    DeleteObject(grey);
}

TEST(GdiShapes, AnInvertedOutlineChangesEachOfItsPixelsOnce)
{
    // Outlines whose pixels come in runs upwards and downwards, crossing
    // themselves: drawn with R2_NOT on white, every pixel the copy mode
    // paints turns black once, however many segments cover it, and no other
    // changes.
    struct Case {
        const char* name;
        int style;
        int width;
        std::vector<POINT> points;
    };
    std::vector<POINT> zigzag;
    for (int i = 0; i < 40; ++i) {
        zigzag.push_back(POINT{2 + 2 * i, i % 2 == 0 ? 4 : 70 - i});
    }
    const Case cases[] = {
        {"dotted frame", PS_DOT, 1, {{5, 5}, {80, 5}, {80, 70}, {5, 70}, {5, 5}}},
        {"dash-dot frame drawn the other way", PS_DASHDOT, 1, {{80, 70}, {80, 5}, {5, 5}, {5, 70}, {80, 70}}},
        {"solid frame upwards first", PS_SOLID, 1, {{10, 60}, {10, 10}, {60, 10}, {60, 60}, {10, 60}}},
        {"wide polyline with joins", PS_SOLID, 5, {{10, 60}, {40, 10}, {70, 60}, {20, 30}, {75, 25}}},
        {"dotted zigzag of many runs", PS_DOT, 1, zigzag},
        {"a column back across a row", PS_SOLID, 1, {{10, 40}, {80, 40}, {45, 75}, {45, 5}}},
        {"star crossing itself", PS_SOLID, 1, {{45, 5}, {70, 75}, {5, 30}, {85, 30}, {20, 75}, {45, 5}}},
        {"wide star crossing itself", PS_SOLID, 3, {{45, 5}, {70, 75}, {5, 30}, {85, 30}, {20, 75}, {45, 5}}},
    };
    for (const Case& c : cases) {
        CGdiCanvas copied(90, 80);
        CGdiCanvas inverted(90, 80);
        for (CGdiCanvas* canvas : {&copied, &inverted}) {
            SetROP2(canvas->dc, canvas == &copied ? R2_COPYPEN : R2_NOT);
            SetBkMode(canvas->dc, TRANSPARENT);
            CPenScope pen(canvas->dc, c.style, c.width, Black);
            Polyline(canvas->dc, c.points.data(), static_cast<int>(c.points.size()));
        }
        int ink = 0;
        int differing = 0;
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 90; ++x) {
                ink += copied.IsInk(x, y) ? 1 : 0;
                differing += copied.At(x, y) != inverted.At(x, y) ? 1 : 0;
            }
        }
        EXPECT_GT(ink, 100) << c.name;
        EXPECT_EQ(differing, 0) << c.name;
    }
}

TEST(GdiShapes, AngleArcStartsWithALineFromTheCurrentPositionAndEndsAtTheArcEnd)
{
    CGdiCanvas canvas(40, 40);
    MoveToEx(canvas.dc, 0, 20, nullptr);
    AngleArc(canvas.dc, 20, 20, 10, 0, 90);
    POINT p{};
    GetCurrentPositionEx(canvas.dc, &p);
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 10);
    EXPECT_TRUE(canvas.IsInk(5, 20)) << "the connecting line";
    EXPECT_TRUE(canvas.IsInk(30, 20));
    // The arc runs through the upper right quarter only.
    int left = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 11; x < 20; ++x) {
            left += y < 20 && canvas.IsInk(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(left, 0);
    EXPECT_TRUE(canvas.IsInk(27, 13) || canvas.IsInk(27, 12) || canvas.IsInk(28, 13));
}

TEST(GdiShapes, ShapesAndWideLinesAreHardPixelsWithoutBlending)
{
    // GDI sets whole pixels: nothing but the pen's and the brush's colours on white.
    const COLORREF White = RGB(255, 255, 255);
    for (int width : {1, 2, 5}) {
        SCOPED_TRACE(width);
        CGdiCanvas canvas(80, 80);
        HBRUSH grey = CreateSolidBrush(Grey);
        HGDIOBJ oldBrush = SelectObject(canvas.dc, grey);
        {
            CPenScope pen(canvas.dc, PS_SOLID, width, Black);
            MoveToEx(canvas.dc, 3, 3, nullptr);
            LineTo(canvas.dc, 40, 17);
            Ellipse(canvas.dc, 5, 20, 38, 41);
            RoundRect(canvas.dc, 42, 20, 75, 45, 12, 9);
            const POINT triangle[3] = {{10, 50}, {35, 75}, {4, 70}};
            Polygon(canvas.dc, triangle, 3);
            MoveToEx(canvas.dc, 60, 60, nullptr);
            AngleArc(canvas.dc, 60, 60, 13, 20, 230);
        }
        SelectObject(canvas.dc, oldBrush);
        DeleteObject(grey);
        int blended = 0;
        for (int y = 0; y < canvas.height; ++y) {
            for (int x = 0; x < canvas.width; ++x) {
                const COLORREF c = canvas.At(x, y);
                blended += c != White && c != Black && c != Grey ? 1 : 0;
            }
        }
        EXPECT_EQ(blended, 0);
        EXPECT_GT(canvas.InkCount(), 500);
    }
}

TEST(GdiClipping, TheClipBoxOfOneRectangleOrNoneIsItsPartInsideTheDevice)
{
    CGdiCanvas canvas(20, 10);
    RECT box{};
    EXPECT_EQ(GetClipBox(canvas.dc, &box), SIMPLEREGION);
    EXPECT_EQ((std::vector<LONG>{box.left, box.top, box.right, box.bottom}), (std::vector<LONG>{0, 0, 20, 10}));
    // Partly outside the device: the part inside, in logical units.
    IntersectClipRect(canvas.dc, 15, -5, 30, 4);
    SetViewportOrgEx(canvas.dc, 4, 1, nullptr);
    EXPECT_EQ(GetClipBox(canvas.dc, &box), SIMPLEREGION);
    EXPECT_EQ((std::vector<LONG>{box.left, box.top, box.right, box.bottom}), (std::vector<LONG>{11, -1, 16, 3}));
    // Nothing left: an empty box at the device's origin.
    IntersectClipRect(canvas.dc, 100, 100, 110, 110);
    EXPECT_EQ(GetClipBox(canvas.dc, &box), NULLREGION);
    EXPECT_EQ((std::vector<LONG>{box.left, box.top, box.right, box.bottom}), (std::vector<LONG>{-4, -1, -4, -1}));
}

TEST(GdiClipping, ClipRegionsAndOriginsLimitAndMoveDrawing)
{
    CGdiCanvas canvas(20, 10);
    HBRUSH grey = CreateSolidBrush(Grey);
    RECT all{0, 0, 20, 10};
    IntersectClipRect(canvas.dc, 5, 0, 10, 10);
    ExcludeClipRect(canvas.dc, 7, 0, 8, 10);
    FillRect(canvas.dc, &all, grey);
    EXPECT_EQ(canvas.Row(0), ".....##.##..........");
    RECT box{};
    EXPECT_EQ(GetClipBox(canvas.dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.right, 10);
    SelectClipRgn(canvas.dc, nullptr);
    HRGN region = CreateRectRgn(0, 0, 1, 1);
    EXPECT_EQ(GetClipRgn(canvas.dc, region), 0);
    DeleteObject(region);

    // Logical (3, 2) with the viewport moved by (4, 1) is device (7, 3).
    canvas.Clear(RGB(255, 255, 255));
    SetViewportOrgEx(canvas.dc, 4, 1, nullptr);
    POINT p{3, 2};
    LPtoDP(canvas.dc, &p, 1);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 3);
    SetPixel(canvas.dc, 3, 2, Black);
    EXPECT_EQ(canvas.At(7, 3), Black);
    EXPECT_EQ(GetPixel(canvas.dc, 3, 2), Black);
    DeleteObject(grey);
}

// Lines, dotted outlines, fills and polygons drawn on a canvas.
void drawShapes(HDC dc)
{
    {
        CPenScope wide(dc, PS_SOLID, 5, Black);
        MoveToEx(dc, 0, 5, nullptr);
        LineTo(dc, 23, 14);
    }
    {
        CPenScope dotted(dc, PS_DOT, 1, Red);
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, 1, 1, 22, 17);
        SelectObject(dc, oldBrush);
    }
    HBRUSH grey = CreateSolidBrush(Grey);
    RECT band{2, 10, 20, 12};
    FillRect(dc, &band, grey);
    HGDIOBJ oldBrush = SelectObject(dc, grey);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    const POINT triangle[] = {{12, 2}, {20, 9}, {6, 15}};
    Polygon(dc, triangle, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(grey);
}

TEST(GdiClipping, LinesOnAnImageHaveThePixelsThePaintersOwnFillsGive)
{
    // The same lines drawn on an image and recorded into a picture that is
    // then played onto an image (the recording goes through the painter's
    // own fills): every pixel equal, for styled and wide lines, single
    // pixels and frames, the rectangles of cells (one-pixel and inside-frame
    // pens, with and without a brush, too small for an inside), comb teeth
    // and dots drawn with one call, fills among other drawing, unclipped,
    // clipped to one rectangle and to two, with the origin moved.
    const CClipCase cases[] = {{"unclipped", 0, {0, 0}, {}}, {"one rectangle", 1, {0, 0}, {}},
        {"two rectangles", 2, {0, 0}, {}}, {"moved origin", 1, {7, -3}, {}}, {"moved painter", 0, {0, 0}, {6, 4}},
        {"moved painter, clipped", 1, {0, 0}, {-5, 3}}};
    // The case's drawing through a context on the device.
    auto drawOn = [](QPaintDevice& device, const CClipCase& c, auto&& draw) {
        QPainter painter(&device);
        painter.translate(c.painterMoved);
        HDC dc = WinQt::CreateDCOverPainter(&painter, 96, 96);
        draw(dc, c);
        DeleteDC(dc);
    };
    auto draw = [](HDC dc, const CClipCase& c) {
        prepareClipCase(dc, c, {5, 4, 70, 50}, {40, 30, 90, 75});
        SetBkMode(dc, TRANSPARENT);
        const int styles[] = {PS_DOT, PS_DASH, PS_DASHDOT, PS_DASHDOTDOT, PS_SOLID};
        int y = 2;
        for (const int style : styles) {
            CPenScope pen(dc, style, 1, RGB(10 * y, 0, 200));
            MoveToEx(dc, 1, y, nullptr);
            LineTo(dc, 95, y);
            LineTo(dc, 95, y + 20);
            LineTo(dc, 3, y + 27);
            y += 4;
        }
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, Red);
        {
            CPenScope pen(dc, PS_DOT, 1, Black);
            Rectangle(dc, 10, 60, 80, 78);
        }
        for (int width = 2; width <= 5; ++width) {
            CPenScope pen(dc, PS_SOLID, width, RGB(0, 40 * width, 0));
            for (int x = 4; x < 90; x += 9) {
                MoveToEx(dc, x, 30 + 8 * width, nullptr);
                LineTo(dc, x + 1, 31 + 8 * width);
            }
            MoveToEx(dc, 20, 10 + 3 * width, nullptr);
            LineTo(dc, 60 + width, 10 + 3 * width);
        }
        for (int x = 0; x < 100; x += 3) {
            SetPixel(dc, x, 85 + x % 7, Grey);
        }
        {
            CPenScope pen(dc, PS_SOLID, 1, RGB(90, 0, 0));
            HBRUSH brush = CreateSolidBrush(RGB(250, 240, 0));
            for (int x = 1; x < 99; x += 6) {
                const HGDIOBJ inside = x % 4 == 1 ? brush : GetStockObject(x % 4 == 3 ? NULL_BRUSH : WHITE_BRUSH);
                const HGDIOBJ old = SelectObject(dc, inside);
                Rectangle(dc, x, 52 + x % 5, x + 2 + x % 6, 57 + x % 9);
                SelectObject(dc, old);
            }
            DeleteObject(brush);
        }
        for (const int width : {2, 3}) {
            CPenScope pen(dc, PS_INSIDEFRAME, width, RGB(0, 90, 90));
            for (int x = 2; x < 97; x += 8) {
                Rectangle(dc, x, 62 + width, x + 2 * width + x % 7, 66 + width + x % 6);
            }
        }
        {
            CPenScope pen(dc, PS_SOLID, 1, RGB(120, 0, 120));
            std::vector<POINT> teeth;
            for (int x = 3; x < 97; x += 4) {
                teeth.insert(teeth.end(), {POINT{x, 70}, POINT{x, 77 + x % 3}, POINT{x + 1, 80}, POINT{x + 3, 82}});
            }
            const std::vector<DWORD> counts(teeth.size() / 2, 2);
            PolyPolyline(dc, teeth.data(), counts.data(), static_cast<DWORD>(counts.size()));
        }
        std::vector<POINT> dots;
        for (int x = -2; x < 103; x += 2) {
            dots.push_back(POINT{x, 84 + x % 5});
        }
        WinQt::SetPixels(dc, dots, RGB(0, 150, 0));
        std::vector<WinQt::CColourFill> fills;
        for (int x = 0; x < 100; x += 11) {
            fills.push_back({RECT{x, 46, x + 5, 49 + x % 4}, x % 2 == 0 ? RGB(0, 0, 0) : RGB(255, 255, 255)});
        }
        WinQt::FillRectsAmongDrawing(dc, fills);
    };
    for (const CClipCase& c : cases) {
        QImage straight(100, 90, QImage::Format_RGB32);
        straight.fill(Qt::white);
        QPicture picture;
        if (c.painterMoved.isNull()) {
            HDC dc = WinQt::CreateDCOverDevice(&straight, 96, 96, DT_RASDISPLAY);
            draw(dc, c);
            DeleteDC(dc);
            dc = WinQt::CreateDCOverDevice(&picture, 96, 96, DT_RASDISPLAY);
            draw(dc, c);
            DeleteDC(dc);
        } else {
            drawOn(straight, c, draw);
            drawOn(picture, c, draw);
        }
        QImage played(100, 90, QImage::Format_RGB32);
        played.fill(Qt::white);
        {
            QPainter painter(&played);
            painter.drawPicture(0, 0, picture);
        }
        int inked = 0;
        int differing = 0;
        for (int y = 0; y < straight.height(); ++y) {
            for (int x = 0; x < straight.width(); ++x) {
                inked += straight.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
                differing += straight.pixel(x, y) != played.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_GT(inked, 500) << c.name;
        EXPECT_EQ(differing, 0) << c.name;
    }
}

TEST(GdiClipping, FillsInOrderHaveThePixelsOfFillRectOneAfterAnother)
{
    // Fills written straight into an image a band of rows at a time, given
    // as a drawing of their own and among other drawing, against the same
    // fills through FillRect, one after the other, on a 24-bit image (the
    // painter's own fills): a page, grid columns and rows of two colours
    // crossing it, fills over each other, beyond the image's edges and empty
    // ones, on an image tall enough for many bands, clipped or not, with the
    // origin or the painter moved, and on a memory bitmap.
    constexpr int Width = 120;
    constexpr int Height = 700;
    std::vector<WinQt::CColourFill> fills;
    fills.push_back({RECT{-5, -5, Width + 5, Height + 5}, RGB(250, 250, 250)});
    fills.push_back({RECT{10, 10, 110, 690}, RGB(255, 255, 255)});
    for (int x = 3; x < Width; x += 7) {
        fills.push_back({RECT{x, 0, x + 1, Height}, x % 2 == 0 ? RGB(217, 217, 217) : RGB(165, 165, 165)});
    }
    for (int y = 5; y < Height; y += 37) {
        fills.push_back({RECT{0, y, Width, y + 1}, y % 2 == 0 ? RGB(217, 217, 217) : RGB(165, 165, 165)});
    }
    fills.push_back({RECT{17, 40, 18, 660}, RGB(0, 0, 200)});
    fills.push_back({RECT{30, 150, 90, 520}, RGB(200, 0, 0)});
    fills.push_back({RECT{40, 300, 80, 310}, RGB(0, 160, 0)});
    fills.push_back({RECT{60, 50, 50, 60}, Black}); // right of left: nothing, as FillRect
    fills.push_back({RECT{70, 80, 75, 80}, Black});
    const CClipCase cases[] = {{"unclipped", 0, {0, 0}, {}, false}, {"one rectangle", 1, {0, 0}, {}, false},
        {"two rectangles", 2, {0, 0}, {}, false}, {"moved origin", 1, {7, -13}, {}, false},
        {"moved painter", 0, {0, 0}, {6, 4}, false}, {"moved painter, clipped", 1, {0, 0}, {-5, 3}, false},
        {"memory bitmap", 1, {0, 0}, {}, true}};
    auto prepare = [](HDC dc, const CClipCase& c) {
        prepareClipCase(dc, c, {5, 20, 100, 400}, {40, 300, 115, 650});
    };
    auto oneByOne = [&](HDC dc) {
        for (const WinQt::CColourFill& fill : fills) {
            HBRUSH brush = CreateSolidBrush(fill.colour);
            FillRect(dc, &fill.rect, brush);
            DeleteObject(brush);
        }
    };
    using Fill = void (*)(HDC, const std::vector<WinQt::CColourFill>&);
    Fill fillInOrder = nullptr;
    auto paint = [&](QImage& image, const CClipCase& c, bool inOrder) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(c.painterMoved);
        HDC dc = WinQt::CreateDCOverPainter(&painter, 96, 96);
        prepare(dc, c);
        if (inOrder) {
            fillInOrder(dc, fills);
        } else {
            oneByOne(dc);
        }
        DeleteDC(dc);
    };
    for (const Fill fill : {&WinQt::FillRectsInOrder, &WinQt::FillRectsAmongDrawing}) {
        fillInOrder = fill;
        for (const CClipCase& c : cases) {
            QImage expected(Width, Height, QImage::Format_RGB888);
            paint(expected, c, false);
            expected = expected.convertToFormat(QImage::Format_RGB32);
            QImage straight(Width, Height, QImage::Format_RGB32);
            if (c.bitmap) {
                CGdiCanvas canvas(Width, Height);
                prepare(canvas.dc, c);
                fillInOrder(canvas.dc, fills);
                straight = imageOf(canvas);
            } else {
                paint(straight, c, true);
            }
            // Some image through the 24-bit image's road too, where nothing is written straight.
            QImage other(Width, Height, QImage::Format_RGB888);
            paint(other, c, true);
            other = other.convertToFormat(QImage::Format_RGB32);
            int red = 0;
            int differing = 0;
            int differingOther = 0;
            for (int y = 0; y < Height; ++y) {
                for (int x = 0; x < Width; ++x) {
                    red += expected.pixel(x, y) == qRgb(200, 0, 0) ? 1 : 0;
                    differing += straight.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
                    differingOther += other.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
                }
            }
            EXPECT_GT(red, 1000) << c.name;
            EXPECT_EQ(differing, 0) << c.name;
            EXPECT_EQ(differingOther, 0) << c.name;
        }
    }
}

TEST(GdiClipping, PixelsSetTogetherAreThoseSetPixelSetsOneAtATime)
{
    // The dots of a dotted frame set with one call against SetPixel for each:
    // dots inside, on and beyond the surface's edges, some twice, on an image
    // through a painter (written straight, and on a 24-bit image through the
    // painter's fills), clipped to one and two rectangles, with the origin
    // or the painter moved, and on a memory bitmap.
    constexpr int Width = 90;
    constexpr int Height = 70;
    std::vector<POINT> dots;
    for (int y = -3; y < Height + 3; y += 4) {
        for (int x = -2 + y % 3; x < Width + 3; x += 3) {
            dots.push_back(POINT{x, y});
        }
    }
    dots.push_back(dots[10]);
    const COLORREF colour = RGB(30, 90, 200);
    const CClipCase cases[] = {{"unclipped", 0, {0, 0}, {}, false}, {"one rectangle", 1, {0, 0}, {}, false},
        {"two rectangles", 2, {0, 0}, {}, false}, {"moved origin", 1, {5, -7}, {}, false},
        {"moved painter", 0, {0, 0}, {4, 3}, false}, {"memory bitmap", 2, {3, 2}, {}, true}};
    auto prepare = [](HDC dc, const CClipCase& c) {
        prepareClipCase(dc, c, {5, 4, 50, 40}, {30, 30, 85, 66});
    };
    auto set = [&](HDC dc, bool together) {
        if (together) {
            WinQt::SetPixels(dc, dots, colour);
            return;
        }
        for (const POINT& dot : dots) {
            SetPixel(dc, dot.x, dot.y, colour);
        }
    };
    for (const CClipCase& c : cases) {
        for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
            QImage images[2];
            for (const bool together : {false, true}) {
                QImage& image = images[together ? 1 : 0];
                if (c.bitmap) {
                    CGdiCanvas canvas(Width, Height);
                    prepare(canvas.dc, c);
                    set(canvas.dc, together);
                    image = imageOf(canvas);
                    continue;
                }
                image = QImage(Width, Height, format);
                image.fill(Qt::white);
                QPainter painter(&image);
                painter.translate(c.painterMoved);
                HDC dc = WinQt::CreateDCOverPainter(&painter, 96, 96);
                prepare(dc, c);
                set(dc, together);
                DeleteDC(dc);
            }
            int set = 0;
            int differing = 0;
            for (int y = 0; y < Height; ++y) {
                for (int x = 0; x < Width; ++x) {
                    set += images[0].pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
                    differing += images[0].pixel(x, y) != images[1].pixel(x, y) ? 1 : 0;
                }
            }
            EXPECT_GT(set, 100) << c.name;
            EXPECT_EQ(differing, 0) << c.name << " format " << format;
        }
    }
}

TEST(GdiClipping, AClippedShapeIsTheWholeShapesPixelsInsideTheClip)
{
    CGdiCanvas whole(24, 18);
    drawShapes(whole.dc);
    CGdiCanvas clipped(24, 18);
    IntersectClipRect(clipped.dc, 4, 3, 13, 9);
    drawShapes(clipped.dc);
    int inside = 0;
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 24; ++x) {
            const bool in = x >= 4 && x < 13 && y >= 3 && y < 9;
            const COLORREF expected = in ? whole.At(x, y) : RGB(255, 255, 255);
            EXPECT_EQ(clipped.At(x, y), expected) << x << "," << y;
            inside += in && expected != RGB(255, 255, 255);
        }
    }
    EXPECT_GT(inside, 10); // the shapes do cross the clip
}

TEST(GdiObjects, SelectedObjectsAreNotDeletedAndStockObjectsNever)
{
    CGdiCanvas canvas(4, 4);
    HPEN pen = CreatePen(PS_DASH, 1, Red);
    HGDIOBJ old = SelectObject(canvas.dc, pen);
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), pen);
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), OBJ_PEN);
    EXPECT_EQ(SelectObject(canvas.dc, old), pen);
    LOGPEN log{};
    EXPECT_EQ(GetObjectW(pen, sizeof(log), &log), static_cast<int>(sizeof(LOGPEN)));
    EXPECT_EQ(log.lopnStyle, static_cast<UINT>(PS_DASH));
    EXPECT_EQ(log.lopnColor, Red);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), 0u);
    EXPECT_TRUE(DeleteObject(GetStockObject(NULL_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(NULL_BRUSH)), OBJ_BRUSH);
}

TEST(GdiDevices, ScreenReportsNinetySixDotsPerInchAndMemoryContextsCanBeSet)
{
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    HDC memory = CreateCompatibleDC(screen);
    EXPECT_EQ(GetDeviceCaps(memory, LOGPIXELSY), 96);
    WinQt::SetDCResolution(memory, 300, 300);
    EXPECT_EQ(GetDeviceCaps(memory, LOGPIXELSY), 300);
    HDC compatible = CreateCompatibleDC(memory);
    EXPECT_EQ(GetDeviceCaps(compatible, LOGPIXELSX), 300);
    // A new memory context holds a 1 x 1 monochrome bitmap, so compatible bitmaps are monochrome.
    EXPECT_EQ(GetDeviceCaps(memory, BITSPIXEL), 1);
    HBITMAP mono = CreateCompatibleBitmap(memory, 8, 8);
    HBITMAP colour = CreateCompatibleBitmap(screen, 8, 8);
    BITMAP info{};
    GetObjectW(mono, sizeof(info), &info);
    EXPECT_EQ(info.bmBitsPixel, 1);
    GetObjectW(colour, sizeof(info), &info);
    EXPECT_EQ(info.bmBitsPixel, 32);
    DeleteObject(mono);
    DeleteObject(colour);
    DeleteDC(compatible);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(display, LOGPIXELSY), 96);
    DeleteDC(display);
}

} // namespace
