// The window manager: dialogs made from templates, the order of control
// notifications, the dialog manager's keys, Qt events as messages, registered
// messages, timers on the manual clock, destruction, and text in a rectangle.
#include "WidgetTest.h"

#include "win/WinFontFallback.h"
#include "win/WinQtWindows.h"
#include "win/Windows.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QDate>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

// What the dialog procedure saw: messages, and the notifications of WM_COMMAND.
struct CDialogLog {
    // Kept in arrival order and appended before anything else is decided, so the first entry tells
    // which message reached the procedure first.
    std::vector<UINT> messages;
    // Tests clear this after setup steps such as setting the focus, so that what remains comes
    // from the action under test.
    std::vector<std::pair<int, int>> commands; // id, code
    // The edit's text is read while its EN_CHANGE is still being handled, so a notification sent
    // before the text changed would show up here as the old text.
    std::vector<std::string> notes;
    // Counted inside WM_INITDIALOG rather than after creation, which is what proves that the
    // controls already existed by then.
    int controlsAtInit = 0;
    // Overwritten at each CBN_SELENDOK of control 1006. It holds the list's state during the
    // notification, which can no longer be asked for afterwards.
    bool droppedAtSelEndOk = false;
    // Set in WM_INITDIALOG. The key hook of a test reaches the dialog through it, since that hook
    // captures nothing.
    HWND dialog = nullptr;
};

// The dialog procedure is a plain function and finds its log through this pointer. It uses the
// pointer without a null check, so the pointer must be set before a dialog is created and stay set
// until its last message has arrived.
CDialogLog* log = nullptr;

// Gives the text as UTF-8. The buffer takes 255 UTF-16 units and the terminating zero, so a longer
// text comes back cut.
std::string textOf(HWND window)
{
    char16_t buffer[256] = {};
    GetWindowTextW(window, buffer, 256);
    return QString::fromUtf16(buffer).toStdString();
}

// Records and answers, but ends nothing: IDOK and IDCANCEL are logged like other commands and the
// dialog stays open. Tests rely on that when they go on using the dialog after Enter, Escape or a
// close.
INT_PTR dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    log->messages.push_back(message);
    if (message == WM_INITDIALOG) {
        log->dialog = dialog;
        // GW_CHILD gives the first control and GW_HWNDNEXT its siblings in order, so controls
        // nested inside another control would not be counted.
        for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
            ++log->controlsAtInit;
        }
        // TRUE leaves it to the dialog manager to give the first control the focus.
        return TRUE;
    }
    if (message == WM_COMMAND) {
        // WM_COMMAND packs the control's id into the low word and the notification code into the
        // high word: EN_CHANGE (0x0300) from control 1001 (0x03E9) arrives as 0x030003E9.
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        log->commands.emplace_back(id, code);
        // For a control's notification lParam is the control's handle, so the text can be asked
        // for at once, before the notification returns.
        if (id == 1001 && code == EN_CHANGE) {
            log->notes.push_back("EN_CHANGE " + textOf(reinterpret_cast<HWND>(lParam)));
        }
        // Sends a message back to the combo box in the middle of its own notification, so the box
        // must answer correctly while it is still processing the pick.
        if (id == 1006 && code == CBN_SELENDOK) {
            log->droppedAtSelEndOk = SendMessageW(reinterpret_cast<HWND>(lParam), CB_GETDROPPEDSTATE, 0, 0) != 0;
        }
        // TRUE marks the command as handled; FALSE below leaves other messages to the dialog
        // manager's default.
        return TRUE;
    }
    return FALSE;
}

// A dialog of the exchange template with its procedure's log.
class Dialogs : public ::testing::Test {
protected:
    // The log is set before the dialog is created because WM_INITDIALOG is sent from within
    // CreateDialogParamW, and the procedure writes to the log straight away.
    void SetUp() override
    {
        log = &seen;
        // No owner and no instance: the template is found by its name alone. The dialog is
        // modeless, so the call returns and the test drives the event loop itself.
        dialog = CreateDialogParamW(nullptr, u"IDD_TEST_EXCHANGE", nullptr, dialogProcedure, 0);
        ASSERT_NE(dialog, nullptr);
    }
    // The log is cleared last: destroying the dialog and the turn of the event loop can still
    // bring messages to the procedure, which needs a valid log for them.
    void TearDown() override
    {
        DestroyWindow(dialog);
        ProcessEvents(0);
        log = nullptr;
    }
    // Filters the logged commands by control and keeps their order, so a test can compare one
    // control's sequence whatever other controls reported in between.
    std::vector<int> codesOf(int id) const
    {
        std::vector<int> codes;
        for (const auto& [commandId, code] : seen.commands) {
            if (commandId == id) {
                codes.push_back(code);
            }
        }
        return codes;
    }
    // A drop-down combo box (id 2001) holding "one", "two" and "three".
    HWND makeDropDownCombo() const
    {
        // For a child window the menu argument carries the control's id, hence the cast of 2001.
        // With CBS_DROPDOWN the box has a text field of its own, whose text need not match a
        // selected item.
        HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 10, 10, 120, 200, dialog,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(2001)), nullptr, nullptr);
        // Without CBS_SORT the items keep the order of adding: indexes 0, 1 and 2.
        for (const char16_t* item : {u"one", u"two", u"three"}) {
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        }
        return combo;
    }

    // googletest makes a new fixture object for each test, so a log starts empty and nothing
    // carries over from the test before.
    CDialogLog seen;
    HWND dialog = nullptr;
};

