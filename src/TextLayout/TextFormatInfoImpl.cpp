// The character, paragraph and whole-text formats: setters that tell their
// listeners, and archives that read every older version all or nothing.
#include "TextLayout/TextFormatInfoImpl.h"

#include "Form/ColorRecord.h"

#include "kv/ArchiveRecord.h"
#include "kv/Errors.h"

#include <cmath>
#include <cstdint>

using KV::CArchive;
using KV::CUnicodeString;

namespace {

// Holds the setters, archives and copying of three text formats that share one working pattern. A
// setter checks its value where a range applies, then goes through its class's change helper,
// which drops equal values and puts the store between two notices. Loading and copying bypass
// those helpers and assign the fields directly. A load first reads and checks its values in
// locals, using the same limits as the setters, so a value a setter accepts also reads back. The
// version number here serves all three formats, so raising it for one raises it for the others,
// and each loader must still tell the older layouts apart.
constexpr int FormatVersion = 2;

// The face of new character formats, one string for the whole program.
const CUnicodeString& defaultFontName()
{
    // Built on the first call, so a format constructed during static initialization of another
    // source file still finds a finished string.
    static const CUnicodeString name(u"Times New Roman");
    return name;
}

// Both ends belong to the range: with 1 and 1638, both 1 and 1638 pass, while 0 and 1639 fail.
bool isInRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

// Reads a 4-byte value of an archive.
int readInt(CArchive& archive)
{
    // The fixed-width type keeps the archive at 4 bytes whatever the size of int is.
    std::int32_t value = 0;
    archive >> value;
    return value;
}

// Reads a small value and refuses one outside [low, high] as damage.
int readSmallValueInRange(CArchive& archive, int low, int high)
{
    const int value = archive.ReadSmallValue();
    if (!isInRange(value, low, high)) {
        archive.ThrowBadArchive();
    }
    return value;
}

} // namespace

bool IsValidFontSize(int points)
{
    return isInRange(points, MinFontSize, MaxFontSize);
}

bool IsValidCharScale(int percent)
{
    return isInRange(percent, MinCharScale, MaxCharScale);
}

// The limit is symmetric, so text can be tightened or lowered as far as it can be widened or
// raised: 22 inches x 72 points x 100 = 158400 either way.
bool IsValidCharOffset(int hundredthsOfPoint)
{
    return isInRange(hundredthsOfPoint, -MaxCharOffset, MaxCharOffset);
}

bool IsValidLineSpacing(double factor)
{
    // NaN fails both comparisons.
    return factor >= MinLineSpacing && factor <= MaxLineSpacing;
}

// ---------------------------------------------------------------------------
// Character format

CCharFormatInfoImpl::CCharFormatInfoImpl()
    : fontName(defaultFontName()), color(new CCommonColorInfo(CColorValue(DC_Black, 0)))
{
    // From here on, edits made directly on the colour come back through OnColorInfoChanging and
    // OnColorInfoChanged.
    color->Advise(this, 0);
}

CCharFormatInfoImpl::~CCharFormatInfoImpl()
{
    // The colour is counted and may outlive this format if somebody else holds it, so it must not
    // keep a pointer to a dead listener. Unadvising before detaching also keeps a notice raised by
    // the detaching from reaching a format under destruction.
    color->Unadvise(this);
    color->AttachColorSystem(nullptr);
}

// Compares, then changing notification, store, changed notification.
template <class TValue, class TChange>
void CCharFormatInfoImpl::change(const TValue& current, const TValue& value, TChange store)
{
    // Checked before the comparison, so a setter on a shared format is an error even when it
    // passes the value already held.
    KV_ASSERT(!shared);
    if (current == value) {
        return;
    }
    Notify([&](ICharFormatNotification* listener) { listener->OnCharFormatChanging(this); });
    store();
    Notify([&](ICharFormatNotification* listener) { listener->OnCharFormatChanged(this); });
}

// The first argument of SetAttributes names the bits to clear, the second the bits to set, so the
// other style bits stay. SetAttributes itself is silent, which is why it runs as the store step of
// change.
void CCharFormatInfoImpl::setStyle(std::uint32_t mask, bool on)
{
    const bool current = (GetAttributes() & mask) == mask;
    change(current, on, [&] { on ? SetAttributes(0, mask) : SetAttributes(mask, 0); });
}

