// Checkmark groups: label lists and templates, the matrix, table and list
// layouts, the creation operations of the checkmark-group tool, one-step
// undo, and the rollback of a creation that fails.
#include "MouseOperationsTestTools.h"

#include "DocumentModel/DocModelNode.h"
#include "Form/FormatInfo.h"
#include "Form/GdiObjectsStorage.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Layout/CheckmarkGroupDescription.h"
#include "Layout/CheckmarkGroupOperation.h"
#include "Layout/EditorTools.h"

#include <gtest/gtest.h>

#include <map>

namespace mousetest {
namespace {

using KV::CSize;

// Runs SplitLabelList with the semicolon as separator and turns the labels into UTF-8, so a test
// can compare the whole result at once. No labels gives an empty vector, which differs from a
// vector holding one empty string.
std::vector<std::string> Split(const char16_t* text)
{
    KV::CArray<KV::CUnicodeString> labels;
    SplitLabelList(text, u";", labels);
    std::vector<std::string> out;
    for (const KV::CUnicodeString& label : labels) {
        out.push_back(label.ToUtf8());
    }
    return out;
}

// Takes the same two steps for each template: cut it into pieces, then join the pieces with the
// number in place of each placeholder. With "Q<N>." and 3 this gives "Q3.".
std::string Format(const char16_t* labelTemplate, int number)
{
    KV::CArray<KV::CUnicodeString> pieces;
    SplitNumberedLabelTemplate(labelTemplate, pieces);
    return FormatNumberedLabel(pieces, number).ToUtf8();
}

TEST(CheckmarkGroupLabels, ListsSplitAtSemicolonsOutsideQuotes)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Split(u"a;b;c"), (V{"a", "b", "c"}));
    EXPECT_EQ(Split(u"a;b;c;"), (V{"a", "b", "c"})) << "a trailing separator adds no label";
    // An empty label between two separators counts. The matrix test depends on this when it passes
    // ";;" to get two answers without labels: two empty labels, and nothing added after the last
    // separator.
    EXPECT_EQ(Split(u"a;;b"), (V{"a", "", "b"}));
    EXPECT_EQ(Split(u"\"x;y\";z"), (V{"\"x;y\"", "z"})) << "quotes stay";
    EXPECT_EQ(Split(u""), V{});
}

TEST(CheckmarkGroupLabels, TemplatesNumberEveryPlaceholder)
{
    EXPECT_EQ(Format(u"Q<N>.", 3), "Q3.");
    EXPECT_EQ(Format(u"<N><N>", 7), "77");
    EXPECT_EQ(Format(u"same", 9), "same");
    EXPECT_EQ(Format(u"", 2), "");
    KV::CArray<KV::CUnicodeString> pieces;
    SplitNumberedLabelTemplate(u"Q<N>", pieces);
    // The count is three although no text follows the placeholder, so code that walks the pieces
    // must not take their number for the number of placeholders.
    EXPECT_EQ(pieces.Size(), 3);
    const CCheckmarkGroupDescription fresh;
    EXPECT_EQ(fresh.GroupClass, CGC_Matrix);
    EXPECT_EQ(fresh.ListQuestionDescriptions.Size(), 3);
    EXPECT_TRUE(fresh.QuestionsTemplate.ToUtf8().find("<N>") != std::string::npos);
}

