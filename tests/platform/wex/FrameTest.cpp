// Frames and menus: commands of the menu bar reach the frame's message map,
// their state follows the update-UI rows at idle time, and menus find, insert
// and remove items by command.
#include "../win/WidgetTest.h"

#include "wex/Frame.h"
#include "wex/ReBar.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

class CTestFrame : public WEX::CFrameWindow {
public:
    int opened = 0;
    bool canSave = false;
    int created = 0;
    // Counts how often creation reaches this object. Returning 0 lets it go on; in the window API
    // -1 would stop it.
    int OnCreate(CREATESTRUCTW*) override
    {
        ++created;
        return 0;
    }

    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnOpen() { ++opened; }
    // Both the enabled state and the check mark follow one flag, so a single idle pass shows that
    // each of them gets through to the menu item.
    void OnUpdateSave(WEX::CCmdUI* command)
    {
        command->Enable(canSave);
        command->SetCheck(canSave ? 1 : 0);
    }
};

// The numbers 10 and 11 are the commands given to the Open and Save items below; the two places
// have to agree.
WEX_BEGIN_MESSAGE_MAP(CTestFrame, WEX::CFrameWindow)
    WEX::OnCommand<&CTestFrame::OnOpen>(10),
    WEX::OnUpdateCommandUI<&CTestFrame::OnUpdateSave>(11),
WEX_END_MESSAGE_MAP()

TEST(WexFrames, MenuCommandsReachTheFrameAndTakeTheirStateAtIdleTime)
{
    CTestFrame frame;
    ASSERT_TRUE(frame.CreateFrame(u"Frame"));
    EXPECT_EQ(frame.created, 1) << "the object is attached before WM_CREATE";
    WEX::CMenuWindow bar;
    auto file = std::make_unique<WEX::CMenuWindow>();
    // Taken before `file` is moved into the submenu item. The move passes on ownership but not the
    // object, so the reference stays valid.
    WEX::CMenuWindow& fileMenu = *file;
    fileMenu.AppendItem(std::make_unique<WEX::CCommandMenuItem>(&fileMenu, u"&Open", 10));
    fileMenu.AppendItem(std::make_unique<WEX::CSeparatorMenuItem>(&fileMenu));
    // Put between the two items already there: Open is 0, Save 1 and the separator 2.
    fileMenu.InsertItem(1, std::make_unique<WEX::CCommandMenuItem>(&fileMenu, u"&Save", 11));
    bar.AppendItem(std::make_unique<WEX::CSubmenuItem>(&bar, u"&File", std::move(file)));
    frame.SetMenuBar(&bar);
    EXPECT_EQ(fileMenu.GetOwner(), frame.GetSafeHwnd()) << "a submenu's commands go to the bar's owner";
    EXPECT_EQ(fileMenu.FindMenuItemIndex(11), 1);
    EXPECT_EQ(fileMenu.FindMenuItemIndex(99), -1);

    frame.ShowWindow(SW_SHOW);
    ProcessEvents();
    EXPECT_FALSE(fileMenu.Item(1).IsEnabled());
    frame.canSave = true;
    ProcessEvents();
    EXPECT_TRUE(fileMenu.Item(1).IsEnabled());
    EXPECT_EQ(fileMenu.Item(1).GetCheck(), 1);

    // Triggers the Qt action as a user's choice would; events are processed before the count is
    // read, so a command that was queued has arrived.
    fileMenu.Item(0).GetAction()->trigger();
    ProcessEvents();
    EXPECT_EQ(frame.opened, 1);
    fileMenu.RemoveItem(0);
    // With Open removed, Save moves up from position 1 to 0.
    EXPECT_EQ(fileMenu.Item(0).GetText(), KV::CUnicodeString(u"&Save"));
}

// A band much taller or wider than Qt's raster engine draws on the GUI thread
// alone is drawn in pieces; it looks as the application's style draws it in
// one go, edges and gradient alike.
TEST(WexFrames, RebarBandsLookAsTheApplicationsStyleDrawsThem)
{
    CTestFrame frame;
    ASSERT_TRUE(frame.CreateFrame(u"Frame"));
    // Larger than the 650 by 550 rebar, so that the frame does not cut the band off.
    frame.MoveWindow(RECT{0, 0, 700, 600});
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        WEX::CReBar rebar;
        ASSERT_TRUE(rebar.Create(frame.GetSafeHwnd(), vertical ? WEX::RBS_VERTICAL : 0));
        rebar.MoveWindow(RECT{0, 0, 650, 550});
        WEX::CWindow child;
        // Long in the direction of the band, 400 down or 500 across, and thin in the other, so the
        // band is well over the 300 pixels checked below.
        ASSERT_TRUE(child.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", WS_CHILD | WS_VISIBLE,
            vertical ? RECT{0, 0, 24, 400} : RECT{0, 0, 500, 24}, rebar.GetSafeHwnd(), 1));
        ASSERT_EQ(rebar.AddToolbarBand(child.GetSafeHwnd(), 7), 0);
        frame.ShowWindow(SW_SHOW);
        rebar.ShowWindow(SW_SHOW);
        ProcessEvents();
        QToolBar* bar = rebar.GetBandBar(0);
        ASSERT_NE(bar, nullptr);
        EXPECT_GT(vertical ? bar->height() : bar->width(), 300) << "the band spans several pieces";
        // The bar carries a style of its own, which is what draws it in pieces.
        EXPECT_NE(bar->style(), QApplication::style());
        // Has to be grabbed before the style is removed; the second image is then drawn by the
        // application's style alone.
        const QImage pieces = bar->grab().toImage();
        // A null style drops the bar's own and falls back to the application's.
        bar->setStyle(nullptr);
        const QImage whole = bar->grab().toImage();
        EXPECT_EQ(bar->style(), QApplication::style());
        EXPECT_EQ(pieces, whole);
    }
}

} // namespace
