/*
 * Keeps each colour as a pair, a dropout level from White to Black and an RGB value, and decides
 * which half shows and how. A CColorSystem holds the mode and the palette that follows it; the
 * CColorInfo objects attached to it ask for the mode whenever a colour is read. Drawing goes from
 * GetColor, which replaces levels the kind of colour does not allow, through GetValueColor, which
 * applies the palette variant, to a table entry or a computed grey. Changing the mode leaves
 * stored pairs alone; FireConvertColors is the separate step that converts them. Edits record an
 * undo event before they change anything, and undo events go back through the same setters.
 */
#include "Form/GreyScalePalette.h"
#include "Form/ColorRecord.h"

#include "Shared/UndoStack/UndoStack.h"

using KV::CArchive;
using KV::CPtr;
using KV::rational;

namespace {

// Palette colours of White .. Black in the orange, red and green palettes.
constexpr COLORREF paletteTable[3][DC_Count] = {
    {0xFFFFFF, 0xD9E6FF, 0xA0BFFE, 0x407FFC, 0x000000},
    {0xFFFFFF, 0xD4D9FE, 0x92A0FD, 0x2540FA, 0x000000},
    {0xFFFFFF, 0xF0F8EA, 0xD8EDCB, 0xB0DA96, 0x000000},
};

// Also serves as the bounds check for tables indexed by level, so the levels must stay consecutive
// from DC_White to DC_Black.
bool isDropoutColor(TDropoutColor dropout)
{
    return dropout >= DC_White && dropout <= DC_Black;
}

bool isColorMode(TColorMode mode)
{
    return mode >= CM_Gray && mode <= CM_Color;
}

// Darkness of an RGB colour: (255 - m) / 255, m the mean of its channels.
rational rgbDarkness(COLORREF rgb)
{
    // A COLORREF holds red in the low byte, then green, then blue.
    const int red = static_cast<int>(rgb & 0xFF);
    const int green = static_cast<int>((rgb >> 8) & 0xFF);
    const int blue = static_cast<int>((rgb >> 16) & 0xFF);
    // The division rounds down. For 0x407FFC the channels 252, 127 and 64 give 147, hence a
    // darkness of 108/255, about 0.42.
    const int mean = (red + green + blue) / 3;
    return rational(255 - mean, 255);
}

// The palette the system uses in a mode: the palette number follows the mode.
int paletteOfMode(TColorMode mode)
{
    switch (mode) {
    case CM_Orange:
        return CP_Orange;
    case CM_Red:
        return CP_Red;
    case CM_Green:
        return CP_Green;
    default:
        // Modes without a tint of their own, full colour among them, use the grey palette.
        return CP_Grey;
    }
}

// Allowed-colour lists, each closed by DC_Count. Their order in GetDropoutColorSet gives the
// numbers returned by GetAllowedSetIndex: 0 all, 1 black and white, 2 white and light, 3 black, 4
// white.
const int allColorsList[] = {DC_Black, DC_White, DC_LightDropout, DC_MiddleDropout, DC_DeepDropout, DC_Count};
const int whiteBlackList[] = {DC_Black, DC_White, DC_Count};
const int whiteLightList[] = {DC_White, DC_LightDropout, DC_Count};
const int blackList[] = {DC_Black, DC_Count};
const int whiteList[] = {DC_White, DC_Count};

// The undo stack of an owning page, or null.
IUndoStack* undoStackOf(const CColorSystem* system)
{
    return system == nullptr ? nullptr : system->GetUndoStack();
}

} // namespace

CDropoutColorSet BuildDropoutColorSet(std::span<const int> list)
{
    CDropoutColorSet set;
    // Six entries are enough for the five levels and the closing DC_Count. A list without its end
    // among them is an internal error, so the loop cannot run on into other memory.
    const std::size_t limit = list.size() < 6 ? list.size() : 6;
    for (std::size_t i = 0; i < limit; ++i) {
        const int entry = list[i];
        if (entry < DC_White || entry > DC_Count) {
            KV_INTERNAL_ERROR();
        }
        if (entry == DC_Count) {
            return set;
        }
        set.Include(entry);
    }
    // The list has no end among the entries read.
    KV_INTERNAL_ERROR();
}

