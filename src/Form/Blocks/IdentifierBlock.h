#pragma once
// The identifier block (kind 9): prints the identifier of its page or of the
// form, or a custom value, as an EAN-13 or EAN-8 barcode, as a barcode with
// its digits, or as digits only. Until the form is published its page and
// form identifiers are empty, and a draft title stands in place of the bars.
//
// Besides its data, undo, archive and XML item, the block computes the
// geometry presentations and exports draw from: it chooses a module width that
// fits its rectangle, derives the bar height, places the digits under the bars
// the EAN way and lays out the draft title. All lengths are page units (dots
// at the page's resolution); nothing is cached, every call computes afresh
// from the rectangle and the resolution.
//
// A value is "unset" when it is empty or, once fitted to the symbol's digit
// count, not all digits (a custom value set while the block showed digits
// only, or read from an older file): it is then encoded as zeros and the draft
// title shows, instead of the drawing failing.
#include "Form/Block.h"
#include "Form/Blocks/BarcodeGenerator.h"

// What the block shows.
constexpr int IT_Barcode = 0;
constexpr int IT_BarcodeWithText = 1;
constexpr int IT_TextOnly = 2;

// Which way the symbol reads: from left to right, or turned a quarter turn to
// read from the bottom of the block to its top.
constexpr int IO_LeftToRight = 0;
constexpr int IO_DownToUp = 1;

// Where the value comes from.
constexpr int VT_PageIdentifier = 0;
constexpr int VT_FormIdentifier = 1;
constexpr int VT_CustomValue = 2;

class IIdentifierBlock : public virtual KV::IObject {
public:
    virtual int GetIdentifierType() const = 0;
    // Undoable. IT_TextOnly while the value type is VT_CustomValue raises
    // ERR_VM_IDENTIFIER_WITH_CUSTOM_VALUE and changes nothing; a type outside
    // the table is an internal error.
    virtual void SetIdentifierType(int type) = 0;
    // Undoable; compared exactly. While bars are shown only the digits 0 to 9
    // are taken (ERR_VM_IDENTIFIER_VALUE_NOT_DIGITS otherwise).
    virtual void SetCustomValue(const KV::CUnicodeString& value) = 0;
    virtual KV::CUnicodeString GetCustomValue() const = 0;
    // BK_EAN13 or BK_EAN8 (an internal error otherwise); undoable; a new
    // generator of the kind, with its default parameters, replaces the old.
    virtual void SetBarcodeType(int type) = 0;
    virtual int GetBarcodeType() const = 0;
    virtual int GetOrientation() const = 0;
    // Undoable; the region stays as it is. A value outside the table is an
    // internal error.
    virtual void SetOrientation(int orientation) = 0;
    // The orientation change that also turns the block's rectangle about its
    // top-left corner, as one undo step.
    virtual void TurnToOrientation(int orientation) = 0;
    // The page identifier, the form identifier or the custom value, by the
    // value type; empty while the form is not published.
    virtual KV::CUnicodeString GetValue() const = 0;
    // The fitted value with its check digit, as printed: the check digit
    // first for EAN-13 (13 characters), last for EAN-8 (8 characters). An
    // unset value gives zeros with their check digit.
    virtual KV::CUnicodeString GetFullCode() const = 0;
    virtual int GetValueType() const = 0;
    // Undoable, without the check of SetIdentifierType; a type outside the
    // table is an internal error.
    virtual void SetValueType(int type) = 0;
};

// One character of the human-readable line or of the draft title and the
// rectangle it is drawn in.
struct CIdentifierCharCell {
    KV::CUnicodeString Char;
    KV::CRect Rect;
};

// The cells of a title spread over [x0, right): cells cellWidth wide from top
// to bottom, the first starting at x0 and the others (right - x0 - cellWidth)
// / (count - 1) apart, so the last ends near right. A title of one character
// is centred: it has no pitch to divide by.
void SpreadTitleCells(const KV::CUnicodeString& title, int x0, int right, int top, int bottom, int cellWidth,
    KV::CArray<CIdentifierCharCell>& cells);

// The open form, as the identifier block reads its form identifier. The
// application shell registers its document at start-up; without a
// registration the form has no identifier.
class IOpenFormIdentifier {
public:
    virtual ~IOpenFormIdentifier() = default;
    // The twelve digits given when the form was published, or empty.
    virtual KV::CUnicodeString GetFormIdentifier() = 0;
};

// Registers the open form (null: none). Not owned.
void RegisterOpenFormIdentifier(IOpenFormIdentifier* form);

class CIdentifierBlock : public CStaticBaseBlock, public IIdentifierBlock {
public:
    // A barcode with text, left to right, of the page identifier, EAN-13, with
    // an empty custom value.
    explicit CIdentifierBlock(ILayout* layout);

    using CStaticBaseBlock::GetXmlDescription;

    int GetIdentifierType() const override { return identifierType; }
    void SetIdentifierType(int type) override;
    void SetCustomValue(const KV::CUnicodeString& value) override;
    KV::CUnicodeString GetCustomValue() const override { return customValue; }
    void SetBarcodeType(int type) override;
    int GetBarcodeType() const override { return generator->GetKind(); }
    int GetOrientation() const override { return orientation; }
    void SetOrientation(int value) override;
    void TurnToOrientation(int value) override;
    KV::CUnicodeString GetValue() const override;
    KV::CUnicodeString GetFullCode() const override;
    int GetValueType() const override { return valueType; }
    void SetValueType(int type) override;

