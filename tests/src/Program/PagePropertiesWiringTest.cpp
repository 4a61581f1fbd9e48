// The page properties sheet over the current page of a form in the main
// window, with the program's registrations: the paper combo and orientation
// follow the typed size, the occurrence checks, the colour style's effect on
// the background, a refused size taken back whole, the remembered page, and
// Page > Page Properties changing name and size in one undo step.
#include "ProgramFixture.h"
#include "WidgetTest.h"

#include "Dialogs/Options/PagePropertiesDialog.h"
#include "Dialogs/StartFrame/FormWizard.h"
#include "Form/Block.h"
#include "Form/BlockKindServices.h"
#include "Form/GreyScalePalette.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Frame/ContainerView.h"
#include "Frame/MainFrame.h"
#include "Frame/SettingsShell.h"
#include "Frame/TabControl.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Shared/UndoStack/UndoInterfaces.h"
#include "kv/Errors.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace {

using Sheet = CPagePropertiesDialog;
using General = CPagePropertiesGeneralPage;
using Layout = CPagePropertiesLayoutPage;

// Gives null while no modal window is up, so a caller can compare the handle taken before an
// action with the one found after it.
HWND activeModalSheet()
{
    QWidget* widget = QApplication::activeModalWidget();
    return widget == nullptr ? nullptr : WinQt::WindowOf(widget);
}

// Call this before the command that opens the dialog: the command blocks in the dialog's own event
// loop, and the timer ticks inside that loop. A modal window that is already up at the call is
// remembered in before and passed over, so the action meets a newly opened one.
void onNextModalSheet(std::function<void(HWND)> action)
{
    const HWND before = activeModalSheet();
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action, before] {
        const HWND dialog = activeModalSheet();
        if (dialog == nullptr || dialog == before) {
            return;
        }
        // The timer stops before the action runs, because typing and clicking there may process
        // events and a further tick would start the action again on the same dialog. It is deleted
        // later, not at once, as this code runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        action(dialog);
    });
    timer->start();
}

std::string textOf(HWND dialog, int id)
{
    return WEX::WindowText(GetDlgItem(dialog, id)).ToUtf8();
}

// Replaces an edit's text by typing, as a user does.
void typeInto(HWND dialog, int id, const QString& text)
{
    // The old text is cleared first, then each character arrives as a key press. The dialog
    // therefore also meets the partial values: typing 210 passes through 2 and 21.
    SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
    QTest::keyClicks(WinQt::WidgetOf(GetDlgItem(dialog, id)), text);
}

// Sets an edit's whole text at once (a paste over a selection).
void setText(HWND dialog, int id, const char16_t* text)
{
    // The dialog gets the finished value in one go, without the partial numbers that typeInto
    // produces.
    SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// A listener that refuses every new page size, as the view does when a
// block cannot be placed on it.
class CRefusingListener : public ILayoutNotification {
public:
    // The false is the veto: it makes the page's size change fail, whatever the size is.
    bool OnSizeChanged(ILayout*, const KV::CSize&) override { return false; }
};

// The click lands 8 pixels from the left edge at half height, where a radio button has its
// indicator. The centre of a wide button could lie beyond its label, where Qt does not take the
// click.
void clickOn(HWND dialog, int id)
{
    QWidget* button = WinQt::WidgetOf(GetDlgItem(dialog, id));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// Chooses the combo's item with the data as a user does (selection, then its notification).
void chooseData(HWND dialog, int id, int data)
{
    const HWND combo = GetDlgItem(dialog, id);
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) {
            SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            // CB_SETCURSEL does not notify the parent window, so the test sends CBN_SELCHANGE
            // itself. Without it the dialog would show the new item but not react to it.
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(combo));
            return;
        }
    }
    // Reports the missing item as a failure and returns, so the calling test goes on with the old
    // selection.
    ADD_FAILURE() << "no item with data " << data << " in " << id;
}

