// The group block: construction, geometry, caption and field name, archive.
// Its membership rules are in GroupMembership.cpp.
#include "Form/Blocks/GroupBlock.h"

#include "DocumentModel/DocModelNode.h"
#include "Form/BlocksLinks.h"
#include "Form/Blocks/FieldRename.h"
#include "Form/Blocks/TextDrawerServices.h"
#include "Form/Layout.h"
#include "Form/ShellLayout.h"
#include "TextLayout/TextFormatInfoImpl.h"

#include "kv/Errors.h"

#include <algorithm>

using KV::CArchive;
using KV::CRect;
using KV::CSize;

namespace {

constexpr int GroupVersion = 5;
// The second version number of the older archives.
constexpr int GroupMaxSecondVersion = 5;

// In hundredths of a millimetre.
constexpr int GroupDefaultLineWidth = 25;
constexpr int MinWidth = 300;
constexpr int DefaultWidth = 3000;
constexpr int DefaultHeight = 2000;
// In points.
constexpr int CaptionFontSize = 8;
// In page units, not converted: the caption's inset from the left edge, and
// the width the caption leaves free.
constexpr int CaptionInset = 10;
constexpr int CaptionMargins = 20;
// The base block's floor.
constexpr int MinSide = 12;

const KV::CMessage MsgDefaultCaption("MSG_VM_GROUP_DEFAULT_CAPTION");

} // namespace

CGroupBlock::CGroupBlock(ILayout* layout)
    : CStaticBaseBlock(layout, BT_Group), CStaticText(layout), CBackground(layout, CK_Common),
      CLineFormatInfoImpl(layout)
{
    SetLineWidth(GroupDefaultLineWidth);
    // A mend: the size goes to the characters the caption holds, so the text
    // comes first; the other way round the caption kept the page's size. The
    // text's default character format takes the size too, so that a caption
    // set later (from the group field's name) keeps it.
    SetText(MsgDefaultCaption.UnicodeStr());
    SetFontSize(CaptionFontSize);
    GetFormatedText()->GetCharFormat()->SetFontSize(CaptionFontSize);
}

void CGroupBlock::SetUndoStack(IUndoStack* stack)
{
    CStaticBaseBlock::SetUndoStack(stack);
    CStaticText::SetUndoStack(stack);
}

// Geometry -----------------------------------------------------------------------

CRect CGroupBlock::GetCaptionRect() const
{
    const CRect bounds = GetBoundingRect();
    const int maxWidth = bounds.Width() - CaptionMargins;
    CRegion rows;
    GetBlockTextDrawer().GetOccupiedRegion(
        GetFormatedText(), GetLayout()->GetResolution(), RegionFromRect(CRect(0, 0, maxWidth, 1)), rows);
    const CRect occupied = GetRegionBoundingRect(rows);
    // A mend: a block narrower than the margins gives the caption no width
    // rather than a negative one.
    const int width = std::max(0, std::min(occupied.Width(), maxWidth));
    const int height = std::min(occupied.Height(), bounds.Height());
    const int left = bounds.left + CaptionInset;
    return CRect(left, bounds.top, left + width, bounds.top + height);
}

CRect CGroupBlock::GetFrameRect() const
{
    const CRect caption = GetCaptionRect();
    CRect frame = GetBoundingRect();
    frame.top = (caption.top + caption.bottom) / 2;
    return frame;
}

void CGroupBlock::GetLineRects(KV::CArray<CRect>& rects) const
{
    GetFrameLineRects(GetFrameRect(), GetLayout()->MetricToDots(GetLineWidth()), rects);
}

CRect CGroupBlock::GetMembersBoundingRect() const
{
    KV::CArray<CBaseBlock*> members;
    GetMembers(members);
    CRect extent;
    for (const CBaseBlock* member : members) {
        const CRect bounds = member->GetBoundingRect();
        if (extent.IsRectEmpty()) {
            extent = bounds;
        } else if (!bounds.IsRectEmpty()) {
            extent.UnionRect(extent, bounds);
        }
    }
    if (extent.left >= extent.right || extent.top >= extent.bottom) {
        return extent;
    }
    // Half the caption's height, truncated toward zero.
    extent.top += static_cast<int>(-0.5 * GetCaptionRect().Height());
    return extent;
}

CSize CGroupBlock::GetMinSize() const
{
    const ILayout* page = GetLayout();
    const int line = page->MetricToDots(GetLineWidth());
    const CRect members = GetMembersBoundingRect();
    const int width = std::max({MinSide, line, page->MetricToDots(MinWidth), members.Width()});
    const int height = std::max({MinSide, line, GetCaptionRect().Height(), members.Height()});
    return CSize(width, height);
}

CSize CGroupBlock::GetDefaultSize() const
{
    const ILayout* page = GetLayout();
    return CSize(page->MetricToDots(DefaultWidth), page->MetricToDots(DefaultHeight));
}

// Family, caption and field ---------------------------------------------------------