// The wizard answers Finish with the description the test sets, or Cancel.
class CWizardDouble : public ICheckmarkGroupWizard {
public:
    // The object registers itself while it lives and the destructor registers null, so no pointer
    // to a destroyed double stays behind. Two doubles alive at once would disturb each other: the
    // later replaces the earlier, and the first one destroyed clears the registration.
    CWizardDouble() { RegisterCheckmarkGroupWizard(this); }
    ~CWizardDouble() override { RegisterCheckmarkGroupWizard(nullptr); }
    // Records the call before it answers, so a cancelled run is counted too. The edited
    // description is written only on Finish; on Cancel the caller's description stays untouched.
    bool Run(HWND, CCheckmarkGroupDescription& edited, const KV::CSize* size, ICheckmarkGroupFitCheck*) override
    {
        ++runs;
        // The capture has to be read here, while the wizard runs. Read after the creation returns,
        // it would not tell whether the mouse was free during the dialog.
        captureAtRun = ::GetCapture();
        // A null size becomes (-1, -1), so sizes gets one entry per run and sizes[i] belongs to
        // run i even when some runs have no size.
        sizes.push_back(size != nullptr ? *size : CSize(-1, -1));
        if (finish) {
            edited = description;
        }
        return finish;
    }
    bool finish = true;
    CCheckmarkGroupDescription description;
    int runs = 0;
    HWND captureAtRun = nullptr;
    std::vector<CSize> sizes;
};

// Each test starts with an empty page, an empty undo stack and a wizard description of three
// questions by the answers Yes and No. Tests rely on this when they compare Count() with 0 or
// expect that nothing can be undone.
struct CheckmarkGroupFixture : MouseFixture {
    CheckmarkGroupFixture()
    {
        while (Count() > 0) {
            // Deletes from the end and reads Count() again on each pass, so the index stays valid
            // as the page shrinks.
            page->GetBlocks()->DeleteAt(Count() - 1);
        }
        // Must follow the deletions, so that nothing they may have recorded can be undone by a
        // test.
        Undo()->Clear();
        Matrix(3, u"Yes;No");
    }
    // Numbered questions "Q1".. and a list of answers.
    void Matrix(int questions, const char16_t* answers)
    {
        // Only the members set below change; the rest keep what an earlier call or the test gave
        // them. QuestionsPos goes back to the top, so a test that wants the questions at the left
        // sets it after this call.
        CCheckmarkGroupDescription& d = wizard.description;
        d.GroupClass = CGC_Matrix;
        d.QuestionsPos = QP_QuestionsTop;
        d.QuestionsType = LS_UseTemplate;
        d.QuestionsTemplate = u"Q<N>";
        d.QuestionsCount = questions;
        d.AnswersType = LS_UseList;
        d.AnswersList = answers;
    }
    // Each entry holds the number of answers and then the number of columns: {5, 2} is one
    // question with five answers over two columns.
    void List(std::initializer_list<CListQuestionDescription> questions)
    {
        CCheckmarkGroupDescription& d = wizard.description;
        d.GroupClass = CGC_List;
        d.QuestionsTemplate = u"Q<N>";
        d.AnswersTemplate = u"A<N>";
        // A fresh description already holds three list questions; without this they would stand
        // before the test's own.
        d.ListQuestionDescriptions.DeleteAll();
        for (const CListQuestionDescription& question : questions) {
            d.ListQuestionDescriptions.Add(question);
        }
    }
    // Creates the wizard's description at the point through a creator.
    IBlock* Create(const CPoint& at, const CSize* size = nullptr)
    {
        KV::CPtr<CCheckmarkTableCreator> creator(new CCheckmarkTableCreator(&view, &form));
        creator->SetDescription(wizard.description);
        KV::CArray<IBlock*> blocks;
        // The group must be open before the blocks are made and closes when the function returns,
        // so the whole creation is one undo step.
        CUndoGroupGuard group(Undo());
        creator->CreateBlocks(blocks, at, size);
        // A fatal ASSERT cannot be used in a function that returns a value, so a wrong count is
        // reported here and the test goes on with the first block or null.
        EXPECT_EQ(blocks.Size(), 1);
        return blocks.IsEmpty() ? nullptr : blocks[0];
    }
    int FieldCount() const { return form.GetDocumentModel()->GetChildren()->GetCount(); }
    // Looks the field up through the uid stored in the block. A block without a uid gives null, so
    // tests assert on the result before they read the field's name.
    CDocModelNode* FieldOf(IBlock* block) const
    {
        const KV::CUnicodeString uid = KV::CheckCast<CShellBlock>(block)->GetFieldUid();
        return uid.IsEmpty() ? nullptr : form.GetDocumentModel()->FindById(uid);
    }
    static std::string TextOf(IBlock* block)
    {
        auto* text = dynamic_cast<CStaticText*>(block);
        return text != nullptr ? text->GetText().ToUtf8() : std::string("<none>");
    }
    // Runs the checkmark-group tool's drag from one layout point to another.
    int DragGroup(const CPoint& from, const CPoint& to)
    {
        // The difference from this count is the result, so the answer does not depend on what the
        // page held before the drag.
        const int before = Count();
        CCreateCheckmarkGroupDragOperation drag(&view, from, 0, &form);
        drag.Begin();
        drag.MoveTo(to, 0);
        KV::CArray<CBoxPresentation*> result;
        drag.Finish(result);
        return Count() - before;
    }

