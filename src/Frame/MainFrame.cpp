// The main frame: placement, panes, status bar, command routing, dropped
// files, preview mode and state saving.
#include "MainFrame.h"

#include "ContainerView.h"
#include "LayoutTreeView.h"
#include "PropertiesWindow.h"
#include "RegisteredMessages.h"
#include "SettingsShell.h"
#include "StandardToolbar.h"
#include "VelmoraApp.h"
#include "VelmoraDoc.h"
#include "VelmoraView.h"

#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "wex/App.h"

#include <QMenu>

#include <algorithm>
#include <iterator>

namespace {

// Runs the top-level window around the form designer: it builds the bars, the splitter with its
// panes and the status bar, then passes commands between the view, itself and the application.
// Creation goes from Create to OnCreate, which makes the child windows in a fixed order and
// attaches to the document last; teardown reverses this. Most command handlers come in pairs, one
// that acts and one that sets the enabled and checked state from the same conditions. The shell
// settings are the shared state: the toggles flip them in place, and placement and bar layouts are
// written back when the frame is destroyed. Preview mode cuts across all of it, since panes and
// bars are hidden for its duration and must be restored before anything is saved.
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
// Indexed by the command's distance from ID_ZOOM_FIRST: 40019 gives 200 and 40023 gives 50. The
// remaining ids up to ID_ZOOM_LAST are zoom modes without a percentage. OnZoom and OnUpdateZoom
// both test for an index below 5, so the length of this table and those tests must change
// together.
constexpr int ZoomPercents[] = {200, 150, 100, 75, 50};
constexpr UINT ID_ZOOM_IN = 40027;
constexpr UINT ID_ZOOM_OUT = 40028;
constexpr UINT ID_PREVIEW = 40181;
constexpr UINT ID_PREVIEW_CLOSE = 40387;
constexpr UINT ID_TOOLBAR_STANDARD = 40015;
constexpr UINT ID_TOOLBAR_ARRANGE = 40148;
constexpr UINT ID_TOOLBAR_TOOLS = 40149;
constexpr UINT ID_TOOLBAR_FORMAT = 40073;
constexpr UINT ID_TOOLBAR_LARGE = 40153;
constexpr int ToolbarMenuResource = 131;
constexpr UINT ID_VIEW_ALIGN_RULERS = 40442;
constexpr UINT ID_AUTO_SNAP_RULERS = 40227;
constexpr UINT ID_DELETE_ALIGN_RULERS = 40444;
constexpr int KindAlignRuler = 13;
// The toolbars' boxes: their changes arrive as registered messages.
constexpr UINT ID_ZOOM_BOX = 40060;
constexpr UINT ID_FONT_NAME_BOX = 40064;
constexpr UINT ID_FONT_SIZE_BOX = 40065;
// Commands of the application the frame only disables.
constexpr UINT ID_START_WINDOW_CMD = 40157;
constexpr UINT ID_FILE_OPEN_CMD = 40178;
constexpr UINT ID_NEW_FORM_CMD = 40151;
constexpr UINT ID_OPTIONS_CMD = 40007;
constexpr UINT ID_SAVE_AS_CMD = 40113;
constexpr UINT ID_SAVE_CMD = 40179;
constexpr UINT ID_PUBLISH_CMD = 40159;
constexpr UINT ID_CHECK_FORM_CMD = 40163;
constexpr UINT ID_EDIT_PUBLISHED_CMD = 40160;

// The submenu, at any depth, that holds the command; null when none does.
WEX::CMenuWindow* menuHolding(WEX::CMenuWindow& menu, UINT id)
{
    // The menu's own items are looked at before any submenu, and the search then goes depth first,
    // so the menu returned is the one that directly contains the item and not one of its parents.
    if (menu.FindMenuItemIndex(id) >= 0) {
        return &menu;
    }
    for (int i = 0; i < menu.GetItemCount(); ++i) {
        // Plain items have no submenu and are passed over; they were already covered by the index
        // search above.
        if (WEX::CMenuWindow* submenu = menu.Item(i).GetSubmenu()) {
            if (WEX::CMenuWindow* found = menuHolding(*submenu, id)) {
                return found;
            }
        }
    }
    return nullptr;
}
constexpr UINT ID_EXPORT_PDF = 40430;
constexpr UINT ID_EXPORT_AI = 40448;
constexpr UINT ID_EXPORT_XVM = 40139;
constexpr UINT ID_DISTRIBUTE = 40434;
constexpr UINT ID_EXPORT_INFOPATH = 40431;
constexpr UINT ID_PRINT_FROM_DATABASE = 40401;
constexpr UINT ID_IMPORT_PDF = 40441;

} // namespace

