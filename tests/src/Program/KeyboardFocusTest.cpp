// The keyboard reaches the page as a user's keys do: pressed on whatever
// widget has the focus, never sent to a handler. At start and after a tool
// placed a block the page view has the focus; a text placed with its tool
// takes F2, the typed characters and Escape, and the arrow keys then move it
// by one grid step. A dialog opened from the editing window gives the
// keyboard back to the page when it closes, as does a progress window; after
// a dialog that places a block the new block is selected.
// Ctrl+V and Edit > Paste put each copy apart from what was copied, and with
// nothing selected where it stood on its page when that place is free, else
// inside the margins on screen; a Paste chosen from the page's context menu
// puts it where the menu opened.
#include "FileDialogDriver.h"
#include "ProgramFixture.h"
#include "WidgetTest.h"

#include "Dialogs/CheckmarkGroupWizard.h"

#include "Form/Block.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Frame/MainFrame.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraView.h"
#include "Layout/BoxPresentation.h"
#include "Shared/ProgressIndicator.h"
#include "win/WinQtWindows.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr UINT ID_TOOL_STATIC_TEXT = 40030;
constexpr UINT ID_PAGE_PROPERTIES_COMMAND = 40411;
constexpr UINT ID_EDIT_PASTE_COMMAND = 57637;
// Insert > Select.
constexpr UINT ID_TOOL_SELECT = 40035;
// Insert > Table, Insert > Picture and Insert > Checkmark Group, as the menu gives them.
constexpr UINT ID_TOOL_TABLE = 40135;
constexpr UINT ID_TOOL_PICTURE = 40134;
constexpr UINT ID_TOOL_CHECKMARK_GROUP = 40456;

class KeyboardFocus : public ProgramFixture {};

KV::CRect BoundsOf(const IBlock* block)
{
    CRegion region;
    block->GetRegion(region);
    return GetRegionBoundingRect(region);
}

// A key pressed and released on the widget that has the keyboard focus.
void Press(Qt::Key key)
{
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << "no widget has the keyboard";
    QTest::keyClick(focused, key);
    ProcessEvents();
}

void PressCtrl(Qt::Key key)
{
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << "no widget has the keyboard";
    QTest::keyClick(focused, key, Qt::ControlModifier);
    ProcessEvents();
}

void Type(const char* text)
{
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << "no widget has the keyboard";
    QTest::keyClicks(focused, text);
    ProcessEvents();
}

// The started program's main frame, its page view and the view's widget, and
// the form's first page.
struct CStartedPage {
    CMainFrame& frame;
    CVelmoraView* view;
    QWidget* page;
    CFormLayout* layout;
};

CStartedPage StartedPage(CVelmoraApp& app)
{
    CVelmoraView* view = app.GetMainFrame().GetView();
    return {app.GetMainFrame(), view, view != nullptr ? WinQt::WidgetOf(view->GetSafeHwnd()) : nullptr,
        app.GetFormDocument()->GetForm().GetPage(0)};
}

