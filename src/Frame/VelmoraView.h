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

#include "Form/BlockServices.h"
#include "Form/Layout.h"
#include "Layout/BoxPageView.h"
#include "Layout/FormatContext.h"
#include "Layout/Operations.h"
#include "Shared/UnSup/ScaleCombo.h"
#include "image/ImageInterfaces.h"
#include "kv/Array.h"

#include <functional>
#include <memory>
#include <unordered_set>

namespace KV {
class CReplacingFile;
}

struct CPdfFormDescription;
class CPDFExporter;
class CPdfExportSettings;
class IPDFExporterCallback;
class CContainerView;
class CTextFieldEdit;
class CUndoGroupGuard;
class IUndoStack;
class CLayoutTreeView;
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
// ----- Page image export -----
constexpr UINT ID_EXPORT_FORM_IMAGE = 40090;
constexpr UINT ID_EXPORT_SEPARATED_IMAGES = 40400;

class CVelmoraView : public CBoxPageView, public ILayoutNotification, public IDocumentView, public ICurrentPageView {
public:
    // The page view's display factors a, b, c and d while a page is shown here.
    static constexpr int DisplayFactors[4] = {1, 3, 1, 7};

    // Display parameters of the page view while a page is shown here.
    CVelmoraView();
    ~CVelmoraView() override;

    // Makes the window as a child of parent (null: an internal error).
    bool Create(HWND parent);
    // Once, with a document: hands the view to it.
    void SetDocument(CVelmoraDoc* document);
    // Before the document goes while this view lives on: lets go of its page
    // and of the document.
    void ReleaseDocument();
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
    // In-place text editing (InPlaceEditing.cpp): declared below.
    void ClearBlocksFlag() override { CBoxPageView::ClearBlocksFlag(); }
    bool IsPreviewMode() const override { return CBoxPageView::IsPreviewMode(); }

    // Writes every page of the form, drawn as printed, into the PDF file at
    // target (PdfExportCommands.cpp): the settings copy takes the picture
    // resolution; data is the interactive form's description or null. The
    // target is replaced only by a file written whole.
    // The selected blocks in the order they were selected (the primary one
    // last), and their selection again afterwards: an export draws the pages
    // (in this view or a hidden one, which takes the blocks' selection state)
    // and changes nothing, so it leaves the selection as it found it.
    void GetSelectedBlocksInOrder(KV::CArray<IBlock*>& blocks) const;
    void ReselectBlocks(const KV::CArray<IBlock*>& blocks);
    void ExportPagesAsPdf(const KV::CUnicodeString& target, int resolution, const CPdfFormDescription* data,
        const CPdfExportSettings& settings, IPDFExporterCallback* callback);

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

    // ICurrentPageView: registered while a page is shown, so that the page's
    // align rulers snap within a distance measured in this view.
    bool GetHandleHalfSize(IBlock* block, KV::CPoint& halfSize) override;
    KV::rational GetZoomRatio() override;

    // ILayoutNotification.
    void OnResolutionChanged(ILayout* layout, int oldResolution) override;
    bool OnSizeChanged(ILayout* layout, const KV::CSize& oldSize) override;
    void OnNameChanged(ILayout* layout, const KV::CUnicodeString& oldName) override;
    void OnLayoutChanged(ILayout* layout) override;
    void OnColorsChanged(ILayout* layout) override;

    bool OnCmdMsg(UINT id, UINT code, void* extra, const WEX::CMessageMapEntry** found) override;

