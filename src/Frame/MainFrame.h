#pragma once
// The main frame: the one top-level window of the application. It opens
// inside the desktop's work area where the settings last saw it, holds the
// menu bar (menu 101 with accelerators 101), the status bar with the view's
// panes and the main splitter with the editing view and the side panes,
// routes every command to the page view first, refuses several dropped files,
// follows preview mode (side panes hidden, no menu bar) and records its
// placement and panes in the settings when it is destroyed.
//
// It is the document's IDocumentPanes: the results pane, the layout tree and
// the properties pane as far as they exist, and the title
// "name - application *".
#include "DocumentServices.h"
#include "MainSplitter.h"
#include "Toolbars.h"

#include "wex/Bars.h"
#include "wex/Frame.h"
#include "wex/Menu.h"

#include "Layout/FormatContext.h"

#include <memory>

class CFormatContext;
struct CFillDataProfile;
class CVelmoraDoc;
class CVelmoraView;

class CMainFrame : public WEX::CFrameWindow, public WEX::CDocking, public IDocumentPanes {
public:
    using WEX::CDocking::SetWorkAreaWindow;
    // The smallest and largest size the frame takes when it opens.
    static constexpr SIZE MinTrackSize{400, 300};
    static constexpr UINT ID_FORM_PROPERTIES = 40154;

    CMainFrame();
    ~CMainFrame() override;

    // Creates the frame, hidden, over the stored rectangle moved into the work
    // area, with the application's title.
    bool Create();
    // The stored rectangle inside the work area: the top-left moved in so that
    // the minimum size fits, the size within the minimum and maximum.
    static RECT ClampToWorkArea(const RECT& saved, const RECT& workArea, SIZE minTrack, SIZE maxTrack);
    // Writes placement, splitter layouts and pane visibility into the
    // settings; nothing when the frame was never shown.
    void SaveWindowState();

    CVelmoraView* GetView() const;
    CVelmoraDoc* GetDocument() const;
    CMainSplitter* GetSplitter() const { return splitter.get(); }
    WEX::CStatusBar& GetStatusBar() { return statusBar; }
    // The selection's formatting context for the properties window.
    void UpdatePropertiesPane(CFormatContext* context);
    // A properties page changed the context: its changed attributes go to the selection.
    void ApplyPropertiesContext(CFormatContext* context, const CFormatMask& changed);
    // Pane 57645's style while the view updates it.
    void SetViewStatePaneStyle();

    // Dropped files: one is opened; several are refused with a message.
    // Whether a file was handed on.
    bool DropFiles(const KV::CArray<KV::CUnicodeString>& paths);
    // Preview mode: the side panes and the menu bar leave and come back.
    void SetPreviewPanes(bool normal);
    void SetPreviewBars(bool normal);
    // The top rebar (the menu bar, groups 0 to 3) and the tools set.
    CMainReBars& GetMainBars() { return *mainBars; }
    CMainReBars& GetToolBars() { return *toolBars; }
    // Popup menu 131 at a screen point, unless in preview; true either way.
    bool ShowToolbarMenu(int x, int y);
    // WM_CLOSE: in preview mode leaves preview; else closes when the document agrees.
    void OnClose();
    // The logout query: false keeps the session from ending.
    bool QueryEndSession();
    void OnDropFiles(const KV::CArray<KV::CUnicodeString>& paths) override { DropFiles(paths); }
    bool OnQueryEndSession() override { return QueryEndSession(); }

    // IDocumentPanes.
    // Fills or empties the layout tree, which listens to the form's data model meanwhile.
    void SetLayoutTreeDocument(CVelmoraDoc* document) override;
    // Before the document goes: the panes that follow its form and model let go
    // of them (the frame's objects outlive their windows until the application ends).
    void ReleaseDocument();
    void ShowResultsPane(bool show) override;
    bool IsResultsPaneShown() const override;
    void SetCheckResults(const KV::CArray<CFormCheckResult>& results) override;
    void ClearCheckResults() override;
    void OnCheckedPageRemoved(int pageIndex) override;
    void UpdatePropertiesPane() override;
    void UpdateTitle() override;
    void ActivateViewPane() override;

    // Align rulers on (40442 when they are off): an align-ruler tool needs them shown.
    void ShowAlignRulers();
    // The recent-file commands into the menu that holds 41000, with their state.
    void FillRecentFileMenu(WEX::CMenuWindow& menu);

    // Export as PDF (40430) and the second export through the PDF writer
    // (40448), PdfExportCommands.cpp. Errors reach the command's caller.
    void ExportPdf();
    void ExportAi();
    // Export as XML form description (40139) and the form distribution
    // (40434) by mail, upload or into a local folder, DistributionCommands.cpp.
    // Errors reach the command's caller.
    void ExportXvm();
    void DistributeForm();
    void DistributeByMail(const KV::CUnicodeString& name);
    void DistributeRemote(const KV::CUnicodeString& name, const KV::CUnicodeString& remoteName);
    void DistributeToFolder(const KV::CUnicodeString& name);
    // Export as InfoPath form template (40431), InfoPathExportCommand.cpp.
    void ExportInfoPath();
    // Import from PDF (40441), PdfImportCommand.cpp: the open dialog, then
    // ImportPdfFile. ImportPdfFile asks to save the open form (a refusal does
    // nothing), starts a new form from the default new-form settings and
    // imports the file's pages into it, with the window's redraw frozen
    // meanwhile. A failed import leaves the new form as the settings made it
    // and passes its error on.
    void ImportPdf();
    void ImportPdfFile(const KV::CUnicodeString& path);
    void OnUpdateImportPdf(WEX::CCmdUI* ui);

