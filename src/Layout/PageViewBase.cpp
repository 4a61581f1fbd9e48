// What the operations and presentations of the page view ask of the view.
#include "Layout/PageViewBase.h"

#include "Form/Layout.h"
#include "Layout/BoxPresentation.h"
#include "kv/Errors.h"

KV::CRect CPageViewBase::GetPageRect() const
{
    const ILayout* page = GetLayout();
    if (page == nullptr) {
        return KV::CRect();
    }
    const KV::CSize size = page->GetSize();
    return KV::CRect(0, 0, size.cx, size.cy);
}

bool CPageViewBase::IsPresentationSelected(CBoxPresentation* presentation) const
{
    KV_ASSERT(presentation != nullptr);
    return presentation->IsSelected();
}


CPageViewBase::CDrawingScope::CDrawingScope(CPageViewBase* drawingView)
    : view(drawingView), wasDrawing(drawingView->drawingBlocks), previous(drawingView->rulerWhileDrawing)
{
    // This calls the virtual lookup, not the cached getter, so a nested scope also takes a fresh
    // ruler for its own drawing.
    view->rulerWhileDrawing = view->GetSelectedAlignRuler();
    view->drawingBlocks = true;
}

CPageViewBase::CDrawingScope::~CDrawingScope()
{
    // Both members go back to the values the constructor saved, not to false and null, so when a
    // nested scope ends the outer one still has its ruler.
    view->drawingBlocks = wasDrawing;
    view->rulerWhileDrawing = previous;
}
