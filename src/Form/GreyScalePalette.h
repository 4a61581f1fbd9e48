#pragma once
// The colours of a form page.
//
// A form is printed and later scanned; what the recognition must not see is
// printed in a dropout colour that the scanner filters out. Every colour of a
// page is therefore held twice: as a dropout colour (five levels from White to
// Black), which counts in the dropout colour modes, and as an RGB colour, which
// counts only in full-colour mode.
//
// This file holds:
// - the process-wide tables and functions: palettes, the darkness of each
//   dropout colour, the five sets of allowed dropout colours, the exact and the
//   dropout tests, the archive form of a colour value;
// - CColorSystem: the colour mode and palette of one page, with undoable mode
//   changes and listeners (IColorSystemNotification);
// - CColorInfo and its three kinds (ordinary, background and design colours):
//   one colour of a page, attached to the page's colour system, shown the way
//   the page's mode allows, changed undoably and observed by listeners
//   (IColorInfoNotification).
//
// Device contexts. Drawing code passes its device context (an HDC of the window
// layer) as an opaque pointer, or null. The screen and the drawing surfaces are
// true-colour, so the nearest colour a device context can show is the colour
// itself: a device context never changes a colour here, and the "screen" colour
// of a value is the colour without a device context.
#include "Shared/UndoStack/UndoInterfaces.h"
#include "ModelTools/NotifySource.h"

#include "kv/Archive.h"
#include "kv/Array.h"
#include "kv/BitSet.h"
#include "kv/Object.h"
#include "kv/Rational.h"

#include <cstdint>
#include <span>

// A colour as 0x00BBGGRR: red in the low byte.
using COLORREF = std::uint32_t;

// Colour mode of a page (32-bit). 0..4 are the dropout modes, in which colours
// come from the dropout colour; 5 is full colour, in which they come from the
// RGB colour.
using TColorMode = int;
constexpr TColorMode CM_Gray = 0;
constexpr TColorMode CM_BlackWhite = 1;
constexpr TColorMode CM_Orange = 2;
constexpr TColorMode CM_Red = 3;
constexpr TColorMode CM_Green = 4;
constexpr TColorMode CM_Color = 5;

// Dropout colour (32-bit), 0..4; 5, the count, ends a list of dropout colours.
using TDropoutColor = int;
constexpr TDropoutColor DC_White = 0;
constexpr TDropoutColor DC_LightDropout = 1;
constexpr TDropoutColor DC_MiddleDropout = 2;
constexpr TDropoutColor DC_DeepDropout = 3;
constexpr TDropoutColor DC_Black = 4;
constexpr TDropoutColor DC_Count = 5;

// Palette numbers and variants of CColorPalette.
constexpr int CP_Orange = 0;
constexpr int CP_Red = 1;
constexpr int CP_Green = 2;
constexpr int CP_Grey = 3;
constexpr int PV_AllDrawn = 0;   // every dropout colour is drawn
constexpr int PV_BlackOnly = 1;  // only Black is drawn, the rest shows as White
constexpr int PV_NoBlack = 2;    // everything but Black is drawn

// A colour as a colour info stores it.
struct CColorValue {
    TDropoutColor Dropout = DC_White;
    COLORREF Rgb = 0;

    CColorValue() = default;
    CColorValue(TDropoutColor dropout, COLORREF rgb) : Dropout(dropout), Rgb(rgb) {}
    bool operator==(const CColorValue& other) const = default;
};

// The palette choice of a colour system.
struct CColorPalette {
    int Palette = CP_Grey;
    int Variant = PV_AllDrawn;

    CColorPalette() = default;
    explicit CColorPalette(int palette) : Palette(palette), Variant(PV_AllDrawn) {}
    CColorPalette(int palette, int variant) : Palette(palette), Variant(variant) {}
    bool operator==(const CColorPalette& other) const = default;
};

// A set of dropout colours: bit i stands for dropout colour i.
using CDropoutColorSet = KV::CBitSet<5>;

