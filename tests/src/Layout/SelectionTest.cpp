// The page view's selection: hit testing, handles and outline pens of the
// presentations, the collection's selection and deletion services, the
// keyboard, and the delete, select-all, duplicate and undo commands.
#include "LayoutTestTools.h"

#include "Form/AlignRuler.h"
#include "Form/Blocks/ApplicationServices.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Form/BlockFactory.h"
#include "Form/BlocksLinks.h"
#include "Layout/BoxPageView.h"
#include "Layout/FormPresentations.h"
#include "Layout/FormatContext.h"
#include "Layout/Operations.h"
#include "wex/MessageMap.h"
#include "wex/Window.h"
#include "win/GdiQt.h"
#include "win/WinQtWindows.h"

#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using KV::CPoint;
using KV::CRect;
using KV::rational;

namespace {

// Runs a real page view in a window over the first page of a form and checks what can be hit,
// selected, drawn, deleted and duplicated. Input arrives as window messages, as calls of the
// view's command methods, or as a selection set on a presentation; results are read from the
// presentations, the block list, the links and the undo stack. The doubles register themselves
// when constructed and withdraw when destroyed, so their scope decides how long they answer. The
// view works at one to one unless a test changes it, so page dots and pixels are then the same
// numbers.
KV::CArray<IBlock*> Blocks(std::initializer_list<IBlock*> list)
{
    KV::CArray<IBlock*> blocks;
    for (IBlock* block : list) {
        blocks.Add(block);
    }
    return blocks;
}

// A view that shows the form's presentations, with a current presentation
// the test chooses and arrow keys it may answer.
class CSelectionView : public CBoxPageView {
public:
    void RebuildPresentations() override { SetPresentations(new CFormPresentations(GetLayout()->GetBlocks(), this)); }
    // The answer is compared afresh on each call, so a test changes the current presentation just
    // by assigning the pointer.
    bool IsPresentationSelected(CBoxPresentation* presentation) const override
    {
        return presentation == current;
    }
    // Answering true says the key was used, and the view then leaves its scroll position alone.
    // The count shows whether the view asked at all.
    bool OnArrowLeft(int, UINT) override
    {
        ++arrowsAsked;
        return arrowHandled;
    }
    CBoxPresentation* current = nullptr;
    bool arrowHandled = false;
    int arrowsAsked = 0;
};

// A tool that only says whether it returns to the default tool.
class CQuietTool : public CBoxEditorTool {
public:
    explicit CQuietTool(CBoxPageView* view) : CBoxEditorTool(view) {}
    bool IsEnabled() override { return true; }
    HCURSOR GetCursor() override { return nullptr; }
    void DrawFeedback(HDC) override {}
    void UpdateOperations(int, int, int) override {}
    // Both begin methods answer false, so this tool never takes up a click or a drag.
    bool BeginClick() override { return false; }
    bool BeginDrag() override { return false; }
    void DragTo(const CPoint&, int) override {}
    void CancelClick() override {}
    void CancelDrag() override {}
    void FinishClick() override {}
    void FinishDrag() override {}
    void Activate() override {}
    void Deactivate() override {}
};

// Answers the select-by-kind questions from a list, recording each.
class CAnswers : public ISelectionQuestions {
public:
    // The member is moved from the parameter of the same name, which hides it in the initializer
    // list.
    explicit CAnswers(std::vector<int> answers) : answers(std::move(answers)) { RegisterSelectionQuestions(this); }
    ~CAnswers() override { RegisterSelectionQuestions(nullptr); }
    // Answers are used up in order, and at() throws if more questions come than the test supplied.
    int AskSelectParentGroup() override { return answers.at(asked++); }
    std::vector<int> answers;
    std::size_t asked = 0;
};

// Records which drag operation a press on a selected block asked for.
class CDragRecorder : public IPresentationDragOperations {
public:
    CDragRecorder() { RegisterPresentationDragOperations(this); }
    ~CDragRecorder() override { RegisterPresentationDragOperations(nullptr); }
    // Like the two methods below, it leaves the out pointer as it was and notes only which kind of
    // operation was asked for.
    void CreateResizeOperation(CPageViewBase*, const TrackerHandle&, const CPoint&, int,
        std::unique_ptr<CDragOperation>&) override
    {
        asked.push_back("resize");
    }
    void CreatePartChangeOperation(CPageViewBase*, const CPoint&, int, std::unique_ptr<CDragOperation>&) override
    {
        asked.push_back("part");
    }
    void CreateMoveOperation(const CPoint&, CPageViewBase*, int, bool, int, std::unique_ptr<CDragOperation>&) override
    {
        asked.push_back("move");
    }
    std::vector<std::string> asked;
};

// The application as the block kinds reach it: the form's data model.
class CApplication : public IBlockKindsApplication {
public:
    explicit CApplication(CFormFile& form) : form(form) { RegisterBlockKindsApplication(this); }
    ~CApplication() override { RegisterBlockKindsApplication(nullptr); }
    CDocumentModel* GetDocumentModel() override { return form.GetDocumentModel(); }
    void RelayoutPresentation(IBlock*) override {}
    CFormFile& form;
};

struct SelectionFixture : formtest::FormFixture {
    SelectionFixture()
    {
        form.New();
        page = form.GetPage(0);
        // View and window are 1000 by 800, and the scrolling test derives its steps from these
        // numbers.
        parent.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1000, 800},
            nullptr, 0);
        view.Create(parent, RECT{0, 0, 1000, 800});
        // The tool has to be known under its id before that id can be made the default and
        // activated.
        view.AddTool(100, new CQuietTool(&view));
        view.SetDefaultTool(100);
        view.ActivateDefaultTool();
        view.SetLayout(page);
        view.SetZoomMode({CBoxPageView::ZM_OneToOne, 0});
    }

    IBlock* Add(int kind, const CRect& rect) { return AddBlock(0, kind, rect); }
    CBoxPresentation* P(const IBlock* block) const { return view.FindPresentation(block); }
    // The empty filter lets every presentation take part in the search.
    CBoxPresentation* HitAt(int x, int y) const { return view.FindPresentationAt({}, CPoint(x, y)); }
    int Count() const { return page->GetBlocks()->GetCount(); }
    // Grouping works on list indexes, so the blocks are looked up first and the answered index is
    // turned back into the group block.
    IBlock* Group(IBlock* a, IBlock* b)
    {
        KV::CArray<int> indexes;
        indexes.Add(KV::CheckCast<CShellBlocks>(page->GetBlocks())->IndexOf(a));
        indexes.Add(KV::CheckCast<CShellBlocks>(page->GetBlocks())->IndexOf(b));
        return page->GetBlocks()->GetAt(page->GetBlocks()->GroupBlocks(indexes));
    }
    QWidget* Widget() const { return WinQt::WidgetOf(view.GetSafeHwnd()); }

    // Declared before the view and its parent, so it is registered before the constructor body
    // makes the form and withdrawn only after both windows are destroyed.
    CApplication application{form};
    CFormLayout* page = nullptr;
    WEX::CWindow parent;
    CSelectionView view;
};

