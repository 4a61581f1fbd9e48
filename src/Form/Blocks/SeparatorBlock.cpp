// The separator block.
#include "Form/Blocks/SeparatorBlock.h"

#include "Form/Layout.h"
#include "Form/XMLFormTools.h"
#include "Shared/UndoStack/UndoStack.h"

#include "kv/Errors.h"

namespace {

// Serialize stores this number ahead of the block data and asserts it when storing, so a change in
// the stored layout needs a new number and a reading branch for the old one.
constexpr int SeparatorVersion = 1;

bool isDirection(int value)
{
    return value == SD_Horizontal || value == SD_Vertical;
}

} // namespace

CSeparatorBlock::CSeparatorBlock(ILayout* layout)
    : CStaticBaseBlock(layout, BT_Separator), CLineFormatInfoImpl(layout)
{
}

KV::CSize CSeparatorBlock::sizeForLength(int length) const
{
    const ILayout* layout = GetLayout();
    const int along = layout->MetricToDots(length);
    const int across = layout->MetricToDots(GetLineWidth());
    switch (direction) {
    case SD_Horizontal:
        return KV::CSize(along, across);
    case SD_Vertical:
        return KV::CSize(across, along);
    default:
        KV_INTERNAL_ERROR();
    }
}

KV::CSize CSeparatorBlock::GetMinSize() const
{
    return sizeForLength(250);
}

KV::CSize CSeparatorBlock::GetDefaultSize() const
{
    return sizeForLength(3000);
}

void CSeparatorBlock::CopyAttributesFrom(IBlock* family)
{
    if (family == nullptr) {
        return;
    }
    auto* source = KV::CheckCast<CSeparatorBlock>(family);
    // The group joins the direction and line format changes, so one undo takes back both.
    CUndoGroupGuard group(GetUndoStack());
    SetDirection(source->GetDirection());
    CopyLineFormatFrom(source);
}

KV::CUnicodeString CSeparatorBlock::GetXmlDescription(int resolution) const
{
    return GetXmlDescription() + GetRectXmlDescription(resolution) + XmlLineFormatElement(GetLayout(), this);
}

// A direction change is undoable and notifies like every other attribute, so
// that views redraw the line and the form counts as modified.
void CSeparatorBlock::SetDirection(int value)
{
    KV_ASSERT(isDirection(value));
    if (value == direction) {
        return;
    }
    NotifyBeforeChange();
    if (IUndoStack* stack = GetUndoStack()) {
        CUndoGroupGuard group(stack);
        // The event reads the current direction in its constructor, so it must be made before the
        // assignment below; made later, it would restore the new value.
        AddUndoEvent(new CSeparatorDirectionUndoEvent(this), group);
    }
    direction = value;
    NotifyAfterChange();
}

void CSeparatorBlock::Serialize(KV::CArchive& archive)
{
    const int version = archive.SerializeVersion(SeparatorVersion);
    if (archive.IsStoring()) {
        KV_ASSERT(version == SeparatorVersion);
        CStaticBaseBlock::Serialize(archive);
        archive.WriteSmallValue(direction);
        SerializeLineFormat(archive);
        return;
    }
    if (version >= 1) {
        CStaticBaseBlock::Serialize(archive);
    } else {
        // Version 0 has no version number for the static part; reading one here would shift all
        // that follows.
        CBaseBlock::Serialize(archive);
    }
    const int stored = archive.ReadSmallValue();
    // Any other direction is damage: the separator could not be sized or drawn.
    if (!isDirection(stored)) {
        archive.ThrowBadArchive();
    }
    // Loading assigns directly, without the notifications and undo event of SetDirection.
    direction = stored;
    SerializeLineFormat(archive);
}

CSeparatorDirectionUndoEvent::CSeparatorDirectionUndoEvent(CSeparatorBlock* block)
    : block(block), direction(SD_Horizontal)
{
    KV_ASSERT(block != nullptr);
    direction = block->GetDirection();
}

void CSeparatorDirectionUndoEvent::Apply()
{
    // Going through SetDirection notifies the views and, when there is an undo stack, records the
    // direction being replaced.
    block->SetDirection(direction);
}

bool CSeparatorDirectionUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CSeparatorDirectionUndoEvent::block);
}
