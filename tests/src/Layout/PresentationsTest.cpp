// The form page's presentations: the factory by kind, the collection in step
// with the page's block list, the order labels, selection through the
// block's state, and the block kind services the program registers at
// start-up for creating group boxes and tables.
#include "LayoutTestTools.h"

#include "Form/BlocksLinks.h"
#include "Form/Blocks/TableBlock.h"
#include "Layout/KindPresentations.h"
#include "Layout/PresentationGrid.h"
#include "win/GdiQt.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using KV::CRect;

namespace {

// Builds the first page of a new form, shows it to a recording view double and checks the
// presentations that CFormPresentations keeps for the page's blocks. Blocks are added, moved and
// deleted through the page, never through the collection, so what the collection holds afterwards
// shows that it followed. Selection goes the other way: it is set on a presentation, stored in the
// block's state and read back from the double's lists. Tests that make the collection first rely
// on its following the insertions; the others have it take up blocks that are already there. The
// grid test uses presentations only as identities and gives them rectangles of its own.
struct PresentationsFixture : formtest::FormFixture {
    PresentationsFixture()
    {
        form.New();
        page = form.GetPage(0);
        view.SetLayout(page);
    }
    IBlock* Add(int kind, const CRect& rect = CRect(100, 100, 400, 200)) { return AddBlock(0, kind, rect); }
    // Joins the label texts in list order with a bar, so one comparison covers the text, the
    // number and the order.
    std::string Labels(CBoxPresentations& collection) const
    {
        std::string text;
        for (int i = 0; i < collection.GetCount(); ++i) {
            text += (i == 0 ? "" : "|") + collection.GetAt(i)->GetLabelText().ToUtf8();
        }
        return text;
    }

    CFormLayout* page = nullptr;
    layouttest::CViewDouble view;
};

TEST_F(PresentationsFixture, TheFactoryMakesThePresentationOfEachKind)
{
    // Made over an empty page, so every presentation looked up below comes from following an
    // insertion.
    CFormPresentations collection(page->GetBlocks(), &view);
    const struct {
        int kind;
        // Compared with typeid, which gives the exact dynamic class: a class derived from the
        // expected one would fail. The three field kinds share one presentation class.
        const std::type_info& presentation;
    } rows[] = {{BT_StaticText, typeid(CStaticTextPresentation)}, {BT_Checkmark, typeid(CCheckmarkPresentation)},
        {BT_EntryField, typeid(CEntryFieldPresentation)}, {BT_DateField, typeid(CEntryFieldPresentation)},
        {BT_DecimalField, typeid(CEntryFieldPresentation)}, {BT_Separator, typeid(CSeparatorPresentation)},
        {BT_Barcode, typeid(CBarcodePresentation)}, {BT_Frame, typeid(CFramePresentation)},
        {BT_Picture, typeid(CPicturePresentation)}, {BT_Identifier, typeid(CIdentifierPresentation)},
        {BT_Table, typeid(CTablePresentation)}, {BT_Group, typeid(CGroupPresentation)}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        IBlock* block = Add(row.kind, CRect(100, 1000, 900, 1400));
        CBoxPresentation* presentation = collection.FindPresentation(block);
        ASSERT_NE(presentation, nullptr);
        EXPECT_EQ(typeid(*presentation), row.presentation);
        EXPECT_EQ(presentation->GetBlock(), block);
    }
    // A null block is an internal error, not a null result.
    EXPECT_THROW(CreatePresentation(nullptr, &collection), KV::CInternalException);
}

// A block that claims a kind with no presentation.
class CKind15Block : public testkinds::CTestStaticKind {
public:
    explicit CKind15Block(ILayout* layout) : testkinds::CTestStaticKind(layout, BT_Frame) {}
    // The base is built as a frame; only this answer makes the kind unknown to the factory.
    int GetBlockType() const override { return 15; }
};

TEST_F(PresentationsFixture, AKindOf15OrMoreIsAnInternalErrorAndYieldsNoPresentation)
{
    CFormPresentations collection(page->GetBlocks(), &view);
    // The block is never put in the page's list, so the factory is called directly and the
    // collection does not meet it.
    KV::CPtr<CKind15Block> block(new CKind15Block(page));
    CBoxPresentation* made = nullptr;
    // The throw comes before the assignment, so made keeps its null.
    EXPECT_THROW(made = CreatePresentation(block.Ptr(), &collection), KV::CInternalException);
    EXPECT_EQ(made, nullptr);
    // The wrong class for a kind is refused before anything is built.
    IBlock* text = Add(BT_StaticText);
    EXPECT_THROW(CEntryFieldPresentation(&collection, text), KV::CInternalException);
}

TEST_F(PresentationsFixture, TheBlocksGroupPresentationDrawsNothingAndMayAlwaysBeResized)
{
    IBlock* first = Add(BT_StaticText, CRect(100, 100, 300, 200));
    IBlock* second = Add(BT_Frame, CRect(400, 100, 600, 200));
    KV::CArray<int> indexes;
    indexes.Add(0);
    indexes.Add(1);
    // GroupBlocks takes list indexes and answers the index of the new group. The members stay in
    // the list, which is why they still have presentations below.
    const int groupIndex = page->GetBlocks()->GroupBlocks(indexes);
    IBlock* group = page->GetBlocks()->GetAt(groupIndex);
    ASSERT_EQ(group->GetBlockType(), BT_BlocksGroup);

    CFormPresentations collection(page->GetBlocks(), &view);
    CBoxPresentation* presentation = collection.FindPresentation(group);
    ASSERT_NE(presentation, nullptr);
    EXPECT_EQ(typeid(*presentation), typeid(CBlocksGroupPresentation));
    EXPECT_TRUE(presentation->CanResizeHorizontally());
    EXPECT_TRUE(presentation->CanResizeVertically());

    // Drawn into a white picture, it leaves every pixel white.
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::white);
    HDC dc = WinQt::CreateDCOverDevice(&picture, 96, 96, DT_RASDISPLAY);
    presentation->DrawBackground(dc);
    presentation->Draw(dc, true);
    // The device context paints into the picture, so it is deleted before the pixels are read.
    DeleteDC(dc);
    EXPECT_EQ(picture.pixelColor(50, 50), QColor(Qt::white));

