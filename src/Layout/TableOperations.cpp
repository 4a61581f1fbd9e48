// The table separator and table cell operations of the page view.
#include "Layout/TableOperations.h"

#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "Form/GdiObjectsStorage.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Layout/BoxPageView.h"
#include "Layout/KindPresentations.h"
#include "Layout/MouseOperations.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"

#include <algorithm>

using MouseOperations::RequirePageView;

namespace {

// A drop lands this far inside the table's edge.
constexpr int SeparatorDropInset = 10;

// The operations hold the presentation as a plain pointer and go through here for its block.
// Constructors also call it just for its checks, so that a missing table shows at the press and
// not at the drop.
CTableBlock* requireTable(CTablePresentation* table)
{
    KV_ASSERT(table != nullptr);
    CTableBlock* block = table->GetKindBlock();
    KV_ASSERT(block != nullptr);
    return block;
}

// This is the rectangle of the presentation's outline. Separator offsets are measured from its
// left and top edges.
KV::CRect tableOutline(CTablePresentation* table)
{
    return table->GetOutline().GetBoundingRect();
}

// The table's presentation as the view has it now.
CBoxPresentation* freshTablePresentation(CPageViewBase* view, CTableBlock* table)
{
    // The lookup goes by block and not by the presentation held since the press, as the view may
    // show the table through another one after a layout change. The result may be null, which
    // callers that use it must test.
    CBoxPresentation* presentation = view->FindPresentation(table);
    if (presentation != nullptr) {
        presentation->Invalidate();
    }
    return presentation;
}

// The right and bottom edges are outside: with bounds from 10 to 50, x 10 is in and x 50 is not.
bool tablePointInside(const KV::CRect& bounds, const KV::CPoint& point)
{
    return bounds.left <= point.x && point.x < bounds.right && bounds.top <= point.y && point.y < bounds.bottom;
}

// The row and column under the point, when the point is inside the table and
// a cell is there.
bool tableCellAt(CTableBlock* table, const KV::CPoint& point, int& row, int& column)
{
    if (!tablePointInside(table->GetBoundingRect(), point)) {
        return false;
    }
    table->GetCellAtPoint(point, row, column);
    // Rows may have different numbers of cells, so the column is checked against its own row, and
    // only once the row itself is known to be valid.
    return row >= 0 && row < table->GetRowCount() && column >= 0 && column < table->GetRowCellsCount(row);
}

} // namespace

bool IsTableCellKind(int kind)
{
    return kind == BT_StaticText || kind == BT_Checkmark || kind == BT_EntryField || kind == BT_DateField ||
        kind == BT_DecimalField;
}

// An occupied cell is accepted too, because CAddBlocksToColumnOperation splits a column that
// already holds blocks.
bool CanAddBlocksToColumn(const KV::CPoint& point, CTablePresentation* table)
{
    int row = -1;
    int column = -1;
    return tableCellAt(requireTable(table), point, row, column);
}

// Unlike the column test this also requires the cell to be empty, which CAddBlockToCellOperation
// asserts when it finishes.
bool CanAddBlockToCell(const KV::CPoint& point, CTablePresentation* table)
{
    CTableBlock* block = requireTable(table);
    int row = -1;
    int column = -1;
    return tableCellAt(block, point, row, column) && block->GetCellBlock(row, column) == nullptr;
}

// New separator ----------------------------------------------------------------------------

CSeparatorOperation::CSeparatorOperation(CPageViewBase* pageView, const KV::CPoint& point, CTablePresentation* shown,
    int orientation)
    : CClickOperation(point, pageView), table(shown), direction(orientation)
{
    requireTable(table);
    // The line is shown as soon as the operation exists. The flag set next records that one XOR
    // drawing is on the screen and has to be undone by a second.
    MouseOperations::DrawOnViewWindow(view, [this](HDC dc) { DrawFeedback(dc); });
    feedbackShown = true;
}

CSeparatorOperation::~CSeparatorOperation()
{
    // This erases the line when the operation ends without Finish. The view and the table's
    // presentation must still exist at this point, since the line is computed from them.
    HideFeedback();
}

