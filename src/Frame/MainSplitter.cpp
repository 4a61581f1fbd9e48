// The three splitters of the main frame, the captioned panes and their state.
#include "MainSplitter.h"

#include "ContainerView.h"
#include "LayoutTreeView.h"
#include "PropertiesWindow.h"
#include "SettingsShell.h"
#include "VelmoraView.h"

#include "kv/Errors.h"
#include "win/WinControls.h"

namespace {

const KV::CMessage MsgResultsTitle("MSG_VM_LAYOUT_CHECKFORM_WINDOW_TITLE");
const KV::CMessage MsgTreeTitle("MSG_VM_LAYOUT_DOCUMENTMODEL_WINDOW_TITLE");
const KV::CMessage MsgPropertiesTitle("MSG_VM_LAYOUT_PROPERTIES_WINDOW_TITLE");

constexpr DWORD PaneStyle = 0x52000000; // child, visible, clip siblings
// A 1 by 1 starting rectangle for windows that get their real size later, from the splitter or the
// docking layout.
constexpr RECT Tiny{0, 0, 1, 1};

// Whether the notification is the close button of a caption.
bool isCaptionClose(LPARAM lParam)
{
    // The header comes first in every notification structure, so the code is tested before item is
    // read; notifications of other kinds may be shorter than NMBUTTONCOMMAND.
    const auto* note = reinterpret_cast<const WEX::NMBUTTONCOMMAND*>(lParam);
    return note != nullptr && note->hdr.code == WEX::NM_BUTTONCOMMAND && note->item == WEX::CaptionCloseItem;
}

// Finds the main splitter from a left or right splitter's handle. The argument must be a direct
// child of the main splitter, otherwise the cast yields null and the assertion fails.
CMainSplitter* mainSplitterOf(HWND window)
{
    auto* splitter = dynamic_cast<CMainSplitter*>(WEX::CWindow::FromHandle(::GetParent(window)));
    KV_ASSERT(splitter != nullptr);
    return splitter;
}

} // namespace

// ----- Captioned frames and placeholders ------------------------------------------------

bool CFrameWithCaption::Create(HWND parent, const KV::CUnicodeString& caption)
{
    if (!CreateChildFrame(parent, Tiny, PaneStyle)) {
        return false;
    }
    SetDockHost(GetSafeHwnd());
    if (!captionControl.Create(GetSafeHwnd(), 2)) {
        return false;
    }
    // The text goes straight to the caption control, so that window has to exist by now.
    SetCaption(caption);
    // The caption takes a strip of 16 at the top; the window passed to SetWorkAreaWindow later
    // gets the rest.
    AddDockedPane(captionControl.GetSafeHwnd(), WEX::DS_Top, 16);
    return true;
}

void CFrameWithCaption::SetCaption(const KV::CUnicodeString& text)
{
    captionText = text;
    captionControl.SetCaptionText(text);
}

// Passes a click on the caption's close button up to the enclosing splitter. The parent knows its
// panes by frame handle and never sees the caption control, so a copy of the notification is sent
// with this frame as the sender.
bool CFrameWithCaption::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->hwndFrom == captionControl.GetSafeHwnd() && isCaptionClose(lParam)) {
        // The splitter hides this pane; it learns which from the sender.
        WEX::NMBUTTONCOMMAND note = *reinterpret_cast<const WEX::NMBUTTONCOMMAND*>(lParam);
        note.hdr.hwndFrom = GetSafeHwnd();
        ::SendMessageW(GetParent(), WM_NOTIFY, wParam, reinterpret_cast<LPARAM>(&note));
        *result = 1;
        return true;
    }
    return WEX::CFrameWindow::OnNotify(wParam, lParam, result);
}

// Passes on commands from direct child controls that have no CWindow object. The plain results
// list is such a control: its double click arrives here first and reaches CLeftSplitter::OnCommand
// only through this forwarding. Menu and accelerator commands carry no control handle and take the
// normal route.
bool CFrameWithCaption::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const auto control = reinterpret_cast<HWND>(lParam);
    if (control != nullptr && control != captionControl.GetSafeHwnd() && ::GetParent(control) == GetSafeHwnd() &&
        WEX::CWindow::FromHandle(control) == nullptr) {
        ::SendMessageW(GetParent(), WM_COMMAND, wParam, lParam);
        return true;
    }
    return WEX::CFrameWindow::OnCommand(wParam, lParam);
}

