// The overlays of windows: what is drawn on a window outside its paint handler.
#include "GdiPrivate.h"
#include "GdiQt.h"

#include <deque>
#include <list>
#include <map>
#include <unordered_map>
#include <vector>

namespace {

// A recorded primitive (picture), or an inverting one as its pixels (fills
// in mode).
struct COverlayItem {
    std::unique_ptr<QPicture> picture;
    std::vector<WinGdi::COverlayFill> fills;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    QByteArray key;
    bool toggle = false;
};

struct CPictureKeyHash {
    size_t operator()(const QByteArray& key) const { return qHash(key); }
};

// A window's overlay in drawing order. A drag's feedback puts one primitive
// per moved block here and takes each away again at the next step: the
// inverted primitives are found by their bytes through the index, so that
// neither costs a walk over the others.
struct COverlay {
    std::list<COverlayItem> items;
    std::unordered_map<QByteArray, std::deque<std::list<COverlayItem>::iterator>, CPictureKeyHash> inverted;
};

std::map<HWND, COverlay>& overlays()
{
    static auto* items = new std::map<HWND, COverlay>();
    return *items;
}

} // namespace

namespace {

// The key of a primitive's pixels: a recording's bytes, or the mode, colours
// and spans of its fills. The first byte keeps the two kinds apart.
QByteArray pixelsKey(const std::vector<WinGdi::COverlayFill>& fills, QPainter::CompositionMode mode)
{
    // Sized once: a long dotted outline has a span for every dot.
    std::size_t size = 1 + sizeof(int);
    for (const WinGdi::COverlayFill& fill : fills) {
        size += sizeof fill.colour + sizeof(std::size_t) + fill.pixels.Spans().size() * 3 * sizeof(int);
    }
    QByteArray key;
    key.reserve(static_cast<qsizetype>(size));
    key.append('S');
    const auto append = [&key](const void* data, std::size_t size) {
        key.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    };
    const int modeValue = static_cast<int>(mode);
    append(&modeValue, sizeof modeValue);
    for (const WinGdi::COverlayFill& fill : fills) {
        const std::vector<WinGdi::CSpan>& spans = fill.pixels.Spans();
        const std::size_t count = spans.size();
        append(&fill.colour, sizeof fill.colour);
        append(&count, sizeof count);
        for (const WinGdi::CSpan& span : spans) {
            const int values[3] = {span.y, span.x0, span.x1};
            append(values, sizeof values);
        }
    }
    return key;
}

void addItem(HWND window, COverlayItem item, const QRect& touched)
{
    // A pixel around what the primitive said, for the pen's rounding.
    const QRect area = touched.isEmpty() ? QRect() : touched.adjusted(-1, -1, 1, 1);
    COverlay& overlay = overlays()[window];
    bool removed = false;
    if (item.toggle) {
        // Inverting the same pixels again gives back what was there: the
        // primitive leaves the overlay.
        const auto found = overlay.inverted.find(item.key);
        if (found != overlay.inverted.end()) {
            overlay.items.erase(found->second.front());
            found->second.pop_front();
            if (found->second.empty()) {
                overlay.inverted.erase(found);
            }
            removed = true;
        }
    }
    if (!removed) {
        const bool toggle = item.toggle;
        QByteArray key = item.key;
        overlay.items.push_back(std::move(item));
        if (toggle) {
            overlay.inverted[std::move(key)].push_back(std::prev(overlay.items.end()));
        }
    }
    if (overlay.items.empty()) {
        overlays().erase(window);
    }
    WinGdi::NotifyOverlayChanged(window, area);
}

} // namespace

namespace WinGdi {

void AddOverlayItem(HWND window, std::unique_ptr<QPicture> picture, bool toggle, const QRect& touched)
{
    if (window == nullptr || !picture || picture->size() == 0) {
        return;
    }
    COverlayItem item;
    item.key = QByteArray(1, 'P');
    item.key.append(picture->data(), static_cast<qsizetype>(picture->size()));
    item.picture = std::move(picture);
    item.toggle = toggle;
    addItem(window, std::move(item), touched);
}

void AddOverlayPixels(HWND window, std::vector<COverlayFill> fills, QPainter::CompositionMode mode, const QRect& area)
{
    std::erase_if(fills, [](const COverlayFill& fill) { return fill.pixels.IsEmpty(); });
    if (window == nullptr || fills.empty()) {
        return;
    }
    COverlayItem item;
    item.key = pixelsKey(fills, mode);
    item.fills = std::move(fills);
    item.mode = mode;
    item.toggle = true;
    addItem(window, std::move(item), area);
}

} // namespace WinGdi

namespace WinQt {

void PaintWindowOverlay(HWND window, QPainter& painter)
{
    auto found = overlays().find(window);
    if (found == overlays().end()) {
        return;
    }
    std::list<COverlayItem>& items = found->second.items;
    for (const COverlayItem& item : items) {
        painter.save();
        if (item.picture) {
            item.picture->play(&painter);
        } else {
            for (const WinGdi::COverlayFill& fill : item.fills) {
                WinGdi::FillPixels(painter, fill.pixels, fill.colour, item.mode);
            }
        }
        painter.restore();
    }
    // What was drawn without inverting is shown once.
    items.remove_if([](const COverlayItem& item) { return !item.toggle; });
    if (items.empty()) {
        overlays().erase(found);
    }
}

bool HasWindowOverlay(HWND window)
{
    return overlays().count(window) != 0;
}

void DiscardWindowOverlay(HWND window)
{
    overlays().erase(window);
}

} // namespace WinQt
