// Window objects: message maps with base maps, registered messages and
// control-id ranges, notifications reflected to their control, Default,
// timers, idle work and the update of commands, and exceptions that leave a
// handler.
#include "../win/WidgetTest.h"

#include "kv/Errors.h"
#include "wex/Controls.h"

#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Sends messages to small window classes whose handlers append to vectors or raise counters, then
// compares those records with what should have run. A message is looked up in the window's own map
// first and then in its base class's map, so a derived class can take over an id that the base
// also handles. TestRegistered is shared between CBaseWindow's map and the routing test: the row
// follows the variable, so the test can assign the number late and must set it back to 0. Other
// tests cover reflected notifications, timers, idle work and the lifetime of window objects.
UINT TestRegistered = 0;

// A window whose base class handles a registered message and a command range.
class CBaseWindow : public WEX::CWindow {
public:
    bool Make(HWND parent = nullptr)
    {
        // Win32 refuses a WS_CHILD window without a parent, so a window made without one becomes a
        // popup.
        return CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", parent == nullptr ? WS_POPUP : WS_CHILD,
            RECT{0, 0, 120, 80}, parent, 1);
    }
    std::vector<std::string> seen;

    WEX_DECLARE_MESSAGE_MAP()

protected:
    // Doubling wParam lets the sender tell a handled message from an unhandled one, which returns
    // 0: 21 comes back as 42.
    LRESULT OnRegistered(WPARAM wParam, LPARAM) { return static_cast<LRESULT>(wParam) * 2; }
    void OnRange(UINT id) { seen.push_back("range " + std::to_string(id)); }
    void OnBaseCommand() { seen.push_back("base 300"); }
};

// The range includes both ends: 100 and 110 reach OnRange, 111 does not.
WEX_BEGIN_MESSAGE_MAP(CBaseWindow, WEX::CWindow)
    WEX::OnRegisteredMessage<&CBaseWindow::OnRegistered>(TestRegistered),
    WEX::OnCommandRange<&CBaseWindow::OnRange>(100, 110),
    WEX::OnCommand<&CBaseWindow::OnBaseCommand>(300),
WEX_END_MESSAGE_MAP()