TEST_F(SelectionFixture, TheTopmostBlockWinsAndAnAlignRulerWinsOverBlocks)
{
    IBlock* ruler = Add(BT_AlignRuler, CRect(0, 500, 2480, 501));
    IBlock* lower = Add(BT_Frame, CRect(100, 100, 400, 600));
    IBlock* upper = Add(BT_Frame, CRect(300, 300, 600, 600));
    // The point lies in both frames, and the one later in the list wins.
    EXPECT_EQ(HitAt(350, 350), P(upper));
    EXPECT_EQ(HitAt(150, 150), P(lower));
    // At y 500 the point is inside both frames as well as on the ruler, which was added first and
    // would lose if list order alone decided.
    EXPECT_EQ(HitAt(350, 500), P(ruler)) << "the ruler comes first in the list but lies on top";
    EXPECT_EQ(HitAt(1000, 1000), nullptr);

    // A filter leaves the ruler out.
    const auto noRulers = [](CBoxPresentation* p) { return p->GetBlock()->GetBlockType() != BT_AlignRuler; };
    EXPECT_EQ(view.FindPresentationAt(noRulers, CPoint(350, 500)), P(upper));
}

TEST_F(SelectionFixture, TheHandleOfASelectedBlockWinsUnderAHigherBlock)
{
    IBlock* selected = Add(BT_Frame, CRect(100, 100, 400, 400));
    IBlock* higher = Add(BT_Frame, CRect(390, 0, 800, 800));
    // x 400 is the right edge of the first frame and so already outside it, while the other frame
    // starts at 390.
    EXPECT_EQ(HitAt(400, 250), P(higher));
    P(selected)->SetSelected(true, false);
    // Selecting the frame gives it a handle centred on this very point, and a handle of a selected
    // block is tried before the blocks above it.
    EXPECT_EQ(HitAt(400, 250), P(selected));
    EXPECT_EQ(HitAt(420, 250), P(higher)) << "beyond half a handle";
}

TEST_F(SelectionFixture, TheTolerantPassReaches18DotsAtZoomOneThird)
{
    view.ExchangeZoom(rational(1, 3));
    IBlock* block = Add(BT_Frame, CRect(300, 300, 600, 600));
    EXPECT_EQ(P(block)->GetHandleHalfSize(), KV::CSize(18, 18));
    // 300 less 18 is 282, the last dot that still counts; 281 is one too far.
    EXPECT_EQ(HitAt(282, 450), P(block));
    EXPECT_EQ(HitAt(281, 450), nullptr);
    // A point inside another block hits that block in the exact pass first.
    IBlock* neighbour = Add(BT_Frame, CRect(200, 300, 290, 600));
    // 285 is also within 18 dots of the first block, so only the order of the two passes gives the
    // neighbour.
    EXPECT_EQ(HitAt(285, 450), P(neighbour));
}

