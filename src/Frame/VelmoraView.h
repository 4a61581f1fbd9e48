#pragma once
// The editing view: one page of the open form over the page view
// (CBoxPageView), with the application's part around it.
//
// - Tools: one editing tool per command id, registered in the order of the
//   tool table (ViewTools.cpp); 40035, the main tool, is the default. Which
//   tool commands are enabled follows the page: none without a page or in
//   preview, only the main tool on a locked page, the table separator tools
//   only when the page holds a table.
// - The document (CVelmoraDoc) drives it through IDocumentView: pages are
//   attached and detached, drawing is held during bulk changes
//   (BeginNoRedraw / EndNoRedraw, nesting).
// - The selection order: presentations in the order they were selected; the
//   last one is the primary presentation (drawn as the current one, the
//   source of the status-bar panes). A burst of selection changes posts one
//   "WM_ContextChanged" to the view, whose handler rebuilds the formatting
//   context of the selection once and hands it to the main frame.
// - The status-bar panes 59394 to 59398 and 57645, the context menu (121 with
//   1592 and 1587, or 1591 and 1587), page selection and reordering from the
//   page tabs.
#include "DocumentServices.h"

#include "Form/Layout.h"
#include "Layout/BoxPageView.h"
#include "Layout/FormatContext.h"
#include "Shared/UnSup/ScaleCombo.h"
#include "kv/Array.h"

#include <memory>
#include <unordered_set>

class CContainerView;
class CVelmoraTabControl;
class CMainFrame;
class CVelmoraDoc;
namespace WEX {
class CMenuWindow;
}

// Command ids of the view's tools.
constexpr int ID_TOOL_MAIN = 40035;
constexpr int ID_TOOL_ALIGN_RULER_0 = 40230;
constexpr int ID_TOOL_ALIGN_RULER_1 = 40231;
constexpr int ID_TOOL_TABLE_SEPARATOR_1 = 40136;
constexpr int ID_TOOL_TABLE_SEPARATOR_0 = 40137;
constexpr int ID_TOOL_TABLE_DELETE_SEPARATOR = 40175;
// Status-bar panes the view fills.
constexpr UINT ID_PANE_ELEMENT_POS = 59394;
constexpr UINT ID_PANE_ELEMENT_SIZE = 59395;
constexpr UINT ID_PANE_ELEMENT_HINT = 59396;
constexpr UINT ID_PANE_ELEMENT_KIND = 59397;
constexpr UINT ID_PANE_FORM_NAME = 59398;
constexpr UINT ID_PANE_VIEW_STATE = 57645;
// The append-page command of the new-tab pseudo-tab.
constexpr UINT ID_PAGE_APPEND = 40193;
// ----- Zoom, preview and page commands -----
constexpr UINT ID_PAGE_INSERT = 40192;
constexpr UINT ID_PAGE_IMPORT = 40194;
constexpr UINT ID_PAGE_DELETE = 40166;
constexpr UINT ID_PAGE_PROPERTIES = 40411;
constexpr UINT ID_PAGE_FILLING_TEMPLATE = 40424;
constexpr int ID_TOOL_PICTURE = 40134;

class CVelmoraView : public CBoxPageView, public ILayoutNotification, public IDocumentView {
public:
    // Display parameters of the page view while a page is shown here.
    CVelmoraView();
    ~CVelmoraView() override;

    // Makes the window as a child of parent (null: an internal error).
    bool Create(HWND parent);
    // Once, with a document: hands the view to it.
    void SetDocument(CVelmoraDoc* document);
    CVelmoraDoc* GetDocument() const { return document; }
    CMainFrame* GetMainFrame() const;
    // The container view the view stands in, null when its parent is none.
    CContainerView* GetContainer() const;
    // The container's page tabs; null outside a container.
    CVelmoraTabControl* GetTabControl() const;