void CCharFormatInfoImpl::SetFontName(const CUnicodeString& name)
{
    change(fontName, name, [&] { fontName = name; });
}

void CCharFormatInfoImpl::SetFontSize(int points)
{
    KV_ASSERT(IsValidFontSize(points));
    change(fontSize, points, [&] { fontSize = points; });
}

void CCharFormatInfoImpl::SetScale(int percent)
{
    KV_ASSERT(IsValidCharScale(percent));
    change(scale, percent, [&] { scale = percent; });
}

void CCharFormatInfoImpl::SetSpacing(int hundredthsOfPoint)
{
    KV_ASSERT(IsValidCharOffset(hundredthsOfPoint));
    change(spacing, hundredthsOfPoint, [&] { spacing = hundredthsOfPoint; });
}

void CCharFormatInfoImpl::SetRaising(int hundredthsOfPoint)
{
    KV_ASSERT(IsValidCharOffset(hundredthsOfPoint));
    change(raising, hundredthsOfPoint, [&] { raising = hundredthsOfPoint; });
}

// Makes no shared check, unlike change, because the colour of a shared format may still follow its
// colour system. Listeners get the format, not the colour that caused the notice.
void CCharFormatInfoImpl::OnColorInfoChanging(CColorInfo* info)
{
    Notify([&](ICharFormatNotification* listener) { listener->OnCharFormatChanging(this); });
}

void CCharFormatInfoImpl::OnColorInfoChanged(CColorInfo* info)
{
    Notify([&](ICharFormatNotification* listener) { listener->OnCharFormatChanged(this); });
}

// Storing has two routes, one record for a short face name and field by field for a longer one.
// Loading cannot tell which was used, so both must produce the same layout: version, attributes,
// name, four integers, colour.
void CCharFormatInfoImpl::Serialize(CArchive& archive)
{
    if (archive.IsStoring() && KV::IsShortText(fontName)) {
        // Blocks store a few each (hint, default character format): a usual
        // face name goes with the values and the colour as one record.
        KV::CArchiveRecord<4 + 4 + KV::ShortTextSize + 4 * 4 + ColorInfoRecordSize> record(archive);
        record.Int(FormatVersion) << GetAttributes();
        record.ShortText(fontName).Int(fontSize).Int(scale).Int(spacing).Int(raising);
        StoreColorInfoValue(record, color->GetStoredValue());
        record.Done();
        return;
    }
    const int version = archive.SerializeVersion(FormatVersion);
    if (archive.IsLoading()) {
        load(archive, version);
        return;
    }
    // Only storing a face name too long for the record gets here; SerializeVersion has already
    // written the version.
    archive << GetAttributes() << fontName;
    archive << static_cast<std::int32_t>(fontSize) << static_cast<std::int32_t>(scale)
            << static_cast<std::int32_t>(spacing) << static_cast<std::int32_t>(raising);
    color->Serialize(archive);
}

// Reads everything before changing anything, so that damage leaves the format
// as it was.
void CCharFormatInfoImpl::load(CArchive& archive, int version)
{
    // Loading into a shared format would change every character that uses it.
    KV_ASSERT(!shared);
    std::uint32_t newAttributes = 0;
    archive >> newAttributes;
    const CUnicodeString newName = archive.ReadUnicodeString();
    const int newSize = readInt(archive);
    const int newScale = readInt(archive);
    const int newSpacing = readInt(archive);
    const int newRaising = readInt(archive);
    // One check after the four reads is enough, since nothing has been assigned yet. A stored size
    // of 0, for example, is refused because the smallest is 1.
    if (!IsValidFontSize(newSize) || !IsValidCharScale(newScale) || !IsValidCharOffset(newSpacing)
        || !IsValidCharOffset(newRaising)) {
        archive.ThrowBadArchive();
    }
    // -1 means that no separate dropout colour was read, which is the case from version 2 on.
    int oldDropout = -1;
    if (version >= 2) {
        // The colour's archive is itself all or nothing, and the last field.
        color->Serialize(archive);
    } else {
        oldDropout = readSmallValueInRange(archive, DC_White, DC_Black);
    }
    // Clearing all bits first makes the loaded word replace the old one instead of merging with
    // it.
    SetAttributes(~0U, newAttributes);
    fontName = newName;
    fontSize = newSize;
    scale = newScale;
    spacing = newSpacing;
    raising = newRaising;
    if (oldDropout >= 0) {
        // Older archives held the dropout colour alone; the RGB colour stays.
        color->SetDropoutColor(oldDropout);
    }
}

