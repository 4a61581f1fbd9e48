// How the program starts and ends: a damaged file named at the start is
// reported and the program goes on as without one; every end (the exit
// command, a failed start, SIGTERM and SIGHUP) leaves the temporary folder as
// it was; the printing modes choose the offscreen platform where no display
// is set, and the built program, started as a user or a session would start
// it, shows both.
#include "ProgramFixture.h"
#include "../../support/SilentServer.h"

#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Frame/DistributionCommands.h"
#include "Frame/MainFrame.h"
#include "Frame/Toolbars.h"
#include "Frame/VelmoraView.h"
#include "Program/StartPlatform.h"
#include "Shared/EmbeddedFont.h"
#include "kv/Errors.h"
#include "mail/Mail.h"
#include "pdflib/ModuleFiles.h"
#include "wex/PrintSession.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <QSettings>

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

class StartAndExit : public ProgramFixture {
protected:
    // A form file of the program's default new form, saved by the program.
    QString SaveDefaultForm(const char* name)
    {
        const QString path = Path(name);
        RunApp({}, [&path](CVelmoraApp& app) {
            app.OnNewForm(ID_NEW_DEFAULT_FORM);
            ASSERT_TRUE(app.GetFormDocument()->GetForm().SaveAs(KV::CUnicodeString::FromQString(path)));
        });
        return path;
    }
};

