// The print session over QPrinter: the order of pages and copies the session
// asks its owner for, the end of the job at the first page the owner refuses,
// and the printable part's offset on the page's device context; the file the
// print dialog proposes for printing to a file.
#include "wex/PrintSession.h"
#include "win/WinGdi.h"

#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// An owner of three pages that records what it is asked to print.
class CRecordingJob : public WEX::CPrintSession {
public:
    // The range is always 1 to 3, whatever `pages` says, so a test can offer more pages than the
    // owner accepts.
    bool PreparePrinting(bool showDialog) override
    {
        WEX::CPrintDialog dialog(false, WEX::PD_USEDEVMODECOPIESANDCOLLATE, nullptr);
        dialog.SetPageRange(1, 3);
        return DoPreparePrinting(showDialog, dialog);
    }
    // Asked before a page is printed; the first false ends the job.
    bool StartPage(HDC) override { return GetCurrentPage() <= pages; }
    // Keeps the page number and the left edge of the printable part, in dots, for the checks after
    // the job.
    void PrintPage(HDC dc) override
    {
        printed.push_back(GetCurrentPage());
        offsets.push_back(GetDeviceCaps(dc, PHYSICALOFFSETX));
    }
    int pages = 3;
    std::vector<int> printed;
    std::vector<int> offsets;
};

class PrintSession : public testing::Test {
protected:
    void SetUp() override
    {
        // The session gets its printers from this factory, so each job writes a PDF into the
        // temporary folder and needs no real printer.
        WEX::SetPrinterFactory([this] {
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(folder.filePath(QStringLiteral("job.pdf")));
            printer->setResolution(100);
            QPageLayout layout = printer->pageLayout();
            // The units come first, because the margin numbers are read in the layout's current
            // units. The minimum comes before the margins, since QPageLayout can refuse margins
            // below it.
            layout.setUnits(QPageLayout::Inch);
            layout.setMinimumMargins(QMarginsF(0.5, 0.5, 0.5, 0.5));
            layout.setMargins(QMarginsF(0.5, 0.5, 0.5, 0.5));
            // pageLayout() returns a copy, so the changes count only once it is set back.
            printer->setPageLayout(layout);
            return printer;
        });
    }
    void TearDown() override
    {
        // The factory holds a pointer to this fixture and both hooks outlive the test, so they are
        // removed before the fixture goes.
        WEX::SetPrinterFactory(nullptr);
        WEX::SetPrintDialogRunner(nullptr);
    }
    QTemporaryDir folder;
};

TEST_F(PrintSession, CopiesTheDeviceCannotMakeArePrintedAgainInTheChosenOrder)
{
    struct Case {
        const char* name;
        bool collate;
        // Pages 2 to 3 in two copies: collated gives 2, 3, 2, 3; otherwise each page is repeated
        // before the next.
        std::vector<int> order;
    } cases[] = {
        {"collated: the range again", true, {2, 3, 2, 3}},
        {"not collated: each page again", false, {2, 2, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stands in for the user at the print dialog: it sets the range, the copies and the order
        // on the printer, and returns true for OK.
        WEX::SetPrintDialogRunner([&c](WEX::CPrintDialog& dialog, QPrinter& printer) {
            // The upper bound that PreparePrinting set with SetPageRange.
            EXPECT_EQ(dialog.GetMaxPage(), 3);
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(2, 3);
            printer.setCopyCount(2);
            printer.setCollateCopies(c.collate);
            return true;
        });
        CRecordingJob job;
        EXPECT_TRUE(job.Print(true, u"title"));
        // Whether the device repeats pages is up to Qt's print engine, so both outcomes are
        // covered: either the session asks for each page once, or it makes the copies itself.
        if (job.GetPrinter()->supportsMultipleCopies()) {
            EXPECT_EQ(job.printed, (std::vector<int>{2, 3})) << "the printer makes the copies";
        } else {
            EXPECT_EQ(job.printed, c.order);
        }
        // 0.5 inch times 100 dots per inch is 50.
        EXPECT_EQ(job.offsets.front(), 50) << "half an inch at 100 dots per inch";
    }
}

TEST_F(PrintSession, TheJobEndsAtThePageTheOwnerRefusesAndACancelledDialogPrintsNothing)
{
    CRecordingJob job;
    // The range still runs to 3, so page 3 is offered and refused. The job counts as a success
    // with two pages printed.
    job.pages = 2;
    EXPECT_TRUE(job.Print(false, u"title"));
    EXPECT_EQ(job.printed, (std::vector<int>{1, 2}));

    // Returning false is how the runner reports a cancelled dialog.
    WEX::SetPrintDialogRunner([](WEX::CPrintDialog&, QPrinter&) { return false; });
    CRecordingJob cancelled;
    EXPECT_FALSE(cancelled.Print(true, u"title"));
    EXPECT_TRUE(cancelled.printed.empty());
}

TEST_F(PrintSession, TheDialogProposesItsFileWhereThePrinterNamesNoneAndKeepsItOnlyForAFile)
{
    const QString proposal = folder.filePath(QStringLiteral("form-print.pdf"));
    const QString typed = folder.filePath(QStringLiteral("typed.pdf"));
    const QString named = folder.filePath(QStringLiteral("named.pdf"));
    struct Case {
        const char* name;
        QString printerFile; // the printer's file before the dialog
        bool accept;
        QString answer; // typed by the user; empty keeps what is shown
        QString shown; // the file the dialog shows
        QString after; // the printer's file afterwards
    } cases[] = {
        {"the proposal, accepted", QString(), true, QString(), proposal, proposal},
        {"another name typed", QString(), true, typed, proposal, typed},
        {"cancelled: nothing stays", QString(), false, QString(), proposal, QString()},
        {"a printer's own file wins", named, true, QString(), named, named},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString shown;
        // Notes the file name on show before anything is typed, then answers as the case says.
        WEX::SetPrintDialogRunner([&](WEX::CPrintDialog&, QPrinter& printer) {
            shown = printer.outputFileName();
            EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
            if (!c.answer.isEmpty()) {
                printer.setOutputFileName(c.answer);
            }
            return c.accept;
        });
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // With no name set here the dialog has to fall back on its proposal.
        if (!c.printerFile.isEmpty()) {
            printer.setOutputFileName(c.printerFile);
        }
        WEX::CPrintDialog dialog(false, 0, nullptr);
        dialog.SetFileName(proposal);
        EXPECT_EQ(dialog.DoModal(printer), c.accept);
        EXPECT_EQ(shown, c.shown);
        // In the cancelled case the proposal was shown, yet the printer must be back to having no
        // file.
        EXPECT_EQ(printer.outputFileName(), c.after);
        // QPrinter::setOutputFileName can change the output format according to the name it gets,
        // so putting the name back must not lose the PDF format.
        EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    }
}

} // namespace
