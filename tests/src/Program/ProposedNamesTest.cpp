// The names the running program proposes for a saved form after each export
// beside it: printing to a file (with and without the database) proposes a
// file of its own, never the exported fillable PDF, and then the file the
// form was last printed into; the image export proposes the form's name with
// the image's extension, never the InfoPath export's folder; and the
// exported and the printed PDF's title is the name saving proposes, before
// and after the form was saved. The
// program's own registrations, with the save and folder dialogs answered by
// a double that takes what they propose, as Return would.
#include "ProgramFixture.h"
#include "WidgetTest.h"
#include "../../support/ToolRun.h"

#include "DatabasePrinter/FillDataProfiles.h"
#include "DatabasePrinter/DatabaseReader.h"
#include "Form/Block.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Frame/MainFrame.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraApp.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "kv/FileTools.h"
#include "wex/PrintSession.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QRegularExpression>

namespace proposednamestest {

using KV::CUnicodeString;

constexpr UINT ID_EXPORT_PDF = 40430;
constexpr UINT ID_EXPORT_INFOPATH = 40431;

// The program's dialogs, where every save and folder dialog takes the name
// and folder it was given; what each was given is kept.
class CProposalTaker : public CShellDialogs {
public:
    explicit CProposalTaker(QString formFolder) : formFolder(std::move(formFolder)) {}

    bool RunSaveDialog(bool, const CUnicodeString& proposed, const CUnicodeString&, const CUnicodeString&,
        const CUnicodeString&, CUnicodeString& path, int& kind) override
    {
        saveAs = proposed.ToQString();
        path = CUnicodeString::FromQString(formFolder + u'/' + saveAs);
        kind = 0;
        return true;
    }
    bool RunSavePdfFormDialog(const CUnicodeString& folder, const CUnicodeString& fileName, CPdfExportSettings&,
        CUnicodeString& path) override
    {
        pdf = KV::FileSystem::MergeName(folder.IsEmpty() ? CUnicodeString::FromQString(formFolder) : folder, fileName)
                  .ToQString();
        path = CUnicodeString::FromQString(pdf);
        return true;
    }
    bool RunSaveImageDialog(CVelmoraView&, const CUnicodeString& fileName, int colorType, bool,
        CUnicodeString& path, int& formatId, bool& allPagesInOneFile) override
    {
        image = fileName.ToQString();
        path = KV::FileSystem::MergeName(GetShellSettings()->ImageFiles.SaveImagePath, fileName);
        formatId = GetShellSettings()->ImageFiles.GetSaveFormat(colorType);
        allPagesInOneFile = false;
        return true;
    }
    bool RunFolderDialog(HWND, const CUnicodeString& folder, const CUnicodeString&, CUnicodeString& path) override
    {
        path = folder;
        return true;
    }
    bool RunDistributionResponseDialog(HWND, CPdfFormButtonSettings&) override { return true; }

    QString formFolder;
    QString saveAs;
    QString pdf;
    QString image;
};

// What a reader of the files prints.
QString ReadWith(const QString& program, const QStringList& arguments)
{
    return QString::fromUtf8(testsupport::RunTool(program, arguments).output);
}

QString PdfTitle(const QString& pdf)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Title: *(.*)$"), QRegularExpression::MultilineOption)
            .match(ReadWith(QStringLiteral("pdfinfo"), {pdf}));
    return match.hasMatch() ? match.captured(1) : QString();
}

