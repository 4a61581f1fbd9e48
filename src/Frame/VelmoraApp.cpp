// The application's start-up, shutdown, exit command and command-line actions.
#include "VelmoraApp.h"

#include "FormFile/FormChecker.h"

#include "AboutDialog.h"
#include "DistributionCommands.h"
#include "PrintDoc.h"
#include "DocumentServices.h"
#include "VelmoraDoc.h"

#include "RegisteredMessages.h"
#include "SettingsNewForm.h"
#include "SettingsShell.h"
#include "ShellRegistration.h"
#include "SplashWnd.h"
#include "VelmoraView.h"

#include "Form/Blocks/ApplicationServices.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Layout/BoxPresentation.h"
#include "Shared/EmbeddedFont.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"
#include "kv/FlagScope.h"
#include "kv/Helpers.h"
#include "kv/Setup.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QUrl>
#include <QString>

#include <cstdio>
#include <optional>

using KV::CUnicodeString;

namespace {

const KV::CError ErrCantCreateMainFrame("ERR_SH_CANT_CREATE_MAINFRAME");
const KV::CError ErrCantOpenFile("ERR_SH_CANT_OPEN_FILE");
const KV::CError ErrPrintingNotAvailable("ERR_SH_PRINTING_NOT_AVAILABLE");
const KV::CError ErrFillProfileNotFound("ERR_SH_FILL_PROFILE_NOT_FOUND");
const KV::CError ErrFillProfileNotRead("ERR_SH_FILL_PROFILE_NOT_READ");
const KV::CMessage MsgAppTitle("MSG_APP_TITLE");
const KV::CMessage MsgSettingsFileSetAside("MSG_SH_SETTINGS_FILE_SET_ASIDE");
const KV::CMessage MsgSettingsFileLocked("MSG_SH_SETTINGS_FILE_LOCKED");

constexpr const char16_t* ProductPath = u"Orvane\\Velmora\\10.0";
constexpr const char16_t* ProductName = u"Velmora";

// The undo stack is made by object name; its class is registered before main
// and withdrawn at exit.
[[maybe_unused]] const bool undoStackRegistered = (RegisterUndoStackClass(), true);

// The process-wide document factory and start window.
TShellDocumentFactory& documentFactory()
{
    static TShellDocumentFactory factory;
    return factory;
}

TStartWindowRunner& startWindowRunner()
{
    static TStartWindowRunner runner;
    return runner;
}

// Messages of the printing modes: errors and warnings to standard error,
// other texts to standard output; nothing waits for an answer. Whether an
// error was shown decides the exit code.
class CConsoleMessages : public IUserMessages {
public:
    void ShowWarning(const CUnicodeString& text) override
    {
        failed = true;
        write(stderr, text);
    }
    int ShowMessageBox(const CUnicodeString& text, unsigned flags) override
    {
        const unsigned icon = flags & 0xF0u;
        if (icon == MB_ICONERROR || icon == MB_ICONWARNING) {
            failed = true;
            write(stderr, text);
        } else {
            write(stdout, text);
        }
        // No one is there to answer: questions take their safe way out.
        switch (flags & 0x0Fu) {
        case MB_YESNO: return IDNO;
        case MB_YESNOCANCEL:
        case MB_OKCANCEL:
        case MB_RETRYCANCEL: return IDCANCEL;
        default: return IDOK;
        }
    }
    bool Failed() const { return failed; }

private:
    static void write(std::FILE* stream, const CUnicodeString& text)
    {
        std::fprintf(stream, "%s\n", text.ToQString().toLocal8Bit().constData());
        std::fflush(stream);
    }

    bool failed = false;
};

// Switches the user messages and message boxes to the console for its lifetime.
class CConsoleMessagesScope {
public:
    CConsoleMessagesScope() : previous(&GetUserMessages()), boxes(&showBox, &console)
    {
        RegisterUserMessages(&console);
    }
    ~CConsoleMessagesScope() { RegisterUserMessages(previous); }
    CConsoleMessagesScope(const CConsoleMessagesScope&) = delete;
    CConsoleMessagesScope& operator=(const CConsoleMessagesScope&) = delete;
    bool Failed() const { return console.Failed(); }

private:
    static int showBox(void* context, const CUnicodeString& text, UINT type)
    {
        return static_cast<CConsoleMessages*>(context)->ShowMessageBox(text, type);
    }

    CConsoleMessages console;
    IUserMessages* previous;
    WEX::CMessageBoxRedirect boxes;
};

} // namespace

void RegisterShellDocumentFactory(TShellDocumentFactory factory)
{
    documentFactory() = std::move(factory);
}

const TShellDocumentFactory& GetShellDocumentFactory()
{
    return documentFactory();
}

void RegisterStartWindowRunner(TStartWindowRunner runner)
{
    startWindowRunner() = std::move(runner);
}

const TStartWindowRunner& GetStartWindowRunner()
{
    return startWindowRunner();
}

CUnicodeString GetApplicationRegistryKey()
{
    CUnicodeString key(u"Software\\");
    key += ProductPath;
    return key;
}

CVelmoraApp* GetVelmoraApp()
{
    auto* app = dynamic_cast<CVelmoraApp*>(WEX::GetApp());
    KV_ASSERT(app != nullptr);
    return app;
}

