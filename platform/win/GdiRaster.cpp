// The pixel rules of lines and polygons, computed here rather than left to Qt's
// rasteriser so that every surface (image, widget, printer, recording) gets the
// same pixels GDI would draw.
#include "GdiPrivate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QPaintEngine>
#include <QPainterPath>

namespace WinGdi {

void CPixelSet::Normalize()
{
    const auto before = [](const CSpan& a, const CSpan& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; };
    // Fills and frames add their rows in order: those need no sort. A line
    // adds its pixels along each segment, so a frame's spans come as a few
    // runs, upwards or downwards: each is put in order and merged with those
    // before it, a sort of the thousands of single pixels of a dotted
    // page-high side cost more than drawing them.
    if (!std::is_sorted(spans.begin(), spans.end(), before)) {
        constexpr int MostRuns = 16;
        int runs = 0;
        std::size_t sorted = 0;
        while (sorted < spans.size() && runs <= MostRuns) {
            std::size_t end = sorted + 1;
            if (end < spans.size() && before(spans[end], spans[end - 1])) {
                while (end < spans.size() && before(spans[end], spans[end - 1])) {
                    ++end;
                }
                std::reverse(spans.begin() + static_cast<std::ptrdiff_t>(sorted), spans.begin() + static_cast<std::ptrdiff_t>(end));
            } else {
                while (end < spans.size() && !before(spans[end], spans[end - 1])) {
                    ++end;
                }
            }
            ++runs;
            std::inplace_merge(spans.begin(), spans.begin() + static_cast<std::ptrdiff_t>(sorted),
                spans.begin() + static_cast<std::ptrdiff_t>(end), before);
            sorted = end;
        }
        if (sorted < spans.size()) {
            std::sort(spans.begin(), spans.end(), before);
        }
    }
    // Merged in place: a span is written over an earlier one's place only
    // after that one was read.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const CSpan s = spans[i];
        if (kept > 0 && spans[kept - 1].y == s.y && s.x0 <= spans[kept - 1].x1) {
            spans[kept - 1].x1 = std::max(spans[kept - 1].x1, s.x1);
        } else {
            spans[kept++] = s;
        }
    }
    spans.resize(kept);
}

QRect ReachableRect(const QPainter& painter)
{
    QRect reach;
    if (painter.hasClipping()) {
        reach = painter.clipBoundingRect().toAlignedRect();
        if (reach.isNull()) {
            // Clipped to nothing: an empty rectangle that is not null bounds
            // every pixel away.
            return QRect(0, 0, 1, 0);
        }
    }
    if (const QPaintEngine* engine = painter.paintEngine()) {
        const QRegion update = engine->systemClip();
        if (!update.isEmpty()) {
            bool invertible = false;
            // The update region is in the coordinates of the paint device,
            // which for a child widget is its window's backing store: the
            // device transform holds the child's offset, the combined one not.
            const QTransform toPainter = painter.deviceTransform().inverted(&invertible);
            if (invertible) {
                const QRect mapped = toPainter.mapRect(update.boundingRect());
                reach = reach.isNull() ? mapped : reach.intersected(mapped);
            }
        }
    }
    return reach;
}

std::vector<QRect> CPixelSet::Rects() const
{
    // Rows with the same span one below the other become one rectangle. The
    // spans of a row are sorted and apart (Normalize), so the previous row's
    // open rectangles are walked beside them, without a search.
    struct COpen {
        int x0;
        int x1;
        std::size_t rect;
    };
    std::vector<QRect> rects;
    std::vector<COpen> open;
    std::vector<COpen> next;
    int openRow = 0;
    std::size_t i = 0;
    while (i < spans.size()) {
        const int y = spans[i].y;
        const bool below = !open.empty() && openRow == y - 1;
        next.clear();
        std::size_t j = 0;
        for (; i < spans.size() && spans[i].y == y; ++i) {
            const CSpan& s = spans[i];
            while (below && j < open.size() && open[j].x0 < s.x0) {
                ++j;
            }
            if (below && j < open.size() && open[j].x0 == s.x0 && open[j].x1 == s.x1) {
                rects[open[j].rect].setBottom(y);
                next.push_back(open[j]);
            } else {
                rects.emplace_back(s.x0, y, s.x1 - s.x0, 1);
                next.push_back({s.x0, s.x1, rects.size() - 1});
            }
        }
        open.swap(next);
        openRow = y;
    }
    return rects;
}