HCURSOR CSeparatorOperation::GetCursor() const
{
    return GetGdiObjectsStorage().GetCursor1625();
}

// The line crosses the whole table at the press point. Any direction other than SD_Horizontal is
// treated as vertical here, while Finish asserts that it is one of the two.
void CSeparatorOperation::GetFeedbackLine(KV::CPoint& from, KV::CPoint& to) const
{
    const KV::CRect bounds = tableOutline(table);
    if (direction == SD_Horizontal) {
        from = KV::CPoint(bounds.left, pressPoint.y);
        to = KV::CPoint(bounds.right, pressPoint.y);
    } else {
        from = KV::CPoint(pressPoint.x, bounds.top);
        to = KV::CPoint(pressPoint.x, bounds.bottom);
    }
}

void CSeparatorOperation::DrawFeedback(HDC dc)
{
    KV::CPoint from;
    KV::CPoint to;
    GetFeedbackLine(from, to);
    CXorShapeDCSwitcher xorShape(dc);
    MouseOperations::DrawLayoutLine(dc, *view, from, to);
}

void CSeparatorOperation::HideFeedback()
{
    if (!feedbackShown) {
        return;
    }
    // The flag goes down before the redraw, so the destructor after a Finish does not draw the
    // line a second time and bring it back.
    feedbackShown = false;
    MouseOperations::DrawOnViewWindow(view, [this](HDC dc) { DrawFeedback(dc); });
}

void CSeparatorOperation::Finish(KV::CArray<CBoxPresentation*>& selected)
{
    selected.DeleteAll();
    // The line has to go before the table changes: its ends come from the outline, and a line
    // computed from a new outline would not erase the old one.
    HideFeedback();
    CTableBlock* block = requireTable(table);
    KV_ASSERT(direction == SD_Horizontal || direction == SD_Vertical);
    const KV::CRect bounds = tableOutline(table);
    // The separator's place is counted from the table's own edge. A press at y 140 in a table
    // whose top is 100 gives 40. A press exactly on the edge gives 0 and fails the assertion
    // below.
    const int offset = direction == SD_Horizontal ? pressPoint.y - bounds.top : pressPoint.x - bounds.left;
    KV_ASSERT(offset > 0);
    // The guard lives to the end of the method, so the recorded region, the new separator and the
    // new layout fall into one undo group.
    CUndoGroupGuard group(block->GetUndoStack());
    // Without an undo stack there is nowhere to record the region, and the separator is added all
    // the same.
    if (group.GetStack() != nullptr) {
        block->PushRegionUndo();
    }
    block->AddSeparator(offset, direction);
    block->RecalcLayout(true);
    freshTablePresentation(view, block);
}

// Separator drag ---------------------------------------------------------------------------

CDragSeparatorOperation::CDragSeparatorOperation(CPageViewBase* pageView, CTablePresentation* shown,
    const KV::CPoint& point, int flags, int columnIndex, int rowIndex)
    : CDragOperation(point, pageView, flags), table(shown), column(columnIndex), row(rowIndex)
{
    requireTable(table);
}

HCURSOR CDragSeparatorOperation::GetCursor() const
{
    GdiObjectsStorage& store = GetGdiObjectsStorage();
    // A negative index means that no separator of that direction is dragged. With both indexes set
    // the user holds a crossing and moves a column and a row separator at once.
    if (column >= 0 && row >= 0) {
        return store.GetCursor1523();
    }
    return column >= 0 ? store.GetCursor111() : store.GetCursor110();
}

KV::CRect CDragSeparatorOperation::GetBounds() const
{
    // The same index pair selects the range, so a crossing is limited by both of its separators.
    return table->GetSeparatorMoveRange(column, row);
}

void CDragSeparatorOperation::MoveTo(const KV::CPoint& point, int flags)
{
    // The point is snapped before the base class records it, so the feedback and the drop both use
    // the snapped position.
    CDragOperation::MoveTo(view->IsSnapToGridOn() ? view->SnapToGrid(point) : point, flags);
}

