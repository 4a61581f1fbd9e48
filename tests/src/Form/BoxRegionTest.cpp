#include "Form/BoxRegion.h"
#include "RegionTestTools.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using KV::CPoint;
using KV::CRect;
using KV::CSize;

namespace {

std::string Coords(const CBoxRegion& outline)
{
    std::string text;
    for (int c : outline.GetCoords()) {
        text += (text.empty() ? "" : ",") + std::to_string(c);
    }
    return text;
}

std::string Rects(const CBoxRegion& outline)
{
    CRegion rects;
    outline.GetRects(rects);
    return Str(rects);
}

std::string Polygon(const CBoxRegion& outline)
{
    KV::CArray<CPoint> points;
    outline.GetPolygon(points);
    std::string text;
    for (const CPoint& p : points) {
        text += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    }
    return text;
}

const CRegion LShape = Region({{0, 0, 10, 10}, {0, 10, 20, 20}});

} // namespace

TEST(BoxRegionTest, OutlineEncodingAndRectsRoundTrip)
{
    struct {
        CRegion region;
        const char* coords;
    } cases[] = {
        {Region({{0, 0, 20, 20}}), "0,0,20,20"},
        // The closing edge lies at x = 0.
        {LShape, "0,0,10,10,20,20"},
        {Region({{0, 0, 10, 10}, {5, 10, 20, 20}}), "0,0,10,10,20,20,5,10"},
        {Region({{0, 0, 20, 10}, {5, 10, 15, 20}}), "0,0,20,10,15,20,5,10"},
        {Region({{0, 0, 10, 10}, {5, 10, 20, 20}, {0, 20, 30, 30}}), "0,0,10,10,20,20,30,30,0,20,5,10"},
        {Region({}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Str(c.region));
        const CBoxRegion outline(c.region);
        EXPECT_EQ(Coords(outline), c.coords);
        // Rebuilding the rectangles from the outline gives the region back.
        EXPECT_EQ(Rects(outline), Str(c.region));
        EXPECT_TRUE(outline.IsMonotonic());
        EXPECT_EQ(Str(outline.GetBoundingRect()), Str(GetRegionBoundingRect(c.region)));
    }

    const CBoxRegion stepped(Region({{0, 0, 10, 10}, {5, 10, 20, 20}}));
    EXPECT_EQ(Polygon(stepped), "(0,0)(10,0)(10,10)(20,10)(20,20)(5,20)(5,10)(0,10)");
    EXPECT_EQ(stepped.GetEdgeKind(0), CBoxRegion::EK_Top);
    EXPECT_EQ(stepped.GetEdgeKind(3), CBoxRegion::EK_Right);
    EXPECT_EQ(stepped.GetEdgeKind(4), CBoxRegion::EK_Bottom);
    EXPECT_EQ(stepped.GetEdgeKind(5), CBoxRegion::EK_Left);
    EXPECT_EQ(stepped.FindStartCorner(), 0);
}

TEST(BoxRegionTest, ConstructionCopiesAndTests)
{
    const CBoxRegion empty(CRect(5, 5, 5, 10));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(Str(empty.GetBoundingRect()), "{0,0,0,0}");
    EXPECT_EQ(Polygon(empty), "");

    CBoxRegion outline(CRect(0, 0, 20, 20));
    EXPECT_EQ(Coords(outline), "0,0,20,20");
    outline.SetRects(LShape);
    EXPECT_EQ(Coords(outline), "0,0,10,10,20,20");
    CBoxRegion copy;
    outline.CopyTo(copy);
    EXPECT_EQ(Coords(copy), "0,0,10,10,20,20");
    EXPECT_EQ(Rects(copy), Str(LShape));

    EXPECT_TRUE(outline.ContainsPoint(CPoint(15, 15)));
    EXPECT_FALSE(outline.ContainsPoint(CPoint(15, 5)));
    EXPECT_FALSE(outline.ContainsPoint(CPoint(20, 15)));
    EXPECT_TRUE(outline.ContainsOutline(CBoxRegion(CRect(2, 5, 8, 15))));
    EXPECT_FALSE(outline.ContainsOutline(CBoxRegion(CRect(2, 5, 12, 15))));
    EXPECT_TRUE(outline.IntersectsRect(CRect(19, 19, 30, 30)));
    EXPECT_FALSE(outline.IntersectsRect(CRect(10, 0, 30, 10)));

    outline.Offset(CPoint(5, -5));
    EXPECT_EQ(Coords(outline), "5,-5,15,5,25,15");
    EXPECT_EQ(Rects(outline), "{5,-5,15,5}{5,5,25,15}");
}

TEST(BoxRegionTest, RegionPointAndConnectionTests)
{
    EXPECT_TRUE(RegionContainsPoint(LShape, CPoint(0, 10)));
    EXPECT_FALSE(RegionContainsPoint(LShape, CPoint(10, 0)));
    EXPECT_FALSE(RegionContainsPoint(LShape, CPoint(0, 20)));

    EXPECT_TRUE(IsConnectedRegion(Region({})));
    EXPECT_TRUE(IsConnectedRegion(Region({{0, 0, 10, 10}, {9, 10, 20, 20}})));
    EXPECT_FALSE(IsConnectedRegion(Region({{0, 0, 10, 10}, {10, 10, 20, 20}}))); // corners only touch
    EXPECT_FALSE(IsConnectedRegion(Region({{0, 0, 10, 10}, {0, 11, 10, 20}})));  // gap row
    EXPECT_FALSE(IsConnectedRegion(Region({{0, 0, 0, 10}})));
}

TEST(BoxRegionTest, HitTest)
{
    const CBoxRegion square(CRect(0, 0, 20, 20));
    const CBoxRegion lShape(LShape);
    const CSize tolerance(2, 2);
    struct {
        const CBoxRegion* outline;
        CPoint point;
        int code;
    } cases[] = {
        {&square, {10, 5}, CBoxRegion::HC_Nothing}, // inside, far from every edge
        {&square, {23, 10}, CBoxRegion::HC_Nothing},
        {&square, {10, 0}, CBoxRegion::HC_HorizontalEdge},
        {&square, {10, 21}, CBoxRegion::HC_HorizontalEdge},
        {&square, {0, 10}, CBoxRegion::HC_VerticalEdge},
        {&square, {0, 0}, CBoxRegion::HC_MainDiagonalCorner},
        {&square, {20, 20}, CBoxRegion::HC_MainDiagonalCorner},
        {&square, {20, 0}, CBoxRegion::HC_CrossDiagonalCorner},
        {&square, {0, 20}, CBoxRegion::HC_CrossDiagonalCorner},
        {&square, {21, 1}, CBoxRegion::HC_CrossDiagonalCorner},
        // The inner corner of an L turns the other way.
        {&lShape, {10, 10}, CBoxRegion::HC_CrossDiagonalCorner},
        {&lShape, {15, 10}, CBoxRegion::HC_HorizontalEdge},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.outline->HitTest(c.point, tolerance), c.code) << c.point.x << "," << c.point.y;
    }
    EXPECT_EQ(CBoxRegion().HitTest(CPoint(0, 0), tolerance), CBoxRegion::HC_Nothing);

    // Two edges that do not meet: the nearer one counts.
    const CBoxRegion thin(CRect(0, 0, 20, 3));
    EXPECT_EQ(thin.HitTest(CPoint(10, 2), CSize(2, 2)), CBoxRegion::HC_HorizontalEdge);
    const CBoxRegion narrow(CRect(0, 0, 3, 20));
    EXPECT_EQ(narrow.HitTest(CPoint(1, 10), CSize(2, 2)), CBoxRegion::HC_VerticalEdge);
}

