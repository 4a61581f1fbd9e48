// The overlays of windows: what is drawn on a window outside its paint handler.
#include "GdiPrivate.h"
#include "GdiQt.h"

#include <deque>
#include <list>
#include <map>
#include <unordered_map>

namespace {

struct COverlayItem {
    std::unique_ptr<QPicture> picture;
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

namespace WinGdi {

void AddOverlayItem(HWND window, std::unique_ptr<QPicture> picture, bool toggle, const QRect& touched)
{
    if (window == nullptr || !picture || picture->size() == 0) {
        return;
    }
    // A pixel around what the primitive said, for the pen's rounding.
    const QRect area = touched.isEmpty() ? QRect() : touched.adjusted(-1, -1, 1, 1);
    COverlay& overlay = overlays()[window];
    QByteArray key(picture->data(), static_cast<qsizetype>(picture->size()));
    bool removed = false;
    if (toggle) {
        // Inverting the same pixels again gives back what was there: the
        // primitive leaves the overlay.
        const auto found = overlay.inverted.find(key);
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
        overlay.items.push_back(COverlayItem{std::move(picture), key, toggle});
        if (toggle) {
            overlay.inverted[std::move(key)].push_back(std::prev(overlay.items.end()));
        }
    }
    if (overlay.items.empty()) {
        overlays().erase(window);
    }
    NotifyOverlayChanged(window, area);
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
        item.picture->play(&painter);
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
