// The editing view: tools, pages, the selection order, the deferred context
// change, status-bar panes, the context menu and the redraw lock.
#include "VelmoraView.h"

#include "ContainerView.h"
#include "LayoutTreeView.h"
#include "MainFrame.h"
#include "RegisteredMessages.h"
#include "SettingsShell.h"
#include "VelmoraDoc.h"

#include "Layout/TextFieldEdit.h"
#include "Shared/UndoStack/UndoStack.h"

#include "Form/Block.h"
#include "Form/BaseRegion.h"
#include "Form/GdiObjectsStorage.h"
#include "Form/ShellLayout.h"
#include "Layout/EditorTools.h"
#include "Layout/FormPresentations.h"
#include "ModelTools/NotifySource.h"
#include "Shared/UnSup/ComboBoxExt.h"
#include "Shared/UnSup/MetricTools.h"
#include "kv/Errors.h"
#include "wex/Menu.h"
#include "win/WinClipboard.h"

#include <QCoreApplication>

#include <cstdlib>

namespace {

const KV::CMessage MsgNoForm("MSG_VM_NO_FORM");
// Takes two parameters, the left and the top edge, each already turned into text by
// FormatMillimetres. MsgElementSize takes width and height in the same way.
const KV::CMessage MsgElementPos("MSG_VM_ELEMENT_POS");
const KV::CMessage MsgElementSize("MSG_VM_ELEMENT_SIZE");

// BuildContextMenu joins these resources: with a selection 121, then 1592, then 1587; otherwise
// 1591, then 1587.
constexpr int MenuSelection = 121;
constexpr int MenuSelectionTail = 1592;
constexpr int MenuNoSelection = 1591;
constexpr int MenuCommon = 1587;
// This command and the two group commands also stand as bare numbers in the message map (40409,
// 40118, 40119), so a changed value has to be changed there too.
constexpr UINT ID_TABLE_COMMAND = 40409;
constexpr UINT ID_EDIT_TEXT = 40115;
constexpr UINT ID_GROUP = 40118;
constexpr UINT ID_UNGROUP = 40119;
constexpr UINT ID_EDIT_UNDO = 57643;
constexpr UINT ID_EDIT_REDO = 57644;
// Compared with IBlock::GetBlockType(), like KindAlignRuler below; the number must match what the
// blocks return.
constexpr int KindTable = 12;
// Clipboard and layout tree commands.
constexpr UINT ID_EDIT_COPY = 57634;
constexpr UINT ID_EDIT_CUT = 57635;
constexpr UINT ID_EDIT_PASTE = 57637;
constexpr UINT ID_TREE_DELETE = 40204;
// First and last id of a range: the message map sends 40212 to 40217, both ends included, to the
// one tree handler, so an id placed between them lands there as well.
constexpr UINT ID_TREE_ADD_FIRST = 40212;
constexpr UINT ID_TREE_ADD_LAST = 40217;
constexpr UINT ID_TREE_RENAME = 40234;
// The smaller id of the pair, so the message map's range has to run from Move Down to Move Up; the
// other way round the range would be empty.
constexpr UINT ID_TREE_MOVE_DOWN = 40392;
constexpr UINT ID_TREE_MOVE_UP = 40393;
// The registered names of the two private clipboard formats. The blocks
// format is a MIME type of our own, which the clipboard layer hands to the
// desktop as it stands.
const char16_t* const ViewBlocksFormatName = u"application/x-velmora-blocks";
const char16_t* const ViewTextFormatName = u"OrvaneUnicodeText";
// Blocks of this kind are left out of drawing while the settings hide the align rulers
// (ShouldDrawBlock).
constexpr int KindAlignRuler = 13;

// The shell's display options as the page view reads them.
class CShellPageViewSettings : public IPageViewSettingsSource {
public:
    // Built anew from the shell settings on each call, so a changed option counts from the next
    // call without registering the source again.
    CPageViewSettings GetPageViewSettings() const override
    {
        const CShellSettings& shell = *GetShellSettings();
        CPageViewSettings settings;
        settings.hasGrid = shell.Grid.HasGrid;
        settings.isGridVisible = shell.Grid.IsGridVisible;
        // A stored width of zero or less leaves the default of CPageViewSettings standing. Width
        // and height are judged apart: 0 by 50 gives the default width with a height of 50.
        if (shell.Grid.GridWidth > 0) {
            settings.gridWidth = shell.Grid.GridWidth;
        }
        if (shell.Grid.GridHeight > 0) {
            settings.gridHeight = shell.Grid.GridHeight;
        }
        settings.hasRulers = shell.Rulers.HasRulers;
        settings.showAlignRulers = shell.Rulers.ShowAlignRulers;
        settings.autoSnapRulerToBlocks = shell.Rulers.AutoSnapRulerToBlocks;
        settings.alignRulerColor = shell.Rulers.AlignRulerColor;
        settings.areMarginsVisible = shell.AreMarginsVisible;
        settings.marginsColor = shell.MarginsColor;
        return settings;
    }
};

// The bounding rectangle of the block's whole region, in layout units; the status panes convert it
// to millimetres afterwards.
KV::CRect boundsOf(const IBlock* block)
{
    CRegion region;
    block->GetRegion(region);
    return GetRegionBoundingRect(region);
}

// Asks the settings each time and keeps no copy, so drawing and tool checks follow the option as
// soon as it is switched.
bool showAlignRulers()
{
    return GetShellSettings()->Rulers.ShowAlignRulers;
}

// Removes every item with the command, submenus included.
void removeCommand(WEX::CMenuWindow& menu, UINT id)
{
    // Runs from the last item backwards because a removal moves the later items down by one: with
    // item 2 of 5 gone, the old items 3 and 4 change place, but both have been visited already.
    for (int i = menu.GetItemCount() - 1; i >= 0; --i) {
        WEX::CMenuItem& item = menu.Item(i);
        if (item.GetCommandId() == id) {
            // The item reference must not be used after this call. An item that matches goes with
            // whatever submenu it has, so there is nothing left to descend into.
            menu.RemoveItem(i);
        } else if (WEX::CMenuWindow* submenu = item.GetSubmenu()) {
            removeCommand(*submenu, id);
        }
    }
}

// Removes separators that follow another separator, open or end a menu,
// from the last item backwards, submenus included.
void removeExtraSeparators(WEX::CMenuWindow& menu)
{
    // With S for a separator, "S A S S B S" loses the closing S, then the second of the middle
    // pair, then the opening S, and ends as "A S B". Going backwards keeps the first separator of
    // a run until its own turn.
    for (int i = menu.GetItemCount() - 1; i >= 0; --i) {
        if (WEX::CMenuWindow* submenu = menu.Item(i).GetSubmenu()) {
            removeExtraSeparators(*submenu);
        }
        if (!menu.Item(i).IsSeparator()) {
            continue;
        }
        // The count is asked again for each item, since earlier removals have shortened the menu.
        // In "A S S" the last separator goes first, which makes the other one the last, so it goes
        // too.
        const bool last = i == menu.GetItemCount() - 1;
        const bool first = i == 0;
        const bool afterSeparator = i > 0 && menu.Item(i - 1).IsSeparator();
        if (last || first || afterSeparator) {
            menu.RemoveItem(i);
        }
    }
}

// Taking a command out can leave two separators side by side or one at an edge, so the pruning
// follows each removal.
void removeAndPrune(WEX::CMenuWindow& menu, UINT id)
{
    removeCommand(menu, id);
    removeExtraSeparators(menu);
}

} // namespace