const CDropoutColorSet& GetDropoutColorSet(int index)
{
    // Built once, on the first call; the returned references stay valid until the program ends.
    static const CDropoutColorSet sets[5] = {
        BuildDropoutColorSet(allColorsList),
        BuildDropoutColorSet(whiteBlackList),
        BuildDropoutColorSet(whiteLightList),
        BuildDropoutColorSet(blackList),
        BuildDropoutColorSet(whiteList),
    };
    if (index < 0 || index > 4) {
        KV_INTERNAL_ERROR();
    }
    return sets[index];
}

void GetDropoutColorList(const CDropoutColorSet& set, KV::CArray<int>& list)
{
    // Members are appended, so the caller passes an empty list if it wants only this set.
    for (int member = set.FindFirst(); member >= 0; member = set.FindNext(member)) {
        list.Add(member);
    }
}

rational GetDropoutDarkness(TDropoutColor dropout)
{
    switch (dropout) {
    case DC_White:
        return rational(0);
    case DC_LightDropout:
        return rational(10, 100);
    case DC_MiddleDropout:
        return rational(20, 100);
    case DC_DeepDropout:
        return rational(40, 100);
    case DC_Black:
        return rational(1);
    default:
        KV_INTERNAL_ERROR();
    }
}

// Darkness 0 is white and 1 is black; values outside that range are clamped. For example, 1/5
// leaves 4/5 of 255, which is 204, and gives 0xCCCCCC.
COLORREF DarknessToGrey(const rational& darkness)
{
    rational r = darkness;
    if (r > rational(1)) {
        r = rational(1);
    } else if (r < rational(0)) {
        r = rational(0);
    }
    const int grey = ((rational(1) - r) * 255).Round();
    // The multiplication copies the grey byte into all three channels.
    return static_cast<COLORREF>(grey) * 0x010101U;
}

COLORREF GetPaletteColor(TDropoutColor dropout, const CColorPalette& palette)
{
    // Tested before the variant, so the grey palette gives the same colours in every variant,
    // Black included.
    if (palette.Palette == CP_Grey) {
        return DarknessToGrey(GetDropoutDarkness(dropout));
    }
    // A tinted palette turns to greys in this variant, with the levels spread over the full range:
    // LightDropout becomes 0xCCCCCC instead of its tint, and DeepDropout becomes black.
    if (palette.Variant == PV_NoBlack) {
        // Without Black, the darkest dropout colour takes its place.
        static const rational darkness[DC_Count] = {rational(0), rational(1, 5), rational(1, 2), rational(1), rational(1)};
        if (!isDropoutColor(dropout)) {
            KV_INTERNAL_ERROR();
        }
        return DarknessToGrey(darkness[dropout]);
    }
    if (palette.Palette < CP_Orange || palette.Palette > CP_Green || !isDropoutColor(dropout)) {
        KV_INTERNAL_ERROR();
    }
    return paletteTable[palette.Palette][dropout];
}

COLORREF ColorToDeviceColor(TDropoutColor dropout, const CColorPalette& palette, const void* hdc)
{
    // Every device context is true-colour: its nearest colour is the colour itself.
    static_cast<void>(hdc);
    return GetPaletteColor(dropout, palette);
}

bool IsDrawnInVariant(const CColorPalette& palette, TDropoutColor dropout)
{
    switch (palette.Variant) {
    case PV_AllDrawn:
        return true;
    case PV_BlackOnly:
        return dropout == DC_Black;
    case PV_NoBlack:
        return dropout != DC_Black;
    default:
        KV_INTERNAL_ERROR();
    }
}