bool ResolveFillProfileArgument(const CUnicodeString& argument, std::FILE* input, CUnicodeString& profileText)
{
    if (argument == CUnicodeString(u"-")) {
        // The source comes on standard input, so that no connection string or
        // password ever stands in the process list.
        char buffer[4096];
        if (input == nullptr || std::fgets(buffer, sizeof buffer, input) == nullptr) {
            return false;
        }
        profileText = CUnicodeString::FromQString(QString::fromLocal8Bit(buffer).trimmed());
        return !profileText.IsEmpty();
    }
    // A stored fill profile, named as the settings name it.
    const int count = KV::CSetup<int>(u"FillDataProfiles", u"count", 0).Get();
    for (int i = 0; i < count; ++i) {
        CUnicodeString name(u"profile");
        name += KV::UnicodeStr(i);
        if (name.ToQString().compare(argument.ToQString(), Qt::CaseInsensitive) == 0) {
            profileText = KV::CSetup<CUnicodeString>(u"FillDataProfiles", name, CUnicodeString()).Get();
            return !profileText.IsEmpty();
        }
    }
    return false;
}

WEX_BEGIN_MESSAGE_MAP(CVelmoraApp, WEX::CWinApp)
    WEX::OnCommand<&CVelmoraApp::ShowHelpContents>(ID_HELP_CONTENTS),
    WEX::OnUpdateCommandUI<&CVelmoraApp::UpdateHelpContents>(ID_HELP_CONTENTS),
    WEX::OnCommand<&CVelmoraApp::onFileOpenCommand>(ID_FILE_OPEN),
    WEX::OnCommand<&CVelmoraApp::OnStartWindow>(ID_START_WINDOW),
    WEX::OnCommand<&CVelmoraApp::OnFileSave>(ID_FILE_SAVE),
    WEX::OnCommand<&CVelmoraApp::OnFileSaveAs>(ID_FILE_SAVE_AS),
    WEX::OnCommand<&CVelmoraApp::onNewFormCommand>(ID_NEW_DEFAULT_FORM),
    WEX::OnCommand<&CVelmoraApp::OnPublish>(ID_FILE_PUBLISH),
    WEX::OnCommand<&CVelmoraApp::OnEditPublishedForm>(ID_EDIT_PUBLISHED_FORM),
    WEX::OnCommand<&CVelmoraApp::OnCheckForm>(ID_CHECK_FORM),
    WEX::OnCommand<&CVelmoraApp::OnSupportHelp>(ID_HELP_SUPPORT),
    WEX::OnUpdateCommandUI<&CVelmoraApp::UpdateHelpContents>(ID_HELP_SUPPORT),
    WEX::OnCommand<&CVelmoraApp::OnSendFeedback>(ID_SEND_FEEDBACK),
    WEX::OnCommand<&CVelmoraApp::OnAbout>(ID_APP_ABOUT),
    WEX::OnCommand<&CVelmoraApp::OnOptions>(ID_APP_OPTIONS),
    WEX::OnCommand<&CVelmoraApp::OnAppExit>(ID_APP_EXIT),
    WEX::OnCommandRange<&CVelmoraApp::OnRecentFile>(ID_RECENT_FILE_FIRST, ID_RECENT_FILE_LAST),
    WEX::OnUpdateCommandUI<&CVelmoraApp::OnUpdateRecentFile>(ID_RECENT_FILE_FIRST),
WEX_END_MESSAGE_MAP()

CVelmoraApp::CVelmoraApp() = default;

CVelmoraApp::~CVelmoraApp()
{
    ReleaseResources();
}

void CVelmoraApp::SetArguments(int count, char** values)
{
    arguments.clear();
    for (int i = 0; i < count; ++i) {
        arguments.push_back(QString::fromLocal8Bit(values[i]).toStdU16String());
    }
}