// The set of a list of dropout colours ended by 5 (DC_Count); at most six
// entries are read. An entry outside 0..5, or no end among the first six
// entries, is an internal error.
CDropoutColorSet BuildDropoutColorSet(std::span<const int> list);
// The constant set of index 0..4: 0 all five, 1 White and Black,
// 2 White and LightDropout, 3 Black, 4 White.
const CDropoutColorSet& GetDropoutColorSet(int index);
// Appends the members of the set to the array, lowest first.
void GetDropoutColorList(const CDropoutColorSet& set, KV::CArray<int>& list);
// 0, 1/10, 1/5, 2/5, 1 for White .. Black.
KV::rational GetDropoutDarkness(TDropoutColor dropout);
// The grey of a darkness, clamped to [0, 1]: (1 - darkness) × 255 to the
// nearest integer (halves up) in all three channels.
COLORREF DarknessToGrey(const KV::rational& darkness);
// The colour of a dropout colour in a palette.
COLORREF GetPaletteColor(TDropoutColor dropout, const CColorPalette& palette);
// The palette colour as the device context shows it (null: no device context).
COLORREF ColorToDeviceColor(TDropoutColor dropout, const CColorPalette& palette, const void* hdc);
// Whether the palette's variant draws the dropout colour.
bool IsDrawnInVariant(const CColorPalette& palette, TDropoutColor dropout);
// Applies the variant to a pair of dropout colours (changed in place); false
// when nothing is to be drawn.
bool ApplyVariantToDropoutPair(const CColorPalette& palette, TDropoutColor& first, TDropoutColor& second);

class CColorSystem;

// The colour to draw a value with in the system's current mode. Pass the value
// as the colour info shows it (CColorInfo::GetColor).
COLORREF GetValueColor(const void* hdc, const CColorSystem& system, const CColorValue& value);
// The same colour as the screen shows it.
COLORREF GetValueScreenColor(const CColorSystem& system, const CColorValue& value);
// Whether the value drops out (is filtered by the scanner) in the mode: its
// darkness is at most 1/10.
bool IsDropoutValue(const CColorValue& value, TColorMode mode);
// The first dropout colour whose screen colour in the palette is exactly the
// colour; false when there is none.
bool FindExactDropoutColor(const CColorPalette& palette, COLORREF color, TDropoutColor& dropout);
// Stores or loads a colour value: version 0, the dropout colour as a small
// value, the RGB colour as 4 raw bytes.
void SerializeColorValue(KV::CArchive& archive, CColorValue& value);
// Reads the colour part of archives from before colours kept their RGB colour:
// its version (0 or 1), the dropout colour as a small value and, from version
// 1, one more small value that nothing uses. A dropout colour outside 0..4 is
// ERR_BAD_ARCHIVE.
TDropoutColor ReadOldColorPart(KV::CArchive& archive);

// Listener of a colour system.
class IColorSystemNotification {
public:
    virtual ~IColorSystemNotification() = default;
    // Before the mode changes.
    virtual void OnColorModeChanging(CColorSystem* system, TColorMode newMode) = 0;
    // After the mode has changed.
    virtual void OnColorModeChanged(CColorSystem* system, TColorMode oldMode) = 0;
    // The page asks every colour to convert its value from the old mode to the
    // new one (only on request, after a mode change).
    virtual void OnConvertColors(CColorSystem* system, TColorMode oldMode, TColorMode newMode) = 0;
};

// The colour mode and palette of one page. A new system is in mode 1
// (BlackWhite) with the grey palette; the palette number follows the mode.
class CColorSystem : public CNotifySourceImpl<INotifySource<IColorSystemNotification>>, public virtual KV::IObject {
public:
    // layout: the owning page, whose undo stack records mode changes; null for
    // a system that belongs to no page (such a system records nothing).
    explicit CColorSystem(IUndoable* layout);

    TColorMode GetMode() const { return mode; }
    const CColorPalette& GetPalette() const { return palette; }
    IUndoable* GetLayout() const { return layout; }
    // The undo stack of the owning page, or null.
    IUndoStack* GetUndoStack() const;