TEST_F(SelectionFixture, GroupsAreHitThroughTheirMembersAndCellsThemselves)
{
    IBlock* first = Add(BT_Frame, CRect(100, 100, 200, 200));
    IBlock* second = Add(BT_Frame, CRect(400, 400, 500, 500));
    IBlock* group = Group(first, second);
    ASSERT_EQ(group->GetBlockType(), BT_BlocksGroup);
    EXPECT_EQ(HitAt(150, 150), P(group)) << "a member gives its group";
    // The point 300, 300 lies between the two members, inside the group's bounds but in neither
    // member, so nothing is found there.
    EXPECT_EQ(HitAt(300, 300), nullptr) << "a blocks group is never hit itself";

    auto* table = KV::CheckCast<CTableBlock>(Add(BT_Table, CRect(1000, 1000, 1800, 1600)));
    IBlock* cell = Add(BT_Frame, CRect(1100, 1100, 1200, 1200));
    table->SetCellBlock(cell, 0, 0);
    ASSERT_EQ(cell->GetParentBlock(), table);
    // Read after the block has become a cell, so the test uses the place the table gives it and
    // not the rectangle it was added with.
    const CRect inCell = KV::CheckCast<CShellBlock>(cell)->GetBoundingRect();
    EXPECT_EQ(HitAt(inCell.CenterPoint().x, inCell.CenterPoint().y), P(cell));

    // Selecting a member with pass-to-parent selects the group.
    view.SelectBlocksOrParents(Blocks({second}));
    EXPECT_TRUE(P(group)->IsSelected());
    EXPECT_FALSE(P(second)->IsSelected());
}

TEST_F(SelectionFixture, HandlesOfASmallBlockAndOfALockedOne)
{
    CDragRecorder drags;
    IBlock* block = Add(BT_Frame, CRect(100, 100, 130, 114)); // 30 by 14 pixels at 1:1
    CBoxPresentation* presentation = P(block);
    KV::CArray<TrackerHandle> handles;
    presentation->GetTrackerHandles(handles);
    // Four corners and the middles of the top and bottom edges. A height of 14 pixels gets no
    // handles in the middle of the left and right edges.
    ASSERT_EQ(handles.Size(), 6);
    int corners = 0;
    for (int i = 0; i < 4; ++i) {
        corners += handles[i].kind == CBoxRegion::HC_MainDiagonalCorner ||
            handles[i].kind == CBoxRegion::HC_CrossDiagonalCorner;
    }
    EXPECT_EQ(corners, 4);
    // The middle of the edge: 100 + 30 / 2 = 115. Such a handle changes the height only.
    EXPECT_EQ(handles[4].point, CPoint(115, 100));
    EXPECT_EQ(handles[5].point, CPoint(115, 114));
    EXPECT_TRUE(handles[4].canResizeVertically);
    EXPECT_FALSE(handles[4].canResizeHorizontally);

    // Two dots off the handle's centre in both directions still finds it.
    const TrackerHandle top = presentation->FindHandleAt(CPoint(117, 102));
    EXPECT_EQ(top.kind, CBoxRegion::HC_HorizontalEdge);
    // A miss is answered by a handle of kind HC_Nothing, which callers can test for.
    EXPECT_EQ(presentation->FindHandleAt(CPoint(300, 300)).kind, CBoxRegion::HC_Nothing);

    presentation->SetSelected(true, false);
    std::unique_ptr<CDragOperation> out;
    // A corner asks for a resize, and the middle of the block, away from the handles, for a move.
    presentation->CreateDragOperationWhenSelected(CPoint(100, 100), 0, out);
    presentation->CreateDragOperationWhenSelected(CPoint(115, 107), 0, out);
    EXPECT_EQ(drags.asked, (std::vector<std::string>{"resize", "move"}));

    // On a locked page every handle is inactive (white) and no drag is offered.
    ASSERT_TRUE(page->AssignPageDefId(1));
    ASSERT_TRUE(block->IsLocked());
    KV::CArray<HandleMark> marks;
    presentation->GetHandles(marks);
    // Locking takes no handles away; it only makes them inactive.
    ASSERT_EQ(marks.Size(), 6);
    for (const HandleMark& mark : marks) {
        EXPECT_FALSE(mark.active);
    }
    // Empties the record, so that what is checked below comes from the locked page alone.
    drags.asked.clear();
    presentation->CreateDragOperationWhenSelected(CPoint(100, 100), 0, out);
    presentation->CreateDragOperationWhenSelected(CPoint(115, 107), 0, out);
    EXPECT_TRUE(drags.asked.empty());
}

TEST_F(SelectionFixture, TheOutlinePenTable)
{
    IBlock* plain = Add(BT_Frame, CRect(100, 100, 200, 200));
    IBlock* member = Add(BT_Frame, CRect(300, 100, 400, 200));
    IBlock* other = Add(BT_Frame, CRect(500, 100, 600, 200));
    IBlock* group = Group(member, other);
    using namespace PresentationColors;
    const auto pen = [&](IBlock* block) { return P(block)->GetOutlinePen(); };

    // The states are added one after another to the same blocks, so each check also shows which
    // state wins over the ones set before it.
    EXPECT_EQ(pen(plain).colour, Grey);
    EXPECT_EQ(pen(plain).style, PS_DOT);
    EXPECT_EQ(pen(member).colour, White) << "a member of an unselected group";
    P(plain)->SetSelected(true, false);
    EXPECT_EQ(pen(plain).colour, Cyan);
    // Being current only matters on top of being selected: the frame was cyan a moment ago and is
    // green now.
    view.current = P(plain);
    EXPECT_EQ(pen(plain).colour, Green);
    EXPECT_EQ(P(plain)->GetHandleFillColor(), Green);
    // The current presentation is still the plain frame, so the group is selected but not current,
    // and its member takes cyan from it.
    P(group)->SetSelected(true, false);
    EXPECT_EQ(pen(member).colour, Cyan) << "the group's colour";
    view.current = P(group);
    EXPECT_EQ(pen(member).colour, Green);

    // The frame is still selected, and red for the overflow goes before the selection colour.
    P(plain)->SetContentOverflow(true);
    EXPECT_EQ(pen(plain).colour, Red);
    EXPECT_EQ(pen(plain).style, PS_DOT);
    // Cleared before marking, because both states are red and only the pen style tells them apart.
    P(plain)->SetContentOverflow(false);
    plain->SetMarked(true);
    EXPECT_EQ(pen(plain).colour, Red);
    EXPECT_EQ(pen(plain).style, PS_SOLID);
}

