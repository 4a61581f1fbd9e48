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

// Kept layouts are reused only while nothing they depend on changed: every
// change of the text, its character or whole-text formats, the region or the
// resolution gives what a new drawer gives.
TEST_F(BlockTextDrawer, AKeptLayoutAnswersAsAFreshOneAfterEveryChange)
{
    CPtr<CFormatedText> text(new CFormatedText());
    text->SetText(u"Kept layouts follow their text");
    text->GetTextFormat()->SetMultiline(true);
    CRegion region = RegionFromRect(CRect(0, 0, 600, 400));
    int resolution = 300;
    CBlockTextDrawer kept;
    auto expectFresh = [&](const char* after) {
        SCOPED_TRACE(after);
        CRegion measured;
        kept.GetOccupiedRegion(text.Ptr(), resolution, region, measured);
        CPtr<CTextDrawer> fresh(new CTextDrawer(resolution, text.Ptr()));
        fresh->SetRegion(region);
        CRegion expected;
        fresh->GetOccupiedRegion(expected);
        EXPECT_EQ(GetRegionBoundingRect(measured), GetRegionBoundingRect(expected));
        EXPECT_EQ(measured.Size(), expected.Size());
        CTextPieces pieces;
        kept.GetClusterRects(text.Ptr(), resolution, region, pieces, true);
        CTextPieces expectedPieces;
        fresh->GetClusterRects(expectedPieces, true);
        ASSERT_EQ(pieces.Size(), expectedPieces.Size());
        for (int i = 0; i < pieces.Size(); ++i) {
            EXPECT_EQ(pieces[i].Rect, expectedPieces[i].Rect);
        }
    };
    expectFresh("first measuring");
    expectFresh("measuring again");
    text->SetText(u"Kept layouts follow their text when it grows longer than the region is wide");
    expectFresh("a longer text");
    KV::CPtr<CCharFormatInfoImpl> large(new CCharFormatInfoImpl());
    large->SetFontSize(20);
    text->SetCharFormat(large.Ptr());
    expectFresh("a larger font");
    text->GetParagraphs()[0]->GetChars()[0]->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetFontSize(30); });
    expectFresh("one character's font");
    text->GetTextFormat()->SetMultiline(false);
    expectFresh("a single line");
    region = RegionFromRect(CRect(0, 0, 300, 400));
    expectFresh("a narrower region");
    resolution = 600;
    expectFresh("another resolution");
    // More texts than are kept: the first is measured anew, still correctly.
    std::vector<CPtr<CFormatedText>> others;
    for (std::size_t i = 0; i < CBlockTextDrawer::KeptLayouts + 2; ++i) {
        others.emplace_back(new CFormatedText());
        others.back()->SetText(u"Another text");
        CRegion occupied;
        kept.GetOccupiedRegion(others.back().Ptr(), resolution, region, occupied);
    }
    expectFresh("after other texts");
}
