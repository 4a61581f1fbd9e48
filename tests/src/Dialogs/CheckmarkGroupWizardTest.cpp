// The checkmark-group wizard on the offscreen platform: the description's
// settings, the type panes, the two second pages, the questions list and its
// spin editor, the label editor and label files, Finish and Cancel, and a
// picture of each page.
#include "DialogsTestTools.h"
#include "FormServicesFixture.h"
#include "SettingsFixture.h"

#include "Dialogs/CheckmarkGroupWizard.h"
#include "Dialogs/StringsListEditDialog.h"
#include "kv/Errors.h"

#include <QFile>

#include <functional>

namespace {

using namespace dialogstest;

// These tests drive the checkmark-group wizard, its label editor and its label-file reader as a
// user would, by sending messages to controls found by id, pressing wizard buttons or calling page
// methods. They then read back control texts, the wizard's description, the raised check errors or
// the message boxes. Modeless tests go through Open in the fixture. Modal ones queue a zero timer
// before DoModal, because that call does not return until the wizard closes. Message boxes are
// recorded outside the fixture, so their list is cleared and any changed answer put back.
constexpr int IdAnswersCount = 1336;
constexpr int IdAnswersTemplate = 1342;
constexpr int IdAnswersNumbering = 1353;
constexpr int IdStringsOk = 1;

// The identifier of the checked error the action raises ("" for none).
std::string RaisedCheck(const std::function<void()>& action)
{
    // Only checked errors are turned into text. Any other exception passes through and fails the
    // calling test, so an empty result means the action ran to its end.
    try {
        action();
    } catch (const KV::CCheckException& error) {
        return error.Error().Identifier();
    }
    return {};
}

// Replaces an edit's text at once (as a paste would): one change.
void SetEdit(HWND dialog, int id, const char16_t* text)
{
    // Typed keys would pass through "2" on the way to "25", and the page could correct the value
    // in between. One WM_SETTEXT shows it only the final text. SendMessageW returns after the edit
    // has handled the message, so the text need only live for this call.
    SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// Converted to plain strings so that a whole list can be compared with a literal vector and
// printed readably when it differs.
std::vector<std::string> LabelTexts(const KV::CArray<KV::CUnicodeString>& texts)
{
    std::vector<std::string> out;
    for (const KV::CUnicodeString& text : texts) {
        out.push_back(text.ToUtf8());
    }
    return out;
}

class CheckmarkGroupWizardTest : public SettingsFixture {
protected:
    static void SetUpTestSuite() { EnsureFormServices(); }
    void SetUp() override
    {
        // The base fixture is set up first, then the shared list of shown boxes is emptied.
        // Without that, a box from an earlier test would spoil the check for exactly one box.
        SettingsFixture::SetUp();
        MessageBoxes().shown.clear();
        settings.Reset();
    }
    // A modeless wizard over the description, on its first page.
    std::unique_ptr<CCheckmarkGroupWizard> Open(const KV::CSize* drag = nullptr)
    {
        auto wizard = std::make_unique<CCheckmarkGroupWizard>(settings, description, drag);
        // The check is a non-fatal EXPECT because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(wizard->Create(nullptr));
        wizard->ShowWindow(SW_SHOW);
        // Lets the events queued by showing the window run, so the tests start from a wizard that
        // is laid out and visible.
        QApplication::processEvents();
        return wizard;
    }
    // A label file of the lines, UTF-16 little-endian with its mark.
    QString LabelFile(const char* name, const QString& text)
    {
        const QString path = Path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xFF\xFE", 2);
        // utf16() gives units in the machine's own byte order, so the bytes agree with the mark
        // only on a little-endian machine. Each unit takes two bytes, hence the doubled size:
        // "a;b" is 3 units and 6 bytes. The file is closed and flushed when the QFile goes out of
        // scope, before the caller uses the path.
        file.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return path;
    }

    CNewFormSettings settings;
    // Tests set its fields before the wizard is built. Edits made in the wizard do not come back
    // here, so results are read through the wizard's own GetDescription.
    CCheckmarkGroupDescription description;
};

TEST_F(CheckmarkGroupWizardTest, EveryTemplateHoldsTheControlsItsPageUses)
{
    // Next is not pressed in this test, so it also requires that the windows of all three pages
    // exist as soon as the wizard is open, not just that of the active page.
    auto wizard = Open();
    const struct {
        WEX::CPropertyPage* page;
        std::vector<int> ids;
    } templates[] = {
        {&wizard->GetTypePage(), {1205, 1132, 1352, 1377, 1162}},
        {&wizard->GetMatrixTablePage(),
            {1205, 1132, 1336, 1337, 1339, 1338, 1325, 1340, 1326, 1344, 1341, 1345, 1342, 1343, 1353, 1354, 1650,
                1649, 1355, 1397, 1398, 1399, 1400}},
        {&wizard->GetListPage(), {1205, 1132, 1342, 1343, 1353, 1354, 1344, 1356, 1255}},
    };
    for (const auto& entry : templates) {
        SCOPED_TRACE(entry.page->GetTemplateName().ToUtf8());
        for (const int id : entry.ids) {
            if (id == 1132) {
                continue; // the preview took the placeholder's place and id
            }
            EXPECT_NE(GetDlgItem(entry.page->GetSafeHwnd(), id), nullptr) << id;
        }
        // Stands in for the id 1132 skipped above. The cast is unchecked, so a page added to the
        // table must derive from CCheckmarkGroupBasePage.
        EXPECT_NE(static_cast<CCheckmarkGroupBasePage*>(entry.page)->GetPreview(), nullptr);
    }
    CStringsListEditDialog strings(nullptr, {});
    ASSERT_TRUE(strings.Create(nullptr));
    for (const int id : {40467, 40466, 40468, 40469, 1396, 40473, 40470, 40471, IdStringsOk}) {
        EXPECT_NE(GetDlgItem(strings.GetSafeHwnd(), id), nullptr) << id;
    }
}

TEST_F(CheckmarkGroupWizardTest, TheSettingsKeepEveryFieldAndTheResourceDefaultsByTheirSentinel)
{
    CCheckmarkGroupDescription saved;
    saved.GroupClass = CGC_Table;
    saved.QuestionsCount = 7;
    saved.AnswersTemplate = u"A<N>";
    saved.CheckmarkType = 1;
    saved.AnswersOrientation = 3;
    // A new description already holds three questions, as the list test shows. Without emptying it
    // first, the three added below would make six and the size check after loading would fail.
    saved.ListQuestionDescriptions.DeleteAll();
    for (int i = 1; i <= 3; ++i) {
        saved.ListQuestionDescriptions.Add(CListQuestionDescription{i, i});
    }
    saved.SaveToSettings();
    const QByteArray stored = SettingsFile();
    EXPECT_TRUE(stored.contains("classSetup=Table")) << stored.toStdString();
    // The type is stored as a word, not as its number: 1 is written as Circle.
    EXPECT_TRUE(stored.contains("checkmarkType=Circle"));
    EXPECT_TRUE(stored.contains("questionsList=<Load from resource>")) << "an unchanged resource text";
    // The counterpart of the line above: a text that was changed must be written out, or loading
    // would bring back the default instead of "A<N>".
    EXPECT_FALSE(stored.contains("answersTemplate=<Load from resource>"));

    CCheckmarkGroupDescription loaded;
    // Set to something else on purpose. If loading merely skipped a field stored as the sentinel,
    // "changed" would survive and the comparison below would catch it.
    loaded.QuestionsList = u"changed";
    loaded.LoadFromSettings();
    EXPECT_EQ(loaded.GroupClass, CGC_Table);
    EXPECT_EQ(loaded.QuestionsCount, 7);
    EXPECT_EQ(loaded.CheckmarkType, 1);
    EXPECT_EQ(loaded.AnswersOrientation, 3);
    EXPECT_EQ(loaded.AnswersTemplate, KV::CUnicodeString(u"A<N>"));
    EXPECT_EQ(loaded.QuestionsList, CCheckmarkGroupDescription().QuestionsList) << "the sentinel reads as the text";
    ASSERT_EQ(loaded.ListQuestionDescriptions.Size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The questions were saved with counts 1, 2 and 3, so index i must read i + 1. Different
        // counts also show that the order survived.
        EXPECT_EQ(loaded.ListQuestionDescriptions[i].AnswersCount, i + 1);
        EXPECT_EQ(loaded.ListQuestionDescriptions[i].ColumnsCount, i + 1);
    }
}

TEST_F(CheckmarkGroupWizardTest, TheTypePanesFollowTheDescriptionAndSaveThePicturesValues)
{
    auto wizard = Open();
    CCheckmarkGroupTypePage& page = wizard->GetTypePage();
    ASSERT_NE(page.GetClassPane().GetSelected(), nullptr);
    EXPECT_EQ(page.GetClassPane().GetSelected()->GetId(), 1);
    EXPECT_EQ(page.GetTypePane().GetSelectedPicture(), 2);
    EXPECT_EQ(Text(page.GetSafeHwnd(), 1352), TextOf("MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_MATRIX_QT"));

    // The pane's pictures after each caption, in the table's order.
    std::vector<int> table;
    // Controls with id 0 are the captions. One at index 0 leaves the flag off, the next turns it
    // on and the one after turns it off again. From then on the filled vector keeps it off, so
    // only the ids between the second and third captions are collected.
    bool inTable = false;
    CCheckmarkGroupTypePane& pane = page.GetTypePane();
    for (int i = 0; i < pane.GetControlCount(); ++i) {
        const int id = pane.GetControl(i)->GetId();
        if (id == 0) {
            inTable = !inTable && i > 0 && table.empty();
            continue;
        }
        if (inTable) {
            table.push_back(id);
        }
    }
    // The order on screen is not the numeric order: 6 stands before 5 and 10 before 9. An id
    // therefore must not be worked out from a position.
    EXPECT_EQ(table, (std::vector<int>{3, 4, 6, 5, 7, 8, 10, 9}));

    // A picture chosen as the user would: the page saves its values.
    CCheckmarkGroupDescription& d = wizard->GetDescription();
    d.QuestionsPos = QP_QuestionsLeft;
    pane.SelectById(12);
    // SelectById moves the pane's selection, and the notice that a click would send is then sent
    // by hand. It carries the new id, 12, and the id selected before, 2.
    SendMessageW(page.GetSafeHwnd(), WM_ControlsPaneControlSelected, 12, 2);
    EXPECT_EQ(d.GroupClass, CGC_List);
    EXPECT_EQ(d.AnswersOrientation, 0);
    EXPECT_EQ(d.QuestionsPos, QP_QuestionsLeft) << "a list picture keeps the questions' position";
    EXPECT_EQ(page.GetClassPane().GetSelected()->GetId(), 3) << "the class pane follows";
    // The list picture has just set this to 0, so another value is needed to show that the matrix
    // picture leaves it alone.
    d.AnswersOrientation = 2;
    pane.SelectById(1);
    SendMessageW(page.GetSafeHwnd(), WM_ControlsPaneControlSelected, 1, 12);
    EXPECT_EQ(d.AnswersOrientation, 2) << "a matrix picture keeps the answers' side";
    EXPECT_EQ(d.QuestionsPos, QP_QuestionsLeft);
}

TEST_F(CheckmarkGroupWizardTest, AListOpensOnTheTypePageAndNextFollowsTheChosenClass)
{
    description.GroupClass = CGC_List;
    description.AnswersOrientation = 1;
    auto wizard = Open();
    EXPECT_EQ(wizard->GetActiveIndex(), 0);
    // For a list the orientation picks the picture: 1 shows as picture 11, while choosing picture
    // 12 in the test above gave orientation 0.
    EXPECT_EQ(wizard->GetTypePage().GetTypePane().GetSelectedPicture(), 11);
    wizard->PressButton(WEX::PSBTN_NEXT);
    // Page 0 is the type page, 1 the matrix and table page, 2 the list page. A list skips page 1
    // on Next, and Back below must skip it as well.
    EXPECT_EQ(wizard->GetActiveIndex(), 2);
    EXPECT_EQ(Rows(wizard->GetListPage().GetSafeHwnd(), 1344).size(), 3u);
    wizard->PressButton(WEX::PSBTN_BACK);
    ASSERT_EQ(wizard->GetActiveIndex(), 0);
    CCheckmarkGroupTypePage& page = wizard->GetTypePage();
    page.GetTypePane().SelectById(7);
    // Picture 7 is one of the table pictures, so the class changes from list to table and the same
    // Next button must now lead to page 1.
    SendMessageW(page.GetSafeHwnd(), WM_ControlsPaneControlSelected, 7, 11);
    wizard->PressButton(WEX::PSBTN_NEXT);
    EXPECT_EQ(wizard->GetActiveIndex(), 1) << "a table goes to the matrix/table page";
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(wizard->GetMatrixTablePage().GetSafeHwnd(), 1355)))
        << "answers as hints is offered for a table";
}

