// The checkmark block's geometry: box and caption inside the block, the sizes
// the block needs, resizing around a caption, and the hint font fitted to the
// box. Half(x) below is x / 2 truncated toward zero, as C++ divides.
#include "Form/Blocks/CheckmarkBlock.h"

#include "Form/Blocks/HintFont.h"
#include "Form/Blocks/TextDrawerServices.h"
#include "Form/Layout.h"
#include "Shared/KelvraExt.h"
#include "Shared/UndoStack/UndoStack.h"

#include "kv/Errors.h"

#include <algorithm>

using KV::CPoint;
using KV::CRect;
using KV::CSize;

namespace {

// Rounds toward zero, so negative differences move up rather than down: half(-7) is -3. A shift
// would give -4 and move boxes that stand above or left of the origin.
int half(int value)
{
    return value / 2;
}

} // namespace

// Decides whether the box counts twice in the sizes and is set in by one box in the placing. A
// block without a parent counts as outside a table.
bool CCheckmarkBlock::isInTable() const
{
    const IBlock* parent = GetParentBlock();
    return parent != nullptr && parent->GetBlockType() == BT_Table;
}

// In a table cell the box stands one box further in from the block's edge.
void CCheckmarkBlock::GetBoxAndCaptionRects(CRect& box, CRect& caption) const
{
    const CRect bounds = GetBoundingRect();
    // An empty block returns before either output is written, so the caller keeps whatever it
    // passed in. The unknown position below does the same, which is why the results are collected
    // in locals first.
    if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) {
        return;
    }
    KV_ASSERT(boxSize.cx > 0 && boxSize.cy > 0);
    const int w = boxSize.cx;
    const int h = boxSize.cy;
    const int inTable = isInTable() ? 1 : 0;
    // The two terms are halved separately, which can differ by one unit from halving their
    // difference: an edge sum of 100 and a height of 47 give 50 - 23 = 27, not 26.
    const int y = half(bounds.top + bounds.bottom) - half(h);
    const int x = half(bounds.left + bounds.right) - half(w);
    CRect newBox;
    CRect area = bounds;
    switch (boxPosition) {
    // With a block from 0 to 400, a box 47 wide and a gap of 31, the box takes 0 to 47 and the
    // caption starts at 78; in a table cell they become 47 to 94 and 125. The clamp to the far
    // edge leaves a narrow block an empty caption area instead of an inverted one. The box itself
    // is not clamped and may reach past the block.
    case CBP_Left:
        newBox = CRect(bounds.left + inTable * w, y, bounds.left + (inTable + 1) * w, y + h);
        area.left = std::min(newBox.right + gap, area.right);
        break;
    case CBP_Right:
        newBox = CRect(bounds.right - (inTable + 1) * w, y, bounds.right - inTable * w, y + h);
        area.right = std::max(newBox.left - gap, area.left);
        break;
    case CBP_Top:
        newBox = CRect(x, bounds.top + inTable * h, x + w, bounds.top + (inTable + 1) * h);
        area.top = std::min(newBox.bottom + gap, area.bottom);
        break;
    case CBP_Bottom:
        newBox = CRect(x, bounds.bottom - (inTable + 1) * h, x + w, bounds.bottom - inTable * h);
        area.bottom = std::max(newBox.top - gap, area.top);
        break;
    default:
        KV_INTERNAL_ERROR();
        return;
    }
    box = newBox;
    caption = area;
}

// Takes the position as a parameter so that SetBoxPositionWithLayout can measure one that is not
// stored yet. Lengths add up along the box-caption axis and the larger one counts across it. A 200
// by 40 caption with a 47 by 47 box and a gap of 31 needs 278 by 47 beside the box, or 200 by 118
// below it; in a table cell 325 by 47 or 200 by 165.
CSize CCheckmarkBlock::sizeForCaption(int position, const CSize& captionSize) const
{
    KV_ASSERT(captionSize.cx >= 0 && captionSize.cy >= 0);
    const int boxes = tableBoxCount();
    switch (position) {
    case CBP_Left:
    case CBP_Right:
        return CSize(boxes * boxSize.cx + captionSize.cx + gap, std::max(boxSize.cy, captionSize.cy));
    case CBP_Top:
    case CBP_Bottom:
        return CSize(std::max(boxSize.cx, captionSize.cx), captionSize.cy + boxes * boxSize.cy + gap);
    default:
        KV_INTERNAL_ERROR();
        return CSize(0, 0);
    }
}

