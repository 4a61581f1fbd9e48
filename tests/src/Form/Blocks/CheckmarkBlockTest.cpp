// The checkmark block: its defaults at 300 dots per inch, the box and caption
// areas for the four box positions (also in a table cell), the sizes it needs
// and its resizing around a caption (captions measured by a stand-in drawer),
// undo of its attribute snapshots, the caption kept in step with its field,
// the hint font fitted to the box, and its archive of every version.
#include "BlockKindsTestTools.h"

#include "DocumentModel/DocModelNode.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/HintFont.h"

using KV::CPtr;
using KV::CRect;
using KV::CSize;
using KV::CUnicodeString;
using kindtest::CBytes;

namespace {

// The fixture for the checkmark block. The stack, the page, block creation, change recording and
// archive helpers used below come from its base class; what it adds is a default block of 300 by
// 100 dots, a one-step undo wrapper and a reader for the two layout rectangles.
class CheckmarkBlock : public kindtest::CKindFixture {
protected:
    CCheckmarkBlock* NewCheckmark(const CRect& rect = CRect(100, 100, 400, 200))
    {
        return Create<CCheckmarkBlock>(BT_Checkmark, rect);
    }

    // Each change as a command makes it: in an undo group of its own.
    void Command(const std::function<void()>& change)
    {
        // The guard holds the group open until this function returns, so whatever the change
        // records is undone by a single Undo. A change that records nothing leaves no step behind,
        // which the setter tests below rely on.
        CUndoGroupGuard group(stack.Ptr());
        change();
    }

    // Returns both output rectangles as one value, so that a single comparison covers the box and
    // the caption area. A layout that throws lets the exception through to the caller.
    static std::pair<CRect, CRect> boxAndCaption(const CCheckmarkBlock* block)
    {
        CRect box;
        CRect caption;
        block->GetBoxAndCaptionRects(box, caption);
        return {box, caption};
    }
};

TEST_F(CheckmarkBlock, ANewCheckmarkHasTheDefaultsOfItsPage)
{
    CPtr<CCheckmarkBlock> block = Construct<CCheckmarkBlock>(BT_Checkmark);
    EXPECT_EQ(block->GetBlockType(), BT_Checkmark);
    EXPECT_EQ(block->GetCategory(), BC_Field);
    // The lengths here and below are dots of the 300 dots per inch page, so a page of another
    // resolution would need other numbers.
    EXPECT_EQ(block->GetLineWidth(), 5);
    EXPECT_EQ(block->GetBoxSize(), CSize(47, 47));
    EXPECT_EQ(block->GetGap(), 31);
    EXPECT_EQ(block->GetMarkShape(), CMS_Square);
    EXPECT_EQ(block->GetBoxPosition(), CBP_Left);
    EXPECT_FALSE(block->IsChecked());
    EXPECT_EQ(block->GetBoxColor()->GetStoredValue().Dropout, DC_Black);
    EXPECT_EQ(block->GetCaption(), CUnicodeString());
    EXPECT_EQ(block->GetFormatedText()->GetCharFormat()->GetFontName(), page->GetDefaultFontName());
    EXPECT_TRUE(block->GetHintText().IsEmpty());
    EXPECT_EQ(block->GetHintFormat()->GetFontName(), CUnicodeString(u"Arial"));
    EXPECT_EQ(block->GetHintTextColor()->GetStoredValue().Dropout, DC_Black);
    EXPECT_FALSE(block->GetFitHintFont());
    // The rule field must lead back to the block it belongs to. The cast picks the IBlock base, so
    // that pointers of the same type are compared.
    EXPECT_EQ(block->GetRuleField()->GetBlock(), static_cast<IBlock*>(block.Ptr()));
    // The minimum is the box alone with its gap.
    EXPECT_EQ(block->GetMinSize(), CSize(47 + 31, 47));
}

TEST_F(CheckmarkBlock, BoxAndCaptionAreaFollowTheBoxPosition)
{
    struct Case {
        const char* name;
        int position;
        CRect box;
        CRect caption;
        CRect boxInTable;
    };
    // The block spans 100 to 400 by 100 to 200. On the left the box takes 100 to 147, and the
    // caption starts after the gap at 147 + 31 = 178. Across, the box is centred with whole-number
    // halves: 150 - 47 / 2 = 127. In a table the box moves one box size inwards, so 100 becomes
    // 147 on the left and 353 becomes 306 on the right.
    const Case cases[] = {
        {"left", CBP_Left, CRect(100, 127, 147, 174), CRect(178, 100, 400, 200), CRect(147, 127, 194, 174)},
        {"right", CBP_Right, CRect(353, 127, 400, 174), CRect(100, 100, 322, 200), CRect(306, 127, 353, 174)},
        {"top", CBP_Top, CRect(227, 100, 274, 147), CRect(100, 178, 400, 200), CRect(227, 147, 274, 194)},
        {"bottom", CBP_Bottom, CRect(227, 153, 274, 200), CRect(100, 100, 400, 122), CRect(227, 106, 274, 153)},
    };
    CCheckmarkBlock* block = NewCheckmark();
    CPtr<CShellBlock> cells = ConstructBlock(BT_Table, page.Ptr());
    // SetParent takes the group interface, so the table is cast to it once. The cells pointer
    // keeps the table alive for the whole loop.
    auto* table = KV::CheckCast<IBlocksGroup>(cells.Ptr());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        block->SetBoxPosition(c.position);
        EXPECT_EQ(boxAndCaption(block), std::make_pair(c.box, c.caption));
        block->SetParent(table);
        EXPECT_EQ(boxAndCaption(block).first, c.boxInTable);
        // The next case measures the block outside the table first, so the parent must be gone
        // before the loop goes round.
        block->ClearParent();
    }