TEST_F(StartAndExit, ADamagedFileIsReportedAndTheProgramGoesOnAsWithoutAFile)
{
    const QString path = SaveDefaultForm("trunc.vmf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_GT(file.size(), 64);
    ASSERT_TRUE(file.resize(file.size() / 2));
    file.close();

    MessageBoxes().shown.clear();
    bool startWindow = false;
    bool frameShown = false;
    int shownBefore = -1;
    const int exitCode = RunApp({path.toStdString()}, [&](CVelmoraApp& app) {
        startWindow = true;
        frameShown = app.GetMainFrame().IsWindowVisible();
        shownBefore = static_cast<int>(MessageBoxes().shown.size());
        EXPECT_FALSE(app.GetFormDocument()->IsFormOpen()) << "nothing of the damaged file stays open";
        // The start window's first choice works as without a file.
        EXPECT_TRUE(app.OnNewForm(ID_NEW_DEFAULT_FORM));
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(startWindow) << "the start went on";
    EXPECT_TRUE(frameShown);
    EXPECT_EQ(shownBefore, 1) << "the error was shown first";
    ASSERT_FALSE(MessageBoxes().shown.empty());
    EXPECT_FALSE(MessageBoxes().shown[0].text.IsEmpty());
}

TEST_F(StartAndExit, NoPlaceholderFileStaysInTheTemporaryFolderOnAnyEnd)
{
    struct Case {
        const char* name;
        int signalNumber; // 0: no signal
        bool failStart;
        int exitCode;
    } cases[] = {
        {"the exit command", 0, false, 0},
        {"a start that failed after the form was made", 0, true, 0},
        {"SIGTERM", SIGTERM, false, 128 + SIGTERM},
        {"SIGHUP", SIGHUP, false, 128 + SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxes().shown.clear();
        QStringList whileRunning;
        bool modified = false;
        const int exitCode = RunApp(
            {},
            [&](CVelmoraApp& app) {
                app.OnNewForm(ID_NEW_DEFAULT_FORM);
                whileRunning = TempFiles();
                if (c.failStart) {
                    KV::GenerateCheck(KV::CError("ERR_BAD_ARCHIVE"), u"start");
                }
                if (c.signalNumber != 0) {
                    // A changed form: a signal closes it without the save question.
                    CVelmoraView* view = app.GetMainFrame().GetView();
                    view->SendMessageW(WM_COMMAND, 57642, 0);
                    view->SendMessageW(WM_COMMAND, 57632, 0);
                    modified = app.GetFormDocument()->IsModified();
                    std::raise(c.signalNumber);
                }
            },
            c.signalNumber == 0);
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_EQ(whileRunning.filter(QStringLiteral("VM")).size(), 1) << "the new form's placeholder";
        EXPECT_EQ(TempFiles(), QStringList());
        if (c.signalNumber != 0) {
            EXPECT_TRUE(modified);
            EXPECT_TRUE(MessageBoxes().shown.empty()) << "no question";
        }
    }
}

// The session manager's request to commit data before a logout, recorded.
class CSessionEndRequest : public WEX::ISessionEndRequest {
public:
    explicit CSessionEndRequest(bool interaction) : interaction(interaction) {}
    bool AllowsInteraction() override
    {
        calls += "allows;";
        return interaction;
    }
    void Cancel() override { calls += "cancel;"; }
    void Release() override { calls += "release;"; }

    bool interaction;
    std::string calls;
};

// A logout asks the main frame, as the session manager's request reaches it:
// a changed form gets the question of the close, and its Cancel cancels the
// logout with nothing more said to the session manager (a release after it
// would end the interaction as "go on", and the logout would go on); an
// unchanged form is asked nothing, and neither is the user when the session
// manager allows no interaction.
TEST_F(StartAndExit, ALogoutAsksAboutAChangedFormAndItsCancelCancelsTheLogout)
{
    struct Case {
        const char* name;
        bool change;
        bool interaction;
        int answer;
        bool asked;
        const char* calls;
    } cases[] = {
        {"unchanged", false, true, IDCANCEL, false, "allows;release;"},
        {"changed, Cancel", true, true, IDCANCEL, true, "allows;cancel;"},
        {"changed, No", true, true, IDNO, true, "allows;release;"},
        {"changed, no interaction allowed", true, false, IDCANCEL, false, "allows;"},
    };
    const QString question = KV::CMessage("MSG_SH_SAVE_DOCUMENT").UnicodeStr().ToQString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CShownMessageBox> shown;
        std::string calls;
        RunApp({}, [&](CVelmoraApp& app) {
            app.OnNewForm(ID_NEW_DEFAULT_FORM);
            if (c.change) {
                CVelmoraView* view = app.GetMainFrame().GetView();
                view->SendMessageW(WM_COMMAND, 57642, 0);
                view->SendMessageW(WM_COMMAND, 57632, 0);
                ASSERT_TRUE(app.GetFormDocument()->IsModified());
            }
            MessageBoxes().shown.clear();
            MessageBoxes().answer = c.answer;
            CSessionEndRequest request(c.interaction);
            app.GetMainFrame().CommitSessionData(request);
            shown = MessageBoxes().shown;
            calls = request.calls;
            MessageBoxes().answer = IDOK;
        });
        EXPECT_EQ(calls, c.calls);
        ASSERT_EQ(shown.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            const QString text = shown[0].text.ToQString();
            EXPECT_TRUE(text.startsWith(question.section(u'%', 0, 0))) << text.toStdString();
            EXPECT_EQ(shown[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNOCANCEL));
        }
    }
}

// A settings file of random bytes (a file cut short by a crash or a full
// disk) is set aside with one message naming both files, and the program
// starts with its defaults; the settings it writes go to a new file.
TEST_F(StartAndExit, ASettingsFileOfRandomBytesIsSetAsideAndTheStartGoesOnWithDefaults)
{
    MakeFolder("config/Orvane");
    const QString settings = Path("config/Orvane/Velmora.ini");
    QByteArray damaged(1 << 20, '\0');
    std::mt19937 random(127);
    for (char& byte : damaged) {
        byte = static_cast<char>(random() & 0xFF);
    }
    {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(damaged), damaged.size());
    }
    MessageBoxes().shown.clear();
    bool started = false;
    std::size_t shownAtStart = 0;
    const int exitCode = RunApp({}, [&](CVelmoraApp& app) {
        started = app.GetMainFrame().IsWindowVisible();
        shownAtStart = MessageBoxes().shown.size();
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(started);
    ASSERT_EQ(shownAtStart, 1u);
    ASSERT_EQ(MessageBoxes().shown.size(), 1u);
    const QString text = MessageBoxes().shown[0].text.ToQString();
    EXPECT_TRUE(text.contains(u'"' + settings + u'"')) << text.toStdString();
    EXPECT_TRUE(text.contains(u'"' + settings + QStringLiteral(".damaged\""))) << text.toStdString();
    QFile kept(settings + QStringLiteral(".damaged"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    const QSettings written(settings, QSettings::IniFormat);
    EXPECT_EQ(written.status(), QSettings::NoError);
    EXPECT_FALSE(written.allKeys().isEmpty());
}

// Another process holds the lock on the settings folder and does not let go:
// the start waits a few seconds for it, then goes on without writing its
// settings and says so once, naming the file; the exit, which cannot write
// them either, says nothing more.
TEST_F(StartAndExit, AStartWhileAnotherProcessHoldsTheSettingsLockGoesOnAndSaysSoOnce)
{
    const QString folderPath = MakeFolder("config/Orvane");
    const QString settings = Path("config/Orvane/Velmora.ini");
    const int other = ::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    // The other process lets go when the test is done, or after 20 seconds.
    std::atomic<bool> done{false};
    std::thread holder([&done, other] {
        QDeadlineTimer deadline(20000);
        while (!done && !deadline.hasExpired()) {
            QThread::msleep(20);
        }
        ::close(other);
    });
    MessageBoxes().shown.clear();
    QElapsedTimer started;
    started.start();
    qint64 startTook = -1;
    std::vector<CShownMessageBox> shownAtStart;
    bool written = true;
    RunApp({}, [&](CVelmoraApp&) {
        startTook = started.elapsed();
        shownAtStart = MessageBoxes().shown;
        written = QFile::exists(settings);
    });
    done = true;
    holder.join();
    EXPECT_LT(startTook, 12000);
    EXPECT_FALSE(written);
    ASSERT_EQ(shownAtStart.size(), 1u);
    const QString text = shownAtStart[0].text.ToQString();
    EXPECT_TRUE(text.contains(u'"' + settings + u'"')) << text.toStdString();
    EXPECT_EQ(MessageBoxes().shown.size(), 1u) << "said once";
}

// A run from the command line that prints shows no window: the placement
// the user left (here a maximised frame) is what the next start finds.
TEST_F(StartAndExit, ACommandLinePrintKeepsTheStoredWindowPlacement)
{
    const QString form = SaveDefaultForm("placement.vmf");
    RunApp({}, [](CVelmoraApp& app) {
        app.GetMainFrame().ShowWindow(SW_SHOWMAXIMIZED);
        ProcessEvents();
    });
    // The lines of the frame's placement in the settings file.
    const auto placement = [this] {
        QList<QByteArray> lines;
        for (const QByteArray& line : SettingsFile().split('\n')) {
            if (line.contains("FrameCmdShow=") || line.contains("FrameRect=")) {
                lines << line;
            }
        }
        return lines;
    };
    const QList<QByteArray> left = placement();
    ASSERT_TRUE(left.contains("MainFrame\\FrameCmdShow=3")) << SettingsFile().toStdString();
    const QString pdf = Path("printed.pdf");
    WEX::SetPrinterFactory([pdf]() -> std::unique_ptr<QPrinter> {
        auto made = std::make_unique<QPrinter>(QPrinter::HighResolution);
        made->setOutputFormat(QPrinter::PdfFormat);
        made->setOutputFileName(pdf);
        return made;
    });
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    } cases[] = {
        {{"-print", form.toStdString()}, PME_Printed},
        {{"-printDatabase", form.toStdString(), "nobody"}, PME_SourceFailed},
    };
    for (const Case& run : cases) {
        SCOPED_TRACE(run.arguments[0]);
        testing::internal::CaptureStderr();
        const int exitCode = RunApp(run.arguments, nullptr);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(exitCode, run.exitCode);
        EXPECT_EQ(placement(), left);
    }
    WEX::SetPrinterFactory(nullptr);
    EXPECT_TRUE(QFileInfo::exists(pdf));
}

// A print from the command line (a script, a service) while another process
// holds the settings lock and does not let go: no message box waits for an
// answer nobody gives, at the start or at the exit; what could not be written
// is said once on the console, and the run ends with the print's own status.
TEST_F(StartAndExit, ACommandLinePrintWhileAnotherProcessHoldsTheSettingsLockEndsWithThePrint)
{
    const QString form = SaveDefaultForm("locked.vmf");
    const QString settings = Path("config/Orvane/Velmora.ini");
    const QString pdf = Path("printed.pdf");
    WEX::SetPrinterFactory([pdf]() -> std::unique_ptr<QPrinter> {
        auto made = std::make_unique<QPrinter>(QPrinter::HighResolution);
        made->setOutputFormat(QPrinter::PdfFormat);
        made->setOutputFileName(pdf);
        return made;
    });
    const int other = ::open(QFile::encodeName(Path("config/Orvane")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    MessageBoxes().shown.clear();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    QElapsedTimer took;
    took.start();
    const int exitCode = RunApp({"-print", form.toStdString()}, nullptr);
    const qint64 elapsed = took.elapsed();
    const QString said = QString::fromLocal8Bit(testing::internal::GetCapturedStdout()) +
                         QString::fromLocal8Bit(testing::internal::GetCapturedStderr());
    ::close(other);
    WEX::SetPrinterFactory(nullptr);
    EXPECT_EQ(exitCode, PME_Printed);
    EXPECT_TRUE(QFileInfo::exists(pdf)) << "the print was made";
    EXPECT_LT(elapsed, 12000);
    EXPECT_TRUE(MessageBoxes().shown.empty())
        << "waits for an answer: " << MessageBoxes().shown.front().text.ToQString().toStdString();
    EXPECT_TRUE(said.contains(u'"' + settings + u'"')) << said.toStdString();
    EXPECT_EQ(said.count(settings), 1) << "said once: " << said.toStdString();
}

// A start that fails before the main frame is made (here the document cannot
// be made) ends through the exit, which copes with the frame half made.
TEST_F(StartAndExit, TheExitAfterAStartThatFailedBeforeTheFrameWasMadeDoesNotCrash)
{
    const TShellDocumentFactory previous = GetShellDocumentFactory();
    RegisterShellDocumentFactory([]() -> std::unique_ptr<IShellDocument> {
        KV::GenerateCheck(KV::CError("ERR_BAD_ARCHIVE"), u"start");
    });
    EXPECT_THROW(RunApp({}, [](CVelmoraApp&) {}), KV::CCheckException);
    RegisterShellDocumentFactory(previous);
}

// The start sets about a hundred settings and the exit dozens: each goes to
// the file with the others, so that a large settings file is not rewritten
// for each of them; a start and an exit that change no value write nothing.
// Counted by the new files renamed onto its name (a whole new file for each
// write).
TEST_F(StartAndExit, AStartAndItsExitWriteTheSettingsFileOnlyAFewTimes)
{
    const QString folder = MakeFolder("config/Orvane");
    {
        QFile file(folder + QStringLiteral("Velmora.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Other]\nkept=1\n");
    }
    const auto countWrites = [&folder, this] {
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(watch, 0);
        EXPECT_GE(::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_MOVED_TO), 0);
        EXPECT_EQ(RunApp({}, [](CVelmoraApp&) {}), 0);
        int writes = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(watch, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::strcmp(event->name, "Velmora.ini") == 0) {
                    ++writes;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        ::close(watch);
        return writes;
    };
    // The start's settings, and those of the exit.
    const int first = countWrites();
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 2);
    EXPECT_TRUE(SettingsFile().contains("kept=1"));
    const QByteArray written = SettingsFile();
    EXPECT_EQ(countWrites(), 0) << "the settings were up to date";
    EXPECT_EQ(SettingsFile(), written);
}

// The mail program, as the program finds and starts it, recorded.
class CRecordingMailLauncher : public IMailLauncher {
public:
    CRecordingMailLauncher() { SetMailLauncher(this); }
    ~CRecordingMailLauncher() override { SetMailLauncher(nullptr); }
    CRecordingMailLauncher(const CRecordingMailLauncher&) = delete;
    CRecordingMailLauncher& operator=(const CRecordingMailLauncher&) = delete;

    KV::CUnicodeString FindProgram() const override { return u"/usr/bin/xdg-email"; }
    bool StartDetached(const KV::CUnicodeString&, const KV::CArray<KV::CUnicodeString>& arguments) override
    {
        for (int i = 0; i + 1 < arguments.Size(); ++i) {
            if (arguments[i] == KV::CUnicodeString(u"--attach")) {
                attached = arguments[i + 1].ToQString();
            }
        }
        return true;
    }
    QString attached;
};

void setDaysBack(const QString& path, int days)
{
    const time_t then = std::time(nullptr) - static_cast<time_t>(days) * 24 * 60 * 60;
    const struct timeval times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0) << path.toStdString();
}

// The mail program may send the mailed PDF form after this program has
// ended: the attachment outlives the exit, and a start a day later removes
// its folder (and leaves a fresh one and other folders alone).
TEST_F(StartAndExit, AMailedFormOutlivesTheExitAndGoesAtAStartADayLater)
{
    CRecordingMailLauncher mail;
    // The mail road's steps (its PDF export aside): the working folder, the
    // file in it, the hand-off.
    RunApp({}, [&](CVelmoraApp& app) {
        app.OnNewForm(ID_NEW_DEFAULT_FORM);
        KV::CUnicodeString folder;
        ASSERT_TRUE(FindDistributionTempFolder(u"form.pdf", folder));
        const QString path = folder.ToQString() + QStringLiteral("/form.pdf");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
        file.close();
        SendFormByMail(KV::CUnicodeString::FromQString(path));
    });
    ASSERT_FALSE(mail.attached.isEmpty());
    EXPECT_TRUE(mail.attached.startsWith(Path("tmp/VelmoraDistribution"))) << mail.attached.toStdString();
    EXPECT_TRUE(QFile::exists(mail.attached)) << "kept after the exit";
    const QString mailFolder = QFileInfo(mail.attached).path();

    RunApp({}, [](CVelmoraApp&) {});
    EXPECT_TRUE(QFile::exists(mail.attached)) << "kept at a start the same day";

    const QString fresh = MakeFolder("tmp/VelmoraDistributionAbc123");
    const QString other = MakeFolder("tmp/VelmoraOther");
    // The folder as a day later: its file, the marker the program wrote, itself.
    for (const QString& path : {mail.attached, mailFolder + QStringLiteral("/.velmora-distribution"), mailFolder, other}) {
        setDaysBack(path, 2);
    }
    RunApp({}, [](CVelmoraApp&) {});
    EXPECT_FALSE(QFileInfo::exists(mailFolder));
    EXPECT_TRUE(QFileInfo::exists(fresh));
    EXPECT_TRUE(QFileInfo::exists(other));
}

// The program's own face is installed when the fonts are first listed, not at
// start: the started program has written no font file, filling the format
// toolbar's font-name box when first used installs the face (which the box
// does not list: its name is made anew at each start), and the exit removes
// it again.
TEST_F(StartAndExit, TheProgramsOwnFaceIsInstalledWhenTheFontsAreFirstListed)
{
    const QDir dataFolder(Path("data/Orvane"));
    const QStringList fontFiles{QStringLiteral("*.ttr")};
    QStringList atStart;
    QStringList written;
    QStringList listed;
    QString processFace;
    RunApp({}, [&](CVelmoraApp& app) {
        app.OnNewForm(ID_NEW_DEFAULT_FORM);
        atStart = dataFolder.entryList(fontFiles, QDir::Files);
        CToolbarGroup& group = app.GetMainFrame().GetMainBars().GetGroup(2);
        auto* format = dynamic_cast<CFormatToolbar*>(group.GetToolbar(group.GetToolbar(0) != nullptr ? 0 : 1));
        ASSERT_NE(format, nullptr);
        CFontNameComboBox& box = format->GetFontNameBox();
        for (int i = 0, count = box.GetCount(); i < count; ++i) {
            listed << box.GetLBText(i).ToQString();
        }
        written = dataFolder.entryList(fontFiles, QDir::Files);
        // The identifiers ask the process-wide font for its face.
        if (CEmbeddedFont* font = GetEmbeddedFont()) {
            processFace = font->FaceName().ToQString();
        }
    });
    EXPECT_EQ(GetEmbeddedFont(), nullptr) << "destroyed at exit";
    EXPECT_EQ(atStart, QStringList()) << "nothing written at start";
    ASSERT_EQ(written.size(), 1);
    // The face's names are the file's unique name and what follows of the
    // font's own name.
    const QString unique = QFileInfo(written[0]).completeBaseName();
    const QStringList faces = listed.filter(QRegularExpression(QStringLiteral("^") + unique));
    EXPECT_GT(listed.size(), 1);
    EXPECT_EQ(faces.size(), 0) << "not listed among " << listed.size() << " families";
    EXPECT_TRUE(processFace.startsWith(unique)) << "the process-wide font is the program's: " << processFace.toStdString();
    EXPECT_EQ(dataFolder.entryList(fontFiles, QDir::Files), QStringList()) << "removed at exit";
}

TEST(StartPlatform, ThePrintingModesRunOffscreenWhereNoDisplayIsSet)
{
    struct Case {
        std::vector<const char*> arguments;
        const char* display;
        const char* wayland;
        const char* chosen;
        const char* platform;
    } cases[] = {
        {{"velmora", "-print", "a.vmf"}, nullptr, nullptr, nullptr, "offscreen"},
        {{"velmora", "--printDatabase", "a.vmf", "-"}, "", "", nullptr, "offscreen"},
        {{"velmora", "-print", "a.vmf"}, ":0", nullptr, nullptr, ""},
        {{"velmora", "-print", "a.vmf"}, nullptr, "wayland-0", nullptr, ""},
        {{"velmora", "-print", "a.vmf"}, nullptr, nullptr, "xcb", ""},
        {{"velmora", "a.vmf"}, nullptr, nullptr, nullptr, ""},
        {{"velmora"}, nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.size() > 1 ? c.arguments[1] : "no arguments");
        EXPECT_EQ(ChooseStartPlatform(static_cast<int>(c.arguments.size()), c.arguments.data(), c.display, c.wayland,
                      c.chosen),
            QByteArray(c.platform));
    }
}

// The built program as a process of its own.
class ProgramProcess : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        MakeFolder("tmp");
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), Path("tmp"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
    QStringList TempFiles() const { return QDir(Path("tmp")).entryList(QDir::Files | QDir::NoDotAndDotDot); }

    QProcessEnvironment environment;
};

TEST_F(ProgramProcess, PrintingWithoutADisplayEndsWithItsExitCodeAndMessage)
{
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VELMORA_PROGRAM), {QStringLiteral("-print"), QStringLiteral("missing.vmf")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), PME_OpenFailed);
    EXPECT_TRUE(program.readAllStandardError().contains("missing.vmf"));
    EXPECT_EQ(TempFiles(), QStringList());
}

// The CPU time a process has used (clock ticks); -1 when it is gone.
long long CpuTicksOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // The fields after the command's closing parenthesis; utime and stime
    // are the 12th and 13th of them.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// Starts the program without a file and waits until it waits on its start
// window, making nothing: it is up once it has used no processor time for a
// second.
void StartToTheStartWindow(QProcess& program, const QProcessEnvironment& environment)
{
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VELMORA_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QDeadlineTimer deadline(60000);
    long long last = -2;
    int quiet = 0;
    while (quiet < 5 && !deadline.hasExpired() && program.state() == QProcess::Running) {
        QThread::msleep(200);
        const long long ticks = CpuTicksOf(program.processId());
        quiet = ticks == last ? quiet + 1 : 0;
        last = ticks;
    }
    ASSERT_EQ(quiet, 5) << program.readAllStandardError().toStdString();
}

TEST_F(ProgramProcess, SigtermClosesTheProgramWaitingOnItsStartWindow)
{
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartToTheStartWindow(program, environment));
    program.terminate(); // SIGTERM
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "the signal was handled";
    EXPECT_EQ(program.exitCode(), 128 + SIGTERM);
    EXPECT_EQ(TempFiles(), QStringList()) << "the pictures' hidden forms left nothing";
}

// A direct database run whose server accepts the connection and never
// answers: the run ends with the connection error once the timeout of the
// settings is over; and one SIGTERM while it waits ends the program within
// seconds, whatever the timeout.
TEST_F(ProgramProcess, ADatabaseRunAgainstAServerThatNeverAnswersEnds)
{
    CSilentServer silent(std::chrono::seconds(90));
    ASSERT_NE(silent.Port(), 0);
    const QString form = Path("form.vmf");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_TEST_DATA "/FormFile/EveryKind.vmf"), form));
    const QString settings = MakeFolder("config/Orvane") + QStringLiteral("Velmora.ini");
    const auto run = [&](QProcess& program, int timeout, int connections) {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("[Database]\nConnectTimeout=%1\n").arg(timeout).toUtf8());
        file.close();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VELMORA_PROGRAM), {QStringLiteral("-printDatabase"), form, QStringLiteral("-")});
        ASSERT_TRUE(program.waitForStarted(10000));
        // The source on standard input, as a script gives it.
        program.write(QStringLiteral("Database:\"connectionString:Driver=QPSQL;Host=127.0.0.1;Port=%1;Database=x;"
                                     "User=anna;table:T\"\n")
                          .arg(silent.Port())
                          .toUtf8());
        ASSERT_TRUE(program.waitForBytesWritten(10000));
        program.closeWriteChannel();
        ASSERT_TRUE(silent.WaitForConnections(connections, std::chrono::seconds(60)))
            << program.readAllStandardError().toStdString();
    };
    {
        SCOPED_TRACE("the timeout of the settings");
        QProcess program;
        ASSERT_NO_FATAL_FAILURE(run(program, 2, 1));
        QElapsedTimer waited;
        waited.start();
        ASSERT_TRUE(program.waitForFinished(80000));
        EXPECT_LT(waited.elapsed(), 20000);
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), PME_PrintFailed);
        const QByteArray error = program.readAllStandardOutput() + program.readAllStandardError();
        EXPECT_TRUE(error.contains("Host=127.0.0.1")) << "the connection's error: " << error.toStdString();
    }
    {
        SCOPED_TRACE("one SIGTERM");
        QProcess program;
        ASSERT_NO_FATAL_FAILURE(run(program, 60, 2));
        program.terminate();
        QElapsedTimer waited;
        waited.start();
        ASSERT_TRUE(program.waitForFinished(80000));
        EXPECT_LT(waited.elapsed(), 15000);
        // Ended as SIGTERM ends a program, or on its own with its code.
        EXPECT_TRUE((program.exitStatus() == QProcess::CrashExit && program.exitCode() == SIGTERM) ||
                    (program.exitStatus() == QProcess::NormalExit && program.exitCode() == 128 + SIGTERM))
            << program.exitStatus() << " " << program.exitCode();
    }
}