    // As a member it is constructed before the fixture's constructor body runs, which is why that
    // body can already fill its description through Matrix.
    CWizardDouble wizard;
};

TEST_F(CheckmarkGroupFixture, AMatrixHasAColumnOfAnswerLabelsUnlessTheAnswersAreEmpty)
{
    auto* table = KV::CheckCast<CTableBlock>(Create(CPoint(300, 300)));
    // Cells are addressed by row, then column. Three rows are the question titles plus Yes and No;
    // the four columns are the answer labels plus Q1 to Q3.
    ASSERT_EQ(table->GetRowCount(), 3);
    ASSERT_EQ(table->GetRowCellsCount(0), 4);
    EXPECT_EQ(table->GetCellBlock(0, 0), nullptr) << "the empty corner";
    EXPECT_EQ(TextOf(table->GetCellBlock(0, 1)), "Q1");
    EXPECT_EQ(TextOf(table->GetCellBlock(2, 0)), "No");
    // Row 2 is the answer No and column 3 is Q3, so the field below must be named "Q3_No".
    IBlock* mark = table->GetCellBlock(2, 3);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->GetBlockType(), BT_Checkmark);
    ASSERT_NE(FieldOf(mark), nullptr);
    EXPECT_EQ(FieldOf(mark)->GetName().ToUtf8(), "Q3_No");
    EXPECT_EQ(FieldOf(mark)->GetParent(), FieldOf(table)) << "the answers' fields lie under the group's";
    EXPECT_NE(FieldOf(table), nullptr);

    // Two answers without labels: no label column.
    Matrix(3, u";;");
    table = KV::CheckCast<CTableBlock>(Create(CPoint(300, 1500)));
    // The title row and two answer rows remain. Only the label column goes, which moves Q1 from
    // column 1 to column 0.
    EXPECT_EQ(table->GetRowCount(), 3);
    EXPECT_EQ(table->GetRowCellsCount(0), 3);
    EXPECT_EQ(TextOf(table->GetCellBlock(0, 0)), "Q1");
}

TEST_F(CheckmarkGroupFixture, AMatrixWithTheQuestionsLeftHasAColumnOfQuestionsAndOnePerAnswer)
{
    wizard.description.QuestionsPos = QP_QuestionsLeft;
    auto* table = KV::CheckCast<CTableBlock>(Create(CPoint(300, 300)));
    ASSERT_EQ(table->GetRowCount(), 4) << "the answers' titles and a row per question";
    ASSERT_EQ(table->GetRowCellsCount(0), 3) << "the questions' column and a column per answer";
    EXPECT_EQ(table->GetCellBlock(0, 0), nullptr) << "the empty corner";
    EXPECT_EQ(TextOf(table->GetCellBlock(0, 2)), "No");
    EXPECT_EQ(TextOf(table->GetCellBlock(3, 0)), "Q3");
    // Rows and columns have changed places: row 3 is Q3 and column 2 is No. The field's name still
    // puts the question first.
    IBlock* mark = table->GetCellBlock(3, 2);
    ASSERT_NE(mark, nullptr);
    ASSERT_NE(FieldOf(mark), nullptr);
    EXPECT_EQ(FieldOf(mark)->GetName().ToUtf8(), "Q3_No");
}

