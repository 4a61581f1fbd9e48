/*
 * Checks the region functions on small literal rectangles and mostly compares the results as text,
 * so a failure prints the rectangles themselves. A region here is a list of rectangles from top to
 * bottom, each giving the one horizontal span its rows may have, with right and bottom edges
 * exclusive. The union and intersection tests run each table row through several overloads that
 * must agree, including calls where the result is also an operand. The archive tests build raw
 * 32-bit values with Ints and load them through SerializeRegion, either directly or inside
 * ThrowsBadArchive. Each test makes its own regions, so the tests do not depend on one another.
 */
#include "Form/BaseRegion.h"
#include "RegionTestTools.h"

#include "kv/Archive.h"
#include "kv/Errors.h"
#include "kv/File.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

using KV::CRect;

namespace {

// One row of a table for an operation on two regions. The loops also swap a and b, so expected
// must hold for both orders.
struct CBinaryCase {
    CRegion a;
    CRegion b;
    CRegion expected;
};

} // namespace

// A row can hold one span, so a union covers the columns between two separated operands as well.
// For {0,0,10,10} and {5,5,20,15} the rows are cut at 5 and 10: rows 0 to 5 keep 0..10, the shared
// rows 5 to 10 get 0..20, and rows 10 to 15 keep 5..20.
TEST(BaseRegionTest, UnionGivesOneSpanPerRowInEveryForm)
{
    const std::vector<CBinaryCase> cases = {
        // Side by side in the same rows: one span over the gap.
        {Region({{0, 0, 10, 10}}), Region({{20, 0, 30, 10}}), Region({{0, 0, 30, 10}})},
        // Touching rows with equal spans are held as one rectangle...
        {Region({{0, 0, 10, 10}}), Region({{0, 10, 10, 20}}), Region({{0, 0, 10, 20}})},
        // ...a gap row keeps them apart.
        {Region({{0, 0, 10, 10}}), Region({{0, 11, 10, 20}}), Region({{0, 0, 10, 10}, {0, 11, 10, 20}})},
        {Region({{0, 0, 10, 10}}), Region({{5, 5, 20, 15}}),
            Region({{0, 0, 10, 5}, {0, 5, 20, 10}, {5, 10, 20, 15}})},
        {Region({}), Region({{5, 5, 20, 15}}), Region({{5, 5, 20, 15}})},
        {Region({{0, 0, 20, 20}}), Region({{5, 5, 10, 10}}), Region({{0, 0, 20, 20}})},
        {Region({{0, 0, 10, 10}, {0, 20, 10, 30}}), Region({{5, 5, 15, 25}}),
            Region({{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 20}, {0, 20, 15, 25}, {0, 25, 10, 30}})},
        // Wholly below: appended.
        {Region({{0, 0, 10, 10}}), Region({{0, 20, 10, 30}, {5, 30, 15, 40}}),
            Region({{0, 0, 10, 10}, {0, 20, 10, 30}, {5, 30, 15, 40}})},
    };
    for (const CBinaryCase& c : cases) {
        SCOPED_TRACE(Str(c.a) + " + " + Str(c.b));
        const std::string expected = Str(c.expected);

        // The result starts with a rectangle far from the table's coordinates, so a function that
        // appended to its target instead of replacing it would show up in the text.
        CRegion result = Region({{99, 99, 100, 100}});
        UniteRegions(result, c.a, c.b);
        EXPECT_EQ(Str(result), expected);
        EXPECT_TRUE(IsValidRegion(result));
        // The result still holds the first answer here, so this call checks the swapped order and
        // the replacing of old content at once.
        UniteRegions(result, c.b, c.a);
        EXPECT_EQ(Str(result), expected);

        // From here the target is also an operand. An implementation that wrote its output while
        // still reading that operand would lose rows, so these calls hold it to the same answer as
        // the call with a separate result.
        CRegion a = c.a;
        UniteRegions(a, a, c.b);
        EXPECT_EQ(Str(a), expected);
        CRegion b = c.b;
        UniteRegions(b, c.a, b);
        EXPECT_EQ(Str(b), expected);
        CRegion target = c.a;
        // The target comes last here, whereas UniteRegions takes it first. Both parameters are
        // regions, so swapped arguments would still compile.
        AddRegionToRegion(c.b, target);
        EXPECT_EQ(Str(target), expected);

        // The rectangle overloads can stand in for b when it is exactly one rectangle, and the
        // size check also guarantees that c.b[0] exists.
        if (c.b.Size() == 1) {
            CRegion withRect = c.a;
            AddRectToRegion(c.b[0], withRect);
            EXPECT_EQ(Str(withRect), expected);
            CRegion united = Region({{99, 99, 100, 100}});
            UniteRegionWithRect(c.b[0], united, c.a);
            EXPECT_EQ(Str(united), expected);
        }
    }
}

