// The file dialogs as the running program offers them: the application
// started from the program's own registrations, its commands sent as the menus
// send them, and the real dialogs driven offscreen by typing a name and
// accepting. File > Open, the first save of a new form and reopening it, Save As
// a form template, closing with changes, the picture tool, and the dialogs'
// folder without a documents folder.
#include "FileDialogDriver.h"
#include "ProgramFixture.h"

#include "Dialogs/StartFrame/FormWizard.h"
#include "Form/Block.h"
#include "Form/ShellLayout.h"
#include "Frame/MainFrame.h"
#include "Frame/SettingsShell.h"
#include "Frame/ShellDocument.h"
#include "Frame/VelmoraApp.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Program/ProgramServices.h"
#include "kv/Errors.h"
#include "kv/Helpers.h"
#include "kv/Setup.h"
#include "win/WinQtWindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <functional>

using KV::CUnicodeString;
using namespace filedialogtest;

namespace {

// File > Export as Adobe Illustrator File, as its menu item gives it.
constexpr UINT ID_EXPORT_ILLUSTRATOR = 40448;

// Runs each test body inside a freshly constructed application. RunApp registers the body as the
// start window runner, starts the main loop and quits once the body returns. File dialogs are
// modal, so a test queues its handler with OnNextFileDialog before it sends the command that opens
// the dialog. Message boxes are answered from the shared MessageBoxes() record, which also keeps
// what was shown, so the answer has to be set before the step that asks. Values needed after the
// run are captured into locals declared outside the body.
class FileDialogsWiring : public SettingsFixture {
protected:
    // Runs once before the first test of the suite, so the program's registrations are in place by
    // the time a test constructs an application.
    static void SetUpTestSuite() { EnsureProgramServices(); }
    void SetUp() override
    {
        SettingsFixture::SetUp();
        MakeFolder("Documents");
        // The record of message boxes outlives a test, so it is emptied here and the answer put
        // back to OK. A test that needs Yes, No or Cancel sets it itself.
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDOK;
    }
    void TearDown() override
    {
        // The runner left by RunApp refers to a body that no longer exists by now, so an empty one
        // replaces it before the base fixture tears down.
        RegisterStartWindowRunner({});
        SettingsFixture::TearDown();
    }
    // Runs the body in the started application, then quits.
    void RunApp(const std::function<void(CVelmoraApp&)>& body)
    {
        // The body is captured by reference, which holds because WexMain returns before RunApp
        // does. A failed ASSERT inside the body leaves only the body, so the quit below still runs
        // and the main loop ends; the test then goes on after RunApp.
        RegisterStartWindowRunner([&body](CVelmoraApp& app) {
            body(app);
            WEX::WexQuitApp(0);
        });
        CVelmoraApp app;
        // The argument array stays in this scope for the whole run. A count of 1 passes just the
        // program's name, so the start has no file argument.
        char name[] = "velmora";
        char* argv[] = {name};
        app.SetArguments(1, argv);
        WEX::WexMain(GetApplicationRegistryKey(), GetApplicationRegistryKey());
    }
    static void Command(CVelmoraApp& app, UINT id)
    {
        // A high word of 0 and a null lParam mark the command as coming from a menu. SendMessageW
        // returns only after the command has been handled, including a modal dialog it opens, so
        // results can be checked on the next line.
        app.GetMainFrame().SendMessageW(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    }
    static int BlockCount(CVelmoraDoc* document)
    {
        // Counts the first page alone, so pages added by a test do not change the number.
        return document->GetForm().GetPage(0)->GetBlocks()->GetCount();
    }
    // The kinds of the first page's blocks, in order.
    static std::vector<int> BlockKinds(CVelmoraDoc* document)
    {
        // The order of the kinds is kept, so comparing two such lists also notices blocks that
        // came back in a different order.
        std::vector<int> kinds;
        for (int i = 0; i < BlockCount(document); ++i) {
            kinds.push_back(document->GetForm().GetPage(0)->GetBlocks()->GetAt(i)->GetBlockType());
        }
        return kinds;
    }
};

TEST_F(FileDialogsWiring, AFirstSaveAsksANameAndFileOpenBringsTheSameFormBack)
{
    // SetUp has already made this folder; the call is here for its path. The path ends in a
    // separator, which is why file names are appended to it directly.
    const QString documents = MakeFolder("Documents");
    std::vector<int> kinds;
    RunApp([&](CVelmoraApp& app) {
        CVelmoraDoc* document = app.GetFormDocument();
        ASSERT_NE(document, nullptr);
        app.OnNewForm(ID_NEW_DEFAULT_FORM);
        ASSERT_TRUE(document->IsFormOpen());
        // The empty path is what turns the later Save command into a first save that asks for a
        // name.
        ASSERT_TRUE(document->GetPath().IsEmpty());
        kinds = BlockKinds(document);
        ASSERT_FALSE(kinds.empty());
        // Save is offered once there is something to save.
        document->AddPages(1);
        // Brings the modified state up to date with the page just added, before it is checked and
        // before Save is sent.
        document->UpdateModified();
        ASSERT_TRUE(document->IsModified());
        QString proposed;
        // Queued before the command because Command does not return while the dialog is open. The
        // proposed name is read first, since typing replaces it.
        OnNextFileDialog([&](QFileDialog* dialog) {
            proposed = NameBox(dialog)->text();
            // The name is typed without a suffix, so the checks below also show that the dialog
            // completes "Survey" to "Survey.vmf".
            TypeAndAccept(dialog, documents + "Survey");
        });
        Command(app, ID_FILE_SAVE);
        EXPECT_TRUE(proposed.endsWith(QStringLiteral(".vmf"))) << proposed.toStdString();
        EXPECT_TRUE(QFile::exists(documents + "Survey.vmf"));
        EXPECT_EQ(document->GetPath().ToQString(), documents + "Survey.vmf");

        // Replaces the saved form with an unnamed one, so the path and blocks found after File >
        // Open can only come from the file.
        app.OnNewForm(ID_NEW_EMPTY_FORM);
        ASSERT_TRUE(document->GetPath().IsEmpty());
        QString folder;
        OnNextFileDialog([&](QFileDialog* dialog) {
            // Read before the full path is typed, so it is the folder the dialog opened with and
            // not one the typed path led to.
            folder = Folder(dialog);
            TypeAndAccept(dialog, documents + "Survey.vmf");
        });
        Command(app, ID_FILE_OPEN);
        EXPECT_EQ(document->GetPath().ToQString(), documents + "Survey.vmf");
        // The kinds were noted before the second page was added. They still compare equal because
        // both lists describe the first page only.
        EXPECT_EQ(BlockKinds(document), kinds);
        // absolutePath drops the trailing separator that the documents path carries, so the two
        // strings can be equal.
        EXPECT_EQ(folder, QDir(documents).absolutePath()) << "the shell's folder of forms";
    });
}

// The page image export over the files of an earlier one: the program's save
// dialog names the page file the export would replace, and No leaves it as it
// was.
TEST_F(FileDialogsWiring, ThePageImageExportAsksBeforeReplacingAnEarlierExportsPageFile)
{
    const QString pictures = MakeFolder("Pictures");
    // With two pages and the typed name form.tif, the export writes form_page1.tif and
    // form_page2.tif. Only the second exists beforehand, so a check of the typed name alone would
    // find nothing to ask about.
    const QString earlier = pictures + "form_page2.tif";
    {
        // The inner scope closes the file, so its bytes are written and the handle is released
        // before the program looks at it.
        QFile file(earlier);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the earlier export");
    }
    MessageBoxes().answer = IDNO;
    bool stayed = false;
    RunApp([&](CVelmoraApp& app) {
        CVelmoraDoc* document = app.GetFormDocument();
        ASSERT_NE(document, nullptr);
        app.OnNewForm(ID_NEW_EMPTY_FORM);
        ASSERT_TRUE(document->IsFormOpen());
        document->AddPages(1);
        // The page count decides which numbered files the export touches, so it is checked before
        // the dialog is driven.
        ASSERT_EQ(document->GetForm().GetPageCount(), 2);
        GetShellSettings()->ImageFiles.SaveImagePath = CUnicodeString::FromQString(pictures);
        OnNextFileDialog([&](QFileDialog* dialog) {
            const QStringList types = TypeList(dialog);
            int tiff = -1;
            // Finds the type by its pattern and not by a fixed position. The loop stops at the
            // first match, and -1 remains when no type offers *.tif.
            for (int i = 0; i < types.size() && tiff < 0; ++i) {
                tiff = types[i].contains(QStringLiteral("*.tif")) ? i : -1;
            }
            EXPECT_GE(tiff, 0) << types.join(u'|').toStdString();
            ChooseType(dialog, tiff);
            TypeAndAccept(dialog, pictures + "form.tif");
            // Gives an accepted dialog time to close before its visibility is read. After No it
            // has to be visible still, and Cancel is then what lets the command return.
            ProcessEvents(50);
            stayed = dialog->isVisible();
            Cancel(dialog);
        });
        Command(app, ID_EXPORT_FORM_IMAGE);
        document->ResetUndo();
    });
    EXPECT_TRUE(stayed) << "No keeps the dialog";
    std::vector<std::string> shown;
    for (const auto& box : MessageBoxes().shown) {
        shown.push_back(box.text.ToUtf8());
    }
    // The record covers the whole run, so a count of one means that neither the export nor
    // quitting showed a second box.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(earlier.toStdString()), std::string::npos) << shown[0];
    QFile file(earlier);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the earlier export"));
    // The first page had no earlier file in its way, so its absence shows that No stopped the
    // export before a page was written.
    EXPECT_FALSE(QFile::exists(pictures + "form_page1.tif"));
}

TEST_F(FileDialogsWiring, SaveAsAFormTemplateWritesIntoTheTemplatesFolder)
{
    RunApp([&](CVelmoraApp& app) {
        CVelmoraDoc* document = app.GetFormDocument();
        ASSERT_NE(document, nullptr);
        app.OnNewForm(ID_NEW_DEFAULT_FORM);
        const QString templates = document->GetTemplatesFolder().ToQString();
        // Type index 1 is the template type. Nothing is typed, so accepting takes the proposed
        // name and the file becomes FormTemplate.dtf.
        OnNextFileDialog([&](QFileDialog* dialog) {
            ChooseType(dialog, 1);
            Accept(dialog);
        });
        Command(app, ID_FILE_SAVE_AS);
        EXPECT_TRUE(QFile::exists(QDir(templates).filePath(QStringLiteral("FormTemplate.dtf"))));
        EXPECT_TRUE(document->GetPath().IsEmpty()) << "the form itself stays unnamed";
    });
}

// The save dialog shows the templates folder while a template type is
// chosen; a dialog left without saving a template leaves no folder behind.
TEST_F(FileDialogsWiring, ATemplateTypeChosenAndLeftMakesNoTemplatesFolder)
{
    QString templates;
    bool shown = false;
    RunApp([&](CVelmoraApp& app) {
        CVelmoraDoc* document = app.GetFormDocument();
        ASSERT_NE(document, nullptr);
        app.OnNewForm(ID_NEW_DEFAULT_FORM);
        templates = document->GetTemplatesFolder().ToQString();
        // The folder must be absent at the start, or the checks after each dialog would prove
        // nothing. Asking for its path has not created it either.
        ASSERT_FALSE(QFileInfo::exists(templates));
        // The first pass cancels with the template type still chosen, the second after going back
        // to type 0. Both ways of leaving must create no folder.
        for (const bool back : {false, true}) {
            SCOPED_TRACE(back ? "back to the form type, then Cancel" : "Cancel");
            OnNextFileDialog([&](QFileDialog* dialog) {
                ChooseType(dialog, 1);
                // The folder is compared right after the template type is chosen, because going
                // back to the form type may change what the dialog shows.
                shown = Folder(dialog) == QDir(templates).absolutePath();
                if (back) {
                    ChooseType(dialog, 0);
                }
                Cancel(dialog);
            });
            Command(app, ID_FILE_SAVE_AS);
            EXPECT_TRUE(shown) << "the dialog showed the templates folder";
            EXPECT_FALSE(QFileInfo::exists(templates)) << "made only when a template is saved";
        }
    });
}

TEST_F(FileDialogsWiring, ClosingWithChangesAndACancelledSaveDialogKeepsTheWindow)
{
    RunApp([&](CVelmoraApp& app) {
        CVelmoraDoc* document = app.GetFormDocument();
        ASSERT_NE(document, nullptr);
        app.OnNewForm(ID_NEW_DEFAULT_FORM);
        document->AddPages(1);
        document->UpdateModified();
        // Yes to the question leads to a save, and a form without a path needs the save dialog.
        // Cancelling that dialog has to call off the close as a whole, not just the save.
        MessageBoxes().answer = IDYES;
        OnNextFileDialog([](QFileDialog* dialog) { Cancel(dialog); });
        app.GetMainFrame().SendMessageW(WM_CLOSE);
        EXPECT_TRUE(app.GetMainFrame().IsWindow());
        EXPECT_TRUE(document->IsModified());
        // One page from the default form and one added above: the form is still the changed one.
        EXPECT_EQ(document->GetForm().GetPageCount(), 2);
    });
}

// A form the wizard made is work no file holds yet: closing asks to save it
// and Save (Ctrl+S) is enabled. The untouched empty form closes
// without a question.
TEST_F(FileDialogsWiring, AWizardsFormAsksBeforeClosingAndCanBeSaved)
{
    RunApp([&](CVelmoraApp& app) {
        CVelmoraDoc* document = app.GetFormDocument();
        ASSERT_NE(document, nullptr);
        // The wizard runs modally inside OnNewForm, so nothing after that call could drive it. A
        // timer started beforehand polls every 5 ms until the wizard is the active modal window.
        auto* timer = new QTimer();
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer] {
            QWidget* widget = QApplication::activeModalWidget();
            // There may be no modal window yet, or a different one. The cast then gives null and
            // the timer simply tries again.
            auto* wizard = widget == nullptr ? nullptr
                                             : dynamic_cast<CFormWizard*>(WEX::CWindow::FromHandle(WinQt::WindowOf(widget)));
            if (wizard != nullptr) {
                // Stopped before the first button is pressed, so a timeout during the presses
                // cannot drive the wizard a second time. deleteLater is used because this code
                // runs from the timer's own signal.
                timer->stop();
                timer->deleteLater();
                for (int page = 0; page < 3; ++page) {
                    wizard->PressButton(WEX::PSBTN_NEXT);
                }
                wizard->PressButton(WEX::PSBTN_FINISH);
            }
        });
        timer->start();
        ASSERT_TRUE(app.OnNewForm(ID_START_WINDOW));
        ASSERT_TRUE(document->GetPath().IsEmpty());

        // Closing the window asks; Cancel keeps the window and the form.
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDCANCEL;
        app.GetMainFrame().SendMessageW(WM_CLOSE);
        // Exactly one box: the close asks about saving and, after Cancel, goes no further.
        ASSERT_EQ(MessageBoxes().shown.size(), 1U);
        EXPECT_EQ(MessageBoxes().shown[0].text,
            KV::SubstParam(KV::MessageText("MSG_SH_SAVE_DOCUMENT"), document->GetTitle()));
        EXPECT_TRUE(app.GetMainFrame().IsWindow());
        EXPECT_TRUE(document->IsFormOpen());

        // Save (Ctrl+S, File > Save) is enabled: it runs as a first save.
        struct CStateProbe : WEX::CCmdUI {
            using WEX::CCmdUI::CCmdUI;
            // Keeps the state in a field instead of passing it to a menu item. The field starts as
            // false, so a handler that does not call Enable reads as disabled.
            void Enable(bool on) override { enabled = on; }
            bool enabled = false;
        } save(ID_FILE_SAVE);
        EXPECT_TRUE(save.DoUpdate(app.GetMainFrame()));
        EXPECT_TRUE(save.enabled);
        // A real Ctrl+S on the page opens Save As. On a desktop the closed
        // wizard leaves the main frame active; the offscreen platform leaves
        // the activation with the hidden wizard, so the test hands it back as
        // the window manager does.
        QWidget* frameWidget = WinQt::WidgetOf(app.GetMainFrame().GetSafeHwnd());
        frameWidget->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frameWidget));
        CVelmoraView* view = app.GetMainFrame().GetView();
        ASSERT_NE(view, nullptr);
        QWidget* page = WinQt::WidgetOf(view->GetSafeHwnd());
        // The shortcut depends on the focus, so the page must hold it before the key is sent; the
        // check below confirms that it does.
        page->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), page);
        bool askedForName = false;
        OnNextFileDialog([&](QFileDialog* dialog) {
            // The accept mode tells a save dialog from an open dialog, so a wrongly routed key
            // would not pass.
            askedForName = dialog->acceptMode() == QFileDialog::AcceptSave;
            Cancel(dialog);
        });
        QTest::keyClick(page, Qt::Key_S, Qt::ControlModifier);
        QCoreApplication::processEvents();
        EXPECT_TRUE(askedForName) << "Ctrl+S on the wizard's form";
        EXPECT_TRUE(document->GetPath().IsEmpty());

        // The empty form, left as it came, goes without a question.
        MessageBoxes().shown.clear();
        // No discards the wizard's form, so the switch to the empty form goes ahead after its one
        // question.
        MessageBoxes().answer = IDNO;
        ASSERT_TRUE(app.OnNewForm(ID_NEW_EMPTY_FORM));
        EXPECT_EQ(MessageBoxes().shown.size(), 1U) << "the wizard's form was asked about";
        MessageBoxes().shown.clear();
        EXPECT_FALSE(document->IsModified());
        // The untouched empty form is replaced here, and the list cleared above stays empty
        // because nothing needs saving.
        ASSERT_TRUE(app.OnNewForm(ID_NEW_DEFAULT_FORM));
        EXPECT_TRUE(MessageBoxes().shown.empty());
        MessageBoxes().answer = IDOK;
    });
}

