// The block text format, its undo snapshot and the reader of the text formats
// of older block archives.
#include "Form/Blocks/FormatInfoImpl.h"

#include "Form/GreyScalePalette.h"
#include "TextLayout/TextFormatInfoImpl.h"

#include "kv/ArchiveRecord.h"
#include "kv/Errors.h"

using KV::CArchive;
using KV::CUnicodeString;

namespace {

constexpr int FormatVersion = 3;
constexpr std::uint32_t AllBits = 0xFFFFFFFFu;

// The values of a stored block text format, read whole before anything
// takes them.
struct CStoredFormat {
    std::uint32_t attributes = 0;
    CUnicodeString fontName;
    int fontSize = 12;
    std::int16_t horizontalAlignment = HA_Left;
    std::int16_t verticalAlignment = VA_Centered;
    bool multiline = false;
    // Only version 2 has a colour part.
    bool hasColor = false;
    TDropoutColor color = DC_Black;
};

bool isHorizontalAlignment(std::int16_t code)
{
    return code == HA_Left || code == HA_Right || code == HA_Justified || code == HA_Centered;
}

bool isVerticalAlignment(std::int16_t code)
{
    return code == VA_Top || code == VA_Bottom || code == VA_Centered;
}

// Reads any version:
//   3     attributes, font name, font size, horizontal and vertical alignment,
//         multi-line as one byte
//   0, 1  the same with multi-line as 4 bytes (non-zero is true)
//   2     as 0 and 1, then a colour part of its own version (at most 1): the
//         dropout colour and, from its version 1, a value nothing uses
CStoredFormat readStoredFormat(CArchive& archive)
{
    const int version = archive.SerializeVersion(FormatVersion);
    CStoredFormat stored;
    std::int32_t size = 0;
    archive >> stored.attributes;
    stored.fontName = archive.ReadUnicodeString();
    archive >> size >> stored.horizontalAlignment >> stored.verticalAlignment;
    // Character formats refuse such a size: nothing could lay the text out.
    // An alignment no code has would open, save, and then fail the first
    // layout of the block's cells; it is damage of the file.
    if (!IsValidFontSize(size) || !isHorizontalAlignment(stored.horizontalAlignment) ||
        !isVerticalAlignment(stored.verticalAlignment)) {
        archive.ThrowBadArchive();
    }
    stored.fontSize = size;
    if (version >= 3) {
        stored.multiline = archive.ReadBool();
    } else {
        std::int32_t multiline = 0;
        archive >> multiline;
        stored.multiline = multiline != 0;
    }
    if (version == 2) {
        stored.hasColor = true;
        stored.color = ReadOldColorPart(archive);
    }
    return stored;
}

// The paragraph alignment of a horizontal code, -1 for none.
int paragraphAlignmentOf(std::int16_t horizontal)
{
    switch (horizontal) {
    case HA_Left:
        return PA_Left;
    case HA_Right:
        return PA_Right;
    case HA_Centered:
        return PA_Center;
    default:
        return -1;
    }
}

// The whole-text vertical alignment of a vertical code, -1 for none.
int textAlignmentOf(std::int16_t vertical)
{
    switch (vertical) {
    case VA_Top:
        return TVA_Top;
    case VA_Bottom:
        return TVA_Bottom;
    case VA_Centered:
        return TVA_Center;
    default:
        return -1;
    }
}

// The face of a new format: one string for all of them (a block is made for
// every block read, and its format's face is then replaced by the stored one).
const KV::CUnicodeString& defaultFaceName()
{
    static const KV::CUnicodeString name(u"Times New Roman");
    return name;
}

} // namespace

// ---------------------------------------------------------------------------
// Block text format

CFormatInfoImpl::CFormatInfoImpl() : fontName(defaultFaceName()) {}

void CFormatInfoImpl::recordUndoEvent()
{
    IUndoable* owner = undoableOwner();
    KV_ASSERT(owner != nullptr);
    if (IUndoStack* stack = owner->GetUndoStack()) {
        stack->AddEvent(KV::CPtr<IUndoEvent>(new CFormatInfoAttrUndoEvent(this)).Ptr());
    }
}

template <class TValue>
void CFormatInfoImpl::change(TValue& field, const TValue& value)
{
    if (field == value) {
        return;
    }
    OnFormatChanging();
    recordUndoEvent();
    field = value;
    OnFormatChanged();
}

void CFormatInfoImpl::SetAttributes(std::uint32_t mask, std::uint32_t bits)
{
    const std::uint32_t word = GetAttributes();
    const std::uint32_t newWord = bits | (word & ~mask);
    if (newWord == word) {
        return;
    }
    OnFormatChanging();
    recordUndoEvent();
    KVExt::IBinaryAttributes::SetAttributes(AllBits, newWord);
    OnFormatChanged();
}

void CFormatInfoImpl::SetFontName(const CUnicodeString& name)
{
    change(fontName, name);
}

void CFormatInfoImpl::SetFontSize(int size)
{
    KV_ASSERT(IsValidFontSize(size));
    change(fontSize, size);
}

void CFormatInfoImpl::SetHorizontalAlignment(std::int16_t alignment)
{
    change(horizontalAlignment, alignment);
}

void CFormatInfoImpl::SetVerticalAlignment(std::int16_t alignment)
{
    change(verticalAlignment, alignment);
}

void CFormatInfoImpl::SetMultiline(bool value)
{
    change(multiline, value);
}

