// The spin and measurement edits: the buttons' place beside the edit, stepping
// within the range with the unit and decimals, auto-repeat on the window
// timers (driven by a manual clock), the end of a press released elsewhere,
// and a read-only edit that neither steps nor enables its buttons.
#include "Shared/UnSup/MeasurementSpinControl.h"

#include "../../platform/win/WidgetTest.h"
#include "Shared/UnSup/MetricTools.h"
#include "kv/Errors.h"
#include "wex/Dialog.h"
#include "wex/Frame.h"
#include "win/WinLocale.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Gives the tests an active frame window to hold the edits and a decimal point as separator,
// whatever the machine's regional settings are.
class MeasurementSpinTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The separator is cached. The member dot is already in force here, so dropping the cache
        // makes the next read find the point.
        ForgetLocaleDecimalSeparator();
        const RECT place{100, 100, 500, 300};
        ASSERT_TRUE(frame.CreateFrame(u"Spin", WS_OVERLAPPEDWINDOW, &place));
        ASSERT_TRUE(ShowActive(frame.GetSafeHwnd()));
    }
    void TearDown() override
    {
        // Done here rather than at the end of a test, so that a failed assertion cannot leave the
        // manual clock on for the tests that follow.
        WinQt::UseManualTimerClock(false);
        ForgetLocaleDecimalSeparator();
    }
    // Makes the edit, 21 pixels high, with its range.
    void Make(CMetricEdit& edit, int minimum, int maximum, int decimals, int unit)
    {
        // The range comes first because stepping without one throws. The rectangle from 10 to 31
        // gives the odd height of 21.
        edit.SetRange(minimum, maximum, decimals, unit);
        ASSERT_TRUE(edit.CreateEx(0, WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{10, 10, 110, 31}, frame.GetSafeHwnd(), 100));
    }
    // The centre of a button, in screen coordinates.
    static POINT centreOf(const WEX::CWindow& button)
    {
        const RECT rect = button.GetWindowRect();
        return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    std::string text(const CMetricEdit& edit) { return edit.GetWindowTextW().ToUtf8(); }

    // Declared before the frame and so destroyed after it: the override holds for as long as the
    // window exists.
    CLocaleInfoValueScope dot{LOCALE_SDECIMAL, u"."};
    WEX::CFrameWindow frame;
};

// Steps a text without a window: the edit changes the string in place, using its range, decimals
// and unit.
std::string stepped(CMetricEdit& edit, const char16_t* text, bool up)
{
    KV::CUnicodeString value = text;
    if (up) {
        edit.IncrementText(value);
    } else {
        edit.DecrementText(value);
    }
    return value.ToUtf8();
}

} // namespace

