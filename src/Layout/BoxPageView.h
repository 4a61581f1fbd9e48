#pragma once
// The page view window: one page of the form at a zoom, scrolled over two
// scroll bars of its own, edited through the tools it keeps.
//
// Mouse input runs a small state machine: a press asks the current tool for
// the operations under the pointer; a pending click waits until the pointer
// leaves a box of 4 device pixels around the press point, then turns into a
// drag. The view holds the mouse capture while an operation runs.
//
// The zoom is device pixels per layout dot, an exact fraction: 100 % is the
// screen's 96 pixels per inch over the page's resolution, limited to a quarter
// and eight times that, and to what keeps a page side within 32,512 pixels.
// Grid snapping works in hundredths of a millimetre.
#include "Layout/BoxEditorTool.h"
#include "Layout/BoxPresentations.h"
#include "Layout/PageViewBase.h"
#include "Layout/PageViewSettings.h"
#include "kv/Array.h"
#include "wex/Scrolling.h"
#include "wex/Window.h"

#include <memory>
#include <vector>

namespace WinQt {
struct CColourFill;
}

class IUndoStack;
namespace KV {
class CArchive;
}

class CBoxPageView : public WEX::CWindow, public WEX::CScrolling, public IScrolledWindow, public CPageViewBase {
public:
    enum TMouseState { MS_Idle = 0, MS_Dragging = 1, MS_ClickPending = 2 };
    enum TZoomMode { ZM_Percent = 0, ZM_FitWidth = 1, ZM_FitHeight = 2, ZM_FitPage = 3, ZM_OneToOne = 4 };
    struct CZoomModeValue {
        int mode;
        int percent;
    };
    // The screen's resolution the zoom is based on.
    static constexpr int ScreenDpi = 96;
    // Device pixels the pointer must move before a pending click becomes a drag.
    static constexpr int DragThreshold = 4;

    CBoxPageView();
    ~CBoxPageView() override;

    // Makes the view as a child window of parent.
    bool Create(HWND parent, const RECT& rect, UINT id = 0);

    // IScrolledWindow / CPageViewBase.
    KV::CPoint GetScrollPosition() const override;
    HWND GetViewWindow() const override { return GetSafeHwnd(); }
    bool IsSnapToGridOn() const override;
    KV::CPoint SnapToGrid(const KV::CPoint& point) const override;

    // Tools.
    void AddTool(int id, CBoxEditorTool* tool);
    int FindTool(int id) const;
    CBoxEditorTool* GetCurrentTool() const;
    int GetCurrentToolId() const { return currentTool; }
    void SetDefaultTool(int id);
    int GetDefaultTool() const { return defaultTool; }
    void ActivateDefaultTool() override;
    virtual void SelectTool(int id);
    void CancelMouseOperation() override;
    bool CanCurrentToolContinue() const override;
    bool CurrentToolReturnsToDefault() const override;
    void RefreshCurrentTool() override { CheckCurrentTool(); }
    void CheckCurrentTool();
    virtual bool IsToolUsable(CBoxEditorTool* tool) { return HasPage(); }
    virtual bool IsToolRegistered(int id) { return FindTool(id) >= 0; }
    int GetMouseState() const { return mouseState; }
    KV::CPoint GetPressPoint() const { return pressPoint; }

    // The page and its presentations.
    void SetPresentations(CBoxPresentations* collection);
    CBoxPresentations* GetPresentations() const { return presentations.get(); }
    void SetLayout(ILayout* page, bool flag = false);
    void ClearLayout();
    bool CanEditLayout() const;
    bool IsLayoutLocked() const;
    void SetPreviewMode(bool preview);
    bool IsPreviewMode() const { return preview; }
    KV::CPoint GetCursorPointInLayout() const;

    // Operations report back.
    virtual void OnOperationBegan();
    virtual void OnOperationFinished(const KV::CArray<CBoxPresentation*>& results);
    virtual void OnOperationCancelled();
    bool IsPresentationSelected(CBoxPresentation* presentation) const override;

    // Hooks of the application's view.
    virtual void RebuildPresentations() {}
    // Runs first when a page is attached (the application's view restores its zoom mode).
    virtual void OnBeforeAttach() {}
    virtual void OnZoomChanged() {}
    // Ends in-place text editing; whether anything was being edited. The
    // application's view edits texts in place; a press of a tool ends it.
    virtual bool EndInPlaceEditing() { return false; }
    virtual HCURSOR GetCursor() { return nullptr; }
    virtual void ShowContextMenu(int x, int y) {}
    bool ShouldDrawBlock(IBlock* block) override { return true; }
    // The selection becomes exactly these presentations (SelectPresentations).
    virtual void SelectOnly(const KV::CArray<CBoxPresentation*>& presentations);
    // Tab and Shift+Tab.
    virtual void SelectNext() {}
    virtual void SelectPrevious() {}
    // The arrow keys (modifiers: bit 0 Shift, bit 1 Ctrl; flags: the key
    // message's); true when the key was handled, which keeps the page still.
    virtual bool OnArrowUp(int modifiers, UINT flags) { return false; }
    virtual bool OnArrowDown(int modifiers, UINT flags) { return false; }
    virtual bool OnArrowRight(int modifiers, UINT flags) { return false; }
    virtual bool OnArrowLeft(int modifiers, UINT flags) { return false; }
    virtual void OnArrowUpReleased(int modifiers, UINT flags) {}
    virtual void OnArrowDownReleased(int modifiers, UINT flags) {}
    virtual void OnArrowRightReleased(int modifiers, UINT flags) {}
    virtual void OnArrowLeftReleased(int modifiers, UINT flags) {}