TEST_F(CheckmarkGroupFixture, ATableCreatorMakesOneTableAndCanMakeACaptionedGroupBox)
{
    KV::CPtr<CCheckmarkTableCreator> labels(new CCheckmarkTableCreator(&view, &form));
    labels->SetDescription(wizard.description);
    CCellsDescription grid;
    // This creator only supplies the description of the cells; the table itself is made by the
    // second creator below.
    labels->BuildMatrixGrid(grid);
    KV::CPtr<CTableGroupBlockCreator> creator(new CTableGroupBlockCreator(&view, &form));
    ASSERT_NE(creator->Create(CPoint(100, 100), nullptr, 0, grid), nullptr);
    // The second point lies well below the first, and the call is still refused: the limit belongs
    // to the creator and not to the place.
    EXPECT_EQ(formtest::ErrorOf([&] { creator->Create(CPoint(100, 900), nullptr, 0, grid); }), "internal")
        << "one table per creator";

    auto* box = KV::CheckCast<CGroupBlock>(creator->CreateGroupBox(u"Box", true));
    EXPECT_EQ(box->GetText().ToUtf8(), "Box");
    EXPECT_TRUE(IsFontBold(box->GetFormatedText()->GetCharFormat()));
}

TEST_F(CheckmarkGroupFixture, ATableGroupPutsTheAnswerIntoTheCaptionOrTheHint)
{
    CCheckmarkGroupDescription& d = wizard.description;
    d.GroupClass = CGC_Table;
    d.QuestionsPos = QP_QuestionsLeft;
    for (const int position : {ATP_Label, ATP_Hint}) {
        SCOPED_TRACE(position);
        d.AnswersTextPosition = position;
        // The second table goes further down the page, because the first one is still there when
        // the loop comes round again.
        auto* table = KV::CheckCast<CTableBlock>(Create(CPoint(300, position == ATP_Label ? 300 : 1500)));
        ASSERT_EQ(table->GetRowCount(), 3) << "a row per question";
        ASSERT_EQ(table->GetRowCellsCount(0), 3) << "the bold question column and a column per answer";
        EXPECT_EQ(TextOf(table->GetCellBlock(1, 0)), "Q2");
        // Row 1 is the second question and column 1 the first answer. There is no title row here,
        // so the answer's text has to travel with each checkmark, in just one of the two places.
        auto* yes = KV::CheckCast<CCheckmarkBlock>(table->GetCellBlock(1, 1));
        EXPECT_EQ(yes->GetText().ToUtf8(), position == ATP_Label ? "Yes" : "");
        EXPECT_EQ(yes->GetHintText().ToUtf8(), position == ATP_Hint ? "Yes" : "");
    }
}

TEST_F(CheckmarkGroupFixture, LabelsEditedAsAListKeepTheirSemicolons)
{
    CCheckmarkGroupDescription& d = wizard.description;
    d.GroupClass = CGC_Table;
    d.QuestionsPos = QP_QuestionsLeft;
    d.AnswersList = u"a;b;c"; // the joined text would give three answers
    // Once AnswersLabels has entries they win over AnswersList. Splitting "a;b;c" would give four
    // columns with the question column; the two labels give three.
    d.AnswersLabels.Add(u"a;b");
    d.AnswersLabels.Add(u"c");
    auto* table = KV::CheckCast<CTableBlock>(Create(CPoint(300, 300)));
    ASSERT_EQ(table->GetRowCellsCount(0), 3) << "the question column and two answers";
    EXPECT_EQ(KV::CheckCast<CCheckmarkBlock>(table->GetCellBlock(0, 1))->GetText().ToUtf8(), "a;b");
    EXPECT_EQ(KV::CheckCast<CCheckmarkBlock>(table->GetCellBlock(0, 2))->GetText().ToUtf8(), "c");
}