TEST_F(FileDialogsWiring, ThePictureToolAsksForAPictureAndPlacesIt)
{
    const QString pictures = MakeFolder("Pictures");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    // A real PNG file is written, since the picture tool has to load what the dialog returns.
    ASSERT_TRUE(image.save(pictures + "logo.png"));
    RunApp([&](CVelmoraApp& app) {
        CVelmoraDoc* document = app.GetFormDocument();
        ASSERT_NE(document, nullptr);
        app.OnNewForm(ID_NEW_DEFAULT_FORM);
        CVelmoraView* view = app.GetMainFrame().GetView();
        ASSERT_NE(view, nullptr);
        const int before = BlockCount(document);
        // Sent straight to the view, and true means the view handled it. This only picks the tool;
        // the dialog comes with the click on the page, so its handler is queued after this call.
        ASSERT_TRUE(view->OnCmdMsg(ID_TOOL_PICTURE, WEX::CN_COMMAND, nullptr, nullptr));
        bool asked = false;
        QString title;
        OnNextFileDialog([&](QFileDialog* dialog) {
            asked = true;
            title = dialog->windowTitle();
            TypeAndAccept(dialog, pictures + "logo.png");
        });
        KV::CPoint at(1200, 1500);
        // Converts the point in place from layout to view coordinates, so at holds the click
        // position afterwards.
        view->LayoutToViewPoint(at);
        QTest::mouseClick(WinQt::WidgetOf(view->GetSafeHwnd()), Qt::LeftButton, Qt::NoModifier, QPoint(at.x, at.y));
        ProcessEvents();
        EXPECT_TRUE(asked);
        EXPECT_EQ(title, KV::MessageText("MSG_VM_INSERT_PICTURE_CAPTION").ToQString());
        ASSERT_EQ(BlockCount(document), before + 1);
        // A new block goes to the end of the list, so the last kind is that of the placed picture.
        EXPECT_EQ(BlockKinds(document).back(), BT_Picture);
    });
}

