// The main frame: placement, panes, status bar, command routing, dropped
// files, preview mode and state saving.
#include "MainFrame.h"

#include "ContainerView.h"
#include "LayoutTreeView.h"
#include "SettingsShell.h"
#include "VelmoraApp.h"
#include "VelmoraDoc.h"
#include "VelmoraView.h"

#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "wex/App.h"

#include <algorithm>

namespace {

const KV::CMessage MsgTooManyFiles("MSG_KF_TOO_MANY_FILES_DROPPED");

constexpr int FrameResource = 101;
constexpr UINT ID_EDIT_CLEAR = 57632;
constexpr UINT ID_VIEW_TREE_PANE = 40177;
constexpr UINT ID_VIEW_PROPERTIES_PANE = 40417;
constexpr UINT ID_VIEW_STATUS_BAR = 40184;
constexpr UINT ID_VIEW_RULERS = 40129;
constexpr UINT ID_VIEW_GRID = 40127;
constexpr UINT ID_VIEW_SNAP_GRID = 40128;
constexpr UINT ID_VIEW_MARGINS = 40155;
constexpr UINT ID_ZOOM_FIRST = 40019;
constexpr UINT ID_ZOOM_LAST = 40026;
constexpr int ZoomPercents[] = {200, 150, 100, 75, 50};

} // namespace

WEX_BEGIN_MESSAGE_MAP(CMainFrame, WEX::CFrameWindow)
    WEX::OnMessage<&CMainFrame::OnCloseMessage>(WM_CLOSE),
    WEX::OnCommand<&CMainFrame::OnToggleTreePane>(ID_VIEW_TREE_PANE),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateTreePane>(ID_VIEW_TREE_PANE),
    WEX::OnCommand<&CMainFrame::OnTogglePropertiesPane>(ID_VIEW_PROPERTIES_PANE),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdatePropertiesPane>(ID_VIEW_PROPERTIES_PANE),
    WEX::OnCommand<&CMainFrame::OnToggleStatusBar>(ID_VIEW_STATUS_BAR),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateStatusBar>(ID_VIEW_STATUS_BAR),
    WEX::OnCommand<&CMainFrame::OnToggleRulers>(ID_VIEW_RULERS),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateRulers>(ID_VIEW_RULERS),
    WEX::OnCommand<&CMainFrame::OnToggleGridVisible>(ID_VIEW_GRID),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateGridVisible>(ID_VIEW_GRID),
    WEX::OnCommand<&CMainFrame::OnToggleGridSnap>(ID_VIEW_SNAP_GRID),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateGridSnap>(ID_VIEW_SNAP_GRID),
    WEX::OnCommand<&CMainFrame::OnToggleMargins>(ID_VIEW_MARGINS),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateMargins>(ID_VIEW_MARGINS),
    WEX::OnCommandRange<&CMainFrame::OnZoom>(ID_ZOOM_FIRST, ID_ZOOM_LAST),
    WEX::OnUpdateCommandUIRange<&CMainFrame::OnUpdateZoom>(ID_ZOOM_FIRST, ID_ZOOM_LAST),
WEX_END_MESSAGE_MAP()

CMainFrame::CMainFrame() : splitter(std::make_unique<CMainSplitter>()) {}

CMainFrame::~CMainFrame()
{
    if (CVelmoraDoc* document = GetVelmoraDoc()) {
        document->DetachPanes(this);
    }
    if (splitter != nullptr) {
        splitter->DestroyWindow();
        splitter.reset();
    }
    DestroyWindow();
}

// ----- Placement ------------------------------------------------------------------------

