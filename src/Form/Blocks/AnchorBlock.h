#pragma once
// The anchor block (kind 4): a square reference mark that the data-capture
// system finds on the scanned page. The mark is a square of a given side inside
// a block twice that size; it is either filled or a corner mark, whose two
// strips face the page corner of the quadrant the block lies in (its fixed
// corner). The form checker checks the anchors of each page; presentations and
// exports draw them.
//
// Sizes are in page units (dots at the page's resolution), converted once from
// millimetres when the anchor is made.
#include "Form/Block.h"

// Styles of an anchor.
constexpr int AS_Filled = 0;
constexpr int AS_CornerMark = 1;

// Page corners, clockwise from the top left.
constexpr int AC_TopLeft = 0;
constexpr int AC_TopRight = 1;
constexpr int AC_BottomRight = 2;
constexpr int AC_BottomLeft = 3;

class IAnchorBlock : public virtual KV::IObject {
public:
    virtual int GetAnchorStyle() const = 0;
    virtual void SetAnchorStyle(int style) = 0;
    // The side of the square mark.
    virtual int GetMarkSize() const = 0;
    virtual void SetMarkSize(int size) = 0;
    // Twice the mark size.
    virtual int GetBlockSide() const = 0;
    // The width of the strips of a corner mark; presentations check that it is
    // smaller than the mark.
    virtual int GetThickness() const = 0;
    virtual void SetThickness(int thickness) = 0;
    // The page corner (AC_...) of the quadrant that holds the block's centre;
    // a centre on a middle line belongs to the right or lower half.
    virtual int GetFixedCorner() const = 0;
    // The mark: a square of the mark size whose top left corner lies half a
    // mark size inside the block's bounding rectangle.
    virtual KV::CRect GetMarkRect() const = 0;
};

class CAnchorBlock : public CStaticBaseBlock, public IAnchorBlock {
public:
    // Filled, a 5 mm mark, 0.5 mm strips.
    explicit CAnchorBlock(ILayout* layout);

    // The setters change nothing for an equal value; otherwise they fire
    // NotifyBeforeChange, record the undo event, store and fire
    // NotifyAfterChange. None of them moves or resizes the block.
    int GetAnchorStyle() const override { return anchorStyle; }
    void SetAnchorStyle(int style) override;
    int GetMarkSize() const override { return markSize; }
    // A size of 0 or less is an internal error.
    void SetMarkSize(int size) override;
    int GetBlockSide() const override { return 2 * markSize; }
    int GetThickness() const override { return thickness; }
    void SetThickness(int value) override;
    int GetFixedCorner() const override;
    KV::CRect GetMarkRect() const override;

    // Changes the mark size and the block's rectangle together, in one undo
    // group, so that the mark keeps the corner that faces the fixed page corner
    // where it is.
    void ResizeMark(int size);

    // Twice the mark size, both ways.
    KV::CSize GetMinSize() const override;
    KV::CSize GetDefaultSize() const override { return GetMinSize(); }
    // Takes the mark size (through ResizeMark), the style and the thickness of
    // another anchor. Nothing for null; a block of another kind is an internal
    // error.
    void CopyAttributesFrom(IBlock* family) override;

    // Version 2: the static block part, the mark size as 4 bytes, the style as
    // a small value, the thickness as 4 bytes. Versions 0 and 1 are read only
    // (see the .cpp). A mark size below 1 or a style other than AS_Filled and
    // AS_CornerMark is ERR_BAD_ARCHIVE.
    void Serialize(KV::CArchive& archive) override;

private:
    friend class CAnchorAttributesChangeUndoEvent;

    // Notifications and the undo event around one change of an attribute.
    template <class TChange>
    void changeAttribute(TChange change);

    int anchorStyle = AS_Filled;
    int markSize;
    int thickness;
};

// Restores an anchor's style, thickness and mark size as they were before a
// change. Inside a group it absorbs newer events of the same anchor, keeping
// the oldest state.
class CAnchorAttributesChangeUndoEvent : public IBlockUndoEvent {
public:
    // A null block is an internal error.
    explicit CAnchorAttributesChangeUndoEvent(CAnchorBlock* block);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(block.Ptr()); }

private:
    KV::CPtr<CAnchorBlock> block;
    int anchorStyle;
    int thickness;
    int markSize;
};
