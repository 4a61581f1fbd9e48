// What the benchmarks that draw or edit a page in the page view share: a
// 1000 x 800 popup window holding a page view that shows the page at zoom 1
// with the program's presentations.
#pragma once

#include "Form/ShellLayout.h"
#include "Layout/BoxPageView.h"
#include "Layout/FormPresentations.h"
#include "win/WinQtWindows.h"

namespace BenchSupport {

struct CShownPage {
    // Shows the page in a window of the size; the page outlives this.
    void Show(CFormLayout* page, int width = 1000, int height = 800)
    {
        parent.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, width, height},
            nullptr, 0);
        view.Create(parent, RECT{0, 0, width, height});
        view.SetLayout(page);
        view.SetPresentations(new CFormPresentations(page->GetBlocks(), &view));
        view.SetZoomMode({CBoxPageView::ZM_OneToOne, 0});
    }

    WEX::CWindow parent;
    CBoxPageView view;
};

} // namespace BenchSupport
