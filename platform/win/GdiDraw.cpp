// Lines, shapes, pixels, rectangles of the window manager, regions and block
// transfers.
#include "GdiPrivate.h"
#include "GdiQt.h"

#include <cmath>
#include <initializer_list>

namespace {

using WinGdi::CDrawScope;
using WinGdi::CPixelSet;

WinGdi::CBrushObject* brushOf(HBRUSH brush)
{
    // The window manager also takes a system colour index plus one as a brush.
    const auto value = reinterpret_cast<ULONG_PTR>(brush);
    if (value > 0 && value <= 31) {
        brush = GetSysColorBrush(static_cast<int>(value) - 1);
    }
    return WinGdi::ObjectAs<WinGdi::CBrushObject>(brush, OBJ_BRUSH);
}

QRect deviceRectOf(const HDC__& dc, int left, int top, int right, int bottom, bool normalize)
{
    if (normalize) {
        if (left > right) {
            std::swap(left, right);
        }
        if (top > bottom) {
            std::swap(top, bottom);
        }
    }
    const QPoint a = WinGdi::ToDevice(dc, left, top);
    return QRect(a.x(), a.y(), right - left, bottom - top);
}

// Fills a device rectangle (empty: nothing) with a brush, the raster operation
// given.
void fillDeviceRect(QPainter& painter, const QRect& r, const WinGdi::CBrushObject* brush, int rop2)
{
    if (brush == nullptr || brush->IsNull() || r.width() <= 0 || r.height() <= 0) {
        return;
    }
    // One rectangle covers each of its pixels once: its part within reach is
    // filled as it is, the same pixels a pixel set of its rows would give.
    const QRect reach = WinGdi::ReachableRect(painter);
    const QRect part = reach.isNull() ? r : r.intersected(reach);
    const QPainter::CompositionMode mode = WinGdi::Rop2Mode(rop2);
    if (part.isEmpty() || mode == QPainter::CompositionMode_Destination) {
        return;
    }
    const QPainter::CompositionMode old = painter.compositionMode();
    painter.setCompositionMode(mode);
    WinGdi::FillDeviceRect(painter, part, WinGdi::ToQColor(WinGdi::Rop2Colour(rop2, brush->log.lbColor)));
    painter.setCompositionMode(old);
}

// Fills rectangles in a colour with a copying mode: each goes to the painter
// as it is, where they overlap too (a pixel set would give the same pixels
// with more work). Other modes change a pixel once however many rectangles
// cover it, which the pixel set sees to.
void fillDeviceRects(QPainter& painter, std::initializer_list<QRect> rects, COLORREF colour, QPainter::CompositionMode mode,
    const QRect& reach = QRect())
{
    if (mode != QPainter::CompositionMode_Source) {
        CPixelSet pixels(reach);
        for (const QRect& r : rects) {
            pixels.AddRect(r);
        }
        pixels.Normalize();
        WinGdi::FillPixels(painter, pixels, colour, mode);
        return;
    }
    const QPainter::CompositionMode old = painter.compositionMode();
    painter.setCompositionMode(mode);
    const QColor c = WinGdi::ToQColor(colour);
    for (const QRect& r : rects) {
        const QRect part = reach.isNull() ? r : r.intersected(reach);
        if (!part.isEmpty()) {
            WinGdi::FillDeviceRect(painter, part, c);
        }
    }
    painter.setCompositionMode(old);
}

WinGdi::CPenObject* penOf(const HDC__& dc)
{
    return WinGdi::ObjectAs<WinGdi::CPenObject>(dc.state.pen, OBJ_PEN);
}

WinGdi::CBrushObject* currentBrush(const HDC__& dc)
{
    return WinGdi::ObjectAs<WinGdi::CBrushObject>(dc.state.brush, OBJ_BRUSH);
}

// How far the pen's pixels may lie outside the points its line runs through:
// a one-pixel pen's lie on the line, a wide pen's half its width around it.
int penReach(const HDC__& dc)
{
    const WinGdi::CPenObject* pen = penOf(dc);
    return pen == nullptr || pen->IsCosmetic() ? 0 : (std::max(1, pen->Width()) + 1) / 2;
}

// The device pixels a figure through the points (a line, an outline, a fill
// within it) may touch, the pen's reach around them.
QRect figureArea(const std::vector<QPointF>& points, int reach)
{
    if (points.empty()) {
        return QRect();
    }
    double left = points.front().x();
    double right = left;
    double top = points.front().y();
    double bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    const QPoint from(static_cast<int>(std::floor(left)) - reach, static_cast<int>(std::floor(top)) - reach);
    const QPoint to(static_cast<int>(std::ceil(right)) + reach, static_cast<int>(std::ceil(bottom)) + reach);
    return QRect(from, to);
}

// A device rectangle and the pen's reach around it.
QRect shapeArea(const QRect& r, int reach)
{
    return r.adjusted(-reach, -reach, reach, reach);
}

// Draws an outline with the pen from a fresh style pattern (a figure of its own).
void strokeFigure(HDC__& dc, QPainter& painter, const std::vector<QPointF>& points)
{
    const int run = dc.state.styleRun;
    dc.state.styleRun = 0;
    WinGdi::StrokeDevicePolyline(dc, painter, points, true);
    dc.state.styleRun = run;
}

void fillPolygon(HDC__& dc, QPainter& painter, const std::vector<QPointF>& points)
{
    const WinGdi::CBrushObject* brush = currentBrush(dc);
    if (brush == nullptr || brush->IsNull()) {
        return;
    }
    if (WinGdi::IsVectorSurface(painter) && WinGdi::Rop2Mode(dc.state.rop2) == QPainter::CompositionMode_Source) {
        WinGdi::FillVectorPolygon(painter, points, dc.state.polyFillMode == WINDING,
            WinGdi::Rop2Colour(dc.state.rop2, brush->log.lbColor));
        return;
    }
    CPixelSet pixels(WinGdi::ReachableRect(painter));
    WinGdi::AddPolygon(pixels, points, dc.state.polyFillMode == WINDING);
    pixels.Normalize();
    WinGdi::FillPixels(painter, pixels, WinGdi::Rop2Colour(dc.state.rop2, brush->log.lbColor), WinGdi::Rop2Mode(dc.state.rop2));
}

// The device points of a call's logical points.
std::vector<QPoint> devicePoints(const HDC__& dc, const POINT* points, int count)
{
    std::vector<QPoint> device;
    device.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        device.push_back(WinGdi::ToDevice(dc, points[i].x, points[i].y));
    }
    return device;
}