CSize CCheckmarkBlock::GetSizeForCaption(const CSize& captionSize) const
{
    return sizeForCaption(boxPosition, captionSize);
}

// The gap counts even without a caption: box 47 and gap 31 give 78 by 47 for a box on the left.
CSize CCheckmarkBlock::GetMinSize() const
{
    return GetSizeForCaption(CSize(0, 0));
}

CSize CCheckmarkBlock::GetMinSizeForContent() const
{
    return GetSizeForCaption(GetCaptionExtent());
}

CSize CCheckmarkBlock::GetCaptionExtent() const
{
    const ILayout* page = GetLayout();
    const CSize pageSize = page->GetSize();
    CRegion rows;
    // Laying out in the page rectangle, not in the block's, keeps the extent independent of the
    // block's current size, so resizing from it does not feed back into the measurement.
    GetBlockTextDrawer().GetOccupiedRegion(
        GetFormatedText(), page->GetResolution(), RegionFromRect(CRect(0, 0, pageSize.cx, pageSize.cy)), rows);
    const CRect bounds = GetRegionBoundingRect(rows);
    return CSize(bounds.Width(), bounds.Height());
}

CRect CCheckmarkBlock::GetBoxRect() const
{
    CRect box;
    CRect caption;
    GetBoxAndCaptionRects(box, caption);
    return box;
}

CRect CCheckmarkBlock::GetCaptionRect() const
{
    CRect box;
    CRect caption;
    GetBoxAndCaptionRects(box, caption);
    return caption;
}

CRect CCheckmarkBlock::alignTowardBox(const CRect& rect, const CRect& area) const
{
    CRect aligned = rect;
    switch (boxPosition) {
    case CBP_Left: AlignRect(HA_Left, aligned, area, VA_Centered); break;
    case CBP_Right: AlignRect(HA_Right, aligned, area, VA_Centered); break;
    case CBP_Top: AlignRect(HA_Centered, aligned, area, VA_Top); break;
    case CBP_Bottom: AlignRect(HA_Centered, aligned, area, VA_Bottom); break;
    default: KV_INTERNAL_ERROR();
    }
    return aligned;
}

CRect CCheckmarkBlock::GetCaptionTextRect() const
{
    const CRect area = GetCaptionRect();
    const CSize extent = GetCaptionExtent();
    const CRect placed = alignTowardBox(CRect(area.left, area.top, area.left + extent.cx, area.top + extent.cy), area);
    CRect visible;
    // Clips to the whole block, not to the caption area, so a caption larger than the block is cut
    // at the block's edges.
    visible.IntersectRect(placed, GetBoundingRect());
    return visible;
}

// A box on the left or top gets negative coordinates because the rows stay at the origin. For rows
// of 200 by 40, box 47 and gap 31, a left box spans -78 to -31 and -3 to 44, and the content is
// 278 by 47.
void CCheckmarkBlock::GetContentRegion(CRegion& region) const
{
    const CSize extent = GetCaptionExtent();
    const CRect rows(0, 0, extent.cx, extent.cy);
    const int w = boxSize.cx;
    const int h = boxSize.cy;
    const int y = half(rows.top + rows.bottom - h);
    const int x = half(rows.left + rows.right - w);
    CRect box;
    switch (boxPosition) {
    case CBP_Left: box = CRect(rows.left - w - gap, y, rows.left - gap, y + h); break;
    case CBP_Right: box = CRect(rows.right + gap, y, rows.right + gap + w, y + h); break;
    case CBP_Top: box = CRect(x, rows.top - h - gap, x + w, rows.top - gap); break;
    case CBP_Bottom: box = CRect(x, rows.bottom + gap, x + w, rows.bottom + gap + h); break;
    default: KV_INTERNAL_ERROR(); return;
    }
    CRect content;
    const bool covers = content.UnionRect(rows, box);
    KV_ASSERT(covers);
    region = RegionFromRect(content);
}

