// The anchor block: its sizes at 300 dots per inch, the fixed corner by
// quadrant, the mark rectangle, undoable attributes, resizing the mark around
// its fixed corner, the page's anchor defaults, and its archive.
#include "BlockKindsTestTools.h"

#include "Form/Blocks/AnchorBlock.h"

#include <functional>

using KV::CPtr;
using KV::CRect;
using KV::CSize;
using kindtest::CBytes;

namespace {

// Drives anchor blocks through their setters, ResizeMark, the page's family defaults and
// Serialize, and checks sizes, rectangles, notifications and undo steps against worked numbers.
// NewAnchor gives a block of 118 by 118, exactly twice the default mark of 59, so the expected
// rectangles follow from that geometry. Anchors that take part in undo or page defaults are made
// with Create, while load targets come from Construct and are held in a CPtr. The plain setters
// leave the block's rectangle alone; ResizeMark and ApplyAnchorFamily change mark and rectangle
// together.
class AnchorBlock : public kindtest::CKindFixture {
protected:
    CAnchorBlock* NewAnchor(const CRect& rect = CRect(100, 100, 218, 218))
    {
        return Create<CAnchorBlock>(BT_Anchor, rect);
    }
};

} // namespace

TEST_F(AnchorBlock, ANewAnchorHasAFiveMillimetreMarkAndTwiceThatAsItsSize)
{
    CPtr<CAnchorBlock> anchor = Construct<CAnchorBlock>(BT_Anchor);
    EXPECT_EQ(anchor->GetAnchorStyle(), AS_Filled);
    EXPECT_EQ(anchor->GetMarkSize(), 59);
    EXPECT_EQ(anchor->GetThickness(), 6);
    EXPECT_EQ(anchor->GetBlockSide(), 118);
    EXPECT_EQ(anchor->GetMinSize(), CSize(118, 118));
    EXPECT_EQ(anchor->GetDefaultSize(), CSize(118, 118));

    // The mark sits half a mark inside the block.
    CAnchorBlock* placed = NewAnchor();
    // Half of 59 is 29 in integer division, so the mark starts at 100 + 29 = 129 and ends at 129 +
    // 59 = 188. That leaves 29 dots before the mark and 30 after it.
    EXPECT_EQ(placed->GetMarkRect(), CRect(129, 129, 188, 188));
    // Its XML item is the opening tag alone.
    EXPECT_EQ(placed->GetXmlDescription(300).ToUtf8(),
        "\n<FormItem Type=\"Anchor\" UID=\"" + placed->GetIdText().ToUtf8() + "\">");
}

TEST_F(AnchorBlock, TheFixedCornerIsThatOfTheQuadrantHoldingTheCentre)
{
    // The page is 2480 by 3507: its middle lines are x = 1240 and y = 1753.
    struct CCase {
        const char* name;
        CRect rect;
        int corner;
    };
    // The last four cases pin the boundaries. A block from 1180 to 1298 has its centre at 1239 and
    // counts as left; one dot further the centre is 1240, the middle line itself, and counts as
    // right. Vertically, 1694 to 1812 gives 1753, which is bottom, and 1693 to 1811 gives 1752,
    // which is top.
    const CCase cases[] = {
        {"top left", CRect(0, 0, 118, 118), AC_TopLeft},
        {"top right", CRect(2300, 0, 2418, 118), AC_TopRight},
        {"bottom right", CRect(2300, 3300, 2418, 3418), AC_BottomRight},
        {"bottom left", CRect(0, 3300, 118, 3418), AC_BottomLeft},
        {"centre just left of the vertical middle", CRect(1180, 0, 1298, 118), AC_TopLeft},
        {"centre on the vertical middle belongs to the right", CRect(1181, 0, 1299, 118), AC_TopRight},
        {"centre on the horizontal middle belongs to the bottom", CRect(0, 1694, 118, 1812), AC_BottomLeft},
        {"centre just above the horizontal middle", CRect(0, 1693, 118, 1811), AC_TopLeft},
    };
    CAnchorBlock* anchor = NewAnchor();
    // One anchor is moved through all the cases, so the corner must follow the current rectangle
    // and not the place where the anchor was created.
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        anchor->SetRegionRect(c.rect);
        EXPECT_EQ(anchor->GetFixedCorner(), c.corner);
    }
}

