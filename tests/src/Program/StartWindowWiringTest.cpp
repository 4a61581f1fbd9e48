// The start window as the program wires it: a start without a file shows
// it, a recent entry chosen there opens its form, its wizard item builds the
// wizard's form and leaves "WizardFile" first in the recent list, and File >
// Start Window (40157) shows it again. Both windows answer the keyboard:
// Return runs the entry selected in the list, Escape closes the start window
// (no form, as its close button).
#include "ProgramFixture.h"
#include "WidgetTest.h"

#include "Dialogs/StartFrame/FormWizard.h"
#include "Dialogs/StartFrame/StartFrame.h"
#include "FormFile/FormFile.h"
#include "Frame/MainFrame.h"
#include "Frame/VelmoraApp.h"
#include "Frame/VelmoraDoc.h"
#include "Shared/UnSup/FileList.h"
#include "win/WinQtWindows.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs the action on the first modal window of the type as soon as it runs.
template <class Window>
void OnModal(std::function<void(Window&)> action)
{
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget* widget = QApplication::activeModalWidget();
        auto* window = widget == nullptr ? nullptr : dynamic_cast<Window*>(WEX::CWindow::FromHandle(WinQt::WindowOf(widget)));
        if (window == nullptr) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        action(*window);
    });
    timer->start();
}

// The recent list lives on in the process's settings cache: the tests leave
// it empty, as the other tests expect it.
void ClearRecentFiles(CVelmoraApp& app)
{
    CRecentFileList& list = app.GetRecentFiles();
    while (list.GetFileCount() > 0) {
        list.RemoveAt(0);
    }
    SaveRecentFileList(list);
}

class StartWindowWiring : public ProgramFixture {
protected:
    // Saves a new form at the path and puts it first in the recent list.
    void SaveRecentForm(const QString& path)
    {
        RunApp({}, [&path](CVelmoraApp& app) {
            ASSERT_TRUE(app.OnNewForm(ID_NEW_DEFAULT_FORM));
            ASSERT_TRUE(app.GetFormDocument()->GetForm().SaveAs(KV::CUnicodeString::FromQString(path)));
            app.AddToRecentFiles(KV::CUnicodeString::FromQString(path));
        });
    }
};

