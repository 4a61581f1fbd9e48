#pragma once
// The mouse operations of the page view, made for the editing tools and the
// presentations: block creation, move, resize, part change, rubber band and
// the table separators and cells.
//
// The tools (ToolOperations.h) and the presentations (BoxPresentation.h)
// reach these operations only through their factories; RegisterMouseOperations
// registers this library's implementation of both at start-up.
//
// The operations work on the real page view (CBoxPageView): the view they are
// given must be one (an internal error otherwise). Every change they make to
// the page runs inside an undo group of the page's undo stack, so that one
// undo takes back one gesture.
#include "Form/BaseRegion.h"
#include "kv/Array.h"
#include "kv/Geometry.h"
#include "win/WinTypes.h"

#include <functional>

class CBoxPageView;
class CBoxPresentation;
class CPageViewBase;
class CShellLayout;
class IBlock;
class IUndoStack;
class CDeviceCoordConverter;

// The XOR feedback state of a device context for its lifetime: XOR pen
// raster operation, white background, a black dotted pen of width 1 and the
// null brush; the destructor restores brush, pen, background colour and
// raster operation, in that order. Drawing the same shape twice erases it.
class CXorShapeDCSwitcher {
public:
    explicit CXorShapeDCSwitcher(HDC dc);
    ~CXorShapeDCSwitcher();
    CXorShapeDCSwitcher(const CXorShapeDCSwitcher&) = delete;
    CXorShapeDCSwitcher& operator=(const CXorShapeDCSwitcher&) = delete;

private:
    HDC dc;
    HPEN pen;
    HGDIOBJ oldPen;
    HGDIOBJ oldBrush;
    COLORREF oldBackground;
    int oldRop;
};

// Registers the factories of the tools and of the presentations.
void RegisterMouseOperations();

namespace MouseOperations {

// The page view behind the operations' view (an internal error when it is none).
CBoxPageView* RequirePageView(CPageViewBase* view);
// The page the view shows, as the form's page class (an internal error without one).
CShellLayout* RequireShellPage(CPageViewBase* view);
// The page's undo stack (null when the page has none).
IUndoStack* PageUndoStack(CPageViewBase* view);
// The group box (kind 14) that owns the block through a link, or null; two
// owning groups are an internal error.
IBlock* FindOwningGroup(IBlock* block);
// Every group box of the page, but those listed, takes in those of the blocks
// that now lie inside its frame (their rectangles before a move, when given,
// tell which blocks moved).
void CollectGroupMembers(CShellLayout* page, const KV::CArray<IBlock*>& blocks,
    const KV::CArray<KV::CRect>* oldRects, const KV::CArray<IBlock*>& skipped);
// The page's align rulers link the blocks that lie on them.
void LinkBlocksToAlignRulers(CShellLayout* page, const KV::CArray<IBlock*>& blocks);
// The page's ClampRect applied to the bounds of the region: the region moved
// by the same shift.
void MoveRegionInsidePage(CShellLayout* page, CRegion& region);

// Runs the drawing on a device context of the view's window whose origin
// follows the scroll position (what is drawn shows through the window's
// overlay from its next paint on); nothing while the view has no window.
void DrawOnViewWindow(CPageViewBase* view, const std::function<void(HDC)>& draw);
// Draws the outline of the region (layout dots) in device pixels of the
// converter's zoom, on a context prepared by CXorShapeDCSwitcher.
void DrawRegionOutline(HDC dc, const CDeviceCoordConverter& converter, const CRegion& region);
// Draws a line between two points in layout dots, the same way.
void DrawLayoutLine(HDC dc, const CDeviceCoordConverter& converter, const KV::CPoint& from, const KV::CPoint& to);
// Draws the four sides of a rectangle in layout dots, the same way.
void DrawLayoutRectOutline(HDC dc, const CDeviceCoordConverter& converter, const KV::CRect& rect);

} // namespace MouseOperations
