// The print session and the print dialog over Qt PrintSupport.
#include "wex/PrintSession.h"

#include "kv/Errors.h"
#include "win/GdiQt.h"
#include "win/WinGdi.h"
#include "wex/Window.h"
#include "win/WinQtWindows.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace WEX {

namespace {

const KV::CError ErrNoPrinter("ERR_SH_NO_PRINTER");
const KV::CError ErrPrintingFailed("ERR_SH_PRINTING_FAILED");

// Held in a function-local static, so a setter that runs during static initialization still finds
// it constructed. While it is empty, DoModal shows Qt's dialog.
PrintDialogRunner& dialogRunner()
{
    static PrintDialogRunner runner;
    return runner;
}

PrinterFactory& printerFactory()
{
    static PrinterFactory factory;
    return factory;
}

// Null when the system has no default printer; DoPreparePrinting then decides whether the dialog
// can still go on without one.
std::unique_ptr<QPrinter> systemPrinter()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        return nullptr;
    }
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

} // namespace

void SetPrintDialogRunner(PrintDialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

void SetPrinterFactory(PrinterFactory factory)
{
    printerFactory() = std::move(factory);
}

// An installed factory replaces the system lookup entirely: its null is passed on and does not
// fall back to the default printer.
std::unique_ptr<QPrinter> CreateSessionPrinter()
{
    return printerFactory() ? printerFactory()() : systemPrinter();
}

// ----- The dialog ---------------------------------------------------------------------

CPrintDialog::CPrintDialog(bool, DWORD flags, CWindow* parent) : Flags(flags), parent(parent) {}

// Keeps 1 <= minPage <= maxPage. The lower bound is settled first because the upper one is clamped
// to it: (0, -1) gives 1 to 1, and (5, 3) gives 5 to 5.
void CPrintDialog::SetPageRange(int first, int last)
{
    minPage = std::max(1, first);
    maxPage = std::max(minPage, last);
}

// Lets the installed runner or Qt's dialog change the printer, then translates the printer's
// settings into Flags, FromPage, ToPage, Copies and Collate. After a cancel these fields keep
// their former values.
bool CPrintDialog::DoModal(QPrinter& printer)
{
    // Clears a range left from earlier use; 0 stands for "not set" and is replaced by the dialog's
    // bounds below.
    printer.setFromTo(0, 0);
    // Qt's dialog shows the printer's file in its file box; naming a ".pdf"
    // file turns a printer into a PDF writer, so its own kind is put back.
    const bool proposing = !fileName.isEmpty() && printer.outputFileName().isEmpty();
    if (proposing) {
        const QPrinter::OutputFormat format = printer.outputFormat();
        printer.setOutputFileName(fileName);
        printer.setOutputFormat(format);
    }
    bool accepted = false;
    if (dialogRunner()) {
        accepted = dialogRunner()(*this, printer);
    } else {
        QWidget* owner = parent != nullptr ? WinQt::WidgetOf(parent->GetSafeHwnd()) : nullptr;
        QPrintDialog dialog(&printer, owner);
        dialog.setMinMax(minPage, maxPage);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, (Flags & PD_NOSELECTION) == 0);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, (Flags & PD_NOPAGENUMS) == 0);
        dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, (Flags & PD_HIDEPRINTTOFILE) == 0);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    // The proposal stays behind only where the user printed to a file: a
    // printer given a file name would write into it instead of printing.
    if (proposing && (!accepted || printer.outputFormat() != QPrinter::PdfFormat) &&
        printer.outputFileName() == fileName) {
        // The format is saved around the call here too, since clearing the name can also switch
        // it. A name the user changed differs from fileName and is left alone.
        const QPrinter::OutputFormat format = printer.outputFormat();
        printer.setOutputFileName(QString());
        printer.setOutputFormat(format);
    }
    if (!accepted) {
        return false;
    }
    // The result bits of an earlier run are dropped first, because printing all pages sets neither
    // PD_SELECTION nor PD_PAGENUMS.
    Flags &= ~(PD_SELECTION | PD_PAGENUMS | PD_COLLATE);
    switch (printer.printRange()) {
    case QPrinter::Selection:
    case QPrinter::CurrentPage:
        Flags |= PD_SELECTION;
        FromPage = ToPage = minPage;
        break;
    case QPrinter::PageRange:
        Flags |= PD_PAGENUMS;
        // With bounds 1 to 12, an unset range of 0 to 0 becomes 1 to 12, and 3 to 5 stays as it
        // is.
        FromPage = std::max(minPage, printer.fromPage());
        ToPage = printer.toPage() > 0 ? printer.toPage() : maxPage;
        break;
    default:
        FromPage = minPage;
        ToPage = maxPage;
        break;
    }
    Copies = std::max(1, printer.copyCount());
    Collate = printer.collateCopies();
    if (Collate) {
        Flags |= PD_COLLATE;
    }
    return true;
}

