// The page tabs show each page's whole name: every tab's text fits the room
// the tab gives it, measured in the font the tab is drawn with (the current
// tab's is bold), whichever tab is current.
#include "ProgramFixture.h"

#include "Form/Layout.h"
#include "FormFile/FormFile.h"
#include "Frame/ContainerView.h"
#include "Frame/MainFrame.h"
#include "Frame/TabControl.h"
#include "Frame/VelmoraView.h"
#include "win/WinQtWindows.h"

#include <QFontMetrics>
#include <QWidget>

namespace {

// Builds a four-page form in the running program, then makes each tab current in turn and compares
// every tab's text with the rectangles the strip holds for it, sixteen combinations in all.
class PageTabs : public ProgramFixture {};

TEST_F(PageTabs, EveryTabsTextFitsItsTabInTheFontItIsDrawnWith)
{
    // A failed ASSERT leaves only this lambda, so RunApp still posts the exit command and the
    // program ends.
    RunApp({}, [](CVelmoraApp& app) {
        app.OnNewForm(ID_NEW_DEFAULT_FORM);
        CVelmoraView* view = app.GetMainFrame().GetView();
        ASSERT_TRUE(view != nullptr && view->GetTabControl() != nullptr);
        CFormFile& form = app.GetFormDocument()->GetForm();
        const char16_t* const names[] = {u"Applicant", u"Wm", u"Signature and date", u"Illiquid"};
        form.GetPage(0)->SetName(names[0]);
        // The new form already has page 0, so three appends make the four pages.
        for (int i = 1; i < 4; ++i) {
            ASSERT_TRUE(view->OnCmdMsg(ID_PAGE_APPEND, WEX::CN_COMMAND, nullptr, nullptr));
            form.GetPage(i)->SetName(names[i]);
        }
        ASSERT_EQ(form.GetPageCount(), 4);
        CDragAnDropTabControl& strip = view->GetTabControl()->GetStrip();
        const QFont font = WinQt::WidgetOf(strip.GetSafeHwnd())->font();
        for (int current = 0; current < 4; ++current) {
            strip.SetCurSel(current);
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(testing::Message() << "tab " << i << ", current " << current);
                const WEX_Old::CTabItem& tab = strip.GetTab(i);
                // Checked before the width, since a shortened text would fit and hide the loss.
                ASSERT_EQ(tab.displayText, KV::CUnicodeString(names[i]));
                QFont drawn = font;
                // Set on a copy, so bold never carries over to the next tab.
                drawn.setBold(i == current);
                EXPECT_LE(QFontMetrics(drawn).horizontalAdvance(tab.displayText.ToQString()),
                    tab.textRect.right - tab.textRect.left);
                // A wide enough text rectangle could still run past the tab's right edge.
                EXPECT_LE(tab.textRect.right, tab.tabRect.right);
            }
        }
    });
}

} // namespace