    // The last selected presentation still selected; null when none is.
    CBoxPresentation* GetPrimaryPresentation() const;
    const KV::CArray<CBoxPresentation*>& GetSelectionOrder() const { return selectionOrder; }
    // Asks for one rebuild of the formatting context in a later message cycle.
    void PostContextChanged();
    bool IsContextChangePosted() const { return contextChangePosted; }
    // The formatting context of the selection as last rebuilt.
    CFormatContext* GetFormatContext() const { return formatContext.Ptr(); }
    int GetContextRebuildCount() const { return contextRebuilds; }
    bool IsPageShown() const { return pageShown != 0; }

    // The page.
    void SetLayout(ILayout* page, bool flag = false);
    void DetachLayout();

    // IDocumentView.
    void BeginNoRedraw() override;
    void EndNoRedraw() override;
    void ShowPage(int index) override;
    void RefreshAll() override;
    void OnPageSelected() override;
    void Repaint() override;
    KV::CPoint GetScrollPosition() const override { return CBoxPageView::GetScrollPosition(); }
    void SetScrollPosition(const KV::CPoint& position) override { SetWindowScrollPosition(position); }
    // In-place text editing comes with its own editor; until then nothing is edited.
    bool IsInPlaceEditing() const override { return editedBlock != nullptr; }
    void EndInPlaceEditing() override { editedBlock = nullptr; }
    void ClearBlocksFlag() override { CBoxPageView::ClearBlocksFlag(); }
    bool IsPreviewMode() const override { return CBoxPageView::IsPreviewMode(); }

    // Undo and redo of the main frame (57643, 57644).
    void Undo();
    void Redo();
    bool CanUndo();
    bool CanRedo();

    // The rule of the tool commands: whether the command of a registered tool
    // is enabled now.
    bool IsToolCommandEnabled(int id) const;

    // The context menu for the current selection (before it is shown).
    std::unique_ptr<WEX::CMenuWindow> BuildContextMenu();

    // Page-view hooks.
    bool IsToolUsable(CBoxEditorTool* tool) override;
    bool IsToolRegistered(int id) override { return FindTool(id) >= 0 && IsToolCommandEnabled(id); }
    void SelectTool(int id) override;
    void RefreshCurrentTool() override;
    void OnToolDragStarting() override;
    bool IsPrimaryPresentation(CBoxPresentation* presentation) const override;
    void OnBeforeAttach() override;
    void OnPresentationSelected(CBoxPresentation* presentation) override;
    void OnPresentationDeselected(CBoxPresentation* presentation) override;
    void OnPresentationDestroyed(CBoxPresentation* presentation) override;
    void OnBlockChanged(IBlock* block) override;
    bool ShouldDrawBlock(IBlock* block) override;
    HCURSOR GetCursor() override;
    void ShowContextMenu(int x, int y) override;
    void OnScrollPositionChanged(int dx, int dy) override;

    // ILayoutNotification.
    void OnResolutionChanged(ILayout* layout, int oldResolution) override;
    bool OnSizeChanged(ILayout* layout, const KV::CSize& oldSize) override;
    void OnNameChanged(ILayout* layout, const KV::CUnicodeString& oldName) override;
    void OnLayoutChanged(ILayout* layout) override;
    void OnColorsChanged(ILayout* layout) override;

    bool OnCmdMsg(UINT id, UINT code, void* extra, const WEX::CMessageMapEntry** found) override;

    // Millimetres with one decimal of a value in hundredths of a millimetre,
    // with the locale's decimal separator ("12.3" for 1234).
    static KV::CUnicodeString FormatMillimetres(int value);

    // ----- Zoom, preview and page commands (ViewZoom.cpp, ViewPages.cpp) -----
    // The zoom box's scales, in the order the list shows them.
    static void GetScaleList(CScaleList& list);
    // Doubles (0) or halves (1) the zoom within the limits, keeping the area in view.
    void ZoomStep(int direction);
    // round(100 x zoom / base scale).
    int GetZoomPercent() const;
    // Enters or leaves preview: the pages one below the other, nothing to edit.
    void TogglePreview();
    // Pending page while a scroll-bar drag crosses pages in preview; -1 when none.
    int GetPendingPreviewPage() const { return pendingPreviewPage; }
    // The zoom into the shell settings, and back when a page is attached.
    void SaveZoom();
    void RestoreZoom();
    KV::CSize GetTotalSize() const override;
    void EnsureVisible(const KV::CRect& deviceRect) override;
    KV::CSize GetPreviewOffset() const override;
    void Draw(HDC dc) override;
    void OnZoomChanged() override;
    // A page is attached and it carries a page identifier (it was published) / none.
    bool IsPagePublished() const;
    bool IsPageUnpublished() const;
    // Links every page's blocks to its align rulers (without link: refreshes the rulers only).
    void LinkAllPagesToAlignRulers(bool link);