TEST_F(KeyboardFocus, APlacedTextTakesF2TypingAndEscapeAndTheArrowMovesItOneStep)
{
    RunOnActiveNewForm([](CVelmoraApp& app) {
        CVelmoraView* view = app.GetMainFrame().GetView();
        ASSERT_NE(view, nullptr);
        QWidget* page = WinQt::WidgetOf(view->GetSafeHwnd());
        EXPECT_EQ(QApplication::focusWidget(), page) << "at start the page has the keyboard, not the zoom box";

        CFormLayout* layout = app.GetFormDocument()->GetForm().GetPage(0);
        const int before = layout->GetBlocks()->GetCount();
        // The text tool, as its toolbar button gives it; then a drag on the page.
        app.GetMainFrame().SendMessageW(WM_COMMAND, MAKEWPARAM(ID_TOOL_STATIC_TEXT, 0), 0);
        KV::CPoint from(600, 1200);
        KV::CPoint to(1400, 1320);
        view->LayoutToViewPoint(from);
        view->LayoutToViewPoint(to);
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, QPoint(from.x, from.y));
        QTest::mouseMove(page, QPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
        QTest::mouseMove(page, QPoint(to.x, to.y));
        QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, QPoint(to.x, to.y));
        ProcessEvents();
        ASSERT_EQ(layout->GetBlocks()->GetCount(), before + 1);
        IBlock* placed = layout->GetBlocks()->GetAt(before);
        ASSERT_EQ(placed->GetBlockType(), BT_StaticText);
        auto* text = KV::CheckCast<CStaticTextBlock>(placed);
        EXPECT_EQ(QApplication::focusWidget(), page) << "after the tool placed the text";

        Press(Qt::Key_F2);
        ASSERT_TRUE(view->IsInPlaceEditing()) << "F2 right after placing opens the text";
        Type("Applicant");
        Press(Qt::Key_Escape);
        EXPECT_FALSE(view->IsInPlaceEditing());
        EXPECT_EQ(text->GetText().ToUtf8(), "Applicant");
        EXPECT_EQ(QApplication::focusWidget(), page) << "after the edit ended";

        int step = GetShellSettings()->Grid.GridWidth;
        view->MetricToLayoutValue(step);
        ASSERT_GT(step, 0);
        // The first press may also snap the text onto the grid (when
        // snapping is on); from there each press is one grid step.
        const KV::CRect drawnAt = BoundsOf(text);
        Press(Qt::Key_Right);
        const KV::CRect placedAt = BoundsOf(text);
        EXPECT_GT(placedAt.left, drawnAt.left) << "the first Right moved the text";
        Press(Qt::Key_Right);
        const KV::CRect movedTo = BoundsOf(text);
        EXPECT_EQ(movedTo.left - placedAt.left, step);
        EXPECT_EQ(movedTo.top, placedAt.top);
        Press(Qt::Key_Down);
        int down = GetShellSettings()->Grid.GridHeight;
        view->MetricToLayoutValue(down);
        EXPECT_EQ(BoundsOf(text).top - movedTo.top, down);
        EXPECT_EQ(BoundsOf(text).left, movedTo.left);
    });
}

TEST_F(KeyboardFocus, AfterADialogOrAProgressWindowClosesTheArrowMovesTheSelectedBlock)
{
    RunOnActiveNewForm([](CVelmoraApp& app) {
        const auto& [frame, view, page, layout] = StartedPage(app);
        ASSERT_NE(view, nullptr);
        const int before = layout->GetBlocks()->GetCount();
        frame.SendMessageW(WM_COMMAND, MAKEWPARAM(ID_TOOL_STATIC_TEXT, 0), 0);
        KV::CPoint from(600, 1200);
        KV::CPoint to(1400, 1320);
        view->LayoutToViewPoint(from);
        view->LayoutToViewPoint(to);
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, QPoint(from.x, from.y));
        QTest::mouseMove(page, QPoint(to.x, to.y));
        QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, QPoint(to.x, to.y));
        ProcessEvents();
        ASSERT_EQ(layout->GetBlocks()->GetCount(), before + 1);
        IBlock* text = layout->GetBlocks()->GetAt(before);
        // The first press may snap the text onto the grid.
        Press(Qt::Key_Right);
        int step = GetShellSettings()->Grid.GridWidth;
        view->MetricToLayoutValue(step);
        for (const int button : {IDOK, IDCANCEL}) {
            SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
            bool shown = false;
            OnNextModal([&shown, button](QWidget* dialog) {
                shown = true;
                SendMessageW(WinQt::WindowOf(dialog), WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            });
            // Page > Page Properties, as its menu item gives it.
            frame.SendMessageW(WM_COMMAND, MAKEWPARAM(ID_PAGE_PROPERTIES_COMMAND, 0), 0);
            ProcessEvents();
            ASSERT_TRUE(shown);
            EXPECT_EQ(QApplication::focusWidget(), page) << "the page has the keyboard again";
            const KV::CRect at = BoundsOf(text);
            Press(Qt::Key_Right);
            EXPECT_EQ(BoundsOf(text).left - at.left, step) << "the arrow moved the text one step";
        }
        // The progress window an export shows holds the other windows
        // disabled while it runs.
        {
            IProgressDialogFactory* factory = GetProgressDialogFactory();
            ASSERT_NE(factory, nullptr);
            std::unique_ptr<IProgressDialog> progress = factory->CreateProgressDialog(u"Export", u"Writing", false);
            ProcessEvents();
            progress->Close();
            progress.reset();
            ProcessEvents();
        }
        EXPECT_EQ(QApplication::focusWidget(), page) << "the page has the keyboard after the progress window";
        const KV::CRect at = BoundsOf(text);
        Press(Qt::Key_Right);
        EXPECT_EQ(BoundsOf(text).left - at.left, step) << "the arrow moved the text after the progress window";
    });
}