TEST_F(CheckmarkGroupWizardTest, CountsAreHeldInRangeAndTheNumberingCheckInsertsAndRemovesOnePlaceholder)
{
    auto wizard = Open();
    wizard->PressButton(WEX::PSBTN_NEXT);
    ASSERT_EQ(wizard->GetActiveIndex(), 1);
    const HWND page = wizard->GetMatrixTablePage().GetSafeHwnd();
    SetEdit(page, IdAnswersCount, u"25");
    // A count above the limit is pulled down to 20, and the empty text below becomes the lowest
    // count, 1. The edit itself is corrected, not just the stored number.
    EXPECT_EQ(Text(page, IdAnswersCount), "20");
    SetEdit(page, IdAnswersCount, u"");
    EXPECT_EQ(Text(page, IdAnswersCount), "1");

    SetEdit(page, IdAnswersTemplate, u"A<N>-<N>");
    ASSERT_TRUE(Checked(page, IdAnswersNumbering));
    // Clearing the check removes the first "<N>" from "A<N>-<N>" and leaves "A-<N>". One
    // placeholder is still there, so the box goes back to checked.
    Click(page, IdAnswersNumbering);
    EXPECT_EQ(Text(page, IdAnswersTemplate), "A-<N>") << "only the first placeholder goes";
    EXPECT_TRUE(Checked(page, IdAnswersNumbering)) << "the check follows the one left";
    SetEdit(page, IdAnswersTemplate, u"Answer");
    // Setting the text to "Answer" does not move the check, which is still on here. This click
    // turns it off and finds no placeholder to remove, so the text stays as it is.
    Click(page, IdAnswersNumbering);
    EXPECT_FALSE(Checked(page, IdAnswersNumbering));
    EXPECT_EQ(Text(page, IdAnswersTemplate), "Answer");
    // The placeholder goes in at the caret, so the caret is put at the start to make the result
    // predictable: "<N>Answer".
    SendMessageW(GetDlgItem(page, IdAnswersTemplate), EM_SETSEL, 0, 0);
    Click(page, IdAnswersNumbering);
    EXPECT_EQ(Text(page, IdAnswersTemplate), "<N>Answer");
    EXPECT_EQ(wizard->GetDescription().AnswersTemplate, KV::CUnicodeString(u"<N>Answer")) << "stored at once";
    // The 1 that replaced the empty count has reached the description too, without leaving the
    // page.
    EXPECT_EQ(wizard->GetDescription().AnswersCount, 1);
}