// Points of an ellipse (centre, radii), counter-clockwise from angle 0.
std::vector<QPointF> ellipsePoints(double cx, double cy, double rx, double ry, double from = 0, double sweep = 360)
{
    const double length = std::fabs(sweep) * M_PI / 180.0 * std::max(rx, ry);
    const int steps = std::max({4, static_cast<int>(std::ceil(std::fabs(sweep) / 10.0)), static_cast<int>(std::ceil(length / 2.0))});
    std::vector<QPointF> points;
    points.reserve(static_cast<std::size_t>(steps) + 1);
    for (int i = 0; i <= steps; ++i) {
        const double a = (from + sweep * i / steps) * M_PI / 180.0;
        points.emplace_back(cx + rx * std::cos(a), cy - ry * std::sin(a));
    }
    return points;
}

} // namespace

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return FALSE;
    }
    if (previous != nullptr) {
        *previous = d->state.position;
    }
    d->state.position = POINT{x, y};
    d->state.styleRun = 0;
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC dc, LPPOINT position)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || position == nullptr) {
        return FALSE;
    }
    *position = d->state.position;
    return TRUE;
}

namespace {

// A one-pixel solid line along a row or a column, copied onto a raster
// surface: the one rectangle of its pixels (the end point left out, as the
// pen's pixel walk gives them) filled as the pen's road fills them, without
// that road's pixel sets. False leaves the line to that road.
bool copyThinAxisLine(HDC__& dc, QPainter& painter, const POINT& from, const POINT& to)
{
    const auto* pen = WinGdi::ObjectAs<WinGdi::CPenObject>(dc.state.pen, OBJ_PEN);
    if (pen == nullptr || !pen->IsCosmetic() || pen->Style() != PS_SOLID ||
        WinGdi::Rop2Mode(dc.state.rop2) != QPainter::CompositionMode_Source || WinGdi::IsVectorSurface(painter)) {
        return false;
    }
    const QPoint a = WinGdi::ToDevice(dc, from.x, from.y);
    const QPoint b = WinGdi::ToDevice(dc, to.x, to.y);
    if ((a.x() == b.x()) == (a.y() == b.y())) {
        return false;
    }
    QRect line;
    if (a.y() == b.y()) {
        const int x0 = a.x() < b.x() ? a.x() : b.x() + 1;
        const int x1 = a.x() < b.x() ? b.x() : a.x() + 1;
        line = QRect(x0, a.y(), x1 - x0, 1);
        dc.state.styleRun += x1 - x0;
    } else {
        const int y0 = a.y() < b.y() ? a.y() : b.y() + 1;
        const int y1 = a.y() < b.y() ? b.y() : a.y() + 1;
        line = QRect(a.x(), y0, 1, y1 - y0);
        dc.state.styleRun += y1 - y0;
    }
    const QRect reach = WinGdi::ReachableRect(painter);
    const QRect part = reach.isNull() ? line : line.intersected(reach);
    if (part.isEmpty()) {
        return true;
    }
    WinGdi::FlushVectorBatch();
    const QPainter::CompositionMode old = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    WinGdi::FillDeviceRect(painter, part, WinGdi::ToQColor(WinGdi::Rop2Colour(dc.state.rop2, pen->log.lopnColor)));
    painter.setCompositionMode(old);
    return true;
}

} // namespace

BOOL LineTo(HDC dc, int x, int y)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return FALSE;
    }
    const POINT from = d->state.position;
    // The points' list is made only for a recording: a page's drawing draws
    // hundreds of lines, each one an allocation otherwise.
    if (d->target == WinGdi::TTarget::Metafile
        && WinGdi::RecordMetafileShape(*d, WinGdi::TMetafileShape::Polyline,
            {WinGdi::ToDevice(*d, from.x, from.y), WinGdi::ToDevice(*d, x, y)}, QRect())) {
        d->state.position = POINT{x, y};
        return TRUE;
    }
    {
        CDrawScope scope(*d, WinGdi::IsInvertingRop2(d->state.rop2), true);
        scope.Touches(figureArea(
            {QPointF(WinGdi::ToDevice(*d, from.x, from.y)), QPointF(WinGdi::ToDevice(*d, x, y))}, penReach(*d)));
        QPainter* painter = scope.Painter();
        if (painter != nullptr && !copyThinAxisLine(*d, *painter, from, POINT{x, y})) {
            WinGdi::StrokeDevicePolyline(*d, *painter,
                {QPointF(WinGdi::ToDevice(*d, from.x, from.y)), QPointF(WinGdi::ToDevice(*d, x, y))}, false);
        }
    }
    d->state.position = POINT{x, y};
    return TRUE;
}

namespace {

// A styled one-pixel line, inverted on a window's overlay and filling
// nothing (a drag's feedback, one outline per moved block): kept as its
// pixels, the very ones the line's recording would draw, without a
// recording. The points are in device pixels; area is what they may touch.
bool addOverlayStyledLine(HDC__& dc, const std::vector<QPointF>& points, bool closed, const QRect& area)
{
    const WinGdi::CPenObject* pen = penOf(dc);
    if (dc.target != WinGdi::TTarget::Overlay || dc.state.hasClip || !WinGdi::IsInvertingRop2(dc.state.rop2) ||
        pen == nullptr || !pen->IsCosmetic() || pen->Style() == PS_NULL || pen->Style() == PS_SOLID ||
        pen->Style() == PS_INSIDEFRAME) {
        return false;
    }
    std::vector<WinGdi::COverlayFill> fills(2);
    const int run = dc.state.styleRun;
    dc.state.styleRun = 0;
    WinGdi::PenPixels(dc, points, closed, fills[0].pixels, dc.state.bkMode == OPAQUE ? &fills[1].pixels : nullptr);
    dc.state.styleRun = run;
    fills[0].pixels.Normalize();
    fills[1].pixels.Normalize();
    fills[0].colour = WinGdi::Rop2Colour(dc.state.rop2, pen->log.lopnColor);
    fills[1].colour = WinGdi::Rop2Colour(dc.state.rop2, dc.state.bkColour);
    WinGdi::AddOverlayPixels(dc.window, std::move(fills), WinGdi::Rop2Mode(dc.state.rop2), area);
    return true;
}

// The same for a rectangle's outline when the rectangle is not filled.
bool addOverlayStyledOutline(HDC__& dc, const QRect& r)
{
    const WinGdi::CBrushObject* brush = currentBrush(dc);
    if (brush != nullptr && !brush->IsNull()) {
        return false;
    }
    const int l = r.x();
    const int t = r.y();
    const int rr = r.x() + r.width();
    const int b = r.y() + r.height();
    return addOverlayStyledLine(dc, {QPointF(l, t), QPointF(rr - 1, t), QPointF(rr - 1, b - 1), QPointF(l, b - 1)}, true, r);
}

} // namespace

