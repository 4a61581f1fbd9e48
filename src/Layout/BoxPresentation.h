#pragma once
// The presentation of a block: its view-side companion in the page view.
//
// A presentation keeps a copy of its block's outline in layout dots, tells
// where the block can be hit, draws it, offers the click and drag operations
// of a press on it, carries the block's selection state into the view and
// keeps the window's dirty areas in step with the block. Every presentation
// belongs to one collection (BoxPresentations.h), which makes and deletes it;
// per-kind presentations derive through CFormPresentation
// (FormPresentations.h).
//
// Coordinates: the block and the outline copy are in layout dots; drawing is
// in device pixels of the zoomed page (a device context whose origin already
// follows the scroll position); invalidation is in client coordinates of the
// view's window.
//
// The block pointer is plain: the page owns its blocks, and a block leaving
// the page deletes its presentation first (the collection hears of it).
#include "Form/Block.h"
#include "Form/BlockActivity.h"
#include "Form/BoxRegion.h"
#include "kv/Geometry.h"
#include "kv/String.h"
#include "win/WinTypes.h"

#include <memory>

class CAlignRulerBlock;
class CBackground;
class CColorInfo;
class CBoxPresentations;
class CClickOperation;
class CDragOperation;
class CPageViewBase;
class CShellBlock;

// A handle of a selected block's outline, in layout dots. The kind is the
// outline's hit code under the handle (CBoxRegion::THitCode): 0 on a
// horizontal edge (moves vertically), 1 on a vertical edge (moves
// horizontally), 2 and 3 the corners, 4 none.
struct TrackerHandle {
    int kind = CBoxRegion::HC_Nothing;
    KV::CPoint point;
    bool canResizeVertically = false;
    bool canResizeHorizontally = false;
};

// A handle as drawn: its square in device pixels.
struct HandleMark {
    int kind = CBoxRegion::HC_Nothing;
    KV::CRect square;
    // The handle may resize in at least one direction.
    bool active = false;
    // The handle lies on an align ruler linked to the block.
    bool onAlignRuler = false;
};

// The pen of a block's outline: style (PS_SOLID or PS_DOT), width in pixels
// and colour.
struct OutlinePen {
    int style = 0;
    int width = 1;
    COLORREF colour = 0;
};

// The colours of outlines and handles.
namespace PresentationColors {
constexpr COLORREF Red = 0x0000FF;
constexpr COLORREF Green = 0x00FF00;
constexpr COLORREF Cyan = 0xFFFF00;
constexpr COLORREF White = 0xFFFFFF;
constexpr COLORREF Grey = 0x5C5C5C;
} // namespace PresentationColors

// The operations every presentation answers, in this order.
class IBoxItem {
public:
    // Whether the user may change the block's width or height.
    virtual bool CanResizeHorizontally() const = 0;
    virtual bool CanResizeVertically() const = 0;
    virtual ~IBoxItem() = default;
    // The nested collection of a container kind, or null.
    virtual CBoxPresentations* GetChildPresentations() const = 0;
    // The status-bar hint.
    virtual KV::CUnicodeString GetHintText() const = 0;
    // Whether a double click at the point starts in-place text editing.
    virtual bool IsPointInTextArea(const KV::CPoint& point) const = 0;
    // Whether the point (layout dots) lies on the block; tolerant grows the
    // region by the half handle size first.
    virtual bool HitTest(const KV::CPoint& point, bool tolerant) const = 0;
    virtual void DrawBackground(HDC dc) = 0;
    // The kind's content.
    virtual void Draw(HDC dc, bool force) = 0;
    // The region and, while selected, the handles.
    virtual void Invalidate() = 0;
    virtual void Validate() = 0;
    virtual bool IsShown() const = 0;
    virtual bool IsMovable() const = 0;
    virtual bool IsSelectable() const = 0;
    // The operations of a press at the point; out is left as it is when the
    // presentation offers none.
    virtual void CreateClickOperation(const KV::CPoint& point, int keyFlags, std::unique_ptr<CClickOperation>& out) = 0;
    virtual void CreateDragOperationWhenSelected(const KV::CPoint& point, int keyFlags,
        std::unique_ptr<CDragOperation>& out) = 0;
    virtual void CreateDragOperation(const KV::CPoint& point, int keyFlags, std::unique_ptr<CDragOperation>& out) = 0;
    virtual KV::CUnicodeString GetToolTipText() const = 0;
    // Resizes the region to what the content needs.
    virtual void FitToContent(bool flag, int value) = 0;
    // Lays the content out again in the block's region.
    virtual void FitContentToBlock(bool flag, int value) = 0;
    // After a size or format change: true calls FitToContent, false
    // FitContentToBlock.
    virtual bool IsAutoFit() const = 0;
    // Called before a size change made by a command.
    virtual void OnRegionEdited() = 0;
    // Called after a creation operation made the block.
    virtual void Refit(int value) = 0;
    // The whole view must be drawn again.
    virtual void Update() = 0;
    // An editing operation of the view began, finished or was cancelled.
    virtual void OnOperationBegan() = 0;
    virtual void OnOperationFinished() = 0;
    virtual void OnOperationCancelled() = 0;
    // The region's screen rectangles, grown by the outline pen's width.
    virtual void ValidateBody() = 0;
    virtual void ValidateHandles() = 0;
    virtual void InvalidateBody() = 0;
    virtual void InvalidateHandles() = 0;
    virtual bool IsSelected() const = 0;
};

