#pragma once
// The presentations of the form's block kinds, made by CreatePresentation
// (FormPresentations.h). Each keeps a typed pointer to its block; its
// constructor checks the block's kind and class (an internal error otherwise,
// and the presentation is not made).
//
// The drawing, fitting and kind-specific operations of each kind join their
// class here as the kinds are built; until then a kind draws nothing of its
// content and keeps the base's answers.
#include "Layout/FormPresentations.h"

class CAlignRulerBlock;
class CBarcodeBlock;
class CCheckmarkBlock;
class CEntryFieldBaseBlock;
class CFrameBlock;
class CGroupBlock;
class CIdentifierBlock;
class CPictureBlock;
class CSeparatorBlock;
class CStaticTextBlock;
class CTableBlock;
class IAnchorBlock;

// A presentation of a kind whose block is of class TBlock.
template <class TBlock>
class CKindPresentation : public CFormPresentation {
public:
    CKindPresentation(CBoxPresentations* collection, IBlock* block, TBlock* typed)
        : CFormPresentation(collection, block), typedBlock(typed)
    {
    }
    TBlock* GetKindBlock() const { return typedBlock; }
    void Draw(HDC, bool) override {}

private:
    TBlock* typedBlock;
};

class CStaticTextPresentation : public CKindPresentation<CStaticTextBlock> {
public:
    CStaticTextPresentation(CBoxPresentations* collection, IBlock* block);
};

class CCheckmarkPresentation : public CKindPresentation<CCheckmarkBlock> {
public:
    CCheckmarkPresentation(CBoxPresentations* collection, IBlock* block);
};

// Entry, date and decimal fields (kinds 3, 10, 11).
class CEntryFieldPresentation : public CKindPresentation<CEntryFieldBaseBlock> {
public:
    CEntryFieldPresentation(CBoxPresentations* collection, IBlock* block);
};

class CAnchorPresentation : public CKindPresentation<IAnchorBlock> {
public:
    CAnchorPresentation(CBoxPresentations* collection, IBlock* block);
};

class CSeparatorPresentation : public CKindPresentation<CSeparatorBlock> {
public:
    CSeparatorPresentation(CBoxPresentations* collection, IBlock* block);
};

class CBarcodePresentation : public CKindPresentation<CBarcodeBlock> {
public:
    CBarcodePresentation(CBoxPresentations* collection, IBlock* block);
};

class CFramePresentation : public CKindPresentation<CFrameBlock> {
public:
    CFramePresentation(CBoxPresentations* collection, IBlock* block);
};

class CPicturePresentation : public CKindPresentation<CPictureBlock> {
public:
    CPicturePresentation(CBoxPresentations* collection, IBlock* block);
};

class CIdentifierPresentation : public CKindPresentation<CIdentifierBlock> {
public:
    CIdentifierPresentation(CBoxPresentations* collection, IBlock* block);
};

class CTablePresentation : public CKindPresentation<CTableBlock> {
public:
    CTablePresentation(CBoxPresentations* collection, IBlock* block);
};

class CAlignRulerPresentation : public CKindPresentation<CAlignRulerBlock> {
public:
    CAlignRulerPresentation(CBoxPresentations* collection, IBlock* block);
};

// The group box (kind 14).
class CGroupPresentation : public CKindPresentation<CGroupBlock> {
public:
    CGroupPresentation(CBoxPresentations* collection, IBlock* block);
};
