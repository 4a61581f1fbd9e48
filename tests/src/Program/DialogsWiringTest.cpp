// The dialogs as the program wires them: the table tool asks the table size
// dialog, Edit > Select by Type runs its dialog, File > Form Properties opens
// the form properties, and the filling template command offers only what the
// page's colour style has.
#include "ProgramFixture.h"
#include "WidgetTest.h"

#include "Dialogs/FormPropertiesDialog.h"
#include "Dialogs/SampleLanguageDialog.h"
#include "Dialogs/SelectByTypeDlg.h"
#include "Dialogs/ShellDialogs.h"
#include "Dialogs/TableDialog.h"
#include "Form/Block.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormChecker.h"
#include "FormFile/FormFile.h"
#include "Frame/MainFrame.h"
#include "Frame/SettingsNewForm.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Program/ProgramServices.h"
#include "Shared/UndoStack/UndoInterfaces.h"
#include "kv/Errors.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Gives the window handle of the modal dialog Qt is running now, or null when there is none;
// onNextModal compares such handles to tell a new dialog from one already open.
HWND activeModal()
{
    QWidget* widget = QApplication::activeModalWidget();
    return widget == nullptr ? nullptr : WinQt::WindowOf(widget);
}

// Runs the action on the next modal dialog other than the one running now.
void onNextModal(std::function<void(HWND)> action)
{
    // Call this before the command that opens the dialog: that command returns only once the
    // dialog is closed, so the action has to run from a timer inside the dialog's own event loop.
    const HWND before = activeModal();
    // The timer has no parent and outlives this function; it stops and deletes itself once it has
    // found its dialog.
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action, before] {
        const HWND dialog = activeModal();
        // Until a new dialog is up, each tick, 5 ms apart, just returns and the timer tries again.
        if (dialog == nullptr || dialog == before) {
            return;
        }
        // Stopped before the action runs, because an action may process events itself, and a timer
        // still running would then start the same action a second time. The deletion is deferred
        // since this code is called from the timer's own signal.
        timer->stop();
        timer->deleteLater();
        action(dialog);
    });
    timer->start();
}