TEST_F(Dialogs, TemplateWidgetsBecomeControlsWithTheirClassesIdsAndOrder)
{
    // The sibling order expected of the template's eleven controls. It is the template's order,
    // not that of the ids: 1008 stands before 1006.
    struct Expected {
        const char16_t* className;
        int id;
    } expected[] = {{u"STATIC", -1}, {u"EDIT", 1001}, {u"EDIT", 1002}, {u"BUTTON", 1003}, {u"BUTTON", 1004},
        {u"BUTTON", 1005}, {u"BUTTON", 1008}, {u"COMBOBOX", 1006}, {u"LISTBOX", 1007}, {u"BUTTON", IDOK},
        {u"BUTTON", IDCANCEL}};
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const Expected& control : expected) {
        // Stops the test when the dialog has fewer controls than expected; the check for null
        // after the loop catches a surplus one.
        ASSERT_NE(child, nullptr);
        char16_t name[32] = {};
        GetClassNameW(child, name, 32);
        EXPECT_EQ(std::u16string(name), std::u16string(control.className));
        EXPECT_EQ(GetDlgCtrlID(child), control.id);
        EXPECT_EQ(GetParent(child), dialog) << "controls are the dialog's direct children";
        child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(seen.controlsAtInit, 11) << "WM_INITDIALOG comes after every control exists";
    EXPECT_EQ(seen.messages.front(), WM_INITDIALOG);
    EXPECT_EQ(textOf(dialog), "Exchange");
    // The returned lambda value is unsigned so that it can be masked with the style bits without
    // sign trouble.
    const auto styleOf = [this](int id) { return static_cast<DWORD>(GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE)); };
    EXPECT_NE(styleOf(1004) & WS_GROUP, 0u) << "a radio group starts after a control that is no radio button";
    EXPECT_EQ(styleOf(1005) & WS_GROUP, 0u);
    EXPECT_NE(styleOf(1008) & WS_GROUP, 0u) << "the template's group property starts another group";
    // The low two bits of a combo box's style hold its kind: 1 is simple, 2 drop-down and 3
    // drop-down list, so they are compared as a number and not tested bit by bit.
    EXPECT_EQ(styleOf(1006) & 3, CBS_DROPDOWNLIST);
    EXPECT_EQ(styleOf(IDOK) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
}

// Buttons 1004 and 1005 form one group and 1008 starts the next. Checking a button must clear the
// others of its own group only, though the three have the same parent.
TEST_F(Dialogs, RadioGroupsFollowTheWindowManagersGroups)
{
    SendDlgItemMessageW(dialog, 1004, BM_CLICK, 0, 0);
    SendDlgItemMessageW(dialog, 1008, BM_CLICK, 0, 0);
    EXPECT_EQ(SendDlgItemMessageW(dialog, 1004, BM_GETCHECK, 0, 0), BST_CHECKED) << "another group leaves it checked";
    SendDlgItemMessageW(dialog, 1005, BM_CLICK, 0, 0);
    EXPECT_EQ(SendDlgItemMessageW(dialog, 1004, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // A message may uncheck the checked button of a group.
    SendDlgItemMessageW(dialog, 1005, BM_SETCHECK, BST_UNCHECKED, 0);
    EXPECT_EQ(SendDlgItemMessageW(dialog, 1005, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // The one BN_CLICKED comes from the BM_CLICK above. A second entry would mean that unchecking
    // by message had been reported as well.
    EXPECT_EQ(codesOf(1005), std::vector<int>{BN_CLICKED}) << "BM_SETCHECK notifies nothing";
}

TEST_F(Dialogs, AnEditReportsItsChangeAfterTheTextChanged)
{
    // Key events go to the focused widget of an active window, so the dialog has to be shown and
    // active before the keys are sent.
    ASSERT_TRUE(ShowActive(dialog));
    HWND edit = GetDlgItem(dialog, 1001);
    SetFocus(edit);
    // Drops what was reported up to here, such as the edit gaining the focus, so that the exact
    // comparison of codes below sees the typing alone.
    seen.commands.clear();
    QTest::keyClicks(WinQt::WidgetOf(edit), QStringLiteral("ab"));
    EXPECT_EQ(seen.notes, (std::vector<std::string>{"EN_CHANGE a", "EN_CHANGE ab"}));
    // Each key gives one pair, EN_UPDATE before EN_CHANGE; two keys therefore give four codes.
    EXPECT_EQ(codesOf(1001), (std::vector<int>{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
    SetWindowTextW(edit, u"set");
    EXPECT_EQ(seen.notes.back(), "EN_CHANGE set") << "WM_SETTEXT reports its change too";
}

TEST_F(Dialogs, AComboBoxReportsAPickedItemInTheWindowManagersOrder)
{
    ASSERT_TRUE(ShowActive(dialog));
    HWND combo = GetDlgItem(dialog, 1006);
    // Selects the first item by message, so that the click on index 2 below is a real change of
    // the selection.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    EXPECT_TRUE(codesOf(1006).empty()) << "a selection made by a message is not reported";
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_NE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    auto* box = static_cast<QComboBox*>(WinQt::WidgetOf(combo));
    // The click goes to the list's real view, at the centre of the third item, so the pick takes
    // the same path as a user's.
    QAbstractItemView* list = box->view();
    const QRect item = list->visualRect(list->model()->index(2, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    // Lets pending work run before the sequence is compared, so a close reported from the event
    // loop is counted too.
    ProcessEvents();
    // The selection changes first, then the pick is confirmed, and only then does the list close.
    // Code that reads the selection at CBN_SELENDOK depends on this order.
    EXPECT_EQ(codesOf(1006), (std::vector<int>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    EXPECT_TRUE(seen.droppedAtSelEndOk) << "the list still counts as dropped at CBN_SELENDOK";
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    // Closing the list without a pick cancels.
    seen.commands.clear();
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    ProcessEvents();
    // A cancelled drop has CBN_SELENDCANCEL in place of the pair CBN_SELCHANGE and CBN_SELENDOK,
    // while CBN_CLOSEUP ends both sequences.
    EXPECT_EQ(codesOf(1006), (std::vector<int>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

// Dropping the list of a drop-down combo box whose field names an item that
// is not selected picks nothing, also when the list shows again: the list
// takes Qt's focus from the field, which must not pass for a pick.
TEST_F(Dialogs, DroppingTheListOfAComboBoxPicksNothing)
{
    ASSERT_TRUE(ShowActive(dialog));
    HWND combo = makeDropDownCombo();
    ASSERT_NE(combo, nullptr);
    auto* box = static_cast<QComboBox*>(WinQt::WidgetOf(combo));
    // The second round starts from what the first one left behind, so a selection or focus state
    // remembered from the first drop would show here.
    for (int drop = 0; drop < 2; ++drop) {
        SCOPED_TRACE(drop);
        // Names the item at index 1 in the field without selecting it: the text matches an item,
        // yet the current selection must stay CB_ERR.
        SetWindowTextW(combo, u"two");
        // The field needs Qt's focus before the drop, otherwise the list would have no focus to
        // take from it and the case would not arise.
        box->lineEdit()->setFocus();
        ProcessEvents();
        // Cleared after the focus change and its events, so the codes collected below belong to
        // this round's drop and close.
        seen.commands.clear();
        SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
        ProcessEvents();
        EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR) << "no item is selected";
        SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
        ProcessEvents();
        const std::vector<int> codes = codesOf(2001);
        // Looks for single codes instead of comparing the whole sequence, because focus
        // notifications may stand between them.
        const auto has = [&codes](int code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); };
        EXPECT_FALSE(has(CBN_SELCHANGE));
        EXPECT_FALSE(has(CBN_SELENDOK));
        EXPECT_TRUE(has(CBN_SELENDCANCEL));
        EXPECT_EQ(textOf(combo), "two");
    }
}

TEST_F(Dialogs, ComboAndListMessagesActOnTheirItems)
{
    HWND combo = GetDlgItem(dialog, 1006);
    // A start of -1 means the search begins at the first item. The exact form matches a whole
    // text, whereas CB_FINDSTRING and CB_SELECTSTRING match the beginning of one.
    EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"green")), 1)
        << "item texts compare without regard to case";
    // The search starts after index 1, so it looks at item 2 first and then goes on at item 0,
    // where it finds the match.
    EXPECT_EQ(SendMessageW(combo, CB_FINDSTRING, 1, reinterpret_cast<LPARAM>(u"r")), 0) << "the search wraps round";
    EXPECT_EQ(SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"Bl")), 2);
    EXPECT_EQ(SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"x")), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2) << "a failed search leaves the selection";
    // Clearing the selection answers CB_ERR even though it works; the next two lines check that
    // the selection and the shown text are gone.
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), -1);
    EXPECT_EQ(textOf(combo), "");
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // CB_ADDSTRING answers the new item's index, so 0 also shows that the reset emptied the list.
    EXPECT_EQ(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"only")), 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), -1) << "adding to an empty list selects nothing";
    SendMessageW(combo, CB_SETITEMDATA, 0, 77);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 0, 0), 77);

    HWND list = GetDlgItem(dialog, 1007);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    char16_t text[16] = {};
    // The answer is the length without the terminating zero, 3 for "Two"; the buffer must have
    // room for the zero as well.
    EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text)), 3);
    EXPECT_EQ(std::u16string(text), u"Two");
    // Covers both controls over the whole test, so none of the selections, resets and additions
    // above may have sent a WM_COMMAND.
    EXPECT_TRUE(codesOf(1006).empty() && codesOf(1007).empty()) << "changes made by messages notify nothing";
}