class CBoxPresentation : public IBoxItem, public IBlockNotification, public IBlockActivityNotifications {
public:
    // Keeps the block and the collection (neither owned), reaches the view
    // through the collection, copies the block's outline and listens to the
    // block and its selection state. A null collection, view or block is an
    // internal error.
    CBoxPresentation(CBoxPresentations* collection, IBlock* block);
    // The same with the block's shell and background parts given (the
    // background null for a block without one), as a kind's presentation
    // has them from its block's class: a page's presentations are made anew
    // for every export and preview of it, and the casts across the block
    // classes' virtual bases were a third of the making. The shell must be
    // the block itself (an internal error otherwise).
    CBoxPresentation(CBoxPresentations* collection, IBlock* block, CShellBlock* shell, CBackground* background);
    ~CBoxPresentation() override;
    CBoxPresentation(const CBoxPresentation&) = delete;
    CBoxPresentation& operator=(const CBoxPresentation&) = delete;

    // IBoxItem
    // Not locked and not inside a table.
    bool CanResizeHorizontally() const override;
    bool CanResizeVertically() const override;
    CBoxPresentations* GetChildPresentations() const override { return children; }
    // Whether the block is an align ruler (kind 13).
    bool IsAlignRuler() const;
    KV::CUnicodeString GetHintText() const override { return KV::CUnicodeString(); }
    bool IsPointInTextArea(const KV::CPoint&) const override { return false; }
    // The first region rectangle whose bottom lies below the point's y must
    // hold the point; later rectangles are not tried.
    bool HitTest(const KV::CPoint& point, bool tolerant) const override;
    // Fills the region in the block's background colour (its own, or the
    // page's when it follows the form's) when that colour shows in the page's
    // colour mode.
    void DrawBackground(HDC dc) override;
    // Region and, when selected, handles; an align ruler also invalidates the
    // blocks linked to it.
    void Invalidate() override;
    void Validate() override;
    bool IsShown() const override { return true; }
    // Not locked and without a parent block.
    bool IsMovable() const override;
    // Without a parent, or with a table (kind 12) as parent that has none.
    bool IsSelectable() const override;
    // The activate operation, extending the selection when the key flags
    // hold Shift or Ctrl (ActivateOperation.cpp). Nothing in a view that is
    // no page view window.
    void CreateClickOperation(const KV::CPoint& point, int keyFlags, std::unique_ptr<CClickOperation>& out) override;
    // A handle that may resize gives the resize operation; otherwise a press
    // inside the block gives the part change (Alt on an unlocked horizontal
    // static text) or, when movable, the move. Those operations come with the
    // mouse operations: until their factory is registered
    // (RegisterPresentationDragOperations) out stays as it is.
    void CreateDragOperationWhenSelected(const KV::CPoint& point, int keyFlags,
        std::unique_ptr<CDragOperation>& out) override;
    // Null.
    void CreateDragOperation(const KV::CPoint&, int, std::unique_ptr<CDragOperation>& out) override;
    KV::CUnicodeString GetToolTipText() const override { return KV::CUnicodeString(); }
    void FitToContent(bool, int) override {}
    void FitContentToBlock(bool, int) override {}
    bool IsAutoFit() const override { return false; }
    void OnRegionEdited() override {}
    // FitToContent(false, value).
    void Refit(int value) override { FitToContent(false, value); }
    void Update() override {}
    void OnOperationBegan() override {}
    void OnOperationFinished() override {}
    void OnOperationCancelled() override {}
    void ValidateBody() override;
    void ValidateHandles() override;
    void InvalidateBody() override;
    void InvalidateHandles() override;
    // The selection flag of the block's activity state.
    bool IsSelected() const override;

