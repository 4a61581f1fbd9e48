// The progress dialog (ProcessDialog.h).
#include "Dialogs/ProcessDialog.h"

#include "kv/Errors.h"

#include <cstdlib>

namespace {

// Shows the progress of a long operation and carries the user's cancel request back to it on the
// same thread. The operation reports positions to the indicator, which moves the bar and pumps
// messages; a Cancel click handled in that pump only sets a flag, and the next position report
// raises the error. The dialog owns the indicator and the two controls it draws on, and a small
// adapter offers the dialog to the shell through the progress dialog factory.
const KV::CError ErrProgressWasCanceled("ERR_VM_PROGRESS_WAS_CANCELED");

} // namespace

CProgressIndicator::CProgressIndicator(WEX::CProgressCtrl* bar, WEX::CWindow* textWindow, bool counterInText)
    : bar(bar), textWindow(textWindow), counterInText(counterInText)
{
    KV_ASSERT(bar != nullptr && bar->GetSafeHwnd() != nullptr);
    SetRange(100);
    if (textWindow != nullptr) {
        text = textWindow->GetWindowTextW();
    }
}

// Drops any half stage and returns the bar to 0, but leaves the cancel flag set: a cancel request
// outlives a new range and still stops the next SetPosition.
void CProgressIndicator::SetRange(int newRange)
{
    range = newRange;
    stageLength = newRange;
    stageStart = 0;
    position = 0;
    firstStagePending = true;
    // The bar keeps all 32 bits: a range above 65535 is not cut to its low word.
    bar->SetRange32(0, newRange);
    bar->SetPos(0);
    WEX::CMessageLoop::PumpMessages();
}

void CProgressIndicator::SetPosition(int newPosition)
{
    // Tested before anything changes, so a click handled by the pump at the end of this call is
    // reported only by the following call.
    if (cancelled) {
        KV::GenerateCheck(ErrProgressWasCanceled);
    }
    position = newPosition;
    // Positions count from the start of the current half. With range 100 in the second half,
    // stageStart is 50 and position 10 puts the bar at 60.
    bar->SetPos(stageStart + newPosition);
    if (counterInText) {
        showText();
    }
    WEX::CMessageLoop::PumpMessages();
}

void CProgressIndicator::SetText(const KV::CUnicodeString& newText)
{
    text = newText;
    showText();
    WEX::CMessageLoop::PumpMessages();
}

void CProgressIndicator::NextHalfStage()
{
    if (firstStagePending) {
        stageStart = 0;
        // The first half, rounded half away from zero (5 gives 3).
        stageLength = range >= 0 ? (range + 1) / 2 : -((-range + 1) / 2);
    } else {
        // A third call without a new SetRange gives an empty stage: with range 100 the start
        // becomes 100 and the length 0.
        stageStart += stageLength;
        // The second half is what the first left, so that both end at the
        // range (5 gives 3..5, not 3..6).
        stageLength = range - stageStart;
    }
    firstStagePending = false;
}

void CProgressIndicator::showText()
{
    if (textWindow == nullptr) {
        return;
    }
    // Replaces in a copy, because the stored text must keep its "%0" for the next position.
    KV::CUnicodeString shown = text;
    if (counterInText) {
        shown.Replace(u"%0", KV::UnicodeStr(position));
    }
    textWindow->SetWindowTextW(shown);
}

WEX_BEGIN_MESSAGE_MAP(CProcessDialog, WEX::CDialog)
WEX::OnMessage<&CProcessDialog::OnClose>(WM_CLOSE),
    WEX::OnMessage<&CProcessDialog::OnHelp>(WM_HELP),
WEX_END_MESSAGE_MAP()

