#pragma once
// An align ruler: a horizontal or vertical guide line on a page to which the
// edges of blocks stick. It is a block of the internal category that takes part
// in the page's block list and archive but is no form field and no printed
// content. Its position is the top edge of its region's bounding rectangle for
// a horizontal ruler and the left edge for a vertical one.
#include "Form/Block.h"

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

private:
    int orientation = O_Horizontal;
};