TEST(BaseRegionTest, UnionWithEmptyOperandsAndItself)
{
    CRegion region = Region({{0, 0, 10, 10}, {5, 10, 20, 20}});
    // This rectangle has rows but no width (left and right are both 5), so adding it must leave
    // the region as it was. If its rows were merged in by edges alone, nothing in the text would
    // reveal it here, but an extra cut at row 5 or 8 would.
    AddRectToRegion(CRect(5, 5, 5, 8), region);
    AddRegionToRegion(region, region);
    // Source, second source and target are the same object, the hardest case of aliasing. A union
    // with itself must change nothing.
    UniteRegions(region, region, region);
    EXPECT_EQ(Str(region), "{0,0,10,10}{5,10,20,20}");

    CRegion result;
    // The right edge lies left of the left edge and the bottom above the top. Such an inverted
    // rectangle counts as empty, so the result is a plain copy of the region.
    UniteRegionWithRect(CRect(3, 3, 1, 1), result, region);
    EXPECT_EQ(Str(result), Str(region));
    UniteRegions(result, Region({}), Region({}));
    EXPECT_TRUE(result.IsEmpty());
}

// Rows of the result exist where both operands have rows and their spans share at least one
// column. With exclusive edges, operands that meet at row 10 share nothing. Cutting
// {0,0,10,10}{0,10,20,20} by the columns 0..8 leaves two pieces with the span 0..8, which must
// come out joined as {0,0,8,20}.
TEST(BaseRegionTest, IntersectionInEveryForm)
{
    const std::vector<CBinaryCase> cases = {
        {Region({{0, 0, 10, 20}}), Region({{5, 5, 15, 15}}), Region({{5, 5, 10, 15}})},
        // Row ranges that only touch.
        {Region({{0, 0, 10, 10}}), Region({{0, 10, 10, 20}}), Region({})},
        {Region({{0, 0, 10, 10}}), Region({{20, 0, 30, 10}}), Region({})},
        {Region({{0, 0, 10, 10}, {0, 10, 20, 20}}), Region({{5, 0, 15, 20}}),
            Region({{5, 0, 10, 10}, {5, 10, 15, 20}})},
        // Pieces with equal spans merge.
        {Region({{0, 0, 10, 10}, {0, 10, 20, 20}}), Region({{0, 0, 8, 20}}), Region({{0, 0, 8, 20}})},
        {Region({{0, 0, 10, 10}, {0, 20, 10, 30}}), Region({{0, 5, 10, 25}}),
            Region({{0, 5, 10, 10}, {0, 20, 10, 25}})},
        {Region({{0, 0, 10, 10}, {5, 10, 20, 20}}), Region({{0, 5, 8, 8}, {12, 15, 30, 18}}),
            Region({{0, 5, 8, 8}, {12, 15, 20, 18}})},
        {Region({}), Region({{0, 0, 10, 10}}), Region({})},
    };
    for (const CBinaryCase& c : cases) {
        SCOPED_TRACE(Str(c.a) + " * " + Str(c.b));
        const std::string expected = Str(c.expected);

        CRegion result = Region({{99, 99, 100, 100}});
        IntersectRegions(result, c.a, c.b);
        EXPECT_EQ(Str(result), expected);
        IntersectRegions(result, c.b, c.a);
        EXPECT_EQ(Str(result), expected);

        CRegion a = c.a;
        // The two-argument form cuts its first argument in place, and the next two blocks reach
        // the same aliasing through the three-argument form, once for each operand.
        IntersectRegions(a, c.b);
        EXPECT_EQ(Str(a), expected);
        CRegion a2 = c.a;
        IntersectRegions(a2, a2, c.b);
        EXPECT_EQ(Str(a2), expected);
        CRegion b = c.b;
        IntersectRegions(b, c.a, b);
        EXPECT_EQ(Str(b), expected);

        if (c.b.Size() == 1) {
            CRegion cut = c.a;
            IntersectRegionWithRect(cut, c.b[0]);
            EXPECT_EQ(Str(cut), expected);
            CRegion into = Region({{99, 99, 100, 100}});
            // In this overload the source comes first and the target second, the reverse of
            // IntersectRegions, where the target leads.
            IntersectRegionWithRect(c.a, into, c.b[0]);
            EXPECT_EQ(Str(into), expected);
        }
    }
}

