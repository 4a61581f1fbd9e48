// Creating checkmark groups: the tool's operations, the group creator with its
// matrix, table and list layouts, and the creator of the group's table.
#include "Layout/CheckmarkGroupOperation.h"
#include "Layout/FreePlace.h"

#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "DocumentModel/NodeNames.h"
#include "Form/Block.h"
#include "Form/BlockFactory.h"
#include "Form/BlockList.h"
#include "Form/GdiObjectsStorage.h"
#include "Form/ShellLayout.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/SeparatorBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "FormFile/FormChecker.h"
#include "FormFile/FormFile.h"
#include "Layout/BlockCreateOperations.h"
#include "Layout/BoxPageView.h"
#include "Layout/BoxPresentation.h"
#include "Layout/KindPresentations.h"
#include "Layout/MouseOperations.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "win/Windows.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using MouseOperations::PageUndoStack;
using MouseOperations::RequirePageView;
using MouseOperations::RequireShellPage;

namespace {

const char* const GroupNameTemplate = "MSG_VM_BLOCK_NAME_TEMPLATE_CHECKMARK_GROUP";
const KV::CMessage MsgAnswersNotFitted("MSG_VM_CHECKMARK_GROUP_ANSWERS_NOT_FITTED");

// A drag of at most this many device pixels either way creates nothing.
constexpr int CheckmarkGroupLeastDragPixels = 8;
// The least width of a list group's target, in dots.
constexpr int ListLeastTargetWidth = 100;
// The space before every list question but the first, in dots.
constexpr int ListQuestionSpacing = 40;
// Vertical alignment of the group's texts: centred.
constexpr int GroupTextCentred = 1;

ICheckmarkGroupWizard* checkmarkGroupWizard = nullptr;

bool labelsHaveText(const KV::CArray<KV::CUnicodeString>& labels)
{
    for (const KV::CUnicodeString& label : labels) {
        if (!label.IsEmpty()) {
            return true;
        }
    }
    return false;
}

KV::CRect groupBlockBounds(IBlock* block)
{
    return KV::CheckCast<CShellBlock>(block)->GetBoundingRect();
}

using CGridColumn = KV::CArray<KV::CPtr<CellsDescription::IBlockDef>>;

void addStaticCell(CGridColumn& column, const KV::CUnicodeString& text, bool bold, int orientation)
{
    auto* def = new CellsDescription::CStaticTextBlockDef;
    KV::CPtr<CellsDescription::IBlockDef> held(def);
    def->Text = text;
    def->Bold = bold ? 1 : 0;
    def->Orientation = orientation;
    column.Add(held);
}

void addCheckmarkCell(CGridColumn& column, const CCheckmarkGroupDescription& description,
    const KV::CUnicodeString& caption, const KV::CUnicodeString& value, const KV::CUnicodeString& nodeName)
{
    auto* def = new CellsDescription::CCheckmarkBlockDef;
    KV::CPtr<CellsDescription::IBlockDef> held(def);
    def->Text = caption;
    def->HintText = value;
    def->MarkShape = description.CheckmarkType;
    def->BoxPosition = description.AnswersOrientation;
    def->Name = nodeName;
    column.Add(held);
}

KV::CUnicodeString checkmarkName(const KV::CUnicodeString& question, const KV::CUnicodeString& answer)
{
    return question + u"_" + answer;
}

// The text part of a cell or free block: bold flag, orientation, text,
// vertical alignment, multiline.
void setGroupText(CStaticText* part, const KV::CUnicodeString& text, bool bold, int orientation)
{
    part->GetFormatedText()->GetCharFormat()->SetBold(bold);
    part->GetFormatedText()->GetTextFormat()->SetOrientation(orientation);
    part->SetText(text);
    part->GetFormatedText()->GetTextFormat()->SetVerticalAlignment(GroupTextCentred);
}

// Placing a group made by a click --------------------------------------------------------
//
// A click names no size: the group takes what its content needs, inside the
// page's margins and off the blocks that are there. A whole table goes below
// the click where there is room, else above it, in the click's column or at
// either side of the margins; a table that fits nowhere whole, and a list, is
// made at the click with what the free room below it holds. Frames and group
// boxes count by their lines (a group may stand inside them); align rulers do
// not count.

// The page's area inside its margins, on the grid when snapping.
KV::CRect marginsRoom(CBoxPageView* view, CShellLayout* page)
{
    KV::CRect room = page->GetMargins();
    KV::CRect common;
    if (common.IntersectRect(room, view->GetPageRect())) {
        room = common;
    }
    if (view->IsSnapToGridOn()) {
        const KV::CRect snapped = view->SnapRectToPage(room, false);
        if (snapped.left >= room.left && snapped.top >= room.top && snapped.right <= room.right &&
            snapped.bottom <= room.bottom) {
            room = snapped;
        }
    }
    return room;
}

void appendPresentations(CBoxPageView* view, const KV::CArray<IBlock*>& blocks,
    KV::CArray<CBoxPresentation*>& selected)
{
    for (IBlock* block : blocks) {
        if (block == nullptr) {
            continue;
        }
        if (CBoxPresentation* presentation = view->FindPresentation(block)) {
            selected.Add(presentation);
        }
    }
}

} // namespace

void RegisterCheckmarkGroupWizard(ICheckmarkGroupWizard* wizard)
{
    checkmarkGroupWizard = wizard;
}