// ----- The session --------------------------------------------------------------------

CPrintSession::CPrintSession() : deviceMode(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()) {}

// Reached with an active painter only when End was not called or did not finish the file. The
// abort has to come before end, which would otherwise complete the job.
CSharedPrintOutput::~CSharedPrintOutput()
{
    if (painter && painter->isActive()) {
        printer->abort();
        painter->end();
    }
}

// Completes the file after the last session that shares it. Does nothing when no page was begun or
// the painter has already ended.
void CSharedPrintOutput::End()
{
    if (painter && painter->isActive() && !painter->end()) {
        KV::GenerateCheck(ErrPrintingFailed);
    }
}

CPrintSession::~CPrintSession()
{
    // The page's DC draws through the painter, so it goes before the painter is ended.
    endPage();
    // A shared file is its owner's to finish or abandon.
    if (painter && painter->isActive() && !sharedOutput) {
        // An interrupted job is thrown away rather than half printed.
        printer->abort();
        painter->end();
    }
    if (infoDC != nullptr) {
        ::DeleteDC(infoDC);
    }
}

// Picks the printer, prepares it and takes the page range and copies from the dialog or, without
// one, from its defaults. The printer comes from the shared output if it has one, else a plain one
// for file output, else CreateSessionPrinter. A reused printer skips the setup, file and layout
// steps, as they were done when it was first made.
bool CPrintSession::DoPreparePrinting(bool showDialog, CPrintDialog& dialog)
{
    const bool reused = sharedOutput && sharedOutput->printer;
    const QString file = sharedOutput ? sharedOutput->path : outputFile;
    if (reused) {
        printer = sharedOutput->printer;
    } else if (!file.isEmpty()) {
        printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    } else {
        printer = CreateSessionPrinter();
    }
    if (printer && printerSetup && !reused) {
        printerSetup(*printer);
    }
    if (!printer && showDialog) {
        // The dialog still offers printing to a file.
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    }
    if (!printer) {
        KV::GenerateCheck(ErrNoPrinter);
    }
    // Set after printerSetup has run, so the requested file wins over an output the setup chose.
    if (!file.isEmpty() && !reused) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(file);
    }
    if (sharedOutput) {
        sharedOutput->printer = printer;
    }
    if (!reused) {
        QPageLayout start = printer->pageLayout();
        // The minimum margins are handed back in because setPageSize would otherwise reset them to
        // zero.
        start.setPageSize(deviceMode.pageSize(), start.minimumMargins());
        start.setOrientation(deviceMode.orientation());
        printer->setPageLayout(start);
    }
    if (showDialog) {
        if (!dialog.DoModal(*printer)) {
            return false;
        }
    } else {
        dialog.FromPage = dialog.GetMinPage();
        dialog.ToPage = dialog.GetMaxPage();
        dialog.Copies = std::max(1, printer->copyCount());
        dialog.Collate = printer->collateCopies();
    }
    fromPage = dialog.FromPage;
    toPage = dialog.ToPage;
    copies = dialog.Copies;
    collate = dialog.Collate;
    return true;
}

// Only records the layout; beginPage applies its page size and orientation to the next sheet. A
// page already begun is not affected.
void CPrintSession::ResetDC(HDC, const QPageLayout& layout)
{
    nextLayout = layout;
}