TEST_F(CheckmarkGroupFixture, AGroupLargerThanThePageDropsTrailingColumnsThenRows)
{
    ASSERT_TRUE(page->SetSize(CSize(700, 500)));
    // The view is given the layout again after the page's size has changed, before anything is
    // created through it.
    view.SetLayout(page);
    Matrix(12, u"a;b;c;d;e;f;g;h;i;j;k;l;m;n;o;p");
    KV::CPtr<CCheckmarkTableCreator> probeCreator(new CCheckmarkTableCreator(&view, &form));
    probeCreator->SetDescription(wizard.description);
    CCellsDescription grid;
    probeCreator->BuildMatrixGrid(grid);
    // The grid's outer size counts columns: twelve questions and the label column. The sixteen
    // answers and the title row make seventeen rows.
    ASSERT_EQ(grid.Size(), 13);

    // Far larger than the page both ways, so the page's edge and not the drag sets the limit.
    const CSize drag(5000, 5000);
    auto* table = KV::CheckCast<CTableBlock>(Create(CPoint(0, 0), &drag));
    const int columns = table->GetRowCellsCount(0);
    const int rows = table->GetRowCount();
    EXPECT_LT(columns, 13);
    EXPECT_LT(rows, 17);
    EXPECT_EQ(TextOf(table->GetCellBlock(0, 1)), "Q1") << "the leading columns stay";
    EXPECT_EQ(TextOf(table->GetCellBlock(1, 0)), "a") << "the leading rows stay";
    const CRect bounds = Bounds(table);
    EXPECT_LE(bounds.right, 699);
    EXPECT_LE(bounds.bottom, 499);

    // Only as many as needed: one more column or row would not fit.
    CCellBlocksGrid least(0, 0);
    CCellBlocksGrid content(0, 0);
    table->MeasureDescribedCellsBoth(grid, least, content);
    int width = 0;
    // Runs one past the created columns on purpose: the sum is the least width the table would
    // need with one more column, and that must pass the last dot of the 700-dot page.
    for (int c = 0; c <= columns; ++c) {
        width += least.GetColumnWidth(c);
    }
    EXPECT_GT(width, 699);
    // Rows are as high as their content needs: one more would reach past.
    EXPECT_GT(bounds.Height() + table->GetRowRect(rows - 1).Height(), 499);
}

TEST_F(CheckmarkGroupFixture, AListSpreadsItsAnswersOverItsColumns)
{
    List({{5, 2}});
    IBlock* group = Create(CPoint(400, 400));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetBlockType(), BT_BlocksGroup);
    EXPECT_EQ(Bounds(group).TopLeft(), CPoint(400, 400));
    KV::CArray<IBlock*> members;
    KV::CheckCast<IBlocksGroup>(group)->GetAllMembers(members);
    // Keyed by the left edge. The map is ordered, so begin() is the leftmost column, which takes
    // the odd answer: five answers over two columns stand as three and two.
    std::map<int, int> perColumn;
    int captions = 0;
    for (IBlock* member : members) {
        if (member->GetBlockType() == BT_Checkmark) {
            ++perColumn[Bounds(member).left];
            ASSERT_NE(FieldOf(member), nullptr);
            // rfind with position 0 can match only at the start, so this is a test for the prefix.
            EXPECT_EQ(FieldOf(member)->GetName().ToUtf8().rfind("Q1_A", 0), 0u);
            EXPECT_EQ(TextOf(member).rfind("A", 0), 0u) << "the caption keeps the answer's label";
        } else {
            ++captions;
            EXPECT_EQ(TextOf(member), "Q1");
        }
    }
    EXPECT_EQ(captions, 1);
    ASSERT_EQ(perColumn.size(), 2u);
    EXPECT_EQ(perColumn.begin()->second, 3);
    EXPECT_EQ(perColumn.rbegin()->second, 2);
    EXPECT_TRUE(P(group)->IsSelected());
}

