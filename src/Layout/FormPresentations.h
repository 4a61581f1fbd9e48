#pragma once
// The form page's presentations: the layer every per-kind presentation
// derives from, the factory that makes a block's presentation by its kind,
// and the page's collection with its order labels.
//
// The factory's table (CreatePresentation):
//   0 blocks group   CBlocksGroupPresentation    7 frame        CFramePresentation
//   1 static text    CStaticTextPresentation     8 picture      CPicturePresentation
//   2 checkmark      CCheckmarkPresentation      9 identifier   CIdentifierPresentation
//   3, 10, 11 entry, date and decimal fields     12 table       CTablePresentation
//                    CEntryFieldPresentation     13 align ruler CAlignRulerPresentation
//   4 anchor         CAnchorPresentation         14 group       CGroupPresentation
//   5 separator      CSeparatorPresentation
//   6 barcode        CBarcodePresentation
// The per-kind classes are declared in KindPresentations.h.
#include "Layout/BoxPresentation.h"
#include "Layout/BoxPresentations.h"

class CFormPresentations;

// The base of the per-kind presentations; it adds nothing to the block's
// presentation but the layer that the form's kinds share.
class CFormPresentation : public CBoxPresentation {
public:
    CFormPresentation(CBoxPresentations* collection, IBlock* block) : CBoxPresentation(collection, block) {}
    CFormPresentation(CBoxPresentations* collection, IBlock* block, CShellBlock* shell, CBackground* background)
        : CBoxPresentation(collection, block, shell, background)
    {
    }
    ~CFormPresentation() override = default;
};

// The presentation of a block group (kind 0): the invisible container of
// grouped blocks. It draws nothing, may always be resized, and validating it
// invalidates instead, so that its members are drawn again.
class CBlocksGroupPresentation : public CFormPresentation {
public:
    // A block of another kind is an internal error.
    CBlocksGroupPresentation(CBoxPresentations* collection, IBlock* block);

    bool CanResizeHorizontally() const override { return true; }
    bool CanResizeVertically() const override { return true; }
    void DrawBackground(HDC) override {}
    void Draw(HDC, bool) override {}
    void Invalidate() override { CBoxPresentation::Invalidate(); }
    void Validate() override { CBoxPresentation::Invalidate(); }
    void ValidateBody() override {}
};

// A new presentation of the block by its kind, owned by the caller until the
// collection takes it. A null block is an internal error; so is a kind of 15
// or more, which yields no presentation.
CBoxPresentation* CreatePresentation(IBlock* block, CBoxPresentations* owner);

// The presentations of a form page.
class CFormPresentations : public CBoxPresentations {
public:
    // Listens to the page's block list and makes the presentation of every
    // block, deselected.
    CFormPresentations(IBlocks* blocks, CPageViewBase* view);

    // Makes the presentation with CreatePresentation, takes it at the index
    // and invalidates it (region, and handles when selected).
    void CreatePresentationAt(IBlock* block, int index) override;
    // Gives the presentation at index i the label of position n = i + 1: the
    // text "n - template" with the default name template of its block's kind,
    // or n alone when the template is empty.
    void RenumberLabels() override;
};