    // A block narrower than box and gap leaves a caption area of no width.
    block->SetBoxPosition(CBP_Left);
    // The block is 60 dots wide, but box and gap need 78. The caption's left edge would be 178,
    // past the right edge at 160, so it is held at 160 and the width becomes 0 and not negative.
    block->SetRegionRect(CRect(100, 100, 160, 200));
    EXPECT_EQ(boxAndCaption(block).second, CRect(160, 100, 160, 200));
    // An empty block gives nothing; an unknown position or an empty box is an internal error.
    block->SetRegionRect(CRect(100, 100, 100, 200));
    EXPECT_EQ(boxAndCaption(block), std::make_pair(CRect(), CRect()));
    block->SetRegionRect(CRect(100, 100, 400, 200));
    // The setter takes the unknown position without complaint; the layout is what throws. Code
    // that sets a position from outside therefore learns of a bad one only when the rectangles are
    // asked for.
    block->SetBoxPosition(4);
    EXPECT_THROW(boxAndCaption(block), KV::CInternalException);
    // A valid position is put back first, so that the next exception can come from the box of no
    // width alone.
    block->SetBoxPosition(CBP_Left);
    block->SetBoxSize(0, 47);
    EXPECT_THROW(boxAndCaption(block), KV::CInternalException);
}

TEST_F(CheckmarkBlock, TheSizeNeededHoldsBoxGapAndCaptionAndTheBoxTwiceInATable)
{
    CCheckmarkBlock* block = NewCheckmark();
    // Beside the caption the widths add up, 47 + 31 + 100 = 178, and the height is the larger of
    // the two, here the box's 47. With a caption 60 high in the next call the caption decides the
    // height.
    EXPECT_EQ(block->GetSizeForCaption(CSize(100, 20)), CSize(178, 47));
    EXPECT_EQ(block->GetSizeForCaption(CSize(100, 60)), CSize(178, 60));
    block->SetBoxPosition(CBP_Bottom);
    // With the box below, the axes change roles: the heights add up to 20 + 31 + 47 = 98 and the
    // width is the larger of 100 and 47.
    EXPECT_EQ(block->GetSizeForCaption(CSize(100, 20)), CSize(100, 98));
    block->SetBoxPosition(CBP_Left);
    CPtr<CShellBlock> table = ConstructBlock(BT_Table, page.Ptr());
    block->SetParent(KV::CheckCast<IBlocksGroup>(table.Ptr()));
    // In a table the box counts twice along the axis it shares with the caption: 178 + 47 = 225.
    // This matches the box lying one box size inwards there.
    EXPECT_EQ(block->GetSizeForCaption(CSize(100, 20)), CSize(225, 47));
    block->ClearParent();
    // The block is out of the table again, so the negative width is the reason for the exception.
    EXPECT_THROW(block->GetSizeForCaption(CSize(-1, 0)), KV::CInternalException);
}