BOOL PolylineTo(HDC dc, const POINT* points, int count)
{
    if (points == nullptr || count < 0) {
        return FALSE;
    }
    for (int i = 0; i < count; ++i) {
        if (!LineTo(dc, points[i].x, points[i].y)) {
            return FALSE;
        }
    }
    return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || points == nullptr || count < 2) {
        return FALSE;
    }
    if (d->target == WinGdi::TTarget::Metafile
        && WinGdi::RecordMetafileShape(*d, WinGdi::TMetafileShape::Polyline, devicePoints(*d, points, count), QRect())) {
        return TRUE;
    }
    std::vector<QPointF> path;
    for (int i = 0; i < count; ++i) {
        path.emplace_back(WinGdi::ToDevice(*d, points[i].x, points[i].y));
    }
    const QRect area = figureArea(path, penReach(*d));
    if (addOverlayStyledLine(*d, path, false, area)) {
        return TRUE;
    }
    CDrawScope scope(*d, WinGdi::IsInvertingRop2(d->state.rop2), true);
    scope.Touches(area);
    if (QPainter* painter = scope.Painter()) {
        const int run = d->state.styleRun;
        d->state.styleRun = 0;
        WinGdi::StrokeDevicePolyline(*d, *painter, path, false);
        d->state.styleRun = run;
    }
    return TRUE;
}

namespace {

// Whether the context's drawing ends up as pixels of a raster surface.
bool drawsPixels(const HDC__& dc)
{
    switch (dc.target) {
    case WinGdi::TTarget::Bitmap:
        return true;
    case WinGdi::TTarget::Painter:
    case WinGdi::TTarget::Device:
        return dc.painter != nullptr && !WinGdi::IsVectorSurface(*dc.painter);
    default:
        return false;
    }
}

} // namespace

