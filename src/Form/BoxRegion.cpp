/*
 * Keeps an outline polygon and a list of stacked rectangles in step, and converts each into the
 * other. Adding, cutting and shifting work on the rectangles and then trace the outline again,
 * while dragging changes single outline coordinates and then calls BuildRects. Hit testing reads
 * the outline; point and rectangle queries read the rectangles. The sweep down from the topmost
 * corner links the two forms: it yields the rows, and it also tells a drag whether a trial
 * position is still y-monotone.
 */
#include "Form/BoxRegion.h"

#include "kv/Errors.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

using KV::CPoint;
using KV::CRect;
using KV::CSize;

namespace {

// The least thickness a drag leaves between an edge and an edge it faces.
constexpr int MinThickness = 3;

// Widens before subtracting, since the difference of two ints can overflow, as with INT_MAX and
// -1.
long long Distance(int a, int b)
{
    return std::llabs(static_cast<long long>(a) - b);
}

// How far v lies outside the closed range between a and b (0 inside).
long long OutsideRange(int v, int a, int b)
{
    // Outline edges run in both directions, so the ends arrive in either order.
    const int lo = a < b ? a : b;
    const int hi = a < b ? b : a;
    if (v < lo) {
        return Distance(lo, v);
    }
    if (v > hi) {
        return Distance(v, hi);
    }
    return 0;
}

// Whether the closed ranges between a0, a1 and between b0, b1 meet; touching counts.
bool RangesMeet(int a0, int a1, int b0, int b1)
{
    const int aLo = a0 < a1 ? a0 : a1;
    const int aHi = a0 < a1 ? a1 : a0;
    const int bLo = b0 < b1 ? b0 : b1;
    const int bHi = b0 < b1 ? b1 : b0;
    return aLo <= bHi && bLo <= aHi;
}

} // namespace

bool RegionContainsPoint(const CRegion& region, const CPoint& point)
{
    // The row index can equal Size(), so it is checked before it is used.
    const int i = FindRegionRow(0, region, point.y);
    return i < region.Size() && region[i].PtInRect(point);
}

// BuildFromRects traces one closed polygon, which needs rows without gaps. A row ending at y = 4
// followed by one starting at 6 fails, and so do rows that share just a corner, such as (0,0,5,5)
// and (5,5,10,9), because the overlap test is strict. The empty region passes.
bool IsConnectedRegion(const CRegion& region)
{
    for (int i = 0; i < region.Size(); ++i) {
        const CRect& r = region[i];
        if (r.IsRectEmpty()) {
            return false;
        }
        if (i + 1 < region.Size()) {
            const CRect& next = region[i + 1];
            if (r.bottom != next.top || !(r.left < next.right && next.left < r.right)) {
                return false;
            }
        }
    }
    return true;
}

CBoxRegion::CBoxRegion(const CRegion& region)
{
    // Going through the outline merges rows with equal sides: (0,0,10,5) and (0,5,10,9) give the
    // outline 0,0,10,9, which sweeps back to one rectangle. SetRects, by contrast, keeps the rows
    // as given.
    BuildFromRects(region);
    BuildRects();
}

CBoxRegion::CBoxRegion(const CRect& rect)
{
    if (rect.IsRectEmpty()) {
        return;
    }
    rects.Add(rect);
    BuildFromRects(rects);
}

CBoxRegion::~CBoxRegion() = default;

void CBoxRegion::CopyTo(CBoxRegion& other) const
{
    if (&other == this) {
        return;
    }
    other.coords = coords;
    other.rects = rects;
}

void CBoxRegion::GetRects(CRegion& out) const
{
    if (&out != &rects) {
        out = rects;
    }
}

void CBoxRegion::SetRects(const CRegion& region)
{
    // BuildFromRects asserts an empty outline, so the old one goes first.
    coords.DeleteAll();
    // Guards against being handed its own rectangles.
    if (&region != &rects) {
        rects = region;
    }
    BuildFromRects(rects);
}

CRect CBoxRegion::GetBoundingRect() const
{
    if (coords.IsEmpty()) {
        return CRect();
    }
    // x coordinates stand at even indexes, y coordinates at odd ones.
    CRect r(coords[0], coords[1], coords[0], coords[1]);
    for (int i = 0; i < coords.Size(); i += 2) {
        r.left = coords[i] < r.left ? coords[i] : r.left;
        r.right = coords[i] > r.right ? coords[i] : r.right;
        r.top = coords[i + 1] < r.top ? coords[i + 1] : r.top;
        r.bottom = coords[i + 1] > r.bottom ? coords[i + 1] : r.bottom;
    }
    return r;
}

