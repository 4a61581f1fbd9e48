#pragma once
// An editing tool: what a press of the mouse on the page does.
//
// The page view keeps its tools under command identifiers and routes every
// mouse position to the current one. For each position the tool prepares at
// most one pending click operation (run when the button is released without
// moving) and at most one pending drag operation (run once the pointer leaves
// the drag threshold), and shows the cursor that fits. This class is the
// state machine that runs them: idle, click pending, dragging. The derived
// tools (EditorTools.h) only decide which operations to prepare, in
// CreateOperationsImpl.
//
// Points are layout dots; key flags are bits: 0 Shift, 1 Ctrl, 2 Alt. The
// tool owns its pending operations; the view owns the tool and outlives it.
// The calls the view makes stay virtual so that the view's tests can record
// them with a tool of their own.
#include "kv/Geometry.h"
#include "kv/String.h"
#include "win/WinTypes.h"

#include <memory>

class CBoxPageView;
class CClickOperation;
class CDragOperation;

class CBoxEditorTool {
public:
    enum TState { TS_Idle = 0, TS_ClickPending = 1, TS_Dragging = 2 };

    // Idle, no operations, the standard cursor (108) as hover cursor, key
    // flags 0, last point (0, 0). The view is not owned.
    explicit CBoxEditorTool(CBoxPageView* view);
    virtual ~CBoxEditorTool();
    CBoxEditorTool(const CBoxEditorTool&) = delete;
    CBoxEditorTool& operator=(const CBoxEditorTool&) = delete;

    // The view's IsToolUsable(this).
    virtual bool IsEnabled();
    // Idle: the hover cursor; click pending: the click operation's; dragging:
    // the drag operation's. A null answer gives the standard cursor.
    virtual HCURSOR GetCursor();
    // While dragging, the drag operation's feedback on the context; otherwise
    // a pending click operation's feedback.
    virtual void DrawFeedback(HDC dc);
    // Replaces the pending operations by those for the point and sets the
    // cursor. Only while idle (an internal error otherwise).
    virtual void UpdateOperations(int x, int y, int keyFlags);
    // UpdateOperations at the remembered point when the flags changed.
    virtual void OnKeyFlagsChanged(int keyFlags);
    virtual void Activate() {}
    virtual void Deactivate() {}
    // Starts the pending click: false without one. Only while idle.
    virtual bool BeginClick();
    // The status-bar hint; empty.
    virtual KV::CUnicodeString GetHintText() const { return KV::CUnicodeString(); }
    // Whether the view goes back to its default tool after this tool added a
    // block (unless Ctrl is held).
    virtual bool ReturnsToDefaultTool() { return true; }

    // The click: Finish (whose results the tool discards: click operations
    // select by themselves) or Cancel, then the operation is deleted. Out of
    // place they only make the tool idle.
    virtual void FinishClick();
    virtual void CancelClick();
    // Starts the pending drag: false when there is none or it cannot start.
    // Otherwise the click is dropped, the view prepares itself
    // (OnToolDragStarting), the operation begins, its first feedback is drawn
    // and the view hears OnOperationBegan. Only while idle.
    virtual bool BeginDrag();
    // While dragging: erase the feedback, MoveTo, draw it again. Otherwise the
    // tool becomes idle.
    virtual void DragTo(const KV::CPoint& point, int keyFlags);
    // Finish hands its results to the view (OnOperationFinished), which
    // selects them; Cancel tells the view OnOperationCancelled.
    virtual void FinishDrag();
    virtual void CancelDrag();
    // Whether the pending or running operation may go on after a block
    // changed: idle true, else the operation's KeepsOnBlockChange.
    virtual bool CanContinue();

    int GetState() const { return state; }
    CBoxPageView* GetView() const { return view; }
    CClickOperation* GetClickOperation() const { return clickOperation.get(); }
    CDragOperation* GetDragOperation() const { return dragOperation.get(); }
    int GetKeyFlags() const { return keyFlags; }
    // The shared standard cursor of the tools (108).
    static HCURSOR GetStandardCursor();

protected:
    // The tool's three operation fields, which CreateOperations fills.
    struct COperations {
        std::unique_ptr<CClickOperation>& click;
        std::unique_ptr<CDragOperation>& drag;
        HCURSOR& cursor;
    };
    // CreateOperationsImpl, then the hover cursor from the click operation or,
    // failing that, the drag operation.
    virtual void CreateOperations(int x, int y, int keyFlags, COperations& operations);
    // Remembers the point and the key flags; creates nothing. The tools say
    // what to prepare here; both outs are empty on entry.
    virtual void CreateOperationsImpl(int x, int y, int keyFlags, std::unique_ptr<CClickOperation>& click,
        std::unique_ptr<CDragOperation>& drag);

    // A tool's filled field must have been empty (an internal error otherwise).
    static void CheckEmpty(const std::unique_ptr<CClickOperation>& click);
    static void CheckEmpty(const std::unique_ptr<CDragOperation>& drag);

    int state = TS_Idle;
    CBoxPageView* view;
    std::unique_ptr<CClickOperation> clickOperation;
    std::unique_ptr<CDragOperation> dragOperation;
    // Not owned: the shared store of GDI objects keeps it.
    HCURSOR hoverCursor = nullptr;
    int keyFlags = 0;
    KV::CPoint lastPoint;

private:
    // Draws the drag feedback on the view's window (XOR: twice erases it).
    void drawDragFeedback();
};