namespace {

struct CInterval {
    double lo;
    double hi;
    bool IsEmpty() const { return !(lo < hi); }
};

// The x for which lo < k·x + m < hi.
CInterval solve(double k, double m, double lo, double hi)
{
    constexpr double inf = 1e300;
    if (std::fabs(k) < 1e-12) {
        return (lo < m && m < hi) ? CInterval{-inf, inf} : CInterval{0, 0};
    }
    double a = (lo - m) / k;
    double b = (hi - m) / k;
    if (a > b) {
        std::swap(a, b);
    }
    return CInterval{a, b};
}

CInterval intersect(CInterval a, CInterval b)
{
    return CInterval{std::max(a.lo, b.lo), std::min(a.hi, b.hi)};
}

CInterval discRow(QPointF c, double r, double y)
{
    const double dy = y - c.y();
    if (std::fabs(dy) >= r) {
        return CInterval{0, 0};
    }
    const double h = std::sqrt(r * r - dy * dy);
    return CInterval{c.x() - h, c.x() + h};
}

// A segment of a wide line with what its rows need worked out once: the
// same expressions, in the same order, as when each row worked them out, so
// that every row's interval keeps its exact value.
struct CCapsule {
    QPointF a;
    QPointF b;
    double length = 0;
    double ux = 0;
    double uy = 0;
};

CCapsule makeCapsule(QPointF a, QPointF b)
{
    CCapsule c{a, b};
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    c.length = std::sqrt(dx * dx + dy * dy);
    if (c.length > 0) {
        c.ux = dx / c.length;
        c.uy = dy / c.length;
    }
    return c;
}

// The part of row y within distance r of segment a-b (an open interval).
CInterval capsuleRow(const CCapsule& c, double r, double y)
{
    CInterval result{0, 0};
    auto hull = [&](CInterval piece) {
        if (piece.IsEmpty()) {
            return;
        }
        if (result.IsEmpty()) {
            result = piece;
        } else {
            result.lo = std::min(result.lo, piece.lo);
            result.hi = std::max(result.hi, piece.hi);
        }
    };
    const QPointF& a = c.a;
    hull(discRow(a, r, y));
    hull(discRow(c.b, r, y));
    if (c.length > 0) {
        // Along: t = (x - ax)·ux + (y - ay)·uy in (0, L); across: c = (x - ax)·uy - (y - ay)·ux in (-r, r).
        const CInterval along = solve(c.ux, -a.x() * c.ux + (y - a.y()) * c.uy, 0, c.length);
        const CInterval across = solve(c.uy, -a.x() * c.uy - (y - a.y()) * c.ux, -r, r);
        hull(intersect(along, across));
    }
    return result;
}

} // namespace

namespace {

// The rows of a wide polyline: visit(y, interval) with the part of each row
// within half the width of the line, however small or empty.
template <class Visit>
void wideRows(const std::vector<QPointF>& points, int width, Visit visit)
{
    const double r = width / 2.0;
    // An even width has no middle pixel: the line's centre lies between pixels,
    // to the top and left of the given coordinates.
    const double shift = width % 2 == 0 ? -0.5 : 0.0;
    double minY = 1e300;
    double maxY = -1e300;
    for (const QPointF& q : points) {
        minY = std::min(minY, q.y() + shift);
        maxY = std::max(maxY, q.y() + shift);
    }
    // Wide lines come a dot or a short piece at a time (dotted frames, cell
    // boxes): a few segments are kept without allocating.
    constexpr std::size_t Kept = 8;
    CCapsule kept[Kept];
    std::vector<CCapsule> more;
    const std::size_t segments = points.size() - 1;
    CCapsule* capsules = kept;
    if (segments > Kept) {
        more.resize(segments);
        capsules = more.data();
    }
    for (std::size_t i = 0; i < segments; ++i) {
        capsules[i] = makeCapsule(QPointF(points[i].x() + shift, points[i].y() + shift),
            QPointF(points[i + 1].x() + shift, points[i + 1].y() + shift));
    }
    const QPointF single(points[0].x() + shift, points[0].y() + shift);
    const int y0 = static_cast<int>(std::floor(minY - r));
    const int y1 = static_cast<int>(std::ceil(maxY + r));
    for (int y = y0; y <= y1; ++y) {
        if (points.size() == 1) {
            visit(y, discRow(single, r, y));
        }
        for (std::size_t i = 0; i < segments; ++i) {
            visit(y, capsuleRow(capsules[i], r, y));
        }
    }
}

// The pixels strictly inside a row's interval: lo < x < hi.
int firstInside(const CInterval& iv)
{
    return static_cast<int>(std::floor(iv.lo)) + 1;
}

int endInside(const CInterval& iv)
{
    return static_cast<int>(std::ceil(iv.hi));
}

} // namespace

void AddWidePolyline(CPixelSet& pixels, const std::vector<QPointF>& points, int width)
{
    if (points.empty() || width <= 0) {
        return;
    }
    wideRows(points, width, [&](int y, const CInterval& iv) {
        if (!iv.IsEmpty()) {
            pixels.AddSpan(y, firstInside(iv), endInside(iv));
        }
    });
}

namespace {

// Rounding in the rows' arithmetic moves an interval's end by far less than
// this for starts within Reach of the origin (some 1e-9 pixels): a shape
// whose ends all keep this far from whole pixels has the same pixels at
// every such start, moved.
constexpr double ShapeMargin = 1e-6;
constexpr int ShapeReach = 1 << 20;

bool clearOfWholePixels(double value)
{
    return std::fabs(value - std::nearbyint(value)) > ShapeMargin;
}

} // namespace

