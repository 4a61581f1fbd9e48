// The factory of the mouse operations and the helpers they share.
#include "Layout/MouseOperations.h"

#include "Form/AlignRuler.h"
#include "Form/BlockList.h"
#include "Form/BoxRegion.h"
#include "Form/ShellLayout.h"
#include "Form/Blocks/GroupBlock.h"
#include "Layout/BlockCreateOperations.h"
#include "Layout/BoxPageView.h"
#include "Layout/BoxPresentation.h"
#include "Layout/DragSelectOperation.h"
#include "Layout/KindPresentations.h"
#include "Layout/MoveOperation.h"
#include "Layout/ResizeOperation.h"
#include "Layout/TableOperations.h"
#include "Layout/ToolOperations.h"
#include "Shared/UndoStack/Undoable.h"
#include "kv/Errors.h"
#include "win/Windows.h"

namespace {

// The one implementation of both factories.
class CMouseOperationsFactory : public IToolOperations, public IPresentationDragOperations {
public:
    // Hands a new click operation to the caller through the owning pointer, as the other Create
    // methods do with theirs. The factory keeps no state and no reference to what it makes, so one
    // object can serve all requests.
    void CreateBlockClickOperation(CPageViewBase* view, const KV::CPoint& point, int kind, CFormFile* form,
        std::unique_ptr<CClickOperation>& out) override
    {
        out = std::make_unique<CCreateBlockClickOperation>(view, point, kind, form);
    }
    void CreateBlockDragOperation(const KV::CPoint& point, int keyFlags, int kind, CFormFile* form,
        CPageViewBase* view, std::unique_ptr<CDragOperation>& out) override
    {
        out = std::make_unique<CCreateBlockDragOperation>(view, point, keyFlags, kind, form);
    }
    void CreateDragSelectOperation(const KV::CPoint& point, CPageViewBase* view, int keyFlags,
        std::unique_ptr<CDragOperation>& out) override
    {
        out = std::make_unique<CDragSelectOperation>(point, view, keyFlags);
    }
    bool CanAddBlocksToColumn(const KV::CPoint& point, CTablePresentation* table) override
    {
        // The leading colons call the free function; without them the method would call itself.
        return ::CanAddBlocksToColumn(point, table);
    }
    void CreateAddBlocksToColumnOperation(const KV::CPoint& point, CTablePresentation* table, CPageViewBase* view,
        int kind, CDocumentModel* model, std::unique_ptr<CClickOperation>& out) override
    {
        // Nothing is made when the kind cannot stand in a table cell or the point does not allow
        // it. The pointer then keeps what the caller passed in, so callers should start with an
        // empty one and test it afterwards.
        if (IsTableCellKind(kind) && ::CanAddBlocksToColumn(point, table)) {
            out = std::make_unique<CAddBlocksToColumnOperation>(view, point, table, kind, model);
        }
    }
    bool CanAddBlockToCell(const KV::CPoint& point, CTablePresentation* table) override
    {
        return ::CanAddBlockToCell(point, table);
    }
    void CreateAddBlockToCellOperation(const KV::CPoint& point, CTablePresentation* table, CPageViewBase* view,
        int kind, CDocumentModel* model, std::unique_ptr<CClickOperation>& out) override
    {
        // The same conditions as for a column, but tested for a single cell; a refusal again
        // leaves the pointer untouched.
        if (IsTableCellKind(kind) && ::CanAddBlockToCell(point, table)) {
            out = std::make_unique<CAddBlockToCellOperation>(view, point, table, kind, model);
        }
    }
    void CreateSeparatorOperation(const KV::CPoint& point, CTablePresentation* table, CPageViewBase* view,
        int orientation, std::unique_ptr<CClickOperation>& out) override
    {
        out = std::make_unique<CSeparatorOperation>(view, point, table, orientation);
    }
    bool IsSeparatorPreviewShown(CClickOperation* operation) override
    {
        // A null operation, or one of another type, gives null from the cast and so counts as
        // having no preview.
        auto* separator = dynamic_cast<CSeparatorOperation*>(operation);
        return separator != nullptr && separator->IsFeedbackShown();
    }
    void HideSeparatorPreview(CClickOperation* operation) override
    {
        // Other operations are ignored, so callers need not check the type first.
        if (auto* separator = dynamic_cast<CSeparatorOperation*>(operation)) {
            separator->HideFeedback();
        }
    }
    bool IsSeparatorClick(CClickOperation* operation) override
    {
        // True for both adding and deleting a separator, while the two preview methods above deal
        // only with the adding one.
        return dynamic_cast<CSeparatorOperation*>(operation) != nullptr ||
            dynamic_cast<CDeleteSeparatorOperation*>(operation) != nullptr;
    }
    bool IsSeparatorDrag(CDragOperation* operation) override
    {
        return dynamic_cast<CDragSeparatorOperation*>(operation) != nullptr;
    }
    void CreateDeleteSeparatorOperation(const KV::CPoint& point, CTablePresentation* table, CPageViewBase* view,
        const TableSeparatorIndices& separators, std::unique_ptr<CClickOperation>& out) override
    {
        out = std::make_unique<CDeleteSeparatorOperation>(view, point, table, separators.column, separators.row);
    }
    void CreateDragSeparatorOperation(CPageViewBase* view, CTablePresentation* table, const KV::CPoint& point,
        int keyFlags, const TableSeparatorIndices& separators, std::unique_ptr<CDragOperation>& out) override
    {
        // The pair of indices is taken apart here, column before row; swapping them would compile
        // unnoticed.
        out = std::make_unique<CDragSeparatorOperation>(view, table, point, keyFlags, separators.column,
            separators.row);
    }