// Looks items up by their data, not their position, so the expectations hold if the list is
// reordered. With nothing selected the result is -1.
int selectedData(HWND dialog, int id)
{
    const HWND combo = GetDlgItem(dialog, id);
    const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    return index < 0 ? -1 : static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

bool checkedBox(HWND dialog, int id)
{
    return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Each test starts from a new document in a shown frame, with an empty page and an empty undo
// stack. Tests either open a modeless sheet with Open and drive it directly, or run the menu
// command and work in the modal sheet through onNextModalSheet.
class PageProperties : public SettingsFixture {
protected:
    static void SetUpTestSuite() { EnsureProgramServices(); }
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // The list of shown boxes outlives a single test, so what an earlier one left is dropped
        // before this one counts its own.
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDOK;
        GetShellSettings()->MainFrame.FrameRect = KV::CRect(0, 0, 1000, 800);
        // With no remembered page the sheet opens on its first one, whatever page an earlier test
        // closed it on.
        GetShellSettings()->LastPageSettingsPage.Empty();
        doc = std::make_unique<CVelmoraDoc>();
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
        frame->ShowWindow(SW_SHOWNORMAL);
        doc->AttachFrame(*frame);
        doc->NewForm();
        IBlocks* blocks = Page()->GetBlocks();
        // Deletes from the end, so the index of a remaining block never shifts. On an empty page a
        // test can change the size without a block having to fit.
        while (blocks->GetCount() > 0) {
            blocks->DeleteAt(blocks->GetCount() - 1);
        }
        // Forgets the deletions above. Tests that expect CanUndo to be false after one undo would
        // otherwise find these steps.
        doc->ResetUndo();
        ProcessEvents();
    }
    void TearDown() override
    {
        // The sheet was built over the page and the document, so it goes first, while both still
        // exist. The form is closed next, then the frame goes, and the document last.
        sheet.reset();
        MessageBoxes().answer = IDNO;
        if (doc->IsFormOpen()) {
            doc->CloseForm();
        }
        frame.reset();
        doc.reset();
        SettingsFixture::TearDown();
    }
    CVelmoraView* View() const { return frame->GetView(); }
    // Looks the page up again at each call, so tests follow the document's current page and hold
    // no pointer of their own.
    CFormLayout* Page() const { return doc->GetForm().GetPage(doc->GetCurrentPageIndex()); }
    // A modeless sheet over the page, shown.
    void Open()
    {
        // Tests that open the sheet twice reset the old one first. This assignment alone would
        // build the new sheet while the old one is still alive.
        sheet = std::make_unique<Sheet>(Page(), *doc);
        // The remembered page is chosen before the window is created, so the sheet comes up on it.
        sheet->RestoreActivePage();
        ASSERT_TRUE(sheet->Create(View()->GetSafeHwnd()));
        sheet->ShowWindow(SW_SHOW);
        ProcessEvents();
    }
    HWND GeneralPage() const { return sheet->GetGeneralPage().GetSafeHwnd(); }
    HWND LayoutPage() const { return sheet->GetLayoutPage().GetSafeHwnd(); }
    // Hands out the texts and empties the list, so each call covers the boxes since the call
    // before. An empty result means that no box appeared in between.
    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        for (const CShownMessageBox& box : MessageBoxes().shown) {
            texts.push_back(box.text.ToUtf8());
        }
        MessageBoxes().shown.clear();
        return texts;
    }

    // The declaration order matters if TearDown does not get to its resets: members are destroyed
    // in reverse, which again means sheet, frame, document.
    std::unique_ptr<CVelmoraDoc> doc;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<Sheet> sheet;
};

TEST_F(PageProperties, TheTypedSizeSelectsItsPaperAndOrientation)
{
    Open();
    const HWND page = LayoutPage();
    // The rows share one sheet and build on each other, so their order counts. The row with abc
    // expects landscape because 279.4 x 215.9 before it left landscape checked; moved behind a
    // portrait row it would fail.
    const struct {
        const char* width;
        const char* height;
        int paper;
        bool landscape;
    } rows[] = {
        {"210", "297", 4, false},
        {"297", "210", 4, true},
        {"210", "296", 0, false},
        {"148", "210", 5, false},
        // Outside the range or no measurement: custom, the orientation as it was.
        {"75.99", "297", 0, false},
        {"279.4", "215.9", 1, true},
        {"abc", "297", 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.width) + " x " + row.height);
        typeInto(page, Layout::IdWidth, QString::fromUtf8(row.width));
        typeInto(page, Layout::IdHeight, QString::fromUtf8(row.height));
        // A paper matches in both directions: 210 x 297 and 297 x 210 both give item 4, and the
        // wider side decides the orientation. One millimetre off, as in 210 x 296, is already
        // custom, item 0.
        EXPECT_EQ(selectedData(page, Layout::IdPaper), row.paper);
        EXPECT_EQ(checkedBox(page, Layout::IdLandscape), row.landscape);
        EXPECT_NE(checkedBox(page, Layout::IdPortrait), row.landscape);
    }
}