const CWideSegmentPixels::CShape& CWideSegmentPixels::shapeFor(QPoint delta, int width)
{
    for (const CShape& shape : shapes) {
        if (shape.delta == delta && shape.width == width) {
            return shape;
        }
    }
    if (shapes.size() >= MaxShapes) {
        shapes.erase(shapes.begin());
    }
    CShape shape{delta, width, true, {}};
    // Worked out at the origin by the very rows a line from any start gets:
    // a row's height relative to the start is exact, so only the interval's
    // ends can round differently elsewhere, and only when they lie at a
    // whole pixel, where the shape is left to be worked out at each start.
    wideRows({QPointF(0, 0), QPointF(delta)}, width, [&](int y, const CInterval& iv) {
        if (iv.IsEmpty()) {
            return;
        }
        if (!clearOfWholePixels(iv.lo) || !clearOfWholePixels(iv.hi)) {
            shape.reusable = false;
        }
        shape.spans.push_back({y, firstInside(iv), endInside(iv)});
    });
    shapes.push_back(std::move(shape));
    return shapes.back();
}

void CWideSegmentPixels::Add(CPixelSet& pixels, QPoint from, QPoint to, int width)
{
    if (width <= 0) {
        return;
    }
    const QPoint delta = to - from;
    const bool near = std::abs(from.x()) <= ShapeReach && std::abs(from.y()) <= ShapeReach &&
        std::abs(delta.x()) <= ShapeReach && std::abs(delta.y()) <= ShapeReach;
    if (near) {
        const CShape& shape = shapeFor(delta, width);
        if (shape.reusable) {
            for (const CSpan& s : shape.spans) {
                pixels.AddSpan(s.y + from.y(), s.x0 + from.x(), s.x1 + from.x());
            }
            return;
        }
    }
    AddWidePolyline(pixels, {QPointF(from), QPointF(to)}, width);
}

void AddPolygon(CPixelSet& pixels, const std::vector<QPointF>& points, bool winding)
{
    const std::size_t n = points.size();
    if (n < 3) {
        return;
    }
    double minY = 1e300;
    double maxY = -1e300;
    for (const QPointF& q : points) {
        minY = std::min(minY, q.y());
        maxY = std::max(maxY, q.y());
    }
    struct CCrossing {
        double x;
        int direction;
    };
    std::vector<CCrossing> crossings;
    for (int y = static_cast<int>(std::ceil(minY)); y < maxY; ++y) {
        crossings.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const QPointF& a = points[i];
            const QPointF& b = points[(i + 1) % n];
            if (a.y() == b.y()) {
                continue;
            }
            const double top = std::min(a.y(), b.y());
            const double bottom = std::max(a.y(), b.y());
            if (y < top || y >= bottom) {
                continue;
            }
            const double x = a.x() + (y - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
            crossings.push_back({x, b.y() > a.y() ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(), [](const CCrossing& l, const CCrossing& r) { return l.x < r.x; });
        int count = 0;
        for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
            count += winding ? crossings[i].direction : 1;
            const bool inside = winding ? count != 0 : (count % 2) != 0;
            if (inside) {
                // Sample points x with xa <= x < xb.
                pixels.AddSpan(y, static_cast<int>(std::ceil(crossings[i].x)), static_cast<int>(std::ceil(crossings[i + 1].x)));
            }
        }
    }
}

namespace {

// The pixels of the image a painter draws on, where writing them sets exactly
// the pixels the painter's own fills would: a 32-bit image, a copying mode, no
// opacity or smoothing, moved by whole pixels at most, clipped by the painter
// to one rectangle or not at all. A painter on a window draws into the
// window's backing image, its widget moved by an offset within it and clipped
// to the region being updated; that region may be several rectangles.
struct CStraightTarget {
    uchar* bits = nullptr;
    qsizetype stride = 0;
    QPoint offset;
    QRect bounds;
    // The clip's rectangles where there are several; bounds holds them all.
    QRegion parts;

    template <typename Write>
    void ForEachPart(const QRect& rect, Write&& write) const
    {
        if (parts.isEmpty()) {
            const QRect part = rect & bounds;
            if (!part.isEmpty()) {
                write(part);
            }
            return;
        }
        for (const QRect& clip : parts) {
            const QRect part = rect & clip;
            if (!part.isEmpty()) {
                write(part);
            }
        }
    }
};

bool straightTarget(QPainter& painter, QPainter::CompositionMode mode, CStraightTarget& target)
{
    if (mode != QPainter::CompositionMode_Source && mode != QPainter::CompositionMode_SourceOver) {
        return false;
    }
    const QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster || painter.device() == nullptr ||
        painter.testRenderHint(QPainter::Antialiasing) || painter.opacity() != 1.0) {
        return false;
    }
    // The device the engine writes: the painter's own image, or for a window
    // the backing image its painter is sent to.
    const QPaintDevice* device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image) {
        return false;
    }
    const auto* image = static_cast<const QImage*>(device);
    const QImage::Format format = image->format();
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
            format != QImage::Format_ARGB32_Premultiplied) ||
        image->devicePixelRatio() != 1.0 || painter.device()->devicePixelRatio() != 1.0) {
        return false;
    }
    // The device transform, not the combined one: only it holds the offset of
    // a window's widget within the backing image.
    const QTransform& transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate || transform.dx() != std::floor(transform.dx()) ||
        transform.dy() != std::floor(transform.dy())) {
        return false;
    }
    target.offset = QPoint(static_cast<int>(transform.dx()), static_cast<int>(transform.dy()));
    target.bounds = image->rect();
    if (painter.hasClipping()) {
        const QRegion clip = painter.clipRegion();
        if (clip.rectCount() > 1) {
            return false;
        }
        target.bounds &= clip.boundingRect().translated(target.offset);
    }
    // The region being updated, in the image's pixels: the engine clips
    // every drawing to it besides the painter's clip.
    const QRegion system = engine->systemClip();
    if (!system.isEmpty()) {
        if (system.rectCount() == 1) {
            target.bounds &= system.boundingRect();
        } else {
            target.parts = system & target.bounds;
            target.bounds = target.parts.boundingRect();
            if (target.parts.rectCount() <= 1) {
                target.parts = QRegion();
            }
        }
    }
    // The painter draws into the image's buffer as it was when it began:
    // written there too, without detaching the image.
    target.bits = const_cast<uchar*>(image->constBits());
    target.stride = image->bytesPerLine();
    return true;
}

