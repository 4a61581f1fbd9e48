// The shell's registered window messages: one number per name, shared with
// every registration of the name, and SendMessageToDescendants reaching every
// level below a window.
#include "WidgetTest.h"

#include "Frame/RegisteredMessages.h"
#include "wex/App.h"
#include "wex/Window.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

TEST(RegisteredMessages, EachNameHasOneNumberForTheProcess)
{
    // Each row pairs the literal name with the constant under test, so a constant registered under
    // another spelling fails the comparison in the loop.
    const std::vector<std::pair<const char16_t*, UINT>> catalogue = {
        {u"WMF_UPDATESHELLSETTINGS", WMF_UPDATESHELLSETTINGS},
        {u"WM_PrintDatabaseDirect", WM_PrintDatabaseDirect},
        {u"ZENT_WM_HSCROLL_VIEW", ZENT_WM_HSCROLL_VIEW},
        {u"ZENT_WM_VSCROLL_VIEW", ZENT_WM_VSCROLL_VIEW},
        {u"ZENT_WM_TAB_SELECT_PAGE", ZENT_WM_TAB_SELECT_PAGE},
        {u"WM_DragAnDropTabControl_TabDroped", WM_DragAnDropTabControl_TabDroped},
        {u"WM_ContextChanged", WM_ContextChanged},
        {u"WM_ORVANE_QUORIX8_POPUP_FRAME_DEACTIVATE", WM_ORVANE_QUORIX8_POPUP_FRAME_DEACTIVATE},
        {u"ZENT_WM_CHANGEFONTNAME", ZENT_WM_CHANGEFONTNAME},
        {u"ZENT_WM_CHANGEFONTSIZE", ZENT_WM_CHANGEFONTSIZE},
        {u"WM_SCALECHANGED", WM_SCALECHANGED},
        {u"WM_GETSCALELIST", WM_GETSCALELIST},
    };
    std::set<UINT> numbers;
    for (const auto& [name, number] : catalogue) {
        // Registered messages get numbers from 0xC000 to 0xFFFF. A failed registration gives 0,
        // which fails here too.
        EXPECT_GE(number, 0xC000u);
        // Registering a known name again returns its existing number, so this call can check the
        // constant without changing it.
        EXPECT_EQ(RegisterWindowMessageW(name), number);
        numbers.insert(number);
    }
    // The set drops repeats: the 12 rows must leave 12 numbers, and two names sharing one would
    // leave 11.
    EXPECT_EQ(numbers.size(), catalogue.size());
}

// A window that counts the options-changed message.
class CCountingWindow : public WEX::CWindow {
public:
    LRESULT OnSettingsChanged(WPARAM, LPARAM)
    {
        // A count rather than a flag, so a message delivered twice shows as 2 and fails the test.
        ++received;
        return 0;
    }
    int received = 0;

    WEX_DECLARE_MESSAGE_MAP()
};

WEX_BEGIN_MESSAGE_MAP(CCountingWindow, WEX::CWindow)
    WEX::OnRegisteredMessage<&CCountingWindow::OnSettingsChanged>(WMF_UPDATESHELLSETTINGS),
WEX_END_MESSAGE_MAP()

TEST(RegisteredMessages, DescendantsOfEveryLevelReceiveTheMessage)
{
    CCountingWindow top;
    CCountingWindow child;
    CCountingWindow grandchild;
    CCountingWindow posted;
    const KV::CUnicodeString windowClass = WEX::RegisterWindowClass(0);
    ASSERT_TRUE(top.CreateEx(0, windowClass.Ptr(), u"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, 0));
    ASSERT_TRUE(child.CreateEx(0, windowClass.Ptr(), u"", WS_CHILD, 0, 0, 100, 100, top, 1));
    // The parent is child, not top, so a walk over only the direct children of top would leave
    // this count at 0.
    ASSERT_TRUE(grandchild.CreateEx(0, windowClass.Ptr(), u"", WS_CHILD, 0, 0, 50, 50, child, 2));
    // The counts are read straight after this call with no event loop run, so delivery must be
    // finished when it returns. The starting window itself is left out.
    WEX::SendMessageToDescendants(top, WMF_UPDATESHELLSETTINGS, 0, 0);
    EXPECT_EQ(top.received, 0);
    EXPECT_EQ(child.received, 1);
    EXPECT_EQ(grandchild.received, 1);

    // A posted message arrives from the event loop.
    ASSERT_TRUE(posted.CreateEx(0, windowClass.Ptr(), u"", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, 0));
    posted.PostMessageW(WMF_UPDATESHELLSETTINGS);
    // Still 0 here, which tells posting from sending: the handler must not run inside
    // PostMessageW.
    EXPECT_EQ(posted.received, 0);
    ProcessEvents();
    EXPECT_EQ(posted.received, 1);
}

} // namespace