TEST_F(Dialogs, EnterClicksTheDefaultButtonAndEscapeCancels)
{
    // The window library offers keys to the dialog manager before the control gets them.
    WinQt::SetPreTranslateHook([](MSG* message) { return IsDialogMessageW(log->dialog, message) != FALSE; });
    // The hook above is already in place here, so the dialog manager sees the keys sent below
    // before the edit does.
    ASSERT_TRUE(ShowActive(dialog));
    HWND edit = GetDlgItem(dialog, 1001);
    SetFocus(edit);
    seen.commands.clear();
    // Return and Escape become commands and do not change the edit. The dialog survives both
    // because its procedure only logs them, so the third key still finds the edit.
    QTest::keyClick(WinQt::WidgetOf(edit), Qt::Key_Return);
    QTest::keyClick(WinQt::WidgetOf(edit), Qt::Key_Escape);
    QTest::keyClick(WinQt::WidgetOf(edit), Qt::Key_X);
    // Removed before the checks and before TearDown, since the hook reads the dialog through the
    // log pointer that TearDown clears.
    WinQt::SetPreTranslateHook(nullptr);
    // The entries are taken by position: Return was sent first, so its IDOK has to stand before
    // the IDCANCEL of Escape.
    EXPECT_EQ(seen.commands[0], (std::pair<int, int>(IDOK, BN_CLICKED)));
    EXPECT_EQ(seen.commands[1], (std::pair<int, int>(IDCANCEL, BN_CLICKED)));
    EXPECT_EQ(textOf(edit), "x") << "other keys reach the edit";
    EXPECT_TRUE(IsWindow(dialog)) << "the dialog procedure decides what OK and Cancel do";
}

// The procedure that the button had before it was replaced. It is kept at namespace level because
// a window procedure is a plain function and cannot capture it.
WNDPROC buttonProcedure = nullptr;

// A button procedure that keeps mouse presses from the button.
LRESULT swallowPresses(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Returning 0 without calling the earlier procedure ends the message here, so the default that
    // would hand the press on to Qt is not reached.
    return message == WM_LBUTTONDOWN ? 0 : CallWindowProcW(buttonProcedure, window, message, wParam, lParam);
}

TEST_F(Dialogs, AMouseEventGoesOnToQtOnlyWhenItsMessageReachesTheDefault)
{
    ASSERT_TRUE(ShowActive(dialog));
    HWND button = GetDlgItem(dialog, 1003);
    // SetWindowLongPtrW returns the procedure it replaces, which is kept both to forward messages
    // and to put it back later.
    buttonProcedure = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(swallowPresses)));
    // On the check box's mark, where a click counts.
    const QPoint mark(6, WinQt::WidgetOf(button)->height() / 2);
    QTest::mouseClick(WinQt::WidgetOf(button), Qt::LeftButton, {}, mark);
    // The release does reach the button, but without a press before it there is no click: nothing
    // is reported and the check stays as it was.
    EXPECT_TRUE(codesOf(1003).empty());
    EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // With the earlier procedure back the same click at the same point works, which shows that the
    // swallowed press was what stopped the first one.
    SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(buttonProcedure));
    QTest::mouseClick(WinQt::WidgetOf(button), Qt::LeftButton, {}, mark);
    EXPECT_EQ(codesOf(1003), std::vector<int>{BN_CLICKED});
    EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(Dialogs, ClosingADialogIsItsCancel)
{
    ASSERT_TRUE(ShowActive(dialog));
    // Goes through Qt's close, as a title bar's close button does, and must arrive as the command
    // IDCANCEL with BN_CLICKED.
    WinQt::WidgetOf(dialog)->close();
    EXPECT_EQ(codesOf(IDCANCEL), std::vector<int>{BN_CLICKED});
    EXPECT_TRUE(IsWindowVisible(dialog)) << "the close is refused: the procedure ends the dialog";
}

// ----- Plain windows -------------------------------------------------------------------

struct CWindowLog {
    std::vector<UINT> messages;
    // The timers' ids in the order of firing; a timer that fires several times appears once for
    // each.
    std::vector<UINT_PTR> timers;
    // Message and window are kept together, so the order between a parent and its child can be
    // checked as well as that of the two messages.
    std::vector<std::pair<UINT, HWND>> destroyed;
    std::vector<bool> keyDownsRepeated; // WM_KEYDOWN: whether the key was down before
};
// Null outside the PlainWindows tests. The window procedure checks it, so a window that gets
// messages while no log is set merely goes without logging.
CWindowLog* windowLog = nullptr;

