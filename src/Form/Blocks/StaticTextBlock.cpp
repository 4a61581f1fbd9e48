// The static text block.
#include "Form/Blocks/StaticTextBlock.h"

#include "DocumentModel/DocModelNode.h"
#include "Form/BlocksLinks.h"
#include "Form/Blocks/ApplicationServices.h"
#include "Form/Blocks/FieldRename.h"
#include "Form/Blocks/TextDrawerServices.h"
#include "Form/ShellLayout.h"

#include "kv/Errors.h"

using KV::CArchive;
using KV::CPtr;
using KV::CUnicodeString;

namespace {

constexpr int StaticTextBlockVersion = 5;
// The second version number of the older archives.
constexpr int StaticTextMaxSecondVersion = 5;

} // namespace

CStaticTextBlock::CStaticTextBlock(ILayout* layout)
    : CStaticBaseBlock(layout, BT_StaticText), CStaticText(layout), CBackground(layout, CK_Common)
{
}

void CStaticTextBlock::SetUndoStack(IUndoStack* stack)
{
    CStaticBaseBlock::SetUndoStack(stack);
    CStaticText::SetUndoStack(stack);
}

KV::CSize CStaticTextBlock::GetMinSizeForContent() const
{
    if (GetFormatedText()->GetParagraphs().IsEmpty()) {
        return KV::CSize(1, 1);
    }
    return GetStaticTextExtent();
}

void CStaticTextBlock::CopyAttributesFrom(IBlock* family)
{
    if (family == nullptr) {
        return;
    }
    auto* source = KV::CheckCast<CStaticTextBlock>(family);
    CopyTextPartFrom(source);
    CBackground::CopyFrom(source);
}

void CStaticTextBlock::RenameFieldFromCaption(bool nameFlag)
{
    const CBaseBlock* self = this;
    for (const CBlocksLink& link : GetShellLayout()->GetLinks().GetLinksOf(this)) {
        CBaseBlock* other = nullptr;
        if (link.GetFirstBlock() == self) {
            other = link.GetSecondBlock();
        } else if (link.GetSecondBlock() == self) {
            other = link.GetFirstBlock();
        }
        if (other != nullptr && IsEntryFieldKind(other->GetBlockType())) {
            RenameBoundFieldFromText(other, GetText(), nameFlag);
            return;
        }
    }
}

void CStaticTextBlock::GetStaticTextRowRects(CRegion& rows) const
{
    CRegion region;
    GetRegion(region);
    GetBlockTextDrawer().GetOccupiedRegion(GetFormatedText(), GetLayout()->GetResolution(), region, rows);
}

KV::CSize CStaticTextBlock::GetStaticTextExtent() const
{
    CRegion rows;
    GetStaticTextRowRects(rows);
    const KV::CRect bounds = GetRegionBoundingRect(rows);
    return KV::CSize(bounds.Width(), bounds.Height());
}

KV::CRect CStaticTextBlock::GetTextExtentRect() const
{
    const KV::CRect bounds = GetBoundingRect();
    const KV::CSize extent = GetStaticTextExtent();
    return KV::CRect(bounds.left, bounds.top, bounds.left + extent.cx, bounds.top + extent.cy);
}

KV::CRect CStaticTextBlock::GetVisibleTextRect() const
{
    KV::CRect visible;
    visible.IntersectRect(GetTextExtentRect(), GetBoundingRect());
    return visible;
}

// Stored versions (the block's own first; versions 0 to 4 then hold a second
// version number, 0 to 5):
//   5     static block part, static text part (text format and formatted
//         text), background
//   4     a value nothing uses, block part, older text format, background,
//         whole-text format, from second version 2 the default character
//         format, then the paragraphs
//   0..3  block part, older text format, the text as one string, from 2 the
//         background, from 3 the orientation
// The older versions are read into a text of their own, which the block's
// text then copies, so a damaged archive leaves the block's text as it was.
void CStaticTextBlock::Serialize(CArchive& archive)
{
    const int version = archive.SerializeVersion(StaticTextBlockVersion);
    if (archive.IsStoring() || version == StaticTextBlockVersion) {
        CStaticBaseBlock::Serialize(archive);
        CStaticText::Serialize(archive);
        CBackground::Serialize(archive);
        return;
    }
    const int secondVersion = archive.SerializeVersion(StaticTextMaxSecondVersion);
    if (version == 4) {
        loadVersion4(archive, secondVersion);
    } else {
        loadVersion3OrOlder(archive, version);
    }
}

void CStaticTextBlock::loadVersion4(CArchive& archive, int secondVersion)
{
    archive.ReadSmallValue(); // no longer used
    CBaseBlock::Serialize(archive);
    const CColorValue color = readLegacyFormatColor(archive);
    CBackground::Serialize(archive);
    loadVersion4Text(archive, secondVersion, &color);
}

void CStaticTextBlock::loadVersion3OrOlder(CArchive& archive, int version)
{
    CBaseBlock::Serialize(archive);
    const CLegacyFormats formats = readLegacyFormats(archive);
    const CUnicodeString plainText = archive.ReadUnicodeString();
    if (version >= 2) {
        CBackground::Serialize(archive);
    }
    if (version >= 3) {
        const int orientation = archive.ReadSmallValue();
        // A mend: a value no orientation has is damage of the file, not a
        // fault of the program.
        if (orientation < TO_LeftToRight || orientation > TO_TopToBottom) {
            archive.ThrowBadArchive();
        }
        formats.textFormat->SetOrientation(orientation);
    }
    setLegacyText(formats, plainText);
}

void TakeCaptionFromLinkedField(IBlock* other, IBlock* staticText)
{
    KV_ASSERT(other != nullptr && staticText != nullptr && staticText->GetBlockType() == BT_StaticText);
    if (!IsEntryFieldKind(other->GetBlockType())) {
        return;
    }
    const CDocModelNode* field = FindDocumentField(KV::CheckCast<CShellBlock>(other)->GetFieldUid());
    auto* block = KV::CheckCast<CStaticTextBlock>(staticText);
    block->SetText(field->GetName());
    RelayoutBlockPresentation(block);
}