TEST(BoxRegionTest, MoveEdgesAndCorners)
{
    const CRegion square = Region({{0, 0, 20, 20}});
    const CRegion stepped = Region({{0, 0, 10, 10}, {5, 10, 20, 20}});
    struct {
        const CRegion* region;
        CPoint grabbed;
        CPoint reached;
        int code;
        const char* rects;
    } cases[] = {
        // The right edge keeps 3 units from the left edge.
        {&square, {20, 10}, {1, 10}, CBoxRegion::HC_VerticalEdge, "{0,0,3,20}"},
        {&square, {20, 10}, {30, 10}, CBoxRegion::HC_VerticalEdge, "{0,0,30,20}"},
        {&square, {10, 0}, {10, -5}, CBoxRegion::HC_HorizontalEdge, "{0,-5,20,20}"},
        {&square, {10, 20}, {10, 1}, CBoxRegion::HC_HorizontalEdge, "{0,0,20,3}"},
        {&square, {20, 20}, {30, 25}, CBoxRegion::HC_MainDiagonalCorner, "{0,0,30,25}"},
        {&square, {20, 20}, {1, 1}, CBoxRegion::HC_MainDiagonalCorner, "{0,0,3,3}"},
        {&square, {5, 5}, {0, 0}, CBoxRegion::HC_Nothing, "{0,0,20,20}"},
        // The lower step's top edge stops 3 above the bottom...
        {&LShape, {15, 10}, {15, 25}, CBoxRegion::HC_HorizontalEdge, "{0,0,10,17}{0,17,20,20}"},
        // ...and may rise above the upper part, which leaves a step on top.
        {&LShape, {15, 10}, {15, -5}, CBoxRegion::HC_HorizontalEdge, "{10,-5,20,0}{0,0,20,20}"},
        {&LShape, {10, 5}, {18, 5}, CBoxRegion::HC_VerticalEdge, "{0,0,18,10}{0,10,20,20}"},
        {&LShape, {10, 5}, {25, 5}, CBoxRegion::HC_VerticalEdge, "{0,0,25,10}{0,10,20,20}"},
        // A left edge keeps 3 units of overlap with the step above it.
        {&stepped, {5, 15}, {15, 15}, CBoxRegion::HC_VerticalEdge, "{0,0,10,10}{7,10,20,20}"},
        // Moving the vertical edge first comes nearer; the corner's code is
        // read on the moved outline.
        {&LShape, {20, 10}, {5, 18}, CBoxRegion::HC_MainDiagonalCorner, "{0,0,10,18}{0,18,5,20}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Str(*c.region) + " from " + std::to_string(c.grabbed.x) + "," + std::to_string(c.grabbed.y) +
            " to " + std::to_string(c.reached.x) + "," + std::to_string(c.reached.y));
        CBoxRegion outline(*c.region);
        EXPECT_EQ(outline.MoveEdge(c.grabbed, CSize(2, 2), c.reached), c.code);
        EXPECT_EQ(Rects(outline), c.rects);
        EXPECT_TRUE(outline.IsMonotonic());
    }
}