TEST(BaseRegionTest, IntersectionWithEmptyRectOrItself)
{
    CRegion region = Region({{0, 0, 10, 10}, {5, 10, 20, 20}});
    IntersectRegions(region, region);
    EXPECT_EQ(Str(region), "{0,0,10,10}{5,10,20,20}");
    // The target starts as a full copy, so an early return for an empty rectangle that forgot to
    // clear it would be caught.
    CRegion result = region;
    IntersectRegionWithRect(region, result, CRect(0, 0, 0, 10));
    EXPECT_TRUE(result.IsEmpty());
    IntersectRegionWithRect(region, CRect(5, 5, 1, 8));
    EXPECT_TRUE(region.IsEmpty());
}

// Keeps the rows from top up to but not including bottom. The range 10 to 30 shows both exclusive
// edges: the rectangle ending at 10 and the one starting at 30 both drop out. The range 21 to 29
// lies wholly in the gap between rows 20 and 30, and a range larger than the region changes
// nothing.
TEST(BaseRegionTest, ClipRegionRows)
{
    const CRegion base = Region({{0, 0, 10, 10}, {0, 10, 20, 20}, {0, 30, 5, 40}});
    struct {
        int top, bottom;
        const char* expected;
    } cases[] = {
        {5, 35, "{0,5,10,10}{0,10,20,20}{0,30,5,35}"},
        {12, 25, "{0,12,20,20}"},
        {10, 30, "{0,10,20,20}"},
        {21, 29, "(empty)"},
        {40, 50, "(empty)"},
        {-10, 100, "{0,0,10,10}{0,10,20,20}{0,30,5,40}"},
    };
    for (const auto& c : cases) {
        CRegion region = base;
        ClipRegionRows(region, c.top, c.bottom);
        EXPECT_EQ(Str(region), c.expected) << c.top << ".." << c.bottom;
    }
}

// Negative amounts shrink. Where neighbours differ in width, the wider one wins the shared edge
// when growing and loses it when shrinking: with dy 2 the edge at row 10 moves up to 8, with dy -2
// it moves down to 12. An empty region is grown as if it were an empty rectangle at the origin,
// giving {-1,-2,1,2} for 1 and 2. With dx -5 the span 0..8 would become 5..3, so that rectangle
// vanishes while its wider neighbour stays.
TEST(BaseRegionTest, InflateRegion)
{
    struct {
        CRegion region;
        int dx, dy;
        const char* expected;
    } cases[] = {
        {Region({{0, 0, 10, 10}}), 2, 3, "{-2,-3,12,13}"},
        {Region({}), 1, 2, "{-1,-2,1,2}"},
        {Region({{0, 0, 8, 10}}), -5, 0, "(empty)"},
        {Region({{0, 0, 8, 10}, {0, 10, 20, 20}}), -5, 0, "{5,10,15,20}"},
        {Region({{0, 0, 10, 10}, {0, 10, 20, 20}}), 2, 0, "{-2,0,12,10}{-2,10,22,20}"},
        {Region({{0, 0, 10, 10}, {0, 10, 20, 20}}), 0, 2, "{0,-2,10,8}{0,8,20,22}"},
        {Region({{0, 0, 10, 10}, {0, 10, 20, 20}}), 0, -2, "{0,2,10,12}{0,12,20,18}"},
        // Growing closes a gap.
        {Region({{0, 0, 10, 10}, {0, 14, 10, 20}}), 0, 2, "{0,-2,10,22}"},
    };
    for (auto& c : cases) {
        // The trace text is built before the call, because InflateRegion overwrites the region and
        // the input would otherwise be gone from a failure message.
        SCOPED_TRACE(Str(c.region));
        InflateRegion(c.dx, c.dy, c.region);
        EXPECT_EQ(Str(c.region), c.expected) << c.dx << "," << c.dy;
    }
}