    // Hit testing: the handles of a selected block first, then the topmost
    // block under the point (align rulers above all), then the same within
    // half a handle. Blocks groups are never the answer; a member of a group
    // gives its outermost group. Null when nothing is hit.
    CBoxPresentation* FindPresentationAt(const CBoxPresentations::TFilter& filter, const KV::CPoint& point) const;

    // Selection queries (nothing, false or empty without presentations).
    int GetSelectedCount() const;
    bool HasSelection(bool includeNested) const;
    bool HasSelectionOfKind(int kind) const;
    bool IsAlignRulerSelected() const { return GetSelectedAlignRuler() != nullptr; }
    CBoxPresentation* GetSelectedAlignRuler() const override;
    void GetSelectedPresentations(KV::CArray<CBoxPresentation*>& out, bool includeNested) const;
    void GetPresentationsOfKind(KV::CArray<CBoxPresentation*>& out, int kind) const;
    void GetAlignRulerPresentations(KV::CArray<CBoxPresentation*>& out) const;
    // Depth first; no presentations or no selection is an internal error.
    CBoxPresentation* GetFirstSelectedPresentation() const;
    CBoxPresentation* FindPresentation(const IBlock* block) const override;
    int IndexOfPresentation(const CBoxPresentation* presentation) const;
    // Each must be found (an internal error otherwise).
    void GetPresentationIndices(const KV::CArray<CBoxPresentation*>& chosen, KV::CArray<int>& indices) const;
    KV::CRect GetSelectionBounds() const;

    // Selection changes. The setters from a list keep at most one align ruler.
    void ClearSelection();
    void SelectSinglePresentation(CBoxPresentation* presentation);
    void DeselectPresentations(const KV::CArray<CBoxPresentation*>& chosen);
    void SelectPresentations(const KV::CArray<CBoxPresentation*>& chosen);
    void SelectPresentationsByIndex(const KV::CArray<int>& indices);
    void SetSelectedBlocks(const KV::CArray<IBlock*>& blocks);
    void SelectBlocksOrParents(const KV::CArray<IBlock*>& blocks);
    void ScrollToSelection();

    // The page's blocks, each change in one undo group.
    void DeletePresentations(const KV::CArray<CBoxPresentation*>& doomed);
    void DeleteSelection();
    void SerializeBlocks(KV::CArchive& archive);
    void ClearBlocksFlag();

    // Commands.
    void OnEditClear();
    void OnUpdateEditClear(WEX::CCmdUI* ui);
    void OnEditSelectAll();
    void OnUpdateEditSelectAll(WEX::CCmdUI* ui);
    // Duplicate: copies of the selected blocks 8 mm lower right, kept inside
    // the page, on new fields, with their links; they become the selection.
    // A copy that fails takes back all of the command before the error goes on.
    void OnCommand40150();
    void OnUpdateCommand40150(WEX::CCmdUI* ui);
    // Undo and redo one step, then select the blocks it touched that are
    // still on the page.
    void OnEditUndo();
    void OnEditRedo();
    void OnUpdateEditUndo(WEX::CCmdUI* ui);
    void OnUpdateEditRedo(WEX::CCmdUI* ui);
    // The tool follows the current modifier keys.
    void RefreshToolForKeys();

    // Painting.
    virtual void Draw(HDC dc);
    // Draws the page at a zoom; for the screen the context's origin is the
    // scroll origin already. Errors of one drawing never leave it: a warning
    // is shown once the paint is over.
    void DrawPage(HDC dc, bool printing, bool drawAll, const KV::rational& value);
    virtual void DrawBeforeBlocks(HDC dc, bool printing, bool drawAll) {}
    virtual void DrawAfterBlocks(HDC dc, bool printing) {}
    virtual KV::CSize GetPreviewOffset() const { return KV::CSize(0, 0); }
    // Shows the warnings of the last paints (run after the paint, posted).
    void ShowPendingWarnings();
    int GetPendingWarningCount() const { return static_cast<int>(pendingWarnings.size()); }

