#pragma once
// What the operations and presentations of the page view ask of the view.
//
// The page view window (CBoxPageView) derives from this class and passes
// itself as the scrolled window, so the converters of the view are its own.
// The operations, presentations and their collection hold the view as a plain
// pointer: the view outlives them all.
#include "Layout/CoordConverters.h"
#include "win/WinTypes.h"

class CBoxPresentation;
class IBlock;

class CPageViewBase : public CViewCoordConverter {
public:
    // The scrolled window is not owned; null is an internal error.
    explicit CPageViewBase(IScrolledWindow* window) : CViewCoordConverter(window) {}

    // The window whose client area shows the page (null while there is none).
    virtual HWND GetViewWindow() const = 0;
    // Whether operations snap their points to the grid.
    virtual bool IsSnapToGridOn() const = 0;
    // The nearest grid point of a point in layout dots.
    virtual KV::CPoint SnapToGrid(const KV::CPoint& point) const = 0;

    // The view's reactions to its presentations; nothing by default.
    // A block shown in the view changed.
    virtual void OnBlockChanged(IBlock* block) {}
    // A presentation was selected or deselected (through its block's state).
    virtual void OnPresentationSelected(CBoxPresentation* presentation) {}
    virtual void OnPresentationDeselected(CBoxPresentation* presentation) {}
    // A presentation is going (its block left the page, or the page the view).
    virtual void OnPresentationDestroyed(CBoxPresentation* presentation) {}
    // A tool's drag is about to begin: the shell activates the view's pane
    // and ends an in-place text edit here. Nothing by default.
    virtual void OnToolDragStarting() {}

    // What presentations and their collection ask of the view's tools and
    // selection; the page view window answers, a view without tools keeps
    // these defaults.
    // Ends the pending click or drag of the current tool.
    virtual void CancelMouseOperation() {}
    // Whether the current tool's pending operation may go on after a change
    // of the model.
    virtual bool CanCurrentToolContinue() const { return true; }
    // Whether the current tool wants the default tool back after it added a
    // block.
    virtual bool CurrentToolReturnsToDefault() const { return false; }
    virtual void ActivateDefaultTool() {}
    // Keeps a usable tool current after the block list changed.
    virtual void RefreshCurrentTool() {}
    // Whether the view shows the presentation as its current one (drawn
    // green); the application's view narrows it to its primary presentation.
    virtual bool IsPresentationSelected(CBoxPresentation* presentation) const;
    // Whether the presentation is the one the view draws as its current one
    // (green); the application's view answers with its primary presentation.
    virtual bool IsPrimaryPresentation(CBoxPresentation* presentation) const
    {
        return IsPresentationSelected(presentation);
    }
    // The only selected presentation when it shows an align ruler, else null.
    virtual CBoxPresentation* GetSelectedAlignRuler() const { return nullptr; }
    // The same, looked up once for a whole drawing of the blocks: every
    // outline asks for it, and the lookup counts the selection.
    CBoxPresentation* GetSelectedAlignRulerWhileDrawing() const
    {
        return drawingBlocks ? rulerWhileDrawing : GetSelectedAlignRuler();
    }
    class CDrawingScope {
    public:
        explicit CDrawingScope(CPageViewBase* view);
        ~CDrawingScope();
        CDrawingScope(const CDrawingScope&) = delete;
        CDrawingScope& operator=(const CDrawingScope&) = delete;

    private:
        CPageViewBase* view;
        bool wasDrawing;
        CBoxPresentation* previous;
    };
    // Whether the presentations may draw the block.
    virtual bool ShouldDrawBlock(IBlock* block) { return true; }
    // The presentation of the block, nested collections searched, or null.
    virtual CBoxPresentation* FindPresentation(const IBlock* block) const { return nullptr; }

    bool HasPage() const { return GetLayout() != nullptr; }
    // (0, 0, width, height) of the shown page in layout dots; empty without one.
    KV::CRect GetPageRect() const;

private:
    bool drawingBlocks = false;
    CBoxPresentation* rulerWhileDrawing = nullptr;
};