// Its derived class takes one id of the range and one command over, and
// handles timers and idle work.
class CDerivedWindow : public CBaseWindow {
public:
    int idles = 0;
    std::vector<UINT_PTR> timers;
    void OnIdleUpdate() override { ++idles; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnOwn() { seen.push_back("derived 105"); }
    void OnOverride() { seen.push_back("derived 300"); }
    void OnTimer(WPARAM id, LPARAM) { timers.push_back(id); }
    LRESULT OnSetText(WPARAM, LPARAM lParam)
    {
        seen.push_back("text");
        // Default passes on the message now being handled. Without it the handler would swallow
        // WM_SETTEXT and the window would keep its old text.
        return Default();
    }
    // The check exception is thrown out of the handler on purpose, so that the dispatching code
    // has to deal with it.
    void OnFails() { KV::GenerateCheck(KV::CError("ERR_BAD_ARCHIVE"), u"x"); }
};

// Rows for 105 and 300 also exist in the base map (105 through the range). This map is searched
// first, and a match here ends the search, so the base handlers stay silent.
WEX_BEGIN_MESSAGE_MAP(CDerivedWindow, CBaseWindow)
    WEX::OnCommand<&CDerivedWindow::OnOwn>(105),
    WEX::OnCommand<&CDerivedWindow::OnOverride>(300),
    WEX::OnMessage<&CDerivedWindow::OnTimer>(WM_TIMER),
    WEX::OnMessage<&CDerivedWindow::OnSetText>(WM_SETTEXT),
    WEX::OnCommand<&CDerivedWindow::OnFails>(400),
WEX_END_MESSAGE_MAP()

LRESULT command(WEX::CWindow& window, int id)
{
    // A zero high word and a zero lParam make this look like a menu command rather than a
    // control's notification.
    return window.SendMessageW(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
}

TEST(WexMessageMaps, RouteRegisteredMessagesAndControlIdRangesThroughTheBaseMaps)
{
    CDerivedWindow window;
    ASSERT_TRUE(window.Make());
    const UINT number = RegisterWindowMessageW(u"TEST_WM_REGISTERED_IN_MAP");
    EXPECT_EQ(window.SendMessageW(number, 21), 0) << "the row's variable is not set yet";
    TestRegistered = number;
    EXPECT_EQ(window.SendMessageW(number, 21), 42) << "a registered message matches through its variable";
    command(window, 100);
    command(window, 105);
    command(window, 110);
    command(window, 111);
    command(window, 300);
    // 111 leaves no entry because it lies just past the range, and 105 and 300 appear once each,
    // from the derived class alone.
    EXPECT_EQ(window.seen, (std::vector<std::string>{"range 100", "derived 105", "range 110", "derived 300"}));
    window.SetWindowTextW(u"abc");
    EXPECT_EQ(window.GetWindowTextW(), KV::CUnicodeString(u"abc")) << "Default gives the message to the window's class";
    EXPECT_EQ(window.seen.back(), "text");
    TestRegistered = 0;
}

// A window whose command 105 has an update rule.
class CRuledWindow : public CDerivedWindow {
public:
    bool allowed = true;

    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnUpdateOwn(WEX::CCmdUI* ui) { ui->Enable(allowed); }
};

// Only the update rule stands here; the handler for 105 is inherited from CDerivedWindow. The rule
// must still govern it, although the two rows sit in different maps.
WEX_BEGIN_MESSAGE_MAP(CRuledWindow, CDerivedWindow)
    WEX::OnUpdateCommandUI<&CRuledWindow::OnUpdateOwn>(105),
WEX_END_MESSAGE_MAP()

std::vector<std::pair<UINT, WEX::TCommandOutcome>>& RecordedCommands()
{
    // The recorder lambda captures nothing, so it needs storage it can reach without a context.
    // The vector outlives each test, so it must be cleared before use.
    static std::vector<std::pair<UINT, WEX::TCommandOutcome>> recorded;
    return recorded;
}

TEST(WexMessageMaps, AcceleratorsReachTheMenuCommandsRowsAndTheirUpdateRules)
{
    CRuledWindow window;
    ASSERT_TRUE(window.Make());
    RecordedCommands().clear();
    WEX::SetCommandRecorder([](UINT id, WEX::TCommandOutcome outcome) { RecordedCommands().emplace_back(id, outcome); });
    using WEX::TCommandOutcome;
    // Code 0 comes from a menu, code 1 from an accelerator.
    for (WORD code : {0, 1}) {
        window.allowed = true;
        window.SendMessageW(WM_COMMAND, MAKEWPARAM(105, code), 0);
        window.SendMessageW(WM_COMMAND, MAKEWPARAM(300, code), 0);
        window.allowed = false;
        window.SendMessageW(WM_COMMAND, MAKEWPARAM(105, code), 0);
        window.SendMessageW(WM_COMMAND, MAKEWPARAM(999, code), 0);
    }
    // The recorder is not tied to this window, so it is removed before other tests send commands.
    WEX::SetCommandRecorder(nullptr);
    // The refused 105 and the unknown 999 reach no handler, so each pass adds two entries to this
    // list but four to the recorded outcomes.
    EXPECT_EQ(window.seen,
        (std::vector<std::string>{"derived 105", "derived 300", "derived 105", "derived 300"}));
    const std::vector<std::pair<UINT, TCommandOutcome>> once{{105, TCommandOutcome::Ran},
        {300, TCommandOutcome::Ran}, {105, TCommandOutcome::Refused}, {999, TCommandOutcome::Unhandled}};
    std::vector<std::pair<UINT, TCommandOutcome>> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(RecordedCommands(), twice);
}

TEST(WexMessageMaps, AnExceptionLeavingAHandlerIsShownAndEndsThere)
{
    CDerivedWindow window;
    ASSERT_TRUE(window.Make());
    MessageBoxes().shown.clear();
    command(window, 400);
    ASSERT_EQ(MessageBoxes().shown.size(), 1u);
    // The expected text comes from an equal exception, so the test does not depend on the wording
    // of the message.
    EXPECT_EQ(MessageBoxes().shown[0].text, KV::CCheckException(KV::CError("ERR_BAD_ARCHIVE"), u"x", {}, {}).MessageText());
    EXPECT_TRUE(window.IsWindow());
}

// An edit that sees its own changes first and keeps some from its parent.
class CReflectingEdit : public WEX::CEdit {
public:
    int changes = 0;
    bool consume = false;

    WEX_DECLARE_MESSAGE_MAP()

private:
    // The result decides the routing: true keeps the notification in the control, false lets the
    // parent see it too.
    bool OnChange()
    {
        ++changes;
        return consume;
    }
};

WEX_BEGIN_MESSAGE_MAP(CReflectingEdit, WEX::CEdit)
    WEX::OnReflectedControl<&CReflectingEdit::OnChange>(EN_CHANGE),
WEX_END_MESSAGE_MAP()

class CEditParent : public CBaseWindow {
public:
    int changes = 0;
    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnChange() { ++changes; }
};

// The 7 must match the id the edit is created with, or the parent's handler is not called.
WEX_BEGIN_MESSAGE_MAP(CEditParent, CBaseWindow)
    WEX::OnControl<&CEditParent::OnChange>(EN_CHANGE, 7),
WEX_END_MESSAGE_MAP()

TEST(WexMessageMaps, AControlSeesItsNotificationFirstAndMayKeepItFromTheParent)
{
    CEditParent parent;
    ASSERT_TRUE(parent.Make());
    CReflectingEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 80, 20}, parent, 7));
    EXPECT_EQ(WEX::GetClassNameW(edit), KV::CUnicodeString(u"EDIT"));
    // Setting the text raises EN_CHANGE during the call, so both counters can be read without
    // running the event loop.
    edit.SetWindowTextW(u"one");
    EXPECT_EQ(edit.changes, 1);
    EXPECT_EQ(parent.changes, 1) << "a handler that returns false passes it on";
    edit.consume = true;
    edit.SetWindowTextW(u"two");
    EXPECT_EQ(edit.changes, 2);
    EXPECT_EQ(parent.changes, 1);
}