// Creates an empty window in the shadow colour. It has no size until it becomes a frame's work
// area, and it fills the properties pane while there is no layout to show.
bool CPlaceholderWnd::Create(HWND parent)
{
    const KV::CUnicodeString className = WEX::RegisterWindowClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
        ::GetSysColorBrush(COLOR_BTNSHADOW));
    return CreateEx(WS_EX_CLIENTEDGE, className.Ptr(), u"", PaneStyle, RECT{0, 0, 0, 0}, parent, 0);
}

// ----- Left splitter --------------------------------------------------------------------

CLeftSplitter::CLeftSplitter() = default;
CLeftSplitter::~CLeftSplitter() = default;

bool CLeftSplitter::Create(HWND parent, CVelmoraDoc* document)
{
    if (!CreateSplitter(parent, Tiny, 0x54000000)) {
        return false;
    }
    MakeSplitter(SO_Stacked);
    container = std::make_unique<CContainerView>();
    // The windows are created inside KV_ASSERT, so this setup relies on the macro evaluating its
    // argument.
    KV_ASSERT(container->Create(GetSafeHwnd(), document));
    KV_ASSERT(resultsFrame.Create(GetSafeHwnd(), MsgResultsTitle.UnicodeStr()));
    // The kind of results display is chosen once, here. With a factory registered, only the
    // document is kept and MakeResultsWindow builds the window on first need; without one, a plain
    // list box is made at once.
    if (GetCheckResultsWindowFactory() != nullptr) {
        resultsDocument = document;
    } else {
        // LBS_NOTIFY makes the list report double clicks. LBS_SORT must stay out: a row number is
        // used directly as an index into findings.
        resultsList = ::CreateWindowExW(WS_EX_CLIENTEDGE, u"LISTBOX", u"",
            WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 0, 0, 1, 1, resultsFrame.GetSafeHwnd(), nullptr, nullptr,
            nullptr);
        KV_ASSERT(resultsList != nullptr);
        resultsFrame.SetWorkAreaWindow(resultsList);
    }
    SetSplitRatio(4, 5);
    SetFirstPane(container->GetSafeHwnd());
    SetSecondPane(resultsFrame.GetSafeHwnd());
    // Maximize acts on the active pane, so the view is made active first. The results pane
    // therefore starts hidden.
    SetActivePane(0);
    Maximize();
    return true;
}

// Builds the registered results window on first use. Calling it again does nothing, and a splitter
// that already has the plain list keeps it even if a factory is registered later.
void CLeftSplitter::MakeResultsWindow()
{
    TCheckResultsWindowFactory factory = GetCheckResultsWindowFactory();
    if (resultsWindow != nullptr || resultsList != nullptr || factory == nullptr) {
        return;
    }
    resultsWindow = factory(resultsFrame.GetSafeHwnd(), resultsDocument);
    KV_ASSERT(resultsWindow != nullptr);
    resultsFrame.SetWorkAreaWindow(resultsWindow->GetWindowHandle());
}

CVelmoraView* CLeftSplitter::GetView() const
{
    return container == nullptr ? nullptr : container->GetView();
}

void CLeftSplitter::SetCheckResults(const KV::CArray<CFormCheckResult>& results)
{
    // Results may arrive before the pane was ever shown, so the window is made here if needed.
    MakeResultsWindow();
    if (resultsWindow != nullptr) {
        resultsWindow->SetResults(results);
        return;
    }
    // The copy and the list rows are filled in the same order, which lets ShowCheckResult map a
    // selected row back to its finding.
    findings = results;
    ::SendMessageW(resultsList, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < findings.Size(); ++i) {
        ::SendMessageW(resultsList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(findings[i].Message.Ptr()));
    }
}