TEST_F(StartWindowWiring, AStartWithoutAFileShowsTheStartWindowAndARecentEntryOpensItsForm)
{
    ASSERT_TRUE(ProgramStartWindowRunner()) << "the program registers its start window";
    const QString saved = Path("recent.vmf");
    SaveRecentForm(saved);

    bool shown = false;
    bool frameShown = false;
    int mode = -1;
    KV::CUnicodeString opened;
    RunApp({}, [&](CVelmoraApp& app) {
        OnModal<CStartFrame>([&](CStartFrame& start) {
            shown = start.IsWindowVisible();
            frameShown = app.GetMainFrame().IsWindowVisible();
            CPreviewFrame& preview = start.GetPreviewFrame();
            mode = preview.GetMode();
            for (int i = 0; i < preview.GetEntryCount(); ++i) {
                if (preview.GetEntryPath(i) == KV::CUnicodeString::FromQString(saved)) {
                    // A double-click on the entry.
                    NMLISTVIEW click{};
                    click.hdr = NMHDR{preview.GetList().GetSafeHwnd(), 1, NM_DBLCLK};
                    click.iItem = i;
                    preview.SendMessageW(WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&click));
                }
            }
        });
        ProgramStartWindowRunner()(app);
        if (app.GetFormDocument()->IsFormOpen()) {
            opened = app.GetFormDocument()->GetPath();
        }
        ClearRecentFiles(app);
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(frameShown) << "the main frame shows under the start window";
    EXPECT_EQ(mode, 1) << "the recent forms";
    EXPECT_EQ(opened, KV::CUnicodeString::FromQString(saved));
}

TEST_F(StartWindowWiring, TheWizardItemBuildsTheWizardsFormAndTheMenuShowsTheWindowAgain)
{
    bool finished = false;
    KV::CArray<KV::CUnicodeString> recent;
    bool commandShown = false;
    bool closedWithoutForm = false;
    RunApp({}, [&](CVelmoraApp& app) {
        OnModal<CStartFrame>([](CStartFrame& start) {
            OnModal<CFormWizard>([](CFormWizard& wizard) {
                for (int page = 0; page < 3; ++page) {
                    wizard.PressButton(WEX::PSBTN_NEXT);
                }
                wizard.PressButton(WEX::PSBTN_FINISH);
            });
            // A click on the wizard item, as the navigation pane posts it.
            start.GetNavigationBar().GetPane().SelectById(ID_NAV_WIZARD);
            start.PostMessageW(WM_ControlsPaneControlSelected, ID_NAV_WIZARD, start.GetSelectedItem());
        });
        ProgramStartWindowRunner()(app);
        finished = app.GetFormDocument()->IsFormOpen();
        app.GetRecentFiles(recent);
        app.GetFormDocument()->ResetUndo();

        // File > Start Window, then the window's close button.
        OnModal<CStartFrame>([&](CStartFrame& start) {
            commandShown = start.IsWindowVisible();
            start.SendMessageW(WM_CLOSE, 0, 0);
        });
        app.GetMainFrame().SendMessageW(WM_COMMAND, MAKEWPARAM(ID_START_WINDOW, 0), 0);
        closedWithoutForm = app.GetFormDocument()->IsFormOpen();
        ClearRecentFiles(app);
    });
    EXPECT_TRUE(finished);
    ASSERT_GT(recent.Size(), 0);
    EXPECT_EQ(recent[0], KV::CUnicodeString(u"WizardFile")) << "kept as the special name, not as a path";
    EXPECT_TRUE(commandShown) << "40157 is no longer greyed and shows the window";
    EXPECT_TRUE(closedWithoutForm) << "closing the window keeps the open form";
}

TEST_F(StartWindowWiring, AnEmptyTemplateListSaysWhereTemplatesComeFromAndMakesNoFolder)
{
    QString hint;
    QString templates;
    int entries = -1;
    RunApp({}, [&](CVelmoraApp& app) {
        OnModal<CStartFrame>([&](CStartFrame& start) {
            // A click on "From a Template", as the navigation pane posts it.
            start.GetNavigationBar().GetPane().SelectById(ID_NAV_TEMPLATES);
            start.SendMessageW(WM_ControlsPaneControlSelected, ID_NAV_TEMPLATES, start.GetSelectedItem());
            CPreviewFrame& preview = start.GetPreviewFrame();
            entries = preview.GetEntryCount();
            hint = preview.GetShownHint().ToQString();
            start.SendMessageW(WM_CLOSE, 0, 0);
        });
        ProgramStartWindowRunner()(app);
        templates = app.GetFormDocument()->GetTemplatesFolder().ToQString();
    });
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(hint,
        KV::SubstParam(KV::MessageText("MSG_VM_NAVIGATIONBAR_NO_TEMPLATES"), KV::CUnicodeString::FromQString(templates),
            KV::MessageText("MSG_VM_FORM_TEMPLATE_FILTER"))
            .ToQString());
    EXPECT_FALSE(QFileInfo::exists(templates)) << "looking made no templates folder";
}

// The templates are listed by their names, not by their paths.
TEST_F(StartWindowWiring, TemplatesAreListedByTheirNames)
{
    std::vector<std::string> listed;
    RunApp({}, [&](CVelmoraApp& app) {
        const QString templates = app.GetFormDocument()->GetTemplatesFolder().ToQString();
        ASSERT_TRUE(QDir().mkpath(templates));
        for (const char* name : {"Invoice.dtf", "Travel costs.DTF"}) {
            QFile file(QDir(templates).filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not a form");
        }
        OnModal<CStartFrame>([&](CStartFrame& start) {
            start.GetNavigationBar().GetPane().SelectById(ID_NAV_TEMPLATES);
            start.SendMessageW(WM_ControlsPaneControlSelected, ID_NAV_TEMPLATES, start.GetSelectedItem());
            CPreviewFrame& preview = start.GetPreviewFrame();
            for (int i = 0; i < preview.GetList().GetItemCount(); ++i) {
                listed.push_back(preview.GetList().GetItemText(i, 0).ToUtf8());
            }
            start.SendMessageW(WM_CLOSE, 0, 0);
        });
        ProgramStartWindowRunner()(app);
    });
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Invoice", "Travel costs"}));
}

// A key pressed where the keyboard is, in the active window.
void PressInActiveWindow(Qt::Key key)
{
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr) {
        target = QApplication::activeWindow();
    }
    ASSERT_NE(target, nullptr) << "no window is active";
    QTest::keyClick(target, key);
}

TEST_F(StartWindowWiring, ReturnRunsTheSelectedEntryAndEscapeClosesTheWindowWithoutAForm)
{
    struct CCase {
        const char* name;
        Qt::Key key;
        bool clicked;
        bool formOpen;
    } cases[] = {{"Return on \"Empty form\"", Qt::Key_Return, true, true},
        {"Return on the list as it opens", Qt::Key_Return, false, true}, {"Escape", Qt::Key_Escape, true, false}};
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.name);
        bool shown = false;
        bool open = !test.formOpen;
        bool closed = false;
        RunApp({}, [&](CVelmoraApp& app) {
            ClearRecentFiles(app);
            OnModal<CStartFrame>([&](CStartFrame& start) {
                shown = true;
                QWidget* window = WinQt::WidgetOf(start.GetSafeHwnd());
                window->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(window));
                CPreviewFrame& preview = start.GetPreviewFrame();
                // The new forms, as a click on their item shows them.
                start.GetNavigationBar().GetPane().SelectById(ID_NAV_NEW_FORM);
                start.PostMessageW(WM_ControlsPaneControlSelected, ID_NAV_NEW_FORM, start.GetSelectedItem());
                ProcessEvents();
                auto* list = qobject_cast<QAbstractItemView*>(WinQt::WidgetOf(preview.GetList().GetSafeHwnd()));
                if (preview.GetMode() == 2 && preview.GetEntryPath(0) == KV::CUnicodeString(u"EmptyFile") &&
                    list != nullptr) {
                    // "Empty form" chosen with a click, as a user selects it;
                    // or left as the list opens, its first entry selected.
                    if (test.clicked) {
                        const QRect entry = list->visualRect(list->model()->index(0, 0));
                        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, entry.center());
                        ProcessEvents();
                    }
                    EXPECT_EQ(preview.GetList().GetNextItem(-1, LVNI_SELECTED), 0);
                    PressInActiveWindow(test.key);
                    ProcessEvents();
                } else {
                    ADD_FAILURE() << "the new forms are not listed";
                }
                closed = !start.IsWindow() || !start.IsWindowVisible();
                if (!closed) {
                    start.PostMessageW(WM_CLOSE, 0, 0);
                }
            });
            ProgramStartWindowRunner()(app);
            open = app.GetFormDocument()->IsFormOpen();
            ClearRecentFiles(app);
        });
        EXPECT_TRUE(shown);
        EXPECT_TRUE(closed) << "the key closed the start window";
        EXPECT_EQ(open, test.formOpen);
    }
}