TEST_F(AnchorBlock, AttributeChangesAreUndoableNotifyAndLeaveTheRegion)
{
    CAnchorBlock* anchor = NewAnchor();
    kindtest::CChangeRecorder& changes = Listen(anchor);
    const int state = stack->GetTopState();
    // These are the values a new anchor already has. Setting them again must add no undo state and
    // send no notification.
    anchor->SetAnchorStyle(AS_Filled);
    anchor->SetMarkSize(59);
    anchor->SetThickness(6);
    EXPECT_EQ(stack->GetTopState(), state);
    EXPECT_EQ(changes.Text(), "");

    anchor->SetAnchorStyle(AS_CornerMark);
    {
        // The guard joins both changes into one undo step when its scope ends, so it has to close
        // before Undo is called. It doesn't merge notifications: with the style change before it,
        // three setters give three before/after pairs.
        CUndoGroupGuard group(stack.Ptr());
        anchor->SetMarkSize(80);
        anchor->SetThickness(10);
    }
    EXPECT_EQ(changes.Text(), "before after before after before after");
    // A mark of 80 would need a block of 160, yet the rectangle stays at 118 by 118, because
    // SetMarkSize doesn't resize the block.
    EXPECT_EQ(anchor->GetBoundingRect(), CRect(100, 100, 218, 218));

    // The first undo takes back the whole group and leaves the earlier style change in place; the
    // second takes back the style.
    stack->Undo();
    EXPECT_EQ(anchor->GetMarkSize(), 59);
    EXPECT_EQ(anchor->GetThickness(), 6);
    EXPECT_EQ(anchor->GetAnchorStyle(), AS_CornerMark);
    stack->Undo();
    EXPECT_EQ(anchor->GetAnchorStyle(), AS_Filled);
    stack->Redo();
    stack->Redo();
    EXPECT_EQ(anchor->GetMarkSize(), 80);
    EXPECT_EQ(anchor->GetThickness(), 10);

    EXPECT_THROW(anchor->SetMarkSize(0), KV::CInternalException);
    EXPECT_THROW(CAnchorAttributesChangeUndoEvent(nullptr), KV::CInternalException);
}

TEST_F(AnchorBlock, ResizingTheMarkKeepsItsFixedCornerInOneUndoStep)
{
    struct CCase {
        const char* name;
        CRect block;
        CRect resized; // the block after the mark became 40 dots
    };
    // Mark (59) at the block's top left + 29; the new mark of 40 keeps the
    // corner facing the page corner, and the block is the mark plus 20 around.
    const CCase cases[] = {
        {"top left", CRect(100, 100, 218, 218), CRect(109, 109, 189, 189)},
        {"top right", CRect(2200, 100, 2318, 218), CRect(2228, 109, 2308, 189)},
        {"bottom right", CRect(2200, 3000, 2318, 3118), CRect(2228, 3028, 2308, 3108)},
        {"bottom left", CRect(100, 3000, 218, 3118), CRect(109, 3028, 189, 3108)},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CAnchorBlock* anchor = NewAnchor(c.block);
        anchor->ResizeMark(40);
        EXPECT_EQ(anchor->GetMarkSize(), 40);
        EXPECT_EQ(anchor->GetBoundingRect(), c.resized);
        // A single undo must restore both the mark size and the rectangle; two separate steps
        // would leave one of them changed here.
        stack->Undo();
        EXPECT_EQ(anchor->GetMarkSize(), 59);
        EXPECT_EQ(anchor->GetBoundingRect(), c.block);
    }

    // An odd size leaves the block one dot short of twice the mark: it grows
    // to the minimum size at its right and bottom.
    CAnchorBlock* anchor = NewAnchor();
    // The mark runs from 129 to 170 and half of 41 is 20, so the block would be 109 to 190, which
    // is 81 dots. The minimum is 2 * 41 = 82, hence 191.
    anchor->ResizeMark(41);
    EXPECT_EQ(anchor->GetBoundingRect(), CRect(109, 109, 191, 191));
}

