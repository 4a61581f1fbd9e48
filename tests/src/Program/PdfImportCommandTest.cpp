// File > Import from PDF (40441) in the started program: the open dialog's
// format and caption, a refused save that stops the command, a failed import
// that leaves the new form as the new-form settings made it (without a title
// of its own) with the window drawing again, and an imported page that takes
// no title the PDF page does not show.
#include "../Import/HandWrittenPdf.h"
#include "FileDialogDriver.h"
#include "ProgramFixture.h"
#include "WidgetTest.h"

#include "Form/Block.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Frame/ContainerView.h"
#include "Frame/MainFrame.h"
#include "Frame/SettingsNewForm.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Shared/UndoStack/UndoInterfaces.h"
#include "kv/Errors.h"
#include "win/WinQtWindows.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr UINT ID_IMPORT_PDF = 40441;

class PdfImportCommand : public ProgramFixture {
protected:
    void RunProgram(const std::function<void(CVelmoraApp&)>& body) { RunProgramOnNewForm(body); }
    static int BlockCount(CVelmoraDoc& doc) { return doc.GetForm().GetPage(0)->GetBlocks()->GetCount(); }
    static void AddFrame(CVelmoraDoc& doc)
    {
        const KV::CPoint at(300, 300);
        const KV::CSize size(600, 400);
        doc.GetForm().GetPage(0)->CreateBlockAt(7, &at, &size);
    }
    // The number of blocks a new form from the default new-form settings
    // has, without a title of its own, as the import makes it.
    static int NewFormBlockCount(CVelmoraDoc& doc)
    {
        doc.CloseForm();
        doc.NewForm();
        CNewFormSettings settings;
        settings.Reset();
        settings.HasTitle = false;
        doc.CreateFromNewFormSettings(settings);
        doc.ResetUndo();
        return BlockCount(doc);
    }
    // A Letter page with a stroked box and a text, written with its cross
    // references so that no tool is needed.
    QString DrawnPdf()
    {
        const std::string content = "1 w 100 600 200 100 re S BT /F1 12 Tf 100 450 Td (Name:) Tj ET";
        const std::string pdf = HandWrittenPdf::HelveticaPage(content);
        const QString path = Path("drawn.pdf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdf.data(), static_cast<qint64>(pdf.size()));
        return path;
    }
    QString NotPdf()
    {
        const QString path = Path("notes.pdf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("These are notes, not a PDF file.\n");
        return path;
    }
};

} // namespace

TEST_F(PdfImportCommand, ARefusedSaveDoesNothing)
{
    RunProgram([&](CVelmoraApp& app) {
        CVelmoraDoc& doc = *app.GetFormDocument();
        AddFrame(doc);
        const int blocks = BlockCount(doc);
        ASSERT_TRUE(doc.IsModified());
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDCANCEL;
        app.GetMainFrame().ImportPdfFile(KV::CUnicodeString::FromQString(NotPdf()));
        MessageBoxes().answer = IDOK;
        EXPECT_EQ(MessageBoxes().shown.size(), 1u) << "the question to save";
        ASSERT_TRUE(doc.IsFormOpen());
        EXPECT_EQ(BlockCount(doc), blocks) << "the form stays as it was";
        EXPECT_TRUE(doc.IsModified());
    });
}

TEST_F(PdfImportCommand, AFailedImportLeavesTheNewFormAsTheSettingsMadeItAndTheWindowDrawing)
{
    RunProgram([&](CVelmoraApp& app) {
        CVelmoraDoc& doc = *app.GetFormDocument();
        const int newFormBlocks = NewFormBlockCount(doc);
        AddFrame(doc);
        doc.ResetUndo();
        CMainFrame& frame = app.GetMainFrame();
        std::string error;
        try {
            frame.ImportPdfFile(KV::CUnicodeString::FromQString(NotPdf()));
        } catch (const KV::CCheckException& e) {
            error = e.Error().Identifier();
        }
        EXPECT_FALSE(error.empty()) << "a checked error goes to the command's caller";
        ASSERT_TRUE(doc.IsFormOpen());
        EXPECT_EQ(doc.GetForm().GetPageCount(), 1);
        EXPECT_EQ(BlockCount(doc), newFormBlocks) << "a new form, without the frame of the old one";
        EXPECT_FALSE(doc.GetForm().GetUndoStack()->CanUndo());
        CContainerView* container = frame.GetView()->GetContainer();
        ASSERT_NE(container, nullptr);
        EXPECT_TRUE(WinQt::WidgetOf(container->GetSafeHwnd())->updatesEnabled()) << "the window draws again";
    });
}

TEST_F(PdfImportCommand, APdfFileBecomesTheNewFormsPageInOneUndoStep)
{
    RunProgram([&](CVelmoraApp& app) {
        CVelmoraDoc& doc = *app.GetFormDocument();
        const int newFormBlocks = NewFormBlockCount(doc);
        app.GetMainFrame().ImportPdfFile(KV::CUnicodeString::FromQString(DrawnPdf()));
        ASSERT_TRUE(doc.IsFormOpen());
        CFormLayout* page = doc.GetForm().GetPage(0);
        EXPECT_EQ(page->GetSize(), KV::CSize(2550, 3300)) << "the PDF's Letter page";
        EXPECT_EQ(BlockCount(doc), newFormBlocks + 2) << "the box and the text";
        EXPECT_EQ(page->GetTitleBlock(), nullptr) << "no title the PDF page does not show";
        int frames = 0;
        int texts = 0;
        for (int i = 0; i < page->GetBlocks()->GetCount(); ++i) {
            const int kind = page->GetBlocks()->GetAt(i)->GetBlockType();
            frames += kind == 7 ? 1 : 0;
            texts += kind == 1 ? 1 : 0;
        }
        EXPECT_EQ(frames, 1);
        EXPECT_GE(texts, 1);
        EXPECT_EQ(doc.GetCurrentPageIndex(), 0);
        IUndoStack* stack = doc.GetForm().GetUndoStack();
        ASSERT_TRUE(stack->CanUndo());
        stack->Undo();
        EXPECT_EQ(BlockCount(doc), newFormBlocks);
        EXPECT_FALSE(stack->CanUndo()) << "the import was one step";
    });
}

TEST_F(PdfImportCommand, TheOpenDialogOffersPdfFormsAndItsCancelEndsTheCommand)
{
    RunProgram([&](CVelmoraApp& app) {
        CVelmoraDoc& doc = *app.GetFormDocument();
        AddFrame(doc);
        const int blocks = BlockCount(doc);
        QString title;
        QStringList types;
        filedialogtest::OnNextFileDialog([&](QFileDialog* dialog) {
            title = dialog->windowTitle();
            types = filedialogtest::TypeList(dialog);
            filedialogtest::Cancel(dialog);
        });
        app.GetMainFrame().SendMessageW(WM_COMMAND, MAKEWPARAM(ID_IMPORT_PDF, 0), 0);
        ProcessEvents();
        EXPECT_EQ(title.toStdString(), KV::MessageText("MSG_VM_IMPORT_FROM_PDF_CAPTION").ToUtf8());
        ASSERT_EQ(types.size(), 1);
        EXPECT_TRUE(types[0].startsWith(QStringLiteral("PDF form"))) << types[0].toStdString();
        EXPECT_EQ(BlockCount(doc), blocks);
        EXPECT_TRUE(doc.IsModified());
    });
}

// The open dialog starts in the documents folder (not the templates' folder
// another dialog left) until a PDF was imported, then in the folder the last
// one came from, also after a restart.
TEST_F(PdfImportCommand, TheOpenDialogStartsWhereTheLastPdfCameFromElseInTheDocumentsFolder)
{
    const QString scans = QDir(MakeFolder("Scans")).absolutePath();
    // A name the documents folder does not hold, so that nothing there can
    // pass for the file typed.
    const QString pdf = scans + QStringLiteral("/scanned.pdf");
    ASSERT_TRUE(QFile::copy(DrawnPdf(), pdf));
    QString first;
    RunProgram([&](CVelmoraApp& app) {
        filedialogtest::OnNextFileDialog([&](QFileDialog* dialog) {
            first = filedialogtest::Folder(dialog);
            filedialogtest::TypeAndAccept(dialog, pdf);
        });
        app.GetMainFrame().SendMessageW(WM_COMMAND, MAKEWPARAM(ID_IMPORT_PDF, 0), 0);
        ProcessEvents();
        EXPECT_EQ(app.GetFormDocument()->GetForm().GetPage(0)->GetSize(), KV::CSize(2550, 3300))
            << "the PDF's Letter page was imported";
        app.GetFormDocument()->ResetUndo();
    });
    EXPECT_EQ(first, QDir(GetDocumentsFolder().ToQString()).absolutePath());
    // A program started anew reads the folder from the settings file.
    EXPECT_TRUE(SettingsFile().contains("ImportPdfPath=" + QFile::encodeName(scans))) << SettingsFile().toStdString();
    QString next;
    RunProgram([&](CVelmoraApp& app) {
        filedialogtest::OnNextFileDialog([&](QFileDialog* dialog) {
            next = filedialogtest::Folder(dialog);
            filedialogtest::Cancel(dialog);
        });
        app.GetMainFrame().SendMessageW(WM_COMMAND, MAKEWPARAM(ID_IMPORT_PDF, 0), 0);
        ProcessEvents();
    });
    EXPECT_EQ(next, scans);
}