// Only the address of the source is handed over, so it must outlive the views that ask it; as a
// function-local static it lives until the program ends. A second call registers the same object
// again.
void RegisterShellPageViewSettings()
{
    static CShellPageViewSettings source;
    RegisterPageViewSettings(&source);
}

// Several handlers serve more than one entry, so the id tells their commands apart: OnFormatValue
// takes 40091 to 40096, 40143 to 40146 and 40170, and OnTreeCommand takes the delete, add, rename
// and move commands. A new id for such a handler needs a command entry and a matching update
// entry. The pane entries and the font boxes 40064 and 40065 have update entries alone here.
WEX_BEGIN_MESSAGE_MAP(CVelmoraView, CBoxPageView)
    WEX::OnRegisteredMessage<&CVelmoraView::OnContextChanged>(WM_ContextChanged),
    WEX::OnRegisteredMessage<&CVelmoraView::OnTabSelectPage>(ZENT_WM_TAB_SELECT_PAGE),
    WEX::OnRegisteredMessage<&CVelmoraView::OnTabDropped>(WM_DragAnDropTabControl_TabDroped),
    WEX::OnRegisteredMessage<&CVelmoraView::OnUpdateShellSettings>(WMF_UPDATESHELLSETTINGS),
    WEX::OnMessage<&CVelmoraView::OnViewSize>(WM_SIZE),
    WEX::OnCommand<&CVelmoraView::OnUndo>(ID_EDIT_UNDO),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateUndo>(ID_EDIT_UNDO),
    WEX::OnCommand<&CVelmoraView::OnRedo>(ID_EDIT_REDO),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateRedo>(ID_EDIT_REDO),
    // ----- Zoom, preview and page commands (ViewZoom.cpp, ViewPages.cpp) -----
    WEX::OnRegisteredMessage<&CVelmoraView::OnGetScaleList>(WM_GETSCALELIST),
    WEX::OnRegisteredMessage<&CVelmoraView::OnScaleChanged>(WM_SCALECHANGED),
    WEX::OnMessage<&CVelmoraView::OnMouseWheelMessage>(WM_MOUSEWHEEL),
    WEX::OnCommand<&CVelmoraView::OnAppendPage>(ID_PAGE_APPEND),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateAppendPage>(ID_PAGE_APPEND),
    // In-place text editing (InPlaceEditing.cpp).
    WEX::OnMessage<&CVelmoraView::OnLButtonDblClkMessage>(WM_LBUTTONDBLCLK),
    WEX::OnMessage<&CVelmoraView::OnSetFocusMessage>(WM_SETFOCUS),
    WEX::OnCommand<&CVelmoraView::OnEditText>(ID_EDIT_TEXT),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateEditText>(ID_EDIT_TEXT),
    WEX::OnNotify<&CVelmoraView::OnEditorKey>(TEN_KEYMESSAGE, CTextFieldEdit::ControlId),
    WEX::OnMessage<&CVelmoraView::OnKeyDownForEditing>(WM_KEYDOWN),
    WEX::OnCommand<&CVelmoraView::OnInsertPage>(ID_PAGE_INSERT),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdatePageListCommand>(ID_PAGE_INSERT),
    WEX::OnCommand<&CVelmoraView::OnImportPage>(ID_PAGE_IMPORT),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdatePageListCommand>(ID_PAGE_IMPORT),
    WEX::OnCommand<&CVelmoraView::OnDeletePage>(ID_PAGE_DELETE),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateDeletePage>(ID_PAGE_DELETE),
    WEX::OnCommand<&CVelmoraView::OnPageProperties>(ID_PAGE_PROPERTIES),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdatePageProperties>(ID_PAGE_PROPERTIES),
    WEX::OnCommand<&CVelmoraView::OnFillingTemplate>(ID_PAGE_FILLING_TEMPLATE),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateFillingTemplate>(ID_PAGE_FILLING_TEMPLATE),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdatePaneFormName>(ID_PANE_FORM_NAME),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdatePanePosition>(ID_PANE_ELEMENT_POS),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdatePaneSize>(ID_PANE_ELEMENT_SIZE),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdatePaneKind>(ID_PANE_ELEMENT_KIND),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdatePaneHint>(ID_PANE_ELEMENT_HINT),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdatePaneViewState>(ID_PANE_VIEW_STATE),
    // Arrangement (ViewArrange.cpp).
    WEX::OnCommandRange<&CVelmoraView::OnAlign>(40040, 40048),
    WEX::OnUpdateCommandUIRange<&CVelmoraView::OnUpdateAlign>(40040, 40048),
    WEX::OnCommandRange<&CVelmoraView::OnDistribute>(40420, 40421),
    WEX::OnUpdateCommandUIRange<&CVelmoraView::OnUpdateDistribute>(40420, 40421),
    WEX::OnCommandRange<&CVelmoraView::OnSnap>(40125, 40126),
    WEX::OnUpdateCommandUIRange<&CVelmoraView::OnUpdateSnap>(40125, 40126),
    WEX::OnCommand<&CVelmoraView::OnFitToContent>(40156),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateFitToContent>(40156),
    WEX::OnCommand<&CVelmoraView::OnGroup>(40118),
    WEX::OnCommand<&CVelmoraView::OnUngroup>(40119),
    WEX::OnCommand<&CVelmoraView::OnAddToGroup>(40120),
    WEX::OnUpdateCommandUIRange<&CVelmoraView::OnUpdateGrouping>(40118, 40120),
    WEX::OnCommand<&CVelmoraView::OnBringToFront>(40122),
    WEX::OnCommand<&CVelmoraView::OnSendToBack>(40123),
    WEX::OnUpdateCommandUIRange<&CVelmoraView::OnUpdateOrder>(40122, 40123),
    WEX::OnCommand<&CVelmoraView::OnDeleteWithFields>(40111),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateDeleteWithFields>(40111),
    WEX::OnCommand<&CVelmoraView::OnDeleteKeepFields>(40245),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateDeleteKeepFields>(40245),
    WEX::OnCommand<&CVelmoraView::OnClear>(57632),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateClear>(57632),
    WEX::OnCommand<&CVelmoraView::OnSelectAll>(57642),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateSelectAll>(57642),
    WEX::OnCommand<&CVelmoraView::OnSelectByType>(40138),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateSelectByType>(40138),
    WEX::OnCommand<&CVelmoraView::OnDuplicate>(40150),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateDuplicate>(40150),
    WEX::OnCommand<&CVelmoraView::OnResetTableSeparators>(40409),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateResetTableSeparators>(40409),
    // Formatting (ViewFormat.cpp).
    WEX::OnRegisteredMessage<&CVelmoraView::OnChangeFontName>(ZENT_WM_CHANGEFONTNAME),
    WEX::OnRegisteredMessage<&CVelmoraView::OnChangeFontSize>(ZENT_WM_CHANGEFONTSIZE),
    WEX::OnRegisteredMessage<&CVelmoraView::OnQueryTarget>(ZENT_WM_QUERYTARGET),
    WEX::OnCommandRange<&CVelmoraView::OnStyleToggle>(40067, 40069),
    WEX::OnUpdateCommandUIRange<&CVelmoraView::OnUpdateStyleToggle>(40067, 40069),
    WEX::OnCommandRange<&CVelmoraView::OnFormatValue>(40091, 40096),
    WEX::OnUpdateCommandUIRange<&CVelmoraView::OnUpdateFormatValue>(40091, 40096),
    WEX::OnCommandRange<&CVelmoraView::OnFormatValue>(40170, 40170),
    WEX::OnUpdateCommandUIRange<&CVelmoraView::OnUpdateFormatValue>(40170, 40170),
    WEX::OnCommandRange<&CVelmoraView::OnFormatValue>(40143, 40146),
    WEX::OnUpdateCommandUIRange<&CVelmoraView::OnUpdateFormatValue>(40143, 40146),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateFontNameBox>(40064),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateFontSizeBox>(40065),
    // Clipboard of blocks (ViewClipboard.cpp) and the commands of the layout tree.
    WEX::OnCommand<&CVelmoraView::OnEditCopy>(ID_EDIT_COPY),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateEditCopy>(ID_EDIT_COPY),
    WEX::OnCommand<&CVelmoraView::OnEditCut>(ID_EDIT_CUT),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateEditCut>(ID_EDIT_CUT),
    WEX::OnCommand<&CVelmoraView::OnEditPaste>(ID_EDIT_PASTE),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateEditPaste>(ID_EDIT_PASTE),
    WEX::OnCommand<&CVelmoraView::OnTreeCommand>(ID_TREE_DELETE),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateTreeCommand>(ID_TREE_DELETE),
    WEX::OnCommandRange<&CVelmoraView::OnTreeCommand>(ID_TREE_ADD_FIRST, ID_TREE_ADD_LAST),
    WEX::OnUpdateCommandUIRange<&CVelmoraView::OnUpdateTreeCommand>(ID_TREE_ADD_FIRST, ID_TREE_ADD_LAST),
    WEX::OnCommand<&CVelmoraView::OnTreeCommand>(ID_TREE_RENAME),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateTreeCommand>(ID_TREE_RENAME),
    WEX::OnCommandRange<&CVelmoraView::OnTreeCommand>(ID_TREE_MOVE_DOWN, ID_TREE_MOVE_UP),
    WEX::OnUpdateCommandUIRange<&CVelmoraView::OnUpdateTreeCommand>(ID_TREE_MOVE_DOWN, ID_TREE_MOVE_UP),
    WEX::OnCommand<&CVelmoraView::OnExportFormImage>(ID_EXPORT_FORM_IMAGE),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateExportImage>(ID_EXPORT_FORM_IMAGE),
    WEX::OnCommand<&CVelmoraView::OnExportSeparatedFormImages>(ID_EXPORT_SEPARATED_IMAGES),
    WEX::OnUpdateCommandUI<&CVelmoraView::OnUpdateExportImage>(ID_EXPORT_SEPARATED_IMAGES),
