// The editing tools: which click and drag operations a position gets.
#include "Layout/EditorTools.h"

#include "Form/AlignRuler.h"
#include "Form/ShellLayout.h"
#include "Form/Blocks/TableBlock.h"
#include "FormFile/FormFile.h"
#include "Layout/ActivateOperation.h"
#include "Layout/AlignRulerOperations.h"
#include "Layout/BoxPageView.h"
#include "Layout/CheckmarkGroupOperation.h"
#include "Layout/KindPresentations.h"
#include "Layout/PageViewSettings.h"
#include "Layout/ToolOperations.h"
#include "kv/Errors.h"
#include "win/WinUser.h"

namespace {

// The hit test of the main and add tools: align rulers only while shown.
CBoxPresentations::TFilter toolHitFilter()
{
    // An empty filter lets presentations of every kind be hit.
    if (GetPageViewSettings().showAlignRulers) {
        return CBoxPresentations::TFilter();
    }
    return [](CBoxPresentation* presentation) { return presentation->GetBlock()->GetBlockType() != BT_AlignRuler; };
}

bool isTableBlock(const IBlock* block)
{
    // Null is accepted because a block's parent is passed here without a check.
    return block != nullptr && block->GetBlockType() == BT_Table;
}

// Left and top included, right and bottom excluded.
bool holdsPoint(const KV::CRect& rect, const KV::CPoint& point)
{
    return rect.left <= point.x && point.x < rect.right && rect.top <= point.y && point.y < rect.bottom;
}

// The kinds a table cell may hold.
bool isCellKind(int kind)
{
    return kind == BT_StaticText || kind == BT_Checkmark || kind == BT_EntryField || kind == BT_DateField ||
           kind == BT_DecimalField;
}

CFormFile* formOfView(CBoxPageView* view)
{
    // The result is null when the view has no layout or its layout is not a CShellLayout; callers
    // hand that null on to the operations they create.
    auto* page = dynamic_cast<CShellLayout*>(view->GetLayout());
    return page != nullptr ? page->GetOwner() : nullptr;
}

// Both directions are looked up independently, so a point where a column and a row separator cross
// can fill both indices. A negative index means no separator in that direction.
TableSeparatorIndices separatorsAt(CTablePresentation* table, const KV::CPoint& point)
{
    TableSeparatorIndices indices;
    indices.column = table->FindSeparatorAt(point, true);
    indices.row = table->FindSeparatorAt(point, false);
    return indices;
}

bool hasSeparator(const TableSeparatorIndices& indices)
{
    return indices.column >= 0 || indices.row >= 0;
}

} // namespace

CTablePresentation* FindTableUnderPoint(CBoxPageView* view, CBoxPresentation* hit, const KV::CPoint& point)
{
    KV_ASSERT(view != nullptr);
    if (hit == nullptr) {
        return nullptr;
    }
    IBlock* block = hit->GetBlock();
    // When the hit table's rectangle does not hold the point, the search goes on to the parent
    // instead of giving up.
    if (isTableBlock(block) && holdsPoint(hit->GetOutline().GetBoundingRect(), point)) {
        return dynamic_cast<CTablePresentation*>(hit);
    }
    // A hit on a block inside a table leads to the table through the parent. Only the direct
    // parent is looked at, so a table further up is not found.
    IBlock* parent = block->GetParentBlock();
    if (isTableBlock(parent)) {
        auto* table = dynamic_cast<CTablePresentation*>(view->FindPresentation(parent));
        if (table != nullptr && holdsPoint(table->GetOutline().GetBoundingRect(), point)) {
            return table;
        }
    }
    return nullptr;
}

// Main tool ----------------------------------------------------------------------------

CEditBoxMainTool::CEditBoxMainTool(CBoxPageView* pageView) : CBoxEditorTool(pageView) {}

bool CEditBoxMainTool::IsEnabled()
{
    // The null test has to stand before GetCount, which is called on the same pointer.
    return CBoxEditorTool::IsEnabled() && view->GetPresentations() != nullptr &&
           view->GetPresentations()->GetCount() > 0;
}

void CEditBoxMainTool::CreateOperationsImpl(int x, int y, int flags, std::unique_ptr<CClickOperation>& click,
    std::unique_ptr<CDragOperation>& drag)
{
    const KV::CPoint point(x, y);
    CBoxPresentation* hit = view->FindPresentationAt(toolHitFilter(), point);
    CheckEmpty(click);
    if (hit != nullptr) {
        hit->CreateClickOperation(point, flags, click);
    }
    // The activate operation fills in both when nothing was hit and when the hit presentation
    // prepared no click, so click is set from here on. Its last argument is true when Shift or
    // Ctrl is down.
    if (!click) {
        click = std::make_unique<CActivateOperation>(view, point, (flags & (KF_Shift | KF_Ctrl)) != 0);
    }
    // The click decides whether a drag may follow, which is why it has to be settled before any
    // drag is prepared.
    if (!click->AllowsDrag()) {
        return;
    }
    CheckEmpty(drag);
    if (hit != nullptr) {
        // A selected presentation gets the first say through its own method for that state. With
        // Shift held, or when that method leaves drag empty, the ordinary drag operation is asked
        // for instead.
        if ((flags & KF_Shift) == 0 && hit->IsSelected()) {
            hit->CreateDragOperationWhenSelected(point, flags, drag);
        }
        if (!drag) {
            hit->CreateDragOperation(point, flags, drag);
        }
    }
    // The rubber band comes last, so it starts on empty page area and also on a presentation that
    // offered no drag.
    if (!drag) {
        if (IToolOperations* operations = GetToolOperations()) {
            operations->CreateDragSelectOperation(point, view, flags, drag);
        }
    }
}