    // Printing (FramePrint.cpp): the form through CPrintDoc over the page
    // view, with or without the print dialog (40182, 40180); from the frame,
    // with the dialog (40186, also the command line's -print). The page view
    // or the frame is invalidated afterwards. Errors are shown.
    void PrintForm(bool withDialog);
    void PrintFromFrame();
    // Printing from a database (DatabasePrintCommand.cpp): 40401 asks for a
    // fill profile, then the printer; the command line's direct run
    // ("WM_PrintDatabaseDirect", the profile's text form as the first
    // parameter) prints without a dialog. Errors and the records whose values
    // the form refused are shown.
    void PrintFromDatabase();
    LRESULT OnPrintDatabaseDirect(WPARAM wParam, LPARAM lParam);
    void RunDatabasePrint(const CFillDataProfile& profile, bool direct);

    // The page view first, then the frame's own rows, then the application's.
    bool OnCmdMsg(UINT id, UINT code, void* extra, const WEX::CMessageMapEntry** found) override;
    int OnCreate(CREATESTRUCTW* create) override;
    void OnDestroyFrame() override;
    void OnIdleUpdate() override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    void CreateStatusPanes();
    LRESULT OnCloseMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnShowWindowMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetFocusMessage(WPARAM wParam, LPARAM lParam);
    void OnToggleTreePane();
    void OnUpdateTreePane(WEX::CCmdUI* ui);
    void OnTogglePropertiesPane();
    void OnUpdatePropertiesPane(WEX::CCmdUI* ui);
    void OnToggleStatusBar();
    void OnUpdateStatusBar(WEX::CCmdUI* ui);
    void OnToggleRulers();
    void OnUpdateRulers(WEX::CCmdUI* ui);
    void OnToggleGridVisible();
    void OnUpdateGridVisible(WEX::CCmdUI* ui);
    void OnToggleGridSnap();
    void OnUpdateGridSnap(WEX::CCmdUI* ui);
    void OnToggleMargins();
    void OnUpdateMargins(WEX::CCmdUI* ui);
    void OnZoom(UINT id);
    void OnUpdateZoom(WEX::CCmdUI* ui);
    void OnZoomStep(UINT id);
    void OnUpdateZoomStep(WEX::CCmdUI* ui);
    void OnPreview(UINT id);
    void OnUpdatePreview(WEX::CCmdUI* ui);
    // The toolbar boxes' registered messages go on to the page view.
    LRESULT OnForwardToView(WPARAM wParam, LPARAM lParam);
    void installDropAndSession();
    // ----- Toolbars -----
    void OnToggleToolbarGroup(UINT id);
    void OnUpdateToolbarGroup(WEX::CCmdUI* ui);
    void OnToggleLargeButtons();
    void OnUpdateLargeButtons(WEX::CCmdUI* ui);
    // File > Form Properties (40154): the dialog over the document, then a repaint.
    void OnFormProperties();
    void OnUpdateFormProperties(WEX::CCmdUI* ui);
    LRESULT OnContextMenuMessage(WPARAM wParam, LPARAM lParam);
    void updateZoomBox();
    // The text each zoom box (small and large toolbar) was last given.
    KV::CUnicodeString shownZoomText[2];
    // ----- Align rulers, toolbar boxes, the application's commands -----
    void OnToggleAlignRulers();
    void OnUpdateAlignRulers(WEX::CCmdUI* ui);
    void OnToggleAutoSnapRulers();
    // 40227 and 40444.
    void OnUpdateAutoSnapRulers(WEX::CCmdUI* ui);
    void OnDeleteAlignRulers();
    void OnToolbarBox(UINT id);
    void OnUpdateZoomBox(WEX::CCmdUI* ui);
    // 40157, 40178, 40151, 40007: not in preview.
    void OnUpdateApplicationCommand(WEX::CCmdUI* ui);
    void OnUpdateSaveAs(WEX::CCmdUI* ui);
    void OnUpdateSave(WEX::CCmdUI* ui);
    // 40159, 40163: not in preview, a form open and not published.
    void OnUpdateUnpublishedCommand(WEX::CCmdUI* ui);
    void OnUpdateEditPublished(WEX::CCmdUI* ui);
    bool isPreview() const;
    bool isFormPublished() const;
    // The exports are enabled while the view shows a form.
    void OnUpdateFormExport(WEX::CCmdUI* ui);
    void OnUpdateXvmExport(WEX::CCmdUI* ui);
    void OnUpdateDistribute(WEX::CCmdUI* ui);
    // ----- Printing -----
    void OnPrintWithDialog() { PrintForm(true); }
    void OnPrintDirect() { PrintForm(false); }
    void OnPrintFromFrame() { PrintFromFrame(); }
    void OnUpdatePrint(WEX::CCmdUI* ui);
    void OnUpdatePrintFromDatabase(WEX::CCmdUI* ui);

    std::unique_ptr<CMainReBars> mainBars;
    std::unique_ptr<CMainReBars> toolBars;
    std::unique_ptr<CMainSplitter> splitter;
    WEX::CStatusBar statusBar;
    CVelmoraDoc* treeDocument = nullptr;
    // Panes shown before preview mode hid them.
    bool treeBeforePreview = false;
    bool propertiesBeforePreview = false;
    bool resultsBeforePreview = false;
    // The frame has been shown at least once.
    bool shownOnce = false;
};
