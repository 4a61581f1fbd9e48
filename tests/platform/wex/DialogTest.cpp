// Dialogs from templates: data exchange in its three directions, refused input
// with its message and the control focused, OK and Cancel from the keyboard,
// the update of controls at idle time, and property sheets.
#include "../win/WidgetTest.h"

#include "kv/Errors.h"
#include "wex/PropertySheet.h"

#include "win/WinQtWindows.h"

#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The starting values the load test expects to see in the controls. The tests then enter different
// ones, so a field that was not saved back shows.
struct CExchangeData {
    KV::CUnicodeString name = u"Ann";
    int count = 12;
    bool flag = true;
    int choice = 1;
    int colour = 2;
    KV::CUnicodeString item = u"Two";
};

class CExchangeDialog : public WEX::CDialog {
public:
    CExchangeDialog() : WEX::CDialog(u"IDD_TEST_EXCHANGE") {}
    CExchangeData data;
    bool countEnabled = true;

    // One routine serves loading, validation and saving: each call ties a control to a field and
    // gives its limits. The order matters to the refusal test, which relies on the name coming
    // before the count.
    void DoDataExchange(WEX::CDataExchange& exchange) override
    {
        // The text is trimmed at both ends and must then hold at least one character, so a name of
        // blanks is refused.
        exchange.Text(1001, data.name, 1, 20, WEX::TM_Both);
        exchange.Integer(1002, data.count, 1, 99);
        exchange.Check(1003, data.flag);
        // Names the first button of the group; the field is the offset from it, so choice 1 checks
        // control 1005.
        exchange.Radio(1004, data.choice);
        // This field keeps the index of the selection, while ListText below keeps the item's text:
        // "Two" stands for selection 1.
        exchange.ListIndex(1006, data.colour);
        exchange.ListText(1007, data.item);
    }

    WEX_DECLARE_MESSAGE_MAP()

private:
    // Called at idle time through the message map row for control 1002; the flag takes effect only
    // then, not when a test sets it.
    void OnUpdateCount(WEX::CCmdUI* command) { command->Enable(countEnabled); }
};

WEX_BEGIN_MESSAGE_MAP(CExchangeDialog, WEX::CDialog)
    WEX::OnUpdateCommandUI<&CExchangeDialog::OnUpdateCount>(1002),
WEX_END_MESSAGE_MAP()

KV::CUnicodeString textOf(HWND control)
{
    return WEX::WindowText(control);
}

// The dialog is created without a modal loop, so each test can set its controls and call SaveData
// directly.
class Exchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list of message boxes is shared between tests, so what earlier ones left has to go
        // before counts are checked.
        MessageBoxes().shown.clear();
        ASSERT_TRUE(dialog.Create(nullptr));
    }
    HWND Item(int id) const { return dialog.GetDlgItem(id); }
    CExchangeDialog dialog;
};