    // Its members are not selectable on their own: selecting one with
    // pass-to-parent selects the group.
    CBoxPresentation* member = collection.FindPresentation(first);
    ASSERT_NE(member, nullptr);
    EXPECT_FALSE(member->IsSelectable());
    EXPECT_FALSE(member->IsMovable());
    // The second argument decides about passing to the parent. With false the request on a member
    // has no effect; with true the group is selected and the member itself stays unselected.
    member->SetSelected(true, false);
    EXPECT_FALSE(member->IsSelected());
    member->SetSelected(true, true);
    EXPECT_FALSE(member->IsSelected());
    EXPECT_TRUE(presentation->IsSelected());
    // One entry only: the view hears of the group, and the refused request left no trace.
    ASSERT_EQ(view.selected.size(), 1U);
    EXPECT_EQ(view.selected[0], presentation);
    EXPECT_NE(collection.FindPresentation(second), nullptr);
}

TEST_F(PresentationsFixture, TheCollectionFollowsInsertRemoveAndReorder)
{
    CFormPresentations collection(page->GetBlocks(), &view);
    EXPECT_EQ(collection.GetCount(), 0);
    IBlocks* blocks = page->GetBlocks();
    // Checks both directions at each index: position to block, and block back to the same
    // presentation. A lookup left stale after a move would pass the first check and fail the
    // second.
    const auto inStep = [&] {
        ASSERT_EQ(collection.GetCount(), blocks->GetCount());
        for (int i = 0; i < blocks->GetCount(); ++i) {
            ASSERT_EQ(collection.GetAt(i)->GetBlock(), blocks->GetAt(i)) << i;
            ASSERT_EQ(collection.FindPresentation(blocks->GetAt(i)), collection.GetAt(i)) << i;
        }
    };
    IBlock* a = Add(BT_StaticText);
    EXPECT_EQ(collection.GetCount(), 1);
    Add(BT_Frame);
    IBlock* c = Add(BT_EntryField);
    inStep();

    KV::CArray<int> last;
    last.Add(0);
    // Moving index 0 to the end turns the order a, frame, c into frame, c, a. That is why the
    // deletion of index 1 below removes c.
    blocks->MoveBlocksToEnd(last);
    EXPECT_EQ(blocks->GetAt(2), a);
    inStep();

    blocks->DeleteAt(1);
    EXPECT_EQ(collection.FindPresentation(c), nullptr);
    inStep();

    // Takes back the last step, the deletion, so c needs a presentation again at its old place.
    Stack()->Undo();
    inStep();
    EXPECT_NE(collection.FindPresentation(c), nullptr);
}

