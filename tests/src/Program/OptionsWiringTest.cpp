// Edit > Options in the running program: OK with the grid hidden hides the
// grid of the open page (the sheet's settings reach the view through the
// shell's broadcast) and stores the page the sheet closed on; fresh settings
// run in the built-in interface language.
#include "ProgramFixture.h"
#include "WidgetTest.h"

#include "Dialogs/Options/AppOptionsDialog.h"
#include "Dialogs/Options/PagePropertiesDialog.h"
#include "Frame/MainFrame.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraApp.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "kv/Errors.h"

#include <QApplication>
#include <QTabWidget>
#include <QTimer>

#include <functional>

namespace {

constexpr UINT ID_OPTIONS = 40007;

HWND modalWindow()
{
    QWidget* widget = QApplication::activeModalWidget();
    return widget == nullptr ? nullptr : WinQt::WindowOf(widget);
}

void onNextModalWindow(std::function<void(HWND)> action)
{
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        const HWND dialog = modalWindow();
        if (dialog == nullptr) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        action(dialog);
    });
    timer->start();
}

class OptionsWiring : public SettingsFixture {
protected:
    static void SetUpTestSuite() { EnsureProgramServices(); }
    void TearDown() override
    {
        RegisterStartWindowRunner({});
        SettingsFixture::TearDown();
    }
    void RunProgram(const std::function<void(CVelmoraApp&)>& body) { RunProgramOnNewForm(body); }
};

TEST_F(OptionsWiring, OkWithTheGridHiddenHidesTheGridOfTheOpenPage)
{
    RunProgram([](CVelmoraApp& app) {
        EXPECT_EQ(KV::GetCurrentLanguageCode(), 1033) << "fresh settings run in the built-in language";
        CVelmoraView* view = app.GetMainFrame().GetView();
        ASSERT_NE(view, nullptr);
        // Values within the pages' ranges, whatever earlier tests left in the record.
        GetShellSettings()->ImageFiles.TiffResolution = 300;
        GetShellSettings()->Grid.GridWidth = 100;
        GetShellSettings()->Grid.GridHeight = 100;
        GetShellSettings()->TabSize = 4;
        GetShellSettings()->Grid.IsGridVisible = true;
        GetShellSettings()->LastOptionsPage = 1;
        ASSERT_TRUE(view->IsGridVisible());
        bool ran = false;
        onNextModalWindow([&ran](HWND dialog) {
            ran = true;
            QTabWidget* tabs = WinQt::WidgetOf(dialog)->findChild<QTabWidget*>();
            ASSERT_NE(tabs, nullptr);
            EXPECT_EQ(tabs->currentIndex(), 1);
            tabs->setCurrentIndex(0);
            const HWND page = WinQt::WindowOf(tabs->widget(0));
            SendMessageW(GetDlgItem(page, CAppOptionsViewPage::IdGridVisible), BM_SETCHECK, BST_UNCHECKED, 0);
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            // A refused value keeps the sheet open: say why and close it.
            if (IsWindow(dialog) && IsWindowVisible(dialog)) {
                for (const CShownMessageBox& box : MessageBoxes().shown) {
                    ADD_FAILURE() << "refused: " << box.text.ToUtf8();
                }
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
        });
        app.GetMainFrame().SendMessageW(WM_COMMAND, MAKEWPARAM(ID_OPTIONS, 0), 0);
        ProcessEvents();
        EXPECT_TRUE(ran);
        EXPECT_FALSE(view->IsGridVisible());
        EXPECT_EQ(GetShellSettings()->LastOptionsPage, 0);
    });
}

TEST_F(OptionsWiring, TheSheetIsTheMainWindowsChildWhateverWindowIsActive)
{
    RunProgram([](CVelmoraApp& app) {
        CVelmoraDoc& doc = *app.GetFormDocument();
        ASSERT_TRUE(doc.IsFormOpen());
        // Another window of the program has the focus (a modeless sheet
        // here): the options sheet still belongs to the main window.
        CPagePropertiesDialog other(doc.GetForm().GetPage(doc.GetCurrentPageIndex()), doc);
        ASSERT_TRUE(other.Create(nullptr));
        ASSERT_TRUE(ShowActive(other.GetSafeHwnd()));
        ASSERT_EQ(GetActiveWindow(), other.GetSafeHwnd());
        const HWND main = app.GetMainFrame().GetSafeHwnd();
        bool ran = false;
        onNextModalWindow([&ran, main](HWND dialog) {
            ran = true;
            EXPECT_EQ(GetParent(dialog), main);
            EXPECT_EQ(WinQt::WidgetOf(dialog)->parentWidget(), WinQt::WidgetOf(main));
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        app.GetMainFrame().SendMessageW(WM_COMMAND, MAKEWPARAM(ID_OPTIONS, 0), 0);
        ProcessEvents();
        EXPECT_TRUE(ran);
    });
}

} // namespace