BOOL PolyPolyline(HDC dc, const POINT* points, const DWORD* counts, DWORD polylines)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || (polylines > 0 && (points == nullptr || counts == nullptr))) {
        return FALSE;
    }
    for (DWORD i = 0; i < polylines; ++i) {
        if (counts[i] < 2) {
            return FALSE;
        }
    }
    const auto* pen = WinGdi::ObjectAs<WinGdi::CPenObject>(d->state.pen, OBJ_PEN);
    // A one-pixel solid pen has neither a pattern nor gaps: its lines' pixels
    // do not depend on the order or the run they are drawn in.
    const bool thinSolid = pen != nullptr && pen->IsCosmetic() && pen->Style() == PS_SOLID;
    if (pen != nullptr && pen->Style() != PS_NULL && (!pen->IsCosmetic() || thinSolid) &&
        d->state.rop2 == R2_COPYPEN && drawsPixels(*d)) {
        // Copied pixels of one colour: the lines' pixels together are what
        // drawing them one at a time leaves, set with one fill. Lines of two
        // points (dots) share their shapes.
        CDrawScope scope(*d, false, true);
        if (QPainter* painter = scope.Painter()) {
            CPixelSet on(WinGdi::ReachableRect(*painter));
            // A shape depends on the pen's width and the line's offset alone:
            // kept from call to call (a call is a cell's frame).
            thread_local WinGdi::CWideSegmentPixels segments;
            std::vector<QPointF> path;
            const POINT* p = points;
            const int run = d->state.styleRun;
            for (DWORD i = 0; i < polylines; p += counts[i], ++i) {
                if (thinSolid) {
                    path.clear();
                    for (DWORD k = 0; k < counts[i]; ++k) {
                        path.emplace_back(WinGdi::ToDevice(*d, p[k].x, p[k].y));
                    }
                    WinGdi::PenPixels(*d, path, false, on, nullptr);
                    continue;
                }
                if (counts[i] == 2) {
                    segments.Add(on, WinGdi::ToDevice(*d, p[0].x, p[0].y), WinGdi::ToDevice(*d, p[1].x, p[1].y),
                        pen->Width());
                    continue;
                }
                path.clear();
                for (DWORD k = 0; k < counts[i]; ++k) {
                    path.emplace_back(WinGdi::ToDevice(*d, p[k].x, p[k].y));
                }
                WinGdi::AddWidePolyline(on, path, pen->Width());
            }
            d->state.styleRun = run;
            on.Normalize();
            WinGdi::FillPixels(*painter, on, WinGdi::Rop2Colour(d->state.rop2, pen->log.lopnColor),
                WinGdi::Rop2Mode(d->state.rop2));
        }
        return TRUE;
    }
    // Printers, recordings, other raster operations and pens: each line goes
    // out exactly as MoveToEx and LineTo send it.
    const POINT position = d->state.position;
    const int run = d->state.styleRun;
    const POINT* p = points;
    for (DWORD i = 0; i < polylines; p += counts[i], ++i) {
        MoveToEx(dc, p[0].x, p[0].y, nullptr);
        for (DWORD k = 1; k < counts[i]; ++k) {
            LineTo(dc, p[k].x, p[k].y);
        }
    }
    d->state.position = position;
    d->state.styleRun = run;
    return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || points == nullptr || count < 2) {
        return FALSE;
    }
    if (d->target == WinGdi::TTarget::Metafile
        && WinGdi::RecordMetafileShape(*d, WinGdi::TMetafileShape::Polygon, devicePoints(*d, points, count), QRect())) {
        return TRUE;
    }
    std::vector<QPointF> path;
    for (int i = 0; i < count; ++i) {
        path.emplace_back(WinGdi::ToDevice(*d, points[i].x, points[i].y));
    }
    CDrawScope scope(*d, WinGdi::IsInvertingRop2(d->state.rop2), true);
    scope.Touches(figureArea(path, penReach(*d)));
    if (QPainter* painter = scope.Painter()) {
        fillPolygon(*d, *painter, path);
        strokeFigure(*d, *painter, path);
    }
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return FALSE;
    }
    const QRect r = deviceRectOf(*d, left, top, right, bottom, true);
    if (r.width() <= 0 || r.height() <= 0) {
        return TRUE;
    }
    if (WinGdi::RecordMetafileShape(*d, WinGdi::TMetafileShape::Rectangle, {}, r)) {
        return TRUE;
    }
    if (addOverlayStyledOutline(*d, r)) {
        return TRUE;
    }
    CDrawScope scope(*d, WinGdi::IsInvertingRop2(d->state.rop2), true);
    scope.Touches(shapeArea(r, penReach(*d)));
    QPainter* painter = scope.Painter();
    if (painter == nullptr) {
        return TRUE;
    }
    const WinGdi::CPenObject* pen = penOf(*d);
    const WinGdi::CBrushObject* brush = currentBrush(*d);
    const int l = r.x();
    const int t = r.y();
    const int rr = r.x() + r.width();
    const int b = r.y() + r.height();
    if (pen == nullptr || pen->Style() == PS_NULL) {
        // Without a pen the filled area loses its right and bottom cells.
        fillDeviceRect(*painter, QRect(l, t, r.width() - 1, r.height() - 1), brush, d->state.rop2);
        return TRUE;
    }
    const int w = std::max(1, pen->Width());
    if (pen->Style() == PS_INSIDEFRAME || (pen->IsCosmetic() && pen->Style() == PS_SOLID)) {
        // The whole pen inside the rectangle: bands w wide on its outermost cells.
        const int band = std::min(w, (std::min(r.width(), r.height()) + 1) / 2);
        if (WinGdi::Rop2Mode(d->state.rop2) == QPainter::CompositionMode_Source && !WinGdi::IsVectorSurface(*painter)) {
            // Copied, the inside and the four bands are five fills in a row:
            // written straight as one list (a cell of an entry field is such a
            // rectangle, hundreds of them a page).
            const QRect reach = WinGdi::ReachableRect(*painter);
            std::vector<WinGdi::CColourRect> fills;
            fills.reserve(5);
            auto add = [&](const QRect& part, COLORREF colour) {
                const QRect reached = reach.isNull() ? part : part.intersected(reach);
                if (!reached.isEmpty()) {
                    fills.push_back({reached, qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour))});
                }
            };
            // The inside as fillDeviceRect takes it: nothing when it has no size.
            if (brush != nullptr && !brush->IsNull() && r.width() - 2 * w > 0 && r.height() - 2 * w > 0) {
                add(QRect(l + w, t + w, r.width() - 2 * w, r.height() - 2 * w),
                    WinGdi::Rop2Colour(d->state.rop2, brush->log.lbColor));
            }
            const COLORREF ink = WinGdi::Rop2Colour(d->state.rop2, pen->log.lopnColor);
            add(QRect(l, t, r.width(), band), ink);
            add(QRect(l, b - band, r.width(), band), ink);
            add(QRect(l, t + band, band, r.height() - 2 * band), ink);
            add(QRect(rr - band, t + band, band, r.height() - 2 * band), ink);
            if (WinGdi::WriteFillsStraight(*painter, fills)) {
                return TRUE;
            }
        }
        fillDeviceRect(*painter, QRect(l + w, t + w, r.width() - 2 * w, r.height() - 2 * w), brush, d->state.rop2);
        fillDeviceRects(*painter,
            {QRect(l, t, r.width(), band), QRect(l, b - band, r.width(), band),
                QRect(l, t + band, band, r.height() - 2 * band), QRect(rr - band, t + band, band, r.height() - 2 * band)},
            WinGdi::Rop2Colour(d->state.rop2, pen->log.lopnColor), WinGdi::Rop2Mode(d->state.rop2),
            WinGdi::ReachableRect(*painter));
        return TRUE;
    }
    if (pen->IsCosmetic()) {
        // A styled one-pixel outline on the outermost cells, the pattern running round.
        fillDeviceRect(*painter, QRect(l + 1, t + 1, r.width() - 2, r.height() - 2), brush, d->state.rop2);
        strokeFigure(*d, *painter, {QPointF(l, t), QPointF(rr - 1, t), QPointF(rr - 1, b - 1), QPointF(l, b - 1)});
        return TRUE;
    }
    // A wide pen is centred on the outline through the outermost cells.
    fillDeviceRect(*painter, QRect(l, t, r.width() - 1, r.height() - 1), brush, d->state.rop2);
    strokeFigure(*d, *painter, {QPointF(l, t), QPointF(rr - 1, t), QPointF(rr - 1, b - 1), QPointF(l, b - 1)});
    return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return FALSE;
    }
    const QRect r = deviceRectOf(*d, left, top, right, bottom, true);
    if (r.width() <= 0 || r.height() <= 0) {
        return TRUE;
    }
    if (WinGdi::RecordMetafileShape(*d, WinGdi::TMetafileShape::Ellipse, {}, r)) {
        return TRUE;
    }
    CDrawScope scope(*d, WinGdi::IsInvertingRop2(d->state.rop2), true);
    scope.Touches(shapeArea(r, penReach(*d)));
    QPainter* painter = scope.Painter();
    if (painter == nullptr) {
        return TRUE;
    }
    const WinGdi::CPenObject* pen = penOf(*d);
    double inset = 0;
    if (pen != nullptr && pen->Style() == PS_INSIDEFRAME && !pen->IsCosmetic()) {
        inset = pen->Width() / 2.0;
    }
    const double cx = r.x() + (r.width() - 1) / 2.0;
    const double cy = r.y() + (r.height() - 1) / 2.0;
    const double rx = std::max(0.0, (r.width() - 1) / 2.0 - inset);
    const double ry = std::max(0.0, (r.height() - 1) / 2.0 - inset);
    if (WinGdi::DrawVectorEllipse(*d, *painter, QPointF(cx, cy), rx, ry)) {
        return TRUE;
    }
    const std::vector<QPointF> points = ellipsePoints(cx, cy, rx, ry);
    fillPolygon(*d, *painter, points);
    strokeFigure(*d, *painter, points);
    return TRUE;
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return FALSE;
    }
    const QRect r = deviceRectOf(*d, left, top, right, bottom, true);
    if (r.width() <= 0 || r.height() <= 0) {
        return TRUE;
    }
    CDrawScope scope(*d, WinGdi::IsInvertingRop2(d->state.rop2));
    scope.Touches(shapeArea(r, penReach(*d)));
    QPainter* painter = scope.Painter();
    if (painter == nullptr) {
        return TRUE;
    }
    const double l = r.x();
    const double t = r.y();
    const double rr = r.x() + r.width() - 1;
    const double b = r.y() + r.height() - 1;
    const double rx = std::min<double>(std::abs(ellipseWidth), r.width() - 1) / 2.0;
    const double ry = std::min<double>(std::abs(ellipseHeight), r.height() - 1) / 2.0;
    std::vector<QPointF> points;
    auto corner = [&](double cx, double cy, double from) {
        const std::vector<QPointF> arc = ellipsePoints(cx, cy, rx, ry, from, 90);
        points.insert(points.end(), arc.begin(), arc.end());
    };
    corner(rr - rx, t + ry, 0);
    corner(l + rx, t + ry, 90);
    corner(l + rx, b - ry, 180);
    corner(rr - rx, b - ry, 270);
    fillPolygon(*d, *painter, points);
    strokeFigure(*d, *painter, points);
    return TRUE;
}