void CCharFormatInfoImpl::CopyValuesFrom(const CCharFormatInfoImpl& other)
{
    // Comes before the shared check, so copying a shared format onto itself does nothing and is no
    // error.
    if (&other == this) {
        return;
    }
    KV_ASSERT(!shared);
    // The shared mark is not among the copied values, so a copy taken from a shared format can
    // still be edited.
    SetAttributes(~0U, other.GetAttributes());
    fontName = other.fontName;
    fontSize = other.fontSize;
    scale = other.scale;
    spacing = other.spacing;
    raising = other.raising;
    color->CopyStoredValueFrom(*other.color);
}

bool CCharFormatInfoImpl::HasSameValues(const CCharFormatInfoImpl& other) const
{
    if (&other == this) {
        return true;
    }
    // The face name is compared last, so any other difference settles the answer without comparing
    // text. The shared mark and the listeners do not count.
    return GetAttributes() == other.GetAttributes() && fontSize == other.fontSize && scale == other.scale
        && spacing == other.spacing && raising == other.raising
        && color->GetStoredValue() == other.color->GetStoredValue() && fontName == other.fontName;
}

// ---------------------------------------------------------------------------
// Paragraph format

template <class TValue>
void CParagraphFormatInfoImpl::change(TValue& field, const TValue& value)
{
    // The comparison is exact, for the line spacing factor too: even a tiny difference counts as a
    // change and is announced.
    if (field == value) {
        return;
    }
    Notify([&](IParagraphFormatNotification* listener) { listener->OnParagraphFormatChanging(this); });
    field = value;
    Notify([&](IParagraphFormatNotification* listener) { listener->OnParagraphFormatChanged(this); });
}

void CParagraphFormatInfoImpl::SetAlignment(int value)
{
    KV_ASSERT(isInRange(value, PA_Left, PA_Justified));
    change(alignment, value);
}

// The indentations and the two spacings have no range here: any int is taken, negative ones
// included, and loading reads them back without a check.
void CParagraphFormatInfoImpl::SetLeftIndentation(int value)
{
    change(leftIndentation, value);
}

void CParagraphFormatInfoImpl::SetRightIndentation(int value)
{
    change(rightIndentation, value);
}

void CParagraphFormatInfoImpl::SetBeforeSpacing(int value)
{
    change(beforeSpacing, value);
}

void CParagraphFormatInfoImpl::SetAfterSpacing(int value)
{
    change(afterSpacing, value);
}

void CParagraphFormatInfoImpl::SetLineSpacing(double factor)
{
    // Also keeps NaN out of the field. NaN never equals itself, so change would announce a change
    // each time it was set again.
    KV_ASSERT(IsValidLineSpacing(factor));
    change(lineSpacing, factor);
}

void CParagraphFormatInfoImpl::Serialize(CArchive& archive)
{
    if (archive.IsStoring()) {
        // One record: every paragraph of a save stores it.
        KV::CArchiveRecord<4 + 5 + 8 + 4 * 4> record(archive);
        record.Int(FormatVersion).Small(alignment) << lineSpacing;
        record.Int(leftIndentation).Int(rightIndentation).Int(beforeSpacing).Int(afterSpacing);
        record.Done();
        return;
    }
    const int version = archive.SerializeVersion(FormatVersion);
    const int newAlignment = readSmallValueInRange(archive, PA_Left, PA_Justified);
    if (version < 2) {
        // Read only to move the archive past it, so that whatever follows the format is read from
        // the right place. The alignment is assigned afterwards, so a failure here changes
        // nothing.
        archive.ReadSmallValue(); // no longer used
        alignment = newAlignment;
        return;
    }
    double newLineSpacing = 0;
    archive >> newLineSpacing;
    if (!IsValidLineSpacing(newLineSpacing)) {
        archive.ThrowBadArchive();
    }
    const int newLeft = readInt(archive);
    const int newRight = readInt(archive);
    const int newBefore = readInt(archive);
    const int newAfter = readInt(archive);
    // The last read is done, so nothing from here on can fail halfway and leave a mix of old and
    // new values.
    alignment = newAlignment;
    lineSpacing = newLineSpacing;
    leftIndentation = newLeft;
    rightIndentation = newRight;
    beforeSpacing = newBefore;
    afterSpacing = newAfter;
}

