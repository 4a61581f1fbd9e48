// The popup text window: its size for the text, showing near the pointer
// without activation, hiding after five seconds on the timer clock, the
// anchors, and its painting.
#include "Shared/PopupText.h"

#include "../../platform/win/WidgetTest.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Creates a hidden popup for each test, sizes it for a text, places it below the pointer and then
// reads its visibility, anchors and pixels. Time stands on a manual timer clock, which the tests
// advance by exact milliseconds, so no test waits for real. SetText comes before placing because
// it returns the size the window needs, and ShowAt comes last because it makes the window visible
// and starts the hiding period.
class PopupText : public ::testing::Test {
protected:
    void SetUp() override
    {
        WinQt::UseManualTimerClock(true);
        ASSERT_TRUE(popup.Create(0, 0));
    }
    // Runs also when a test has failed, so the manual clock does not leak into the tests that
    // follow.
    void TearDown() override { WinQt::UseManualTimerClock(false); }

    // Places the popup as the page view does: at the pointer, one icon lower.
    POINT ShowNearPointer(const KV::CUnicodeString& text)
    {
        SetCursorPos(300, 200);
        POINT pointer{0, 0};
        // The position is read back after setting it, so the tests compare with where the pointer
        // really is.
        GetCursorPos(&pointer);
        const SIZE size = popup.SetText(text);
        popup.SetWindowPos(nullptr, pointer.x, pointer.y + GetSystemMetrics(SM_CYICON), size.cx, size.cy,
            SWP_NOZORDER | SWP_NOACTIVATE);
        popup.ShowAt(pointer);
        return pointer;
    }

    CPopupText popup;
};

TEST_F(PopupText, ShowsNearThePointerAtOnceWithoutTakingActivation)
{
    const SIZE empty = popup.SetText(u"");
    const SIZE size = popup.SetText(u"120 x 45 mm");
    EXPECT_GT(size.cx, empty.cx);
    EXPECT_EQ(empty.cx, 4) << "two pixels on every side";
    EXPECT_FALSE(popup.IsWindowVisible()) << "made hidden";
    const POINT pointer = ShowNearPointer(u"120 x 45 mm");
    EXPECT_TRUE(popup.IsWindowVisible());
    EXPECT_TRUE(popup.IsShown());
    const RECT place = popup.GetWindowRect();
    EXPECT_EQ(place.left, pointer.x);
    EXPECT_EQ(place.top, pointer.y + GetSystemMetrics(SM_CYICON));
    EXPECT_EQ(place.right - place.left, size.cx);
    EXPECT_NE(GetActiveWindow(), popup.GetSafeHwnd());
    EXPECT_EQ(popup.GetAnchor().x, pointer.x);
}

TEST_F(PopupText, HidesAfterFiveSecondsAndShowingAgainRestartsThePeriod)
{
    ShowNearPointer(u"12 mm");
    WinQt::AdvanceTimerClock(4000);
    popup.ShowAt(POINT{5, 6});
    // The clock now stands at 8999 ms, well past the first period's end at 5000. The window can
    // still be visible only because the second ShowAt began a new period at 4000, which ends at
    // 9000 with the next millisecond.
    WinQt::AdvanceTimerClock(4999);
    EXPECT_TRUE(popup.IsWindowVisible()) << "the second ShowAt started another five seconds";
    WinQt::AdvanceTimerClock(1);
    EXPECT_FALSE(popup.IsWindowVisible());
    EXPECT_FALSE(popup.IsShown());
    EXPECT_EQ(popup.GetAnchor().x, -1);
    EXPECT_EQ(popup.GetLastAnchor().x, 5) << "hiding keeps the anchor as the last one";
    EXPECT_EQ(popup.GetLastAnchor().y, 6);
}

TEST_F(PopupText, CancelForgetsBothAnchors)
{
    ShowNearPointer(u"12 mm");
    popup.Cancel();
    EXPECT_FALSE(popup.IsWindowVisible());
    EXPECT_EQ(popup.GetAnchor().x, -1);
    EXPECT_EQ(popup.GetLastAnchor().x, -1);
    EXPECT_EQ(popup.GetLastAnchor().y, -1);
}

TEST_F(PopupText, PaintsTheTextOnTheTooltipColours)
{
    ShowNearPointer(u"WWWW");
    const QImage picture = WinQt::WidgetOf(popup)->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    const COLORREF background = GetSysColor(COLOR_INFOBK);
    // A COLORREF keeps red in its lowest byte and a QRgb keeps blue there, so the channels are put
    // together anew. The mask drops the alpha byte.
    EXPECT_EQ(picture.pixelColor(0, 0).rgb() & 0xFFFFFF,
        static_cast<QRgb>((GetRValue(background) << 16) | (GetGValue(background) << 8) | GetBValue(background)));
    bool ink = false;
    for (int y = 0; y < picture.height() && !ink; ++y) {
        for (int x = 0; x < picture.width() && !ink; ++x) {
            ink = picture.pixelColor(x, y).rgb() != picture.pixelColor(0, 0).rgb();
        }
    }
    EXPECT_TRUE(ink) << "the text is drawn";
}

} // namespace