KV::CRect CDragSeparatorOperation::innerBounds() const
{
    KV::CRect inner = tableOutline(table);
    // A table from 0 to 200 gives an inner range from 10 to 190, so a separator cannot be dropped
    // onto the table's edge.
    inner.DeflateRect(SeparatorDropInset, SeparatorDropInset);
    return inner;
}

void CDragSeparatorOperation::GetFeedbackLines(KV::CPoint& columnFrom, KV::CPoint& columnTo, KV::CPoint& rowFrom,
    KV::CPoint& rowTo) const
{
    const KV::CRect inner = innerBounds();
    // std::clamp needs an upper limit no lower than the lower one, and a very narrow table turns
    // the inner rectangle inside out. With left 10 and right 2 the upper limit becomes 10 and x is
    // 10.
    const int x = std::clamp(currentPoint.x, inner.left, std::max(inner.left, inner.right));
    const int y = std::clamp(currentPoint.y, inner.top, std::max(inner.top, inner.bottom));
    // The ends of a line that is not dragged stay at the default point, and DrawFeedback skips
    // that line by the same index test.
    columnFrom = columnTo = rowFrom = rowTo = KV::CPoint();
    if (column >= 0) {
        columnFrom = KV::CPoint(x, inner.top);
        columnTo = KV::CPoint(x, inner.bottom);
    }
    if (row >= 0) {
        rowFrom = KV::CPoint(inner.left, y);
        rowTo = KV::CPoint(inner.right, y);
    }
}

void CDragSeparatorOperation::DrawFeedback(HDC dc)
{
    KV::CPoint columnFrom;
    KV::CPoint columnTo;
    KV::CPoint rowFrom;
    KV::CPoint rowTo;
    GetFeedbackLines(columnFrom, columnTo, rowFrom, rowTo);
    CXorShapeDCSwitcher xorShape(dc);
    // The table's outline is drawn along with the dragged lines. A repeat of the call with the
    // same point and outline erases all of it.
    MouseOperations::DrawLayoutRectOutline(dc, *view, tableOutline(table));
    if (column >= 0) {
        MouseOperations::DrawLayoutLine(dc, *view, columnFrom, columnTo);
    }
    if (row >= 0) {
        MouseOperations::DrawLayoutLine(dc, *view, rowFrom, rowTo);
    }
}

void CDragSeparatorOperation::Finish(KV::CArray<CBoxPresentation*>& selected)
{
    selected.DeleteAll();
    KV_ASSERT(column >= 0 || row >= 0);
    CTableBlock* block = requireTable(table);
    // The outline is taken once, before anything moves, so that the column and row offsets refer
    // to the same table position even if the first move changes the outline.
    const KV::CRect outline = tableOutline(table);
    const KV::CRect inner = innerBounds();
    // These are the limits used for the feedback lines, so the separator lands where the line was
    // last shown.
    const int x = std::clamp(currentPoint.x, inner.left, std::max(inner.left, inner.right));
    const int y = std::clamp(currentPoint.y, inner.top, std::max(inner.top, inner.bottom));
    CUndoGroupGuard group(block->GetUndoStack());
    if (column >= 0) {
        // The position is relative to the table: x 250 in a table starting at 100 is passed as
        // 150.
        block->MoveSeparator(column, SD_Vertical, x - outline.left);
    }
    if (row >= 0) {
        block->MoveSeparator(row, SD_Horizontal, y - outline.top);
    }
    // The layout is computed once, after both moves.
    block->RecalcLayout(true);
    freshTablePresentation(view, block);
}

// Separator deletion -----------------------------------------------------------------------

CDeleteSeparatorOperation::CDeleteSeparatorOperation(CPageViewBase* pageView, const KV::CPoint& point,
    CTablePresentation* shown, int columnIndex, int rowIndex)
    : CClickOperation(point, pageView), table(shown), column(columnIndex), row(rowIndex)
{
    requireTable(table);
}

