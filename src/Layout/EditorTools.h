#pragma once
// The editing tools of the page view: the main selection and editing tool,
// the tool that adds a block of one kind, the two table-separator tools, the
// align-ruler tool and the checkmark-group tool.
//
// Each only decides which click and drag operations a position gets
// (CreateOperationsImpl); the state machine that runs them is the base's
// (BoxEditorTool.h). The block creation, rubber band and table operations are
// made through the registered IToolOperations (ToolOperations.h): without a
// registration those tools prepare nothing of them.
#include "Layout/BoxEditorTool.h"

class CBoxPresentation;
class CTablePresentation;

// Selects, toggles, moves and resizes: the hit presentation's click operation
// or the activate operation, and its drag operation or the rubber band.
class CEditBoxMainTool : public CBoxEditorTool {
public:
    explicit CEditBoxMainTool(CBoxPageView* view);
    // The base answer, and the view shows at least one presentation.
    bool IsEnabled() override;

protected:
    void CreateOperationsImpl(int x, int y, int keyFlags, std::unique_ptr<CClickOperation>& click,
        std::unique_ptr<CDragOperation>& drag) override;
};

// Adds a block of one kind by a click or a dragged rectangle; over a table,
// a block of a cell kind goes into the column (or, with Ctrl, the one cell)
// under the point.
class CAddBoxTool : public CBoxEditorTool {
public:
    CAddBoxTool(CBoxPageView* view, int blockKind);
    int GetBlockKind() const { return blockKind; }

protected:
    void CreateOperationsImpl(int x, int y, int keyFlags, std::unique_ptr<CClickOperation>& click,
        std::unique_ptr<CDragOperation>& drag) override;

private:
    int blockKind;
};

// Adds a table separator of one orientation (1 a column separator, 0 a row
// separator; Shift takes the other one for the click), drags an existing one,
// and deletes one with Ctrl. The tool stays current after adding.
class CTableSeparatorTool : public CBoxEditorTool {
public:
    CTableSeparatorTool(CBoxPageView* view, int orientation);
    int GetOrientation() const { return orientation; }
    // While the last prepared operations were separator ones and grid
    // snapping is on, the point is snapped to the grid first.
    void UpdateOperations(int x, int y, int keyFlags) override;
    // The preview line of a pending separator click shows again, or goes.
    void Activate() override;
    void Deactivate() override;
    bool ReturnsToDefaultTool() override { return false; }

protected:
    void CreateOperationsImpl(int x, int y, int keyFlags, std::unique_ptr<CClickOperation>& click,
        std::unique_ptr<CDragOperation>& drag) override;

private:
    int orientation;
};

// Deletes the table separator under the point; no drag.
class CTableDeleteSeparatorTool : public CBoxEditorTool {
public:
    explicit CTableDeleteSeparatorTool(CBoxPageView* view);

protected:
    void CreateOperationsImpl(int x, int y, int keyFlags, std::unique_ptr<CClickOperation>& click,
        std::unique_ptr<CDragOperation>& drag) override;
};

// Creates an align ruler of one orientation (1 vertical: a line at an x
// position; 0 horizontal) by a click or a drag; nothing on a locked page or
// while align rulers are hidden.
class CAlignRulerTool : public CBoxEditorTool {
public:
    CAlignRulerTool(CBoxPageView* view, int orientation);
    int GetOrientation() const { return orientation; }

protected:
    void CreateOperationsImpl(int x, int y, int keyFlags, std::unique_ptr<CClickOperation>& click,
        std::unique_ptr<CDragOperation>& drag) override;

private:
    int orientation;
};

// Adds a checkmark group, matrix or table: a click places it at the point,
// a drag in the dragged rectangle; both run the checkmark-group wizard.
class CCheckmarkGroupAddTool : public CBoxEditorTool {
public:
    explicit CCheckmarkGroupAddTool(CBoxPageView* view);

protected:
    void CreateOperationsImpl(int x, int y, int keyFlags, std::unique_ptr<CClickOperation>& click,
        std::unique_ptr<CDragOperation>& drag) override;
};

// The table under a point for the add and delete-separator tools: the hit
// presentation when it shows a table whose bounding rectangle holds the point
// (right and bottom excluded), else the table that is the hit block's parent
// when its rectangle holds the point; null otherwise. A null view is an
// internal error.
CTablePresentation* FindTableUnderPoint(CBoxPageView* view, CBoxPresentation* hit, const KV::CPoint& point);