TEST_F(CheckmarkBlock, TheCaptionIsMeasuredLaidOutInThePage)
{
    // The block is never handed this drawer, so it has to be alive before the caption is first
    // measured. It also records the resolution and region it was last asked for.
    kindtest::CTextDrawerDouble drawer;
    CCheckmarkBlock* block = NewCheckmark(CRect(100, 100, 500, 200));
    block->SetCaption(u"Yes, please");
    // The caption has 11 characters, and the drawer gives each 10 dots of width in a row 20 dots
    // high.
    EXPECT_EQ(block->GetCaptionExtent(), CSize(110, 20));
    EXPECT_EQ(drawer.lastResolution, 300);
    // The caption is laid out in the area of the whole page starting at the origin, not in the
    // block's own rectangle, so the block's present size does not wrap the text it is measured by.
    EXPECT_EQ(GetRegionBoundingRect(drawer.lastRegion), CRect(0, 0, 2480, 3507));
    EXPECT_EQ(block->GetMinSizeForContent(), CSize(47 + 31 + 110, 47));

    // The caption's text lies against the box, centred across.
    EXPECT_EQ(block->GetCaptionTextRect(), CRect(178, 140, 288, 160));
    block->SetBoxPosition(CBP_Right);
    EXPECT_EQ(block->GetCaptionTextRect(), CRect(312, 140, 422, 160));
    block->SetBoxPosition(CBP_Bottom);
    EXPECT_EQ(block->GetCaptionTextRect(), CRect(245, 102, 355, 122));

    // The content: the rows with the box beside them at the gap.
    block->SetBoxPosition(CBP_Left);
    CRegion content;
    block->GetContentRegion(content);
    // The coordinates are relative to the text, whose row is 0 to 110 by 0 to 20. The box starts
    // at -(47 + 31) = -78 and is centred on the row: 10 - 23 = -13, down to 34. That gives the
    // extent of 188 by 47 checked next.
    EXPECT_EQ(GetRegionBoundingRect(content), CRect(-78, -13, 110, 34));
    EXPECT_EQ(block->GetContentExtent(), CSize(188, 47));
    block->SetBoxPosition(CBP_Top);
    EXPECT_EQ(block->GetContentExtent(), CSize(110, 20 + 31 + 47));
}

TEST_F(CheckmarkBlock, FittingToACaptionSizeResizesTheBlockAroundItsBox)
{
    CCheckmarkBlock* block = NewCheckmark(CRect(100, 100, 400, 200));
    // With an empty caption the gap goes as well: the block shrinks to its box of 47 by 47.
    // GetMinSize, in contrast, still counts the gap and answers 78 for the width.
    block->FitToCaptionSize(CSize(0, 0), true);
    EXPECT_EQ(block->GetBoundingRect(), CRect(100, 127, 147, 174));

    // Fitting changes the block's rectangle, so each case starts again from the same one.
    block->SetRegionRect(CRect(100, 100, 400, 200));
    block->FitToCaptionSize(CSize(100, 20), true);
    // The box stays where it was, at 100 and 127, and the right edge moves to 100 + 47 + 31 + 100
    // = 278. The height falls to the box's 47 because the caption is only 20 high.
    EXPECT_EQ(block->GetBoundingRect(), CRect(100, 127, 278, 174));

    // The box at the bottom under a wider caption: centred at the bottom edge.
    block->SetBoxPosition(CBP_Bottom);
    block->SetRegionRect(CRect(100, 100, 400, 200));
    block->FitToCaptionSize(CSize(200, 30), false);
    // The caption of 200 by 30 needs 200 by 30 + 31 + 47 = 108. With false as the second argument
    // the rectangle keeps its left top corner here, and the box is then centred on 200: 200 - 23 =
    // 177.
    EXPECT_EQ(block->GetBoundingRect(), CRect(100, 100, 300, 208));
    EXPECT_EQ(block->GetBoxRect(), CRect(177, 161, 224, 208));

    // The page clamps what would leave it; one undo step restores the rectangle.
    block->SetRegionRect(CRect(2400, 100, 2470, 200));
    Command([&] { block->FitToCaptionSize(CSize(200, 30), false); });
    // From 2400 the new width of 200 would end at 2600, but the page ends at 2480. The block keeps
    // its width and is pushed left to 2280.
    EXPECT_EQ(block->GetBoundingRect(), CRect(2280, 100, 2480, 208));
    stack->Undo();
    EXPECT_EQ(block->GetBoundingRect(), CRect(2400, 100, 2470, 200));
    EXPECT_THROW(block->FitToCaptionSize(CSize(0, -1), true), KV::CInternalException);
}