// Handlers that serve several commands are entered as ranges, even for a single id, because the
// range form hands the id to the handler. For the application's commands, such as saving and
// publishing, only an update entry stands here: the frame decides whether they are enabled, while
// the command itself finds no entry and travels on in OnCmdMsg.
WEX_BEGIN_MESSAGE_MAP(CMainFrame, WEX::CFrameWindow)
    WEX::OnMessage<&CMainFrame::OnCloseMessage>(WM_CLOSE),
    WEX::OnMessage<&CMainFrame::OnShowWindowMessage>(WM_SHOWWINDOW),
    WEX::OnMessage<&CMainFrame::OnSetFocusMessage>(WM_SETFOCUS),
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
    WEX::OnCommandRange<&CMainFrame::OnZoomStep>(ID_ZOOM_IN, ID_ZOOM_OUT),
    WEX::OnUpdateCommandUIRange<&CMainFrame::OnUpdateZoomStep>(ID_ZOOM_IN, ID_ZOOM_OUT),
    WEX::OnCommandRange<&CMainFrame::OnPreview>(ID_PREVIEW, ID_PREVIEW),
    WEX::OnUpdateCommandUIRange<&CMainFrame::OnUpdatePreview>(ID_PREVIEW, ID_PREVIEW),
    WEX::OnCommandRange<&CMainFrame::OnPreview>(ID_PREVIEW_CLOSE, ID_PREVIEW_CLOSE),
    WEX::OnUpdateCommandUIRange<&CMainFrame::OnUpdatePreview>(ID_PREVIEW_CLOSE, ID_PREVIEW_CLOSE),
    WEX::OnRegisteredMessage<&CMainFrame::OnForwardToView>(WM_GETSCALELIST),
    WEX::OnRegisteredMessage<&CMainFrame::OnForwardToView>(WM_SCALECHANGED),
    WEX::OnRegisteredMessage<&CMainFrame::OnForwardToView>(ZENT_WM_CHANGEFONTNAME),
    WEX::OnRegisteredMessage<&CMainFrame::OnForwardToView>(ZENT_WM_CHANGEFONTSIZE),
    WEX::OnRegisteredMessage<&CMainFrame::OnForwardToView>(ZENT_WM_QUERYTARGET),
    WEX::OnCommandRange<&CMainFrame::OnToggleToolbarGroup>(ID_TOOLBAR_STANDARD, ID_TOOLBAR_STANDARD),
    WEX::OnCommandRange<&CMainFrame::OnToggleToolbarGroup>(ID_TOOLBAR_ARRANGE, ID_TOOLBAR_TOOLS),
    WEX::OnCommandRange<&CMainFrame::OnToggleToolbarGroup>(ID_TOOLBAR_FORMAT, ID_TOOLBAR_FORMAT),
    WEX::OnUpdateCommandUIRange<&CMainFrame::OnUpdateToolbarGroup>(ID_TOOLBAR_STANDARD, ID_TOOLBAR_STANDARD),
    WEX::OnUpdateCommandUIRange<&CMainFrame::OnUpdateToolbarGroup>(ID_TOOLBAR_ARRANGE, ID_TOOLBAR_TOOLS),
    WEX::OnUpdateCommandUIRange<&CMainFrame::OnUpdateToolbarGroup>(ID_TOOLBAR_FORMAT, ID_TOOLBAR_FORMAT),
    WEX::OnCommand<&CMainFrame::OnToggleLargeButtons>(ID_TOOLBAR_LARGE),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateLargeButtons>(ID_TOOLBAR_LARGE),
    WEX::OnCommand<&CMainFrame::ExportPdf>(ID_EXPORT_PDF),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateFormExport>(ID_EXPORT_PDF),
    WEX::OnCommand<&CMainFrame::ExportAi>(ID_EXPORT_AI),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateFormExport>(ID_EXPORT_AI),
    WEX::OnCommand<&CMainFrame::ExportXvm>(ID_EXPORT_XVM),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateXvmExport>(ID_EXPORT_XVM),
    WEX::OnCommand<&CMainFrame::DistributeForm>(ID_DISTRIBUTE),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateDistribute>(ID_DISTRIBUTE),
    WEX::OnCommand<&CMainFrame::ExportInfoPath>(ID_EXPORT_INFOPATH),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateFormExport>(ID_EXPORT_INFOPATH),
    WEX::OnCommand<&CMainFrame::ImportPdf>(ID_IMPORT_PDF),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateImportPdf>(ID_IMPORT_PDF),
    WEX::OnMessage<&CMainFrame::OnContextMenuMessage>(WM_CONTEXTMENU),
    WEX::OnCommand<&CMainFrame::OnToggleAlignRulers>(ID_VIEW_ALIGN_RULERS),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateAlignRulers>(ID_VIEW_ALIGN_RULERS),
    WEX::OnCommand<&CMainFrame::OnToggleAutoSnapRulers>(ID_AUTO_SNAP_RULERS),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateAutoSnapRulers>(ID_AUTO_SNAP_RULERS),
    WEX::OnCommand<&CMainFrame::OnDeleteAlignRulers>(ID_DELETE_ALIGN_RULERS),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateAutoSnapRulers>(ID_DELETE_ALIGN_RULERS),
    WEX::OnCommandRange<&CMainFrame::OnToolbarBox>(ID_ZOOM_BOX, ID_ZOOM_BOX),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateZoomBox>(ID_ZOOM_BOX),
    WEX::OnCommandRange<&CMainFrame::OnToolbarBox>(ID_FONT_NAME_BOX, ID_FONT_SIZE_BOX),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateApplicationCommand>(ID_START_WINDOW_CMD),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateApplicationCommand>(ID_FILE_OPEN_CMD),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateApplicationCommand>(ID_NEW_FORM_CMD),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateApplicationCommand>(ID_OPTIONS_CMD),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateSaveAs>(ID_SAVE_AS_CMD),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateSave>(ID_SAVE_CMD),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateUnpublishedCommand>(ID_PUBLISH_CMD),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateUnpublishedCommand>(ID_CHECK_FORM_CMD),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateEditPublished>(ID_EDIT_PUBLISHED_CMD),
    WEX::OnCommand<&CMainFrame::OnFormProperties>(ID_FORM_PROPERTIES),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdateFormProperties>(ID_FORM_PROPERTIES),
    WEX::OnCommand<&CMainFrame::OnPrintWithDialog>(ID_FILE_PRINT),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdatePrint>(ID_FILE_PRINT),
    WEX::OnCommand<&CMainFrame::OnPrintDirect>(ID_FILE_PRINT_DIRECT),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdatePrint>(ID_FILE_PRINT_DIRECT),
    WEX::OnCommand<&CMainFrame::OnPrintFromFrame>(ID_FILE_PRINT_FROM_FRAME),
    WEX::OnCommand<&CMainFrame::PrintFromDatabase>(ID_PRINT_FROM_DATABASE),
    WEX::OnUpdateCommandUI<&CMainFrame::OnUpdatePrintFromDatabase>(ID_PRINT_FROM_DATABASE),
    WEX::OnRegisteredMessage<&CMainFrame::OnPrintDatabaseDirect>(WM_PrintDatabaseDirect),
WEX_END_MESSAGE_MAP()

CMainFrame::CMainFrame()
    : mainBars(std::make_unique<CMainReBars>()), toolBars(std::make_unique<CMainReBars>()),
      splitter(std::make_unique<CMainSplitter>())
{
}

// Members are taken down by hand because the windows stand on each other; leaving it to the order
// of the member declarations would not guarantee this sequence.
CMainFrame::~CMainFrame()
{
    // Pairs with AttachPanes in OnCreate. It comes first, so that the document no longer holds
    // this frame while its panes are being destroyed.
    if (CVelmoraDoc* document = GetVelmoraDoc()) {
        document->DetachPanes(this);
    }
    // The tools toolbars stand on the container view's rebar: they go before it.
    toolBars.reset();
    // The splitter may be null after a start that failed, hence the test. Its window goes before
    // the object that wraps it.
    if (splitter != nullptr) {
        splitter->DestroyWindow();
        splitter.reset();
    }
    mainBars.reset();
    DestroyWindow();
}

// ----- Placement ------------------------------------------------------------------------

