#pragma once
// Splitter windows over QSplitter: two panes side by side (or one above the
// other) with a bar the user drags between them.
//
// The panes are windows made as children of the splitter; SetFirstPane and
// SetSecondPane say which is which. One pane is the active one; Maximize shows
// the active pane alone (the other is hidden, the bar goes with it) until
// Restore. The ratio given by SetSplitRatio is the first pane's share of the
// splitter's length until the user moves the bar. Layouts are saved and
// restored as a short text of the pane lengths, so a restart brings the bar
// back where the user left it.
#include "Window.h"

#include <vector>

namespace WEX {

class CSplitterWindow : public CWindow {
public:
    enum { SO_SideBySide = 0, SO_Stacked = 1 };

    // Creates the splitter window as a child of parent; false on failure.
    bool CreateSplitter(HWND parent, const RECT& rect, DWORD style, UINT id = 0);
    // The direction of the split: 0 panes side by side, 1 one above the other.
    void MakeSplitter(int orientation);
    // The first pane's share of the length; a zero or negative denominator is ignored.
    void SetSplitRatio(int numerator, int denominator);
    void SetFirstPane(HWND pane);
    // The first pane's length in pixels; the second takes the rest and every
    // later change of the splitter's size (the first keeps its length).
    void SetFirstSize(int pixels);
    // The narrowest each pane may become while the user drags the bar.
    void SetPaneLimits(int first, int second);
    void SetSecondPane(HWND pane);
    // The pane at index 0 or 1 (null when none was set).
    HWND GetPane(int index) const;
    void SetActivePane(int index);
    int GetActivePane() const { return activePane; }
    // Shows the active pane alone (a later change of the active pane keeps it so).
    void Maximize();
    // Shows both panes again.
    void Restore();
    bool IsMaximized() const { return maximizedPane >= 0; }
    // The pane shown alone, -1 when both are.
    int GetMaximizedPane() const { return maximizedPane; }
    // The pane lengths as text ("<first> <second>"); empty before the window exists.
    KV::CUnicodeString SaveLayout() const;
    // Takes back a text of SaveLayout; false (nothing changed) for any other text.
    bool RestoreLayout(const KV::CUnicodeString& layout);

private:
    void placePane(int index, HWND pane);
    void applyVisibility();

    HWND panes[2] = {nullptr, nullptr};
    int activePane = 0;
    int maximizedPane = -1;
    // The pane lengths before Maximize, given back by Restore.
    std::vector<int> remembered;
};

} // namespace WEX