TEST_F(CheckmarkBlock, ANewBoxPositionKeepsTheCaptionAreaAndCentresTheBlock)
{
    CCheckmarkBlock* block = NewCheckmark(CRect(100, 100, 400, 200));
    // Caption area 222 by 100; on top the block needs 222 by 178.
    Command([&] { block->SetBoxPositionWithLayout(CBP_Top); });
    EXPECT_EQ(block->GetBoxPosition(), CBP_Top);
    // The new size is 222 by 47 + 31 + 100 = 178. It is centred on the old centre (250, 150): 250
    // - 111 = 139 and 150 - 89 = 61.
    EXPECT_EQ(block->GetBoundingRect(), CRect(139, 61, 361, 239));
    // Position and rectangle belong together, so one undo has to bring both back; a position
    // restored without its rectangle would leave the caption area changed.
    stack->Undo();
    EXPECT_EQ(block->GetBoxPosition(), CBP_Left);
    EXPECT_EQ(block->GetBoundingRect(), CRect(100, 100, 400, 200));
}

TEST_F(CheckmarkBlock, SettersTellTheirChangeAndRecordASnapshotOnlyForANewValue)
{
    CCheckmarkBlock* block = NewCheckmark();
    kindtest::CChangeRecorder& heard = Listen(block);
    Command([&] { block->SetGap(40); });
    // The gap's own notifications are dropped, so that the check below sees just those of the
    // equal box size.
    heard.calls.clear();
    // An equal value tells nothing and leaves no undo step.
    Command([&] { block->SetBoxSize(47, 47); });
    EXPECT_TRUE(heard.calls.empty());
    // The checked state is told but neither recorded nor undone.
    Command([&] { block->SetChecked(true); });
    EXPECT_EQ(heard.Text(), "before after");
    stack->Undo();
    // The undo reaches the gap, the last change that was recorded, which proves that neither the
    // equal box size nor the checked state left a step in between. The block stays checked.
    EXPECT_EQ(block->GetGap(), 31);
    EXPECT_TRUE(block->IsChecked());
    // Brings the gap back to 40, so that the next undo can be shown to leave it alone.
    stack->Redo();

    // Only the height changes: one step restores the box.
    heard.calls.clear();
    // The width is equal and the height is new, so a comparison of the width alone would miss the
    // change. One pair of notifications is expected for both sides together.
    Command([&] { block->SetBoxSize(47, 60); });
    EXPECT_EQ(heard.Text(), "before after");
    stack->Undo();
    EXPECT_EQ(block->GetBoxSize(), CSize(47, 47));
    EXPECT_EQ(block->GetGap(), 40);
    stack->Redo();
    EXPECT_EQ(block->GetBoxSize(), CSize(47, 60));
}

TEST_F(CheckmarkBlock, ARunOfAttributeChangesInOneGroupUndoesToTheStateBeforeTheFirst)
{
    CCheckmarkBlock* block = NewCheckmark();
    // Four setters in one group, the mark shape twice. The merged snapshot must hold the state
    // before the first of them: an undo back to the circle would mean that the second shape change
    // had replaced it.
    Command([&] {
        block->SetMarkShape(CMS_Circle);
        block->SetMarkShape(CMS_Underscore);
        block->SetGap(40);
        block->SetBoxColor(DC_MiddleDropout);
    });
    // A group of its own, so the first undo takes back the line width and leaves the earlier run
    // standing.
    Command([&] { block->SetLineWidth(9); });
    stack->Undo();
    EXPECT_EQ(block->GetLineWidth(), 5);
    EXPECT_EQ(block->GetMarkShape(), CMS_Underscore);
    stack->Undo();
    EXPECT_EQ(block->GetMarkShape(), CMS_Square);
    EXPECT_EQ(block->GetGap(), 31);
    EXPECT_EQ(block->GetBoxColor()->GetStoredValue().Dropout, DC_Black);
    stack->Redo();
    EXPECT_EQ(block->GetMarkShape(), CMS_Underscore);
    EXPECT_EQ(block->GetGap(), 40);
    EXPECT_EQ(block->GetBoxColor()->GetStoredValue().Dropout, DC_MiddleDropout);

    // Snapshots of two blocks do not merge.
    CCheckmarkBlock* other = NewCheckmark(CRect(500, 100, 800, 200));
    // Both changes are in one group and next to each other, yet each block needs its own snapshot.
    // If the second were merged into the first, the undo would restore one block and leave the
    // other changed.
    Command([&] {
        block->SetMarkShape(CMS_Square);
        other->SetMarkShape(CMS_Circle);
    });
    stack->Undo();
    EXPECT_EQ(block->GetMarkShape(), CMS_Underscore);
    EXPECT_EQ(other->GetMarkShape(), CMS_Square);
}

