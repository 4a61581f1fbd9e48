#pragma once
// The two kinds of operation every mouse gesture in the page view ends in.
//
// The current tool asks the presentation under the pointer for one pending
// click operation and one pending drag operation. The click operation runs
// when the button is released without moving; the drag operation once the
// pointer has left a small box around the press point: the tool asks
// CanStart, calls Begin, draws the first feedback, then for every pointer
// position erases the feedback, calls MoveTo and draws it again; release
// calls Finish, a cancel of the view calls Cancel. Operations are made by the
// presentations and tools and owned by the tool until finished or cancelled.
//
// Points are layout dots; key flags are bits: 0 Shift, 1 Ctrl, 2 Alt. The
// presentations a Finish hands back are selected by the view afterwards; an
// empty result leaves the selection as it is.
#include "kv/Array.h"
#include "kv/Geometry.h"
#include "win/WinTypes.h"

class CBoxPresentation;
class CDeviceCoordConverter;
class CPageViewBase;

// Key flag bits of mouse events and operations.
enum TKeyFlags {
    KF_Shift = 1,
    KF_Ctrl = 2,
    KF_Alt = 4,
};

class CClickOperation {
public:
    // The view is not owned.
    CClickOperation(const KV::CPoint& pressPoint, CPageViewBase* view);
    virtual ~CClickOperation() = default;
    CClickOperation(const CClickOperation&) = delete;
    CClickOperation& operator=(const CClickOperation&) = delete;

    // Nothing.
    virtual void Begin() {}
    // Empties the result.
    virtual void Finish(KV::CArray<CBoxPresentation*>& selected);
    // Nothing.
    virtual void Cancel() {}
    // Null: the tool's cursor stays.
    virtual HCURSOR GetCursor() const { return nullptr; }
    // Whether the operation goes on when a shown block changes meanwhile.
    virtual bool KeepsOnBlockChange() const { return true; }
    virtual bool AllowsDrag() const { return true; }
    // Nothing.
    virtual void DrawFeedback(HDC dc) {}

    const KV::CPoint& GetPressPoint() const { return pressPoint; }
    CPageViewBase* GetView() const { return view; }

protected:
    KV::CPoint pressPoint;
    CPageViewBase* view;
};

class CDragOperation {
public:
    // Start and current point are the press point; the view is not owned and
    // null is an internal error.
    CDragOperation(const KV::CPoint& pressPoint, CPageViewBase* view, int keyFlags);
    virtual ~CDragOperation() = default;
    CDragOperation(const CDragOperation&) = delete;
    CDragOperation& operator=(const CDragOperation&) = delete;

    // Nothing.
    virtual void Begin() {}
    // The point clamped with ClampPoint becomes the current point.
    virtual void MoveTo(const KV::CPoint& point, int keyFlags);
    // Empties the result.
    virtual void Finish(KV::CArray<CBoxPresentation*>& selected);
    // Nothing.
    virtual void Cancel() {}
    // Null: the tool's cursor stays.
    virtual HCURSOR GetCursor() const { return nullptr; }
    // Whether the start point lies inside GetBounds, right and bottom
    // excluded: a press on the page's last column or row cannot start.
    virtual bool CanStart() const;
    virtual bool KeepsOnBlockChange() const { return true; }
    // The XOR dotted rectangle between the two points of GetPoints, in device
    // pixels of the context; drawing it twice erases it.
    virtual void DrawFeedback(HDC dc);
    // Start point and current point.
    virtual void GetPoints(KV::CPoint& first, KV::CPoint& second) const;
    // The point moved into GetBounds, right and bottom included.
    virtual KV::CPoint ClampPoint(const KV::CPoint& point) const;
    // The page rectangle with right and bottom limited to width-1 and
    // height-1; with grid snapping on, both corners snapped to the grid and
    // the rectangle normalised.
    virtual KV::CRect GetBounds() const;

    // Draws the feedback on the context, or, for null, on a device context of
    // the view's window whose origin follows the scroll position (what is
    // drawn there shows from the window's next paint on).
    void DrawFeedbackOnView(HDC dc);

    const KV::CPoint& GetStartPoint() const { return startPoint; }
    const KV::CPoint& GetCurrentPoint() const { return currentPoint; }
    int GetKeyFlags() const { return keyFlags; }
    CPageViewBase* GetView() const { return view; }

protected:
    KV::CPoint startPoint;
    KV::CPoint currentPoint;
    int keyFlags;
    CPageViewBase* view;
};

// The XOR feedback rectangle: a black dotted pen of width 1, the null brush,
// XOR raster operation and a white background, between two points in layout
// dots converted with the converter's zoom. Pen, brush and raster operation
// are restored afterwards.
void DrawXorDottedRect(HDC dc, const CDeviceCoordConverter& converter, const KV::CPoint& first,
    const KV::CPoint& second);