// A block placed through a dialog (Insert > Table's New Table, Insert >
// Picture's file, the checkmark-group wizard) leaves the keyboard on the page
// with the new block selected, as a block placed without one does: the arrow
// moves it.
TEST_F(KeyboardFocus, AfterTheDialogOfATableAPictureOrACheckmarkGroupTheArrowMovesTheNewBlock)
{
    const QString picture = Path("logo.png");
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    ASSERT_TRUE(image.save(picture));
    RunOnActiveNewForm([&picture](CVelmoraApp& app) {
        const auto& [frame, view, page, layout] = StartedPage(app);
        ASSERT_NE(view, nullptr);
        const struct {
            const char* name;
            UINT tool;
            std::function<void()> answer;
        } cases[] = {
            {"table", ID_TOOL_TABLE,
                [] {
                    OnNextModal([](QWidget* dialog) {
                        SendMessageW(WinQt::WindowOf(dialog), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                    });
                }},
            {"picture", ID_TOOL_PICTURE,
                [&picture] {
                    filedialogtest::OnNextFileDialog(
                        [&picture](QFileDialog* dialog) { filedialogtest::TypeAndAccept(dialog, picture); });
                }},
            {"checkmark group", ID_TOOL_CHECKMARK_GROUP,
                [] {
                    OnNextModal([](QWidget* dialog) {
                        auto* wizard =
                            dynamic_cast<CCheckmarkGroupWizard*>(WEX::CWindow::FromHandle(WinQt::WindowOf(dialog)));
                        ASSERT_NE(wizard, nullptr);
                        wizard->PressButton(WEX::PSBTN_NEXT);
                        wizard->PressButton(WEX::PSBTN_FINISH);
                    });
                }},
        };
        int row = 0;
        for (const auto& placed : cases) {
            SCOPED_TRACE(placed.name);
            const int before = layout->GetBlocks()->GetCount();
            frame.SendMessageW(WM_COMMAND, MAKEWPARAM(placed.tool, 0), 0);
            placed.answer();
            KV::CPoint at(300, 1300 + 700 * row++);
            view->LayoutToViewPoint(at);
            QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(at.x, at.y));
            ProcessEvents();
            ASSERT_GT(layout->GetBlocks()->GetCount(), before);
            IBlock* made = layout->GetBlocks()->GetAt(before);
            // On a desktop the main window is active again once the dialog is
            // gone; the offscreen platform may leave no window active, so the
            // test hands the activation back as the window manager does.
            if (QApplication::activeWindow() == nullptr) {
                QWidget* window = page->window();
                window->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(window));
                ProcessEvents();
            }
            EXPECT_EQ(QApplication::focusWidget(), page) << "the page has the keyboard";
            CBoxPresentation* shown = view->FindPresentation(made);
            ASSERT_NE(shown, nullptr);
            EXPECT_TRUE(shown->IsSelected()) << "the new block is selected";
            const KV::CRect from = BoundsOf(made);
            Press(Qt::Key_Right);
            EXPECT_GT(BoundsOf(made).left, from.left) << "the arrow moved the new block";
            EXPECT_EQ(BoundsOf(made).top, from.top);
            // The next tool starts from the page.
            frame.SendMessageW(WM_COMMAND, MAKEWPARAM(ID_TOOL_SELECT, 0), 0);
        }
    });
}

