#pragma once
// What the page view asks of an editing tool.
//
// The page view routes every mouse position to its current tool and runs the
// tool's pending click and drag operations through these calls; the tool
// machinery with its operations derives from this class.
#include "kv/Geometry.h"
#include "win/WinTypes.h"

class CBoxEditorTool {
public:
    virtual ~CBoxEditorTool() = default;

    virtual bool IsEnabled() = 0;
    virtual HCURSOR GetCursor() = 0;
    // The feedback of a running operation, drawn after everything else.
    virtual void DrawFeedback(HDC dc) = 0;
    // Prepares the pending operations for a point in layout dots (key flags:
    // bit 0 Shift, bit 1 Ctrl, bit 2 Alt).
    virtual void UpdateOperations(int x, int y, int keyFlags) = 0;
    // Whether a click operation is now pending.
    virtual bool BeginClick() = 0;
    // Whether a drag operation started.
    virtual bool BeginDrag() = 0;
    virtual void DragTo(const KV::CPoint& point, int keyFlags) = 0;
    virtual void CancelClick() = 0;
    virtual void CancelDrag() = 0;
    virtual void FinishClick() = 0;
    virtual void FinishDrag() = 0;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    // Whether the pending operation may go on after a block changed; false
    // makes the view cancel it.
    virtual bool CanContinue() { return true; }
    // Whether the view returns to its default tool after the tool added a
    // block (unless Ctrl is held).
    virtual bool ReturnsToDefaultTool() { return true; }
};