    // ----- In-place text editing (InPlaceEditing.cpp) -----
    // A static text, a checkmark's caption or a group box's caption is typed
    // into in place through one editor (CTextFieldEdit, control 1003); the
    // whole edit is one undo group of the page, closed when it ends.
    // Whether an editor is open; one whose window is gone, or one in preview
    // mode, is an internal error.
    bool IsInPlaceEditing() const override;
    // Opens the editor over the presentation's block (kinds 1, 2 and 14),
    // ending an edit under way first; with a click point (layout dots) the
    // caret goes there, else the whole text is selected. Nothing for null or
    // a locked block (which is still selected). Whether an editor opened.
    bool BeginInPlaceEditing(CBoxPresentation* presentation, const KV::CPoint* clickPoint = nullptr);
    // Ends the edit: turns a vertical text back, closes the editor, renames
    // the labelled field after the text, grows the enclosing group boxes and
    // closes the undo group. False when nothing was edited.
    bool EndInPlaceEditing() override;
    // The grey frame drawn around the open editor, on screen only.
    static constexpr COLORREF InPlaceEditorFrameColour = RGB(0xAF, 0xAF, 0xAF);
    void DrawAfterBlocks(HDC dc, bool printing) override;
    // The open editor (the entry of the edit commands while editing), or null.
    CTextFieldEdit* GetInPlaceEditor() const { return inPlaceEditor.get(); }
    IBlock* GetEditedBlock() const { return editedBlock; }
    // Places the editor over its block's text area again (after the block
    // moved, grew, or the zoom or scroll position changed).
    void MoveInPlaceEditorOverBlock();
    // ----- Clipboard of blocks (ViewClipboard.cpp) and the layout tree -----
    // The blocks at these indices of the page's list go to the clipboard as
    // one archive (the data-model extract of their fields, then a page that
    // holds copies of them); a text-carrying primary block adds its text.
    void CopyBlocksToClipboard(const KV::CArray<int>& indices);
    // Pastes the blocks on the clipboard into the page as one undo step and
    // hands back the new blocks (last to first); nothing when the blocks
    // format is absent. Damaged or foreign data, or blocks that do not fit
    // the page at its resolution, raise a checked error and change nothing.
    void PasteBlocksFromClipboard(KV::CArray<IBlock*>& blocks);
    // Pastes, then moves the pasted selection's top-left corner to the point
    // (layout dots); while a text is edited in place the editor pastes.
    void PasteAt(const KV::CPoint& point);
    bool CanPaste() const;
    // The main frame's paste: 3 mm below the selection; without a selection
    // where the blocks were on their page when that place is free and inside
    // the margins, else at a free place inside the margins on screen.
    void PasteBelowSelection();
    UINT GetBlocksClipboardFormat() const { return blocksFormat; }
    UINT GetTextClipboardFormat() const { return textFormat; }
    // The tree pane of the main frame; null without one.
    CLayoutTreeView* GetLayoutTree() const;

    // Millimetres with one decimal of a value in hundredths of a millimetre,
    // with the locale's decimal separator ("12.3" for 1234).
    static KV::CUnicodeString FormatMillimetres(int value);

