#pragma once
// The start window: a modal 700 × 500 frame shown when the program starts
// without a file and by File > Start Window (40157). On the left a navigation
// pane of five items under an "open" and a "create" heading, on the right the
// preview frame listing what the chosen item offers. Choosing recent forms
// (1268), templates (1272) or new forms (1270) fills the list; choosing "open
// a file" (1269) or the wizard (1271) by a click runs that at once; the keys
// (Tab, Shift+Tab, Down, Up) only select them, and Return runs them, so that
// the keys can pass them. Activating an entry of the list (Return, a double
// click) opens or creates its form. The window closes itself once an
// action has produced a form; a failed or cancelled action leaves it open,
// with the item chosen before selected again.
//
// The window builds no form itself: it asks the application through
// IStartWindowShell (the program's object is made over CVelmoraApp by
// RunStartWindow; tests give their own).
#include "Dialogs/Elements/ControlsPane.h"
#include "Dialogs/StartFrame/PreviewFrame.h"
#include "wex/Frame.h"
#include "wex/ReBar.h"
#include "wex/Splitter.h"

#include <memory>

class CVelmoraApp;

// Navigation item ids.
constexpr int ID_NAV_RECENT = 1268;
constexpr int ID_NAV_OPEN_FILE = 1269;
constexpr int ID_NAV_NEW_FORM = 1270;
constexpr int ID_NAV_WIZARD = 1271;
constexpr int ID_NAV_TEMPLATES = 1272;

// What the start window asks of the application.
class IStartWindowShell : public IStartWindowFiles {
public:
    // The open-file dialog; true when a form was opened.
    virtual bool RunOpenFileDialog() = 0;
    // The new-form wizard over the start window; true when it built a form.
    virtual bool RunNewFormWizard() = 0;
    // "EmptyFile", "BaseFile" or "WizardFile": builds that new form; false
    // when the user kept the open form.
    virtual bool OpenSpecialEntry(const KV::CUnicodeString& name) = 0;
    // Asks whether the open form may go (offering to save it); false keeps it.
    virtual bool SaveModified() = 0;
    // Opens the file as a template (a new, unnamed form); errors are raised.
    virtual void OpenTemplate(const KV::CUnicodeString& path) = 0;
    // Opens a form file (".xvm" imported); false when it was not opened (the
    // user has been told, or kept the open form).
    virtual bool OpenDocumentFile(const KV::CUnicodeString& path) = 0;
    virtual void AddToRecentFiles(const KV::CUnicodeString& path) = 0;
};

// The start window's shell over the running application.
std::unique_ptr<IStartWindowShell> MakeApplicationStartWindowShell(CVelmoraApp& app);

// A one-pixel line across the pane.
class CSeparatorControl : public CBaseControl {
public:
    explicit CSeparatorControl(CBaseControlsPane* owner) : CBaseControl(owner, 0) {}
    int GetHeight(int) const override { return 1; }
    bool IsHot() const override { return false; }
    void SetHot(bool) override {}
    void UpdateHover() override {}
    HCURSOR GetCursor() const override;

protected:
    void DrawImpl(HDC dc) override;
};

// The five navigation items and their headings, one under the other.
class CNavigationPane : public CListControlsPane {
public:
    bool Create(HWND parent);

    WEX_DECLARE_MESSAGE_MAP()

private:
    // The items over the bar's face colour.
    bool OnPaintBackground(WPARAM, LPARAM);
};

// The themed background of the navigation pane (a rebar without bands).
class CNavigationReBar : public WEX::CReBar {
public:
    bool Create(HWND startWindow);
    CNavigationPane& GetPane() { return pane; }
    // Places the pane 5 pixels inside the rebar's client area.
    void Layout();

    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnEraseBackground(WPARAM wParam, LPARAM lParam);
    LRESULT OnContextMenu(WPARAM, LPARAM) { return 0; }

    CNavigationPane pane;
};

class CStartFrame : public WEX::CFrameWindow {
public:
    // The shell must outlive the window.
    explicit CStartFrame(IStartWindowShell& shell);
    ~CStartFrame() override;

    // Builds the window over the parent (the main frame; may be null),
    // centred on it, and selects the first item that offers something.
    bool Create(HWND parent);
    // The parent becomes the active window again.
    void EndModalLoop(INT_PTR code) override;
    bool PreTranslateMessage(MSG* message) override;
    KV::CUnicodeString GetHelpTopic() const { return u"New_Form"; }

    // Runs the item: fills the list, or runs the file dialog or the wizard;
    // after a failed or cancelled action the previous item (1268 for 0) is
    // selected and run again, unless previous is -1.
    void RunNavigationItem(int id, int previous);
    // Opens or creates the form of an activated entry of the list of mode.
    void OnOpenFileName(const KV::CUnicodeString& path, int mode);
    // The id of the selected navigation item, -1 when none.
    int GetSelectedItem() const;

    CPreviewFrame& GetPreviewFrame() { return *previewFrame; }
    CNavigationReBar& GetNavigationBar() { return *navigationBar; }
    WEX::CSplitterWindow& GetSplitter() { return *splitter; }
    // Whether an action ended the window (EndModalLoop(1)).
    bool HasEnded() const { return ended; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT OnControlSelected(WPARAM wParam, LPARAM lParam);
    LRESULT OnOpenFileNameMessage(WPARAM wParam, LPARAM lParam);
    void SelectItem(int id);
    // Tab, Shift+Tab, Down and Up: the next (step 1) or the previous (-1)
    // item; a list item fills the list, an action item is only selected.
    void MoveSelection(int step);
    bool RunAction(bool (IStartWindowShell::*action)());

    IStartWindowShell& shell;
    HWND parent = nullptr;
    WEX::CSplitterWindow* splitter = nullptr;
    CNavigationReBar* navigationBar = nullptr;
    CPreviewFrame* previewFrame = nullptr;
    bool ended = false;
    // The action item whose cancellation selected cancelledFallback again
    // (-1: none); the keys go on from it.
    int cancelledAction = -1;
    int cancelledFallback = -1;
    // The list item selected before the keys reached an action item: a
    // cancelled action goes back to it (0: the recent forms).
    int listBeforeAction = 0;
};

// Shows the start window over the application's main frame and runs it
// until an action produced a form or the user closed it.
void RunStartWindow(CVelmoraApp& app);
