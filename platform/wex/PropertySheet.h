#pragma once
// Property sheets: a dialog of tabbed pages with OK, Cancel and Apply.
//
// Each page is a child dialog from its own template (the template's "style"
// holds WS_CHILD; its caption is the tab's text). The sheet makes every page
// when it is made; leaving a page asks it (OnKillActive, which may refuse:
// the page then stays), entering one tells it (OnSetActive). OK and Apply ask
// the active page to be left, then have every page save (OnOK); OK then ends
// the sheet with IDOK. Enter and Escape are the sheet's OK and Cancel.
//
// In wizard mode (PSH_WIZARD, set before the sheet is made) the tabs are
// hidden and Back, Next, Finish and Cancel replace OK, Cancel and Apply: the
// active page decides which of them are enabled (SetWizardButtons, mostly in
// its OnSetActive); Back and Next ask the page first (OnWizardBack,
// OnWizardNext: -1 keeps it) and then move one page as a tab change would;
// Finish has the active page save itself (OnWizardFinish) and ends the sheet
// with ID_WIZFINISH. Enter presses Finish or Next, whichever is shown.
#include "Dialog.h"

#include <vector>

namespace WEX {

constexpr int ID_APPLY_NOW = 0x3021;
constexpr int ID_WIZBACK = 0x3023;
constexpr int ID_WIZNEXT = 0x3024;
constexpr int ID_WIZFINISH = 0x3025;

// The sheet's header flag of wizard mode.
constexpr DWORD PSH_WIZARD = 0x20;
// The wizard buttons SetWizardButtons enables; Finish (enabled or not) is shown in place of Next.
constexpr DWORD PSWIZB_BACK = 1;
constexpr DWORD PSWIZB_NEXT = 2;
constexpr DWORD PSWIZB_FINISH = 4;
constexpr DWORD PSWIZB_DISABLEDFINISH = 8;
// The buttons PressButton presses.
constexpr int PSBTN_BACK = 0;
constexpr int PSBTN_NEXT = 1;
constexpr int PSBTN_FINISH = 2;
constexpr int PSBTN_OK = 3;
constexpr int PSBTN_APPLYNOW = 4;
constexpr int PSBTN_CANCEL = 5;

class CPropertySheet;

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(const KV::CUnicodeString& templateName) : CDialog(templateName) {}

    // The page becomes active; false keeps the page that was.
    virtual bool OnSetActive() { return true; }
    // The page is left; false keeps it active. Here: its controls must be valid.
    virtual bool OnKillActive() { return UpdateData(UDS_Validate); }
    // OK or Apply of the sheet: saves the page's data.
    void OnOK() override { UpdateData(UDS_Save); }
    // What OK and Apply of the sheet ask of each page: here OnOK; false stops
    // the sheet's apply (the page showed why).
    virtual bool OnApply()
    {
        OnOK();
        return true;
    }
    // The page has changes that Apply would save: the sheet's Apply button is
    // enabled while some page is modified. A successful apply clears it.
    void SetModified(bool changed = true);
    bool IsModified() const { return modified; }
    // Cancel of the sheet: nothing to undo.
    void OnCancel() override {}
    // Wizard mode: Back or Next pressed on this page; -1 keeps the page, 0 moves on
    // (leaving the page still asks OnKillActive).
    virtual LRESULT OnWizardBack() { return 0; }
    virtual LRESULT OnWizardNext() { return 0; }
    // Wizard mode: Finish pressed on this page; false keeps the wizard open.
    // Here: the page must be valid, and then it saves its data.
    virtual bool OnWizardFinish() { return OnKillActive() && UpdateData(UDS_Save); }

    CPropertySheet* GetSheet() const { return sheet; }
    // A page leaves Enter and Escape to its sheet.
    bool PreTranslateMessage(MSG*) override { return false; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    friend class CPropertySheet;
    CPropertySheet* sheet = nullptr;
    bool modified = false;
};

class CPropertySheet : public CWindow {
public:
    explicit CPropertySheet(const KV::CUnicodeString& caption) : caption(caption) {}
    ~CPropertySheet() override;

    // Pages are the caller's; add them before the sheet is made.
    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(pages.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetActiveIndex() const { return active; }
    CPropertyPage* GetActivePage() const { return GetPage(active); }
    // The page made from the template; null when none is.
    CPropertyPage* FindPage(const KV::CUnicodeString& templateName) const;
    // Leaves the active page and enters the one at the index; false when one
    // of them refused. Before the sheet is made: the page it opens on.
    bool SetActivePage(int index);

    // Whether the sheet has an Apply button (it has by default); set before
    // the sheet is made.
    void SetApplyButton(bool shown) { applyButton = shown; }
    bool HasApplyButton() const { return applyButton; }
    // Whether some page is modified, so Apply is enabled.
    bool IsAnyPageModified() const;
    // Enables the Apply button by the pages' modified states.
    void UpdateApplyButton();

    // A modeless sheet, hidden until shown; false when a page cannot be made.
    bool Create(HWND parent);
    // Runs the sheet modally; IDOK (a wizard: ID_WIZFINISH) or IDCANCEL, -1 when it cannot be made.
    INT_PTR DoModal(HWND parent = nullptr);
    // OK: leave the active page, every page saves, the sheet ends with IDOK.
    virtual void OnOK();
    virtual void OnCancel();
    // Apply: OK without ending; false when the active page refused to be left
    // or a page refused to apply. Every page is then no longer modified.
    virtual bool OnApply();
    // Ends a modal run with the result, without applying anything.
    void EndSheet(INT_PTR result);

    bool PreTranslateMessage(MSG* message) override;

    // Wizard mode: set before the sheet is made.
    void SetWizardMode() { flags |= PSH_WIZARD; }
    bool IsWizardMode() const { return (flags & PSH_WIZARD) != 0; }
    DWORD GetFlags() const { return flags; }
    // The PSWIZB_ buttons that are enabled; Finish is shown in place of Next
    // when PSWIZB_FINISH or PSWIZB_DISABLEDFINISH is given.
    void SetWizardButtons(DWORD buttons);
    DWORD GetWizardButtons() const { return wizardButtons; }
    // Presses a PSBTN_ button as the user would: a disabled or hidden button does nothing.
    void PressButton(int button);
    // Called at the end of Create, once the pages exist and one is active.
    virtual void OnInitialized() {}
    // The standard buttons IDOK, IDCANCEL and ID_APPLY_NOW of a made sheet;
    // another id, or a sheet not made, changes nothing (false).
    void EnableButton(int id, bool enable);
    bool IsButtonEnabled(int id) const;

    WEX_DECLARE_MESSAGE_MAP()

private:
    void HandleWizardBack();
    void HandleWizardNext();
    void HandleWizardFinish();
    void ShowWizardButtons();
    void HandleOK();
    void HandleCancel() { OnCancel(); }
    void HandleApply() { OnApply(); }
    void TabChosen(int index);
    void ShowTab(int index);
    void focusActivePage();

    KV::CUnicodeString caption;
    std::vector<CPropertyPage*> pages;
    int active = -1;
    int start = 0;
    bool switching = false;
    bool applyButton = true;
    DWORD flags = 0;
    DWORD wizardButtons = PSWIZB_BACK | PSWIZB_NEXT;
};

} // namespace WEX