WEX_END_MESSAGE_MAP()

CVelmoraView::CVelmoraView() : formatContext(new CFormatContext)
{
    zoomModeCopy = GetShellSettings()->ScaleType;
    blocksFormat = RegisterClipboardFormatW(ViewBlocksFormatName);
    textFormat = RegisterClipboardFormatW(ViewTextFormatName);
    // Registration returns 0 when it fails, and the reason is then in the last error. Copying and
    // pasting blocks depends on both formats, so a failure is reported here and not at the first
    // copy.
    if (blocksFormat == 0 || textFormat == 0) {
        KV::GenerateCheckLastError();
    }
    int count = 0;
    const int* commands = GetViewToolCommands(count);
    for (int i = 0; i < count; ++i) {
        // A command for which no tool can be made is passed over. FindTool then does not know it,
        // and IsToolCommandEnabled keeps its button disabled.
        if (CBoxEditorTool* tool = CreateViewTool(*this, commands[i])) {
            AddTool(commands[i], tool);
        }
    }
    // The default tool must be one that was added above; SetLayout and RefreshAll return to it
    // through ActivateDefaultTool.
    if (FindTool(ID_TOOL_MAIN) >= 0) {
        SetDefaultTool(ID_TOOL_MAIN);
    }
}

// Takes the view out of everything that holds a pointer to it: the document, the page's
// notifications and the current-view registration. Editing ends first, while the page and the
// edited block are still attached.
CVelmoraView::~CVelmoraView()
{
    EndInPlaceEditing();
    if (document != nullptr) {
        document->DetachView(this);
    }
    if (subscribed != nullptr) {
        // The page is kept as an ILayout, while its notifications are offered by another
        // interface, hence the cross cast. Without Unadvise the page would go on notifying a
        // destroyed view.
        if (auto* source = dynamic_cast<INotifySource<ILayoutNotification>*>(subscribed)) {
            source->Unadvise(this);
        }
        subscribed = nullptr;
    }
    selectionOrder.DeleteAll();
    ClearLayout();
    // SetLayout of another view may have registered that view since, so the registration is
    // cleared just when it is still this one.
    if (GetCurrentPageView() == this) {
        RegisterCurrentPageView(nullptr);
    }
}

// Lets go of the page before the document, because the pages belong to the document's form. Unlike
// DetachLayout it does not refresh the tabs or the properties pane. Calling it again without a
// document does no harm, and afterwards SetDocument may be called once more.
void CVelmoraView::ReleaseDocument()
{
    dropPage();
    if (document != nullptr) {
        document->DetachView(this);
        document = nullptr;
    }
}

// Created one pixel in size; the later WM_SIZE reaches OnViewSize, which works out the client size
// and, with a page shown, the zoom.
bool CVelmoraView::Create(HWND parent)
{
    KV_ASSERT(parent != nullptr);
    return CBoxPageView::Create(parent, RECT{0, 0, 1, 1}, 0);
}

// Accepts one non-null document at a time: a view that already has one must go through
// ReleaseDocument first. AttachView tells the document about the view, and the destructor or
// ReleaseDocument undoes it.
void CVelmoraView::SetDocument(CVelmoraDoc* newDocument)
{
    KV_ASSERT(document == nullptr && newDocument != nullptr);
    document = newDocument;
    document->AttachView(this);
}

// Null while no document is set, and also while the document has no frame, so callers test the
// result.
CMainFrame* CVelmoraView::GetMainFrame() const
{
    return document == nullptr ? nullptr : document->GetMainFrame();
}

// The container is found through the parent window and not stored. Null when the parent is of
// another kind, which is why the callers below test it before they touch tabs or rulers.
CContainerView* CVelmoraView::GetContainer() const
{
    return dynamic_cast<CContainerView*>(WEX::CWindow::FromHandle(GetParent()));
}

// Null means that the view has no container; a container without a tab control is a broken state
// and asserts.
CVelmoraTabControl* CVelmoraView::GetTabControl() const
{
    CContainerView* container = GetContainer();
    if (container == nullptr) {
        return nullptr;
    }
    KV_ASSERT(container->GetTabControl() != nullptr);
    return container->GetTabControl();
}