    // ----- Arrangement, keyboard and formatting commands (ViewArrange.cpp,
    // ViewKeyboard.cpp, ViewFormat.cpp) ------------------------------------------------
    // A page is attached, it is not locked and the view is not in preview.
    bool IsEditable() const { return CanEditLayout() && !CBoxPageView::IsPreviewMode(); }
    // The selected presentations whose blocks lie in no blocks group or table.
    void GetTopLevelSelection(KV::CArray<CBoxPresentation*>& out) const;
    // The alignment rule of 40040..40048 for one presentation: its rectangle
    // aligned or sized to the reference (only as far as the presentation may
    // move or change size), at least its block's minimum size, moved into the
    // page (a rectangle wider than the page keeps its left edge at 0).
    KV::CRect AlignRect(CBoxPresentation* presentation, KV::CRect rect, const KV::CRect& reference, UINT command) const;
    // Gives the block the rectangle when it differs from its own (a static
    // text scales its region into it); with groupUpdates, the group boxes
    // around the block and a group box's members re-evaluate membership.
    // Answers whether the block changed.
    bool SetBlockRect(CBoxPresentation* presentation, const KV::CRect& rect, bool groupUpdates);
    // The two deletes: the selection (widened to whole table columns when
    // wholeColumns) goes; unless keepFields, the data-model fields no block
    // of the form uses any more go too. One undo step; nothing on a locked
    // page, in preview or while a text is edited in place.
    void DeleteSelectedBlocks(bool keepFields, bool wholeColumns);
    // Tab and Shift+Tab.
    void SelectNext() override;
    void SelectPrevious() override;
    // The arrow keys: one keyboard move from the first press to the release.
    bool OnArrowUp(int modifiers, UINT flags) override { return arrowDown(0, flags); }
    bool OnArrowRight(int modifiers, UINT flags) override { return arrowDown(1, flags); }
    bool OnArrowDown(int modifiers, UINT flags) override { return arrowDown(2, flags); }
    bool OnArrowLeft(int modifiers, UINT flags) override { return arrowDown(3, flags); }
    void OnArrowUpReleased(int, UINT) override { arrowUp(0); }
    void OnArrowRightReleased(int, UINT) override { arrowUp(1); }
    void OnArrowDownReleased(int, UINT) override { arrowUp(2); }
    void OnArrowLeftReleased(int, UINT) override { arrowUp(3); }
    // 0 idle, 1 begun (pressed once), 2 moving (the key repeats).
    int GetKeyboardMoveState() const { return keyboardMove.state; }
    // Ends a keyboard move under way without changing the page.
    void CancelKeyboardMove();
    // Whatever cancels a mouse operation (a press, a block leaving the page,
    // the focus going away) cancels a keyboard move too.
    void CancelMouseOperation() override;
    bool PreTranslateMessage(MSG* message) override;
    // The formatting context of the selection, built again now.
    void RebuildFormatContext() { rebuildFormatContext(); }
    // Writes the changed attributes of the context into its blocks, as one
    // undo step (the properties window and the property pages hand their
    // edited copy here).
    void ApplyFormatContext(CFormatContext* context, const CFormatMask& changed);
    // The format toolbar's state of 40060, 40064 and 40065; other ids leave
    // the flag alone.
    void GetFormatToolbarState(UINT id, bool& flag) const;
    // ------------------------------------------------------------------------------------
    // ----- Zoom, preview and page commands (ViewZoom.cpp, ViewPages.cpp) -----
    // The zoom box's scales, in the order the list shows them.
    static void GetScaleList(CScaleList& list);
    // Doubles (0) or halves (1) the zoom within the limits. The layout point
    // at the view's centre stays there, or the one under clientPoint (the
    // pointer of Ctrl+wheel) when given; a selection that the step left
    // wholly out of sight is scrolled into view.
    void ZoomStep(int direction, const KV::CPoint* clientPoint = nullptr);
    // round(100 x zoom / base scale).
    int GetZoomPercent() const;
    // Shows the blocks on the page of the index (a form check's finding): the
    // page becomes current, the blocks still on it are selected and scrolled
    // into view. A page or block gone since selects nothing there; nothing
    // happens in preview. False when some block is gone.
    bool ShowBlocksOfPage(int pageIndex, const KV::CArray<KV::CPtr<IBlock>>& blocks);
    // The blocks that are still blocks of the page shown, in order, into
    // found; false when some are not.
    bool CollectExistingBlocks(const KV::CArray<KV::CPtr<IBlock>>& blocks, KV::CArray<IBlock*>& found) const;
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
    // Whether the page's colour style has filling samples to offer.
    bool HasFillingSamples() const;
    // A page is attached and it carries a page identifier (it was published) / none.
    bool IsPagePublished() const;
    bool IsPageUnpublished() const;
    // Links every page's blocks to its align rulers (without link: refreshes the rulers only).
    void LinkAllPagesToAlignRulers(bool link);