TEST(BoxRegionTest, MoveEdgeToStopsAtTheLastMonotonicPlace)
{
    // A T shape: edge 4 is the stem's bottom. Raised above the bar's bottom
    // the right chain would climb back up; it stops level with it.
    CBoxRegion outline(Region({{0, 0, 20, 10}, {5, 10, 15, 20}}));
    EXPECT_EQ(Coords(outline), "0,0,20,10,15,20,5,10");
    EXPECT_EQ(outline.MoveEdgeTo(4, 5), 5);
    EXPECT_EQ(Coords(outline), "0,0,20,10,15,10,5,10");
    EXPECT_EQ(Rects(outline), "{0,0,20,10}");
    // Zero-length edges leave one polygon vertex each.
    EXPECT_EQ(Polygon(outline), "(0,0)(20,0)(20,10)(15,10)(5,10)(0,10)");
    // Zero-length edges face nothing: the left edge goes to 3 before the right one.
    EXPECT_EQ(outline.MoveEdgeTo(7, 30), 13);
    EXPECT_EQ(Rects(outline), "{17,0,20,10}");

    // An edge that turned round changes its kind: edge 1 of the L runs
    // upwards once the lower step rose above the top, and stops 3 before the
    // right edge.
    CBoxRegion lShape(LShape);
    EXPECT_EQ(lShape.MoveEdgeTo(2, -5), 0);
    EXPECT_EQ(lShape.GetEdgeKind(1), CBoxRegion::EK_Left);
    EXPECT_EQ(lShape.MoveEdgeTo(1, 30), 13);
    EXPECT_EQ(Rects(lShape), "{17,-5,20,0}{0,0,20,20}");
}

TEST(BoxRegionTest, AddRect)
{
    CBoxRegion outline(CRect(0, 0, 20, 20));
    outline.AddRect(CRect(10, 15, 30, 25));
    EXPECT_EQ(Rects(outline), "{0,0,20,15}{0,15,30,20}{10,20,30,25}");
    EXPECT_EQ(Coords(outline), "0,0,20,15,30,25,10,20");
}

TEST(BoxRegionTest, CutRect)
{
    struct {
        CRect cut;
        const char* rects;
        const char* coords;
    } cases[] = {
        {{15, 0, 30, 5}, "{0,0,15,5}{0,5,20,20}", "0,0,15,5,20,20"},
        // Both top corners inside: cut out to the right side.
        {{5, 5, 10, 10}, "{0,0,20,5}{0,5,5,10}{0,10,20,20}", "0,0,20,5,5,10,20,20"},
        // Both bottom corners inside.
        {{5, -5, 10, 10}, "{0,0,5,10}{0,10,20,20}", "0,0,5,10,20,20"},
        {{-5, -5, 25, 5}, "{0,5,20,20}", "0,5,20,20"},
        // A strip through the middle would leave two columns: no change.
        {{5, -5, 10, 25}, "{0,0,20,20}", "0,0,20,20"},
        // A strip across would split the shape; all of it would leave nothing.
        {{-5, 8, 25, 12}, "{0,0,20,20}", "0,0,20,20"},
        {{-5, -5, 25, 25}, "{0,0,20,20}", "0,0,20,20"},
        {{30, 30, 40, 40}, "{0,0,20,20}", "0,0,20,20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Str(c.cut));
        CBoxRegion outline(CRect(0, 0, 20, 20));
        outline.CutRect(c.cut);
        EXPECT_EQ(Rects(outline), c.rects);
        EXPECT_EQ(Coords(outline), c.coords);
    }
}

TEST(BoxRegionTest, BrokenOutlinesAreInternalErrors)
{
    CBoxRegion outline(CRect(0, 0, 20, 20));
    EXPECT_THROW(outline.BuildFromRects(LShape), KV::CInternalException);
}
