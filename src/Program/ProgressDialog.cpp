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

    int GetRange() const override { return dialog.maximum(); }
    void SetRange(int range) override { dialog.setMaximum(range); }
    int GetPosition() const override { return dialog.value(); }
    void SetPosition(int position) override
    {
        if (closed) {
            return;
        }
        dialog.setValue(std::clamp(position, 0, dialog.maximum()));
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (canCancel && dialog.wasCanceled()) {
            KV::GenerateCheck(KV::CError("ERR_VM_PROGRESS_WAS_CANCELED"));
        }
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