// Add tool -----------------------------------------------------------------------------

CAddBoxTool::CAddBoxTool(CBoxPageView* pageView, int kind) : CBoxEditorTool(pageView), blockKind(kind) {}

void CAddBoxTool::CreateOperationsImpl(int x, int y, int flags, std::unique_ptr<CClickOperation>& click,
    std::unique_ptr<CDragOperation>& drag)
{
    const KV::CPoint point(x, y);
    CBoxPresentation* hit = view->FindPresentationAt(toolHitFilter(), point);
    CTablePresentation* table = FindTableUnderPoint(view, hit, point);
    IToolOperations* operations = GetToolOperations();
    CFormFile* form = formOfView(view);
    // The model is reached only through the form, so without a form both are null in the calls
    // below.
    CDocumentModel* model = form != nullptr ? form->GetDocumentModel() : nullptr;
    CheckEmpty(click);
    if (operations != nullptr) {
        if (isCellKind(blockKind) && table != nullptr) {
            // A negative GetKeyState result means the key is down. Ctrl narrows the addition from
            // the column to the single cell. If the matching CanAdd test refuses, click stays
            // empty: there is no fallback to placing an ordinary block over the table.
            if (::GetKeyState(VK_CONTROL) < 0) {
                if (operations->CanAddBlockToCell(point, table)) {
                    operations->CreateAddBlockToCellOperation(point, table, view, blockKind, model, click);
                }
            } else if (operations->CanAddBlocksToColumn(point, table)) {
                operations->CreateAddBlocksToColumnOperation(point, table, view, blockKind, model, click);
            }
        } else {
            // Reached outside tables for every kind, and over a table for the kinds a cell can't
            // hold.
            operations->CreateBlockClickOperation(view, point, blockKind, form, click);
        }
    }
    CheckEmpty(drag);
    // Over a table no drag is prepared for any kind, not even for those that get an ordinary click
    // operation there.
    if (table == nullptr && operations != nullptr) {
        operations->CreateBlockDragOperation(point, flags, blockKind, form, view, drag);
    }
}

// Table separator tools ----------------------------------------------------------------

CTableSeparatorTool::CTableSeparatorTool(CBoxPageView* pageView, int separatorOrientation)
    : CBoxEditorTool(pageView), orientation(separatorOrientation)
{
}

void CTableSeparatorTool::UpdateOperations(int x, int y, int flags)
{
    IToolOperations* operations = GetToolOperations();
    // This looks at the operations left by the previous update, so it has to run before the base
    // call is given the new point. The first update, with nothing prepared yet, uses the point
    // unsnapped.
    const bool separatorPrepared = operations != nullptr &&
                                   ((clickOperation && operations->IsSeparatorClick(clickOperation.get())) ||
                                       (dragOperation && operations->IsSeparatorDrag(dragOperation.get())));
    if (separatorPrepared && view->IsSnapToGridOn()) {
        const KV::CPoint snapped = view->SnapToGrid(KV::CPoint(x, y));
        x = snapped.x;
        y = snapped.y;
    }
    CBoxEditorTool::UpdateOperations(x, y, flags);
}

void CTableSeparatorTool::Activate()
{
    IToolOperations* operations = GetToolOperations();
    if (operations != nullptr && clickOperation && operations->IsSeparatorPreviewShown(clickOperation.get())) {
        // The preview line is part of the tool's feedback, drawn by the next
        // paint.
        if (const HWND window = view->GetViewWindow()) {
            ::InvalidateRect(window, nullptr, FALSE);
        }
    }
}

void CTableSeparatorTool::Deactivate()
{
    IToolOperations* operations = GetToolOperations();
    // The pointer test must precede the query, since a tool may be left before it has prepared a
    // click.
    if (operations != nullptr && clickOperation && operations->IsSeparatorPreviewShown(clickOperation.get())) {
        operations->HideSeparatorPreview(clickOperation.get());
    }
}