quint32* rowOf(const CStraightTarget& target, int y)
{
    return reinterpret_cast<quint32*>(target.bits + y * target.stride);
}

// The pixels [x0, x1) of the rows below the first row up to the last: copies
// of the first row's. The C library's copy moves whole cache lines of rows
// that are not in the cache without reading them first, which a loop of
// stores of one colour does not: a block's background or the paper is
// written at about twice the speed.
void copyRowDown(const CStraightTarget& target, int first, int last, int x0, int x1)
{
    const quint32* source = rowOf(target, first) + x0;
    const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * sizeof(quint32);
    for (int y = first + 1; y <= last; ++y) {
        std::memcpy(rowOf(target, y) + x0, source, bytes);
    }
}

void writeRows(const CStraightTarget& target, const QRect& part, QRgb value)
{
    std::fill_n(rowOf(target, part.top()) + part.left(), part.width(), value);
    copyRowDown(target, part.top(), part.bottom(), part.left(), part.right() + 1);
}

// Copies the colour into the rectangles' pixels where straightTarget allows. A
// dotted line is hundreds of rectangles of a few pixels, each of which cost a
// fill's whole set-up through the painter; false leaves the drawing to the
// painter.
bool writeStraight(QPainter& painter, const QRect* rects, std::size_t count, QRgb value, QPainter::CompositionMode mode)
{
    CStraightTarget target;
    if (!straightTarget(painter, mode, target)) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        target.ForEachPart(rects[i].translated(target.offset), [&](const QRect& part) { writeRows(target, part, value); });
    }
    return true;
}

} // namespace