CSize CCheckmarkBlock::GetContentExtent() const
{
    CRegion region;
    GetContentRegion(region);
    const CRect bounds = GetRegionBoundingRect(region);
    return CSize(bounds.Width(), bounds.Height());
}

void CCheckmarkBlock::FitToCaptionSize(const CSize& captionSize, bool keepBox)
{
    KV_ASSERT(captionSize.cx >= 0 && captionSize.cy >= 0);
    CRect box;
    CRect area;
    GetBoxAndCaptionRects(box, area);
    CRect target;
    // Keeping the box holds it in place and builds the new block around it; otherwise the block's
    // top-left corner stays. For a left box at 100 to 147 by 200 to 247 and a 200 by 40 caption,
    // the caption starts at (178, 203) and the block becomes 100 to 378 by 200 to 247.
    if (keepBox) {
        const int across = half(box.top + box.bottom - captionSize.cy);
        const int along = half(box.left + box.right - captionSize.cx);
        CPoint origin;
        switch (boxPosition) {
        case CBP_Left: origin = CPoint(box.right + gap, across); break;
        case CBP_Right: origin = CPoint(box.left - captionSize.cx - gap, across); break;
        case CBP_Top: origin = CPoint(along, box.bottom + gap); break;
        case CBP_Bottom: origin = CPoint(along, box.top - captionSize.cy - gap); break;
        default: KV_INTERNAL_ERROR(); return;
        }
        const CRect caption(origin.x, origin.y, origin.x + captionSize.cx, origin.y + captionSize.cy);
        target = box;
        // A caption without width or height adds nothing, so the block shrinks to the box alone,
        // without the gap.
        if (!caption.IsRectEmpty()) {
            target.UnionRect(box, caption);
        }
    } else {
        const CRect bounds = GetBoundingRect();
        const CSize size = GetSizeForCaption(captionSize);
        target = CRect(bounds.left, bounds.top, bounds.left + size.cx, bounds.top + size.cy);
    }
    GetLayout()->ClampRect(&target, CSize(0, 0));
    SetRegionRect(target);
}

void CCheckmarkBlock::SetBoxPositionWithLayout(int position)
{
    // Must be read before the position changes, since the caption area depends on it. A 278 by 47
    // block with its box on the left has a 200 by 47 area; moving the box to the top asks for 200
    // by 125.
    const CRect area = GetCaptionRect();
    const CSize size = sizeForCaption(position, CSize(area.Width(), area.Height()));
    const CRect bounds = GetBoundingRect();
    CRect target(bounds.left, bounds.top, bounds.left + size.cx, bounds.top + size.cy);
    AlignRect(HA_Centered, target, bounds, VA_Centered);
    GetLayout()->ClampRect(&target, CSize(0, 0));
    CUndoGroupGuard group(GetUndoStack());
    SetBoxPosition(position);
    SetRegionRect(target);
}

void CCheckmarkBlock::FitHintFont()
{
    if (!fitHintFont) {
        return;
    }
    const int resolution = GetLayout()->GetResolution();
    // The frame takes its line width on both sides: a box of 47 with a line of 5 leaves 37 units
    // for the hint.
    const int width = PageUnitsToPoints(boxSize.cx - 2 * lineWidth, resolution);
    const int height = PageUnitsToPoints(boxSize.cy - 2 * lineWidth, resolution);
    LOGFONTW log;
    MakeLogFontFromTextFormat(*hintFormat, GetFormatedText()->GetTextFormatValues(), log, nullptr, 1, 1);
    setHintFontSize(FitFontSizeToBox(log, width, height, hintFormat->GetFontSize()));
}