RECT CMainFrame::ClampToWorkArea(const RECT& saved, const RECT& workArea, SIZE minTrack, SIZE maxTrack)
{
    // The left edge is held far enough from the right side for a frame of minimum width to fit.
    // With a work area from 0 to 1920 and a minimum width of 400, a saved left of 1800 becomes
    // 1520.
    int left = std::min(static_cast<int>(saved.left), static_cast<int>(workArea.right - minTrack.cx));
    // The left limit is applied last so that it wins: in a work area narrower than the minimum,
    // the frame starts at the area's left edge and runs over on the right instead of starting
    // outside it.
    left = std::max(left, static_cast<int>(workArea.left));
    int top = std::min(static_cast<int>(saved.top), static_cast<int>(workArea.bottom - minTrack.cy));
    top = std::max(top, static_cast<int>(workArea.top));
    // The size is limited on its own, without regard to the position found above. Again the
    // minimum wins over the maximum, so a saved width of 100 with a minimum of 400 gives 400.
    const int width = std::max(static_cast<int>(minTrack.cx), std::min(static_cast<int>(saved.right - saved.left), static_cast<int>(maxTrack.cx)));
    const int height = std::max(static_cast<int>(minTrack.cy), std::min(static_cast<int>(saved.bottom - saved.top), static_cast<int>(maxTrack.cy)));
    // The right and bottom edges are rebuilt from the limited position and size; those of the
    // saved rectangle count only through its width and height.
    return RECT{left, top, left + width, top + height};
}

