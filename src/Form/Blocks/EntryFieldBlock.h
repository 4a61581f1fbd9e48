#pragma once
// Entry fields: a rectangle of the page divided into rows of equal cells, one
// character a cell, filled in on paper and read back by the data-capture
// system.
//
// CEntryFieldBaseBlock is the base of the three entry-field kinds: the text
// entry field (kind 3, CEntryFieldBlock, here), the date field (kind 10) and
// the decimal field (kind 11) (FormattedEntryField.h). It holds how the cells
// are marked on paper (comb, frames, dotted frames), the cell-size preset, the
// line attributes, how many cells and rows are used, the writing orientation,
// a hint text shown in the cells with a character format of its own, and the
// marking colour; it computes the geometry the page view, the form checker
// and the exports draw and measure (rows, cells, the lines between cells),
// fits the hint font to the cells, spreads the hint over the cells, and
// stores and describes itself. Property pages and the formatting context see
// it through IEntryFieldBlock and its block text format (IFormatInfo).
//
// Units: every length is in dots of the page (300 per inch by default); the
// cell-size presets are given in hundredths of a millimetre and converted with
// the page's MetricToDots. Integer halves, thirds and eighths truncate toward
// zero.
//
// Rules read a field's value through its rule-field adaptor: the text entry
// field's answers its hint text (CEntryRuleField, below); the date and decimal
// fields have their own.
#include "Form/Background.h"
#include "Form/Blocks/FormatInfoImpl.h"
#include "Form/Blocks/RuleField.h"
#include "Form/FieldBlock.h"
#include "Shared/UndoStack/UndoStack.h"
#include "TextLayout/TextFormatInfoImpl.h"
#include "Form/Blocks/TextDrawerServices.h"

#include "kv/BitSet.h"

#include <span>
#include <vector>

// How the cells are marked on paper.
constexpr int MT_LettersInComb = 0;
constexpr int MT_LettersInFrameWithComb = 1;
constexpr int MT_LettersInFrame = 2;
constexpr int MT_LettersInSeparateFrames = 3;
constexpr int MT_LettersInSeparateDottedFrames = 4;
// The number of marking types; it ends a list of types (BuildMarkingTypeSet).
constexpr int MT_Count = 5;

// Cell-size presets (GetCellSizePreset).
constexpr int CST_Medium = 0;
constexpr int CST_Large = 1;
constexpr int CST_Small = 2;

// A set of marking types: bit i stands for type i.
using CMarkingTypeSet = KV::CBitSet<MT_Count>;

// The set of a list of marking types ended by MT_Count; at most six entries
// are read. An entry outside 0..5, or no end among the first six entries, is
// an internal error.
CMarkingTypeSet BuildMarkingTypeSet(std::span<const int> list);
// Empties the array and appends the members of the set, lowest first.
void MarkingTypeSetToArray(const CMarkingTypeSet& set, KV::CArray<int>& types);
// "LettersInComb", "LettersInFrameWithComb", "LettersInFrame",
// "LettersInSeparateFrames", "LettersInSeparateDottedFrames" for 0..4; any
// other type is an internal error.
KV::CUnicodeString MarkingTypeXmlName(int type);
// The type (0..4) when the set holds it, else the nearest type the set holds:
// at each distance the larger type first. An empty set is an internal error.
int NearestMarkingType(int type, const CMarkingTypeSet& allowed);

// A cell-size preset in dots: cell width and height, the gap between two cells
// of a row (also the margin at both ends of a row) and the gap between two
// rows (half of it is the margin above the first and below the last row).
struct CCellSizePreset {
    int CellWidth = 0;
    int CellHeight = 0;
    int CellGap = 0;
    int RowGap = 0;
};

