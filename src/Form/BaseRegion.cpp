/*
 * Computes with regions kept as lists of non-empty rectangles, ordered from top to bottom with no
 * row in two of them, so a row holds one span of columns at most. Intersection and union sweep
 * both lists downwards with FindRegionRow and build their result through AppendRegionRect, which
 * joins touching rectangles of equal span. Because a row has a single span, a union also fills the
 * columns between two spans that share a row. The sweeps write to a separate output, and the
 * public functions around them deal with empty operands and with a result that is also an operand.
 * Scaling, shearing and growing rebuild the region through the same union, since their rectangles
 * may come to share rows.
 */
#include "Form/BaseRegion.h"

#include "kv/Archive.h"
#include "kv/ArchiveRecord.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/Rational.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

using KV::CPoint;
using KV::CRect;

namespace {

// An empty region gives 0, which is also an ordinary coordinate, so callers for whom the
// difference matters test for emptiness themselves.
int RegionTop(const CRegion& region)
{
    return region.IsEmpty() ? 0 : region[0].top;
}

int RegionBottom(const CRegion& region)
{
    return region.IsEmpty() ? 0 : region.Last().bottom;
}

int Min(int a, int b)
{
    return a < b ? a : b;
}

int Max(int a, int b)
{
    return a > b ? a : b;
}

// Appends the rectangles of source from index start on: the first through
// AppendRegionRect with its top raised to y, the rest as they are.
void AppendRest(CRegion& out, const CRegion& source, int start, int y)
{
    if (start >= source.Size()) {
        return;
    }
    // Only the first rectangle can be partly used up or touch the end of out, so it alone is
    // trimmed and offered for joining. The start index comes from a row search with y or is 0, so
    // the first rectangle still ends below y.
    CRect first = source[start];
    if (first.top < y) {
        first.top = y;
    }
    AppendRegionRect(out, first);
    for (int i = start + 1; i < source.Size(); ++i) {
        out.Add(source[i]);
    }
}

// a ∩ b into out (empty, distinct from both).
void IntersectCore(const CRegion& a, const CRegion& b, CRegion& out)
{
    const int na = a.Size();
    const int nb = b.Size();
    // y is the first row not yet decided, and i and j name the first rectangles that end below it.
    // Rows above the lower of the two tops cannot be common, so the sweep starts there.
    int y = Max(RegionTop(a), RegionTop(b));
    int i = FindRegionRow(0, a, y);
    int j = FindRegionRow(0, b, y);
    while (i < na && j < nb) {
        const CRect& ra = a[i];
        const CRect& rb = b[j];
        // One rectangle starts further down, so no row before its top is common. The searches
        // below then drop a rectangle that ends before the new y.
        if (ra.top > y || rb.top > y) {
            y = Max(ra.top, rb.top);
        } else {
            // Both rectangles cover y, and the band runs to the nearer bottom. For (0, 0, 20, 10)
            // and (10, 5, 30, 15), given as left, top, right, bottom, the sweep starts at row 5
            // and appends (10, 5, 20, 10).
            const int bandBottom = Min(ra.bottom, rb.bottom);
            const int left = Max(ra.left, rb.left);
            const int right = Min(ra.right, rb.right);
            if (left < right) {
                AppendRegionRect(out, CRect(left, y, right, bandBottom));
            }
            // The sweep moves on even when the spans do not meet. Both rectangles end below y, so
            // this always makes progress.
            y = bandBottom;
        }
        i = FindRegionRow(i, a, y);
        j = FindRegionRow(j, b, y);
    }
}

// a ∪ b into out (empty, distinct from both); both operands non-empty.
void UniteCore(const CRegion& a, const CRegion& b, CRegion& out)
{
    const int na = a.Size();
    const int nb = b.Size();
    // Traced with a = (0, 0, 10, 10) and b = (20, 5, 30, 15): rows 0 to 5 come from a as (0, 0,
    // 10, 5), rows 5 to 10 from both as (0, 5, 30, 10), and AppendRest adds what is left of b as
    // (20, 10, 30, 15).
    int y = Min(RegionTop(a), RegionTop(b));
    int i = 0;
    int j = 0;
    while (i < na && j < nb) {
        const CRect& ra = a[i];
        const CRect& rb = b[j];
        // Comparing the tops is enough to tell whether a rectangle covers row y, because i and j
        // name rectangles that end below y.
        const bool coversA = ra.top <= y;
        const bool coversB = rb.top <= y;
        CRect piece;
        // Row y lies in a gap of both operands; the sweep jumps to the nearer top and adds
        // nothing.
        if (!coversA && !coversB) {
            y = Min(ra.top, rb.top);
            continue;
        }
        if (coversA && !coversB) {
            // Where one operand covers y alone, the piece stops at the other's next top, since
            // from there on the two have to be combined.
            piece = CRect(ra.left, y, ra.right, Min(ra.bottom, rb.top));
        } else if (coversB && !coversA) {
            piece = CRect(rb.left, y, rb.right, Min(rb.bottom, ra.top));
        } else {
            // A row can hold one span only, so the piece reaches from the outer left to the outer
            // right edge and takes in the columns between.
            piece = CRect(Min(ra.left, rb.left), y, Max(ra.right, rb.right), Min(ra.bottom, rb.bottom));
        }
        AppendRegionRect(out, piece);
        y = piece.bottom;
        i = FindRegionRow(i, a, y);
        j = FindRegionRow(j, b, y);
    }
    // At least one operand is used up here. Rows of the other one above y are in out already, so
    // AppendRest trims them off.
    if (i < na) {
        AppendRest(out, a, i, y);
    } else {
        AppendRest(out, b, j, y);
    }
}

// floor(v × n / d), the product reduced as an exact fraction.
int ScaleDown(int v, int n, int d)
{
    // Flooring goes downwards for negative coordinates too: -3 scaled by 1/2 gives -2, not -1. The
    // product is taken in 64 bits.
    const KV::rational r = KV::rational::make(static_cast<std::int64_t>(v) * n, d);
    return KV::FloorDiv(r.Numerator(), r.Denominator());
}

// round(a × v / b), halves upwards.
int RoundedShift(int a, int v, int b)
{
    return KV::MulDiv(a, v, b).Round();
}

// One entry of an edge profile: the rows of a rectangle and one of its edges.
struct CProfileEntry {
    int top;
    int bottom;
    // SmoothProfile does nothing but raise this value. Callers therefore pass an edge or its
    // negative, so that raising means outwards when notches are filled and inwards when bumps are
    // cut.
    int e;
};
using CProfile = KV::CArray<CProfileEntry>;

std::int64_t Gap(const CProfileEntry& upper, const CProfileEntry& lower)
{
    // Between the neighbours of an entry this counts the rows of the entry itself and the empty
    // rows around it.
    return static_cast<std::int64_t>(lower.top) - upper.bottom;
}

// Raises runs of entries whose edge lies at or inside both neighbours' edges,
// over at most h rows between the neighbours, to the smaller neighbouring edge.
void SmoothProfile(CProfile& p, int h)
{
    const int n = p.Size();
    // The first and last entries have a neighbour on one side only and are never raised.
    // CutRegionBumps adds an extra entry at each end for that reason.
    int i = 1;
    while (i < n - 1) {
        // With edges 50, 30, 40, a middle entry of 3 rows and h = 5, the middle one qualifies and
        // is raised to 40, the smaller of its neighbours.
        if (Gap(p[i - 1], p[i + 1]) > h || p[i].e > Min(p[i - 1].e, p[i + 1].e)) {
            ++i;
            continue;
        }
        int s = i;
        int t = i;
        // Growing the run at one end changes the neighbour that the other end is measured against,
        // so both directions are tried again until neither moves.
        bool grown = true;
        while (grown) {
            grown = false;
            // The run takes in the next entry if the new neighbours are still at most h rows apart
            // and that entry lies at or inside both of them. The bound on t keeps a neighbour
            // below the run.
            while (t + 2 < n && Gap(p[s - 1], p[t + 2]) <= h && p[t + 1].e <= Min(p[s - 1].e, p[t + 2].e)) {
                ++t;
                grown = true;
            }
            while (s - 2 >= 0 && Gap(p[s - 2], p[t + 1]) <= h && p[s - 1].e <= Min(p[s - 2].e, p[t + 1].e)) {
                --s;
                grown = true;
            }
        }
        const int m = Min(p[s - 1].e, p[t + 1].e);
        if (m > p[i].e) {
            for (int k = s; k <= t; ++k) {
                p[k].e = m;
            }
        }
        // The entry at t + 1 served as the lower neighbour of this run, so the scan goes on behind
        // it.
        i = t + 2;
    }
}

void RemoveEmptyRects(CRegion& region)
{
    // Runs backwards so that a deletion does not shift the rectangles still to be looked at.
    for (int i = region.Size() - 1; i >= 0; --i) {
        if (region[i].IsRectEmpty()) {
            region.DeleteAt(i);
        }
    }
}

// A rectangle whose column x moves up by a × (x − origin) / b, cut into
// one-row strips; each column keeps the rows the whole rectangle would keep if
// moved by that column's shift.
void ShearRectVertically(const CRect& r, int origin, int a, int b, CRegion& piece)
{
    auto shiftOf = [&](int x) { return KV::MulDiv(a, x - origin, b); };
    // The top takes the shift rounded up and the bottom takes it rounded down, so a fractional
    // shift keeps both rows it straddles: with top 10, bottom 20 and a shift of 1/2 the column
    // runs from 9 to 20.
    auto topOf = [&](int x) {
        const KV::rational q = shiftOf(x);
        return r.top - KV::CeilDiv(q.Numerator(), q.Denominator());
    };
    auto bottomOf = [&](int x) {
        const KV::rational q = shiftOf(x);
        return r.bottom - KV::FloorDiv(q.Numerator(), q.Denominator());
    };
    // The first column in [r.left, r.right) where a monotone predicate turns true.
    auto firstTrue = [&](auto pred) {
        int lo = r.left;
        int hi = r.right;
        while (lo < hi) {
            // The sum is formed in 64 bits, as two large column numbers could overflow int. If the
            // predicate holds nowhere, the search ends at r.right.
            const int mid = static_cast<int>((static_cast<std::int64_t>(lo) + hi) / 2);
            if (pred(mid)) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        return lo;
    };
    // The sign of a / b decides whether columns climb or sink from left to right, and with it
    // which predicates below turn from false to true.
    const bool upwards = KV::MulDiv(a, 1, b) > KV::rational(0);
    const int last = r.right - 1;
    // The shift is monotone across the columns, so the highest top and the lowest bottom are found
    // in the two end columns.
    const int firstRow = Min(topOf(r.left), topOf(last));
    const int endRow = Max(bottomOf(r.left), bottomOf(last));
    for (int y = firstRow; y < endRow; ++y) {
        int from;
        int to;
        // Row y belongs to the columns with topOf(x) <= y < bottomOf(x). Both limits are monotone
        // in x, so these columns form one run [from, to), and two binary searches find its ends.
        if (upwards) {
            // Column tops and bottoms fall from left to right.
            from = firstTrue([&](int x) { return topOf(x) <= y; });
            to = firstTrue([&](int x) { return bottomOf(x) <= y; });
        } else {
            from = firstTrue([&](int x) { return y < bottomOf(x); });
            to = firstTrue([&](int x) { return topOf(x) > y; });
        }
        if (from < to) {
            // Consecutive rows with the same columns are joined here, so the strips do not stay
            // one row high where the span does not change.
            AppendRegionRect(piece, CRect(from, y, to, y + 1));
        }
    }
}

} // namespace

CRect GetRegionBoundingRect(const CRegion& region)
{
    if (region.IsEmpty()) {
        return CRect();
    }
    // Top and bottom follow from the order of the rectangles; just the left and right edges need
    // the scan.
    CRect result(region[0].left, region[0].top, region[0].right, region.Last().bottom);
    for (const CRect& r : region) {
        result.left = Min(result.left, r.left);
        result.right = Max(result.right, r.right);
    }
    return result;
}

CRegion RegionFromRect(const CRect& rect)
{
    CRegion region;
    // An empty rectangle must not enter the list, as the row sweeps rely on each rectangle ending
    // below its top.
    if (!rect.IsRectEmpty()) {
        region.Add(rect);
    }
    return region;
}

// The rectangle must not be an element of the region itself, because the region is emptied before
// the rectangle is read.
void SetRegionToRect(CRegion& region, const CRect& rect)
{
    region.DeleteAll();
    if (!rect.IsRectEmpty()) {
        region.Add(rect);
    }
}

void OffsetRegion(const CPoint& offset, CRegion& region)
{
    if (offset.x == 0 && offset.y == 0) {
        return;
    }
    for (CRect& r : region) {
        r.OffsetRect(offset.x, offset.y);
    }
}

// Compares the lists and not the areas: rows 0 to 10 in one rectangle differ from the same rows
// cut in two at row 5.
bool AreRegionsEqual(const CRegion& a, const CRegion& b)
{
    if (a.Size() != b.Size()) {
        return false;
    }
    for (int i = 0; i < a.Size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

bool AreRegionsDifferent(const CRegion& a, const CRegion& b)
{
    return !AreRegionsEqual(a, b);
}

bool IsValidRegion(const CRegion& region)
{
    for (int i = 0; i < region.Size(); ++i) {
        if (region[i].IsRectEmpty()) {
            return false;
        }
        // Rectangles may touch, with a top equal to the bottom before it, and touching ones of
        // equal span are accepted too; sharing a row is not.
        if (i > 0 && region[i].top < region[i - 1].bottom) {
            return false;
        }
    }
    return true;
}

// Finds the first rectangle from start on that ends below row y, or Size() if there is none. It
// may also begin below y, when y lies in a gap. Sweeps pass their last index as start, which is
// right as long as y does not go back up.
int FindRegionRow(int start, const CRegion& region, int y)
{
    int i = start;
    while (i < region.Size() && region[i].bottom <= y) {
        ++i;
    }
    return i;
}

// Unlike FindRegionRow, this accepts just a rectangle that covers y. With rows 0 to 5 and 8 to 12,
// row 6 gives index 1 there but Size() here.
int FindRegionRowAt(int start, const CRegion& region, int y)
{
    const int i = FindRegionRow(start, region, y);
    if (i < region.Size() && region[i].top <= y) {
        return i;
    }
    return region.Size();
}

// The caller must pass a non-empty rectangle that starts at or below the last bottom; neither is
// checked here, and the order of the region depends on it.
void AppendRegionRect(CRegion& region, const CRect& rect)
{
    if (!region.IsEmpty()) {
        CRect& last = region.Last();
        if (last.left == rect.left && last.right == rect.right && last.bottom == rect.top) {
            last.bottom = rect.bottom;
            return;
        }
    }
    region.Add(rect);
}

void ClipRegionRows(CRegion& region, int top, int bottom)
{
    if (RegionTop(region) >= bottom || RegionBottom(region) <= top) {
        region.DeleteAll();
        return;
    }
    // Clipping rows 0 to 10, 10 to 20 and 20 to 30 to [5, 15) gives d = 0 and e = 1: the second
    // rectangle is cut to end at 15, the third is deleted, and the first gets top 5.
    const int d = FindRegionRow(0, region, top);
    const int e = FindRegionRow(d, region, bottom);
    if (e < region.Size()) {
        // The rectangle at e either straddles the lower limit and is shortened, or starts at or
        // past it and goes with all that follow.
        if (region[e].top < bottom) {
            region[e].bottom = bottom;
            region.DeleteAt(e + 1, region.Size() - e - 1);
        } else {
            region.DeleteAt(e, region.Size() - e);
        }
    }
    // The front is deleted after the tail, because removing it earlier would shift the index e.
    region.DeleteAt(0, Min(d, region.Size()));
    if (!region.IsEmpty() && region[0].top < top) {
        region[0].top = top;
    }
}

void IntersectRegionWithRect(CRegion& region, const CRect& rect)
{
    if (rect.IsRectEmpty()) {
        region.DeleteAll();
        return;
    }
    if (region.IsEmpty()) {
        return;
    }
    ClipRegionRows(region, rect.top, rect.bottom);
    for (int i = region.Size() - 1; i >= 0; --i) {
        CRect cut;
        if (!cut.IntersectRect(region[i], rect)) {
            region.DeleteAt(i);
            continue;
        }
        // Clipping can make neighbours equal in span: 0 to 50 above 0 to 80, cut at column 40,
        // both become 0 to 40. The lower one is clipped already, so touching ones are joined here.
        if (i + 1 < region.Size()) {
            const CRect& next = region[i + 1];
            if (cut.left == next.left && cut.right == next.right && cut.bottom == next.top) {
                cut.bottom = next.bottom;
                region.DeleteAt(i + 1);
            }
        }
        region[i] = cut;
    }
}

void IntersectRegionWithRect(const CRegion& source, CRegion& result, const CRect& rect)
{
    // The copy below would be pointless for one and the same region, so the work is done in place.
    if (&source == &result) {
        IntersectRegionWithRect(result, rect);
        return;
    }
    if (source.IsEmpty() || rect.IsRectEmpty()) {
        result.DeleteAll();
        return;
    }
    result = source;
    IntersectRegionWithRect(result, rect);
}

void IntersectRegions(CRegion& target, const CRegion& other)
{
    if (&target == &other) {
        return;
    }
    // Operands with no row in common are settled without a sweep.
    if (target.IsEmpty() || other.IsEmpty() || RegionTop(other) >= RegionBottom(target) ||
        RegionBottom(other) <= RegionTop(target)) {
        target.DeleteAll();
        return;
    }
    // The sweep still reads target while it writes, so the result is built aside and moved in at
    // the end.
    CRegion result;
    IntersectCore(target, other, result);
    target = std::move(result);
}

void IntersectRegions(CRegion& result, const CRegion& a, const CRegion& b)
{
    if (&result == &a) {
        IntersectRegions(result, b);
        return;
    }
    // Intersection does not depend on the order of its operands, so the case where the result is b
    // is handled like the one for a.
    if (&result == &b) {
        IntersectRegions(result, a);
        return;
    }
    result.DeleteAll();
    if (!a.IsEmpty() && !b.IsEmpty()) {
        IntersectCore(a, b, result);
    }
}

void AddRectToRegion(const CRect& rect, CRegion& region)
{
    if (rect.IsRectEmpty()) {
        return;
    }
    // A rectangle at or below the end of the region is appended without a sweep. This keeps
    // building a region from top to bottom cheap; anything higher needs the full union.
    if (region.IsEmpty() || rect.top >= RegionBottom(region)) {
        AppendRegionRect(region, rect);
        return;
    }
    CRegion single;
    single.Add(rect);
    CRegion result;
    UniteCore(region, single, result);
    region = std::move(result);
}

void AddRegionToRegion(const CRegion& source, CRegion& target)
{
    if (&source == &target || source.IsEmpty()) {
        return;
    }
    if (target.IsEmpty()) {
        target = source;
        return;
    }
    if (RegionTop(source) >= RegionBottom(target)) {
        // The trimming row is the source's own top, so nothing is cut off; the call serves to join
        // the first source rectangle to the last one of target where they fit.
        AppendRest(target, source, 0, RegionTop(source));
        return;
    }
    CRegion result;
    UniteCore(target, source, result);
    target = std::move(result);
}

void UniteRegionWithRect(const CRect& rect, CRegion& result, const CRegion& region)
{
    if (&result == &region) {
        AddRectToRegion(rect, result);
        return;
    }
    if (region.IsEmpty()) {
        SetRegionToRect(result, rect);
        return;
    }
    if (rect.IsRectEmpty()) {
        result = region;
        return;
    }
    result.DeleteAll();
    CRegion single;
    single.Add(rect);
    UniteCore(region, single, result);
}

void UniteRegions(CRegion& result, const CRegion& a, const CRegion& b)
{
    // UniteCore clears nothing and cannot read from its own output, so a result that is also an
    // operand is taken over by the in-place union.
    if (&result == &b) {
        AddRegionToRegion(a, result);
        return;
    }
    if (&result == &a) {
        AddRegionToRegion(b, result);
        return;
    }
    if (b.IsEmpty()) {
        result = a;
        return;
    }
    if (a.IsEmpty()) {
        result = b;
        return;
    }
    result.DeleteAll();
    UniteCore(a, b, result);
}

void InflateRegion(int dx, int dy, CRegion& region)
{
    if (region.Size() <= 1) {
        // A copy is needed because SetRegionToRect empties the region before it reads the
        // rectangle.
        CRect r = region.IsEmpty() ? CRect() : region[0];
        r.InflateRect(dx, dy);
        SetRegionToRect(region, r);
        return;
    }
    // A change in width leaves the rows alone, so it is made in place. Narrowing can use up a
    // rectangle, which is then deleted, going backwards to keep the indexes valid.
    if (dx > 0) {
        for (CRect& r : region) {
            r.InflateRect(dx, 0);
        }
    } else if (dx < 0) {
        for (int i = region.Size() - 1; i >= 0; --i) {
            region[i].InflateRect(dx, 0);
            if (region[i].IsRectEmpty()) {
                region.DeleteAt(i);
            }
        }
    }
    if (dy > 0) {
        // Rectangles grown in height can run into their neighbours' rows, so the region is built
        // again by unions, and rows that come to be shared take the outer edges of both.
        const CRegion rects(region);
        region.DeleteAll();
        for (CRect r : rects) {
            r.InflateRect(0, dy);
            AddRectToRegion(r, region);
        }
    } else if (dy < 0) {
        // Row y survives where the rows |dy| above and |dy| below it are both covered, in the
        // columns common to them. With dy = -2, rows 0 to 10 become -2 to 8 and 2 to 12, which
        // leaves 2 to 8.
        CRegion up(region);
        CRegion down(region);
        OffsetRegion(CPoint(0, dy), up);
        OffsetRegion(CPoint(0, -dy), down);
        IntersectRegions(region, up, down);
    }
}

CRect GetRegionsBoundingRect(const CRegion& a, const CRegion& b)
{
    CRect result;
    result.UnionRect(GetRegionBoundingRect(a), GetRegionBoundingRect(b));
    return result;
}

void ScaleRegionByRatio(CRegion& region, int xn, int xd, int yn, int yd)
{
    const int scaledBottom = region.IsEmpty() ? 0 : ScaleDown(region.Last().bottom, yn, yd);
    CRegion result;
    for (const CRect& r : region) {
        CRect s(ScaleDown(r.left, xn, xd), ScaleDown(r.top, yn, yd), ScaleDown(r.right, xn, xd),
            ScaleDown(r.bottom, yn, yd));
        // A rectangle scaled flat is given one row, but not past the scaled end of the region.
        // Rows 1 to 2 at 1/4 give 0 to 0 and become 0 to 1 if the region's end scales to 5.
        if (s.top == s.bottom) {
            s.bottom = s.top + 1 < scaledBottom ? s.top + 1 : scaledBottom;
        }
        // A row given this way may belong to the next rectangle as well, which the union settles;
        // a rectangle still empty, in rows or in columns, is dropped.
        AddRectToRegion(s, result);
    }
    region = std::move(result);
}

namespace {

// The span bound over rows [top, bottom): the innermost edge (by better), or
// failure when a row is not covered.
template <class Edge, class Better>
int BoundInSpan(int top, const CRegion& region, int bottom, Edge edge, Better better, int failure)
{
    int i = FindRegionRow(0, region, top);
    // The search passes over gaps, so a rectangle that starts below top means that the first row
    // of the span is uncovered.
    if (i == region.Size() || region[i].top > top) {
        return failure;
    }
    int c = edge(region[i]);
    int last = i;
    for (int k = i + 1; k < region.Size() && region[k].top < bottom; ++k) {
        if (region[k].top > region[k - 1].bottom) {
            return failure;
        }
        c = better(c, edge(region[k]));
        last = k;
    }
    // The loop stops at the last rectangle that starts above bottom; the span is covered if that
    // one also reaches bottom.
    return region[last].bottom >= bottom ? c : failure;
}

} // namespace

// The innermost left edge is the largest: rows 0 to 10 with left 5 and rows 10 to 20 with left 8
// give 8 for the span 5 to 15. INT_MAX reports a span with an uncovered row.
int GetRegionLeftBoundInSpan(int top, const CRegion& region, int bottom)
{
    return BoundInSpan(
        top, region, bottom, [](const CRect& r) { return r.left; }, [](int a, int b) { return Max(a, b); }, INT_MAX);
}

// The mirror image for right edges: the smallest one counts, and INT_MIN reports an uncovered row.
int GetRegionRightBoundInSpan(int top, const CRegion& region, int bottom)
{
    return BoundInSpan(
        top, region, bottom, [](const CRect& r) { return r.right; }, [](int a, int b) { return Min(a, b); }, INT_MIN);
}

bool RegionContainsRects(const KV::CArray<CRect>& rects, const CRegion& region)
{
    // The search for each rectangle starts where the one before it ended, so the rectangles have
    // to come from top to bottom, as they do in a region.
    int k = 0;
    for (const CRect& r : rects) {
        const int b = FindRegionRowAt(k, region, r.top);
        // Bottom is exclusive, so bottom - 1 is the last row to look for. If the first row was not
        // found, b is Size() and so is e, and one test covers both cases.
        const int e = FindRegionRowAt(b, region, r.bottom - 1);
        if (e == region.Size()) {
            return false;
        }
        // Each region rectangle from the first to the last row has to span the whole width, and
        // none may be parted from the next by a gap.
        for (int i = b; i <= e; ++i) {
            if (region[i].left > r.left || region[i].right < r.right) {
                return false;
            }
            if (i < e && region[i].bottom != region[i + 1].top) {
                return false;
            }
        }
        k = e;
    }
    return true;
}

bool RegionIntersectsRect(const CRegion& region, const CRect& rect)
{
    if (rect.IsRectEmpty() || RegionTop(region) >= rect.bottom || RegionBottom(region) <= rect.top) {
        return false;
    }
    for (int i = FindRegionRow(0, region, rect.top); i < region.Size() && region[i].top < rect.bottom; ++i) {
        // The spans are half open, so a rectangle that just touches the region at a side does not
        // intersect it.
        if (region[i].left < rect.right && rect.left < region[i].right) {
            return true;
        }
    }
    return false;
}

void SerializeRegion(KV::CArchive& archive, CRegion& region)
{
    if (archive.IsStoring()) {
        // A rectangle is stored as its four coordinates in the order it keeps
        // them, so the rows go out as they lie in memory.
        static_assert(sizeof(CRect) == 4 * sizeof(std::int32_t) && offsetof(RECT, left) == 0
            && offsetof(RECT, top) == 4 && offsetof(RECT, right) == 8 && offsetof(RECT, bottom) == 12);
        // Most blocks are one rectangle: the version, the count and the
        // rectangle go as one record.
        constexpr int RecordRects = 2;
        const int rects = region.Size();
        // Both ways of writing have to give the same layout, version, count and then rectangles,
        // because loading has a single path for them.
        if (rects <= RecordRects) {
            KV::CArchiveRecord<4 + 4 + RecordRects * static_cast<int>(sizeof(CRect))> record(archive);
            record.Int(1).Int(rects);
            for (const CRect& rect : region) {
                record.Bytes(&rect, static_cast<int>(sizeof(CRect)));
            }
            record.Done();
            return;
        }
        archive.SerializeVersion(1);
        archive.WriteCount(rects);
        archive.Write(region.GetPtr(), rects * static_cast<int>(sizeof(CRect)));
        return;
    }
    const int version = archive.SerializeVersion(1);
    // Version 0 held exactly one rectangle and no count.
    const int count = version == 0 ? 1 : archive.ReadCount(16);
    // The rectangles are collected aside and moved in after the last check, so a damaged archive
    // leaves the region as it was.
    CRegion loaded;
    loaded.SetBufferSize(count);
    for (int i = 0; i < count; ++i) {
        // The four coordinates in one read: they are stored in the order
        // the rectangle keeps them, four 32-bit integers.
        static_assert(sizeof(CRect) == 4 * sizeof(std::int32_t));
        CRect rect;
        archive.Read(&rect, static_cast<int>(sizeof(CRect)));
        // Bounded before anything computes with it (IsRectEmpty subtracts).
        if (!IsWithinPageLimits(rect)) {
            archive.ThrowBadArchive();
        }
        // In version 0 an empty rectangle stood for an empty region. From version 1 on the count
        // says so, and an empty rectangle is refused by IsValidRegion.
        if (version == 0 && rect.IsRectEmpty()) {
            break;
        }
        loaded.Add(rect);
    }
    if (!IsValidRegion(loaded)) {
        archive.ThrowBadArchive();
    }
    region = std::move(loaded);
}

bool IsWithinPageLimits(const CRect& rect)
{
    // Both limits are inclusive.
    const auto within = [](int value) { return value >= -PageCoordinateLimit && value <= PageCoordinateLimit; };
    return within(rect.left) && within(rect.top) && within(rect.right) && within(rect.bottom);
}

void CheckRegionWithinPageLimits(const CRegion& region)
{
    for (const CRect& rect : region) {
        if (!IsWithinPageLimits(rect)) {
            KV::GenerateCheck(KV::CError("ERR_BLOCK_BEYOND_PAGE_LIMITS"), KV::UnicodeStr(PageCoordinateLimit));
        }
    }
}

void ShearRegionHorizontally(const CRegion& source, CRegion& result, int a, int b)
{
    KV_ASSERT(&source != &result && result.IsEmpty());
    if (a == 0) {
        result = source;
        return;
    }
    KV_ASSERT(b != 0);
    if (source.IsEmpty()) {
        return;
    }
    const int top = source[0].top;
    // About b / |a| rows pass before the shift changes by one column, so the next change is looked
    // for that far on, and one row on at the least.
    const int step = Max(1, KV::FloorDiv(b, std::abs(a)));
    int next = top + step;
    int shift = 0;
    for (const CRect& r : source) {
        // This rectangle starts at or past the row where the next change was due, as after a gap,
        // so its shift is worked out from its own distance to the top.
        if (r.top >= next) {
            shift = RoundedShift(a, r.top - top, b);
            next = r.top + step;
        }
        AppendRegionRect(result, CRect(r.left + shift, r.top, r.right + shift, r.bottom));
        // With a = 1, b = 4 and rows 0 to 10, the step is 4: row 4 gives shift 1 and row 8 gives
        // shift 2, so the pieces are rows 0 to 4, 4 to 8 and 8 to 10.
        while (next < r.bottom) {
            const int g = RoundedShift(a, next - top, b);
            // The step is rounded down and can come too early, so the search goes on row by row.
            // With a = 2 and b = 5 the step is 2, and row 6 still rounds to shift 2, while row 7
            // gives 3.
            if (g == shift) {
                ++next;
                continue;
            }
            // The last piece was appended down to r.bottom, so it is cut at the change and the
            // rest follows with the new shift.
            result.Last().bottom = next;
            AppendRegionRect(result, CRect(r.left + g, next, r.right + g, r.bottom));
            next += step;
            shift = g;
        }
    }
}

void ShearRegionHorizontally(CRegion& region, int a, int b)
{
    CRegion result;
    ShearRegionHorizontally(region, result, a, b);
    region = std::move(result);
}

void ShearRegionVertically(const CRegion& source, CRegion& result, int a, int b)
{
    KV_ASSERT(&source != &result && result.IsEmpty());
    if (a == 0) {
        result = source;
        return;
    }
    KV_ASSERT(b != 0);
    if (source.IsEmpty()) {
        return;
    }
    // Shifts are measured from the leftmost column of the whole region, which stays in place, so
    // that all rectangles move consistently.
    int leastLeft = source[0].left;
    for (const CRect& r : source) {
        leastLeft = Min(leastLeft, r.left);
    }
    for (const CRect& r : source) {
        const KV::rational widthShift = KV::MulDiv(a, r.Width(), b);
        // If the shift varies by less than one row across the width, the rectangle is moved whole
        // by the shift of its left column. With a = 1, b = 10, width 5 and a left edge 25 columns
        // from the origin, the shift is 5/2, and rows 40 to 50 become 37 to 48.
        if (Abs(widthShift) < KV::rational(1)) {
            const KV::rational q = KV::MulDiv(a, r.left - leastLeft, b);
            const CRect moved(r.left, r.top - KV::CeilDiv(q.Numerator(), q.Denominator()), r.right,
                r.bottom - KV::FloorDiv(q.Numerator(), q.Denominator()));
            AddRectToRegion(moved, result);
        } else {
            CRegion piece;
            ShearRectVertically(r, leastLeft, a, b, piece);
            // Pieces of different rectangles can end up in the same rows, so they are united and
            // not appended.
            AddRegionToRegion(piece, result);
        }
    }
}

void ShearRegionVertically(CRegion& region, int a, int b)
{
    CRegion result;
    ShearRegionVertically(region, result, a, b);
    region = std::move(result);
}

void FillRegionNotches(CRegion& region, int h)
{
    const int n = region.Size();
    CProfile profile;
    profile.SetBufferSize(n);
    for (const CRect& r : region) {
        profile.Add(CProfileEntry{r.top, r.bottom, r.right});
    }
    // Right edges 100, 90, 100 with a middle rectangle of 3 rows and h = 4 become 100 throughout.
    SmoothProfile(profile, h);
    for (int i = 0; i < n; ++i) {
        region[i].right = profile[i].e;
        // The same profile is used again for the left edges, negated so that raising the value
        // moves the edge outwards.
        profile[i].e = -region[i].left;
    }
    SmoothProfile(profile, h);
    for (int i = 0; i < n; ++i) {
        region[i].left = -profile[i].e;
    }
    RemoveEmptyRects(region);
}

void CutRegionBumps(CRegion& region, int h)
{
    const int n = region.Size();
    if (n < 3) {
        return;
    }
    // The entries before the first and after the last rectangle let the end
    // rectangles be cut back to their one neighbour.
    CProfile profile;
    profile.SetBufferSize(n + 2);
    // INT_MAX is never the smaller of two neighbouring edges unless both are that large, so an end
    // rectangle is measured against its one real neighbour.
    profile.Add(CProfileEntry{region[0].top - 1, region[0].top, INT_MAX});
    for (const CRect& r : region) {
        profile.Add(CProfileEntry{r.top, r.bottom, r.left});
    }
    profile.Add(CProfileEntry{region.Last().bottom, region.Last().bottom + 1, INT_MAX});
    SmoothProfile(profile, h);
    for (int i = 0; i < n; ++i) {
        region[i].left = profile[i + 1].e;
        // For right edges the negative is raised, which moves the edge to the left, into the
        // rectangle.
        profile[i + 1].e = -region[i].right;
    }
    profile[0].e = INT_MAX;
    profile[n + 1].e = INT_MAX;
    SmoothProfile(profile, h);
    for (int i = 0; i < n; ++i) {
        region[i].right = -profile[i + 1].e;
    }
    // Left and right are cut independently and can cross. A short rectangle from 0 to 4 between
    // two from 10 to 20 gets left 10 and keeps right 4, so it is removed.
    RemoveEmptyRects(region);
}

void TrimRegionEnds(CRegion& region, int w, int h)
{
    // Widens the running bounding box by one rectangle; whether it is still at most w wide.
    auto widenFits = [w](const CRect& r, int& left, int& right) {
        left = Min(left, r.left);
        right = Max(right, r.right);
        return static_cast<std::int64_t>(right) - left <= w;
    };
    if (!region.IsEmpty()) {
        // The extreme start values make the first rectangle set both edges of the box.
        int left = INT_MAX;
        int right = INT_MIN;
        int run = 0;
        while (run < region.Size() && widenFits(region[run], left, right)) {
            ++run;
        }
        // The run at the top is as long as its common box stays at most w wide, and it goes as a
        // whole or not at all. With w = 5 and h = 10, a run 4 wide and 8 rows high is deleted,
        // while one of 12 rows is kept entirely.
        if (run > 0 && static_cast<std::int64_t>(region[run - 1].bottom) - region[0].top <= h) {
            region.DeleteAt(0, run);
        }
    }
    // Emptiness is tested again because the first pass may have deleted the whole region; the
    // bottom end is then treated the same way, upwards.
    if (!region.IsEmpty()) {
        const int n = region.Size();
        int left = INT_MAX;
        int right = INT_MIN;
        int first = n;
        while (first > 0 && widenFits(region[first - 1], left, right)) {
            --first;
        }
        if (first < n && static_cast<std::int64_t>(region[n - 1].bottom) - region[first].top <= h) {
            region.DeleteAt(first, n - first);
        }
    }
}

void MergeRegionEqualSpans(CRegion& region)
{
    for (int i = region.Size() - 1; i > 0; --i) {
        // Unlike AppendRegionRect, this does not ask whether the two touch: rows 0 to 5 and 8 to
        // 12 of equal span become 0 to 12, gap included.
        if (SpansEqual(region[i], region[i - 1])) {
            region[i - 1].bottom = region[i].bottom;
            region.DeleteAt(i);
        }
    }
}

CRect GetRegionInnerRect(const CRegion& region)
{
    if (region.IsEmpty()) {
        return CRect();
    }
    int left = region[0].left;
    int right = region[0].right;
    for (const CRect& r : region) {
        left = Max(left, r.left);
        right = Min(right, r.right);
    }
    // No column is common to all rectangles. Otherwise the result runs from the first top to the
    // last bottom, and rows in gaps between rectangles are included.
    if (left >= right) {
        return CRect();
    }
    return CRect(left, region[0].top, right, region.Last().bottom);
}

void FillRegionGaps(CRegion& region)
{
    for (int i = region.Size() - 1; i > 0; --i) {
        const CRect& upper = region[i - 1];
        const CRect& lower = region[i];
        if (lower.top <= upper.bottom) {
            continue;
        }
        // The gap is bridged by the columns the two neighbours have in common.
        int left = Max(upper.left, lower.left);
        int right = Min(upper.right, lower.right);
        // The spans lie apart, so the bridge takes the columns between them: 0 to 10 above 20 to
        // 30 gives 10 to 20. Spans that just meet, such as 0 to 10 and 10 to 20, give the one
        // column 9 to 10, as the bridge must not be empty.
        if (left > right) {
            std::swap(left, right);
        } else if (left == right) {
            left = right - 1;
        }
        // The new rectangle is complete before the insertion, which may move the array and leave
        // upper and lower dangling.
        region.InsertAt(i, CRect(left, upper.bottom, right, lower.top));
    }
}

void DivideRegion(CRegion& region, int n)
{
    KV_ASSERT(n != 0);
    const int dividedBottom = region.IsEmpty() ? 0 : region.Last().bottom / n;
    CRegion result;
    for (const CRect& r : region) {
        // Integer division rounds towards zero, unlike ScaleDown: -3 divided by 2 gives -1 here.
        // Flattened rectangles get one row by the same rule as in ScaleRegionByRatio.
        CRect d(r.left / n, r.top / n, r.right / n, r.bottom / n);
        if (d.top == d.bottom) {
            d.bottom = d.top + 1 < dividedBottom ? d.top + 1 : dividedBottom;
        }
        AddRectToRegion(d, result);
    }
    region = std::move(result);
}

bool RegionContainsRect(const CRegion& region, const CRect& rect)
{
    // An empty rectangle counts as contained in any region; the search for its first and last row
    // would make no sense.
    if (rect.IsRectEmpty()) {
        return true;
    }
    KV::CArray<CRect> rects;
    rects.Add(rect);
    return RegionContainsRects(rects, region);
}

bool RegionsOverlap(const CRegion& a, const CRegion& b)
{
    for (const CRect& r : a) {
        if (RegionIntersectsRect(b, r)) {
            return true;
        }
    }
    return false;
}

// This and the two functions below compare columns only; the rows of the rectangles play no part.
bool SpanContains(const CRect& outer, const CRect& inner)
{
    return outer.left <= inner.left && inner.right <= outer.right;
}

bool SpansOverlap(const CRect& a, const CRect& b)
{
    // Right edges are exclusive, so 0 to 10 and 10 to 20 do not overlap.
    return a.left < b.right && b.left < a.right;
}

bool SpansEqual(const CRect& a, const CRect& b)
{
    return a.left == b.left && a.right == b.right;
}

CRect GetRegionBoundingRectWithRect(const CRegion& region, const CRect& rect)
{
    CRect result;
    result.UnionRect(GetRegionBoundingRect(region), rect);
    return result;
}

CRect GetRegionBoundingRectInRect(const CRegion& region, const CRect& rect)
{
    // Clipping is done on a copy, and the box is then taken from the clipped rows, so it can be
    // smaller than the region's box cut by the rectangle.
    CRegion inside;
    IntersectRegionWithRect(region, inside, rect);
    return GetRegionBoundingRect(inside);
}

CRect GetRegionsIntersectionBoundingRect(const CRegion& a, const CRegion& b)
{
    CRegion common;
    IntersectRegions(common, a, b);
    return GetRegionBoundingRect(common);
}

void DumpRegion(const CRegion& region, KV::CFile& stream)
{
    std::string text = "\r\nRegion:\r\n";
    for (const CRect& r : region) {
        // A rectangle appears as "(L 0,T 1,R 2,B 3) ", all of them on one line.
        text += "(L " + std::to_string(r.left) + ",T " + std::to_string(r.top) + ",R " + std::to_string(r.right) +
            ",B " + std::to_string(r.bottom) + ") ";
    }
    stream.Write(text.data(), static_cast<int>(text.size()));
}