    void CreateResizeOperation(CPageViewBase* view, const TrackerHandle& handle, const KV::CPoint& point,
        int keyFlags, std::unique_ptr<CDragOperation>& out) override
    {
        out = std::make_unique<CResizeOperation>(view, handle, point, keyFlags);
    }
    void CreatePartChangeOperation(CPageViewBase* view, const KV::CPoint& point, int keyFlags,
        std::unique_ptr<CDragOperation>& out) override
    {
        out = std::make_unique<CPartChangeOperation>(view, point, keyFlags);
    }
    void CreateMoveOperation(const KV::CPoint& point, CPageViewBase* view, int keyFlags, bool snapToAlignRulers,
        int value, std::unique_ptr<CDragOperation>& out) override
    {
        // The integer is reduced to a flag: 0 is false and every other value is true.
        out = std::make_unique<CMoveOperation>(point, view, keyFlags, snapToAlignRulers, value != 0);
    }
};

// Lives as long as the program, so the pointers handed out at registration stay valid.
CMouseOperationsFactory mouseOperationsFactory;

} // namespace

// Registers the same object under both of its interfaces. It must have run before either factory
// is asked for an operation.
void RegisterMouseOperations()
{
    RegisterToolOperations(&mouseOperationsFactory);
    RegisterPresentationDragOperations(&mouseOperationsFactory);
}

// XOR state -----------------------------------------------------------------------------------

CXorShapeDCSwitcher::CXorShapeDCSwitcher(HDC context) : dc(context)
{
    // Sets up the context for outlines that vanish when drawn a second time in the same place. The
    // context must outlive this object, because the destructor puts the old settings back into it.
    KV_ASSERT(dc != nullptr);
    // Under XOR the same shape drawn twice restores the original pixels, so no copy of the
    // background is needed. Both drawings must use identical coordinates.
    oldRop = ::SetROP2(dc, R2_XORPEN);
    // A black pen changes nothing under XOR, but a white background inverts what is below it. With
    // the background mode opaque, it is therefore the gaps of the dotted pen that show.
    oldBackground = ::SetBkColor(dc, RGB(255, 255, 255));
    pen = ::CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    oldPen = ::SelectObject(dc, pen);
    // Keeps closed shapes from being filled. It is a stock object, so it needs no deletion later.
    oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
}

// The old pen goes back before the dotted one is deleted, since GDI does not delete a pen that is
// still selected.
CXorShapeDCSwitcher::~CXorShapeDCSwitcher()
{
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
    ::SetBkColor(dc, oldBackground);
    ::SetROP2(dc, oldRop);
}