// The preset of the type (0..2) at the page's resolution. Presets are given
// in hundredths of a millimetre (type 0: 400 × 500, gaps 120 and 300; type 1:
// 500 × 650, gaps 150 and 350; type 2: 300 × 400, gaps 100 and 250) and
// converted by the page (MetricToDots) once per resolution. A type outside
// 0..2 is an internal error.
CCellSizePreset GetCellSizePreset(const ILayout* layout, int type);
// The preset a cell size in hundredths of a millimetre belongs to: 1 when the
// width is at least 500 and the height at least 650; otherwise 0 when the
// width is above 300 or the height above 400; otherwise 2.
int CellSizeTypeFromSize(int width, int height);

// The character of one cell, and whether the cell is a separator cell (the
// date and decimal fields' separators; never in a text entry field).
struct CEntryCellText {
    KV::CUnicodeString Text;
    bool IsSeparator = false;
};
using CEntryCellTexts = KV::CArray<CEntryCellText>;

// The laid-out characters of a hint: the text in the hint format, laid out by
// the registered text drawer at 300 dots per inch, one piece per cluster.
void LayOutHintChars(const KV::CUnicodeString& text, const ICharFormatInfo* format, CTextPieces& items);
// The texts of the pieces LayOutHintChars gives, one a cell. Every paint
// asks for them for every row of every field, and a form's fields share a
// few hints: the last answers are kept by a key of all the layout reads (the
// text, the format's values, the registered drawer).
std::vector<KV::CUnicodeString> LayOutHintCharTexts(const KV::CUnicodeString& text, const ICharFormatInfo* format);
// A cell without a character: an empty text and a new default character
// format.
CTextPiece MakeEmptyCellItem();
// The count items of one row: items row × count to row × count + count - 1
// (those that exist), the missing cells filled with empty items placed by the
// horizontal alignment code: 2 (right) all before the characters, 6 (centred)
// half (rounded down) before and the rest after, 0 (left) and 4 (justified)
// all after. Any other code is an internal error.
void DistributeRowChars(const CTextPieces& items, int row, int count, int alignment, CTextPieces& out);
// The same for the texts of the items: the row's count texts, empty ones for
// the missing cells.
void DistributeRowTexts(const std::vector<KV::CUnicodeString>& texts, int row, int count, int alignment,
    CEntryCellTexts& cells);
// Cuts the items to count, removing from the end, or pads them with empty
// items at the end or, with atFront, at the front.
void FitCellItems(CTextPieces& items, int count, bool atFront);

// The entry field as property pages, the formatting context, the form checker
// and the exports see it. The geometric operations are those of the base
// block (below).
class IEntryFieldBlock : public virtual KV::IObject {
public:
    // The setters change nothing for an equal value; otherwise they tell the
    // block's listeners before and after and record the block's attribute
    // undo event.
    // A type outside 0..4 is an internal error.
    virtual void SetMarkingType(int type) = 0;
    // The effective type: the stored one when it is allowed, else the nearest
    // allowed one (the larger at equal distance).
    virtual int GetMarkingType() const = 0;
    virtual CMarkingTypeSet GetAllowedMarkingTypes() const = 0;
    virtual void SetCellSizeType(int type) = 0;
    virtual int GetCellSizeType() const = 0;
    // Changes the preset and resizes the block to hold as many rows and cells
    // as before, in one undo group.
    virtual void ResizeToCellSizeType(int type) = 0;
    virtual void SetLineWidth(int width) = 0;
    virtual int GetLineWidth() const = 0;
    virtual void SetBoldLines(bool bold) = 0;
    virtual bool GetBoldLines() const = 0;
    virtual void SetDotInterval(int interval) = 0;
    virtual int GetDotInterval() const = 0;
    // (width, height) of a cell as it lies on the page: turned for a
    // vertical orientation.
    virtual KV::CSize GetCellSize() const = 0;
    virtual int GetCellGap() const = 0;
    virtual int GetRowGap() const = 0;
    virtual void SetMultiRow(bool multiRow) = 0;
    virtual bool IsMultiRow() const = 0;
    // A count below 0 is stored as 0.
    virtual void SetCellCount(int count) = 0;
    virtual int GetCellCount() const = 0;
    virtual bool IsCellCountByWidth() const = 0;
    virtual void SetCellCountByWidth(bool byWidth) = 0;
    // The colour of the hint format.
    virtual const CColorInfo* GetHintColorInfo() const = 0;
    virtual CColorInfo* GetHintColorInfo() = 0;
    // With recordUndo false nothing is recorded.
    virtual void SetHintText(const KV::CUnicodeString& text, bool recordUndo) = 0;
    virtual KV::CUnicodeString GetHintText() const = 0;
    virtual int GetRowCellCount(int row) const = 0;
    virtual int GetFittingCellsPerRow() const = 0;
    virtual int GetFittingRowCount() const = 0;
    virtual int GetRowCount() const = 0;
    virtual int GetCellsPerRow() const = 0;
    virtual void GetRowRect(int row, KV::CRect& rect) const = 0;
    virtual void GetRowOuterRect(int row, KV::CRect& rect) const = 0;
    virtual bool CanHoldCellCount() const = 0;
    virtual const CColorInfo* GetMarkingColorInfo() const = 0;
    virtual CColorInfo* GetMarkingColorInfo() = 0;
};