    // Zoom.
    const KV::rational& GetBaseScale() const { return baseScale; }
    const KV::rational& GetViewZoom() const { return zoom; }
    const KV::rational& GetMinZoom() const { return minZoom; }
    const KV::rational& GetMaxZoom() const { return maxZoom; }
    int GetZoomMode() const { return zoomMode; }
    void SetZoomModeValue(int mode) { zoomMode = mode; }
    void UpdateBaseScale();
    KV::rational CalcBaseScale(int dpiX, int dpiY) const;
    void UpdateZoomLimits();
    KV::rational ClampZoom(const KV::rational& value) const;
    void SetZoomMode(const CZoomModeValue& value);
    void RecalcZoom();
    // Doubles (0) or halves (1) the zoom within its limits and switches to
    // percent mode. The layout point at the client area's centre stays
    // there, as far as the scroll range allows; ZoomStepAt keeps the one
    // under a client point (the pointer, for Ctrl+wheel).
    void ZoomStep(int direction);
    void ZoomStepAt(int direction, const KV::CPoint& clientPoint);
    KV::rational CalcFitZoom(int type) const;
    void ApplyFitZoom(int type);
    KV::rational ExchangeZoom(const KV::rational& value);

    // Scrolling.
    void UpdateScrollSizes();
    virtual KV::CSize GetTotalSize() const;
    virtual KV::CSize GetLineSize() const;
    virtual void EnsureVisible(const KV::CRect& deviceRect);
    void ScrollIntoView(const KV::CArray<CBoxPresentation*>& presentations);
    void SetWindowScrollPosition(const KV::CPoint& position);
    KV::CSize GetPreviewCentringOffset(const KV::rational& value) const;
    KV::CRect GetPrintableArea() const { return printableArea; }

    // Snapping and clamping, layout dots.
    KV::CPoint ClampToPage(const KV::CPoint& point) const;
    KV::CPoint ClampPointToPage(const KV::CPoint& point) const;
    KV::CPoint SnapOrClampIntoRect(const KV::CRect& rect, const KV::CPoint& point) const;
    KV::CRect SnapRectToPage(const KV::CRect& rect, bool clamp) const;
    bool IsGridVisible() const;
    int GetGridStepX() const;
    int GetGridStepY() const;
    bool IsAlignRulerSnapOn() const;

    // Grid rounding of a value in hundredths of a millimetre to a step > 0.
    static int RoundDownToGrid(int value, int step);
    static int RoundUpToGrid(int value, int step);
    static int RoundToNearestGrid(int value, int step);

    bool PreTranslateMessage(MSG* message) override;
    bool OnCmdMsg(UINT id, UINT code, void* extra, const WEX::CMessageMapEntry** found) override;

    WEX_DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnRButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnContextMenu(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);
    LRESULT OnSysKey(WPARAM wParam, LPARAM lParam);
    LRESULT OnKillFocusMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnSizeMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnWheel(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroyMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnKeyDownMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnPaintMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnKeyUpMessage(WPARAM wParam, LPARAM lParam);

private:
    void detachLayout();
    IUndoStack* pageUndoStack() const;
    void undoOrRedo(bool undo);
    // Moves the visible rectangle (device pixels) within the page and scrolls
    // it into view.
    void moveVisibleRect(KV::CRect visible);
    bool handleKeyDown(WPARAM key, LPARAM flags);
    void refreshCursor();
    void releaseCapture();
    static int keyFlagsOf(WPARAM buttons);
    static int currentKeyFlags();
    KV::CRect clientRect() const;
    KV::CRect clientRectInLayout() const;
    KV::CRect visibleDeviceRect() const;
    KV::CPoint scrollOffsetFor(const KV::CRect& deviceRect) const;
    void recalcPrintableArea();
    void drawBackground(HDC dc, bool printing);
    // The paper, and over it the grid when shown, as one run of fills.
    void drawPaper(HDC dc, bool withGrid);
    void addGridFills(std::vector<WinQt::CColourFill>& fills);
    void drawMargins(HDC dc);
    void drawPreviewFrame(HDC dc);
    void drawBlocks(HDC dc, bool printing);

    KV::rational baseScale{1};
    int drawingMode = 13;
    std::unique_ptr<CBoxPresentations> presentations;
    KV::rational zoom{1};
    KV::rational maxZoom{0};
    KV::rational minZoom{0};
    int currentTool = 0;
    int defaultTool = 0;
    struct CToolEntry {
        int id;
        std::unique_ptr<CBoxEditorTool> tool;
    };
    std::vector<CToolEntry> tools;
    int mouseState = MS_Idle;
    KV::CPoint pressPoint;
    int zoomMode = ZM_Percent;
    bool preview = false;
    // The arrow keys held down, one bit each (the window layer tracks only
    // modifiers and buttons).
    int arrowsHeld = 0;
    std::vector<KV::CUnicodeString> pendingWarnings;
    KV::CRect paintArea; // device pixels the current paint covers
    KV::CRect printableArea;
};
