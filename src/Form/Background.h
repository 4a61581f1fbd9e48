#pragma once
// The background colour of a block.
//
// Entry fields, checkmarks, tables, frames, groups, pictures and static texts
// fill their area with a background colour: either the background of the page
// they lie on, or a colour of their own. CBackground is the mix-in those block
// classes inherit for this, beside their block bases. It owns the block's own
// colour info (attached to the page's colour system), remembers whether the
// page's background applies instead, records undo events on the block's undo
// stack, turns colour changes into the block's mark-change notifications, and
// stores and describes itself in the archive and the XML form description.
//
// The own colour info is made when somebody first asks for it (or when an
// archive gives it a value other than the initial one): most blocks follow the
// page and never need it, and a colour info of the initial value converts to
// itself in every mode change, so one made late is the one an early one would
// have become.
//
// The block class that inherits CBackground is a CBaseBlock; the background
// finds it by a checked cast of itself (an internal error for a background
// that no block inherits). Changes go to the block's undo stack and fire the
// block's NotifyBeforeMarkChange and NotifyAfterMarkChange (which refuse a
// change on a locked page); a block kind's own archive, attribute copy and XML
// description call Serialize, CopyFrom and GetXmlDescription.
#include "Form/GreyScalePalette.h"
#include "Form/Layout.h"
#include "Shared/UndoStack/UndoInterfaces.h"

#include "kv/Archive.h"
#include "kv/Object.h"
#include "kv/String.h"

#include <cstdint>

class IBlock;
class CBaseBlock;

class CBackground : public virtual KV::IObject, public virtual IColorInfoNotification {
public:
    // The own colour info is of the kind (0 common, 1 background), attached to
    // the page's colour system when it is made. A null page or another kind is
    // an internal error.
    CBackground(ILayout* layout, int colorKind);
    ~CBackground() override;
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    // The own colour info, made now if it is not yet (the block's page must
    // be reachable then).
    CColorInfo* GetColorInfo() const;
    // The stored value of the own colour, without making it.
    CColorValue GetStoredColorValue() const;
    // Whether the colour info is the own one (made already).
    bool IsOwnColorInfo(const CColorInfo* info) const { return info != nullptr && info == colorInfo.Ptr(); }
    bool IsSameAsFormBackground() const { return isSameAsFormBackground; }
    // Undoable: the block's listeners hear OnBeforeMarkChange, the undo event is
    // recorded, the flag changes, OnAfterMarkChange. Nothing for an equal flag.
    void SetSameAsFormBackground(bool same);

    // The colour of the effective colour info: the page's background colour
    // when the flag is set, else the own colour. The page is the block's page.
    COLORREF GetDrawColor(const ILayout* layout, HDC dc) const;
    COLORREF GetPrintColor(const ILayout* layout) const;

    // Takes the other's stored colour value and flag, each undoably and with
    // notifications. A null other is an internal error.
    void CopyFrom(const CBackground* other);

    // Version 2: the flag as one byte, then the own colour info. Versions 0 and
    // 1 are read only.
    void Serialize(KV::CArchive& archive) override;
    // The background part of the block's entry in the XML form description.
    KV::CUnicodeString GetXmlDescription() const;

    // A bool as a 32-bit integer 0 or 1; when loading, any non-zero value is true.
    static void SerializeBoolAsInt(KV::CArchive& archive, bool& value);

    // The colour info that fills the block: the own colour info of a block with
    // a background whose flag is clear, else the background colour info of the
    // block's page. A null block is an internal error.
    static CColorInfo* GetEffectiveColorInfo(IBlock* block);
    // The same for a block whose background part (null for a kind without
    // one) and page the caller already holds.
    static CColorInfo* GetEffectiveColorInfo(CBackground* background, ILayout* layout);

    // The own colour info is about to change / has changed.
    void OnColorInfoChanging(CColorInfo* info) override;
    void OnColorInfoChanged(CColorInfo* info) override;

private:
    friend class CBackgroundUndoEvent;

    CBaseBlock* block();
    void recordUndoEvent();
    const CColorInfo* effectiveColorInfo(const ILayout* layout) const;
    // Sets the own colour's stored value undoably, making it only when the
    // value differs from the initial one.
    void setColorValue(const CColorValue& value);

    mutable KV::CPtr<CColorInfo> colorInfo;
    bool isSameAsFormBackground = true;
    std::int8_t colorKind;
};

// Undoes a background change: holds the own colour's stored value and the
// flag from before it. Changes of one background inside one undo group merge.
class CBackgroundUndoEvent : public IUndoEvent {
public:
    explicit CBackgroundUndoEvent(CBackground* background);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;

    CBackground* GetBackground() const { return background; }
    const CColorValue& GetValue() const { return value; }
    bool GetSameAsFormBackground() const { return isSameAsFormBackground; }

private:
    // Not counted: the history keeps a removed block alive through the event
    // of its removal, which undo applies before this one.
    CBackground* background;
    CColorValue value;
    bool isSameAsFormBackground;
};
