// The progress dialog: the indicator's stages and 32-bit range, cancelling
// through the dialog, and the application disabled while it lives.
#include "WidgetTest.h"

#include "Dialogs/ProcessDialog.h"
#include "kv/Errors.h"
#include "wex/Frame.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

namespace {

// True only when the report throws a check exception that tests as the cancelled-progress error. A
// check exception of another kind gives false, just like no exception at all, and exceptions of
// other types pass through to the calling test.
bool RaisesCancel(IProgressIndicator& indicator, int position)
{
    try {
        indicator.SetPosition(position);
    } catch (const KV::CCheckException& error) {
        return KV::CCheckException::Tests(error, KV::CError("ERR_VM_PROGRESS_WAS_CANCELED"));
    }
    return false;
}

// Asks the bar control itself, so the result is counted over the whole range, while the
// indicator's own position is counted within the current half stage.
int BarPosition(const CProcessDialog& dialog)
{
    return static_cast<int>(SendMessageW(dialog.GetDlgItem(CProcessDialog::IdBar), PBM_GETPOS, 0, 0));
}

int BarHigh(const CProcessDialog& dialog)
{
    // A FALSE first parameter makes PBM_GETRANGE return the high limit; TRUE would return the low
    // one.
    return static_cast<int>(SendMessageW(dialog.GetDlgItem(CProcessDialog::IdBar), PBM_GETRANGE, FALSE, 0));
}

std::string TextLine(const CProcessDialog& dialog)
{
    return WEX::WindowText(dialog.GetDlgItem(CProcessDialog::IdText)).ToUtf8();
}

TEST(ProcessDialog, HalfStagesFillTheBarInTurnAndEndAtTheRange)
{
    CProcessDialog dialog(nullptr, u"Caption", u"Working", true, false);
    IProgressIndicator* indicator = dialog.GetProgressIndicator();
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_EQ(dialog.GetWindowTextW().ToUtf8(), "Caption");
    EXPECT_EQ(TextLine(dialog), "Working");
    EXPECT_EQ(indicator->GetRange(), 100);

    // The first half of 100 runs 0..50 on the bar and the second starts at 50, so 25 reported in
    // the second half puts the bar at 50 + 25 = 75.
    dialog.NextHalfStage();
    EXPECT_EQ(indicator->GetRange(), 50);
    indicator->SetPosition(50);
    EXPECT_EQ(BarPosition(dialog), 50);
    dialog.NextHalfStage();
    EXPECT_EQ(indicator->GetRange(), 50);
    EXPECT_EQ(indicator->GetPosition(), 50) << "the last position until the next report";
    indicator->SetPosition(25);
    EXPECT_EQ(BarPosition(dialog), 75);

    // An odd range: the halves are 0..3 and 3..5, the second never past the end.
    indicator->SetRange(5);
    // Setting a new range starts the stages over: this call gives the first half again, 3 steps,
    // and the next one the remaining 2, so 3 + 2 ends exactly at 5.
    dialog.NextHalfStage();
    EXPECT_EQ(indicator->GetRange(), 3);
    indicator->SetPosition(3);
    EXPECT_EQ(BarPosition(dialog), 3);
    dialog.NextHalfStage();
    EXPECT_EQ(indicator->GetRange(), 2);
    indicator->SetPosition(2);
    EXPECT_EQ(BarPosition(dialog), 5);
    EXPECT_EQ(BarHigh(dialog), 5);

    // A range beyond 16 bits reaches the bar whole.
    indicator->SetRange(100000);
    // No half stage was begun after the new range, so the position covers the whole bar with no
    // offset left from the earlier stages.
    indicator->SetPosition(100000);
    EXPECT_EQ(BarHigh(dialog), 100000);
    EXPECT_EQ(BarPosition(dialog), 100000);
}

TEST(ProcessDialog, TheCounterReplacesItsPlaceholderFromTheStoredText)
{
    CProcessDialog dialog(nullptr, u"Import", u"Element %0 of 7", false, true);
    EXPECT_EQ(TextLine(dialog), "Element 0 of 7");
    dialog.GetProgressIndicator()->SetPosition(3);
    EXPECT_EQ(TextLine(dialog), "Element 3 of 7");
    // The line already reads "Element 3 of 7" here and holds no %0 any more, so 12 can only appear
    // if the text is built again from the stored one.
    dialog.GetProgressIndicator()->SetPosition(12);
    EXPECT_EQ(TextLine(dialog), "Element 12 of 7");
    dialog.SetText(u"No placeholder");
    dialog.GetProgressIndicator()->SetPosition(4);
    EXPECT_EQ(TextLine(dialog), "No placeholder");
}

TEST(ProcessDialog, CancelDoesNotCloseAndEveryLaterReportRaises)
{
    CProcessDialog dialog(nullptr, u"Export", u"Writing", true, false);
    IProgressIndicator& indicator = *dialog.GetProgressIndicator();
    indicator.SetPosition(10);
    QTest::mouseClick(WinQt::WidgetOf(dialog.GetDlgItem(IDCANCEL)), Qt::LeftButton);
    EXPECT_TRUE(dialog.IsWindowVisible()) << "the owner closes it";
    EXPECT_TRUE(RaisesCancel(indicator, 20));
    EXPECT_EQ(indicator.GetPosition(), 10) << "nothing changes";
    // Called outside RaisesCancel on purpose of the check: after a cancel, setting the range must
    // not throw, and it must not reset the cancelled state either.
    indicator.SetRange(10);
    EXPECT_TRUE(RaisesCancel(indicator, 1)) << "the flag is never cleared";
}

TEST(ProcessDialog, WithoutCancelNeitherEscapeNorEnterNorClosingDoAnything)
{
    CProcessDialog dialog(nullptr, u"Export", u"Writing", false, false);
    EXPECT_EQ(dialog.GetDlgItem(IDCANCEL), nullptr);
    QWidget* widget = WinQt::WidgetOf(dialog.GetSafeHwnd());
    QTest::keyClick(widget, Qt::Key_Escape);
    QTest::keyClick(widget, Qt::Key_Return);
    SendMessageW(dialog.GetSafeHwnd(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(dialog.IsWindowVisible());
    // None of the three attempts above may have left a cancel request behind, so a report still
    // passes.
    EXPECT_NO_THROW(dialog.GetProgressIndicator()->SetPosition(5));

    // With cancel allowed, closing the window is a cancel request.
    CProcessDialog cancellable(nullptr, u"Export", u"Writing", true, false);
    SendMessageW(cancellable.GetSafeHwnd(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(cancellable.IsWindowVisible());
    EXPECT_TRUE(RaisesCancel(*cancellable.GetProgressIndicator(), 5));
}

TEST(ProcessDialog, TheApplicationIsDisabledWhileTheDialogLives)
{
    WEX::CFrameWindow main;
    ASSERT_TRUE(main.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
        RECT{0, 0, 300, 200}, nullptr, 0));
    {
        CProcessDialog dialog(main.GetSafeHwnd(), u"Export", u"Writing", true, false);
        EXPECT_FALSE(main.IsWindowEnabled());
        EXPECT_TRUE(dialog.IsWindowEnabled());
        // Destroying the window explicitly enables the main window at once, without waiting for
        // the destructor. The destructor then runs on a dialog whose window is already gone, and
        // the main window must still be enabled afterwards.
        dialog.DestroyWindow();
        EXPECT_TRUE(main.IsWindowEnabled()) << "enabled before the owner reports the outcome";
        EXPECT_FALSE(dialog.DestroyWindow()) << "nothing once gone";
    }
    EXPECT_TRUE(main.IsWindowEnabled());
}

} // namespace
