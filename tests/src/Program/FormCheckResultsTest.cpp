// The form check's results window in the program's results pane and the
// publishing question, through the program's own registrations: findings
// listed with their page names, blocks marked and shown, findings following
// page deletions, the UTF-16LE report, and publishing only on 1145.
#include "ProgramFixture.h"
#include "WidgetTest.h"

#include "Dialogs/FormCheckResultsDlg.h"
#include "Form/Block.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormChecker.h"
#include "FormFile/FormFile.h"
#include "Frame/MainFrame.h"
#include "Frame/MainSplitter.h"
#include "Frame/VelmoraApp.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <initializer_list>

namespace formcheckresultstest {

using KV::CRect;
using KV::CUnicodeString;

// Drives the form check through the main frame's commands and then inspects the results window in
// the pane. Some tests run the real check on overlapping blocks; others hand made-up findings to
// SetResults, which lets them choose page indexes and blocks freely. Selecting a line sends the
// list's notification to the dialog by hand and then runs the idle update, because the buttons'
// enabled state is refreshed there. The publishing question is modal, so its answer is scheduled
// before the command that raises it. Message boxes are recorded and answered through the shared
// MessageBoxes() record.
class FormCheckResults : public SettingsFixture {
protected:
    static void SetUpTestSuite() { EnsureProgramServices(); }
    void SetUp() override
    {
        SettingsFixture::SetUp();
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDOK;
    }
    void TearDown() override
    {
        // Leaves no start window runner behind for the next test.
        RegisterStartWindowRunner({});
        MessageBoxes().shown.clear();
        SettingsFixture::TearDown();
    }

    void RunProgram(const std::function<void(CVelmoraApp&)>& body) { RunProgramOnNewForm(body); }