TEST_F(PresentationsFixture, LabelsAreTheKindsTemplateAndRenumberAfterARemoval)
{
    Add(BT_StaticText);
    Add(BT_AlignRuler, CRect(0, 500, 2480, 501));
    Add(BT_Group, CRect(100, 800, 900, 1400));
    CFormPresentations collection(page->GetBlocks(), &view);
    // The expected text is taken from the message table, so the test does not depend on its
    // wording. Only the static text has a template here; the ruler and the group box show the bare
    // number.
    const std::string text = KV::MessageText("MSG_VM_BLOCK_NAME_TEMPLATE_STATICTEXT").ToUtf8();
    EXPECT_EQ(Labels(collection), "1 - " + text + "|2|3");
    EXPECT_EQ(collection.GetAt(2)->GetLabelNumber(), 3);

    page->GetBlocks()->DeleteAt(0);
    // The removal only marks the label as out of date. Labels then asks for the texts, and they
    // come out renumbered: the ruler goes from 2 to 1 and the group box from 3 to 2.
    EXPECT_FALSE(collection.GetAt(0)->IsLabelValid());
    EXPECT_EQ(Labels(collection), "1|2");
}

TEST_F(PresentationsFixture, TheHitTestTakesTheFirstRowBelowThePoint)
{
    IBlock* block = Add(BT_Frame, CRect(100, 100, 400, 200));
    CFormPresentations collection(page->GetBlocks(), &view);
    CBoxPresentation* presentation = collection.FindPresentation(block);
    // At one third, 18 page dots are 6 pixels on the screen. The tolerant test therefore reaches
    // from the right edge at 400 up to 417, and 418 is out.
    view.SetZoom(KV::rational(1, 3));
    EXPECT_EQ(presentation->GetHandleHalfSize(), KV::CSize(18, 18));
    // With false the test is exact: the left and top edges belong to the block, the right edge
    // does not.
    EXPECT_TRUE(presentation->HitTest(KV::CPoint(100, 100), false));
    EXPECT_FALSE(presentation->HitTest(KV::CPoint(400, 150), false));
    EXPECT_TRUE(presentation->HitTest(KV::CPoint(417, 150), true));
    EXPECT_FALSE(presentation->HitTest(KV::CPoint(418, 150), true));
}

TEST_F(PresentationsFixture, SelectionTravelsThroughTheBlocksStateToTheView)
{
    IBlock* block = Add(BT_Frame);
    CFormPresentations collection(page->GetBlocks(), &view);
    CBoxPresentation* presentation = collection.FindPresentation(block);
    presentation->SetSelected(true, false);
    EXPECT_TRUE(presentation->IsSelected());
    // The flag lives in the block's activity state, and the presentation's answer agrees with it.
    EXPECT_TRUE(KV::CheckCast<CShellBlock>(block)->GetActivityState().IsSelected());
    presentation->SetSelected(false, false);
    // Each change is reported once, in its own list.
    ASSERT_EQ(view.selected.size(), 1U);
    ASSERT_EQ(view.deselected.size(), 1U);
    EXPECT_EQ(view.deselected[0], presentation);
}

TEST_F(PresentationsFixture, TheProgramsRegistrationsLetAPageCreateGroupBoxesAndTables)
{
    // FormFixture registers what the program registers at start-up.
    IBlock* text = Add(BT_StaticText, CRect(200, 300, 400, 360));
    IBlock* group = Add(BT_Group, CRect(100, 200, 900, 900));
    ASSERT_EQ(group->GetBlockType(), BT_Group);
    IBlock* table = Add(BT_Table, CRect(100, 1000, 1500, 1500));
    EXPECT_GE(KV::CheckCast<CTableBlock>(table)->GetRowCount(), 1);
    page->LinkBlocksInsideGroups(page->GetBlocks(), 0, nullptr);
    // FindLink answers -1 when there is no link. The group box is the first end and the text the
    // second.
    EXPECT_NE(page->GetLinks().FindLink(group, text), -1) << "the group box took in the text inside it";
}