// Blocks the program makes at the page's right edge stay on the page, also
// when they grow to their least size; and where the selection does not move
// because one of its blocks stands at the edge, the status bar names it.
TEST_F(KeyboardFocus, BlocksMadeAtThePagesEdgeStayOnItAndTheBlockThatHoldsAMoveIsNamed)
{
    RunOnActiveNewForm([](CVelmoraApp& app) {
        const auto& [frame, view, page, layout] = StartedPage(app);
        ASSERT_NE(view, nullptr);
        const KV::CSize size = layout->GetSize();
        const int kinds[] = {BT_Barcode, BT_DateField, BT_Identifier};
        std::vector<IBlock*> made;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(kinds[i]);
            // A small rectangle near the edge, as a grid of many blocks gives;
            // the date field's at the edge itself.
            const KV::CPoint at(size.cx - 20 - (kinds[i] == BT_DateField ? 0 : 300), 900 + 500 * i);
            const KV::CSize small(20, 20);
            KV::CPtr<IBlock> block = layout->CreateBlockAt(kinds[i], &at, &small);
            ASSERT_NE(block, nullptr);
            block->SetRegionRect(KV::CRect(at, small));
            ProcessEvents();
            const KV::CRect bounds = BoundsOf(block.Ptr());
            EXPECT_GE(bounds.left, 0);
            EXPECT_LE(bounds.right, size.cx) << "the block stays on the page";
            EXPECT_LE(bounds.bottom, size.cy);
            made.push_back(block.Ptr());
        }
        // The date field holds the selection at the edge.
        IBlock* holder = made[1];
        ASSERT_EQ(BoundsOf(holder).right, size.cx);
        frame.GetStatusBar().SetPaneText(0, KV::CUnicodeString());
        view->ClearSelection();
        for (IBlock* block : made) {
            view->FindPresentation(block)->SetSelected(true, false);
        }
        ProcessEvents();
        std::vector<KV::CRect> before;
        for (IBlock* block : made) {
            before.push_back(BoundsOf(block));
        }
        Press(Qt::Key_Right);
        for (std::size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(BoundsOf(made[i]), before[i]) << "nothing moves past the edge";
        }
        const QString status = frame.GetStatusBar().GetPaneText(0).ToQString();
        EXPECT_TRUE(status.contains(GetBlockDisplayName(holder).ToQString())) << status.toStdString();
        // A move that is not held leaves no such word.
        Press(Qt::Key_Left);
        EXPECT_LT(BoundsOf(holder).right, size.cx);
        EXPECT_FALSE(frame.GetStatusBar().GetPaneText(0).ToQString().contains(GetBlockDisplayName(holder).ToQString()));
    });
}

TEST_F(KeyboardFocus, EveryPasteLandsApartFromTheBlocksBeforeItAndTheContextMenusPasteWhereItOpened)
{
    RunOnActiveNewForm([](CVelmoraApp& app) {
        const auto& [frame, view, page, layout] = StartedPage(app);
        ASSERT_NE(view, nullptr);
        IBlock* original = nullptr;
        for (int i = 0; i < layout->GetBlocks()->GetCount() && original == nullptr; ++i) {
            if (layout->GetBlocks()->GetAt(i)->GetBlockType() == BT_StaticText) {
                original = layout->GetBlocks()->GetAt(i);
            }
        }
        ASSERT_NE(original, nullptr) << "the new form has its title text";
        KV::CPoint centre = BoundsOf(original).CenterPoint();
        view->LayoutToViewPoint(centre);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(centre.x, centre.y));
        ProcessEvents();
        ASSERT_TRUE(view->HasSelection(true));
        PressCtrl(Qt::Key_C);

        // Two Ctrl+V, then Edit > Paste as its menu item gives it: each copy
        // lies apart from the original and from every copy before it.
        std::vector<KV::CRect> placed{BoundsOf(original)};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i < 2 ? "Ctrl+V" : "Edit > Paste");
            const int before = layout->GetBlocks()->GetCount();
            if (i < 2) {
                PressCtrl(Qt::Key_V);
            } else {
                frame.PostMessageW(WM_COMMAND, MAKEWPARAM(ID_EDIT_PASTE_COMMAND, 0), 0);
                ProcessEvents();
            }
            ASSERT_EQ(layout->GetBlocks()->GetCount(), before + 1);
            const KV::CRect copy = BoundsOf(layout->GetBlocks()->GetAt(before));
            for (const KV::CRect& earlier : placed) {
                EXPECT_NE(copy, earlier) << "the copy lies on a block pasted or copied before it";
            }
            placed.push_back(copy);
        }

        // The page's context menu opened on an empty spot, its Paste chosen
        // with its key: the copy's corner is where the menu opened.
        int tolerance = GetShellSettings()->Grid.GridWidth;
        view->MetricToLayoutValue(tolerance);
        const KV::CPoint target(1500, 2400);
        KV::CPoint at = target;
        view->LayoutToViewPoint(at);
        const QPoint global = page->mapToGlobal(QPoint(at.x, at.y));
        QCursor::setPos(global);
        bool chosen = false;
        OnNextPopup([&chosen](QWidget* popup) {
            if (auto* menu = qobject_cast<QMenu*>(popup)) {
                chosen = true;
                QTest::keyClick(menu, Qt::Key_P);
            }
        });
        const int before = layout->GetBlocks()->GetCount();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(at.x, at.y), global);
        QApplication::sendEvent(page, &menuEvent);
        ProcessEvents();
        ASSERT_TRUE(chosen) << "the context menu opened";
        ASSERT_EQ(layout->GetBlocks()->GetCount(), before + 1);
        const KV::CRect copy = BoundsOf(layout->GetBlocks()->GetAt(before));
        EXPECT_LE(std::abs(copy.left - target.x), tolerance);
        EXPECT_LE(std::abs(copy.top - target.y), tolerance);

        // The menu's point served that paste only: Ctrl+V goes below it. On
        // a desktop the closed menu leaves the main frame active with the
        // page focused; the offscreen platform leaves the activation with the
        // hidden menu, so the test hands it back as the window manager does.
        QWidget* frameWidget = WinQt::WidgetOf(frame.GetSafeHwnd());
        frameWidget->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frameWidget));
        ProcessEvents();
        ASSERT_EQ(QApplication::focusWidget(), page);
        PressCtrl(Qt::Key_V);
        ASSERT_EQ(layout->GetBlocks()->GetCount(), before + 2);
        const KV::CRect next = BoundsOf(layout->GetBlocks()->GetAt(before + 1));
        EXPECT_GT(next.top, copy.bottom) << "Ctrl+V after the menu's paste";
        EXPECT_EQ(next.left, copy.left);
    });
}