bool CVelmoraApp::InitInstance()
{
    if (!WEX::CWinApp::InitInstance()) {
        return false;
    }
    ::RegisterPrintDeviceMode(this);
    // The program's own face for identifier digits and the like, installed for
    // the whole process when first asked for or when the fonts are first
    // listed: the identifiers ask the process-wide fonts, and without it would
    // draw their value digits in Arial.
    CreateEmbeddedFont().InstallWhenNeeded();
    // The settings the start sets (about a hundred) go to the file together,
    // once the main window stands: each write rewrites the whole file.
    auto startSettings = std::make_unique<KV::CSetupWriteScope>();
    PrepareEnvironment();
    // The folders of mailed PDF forms stay a day and go at a later start: at
    // exit the mail program may not have sent them yet.
    RemoveStaleDistributionFolders();
    LoadRecentFileList(recentFiles);
    if (const TShellDocumentFactory& factory = GetShellDocumentFactory()) {
        document = factory();
    }
    CCommandLineArgs args;
    std::vector<const char16_t*> argv;
    for (const std::u16string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    args.Parse(static_cast<int>(argv.size()), argv.data());
    consoleRun = args.Mode == CCommandLineArgs::M_Print || args.Mode == CCommandLineArgs::M_PrintDatabase;

    // The start-up picture stands while the program starts; the printing
    // modes show no window at all.
    std::unique_ptr<CSplashWnd> splash;
    if (args.ShowSplash && (args.Mode == CCommandLineArgs::M_NoFile || args.Mode == CCommandLineArgs::M_OpenFile)) {
        splash = std::make_unique<CSplashWnd>();
        splash->Create(WEX::WexGetAppTitle());
    }
    try {
        templateStrings = std::make_unique<CDocTemplateStrings>(CDocTemplateStrings::Load());
        if (!mainFrame.Create()) {
            KV::GenerateCheck(ErrCantCreateMainFrame);
        }
        if (document) {
            document->AttachFrame(mainFrame);
        }
        WEX::SetMainWindow(mainFrame);
        RegisterShellFileTypes();
        // What the user does from here on (a form opened, the options) is
        // saved as it happens.
        startSettings.reset();
        const bool goOn = RunCommandLineAction(args);
        splash.reset();
        if (!goOn) {
            return false;
        }
        mainFrame.ShowWindow(GetShellSettings()->MainFrame.ShowCmd);
        WEX::SetMainWindow(mainFrame);
        // A named file that could not be opened (the user has been told)
        // leaves the program as it starts without a file.
        const bool fileOpen = args.Mode != CCommandLineArgs::M_NoFile && document && document->IsFormOpen();
        if (!fileOpen) {
            if (const TStartWindowRunner& runner = GetStartWindowRunner()) {
                runner(*this);
            } else if (document && !document->IsFormOpen()) {
                // Without a start window the user starts on the default new form.
                OnNewForm(ID_NEW_DEFAULT_FORM);
            }
        }
        mainFrame.Invalidate(true);
        mainFrame.UpdateWindow();
        return true;
    } catch (const KV::CCheckException& error) {
        ShowWarning(error);
        return false;
    }
}

void CVelmoraApp::PrepareEnvironment()
{
    // The first start after an installation takes the product family's
    // interface language once.
    KV::CSetup<CUnicodeString> lastRun(u"Shell\\StartUp", u"LastRunInstallationDateTime", CUnicodeString());
    const KV::CSetup<CUnicodeString> installed(
        u"SOFTWARE\\Orvane\\Dravex\\10.0\\InstallationInfo", u"DateTime", u"Undefined", KV::ST_FullKeyPath);
    const CUnicodeString stamp = installed.Get();
    if (lastRun.Get() != stamp) {
        firstRun = true;
        lastRun.Set(stamp);
    }
    KV::CCacheSetup<int> ownLanguage(u"Kelvra", u"InterfaceLanguage", -1);
    const KV::CSetup<int> familyLanguage(
        u"Software\\Orvane\\Dravex\\10.0\\Kelvra", u"InterfaceLanguage", 0, KV::ST_FullKeyPath);
    int language = ownLanguage.Get();
    if (language == -1 || firstRun) {
        language = familyLanguage.Get();
        ownLanguage.Set(language);
    }
    // A language without a catalogue runs in the built-in one, so that the
    // help file and the filling samples are looked for under a real code.
    KV::SetCurrentLanguageCode(IsInterfaceLanguageAvailable(language) ? language : DefaultInterfaceLanguage);

    if (!KV::HasMessageText(MsgAppTitle.Identifier())) {
        KV::GenerateCheck(ErrCantCreateMainFrame);
    }
    WEX::WexSetAppTitle(MsgAppTitle.UnicodeStr());
    CUnicodeString helpName(ProductName);
    helpName += KV::UnicodeStr(KV::GetCurrentLanguageCode());
    helpName += u".chm";
    help.SetHelpFile(KV::FileSystem::MergeName(KV::GetModuleDrivePath(), helpName));
    settingsPath = ProductPath;
    LoadSettings();
}

void CVelmoraApp::LoadSettings()
{
    GetShellSettings()->Load();
    settingsLoaded = true;
}

void CVelmoraApp::SaveSettings()
{
    if (!settingsLoaded) {
        return;
    }
    // Written together: each write rewrites the whole file. A failure to
    // write is the caller's to show.
    const KV::CSetupWriteScope together;
    GetShellSettings()->Save();
    GetLastNewFormSettings()->Save();
    GetEmptyFormSettings()->Save();
    SaveRecentFileList(recentFiles);
    KV::FlushSetup();
}

bool CVelmoraApp::OpenDocumentFile(const CUnicodeString& path)
{
    if (GetFormDocument() != nullptr) {
        bool failed = false;
        return OpenDocumentFile(mainFrame.GetSafeHwnd(), path, failed);
    }
    try {
        if (!document) {
            KV::GenerateCheck(ErrCantOpenFile, path);
        }
        document->OpenFile(path);
        return true;
    } catch (const KV::CException& error) {
        ShowWarning(error);
        return false;
    }
}

void CVelmoraApp::RegisterShellFileTypes()
{
    try {
        if (!templateStrings) {
            return;
        }
        const CUnicodeString program = CUnicodeString::FromQString(QCoreApplication::applicationFilePath());
        // A program run from a temporary folder or a build tree leaves the
        // registration to the installed one.
        if (!IsProgramToRegister(program)) {
            return;
        }
        const CShellFileType type{templateStrings->GetDocTemplateString(4), templateStrings->GetDocTemplateString(5),
            templateStrings->GetDocTemplateString(6)};
        RegisterShellFileType(type, program, WEX::WexGetAppTitle());
    } catch (const KV::CException&) {
        // The desktop's registration is a convenience; start-up goes on.
    }
}

namespace {

// A settings file that could not be read was set aside at the first read
// and the start went on with the defaults: the user learns of it once, with
// both names (on standard output in the printing modes, where it does not
// make the printing fail). The same for a file another process kept locked.
void reportSettingsFileTrouble()
{
    CUnicodeString settingsFile;
    CUnicodeString setAside;
    if (KV::TakeSetAsideSetupFile(settingsFile, setAside)) {
        ShowMessageBox(MsgSettingsFileSetAside, MB_OK | MB_ICONINFORMATION, settingsFile, setAside);
    }
    // Another process held the settings file's lock past the wait: the start
    // went on without writing its settings, and the user learns of it once.
    if (KV::TakeLockedSetupFile(settingsFile)) {
        ShowMessageBox(MsgSettingsFileLocked, MB_OK | MB_ICONINFORMATION, settingsFile);
    }
}

// The settings the exit could not write. A settings lock that another
// process holds has been reported once, most often at the start: the user is
// not told again.
void reportSettingsWriteFailure(const KV::CException& error)
{
    const auto* fileError = dynamic_cast<const KV::CFileException*>(&error);
    CUnicodeString lockedFile;
    if (fileError != nullptr && fileError->Kind() == KV::FE_SharingViolation && !KV::TakeLockedSetupFile(lockedFile)) {
        return;
    }
    ShowWarning(error);
}

} // namespace

bool CVelmoraApp::RunCommandLineAction(const CCommandLineArgs& args)
{
    if (args.Mode == CCommandLineArgs::M_NoFile || args.Mode == CCommandLineArgs::M_OpenFile) {
        reportSettingsFileTrouble();
    }
    switch (args.Mode) {
    case CCommandLineArgs::M_NoFile: return true;
    case CCommandLineArgs::M_OpenFile:
        // A damaged or missing file is reported and start-up goes on: a
        // failed open must not end the program the user just started.
        OpenDocumentFile(args.File);
        return true;
    default: return RunPrintMode(args);
    }
}

bool CVelmoraApp::RunPrintMode(const CCommandLineArgs& args)
{
    CConsoleMessagesScope console;
    reportSettingsFileTrouble();
    // A form that did not open is not printed: printing an empty document
    // would report success for nothing done.
    if (!OpenDocumentFile(args.File)) {
        SetExitCode(PME_OpenFailed);
        return false;
    }
    CUnicodeString source;
    if (args.Mode == CCommandLineArgs::M_PrintDatabase &&
        !ResolveFillProfileArgument(args.SecondArgument, stdin, source)) {
        ShowWarning(KV::SubstParam(
            (args.SecondArgument == CUnicodeString(u"-") ? ErrFillProfileNotRead : ErrFillProfileNotFound).UnicodeStr(),
            args.SecondArgument));
        SetExitCode(PME_SourceFailed);
        return false;
    }
    // Until something prints the form, the command line must not report success.
    const WEX::CMessageMapEntry* printer = nullptr;
    const bool canPrint = args.Mode == CCommandLineArgs::M_Print
        ? mainFrame.OnCmdMsg(ID_FILE_PRINT_FROM_FRAME, WEX::CN_COMMAND, nullptr, &printer)
        : mainFrame.FindMessageEntry(WM_PrintDatabaseDirect, 0, 0) != nullptr;
    if (!canPrint) {
        ShowWarning(KV::SubstParam(ErrPrintingNotAvailable.UnicodeStr(), args.File));
        SetExitCode(PME_PrintingUnavailable);
        return false;
    }
    if (args.Mode == CCommandLineArgs::M_Print) {
        const KV::CFlagScope printing(commandLinePrinting);
        mainFrame.SendMessageW(WM_COMMAND, MAKEWPARAM(ID_FILE_PRINT_FROM_FRAME, 0), 0);
    } else {
        // The frame reads the text during the message only.
        mainFrame.SendMessageW(WM_PrintDatabaseDirect, reinterpret_cast<WPARAM>(source.Ptr()), 0);
    }
    SetExitCode(console.Failed() ? PME_PrintFailed : PME_Printed);
    return false;
}

void CVelmoraApp::OnAppExit()
{
    if (!document || document->SaveModified()) {
        WEX::WexQuitApp(0);
    }
}

int CVelmoraApp::ExitInstance()
{
    {
        // A printing mode's messages go to the console, as its start's: a
        // message box nobody answers would keep the run from ending. They
        // leave its exit code as the print set it.
        std::optional<CConsoleMessagesScope> console;
        if (consoleRun) {
            console.emplace();
        }
        // The frame goes first: it records its place and panes into the
        // settings, which go to the file with the others, at once.
        const KV::CSetupWriteScope together;
        if (mainFrame.IsWindow()) {
            if (WEX::GetMainWindow() == mainFrame.GetSafeHwnd()) {
                WEX::SetMainWindow(nullptr);
            }
            mainFrame.DestroyWindow();
        }
        try {
            SaveSettings();
        } catch (const KV::CException& error) {
            reportSettingsWriteFailure(error);
        }
    }
    ReleaseResources();
    return WEX::CWinApp::ExitInstance();
}

void CVelmoraApp::ReleaseResources()
{
    ::RegisterPrintDeviceMode(nullptr);
    templateStrings.reset();
    // Made by initialisation, released once (the exit and the destructor
    // both come here).
    if (GetEmbeddedFont() != nullptr) {
        UninstallEmbeddedFont();
        DestroyEmbeddedFont();
    }
    // The frame's objects live on after its window closed; those that follow
    // the document let go of it first.
    mainFrame.ReleaseDocument();
    document.reset();
}

// Commands of the application ------------------------------------------------------------------

namespace {

const KV::CMessage MsgCannotOpenDirectory("MSG_KF_CANNOT_OPEN_DIRECTORY");
const KV::CMessage MsgFilePathNotValid("MSG_KF_FILE_PATH_IS_NOT_VALID");
const KV::CMessage ErrBadFileFormatMessage("ERR_VM_BAD_FILE_FORMAT");
const KV::CMessage MsgTitleFull("MSG_KF_TITLE_FULL");
const KV::CMessage MsgFormPublished("MSG_VM_FORM_PUBLISHED_SUCCESSFULLY");
const KV::CError ErrPublishedAlready("ERR_VM_FORM_ALREADY_PUBLISHED");
const KV::CMessage MsgPublicationFails("MSG_VM_FORM_PUBLICATION_FAILS");
const KV::CMessage MsgFeedbackUrl("MSG_VM_SEND_FEEDBACK_URL");
const KV::CMessage MsgFeedbackNoProgram("MSG_VM_SEND_FEEDBACK_NO_PROGRAM");

constexpr const char16_t* InstallationInfoKey = u"SOFTWARE\\Orvane\\Dravex\\10.0\\InstallationInfo";
// The system-information tool shipped with the program.
constexpr const char16_t* SystemInfoTool = u"Support/Pelrix";

CUnicodeString installationValue(const char16_t* name, const char16_t* fallback)
{
    return KV::CSetup<CUnicodeString>(InstallationInfoKey, name, fallback, KV::ST_FullKeyPath).Get();
}

CUnicodeString afterLastDot(const CUnicodeString& text)
{
    const QString value = text.ToQString();
    return CUnicodeString::FromQString(value.mid(value.lastIndexOf(u'.') + 1));
}

} // namespace

CVelmoraDoc* CVelmoraApp::GetFormDocument() const
{
    return dynamic_cast<CVelmoraDoc*>(document.get());
}

void CVelmoraApp::SetPrintDeviceMode(int landscape, int paperId)
{
    KV_ASSERT(landscape == 0 || landscape == 1);
    ApplyPrintDeviceModeToLayout(printLayout, landscape, paperId);
}

bool CVelmoraApp::OpenDocumentFile(HWND parent, const CUnicodeString& path, bool& failed)
{
    (void)parent;
    failed = false;
    const CUnicodeString fullPath = path.IsEmpty() ? path : KV::FileSystem::MakeFullPath(path);
    if (KV::FileSystem::AccessDir(fullPath)) {
        ShowMessageBox(MsgCannotOpenDirectory, MB_OK | MB_ICONEXCLAMATION);
        failed = true;
        return false;
    }
    CVelmoraDoc* doc = GetFormDocument();
    try {
        if (!KV::FileSystem::AccessFile(fullPath)) {
            ShowMessageBox(MsgFilePathNotValid, MB_OK | MB_ICONERROR, fullPath);
            failed = true;
            return false;
        }
        // Before the open form's save question: a FIFO or a device is no form.
        CVelmoraDoc::RefuseUnlessFile(fullPath);
        const QString extension = u'.' + KV::FileSystem::GetExt(fullPath).ToQString();
        const bool isXvm = extension.compare(QStringLiteral(".xvm"), Qt::CaseInsensitive) == 0;
        const bool isForm = templateStrings &&
            extension.compare(templateStrings->GetDocTemplateString(4).ToQString(), Qt::CaseInsensitive) == 0;
        if (doc == nullptr || (!isXvm && !isForm)) {
            ShowMessageBox(ErrBadFileFormatMessage, MB_OK | MB_ICONERROR, fullPath);
            failed = true;
            return false;
        }
        // The open form is closed only once the new file has been read: a
        // damaged file leaves it as it was.
        if (!doc->ConfirmSaveModified()) {
            return false;
        }
        if (isXvm) {
            doc->ImportXvm(fullPath, true);
        } else {
            doc->OpenFormFile(false, fullPath);
        }
        return true;
    } catch (const KV::CException& error) {
        ShowWarning(error);
        failed = true;
        return false;
    }
}

CUnicodeString CVelmoraApp::GetFullTitle() const
{
    return MsgTitleFull.UnicodeStr();
}

void CVelmoraApp::SetInterfaceLanguage(int code)
{
    StoreInterfaceLanguage(code);
}

bool CVelmoraApp::IsInterfaceLanguageAvailable(int code) const
{
    return ::IsInterfaceLanguageAvailable(code);
}

bool IsInterfaceLanguageAvailable(int code)
{
    return KV::FindLanguageIndex(code) != -1;
}

void StoreInterfaceLanguage(int code)
{
    KV::CSetup<int>(u"Kelvra", u"InterfaceLanguage", -1).Set(code);
}

CUnicodeString CVelmoraApp::GetSystemInfoToolPath() const
{
    const CUnicodeString shipped = KV::FileSystem::MergePath(KV::GetModuleDrivePath(), SystemInfoTool);
    // Only the shipped tool runs: the "SysInfo" setting could otherwise make
    // the program start any program named in a settings file.
    return shipped;
}

bool CVelmoraApp::HasSystemInfoTool() const
{
    return KV::FileSystem::FileExists(GetSystemInfoToolPath());
}

void CVelmoraApp::RunSystemInfoTool(HWND parent)
{
    KV_ASSERT(parent != nullptr);
    const CUnicodeString tool = GetSystemInfoToolPath();
    if (KV::FileSystem::FileExists(tool)) {
        QProcess::startDetached(tool.ToQString(), QStringList());
    }
}

int CVelmoraApp::GetIniVersionNumber() const
{
    static const QString iniPath =
        KV::FileSystem::MergeName(KV::GetModuleDrivePath(), u"Zent.ini").ToQString();
    QSettings ini(iniPath, QSettings::IniFormat);
    bool ok = false;
    const int version = ini.value(QStringLiteral("Orvane/Version"), QStringLiteral("0")).toString().toInt(&ok, 10);
    return ok ? version : 0;
}

CUnicodeString CVelmoraApp::GetPartNumberSuffix() const
{
    return afterLastDot(installationValue(u"PartNumber", u""));
}

CUnicodeString CVelmoraApp::GetCustomAboutText() const
{
    CUnicodeString key(u"Custom\\");
    key += KV::UnicodeStr(KV::GetCurrentLanguageCode());
    const CUnicodeString fallback(u"\n");
    const CUnicodeString text = KV::CSetup<CUnicodeString>(key, u"AboutCopyright", fallback).Get();
    return text == fallback ? CUnicodeString() : text;
}

CUnicodeString CVelmoraApp::GetRegisteredUser() const
{
    return installationValue(u"UserName", u"(unknown user)");
}

CUnicodeString CVelmoraApp::GetRegisteredCompany() const
{
    return installationValue(u"Company", u"(unknown company)");
}

void CVelmoraApp::FinishViewEditing()
{
    CVelmoraDoc* doc = GetFormDocument();
    if (doc == nullptr) {
        return;
    }
    if (IDocumentView* view = doc->GetView(); view != nullptr && view->IsInPlaceEditing()) {
        view->EndInPlaceEditing();
    }
    if (IDocumentPanes* panes = doc->GetPanes()) {
        panes->ActivateViewPane();
    }
}

void CVelmoraApp::AddToRecentFiles(const CUnicodeString& path)
{
    // A special entry names a new form, not a file: made into a path of the
    // current folder it would never open again.
    if (IsSpecialRecentFile(path)) {
        recentFiles.Add(path);
        SaveRecentFileList(recentFiles);
        return;
    }
    QString text = KV::FileSystem::MakeFullPath(path).ToQString();
    while (text.size() > 1 && text.endsWith(u'/')) {
        text.chop(1);
    }
    KV_ASSERT(!text.isEmpty());
    recentFiles.Add(CUnicodeString::FromQString(text));
    SaveRecentFileList(recentFiles);
}

void CVelmoraApp::GetRecentFiles(KV::CArray<CUnicodeString>& entries) const
{
    entries = recentFiles.GetEntries();
}

bool CVelmoraApp::OnFileOpen()
{
    FinishViewEditing();
    IShellDialogs* dialogs = GetShellDialogs();
    if (dialogs == nullptr || !templateStrings) {
        return false;
    }
    CUnicodeString path;
    if (!dialogs->RunOpenFileDialog(templateStrings->GetDocTemplateString(3), templateStrings->GetDocTemplateString(4),
            GetShellSettings()->DialogFolders.OpenFormPath, path)) {
        return false;
    }
    bool failed = false;
    if (!OpenDocumentFile(mainFrame.GetSafeHwnd(), path, failed)) {
        return false;
    }
    AddToRecentFiles(path);
    GetShellSettings()->DialogFolders.OpenFormPath = KV::FileSystem::GetDrivePath(KV::FileSystem::MakeFullPath(path));
    return true;
}

void CVelmoraApp::OnStartWindow()
{
    FinishViewEditing();
    if (IShellDialogs* dialogs = GetShellDialogs()) {
        dialogs->RunStartWindow(*this);
    }
}

void CVelmoraApp::OnFileSave()
{
    FinishViewEditing();
    if (CVelmoraDoc* doc = GetFormDocument(); doc != nullptr && doc->IsFormOpen()) {
        try {
            doc->Save();
        } catch (const KV::CUserException&) {
        } catch (const KV::CException& error) {
            ShowWarning(error);
        }
    }
}

void CVelmoraApp::OnFileSaveAs()
{
    FinishViewEditing();
    if (CVelmoraDoc* doc = GetFormDocument()) {
        doc->OnFileSaveAs();
    }
}

bool CVelmoraApp::OnNewForm(UINT id)
{
    FinishViewEditing();
    GetShellSettings()->LastNewCommand = static_cast<int>(id);
    CVelmoraDoc* doc = GetFormDocument();
    if (doc == nullptr) {
        return false;
    }
    try {
        switch (id) {
        case ID_NEW_EMPTY_FORM:
        case ID_NEW_DEFAULT_FORM:
        case ID_NEW_LAST_FORM: {
            CNewFormSettings settings;
            if (id == ID_NEW_EMPTY_FORM) {
                settings.ResetToEmptyForm();
            } else if (id == ID_NEW_DEFAULT_FORM) {
                settings.Reset();
            } else {
                settings.Load();
            }
            if (!doc->SaveModified()) {
                return false;
            }
            KV_ASSERT(!doc->IsFormOpen());
            doc->NewForm();
            doc->CreateFromNewFormSettings(settings);
            doc->ResetUndo();
            // The last wizard's choices made again are the user's work too.
            if (id == ID_NEW_LAST_FORM) {
                doc->MarkAsNewWork();
            }
            return true;
        }
        case ID_START_WINDOW: {
            IShellDialogs* dialogs = GetShellDialogs();
            CNewFormSettings settings;
            settings.Reset();
            if (dialogs == nullptr || !dialogs->RunNewFormWizard(settings) || !doc->SaveModified()) {
                return false;
            }
            doc->NewForm();
            *GetLastNewFormSettings() = settings;
            GetLastNewFormSettings()->Save();
            doc->CreateFromNewFormSettings(settings);
            doc->ResetUndo();
            doc->MarkAsNewWork();
            return true;
        }
        case ID_NEW_FROM_TEMPLATE: {
            IShellDialogs* dialogs = GetShellDialogs();
            CUnicodeString path;
            if (dialogs == nullptr || !dialogs->RunOpenTemplateDialog(true, doc->GetTemplatesFolder(), path) ||
                !doc->ConfirmSaveModified()) {
                return false;
            }
            doc->OpenFormFile(true, path);
            doc->MarkAsNewWork();
            return true;
        }
        default: KV_ASSERT(false); return false;
        }
    } catch (const KV::CUserException&) {
        return false;
    } catch (const KV::CCheckException& error) {
        ShowWarning(error);
        return false;
    } catch (const KV::CFileException& error) {
        ShowWarning(error);
        return false;
    }
}

bool CVelmoraApp::RunExportPdfOptionsDialog(CPdfExportSettings& settings, HWND parent)
{
    IShellDialogs* dialogs = GetShellDialogs();
    return dialogs != nullptr && dialogs->RunExportPdfOptionsDialog(settings, parent);
}

void CVelmoraApp::OnPublish()
{
    FinishViewEditing();
    CVelmoraDoc* doc = GetFormDocument();
    if (doc == nullptr || !doc->IsFormOpen()) {
        return;
    }
    KV::CArray<CFormLayout*> pages;
    for (int i = 0; i < doc->GetForm().GetPageCount(); ++i) {
        pages.Add(doc->GetForm().GetPage(i));
    }
    // A published form is refused before its check and the question whether
    // to publish it with findings, which would ask about nothing.
    if (doc->GetForm().IsPublished()) {
        ShowMessageBox(ErrPublishedAlready, MB_OK | MB_ICONERROR);
        return;
    }
    IDocumentPanes* panes = doc->GetPanes();
    if (IFormChecker* checker = GetFormChecker()) {
        const KV::CArray<CFormCheckResult> results = checker->CheckForm(pages);
        if (!results.IsEmpty()) {
            if (panes != nullptr) {
                panes->ShowResultsPane(true);
                panes->SetCheckResults(results);
            }
            IShellDialogs* dialogs = GetShellDialogs();
            if (dialogs == nullptr || !dialogs->RunPublishWithWarnings()) {
                return;
            }
        }
    }
    bool published = false;
    try {
        published = doc->Publish();
    } catch (const KV::CUserException&) {
    } catch (const KV::CException& error) {
        ShowWarning(error);
    }
    if (published) {
        ShowMessageBox(MsgFormPublished, MB_OK | MB_ICONINFORMATION, doc->GetForm().GetFormIdWithCheckDigit());
        if (panes != nullptr) {
            panes->ShowResultsPane(false);
        }
    } else {
        ShowMessageBox(MsgPublicationFails, MB_OK | MB_ICONERROR);
    }
}

void CVelmoraApp::OnEditPublishedForm()
{
    FinishViewEditing();
    if (CVelmoraDoc* doc = GetFormDocument(); doc != nullptr && doc->IsFormOpen()) {
        doc->OnEditPublishedForm();
    }
}

void CVelmoraApp::OnCheckForm()
{
    FinishViewEditing();
    CVelmoraDoc* doc = GetFormDocument();
    if (doc == nullptr || !doc->IsFormOpen()) {
        return;
    }
    if (IDocumentView* view = doc->GetView()) {
        view->ClearBlocksFlag();
    }
    doc->CheckForm();
}

void CVelmoraApp::ShowHelpContents()
{
    FinishViewEditing();
    help.ShowContents();
}

void CVelmoraApp::UpdateHelpContents(WEX::CCmdUI* command)
{
    // No help file ships with the program: help is offered only where one
    // has been put beside it.
    command->Enable(help.CanShowHelp());
}

void CVelmoraApp::OnSupportHelp()
{
    FinishViewEditing();
    help.ShowTopic(u"Ap_Support");
}

CUnicodeString CVelmoraApp::MakeFeedbackUrl(int languageCode) const
{
    static const int languages[] = {9, 25, 7, 12, 34};
    const int language = 1024 | (languageCode >= 0 && languageCode <= 4 ? languages[languageCode] : 0);
    CUnicodeString version(u"10.0.2.1134");
    QString text = KV::SubstParam(MsgFeedbackUrl.UnicodeStr(), KV::UnicodeStr(language), version,
        afterLastDot(installationValue(u"ProductVersion", u""))).ToQString();
    // %4 stays empty and %5 names the product.
    text.replace(QStringLiteral("%4"), QString()).replace(QStringLiteral("%5"), QStringLiteral("VM"));
    return CUnicodeString::FromQString(text);
}

void CVelmoraApp::OnSendFeedback()
{
    FinishViewEditing();
    const CUnicodeString url = MakeFeedbackUrl(KV::GetCurrentLanguageCode());
    // xdg-open itself, not through Qt, which reports only that it started:
    // without a browser xdg-open ends with an error, and the user is told
    // of the address to open by hand. It ends when the browser has the
    // address (or, run without a desktop, when the browser it started ends),
    // so it is waited for in the event loop.
    auto* opener = new QProcess(QCoreApplication::instance());
    const auto tell = [url, opener] {
        opener->deleteLater();
        ShowMessageBox(MsgFeedbackNoProgram, MB_OK | MB_ICONINFORMATION, url);
    };
    QObject::connect(opener, &QProcess::finished, opener, [tell, opener](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0) {
            tell();
        } else {
            opener->deleteLater();
        }
    });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [tell](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            tell();
        }
    });
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    opener->start(QStringLiteral("xdg-open"), {url.ToQString()});
}