TEST_F(PresentationsFixture, OnAWindowTheLabelSitsAtTheOutlinesTopLeftAndChangesRepaint)
{
    view.window = layouttest::MakeWhiteWindow(300, 200);
    ShowWindow(view.window, SW_SHOW);
    // A quarter scale puts the block's corner at 100, 200 in page dots on pixel 25, 50, where the
    // label has to start.
    view.SetZoom(KV::rational(1, 4));
    CFormPresentations collection(page->GetBlocks(), &view);
    IBlock* block = Add(BT_Frame, CRect(100, 200, 500, 600));
    CBoxPresentation* presentation = collection.FindPresentation(block);
    ASSERT_NE(presentation, nullptr);
    EXPECT_FALSE(presentation->GetLabelText().IsEmpty());
    const CRect label = presentation->GetLabelRect();
    EXPECT_EQ(label.TopLeft(), KV::CPoint(25, 50));
    EXPECT_GT(label.Width(), 4);
    EXPECT_GT(label.Height(), 3);

    // The block moves: the outline copy follows and the view hears of it.
    block->MoveRegion(KV::CPoint(40, 0));
    // Only x shifts: 100 becomes 140 and 500 becomes 540.
    EXPECT_EQ(presentation->GetOutline().GetBoundingRect(), CRect(140, 200, 540, 600));
    ASSERT_FALSE(view.changed.empty());
    EXPECT_EQ(view.changed.back(), block);
    // Selected and invalidated first, so that the block is deleted while its presentation is
    // selected on a live window.
    presentation->SetSelected(true, false);
    presentation->Invalidate();
    page->GetBlocks()->DeleteAt(0);
    EXPECT_EQ(collection.GetCount(), 0);
    DestroyWindow(view.window);
}

TEST_F(PresentationsFixture, TheGridAnswersEachPresentationMeetingAnAreaOnce)
{
    for (int i = 0; i < 4; ++i) {
        Add(BT_Frame);
    }
    CFormPresentations collection(page->GetBlocks(), &view);
    CBoxPresentation* const left = collection.GetAt(0);
    CBoxPresentation* const wide = collection.GetAt(1);
    CBoxPresentation* const huge = collection.GetAt(2);
    CBoxPresentation* const distant = collection.GetAt(3);
    CPresentationGrid grid;
    // With cells of 256, an extent of 700 touches three columns and three rows. The huge rectangle
    // is 2,000,000 wide, which is more than 7,800 columns in a single row.
    grid.Reset(256);
    grid.Place(left, CRect(-300, -300, -10, -10)); // above and left of the page
    grid.Place(wide, CRect(0, 0, 700, 700));       // over nine cells
    grid.Place(huge, CRect(-1000000, 5000, 1000000, 5010));
    grid.Place(distant, CRect(1000, 1000, 1100, 1100));
    // Sorted because the test does not rely on the order Collect uses. Duplicates are kept, so a
    // presentation reported once per cell would make the lists differ.
    const auto found = [&](const CRect& area) {
        std::vector<CBoxPresentation*> out;
        grid.Collect(area, out);
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto set = [](std::vector<CBoxPresentation*> some) {
        std::sort(some.begin(), some.end());
        return some;
    };
    // Rectangles contain their left and top edges but not the right and bottom ones. The area from
    // -10 to 0 therefore misses left, which ends at -10, and also wide, which starts at 0.
    const struct {
        CRect area;
        std::vector<CBoxPresentation*> expected;
    } cases[] = {
        {CRect(-20, -20, 20, 20), {left, wide}},
        {CRect(-10, -10, 0, 0), {}},                 // the edges' far sides are outside
        {CRect(300, 300, 1050, 1050), {wide, distant}},  // wide once, though in many cells
        {CRect(-500000, 5005, -499999, 5006), {huge}},
        {CRect(-2000000, -2000000, 2000000, 2000000), {left, wide, huge, distant}},
        {CRect(800, 800, 800, 900), {}},             // an empty area
    };
    for (const auto& c : cases) {
        EXPECT_EQ(found(c.area), set(c.expected)) << c.area.left << ", " << c.area.top;
    }

    // Placing again moves a presentation: the last check finds nothing at the old place around
    // 1000.
    grid.Place(distant, CRect(-600, -600, -500, -500));
    grid.Remove(wide);
    // An empty rectangle takes the presentation out of the grid, just as Remove does.
    grid.Place(huge, CRect());
    EXPECT_FALSE(grid.IsPlaced(huge));
    EXPECT_EQ(found(CRect(-2000000, -2000000, 2000000, 2000000)), set({left, distant}));
    EXPECT_EQ(found(CRect(900, 900, 1200, 1200)), set({}));
}

} // namespace
