// Moving, copying, resizing and part-changing blocks with the mouse on a page
// view, checked on the form's model.
#include "MouseOperationsTestTools.h"

#include "DocumentModel/DocModelNode.h"
#include "Form/Blocks/AnchorBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/BlocksLinks.h"
#include "Layout/MoveOperation.h"
#include "Layout/ResizeOperation.h"
#include "Layout/ToolOperations.h"

#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace mousetest {
namespace {

// Each test adds blocks in layout units, selects what the gesture is to act on, performs the
// gesture and compares rectangles, counts or links afterwards. Selecting comes first because the
// main tool's maker asks a block for a drag only when it is selected; otherwise the press becomes
// a rubber band. Most gestures travel through the view's window, but the Alt test drives its
// operation directly and the Ctrl test creates its field by finishing a click operation itself.
struct MoveFixture : MouseFixture {
    MoveFixture() { UseMainToolOperations(); }
    CPoint Centre(const IBlock* block) const
    {
        const CRect r = Bounds(block);
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void SelectOnly(IBlock* block) { view.SelectSinglePresentation(P(block)); }
    // A group box holding a frame.
    IBlock* GroupWithMember(const CRect& groupRect, const CRect& memberRect, IBlock*& member)
    {
        IBlock* group = Add(BT_Group, groupRect);
        member = Add(BT_Frame, memberRect);
        // Called once both blocks exist, so that the frame lying inside the box can be linked as
        // its member.
        KV::CheckCast<CGroupBlock>(group)->LinkBlocksInside(true, nullptr, nullptr);
        return group;
    }
    void SetAlt(bool down)
    {
        // The key goes to the top-level QWindow, not to the widget. The modifiers sent match the
        // state after each event: Alt on the press, none on the release.
        QWindow* window = Widget()->window()->windowHandle();
        if (down) {
            QTest::keyPress(window, Qt::Key_Alt, Qt::AltModifier);
        } else {
            QTest::keyRelease(window, Qt::Key_Alt, Qt::NoModifier);
        }
    }
};

TEST_F(MoveFixture, AHorizontalDragOnTheGridKeepsTheRowOfABlockOffTheGrid)
{
    settings.settings.hasGrid = true;
    IBlock* block = Add(BT_Frame, CRect(1003, 507, 1303, 707));
    SelectOnly(block);
    const CPoint from = Centre(block);
    // Only x changes, so a top of 507 that moves can only come from unwanted snapping.
    Drag(from, CPoint(from.x + 200, from.y));
    const CRect moved = Bounds(block);
    EXPECT_EQ(moved.top, 507) << "no vertical movement, no vertical snapping";
    EXPECT_EQ(moved.left, view.SnapToGrid(CPoint(moved.left, 0)).x) << "the left edge lands on the grid";
    // The raw drag would put the left edge at 1203; the bound of 1153 leaves 50 dots for snapping.
    EXPECT_GT(moved.left, 1003 + 150);
}

TEST_F(MoveFixture, AMemberDraggedPastItsGroupsFrameStaysWhereItIs)
{
    IBlock* member = nullptr;
    IBlock* group = GroupWithMember(CRect(500, 500, 1500, 1200), CRect(600, 700, 800, 900), member);
    ASSERT_EQ(GetParentGroup(member), group);
    SelectOnly(member);
    // The drag runs from (700, 800) to x 2000, a shift of 1300 that would put the left edge at
    // 1900, past the frame's right edge at 1500. The member must not move at all, not even up to
    // the frame.
    Drag(Centre(member), CPoint(2000, 800));
    EXPECT_EQ(Bounds(member), CRect(600, 700, 800, 900));
    // Within the frame it moves.
    Drag(Centre(member), CPoint(Centre(member).x + 300, Centre(member).y));
    EXPECT_GT(Bounds(member).left, 800);

    // Moving the group moves its member along.
    const CRect memberBefore = Bounds(member);
    const CRect groupBefore = Bounds(group);
    SelectOnly(group);
    // The group's centre, (1000, 850), would now fall on the moved member, so the press is made in
    // the free lower right part.
    const CPoint grab(1400, 1100);
    Drag(grab, CPoint(grab.x + 300, grab.y + 200));
    const CRect groupAfter = Bounds(group);
    EXPECT_NE(groupAfter, groupBefore);
    // Compares offsets, not positions, so the check holds wherever the group ends up.
    EXPECT_EQ(Bounds(member).left - memberBefore.left, groupAfter.left - groupBefore.left);
    EXPECT_EQ(Bounds(member).top - memberBefore.top, groupAfter.top - groupBefore.top);
}

TEST_F(MoveFixture, ALoneAnchorSnapsOntoTheMarginLinesAndTwoBlocksDoNot)
{
    const CRect margins = page->GetMargins();
    IBlock* anchor = Add(BT_Anchor, CRect(600, 600, 700, 700));
    auto* mark = KV::CheckCast<IAnchorBlock>(anchor);
    SelectOnly(anchor);
    const CRect before = mark->GetMarkRect();
    // Aim a few dots off the margin corner.
    const CPoint from = Centre(anchor);
    // Measured from the mark's rectangle, since that is what has to meet the margins and not the
    // block's bounds. Unsnapped, the mark would end 7 dots right of the corner and 6 above it;
    // snapping must remove both.
    const CPoint to(from.x + (margins.left + 7 - before.left), from.y + (margins.top - 6 - before.top));
    Drag(from, to);
    EXPECT_EQ(mark->GetMarkRect().TopLeft(), margins.TopLeft());

    // With a second block selected the offset stays raw.
    IBlock* other = Add(BT_Frame, CRect(1500, 1500, 1700, 1700));
    SelectOnly(anchor);
    // SelectOnly replaces the selection, so the second block is added after it.
    P(other)->SetSelected(true, false);
    const CRect now = mark->GetMarkRect();
    const CPoint grab = Centre(anchor);
    Drag(grab, CPoint(grab.x + 200, grab.y + 200));
    const CRect after = mark->GetMarkRect();
    // Both blocks must shift equally; a snap applied to the anchor alone would make the offsets
    // differ. 1500 is where the other block started.
    EXPECT_EQ(after.left - now.left, Bounds(other).left - 1500);
}

TEST_F(MoveFixture, CtrlPressedDuringTheDragCopiesTheFieldWithANewFieldAndItsCaption)
{
    std::unique_ptr<CClickOperation> create;
    GetToolOperations()->CreateBlockClickOperation(&view, CPoint(1200, 600), BT_EntryField, &form, create);
    KV::CArray<CBoxPresentation*> made;
    // Only the field's presentation is reported, although a caption comes with it, as the two
    // copied blocks show later. The counts below are taken after this, so they include both.
    create->Finish(made);
    ASSERT_EQ(made.Size(), 1);
    IBlock* field = made[0]->GetBlock();
    const KV::CUnicodeString uid = KV::CheckCast<CShellBlock>(field)->GetFieldUid();
    const CRect fieldBefore = Bounds(field);
    const int blocks = Count();
    const int fields = form.GetDocumentModel()->GetChildren()->GetCount();
    SelectOnly(field);

    const CPoint from = Centre(field);
    Press(from);
    // The first move is a plain one and Ctrl arrives with the second, so the operation has to turn
    // from moving to copying midway and put the source back.
    MoveTo(CPoint(from.x, from.y + 150));
    MoveTo(CPoint(from.x, from.y + 400), Qt::ControlModifier);
    Release(CPoint(from.x, from.y + 400), Qt::ControlModifier);

    ASSERT_EQ(Count(), blocks + 2) << "the field and its caption are copied";
    EXPECT_EQ(Bounds(field), fieldBefore) << "the source stays";
    IBlock* fieldCopy = nullptr;
    IBlock* captionCopy = nullptr;
    // Relies on the copies standing after the old blocks in the list. Of the two, the one that is
    // not an entry field is taken for the caption.
    for (int i = blocks; i < Count(); ++i) {
        (Block(i)->GetBlockType() == BT_EntryField ? fieldCopy : captionCopy) = Block(i);
    }
    ASSERT_NE(fieldCopy, nullptr);
    ASSERT_NE(captionCopy, nullptr);
    const KV::CUnicodeString copyUid = KV::CheckCast<CShellBlock>(fieldCopy)->GetFieldUid();
    EXPECT_NE(copyUid.ToUtf8(), uid.ToUtf8());
    EXPECT_NE(form.GetDocumentModel()->FindById(copyUid), nullptr);
    // The copy brings one new field of its own into the data model and does not share the
    // source's.
    EXPECT_EQ(form.GetDocumentModel()->GetChildren()->GetCount(), fields + 1);
    EXPECT_GE(page->GetLinks().FindLink(fieldCopy, captionCopy), 0) << "the caption copy is linked to its field";
    EXPECT_GT(Bounds(fieldCopy).top, fieldBefore.top + 300);
    EXPECT_TRUE(P(fieldCopy)->IsSelected());
    EXPECT_FALSE(P(field)->IsSelected());

    // One undo has to remove the field copy and the caption copy together.
    view.OnEditUndo();
    EXPECT_EQ(Count(), blocks) << "the copy is one undo step";
}

TEST_F(MoveFixture, EscapeDuringAResizeRestoresTheRegionExactly)
{
    IBlock* block = Add(BT_Frame, CRect(500, 500, 1000, 900));
    SelectOnly(block);
    CRegion before;
    block->GetRegion(before);
    Press(CPoint(1000, 900));
    // The press on the bottom right corner alone must start the resize, before any move.
    ASSERT_EQ(view.GetMouseState(), CBoxPageView::MS_Dragging);
    for (int i = 1; i <= 12; ++i) {
        // x grows by 37 up to 1444 while y cycles through 941, 982 and 900, so the block is
        // resized many times by uneven amounts and an error that builds up would show after the
        // cancel.
        MoveTo(CPoint(1000 + 37 * i, 900 + (i % 3) * 41));
    }
    ASSERT_NE(Bounds(block), CRect(500, 500, 1000, 900)) << "the block changes live";
    view.CancelMouseOperation();
    CRegion after;
    block->GetRegion(after);
    // Asserted first, because the loop indexes both regions by the size of the old one.
    ASSERT_EQ(after.Size(), before.Size());
    for (int i = 0; i < before.Size(); ++i) {
        EXPECT_EQ(after[i], before[i]);
    }
    EXPECT_EQ(P(block)->GetOutline().GetBoundingRect(), CRect(500, 500, 1000, 900));
}

TEST_F(MoveFixture, AGroupCornerStopsAtItsMembersBounds)
{
    IBlock* member = nullptr;
    IBlock* group = GroupWithMember(CRect(500, 500, 1500, 1300), CRect(600, 700, 900, 1000), member);
    SelectOnly(group);
    const CRect frame = Bounds(group);
    // The target (700, 800) lies inside the member, which reaches to (900, 1000), so the corner
    // must stop at or before those edges.
    Drag(frame.BottomRight(), CPoint(700, 800));
    const CRect members = KV::CheckCast<CGroupBlock>(group)->GetMembersBoundingRect();
    const CRect after = Bounds(group);
    EXPECT_LT(after.right, frame.right) << "the corner moved";
    EXPECT_GE(after.right, members.right);
    EXPECT_GE(after.bottom, members.bottom);
    EXPECT_EQ(Bounds(member), CRect(600, 700, 900, 1000));
}

TEST_F(MoveFixture, AnAltDragCutsWhileAltIsHeldAndAddsWhenReleasedFirst)
{
    IBlock* text = Add(BT_StaticText, CRect(500, 500, 1100, 800));
    SelectOnly(text);
    // Sums the rectangles of the region, which equals its area as long as they do not overlap.
    const auto area = [](IBlock* block) {
        CRegion rects;
        block->GetRegion(rects);
        int sum = 0;
        for (const CRect& r : rects) {
            sum += r.Width() * r.Height();
        }
        return sum;
    };
    const int full = area(text);
    const auto partChange = [&](const CPoint& from, const CPoint& to, bool altAtRelease) {
        CPartChangeOperation change(&view, from, KF_Alt);
        change.Begin();
        change.MoveTo(to, KF_Alt);
        // Set between the last move and Finish, as the key's state at the release decides between
        // cutting and adding. Alt is let go afterwards in either case, so calls do not affect each
        // other.
        SetAlt(altAtRelease);
        KV::CArray<CBoxPresentation*> result;
        change.Finish(result);
        SetAlt(false);
        return result.Size();
    };
    // Wholly inside: nothing.
    EXPECT_EQ(partChange(CPoint(600, 550), CPoint(700, 650), true), 0);
    EXPECT_EQ(area(text), full);
    // Over the bottom-right corner, Alt held: cut out.
    SetAlt(true);
    // GetKeyState sets the high bit for a key that is down, which makes the value negative. Probed
    // first, since the checks below depend on it.
    const bool altSeen = ::GetKeyState(VK_MENU) < 0;
    SetAlt(false);
    if (!altSeen) {
        GTEST_SKIP() << "the platform does not report the Alt key's state";
    }
    EXPECT_EQ(partChange(CPoint(1000, 600), CPoint(1200, 400), true), 1);
    // The dragged rectangle spans x 1000 to 1200 and y 400 to 600. It shares x 1000 to 1100 and y
    // 500 to 600 with the block, hence 100 by 100.
    EXPECT_EQ(area(text), full - 100 * 100);
    // Over the bottom edge, Alt released first: added.
    EXPECT_EQ(partChange(CPoint(600, 750), CPoint(800, 900), false), 1);
    // Of the rectangle from (600, 750) to (800, 900), only the part below the block's edge at 800
    // is new: 200 by 100.
    EXPECT_EQ(area(text), full - 100 * 100 + 200 * 100);
    view.OnEditUndo();
    EXPECT_EQ(area(text), full - 100 * 100) << "each change is one undo step";
}

} // namespace
} // namespace mousetest