TEST_F(MeasurementSpinTest, StepsAreOneUnitOfTheLastDecimalKeptInTheRange)
{
    // The limits are in hundredths of the unit, so 800 to 2540 is 8 to 25.4 mm. One step is 100
    // with no decimals, 10 with one and 1 with two.
    struct CCase {
        int minimum, maximum, decimals, unit;
        const char16_t* text;
        bool up;
        const char* expected;
    };
    // A text that cannot be read steps up to the minimum and down to the maximum: "9 kg" up gives
    // 800, shown as 8 mm, and "abc" down gives 500, shown as 5 mm. Another unit is converted
    // first: 2 cm is 2000, one step of 1 makes 2001, shown as 20.01 mm. The last row lands exactly
    // on its maximum, 47 below the largest 32-bit integer.
    const CCase cases[] = {
        {800, 2540, 0, 0, u"24 mm", true, "25 mm"},
        {800, 2540, 0, 0, u"25 mm", true, "25 mm"}, // 2600 is clamped to 2540, shown as 25
        {800, 2540, 0, 0, u"", false, "25 mm"},
        {800, 2540, 0, 0, u"", true, "8 mm"},
        {800, 2540, 0, 0, u"9 kg", true, "8 mm"},
        {800, 2540, 0, 0, u"9", false, "8 mm"},
        {50, 500, 1, 0, u"1.5", true, "1.6 mm"},
        {50, 500, 1, 0, u"0.5 mm", false, "0.5 mm"},
        {50, 500, 1, 0, u"abc", false, "5 mm"},
        {0, 100000, 0, 5, u"12 pt", false, "11 pt"},
        {0, 5000, 2, 0, u"2 cm", true, "20.01 mm"},
        {0, 2147483600, 0, 0, u"21474835 mm", true, "21474836 mm"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(KV::CUnicodeString(c.text).ToUtf8() + (c.up ? " up" : " down"));
        CMetricEdit edit(c.minimum, c.maximum, c.decimals, c.unit);
        EXPECT_EQ(stepped(edit, c.text, c.up), c.expected);
    }
}

TEST_F(MeasurementSpinTest, StepsWithoutARangeAndBadRangesAreInternalErrors)
{
    // Without arguments the edit has no range yet, so a step has nothing to keep to and throws.
    CMetricEdit edit;
    KV::CUnicodeString text = u"1 mm";
    EXPECT_THROW(edit.IncrementText(text), KV::CInternalException);
    // A range needs a minimum of 0 or more, a maximum above the minimum and at most two decimals;
    // each of these calls breaks one of the rules.
    EXPECT_THROW(edit.SetRange(-1, 10, 0, 0), KV::CInternalException);
    EXPECT_THROW(edit.SetRange(10, 10, 0, 0), KV::CInternalException);
    EXPECT_THROW(edit.SetRange(0, 10, 3, 0), KV::CInternalException);
}

TEST_F(MeasurementSpinTest, TheButtonsShareTheRightStripOfTheEditLeavingTheMiddleRowOfAnOddHeight)
{
    CMetricEdit edit;
    Make(edit, 0, 10000, 0, 0);
    // The strip is as wide as a vertical scroll bar and is taken from the edit's own width, so
    // edit and buttons together still end at 110.
    const int w = GetSystemMetrics(SM_CXVSCROLL);
    RECT narrowed = edit.GetWindowRect();
    // A RECT is passed as its two corner points, which turns screen coordinates into those of the
    // frame's client area.
    MapWindowPoints(nullptr, frame.GetSafeHwnd(), reinterpret_cast<POINT*>(&narrowed), 2);
    EXPECT_EQ(narrowed.right, 110 - w);
    // Direction 0 is the up button and 1 the down button. Of the 21 rows each gets 10, and the odd
    // one stays free between them.
    for (int direction : {0, 1}) {
        CSpinButton* button = edit.GetSpinControl().GetButton(direction);
        RECT rect = button->GetWindowRect();
        MapWindowPoints(nullptr, frame.GetSafeHwnd(), reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ(rect.left, 110 - w);
        EXPECT_EQ(rect.right, 110);
        EXPECT_EQ(rect.top, direction == 0 ? 10 : 21) << "the up button above row 20, the down button below it";
        EXPECT_EQ(rect.bottom, direction == 0 ? 20 : 31);
        EXPECT_TRUE(button->IsWindowVisible());
        EXPECT_TRUE(button->IsWindowEnabled());
    }
}

TEST_F(MeasurementSpinTest, HoldingAButtonStepsAtOnceAfterTheDelayThenRepeatedlyAndStopsOnRelease)
{
    CMetricEdit edit;
    Make(edit, 0, 100000, 0, 0);
    edit.SetWindowTextW(u"10 mm");
    CSpinButton& up = *edit.GetSpinControl().GetButton(0);
    const POINT inside = centreOf(up);
    // A held button checks where the cursor is and lets go when it is outside, so the cursor has
    // to rest on the button for the repeats to come.
    SetCursorPos(inside.x, inside.y);
    // Switched on before the press, so that the timers started by the press already follow the
    // manual clock.
    WinQt::UseManualTimerClock(true);

    up.SendMessageW(WM_LBUTTONDOWN);
    EXPECT_EQ(text(edit), "11 mm") << "once at once";
    // The first repeat is due at 550 ms, a delay of 500 and one interval of 50. At 540 the text is
    // unchanged, and 10 ms more bring the step.
    WinQt::AdvanceTimerClock(540);
    EXPECT_EQ(text(edit), "11 mm") << "nothing before the first delay and one repeat";
    WinQt::AdvanceTimerClock(10);
    EXPECT_EQ(text(edit), "12 mm");
    // Two intervals of 50 ms give two steps, from 12 to 14.
    WinQt::AdvanceTimerClock(100);
    EXPECT_EQ(text(edit), "14 mm") << "every 50 ms";
    up.SendMessageW(WM_LBUTTONUP);
    WinQt::AdvanceTimerClock(1000);
    EXPECT_EQ(text(edit), "14 mm") << "released: no more steps";
}

TEST_F(MeasurementSpinTest, APressReleasedOutsideTheButtonEndsWithinHalfASecond)
{
    CMetricEdit edit;
    Make(edit, 0, 100000, 0, 0);
    edit.SetWindowTextW(u"50 mm");
    CSpinButton& down = *edit.GetSpinControl().GetButton(1);
    // The frame starts at 100, 100, so this point lies outside the button. The press is sent as a
    // message and arrives all the same.
    SetCursorPos(0, 0);
    WinQt::UseManualTimerClock(true);
    down.SendMessageW(WM_LBUTTONDOWN);
    EXPECT_EQ(text(edit), "49 mm");
    // 500 ms is short of the first repeat at 550 but long enough for the button's check to end the
    // press; the further 1000 ms would show steps if it had not.
    WinQt::AdvanceTimerClock(500);
    WinQt::AdvanceTimerClock(1000);
    EXPECT_EQ(text(edit), "49 mm") << "the button's check found the cursor outside and let go";
    EXPECT_EQ(down.SendMessageW(BM_GETSTATE) & BST_PUSHED, 0);
}

TEST_F(MeasurementSpinTest, UpAndDownKeysStepAndAReadOnlyEditIgnoresThemAndDisablesItsButtons)
{
    CMetricEdit edit;
    Make(edit, 0, 100000, 0, 0);
    edit.SetWindowTextW(u"5 mm");
    edit.SendMessageW(WM_KEYDOWN, VK_UP);
    edit.SendMessageW(WM_KEYUP, VK_UP);
    // Two key-down messages without a release between them, as from a held key, make two steps: 5
    // goes up to 6, then down to 5 and 4.
    edit.SendMessageW(WM_KEYDOWN, VK_DOWN);
    edit.SendMessageW(WM_KEYDOWN, VK_DOWN);
    edit.SendMessageW(WM_KEYUP, VK_DOWN);
    EXPECT_EQ(text(edit), "4 mm");

    edit.SetReadOnly(true);
    EXPECT_FALSE(edit.GetSpinControl().GetButton(0)->IsWindowEnabled());
    EXPECT_FALSE(edit.GetSpinControl().GetButton(1)->IsWindowEnabled());
    edit.SendMessageW(WM_KEYDOWN, VK_UP);
    EXPECT_EQ(text(edit), "4 mm");
    edit.SetReadOnly(false);
    EXPECT_TRUE(edit.GetSpinControl().GetButton(0)->IsWindowEnabled());
    // Disabling the edit itself reaches the buttons too, although it is no longer read-only.
    edit.EnableWindow(false);
    EXPECT_FALSE(edit.GetSpinControl().GetButton(1)->IsWindowEnabled());
}

TEST_F(MeasurementSpinTest, TheArrowsPointUpAndDown)
{
    CMetricEdit edit;
    Make(edit, 0, 100000, 0, 0);
    // Lets pending show and paint events run before the buttons are captured.
    ProcessEvents();
    for (int direction : {0, 1}) {
        CSpinButton* button = edit.GetSpinControl().GetButton(direction);
        const QImage face = WinQt::WidgetOf(button->GetSafeHwnd())->grab().toImage();
        const RECT client = button->GetClientRect();
        // The apex is looked for 3 pixels inside the client area. In a client area 10 high, top is
        // row 3 and bottom is row 10 - 3 - 2 = 5.
        const int centre = (client.left + client.right) / 2 - 1;
        const int top = client.top + 3;
        const int bottom = client.bottom - 3 - 2;
        const QColor ink(face.pixel(centre, direction == 0 ? top : bottom));
        // Two pixels to the left in the same row must be light. A dark pixel there would mean the
        // wide base of the arrow, so an arrow pointing the wrong way fails.
        const QColor wideRow(face.pixel(centre - 2, direction == 0 ? top : bottom));
        EXPECT_LT(ink.lightness(), 100) << "the apex is drawn";
        EXPECT_GT(wideRow.lightness(), 100) << "the apex row is one pixel wide";
    }
}

TEST_F(MeasurementSpinTest, ADialogsEditGetsItsButtonsWhenAttached)
{
    WEX::CDialog dialog(u"IDD_TEST_EXCHANGE");
    ASSERT_TRUE(dialog.Create(nullptr));
    // The range is given to the constructor, so it is there before the control is attached. Here
    // the dialog has made the edit window and the object takes it over.
    CMetricEdit edit(800, 2540, 0, 0);
    ASSERT_TRUE(edit.AttachToDlgItem(dialog.GetSafeHwnd(), 1002));
    CSpinButton* up = edit.GetSpinControl().GetButton(0);
    ASSERT_TRUE(up->IsWindow());
    // The buttons are children of the dialog and thus siblings of the edit, not windows inside it.
    EXPECT_EQ(up->GetParent(), dialog.GetSafeHwnd());
    EXPECT_EQ(edit.GetWindowRect().right, up->GetWindowRect().left) << "the buttons stand right of the edit";
    edit.SetWindowTextW(u"24 mm");
    // These messages go to the edit directly, without a press on the button. The pair makes one
    // step, from 2400 to 2500, still below 2540.
    edit.SendMessageW(VM_WM_UPBUTTON_DOWN);
    edit.SendMessageW(VM_WM_UPBUTTON_UP);
    EXPECT_EQ(edit.GetWindowTextW().ToUtf8(), "25 mm");
    // Hiding a window does not hide its siblings, so Show has to pass the command on to the
    // buttons.
    edit.Show(SW_HIDE);
    EXPECT_FALSE(up->IsWindowVisible());
    EXPECT_FALSE(edit.IsWindowVisible());
}
