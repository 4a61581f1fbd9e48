#pragma once
// The separator block (kind 5): a straight horizontal or vertical line through
// the middle of the block's rectangle, with the style, width and colour of its
// line format. A horizontal separator is drawn from the rectangle's left edge
// to its right edge at the vertical middle, a vertical one from top to bottom
// at the horizontal middle; the direction never changes the region.
#include "Form/Block.h"
#include "Form/Blocks/LineInfoImpl.h"

// Directions of a separator.
constexpr int SD_Horizontal = 0;
constexpr int SD_Vertical = 1;

class CSeparatorBlock : public CStaticBaseBlock, public CLineFormatInfoImpl {
public:
    // Horizontal, with a solid black line 0.5 mm wide.
    explicit CSeparatorBlock(ILayout* layout);

    using CStaticBaseBlock::GetXmlDescription;

    // Horizontal: 2.5 mm long and one line width thick, in page units;
    // vertical: the same turned.
    KV::CSize GetMinSize() const override;
    // The same with 30 mm: the size of a separator made by a click.
    KV::CSize GetDefaultSize() const override;
    // Takes the direction and the line format of another separator. Nothing
    // for null; a block of another kind is an internal error.
    void CopyAttributesFrom(IBlock* family) override;
    // The opening tag, the bounding rectangle ("Rect") at the resolution, and
    // the line format ("LineFormat").
    KV::CUnicodeString GetXmlDescription(int resolution) const override;

    virtual int GetDirection() const { return direction; }
    // Undoable with the block's change notifications, like every other
    // attribute; nothing for an equal value. A direction other than
    // SD_Horizontal and SD_Vertical is an internal error.
    virtual void SetDirection(int value);

    void OnLineFormatChanging() override { NotifyBeforeChange(); }
    void OnLineFormatChanged() override { NotifyAfterChange(); }

    // Version 1: the static block part, the direction as a small value, the
    // line format. Version 0 (read only) has the block part without the static
    // part's version.
    void Serialize(KV::CArchive& archive) override;

private:
    // The minimum size for a length in hundredths of a millimetre.
    KV::CSize sizeForLength(int length) const;

    int direction = SD_Horizontal;
};

// Restores a separator's direction. Inside a group it absorbs newer events of
// the same separator, keeping the oldest direction.
class CSeparatorDirectionUndoEvent : public IBlockUndoEvent {
public:
    // A null block is an internal error.
    explicit CSeparatorDirectionUndoEvent(CSeparatorBlock* block);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(block.Ptr()); }

private:
    KV::CPtr<CSeparatorBlock> block;
    int direction;
};