    WEX_DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnContextChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnTabSelectPage(WPARAM wParam, LPARAM lParam);
    LRESULT OnTabDropped(WPARAM wParam, LPARAM lParam);
    LRESULT OnUpdateShellSettings(WPARAM wParam, LPARAM lParam);
    LRESULT OnViewSize(WPARAM wParam, LPARAM lParam);
    void OnUpdatePaneFormName(WEX::CCmdUI* ui);
    void OnUpdatePanePosition(WEX::CCmdUI* ui);
    void OnUpdatePaneSize(WEX::CCmdUI* ui);
    void OnUpdatePaneKind(WEX::CCmdUI* ui);
    void OnUpdatePaneHint(WEX::CCmdUI* ui);
    void OnUpdatePaneViewState(WEX::CCmdUI* ui);
    void OnUndo() { Undo(); }
    void OnRedo() { Redo(); }
    void OnUpdateUndo(WEX::CCmdUI* ui) { ui->Enable(CanUndo()); }
    void OnUpdateRedo(WEX::CCmdUI* ui) { ui->Enable(CanRedo()); }
    // ----- Zoom, preview and page commands (ViewZoom.cpp, ViewPages.cpp) -----
    LRESULT OnGetScaleList(WPARAM wParam, LPARAM lParam);
    LRESULT OnScaleChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseWheelMessage(WPARAM wParam, LPARAM lParam);
    void OnAppendPage();
    void OnUpdateAppendPage(WEX::CCmdUI* ui);
    void OnInsertPage();
    void OnImportPage();
    void OnUpdatePageListCommand(WEX::CCmdUI* ui);
    void OnDeletePage();
    void OnUpdateDeletePage(WEX::CCmdUI* ui);
    void OnPageProperties();
    void OnUpdatePageProperties(WEX::CCmdUI* ui);
    void OnFillingTemplate();
    void OnUpdateFillingTemplate(WEX::CCmdUI* ui);

private:
    // One undo or redo step; a step that adds or removes pages checks the form
    // again when its results show.
    void undoStep(bool redo);
    // The formatting context, the properties pane, the page tabs and the
    // current tool follow a page attached or detached.
    void afterPageChange();
    void rebuildFormatContext();
    void updateContainer(bool shown);
    void updateTabState();
    void trackSelection(CBoxPresentation* presentation);
    void pruneSelectionOrder();
    bool pageHasTable() const;

    CVelmoraDoc* document = nullptr;
    KV::CArray<CBoxPresentation*> selectionOrder;
    // The members of selectionOrder, for the lookups of every selection change.
    std::unordered_set<CBoxPresentation*> inOrder;
    int pageShown = 0;
    IBlock* editedBlock = nullptr;
    KV::rational textScale{1};
    KV::CPoint contextMenuPoint;
    KV::CPtr<CFormatContext> formatContext;
    bool applying = false;
    bool contextChangePosted = false;
    int contextRebuilds = 0;
    int noRedraw = 0;
    int zoomModeCopy = 0;
    ILayout* subscribed = nullptr;
    // ----- Zoom, preview and page commands -----
    // Ends in-place editing and makes the page view the active pane.
    void beginPageCommand();
    // Preview: the page at a scroll position, a page change, the wheel's line steps.
    void previewScrolled();
    void previewShowPage(int index, int offset);
    bool previewWheel(int lines);
    void previewSliderReleased();
    int previewPageHeight() const;
    int pendingPreviewPage = -1;
    bool previewPaging = false;
    bool restorePercentPending = false;
    bool sliderHooked = false;
};

// The view's settings source of the page view: the shell settings.
void RegisterShellPageViewSettings();