TEST_F(PageProperties, APaperTakesTheOrientationAndTheOtherOrientationExchangesTheSides)
{
    Open();
    const HWND page = LayoutPage();
    // Starts from a custom portrait size. The landscape click comes before the paper is chosen, so
    // A4 has to arrive turned, with 297 as the width.
    typeInto(page, Layout::IdWidth, QStringLiteral("200"));
    typeInto(page, Layout::IdHeight, QStringLiteral("250"));
    clickOn(page, Layout::IdLandscape);
    chooseData(page, Layout::IdPaper, 4);
    const std::string a4Long = textOf(page, Layout::IdWidth);
    const std::string a4Short = textOf(page, Layout::IdHeight);
    // Looks for the digits inside the text, so that decimals or a unit beside the number do not
    // matter.
    EXPECT_NE(a4Long.find("297"), std::string::npos) << a4Long;
    EXPECT_NE(a4Short.find("210"), std::string::npos) << a4Short;
    // Custom leaves the edits as they are.
    chooseData(page, Layout::IdPaper, 0);
    EXPECT_EQ(textOf(page, Layout::IdWidth), a4Long);
    chooseData(page, Layout::IdPaper, 4);
    // Clicking the checked orientation changes nothing; the other one exchanges.
    clickOn(page, Layout::IdLandscape);
    EXPECT_EQ(textOf(page, Layout::IdWidth), a4Long);
    clickOn(page, Layout::IdPortrait);
    EXPECT_EQ(textOf(page, Layout::IdWidth), a4Short);
    EXPECT_EQ(textOf(page, Layout::IdHeight), a4Long);
    // The exchanged sides are still the same paper, so the combo must not fall back to custom.
    EXPECT_EQ(selectedData(page, Layout::IdPaper), 4);
}

TEST_F(PageProperties, OccurrencesOutOfOrderAreRefusedOnTheMinimumAndChangeNothing)
{
    // Set before the sheet opens, which gives the refused Apply known values to leave alone: 1 and
    // 4 must still stand afterwards.
    Page()->SetOccurs(1, 4);
    Open();
    const HWND page = GeneralPage();
    EXPECT_EQ(textOf(page, General::IdPageId), KV::MessageText("MSG_VM_NOINFO").ToUtf8());
    // Each number is valid by itself, so both edits accept them. The pair, a minimum of 5 over a
    // maximum of 3, is refused at Apply.
    setText(page, General::IdMinOccurs, u"5");
    setText(page, General::IdMaxOccurs, u"3");
    EXPECT_FALSE(sheet->OnApply());
    // Comparing the whole list proves that exactly one message came up, not just that this one was
    // among them.
    EXPECT_EQ(Shown(), std::vector<std::string>{KV::MessageText("MSG_VM_INCORRECT_MIN_MAX_VALUE").ToUtf8()});
    EXPECT_EQ(GetFocus(), GetDlgItem(page, General::IdMinOccurs));
    EXPECT_EQ(Page()->GetMinOccurs(), 1);
    EXPECT_EQ(Page()->GetMaxOccurs(), 4);
    EXPECT_FALSE(Page()->GetUndoStack()->CanUndo());
    // Beyond the spins' range the spin moves to its end.
    setText(page, General::IdMinOccurs, u"40000");
    // The correction happens in the edit at once, without an Apply: 40000 becomes 32767 here, and
    // a maximum of 0 becomes 1 below.
    EXPECT_EQ(textOf(page, General::IdMinOccurs), "32767");
    setText(page, General::IdMaxOccurs, u"0");
    EXPECT_EQ(textOf(page, General::IdMaxOccurs), "1");
    // An empty name is refused too.
    setText(page, General::IdMinOccurs, u"2");
    setText(page, General::IdMaxOccurs, u"6");
    // Three blanks count as an empty name, because the name is trimmed before it is judged. The
    // same trimming turns " Back " into "Back" further down.
    typeInto(page, General::IdName, QStringLiteral("   "));
    EXPECT_FALSE(sheet->OnApply());
    EXPECT_EQ(Shown(), std::vector<std::string>{KV::MessageText("MSG_VM_PAGE_NAME_CANNOT_BE_EMPTY").ToUtf8()});
    typeInto(page, General::IdName, QStringLiteral(" Back "));
    EXPECT_TRUE(sheet->OnApply());
    EXPECT_EQ(Page()->GetName(), KV::CUnicodeString(u"Back"));
    // The values 2 and 6 were typed before the name was refused. They stayed in the edits and are
    // written by the Apply that succeeds.
    EXPECT_EQ(Page()->GetMinOccurs(), 2);
    EXPECT_EQ(Page()->GetMaxOccurs(), 6);
}