// Adjusts two levels that are drawn together to the palette's variant. False means that there is
// nothing to draw, and both levels are then unchanged.
bool ApplyVariantToDropoutPair(const CColorPalette& palette, TDropoutColor& first, TDropoutColor& second)
{
    switch (palette.Variant) {
    case PV_AllDrawn:
        return true;
    case PV_BlackOnly:
        // Each level that is not Black turns White, so the pair is still drawn: LightDropout with
        // Black becomes White with Black.
        if (first != DC_Black) {
            first = DC_White;
        }
        if (second != DC_Black) {
            second = DC_White;
        }
        return true;
    case PV_NoBlack:
        // The first level decides. If it is Black the pair is dropped; if only the second is
        // Black, it takes the first, so LightDropout with Black becomes LightDropout twice.
        if (first == DC_Black) {
            return false;
        }
        if (second == DC_Black) {
            second = first;
        }
        return true;
    default:
        KV_INTERNAL_ERROR();
    }
}

COLORREF GetValueColor(const void* hdc, const CColorSystem& system, const CColorValue& value)
{
    const TColorMode mode = system.GetMode();
    // Full colour uses the RGB half as it is; neither palette nor variant applies.
    if (mode == CM_Color) {
        return value.Rgb;
    }
    if (!isColorMode(mode)) {
        KV_INTERNAL_ERROR();
    }
    // A level that the variant leaves out is painted White here, not skipped. Callers that must
    // not paint at all need IsVisible.
    const TDropoutColor dropout = IsDrawnInVariant(system.GetPalette(), value.Dropout) ? value.Dropout : DC_White;
    return ColorToDeviceColor(dropout, system.GetPalette(), hdc);
}

COLORREF GetValueScreenColor(const CColorSystem& system, const CColorValue& value)
{
    return GetValueColor(nullptr, system, value);
}

bool IsDropoutValue(const CColorValue& value, TColorMode mode)
{
    const rational darkness = mode == CM_Color ? rgbDarkness(value.Rgb) : GetDropoutDarkness(value.Dropout);
    // The limit is inclusive: LightDropout, at exactly 10 percent, passes and MiddleDropout does
    // not. For RGB a channel mean of 230 passes (25/255) and 229 fails (26/255).
    return darkness * 100 <= rational(10);
}

// Searches from the lightest level up and returns the first match. Without a match it leaves the
// output argument untouched.
bool FindExactDropoutColor(const CColorPalette& palette, COLORREF color, TDropoutColor& dropout)
{
    for (TDropoutColor d = DC_White; d <= DC_Black; ++d) {
        if (ColorToDeviceColor(d, palette, nullptr) == color) {
            dropout = d;
            return true;
        }
    }
    return false;
}

void SerializeColorValue(CArchive& archive, CColorValue& value)
{
    if (archive.IsStoring()) {
        // Every block stores a few colours: one record each.
        KV::CArchiveRecord<ColorValueRecordSize> record(archive);
        // The record must hold what the reading branch takes in, in the same order: the version,
        // the level as a small value, then four bytes of RGB.
        StoreColorValue(record, value);
        record.Done();
        return;
    }
    archive.SerializeVersion(0);
    const int dropout = archive.ReadSmallValue();
    std::uint32_t rgb = 0;
    archive >> rgb;
    // A dropout colour outside the table is damage, not a colour.
    if (!isDropoutColor(dropout)) {
        archive.ThrowBadArchive();
    }
    // Assigned only after the check, so a damaged archive leaves the caller's value as it was.
    value.Dropout = dropout;
    value.Rgb = rgb;
}

TDropoutColor ReadOldColorPart(CArchive& archive)
{
    const int version = archive.SerializeVersion(1);
    const int dropout = archive.ReadSmallValue();
    if (version >= 1) {
        // Version 1 added a second small value. It is read only to move past it, so that whatever
        // follows is read from the right position.
        archive.ReadSmallValue();
    }
    if (!isDropoutColor(dropout)) {
        archive.ThrowBadArchive();
    }
    return dropout;
}

// ---------------------------------------------------------------------------
// Colour system

CColorSystem::CColorSystem(IUndoable* layout) : layout(layout), palette(CP_Grey, PV_AllDrawn) {}

IUndoStack* CColorSystem::GetUndoStack() const
{
    // A system without a layout has no undo stack, which lets the scratch systems below change
    // mode without recording anything.
    return layout == nullptr ? nullptr : layout->GetUndoStack();
}

