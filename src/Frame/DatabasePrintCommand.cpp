// Printing from a database (40401) and the command line's direct run
// ("WM_PrintDatabaseDirect"): the run of the database-printing library over
// the open document, printed through CPrintDoc.
#include "MainFrame.h"
#include "PrintDoc.h"
#include "VelmoraDoc.h"
#include "VelmoraView.h"

#include "DatabasePrinter/DatabasePrinting.h"
#include "DatabasePrinter/DatabaseReader.h"
#include "DatabasePrinter/ProfileDialogs.h"
#include "FormFile/FormFile.h"
#include "ado/ConnectionString.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "wex/PrintSession.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinter>

#include <memory>

namespace {

// The shell's document as the run sees it.
class CFrameDatabasePrintDocument : public IDatabasePrintDocument {
public:
    CFrameDatabasePrintDocument(CVelmoraDoc& document, CVelmoraView* view) : document(document), view(view) {}

    CFormFile& GetFormFile() override { return document.GetForm(); }
    // The form's name as the exports give it: the window's title carries the
    // file's extension and the form's state.
    KV::CUnicodeString GetTitleText() const override { return document.GetFormTitle(); }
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
// prints every job of the run. Printing to a file (the dialog's choice, or Qt's
// PDF printer when no printer is installed) writes one PDF file per record,
// named after the chosen file and the record's number, or all records into
// the chosen file, as the user answers.
class CShellFormPrinter : public IFormPrinter {
public:
    explicit CShellFormPrinter(CMainFrame& frame) : frame(frame) {}

    bool ChoosePrinter() override
    {
        std::unique_ptr<QPrinter> printer = WEX::CreateSessionPrinter();
        // A printer that writes PDF already (one standing in for a real
        // printer) prints as it is; a file only when the user chose one.
        const bool pdfPrinter = printer && printer->outputFormat() == QPrinter::PdfFormat;
        if (!printer) {
            // Without an installed printer Qt's PDF printer stands in, as the
            // print dialog's print to file does, so the run still offers a way
            // out.
            printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
        }
        // The selection and a page range make no sense for a series.
        WEX::CPrintDialog dialog(true, WEX::PD_NOSELECTION | WEX::PD_NOPAGENUMS | WEX::PD_USEDEVMODECOPIESANDCOLLATE,
            &frame);
        dialog.SetFileName(defaultFile());
        if (!dialog.DoModal(*printer)) {
            return false;
        }
        outputFile.clear();
        if (!pdfPrinter && printer->outputFormat() == QPrinter::PdfFormat) {
            QString file = printer->outputFileName();
            if (file.isEmpty()) {
                file = defaultFile();
            }
            if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
                file += QStringLiteral(".pdf");
            }
            const QFileInfo info(file);
            const KV::CUnicodeString first =
                KV::CUnicodeString::FromQString(info.completeBaseName() + QStringLiteral("_1.pdf"));
            switch (ShowMessageBox(KV::CMessage("MSG_VM_DATABASE_PRINT_FILE_PER_RECORD"),
                MB_YESNOCANCEL | MB_ICONQUESTION, KV::CUnicodeString::FromQString(file), first)) {
            case IDYES: filePerRecord = true; break;
            case IDNO: filePerRecord = false; break;
            default: return false;
            }
            outputFile = file;
            // Print proposes it next, as this dialog proposed Print's file.
            if (CVelmoraDoc* document = frame.GetDocument()) {
                RememberPrintFile(*document, KV::CUnicodeString::FromQString(file));
            }
            if (!filePerRecord) {
                sharedOutput = std::make_shared<WEX::CSharedPrintOutput>(file);
            }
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
        ++record;
        CPrintDoc job(&frame);
        // Each job is named after its record; a PDF is titled as the form.
        if (CVelmoraDoc* document = frame.GetDocument()) {
            job.SetPdfTitle(document->GetFormTitle());
        }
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
        if (sharedOutput) {
            job.SetSharedOutput(sharedOutput);
        } else if (!outputFile.isEmpty()) {
            const QFileInfo info(outputFile);
            job.SetOutputFile(info.dir().filePath(
                QStringLiteral("%1_%2.pdf").arg(info.completeBaseName()).arg(record)));
        }
        job.Print(false, jobName);
    }

    // Finishes the one file of all records, when the run wrote one.
    void Finish()
    {
        if (std::shared_ptr<WEX::CSharedPrintOutput> output = std::move(sharedOutput)) {
            output->End();
        }
    }

private:
    QString defaultFile() const { return GetDefaultPrintFile(frame).ToQString(); }

    CMainFrame& frame;
    bool chosen = false;
    QString printerName;
    int copies = 1;
    QPrinter::ColorMode colorMode = QPrinter::Color;
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
    QString outputFile;
    bool filePerRecord = false;
    std::shared_ptr<WEX::CSharedPrintOutput> sharedOutput;
    int record = 0;
};

// No dialog asks anything while it lives: a run from the command line
// without a display has no one to see a question, let alone answer it (its
// source, a password included, comes on standard input), so a server that
// refuses the source ends the run with its error instead of a wait for good.
class CNoQuestions {
public:
    CNoQuestions() : previous(GetDatabaseSourceChooser()) { SetDatabaseSourceChooser(nullptr); }
    ~CNoQuestions() { SetDatabaseSourceChooser(previous); }
    CNoQuestions(const CNoQuestions&) = delete;
    CNoQuestions& operator=(const CNoQuestions&) = delete;

private:
    IDatabaseSourceChooser* previous;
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
    const bool unseen = QGuiApplication::platformName() == QLatin1String("offscreen") ||
                        QGuiApplication::platformName() == QLatin1String("minimal");
    std::unique_ptr<CNoQuestions> noQuestions = direct && unseen ? std::make_unique<CNoQuestions>() : nullptr;
    try {
        PrintFilledForms(profile, direct, target, printer, report);
        printer.Finish();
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
