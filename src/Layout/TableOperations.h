#pragma once
// Editing a table's structure from the page view: adding, moving and
// deleting separators, and filling a column or a cell with blocks of an
// add-block tool's kind.
//
// Separators of direction 1 run vertically between columns, direction 0
// horizontally between rows; positions are offsets from the table's left or
// top edge in layout dots. Every change runs in an undo group of the table's
// undo stack and lays the table out again.
//
// The click operations draw their feedback when they are made (onto the
// view's window, through its overlay) and erase it when they end.
#include "Layout/Operations.h"

class CDocumentModel;
class CTableBlock;
class CTablePresentation;

// The kinds a table cell takes: static text, checkmark and entry fields.
bool IsTableCellKind(int kind);

class CSeparatorOperation : public CClickOperation {
public:
    // A table presentation is required (an internal error otherwise).
    CSeparatorOperation(CPageViewBase* view, const KV::CPoint& point, CTablePresentation* table, int direction);
    ~CSeparatorOperation() override;
    // Adds the separator at the click; the result stays empty.
    void Finish(KV::CArray<CBoxPresentation*>& selected) override;
    HCURSOR GetCursor() const override;
    bool AllowsDrag() const override { return false; }
    void DrawFeedback(HDC dc) override;

    // The preview line, layout dots.
    void GetFeedbackLine(KV::CPoint& from, KV::CPoint& to) const;
    bool IsFeedbackShown() const { return feedbackShown; }
    // Erases the preview line when it shows.
    void HideFeedback();

private:
    CTablePresentation* table;
    int direction;
    bool feedbackShown = false;
};

class CDragSeparatorOperation : public CDragOperation {
public:
    // column / row: the separator indexes dragged (-1 for none).
    CDragSeparatorOperation(CPageViewBase* view, CTablePresentation* table, const KV::CPoint& point, int keyFlags,
        int column, int row);
    // Snapped to the grid first when snapping, then clamped.
    void MoveTo(const KV::CPoint& point, int keyFlags) override;
    // Moves the separator(s) to the current point, kept 10 dots inside the table.
    void Finish(KV::CArray<CBoxPresentation*>& selected) override;
    HCURSOR GetCursor() const override;
    // The table's outline and the dragged line(s).
    void DrawFeedback(HDC dc) override;
    // The range the table allows for the dragged separators.
    KV::CRect GetBounds() const override;

    // The dragged line(s) of the feedback, layout dots (an empty line for a
    // direction not dragged).
    void GetFeedbackLines(KV::CPoint& columnFrom, KV::CPoint& columnTo, KV::CPoint& rowFrom,
        KV::CPoint& rowTo) const;

private:
    KV::CRect innerBounds() const;

    CTablePresentation* table;
    int column;
    int row;
};

class CDeleteSeparatorOperation : public CClickOperation {
public:
    CDeleteSeparatorOperation(CPageViewBase* view, const KV::CPoint& point, CTablePresentation* table, int column,
        int row);
    void Finish(KV::CArray<CBoxPresentation*>& selected) override;
    HCURSOR GetCursor() const override;

private:
    CTablePresentation* table;
    int column;
    int row;
};

// The base of the two fill operations.
class CTableFillOperation : public CClickOperation {
public:
    CTableFillOperation(CPageViewBase* view, const KV::CPoint& point, CTablePresentation* table, int kind,
        CDocumentModel* model);
    ~CTableFillOperation() override;
    void DrawFeedback(HDC dc) override;
    // The rectangles the feedback outlines, layout dots.
    const KV::CArray<KV::CRect>& GetFeedbackRects() const { return feedback; }

protected:
    // Steps shared by both fills: checks the click, locks and unlocks the
    // table's notifications and makes the field; the identifier of the new
    // field, empty when none was made.
    KV::CUnicodeString prepareField();
    // Names the static texts of the column after the fields beside them.
    void fillCaptions(int column, int rows);
    void showFeedback();

    CTablePresentation* table;
    CTableBlock* tableBlock;
    int kind;
    CDocumentModel* model;
    KV::CArray<KV::CRect> feedback;
    bool feedbackShown = false;
};

class CAddBlocksToColumnOperation : public CTableFillOperation {
public:
    CAddBlocksToColumnOperation(CPageViewBase* view, const KV::CPoint& point, CTablePresentation* table, int kind,
        CDocumentModel* model);
    // Fills the column (splitting it at the click when it is occupied); the
    // result is the table's presentation.
    void Finish(KV::CArray<CBoxPresentation*>& selected) override;
    HCURSOR GetCursor() const override;
};

class CAddBlockToCellOperation : public CTableFillOperation {
public:
    CAddBlockToCellOperation(CPageViewBase* view, const KV::CPoint& point, CTablePresentation* table, int kind,
        CDocumentModel* model);
    // Fills the empty cell; the result is the new block's presentation.
    void Finish(KV::CArray<CBoxPresentation*>& selected) override;
    HCURSOR GetCursor() const override;
};

// The creators' preconditions: the point lies in the table and a cell is
// under it (and, for a cell, it holds no block).
bool CanAddBlocksToColumn(const KV::CPoint& point, CTablePresentation* table);
bool CanAddBlockToCell(const KV::CPoint& point, CTablePresentation* table);