void CGroupBlock::CopyAttributesFrom(IBlock* family)
{
    if (family == nullptr) {
        return;
    }
    const auto* source = KV::CheckCast<CStaticBaseBlock>(family);
    if (const auto* caption = dynamic_cast<const CStaticText*>(source)) {
        CopyTextPartFrom(caption);
    }
    if (const auto* background = dynamic_cast<const CBackground*>(source)) {
        CBackground::CopyFrom(background);
    }
    if (const auto* line = dynamic_cast<const ILineFormatInfo*>(source)) {
        CopyLineFormatFrom(line);
    }
}

void CGroupBlock::OnFieldChanged(CDocModelNode* field)
{
    KV_ASSERT(field != nullptr && field->GetUID() == GetFieldUid());
    if (IsRenamingField() || !field->GetPropagateName()) {
        return;
    }
    const KV::CUnicodeString name = field->GetName();
    if (GetText() != name) {
        SetText(name);
    }
}

void CGroupBlock::RenameFieldFromCaption(bool nameFlag)
{
    RenameBoundFieldFromText(this, GetText(), nameFlag);
}

// Colours ------------------------------------------------------------------------

bool CGroupBlock::isBackgroundColor(const CColorInfo* info) const
{
    KV_ASSERT(info != nullptr);
    if (IsOwnColorInfo(info)) {
        return true;
    }
    KV_ASSERT(IsLineColor(info));
    return false;
}

void CGroupBlock::OnColorInfoChanging(CColorInfo* info)
{
    if (isBackgroundColor(info)) {
        CBackground::OnColorInfoChanging(info);
    } else {
        CLineFormatInfoImpl::OnColorInfoChanging(info);
    }
}

void CGroupBlock::OnColorInfoChanged(CColorInfo* info)
{
    if (isBackgroundColor(info)) {
        CBackground::OnColorInfoChanged(info);
    } else {
        CLineFormatInfoImpl::OnColorInfoChanged(info);
    }
}

// Archive --------------------------------------------------------------------------

// Stored versions (the block's own first; versions 0 to 4 then hold a second
// version number, 0 to 5):
//   5     corner part, static block part, caption part, background, line format
//   4     a value nothing uses, block part, the caption's block text format,
//         background, whole-text format, from second version 2 the default
//         character format, the paragraphs, line format
//   0..3  block part, older text format, line format, the caption as one
//         string, from 1 the background, from 3 the caption's vertical
//         alignment
void CGroupBlock::Serialize(CArchive& archive)
{
    const int version = archive.SerializeVersion(GroupVersion);
    if (archive.IsStoring() || version == GroupVersion) {
        SerializeCornerInfo(archive);
        CStaticBaseBlock::Serialize(archive);
        CStaticText::Serialize(archive);
        CBackground::Serialize(archive);
        SerializeLineFormat(archive);
        return;
    }
    const int secondVersion = archive.SerializeVersion(GroupMaxSecondVersion);
    if (version == 4) {
        loadVersion4(archive, secondVersion);
    } else {
        loadVersion3OrOlder(archive, version);
    }
}

void CGroupBlock::loadVersion4(CArchive& archive, int secondVersion)
{
    archive.ReadSmallValue(); // no longer used
    CBaseBlock::Serialize(archive);
    CFormatInfoImpl::Serialize(archive);
    CBackground::Serialize(archive);
    loadVersion4Text(archive, secondVersion, nullptr);
    GetFormatedText()->GetTextFormat()->SetMultiline(IsMultiline());
    SerializeLineFormat(archive);
}

void CGroupBlock::loadVersion3OrOlder(CArchive& archive, int version)
{
    CBaseBlock::Serialize(archive);
    const CLegacyFormats formats = readLegacyFormats(archive);
    SerializeLineFormat(archive);
    const KV::CUnicodeString caption = archive.ReadUnicodeString();
    if (version >= 1) {
        CBackground::Serialize(archive);
    }
    if (version >= 3) {
        const int alignment = archive.ReadSmallValue();
        // A mend: a value no alignment has is damage of the file, not a fault
        // of the program.
        if (alignment < TVA_Top || alignment > TVA_Bottom) {
            archive.ThrowBadArchive();
        }
        formats.textFormat->SetVerticalAlignment(alignment);
    }
    setLegacyText(formats, caption);
}

// The page's block kind services -----------------------------------------------------

KV::CRect GetGroupBlockFrameRect(IBlock* group)
{
    return KV::CheckCast<CGroupBlock>(group)->GetFrameRect();
}

void LinkBlocksInsideGroupBlock(IBlock* group, IBlocks* blocks)
{
    KV_ASSERT(blocks != nullptr);
    KV::CArray<IBlock*> listed;
    listed.SetBufferSize(blocks->GetCount());
    for (int i = 0; i < blocks->GetCount(); ++i) {
        listed.Add(blocks->GetAt(i));
    }
    KV::CheckCast<CGroupBlock>(group)->LinkBlocksInside(false, &listed, nullptr);
}
