#pragma once
// The operations the editing tools hand a press to, made by the mouse
// operations (block creation, rubber band, table separators and cells).
//
// The tools and those operations are built apart; the tools reach them
// through this factory, which the mouse operations register at start-up
// (tests register doubles). With no factory registered a tool prepares none
// of these operations. Each Create leaves out empty when it has nothing to
// give.
#include <memory>

#include "kv/Geometry.h"

class CClickOperation;
class CDocumentModel;
class CDragOperation;
class CFormFile;
class CPageViewBase;
class CTablePresentation;

// The separator under a point in each direction (-1: none).
struct TableSeparatorIndices {
    int column = -1;
    int row = -1;
};

class IToolOperations {
public:
    virtual ~IToolOperations() = default;

    // A plain click of the add tool: a block of the kind at the point.
    virtual void CreateBlockClickOperation(CPageViewBase* view, const KV::CPoint& point, int kind, CFormFile* form,
        std::unique_ptr<CClickOperation>& out) = 0;
    // A drag of the add tool: a block of the kind in the dragged rectangle.
    virtual void CreateBlockDragOperation(const KV::CPoint& point, int keyFlags, int kind, CFormFile* form,
        CPageViewBase* view, std::unique_ptr<CDragOperation>& out) = 0;
    // The rubber band of the main tool.
    virtual void CreateDragSelectOperation(const KV::CPoint& point, CPageViewBase* view, int keyFlags,
        std::unique_ptr<CDragOperation>& out) = 0;

    // Whether the table takes blocks in the column under the point.
    virtual bool CanAddBlocksToColumn(const KV::CPoint& point, CTablePresentation* table) = 0;
    virtual void CreateAddBlocksToColumnOperation(const KV::CPoint& point, CTablePresentation* table,
        CPageViewBase* view, int kind, CDocumentModel* model, std::unique_ptr<CClickOperation>& out) = 0;
    // Whether the table takes a block in the cell under the point.
    virtual bool CanAddBlockToCell(const KV::CPoint& point, CTablePresentation* table) = 0;
    virtual void CreateAddBlockToCellOperation(const KV::CPoint& point, CTablePresentation* table,
        CPageViewBase* view, int kind, CDocumentModel* model, std::unique_ptr<CClickOperation>& out) = 0;

    // A new separator of the orientation (1 a column separator, 0 a row
    // separator) at the point.
    virtual void CreateSeparatorOperation(const KV::CPoint& point, CTablePresentation* table, CPageViewBase* view,
        int orientation, std::unique_ptr<CClickOperation>& out) = 0;
    // Whether the click operation is a separator click whose preview line
    // shows, and hiding that line.
    virtual bool IsSeparatorPreviewShown(CClickOperation* operation) = 0;
    virtual void HideSeparatorPreview(CClickOperation* operation) = 0;
    // Whether the click operation is a separator click (a new separator or a
    // deletion), which the separator tool snaps to the grid.
    virtual bool IsSeparatorClick(CClickOperation* operation) = 0;
    virtual bool IsSeparatorDrag(CDragOperation* operation) = 0;
    virtual void CreateDeleteSeparatorOperation(const KV::CPoint& point, CTablePresentation* table,
        CPageViewBase* view, const TableSeparatorIndices& separators, std::unique_ptr<CClickOperation>& out) = 0;
    virtual void CreateDragSeparatorOperation(CPageViewBase* view, CTablePresentation* table,
        const KV::CPoint& point, int keyFlags, const TableSeparatorIndices& separators,
        std::unique_ptr<CDragOperation>& out) = 0;
};

// The factory in use (null: none); the caller keeps it alive.
void RegisterToolOperations(IToolOperations* operations);
IToolOperations* GetToolOperations();
