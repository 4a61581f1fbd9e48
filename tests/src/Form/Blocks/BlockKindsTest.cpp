// The registration of the block kinds: the factory and the page's families
// make real blocks of the kinds built so far, and the families' archive keeps
// their defaults.
#include "BlockKindsTestTools.h"

#include "Form/Blocks/AnchorBlock.h"
#include "Form/Blocks/BarcodeBlock.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Form/Blocks/PictureBlock.h"
#include "Form/Blocks/SeparatorBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/PageDefId.h"

using KV::CPtr;

namespace {

using BlockKinds = kindtest::CKindFixture;

} // namespace

TEST_F(BlockKinds, TheFactoryAndTheFamiliesMakeTheRealKinds)
{
    EXPECT_NE(dynamic_cast<CAnchorBlock*>(ConstructBlock(BT_Anchor, page.Ptr()).Ptr()), nullptr);
    EXPECT_NE(dynamic_cast<CSeparatorBlock*>(ConstructBlock(BT_Separator, page.Ptr()).Ptr()), nullptr);
    EXPECT_NE(dynamic_cast<CFrameBlock*>(ConstructBlock(BT_Frame, page.Ptr()).Ptr()), nullptr);
    EXPECT_NE(dynamic_cast<CStaticTextBlock*>(ConstructBlock(BT_StaticText, page.Ptr()).Ptr()), nullptr);
    EXPECT_NE(dynamic_cast<CBarcodeBlock*>(ConstructBlock(BT_Barcode, page.Ptr()).Ptr()), nullptr);
    EXPECT_NE(dynamic_cast<CPictureBlock*>(ConstructBlock(BT_Picture, page.Ptr()).Ptr()), nullptr);
    EXPECT_NE(dynamic_cast<CIdentifierBlock*>(ConstructBlock(BT_Identifier, page.Ptr()).Ptr()), nullptr);
    for (int kind : {BT_StaticText, BT_Anchor, BT_Separator, BT_Barcode, BT_Frame, BT_Picture, BT_Identifier}) {
        IBlock* family = page->GetFamilies()->GetFamilyBlock(kind);
        EXPECT_EQ(family->GetBlockType(), kind);
        // The page is cast to its ILayout base first, so that two pointers of the same type are
        // compared.
        EXPECT_EQ(family->GetLayout(), static_cast<ILayout*>(page.Ptr()));
    }
    EXPECT_NE(dynamic_cast<CFrameBlock*>(page->GetFamilies()->GetFamilyBlock(BT_Frame)), nullptr);
    // Published identifiers take their check digit from the barcode generator.
    EXPECT_EQ(MakeBarcodeText(u"006381333931"), KV::CUnicodeString(u"4006381333931"));
}

// Changes the family blocks of one page, stores them and loads them into the families of a second
// page, which then has to show the changed values. The setters work on the page's own family
// blocks, not on copies.
TEST_F(BlockKinds, TheFamiliesArchiveKeepsTheDefaultsOfTheRealKinds)
{
    Family<CFrameBlock>(BT_Frame)->SetLineWidth(120);
    Family<CFrameBlock>(BT_Frame)->SetCornerStyle(CS_Radius);
    Family<CSeparatorBlock>(BT_Separator)->SetDirection(SD_Vertical);
    Family<CAnchorBlock>(BT_Anchor)->SetThickness(11);
    Family<CStaticTextBlock>(BT_StaticText)->SetText(u"default");
    Family<CStaticTextBlock>(BT_StaticText)->SetHorizontalAlignment(HA_Centered);
    const kindtest::CBytes bytes =
        testbytes::StoreBytes([&](KV::CArchive& archive) { page->GetFamilies()->Serialize(archive); });

    CPtr<CFormLayout> other = CreateA4FormLayout(nullptr);
    testbytes::LoadBytes(bytes, [&](KV::CArchive& archive) {
        other->GetFamilies()->Serialize(archive);
        // The archive exists only inside this callback, so the check that nothing was left unread
        // has to be made here. Bytes left over would mean that storing and loading disagree about
        // the layout.
        EXPECT_EQ(archive.Remaining(), 0);
    });
    CBlocksFamilies* families = other->GetFamilies();
    EXPECT_EQ(KV::CheckCast<CFrameBlock>(families->GetFamilyBlock(BT_Frame))->GetLineWidth(), 120);
    EXPECT_EQ(KV::CheckCast<CFrameBlock>(families->GetFamilyBlock(BT_Frame))->GetCornerStyle(), CS_Radius);
    EXPECT_EQ(KV::CheckCast<CSeparatorBlock>(families->GetFamilyBlock(BT_Separator))->GetDirection(), SD_Vertical);
    EXPECT_EQ(KV::CheckCast<CAnchorBlock>(families->GetFamilyBlock(BT_Anchor))->GetThickness(), 11);
    auto* staticText = KV::CheckCast<CStaticTextBlock>(families->GetFamilyBlock(BT_StaticText));
    EXPECT_EQ(staticText->GetText(), KV::CUnicodeString(u"default"));
    EXPECT_EQ(staticText->GetHorizontalAlignment(), HA_Centered);

    // A frame created on that page takes its line from the loaded default.
    CPtr<IBlock> frame = other->CreateBlockInRect(BT_Frame, KV::CRect(0, 0, 300, 300));
    // Nothing sets a line width on this frame or on the second page, so 120 can only have come
    // through the archive and from the family into the new block.
    EXPECT_EQ(KV::CheckCast<CFrameBlock>(frame)->GetLineWidth(), 120);
}

