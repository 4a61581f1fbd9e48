#pragma once
// Property sheets: a dialog of tabbed pages with OK, Cancel and Apply.
//
// Each page is a child dialog from its own template (the template's "style"
// holds WS_CHILD; its caption is the tab's text). The sheet makes every page
// when it is made; leaving a page asks it (OnKillActive, which may refuse:
// the page then stays), entering one tells it (OnSetActive). OK and Apply ask
// the active page to be left, then have every page save (OnOK); OK then ends
// the sheet with IDOK. Enter and Escape are the sheet's OK and Cancel.
#include "Dialog.h"

#include <vector>

namespace WEX {

constexpr int ID_APPLY_NOW = 0x3021;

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
    // Cancel of the sheet: nothing to undo.
    void OnCancel() override {}

    CPropertySheet* GetSheet() const { return sheet; }
    // A page leaves Enter and Escape to its sheet.
    bool PreTranslateMessage(MSG*) override { return false; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    friend class CPropertySheet;
    CPropertySheet* sheet = nullptr;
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

    // A modeless sheet, hidden until shown; false when a page cannot be made.
    bool Create(HWND parent);
    // Runs the sheet modally; IDOK or IDCANCEL, -1 when it cannot be made.
    INT_PTR DoModal(HWND parent = nullptr);
    // OK: leave the active page, every page saves, the sheet ends with IDOK.
    virtual void OnOK();
    virtual void OnCancel();
    // Apply: OK without ending; false when the active page refused to be left.
    virtual bool OnApply();

    bool PreTranslateMessage(MSG* message) override;

    // Called at the end of Create, once the pages exist and one is active.
    virtual void OnInitialized() {}
    // The standard buttons IDOK, IDCANCEL and ID_APPLY_NOW of a made sheet;
    // another id, or a sheet not made, changes nothing (false).
    void EnableButton(int id, bool enable);
    bool IsButtonEnabled(int id) const;

    WEX_DECLARE_MESSAGE_MAP()

private:
    void HandleOK() { OnOK(); }
    void HandleCancel() { OnCancel(); }
    void HandleApply() { OnApply(); }
    void TabChosen(int index);
    void ShowTab(int index);

    KV::CUnicodeString caption;
    std::vector<CPropertyPage*> pages;
    int active = -1;
    int start = 0;
    bool switching = false;
};

} // namespace WEX