QByteArray Digest(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

class ProposedNames : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        MessageBoxes().shown.clear();
        // A machine without printers, as the print dialog then offers only a file.
        WEX::SetPrinterFactory([] { return std::unique_ptr<QPrinter>(); });
        WEX::SetPrintDialogRunner([this](WEX::CPrintDialog&, QPrinter& printer) {
            printProposals.append(printer.outputFileName());
            printer.setOutputFormat(QPrinter::PdfFormat);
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
    // The form's page: a title made of characters a file name cannot hold
    // over an entry field, the one column of the database print.
    static IBlock* MakeForm(CVelmoraDoc& doc)
    {
        CFormLayout* page = doc.GetForm().GetPage(0);
        page->SetTitleBlock(nullptr);
        IBlocks* blocks = page->GetBlocks();
        while (blocks->GetCount() > 0) {
            blocks->DeleteAt(blocks->GetCount() - 1);
        }
        const KV::CPoint titleAt(200, 150);
        const KV::CSize titleSize(1400, 120);
        KV::CPtr<IBlock> title = page->CreateBlockAt(BT_StaticText, &titleAt, &titleSize);
        KV::CheckCast<CStaticTextBlock>(title.Ptr())->SetText(u"Order: form/2024");
        const KV::CPoint fieldAt(200, 500);
        const KV::CSize fieldSize(1200, 120);
        KV::CPtr<IBlock> field = page->CreateBlockAt(BT_EntryField, &fieldAt, &fieldSize);
        return field.Ptr();
    }
    // A UTF-16 text source of one column and two records.
    CUnicodeString Source(const CUnicodeString& column) const
    {
        const QString text = column.ToQString() + QStringLiteral("\r\nAnn\r\nBob\r\n");
        QByteArray bytes("\xFF\xFE", 2);
        for (QChar ch : text) {
            bytes.append(static_cast<char>(ch.unicode() & 0xFF));
            bytes.append(static_cast<char>(ch.unicode() >> 8));
        }
        QFile file(Path("people.txt"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return CUnicodeString::FromQString(Path("people.txt"));
    }

    QStringList printProposals;
};

TEST_F(ProposedNames, AfterEachExportPrintAndImageProposeNamesOfTheirOwnAndThePdfTitleIsTheSavedName)
{
    const QString forms = MakeFolder("Forms");
    const QString pdf = forms + QStringLiteral("b1.pdf");
    const QString printed = forms + QStringLiteral("b1-print.pdf");
    RunProgramOnNewForm([&](CVelmoraApp& app) {
        CMainFrame& frame = app.GetMainFrame();
        CVelmoraDoc* doc = app.GetFormDocument();
        ASSERT_NE(doc, nullptr);
        IBlock* field = MakeForm(*doc);
        IShellDialogs* programDialogs = GetShellDialogs();
        CProposalTaker dialogs(QDir(forms).absolutePath());
        RegisterShellDialogs(&dialogs);

        // A form never saved: the PDF's title is the name saving proposes,
        // made of the form's title.
        frame.SendMessageW(WM_COMMAND, MAKEWPARAM(ID_EXPORT_PDF, 0), 0);
        ProcessEvents();
        const QString unsavedTitle = PdfTitle(dialogs.pdf);
        frame.SendMessageW(WM_COMMAND, MAKEWPARAM(ID_FILE_SAVE_AS, 0), 0);
        ProcessEvents();
        EXPECT_EQ(unsavedTitle, QStringLiteral("Order_ form_2024"));
        EXPECT_EQ(dialogs.saveAs, unsavedTitle + QStringLiteral(".vmf"));
        // Saved as the user names it, the form goes by that name.
        ASSERT_TRUE(doc->SaveAsFormFile(CUnicodeString::FromQString(forms + QStringLiteral("b1.vmf"))));
        frame.SendMessageW(WM_COMMAND, MAKEWPARAM(ID_FILE_SAVE_AS, 0), 0);
        ProcessEvents();
        EXPECT_EQ(dialogs.saveAs, QStringLiteral("b1.vmf"));

        const CFillDataProfile profile{DRK_TextFile, Source(field->GetIdText())};
        const struct {
            UINT command;
            const char* name;
        } exports[] = {{ID_EXPORT_PDF, "PDF"}, {ID_EXPORT_INFOPATH, "InfoPath"}, {ID_EXPORT_FORM_IMAGE, "image"}};
        QByteArray exported;
        for (const auto& before : exports) {
            SCOPED_TRACE(before.name);
            frame.SendMessageW(WM_COMMAND, MAKEWPARAM(before.command, 0), 0);
            ProcessEvents();
            if (before.command == ID_EXPORT_PDF) {
                ASSERT_TRUE(QFile::exists(pdf));
                exported = Digest(pdf);
                EXPECT_EQ(PdfTitle(pdf), QStringLiteral("b1")) << "the name saving proposes";
            }
            if (before.command == ID_EXPORT_INFOPATH) {
                ASSERT_TRUE(QFileInfo(forms + QStringLiteral("b1")).isDir());
            }

            // Print to a file, the proposal taken.
            printProposals.clear();
            frame.SendMessageW(WM_COMMAND, MAKEWPARAM(ID_FILE_PRINT, 0), 0);
            ProcessEvents();
            ASSERT_EQ(printProposals.size(), 1);
            EXPECT_EQ(printProposals[0], printed);
            EXPECT_TRUE(ReadWith(QStringLiteral("pdfinfo"), {printed}).contains(QStringLiteral("Pages:")));
            ASSERT_TRUE(QFile::remove(printed));

            // Print from the database to a file per record, the proposal taken.
            printProposals.clear();
            MessageBoxes().answer = IDYES;
            frame.RunDatabasePrint(profile, false);
            ProcessEvents();
            ASSERT_EQ(printProposals.size(), 1);
            EXPECT_EQ(printProposals[0], printed);
            for (const char* record : {"b1-print_1.pdf", "b1-print_2.pdf"}) {
                EXPECT_TRUE(QFile::remove(forms + QString::fromLatin1(record))) << record;
            }
            EXPECT_FALSE(QFile::exists(printed));

            // The fillable PDF stays as it was exported.
            EXPECT_EQ(Digest(pdf), exported);

            // The image export proposes a file, not the InfoPath export's folder.
            dialogs.image.clear();
            frame.SendMessageW(WM_COMMAND, MAKEWPARAM(ID_EXPORT_FORM_IMAGE, 0), 0);
            ProcessEvents();
            EXPECT_EQ(dialogs.image, QStringLiteral("b1.tif"));
            EXPECT_FALSE(QFileInfo(forms + dialogs.image).isDir());
            EXPECT_TRUE(QFile::remove(forms + QStringLiteral("b1.tif"))) << "one page, one file";
        }
        RegisterShellDialogs(programDialogs);
    });
}

// Print and Print from Database propose the file the form was last printed
// into, whichever of them wrote it, and a new form a name of its own again;
// every printed PDF is titled as the form, as the exports title theirs, not
// after the window's title with the file's extension and the record's number.
TEST_F(ProposedNames, PrintingProposesTheFileLastPrintedAndTitlesItsPdfAsTheForm)
{
    const QString forms = MakeFolder("Forms");
    const QString chosen = forms + QStringLiteral("chosen.pdf");
    RunProgramOnNewForm([&](CVelmoraApp& app) {
        CMainFrame& frame = app.GetMainFrame();
        CVelmoraDoc* doc = app.GetFormDocument();
        ASSERT_NE(doc, nullptr);
        IBlock* field = MakeForm(*doc);
        ASSERT_TRUE(doc->SaveAsFormFile(CUnicodeString::FromQString(forms + QStringLiteral("b2.vmf"))));
        const CFillDataProfile profile{DRK_TextFile, Source(field->GetIdText())};
        // The user types a file of their own at the first print, then takes
        // what is proposed.
        QString typed = chosen;
        WEX::SetPrintDialogRunner([&](WEX::CPrintDialog&, QPrinter& printer) {
            printProposals.append(printer.outputFileName());
            printer.setOutputFormat(QPrinter::PdfFormat);
            if (!typed.isEmpty()) {
                printer.setOutputFileName(typed);
            }
            return true;
        });
        frame.SendMessageW(WM_COMMAND, MAKEWPARAM(ID_FILE_PRINT, 0), 0);
        ProcessEvents();
        EXPECT_EQ(printProposals, QStringList{forms + QStringLiteral("b2-print.pdf")});
        EXPECT_EQ(PdfTitle(chosen), QStringLiteral("b2"));
        typed.clear();

        // All records into the one file Print wrote.
        printProposals.clear();
        MessageBoxes().answer = IDNO;
        frame.RunDatabasePrint(profile, false);
        ProcessEvents();
        EXPECT_EQ(printProposals, QStringList{chosen});
        EXPECT_TRUE(ReadWith(QStringLiteral("pdfinfo"), {chosen}).contains(QRegularExpression("Pages: *2\n")));
        EXPECT_EQ(PdfTitle(chosen), QStringLiteral("b2"));
        // A file per record, each titled as the form.
        printProposals.clear();
        MessageBoxes().answer = IDYES;
        frame.RunDatabasePrint(profile, false);
        ProcessEvents();
        EXPECT_EQ(printProposals, QStringList{chosen});
        for (const char* record : {"chosen_1.pdf", "chosen_2.pdf"}) {
            EXPECT_EQ(PdfTitle(forms + QString::fromLatin1(record)), QStringLiteral("b2")) << record;
        }
        // Print proposes the file again.
        printProposals.clear();
        frame.SendMessageW(WM_COMMAND, MAKEWPARAM(ID_FILE_PRINT, 0), 0);
        ProcessEvents();
        EXPECT_EQ(printProposals, QStringList{chosen});

        // Another form starts with a name of its own.
        doc->CloseForm();
        doc->NewForm();
        ProcessEvents();
        printProposals.clear();
        frame.SendMessageW(WM_COMMAND, MAKEWPARAM(ID_FILE_PRINT, 0), 0);
        ProcessEvents();
        ASSERT_EQ(printProposals.size(), 1);
        EXPECT_NE(printProposals[0], chosen);
        EXPECT_TRUE(printProposals[0].endsWith(QStringLiteral("-print.pdf"))) << printProposals[0].toStdString();
    });
}

// The file a saved form was last printed into is proposed for it again
// after the program started anew, by Print and by Print from Database;
// another form still gets a name of its own.
TEST_F(ProposedNames, AfterARestartPrintingProposesTheFileTheFormWasLastPrintedInto)
{
    const QString forms = MakeFolder("Forms");
    const QString chosen = forms + QStringLiteral("chosen.pdf");
    const QString saved = forms + QStringLiteral("b3.vmf");
    CFillDataProfile profile;
    RunProgramOnNewForm([&](CVelmoraApp& app) {
        CVelmoraDoc* doc = app.GetFormDocument();
        ASSERT_NE(doc, nullptr);
        profile = CFillDataProfile{DRK_TextFile, Source(MakeForm(*doc)->GetIdText())};
        ASSERT_TRUE(doc->SaveAsFormFile(CUnicodeString::FromQString(saved)));
        WEX::SetPrintDialogRunner([&](WEX::CPrintDialog&, QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(chosen);
            return true;
        });
        app.GetMainFrame().SendMessageW(WM_COMMAND, MAKEWPARAM(ID_FILE_PRINT, 0), 0);
        ProcessEvents();
        EXPECT_TRUE(QFile::exists(chosen));
    });
    WEX::SetPrintDialogRunner([this](WEX::CPrintDialog&, QPrinter& printer) {
        printProposals.append(printer.outputFileName());
        printer.setOutputFormat(QPrinter::PdfFormat);
        return true;
    });
    RunProgramOnNewForm([&](CVelmoraApp& app) {
        CMainFrame& frame = app.GetMainFrame();
        ASSERT_TRUE(app.OpenDocumentFile(CUnicodeString::FromQString(saved)));
        ProcessEvents();
        frame.SendMessageW(WM_COMMAND, MAKEWPARAM(ID_FILE_PRINT, 0), 0);
        ProcessEvents();
        EXPECT_EQ(printProposals, QStringList{chosen}) << "Print";
        printProposals.clear();
        MessageBoxes().answer = IDNO;
        frame.RunDatabasePrint(profile, false);
        ProcessEvents();
        EXPECT_EQ(printProposals, QStringList{chosen}) << "Print from Database";

        // Another form starts with a name of its own.
        CVelmoraDoc* doc = app.GetFormDocument();
        doc->CloseForm();
        doc->NewForm();
        ProcessEvents();
        printProposals.clear();
        frame.SendMessageW(WM_COMMAND, MAKEWPARAM(ID_FILE_PRINT, 0), 0);
        ProcessEvents();
        ASSERT_EQ(printProposals.size(), 1);
        EXPECT_NE(printProposals[0], chosen);
    });
}

} // namespace proposednamestest