// New from Template, Page > Import Page and the Illustrator export each
// offer their own file type under a title of their own.
TEST_F(FileDialogsWiring, NewFromTemplateImportPageAndTheIllustratorExportOfferTheirTypesUnderTheirOwnTitles)
{
    QStringList formTypes;
    QStringList pageTypes;
    QString formTitle;
    QString pageTitle;
    QString illustratorTitle;
    RunApp([&](CVelmoraApp& app) {
        app.OnNewForm(ID_NEW_DEFAULT_FORM);
        CVelmoraView* view = app.GetMainFrame().GetView();
        ASSERT_NE(view, nullptr);
        OnNextFileDialog([&](QFileDialog* dialog) {
            formTypes = TypeList(dialog);
            formTitle = dialog->windowTitle();
            Cancel(dialog);
        });
        // A cancelled template dialog makes no form, and OnNewForm reports that with false.
        EXPECT_FALSE(app.OnNewForm(ID_NEW_FROM_TEMPLATE));
        OnNextFileDialog([&](QFileDialog* dialog) {
            pageTypes = TypeList(dialog);
            pageTitle = dialog->windowTitle();
            Cancel(dialog);
        });
        // True although the dialog is cancelled: the result says that the view handled the
        // command, not that a page was imported.
        ASSERT_TRUE(view->OnCmdMsg(ID_PAGE_IMPORT, WEX::CN_COMMAND, nullptr, nullptr));
        OnNextFileDialog([&](QFileDialog* dialog) {
            illustratorTitle = dialog->windowTitle();
            Cancel(dialog);
        });
        Command(app, ID_EXPORT_ILLUSTRATOR);
    });
    // Comparing with a list of one entry also rules out extra types beside the expected one.
    EXPECT_EQ(formTypes, QStringList{KV::MessageText("MSG_VM_FORM_TEMPLATE_FILTER").ToQString()});
    EXPECT_EQ(pageTypes, QStringList{KV::MessageText("MSG_VM_PAGE_TEMPLATE_FILTER").ToQString()});
    EXPECT_EQ(formTitle, KV::MessageText("MSG_SH_OPEN_LAYOUT_CAPTION").ToQString());
    EXPECT_EQ(pageTitle, KV::MessageText("MSG_VM_IMPORT_PAGE_CAPTION").ToQString());
    EXPECT_EQ(illustratorTitle, KV::MessageText("MSG_VM_EXPORT_TO_AI_CAPTION").ToQString());
}