    // ----- Page image export and output drawing (ViewExport.cpp) -----
    // What an image export writes: the file (or one name per page in
    // fileNames), the colour type whose save format applies (0 black-and-white,
    // 1 grey, 2 colour), all pages in one file, the resolution in dots per inch.
    struct CExportRequest {
        KV::CUnicodeString fileName;
        int colorType = 0;
        bool allInOne = false;
        int resolution = 0;
        KV::CArray<KV::CUnicodeString> fileNames;
    };
    // The commands 40090 and 40400: the save dialog, then the pages as
    // images, or twice, colour (format 20, "_color") and black and white
    // (format 18, "_bw"). False when the dialog was cancelled.
    bool ExportFormImage();
    bool ExportSeparatedFormImages();
    // Writes every page: one file, or one per page named "<name>_page<N><ext>"
    // (a form of one page gets no suffix). Each file is written beside its
    // target under a temporary name and renamed over it once complete (the
    // one file when all pages are written, a page's file when its page is):
    // every target is tried before a page is written, and a failure while
    // writing leaves the old file whole and the pages before it exported.
    // The page shown, the scroll position and the redraw come back on every
    // path.
    void ExportPages(const CExportRequest& request);
    // The files an export would write that exist already.
    void CollectTargetFiles(const KV::CUnicodeString& fileName, bool separated, bool allInOne,
        KV::CArray<KV::CUnicodeString>& names) const;
    // Drops the page writers of an output that did not end.
    void dropPageOutput();
    // ExportPagesAsPdf's writing, whose file errors may name its temporaries.
    void exportPagesAsPdf(const KV::CUnicodeString& target, const CPdfExportSettings& pageSettings,
        const CPdfFormDescription* data, IPDFExporterCallback* callback);
    // One output of pageCount pages in the format at the resolution.
    void BeginPageOutput(KV::CReplacingFile& file, int pageCount, int format, int resolution);
    // Draws the shown page into the open output (colour type 0 only); target
    // names the file in messages.
    void ExportPage(
        KV::CReplacingFile& file, const KV::CUnicodeString& target, int colorType, int format, int resolution);
    void EndPageOutput(int format);
    // The draft edging of an unpublished page drawn for output or preview.
    void DrawBeforeBlocks(HDC dc, bool printing, bool drawAll) override;