// ----- Tools ----------------------------------------------------------------------------

bool CVelmoraView::pageHasTable() const
{
    // No presentations means that there is nothing to search, and the table separator tools stay
    // disabled.
    CBoxPresentations* shown = GetPresentations();
    if (shown == nullptr) {
        return false;
    }
    // Tables stand on the page itself, never inside another block.
    for (int i = 0; i < shown->GetCount(); ++i) {
        if (shown->GetAt(i)->GetBlock()->GetBlockType() == KindTable) {
            return true;
        }
    }
    return false;
}

// The tests run from the broadest to the narrowest. Without a page, or in preview, no tool is
// enabled; on a locked page the main tool alone is, even if the page has a table; otherwise the
// tool must have been created, and the three separator tools also need a table on the page.
bool CVelmoraView::IsToolCommandEnabled(int id) const
{
    if (!HasPage() || CBoxPageView::IsPreviewMode()) {
        return false;
    }
    if (GetLayout()->IsLocked()) {
        return id == ID_TOOL_MAIN;
    }
    if (FindTool(id) < 0) {
        return false;
    }
    if (id == ID_TOOL_TABLE_SEPARATOR_0 || id == ID_TOOL_TABLE_SEPARATOR_1 || id == ID_TOOL_TABLE_DELETE_SEPARATOR) {
        return pageHasTable();
    }
    return true;
}

bool CVelmoraView::IsToolUsable(CBoxEditorTool* tool)
{
    if (!HasPage()) {
        return false;
    }
    // Align rulers are drawn only while they are shown.
    if (dynamic_cast<CAlignRulerTool*>(tool) != nullptr) {
        return showAlignRulers();
    }
    return true;
}

// Choosing a tool first ends a running text edit. For the align ruler tools the rulers have to be
// shown before the base class selects the tool, since IsToolUsable answers false for such a tool
// while they are hidden.
void CVelmoraView::SelectTool(int id)
{
    if (IsInPlaceEditing()) {
        EndInPlaceEditing();
    }
    if ((id == ID_TOOL_ALIGN_RULER_0 || id == ID_TOOL_ALIGN_RULER_1) && !showAlignRulers()) {
        // Drawing align rulers needs them shown: the frame switches them on as
        // its command does (View > Align Rulers hides them again).
        if (CMainFrame* frame = GetMainFrame()) {
            frame->ShowAlignRulers();
        } else {
            // Without a main frame nobody else carries out the switch, so the setting is changed
            // directly and the pages are linked to their align rulers here.
            GetShellSettings()->Rulers.ShowAlignRulers = true;
            LinkAllPagesToAlignRulers(true);
        }
        Invalidate(false);
    }
    CBoxPageView::SelectTool(id);
}

// A drag in the page makes the view the active pane and ends the text edit, so the drag does not
// start with an editor still open over its block.
void CVelmoraView::OnToolDragStarting()
{
    if (CMainFrame* frame = GetMainFrame()) {
        frame->ActivateViewPane();
    }
    EndInPlaceEditing();
}

// Brings what depends on the page's blocks up to date once the base class has refreshed the tool:
// modified state, text editor, selection order and format context. afterPageChange calls the base
// version by name, so showing or dropping a page does not pass through these steps.
void CVelmoraView::RefreshCurrentTool()
{
    CBoxPageView::RefreshCurrentTool();
    // The modified state is updated just for a view that sits in a container, as the editing view
    // does.
    if (GetContainer() != nullptr && document != nullptr) {
        document->UpdateModified();
    }
    EndInPlaceEditing();
    // Pruned before the context change is posted, so that the primary block is right by the time
    // the panes ask for it.
    pruneSelectionOrder();
    PostContextChanged();
}

HCURSOR CVelmoraView::GetCursor()
{
    // Loaded at the first call and shared by all later ones.
    static WEX::CCursor cursor;
    if (cursor.IsNull()) {
        cursor.LoadCursorW(108);
    }
    return cursor;
}

// ----- Pages ----------------------------------------------------------------------------

void CVelmoraView::OnBeforeAttach()
{
    // A page opens at the zoom the settings hold (ViewZoom.cpp).
    RestoreZoom();
}

// Shows a page that must not be null. The base class takes the page first; then come the
// notifications, the presentations, the scroll sizes and the default tool, and last the container
// and the panes, which read the finished state. A page shown before must have been dropped
// already, because the subscription below overwrites the remembered one; ShowPage sees to that.
void CVelmoraView::SetLayout(ILayout* page, bool flag)
{
    KV_ASSERT(page != nullptr);
    CBoxPageView::SetLayout(page, flag);
    auto* source = dynamic_cast<INotifySource<ILayoutNotification>*>(page);
    KV_ASSERT(source != nullptr);
    // The page subscribed to is remembered so that dropPage or the destructor can cancel the
    // subscription on the same object.
    source->Advise(this, 0);
    subscribed = page;
    // A collection that is already there is kept; otherwise one is made over the page's blocks
    // with this view as its owner.
    if (GetPresentations() == nullptr) {
        auto* collection = new CFormPresentations(page->GetBlocks(), this);
        SetPresentations(collection);
    }
    UpdateScrollSizes();
    ActivateDefaultTool();
    // The page's align rulers measure their snap distance in this view.
    RegisterCurrentPageView(this);
    // In preview the tabs and rulers keep their state, and pageShown keeps its value. The page
    // notifications use pageShown later to lay out the container again.
    if (!CBoxPageView::IsPreviewMode()) {
        pageShown = 1;
        updateContainer(true);
    }
    afterPageChange();
    if (GetSafeHwnd() != nullptr) {
        Invalidate(false);
    }
}

// The part of leaving a page that DetachLayout and ReleaseDocument share; it leaves tabs and panes
// to the caller. The editor and a keyboard move end while the page is still there, then the
// notifications stop, and the selection order is emptied before ClearLayout so that it keeps no
// pointers to presentations of the old page.
void CVelmoraView::dropPage()
{
    EndInPlaceEditing();
    CancelKeyboardMove();
    if (subscribed != nullptr) {
        if (auto* source = dynamic_cast<INotifySource<ILayoutNotification>*>(subscribed)) {
            source->Unadvise(this);
        }
        subscribed = nullptr;
    }
    // The array and the set hold the same presentations and must be emptied together:
    // trackSelection trusts the set to say whether the array needs a search.
    selectionOrder.DeleteAll();
    inOrder.clear();
    ClearLayout();
    if (GetCurrentPageView() == this) {
        RegisterCurrentPageView(nullptr);
    }
}

// False when no page is shown or the block has no presentation on it; halfSize is then left as the
// caller passed it.
bool CVelmoraView::GetHandleHalfSize(IBlock* block, KV::CPoint& halfSize)
{
    CBoxPresentation* shown = HasPage() ? FindPresentation(block) : nullptr;
    if (shown == nullptr) {
        return false;
    }
    const KV::CSize half = shown->GetHandleHalfSize();
    halfSize = KV::CPoint(half.cx, half.cy);
    return true;
}

// With the factors quoted below this is (1 x 3) / (1 x 7) = 3/7, kept as an exact fraction and not
// rounded to a decimal.
KV::rational CVelmoraView::GetZoomRatio()
{
    // The editing view's display factors (1, 3, 1, 7): the ratio a x b / (c x d).
    return KV::rational(DisplayFactors[0] * DisplayFactors[1], DisplayFactors[2] * DisplayFactors[3]);
}

