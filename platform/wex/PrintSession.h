#pragma once
// Printing: a print job over QPrinter that asks its owner for pages one at a
// time (CPrintSession), and the print dialog over QPrintDialog (CPrintDialog).
//
// The job prints on the whole sheet (QPrinter::setFullPage): each page gets
// the page layout its owner asked for before it starts (ResetDC), and the
// device context handed to PrintPage counts from the top-left corner of the
// printable part, as a printer's context does; GetDeviceCaps answers the
// sheet and the printable part's offset (PHYSICALWIDTH, PHYSICALOFFSETX...),
// taken from the layout's paint rectangle. An owner that moves its origin by
// minus the offset draws from the paper's edge whatever the printer's margins.
//
// Where the printer comes from can be replaced (tests print to a PDF file);
// a machine without printers has none, and printing without the dialog then
// raises the checked error "ERR_SH_NO_PRINTER".
#include "kv/String.h"
#include "win/WinTypes.h"

#include <QPageLayout>
#include <QString>

#include <functional>
#include <memory>

class QPainter;
class QPrinter;

namespace WEX {

class CWindow;

// The print dialog's choices (the PRINTDLG flags the program uses).
constexpr DWORD PD_SELECTION = 0x00000001;
constexpr DWORD PD_PAGENUMS = 0x00000002;
constexpr DWORD PD_COLLATE = 0x00000010;
constexpr DWORD PD_USEDEVMODECOPIESANDCOLLATE = 0x00040000;
// Choices the dialog leaves out: the selection, a page range, printing to a file.
constexpr DWORD PD_NOSELECTION = 0x00000004;
constexpr DWORD PD_NOPAGENUMS = 0x00000008;
constexpr DWORD PD_HIDEPRINTTOFILE = 0x00100000;

class CPrintDialog {
public:
    // printSetupOnly is kept for the window library's signature; the dialog
    // always prints. flags: PD_USEDEVMODECOPIESANDCOLLATE leaves copies and
    // collation to the printer.
    CPrintDialog(bool printSetupOnly, DWORD flags, CWindow* parent);

    // The pages the dialog offers (from 1).
    void SetPageRange(int minPage, int maxPage);
    int GetMinPage() const { return minPage; }
    int GetMaxPage() const { return maxPage; }
    // The PDF file the dialog proposes for printing to a file, where the
    // printer names none yet; empty leaves Qt's own proposal. Proposing it
    // does not choose it: a printer chosen in the dialog prints on paper.
    void SetFileName(const QString& pdfPath) { fileName = pdfPath; }
    const QString& GetFileName() const { return fileName; }
    // Runs the dialog over the printer; on OK the printer holds the choices
    // and Flags, FromPage, ToPage, Copies and Collate say them.
    bool DoModal(QPrinter& printer);

    DWORD Flags = 0;
    int FromPage = 0;
    int ToPage = 0;
    int Copies = 1;
    bool Collate = false;

private:
    CWindow* parent;
    int minPage = 1;
    int maxPage = 1;
    QString fileName;
};

// Replaces the dialog (tests): the function stands for the user, sets the
// printer and the dialog's answers and returns whether OK was pressed. It sees
// the printer as Qt's dialog would, the proposed file name included. An empty
// function restores the real dialog.
using PrintDialogRunner = std::function<bool(CPrintDialog& dialog, QPrinter& printer)>;
void SetPrintDialogRunner(PrintDialogRunner runner);

// Where the session's printer comes from: null when there is no printer.
// An empty function restores the system's default printer.
using PrinterFactory = std::function<std::unique_ptr<QPrinter>()>;
void SetPrinterFactory(PrinterFactory factory);
// A new printer as sessions get it (the factory's, else the system's default
// printer); null when there is none.
std::unique_ptr<QPrinter> CreateSessionPrinter();

// A PDF file that several sessions print into one after the other (a series
// of jobs as one file): the first session makes its printer and starts it,
// each later one adds its pages after those before, and End finishes the
// file. Dropped without End, the file is abandoned.
class CSharedPrintOutput {
public:
    explicit CSharedPrintOutput(const QString& pdfPath) : path(pdfPath) {}
    ~CSharedPrintOutput();
    CSharedPrintOutput(const CSharedPrintOutput&) = delete;
    CSharedPrintOutput& operator=(const CSharedPrintOutput&) = delete;