TEST_F(PageProperties, BlackAndWhiteDisablesTheBackgroundAreaAndResetsTheBackgroundToWhite)
{
    Open();
    const HWND page = LayoutPage();
    const HWND greys = GetDlgItem(page, Layout::IdBackgroundGrey);
    // Sets a known starting style first, with two background greys and the second one's data
    // selected, so that the change to style 1 has something to take away.
    chooseData(page, Layout::IdColorStyle, 0);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, Layout::IdBackgroundArea)));
    EXPECT_EQ(SendMessageW(greys, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(selectedData(page, Layout::IdBackgroundGrey), 1);
    chooseData(page, Layout::IdColorStyle, 1);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, Layout::IdBackgroundArea)));
    EXPECT_EQ(SendMessageW(greys, CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(selectedData(page, Layout::IdBackgroundGrey), 0);
    // Up to here the white background is held by the sheet's layout page. The form's page takes it
    // at the Apply that follows.
    EXPECT_EQ(sheet->GetLayoutPage().BackgroundColorKind, 0xFFFFFF);
    ASSERT_TRUE(sheet->OnApply());
    EXPECT_EQ(Page()->GetColorSystemMode(), 1);
    EXPECT_EQ(Page()->GetBackgroundColorInfo()->GetStoredValue().Dropout, DC_White);
}

TEST_F(PageProperties, ASizeTooSmallForTheBlocksIsRefusedAndLeavesPageBlocksAndUndoAsTheyWere)
{
    const KV::CSize size = Page()->GetSize();
    const KV::CPoint at(300, 300);
    const KV::CSize blockSize(2000, 300);
    KV::CPtr<IBlock> wide = Page()->CreateBlockAt(BT_StaticText, &at, &blockSize);
    // Read back from the block, not computed from the requested place and size, so the later
    // comparison uses what the layout really made of them.
    const KV::CRect rect = KV::CheckCast<CShellBlock>(wide.Ptr())->GetBoundingRect();
    // Creating the block must not count as a step. The state taken next is the bottom of the
    // stack, to which one undo has to return.
    doc->ResetUndo();
    const int state = Page()->GetUndoStack()->GetTopState();
    // The view shrinks a text to fit; a listener that refuses stands for a
    // block that cannot shrink enough.
    CRefusingListener refusing;
    Page()->Advise(&refusing, 0);
    Open();
    // At 300 dots per inch, 100 mm is about 1181 dots, while the block reaches from 300 to 2300.
    typeInto(LayoutPage(), Layout::IdWidth, QStringLiteral("100"));
    typeInto(GeneralPage(), General::IdName, QStringLiteral("Narrow"));
    // Apply still succeeds as a whole: the name from the general page is taken, and the refused
    // size is reported by a message box.
    EXPECT_TRUE(sheet->OnApply());
    EXPECT_EQ(Shown(), std::vector<std::string>{
        KV::MessageText("MSG_VM_CANT_REPOSITION_BLOCKS_ON_PAGE_WITH_NEW_SIZE").ToUtf8()});
    EXPECT_EQ(Page()->GetSize(), size);
    EXPECT_EQ(KV::CheckCast<CShellBlock>(wide.Ptr())->GetBoundingRect(), rect);
    // The general page's name stays; the layout page left nothing behind.
    EXPECT_EQ(Page()->GetName(), KV::CUnicodeString(u"Narrow"));
    // The listener is a local object, so the page has to let go of it before the test ends.
    Page()->Unadvise(&refusing);
    // A single undo takes back the name and reaches the recorded state. That shows the refused
    // size left no step of its own on the stack.
    Page()->GetUndoStack()->Undo();
    EXPECT_EQ(Page()->GetUndoStack()->GetTopState(), state);
    EXPECT_FALSE(Page()->GetUndoStack()->CanUndo());
}

TEST_F(PageProperties, TheSheetReopensOnThePageItWasClosedOnAlsoAfterTheSettingsWereStored)
{
    Open();
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    sheet->SetActivePage(1);
    // Cancel remembers the page too, since this is a matter of the view and not of the changes
    // given up.
    sheet->OnCancel();
    sheet.reset();
    EXPECT_EQ(GetShellSettings()->LastPageSettingsPage, KV::CUnicodeString(u"IDD_VM_PAGE_PROPERTIES_LAYOUT"));
    GetShellSettings()->Save();
    // Emptied between Save and Load, so the name found afterwards can only have come from the
    // stored settings.
    GetShellSettings()->LastPageSettingsPage.Empty();
    GetShellSettings()->Load();
    Open();
    EXPECT_EQ(sheet->GetActiveIndex(), 1);
    sheet->SetActivePage(0);
    sheet->OnOK();
    EXPECT_EQ(GetShellSettings()->LastPageSettingsPage, KV::CUnicodeString(u"IDD_VM_PAGE_PROPERTIES_GENERAL"));
}

TEST_F(PageProperties, ThePagePropertiesCommandChangesNameAndSizeInOneUndoStepAndRenamesTheTab)
{
    const KV::CUnicodeString name = Page()->GetName();
    const KV::CSize size = Page()->GetSize();
    // Shows that the action really ran. Without this check, a command that opened no sheet would
    // be noticed only by the later comparisons.
    bool ran = false;
    onNextModalSheet([&ran](HWND dialog) {
        ran = true;
        QTabWidget* tabs = WinQt::WidgetOf(dialog)->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        const HWND general = WinQt::WindowOf(tabs->widget(0));
        const HWND layout = WinQt::WindowOf(tabs->widget(1));
        typeInto(general, General::IdName, QStringLiteral("Cover"));
        tabs->setCurrentIndex(1);
        // Landscape is checked before the paper is chosen, so A5 is entered as 210 x 148 and not
        // as 148 x 210.
        clickOn(layout, Layout::IdLandscape);
        chooseData(layout, Layout::IdPaper, 5);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    ASSERT_TRUE(View()->OnCmdMsg(ID_PAGE_PROPERTIES, WEX::CN_COMMAND, nullptr, nullptr));
    ASSERT_TRUE(ran);
    EXPECT_EQ(Page()->GetName(), KV::CUnicodeString(u"Cover"));
    // MetricToDots takes hundredths of a millimetre: 21000 is 210 mm, about 2480 dots at a
    // resolution of 300.
    const KV::CSize a5Landscape(Page()->MetricToDots(21000), Page()->MetricToDots(14800));
    EXPECT_EQ(Page()->GetSize(), a5Landscape);
    CVelmoraTabControl* tabs = View()->GetContainer()->GetTabControl();
    EXPECT_EQ(tabs->GetStrip().GetTab(tabs->GetStrip().GetCurSel()).text, KV::CUnicodeString(u"Cover"));
    View()->Undo();
    EXPECT_EQ(Page()->GetName(), name);
    EXPECT_EQ(Page()->GetSize(), size);
    // Name and size came back with the one undo above, and nothing may be left to take back.
    EXPECT_FALSE(Page()->GetUndoStack()->CanUndo());
}

TEST_F(PageProperties, OkKeepsSizeAndMarginsTheUserDidNotChangeDotForDot)
{
    // The dot values below are meant for this resolution; at another one they would stand for
    // other measurements.
    ASSERT_EQ(Page()->GetResolution(), 300);
    // Sizes and margins that are no whole number of millimetres (a page as
    // PDF import makes it), shown without decimals.
    const struct {
        const char* name;
        // Letter shows why rounding matters: 2550 dots are 215.9 mm and show as 216, which would
        // read back as 2551 dots.
        KV::CSize size;
        // Right and bottom are positions on the page, not distances from its edge: 2450 on a width
        // of 2550 leaves a margin of 100 dots.
        KV::CRect margins;
    } pages[] = {
        {"Letter", KV::CSize(2550, 3300), KV::CRect(100, 110, 2450, 3190)},
        {"A4", KV::CSize(2480, 3508), KV::CRect(118, 130, 2362, 3390)},
        {"Odd", KV::CSize(1234, 2345), KV::CRect(101, 99, 1133, 2246)},
    };
    for (const auto& row : pages) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(Page()->SetSize(row.size));
        Page()->SetMargins(row.margins);
        Open();
        // The new name gives Apply something to write, and finding it on the page afterwards
        // proves that the sheet was applied and not skipped.
        typeInto(GeneralPage(), General::IdName, QString::fromUtf8(row.name));
        ASSERT_TRUE(sheet->OnApply());
        EXPECT_EQ(Shown(), std::vector<std::string>{});
        EXPECT_EQ(Page()->GetName(), KV::CUnicodeString::FromUtf8(row.name));
        EXPECT_EQ(Page()->GetSize(), row.size);
        EXPECT_EQ(Page()->GetMargins(), row.margins);
        // The next row changes the page directly, so it needs a sheet that reads the page anew.
        sheet.reset();
    }
    // The other orientation turns the exact size; a typed width is applied,
    // the height the user left keeps its dots.
    ASSERT_TRUE(Page()->SetSize(KV::CSize(2550, 3300)));
    Page()->SetMargins(KV::CRect(100, 110, 2450, 3190));
    Open();
    clickOn(LayoutPage(), Layout::IdLandscape);
    ASSERT_TRUE(sheet->OnApply());
    // The sides are exchanged in dots. Taken from the rounded millimetres in the edits, they would
    // miss these values.
    EXPECT_EQ(Page()->GetSize(), KV::CSize(3300, 2550));
    sheet.reset();
    Open();
    typeInto(LayoutPage(), Layout::IdWidth, QStringLiteral("200"));
    typeInto(LayoutPage(), Layout::IdLeftMargin, QStringLiteral("10"));
    ASSERT_TRUE(sheet->OnApply());
    // 200 mm gives about 2362 dots for the typed width, while the height keeps the 2550 left by
    // the turn before. The margins follow the same rule: the left one is typed, the top one keeps
    // its 110.
    EXPECT_EQ(Page()->GetSize(), KV::CSize(Page()->MetricToDots(20000), 2550));
    EXPECT_EQ(Page()->GetMargins().left, Page()->MetricToDots(1000));
    EXPECT_EQ(Page()->GetMargins().top, 110);
}

TEST_F(PageProperties, AColourStyleKeepsTheOrientationSizesAndMarginsTypedBeforeIt)
{
    ASSERT_TRUE(Page()->SetSize(KV::CSize(Page()->MetricToDots(21000), Page()->MetricToDots(29700))));
    Open();
    const HWND page = LayoutPage();
    // Orientation and margin are changed but not applied, so at the change of style they exist in
    // the sheet alone. Reloading the edits from the page at that point would lose them.
    clickOn(page, Layout::IdLandscape);
    typeInto(page, Layout::IdTopMargin, QStringLiteral("15"));
    chooseData(page, Layout::IdColorStyle, 3);
    EXPECT_NE(textOf(page, Layout::IdWidth).find("297"), std::string::npos) << textOf(page, Layout::IdWidth);
    EXPECT_NE(textOf(page, Layout::IdHeight).find("210"), std::string::npos) << textOf(page, Layout::IdHeight);
    EXPECT_NE(textOf(page, Layout::IdTopMargin).find("15"), std::string::npos) << textOf(page, Layout::IdTopMargin);
    EXPECT_TRUE(checkedBox(page, Layout::IdLandscape));
    EXPECT_EQ(selectedData(page, Layout::IdPaper), 4);
    ASSERT_TRUE(sheet->OnApply());
    EXPECT_EQ(Page()->GetSize(), KV::CSize(Page()->MetricToDots(29700), Page()->MetricToDots(21000)));
    EXPECT_EQ(Page()->GetMargins().top, Page()->MetricToDots(1500));
    EXPECT_EQ(Page()->GetColorSystemMode(), 3);
}

// Everything the sheet writes into a page.
struct CPageState {
    KV::CUnicodeString name;
    int minOccurs = 0;
    int maxOccurs = 0;
    KV::CSize size;
    KV::CRect margins;
    int colorStyle = 0;
    int backgroundArea = 0;
    CColorValue background;
    KV::CUnicodeString fontName;
    int fontSize = 0;
};

// Takes copies of the values, so a snapshot stays as it was while the page is changed, undone and
// redone.
CPageState StateOf(CFormLayout* page)
{
    CPageState state;
    state.name = page->GetName();
    state.minOccurs = page->GetMinOccurs();
    state.maxOccurs = page->GetMaxOccurs();
    state.size = page->GetSize();
    state.margins = page->GetMargins();
    state.colorStyle = page->GetColorSystemMode();
    state.backgroundArea = page->GetBackgroundInsideMargins();
    state.background = page->GetBackgroundColorInfo()->GetColor();
    state.fontName = page->GetDefaultFontName();
    state.fontSize = page->GetDefaultFontSize();
    return state;
}

// Uses EXPECT throughout, so one run reports every field that differs. A field added to CPageState
// has to be added here, in StateOf, and in the list of changed fields in the undo test.
void ExpectSameState(const CPageState& actual, const CPageState& expected)
{
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.minOccurs, expected.minOccurs);
    EXPECT_EQ(actual.maxOccurs, expected.maxOccurs);
    EXPECT_EQ(actual.size, expected.size);
    EXPECT_EQ(actual.margins, expected.margins);
    EXPECT_EQ(actual.colorStyle, expected.colorStyle);
    EXPECT_EQ(actual.backgroundArea, expected.backgroundArea);
    EXPECT_EQ(actual.background.Dropout, expected.background.Dropout);
    EXPECT_EQ(actual.background.Rgb, expected.background.Rgb);
    EXPECT_EQ(actual.fontName, expected.fontName);
    EXPECT_EQ(actual.fontSize, expected.fontSize);
}

// Chooses the first item of a combo other than the selected one, with its notification.
void chooseAnother(HWND dialog, int id)
{
    const HWND combo = GetDlgItem(dialog, id);
    const LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // The first index that differs is taken: 1 when item 0 is selected, otherwise 0, also when
        // nothing is selected. A list with no second item ends in the failure below.
        if (i != selected) {
            SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(combo));
            return;
        }
    }
    ADD_FAILURE() << "no other item in " << id;
}