// Ctrl+V with nothing selected (after a click on an empty spot, on another
// page, in another form) puts the copy where its original stood on its page
// when that place is free, else at a free place inside the margins in the
// part of the page on screen; never over the paper's edge.
TEST_F(KeyboardFocus, APasteWithNothingSelectedKeepsItsPlaceOrTakesAFreeOneInsideTheMarginsOnScreen)
{
    RunOnActiveNewForm([](CVelmoraApp& app) {
        CMainFrame& frame = app.GetMainFrame();
        CVelmoraView* view = frame.GetView();
        ASSERT_NE(view, nullptr);
        QWidget* page = WinQt::WidgetOf(view->GetSafeHwnd());
        // The shown page emptied as a user empties it: Ctrl+A, Delete.
        auto emptyShownPage = [&] {
            PressCtrl(Qt::Key_A);
            Press(Qt::Key_Delete);
            ASSERT_EQ(view->GetLayout()->GetBlocks()->GetCount(), 0);
        };
        // A click on the page where no block is: nothing stays selected.
        auto clickEmptySpot = [&] {
            const RECT client = view->GetClientRect();
            QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier,
                QPoint(client.right * 3 / 4, client.bottom * 3 / 4));
            ProcessEvents();
            ASSERT_FALSE(view->HasSelection(true));
            ASSERT_EQ(QApplication::focusWidget(), page);
        };
        // Ctrl+V; the one block it added to the shown page.
        auto paste = [&]() -> IBlock* {
            IBlocks* blocks = view->GetLayout()->GetBlocks();
            const int before = blocks->GetCount();
            PressCtrl(Qt::Key_V);
            EXPECT_EQ(blocks->GetCount(), before + 1);
            return blocks->GetCount() == before + 1 ? blocks->GetAt(before) : nullptr;
        };
        // The page inside its margins, and its part the window shows.
        auto insideMargins = [&](const KV::CRect& rect) {
            const KV::CRect margins = view->GetLayout()->GetMargins();
            return rect.left >= margins.left && rect.top >= margins.top && rect.right <= margins.right &&
                rect.bottom <= margins.bottom;
        };
        auto onScreen = [&](const KV::CRect& rect) {
            const RECT client = view->GetClientRect();
            KV::CPoint topLeft(rect.left, rect.top);
            KV::CPoint bottomRight(rect.right, rect.bottom);
            view->LayoutToViewPoint(topLeft);
            view->LayoutToViewPoint(bottomRight);
            return topLeft.x >= client.left && topLeft.y >= client.top && bottomRight.x <= client.right &&
                bottomRight.y <= client.bottom;
        };

        emptyShownPage();
        CFormLayout* first = app.GetFormDocument()->GetForm().GetPage(0);
        const KV::CPoint place(first->MetricToDots(4100), first->MetricToDots(3000));
        const KV::CSize size(first->MetricToDots(2000), first->MetricToDots(1000));
        KV::CPtr<IBlock> made = first->CreateBlockAt(BT_Frame, &place, &size);
        ASSERT_NE(made, nullptr);
        made->SetRegionRect(KV::CRect(place, size));
        ProcessEvents();
        const KV::CRect original = BoundsOf(made.Ptr());
        ASSERT_EQ(original, KV::CRect(place, size));
        KV::CPoint centre(place.x + 2, place.y + size.cy / 2);
        view->LayoutToViewPoint(centre);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(centre.x, centre.y));
        ProcessEvents();
        ASSERT_TRUE(view->HasSelection(true)) << "the click on the frame's edge selects it";
        PressCtrl(Qt::Key_C);

        {
            SCOPED_TRACE("the same page, its place taken by the original");
            clickEmptySpot();
            IBlock* copy = paste();
            ASSERT_NE(copy, nullptr);
            const KV::CRect bounds = BoundsOf(copy);
            EXPECT_EQ(bounds.Size(), size);
            EXPECT_FALSE(bounds.left < original.right && bounds.right > original.left && bounds.top < original.bottom &&
                bounds.bottom > original.top)
                << "the copy lies on its original";
            EXPECT_TRUE(insideMargins(bounds));
            EXPECT_TRUE(onScreen(bounds));
        }
        {
            SCOPED_TRACE("another page");
            frame.SendMessageW(WM_COMMAND, MAKEWPARAM(ID_PAGE_APPEND, 0), 0);
            ProcessEvents();
            ASSERT_EQ(app.GetFormDocument()->GetCurrentPageIndex(), 1);
            page->setFocus();
            ProcessEvents();
            emptyShownPage();
            clickEmptySpot();
            IBlock* copy = paste();
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(BoundsOf(copy), original);
        }
        {
            SCOPED_TRACE("another form");
            MessageBoxes().answer = IDNO;
            app.OnNewForm(ID_NEW_DEFAULT_FORM);
            ProcessEvents();
            view = frame.GetView();
            ASSERT_NE(view, nullptr);
            page = WinQt::WidgetOf(view->GetSafeHwnd());
            page->setFocus();
            ProcessEvents();
            emptyShownPage();
            clickEmptySpot();
            IBlock* copy = paste();
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(BoundsOf(copy), original);
        }
    });
}