void CLeftSplitter::ClearCheckResults()
{
    if (resultsWindow == nullptr && resultsList == nullptr) {
        return; // the results window is not made yet: it has no findings
    }
    if (resultsWindow != nullptr) {
        resultsWindow->ClearResults();
        return;
    }
    // An empty array clears the rows and findings together, so no row is left without its finding.
    SetCheckResults(KV::CArray<CFormCheckResult>());
}

// Drops the findings of a removed page and moves those of later pages down by one. With page 2
// removed, findings on pages 1, 2 and 4 become findings on pages 1 and 3.
void CLeftSplitter::OnCheckedPageRemoved(int pageIndex)
{
    if (resultsWindow == nullptr && resultsList == nullptr) {
        return; // the results window is not made yet: it has no findings
    }
    if (resultsWindow != nullptr) {
        resultsWindow->OnPageRemoved(pageIndex);
        return;
    }
    KV::CArray<CFormCheckResult> remaining;
    for (const CFormCheckResult& finding : findings) {
        if (finding.PageIndex != pageIndex) {
            remaining.Add(finding);
            if (finding.PageIndex > pageIndex) {
                // The finding in the loop is const, so the copy just added is the one renumbered.
                --remaining[remaining.Size() - 1].PageIndex;
            }
        }
    }
    SetCheckResults(remaining);
}

void CLeftSplitter::ShowCheckResult(int index)
{
    CVelmoraView* view = GetView();
    // With no row selected, LB_GETCURSEL gives -1, which is turned away here.
    if (index < 0 || index >= findings.Size() || view == nullptr) {
        return;
    }
    view->ShowBlocksOfPage(findings[index].PageIndex, findings[index].Blocks);
}

bool CLeftSplitter::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The null test matters when a factory supplies the results window: resultsList is then null
    // and would match every menu command, whose lParam is zero.
    if (reinterpret_cast<HWND>(lParam) == resultsList && resultsList != nullptr) {
        if (HIWORD(wParam) == LBN_DBLCLK) {
            ShowCheckResult(static_cast<int>(::SendMessageW(resultsList, LB_GETCURSEL, 0, 0)));
        }
        // Other notifications of the list, such as a focus change, also count as handled and go no
        // further.
        return true;
    }
    return WEX::CSplitterWindow::OnCommand(wParam, lParam);
}

namespace {

// Initialised with a constant, so a registration made during another file's static initialisation
// is not overwritten.
TCheckResultsWindowFactory checkResultsWindowFactory = nullptr;

} // namespace

// Has to run before CLeftSplitter::Create, which looks at the factory to decide between the
// registered window and the plain list.
void RegisterCheckResultsWindowFactory(TCheckResultsWindowFactory factory)
{
    checkResultsWindowFactory = factory;
}

TCheckResultsWindowFactory GetCheckResultsWindowFactory()
{
    return checkResultsWindowFactory;
}

int CLeftSplitter::GetCheckResultCount() const
{
    return static_cast<int>(::SendMessageW(resultsList, LB_GETCOUNT, 0, 0));
}

bool CLeftSplitter::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->hwndFrom == resultsFrame.GetSafeHwnd() && isCaptionClose(lParam)) {
        // Hiding goes through the main splitter, which holds the show and hide rules for all three
        // side panes.
        mainSplitterOf(GetSafeHwnd())->ShowResultsPane(false);
        *result = 1;
        return true;
    }
    return WEX::CSplitterWindow::OnNotify(wParam, lParam, result);
}

// ----- Right splitter -------------------------------------------------------------------

CRightSplitter::CRightSplitter() : layoutTree(std::make_unique<CLayoutTreeView>()) {}

