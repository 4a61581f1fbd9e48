#pragma once
// The operations on align rulers: creating one by a click or a drag of the
// align-ruler tool, and moving one with the blocks it carries.
//
// A ruler (block kind 13) is vertical (orientation 1: a line at an x
// position) or horizontal (0: a line at a y position). Moving it moves the
// chain of blocks linked to it rigidly (shown as feedback rectangles until
// the drop) and stretches, live, the blocks linked to it and to a parallel
// ruler; the drop commits everything in one undo group, and a drop on another
// parallel ruler merges the moved ruler away. An interactive move shows the
// position in millimetres in a popup under the pointer and snaps to block
// edges before the grid.
//
// Points are layout dots. Feedback is drawn by the view's paint with XOR
// (dotted black pen, hollow brush); the geometry is offered apart so that it
// can be checked.
#include "Form/BoxRegion.h"
#include "Layout/Operations.h"
#include "Shared/PopupText.h"

#include <memory>
#include <unordered_set>
#include <vector>

class CAlignRulerBlock;
class CBoxPageView;
class ILayout;

// Whether an align ruler of the page other than except, of the orientation,
// sits exactly at the position.
bool IsRulerAt(ILayout* page, int position, int orientation, const CAlignRulerBlock* except);

// The preview line of a ruler at a point (layout dots), in device pixels of
// the view: x - 1 from the top to the bottom of the visible area for a
// vertical ruler, y - 1 across it for a horizontal one.
void GetAlignRulerLine(CPageViewBase* view, const KV::CPoint& point, int orientation, KV::CPoint& from,
    KV::CPoint& to);

// The click of the align-ruler tool: a ruler at the press point.
class CAlignRulerOperation : public CClickOperation {
public:
    CAlignRulerOperation(CBoxPageView* view, const KV::CPoint& pressPoint, int orientation);

    // Show and hide the preview line at the press point.
    void Begin() override;
    void Cancel() override;
    // Creates the ruler; the result is its presentation (selected alone).
    void Finish(KV::CArray<CBoxPresentation*>& selected) override;
    // Cursor 109.
    HCURSOR GetCursor() const override;
    void DrawFeedback(HDC dc) override;

    bool IsPreviewShown() const { return previewShown; }
    int GetOrientation() const { return orientation; }

private:
    CBoxPageView* pageView;
    int orientation;
    bool previewShown = false;
};

// The drag of the align-ruler tool: a ruler where the drag ends.
class CDragCreateAlignRulerOperation : public CDragOperation {
public:
    CDragCreateAlignRulerOperation(int keyFlags, CBoxPageView* view, const KV::CPoint& pressPoint, int orientation);

    // The point snapped or clamped into the page, then stored.
    void MoveTo(const KV::CPoint& point, int keyFlags) override;
    // Creates the ruler at the current point; the results stay empty.
    void Finish(KV::CArray<CBoxPresentation*>& selected) override;
    // 111 for a vertical ruler, else 110.
    HCURSOR GetCursor() const override;
    // The preview line at the current point.
    void DrawFeedback(HDC dc) override;

private:
    CBoxPageView* pageView;
    int orientation;
};

// The drag that moves an existing ruler.
class CDragAlignRulerOperation : public CDragOperation {
public:
    // A block stretched by the move: linked to the moving ruler and to a
    // parallel one.
    struct CStretchRecord {
        CBoxPresentation* presentation = nullptr;
        CBoxRegion startOutline;
        CBoxRegion currentOutline;
        int edgeCode = 4;
        KV::CPoint grabPoint;
    };

    // The presentation must show an align ruler (an internal error
    // otherwise). interactive: the position popup shows and the ruler snaps
    // to block edges.
    CDragAlignRulerOperation(CPageViewBase* view, const KV::CPoint& pressPoint, int keyFlags,
        CBoxPresentation* rulerPresentation, bool interactive);
    ~CDragAlignRulerOperation() override;

    // Collects the moving chain and the stretched blocks.
    void Begin() override;
    // Snaps (block edges, then the grid), stores the point, stretches live
    // and shows the position.
    void MoveTo(const KV::CPoint& point, int keyFlags) override;
    // Commits the move in one undo group, or merges the ruler into a ruler
    // at the new position; nothing when the ruler did not move.
    void Finish(KV::CArray<CBoxPresentation*>& selected) override;
    // The stretched blocks take their outlines back.
    void Cancel() override;
    HCURSOR GetCursor() const override;
    // The preview line and one rectangle per moving block that may follow.
    void DrawFeedback(HDC dc) override;

    // The feedback geometry in device pixels: the line, and the rectangles of
    // the moving blocks that may follow the current shift.
    void GetFeedback(KV::CPoint& lineFrom, KV::CPoint& lineTo, KV::CArray<KV::CRect>& rects) const;
    const KV::CArray<CBoxPresentation*>& GetMovingPresentations() const { return moving; }
    const std::vector<CStretchRecord>& GetStretchRecords() const { return stretched; }
    CAlignRulerBlock* GetRuler() const { return ruler; }
    // The popup's text for a position in hundredths of a millimetre: tenths
    // rounded half away from zero, "%5.1f " and the millimetre unit.
    static KV::CUnicodeString FormatPosition(int hundredths);
    const CPopupText* GetPopup() const { return popup.get(); }

private:
    // The point on the ruler's axis: (x, 0) for a vertical ruler, (0, y)
    // for a horizontal one.
    KV::CPoint onAxis(const KV::CPoint& point) const;
    int positionOf(const KV::CPoint& point) const;
    void collectChain(IBlock* block);
    KV::CPoint grabPointFor(const CBoxPresentation* presentation, const KV::CPoint& point) const;
    void stretch(CStretchRecord& record);
    bool mayFollow(CBoxPresentation* presentation, const KV::CSize& shift) const;
    // Moves the presentation's block by the shift kept inside the page.
    void shiftBlock(CBoxPresentation* presentation, const KV::CSize& shift);
    void showPosition();

    int orientation = 0;
    CBoxPresentation* rulerPresentation;
    CAlignRulerBlock* ruler = nullptr;
    KV::CArray<CBoxPresentation*> moving;
    // The same presentations, for membership tests.
    std::unordered_set<const CBoxPresentation*> movingSet;
    std::vector<CStretchRecord> stretched;
    std::unique_ptr<CPopupText> popup;
    bool interactive;
};