class CEntryFieldBaseBlock : public CFieldBaseBlock,
                             public CBackground,
                             public IEntryFieldBlock,
                             public CFormatInfoImpl,
                             public ICharFormatNotification,
                             public IColorSystemNotification {
public:
    // The defaults by the page's colour mode (SetDefaults); the marking
    // colour and the hint format attached to the page's colour system and
    // listened to, as is the colour system. A field the page makes to read
    // (CShellLayout::MakesBlocksToRead) leaves the defaults and the fitted
    // font out until it reads an archive older than the current one, which
    // does not replace them all.
    CEntryFieldBaseBlock(ILayout* layout, int blockType);
    ~CEntryFieldBaseBlock() override;

    using CFieldBaseBlock::GetXmlDescription;

    // IEntryFieldBlock
    void SetMarkingType(int type) override;
    int GetMarkingType() const override;
    CMarkingTypeSet GetAllowedMarkingTypes() const override;
    // Inside one undo group; the hint font is fitted to the new cells, and
    // the block grows to its least size under the new cells (GrowToMinSize):
    // larger cells in the same rectangle leave a date or a decimal field no
    // room for its characters.
    void SetCellSizeType(int type) override;
    int GetCellSizeType() const override { return cellSizeType; }
    void ResizeToCellSizeType(int type) override;
    void SetLineWidth(int width) override;
    int GetLineWidth() const override { return lineWidth; }
    void SetBoldLines(bool bold) override;
    bool GetBoldLines() const override { return boldLines; }
    void SetDotInterval(int interval) override;
    int GetDotInterval() const override { return dotInterval; }
    KV::CSize GetCellSize() const override;
    int GetCellGap() const override { return preset().CellGap; }
    int GetRowGap() const override { return preset().RowGap; }
    void SetMultiRow(bool multiRow) override;
    bool IsMultiRow() const override { return multiRow; }
    void SetCellCount(int count) override;
    int GetCellCount() const override { return cellCount; }
    bool IsCellCountByWidth() const override { return cellsByWidth; }
    void SetCellCountByWidth(bool byWidth) override;
    const CColorInfo* GetHintColorInfo() const override { return hintFormat->GetColor(); }
    CColorInfo* GetHintColorInfo() override { return hintFormat->GetColor(); }
    void SetHintText(const KV::CUnicodeString& text, bool recordUndo) override;
    KV::CUnicodeString GetHintText() const override { return hintText; }
    // Row indices: below 0, or at or beyond the fitting rows (but for row 0
    // when no row fits), are internal errors.
    int GetRowCellCount(int row) const override;
    int GetFittingCellsPerRow() const override;
    int GetFittingRowCount() const override;
    int GetRowCount() const override;
    int GetCellsPerRow() const override;
    void GetRowRect(int row, KV::CRect& rect) const override;
    void GetRowOuterRect(int row, KV::CRect& rect) const override;
    bool CanHoldCellCount() const override;
    const CColorInfo* GetMarkingColorInfo() const override { return markingColor.Ptr(); }
    CColorInfo* GetMarkingColorInfo() override { return markingColor.Ptr(); }

    // The block text format: font name and size are the hint format's, and
    // setting them sets the hint format too; every change tells the block's
    // listeners. The vertical alignment does not apply to cells: setting it
    // does nothing.
    const KV::CUnicodeString& GetFontName() const override { return hintFormat->GetFontName(); }
    // The name goes to the hint format as well, where the getter and the font
    // fitting read it.
    void SetFontName(const KV::CUnicodeString& name) override;
    int GetFontSize() const override { return hintFormat->GetFontSize(); }
    void SetFontSize(int size) override;
    void SetAttributes(std::uint32_t mask, std::uint32_t bits) override;
    // Decides how the hint characters of a row are padded.
    void SetHorizontalAlignment(std::int16_t alignment) override;
    void SetVerticalAlignment(std::int16_t) override {}

    // The hint's character format (owned; the hint's property page edits it).
    CCharFormatInfoImpl* GetHintFormat() const { return hintFormat.Ptr(); }
    // The hint text as stored, without the date and decimal fields'
    // composition.
    KV::CUnicodeString GetStoredHintText() const { return hintText; }

    // 0 LeftToRight, 1 BottomToTop, 2 TopToBottom; inside one undo group.
    void SetOrientation(int value);
    int GetOrientation() const { return orientation; }
    // Turns the block: a turn between 0 and a vertical orientation exchanges
    // the width and height of the block (at the same top-left corner, clamped
    // into the page); a turn between 1 and 2 keeps it. One undo group.
    void SetOrientationRotating(int value);
    // Inside one undo group; switching on fits the hint font to the cells.
    void SetAutoFontSize(bool value);
    bool IsAutoFontSize() const { return autoFontSize; }
    // Records the attribute undo event when the block has an undo stack.
    void RecordAttributesUndo();
    // With auto font size on, sets the size of the block format (and so of the
    // hint format) to the font that fills a cell less six line widths. A cell
    // that leaves no room keeps the size.
    void FitFontToCells();

    // The size of rows × cells under the current preset and orientation;
    // 0 × 0 when either count is below 1.
    KV::CSize GetCellsSize(int rows, int cells) const;
    // One row of one cell.
    KV::CSize GetMinSize() const override;
    // Grows the block where it is narrower or lower than GetMinSize, keeping
    // its top-left corner and moving it back inside the page where the
    // growth takes it past an edge (SetRegionRect, undoable). Nothing for a
    // block of at least that size.
    void GrowToMinSize();
    // One row of seven cells: the size of a field made by a click.
    KV::CSize GetDefaultSize() const override;
    // The rows and cells per row in use.
    virtual KV::CSize GetOptimalSize() const;
    // Entry fields take no attributes from the page's default block.
    void CopyAttributesFrom(IBlock*) override {}

    // The character of every cell of the row: GetCellsPerRow entries, the hint
    // laid out and distributed by the horizontal alignment.
    virtual void GetRowCellTexts(CEntryCellTexts& cells, int row) const;
    // The cell rectangles of the row, in the order the characters go; empty
    // when no row fits or the row has no cells.
    void GetRowCellRects(KV::CArray<KV::CRect>& rects, int row) const;
    // The lines between the cells of a row: the rectangle that the frame of
    // the row covers and the n + 1 coordinates of the lines across the row (x
    // for orientation 0, else y, from the top down), at the middles of the
    // gaps and end margins. Empty for a row without cells.
    void GetRowCellBounds(int row, KV::CRect& bounds, KV::CArray<int>& lines) const;
    // The row's frame: the row rectangle for separate frames (types 3 and 4),
    // the bounds rectangle for the others.
    void GetRowFrameRect(KV::CRect& rect, int row) const;

    // The item of the XML form description: the opening tag, "MarkingType",
    // "MarkingColor", "EntryRows", "HintText", the background, "FillData"
    // and "BlockOrientation"; rectangles at the resolution.
    KV::CUnicodeString GetXmlDescription(int resolution) const override;
    // "FillData" of data type "Text"; the date and decimal fields give their
    // own.
    virtual KV::CUnicodeString GetFillDataXml() const;
    // "EntryRows": per row its outer rectangle, cell count and cells.
    void GetEntryRowsXml(KV::CUnicodeString& text, int resolution) const;
    // "Cells": the rectangle of every cell of the row.
    void GetRowCellsXml(KV::CUnicodeString& text, int row, int resolution) const;

    // Version 5: the field part, the background, the cell attributes, the
    // block text format, the hint text, the marking colour, the orientation
    // and the hint format. Versions 0 to 4 are read only (see the .cpp).
    // Storing needs valid cell attributes (an internal error otherwise);
    // loading refuses values outside their ranges (ERR_BAD_ARCHIVE).
    void Serialize(KV::CArchive& archive) override;

    // The bound field changed: a field whose name flag is set gives its name
    // to the static text linked to the block as its caption. Nothing while
    // the block renames the field itself.
    void OnFieldChanged(CDocModelNode* field) override;

    // The hint format changed: the block's change notifications.
    void OnCharFormatChanging(ICharFormatInfo* format) override;
    void OnCharFormatChanged(ICharFormatInfo* format) override;
    // The background's colour goes to the background part; the marking
    // colour records the attribute event and tells the listeners. Any other
    // colour is an internal error.
    void OnColorInfoChanging(CColorInfo* info) override;
    void OnColorInfoChanged(CColorInfo* info) override;
    // After a mode change, marking lines that would print white on white
    // become Black.
    void OnColorModeChanging(CColorSystem*, TColorMode) override {}
    void OnColorModeChanged(CColorSystem* system, TColorMode oldMode) override;
    void OnConvertColors(CColorSystem*, TColorMode, TColorMode) override {}

protected:
    IUndoable* undoableOwner() override { return this; }
    // Nothing for an equal value; else the before-change notification, the
    // recording (an undo event of the caller's choice), the new value and the
    // after-change notification.
    template <class TValue, class TRecord>
    void changeRecorded(TValue& field, const TValue& value, TRecord record)
    {
        if (field == value) {
            return;
        }
        NotifyBeforeChange();
        record();
        field = value;
        NotifyAfterChange();
    }
    // The same with the attribute undo event.
    template <class TValue>
    void changeAttribute(TValue& field, const TValue& value)
    {
        changeRecorded(field, value, [this] { RecordAttributesUndo(); });
    }
    // Adds a new TEvent of the block to the block's undo stack, when it has
    // one.
    template <class TEvent, class TBlock>
    void recordUndoEvent(TBlock* block)
    {
        if (IUndoStack* stack = GetUndoStack()) {
            CUndoGroupGuard group(stack);
            AddUndoEvent(new TEvent(block), group);
        }
    }

    // The values a kind's own constructor leaves out of a field made to be
    // read, set after the base's defaults when an archive older than the
    // current one needs them (setLeftOutDefaults).
    virtual void setLeftOutKindDefaults() {}

private:
    friend class CEntryFieldAttributesChangeUndoEvent;

    const CCellSizePreset& preset() const;
    // The attribute defaults by the page's colour mode, then the fitted font.
    void SetDefaults();
    // SetDefaults and the fitted font, when the constructor left them out.
    void setLeftOutDefaults();
    void makeMarkingVisible();
    bool printsWhiteOnWhite() const;
    void checkRow(int row) const;
    void checkCellAttributes() const;
    // The origin of the row's first cell rectangle before orientation 1 puts
    // the first cell at the bottom.
    KV::CPoint rowOrigin(int row) const;
    void serializeVersion5(KV::CArchive& archive);
    void loadOlderVersion(KV::CArchive& archive, int version);
    // The attributes an archive holds, read whole before the block takes
    // them (takeStored).
    struct CStoredAttributes;
    void takeStored(const CStoredAttributes& stored);

    int markingType = MT_LettersInSeparateFrames;
    int cellSizeType = CST_Medium;
    int lineWidth = 1;
    bool boldLines = false;
    int dotInterval = 6;
    bool multiRow = false;
    int cellCount = 1;
    bool cellsByWidth = true;
    KV::CUnicodeString hintText;
    bool autoFontSize = true;
    int orientation = TO_LeftToRight;
    KV::CPtr<CCommonColorInfo> markingColor;
    KV::CPtr<CCharFormatInfoImpl> hintFormat;
    // Made to be read: SetDefaults and the fitted font are still to be set
    // for an archive that does not hold them.
    bool defaultsLeftOut = false;
};