TEST_F(CheckmarkGroupFixture, AListReachingThePageBottomKeepsWhatFitsAndWarnsOnce)
{
    ASSERT_TRUE(page->SetSize(CSize(2480, 900)));
    view.SetLayout(page);
    List({{30, 1}});
    IBlock* group = Create(CPoint(100, 100));
    ASSERT_NE(group, nullptr);
    KV::CArray<IBlock*> members;
    KV::CheckCast<IBlocksGroup>(group)->GetAllMembers(members);
    // One member is the question's caption; the others are answers.
    const int made = members.Size() - 1;
    EXPECT_GT(made, 0);
    EXPECT_LT(made, 30);
    ASSERT_EQ(dialogs.warnings.size(), 1u);
    // The warning must name how many answers were left out. If 12 of the 30 were made, it has to
    // contain 18.
    EXPECT_NE(dialogs.warnings[0].find(std::to_string(30 - made)), std::string::npos) << dialogs.warnings[0];
    EXPECT_LE(Bounds(group).bottom, 900);
}

TEST_F(CheckmarkGroupFixture, ADragOfEightPixelsCreatesNothingAndNineByNineCreatesTheGroup)
{
    CSize eight(8, 8);
    view.DeviceToLayoutSize(eight);
    // The drag is 8 pixels wide but 16 high, so the width alone stops it: both directions have to
    // pass the limit. The wizard is not even asked.
    EXPECT_EQ(DragGroup(CPoint(300, 300), CPoint(300 + eight.cx, 300 + 2 * eight.cy)), 0);
    EXPECT_EQ(wizard.runs, 0);
    CSize nine(9, 9);
    view.DeviceToLayoutSize(nine);
    EXPECT_GT(DragGroup(CPoint(300, 300), CPoint(300 + nine.cx, 300 + nine.cy)), 0);
    ASSERT_EQ(wizard.runs, 1);
    EXPECT_EQ(wizard.sizes[0], nine) << "the wizard hears the dragged size";
}

TEST_F(CheckmarkGroupFixture, TheWizardOfAClickRunsWithTheMouseFree)
{
    // The press that began the click captured the mouse for the view.
    ::SetCapture(view.GetViewWindow());
    KV::CPtr<CCheckmarkTableCreator> creator(new CCheckmarkTableCreator(&view, &form));
    KV::CArray<IBlock*> blocks;
    // A null size stands for a click. The creation has to release the capture before it runs the
    // wizard, or the dialog would not get the mouse.
    creator->CreateInteractively(CPoint(300, 300), nullptr, blocks);
    ASSERT_EQ(wizard.runs, 1);
    EXPECT_EQ(wizard.captureAtRun, nullptr);
    ::ReleaseCapture();
}

TEST_F(CheckmarkGroupFixture, ToolOfferAndOneUndoRemovesTheWholeGroupWithItsFields)
{
    CCheckmarkGroupAddTool groupTool(&view);
    // The operations are made for a point, so this has to come before the tool is asked for its
    // click or drag operation.
    groupTool.UpdateOperations(500, 500, 0);
    ASSERT_NE(groupTool.GetClickOperation(), nullptr);
    EXPECT_EQ(groupTool.GetClickOperation()->GetCursor(), static_cast<HCURSOR>(GetGdiObjectsStorage().GetCursor1622()));
    ASSERT_NE(groupTool.GetDragOperation(), nullptr);

    List({{3, 1}, {2, 2}});
    const int fields = FieldCount();
    KV::CArray<CBoxPresentation*> result;
    groupTool.GetClickOperation()->Finish(result);
    ASSERT_EQ(result.Size(), 1);
    EXPECT_GT(Count(), 5);
    // One field per answer, three and two; the questions' captions add none. The block count above
    // is greater than five because it includes those captions.
    EXPECT_EQ(FieldCount(), fields + 5);
    view.OnEditUndo();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(FieldCount(), fields);
}

