#pragma once
// The program started as main starts it (its own registrations, the
// application object, the window library's main routine) in a private
// settings store, home and temporary folder (TMPDIR), with a start window that
// runs the test's steps.
#include "SettingsFixture.h"
#include "WidgetTest.h"
#include "../../support/EnvironmentVariable.h"

#include "Dialogs/ShellDialogs.h"
#include "Frame/DocumentServices.h"
#include "Frame/ShellDocument.h"
#include "Frame/VelmoraApp.h"
#include "Frame/VelmoraDoc.h"
#include "Program/ProgramServices.h"
#include "kv/Setup.h"
#include "wex/App.h"
#include "win/WinQtWindows.h"

#include <QDir>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The start window the program's registrations give; the fixture replaces
// that registration in each test, so it is kept here.
inline TStartWindowRunner& ProgramStartWindowRunner()
{
    static TStartWindowRunner runner;
    return runner;
}

// The program's registrations, made once for the whole test program.
inline void EnsureProgramServices()
{
    static const bool registered = [] {
        RegisterProgramServices();
        ProgramStartWindowRunner() = GetStartWindowRunner();
        return true;
    }();
    (void)registered;
}

// Runs the program as main does, on its default new form: the body runs once
// the frame shows, before the event loop; then the program quits without
// asking about the form.
inline void RunProgramOnNewForm(const std::function<void(CVelmoraApp&)>& body)
{
    RegisterStartWindowRunner([&body](CVelmoraApp& app) {
        app.OnNewForm(ID_NEW_DEFAULT_FORM);
        ProcessEvents();
        body(app);
        if (CVelmoraDoc* doc = app.GetFormDocument(); doc != nullptr && doc->IsFormOpen()) {
            doc->ResetUndo();
        }
        WEX::WexQuitApp(0);
    });
    CVelmoraApp app;
    char name[] = "velmora";
    char* argv[] = {name};
    app.SetArguments(1, argv);
    WEX::WexMain(GetApplicationRegistryKey(), GetApplicationRegistryKey());
}

class ProgramFixture : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        EnsureProgramServices();
        MakeFolder("tmp");
        temporaryFolder.emplace("TMPDIR", QFile::encodeName(Path("tmp")));
    }
    void TearDown() override
    {
        RegisterStartWindowRunner({});
        temporaryFolder.reset();
        SettingsFixture::TearDown();
    }

    // Runs the application with the arguments after its name; the runner
    // (when given) stands for the start window, and after it the exit command
    // ends the program as the menu does (its form taken as saved), unless
    // exitAfter is false. The exit code.
    int RunApp(std::vector<std::string> arguments, TStartWindowRunner runner, bool exitAfter = true)
    {
        if (runner && exitAfter) {
            runner = [steps = std::move(runner)](CVelmoraApp& app) {
                steps(app);
                if (CVelmoraDoc* doc = app.GetFormDocument(); doc != nullptr && doc->IsFormOpen()) {
                    doc->ResetUndo();
                }
                app.GetMainFrame().PostMessageW(WM_COMMAND, MAKEWPARAM(ID_APP_EXIT, 0), 0);
            };
        }
        RegisterStartWindowRunner(std::move(runner));
        arguments.insert(arguments.begin(), "velmora");
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        CVelmoraApp app;
        app.SetArguments(static_cast<int>(argv.size()), argv.data());
        const int exitCode = WEX::WexMain(GetApplicationRegistryKey(), GetApplicationRegistryKey());
        RegisterStartWindowRunner({});
        return exitCode;
    }
    // Runs the program on its default new form; the body runs once the main
    // frame is active and the event loop runs, as the user's first key would.
    // The program then exits as the menu's command does (its form taken as saved).
    void RunOnActiveNewForm(const std::function<void(CVelmoraApp&)>& body)
    {
        RunApp(
            {},
            [&body](CVelmoraApp& app) {
                app.OnNewForm(ID_NEW_DEFAULT_FORM);
                QTimer::singleShot(0, [&app, &body] {
                    QWidget* frame = WinQt::WidgetOf(app.GetMainFrame().GetSafeHwnd());
                    frame->activateWindow();
                    EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
                    ProcessEvents();
                    body(app);
                    if (CVelmoraDoc* doc = app.GetFormDocument(); doc != nullptr && doc->IsFormOpen()) {
                        doc->ResetUndo();
                    }
                    app.GetMainFrame().PostMessageW(WM_COMMAND, MAKEWPARAM(ID_APP_EXIT, 0), 0);
                });
            },
            false);
    }
    // The files in the temporary folder.
    QStringList TempFiles() const { return QDir(Path("tmp")).entryList(QDir::Files | QDir::NoDotAndDotDot); }

private:
    std::optional<testsupport::CEnvironmentVariable> temporaryFolder;
};