// Drops the page and then brings the surroundings in line: outside preview the rulers and tabs are
// hidden, and afterPageChange disables the tabs and renews the format context without a page.
void CVelmoraView::DetachLayout()
{
    dropPage();
    if (!CBoxPageView::IsPreviewMode()) {
        pageShown = 0;
        updateContainer(false);
    }
    afterPageChange();
}

void CVelmoraView::afterPageChange()
{
    // Rebuilt at once and not through the posted message, because the properties pane below is
    // given the result straight away.
    rebuildFormatContext();
    // Printing and the exports show each page they draw while nothing is
    // redrawn: remaking the pane for every page would cost a printed record
    // a twentieth of its time, and only the page shown at the end counts.
    if (noRedraw > 0) {
        // EndNoRedraw looks at this flag and updates the pane once, with the context of the page
        // that is shown by then.
        paneBehind = true;
    } else if (CMainFrame* frame = GetMainFrame()) {
        frame->UpdatePropertiesPane(formatContext.Ptr());
    }
    updateTabState();
    // The base version is named on purpose: the view's own override would also update the
    // document's modified state, end editing and post another context change.
    CBoxPageView::RefreshCurrentTool();
}

// The rulers need both a shown page and the user's option, the tabs just the page: with the option
// off, a page is shown with tabs and without rulers.
void CVelmoraView::updateContainer(bool shown)
{
    CContainerView* container = GetContainer();
    if (container == nullptr) {
        return;
    }
    container->ShowRulers(shown && GetShellSettings()->Rulers.HasRulers);
    container->ShowTabs(shown);
}

// Page tabs can be clicked and dragged while a page is shown that is not locked. Both settings
// follow the same test, so a locked page can be neither left through its tabs nor moved by
// dragging.
void CVelmoraView::updateTabState()
{
    if (CVelmoraTabControl* tabs = GetTabControl()) {
        tabs->EnableWindow(HasPage() && !GetLayout()->IsLocked());
        tabs->GetStrip().SetDragEnabled(HasPage() && !GetLayout()->IsLocked());
    }
}

void CVelmoraView::ShowPage(int index)
{
    // The old page goes first, otherwise its subscription would be overwritten in SetLayout and
    // could no longer be cancelled.
    if (HasPage()) {
        DetachLayout();
    }
    // A negative index is the way to show no page at all: the old one is already detached, and
    // nothing takes its place. Any other index must name an existing page, or the assertion below
    // fails.
    if (index < 0 || document == nullptr) {
        return;
    }
    CFormLayout* page = document->GetForm().GetPage(index);
    KV_ASSERT(page != nullptr);
    SetLayout(page);
    takeKeyboardOnShow();
}

void CVelmoraView::takeKeyboardOnShow()
{
    // A page shown (at start, under the start window or a dialog, from a
    // page tab) takes the keyboard: otherwise the frame, once active, gives
    // it to its first box (the zoom box), and the keys of the page (arrows,
    // F2, Del) go there. Only the document model's tree keeps it, where the
    // user works on the fields of the page being shown.
    if (GetSafeHwnd() == nullptr) {
        return;
    }
    const HWND focus = ::GetFocus();
    CLayoutTreeView* tree = GetLayoutTree();
    const HWND treeWindow = tree == nullptr ? nullptr : tree->GetSafeHwnd();
    // The tree's own window is tested apart because IsChild does not count a window as its own
    // child; the second test covers a window inside the tree, such as a box for typing a name.
    if (focus != nullptr && treeWindow != nullptr && (focus == treeWindow || ::IsChild(treeWindow, focus))) {
        return;
    }
    SetFocus();
}

// Leaves the view without a page and fills the tabs from the form again; a page appears when
// ShowPage is called next. Without a document the tabs are given no form and the index -1.
void CVelmoraView::RefreshAll()
{
    ActivateDefaultTool();
    DetachLayout();
    if (CVelmoraTabControl* tabs = GetTabControl()) {
        tabs->FillFromForm(document == nullptr ? nullptr : &document->GetForm(),
            document == nullptr ? -1 : document->GetCurrentPageIndex());
    }
}

void CVelmoraView::OnPageSelected()
{
    if (CVelmoraTabControl* tabs = GetTabControl(); tabs != nullptr && document != nullptr) {
        CFormFile& form = document->GetForm();
        // The tabs are filled again when their number differs from the form's pages, for instance
        // after a page was added. With equal numbers just the selection moves; names and order are
        // not compared here.
        if (tabs->GetStrip().GetPageTabCount() != form.GetPageCount()) {
            tabs->FillFromForm(&form, document->GetCurrentPageIndex());
        }
        const int current = document->GetCurrentPageIndex();
        // Guards against an index without a tab, as when the form has no pages.
        if (current >= 0 && current < tabs->GetStrip().GetPageTabCount()) {
            tabs->GetStrip().SetCurSel(current);
        }
    }
    if (CLayoutTreeView* tree = GetLayoutTree()) {
        tree->UpdateEnabled();
    }
    updateTabState();
}

void CVelmoraView::Repaint()
{
    if (GetSafeHwnd() != nullptr) {
        Invalidate(true);
    }
}

// The calls may be nested and each needs its EndNoRedraw. The outermost one cancels a mouse
// operation, clears the selection and freezes the container and the view; inner ones just count. A
// caller that wants the selection back has to note it beforehand (GetSelectedBlocksInOrder) and
// restore it with ReselectBlocks.
void CVelmoraView::BeginNoRedraw()
{
    if (noRedraw == 0) {
        CancelMouseOperation();
        ClearSelection();
        if (CContainerView* container = GetContainer()) {
            CContainerView::Freeze(container->GetSafeHwnd());
        }
        if (GetSafeHwnd() != nullptr) {
            CContainerView::Freeze(GetSafeHwnd());
        }
    }
    ++noRedraw;
}

void CVelmoraView::EndNoRedraw()
{
    KV_ASSERT(noRedraw > 0);
    // Two nested pairs count 1, 2, 1, 0, and the windows thaw at the last step. A pane update put
    // off by afterPageChange is made up for after the thaw.
    if (--noRedraw == 0) {
        if (CContainerView* container = GetContainer()) {
            CContainerView::Thaw(container->GetSafeHwnd());
        }
        if (GetSafeHwnd() != nullptr) {
            CContainerView::Thaw(GetSafeHwnd());
        }
        if (paneBehind) {
            // Cleared before the update, so the next frozen stretch starts with nothing owed.
            paneBehind = false;
            if (CMainFrame* frame = GetMainFrame()) {
                frame->UpdatePropertiesPane(formatContext.Ptr());
            }
        }
    }
}

// wParam is the page index, and a non-zero lParam forces the selection. The request goes to the
// document and not to ShowPage, so that the tabs and the tree follow the change as well.
LRESULT CVelmoraView::OnTabSelectPage(WPARAM wParam, LPARAM lParam)
{
    if (document != nullptr) {
        document->SelectPage(static_cast<int>(wParam), lParam != 0);
    }
    return 1;
}

