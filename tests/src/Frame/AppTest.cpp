// The application's spine, run offscreen against a private store: start-up in
// its order with test doubles for the document and the start window, the exit
// command that records the window before the settings are written, the open
// mode's failure, and the printing modes' exit codes and console messages.
#include "SettingsFixture.h"
#include "WidgetTest.h"

#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "DocumentModel/NodeNames.h"
#include "Form/ShellLayout.h"
#include "Form/Blocks/ApplicationServices.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/BlockTextDrawer.h"
#include "FormFile/FormDocumentServices.h"
#include "FormFile/FormFile.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraApp.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Rules/RulesSupport.h"
#include "Shared/UnSup/FileList.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "kv/Setup.h"
#include "wex/PrintSession.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QWidget>

#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

using KV::CUnicodeString;

namespace {

std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// A document that opens the files named "good..." and refuses the others as
// damaged or missing.
class CFakeDocument : public IShellDocument {
public:
    void AttachFrame(CMainFrame&) override { Log().push_back("attach frame"); }
    void OpenFile(const CUnicodeString& path) override
    {
        Log().push_back("open " + path.ToQString().toStdString());
        if (!path.ToQString().contains(QStringLiteral("good"))) {
            KV::GenerateCheck(KV::CError("ERR_BAD_ARCHIVE"), path);
        }
        open = true;
    }
    bool IsFormOpen() const override { return open; }
    void NewForm(const CEmptyFormSettings&) override { Log().push_back("new form"); }
    bool SaveModified() override
    {
        Log().push_back("save modified");
        return true;
    }

    bool open = false;
};

class Application : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        Log().clear();
        RegisterShellDocumentFactory([] {
            // Start-up loads the settings before it makes the document.
            Log().push_back(GetShellSettings()->Grid.GridWidth == 100 ? "document" : "document before settings");
            return std::make_unique<CFakeDocument>();
        });
        RegisterStartWindowRunner({});
    }
    void TearDown() override
    {
        RegisterShellDocumentFactory({});
        RegisterStartWindowRunner({});
        SettingsFixture::TearDown();
    }

    // Runs the application as main does, with the arguments after its name.
    int Run(CVelmoraApp& app, std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "velmora");
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        app.SetArguments(static_cast<int>(argv.size()), argv.data());
        return WEX::WexMain(GetApplicationRegistryKey(), GetApplicationRegistryKey());
    }
};

TEST_F(Application, StartsInOrderAndTheExitCommandSavesTheWindowFirst)
{
    MakeFolder("Documents");
    KV::CSetup<CUnicodeString>(u"Shell\\MainFrame", u"FrameRect", u"").Set(u"10,10,610,410");
    KV::CSetup<int>(u"Shell\\MainFrame", u"FrameCmdShow", 3).Set(SW_SHOWNORMAL);
    KV::CRect moved;
    RegisterStartWindowRunner([&moved](CVelmoraApp& app) {
        EXPECT_EQ(GetVelmoraApp(), &app);
        CMainFrame& frame = app.GetMainFrame();
        Log().push_back(frame.IsWindowVisible() ? "start window over the shown frame" : "start window, frame hidden");
        frame.SetWindowPos(nullptr, 50, 60, 700, 500, SWP_NOZORDER);
        moved = frame.GetNormalRect();
        // The exit command, as the menu sends it to the frame.
        frame.PostMessageW(WM_COMMAND, MAKEWPARAM(ID_APP_EXIT, 0), 0);
    });
    // The start offers the desktop its handler of forms once; which program
    // may register is the registration's own rule (below, and its tests).
    struct CCountingApp : CVelmoraApp {
        void RegisterShellFileTypes() override
        {
            ++registrations;
            CVelmoraApp::RegisterShellFileTypes();
        }
        int registrations = 0;
    } app;
    EXPECT_EQ(Run(app, {}), 0);
    EXPECT_EQ(app.registrations, 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "document", "attach frame", "start window over the shown frame", "save modified"}));
    EXPECT_FALSE(app.GetMainFrame().IsWindow());
    EXPECT_EQ(app.GetDocument(), nullptr) << "the document goes at exit";
    EXPECT_NE(moved, KV::CRect(10, 10, 610, 410));
    EXPECT_EQ(moved.right - moved.left, 700);
    EXPECT_EQ(KV::CSetup<KV::CRect>(u"Shell\\MainFrame", u"FrameRect", KV::CRect()).Get(), moved)
        << "the frame's place is recorded before the settings are written";
    EXPECT_EQ(KV::CSetup<CUnicodeString>(u"Shell\\Options\\Image", u"ScaleType", u"").Get(), CUnicodeString(u"Width"));
    // This test program lies in the build tree: it leaves the desktop's
    // handler of forms to the installed program.
    EXPECT_FALSE(QFile::exists(Path("data/applications/Velmora.Form.desktop"))) << "no file type registered";
    EXPECT_FALSE(QFile::exists(Path("data/mime/packages/Velmora.Form.xml")));
}