namespace {

// The fills over a target that is one rectangle. Between two rows where a
// fill begins or ends, every row is covered by the same fills: such a
// stretch of rows is written for its first row alone, fill by fill, and that
// row is copied to the others where any fill covers it. The paper and a grid
// of hundreds of lines one pixel wide come out as one copy a row, instead of
// each line's pixel written row by row over the page. The stretches go from
// the bottom up, so that the top rows, where the drawing after the fills
// begins, are the ones still in the cache.
void writeFillsByStretches(const CStraightTarget& target, const std::vector<CColourRect>& fills)
{
    std::vector<int> edges;
    edges.reserve(2 * fills.size());
    std::vector<const CColourRect*> byLeft;
    byLeft.reserve(fills.size());
    for (const CColourRect& fill : fills) {
        if (!fill.rect.isEmpty()) {
            edges.push_back(fill.rect.top());
            edges.push_back(fill.rect.bottom() + 1);
            byLeft.push_back(&fill);
        }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::stable_sort(byLeft.begin(), byLeft.end(),
        [](const CColourRect* a, const CColourRect* b) { return a->rect.left() < b->rect.left(); });
    for (std::size_t k = edges.size(); k-- > 1;) {
        const int first = edges[k - 1];
        const int last = edges[k] - 1;
        const auto covers = [&](const CColourRect& fill) {
            return !fill.rect.isEmpty() && fill.rect.top() <= first && fill.rect.bottom() >= last;
        };
        quint32* row = rowOf(target, first);
        for (const CColourRect& fill : fills) {
            if (covers(fill)) {
                std::fill_n(row + fill.rect.left(), fill.rect.width(), fill.colour);
            }
        }
        if (first == last) {
            continue;
        }
        // The columns the fills cover, as runs from left to right.
        int runStart = 0;
        int runEnd = 0;
        for (const CColourRect* fill : byLeft) {
            if (!covers(*fill)) {
                continue;
            }
            if (runEnd > runStart && fill->rect.left() <= runEnd) {
                runEnd = std::max(runEnd, fill->rect.right() + 1);
                continue;
            }
            if (runEnd > runStart) {
                copyRowDown(target, first, last, runStart, runEnd);
            }
            runStart = fill->rect.left();
            runEnd = fill->rect.right() + 1;
        }
        if (runEnd > runStart) {
            copyRowDown(target, first, last, runStart, runEnd);
        }
    }
}

} // namespace

bool WriteFillsStraight(QPainter& painter, std::vector<CColourRect>& fills)
{
    CStraightTarget target;
    if (!straightTarget(painter, QPainter::CompositionMode_Source, target)) {
        return false;
    }
    int top = target.bounds.bottom() + 1;
    int bottom = target.bounds.top();
    for (CColourRect& fill : fills) {
        fill.rect = fill.rect.translated(target.offset) & target.bounds;
        if (!fill.rect.isEmpty()) {
            top = std::min(top, fill.rect.top());
            bottom = std::max(bottom, fill.rect.bottom() + 1);
        }
    }
    if (target.parts.isEmpty()) {
        writeFillsByStretches(target, fills);
        return true;
    }
    // A band of rows small enough to stay in the cache while every rectangle
    // over it is written, within each part of the clip.
    constexpr qsizetype BandBytes = 128 * 1024;
    const int band = static_cast<int>(std::max<qsizetype>(1, BandBytes / std::max<qsizetype>(1, target.stride)));
    for (int to = bottom; to > top; to -= band) {
        const int from = std::max(top, to - band);
        for (const CColourRect& fill : fills) {
            const int y0 = std::max(from, fill.rect.top());
            const int y1 = std::min(to, fill.rect.bottom() + 1);
            if (y0 < y1) {
                target.ForEachPart(QRect(fill.rect.left(), y0, fill.rect.width(), y1 - y0),
                    [&](const QRect& part) { writeRows(target, part, fill.colour); });
            }
        }
    }
    return true;
}

namespace {

bool writeSpansStraight(QPainter& painter, const CPixelSet& pixels, COLORREF colour, QPainter::CompositionMode mode)
{
    // Written straight, the spans go as they are: stacking them into
    // rectangles only saves work where each rectangle is a painter's fill.
    CStraightTarget target;
    if (straightTarget(painter, mode, target)) {
        const QRgb value = qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
        if (!target.parts.isEmpty()) {
            for (const CSpan& span : pixels.Spans()) {
                target.ForEachPart(QRect(span.x0, span.y, span.x1 - span.x0, 1).translated(target.offset),
                    [&](const QRect& part) { writeRows(target, part, value); });
            }
            return true;
        }
        const int top = target.bounds.top();
        const int bottom = target.bounds.bottom();
        const int left = target.bounds.left();
        const int right = target.bounds.right() + 1;
        for (const CSpan& span : pixels.Spans()) {
            const int y = span.y + target.offset.y();
            const int x0 = std::max(left, span.x0 + target.offset.x());
            const int x1 = std::min(right, span.x1 + target.offset.x());
            if (y >= top && y <= bottom && x0 < x1) {
                std::fill_n(reinterpret_cast<quint32*>(target.bits + y * target.stride) + x0, x1 - x0, value);
            }
        }
        return true;
    }
    return false;
}

} // namespace

void FillPixelsInAnyOrder(QPainter& painter, CPixelSet& pixels, COLORREF colour, QPainter::CompositionMode mode)
{
    if (pixels.IsEmpty() || mode == QPainter::CompositionMode_Destination) {
        return;
    }
    FlushVectorBatch();
    if (!writeSpansStraight(painter, pixels, colour, mode)) {
        pixels.Normalize();
        FillPixels(painter, pixels, colour, mode);
    }
}

void FillPixels(QPainter& painter, const CPixelSet& pixels, COLORREF colour, QPainter::CompositionMode mode)
{
    if (pixels.IsEmpty() || mode == QPainter::CompositionMode_Destination) {
        return;
    }
    FlushVectorBatch();
    if (writeSpansStraight(painter, pixels, colour, mode)) {
        return;
    }
    const QPaintEngine* engine = painter.paintEngine();
    if (engine != nullptr && engine->type() == QPaintEngine::Picture) {
        // A recording (a window's overlay, a metafile's pixels) keeps every
        // fill with its pen and brush: a dotted outline would be a fill for
        // each dot. The spans as one path give the same pixels at a small
        // part of the cost. Not as a clip: a played recording's clip would
        // replace the clip of the painter that plays it.
        std::vector<QRect> rows;
        rows.reserve(pixels.Spans().size());
        for (const CSpan& span : pixels.Spans()) {
            rows.emplace_back(span.x0, span.y, span.x1 - span.x0, 1);
        }
        QRegion region;
        // Sorted by row and apart within a row: the banded order a region keeps.
        region.setRects(rows.data(), static_cast<int>(rows.size()));
        QPainterPath path;
        path.addRegion(region);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setCompositionMode(mode);
        painter.fillPath(path, ToQColor(colour));
        painter.restore();
        return;
    }
    const std::vector<QRect> rects = pixels.Rects();
    const QPainter::CompositionMode old = painter.compositionMode();
    painter.setCompositionMode(mode);
    const QColor c = ToQColor(colour);
    for (const QRect& r : rects) {
        FillDeviceRect(painter, r, c);
    }
    painter.setCompositionMode(old);
}

namespace {

// On and off lengths of the one-pixel styles, in pixels.
const std::vector<int>& stylePattern(int style)
{
    static const std::vector<int> solid;
    static const std::vector<int> dash{18, 6};
    static const std::vector<int> dot{3, 3};
    static const std::vector<int> dashDot{9, 6, 3, 6};
    static const std::vector<int> dashDotDot{9, 3, 3, 3, 3, 3};
    switch (style) {
    case PS_DASH:
        return dash;
    case PS_DOT:
        return dot;
    case PS_DASHDOT:
        return dashDot;
    case PS_DASHDOTDOT:
        return dashDotDot;
    default:
        return solid;
    }
}

bool patternOn(const std::vector<int>& pattern, int run)
{
    if (pattern.empty()) {
        return true;
    }
    int total = 0;
    for (int part : pattern) {
        total += part;
    }
    int position = run % total;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (position < pattern[i]) {
            return i % 2 == 0;
        }
        position -= pattern[i];
    }
    return true;
}

// A styled one-pixel line along a row or a column, its end point left out,
// as runs of the pattern's parts: the pixels the walk below sets one by one
// (the blocks' dotted outlines are many such lines). run counts on.
void addStyledRuns(QPoint a, QPoint b, const std::vector<int>& pattern, int& run, CPixelSet& on, CPixelSet* gaps)
{
    const bool horizontal = a.y() == b.y();
    const int length = horizontal ? std::abs(b.x() - a.x()) : std::abs(b.y() - a.y());
    const int step = horizontal ? (b.x() > a.x() ? 1 : -1) : (b.y() > a.y() ? 1 : -1);
    int total = 0;
    for (const int part : pattern) {
        total += part;
    }
    // The part the run is in, and how far into it.
    std::size_t part = 0;
    int into = run % total;
    while (into >= pattern[part]) {
        into -= pattern[part];
        ++part;
    }
    for (int done = 0; done < length;) {
        const int count = std::min(pattern[part] - into, length - done);
        CPixelSet* target = part % 2 == 0 ? &on : gaps;
        if (target != nullptr) {
            // Pixels done .. done + count - 1 from a, towards b.
            const int near = horizontal ? a.x() + step * done : a.y() + step * done;
            const int far = near + step * (count - 1);
            const int low = std::min(near, far);
            if (horizontal) {
                target->AddSpan(a.y(), low, low + count);
            } else {
                target->AddRect(QRect(a.x(), low, 1, count));
            }
        }
        done += count;
        into = 0;
        part = (part + 1) % pattern.size();
    }
    run += length;
}

QPoint roundPoint(const QPointF& p)
{
    return QPoint(static_cast<int>(std::floor(p.x() + 0.5)), static_cast<int>(std::floor(p.y() + 0.5)));
}

} // namespace