// The low word of wParam is the page's old place and the high word the new one: 0x00030001 moves
// page 1 to place 3. A tab dropped on its own place changes nothing.
LRESULT CVelmoraView::OnTabDropped(WPARAM wParam, LPARAM)
{
    const int from = LOWORD(wParam);
    const int to = HIWORD(wParam);
    if (document != nullptr && from != to) {
        document->MovePage(from, to);
    }
    return 1;
}

// The client size is taken in before the zoom, which may depend on it, and also when no page is
// shown.
LRESULT CVelmoraView::OnViewSize(WPARAM, LPARAM)
{
    OnClientSize();
    if (HasPage()) {
        RecalcZoom();
    }
    return 0;
}

// The zoom is read from the settings again before it is recalculated, whereas a change of the
// window size just recalculates it.
LRESULT CVelmoraView::OnUpdateShellSettings(WPARAM, LPARAM)
{
    RestoreZoom();
    if (HasPage()) {
        RecalcZoom();
    }
    Invalidate(true);
    // Every presentation hears that the whole view changed (colours, grid,
    // rulers of the options).
    if (CBoxPresentations* shown = GetPresentations()) {
        shown->BroadcastUpdate();
    }
    if (HasPage()) {
        if (CContainerView* container = GetContainer()) {
            // Called directly and not through updateContainer, because the options change the
            // rulers and leave the tabs as they are.
            container->ShowRulers(GetShellSettings()->Rulers.HasRulers);
        }
    }
    return 0;
}

void CVelmoraView::OnScrollPositionChanged(int dx, int dy)
{
    // The editor is a window lying over its block, so it has to be moved along when the page
    // scrolls beneath it.
    MoveInPlaceEditorOverBlock();
    if (dy != 0 && CBoxPageView::IsPreviewMode()) {
        previewScrolled();
    }
    HWND parent = GetParent();
    if (parent == nullptr) {
        return;
    }
    // The parent hears about each direction that moved: a scroll by (0, 12) sends the vertical
    // message alone.
    if (dx != 0) {
        ::SendMessageW(parent, ZENT_WM_HSCROLL_VIEW, 0, 0);
    }
    if (dy != 0) {
        ::SendMessageW(parent, ZENT_WM_VSCROLL_VIEW, 0, 0);
    }
}

// ----- Page notifications ---------------------------------------------------------------

void CVelmoraView::OnResolutionChanged(ILayout* layout, int)
{
    KV_ASSERT(layout == GetLayout());
    // Uses the state remembered by SetLayout and DetachLayout, so a page that came in during
    // preview does not bring up tabs or rulers.
    updateContainer(pageShown != 0);
    Invalidate(true);
}

// Pulls the blocks back into the page after its size changed. The result is false when at least
// one block still reaches past an edge after clamping; the loop goes on all the same, so the
// remaining blocks are clamped too.
bool CVelmoraView::OnSizeChanged(ILayout* layout, const KV::CSize&)
{
    KV_ASSERT(layout == GetLayout());
    updateContainer(pageShown != 0);
    bool fits = true;
    const KV::CSize size = layout->GetSize();
    if (CBoxPresentations* shown = GetPresentations()) {
        for (int i = 0; i < shown->GetCount(); ++i) {
            IBlock* block = shown->GetAt(i)->GetBlock();
            // A block inside another one is left to its parent; clamping it here on its own would
            // move it within that parent.
            if (block->HasParent()) {
                continue;
            }
            const KV::CRect bounds = boundsOf(block);
            KV::CRect clamped = bounds;
            layout->ClampRect(&clamped, block->GetMinSize());
            // Just the blocks whose rectangle really changes are written, so those that already
            // fit are not touched.
            if (clamped != bounds) {
                block->SetRegionRect(clamped);
            }
            // The right and bottom edges may equal the page size: on a page 1000 wide a right edge
            // of 1000 fits and 1001 does not. An empty rectangle is not counted as a misfit.
            if (!clamped.IsRectEmpty()
                && (clamped.left < 0 || clamped.top < 0 || clamped.right > size.cx || clamped.bottom > size.cy)) {
                fits = false;
            }
        }
    }
    Invalidate(true);
    return fits;
}

void CVelmoraView::OnNameChanged(ILayout* layout, const KV::CUnicodeString&)
{
    KV_ASSERT(layout == GetLayout());
    if (document != nullptr) {
        document->UpdateModified();
    }
    if (CContainerView* container = GetContainer()) {
        // The name is read back from the page itself; the name passed with the notification is not
        // used.
        container->SetCurrentTabText(layout->GetName());
    }
}

void CVelmoraView::OnLayoutChanged(ILayout* layout)
{
    KV_ASSERT(layout == GetLayout());
    Invalidate(true);
}

void CVelmoraView::OnColorsChanged(ILayout* layout)
{
    KV_ASSERT(layout == GetLayout());
    Invalidate(true);
    // Paints at once instead of waiting for the next paint message, as OnLayoutChanged does.
    UpdateWindow();
}

// ----- Selection order ------------------------------------------------------------------

CBoxPresentation* CVelmoraView::GetPrimaryPresentation() const
{
    // The primary block is the one selected last, which stands at the end of the order; null when
    // nothing is selected.
    return selectionOrder.Size() == 0 ? nullptr : selectionOrder[selectionOrder.Size() - 1];
}

bool CVelmoraView::IsPrimaryPresentation(CBoxPresentation* presentation) const
{
    // The order may briefly hold a presentation that is no longer selected (see
    // pruneSelectionOrder), so its own state is asked too.
    return presentation != nullptr && presentation == GetPrimaryPresentation() && presentation->IsSelected();
}

// Takes the presentation out of the order and puts it back at the end if it is selected. From A B
// C, selecting A again gives B C A and makes A primary; deselecting C gives A B and makes B
// primary.
void CVelmoraView::trackSelection(CBoxPresentation* presentation)
{
    CBoxPresentation* before = GetPrimaryPresentation();
    // The set answers quickly whether the presentation is in the order at all, so a newly selected
    // one costs no search of the array.
    if (inOrder.erase(presentation) != 0) {
        // Mostly the last one: search from the end.
        for (int i = selectionOrder.Size() - 1; i >= 0; --i) {
            if (selectionOrder[i] == presentation) {
                selectionOrder.DeleteAt(i);
                break;
            }
        }
    }
    if (presentation->IsSelected()) {
        selectionOrder.Add(presentation);
        inOrder.insert(presentation);
    }
    CBoxPresentation* after = GetPrimaryPresentation();
    // Both the old and the new primary presentation are redrawn, since being primary has changed
    // for each of them; the old one may be the one just deselected.
    if (before != after) {
        if (before != nullptr) {
            before->InvalidateBody();
        }
        if (after != nullptr) {
            after->InvalidateBody();
        }
    }
}

void CVelmoraView::OnPresentationSelected(CBoxPresentation* presentation)
{
    trackSelection(presentation);
    updateTreeSelection();
    // A text is edited in place with one block selected, so a second selected block ends the edit.
    if (GetSelectedCount() != 1) {
        EndInPlaceEditing();
    }
    // Posted and not done here: a selection of many blocks reports each of them, and the format
    // context needs gathering just once at the end.
    PostContextChanged();
}

