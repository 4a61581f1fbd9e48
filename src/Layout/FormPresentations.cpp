// The form page's presentations: the factory by kind, the page's collection
// with its order labels, and the per-kind classes' checks of their blocks.
#include "Layout/FormPresentations.h"

#include "DocumentModel/NodeNames.h"
#include "Form/AlignRuler.h"
#include "Form/Blocks/AnchorBlock.h"
#include "Form/Blocks/BarcodeBlock.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Form/Blocks/PictureBlock.h"
#include "Form/Blocks/SeparatorBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Layout/KindPresentations.h"
#include "kv/Errors.h"

#include <initializer_list>
#include <memory>

namespace {

// The message takes the position first and the kind's name template second. RenumberLabels fills
// it just for kinds whose template is not empty.
const KV::CMessage MsgPresentationLabel("MSG_PRESENTATION_LABEL");

// The block as its kind's class, checked before any part of the presentation
// is built.
template <class TBlock>
TBlock* checkedBlock(IBlock* block, std::initializer_list<int> kinds)
{
    // Each constructor below calls this among the arguments of its base's constructor, so the
    // block has passed its checks before the base starts to take it in.
    KV_ASSERT(block != nullptr);
    // The kind only has to match one entry of the list. Entry fields pass three kinds here, the
    // other classes one each.
    bool known = false;
    for (int kind : kinds) {
        known = known || block->GetBlockType() == kind;
    }
    KV_ASSERT(known);
    // The kind number is only what the block reports, so its class is checked as well. A block of
    // another class gives null here and stops at the next check, and the caller can use the result
    // without a null test of its own.
    auto* typed = dynamic_cast<TBlock*>(block);
    KV_ASSERT(typed != nullptr);
    return typed;
}

} // namespace

// Per-kind constructors ----------------------------------------------------------------

CBlocksGroupPresentation::CBlocksGroupPresentation(CBoxPresentations* owner, IBlock* block)
    : CFormPresentation(owner, checkedBlock<IBlock>(block, {BT_BlocksGroup}))
{
}

// The block goes to the base twice, as the plain interface and as the class that checkedBlock has
// confirmed. The other kind constructors follow the same pattern.
CStaticTextPresentation::CStaticTextPresentation(CBoxPresentations* owner, IBlock* block)
    : CKindPresentation(owner, block, checkedBlock<CStaticTextBlock>(block, {BT_StaticText}))
{
}

CCheckmarkPresentation::CCheckmarkPresentation(CBoxPresentations* owner, IBlock* block)
    : CKindPresentation(owner, block, checkedBlock<CCheckmarkBlock>(block, {BT_Checkmark}))
{
}

// Kinds 3, 10 and 11 share this class, which asks for their common base block. What differs
// between them is decided at run time by GetBlockType, for example in the resize checks.
CEntryFieldPresentation::CEntryFieldPresentation(CBoxPresentations* owner, IBlock* block)
    : CKindPresentation(owner, block,
          checkedBlock<CEntryFieldBaseBlock>(block, {BT_EntryField, BT_DateField, BT_DecimalField}))
{
}

// An anchor is asked for by its interface, not by a concrete block class, so another
// implementation of IAnchorBlock would also pass.
CAnchorPresentation::CAnchorPresentation(CBoxPresentations* owner, IBlock* block)
    : CKindPresentation(owner, block, checkedBlock<IAnchorBlock>(block, {BT_Anchor}))
{
}

CSeparatorPresentation::CSeparatorPresentation(CBoxPresentations* owner, IBlock* block)
    : CKindPresentation(owner, block, checkedBlock<CSeparatorBlock>(block, {BT_Separator}))
{
}

CBarcodePresentation::CBarcodePresentation(CBoxPresentations* owner, IBlock* block)
    : CKindPresentation(owner, block, checkedBlock<CBarcodeBlock>(block, {BT_Barcode}))
{
}

CFramePresentation::CFramePresentation(CBoxPresentations* owner, IBlock* block)
    : CKindPresentation(owner, block, checkedBlock<CFrameBlock>(block, {BT_Frame}))
{
}

CPicturePresentation::CPicturePresentation(CBoxPresentations* owner, IBlock* block)
    : CKindPresentation(owner, block, checkedBlock<CPictureBlock>(block, {BT_Picture}))
{
}

CIdentifierPresentation::CIdentifierPresentation(CBoxPresentations* owner, IBlock* block)
    : CKindPresentation(owner, block, checkedBlock<CIdentifierBlock>(block, {BT_Identifier}))
{
}