TEST_F(FileDialogsWiring, WithoutADocumentsFolderTheDialogsStartAtHomeAndTheProgramsFolderGainsNothing)
{
    // SetUp made this folder, so it has to go before the application starts and looks for it.
    ASSERT_TRUE(QDir(Path("Documents")).removeRecursively());
    const QString home = QDir(folder.path()).absolutePath();
    const QString program = KV::GetModuleDrivePath().ToQString();
    // Lists names, hidden ones included, so a folder or file added to the program's directory
    // shows up when the lists from before and after the run are compared.
    const auto programEntries = [&program] {
        return QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QStringList before = programEntries();
    QString opened;
    QString templates;
    RunApp([&](CVelmoraApp& app) {
        CVelmoraDoc* document = app.GetFormDocument();
        ASSERT_NE(document, nullptr);
        app.OnNewForm(ID_NEW_DEFAULT_FORM);
        OnNextFileDialog([&](QFileDialog* dialog) {
            opened = Folder(dialog);
            Cancel(dialog);
        });
        Command(app, ID_FILE_OPEN);
        // Looking for templates (the start window does) makes no folder.
        templates = document->GetTemplatesFolder().ToQString();
    });
    EXPECT_EQ(opened, home) << "the home folder stands in for the documents folder";
    // With no documents folder, the templates path is built under the home folder too. Only the
    // path is asked for, and the next check shows that nothing was created.
    EXPECT_TRUE(templates.startsWith(home)) << templates.toStdString();
    EXPECT_FALSE(QFileInfo::exists(templates)) << "made only when a template is saved";
    EXPECT_EQ(programEntries(), before) << "the program's folder gains nothing";
}

} // namespace
