#pragma once
// The progress dialog of long operations (exports, distribution, printing from
// a database, PDF import): a modeless window with a caption, a text line, a
// bar and, when the operation can stop, a Cancel button, while every other
// window of the application is disabled. The operation only sees the
// indicator (IProgressIndicator); each report pumps the pending messages, so
// the dialog repaints and its Cancel button is heard on the one thread.
//
// A cancel request turns the next SetPosition into ERR_VM_PROGRESS_WAS_CANCELED.
#include "Shared/ProgressIndicator.h"
#include "wex/Dialog.h"
#include "wex/ProgressCtrl.h"

#include <memory>

// The indicator over a progress bar and an optional text line. The range can
// be split into two halves (NextHalfStage), each reported from 0 on its own.
class CProgressIndicator : public virtual IProgressIndicator {
public:
    // bar must not be null (internal error). textWindow may be null; given, its
    // current text becomes the text line. With counterInText the line shows
    // the position in place of "%0".
    CProgressIndicator(WEX::CProgressCtrl* bar, WEX::CWindow* textWindow, bool counterInText);
    ~CProgressIndicator() override = default;

    int GetRange() const override { return stageLength; }
    // Starts over with the whole range 0..n.
    void SetRange(int range) override;
    // Raises ERR_VM_PROGRESS_WAS_CANCELED once cancelled, changing nothing.
    void SetPosition(int position) override;
    int GetPosition() const override { return position; }

    void SetText(const KV::CUnicodeString& text);
    // The first call: the first half 0..round(n/2); the next: the rest.
    void NextHalfStage();
    void Cancel() { cancelled = true; }
    bool IsCancelled() const { return cancelled; }
    // The bar's position: the stage start plus the position.
    int GetStageStart() const { return stageStart; }

private:
    void showText();

    WEX::CProgressCtrl* bar;
    WEX::CWindow* textWindow;
    bool counterInText;
    KV::CUnicodeString text;
    bool cancelled = false;
    int range = 0;
    bool firstStagePending = true;
    int stageLength = 0;
    int stageStart = 0;
    int position = 0;
};

// The dialog (template "IDD_VM_PROCESS_DIALOG": bar 1292, text 1293, Cancel 2),
// shown at construction. The owner calls DestroyWindow before it reports the
// outcome, so the application is enabled again before a message box shows.
class CProcessDialog : public WEX::CDialog {
public:
    static constexpr int IdBar = 1292;
    static constexpr int IdText = 1293;

    // text: the text line (with "%0" for the counter when counterInText).
    CProcessDialog(HWND parent, const KV::CUnicodeString& caption, const KV::CUnicodeString& text,
        bool cancelAllowed, bool counterInText);
    ~CProcessDialog() override;

    IProgressIndicator* GetProgressIndicator() const { return indicator.get(); }
    CProgressIndicator* GetIndicator() const { return indicator.get(); }
    void SetText(const KV::CUnicodeString& text);
    void NextHalfStage();

    // Enables the application again and destroys the window; nothing once gone.
    bool DestroyWindow() override;
    // A cancel request when cancelling is allowed; the dialog stays until its
    // owner destroys it.
    void OnCancel() override;
    // Enter does what Cancel does.
    void OnOK() override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT OnClose(WPARAM, LPARAM);
    LRESULT OnHelp(WPARAM, LPARAM) { return TRUE; }

    std::unique_ptr<CProgressIndicator> indicator;
    bool cancelAllowed;
    WEX::CModalState modalState;
    WEX::CProgressCtrl bar;
    WEX::CWindow textLine;
};

// The program's progress dialogs (IProgressDialogFactory) as CProcessDialogs
// over the main window; registered at start-up in place of any earlier one.
void RegisterProcessDialogs();