// Runs the whole job: prepare, BeginPrinting, then StartPage, beginPage and PrintPage for each
// sheet, and EndPrinting. False means the preparation was declined; a StartPage that returns false
// just ends the pages early, and the result is still true.
bool CPrintSession::Print(bool showDialog, const KV::CUnicodeString& title)
{
    if (!PreparePrinting(showDialog)) {
        return false;
    }
    KV_ASSERT(printer != nullptr);
    // A shared file already started keeps its name and copy count.
    const bool continuing = sharedOutput && sharedOutput->painter;
    if (!continuing) {
        const bool pdf = printer->outputFormat() == QPrinter::PdfFormat;
        printer->setDocName((pdf && !pdfTitle.IsEmpty() ? pdfTitle : title).ToQString());
    }
    // Copies the printer makes itself are its business; others are printed again.
    const bool repeat = copies > 1 && !printer->supportsMultipleCopies();
    if (!continuing) {
        printer->setCopyCount(repeat ? 1 : copies);
    }
    // A screen DC given the printer's resolution, so BeginPrinting and the first StartPage can
    // measure in printer pixels before a page exists. It lives until the destructor.
    infoDC = ::CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    WinQt::SetDCResolution(infoDC, printer->resolution(), printer->resolution());
    BeginPrinting(infoDC);
    try {
        // Three copies of pages 1 and 2 come out as 1 2 1 2 1 2 when collated (three rounds) and
        // as 1 1 1 2 2 2 otherwise (each page three times). When the printer makes the copies,
        // both counts are 1.
        const int rounds = repeat && collate ? copies : 1;
        const int each = repeat && !collate ? copies : 1;
        for (int round = 0; round < rounds; ++round) {
            for (int page = fromPage; page <= toPage; ++page) {
                bool more = true;
                for (int copy = 0; copy < each && more; ++copy) {
                    currentPage = page;
                    // Reset before StartPage, so a layout given to ResetDC counts for one sheet
                    // only and must be given again for the next.
                    nextLayout = printer->pageLayout();
                    // The new page's DC does not exist yet, so StartPage gets the previous page's
                    // DC, or infoDC for the first page.
                    if (!StartPage(pageDC != nullptr ? pageDC : infoDC)) {
                        more = false;
                        break;
                    }
                    beginPage(page);
                    PrintPage(pageDC);
                }
                if (!more) {
                    break;
                }
            }
        }
    } catch (...) {
        // EndPrinting pairs with BeginPrinting on failure too. The painter stays active here,
        // which lets the destructor abort an unshared job.
        EndPrinting(infoDC);
        throw;
    }
    EndPrinting(infoDC);
    endPage();
    // A shared painter is left open so that the next session can add its pages;
    // CSharedPrintOutput::End closes it.
    if (painter && painter->isActive() && !sharedOutput && !painter->end()) {
        KV::GenerateCheck(ErrPrintingFailed);
    }
    return true;
}

// Opens the next sheet in the layout StartPage left behind and makes pageDC for it. The first
// sheet of a job begins the painter, which opens a page by itself; later ones call newPage.
void CPrintSession::beginPage(int)
{
    endPage();
    QPageLayout layout = printer->pageLayout();
    layout.setPageSize(nextLayout.pageSize(), layout.minimumMargins());
    layout.setOrientation(nextLayout.orientation());
    // The printable part as the printer's margins leave it; then the whole
    // sheet is painted on.
    layout.setMode(QPageLayout::StandardMode);
    const int resolution = printer->resolution();
    const QRect sheet = layout.fullRectPixels(resolution);
    const QRect printable = layout.paintRectPixels(resolution);
    // Applied before begin or newPage, since a changed size or orientation takes effect with the
    // page that starts next.
    printer->setPageLayout(layout);
    printer->setFullPage(true);
    if (!painter && sharedOutput && sharedOutput->painter) {
        // The shared file goes on after the pages of the sessions before.
        painter = sharedOutput->painter;
        if (!printer->newPage()) {
            KV::GenerateCheck(ErrPrintingFailed);
        }
    } else if (!painter) {
        painter = std::make_shared<QPainter>();
        if (!painter->begin(printer.get())) {
            painter.reset();
            KV::GenerateCheck(ErrPrintingFailed);
        }
        if (sharedOutput) {
            sharedOutput->painter = painter;
        }
    } else if (!printer->newPage()) {
        KV::GenerateCheck(ErrPrintingFailed);
    }
    // The transform survives newPage, so without the reset the offsets would add up: with
    // 150-pixel margins the second page would start at 300.
    painter->resetTransform();
    // With full-page painting the origin is the sheet's corner; this moves it to the printable
    // corner, where the DC's 0, 0 then lies.
    painter->translate(printable.topLeft() - sheet.topLeft());
    pageDC = WinQt::CreateDCOverPainter(painter.get(), resolution, resolution, DT_RASPRINTER);
    WinQt::SetDCPhysicalPage(pageDC, sheet.size(), printable.topLeft() - sheet.topLeft());
}

// Can be called repeatedly: clearing pageDC keeps a later call, such as the destructor's, from
// deleting it twice.
void CPrintSession::endPage()
{
    if (pageDC != nullptr) {
        ::DeleteDC(pageDC);
        pageDC = nullptr;
    }
}

} // namespace WEX