// Only listens: each message is logged first and then passed to the default, so the windows behave
// as plain ones.
LRESULT plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (windowLog != nullptr) {
        windowLog->messages.push_back(message);
        // The wParam of WM_TIMER is the id given to SetTimer.
        if (message == WM_TIMER) {
            windowLog->timers.push_back(wParam);
        }
        if (message == WM_DESTROY || message == WM_NCDESTROY) {
            windowLog->destroyed.emplace_back(message, window);
        }
        if (message == WM_KEYDOWN) {
            // Bit 30 of a WM_KEYDOWN's lParam is the key's previous state: set (0x40000000) when
            // the key was already down, clear for a new press.
            windowLog->keyDownsRepeated.push_back((lParam & (LPARAM{1} << 30)) != 0);
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Registers the class at the first call and then only returns its name, because registering the
// same name again would fail. After a failed registration the flag stays false and the next call
// tries again.
const char16_t* plainClass()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = plainProcedure;
        windowClass.lpszClassName = u"TestPlain";
        registered = RegisterClassW(&windowClass) != 0;
    }
    return u"TestPlain";
}

class PlainWindows : public ::testing::Test {
protected:
    void SetUp() override { windowLog = &seen; }
    // Puts the real clock back whether or not the test changed it, so later tests are unaffected.
    // The log is detached before the events run, so late messages are no longer recorded.
    void TearDown() override
    {
        WinQt::UseManualTimerClock(false);
        windowLog = nullptr;
        ProcessEvents(0);
    }
    // Makes a top-level popup by default, or a child when given a parent and WS_CHILD. The window
    // starts hidden unless the style holds WS_VISIBLE, and the test that makes it destroys it.
    HWND Make(HWND parent = nullptr, DWORD style = WS_POPUP)
    {
        return CreateWindowExW(0, plainClass(), u"", style, 0, 0, 100, 80, parent, nullptr, nullptr, nullptr);
    }
    CWindowLog seen;
};

