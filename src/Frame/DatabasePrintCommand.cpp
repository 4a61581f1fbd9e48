// Printing from a database (40401) and the command line's direct run
// ("WM_PrintDatabaseDirect"): the run of the database-printing library over
// the open document, printed through CPrintDoc.
#include "MainFrame.h"
#include "PrintDoc.h"
#include "VelmoraDoc.h"
#include "VelmoraView.h"

#include "DatabasePrinter/DatabasePrinting.h"
#include "DatabasePrinter/ProfileDialogs.h"
#include "FormFile/FormFile.h"
#include "ado/ConnectionString.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "wex/PrintSession.h"

#include <QPrinter>

#include <memory>

namespace {

const KV::CError ErrNoPrinter("ERR_SH_NO_PRINTER");

// The shell's document as the run sees it.
class CFrameDatabasePrintDocument : public IDatabasePrintDocument {
public:
    CFrameDatabasePrintDocument(CVelmoraDoc& document, CVelmoraView* view) : document(document), view(view) {}

    CFormFile& GetFormFile() override { return document.GetForm(); }
    KV::CUnicodeString GetTitleText() const override { return document.GetTitle(); }
    bool IsModified() const override { return document.IsModified(); }
    void UpdateModified() override { document.UpdateModified(); }
    void InvalidateView() override
    {
        if (view != nullptr) {
            view->Invalidate(false);
        }
    }

private:
    CVelmoraDoc& document;
    CVelmoraView* view;
};

// Prints through the shell's print document; the printer the user chose once
// prints every job of the run.
class CShellFormPrinter : public IFormPrinter {
public:
    explicit CShellFormPrinter(CMainFrame& frame) : frame(frame) {}

    bool ChoosePrinter() override
    {
        std::unique_ptr<QPrinter> printer = WEX::CreateSessionPrinter();
        if (!printer) {
            // Without printing to a file the dialog would offer nothing.
            KV::GenerateCheck(ErrNoPrinter);
        }
        // One job per record: the selection and a page range make no sense
        // for a series, and printing to a file would write every copy over
        // the one before.
        WEX::CPrintDialog dialog(true,
            WEX::PD_NOSELECTION | WEX::PD_NOPAGENUMS | WEX::PD_USEDEVMODECOPIESANDCOLLATE | WEX::PD_HIDEPRINTTOFILE,
            &frame);
        if (!dialog.DoModal(*printer)) {
            return false;
        }
        chosen = true;
        if (printer->outputFormat() == QPrinter::NativeFormat) {
            printerName = printer->printerName();
        }
        copies = dialog.Copies;
        colorMode = printer->colorMode();
        duplex = printer->duplex();
        return true;
    }

    void PrintForm(const KV::CUnicodeString& jobName) override
    {
        CPrintDoc job(&frame);
        if (chosen) {
            job.SetPrinterSetup([this](QPrinter& printer) {
                if (!printerName.isEmpty() && printer.outputFormat() == QPrinter::NativeFormat) {
                    printer.setPrinterName(printerName);
                }
                printer.setCopyCount(copies);
                printer.setColorMode(colorMode);
                printer.setDuplex(duplex);
            });
        }
        job.Print(false, jobName);
    }

private:
    CMainFrame& frame;
    bool chosen = false;
    QString printerName;
    int copies = 1;
    QPrinter::ColorMode colorMode = QPrinter::Color;
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
};

} // namespace

void CMainFrame::PrintFromDatabase()
{
    CVelmoraDoc* document = GetDocument();
    if (GetView() == nullptr || document == nullptr || !document->IsFormOpen()) {
        return;
    }
    CSelectDataConnectionStringDialog dialog(GetSafeHwnd());
    CFillDataProfile profile;
    if (dialog.DoModal() != IDOK || !dialog.GetSelectedProfile(profile)) {
        return;
    }
    RunDatabasePrint(profile, false);
}

LRESULT CMainFrame::OnPrintDatabaseDirect(WPARAM wParam, LPARAM)
{
    const auto* text = reinterpret_cast<const char16_t*>(wParam);
    CFillDataProfile profile;
    if (text == nullptr || !ParseFillDataProfile(KV::CUnicodeString(text), profile)) {
        // The command line must not report a run that never started.
        ::ShowWarning(KV::SubstParam(KV::CMessage("ERR_VM_WRONG_FILL_PROFILE_TEXT").UnicodeStr(),
            text != nullptr ? MaskPassword(KV::CUnicodeString(text)) : KV::CUnicodeString()));
        return 0;
    }
    RunDatabasePrint(profile, true);
    Invalidate(false);
    return 0;
}

void CMainFrame::RunDatabasePrint(const CFillDataProfile& profile, bool direct)
{
    CVelmoraDoc* document = GetDocument();
    if (document == nullptr || !document->IsFormOpen()) {
        ::ShowWarning(KV::CMessage("ERR_SH_NO_FORM_TO_PRINT").UnicodeStr());
        return;
    }
    ActivateViewPane();
    CFrameDatabasePrintDocument target(*document, GetView());
    CShellFormPrinter printer(*this);
    CDatabasePrintReport report;
    try {
        PrintFilledForms(profile, direct, target, printer, report);
    } catch (const KV::CUserException&) {
    } catch (const KV::CException& error) {
        ::ShowWarning(error);
    }
    // Values a block refused did not stop the copies; the user learns which
    // records printed with gaps (in the direct run on the error output, which
    // makes the program end with the failure code).
    const KV::CUnicodeString valueErrors = report.ValueErrorsText();
    if (!valueErrors.IsEmpty()) {
        ::ShowWarning(valueErrors);
    }
    for (const KV::CUnicodeString& failure : report.RestoreErrors) {
        ::ShowWarning(failure);
    }
    if (CVelmoraView* view = GetView()) {
        view->Invalidate(false);
    }
}

void CMainFrame::OnUpdatePrintFromDatabase(WEX::CCmdUI* ui)
{
    CVelmoraDoc* document = GetDocument();
    ui->Enable(GetView() != nullptr && document != nullptr && document->IsFormOpen() &&
        document->GetForm().GetPageCount() > 0);
}
