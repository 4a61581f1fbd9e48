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

    bool HasPage() const { return GetLayout() != nullptr; }
    // (0, 0, width, height) of the shown page in layout dots; empty without one.
    KV::CRect GetPageRect() const;
};