RECT CMainFrame::ClampToWorkArea(const RECT& saved, const RECT& workArea, SIZE minTrack, SIZE maxTrack)
{
    int left = std::min(static_cast<int>(saved.left), static_cast<int>(workArea.right - minTrack.cx));
    left = std::max(left, static_cast<int>(workArea.left));
    int top = std::min(static_cast<int>(saved.top), static_cast<int>(workArea.bottom - minTrack.cy));
    top = std::max(top, static_cast<int>(workArea.top));
    const int width = std::max(static_cast<int>(minTrack.cx), std::min(static_cast<int>(saved.right - saved.left), static_cast<int>(maxTrack.cx)));
    const int height = std::max(static_cast<int>(minTrack.cy), std::min(static_cast<int>(saved.bottom - saved.top), static_cast<int>(maxTrack.cy)));
    return RECT{left, top, left + width, top + height};
}

bool CMainFrame::Create()
{
    const CMainFrameSettings& settings = GetShellSettings()->MainFrame;
    const RECT workArea = WEX::GetWorkArea();
    RECT saved = settings.FrameRect;
    if (saved.left >= saved.right || saved.top >= saved.bottom) {
        saved = workArea;
    }
    const SIZE maxTrack{std::max(MinTrackSize.cx, workArea.right - workArea.left),
        std::max(MinTrackSize.cy, workArea.bottom - workArea.top)};
    const RECT rect = ClampToWorkArea(saved, workArea, MinTrackSize, maxTrack);
    if (!CreateFrame(WEX::WexGetAppTitle(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, &rect)) {
        return false;
    }
    UpdateTitle();
    return true;
}

int CMainFrame::OnCreate(CREATESTRUCTW*)
{
    CVelmoraDoc* document = GetVelmoraDoc();
    SetDockHost(GetSafeHwnd());
    KV_ASSERT(splitter->Create(GetSafeHwnd(), document));
    SetWorkAreaWindow(splitter->GetSafeHwnd());
    menuBar = WEX::LoadMenuResource(FrameResource);
    if (menuBar != nullptr) {
        SetMenuBar(menuBar.get());
    }
    LoadAccelerators(FrameResource);
    KV_ASSERT(statusBar.Create(GetSafeHwnd(), 0x5600094B));
    CreateStatusPanes();
    if (GetShellSettings()->MainFrame.ShowStatusBar) {
        AddDockedPane(statusBar.GetSafeHwnd(), WEX::DS_Bottom, 1);
    } else {
        statusBar.ShowWindow(SW_HIDE);
    }
    AddAccelerator(VK_DELETE, FVIRTKEY, ID_EDIT_CLEAR);
    DragAcceptFiles(true);
    if (document != nullptr) {
        document->AttachPanes(this);
    }
    return 0;
}

void CMainFrame::CreateStatusPanes()
{
    statusBar.AddTextPane(0, KV::CUnicodeString(), WEX::SBPS_NORMAL);
    statusBar.SetMinMessageWidth(0);
    for (UINT id : {ID_PANE_ELEMENT_POS, ID_PANE_ELEMENT_SIZE, ID_PANE_ELEMENT_HINT, ID_PANE_ELEMENT_KIND}) {
        statusBar.AddTextPane(id, u" ", WEX::SBPS_NORMAL, 100);
    }
    statusBar.AddTextPane(ID_PANE_VIEW_STATE, u" ", WEX::SBPS_STRETCH);
    statusBar.AddTextPane(ID_PANE_FORM_NAME, u" ", WEX::SBPS_NORMAL, 100);
}

void CMainFrame::SetViewStatePaneStyle()
{
    const int index = statusBar.CommandToIndex(ID_PANE_VIEW_STATE);
    if (index >= 0) {
        statusBar.SetPaneStyle(index, WEX::SBPS_STRETCH | WEX::SBPS_DISABLED);
    }
}

void CMainFrame::SaveWindowState()
{
    if (!IsWindow()) {
        return;
    }
    CMainFrameSettings& settings = GetShellSettings()->MainFrame;
    settings.FrameRect = GetNormalRect();
    // A minimised frame comes back the way it was before.
    settings.ShowCmd = IsZoomed() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    if (splitter != nullptr && splitter->IsWindow()) {
        splitter->SaveState();
    }
}

void CMainFrame::OnDestroyFrame()
{
    // Preview mode hid the panes: what the user had before is what is kept.
    CVelmoraView* view = GetView();
    if (view != nullptr && view->IsPreviewMode()) {
        SetPreviewPanes(true);
    }
    SaveWindowState();
}

// ----- Reaching the view and the document --------------------------------------------------

CVelmoraView* CMainFrame::GetView() const
{
    return splitter == nullptr || !splitter->IsWindow() ? nullptr : splitter->GetLeft().GetView();
}

CVelmoraDoc* CMainFrame::GetDocument() const
{
    CVelmoraView* view = GetView();
    return view == nullptr ? nullptr : view->GetDocument();
}

void CMainFrame::UpdateTitle()
{
    KV::CUnicodeString title = WEX::WexGetAppTitle();
    CVelmoraDoc* document = GetVelmoraDoc();
    if (document != nullptr && document->IsFormOpen()) {
        title = document->GetTitle() + u" - " + title;
        if (document->IsModified()) {
            title += u" *";
        }
    }
    if (IsWindow()) {
        SetWindowTextW(title);
    }
}

// ----- Panes ----------------------------------------------------------------------------

void CMainFrame::ShowResultsPane(bool show)
{
    splitter->ShowResultsPane(show);
}

bool CMainFrame::IsResultsPaneShown() const
{
    return splitter->IsResultsPaneShown();
}

void CMainFrame::SetCheckResults(const KV::CArray<KV::CUnicodeString>& results)
{
    splitter->GetLeft().SetCheckResults(results);
}

void CMainFrame::ClearCheckResults()
{
    splitter->GetLeft().SetCheckResults(KV::CArray<KV::CUnicodeString>());
}

void CMainFrame::UpdatePropertiesPane(CFormatContext* context)
{
    splitter->GetRight().SetFormatContext(context);
}

void CMainFrame::UpdatePropertiesPane()
{
    CVelmoraView* view = GetView();
    UpdatePropertiesPane(view == nullptr ? nullptr : view->GetFormatContext());
}

void CMainFrame::ActivateViewPane()
{
    splitter->ActivateViewPane();
}

void CMainFrame::SetPreviewPanes(bool normal)
{
    if (!normal) {
        treeBeforePreview = splitter->IsTreePaneShown();
        propertiesBeforePreview = splitter->IsPropertiesPaneShown();
        resultsBeforePreview = splitter->IsResultsPaneShown();
        splitter->ShowTreePane(false);
        splitter->ShowPropertiesPane(false);
        splitter->ShowResultsPane(false);
    } else {
        splitter->ShowTreePane(treeBeforePreview);
        splitter->ShowPropertiesPane(propertiesBeforePreview);
        splitter->ShowResultsPane(resultsBeforePreview);
    }
}

void CMainFrame::SetPreviewBars(bool normal)
{
    SetMenuBar(normal ? menuBar.get() : nullptr);
}

// ----- Closing, dropping, logout ----------------------------------------------------------

void CMainFrame::OnClose()
{
    CVelmoraView* view = GetView();
    if (view != nullptr && view->IsPreviewMode()) {
        // Closing in preview leaves preview; the frame stays.
        view->SetPreviewMode(false);
        SetPreviewPanes(true);
        SetPreviewBars(true);
        view->Invalidate(true);
        return;
    }
    CVelmoraApp* app = GetVelmoraApp();
    IShellDocument* document = app == nullptr ? nullptr : app->GetDocument();
    if (document != nullptr && document->IsFormOpen() && !document->SaveModified()) {
        return;
    }
    DestroyWindow();
}

LRESULT CMainFrame::OnCloseMessage(WPARAM, LPARAM)
{
    OnClose();
    return 0;
}

bool CMainFrame::QueryEndSession()
{
    if (!IsWindowEnabled()) {
        // A modal dialog is open: the user answers it first.
        return false;
    }
    CVelmoraApp* app = GetVelmoraApp();
    IShellDocument* document = app == nullptr ? nullptr : app->GetDocument();
    return document == nullptr || !document->IsFormOpen() || document->SaveModified();
}

bool CMainFrame::DropFiles(const KV::CArray<KV::CUnicodeString>& paths)
{
    ShowWindow(SW_SHOW);
    if (paths.Size() > 1) {
        ShowMessageBox(MsgTooManyFiles, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (paths.Size() == 0) {
        return false;
    }
    CVelmoraApp* app = GetVelmoraApp();
    if (app == nullptr) {
        return false;
    }
    bool failed = false;
    app->OpenDocumentFile(GetSafeHwnd(), paths[0], failed);
    return true;
}

// ----- Routing and idle -------------------------------------------------------------------

bool CMainFrame::OnCmdMsg(UINT id, UINT code, void* extra, const WEX::CMessageMapEntry** found)
{
    if (CVelmoraView* view = GetView(); view != nullptr && view->OnCmdMsg(id, code, extra, found)) {
        return true;
    }
    if (WEX::CFrameWindow::OnCmdMsg(id, code, extra, found)) {
        return true;
    }
    WEX::CWinApp* app = WEX::GetApp();
    return app != nullptr && app->OnCmdMsg(id, code, extra, found);
}

void CMainFrame::OnIdleUpdate()
{
    WEX::CFrameWindow::OnIdleUpdate();
    if (statusBar.IsWindow() && statusBar.IsWindowVisible()) {
        statusBar.UpdatePanes(*this);
    }
}

// ----- Commands -------------------------------------------------------------------------

void CMainFrame::OnToggleTreePane()
{
    CVelmoraView* view = GetView();
    if (view == nullptr || !view->IsPreviewMode()) {
        splitter->ShowTreePane(!splitter->IsTreePaneShown());
    }
}

void CMainFrame::OnUpdateTreePane(WEX::CCmdUI* ui)
{
    ui->SetCheck(splitter->IsTreePaneShown() ? 1 : 0);
}

void CMainFrame::OnTogglePropertiesPane()
{
    CVelmoraView* view = GetView();
    if (view == nullptr || !view->IsPreviewMode()) {
        splitter->ShowPropertiesPane(!splitter->IsPropertiesPaneShown());
    }
}

void CMainFrame::OnUpdatePropertiesPane(WEX::CCmdUI* ui)
{
    ui->SetCheck(splitter->IsPropertiesPaneShown() ? 1 : 0);
}

void CMainFrame::OnToggleStatusBar()
{
    bool& shown = GetShellSettings()->MainFrame.ShowStatusBar;
    shown = !shown;
    if (shown) {
        AddDockedPane(statusBar.GetSafeHwnd(), WEX::DS_Bottom, 16);
    } else {
        statusBar.ShowWindow(SW_HIDE);
        RemoveDockedPane(statusBar.GetSafeHwnd());
    }
}

void CMainFrame::OnUpdateStatusBar(WEX::CCmdUI* ui)
{
    ui->SetCheck(GetShellSettings()->MainFrame.ShowStatusBar ? 1 : 0);
}

void CMainFrame::OnToggleRulers()
{
    bool& shown = GetShellSettings()->Rulers.HasRulers;
    shown = !shown;
    if (CVelmoraView* view = GetView(); view != nullptr && view->GetContainer() != nullptr) {
        view->GetContainer()->ShowRulers(shown && view->HasPage());
    }
}

void CMainFrame::OnUpdateRulers(WEX::CCmdUI* ui)
{
    CVelmoraView* view = GetView();
    const bool hasPage = view != nullptr && view->HasPage();
    ui->Enable(hasPage && !view->IsInPlaceEditing());
    ui->SetCheck(hasPage && GetShellSettings()->Rulers.HasRulers ? 1 : 0);
}

void CMainFrame::OnToggleGridVisible()
{
    bool& visible = GetShellSettings()->Grid.IsGridVisible;
    visible = !visible;
    if (CVelmoraView* view = GetView()) {
        view->Invalidate(true);
    }
}

void CMainFrame::OnUpdateGridVisible(WEX::CCmdUI* ui)
{
    CVelmoraView* view = GetView();
    const bool hasPage = view != nullptr && view->HasPage();
    ui->Enable(hasPage && !view->IsInPlaceEditing());
    ui->SetCheck(hasPage && GetShellSettings()->Grid.IsGridVisible ? 1 : 0);
}

void CMainFrame::OnToggleGridSnap()
{
    bool& snap = GetShellSettings()->Grid.HasGrid;
    snap = !snap;
}

void CMainFrame::OnUpdateGridSnap(WEX::CCmdUI* ui)
{
    CVelmoraView* view = GetView();
    const bool hasPage = view != nullptr && view->HasPage();
    ui->Enable(hasPage && !view->IsInPlaceEditing());
    ui->SetCheck(hasPage && GetShellSettings()->Grid.HasGrid ? 1 : 0);
}

void CMainFrame::OnToggleMargins()
{
    bool& visible = GetShellSettings()->AreMarginsVisible;
    visible = !visible;
    if (CVelmoraView* view = GetView()) {
        view->Invalidate(true);
    }
}

void CMainFrame::OnUpdateMargins(WEX::CCmdUI* ui)
{
    CVelmoraView* view = GetView();
    const bool hasPage = view != nullptr && view->HasPage();
    ui->Enable(hasPage);
    ui->SetCheck(hasPage && GetShellSettings()->AreMarginsVisible ? 1 : 0);
}

void CMainFrame::OnZoom(UINT id)
{
    CVelmoraView* view = GetView();
    if (view == nullptr || !view->HasPage()) {
        return;
    }
    const int index = static_cast<int>(id - ID_ZOOM_FIRST);
    if (index < 5) {
        view->SetZoomMode(CBoxPageView::CZoomModeValue{CBoxPageView::ZM_Percent, ZoomPercents[index]});
    } else {
        view->SetZoomMode(CBoxPageView::CZoomModeValue{index - 4, 0});
    }
    view->Invalidate(true);
    if (CContainerView* container = view->GetContainer()) {
        container->RecalcLayout();
    }
}

void CMainFrame::OnUpdateZoom(WEX::CCmdUI* ui)
{
    CVelmoraView* view = GetView();
    const bool hasPage = view != nullptr && view->HasPage();
    ui->Enable(hasPage);
    if (!hasPage) {
        ui->SetRadio(false);
        return;
    }
    const int index = static_cast<int>(ui->GetId() - ID_ZOOM_FIRST);
    if (index < 5) {
        ui->SetRadio(view->GetZoomMode() == CBoxPageView::ZM_Percent
            && view->GetViewZoom() == view->GetBaseScale() * KV::rational(ZoomPercents[index], 100));
    } else {
        ui->SetRadio(view->GetZoomMode() == index - 4);
    }
}

// ----- Layout tree ------------------------------------------------------------------------

void CMainFrame::SetLayoutTreeDocument(CVelmoraDoc* document)
{
    CLayoutTreeView* tree = splitter != nullptr ? splitter->GetRight().GetLayoutTree() : nullptr;
    // A tree that shows the document follows its model through the node
    // notifications; refilling it here, inside one of them, would lose it.
    if (tree != nullptr && tree->GetDocument() == document) {
        treeDocument = document;
        return;
    }
    if (tree != nullptr && tree->GetDocument() != nullptr) {
        tree->GetDocument()->GetForm().GetDocumentModel()->Unadvise(tree);
        tree->Clear();
    }
    treeDocument = document;
    if (tree != nullptr && document != nullptr && document->GetForm().GetDocumentModel() != nullptr) {
        tree->SetDocument(document);
        document->GetForm().GetDocumentModel()->Advise(tree, 0);
    }
}
