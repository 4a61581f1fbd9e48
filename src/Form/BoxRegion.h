#pragma once
// A block's shape held twice: as its outline polygon, for hit tests and
// dragging with the mouse, and as its region of stacked rectangles.
//
// Outline encoding: n alternating coordinates x0, y0, x1, y1, ... (n even, at
// least 4 unless empty), read cyclically. Vertex k is (c[k], c[k+1]) for even k
// and (c[k+1], c[k]) for odd k; edge k runs from vertex k to vertex k+1, is
// horizontal at y = c[k+1] for even k and vertical at x = c[k+1] for odd k, so
// moving edge k changes c[k+1]. Outlines built here run clockwise on the screen
// from the top-left corner of the topmost rectangle. Every shape kept is
// y-monotone: each row meets it in at most one span.
#include "Form/BaseRegion.h"

#include "kv/Array.h"
#include "kv/Geometry.h"

// Whether the row of the region that holds the point's y also holds its x.
bool RegionContainsPoint(const CRegion& region, const KV::CPoint& point);
// Whether every rectangle is non-empty and each one ends exactly where the next
// begins and overlaps it horizontally.
bool IsConnectedRegion(const CRegion& region);

class CBoxRegion {
public:
    // Edge kinds.
    enum TEdgeKind { EK_Top = 0, EK_Bottom = 1, EK_Left = 2, EK_Right = 3 };
    // Hit codes: what lies under a point.
    enum THitCode {
        HC_HorizontalEdge = 0,
        HC_VerticalEdge = 1,
        HC_MainDiagonalCorner = 2,  // top-left or bottom-right
        HC_CrossDiagonalCorner = 3, // top-right or bottom-left
        HC_Nothing = 4,
    };

    CBoxRegion() = default;
    // The outline around a region of stacked rectangles; empty for the empty region.
    explicit CBoxRegion(const CRegion& region);
    // The outline of a rectangle; empty for an empty rectangle.
    explicit CBoxRegion(const KV::CRect& rect);
    ~CBoxRegion();

    void CopyTo(CBoxRegion& other) const;
    void GetRects(CRegion& out) const;
    // Takes the region as the rectangles and builds the outline around it.
    void SetRects(const CRegion& region);
    const KV::CArray<int>& GetCoords() const { return coords; }

    bool IsEmpty() const { return coords.IsEmpty(); }
    KV::CRect GetBoundingRect() const;
    // The vertices from vertex 0 on, without repeating a vertex equal to the one before.
    void GetPolygon(KV::CArray<KV::CPoint>& points) const;
    bool ContainsPoint(const KV::CPoint& point) const;
    bool ContainsOutline(const CBoxRegion& other) const;
    bool IntersectsRect(const KV::CRect& rect) const;
    bool IsMonotonic() const;

    // The edge or corner within the tolerance of the point (a THitCode).
    int HitTest(const KV::CPoint& point, const KV::CSize& tolerance) const;
    // Drags the edge or corner under the grabbed point towards the reached point,
    // keeping the shape y-monotone and at least 3 units thick; the hit code of
    // what was moved, on the moved outline (HC_Nothing when nothing was near).
    int MoveEdge(const KV::CPoint& grabbed, const KV::CSize& tolerance, const KV::CPoint& reached);
    // Moves edge k as close to the coordinate v as the shape allows; returns how
    // far it stays from v.
    int MoveEdgeTo(int k, int v);

    void AddRect(const KV::CRect& rect);
    // Removes the part covered by the rect, unless that would split the shape.
    void CutRect(const KV::CRect& rect);
    void Offset(const KV::CPoint& offset);

    int GetEdgeKind(int k) const;
    // The index of the even vertex with the smallest y (then the smallest x).
    int FindStartCorner() const;
    // Builds the outline around rectangles; the outline must be empty.
    void BuildFromRects(const CRegion& region);
    // Rebuilds the rectangles from the outline.
    void BuildRects();

private:
    // The nearest horizontal and vertical edges to a point (-1: none).
    struct CEdgeHit {
        int horizontal = -1;
        int vertical = -1;
        long long horizontalDistance = 0;
        long long verticalDistance = 0;
    };

    int Coord(int index) const { return coords[index % coords.Size()]; }
    KV::CPoint Vertex(int k) const;
    CEdgeHit FindEdges(const KV::CPoint& point, const KV::CSize& tolerance) const;
    int HitCode(const CEdgeHit& hit) const;
    // The downward sweep over the two chains from the start corner; false when
    // it would climb. Adds the rectangles to out when given.
    bool Sweep(CRegion* out) const;
    void RebuildOutline();

    KV::CArray<int> coords;
    CRegion rects;
};
