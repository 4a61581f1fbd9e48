// The line format and corner parts of the line-drawing block kinds.
#include "Form/Blocks/LineInfoImpl.h"

#include "Form/Block.h"
#include "Form/ColorRecord.h"
#include "Form/Layout.h"
#include "Shared/UndoStack/UndoStack.h"

#include "kv/Errors.h"

#include <cstdint>

namespace {

// Holds the shared behaviour of line format and corners, whose setters work inside a larger block
// reached by dynamic_cast. A changed style or width goes through changeField, while a colour
// change comes back through the two OnColorInfo callbacks; both routes snapshot the old state
// before the new value is stored. The colour object may be absent, which stands for the initial
// colour, so code that needs just the value asks GetStoredLineColor. Undo goes through the same
// setters, so restoring a state is itself recorded.
constexpr int LineFormatVersion = 2;
constexpr int CornerVersion = 0;

// The value that an absent colour object stands for. Getter, setter and archive code all compare
// with it, so they must keep sharing this one function.
CColorValue initialLineColor()
{
    return CColorValue(DC_Black, 0);
}

bool isLineStyle(int style)
{
    // Both ends are included, which relies on LS_Solid being the lowest style and LS_None the
    // highest.
    return style >= LS_Solid && style <= LS_None;
}

} // namespace

// ---------------------------------------------------------------------------
// Line format

CLineFormatInfoImpl::CLineFormatInfoImpl(ILayout* layout)
{
    KV_ASSERT(layout != nullptr);
    colorSystem = layout->GetColorSystem();
}

CLineFormatInfoImpl::~CLineFormatInfoImpl()
{
    if (lineColor) {
        // A caller of GetLineColor may still hold the colour after this object is gone, so the
        // listener is withdrawn first; otherwise a later change would call into a destroyed
        // object.
        lineColor->Unadvise(this);
        lineColor->AttachColorSystem(nullptr);
        lineColor.Release();
    }
}

CColorInfo* CLineFormatInfoImpl::GetLineColor() const
{
    if (!lineColor) {
        // The member is set last, after attaching and advising, so a failure on the way leaves no
        // half-prepared colour behind.
        KV::CPtr<CColorInfo> made(new CCommonColorInfo(initialLineColor()));
        made->AttachColorSystem(colorSystem.Ptr());
        made->Advise(const_cast<CLineFormatInfoImpl*>(this), 0);
        lineColor = std::move(made);
    }
    return lineColor.Ptr();
}

CColorValue CLineFormatInfoImpl::GetStoredLineColor() const
{
    return lineColor ? lineColor->GetStoredValue() : initialLineColor();
}

void CLineFormatInfoImpl::setLineColor(const CColorValue& value)
{
    // With no colour object, the initial value is already in force and nothing happens. Once the
    // object exists even the initial value must go through it, or a red line could not be set back
    // to Black.
    if (lineColor || value != initialLineColor()) {
        GetLineColor()->SetColorValue(value);
    }
}

void CLineFormatInfoImpl::recordUndoEvent()
{
    // The undo stack belongs to the block that derives from this part, so it is found by a cast
    // across the complete object.
    auto* owner = dynamic_cast<IUndoable*>(this);
    IUndoStack* stack = owner != nullptr ? owner->GetUndoStack() : nullptr;
    if (stack == nullptr) {
        return;
    }
    CUndoGroupGuard group(stack);
    // The event's constructor reads the current fields, so this must run before the new value is
    // stored.
    AddUndoEvent(new CLineFormatChangeUndoEvent(this), group);
}

void CLineFormatInfoImpl::changeField(int& field, int value)
{
    if (value == field) {
        return;
    }
    OnLineFormatChanging();
    recordUndoEvent();
    field = value;
    OnLineFormatChanged();
}

void CLineFormatInfoImpl::SetLineStyle(int style)
{
    changeField(lineStyle, style);
}

void CLineFormatInfoImpl::SetLineWidth(int width)
{
    changeField(lineWidth, width);
}

void CLineFormatInfoImpl::CopyLineFormatFrom(const ILineFormatInfo* source)
{
    KV_ASSERT(source != nullptr && source->GetLineColor() != nullptr);
    // Each of the three steps skips an equal value and records its own event, so a copy that
    // differs just in width adds one.
    SetLineStyle(source->GetLineStyle());
    SetLineWidth(source->GetLineWidth());
    if (const auto* own = dynamic_cast<const CLineFormatInfoImpl*>(source)) {
        setLineColor(own->GetStoredLineColor());
    } else {
        setLineColor(source->GetLineColor()->GetStoredValue());
    }
}