bool CMainFrame::Create()
{
    const CMainFrameSettings& settings = GetShellSettings()->MainFrame;
    const RECT workArea = WEX::GetWorkArea();
    RECT saved = settings.FrameRect;
    // An empty or inverted rectangle, such as one with all edges at zero, holds no usable
    // placement, so the frame takes the whole work area.
    if (saved.left >= saved.right || saved.top >= saved.bottom) {
        saved = workArea;
    }
    // The upper limit is never below the minimum, even on a very small screen, so the two limits
    // handed to ClampToWorkArea cannot contradict each other.
    const SIZE maxTrack{std::max(MinTrackSize.cx, workArea.right - workArea.left),
        std::max(MinTrackSize.cy, workArea.bottom - workArea.top)};
    const RECT rect = ClampToWorkArea(saved, workArea, MinTrackSize, maxTrack);
    if (!CreateFrame(WEX::WexGetAppTitle(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, &rect)) {
        return false;
    }
    // UpdateTitle sets the text only when the window exists, so it has to follow CreateFrame. A
    // form that is already open then shows in the title at once.
    UpdateTitle();
    return true;
}

// Builds everything inside the frame. Later steps rely on earlier ones: the tools toolbars need
// the container's rebar, which comes with the splitter, the layouts need their bars, and the
// document is attached only when all panes exist.
int CMainFrame::OnCreate(CREATESTRUCTW*)
{
    CVelmoraDoc* document = GetVelmoraDoc();
    SetDockHost(GetSafeHwnd());
    KV_ASSERT(splitter->Create(GetSafeHwnd(), document));
    // The splitter fills whatever room the docked panes leave, so bars docked or removed later
    // resize it without further code here.
    SetWorkAreaWindow(splitter->GetSafeHwnd());
    CShellSettings& shell = *GetShellSettings();
    // The size first: only the bars of the shown size are made.
    mainBars->SetLarge(shell.MainFrame.LargeToolButtons);
    mainBars->CreateTopBars(*this);
    AddDockedPane(mainBars->GetRebar()->GetSafeHwnd(), WEX::DS_Top, 9);
    // The tools toolbars sit inside the left part of the splitter, on the container view's own
    // rebar, and not among the frame's docked panes. Without that rebar the whole set is left
    // unmade and its group count has to be checked before use.
    if (WEX::CReBar* tools = splitter->GetLeft().GetContainer().GetReBar()) {
        toolBars->SetLarge(shell.MainFrame.LargeToolButtons);
        toolBars->CreateToolsBars(tools, *this);
        // The menu belongs to the main set while these pictures belong to the tools set, so they
        // are handed across. This has to follow CreateToolsBars, which supplies the group being
        // read.
        mainBars->MapImagesToMenu(toolBars->GetGroup(0).MakeVariant(0));
        toolBars->RestoreLayout(shell.MainFrame.ToolsRebarLayout);
    }
    mainBars->RestoreLayout(shell.MainFrame.MainRebarLayout);
    // The recent files are put into their menu each time it opens.
    if (WEX::CMenuWindow* menuBar = mainBars->GetMenuBar()) {
        // The menu is found by the first recent-file id and not by its position, so moving it
        // within the menu bar does not break the connection.
        if (WEX::CMenuWindow* recent = menuHolding(*menuBar, ID_RECENT_FILE_FIRST)) {
            // The menu itself is the context object of the connection, so Qt drops the connection
            // when the menu is destroyed and the captured pointer is not used after that.
            QObject::connect(recent->GetQMenu(), &QMenu::aboutToShow, recent->GetQMenu(),
                [this, recent] { FillRecentFileMenu(*recent); });
        }
    }
    // The toolbars now take up room on the container's rebar, so the container has to lay out its
    // children again.
    splitter->GetLeft().GetContainer().RecalcLayout();
    LoadAccelerators(FrameResource);
    KV_ASSERT(statusBar.Create(GetSafeHwnd(), 0x5600094B));
    CreateStatusPanes();
    // The status bar is created in either case and only docked when it is wanted.
    // OnToggleStatusBar can therefore show it later without building the panes again.
    if (GetShellSettings()->MainFrame.ShowStatusBar) {
        AddDockedPane(statusBar.GetSafeHwnd(), WEX::DS_Bottom, 1);
    } else {
        statusBar.ShowWindow(SW_HIDE);
    }
    // The Delete key without modifiers sends the clear command, in addition to the accelerators
    // loaded from the frame's resource.
    AddAccelerator(VK_DELETE, FVIRTKEY, ID_EDIT_CLEAR);
    DragAcceptFiles(true);
    // Attached last, because from here on the document may call into the panes and the status bar,
    // which must all exist by then.
    if (document != nullptr) {
        document->AttachPanes(this);
    }
    return 0;
}

void CMainFrame::CreateStatusPanes()
{
    // The first pane, with id 0, is the one for messages. Its minimum width is set to zero below
    // so that it does not hold room while it is empty.
    statusBar.AddTextPane(0, KV::CUnicodeString(), WEX::SBPS_NORMAL);
    statusBar.SetMinMessageWidth(0);
    // These panes start with a blank and get their real text from the command update that
    // OnIdleUpdate runs, by their ids.
    for (UINT id : {ID_PANE_ELEMENT_POS, ID_PANE_ELEMENT_SIZE, ID_PANE_ELEMENT_HINT, ID_PANE_ELEMENT_KIND}) {
        statusBar.AddTextPane(id, u" ", WEX::SBPS_NORMAL, 100);
    }
    // The stretching pane takes the width the fixed ones leave over, which keeps the form name at
    // the right end of the bar.
    statusBar.AddTextPane(ID_PANE_VIEW_STATE, u" ", WEX::SBPS_STRETCH);
    statusBar.AddTextPane(ID_PANE_FORM_NAME, u" ", WEX::SBPS_NORMAL, 100);
}

void CMainFrame::SetViewStatePaneStyle()
{
    // Looked up by id, since the position depends on the order in CreateStatusPanes. A negative
    // index means the pane is not there and nothing is changed.
    const int index = statusBar.CommandToIndex(ID_PANE_VIEW_STATE);
    if (index >= 0) {
        statusBar.SetPaneStyle(index, WEX::SBPS_STRETCH | WEX::SBPS_DISABLED);
    }
}

void CMainFrame::SaveWindowState()
{
    // A run that never showed the frame (printing from the command line)
    // has nothing of the user's to keep: its hidden frame's placement would
    // replace the one the next start should find.
    if (!IsWindow() || !shownOnce) {
        return;
    }
    // Writes into the shared settings object in memory. OnDestroyFrame leaves preview before
    // calling this, so the panes and bars are back in their normal state when they are read.
    CMainFrameSettings& settings = GetShellSettings()->MainFrame;
    // The normal rectangle is the one the frame has when neither maximised nor minimised. Storing
    // the current one would make a maximised frame lose the size it returns to.
    settings.FrameRect = GetNormalRect();
    // A minimised frame comes back the way it was before.
    settings.ShowCmd = IsZoomed() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    // The layout is taken only in the normal mode. In preview the rebar holds a different
    // arrangement, which would otherwise replace the user's own.
    if (mainBars != nullptr && mainBars->GetRebar() != nullptr && mainBars->GetMode() == CMainReBars::MD_Normal) {
        settings.MainRebarLayout = mainBars->SaveLayout();
    }
    // The tools set can exist without a rebar, when the container had none to offer in OnCreate.
    // The stored layout then stays as it was.
    if (toolBars != nullptr && toolBars->GetRebar() != nullptr && toolBars->GetMode() == CMainReBars::MD_Normal) {
        settings.ToolsRebarLayout = toolBars->SaveLayout();
    }
    if (splitter != nullptr && splitter->IsWindow()) {
        splitter->SaveState();
    }
}

void CMainFrame::OnDestroyFrame()
{
    // Preview mode hid the panes and bars and fitted the page: what the user
    // had before, zoom included, is what is kept.
    CVelmoraView* view = GetView();
    if (view != nullptr && view->IsPreviewMode()) {
        // With an open form the view's own toggle undoes everything, the zoom included. Without
        // one there is no page to toggle, so only the panes and bars are put back directly.
        if (view->GetDocument() != nullptr && view->GetDocument()->IsFormOpen()) {
            view->TogglePreview();
        } else {
            SetPreviewPanes(true);
            SetPreviewBars(true);
        }
    }
    // This must stay after the preview has been undone; saved earlier, the hidden panes would be
    // kept as the user's choice.
    SaveWindowState();
}

// ----- Reaching the view and the document --------------------------------------------------

CVelmoraView* CMainFrame::GetView() const
{
    // Null before the splitter has its window and again once that window is gone. Handlers can run
    // at such times, which is why nearly every caller tests the result.
    return splitter == nullptr || !splitter->IsWindow() ? nullptr : splitter->GetLeft().GetView();
}

CVelmoraDoc* CMainFrame::GetDocument() const
{
    // This is the document the view shows, reached through the splitter. Code that must work
    // without a view asks GetVelmoraDoc instead.
    CVelmoraView* view = GetView();
    return view == nullptr ? nullptr : view->GetDocument();
}

void CMainFrame::UpdateTitle()
{
    // The application's name alone when no form is open. For a changed form titled Order in an
    // application called Designer, the result is "Order - Designer *": the star goes at the very
    // end, after the name.
    KV::CUnicodeString title = WEX::WexGetAppTitle();
    CVelmoraDoc* document = GetVelmoraDoc();
    if (document != nullptr && document->IsFormOpen()) {
        title = document->GetTitle() + u" - " + title;
        if (document->IsModified()) {
            title += u" *";
        }
    }
    // The title may be asked for before the frame is created or after it is destroyed; then there
    // is no window to take it.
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

void CMainFrame::SetCheckResults(const KV::CArray<CFormCheckResult>& results)
{
    splitter->GetLeft().SetCheckResults(results);
}

void CMainFrame::ClearCheckResults()
{
    splitter->GetLeft().ClearCheckResults();
}

void CMainFrame::OnCheckedPageRemoved(int pageIndex)
{
    splitter->GetLeft().OnCheckedPageRemoved(pageIndex);
}

void CMainFrame::UpdatePropertiesPane(CFormatContext* context)
{
    CRightSplitter& right = splitter->GetRight();
    // The context is handed over even when the right side has no window yet, so it is already in
    // place when that window comes.
    right.SetFormatContext(context);
    if (!right.IsWindow()) {
        return;
    }
    // Rebuilding the properties window would lose the page the user had open, so it is remembered
    // here and activated again at the end. Both calls must enclose the rebuilding.
    right.RememberPropertiesPage();
    CVelmoraView* view = GetView();
    ILayout* layout = view != nullptr && view->HasPage() ? view->GetLayout() : nullptr;
    CPropertiesWindow* window = right.GetPropertiesWindow();
    const ILayout* shown = window == nullptr ? nullptr : window->GetLayout();
    // A new window is needed when the layout changed or when its lock no longer matches the
    // window's read-only state. The window pointer can be used in the second test without a check:
    // it is reached only when the layout is not null and equals the shown one, and that implies a
    // window.
    if (layout != shown || (layout != nullptr && layout->IsLocked() != window->IsReadOnly())) {
        // A locked layout gets a read-only window. A null layout is passed on as well, for a view
        // without a page.
        right.RecreatePropertiesWindow(layout, layout != nullptr && layout->IsLocked(), context);
        // The handler belongs to the window that was replaced, so each new window needs it set
        // again; otherwise edits in the pane would no longer reach the view.
        if (CPropertiesWindow* made = right.GetPropertiesWindow()) {
            made->SetApplyHandler([this](CFormatContext* changedContext, const CFormatMask& changed) {
                ApplyPropertiesContext(changedContext, changed);
            });
        }
    } else if (window != nullptr) {
        // For the same layout in the same state a new context is enough, and the window with its
        // controls stays.
        window->SetFormatContext(context);
    }
    right.ActivateRememberedPage();
}

void CMainFrame::ApplyPropertiesContext(CFormatContext* context, const CFormatMask& changed)
{
    // The view writes the changed attributes into the selected blocks in one
    // undo step, and changes nothing on a published page or in preview.
    if (CVelmoraView* view = GetView(); view != nullptr) {
        view->ApplyFormatContext(context, changed);
    }
}

void CMainFrame::UpdatePropertiesPane()
{
    // Refreshes the pane from the view's current context, for callers that have none at hand.
    // Without a view the pane is given a null context.
    CVelmoraView* view = GetView();
    UpdatePropertiesPane(view == nullptr ? nullptr : view->GetFormatContext());
}

void CMainFrame::ActivateViewPane()
{
    splitter->ActivateViewPane();
}

// Called with false on entering preview and with true on leaving it. The calls must alternate: a
// second call with false would record the already hidden panes, and leaving preview would then
// keep them hidden.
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
        // Each pane returns to its own remembered state, so one that the user had closed before
        // preview stays closed.
        splitter->ShowTreePane(treeBeforePreview);
        splitter->ShowPropertiesPane(propertiesBeforePreview);
        splitter->ShowResultsPane(resultsBeforePreview);
    }
}