BOOL AngleArc(HDC dc, int x, int y, DWORD radius, FLOAT startAngle, FLOAT sweepAngle)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || static_cast<LONG>(radius) < 0) {
        return FALSE;
    }
    const QPointF centre = WinGdi::ToDeviceF(*d, x, y);
    std::vector<QPointF> path{QPointF(WinGdi::ToDevice(*d, d->state.position.x, d->state.position.y))};
    const std::vector<QPointF> arc = ellipsePoints(centre.x(), centre.y(), radius, radius, startAngle, sweepAngle);
    path.insert(path.end(), arc.begin(), arc.end());
    {
        CDrawScope scope(*d, WinGdi::IsInvertingRop2(d->state.rop2));
        scope.Touches(figureArea(path, penReach(*d)));
        if (QPainter* painter = scope.Painter()) {
            WinGdi::StrokeDevicePolyline(*d, *painter, path, false);
        }
    }
    const double end = (static_cast<double>(startAngle) + sweepAngle) * M_PI / 180.0;
    d->state.position = POINT{static_cast<LONG>(std::floor(x + radius * std::cos(end) + 0.5)),
        static_cast<LONG>(std::floor(y - radius * std::sin(end) + 0.5))};
    return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return CLR_INVALID;
    }
    const QPoint p = WinGdi::ToDevice(*d, x, y);
    if (d->state.hasClip && !d->state.clip.contains(p)) {
        return CLR_INVALID;
    }
    if (d->target == WinGdi::TTarget::Bitmap && !QRect(QPoint(0, 0), WinGdi::DeviceSize(*d)).contains(p)) {
        return CLR_INVALID;
    }
    const COLORREF shown = GetNearestColor(dc, colour);
    CDrawScope scope(*d, false);
    if (QPainter* painter = scope.Painter()) {
        CPixelSet pixel;
        pixel.AddPixel(p.x(), p.y());
        WinGdi::FillPixels(*painter, pixel, colour & 0x00FFFFFF, QPainter::CompositionMode_Source);
    }
    return shown;
}

namespace WinQt {

void SetPixels(HDC dc, const std::vector<POINT>& points, COLORREF colour)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || points.empty()) {
        return;
    }
    if (d->target != WinGdi::TTarget::Metafile && d->target != WinGdi::TTarget::Overlay) {
        CDrawScope scope(*d, false);
        QPainter* painter = scope.Painter();
        if (painter != nullptr && !WinGdi::IsVectorSurface(*painter)) {
            // Each pixel is copied whatever else is drawn: together they
            // leave what SetPixel leaves one at a time.
            const QRect bitmap =
                d->target == WinGdi::TTarget::Bitmap ? QRect(QPoint(0, 0), WinGdi::DeviceSize(*d)) : QRect();
            CPixelSet pixels;
            for (const POINT& point : points) {
                const QPoint p = WinGdi::ToDevice(*d, point.x, point.y);
                if ((d->state.hasClip && !d->state.clip.contains(p)) || (!bitmap.isNull() && !bitmap.contains(p))) {
                    continue;
                }
                pixels.AddPixel(p.x(), p.y());
            }
            pixels.Normalize();
            WinGdi::FillPixels(*painter, pixels, colour & 0x00FFFFFF, QPainter::CompositionMode_Source);
            return;
        }
    }
    // Recordings and vector surfaces keep each pixel as SetPixel sends it.
    for (const POINT& point : points) {
        SetPixel(dc, point.x, point.y, colour);
    }
}

} // namespace WinQt

BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour)
{
    return SetPixel(dc, x, y, colour) != CLR_INVALID ? TRUE : FALSE;
}

COLORREF GetPixel(HDC dc, int x, int y)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return CLR_INVALID;
    }
    const QPoint p = WinGdi::ToDevice(*d, x, y);
    if (!QRect(QPoint(0, 0), WinGdi::DeviceSize(*d)).contains(p) || (d->state.hasClip && !d->state.clip.contains(p))) {
        return CLR_INVALID;
    }
    if (d->target == WinGdi::TTarget::Bitmap) {
        const auto* b = WinGdi::ObjectAs<WinGdi::CBitmapObject>(d->state.bitmap, OBJ_BITMAP);
        return b == nullptr ? CLR_INVALID : b->PixelColour(p.x(), p.y());
    }
    QImage pixel;
    if (!WinGdi::ReadDevicePixels(*d, QRect(p, QSize(1, 1)), pixel) || pixel.isNull()) {
        return CLR_INVALID;
    }
    return WinGdi::FromQRgb(pixel.pixel(0, 0));
}

// ----- Rectangles with brushes ---------------------------------------------------

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    HDC__* d = WinGdi::DCOf(dc);
    const WinGdi::CBrushObject* b = brushOf(brush);
    if (d == nullptr || rect == nullptr || b == nullptr) {
        return 0;
    }
    const QRect r = deviceRectOf(*d, rect->left, rect->top, rect->right, rect->bottom, false);
    if (!b->IsNull() && WinGdi::RecordMetafileFill(*d, r, b->log.lbColor)) {
        return 1;
    }
    CDrawScope scope(*d, false, true);
    scope.Touches(r);
    if (QPainter* painter = scope.Painter()) {
        fillDeviceRect(*painter, r, b, R2_COPYPEN);
    }
    return 1;
}

