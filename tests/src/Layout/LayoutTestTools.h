#pragma once
// Doubles for the tests of the page view library: a page view over a plain
// window of the window layer, with a scroll position and a grid that the test
// sets, and a form with the program's registrations (FormFileTestTools.h).
#include "../FormFile/FormFileTestTools.h"

#include "Layout/PageViewBase.h"
#include "win/Windows.h"

#include <vector>

namespace layouttest {

// A window that paints its client area white; its overlay shows over that.
HWND MakeWhiteWindow(int width, int height);

// The page view as operations and presentations see it.
class CViewDouble : public IScrolledWindow, public CPageViewBase {
public:
    CViewDouble() : CPageViewBase(this) {}
    KV::CPoint GetScrollPosition() const override { return scroll; }
    HWND GetViewWindow() const override { return window; }
    bool IsSnapToGridOn() const override { return gridStep > 0; }
    // To the nearest multiple of the grid step, halves away from zero.
    KV::CPoint SnapToGrid(const KV::CPoint& point) const override;
    void OnBlockChanged(IBlock* block) override { changed.push_back(block); }
    void OnPresentationSelected(CBoxPresentation* presentation) override { selected.push_back(presentation); }
    void OnPresentationDeselected(CBoxPresentation* presentation) override { deselected.push_back(presentation); }

    KV::CPoint scroll;
    HWND window = nullptr;
    int gridStep = 0;
    std::vector<IBlock*> changed;
    std::vector<CBoxPresentation*> selected;
    std::vector<CBoxPresentation*> deselected;
};

} // namespace layouttest
