// The start-up registration of the block kinds.
#include "Form/Blocks/BlockKinds.h"

#include "Form/BlockFactory.h"
#include "Form/BlockKindServices.h"
#include "Form/Blocks/AnchorBlock.h"
#include "Form/Blocks/BarcodeBlock.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Form/Blocks/PictureBlock.h"
#include "Form/Blocks/SeparatorBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Form/PageDefId.h"

namespace {

// Gives every kind a function of the same signature, so the factory can hold plain function
// pointers without knowing the classes. TBlock must derive from CShellBlock and be constructible
// from a layout alone.
template <class TBlock>
KV::CPtr<CShellBlock> constructKind(ILayout* page)
{
    return KV::CPtr<CShellBlock>(new TBlock(page));
}

// What the page's block operations ask of the block kinds (Form/BlockKindServices.h).
class CBlockKindServices : public IBlockKindServices {
public:
    KV::CRect GetGroupFrameRect(IBlock* group) override { return GetGroupBlockFrameRect(group); }
    void PrepareNewTable(IBlock* table) override { PrepareNewTableBlock(table); }
    // The integer argument is left unnamed because linking uses only the group and the blocks.
    void LinkBlocksInside(IBlock* group, IBlocks* blocks, int) override { LinkBlocksInsideGroupBlock(group, blocks); }
    // The caller must pass a static text block; the cast checks this.
    KV::CUnicodeString GetStaticText(IBlock* block) override { return KV::CheckCast<CStaticTextBlock>(block)->GetText(); }
};

} // namespace

// A new block kind needs its own line here, pairing its BT_ constant with its class; a wrong
// pairing would still compile, since all the constructors share one signature.
void RegisterBlockKinds()
{
    // Static because only its address is handed over, and that must stay valid after this function
    // returns.
    static CBlockKindServices kindServices;
    RegisterBlockKindServices(&kindServices);
    // Only the function's address is passed; no block is constructed during registration.
    RegisterBlockKind(BT_StaticText, &constructKind<CStaticTextBlock>);
    RegisterBlockKind(BT_Checkmark, &constructKind<CCheckmarkBlock>);
    RegisterBlockKind(BT_Anchor, &constructKind<CAnchorBlock>);
    RegisterBlockKind(BT_Separator, &constructKind<CSeparatorBlock>);
    RegisterBlockKind(BT_Frame, &constructKind<CFrameBlock>);
    RegisterBlockKind(BT_Barcode, &constructKind<CBarcodeBlock>);
    RegisterBlockKind(BT_Picture, &constructKind<CPictureBlock>);
    RegisterBlockKind(BT_Identifier, &constructKind<CIdentifierBlock>);
    // Entry fields: text, date and decimal.
    RegisterBlockKind(BT_EntryField, &constructKind<CEntryFieldBlock>);
    // Date and decimal fields have kinds of their own, so each is constructed as its own class and
    // not as a plain CEntryFieldBlock.
    RegisterBlockKind(BT_DateField, &constructKind<CDateField>);
    RegisterBlockKind(BT_DecimalField, &constructKind<CDecimalEntryField>);
    RegisterBlockKind(BT_Table, &constructKind<CTableBlock>);
    // The table kind needs this second registration for its model classes, besides its
    // constructor.
    RegisterTableModelClasses();
    RegisterBlockKind(BT_Group, &constructKind<CGroupBlock>);
    // The check digit of published identifiers is the barcode generator's.
    RegisterEanCheckDigit(&CBarcodeGenerator::CheckDigitOf);
}