void PenPixels(HDC__& dc, const std::vector<QPointF>& points, bool closed, CPixelSet& on, CPixelSet* gaps)
{
    const auto* pen = ObjectAs<CPenObject>(dc.state.pen, OBJ_PEN);
    if (pen == nullptr || pen->Style() == PS_NULL || points.empty()) {
        return;
    }
    const bool closing = closed && points.size() > 1;
    if (!pen->IsCosmetic()) {
        if (!closing) {
            AddWidePolyline(on, points, pen->Width());
            return;
        }
        std::vector<QPointF> path = points;
        path.push_back(path.front());
        AddWidePolyline(on, path, pen->Width());
        return;
    }
    // The points are read where they lie, the closing segment back to the
    // first one included: a copy of them was an allocation for every line
    // of a page's cells.
    const std::size_t count = points.size();
    const std::size_t segments = closing ? count : count - 1;
    const std::vector<int>& pattern = stylePattern(pen->Style());
    int& run = dc.state.styleRun;
    for (std::size_t i = 0; i < segments; ++i) {
        const QPoint a = roundPoint(points[i]);
        const QPoint b = roundPoint(points[i + 1 == count ? 0 : i + 1]);
        if (pattern.empty() && (a.x() == b.x()) != (a.y() == b.y())) {
            // A solid line along a row or a column is one run of its pixels,
            // the end point left out, as the walk below gives them.
            if (a.y() == b.y()) {
                const int x0 = a.x() < b.x() ? a.x() : b.x() + 1;
                const int x1 = a.x() < b.x() ? b.x() : a.x() + 1;
                on.AddSpan(a.y(), x0, x1);
                run += x1 - x0;
            } else {
                const int y0 = a.y() < b.y() ? a.y() : b.y() + 1;
                const int y1 = a.y() < b.y() ? b.y() : a.y() + 1;
                on.AddRect(QRect(a.x(), y0, 1, y1 - y0));
                run += y1 - y0;
            }
            continue;
        }
        if (!pattern.empty() && run >= 0 && (a.x() == b.x()) != (a.y() == b.y())) {
            addStyledRuns(a, b, pattern, run, on, gaps);
            continue;
        }
        WalkCosmeticLine(a, b, [&](int x, int y) {
            if (patternOn(pattern, run)) {
                on.AddPixel(x, y);
            } else if (gaps != nullptr) {
                gaps->AddPixel(x, y);
            }
            ++run;
        });
    }
}