    // Passes the rectangle as a corner and a size, so CRect(300, 2000, 1300, 2150) becomes the
    // point (300, 2000) and the size 1000 by 150. SetRegionRect then fixes the exact rectangle,
    // whatever size the creation settled on.
    static KV::CPtr<IBlock> AddBlock(CFormLayout* page, int kind, const CRect& rect)
    {
        const KV::CPoint at(rect.left, rect.top);
        const KV::CSize size(rect.Width(), rect.Height());
        KV::CPtr<IBlock> block = page->CreateBlockAt(kind, &at, &size);
        block->SetRegionRect(rect);
        return block;
    }
    // DeleteAt takes an index, so the block is looked up by its address first. The loop ends at
    // the deletion because the later indexes shift; a block that is not on the page fails the
    // test.
    static void DeleteBlock(CFormLayout* page, IBlock* block)
    {
        IBlocks* blocks = page->GetBlocks();
        for (int i = 0; i < blocks->GetCount(); ++i) {
            if (blocks->GetAt(i) == block) {
                blocks->DeleteAt(i);
                return;
            }
        }
        ADD_FAILURE() << "no such block";
    }
    // The command itself is handled before SendMessageW returns. ProcessEvents then lets posted
    // work, such as layout and painting, finish before the checks.
    static void Choose(CMainFrame& frame, UINT id)
    {
        frame.SendMessageW(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        ProcessEvents();
    }
    // Compares only the text before the first '%', since the shown box has its parameters filled
    // in. For a message "Delete %1?" the box text has to start with "Delete ". A message that
    // begins with a parameter would match whatever box was shown.
    static bool WasShown(const char* identifier)
    {
        const CUnicodeString text = KV::CMessage(identifier).UnicodeStr();
        for (const CShownMessageBox& box : MessageBoxes().shown) {
            if (box.text.ToQString().startsWith(text.ToQString().section(u'%', 0, 0))) {
                return true;
            }
        }
        return false;
    }
    // The window can be fetched while the pane is hidden, and tests rely on that before and after
    // showing it. The cast checks that the program's own registration supplied this dialog.
    static CFormCheckResultsDlg& Results(CMainFrame& frame)
    {
        auto* window = dynamic_cast<CFormCheckResultsDlg*>(frame.GetSplitter()->GetLeft().GetResultsWindow());
        EXPECT_NE(window, nullptr) << "the program's results window is the dialog";
        return *window;
    }
    static HWND List(CFormCheckResultsDlg& results) { return results.GetDlgItem(CFormCheckResultsDlg::IdList); }
    static std::vector<std::string> Lines(CFormCheckResultsDlg& results)
    {
        std::vector<std::string> lines;
        HWND list = List(results);
        for (int i = 0; i < static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)); ++i) {
            // LB_GETTEXTLEN leaves out the terminating null that LB_GETTEXT writes, so the buffer
            // is one unit longer and is cut back afterwards. A line of 5 units needs a buffer of
            // 6.
            std::u16string text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, u'\0');
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
            text.resize(text.size() - 1);
            lines.push_back(QString::fromStdU16String(text).toStdString());
        }
        return lines;
    }
    // Selects a line as a click does: the list tells its dialog.
    static void SelectLine(CFormCheckResultsDlg& results, int line, WORD notification = LBN_SELCHANGE)
    {
        HWND list = List(results);
        // LB_SETCURSEL changes the selection without notifying the parent, so the WM_COMMAND below
        // has to follow. The notification parameter lets the same helper stand for a selection, a
        // double click or the list gaining the focus.
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
        SendMessageW(results.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(CFormCheckResultsDlg::IdList, notification),
            reinterpret_cast<LPARAM>(list));
        // Button states are refreshed in the idle update, so without this call Enabled would read
        // the state from before the selection.
        WEX::RunIdleUpdate();
    }
    static bool Enabled(CFormCheckResultsDlg& results, int id) { return IsWindowEnabled(results.GetDlgItem(id)) != FALSE; }
    // Builds a finding without running the checker. With no blocks given, it concerns its page
    // only.
    static CFormCheckResult Finding(
        int pageIndex, const char16_t* message, std::initializer_list<KV::CPtr<IBlock>> blocks = {})
    {
        CFormCheckResult finding;
        finding.PageIndex = pageIndex;
        finding.Message = message;
        for (const KV::CPtr<IBlock>& block : blocks) {
            finding.Blocks.Add(block);
        }
        return finding;
    }
    static KV::CArray<CFormCheckResult> Findings(std::initializer_list<CFormCheckResult> list)
    {
        KV::CArray<CFormCheckResult> findings;
        for (const CFormCheckResult& finding : list) {
            findings.Add(finding);
        }
        return findings;
    }
    static void AnswerPublishQuestion(int button, bool& asked)
    {
        // A modal window already up when this is called is remembered, so the timer does not
        // mistake it for the question.
        QWidget* running = QApplication::activeModalWidget();
        auto* timer = new QTimer();
        timer->setInterval(5);
        // The timer keeps polling until a new modal window appears. It refers to the caller's
        // asked flag, so that flag has to outlive the question.
        QObject::connect(timer, &QTimer::timeout, [timer, running, button, &asked] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || modal == running) {
                return;
            }
            // Stopped before the answer is sent, since handling the answer may run events and must
            // not lead to a second one.
            timer->stop();
            timer->deleteLater();
            const HWND dialog = WinQt::WindowOf(modal);
            // Looks for the publish button to recognise the dialog. This comes before the answer,
            // which may close the window and take its controls with it.
            asked = GetDlgItem(dialog, CPublishWithWarningsDlg::IdPublish) != nullptr;
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(button), BN_CLICKED),
                reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
        });
        timer->start();
    }
};

