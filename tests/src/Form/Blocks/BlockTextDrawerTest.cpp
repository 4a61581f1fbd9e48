// The text engine's drawer behind the block kinds' measuring interface: a
// static text block measured for real has the extent the text drawer gives
// its text in its region.
#include "BlockKindsTestTools.h"

#include "Form/Blocks/BlockTextDrawer.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "TextLayout/TextDrawer.h"
#include "TextLayout/TextFormatInfoImpl.h"

using KV::CPtr;
using KV::CRect;
using KV::CSize;

namespace {

class BlockTextDrawer : public kindtest::CKindFixture {
protected:
    void SetUp() override
    {
        CKindFixture::SetUp();
        RegisterTextEngineDrawer();
    }
    void TearDown() override
    {
        RegisterBlockTextDrawer(nullptr);
        CKindFixture::TearDown();
    }
};

} // namespace

TEST_F(BlockTextDrawer, AStaticTextBlockMeasuresItsTextWithTheTextDrawer)
{
    auto* block = Create<CStaticTextBlock>(BT_StaticText, CRect(100, 100, 2000, 900));
    block->SetText(u"Measured for real");
    const CSize extent = block->GetStaticTextExtent();

    CPtr<CTextDrawer> drawer(new CTextDrawer(300, block->GetFormatedText()));
    drawer->SetRegion(RegionFromRect(CRect(100, 100, 2000, 900)));
    CRegion occupied;
    drawer->GetOccupiedRegion(occupied);
    const CRect box = GetRegionBoundingRect(occupied);
    EXPECT_EQ(extent, CSize(box.Width(), box.Height()));
    EXPECT_GT(extent.cx, 0);
    EXPECT_GT(extent.cy, 0);

    block->SetText(u"Measured for real, and then some more");
    EXPECT_GT(block->GetStaticTextExtent().cx, extent.cx);
    EXPECT_EQ(block->GetStaticTextExtent().cy, extent.cy);
}

TEST_F(BlockTextDrawer, AnEntryFieldSpreadsItsHintOverItsCellsOneClusterACell)
{
    // Two rows of five cells at 300 dots per inch.
    auto* field = Create<CEntryFieldBlock>(BT_EntryField, CRect(100, 100, 100 + 5 * 61 + 14, 100 + 2 * 94 + 34 - 35));
    field->SetMultiRow(true);
    field->SetHintText(u"ABCDEFGHI", false);
    for (int row = 0; row < 2; ++row) {
        CEntryCellTexts cells;
        field->GetRowCellTexts(cells, row);
        std::string texts;
        for (const CEntryCellText& cell : cells) {
            texts += cell.Text.IsEmpty() ? "_" : cell.Text.ToUtf8();
        }
        EXPECT_EQ(texts, row == 0 ? "ABCDE" : "FGHI_");
    }
}

TEST_F(BlockTextDrawer, CheckmarkAndGroupCaptionsAreMeasuredForReal)
{
    auto* checkmark = Create<CCheckmarkBlock>(BT_Checkmark, CRect(100, 100, 1000, 300));
    checkmark->SetCaption(u"I agree");
    const CSize caption = checkmark->GetCaptionExtent();
    EXPECT_GT(caption.cx, 0);
    EXPECT_GT(caption.cy, 0);
    EXPECT_EQ(checkmark->GetMinSizeForContent(), CSize(47 + 31 + caption.cx, std::max(47, caption.cy)));

    // The group lays its caption out one dot high: the row still takes its
    // height, and a caption too wide for the block is cut to its width.
    CPtr<CGroupBlock> group = Construct<CGroupBlock>(BT_Group);
    group->SetRegionRaw(RegionFromRect(CRect(100, 100, 1100, 600)));
    const CRect one = group->GetCaptionRect();
    EXPECT_EQ(one.left, 110);
    EXPECT_EQ(one.top, 100);
    EXPECT_GT(one.Width(), 0);
    EXPECT_GT(one.Height(), 0);
    group->SetText(u"A caption long enough to need more than one row in a narrow group");
    group->SetRegionRaw(RegionFromRect(CRect(100, 100, 400, 600)));
    const CRect wrapped = group->GetCaptionRect();
    EXPECT_LE(wrapped.Width(), 280);
    EXPECT_EQ(wrapped.Height(), one.Height());
}
