// The anchor block.
#include "Form/Blocks/AnchorBlock.h"

#include "Form/Layout.h"
#include "Shared/UndoStack/UndoStack.h"

#include "kv/Errors.h"

#include <cstdint>

namespace {

const KV::CError ErrAnchorLineTooWide("ERR_VM_ANCHOR_LINE_TOO_WIDE");
const KV::CError ErrAnchorBadStyle("ERR_VM_ANCHOR_BAD_STYLE");

constexpr int AnchorVersion = 2;

} // namespace

CAnchorBlock::CAnchorBlock(ILayout* layout)
    : CStaticBaseBlock(layout, BT_Anchor),
      markSize(GetLayout()->MetricToDots(500)),
      thickness(GetLayout()->MetricToDots(50))
{
}

// Common path of the three setters. The event copies the attributes when it is constructed, so it
// must be added before change() runs; afterwards it would hold the new values and undo nothing.
// Without an undo stack the change still happens and is announced, but is not recorded.
template <class TChange>
void CAnchorBlock::changeAttribute(TChange change)
{
    NotifyBeforeChange();
    if (IUndoStack* stack = GetUndoStack()) {
        CUndoGroupGuard group(stack);
        AddUndoEvent(new CAnchorAttributesChangeUndoEvent(this), group);
    }
    change();
    NotifyAfterChange();
}

// A style with no drawing, or a corner line as wide as its mark, is refused
// with a checked error: stored, it would fail at every repaint.
void CAnchorBlock::SetAnchorStyle(int style)
{
    if (style != AS_Filled && style != AS_CornerMark) {
        KV::GenerateCheck(ErrAnchorBadStyle);
    }
    // Thickness matters to the corner mark alone, so a filled anchor may hold a value of markSize
    // or more; it is tested here, when the style switches. With a mark of 100, a thickness of 99
    // passes and 100 is refused.
    if (style == AS_CornerMark && thickness >= markSize) {
        KV::GenerateCheck(ErrAnchorLineTooWide);
    }
    if (style != anchorStyle) {
        changeAttribute([&] { anchorStyle = style; });
    }
}

// Changes the number only and leaves the block's rectangle as it is; ResizeMark is the call that
// keeps the two in step.
void CAnchorBlock::SetMarkSize(int size)
{
    KV_ASSERT(size > 0);
    if (anchorStyle == AS_CornerMark && thickness >= size) {
        KV::GenerateCheck(ErrAnchorLineTooWide);
    }
    if (size != markSize) {
        changeAttribute([&] { markSize = size; });
    }
}

void CAnchorBlock::SetThickness(int value)
{
    if (anchorStyle == AS_CornerMark && value >= markSize) {
        KV::GenerateCheck(ErrAnchorLineTooWide);
    }
    if (value != thickness) {
        changeAttribute([&] { thickness = value; });
    }
}

// Picks the page quadrant that holds the block's centre. On a page 1000 wide, a block from 100 to
// 300 has its centre at 200, below 500, and counts as left; a centre exactly on the middle counts
// as right or bottom.
int CAnchorBlock::GetFixedCorner() const
{
    const KV::CSize page = GetLayout()->GetSize();
    const KV::CRect r = GetBoundingRect();
    const bool left = (r.left + r.right) / 2 < page.cx / 2;
    const bool top = (r.top + r.bottom) / 2 < page.cy / 2;
    if (left) {
        return top ? AC_TopLeft : AC_BottomLeft;
    }
    return top ? AC_TopRight : AC_BottomRight;
}

// The mark is inset by half its size from the block's top left corner. With markSize 100 and a
// block starting at 0, it spans 50 to 150.
KV::CRect CAnchorBlock::GetMarkRect() const
{
    const KV::CRect r = GetBoundingRect();
    const int half = markSize / 2;
    return KV::CRect(r.left + half, r.top + half, r.left + half + markSize, r.top + half + markSize);
}

