/*
 * Gives a guide line its orientation, position and snapping range, and tells whether a block lies
 * on it. The position is worked out from the region at each call, so it follows the region without
 * being stored. Nearness depends on the current view's zoom, while alignment needs equal
 * coordinates.
 */
#include "Form/AlignRuler.h"

#include "Form/BlockServices.h"
#include "kv/Archive.h"
#include "kv/Errors.h"
#include "kv/Rational.h"

#include <cstdint>
#include <cstdlib>

CAlignRulerBlock::CAlignRulerBlock(ILayout* layout) : CInternalBaseBlock(layout, BT_AlignRuler)
{
}

void CAlignRulerBlock::SetOrientation(int value)
{
    KV_ASSERT(value == O_Horizontal || value == O_Vertical);
    orientation = value;
}

int CAlignRulerBlock::GetPosition() const
{
    const KV::CRect bounds = GetRegionBoundingRect(region);
    return orientation == O_Vertical ? bounds.left : bounds.top;
}

int CAlignRulerBlock::GetSnapDistance() const
{
    ICurrentPageView* view = GetCurrentPageView();
    if (view == nullptr) {
        return 0;
    }
    KV::CPoint halfSize;
    if (!view->GetHandleHalfSize(const_cast<CAlignRulerBlock*>(this), halfSize)) {
        return 0;
    }
    const int h = orientation == O_Vertical ? halfSize.x : halfSize.y;
    const KV::rational zoom = view->GetZoomRatio();
    // The 64-bit product is divided once, so rounding happens only at the end: h 3 and ratio 3/2
    // give 18 / 2 = 9.
    return KV::RoundedDiv(std::int64_t{2} * h * zoom.Numerator(), zoom.Denominator());
}

bool CAlignRulerBlock::IsNear(int a, int b) const
{
    // Widening keeps the subtraction from overflowing for coordinates at the ends of the int
    // range. With distance 0 only equal coordinates are near.
    return std::llabs(static_cast<long long>(a) - b) <= GetSnapDistance();
}

IBlock* CAlignRulerBlock::GetAlignedBlock(IBlock* block) const
{
    KV_ASSERT(block != nullptr);
    if (block->GetBlockType() == BT_AlignRuler || block->GetParentBlock() != nullptr) {
        return nullptr;
    }
    CRegion blockRegion;
    block->GetRegion(blockRegion);
    const KV::CRect bounds = GetRegionBoundingRect(blockRegion);
    const int position = GetPosition();
    const bool aligned = orientation == O_Vertical ? (position == bounds.left || position == bounds.right)
                                                   : (position == bounds.top || position == bounds.bottom);
    return aligned ? block : nullptr;
}

void CAlignRulerBlock::Serialize(KV::CArchive& archive)
{
    const int version = archive.SerializeVersion(2);
    if (version >= 2) {
        CInternalBaseBlock::Serialize(archive);
    } else {
        CBaseBlock::Serialize(archive);
    }
    if (archive.IsStoring()) {
        archive.WriteSmallValue(orientation);
        return;
    }
    const int stored = archive.ReadSmallValue();
    // Checked before it is assigned, so a bad archive can't leave an orientation outside the two
    // values.
    if (stored != O_Horizontal && stored != O_Vertical) {
        archive.ThrowBadArchive();
    }
    orientation = stored;
}