// The group creator ------------------------------------------------------------------------

CCheckmarkTableCreator::CCheckmarkTableCreator(CBoxPageView* pageView, CFormFile* form)
    : view(pageView), document(form)
{
}

void CCheckmarkTableCreator::SetDescription(const CCheckmarkGroupDescription& newDescription)
{
    description = newDescription;
    prepareLabelLists();
}

void CCheckmarkTableCreator::prepareLabelLists()
{
    SplitNumberedLabelTemplate(description.QuestionsTemplate, questionPieces);
    SplitNumberedLabelTemplate(description.AnswersTemplate, answerPieces);
    questionsListLabels.DeleteAll();
    answersListLabels.DeleteAll();
    // Labels edited as a list come as they are: splitting their joined text
    // would cut a label that holds ";" in two.
    if (description.QuestionsLabels.IsEmpty()) {
        SplitLabelList(description.QuestionsList, u";", questionsListLabels);
    } else {
        questionsListLabels = description.QuestionsLabels;
    }
    if (description.AnswersLabels.IsEmpty()) {
        SplitLabelList(description.AnswersList, u";", answersListLabels);
    } else {
        answersListLabels = description.AnswersLabels;
    }
}

void CCheckmarkTableCreator::GetQuestionLabels(KV::CArray<KV::CUnicodeString>& labels) const
{
    labels.DeleteAll();
    if (description.QuestionsType == LS_UseList) {
        labels = questionsListLabels;
        return;
    }
    KV_ASSERT(description.QuestionsType == LS_UseTemplate);
    for (int n = 1; n <= description.QuestionsCount; ++n) {
        labels.Add(FormatNumberedLabel(questionPieces, n));
    }
}

void CCheckmarkTableCreator::GetAnswerLabels(KV::CArray<KV::CUnicodeString>& labels) const
{
    labels.DeleteAll();
    if (description.AnswersType == LS_UseList) {
        labels = answersListLabels;
        return;
    }
    KV_ASSERT(description.AnswersType == LS_UseTemplate);
    for (int n = 1; n <= description.AnswersCount; ++n) {
        labels.Add(FormatNumberedLabel(answerPieces, n));
    }
}

void CCheckmarkTableCreator::CreateInteractively(const KV::CPoint& position, const KV::CSize* size,
    KV::CArray<IBlock*>& blocks)
{
    blocks.DeleteAll();
    KV_ASSERT(view != nullptr);
    CCheckmarkGroupDescription edited = description;
    // A click runs the wizard while the view still holds the mouse from the
    // press: the wizard's own controls would then never see their clicks.
    if (::GetCapture() == view->GetViewWindow()) {
        ::ReleaseCapture();
    }
    // The wizard hears what of the group would be left out before it
    // finishes, measured as the creation below will cut it.
    class CFitCheck : public ICheckmarkGroupFitCheck {
    public:
        CFitCheck(CBoxPageView* view, CFormFile* document, const KV::CPoint& position, const KV::CSize* size)
            : view(view), document(document), position(position), size(size)
        {
        }
        CCheckmarkGroupFit Check(const CCheckmarkGroupDescription& checked) override
        {
            KV::CPtr<CCheckmarkTableCreator> probe(new CCheckmarkTableCreator(view, document));
            probe->SetDescription(checked);
            return probe->MeasureFit(position, size, size == nullptr);
        }

    private:
        CBoxPageView* view;
        CFormFile* document;
        KV::CPoint position;
        const KV::CSize* size;
    } fitCheck(view, document, position, size);
    const bool finished = checkmarkGroupWizard != nullptr &&
        checkmarkGroupWizard->Run(view->GetViewWindow(), edited, size, &fitCheck);
    if (!finished) {
        if (::GetKeyState(VK_CONTROL) >= 0 && view->CurrentToolReturnsToDefault()) {
            view->ActivateDefaultTool();
        }
        return;
    }
    SetDescription(edited);
    CUndoGroupGuard group(PageUndoStack(view));
    // A click names no size: the group is placed inside the margins and off
    // the blocks there.
    placedByClick = size == nullptr;
    struct CReset {
        bool& flag;
        ~CReset() { flag = false; }
    } reset{placedByClick};
    try {
        CreateBlocks(blocks, position, size);
    } catch (const KV::CException& error) {
        ShowWarning(error);
        RollbackToUndoMark(group);
        blocks.DeleteAll();
    }
}

void CCheckmarkTableCreator::CreateBlocks(KV::CArray<IBlock*>& blocks, const KV::CPoint& position,
    const KV::CSize* size)
{
    blocks.DeleteAll();
    switch (description.GroupClass) {
    case CGC_Matrix:
    case CGC_Table: {
        CCellsDescription grid;
        if (description.GroupClass == CGC_Matrix) {
            BuildMatrixGrid(grid);
        } else {
            BuildTableGrid(grid);
        }
        KV::CPtr<CTableGroupBlockCreator> creator(new CTableGroupBlockCreator(view, document));
        blocks.Add(creator->Create(position, size, placedByClick ? CTableGroupBlockCreator::PlacedByClick : 0, grid));
        break;
    }
    case CGC_List:
        blocks.Add(createList(position, size));
        break;
    default:
        KV_INTERNAL_ERROR();
    }
}

