// The editing view's zoom: the scale list of the zoom boxes, the chosen
// scale, Ctrl+wheel and the zoom steps, the zoom kept in the shell settings;
// and preview mode, where the form's pages stand one below the other as they
// print and scrolling past the end of a page moves on to the next one.
#include "VelmoraView.h"

#include "ContainerView.h"
#include "MainFrame.h"
#include "RegisteredMessages.h"
#include "SettingsShell.h"
#include "VelmoraDoc.h"

#include "kv/Errors.h"
#include "win/WinQtWindows.h"

#include <QApplication>
#include <QScrollBar>

#include <algorithm>

namespace {

// What preview mode restores when it ends (one preview at a time in the process).
struct CPreviewReturn {
    CBoxPageView::CZoomModeValue zoom{CBoxPageView::ZM_Percent, 100};
    int page = 0;
    KV::CPoint scroll{0, 0};
};

CPreviewReturn& previewReturn()
{
    // One instance serves the whole process, so a second view entering preview would overwrite
    // what the first one saved.
    static CPreviewReturn saved;
    return saved;
}

// Sets a flag for the life of a scope.
class CViewZoomFlag {
public:
    // Remembers the earlier value instead of assuming false, so an inner scope does not clear the
    // flag while an outer one still needs it.
    explicit CViewZoomFlag(bool& flag) : flag(flag), before(flag) { flag = true; }
    ~CViewZoomFlag() { flag = before; }
    CViewZoomFlag(const CViewZoomFlag&) = delete;
    CViewZoomFlag& operator=(const CViewZoomFlag&) = delete;

private:
    bool& flag;
    bool before;
};

void notifyScrolled(HWND view)
{
    HWND parent = ::GetParent(view);
    if (parent != nullptr) {
        ::SendMessageW(parent, ZENT_WM_HSCROLL_VIEW, 0, 0);
        ::SendMessageW(parent, ZENT_WM_VSCROLL_VIEW, 0, 0);
    }
}

} // namespace

// ----- Scales -----------------------------------------------------------------------------

void CVelmoraView::GetScaleList(CScaleList& list)
{
    for (int percent : {200, 150, 100, 75, 50}) {
        list.Add(CScale{CScale::Percent, percent});
    }
    for (int kind : {CScale::FitWidth, CScale::FitHeight, CScale::WholePage, CScale::ActualPixels}) {
        list.Add(CScale{kind, 0});
    }
}

LRESULT CVelmoraView::OnGetScaleList(WPARAM wParam, LPARAM)
{
    auto* list = reinterpret_cast<CScaleList*>(wParam);
    KV_ASSERT(list != nullptr);
    GetScaleList(*list);
    return 0;
}

LRESULT CVelmoraView::OnScaleChanged(WPARAM wParam, LPARAM)
{
    const auto* scale = reinterpret_cast<const CScale*>(wParam);
    KV_ASSERT(scale != nullptr);
    if (!HasPage()) {
        return 0;
    }
    // The kind is used as the zoom mode as it stands, so the CScale kinds and the ZM_ modes must
    // keep the same numbers.
    SetZoomMode(CZoomModeValue{scale->kind, scale->kind == CScale::Percent ? scale->percent : 0});
    notifyScrolled(GetSafeHwnd());
    return 0;
}

int CVelmoraView::GetZoomPercent() const
{
    // The base scale is the divisor below and can still be 0; the answer is 100 then. A view zoom
    // of 3 over a base of 2 gives 3 * 100 / 2 = 150.
    if (GetBaseScale().Numerator() == 0) {
        return 100;
    }
    return (GetViewZoom() * 100 / GetBaseScale()).Round();
}

// A direction of 0 is what a wheel turn away from the user passes, 1 a turn towards the user.
// clientPoint is in client coordinates and may be null.
void CVelmoraView::ZoomStep(int direction, const KV::CPoint* clientPoint)
{
    if (!HasPage()) {
        return;
    }
    SetFocus();
    if (clientPoint != nullptr) {
        CBoxPageView::ZoomStepAt(direction, *clientPoint);
    } else {
        CBoxPageView::ZoomStep(direction);
    }
    notifyScrolled(GetSafeHwnd());
    // Scrolling a selection that is still partly in sight would move the
    // kept point away again: only one the step left wholly out of sight is
    // brought back.
    if (!CBoxPageView::IsPreviewMode() && HasSelection(true)) {
        KV::CRect selection = GetSelectionBounds();
        LayoutToViewRect(selection);
        const RECT client = GetClientRect();
        KV::CRect seen;
        // One shared pixel is enough to leave the scroll position alone.
        if (!seen.IntersectRect(selection, KV::CRect(client.left, client.top, client.right, client.bottom))) {
            ScrollToSelection();
        }
    }
}