void CVelmoraApp::OnAbout()
{
    FinishViewEditing();
    CAboutDialog about;
    about.DoModal(mainFrame.IsWindow() ? mainFrame.GetSafeHwnd() : nullptr);
}

void CVelmoraApp::OnOptions()
{
    FinishViewEditing();
    IShellDialogs* dialogs = GetShellDialogs();
    if (dialogs == nullptr) {
        return;
    }
    int page = GetShellSettings()->LastOptionsPage;
    if (dialogs->RunOptions(page)) {
        GetShellSettings()->LastOptionsPage = page;
        if (mainFrame.IsWindow()) {
            WEX::SendMessageToDescendants(mainFrame.GetSafeHwnd(), WMF_UPDATESHELLSETTINGS, 0, 0);
        }
    }
}

void CVelmoraApp::OnRecentFile(UINT id)
{
    FinishViewEditing();
    KV_ASSERT(id >= ID_RECENT_FILE_FIRST);
    const int index = static_cast<int>(id - ID_RECENT_FILE_FIRST);
    KV_ASSERT(index < recentFiles.GetFileCount());
    const CUnicodeString entry = recentFiles.GetFile(index);
    KV_ASSERT(!entry.IsEmpty());
    try {
        bool failed = false;
        const bool opened = OpenDocumentFile(mainFrame.GetSafeHwnd(), entry, failed);
        if (failed) {
            recentFiles.RemoveAt(index);
            SaveRecentFileList(recentFiles);
        } else if (opened) {
            recentFiles.Add(entry);
        }
    } catch (...) {
        recentFiles.RemoveAt(index);
        SaveRecentFileList(recentFiles);
        throw;
    }
}