// The libraries that only some commands need load with the first of them
// (from modules beside the program), not at start, where they only cost
// memory and time: the PDF import's, the dialog templates' loader, the
// dictionaries' word checks, libtiff with the codecs it pulls in, SQLite's and
// unixODBC's own functions, libxml2, lcms2 (the PDF/A export's), OpenJPEG.
TEST_F(ProgramProcess, TheStartedProgramHasNotLoadedTheLibrariesOfLaterCommands)
{
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartToTheStartWindow(program, environment));
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    program.terminate();
    program.waitForFinished(60000);
    EXPECT_TRUE(mapped.contains("libQt6Core")) << "the maps of the running program were read";
    for (const char* library : {"libqpdf", "libgnutls", "libpoppler", "velmora_pdflib", "velmora_pdfrender",
             "libQt6UiTools", "velmora_dialogs", "libhunspell", "velmora_speller", "libtiff", "libLerc", "libjbig",
             "libsqlite3", "libodbc", "libxml2", "liblcms2", "libopenjp2"}) {
        EXPECT_FALSE(mapped.contains(library)) << library;
    }
}

// The optimised program is linked by the GNU linker's own script with the
// list of its start-up functions at the head of its code; the sanitized
// build the tests run in does not use it, so a list the linker cannot read
// would only show in ./run.sh's build.
TEST(StartupOrder, TheLinkerReadsTheListOfStartUpFunctionsAndPlacesThemFirst)
{
    if (QStringLiteral(VELMORA_STARTUP_ORDER).isEmpty()) {
        GTEST_SKIP() << "the GNU linker is not used here";
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile source(folder.filePath(QStringLiteral("probe.cpp")));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("int helper(int x) { return x * 3; }\nint main() { return helper(0); }\n");
    source.close();
    const QString probe = folder.filePath(QStringLiteral("probe"));
    const auto output = [](const QString& command, const QStringList& arguments) {
        QProcess process;
        process.start(command, arguments);
        EXPECT_TRUE(process.waitForFinished(120000)) << command.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    output(QStringLiteral(VELMORA_CXX_COMPILER),
        {QStringLiteral("-O2"), QStringLiteral("-ffunction-sections"), QStringLiteral("-fuse-ld=bfd"),
            QStringLiteral("-Wl,-z,pack-relative-relocs"), QStringLiteral("-Wl,-T,") + QStringLiteral(VELMORA_STARTUP_ORDER),
            source.fileName(), QStringLiteral("-o"), probe});
    output(probe, {});
    // main, the start-up code of the list, opens the one .text section.
    const QRegularExpression text(QStringLiteral(R"(\] \.text\s+PROGBITS\s+([0-9a-f]+))"));
    const QRegularExpressionMatch section = text.match(output(QStringLiteral("readelf"), {QStringLiteral("-SW"), probe}));
    ASSERT_TRUE(section.hasMatch());
    const QRegularExpressionMatch mainAt =
        QRegularExpression(QStringLiteral(R"(([0-9a-f]+) T main\n)")).match(output(QStringLiteral("nm"), {probe}));
    ASSERT_TRUE(mainAt.hasMatch());
    EXPECT_EQ(mainAt.captured(1).toULongLong(nullptr, 16), section.captured(1).toULongLong(nullptr, 16));
}

// The program loads its modules from its own folder alone: where the build
// made them is the test programs' knowledge (their mark), not a string the
// program carries.
TEST(BuiltProgram, HoldsNoPathOfTheBuildTreesModules)
{
    QFile program(QStringLiteral(VELMORA_PROGRAM));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    const QByteArray bytes = program.readAll();
    ASSERT_NE(PdfLib::VelmoraBuildTreeModulePath, nullptr);
    for (const char* module : {"velmora_pdflib.so", "velmora_pdfrender.so", "velmora_speller.so", "velmora_dialogs.so"}) {
        SCOPED_TRACE(module);
        const char* built = PdfLib::VelmoraBuildTreeModulePath(module);
        ASSERT_NE(built, nullptr);
        EXPECT_FALSE(bytes.contains(built)) << built;
    }
}

} // namespace