namespace {

// ownDrawing: the fills begin a drawing of their own, so that fills pending
// on a vector surface are sent first; otherwise they join them as FillRect's
// do.
void fillRectsInOrder(HDC dc, const std::vector<WinQt::CColourFill>& fills, bool ownDrawing)
{
    using WinQt::CColourFill;
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || fills.empty()) {
        return;
    }
    if (d->target != WinGdi::TTarget::Metafile && d->target != WinGdi::TTarget::Overlay) {
        std::vector<WinGdi::CColourRect> device;
        device.reserve(fills.size());
        for (const CColourFill& fill : fills) {
            const RECT& r = fill.rect;
            const QRect rect = deviceRectOf(*d, r.left, r.top, r.right, r.bottom, false);
            if (rect.width() > 0 && rect.height() > 0) {
                device.push_back({rect, qRgb(GetRValue(fill.colour), GetGValue(fill.colour), GetBValue(fill.colour))});
            }
        }
        CDrawScope scope(*d, false, !ownDrawing);
        QPainter* painter = scope.Painter();
        if (painter == nullptr || device.empty() || WinGdi::WriteFillsStraight(*painter, device)) {
            return;
        }
    }
    // Any other surface gets each fill as FillRect draws it.
    HBRUSH brush = nullptr;
    COLORREF brushColour = 0;
    for (const CColourFill& fill : fills) {
        if (brush == nullptr || fill.colour != brushColour) {
            if (brush != nullptr) {
                DeleteObject(brush);
            }
            brush = CreateSolidBrush(fill.colour);
            brushColour = fill.colour;
        }
        FillRect(dc, &fill.rect, brush);
    }
    DeleteObject(brush);
}

} // namespace

namespace WinQt {

void FillRectsInOrder(HDC dc, const std::vector<CColourFill>& fills)
{
    fillRectsInOrder(dc, fills, true);
}

void FillRectsAmongDrawing(HDC dc, const std::vector<CColourFill>& fills)
{
    fillRectsInOrder(dc, fills, false);
}

} // namespace WinQt

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    HDC__* d = WinGdi::DCOf(dc);
    const WinGdi::CBrushObject* b = brushOf(brush);
    if (d == nullptr || rect == nullptr || b == nullptr) {
        return 0;
    }
    const QRect r = deviceRectOf(*d, rect->left, rect->top, rect->right, rect->bottom, false);
    if (r.width() <= 0 || r.height() <= 0 || b->IsNull()) {
        return 1;
    }
    // A metafile keeps the four sides as filled rectangles.
    if (WinGdi::RecordMetafileFill(*d, QRect(r.x(), r.y(), r.width(), 1), b->log.lbColor)) {
        WinGdi::RecordMetafileFill(*d, QRect(r.x(), r.y() + r.height() - 1, r.width(), 1), b->log.lbColor);
        WinGdi::RecordMetafileFill(*d, QRect(r.x(), r.y(), 1, r.height()), b->log.lbColor);
        WinGdi::RecordMetafileFill(*d, QRect(r.x() + r.width() - 1, r.y(), 1, r.height()), b->log.lbColor);
        return 1;
    }
    CDrawScope scope(*d, false, true);
    scope.Touches(r);
    if (QPainter* painter = scope.Painter()) {
        fillDeviceRects(*painter,
            {QRect(r.x(), r.y(), r.width(), 1), QRect(r.x(), r.y() + r.height() - 1, r.width(), 1),
                QRect(r.x(), r.y(), 1, r.height()), QRect(r.x() + r.width() - 1, r.y(), 1, r.height())},
            b->log.lbColor, QPainter::CompositionMode_Source);
    }
    return 1;
}

BOOL InvertRect(HDC dc, const RECT* rect)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || rect == nullptr) {
        return FALSE;
    }
    const QRect r = deviceRectOf(*d, rect->left, rect->top, rect->right, rect->bottom, false);
    if (r.width() <= 0 || r.height() <= 0) {
        return TRUE;
    }
    CDrawScope scope(*d, true);
    scope.Touches(r);
    if (QPainter* painter = scope.Painter()) {
        CPixelSet pixels;
        pixels.AddRect(r);
        pixels.Normalize();
        WinGdi::FillPixels(*painter, pixels, RGB(0, 0, 0), QPainter::RasterOp_NotDestination);
    }
    return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || rect == nullptr) {
        return FALSE;
    }
    const QRect r = deviceRectOf(*d, rect->left, rect->top, rect->right, rect->bottom, false);
    if (r.width() <= 0 || r.height() <= 0) {
        return TRUE;
    }
    CPixelSet frame;
    // Every other cell of the outermost ring, inverted.
    auto dot = [&](int x, int y) {
        if (((x + y) & 1) == 0) {
            frame.AddPixel(x, y);
        }
    };
    const int right = r.x() + r.width() - 1;
    const int bottom = r.y() + r.height() - 1;
    for (int x = r.x(); x <= right; ++x) {
        dot(x, r.y());
        dot(x, bottom);
    }
    for (int y = r.y(); y <= bottom; ++y) {
        dot(r.x(), y);
        dot(right, y);
    }
    frame.Normalize();
    CDrawScope scope(*d, true);
    scope.Touches(r);
    if (QPainter* painter = scope.Painter()) {
        WinGdi::FillPixels(*painter, frame, RGB(0, 0, 0), QPainter::RasterOp_NotDestination);
    }
    return TRUE;
}

// ----- Regions on a device context ------------------------------------------------

