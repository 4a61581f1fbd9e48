// Runs of shapes of one state on a vector surface (a printer, Qt's PDF
// writer): strokes of one pen and rectangle fills of one colour drawn by
// consecutive primitives go out as one path, drawn when the state changes or
// before any other drawing. A printed page's dotted borders and field fills
// otherwise carry a stroke or a fill, with its state, for every dot and cell.
#include "GdiPrivate.h"

#include <QPainterPath>

namespace WinGdi {

namespace {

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
    QList<QRect> rects;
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

void FlushVectorBatch()
{
    CVectorBatch& b = batch();
    if (!pending(b)) {
        return;
    }
    QPainter& painter = *b.painter;
    b.painter = nullptr;
    const QTransform kept = painter.transform();
    if (kept != b.transform) {
        painter.setTransform(b.transform);
    }
    if (b.stroke) {
        // A path takes the brush too: none, so that only the pen draws.
        if (painter.brush().style() != Qt::NoBrush) {
            painter.setBrush(Qt::NoBrush);
        }
        if (painter.pen() != b.pen) {
            painter.setPen(b.pen);
        }
        painter.drawPath(b.path);
        b.path.clear();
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
    if (kept != b.transform) {
        painter.setTransform(kept);
    }
}

bool BatchVectorFill(QPainter& painter, const QRect& rect, const QColor& colour)
{
    CVectorBatch& b = batch();
    if (!canBatch(b, painter)) {
        return false;
    }
    if (pending(b) && (b.stroke || b.colour != colour)) {
        FlushVectorBatch();
    }
    if (!pending(b)) {
        b.painter = &painter;
        b.transform = b.openTransform;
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
    if (pending(b) && (!b.stroke || b.pen != pen)) {
        FlushVectorBatch();
    }
    if (!pending(b)) {
        b.painter = &painter;
        b.transform = b.openTransform;
        b.stroke = true;
        b.pen = pen;
    }
    b.path.moveTo(path.front());
    bool moved = false;
    for (std::size_t i = 1; i < path.size(); ++i) {
        moved = moved || path[i] != path.front();
        b.path.lineTo(path[i]);
    }
    if (!moved) {
        // A dot: a path drops a line to the point it stands on, and a move
        // alone draws nothing. A line a ten-millionth of a pixel long draws
        // the pen's round ends where the single stroke drew them.
        b.path.lineTo(path.front() + QPointF(1e-7, 0));
    }
    return true;
}

} // namespace WinGdi
