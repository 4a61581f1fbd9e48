#pragma once
// The static text block (kind 1): a formatted text shown on the page
// (captions, headings, instructions), with the block's text format and a
// background colour. It is a static block, bound to no field of its own, but
// it can label an entry field linked to it: it then takes the field's name as
// its text (TakeCaptionFromLinkedField), or gives its text to the field as
// the field's name (RenameFieldFromCaption).
//
// The block does not draw: the page view's presentation draws its text. It
// measures its laid-out text for the presentation, the creation tools and the
// form checker through the text drawer registered in TextDrawerServices.h.
// Its XML item is the block base's; the writer of the XML form description
// adds the text.
#include "Form/Background.h"
#include "Form/Block.h"
#include "Form/Blocks/StaticText.h"

class CStaticTextBlock : public CStaticBaseBlock, public CStaticText, public CBackground {
public:
    // An empty text in the page's default font and colour system; a
    // background of an ordinary colour (White) that follows the page's.
    explicit CStaticTextBlock(ILayout* layout);

    using CStaticBaseBlock::GetXmlDescription;

    // The undo stack goes to the block and to its text, so both record into
    // it; the block's is the one answered.
    void SetUndoStack(IUndoStack* stack) override;
    IUndoStack* GetUndoStack() const override { return CStaticBaseBlock::GetUndoStack(); }

    // 1 by 1.
    KV::CSize GetMinSize() const override { return KV::CSize(1, 1); }
    // The size of the laid-out text (GetStaticTextExtent); 1 by 1 for a text
    // without paragraphs.
    virtual KV::CSize GetMinSizeForContent() const;
    // Takes the text part (text format and whole formatted text, keeping this
    // block's default character format) and the background of another static
    // text. Nothing for null; a block of another kind is an internal error.
    void CopyAttributesFrom(IBlock* family) override;
    // Gives the block's plain text to the field of the first entry field
    // (kind 3, 10 or 11) linked to the block, at either end of a link, in the
    // order of the page's links (RenameBoundFieldFromText, FieldRename.h);
    // nameFlag becomes the field's name flag. Nothing without such a link.
    void RenameFieldFromCaption(bool nameFlag);
    // The block's caption rename as the block base names it.
    void PropagateCaption(int value) override { RenameFieldFromCaption(value != 0); }

    // The bounding rectangle of the region.
    virtual KV::CRect GetTextRect() const { return GetBoundingRect(); }
    // The rectangles the laid-out rows occupy when the text flows in the
    // block's region at the page's resolution, moved to start at (0, 0).
    virtual void GetStaticTextRowRects(CRegion& rows) const;
    // The width and height of the bounding rectangle of those rectangles.
    virtual KV::CSize GetStaticTextExtent() const;
    // The text's extent placed at the block's top-left corner.
    KV::CRect GetTextExtentRect() const;
    // That rectangle clipped to the block's bounding rectangle; empty when they
    // do not meet.
    KV::CRect GetVisibleTextRect() const;

    // Version 5: the static block part, the static text part, the background.
    // Versions 0 to 4 are read only (see the .cpp).
    void Serialize(KV::CArchive& archive) override;

protected:
    CBaseBlock* textBlock() override { return this; }

private:
    void loadVersion4(KV::CArchive& archive, int formatVersion);
    void loadVersion3OrOlder(KV::CArchive& archive, int version);
};

// Called by the page view when it links the other block to the static text:
// when the other block is an entry field (kind 3, 10 or 11), the static text
// takes the name of the field bound to it (found in the application's data
// model: an internal error when it is not there) and its presentation is laid
// out again; other kinds change nothing. A static text block of another kind
// than 1 is an internal error.
void TakeCaptionFromLinkedField(IBlock* other, IBlock* staticText);
