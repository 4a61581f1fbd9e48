// The toolbar combo box: a changed text reaches ApplyText once, Enter and
// Escape give the focus back to the frame (Escape undoing the typing), the
// idle query enables or empties the box, and the dropped list's width.
#include "Shared/UnSup/ComboBoxExt.h"

#include "TargetFrame.h"
#include "wex/Dialog.h"

#include <QComboBox>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A box with three colours that records what it applies.
class CColourCombo : public CComboBoxExt {
public:
    void FillList() override
    {
        // Clearing first makes a repeated fill give three items again instead of doubling them.
        ResetContent();
        for (const char16_t* colour : {u"red", u"green", u"blue"}) {
            AddString(colour);
        }
    }
    void ApplyText(const KV::CUnicodeString& text) override { applied.push_back(text.ToUtf8()); }
    // The texts in the order applied, repeats included, so a test can tell one application from
    // two.
    std::vector<std::string> applied;
};

class ComboBoxExtTest : public testing::Test {
protected:
    // The frame has to exist before its tool bar's handle can be the target. Placing the box on
    // the bar creates its window and fills it; a failed ASSERT here keeps the test body from
    // running.
    void SetUp() override
    {
        ASSERT_TRUE(frame.Make());
        combo.SetTargetWindow(frame.toolBar.GetSafeHwnd());
        combo.PlaceOnToolBar(&frame.toolBar, ID_FONT_NAME, u"Lucida Sans Unicode");
        ASSERT_TRUE(combo.IsWindow());
    }
    // Focuses the box, which takes its text as the applied one.
    void Focus()
    {
        combo.SetFocus();
        // Lets pending focus events arrive before a test types or presses a key.
        ProcessEvents();
    }
    // Sends the box's notification the way its parent reflects it.
    void Notify(UINT code)
    {
        // WM_COMMAND carries the control's id in the low word, the notification code in the high
        // word and the control's handle in lParam.
        frame.toolBar.SendMessageW(WM_COMMAND, MAKEWPARAM(ID_FONT_NAME, code), reinterpret_cast<LPARAM>(combo.GetSafeHwnd()));
    }
    // Keys go to the widget inside the box that holds the focus, which need not be the box itself,
    // so call Focus() first.
    void Type(const char* text) { QTest::keyClicks(WinQt::WidgetOf(combo.GetSafeHwnd())->focusWidget(), text); }
    void Press(Qt::Key key) { QTest::keyClick(WinQt::WidgetOf(combo.GetSafeHwnd())->focusWidget(), key); }

    // Whether the frame holds the focus of its window (offscreen, a closed
    // popup list can keep the activation, so the application's focus widget
    // may be none).
    bool FocusIsOnFrame() const
    {
        QWidget* widget = WinQt::WidgetOf(frame.GetSafeHwnd());
        return widget->focusWidget() == widget;
    }

    // Declared before the combo, so the combo is destroyed first, while the frame and tool bar it
    // refers to still exist.
    CTargetFrame frame;
    CColourCombo combo;
};

} // namespace

TEST_F(ComboBoxExtTest, PlacingOnTheToolBarMakesAnOwnerDrawnFilledBoxInPlaceOfTheButton)
{
    EXPECT_EQ(combo.GetCount(), 3);
    EXPECT_EQ(combo.GetDlgCtrlID(), static_cast<int>(ID_FONT_NAME));
    EXPECT_EQ(combo.GetParent(), frame.toolBar.GetSafeHwnd());
    EXPECT_NE(combo.GetStyle() & CBS_OWNERDRAWFIXED, 0u);
    RECT item{};
    frame.toolBar.GetItemRect(frame.toolBar.CommandToIndex(ID_FONT_NAME), &item);
    const RECT box = combo.GetWindowRect();
    EXPECT_EQ(item.right - item.left, box.right - box.left) << "the button became a separator as wide as the box";
    EXPECT_GT(box.right - box.left, ComboBoxMargin() + 22) << "room for the sample text";

    CColourCombo absent;
    // 4242 is a command the tool bar has no button for, which is quietly ignored, whereas a null
    // tool bar throws.
    absent.PlaceOnToolBar(&frame.toolBar, 4242, u"x");
    EXPECT_FALSE(absent.IsWindow()) << "no button of that command: nothing happens";
    EXPECT_THROW(absent.PlaceOnToolBar(nullptr, ID_FONT_NAME, u"x"), KV::CInternalException);
}

TEST_F(ComboBoxExtTest, EnterAppliesTheTypedTextOnceAndReturnsTheFocusToTheFrame)
{
    Focus();
    Type("purple");
    Press(Qt::Key_Return);
    ProcessEvents();
    EXPECT_EQ(combo.applied, std::vector<std::string>{"purple"});
    EXPECT_TRUE(FocusIsOnFrame());
    // Focusing again takes "purple" as the applied text, so the second Enter finds nothing changed
    // and the count stays at one.
    Focus();
    Press(Qt::Key_Return);
    ProcessEvents();
    EXPECT_EQ(combo.applied.size(), 1u) << "the same text again is no change";
}

TEST_F(ComboBoxExtTest, EscapeRestoresTheAppliedTextWithoutApplyingAndReturnsTheFocus)
{
    // Set before the focus arrives, so "green" is the applied text that Escape has to bring back.
    combo.SetWindowTextW(u"green");
    Focus();
    Type("xyz");
    // Proves the typing reached the box; otherwise the check after Escape would pass without
    // anything having been undone.
    EXPECT_NE(combo.GetWindowTextW().ToUtf8(), "green");
    Press(Qt::Key_Escape);
    ProcessEvents();
    EXPECT_TRUE(combo.applied.empty());
    EXPECT_EQ(combo.GetWindowTextW().ToUtf8(), "green");
    EXPECT_TRUE(FocusIsOnFrame());
}