namespace MouseOperations {

// For operations that cannot work with another kind of view. A null view also fails the assertion,
// because casting null gives null.
CBoxPageView* RequirePageView(CPageViewBase* view)
{
    auto* pageView = dynamic_cast<CBoxPageView*>(view);
    KV_ASSERT(pageView != nullptr);
    return pageView;
}

// The view is checked before it is used to reach its layout, and the layout must then be a shell
// page.
CShellLayout* RequireShellPage(CPageViewBase* view)
{
    KV_ASSERT(view != nullptr);
    auto* page = dynamic_cast<CShellLayout*>(view->GetLayout());
    KV_ASSERT(page != nullptr);
    return page;
}

// Returns null when the page offers no undo, so callers have to test the result. A view without a
// shell page is an assertion failure and not a null result.
IUndoStack* PageUndoStack(CPageViewBase* view)
{
    auto* undoable = dynamic_cast<IUndoable*>(RequireShellPage(view));
    return undoable != nullptr ? undoable->GetUndoStack() : nullptr;
}

IBlock* FindOwningGroup(IBlock* block)
{
    return GetParentGroup(block);
}

// Lets each group on the page, apart from the skipped ones, link those of the given blocks that
// belong inside it. The old rectangles are optional and are passed on as they come, null included.
void CollectGroupMembers(CShellLayout* page, const KV::CArray<IBlock*>& blocks, const KV::CArray<KV::CRect>* oldRects,
    const KV::CArray<IBlock*>& skipped)
{
    if (blocks.IsEmpty()) {
        return;
    }
    IBlocks* list = page->GetBlocks();
    // The groups are gathered first and linked in a second loop, so the walk over the page's block
    // list is finished before any linking starts.
    KV::CArray<CGroupBlock*> groups;
    for (int i = 0; i < list->GetCount(); ++i) {
        IBlock* block = list->GetAt(i);
        if (block->GetBlockType() != BT_Group) {
            continue;
        }
        bool skip = false;
        for (IBlock* other : skipped) {
            // Compares by identity: a group is left out only if that very object is in the list.
            skip = skip || other == block;
        }
        if (!skip) {
            groups.Add(KV::CheckCast<CGroupBlock>(block));
        }
    }
    for (CGroupBlock* group : groups) {
        group->LinkBlocksInside(false, &blocks, oldRects);
    }
}

void LinkBlocksToAlignRulers(CShellLayout* page, const KV::CArray<IBlock*>& blocks)
{
    page->RefreshAlignRulers(true, &blocks);
}

// Shifts the region as a whole, so its shape is kept. An empty bounding rectangle leaves it where
// it is.
void MoveRegionInsidePage(CShellLayout* page, CRegion& region)
{
    const KV::CRect bounds = GetRegionBoundingRect(region);
    if (bounds.IsRectEmpty()) {
        return;
    }
    KV::CRect clamped = bounds;
    page->ClampRect(&clamped, KV::CSize(bounds.Width(), bounds.Height()));
    // Only the movement of the top-left corner is used. If clamping moves the left edge from -15
    // to 0 and leaves the top alone, every part of the region shifts by (15, 0).
    OffsetRegion(KV::CPoint(clamped.left - bounds.left, clamped.top - bounds.top), region);
}

// Runs the callback on a temporary window context, outside the normal painting. Without a window
// or a context the callback is not called at all. The context is released on return, so the
// callback must not keep it.
void DrawOnViewWindow(CPageViewBase* view, const std::function<void(HDC)>& draw)
{
    const HWND window = view->GetViewWindow();
    if (window == nullptr) {
        return;
    }
    HDC dc = ::GetDC(window);
    if (dc == nullptr) {
        return;
    }
    // Moves the origin by the scroll position so that the callback can draw in page device
    // coordinates: scrolled down by 200, a point at y 250 appears at 50 in the window.
    const KV::CPoint scroll = view->GetScrolledWindow()->GetScrollPosition();
    ::SetViewportOrgEx(dc, -scroll.x, -scroll.y, nullptr);
    draw(dc);
    ::ReleaseDC(window, dc);
}

void DrawRegionOutline(HDC dc, const CDeviceCoordConverter& converter, const CRegion& region)
{
    if (region.IsEmpty()) {
        return;
    }
    KV::CArray<KV::CPoint> polygon;
    CBoxRegion(region).GetPolygon(polygon);
    // At least two points are needed for a line; below that there is no outline to draw.
    if (polygon.Size() < 2) {
        return;
    }
    KV::CArray<POINT> points;
    // The point is taken by value because the conversion changes it in place.
    for (KV::CPoint point : polygon) {
        converter.LayoutToDevicePoint(point);
        points.Add(POINT{point.x, point.y});
    }
    // Polyline does not close a figure by itself, so the first point is repeated at the end.
    points.Add(points[0]);
    ::Polyline(dc, &points[0], points.Size());
}

// LineTo leaves out the end pixel, so a line covers its start point but not its last one.
void DrawLayoutLine(HDC dc, const CDeviceCoordConverter& converter, const KV::CPoint& from, const KV::CPoint& to)
{
    KV::CPoint a = from;
    KV::CPoint b = to;
    converter.LayoutToDevicePoint(a);
    converter.LayoutToDevicePoint(b);
    ::MoveToEx(dc, a.x, a.y, nullptr);
    ::LineTo(dc, b.x, b.y);
}

void DrawLayoutRectOutline(HDC dc, const CDeviceCoordConverter& converter, const KV::CRect& rect)
{
    const KV::CPoint a(rect.left, rect.top);
    const KV::CPoint b(rect.right, rect.top);
    const KV::CPoint c(rect.right, rect.bottom);
    const KV::CPoint d(rect.left, rect.bottom);
    // The sides go round in one direction, each starting where the one before ended. As the end
    // pixel of a line is not drawn, each corner is painted once; under XOR a second painting would
    // erase it.
    DrawLayoutLine(dc, converter, a, b);
    DrawLayoutLine(dc, converter, b, c);
    DrawLayoutLine(dc, converter, c, d);
    DrawLayoutLine(dc, converter, d, a);
}

} // namespace MouseOperations