TEST_F(Exchange, LoadsTheControlsWhenTheDialogStartsAndSavesThemBack)
{
    EXPECT_EQ(textOf(Item(1001)), KV::CUnicodeString(u"Ann"));
    EXPECT_EQ(textOf(Item(1002)), KV::CUnicodeString(u"12"));
    EXPECT_EQ(SendMessageW(Item(1003), BM_GETCHECK, 0, 0), BST_CHECKED);
    // Choice 1 is the second button of the group that begins at 1004.
    EXPECT_EQ(SendMessageW(Item(1005), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(Item(1006), CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageW(Item(1007), LB_GETCURSEL, 0, 0), 1);

    SetWindowTextW(Item(1001), u"  Bob ");
    SetWindowTextW(Item(1002), u"7");
    SendMessageW(Item(1003), BM_SETCHECK, BST_UNCHECKED, 0);
    // A click rather than BM_SETCHECK: in the window API the click on an automatic radio button is
    // what also clears the others of its group, here 1005.
    SendMessageW(Item(1004), BM_CLICK, 0, 0);
    SendMessageW(Item(1006), CB_SETCURSEL, 0, 0);
    SendMessageW(Item(1007), LB_SETCURSEL, 0, 0);
    ASSERT_TRUE(dialog.SaveData());
    EXPECT_EQ(dialog.data.name, KV::CUnicodeString(u"Bob")) << "trimmed at both ends";
    EXPECT_EQ(dialog.data.count, 7);
    EXPECT_FALSE(dialog.data.flag);
    EXPECT_EQ(dialog.data.choice, 0);
    EXPECT_EQ(dialog.data.colour, 0);
    EXPECT_EQ(dialog.data.item, KV::CUnicodeString(u"One"));
    EXPECT_TRUE(MessageBoxes().shown.empty());
}

TEST_F(Exchange, RefusesBadInputWithItsMessageTheControlFocusedAndNothingSaved)
{
    // The focus is checked below, which needs the dialog shown and active.
    ASSERT_TRUE(ShowActive(dialog));
    // Text that is no number, no text at all, and 100, the first value above the limit of 99.
    const struct Case {
        const char16_t* count;
        const char* message;
    } cases[] = {
        {u"abc", "MSG_WEX_INVALID_VALUE"},
        {u"", "MSG_WEX_NEED_NOT_EMPTY_TEXT"},
        {u"100", "MSG_WEX_VALUE_OUT_OF_RANGE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        MessageBoxes().shown.clear();
        // The focus starts on the other control, so finding it on 1002 afterwards shows that the
        // refusal moved it.
        SetFocus(Item(1001));
        // A valid change made in the same attempt. The name is exchanged before the count, so
        // saving field by field would leave "Changed" in the data.
        SetWindowTextW(Item(1001), u"Changed");
        SetWindowTextW(Item(1002), c.count);
        EXPECT_FALSE(dialog.SaveData());
        ASSERT_EQ(MessageBoxes().shown.size(), 1u);
        KV::CUnicodeString expected = KV::CMessage(c.message).UnicodeStr();
        // These are the limits passed to Integer in DoDataExchange; change them together.
        expected = KV::SubstParam(expected, u"1", u"99");
        EXPECT_EQ(MessageBoxes().shown[0].text, expected);
        EXPECT_EQ(GetFocus(), Item(1002));
        EXPECT_EQ(dialog.data.name, KV::CUnicodeString(u"Ann")) << "validation comes before any field is saved";
        EXPECT_EQ(dialog.data.count, 12);
    }
    SetWindowTextW(Item(1001), u"  ");
    // The count is valid this time, so only the name can be refused, and the focus has to come
    // back from 1002 to 1001.
    SetWindowTextW(Item(1002), u"5");
    MessageBoxes().shown.clear();
    EXPECT_FALSE(dialog.SaveData()) << "a name of blanks is empty once trimmed";
    EXPECT_EQ(GetFocus(), Item(1001));
}

TEST_F(Exchange, EnterIsOkAndEndsTheDialogWhenTheDataIsValid)
{
    ASSERT_TRUE(ShowActive(dialog));
    SetFocus(Item(1002));
    SetWindowTextW(Item(1002), u"x");
    // The key goes to the edit control and not to the dialog, so this covers the whole way from a
    // focused control to OK.
    QTest::keyClick(WinQt::WidgetOf(Item(1002)), Qt::Key_Return);
    EXPECT_TRUE(dialog.IsWindowVisible()) << "invalid data keeps the dialog";
    EXPECT_EQ(MessageBoxes().shown.size(), 1u);
    SetWindowTextW(Item(1002), u"44");
    QTest::keyClick(WinQt::WidgetOf(Item(1002)), Qt::Key_Return);
    EXPECT_FALSE(dialog.IsWindowVisible());
    EXPECT_EQ(dialog.data.count, 44);
}

TEST_F(Exchange, IdleWorkUpdatesTheControlsThroughTheDialogsRows)
{
    dialog.ShowWindow(SW_SHOW);
    dialog.countEnabled = false;
    // Gives the dialog idle time, in which it asks OnUpdateCount for the state of control 1002.
    ProcessEvents();
    EXPECT_FALSE(IsWindowEnabled(Item(1002)));
    dialog.countEnabled = true;
    ProcessEvents();
    EXPECT_TRUE(IsWindowEnabled(Item(1002)));
    EXPECT_TRUE(IsWindowEnabled(Item(1001))) << "controls without a row are left as they are";
}

TEST(WexDialogs, AModalDialogReturnsHowItEnded)
{
    CExchangeDialog dialog;
    // Queued before DoModal, which returns only when the dialog ends; the timer fires inside the
    // modal loop, when the controls exist.
    QTimer::singleShot(0, [&dialog] {
        SetWindowTextW(dialog.GetDlgItem(1002), u"3");
        dialog.SendMessageW(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.data.count, 3);
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr) << "the window is gone once the modal loop returns";
    CExchangeDialog missing;
    // A template that cannot be found is reported by the return value, not by an exception.
    EXPECT_EQ(static_cast<WEX::CDialog&>(missing).Create(u"IDD_NO_SUCH_TEMPLATE", nullptr), false);
}

// A dialog whose OK handler fails with an exception the window library does not catch.
class CFailingDialog : public CExchangeDialog {
public:
    // Reached through the IDOK command, so the exception starts inside a message handler and has
    // to pass through the modal loop to DoModal's caller.
    void OnOK() override { throw std::runtime_error("the handler failed"); }
};

TEST(WexDialogs, AnExceptionLeavingTheModalLoopLeavesNoLoopBehindForTheNextDialog)
{
    CFailingDialog failing;
    QTimer::singleShot(0, [&failing] { failing.SendMessageW(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
    EXPECT_THROW(failing.DoModal(), std::runtime_error);
    ASSERT_NE(failing.GetSafeHwnd(), nullptr) << "the window outlives the loop it ran in";
    EXPECT_NE(WinQt::WidgetOf(failing.GetSafeHwnd())->windowModality(), Qt::ApplicationModal)
        << "no longer modal once its loop is gone";
    EXPECT_FALSE(failing.IsWindowVisible()) << "nor shown over the windows it would block";
    // While a second dialog runs, the first one is ended: that must not end
    // the second's loop (or touch the first's, gone with its stack frame).
    CExchangeDialog second;
    // Set only by the second dialog's own late timer, so it tells a loop that ran to its OK from
    // one that was ended early.
    bool ranToTheEnd = false;
    // Runs inside the second dialog's loop and ends the first dialog there. The real OK follows 20
    // ms later; had EndDialog stopped the wrong loop, DoModal would return before that and the
    // flag would stay false.
    QTimer::singleShot(0, [&] {
        ::EndDialog(failing.GetSafeHwnd(), IDCANCEL);
        QTimer::singleShot(20, [&] {
            ranToTheEnd = true;
            SetWindowTextW(second.GetDlgItem(1002), u"5");
            second.SendMessageW(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
    });
    EXPECT_EQ(second.DoModal(), IDOK);
    EXPECT_TRUE(ranToTheEnd) << "the second dialog ran until its own OK";
    EXPECT_EQ(second.data.count, 5);
    // DoModal did not destroy this window when the exception left it, so the test does.
    failing.DestroyWindow();
}

// ----- Property sheets ----------------------------------------------------------------------

class CCountingPage : public WEX::CPropertyPage {
public:
    CCountingPage(const char16_t* templateName, int editId) : WEX::CPropertyPage(templateName), editId(editId) {}
    KV::CUnicodeString text = u"start";
    int activations = 0;
    int leaves = 0;
    // Agrees to become active each time and counts it, so tests can tell a first visit from a
    // return.
    bool OnSetActive() override
    {
        ++activations;
        return true;
    }
    // Counts the attempt first, so a refused one counts too; the answer itself is the base
    // class's.
    bool OnKillActive() override
    {
        ++leaves;
        return WEX::CPropertyPage::OnKillActive();
    }
    // The minimum length of 1 makes an empty text invalid, which is how the tests hold a page
    // back.
    void DoDataExchange(WEX::CDataExchange& exchange) override { exchange.Text(editId, text, 1); }

private:
    int editId;
};

TEST(WexPropertySheets, PagesAreLeftOnlyWhenValidAndOkSavesEveryPage)
{
    MessageBoxes().shown.clear();
    // The sheet is given pointers to the pages, so they are declared first and outlive it.
    CCountingPage first(u"IDD_TEST_PAGE_A", 1101);
    CCountingPage second(u"IDD_TEST_PAGE_B", 1201);
    WEX::CPropertySheet sheet(u"Sheet");
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    ASSERT_TRUE(sheet.Create(nullptr));
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    // Creating the sheet already activates its first page, without a call to SetActivePage.
    EXPECT_EQ(first.activations, 1);
    EXPECT_EQ(sheet.FindPage(u"IDD_TEST_PAGE_B"), &second);
    // The second page has its window as a child of the sheet before it is ever activated.
    EXPECT_EQ(GetParent(second), sheet.GetSafeHwnd());

    SetWindowTextW(first.GetDlgItem(1101), u"");
    EXPECT_FALSE(sheet.SetActivePage(1)) << "an empty text keeps the page";
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_EQ(MessageBoxes().shown.size(), 1u);

    SetWindowTextW(first.GetDlgItem(1101), u"one");
    EXPECT_TRUE(sheet.SetActivePage(1));
    EXPECT_EQ(second.activations, 1);
    SetWindowTextW(second.GetDlgItem(1201), u"two");
    // OK is pressed on the second page, yet the first one's text must be saved as well.
    sheet.SendMessageW(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(first.text, KV::CUnicodeString(u"one"));
    EXPECT_EQ(second.text, KV::CUnicodeString(u"two"));
    EXPECT_FALSE(sheet.IsWindowVisible());
}

// ----- Wizard mode --------------------------------------------------------------------------

// A wizard step: enables the buttons it was given, and can refuse Next.
class CWizardStep : public CCountingPage {
public:
    CWizardStep(const char16_t* templateName, int editId, DWORD buttons) : CCountingPage(templateName, editId), buttons(buttons) {}
    DWORD buttons;
    LRESULT nextAnswer = 0;
    int finishes = 0;
    // The buttons are set at each activation, so the sheet's row follows the page whether it is
    // reached by Next or by Back.
    bool OnSetActive() override
    {
        GetSheet()->SetWizardButtons(buttons);
        return CCountingPage::OnSetActive();
    }
    // 0 lets the wizard go on and -1 keeps the page; the test changes the answer while the wizard
    // runs.
    LRESULT OnWizardNext() override { return nextAnswer; }
    // Counts before the base class decides, so a Finish refused for invalid data is counted too.
    bool OnWizardFinish() override
    {
        ++finishes;
        return CCountingPage::OnWizardFinish();
    }
};

// Finds a button by its Qt object name; the result is null when there is none, so callers check it
// before use.
QPushButton* WizardButton(WEX::CPropertySheet& sheet, const char* name)
{
    return WinQt::WidgetOf(sheet.GetSafeHwnd())->findChild<QPushButton*>(QString::fromLatin1(name));
}

TEST(WexPropertySheets, AWizardStepsThroughItsPagesAndFinishesWithTheLastPageSaved)
{
    MessageBoxes().shown.clear();
    CWizardStep first(u"IDD_TEST_PAGE_A", 1101, WEX::PSWIZB_NEXT);
    CWizardStep second(u"IDD_TEST_PAGE_B", 1201, WEX::PSWIZB_BACK | WEX::PSWIZB_FINISH);
    WEX::CPropertySheet sheet(u"Wizard");
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    sheet.SetWizardMode();
    // Masked, because other flags may be set beside the wizard one.
    EXPECT_EQ(sheet.GetFlags() & WEX::PSH_WIZARD, WEX::PSH_WIZARD);
    // The steps run inside DoModal's loop below, which ends only when the last of them finishes
    // the wizard.
    QTimer::singleShot(0, [&] {
        QPushButton* back = WizardButton(sheet, "wizardBack");
        QPushButton* next = WizardButton(sheet, "wizardNext");
        QPushButton* finish = WizardButton(sheet, "wizardFinish");
        ASSERT_TRUE(back != nullptr && next != nullptr && finish != nullptr);
        EXPECT_FALSE(back->isEnabled());
        EXPECT_TRUE(next->isEnabled() && !next->isHidden());
        EXPECT_TRUE(finish->isHidden());
        EXPECT_TRUE(WinQt::WidgetOf(sheet.GetSafeHwnd())->findChild<QTabBar*>()->isHidden());

        // The first page enables only Next: Back is greyed and Finish hidden, so neither press may
        // have an effect.
        sheet.PressButton(WEX::PSBTN_BACK);
        sheet.PressButton(WEX::PSBTN_FINISH);
        EXPECT_EQ(sheet.GetActiveIndex(), 0) << "disabled or hidden buttons do nothing";
        EXPECT_EQ(first.finishes, 0);

        first.nextAnswer = -1;
        sheet.PressButton(WEX::PSBTN_NEXT);
        EXPECT_EQ(sheet.GetActiveIndex(), 0) << "-1 from OnWizardNext keeps the page";
        first.nextAnswer = 0;
        SetWindowTextW(first.GetDlgItem(1101), u"");
        sheet.PressButton(WEX::PSBTN_NEXT);
        EXPECT_EQ(sheet.GetActiveIndex(), 0) << "an invalid page is not left";
        EXPECT_EQ(MessageBoxes().shown.size(), 1u);
        SetWindowTextW(first.GetDlgItem(1101), u"one");
        sheet.PressButton(WEX::PSBTN_NEXT);
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        EXPECT_EQ(sheet.GetWizardButtons(), WEX::PSWIZB_BACK | WEX::PSWIZB_FINISH);
        // The buttons now follow the second page's mask, which has Back and Finish but not Next.
        EXPECT_TRUE(back->isEnabled() && next->isHidden() && finish->isEnabled() && !finish->isHidden());

        sheet.PressButton(WEX::PSBTN_BACK);
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        // Once when the wizard opened and once on coming back.
        EXPECT_EQ(first.activations, 2);
        // Enter presses the shown default button: Next here, Finish on the last page.
        sheet.SendMessageW(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        SetWindowTextW(second.GetDlgItem(1201), u"");
        sheet.PressButton(WEX::PSBTN_FINISH);
        // The handler was asked and counted the call, but the empty text made it refuse.
        EXPECT_EQ(second.finishes, 1);
        EXPECT_TRUE(sheet.IsWindowVisible()) << "an invalid last page keeps the wizard open";
        SetWindowTextW(second.GetDlgItem(1201), u"two");
        sheet.SendMessageW(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    // The IDOK command ended the wizard, yet the result is the Finish identifier, since Enter
    // stands for the default button.
    EXPECT_EQ(sheet.DoModal(), WEX::ID_WIZFINISH);
    EXPECT_EQ(WEX::ID_WIZFINISH, 12325);
    EXPECT_EQ(second.text, KV::CUnicodeString(u"two")) << "Finish saves the active page";
    EXPECT_EQ(first.text, KV::CUnicodeString(u"start")) << "a wizard saves only on Finish, and only the active page";
}

TEST(WexPropertySheets, CancellingAWizardSavesNothing)
{
    // A single page whose Finish button is shown but cannot be pressed.
    CWizardStep first(u"IDD_TEST_PAGE_A", 1101, WEX::PSWIZB_DISABLEDFINISH);
    WEX::CPropertySheet sheet(u"Wizard");
    sheet.AddPage(&first);
    sheet.SetWizardMode();
    QTimer::singleShot(0, [&] {
        // A valid text, so that its absence from the data at the end is due to Cancel and not to a
        // refused value.
        SetWindowTextW(first.GetDlgItem(1101), u"changed");
        QPushButton* finish = WizardButton(sheet, "wizardFinish");
        EXPECT_TRUE(!finish->isHidden() && !finish->isEnabled()) << "a disabled Finish is shown, greyed";
        sheet.SendMessageW(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_TRUE(sheet.IsWindowVisible()) << "Enter on a greyed Finish does nothing";
        sheet.PressButton(WEX::PSBTN_CANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(first.text, KV::CUnicodeString(u"start"));
    // Neither Enter on the greyed button nor Cancel reaches OnWizardFinish.
    EXPECT_EQ(first.finishes, 0);
}

} // namespace