TEST(WexWindows, TimersAndIdleWorkReachTheirWindows)
{
    WinQt::UseManualTimerClock(true);
    CDerivedWindow window;
    ASSERT_TRUE(window.Make());
    window.SetTimer(3, 40);
    // With a period of 40 ms the timer is due at 40 and 80 ms, and next at 120, so advancing by
    // 100 gives exactly two calls.
    WinQt::AdvanceTimerClock(100);
    EXPECT_EQ(window.timers, (std::vector<UINT_PTR>{3, 3}));
    EXPECT_TRUE(window.KillTimer(3));
    WinQt::UseManualTimerClock(false);

    window.ShowWindow(SW_SHOW);
    ProcessEvents();
    EXPECT_GT(window.idles, 0) << "idle work runs when the event loop waits";
}

TEST(WexWindows, AnObjectLetsItsWindowGoAtNcDestroyAndDestroysWhatItMade)
{
    auto window = std::make_unique<CDerivedWindow>();
    ASSERT_TRUE(window->Make());
    // The raw handle is saved first because the object that holds it is about to be destroyed.
    HWND handle = *window;
    EXPECT_EQ(WEX::CWindow::FromHandle(handle), window.get());
    window.reset();
    EXPECT_FALSE(IsWindow(handle));

    CDerivedWindow other;
    ASSERT_TRUE(other.Make());
    // The window is destroyed through its handle, not through the object, so the object has to
    // notice by itself and drop its handle.
    DestroyWindow(other);
    EXPECT_EQ(other.GetSafeHwnd(), nullptr);
    EXPECT_EQ(WEX::CWindow::FromHandle(handle), nullptr);
}

TEST(WexWindows, TheWaitCursorShowsForItsScope)
{
    {
        WEX::CWaitCursor wait;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