bool CVelmoraApp::OpenRecentEntry(const CUnicodeString& entry)
{
    if (IsSpecialRecentFile(entry)) {
        // The special entries stand for new forms, never for paths.
        const QString name = entry.ToQString();
        if (name.compare(QStringLiteral("EmptyFile"), Qt::CaseInsensitive) == 0) {
            return OnNewForm(ID_NEW_EMPTY_FORM);
        }
        if (name.compare(QStringLiteral("BaseFile"), Qt::CaseInsensitive) == 0) {
            return OnNewForm(ID_NEW_DEFAULT_FORM);
        }
        return OnNewForm(ID_NEW_LAST_FORM);
    }
    for (int i = 0; i < recentFiles.GetFileCount(); ++i) {
        if (recentFiles.GetFile(i) == entry) {
            OnRecentFile(ID_RECENT_FILE_FIRST + static_cast<UINT>(i));
            return GetFormDocument() != nullptr && GetFormDocument()->IsFormOpen() &&
                KV::FileSystem::CmpNames(GetFormDocument()->GetPath(), entry) == 0;
        }
    }
    bool failed = false;
    return OpenDocumentFile(mainFrame.GetSafeHwnd(), entry, failed);
}

void CVelmoraApp::FillRecentFileMenu(WEX::CMenuWindow& menu)
{
    recentFiles.FillMenu(menu);
}