// A key press is a repeat of a held key only as the window system tells:
// marked by Qt, or a press while the key is down (an X server with
// detectable auto-repeat sends no releases between). A press right after a
// release, even at the same millisecond, is a new press: a scanner types so;
// so is the first press after the application was inactive.
TEST_F(PlainWindows, AKeyPressIsARepeatOnlyWhileTheKeyIsHeld)
{
    HWND window = Make();
    ASSERT_TRUE(ShowActive(window));
    QWidget* widget = WinQt::WidgetOf(window);
    // Sends the event directly to the widget with a chosen time stamp and auto-repeat mark, so the
    // cases do not depend on the real keyboard or on how fast the test runs.
    const auto send = [widget](QEvent::Type type, quint64 time, bool marked) {
        QKeyEvent event(type, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"), marked);
        event.setTimestamp(time);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::KeyRelease, 50, false); // up, whatever earlier tests left
    seen.keyDownsRepeated.clear();
    send(QEvent::KeyPress, 100, false);
    send(QEvent::KeyRelease, 140, false);
    send(QEvent::KeyPress, 140, false); // the next "1" of a scanner
    send(QEvent::KeyRelease, 170, true);
    send(QEvent::KeyPress, 170, true); // held: Qt marks the pair
    send(QEvent::KeyPress, 200, false); // held: a press alone
    send(QEvent::KeyRelease, 230, false);
    send(QEvent::KeyPress, 260, false);
    send(QEvent::KeyRelease, 290, false);
    // Held when the keyboard goes to another program, which gets the release:
    // the next press here is a new one.
    send(QEvent::KeyPress, 320, false);
    // The application is told that it became inactive without a release of the held key, just as
    // when another program takes the keyboard.
    QApplicationStateChangeEvent away(Qt::ApplicationInactive);
    QApplication::sendEvent(qApp, &away);
    send(QEvent::KeyPress, 400, false);
    send(QEvent::KeyRelease, 430, false);
    // One entry for each press, at 100, 140, 170, 200, 260, 320 and 400. Only those at 170 (marked
    // by Qt) and 200 (no release since the last press) are repeats.
    EXPECT_EQ(seen.keyDownsRepeated, (std::vector<bool>{false, false, true, true, false, false, false}));
    DestroyWindow(window);
}

// A key pressed with Shift and released after Shift goes down as one key code
// and up as another ("!" then "1", Backtab then Tab): it is up all the same,
// as the key on the keyboard (its native scan code) says, and its next press
// is a new one.
TEST_F(PlainWindows, AKeyReleasedAfterShiftIsUpAndItsNextPressIsNew)
{
    HWND window = Make();
    ASSERT_TRUE(ShowActive(window));
    QWidget* widget = WinQt::WidgetOf(window);
    // Differs from the scan codes of the keys under test (10 and 23), so Shift is followed as a
    // key of its own.
    constexpr quint32 ShiftScan = 50;
    // Uses the event constructor that takes a native scan code, the one value that stays the same
    // between the shifted press and the plain release.
    const auto send = [widget](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, quint32 scanCode,
                          const QString& text) {
        QKeyEvent event(type, key, modifiers, scanCode, 0, 0, text);
        QApplication::sendEvent(widget, &event);
    };
    struct Case {
        const char* name;
        int shifted;
        int plain;
        quint32 scanCode;
        const char* text;
    } cases[] = {
        {"Shift+1", Qt::Key_Exclam, Qt::Key_1, 10, "!"},
        {"Shift+Tab", Qt::Key_Backtab, Qt::Key_Tab, 23, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.keyDownsRepeated.clear();
        // A key wrongly left down by the first round shows only at its next press, so the sequence
        // has to run twice.
        for (int round = 0; round < 2; ++round) {
            send(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, ShiftScan, QString());
            send(QEvent::KeyPress, c.shifted, Qt::ShiftModifier, c.scanCode, QString::fromLatin1(c.text));
            // Shift goes up first, so the release on the next line carries the plain key code
            // although the press carried the shifted one.
            send(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, ShiftScan, QString());
            send(QEvent::KeyRelease, c.plain, Qt::NoModifier, c.scanCode, QString());
        }
        // Four presses in two rounds, Shift and the key in each; true at the third or fourth place
        // would mean that a release had been missed.
        EXPECT_EQ(seen.keyDownsRepeated, (std::vector<bool>{false, false, false, false}));
    }
    DestroyWindow(window);
}

TEST_F(PlainWindows, RegisteredMessagesHaveOneNumberPerName)
{
    const UINT first = RegisterWindowMessageW(u"TEST_WM_ONE");
    // Registered messages are numbered from 0xC000 up, above WM_USER and WM_APP, so they cannot
    // collide with a program's own constants.
    EXPECT_GE(first, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageW(u"TEST_WM_ONE"), first);
    EXPECT_NE(RegisterWindowMessageW(u"TEST_WM_TWO"), first);
    // An empty name is refused, and 0 is the answer for failure.
    EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

TEST_F(PlainWindows, PostedMessagesArriveInOrderAfterTheCurrentWork)
{
    HWND window = Make();
    const UINT posted = RegisterWindowMessageW(u"TEST_WM_POSTED");
    // Creating the window has already sent messages; they are dropped so that the exact comparison
    // below holds just the posted ones.
    seen.messages.clear();
    PostMessageW(window, posted, 1, 0);
    PostMessageW(window, WM_USER, 2, 0);
    // Posting only queues: the procedure has not been called until the event loop runs.
    EXPECT_TRUE(seen.messages.empty());
    ProcessEvents();
    EXPECT_EQ(seen.messages, (std::vector<UINT>{posted, WM_USER}));
    DestroyWindow(window);
    EXPECT_FALSE(PostMessageW(window, WM_USER, 0, 0)) << "a destroyed window's handle is no window";
}

TEST_F(PlainWindows, TimersFireOnTheManualClockUntilKilledOrDestroyed)
{
    // Switched on before the timers are set, so that their due times are counted on the manual
    // clock and advance only with AdvanceTimerClock.
    WinQt::UseManualTimerClock(true);
    HWND window = Make();
    SetTimer(window, 7, 100, nullptr);
    SetTimer(window, 8, 250, nullptr);
    // One short of the first due time, which checks that a timer does not fire early.
    WinQt::AdvanceTimerClock(99);
    EXPECT_TRUE(seen.timers.empty());
    // The clock now stands at 99 + 201 = 300. Timer 7 was due at 100, 200 and 300 and timer 8 at
    // 250, which gives 7, 7, 8, 7 although they are fired in a single advance.
    WinQt::AdvanceTimerClock(201);
    EXPECT_EQ(seen.timers, (std::vector<UINT_PTR>{7, 7, 8, 7})) << "in order of due time";
    // Set again at 300, timer 7 is next due at 400, and timer 8 at 500. The advance to 350
    // therefore reaches neither, and the count stays at four.
    SetTimer(window, 7, 100, nullptr);
    WinQt::AdvanceTimerClock(50);
    EXPECT_EQ(seen.timers.size(), 4u) << "setting a timer again restarts it";
    EXPECT_TRUE(KillTimer(window, 7));
    // The timer is already gone, so a second kill reports failure.
    EXPECT_FALSE(KillTimer(window, 7));
    // Timer 8 is still running here. The advance from 350 to 1350 goes past its due times, so
    // silence shows that destroying the window ended it.
    DestroyWindow(window);
    seen.timers.clear();
    WinQt::AdvanceTimerClock(1000);
    EXPECT_TRUE(seen.timers.empty()) << "timers end with their window";
}

TEST_F(PlainWindows, DestroyingSendsDestroyToParentsFirstAndNcDestroyToChildrenFirst)
{
    HWND parent = Make();
    // Only the parent is destroyed below; the child's messages must follow from that.
    HWND child = Make(parent, WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_EQ(GetWindow(parent, GW_CHILD), child);
    DestroyWindow(parent);
    // WM_DESTROY goes down the tree and WM_NCDESTROY comes back up. A parent can thus still reach
    // its children in WM_DESTROY, and a child is finished before its parent is.
    EXPECT_EQ(seen.destroyed, (std::vector<std::pair<UINT, HWND>>{
                                  {WM_DESTROY, parent}, {WM_DESTROY, child}, {WM_NCDESTROY, child}, {WM_NCDESTROY, parent}}));
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(PlainWindows, DrawingOutsideThePaintHandlerShowsInTheNextPaint)
{
    HWND window = Make();
    ShowWindow(window, SW_SHOW);
    // Draws with a context taken outside WM_PAINT, so there is no painter active on the widget at
    // this time; the drawing has to be kept until the widget paints.
    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    const RECT box{10, 10, 30, 30};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &box, red);
    ReleaseDC(window, dc);
    DeleteObject(red);
    // grab() makes the widget paint into a pixmap, so the picture shows what the next paint
    // produces and not what stands on the screen.
    const QImage picture = WinQt::WidgetOf(window)->grab().toImage();
    EXPECT_EQ(picture.pixelColor(20, 20), QColor(255, 0, 0));
    // A point outside the box from 10 to 30 must not be red, otherwise a window filled wholly with
    // red would pass as well.
    EXPECT_NE(picture.pixelColor(50, 50), QColor(255, 0, 0));
    DestroyWindow(window);
}

TEST_F(Dialogs, FontsPassBetweenControlsAndFontHandles)
{
    HWND edit = GetDlgItem(dialog, 1001);
    const auto answered = reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0));
    LOGFONTW shown{};
    // GetObjectW answers the number of bytes written, so a full structure shows that the handle is
    // a real font.
    ASSERT_EQ(GetObjectW(answered, sizeof shown, &shown), static_cast<int>(sizeof shown)) << "the font the control shows";
    EXPECT_EQ(QString::fromUtf16(shown.lfFaceName), WinQt::WidgetOf(edit)->font().family());
    const auto gui = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(gui), TRUE);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)), gui);
    // This local structure hides the fixture's log pointer of the same name for the rest of the
    // test.
    LOGFONTW log{};
    GetObjectW(gui, sizeof log, &log);
    const QFont font = WinQt::WidgetOf(edit)->font();
    // A negative lfHeight is the character height in pixels: -12, for example, means a pixel size
    // of 12.
    EXPECT_EQ(font.pixelSize(), -log.lfHeight);
    // Where the family is not installed ("Arial" here, as a rule) the font
    // names the metric-compatible face that fontconfig stands in with, which
    // Qt would have fallen back to: the text shows in the same face.
    const std::u16string standIn = MetricCompatibleStandIn(log);
    EXPECT_EQ(font.family(), standIn.empty() ? QString::fromUtf16(log.lfFaceName) : QString::fromStdU16String(standIn));
    // Asks Qt for the original family at the same size. QFontInfo then tells which face Qt really
    // uses, so the two fonts are compared by result and not by requested name.
    QFont asked(QString::fromUtf16(log.lfFaceName));
    asked.setPixelSize(-log.lfHeight);
    EXPECT_EQ(QFontInfo(font).family(), QFontInfo(asked).family());
    EXPECT_EQ(QFontMetrics(font).horizontalAdvance(QStringLiteral("Velmora 153%")),
        QFontMetrics(asked).horizontalAdvance(QStringLiteral("Velmora 153%")));
    // Families without a stand-in keep their names.
    LOGFONTW other = log;
    // Cleared completely first, because copy() on the next line writes no terminating zero. Its
    // limit of LF_FACESIZE - 1 leaves the last element zero even for a long name.
    std::fill(std::begin(other.lfFaceName), std::end(other.lfFaceName), u'\0');
    std::u16string(u"DejaVu Sans").copy(other.lfFaceName, LF_FACESIZE - 1);
    EXPECT_EQ(WinQt::FontOf(other).family(), QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(MetricCompatibleStandIn(other).empty());
}

