#pragma once
// The checkmark block (kind 2): a field that the filled-in form answers with a
// mark in a small box (square, circle or underscore line) beside a caption.
// It is bound to a boolean field of the form's data model and carries rules
// like every field block; the rules read it through its rule-field adaptor,
// which answers no typed view. Inside the box it can print a hint text in a
// character format of its own, optionally in a size fitted to the box.
//
// The block lays out box and caption inside its rectangle (the box on the
// left, right, top or bottom side, at a gap from the caption), answers the
// rectangles and sizes the page view, the form checker and the XML writer
// ask for, and resizes itself around a caption. It draws nothing: its
// presentation does. The caption is measured through the text drawer
// registered in TextDrawerServices.h.
//
// Geometry is in page units (dots at the page's resolution), y downward.
// Lengths given in millimetres below are converted by the page's MetricToDots.
#include "Form/Background.h"
#include "Form/FieldBlock.h"
#include "Form/Blocks/RuleField.h"
#include "Form/Blocks/StaticText.h"
#include "TextLayout/TextFormatInfoImpl.h"

// Mark shapes.
constexpr int CMS_Square = 0;
constexpr int CMS_Circle = 1;
constexpr int CMS_Underscore = 2;

// Where the box stands in the block.
constexpr int CBP_Left = 0;
constexpr int CBP_Right = 1;
constexpr int CBP_Top = 2;
constexpr int CBP_Bottom = 3;

// The checkmark's own operations, as property pages and the formatting
// context of the page view reach them.
class IFormCheckmarkBlock : public virtual KV::IObject {
public:
    virtual int GetMarkShape() const = 0;
    virtual void SetMarkShape(int shape) = 0;
    virtual int GetBoxPosition() const = 0;
    virtual void SetBoxPosition(int position) = 0;
    // The caption's plain text (paragraphs joined by CR).
    virtual KV::CUnicodeString GetCaption() const = 0;
    virtual void SetCaption(const KV::CUnicodeString& caption) = 0;
    // The box frame's line width, in page units.
    virtual int GetLineWidth() const = 0;
    virtual void SetLineWidth(int width) = 0;
    // The box's width and height, in page units.
    virtual KV::CSize GetBoxSize() const = 0;
    virtual void SetBoxSize(int width, int height) = 0;
    virtual bool IsChecked() const = 0;
    virtual void SetChecked(bool checked) = 0;
    // Resizes the block around a caption of the size; see the class.
    virtual void FitToCaptionSize(const KV::CSize& captionSize, bool keepBox) = 0;
    // The distance between box and caption, in page units.
    virtual int GetGap() const = 0;
    virtual void SetGap(int gap) = 0;
    // The box and the caption area inside the block; see the class.
    virtual void GetBoxAndCaptionRects(KV::CRect& box, KV::CRect& caption) const = 0;
};

