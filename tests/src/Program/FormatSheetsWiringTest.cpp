// The format sheets as the program wires them: "Character..." (40451) and
// "Paragraph..." (40452) sent to the in-place editor of a static text open
// the registered sheets, and OK changes the edited text as one undo step of
// the editor.
#include "ProgramFixture.h"
#include "WidgetTest.h"

#include "Dialogs/FormatSheets/CharFormatInfoDialog.h"
#include "Dialogs/FormatSheets/FontPropertyPage.h"
#include "Dialogs/FormatSheets/FormatSheetIds.h"
#include "Dialogs/FormatSheets/FormatSheets.h"
#include "Dialogs/FormatSheets/ParagraphFormatInfoDialog.h"
#include "Dialogs/Properties/FormatPropertiesDialogs.h"
#include "Form/Block.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/ShellLayout.h"
#include "Frame/MainFrame.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Layout/TextFieldEdit.h"

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

namespace formatsheetswiring {

// Gives null while no modal widget is active, which the polling in whenModal takes as "not yet".
HWND modalNow()
{
    QWidget* widget = QApplication::activeModalWidget();
    return widget == nullptr ? nullptr : WinQt::WindowOf(widget);
}

// Runs the action on the next modal window as soon as it runs.
void whenModal(std::function<void(HWND)> action)
{
    // The timer lives on the heap because it has to outlast this call: it fires later, from the
    // event loop that the modal dialog itself runs.
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        const HWND dialog = modalNow();
        if (dialog == nullptr) {
            return;
        }
        // Stopped before the action runs, since the action may process events while the dialog is
        // still up, and a further tick would then run it a second time. The timer is inside its
        // own signal here, so it is deleted later rather than at once.
        timer->stop();
        timer->deleteLater();
        action(dialog);
    });
    timer->start();
}

// Edit > Text: the in-place editor over the selected text.
constexpr UINT EditTextCommand = 40115;

// Sends the sheet what a click on its OK button sends: the button's id in the low word, the
// notification in the high word.
void pressOk(HWND sheet)
{
    SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// Gives each test a shown main frame attached to a document with a new form. The document is made
// before the frame and outlives it in TearDown.
class FormatSheetsWiring : public SettingsFixture {
protected:
    static void SetUpTestSuite() { EnsureProgramServices(); }
    void SetUp() override
    {
        SettingsFixture::SetUp();
        MessageBoxes().shown.clear();
        GetShellSettings()->MainFrame.FrameRect = KV::CRect(0, 0, 1000, 800);
        doc = std::make_unique<CVelmoraDoc>();
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
        frame->ShowWindow(SW_SHOWNORMAL);
        doc->AttachFrame(*frame);
        doc->NewForm();
        doc->ResetUndo();
        ProcessEvents();
    }
    void TearDown() override
    {
        // Any question asked while the form closes is answered No, so teardown doesn't wait for a
        // user.
        MessageBoxes().answer = IDNO;
        if (doc->IsFormOpen()) {
            doc->CloseForm();
        }
        // Both are released here, frame first, so that they are gone before the base fixture tears
        // down; left to the destructor, they would go after it.
        frame.reset();
        doc.reset();
        SettingsFixture::TearDown();
    }
    CVelmoraView* View() const { return frame->GetView(); }
    CFormLayout* Page() const { return doc->GetForm().GetPage(doc->GetCurrentPageIndex()); }

    std::unique_ptr<CVelmoraDoc> doc;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(FormatSheetsWiring, CharacterAndParagraphOpenTheRegisteredSheetsAndOkChangesTheEditedText)
{
    ASSERT_NE(dynamic_cast<CTextFormatSheets*>(GetTextFormatSheets()), nullptr);
    EXPECT_TRUE(HasCharacterFormatSheet()) << "the format page's font button has its sheet";
    EXPECT_TRUE(HasHintFormatSheet());

    const KV::CPoint at(300, 300);
    const KV::CSize size(600, 80);
    KV::CPtr<IBlock> block = Page()->CreateBlockAt(BT_StaticText, &at, &size);
    KV::CheckCast<CStaticTextBlock>(block.Ptr())->SetText(u"abcd");
    doc->ResetUndo();
    ProcessEvents();
    View()->SelectSinglePresentation(View()->FindPresentation(block.Ptr()));
    View()->SendMessageW(WM_COMMAND, EditTextCommand, 0);
    ASSERT_TRUE(View()->IsInPlaceEditing());
    CTextFieldEdit* editor = View()->GetInPlaceEditor();
    ASSERT_TRUE(editor->HasSelection()) << "the whole text is selected";
    CFormatedText* text = editor->GetText();
    // The size of the first character stands for the whole text, and the undo check below compares
    // every character with it.
    const int before = text->GetParagraphs()[0]->GetChars()[0]->GetCharFormat()->GetFontSize();

    bool seen = false;
    // Armed before the command is sent, because the sheet runs modally inside that SendMessageW.
    // By the time the call returns the sheet is closed, so capturing the local flag by reference
    // holds.
    whenModal([&seen](HWND sheet) {
        auto* dialog = dynamic_cast<CTextCharFormatInfoDialog*>(WEX::CWindow::FromHandle(sheet));
        ASSERT_NE(dialog, nullptr);
        seen = true;
        SetDlgItemTextW(dialog->GetFontPage().GetSafeHwnd(), IDC_VM_FONT_SIZE_EDIT, u"30");
        pressOk(sheet);
    });
    editor->SendMessageW(WM_COMMAND, MAKEWPARAM(ID_TEXT_CHAR_FORMAT, 0), 0);
    EXPECT_TRUE(MessageBoxes().shown.empty());
    ASSERT_TRUE(seen) << "40451 opens the character sheet";
    for (const KV::CPtr<CFormatedChar>& character : text->GetParagraphs()[0]->GetChars()) {
        EXPECT_EQ(character->GetCharFormat()->GetFontSize(), 30);
    }
    ASSERT_TRUE(editor->CanUndo());
    editor->Undo();
    // The text is fetched from the editor again, so the check does not rely on undo keeping the
    // same text object.
    for (const KV::CPtr<CFormatedChar>& character : editor->GetText()->GetParagraphs()[0]->GetChars()) {
        EXPECT_EQ(character->GetCharFormat()->GetFontSize(), before) << "one undo takes the sheet back";
    }

    seen = false;
    whenModal([&seen](HWND sheet) {
        auto* dialog = dynamic_cast<CParagraphFormatInfoDialog*>(WEX::CWindow::FromHandle(sheet));
        ASSERT_NE(dialog, nullptr);
        seen = true;
        HWND page = dialog->GetSpacingPage().GetSafeHwnd();
        HWND combo = GetDlgItem(page, IDC_VM_PAR_LINE_SPACING);
        SendMessageW(combo, CB_SETCURSEL, 2, 0);
        // CB_SETCURSEL does not notify the parent, so the page is sent the selection change by
        // hand. Index 2 is the entry expected to give the spacing of 1.5 checked below.
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_VM_PAR_LINE_SPACING, CBN_SELCHANGE),
            reinterpret_cast<LPARAM>(combo));
        pressOk(sheet);
    });
    editor->SendMessageW(WM_COMMAND, MAKEWPARAM(ID_TEXT_PARAGRAPH_FORMAT, 0), 0);
    ASSERT_TRUE(seen) << "40452 opens the paragraph sheet";
    EXPECT_DOUBLE_EQ(editor->GetText()->GetParagraphs()[0]->GetParagraphFormat()->GetLineSpacing(), 1.5);
    EXPECT_TRUE(View()->EndInPlaceEditing());
}

} // namespace formatsheetswiring