void clickButton(HWND dialog, int id)
{
    // The message a real button sends its parent: identifier in the low word, BN_CLICKED in the
    // high word, the button's handle as the last parameter. SendMessageW returns only after the
    // dialog has handled it.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
        reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Stands in for a menu item or button while a command's state is asked, and keeps the answer for
// Enabled to read.
class CCommandState : public WEX::CCmdUI {
public:
    explicit CCommandState(UINT id) : WEX::CCmdUI(id) {}
    void Enable(bool on) override { enabled = on; }
    // Starts as false, so a command whose handler never calls Enable counts as disabled.
    bool enabled = false;
};

// Builds a document and a main frame by hand, without running the application, and gives each test
// an empty page with an empty undo stack. Commands go straight to the view or the frame, and
// message boxes are answered and recorded by MessageBoxes().
class DialogsWiring : public SettingsFixture {
protected:
    // Runs once, before the first test of the suite; the first test then checks which dialog
    // objects are registered.
    static void SetUpTestSuite() { EnsureProgramServices(); }
    void SetUp() override
    {
        SettingsFixture::SetUp();
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDOK;
        GetShellSettings()->MainFrame.FrameRect = KV::CRect(0, 0, 1000, 800);
        doc = std::make_unique<CVelmoraDoc>();
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
        frame->ShowWindow(SW_SHOWNORMAL);
        doc->AttachFrame(*frame);
        doc->NewForm();
        IBlocks* blocks = Page()->GetBlocks();
        // Taking the last block each time keeps the other indexes valid. The page must be empty
        // because tests count the blocks of a kind.
        while (blocks->GetCount() > 0) {
            blocks->DeleteAt(blocks->GetCount() - 1);
        }
        // Comes after the deletions, which would otherwise be steps to undo and upset the tests
        // that expect CanUndo to be false.
        doc->ResetUndo();
        ProcessEvents();
    }
    void TearDown() override
    {
        // Tests may leave the form modified; a question raised by closing it is answered with No.
        MessageBoxes().answer = IDNO;
        if (doc->IsFormOpen()) {
            doc->CloseForm();
        }
        // The frame goes before the document it was attached to, and both go before the base
        // fixture is torn down.
        frame.reset();
        doc.reset();
        SettingsFixture::TearDown();
    }
    CVelmoraView* View() const { return frame->GetView(); }
    // Looked up afresh on each call, so it follows the document's current page and no page pointer
    // is kept between steps.
    CFormLayout* Page() const { return doc->GetForm().GetPage(doc->GetCurrentPageIndex()); }
    int Count(int kind) const
    {
        int count = 0;
        for (int i = 0; i < Page()->GetBlocks()->GetCount(); ++i) {
            // The comparison adds 1 for a block of the wanted kind and 0 for another.
            count += Page()->GetBlocks()->GetAt(i)->GetBlockType() == kind;
        }
        return count;
    }
    // Sends the command directly without asking its state first, so even a disabled command
    // reaches its handler. The result tells whether the command was handled.
    bool Run(WEX::CWindow& target, UINT id) { return target.OnCmdMsg(id, WEX::CN_COMMAND, nullptr, nullptr); }
    bool Enabled(WEX::CWindow& target, UINT id)
    {
        CCommandState state(id);
        target.OnCmdMsg(id, WEX::CN_UPDATE_COMMAND_UI, &state, nullptr);
        return state.enabled;
    }
    void ClickOnPage(KV::CPoint at)
    {
        // Converts the point in place from layout to view coordinates; it was passed by value, so
        // the caller's point stays as it was.
        View()->LayoutToViewPoint(at);
        QTest::mouseClick(WinQt::WidgetOf(View()->GetSafeHwnd()), Qt::LeftButton, Qt::NoModifier, QPoint(at.x, at.y));
        ProcessEvents();
    }
    // Returns the texts of the boxes recorded since the last call and empties the record, so each
    // check sees only its own step.
    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        for (const CShownMessageBox& box : MessageBoxes().shown) {
            texts.push_back(box.text.ToUtf8());
        }
        MessageBoxes().shown.clear();
        return texts;
    }

    std::unique_ptr<CVelmoraDoc> doc;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(DialogsWiring, TheTableToolAsksTheTableDialogAndOkMakesThatTableInOneUndoStep)
{
    EXPECT_NE(dynamic_cast<CPageDialogs*>(GetPageDialogs()), nullptr);
    EXPECT_NE(dynamic_cast<CSelectByTypeDialogRunner*>(GetSelectByTypeDialog()), nullptr);

    // Cancel makes nothing.
    ASSERT_TRUE(Run(*View(), 40135));
    onNextModal([](HWND dialog) { clickButton(dialog, IDCANCEL); });
    ClickOnPage(KV::CPoint(300, 1500));
    EXPECT_EQ(Count(BT_Table), 0);
    EXPECT_FALSE(doc->GetForm().GetUndoStack()->CanUndo());

    // The tool is chosen again, so the second click does not depend on what the cancelled one left
    // active.
    ASSERT_TRUE(Run(*View(), 40135));
    onNextModal([](HWND dialog) {
        // Only the row count is changed; the two columns and the title row expected below come
        // from the dialog's defaults.
        SetDlgItemTextW(dialog, CTableDialog::IdRows, u"4");
        clickButton(dialog, IDOK);
    });
    ClickOnPage(KV::CPoint(300, 1500));
    EXPECT_EQ(Shown(), std::vector<std::string>{});
    ASSERT_EQ(Count(BT_Table), 1);
    const CTableBlock* table = nullptr;
    for (int i = 0; i < Page()->GetBlocks()->GetCount(); ++i) {
        if (Page()->GetBlocks()->GetAt(i)->GetBlockType() == BT_Table) {
            table = KV::CheckCast<CTableBlock>(Page()->GetBlocks()->GetAt(i));
        }
    }
    // The dialog's table: two columns, four rows, the first a title row.
    EXPECT_EQ(table->GetRowCount(), 4);
    // Row 0 is the title row, so the columns are counted in row 1.
    EXPECT_EQ(table->GetRowCellsCount(1), 2);
    EXPECT_TRUE(table->HasTitle());
    IUndoStack* undo = doc->GetForm().GetUndoStack();
    ASSERT_TRUE(undo->CanUndo());
    // One undo must take away the whole table and leave nothing more to undo, which shows that it
    // was made as a single step.
    undo->Undo();
    EXPECT_EQ(Count(BT_Table), 0);
    EXPECT_FALSE(undo->CanUndo());
}

// The table dialog's defaults make a table whose title row holds its
// captions: Check Form finds no text of it that does not fit.
TEST_F(DialogsWiring, ANewTableWithTheDialogsDefaultsPassesCheckForm)
{
    ASSERT_TRUE(Run(*View(), 40135));
    onNextModal([](HWND dialog) { clickButton(dialog, IDOK); });
    ClickOnPage(KV::CPoint(300, 1500));
    ASSERT_EQ(Count(BT_Table), 1);
    const CTableBlock* table = nullptr;
    for (int i = 0; i < Page()->GetBlocks()->GetCount(); ++i) {
        if (Page()->GetBlocks()->GetAt(i)->GetBlockType() == BT_Table) {
            table = KV::CheckCast<CTableBlock>(Page()->GetBlocks()->GetAt(i));
        }
    }
    ASSERT_TRUE(table->HasTitle());
    KV::CArray<CFormLayout*> pages;
    pages.Add(Page());
    CFormChecker checker(pages);
    KV::CArray<CFormCheckResult> results;
    checker.CheckForm(results);
    const std::string notFitted = KV::MessageText("MSG_VM_CHECKFORM_ELEMENT_TEXT_NOT_FITTED").ToUtf8();
    std::vector<std::string> found;
    for (const CFormCheckResult& result : results) {
        // Searched as a part of the message, so text around it does not matter. Results of other
        // kinds are ignored, and the matching ones are kept so that a failure prints them.
        if (result.Message.ToUtf8().find(notFitted) != std::string::npos) {
            found.push_back(result.Message.ToUtf8());
        }
    }
    EXPECT_EQ(found, std::vector<std::string>{});
    // The title row is as high as its captions' text.
    for (int c = 0; c < table->GetRowCellsCount(0); ++c) {
        const auto* title = dynamic_cast<const CStaticTextBlock*>(table->GetCellBlock(0, c));
        ASSERT_NE(title, nullptr);
        EXPECT_GE(title->GetBoundingRect().Height(), title->GetStaticTextExtent().cy) << c;
    }
}

TEST_F(DialogsWiring, SelectByTypeOfKindsThePageLacksSaysSo)
{
    KV::CPoint at(300, 300);
    KV::CSize size(400, 100);
    Page()->CreateBlockAt(BT_EntryField, &at, &size);
    ProcessEvents();
    ASSERT_TRUE(Enabled(*View(), 40138));
    // LB_SETSEL with TRUE selects the row whose zero-based index is the last parameter, so 8 is
    // the ninth kind. The page holds just an entry field, so nothing matches.
    onNextModal([](HWND dialog) {
        // The picture.
        SendMessageW(GetDlgItem(dialog, CSelectByTypeDlg::IdKinds), LB_SETSEL, TRUE, 8);
        clickButton(dialog, IDOK);
    });
    ASSERT_TRUE(Run(*View(), 40138));
    EXPECT_EQ(Shown(), std::vector<std::string>{KV::MessageText("MSG_VM_NO_ITEMS_TO_ACTIVATE").ToUtf8()});
}

TEST_F(DialogsWiring, FormPropertiesOfADraftEditTheAuthorAsOneUndoStepThatMustBeSaved)
{
    Page()->SetAuthor(u"Old");
    ASSERT_TRUE(Enabled(*frame, 40154));
    // The checks inside the action would be skipped silently if no dialog came up; this flag
    // proves that they ran.
    bool seen = false;
    onNextModal([&seen](HWND dialog) {
        seen = true;
        EXPECT_EQ(WEX::WindowText(GetDlgItem(dialog, CFormPropertiesDialog::IdState)),
            KV::MessageText("MSG_VM_FORM_STATE_DRAFT"));
        EXPECT_EQ(WEX::WindowText(GetDlgItem(dialog, CFormPropertiesDialog::IdIdentifier)),
            KV::MessageText("MSG_VM_NOINFO"));
        EXPECT_EQ(WEX::WindowText(GetDlgItem(dialog, CFormPropertiesDialog::IdPublished)),
            KV::MessageText("MSG_VM_UNKNOWN_DATE"));
        EXPECT_EQ(WEX::WindowText(GetDlgItem(dialog, CFormPropertiesDialog::IdPath)), KV::MessageText("MSG_VM_NOINFO"));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, CFormPropertiesDialog::IdAuthor)));
        SetDlgItemTextW(dialog, CFormPropertiesDialog::IdAuthor, u"New");
        clickButton(dialog, IDOK);
    });
    ASSERT_TRUE(Run(*frame, 40154));
    EXPECT_TRUE(seen);
    EXPECT_EQ(Page()->GetAuthor(), KV::CUnicodeString(u"New"));
    EXPECT_TRUE(doc->IsModified());

    // Closing asks to save; one undo brings the old text back.
    MessageBoxes().answer = IDCANCEL;
    // Cancel as the answer makes SaveModified return false, and the form stays open for the undo
    // checks that follow.
    EXPECT_FALSE(doc->SaveModified());
    EXPECT_EQ(Shown().size(), 1u);
    doc->GetForm().GetUndoStack()->Undo();
    EXPECT_EQ(Page()->GetAuthor(), KV::CUnicodeString(u"Old"));
    doc->GetForm().GetUndoStack()->Redo();
    EXPECT_EQ(Page()->GetAuthor(), KV::CUnicodeString(u"New"));

    // Cancel and an unchanged OK record nothing.
    doc->ResetUndo();
    // The undo stack was just reset, so the last two checks speak only for these two runs: one
    // that types a text and cancels, one that presses OK with nothing changed.
    onNextModal([](HWND dialog) {
        SetDlgItemTextW(dialog, CFormPropertiesDialog::IdAuthor, u"Other");
        clickButton(dialog, IDCANCEL);
    });
    ASSERT_TRUE(Run(*frame, 40154));
    onNextModal([](HWND dialog) { clickButton(dialog, IDOK); });
    ASSERT_TRUE(Run(*frame, 40154));
    EXPECT_EQ(Page()->GetAuthor(), KV::CUnicodeString(u"New"));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(doc->GetForm().GetUndoStack()->CanUndo());
}

