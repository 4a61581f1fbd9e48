// The text engine's drawer behind the block kinds' measuring interface: a
// static text block measured for real has the extent the text drawer gives
// its text in its region.
#include "BlockKindsTestTools.h"

#include "Form/Blocks/BlockTextDrawer.h"
#include "Form/Blocks/StaticTextBlock.h"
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