// Restores the attributes of an entry field as they were before a change, and
// its binding to the data model. Inside a group it absorbs newer events of the
// same block, keeping the oldest state.
class CEntryFieldAttributesChangeUndoEvent : public IBlockUndoEvent {
public:
    // A null block is an internal error.
    explicit CEntryFieldAttributesChangeUndoEvent(CEntryFieldBaseBlock* block);
    // Each setter that finds another value records its own event (redo).
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(block.Ptr()); }

private:
    KV::CPtr<CEntryFieldBaseBlock> block;
    int markingType;
    int cellSizeType;
    int lineWidth;
    bool boldLines;
    int dotInterval;
    bool multiRow;
    int cellCount;
    bool cellsByWidth;
    CColorValue markingColor;
    KV::CUnicodeString hintText;
    bool autoFontSize;
    CColorValue hintColor;
    int orientation;
    CFormFile* formFile;
    KV::CUnicodeString fieldUid;
};

// The typed rule-field adaptors: each answers its own view of the field's
// value and its kind code (1 text, 3 date-time, 4 number); the value itself is
// the concrete adaptor's.
class CRuleTextField : public CRuleField, public IRuleTextField {
public:
    explicit CRuleTextField(IBlock* block) : CRuleField(block) {}
    IRuleTextField* GetTextField() const override { return const_cast<CRuleTextField*>(this); }
    int GetFieldKind() const override { return 1; }
};