// Setting the current mode again records nothing and tells nobody. Otherwise the undo event comes
// first, since it takes its copy from GetMode and must see the old mode.
void CColorSystem::SetMode(TColorMode newMode)
{
    if (newMode == mode) {
        return;
    }
    // Checked before anything is recorded or told, so a bad mode leaves the
    // system as it was.
    if (!isColorMode(newMode)) {
        KV_INTERNAL_ERROR();
    }
    if (IUndoStack* stack = GetUndoStack()) {
        stack->AddEvent(new CColorSystemUndoEvent(this));
    }
    Notify([&](IColorSystemNotification* listener) { listener->OnColorModeChanging(this, newMode); });
    const TColorMode oldMode = mode;
    mode = newMode;
    // Done before the second notification, so that listeners reading the system there find mode
    // and palette in agreement. During the first notification both are still the old ones.
    UpdatePalette();
    Notify([&](IColorSystemNotification* listener) { listener->OnColorModeChanged(this, oldMode); });
}

void CColorSystem::UpdatePalette()
{
    if (!isColorMode(mode)) {
        KV_INTERNAL_ERROR();
    }
    // Only the palette number changes; the variant stays, so a CColorPaletteOverride in force
    // survives a change of mode.
    palette.Palette = paletteOfMode(mode);
}

// Asks the attached colours to convert their stored values. SetMode does not do this, so a caller
// that wants converted values must call it as well.
void CColorSystem::FireConvertColors(TColorMode oldMode, TColorMode newMode)
{
    Notify(
        [&](IColorSystemNotification* listener) { listener->OnConvertColors(this, oldMode, newMode); });
}

void CColorSystem::CopyStateFrom(const CColorSystem& other)
{
    // The mode goes first because setting it rewrites the palette number; the copy after it then
    // brings over the other palette whole, variant included.
    SetMode(other.mode);
    palette = other.palette;
}

void CColorSystem::SerializeColorPalette(CArchive& archive)
{
    const int version = archive.SerializeVersion(2);
    if (archive.IsStoring()) {
        // Only the palette number is stored; the variant is a temporary drawing state and does not
        // reach the archive.
        archive << static_cast<std::int32_t>(palette.Palette);
        return;
    }
    // Version 0 holds just the three numbers, version 1 those and then the palette number, version
    // 2 the palette number alone. After version 0 the palette keeps the value it had.
    if (version <= 1) {
        // Palette parts before version 2 carried three numbers that no longer
        // mean anything.
        rational skipped;
        archive >> skipped >> skipped >> skipped;
    }
    if (version >= 1) {
        std::int32_t number = 0;
        archive >> number;
        if (number < CP_Orange || number > CP_Grey) {
            archive.ThrowBadArchive();
        }
        palette.Palette = number;
    }
}

void CColorSystem::Serialize(CArchive& archive)
{
    archive.SerializeVersion(0);
    SerializeColorPalette(archive);
    if (archive.IsStoring()) {
        archive.WriteSmallValue(mode);
        return;
    }
    const TColorMode loaded = archive.ReadSmallValue();
    if (!isColorMode(loaded)) {
        archive.ThrowBadArchive();
    }
    // If the loaded mode differs from the present one, SetMode derives the palette from it and
    // replaces the number just read. If it is equal, SetMode returns at once and the number read
    // stands.
    SetMode(loaded);
}

CColorSystemUndoEvent::CColorSystemUndoEvent(CColorSystem* system) : system(system), mode(0)
{
    if (system == nullptr) {
        KV_INTERNAL_ERROR();
    }
    mode = system->GetMode();
}

void CColorSystemUndoEvent::Apply()
{
    // SetMode records the mode being left as a new event, so undoing is itself recorded.
    system->SetMode(mode);
}

bool CColorSystemUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CColorSystemUndoEvent::system);
}