void CMainFrame::SetPreviewBars(bool normal)
{
    // Both sets change mode together, and SaveWindowState reads this mode to tell whether a layout
    // is the user's.
    const int mode = normal ? CMainReBars::MD_Normal : CMainReBars::MD_Preview;
    if (mainBars != nullptr && mainBars->GetRebar() != nullptr) {
        mainBars->SetMode(mode);
        mainBars->ShowMenuBar(normal);
    }
    if (toolBars != nullptr && toolBars->GetRebar() != nullptr) {
        toolBars->SetMode(mode);
    }
    // The tools rebar on the container may have changed its height with the mode, so the page area
    // is laid out again.
    if (CVelmoraView* view = GetView(); view != nullptr && view->GetContainer() != nullptr) {
        view->GetContainer()->RecalcLayout();
    }
}

// ----- Closing, dropping, logout ----------------------------------------------------------

void CMainFrame::OnClose()
{
    // A close request is answered in three steps: leave preview, ask about unsaved changes,
    // destroy the window. The first two can each end it with the frame still open.
    CVelmoraView* view = GetView();
    if (view != nullptr && view->IsPreviewMode()) {
        // Closing in preview leaves preview; the frame stays.
        view->TogglePreview();
        return;
    }
    CVelmoraApp* app = GetVelmoraApp();
    IShellDocument* document = app == nullptr ? nullptr : app->GetDocument();
    // A false result means the close must not go on, for instance because the user cancelled. The
    // tests run from left to right, so nothing is asked when no form is open.
    if (document != nullptr && document->IsFormOpen() && !document->SaveModified()) {
        return;
    }
    DestroyWindow();
}

LRESULT CMainFrame::OnCloseMessage(WPARAM, LPARAM)
{
    OnClose();
    // The message counts as handled and does not go to Default, whose standard answer to WM_CLOSE
    // is to destroy the window, even after OnClose had decided to keep it.
    return 0;
}

LRESULT CMainFrame::OnSetFocusMessage(WPARAM, LPARAM)
{
    // The frame takes the keyboard only to hand it on to its page view (a
    // toolbar box that is done gives it to the frame): the user's next keys
    // are for the page.
    if (CVelmoraView* view = GetView(); view != nullptr && view->IsWindowVisible()) {
        view->SetFocus();
        return 0;
    }
    return Default();
}

LRESULT CMainFrame::OnShowWindowMessage(WPARAM wParam, LPARAM)
{
    // WM_SHOWWINDOW also arrives when the window is hidden, with a zero wParam. The flag is set by
    // the first showing and not cleared by a later hiding, so SaveWindowState still works for a
    // frame that is hidden at the end.
    if (wParam != FALSE) {
        shownOnce = true;
    }
    return Default();
}

bool CMainFrame::QueryEndSession()
{
    if (!IsWindowEnabled()) {
        // A modal dialog is open: the user answers it first.
        return false;
    }
    CVelmoraApp* app = GetVelmoraApp();
    IShellDocument* document = app == nullptr ? nullptr : app->GetDocument();
    // True lets the session end. The user is asked only when a form is open, and a false answer
    // from SaveModified holds the logout back.
    return document == nullptr || !document->IsFormOpen() || document->SaveModified();
}

bool CMainFrame::DropFiles(const KV::CArray<KV::CUnicodeString>& paths)
{
    // The frame is shown first, so that the message box or the opened form has a visible window
    // behind it.
    ShowWindow(SW_SHOW);
    // One document is open at a time, so a drop of several files is refused as a whole instead of
    // picking one of them.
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
    // True tells the caller that the path was handed to the application. It does not say that the
    // file could be opened.
    return true;
}

// ----- Routing and idle -------------------------------------------------------------------

bool CMainFrame::OnCmdMsg(UINT id, UINT code, void* extra, const WEX::CMessageMapEntry** found)
{
    // The order is view, frame, application, and the first one that handles the id ends the
    // search. An entry in the view therefore takes precedence over one here for the same command,
    // and the application gets only what both leave.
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
    // A hidden status bar is skipped, which saves asking every handler for text nobody sees. The
    // panes are brought up to date on the next idle pass after it is shown.
    if (statusBar.IsWindow() && statusBar.IsWindowVisible()) {
        statusBar.UpdatePanes(*this);
    }
    if (mainBars != nullptr && toolBars != nullptr) {
        mainBars->UpdateButtons(*this);
        toolBars->UpdateButtons(*this);
        // The scale box is filled separately from the button update because it must not overwrite
        // what the user is typing.
        updateZoomBox();
    }
}

// ----- Commands -------------------------------------------------------------------------

void CMainFrame::OnToggleTreePane()
{
    CVelmoraView* view = GetView();
    // Preview has hidden the pane and remembers its earlier state, so a toggle here would be
    // undone on leaving preview. Without a view there can be no preview and the toggle is allowed.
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
    // A reference into the settings, so flipping it is already the storing of the choice. The
    // other toggles of settings work in the same way.
    bool& shown = GetShellSettings()->MainFrame.ShowStatusBar;
    shown = !shown;
    if (shown) {
        AddDockedPane(statusBar.GetSafeHwnd(), WEX::DS_Bottom, 16);
    } else {
        statusBar.ShowWindow(SW_HIDE);
        // Hiding alone would leave the strip reserved at the bottom; undocking gives the room back
        // to the splitter.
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
        // The setting changes even when no page is open, but rulers are shown only along a page.
        view->GetContainer()->ShowRulers(shown && view->HasPage());
    }
}

