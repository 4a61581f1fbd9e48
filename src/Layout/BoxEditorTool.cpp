// The state machine of the editing tools: preparing, clicking, dragging.
//
// Drag feedback is drawn by the view's paint (the tool's DrawFeedback comes
// last there): each change of a running operation only invalidates the view,
// so the next paint shows the feedback where the operation now is.
#include "Layout/BoxEditorTool.h"

#include "Form/GdiObjectsStorage.h"
#include "Layout/BoxPageView.h"
#include "Layout/Operations.h"
#include "kv/Errors.h"
#include "win/WinUser.h"
#include "win/WinUserDraw.h"

namespace {
// Does nothing for a null view or one whose window does not exist, so a tool can be driven without
// a window.
void invalidateToolView(CBoxPageView* view)
{
    const HWND window = view != nullptr ? view->GetViewWindow() : nullptr;
    if (window != nullptr) {
        ::InvalidateRect(window, nullptr, FALSE);
    }
}
} // namespace

CBoxEditorTool::CBoxEditorTool(CBoxPageView* pageView) : view(pageView), hoverCursor(GetStandardCursor()) {}

CBoxEditorTool::~CBoxEditorTool() = default;

HCURSOR CBoxEditorTool::GetStandardCursor()
{
    return GetGdiObjectsStorage().GetCursor108();
}

bool CBoxEditorTool::IsEnabled()
{
    return view != nullptr && view->IsToolUsable(this);
}

HCURSOR CBoxEditorTool::GetCursor()
{
    // The operation pointers are tested as well as the state, so a state whose operation is
    // missing still ends at the standard cursor.
    HCURSOR cursor = nullptr;
    if (state == TS_Idle) {
        cursor = hoverCursor;
    } else if (state == TS_ClickPending && clickOperation) {
        cursor = clickOperation->GetCursor();
    } else if (state == TS_Dragging && dragOperation) {
        cursor = dragOperation->GetCursor();
    }
    return cursor != nullptr ? cursor : GetStandardCursor();
}

void CBoxEditorTool::DrawFeedback(HDC dc)
{
    // A prepared click draws its feedback while idle too, so it already shows during hovering.
    // BeginDrag drops the click, so the two feedbacks do not mix during a drag.
    if (state == TS_Dragging && dragOperation) {
        dragOperation->DrawFeedbackOnView(dc);
    } else if (clickOperation) {
        clickOperation->DrawFeedback(dc);
    }
}

void CBoxEditorTool::UpdateOperations(int x, int y, int flags)
{
    // Replacing the operations during a click or drag would delete the one that is running.
    KV_ASSERT(state == TS_Idle);
    keyFlags = flags;
    // Remembered here for every tool, so that OnKeyFlagsChanged prepares the
    // operations where the pointer is.
    lastPoint = KV::CPoint(x, y);
    clickOperation.reset();
    dragOperation.reset();
    hoverCursor = nullptr;
    // The struct holds references to the tool's own fields, so whatever CreateOperations stores
    // there is in place when it returns. All three are cleared first, because nothing may be left
    // over from the previous point.
    COperations operations{clickOperation, dragOperation, hoverCursor};
    CreateOperations(x, y, flags, operations);
    if (hoverCursor == nullptr) {
        hoverCursor = GetStandardCursor();
        KV_ASSERT(hoverCursor != nullptr);
    }
    ::SetCursor(GetCursor());
}

void CBoxEditorTool::OnKeyFlagsChanged(int flags)
{
    // Unchanged flags cost nothing. Changed flags lead to UpdateOperations, so the tool must be
    // idle then.
    if (flags != keyFlags) {
        UpdateOperations(lastPoint.x, lastPoint.y, flags);
    }
}

void CBoxEditorTool::CreateOperations(int x, int y, int flags, COperations& operations)
{
    CreateOperationsImpl(x, y, flags, operations.click, operations.drag);
    if (operations.click) {
        operations.cursor = operations.click->GetCursor();
    }
    // The drag operation is also asked when there is a click operation that gave no cursor.
    if (operations.cursor == nullptr && operations.drag) {
        operations.cursor = operations.drag->GetCursor();
    }
}

// With this base version both operations stay null, so BeginClick and BeginDrag return false and a
// press does nothing.
void CBoxEditorTool::CreateOperationsImpl(int x, int y, int flags, std::unique_ptr<CClickOperation>&,
    std::unique_ptr<CDragOperation>&)
{
    lastPoint = KV::CPoint(x, y);
    keyFlags = flags;
}