TEST_F(DialogsWiring, APublishedFormShowsItsIdentifierAndKeepsTheAuthor)
{
    // Having an identifier is enough for the dialog to show the form as published; no call to
    // Publish is needed here.
    doc->GetForm().SetFormId(u"123456789012");
    Page()->SetPublishTime(KV::CTime::FromUtc(2024, 3, 5, 14, 30, 15));
    // Created without being run as a modal dialog, so its controls can be read directly and no
    // timer action is needed.
    CFormPropertiesDialog dialog(frame->GetSafeHwnd(), doc.get());
    ASSERT_TRUE(dialog.Create(frame->GetSafeHwnd()));
    EXPECT_EQ(WEX::WindowText(GetDlgItem(dialog, CFormPropertiesDialog::IdState)),
        KV::MessageText("MSG_VM_FORM_STATE_PUBLISHED"));
    const KV::CUnicodeString identifier = WEX::WindowText(GetDlgItem(dialog, CFormPropertiesDialog::IdIdentifier));
    // The twelve digits set above plus one check digit.
    EXPECT_EQ(identifier.Length(), 13);
    EXPECT_EQ(identifier, doc->GetForm().GetFormIdWithCheckDigit());
    EXPECT_EQ(WEX::WindowText(GetDlgItem(dialog, CFormPropertiesDialog::IdPublished)),
        CFormPropertiesDialog::FormatPublicationTime(Page()->GetPublishTime()));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, CFormPropertiesDialog::IdAuthor)));
    doc->GetForm().SetFormId(KV::CUnicodeString());
}

