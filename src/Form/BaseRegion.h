#pragma once
// The region of a block: rectangles stacked from top to bottom.
//
// A well-formed region holds non-empty rectangles ordered by rows: each
// rectangle starts at or below the bottom of the one before it, so every row
// is covered by at most one rectangle and the region has at most one span per
// row. Vertical gaps are allowed. Every operation that builds a region appends
// through AppendRegionRect, so two touching rows with equal spans are held as
// one rectangle.
//
// The operations are free functions over the plain array; the two-operand ones
// are single forward merges over the row-ordered arrays. They never fail on
// ill-formed input, but their results are only meaningful for well-formed
// regions: test regions from outside with IsValidRegion first.
#include "kv/Array.h"
#include "kv/Geometry.h"

namespace KV {
class CArchive;
class CFile;
} // namespace KV

using CRegion = KV::CArray<KV::CRect>;

// The largest page size, and the largest distance from the origin of any
// coordinate on a page, that stored pages and regions may hold: 2^30 - 1 dots
// (some 90 km at 300 dots per inch). The sum or difference of two such
// coordinates still fits an int.
constexpr int PageCoordinateLimit = (1 << 30) - 1;
// The largest page side in dots: the page view draws a page at a zoom of at
// least 1 device pixel per dot, and device pixels stop at 32,512. A larger
// page leaves the view no zoom at all.
constexpr int MaxPageSide = 32512;
// The lowest page resolution in dots per inch: below it the view's smallest
// zoom (a quarter of 96 pixels per inch) would exceed its largest.
constexpr int MinPageResolution = 25;
// Whether every coordinate of the rectangle lies within the limit.
bool IsWithinPageLimits(const KV::CRect& rect);
// Raises ERR_BLOCK_BEYOND_PAGE_LIMITS when a coordinate of the region lies
// beyond the limit: a block is given no region that a stored page could not
// hold (the page reader refuses it, and the form would not open again).
void CheckRegionWithinPageLimits(const CRegion& region);

// (least left, first top, greatest right, last bottom); (0,0,0,0) when empty.
KV::CRect GetRegionBoundingRect(const CRegion& region);
// Empty for an empty rect, else the one rect.
CRegion RegionFromRect(const KV::CRect& rect);
// The region becomes the one rect (emptied for an empty rect), keeping its buffer.
void SetRegionToRect(CRegion& region, const KV::CRect& rect);
void OffsetRegion(const KV::CPoint& offset, CRegion& region);
// Same rectangles in the same order.
bool AreRegionsEqual(const CRegion& a, const CRegion& b);
bool AreRegionsDifferent(const CRegion& a, const CRegion& b);
bool IsValidRegion(const CRegion& region);

// The first index from start whose rectangle ends below y (bottom > y); the
// count when there is none.
int FindRegionRow(int start, const CRegion& region, int y);
// As FindRegionRow when that rectangle also covers row y; else the count.
int FindRegionRowAt(int start, const CRegion& region, int y);
// Appends the rect, or lets the last rectangle grow down over it when both have
// the same span and the rect starts where the last one ends.
void AppendRegionRect(CRegion& region, const KV::CRect& rect);
// Keeps only the rows top <= y < bottom.
void ClipRegionRows(CRegion& region, int top, int bottom);

// Intersections. A result region passed in is emptied first unless it is also
// an operand; results may be operands.
void IntersectRegionWithRect(CRegion& region, const KV::CRect& rect);
void IntersectRegionWithRect(const CRegion& source, CRegion& result, const KV::CRect& rect);
void IntersectRegions(CRegion& target, const CRegion& other);
void IntersectRegions(CRegion& result, const CRegion& a, const CRegion& b);

// Unions. A row covered by both operands gets one span from the smaller left to
// the larger right, so the result keeps one span per row.
void AddRectToRegion(const KV::CRect& rect, CRegion& region);
void AddRegionToRegion(const CRegion& source, CRegion& target);
void UniteRegionWithRect(const KV::CRect& rect, CRegion& result, const CRegion& region);
void UniteRegions(CRegion& result, const CRegion& a, const CRegion& b);

