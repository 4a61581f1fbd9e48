/*
 * Finds room for a new rectangle among the blocks already placed. TakenRects turns a block list
 * into obstacle rectangles, and the searches take that list as plain data. FreeCornerFor tries a
 * few columns, each through FreeTopInColumn, which scans the column's free stretches downward or
 * upward from a height. Output parameters are written only when a search succeeds.
 */
#include "Layout/FreePlace.h"

#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "kv/Errors.h"

#include <algorithm>
#include <utility>

namespace {

// The free stretches [top, bottom) of the column between the taken spans in
// it, top to bottom, inside room's top and bottom.
std::vector<std::pair<int, int>> freeStretches(const KV::CRect& room, int left, int width,
    const std::vector<KV::CRect>& taken)
{
    std::vector<std::pair<int, int>> spans;
    for (const KV::CRect& rect : taken) {
        // Edges that merely touch do not collide: for a column 10 to 30, a rectangle starting at
        // 30 is ignored.
        if (rect.left < left + width && rect.right > left) {
            spans.emplace_back(rect.top, rect.bottom);
        }
    }
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> gaps;
    int free = room.top;
    for (const auto& [spanTop, spanBottom] : spans) {
        if (spanTop > free) {
            gaps.emplace_back(free, std::min(spanTop, static_cast<int>(room.bottom)));
        }
        // The maximum matters for nested spans: after 10-50, a span 20-30 must not pull free back
        // to 30.
        free = std::max(free, spanBottom);
    }
    // This last stretch can be empty or inverted when spans reach the room's bottom; callers drop
    // it through their height test.
    gaps.emplace_back(free, room.bottom);
    return gaps;
}

} // namespace

std::vector<KV::CRect> TakenRects(IBlocks* blocks, const std::unordered_set<IBlock*>* skipped)
{
    std::vector<KV::CRect> taken;
    for (int i = 0, count = blocks->GetCount(); i < count; ++i) {
        IBlock* block = blocks->GetAt(i);
        const int kind = block->GetBlockType();
        if ((skipped != nullptr && skipped->count(block) != 0) || kind == BT_AlignRuler || kind == BT_BlocksGroup) {
            continue;
        }
        // Frames and groups block only their lines, so the space inside them stays free.
        KV::CArray<KV::CRect> lines;
        if (kind == BT_Frame) {
            KV::CheckCast<CFrameBlock>(block)->GetLineRects(lines);
        } else if (kind == BT_Group) {
            KV::CheckCast<CGroupBlock>(block)->GetLineRects(lines);
        } else {
            lines.Add(KV::CheckCast<CShellBlock>(block)->GetBoundingRect());
        }
        for (const KV::CRect& rect : lines) {
            // An empty rectangle covers nothing, yet it would still split a free stretch in two.
            if (rect.left < rect.right && rect.top < rect.bottom) {
                taken.push_back(rect);
            }
        }
    }
    return taken;
}

bool FreeTopInColumn(const KV::CRect& room, int left, int width, int height, int from, bool below,
    const std::vector<KV::CRect>& taken, int& top)
{
    if (below) {
        int bottom = 0;
        return FreeStretchBelow(room, left, width, height, from, taken, top, bottom);
    }
    bool found = false;
    for (const auto& [gapTop, gapBottom] : freeStretches(room, left, width, taken)) {
        // The lowest top not below from: in stretch 0-100 with height 30, from 90 gives 70 and
        // from 50 gives 50.
        const int at = std::min(gapBottom - height, from);
        if (at >= gapTop && at + height <= gapBottom) {
            top = at;
            found = true; // a later stretch lies nearer above from
        }
    }
    return found;
}

bool FreeStretchBelow(const KV::CRect& room, int left, int width, int height, int from,
    const std::vector<KV::CRect>& taken, int& top, int& bottom)
{
    for (const auto& [gapTop, gapBottom] : freeStretches(room, left, width, taken)) {
        const int at = std::max(gapTop, from);
        if (at + height <= gapBottom) {
            top = at;
            bottom = gapBottom;
            return true;
        }
    }
    return false;
}

bool FreeCornerFor(const KV::CRect& room, const KV::CSize& size, const KV::CPoint& wanted,
    const std::vector<KV::CRect>& taken, KV::CPoint& corner)
{
    // Besides rejecting hopeless sizes, this keeps each clamp's lower bound from exceeding its
    // upper one.
    if (size.cx > room.Width() || size.cy > room.Height()) {
        return false;
    }
    const int wantedLeft = std::clamp<int>(wanted.x, room.left, room.right - size.cx);
    const int wantedTop = std::clamp<int>(wanted.y, room.top, room.bottom - size.cy);
    // Column order outranks distance: a far place in the wanted column wins over a near one at the
    // room's edges.
    for (const int left : {wantedLeft, static_cast<int>(room.left), static_cast<int>(room.right - size.cx)}) {
        for (const bool below : {true, false}) {
            int top = 0;
            if (FreeTopInColumn(room, left, size.cx, size.cy, wantedTop, below, taken, top)) {
                corner = KV::CPoint(left, top);
                return true;
            }
        }
    }
    return false;
}