struct CNoGrid : IPageViewSettingsSource {
    CNoGrid() { RegisterPageViewSettings(this); }
    ~CNoGrid() override { RegisterPageViewSettings(nullptr); }
    CPageViewSettings GetPageViewSettings() const override
    {
        // All other settings keep their defaults. Only the grid goes, so that its pixels cannot
        // enter the colour counts.
        CPageViewSettings values;
        values.isGridVisible = false;
        return values;
    }
};

// Paints the page into a picture filled with magenta, a colour the checks do not look for, so an
// area left unpainted cannot pass for white paper or for an outline.
QImage Painted(CBoxPageView& view, bool printing)
{
    QImage image(1000, 800, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    HDC dc = WinQt::CreateDCOverDevice(&image, 96, 96, DT_RASDISPLAY);
    view.DrawPage(dc, printing, false, rational(1));
    ::DeleteDC(dc);
    return image;
}

TEST_F(SelectionFixture, OutlinesAndHandlesAreDrawnOverTheBlocksButNotPrinted)
{
    CNoGrid noGrid;
    IBlock* text = Add(BT_StaticText, CRect(100, 100, 300, 200));
    IBlock* other = Add(BT_StaticText, CRect(400, 100, 600, 200));
    P(text)->SetSelected(true, false);
    view.current = P(text);
    // Counts the pixels of one colour in row y, from the first x up to but not including the last.
    const auto count = [](const QImage& image, int y, int from, int to, QRgb colour) {
        int found = 0;
        for (int x = from; x < to; ++x) {
            found += image.pixel(x, y) == colour;
        }
        return found;
    };
    const QRgb green = qRgb(0, 255, 0);
    formtest::CWarnings shown;
    const QImage screen = Painted(view, false);
    view.ShowPendingWarnings();
    EXPECT_EQ(screen.pixel(99, 99), green) << "the corner handle of the current block";
    EXPECT_EQ(screen.pixel(96, 96), qRgb(0, 0, 0)) << "its border";
    // x 110 to 190 lies between the corner handle at 100 and the middle handle at 200, so green
    // found here belongs to the outline. The limit of 10 in 80 pixels allows for the gaps between
    // the dots.
    EXPECT_GT(count(screen, 100, 110, 190, green), 10) << "a dotted outline in the current colour";
    EXPECT_GT(count(screen, 100, 410, 590, qRgb(92, 92, 92)), 10) << "an unselected block's grey outline";
    // The same offset from the corner as the green pixel above: 400 less 1 and 100 less 1.
    EXPECT_EQ(screen.pixel(399, 99), qRgb(255, 255, 255)) << "no handles on an unselected block";
    EXPECT_FALSE(P(other)->IsSelected());

    const QImage printed = Painted(view, true);
    // The row from 90 to 600 crosses the top edges of both blocks, so neither outline nor handles
    // are left in print.
    EXPECT_EQ(count(printed, 100, 90, 600, green), 0);
    EXPECT_EQ(count(printed, 100, 90, 600, qRgb(92, 92, 92)), 0);
}

TEST_F(SelectionFixture, ABlockLinkedToTheSelectedAlignRulerIsOutlinedInTheRulersColour)
{
    IBlock* block = Add(BT_Frame, CRect(100, 500, 300, 700));
    IBlock* ruler = Add(BT_AlignRuler, CRect(0, 500, 2480, 501));
    // The link names the ruler first and the block second. The block's top edge at 500 is the
    // ruler's own line.
    page->GetLinks().AddLink(KV::CheckCast<CBaseBlock>(ruler), KV::CheckCast<CBaseBlock>(block));
    EXPECT_FALSE(P(block)->IsLinkedToSelectedAlignRuler());
    view.SelectSinglePresentation(P(ruler));
    EXPECT_TRUE(view.IsAlignRulerSelected());
    EXPECT_EQ(P(block)->GetOutlinePen().colour, RGB(190, 80, 50));
    EXPECT_EQ(P(block)->GetOutlinePen().style, PS_SOLID);
    // Its top-edge handle lies on the ruler.
    P(block)->SetSelected(true, false);
    KV::CArray<HandleMark> marks;
    P(block)->GetHandles(marks);
    int onRuler = 0;
    for (const HandleMark& mark : marks) {
        onRuler += mark.onAlignRuler;
    }
    // The corner handles are at y 500 too, yet only the one in the middle of the top edge counts.
    EXPECT_EQ(onRuler, 1);
}

TEST_F(SelectionFixture, SelectAllNeverSelectsAlignRulersAndTheSettersKeepOne)
{
    IBlock* ruler = Add(BT_AlignRuler, CRect(0, 500, 2480, 501));
    IBlock* second = Add(BT_AlignRuler, CRect(0, 900, 2480, 901));
    IBlock* frame = Add(BT_Frame, CRect(100, 100, 200, 200));
    // Sent as a command message, so the message map is tested along with the selection.
    view.SendMessageW(WM_COMMAND, 57642);
    EXPECT_TRUE(P(frame)->IsSelected());
    EXPECT_FALSE(P(ruler)->IsSelected());
    EXPECT_EQ(view.GetSelectedCount(), 1);

    // The list is taken in order: the first ruler gets in, the second is passed over, and the
    // frame after it is still selected.
    view.SetSelectedBlocks(Blocks({ruler, second, frame}));
    EXPECT_TRUE(P(ruler)->IsSelected());
    EXPECT_FALSE(P(second)->IsSelected()) << "at most one align ruler";
    EXPECT_EQ(view.GetFirstSelectedPresentation(), P(ruler));
    view.ClearSelection();
    EXPECT_FALSE(view.HasSelection(true));
    // Asking for the first selected presentation of an empty selection throws instead of answering
    // null, so callers need HasSelection first.
    EXPECT_THROW(view.GetFirstSelectedPresentation(), KV::CInternalException);
}

TEST_F(SelectionFixture, TheCollectionFollowsTheBlockListAndCtrlKeepsTheTool)
{
    view.AddTool(101, new CQuietTool(&view));
    IBlock* a = Add(BT_Frame, CRect(100, 100, 200, 200));
    IBlock* b = Add(BT_Frame, CRect(300, 100, 400, 200));
    IBlock* c = Add(BT_Frame, CRect(500, 100, 600, 200));
    KV::CArray<int> first;
    first.Add(0);
    // The order a, b, c becomes b, c, a; once b is deleted, c and a are left.
    page->GetBlocks()->MoveBlocksToEnd(first);
    CBoxPresentations* collection = view.GetPresentations();
    ASSERT_EQ(collection->GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(collection->GetAt(i)->GetBlock(), page->GetBlocks()->GetAt(i)) << i;
    }
    EXPECT_EQ(collection->GetAt(2)->GetBlock(), a);
    EXPECT_EQ(collection->IndexOf(P(a)), 2);
    page->GetBlocks()->DeleteAt(KV::CheckCast<CShellBlocks>(page->GetBlocks())->IndexOf(b));
    // A block that has left the page has no presentation, and looking it up answers null.
    EXPECT_EQ(P(b), nullptr);
    EXPECT_EQ(collection->GetCount(), 2);
    EXPECT_EQ(collection->GetAt(0)->GetBlock(), c);

    // A tool that asks for it gives way to the default tool after an insertion,
    // unless Ctrl is held.
    view.SelectTool(101);
    QTest::keyPress(Widget(), Qt::Key_Control, Qt::ControlModifier);
    // The choice of tool depends on this key state, so it is asserted before the insertion that
    // relies on it.
    ASSERT_LT(::GetKeyState(VK_CONTROL), 0);
    Add(BT_Frame, CRect(700, 100, 800, 200));
    EXPECT_EQ(view.GetCurrentToolId(), 101);
    QTest::keyRelease(Widget(), Qt::Key_Control, Qt::NoModifier);
    ASSERT_GE(::GetKeyState(VK_CONTROL), 0);
    Add(BT_Frame, CRect(900, 100, 1000, 200));
    EXPECT_EQ(view.GetCurrentToolId(), 100);
}

TEST_F(SelectionFixture, SelectByKindAsksPerGroupAndNoSkipsOnlyThatGroup)
{
    IBlock* firstGroup = Group(Add(BT_Frame, CRect(100, 100, 200, 200)), Add(BT_Frame, CRect(300, 100, 400, 200)));
    IBlock* secondGroup =
        Group(Add(BT_Frame, CRect(100, 500, 200, 600)), Add(BT_Frame, CRect(300, 500, 400, 600)));
    IBlock* plain = Add(BT_Frame, CRect(100, 900, 200, 1000));
    IBlock* text = Add(BT_StaticText, CRect(300, 900, 400, 1000));
    const std::uint32_t frames = GetBlockKindMask(BT_Frame);
    {
        // The first group is accepted and the second declined. The count of 2 is the first group
        // plus the plain frame; the static text does not match the mask and raises no question.
        // The scope ends this double before the next one registers, because its destructor clears
        // the registration.
        CAnswers answers({IDYES, IDNO});
        EXPECT_EQ(view.GetPresentations()->SelectByKindMask(frames), 2);
        EXPECT_EQ(answers.asked, 2u);
    }
    EXPECT_TRUE(P(firstGroup)->IsSelected());
    EXPECT_FALSE(P(secondGroup)->IsSelected());
    EXPECT_TRUE(P(plain)->IsSelected());
    EXPECT_FALSE(P(text)->IsSelected());
    {
        CAnswers answers({IDCANCEL});
        // Cancel ends the whole command: no second question is asked, and the two presentations
        // selected before are deselected as well.
        EXPECT_EQ(view.GetPresentations()->SelectByKindMask(frames), 0);
        EXPECT_EQ(answers.asked, 1u);
    }
    EXPECT_EQ(view.GetSelectedCount(), 0);
}

TEST_F(SelectionFixture, DeletingACellEmptiesItAndATableGoesWholeAndOneUndoRestores)
{
    auto* table = KV::CheckCast<CTableBlock>(Add(BT_Table, CRect(1000, 1000, 1800, 1600)));
    IBlock* cell = Add(BT_Frame, CRect(1100, 1100, 1200, 1200));
    table->SetCellBlock(cell, 0, 0);
    IBlock* loose = Add(BT_Frame, CRect(100, 100, 200, 200));
    const int before = Count();

    // Only the cell is selected, not its table, so the table stays and merely loses the content of
    // 0, 0.
    view.SetSelectedBlocks(Blocks({cell, loose}));
    view.SendMessageW(WM_COMMAND, 57632);
    EXPECT_EQ(P(loose), nullptr);
    EXPECT_EQ(P(cell), nullptr);
    ASSERT_NE(P(table), nullptr);
    EXPECT_EQ(table->GetCellBlock(0, 0), nullptr);
    EXPECT_EQ(Count(), before - 2);

    // One undo brings both back; the blocks put back are not selected.
    view.OnEditUndo();
    EXPECT_EQ(Count(), before);
    // The very same block object returns, to its place in the table.
    EXPECT_EQ(table->GetCellBlock(0, 0), cell);
    EXPECT_FALSE(P(loose)->IsSelected());
    EXPECT_FALSE(P(cell)->IsSelected());

    // A selected table goes as a whole, its selected cell with it.
    view.SetSelectedBlocks(Blocks({table, cell}));
    view.OnEditClear();
    EXPECT_EQ(P(table), nullptr);
    EXPECT_NE(P(loose), nullptr);
    view.OnEditUndo();
    EXPECT_EQ(Count(), before);

    // Undo of a plain delete selects nothing.
    view.SelectSinglePresentation(P(loose));
    view.OnEditClear();
    view.OnEditUndo();
    EXPECT_EQ(Count(), before);
    EXPECT_EQ(view.GetSelectedCount(), 0);
}

TEST_F(SelectionFixture, UndoOfAMoveSelectsTheMovedBlocks)
{
    IBlock* moved = Add(BT_Frame, CRect(100, 100, 200, 200));
    IBlock* still = Add(BT_Frame, CRect(300, 100, 400, 200));
    {
        // The guard closes the undo group at the end of this scope, so the move is a finished step
        // before the undo.
        CUndoGroupGuard group(Stack());
        moved->MoveRegion(CPoint(50, 0));
    }
    // Selecting the other frame first shows that the undo replaces the selection and does not just
    // keep it.
    view.SelectSinglePresentation(P(still));
    view.OnEditUndo();
    EXPECT_TRUE(P(moved)->IsSelected());
    EXPECT_FALSE(P(still)->IsSelected());
    EXPECT_EQ(P(moved)->GetOutline().GetBoundingRect(), CRect(100, 100, 200, 200));
    view.OnEditRedo();
    EXPECT_TRUE(P(moved)->IsSelected());
}

TEST_F(SelectionFixture, ACopyNearThePageCornerStaysInsideAndOneUndoRemovesEveryCopy)
{
    // 2 mm (24 dots at 300 dpi) from the bottom-right corner.
    const KV::CSize size = page->GetSize();
    // 200 by 100 dots, with 24 dots left to each edge. The usual offset of 94 would push the copy
    // 70 dots off the page, so it has to be moved back in without being made smaller.
    IBlock* corner = Add(BT_Frame, CRect(size.cx - 224, size.cy - 124, size.cx - 24, size.cy - 24));
    IBlock* other = Add(BT_Frame, CRect(100, 100, 300, 200));
    const int before = Count();
    view.SetSelectedBlocks(Blocks({corner, other}));
    view.OnCommand40150();
    ASSERT_EQ(Count(), before + 2);
    KV::CArray<CBoxPresentation*> copies;
    // The copies are what is selected after the command, in the order of their sources.
    view.GetSelectedPresentations(copies, false);
    ASSERT_EQ(copies.Size(), 2);
    const CRect cornerCopy = copies[0]->GetOutline().GetBoundingRect();
    EXPECT_EQ(cornerCopy.Width(), 200);
    EXPECT_EQ(cornerCopy.Height(), 100);
    EXPECT_LE(cornerCopy.right, size.cx);
    EXPECT_LE(cornerCopy.bottom, size.cy);
    // 8 / 25.4 * 300 is 94.5, cut to 94, so 100 becomes 194 and 300 becomes 394.
    EXPECT_EQ(copies[1]->GetOutline().GetBoundingRect(), CRect(194, 194, 394, 294)) << "8 mm is 94 dots";

    view.OnEditUndo();
    // Both copies go in one step.
    EXPECT_EQ(Count(), before);
}

TEST_F(SelectionFixture, DuplicatesGetNewFieldsAndMirrorLinksAndCaptions)
{
    // A bound block has a field in the document model, and the copy must get a field of its own
    // instead of sharing this one.
    IBlock* field = AddBoundBlock(0, BT_EntryField, CRect(500, 100, 900, 200));
    IBlock* caption = Add(BT_StaticText, CRect(100, 100, 400, 200));
    page->GetLinks().AddLink(KV::CheckCast<CBaseBlock>(caption), KV::CheckCast<CBaseBlock>(field));
    const KV::CUnicodeString oldUid = KV::CheckCast<CShellBlock>(field)->GetFieldUid();
    const int links = page->GetLinks().GetCount();

    view.SetSelectedBlocks(Blocks({field, caption}));
    view.OnCommand40150();
    KV::CArray<CBoxPresentation*> copies;
    view.GetSelectedPresentations(copies, false);
    ASSERT_EQ(copies.Size(), 2);
    IBlock* fieldCopy = copies[0]->GetBlock();
    IBlock* captionCopy = copies[1]->GetBlock();
    const KV::CUnicodeString newUid = KV::CheckCast<CShellBlock>(fieldCopy)->GetFieldUid();
    EXPECT_FALSE(newUid.IsEmpty());
    EXPECT_NE(newUid, oldUid);
    EXPECT_EQ(KV::CheckCast<CShellBlock>(field)->GetFieldUid(), oldUid);
    ASSERT_NE(form.GetDocumentModel()->FindById(newUid), nullptr);
    // Exactly one more link, and the next check places it between the two copies. A copy linked to
    // an original would fail one of the two checks.
    EXPECT_EQ(page->GetLinks().GetCount(), links + 1);
    EXPECT_GE(page->GetLinks().FindLink(captionCopy, fieldCopy), 0);
    // The copied caption takes the name of the new field, not the text of the caption it was
    // copied from.
    EXPECT_EQ(KV::CheckCast<CStaticTextBlock>(captionCopy)->GetText(), form.GetDocumentModel()->FindById(newUid)->GetName());

    view.OnEditUndo();
    EXPECT_EQ(form.GetDocumentModel()->FindById(newUid), nullptr) << "the copied field goes with the copies";
    EXPECT_EQ(page->GetLinks().GetCount(), links);
}

TEST_F(SelectionFixture, ADuplicatedGroupLinksItsMembersCopiesAmongThemselves)
{
    IBlock* field = AddBoundBlock(0, BT_EntryField, CRect(500, 100, 900, 200));
    IBlock* caption = Add(BT_StaticText, CRect(100, 100, 400, 200));
    page->GetLinks().AddLink(KV::CheckCast<CBaseBlock>(caption), KV::CheckCast<CBaseBlock>(field));
    IBlock* group = Group(field, caption);
    const int links = page->GetLinks().GetCount();
    view.SelectSinglePresentation(P(group));
    view.OnCommand40150();
    KV::CArray<CBoxPresentation*> copies;
    view.GetSelectedPresentations(copies, false);
    ASSERT_EQ(copies.Size(), 1);
    auto* copy = KV::CheckCast<IBlocksGroup>(copies[0]->GetBlock());
    ASSERT_EQ(copy->GetMemberCount(), 2);
    // The order of members in the copied group is not relied on; the kind tells the field from the
    // caption.
    IBlock* fieldCopy = copy->GetMember(0)->GetBlockType() == BT_EntryField ? copy->GetMember(0) : copy->GetMember(1);
    IBlock* captionCopy = fieldCopy == copy->GetMember(0) ? copy->GetMember(1) : copy->GetMember(0);
    EXPECT_EQ(page->GetLinks().GetCount(), links + 1);
    // Only the group was selected, so this link has to be found by way of its members.
    EXPECT_GE(page->GetLinks().FindLink(captionCopy, fieldCopy), 0);
    const KV::CUnicodeString newUid = KV::CheckCast<CShellBlock>(fieldCopy)->GetFieldUid();
    EXPECT_NE(newUid, KV::CheckCast<CShellBlock>(field)->GetFieldUid());
    CDocModelNode* node = form.GetDocumentModel()->FindById(newUid);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(KV::CheckCast<CStaticTextBlock>(captionCopy)->GetText(), node->GetName());
    // The group spans 100 to 900 by 100 to 200, and the copy lies 94 dots further on both axes.
    EXPECT_EQ(copies[0]->GetOutline().GetBoundingRect(), CRect(194, 194, 994, 294));
}

// A frame whose region setter fails once a countdown runs out, as a copy that
// fails part-way.
class CFailingFrame : public CFrameBlock {
public:
    using CFrameBlock::CFrameBlock;
    // Static, because the copies are made inside the duplicate command, where a test has no object
    // to set it on. Zero switches the failure off.
    static int countdown;
    void SetRegionRect(const CRect& rect) override
    {
        // The test for zero comes first, so an idle countdown is never decremented. Set to 1, it
        // drops to 0 on the next call, which fails; later calls work normally again.
        if (countdown > 0 && --countdown == 0) {
            KV::GenerateCheck(KV::CError("ERR_BAD_ARCHIVE"));
        }
        CFrameBlock::SetRegionRect(rect);
    }
};
int CFailingFrame::countdown = 0;

// Has the signature the block kind registry expects, so it can stand in for the creator of frames.
KV::CPtr<CShellBlock> createFailingFrame(ILayout* layout)
{
    return KV::CPtr<CShellBlock>(new CFailingFrame(layout));
}

TEST_F(SelectionFixture, ADuplicateThatFailsPartWayLeavesNothingBehind)
{
    // Registering answers the creator used before, which is put back below so that other tests get
    // ordinary frames. It comes before the sources are added, and the copies of frames are made by
    // the same creator.
    const TCreateBlockFunction frames = RegisterBlockKind(BT_Frame, &createFailingFrame);
    KV::CArray<IBlock*> sources;
    // The entry field is first and its copy does not use the failing class. One block and its
    // field are therefore already copied when the first frame's copy fails, which gives the
    // command something to take back.
    sources.Add(AddBoundBlock(0, BT_EntryField, CRect(100, 100, 300, 200)));
    for (int i = 1; i < 3; ++i) {
        sources.Add(Add(BT_Frame, CRect(100 + 300 * i, 100, 300 + 300 * i, 200)));
    }
    const int before = Count();
    const int fields = form.GetDocumentModel()->GetChildren()->GetCount();
    // Remembered to show that the failed command leaves no undo step.
    const int state = Stack()->GetTopState();
    view.SetSelectedBlocks(sources);

    CFailingFrame::countdown = 1; // the second copy's region fails
    EXPECT_EQ(formtest::ErrorOf([&] { view.OnCommand40150(); }), "ERR_BAD_ARCHIVE");
    // Reset before anything else, so that a countdown which did not run out cannot upset a later
    // frame.
    CFailingFrame::countdown = 0;
    RegisterBlockKind(BT_Frame, frames);

    EXPECT_EQ(Count(), before);
    // The presentations must have followed the rollback too, not just the block list.
    EXPECT_EQ(view.GetPresentations()->GetCount(), before);
    EXPECT_EQ(form.GetDocumentModel()->GetChildren()->GetCount(), fields);
    EXPECT_EQ(Stack()->GetTopState(), state);
    // The half-made copies were rolled back, and they must not be on offer as a redo.
    EXPECT_FALSE(Stack()->CanRedo());
}

TEST_F(SelectionFixture, PageDownStopsAtThePagesEndAndCtrlLeftAlwaysScrolls)
{
    const KV::CSize size = page->GetSize(); // 2480 by 3507 pixels at 1:1
    // The page is 3507 high and the window 800, so scrolling ends at 2707. From 2500 less than a
    // windowful is left, and the second Page Down changes nothing.
    view.SetWindowScrollPosition(CPoint(0, 2500));
    view.SendMessageW(WM_KEYDOWN, VK_NEXT);
    EXPECT_EQ(view.GetScrollPosition().y, size.cy - 800);
    view.SendMessageW(WM_KEYDOWN, VK_NEXT);
    EXPECT_EQ(view.GetScrollPosition().y, size.cy - 800);
    view.SendMessageW(WM_KEYDOWN, VK_HOME);
    // Home returns to the left edge and keeps the vertical position.
    EXPECT_EQ(view.GetScrollPosition(), CPoint(0, size.cy - 800));

    view.SetWindowScrollPosition(CPoint(500, 0));
    view.arrowHandled = true;
    view.SendMessageW(WM_KEYDOWN, VK_LEFT);
    EXPECT_EQ(view.arrowsAsked, 1);
    EXPECT_EQ(view.GetScrollPosition().x, 500) << "the view moved the selection instead";
    view.SendMessageW(WM_KEYUP, VK_LEFT);
    QTest::keyPress(Widget(), Qt::Key_Control, Qt::ControlModifier);
    view.SendMessageW(WM_KEYDOWN, VK_LEFT);
    // Still 1: with Ctrl held, the view does not offer the key to OnArrowLeft although it would be
    // accepted, and scrolls straight away.
    EXPECT_EQ(view.arrowsAsked, 1);
    EXPECT_EQ(view.GetScrollPosition().x, 450) << "one twentieth of 1000 pixels";
    view.SendMessageW(WM_KEYUP, VK_LEFT);
    QTest::keyRelease(Widget(), Qt::Key_Control, Qt::NoModifier);
}

TEST_F(SelectionFixture, TheRightButtonSelectsWhatItHits)
{
    IBlock* a = Add(BT_Frame, CRect(100, 100, 200, 200));
    IBlock* b = Add(BT_Frame, CRect(300, 100, 400, 200));
    view.SetSelectedBlocks(Blocks({a, b}));
    // At one to one and unscrolled, client pixels are page dots, so this point is inside the first
    // frame.
    view.SendMessageW(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(150, 150));
    EXPECT_EQ(view.GetSelectedCount(), 2) << "a selected block keeps the selection";
    view.ClearSelection();
    P(a)->SetSelected(true, false);
    view.SendMessageW(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(350, 150));
    // An unselected block replaces the selection instead of joining it.
    EXPECT_FALSE(P(a)->IsSelected());
    EXPECT_TRUE(P(b)->IsSelected());
    view.SendMessageW(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(900, 900));
    // A press on empty paper clears the selection.
    EXPECT_EQ(view.GetSelectedCount(), 0);
}

} // namespace