TEST_F(ComboBoxExtTest, SelectingTheSameItemTwiceAppliesItOnce)
{
    Focus();
    // Index 2 is "blue" because the items keep the order in which FillList adds them. Selecting
    // from code sends no CBN_SELCHANGE, so the test sends it itself.
    combo.SetCurSel(2);
    Notify(CBN_SELCHANGE);
    Notify(CBN_SELCHANGE);
    EXPECT_EQ(combo.applied, std::vector<std::string>{"blue"});
    EXPECT_EQ(combo.GetWindowTextW().ToUtf8(), "blue");
    combo.SetCurSel(0);
    // A different item counts as a change again, so "red" is appended after the single "blue".
    Notify(CBN_SELCHANGE);
    EXPECT_EQ(combo.applied, (std::vector<std::string>{"blue", "red"}));
}

TEST_F(ComboBoxExtTest, TheIdleQueryEnablesTheBoxOrDisablesAndEmptiesIt)
{
    combo.SetWindowTextW(u"red");
    WEX::RunIdleUpdate();
    ASSERT_FALSE(frame.queried.empty());
    EXPECT_EQ(frame.queried.back(), ID_FONT_NAME);
    EXPECT_TRUE(combo.IsWindowEnabled()) << "enabled by default";
    // A zero answer from the frame both disables the box and clears the "red" set above.
    frame.enabledAnswer = 0;
    WEX::RunIdleUpdate();
    EXPECT_FALSE(combo.IsWindowEnabled());
    EXPECT_TRUE(combo.GetWindowTextW().IsEmpty());
    frame.enabledAnswer = 1;
    // With the default turned off, only the frame's answer of 1 can enable the box, which shows
    // that an answer outranks the default.
    combo.EnabledByDefault = false;
    WEX::RunIdleUpdate();
    EXPECT_TRUE(combo.IsWindowEnabled());

    CColourCombo inDialog;
    const std::size_t asked = frame.queried.size();
    // Called directly on a combo that was given no target window; the unchanged count shows that
    // the frame was not asked.
    inDialog.OnIdleUpdate();
    EXPECT_EQ(frame.queried.size(), asked) << "without a target there is no frame to ask";
}

TEST_F(ComboBoxExtTest, TheDroppedListFitsTheWidestItemWithAScrollBarWhenItemsOverflow)
{
    // Items wider than the box, whose width is the least a dropped list has.
    const KV::CUnicodeString wide = u"a colour with a name much wider than the box";
    combo.AddString(wide);
    combo.AdjustDroppedWidth();
    const int few = combo.GetDroppedWidth();
    EXPECT_GT(few, combo.GetWindowRect().right - combo.GetWindowRect().left);
    // The 60 further items have the same text, so the widest item stays the same and the width may
    // grow only by the scroll bar, now that the 64 rows no longer fit.
    for (int i = 0; i < 60; ++i) {
        combo.AddString(wide);
    }
    combo.AdjustDroppedWidth();
    EXPECT_EQ(combo.GetDroppedWidth(), few + GetSystemMetrics(SM_CXVSCROLL));
    // 400 wide letters would need more than the limit, so the result is exactly half the screen
    // width.
    combo.AddString(KV::CUnicodeString(u'W', 400));
    combo.AdjustDroppedWidth();
    EXPECT_EQ(combo.GetDroppedWidth(), GetSystemMetrics(SM_CXSCREEN) / 2) << "never beyond half the screen";
}

TEST_F(ComboBoxExtTest, TheFrameIsTheTargetsTopLevelFrame)
{
    EXPECT_EQ(combo.GetFrame(), &frame);
    CColourCombo other;
    EXPECT_EQ(other.GetFrame(), nullptr);
    // Three outcomes are told apart: a target inside a frame gives that frame, no target gives
    // null, and a top-level window of another kind throws.
    WEX::CWindow plain;
    ASSERT_TRUE(plain.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, 0));
    other.SetTargetWindow(plain.GetSafeHwnd());
    EXPECT_THROW(other.GetFrame(), KV::CInternalException) << "a top-level window that is no frame";
}

TEST(ComboBoxExtInDialog, ADialogsComboBecomesAnOwnerDrawnListInTheDialogsFont)
{
    WEX::CDialog dialog(u"IDD_TEST_EXCHANGE");
    ASSERT_TRUE(dialog.Create(nullptr));
    CColourCombo combo;
    // Taking over the dialog's existing control also fills it; a count of 3 rather than 6 shows
    // that FillList's items went in once.
    ASSERT_TRUE(combo.SubclassDlgItem(1006, dialog.GetSafeHwnd()));
    EXPECT_EQ(combo.GetCount(), 3) << "filled once";
    EXPECT_NE(combo.GetStyle() & CBS_OWNERDRAWFIXED, 0u);
    // Compared for equality, so a further flag, such as one claiming all keys, would fail too.
    EXPECT_EQ(combo.SendMessageW(WM_GETDLGCODE), DLGC_WANTARROWS | DLGC_WANTCHARS);
    EXPECT_EQ(combo.GetFrame(), nullptr);
    MEASUREITEMSTRUCT item{};
    // For an owner-drawn combo box, item -1 stands for the selection field and 0 upwards for the
    // rows of the list, so the same call is made for both heights.
    item.itemID = static_cast<UINT>(-1);
    combo.MeasureItem(&item);
    const UINT field = item.itemHeight;
    item.itemID = 0;
    combo.MeasureItem(&item);
    EXPECT_EQ(field, item.itemHeight + 1) << "the selection field of a dialog's combo is one pixel higher";
    EXPECT_THROW(combo.SubclassDlgItem(1006, nullptr), KV::CInternalException);
}