class CCheckmarkBlock : public CFieldBaseBlock,
                        public CStaticText,
                        public CBackground,
                        public IFormCheckmarkBlock,
                        public ICharFormatNotification {
public:
    // A square box of 4 by 4 mm on the left, a box line 0.42 mm wide, a gap of
    // two thirds of the box width kept within 2 to 7 mm, a black box colour,
    // unchecked, an empty caption in the page's default font, a background
    // colour that follows the page's, and an empty hint text in Arial with the
    // fitting off. At 300 dots per inch: line 5, box 47 by 47, gap 31.
    explicit CCheckmarkBlock(ILayout* layout);
    // Detaches the hint's and the box's colours from the colour system and
    // stops listening to them.
    ~CCheckmarkBlock() override;

    using CFieldBaseBlock::GetXmlDescription;

    // The undo stack goes to the block and to its caption, so both record into
    // it; the block's is the one answered.
    void SetUndoStack(IUndoStack* stack) override;
    IUndoStack* GetUndoStack() const override { return CFieldBaseBlock::GetUndoStack(); }

    // IFormCheckmarkBlock. Every setter does nothing for the value the block
    // holds; otherwise it fires the block's before-change notification,
    // records the attribute snapshot (CCheckmarkAttributesChangeUndoEvent),
    // stores, and fires the after-change notification. No range check: the
    // layout refuses a shape or position it does not know.
    int GetMarkShape() const override { return markShape; }
    void SetMarkShape(int shape) override;
    int GetBoxPosition() const override { return boxPosition; }
    void SetBoxPosition(int position) override;
    KV::CUnicodeString GetCaption() const override { return GetText(); }
    // Always replaces the caption's content by the plain text (no comparison),
    // in one undo group with the snapshot.
    void SetCaption(const KV::CUnicodeString& caption) override;
    int GetLineWidth() const override { return lineWidth; }
    void SetLineWidth(int width) override;
    KV::CSize GetBoxSize() const override { return boxSize; }
    void SetBoxSize(int width, int height) override;
    // The mark that a filled-in print shows (the database filling sets it);
    // neither stored nor undone: a change records nothing, but is told.
    bool IsChecked() const override { return checked; }
    void SetChecked(bool value) override;
    void FitToCaptionSize(const KV::CSize& captionSize, bool keepBox) override;
    int GetGap() const override { return gap; }
    void SetGap(int value) override;
    void GetBoxAndCaptionRects(KV::CRect& box, KV::CRect& caption) const override;

    // The box colour (a design colour, attached to the page's colour system).
    // Its setters compare with the colour as stored (not as the colour mode
    // shows it), and change it through the colour's own setters inside the
    // snapshot's undo group.
    CColorInfo* GetBoxColor() const { return boxColor.Ptr(); }
    void SetBoxColor(TDropoutColor dropout);
    void SetBoxColorKind(COLORREF rgb);

    // The hint text printed in the box and its character format (Arial, black,
    // attached to the page's colour system). The format records no undo events
    // of its own; its changes reach the block's listeners as block changes.
    const KV::CUnicodeString& GetHintText() const { return hintText; }
    // Nothing for an equal text (exact code units); else the before-change
    // notification, the snapshot when record is set, the store, the
    // after-change notification.
    void SetHintText(const KV::CUnicodeString& text, bool record);
    CCharFormatInfoImpl* GetHintFormat() const { return hintFormat.Ptr(); }
    CColorInfo* GetHintTextColor() const { return hintFormat->GetColor(); }
    bool GetFitHintFont() const { return fitHintFont; }
    // Nothing for an equal flag; else the before-change notification, then in
    // one undo group the snapshot, the store, the fitting of the hint font and
    // the after-change notification.
    void SetFitHintFont(bool fit);
    // Sets the hint's font size fitted to the inner box (the box less twice
    // its line width, in points) when the fit flag is set; nothing otherwise.
    // An inner box of no width or height keeps the size.
    void FitHintFont();

    // Sizes. The minimum is the size the layout needs for an empty caption;
    // for content, the size it needs for the caption's extent.
    KV::CSize GetMinSize() const override;
    KV::CSize GetMinSizeForContent() const;
    // The size the layout needs for a caption of the size, at the current
    // box position, box size and gap; a box in a table cell counts twice. A
    // negative caption size or an unknown position is an internal error.
    KV::CSize GetSizeForCaption(const KV::CSize& captionSize) const;
    // The width and height of the caption laid out in the whole page.
    KV::CSize GetCaptionExtent() const;
    // The box and the caption area (the results of GetBoxAndCaptionRects).
    KV::CRect GetBoxRect() const;
    KV::CRect GetCaptionRect() const;
    // The caption's extent placed at the caption area's top-left, aligned in
    // it toward the box, clipped to the block: where the caption's text lies
    // for the XML writer and the form checker.
    KV::CRect GetCaptionTextRect() const;
    // The caption's laid-out rows and the box beside them at the gap, as one
    // rectangle in the coordinates of the laid-out caption (its rows begin at
    // (0, 0)); the table rule does not apply. Its extent is its size.
    void GetContentRegion(CRegion& region) const;
    KV::CSize GetContentExtent() const;
    // Applies a box position keeping the caption area's size and the box: the
    // block takes the size the new position needs, centred on its old
    // rectangle and clamped into the page, in one undo group with the
    // position.
    void SetBoxPositionWithLayout(int position);

    // Takes the caption part, the background, the shape, box position,
    // caption text, line width, box size and gap and the box colour of the
    // page's default checkmark, each through its setter. Hint text, hint
    // format, fit flag and checked state stay. Nothing for null; a block of
    // another kind is an internal error.
    void CopyAttributesFrom(IBlock* family) override;
    // The bound field changed: when its name flag is set and the block is not
    // renaming the field itself, the caption takes the field's name and the
    // page view lays the block's presentation out again. A field of another
    // identifier is an internal error.
    void OnFieldChanged(CDocModelNode* field) override;
    // Renames the bound field after the caption (RenameBoundFieldFromText,
    // FieldRename.h); nameFlag becomes the field's name flag.
    void RenameFieldFromCaption(bool nameFlag);
    void PropagateCaption(int value) override { RenameFieldFromCaption(value != 0); }

    // The adaptor through which rules read the field.
    IRuleField* GetRuleField() const override { return ruleField.Ptr(); }
    IRuleField* GetRuleField() override { return ruleField.Ptr(); }

    // Version 5: the field block part, the caption part, the background, mark
    // shape and box position (small values), line width, box width and
    // height, gap (4 bytes each), the box colour, the hint text, the hint
    // format, the fit flag (4 bytes). Versions 0 to 4 are read only (see the
    // .cpp); they keep the hint defaults. A shape, position or box size the
    // layout cannot take is ERR_BAD_ARCHIVE.
    void Serialize(KV::CArchive& archive) override;

    // The hint format's changes become the block's.
    void OnCharFormatChanging(ICharFormatInfo*) override { NotifyBeforeChange(); }
    void OnCharFormatChanged(ICharFormatInfo*) override { NotifyAfterChange(); }
    // One listener for both colours: the box colour's changes become the
    // block's, the background's go to the background; a null colour is an
    // internal error.
    void OnColorInfoChanging(CColorInfo* info) override;
    void OnColorInfoChanged(CColorInfo* info) override;

protected:
    CBaseBlock* textBlock() override { return this; }

private:
    friend class CCheckmarkAttributesChangeUndoEvent;

    bool isInTable() const;
    int tableBoxCount() const { return isInTable() ? 2 : 1; }
    KV::CSize sizeForCaption(int position, const KV::CSize& captionSize) const;
    // Records the attribute snapshot in an undo group of its own on the
    // block's stack; nothing without a stack.
    void recordAttributes();
    // A setter's order for a value of the block.
    template <class TValue>
    void changeAttribute(TValue& field, const TValue& value);
    void setHintFontSize(int size);
    void changeBoxColor(const CColorValue& value);
    KV::CRect alignTowardBox(const KV::CRect& rect, const KV::CRect& area) const;
    void loadCurrent(KV::CArchive& archive);
    void loadVersion4(KV::CArchive& archive, int secondVersion);
    void loadVersion3OrOlder(KV::CArchive& archive, int version);
    void readLayoutValues(KV::CArchive& archive);
    void readNestedBoxColor(KV::CArchive& archive);

    int markShape = CMS_Square;
    int boxPosition = CBP_Left;
    int lineWidth = 0;
    KV::CSize boxSize;
    int gap = 0;
    // Never null, never replaced.
    KV::CPtr<CDesignColorInfo> boxColor;
    bool checked = false;
    KV::CUnicodeString hintText;
    // Never null, never replaced.
    KV::CPtr<CCharFormatInfoImpl> hintFormat;
    bool fitHintFont = false;
    // The block holds the adaptor's only reference; it points back without one.
    KV::CPtr<CRuleField> ruleField;
};

// Restores a checkmark's attributes as they were before a change: mark shape,
// box position, caption, line width, box size, gap, the box colour as stored,
// and the hint text, the fit flag and the hint's font size (these three a
// mend: without them undoing a hint change would restore nothing). Applying
// sets them through the block's setters, each recording its own snapshot for
// redo. Inside a group it absorbs
// newer snapshots of the same block, so a run of changes undoes to the state
// before the first. It holds the block (counted) while it waits.
class CCheckmarkAttributesChangeUndoEvent : public IBlockUndoEvent {
public:
    // A null block is an internal error.
    explicit CCheckmarkAttributesChangeUndoEvent(CCheckmarkBlock* block);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(static_cast<CFieldBaseBlock*>(block.Ptr())); }

private:
    KV::CPtr<CCheckmarkBlock> block;
    int markShape;
    int boxPosition;
    KV::CUnicodeString caption;
    int lineWidth;
    KV::CSize boxSize;
    int gap;
    CColorValue boxColor;
    KV::CUnicodeString hintText;
    bool fitHintFont;
    int hintFontSize;
};