bool CRightSplitter::Create(HWND parent)
{
    if (!CreateSplitter(parent, Tiny, 0x54000000)) {
        return false;
    }
    MakeSplitter(SO_Stacked);
    KV_ASSERT(treeFrame.Create(GetSafeHwnd(), MsgTreeTitle.UnicodeStr()));
    KV_ASSERT(layoutTree->Create(treeFrame.GetSafeHwnd()));
    treeFrame.SetWorkAreaWindow(layoutTree->GetSafeHwnd());
    KV_ASSERT(propertiesFrame.Create(GetSafeHwnd(), MsgPropertiesTitle.UnicodeStr()));
    KV_ASSERT(propertiesPlaceholder.Create(propertiesFrame.GetSafeHwnd()));
    // The placeholder stands in until RecreatePropertiesWindow is given a layout.
    propertiesFrame.SetWorkAreaWindow(propertiesPlaceholder.GetSafeHwnd());
    SetSplitRatio(2, 3);
    SetFirstPane(treeFrame.GetSafeHwnd());
    SetSecondPane(propertiesFrame.GetSafeHwnd());
    return true;
}

bool CRightSplitter::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && isCaptionClose(lParam)) {
        // Both frames put their own handle into the notification they pass up, and that tells the
        // two close buttons apart.
        if (header->hwndFrom == treeFrame.GetSafeHwnd()) {
            mainSplitterOf(GetSafeHwnd())->ShowTreePane(false);
            *result = 1;
            return true;
        }
        if (header->hwndFrom == propertiesFrame.GetSafeHwnd()) {
            mainSplitterOf(GetSafeHwnd())->ShowPropertiesPane(false);
            *result = 1;
            return true;
        }
    }
    return WEX::CSplitterWindow::OnNotify(wParam, lParam, result);
}

// ----- The properties window ------------------------------------------------------------

CRightSplitter::~CRightSplitter()
{
    // The destructor body runs before any member is destroyed, so the properties window goes while
    // its parent frame still exists, whatever the order of declaration.
    propertiesWindow.reset();
}

// Replaces the properties window for another layout, or puts the placeholder back when layout is
// null; context is not used in that case.
void CRightSplitter::RecreatePropertiesWindow(ILayout* layout, bool locked, CFormatContext* context)
{
    // The old window stays alive until its successor is the frame's work area, so the frame does
    // not refer to a destroyed window during the exchange.
    std::unique_ptr<CPropertiesWindow> old = std::move(propertiesWindow);
    if (layout != nullptr) {
        propertiesWindow = std::make_unique<CPropertiesWindow>(propertiesFrame.GetSafeHwnd(), layout, locked);
        propertiesPlaceholder.ShowWindow(SW_HIDE);
        propertiesFrame.SetWorkAreaWindow(propertiesWindow->GetSafeHwnd());
        propertiesWindow->SetFormatContext(context);
    } else {
        propertiesPlaceholder.ShowWindow(SW_SHOW);
        propertiesFrame.SetWorkAreaWindow(propertiesPlaceholder.GetSafeHwnd());
    }
    old.reset();
}

void CRightSplitter::RememberPropertiesPage()
{
    // A missing window or one without tabs leaves the earlier value alone. Calling this before
    // RecreatePropertiesWindow and ActivateRememberedPage after it carries the chosen page over to
    // the new window.
    if (propertiesWindow != nullptr && propertiesWindow->GetTabCount() > 0) {
        rememberedPage = propertiesWindow->GetActivePageType();
    }
}

void CRightSplitter::ActivateRememberedPage()
{
    if (propertiesWindow != nullptr) {
        propertiesWindow->ActivatePageOfType(rememberedPage);
    }
}

// ----- Main splitter --------------------------------------------------------------------

bool CMainSplitter::Create(HWND parent, CVelmoraDoc* document)
{
    if (!CreateSplitter(parent, Tiny, PaneStyle)) {
        return false;
    }
    MakeSplitter(SO_SideBySide);
    KV_ASSERT(left.Create(GetSafeHwnd(), document));
    KV_ASSERT(right.Create(GetSafeHwnd()));
    // The tree works on the view, which exists only once the left side has been created; hence
    // left before right.
    right.GetLayoutTree()->SetView(left.GetView());
    SetSplitRatio(4, 5);
    SetFirstPane(left.GetSafeHwnd());
    SetSecondPane(right.GetSafeHwnd());
    // Comes last because it restores layouts and hides panes, which needs both sides in place.
    RestoreState();
    return true;
}