TEST_F(CheckmarkBlock, UndoingAHintChangeRestoresTheHintText)
{
    CCheckmarkBlock* block = NewCheckmark();
    Command([&] { block->SetHintText(u"X", true); });
    Command([&] { block->SetHintText(u"Y", true); });
    // The two hint changes are separate groups and must not merge: the first undo gives X and the
    // second the empty text.
    stack->Undo();
    EXPECT_EQ(block->GetHintText(), CUnicodeString(u"X"));
    stack->Undo();
    EXPECT_TRUE(block->GetHintText().IsEmpty());
    stack->Redo();
    EXPECT_EQ(block->GetHintText(), CUnicodeString(u"X"));

    // Without recording the change is told and makes no step of its own: undo
    // goes back before the step that set "X".
    kindtest::CChangeRecorder& heard = Listen(block);
    Command([&] { block->SetHintText(u"Z", false); });
    EXPECT_EQ(heard.Text(), "before after");
    stack->Undo();
    EXPECT_TRUE(block->GetHintText().IsEmpty());
}

TEST_F(CheckmarkBlock, TheHintFontFitsTheInnerBoxAndUndoesWithTheFlag)
{
    CCheckmarkBlock* block = NewCheckmark();
    // The starting size is kept and compared later, because the default number itself does not
    // matter here.
    const int before = block->GetHintFormat()->GetFontSize();
    Command([&] { block->SetFitHintFont(true); });
    const int fitted = block->GetHintFormat()->GetFontSize();
    // The inner box is 37 dots, 9 points, high: the font stays below that.
    EXPECT_GT(fitted, 0);
    EXPECT_LE(fitted, 9);
    // Setting the flag also changes the font size, and one undo must restore both. Were the size
    // left behind, the block would carry a fitted size with fitting switched off.
    stack->Undo();
    EXPECT_FALSE(block->GetFitHintFont());
    EXPECT_EQ(block->GetHintFormat()->GetFontSize(), before);

    // A box no wider than twice its line leaves the size alone.
    Command([&] { block->SetLineWidth(24); });
    Command([&] { block->SetFitHintFont(true); });
    EXPECT_EQ(block->GetHintFormat()->GetFontSize(), before);
    // With a width of 0 the function hands back the size it was given, 17, and does not search for
    // a fitting one.
    EXPECT_EQ(FitFontSizeToBox(LOGFONTW{}, 0, 10, 17), 17);
    EXPECT_EQ(PageUnitsToPoints(37, 300), 9);
    // 37 dots are 37 * 72 / 300 = 8.88 points and give 9, but -8.88 gives -8: the rounding is not
    // symmetric about zero.
    EXPECT_EQ(PageUnitsToPoints(-37, 300), -8);

    // The hint format's changes are the block's.
    kindtest::CChangeRecorder& heard = Listen(block);
    // The format is changed directly and not through a setter of the block, yet listeners of the
    // block must hear it, or they would miss a change in how the block looks.
    block->GetHintFormat()->SetFontSize(20);
    EXPECT_EQ(heard.Text(), "before after");
}

TEST_F(CheckmarkBlock, TheBoxColourIsTheBlocksAndUndoesAlsoToAGreyTheModeShowsAsBlack)
{
    CCheckmarkBlock* block = NewCheckmark();
    kindtest::CChangeRecorder& heard = Listen(block);
    Command([&] { block->SetBoxColor(DC_LightDropout); });
    // The page's colour mode shows this grey of a design colour as black.
    EXPECT_EQ(block->GetBoxColor()->GetColor().Dropout, DC_Black);
    // More than one pair of calls may be told for a colour, so just the first and last are
    // checked. The text is kept to show that setting the same grey again adds nothing to it.
    const std::string told = heard.Text();
    EXPECT_EQ(told.substr(0, 6), "before");
    EXPECT_EQ(told.substr(told.size() - 5), "after");
    Command([&] { block->SetBoxColor(DC_LightDropout); });
    EXPECT_EQ(heard.Text(), told);
    // The second, equal command left no step, so a single undo goes back to the stored black.
    stack->Undo();
    EXPECT_EQ(block->GetBoxColor()->GetStoredValue().Dropout, DC_Black);
    EXPECT_THROW(block->OnColorInfoChanging(nullptr), KV::CInternalException);
}

