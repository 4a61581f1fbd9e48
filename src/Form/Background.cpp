/*
 * Keeps a block's own fill colour together with the flag that puts the page's background in its
 * place, and picks which of the two is drawn, printed or described. Until the own colour info is
 * made, the initial value of the kind stands for it, and the stored value is read without making
 * it. Changes to the info come back through OnColorInfoChanging and OnColorInfoChanged, while
 * SetSameAsFormBackground records and notifies by itself. Undo events are snapshots of value and
 * flag taken before a change, so recording has to come before the fields are touched.
 */
#include "Form/Background.h"

#include "Form/Block.h"
#include "Form/ColorRecord.h"

#include "Shared/XMLTools.h"

#include <cstdint>

using KV::CArchive;
using KV::CPtr;
using KV::CUnicodeString;

namespace {

// Storing writes this number and loading passes it to SerializeVersion. Raising it needs a new
// branch in Serialize, where every version from 2 on is read in the present layout.
constexpr int BackgroundVersion = 2;

} // namespace

// ---------------------------------------------------------------------------
// Background

CBackground::CBackground(ILayout* layout, int colorKind) : colorKind(static_cast<std::int8_t>(colorKind))
{
    KV_ASSERT(layout != nullptr);
    // Refuses a kind no background has now, not when the colour is first made.
    InitialColorValueOfKind(colorKind);
}

CBackground::~CBackground()
{
    // The info is counted, so another holder may keep it after the background is gone. Unadvising
    // comes first, so that detaching the colour system cannot call back into an object being
    // destroyed, whose block can no longer be found.
    if (colorInfo) {
        colorInfo->Unadvise(this);
        colorInfo->AttachColorSystem(nullptr);
        colorInfo.Release();
    }
}

CColorInfo* CBackground::GetColorInfo() const
{
    if (!colorInfo) {
        // The info is attached and advised while still in a local pointer and stored last: if a
        // step throws, colorInfo stays empty and the next call starts over. The constructor must
        // not call this, since block() needs the complete block object.
        auto* self = const_cast<CBackground*>(this);
        CPtr<CColorInfo> made = CreateColorInfoOfKind(colorKind);
        made->AttachColorSystem(self->block()->GetLayout()->GetColorSystem());
        made->Advise(self, 0);
        colorInfo = std::move(made);
    }
    return colorInfo.Ptr();
}

CColorValue CBackground::GetStoredColorValue() const
{
    return colorInfo ? colorInfo->GetStoredValue() : InitialColorValueOfKind(colorKind);
}

void CBackground::setColorValue(const CColorValue& value)
{
    // With no info made, the initial value is what the background has already, so nothing is made
    // or recorded. Once an info exists, every value goes to it, the initial one included.
    if (colorInfo || value != InitialColorValueOfKind(colorKind)) {
        GetColorInfo()->SetColorValue(value);
    }
}

CBaseBlock* CBackground::block()
{
    return KV::CheckCast<CBaseBlock>(this);
}

void CBackground::recordUndoEvent()
{
    // The event reads the background in its constructor, so this must run before the change. A
    // block without an undo stack changes without a record.
    if (IUndoStack* stack = block()->GetUndoStack()) {
        stack->AddEvent(new CBackgroundUndoEvent(this));
    }
}

void CBackground::SetSameAsFormBackground(bool same)
{
    if (same == isSameAsFormBackground) {
        return;
    }
    CBaseBlock* owner = block();
    // The notification may refuse the change, so it comes before the undo event and the flag; a
    // refusal then leaves both as they were.
    owner->NotifyBeforeMarkChange();
    recordUndoEvent();
    isSameAsFormBackground = same;
    owner->NotifyAfterMarkChange();
}

const CColorInfo* CBackground::effectiveColorInfo(const ILayout* layout) const
{
    KV_ASSERT(layout != nullptr);
    // With the flag clear, even drawing or printing makes the own colour info if there is none
    // yet, so the block must be on its page by then.
    if (!isSameAsFormBackground) {
        return GetColorInfo();
    }
    const CColorInfo* pageColor = layout->GetBackgroundColorInfo();
    KV_ASSERT(pageColor != nullptr);
    return pageColor;
}

COLORREF CBackground::GetDrawColor(const ILayout* layout, HDC dc) const
{
    return effectiveColorInfo(layout)->GetDrawColor(dc);
}

COLORREF CBackground::GetPrintColor(const ILayout* layout) const
{
    return effectiveColorInfo(layout)->GetPrintColor();
}

void CBackground::CopyFrom(const CBackground* other)
{
    KV_ASSERT(other != nullptr);
    // The stored value is read without making the other's colour info, and setColorValue makes
    // none here for an initial value.
    setColorValue(other->GetStoredColorValue());
    SetSameAsFormBackground(other->isSameAsFormBackground);
}