void CBoxRegion::GetPolygon(KV::CArray<CPoint>& points) const
{
    points.DeleteAll();
    for (int k = 0; k < coords.Size(); ++k) {
        const CPoint v = Vertex(k);
        // Dragging can leave zero-length edges, whose two vertices coincide.
        if (points.IsEmpty() || !(points.Last() == v)) {
            points.Add(v);
        }
    }
}

bool CBoxRegion::ContainsPoint(const CPoint& point) const
{
    return RegionContainsPoint(rects, point);
}

bool CBoxRegion::ContainsOutline(const CBoxRegion& other) const
{
    return RegionContainsRects(other.rects, rects);
}

bool CBoxRegion::IntersectsRect(const CRect& rect) const
{
    return RegionIntersectsRect(rects, rect);
}

bool CBoxRegion::IsMonotonic() const
{
    if (coords.IsEmpty()) {
        return true;
    }
    KV_ASSERT(coords.Size() % 2 == 0 && coords.Size() >= 4);
    // Without an output region the sweep is a pure test, which MoveEdgeTo runs on each trial
    // position.
    return Sweep(nullptr);
}

CPoint CBoxRegion::Vertex(int k) const
{
    const int n = coords.Size();
    // The double modulo also wraps negative indexes, so Vertex(-1) is the last vertex. Coord wraps
    // forward only and needs an index of at least 0.
    k = ((k % n) + n) % n;
    if (k % 2 == 0) {
        return CPoint(coords[k], Coord(k + 1));
    }
    return CPoint(Coord(k + 1), coords[k]);
}

// The direction tells the kind because outlines run clockwise. For the rectangle 0,0,10,5, edge 0
// goes from x = 0 to 10 (top), edge 1 from y = 0 to 5 (right), edge 2 from x = 10 to 0 (bottom)
// and edge 3 from y = 5 to 0 (left).
int CBoxRegion::GetEdgeKind(int k) const
{
    const int n = coords.Size();
    KV_ASSERT(n >= 4 && k >= 0 && k < n);
    // A zero-length edge counts as running leftwards (downwards).
    if (k % 2 == 0) {
        return Coord(k + 2) > coords[k] ? EK_Top : EK_Bottom;
    }
    return Coord(k + 2) < coords[k] ? EK_Left : EK_Right;
}

// A drag can take the topmost place away from vertex 0. With the outline 2,0,10,9,0,5, moving edge
// 0 down to y = 6 makes vertex 4, at (0,5), the start.
int CBoxRegion::FindStartCorner() const
{
    const int n = coords.Size();
    KV_ASSERT(n >= 4 && n % 2 == 0);
    int best = 0;
    for (int k = 2; k < n; k += 2) {
        const int y = Coord(k + 1);
        const int bestY = Coord(best + 1);
        if (y < bestY || (y == bestY && coords[k] < coords[best])) {
            best = k;
        }
    }
    return best;
}

// Adds a coordinate pair just where a side changes, so the count stays even. Rows (0,0,10,5) and
// (0,5,6,9) give 0,0,10,5,6,9. The rows must be connected.
void CBoxRegion::BuildFromRects(const CRegion& region)
{
    KV_ASSERT(coords.IsEmpty());
    const int m = region.Size();
    if (m == 0) {
        return;
    }
    // Down the right side...
    coords.Add(region[0].left);
    coords.Add(region[0].top);
    coords.Add(region[0].right);
    int d = region[0].right;
    for (int j = 1; j < m; ++j) {
        if (region[j].right != d) {
            coords.Add(region[j].top);
            coords.Add(region[j].right);
            d = region[j].right;
        }
    }
    coords.Add(region[m - 1].bottom);
    // One rectangle is complete with left, top, right and bottom.
    if (m == 1) {
        return;
    }
    // ...and up the left side; the closing edge lies at x = c[0].
    d = region[m - 1].left;
    coords.Add(d);
    for (int j = m - 2; j >= 0; --j) {
        if (region[j].left != d) {
            coords.Add(region[j].bottom);
            // In the top row the left side is already held by c[0], so just the step's y is added.
            if (j > 0) {
                coords.Add(region[j].left);
            }
            d = region[j].left;
        } else if (j == 0) {
            // The last x added equals c[0]. Keeping it would double the closing edge and make the
            // count odd.
            coords.DeleteAt(coords.Size() - 1);
        }
    }
}