    WEX_DECLARE_MESSAGE_MAP()

protected:
    void OnExportFormImage() { ExportFormImage(); }
    void OnExportSeparatedFormImages() { ExportSeparatedFormImages(); }
    void OnUpdateExportImage(WEX::CCmdUI* ui);
    // ----- Arrangement, keyboard and formatting handlers ---------------------------------
    void OnAlign(UINT id);
    void OnUpdateAlign(WEX::CCmdUI* ui);
    void OnDistribute(UINT id);
    void OnUpdateDistribute(WEX::CCmdUI* ui);
    void OnSnap(UINT id);
    void OnUpdateSnap(WEX::CCmdUI* ui);
    void OnFitToContent();
    void OnUpdateFitToContent(WEX::CCmdUI* ui);
    void OnGroup();
    void OnUngroup();
    void OnAddToGroup();
    void OnUpdateGrouping(WEX::CCmdUI* ui);
    void OnBringToFront();
    void OnSendToBack();
    void OnUpdateOrder(WEX::CCmdUI* ui);
    void OnDeleteWithFields();
    void OnUpdateDeleteWithFields(WEX::CCmdUI* ui);
    void OnDeleteKeepFields();
    void OnUpdateDeleteKeepFields(WEX::CCmdUI* ui);
    void OnClear();
    void OnUpdateClear(WEX::CCmdUI* ui);
    void OnSelectAll();
    void OnUpdateSelectAll(WEX::CCmdUI* ui);
    void OnSelectByType();
    void OnUpdateSelectByType(WEX::CCmdUI* ui);
    void OnDuplicate();
    void OnUpdateDuplicate(WEX::CCmdUI* ui);
    void OnResetTableSeparators();
    void OnUpdateResetTableSeparators(WEX::CCmdUI* ui);
    LRESULT OnChangeFontName(WPARAM wParam, LPARAM lParam);
    LRESULT OnChangeFontSize(WPARAM wParam, LPARAM lParam);
    // A toolbar combo box asks whether it is enabled: wParam its id, lParam the
    // address of its byte (default in, answer out).
    LRESULT OnQueryTarget(WPARAM wParam, LPARAM lParam);
    void OnStyleToggle(UINT id);
    void OnUpdateStyleToggle(WEX::CCmdUI* ui);
    void OnFormatValue(UINT id);
    void OnUpdateFormatValue(WEX::CCmdUI* ui);
    void OnUpdateFontNameBox(WEX::CCmdUI* ui);
    void OnUpdateFontSizeBox(WEX::CCmdUI* ui);
    // -------------------------------------------------------------------------------------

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
    // In-place text editing: double click, 40115, the editor's keys, focus.
    LRESULT OnLButtonDblClkMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetFocusMessage(WPARAM wParam, LPARAM lParam);
    void OnEditText();
    void OnUpdateEditText(WEX::CCmdUI* ui);
    void OnEditorKey(NMHDR* header, LRESULT* result);
    // F2 opens the editor over the one selected text, then the page view's keys.
    LRESULT OnKeyDownForEditing(WPARAM wParam, LPARAM lParam);
    // Clipboard (ViewClipboard.cpp) and the commands handed to the layout tree.
    void OnEditCopy();
    void OnUpdateEditCopy(WEX::CCmdUI* ui);
    void OnEditCut();
    void OnUpdateEditCut(WEX::CCmdUI* ui);
    void OnEditPaste();
    void OnUpdateEditPaste(WEX::CCmdUI* ui);
    void OnTreeCommand(UINT id);
    void OnUpdateTreeCommand(WEX::CCmdUI* ui);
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
    // Gives the view the keyboard when nothing in the main frame has it.
    void takeKeyboardOnShow();
    // ----- Arrangement, keyboard and formatting --------------------------------------------
    // The page's undo stack (null without a page).
    IUndoStack* pageUndoStack() const;
    void alignSelection(UINT command);
    void distributeSelection(bool vertical);
    void widenToTableColumns();
    void groupSelection();
    void ungroupSelection();
    void addSelectionToGroup();
    void bringSelectionToFront();
    void sendSelectionToBack();
    bool arrowDown(int direction, UINT flags);
    void arrowUp(int direction);
    void beginKeyboardMove(int direction);
    void stepKeyboardMove(bool showFeedback = true);
    void finishKeyboardMove();
    // The selected block that stands furthest in the direction (0 up, 1
    // right, 2 down, 3 left): the one that holds a move that way.
    IBlock* blockHoldingMove(int direction) const;
    // The status bar names the block that held the selection, or no longer
    // does once a move went (null).
    void showMoveHolder(IBlock* holder);
    void eraseKeyboardMoveFeedback(CDragOperation& operation);
    void selectCycling(bool next);
    // The editor window's answer to a message while a text is edited in place.
    LRESULT sendToEditor(UINT message, WPARAM wParam, LPARAM lParam);
    // While a text is edited in place, the editor gives the state of the
    // commands it handles itself; false when it gave none.
    bool updateFromEditor(WEX::CCmdUI* ui);
    // Sets one attribute of the selection's context and applies it.
    void setFormatAttribute(int bit, const std::function<void(CFormatContext&)>& assign);
    bool isFormatAttributeEnabled(int bit) const;
    struct CKeyboardMove {
        int state = 0;
        int key = 0;
        CVelmoraView* view = nullptr;
        std::unique_ptr<CDragOperation> operation;
        KV::CPoint point;
        // Whether the operation's feedback is on the view now.
        bool feedbackShown = false;
        // Whether the status bar names a block that held the last move.
        bool holderShown = false;
    };
    CKeyboardMove keyboardMove{0, 0, this, nullptr, KV::CPoint(), false};
    // ---------------------------------------------------------------------------------------