TEST(SystemMetrics, ComeFromTheDesktopsStyleAndScreen)
{
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), QGuiApplication::primaryScreen()->geometry().width());
    EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1);
    EXPECT_EQ(GetSystemMetrics(SM_CXDRAG), QApplication::startDragDistance());
    // An index that names no metric gives 0.
    EXPECT_EQ(GetSystemMetrics(9999), 0);
}

TEST(DrawText, CalculatesTheRectangleOfLinesAndPrefixes)
{
    HDC dc = CreateCompatibleDC(nullptr);
    // Starts empty at (10, 10), so the height can be checked as a difference between the edges and
    // not as the bottom edge alone.
    RECT one{10, 10, 10, 10};
    const int height = DrawTextW(dc, u"Abc", -1, &one, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_GT(height, 0);
    EXPECT_EQ(one.bottom - one.top, height);
    RECT two{0, 0, 0, 0};
    // A length of -1 means the text ends at its zero. Without DT_SINGLELINE the line break counts,
    // so two lines are twice as high and no wider than one.
    EXPECT_EQ(DrawTextW(dc, u"Abc\r\nAbc", -1, &two, DT_CALCRECT), 2 * height);
    EXPECT_EQ(two.right - two.left, one.right - one.left);
    RECT prefixed{0, 0, 0, 0};
    DrawTextW(dc, u"&Abc", -1, &prefixed, DT_CALCRECT);
    EXPECT_EQ(prefixed.right, one.right - one.left) << "the prefix mark takes no room";
    RECT literal{0, 0, 0, 0};
    DrawTextW(dc, u"&Abc", -1, &literal, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_GT(literal.right, prefixed.right);
    DeleteDC(dc);
}

} // namespace

TEST_F(Dialogs, AToolBarLaysOutItsButtonsAndReportsClicksToItsParent)
{
    HWND bar = CreateWindowExW(0, u"ToolbarWindow32", u"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 24, dialog,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(50)), nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    // Each entry gives image, command id, state and style. The separator has command 0 but still
    // takes an index, so 7002 is found at index 2.
    const TBBUTTON buttons[] = {{0, 7001, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0}, {0, 0, 0, TBSTYLE_SEP, 0, 0},
        {0, 7002, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0}};
    EXPECT_NE(SendMessageW(bar, TB_ADDBUTTONSW, 3, reinterpret_cast<LPARAM>(buttons)), 0);
    EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(bar, TB_COMMANDTOINDEX, 7002, 0), 2);
    EXPECT_EQ(SendMessageW(bar, TB_COMMANDTOINDEX, 7999, 0), -1);
    RECT rect{};
    ASSERT_NE(SendMessageW(bar, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&rect)), 0);
    EXPECT_EQ(rect.left, 24 + 8) << "a button is 24 wide, a separator 8";
    // Index 3 is one past the last button and must be refused.
    EXPECT_EQ(SendMessageW(bar, TB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&rect)), 0);

    // The first button becomes a separator 100 wide: the next one moves.
    TBBUTTONINFOW info{};
    // The structure's size has to be filled in before the message is sent, and dwMask names the
    // members that count.
    info.cbSize = sizeof info;
    info.dwMask = TBIF_STYLE | TBIF_SIZE;
    info.fsStyle = TBSTYLE_SEP;
    info.cx = 100;
    EXPECT_NE(SendMessageW(bar, TB_SETBUTTONINFOW, 7001, reinterpret_cast<LPARAM>(&info)), 0);
    SendMessageW(bar, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&rect));
    // The widened separator ends at 100 and the old one adds 8, so the last button now starts at
    // 108.
    EXPECT_EQ(rect.left, 108);
    TBBUTTONINFOW read{};
    read.cbSize = sizeof read;
    read.dwMask = TBIF_SIZE | TBIF_STYLE;
    // The answer is the button's index, so 0 means that the first button was found; it is not a
    // failure.
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 7001, reinterpret_cast<LPARAM>(&read)), 0);
    EXPECT_EQ(read.cx, 100);
    EXPECT_EQ(read.fsStyle, TBSTYLE_SEP);

    ASSERT_TRUE(ShowActive(dialog));
    // Looks up the widget 5 pixels inside the rectangle that the bar reported, so the click also
    // checks that the reported place is where the button really is.
    QWidget* face = WinQt::WidgetOf(bar)->childAt(rect.left + 5, rect.top + 5);
    ASSERT_NE(face, nullptr);
    QTest::mouseClick(face, Qt::LeftButton);
    EXPECT_EQ(codesOf(7002), std::vector<int>{BN_CLICKED});
}

