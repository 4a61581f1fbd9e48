// The formatting context of a selection: the kind masks, the uniformity rule
// and its set and rule-name variants, gathering blocks of several kinds, and
// writing changed attributes back through the blocks' setters.
#include "LayoutTestTools.h"

#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "Form/BlocksFamilies.h"
#include "Form/Blocks/AnchorBlock.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/RuleList.h"
#include "Layout/FormPresentations.h"
#include "Layout/FormatContext.h"
#include "Rules/RuleDef.h"

#include <gtest/gtest.h>

#include <string>

using KV::CRect;

namespace {

TEST(BlockKindMask, GivesEachKindItsBit)
{
    // The bit is not simply 1 shifted by the kind: kind 0 has 0x8 and kind 1 has 0x1, and the last
    // two kinds have 0x8000 before 0x4000. A table is therefore needed, and the kinds on either
    // side of 0..14 are refused with an error.
    const std::uint32_t expected[] = {0x8, 0x1, 0x2, 0x10, 0x4, 0x80, 0x20, 0x40, 0x100, 0x200, 0x400, 0x800, 0x1000,
        0x8000, 0x4000};
    for (int kind = 0; kind < 15; ++kind) {
        EXPECT_EQ(GetBlockKindMask(kind), expected[kind]) << kind;
    }
    EXPECT_THROW(GetBlockKindMask(15), KV::CInternalException);
    EXPECT_THROW(GetBlockKindMask(-1), KV::CInternalException);
    EXPECT_TRUE(FormatBitMask(97).Has(97));
    EXPECT_EQ(FormatBitMask(97).Count(), 1);
    // The mask is kept in words of 32 bits: 97 is 3 * 32 + 1, so it is bit 1 of word 3.
    EXPECT_EQ(FormatBitMask(97).GetWord(3), 1U << 1);
}

TEST(FormatContext, TheUniformityRuleKeepsTheFirstValueUntilADifferentOne)
{
    CFormatContext context;
    // The arguments are the attribute's bit, the field that holds it, the block's value and the
    // value to store on a conflict. The first call stores 2 and sets both masks, an equal 2
    // changes nothing, and a 3 stores 4 and clears the uniform bit only.
    context.AddValue(FB_MarkingType, context.MarkingType, 2, 4);
    EXPECT_TRUE(context.PresentMask.Has(FB_MarkingType));
    EXPECT_TRUE(context.UniformMask.Has(FB_MarkingType));
    context.AddValue(FB_MarkingType, context.MarkingType, 2, 4);
    EXPECT_EQ(context.MarkingType, 2);
    context.AddValue(FB_MarkingType, context.MarkingType, 3, 4);
    EXPECT_EQ(context.MarkingType, 4) << "the conflict value";
    EXPECT_FALSE(context.UniformMask.Has(FB_MarkingType));
    // A further 3 must not look like a fresh first value. The present bit is still set, which
    // tells a conflict from an attribute that no block has given yet.
    context.AddValue(FB_MarkingType, context.MarkingType, 3, 4);
    EXPECT_EQ(context.MarkingType, 4) << "not uniform stays so";
    EXPECT_TRUE(context.PresentMask.Has(FB_MarkingType));

    // Allowed sets intersect; an empty one is not uniform, but the allowed
    // marking types stay uniform when empty.
    context.AddSet(FB_BackgroundAllowed, context.BackgroundAllowed, 0x3);
    context.AddSet(FB_BackgroundAllowed, context.BackgroundAllowed, 0x6);
    EXPECT_EQ(context.BackgroundAllowed, 0x2U);
    EXPECT_TRUE(context.UniformMask.Has(FB_BackgroundAllowed));
    context.AddSet(FB_BackgroundAllowed, context.BackgroundAllowed, 0x1);
    EXPECT_EQ(context.BackgroundAllowed, 0U);
    EXPECT_FALSE(context.UniformMask.Has(FB_BackgroundAllowed));
    // The last argument lets an empty result stay uniform: 0x1 and 0x2 have no bit in common, yet
    // the uniform bit remains.
    context.AddSet(FB_AllowedMarkingTypes, context.AllowedMarkingTypes, 0x1, true);
    context.AddSet(FB_AllowedMarkingTypes, context.AllowedMarkingTypes, 0x2, true);
    EXPECT_TRUE(context.UniformMask.Has(FB_AllowedMarkingTypes));

    context.Reset();
    EXPECT_TRUE(context.PresentMask.IsEmpty());
    // The reset value equals the conflict value used above, so the field alone does not tell an
    // empty context from a mixed one; the masks do.
    EXPECT_EQ(context.MarkingType, 4);
    EXPECT_EQ(context.LineSpacing, 1.0) << "single spacing as a factor";
}

TEST(FormatContext, CommonRulesAreTheIntersectionOfTheFieldsRules)
{
    using Names = KV::CArray<KV::CUnicodeString>;
    // Builds the name array from literals, in the order given.
    const auto names = [](std::initializer_list<const char16_t*> list) {
        Names result;
        for (const char16_t* name : list) {
            result.Add(KV::CUnicodeString(name));
        }
        return result;
    };
    CFormatContext context;
    // The first field offers B and A, the second C and B, so B alone is left.
    context.AddRuleNames(names({u"B", u"A"}));
    context.AddRuleNames(names({u"C", u"B"}));
    ASSERT_EQ(context.CommonRules.Size(), 1);
    EXPECT_EQ(context.CommonRules[0], KV::CUnicodeString(u"B"));
    EXPECT_TRUE(context.UniformMask.Has(FB_CommonRules));

    CFormatContext disjoint;
    disjoint.AddRuleNames(names({u"A"}));
    disjoint.AddRuleNames(names({u"C"}));
    EXPECT_TRUE(disjoint.CommonRules.IsEmpty());
    // Rules were seen, but no name is shared: the attribute is present and not uniform, as with
    // any other empty set.
    EXPECT_TRUE(disjoint.PresentMask.Has(FB_CommonRules));
    EXPECT_FALSE(disjoint.UniformMask.Has(FB_CommonRules));
}

TEST(FormatContext, ACopyTakesEverythingButTheNameAndTheCommonRules)
{
    CFormatContext source;
    source.AddValue(FB_FontSize, source.FontSize, 12, 0);
    source.Name = u"Price";
    source.CommonRules.Add(KV::CUnicodeString(u"R"));
    // The masks travel with the values, so the copy vouches for the font size just as its source
    // does.
    CFormatContext copy(source);
    EXPECT_EQ(copy.FontSize, 12);
    EXPECT_TRUE(copy.UniformMask.Has(FB_FontSize));
    EXPECT_TRUE(copy.Name.IsEmpty());
    EXPECT_TRUE(copy.CommonRules.IsEmpty());

    CFormatContext target;
    target.Name = u"Kept";
    // Assign leaves the same two members out, and here that means the target's own name survives
    // instead of being emptied.
    target.Assign(source);
    EXPECT_EQ(target.FontSize, 12);
    EXPECT_EQ(target.Name, KV::CUnicodeString(u"Kept"));
}

// Gives each test a new form with one page shown in a view double, and an empty context of its
// own, so nothing gathered in one test reaches another.
struct ContextFixture : formtest::FormFixture {
    ContextFixture()
    {
        form.New();
        page = form.GetPage(0);
        view.SetLayout(page);
    }
    // Without a rectangle every block lands on the same spot, which is fine as long as a test does
    // not depend on position.
    CShellBlock* Add(int kind, const CRect& rect = CRect(100, 100, 400, 200)) { return AddBlock(0, kind, rect); }