CProcessDialog::CProcessDialog(HWND parent, const KV::CUnicodeString& caption, const KV::CUnicodeString& text,
    bool cancelAllowed, bool counterInText)
    : WEX::CDialog(u"IDD_VM_PROCESS_DIALOG"), cancelAllowed(cancelAllowed)
{
    KV_ASSERT(Create(parent));
    SetWindowTextW(caption);
    if (!cancelAllowed) {
        if (HWND cancel = GetDlgItem(IDCANCEL)) {
            ::DestroyWindow(cancel);
        }
    }
    HWND barWindow = GetDlgItem(IdBar);
    KV_ASSERT(barWindow != nullptr && bar.SubclassWindow(barWindow));
    WEX::CWindow* textWindow = nullptr;
    if (HWND textWindowHandle = GetDlgItem(IdText); textWindowHandle != nullptr && textLine.SubclassWindow(textWindowHandle)) {
        textWindow = &textLine;
    }
    indicator = std::make_unique<CProgressIndicator>(&bar, textWindow, counterInText);
    indicator->SetText(text);
    modalState.Begin(GetSafeHwnd(), parent);
}

CProcessDialog::~CProcessDialog()
{
    CProcessDialog::DestroyWindow();
    // The indicator holds plain pointers to bar and textLine, which are declared after it and so
    // would be destroyed first; it is released here while both still exist.
    indicator.reset();
}

void CProcessDialog::SetText(const KV::CUnicodeString& text)
{
    indicator->SetText(text);
}

void CProcessDialog::NextHalfStage()
{
    indicator->NextHalfStage();
}

bool CProcessDialog::DestroyWindow()
{
    // Makes a repeated call harmless, as when the owner closes the dialog and the destructor then
    // comes here again.
    if (GetSafeHwnd() == nullptr || !IsWindow()) {
        return false;
    }
    // The other windows are enabled before this one goes, since Windows could otherwise pass the
    // activation to another application.
    modalState.End();
    return WEX::CDialog::DestroyWindow();
}

void CProcessDialog::OnCancel()
{
    // The indicator is still null while the constructor creates the window, so a cancel arriving
    // that early is ignored.
    if (cancelAllowed && indicator != nullptr) {
        indicator->Cancel();
    }
}

void CProcessDialog::OnOK()
{
    OnCancel();
}

LRESULT CProcessDialog::OnClose(WPARAM, LPARAM)
{
    OnCancel();
    // Returning 0 marks the message as handled, so the default processing does not destroy the
    // window while the operation still reports to it.
    return 0;
}

namespace {

// A progress dialog of the shell's long operations as a CProcessDialog over
// the main window.
class CProcessProgressDialog : public IProgressDialog {
public:
    CProcessProgressDialog(const KV::CUnicodeString& caption, const KV::CUnicodeString& comment, bool canCancel)
        : dialog(std::make_unique<CProcessDialog>(WEX::GetMainWindow(), caption, comment, canCancel, false))
    {
    }
    ~CProcessProgressDialog() override { Close(); }

    // After NextHalfStage this is the length of the current half, not the whole range, so callers
    // scale their positions to it.
    int GetRange() const override { return dialog->GetProgressIndicator()->GetRange(); }
    void SetRange(int range) override { dialog->GetProgressIndicator()->SetRange(range); }
    void SetPosition(int position) override { dialog->GetProgressIndicator()->SetPosition(position); }
    int GetPosition() const override { return dialog->GetProgressIndicator()->GetPosition(); }
    void Close() override { dialog->DestroyWindow(); }
    void SetText(const KV::CUnicodeString& text) override { dialog->SetText(text); }
    void NextHalfStage() override { dialog->NextHalfStage(); }

private:
    std::unique_ptr<CProcessDialog> dialog;
};

class CProcessDialogFactory : public IProgressDialogFactory {
public:
    std::unique_ptr<IProgressDialog> CreateProgressDialog(
        const KV::CUnicodeString& caption, const KV::CUnicodeString& comment, bool canCancel) override
    {
        return std::make_unique<CProcessProgressDialog>(caption, comment, canCancel);
    }
};

} // namespace

void RegisterProcessDialogs()
{
    // Registration takes a bare pointer, so the factory is static and lasts until the program
    // ends.
    static CProcessDialogFactory factory;
    RegisterProgressDialogFactory(&factory);
}