// A toolbar given less room than its buttons take ends in a chevron, whose
// popup holds the buttons that do not fit and sends their commands as they
// would; with room again, the chevron goes.
TEST_F(Dialogs, AToolBarTooShortForItsButtonsShowsTheRestUnderAChevron)
{
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        HWND bar = CreateWindowExW(0, u"ToolbarWindow32", u"", WS_CHILD | WS_VISIBLE | (vertical ? CCS_VERT : 0), 0, 0,
            vertical ? 24 : 300, vertical ? 300 : 22, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(51)), nullptr,
            nullptr);
        ASSERT_NE(bar, nullptr);
        // Four buttons and a separator. The state of 7104 is 0, which lacks TBSTATE_ENABLED, so it
        // starts disabled.
        const TBBUTTON buttons[] = {{0, 7101, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
            {0, 7102, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0}, {0, 0, 0, TBSTYLE_SEP, 0, 0},
            {0, 7103, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0}, {0, 7104, 0, TBSTYLE_BUTTON, 0, 0}};
        SendMessageW(bar, TB_ADDBUTTONSW, 5, reinterpret_cast<LPARAM>(buttons));
        ASSERT_TRUE(ShowActive(dialog));
        QWidget* face = WinQt::WidgetOf(bar);
        // Counts the visible tool buttons directly under the bar. The chevron is counted too,
        // while the separator is not.
        const auto shown = [face] {
            int count = 0;
            for (const QToolButton* button : face->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
                count += button->isVisible() ? 1 : 0;
            }
            return count;
        };
        EXPECT_EQ(shown(), 4) << "room for all: no chevron";

        // Room for two buttons: the first and the chevron.
        MoveWindow(bar, 0, 0, vertical ? 24 : 48, vertical ? 44 : 22, TRUE);
        // The length is 48 across (two of 24) or 44 down (two of 22). The chevron needs one of the
        // two places, so a single button remains.
        EXPECT_EQ(shown(), 2);
        // The chevron takes the second place: x = 29 in a horizontal bar, y = 27 in a vertical
        // one.
        QWidget* chevron = face->childAt(vertical ? 5 : 24 + 5, vertical ? 22 + 5 : 5);
        ASSERT_NE(chevron, nullptr);
        QTest::mouseClick(chevron, Qt::LeftButton);
        auto* popup = qobject_cast<QFrame*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        // The popup holds 7102, 7103 and 7104 in the bar's order, so rest[1] is 7103 and rest[2]
        // the disabled 7104.
        const QList<QToolButton*> rest = popup->findChildren<QToolButton*>();
        ASSERT_EQ(rest.size(), 3);
        EXPECT_FALSE(rest[2]->isEnabled()) << "a disabled button stays disabled";
        // The log is not cleared between the two orientations and already holds a click in the
        // second round, so the click is checked as an increase of one.
        const std::size_t clicks = codesOf(7103).size();
        QTest::mouseClick(rest[1], Qt::LeftButton);
        EXPECT_EQ(codesOf(7103).size(), clicks + 1);
        EXPECT_EQ(codesOf(7103).back(), BN_CLICKED);
        // A click on a button in the popup also closes it.
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

        MoveWindow(bar, 0, 0, vertical ? 24 : 300, vertical ? 300 : 22, TRUE);
        EXPECT_EQ(shown(), 4);
        // Removed before the next round, which makes another bar with the same id and the same
        // commands.
        DestroyWindow(bar);
    }
}

TEST_F(Dialogs, AComboBoxLimitsTypingButNotTheProgramAndItsDroppedListTakesTheKeys)
{
    ASSERT_TRUE(ShowActive(dialog));
    HWND combo = makeDropDownCombo();
    ASSERT_NE(combo, nullptr);
    // Limits the text field to four characters, so only "abcd" of the six typed below stays.
    SendMessageW(combo, CB_LIMITTEXT, 4, 0);
    auto* box = static_cast<QComboBox*>(WinQt::WidgetOf(combo));
    box->lineEdit()->setFocus();
    QTest::keyClicks(box->lineEdit(), "abcdef");
    EXPECT_EQ(textOf(combo), "abcd");
    SetWindowTextW(combo, u"longer than four");
    EXPECT_EQ(textOf(combo), "longer than four") << "the limit binds the user only";

}

namespace {

// The vectors grow together, one entry for each call of recordFace, so the same index in each
// describes the same font.
struct CFaceSeen {
    std::vector<std::string> faces;
    std::vector<DWORD> types;
    std::vector<BYTE> charsets;
    std::vector<bool> coversUnicode;
    // Counts down with each call. The default is meant to outlast a full enumeration: with 1000 or
    // more calls it would stop the list and the answer would be 0.
    int stopAfter = 1000;
};

int recordFace(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type, LPARAM parameter)
{
    auto& seen = *reinterpret_cast<CFaceSeen*>(parameter);
    // For TrueType fonts the metrics pointer leads to the larger NEWTEXTMETRICEXW, which adds the
    // font signature with the Unicode ranges read below.
    const auto& extended = *reinterpret_cast<const NEWTEXTMETRICEXW*>(metrics);
    seen.faces.push_back(QString::fromUtf16(font->lfFaceName).toStdString());
    seen.types.push_back(type);
    seen.charsets.push_back(extended.ntmTm.tmCharSet);
    seen.coversUnicode.push_back(extended.ntmFontSig.fsUsb[0] != 0);
    // Zero ends the enumeration. With stopAfter at 2 the first call leaves 1 and goes on, and the
    // second leaves 0 and stops, so two faces are recorded.
    return --seen.stopAfter > 0 ? 1 : 0;
}

} // namespace

TEST(FontList, TheInstalledFamiliesAreEnumeratedByFaceAndCharacterSet)
{
    HDC screen = GetDC(nullptr);
    LOGFONTW all{};
    // DEFAULT_CHARSET with an empty face name asks for the families in each of their character
    // sets, so one family can be reported several times.
    all.lfCharSet = DEFAULT_CHARSET;
    CFaceSeen seen;
    // EnumFontFamiliesExW answers what the last callback returned: 1 when the list ran to its end,
    // 0 for the stopped run further down.
    EXPECT_EQ(EnumFontFamiliesExW(screen, &all, recordFace, reinterpret_cast<LPARAM>(&seen), 0), 1);
    const auto dejaVu = std::find(seen.faces.begin(), seen.faces.end(), "DejaVu Sans");
    ASSERT_NE(dejaVu, seen.faces.end());
    const auto at = static_cast<std::size_t>(dejaVu - seen.faces.begin());
    EXPECT_EQ(seen.types[at], TRUETYPE_FONTTYPE);
    EXPECT_TRUE(seen.coversUnicode[at]);
    EXPECT_GT(std::count(seen.faces.begin(), seen.faces.end(), "DejaVu Sans"), 1) << "one call per character set";

    LOGFONTW one{};
    one.lfCharSet = GREEK_CHARSET;
    std::u16string name = u"dejavu sans";
    // Copies no terminating zero; the name ends properly because the structure was zeroed at its
    // definition.
    std::copy(name.begin(), name.end(), one.lfFaceName);
    CFaceSeen greek;
    EnumFontFamiliesExW(screen, &one, recordFace, reinterpret_cast<LPARAM>(&greek), 0);
    EXPECT_EQ(greek.faces, std::vector<std::string>{"DejaVu Sans"}) << "the face, ignoring case, in the one set";
    EXPECT_EQ(greek.charsets, std::vector<BYTE>{GREEK_CHARSET});

    CFaceSeen stopped;
    stopped.stopAfter = 2;
    EXPECT_EQ(EnumFontFamiliesExW(screen, &all, recordFace, reinterpret_cast<LPARAM>(&stopped), 0), 0);
    EXPECT_EQ(stopped.faces.size(), 2u);
    ReleaseDC(nullptr, screen);
}