    // One undo or redo step; a step that adds or removes pages checks the form
    // again when its results show.
    void undoStep(bool redo);
    // The formatting context, the properties pane, the page tabs and the
    // current tool follow a page attached or detached.
    void afterPageChange();
    // Ends editing and moves, stops following the page and forgets its
    // presentations and the selection.
    void dropPage();
    void rebuildFormatContext();
    void updateContainer(bool shown);
    void updateTabState();
    void trackSelection(CBoxPresentation* presentation);
    void pruneSelectionOrder();
    bool pageHasTable() const;
    // In-place text editing: the block follows its text; the editor's place.
    void followEditedText(IBlock* block);
    KV::CRect inPlaceEditorTarget() const;
    void setEditedRegion(IBlock* block, const KV::CRect& rect);
    // The letters typed into the editor are only translated into characters.
    bool preTranslateEditorLetter(MSG* message);
    // Clipboard: whether copy has something to copy; the paste point of the
    // context menu; the point wrapped into the page.
    bool canCopySelection() const;
    KV::CPoint contextMenuPastePoint() const;
    KV::CPoint wrapPastePoint(KV::CPoint point) const;
    // PasteAt's body; without a point the pasted blocks go where
    // pastePlaceFor puts them.
    void pasteAndPlace(const KV::CPoint* point);
    // The top-left corner for pasted blocks of the bounds when nothing was
    // selected (see PasteBelowSelection); the pasted blocks do not count as
    // taking room.
    KV::CPoint pastePlaceFor(const KV::CRect& bounds, const KV::CArray<IBlock*>& pasted) const;
    // The layout tree follows the primary presentation.
    void updateTreeSelection();

    CVelmoraDoc* document = nullptr;
    KV::CArray<CBoxPresentation*> selectionOrder;
    // The members of selectionOrder, for the lookups of every selection change.
    std::unordered_set<CBoxPresentation*> inOrder;
    int pageShown = 0;
    // In-place text editing: the block, its editor, an editor whose window
    // is gone (deleted later: it may be ending from inside its own handler),
    // a vertical text's orientation, the undo group of the edit and the
    // editor's rectangle in view coordinates.
    IBlock* editedBlock = nullptr;
    std::unique_ptr<CTextFieldEdit> inPlaceEditor;
    std::unique_ptr<CTextFieldEdit> retiredEditor;
    int savedOrientation = 0;
    std::unique_ptr<CUndoGroupGuard> inPlaceUndoGroup;
    KV::CRect inPlaceEditorRect;
    KV::rational textScale{1};
    KV::CPoint contextMenuPoint;
    // True from the opening of a context menu until the command the menu
    // posted has been handled: only a paste chosen from the menu goes to
    // the menu's point.
    bool contextMenuChoicePending = false;
    KV::CPtr<CFormatContext> formatContext;
    bool applying = false;
    bool contextChangePosted = false;
    int contextRebuilds = 0;
    int noRedraw = 0;
    // A page was shown while nothing is redrawn: the properties pane follows
    // once the view shows again.
    bool paneBehind = false;
    int zoomModeCopy = 0;
    ILayout* subscribed = nullptr;
    // Clipboard formats of blocks and of the private text, registered once.
    UINT blocksFormat = 0;
    UINT textFormat = 0;
    // ----- Zoom, preview and page commands -----
    // Moves and rescales an open in-place editor after a zoom change.
    void inPlaceEditorFollowsZoom();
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
    // ----- Page output -----
    // The image writer of an open raster output.
    KV::CPtr<Image::IImageWriter> pageWriter;
    // The PDF writer of an open PDF output, with the settings it was made
    // with (shared pointers: the writer's types are not complete here).
    std::shared_ptr<CPdfExportSettings> pdfSettings;
    std::shared_ptr<CPDFExporter> pdfWriter;
    // The save-image dialog of an export over the open form (its folder from
    // the document's); false when there is nothing to export or it was cancelled.
    bool askImageTarget(bool colorSeparation, KV::CUnicodeString& path, int& format, bool& allInOne);
    // Runs a separated pass (with the page modes and format of the pass).
    void exportSeparatedPass(const KV::CUnicodeString& fileName, bool allInOne, bool colour);
    void drawDraftEdging(HDC dc);
};

// The view's settings source of the page view: the shell settings.
void RegisterShellPageViewSettings();
