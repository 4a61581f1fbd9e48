#pragma once
// An align ruler: a horizontal or vertical guide line on a page to which the
// edges of blocks stick. It is a block of the internal category that takes part
// in the page's block list and archive but is no form field and no printed
// content. Its position is the top edge of its region's bounding rectangle for
// a horizontal ruler and the left edge for a vertical one.
#include "Form/Block.h"

// The coordinate that NearestEdge and CShellLayout::SnapPointToRulers answer
// for an axis without a near edge or ruler.
constexpr int AlignRulerNoPosition = static_cast<int>(0x80000000);
// The offset that CShellLayout::SnapOffsetToRulers answers for an axis without
// a near ruler.
constexpr int AlignRulerNoOffset = 0x7FFFFFFF;

class CAlignRulerBlock : public CInternalBaseBlock {
public:
    enum TOrientation { O_Horizontal = 0, O_Vertical = 1 };

    explicit CAlignRulerBlock(ILayout* layout);

    int GetOrientation() const { return orientation; }
    // For a ruler being created; 0 or 1.
    void SetOrientation(int value);

    int GetPosition() const;
    // The distance in page dots within which a coordinate counts as near the
    // ruler: twice the half tracker handle of the ruler's presentation in the
    // current page view, scaled by the view's zoom. 0 when no view shows the
    // ruler.
    int GetSnapDistance() const;
    bool IsNear(int a, int b) const;
    // The block when one of its edges across the ruler lies exactly on the
    // ruler's position; null otherwise, and for rulers and blocks inside a group.
    IBlock* GetAlignedBlock(IBlock* block) const;

    // Version 2: the CInternalBaseBlock part (versions 0 and 1: the CBaseBlock
    // part), then the orientation as a small value.
    void Serialize(KV::CArchive& archive) override;

    // Linking to the blocks that lie on the ruler (AlignRulerLinking.cpp). The
    // ruler's page must be an initialised CShellLayout; the links are the
    // page's, the ruler always their first block, each change recorded with undo.
    // Links the ruler to every candidate it aligns that is not linked to it yet:
    // the page's blocks in list order when usePageBlocks is set, else the given
    // blocks (which must then be given). Appends the newly linked blocks to
    // newlyLinked when it is given.
    void LinkAlignedBlocks(bool usePageBlocks, const KV::CArray<IBlock*>* blocks, KV::CArray<IBlock*>* newlyLinked);
    // Deletes the links to the blocks the ruler no longer aligns.
    void UnlinkNotAligned();
    // Deletes every link of the ruler; unlinked receives the blocks it held.
    void UnlinkAll(KV::CArray<IBlock*>& unlinked);
    // While the ruler is dragged: the edge across the ruler, of a block of the
    // page that is near the point and not linked to the ruler yet, closest to
    // the point. It stands in x for a vertical ruler, in y for a horizontal one;
    // the other coordinate, and both when no edge is near, are
    // AlignRulerNoPosition.
    KV::CPoint NearestEdge(const KV::CPoint& point);

private:
    int orientation = O_Horizontal;
};