TEST_F(Application, AFileThatCannotBeOpenedIsReportedAndTheStartGoesOnAsWithoutAFile)
{
    struct CWarnings : IUserMessages {
        void ShowWarning(const CUnicodeString& text) override { shown.push_back(text); }
        std::vector<CUnicodeString> shown;
    } warnings;
    RegisterUserMessages(&warnings);
    bool frameShown = false;
    RegisterStartWindowRunner([&frameShown](CVelmoraApp& app) {
        Log().push_back("start window");
        frameShown = app.GetMainFrame().IsWindowVisible();
        app.GetMainFrame().PostMessageW(WM_COMMAND, MAKEWPARAM(ID_APP_EXIT, 0), 0);
    });
    CVelmoraApp app;
    EXPECT_EQ(Run(app, {"missing.vmf"}), 0);
    RegisterUserMessages(nullptr);
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "document", "attach frame", "open missing.vmf", "start window", "save modified"}));
    ASSERT_EQ(warnings.shown.size(), 1u);
    EXPECT_TRUE(warnings.shown[0].ToQString().contains(QStringLiteral("missing.vmf")));
    EXPECT_TRUE(frameShown);
}

TEST_F(Application, AnOpenedFileShowsTheFrameWithoutTheStartWindow)
{
    RegisterStartWindowRunner([](CVelmoraApp&) { Log().push_back("start window"); });
    CVelmoraApp app;
    // The loop would wait for the user: end it as soon as it runs.
    WEX::WexQuitApp(7);
    EXPECT_EQ(Run(app, {"good.vmf"}), 7);
    EXPECT_EQ(Log(), (std::vector<std::string>{"document", "attach frame", "open good.vmf"}));
}

TEST_F(Application, PrintingModesFailWithAnExitCodeAndAMessageOnStandardError)
{
    KV::CSetup<int>(u"FillDataProfiles", u"count", 0).Set(1);
    KV::CSetup<CUnicodeString>(u"FillDataProfiles", u"profile0", u"").Set(u"File:\"/data/people.txt\"");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {"a missing file", {"-print", "missing.vmf"}, PME_OpenFailed, "missing.vmf"},
        {"a damaged file, two dashes", {"--print", "damaged.vmf"}, PME_OpenFailed, "damaged.vmf"},
        {"an unknown data source", {"-printDatabase", "good.vmf", "nobody"}, PME_SourceFailed, "nobody"},
        {"no form document to print", {"-print", "good.vmf"}, PME_PrintFailed, "no open form"},
        {"a stored data source resolves, but no form document prints", {"-printDatabase", "good.vmf", "Profile0"},
            PME_PrintFailed, "no open form"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxes().shown.clear();
        CVelmoraApp app;
        testing::internal::CaptureStderr();
        const int exitCode = Run(app, c.arguments);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        EXPECT_TRUE(MessageBoxes().shown.empty()) << "nothing waits for a click";
        EXPECT_FALSE(app.GetMainFrame().IsWindowVisible());
    }
}

class FillProfiles : public SettingsFixture {};

TEST_F(FillProfiles, NamesAStoredProfileOrReadsTheStream)
{
    KV::CSetup<int>(u"FillDataProfiles", u"count", 0).Set(2);
    KV::CSetup<CUnicodeString>(u"FillDataProfiles", u"profile1", u"").Set(u"Database:\"DSN=orders;PWD=secret\"");
    KV::CSetup<CUnicodeString>(u"FillDataProfiles", u"profile2", u"").Set(u"File:\"/beyond/count.txt\"");
    CUnicodeString text;
    EXPECT_TRUE(ResolveFillProfileArgument(u"profile1", nullptr, text));
    EXPECT_EQ(text, CUnicodeString(u"Database:\"DSN=orders;PWD=secret\""));
    EXPECT_FALSE(ResolveFillProfileArgument(u"profile2", nullptr, text)) << "beyond the stored count";
    EXPECT_FALSE(ResolveFillProfileArgument(u"DSN=orders", nullptr, text)) << "a source itself is no name";

    std::FILE* input = std::tmpfile();
    ASSERT_NE(input, nullptr);
    std::fputs("File:\"/data/list.txt\"\n", input);
    std::rewind(input);
    EXPECT_TRUE(ResolveFillProfileArgument(u"-", input, text));
    EXPECT_EQ(text, CUnicodeString(u"File:\"/data/list.txt\""));
    EXPECT_FALSE(ResolveFillProfileArgument(u"-", input, text)) << "nothing left to read";
    std::fclose(input);
}

} // namespace

