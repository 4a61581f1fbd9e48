#pragma once
// The application object: the spine of the process. It is constructed on the
// stack of main, runs the ordered start-up in InitInstance (which ends with
// the main frame showing an opened form or the start window, or ends the
// process for the printing modes), and the ordered shutdown in ExitInstance.
// GetVelmoraApp finds it.
//
// Start-up, in order: the settings path and environment (first run, interface
// language, title, help file), the settings, the recent files, the document,
// the command line, the main frame, the desktop registration of the file type,
// the command line's action (open, print, print from a data source), then the
// main frame shows and, unless a named file is open, the start window runs
// (or, without one, the default new form starts).
//
// Shutdown: the main frame goes first, recording its place and panes into the
// settings, then the settings are written, then the document and the rest.
//
// The printing modes never show the main frame: their messages go to the
// console (errors to standard error) and a failure ends the process with a
// non-zero exit code.
#include "DocTemplateStrings.h"
#include "MainFrame.h"
#include "ShellDocument.h"

#include "Shared/CommandLineArgs.h"
#include "Shared/UnSup/FileList.h"
#include "wex/App.h"
#include "wex/HtmlHelp.h"
#include "Form/ShellLayout.h"

#include <QPageLayout>

#include <memory>

class CPdfExportSettings;

// The exit command.
constexpr UINT ID_APP_EXIT = 40183;
// The application's commands.
constexpr UINT ID_HELP_CONTENTS = 40004;
constexpr UINT ID_HELP_SUPPORT = 40005;
constexpr UINT ID_APP_OPTIONS = 40007;
constexpr UINT ID_FILE_SAVE_AS = 40113;
constexpr UINT ID_NEW_EMPTY_FORM = 40114;
constexpr UINT ID_NEW_DEFAULT_FORM = 40151;
constexpr UINT ID_START_WINDOW = 40157;
constexpr UINT ID_NEW_LAST_FORM = 40158;
constexpr UINT ID_FILE_PUBLISH = 40159;
constexpr UINT ID_EDIT_PUBLISHED_FORM = 40160;
constexpr UINT ID_CHECK_FORM = 40163;
constexpr UINT ID_FILE_OPEN = 40178;
constexpr UINT ID_FILE_SAVE = 40179;
constexpr UINT ID_APP_ABOUT = 40185;
constexpr UINT ID_NEW_FROM_TEMPLATE = 40198;
constexpr UINT ID_SEND_FEEDBACK = 40437;
constexpr UINT ID_RECENT_FILE_FIRST = 41000;
constexpr UINT ID_RECENT_FILE_LAST = 41010;
// Printing the open form, which the main frame handles.
constexpr UINT ID_FILE_PRINT_FROM_FRAME = 40186;
// Print with the dialog, and at once without it.
constexpr UINT ID_FILE_PRINT = 40182;
constexpr UINT ID_FILE_PRINT_DIRECT = 40180;

// Exit codes of the printing modes.
enum TPrintModeExit {
    PME_Printed = 0,
    PME_OpenFailed = 2,          // the form could not be opened
    PME_SourceFailed = 3,        // the data source was not found or not read
    PME_PrintingUnavailable = 4, // nothing printed the form
    PME_PrintFailed = 5,         // printing reported an error
};

class CVelmoraDoc;

class CVelmoraApp : public WEX::CWinApp, public IPrintDeviceMode {
public:
    CVelmoraApp();
    ~CVelmoraApp() override;

    bool InitInstance() override;
    int ExitInstance() override;

    // Loads, and saves, the shell settings, the last new-form settings and the
    // empty-form defaults. Settings are saved only once they were loaded, so
    // a start that failed early never overwrites them with blanks.
    virtual void LoadSettings();
    virtual void SaveSettings();
    // Opens a form file in the document; false when it failed (the user has
    // been told) or there is no document.
    virtual bool OpenDocumentFile(const KV::CUnicodeString& path);
    // Opens (".xvm": imports) a form file after asking to save changes. failed
    // tells a file that cannot be opened (a folder, a missing file, another
    // kind, a reading error: the user has been told) from a refused question
    // to save changes, which answers false with failed false.
    virtual bool OpenDocumentFile(HWND parent, const KV::CUnicodeString& path, bool& failed);
    virtual KV::CUnicodeString GetFullTitle() const;
    // Stored for the next start.
    virtual void SetInterfaceLanguage(int code);
    // Whether the language has a message catalogue (1033 always has).
    virtual bool IsInterfaceLanguageAvailable(int code) const;
    // Starts the system-information tool shipped in the "Support" folder
    // beside the program (nothing when it is not there).
    virtual void RunSystemInfoTool(HWND parent);
    // Whether that tool is installed (the about box offers it only then).
    bool HasSystemInfoTool() const;
    bool HasAboutExtraText() const { return !GetAboutExtraText().IsEmpty(); }
    virtual int GetIniVersionNumber() const;
    virtual KV::CUnicodeString GetPartNumberSuffix() const;
    virtual KV::CUnicodeString GetCustomAboutText() const;
    virtual KV::CUnicodeString GetRegisteredUser() const;
    virtual KV::CUnicodeString GetRegisteredCompany() const;
    virtual KV::CUnicodeString GetAboutExtraText() const { return KV::CUnicodeString(); }
    // The PDF export options over the record (the PDF save dialog's options
    // button); true when they ended with OK. False without the dialogs.
    bool RunExportPdfOptionsDialog(CPdfExportSettings& settings, HWND parent);