void CLineFormatInfoImpl::SerializeLineFormat(KV::CArchive& archive)
{
    if (archive.IsStoring()) {
        // Only the current form is ever written, as one record.
        KV::CArchiveRecord<4 + 5 + 4 + ColorInfoRecordSize> record(archive);
        record.Int(LineFormatVersion).Small(lineStyle).Int(lineWidth);
        StoreColorInfoValue(record, GetStoredLineColor());
        record.Done();
        return;
    }
    const int version = archive.SerializeVersion(LineFormatVersion);
    const int style = archive.ReadSmallValue();
    std::int32_t width = 0;
    archive >> width;
    // A style outside the table is damage: nothing could draw or describe it.
    if (!isLineStyle(style)) {
        archive.ThrowBadArchive();
    }
    if (version >= 2) {
        CColorValue loaded;
        CColorInfo::SerializeStoredValue(archive, loaded);
        if (lineColor || loaded != initialLineColor()) {
            GetLineColor()->LoadStoredValue(loaded);
        }
    } else {
        // Versions 0 and 1 held 4 bytes that nothing uses; version 1 then a
        // colour part with a version of its own holding the dropout colour (and,
        // from its version 1, one more value that nothing uses). Version 0 has
        // no colour: the line stays Black.
        std::int32_t unused = 0;
        archive >> unused;
        if (version == 1) {
            const TDropoutColor dropout = ReadOldColorPart(archive);
            if (lineColor || dropout != initialLineColor().Dropout) {
                GetLineColor()->SetDropoutColor(dropout);
            }
        }
    }
    lineStyle = style;
    lineWidth = width;
}

void CLineFormatInfoImpl::OnColorInfoChanging(CColorInfo* info)
{
    // The colour still has its old value here, which is what the snapshot has to capture.
    recordUndoEvent();
    OnLineFormatChanging();
}

void CLineFormatInfoImpl::OnColorInfoChanged(CColorInfo* info)
{
    OnLineFormatChanged();
}

CLineFormatChangeUndoEvent::CLineFormatChangeUndoEvent(CLineFormatInfoImpl* lineFormat)
    : lineFormat(lineFormat), lineStyle(LS_Solid), lineWidth(0)
{
    KV_ASSERT(lineFormat != nullptr);
    lineStyle = lineFormat->lineStyle;
    lineWidth = lineFormat->lineWidth;
    // The stored value: the value as the current mode shows it would turn a
    // dropout colour into Black for good when undone in BlackWhite.
    color = lineFormat->GetStoredLineColor();
}

void CLineFormatChangeUndoEvent::Apply()
{
    // Fields that already match are skipped, so undoing a style change touches neither width nor
    // colour.
    lineFormat->SetLineStyle(lineStyle);
    lineFormat->SetLineWidth(lineWidth);
    lineFormat->setLineColor(color);
}

bool CLineFormatChangeUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    // The member pointer tells the shared helper which field identifies the target of the two
    // events.
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CLineFormatChangeUndoEvent::lineFormat);
}

// ---------------------------------------------------------------------------
// Corners

CFrameCornerInfoImpl::CFrameCornerInfoImpl()
{
    cornerStyle.Attach(this);
    cornerRadius.Attach(this);
}

void CFrameCornerInfoImpl::OnChanged()
{
    CModelNode::OnChanged();
    if (auto* block = dynamic_cast<CShellBlock*>(this)) {
        block->NotifyAfterChange();
    }
}

void CFrameCornerInfoImpl::SerializeCornerInfo(KV::CArchive& archive)
{
    archive.SerializeVersion(CornerVersion);
    CModelNode::Serialize(archive);
    if (archive.IsStoring()) {
        archive.WriteSmallValue(cornerStyle.Get());
        archive << static_cast<std::int32_t>(cornerRadius.Get());
        return;
    }
    const int style = archive.ReadSmallValue();
    std::int32_t radius = 0;
    archive >> radius;
    // Valid styles are 0 to 3. The test precedes both Set calls, so a bad style changes neither
    // property; the radius is taken unchecked.
    if (style < CS_Normal || style >= CornerStyleCount) {
        archive.ThrowBadArchive();
    }
    cornerStyle.Set(static_cast<TCornerStyle>(style));
    cornerRadius.Set(radius);
}

void GetFrameLineRects(const KV::CRect& frame, int width, KV::CArray<KV::CRect>& rects)
{
    // The frame must not be an element of rects, because it is read after the array is emptied.
    rects.DeleteAll();
    const KV::CRect& f = frame;
    // A frame from (0, 0) to (100, 40) with width 10 gives four strips, the right one from x = 90
    // and the bottom one from y = 30. With width 20 the height 40 is not greater than 40, so the
    // frame is filled whole.
    if (f.Width() > 2 * width && f.Height() > 2 * width) {
        rects.Add(KV::CRect(f.left, f.top, f.left + width, f.bottom));
        rects.Add(KV::CRect(f.right - width, f.top, f.right, f.bottom));
        rects.Add(KV::CRect(f.left, f.top, f.right, f.top + width));
        rects.Add(KV::CRect(f.left, f.bottom - width, f.right, f.bottom));
    } else {
        rects.Add(f);
    }
}
