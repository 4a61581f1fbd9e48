#pragma once
// The click of the main editing tool: selects the block under the press.
//
// A plain click makes the block the only selection, with two extensions: a
// block in a table cell selects its column (or the title row) and the block
// alone by turns, and a group box or a member of one selects the group with
// its members and a single block by turns. Shift or Ctrl toggle one block
// instead. The operation selects by itself; its results are only reported.
#include "Layout/Operations.h"

class CBoxPageView;
class CBoxPresentation;
class CGroupBlock;
class IBlock;

class CActivateOperation : public CClickOperation {
public:
    // extendSelection: the press held Shift or Ctrl. The view is not owned.
    CActivateOperation(CBoxPageView* view, const KV::CPoint& pressPoint, bool extendSelection);

    // Selects what may be selected at once: a toggled block, or a plain block
    // that is neither in a table nor a group nor a member of one; a press on
    // empty paper clears the selection unless it extends it.
    void Begin() override;
    // Completes the selection; the hit presentation is the result.
    void Finish(KV::CArray<CBoxPresentation*>& selected) override;

    bool ExtendsSelection() const { return extendSelection; }

private:
    // The presentation under the press point, align rulers only while shown.
    CBoxPresentation* hitPresentation() const;
    // Whether a toggle may touch the presentation: never an align ruler, and
    // nothing while the selection is exactly one align ruler.
    bool mayToggle(CBoxPresentation* presentation) const;
    void selectTableRun(CBoxPresentation* clicked);
    void selectGroup(CBoxPresentation* clicked, CGroupBlock* group, bool clickedIsGroup);

    CBoxPageView* pageView;
    bool extendSelection;
    bool selectedAtBegin = false;
};

// Whether the page's links join the block to a group box (either way round).
bool IsLinkedToGroup(const IBlock* block);
// The group box the block belongs to for selection and moves: of the group
// boxes linked to it, the innermost (its frame lies inside the others'); null
// when none is linked.
CGroupBlock* FindLinkedGroup(const IBlock* block);