// Walks two chains from the start corner, l backwards along the left side and r forwards along the
// right, until they meet. Each turn advances the chain whose next vertex is higher, the right one
// on a tie. Horizontal steps just shift left or right; a vertical step closes the row between y
// and nextY. For 0,0,10,5,6,9 it yields (0,0,10,5) and then (0,5,6,9).
bool CBoxRegion::Sweep(CRegion* out) const
{
    const int n = coords.Size();
    const int s = FindStartCorner();
    int l = s;
    int r = s;
    int left = coords[s];
    int right = coords[s];
    int y = Coord(s + 1);
    while (l != (r + 1) % n) {
        const CPoint a = Vertex(l - 1);
        const CPoint b = Vertex(r + 1);
        int nextY;
        if (a.y < b.y) {
            left = a.x;
            nextY = a.y;
            l = (l - 1 + n) % n;
        } else {
            right = b.x;
            nextY = b.y;
            r = (r + 1) % n;
        }
        // The higher of the two next vertices still lies above the current row, so a chain climbs
        // and some row would meet the shape twice.
        if (nextY < y) {
            return false;
        }
        if (nextY > y) {
            if (out != nullptr) {
                AddRectToRegion(CRect(left, y, right, nextY), *out);
            }
            y = nextY;
        }
    }
    return true;
}

void CBoxRegion::BuildRects()
{
    rects.DeleteAll();
    if (coords.IsEmpty()) {
        return;
    }
    KV_ASSERT(coords.Size() % 2 == 0 && coords.Size() >= 4);
    // The outline must only go down from its start corner.
    KV_ASSERT(Sweep(&rects));
}

void CBoxRegion::RebuildOutline()
{
    coords.DeleteAll();
    BuildFromRects(rects);
}

// The distance to an edge is the larger of the gap across it and the overshoot past its ends. The
// nearest horizontal and the nearest vertical edge are sought separately, and on a tie the lower
// index stays. For the rectangle 0,0,10,5, the point (9,1) with tolerance 2 finds edges 0 and 1,
// hence the top-right corner.
CBoxRegion::CEdgeHit CBoxRegion::FindEdges(const CPoint& point, const CSize& tolerance) const
{
    CEdgeHit hit;
    const int n = coords.Size();
    for (int k = 0; k < n; ++k) {
        const int at = Coord(k + 1);
        const int from = coords[k];
        const int to = Coord(k + 2);
        if (k % 2 == 0) {
            const long long d = std::max(Distance(at, point.y), OutsideRange(point.x, from, to));
            if (d <= tolerance.cy && (hit.horizontal < 0 || d < hit.horizontalDistance)) {
                hit.horizontal = k;
                hit.horizontalDistance = d;
            }
        } else {
            const long long d = std::max(Distance(at, point.x), OutsideRange(point.y, from, to));
            if (d <= tolerance.cx && (hit.vertical < 0 || d < hit.verticalDistance)) {
                hit.vertical = k;
                hit.verticalDistance = d;
            }
        }
    }
    // With an empty outline both indexes stay -1, so the modulo by zero is not reached.
    if (hit.horizontal >= 0 && hit.vertical >= 0 && (hit.horizontal + 1) % n != hit.vertical &&
        (hit.vertical + 1) % n != hit.horizontal) {
        // Two edges that do not meet in a corner: the nearer one counts.
        if (hit.verticalDistance < hit.horizontalDistance) {
            hit.horizontal = -1;
        } else {
            hit.vertical = -1;
        }
    }
    return hit;
}

