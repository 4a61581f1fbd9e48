// The page view window: tools, the mouse state machine, the page's lifecycle.
#include "Layout/BoxPageView.h"

#include "Layout/BoxPresentation.h"
#include "Layout/BoxPresentations.h"
#include "kv/Errors.h"
#include "win/WinUserDraw.h"

#include <climits>
#include <cstdlib>

namespace {

// Marks that no button press is being followed. Mouse messages carry signed 16-bit coordinates, so
// a client point taken from one cannot equal it.
const KV::CPoint NoPoint(INT_MIN, INT_MIN);
// WM_SETCURSOR's hit-test code for the client area.
constexpr WORD HitClient = 1;
// The edit menu's delete and select-all commands.
constexpr UINT ID_EDIT_CLEAR = 57632;
constexpr UINT ID_EDIT_SELECT_ALL = 57642;

// Not owned. A registered source must stay alive until another one or null replaces it; with null,
// GetPageViewSettings returns default-constructed settings.
IPageViewSettingsSource* settingsSource = nullptr;

} // namespace

void RegisterPageViewSettings(IPageViewSettingsSource* source)
{
    settingsSource = source;
}

CPageViewSettings GetPageViewSettings()
{
    return settingsSource != nullptr ? settingsSource->GetPageViewSettings() : CPageViewSettings();
}

WEX_BEGIN_MESSAGE_MAP(CBoxPageView, WEX::CWindow)
    WEX::OnMessage<&CBoxPageView::OnLButtonDown>(WM_LBUTTONDOWN),
    WEX::OnMessage<&CBoxPageView::OnMouseMove>(WM_MOUSEMOVE),
    WEX::OnMessage<&CBoxPageView::OnLButtonUp>(WM_LBUTTONUP),
    WEX::OnMessage<&CBoxPageView::OnRButtonDown>(WM_RBUTTONDOWN),
    WEX::OnMessage<&CBoxPageView::OnContextMenu>(WM_CONTEXTMENU),
    WEX::OnMessage<&CBoxPageView::OnSetCursor>(WM_SETCURSOR),
    WEX::OnMessage<&CBoxPageView::OnSysKey>(WM_SYSKEYDOWN),
    WEX::OnMessage<&CBoxPageView::OnSysKey>(WM_SYSKEYUP),
    WEX::OnMessage<&CBoxPageView::OnKillFocusMessage>(WM_KILLFOCUS),
    WEX::OnMessage<&CBoxPageView::OnSizeMessage>(WM_SIZE),
    WEX::OnMessage<&CBoxPageView::OnWheel>(WM_MOUSEWHEEL),
    WEX::OnMessage<&CBoxPageView::OnDestroyMessage>(WM_DESTROY),
    WEX::OnMessage<&CBoxPageView::OnKeyDownMessage>(WM_KEYDOWN),
    WEX::OnMessage<&CBoxPageView::OnPaintMessage>(WM_PAINT),
    WEX::OnMessage<&CBoxPageView::OnKeyUpMessage>(WM_KEYUP),
    WEX::OnCommand<&CBoxPageView::OnEditClear>(ID_EDIT_CLEAR),
    WEX::OnUpdateCommandUI<&CBoxPageView::OnUpdateEditClear>(ID_EDIT_CLEAR),
    WEX::OnCommand<&CBoxPageView::OnEditSelectAll>(ID_EDIT_SELECT_ALL),
    WEX::OnUpdateCommandUI<&CBoxPageView::OnUpdateEditSelectAll>(ID_EDIT_SELECT_ALL),
WEX_END_MESSAGE_MAP()

CBoxPageView::CBoxPageView() : CPageViewBase(this), pressPoint(NoPoint) {}

// Members of a derived view are already destroyed here, and virtual calls made by the window's
// last messages reach this class's versions, not the derived overrides.
CBoxPageView::~CBoxPageView()
{
    detachLayout();
    // The window goes before the tools: its last messages may still ask for them.
    DestroyWindow();
    tools.clear();
    currentTool = 0;
}