CColorInfo* CBackground::GetEffectiveColorInfo(IBlock* block)
{
    KV_ASSERT(block != nullptr);
    // The cast gives null for a block kind without a background, which the other overload answers
    // with the page's colour.
    return GetEffectiveColorInfo(dynamic_cast<CBackground*>(block), block->GetLayout());
}

CColorInfo* CBackground::GetEffectiveColorInfo(CBackground* background, ILayout* layout)
{
    if (background != nullptr && !background->isSameAsFormBackground) {
        return background->GetColorInfo();
    }
    return layout->GetBackgroundColorInfo();
}

void CBackground::SerializeBoolAsInt(CArchive& archive, bool& value)
{
    if (archive.IsStoring()) {
        archive << static_cast<std::int32_t>(value ? 1 : 0);
        return;
    }
    std::int32_t stored = 0;
    archive >> stored;
    value = stored != 0;
}

void CBackground::Serialize(CArchive& archive)
{
    if (archive.IsStoring()) {
        // Only the current form is ever written, as one record.
        KV::CArchiveRecord<4 + 1 + ColorInfoRecordSize> record(archive);
        record.Int(BackgroundVersion) << isSameAsFormBackground;
        // Storing does not make the colour info: the initial value is written in its place, and
        // loading recognises that value and makes none either.
        StoreColorInfoValue(record, colorInfo ? colorInfo->GetStoredValue() : InitialColorValueOfKind(colorKind));
        record.Done();
        return;
    }
    const int version = archive.SerializeVersion(BackgroundVersion);
    if (version >= 2) {
        // A flag byte other than 0 or 1 is damage (ERR_BAD_ARCHIVE).
        const bool same = archive.ReadBool();
        // Flag and value are both read before a member changes, so an archive that ends or fails
        // in between leaves the background as it was.
        CColorValue loaded;
        CColorInfo::SerializeStoredValue(archive, loaded);
        isSameAsFormBackground = same;
        if (colorInfo) {
            colorInfo->LoadStoredValue(loaded);
        } else if (loaded != InitialColorValueOfKind(colorKind)) {
            GetColorInfo()->LoadStoredValue(loaded);
        }
        return;
    }

    // Versions 0 and 1: the flag as a 32-bit integer, then a colour part with a
    // version of its own holding the dropout colour (and, from version 1, one
    // more value that nothing uses). The RGB colour was not stored.
    bool same = true;
    SerializeBoolAsInt(archive, same);
    const TDropoutColor dropout = ReadOldColorPart(archive);
    isSameAsFormBackground = same;
    // The dropout colour is all these versions carry, so it alone is compared and set.
    if (colorInfo || dropout != InitialColorValueOfKind(colorKind).Dropout) {
        GetColorInfo()->SetDropoutColor(dropout);
    }
}

CUnicodeString CBackground::GetXmlDescription() const
{
    const CUnicodeString name(u"FormItemBackgroundColor");
    // A block that follows the page is described by an empty tag with no colour name; the own
    // colour is named just when the flag is clear.
    if (isSameAsFormBackground) {
        CStringPairList attributes;
        attributes.Add(CStringPair(u"IsSameAsFormBackground", u"true"));
        return XmlEmptyTagWithAttributes(attributes, name);
    }
    return XmlOpenTagWithAttribute(name, CStringPair(u"IsSameAsFormBackground", u"false")) +
        DropoutColorName(GetColorInfo()->GetColor().Dropout) + XmlCloseTag(name, false);
}

void CBackground::OnColorInfoChanging(CColorInfo* info)
{
    recordUndoEvent();
    block()->NotifyBeforeMarkChange();
}

void CBackground::OnColorInfoChanged(CColorInfo* info)
{
    block()->NotifyAfterMarkChange();
}

// ---------------------------------------------------------------------------
// Undo event

CBackgroundUndoEvent::CBackgroundUndoEvent(CBackground* background)
    : background(background), isSameAsFormBackground(true)
{
    KV_ASSERT(background != nullptr);
    value = background->GetStoredColorValue();
    isSameAsFormBackground = background->isSameAsFormBackground;
}

void CBackgroundUndoEvent::Apply()
{
    // Both setters are undoable themselves, so applying the event hands the stack a snapshot of
    // the state being replaced.
    background->setColorValue(value);
    background->SetSameAsFormBackground(isSameAsFormBackground);
}

bool CBackgroundUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    // The older snapshot is the one worth keeping: it holds the state from before the first of the
    // merged changes.
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CBackgroundUndoEvent::background);
}
