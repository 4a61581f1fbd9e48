// The separator block: its sizes at 300 dots per inch in both directions, the
// undoable direction, attribute copying, its XML item text and its archive.
#include "BlockKindsTestTools.h"

#include "Form/Blocks/SeparatorBlock.h"

using KV::CPtr;
using KV::CRect;
using KV::CSize;
using kindtest::CBytes;

namespace {

// The page, its undo stack and the helpers that create blocks come from the base class; this
// fixture adds just one ready-made separator.
class SeparatorBlock : public kindtest::CKindFixture {
protected:
    // The rectangle is 600 dots long and 6 high, the height being the thickness the default line
    // width gives at 300 dots per inch.
    CSeparatorBlock* NewSeparator() { return Create<CSeparatorBlock>(BT_Separator, CRect(100, 300, 700, 306)); }
};

} // namespace

TEST_F(SeparatorBlock, SizesRunAlongTheDirectionAndAcrossItOneLineWidth)
{
    // The separator starts horizontal, so its length is the first number of each size and its
    // thickness the second; turning it swaps the two.
    CSeparatorBlock* separator = NewSeparator();
    EXPECT_EQ(separator->GetMinSize(), CSize(30, 6));
    EXPECT_EQ(separator->GetDefaultSize(), CSize(354, 6));
    separator->SetDirection(SD_Vertical);
    EXPECT_EQ(separator->GetMinSize(), CSize(6, 30));
    EXPECT_EQ(separator->GetDefaultSize(), CSize(6, 354));
    // A width of 254 comes out as 30 dots at 300 dots per inch, that is 254 * 300 / 2540.
    // Thickness then equals the minimum length, so the minimum size is a square.
    separator->SetLineWidth(254);
    EXPECT_EQ(separator->GetMinSize(), CSize(30, 30));

    // Without a position the block lands at the origin in its default size. It is horizontal
    // again, because turning one separator does not touch the page's default one.
    CPtr<IBlock> clicked = page->CreateBlockAt(BT_Separator, nullptr, nullptr);
    EXPECT_EQ(KV::CheckCast<CShellBlock>(clicked)->GetBoundingRect(), CRect(0, 0, 354, 6));
    // A direction outside the two known values is refused before anything is stored, so the
    // earlier vertical direction survives the exception.
    EXPECT_THROW(separator->SetDirection(2), KV::CInternalException);
    EXPECT_EQ(separator->GetDirection(), SD_Vertical);
}

// The direction is undoable and notifies like every other attribute.
TEST_F(SeparatorBlock, ADirectionChangeIsUndoableNotifiesAndLeavesTheRegion)
{
    CSeparatorBlock* separator = NewSeparator();
    // The save point comes after the creation, so IsModified answers for the direction changes
    // alone.
    stack->SetSavePoint();
    kindtest::CChangeRecorder& changes = Listen(separator);

    // Setting the direction it already has must neither notify nor leave an undo entry.
    separator->SetDirection(SD_Horizontal);
    EXPECT_EQ(changes.Text(), "");
    EXPECT_FALSE(stack->IsModified());

    separator->SetDirection(SD_Vertical);
    EXPECT_EQ(changes.Text(), "before after");
    EXPECT_TRUE(stack->IsModified());
    // Turning the separator changes its direction and size limits but does not reshape the region,
    // which stays 600 by 6.
    EXPECT_EQ(separator->GetBoundingRect(), CRect(100, 300, 700, 306));

    stack->Undo();
    EXPECT_EQ(separator->GetDirection(), SD_Horizontal);
    EXPECT_FALSE(stack->IsModified());
    stack->Redo();
    EXPECT_EQ(separator->GetDirection(), SD_Vertical);
}