bool IsVectorSurface(const QPainter& painter)
{
    const QPaintEngine* engine = painter.paintEngine();
    return engine != nullptr && engine->type() == QPaintEngine::Pdf;
}

void DrawImagePart(QPainter& painter, const QPoint& at, const QImage& image, const QRect& part)
{
    if (painter.transform().m22() < 0) {
        for (int row = 0; row < part.height(); ++row) {
            painter.drawImage(QPoint(at.x(), at.y() + row), image, QRect(part.left(), part.top() + row, part.width(), 1));
        }
    } else {
        painter.drawImage(at, image, part);
    }
}

void FillDeviceRect(QPainter& painter, const QRect& rect, const QColor& colour)
{
    if (!IsVectorSurface(painter)) {
        // The paper, the grid's lines and the blocks' backgrounds: a grid
        // column is a fill of a pixel a row, each row through the painter's
        // whole fill road.
        if (colour.alpha() == 255 && writeStraight(painter, &rect, 1, colour.rgb(), painter.compositionMode())) {
            return;
        }
        painter.fillRect(rect, colour);
        return;
    }
    // QPainter::fillRect sets the brush for one rectangle and puts the old
    // pen and brush back: a PDF page then says the colour, and the next
    // line its whole pen, again for every fill. The same rectangle drawn
    // without a pen covers the same area. Fills of one colour in a row
    // become one path.
    if (BatchVectorFill(painter, rect, colour)) {
        return;
    }
    if (painter.pen().style() != Qt::NoPen) {
        painter.setPen(Qt::NoPen);
    }
    const QBrush& brush = painter.brush();
    if (brush.style() != Qt::SolidPattern || brush.color() != colour || !brush.transform().isIdentity()) {
        painter.setBrush(colour);
    }
    painter.drawRect(rect);
}

void FillVectorPolygon(QPainter& painter, const std::vector<QPointF>& points, bool winding, COLORREF colour)
{
    if (points.size() < 3) {
        return;
    }
    // A pixel is in when its sample point (its top left corner here) is: the
    // area those pixels cover is the polygon half a pixel down and right.
    QPolygonF polygon;
    polygon.reserve(static_cast<qsizetype>(points.size()));
    for (const QPointF& p : points) {
        polygon.append(p + QPointF(0.5, 0.5));
    }
    // The pen and brush stay as this sets them, as after FillDeviceRect:
    // the next drawing sets what it needs.
    FlushVectorBatch();
    if (painter.pen().style() != Qt::NoPen) {
        painter.setPen(Qt::NoPen);
    }
    const QColor fill = ToQColor(colour);
    if (painter.brush().style() != Qt::SolidPattern || painter.brush().color() != fill ||
        !painter.brush().transform().isIdentity()) {
        painter.setBrush(fill);
    }
    painter.drawPolygon(polygon, winding ? Qt::WindingFill : Qt::OddEvenFill);
}

bool DrawVectorEllipse(HDC__& dc, QPainter& painter, QPointF centre, double rx, double ry)
{
    const auto* pen = ObjectAs<CPenObject>(dc.state.pen, OBJ_PEN);
    const auto* brush = ObjectAs<CBrushObject>(dc.state.brush, OBJ_BRUSH);
    if (!IsVectorSurface(painter) || Rop2Mode(dc.state.rop2) != QPainter::CompositionMode_Source ||
        (pen != nullptr && pen->IsCosmetic() && pen->Style() != PS_SOLID && pen->Style() != PS_INSIDEFRAME &&
            pen->Style() != PS_NULL)) {
        return false;
    }
    // The pen and brush stay as the outline leaves them (see FillVectorPolygon).
    FlushVectorBatch();
    if (brush != nullptr && !brush->IsNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ToQColor(Rop2Colour(dc.state.rop2, brush->log.lbColor)));
        painter.drawEllipse(centre + QPointF(0.5, 0.5), rx, ry);
    }
    if (pen != nullptr && pen->Style() != PS_NULL) {
        QPen line(ToQColor(Rop2Colour(dc.state.rop2, pen->log.lopnColor)));
        // Centred as a line of the pen is (see strokeVectorPolyline).
        const double shift = pen->IsCosmetic() || pen->Width() % 2 != 0 ? 0.5 : 0.0;
        line.setWidthF(std::max(1, pen->Width()));
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre + QPointF(shift, shift), rx, ry);
    }
    return true;
}

