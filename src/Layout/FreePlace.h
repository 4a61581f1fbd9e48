#pragma once
// Free places on a page: where a rectangle of a given size lies inside a room
// and off rectangles already taken, for blocks placed without a place of
// their own (a checkmark group made by a click, blocks pasted with nothing
// selected).
#include "kv/Geometry.h"

#include <unordered_set>
#include <vector>

class IBlock;
class IBlocks;

// The rectangles of the blocks that a block placed without a place of its own
// must stay off: of a frame or a group box only its lines, as blocks may lie
// inside them; align rulers and blocks groups take no room of their own, nor
// do the skipped blocks (those being placed), when given.
std::vector<KV::CRect> TakenRects(IBlocks* blocks, const std::unordered_set<IBlock*>* skipped = nullptr);

// The top of the first free stretch of the column [left, left + width) at or
// below from (at or above it when below is false, the nearest first) where
// height fits between room's top and bottom and no taken rectangle lies; false
// when there is none. Sorting the column's spans keeps it n log n.
bool FreeTopInColumn(const KV::CRect& room, int left, int width, int height, int from, bool below,
    const std::vector<KV::CRect>& taken, int& top);

// The first free stretch of the column [left, left + width) at or below from
// that is at least height high: top is from or the stretch's top, whichever is
// lower, bottom the stretch's end (the next taken rectangle or room's bottom);
// false when there is none.
bool FreeStretchBelow(const KV::CRect& room, int left, int width, int height, int from,
    const std::vector<KV::CRect>& taken, int& top, int& bottom);

// The top-left corner nearest wanted where a rectangle of the size lies in
// room off the taken rectangles: in the column under wanted (below it, then
// above it), then at room's left and right edges; false when there is none.
bool FreeCornerFor(const KV::CRect& room, const KV::CSize& size, const KV::CPoint& wanted,
    const std::vector<KV::CRect>& taken, KV::CPoint& corner);