TEST_F(SeparatorBlock, CopyingAttributesTakesTheDirectionAndTheLineInOneUndoStep)
{
    // The page's default separator is changed first, since a new block copies its attributes at
    // creation.
    CSeparatorBlock* family = Family<CSeparatorBlock>(BT_Separator);
    family->SetDirection(SD_Vertical);
    family->SetLineStyle(LS_Dash);
    family->GetLineColor()->SetDropoutColor(DC_DeepDropout);

    // A new separator takes the page's default separator.
    CSeparatorBlock* created = NewSeparator();
    EXPECT_EQ(created->GetDirection(), SD_Vertical);
    EXPECT_EQ(created->GetLineStyle(), LS_Dash);
    EXPECT_EQ(created->GetLineColor()->GetStoredValue().Dropout, DC_DeepDropout);

    CSeparatorBlock* other = Create<CSeparatorBlock>(BT_Separator, CRect(0, 0, 400, 6));
    // The default now differs from the existing block, so the copy has two attributes to change.
    // One Undo must bring both back, which shows that they were recorded together.
    family->SetDirection(SD_Horizontal);
    family->SetLineStyle(LS_Solid);
    other->CopyAttributesFrom(family);
    EXPECT_EQ(other->GetDirection(), SD_Horizontal);
    EXPECT_EQ(other->GetLineStyle(), LS_Solid);
    stack->Undo();
    EXPECT_EQ(other->GetDirection(), SD_Vertical);
    EXPECT_EQ(other->GetLineStyle(), LS_Dash);

    // A null source is accepted quietly, whereas a block of another kind is an internal error.
    other->CopyAttributesFrom(nullptr);
    EXPECT_THROW(other->CopyAttributesFrom(Create<CShellBlock>(BT_Frame, CRect(0, 0, 100, 100))),
        KV::CInternalException);
}

TEST_F(SeparatorBlock, TheXmlItemHoldsTheRectangleAndTheLineFormat)
{
    CSeparatorBlock* separator = NewSeparator();
    separator->SetLineStyle(LS_None);
    separator->SetLineWidth(100);
    // The opening carries the block's own id, so the expected text is built at run time. The
    // description does not close the item.
    const std::string head = "\n<FormItem Type=\"LineSeparator\" UID=\"" + separator->GetIdText().ToUtf8() + "\">";
    // The rectangle is scaled from 300 to the requested 600 dots per inch, so 100 becomes 200 and
    // 306 becomes 612. The width of 100 is given as 12, which is 100 * 300 / 2540 = 11.8 rounded.
    EXPECT_EQ(separator->GetXmlDescription(600).ToUtf8(),
        head +
            "\n<Rect l=\"200\" t=\"600\" r=\"1400\" b=\"612\"/>"
            "\n<LineFormat>\n<Width>12</Width>\n<Style>None</Style>\n<LineColor>Black</LineColor>\n</LineFormat>");
}

TEST_F(SeparatorBlock, ArchivesOfBothVersionsAreReadAndDamageIsRefused)
{
    CSeparatorBlock* source = NewSeparator();
    source->SetDirection(SD_Vertical);
    source->SetLineWidth(70);

    const CBytes bytes = Store(source);
    // The size is asserted first because the next line reads the leading byte of the four-byte
    // version number.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 1);
    CPtr<CSeparatorBlock> copy = Construct<CSeparatorBlock>(BT_Separator);
    EXPECT_EQ(Load(copy.Ptr(), bytes), 0);
    EXPECT_EQ(copy->GetDirection(), SD_Vertical);
    EXPECT_EQ(copy->GetLineWidth(), 70);
    EXPECT_EQ(copy->GetBoundingRect(), source->GetBoundingRect());
    // Storing the copy again compares the parts that have no expectation of their own.
    EXPECT_EQ(Store(copy.Ptr()), bytes);

    // Version 0: the block part without the static part's version.
    const auto write = [&](int version, int direction) {
        // The qualified Serialize calls bypass virtual dispatch and write one base part each, so
        // the rest can be laid out by hand: version, block part, direction, line format. The
        // direction is a parameter so that a bad value can sit in an otherwise well-formed
        // archive.
        return testbytes::StoreBytes([&](KV::CArchive& archive) {
            archive << std::int32_t(version);
            if (version == 0) {
                source->CBaseBlock::Serialize(archive);
            } else {
                source->CStaticBaseBlock::Serialize(archive);
            }
            archive.WriteSmallValue(direction);
            source->SerializeLineFormat(archive);
        });
    };
    CPtr<CSeparatorBlock> old = Construct<CSeparatorBlock>(BT_Separator);
    EXPECT_EQ(Load(old.Ptr(), write(0, SD_Vertical)), 0);
    EXPECT_EQ(old->GetDirection(), SD_Vertical);
    EXPECT_EQ(old->GetBoundingRect(), source->GetBoundingRect());

    CPtr<CSeparatorBlock> damaged = Construct<CSeparatorBlock>(BT_Separator);
    // Direction 2 is out of range on reading just as it is in the setter, and the refused block
    // keeps its initial horizontal direction.
    ExpectRefused(damaged.Ptr(), write(1, 2));
    EXPECT_EQ(damaged->GetDirection(), SD_Horizontal);
}