CCheckmarkGroupFit CCheckmarkTableCreator::MeasureFit(const KV::CPoint& position, const KV::CSize* size,
    bool byClick) const
{
    CCheckmarkGroupFit fit;
    if (description.GroupClass != CGC_Matrix && description.GroupClass != CGC_Table) {
        return fit;
    }
    CCellsDescription grid;
    if (description.GroupClass == CGC_Matrix) {
        BuildMatrixGrid(grid);
    } else {
        BuildTableGrid(grid);
    }
    KV::CArray<KV::CUnicodeString> questions;
    KV::CArray<KV::CUnicodeString> answers;
    GetQuestionLabels(questions);
    GetAnswerLabels(answers);
    fit.Questions = questions.Size();
    fit.Answers = answers.Size();
    KV::CPtr<CTableGroupBlockCreator> creator(new CTableGroupBlockCreator(view, document));
    int columns = 0;
    int rows = 0;
    creator->MeasureFit(position, size, byClick ? CTableGroupBlockCreator::PlacedByClick : 0, grid, columns, rows);
    // Questions run across in columns or down in rows, the answers the other
    // way; a column or row of labels comes before them.
    const int allColumns = grid.Size();
    const int allRows = GetDescribedRowCount(grid);
    const bool questionsAcross = description.QuestionsPos == QP_QuestionsTop;
    const int across = questionsAcross ? fit.Questions : fit.Answers;
    const int down = questionsAcross ? fit.Answers : fit.Questions;
    const int fittedAcross = std::clamp(columns - (allColumns - across), 0, across);
    const int fittedDown = columns > 0 ? std::clamp(rows - (allRows - down), 0, down) : 0;
    fit.FittedQuestions = questionsAcross ? fittedAcross : fittedDown;
    fit.FittedAnswers = questionsAcross ? fittedDown : fittedAcross;
    return fit;
}

void CCheckmarkTableCreator::BuildMatrixGrid(CCellsDescription& grid) const
{
    grid.DeleteAll();
    KV::CArray<KV::CUnicodeString> questions;
    KV::CArray<KV::CUnicodeString> answers;
    GetQuestionLabels(questions);
    GetAnswerLabels(answers);
    const bool questionsText = labelsHaveText(questions);
    const bool answersText = labelsHaveText(answers);
    const KV::CUnicodeString none;
    // A column of the row labels (under an empty corner when the columns have
    // titles), then a column per column label: its title and a checkmark per row.
    auto addColumns = [&](const KV::CArray<KV::CUnicodeString>& rows, bool rowsText,
                          const KV::CArray<KV::CUnicodeString>& columns, bool columnsText, int titleOrientation,
                          bool questionsAreColumns) {
        if (rowsText) {
            CGridColumn first;
            if (columnsText) {
                first.Add(KV::CPtr<CellsDescription::IBlockDef>());
            }
            for (const KV::CUnicodeString& row : rows) {
                addStaticCell(first, row, false, 0);
            }
            grid.Add(first);
        }
        for (const KV::CUnicodeString& title : columns) {
            CGridColumn column;
            if (columnsText) {
                addStaticCell(column, title, false, titleOrientation);
            }
            for (const KV::CUnicodeString& row : rows) {
                addCheckmarkCell(column, description, none, none,
                    questionsAreColumns ? checkmarkName(title, row) : checkmarkName(row, title));
            }
            grid.Add(column);
        }
    };
    if (description.QuestionsPos == QP_QuestionsTop) {
        addColumns(answers, answersText, questions, questionsText, description.QuestionsTextOrientation, true);
    } else {
        KV_ASSERT(description.QuestionsPos == QP_QuestionsLeft);
        addColumns(questions, questionsText, answers, answersText, description.AnswersTextOrientation, false);
    }
    KV_ASSERT(AreRowsEqualLength(grid));
}

void CCheckmarkTableCreator::BuildTableGrid(CCellsDescription& grid) const
{
    grid.DeleteAll();
    KV::CArray<KV::CUnicodeString> questions;
    KV::CArray<KV::CUnicodeString> answers;
    GetQuestionLabels(questions);
    GetAnswerLabels(answers);
    const bool questionsText = labelsHaveText(questions);
    const bool asValue = description.AnswersTextPosition == ATP_Hint;
    const KV::CUnicodeString none;
    const auto addAnswer = [&](CGridColumn& column, const KV::CUnicodeString& question,
                               const KV::CUnicodeString& answer) {
        addCheckmarkCell(column, description, asValue ? none : answer, asValue ? answer : none,
            checkmarkName(question, answer));
    };
    if (description.QuestionsPos == QP_QuestionsTop) {
        for (const KV::CUnicodeString& question : questions) {
            CGridColumn column;
            if (questionsText) {
                addStaticCell(column, question, true, 0);
            }
            for (const KV::CUnicodeString& answer : answers) {
                addAnswer(column, question, answer);
            }
            grid.Add(column);
        }
    } else {
        KV_ASSERT(description.QuestionsPos == QP_QuestionsLeft);
        if (questionsText) {
            CGridColumn first;
            for (const KV::CUnicodeString& question : questions) {
                addStaticCell(first, question, true, 0);
            }
            grid.Add(first);
        }
        for (const KV::CUnicodeString& answer : answers) {
            CGridColumn column;
            for (const KV::CUnicodeString& question : questions) {
                addAnswer(column, question, answer);
            }
            grid.Add(column);
        }
    }
    KV_ASSERT(AreRowsEqualLength(grid));
}