// The keys as a user presses them in the program's start window: Down moves
// through the items and passes the wizard without running it, Up comes back
// to it, and Return runs it; cancelled, the item before is selected again.
TEST_F(StartWindowWiring, DownPassesTheWizardAndReturnRunsIt)
{
    std::vector<int> visited;
    int wizards = 0;
    RunApp({}, [&](CVelmoraApp& app) {
        ClearRecentFiles(app);
        OnModal<CStartFrame>([&](CStartFrame& start) {
            QWidget* window = WinQt::WidgetOf(start.GetSafeHwnd());
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window));
            OnModal<CFormWizard>([&](CFormWizard& wizard) {
                ++wizards;
                wizard.PressButton(WEX::PSBTN_CANCEL);
            });
            // From the new forms, as a click on their item shows them.
            start.GetNavigationBar().GetPane().SelectById(ID_NAV_NEW_FORM);
            start.PostMessageW(WM_ControlsPaneControlSelected, ID_NAV_NEW_FORM, start.GetSelectedItem());
            ProcessEvents();
            visited.push_back(start.GetSelectedItem());
            for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}) {
                PressInActiveWindow(key);
                ProcessEvents();
                visited.push_back(start.GetSelectedItem());
            }
            EXPECT_EQ(wizards, 0) << "passed, not run";
            PressInActiveWindow(Qt::Key_Return);
            ProcessEvents();
            visited.push_back(start.GetSelectedItem());
            start.PostMessageW(WM_CLOSE, 0, 0);
        });
        ProgramStartWindowRunner()(app);
        ClearRecentFiles(app);
    });
    EXPECT_EQ(wizards, 1);
    EXPECT_EQ(visited,
        (std::vector<int>{ID_NAV_NEW_FORM, ID_NAV_WIZARD, ID_NAV_RECENT, ID_NAV_WIZARD, ID_NAV_RECENT}));
}