// Resizes the mark so that its corner from GetFixedCorner stays in place. Example for the top
// right corner: a mark of 100 at 50 to 150 shrinks to 60, giving 50 to 110; shifting by 40 gives
// 90 to 150, and widening by 30 makes the block 60 to 180.
void CAnchorBlock::ResizeMark(int size)
{
    if (size == markSize) {
        return;
    }
    // Taken before SetMarkSize, because GetMarkRect computes with the current markSize.
    const KV::CRect mark = GetMarkRect();
    KV::CRect rect(mark.left, mark.top, mark.left + size, mark.top + size);
    switch (GetFixedCorner()) {
    case AC_TopRight:
        rect.OffsetRect(mark.right - rect.right, 0);
        break;
    case AC_BottomRight:
        rect.OffsetRect(mark.right - rect.right, mark.bottom - rect.bottom);
        break;
    case AC_BottomLeft:
        rect.OffsetRect(0, mark.bottom - rect.bottom);
        break;
    default:
        break;
    }
    // Turns the mark back into a block rectangle, the reverse of the inset in GetMarkRect.
    rect.InflateRect(size / 2, size / 2);

    // Groups the attribute change and the rectangle change into one undo step.
    CUndoGroupGuard group(GetUndoStack());
    SetMarkSize(size);
    const KV::CSize minimum = GetMinSize();
    KV_ASSERT(minimum.cx >= 0 && minimum.cy >= 0);
    // Extra room is added at the right and bottom only: GetMarkRect measures from the left and
    // top, so the mark does not move.
    if (rect.Width() < minimum.cx) {
        rect.right = rect.left + minimum.cx;
    }
    if (rect.Height() < minimum.cy) {
        rect.bottom = rect.top + minimum.cy;
    }
    SetRegionRect(rect);
}

KV::CSize CAnchorBlock::GetMinSize() const
{
    return KV::CSize(GetBlockSide(), GetBlockSide());
}

void CAnchorBlock::CopyAttributesFrom(IBlock* family)
{
    if (family == nullptr) {
        return;
    }
    auto* source = KV::CheckCast<IAnchorBlock>(family);
    // Goes through ResizeMark rather than SetMarkSize so that this block's rectangle follows the
    // copied size.
    ResizeMark(source->GetMarkSize());
    SetAnchorStyle(source->GetAnchorStyle());
    SetThickness(source->GetThickness());
}

// Stored versions:
//   2  static block part, mark size, style, thickness
//   1  block part without the static part's version, then as version 2
//   0  as version 1; the block's rectangle was the mark itself, so it is
//      widened by half a mark size on every side
void CAnchorBlock::Serialize(KV::CArchive& archive)
{
    const int version = archive.SerializeVersion(AnchorVersion);
    if (archive.IsStoring()) {
        KV_ASSERT(version == AnchorVersion);
        CStaticBaseBlock::Serialize(archive);
        archive << static_cast<std::int32_t>(markSize);
        archive.WriteSmallValue(anchorStyle);
        archive << static_cast<std::int32_t>(thickness);
        return;
    }
    if (version >= 2) {
        CStaticBaseBlock::Serialize(archive);
    } else {
        CBaseBlock::Serialize(archive);
    }
    // Read into locals first, so the anchor's own attributes stay unchanged when the check below
    // rejects the archive.
    std::int32_t size = 0;
    std::int32_t strips = 0;
    archive >> size;
    const int style = archive.ReadSmallValue();
    archive >> strips;
    // A mark without area is damage: nothing could size or draw the anchor; so
    // is a style the anchor has no drawing for, and a corner line that is not
    // narrower than its mark.
    if (size <= 0 || (style != AS_Filled && style != AS_CornerMark) || (style == AS_CornerMark && strips >= size)) {
        archive.ThrowBadArchive();
    }
    // Assigned directly, not through the setters, so loading these values records no undo event
    // and sends no change notification.
    markSize = size;
    anchorStyle = style;
    thickness = strips;
    // Needs markSize already loaded. A stored rectangle from 200 to 300 with a mark of 100 becomes
    // 150 to 350, in which GetMarkRect again finds 200 to 300.
    if (version == 0) {
        KV::CRect rect = GetBoundingRect();
        rect.InflateRect(markSize / 2, markSize / 2);
        SetRegionRect(rect);
    }
}

// Copies all three attributes whichever one is about to change, so the oldest event of a run is
// enough to take back the whole run.
CAnchorAttributesChangeUndoEvent::CAnchorAttributesChangeUndoEvent(CAnchorBlock* block)
    : block(block), anchorStyle(AS_Filled), thickness(0), markSize(0)
{
    KV_ASSERT(block != nullptr);
    anchorStyle = block->anchorStyle;
    thickness = block->thickness;
    markSize = block->markSize;
}

// Restores through the setters, so listeners are told and, with an undo stack, each value that
// differs records a snapshot of its own. The rectangle is not touched here.
void CAnchorAttributesChangeUndoEvent::Apply()
{
    block->SetAnchorStyle(anchorStyle);
    block->SetThickness(thickness);
    block->SetMarkSize(markSize);
}

bool CAnchorAttributesChangeUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CAnchorAttributesChangeUndoEvent::block);
}