    // IBlockNotification
    void OnRegionChanged(IBlock* block, const CRegion& oldRegion) override;
    void OnAfterMarkChange(IBlock* block) override;
    void OnBeforeChange(IBlock* block) override;
    void OnAfterChange(IBlock* block) override;
    // IBlockActivityNotifications: tells the view.
    void OnSelectionChanged() override;

    IBlock* GetBlock() const { return block; }
    CBoxPresentations* GetCollection() const { return collection; }
    CPageViewBase* GetView() const { return view; }
    const CBoxRegion& GetOutline() const { return outline; }
    // The block is a member of a table (kind 12).
    bool IsInTable() const;
    // The presentation of the block's outermost group; an internal error for a
    // block without parent or a group without presentation.
    CBoxPresentation* GetParentPresentation() const;
    // Selects or deselects through the block's activity state. Selecting a
    // presentation that is not selectable does nothing, or, with passToParent,
    // selects the presentation of the outermost group instead.
    void SetSelected(bool select, bool passToParent);
    // Copies the block's current region into the outline.
    void RefreshRegion();
    // Half of 12 device pixels in layout dots, truncated.
    KV::CSize GetHandleHalfSize() const;
    // Whether the point lies in the outline copy.
    bool ContainsPoint(const KV::CPoint& point) const;
    // Whether the point lies on an edge or corner of the outline copy, within
    // half a handle.
    bool IsOnOutline(const KV::CPoint& point) const;

    // The handles of the outline: one per vertex, then one per edge at least
    // four half handles long at the edge's middle.
    void GetTrackerHandles(KV::CArray<TrackerHandle>& out) const;
    // The first handle whose square (half a handle around it) holds the point;
    // a handle of kind 4 at (0, 0) when none does.
    TrackerHandle FindHandleAt(const KV::CPoint& point) const;
    // The handles as drawn, in device pixels.
    void GetHandles(KV::CArray<HandleMark>& out) const;

    // The outline pen: red when marked or overflowing, green when the view's
    // current one, cyan when selected, the group's colour for a member, else
    // grey; solid when marked, dotted otherwise; the align ruler's colour
    // while linked to the selected align ruler.
    OutlinePen GetOutlinePen() const;
    // Green for the view's current one, cyan when selected, otherwise white.
    COLORREF GetHandleFillColor() const;
    // The view has one align ruler selected and it is linked to this block
    // (or to the outermost group of this block).
    bool IsLinkedToSelectedAlignRuler() const;
    // The align rulers linked to this block that lie on its bounding rectangle.
    void GetLinkedAlignRulers(KV::CArray<CAlignRulerBlock*>& out) const;

    // Whether the presentation is drawn: an align ruler always; otherwise a
    // shown, non-empty outline (or any with force) whose area, label or last
    // drawing on the view meets the clip area; with force, anything whose drawing may reach the clip
    // area (see GetDrawnDeviceExtent), and nothing whose known drawing does
    // not, whatever its label.
    bool IsVisible(HDC dc, bool force) const;
    // The same against a clip box already asked of the device context (null:
    // the device context has none), for a collection that draws many blocks
    // under one clip.
    bool IsVisibleInClip(const KV::CRect* clip, bool force) const;
    // The device rectangle that holds every area the visibility test above
    // tries without force (the outline grown by half a handle, the last
    // drawing on the view, the label); empty for an empty outline. A clip
    // box that does not meet it shows nothing of the presentation. The
    // collection is told whenever it may have changed (apart from the zoom
    // and the view's window, which it watches itself).
    KV::CRect GetReachedDeviceExtent() const;
    // The device rectangle that the block's background and content never
    // leave, for kinds that know it; false when the drawing may reach further
    // (text that overflows its box), so that forced drawing never skips it.
    virtual bool GetDrawnDeviceExtent(KV::CRect& extent) const;
    // The collection's drawing of one presentation: background and content
    // when visible and the view agrees, then the nested collection.
    // printing is the device's, apart from force: preview forces every block
    // but draws for the screen, its text at the view's own scale.
    void DrawPresentation(HDC dc, bool force, bool noSelection, bool printing);
    // The same under a clip box already asked (see IsVisibleInClip); answers
    // whether the block was found visible.
    bool DrawPresentationInClip(HDC dc, const KV::CRect* clip, bool force, bool noSelection, bool printing);
    // Outline (for blocks without a drawn line), the table's grid, handles.
    virtual void DrawSelection(HDC dc);
    void DrawOutline(HDC dc);
    void DrawHandles(HDC dc);
    // The outline polygon in device pixels for a pen of the width.
    void GetOutlinePolygon(const CRegion& rects, int width, KV::CArray<KV::CPoint>& out) const;
    // Draws the edges of the polygon for a pen of the width, each shifted and
    // lengthened so that a wide pen lies outside the region.
    static void DrawOutlineEdges(HDC dc, const KV::CArray<KV::CPoint>& points, int width);