TEST_F(CheckmarkGroupWizardTest, FinishHandsBackTheEditedDescriptionAndCancelNothing)
{
    description.GroupClass = CGC_Table;
    CCheckmarkGroupWizard wizard(settings, description, nullptr);
    // Queued before DoModal and run by its event loop. The lambda holds the wizard by reference,
    // which is sound because DoModal returns before the wizard goes out of scope.
    QTimer::singleShot(0, [&] {
        wizard.PressButton(WEX::PSBTN_NEXT);
        const HWND page = wizard.GetMatrixTablePage().GetSafeHwnd();
        SetEdit(page, IdAnswersCount, u"3");
        Click(page, 1355);
        wizard.PressButton(WEX::PSBTN_FINISH);
    });
    ASSERT_EQ(wizard.DoModal(), WEX::ID_WIZFINISH);
    const CCheckmarkGroupDescription& d = wizard.GetDescription();
    EXPECT_EQ(d.AnswersCount, 3);
    EXPECT_EQ(d.AnswersTextPosition, ATP_Hint);
    EXPECT_EQ(d.AnswersTemplate, KV::CUnicodeString(u"<N>")) << "hints of numbered answers are the numbers";

    CCheckmarkGroupWizard cancelled(settings, description, nullptr);
    QTimer::singleShot(0, [&] {
        cancelled.PressButton(WEX::PSBTN_NEXT);
        SetEdit(cancelled.GetMatrixTablePage().GetSafeHwnd(), IdAnswersCount, u"9");
        cancelled.PressButton(WEX::PSBTN_CANCEL);
    });
    EXPECT_NE(cancelled.DoModal(), WEX::ID_WIZFINISH);
    // 5 is the default count. Neither the 3 finished in the first wizard nor the 9 typed into the
    // cancelled one has reached the caller's description.
    EXPECT_EQ(description.AnswersCount, 5) << "the caller's description is a copy";
}

