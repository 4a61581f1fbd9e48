// The property page base: the read-only mode by control class, its moment,
// the exchange of data at every activation, and help requests.
#include "Shared/UnSup/ZentPropertyPage.h"

#include "../../platform/win/WidgetTest.h"
#include "wex/Frame.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// A page with one exchanged edit. The exchange fails for an empty edit when saving, which the
// activation test uses to refuse a page change.
class CTextPage : public CZentPropertyPage {
public:
    CTextPage(const char16_t* templateName, int editId) : CZentPropertyPage(templateName), editId(editId) {}
    KV::CUnicodeString text = u"start";
    int loads = 0;
    void DoDataExchange(WEX::CDataExchange& exchange) override
    {
        // The same method runs in both directions; loads counts the runs that fill the control and
        // leaves out those that read it back.
        loads += exchange.IsLoading() ? 1 : 0;
        exchange.Text(editId, text, 1);
    }

private:
    int editId;
};

bool enabled(const WEX::CWindow& page, int id)
{
    return IsWindowEnabled(page.GetDlgItem(id)) != FALSE;
}

TEST(ZentPropertyPage, AReadOnlyPageMakesEditsReadOnlyLeavesListsAndDisablesTheRest)
{
    CTextPage page(u"IDD_TEST_PAGE_A", 1101);
    // The flag must be set before the sheet is created, because the page treats its controls while
    // it is being made.
    page.ReadOnly = true;
    WEX::CPropertySheet sheet(u"Sheet");
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create(nullptr));
    HWND edit = page.GetDlgItem(1101);
    EXPECT_TRUE(enabled(page, 1101)) << "an edit stays enabled";
    // The window style and the Qt widget behind the handle each hold a read-only state, so both
    // are checked; setting just one would leave the two out of step.
    EXPECT_NE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY, 0);
    EXPECT_TRUE(static_cast<QLineEdit*>(WinQt::WidgetOf(edit))->isReadOnly());
    EXPECT_TRUE(enabled(page, 1102)) << "a list box is untouched";
    EXPECT_TRUE(enabled(page, 1104)) << "a list view is untouched";
    EXPECT_FALSE(enabled(page, 1103));
    EXPECT_FALSE(enabled(page, 1105));
    EXPECT_FALSE(enabled(page, 1106));
    EXPECT_EQ(WEX::WindowText(edit), KV::CUnicodeString(u"start")) << "the data is still loaded";
}

TEST(ZentPropertyPage, ReadOnlySetAfterThePageIsMadeChangesNothing)
{
    CTextPage page(u"IDD_TEST_PAGE_A", 1101);
    WEX::CPropertySheet sheet(u"Sheet");
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create(nullptr));
    // Create has already made the page, so the flag comes too late: a control that a read-only
    // page disables stays enabled, and the edit has no ES_READONLY bit.
    page.ReadOnly = true;
    EXPECT_TRUE(enabled(page, 1103));
    EXPECT_EQ(GetWindowLongW(page.GetDlgItem(1101), GWL_STYLE) & ES_READONLY, 0);
}

TEST(ZentPropertyPage, ExchangeOnActivationSavesThePageLeftAndLoadsThePageEntered)
{
    // The record of message boxes outlives a single test, so it is cleared here to let the final
    // count of 1 cover this test alone.
    MessageBoxes().shown.clear();
    CTextPage first(u"IDD_TEST_PAGE_A", 1101);
    CTextPage second(u"IDD_TEST_PAGE_B", 1201);
    first.ExchangeOnActivation = second.ExchangeOnActivation = true;
    WEX::CPropertySheet sheet(u"Sheet");
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    ASSERT_TRUE(sheet.Create(nullptr));
    // This changes the control alone; first.text still holds "start" until leaving the page saves
    // it.
    SetWindowTextW(first.GetDlgItem(1101), u"typed");
    // The variable changes before the second page is entered, so the new text can reach the edit
    // only through a load at activation.
    second.text = u"changed meanwhile";
    ASSERT_TRUE(sheet.SetActivePage(1));
    EXPECT_EQ(first.text, KV::CUnicodeString(u"typed"));
    EXPECT_EQ(WEX::WindowText(second.GetDlgItem(1201)), KV::CUnicodeString(u"changed meanwhile"));

    // The empty edit fails the save, and the whole change is given up: page 1 stays active,
    // second.text keeps its earlier value, and one message box is shown.
    SetWindowTextW(second.GetDlgItem(1201), u"");
    EXPECT_FALSE(sheet.SetActivePage(0)) << "a failed save is a refused leave";
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_EQ(second.text, KV::CUnicodeString(u"changed meanwhile"));
    EXPECT_EQ(MessageBoxes().shown.size(), 1u);
}

// Stands in for the application's main frame and records how many help requests arrive and the
// control id of the latest.
class CHelpFrame : public WEX::CFrameWindow {
public:
    int requests = 0;
    int lastControl = 0;
    bool OnContextHelp(const HELPINFO& help) override
    {
        ++requests;
        lastControl = help.iCtrlId;
        return true;
    }
};

TEST(ZentPropertyPage, HelpRequestsGoToTheFramesHelp)
{
    CHelpFrame frame;
    ASSERT_TRUE(frame.CreateFrame(u"Frame"));
    // The main window is a setting outside this test, and frame is a local object, so the setting
    // is put back to null before the frame goes.
    WEX::SetMainWindow(frame);
    CTextPage page(u"IDD_TEST_PAGE_A", 1101);
    WEX::CPropertySheet sheet(u"Sheet");
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create(frame));
    // F1 on a control: its help request climbs to the page, whose map hands it to the frame.
    SendMessageW(page.GetDlgItem(1101), WM_KEYDOWN, VK_F1, 0);
    EXPECT_EQ(frame.requests, 1);
    EXPECT_EQ(frame.lastControl, 1101);
    WEX::SetMainWindow(nullptr);
}

} // namespace