    const QString& GetPath() const { return path; }
    // Finishes the file; a failure raises "ERR_SH_PRINTING_FAILED".
    void End();

private:
    friend class CPrintSession;
    QString path;
    std::shared_ptr<QPrinter> printer;
    std::shared_ptr<QPainter> painter;
};

class CPrintSession {
public:
    CPrintSession();
    virtual ~CPrintSession();
    CPrintSession(const CPrintSession&) = delete;
    CPrintSession& operator=(const CPrintSession&) = delete;

    // The paper and orientation the job starts from (the application's
    // print device mode); before Print.
    void SetDeviceMode(const QPageLayout& layout) { deviceMode = layout; }
    const QPageLayout& GetDeviceMode() const { return deviceMode; }
    // Applied to the printer as soon as it is made, before the dialog: a
    // series of jobs keeps the printer the user chose once for all of them.
    void SetPrinterSetup(std::function<void(QPrinter&)> setup) { printerSetup = std::move(setup); }
    // Prints into a PDF file instead of a printer (Qt's PDF printer, as the
    // dialog's print to file does); there need be no printer at all.
    void SetOutputFile(const QString& pdfPath) { outputFile = pdfPath; }
    // Prints into the shared file (its path stands for SetOutputFile); the
    // session leaves the file open for the next one.
    void SetSharedOutput(std::shared_ptr<CSharedPrintOutput> output) { sharedOutput = std::move(output); }
    // The title a PDF written by the job carries, where it differs from the
    // job's name (a series names each job after its record); empty: the
    // job's name. A printer's job keeps the job's name.
    void SetPdfTitle(const KV::CUnicodeString& title) { pdfTitle = title; }

    // Runs the whole job under the document title: PreparePrinting, then
    // for each page of the chosen range StartPage and, while that answers
    // true, PrintPage; copies the printer cannot make itself are printed
    // again. False when the dialog was cancelled; the errors of the printer
    // and of the owner's drawing pass on (the job is then abandoned).
    bool Print(bool showDialog, const KV::CUnicodeString& title);

    // The number (from 1) of the page being printed.
    int GetCurrentPage() const { return currentPage; }
    // The printer of the job (null before PreparePrinting made it).
    QPrinter* GetPrinter() const { return printer.get(); }

protected:
    // Sets up the dialog and calls DoPreparePrinting; false ends the job.
    virtual bool PreparePrinting(bool showDialog) = 0;
    virtual void BeginPrinting(HDC dc) {}
    // Before each page: false when there is no page of that number.
    virtual bool StartPage(HDC dc) = 0;
    virtual void PrintPage(HDC dc) = 0;
    virtual void EndPrinting(HDC dc) {}

    // Makes the printer from the device mode and, with showDialog, runs the
    // dialog over it (its page range is the pages to print); without the
    // dialog every page of its range is printed. False when cancelled.
    bool DoPreparePrinting(bool showDialog, CPrintDialog& dialog);
    // The next page is printed on the paper of the layout (its page size and
    // orientation; the printer keeps its own margins).
    void ResetDC(HDC dc, const QPageLayout& layout);

private:
    void beginPage(int index);
    void endPage();

    QPageLayout deviceMode;
    std::function<void(QPrinter&)> printerSetup;
    QString outputFile;
    std::shared_ptr<CSharedPrintOutput> sharedOutput;
    KV::CUnicodeString pdfTitle;
    std::shared_ptr<QPrinter> printer;
    std::shared_ptr<QPainter> painter;
    HDC infoDC = nullptr;
    HDC pageDC = nullptr;
    QPageLayout nextLayout;
    int currentPage = 0;
    int fromPage = 1;
    int toPage = 1;
    int copies = 1;
    bool collate = false;
};

} // namespace WEX
