#pragma once
// The rubber band of the main editing tool: a dotted XOR rectangle whose
// selection follows it live at every pointer move. Without modifier keys the
// selection becomes exactly the blocks the band touches (mode 0); with Shift
// the touched blocks are added (mode 1, Shift wins over Ctrl); with Ctrl they
// are toggled (mode 2). Nothing is left to do on release, and a cancel keeps
// the selection of the last move.
//
// A band touches a block when it overlaps the bounds of the block's outline
// with some area: sharing an edge is not touching.
#include "Layout/Operations.h"

#include <unordered_set>

class CDragSelectOperation : public CDragOperation {
public:
    enum TMode { DSM_Replace = 0, DSM_Add = 1, DSM_Toggle = 2 };

    // The mode comes from the key flags of the press and stays for the drag.
    CDragSelectOperation(const KV::CPoint& point, CPageViewBase* view, int keyFlags);

    // Clamps and stores the point, then brings the selection of the page's
    // top-level presentations in step with the band.
    void MoveTo(const KV::CPoint& point, int keyFlags) override;
    // The editing tools' default cursor.
    HCURSOR GetCursor() const override;
    // The page united with the bounds of every presentation, so that a band
    // reaches blocks that hang over the page's edge.
    KV::CRect GetBounds() const override;

    int GetMode() const { return mode; }

private:
    int mode;
    // The presentations this drag added or toggled (not owned); a set, so
    // that a band over thousands of blocks stays linear per move.
    std::unordered_set<const CBoxPresentation*> touched;
};