    // Changes the mode undoably, telling the listeners before and after;
    // nothing when the mode is the current one. A mode outside 0..5 is an
    // internal error and changes nothing.
    void SetMode(TColorMode newMode);
    // Asks every listener to convert its colour from the old mode to the new.
    void FireConvertColors(TColorMode oldMode, TColorMode newMode);
    // Takes the mode (through SetMode) and the palette of another system: a
    // page takes the colour system it read.
    void CopyStateFrom(const CColorSystem& other);

    // Version 0, the palette part, then the mode as a small value (applied
    // through SetMode when loading).
    void Serialize(KV::CArchive& archive) override;
    // The palette part with its own version (current 2: the palette number as
    // 4 raw bytes; the variant is not stored). Older pages store it apart from
    // the rest of the system.
    void SerializeColorPalette(KV::CArchive& archive);

private:
    friend class CColorPaletteOverride;

    void UpdatePalette();

    IUndoable* layout;
    CColorPalette palette;
    TColorMode mode = CM_BlackWhite;
};

// Undoes a mode change: holds the mode before it. Mode changes of one system
// inside one undo group merge, so the group undoes to the first mode.
class CColorSystemUndoEvent : public IUndoEvent {
public:
    explicit CColorSystemUndoEvent(CColorSystem* system);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;

    CColorSystem* GetSystem() const { return system.Ptr(); }
    TColorMode GetMode() const { return mode; }

private:
    KV::CPtr<CColorSystem> system;
    TColorMode mode;
};

// For its lifetime, draws a colour system with another palette variant (an
// export of only the Black part, or of everything but Black). No undo event, no
// notification.
class CColorPaletteOverride {
public:
    CColorPaletteOverride(CColorSystem* system, int variant);
    ~CColorPaletteOverride();
    CColorPaletteOverride(const CColorPaletteOverride&) = delete;
    CColorPaletteOverride& operator=(const CColorPaletteOverride&) = delete;

private:
    KV::CPtr<CColorSystem> system;
    int savedVariant;
};

class CColorInfo;

// Listener of a colour info.
class IColorInfoNotification {
public:
    virtual ~IColorInfoNotification() = default;
    virtual void OnColorInfoChanging(CColorInfo* info) = 0;
    virtual void OnColorInfoChanged(CColorInfo* info) = 0;
};

// One colour of a page. What a colour may be in each mode depends on its kind;
// GetColor shows the stored value the way the attached system's mode allows,
// the stored value itself is kept unchanged so that it comes back when the mode
// allows it again.
class CColorInfo : public CNotifySourceImpl<INotifySource<IColorInfoNotification>>,
                   public virtual IColorSystemNotification,
                   public virtual KV::IObject {
public:
    ~CColorInfo() override;

    // Index 0..4 of the dropout colour set this kind allows in the mode.
    virtual int GetAllowedSetIndex(TColorMode mode) const = 0;
    // The dropout colour to show in a dropout mode (mode 5 is an internal error).
    virtual TDropoutColor NormalizeDropout(TDropoutColor dropout, TColorMode mode) const = 0;
    virtual CColorValue GetDefaultValue() const = 0;

    // Stops listening to the old system, holds the new one (or none) and
    // listens to it with priority 0; nothing when it holds that system already.
    void AttachColorSystem(CColorSystem* system);
    CColorSystem* GetColorSystem() const { return colorSystem.Ptr(); }

    // The value as stored, and as shown in the attached system's mode.
    const CColorValue& GetStoredValue() const { return value; }
    CColorValue GetColor() const;

    // Undoable setters; nothing when the stored fields already hold the values.
    void SetColorValue(const CColorValue& newValue);
    void SetDropoutColor(TDropoutColor dropout);
    void SetRgbColor(COLORREF rgb);

    // These need an attached colour system (internal error otherwise).
    COLORREF GetDrawColor(const void* hdc) const;
    COLORREF GetPrintColor() const;
    bool IsDropoutColor() const;
    bool IsVisible() const;
    // The dropout colour that stands for the RGB colour in the current mode.
    TDropoutColor DropoutColorOfRgb(COLORREF rgb) const;

    // The allowed dropout colour of this kind in the mode nearest in darkness
    // to the RGB colour; the lighter one on a tie.
    TDropoutColor GetNearestDropoutColor(COLORREF rgb, TColorMode mode) const;

    // Version 0, then the stored value; loading sets it without undo or
    // notification.
    void Serialize(KV::CArchive& archive) override;
    // The same archive for a value that no colour info holds (yet).
    static void SerializeStoredValue(KV::CArchive& archive, CColorValue& value);
    // Takes the stored value of another colour as loading would: no undo
    // event, no notification.
    void CopyStoredValueFrom(const CColorInfo& other) { value = other.value; }
    // Takes a loaded value: no undo event, no notification.
    void LoadStoredValue(const CColorValue& loaded) { value = loaded; }

    void OnColorModeChanging(CColorSystem* system, TColorMode newMode) override {}
    void OnColorModeChanged(CColorSystem* system, TColorMode oldMode) override {}
    // Converts the stored value between full colour and a dropout mode.
    void OnConvertColors(CColorSystem* system, TColorMode oldMode, TColorMode newMode) override;

protected:
    CColorInfo() = default;
    explicit CColorInfo(const CColorValue& initial) : value(initial) {}

private:
    void changeValue(const CColorValue& newValue);
    const CColorSystem& requireSystem() const;

    KV::CPtr<CColorSystem> colorSystem;
    CColorValue value;
};