IBlock* CCheckmarkTableCreator::createCaption(const KV::CUnicodeString& text)
{
    ILayout* page = RequireShellPage(view);
    const KV::CSize size = page->GetSize();
    KV::CPtr<IBlock> block = page->CreateBlockInRect(BT_StaticText, KV::CRect(0, 0, size.cx, size.cy));
    auto* caption = KV::CheckCast<CStaticTextBlock>(block);
    setGroupText(caption, text, true, 0);
    caption->GetFormatedText()->GetTextFormat()->SetMultiline(true);
    FitStaticTextToContent(caption);
    // The page's block list keeps the block.
    return block.Ptr();
}

IBlock* CCheckmarkTableCreator::createAnswerCheckmark(const KV::CUnicodeString& caption)
{
    ILayout* page = RequireShellPage(view);
    const KV::CSize size = page->GetSize();
    KV::CPtr<IBlock> block = page->CreateBlockInRect(BT_Checkmark, KV::CRect(0, 0, size.cx, size.cy));
    auto* checkmark = KV::CheckCast<CCheckmarkBlock>(block);
    checkmark->SetMarkShape(description.CheckmarkType);
    checkmark->SetBoxPosition(description.AnswersOrientation);
    checkmark->SetText(caption);
    checkmark->GetFormatedText()->GetTextFormat()->SetMultiline(true);
    CBoxPresentation* presentation = view->FindPresentation(block.Ptr());
    KV_ASSERT(presentation != nullptr);
    presentation->FitToContent(false, 0);
    return block.Ptr();
}

void CCheckmarkTableCreator::resizeCheckmark(IBlock* checkmark, int width)
{
    KV_ASSERT(width > 0 && checkmark != nullptr);
    CBoxPresentation* presentation = view->FindPresentation(checkmark);
    KV_ASSERT(presentation != nullptr);
    const KV::CRect before = groupBlockBounds(checkmark);
    checkmark->SetRegionRect(KV::CRect(before.left, before.top, before.left + width, before.bottom));
    presentation->FitToContent(false, 0);
    const KV::CRect after = groupBlockBounds(checkmark);
    if (!(after.TopLeft() == before.TopLeft())) {
        checkmark->MoveRegion(before.TopLeft() - after.TopLeft());
    }
}