// Switches the variant for the lifetime of this object, without an undo event or notification.
// Nested overrides must end in reverse order, as scopes do, or the wrong variant is put back. The
// system must outlive the override.
CColorPaletteOverride::CColorPaletteOverride(CColorSystem* system, int variant) : system(system), savedVariant(0)
{
    if (system == nullptr || variant < PV_AllDrawn || variant > PV_NoBlack) {
        KV_INTERNAL_ERROR();
    }
    savedVariant = system->palette.Variant;
    system->palette.Variant = variant;
}

CColorPaletteOverride::~CColorPaletteOverride()
{
    system->palette.Variant = savedVariant;
}

// ---------------------------------------------------------------------------
// Colour infos

CColorInfo::~CColorInfo()
{
    // The system must drop this listener before the object goes, or its next notification would
    // reach a destroyed colour.
    if (colorSystem) {
        colorSystem->Unadvise(this);
        colorSystem.Release();
    }
}

void CColorInfo::AttachColorSystem(CColorSystem* system)
{
    // A text hands its system to every character's colour each time it takes
    // a paragraph in; leaving and joining a long listener list again would
    // cost two index updates per character and change nothing.
    if (system == colorSystem.Ptr()) {
        return;
    }
    // Leaves the old system before joining the new one, so the colour listens to one system at a
    // time. Null just detaches it.
    if (colorSystem) {
        colorSystem->Unadvise(this);
    }
    colorSystem = system;
    if (colorSystem) {
        colorSystem->Advise(this, 0);
    }
}

const CColorSystem& CColorInfo::requireSystem() const
{
    if (!colorSystem) {
        KV_INTERNAL_ERROR();
    }
    return *colorSystem;
}

// The replacement is made on a copy, so the stored level survives. A common colour stored as
// MiddleDropout shows Black in the black-and-white mode and MiddleDropout again once the mode
// allows it.
CColorValue CColorInfo::GetColor() const
{
    CColorValue shown = value;
    if (colorSystem && colorSystem->GetMode() != CM_Color) {
        shown.Dropout = NormalizeDropout(value.Dropout, colorSystem->GetMode());
    }
    return shown;
}

// The common path of the three setters. An equal value ends here, with no event and no
// notification, and an invalid level is refused before anything is recorded.
void CColorInfo::changeValue(const CColorValue& newValue)
{
    if (newValue == value) {
        return;
    }
    if (!isDropoutColor(newValue.Dropout)) {
        KV_INTERNAL_ERROR();
    }
    // The event copies the stored value, so it has to be made before the assignment. A colour
    // without a system changes without undo.
    if (IUndoStack* stack = undoStackOf(colorSystem.Ptr())) {
        stack->AddEvent(new CColorInfoUndoEvent(this));
    }
    Notify([&](IColorInfoNotification* listener) { listener->OnColorInfoChanging(this); });
    value = newValue;
    Notify([&](IColorInfoNotification* listener) { listener->OnColorInfoChanged(this); });
}

void CColorInfo::SetColorValue(const CColorValue& newValue)
{
    changeValue(newValue);
}

void CColorInfo::SetDropoutColor(TDropoutColor dropout)
{
    // The RGB half is carried over unchanged, just as SetRgbColor carries over the level.
    changeValue(CColorValue(dropout, value.Rgb));
}

void CColorInfo::SetRgbColor(COLORREF rgb)
{
    changeValue(CColorValue(value.Dropout, rgb));
}

COLORREF CColorInfo::GetDrawColor(const void* hdc) const
{
    return GetValueColor(hdc, requireSystem(), GetColor());
}

COLORREF CColorInfo::GetPrintColor() const
{
    return GetValueScreenColor(requireSystem(), GetColor());
}

bool CColorInfo::IsDropoutColor() const
{
    const CColorSystem& system = requireSystem();
    return IsDropoutValue(GetColor(), system.GetMode());
}

bool CColorInfo::IsVisible() const
{
    const CColorSystem& system = requireSystem();
    if (system.GetMode() == CM_Color) {
        return true;
    }
    return IsDrawnInVariant(system.GetPalette(), value.Dropout);
}