namespace {

// The pen's line on a vector surface: the band of pixels the raster would set,
// as one stroke. A one-pixel pen runs through the pixels' middles from the
// first pixel to the last (the end point is not drawn), its style pattern
// continuing from the context's run; a wide pen is round at its ends and
// joins, centred as AddWidePolyline centres it.
void strokeVectorPolyline(HDC__& dc, QPainter& painter, const CPenObject& pen, std::vector<QPointF> path)
{
    QPen line(ToQColor(Rop2Colour(dc.state.rop2, pen.log.lopnColor)));
    line.setJoinStyle(Qt::RoundJoin);
    if (!pen.IsCosmetic()) {
        const double shift = pen.Width() % 2 == 0 ? 0.0 : 0.5;
        for (QPointF& p : path) {
            p += QPointF(shift, shift);
        }
        if (path.size() == 1) {
            // A dot: the round ends of a line without length.
            path.push_back(path.front());
        }
        line.setWidthF(pen.Width());
        line.setCapStyle(Qt::RoundCap);
    } else {
        const std::vector<QPointF> points = path;
        int steps = 0;
        std::vector<QPointF> corners;
        corners.reserve(path.size());
        const bool closed = path.size() > 2 && path.front() == path.back();
        for (std::size_t i = 0; i < path.size(); ++i) {
            const QPoint p = roundPoint(path[i]);
            corners.emplace_back(p.x() + 0.5, p.y() + 0.5);
            if (i > 0) {
                const QPoint d = p - roundPoint(path[i - 1]);
                steps += std::max(std::abs(d.x()), std::abs(d.y()));
            }
        }
        // Open ends: the first pixel starts half a step before its middle and
        // the last pixel, one step short of the end point, ends half a step
        // after its own.
        auto halfStep = [](const QPointF& from, const QPointF& to) {
            const QPointF d = to - from;
            const double n = std::max(std::fabs(d.x()), std::fabs(d.y()));
            return n > 0 ? d / (2 * n) : QPointF();
        };
        if (!closed && corners.size() > 1) {
            corners.front() -= halfStep(corners[0], corners[1]);
            const std::size_t n = corners.size();
            corners.back() -= halfStep(corners[n - 2], corners[n - 1]);
        }
        path = std::move(corners);
        line.setWidthF(1.0);
        line.setCapStyle(closed ? Qt::SquareCap : Qt::FlatCap);
        line.setJoinStyle(Qt::MiterJoin);
        const std::vector<int>& pattern = stylePattern(pen.Style());
        if (!pattern.empty()) {
            // Each segment has its own dash offset: drawn here, in order.
            FlushVectorBatch();
            if (dc.state.bkMode == OPAQUE) {
                QPen gaps = line;
                gaps.setColor(ToQColor(Rop2Colour(dc.state.rop2, dc.state.bkColour)));
                painter.setPen(gaps);
                painter.drawPolyline(path.data(), static_cast<int>(path.size()));
            }
            // The pattern counts pixels along the longer axis, a dash pattern
            // the length of the line: each segment's pattern is stretched by
            // its length over its pixels.
            for (std::size_t i = 0; i + 1 < path.size(); ++i) {
                const QPoint from = roundPoint(points[i]);
                const QPoint d = roundPoint(points[i + 1]) - from;
                const int n = std::max(std::abs(d.x()), std::abs(d.y()));
                if (n == 0) {
                    continue;
                }
                const double stretch = std::hypot(d.x(), d.y()) / n;
                QList<qreal> dashes;
                for (const int part : pattern) {
                    dashes.append(part * stretch);
                }
                QPen segment = line;
                segment.setDashPattern(dashes);
                segment.setDashOffset(dc.state.styleRun * stretch);
                painter.setPen(segment);
                painter.drawLine(path[i], path[i + 1]);
                dc.state.styleRun += n;
            }
            return;
        }
        dc.state.styleRun += steps;
    }
    // Strokes of one pen in a row become one path.
    if (BatchVectorStroke(painter, line, path)) {
        return;
    }
    // A polyline takes no brush: the one a fill left stays for the next fill.
    painter.setPen(line);
    painter.drawPolyline(path.data(), static_cast<int>(path.size()));
}

} // namespace

void StrokeDevicePolyline(HDC__& dc, QPainter& painter, const std::vector<QPointF>& points, bool closed)
{
    const auto* pen = ObjectAs<CPenObject>(dc.state.pen, OBJ_PEN);
    if (pen == nullptr) {
        return;
    }
    if (IsVectorSurface(painter) && Rop2Mode(dc.state.rop2) == QPainter::CompositionMode_Source) {
        if (pen->Style() == PS_NULL || points.empty()) {
            return;
        }
        std::vector<QPointF> path = points;
        if (closed && path.size() > 1) {
            path.push_back(path.front());
        }
        strokeVectorPolyline(dc, painter, *pen, std::move(path));
        return;
    }
    const QRect reach = ReachableRect(painter);
    CPixelSet on(reach);
    CPixelSet gaps(reach);
    PenPixels(dc, points, closed, on, dc.state.bkMode == OPAQUE ? &gaps : nullptr);
    const QPainter::CompositionMode mode = Rop2Mode(dc.state.rop2);
    FillPixelsInAnyOrder(painter, on, Rop2Colour(dc.state.rop2, pen->log.lopnColor), mode);
    FillPixelsInAnyOrder(painter, gaps, Rop2Colour(dc.state.rop2, dc.state.bkColour), mode);
}

} // namespace WinGdi