HCURSOR CDeleteSeparatorOperation::GetCursor() const
{
    return GetGdiObjectsStorage().GetCursor1180();
}

void CDeleteSeparatorOperation::Finish(KV::CArray<CBoxPresentation*>& selected)
{
    selected.DeleteAll();
    CTableBlock* block = requireTable(table);
    // Deleting at a crossing removes two separators, and the one group lets a single undo bring
    // both back.
    CUndoGroupGuard group(block->GetUndoStack());
    if (group.GetStack() != nullptr) {
        block->PushRegionUndo();
    }
    // Column and row are independent; a negative index leaves that direction alone.
    if (column >= 0) {
        block->DeleteSeparator(column, SD_Vertical);
    }
    if (row >= 0) {
        block->DeleteSeparator(row, SD_Horizontal);
    }
    block->RecalcLayout(true);
    freshTablePresentation(view, block);
}

// Filling columns and cells ----------------------------------------------------------------

CTableFillOperation::CTableFillOperation(CPageViewBase* pageView, const KV::CPoint& point, CTablePresentation* shown,
    int blockKind, CDocumentModel* dataModel)
    : CClickOperation(point, pageView), table(shown), tableBlock(requireTable(shown)), kind(blockKind),
      model(dataModel)
{
}

CTableFillOperation::~CTableFillOperation()
{
    // Only while the view's window stands and the table is still shown.
    if (feedbackShown && view->GetViewWindow() != nullptr && view->FindPresentation(tableBlock) != nullptr) {
        // The same rectangles drawn again in XOR mode erase the feedback, so the list must not
        // change once showFeedback has drawn it.
        MouseOperations::DrawOnViewWindow(view, [this](HDC dc) { DrawFeedback(dc); });
    }
}

// The derived constructors call this last, when they have filled the feedback list. An empty list
// draws nothing.
void CTableFillOperation::showFeedback()
{
    MouseOperations::DrawOnViewWindow(view, [this](HDC dc) { DrawFeedback(dc); });
    feedbackShown = true;
}

void CTableFillOperation::DrawFeedback(HDC dc)
{
    CXorShapeDCSwitcher xorShape(dc);
    for (const KV::CRect& rect : feedback) {
        if (!rect.IsRectEmpty()) {
            MouseOperations::DrawLayoutRectOutline(dc, *view, rect);
        }
    }
}

// Creates the model field for the new blocks and returns its UID, or an empty string when no field
// was made. Both Finish methods call it inside their undo group and before the table is changed,
// while the press point is still sure to be judged against the old layout.
KV::CUnicodeString CTableFillOperation::prepareField()
{
    const KV::CRect bounds = tableOutline(table);
    KV_ASSERT(pressPoint.x - bounds.left >= 0 && tablePointInside(tableBlock->GetBoundingRect(), pressPoint));
    tableBlock->SetNotificationLock(true);
    tableBlock->SetNotificationLock(false);
    KV_ASSERT(model != nullptr);
    // The field goes under the model's root unless the table is itself bound to a group node,
    // which then becomes the parent.
    CDocModelNode* parent = model;
    const KV::CUnicodeString tableUid = tableBlock->GetFieldUid();
    if (!tableUid.IsEmpty()) {
        if (CDocModelNode* node = model->FindById(tableUid); node != nullptr && node->IsGroup()) {
            parent = node;
        }
    }
    CDocModelNode* field = CreateBlockField(kind, model, parent);
    return field != nullptr ? field->GetUID() : KV::CUnicodeString();
}