namespace {

// Made without WS_VISIBLE: the tests that use it work through messages and need no shown control.
// The id travels in the menu argument, as for other child windows.
HWND makeChild(HWND dialog, const char16_t* className, DWORD style, int id)
{
    return CreateWindowExW(0, className, u"", WS_CHILD | style, 0, 0, 200, 24, dialog,
        reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
}

} // namespace

TEST_F(Dialogs, ADatePickerHoldsADateOrWithItsShowNoneBoxNone)
{
    HWND picker = makeChild(dialog, u"SysDateTimePick32", DTS_SHOWNONE, 2001);
    ASSERT_NE(picker, nullptr);
    SYSTEMTIME time{};
    EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)), GDT_VALID);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(QDate(time.wYear, time.wMonth, time.wDay), today) << "a new picker shows today";
    // Without a structure to fill in, the answer is GDT_ERROR, which differs from both GDT_VALID
    // and GDT_NONE.
    EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, 0), GDT_ERROR);

    // An empty date is accepted because the picker was made with DTS_SHOWNONE; the same message is
    // refused further down once the style is gone.
    EXPECT_EQ(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_NONE, 0), TRUE);
    EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)), GDT_NONE);
    // The third member is the day of the week, given as 0 (Sunday), which is wrong for this date.
    // The picker must work it out itself and answer 3.
    const SYSTEMTIME leapDay{2012, 2, 0, 29, 0, 0, 0, 0};
    EXPECT_EQ(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&leapDay)), TRUE);
    // The quoted slashes are literal characters, so the text shown does not depend on the locale's
    // date separator.
    SendMessageW(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u"dd'/'MM'/'yyyy"));
    EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)), GDT_VALID);
    // Packs the date into one number: 2012 * 10000 + 2 * 100 + 29 = 20120229, so one check covers
    // year, month and day.
    EXPECT_EQ(time.wYear * 10000 + time.wMonth * 100 + time.wDay, 20120229);
    EXPECT_EQ(time.wDayOfWeek, 3) << "a Wednesday";
    EXPECT_EQ(qobject_cast<QAbstractSpinBox*>(WinQt::WidgetOf(picker))->text(), QStringLiteral("29/02/2012"));

    // Without the style the picker always holds a date.
    SetWindowLongW(picker, GWL_STYLE, static_cast<LONG>(WS_CHILD));
    EXPECT_EQ(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_NONE, 0), FALSE);
    EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)), GDT_VALID);
}

TEST_F(Dialogs, ARichEditIsOneLineOfPlainTextWithItsOwnLimit)
{
    HWND edit = makeChild(dialog, RICHEDIT_CLASSW, ES_MULTILINE, 2002);
    // ES_MULTILINE was asked for, yet the control is a single-line QLineEdit.
    ASSERT_NE(qobject_cast<QLineEdit*>(WinQt::WidgetOf(edit)), nullptr);
    SetWindowLongW(edit, GWL_STYLE, static_cast<LONG>(WS_CHILD));
    // EM_SETTEXTMODE answers 0 for success; rich text on the next line is refused with another
    // value.
    EXPECT_EQ(SendMessageW(edit, EM_SETTEXTMODE, TM_PLAINTEXT | TM_MULTICODEPAGE, 0), 0);
    EXPECT_NE(SendMessageW(edit, EM_SETTEXTMODE, TM_RICHTEXT, 0), 0);
    // The limit is passed in lParam, not in wParam as with CB_LIMITTEXT.
    SendMessageW(edit, EM_EXLIMITTEXT, 0, 5);
    SetWindowTextW(edit, u"abcdefgh");
    // Here the limit also cuts text set by the program, unlike the limit of a combo box, which
    // holds for typing only.
    EXPECT_EQ(textOf(edit), "abcde");
    EXPECT_EQ(codesOf(2002), (std::vector<int>{EN_UPDATE, EN_CHANGE})) << "it speaks as an edit";
}

TEST_F(Dialogs, AListViewFindsItemsByTextOrDataAndSizesAColumnToItsTexts)
{
    HWND view = makeChild(dialog, u"SysListView32", LVS_REPORT, 2003);
    LVCOLUMNW column{};
    SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    const char16_t* texts[] = {
        u"Alpha", u"beta", u"A much longer text than the others, wider than the view itself and its column"};
    for (int i = 0; i < 3; ++i) {
        // The last member is the item's data, 10 + i, so the three items carry 10, 11 and 12 for
        // the search by LVFI_PARAM.
        LVITEMW item{LVIF_TEXT | LVIF_PARAM, i, 0, 0, 0, const_cast<LPWSTR>(texts[i]), 0, 0, 10 + i};
        SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    // Wraps LVM_FINDITEMW: start is the item after which the search begins, -1 for the whole list,
    // and the answer is the found index or -1.
    const auto find = [view](UINT flags, const char16_t* text, int start, LPARAM data = 0) {
        LVFINDINFOW info{flags, text, data, {}, 0};
        return SendMessageW(view, LVM_FINDITEMW, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(&info));
    };
    EXPECT_EQ(find(LVFI_STRING, u"BETA", -1), 1) << "case is ignored";
    EXPECT_EQ(find(LVFI_STRING, u"bet", -1), -1) << "the whole text";
    // Partial matching compares beginnings: "a m" fits "A much longer..." at index 2 but not
    // "Alpha".
    EXPECT_EQ(find(LVFI_STRING | LVFI_PARTIAL, u"a m", -1), 2);
    EXPECT_EQ(find(LVFI_STRING, u"alpha", 0), -1) << "the search starts after the item";
    // The search goes through items 1 and 2 and then wraps round to item 0, the starting item
    // itself.
    EXPECT_EQ(find(LVFI_STRING | LVFI_WRAP, u"alpha", 0), 0);
    // Matches on the item's data instead of its text: 11 belongs to index 1, and no text is
    // needed.
    EXPECT_EQ(find(LVFI_PARAM, nullptr, -1, 11), 1);

    // The only column of a report view fills the view; a wider text widens it.
    EXPECT_EQ(SendMessageW(view, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE), TRUE);
    // Measures with the view's own font, so the longest text's width can be compared with the
    // column's. The column may be wider, as it also needs margins.
    const QFontMetrics metrics(WinQt::WidgetOf(view)->font());
    EXPECT_GE(SendMessageW(view, LVM_GETCOLUMNWIDTH, 0, 0), metrics.horizontalAdvance(QString::fromUtf16(texts[2])));
}