// Before Finish makes a group that leaves labels out, the wizard's question
// names them: one by its number, two joined by "and", more as a range.
TEST_F(CheckmarkGroupWizardTest, TheQuestionNamesWhatWouldBeLeftOutOneTwoOrARange)
{
    // Ignores the description and reports the counts it was given, so the wording is tested
    // without depending on how a real group would be laid out.
    struct CFixedFit : ICheckmarkGroupFitCheck {
        CCheckmarkGroupFit fit;
        CCheckmarkGroupFit Check(const CCheckmarkGroupDescription&) override { return fit; }
    };
    // The questions left out run from fitted + 1 to asked: 9 of 10 leaves 10, 8 of 10 leaves 9 and
    // 10, and 8 of 20 leaves 9 to 20.
    const struct {
        int fitted;
        int asked;
        const char* named;
    } cases[] = {
        {9, 10, "question 10 would be left out"},
        {8, 10, "questions 9 and 10 would be left out"},
        {8, 20, "questions 9 to 20 would be left out"},
    };
    description.GroupClass = CGC_Matrix;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.named);
        CFixedFit check;
        check.fit.Questions = row.asked;
        check.fit.FittedQuestions = row.fitted;
        // Asked and fitted answers are equal, so only the questions fall short and the message has
        // nothing to say about answers.
        check.fit.Answers = check.fit.FittedAnswers = 5;
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDNO;
        CCheckmarkGroupWizard wizard(settings, description, nullptr, &check);
        QTimer::singleShot(0, [&] {
            wizard.PressButton(WEX::PSBTN_NEXT);
            wizard.PressButton(WEX::PSBTN_FINISH);
            // After No the wizard stays open, so Cancel has to end it or DoModal would never
            // return. Had Finish gone through, the result would be ID_WIZFINISH and the check
            // below would fail.
            wizard.PressButton(WEX::PSBTN_CANCEL);
        });
        EXPECT_NE(wizard.DoModal(), WEX::ID_WIZFINISH) << "No to the question keeps the wizard";
        // The answer is shared with other tests, so it is put back before the ASSERT, which may
        // leave the test early.
        MessageBoxes().answer = IDOK;
        ASSERT_EQ(MessageBoxes().shown.size(), 1u);
        const std::string said = MessageBoxes().shown[0].text.ToUtf8();
        EXPECT_NE(said.find(row.named), std::string::npos) << said;
    }
}