CTablePresentation::CTablePresentation(CBoxPresentations* owner, IBlock* block)
    : CKindPresentation(owner, block, checkedBlock<CTableBlock>(block, {BT_Table}))
{
}

CAlignRulerPresentation::CAlignRulerPresentation(CBoxPresentations* owner, IBlock* block)
    : CKindPresentation(owner, block, checkedBlock<CAlignRulerBlock>(block, {BT_AlignRuler}))
{
}

// Kind 14 is a block with a presentation of its own. It is not the blocks group of kind 0, whose
// presentation derives directly from CFormPresentation.
CGroupPresentation::CGroupPresentation(CBoxPresentations* owner, IBlock* block)
    : CKindPresentation(owner, block, checkedBlock<CGroupBlock>(block, {BT_Group}))
{
}

// The factory ---------------------------------------------------------------------------

CBoxPresentation* CreatePresentation(IBlock* block, CBoxPresentations* owner)
{
    // The check must come first, because the kind is read through this pointer.
    KV_ASSERT(block != nullptr);
    // This table and the kind lists in the constructors must agree. A kind sent to the wrong class
    // is stopped by checkedBlock in that class's constructor.
    switch (block->GetBlockType()) {
    case BT_BlocksGroup: return new CBlocksGroupPresentation(owner, block);
    case BT_StaticText: return new CStaticTextPresentation(owner, block);
    case BT_Checkmark: return new CCheckmarkPresentation(owner, block);
    case BT_EntryField:
    case BT_DateField:
    case BT_DecimalField: return new CEntryFieldPresentation(owner, block);
    case BT_Anchor: return new CAnchorPresentation(owner, block);
    case BT_Separator: return new CSeparatorPresentation(owner, block);
    case BT_Barcode: return new CBarcodePresentation(owner, block);
    case BT_Frame: return new CFramePresentation(owner, block);
    case BT_Picture: return new CPicturePresentation(owner, block);
    case BT_Identifier: return new CIdentifierPresentation(owner, block);
    case BT_Table: return new CTablePresentation(owner, block);
    case BT_AlignRuler: return new CAlignRulerPresentation(owner, block);
    case BT_Group: return new CGroupPresentation(owner, block);
    // A new kind needs a case above, otherwise it ends here.
    default: KV_INTERNAL_ERROR();
    }
}

// The page's collection -------------------------------------------------------------------

CFormPresentations::CFormPresentations(IBlocks* blocks, CPageViewBase* view) : CBoxPresentations(blocks, view)
{
    // Build is called here and not left to the base's constructor, because virtual calls made
    // there would not reach this class's CreatePresentationAt and RenumberLabels.
    Build();
}

void CFormPresentations::CreatePresentationAt(IBlock* block, int index)
{
    // Until the collection has taken the presentation, this pointer owns it, so an exception
    // during the insertion does not leak it.
    std::unique_ptr<CBoxPresentation> presentation(CreatePresentation(block, this));
    InsertPresentation(index, presentation.get());
    // Ownership is given up only after the insertion has succeeded. Releasing earlier would leave
    // nobody to delete the object on failure.
    CBoxPresentation* inserted = presentation.release();
    // Region and, when the block comes selected, its handles.
    inserted->Invalidate();
}

void CFormPresentations::RenumberLabels()
{
    // Templates are looked up once per kind, not once per block.
    KV::CUnicodeString templates[BlockTypeCount];
    // A flag of its own is needed because an empty template is a valid result, so emptiness cannot
    // mean that the kind was not looked up yet.
    bool looked[BlockTypeCount] = {};
    for (int i = 0; i < GetCount(); ++i) {
        CBoxPresentation* presentation = GetAt(i);
        const int kind = presentation->GetBlock()->GetBlockType();
        // The kind indexes both arrays, so it is checked before either is touched.
        KV_ASSERT(kind >= 0 && kind < BlockTypeCount);
        if (!looked[kind]) {
            templates[kind] = GetBlockNameTemplate(kind);
            looked[kind] = true;
        }
        // Labels count from 1 while the collection counts from 0: the presentation at index 2 gets
        // number 3, and the bare label "3" if its template is empty.
        const int number = i + 1;
        const KV::CUnicodeString position = KV::UnicodeStr(number);
        const KV::CUnicodeString label = templates[kind].IsEmpty()
            ? position
            : KV::SubstParam(MsgPresentationLabel.UnicodeStr(), position, templates[kind]);
        presentation->SetLabel(label, number);
    }
    // The mark is cleared last, when every presentation has its new label.
    clearLabelsStale();
}
