// Runs of shapes of one state on a vector surface (a printer, Qt's PDF
// writer): strokes of one pen and rectangle fills of one colour drawn by
// consecutive primitives go out as one path, drawn when the state changes or
// before any other drawing. A printed page's dotted borders and field fills
// otherwise carry a stroke or a fill, with its state, for every dot and cell.
// Dots of a round pen evenly spaced along a row or a column go out as one
// line whose dash pattern puts a dot where each of them was.
#include "GdiPrivate.h"

#include <QGlyphRun>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace WinGdi {

namespace {

// A stroke of a round pen no longer than this (in device pixels) is a dot.
constexpr double DotLength = 1.5;
// How far a dot may stand from the place a run's dash pattern gives it: the
// dots of a dotted border are spread by whole pixels, so their places miss
// an even spacing by up to half a pixel either way.
constexpr double DotTolerance = 0.5;
// Dots whose lengths differ by less than this are alike, in a run and in a
// dash pattern, as are spacings that differ by less than SameSpacing.
constexpr double SameLength = 1.0 / 64;
constexpr double SameSpacing = 1.0 / 4096;
// Fewer dots in a row are said as they are, as cheaply as a dashed line.
constexpr std::size_t DotsInARun = 3;

struct CDot {
    QPointF from;
    QPointF to;
    QPointF Centre() const { return (from + to) / 2; }
    double Length() const { return std::hypot(to.x() - from.x(), to.y() - from.y()); }
};

struct CVectorBatch {
    // The painter a primitive that may batch draws on now (null: none).
    QPainter* open = nullptr;
    QTransform openTransform;
    // What waits to be drawn, on which painter and under which transform.
    QPainter* painter = nullptr;
    QTransform transform;
    bool stroke = false;
    QPen pen;
    QColor colour;
    QPainterPath path;
    std::vector<CDot> dots;
    QList<QRect> rects;
    // Glyph runs of one face and colour, drawn after the shapes: a shape
    // joins the batch after glyphs only where it touches none of them.
    QRawFont font;
    QColor textColour;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    QList<QRectF> inks;
};

CVectorBatch& batch()
{
    thread_local CVectorBatch instance;
    return instance;
}

bool pending(const CVectorBatch& b)
{
    return b.painter != nullptr;
}

bool shapesPending(const CVectorBatch& b)
{
    return b.stroke ? !b.path.isEmpty() || !b.dots.empty() : !b.rects.isEmpty();
}

// Whether a fill drawn now may go out before the glyphs that wait: where it
// touches none of them, which covers which does not change.
bool touchesGlyphs(const CVectorBatch& b, const QRectF& rect)
{
    return std::any_of(b.inks.begin(), b.inks.end(), [&](const QRectF& ink) { return ink.intersects(rect); });
}

// A batch holds this many glyphs at most: each fill after them is checked
// against every one.
constexpr qsizetype GlyphsInABatch = 1024;

// Whether a shape drawn now on the painter may join the batch, flushing
// what waits when it cannot follow it.
bool canBatch(CVectorBatch& b, QPainter& painter)
{
    if (b.open != &painter || (painter.compositionMode() != QPainter::CompositionMode_Source &&
                                  painter.compositionMode() != QPainter::CompositionMode_SourceOver)) {
        FlushVectorBatch();
        return false;
    }
    if (pending(b) && (b.painter != &painter || b.transform != b.openTransform)) {
        FlushVectorBatch();
    }
    return true;
}

// Dots of one length evenly spaced along one line: the dash pattern's period
// and each dot's place along the line.
struct CDotRun {
    QPointF first;
    QPointF direction; // unit step along the line
    double spacing = 0;
    double length = 0;
    std::size_t count = 0;
};

// Takes the runs of evenly spaced dots out of the dots, along rows (rows) or
// columns, leaving the dots that belong to none.
void takeRuns(std::vector<CDot>& dots, bool rows, std::vector<CDotRun>& runs)
{
    auto across = [rows](const QPointF& p) { return rows ? p.y() : p.x(); };
    auto along = [rows](const QPointF& p) { return rows ? p.x() : p.y(); };
    std::sort(dots.begin(), dots.end(), [&](const CDot& l, const CDot& r) {
        const QPointF a = l.Centre();
        const QPointF b = r.Centre();
        return std::make_pair(across(a), along(a)) < std::make_pair(across(b), along(b));
    });
    std::vector<CDot> left;
    std::size_t i = 0;
    while (i < dots.size()) {
        const QPointF start = dots[i].Centre();
        const double length = dots[i].Length();
        // The run's line: its spacing from the first dot to the last, moved
        // across the dots' misses so that the largest either way are alike.
        double shift = 0;
        std::size_t end = i + 1;
        for (; end < dots.size(); ++end) {
            const QPointF p = dots[end].Centre();
            if (across(p) != across(start) || std::fabs(dots[end].Length() - length) > SameLength) {
                break;
            }
            const double spacing = (along(p) - along(start)) / static_cast<double>(end - i);
            // Dots that would touch become a dash: the run stops before them.
            if (spacing <= length + 1) {
                break;
            }
            double low = 0;
            double high = 0;
            for (std::size_t k = i + 1; k < end; ++k) {
                const double miss =
                    along(dots[k].Centre()) - along(start) - spacing * static_cast<double>(k - i);
                low = std::min(low, miss);
                high = std::max(high, miss);
            }
            if (high - low > 2 * DotTolerance) {
                break;
            }
            shift = (low + high) / 2;
        }
        if (end - i >= DotsInARun) {
            CDotRun run;
            run.direction = rows ? QPointF(1, 0) : QPointF(0, 1);
            run.first = start + run.direction * shift;
            run.count = end - i;
            run.spacing = (along(dots[end - 1].Centre()) - along(start)) / static_cast<double>(run.count - 1);
            run.length = length;
            runs.push_back(run);
        } else {
            left.insert(left.end(), dots.begin() + static_cast<std::ptrdiff_t>(i),
                dots.begin() + static_cast<std::ptrdiff_t>(end));
        }
        i = end;
    }
    dots = std::move(left);
}

void addStroke(QPainterPath& path, const QPointF& from, const QPointF& to)
{
    path.moveTo(from);
    // A path drops a line to the point it stands on, and a move alone draws
    // nothing. A line a ten-millionth of a pixel long draws the pen's round
    // ends where the single stroke drew them.
    path.lineTo(to == from ? from + QPointF(1e-7, 0) : to);
}

// Draws the batch's dots: runs along rows, then along columns, as dashed
// lines (one pen a pattern), and the rest as they came.
void drawDots(QPainter& painter, const QPen& pen, std::vector<CDot>& dots, QPainterPath& rest)
{
    std::vector<CDotRun> runs;
    takeRuns(dots, true, runs);
    takeRuns(dots, false, runs);
    for (const CDot& dot : dots) {
        addStroke(rest, dot.from, dot.to);
    }
    dots.clear();
    if (!rest.isEmpty()) {
        if (painter.pen() != pen) {
            painter.setPen(pen);
        }
        painter.drawPath(rest);
        rest.clear();
    }
    // A dash as long as a dot, centred on it, then the gap to the next; the
    // line ends half a gap after the last dot, so that no further dash starts.
    // Runs of alike spacings and lengths share one pattern, kept in whole
    // steps of the sameness so that every run of a pattern gets the same.
    std::map<std::pair<long long, long long>, QPainterPath> patterns;
    for (const CDotRun& run : runs) {
        const long long spacing = std::llround(run.spacing / SameSpacing);
        const long long length = std::llround(run.length / SameLength);
        const double step = static_cast<double>(spacing) * SameSpacing;
        const double dash = static_cast<double>(length) * SameLength;
        const QPointF last = run.first + run.direction * (step * static_cast<double>(run.count - 1));
        addStroke(patterns[{spacing, length}], run.first - run.direction * (dash / 2),
            last + run.direction * (step / 2));
    }
    const double width = std::max(1.0, pen.widthF());
    for (const auto& [pattern, path] : patterns) {
        const double step = static_cast<double>(pattern.first) * SameSpacing;
        // A dash of no length is a dot of the round ends; Qt wants it a little longer.
        const double dash = std::max(static_cast<double>(pattern.second) * SameLength, 0.01);
        QPen dashed = pen;
        dashed.setDashPattern({dash / width, (step - dash) / width});
        dashed.setDashOffset(0);
        painter.setPen(dashed);
        painter.drawPath(path);
    }
}

} // namespace