TEST_F(FormCheckResults, CheckListsMarksAndShowsTheOverlapAndPublishingAsksFirst)
{
    RunProgram([&](CVelmoraApp& app) {
        CMainFrame& frame = app.GetMainFrame();
        CVelmoraDoc* doc = app.GetFormDocument();
        CVelmoraView* view = frame.GetView();
        doc->AddPages(1);
        CFormLayout* second = doc->GetForm().GetPage(1);
        // The two rectangles share x 400 to 1300 and y 2050 to 2150, an area of 900 by 100, which
        // is the overlap the check has to report.
        KV::CPtr<IBlock> upper = AddBlock(second, BT_StaticText, CRect(300, 2000, 1300, 2150));
        KV::CPtr<IBlock> lower = AddBlock(second, BT_StaticText, CRect(400, 2050, 1400, 2200));
        // Moves away from the page with the overlap, so that selecting the finding visibly has to
        // change the page.
        doc->SelectPage(0, false);

        Choose(frame, ID_CHECK_FORM);
        ASSERT_TRUE(frame.IsResultsPaneShown());
        CFormCheckResultsDlg& results = Results(frame);
        EXPECT_TRUE(results.IsWindowVisible());
        // The page's name, the message and the two texts by their names.
        const std::string overlap = KV::SubstParam(KV::MessageText("MSG_VM_CHECKFORM_FINDING_ELEMENTS"),
            second->GetName() + u": " + KV::MessageText("MSG_VM_CHECKFORM_OVERLAPPED_ELEMENTS"),
            GetElementName(upper.Ptr(), CUnicodeString()) + u", " + GetElementName(lower.Ptr(), CUnicodeString()))
                                        .ToUtf8();
        const std::vector<std::string> lines = Lines(results);
        // Other findings may be listed as well, so the line is searched for and its index kept for
        // the selections below. -1 means it was not found.
        int line = -1;
        for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
            line = lines[static_cast<size_t>(i)] == overlap ? i : line;
        }
        ASSERT_GE(line, 0) << "the overlap is listed with its page's name and its elements";
        EXPECT_TRUE(Enabled(results, CFormCheckResultsDlg::IdSaveReport));
        EXPECT_FALSE(Enabled(results, CFormCheckResultsDlg::IdGoTo)) << "no line selected";

        // Selecting the line shows its page and marks both blocks.
        SelectLine(results, line);
        EXPECT_EQ(doc->GetCurrentPageIndex(), 1);
        EXPECT_TRUE(upper->IsMarked());
        EXPECT_TRUE(lower->IsMarked());
        EXPECT_TRUE(Enabled(results, CFormCheckResultsDlg::IdGoTo));
        // The list taking the focus clears the marks.
        SelectLine(results, line, LBN_SETFOCUS);
        EXPECT_FALSE(upper->IsMarked());

        // Go to selects exactly the finding's blocks.
        doc->SelectPage(0, false);
        // The first page is current again at this point, so the double click has to switch pages
        // as well as select the blocks.
        SelectLine(results, line, LBN_DBLCLK);
        EXPECT_EQ(doc->GetCurrentPageIndex(), 1);
        KV::CArray<CBoxPresentation*> selected;
        view->GetSelectedPresentations(selected, false);
        EXPECT_EQ(selected.Size(), 2);
        EXPECT_FALSE(WasShown("MSG_VM_FORM_CHECK_SOME_BLOCKS_DELETED"));

        // Publishing with findings asks: 1146 publishes nothing and keeps the list.
        bool asked = false;
        // Scheduled before the command, which does not return until the question has been
        // answered.
        AnswerPublishQuestion(CPublishWithWarningsDlg::IdDontPublish, asked);
        Choose(frame, ID_FILE_PUBLISH);
        EXPECT_TRUE(asked);
        EXPECT_FALSE(doc->GetForm().IsPublished());
        EXPECT_TRUE(frame.IsResultsPaneShown());
        // The same lines as before: declining must not clear the findings, though publishing was
        // asked for.
        EXPECT_EQ(Lines(results), lines);
        // Gives the form a file before the attempt that goes through with publishing.
        ASSERT_TRUE(doc->SaveTo(CUnicodeString::FromQString(Path("form.vmf"))));
        // Still true from the first question, so it is reset; otherwise the second check would
        // pass without a second question.
        asked = false;
        AnswerPublishQuestion(CPublishWithWarningsDlg::IdPublish, asked);
        Choose(frame, ID_FILE_PUBLISH);
        EXPECT_TRUE(asked);
        EXPECT_TRUE(doc->GetForm().IsPublished());
        EXPECT_FALSE(frame.IsResultsPaneShown());

        // A published page is not acted on: the message, and the pane goes.
        frame.ShowResultsPane(true);
        MessageBoxes().shown.clear();
        SelectLine(results, line);
        EXPECT_TRUE(WasShown("MSG_VM_FORM_ALREADY_PUBLISHED"));
        EXPECT_FALSE(frame.IsResultsPaneShown());
        EXPECT_EQ(&Results(frame), &results) << "the one window stays for later checks";
        // The saved form leaves no recent-file entry behind for the next tests.
        while (app.GetRecentFiles().GetFileCount() > 0) {
            app.GetRecentFiles().RemoveAt(0);
        }
    });
}