void CParagraphFormatInfoImpl::CopyValuesFrom(const CParagraphFormatInfoImpl& other)
{
    alignment = other.alignment;
    leftIndentation = other.leftIndentation;
    rightIndentation = other.rightIndentation;
    beforeSpacing = other.beforeSpacing;
    afterSpacing = other.afterSpacing;
    lineSpacing = other.lineSpacing;
}

// ---------------------------------------------------------------------------
// Whole-text format

template <class TValue, class TStore>
void CTextFormatInfoImpl::change(const TValue& current, const TValue& value, TStore store)
{
    // For the multiline flag, current is a bool worked out from the attribute word; for the other
    // values it is the field itself.
    if (current == value) {
        return;
    }
    Notify([&](ITextFormatNotification* listener) { listener->OnTextFormatChanging(this); });
    store();
    Notify([&](ITextFormatNotification* listener) { listener->OnTextFormatChanged(this); });
}

// Only the multiline bit changes: with attributes 5, passing false finds the bit set, clears it
// and leaves 4. Passing false again finds it clear and tells nobody.
void CTextFormatInfoImpl::SetMultiline(bool multiline)
{
    const bool current = (GetAttributes() & TextAttributeMultiline) != 0;
    change(current, multiline, [&] {
        multiline ? SetAttributes(0, TextAttributeMultiline) : SetAttributes(TextAttributeMultiline, 0);
    });
}

void CTextFormatInfoImpl::SetOrientation(int value)
{
    KV_ASSERT(isInRange(value, TO_LeftToRight, TO_TopToBottom));
    change(orientation, value, [&] { orientation = value; });
}

void CTextFormatInfoImpl::SetVerticalAlignment(int value)
{
    KV_ASSERT(isInRange(value, TVA_Top, TVA_Bottom));
    change(verticalAlignment, value, [&] { verticalAlignment = value; });
}

void CTextFormatInfoImpl::Serialize(CArchive& archive)
{
    if (archive.IsStoring()) {
        // At most 23 bytes: version 4, attributes 4, and three small values of up to 5 each.
        KV::CArchiveRecord<4 + 4 + 3 * 5> record(archive);
        record.Int(FormatVersion) << GetAttributes();
        record.Small(orientation).Small(verticalAlignment).Small(palette);
        record.Done();
        return;
    }
    const int version = archive.SerializeVersion(FormatVersion);
    std::uint32_t newAttributes = 0;
    archive >> newAttributes;
    const int newOrientation = readSmallValueInRange(archive, TO_LeftToRight, TO_TopToBottom);
    const int newAlignment = readSmallValueInRange(archive, TVA_Top, TVA_Bottom);
    if (version < 2) {
        // The unused value lies between the vertical alignment and the palette. Without this read,
        // an older archive would have it taken for the palette.
        archive.ReadSmallValue(); // no longer used
    }
    // The palette has no setter, so this check is what keeps it within 0 to 4.
    const int newPalette = readSmallValueInRange(archive, 0, MaxTextPalette);
    SetAttributes(~0U, newAttributes);
    orientation = newOrientation;
    verticalAlignment = newAlignment;
    palette = newPalette;
}

void CTextFormatInfoImpl::CopyValuesFrom(const CTextFormatInfoImpl& other)
{
    // Replaces the whole word, so bits other than the multiline flag are taken over too.
    SetAttributes(~0U, other.GetAttributes());
    orientation = other.orientation;
    verticalAlignment = other.verticalAlignment;
    palette = other.palette;
}