void OpenVectorBatch(QPainter& painter)
{
    CVectorBatch& b = batch();
    b.open = &painter;
    b.openTransform = painter.transform();
}

void CloseVectorBatch()
{
    batch().open = nullptr;
}

namespace {

// Draws the shapes that wait, on the batch's painter under its transform.
void drawShapes(CVectorBatch& b, QPainter& painter)
{
    if (!shapesPending(b)) {
        return;
    }
    if (b.stroke) {
        // A path takes the brush too: none, so that only the pen draws.
        if (painter.brush().style() != Qt::NoBrush) {
            painter.setBrush(Qt::NoBrush);
        }
        if (b.dots.empty()) {
            if (painter.pen() != b.pen) {
                painter.setPen(b.pen);
            }
            painter.drawPath(b.path);
            b.path.clear();
        } else {
            drawDots(painter, b.pen, b.dots, b.path);
        }
    } else {
        // As FillDeviceRect leaves it: no pen and the colour's brush.
        if (painter.pen().style() != Qt::NoPen) {
            painter.setPen(Qt::NoPen);
        }
        const QBrush& brush = painter.brush();
        if (brush.style() != Qt::SolidPattern || brush.color() != b.colour || !brush.transform().isIdentity()) {
            painter.setBrush(b.colour);
        }
        painter.drawRects(b.rects.constData(), static_cast<int>(b.rects.size()));
        b.rects.clear();
    }
}

// Draws what waits: the shapes, then the glyphs, as they were drawn.
void flush(CVectorBatch& b, bool glyphsToo)
{
    QPainter& painter = *b.painter;
    const QTransform kept = painter.transform();
    if (kept != b.transform) {
        painter.setTransform(b.transform);
    }
    drawShapes(b, painter);
    if (glyphsToo && !b.glyphs.isEmpty()) {
        QGlyphRun run;
        run.setRawFont(b.font);
        run.setGlyphIndexes(b.glyphs);
        run.setPositions(b.positions);
        painter.setPen(b.textColour);
        painter.drawGlyphRun(QPointF(0, 0), run);
        b.glyphs.clear();
        b.positions.clear();
        b.inks.clear();
        b.font = QRawFont();
    }
    if (kept != b.transform) {
        painter.setTransform(kept);
    }
    if (b.glyphs.isEmpty()) {
        b.painter = nullptr;
    }
}

} // namespace

