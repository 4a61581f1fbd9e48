// The zoom box of the main toolbar shows the whole percentage at every zoom,
// from the smallest (25 %) to the largest (800 %), in small and large
// interface fonts, and follows every zoom change, also one the view makes
// itself when its size changes and while the box has the keyboard (what the
// user typed into it stays). The preview's zoom steps keep the point at
// the centre where it was, as the editing view's do.
#include "ProgramFixture.h"

#include "Frame/StandardToolbar.h"
#include "Frame/Toolbars.h"
#include "Frame/VelmoraView.h"
#include "WidgetTest.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>

namespace {

class ZoomBox : public ProgramFixture {};

TEST_F(ZoomBox, ShowsTheWholeValueAtEveryZoomAndFontSize)
{
    const QFont applicationFont = QApplication::font();
    for (const int points : {8, 16}) {
        SCOPED_TRACE(points);
        QFont font = applicationFont;
        font.setPointSize(points);
        QApplication::setFont(font);
        RunApp({}, [](CVelmoraApp& app) {
            app.OnNewForm(ID_NEW_DEFAULT_FORM);
            CMainFrame& frame = app.GetMainFrame();
            auto* toolbar = dynamic_cast<CStandardToolbar*>(frame.GetMainBars().GetGroup(0).GetToolbar(0));
            ASSERT_NE(toolbar, nullptr);
            auto* box = qobject_cast<QComboBox*>(WinQt::WidgetOf(toolbar->GetScaleCombo().GetSafeHwnd()));
            ASSERT_TRUE(box != nullptr && box->lineEdit() != nullptr);
            QLineEdit* field = box->lineEdit();
            for (const int percent : {25, 100, 194, 800}) {
                SCOPED_TRACE(percent);
                CScale scale;
                scale.percent = percent;
                frame.SendMessageW(WM_SCALECHANGED, reinterpret_cast<WPARAM>(&scale), 0);
                // As after a choice in the box, the page has the keyboard.
                WinQt::WidgetOf(frame.GetView()->GetSafeHwnd())->setFocus();
                ProcessEvents();
                ASSERT_EQ(frame.GetView()->GetZoomPercent(), percent);
                const QString text = QString::number(percent) + u'%';
                EXPECT_EQ(field->text(), text);
                // The field's text area: its width less the margin each side
                // and the caret's column.
                const int room = field->contentsRect().width() - 2 * 2 - 1;
                EXPECT_LE(QFontMetrics(field->font()).horizontalAdvance(text), room)
                    << "the box is " << box->width() << " pixels wide";
            }
        });
    }
    QApplication::setFont(applicationFont);
}

// The box of the main toolbar's larger or smaller size, whichever is made.
QLineEdit* ZoomField(CMainFrame& frame)
{
    auto* toolbar = dynamic_cast<CStandardToolbar*>(frame.GetMainBars().GetGroup(0).GetToolbar(0));
    auto* box = toolbar == nullptr ? nullptr : qobject_cast<QComboBox*>(WinQt::WidgetOf(toolbar->GetScaleCombo().GetSafeHwnd()));
    return box == nullptr ? nullptr : box->lineEdit();
}

// Waits, letting the loop go idle as the application's does, until the
// box shows the text; false when it never does.
bool WaitForText(QLineEdit* field, const QString& text)
{
    for (int i = 0; i < 50 && field->text() != text; ++i) {
        ProcessEvents();
    }
    return field->text() == text;
}

// The box also follows while it has the keyboard (a user clicked into it),
// unless the user has typed into it: what is typed stays.
TEST_F(ZoomBox, FollowsTheZoomTheViewTakesWhenTheDocumentModelPaneChangesItsWidth)
{
    RunApp({}, [](CVelmoraApp& app) {
        app.OnNewForm(ID_NEW_DEFAULT_FORM);
        CMainFrame& frame = app.GetMainFrame();
        CVelmoraView* view = frame.GetView();
        QLineEdit* field = ZoomField(frame);
        ASSERT_TRUE(view != nullptr && field != nullptr);
        QWidget* window = WinQt::WidgetOf(frame.GetSafeHwnd());
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        CScale scale;
        scale.kind = CScale::FitWidth;
        frame.SendMessageW(WM_SCALECHANGED, reinterpret_cast<WPARAM>(&scale), 0);
        ProcessEvents();
        QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, field->rect().center());
        ProcessEvents();
        ASSERT_TRUE(field->hasFocus()) << "the click put the keyboard in the box";
        auto toggleDocumentModel = [&] {
            const int before = view->GetZoomPercent();
            // View > Document Model, as its menu item gives it.
            frame.SendMessageW(WM_COMMAND, MAKEWPARAM(40177, 0), 0);
            ProcessEvents();
            for (int i = 0; i < 50 && view->GetZoomPercent() == before; ++i) {
                ProcessEvents();
            }
            ASSERT_NE(view->GetZoomPercent(), before) << "the page's width fit follows the view's width";
        };
        for (int shown = 0; shown < 2; ++shown) {
            SCOPED_TRACE(shown == 0 ? "pane shown" : "pane hidden");
            toggleDocumentModel();
            EXPECT_TRUE(WaitForText(field, QString::number(view->GetZoomPercent()) + u'%')) << field->text().toStdString();
        }
        QTest::keyClicks(field, "15");
        const QString typed = field->text();
        toggleDocumentModel();
        ProcessEvents();
        EXPECT_EQ(field->text(), typed) << "what the user typed stays";
        toggleDocumentModel();
        ProcessEvents();
    });
}