void CMainFrame::OnUpdateRulers(WEX::CCmdUI* ui)
{
    CVelmoraView* view = GetView();
    const bool hasPage = view != nullptr && view->HasPage();
    // The view can be used here without another test, because hasPage is true only when the view
    // is not null. The update handlers below depend on the same short circuit.
    ui->Enable(hasPage && !view->IsInPlaceEditing());
    ui->SetCheck(hasPage && GetShellSettings()->Rulers.HasRulers ? 1 : 0);
}

void CMainFrame::OnToggleGridVisible()
{
    bool& visible = GetShellSettings()->Grid.IsGridVisible;
    visible = !visible;
    if (CVelmoraView* view = GetView()) {
        // The grid is drawn as part of the page, so the view has to repaint for the change to be
        // seen.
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
    // HasGrid switches the snapping, while IsGridVisible switches the drawing. They are
    // independent, so blocks can snap to a grid that is not shown.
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
    // Unlike the grid and the rulers, the margins can also be switched while text is edited in
    // place.
    ui->Enable(hasPage);
    ui->SetCheck(hasPage && GetShellSettings()->AreMarginsVisible ? 1 : 0);
}

void CMainFrame::OnZoom(UINT id)
{
    CVelmoraView* view = GetView();
    if (view == nullptr || !view->HasPage()) {
        return;
    }
    // Ids are turned into an index from 0 to 7. For example, 40021 gives index 2 and so 100
    // percent.
    const int index = static_cast<int>(id - ID_ZOOM_FIRST);
    if (index < 5) {
        view->SetZoomMode(CBoxPageView::CZoomModeValue{CBoxPageView::ZM_Percent, ZoomPercents[index]});
    } else {
        // The ids after the percentages map to the view's other zoom modes, counted from 1: 40024
        // has index 5 and gives mode 1, 40026 gives mode 3. The percentage is not used for them
        // and is passed as 0.
        view->SetZoomMode(CBoxPageView::CZoomModeValue{index - 4, 0});
    }
    view->Invalidate(true);
    // The page has a new size on the screen, so the container arranges itself again around it.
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
        // The mode is tested as well as the value: a fitted zoom that happens to equal 100 percent
        // does not mark the 100 percent item. The zoom is compared as an exact fraction of the
        // base scale, so 75 becomes 75/100 without rounding.
        ui->SetRadio(view->GetZoomMode() == CBoxPageView::ZM_Percent
            && view->GetViewZoom() == view->GetBaseScale() * KV::rational(ZoomPercents[index], 100));
    } else {
        // The same shift by 4 as in OnZoom; the two must stay in step or the mark lands on the
        // wrong item.
        ui->SetRadio(view->GetZoomMode() == index - 4);
    }
}

// ----- Layout tree ------------------------------------------------------------------------

void CMainFrame::ReleaseDocument()
{
    // Cuts the links from the tree, the page tabs and the view to the document, so that it can go
    // away while the frame lives on. The tree is on the other side of the splitter and is released
    // even when there is no container.
    SetLayoutTreeDocument(nullptr);
    // A frame whose making failed half-way (a start that failed) has no
    // container, or no splitter at all.
    CContainerView* container = splitter != nullptr ? splitter->GetLeft().FindContainer() : nullptr;
    if (container == nullptr) {
        return;
    }
    if (CVelmoraTabControl* tabs = container->GetTabControl()) {
        // With null the tabs stop listening to the document they followed.
        tabs->ListenTo(nullptr);
    }
    if (CVelmoraView* view = container->GetView()) {
        view->ReleaseDocument();
    }
}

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
        // The tree must leave the old model's notifications before it is emptied, and the old
        // document must still be alive at this point. That is why ReleaseDocument has to run
        // before a document is destroyed.
        tree->GetDocument()->GetForm().GetDocumentModel()->Unadvise(tree);
        tree->Clear();
    }
    // Remembered even when no tree exists, so the frame still knows which document the tree
    // belongs to.
    treeDocument = document;
    if (tree != nullptr && document != nullptr && document->GetForm().GetDocumentModel() != nullptr) {
        // The tree is filled first and subscribed afterwards. A document without a model leaves
        // the tree empty and unsubscribed.
        tree->SetDocument(document);
        document->GetForm().GetDocumentModel()->Advise(tree, 0);
    }
}

void CMainFrame::OnZoomStep(UINT id)
{
    CVelmoraView* view = GetView();
    if (view != nullptr && view->HasPage()) {
        // The view takes 0 as a step in and 1 as a step out.
        view->ZoomStep(id == ID_ZOOM_IN ? 0 : 1);
    }
}

void CMainFrame::OnUpdateZoomStep(WEX::CCmdUI* ui)
{
    CVelmoraView* view = GetView();
    if (view == nullptr || !view->HasPage()) {
        ui->Enable(false);
        return;
    }
    // The comparisons are strict, so a step is disabled exactly when the zoom has reached its
    // limit in that direction.
    ui->Enable(ui->GetId() == ID_ZOOM_IN ? view->GetViewZoom() < view->GetMaxZoom()
                                         : view->GetViewZoom() > view->GetMinZoom());
}

void CMainFrame::OnPreview(UINT id)
{
    CVelmoraView* view = GetView();
    if (view == nullptr) {
        return;
    }
    // The preview bar's close button only leaves preview; the preview command
    // needs a page to show.
    if (id == ID_PREVIEW_CLOSE ? !view->IsPreviewMode() : !view->HasPage()) {
        return;
    }
    // The page view is made the active pane before the switch, since the panes that may hold the
    // keyboard are hidden by it.
    ActivateViewPane();
    view->TogglePreview();
}

void CMainFrame::OnUpdatePreview(WEX::CCmdUI* ui)
{
    CVelmoraView* view = GetView();
    // The preview command stays enabled and checked during preview, so it also serves to leave it.
    // The close command is enabled only there and has no check mark.
    if (ui->GetId() == ID_PREVIEW) {
        ui->Enable(view != nullptr && view->HasPage());
        ui->SetCheck(view != nullptr && view->IsPreviewMode() ? 1 : 0);
    } else {
        ui->Enable(view != nullptr && view->IsPreviewMode());
    }
}

LRESULT CMainFrame::OnForwardToView(WPARAM wParam, LPARAM lParam)
{
    CVelmoraView* view = GetView();
    if (view != nullptr && view->IsWindow()) {
        // One handler serves all the registered messages of the toolbar boxes, so the id is taken
        // from the message being processed and sent on unchanged. The view's answer is not
        // returned; the sender gets 0.
        view->SendMessageW(GetCurrentMessageId(), wParam, lParam);
    }
    return 0;
}