bool CMainSplitter::IsResultsPaneShown() const
{
    // Two levels decide: the main splitter must not give all its room to the right side (1), nor
    // the left splitter all its room to the view (0).
    return GetMaximizedPane() != 1 && left.GetMaximizedPane() != 0;
}

bool CMainSplitter::IsTreePaneShown() const
{
    return GetMaximizedPane() != 0 && right.GetMaximizedPane() != 1;
}

bool CMainSplitter::IsPropertiesPaneShown() const
{
    // Pane 0 maximized in the main splitter hides the whole right side, whatever the right
    // splitter's own state says.
    return GetMaximizedPane() != 0 && right.GetMaximizedPane() != 0;
}

void CMainSplitter::ShowResultsPane(bool show)
{
    if (show) {
        left.MakeResultsWindow();
        if (GetMaximizedPane() == 1) {
            Restore();
        }
        if (left.GetMaximizedPane() == 0) {
            left.Restore();
        }
    } else {
        // Only the left splitter changes here; the right side keeps its state.
        left.SetActivePane(0);
        left.Maximize();
    }
}

void CMainSplitter::ShowTreePane(bool show)
{
    // Read before anything changes, since Restore alters the answer. Say both panes are hidden and
    // the right splitter is still maximized on pane 1: after Restore the properties would count as
    // shown, and asking for the tree would bring up both.
    const bool propertiesShown = IsPropertiesPaneShown();
    if (show) {
        if (GetMaximizedPane() == 0) {
            Restore();
        }
        if (propertiesShown) {
            if (right.IsMaximized()) {
                right.Restore();
            }
        } else {
            // The right splitter may still be maximized on the properties, so it is restored
            // before the tree is made active and maximized.
            right.Restore();
            right.SetActivePane(0);
            right.Maximize();
        }
    } else if (propertiesShown) {
        right.Restore();
        right.SetActivePane(1);
        right.Maximize();
    } else {
        // With neither pane left to show, the right side goes as a whole and the left side takes
        // all the room.
        SetActivePane(0);
        Maximize();
    }
}

void CMainSplitter::ShowPropertiesPane(bool show)
{
    // As in ShowTreePane, the other pane's state has to be taken before Restore changes it.
    const bool treeShown = IsTreePaneShown();
    if (show) {
        if (GetMaximizedPane() == 0) {
            Restore();
        }
        if (treeShown) {
            if (right.IsMaximized()) {
                right.Restore();
            }
        } else {
            right.Restore();
            right.SetActivePane(1);
            right.Maximize();
        }
    } else if (treeShown) {
        right.Restore();
        right.SetActivePane(0);
        right.Maximize();
    } else {
        SetActivePane(0);
        Maximize();
    }
}

void CMainSplitter::ActivateViewPane()
{
    // Acts only when the results pane is the active one; an active pane on the right side keeps
    // its place.
    if (GetActivePane() == 0 && left.GetActivePane() == 1) {
        left.SetActivePane(0);
        SetActivePane(0);
    }
}

void CMainSplitter::RestoreState()
{
    const CMainFrameSettings& settings = GetShellSettings()->MainFrame;
    // The layouts come first, because the calls below change which pane is maximized. With both
    // flags false, hiding the tree leaves the properties alone, then hiding those maximizes the
    // left side.
    left.RestoreLayout(settings.LeftPaneLayout);
    right.RestoreLayout(settings.RightPaneLayout);
    RestoreLayout(settings.Layout);
    ShowTreePane(settings.ShowTreePane);
    ShowPropertiesPane(settings.ShowPropertiesPane);
    // The results of the last check are gone: their pane starts hidden.
    ShowResultsPane(false);
}

void CMainSplitter::SaveState()
{
    CMainFrameSettings& settings = GetShellSettings()->MainFrame;
    settings.LeftPaneLayout = left.SaveLayout();
    settings.RightPaneLayout = right.SaveLayout();
    settings.Layout = SaveLayout();
    // The flags combine the state of both splitters, so they are stored beside the layouts and
    // RestoreState applies them on top. The results pane has no flag, as it always starts hidden.
    settings.ShowTreePane = IsTreePaneShown();
    settings.ShowPropertiesPane = IsPropertiesPaneShown();
}
