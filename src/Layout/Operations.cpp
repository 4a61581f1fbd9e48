// The operation bases of the page view and the XOR feedback rectangle.
#include "Layout/Operations.h"

#include "Layout/PageViewBase.h"
#include "Layout/ToolOperations.h"
#include "kv/Errors.h"
#include "win/Windows.h"

#include <algorithm>

namespace {
// Null until RegisterToolOperations is called; the object is not deleted here, so it must outlive
// its use.
IToolOperations* toolOperations = nullptr;
}

// A later call replaces the earlier object, and null takes the registration back.
void RegisterToolOperations(IToolOperations* operations)
{
    toolOperations = operations;
}

IToolOperations* GetToolOperations()
{
    return toolOperations;
}

CClickOperation::CClickOperation(const KV::CPoint& point, CPageViewBase* pageView) : pressPoint(point), view(pageView)
{
}

void CClickOperation::Finish(KV::CArray<CBoxPresentation*>& selected)
{
    selected.DeleteAll();
}

// Both points start equal, so the offset is zero until the first MoveTo.
CDragOperation::CDragOperation(const KV::CPoint& pressPoint, CPageViewBase* pageView, int flags)
    : startPoint(pressPoint), currentPoint(pressPoint), keyFlags(flags), view(pageView)
{
    KV_ASSERT(view != nullptr);
}

// ClampPoint is virtual, so a derived drag sets its own limits here. The flags are not stored:
// keyFlags keeps those of the press.
void CDragOperation::MoveTo(const KV::CPoint& point, int)
{
    currentPoint = ClampPoint(point);
}

void CDragOperation::Finish(KV::CArray<CBoxPresentation*>& selected)
{
    selected.DeleteAll();
}

bool CDragOperation::CanStart() const
{
    return GetBounds().PtInRect(startPoint);
}

void CDragOperation::DrawFeedback(HDC dc)
{
    KV::CPoint first;
    KV::CPoint second;
    GetPoints(first, second);
    DrawXorDottedRect(dc, *view, first, second);
}

void CDragOperation::GetPoints(KV::CPoint& first, KV::CPoint& second) const
{
    first = startPoint;
    second = currentPoint;
}

KV::CPoint CDragOperation::ClampPoint(const KV::CPoint& point) const
{
    const KV::CRect bounds = GetBounds();
    // The max keeps each range valid for std::clamp if right or bottom lies before left or top;
    // the point then goes to the left or top edge.
    return KV::CPoint(std::clamp(point.x, bounds.left, std::max(bounds.left, bounds.right)),
        std::clamp(point.y, bounds.top, std::max(bounds.top, bounds.bottom)));
}

KV::CRect CDragOperation::GetBounds() const
{
    KV::CRect bounds = view->GetPageRect();
    // The last dot of a page from 0 to 800 is 799; an empty page keeps right equal to left.
    bounds.right = std::max(bounds.left, bounds.right - 1);
    bounds.bottom = std::max(bounds.top, bounds.bottom - 1);
    if (view->IsSnapToGridOn()) {
        const KV::CPoint topLeft = view->SnapToGrid(bounds.TopLeft());
        const KV::CPoint bottomRight = view->SnapToGrid(bounds.BottomRight());
        bounds = KV::CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
        bounds.NormalizeRect();
    }
    return bounds;
}

void CDragOperation::DrawFeedbackOnView(HDC dc)
{
    if (dc != nullptr) {
        DrawFeedback(dc);
        return;
    }
    const HWND window = view->GetViewWindow();
    KV_ASSERT(window != nullptr);
    HDC windowDC = GetDC(window);
    KV_ASSERT(windowDC != nullptr);
    const KV::CPoint scroll = view->GetScrolledWindow()->GetScrollPosition();
    // Layout converted to device pixels counts from the page's start, not the window's: with a
    // scroll of 300, a shape at 350 appears at 50.
    SetViewportOrgEx(windowDC, -scroll.x, -scroll.y, nullptr);
    DrawFeedback(windowDC);
    ReleaseDC(window, windowDC);
}

void DrawXorDottedRect(HDC dc, const CDeviceCoordConverter& converter, const KV::CPoint& first,
    const KV::CPoint& second)
{
    KV_ASSERT(dc != nullptr);
    KV::CPoint a = first;
    KV::CPoint b = second;
    converter.LayoutToDevicePoint(a);
    converter.LayoutToDevicePoint(b);
    KV::CRect rect(a.x, a.y, b.x, b.y);
    // A drag up or to the left gives the second point the smaller coordinates.
    rect.NormalizeRect();
    HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const int oldRop = SetROP2(dc, R2_XORPEN);
    // Under XOR black leaves a pixel as it is and white inverts it, so with an opaque background
    // the gaps between the dots are what shows.
    const COLORREF oldBackground = SetBkColor(dc, RGB(255, 255, 255));
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    SetBkColor(dc, oldBackground);
    SetROP2(dc, oldRop);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    // Comes after the old pen is back, because a pen still selected into a context must not be
    // deleted.
    DeleteObject(pen);
}