TEST_F(ZoomBox, ThePreviewsZoomStepsKeepThePointAtTheCentre)
{
    RunApp({}, [](CVelmoraApp& app) {
        app.OnNewForm(ID_NEW_DEFAULT_FORM);
        CMainFrame& frame = app.GetMainFrame();
        CVelmoraView* view = frame.GetView();
        ASSERT_NE(view, nullptr);
        // View > Preview, then the view's zoom commands.
        frame.SendMessageW(WM_COMMAND, MAKEWPARAM(40181, 0), 0);
        ProcessEvents();
        ASSERT_TRUE(view->IsPreviewMode());
        const RECT client = view->GetClientRect();
        const KV::CPoint centre((client.left + client.right) / 2, (client.top + client.bottom) / 2);
        // The page's point (exact, in layout dots) shown at the centre: the
        // page stands at its place in the column of pages, a margin from its
        // edge (or centred when smaller than the window).
        auto shownAtCentre = [&] {
            const KV::CPoint scroll = view->GetScrollPosition();
            const KV::CSize origin = view->GetPreviewOffset();
            const KV::CSize margin = view->GetPreviewCentringOffset(view->GetViewZoom());
            return std::make_pair(KV::rational(scroll.x - origin.cx - margin.cx + centre.x) / view->GetViewZoom(),
                KV::rational(scroll.y - origin.cy - margin.cy + centre.y) / view->GetViewZoom());
        };
        // Whether the page is larger than the window across and down: a page
        // smaller than the window stands centred, so a step that leaves it
        // so cannot keep a point away from its middle.
        auto larger = [&] {
            return std::make_pair(view->GetTotalSize().cx > client.right, view->GetTotalSize().cy > client.bottom);
        };
        // A step keeps the point at the centre within a device pixel, across
        // and down, wherever the page can stand so.
        auto step = [&](UINT command) {
            const auto before = shownAtCentre();
            const auto largerBefore = larger();
            const int percent = view->GetZoomPercent();
            frame.SendMessageW(WM_COMMAND, MAKEWPARAM(command, 0), 0);
            ProcessEvents();
            ASSERT_NE(view->GetZoomPercent(), percent);
            const auto after = shownAtCentre();
            const auto largerAfter = larger();
            const KV::rational dx = (after.first - before.first) * view->GetViewZoom();
            const KV::rational dy = (after.second - before.second) * view->GetViewZoom();
            if (largerAfter.first || !largerBefore.first) {
                EXPECT_LE(std::abs(dx.Numerator()), dx.Denominator()) << "sideways, at " << view->GetZoomPercent();
            }
            if (largerAfter.second || !largerBefore.second) {
                EXPECT_LE(std::abs(dy.Numerator()), dy.Denominator()) << "up or down, at " << view->GetZoomPercent();
            }
        };
        // Zoom In from the whole page the preview opens on.
        step(40027);
        // In until the page is larger than the window both ways; then a
        // point off the page's top-left corner, as a user scrolled to.
        for (int i = 0; i < 4 && (!larger().first || !larger().second); ++i) {
            frame.SendMessageW(WM_COMMAND, MAKEWPARAM(40027, 0), 0);
        }
        view->SetScrollPosition(KV::CPoint(view->GetTotalSize().cx / 5, view->GetTotalSize().cy / 4));
        ProcessEvents();
        for (const UINT command : {40027u, 40028u}) {
            step(command);
        }
        frame.SendMessageW(WM_COMMAND, MAKEWPARAM(40181, 0), 0);
        ProcessEvents();
    });
}

} // namespace