    // The symbol with its quiet zones at the smallest module width (the
    // digits-only line: at the present module width), turned for DownToUp.
    KV::CSize GetMinSize() const override;
    // The size of a block made by a click, at the default module width.
    KV::CSize GetDefaultSize() const override;
    // Takes the identifier type and the orientation of another identifier
    // block, as one undo step. Nothing for null; another kind is an internal
    // error.
    void CopyAttributesFrom(IBlock* family) override;
    // The opening tag, "IdentifierType", "BarcodeType" (not for digits only),
    // "ValueType", "Value" (the full code), "BlockOrientation" and the bounding
    // rectangle ("Rect") at the resolution.
    KV::CUnicodeString GetXmlDescription(int resolution) const override;
    // Whether element index of the bar widths is a bar.
    virtual bool IsBarElement(int index) const { return generator->IsBar(index); }

    // Geometry ---------------------------------------------------------------
    // The bounding rectangle's width and height, exchanged for DownToUp.
    KV::CSize GetOrientedSize() const;
    // The module width that fits the block, within the page's limits.
    int GetModuleWidth() const;
    // (11, 1) module widths: the margin left of the bars and above them.
    KV::CSize GetIdentifierQuietZone() const;
    // The bars' height, between 20 and 69 module widths; with the guard
    // extension, guard bars of a block that shows digits reach 5 modules lower.
    int GetBarsHeight(bool guardExtension) const;
    // The symbol's extent with its quiet zones along the reading direction,
    // and 22 module widths.
    KV::CSize GetBarcodeExtent() const;
    // The size the symbol and its digits take, turned for DownToUp.
    KV::CSize GetContentSize() const;
    // The widths of the bars and spaces of the fitted value (zeros while it is
    // unset) at GetModuleWidth. Puts value and module width into the
    // generator, neither undoably nor notified.
    void GetBarWidths(KV::CArray<int>& widths);
    // Whether the distance x from the start of the symbol falls on a guard
    // pattern; asked after GetBarWidths.
    bool IsGuardModule(int x) const;
    // The value is unset and bars are shown.
    bool ShowsDraftTitle() const;
    // The cells of the draft title (MSG_VM_FORM_IDENTIFIER_DRAFT_TITLE) while
    // the value is unset; none otherwise. Unturned, from the bounding
    // rectangle's left and top edges.
    void GetDraftTitleCells(KV::CArray<CIdentifierCharCell>& cells) const;
    // From the first cell's top left to the last cell's bottom right; requires
    // ShowsDraftTitle (an internal error otherwise).
    KV::CRect GetDraftTitleRect() const;
    // The cells of the human-readable digits, unturned, from the bounding
    // rectangle's left and top edges: none for IT_Barcode, and none for
    // IT_TextOnly while the value is unset.
    void GetTextCells(KV::CArray<CIdentifierCharCell>& cells) const;

    // Stored versions: see the .cpp. Version 4 is written.
    void Serialize(KV::CArchive& archive) override;

private:
    friend class CIdentifierAttributesChangeUndoEvent;

    // The attributes one undo event restores.
    struct CAttributes {
        int identifierType;
        int orientation;
        int valueType;
        KV::CUnicodeString customValue;
        int barcodeType;
    };
    CAttributes attributes() const;
    // Sets every attribute as one change, without the checks of the setters:
    // an undo brings back a state the block was in.
    void restoreAttributes(const CAttributes& saved);
    // Notifications and the undo event around one change.
    template <class TChange>
    void changeAttribute(TChange change);

    // The symbol's width in modules with its quiet zones: 113 or 85.
    int symbolModules() const;
    // GetValue cut or padded on the right with '0' to the digit count; zeros
    // when it is not all digits.
    KV::CUnicodeString fittedValue() const;
    bool isValueUnset() const;
    bool showsBars() const { return identifierType != IT_TextOnly; }

    KV::CPtr<CBarcodeGenerator> generator;
    int identifierType = IT_BarcodeWithText;
    int orientation = IO_LeftToRight;
    int valueType = VT_PageIdentifier;
    KV::CUnicodeString customValue;
};

// Restores identifier type, orientation, value type, custom value and barcode
// type of an identifier block as they were before a change. Inside a group it
// absorbs newer events of the same block, keeping the oldest state.
class CIdentifierAttributesChangeUndoEvent : public IBlockUndoEvent {
public:
    // A null block is an internal error.
    explicit CIdentifierAttributesChangeUndoEvent(CIdentifierBlock* block);
    // Restores the saved state as one change, without the checks of the
    // setters, which could refuse a state the block was in (a custom value
    // chosen while digits only were shown, then bars).
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(block.Ptr()); }

private:
    KV::CPtr<CIdentifierBlock> block;
    CIdentifierBlock::CAttributes saved;
};

// The XML names of the tables above; a value outside its table is an internal
// error.
KV::CUnicodeString IdentifierTypeName(int type);
KV::CUnicodeString ValueTypeName(int type);
KV::CUnicodeString IdentifierOrientationName(int orientation);