void CFormatInfoImpl::CopyFrom(const IFormatInfo* source)
{
    KV_ASSERT(source != nullptr);
    SetFontName(source->GetFontName());
    SetFontSize(source->GetFontSize());
    SetHorizontalAlignment(source->GetHorizontalAlignment());
    SetVerticalAlignment(source->GetVerticalAlignment());
    SetMultiline(source->IsMultiline());
    SetAttributes(AllBits, source->GetAttributes());
}

void CFormatInfoImpl::Serialize(CArchive& archive)
{
    if (archive.IsStoring()) {
        // Every block with text stores one: a usual face name goes with the
        // values as one record.
        if (KV::IsShortText(fontName)) {
            KV::CArchiveRecord<4 + 4 + KV::ShortTextSize + 4 + 2 + 2 + 1> record(archive);
            record.Int(FormatVersion) << GetAttributes();
            record.ShortText(fontName) << static_cast<std::int32_t>(fontSize) << horizontalAlignment
                                       << verticalAlignment << multiline;
            record.Done();
            return;
        }
        archive.SerializeVersion(FormatVersion);
        archive << GetAttributes() << fontName << static_cast<std::int32_t>(fontSize) << horizontalAlignment
                << verticalAlignment << multiline;
        return;
    }
    const CStoredFormat stored = readStoredFormat(archive);
    KVExt::IBinaryAttributes::SetAttributes(AllBits, stored.attributes);
    fontName = stored.fontName;
    fontSize = stored.fontSize;
    horizontalAlignment = stored.horizontalAlignment;
    verticalAlignment = stored.verticalAlignment;
    multiline = stored.multiline;
}

void CFormatInfoImpl::assignStoredValues(const CFormatInfoImpl& source)
{
    KVExt::IBinaryAttributes::SetAttributes(AllBits, source.GetAttributes());
    fontName = source.fontName;
    fontSize = source.fontSize;
    horizontalAlignment = source.horizontalAlignment;
    verticalAlignment = source.verticalAlignment;
    multiline = source.multiline;
}

// ---------------------------------------------------------------------------
// Undo snapshot

CFormatInfoAttrUndoEvent::CFormatInfoAttrUndoEvent(CFormatInfoImpl* format)
    : format(format), attributes(0), fontSize(0), horizontalAlignment(0), verticalAlignment(0), multiline(false)
{
    KV_ASSERT(format != nullptr);
    // Through the getters: a static text part answers the font its characters
    // share, which is what undo must give back.
    attributes = format->GetAttributes();
    fontName = format->GetFontName();
    fontSize = format->GetFontSize();
    horizontalAlignment = format->GetHorizontalAlignment();
    verticalAlignment = format->GetVerticalAlignment();
    multiline = format->IsMultiline();
}

void CFormatInfoAttrUndoEvent::Apply()
{
    // Values the format still answers are left alone: a static text part's
    // font setters change every character, so restoring an unchanged font
    // would undo the characters' own fonts along with an alignment change.
    if (format->GetAttributes() != attributes) {
        format->SetAttributes(AllBits, attributes);
    }
    if (!(format->GetFontName() == fontName)) {
        format->SetFontName(fontName);
    }
    if (format->GetFontSize() != fontSize) {
        format->SetFontSize(fontSize);
    }
    if (format->GetHorizontalAlignment() != horizontalAlignment) {
        format->SetHorizontalAlignment(horizontalAlignment);
    }
    if (format->GetVerticalAlignment() != verticalAlignment) {
        format->SetVerticalAlignment(verticalAlignment);
    }
    if (format->IsMultiline() != multiline) {
        format->SetMultiline(multiline);
    }
}

// ---------------------------------------------------------------------------
// Older archives

void ReadLegacyTextFormat(IFormatInfo* blockFormat, ITextFormatInfo* textFormat, IParagraphFormatInfo* paragraphFormat,
    ICharFormatInfo* charFormat, CArchive& archive)
{
    KV_ASSERT(blockFormat != nullptr && archive.IsLoading());
    const CStoredFormat stored = readStoredFormat(archive);
    if (charFormat != nullptr) {
        charFormat->SetAttributes(0, stored.attributes);
    }
    blockFormat->SetAttributes(0, stored.attributes);
    if (charFormat != nullptr) {
        charFormat->SetFontName(stored.fontName);
    }
    blockFormat->SetFontName(stored.fontName);
    if (charFormat != nullptr) {
        charFormat->SetFontSize(stored.fontSize);
    }
    blockFormat->SetFontSize(stored.fontSize);
    blockFormat->SetHorizontalAlignment(stored.horizontalAlignment);
    if (const int alignment = paragraphAlignmentOf(stored.horizontalAlignment);
        paragraphFormat != nullptr && alignment >= 0) {
        paragraphFormat->SetAlignment(alignment);
    }
    blockFormat->SetVerticalAlignment(stored.verticalAlignment);
    if (const int alignment = textAlignmentOf(stored.verticalAlignment); textFormat != nullptr && alignment >= 0) {
        textFormat->SetVerticalAlignment(alignment);
    }
    blockFormat->SetMultiline(stored.multiline);
    if (textFormat != nullptr) {
        textFormat->SetMultiline(stored.multiline);
    }
    if (stored.hasColor && charFormat != nullptr) {
        charFormat->GetColor()->SetDropoutColor(stored.color);
    }
}