void FlushVectorBatch()
{
    CVectorBatch& b = batch();
    if (pending(b)) {
        flush(b, true);
    }
}

void FlushVectorBatchOf(const QPainter& painter)
{
    CVectorBatch& b = batch();
    if (b.painter == &painter) {
        flush(b, true);
    }
}

bool BatchVectorFill(QPainter& painter, const QRect& rect, const QColor& colour)
{
    CVectorBatch& b = batch();
    if (!canBatch(b, painter)) {
        return false;
    }
    if (pending(b) && touchesGlyphs(b, rect)) {
        FlushVectorBatch();
    }
    if (pending(b) && shapesPending(b) && (b.stroke || b.colour != colour)) {
        // The glyphs may keep waiting: this fill touches none of them.
        flush(b, false);
    }
    if (!pending(b)) {
        b.painter = &painter;
        b.transform = b.openTransform;
    }
    if (!shapesPending(b)) {
        b.stroke = false;
        b.colour = colour;
    }
    b.rects.append(rect);
    return true;
}

bool BatchVectorStroke(QPainter& painter, const QPen& pen, const std::vector<QPointF>& path)
{
    CVectorBatch& b = batch();
    if (path.empty() || !canBatch(b, painter)) {
        return false;
    }
    if (pending(b) && (!b.glyphs.isEmpty() || !b.stroke || b.pen != pen)) {
        FlushVectorBatch();
    }
    if (!pending(b)) {
        b.painter = &painter;
        b.transform = b.openTransform;
        b.stroke = true;
        b.pen = pen;
    }
    if (pen.capStyle() == Qt::RoundCap && path.size() == 2 &&
        std::hypot(path[1].x() - path[0].x(), path[1].y() - path[0].y()) <= DotLength) {
        b.dots.push_back({path[0], path[1]});
        return true;
    }
    b.path.moveTo(path.front());
    bool moved = false;
    for (std::size_t i = 1; i < path.size(); ++i) {
        moved = moved || path[i] != path.front();
        b.path.lineTo(path[i]);
    }
    if (!moved) {
        // A dot (see addStroke).
        b.path.lineTo(path.front() + QPointF(1e-7, 0));
    }
    return true;
}

bool BatchVectorGlyphs(QPainter& painter, const QPointF& origin, const QGlyphRun& run, const QColor& colour)
{
    CVectorBatch& b = batch();
    if (!canBatch(b, painter)) {
        return false;
    }
    const QRawFont font = run.rawFont();
    if (!b.glyphs.isEmpty() &&
        (b.font != font || b.textColour != colour || b.glyphs.size() >= GlyphsInABatch)) {
        FlushVectorBatch();
    }
    if (!pending(b)) {
        b.painter = &painter;
        b.transform = b.openTransform;
        b.stroke = false;
    }
    if (b.glyphs.isEmpty()) {
        b.font = font;
        b.textColour = colour;
    }
    const QList<quint32> indexes = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
        const QPointF at = origin + positions[i];
        b.glyphs.append(indexes[i]);
        b.positions.append(at);
        // A smoothing reader may ink a pixel beyond the outline's box.
        const QRectF box = font.boundingRect(indexes[i]);
        if (!box.isEmpty()) {
            b.inks.append(box.translated(at).adjusted(-1, -1, 1, 1));
        }
    }
    return true;
}

} // namespace WinGdi