// An ordinary colour (text, lines): White or Black in BlackWhite, any dropout
// colour in the other modes.
class CCommonColorInfo : public CColorInfo {
public:
    explicit CCommonColorInfo(const CColorValue& initial) : CColorInfo(initial) {}
    int GetAllowedSetIndex(TColorMode mode) const override;
    TDropoutColor NormalizeDropout(TDropoutColor dropout, TColorMode mode) const override;
    CColorValue GetDefaultValue() const override { return CColorValue(DC_Black, 0); }
};

// A background: always White in BlackWhite, White or LightDropout otherwise.
class CBackgroundColorInfo : public CColorInfo {
public:
    CBackgroundColorInfo() : CColorInfo(CColorValue(DC_White, 0xFFFFFF)) {}
    explicit CBackgroundColorInfo(const CColorValue& initial) : CColorInfo(initial) {}
    int GetAllowedSetIndex(TColorMode mode) const override;
    TDropoutColor NormalizeDropout(TDropoutColor dropout, TColorMode mode) const override;
    CColorValue GetDefaultValue() const override { return CColorValue(DC_White, 0); }
};

// A design-time marking colour: always Black in BlackWhite.
class CDesignColorInfo : public CColorInfo {
public:
    CDesignColorInfo() : CColorInfo(CColorValue(DC_White, 0)) {}
    int GetAllowedSetIndex(TColorMode mode) const override;
    TDropoutColor NormalizeDropout(TDropoutColor dropout, TColorMode mode) const override;
    CColorValue GetDefaultValue() const override { return CColorValue(DC_Black, 0); }
};

// Colour kinds that blocks create by number.
constexpr int CK_Common = 0;
constexpr int CK_Background = 1;
constexpr int CK_Design = 2;

// A new colour info of kind 0 (ordinary, {White, 0xFFFFFF}) or 1 (background);
// the design kind and any other kind are internal errors.
KV::CPtr<CColorInfo> CreateColorInfoOfKind(int kind);
// The stored value such a new colour info holds; the same kinds only.
CColorValue InitialColorValueOfKind(int kind);

// Undoes a change of a colour info: holds the stored value before it. Changes
// of one colour info inside one undo group merge.
class CColorInfoUndoEvent : public IUndoEvent {
public:
    explicit CColorInfoUndoEvent(CColorInfo* info);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;

    CColorInfo* GetColorInfo() const { return colorInfo.Ptr(); }
    const CColorValue& GetValue() const { return value; }

private:
    KV::CPtr<CColorInfo> colorInfo;
    CColorValue value;
};