TEST_F(CheckmarkBlock, CopyingAttributesTakesTheLayoutAndCaptionButNotTheHint)
{
    // The block that new checkmarks take their attributes from. Its values differ from the
    // defaults, so a value that was not copied shows up below. It has to be set up before the next
    // block is created.
    auto* family = Family<CCheckmarkBlock>(BT_Checkmark);
    family->SetCaption(u"Family");
    family->SetMarkShape(CMS_Circle);
    family->SetBoxPosition(CBP_Top);
    family->SetLineWidth(8);
    family->SetBoxSize(60, 50);
    family->SetGap(20);
    family->SetBoxColor(DC_DeepDropout);
    family->SetSameAsFormBackground(false);
    family->SetHintText(u"hint", false);
    family->SetFitHintFont(true);

    CCheckmarkBlock* block = NewCheckmark();
    EXPECT_EQ(block->GetCaption(), CUnicodeString(u"Family"));
    EXPECT_EQ(block->GetMarkShape(), CMS_Circle);
    EXPECT_EQ(block->GetBoxPosition(), CBP_Top);
    EXPECT_EQ(block->GetLineWidth(), 8);
    EXPECT_EQ(block->GetBoxSize(), CSize(60, 50));
    EXPECT_EQ(block->GetGap(), 20);
    EXPECT_EQ(block->GetBoxColor()->GetStoredValue().Dropout, DC_DeepDropout);
    EXPECT_FALSE(block->IsSameAsFormBackground());
    EXPECT_TRUE(block->GetHintText().IsEmpty());
    EXPECT_FALSE(block->GetFitHintFont());

    // Null is accepted and does nothing, whereas a block of another kind is an internal error.
    block->CopyAttributesFrom(nullptr);
    EXPECT_THROW(block->CopyAttributesFrom(Create<CFrameBlock>(BT_Frame, CRect(0, 0, 50, 50))),
        KV::CInternalException);
}

TEST_F(CheckmarkBlock, CaptionAndFieldNameFollowEachOtherInOneDirection)
{
    kindtest::CApplicationDouble application;
    CCheckmarkBlock* block = NewCheckmark();
    CDocModelNode* field = application.AddField(u"Consent");
    // The block knows its field by the identifier, and later calls of OnFieldChanged are checked
    // against this binding. The caption is set after it and starts out different from the field's
    // name.
    block->BindToModelField(nullptr, field->GetUID());
    block->SetCaption(u"I agree");

    // The field's name flag clear: the caption stays.
    field->SetName(u"Agreement", false);
    // The notification is delivered by hand, so the caption can react at this point and not
    // already when the name is set.
    block->OnFieldChanged(field);
    EXPECT_EQ(block->GetCaption(), CUnicodeString(u"I agree"));
    // Set: the caption takes the name and the view lays the block out again.
    field->SetName(u"Consent", true);
    block->OnFieldChanged(field);
    EXPECT_EQ(block->GetCaption(), CUnicodeString(u"Consent"));
    // Exactly one entry: the earlier call, which left the caption alone, must not have asked for a
    // new layout either.
    EXPECT_EQ(application.relaidOut, std::vector<IBlock*>{static_cast<IBlock*>(block)});

    // The caption renames a field whose flag is clear, and not back again.
    field->SetName(u"Other", false);
    block->SetCaption(u"Newsletter");
    block->RenameFieldFromCaption(true);
    EXPECT_EQ(field->GetName(), CUnicodeString(u"Newsletter"));
    // While this mark is set the block ignores its field's changes, even with the name flag set.
    // It breaks the circle in which the caption renames the field and the field then renames the
    // caption.
    block->SetRenamingField(true);
    field->SetName(u"Ignored", true);
    block->OnFieldChanged(field);
    EXPECT_EQ(block->GetCaption(), CUnicodeString(u"Newsletter"));
    block->SetRenamingField(false);

    // A field the block is not bound to must not reach its caption; being told of one is an
    // internal error.
    CDocModelNode* stranger = application.AddField(u"Stranger");
    EXPECT_THROW(block->OnFieldChanged(stranger), KV::CInternalException);
}