void CVelmoraApp::OnUpdateRecentFile(WEX::CCmdUI* command)
{
    CVelmoraDoc* doc = GetFormDocument();
    if (doc != nullptr && doc->GetView() != nullptr && doc->GetView()->IsPreviewMode()) {
        command->Enable(false);
        return;
    }
    recentFiles.UpdateCommand(command);
}

// ----- The block kinds' application --------------------------------------------------------

namespace {

class CShellBlockKindsApplication : public IBlockKindsApplication {
public:
    CDocumentModel* GetDocumentModel() override
    {
        CVelmoraApp* app = GetVelmoraApp();
        CVelmoraDoc* document = app == nullptr ? nullptr : app->GetFormDocument();
        return document == nullptr || !document->IsFormOpen() ? nullptr : document->GetForm().GetDocumentModel();
    }
    void RelayoutPresentation(IBlock* block) override
    {
        CVelmoraApp* app = GetVelmoraApp();
        CVelmoraDoc* document = app == nullptr ? nullptr : app->GetFormDocument();
        auto* view = document == nullptr ? nullptr : dynamic_cast<CVelmoraView*>(document->GetView());
        if (view == nullptr) {
            return;
        }
        if (CBoxPresentation* shown = view->FindPresentation(block)) {
            shown->InvalidateBody();
        }
    }
};

} // namespace

void RegisterShellBlockKindsApplication()
{
    static CShellBlockKindsApplication application;
    RegisterBlockKindsApplication(&application);
}

// ----- The open form's identifier -----------------------------------------------------------

namespace {

// The identifier blocks read the form identifier of the running
// application's document.
class CShellOpenFormIdentifier : public IOpenFormIdentifier {
public:
    CUnicodeString GetFormIdentifier() override
    {
        auto* app = dynamic_cast<CVelmoraApp*>(WEX::GetApp());
        CVelmoraDoc* document = app == nullptr ? nullptr : app->GetFormDocument();
        return document == nullptr || !document->IsFormOpen() ? CUnicodeString() : document->GetForm().GetFormId();
    }
};

} // namespace

void RegisterShellOpenFormIdentifier()
{
    static CShellOpenFormIdentifier identifier;
    RegisterOpenFormIdentifier(&identifier);
}
