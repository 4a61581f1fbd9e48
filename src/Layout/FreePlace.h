#pragma once
// Free places on a page: where a rectangle of a given size lies inside a room
// and off rectangles already taken, for blocks placed without a place of
// their own (a checkmark group made by a click, blocks pasted with nothing
// selected).
#include "kv/Geometry.h"

#include <vector>

// The top of the first free stretch of the column [left, left + width) at or
// below from (at or above it when below is false, the nearest first) where
// height fits between room's top and bottom and no taken rectangle lies; false
// when there is none. Sorting the column's spans keeps it n log n.
bool FreeTopInColumn(const KV::CRect& room, int left, int width, int height, int from, bool below,
    const std::vector<KV::CRect>& taken, int& top);