// A selection taller than the window: the arrow keys step it while the view
// stays still (its first block stays in view), rather than scrolling to the
// selection's far end and back at every press.
TEST_F(KeyboardFocus, ArrowStepsOfASelectionTallerThanTheWindowKeepTheViewStill)
{
    RunOnActiveNewForm([](CVelmoraApp& app) {
        const auto& [frame, view, page, layout] = StartedPage(app);
        ASSERT_NE(view, nullptr);
        IBlocks* blocks = layout->GetBlocks();
        while (blocks->GetCount() > 0) {
            blocks->DeleteAt(blocks->GetCount() - 1);
        }
        const KV::CSize size = layout->GetSize();
        const KV::CRect first(600, 300, 1400, 420);
        const KV::CRect last(600, size.cy - 420, 1400, size.cy - 300);
        layout->CreateBlockInRect(BT_StaticText, first);
        layout->CreateBlockInRect(BT_StaticText, last);
        ProcessEvents();
        KV::CRect span(first.left, first.top, last.right, last.bottom);
        view->LayoutToDeviceRect(span);
        ASSERT_GT(span.Height(), page->height()) << "the selection fits the window";
        PressCtrl(Qt::Key_A);
        ASSERT_EQ(view->GetSelectedCount(), 2);

        int scrolls = 0;
        for (QScrollBar* bar : {view->GetHorizontalScrollBar(), view->GetVerticalScrollBar()}) {
            ASSERT_NE(bar, nullptr);
            QObject::connect(bar, &QScrollBar::valueChanged, [&scrolls] { ++scrolls; });
        }
        const int left = BoundsOf(blocks->GetAt(0)).left;
        for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Right}) {
            Press(key);
        }
        EXPECT_GT(BoundsOf(blocks->GetAt(0)).left, left) << "the selection moved";
        EXPECT_EQ(scrolls, 0) << "the view scrolled while the first block stood in view";
    });
}

} // namespace