TEST_F(CheckmarkGroupWizardTest, TheQuestionsListEditsCountsInPlaceWithinTheirLimits)
{
    description.GroupClass = CGC_List;
    auto wizard = Open();
    wizard->PressButton(WEX::PSBTN_NEXT);
    CQestionsListCtrl& list = wizard->GetListPage().GetList();
    const HWND page = wizard->GetListPage().GetSafeHwnd();
    ASSERT_EQ(list.GetItemCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list.GetItemText(row, list.GetAnswersColumn()).ToUtf8(), "4");
        EXPECT_EQ(list.GetItemText(row, list.GetColumnsColumn()).ToUtf8(), "2");
    }
    QWidget* widget = Widget(page, 1344);
    // Hands the list a key press through PreTranslateMessage, where it takes the editor's keys
    // before normal dispatch, and requires that the key is consumed. Keys other than Return, Tab
    // and Up are sent as Down.
    const auto key = [&](Qt::Key pressed) {
        MSG message{};
        message.hwnd = list.GetSafeHwnd();
        message.message = WM_KEYDOWN;
        message.wParam = pressed == Qt::Key_Return ? VK_RETURN
            : pressed == Qt::Key_Tab               ? VK_TAB
            : pressed == Qt::Key_Up                ? VK_UP
                                                   : VK_DOWN;
        EXPECT_TRUE(list.PreTranslateMessage(&message));
    };
    (void)widget;
    // 55 + Enter stores the maximum; "abc" + Enter keeps the value.
    list.BeginEdit(list.GetAnswersColumn(), 1);
    ASSERT_NE(list.GetEditor(), nullptr);
    list.GetEditor()->GetEdit().SetWindowTextW(u"55");
    key(Qt::Key_Return);
    // Enter also closes the editor, so the pointer from GetEditor is gone and the next edit needs
    // a new BeginEdit.
    EXPECT_EQ(list.GetEditor(), nullptr);
    EXPECT_EQ(list.GetEntries()[1].AnswersCount, 40);
    list.BeginEdit(list.GetAnswersColumn(), 1);
    list.GetEditor()->GetEdit().SetWindowTextW(u"abc");
    key(Qt::Key_Return);
    EXPECT_EQ(list.GetEntries()[1].AnswersCount, 40);
    // Up five times from 4 gives 9; Down at 1 stays 1.
    list.BeginEdit(list.GetAnswersColumn(), 0);
    for (int i = 0; i < 5; ++i) {
        key(Qt::Key_Up);
    }
    EXPECT_EQ(list.GetEditor()->GetValue(), 9);
    list.GetEditor()->SetValue(1);
    key(Qt::Key_Down);
    EXPECT_EQ(list.GetEditor()->GetValue(), 1);
    // Tab from the last columns cell goes to row 0's answers cell.
    list.BeginEdit(list.GetColumnsColumn(), 2);
    key(Qt::Key_Tab);
    ASSERT_NE(list.GetEditor(), nullptr);
    EXPECT_EQ(list.GetEditor()->GetRow(), 0);
    EXPECT_EQ(list.GetEditor()->GetColumn(), list.GetAnswersColumn());
    list.EndEdit();
    // The 1 was set in an editor that was never closed with Enter. Beginning the edit in row 2
    // must have stored it, otherwise row 0 would have gone back to 4.
    EXPECT_EQ(list.GetEntries()[0].AnswersCount, 1);

    // Delete on the first of three rows leaves two, labelled 1 and 2; on the
    // only row it is refused.
    list.RemoveRow(0);
    ASSERT_EQ(list.GetItemCount(), 2);
    list.RemoveRow(0);
    // Two removals have left one row. The refusal must come before anything changes, so both the
    // shown rows and the entries still count one afterwards.
    EXPECT_EQ(RaisedCheck([&] { list.RemoveRow(0); }), "ERR_VM_QUESTIONSDIALOG_QUESTIONS_QUANTITY_TOO_LOW");
    EXPECT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetEntries().Size(), 1);
    SelectRow(page, 1344, 0);
    EXPECT_EQ(RaisedCheck([&] { wizard->GetListPage().RemoveSelectedQuestions(); }),
        "ERR_VM_QUESTIONSDIALOG_QUESTIONS_QUANTITY_TOO_LOW");
    // The command adds a question after the remaining one. It starts with 4 answers, which is what
    // index 1 holds after SaveData.
    Command(page, 1356);
    EXPECT_EQ(list.GetItemCount(), 2);
    // The description is read only after this call, which carries the page's entries into it.
    wizard->GetListPage().SaveData();
    ASSERT_EQ(wizard->GetDescription().ListQuestionDescriptions.Size(), 2);
    EXPECT_EQ(wizard->GetDescription().ListQuestionDescriptions[1].AnswersCount, 4);
}

