// The program's progress dialogs: registered at start-up, shown with their
// caption, and raising the cancel error once the user cancelled.
#include "ProgramFixture.h"
#include "WidgetTest.h"

#include "Program/ProgramServices.h"
#include "Shared/ProgressIndicator.h"
#include "kv/Errors.h"
#include "wex/Window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

namespace {

// The shown process dialog: the window with the bar of its template.
HWND ShownProgressDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        HWND window = WinQt::WindowOf(widget);
        if (widget->isVisible() && window != nullptr && GetDlgItem(window, 1292) != nullptr) {
            return window;
        }
    }
    return nullptr;
}

TEST(ProgramProgressDialogs, AreShownAndRaiseTheCancelErrorAfterACancel)
{
    EnsureProgramServices();
    IProgressDialogFactory* factory = GetProgressDialogFactory();
    ASSERT_NE(factory, nullptr);
    std::unique_ptr<IProgressDialog> progress = factory->CreateProgressDialog(u"Export to PDF", u"Writing", true);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->GetRange(), 100);
    progress->SetPosition(30);
    EXPECT_EQ(progress->GetPosition(), 30);
    HWND shown = ShownProgressDialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(WEX::WindowText(shown).ToUtf8(), "Export to PDF");
    EXPECT_EQ(WEX::WindowText(GetDlgItem(shown, 1293)).ToUtf8(), "Writing");

    SendMessageW(shown, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(shown, IDCANCEL)));
    try {
        progress->SetPosition(40);
        ADD_FAILURE() << "not cancelled";
    } catch (const KV::CCheckException& error) {
        EXPECT_TRUE(KV::CCheckException::Tests(error, KV::CError("ERR_VM_PROGRESS_WAS_CANCELED")));
    }
    progress->Close();
    EXPECT_EQ(ShownProgressDialog(), nullptr);
}

// Two steps of one operation share the bar in halves; positions are relative
// to the current half, and an odd range still ends at its end.
TEST(ProgramProgressDialogs, HalfStagesSplitTheRange)
{
    EnsureProgramServices();
    std::unique_ptr<IProgressDialog> progress =
        GetProgressDialogFactory()->CreateProgressDialog(u"Distributing", u"Writing", false);
    progress->NextHalfStage();
    EXPECT_EQ(progress->GetRange(), 50);
    progress->SetPosition(50);
    progress->SetText(u"Uploading");
    progress->NextHalfStage();
    EXPECT_EQ(progress->GetRange(), 50);
    progress->SetPosition(25);
    EXPECT_EQ(progress->GetPosition(), 25);
    HWND shown = ShownProgressDialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(WEX::WindowText(GetDlgItem(shown, 1293)).ToUtf8(), "Uploading");

    progress->SetRange(5);
    progress->NextHalfStage();
    EXPECT_EQ(progress->GetRange(), 3);
    progress->NextHalfStage();
    EXPECT_EQ(progress->GetRange(), 2);
    progress->Close();
}

} // namespace
