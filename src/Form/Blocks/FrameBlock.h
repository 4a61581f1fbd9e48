#pragma once
// The frame block (kind 7): a rectangular line of a given style, width and
// colour along the block's rectangle, with a corner style and radius and a
// background colour. Presentations and exports draw it; the block gives its
// data, the rectangles its line covers, its sizes, its archive and its item in
// the XML form description.
#include "Form/Background.h"
#include "Form/Block.h"
#include "Form/Blocks/LineInfoImpl.h"

class CFrameBlock : public CStaticBaseBlock,
                    public CFrameCornerInfoImpl,
                    public CLineFormatInfoImpl,
                    public CBackground {
public:
    // Normal corners with radius 0, a solid black line 0.5 mm wide, and an
    // ordinary background colour that follows the page's background.
    explicit CFrameBlock(ILayout* layout);

    using CStaticBaseBlock::GetXmlDescription;

    // The larger of 12 and the line width in page units, both ways.
    KV::CSize GetMinSize() const override;
    // 30 by 20 millimetres in page units: the size of a frame made by a click.
    KV::CSize GetDefaultSize() const override;
    // Takes the line format of another frame; corners and background stay.
    // Nothing for null; a block of another kind is an internal error.
    void CopyAttributesFrom(IBlock* family) override;
    // The opening tag, the line's rectangles ("Rects") at the resolution, and
    // the line format ("LineFormat").
    KV::CUnicodeString GetXmlDescription(int resolution) const override;

    // The rectangles the frame's line covers, overlapping at the corners: left,
    // right, top and bottom side when the frame is wider and higher than twice
    // the line width, else the whole bounding rectangle alone. The corner style
    // does not change them.
    void GetLineRects(KV::CArray<KV::CRect>& rects) const;

    // Line format changes fire the block's before- and after-change notifications.
    void OnLineFormatChanging() override { NotifyBeforeChange(); }
    void OnLineFormatChanged() override { NotifyAfterChange(); }
    // The block's one model node: corner changes fire NotifyAfterChange.
    void OnChanged() override { CStaticBaseBlock::OnChanged(); }
    // One listener for both colours: the background's colour goes to the
    // background, the line colour to the line format; any other is an internal
    // error.
    void OnColorInfoChanging(CColorInfo* info) override;
    void OnColorInfoChanged(CColorInfo* info) override;

    // Version 3: the corner part, the static block part, the background, the
    // line format. Versions 0 to 2 are read only (see the .cpp).
    void Serialize(KV::CArchive& archive) override;

private:
    // Whether the colour is the background's (else it must be the line's).
    bool isBackgroundColor(const CColorInfo* info) const;
};