// A key held a moment after its press closed a message box, as the window
// system delivers it: its repeats go to the window that has the keyboard once
// the box is gone. Qt marks the ones it reads as a release and a press at one
// time (the first here); an X server with detectable auto-repeat sends the
// others as presses alone, which Qt does not mark (the rest). Then the key
// goes up.
void HoldKeyAfterPress(Qt::Key key, int repeats)
{
    const QString text = key == Qt::Key_Return ? QStringLiteral("\r") : QStringLiteral("\x1b");
    quint64 time = 1000;
    for (int i = 0; i < repeats; ++i) {
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : QApplication::activeWindow();
        if (target == nullptr) {
            return; // the window the key reached has gone
        }
        const bool marked = i == 0;
        time += 33;
        if (marked) {
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text, true);
            release.setTimestamp(time);
            QApplication::sendEvent(target, &release);
        }
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, marked);
        press.setTimestamp(time);
        QApplication::sendEvent(target, &press);
        ProcessEvents();
    }
    if (QWidget* target = QApplication::focusWidget()) {
        QTest::keyRelease(target, key);
    }
}

// Starting on a damaged file shows the message over the start window's
// recent forms; the key that closes the box only closes the box, even held:
// the start window stays, no form opens.
TEST_F(StartWindowWiring, TheKeyThatClosesAMessageBoxDoesNotActInTheStartWindow)
{
    const QString damaged = Path("damaged.vmf");
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3000, '\x5a'));
    }
    // The real message box of the window layer, not the recording one.
    struct CRealMessageBoxes {
        CRealMessageBoxes() { WinQt::SetMessageBoxHost(nullptr); }
        ~CRealMessageBoxes() { WinQt::SetMessageBoxHost(&MessageBoxes()); }
    };
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
        SaveRecentForm(Path("recent.vmf"));
        bool boxShown = false;
        bool boxClosed = false;
        bool listed = false;
        bool stayed = false;
        bool open = true;
        {
            CRealMessageBoxes real;
            OnNextModal([&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (box == nullptr) {
                    return;
                }
                boxShown = true;
                EXPECT_TRUE(QTest::qWaitForWindowActive(box));
                QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : box;
                // Pressed, not yet released: the press closes the box.
                QTest::keyPress(focus, key);
            });
            RunApp({damaged.toStdString()}, [&](CVelmoraApp& app) {
                OnModal<CStartFrame>([&](CStartFrame& start) {
                    boxClosed = QApplication::activeModalWidget() == WinQt::WidgetOf(start.GetSafeHwnd());
                    QWidget* window = WinQt::WidgetOf(start.GetSafeHwnd());
                    window->activateWindow();
                    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
                    CPreviewFrame& preview = start.GetPreviewFrame();
                    listed = preview.GetMode() == 1 && preview.GetEntryCount() > 0 &&
                        preview.GetList().GetNextItem(-1, LVNI_SELECTED) == 0;
                    HoldKeyAfterPress(key, 3);
                    ProcessEvents();
                    stayed = start.IsWindow() && start.IsWindowVisible();
                    if (stayed) {
                        start.PostMessageW(WM_CLOSE, 0, 0);
                    }
                });
                ProgramStartWindowRunner()(app);
                open = app.GetFormDocument()->IsFormOpen();
                ClearRecentFiles(app);
            });
        }
        EXPECT_TRUE(boxShown) << "the damaged file was reported in a message box";
        EXPECT_TRUE(boxClosed) << "the key closed the box";
        EXPECT_TRUE(listed) << "the recent form was listed and selected";
        EXPECT_TRUE(stayed) << "the start window stayed";
        EXPECT_FALSE(open) << "no form opened";
    }
}

} // namespace