IBlock* CCheckmarkTableCreator::createList(const KV::CPoint& position, const KV::CSize* size)
{
    CShellLayout* page = RequireShellPage(view);
    const KV::CSize pageSize = page->GetSize();
    // A click's group is made inside the margins and placed off the blocks
    // there before it.
    const KV::CRect pageRect = placedByClick ? marginsRoom(view, page) : KV::CRect(0, 0, pageSize.cx, pageSize.cy);
    const std::vector<KV::CRect> taken = placedByClick ? TakenRects(page->GetBlocks()) : std::vector<KV::CRect>();
    KV::CRect target = size != nullptr
        ? KV::CRect(position.x, position.y, position.x + size->cx, position.y + size->cy)
        : KV::CRect(std::clamp(position.x, static_cast<int>(pageRect.left), static_cast<int>(pageRect.right)),
              std::clamp(position.y, static_cast<int>(pageRect.top), static_cast<int>(pageRect.bottom)),
              pageRect.right, pageRect.bottom);
    if (target.Width() < ListLeastTargetWidth) {
        target.right = target.left + ListLeastTargetWidth;
    }
    page->ClampRect(&target, KV::CSize(0, 0));
    // A click's group is made no taller than the free room below the click
    // (below the block clicked on) in the column it may take: placed higher
    // it would cover what stands there, a form's title and anchors.
    int roomHeight = pageRect.Height();
    if (placedByClick) {
        int top = target.top;
        int bottom = target.top;
        if (!FreeStretchBelow(pageRect, target.left, std::max(1, static_cast<int>(target.Width())), 1, target.top, taken,
                top, bottom)) {
            top = bottom = target.top;
        }
        target.top = top;
        roomHeight = bottom - top;
    }

    KV::CArray<IBlock*> collected;
    int x = 0;
    int y = 0;
    int notFitted = 0;
    bool stopped = false;
    const KV::CArray<CListQuestionDescription>& questions = description.ListQuestionDescriptions;
    for (int i = 0; i < questions.Size(); ++i) {
        const int answers = questions[i].AnswersCount;
        const int columns = questions[i].ColumnsCount;
        // Counts the wizard keeps in range; a column count below 1 would
        // divide by zero below.
        KV_ASSERT(answers >= 0 && columns >= 1);
        if (stopped) {
            notFitted += answers;
            continue;
        }
        const KV::CUnicodeString title = FormatNumberedLabel(questionPieces, i + 1);
        if (i > 0) {
            y += ListQuestionSpacing;
        }
        const int width = target.Width() / columns;
        if (width == 0) {
            stopped = true;
            notFitted += answers;
            continue;
        }
        const int perColumn = (answers + columns - 1) / columns;
        if (!title.IsEmpty()) {
            CUndoGroupGuard captionGroup(PageUndoStack(view));
            IBlock* caption = createCaption(title);
            const KV::CRect bounds = groupBlockBounds(caption);
            caption->MoveRegion(KV::CPoint(x - bounds.left, y - bounds.top));
            y = groupBlockBounds(caption).bottom;
            if (y > roomHeight) {
                RollbackToUndoMark(captionGroup);
                stopped = true;
                notFitted += answers;
                continue;
            }
            // The caption belongs to the group with its answers.
            collected.Add(caption);
        }
        const int columnTop = y;
        int lowest = y;
        int columnX = x;
        int made = 0;
        for (int j = 0; j < columns && made < answers && !stopped; ++j) {
            int spacingBefore = 0;
            int previousBottom = columnTop;
            int widest = 0;
            int largestSpacing = 0;
            for (int row = 0; row < perColumn && made < answers; ++row) {
                CUndoGroupGuard answerGroup(PageUndoStack(view));
                const KV::CUnicodeString label = FormatNumberedLabel(answerPieces, made + 1);
                IBlock* checkmark = createAnswerCheckmark(label);
                resizeCheckmark(checkmark, width);
                const int spacing = GetCheckmarkCheckDistance(checkmark);
                const KV::CRect bounds = groupBlockBounds(checkmark);
                checkmark->MoveRegion(KV::CPoint(
                    columnX - bounds.left, previousBottom + std::max(spacingBefore, spacing) - bounds.top));
                const KV::CRect placed = groupBlockBounds(checkmark);
                previousBottom = placed.bottom;
                lowest = std::max(lowest, placed.bottom);
                largestSpacing = std::max(largestSpacing, spacing);
                widest = std::max(widest, placed.Width());
                if (lowest > roomHeight) {
                    RollbackToUndoMark(answerGroup);
                    stopped = true;
                    break;
                }
                // Registering names the checkmark's caption after its field:
                // the answer's label and place come back afterwards.
                auto* mark = KV::CheckCast<CCheckmarkBlock>(checkmark);
                const KV::CUnicodeString captionText = mark->GetText();
                RegisterNewBlock(document, view, checkmark, title + u"_" + label, nullptr);
                mark->SetText(captionText);
                checkmark->SetRegionRect(placed);
                collected.Add(checkmark);
                ++made;
                spacingBefore = spacing;
            }
            columnX += size != nullptr ? width : std::min(width, widest + largestSpacing);
        }
        if (stopped) {
            notFitted += answers - made;
        }
        y = lowest;
    }
    // The answers that found no room on the page are not dropped silently.
    if (notFitted > 0) {
        ShowWarning(KV::SubstParam(
            MsgAnswersNotFitted.UnicodeStr(), KV::CUnicodeString::FromUtf8(std::to_string(notFitted))));
    }
    if (collected.IsEmpty()) {
        return nullptr;
    }

    auto* list = KV::CheckCast<CShellBlocks>(page->GetBlocks());
    KV::CArray<int> indexes;
    for (IBlock* block : collected) {
        indexes.Add(list->IndexOf(block));
    }
    view->ClearSelection();
    IBlock* group = list->GetAt(list->GroupBlocks(indexes));
    if (CBoxPresentation* presentation = view->FindPresentation(group)) {
        view->SelectSinglePresentation(presentation);
    }
    const KV::CRect bounds = groupBlockBounds(group);
    KV::CRect moved(position.x, position.y, position.x + bounds.Width(), position.y + bounds.Height());
    if (placedByClick) {
        // It fits in the room below the click by its making.
        moved = KV::CRect(target.left, target.top, target.left + bounds.Width(), target.top + bounds.Height());
    }
    page->ClampRect(&moved, KV::CSize(0, 0));
    group->SetRegionRect(moved);
    return group;
}

// The table creator ------------------------------------------------------------------------

CTableGroupBlockCreator::CTableGroupBlockCreator(CBoxPageView* pageView, CFormFile* form)
    : view(pageView), document(form)
{
}

KV::CRect CTableGroupBlockCreator::roomFor(IBlock* parent, bool byClick) const
{
    if (parent != nullptr) {
        return groupBlockBounds(parent);
    }
    CShellLayout* page = RequireShellPage(view);
    if (byClick) {
        return marginsRoom(view, page);
    }
    KV::CRect room = view->GetPageRect();
    room.right = std::max(room.left, room.right - 1);
    room.bottom = std::max(room.top, room.bottom - 1);
    if (view->IsSnapToGridOn()) {
        room = view->SnapRectToPage(room, false);
    }
    return room;
}