int CBoxRegion::HitCode(const CEdgeHit& hit) const
{
    if (hit.horizontal < 0 && hit.vertical < 0) {
        return HC_Nothing;
    }
    if (hit.vertical < 0) {
        return HC_HorizontalEdge;
    }
    if (hit.horizontal < 0) {
        return HC_VerticalEdge;
    }
    const int n = coords.Size();
    // Edge k ends at vertex k + 1, so the shared corner bears the index of the later of the two
    // edges.
    const int corner = (hit.horizontal + 1) % n == hit.vertical ? hit.vertical : hit.horizontal;
    const CPoint c = Vertex(corner);
    const CPoint e1 = c - Vertex(corner - 1);
    const CPoint e2 = Vertex(corner + 1) - c;
    const long long cross =
        static_cast<long long>(e2.y) * e1.x - static_cast<long long>(e1.y) * e2.x;
    // The edge leaving the corner is horizontal when the corner's index is even.
    const bool outgoingHorizontal = corner % 2 == 0;
    // With y pointing down, a positive cross product is a clockwise turn. At vertex 1 of the
    // rectangle 0,0,10,5, e1 = (10,0) and e2 = (0,5) give 50, and the odd index means a vertical
    // edge leaves: top-right, so the cross diagonal. An inward turn swaps the diagonals.
    return (cross > 0) != outgoingHorizontal ? HC_CrossDiagonalCorner : HC_MainDiagonalCorner;
}

int CBoxRegion::HitTest(const CPoint& point, const CSize& tolerance) const
{
    if (coords.IsEmpty()) {
        return HC_Nothing;
    }
    return HitCode(FindEdges(point, tolerance));
}

// Changes one coordinate and neither adds nor removes any, so edge indexes stay valid afterwards;
// MoveEdge relies on this. The shape must be y-monotone on entry, because the old position is the
// fallback.
int CBoxRegion::MoveEdgeTo(int k, int v)
{
    const int n = coords.Size();
    const int kind = GetEdgeKind(k);
    const int at = (k + 1) % n;
    const int old = coords[at];
    const int from = coords[k];
    const int to = Coord(k + 2);

    // Keep the thickness against every edge of the opposite kind this edge
    // faces; zero-length edges face nothing.
    long long limit = 0;
    bool limited = false;
    for (int j = k % 2; j < n; j += 2) {
        if (j == k || coords[j] == Coord(j + 2)) {
            continue;
        }
        const int jAt = Coord(j + 1);
        const int jKind = GetEdgeKind(j);
        // Touching ranges count so that stacked rows keep overlapping. With rows (0,0,10,5) and
        // (4,5,20,9), the lower row's left edge meets the upper row's right edge, x = 10, at y = 5
        // and so stops at x = 7.
        if (!RangesMeet(from, to, coords[j], Coord(j + 2))) {
            continue;
        }
        switch (kind) {
        case EK_Top:
            // A column can cross the shape several times, so a bottom edge above this top edge
            // belongs to another part and is skipped. A row has a single span, so left and right
            // edges need no such test.
            if (jKind == EK_Bottom && jAt > old && (!limited || jAt < limit)) {
                limit = jAt;
                limited = true;
            }
            break;
        case EK_Bottom:
            if (jKind == EK_Top && jAt < old && (!limited || jAt > limit)) {
                limit = jAt;
                limited = true;
            }
            break;
        case EK_Left:
            if (jKind == EK_Right && (!limited || jAt < limit)) {
                limit = jAt;
                limited = true;
            }
            break;
        case EK_Right:
            if (jKind == EK_Left && (!limited || jAt > limit)) {
                limit = jAt;
                limited = true;
            }
            break;
        default:
            KV_INTERNAL_ERROR();
        }
    }
    long long clamped = v;
    if (limited) {
        if (kind == EK_Top || kind == EK_Left) {
            clamped = std::min(clamped, limit - MinThickness);
        } else {
            clamped = std::max(clamped, limit + MinThickness);
        }
    }
    // Adding or subtracting the thickness can leave the int range, hence the wide type until here.
    clamped = std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, clamped));

    coords[at] = static_cast<int>(clamped);
    if (!IsMonotonic()) {
        // Halve the way back to the old place until the last monotonic position
        // next to the first non-monotonic one is found.
        long long bad = clamped;
        long long good = old;
        // For the outline 0,0,10,5,6,9,10,14, dragging edge 2 from y = 5 to 20 would fold the
        // right side back. The midpoints are 12 (bad), 8 (good), 10 (bad) and 9 (good), so the
        // edge rests at 9, closing the notch, and 11 is returned.
        while (std::llabs(bad - good) > 1) {
            const long long mid = (bad + good) / 2;
            KV_ASSERT(mid != bad && mid != good);
            coords[at] = static_cast<int>(mid);
            if (IsMonotonic()) {
                good = mid;
            } else {
                bad = mid;
            }
        }
        coords[at] = static_cast<int>(good);
        KV_ASSERT(IsMonotonic());
    }
    BuildRects();
    return static_cast<int>(Distance(coords[at], v));
}