// ----- Toolbars -----------------------------------------------------------------------------

namespace {

// The group a toolbar command shows or hides, and the set that holds it.
CToolbarGroup* mainFrameToolbarGroup(CMainReBars& top, CMainReBars& tools, UINT id)
{
    // The tools toolbar is the only group taken from the set on the container's rebar. That set
    // may be empty, and then there is nothing to toggle.
    if (id == ID_TOOLBAR_TOOLS) {
        return tools.GetGroupCount() > 0 ? &tools.GetGroup(0) : nullptr;
    }
    // The groups of the main set are found by position: standard is 0, arrange is 1 and format is
    // 2. The order in which the set creates them must match.
    const int index = id == ID_TOOLBAR_STANDARD ? 0 : id == ID_TOOLBAR_ARRANGE ? 1 : 2;
    return top.GetGroupCount() > index ? &top.GetGroup(index) : nullptr;
}

} // namespace

void CMainFrame::OnToggleToolbarGroup(UINT id)
{
    // The set has to be the one that owns the group found below, so both choices test for the same
    // id.
    CMainReBars& set = id == ID_TOOLBAR_TOOLS ? *toolBars : *mainBars;
    if (CToolbarGroup* group = mainFrameToolbarGroup(*mainBars, *toolBars, id)) {
        set.SetGroupShown(group, !set.IsGroupShown(group));
        if (CVelmoraView* view = GetView(); view != nullptr && view->GetContainer() != nullptr) {
            view->GetContainer()->RecalcLayout();
        }
    }
}

void CMainFrame::OnUpdateToolbarGroup(WEX::CCmdUI* ui)
{
    CMainReBars& set = ui->GetId() == ID_TOOLBAR_TOOLS ? *toolBars : *mainBars;
    CToolbarGroup* group = mainFrameToolbarGroup(*mainBars, *toolBars, ui->GetId());
    // A missing group simply shows as unchecked.
    ui->SetCheck(group != nullptr && set.IsGroupShown(group) ? 1 : 0);
}

void CMainFrame::OnToggleLargeButtons()
{
    bool& large = GetShellSettings()->MainFrame.LargeToolButtons;
    large = !large;
    CVelmoraView* view = GetView();
    CContainerView* container = view == nullptr ? nullptr : view->GetContainer();
    if (container != nullptr) {
        // Both sets are rebuilt in the new size, and freezing the container hides the steps in
        // between. It must be thawed on the same path, and only after the layout, so that just the
        // final arrangement is painted.
        CContainerView::Freeze(container->GetSafeHwnd());
    }
    mainBars->SetLarge(large);
    toolBars->SetLarge(large);
    if (container != nullptr) {
        container->RecalcLayout();
        CContainerView::Thaw(container->GetSafeHwnd());
    }
    splitter->Invalidate(true);
}

void CMainFrame::OnUpdateLargeButtons(WEX::CCmdUI* ui)
{
    ui->SetCheck(GetShellSettings()->MainFrame.LargeToolButtons ? 1 : 0);
}

void CMainFrame::OnFormProperties()
{
    CVelmoraDoc* document = GetVelmoraDoc();
    IShellDialogs* dialogs = GetShellDialogs();
    // The same conditions as in OnUpdateFormProperties, plus the dialog service. They are repeated
    // because the command can arrive without its enabled state having been asked first.
    if (document == nullptr || !document->IsFormOpen() || document->GetForm().GetPageCount() == 0 || dialogs == nullptr) {
        return;
    }
    dialogs->RunFormPropertiesDialog(GetSafeHwnd(), *document);
    // Whatever the result: the title and the page may show what changed.
    Invalidate(true);
    if (CVelmoraView* view = GetView()) {
        view->Invalidate(true);
    }
}

void CMainFrame::OnUpdateFormProperties(WEX::CCmdUI* ui)
{
    const CVelmoraDoc* document = GetVelmoraDoc();
    ui->Enable(document != nullptr && document->IsFormOpen() && document->GetForm().GetPageCount() > 0);
}

bool CMainFrame::ShowToolbarMenu(int x, int y)
{
    CVelmoraView* view = GetView();
    if (view != nullptr && view->IsPreviewMode()) {
        // Still reported as handled: in preview the toolbars have no menu, and no other one should
        // appear in its place.
        return true;
    }
    if (std::unique_ptr<WEX::CMenuWindow> popup = WEX::LoadPopupMenuResource(ToolbarMenuResource)) {
        // The popup is loaded afresh on each call, so its check marks and enabled states have to
        // be set before it is shown.
        popup->UpdateCommands(*this);
        WEX::TrackPopupMenu(*popup, x, y, GetSafeHwnd());
    }
    return true;
}