// With the real document: captions find their fields in its model, and the
// exit command, after which the frame's objects outlive the document, leaves
// none of them holding it (the sanitizers catch a late touch).
TEST_F(Application, CaptionsFindTheirFieldsInTheOpenDocumentAndTheExitReleasesIt)
{
    RegisterUndoStackClass();
    RegisterBlockKinds();
    RegisterTextEngineDrawer();
    RegisterRulesLibrary();
    RegisterFormDocumentServices();
    RegisterShellPageViewSettings();
    RegisterShellDocumentFactory([] { return std::make_unique<CVelmoraDoc>(); });
    RegisterShellBlockKindsApplication();
    CDocumentModel* seen = nullptr;
    CDocumentModel* expected = nullptr;
    RegisterStartWindowRunner([&](CVelmoraApp& app) {
        CVelmoraDoc* document = app.GetFormDocument();
        ASSERT_NE(document, nullptr);
        document->NewForm();
        expected = document->GetForm().GetDocumentModel();
        seen = GetBlockKindsApplication()->GetDocumentModel();
        app.GetMainFrame().PostMessageW(WM_COMMAND, MAKEWPARAM(ID_APP_EXIT, 0), 0);
    });
    CVelmoraApp app;
    Run(app, {});
    RegisterBlockKindsApplication(nullptr);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(GetBlockKindsApplication(), nullptr);
}


// The command line's printing with the real document: a form of three pages
// is printed to the print context's printer (a PDF file here) and the run
// exits 0; without any printer it exits 5 and says why on standard error.
TEST_F(Application, PrintModePrintsEveryPageOrSaysThatThereIsNoPrinter)
{
    RegisterUndoStackClass();
    RegisterBlockKinds();
    RegisterTextEngineDrawer();
    RegisterRulesLibrary();
    RegisterFormDocumentServices();
    RegisterShellPageViewSettings();
    RegisterShellDocumentFactory([] { return std::make_unique<CVelmoraDoc>(); });
    const QString form = Path("three.vmf");
    QFile::remove(form);
    {
        // Made outside the application, so that no recent-files list keeps it.
        CVelmoraDoc document;
        document.NewForm();
        document.AddPages(2);
        EXPECT_TRUE(document.SaveAsFormFile(CUnicodeString::FromQString(form)));
        document.CloseForm();
    }
    ASSERT_TRUE(QFile::exists(form));
    const QString pdf = Path("printed.pdf");
    for (const bool printer : {true, false}) {
        SCOPED_TRACE(printer ? "a PDF printer" : "no printer");
        WEX::SetPrinterFactory([printer, pdf]() -> std::unique_ptr<QPrinter> {
            if (!printer) {
                return nullptr;
            }
            auto made = std::make_unique<QPrinter>(QPrinter::HighResolution);
            made->setOutputFormat(QPrinter::PdfFormat);
            made->setOutputFileName(pdf);
            made->setResolution(100);
            return made;
        });
        CVelmoraApp app;
        testing::internal::CaptureStderr();
        const int exitCode = Run(app, {"-print", form.toStdString()});
        const std::string errors = testing::internal::GetCapturedStderr();
        if (printer) {
            EXPECT_EQ(exitCode, PME_Printed) << errors;
            QProcess info;
            info.start(QStringLiteral("pdfinfo"), {pdf});
            info.waitForFinished(30000);
            EXPECT_TRUE(info.readAllStandardOutput().contains("Pages:           3"));
        } else {
            EXPECT_EQ(exitCode, PME_PrintFailed);
            EXPECT_NE(errors.find("No printer"), std::string::npos) << errors;
        }
    }
    WEX::SetPrinterFactory(nullptr);
    // The printed form entered the recent files, which the settings keep for
    // the process: the next tests start from an empty list.
    SaveRecentFileList(CRecentFileList());
}

