#include "Layout/FreePlace.h"

#include <algorithm>
#include <utility>

bool FreeTopInColumn(const KV::CRect& room, int left, int width, int height, int from, bool below,
    const std::vector<KV::CRect>& taken, int& top)
{
    std::vector<std::pair<int, int>> spans;
    for (const KV::CRect& rect : taken) {
        if (rect.left < left + width && rect.right > left) {
            spans.emplace_back(rect.top, rect.bottom);
        }
    }
    std::sort(spans.begin(), spans.end());
    // The free stretches between the merged spans, top to bottom.
    std::vector<std::pair<int, int>> gaps;
    int free = room.top;
    for (const auto& [spanTop, spanBottom] : spans) {
        if (spanTop > free) {
            gaps.emplace_back(free, std::min(spanTop, room.bottom));
        }
        free = std::max(free, spanBottom);
    }
    gaps.emplace_back(free, room.bottom);
    bool found = false;
    for (const auto& [gapTop, gapBottom] : gaps) {
        if (below) {
            const int at = std::max(gapTop, from);
            if (at + height <= gapBottom) {
                top = at;
                return true;
            }
        } else {
            const int at = std::min(gapBottom - height, from);
            if (at >= gapTop && at + height <= gapBottom) {
                top = at;
                found = true; // a later stretch lies nearer above from
            }
        }
    }
    return found;
}