TEST_F(FormCheckResults, ADeletedBlockIsNeverTakenForANewOneAndAFindingWithoutBlocksOnlyShowsItsPage)
{
    RunProgram([&](CVelmoraApp& app) {
        CMainFrame& frame = app.GetMainFrame();
        CVelmoraDoc* doc = app.GetFormDocument();
        CFormLayout* page = doc->GetForm().GetPage(0);
        KV::CPtr<IBlock> first = AddBlock(page, BT_StaticText, CRect(300, 2000, 1300, 2150));
        KV::CPtr<IBlock> second = AddBlock(page, BT_StaticText, CRect(400, 2050, 1400, 2200));
        doc->AddPages(1);
        CFormCheckResultsDlg& results = Results(frame);
        frame.ShowResultsPane(true);
        results.SetResults(Findings({Finding(0, u"overlap", {first, second}), Finding(1, u"no blocks")}));

        // Without blocks: no go-to; a double click switches the page and says nothing.
        SelectLine(results, 1);
        EXPECT_EQ(doc->GetCurrentPageIndex(), 1);
        EXPECT_FALSE(Enabled(results, CFormCheckResultsDlg::IdGoTo));
        MessageBoxes().shown.clear();
        doc->SelectPage(0, false);
        SelectLine(results, 1, LBN_DBLCLK);
        EXPECT_EQ(doc->GetCurrentPageIndex(), 1);
        // No message about deleted blocks: a finding that had no blocks from the start is not one
        // that lost them.
        EXPECT_TRUE(MessageBoxes().shown.empty());

        // The first finding's blocks deleted, new blocks made: none is marked.
        doc->SelectPage(0, false);
        // The plain pointer serves only to find the block on the page. The test's own reference is
        // dropped first, so it does not keep the deleted block alive.
        IBlock* gone = first.Ptr();
        first = nullptr;
        DeleteBlock(page, gone);
        KV::CArray<KV::CPtr<IBlock>> made;
        // Eight new blocks give the memory of the deleted one a good chance of being used again. A
        // finding that compared bare addresses could then mark a new block by mistake.
        for (int i = 0; i < 8; ++i) {
            // Each block is 40 wide and starts 50 after the previous one, from 100 to 140 up to
            // 450 to 490, so they do not overlap.
            made.Add(AddBlock(page, BT_Frame, CRect(100 + 50 * i, 3000, 140 + 50 * i, 3040)));
        }
        SelectLine(results, 0);
        for (const KV::CPtr<IBlock>& block : made) {
            EXPECT_FALSE(block->IsMarked());
        }
        EXPECT_TRUE(second->IsMarked()) << "the block still there is marked";
        MessageBoxes().shown.clear();
        SelectLine(results, 0, LBN_DBLCLK);
        EXPECT_TRUE(WasShown("MSG_VM_FORM_CHECK_SOME_BLOCKS_DELETED"));
        KV::CArray<CBoxPresentation*> selected;
        frame.GetView()->GetSelectedPresentations(selected, false);
        // Just one is selected: the deleted block is skipped, and none of the eight new ones takes
        // its place.
        EXPECT_EQ(selected.Size(), 1) << "the remaining block is selected";
    });
}

TEST_F(FormCheckResults, FindingsFollowTheirPagesWhenAPageIsDeleted)
{
    RunProgram([&](CVelmoraApp& app) {
        CMainFrame& frame = app.GetMainFrame();
        CVelmoraDoc* doc = app.GetFormDocument();
        doc->AddPages(3);
        CFormFile& form = doc->GetForm();
        // Both names are taken before the deletion, while the last page still has index 3. The
        // lines are later expected to carry the same names.
        const std::string third = form.GetPage(3)->GetName().ToUtf8();
        const std::string first = form.GetPage(0)->GetName().ToUtf8();
        CFormCheckResultsDlg& results = Results(frame);
        frame.ShowResultsPane(true);
        // Deleting the page of index 1 drops findings b and d. Finding a stays on index 0, and c
        // moves from index 3 to 2 because one page before it is gone.
        results.SetResults(Findings({Finding(0, u"a"), Finding(1, u"b"), Finding(3, u"c"), Finding(1, u"d")}));

        // The view's page deletion (40166) on the page of index 1.
        doc->SelectPage(1, false);
        Choose(frame, ID_PAGE_DELETE);
        ASSERT_EQ(form.GetPageCount(), 3);
        ASSERT_EQ(results.GetResults().Size(), 2);
        EXPECT_EQ(results.GetResults()[0].PageIndex, 0);
        EXPECT_EQ(results.GetResults()[1].PageIndex, 2);
        EXPECT_EQ(Lines(results), (std::vector<std::string>{first + ": a", third + ": c"}));
    });
}