namespace {

// A region's pixels in device units (regions drawn are in logical units).
CPixelSet regionPixels(const HDC__& dc, const QRegion& region)
{
    const QPoint offset = WinGdi::ToDevice(dc, 0, 0);
    CPixelSet pixels;
    for (const QRect& r : region.translated(offset)) {
        pixels.AddRect(r);
    }
    pixels.Normalize();
    return pixels;
}

} // namespace

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush)
{
    HDC__* d = WinGdi::DCOf(dc);
    const WinGdi::CRegionObject* r = WinGdi::RegionOf(region);
    const WinGdi::CBrushObject* b = brushOf(brush);
    if (d == nullptr || r == nullptr || b == nullptr) {
        return FALSE;
    }
    if (b->IsNull()) {
        return TRUE;
    }
    if (d->target == WinGdi::TTarget::Metafile) {
        // A metafile keeps the region's rectangles as filled rectangles.
        const QPoint offset = WinGdi::ToDevice(*d, 0, 0);
        for (const QRect& part : r->region.translated(offset)) {
            WinGdi::RecordMetafileFill(*d, part, b->log.lbColor);
        }
        return TRUE;
    }
    CDrawScope scope(*d, false);
    if (QPainter* painter = scope.Painter()) {
        WinGdi::FillPixels(*painter, regionPixels(*d, r->region), b->log.lbColor, QPainter::CompositionMode_Source);
    }
    return TRUE;
}

BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height)
{
    HDC__* d = WinGdi::DCOf(dc);
    const WinGdi::CRegionObject* r = WinGdi::RegionOf(region);
    const WinGdi::CBrushObject* b = brushOf(brush);
    if (d == nullptr || r == nullptr || b == nullptr || width < 0 || height < 0) {
        return FALSE;
    }
    if (b->IsNull()) {
        return TRUE;
    }
    // The frame is what an inward erosion by the width and height removes.
    const QRegion inner = r->region.intersected(r->region.translated(width, 0))
                              .intersected(r->region.translated(-width, 0))
                              .intersected(r->region.translated(0, height))
                              .intersected(r->region.translated(0, -height));
    CDrawScope scope(*d, false);
    if (QPainter* painter = scope.Painter()) {
        WinGdi::FillPixels(*painter, regionPixels(*d, r->region.subtracted(inner)), b->log.lbColor,
            QPainter::CompositionMode_Source);
    }
    return TRUE;
}

BOOL InvertRgn(HDC dc, HRGN region)
{
    HDC__* d = WinGdi::DCOf(dc);
    const WinGdi::CRegionObject* r = WinGdi::RegionOf(region);
    if (d == nullptr || r == nullptr) {
        return FALSE;
    }
    CDrawScope scope(*d, true);
    scope.Touches(r->region.boundingRect().translated(WinGdi::ToDevice(*d, 0, 0)));
    if (QPainter* painter = scope.Painter()) {
        WinGdi::FillPixels(*painter, regionPixels(*d, r->region), RGB(0, 0, 0), QPainter::RasterOp_NotDestination);
    }
    return TRUE;
}

// ----- Block transfers ---------------------------------------------------------------

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return FALSE;
    }
    const QRect r = deviceRectOf(*d, x, y, x + width, y + height, true);
    const WinGdi::CBrushObject* brush = currentBrush(*d);
    COLORREF colour = 0;
    QPainter::CompositionMode mode = QPainter::CompositionMode_Source;
    switch (rop) {
    case PATCOPY:
        if (brush == nullptr || brush->IsNull()) {
            return TRUE;
        }
        colour = brush->log.lbColor;
        break;
    case PATINVERT:
        if (brush == nullptr || brush->IsNull()) {
            return TRUE;
        }
        colour = brush->log.lbColor;
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case DSTINVERT:
        mode = QPainter::RasterOp_NotDestination;
        break;
    case BLACKNESS:
        colour = RGB(0, 0, 0);
        break;
    case WHITENESS:
        colour = RGB(255, 255, 255);
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (r.width() <= 0 || r.height() <= 0) {
        return TRUE;
    }
    if (mode == QPainter::CompositionMode_Source && WinGdi::RecordMetafileFill(*d, r, colour)) {
        return TRUE;
    }
    CDrawScope scope(*d, rop == PATINVERT || rop == DSTINVERT, true);
    scope.Touches(r);
    if (QPainter* painter = scope.Painter()) {
        // One rectangle covers each pixel once, whatever the mode.
        if (mode != QPainter::CompositionMode_Destination) {
            const QPainter::CompositionMode old = painter->compositionMode();
            painter->setCompositionMode(mode);
            WinGdi::FillDeviceRect(*painter, r, WinGdi::ToQColor(colour));
            painter->setCompositionMode(old);
        }
    }
    return TRUE;
}

namespace {

bool sourceRop(DWORD rop, QPainter::CompositionMode& mode)
{
    switch (rop) {
    case SRCCOPY:
        mode = QPainter::CompositionMode_Source;
        return true;
    case SRCPAINT:
        mode = QPainter::RasterOp_SourceOrDestination;
        return true;
    case SRCAND:
        mode = QPainter::RasterOp_SourceAndDestination;
        return true;
    case SRCINVERT:
        mode = QPainter::RasterOp_SourceXorDestination;
        return true;
    case NOTSRCCOPY:
        mode = QPainter::RasterOp_NotSource;
        return true;
    default:
        return false;
    }
}

// Colours cross between monochrome and colour surfaces as GDI moves them: a
// monochrome source's black becomes the target's text colour and its white the
// background colour; a colour source becomes white where it has the source's
// background colour and black elsewhere.
void convertForTarget(QImage& image, const HDC__& source, const HDC__& target)
{
    const bool sourceMono = WinGdi::DeviceBitsPixel(source) == 1;
    const bool targetMono = WinGdi::DeviceBitsPixel(target) == 1;
    if (sourceMono == targetMono) {
        return;
    }
    const QRgb text = WinGdi::ToQColor(target.state.textColour).rgb();
    const QRgb back = WinGdi::ToQColor(target.state.bkColour).rgb();
    const QRgb sourceBack = WinGdi::ToQColor(source.state.bkColour).rgb() | 0xFF000000u;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (sourceMono) {
                line[x] = (line[x] & 0x00FFFFFF) == 0 ? text : back;
            } else {
                line[x] = (line[x] | 0xFF000000u) == sourceBack ? 0xFFFFFFFFu : 0xFF000000u;
            }
        }
    }
}