TEST_F(AnchorBlock, ThePagesAnchorDefaultsReachNewAndExistingAnchors)
{
    CAnchorBlock* existing = NewAnchor(CRect(2200, 3000, 2318, 3118));
    // The existing anchor is created before the defaults change, so it still has the old
    // attributes when ApplyAnchorFamily runs.
    CAnchorBlock* family = Family<CAnchorBlock>(BT_Anchor);
    family->SetMarkSize(40);
    family->SetAnchorStyle(AS_CornerMark);
    family->SetThickness(4);

    // The rectangle is 80 by 80, the minimum for the default mark of 40, so the new anchor fits it
    // exactly.
    CAnchorBlock* created = NewAnchor(CRect(100, 100, 180, 180));
    EXPECT_EQ(created->GetMarkSize(), 40);
    EXPECT_EQ(created->GetAnchorStyle(), AS_CornerMark);
    EXPECT_EQ(created->GetThickness(), 4);

    page->ApplyAnchorFamily();
    EXPECT_EQ(existing->GetMarkSize(), 40);
    EXPECT_EQ(existing->GetAnchorStyle(), AS_CornerMark);
    EXPECT_EQ(existing->GetThickness(), 4);
    // Same result as ResizeMark(40) on a bottom right anchor: the corner nearest the page corner
    // holds, and one undo restores attributes and rectangle together.
    EXPECT_EQ(existing->GetBoundingRect(), CRect(2228, 3028, 2308, 3108));
    stack->Undo();
    EXPECT_EQ(existing->GetMarkSize(), 59);
    EXPECT_EQ(existing->GetAnchorStyle(), AS_Filled);
    EXPECT_EQ(existing->GetBoundingRect(), CRect(2200, 3000, 2318, 3118));

    // A null source is accepted without an exception, while a block of another kind is refused.
    existing->CopyAttributesFrom(nullptr);
    EXPECT_THROW(existing->CopyAttributesFrom(Create<CShellBlock>(BT_Frame, CRect(0, 0, 100, 100))),
        KV::CInternalException);
}

TEST_F(AnchorBlock, ArchivesOfEveryVersionAreRead)
{
    CAnchorBlock* source = NewAnchor();
    source->SetAnchorStyle(AS_CornerMark);
    source->SetMarkSize(70);
    source->SetThickness(9);

    const CBytes bytes = Store(source);
    ASSERT_GE(bytes.size(), 4u);
    // The version is stored first as a little-endian int32, so its low byte is the first byte of
    // the archive.
    EXPECT_EQ(bytes[0], 2);
    CPtr<CAnchorBlock> copy = Construct<CAnchorBlock>(BT_Anchor);
    EXPECT_EQ(Load(copy.Ptr(), bytes), 0);
    EXPECT_EQ(copy->GetAnchorStyle(), AS_CornerMark);
    EXPECT_EQ(copy->GetMarkSize(), 70);
    EXPECT_EQ(copy->GetThickness(), 9);
    EXPECT_EQ(copy->GetBoundingRect(), source->GetBoundingRect());
    EXPECT_EQ(Store(copy.Ptr()), bytes);

    // Builds the older layouts by hand: version, base part, mark size, style, thickness. The
    // qualified call to CBaseBlock::Serialize bypasses the anchor's own override, which would
    // write the current layout. The rectangle comes from the source; the mark size is the
    // argument.
    const auto write = [&](int version, int markSize) {
        return testbytes::StoreBytes([&](KV::CArchive& archive) {
            archive << std::int32_t(version);
            source->CBaseBlock::Serialize(archive);
            archive << std::int32_t(markSize);
            archive.WriteSmallValue(AS_CornerMark);
            archive << std::int32_t(9);
        });
    };
    // Version 1 keeps the rectangle; version 0 stored the mark as the block
    // and gets half a mark around it.
    CPtr<CAnchorBlock> version1 = Construct<CAnchorBlock>(BT_Anchor);
    EXPECT_EQ(Load(version1.Ptr(), write(1, 70)), 0);
    // The rectangle is kept as stored even though a mark of 70 has a minimum block of 140.
    EXPECT_EQ(version1->GetBoundingRect(), CRect(100, 100, 218, 218));
    EXPECT_EQ(version1->GetMarkSize(), 70);
    CPtr<CAnchorBlock> version0 = Construct<CAnchorBlock>(BT_Anchor);
    EXPECT_EQ(Load(version0.Ptr(), write(0, 70)), 0);
    // Half of the stored mark size, 35, is added on each side: 100 - 35 = 65 and 218 + 35 = 253.
    EXPECT_EQ(version0->GetBoundingRect(), CRect(65, 65, 253, 253));
    EXPECT_EQ(version0->GetThickness(), 9);

    CPtr<CAnchorBlock> damaged = Construct<CAnchorBlock>(BT_Anchor);
    ExpectRefused(damaged.Ptr(), write(1, 0));
    // A refused archive must leave the block as it was, here with its default mark.
    EXPECT_EQ(damaged->GetMarkSize(), 59);
}