    CFormLayout* page = nullptr;
    layouttest::CViewDouble view;
    KV::CPtr<CFormatContext> context{new CFormatContext()};
};

TEST_F(ContextFixture, OneBlockGatheredTwiceIsOneEntryAndTheSingleBlock)
{
    CShellBlock* text = Add(BT_StaticText);
    context->GatherBlock(text);
    // The second gathering must neither add an entry nor count as a second block, which would
    // clear the single block.
    context->GatherBlock(text);
    EXPECT_EQ(context->Blocks.Size(), 1);
    EXPECT_EQ(context->SingleBlock, static_cast<IBlock*>(text));
    EXPECT_TRUE(context->UniformMask.Has(FB_SingleBlock));
    EXPECT_EQ(context->BlockKinds, GetBlockKindMask(BT_StaticText));
    EXPECT_TRUE(context->PresentMask.Has(FB_FontName));
    EXPECT_TRUE(context->PresentMask.Has(FB_BackgroundGray));

    CShellBlock* frame = Add(BT_Frame);
    // A second, different block ends the single-block state: the pointer becomes null and its bit
    // is no longer uniform.
    context->GatherBlock(frame);
    EXPECT_EQ(context->SingleBlock, nullptr);
    EXPECT_FALSE(context->UniformMask.Has(FB_SingleBlock));
    EXPECT_TRUE(context->PresentMask.Has(FB_LineStyle)) << "the frame's line format";
    // Uniformity is judged among the blocks that carry an attribute. The frame gives no font, so
    // it cannot conflict with the text's.
    EXPECT_TRUE(context->UniformMask.Has(FB_FontName)) << "only the text carries a font";
}

TEST_F(ContextFixture, AStaticTextAndACheckmarkLeaveTheAlignmentsOut)
{
    context->GatherBlock(Add(BT_StaticText));
    context->GatherBlock(Add(BT_Checkmark, CRect(100, 300, 600, 400)));
    // Runs once after the last block; the masks are read only after it.
    context->FinishGathering();
    for (int bit : {FB_VerticalAlignment, FB_Alignment}) {
        // Both masks have to lose the bit. A present bit without the uniform one would read as
        // alignments that differ.
        EXPECT_FALSE(context->PresentMask.Has(bit)) << bit;
        EXPECT_FALSE(context->UniformMask.Has(bit)) << bit;
    }
    EXPECT_TRUE(context->PresentMask.Has(FB_CheckmarkType));
    EXPECT_TRUE(context->PresentMask.Has(FB_Orientation));
}

TEST_F(ContextFixture, EntryFieldsOfDifferentMarkingTypesAreNotUniform)
{
    auto* first = KV::CheckCast<CEntryFieldBaseBlock>(Add(BT_EntryField, CRect(100, 100, 900, 200)));
    auto* second = KV::CheckCast<CEntryFieldBaseBlock>(Add(BT_EntryField, CRect(100, 300, 900, 400)));
    first->SetMarkingType(0);
    second->SetMarkingType(1);
    context->GatherBlock(first);
    context->GatherBlock(second);
    EXPECT_TRUE(context->PresentMask.Has(FB_MarkingType));
    EXPECT_FALSE(context->UniformMask.Has(FB_MarkingType));
    EXPECT_EQ(context->MarkingType, 4);

    // A changed bit the context does not vouch for is refused.
    EXPECT_THROW(context->ApplyToBlock(first, FormatBitMask(FB_MarkingType)), KV::CInternalException);
    EXPECT_EQ(first->GetMarkingType(), 0);
}

TEST_F(ContextFixture, TurningATextVerticalTurnsItsRectangleAboutTheTopLeftCorner)
{
    CShellBlock* text = Add(BT_StaticText, CRect(100, 200, 140, 210));
    context->GatherBlock(text);
    ASSERT_TRUE(context->UniformMask.Has(FB_Orientation));
    ASSERT_EQ(context->Orientation, 0);
    // The test plays the part of an editor: it changes the field in the context and then names the
    // changed bit when applying.
    context->Orientation = 1;
    {
        // The guard ends at the closing brace, so the undo group is complete before Undo is called
        // and one step takes back the text's orientation and its rectangle together.
        CUndoGroupGuard group(Stack());
        context->ApplyToBlock(text, FormatBitMask(FB_Orientation));
    }
    // The rectangle was 40 wide and 10 high. Width and height change places while the corner (100,
    // 200) stays, giving 100 + 10 = 110 on the right and 200 + 40 = 240 at the bottom.
    EXPECT_EQ(text->GetBoundingRect(), CRect(100, 200, 110, 240));
    EXPECT_EQ(KV::CheckCast<CStaticTextBlock>(text)->GetFormatedText()->GetTextFormat()->GetOrientation(), 1);
    Stack()->Undo();
    EXPECT_EQ(text->GetBoundingRect(), CRect(100, 200, 140, 210));
}

// Counts the changes a block reports.
struct CChangeCounter : IBlockNotification {
    void OnAfterChange(IBlock*) override { ++changes; }
    int changes = 0;
};

TEST_F(ContextFixture, ThreeAnchorsChangeTheFamilyBlockOnce)
{
    for (int i = 0; i < 3; ++i) {
        // The anchors are 118 dots square and start at 100, 400 and 700, so they do not overlap.
        context->GatherBlock(Add(BT_Anchor, CRect(100 + 300 * i, 100, 218 + 300 * i, 218)));
    }
    IBlock* family = page->GetFamilies()->GetFamilyBlock(BT_Anchor);
    ASSERT_EQ(context->AnchorFamily, family);
    EXPECT_TRUE(context->UniformMask.Has(FB_AnchorSize));
    CChangeCounter counter;
    // Listening starts after the gathering, so only the changes made by applying are counted.
    KV::CheckCast<INotifySource<IBlockNotification>>(family)->Advise(&counter, 0);
    context->AnchorSize = 700;
    {
        CUndoGroupGuard group(Stack());
        // The anchor attributes are written to the family block and not to each gathered anchor,
        // so three anchors still give a single change.
        context->ApplyAnchorAttributes(FormatBitMask(FB_AnchorSize));
    }
    // The counter is a local object and has to be taken off the family block before it goes out of
    // scope.
    KV::CheckCast<INotifySource<IBlockNotification>>(family)->Unadvise(&counter);
    EXPECT_EQ(counter.changes, 1);
    // The context holds the size in metric units and the block in dots, so the expected value goes
    // through the page's own conversion.
    EXPECT_EQ(KV::CheckCast<IAnchorBlock>(family)->GetMarkSize(), page->MetricToDots(700));
    auto* anchor = KV::CheckCast<IAnchorBlock>(page->GetBlocks()->GetAt(0));
    EXPECT_EQ(anchor->GetMarkSize(), page->MetricToDots(700)) << "the page's anchors follow the family";
}

TEST_F(ContextFixture, GatheringAPresentationGivesItsGeometryInHundredthsOfAMillimetre)
{
    CShellBlock* frame = Add(BT_Frame, CRect(300, 600, 600, 900));
    CFormPresentations presentations(page->GetBlocks(), &view);
    context->GatherPresentation(presentations.FindPresentation(frame));
    EXPECT_EQ(context->Left, page->DotsToMetric(300));
    EXPECT_EQ(context->Top, page->DotsToMetric(600));
    // The expected width is the difference of the two converted edges. Converting the 300 dots
    // directly could differ from it by rounding.
    EXPECT_EQ(context->Width, page->DotsToMetric(600) - page->DotsToMetric(300));
    EXPECT_TRUE(context->CanChangeWidth);
    EXPECT_TRUE(context->NotInTable);
    EXPECT_TRUE(context->UniformMask.Has(FB_NotInTable));
}

TEST_F(ContextFixture, ChangedRulesGoFromTheCommonListToTheNewOne)
{
    IRuleDef* a = AddRuleDef(u"ListRule", u"A");
    IRuleDef* b = AddRuleDef(u"ListRule", u"B");
    IRuleDef* c = AddRuleDef(u"ListRule", u"C");
    // Nothing uses the returned definition, but D has to exist in the document because the new
    // rules are given by name.
    AddRuleDef(u"ListRule", u"D");
    CShellBlock* first = AddBoundBlock(0, BT_EntryField, CRect(100, 100, 900, 200));
    CShellBlock* second = AddBoundBlock(0, BT_EntryField, CRect(100, 300, 900, 400));
    AddRule(first, a);
    AddRule(first, b);
    AddRule(second, b);
    AddRule(second, c);
    context->GatherBlock(first);
    context->GatherBlock(second);
    ASSERT_EQ(context->CommonRules.Size(), 1);
    // Gathering never marks the rules as changed; that bit belongs to whoever edits them.
    EXPECT_FALSE(context->PresentMask.Has(FB_RulesChanged));

    // The rules page replaces B by D and vouches for its change.
    context->NewRules.Add(KV::CUnicodeString(u"D"));
    // Without this the apply call would refuse the bit, since gathering did not make it uniform.
    context->UniformMask.Include(FB_RulesChanged);
    {
        CUndoGroupGuard group(Stack());
        // Each field loses the common rule B and gains D, while its own rule stays: A, B becomes
        // A, D and B, C becomes C, D.
        for (const KV::CPtr<IBlock>& block : context->Blocks) {
            context->ApplyToBlock(block.Ptr(), FormatBitMask(FB_RulesChanged));
        }
    }
    // Joins the rule names in list order, so the comparison also checks that the new rule comes
    // last.
    const auto ruleNames = [](CShellBlock* field) {
        std::string text;
        const CRules* rules = KV::CheckCast<CFieldBaseBlock>(field)->GetRules();
        for (int i = 0; i < rules->GetCount(); ++i) {
            text += rules->GetAt(i)->GetRuleDef()->GetName().ToUtf8();
        }
        return text;
    };
    EXPECT_EQ(ruleNames(first), "AD");
    EXPECT_EQ(ruleNames(second), "CD");
    Stack()->Undo();
    EXPECT_EQ(ruleNames(first), "AB");
}

TEST_F(ContextFixture, ANameWithoutAFieldIsACheckedErrorThatChangesNothing)
{
    CShellBlock* field = AddBoundBlock(0, BT_EntryField, CRect(100, 100, 900, 200));
    // The identifier is copied before the attempt, to compare with the block's state after the
    // error.
    const KV::CUnicodeString uid = field->GetFieldUid();
    context->GatherBlock(field);
    ASSERT_TRUE(context->UniformMask.Has(FB_Name));
    EXPECT_FALSE(context->Name.IsEmpty());
    context->Name = u"NoSuchField";
    EXPECT_EQ(formtest::ErrorOf([&] { context->ApplyToBlock(field, FormatBitMask(FB_Name)); }),
        "ERR_FORMAT_NO_FIELD_WITH_NAME");
    EXPECT_EQ(field->GetFieldUid(), uid);
}

TEST_F(ContextFixture, AnIdentifierWithACustomValueTurnsToDigitsOnlyWithItsNewSourceInOneApply)
{
    auto* identifier = KV::CheckCast<IIdentifierBlock>(Add(BT_Identifier));
    identifier->SetValueType(VT_CustomValue);
    context->GatherBlock(KV::CheckCast<CShellBlock>(identifier));
    context->IdentifierType = IT_TextOnly;
    context->ValueType = VT_PageIdentifier;
    CFormatMask changed = FormatBitMask(FB_IdentifierType);
    // Both bits go into one mask. The identifier still has its custom value when the call begins,
    // so the new type has to be judged together with the new value type and not against the old
    // one.
    changed |= FormatBitMask(FB_ValueType);
    EXPECT_EQ(formtest::ErrorOf([&] { context->ApplyToBlock(KV::CheckCast<CShellBlock>(identifier), changed); }), "");
    EXPECT_EQ(identifier->GetIdentifierType(), IT_TextOnly);
    EXPECT_EQ(identifier->GetValueType(), VT_PageIdentifier);
}

TEST_F(ContextFixture, BlocksBoundToNoFieldKeepTheirEmptyName)
{
    CShellBlock* first = Add(BT_EntryField);
    CShellBlock* second = Add(BT_EntryField, CRect(100, 300, 400, 400));
    context->GatherBlock(first);
    context->GatherBlock(second);
    // Two fields without a name agree with each other, so the name is uniform although it is
    // empty.
    ASSERT_TRUE(context->UniformMask.Has(FB_Name));
    ASSERT_TRUE(context->Name.IsEmpty());
    for (CShellBlock* block : {first, second}) {
        // An empty name for an unbound block must not be looked up like the unknown name in the
        // test above: no error is raised and the block stays unbound.
        EXPECT_EQ(formtest::ErrorOf([&] { context->ApplyToBlock(block, FormatBitMask(FB_Name)); }), "");
        EXPECT_TRUE(block->GetFieldUid().IsEmpty());
    }
}

} // namespace