// Each edge is multiplied by xn/xd or yn/yd and rounded down, so -3 halved gives -2 and 3 halved
// gives 1. A rectangle whose top and bottom round to the same row disappears: with yn/yd of 1/3,
// rows 0 to 1 become 0 to 0, while rows 1 to 6 become 0 to 2 and take that place.
TEST(BaseRegionTest, ScaleRegionByRatio)
{
    struct {
        CRegion region;
        int xn, xd, yn, yd;
        const char* expected;
    } cases[] = {
        // The collapsed only row gets no row: the scaled bottom is 0.
        {Region({{0, 0, 10, 1}}), 1, 1, 1, 3, "(empty)"},
        {Region({{0, 0, 10, 1}, {0, 1, 20, 6}}), 1, 1, 1, 3, "{0,0,20,2}"},
        {Region({{0, 0, 10, 1}, {0, 1, 20, 2}, {0, 2, 30, 4}}), 1, 1, 1, 2, "{0,0,20,1}{0,1,30,2}"},
        {Region({{0, 0, 10, 10}, {0, 10, 20, 20}}), 3, 2, 3, 2, "{0,0,15,15}{0,15,30,30}"},
        // Rounded towards minus infinity.
        {Region({{-3, -3, 3, 3}}), 1, 2, 1, 2, "{-2,-2,1,1}"},
        {Region({}), 2, 1, 2, 1, "(empty)"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(Str(c.region));
        ScaleRegionByRatio(c.region, c.xn, c.xd, c.yn, c.yd);
        EXPECT_EQ(Str(c.region), c.expected);
    }
}

// The left bound is the greatest left edge over the given rows and the right bound the smallest
// right edge, so together they give the columns present in each of those rows. For rows 0 to 20
// the lefts 0 and 5 give 5, and both rights give 10. If some row in the range is not covered, the
// results are INT_MAX and INT_MIN, a span that can hold no column.
TEST(BaseRegionTest, SpanBounds)
{
    const CRegion region = Region({{0, 0, 10, 10}, {5, 10, 10, 20}, {0, 25, 8, 30}});
    struct {
        int top, bottom, left, right;
    } cases[] = {
        {0, 20, 5, 10},
        {2, 8, 0, 10},
        {5, 15, 5, 10},
        {25, 30, 0, 8},
        {15, 28, INT_MAX, INT_MIN}, // runs into the gap
        {-5, 5, INT_MAX, INT_MIN},  // starts above the region
        {25, 31, INT_MAX, INT_MIN}, // ends below it
        {40, 50, INT_MAX, INT_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetRegionLeftBoundInSpan(c.top, region, c.bottom), c.left) << c.top << ".." << c.bottom;
        EXPECT_EQ(GetRegionRightBoundInSpan(c.top, region, c.bottom), c.right) << c.top << ".." << c.bottom;
    }
}

// Containment needs every row of the tested rectangles to be covered, so {0,15,5,27} fails on the
// gap rows 20 to 25 although its columns fit at both ends. An empty list of rectangles is
// contained, whereas an empty rectangle never counts as intersecting.
TEST(BaseRegionTest, ContainmentAndIntersectionTests)
{
    const CRegion region = Region({{0, 0, 10, 10}, {0, 10, 20, 20}, {0, 25, 8, 30}});
    struct {
        CRegion rects;
        bool contained;
    } containCases[] = {
        {Region({{2, 2, 8, 15}}), true},
        {Region({{2, 2, 12, 15}}), false},
        {Region({{0, 15, 5, 27}}), false}, // across the gap
        {Region({{0, 0, 10, 10}, {0, 10, 20, 20}}), true},
        {Region({{0, 26, 8, 30}}), true},
        {Region({{0, 26, 8, 31}}), false},
        {Region({}), true},
    };
    for (const auto& c : containCases) {
        // The rectangles to test come first and the containing region second. Both are CRegion, so
        // the compiler cannot catch a swap.
        EXPECT_EQ(RegionContainsRects(c.rects, region), c.contained) << Str(c.rects);
    }

    struct {
        CRect rect;
        bool intersects;
    } intersectCases[] = {
        {{9, 0, 15, 5}, true},
        {{15, 12, 16, 13}, true},
        {{10, 0, 15, 10}, false}, // touches the right edge only
        {{0, 20, 10, 25}, false}, // the gap rows
        {{0, 30, 10, 40}, false},
        {{5, 5, 5, 8}, false}, // empty
    };
    for (const auto& c : intersectCases) {
        EXPECT_EQ(RegionIntersectsRect(region, c.rect), c.intersects) << Str(c.rect);
    }
}

TEST(BaseRegionTest, ValidityEqualityAndRowSearch)
{
    EXPECT_TRUE(IsValidRegion(Region({})));
    EXPECT_TRUE(IsValidRegion(Region({{0, 0, 10, 10}, {5, 20, 8, 30}})));
    // The second rectangle starts at row 9 while the first still covers that row, which breaks the
    // row order. The case above it shows that a gap between rectangles is allowed.
    EXPECT_FALSE(IsValidRegion(Region({{0, 0, 10, 10}, {5, 9, 8, 30}})));
    EXPECT_FALSE(IsValidRegion(Region({{0, 0, 10, 0}})));

    EXPECT_TRUE(AreRegionsEqual(Region({{0, 0, 1, 1}}), Region({{0, 0, 1, 1}})));
    EXPECT_TRUE(AreRegionsDifferent(Region({{0, 0, 1, 1}}), Region({{0, 0, 1, 1}, {0, 1, 2, 2}})));

    const CRegion region = Region({{0, 0, 10, 10}, {0, 20, 10, 30}});
    // FindRegionRow returns the index of the first rectangle whose bottom lies below the given
    // row, whether or not it covers that row: row 10 is in the gap and yields 1. FindRegionRowAt
    // demands coverage and returns the region's size, here 2, when there is none, so callers must
    // compare the index with the size before using it.
    EXPECT_EQ(FindRegionRow(0, region, 9), 0);
    EXPECT_EQ(FindRegionRow(0, region, 10), 1);
    EXPECT_EQ(FindRegionRow(0, region, 30), 2);
    EXPECT_EQ(FindRegionRowAt(0, region, 15), 2); // in the gap
    EXPECT_EQ(FindRegionRowAt(0, region, 20), 1);

    EXPECT_EQ(Str(GetRegionBoundingRect(Region({{5, 0, 10, 10}, {0, 10, 8, 20}}))), "{0,0,10,20}");
    EXPECT_EQ(Str(GetRegionBoundingRect(Region({}))), "{0,0,0,0}");
    EXPECT_EQ(Str(GetRegionsBoundingRect(Region({{0, 0, 5, 5}}), Region({{10, 10, 20, 20}}))), "{0,0,20,20}");
    EXPECT_EQ(Str(RegionFromRect(CRect(1, 1, 1, 5))), "(empty)");

    CRegion moved = region;
    OffsetRegion(KV::CPoint(3, -2), moved);
    EXPECT_EQ(Str(moved), "{3,-2,13,8}{3,18,13,28}");
}

namespace {

// Tells whether loading the bytes as a region fails with exactly ERR_BAD_ARCHIVE. A load that
// succeeds and one that throws some other standard exception both give false, so a false answer
// alone does not prove that the load succeeded.
bool ThrowsBadArchive(const std::string& bytes)
{
    KV::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    KV::CArchive archive(file, KV::CArchive::D_Load);
    CRegion region;
    try {
        SerializeRegion(archive, region);
    } catch (const std::exception& e) {
        return KV::IsCheckError(e, KV::CError("ERR_BAD_ARCHIVE"));
    }
    return false;
}

// Lays the values out as four bytes each in the machine's own byte order, which is how the archive
// tests spell out a stored region by hand.
std::string Ints(std::initializer_list<std::int32_t> values)
{
    std::string bytes;
    for (std::int32_t v : values) {
        bytes.append(reinterpret_cast<const char*>(&v), 4);
    }
    return bytes;
}

} // namespace

// The current form is a version number 1, a count, and then left, top, right and bottom for each
// rectangle. Comparing the raw bytes as well as the reloaded region guards the stored layout: a
// change made alike to saving and loading would survive the round trip but break existing data.
TEST(BaseRegionTest, ArchiveRoundTripAndOldForm)
{
    CRegion region = Region({{0, 0, 10, 10}, {-5, 10, 20, 20}});
    KV::CMemoryFile file;
    {
        // The storing archive lives in its own block, so it is destroyed before the file's bytes
        // are examined.
        KV::CArchive store(file, KV::CArchive::D_Store);
        SerializeRegion(store, region);
    }
    EXPECT_EQ(file.Data(), Ints({1, 2, 0, 0, 10, 10, -5, 10, 20, 20}));

    // Storing left the position at the end of the file, so it must go back to the start before
    // loading.
    file.Seek(0, KV::CFile::SO_Begin);
    KV::CArchive load(file, KV::CArchive::D_Load);
    // Loading must replace what the region holds, so it starts with a rectangle that is not in the
    // file. The old form below is loaded over the two rectangles left by this load for the same
    // reason.
    CRegion loaded = Region({{1, 1, 2, 2}});
    SerializeRegion(load, loaded);
    EXPECT_EQ(Str(loaded), Str(region));

    // Version 0: one rectangle and no count.
    const std::string old = Ints({0, 1, 2, 3, 4});
    KV::CMemoryFile oldFile(old.data(), static_cast<int>(old.size()));
    KV::CArchive oldArchive(oldFile, KV::CArchive::D_Load);
    SerializeRegion(oldArchive, loaded);
    EXPECT_EQ(Str(loaded), "{1,2,3,4}");
}

// The four inputs are a negative count, a count of two with data for one rectangle, the largest
// 32-bit count with data for one, and an old form that lacks its last coordinate. Each must end in
// the archive error, not in some other failure such as running out of memory.
TEST(BaseRegionTest, ArchiveRefusesDamagedCounts)
{
    EXPECT_TRUE(ThrowsBadArchive(Ints({1, -1})));
    EXPECT_TRUE(ThrowsBadArchive(Ints({1, 2, 0, 0, 10, 10})));
    EXPECT_TRUE(ThrowsBadArchive(Ints({1, 0x7FFFFFFF, 0, 0, 10, 10})));
    EXPECT_TRUE(ThrowsBadArchive(Ints({0, 1, 2, 3})));
}

// Moves the rows sideways by dx for each dy rows, counted from the top of the region. The count
// runs on across rectangles: with -1 and 2, rows 0 to 2 stay, rows 2 to 4 move by -1, and rows 4
// to 6, which belong to the second rectangle, move by -2.
TEST(BaseRegionTest, ShearHorizontally)
{
    CRegion result;
    ShearRegionHorizontally(Region({{0, 0, 10, 4}}), result, 1, 2);
    EXPECT_EQ(Str(result), "{0,0,10,2}{1,2,11,4}");

    CRegion region = Region({{0, 0, 10, 4}, {0, 4, 10, 6}});
    ShearRegionHorizontally(region, -1, 2);
    EXPECT_EQ(Str(region), "{0,0,10,2}{-1,2,9,4}{-2,4,8,6}");

    CRegion copy;
    ShearRegionHorizontally(region, copy, 0, 5);
    EXPECT_EQ(Str(copy), Str(region));
    // The target still holds the three rectangles copied just above. The same dx and dy succeed at
    // the start of this test, where the target is empty.
    EXPECT_THROW(ShearRegionHorizontally(region, copy, 1, 2), KV::CInternalException);
}

// Moves columns up for a positive dx and down for a negative one. With 1 and 1, column x of
// {0,0,4,2} moves up x rows, so column 3 covers rows -3 and -2 and column 2 covers rows -2 and -1.
// Row -2 therefore holds columns 2 and 3, which gives {2,-2,4,-1}.
TEST(BaseRegionTest, ShearVertically)
{
    CRegion result;
    ShearRegionVertically(Region({{0, 0, 4, 2}}), result, 1, 1);
    EXPECT_EQ(Str(result), "{3,-3,4,-2}{2,-2,4,-1}{1,-1,3,0}{0,0,2,1}{0,1,1,2}");

    // The result is emptied before it is used as a target again.
    result.DeleteAll();
    ShearRegionVertically(Region({{0, 0, 4, 2}}), result, -1, 1);
    EXPECT_EQ(Str(result), "{0,0,1,1}{0,1,2,2}{1,2,3,3}{2,3,4,4}{3,4,4,5}");

    // Rectangles too narrow to shear by a row are moved whole.
    CRegion steps = Region({{0, 0, 4, 10}, {4, 10, 8, 20}});
    ShearRegionVertically(steps, 1, 8);
    EXPECT_EQ(Str(steps), "{0,0,4,9}{0,9,8,10}{4,10,8,20}");
}

// A notch is a middle rectangle whose edge lies inside those of both neighbours, and a bump is one
// that sticks out past them. Each is levelled to the nearer neighbour's edge if it is low enough
// for h: the left edge 5 between 0 and 2 is filled out to 2, not 0. Each function must leave the
// other's shapes alone, so most rows of the table have one changed and one unchanged result.
TEST(BaseRegionTest, NotchesAndBumps)
{
    struct {
        CRegion region;
        int h;
        const char* filled;
        const char* cut;
    } cases[] = {
        {Region({{0, 0, 20, 20}, {0, 20, 15, 25}, {0, 25, 20, 45}}), 10, "{0,0,20,20}{0,20,20,25}{0,25,20,45}",
            "{0,0,20,20}{0,20,15,25}{0,25,20,45}"},
        // A notch taller than h stays.
        {Region({{0, 0, 20, 20}, {0, 20, 15, 25}, {0, 25, 20, 45}}), 4, "{0,0,20,20}{0,20,15,25}{0,25,20,45}",
            "{0,0,20,20}{0,20,15,25}{0,25,20,45}"},
        {Region({{0, 0, 20, 20}, {5, 20, 20, 25}, {2, 25, 20, 45}}), 10, "{0,0,20,20}{2,20,20,25}{2,25,20,45}",
            "{0,0,20,20}{5,20,20,25}{2,25,20,45}"},
        {Region({{0, 0, 20, 20}, {0, 20, 30, 25}, {0, 25, 20, 45}}), 10, "{0,0,20,20}{0,20,30,25}{0,25,20,45}",
            "{0,0,20,20}{0,20,20,25}{0,25,20,45}"},
        // The first rectangle is cut back to its one neighbour.
        {Region({{0, 0, 30, 5}, {0, 5, 20, 25}, {0, 25, 20, 45}}), 10, "{0,0,30,5}{0,5,20,25}{0,25,20,45}",
            "{0,0,20,5}{0,5,20,25}{0,25,20,45}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Str(c.region) + " h=" + std::to_string(c.h));
        CRegion filled = c.region;
        FillRegionNotches(filled, c.h);
        EXPECT_EQ(Str(filled), c.filled);
        CRegion cut = c.region;
        CutRegionBumps(cut, c.h);
        EXPECT_EQ(Str(cut), c.cut);
    }
}

TEST(BaseRegionTest, TrimMergeFillAndDivide)
{
    // The two narrow rectangles on top are 3 rows high each, 6 together. They go when the last
    // argument is 10 and stay when it is 5, so the height that counts is that of the whole run and
    // not of each rectangle. The 2 rows at the bottom go both times.
    const CRegion ends = Region({{8, 0, 10, 3}, {7, 3, 12, 6}, {0, 6, 20, 30}, {9, 30, 11, 32}});
    CRegion trimmed = ends;
    TrimRegionEnds(trimmed, 5, 10);
    EXPECT_EQ(Str(trimmed), "{0,6,20,30}");
    trimmed = ends;
    TrimRegionEnds(trimmed, 5, 5);
    EXPECT_EQ(Str(trimmed), "{8,0,10,3}{7,3,12,6}{0,6,20,30}");

    // Rectangles with equal spans are joined even across the empty rows 10 to 20, so the gap
    // becomes part of the region. The last one has another span and stays separate.
    CRegion merged = Region({{0, 0, 10, 5}, {0, 5, 10, 10}, {0, 20, 10, 30}, {0, 30, 5, 40}});
    MergeRegionEqualSpans(merged);
    EXPECT_EQ(Str(merged), "{0,0,10,30}{0,30,5,40}");

    // A gap is filled with the columns its neighbours share, here 5..10 in the first case. If they
    // share none, the filling spans the space between their facing edges, 5..10 in the second. In
    // the third those edges meet at 5, which would leave no width, so one column, 4..5, is used.
    struct {
        CRegion region;
        const char* expected;
    } gapCases[] = {
        {Region({{0, 0, 10, 10}, {5, 20, 20, 30}}), "{0,0,10,10}{5,10,10,20}{5,20,20,30}"},
        {Region({{0, 0, 5, 10}, {10, 20, 20, 30}}), "{0,0,5,10}{5,10,10,20}{10,20,20,30}"},
        {Region({{0, 0, 5, 10}, {5, 20, 10, 30}}), "{0,0,5,10}{4,10,5,20}{5,20,10,30}"},
    };
    for (auto& c : gapCases) {
        FillRegionGaps(c.region);
        EXPECT_EQ(Str(c.region), c.expected);
    }

    CRegion divided = Region({{0, 0, 10, 10}, {0, 10, 20, 21}});
    DivideRegion(divided, 10);
    EXPECT_EQ(Str(divided), "{0,0,1,1}{0,1,2,2}");
    // Division drops the fraction towards zero, so -15 by 10 gives -1. ScaleRegionByRatio rounds
    // down instead and is no substitute for negative coordinates.
    divided = Region({{-15, -15, 15, 15}});
    DivideRegion(divided, 10);
    EXPECT_EQ(Str(divided), "{-1,-1,1,1}");
}

TEST(BaseRegionTest, SmallerTests)
{
    // The inner rectangle has the region's full height and the columns common to its rectangles.
    // When there are no common columns, the answer is the zero rectangle.
    EXPECT_EQ(Str(GetRegionInnerRect(Region({{0, 0, 10, 10}, {5, 10, 20, 20}}))), "{5,0,10,20}");
    EXPECT_EQ(Str(GetRegionInnerRect(Region({{0, 0, 5, 10}, {5, 10, 10, 20}}))), "{0,0,0,0}");

    const CRegion region = Region({{0, 0, 10, 10}, {0, 10, 20, 20}});
    // This rectangle has no rows, so it counts as contained even though its right edge, 15, lies
    // beyond the span 0..10 at that height.
    EXPECT_TRUE(RegionContainsRect(region, CRect(5, 5, 15, 5)));
    EXPECT_TRUE(RegionContainsRect(region, CRect(5, 5, 10, 15)));
    EXPECT_FALSE(RegionContainsRect(region, CRect(5, 5, 15, 15)));
    EXPECT_TRUE(RegionsOverlap(region, Region({{15, 0, 20, 5}, {15, 15, 30, 30}})));
    EXPECT_FALSE(RegionsOverlap(region, Region({{15, 0, 20, 5}, {20, 15, 30, 30}})));

    // The span helpers compare left and right edges and ignore rows, which is why the rectangles
    // in these calls lie in different rows.
    EXPECT_TRUE(SpanContains(CRect(0, 0, 10, 1), CRect(0, 5, 10, 6)));
    EXPECT_FALSE(SpanContains(CRect(0, 0, 10, 1), CRect(-1, 5, 10, 6)));
    EXPECT_TRUE(SpansOverlap(CRect(0, 0, 10, 1), CRect(9, 5, 20, 6)));
    EXPECT_FALSE(SpansOverlap(CRect(0, 0, 10, 1), CRect(10, 5, 20, 6)));
    EXPECT_TRUE(SpansEqual(CRect(0, 0, 10, 1), CRect(0, 5, 10, 6)));

    EXPECT_EQ(Str(GetRegionBoundingRectWithRect(Region({{0, 0, 10, 10}}), CRect(20, 20, 30, 30))), "{0,0,30,30}");
    EXPECT_EQ(Str(GetRegionBoundingRectInRect(region, CRect(5, 5, 30, 15))), "{5,5,20,15}");
    EXPECT_EQ(Str(GetRegionsIntersectionBoundingRect(Region({{0, 0, 10, 10}}), Region({{5, 5, 20, 20}}))),
        "{5,5,10,10}");

    KV::CMemoryFile dump;
    // The expected text fixes the format down to the line breaks and the space after each
    // rectangle, including the last.
    DumpRegion(Region({{1, 2, 3, 4}, {-1, 4, 5, 6}}), dump);
    EXPECT_EQ(dump.Data(), "\r\nRegion:\r\n(L 1,T 2,R 3,B 4) (L -1,T 4,R 5,B 6) ");
}

// Whatever computes with a region trusts it: a stored region with a coordinate
// beyond what a page can hold, or out of row order, is damage.
TEST(BaseRegionTest, ArchiveRefusesRegionsNoPageHolds)
{
    // The bound itself is still accepted on each side, and one unit beyond it is refused. The
    // values near the int limits are in proper order, left below right, so an ordering check alone
    // would let them through.
    const std::int32_t limit = PageCoordinateLimit;
    struct Case {
        const char* name;
        std::string bytes;
        bool refused;
    };
    const Case cases[] = {
        {"right beyond the limit", Ints({1, 1, 0, 0, limit + 1, 10}), true},
        {"left below the limit", Ints({1, 1, -limit - 1, 0, 10, 10}), true},
        {"near the int limits", Ints({1, 1, 0x7FFFFFF0, 0, 0x7FFFFFFF, 10}), true},
        {"old form near the int limits", Ints({0, INT32_MIN, 0, 10, 10}), true},
        {"rows out of order", Ints({1, 2, 0, 0, 10, 10, 0, 5, 10, 20}), true},
        {"an empty rectangle", Ints({1, 1, 10, 0, 0, 10}), true},
        {"at the limits", Ints({1, 1, -limit, -limit, limit, limit}), false},
        {"old form, empty", Ints({0, 0, 0, 0, 0}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Accepted inputs go through the same helper, where false also covers other standard
        // exceptions. The load below, outside the helper, shows that the empty old form really
        // loads.
        EXPECT_EQ(ThrowsBadArchive(c.bytes), c.refused);
    }
    // An empty rectangle in the old form is the empty region.
    const std::string old = Ints({0, 0, 0, 0, 0});
    KV::CMemoryFile file(old.data(), static_cast<int>(old.size()));
    KV::CArchive archive(file, KV::CArchive::D_Load);
    CRegion region = Region({{1, 1, 2, 2}});
    SerializeRegion(archive, region);
    EXPECT_TRUE(region.IsEmpty());
}
