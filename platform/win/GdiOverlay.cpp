// The overlays of windows: what is drawn on a window outside its paint handler.
#include "GdiPrivate.h"
#include "GdiQt.h"

#include <map>

namespace {

struct COverlayItem {
    std::unique_ptr<QPicture> picture;
    QByteArray key;
    bool toggle = false;
};

std::map<HWND, std::vector<COverlayItem>>& overlays()
{
    static auto* items = new std::map<HWND, std::vector<COverlayItem>>();
    return *items;
}

} // namespace

namespace WinGdi {

void AddOverlayItem(HWND window, std::unique_ptr<QPicture> picture, bool toggle)
{
    if (window == nullptr || !picture || picture->size() == 0) {
        return;
    }
    std::vector<COverlayItem>& items = overlays()[window];
    QByteArray key(picture->data(), static_cast<qsizetype>(picture->size()));
    bool removed = false;
    if (toggle) {
        // Inverting the same pixels again gives back what was there: the
        // primitive leaves the overlay.
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (it->toggle && it->key == key) {
                items.erase(it);
                removed = true;
                break;
            }
        }
    }
    if (!removed) {
        items.push_back(COverlayItem{std::move(picture), std::move(key), toggle});
    }
    if (items.empty()) {
        overlays().erase(window);
    }
    NotifyOverlayChanged(window);
}

} // namespace WinGdi

namespace WinQt {

void PaintWindowOverlay(HWND window, QPainter& painter)
{
    auto found = overlays().find(window);
    if (found == overlays().end()) {
        return;
    }
    std::vector<COverlayItem>& items = found->second;
    for (const COverlayItem& item : items) {
        painter.save();
        item.picture->play(&painter);
        painter.restore();
    }
    // What was drawn without inverting is shown once.
    std::erase_if(items, [](const COverlayItem& item) { return !item.toggle; });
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