LRESULT CVelmoraView::OnMouseWheelMessage(WPARAM wParam, LPARAM lParam)
{
    const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    if ((LOWORD(wParam) & MK_CONTROL) != 0) {
        if (delta != 0) {
            // The wheel message gives screen coordinates, which can be negative with several
            // monitors; the GET_ macros keep the sign.
            POINT pointer{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ::ScreenToClient(GetSafeHwnd(), &pointer);
            const KV::CPoint at(pointer.x, pointer.y);
            ZoomStep(delta > 0 ? 0 : 1, &at);
        }
        return 0;
    }
    if (CBoxPageView::IsPreviewMode() && HasPage() && delta != 0) {
        // A notch is three lines, as everywhere; away from the user scrolls up.
        const int lines = -3 * delta / WHEEL_DELTA;
        // One notch away from the user gives -3 lines, two notches towards the user give 6. A fine
        // wheel's delta of 30 divides to 0 and still counts as one line, so small turns are not
        // lost.
        if (previewWheel(lines == 0 ? (delta > 0 ? -1 : 1) : lines)) {
            return 0;
        }
    }
    return OnWheel(wParam, lParam);
}

// ----- Zoom in the settings ---------------------------------------------------------------

void CVelmoraView::OnZoomChanged()
{
    // The page view recomputes the zoom of a page being attached once its
    // base scale is known: a stored percentage applies here.
    if (restorePercentPending && HasPage()) {
        // Cleared first, so the stored percentage is applied once and does not override later zoom
        // changes.
        restorePercentPending = false;
        // A stored percentage of 0 or less counts as 1. With a base scale of 2, 150 percent asks
        // for a zoom of 3 before ClampZoom limits it.
        const int percent = std::max(GetShellSettings()->Scale, 1);
        ExchangeZoom(ClampZoom(GetBaseScale() * KV::rational::make(percent, 100)));
    }
    SaveZoom();
    // An open in-place editor keeps over its block at the new scale.
    inPlaceEditorFollowsZoom();
}

void CVelmoraView::SaveZoom()
{
    // Without a page the stored zoom is left as it was, so RestoreZoom can still find it.
    if (!HasPage()) {
        return;
    }
    CShellSettings& settings = *GetShellSettings();
    settings.ScaleType = GetZoomMode();
    settings.Scale = GetZoomPercent();
}

void CVelmoraView::RestoreZoom()
{
    const CShellSettings& settings = *GetShellSettings();
    const int mode = settings.ScaleType;
    if (mode < ZM_Percent || mode > ZM_OneToOne) {
        return;
    }
    SetZoomModeValue(mode);
    // A fitting mode needs no number; a percentage has to wait until OnZoomChanged runs with a
    // page.
    restorePercentPending = mode == ZM_Percent;
}

// ----- Preview ------------------------------------------------------------------------------

int CVelmoraView::previewPageHeight() const
{
    // The qualified call matters: in preview the override below returns the height of the whole
    // column, and page offsets computed from that would be too large.
    return CBoxPageView::GetTotalSize().cy;
}

KV::CSize CVelmoraView::GetTotalSize() const
{
    KV::CSize size = CBoxPageView::GetTotalSize();
    if (CBoxPageView::IsPreviewMode() && document != nullptr && document->IsFormOpen()) {
        // Four pages 1000 high make a column of 4000. The current page's height is used for the
        // whole column, and a count of 0 still leaves room for one page.
        size.cy *= std::max(1, document->GetForm().GetPageCount());
    }
    return size;
}

KV::CSize CVelmoraView::GetPreviewOffset() const
{
    if (!CBoxPageView::IsPreviewMode() || document == nullptr) {
        return KV::CSize(0, 0);
    }
    return KV::CSize(0, document->GetCurrentPageIndex() * previewPageHeight());
}

void CVelmoraView::Draw(HDC dc)
{
    const KV::CSize origin = GetPreviewOffset();
    if (origin.cy == 0) {
        CBoxPageView::Draw(dc);
        return;
    }
    // The current page is drawn at its place in the column of pages.
    POINT before{};
    ::GetViewportOrgEx(dc, &before);
    ::SetViewportOrgEx(dc, before.x + origin.cx, before.y + origin.cy, nullptr);
    // The device context belongs to the caller, so its origin is put back on both ways out.
    try {
        CBoxPageView::Draw(dc);
    } catch (...) {
        ::SetViewportOrgEx(dc, before.x, before.y, nullptr);
        throw;
    }
    ::SetViewportOrgEx(dc, before.x, before.y, nullptr);
}

void CVelmoraView::EnsureVisible(const KV::CRect& deviceRect)
{
    CBoxPageView::EnsureVisible(deviceRect);
    // In preview the vertical position goes back to the top of the current page, while the
    // horizontal one found by the base class is kept. With previewPaging set, the code that
    // changes the page does its own scrolling.
    if (CBoxPageView::IsPreviewMode() && !previewPaging) {
        const KV::CSize origin = GetPreviewOffset();
        const KV::CPoint scroll = CBoxPageView::GetScrollPosition();
        SetScrollOffset(POINT{scroll.x, origin.cy}, true);
    }
}

void CVelmoraView::TogglePreview()
{
    if (document == nullptr || !document->IsFormOpen()) {
        return;
    }
    CContainerView* container = GetContainer();
    // Paired with the Thaw further down; a return added in between would have to thaw too.
    if (container != nullptr) {
        CContainerView::Freeze(container->GetSafeHwnd());
    }
    const bool entering = !CBoxPageView::IsPreviewMode();
    CPreviewReturn& saved = previewReturn();
    if (entering) {
        // Saved before the mode, zoom and page change, since these are the values that leaving the
        // preview goes back to.
        saved.zoom = CZoomModeValue{GetZoomMode(), GetZoomPercent()};
        saved.page = document->GetCurrentPageIndex();
        saved.scroll = CBoxPageView::GetScrollPosition();
        EndInPlaceEditing();
        CancelMouseOperation();
        ClearSelection();
    }
    // A page left waiting by an earlier thumb drag must not be shown in the new mode.
    pendingPreviewPage = -1;
    SetPreviewMode(entering);
    CMainFrame* frame = GetMainFrame();
    {
        // Changing pages and zoom can scroll the view; with the flag set, previewScrolled ignores
        // that instead of picking another page.
        CViewZoomFlag paging(previewPaging);
        if (entering) {
            if (container != nullptr) {
                container->ShowRulers(false);
            }
            if (frame != nullptr) {
                frame->SetPreviewPanes(false);
                frame->SetPreviewBars(false);
            }
            SetZoomMode(CZoomModeValue{ZM_FitPage, 0});
            document->SelectPage(0, true);
        } else {
            if (container != nullptr) {
                container->ShowRulers(HasPage() && GetShellSettings()->Rulers.HasRulers);
            }
            if (frame != nullptr) {
                frame->SetPreviewPanes(true);
                frame->SetPreviewBars(true);
            }
            SetZoomMode(saved.zoom);
            // The pages were shown without presentations of their own in
            // preview: the page comes back whole.
            document->SelectPage(std::min(saved.page, document->GetForm().GetPageCount() - 1), true);
            SetZoomMode(saved.zoom);
            // Comes last, since the page and zoom changes before it can move the scroll position.
            SetWindowScrollPosition(saved.scroll);
        }
    }
    if (container != nullptr) {
        if (CVelmoraTabControl* tabs = container->GetTabControl()) {
            tabs->GetStrip().ShowWindow(entering ? SW_HIDE : SW_SHOW);
        }
        container->RecalcLayout();
        CContainerView::Thaw(container->GetSafeHwnd());
    }
    if (frame != nullptr) {
        frame->Invalidate(true);
    }
    // Rulers, panes, bars and tabs have just been hidden, which changes the room for the page, so
    // it is fitted again.
    if (entering) {
        RecalcZoom();
    }
    // The scroll range depends on the zoom and the page count, so it is updated before the
    // position is set.
    UpdateScrollSizes();
    if (entering) {
        SetWindowScrollPosition(KV::CPoint(0, 0));
        // sliderHooked keeps a repeated preview from connecting again, which would run
        // previewSliderReleased several times for one release. With bar as the context object the
        // connection ends when the bar is destroyed.
        if (QScrollBar* bar = GetVerticalScrollBar(); bar != nullptr && !sliderHooked) {
            sliderHooked = true;
            QObject::connect(bar, &QScrollBar::sliderReleased, bar, [this] { previewSliderReleased(); });
        }
    }
    Invalidate(true);
    notifyScrolled(GetSafeHwnd());
}

// Makes the page at index current and scrolls the column to offset below that page's top. The
// callers keep both values in range.
void CVelmoraView::previewShowPage(int index, int offset)
{
    CViewZoomFlag paging(previewPaging);
    const int height = previewPageHeight();
    document->SelectPage(index, false);
    // The page's fitting scrolled to the page's own top: the column comes back.
    UpdateScrollSizes();
    const KV::CPoint scroll = CBoxPageView::GetScrollPosition();
    SetScrollOffset(POINT{scroll.x, index * height + offset}, true);
    Invalidate(true);
}

// Returns false when the step stays inside the page and ordinary wheel scrolling can do it, true
// when the turn was dealt with here. An edge takes two turns: the first stops at it, the next
// changes the page.
bool CVelmoraView::previewWheel(int lines)
{
    const int count = document->GetForm().GetPageCount();
    const int current = document->GetCurrentPageIndex();
    const int height = previewPageHeight();
    const int client = GetClientRect().bottom - GetClientRect().top;
    const int line = std::max(1, static_cast<int>(GetLineSize().cy));
    const int position = CBoxPageView::GetScrollPosition().y;
    const int top = current * height;
    // The position where the page's bottom meets the window's. Page 1, 1000 high, in a window of
    // 400 has top 1000 and end 1600: from 1580 a step of 60 stops at 1600, and the next turn shows
    // page 2 at 2000. A page shorter than the window ends above its own top, so a turn down
    // changes the page at once.
    const int end = (current + 1) * height - client;
    if (lines > 0) {
        const int step = lines * line;
        if (position + step < end) {
            return false;
        }
        if (position < end) {
            previewShowPage(current, end - top);
        } else if (current + 1 < count) {
            previewShowPage(current + 1, 0);
        }
        // At the end of the last page the turn is consumed without effect.
        return true;
    }
    const int step = -lines * line;
    if (position - step >= top) {
        return false;
    }
    if (position <= top) {
        if (current > 0) {
            // Going back lands at the bottom of the previous page, offset 600 with the same sizes,
            // or at its top if the page fits the window.
            previewShowPage(current - 1, std::max(0, height - client));
        }
    } else {
        previewShowPage(current, 0);
    }
    return true;
}

void CVelmoraView::previewScrolled()
{
    // previewPaging marks scrolling caused by a page change itself; reacting to it here would
    // start another page change.
    if (previewPaging || noRedraw > 0 || document == nullptr || !document->IsFormOpen() || !HasPage()) {
        return;
    }
    const int height = previewPageHeight();
    if (height <= 0) {
        return;
    }
    const int count = document->GetForm().GetPageCount();
    const int position = CBoxPageView::GetScrollPosition().y;
    const int client = GetClientRect().bottom - GetClientRect().top;
    const int current = document->GetCurrentPageIndex();
    // The page that holds most of the window.
    const int page = std::clamp((position + client / 2) / height, 0, count - 1);
    // The middle of the window decides: with pages 1000 high and a window of 400, position 1850
    // gives 2050 / 1000, page 2. Coming back to the current page drops a page still waiting for
    // the thumb.
    if (page == current) {
        pendingPreviewPage = -1;
        return;
    }
    QScrollBar* bar = GetVerticalScrollBar();
    if ((bar != nullptr && bar->isSliderDown()) || QApplication::mouseButtons() != Qt::NoButton) {
        // While the thumb is held the page only changes when it is let go.
        pendingPreviewPage = page;
        return;
    }
    pendingPreviewPage = -1;
    // Keeps the position as far as the new page allows. Position 1850 lies 150 before page 2, so
    // the offset becomes 0; going back to page 1 at 1750 gives 750, cut to 600.
    previewShowPage(page, std::clamp(position - page * height, 0, std::max(0, height - client)));
}

void CVelmoraView::previewSliderReleased()
{
    // The connection to the bar outlasts the preview, so a release can also arrive in ordinary
    // editing or with no page waiting.
    if (!CBoxPageView::IsPreviewMode() || pendingPreviewPage < 0 || document == nullptr || !document->IsFormOpen()) {
        pendingPreviewPage = -1;
        return;
    }
    const int page = std::min(pendingPreviewPage, document->GetForm().GetPageCount() - 1);
    pendingPreviewPage = -1;
    const int height = previewPageHeight();
    const int client = GetClientRect().bottom - GetClientRect().top;
    const int position = CBoxPageView::GetScrollPosition().y;
    previewShowPage(page, std::clamp(position - page * height, 0, std::max(0, height - client)));
}