void CVelmoraView::OnPresentationDeselected(CBoxPresentation* presentation)
{
    trackSelection(presentation);
    updateTreeSelection();
    // Deselecting some other block leaves the edit running; it ends when the edited block itself
    // is deselected.
    if (editedBlock != nullptr && presentation->GetBlock() == editedBlock) {
        EndInPlaceEditing();
    }
    PostContextChanged();
}

// Removes the pointer before it goes stale. The presentation is on its way out, so it is merely
// compared and not asked for its state or redrawn, unlike in trackSelection.
void CVelmoraView::OnPresentationDestroyed(CBoxPresentation* presentation)
{
    if (inOrder.erase(presentation) == 0) {
        return;
    }
    for (int i = selectionOrder.Size() - 1; i >= 0; --i) {
        if (selectionOrder[i] == presentation) {
            selectionOrder.DeleteAt(i);
            break;
        }
    }
}

// Replaces the contents of the array with the selected blocks, oldest selection first, so the last
// element is the primary block.
void CVelmoraView::GetSelectedBlocksInOrder(KV::CArray<IBlock*>& blocks) const
{
    blocks.DeleteAll();
    for (CBoxPresentation* presentation : selectionOrder) {
        if (presentation->IsSelected()) {
            blocks.Add(presentation->GetBlock());
        }
    }
}

// Takes the blocks in the array's order, which matters because the latest selection is the primary
// one. Blocks without a presentation on the current page are passed over.
void CVelmoraView::ReselectBlocks(const KV::CArray<IBlock*>& blocks)
{
    for (IBlock* block : blocks) {
        if (CBoxPresentation* presentation = FindPresentation(block)) {
            presentation->SetSelected(true, false);
        }
    }
}

void CVelmoraView::pruneSelectionOrder()
{
    if (!HasPage()) {
        selectionOrder.DeleteAll();
        inOrder.clear();
        return;
    }
    // Entries leave the order when their presentation goes; a deselected one
    // that slipped through is dropped here.
    for (int i = selectionOrder.Size() - 1; i >= 0; --i) {
        if (!selectionOrder[i]->IsSelected()) {
            // Erased from the set first, because the array still supplies the pointer; after
            // DeleteAt the place i holds another entry or none.
            inOrder.erase(selectionOrder[i]);
            selectionOrder.DeleteAt(i);
        }
    }
}

void CVelmoraView::OnBlockChanged(IBlock* block)
{
    followEditedText(block);
    PostContextChanged();
}

// Any number of changes before the message is handled lead to one rebuild: selecting fifty blocks
// sets the flag at the first and finds it set for the other forty-nine. Without a window there is
// nowhere to post to, and the flag stays clear.
void CVelmoraView::PostContextChanged()
{
    if (contextChangePosted || GetSafeHwnd() == nullptr) {
        return;
    }
    contextChangePosted = true;
    PostMessageW(WM_ContextChanged, 0, 0);
}

LRESULT CVelmoraView::OnContextChanged(WPARAM, LPARAM)
{
    rebuildFormatContext();
    if (CMainFrame* frame = GetMainFrame()) {
        frame->UpdatePropertiesPane(formatContext.Ptr());
    }
    // Cleared after the pane has been updated, so a change reported during the update finds the
    // flag still set and does not queue a further round.
    contextChangePosted = false;
    return 0;
}

void CVelmoraView::rebuildFormatContext()
{
    // While the view is applying a format, the context in use has to stay as it is, so the rebuild
    // is skipped.
    if (applying) {
        return;
    }
    // Gathered into a new object that replaces formatContext once complete. With no presentations,
    // an empty context takes its place.
    KV::CPtr<CFormatContext> context(new CFormatContext);
    if (GetPresentations() != nullptr) {
        KV::CArray<CBoxPresentation*> selected;
        GetSelectedPresentations(selected, true);
        for (int i = 0; i < selected.Size(); ++i) {
            context->GatherBlock(selected[i]->GetBlock());
            context->GatherPresentation(selected[i]);
        }
        context->FinishGathering();
    }
    formatContext = context;
    ++contextRebuilds;
}

// ----- Undo -----------------------------------------------------------------------------

void CVelmoraView::Undo()
{
    // While a text is edited in place, undo and redo are the editor's.
    if (inPlaceEditor != nullptr) {
        inPlaceEditor->Undo();
        return;
    }
    undoStep(false);
}

void CVelmoraView::Redo()
{
    if (inPlaceEditor != nullptr) {
        inPlaceEditor->Redo();
        return;
    }
    undoStep(true);
}

void CVelmoraView::undoStep(bool redo)
{
    // Counted before the step, because a step can bring back or remove a whole page; the results
    // of a form check are then renewed if they are shown. The modified state is updated after
    // either kind of step.
    const int pages = document == nullptr ? 0 : document->GetForm().GetPageCount();
    if (redo) {
        OnEditRedo();
    } else {
        OnEditUndo();
    }
    if (document != nullptr) {
        if (document->GetForm().GetPageCount() != pages) {
            document->RecheckFormIfShown();
        }
        document->UpdateModified();
    }
}

bool CVelmoraView::CanUndo()
{
    if (inPlaceEditor != nullptr) {
        return inPlaceEditor->CanUndo();
    }
    struct CRecord : WEX::CCmdUI {
        using CCmdUI::CCmdUI;
        void Enable(bool on) override { enabled = on; }
        bool enabled = false;
    } record(ID_EDIT_UNDO);
    OnUpdateEditUndo(&record);
    return record.enabled;
}

bool CVelmoraView::CanRedo()
{
    if (inPlaceEditor != nullptr) {
        return inPlaceEditor->CanRedo();
    }
    // The same recorder as in CanUndo, for the redo handler.
    struct CRecord : WEX::CCmdUI {
        using CCmdUI::CCmdUI;
        void Enable(bool on) override { enabled = on; }
        bool enabled = false;
    } record(ID_EDIT_REDO);
    OnUpdateEditRedo(&record);
    return record.enabled;
}

// The editor gets commands and command updates first. What it does not answer, and every other
// kind of notification, goes on to the view's own message map.
bool CVelmoraView::OnCmdMsg(UINT id, UINT code, void* extra, const WEX::CMessageMapEntry** found)
{
    // While a text is edited in place, the edit and text-format commands the
    // editor answers act on its text.
    if (inPlaceEditor != nullptr && (code == WEX::CN_COMMAND || code == WEX::CN_UPDATE_COMMAND_UI) &&
        inPlaceEditor->GetSafeHwnd() != nullptr && inPlaceEditor->OnCmdMsg(id, code, extra, found)) {
        return true;
    }
    return CBoxPageView::OnCmdMsg(id, code, extra, found);
}

// ----- Status-bar panes -----------------------------------------------------------------

KV::CUnicodeString CVelmoraView::FormatMillimetres(int value)
{
    // Tenths of a millimetre, to the nearest (halves away from zero).
    const int tenths = value >= 0 ? (value + 5) / 10 : -((-value + 5) / 10);
    // The sign goes in front once: a C remainder of a negative value would
    // repeat it after the separator ("-12.-3").
    KV::CUnicodeString text = tenths < 0 ? KV::CUnicodeString(u"-") : KV::CUnicodeString();
    // The value is in hundredths of a millimetre: 1234 gives 123 tenths and "12.3", 1235 gives
    // "12.4", and -1235 gives "-12.4" (with a point as separator). -4 rounds to 0 tenths and so
    // carries no sign.
    const int magnitude = std::abs(tenths);
    text += KV::UnicodeStr(static_cast<long long>(magnitude / 10));
    text += GetLocaleDecimalSeparator();
    text += KV::UnicodeStr(static_cast<long long>(magnitude % 10));
    return text;
}

