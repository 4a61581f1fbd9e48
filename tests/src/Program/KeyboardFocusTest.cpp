// The keyboard reaches the page as a user's keys do: pressed on whatever
// widget has the focus, never sent to a handler. At start and after a tool
// placed a block the page view has the focus; a text placed with its tool
// takes F2, the typed characters and Escape, and the arrow keys then move it
// by one grid step. A dialog opened from the editing window gives the
// keyboard back to the page when it closes, as does a progress window.
#include "ProgramFixture.h"
#include "WidgetTest.h"

#include "Form/Block.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Frame/MainFrame.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraView.h"
#include "Shared/ProgressIndicator.h"
#include "win/WinQtWindows.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <QWidget>

#include <functional>
#include <memory>

namespace {

constexpr UINT ID_TOOL_STATIC_TEXT = 40030;
constexpr UINT ID_PAGE_PROPERTIES_COMMAND = 40411;

class KeyboardFocus : public ProgramFixture {
protected:
    // Runs the program on its default new form; the body runs once the main
    // frame is active and the event loop runs, as the user's first key would.
    void RunStarted(const std::function<void(CVelmoraApp&)>& body)
    {
        RunApp(
            {},
            [&body](CVelmoraApp& app) {
                app.OnNewForm(ID_NEW_DEFAULT_FORM);
                QTimer::singleShot(0, [&app, &body] {
                    QWidget* frame = WinQt::WidgetOf(app.GetMainFrame().GetSafeHwnd());
                    frame->activateWindow();
                    EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
                    ProcessEvents();
                    body(app);
                    if (CVelmoraDoc* doc = app.GetFormDocument(); doc != nullptr && doc->IsFormOpen()) {
                        doc->ResetUndo();
                    }
                    app.GetMainFrame().PostMessageW(WM_COMMAND, MAKEWPARAM(ID_APP_EXIT, 0), 0);
                });
            },
            false);
    }
};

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

void Type(const char* text)
{
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << "no widget has the keyboard";
    QTest::keyClicks(focused, text);
    ProcessEvents();
}

TEST_F(KeyboardFocus, APlacedTextTakesF2TypingAndEscapeAndTheArrowMovesItOneStep)
{
    RunStarted([](CVelmoraApp& app) {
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
    RunStarted([](CVelmoraApp& app) {
        CMainFrame& frame = app.GetMainFrame();
        CVelmoraView* view = frame.GetView();
        ASSERT_NE(view, nullptr);
        QWidget* page = WinQt::WidgetOf(view->GetSafeHwnd());
        CFormLayout* layout = app.GetFormDocument()->GetForm().GetPage(0);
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

} // namespace