TEST_F(CheckmarkGroupFixture, ACancelledWizardCreatesNothingAndBringsTheDefaultToolBack)
{
    wizard.finish = false;
    view.AddTool(200, new CCheckmarkGroupAddTool(&view));
    view.SelectTool(200);
    ASSERT_EQ(view.GetCurrentToolId(), 200);
    Click(CPoint(500, 500));
    EXPECT_EQ(wizard.runs, 1);
    EXPECT_EQ(Count(), 0);
    // A cancelled run must not leave even an empty step on the stack, which the fixture cleared at
    // the start.
    EXPECT_FALSE(Undo()->CanUndo());
    EXPECT_EQ(view.GetCurrentToolId(), 100);
}

TEST_F(CheckmarkGroupFixture, AGestureStartingOutsideThePageStartsAtItsNearestPoint)
{
    // The start point is moved onto the page by the constructor, before any Begin or MoveTo.
    CCreateCheckmarkGroupDragOperation drag(&view, CPoint(-50, -70), 0, &form);
    EXPECT_EQ(drag.GetStartPoint(), CPoint(0, 0));
    const KV::CSize size = page->GetSize();
    // Each coordinate is limited by itself: x comes back to the page's width while y, already
    // inside, stays 40.
    drag.MoveTo(CPoint(size.cx + 500, 40), 0);
    EXPECT_LE(drag.GetCurrentPoint().x, size.cx);
    EXPECT_EQ(drag.GetCurrentPoint().y, 40);
}

TEST_F(CheckmarkGroupFixture, AfterAnUndoACreationThatFailsAtOnceWarnsOnceAndRedoStillWorks)
{
    {
        // The inner scope closes the group before the undo below, so the frame is a finished step
        // that can be undone and then redone.
        CUndoGroupGuard group(Undo());
        const CPoint at(100, 100);
        page->CreateBlockAt(BT_Frame, &at, nullptr);
    }
    view.OnEditUndo();
    ASSERT_EQ(Count(), 0);
    ASSERT_TRUE(Undo()->CanRedo());

    wizard.description.GroupClass = 7; // no such class: fails before recording anything
    KV::CPtr<CCheckmarkTableCreator> creator(new CCheckmarkTableCreator(&view, &form));
    KV::CArray<IBlock*> blocks;
    creator->CreateInteractively(CPoint(300, 300), nullptr, blocks);
    EXPECT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_TRUE(blocks.IsEmpty());
    EXPECT_EQ(Count(), 0);
    ASSERT_TRUE(Undo()->CanRedo());
    // CanRedo alone would not show that the step is still whole, so the redo is carried out and
    // the frame counted.
    view.OnEditRedo();
    EXPECT_EQ(Count(), 1) << "the undone frame comes back";
}

TEST_F(CheckmarkGroupFixture, ACreationThatFailsMidwayLeavesPageModelAndUndoStackAsBefore)
{
    {
        // Puts one known step on the stack before the failure, so the undo at the end has
        // something definite to take back.
        CUndoGroupGuard group(Undo());
        const CPoint at(2000, 3000);
        page->CreateBlockAt(BT_Frame, &at, nullptr);
    }
    const int blocks = Count();
    const int fields = FieldCount();
    const bool couldRedo = Undo()->CanRedo();
    // The first question is made, the second has no column to stand in.
    List({{3, 1}, {2, 0}});
    KV::CPtr<CCheckmarkTableCreator> creator(new CCheckmarkTableCreator(&view, &form));
    KV::CArray<IBlock*> made;
    creator->CreateInteractively(CPoint(300, 300), nullptr, made);
    EXPECT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_TRUE(made.IsEmpty());
    EXPECT_EQ(Count(), blocks);
    // The three fields of the first question were already made when the second failed, so an equal
    // count shows that the model was rolled back along with the page.
    EXPECT_EQ(FieldCount(), fields);
    EXPECT_EQ(Undo()->CanRedo(), couldRedo);
    // Had the failed creation left a step of its own, this undo would use it up and the frame
    // would still be on the page.
    view.OnEditUndo();
    EXPECT_EQ(Count(), blocks - 1) << "the next undo takes back what came before the creation";
}

} // namespace
} // namespace mousetest
