// Print from Database in the started program, with a data file whose header
// still names a field the form no longer has: that column is named once
// before anything prints, and the user prints without its values or stops;
// the direct run, which has no one to ask, says so and prints. The
// program's own registrations, with the printer standing in as a PDF file
// per copy.
#include "ProgramFixture.h"
#include "WidgetTest.h"

#include "DatabasePrinter/DatabaseReader.h"
#include "DatabasePrinter/FillDataProfiles.h"
#include "Form/Block.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Frame/MainFrame.h"
#include "Frame/RegisteredMessages.h"
#include "Frame/VelmoraDoc.h"
#include "wex/PrintSession.h"

#include <QFile>
#include <QPrinter>

namespace databaseprintwiringtest {

using KV::CUnicodeString;

class DatabasePrintWiring : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        MessageBoxes().shown.clear();
        // A printer that writes each copy into a PDF file of its own.
        WEX::SetPrinterFactory([this] {
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(Path(("copy" + std::to_string(++made) + ".pdf").c_str()));
            return printer;
        });
        WEX::SetPrintDialogRunner([this](WEX::CPrintDialog&, QPrinter&) {
            ++dialogs;
            return true;
        });
    }
    void TearDown() override
    {
        WEX::SetPrintDialogRunner(nullptr);
        WEX::SetPrinterFactory(nullptr);
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDOK;
        ProgramFixture::TearDown();
    }
    // The form's one page: an entry field, the one column that matches.
    static IBlock* MakeForm(CVelmoraDoc& doc)
    {
        CFormLayout* page = doc.GetForm().GetPage(0);
        page->SetTitleBlock(nullptr);
        IBlocks* blocks = page->GetBlocks();
        while (blocks->GetCount() > 0) {
            blocks->DeleteAt(blocks->GetCount() - 1);
        }
        const KV::CPoint at(200, 500);
        const KV::CSize size(1200, 120);
        return page->CreateBlockAt(BT_EntryField, &at, &size).Ptr();
    }
    // A UTF-8 text source: the matching column, an old field's column twice
    // and an unnamed one, two records.
    CUnicodeString Source(const CUnicodeString& matching) const
    {
        QFile file(Path("people.txt"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write((matching.ToQString() + QStringLiteral(";Field1;Field1;\r\nAnn;a;b;\r\nBob;c;d;\r\n")).toUtf8());
        return CUnicodeString::FromQString(Path("people.txt"));
    }
    // The texts of the message boxes shown since the last call.
    static std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        for (const CShownMessageBox& box : MessageBoxes().shown) {
            texts.push_back(box.text.ToUtf8());
        }
        MessageBoxes().shown.clear();
        return texts;
    }
    static std::string Unmatched()
    {
        return KV::SubstParam(KV::MessageText("MSG_VM_DATABASE_PRINT_COLUMN_NAMES_NO_FIELD"), u"Field1").ToUtf8();
    }

    int made = 0;
    int dialogs = 0;
};

TEST_F(DatabasePrintWiring, AColumnThatNamesNoFieldIsNamedOnceBeforePrintingAndTheUserMayStop)
{
    RunProgramOnNewForm([&](CVelmoraApp& app) {
        CMainFrame& frame = app.GetMainFrame();
        CVelmoraDoc* doc = app.GetFormDocument();
        ASSERT_NE(doc, nullptr);
        IBlock* field = MakeForm(*doc);
        const CFillDataProfile profile{DRK_TextFile, Source(field->GetIdText())};
        const std::string question =
            Unmatched() + "\n" + KV::MessageText("MSG_VM_DATABASE_PRINT_WITHOUT_COLUMNS").ToUtf8();

        // Cancel: nothing prints, not even the print dialog comes.
        MessageBoxes().answer = IDCANCEL;
        frame.RunDatabasePrint(profile, false);
        ProcessEvents();
        ASSERT_EQ(MessageBoxes().shown.size(), 1U);
        EXPECT_EQ(MessageBoxes().shown[0].type & 0x0FU, static_cast<UINT>(MB_OKCANCEL));
        EXPECT_EQ(Shown(), std::vector<std::string>{question});
        EXPECT_EQ(dialogs, 0);
        EXPECT_EQ(made, 0) << "no printer was made";

        // OK: both records print.
        MessageBoxes().answer = IDOK;
        frame.RunDatabasePrint(profile, false);
        ProcessEvents();
        EXPECT_EQ(Shown(), std::vector<std::string>{question});
        EXPECT_EQ(dialogs, 1);
        // The dialog's printer, then one per record.
        EXPECT_EQ(made, 3);
        for (const char* copy : {"copy2.pdf", "copy3.pdf"}) {
            EXPECT_TRUE(QFile::exists(Path(copy))) << copy;
        }

        // The direct run asks nothing: it names the column and prints.
        const CUnicodeString direct = FormatFillDataProfile(profile);
        frame.SendMessageW(WM_PrintDatabaseDirect, reinterpret_cast<WPARAM>(direct.Ptr()), 0);
        ProcessEvents();
        EXPECT_EQ(Shown(), std::vector<std::string>{Unmatched()});
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(made, 5);
        EXPECT_TRUE(QFile::exists(Path("copy5.pdf")));
    });
}

} // namespace databaseprintwiringtest