// Grows (positive) or shrinks (negative) the region on both sides.
void InflateRegion(int dx, int dy, CRegion& region);
// The rectangle union of the two bounding rectangles.
KV::CRect GetRegionsBoundingRect(const CRegion& a, const CRegion& b);
// Multiplies the coordinates by xn/xd and yn/yd, rounding down; rows that
// collapse keep one row while it stays above the scaled bottom.
void ScaleRegionByRatio(CRegion& region, int xn, int xd, int yn, int yd);

// The largest left (smallest right) edge over the rows top <= y < bottom;
// INT_MAX (INT_MIN) when these rows are not all covered.
int GetRegionLeftBoundInSpan(int top, const CRegion& region, int bottom);
int GetRegionRightBoundInSpan(int top, const CRegion& region, int bottom);

// Whether every rectangle of rects (in row order) lies inside the region.
bool RegionContainsRects(const KV::CArray<KV::CRect>& rects, const CRegion& region);
bool RegionIntersectsRect(const CRegion& region, const KV::CRect& rect);

// Archive form: version (1), count (int32), count x (left, top, right, bottom)
// as int32. Version 0 holds exactly one rectangle and no count (an empty one
// loads as the empty region). Loading refuses, with ERR_BAD_ARCHIVE, a region
// that is not well formed or has a coordinate beyond PageCoordinateLimit.
void SerializeRegion(KV::CArchive& archive, CRegion& region);

// Shears: rows (columns) move sideways (upwards) in proportion to their
// distance from the region's top (least left), by a/b. The result must be a
// different, empty region; the two-argument forms shear in place.
void ShearRegionHorizontally(const CRegion& source, CRegion& result, int a, int b);
void ShearRegionHorizontally(CRegion& region, int a, int b);
void ShearRegionVertically(const CRegion& source, CRegion& result, int a, int b);
void ShearRegionVertically(CRegion& region, int a, int b);

// Fills inner rectangles that fall back behind both neighbours' edges, over at
// most h rows, out to the nearer neighbouring edge. The first and the last
// rectangle are kept.
void FillRegionNotches(CRegion& region, int h);
// Cuts rectangles that stand out beyond both neighbours' edges, over at most h
// rows, back to the neighbouring edge that reaches further out.
void CutRegionBumps(CRegion& region, int h);
// Removes the longest run of rectangles from the top whose bounding box is at
// most w wide when that box is at most h high; then the same from the bottom.
void TrimRegionEnds(CRegion& region, int w, int h);
// Merges each rectangle into the one before when both have the same span.
void MergeRegionEqualSpans(CRegion& region);
// (largest left, first top, smallest right, last bottom); (0,0,0,0) when the
// lefts and rights cross or the region is empty.
KV::CRect GetRegionInnerRect(const CRegion& region);
// Bridges every vertical gap between two rectangles with a rectangle over the
// gap rows.
void FillRegionGaps(CRegion& region);
// Divides every coordinate by n, truncating towards zero.
void DivideRegion(CRegion& region, int n);
bool RegionContainsRect(const CRegion& region, const KV::CRect& rect);
bool RegionsOverlap(const CRegion& a, const CRegion& b);

// Comparisons of the horizontal spans of two rectangles.
bool SpanContains(const KV::CRect& outer, const KV::CRect& inner);
bool SpansOverlap(const KV::CRect& a, const KV::CRect& b);
bool SpansEqual(const KV::CRect& a, const KV::CRect& b);

// Bounding rectangles of the region united with a rect, of the part of the
// region inside a rect, and of the intersection of two regions.
KV::CRect GetRegionBoundingRectWithRect(const CRegion& region, const KV::CRect& rect);
KV::CRect GetRegionBoundingRectInRect(const CRegion& region, const KV::CRect& rect);
KV::CRect GetRegionsIntersectionBoundingRect(const CRegion& a, const CRegion& b);

// Writes the rectangles as text, for debugging.
void DumpRegion(const CRegion& region, KV::CFile& stream);