CTableGroupBlockCreator::CPlan CTableGroupBlockCreator::plan(const CTableBlock* measurer,
    const CCellsDescription& grid, const KV::CRect& room, const KV::CSize* size)
{
    CCellBlocksGrid least(0, 0);
    CCellBlocksGrid content(0, 0);
    measurer->MeasureDescribedCellsBoth(grid, least, content);
    const int columns = least.GetColumnCount();
    const int rows = least.GetRowCount();

    // A column is never narrower than its widest word: a caption breaks
    // between words, never inside one.
    KV::CArray<int> columnLeast;
    KV::CArray<int> columnWanted;
    KV::CArray<int> rowLeast;
    for (int r = 0; r < rows; ++r) {
        rowLeast.Add(std::max(least.GetRowHeight(r), content.GetRowHeight(r)));
    }
    for (int c = 0; c < columns; ++c) {
        int narrowest = least.GetColumnWidth(c);
        for (int r = 0; r < rows; ++r) {
            const KV::CSize words =
                measurer->MeasureDescribedCellWords(grid[c][r].Ptr(), c == 0, r == 0, c == columns - 1, r == rows - 1);
            narrowest = std::max(narrowest, static_cast<int>(words.cx));
            rowLeast[r] = std::max(rowLeast[r], static_cast<int>(words.cy));
        }
        columnLeast.Add(narrowest);
        columnWanted.Add(std::max(narrowest, content.GetColumnWidth(c)));
    }

    CPlan result;
    // Trailing columns that find no room are cut (the wizard has said so
    // before), then trailing rows.
    long long leastWidth = 0;
    for (int c = 0; c < columns; ++c) {
        leastWidth += columnLeast[c];
    }
    result.columns = columns;
    while (result.columns > 0 && leastWidth > room.Width()) {
        --result.columns;
        leastWidth -= columnLeast[result.columns];
    }
    long long wantedWidth = 0;
    for (int c = 0; c < result.columns; ++c) {
        wantedWidth += columnWanted[c];
    }
    long long width = std::max(wantedWidth, leastWidth);
    if (size != nullptr) {
        width = std::max<long long>(width, size->cx);
    }
    width = std::min<long long>(width, room.Width());
    result.widths = ShareTableSpans(columnLeast, columnWanted, result.columns, static_cast<int>(width));

    // Every row as high as its texts flowed over their columns' widths.
    KV::CArray<int> rowNeeds;
    for (int r = 0; r < rows; ++r) {
        int need = rowLeast[r];
        for (int c = 0; c < result.columns; ++c) {
            need = std::max(need, measurer->MeasureDescribedCellHeight(grid[c][r].Ptr(), result.widths[c], c == 0,
                                      r == 0, c == result.columns - 1, r == rows - 1));
        }
        rowNeeds.Add(need);
    }
    long long neededHeight = 0;
    for (int r = 0; r < rows; ++r) {
        neededHeight += rowNeeds[r];
    }
    result.rows = result.columns > 0 ? rows : 0;
    while (result.rows > 0 && neededHeight > room.Height()) {
        --result.rows;
        neededHeight -= rowNeeds[result.rows];
    }
    long long height = neededHeight;
    if (size != nullptr) {
        height = std::max<long long>(height, size->cy);
    }
    height = std::min<long long>(height, room.Height());
    result.heights = ShareTableSpans(rowNeeds, rowNeeds, result.rows, static_cast<int>(height));
    result.size = KV::CSize(static_cast<int>(width), static_cast<int>(height));
    result.needs = rowNeeds;
    return result;
}

CTableGroupBlockCreator::CPlace CTableGroupBlockCreator::placeByClick(const CTableBlock* measurer,
    const CCellsDescription& grid, const KV::CRect& room, const KV::CPoint& position,
    const std::vector<KV::CRect>& taken)
{
    CPlace place;
    place.fitted = plan(measurer, grid, room, nullptr);
    const CPlan& whole = place.fitted;
    if (whole.columns > 0 && whole.rows == GetDescribedRowCount(grid) &&
        FreeCornerFor(room, whole.size, position, taken, place.corner)) {
        return place;
    }
    // Placed anywhere else the group would cover what stands there (a form's
    // title, anchors and identifier above the click): it is made at the
    // click, in the free room below it, with the rows that room holds (the
    // wizard has said how many before). Its first two rows (titles and one
    // row of marks) must fit; below the block clicked on, the first stretch
    // that holds them.
    const int width = whole.size.cx;
    const int left = std::clamp<int>(position.x, room.left, std::max<int>(room.left, room.right - width));
    const int from = std::clamp<int>(position.y, room.top, room.bottom);
    int least = 0;
    for (int r = 0; r < std::min(2, whole.needs.Size()); ++r) {
        least += whole.needs[r];
    }
    int top = from;
    int bottom = from;
    if (!FreeStretchBelow(room, left, std::max(width, 1), least, from, taken, top, bottom)) {
        top = bottom = from; // no room: no row fits, as the wizard says
    }
    place.fitted = plan(measurer, grid, KV::CRect(room.left, top, room.right, bottom), nullptr);
    place.corner = KV::CPoint(left, top);
    return place;
}

void CTableGroupBlockCreator::MeasureFit(const KV::CPoint& position, const KV::CSize* size, int flag,
    const CCellsDescription& grid, int& columns, int& rows) const
{
    KV_ASSERT(view != nullptr);
    KV_ASSERT(AreRowsEqualLength(grid));
    // A table that stays off the page measures the cells as the new one
    // will; a new table stands in no group, so its room is the page's.
    CShellLayout* page = RequireShellPage(view);
    KV::CPtr<CShellBlock> probe = CreateBlock(BT_Table, page);
    const auto* measurer = KV::CheckCast<CTableBlock>(probe.Ptr());
    const bool byClick = (flag & PlacedByClick) != 0 && size == nullptr;
    const KV::CRect room = roomFor(nullptr, byClick);
    const CPlan fitted = byClick ? placeByClick(measurer, grid, room, position, TakenRects(page->GetBlocks())).fitted
                                 : plan(measurer, grid, room, size);
    columns = fitted.columns;
    rows = fitted.rows;
}