// Escape pressed on whatever has the keyboard in Form Properties closes it
// at once, of a draft (the author's box has it) and of a published form (the
// box of its place, which takes every key, has it).
TEST_F(DialogsWiring, EscapeClosesFormPropertiesWithoutATabFirst)
{
    for (const bool published : {false, true}) {
        SCOPED_TRACE(published ? "published" : "draft");
        doc->GetForm().SetFormId(published ? KV::CUnicodeString(u"123456789012") : KV::CUnicodeString());
        bool pressed = false;
        bool closed = false;
        onNextModal([&](HWND dialog) {
            QWidget* window = WinQt::WidgetOf(dialog)->window();
            window->activateWindow();
            // Without an active window Qt may report no focus widget, and the key would not go
            // where a user's would.
            EXPECT_TRUE(QTest::qWaitForWindowActive(window));
            ProcessEvents();
            QWidget* focused = QApplication::focusWidget();
            pressed = true;
            EXPECT_TRUE(focused != nullptr && focused->window() == window) << "the dialog has the keyboard";
            // Sent to the control that has the focus, as from a real keyboard, since that control
            // may take the key for itself. The window is used only when nothing has the focus.
            QTest::keyClick(focused != nullptr ? focused : window, Qt::Key_Escape);
            ProcessEvents();
            closed = !IsWindowVisible(dialog);
            // If Escape did not work, Cancel closes the dialog; otherwise the command below would
            // never return and the test would hang instead of failing.
            if (!closed) {
                clickButton(dialog, IDCANCEL);
            }
        });
        ASSERT_TRUE(Run(*frame, 40154));
        EXPECT_TRUE(pressed);
        EXPECT_TRUE(closed) << "one Escape closed the dialog";
    }
    doc->GetForm().SetFormId(KV::CUnicodeString());
}