void CVelmoraView::OnUpdatePaneFormName(WEX::CCmdUI* ui)
{
    ui->SetText(HasPage() ? GetLayout()->GetName() : MsgNoForm.UnicodeStr());
}

void CVelmoraView::OnUpdatePanePosition(WEX::CCmdUI* ui)
{
    CBoxPresentation* primary = GetPrimaryPresentation();
    // An empty text is set and not merely skipped, otherwise the pane would keep the position of
    // the block selected before.
    if (primary == nullptr || !HasPage()) {
        ui->SetText(KV::CUnicodeString());
        return;
    }
    KV::CRect bounds = boundsOf(primary->GetBlock());
    // Converts the rectangle in place to hundredths of a millimetre, the unit FormatMillimetres
    // expects.
    LayoutToMetricRect(bounds);
    ui->SetText(KV::SubstParam(MsgElementPos.UnicodeStr(), FormatMillimetres(bounds.left), FormatMillimetres(bounds.top)));
}

void CVelmoraView::OnUpdatePaneSize(WEX::CCmdUI* ui)
{
    CBoxPresentation* primary = GetPrimaryPresentation();
    if (primary == nullptr || !HasPage()) {
        ui->SetText(KV::CUnicodeString());
        return;
    }
    KV::CRect bounds = boundsOf(primary->GetBlock());
    LayoutToMetricRect(bounds);
    // Width and height are taken after the conversion: 2100 by 1250 hundredths shows as 21.0 and
    // 12.5.
    ui->SetText(KV::SubstParam(MsgElementSize.UnicodeStr(), FormatMillimetres(bounds.Width()),
        FormatMillimetres(bounds.Height())));
}

void CVelmoraView::OnUpdatePaneKind(WEX::CCmdUI* ui)
{
    CBoxPresentation* primary = GetPrimaryPresentation();
    // Needs no test for a page, because the selection order is emptied when the page is dropped
    // and there is then no primary block.
    ui->SetText(primary == nullptr ? KV::CUnicodeString() : GetBlockDisplayName(primary->GetBlock()));
}

void CVelmoraView::OnUpdatePaneHint(WEX::CCmdUI* ui)
{
    CBoxPresentation* primary = GetPrimaryPresentation();
    ui->SetText(primary == nullptr ? KV::CUnicodeString() : primary->GetHintText());
}

void CVelmoraView::OnUpdatePaneViewState(WEX::CCmdUI* ui)
{
    ui->SetText(KV::CUnicodeString());
    if (CMainFrame* frame = GetMainFrame()) {
        frame->SetViewStatePaneStyle();
    }
}

// ----- Context menu ---------------------------------------------------------------------

std::unique_ptr<WEX::CMenuWindow> CVelmoraView::BuildContextMenu()
{
    std::unique_ptr<WEX::CMenuWindow> popup;
    // While a text is edited in place its block is selected too, yet the menu without block
    // commands is used.
    if (HasSelection(true) && !IsInPlaceEditing()) {
        popup = WEX::LoadPopupMenuResource(MenuSelection);
        if (popup == nullptr) {
            return nullptr;
        }
        KV::CArray<CBoxPresentation*> selected;
        GetSelectedPresentations(selected, false);
        // One table anywhere in the selection is enough to keep the table command.
        if (!HasSelectionOfKind(KindTable)) {
            removeAndPrune(*popup, ID_TABLE_COMMAND);
        }
        // With several blocks selected the kind is -1, which matches none of the kinds tested
        // below.
        const int kind = selected.Size() == 1 ? selected[0]->GetBlock()->GetBlockType() : -1;
        // Editing the text is offered for a single block of kind 1, 2 or 14.
        if (!(selected.Size() == 1 && (kind == 1 || kind == 2 || kind == 14))) {
            removeAndPrune(*popup, ID_EDIT_TEXT);
        }
        // Grouping stays for two or more blocks and for a single block of kind 0. One block of
        // kind 1 loses both commands; three blocks keep them whatever their kinds are.
        if (selected.Size() <= 1 && kind != 0) {
            removeAndPrune(*popup, ID_GROUP);
            removeAndPrune(*popup, ID_UNGROUP);
        }
        // Added after the removals, so the commands in the tail are not affected by them.
        WEX::AppendPopupMenuResource(*popup, MenuSelectionTail);
    } else {
        popup = WEX::LoadPopupMenuResource(MenuNoSelection);
        if (popup == nullptr) {
            return nullptr;
        }
    }
    WEX::AppendPopupMenuResource(*popup, MenuCommon);
    // The joined parts can meet with a separator on each side, or end with one, so the whole menu
    // is pruned once more.
    removeExtraSeparators(*popup);
    return popup;
}

// x and y say where the menu opens. The place of the mouse is noted separately in
// contextMenuPoint, in screen coordinates, because the two can differ, for instance when the menu
// is opened from the keyboard.
void CVelmoraView::ShowContextMenu(int x, int y)
{
    if (CBoxPageView::IsPreviewMode()) {
        return;
    }
    POINT cursor{};
    ::GetCursorPos(&cursor);
    contextMenuPoint = KV::CPoint(cursor.x, cursor.y);
    if (std::unique_ptr<WEX::CMenuWindow> popup = BuildContextMenu()) {
        // The main frame owns the menu when there is one, so the chosen command takes the same
        // route as one from the menu bar; otherwise the view receives it itself.
        HWND owner = GetMainFrame() != nullptr ? GetMainFrame()->GetSafeHwnd() : GetSafeHwnd();
        // Set before the menu opens, because the chosen command is posted while the menu is still
        // being tracked.
        contextMenuChoicePending = true;
        WEX::TrackPopupMenu(*popup, x, y, owner);
        // The menu posts the chosen command before it closes; what is posted
        // now runs after that command, so a later Ctrl+V or Edit > Paste no
        // longer counts as chosen from this menu.
        const HWND view = GetSafeHwnd();
        // The window handle is captured and not the view, since the view may be gone by the time
        // the queued call runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [view] {
                // The handle is looked up again here; when it no longer belongs to a view of this
                // class, there is no flag to clear.
                if (auto* self = dynamic_cast<CVelmoraView*>(WEX::CWindow::FromHandle(view))) {
                    self->contextMenuChoicePending = false;
                }
            },
            Qt::QueuedConnection);
    }
}

// ----- Drawing --------------------------------------------------------------------------

bool CVelmoraView::ShouldDrawBlock(IBlock* block)
{
    // A block of kind 1 is hidden while it is being edited, as the editor above it shows its text
    // and drawing both would double it. An edited block of another kind is still drawn beneath its
    // editor.
    if (block == editedBlock && block != nullptr && block->GetBlockType() == 1) {
        return false;
    }
    return !(block->GetBlockType() == KindAlignRuler && !showAlignRulers());
}

