// The editing view's zoom, preview and page commands, the properties window
// and the toolbars, offscreen on the real main frame.
#include "SettingsFixture.h"
#include "ShellTestDoubles.h"
#include "WidgetTest.h"

#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/BlockTextDrawer.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormDocumentServices.h"
#include "Frame/ContainerView.h"
#include "Frame/FormCheckService.h"
#include "Frame/MainSplitter.h"
#include "Frame/MainFrame.h"
#include "Frame/PageDialogs.h"
#include "Frame/PropertiesWindow.h"
#include "Frame/RegisteredMessages.h"
#include "Frame/SettingsShell.h"
#include "Frame/StandardToolbar.h"
#include "Frame/Toolbars.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Layout/BoxPresentation.h"
#include "Rules/RulesSupport.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "wex/Menu.h"
#include "wex/ReBar.h"
#include "win/WinControls.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

using KV::CUnicodeString;

namespace {

// Like the fixture of the view tests, but with the document attached to the frame before the
// window is created, and with commands and state queries sent through the frame. The tests
// therefore cover the routing from the frame to the view, the document and the bars as well.
class ShellZoom : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        RegisterUndoStackClass();
        RegisterBlockKinds();
        RegisterTextEngineDrawer();
        RegisterRulesLibrary();
        RegisterFormDocumentServices();
        RegisterShellPageViewSettings();
        GetShellSettings()->MainFrame.FrameRect = KV::CRect(0, 0, 1000, 800);
        // Each test starts at 100 percent with small buttons, whatever the settings held. The zoom
        // and toolbar tests count their steps from there.
        GetShellSettings()->ScaleType = 0;
        GetShellSettings()->Scale = 100;
        GetShellSettings()->MainFrame.LargeToolButtons = false;
        doc = std::make_unique<CVelmoraDoc>();
        frame = std::make_unique<CMainFrame>();
        doc->AttachFrame(*frame);
        ASSERT_TRUE(frame->Create());
        frame->ShowWindow(SW_SHOWNORMAL);
        doc->NewForm();
        doc->ResetUndo();
        ProcessEvents();
    }
    void TearDown() override
    {
        // A test registers a dialogs object that lives on its own stack. The pointer to it is
        // dropped before the form and frame are taken down.
        RegisterPageDialogs(nullptr);
        if (doc->IsFormOpen()) {
            doc->CloseForm();
        }
        frame.reset();
        doc.reset();
        SettingsFixture::TearDown();
    }
    CVelmoraView* View() const { return frame->GetView(); }
    CFormLayout* Page() const { return doc->GetForm().GetPage(doc->GetCurrentPageIndex()); }
    // Returns the whole record, so a caller can read the enabled or the checked state that the
    // handler left in it. An id that nobody handles fails the check here.
    CShellTestCommandUI Update(UINT id)
    {
        CShellTestCommandUI ui(id, true, 0);
        EXPECT_TRUE(frame->OnCmdMsg(id, WEX::CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
        return ui;
    }
    // Sends the command as a menu would, with zero in the high word. SendMessage returns after the
    // handler has run, so the result can be checked on the next line.
    void Command(UINT id) { frame->SendMessageW(WM_COMMAND, MAKEWPARAM(id, 0), 0); }

    CShellTestMessages messages;
    std::unique_ptr<CVelmoraDoc> doc;
    std::unique_ptr<CMainFrame> frame;
};

// ----- Zoom -----------------------------------------------------------------------------------

TEST_F(ShellZoom, TheScaleListHasItsNineEntriesInOrder)
{
    CScaleList list;
    // The frame fills the caller's list through the pointer in WPARAM. That works because the
    // message is sent and not posted, so the local list is still there.
    EXPECT_EQ(frame->SendMessageW(WM_GETSCALELIST, reinterpret_cast<WPARAM>(&list), 0), 0);
    // Each pair is a kind and its percentage. The zero in the last four rows is a filler: those
    // kinds are not percentages and the loop does not compare it.
    const int expected[9][2] = {{0, 200}, {0, 150}, {0, 100}, {0, 75}, {0, 50}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    ASSERT_EQ(list.Size(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(list[i].kind, expected[i][0]) << i;
        if (list[i].kind == CScale::Percent) {
            EXPECT_EQ(list[i].percent, expected[i][1]) << i;
        }
    }
}

TEST_F(ShellZoom, TypedScalesReachTheViewClampedAndTheSettingsKeepThem)
{
    auto* standard = dynamic_cast<CStandardToolbar*>(frame->GetMainBars().GetGroup(0).GetSmallToolbar());
    ASSERT_NE(standard, nullptr);
    CScaleComboBox& box = standard->GetScaleCombo();
    ASSERT_TRUE(box.IsWindow());
    // The percent sign is optional in what is typed, as the two texts show. The value goes to the
    // view and into the settings, which later pages and runs start from.
    box.ApplyText(u"250%");
    EXPECT_EQ(View()->GetZoomMode(), CBoxPageView::ZM_Percent);
    EXPECT_EQ(View()->GetZoomPercent(), 250);
    EXPECT_EQ(GetShellSettings()->ScaleType, 0);
    EXPECT_EQ(GetShellSettings()->Scale, 250);
    // 5000 is sent as 1000, which the view keeps within its own maximum.
    box.ApplyText(u"5000");
    // A limit of 1000 percent is ten times the base scale. ClampZoom is applied to the expected
    // value too, so the check holds whatever maximum the view has.
    EXPECT_EQ(View()->GetViewZoom(), View()->ClampZoom(View()->GetBaseScale() * 10));
    // Another page opens at the kept zoom.
    doc->AddPages(1);
    doc->SelectPage(1, false);
    EXPECT_EQ(View()->GetViewZoom(), View()->ClampZoom(View()->GetBaseScale() * 10));
}

TEST_F(ShellZoom, CtrlWheelDoublesTheZoomAndTheStepCommandsFollowTheLimits)
{
    View()->SetZoomMode(CBoxPageView::CZoomModeValue{CBoxPageView::ZM_FitPage, 0});
    View()->SetZoomMode(CBoxPageView::CZoomModeValue{CBoxPageView::ZM_Percent, 100});
    // Each notch with Ctrl held doubles the zoom, 100 to 200 to 400, and a notch the other way
    // halves it again.
    for (int i = 0; i < 2; ++i) {
        View()->SendMessageW(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WHEEL_DELTA), 0);
    }
    EXPECT_EQ(View()->GetZoomPercent(), 400);
    EXPECT_EQ(View()->GetZoomMode(), CBoxPageView::ZM_Percent);
    // The wheel movement is a signed value in the high word; the cast to WORD keeps its bits, so
    // the handler can read -120 back.
    View()->SendMessageW(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_EQ(View()->GetZoomPercent(), 200);
    Command(40028);
    EXPECT_EQ(View()->GetZoomPercent(), 100);
    // Steps up until the view is at its maximum, where the command to zoom in must turn itself off
    // while the one to zoom out stays on.
    while (View()->GetViewZoom() < View()->GetMaxZoom()) {
        Command(40027);
    }
    EXPECT_FALSE(Update(40027).enabled);
    EXPECT_TRUE(Update(40028).enabled);
}

TEST_F(ShellZoom, AZoomStepKeepsTheLayoutPointAtTheCentreOrUnderTheWheelsPointer)
{
    View()->SetZoomMode(CBoxPageView::CZoomModeValue{CBoxPageView::ZM_Percent, 100});
    View()->SetScrollPosition(KV::CPoint(150, 420));
    ProcessEvents();
    const RECT client = View()->GetClientRect();
    const KV::CPoint centre((client.left + client.right) / 2, (client.top + client.bottom) / 2);
    // The layout point (exact, in layout dots) shown at a client point, and
    // how far in device pixels it has moved from there.
    auto layoutAt = [&](const KV::CPoint& at) {
        // The scroll position plus the client point, divided by the zoom, is the spot on the page
        // under that point. With a scroll of 150, a point at 400 and a zoom of 2 this is 275.
        // Rational numbers keep it exact, so rounding in the test does not add to the drift.
        const KV::CPoint scroll = View()->GetScrollPosition();
        return std::make_pair(KV::rational(scroll.x + at.x) / View()->GetViewZoom(),
            KV::rational(scroll.y + at.y) / View()->GetViewZoom());
    };
    auto drift = [&](const std::pair<KV::rational, KV::rational>& point, const KV::CPoint& at) {
        const std::pair<KV::rational, KV::rational> now = layoutAt(at);
        // The difference in layout units times the present zoom is the movement in pixels. The
        // larger of the two axes counts, and up to one pixel is allowed because the scroll
        // position is a whole number.
        const KV::rational dx = (now.first - point.first) * View()->GetViewZoom();
        const KV::rational dy = (now.second - point.second) * View()->GetViewZoom();
        return std::max(std::abs(dx.Numerator()) * 1.0 / dx.Denominator(),
            std::abs(dy.Numerator()) * 1.0 / dy.Denominator());
    };
    struct CStep {
        UINT command;
        int percent;
    } steps[] = {{40027, 200}, {40027, 400}, {40028, 200}, {40028, 100}};
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.percent);
        // Taken afresh before each step, so every step is judged by itself and small roundings do
        // not add up.
        const auto before = layoutAt(centre);
        Command(step.command);
        ASSERT_EQ(View()->GetZoomPercent(), step.percent);
        EXPECT_LE(drift(before, centre), 1.0);
    }

    // Ctrl+wheel keeps the point under the pointer instead.
    const KV::CPoint pointer(client.left + 60, client.bottom - 50);
    // A wheel message carries screen coordinates, unlike a button message, so the client point is
    // converted before it is packed. The point lies away from the centre, so a zoom about the
    // centre would fail the check.
    POINT screen{pointer.x, pointer.y};
    ::ClientToScreen(View()->GetSafeHwnd(), &screen);
    for (const short delta : {WHEEL_DELTA, WHEEL_DELTA, -WHEEL_DELTA}) {
        const auto before = layoutAt(pointer);
        View()->SendMessageW(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(delta)),
            MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
        EXPECT_LE(drift(before, pointer), 1.0) << delta;
    }
    EXPECT_EQ(View()->GetZoomPercent(), 200);
}

// ----- Form check results ---------------------------------------------------------------------

TEST_F(ShellZoom, DoubleClickingACheckFindingSelectsItsBlocksOnItsPageAndShowsThem)
{
    doc->AddPages(1);
    // Two overlapping barcodes low on the second page.
    CFormLayout* second = doc->GetForm().GetPage(1);
    // The two rectangles share the area from 600 to 900 across and from 3000 to 3100 down, which
    // is the overlap the check has to report.
    KV::CPtr<IBlock> upper = second->CreateBlockInRect(BT_Barcode, KV::CRect(300, 2900, 900, 3100));
    KV::CPtr<IBlock> lower = second->CreateBlockInRect(BT_Barcode, KV::CRect(600, 3000, 1200, 3200));
    CFormCheckService service;
    RegisterFormChecker(&service);
    // Declared after the service, so it is destroyed first and clears the registration while the
    // service still exists, also when an assertion ends the test early.
    struct CUnregister {
        ~CUnregister() { RegisterFormChecker(nullptr); }
    } unregister;
    // The view starts on the other page, enlarged and at the top, so a finding has to change the
    // page and scroll before its blocks can be seen.
    doc->SelectPage(0, false);
    View()->SetZoomMode(CBoxPageView::CZoomModeValue{CBoxPageView::ZM_Percent, 200});
    View()->SetScrollPosition(KV::CPoint(0, 0));
    doc->CheckForm();
    CLeftSplitter& left = frame->GetSplitter()->GetLeft();
    ASSERT_GT(left.GetCheckResultCount(), 0);
    // Selecting a line by message sends no notification, so the helper below selects the line and
    // then sends the parent the double-click code itself.
    const HWND list = left.GetResultsList();
    // The list's double click, as the list box tells its parent.
    auto doubleClick = [&](int line) {
        ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
        ::SendMessageW(::GetParent(list), WM_COMMAND, MAKEWPARAM(0, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
        ProcessEvents();
    };
    int shown = 0;
    for (int line = 0; line < left.GetCheckResultCount(); ++line) {
        doubleClick(line);
        KV::CArray<CBoxPresentation*> selected;
        View()->GetSelectedPresentations(selected, false);
        // The check may report other things about the form as well. A finding that does not select
        // two blocks is passed over, and the count after the loop makes sure that the overlap was
        // met once.
        if (selected.Size() != 2) {
            continue;
        }
        ++shown;
        EXPECT_EQ(doc->GetCurrentPageIndex(), 1);
        EXPECT_EQ(selected[0]->GetBlock(), upper.Ptr());
        EXPECT_EQ(selected[1]->GetBlock(), lower.Ptr());
        // The bounds are in layout units and are converted in place before they are compared with
        // the client area. Any shared area is enough to count as scrolled into view.
        KV::CRect seen = View()->GetSelectionBounds();
        View()->LayoutToViewRect(seen);
        const RECT client = View()->GetClientRect();
        KV::CRect both;
        EXPECT_TRUE(both.IntersectRect(seen, KV::CRect(client))) << "scrolled into view";
        // Goes back to the first page, so the next finding does not start on the page it is meant
        // to open.
        doc->SelectPage(0, false);
    }
    EXPECT_EQ(shown, 1) << "one finding, the overlap, concerns both barcodes";

    // A finding whose page has gone shows nothing.
    doc->SelectPage(0, false);
    // The list keeps its findings although their page is gone. Each is double-clicked again, and
    // the view has to stay on the first page.
    doc->RemovePage(1);
    ProcessEvents();
    View()->ClearSelection();
    for (int line = 0; line < left.GetCheckResultCount(); ++line) {
        doubleClick(line);
    }
    EXPECT_EQ(doc->GetCurrentPageIndex(), 0);
}

// ----- Preview --------------------------------------------------------------------------------

TEST_F(ShellZoom, PreviewShowsTheFirstPageWholeAndLeavingRestoresPageZoomAndScroll)
{
    doc->AddPages(4);
    doc->SelectPage(2, false);
    View()->SetZoomMode(CBoxPageView::CZoomModeValue{CBoxPageView::ZM_Percent, 150});
    View()->SetScrollPosition(KV::CPoint(40, 60));
    // Read back from the view, because it may have limited what was asked for. The y value must
    // not be zero, or the jump to the top in preview would prove nothing.
    const KV::CPoint scroll = View()->GetScrollPosition();
    ASSERT_NE(scroll.y, 0);

    Command(40181);
    EXPECT_TRUE(View()->IsPreviewMode());
    EXPECT_EQ(doc->GetCurrentPageIndex(), 0);
    EXPECT_EQ(View()->GetZoomMode(), CBoxPageView::ZM_FitPage);
    EXPECT_EQ(View()->GetScrollPosition(), KV::CPoint(0, 0));
    // The pages stand in one column.
    const int column = View()->GetTotalSize().cy;
    // Four added pages and the first make five, standing one above the other at the same height,
    // so the total height divides by 5 without a rest.
    EXPECT_EQ(column % 5, 0);
    EXPECT_EQ(View()->GetPreviewOffset().cy, 0);
    // The bars: no menu bar, only the preview group.
    auto* window = qobject_cast<QMainWindow*>(WinQt::WidgetOf(frame->GetSafeHwnd()));
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(frame->GetMainBars().IsMenuBarShown());
    EXPECT_FALSE(frame->GetMainBars().GetGroup(0).IsShown());
    EXPECT_FALSE(frame->GetMainBars().GetGroup(2).IsShown());
    EXPECT_TRUE(frame->GetMainBars().GetGroup(3).IsShown());
    EXPECT_FALSE(frame->GetToolBars().GetGroup(0).IsShown());
    EXPECT_FALSE(Update(40192).enabled);

    Command(40387);
    // Leaving has to undo each change that entering made: the page goes from 0 back to 2, the zoom
    // from fitting the page to 150 percent, and the scroll position and the bars return.
    EXPECT_FALSE(View()->IsPreviewMode());
    EXPECT_EQ(doc->GetCurrentPageIndex(), 2);
    EXPECT_EQ(View()->GetZoomMode(), CBoxPageView::ZM_Percent);
    EXPECT_EQ(View()->GetZoomPercent(), 150);
    EXPECT_EQ(View()->GetScrollPosition(), scroll);
    EXPECT_TRUE(frame->GetMainBars().IsMenuBarShown());
    EXPECT_TRUE(frame->GetMainBars().GetGroup(0).IsShown());
    EXPECT_FALSE(frame->GetMainBars().GetGroup(3).IsShown());
    EXPECT_TRUE(frame->GetToolBars().GetGroup(0).IsShown());
}

TEST_F(ShellZoom, ClosingTheFrameInPreviewKeepsTheZoomFromBefore)
{
    View()->SetZoomMode(CBoxPageView::CZoomModeValue{CBoxPageView::ZM_Percent, 75});
    Command(40181);
    ASSERT_TRUE(View()->IsPreviewMode());
    // The window goes while the view is fitting the page. What reaches the settings must still be
    // the 75 percent from before the preview, so the next start does not open in the preview's
    // zoom.
    frame->DestroyWindow();
    EXPECT_EQ(GetShellSettings()->ScaleType, 0);
    EXPECT_EQ(GetShellSettings()->Scale, 75);
    EXPECT_TRUE(GetShellSettings()->MainFrame.MainRebarLayout.Length() > 0) << "the bands' layout is kept";
}

TEST_F(ShellZoom, TheWheelInPreviewMovesOnToTheNextPageAndStaysOnTheLast)
{
    doc->AddPages(1);
    Command(40181);
    ASSERT_TRUE(View()->IsPreviewMode());
    const int height = View()->GetTotalSize().cy / 2;
    // The limit of 200 notches ends the loop if the page never changes, and the check after it
    // then reports the failure.
    for (int i = 0; i < 200 && doc->GetCurrentPageIndex() == 0; ++i) {
        View()->SendMessageW(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    }
    EXPECT_EQ(doc->GetCurrentPageIndex(), 1);
    // The second page starts one page height down the column, so the move lands at its top and not
    // part of the way into it.
    EXPECT_EQ(View()->GetScrollPosition().y, height);
    for (int i = 0; i < 50; ++i) {
        View()->SendMessageW(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    }
    EXPECT_EQ(doc->GetCurrentPageIndex(), 1);
    Command(40387);
}

TEST_F(ShellZoom, PageUpAndPageDownInPreviewPageThroughTheForm)
{
    doc->AddPages(2);
    doc->SelectPage(0, false);
    Command(40181);
    ASSERT_TRUE(View()->IsPreviewMode());
    ASSERT_EQ(doc->GetCurrentPageIndex(), 0);
    const int height = View()->GetTotalSize().cy / 3;
    // The third step down and the third step up find no further page and leave the index where it
    // is.
    const struct {
        UINT key;
        int page;
    } steps[] = {{VK_NEXT, 1}, {VK_NEXT, 2}, {VK_NEXT, 2}, {VK_PRIOR, 1}, {VK_PRIOR, 0}, {VK_PRIOR, 0}};
    for (const auto& step : steps) {
        View()->SendMessageW(WM_KEYDOWN, step.key, 0);
        View()->SendMessageW(WM_KEYUP, step.key, 0);
        EXPECT_EQ(doc->GetCurrentPageIndex(), step.page) << step.key;
        EXPECT_EQ(View()->GetScrollPosition().y, step.page * height) << "each page from its top";
    }
    Command(40387);
}

// ----- Page commands --------------------------------------------------------------------------

class CRecordingPageDialogs : public IPageDialogs {
public:
    // Changes the page directly and reports acceptance through ok. Name and margins are two
    // separate changes, so the undo test can tell one joined step from two.
    bool RunPagePropertiesDialog(HWND, CFormLayout* page, CVelmoraDoc&) override
    {
        // Two changes, as a sheet with several tabs makes them.
        page->SetName(u"Changed");
        KV::CRect margins = page->GetMargins();
        margins.DeflateRect(10, 10);
        page->SetMargins(margins);
        return ok;
    }
    bool RunFillingTemplateDialog(HWND, const KV::CArray<CUnicodeString>&, int&) override { return false; }
    bool ok = true;
};

TEST_F(ShellZoom, PageCommandsInsertAndDeleteAndAreDisabledOnAPublishedForm)
{
    EXPECT_FALSE(Update(40166).enabled) << "the only page";
    Command(40192);
    ASSERT_EQ(doc->GetForm().GetPageCount(), 2);
    EXPECT_EQ(doc->GetCurrentPageIndex(), 1);
    doc->SelectPage(0, false);
    // Sent from the first of two pages, this command makes the new page the last one, index 2,
    // whereas 40192 put its page right after the current one.
    Command(40193);
    ASSERT_EQ(doc->GetForm().GetPageCount(), 3);
    EXPECT_EQ(doc->GetCurrentPageIndex(), 2);
    EXPECT_TRUE(Update(40166).enabled);
    Command(40166);
    EXPECT_EQ(doc->GetForm().GetPageCount(), 2);

    Page()->SetPageDefId(u"0123456789");
    EXPECT_TRUE(View()->IsPagePublished());
    for (UINT id : {40192u, 40193u, 40194u, 40166u}) {
        EXPECT_FALSE(Update(id).enabled) << id;
    }
    // Sent as a message, a command reaches its handler even though its menu item is grey. The
    // handlers therefore have to refuse by themselves, and the count must stay at 2.
    Command(40166);
    Command(40192);
    EXPECT_EQ(doc->GetForm().GetPageCount(), 2) << "a direct command changes nothing";
    Page()->SetPageDefId(u"");
}

TEST_F(ShellZoom, PagePropertiesUndoInOneStep)
{
    CRecordingPageDialogs dialogs;
    RegisterPageDialogs(&dialogs);
    const CUnicodeString name = Page()->GetName();
    const KV::CRect margins = Page()->GetMargins();
    // Through the view's own routing: the frame keeps 40411 grey until the
    // page properties sheet is in the program.
    View()->SendMessageW(WM_COMMAND, MAKEWPARAM(40411, 0), 0);
    EXPECT_EQ(Page()->GetName(), CUnicodeString(u"Changed"));
    EXPECT_NE(Page()->GetMargins(), margins);
    EXPECT_EQ(View()->GetContainer()->GetTabControl()->GetStrip().GetPageTabCount(), 1);
    // One Undo must bring back both the name and the margins. If the dialog's changes were
    // recorded one by one, just the last would be taken back.
    View()->Undo();
    EXPECT_EQ(Page()->GetName(), name);
    EXPECT_EQ(Page()->GetMargins(), margins);
}

// ----- Properties window ----------------------------------------------------------------------

std::vector<int> tabTypes(CPropertiesWindow& window)
{
    std::vector<int> types;
    for (int i = 0; i < window.GetTabCount(); ++i) {
        // A tab's type is read through the active page, so each tab is activated in turn.
        // Afterwards the last tab is the active one.
        window.ActivateTab(i);
        types.push_back(window.GetActivePageType());
    }
    return types;
}

// Builds a context that carries just the kinds of a selection, one mask bit pattern ORed in per
// kind, without any real blocks. The caller's counted pointer keeps it alive while its address is
// compared.
KV::CPtr<CFormatContext> contextOf(std::initializer_list<int> kinds)
{
    KV::CPtr<CFormatContext> context(new CFormatContext);
    for (int kind : kinds) {
        context->BlockKinds |= GetBlockKindMask(kind);
    }
    return context;
}

TEST_F(ShellZoom, PropertiesTabsFollowTheSelectionsKindsInTypeOrder)
{
    CPropertiesWindow window(frame->GetSafeHwnd(), Page(), false);
    struct {
        std::initializer_list<int> kinds;
        std::vector<int> types;
    } const cases[] = {
        {{3}, {0, 2, 4, 9, 12, 13, 15}},
        {{3, 2}, {0, 9, 12, 13}},
        {{6}, {0}},
        {{1, 0}, {0}},
        {{}, {}},
    };
    // The same window goes through the cases in turn, so tabs from the case before must go away.
    // Adding kind 2 to kind 3, for instance, drops the types 2, 4 and 15, and an empty selection
    // leaves no tabs.
    for (const auto& entry : cases) {
        KV::CPtr<CFormatContext> context = contextOf(entry.kinds);
        window.SetFormatContext(context.Ptr());
        EXPECT_EQ(tabTypes(window), entry.types);
        EXPECT_EQ(window.GetContext(), context.Ptr());
    }
}

TEST_F(ShellZoom, ThePaneKeepsTheActivePageAndAppliesOnlyWhenNotReadOnly)
{
    frame->GetSplitter()->ShowPropertiesPane(true);
    KV::CPtr<CFormatContext> entry = contextOf({3});
    frame->UpdatePropertiesPane(entry.Ptr());
    CPropertiesWindow* window = frame->GetSplitter()->GetRight().GetPropertiesWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetLayout(), Page());
    window->ActivatePageOfType(PT_EntryField);
    // The new selection is of another kind but also has the entry field page, so that page stays
    // in front instead of the first one.
    KV::CPtr<CFormatContext> date = contextOf({10});
    frame->UpdatePropertiesPane(date.Ptr());
    EXPECT_EQ(frame->GetSplitter()->GetRight().GetPropertiesWindow(), window) << "same page, same window";
    EXPECT_EQ(window->GetActivePageType(), PT_EntryField);

    int applied = 0;
    window->SetApplyHandler([&](CFormatContext*, const CFormatMask&) { ++applied; });
    window->ApplyContext(CFormatMask());
    EXPECT_EQ(applied, 1);
    // A published page gets a read-only window that applies nothing.
    Page()->SetPageDefId(u"0123456789");
    frame->UpdatePropertiesPane(date.Ptr());
    // Fetched again, because the pane may hold another window now that the page is published.
    window = frame->GetSplitter()->GetRight().GetPropertiesWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsReadOnly());
    // The handler is set on this window too. The count staying at 1 then shows that the window
    // held the change back, and not that nobody was listening.
    window->SetApplyHandler([&](CFormatContext*, const CFormatMask&) { ++applied; });
    window->ApplyContext(CFormatMask());
    EXPECT_EQ(applied, 1);
    Page()->SetPageDefId(u"");
}

// A page that passes a second context to its window while it is given one.
class CReentrantPage : public IPropertiesPage {
public:
    bool CreatePage(HWND parent) override
    {
        return window.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"Page", WS_CHILD, RECT{0, 0, 1, 1}, parent, 0);
    }
    HWND GetPageWindow() const override { return window.GetSafeHwnd(); }
    void SetFormatContext(CFormatContext* context) override
    {
        // Notes each context that really reaches the page, which is how the test tells a shown
        // context from a dropped one.
        seen.push_back(context);
        if (owner != nullptr && next != nullptr) {
            CFormatContext* once = next;
            // Cleared before the window is called again, so a nested call into this page cannot
            // start the same thing over.
            next = nullptr;
            owner->SetFormatContext(once);
            owner->SetFormatContext(last);
        }
    }
    void DestroyPage() override { window.DestroyWindow(); }
    WEX::CWindow window;
    // Stays null on every page but the general one, so the other pages only record.
    CPropertiesWindow* owner = nullptr;
    CFormatContext* next = nullptr;
    CFormatContext* last = nullptr;
    std::vector<CFormatContext*> seen;
};

// Makes the same kind of page for each type, but gives just the general one its window, so the
// second context arrives from a single place. The plain pointer to that page is valid while the
// window keeps the page.
class CReentrantFactory : public IPropertiesPageFactory {
public:
    std::unique_ptr<IPropertiesPage> CreatePropertiesPage(int type, ILayout*, bool, CPropertiesWindow& window) override
    {
        auto page = std::make_unique<CReentrantPage>();
        if (type == PT_General) {
            general = page.get();
            general->owner = &window;
        }
        return page;
    }
    CReentrantPage* general = nullptr;
};

TEST_F(ShellZoom, AContextArrivingWhileOneIsShownIsShownAfterItOnlyTheLast)
{
    CReentrantFactory factory;
    RegisterPropertiesPageFactory(&factory);
    {
        CPropertiesWindow window(frame->GetSafeHwnd(), Page(), false);
        ASSERT_NE(factory.general, nullptr);
        KV::CPtr<CFormatContext> first = contextOf({6});
        KV::CPtr<CFormatContext> dropped = contextOf({3});
        KV::CPtr<CFormatContext> last = contextOf({8});
        factory.general->next = dropped.Ptr();
        factory.general->last = last.Ptr();
        // The page is given first and, while handling it, passes on dropped and then last. The
        // window keeps just the newest of these until the page returns, so it shows two contexts,
        // first and last, and dropped never reaches the page.
        window.SetFormatContext(first.Ptr());
        EXPECT_EQ(window.GetContext(), last.Ptr());
        EXPECT_EQ(window.GetShowCount(), 2);
        EXPECT_EQ(factory.general->seen, (std::vector<CFormatContext*>{first.Ptr(), last.Ptr()}));
    }
    RegisterPropertiesPageFactory(nullptr);
}

// ----- Toolbars -------------------------------------------------------------------------------

TEST_F(ShellZoom, ToolbarGroupsKeepTheUsersChoiceThroughSizeAndLayout)
{
    CMainReBars& top = frame->GetMainBars();
    ASSERT_EQ(top.GetGroupCount(), 4);
    Command(40148);
    EXPECT_FALSE(top.GetGroup(1).IsShown());
    EXPECT_EQ(Update(40148).checked, 0);
    Command(40153);
    EXPECT_TRUE(GetShellSettings()->MainFrame.LargeToolButtons);
    EXPECT_FALSE(top.GetGroup(1).IsShown()) << "large buttons keep a hidden group hidden";
    EXPECT_TRUE(top.GetGroup(0).IsShown());
    EXPECT_EQ(top.GetGroup(0).GetLarge(), 1);

    // The layout is saved while group 1 is hidden. The group is then shown, so restoring has
    // something to undo, and the command's check mark has to follow as well.
    const CUnicodeString layout = top.SaveLayout();
    Command(40148);
    ASSERT_TRUE(top.GetGroup(1).IsShown());
    top.RestoreLayout(layout);
    EXPECT_FALSE(top.IsGroupShown(&top.GetGroup(1)));
    EXPECT_EQ(Update(40148).checked, 0);
}

TEST_F(ShellZoom, LargeButtonsMadeAfterStartAreCompleteAndTakeTheirGroupsPlace)
{
    CMainReBars& top = frame->GetMainBars();
    // The group of the other tool bars comes first, so the main bars' groups stand one place
    // further on: g = 2 is their group 1 and g = 4 their group 3.
    std::vector<CToolbarGroup*> groups{&frame->GetToolBars().GetGroup(0)};
    for (int i = 0; i < top.GetGroupCount(); ++i) {
        groups.push_back(&top.GetGroup(i));
    }
    for (CToolbarGroup* group : groups) {
        ASSERT_EQ(group->GetToolbar(1), nullptr) << "the large bars wait until they are first shown";
    }
    Command(40148); // the arrangement bar hidden before the switch stays hidden
    Command(40153);
    // The new bars get the states of their buttons from an idle update, so it is run before the
    // states are compared.
    frame->OnIdleUpdate();
    ProcessEvents();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        WEX::CToolBar* small = groups[g]->GetToolbar(0);
        WEX::CToolBar* large = groups[g]->GetToolbar(1);
        ASSERT_NE(large, nullptr) << g;
        EXPECT_EQ(groups[g]->GetLarge(), 1) << g;
        EXPECT_EQ(groups[g]->IsShown(), g != 2 && g != 4) << g; // arrangement and preview bars hidden
        EXPECT_GT(large->GetImageSize(), small->GetImageSize()) << g;
        ASSERT_EQ(large->GetButtonCommands(), small->GetButtonCommands()) << g;
        // A hidden bar's states are brought up to date when it shows.
        for (UINT command : groups[g]->IsShown() ? small->GetButtonCommands() : std::vector<UINT>{}) {
            // The structure's size and mask have to be set before the call; the mask asks for the
            // state alone. The second structure is copied while the first is still unfilled.
            TBBUTTONINFOW smallInfo{};
            smallInfo.cbSize = sizeof(TBBUTTONINFOW);
            smallInfo.dwMask = TBIF_STATE;
            TBBUTTONINFOW largeInfo = smallInfo;
            small->GetButtonInfo(command, smallInfo);
            large->GetButtonInfo(command, largeInfo);
            EXPECT_EQ(largeInfo.fsState, smallInfo.fsState) << g << " " << command;
        }
    }
    auto* standard = dynamic_cast<CStandardToolbar*>(top.GetGroup(0).GetToolbar(1));
    ASSERT_NE(standard, nullptr);
    ASSERT_TRUE(standard->GetScaleCombo().IsWindow());
    EXPECT_EQ(standard->GetScaleCombo().GetWindowTextW(), KV::UnicodeStr(View()->GetZoomPercent()) + u'%');
    auto* format = dynamic_cast<CFormatToolbar*>(top.GetGroup(2).GetToolbar(1));
    ASSERT_NE(format, nullptr);
    EXPECT_TRUE(format->GetFontNameBox().IsWindow());
    EXPECT_TRUE(format->GetFontSizeBox().IsWindow());
    // Each shown group keeps its own row, in the groups' order.
    WEX::CReBar* rebar = top.GetRebar();
    // A band's index changes when bands are moved, so the lookup goes from the fixed id to the
    // present index and then to the top edge of its bar.
    auto rowOf = [rebar](UINT band) { return rebar->GetBandBar(rebar->IDToIndex(band))->geometry().top(); };
    EXPECT_LT(rowOf(1547), rowOf(1549));
    // And back: the small bars show again, nothing more is made.
    Command(40153);
    EXPECT_EQ(top.GetGroup(0).GetLarge(), 0);
    EXPECT_TRUE(top.GetGroup(0).IsShown());
    EXPECT_FALSE(rebar->IsBandVisible(rebar->IDToIndex(1547)));
}

TEST_F(ShellZoom, MenuItemsShowTheImagesOfTheirToolbarButtons)
{
    WEX::CMenuWindow* menu = frame->GetMainBars().GetMenuBar();
    ASSERT_NE(menu, nullptr);
    bool found = false;
    // File > Save (40179) is on the standard toolbar; Insert > Table (40135) on the tools toolbar.
    for (UINT id : {40179u, 40135u}) {
        found = false;
        for (int i = 0; i < menu->GetItemCount() && !found; ++i) {
            // Looks one level down, in the submenus of the bar's own items, and stops at the first
            // that has the command. A negative index means that the submenu does not hold it.
            if (WEX::CMenuWindow* sub = menu->Item(i).GetSubmenu()) {
                const int index = sub->FindMenuItemIndex(id);
                if (index >= 0) {
                    found = true;
                    EXPECT_FALSE(sub->Item(index).GetAction()->icon().isNull()) << id;
                }
            }
        }
        // Without this the test would also pass if the command were in no menu, because the icon
        // is checked only where the item is found.
        EXPECT_TRUE(found) << id;
    }
}

} // namespace