IBlock* CTableGroupBlockCreator::Create(const KV::CPoint& position, const KV::CSize* size, int flag,
    const CCellsDescription& described)
{
    const bool byClick = (flag & PlacedByClick) != 0 && size == nullptr;
    KV_ASSERT(view != nullptr && table == nullptr);
    KV_ASSERT(AreRowsEqualLength(described));
    CUndoGroupGuard group(PageUndoStack(view));
    CShellLayout* page = RequireShellPage(view);
    // A click names no size: the blocks there before are what the group
    // must stay off.
    const std::vector<KV::CRect> taken = byClick ? TakenRects(page->GetBlocks()) : std::vector<KV::CRect>();
    KV::CPtr<IBlock> made = page->CreateBlockAt(BT_Table, &position, size);
    KV_ASSERT(made != nullptr);
    table = made.Ptr();
    auto* tableBlock = KV::CheckCast<CTableBlock>(table);
    if (CBoxPresentation* presentation = view->FindPresentation(table)) {
        presentation->Refit(0);
    }

    const KV::CRect room = roomFor(table->GetParentBlock(), byClick);
    const bool clickedOnPage = byClick && table->GetParentBlock() == nullptr;
    const CPlace place = clickedOnPage ? placeByClick(tableBlock, described, room, position, taken) : CPlace();
    const CPlan fitted = clickedOnPage ? place.fitted : plan(tableBlock, described, room, size);
    CCellsDescription grid = described;
    while (grid.Size() > fitted.columns) {
        grid.DeleteAt(grid.Size() - 1);
    }
    for (CGridColumn& column : grid) {
        while (column.Size() > fitted.rows) {
            column.DeleteAt(column.Size() - 1);
        }
    }
    tableBlock->SetLineStyle(3);

    const int width = fitted.size.cx;
    const int height = fitted.size.cy;
    int left = std::max(position.x, room.left);
    int top = std::max(position.y, room.top);
    if (left + width > room.right) {
        left = room.right - width;
    }
    if (top + height > room.bottom) {
        top = room.bottom - height;
    }
    if (clickedOnPage) {
        left = place.corner.x;
        top = place.corner.y;
    }
    table->SetRegionRect(KV::CRect(left, top, left + width, top + height));
    RegisterNewBlock(document, view, table, KV::CUnicodeString(), GroupNameTemplate);

    const int columns = grid.Size();
    const int rows = GetDescribedRowCount(grid);
    for (int i = 1; i < columns; ++i) {
        tableBlock->AddSeparator(0, SD_Vertical);
    }
    for (int i = 1; i < rows; ++i) {
        tableBlock->AddSeparator(0, SD_Horizontal);
    }
    tableBlock->SetHasTitle(false, false);
    fillCells(grid);
    tableBlock->ResetSeparators(SD_Horizontal);
    tableBlock->ResetSeparators(SD_Vertical);
    // Sharing the room by the cells' least sizes leaves a text column a few
    // dots (a text's least size is a dot), and its captions wrap letter by
    // letter: every column gets at least its widest word and every row the
    // height of its texts at those widths.
    const KV::CRect placed = groupBlockBounds(table);
    placeSeparators(tableBlock, SD_Vertical, fitted.widths, placed.Width());
    placeSeparators(tableBlock, SD_Horizontal, fitted.heights, placed.Height());
    for (int r = 0; r < tableBlock->GetRowCount(); ++r) {
        for (int c = 0; c < tableBlock->GetRowCellsCount(r); ++c) {
            if (auto* text = dynamic_cast<CStaticTextBlock*>(tableBlock->GetCellBlock(r, c))) {
                text->GetFormatedText()->GetTextFormat()->SetMultiline(true);
            }
        }
    }
    tableBlock->Layout(true);
    if (CBoxPresentation* presentation = view->FindPresentation(table)) {
        presentation->Invalidate();
    }
    KV::CArray<IBlock*> one;
    one.Add(table);
    MouseOperations::CollectGroupMembers(page, one, nullptr, KV::CArray<IBlock*>());
    MouseOperations::LinkBlocksToAlignRulers(page, one);
    return table;
}

void CTableGroupBlockCreator::placeSeparators(CTableBlock* tableBlock, int direction, const KV::CArray<int>& spans,
    int extent)
{
    const KV::CArray<int>& separators = tableBlock->GetSeparators(direction);
    long long total = 0;
    for (int span : spans) {
        total += span;
    }
    if (total <= 0 || separators.Size() + 1 != spans.Size()) {
        return;
    }
    long long sum = 0;
    for (int i = 0; i < separators.Size(); ++i) {
        sum += spans[i];
        tableBlock->SetSeparatorPosition(i, direction, static_cast<int>(sum * extent / total));
    }
}