int CBoxRegion::MoveEdge(const CPoint& grabbed, const CSize& tolerance, const CPoint& reached)
{
    if (coords.IsEmpty()) {
        return HC_Nothing;
    }
    const CEdgeHit hit = FindEdges(grabbed, tolerance);
    if (hit.horizontal < 0 && hit.vertical < 0) {
        return HC_Nothing;
    }
    if (hit.vertical < 0) {
        MoveEdgeTo(hit.horizontal, reached.y);
    } else if (hit.horizontal < 0) {
        MoveEdgeTo(hit.vertical, reached.x);
    } else {
        // A corner: try both orders and keep the one that comes nearer.
        CBoxRegion horizontalFirst(*this);
        // The first move alters what limits the second, so the order can change the result. Each
        // order runs on its own copy, and the sums of the remaining distances are compared; a tie
        // goes to the vertical edge first.
        const long long h1 = horizontalFirst.MoveEdgeTo(hit.horizontal, reached.y);
        const long long v1 = horizontalFirst.MoveEdgeTo(hit.vertical, reached.x);
        CBoxRegion verticalFirst(*this);
        const long long v2 = verticalFirst.MoveEdgeTo(hit.vertical, reached.x);
        const long long h2 = verticalFirst.MoveEdgeTo(hit.horizontal, reached.y);
        if (h1 + v1 < v2 + h2) {
            horizontalFirst.CopyTo(*this);
        } else {
            verticalFirst.CopyTo(*this);
        }
    }
    // The indexes found before the move still name the same edges, so the code describes the
    // corner as it now lies.
    return HitCode(hit);
}

void CBoxRegion::AddRect(const CRect& rect)
{
    AddRectToRegion(rect, rects);
    // Tracing anew can change the number and order of edges, so edge indexes obtained earlier no
    // longer apply.
    RebuildOutline();
}

void CBoxRegion::CutRect(const CRect& rect)
{
    if (!IntersectsRect(rect)) {
        return;
    }
    CRect cut(rect);
    // A hole whose top (or bottom) corners both lie inside would split the
    // rows into two spans: cut it out to the right side instead.
    if ((ContainsPoint(CPoint(rect.left, rect.top)) && ContainsPoint(CPoint(rect.right, rect.top))) ||
        (ContainsPoint(CPoint(rect.left, rect.bottom)) && ContainsPoint(CPoint(rect.right, rect.bottom)))) {
        // For a shape (0,0,20,20) and a cut (5,5,10,10), the rows from y = 5 to 10 then keep just
        // the part left of x = 5, a single span.
        cut.right = INT_MAX;
    }
    CRegion above;
    CRegion below;
    CRegion leftPart;
    CRegion rightPart;
    // What remains is put together from four overlapping pieces: all above the cut, all below it,
    // and all to its left and right over the full height.
    IntersectRegionWithRect(rects, above, CRect(INT_MIN, INT_MIN, INT_MAX, cut.top));
    IntersectRegionWithRect(rects, below, CRect(INT_MIN, cut.bottom, INT_MAX, INT_MAX));
    IntersectRegionWithRect(rects, leftPart, CRect(INT_MIN, INT_MIN, cut.left, INT_MAX));
    IntersectRegionWithRect(rects, rightPart, CRect(cut.right, INT_MIN, INT_MAX, INT_MAX));
    CRegion rest(above);
    AddRegionToRegion(below, rest);
    AddRegionToRegion(rightPart, rest);
    AddRegionToRegion(leftPart, rest);
    if (AreRegionsEqual(rest, rects)) {
        return;
    }
    IntersectRegions(rest, rects);
    // Gives up when nothing would remain or the rows would fall apart, since one outline cannot
    // describe separate pieces.
    if (rest.IsEmpty() || !IsConnectedRegion(rest)) {
        return;
    }
    rects = std::move(rest);
    RebuildOutline();
}

// Shifts the rectangles and traces the outline again, so vertex 0 is once more the top-left corner
// of the first row, even after drags.
void CBoxRegion::Offset(const CPoint& offset)
{
    OffsetRegion(offset, rects);
    RebuildOutline();
}