bool CBoxPageView::Create(HWND parent, const RECT& rect, UINT id)
{
    const bool made = CreateEx(0, WEX::RegisterWindowClass(CS_DBLCLKS).Ptr(), u"", WS_CHILD | WS_VISIBLE, rect,
        parent, id);
    KV_ASSERT(made);
    // The scrolling part can be given its window only once the handle exists.
    SetScrollWindow(GetSafeHwnd());
    return made;
}

KV::CPoint CBoxPageView::GetScrollPosition() const
{
    const POINT position = GetScrollOffset();
    return KV::CPoint(position.x, position.y);
}

// Tools ------------------------------------------------------------------------------

void CBoxPageView::AddTool(int id, CBoxEditorTool* tool)
{
    // Ownership is taken before anything can fail, so the tool is freed if it cannot be added.
    std::unique_ptr<CBoxEditorTool> owned(tool);
    KV_ASSERT(FindTool(id) < 0);
    tools.push_back(CToolEntry{id, std::move(owned)});
}

// Returns a position in the tools list, not an identifier, and -1 when the identifier is unknown.
// AddTool insists on unique identifiers, so the first match is the only one.
int CBoxPageView::FindTool(int id) const
{
    for (std::size_t i = 0; i < tools.size(); ++i) {
        if (tools[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

CBoxEditorTool* CBoxPageView::GetCurrentTool() const
{
    // Identifier 0 stands for no tool, both here and in defaultTool, so no tool should be added
    // under 0.
    const int index = FindTool(currentTool);
    return index < 0 ? nullptr : tools[static_cast<std::size_t>(index)].tool.get();
}

void CBoxPageView::SetDefaultTool(int id)
{
    KV_ASSERT(FindTool(id) >= 0);
    defaultTool = id;
}

void CBoxPageView::ActivateDefaultTool()
{
    // With the mouse state reset first, the CancelMouseOperation inside SelectTool takes its idle
    // branch and cancels no operation.
    mouseState = MS_Idle;
    pressPoint = NoPoint;
    if (defaultTool != 0) {
        SelectTool(defaultTool);
    } else {
        currentTool = 0;
    }
}

void CBoxPageView::SelectTool(int id)
{
    KV_ASSERT(FindTool(id) >= 0);
    if (CBoxEditorTool* old = GetCurrentTool()) {
        // Must come before currentTool changes, because CancelMouseOperation finds the tool to
        // cancel through it. Selecting the tool that is already current deactivates it and
        // activates it again.
        CancelMouseOperation();
        old->Deactivate();
    }
    currentTool = id;
    GetCurrentTool()->Activate();
}

void CBoxPageView::CancelMouseOperation()
{
    CBoxEditorTool* tool = GetCurrentTool();
    if (tool == nullptr) {
        return;
    }
    switch (mouseState) {
    case MS_Idle:
        tool->Deactivate();
        break;
    case MS_Dragging:
        // The operation is brought to the pointer's present position before it is cancelled. The
        // flags come from the keyboard, as there is no mouse message to read them from.
        tool->DragTo(GetCursorPointInLayout(), currentKeyFlags());
        KV_ASSERT(mouseState == MS_Dragging);
        tool->CancelDrag();
        break;
    case MS_ClickPending:
        tool->CancelClick();
        break;
    default:
        break;
    }
    // Common end of all branches: idle, no press point and no capture always go together.
    mouseState = MS_Idle;
    pressPoint = NoPoint;
    releaseCapture();
}

bool CBoxPageView::CanCurrentToolContinue() const
{
    CBoxEditorTool* tool = GetCurrentTool();
    return tool == nullptr || tool->CanContinue();
}

bool CBoxPageView::CurrentToolReturnsToDefault() const
{
    CBoxEditorTool* tool = GetCurrentTool();
    return tool != nullptr && tool->ReturnsToDefaultTool();
}

// An enabled tool is kept. IsEnabled comes back to IsToolUsable, which by default asks for a page,
// so a tool can become disabled when the page goes away.
void CBoxPageView::CheckCurrentTool()
{
    CBoxEditorTool* tool = GetCurrentTool();
    if (tool == nullptr) {
        ActivateDefaultTool();
        return;
    }
    if (tool->IsEnabled()) {
        return;
    }
    if (IsToolRegistered(currentTool)) {
        ActivateDefaultTool();
    }
}

// Tool identifiers double as command identifiers, so tools need no entries in the message map.
// Other commands go on to the base class.
bool CBoxPageView::OnCmdMsg(UINT id, UINT code, void* extra, const WEX::CMessageMapEntry** found)
{
    const int index = FindTool(static_cast<int>(id));
    if (index >= 0 && (code == WEX::CN_COMMAND || code == WEX::CN_UPDATE_COMMAND_UI)) {
        // A caller that passes found only asks whether there is a handler, so the command must not
        // run.
        if (found != nullptr) {
            return true;
        }
        if (code == WEX::CN_COMMAND) {
            SelectTool(static_cast<int>(id));
            return true;
        }
        auto* ui = static_cast<WEX::CCmdUI*>(extra);
        const bool enabled = tools[static_cast<std::size_t>(index)].tool->IsEnabled() && IsToolRegistered(static_cast<int>(id));
        ui->Enable(enabled);
        // The current tool shows as checked only while it is enabled.
        ui->SetCheck(enabled && currentTool == static_cast<int>(id) ? 1 : 0);
        return true;
    }
    return WEX::CWindow::OnCmdMsg(id, code, extra, found);
}

// The page ---------------------------------------------------------------------------

void CBoxPageView::SetPresentations(CBoxPresentations* collection)
{
    std::unique_ptr<CBoxPresentations> owned(collection);
    // A collection is not replaced silently: the old one has to be dropped through detachLayout
    // first.
    KV_ASSERT(presentations == nullptr);
    presentations = std::move(owned);
}

void CBoxPageView::detachLayout()
{
    presentations.reset();
    CLayoutCoordConverter::SetLayout(nullptr);
}

void CBoxPageView::SetLayout(ILayout* page, bool flag)
{
    KV_ASSERT(!flag);
    // The hook runs while the previous page and its presentations are still attached.
    OnBeforeAttach();
    detachLayout();
    KV_ASSERT(page != nullptr && page->GetBlocks() != nullptr);
    CLayoutCoordConverter::SetLayout(page);
    // A preview gets no presentations from here and keeps its present base scale and zoom limits.
    if (!preview) {
        try {
            RebuildPresentations();
            UpdateBaseScale();
            UpdateZoomLimits();
        } catch (...) {
            // The new page stays attached when this fails, so the window is repainted before the
            // error goes on to the caller.
            Invalidate(true);
            throw;
        }
    }
    // The zoom kept from the previous page may lie outside the limits just computed for this one.
    zoom = ClampZoom(zoom);
    SetZoom(zoom);
    RecalcZoom();
}

void CBoxPageView::ClearLayout()
{
    detachLayout();
    UpdateScrollSizes();
    // The layout can be cleared before the window is made or after it is gone; only the repaint
    // needs a handle.
    if (GetSafeHwnd() != nullptr) {
        Invalidate(false);
    }
}

bool CBoxPageView::CanEditLayout() const
{
    return HasPage() && !GetLayout()->IsLocked();
}

bool CBoxPageView::IsLayoutLocked() const
{
    return HasPage() && GetLayout()->IsLocked();
}

void CBoxPageView::SetPreviewMode(bool on)
{
    preview = on;
    if (on) {
        recalcPrintableArea();
    }
}

KV::CPoint CBoxPageView::GetCursorPointInLayout() const
{
    POINT cursor{};
    ::GetCursorPos(&cursor);
    ::ScreenToClient(GetSafeHwnd(), &cursor);
    KV::CPoint point(cursor.x, cursor.y);
    ViewToLayoutPoint(point);
    return point;
}

void CBoxPageView::OnOperationBegan()
{
    if (presentations != nullptr) {
        for (int i = 0; i < presentations->GetCount(); ++i) {
            presentations->GetAt(i)->OnOperationBegan();
        }
    }
}

// Every presentation hears of the end before the selection changes. Empty results leave both the
// selection and the scroll position as they were.
void CBoxPageView::OnOperationFinished(const KV::CArray<CBoxPresentation*>& results)
{
    if (presentations != nullptr) {
        for (int i = 0; i < presentations->GetCount(); ++i) {
            presentations->GetAt(i)->OnOperationFinished();
        }
    }
    if (results.Size() > 0) {
        SelectOnly(results);
        ScrollIntoView(results);
    }
}

void CBoxPageView::OnOperationCancelled()
{
    if (presentations != nullptr) {
        for (int i = 0; i < presentations->GetCount(); ++i) {
            presentations->GetAt(i)->OnOperationCancelled();
        }
    }
}

bool CBoxPageView::IsPresentationSelected(CBoxPresentation* presentation) const
{
    KV_ASSERT(presentation != nullptr);
    return presentation->IsSelected();
}

// Mouse ------------------------------------------------------------------------------

int CBoxPageView::keyFlagsOf(WPARAM buttons)
{
    // MK_SHIFT is 4 and MK_CONTROL is 8, so the shift by two gives bits 1 and 2. Ctrl+Shift is 12,
    // which becomes 3, and Alt makes it 7.
    int flags = static_cast<int>((buttons & (MK_SHIFT | MK_CONTROL)) >> 2);
    // Mouse messages carry no bit for Alt, so the keyboard is asked; a negative result means the
    // key is down.
    if (::GetKeyState(VK_MENU) < 0) {
        flags |= 4;
    }
    return flags;
}

// Gives the same bits as keyFlagsOf, for callers that have no mouse message at hand.
int CBoxPageView::currentKeyFlags()
{
    int flags = 0;
    if (::GetKeyState(VK_SHIFT) < 0) {
        flags |= 1;
    }
    if (::GetKeyState(VK_CONTROL) < 0) {
        flags |= 2;
    }
    if (::GetKeyState(VK_MENU) < 0) {
        flags |= 4;
    }
    return flags;
}

void CBoxPageView::releaseCapture()
{
    // Capture held by another window is left alone.
    if (GetSafeHwnd() != nullptr && ::GetCapture() == GetSafeHwnd()) {
        ::ReleaseCapture();
    }
}

// Windows sends no WM_SETCURSOR while the mouse is captured, so a drag has to set its cursor
// itself after each move.
void CBoxPageView::refreshCursor()
{
    CBoxEditorTool* tool = GetCurrentTool();
    HCURSOR cursor = tool != nullptr ? tool->GetCursor() : GetCursor();
    if (cursor != nullptr) {
        ::SetCursor(cursor);
    }
}

LRESULT CBoxPageView::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    SetFocus();
    // A press on the page ends a text edited in place before a tool acts.
    EndInPlaceEditing();
    // Looked up only now, because ending the edit runs an overridable hook that could change the
    // current tool.
    CBoxEditorTool* tool = GetCurrentTool();
    const bool arrowHeld = arrowsHeld != 0;
    if (tool == nullptr || !HasPage() || preview || arrowHeld || mouseState != MS_Idle) {
        return 0;
    }
    KV::CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // While the mouse state is idle there is no press point; a leftover one would mean that an
    // earlier operation was not closed properly.
    KV_ASSERT(pressPoint == NoPoint && point != NoPoint);
    const int flags = keyFlagsOf(wParam);
    ViewToDevicePoint(point);
    DeviceToLayoutPoint(point);
    tool->UpdateOperations(point.x, point.y, flags);
    // Kept in layout dots, like the points OnMouseMove compares it with.
    pressPoint = point;
    // A click operation has precedence: the drag prepared with it waits until the pointer leaves
    // the threshold. Without a click operation the drag starts on the press itself.
    if (tool->BeginClick()) {
        mouseState = MS_ClickPending;
        ::SetCapture(GetSafeHwnd());
        return 0;
    }
    if (!tool->BeginDrag()) {
        mouseState = MS_Idle;
        pressPoint = NoPoint;
        return 0;
    }
    // Begin and the view's notifications run other code; if that had cancelled the operation, the
    // press point would have been reset.
    KV_ASSERT(pressPoint == point);
    mouseState = MS_Dragging;
    tool->DragTo(point, flags);
    refreshCursor();
    ::SetCapture(GetSafeHwnd());
    return 0;
}

LRESULT CBoxPageView::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    // The loop repeats only when a press failed to become a drag. The state is idle by then, so
    // the second pass prepares the hover operations and returns.
    for (;;) {
        CBoxEditorTool* tool = GetCurrentTool();
        if (tool == nullptr || !HasPage() || preview) {
            return 0;
        }
        KV::CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        ViewToLayoutPoint(point);
        KV::CSize threshold(DragThreshold, DragThreshold);
        // The threshold is fixed in device pixels, so in layout dots it depends on the zoom. At
        // half a pixel per dot, 4 pixels are 8 dots: after a press at x = 100, a move to 107 is
        // still a click and one to 108 starts the drag.
        DeviceToLayoutSize(threshold);
        const int flags = keyFlagsOf(wParam);
        if (mouseState == MS_Idle) {
            tool->UpdateOperations(point.x, point.y, flags);
            return 0;
        }
        if (mouseState == MS_ClickPending) {
            if (std::abs(point.x - pressPoint.x) < threshold.cx && std::abs(point.y - pressPoint.y) < threshold.cy) {
                return 0;
            }
            // Set before the click is cancelled, so that the test below notices if CancelClick led
            // to code that ended the operation.
            mouseState = MS_Dragging;
            // Brings the tool back to idle, which BeginDrag requires. The drag operation prepared
            // at the press is untouched by this and is the one that starts.
            tool->CancelClick();
            if (!(mouseState == MS_Dragging && tool->BeginDrag())) {
                // The press ends in no operation; the same move is a hover now.
                mouseState = MS_Idle;
                pressPoint = NoPoint;
                releaseCapture();
                // May switch to another tool, which is why the next pass looks the tool up again.
                CheckCurrentTool();
                continue;
            }
        }
        // The move that started the drag is also its first step, so the distance covered within
        // the threshold is not lost.
        tool->DragTo(point, flags);
        refreshCursor();
        return 0;
    }
}

LRESULT CBoxPageView::OnLButtonUp(WPARAM wParam, LPARAM lParam)
{
    CBoxEditorTool* tool = GetCurrentTool();
    if (tool == nullptr || !HasPage() || preview) {
        return 0;
    }
    const int flags = keyFlagsOf(wParam);
    KV::CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    ViewToLayoutPoint(point);
    if (mouseState == MS_Dragging) {
        // The operation has to see the point of release, since no separate move message need have
        // arrived for it.
        tool->DragTo(point, flags);
        KV_ASSERT(mouseState == MS_Dragging);
        // Reset before the operation finishes, so code that runs from Finish finds the view idle
        // and cannot cancel the same operation again.
        mouseState = MS_Idle;
        pressPoint = NoPoint;
        tool->FinishDrag();
        // The finished operation may have changed the page so that the tool is no longer enabled.
        CheckCurrentTool();
    } else if (mouseState == MS_ClickPending) {
        mouseState = MS_Idle;
        pressPoint = NoPoint;
        tool->FinishClick();
        CheckCurrentTool();
    } else {
        KV_ASSERT(mouseState == MS_Idle);
    }
    // The state is idle on every path here, so this call deactivates the current tool and gives up
    // the capture taken at the press.
    CancelMouseOperation();
    // Looked up again because CheckCurrentTool may have changed it. The tool then prepares for
    // hovering at the point of release, without waiting for a move.
    if (CBoxEditorTool* now = GetCurrentTool()) {
        now->UpdateOperations(point.x, point.y, flags);
    }
    return 0;
}

LRESULT CBoxPageView::OnContextMenu(WPARAM, LPARAM lParam)
{
    if (mouseState != MS_Idle) {
        return 0;
    }
    SetFocus();
    int x = GET_X_LPARAM(lParam);
    int y = GET_Y_LPARAM(lParam);
    // A context menu asked for by keyboard has -1 for both coordinates. The menu then opens just
    // inside the window: for a corner at (200, 150), at (210, 160).
    if (x == -1 && y == -1) {
        const RECT window = GetWindowRect();
        x = window.left + 10;
        y = window.top + 10;
    }
    ShowContextMenu(x, y);
    return 0;
}

LRESULT CBoxPageView::OnSetCursor(WPARAM, LPARAM lParam)
{
    HCURSOR cursor = nullptr;
    if (LOWORD(lParam) == HitClient && GetCurrentTool() != nullptr) {
        cursor = GetCurrentTool()->GetCursor();
    } else {
        cursor = GetCursor();
    }
    if (cursor != nullptr) {
        ::SetCursor(cursor);
    }
    // TRUE ends the processing of the message, so neither a parent nor the default handling
    // replaces the cursor.
    return TRUE;
}

LRESULT CBoxPageView::OnSysKey(WPARAM wParam, LPARAM)
{
    // Serves both the press and the release of Alt: either changes the flags, so the operations
    // are prepared anew without a mouse move. Returning 0 also keeps a lone Alt from reaching the
    // default handling, which would activate the menu bar.
    if (HasPage() && !preview && wParam == VK_MENU && mouseState == MS_Idle) {
        if (CBoxEditorTool* tool = GetCurrentTool()) {
            const KV::CPoint point = GetCursorPointInLayout();
            tool->UpdateOperations(point.x, point.y, currentKeyFlags());
            POINT cursor{};
            ::GetCursorPos(&cursor);
            ::SetCursorPos(cursor.x, cursor.y);
        }
        return 0;
    }
    return Default();
}

LRESULT CBoxPageView::OnKillFocusMessage(WPARAM wParam, LPARAM)
{
    // The message carries the window that receives the focus, or null when there is none.
    const HWND next = reinterpret_cast<HWND>(wParam);
    arrowsHeld = 0; // their releases go elsewhere now
    // An in-place editor of the view takes the focus without ending the operation.
    if (next == nullptr || !::IsChild(GetSafeHwnd(), next)) {
        CancelMouseOperation();
    }
    return Default();
}

LRESULT CBoxPageView::OnSizeMessage(WPARAM, LPARAM)
{
    OnClientSize();
    if (HasPage()) {
        RecalcZoom();
    }
    return Default();
}

LRESULT CBoxPageView::OnWheel(WPARAM wParam, LPARAM lParam)
{
    // An unused wheel message goes to the default handling, which passes it on to the parent
    // window.
    return OnMouseWheel(wParam, lParam) ? 0 : Default();
}

LRESULT CBoxPageView::OnDestroyMessage(WPARAM, LPARAM)
{
    // The page and its presentations are let go while the window handle is still valid.
    ClearLayout();
    return Default();
}

bool CBoxPageView::PreTranslateMessage(MSG* message)
{
    // While dragging, a pointer beyond the visible area scrolls the page after it.
    if (mouseState == MS_Dragging && GetSafeHwnd() != nullptr && ::GetCapture() == GetSafeHwnd() &&
        message->message == WM_MOUSEMOVE && message->hwnd == GetSafeHwnd()) {
        KV::CPoint point(GET_X_LPARAM(message->lParam), GET_Y_LPARAM(message->lParam));
        ViewToDevicePoint(point);
        // The pointer is passed as an empty rectangle; a zero offset means that no scrolling is
        // needed.
        const KV::CPoint offset = scrollOffsetFor(KV::CRect(point.x, point.y, point.x, point.y));
        if (offset.x != 0 || offset.y != 0) {
            Scroll(offset.x, offset.y, true);
            // After the page has scrolled by the offset, the same page point lies that much
            // further back in the client area: x = 500 with an offset of 20 becomes 480. The
            // message is rewritten before it is dispatched, so OnMouseMove works with the
            // corrected position.
            const int x = GET_X_LPARAM(message->lParam) - offset.x;
            const int y = GET_Y_LPARAM(message->lParam) - offset.y;
            // The casts keep the low 16 bits, from which GET_X_LPARAM restores the sign: -5 is
            // stored as 65531 and read back as -5.
            message->lParam = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
        }
    }
    return WEX::CWindow::PreTranslateMessage(message);
}