// Gives static texts in a column the name of the field beside them. For column 2 the name comes
// from column 3, and from column 1 only when column 3 yields none.
void CTableFillOperation::fillCaptions(int column, int rows)
{
    const auto fieldName = [this](int r, int c) -> KV::CUnicodeString {
        // The range test is here so that the loop can ask for the neighbours of the first and last
        // columns without checking them.
        if (r < 0 || r >= tableBlock->GetRowCount() || c < 0 || c >= tableBlock->GetRowCellsCount(r)) {
            return KV::CUnicodeString();
        }
        IBlock* cell = tableBlock->GetCellBlock(r, c);
        if (cell == nullptr) {
            return KV::CUnicodeString();
        }
        const KV::CUnicodeString uid = KV::CheckCast<CShellBlock>(cell)->GetFieldUid();
        CDocModelNode* node = uid.IsEmpty() ? nullptr : model->FindById(uid);
        return node != nullptr ? node->GetName() : KV::CUnicodeString();
    };
    for (int r = 0; r < rows && r < tableBlock->GetRowCount(); ++r) {
        KV::CUnicodeString text = fieldName(r, column + 1);
        if (text.IsEmpty()) {
            text = fieldName(r, column - 1);
        }
        // A row with no named neighbour keeps its present text, and a row too short to have this
        // column is passed over.
        if (text.IsEmpty() || column >= tableBlock->GetRowCellsCount(r)) {
            continue;
        }
        // A row whose cell holds no static text is left alone.
        if (auto* caption = dynamic_cast<CStaticTextBlock*>(tableBlock->GetCellBlock(r, column))) {
            caption->SetText(text);
        }
    }
}

CAddBlocksToColumnOperation::CAddBlocksToColumnOperation(CPageViewBase* pageView, const KV::CPoint& point,
    CTablePresentation* shown, int blockKind, CDocumentModel* dataModel)
    : CTableFillOperation(pageView, point, shown, blockKind, dataModel)
{
    int row = -1;
    int column = -1;
    if (tableCellAt(tableBlock, pressPoint, row, column)) {
        // The title row is not previewed, because the column's blocks start below it.
        for (int r = tableBlock->HasTitle() ? 1 : 0; r < tableBlock->GetRowCount(); ++r) {
            if (column >= tableBlock->GetRowCellsCount(r)) {
                continue;
            }
            // One occupied cell is enough to drop the cells gathered so far and to preview a split
            // of the column instead of a fill.
            if (tableBlock->GetCellBlock(r, column) != nullptr) {
                feedback.DeleteAll();
                break;
            }
            feedback.Add(tableBlock->CalcCellRect(r, column));
        }
        if (feedback.IsEmpty()) {
            // The part of the occupied column that will be split off.
            const KV::CRect columnRect = tableBlock->GetColumnRect(column);
            KV::CRect part(columnRect.left, columnRect.top, pressPoint.x, columnRect.bottom);
            part.NormalizeRect();
            // The line width is stored in metric units and converted to dots. The frame is drawn
            // in by that much on each side to stay clear of the table's lines.
            const int w = tableBlock->GetLayout()->MetricToDots(tableBlock->GetLineWidth());
            part.DeflateRect(w, w);
            feedback.Add(part);
        }
    }
    showFeedback();
}

HCURSOR CAddBlocksToColumnOperation::GetCursor() const
{
    return GetGdiObjectsStorage().GetCursor1625();
}