TEST_F(FormCheckResults, TheReportIsUtf16LittleEndianWithAMarkAndOneLinePerFinding)
{
    RunProgram([&](CVelmoraApp& app) {
        CMainFrame& frame = app.GetMainFrame();
        CVelmoraDoc* doc = app.GetFormDocument();
        doc->AddPages(2);
        doc->GetForm().GetPage(0)->SetName(u"P1");
        doc->GetForm().GetPage(2)->SetName(u"P3");
        CFormCheckResultsDlg& results = Results(frame);
        const QString path = Path("report.txt");
        // The second pass saves to the same path, so it also shows that an existing report is
        // replaced and not appended to.
        for (const bool two : {false, true}) {
            KV::CArray<CFormCheckResult> findings = Findings({Finding(0, u"First \u00e9")});
            if (two) {
                findings.Add(Finding(2, u"Second"));
            }
            results.SetResults(findings);
            results.SaveReport(CUnicodeString::FromQString(path));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QString expected = QStringLiteral("P1: First \u00e9\r\n");
            if (two) {
                expected += QStringLiteral("P3: Second\r\n");
            }
            // The length is given explicitly, so exactly the two bytes FF FE of the byte order
            // mark are taken.
            QByteArray wanted("\xFF\xFE", 2);
            wanted.append(reinterpret_cast<const char*>(expected.utf16()), expected.size() * 2);
            EXPECT_EQ(bytes, wanted) << (two ? "two findings" : "one finding");
        }
        // The pattern matches names that start with "report", so a temporary file named after the
        // report would show up beside it.
        EXPECT_TRUE(QDir(Path("")).entryList(QStringList{QStringLiteral("report*")}, QDir::Files)
                == QStringList{QStringLiteral("report.txt")}) << "no temporary file left";

        // Cleared: nothing to save.
        results.ClearResults();
        // The save button's state follows in the idle update, not at the moment the results are
        // cleared.
        WEX::RunIdleUpdate();
        EXPECT_FALSE(Enabled(results, CFormCheckResultsDlg::IdSaveReport));
    });
}

TEST_F(FormCheckResults, ClosingThePaneKeepsTheWindowThatTheNextCheckShowsAndTheLayoutFollowsItsSize)
{
    RunProgram([&](CVelmoraApp& app) {
        CMainFrame& frame = app.GetMainFrame();
        CVelmoraDoc* doc = app.GetFormDocument();
        CFormLayout* page = doc->GetForm().GetPage(0);
        AddBlock(page, BT_StaticText, CRect(300, 2000, 1300, 2150));
        AddBlock(page, BT_StaticText, CRect(400, 2050, 1400, 2200));
        Choose(frame, ID_CHECK_FORM);
        // The address is kept to show later that hiding the pane does not destroy the window and
        // that the next check fills the same one.
        CFormCheckResultsDlg* shown = &Results(frame);
        ASSERT_TRUE(frame.IsResultsPaneShown());
        frame.ShowResultsPane(false);
        Choose(frame, ID_CHECK_FORM);
        EXPECT_TRUE(frame.IsResultsPaneShown());
        EXPECT_EQ(&Results(frame), shown);
        EXPECT_FALSE(Lines(*shown).empty());

        // Anchored layout: 100 pixels wider, the list grows and the buttons move.
        auto rectOf = [&](int id) {
            RECT rect{};
            GetWindowRect(shown->GetDlgItem(id), &rect);
            // Converts from screen coordinates to the dialog's own, treating the rectangle as two
            // points. The comparisons then depend on the layout inside the dialog and not on where
            // the dialog stands.
            MapWindowPoints(nullptr, shown->GetSafeHwnd(), reinterpret_cast<POINT*>(&rect), 2);
            return rect;
        };
        const RECT window = shown->GetWindowRect();
        const RECT list = rectOf(CFormCheckResultsDlg::IdList);
        const RECT button = rectOf(CFormCheckResultsDlg::IdCheckAgain);
        // Only the width changes. SWP_NOMOVE makes the two zeros for the position irrelevant, and
        // the unchanged height is why the button's top has to stay the same.
        shown->SetWindowPos(nullptr, 0, 0, window.right - window.left + 100, window.bottom - window.top,
            SWP_NOMOVE | SWP_NOZORDER);
        ProcessEvents();
        // The list is anchored on both sides, so its right edge moves by 100 while its left edge
        // stays. The button keeps its size and follows the right edge, so its left edge moves by
        // 100.
        EXPECT_EQ(rectOf(CFormCheckResultsDlg::IdList).right, list.right + 100);
        EXPECT_EQ(rectOf(CFormCheckResultsDlg::IdList).left, list.left);
        EXPECT_EQ(rectOf(CFormCheckResultsDlg::IdCheckAgain).left, button.left + 100);
        EXPECT_EQ(rectOf(CFormCheckResultsDlg::IdCheckAgain).top, button.top);

        // A look at the pane, checked by eye once.
        frame.ShowResultsPane(true);
        // Gives the pane time to lay out and paint before the picture is taken. The check itself
        // covers only that the picture could be saved, not what it shows.
        ProcessEvents(50);
        EXPECT_TRUE(WinQt::WidgetOf(frame.GetSafeHwnd())->grab().save(Path("results-pane.png")));
    });
}

} // namespace formcheckresultstest