// The blocks are created in the order frame, separator, anchor, text, and the copy is read back by
// index in that same order. One property that belongs to its own kind is changed on each block, so
// a kind that skips its own data in the archive is noticed.
TEST_F(BlockKinds, APageWithRealBlocksRoundTripsThroughItsArchive)
{
    // The page owns the block; the pointer returned here is a plain one and stays usable because
    // the page outlives the test body.
    auto* frame = Create<CFrameBlock>(BT_Frame, KV::CRect(100, 100, 600, 400));
    frame->SetCornerRadius(120);
    auto* separator = Create<CSeparatorBlock>(BT_Separator, KV::CRect(100, 500, 600, 506));
    separator->SetLineStyle(LS_Dot);
    auto* anchor = Create<CAnchorBlock>(BT_Anchor, KV::CRect(2300, 3300, 2418, 3418));
    anchor->SetAnchorStyle(AS_CornerMark);
    auto* text = Create<CStaticTextBlock>(BT_StaticText, KV::CRect(100, 700, 900, 800));
    text->SetText(u"Name and address");
    const kindtest::CBytes bytes = testbytes::StoreBytes([&](KV::CArchive& archive) { page->Serialize(archive); });

    // The copy starts as a bare layout that is initialized but not given the A4 setup, and its
    // blocks come from the archive.
    CPtr<CFormLayout> copy(new CFormLayout(nullptr));
    copy->Initialize();
    testbytes::LoadBytes(bytes, [&](KV::CArchive& archive) { copy->Serialize(archive); });
    IBlocks* blocks = copy->GetBlocks();
    // Stops the test if the count is wrong, since the lines below index up to 3.
    ASSERT_EQ(blocks->GetCount(), 4);
    auto* frameCopy = KV::CheckCast<CFrameBlock>(blocks->GetAt(0));
    EXPECT_EQ(frameCopy->GetCornerRadius(), 120);
    // Compared with the source block rather than with the rectangle passed to Create, so the test
    // holds whatever the block makes of that rectangle.
    EXPECT_EQ(frameCopy->GetBoundingRect(), frame->GetBoundingRect());
    EXPECT_EQ(KV::CheckCast<CSeparatorBlock>(blocks->GetAt(1))->GetLineStyle(), LS_Dot);
    auto* anchorCopy = KV::CheckCast<CAnchorBlock>(blocks->GetAt(2));
    EXPECT_EQ(anchorCopy->GetAnchorStyle(), AS_CornerMark);
    // The test never sets this corner. It fits the anchor's place: its right edge is 2480 - 2418 =
    // 62 dots from the page's edge and its bottom 3507 - 3418 = 89.
    EXPECT_EQ(anchorCopy->GetFixedCorner(), AC_BottomRight);
    EXPECT_EQ(KV::CheckCast<CStaticTextBlock>(blocks->GetAt(3))->GetText(), KV::CUnicodeString(u"Name and address"));
}
