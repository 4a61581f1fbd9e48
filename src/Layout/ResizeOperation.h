#pragma once
// The two drags that change the region of one selected block.
//
// CResizeOperation starts on a tracker handle and drags that edge or corner:
// the block's region changes live inside an undo group held from Begin, a
// small popup beside the pointer shows the presentation's size text, and a
// cancel rolls the page back to the group's mark. Ctrl keeps the bounds
// symmetric about the block's centre; a group cannot shrink past its members
// and a member cannot grow past its group's frame.
//
// CPartChangeOperation starts with Alt on the body of a block whose
// presentation allows it: the user drags a rectangle, and on release it is cut
// out of the block's region when Alt is still held, or added to it otherwise.
// A rectangle wholly inside the block, or away from it, changes nothing.
#include "Form/BoxRegion.h"
#include "Layout/BoxPresentation.h"
#include "Layout/Operations.h"

#include <memory>

class CPopupText;
class CUndoGroupGuard;

class CResizeOperation : public CDragOperation {
public:
    // The presentation under the press point is the one resized (none is an
    // internal error); the handle gives kind, position and which coordinates
    // of the pointer it follows.
    CResizeOperation(CPageViewBase* view, const TrackerHandle& handle, const KV::CPoint& point, int keyFlags);
    ~CResizeOperation() override;

    // Selects the presentation alone, opens the undo group and records the
    // region.
    void Begin() override;
    void MoveTo(const KV::CPoint& point, int keyFlags) override;
    // Sets the region with the one before the drag and closes the group; the
    // result is the presentation.
    void Finish(KV::CArray<CBoxPresentation*>& selected) override;
    // Rolls the page back to the group's mark.
    void Cancel() override;
    HCURSOR GetCursor() const override;
    // The start point inside GetBounds grown by the handle half size at the
    // right and bottom.
    bool CanStart() const override;
    // Nothing: the block itself shows the change.
    void DrawFeedback(HDC) override {}
    // The page united with the outline's bounds; with Ctrl symmetric about the
    // outline's centre; on the grid when snapping.
    KV::CRect GetBounds() const override;

    // The handle kind: 0 a left or right edge, 1 a top or bottom edge, 2 and
    // 3 the corners of the two diagonals, 4 none.
    int GetHandleKind() const { return handleKind; }
    CBoxPresentation* GetPresentation() const { return presentation; }
    const CBoxRegion& GetCurrentOutline() const { return currentOutline; }
    CPopupText* GetSizePopup() const { return popup.get(); }

private:
    bool accepts(const KV::CRect& bounds) const;
    void showSize();

    int handleKind;
    KV::CPoint handlePoint;
    bool movesX;
    bool movesY;
    CBoxRegion outlineBefore;
    CBoxRegion currentOutline;
    CBoxPresentation* presentation;
    mutable HCURSOR cursor = nullptr;
    std::unique_ptr<CPopupText> popup;
    bool centred;
    std::unique_ptr<CUndoGroupGuard> group;
};

class CPartChangeOperation : public CDragOperation {
public:
    // The presentation under the press point is the one changed (none is an
    // internal error).
    CPartChangeOperation(CPageViewBase* view, const KV::CPoint& point, int keyFlags);
    ~CPartChangeOperation() override;

    void Begin() override;
    void MoveTo(const KV::CPoint& point, int keyFlags) override;
    // Cuts the rectangle out (Alt held now) or adds it (Alt released).
    void Finish(KV::CArray<CBoxPresentation*>& selected) override;
    void Cancel() override;
    // 1600 while Alt is held, else 1599.
    HCURSOR GetCursor() const override { return cursor; }
    // The dotted XOR rectangle of the two points.
    void DrawFeedback(HDC dc) override;

    CBoxPresentation* GetPresentation() const { return presentation; }

private:
    void updateCursor();

    HCURSOR cursor = nullptr;
    std::unique_ptr<CUndoGroupGuard> group;
    CBoxPresentation* presentation;
};

// What a drag that changed a block's region does at the end: the new region
// with the old one for undo, the presentation's fit, invalidation and the
// align rulers.
void FinishRegionChange(CPageViewBase* view, CBoxPresentation* presentation, const CRegion& newRegion,
    const CRegion& oldRegion);