void CBoxEditorTool::CheckEmpty(const std::unique_ptr<CClickOperation>& click)
{
    KV_ASSERT(!click);
}

void CBoxEditorTool::CheckEmpty(const std::unique_ptr<CDragOperation>& drag)
{
    KV_ASSERT(!drag);
}

// Clicking ---------------------------------------------------------------------------

bool CBoxEditorTool::BeginClick()
{
    KV_ASSERT(state == TS_Idle);
    if (!clickOperation) {
        return false;
    }
    clickOperation->Begin();
    // The state changes only after Begin has returned. If Begin throws, the tool is still idle.
    state = TS_ClickPending;
    return true;
}

void CBoxEditorTool::FinishClick()
{
    if (state != TS_ClickPending) {
        state = TS_Idle;
        return;
    }
    state = TS_Idle;
    // The state is already idle and the operation is held locally, so code called by Finish may
    // prepare new operations without deleting the one still executing.
    std::unique_ptr<CClickOperation> operation = std::move(clickOperation);
    if (operation) {
        KV::CArray<CBoxPresentation*> results;
        operation->Finish(results);
    }
}

void CBoxEditorTool::CancelClick()
{
    const bool wasPending = state == TS_ClickPending;
    state = TS_Idle;
    // A click that was only prepared stays in its field; only one that has begun is cancelled and
    // deleted.
    if (wasPending && clickOperation) {
        std::unique_ptr<CClickOperation> operation = std::move(clickOperation);
        operation->Cancel();
    }
}

// Dragging ---------------------------------------------------------------------------

bool CBoxEditorTool::BeginDrag()
{
    KV_ASSERT(state == TS_Idle);
    if (!dragOperation || !dragOperation->CanStart()) {
        // A drag that refuses to start is deleted at once, and the tool stays idle without telling
        // the view anything.
        dragOperation.reset();
        return false;
    }
    // Only one operation can run, and from here on it is the drag.
    clickOperation.reset();
    KV_ASSERT(view != nullptr);
    // The shell activates the view's pane and ends an in-place edit here.
    view->OnToolDragStarting();
    dragOperation->Begin();
    drawDragFeedback();
    // Set after Begin, but before the view is told, so whatever OnOperationBegan triggers already
    // finds a drag in progress.
    state = TS_Dragging;
    view->OnOperationBegan();
    return true;
}

void CBoxEditorTool::DragTo(const KV::CPoint& point, int flags)
{
    if (state != TS_Dragging || !dragOperation) {
        state = TS_Idle;
        return;
    }
    drawDragFeedback();
    dragOperation->MoveTo(point, flags);
    drawDragFeedback();
}

void CBoxEditorTool::FinishDrag()
{
    if (state != TS_Dragging || !dragOperation) {
        state = TS_Idle;
        return;
    }
    state = TS_Idle;
    drawDragFeedback();
    KV::CArray<CBoxPresentation*> results;
    {
        // The inner block deletes the operation before the view selects the results. The results
        // are pointers to presentations and do not depend on the operation's lifetime.
        std::unique_ptr<CDragOperation> operation = std::move(dragOperation);
        operation->Finish(results);
    }
    view->OnOperationFinished(results);
}

void CBoxEditorTool::CancelDrag()
{
    const bool wasDragging = state == TS_Dragging;
    state = TS_Idle;
    if (wasDragging && dragOperation) {
        drawDragFeedback();
        std::unique_ptr<CDragOperation> operation = std::move(dragOperation);
        operation->Cancel();
        // Deleted by hand so that, as in FinishDrag, the operation is gone before the view is
        // notified.
        operation.reset();
        view->OnOperationCancelled();
    }
}

bool CBoxEditorTool::CanContinue()
{
    switch (state) {
    case TS_Idle:
        return true;
    case TS_ClickPending:
        // A state without its operation has nothing that a block change could upset, so it may go
        // on.
        return !clickOperation || clickOperation->KeepsOnBlockChange();
    case TS_Dragging:
        return !dragOperation || dragOperation->KeepsOnBlockChange();
    default:
        KV_ASSERT(false);
        return true;
    }
}

void CBoxEditorTool::drawDragFeedback()
{
    // The feedback itself is drawn by the next paint; erasing and drawing
    // again both come down to showing the operation's new state.
    invalidateToolView(view);
}