TEST_F(AnchorBlock, ACornerLineNotNarrowerThanItsMarkIsRefusedWhereItEnters)
{
    CAnchorBlock* anchor = NewAnchor();
    anchor->SetAnchorStyle(AS_CornerMark);
    anchor->SetMarkSize(70);
    anchor->SetThickness(9);
    kindtest::CChangeRecorder& changes = Listen(anchor);
    // The line must be strictly narrower than the mark, so equality is refused from both sides: a
    // line of 70 on a mark of 70, and a mark of 9 under a line of 9. The check comes before any
    // notification, which is why the recorder stays empty.
    ExpectCheckError([&] { anchor->SetThickness(70); }, "ERR_VM_ANCHOR_LINE_TOO_WIDE");
    ExpectCheckError([&] { anchor->SetMarkSize(9); }, "ERR_VM_ANCHOR_LINE_TOO_WIDE");
    ExpectCheckError([&] { anchor->SetAnchorStyle(2); }, "ERR_VM_ANCHOR_BAD_STYLE");
    EXPECT_EQ(anchor->GetThickness(), 9);
    EXPECT_EQ(anchor->GetMarkSize(), 70);
    EXPECT_EQ(anchor->GetAnchorStyle(), AS_CornerMark);
    EXPECT_EQ(changes.Text(), "");

    // A filled anchor keeps any line; it cannot become a corner mark with it.
    anchor->SetAnchorStyle(AS_Filled);
    anchor->SetThickness(80);
    ExpectCheckError([&] { anchor->SetAnchorStyle(AS_CornerMark); }, "ERR_VM_ANCHOR_LINE_TOO_WIDE");
    EXPECT_EQ(anchor->GetAnchorStyle(), AS_Filled);

    // Stored: a corner mark whose line is as wide as the mark is damage.
    const auto write = [&](int style, int markSize, int thickness) {
        return testbytes::StoreBytes([&](KV::CArchive& archive) {
            archive << std::int32_t(1);
            anchor->CBaseBlock::Serialize(archive);
            archive << std::int32_t(markSize);
            archive.WriteSmallValue(style);
            archive << std::int32_t(thickness);
        });
    };
    CPtr<CAnchorBlock> damaged = Construct<CAnchorBlock>(BT_Anchor);
    ExpectRefused(damaged.Ptr(), write(AS_CornerMark, 40, 40));
    EXPECT_EQ(damaged->GetMarkSize(), 59);
    EXPECT_EQ(damaged->GetAnchorStyle(), AS_Filled);
    CPtr<CAnchorBlock> narrower = Construct<CAnchorBlock>(BT_Anchor);
    // One dot narrower than the mark is enough for a corner mark, and a filled anchor loads even
    // with a line equal to its mark.
    EXPECT_EQ(Load(narrower.Ptr(), write(AS_CornerMark, 40, 39)), 0);
    CPtr<CAnchorBlock> filled = Construct<CAnchorBlock>(BT_Anchor);
    EXPECT_EQ(Load(filled.Ptr(), write(AS_Filled, 40, 40)), 0);
}
