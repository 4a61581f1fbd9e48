// Line drawers and the single styled lines and arcs.
#include "Shared/LineDrawers.h"

#include "kv/Errors.h"

#include <algorithm>
#include <cmath>

using KV::CPoint;
using KV::rational;

namespace {

// π as the drawing code takes it.
constexpr double Pi = 3.1415926535;

// The point at distance t along the line from `from` (unit vector u): each
// coordinate rounded up.
CPoint pointAlong(const CPoint& from, double ux, double uy, double t)
{
    // Up means towards larger coordinates whichever way the line runs: 1.2 becomes 2 and -1.2
    // becomes -1.
    return CPoint(static_cast<int>(std::ceil(from.x + t * ux)), static_cast<int>(std::ceil(from.y + t * uy)));
}

double lengthOf(double dx, double dy)
{
    return std::sqrt(dx * dx + dy * dy);
}

// The width the dash and dot patterns are measured in. A pen of width 0 still
// draws one pixel wide, so its pattern is that of width 1; a pattern of no
// length would never reach the end of a line.
int patternWidth(int width)
{
    return std::max(width, 1);
}

} // namespace

// Prepares the context for drawing outlines: no fill, a solid pen and a transparent background.
// What was selected before is remembered for the destructor, so setups that overlap on one context
// must end in the reverse order of their creation.
CLineDrawerSetup::CLineDrawerSetup(HDC dc, int width, COLORREF colour) : dc(dc)
{
    // This is a stock object owned by the system, which is why the destructor detaches it from the
    // wrapper instead of deleting it.
    brush.Attach(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    brushSwitcher = std::make_unique<WEX::CGdiObjectSwitcher>(dc, brush);
    pen.CreatePen(PS_SOLID, width, colour);
    penSwitcher = std::make_unique<WEX::CGdiObjectSwitcher>(dc, pen);
    previousBkMode = SetBkMode(dc, TRANSPARENT);
}

CLineDrawerSetup::~CLineDrawerSetup()
{
    if (brushSwitcher->IsSelected()) {
        SelectObject(dc, brushSwitcher->Previous());
    }
    brush.Detach();
    // SetBkMode returns 0 when it fails, so there is no earlier mode to restore in that case.
    if (previousBkMode != 0) {
        SetBkMode(dc, previousBkMode);
    }
    // The pen's switcher selects the previous pen back before the pen goes.
    penSwitcher.reset();
    pen.DeleteObject();
    brushSwitcher.reset();
}

// ----- Solid --------------------------------------------------------------------------

CSolidLineDrawer::CSolidLineDrawer(HDC dc, int width, COLORREF colour)
    : CLineDrawer(dc, width, LS_Solid, colour), setup(dc, width, colour)
{
}

void CSolidLineDrawer::MoveTo(int x, int y)
{
    MoveToEx(dc, x, y, nullptr);
}

void CSolidLineDrawer::LineTo(int x, int y)
{
    ::LineTo(dc, x, y);
}

void CSolidLineDrawer::DrawArc(int x, int y, int r, double startAngle, double sweepAngle)
{
    DrawAngleArc(r, x, y, startAngle, sweepAngle, dc);
}

// ----- Dash ---------------------------------------------------------------------------

CDashLineDrawer::CDashLineDrawer(HDC dc, int width, COLORREF colour)
    : CLineDrawer(dc, width, LS_Dash, colour), setup(dc, width, colour),
      period(((DashLengthFactor + DashGapFactor) * patternWidth(width)).ToDouble()),
      drawnDash((DashLengthFactor * patternWidth(width) - rational(patternWidth(width))).ToDouble())
{
}

void CDashLineDrawer::MoveTo(int x, int y)
{
    MoveToEx(dc, x, y, nullptr);
    // A new start drops the pattern carried from earlier lines, so the next line begins with a
    // full dash.
    phase = 0;
    current = CPoint(x, y);
}

// Lays dashes by distance from the current point and carries the pattern over to the next line.
// With a period of 10, a drawn part of 6 and a length of 25, dashes run 0 to 6, 10 to 16 and 20 to
// 25, and the phase becomes 30 - 25 = 5. The next line starts at d = -5, draws the missing 0 to 1,
// and goes on at 5.
void CDashLineDrawer::LineTo(int x, int y)
{
    const CPoint target(x, y);
    // A line of no length would divide by zero below; returning here also leaves the phase as it
    // was.
    if (target == current) {
        return;
    }
    const double dx = x - current.x;
    const double dy = y - current.y;
    const double length = lengthOf(dx, dy);
    const double ux = dx / length;
    const double uy = dy / length;
    // A dash that began on the previous line started phase − period before this line.
    double d = phase != 0 ? phase - period : 0;
    while (length > d) {
        // Cuts the dash to this line: the part before 0 belongs to the previous line, and the part
        // beyond the length is left to the next. When e falls below s, the carried dash had
        // already ended and nothing is drawn.
        const double s = std::max(d, 0.0);
        const double e = std::min(d + drawnDash, length);
        if (s < e) {
            const CPoint a = pointAlong(current, ux, uy, s);
            const CPoint b = pointAlong(current, ux, uy, e);
            MoveToEx(dc, a.x, a.y, nullptr);
            ::LineTo(dc, b.x, b.y);
        } else if (s == e && width <= 1) {
            const CPoint a = pointAlong(current, ux, uy, s);
            // GDI leaves out the end point of a thin line, so a piece of no length would not show;
            // one pixel stands for it.
            SetPixel(dc, a.x, a.y, colour);
        }
        d += period;
    }
    // The distance from this line's end to the start of the next dash.
    phase = d - length;
    current = target;
}

// Works like LineTo, with distances measured along the arc and turned into angles just before
// drawing. The phase carries on from the figure before, but the arc lies where its centre and
// angles put it, whatever the current point was.
void CDashLineDrawer::DrawArc(int x, int y, int r, double startAngle, double sweepAngle)
{
    if (sweepAngle == 0) {
        return;
    }
    // The length ignores the direction of the sweep, which angleAt brings back through its sign.
    // With radius 100 and a sweep of 90 degrees the arc is about 157 long, and the distance 78.5
    // lies 45 degrees from the start.
    const double arcLength = std::fabs(sweepAngle) * r * Pi / 180;
    // An arc of radius 0 is one point: every distance along it is its start.
    auto angleAt = [&](double t) { return arcLength > 0 ? startAngle + t / arcLength * sweepAngle : startAngle; };
    double d = phase != 0 ? phase - period : 0;
    while (arcLength > d) {
        const double s = std::max(d, 0.0);
        const double e = std::min(d + drawnDash, arcLength);
        if (s < e) {
            DrawAngleArc(r, x, y, angleAt(s), angleAt(e) - angleAt(s), dc);
        } else if (s == e && width <= 1) {
            const CPoint p = CirclePoint(x, y, r, angleAt(s));
            SetPixel(dc, p.x, p.y, colour);
        }
        d += period;
    }
    phase = d - arcLength;
    // The arc's end becomes the current point, so a LineTo that follows joins on there.
    current = CirclePoint(x, y, r, startAngle + sweepAngle);
}

// ----- Dot ----------------------------------------------------------------------------

CDotLineDrawer::CDotLineDrawer(HDC dc, int width, COLORREF colour)
    : CLineDrawer(dc, width, LS_Dot, colour), setup(dc, width, colour),
      step((DotGapFactor * patternWidth(width) + rational(patternWidth(width))).ToDouble())
{
}

void CDotLineDrawer::MoveTo(int x, int y)
{
    MoveToEx(dc, x, y, nullptr);
    phase = 0;
    current = CPoint(x, y);
}

// Needs the pen that the drawer's setup selected; only the single pixel is drawn from the stored
// colour.
void CDotLineDrawer::dot(const CPoint& p)
{
    if (width < 2) {
        SetPixel(dc, p.x, p.y, colour);
    } else {
        // A line of length zero: a round dot of the pen's width.
        MoveToEx(dc, p.x, p.y, nullptr);
        ::LineTo(dc, p.x, p.y);
    }
}

// Places a dot every step units and carries the rest over. With a step of 4 and a length of 10 the
// dots lie at 0, 4 and 8, then c reaches 12 and the phase is 2. The next line starts from c = -2,
// skips it and puts its first dot at 2.
void CDotLineDrawer::LineTo(int x, int y)
{
    const CPoint target(x, y);
    if (target == current) {
        return;
    }
    const double dx = x - current.x;
    const double dy = y - current.y;
    const double length = lengthOf(dx, dy);
    const double ux = dx / length;
    const double uy = dy / length;
    double c = phase != 0 ? phase - step : 0;
    while (length > c) {
        // A negative distance is the last dot of the previous figure, which has been drawn
        // already.
        if (c >= 0) {
            dot(pointAlong(current, ux, uy, c));
        }
        c += step;
    }
    // The carried phase is whole units: a phase that drops to 0 starts the
    // next line with a dot.
    phase = static_cast<int>(c - length);
    current = target;
}

void CDotLineDrawer::DrawArc(int x, int y, int r, double startAngle, double sweepAngle)
{
    if (sweepAngle == 0) {
        return;
    }
    const double arcLength = std::fabs(sweepAngle) * r * Pi / 180;
    double c = phase != 0 ? phase - step : 0;
    while (arcLength > c) {
        if (c >= 0) {
            dot(CirclePoint(x, y, r, arcLength > 0 ? startAngle + c / arcLength * sweepAngle : startAngle));
        }
        c += step;
    }
    phase = static_cast<int>(c - arcLength);
    current = CirclePoint(x, y, r, startAngle + sweepAngle);
}

// ----- Creation and single figures -------------------------------------------------------

KV::CPtr<CLineDrawer> CreateLineDrawer(int lineStyle, HDC dc, int width, COLORREF colour)
{
    // The solid, dash and dot drawers hold a setup, so their pen stays selected until the last
    // pointer to them goes; the context must still be valid then.
    switch (lineStyle) {
    case LS_Solid:
        return KV::CPtr<CLineDrawer>(new CSolidLineDrawer(dc, width, colour));
    case LS_Dash:
        return KV::CPtr<CLineDrawer>(new CDashLineDrawer(dc, width, colour));
    case LS_Dot:
        return KV::CPtr<CLineDrawer>(new CDotLineDrawer(dc, width, colour));
    case LS_None:
        return KV::CPtr<CLineDrawer>(new CNoLineDrawer(dc, width, colour));
    default:
        KV_INTERNAL_ERROR();
    }
}

void DrawStyledLine(HDC dc, int x1, int y1, int x2, int y2, int lineStyle, int width, COLORREF colour)
{
    // Width 0 draws nothing here, unlike in the drawers, so the patterns below can use the width
    // directly. Equal end points must return too, since the length is a divisor.
    if (width == 0 || (x1 == x2 && y1 == y2)) {
        return;
    }
    KV_ASSERT(dc != nullptr);
    KV_ASSERT(lineStyle == LS_Solid || lineStyle == LS_Dash || lineStyle == LS_Dot);
    // Restores the context when it goes out of scope, on the early return for solid lines as well.
    CLineDrawerSetup setup(dc, width, colour);
    if (lineStyle == LS_Solid) {
        MoveToEx(dc, x1, y1, nullptr);
        LineTo(dc, x2, y2);
        return;
    }
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    // Widened before multiplying, because the square of a long coordinate difference would
    // overflow an int.
    const double length = std::sqrt(static_cast<double>(static_cast<long long>(dx) * dx + static_cast<long long>(dy) * dy));
    const double ux = dx / length;
    const double uy = dy / length;
    CPoint step;
    CPoint piece;
    if (lineStyle == LS_Dash) {
        const double period = ((DashLengthFactor + DashGapFactor) * width).ToDouble();
        const double drawn = (DashLengthFactor * width - rational(width)).ToDouble();
        // The step is rounded up once and then added again and again, while the drawers round
        // every point afresh. A period of 7 in direction (0.6, 0.8) gives 4.2 and 5.6, so each
        // step is (5, 6).
        step = CPoint(static_cast<int>(std::ceil(period * ux)), static_cast<int>(std::ceil(period * uy)));
        piece = CPoint(static_cast<int>(std::ceil(drawn * ux)), static_cast<int>(std::ceil(drawn * uy)));
    } else {
        const double dotStep = (DotGapFactor * width + rational(width)).ToDouble();
        step = CPoint(static_cast<int>(std::ceil(dotStep * ux)), static_cast<int>(std::ceil(dotStep * uy)));
    }
    const CPoint start(x1, y1);
    auto distance = [&](const CPoint& p) { return lengthOf(p.x - start.x, p.y - start.y); };
    CPoint c = start;
    do {
        CPoint e = c + piece;
        // A dash that would pass the end of the line is cut back to the end point.
        if (distance(e) > length) {
            e = CPoint(x2, y2);
        }
        if (c == e && width == 1) {
            SetPixel(dc, c.x, c.y, colour);
        } else {
            MoveToEx(dc, c.x, c.y, nullptr);
            LineTo(dc, e.x, e.y);
        }
        c = c + step;
    } while (distance(c) < length);
}

// Draws with the pen already selected in the context, so the caller must have a CLineDrawerSetup
// in place.
void DrawArcDot(HDC dc, int x, int y, int r, double angle)
{
    const CPoint p = CirclePoint(x, y, r, angle);
    MoveToEx(dc, p.x, p.y, nullptr);
    LineTo(dc, p.x, p.y);
}

void DrawStyledArc(int lineStyle, HDC dc, int x, int y, int r, double startAngle, double sweepAngle, int width,
    COLORREF colour)
{
    KV_ASSERT(lineStyle >= LS_Solid && lineStyle <= LS_None);
    if (width == 0 || sweepAngle == 0 || lineStyle == LS_None) {
        return;
    }
    KV_ASSERT(dc != nullptr);
    const double arcLength = r * sweepAngle * DegreesToRadians;
    const double end = startAngle + sweepAngle;
    CLineDrawerSetup setup(dc, width, colour);
    if (lineStyle == LS_Solid) {
        DrawAngleArc(r, x, y, startAngle, sweepAngle, dc);
        return;
    }
    // From here on the sweep is positive, so the loops below count upwards from startAngle to end.
    if (end <= startAngle) {
        return;
    }
    // Lengths along the arc as degrees of this circle.
    if (lineStyle == LS_Dash) {
        // Turns a length into degrees by the ratio of sweep to arc length. At radius 100 one
        // degree is about 1.745 units, so a period of 10 is about 5.73 degrees.
        const double period = sweepAngle * ((DashLengthFactor + DashGapFactor) * width).ToDouble() / arcLength;
        const double piece = sweepAngle * (DashLengthFactor * width - rational(width)).ToDouble() / arcLength;
        for (double a = startAngle; a < end; a += period) {
            // The last dash is shortened so that it does not run past the end of the arc.
            DrawAngleArc(r, x, y, a, std::min(piece, end - a), dc);
            // A radius of 0 makes the period infinite and a negative one makes it negative. One
            // dash is drawn and the loop stops, since a period that is not positive would never
            // reach the end.
            if (!(period > 0) || !std::isfinite(period)) {
                break;
            }
        }
        return;
    }
    const double dotStep = sweepAngle * (DotGapFactor * width + rational(width)).ToDouble() / arcLength;
    for (double a = startAngle; a < end; a += dotStep) {
        DrawArcDot(dc, x, y, r, a);
        // The same stop as for dashes: on a circle of radius 0 a single dot is drawn.
        if (!(dotStep > 0) || !std::isfinite(dotStep)) {
            break;
        }
    }
}