TEST_F(CheckmarkBlock, AnArchiveRoundTripKeepsEveryPartButTheCheckedState)
{
    CCheckmarkBlock* source = NewCheckmark(CRect(10, 20, 310, 120));
    source->SetCaption(u"first\rsecond");
    source->SetMarkShape(CMS_Underscore);
    source->SetBoxPosition(CBP_Right);
    source->SetLineWidth(7);
    source->SetBoxSize(50, 40);
    source->SetGap(25);
    source->SetBoxColor(DC_MiddleDropout);
    // Set on purpose, so that the false found in the copy shows that the state is left out and not
    // merely equal by default.
    source->SetChecked(true);
    source->SetHintText(u"X", false);
    source->GetHintFormat()->SetFontSize(9);
    source->SetFitHintFont(false);
    source->SetSameAsFormBackground(false);

    const CBytes bytes = Store(source);
    ASSERT_GE(bytes.size(), 4u);
    // The archive starts with the block version as a 32-bit number, lowest byte first, so the
    // first byte alone holds the current version 5. Raising the version has to change this check
    // too.
    EXPECT_EQ(bytes[0], 5);
    CPtr<CCheckmarkBlock> copy = Construct<CCheckmarkBlock>(BT_Checkmark);
    EXPECT_EQ(Load(copy.Ptr(), bytes), 0);
    EXPECT_EQ(copy->GetBoundingRect(), CRect(10, 20, 310, 120));
    EXPECT_EQ(copy->GetCaption(), CUnicodeString(u"first\rsecond"));
    EXPECT_EQ(copy->GetMarkShape(), CMS_Underscore);
    EXPECT_EQ(copy->GetBoxPosition(), CBP_Right);
    EXPECT_EQ(copy->GetLineWidth(), 7);
    EXPECT_EQ(copy->GetBoxSize(), CSize(50, 40));
    EXPECT_EQ(copy->GetGap(), 25);
    EXPECT_EQ(copy->GetBoxColor()->GetStoredValue().Dropout, DC_MiddleDropout);
    EXPECT_FALSE(copy->IsChecked());
    EXPECT_EQ(copy->GetHintText(), CUnicodeString(u"X"));
    EXPECT_EQ(copy->GetHintFormat()->GetFontSize(), 9);
    EXPECT_FALSE(copy->IsSameAsFormBackground());
    // Storing the copy again must give the same bytes, which covers stored parts not compared one
    // by one above. The source is checked and the copy is not, so equal bytes also show that this
    // state is not written.
    EXPECT_EQ(Store(copy.Ptr()), bytes);
}