// The page style's filling samples: none disables the command, which then
// does nothing; with samples the picker lists them and OK applies the choice.
class CRecordingPageDialogs : public IPageDialogs {
public:
    bool RunPagePropertiesDialog(HWND, CFormLayout*, CVelmoraDoc&) override { return false; }
    bool RunFillingTemplateDialog(HWND parent, const KV::CArray<KV::CUnicodeString>& names, int& selected) override
    {
        // Keeps the names the view offered, then passes the call on to the real dialog, so the
        // picker still opens and can be operated.
        offered = names;
        return real.RunFillingTemplateDialog(parent, names, selected);
    }
    CPageDialogs real;
    KV::CArray<KV::CUnicodeString> offered;
};

TEST_F(DialogsWiring, TheFillingTemplateIsOfferedOnlyWithSamplesOfThePageStyle)
{
    IPageDialogs* registered = GetPageDialogs();
    CRecordingPageDialogs recording;
    RegisterPageDialogs(&recording);
    // Puts the registered dialogs back even when a failed ASSERT leaves the test early. It is
    // declared after the recording object and so destroyed before it, which keeps the registration
    // from pointing at a dead object.
    struct Restore {
        IPageDialogs* dialogs;
        ~Restore() { RegisterPageDialogs(dialogs); }
    } restore{registered};

    const int style = Page()->GetColorSystemMode();
    doc->SetFillingSamples(CFillingSamples());
    EXPECT_FALSE(View()->HasFillingSamples());
    EXPECT_FALSE(Enabled(*View(), ID_PAGE_FILLING_TEMPLATE));
    // Run skips the disabled state, so this reaches the handler itself: it must report the command
    // as handled, yet open no picker, show no message and add no picture.
    ASSERT_TRUE(Run(*View(), ID_PAGE_FILLING_TEMPLATE));
    EXPECT_EQ(recording.offered.Size(), 0);
    EXPECT_EQ(Shown(), std::vector<std::string>{});
    EXPECT_EQ(Count(BT_Picture), 0);
    // Three samples of the page's style, small pictures.
    CFillingSamples samples;
    for (const char* name : {"Sample A", "Sample B", "Sample C"}) {
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        const QString path = Path(name) + QStringLiteral(".png");
        ASSERT_TRUE(picture.save(path));
        // Samples are kept by colour style; only the list of the page's own style is filled, and
        // that is the one the command must offer.
        samples[style].Add(CFillingSample{KV::CUnicodeString(name), KV::CUnicodeString::FromQString(path)});
    }
    doc->SetFillingSamples(samples);
    ASSERT_TRUE(View()->HasFillingSamples());
    EXPECT_TRUE(Enabled(*View(), ID_PAGE_FILLING_TEMPLATE));
    onNextModal([](HWND dialog) {
        EXPECT_EQ(SendMessageW(GetDlgItem(dialog, CSampleLanguageDialog::IdChoices), CB_GETCOUNT, 0, 0), 3);
        // Index 2 is the third entry, "Sample C"; the same zero-based number is expected in
        // SampleNumber after OK.
        SendMessageW(GetDlgItem(dialog, CSampleLanguageDialog::IdChoices), CB_SETCURSEL, 2, 0);
        clickButton(dialog, IDOK);
    });
    ASSERT_TRUE(Run(*View(), ID_PAGE_FILLING_TEMPLATE));
    ASSERT_EQ(recording.offered.Size(), 3);
    EXPECT_EQ(recording.offered[2], KV::CUnicodeString(u"Sample C"));
    EXPECT_EQ(doc->GetNewFormSettings().SampleNumber, 2);
    EXPECT_EQ(Count(BT_Picture), 1);
}

} // namespace