TEST_F(PageProperties, OneUndoTakesBackEverythingTheSheetChangedAndRedoBringsItAgain)
{
    // Starts from 1 and 1, so that the later 2 and 5 change both numbers. The undo stack is reset
    // after this, which makes the recorded state the one a single undo returns to.
    Page()->SetOccurs(1, 1);
    doc->ResetUndo();
    const CPageState before = StateOf(Page());
    bool ran = false;
    onNextModalSheet([&ran, &before](HWND dialog) {
        ran = true;
        QTabWidget* tabs = WinQt::WidgetOf(dialog)->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        const HWND general = WinQt::WindowOf(tabs->widget(0));
        const HWND layout = WinQt::WindowOf(tabs->widget(1));
        tabs->setCurrentIndex(0);
        typeInto(general, General::IdName, QStringLiteral("Cover"));
        setText(general, General::IdMinOccurs, u"2");
        setText(general, General::IdMaxOccurs, u"5");
        tabs->setCurrentIndex(1);
        // Picks a style other than the current one, whatever the new form came with: 2 if it is 3
        // already, otherwise 3.
        chooseData(layout, Layout::IdColorStyle, before.colorStyle == 3 ? 2 : 3);
        // The style resets the background colour.
        chooseData(layout, Layout::IdBackgroundArea, before.backgroundArea == 1 ? 0 : 1);
        clickOn(layout, Layout::IdLandscape);
        chooseData(layout, Layout::IdPaper, 5);
        typeInto(layout, Layout::IdLeftMargin, QStringLiteral("12"));
        typeInto(layout, Layout::IdTopMargin, QStringLiteral("13"));
        typeInto(layout, Layout::IdRightMargin, QStringLiteral("14"));
        typeInto(layout, Layout::IdBottomMargin, QStringLiteral("15"));
        chooseAnother(layout, Layout::IdFontName);
        chooseAnother(layout, Layout::IdFontSize);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    ASSERT_TRUE(View()->OnCmdMsg(ID_PAGE_PROPERTIES, WEX::CN_COMMAND, nullptr, nullptr));
    ASSERT_TRUE(ran);
    // No message box means that none of the values was refused, so the comparisons below see a
    // complete change.
    EXPECT_EQ(Shown(), std::vector<std::string>{});
    const CPageState after = StateOf(Page());
    // Every field changed.
    EXPECT_NE(after.name, before.name);
    // These checks give the undo part its worth: a field the sheet had left alone would equal its
    // old value after the undo without proving anything.
    EXPECT_NE(after.minOccurs, before.minOccurs);
    EXPECT_NE(after.maxOccurs, before.maxOccurs);
    EXPECT_NE(after.size, before.size);
    EXPECT_NE(after.margins, before.margins);
    EXPECT_NE(after.colorStyle, before.colorStyle);
    EXPECT_NE(after.backgroundArea, before.backgroundArea);
    EXPECT_NE(after.background.Dropout, before.background.Dropout);
    EXPECT_NE(after.fontName, before.fontName);
    EXPECT_NE(after.fontSize, before.fontSize);
    {
        SCOPED_TRACE("undo");
        View()->Undo();
        ExpectSameState(StateOf(Page()), before);
        EXPECT_FALSE(Page()->GetUndoStack()->CanUndo()) << "one step";
    }
    {
        SCOPED_TRACE("redo");
        View()->Redo();
        ExpectSameState(StateOf(Page()), after);
    }
}

// Apply follows the changes: disabled as the sheet opens, enabled by a change
// on either page, disabled again once applied.
TEST_F(PageProperties, ApplyIsOfferedOnceSomethingChangedUntilItIsApplied)
{
    const struct {
        const char* name;
        std::function<void(HWND general, HWND layout)> change;
    } changes[] = {
        {"the orientation", [](HWND, HWND layout) { clickOn(layout, Layout::IdLandscape); }},
        {"the colour style", [](HWND, HWND layout) { chooseAnother(layout, Layout::IdColorStyle); }},
        {"the name", [](HWND general, HWND) { typeInto(general, General::IdName, QStringLiteral("Cover")); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        Open();
        auto* buttons = WinQt::WidgetOf(sheet->GetSafeHwnd())->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QPushButton* apply = buttons->button(QDialogButtonBox::Apply);
        ASSERT_NE(apply, nullptr);
        // Shows both pages once before looking at the button, so that filling their controls is
        // covered as well: it must not pass for a change by the user.
        sheet->SetActivePage(1);
        sheet->SetActivePage(0);
        ProcessEvents();
        EXPECT_FALSE(apply->isEnabled()) << "nothing changed yet";
        // Brings the page with the control to the front before it is used. The name is compared as
        // a std::string because two char pointers would compare by address.
        sheet->SetActivePage(change.name == std::string("the name") ? 0 : 1);
        ProcessEvents();
        change.change(GeneralPage(), LayoutPage());
        ProcessEvents();
        EXPECT_TRUE(apply->isEnabled());
        // Clicks the real button instead of calling OnApply, so the path from the button to the
        // sheet is tested as well.
        QTest::mouseClick(apply, Qt::LeftButton);
        ProcessEvents();
        EXPECT_FALSE(apply->isEnabled()) << "applied";
        EXPECT_EQ(Shown(), std::vector<std::string>{});
        sheet.reset();
    }
    // The name is the last of the three changes and was applied through the button, so it must
    // have reached the page.
    EXPECT_EQ(Page()->GetName().ToUtf8(), "Cover");
}

// The colour styles stand in one order in the wizard and in Page
// Properties, so that a style is found where it was found before.
TEST_F(PageProperties, TheWizardAndTheSheetListTheColourStylesInOneOrder)
{
    // Collects the item data in list order, which lets the two combos be compared without relying
    // on their texts.
    const auto styles = [](HWND page, int id) {
        const HWND combo = GetDlgItem(page, id);
        std::vector<int> order;
        const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            order.push_back(static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
        }
        return order;
    };
    Open();
    sheet->SetActivePage(1);
    ProcessEvents();
    const std::vector<int> inSheet = styles(LayoutPage(), Layout::IdColorStyle);
    sheet.reset();
    std::vector<int> inWizard;
    auto* timer = new QTimer();
    timer->setInterval(5);
    // Waits for the wizard itself: a tick that finds no modal window, or one that is no
    // CFormWizard, does nothing and leaves the timer running.
    QObject::connect(timer, &QTimer::timeout, [timer, &inWizard, &styles] {
        QWidget* widget = QApplication::activeModalWidget();
        auto* wizard =
            widget == nullptr ? nullptr : dynamic_cast<CFormWizard*>(WEX::CWindow::FromHandle(WinQt::WindowOf(widget)));
        if (wizard == nullptr) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        // Next leads to the style page, whose combo is read before Cancel ends the wizard. That
        // Cancel also makes RunNewFormWizard return false below.
        wizard->PressButton(WEX::PSBTN_NEXT);
        inWizard = styles(wizard->GetStylePage().GetSafeHwnd(), 1194);
        wizard->PressButton(WEX::PSBTN_CANCEL);
    });
    timer->start();
    CNewFormSettings settings;
    settings.Reset();
    ASSERT_NE(GetShellDialogs(), nullptr);
    EXPECT_FALSE(GetShellDialogs()->RunNewFormWizard(settings));
    // The fixed count keeps the comparison from passing with two empty lists.
    EXPECT_EQ(inSheet.size(), 6U);
    EXPECT_EQ(inWizard, inSheet);
}

TEST_F(PageProperties, BothPagesOfTheSheetDrawForALook)
{
    Open();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Each page is brought to the front and given its events before the picture is taken. The
    // pictures go into the temporary folder and vanish with it at the end of the test.
    for (int index : {0, 1}) {
        sheet->SetActivePage(index);
        ProcessEvents();
        const QImage shot = WinQt::WidgetOf(sheet->GetSafeHwnd())->grab().toImage();
        EXPECT_GT(shot.width(), 200);
        const QString path = folder.filePath(QStringLiteral("page-properties-%1.png").arg(index));
        EXPECT_TRUE(shot.save(path));
    }
}

} // namespace