void CTableGroupBlockCreator::fillCells(const CCellsDescription& grid)
{
    KV_ASSERT(document != nullptr);
    CDocumentModel* model = document->GetDocumentModel();
    KV_ASSERT(model != nullptr);
    auto* tableBlock = KV::CheckCast<CTableBlock>(table);
    CDocModelNode* parent = GetFieldParentNode(table, model);
    for (int c = 0; c < grid.Size(); ++c) {
        for (int r = 0; r < grid[c].Size(); ++r) {
            const CellsDescription::IBlockDef* def = grid[c][r].Ptr();
            if (def == nullptr) {
                continue;
            }
            const int kind = def->GetBlockKind();
            KV::CUnicodeString uid;
            if (CDocModelNode* field = CreateBlockField(kind, model, parent)) {
                if (const auto* node = dynamic_cast<const CellsDescription::CNode*>(def);
                    node != nullptr && !node->Name.IsEmpty()) {
                    const KV::CUnicodeString name = MakeValidNodeName(node->Name, field->GetType(), field->GetParent());
                    if (!name.IsEmpty()) {
                        field->SetName(name, field->GetPropagateName());
                    }
                }
                uid = field->GetUID();
            }
            tableBlock->CreateCellBlock(kind, r, c, KV::CUnicodeString());
            IBlock* cell = tableBlock->GetCellBlock(r, c);
            KV_ASSERT(cell != nullptr);
            if (!uid.IsEmpty()) {
                KV::CheckCast<CShellBlock>(cell)->BindToModelField(document, uid);
            }
            if (const auto* text = dynamic_cast<const CellsDescription::CStaticText*>(def)) {
                if (auto* part = dynamic_cast<CStaticText*>(cell)) {
                    // The cell keeps the size the table measured for it: a
                    // checkmark's own fitting counts its box twice inside a
                    // table and would grow the table past the room it was
                    // cut to.
                    setGroupText(part, text->Text, text->Bold != 0, text->Orientation);
                }
            }
            auto* checkmark = dynamic_cast<CCheckmarkBlock*>(cell);
            if (const auto* mark = dynamic_cast<const CellsDescription::CMark*>(def); mark && checkmark) {
                checkmark->SetMarkShape(mark->MarkShape);
                checkmark->SetBoxPosition(mark->BoxPosition);
            }
            if (const auto* value = dynamic_cast<const CellsDescription::CHintText*>(def); value && checkmark) {
                checkmark->SetHintText(value->HintText, true);
                checkmark->FitHintFont();
            }
        }
    }
}

IBlock* CTableGroupBlockCreator::CreateGroupBox(const KV::CUnicodeString& caption, bool bold)
{
    KV_ASSERT(view != nullptr);
    ILayout* page = RequireShellPage(view);
    const KV::CSize size = page->GetSize();
    const KV::CPoint origin(0, 0);
    KV::CPtr<IBlock> block = page->CreateBlockAt(BT_Group, &origin, &size);
    auto* group = KV::CheckCast<CGroupBlock>(block);
    group->SetText(caption);
    group->GetFormatedText()->GetCharFormat()->SetBold(bold);
    return block.Ptr();
}

// The operations ---------------------------------------------------------------------------

CCreateCheckmarkGroupClickOperation::CCreateCheckmarkGroupClickOperation(CPageViewBase* pageView,
    const KV::CPoint& point, CFormFile* form)
    : CClickOperation(point, pageView), document(form)
{
}

void CCreateCheckmarkGroupClickOperation::Finish(KV::CArray<CBoxPresentation*>& selected)
{
    selected.DeleteAll();
    CBoxPageView* pageView = RequirePageView(view);
    CUndoGroupGuard group(PageUndoStack(view));
    const KV::CPoint at = pageView->ClampToPage(pressPoint);
    KV::CPtr<CCheckmarkTableCreator> creator(new CCheckmarkTableCreator(pageView, document));
    KV::CArray<IBlock*> created;
    creator->CreateInteractively(at, nullptr, created);
    appendPresentations(pageView, created, selected);
    // A click's results are not selected by the tool (a drag's are): the new
    // group is what the user works on next.
    if (!selected.IsEmpty()) {
        pageView->SelectOnly(selected);
    }
}

HCURSOR CCreateCheckmarkGroupClickOperation::GetCursor() const
{
    return GetGdiObjectsStorage().GetCursor1622();
}

CCreateCheckmarkGroupDragOperation::CCreateCheckmarkGroupDragOperation(CPageViewBase* pageView,
    const KV::CPoint& point, int flags, CFormFile* form)
    : CDragOperation(RequirePageView(pageView)->ClampToPage(point), pageView, flags), document(form)
{
}

void CCreateCheckmarkGroupDragOperation::MoveTo(const KV::CPoint& point, int flags)
{
    CDragOperation::MoveTo(RequirePageView(view)->ClampToPage(point), flags);
}

void CCreateCheckmarkGroupDragOperation::Finish(KV::CArray<CBoxPresentation*>& selected)
{
    selected.DeleteAll();
    CBoxPageView* pageView = RequirePageView(view);
    CUndoGroupGuard group(PageUndoStack(view));
    KV::CRect rect(startPoint.x, startPoint.y, currentPoint.x, currentPoint.y);
    rect.NormalizeRect();
    KV::CRect least(0, 0, CheckmarkGroupLeastDragPixels, CheckmarkGroupLeastDragPixels);
    view->DeviceToLayoutRect(least);
    if (rect.Width() <= least.Width() || rect.Height() <= least.Height()) {
        return;
    }
    const KV::CSize size(rect.Width(), rect.Height());
    KV::CPtr<CCheckmarkTableCreator> creator(new CCheckmarkTableCreator(pageView, document));
    KV::CArray<IBlock*> created;
    creator->CreateInteractively(rect.TopLeft(), &size, created);
    appendPresentations(pageView, created, selected);
}

HCURSOR CCreateCheckmarkGroupDragOperation::GetCursor() const
{
    return GetGdiObjectsStorage().GetCursor1622();
}