    // Commands (each ends in-place editing of the page view first).
    bool OnFileOpen();
    void OnStartWindow();
    void OnFileSave();
    void OnFileSaveAs();
    // 40114, 40151, 40157, 40158 or 40198; another id is an internal error.
    bool OnNewForm(UINT id);
    void OnPublish();
    void OnEditPublishedForm();
    void OnCheckForm();
    void OnSupportHelp();
    void ShowHelpContents();
    // Help is offered while its file is there.
    void UpdateHelpContents(WEX::CCmdUI* command);
    void OnSendFeedback();
    void OnAbout();
    void OnOptions();
    void OnRecentFile(UINT id);
    void OnUpdateRecentFile(WEX::CCmdUI* command);
    // The recent-file commands (41000 to 41010) into the menu that holds 41000,
    // as the menu opens.
    void FillRecentFileMenu(WEX::CMenuWindow& menu);
    // An entry of the recent list as the start window offers it: a special
    // entry runs its new-form command, a path opens (and leaves the list
    // when it cannot be opened).
    bool OpenRecentEntry(const KV::CUnicodeString& entry);

    // The feedback address for the interface language code.
    KV::CUnicodeString MakeFeedbackUrl(int languageCode) const;
    // The program the system-information command starts: the shipped tool.
    KV::CUnicodeString GetSystemInfoToolPath() const;
    // Ends in-place editing and makes the page view the active pane.
    void FinishViewEditing();
    // The long form of the path put first in the recent list, which is stored.
    void AddToRecentFiles(const KV::CUnicodeString& path);
    void GetRecentFiles(KV::CArray<KV::CUnicodeString>& entries) const;
    // The document as the form commands need it (null for none).
    CVelmoraDoc* GetFormDocument() const;

    // IPrintDeviceMode: the paper and orientation of the next print.
    void SetPrintDeviceMode(int landscape, int paperId) override;
    const QPageLayout& GetPrintPageLayout() const { return printLayout; }
    // Whether the command line's printing runs now: nobody is there to answer
    // a print dialog.
    bool IsCommandLinePrinting() const { return commandLinePrinting; }
    // Writes the desktop registration of the form file type; never raises.
    virtual void RegisterShellFileTypes();
    // Carries out the command line; false when the process ends now (the
    // printing modes). A file to open that cannot be opened is reported and
    // start-up goes on as without a file.
    bool RunCommandLineAction(const CCommandLineArgs& args);
    // The program's arguments, as main received them (UTF-8).
    void SetArguments(int count, char** arguments);

    CMainFrame& GetMainFrame() { return mainFrame; }
    IShellDocument* GetDocument() { return document.get(); }
    CRecentFileList& GetRecentFiles() { return recentFiles; }
    const CDocTemplateStrings* GetTemplateStrings() const { return templateStrings.get(); }
    const KV::CUnicodeString& GetSettingsPath() const { return settingsPath; }
    const KV::CUnicodeString& GetHelpFile() const { return help.GetHelpFile(); }
    const WEX::CHtmlHelp& GetHelp() const { return help; }
    bool IsFirstRun() const { return firstRun; }
    int ShowCmd = SW_SHOWNORMAL;

    // 40183: asks the document to save changes, then ends the event loop.
    void OnAppExit();

    WEX_DECLARE_MESSAGE_MAP()

private:
    void PrepareEnvironment();
    bool RunPrintMode(const CCommandLineArgs& args);
    void ReleaseResources();
    void onNewFormCommand(UINT id) { OnNewForm(id); }
    void onFileOpenCommand() { OnFileOpen(); }

    CMainFrame mainFrame;
    std::unique_ptr<IShellDocument> document;
    std::unique_ptr<CDocTemplateStrings> templateStrings;
    CRecentFileList recentFiles;
    KV::CUnicodeString settingsPath;
    WEX::CHtmlHelp help;
    bool firstRun = false;
    bool settingsLoaded = false;
    QPageLayout printLayout{QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()};
    bool commandLinePrinting = false;
    // A printing mode runs: no window, nobody to answer a message box.
    bool consoleRun = false;
    std::vector<std::u16string> arguments;
};

// The running application; an internal error when there is none.
CVelmoraApp* GetVelmoraApp();

// The interface language a code without a catalogue falls back to.
constexpr int DefaultInterfaceLanguage = 1033;
// Whether the language has a message catalogue (KV::FindLanguageIndex).
bool IsInterfaceLanguageAvailable(int code);
// Stores the interface language the next start takes ("Kelvra\InterfaceLanguage").
void StoreInterfaceLanguage(int code);

// Registers the shell as the block kinds' application: the data model of the
// application's form document, and the editing view that lays a block's
// presentation out again. Once, at start-up.
void RegisterShellBlockKindsApplication();

// Registers the shell as the open form whose identifier the identifier blocks
// show: the form identifier of the application's document. Once, at start-up.
void RegisterShellOpenFormIdentifier();

// The key the application hands to the window library, "Software\" and the
// product path.
KV::CUnicodeString GetApplicationRegistryKey();

// Resolves the data-source argument of printing from a data source: "-" reads
// the profile text from the stream (its first line), any other text is the
// name of a stored fill profile ("profile0", "profile1", ... as the settings
// store them, compared without regard to case). False when nothing was found.
bool ResolveFillProfileArgument(const KV::CUnicodeString& argument, std::FILE* input, KV::CUnicodeString& profileText);