    // Where the collection last found the presentation in its list: a hint
    // the collection checks before it trusts it.
    int GetListPosition() const { return listPosition; }
    void SetListPosition(int position) { listPosition = position; }

    // The content did not fit at the last drawing (the outline turns red).
    bool HasContentOverflow() const { return contentOverflow; }
    void SetContentOverflow(bool overflow) { contentOverflow = overflow; }

    // The order label: text and number, made by the collection's numbering.
    // Stores them (invalidating the label's area when they differ) and marks
    // the label valid.
    void SetLabel(const KV::CUnicodeString& text, int number);
    // Marks the label stale and invalidates its area.
    void InvalidateLabel();
    bool IsLabelValid() const { return labelValid; }
    // The label, after the collection renumbered when any label was stale.
    KV::CUnicodeString GetLabelText() const;
    int GetLabelNumber() const;
    // In device pixels: at the outline's top-left, the label's text extent on
    // the view's window plus 4 by 3 pixels; empty for an empty outline or
    // without a window.
    KV::CRect GetLabelRect() const;

protected:
    // The table presentation draws its cell grid in the colour; nothing here.
    virtual void drawTableGrid(HDC dc, COLORREF colour) {}
    // The outline pen's width in pixels.
    static constexpr int OutlinePenWidth = 1;
    // The view rectangles of the region, grown by the pen's width, and of the
    // area the handles may cover.
    CRegion getBodyViewRects() const;
    KV::CRect getHandlesViewRect() const;
    void invalidateLabelRect() const;
    // The outline's bounds grown by half a handle, in device pixels.
    KV::CRect grownOutlineDeviceRect() const;
    // Invalidates the presentations of the blocks linked to this one.
    void invalidateLinkedBlocks() const;

    // The colour info that fills the block (CBackground::GetEffectiveColorInfo)
    // through the background part found when the presentation was made.
    CColorInfo* getEffectiveBackground() const;

    CPageViewBase* view;
    CBoxRegion outline;
    IBlock* block;
    // The block as its two classes the drawing asks of, looked up once: a cast
    // across the block classes' virtual bases per block and draw was a tenth
    // of a thumbnail's drawing. The background part is null for a kind
    // without one.
    CShellBlock* shell;
    CBackground* background;
    CBoxPresentations* collection;
    CBoxPresentations* children = nullptr;
    // Where the last drawing on the view reached, in device pixels (empty
    // before the first): text may run past the outline, and that ink must be
    // painted over once the block changes, whatever the outline is then.
    KV::CRect drawnExtent;
    KV::CUnicodeString labelText;
    int labelNumber = 0;
    int listPosition = -1;
    bool labelValid = false;
    bool contentOverflow = false;
};

// Makes the drag operations a press on a selected block starts; the mouse
// operations register it. Each leaves out empty when it has nothing to give.
class IPresentationDragOperations {
public:
    virtual ~IPresentationDragOperations() = default;
    virtual void CreateResizeOperation(CPageViewBase* view, const TrackerHandle& handle, const KV::CPoint& point,
        int keyFlags, std::unique_ptr<CDragOperation>& out) = 0;
    virtual void CreatePartChangeOperation(CPageViewBase* view, const KV::CPoint& point, int keyFlags,
        std::unique_ptr<CDragOperation>& out) = 0;
    virtual void CreateMoveOperation(const KV::CPoint& point, CPageViewBase* view, int keyFlags,
        bool snapToAlignRulers, int value, std::unique_ptr<CDragOperation>& out) = 0;
};
// The factory in use (null: none); the caller keeps it alive.
void RegisterPresentationDragOperations(IPresentationDragOperations* operations);