TEST_F(CheckmarkGroupWizardTest, LabelFilesSplitAtTabsSemicolonsAndReturnsOutsideQuotes)
{
    const struct {
        const char* name;
        QString text;
        std::vector<std::string> labels;
    } cases[] = {
        {"quoted.txt", QStringLiteral("\"a;b\";c\r\n"), {"a;b", "c"}},
        {"tabs.txt", QStringLiteral("one\ttwo\rthree\r\nfour"), {"one", "two", "three", "four"}},
        {"blanks.txt", QStringLiteral("  x  ; y \r\n \t ; ;\r\n"), {"x", "y"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        KV::CArray<KV::CUnicodeString> labels;
        ReadLabelFile(KV::CUnicodeString::FromQString(LabelFile(entry.name, entry.text)), labels);
        EXPECT_EQ(LabelTexts(labels), entry.labels);
    }

    // Loading into the editor: a file without labels, or one that is no
    // UTF-16 text, leaves the list and the remembered folder as they were.
    KV::CArray<KV::CUnicodeString> start;
    start.Add(u"kept");
    CStringsListEditDialog dialog(nullptr, start);
    ASSERT_TRUE(dialog.Create(nullptr));
    dialog.LoadFromFile(KV::CUnicodeString::FromQString(LabelFile("empty.txt", QStringLiteral(" ;\t\r\n"))));
    QFile plain(Path("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("a;b");
    // Closed before loading so that the bytes are on disk. They have no byte-order mark, unlike
    // the files LabelFile writes.
    plain.close();
    dialog.LoadFromFile(KV::CUnicodeString::FromQString(Path("plain.txt")));
    EXPECT_EQ(LabelTexts(dialog.GetLabels()), std::vector<std::string>{"kept"});
    // Three files were read by ReadLabelFile above, so this also shows that the reader does not
    // remember a folder by itself. Only a successful load into the dialog does.
    EXPECT_TRUE(GetLabelFileFolder().IsEmpty());
    EXPECT_EQ(Rows(dialog.GetSafeHwnd(), 40467), std::vector<std::string>{"kept"});
    dialog.LoadFromFile(KV::CUnicodeString::FromQString(LabelFile("quoted.txt", QStringLiteral("\"a;b\";c"))));
    // A successful load replaces the labels: "kept" is gone, not followed by the new ones.
    EXPECT_EQ(LabelTexts(dialog.GetLabels()), (std::vector<std::string>{"a;b", "c"}));
    EXPECT_EQ(GetLabelFileFolder().ToQString(), folder.path());
}

TEST_F(CheckmarkGroupWizardTest, TheLabelEditorRefusesCaseOnlyDuplicatesAndAnEmptyList)
{
    CStringsListEditDialog dialog(nullptr, {});
    ASSERT_TRUE(dialog.Create(nullptr));
    const HWND hwnd = dialog.GetSafeHwnd();
    // Types the text and adds it, giving back the error's identifier, or an empty string when the
    // label was accepted.
    const auto add = [&](const char16_t* text) {
        SetEdit(hwnd, 40466, text);
        return RaisedCheck([&] { dialog.AddTyped(); });
    };
    EXPECT_EQ(add(u"abc"), "");
    EXPECT_EQ(add(u"ABC"), "ERR_VM_STRINGSLIST_EDIT_DIALOG_ITEM_ALREADY_EXISTS");
    EXPECT_EQ(add(u""), "ERR_VM_STRINGSLIST_EDIT_DIALOG_CANT_ADD_EMPTY_ITEM");
    dialog.Select(0);
    EXPECT_EQ(add(u"second"), "");
    // The two refused texts left nothing behind, and "second" went to the end although row 0 was
    // selected.
    EXPECT_EQ(LabelTexts(dialog.GetLabels()), (std::vector<std::string>{"abc", "second"}));
    dialog.Select(-1);
    dialog.Clear();
    EXPECT_EQ(add(u"only"), "");
    // The OK button's state is brought up to date here, so the test makes this call itself after
    // changing the list and before looking at the button.
    dialog.DoUpdateUI();
    EXPECT_TRUE(Enabled(hwnd, IdStringsOk));
    dialog.Select(0);
    dialog.RemoveSelected();
    EXPECT_EQ(dialog.GetSelected(), -1);
    dialog.DoUpdateUI();
    EXPECT_FALSE(Enabled(hwnd, IdStringsOk));
    // Removing the label also cleared the selection, so a second removal has nothing to work on
    // and is refused.
    EXPECT_EQ(RaisedCheck([&] { dialog.RemoveSelected(); }), "ERR_VM_STRINGSLIST_EDIT_DIALOG_NO_SELECTION_TO_REMOVE");
    EXPECT_EQ(add(u"ABC"), "") << "a removed label may come back";
}

TEST_F(CheckmarkGroupWizardTest, EditedLabelsReachTheDescriptionAsTheyAre)
{
    auto wizard = Open();
    wizard->PressButton(WEX::PSBTN_NEXT);
    KV::CArray<KV::CUnicodeString> labels;
    labels.Add(u"a;b");
    labels.Add(u"c");
    // false picks the answers' labels here. Applying them also switches the answers to a list of
    // texts.
    wizard->GetMatrixTablePage().ApplyEditedLabels(false, labels);
    const CCheckmarkGroupDescription& d = wizard->GetDescription();
    EXPECT_EQ(d.AnswersType, LS_UseList);
    EXPECT_EQ(LabelTexts(d.AnswersLabels), (std::vector<std::string>{"a;b", "c"}));
    EXPECT_EQ(d.AnswersList, KV::CUnicodeString(u"a;b;c")) << "the joined text, for the settings and the edit";
    // The joined text "a;b;c" would split into three labels. Two come back, so the labels must be
    // read from the array and not from the text.
    EXPECT_EQ(LabelTexts(wizard->GetMatrixTablePage().CurrentLabels(false)), (std::vector<std::string>{"a;b", "c"}));
}

TEST_F(CheckmarkGroupWizardTest, EveryPageIsDrawnWithItsPicture)
{
    // Declared before the wizard, which is given its address, so it outlives the wizard.
    const KV::CSize drag(600, 400);
    description.GroupClass = CGC_Table;
    auto wizard = Open(&drag);
    const QString shots = MakeFolder("shots");
    for (int index : {0, 1, 2}) {
        // Opens the pages directly, without the choice Next makes, so the list page is drawn too
        // although the group is a table.
        ASSERT_TRUE(wizard->SetActivePage(index));
        auto& page = static_cast<CCheckmarkGroupBasePage&>(*wizard->GetPage(index));
        ASSERT_NE(page.GetPreview()->GetBitmap(), nullptr);
        const QImage shot = WinQt::WidgetOf(wizard->GetSafeHwnd())->grab().toImage();
        EXPECT_TRUE(shot.save(shots + QStringLiteral("checkmark-wizard-%1.png").arg(index + 1)));
        // An optional second copy for looking at by hand. The result of this save is not checked,
        // so an unusable folder does not fail the test.
        if (const char* keep = std::getenv("VELMORA_KEEP_SHOTS")) {
            shot.save(QString::fromUtf8(keep) + QStringLiteral("/checkmark-wizard-%1.png").arg(index + 1));
        }
    }
}

} // namespace
