#pragma once
// The barcode block (kind 6): a static EAN-13 barcode printed on the form. It
// owns a barcode generator that holds the twelve digits and the drawing
// parameters, and shows them to property pages, the formatting context of a
// selection and the presentations through IBarcodeBlock.
//
// A value is checked when it is set: the block takes twelve digits only. A
// value that is not (read from an older file, whose editor took any text) is
// kept and stored as it is; sizes and drawing then use a placeholder symbol of
// twelve zeros with the block's parameters, so the form can still be shown,
// resized and saved.
#include "Form/Block.h"
#include "Form/Blocks/BarcodeGenerator.h"

class IBarcodeBlock : public virtual KV::IObject {
public:
    // The generator's kind (BK_EAN13).
    virtual int GetBarcodeType() const = 0;
    // Takes BK_EAN13 only; anything else is an internal error.
    virtual void SetBarcodeType(int type) = 0;
    // Lengths in page units. The setters are undoable and check no range: a
    // generator that is not valid draws the placeholder.
    virtual void SetModuleWidth(int width) = 0;
    virtual int GetModuleWidth() const = 0;
    virtual void SetBarHeight(int height) = 0;
    virtual int GetBarHeight() const = 0;
    virtual void SetWidthReduction(int reduction) = 0;
    virtual int GetWidthReduction() const = 0;
    // Twelve digits '0' to '9'; any other text raises ERR_VM_BARCODE_VALUE_NOT_VALID
    // (with the digit count) and changes nothing. Undoable.
    virtual void SetValue(const KV::CUnicodeString& value) = 0;
    virtual KV::CUnicodeString GetValue() const = 0;
    // A flag the block keeps, copies, undoes and stores without reading it.
    virtual void SetBarcodeFlag(int flag) = 0;
    virtual int GetBarcodeFlag() const = 0;
    // The symbol as drawn (the placeholder's for a value that is not valid).
    virtual void GetElementWidths(KV::CArray<int>& widths) const = 0;
    virtual int GetSymbolWidth() const = 0;
    virtual KV::CSize GetQuietZone() const = 0;
    virtual bool IsBar(int index) const = 0;
};

class CBarcodeBlock : public CStaticBaseBlock, public IBarcodeBlock {
public:
    // EAN-13, module width 5, reduction 1, height 150, twelve zeros, flag 1.
    explicit CBarcodeBlock(ILayout* layout);

    using CStaticBaseBlock::GetXmlDescription;

    int GetBarcodeType() const override { return generator->GetKind(); }
    void SetBarcodeType(int type) override;
    void SetModuleWidth(int width) override;
    int GetModuleWidth() const override { return generator->ModuleWidth; }
    void SetBarHeight(int height) override;
    int GetBarHeight() const override { return generator->Height; }
    void SetWidthReduction(int reduction) override;
    int GetWidthReduction() const override { return generator->WidthReduction; }
    void SetValue(const KV::CUnicodeString& value) override;
    KV::CUnicodeString GetValue() const override;
    void SetBarcodeFlag(int flag) override;
    int GetBarcodeFlag() const override { return barcodeFlag; }
    void GetElementWidths(KV::CArray<int>& widths) const override;
    int GetSymbolWidth() const override;
    KV::CSize GetQuietZone() const override;
    bool IsBar(int index) const override;

    // The symbol with its quiet zones on every side: (585, 180) by default.
    KV::CSize GetMinSize() const override;
    // Takes module width, bar height, reduction, value and flag of another
    // barcode, as one undo step (the value unchecked: it is the page's
    // default). Nothing for null; a block of another kind is an internal error.
    void CopyAttributesFrom(IBlock* family) override;
    // The opening tag, "BarcodeType", "Value" (the stored digits) and the
    // bounding rectangle ("Rect") at the resolution.
    KV::CUnicodeString GetXmlDescription(int resolution) const override;

    // Version 1: the static block part, the generator, the flag as 4 bytes.
    // Version 0 (read only) has the block part without the static part's
    // version.
    void Serialize(KV::CArchive& archive) override;

private:
    friend class CBarcodeAttributesChangeUndoEvent;

    // Notifications and the undo event around one change.
    template <class TChange>
    void changeAttribute(TChange change);
    // Stores a value without checking it (undo and attribute copies).
    void setValueUnchecked(const KV::CString& value);
    // The generator when it is valid, else the placeholder: twelve zeros with
    // the block's parameters, or the default parameters where those are not
    // valid either.
    KV::CPtr<CBarcodeGenerator> drawnGenerator() const;

    KV::CPtr<CBarcodeGenerator> generator;
    int barcodeFlag = 1;
};

// Restores module width, reduction, bar height, value and flag of a barcode
// as they were before a change. Inside a group it absorbs newer events of the
// same barcode, keeping the oldest state.
class CBarcodeAttributesChangeUndoEvent : public IBlockUndoEvent {
public:
    // A null block is an internal error.
    explicit CBarcodeAttributesChangeUndoEvent(CBarcodeBlock* block);
    // The stored value comes back unchecked, so that undo never fails on a
    // value an older file held.
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(block.Ptr()); }

private:
    KV::CPtr<CBarcodeBlock> block;
    int moduleWidth;
    int widthReduction;
    int barHeight;
    KV::CString value;
    int barcodeFlag;
};
