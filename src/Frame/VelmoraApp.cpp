// The application's start-up, shutdown, exit command and command-line actions.
#include "VelmoraApp.h"

#include "RegisteredMessages.h"
#include "SettingsNewForm.h"
#include "SettingsShell.h"
#include "ShellRegistration.h"

#include "Shared/EmbeddedFont.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/Helpers.h"
#include "kv/Setup.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

using KV::CUnicodeString;

namespace {

const KV::CError ErrCantCreateMainFrame("ERR_SH_CANT_CREATE_MAINFRAME");
const KV::CError ErrCantOpenFile("ERR_SH_CANT_OPEN_FILE");
const KV::CError ErrPrintingNotAvailable("ERR_SH_PRINTING_NOT_AVAILABLE");
const KV::CError ErrFillProfileNotFound("ERR_SH_FILL_PROFILE_NOT_FOUND");
const KV::CError ErrFillProfileNotRead("ERR_SH_FILL_PROFILE_NOT_READ");
const KV::CMessage MsgAppTitle("MSG_APP_TITLE");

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
    WEX::OnCommand<&CVelmoraApp::OnAppExit>(ID_APP_EXIT),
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
    // The program's own face for identifier digits and the like.
    embeddedFont = std::make_unique<CEmbeddedFont>();
    embeddedFont->Install();
    PrepareEnvironment();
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
        if (!RunCommandLineAction(args)) {
            return false;
        }
        mainFrame.ShowWindow(GetShellSettings()->MainFrame.ShowCmd);
        WEX::SetMainWindow(mainFrame);
        if (args.Mode != CCommandLineArgs::M_NoFile) {
            if (document && !document->IsFormOpen()) {
                document->NewForm(*GetEmptyFormSettings());
            }
        } else if (const TStartWindowRunner& runner = GetStartWindowRunner()) {
            runner(*this);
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
    KV::SetCurrentLanguageCode(KV::FindLanguageIndex(language) == -1 ? 0 : language);

    if (!KV::HasMessageText(MsgAppTitle.Identifier())) {
        KV::GenerateCheck(ErrCantCreateMainFrame);
    }
    WEX::WexSetAppTitle(MsgAppTitle.UnicodeStr());
    CUnicodeString helpName(ProductName);
    helpName += KV::UnicodeStr(KV::GetCurrentLanguageCode());
    helpName += u".chm";
    helpFile = KV::FileSystem::MergeName(KV::GetModuleDrivePath(), helpName);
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
    GetShellSettings()->Save();
    GetLastNewFormSettings()->Save();
    GetEmptyFormSettings()->Save();
    SaveRecentFileList(recentFiles);
}

bool CVelmoraApp::OpenDocumentFile(const CUnicodeString& path)
{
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
        const CShellFileType type{templateStrings->GetDocTemplateString(4), templateStrings->GetDocTemplateString(5),
            templateStrings->GetDocTemplateString(6)};
        RegisterShellFileType(type, CUnicodeString::FromQString(QCoreApplication::applicationFilePath()),
            WEX::WexGetAppTitle());
    } catch (const KV::CException&) {
        // The desktop's registration is a convenience; start-up goes on.
    }
}

bool CVelmoraApp::RunCommandLineAction(const CCommandLineArgs& args)
{
    switch (args.Mode) {
    case CCommandLineArgs::M_NoFile: return true;
    case CCommandLineArgs::M_OpenFile: return OpenDocumentFile(args.File);
    default: return RunPrintMode(args);
    }
}

bool CVelmoraApp::RunPrintMode(const CCommandLineArgs& args)
{
    CConsoleMessagesScope console;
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
    // The frame goes first: it records its place and panes into the settings,
    // which are written next.
    if (mainFrame.IsWindow()) {
        if (WEX::GetMainWindow() == mainFrame.GetSafeHwnd()) {
            WEX::SetMainWindow(nullptr);
        }
        mainFrame.DestroyWindow();
    }
    try {
        SaveSettings();
    } catch (const KV::CException& error) {
        ShowWarning(error);
    }
    ReleaseResources();
    return WEX::CWinApp::ExitInstance();
}

void CVelmoraApp::ReleaseResources()
{
    templateStrings.reset();
    if (embeddedFont) {
        embeddedFont->Uninstall();
        embeddedFont.reset();
    }
    document.reset();
}
