// The frame block.
#include "Form/Blocks/FrameBlock.h"

#include "Form/Layout.h"
#include "Form/XMLFormTools.h"

#include "kv/Errors.h"

#include <algorithm>

namespace {

// Combines block geometry, line format and background into one frame block and routes shared calls
// to the right base. The line width is stored in metric units and converted through the layout
// wherever page geometry is needed. Colour notifications from both parts arrive at one pair of
// handlers, which sort them by owner.
constexpr int FrameVersion = 3;

} // namespace

CFrameBlock::CFrameBlock(ILayout* layout)
    : CStaticBaseBlock(layout, BT_Frame), CLineFormatInfoImpl(layout), CBackground(layout, CK_Common)
{
}

KV::CSize CFrameBlock::GetMinSize() const
{
    // The floor of 12 is already in page units, so only the width is converted: a line of 5 units
    // gives 12 by 12, one of 20 gives 20 by 20.
    const int side = std::max(12, GetLayout()->MetricToDots(GetLineWidth()));
    return KV::CSize(side, side);
}

KV::CSize CFrameBlock::GetDefaultSize() const
{
    const ILayout* layout = GetLayout();
    return KV::CSize(layout->MetricToDots(3000), layout->MetricToDots(2000));
}

void CFrameBlock::CopyAttributesFrom(IBlock* family)
{
    if (family == nullptr) {
        return;
    }
    CopyLineFormatFrom(KV::CheckCast<CFrameBlock>(family));
}

void CFrameBlock::GetLineRects(KV::CArray<KV::CRect>& rects) const
{
    GetFrameLineRects(GetBoundingRect(), GetLayout()->MetricToDots(GetLineWidth()), rects);
}

KV::CUnicodeString CFrameBlock::GetXmlDescription(int resolution) const
{
    KV::CArray<KV::CRect> rects;
    GetLineRects(rects);
    // The call without arguments reaches the base overload, which this override would hide but for
    // the class's using-declaration.
    return GetXmlDescription() + XmlRectsElement(rects, resolution) + XmlLineFormatElement(GetLayout(), this);
}

bool CFrameBlock::isBackgroundColor(const CColorInfo* info) const
{
    KV_ASSERT(info != nullptr);
    if (IsOwnColorInfo(info)) {
        return true;
    }
    KV_ASSERT(IsLineColor(info));
    return false;
}

void CFrameBlock::OnColorInfoChanging(CColorInfo* info)
{
    if (isBackgroundColor(info)) {
        // The base must be named here, since an unqualified call would re-enter this override.
        CBackground::OnColorInfoChanging(info);
    } else {
        CLineFormatInfoImpl::OnColorInfoChanging(info);
    }
}

void CFrameBlock::OnColorInfoChanged(CColorInfo* info)
{
    if (isBackgroundColor(info)) {
        CBackground::OnColorInfoChanged(info);
    } else {
        CLineFormatInfoImpl::OnColorInfoChanged(info);
    }
}

// Stored versions:
//   3  corner part, static block part, background, line format
//   2  the same; a background that followed the page's background then takes
//      the page's background colour as its own and stops following it
//   1  static block part, line format
//   0  block part without the static part's version, line format
void CFrameBlock::Serialize(KV::CArchive& archive)
{
    const int version = archive.SerializeVersion(FrameVersion);
    if (archive.IsStoring()) {
        KV_ASSERT(version == FrameVersion);
    }
    // Read order must match the stored order, because each part consumes its own bytes; the line
    // format comes last in every version.
    if (version >= 2) {
        SerializeCornerInfo(archive);
        CStaticBaseBlock::Serialize(archive);
        CBackground::Serialize(archive);
    } else if (version == 1) {
        CStaticBaseBlock::Serialize(archive);
    } else {
        CBaseBlock::Serialize(archive);
    }
    SerializeLineFormat(archive);
    // The page's colour is read at this moment, so it must be in place before the frame loads.
    // Version 3 frames keep following the page.
    if (archive.IsLoading() && version == 2 && IsSameAsFormBackground()) {
        GetColorInfo()->SetColorValue(GetLayout()->GetBackgroundColorInfo()->GetColor());
        SetSameAsFormBackground(false);
    }
}