TDropoutColor CColorInfo::DropoutColorOfRgb(COLORREF rgb) const
{
    const TColorMode mode = requireSystem().GetMode();
    // A fresh system gives the mode's palette with all levels drawn, so a variant override on the
    // real system cannot affect the match.
    CPtr<CColorSystem> scratch(new CColorSystem(nullptr));
    scratch->SetMode(mode);
    TDropoutColor found = DC_White;
    if (FindExactDropoutColor(scratch->GetPalette(), rgb, found)) {
        return found;
    }
    return GetNearestDropoutColor(rgb, mode);
}

// Chooses among the levels this kind allows in the mode by comparing darkness alone; hue plays no
// part.
TDropoutColor CColorInfo::GetNearestDropoutColor(COLORREF rgb, TColorMode mode) const
{
    const rational target = rgbDarkness(rgb);
    KV::CArray<int> members;
    GetDropoutColorList(GetDropoutColorSet(GetAllowedSetIndex(mode)), members);
    if (members.IsEmpty()) {
        KV_INTERNAL_ERROR();
    }
    // The search below needs the levels from light to dark, which the set does not promise.
    KV::QuickSort(members, [](int a, int b) {
        const rational da = GetDropoutDarkness(a);
        const rational db = GetDropoutDarkness(b);
        return da < db ? -1 : (db < da ? 1 : 0);
    });
    int chosen = -1;
    // Finds the first level darker than the target; the candidates are that one and its lighter
    // neighbour. For 0x407FFC, about 0.42, with all levels allowed, they are Black, 0.58 away, and
    // DeepDropout, 0.02 away, so DeepDropout is returned.
    for (int i = 0; i < members.Size(); ++i) {
        if (GetDropoutDarkness(members[i]) > target) {
            chosen = i;
            break;
        }
    }
    if (chosen < 0) {
        return members.Last();
    }
    // Every allowed level is darker than the target, so there is no lighter neighbour to compare
    // and the lightest one is taken.
    if (chosen == 0) {
        return members[0];
    }
    const rational above = GetDropoutDarkness(members[chosen]) - target;
    const rational below = target - GetDropoutDarkness(members[chosen - 1]);
    // On a tie the lighter colour wins.
    return above < below ? members[chosen] : members[chosen - 1];
}

void CColorInfo::Serialize(CArchive& archive)
{
    SerializeStoredValue(archive, value);
}

void CColorInfo::SerializeStoredValue(CArchive& archive, CColorValue& stored)
{
    if (archive.IsStoring()) {
        KV::CArchiveRecord<ColorInfoRecordSize> record(archive);
        StoreColorInfoValue(record, stored);
        record.Done();
        return;
    }
    // This part has a version of its own in front of the one SerializeColorValue reads; both must
    // be consumed.
    archive.SerializeVersion(0);
    SerializeColorValue(archive, stored);
}

void CColorInfo::OnConvertColors(CColorSystem* system, TColorMode oldMode, TColorMode newMode)
{
    if (system != colorSystem.Ptr()) {
        KV_INTERNAL_ERROR();
    }
    // Just one half is recomputed and the other is kept. Between two dropout modes nothing is
    // converted, and the equal value then changes nothing.
    CColorValue converted = value;
    if (oldMode == CM_Color && newMode != CM_Color) {
        // Full colour to a dropout mode: the palette colour it is, or the
        // allowed dropout colour nearest in darkness.
        CPtr<CColorSystem> scratch(new CColorSystem(nullptr));
        scratch->SetMode(newMode);
        // In the orange mode 0x407FFC is a table entry and becomes DeepDropout exactly; the
        // reverse conversion from orange yields 0x407FFC again.
        if (!FindExactDropoutColor(scratch->GetPalette(), value.Rgb, converted.Dropout)) {
            converted.Dropout = GetNearestDropoutColor(value.Rgb, newMode);
        }
    } else if (oldMode != CM_Color && newMode == CM_Color) {
        // A dropout mode to full colour: what the old mode showed for the
        // stored dropout colour.
        CPtr<CColorSystem> scratch(new CColorSystem(nullptr));
        scratch->SetMode(oldMode);
        converted.Rgb = ColorToDeviceColor(value.Dropout, scratch->GetPalette(), nullptr);
    }
    // Going through the setter makes each conversion undoable and tells the colour's own
    // listeners.
    SetColorValue(converted);
}