void CAddBlocksToColumnOperation::Finish(KV::CArray<CBoxPresentation*>& selected)
{
    selected.DeleteAll();
    CUndoGroupGuard group(tableBlock->GetUndoStack());
    // The field is made once, and every cell filled below is bound to this one UID.
    const KV::CUnicodeString uid = prepareField();
    int row = -1;
    int column = -1;
    tableBlock->GetCellAtPoint(pressPoint, row, column);
    if (tableBlock->HasBlockInColumn(column)) {
        // Split the occupied column at the click: the new part, right of the
        // new separator, takes the blocks; its title cell gets a text.
        tableBlock->AddSeparator(pressPoint.x - tableOutline(table).left, SD_Vertical);
        // The split may have shifted the column numbers, so the cell under the press point is
        // looked up again.
        tableBlock->GetCellAtPoint(pressPoint, row, column);
        if (tableBlock->HasTitle() && tableBlock->GetRowCount() > 0 && column < tableBlock->GetRowCellsCount(0) &&
            tableBlock->GetCellBlock(0, column) == nullptr) {
            tableBlock->CreateCellBlock(BT_StaticText, 0, column, KV::CUnicodeString());
        }
    }
    // A refusal rolls back everything since the group's mark, including a separator added just
    // above, and leaves the selection empty.
    if (!tableBlock->SetColumnBlocks(column, kind, KV::CUnicodeString())) {
        RollbackToUndoMark(group);
        return;
    }
    // Binding skips the title row, whose cell serves as a caption, as well as short rows and cells
    // without a block.
    for (int r = tableBlock->HasTitle() ? 1 : 0; r < tableBlock->GetRowCount(); ++r) {
        if (column < tableBlock->GetRowCellsCount(r)) {
            if (IBlock* cell = tableBlock->GetCellBlock(r, column)) {
                auto* shell = KV::CheckCast<CShellBlock>(cell);
                shell->BindToModelField(MouseOperations::RequireShellPage(view)->GetOwner(), uid);
            }
        }
    }
    tableBlock->RecalcLayout(true);
    // The region is taken from the cells, so the layout has to be up to date first.
    tableBlock->UpdateRegionFromCells();
    if (kind == BT_StaticText) {
        // By now the cells hold their blocks, so the captions can be set from the fields of the
        // neighbouring columns.
        fillCaptions(column, tableBlock->GetRowCount());
    }
    // The whole table ends up selected, not the new blocks.
    if (CBoxPresentation* presentation = freshTablePresentation(view, tableBlock)) {
        selected.Add(presentation);
    }
}

CAddBlockToCellOperation::CAddBlockToCellOperation(CPageViewBase* pageView, const KV::CPoint& point,
    CTablePresentation* shown, int blockKind, CDocumentModel* dataModel)
    : CTableFillOperation(pageView, point, shown, blockKind, dataModel)
{
    int row = -1;
    int column = -1;
    if (tableCellAt(tableBlock, pressPoint, row, column)) {
        const KV::CRect cell = tableBlock->CalcCellRect(row, column);
        // An occupied cell is not ruled out here; that is left to CanAddBlockToCell and the
        // assertion in Finish.
        if (!cell.IsRectEmpty()) {
            feedback.Add(cell);
        }
    }
    showFeedback();
}

HCURSOR CAddBlockToCellOperation::GetCursor() const
{
    return GetGdiObjectsStorage().GetCursor109();
}

void CAddBlockToCellOperation::Finish(KV::CArray<CBoxPresentation*>& selected)
{
    selected.DeleteAll();
    CUndoGroupGuard group(tableBlock->GetUndoStack());
    const KV::CUnicodeString uid = prepareField();
    int row = -1;
    int column = -1;
    // This call also fills in row and column, which the rest of the method works with.
    KV_ASSERT(tableCellAt(tableBlock, pressPoint, row, column));
    KV_ASSERT(tableBlock->GetCellBlock(row, column) == nullptr);
    // On failure the table goes back to the group's mark and nothing is selected.
    if (!tableBlock->SetCellNewBlock(row, column, kind, KV::CUnicodeString())) {
        RollbackToUndoMark(group);
        return;
    }
    IBlock* made = tableBlock->GetCellBlock(row, column);
    KV_ASSERT(made != nullptr);
    // The block is created without a field and bound to the one made by prepareField afterwards.
    KV::CheckCast<CShellBlock>(made)->BindToModelField(MouseOperations::RequireShellPage(view)->GetOwner(), uid);
    tableBlock->RecalcLayout(true);
    tableBlock->UpdateRegionFromCells();
    if (kind == BT_StaticText) {
        // This runs over the whole column, so other static texts in it also take the names of
        // their neighbours, not just the new one.
        fillCaptions(column, tableBlock->GetRowCount());
    }
    freshTablePresentation(view, tableBlock);
    // Here the new block is selected, unlike the column operation, which selects the table. If the
    // view has no presentation for it the selection stays empty.
    if (CBoxPresentation* presentation = view->FindPresentation(made)) {
        presentation->Invalidate();
        selected.Add(presentation);
    }
}
