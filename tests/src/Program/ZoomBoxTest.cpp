// The zoom box of the main toolbar shows the whole percentage at every zoom,
// from the smallest (25 %) to the largest (800 %), in small and large
// interface fonts.
#include "ProgramFixture.h"

#include "Frame/StandardToolbar.h"
#include "Frame/Toolbars.h"
#include "Frame/VelmoraView.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>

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

} // namespace
