// The program's progress dialogs (ProgressDialog.h).
#include "Program/ProgressDialog.h"

#include "Shared/ProgressIndicator.h"
#include "kv/Errors.h"

#include <QApplication>
#include <QProgressDialog>

#include <algorithm>
#include <memory>

namespace {

// A modal progress dialog shown at once. Each new position lets the event
// loop run, so that the dialog paints and its cancel button is heard; once
// cancelled, every later position raises ERR_VM_PROGRESS_WAS_CANCELED.
class CQtProgressDialog : public IProgressDialog {
public:
    CQtProgressDialog(const KV::CUnicodeString& caption, const KV::CUnicodeString& comment, bool canCancel)
        : dialog(comment.ToQString(), QString(), 0, 100, QApplication::activeWindow())
    {
        dialog.setWindowTitle(caption.ToQString());
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setMinimumDuration(0);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        // Qt's own button, in Qt's own words, unless the work cannot stop.
        if (!canCancel) {
            dialog.setCancelButton(nullptr);
        }
        this->canCancel = canCancel;
        dialog.setValue(0);
    }
    ~CQtProgressDialog() override { Close(); }

    int GetRange() const override { return stageLength; }
    void SetRange(int value) override
    {
        range = value;
        stageLength = value;
        stageStart = 0;
        position = 0;
        firstStagePending = true;
        dialog.setMaximum(value);
        dialog.setValue(0);
    }
    int GetPosition() const override { return position; }
    void SetPosition(int value) override
    {
        if (closed) {
            return;
        }
        position = value;
        dialog.setValue(std::clamp(stageStart + value, 0, dialog.maximum()));
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (canCancel && dialog.wasCanceled()) {
            KV::GenerateCheck(KV::CError("ERR_VM_PROGRESS_WAS_CANCELED"));
        }
    }
    void SetText(const KV::CUnicodeString& text) override
    {
        dialog.setLabelText(text.ToQString());
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    void NextHalfStage() override
    {
        // The first half is round(n/2); the second is what is left, so an
        // odd range still ends at its end.
        const int half = static_cast<int>((static_cast<long long>(range) + 1) / 2);
        stageStart = firstStagePending ? 0 : stageStart + stageLength;
        stageLength = firstStagePending ? half : std::max(0, range - stageStart);
        firstStagePending = false;
    }
    void Close() override
    {
        if (!closed) {
            closed = true;
            dialog.close();
        }
    }

private:
    QProgressDialog dialog;
    bool canCancel = false;
    bool closed = false;
    // The whole range and the stage of it that positions are relative to.
    int range = 100;
    int stageLength = 100;
    int stageStart = 0;
    int position = 0;
    bool firstStagePending = true;
};

class CQtProgressDialogFactory : public IProgressDialogFactory {
public:
    std::unique_ptr<IProgressDialog> CreateProgressDialog(
        const KV::CUnicodeString& caption, const KV::CUnicodeString& comment, bool canCancel) override
    {
        return std::make_unique<CQtProgressDialog>(caption, comment, canCancel);
    }
};

} // namespace

void RegisterProgressDialogs()
{
    static CQtProgressDialogFactory factory;
    RegisterProgressDialogFactory(&factory);
}