namespace {

// Picks the set number for GetDropoutColorSet. Full colour takes the second index too, which
// GetNearestDropoutColor relies on when it is asked in that mode.
int allowedSetIndex(TColorMode mode, int blackWhiteIndex, int otherIndex)
{
    if (!isColorMode(mode)) {
        KV_INTERNAL_ERROR();
    }
    return mode == CM_BlackWhite ? blackWhiteIndex : otherIndex;
}

// Whether the kind allows the dropout colour in a dropout mode; a kind shows
// an allowed colour as it is and decides for the others.
bool isAllowed(const CColorInfo& info, TDropoutColor dropout, TColorMode mode)
{
    // Full colour shows RGB, so asking about levels there is a caller's error; GetColor tests the
    // mode before it normalises.
    if (mode == CM_Color) {
        KV_INTERNAL_ERROR();
    }
    if (!isDropoutColor(dropout)) {
        KV_INTERNAL_ERROR();
    }
    return GetDropoutColorSet(info.GetAllowedSetIndex(mode)).Has(dropout);
}

} // namespace

int CCommonColorInfo::GetAllowedSetIndex(TColorMode mode) const
{
    return allowedSetIndex(mode, 1, 0);
}

TDropoutColor CCommonColorInfo::NormalizeDropout(TDropoutColor dropout, TColorMode mode) const
{
    if (isAllowed(*this, dropout, mode)) {
        return dropout;
    }
    // In black and white, LightDropout at 10 percent turns White, while MiddleDropout at 20
    // percent turns Black.
    return GetDropoutDarkness(dropout) <= rational(1, 10) ? DC_White : DC_Black;
}

int CBackgroundColorInfo::GetAllowedSetIndex(TColorMode mode) const
{
    // White alone in black and white, otherwise White and LightDropout. Darker backgrounds are
    // shown as White.
    return allowedSetIndex(mode, 4, 2);
}

TDropoutColor CBackgroundColorInfo::NormalizeDropout(TDropoutColor dropout, TColorMode mode) const
{
    return isAllowed(*this, dropout, mode) ? dropout : DC_White;
}

int CDesignColorInfo::GetAllowedSetIndex(TColorMode mode) const
{
    // Black alone in black and white, so even a design colour stored as White shows Black there;
    // the other modes allow all levels.
    return allowedSetIndex(mode, 3, 0);
}

TDropoutColor CDesignColorInfo::NormalizeDropout(TDropoutColor dropout, TColorMode mode) const
{
    return isAllowed(*this, dropout, mode) ? dropout : DC_Black;
}

CColorValue InitialColorValueOfKind(int kind)
{
    if (kind != CK_Common && kind != CK_Background) {
        // Design colours are made by their owners, never by kind.
        KV_INTERNAL_ERROR();
    }
    // CreateColorInfoOfKind gives common colours this same value; change the two together.
    return CColorValue(DC_White, 0xFFFFFF);
}

CPtr<CColorInfo> CreateColorInfoOfKind(int kind)
{
    switch (kind) {
    case CK_Common:
        return CPtr<CColorInfo>(new CCommonColorInfo(CColorValue(DC_White, 0xFFFFFF)));
    case CK_Background:
        return CPtr<CColorInfo>(new CBackgroundColorInfo());
    case CK_Design:
        // Design colours are made by their owners, never by kind.
        KV_INTERNAL_ERROR();
    default:
        KV_INTERNAL_ERROR();
    }
}

CColorInfoUndoEvent::CColorInfoUndoEvent(CColorInfo* info) : colorInfo(info)
{
    if (info == nullptr) {
        KV_INTERNAL_ERROR();
    }
    // Takes the stored value, not GetColor, so that undo brings back a level the current mode does
    // not show.
    value = info->GetStoredValue();
}

void CColorInfoUndoEvent::Apply()
{
    // The setter records the value being replaced, so this step can be reversed in turn.
    colorInfo->SetColorValue(value);
}

bool CColorInfoUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CColorInfoUndoEvent::colorInfo);
}