// The command line's printing from a data source given on standard input:
// one job per record without a dialog (a printer made per job), exit 0; a source with a value the form
// refuses still prints, names the record on standard error and exits 5.
TEST_F(Application, PrintDatabaseModePrintsOneJobPerRecordFromStandardInput)
{
    // The form saved below carries fields of the form model.
    static const CDocFieldClassesRegistration fieldClasses;
    RegisterUndoStackClass();
    RegisterBlockKinds();
    RegisterTextEngineDrawer();
    RegisterRulesLibrary();
    RegisterFormDocumentServices();
    RegisterShellPageViewSettings();
    RegisterShellDocumentFactory([] { return std::make_unique<CVelmoraDoc>(); });
    const QString form = Path("people.vmf");
    {
        CVelmoraDoc document;
        document.NewForm();
        CFormFile& file = document.GetForm();
        CDocumentModel* model = file.GetDocumentModel();
        for (const char16_t* name : {u"Name", u"Birth"}) {
            KV::CPtr<CDocModelNode> field = CreateNamedDocField(
                name == CUnicodeString(u"Name") ? DFT_Text : DFT_Date, name, model->GenerateFieldId(), model);
            model->GetChildren()->Add(field.Ptr());
            const int kind = name == CUnicodeString(u"Name") ? BT_EntryField : BT_DateField;
            const int top = kind == BT_EntryField ? 300 : 600;
            KV::CPtr<IBlock> block = file.GetPage(0)->CreateBlockInRect(kind, KV::CRect(300, top, 1800, top + 150));
            KV::CheckCast<CShellBlock>(block)->BindToModelField(&file, field->GetUID());
        }
        EXPECT_TRUE(document.SaveAsFormFile(CUnicodeString::FromQString(form)));
        document.CloseForm();
    }
    const auto writeSource = [this](const char* name, const QString& text) {
        QByteArray bytes("\xFF\xFE", 2);
        for (QChar ch : text) {
            bytes.append(static_cast<char>(ch.unicode() & 0xFF));
            bytes.append(static_cast<char>(ch.unicode() >> 8));
        }
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return Path(name);
    };
    const QString good = writeSource("people.csv", QStringLiteral("Name;Birth\r\nAnn;1.2.2003\r\nBob;3.4.2005\r\n"));
    const QString bad = writeSource("bad.csv", QStringLiteral("Name;Birth\r\nAnn;1.2.2003\r\nBob;3/\r\nCid;x\r\n"));
    int made = 0;
    WEX::SetPrinterFactory([this, &made] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(Path(("job" + std::to_string(++made) + ".pdf").c_str()));
        printer->setResolution(100);
        return printer;
    });
    struct Case {
        QString source;
        int exitCode;
        int jobs;
    };
    for (const Case& c : {Case{good, PME_Printed, 2}, Case{bad, PME_PrintFailed, 3}}) {
        SCOPED_TRACE(c.source.toStdString());
        made = 0;
        // The profile comes on standard input, as "-" asks.
        const QString input = Path("stdin.txt");
        QFile inputFile(input);
        ASSERT_TRUE(inputFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        inputFile.write((QStringLiteral("File:\"") + c.source + QStringLiteral("\"\n")).toUtf8());
        inputFile.close();
        std::fflush(stdin);
        const int savedInput = ::dup(0);
        ASSERT_NE(std::freopen(QFile::encodeName(input).constData(), "r", stdin), nullptr);
        CVelmoraApp app;
        testing::internal::CaptureStderr();
        const int exitCode = Run(app, {"-printDatabase", form.toStdString(), "-"});
        const std::string errors = testing::internal::GetCapturedStderr();
        ::dup2(savedInput, 0);
        ::close(savedInput);
        std::clearerr(stdin);
        EXPECT_EQ(exitCode, c.exitCode) << errors;
        EXPECT_EQ(made, c.jobs) << "one printer per job, no dialog";
        if (c.exitCode == PME_PrintFailed) {
            EXPECT_NE(errors.find("2, 3"), std::string::npos) << errors;
        }
        QProcess check;
        check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), Path("job2.pdf")});
        check.waitForFinished(30000);
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }
    WEX::SetPrinterFactory(nullptr);
    SaveRecentFileList(CRecentFileList());
}