// The older archives: block version, second version, the base block part, the
// older block text format, then the version's own fields.
TEST_F(CheckmarkBlock, OlderArchivesAreReadWithTheHintDefaults)
{
    CCheckmarkBlock* source = NewCheckmark(CRect(10, 20, 310, 120));
    // The opposite of the value a new block has, so a background part that is really read can be
    // told from a default that was left in place.
    source->SetSameAsFormBackground(false);
    const auto legacyTextFormat = [](KV::CArchive& archive) {
        archive << std::int32_t(3) << std::uint32_t(FS_Bold) << CUnicodeString(u"Arial") << std::int32_t(14)
                << std::int16_t(HA_Right) << std::int16_t(VA_Bottom) << true;
    };
    const auto sizes = [](KV::CArchive& archive) {
        archive.WriteSmallValue(CMS_Circle);
        archive.WriteSmallValue(CBP_Bottom);
    };
    // Line width, box width, box height and gap in the order they are read. The four numbers all
    // differ, so two swapped fields would be noticed.
    const auto lengths = [](KV::CArchive& archive) {
        archive << std::int32_t(6) << std::int32_t(50) << std::int32_t(45) << std::int32_t(22);
    };
    const auto nestedColor = [](KV::CArchive& archive) {
        archive << std::int32_t(1);
        archive.WriteSmallValue(DC_LightDropout);
        archive.WriteSmallValue(7);
    };
    // Version 1 ends after the lengths, while version 3 goes on with the background and the box
    // colour. Without those two parts the block keeps black and the form's background, as the
    // checks below expect.
    for (int version : {1, 3}) {
        SCOPED_TRACE(version);
        const CBytes bytes = testbytes::StoreBytes([&](KV::CArchive& archive) {
            archive << std::int32_t(version) << std::int32_t(0);
            source->CBaseBlock::Serialize(archive);
            legacyTextFormat(archive);
            sizes(archive);
            archive << CUnicodeString(u"Yes");
            lengths(archive);
            if (version >= 2) {
                source->CBackground::Serialize(archive);
                nestedColor(archive);
            }
        });
        CPtr<CCheckmarkBlock> block = Construct<CCheckmarkBlock>(BT_Checkmark);
        EXPECT_EQ(Load(block.Ptr(), bytes), 0);
        EXPECT_EQ(block->GetBoundingRect(), CRect(10, 20, 310, 120));
        EXPECT_EQ(block->GetCaption(), CUnicodeString(u"Yes"));
        EXPECT_EQ(block->GetFormatedText()->GetCharFormat()->GetFontName(), CUnicodeString(u"Arial"));
        EXPECT_EQ(block->GetMarkShape(), CMS_Circle);
        EXPECT_EQ(block->GetBoxPosition(), CBP_Bottom);
        EXPECT_EQ(block->GetLineWidth(), 6);
        EXPECT_EQ(block->GetBoxSize(), CSize(50, 45));
        EXPECT_EQ(block->GetGap(), 22);
        EXPECT_EQ(block->GetBoxColor()->GetStoredValue().Dropout, version >= 2 ? DC_LightDropout : DC_Black);
        EXPECT_EQ(block->IsSameAsFormBackground(), version < 2);
        EXPECT_TRUE(block->GetHintText().IsEmpty());
        EXPECT_FALSE(block->GetFitHintFont());
    }

    // Version 4 with its second version 2: the paragraphs are stored one by one.
    const CBytes version4 = testbytes::StoreBytes([&](KV::CArchive& archive) {
        archive << std::int32_t(4) << std::int32_t(2);
        archive.WriteSmallValue(0);
        source->CBaseBlock::Serialize(archive);
        legacyTextFormat(archive);
        source->CBackground::Serialize(archive);
        source->GetFormatedText()->GetTextFormat()->Serialize(archive);
        source->GetFormatedText()->GetCharFormat()->Serialize(archive);
        archive << std::int32_t(1);
        CPtr<CParagraphFormatInfoImpl> paragraph(new CParagraphFormatInfoImpl);
        paragraph->Serialize(archive);
        // The number of characters has to match the loop below; any other count would make the
        // reader take the following fields for text or leave text unread.
        archive << std::int32_t(2);
        for (char16_t c : {u'O', u'K'}) {
            source->GetFormatedText()->GetCharFormat()->Serialize(archive);
            archive << static_cast<std::uint16_t>(c);
        }
        sizes(archive);
        lengths(archive);
        nestedColor(archive);
    });
    CPtr<CCheckmarkBlock> block = Construct<CCheckmarkBlock>(BT_Checkmark);
    EXPECT_EQ(Load(block.Ptr(), version4), 0);
    EXPECT_EQ(block->GetCaption(), CUnicodeString(u"OK"));
    EXPECT_EQ(block->GetBoxSize(), CSize(50, 45));
    EXPECT_EQ(block->GetBoxColor()->GetStoredValue().Dropout, DC_LightDropout);

    // A box position the layout does not know is damage.
    const CBytes damaged = testbytes::StoreBytes([&](KV::CArchive& archive) {
        archive << std::int32_t(1) << std::int32_t(0);
        source->CBaseBlock::Serialize(archive);
        legacyTextFormat(archive);
        archive.WriteSmallValue(CMS_Square);
        archive.WriteSmallValue(9);
        archive << CUnicodeString(u"Yes");
        lengths(archive);
    });
    ExpectRefused(Construct<CCheckmarkBlock>(BT_Checkmark).Ptr(), damaged);
}

} // namespace

TEST_F(CheckmarkBlock, AShapeWithoutADrawingIsRefusedAndLeavesTheBlockAsItWas)
{
    CCheckmarkBlock* block = NewCheckmark();
    // A shape other than the default, so that a refused call which reset the block would be
    // noticed as well.
    block->SetMarkShape(CMS_Circle);
    kindtest::CChangeRecorder& heard = Listen(block);
    for (int shape : {-1, 3, 100}) {
        SCOPED_TRACE(shape);
        try {
            block->SetMarkShape(shape);
            // Reached when no exception came. It records a failure and lets the loop go on, so the
            // remaining shapes are tried too.
            ADD_FAILURE() << "taken";
        } catch (const KV::CException& e) {
            // The type alone is not enough, since other errors may share it; the error must be the
            // one for a bad shape.
            EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_VM_CHECKMARK_BAD_SHAPE"))) << e.what();
        }
    }
    EXPECT_EQ(block->GetMarkShape(), CMS_Circle);
    // Not even "before" was told, so the shape has to be checked ahead of the notification.
    // Otherwise listeners would prepare for a change that never comes.
    EXPECT_EQ(heard.Text(), "");
}
