#pragma once
// The form check's results in the main window's results pane (template
// "IDD_DLG_CHECK_FORM_RESULTS", a child dialog): one line per finding, "page
// name: message (elements)". Selecting a line shows its page and marks the finding's
// blocks; go-to (or a double click) selects them and scrolls them into view;
// check again runs the document's check; the report writes the lines to a
// UTF-16LE text file. Findings hold their blocks counted, so a block deleted
// since the check is known as gone and never taken for a new block.
//
// And the question asked when a form with findings is published
// (CPublishWithWarningsDlg, "IDD_DLG_PUBLISH_WITH_WARNINGS").
#include "Frame/CheckResultsWindow.h"
#include "FormFile/FormChecker.h"
#include "wex/Dialog.h"

class CVelmoraDoc;
class CVelmoraView;

class CFormCheckResultsDlg : public WEX::CDialog, public ICheckResultsWindow {
public:
    static constexpr int IdWindow = 1003;
    static constexpr int IdCheckAgain = 1141;
    static constexpr int IdGoTo = 1142;
    static constexpr int IdSaveReport = 1143;
    static constexpr int IdList = 1144;

    // A null document is an internal error.
    explicit CFormCheckResultsDlg(CVelmoraDoc* document);
    ~CFormCheckResultsDlg() override;

    // Makes the window as a child of parent with the control id 1003 and
    // records its size and its controls' places for the layout.
    bool Create(HWND parent);

    HWND GetWindowHandle() const override { return GetSafeHwnd(); }
    void SetResults(const KV::CArray<CFormCheckResult>& results) override;
    void ClearResults() override;
    void OnPageRemoved(int pageIndex) override;

    const KV::CArray<CFormCheckResult>& GetResults() const { return findings; }
    // The line of a finding: its page's name, ": ", its message, and the
    // elements it is about by name (GetElementName: a field by its field's
    // name, a text by its start) when they are few; a finding about more is
    // found with go-to.
    KV::CUnicodeString GetLine(int index) const;
    // Writes every line with CR LF as UTF-16LE with a byte-order mark, through
    // a temporary file that then replaces the target (a failed write leaves
    // an existing report as it was).
    void SaveReport(const KV::CUnicodeString& path) const;

    // The list's selection: marks the finding's blocks on its page.
    void MarkSelected();
    // Selects the blocks of the selected finding and shows them.
    void GoToSelected();
    void CheckAgain();

    bool OnInitDialog() override;
    void DoUpdateUI() override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    struct CChildPlace {
        int Id;
        RECT Rect;
    };

    void fillList();
    CVelmoraView* view() const;
    // False (after the message, with the pane hidden) when the page shown
    // has been published since the check.
    bool guardPublished();
    void clearMarks();
    int selectedIndex() const;

    void OnCheckAgainClicked() { CheckAgain(); }
    void OnGoToClicked() { GoToSelected(); }
    void OnSaveReportClicked();
    void OnListDoubleClick() { GoToSelected(); }
    void OnListSelChange() { MarkSelected(); }
    void OnListSetFocus() { clearMarks(); }
    LRESULT OnSize(WPARAM, LPARAM);

    CVelmoraDoc* document;
    KV::CArray<CFormCheckResult> findings;
    int initialWidth = 0;
    int initialHeight = 0;
    KV::CArray<CChildPlace> childLayout;
};

// Publish anyway (1145) or not (1146); closing counts as not.
class CPublishWithWarningsDlg : public WEX::CDialog {
public:
    static constexpr int IdPublish = 1145;
    static constexpr int IdDontPublish = 1146;

    CPublishWithWarningsDlg() : WEX::CDialog(u"IDD_DLG_PUBLISH_WITH_WARNINGS") {}

    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnPublish() { EndDialog(IdPublish); }
    void OnDontPublish() { EndDialog(IdDontPublish); }
    void OnCancel() override { EndDialog(IdDontPublish); }
};

// The frame's results window is this dialog from now on.
void RegisterFormCheckResultsWindow();