void CTableSeparatorTool::CreateOperationsImpl(int x, int y, int flags, std::unique_ptr<CClickOperation>& click,
    std::unique_ptr<CDragOperation>& drag)
{
    const KV::CPoint point(x, y);
    // The filter admits tables only, so a block lying in a cell can't hide the table beneath it
    // and the hit can be cast directly.
    CBoxPresentation* hit = view->FindPresentationAt(
        [](CBoxPresentation* presentation) { return isTableBlock(presentation->GetBlock()); }, point);
    auto* table = dynamic_cast<CTablePresentation*>(hit);
    IToolOperations* operations = GetToolOperations();
    if (table == nullptr || operations == nullptr) {
        return;
    }
    const TableSeparatorIndices separators = separatorsAt(table, point);
    CheckEmpty(click);
    // Clicks are limited to the area inside the table's border. There, a point off the separators
    // adds one, and a point on a separator deletes it if Ctrl is down. On a separator without
    // Ctrl, click stays empty and the drag below gets its turn.
    if (table->ContainsPoint(point) && holdsPoint(table->GetCellArea(), point)) {
        if (!hasSeparator(separators)) {
            int chosen = orientation;
            if ((flags & KF_Shift) != 0) {
                chosen = orientation == 1 ? 0 : 1;
            }
            operations->CreateSeparatorOperation(point, table, view, chosen, click);
        } else if ((flags & KF_Ctrl) != 0) {
            operations->CreateDeleteSeparatorOperation(point, table, view, separators, click);
        }
    }
    // A click and a drag exclude each other here: once an add or delete is prepared, no drag is.
    if (click) {
        return;
    }
    CheckEmpty(drag);
    // Not bound to the cell area, so a separator found at a point outside it can still be dragged,
    // with or without Ctrl.
    if (hasSeparator(separators)) {
        operations->CreateDragSeparatorOperation(view, table, point, flags, separators, drag);
    }
}

CTableDeleteSeparatorTool::CTableDeleteSeparatorTool(CBoxPageView* pageView) : CBoxEditorTool(pageView) {}

void CTableDeleteSeparatorTool::CreateOperationsImpl(int x, int y, int, std::unique_ptr<CClickOperation>& click,
    std::unique_ptr<CDragOperation>&)
{
    const KV::CPoint point(x, y);
    // Any kind may be hit here, since FindTableUnderPoint climbs from a cell's block to its table.
    CBoxPresentation* hit = view->FindPresentationAt(CBoxPresentations::TFilter(), point);
    CTablePresentation* table = FindTableUnderPoint(view, hit, point);
    IToolOperations* operations = GetToolOperations();
    if (table == nullptr || operations == nullptr) {
        return;
    }
    const TableSeparatorIndices separators = separatorsAt(table, point);
    CheckEmpty(click);
    // No modifier key is needed in this tool, and away from a separator click stays empty.
    if (hasSeparator(separators)) {
        operations->CreateDeleteSeparatorOperation(point, table, view, separators, click);
    }
}

// Align-ruler tool ---------------------------------------------------------------------

CAlignRulerTool::CAlignRulerTool(CBoxPageView* pageView, int rulerOrientation)
    : CBoxEditorTool(pageView), orientation(rulerOrientation)
{
}

void CAlignRulerTool::CreateOperationsImpl(int x, int y, int flags, std::unique_ptr<CClickOperation>& click,
    std::unique_ptr<CDragOperation>& drag)
{
    auto* page = dynamic_cast<CFormLayout*>(view->GetLayout());
    // The page is dereferenced right below, so a view whose layout is not a CFormLayout is an
    // internal error.
    KV_ASSERT(page != nullptr);
    if (page->IsLocked() || !GetPageViewSettings().showAlignRulers) {
        return;
    }
    const KV::CPoint point(x, y);
    CheckEmpty(click);
    click = std::make_unique<CAlignRulerOperation>(view, point, orientation);
    // The new click operation itself is asked whether a drag may follow, so it must exist first.
    if (click->AllowsDrag()) {
        CheckEmpty(drag);
        drag = std::make_unique<CDragCreateAlignRulerOperation>(flags, view, point, orientation);
    }
}

CCheckmarkGroupAddTool::CCheckmarkGroupAddTool(CBoxPageView* pageView) : CBoxEditorTool(pageView)
{
}

void CCheckmarkGroupAddTool::CreateOperationsImpl(int x, int y, int flags, std::unique_ptr<CClickOperation>& click,
    std::unique_ptr<CDragOperation>& drag)
{
    const KV::CPoint point(x, y);
    CFormFile* form = formOfView(view);
    CheckEmpty(click);
    // Click and drag are both prepared at every position, with no hit test, and both receive the
    // form even when it is null.
    click = std::make_unique<CCreateCheckmarkGroupClickOperation>(view, point, form);
    CheckEmpty(drag);
    drag = std::make_unique<CCreateCheckmarkGroupDragOperation>(view, point, flags, form);
}

KV::CRect CTablePresentation::GetCellArea() const
{
    KV::CRect area = GetOutline().GetBoundingRect();
    const int line = GetKindBlock()->GetLineWidthDots();
    area.DeflateRect(line, line);
    return area;
}