class CRuleDateTimeField : public CRuleField, public IRuleDateTimeField {
public:
    explicit CRuleDateTimeField(IBlock* block) : CRuleField(block) {}
    IRuleDateTimeField* GetDateTimeField() const override { return const_cast<CRuleDateTimeField*>(this); }
    // The position of the date-time view among the typed views, as the text
    // (1) and numeric (4) adaptors answer theirs.
    int GetFieldKind() const override { return 3; }
};

class CRuleNumericField : public CRuleField, public IRuleNumericField {
public:
    explicit CRuleNumericField(IBlock* block) : CRuleField(block) {}
    IRuleNumericField* GetNumericField() const override { return const_cast<CRuleNumericField*>(this); }
    int GetFieldKind() const override { return 4; }
};

// The rules' view of a text entry field: its hint text.
class CEntryRuleField : public CRuleTextField {
public:
    explicit CEntryRuleField(IBlock* block) : CRuleTextField(block) {}
    KV::CUnicodeString GetText(KV::CUnicodeString& text) override;
};

// The text entry field (kind 3): the entry-field base with its rule field.
// Its archive and XML item are the base's.
class CEntryFieldBlock : public CEntryFieldBaseBlock {
public:
    explicit CEntryFieldBlock(ILayout* layout);

    IRuleField* GetRuleField() const override { return ruleField.Ptr(); }
    IRuleField* GetRuleField() override { return ruleField.Ptr(); }

private:
    KV::CPtr<CEntryRuleField> ruleField;
};