LRESULT CMainFrame::OnContextMenuMessage(WPARAM wParam, LPARAM lParam)
{
    auto* from = dynamic_cast<WEX::CReBar*>(WEX::CWindow::FromHandle(reinterpret_cast<HWND>(wParam)));
    // The null test matters: GetRebar can return null for a set that was not made, and a click on
    // some other window would then match it.
    if (from != nullptr && (from == mainBars->GetRebar() || from == toolBars->GetRebar())) {
        // The coordinates are read as signed values, since they can be negative on a monitor to
        // the left of or above the main one.
        ShowToolbarMenu(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    }
    return Default();
}

void CMainFrame::updateZoomBox()
{
    if (mainBars->GetGroupCount() == 0) {
        return;
    }
    CToolbarGroup& standard = mainBars->GetGroup(0);
    CVelmoraView* view = GetView();
    // The standard group can have a toolbar for each button size. One that was not made, or whose
    // box has no window, is skipped.
    for (int size = 0; size < 2; ++size) {
        auto* toolbar = dynamic_cast<CStandardToolbar*>(standard.GetToolbar(size));
        if (toolbar == nullptr || !toolbar->GetScaleCombo().IsWindow()) {
            continue;
        }
        CScaleComboBox& box = toolbar->GetScaleCombo();
        const bool hasForm = view != nullptr && view->HasPage();
        // Set before the focus test, so the box is disabled without a page even while the user is
        // in it.
        box.EnableWindow(hasForm);
        // What the user is typing stays. A box that merely has the keyboard
        // and still shows what it was given follows every zoom change: the
        // view's own (a fit zoom after a pane changed its width) too.
        const bool focused = ::GetFocus() == box.GetSafeHwnd() || ::IsChild(box.GetSafeHwnd(), ::GetFocus()) != FALSE;
        const KV::CUnicodeString shown = box.GetWindowTextW();
        // Suppose the box was given "100%". If it has the focus and still reads "100%", a zoom
        // change to 150 replaces it; if it reads "12" because the user is typing, it is left alone
        // until the focus goes.
        if (!focused || shown == shownZoomText[size]) {
            const KV::CUnicodeString text = hasForm ? KV::UnicodeStr(view->GetZoomPercent()) + u'%' : KV::CUnicodeString();
            // This runs on each idle pass. Writing only a changed text avoids repainting the box
            // and moving its caret each time.
            if (shown != text) {
                box.SetWindowTextW(text);
            }
            // Remembered per size, also when the text was already right, since the next pass
            // compares against it to recognise typing.
            shownZoomText[size] = text;
        }
    }
}

// ----- Align rulers ---------------------------------------------------------------------------

void CMainFrame::OnToggleAlignRulers()
{
    bool& shown = GetShellSettings()->Rulers.ShowAlignRulers;
    shown = !shown;
    CVelmoraView* view = GetView();
    if (view == nullptr) {
        return;
    }
    view->LinkAllPagesToAlignRulers(shown);
    // Hidden rulers must not stay selected, or the next command on the selection would act on
    // blocks the user cannot see.
    if (!shown && view->HasPage()) {
        KV::CArray<CBoxPresentation*> rulers;
        view->GetPresentationsOfKind(rulers, KindAlignRuler);
        view->DeselectPresentations(rulers);
    }
    // An align-ruler tool falls back to the default tool while they are hidden.
    view->RefreshCurrentTool();
    view->Invalidate(true);
}

void CMainFrame::ShowAlignRulers()
{
    if (!GetShellSettings()->Rulers.ShowAlignRulers) {
        // Goes through the toggle and not straight to the setting, so that the pages are linked
        // and the tool and the view refreshed too. The test before it makes repeated calls
        // harmless.
        OnToggleAlignRulers();
    }
}

void CMainFrame::OnUpdateAlignRulers(WEX::CCmdUI* ui)
{
    CVelmoraView* view = GetView();
    const bool hasPage = view != nullptr && view->HasPage();
    ui->Enable(hasPage && !view->IsInPlaceEditing());
    ui->SetCheck(hasPage && GetShellSettings()->Rulers.ShowAlignRulers ? 1 : 0);
}

void CMainFrame::OnToggleAutoSnapRulers()
{
    bool& snap = GetShellSettings()->Rulers.AutoSnapRulerToBlocks;
    snap = !snap;
}

void CMainFrame::OnUpdateAutoSnapRulers(WEX::CCmdUI* ui)
{
    CVelmoraView* view = GetView();
    const bool hasPage = view != nullptr && view->HasPage();
    const CShellSettings& settings = *GetShellSettings();
    // Snapping and deleting share this handler. Both need visible align rulers on an unpublished
    // page that is not being edited in place.
    ui->Enable(hasPage && !view->IsPagePublished() && !view->IsInPlaceEditing() && settings.Rulers.ShowAlignRulers);
    // Only the snapping command is a switch; deleting gets no check mark.
    if (ui->GetId() == ID_AUTO_SNAP_RULERS) {
        ui->SetCheck(hasPage && settings.Rulers.AutoSnapRulerToBlocks ? 1 : 0);
    }
}

void CMainFrame::OnDeleteAlignRulers()
{
    CVelmoraView* view = GetView();
    // The published state is tested again here, since the disabled menu item alone does not keep
    // the command from arriving by another way.
    if (view == nullptr || !view->HasPage() || view->IsPagePublished()) {
        return;
    }
    KV::CArray<CBoxPresentation*> rulers;
    view->GetPresentationsOfKind(rulers, KindAlignRuler);
    // Without align rulers on the page there is nothing to delete, and the view is left alone.
    if (!rulers.IsEmpty()) {
        view->DeletePresentations(rulers);
    }
}

// ----- The toolbars' boxes and the application's commands -------------------------------------

void CMainFrame::OnToolbarBox(UINT)
{
}

void CMainFrame::OnUpdateZoomBox(WEX::CCmdUI* ui)
{
    CVelmoraView* view = GetView();
    const bool hasPage = view != nullptr && view->HasPage();
    ui->Enable(hasPage);
    if (hasPage) {
        // The same form of text as updateZoomBox writes, for example "150%". The two should be
        // changed together, or the box would switch between two spellings.
        ui->SetText(KV::UnicodeStr(view->GetZoomPercent()) + u'%');
    }
}

bool CMainFrame::isPreview() const
{
    CVelmoraView* view = GetView();
    // Without a view there is no preview, so commands that depend on this stay available.
    return view != nullptr && view->IsPreviewMode();
}

bool CMainFrame::isFormPublished() const
{
    CVelmoraDoc* document = GetVelmoraDoc();
    // False also when no form is open. A caller that negates it must test for an open form itself,
    // as OnUpdateUnpublishedCommand does.
    return document != nullptr && document->IsFormOpen() && document->GetForm().IsPublished();
}

void CMainFrame::OnUpdateApplicationCommand(WEX::CCmdUI* ui)
{
    ui->Enable(!isPreview());
}

void CMainFrame::OnUpdateSaveAs(WEX::CCmdUI* ui)
{
    CVelmoraView* view = GetView();
    ui->Enable(!isPreview() && view != nullptr && view->HasPage());
}

void CMainFrame::OnUpdateSave(WEX::CCmdUI* ui)
{
    CVelmoraView* view = GetView();
    CVelmoraDoc* document = GetVelmoraDoc();
    // Saving needs a change to save, while OnUpdateSaveAs above lets an unchanged form be stored
    // under another name.
    ui->Enable(!isPreview() && view != nullptr && view->HasPage() && document != nullptr && document->IsModified());
}

void CMainFrame::OnUpdateUnpublishedCommand(WEX::CCmdUI* ui)
{
    CVelmoraDoc* document = GetVelmoraDoc();
    ui->Enable(!isPreview() && document != nullptr && document->IsFormOpen() && !isFormPublished());
}

void CMainFrame::OnUpdateEditPublished(WEX::CCmdUI* ui)
{
    // No separate test for an open form is needed, as isFormPublished already includes it.
    ui->Enable(!isPreview() && isFormPublished());
}

// ----- Recent files ----------------------------------------------------------------------------

void CMainFrame::FillRecentFileMenu(WEX::CMenuWindow& menu)
{
    // Called each time the menu opens, from the connection made in OnCreate. If the running
    // application is not of the expected class, the menu keeps what it had.
    auto* app = dynamic_cast<CVelmoraApp*>(WEX::GetApp());
    if (app == nullptr) {
        return;
    }
    app->FillRecentFileMenu(menu);
    // The items just made take their state as the others did.
    menu.UpdateCommands(*this);
}