BOOL transfer(HDC dc, const QRect& target, HDC source, const QRect& from, DWORD rop, bool mirrorX, bool mirrorY)
{
    HDC__* d = WinGdi::DCOf(dc);
    HDC__* s = WinGdi::DCOf(source);
    QPainter::CompositionMode mode{};
    if (d == nullptr || s == nullptr || !sourceRop(rop, mode)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (target.width() <= 0 || target.height() <= 0 || from.width() <= 0 || from.height() <= 0) {
        return TRUE;
    }
    QImage image;
    if (!WinGdi::ReadDevicePixels(*s, from, image) || image.isNull()) {
        return FALSE;
    }
    image = image.convertToFormat(QImage::Format_RGB32);
    convertForTarget(image, *s, *d);
    if (image.size() != target.size()) {
        const bool smooth = d->state.stretchMode == HALFTONE;
        image = image.scaled(target.size(), Qt::IgnoreAspectRatio, smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
    }
    if (mirrorX || mirrorY) {
        image = image.mirrored(mirrorX, mirrorY);
    }
    CDrawScope scope(*d, rop == SRCINVERT);
    scope.Touches(target);
    if (QPainter* painter = scope.Painter()) {
        painter->setCompositionMode(mode);
        WinGdi::DrawImagePart(*painter, target.topLeft(), image, image.rect());
    }
    return TRUE;
}

// Rows of a picture copied to a device in one drawing (CopyImageToDevice).
constexpr int CopyBandRows = 64;

// Whether every pixel of the rectangle (inside the 32-bit image) has full alpha.
bool isOpaque(const QImage& image, const QRect& rect)
{
    for (int row = rect.top(); row <= rect.bottom(); ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        QRgb all = 0xFF000000u;
        for (int column = rect.left(); column <= rect.right(); ++column) {
            all &= line[column];
        }
        if ((all & 0xFF000000u) != 0xFF000000u) {
            return false;
        }
    }
    return true;
}

} // namespace

namespace WinGdi {

bool CopyImageToDevice(HDC dc, int x, int y, int width, int height, const QImage& image, int sourceX, int sourceY)
{
    HDC__* d = DCOf(dc);
    const bool withoutAlpha = image.format() == QImage::Format_RGB888 || image.format() == QImage::Format_Grayscale8;
    if (d == nullptr || (image.format() != QImage::Format_RGB32 && !withoutAlpha) || DeviceBitsPixel(*d) == 1) {
        return false;
    }
    // transfer's steps with the bitmap's pixels as a new context reads them:
    // the source at its own origin, every pixel opaque.
    const QRect target = deviceRectOf(*d, x, y, x + width, y + height, true);
    if (target.width() <= 0 || target.height() <= 0) {
        return true;
    }
    const QRect from(QPoint(sourceX, sourceY), target.size());
    // Pixels whose alpha is full (or that have none) are drawn from the image
    // itself; a 32-bit copy with the alpha set (the part outside the image
    // black) would hold the same pixels.
    QImage pixels = image;
    QRect part = from;
    if (!image.rect().contains(from) || (!withoutAlpha && !isOpaque(image, from))) {
        pixels = image.convertToFormat(QImage::Format_RGB32).copy(from);
        if (pixels.isNull()) {
            return false;
        }
        part = pixels.rect();
        const int columns = pixels.width();
        for (int row = 0; row < pixels.height(); ++row) {
            auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(row));
            for (int column = 0; column < columns; ++column) {
                line[column] |= 0xFF000000u;
            }
        }
    }
    CDrawScope scope(*d, false);
    if (QPainter* painter = scope.Painter()) {
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        if (painter->transform().m22() < 0) {
            DrawImagePart(*painter, target.topLeft(), pixels, part);
        } else if (IsVectorSurface(*painter)) {
            // A printer or a PDF takes the picture as one image.
            painter->drawImage(target.topLeft(), pixels, part);
        } else {
            // In bands of rows, each drawn with the same pixels: Qt hands a
            // drawing of more than about a hundred rows to its threads, and
            // for a picture of a few hundred rows waking them and waiting for
            // them costs more processor time than the copy itself.
            for (int row = 0; row < part.height(); row += CopyBandRows) {
                const int rows = std::min(CopyBandRows, part.height() - row);
                painter->drawImage(QPoint(target.x(), target.y() + row), pixels,
                    QRect(part.left(), part.top() + row, part.width(), rows));
            }
        }
    }
    return true;
}

bool BlendImageToDevice(HDC dc, int x, int y, int width, int height, const QImage& image, const QRect& source)
{
    HDC__* d = DCOf(dc);
    if (d == nullptr || DeviceBitsPixel(*d) == 1) {
        return false;
    }
    const QRect target = deviceRectOf(*d, x, y, x + width, y + height, true);
    const QRect from = source.intersected(image.rect());
    if (target.width() <= 0 || target.height() <= 0 || from.isEmpty()) {
        return true;
    }
    QImage pixels = image.copy(from).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (pixels.size() != target.size()) {
        pixels = pixels.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    if (pixels.isNull()) {
        return false;
    }
    CDrawScope scope(*d, false);
    scope.Touches(target);
    if (QPainter* painter = scope.Painter()) {
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        DrawImagePart(*painter, target.topLeft(), pixels, pixels.rect());
    }
    return true;
}

} // namespace WinGdi

BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
{
    QPainter::CompositionMode mode{};
    if (!sourceRop(rop, mode)) {
        return PatBlt(dc, x, y, width, height, rop);
    }
    HDC__* d = WinGdi::DCOf(dc);
    HDC__* s = WinGdi::DCOf(source);
    if (d == nullptr || s == nullptr) {
        return FALSE;
    }
    const QRect target = deviceRectOf(*d, x, y, x + width, y + height, true);
    const QRect from(WinGdi::ToDevice(*s, sourceX, sourceY), target.size());
    return transfer(dc, target, source, from, rop, false, false);
}

BOOL StretchBlt(HDC dc, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, int sourceWidth,
    int sourceHeight, DWORD rop)
{
    HDC__* d = WinGdi::DCOf(dc);
    HDC__* s = WinGdi::DCOf(source);
    if (d == nullptr || s == nullptr) {
        return FALSE;
    }
    const QRect target = deviceRectOf(*d, x, y, x + width, y + height, true);
    const QRect normal = deviceRectOf(*s, sourceX, sourceY, sourceX + sourceWidth, sourceY + sourceHeight, true);
    const bool mirrorX = (width < 0) != (sourceWidth < 0);
    const bool mirrorY = (height < 0) != (sourceHeight < 0);
    return transfer(dc, target, source, normal, rop, mirrorX, mirrorY);
}
