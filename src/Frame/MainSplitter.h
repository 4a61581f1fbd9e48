#pragma once
// The main frame's work area: three splitters and their panes.
//
//   CMainSplitter  side by side, 4/5: CLeftSplitter | CRightSplitter
//   CLeftSplitter  stacked, 4/5: the container view over the captioned
//                  form-check results (hidden at every start)
//   CRightSplitter stacked, 2/3: the captioned document-model tree over the
//                  captioned properties pane
//
// A side pane is hidden by maximising the other pane of its splitter (or the
// left column of the main splitter when both right panes go); its caption's
// close button hides it. The results list, the document-model tree and the
// properties window are plain windows here until their own panes fill them.
#include "Frame/CheckResultsWindow.h"
#include "Frame/DocumentServices.h"
#include "FormFile/FormChecker.h"
#include "wex/Bars.h"
#include "wex/Frame.h"
#include "wex/Splitter.h"

#include "kv/Array.h"

#include <memory>

class CContainerView;
class CFormatContext;
class CLayoutTreeView;
class CPropertiesWindow;
class ILayout;
class CVelmoraDoc;
class CVelmoraView;

// A pane with a caption whose close button asks the parent to hide it.
class CFrameWithCaption : public WEX::CFrameWindow, public WEX::CDocking {
public:
    using WEX::CDocking::SetWorkAreaWindow;
    bool Create(HWND parent, const KV::CUnicodeString& caption);
    void SetCaption(const KV::CUnicodeString& text);
    WEX::CCaptionControl& GetCaptionControl() { return captionControl; }
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // A notification of the window in the work area goes on to the parent,
    // which owns that window.
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    WEX::CCaptionControl captionControl;
    KV::CUnicodeString captionText;
};

// The window that stands in a pane until its own window comes.
class CPlaceholderWnd : public WEX::CWindow {
public:
    bool Create(HWND parent);
};

class CLeftSplitter : public WEX::CSplitterWindow, public WEX::CDocking {
public:
    CLeftSplitter();
    ~CLeftSplitter() override;
    bool Create(HWND parent, CVelmoraDoc* document);
    CContainerView& GetContainer() { return *container; }
    // The container; null until Create made it.
    CContainerView* FindContainer() const { return container.get(); }
    CVelmoraView* GetView() const;
    CFrameWithCaption& GetResultsFrame() { return resultsFrame; }
    // The results window (the registered one, else a list with one line per
    // finding) shows the findings.
    void SetCheckResults(const KV::CArray<CFormCheckResult>& results);
    void ClearCheckResults();
    // After a page was deleted: the findings follow the pages that remain.
    void OnCheckedPageRemoved(int pageIndex);
    // The registered results window, made on first use (the pane is hidden
    // at start, and the window is a dialog whose template loader nothing else
    // at start needs); null when the pane keeps its plain list.
    ICheckResultsWindow* GetResultsWindow()
    {
        MakeResultsWindow();
        return resultsWindow.get();
    }
    // Makes the registered results window when it is not there yet.
    void MakeResultsWindow();
    int GetCheckResultCount() const;
    HWND GetResultsList() const { return resultsList; }
    // Shows the finding of the list's line: its blocks selected on its page
    // and scrolled into view (CVelmoraView::ShowBlocksOfPage).
    void ShowCheckResult(int index);
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // A double click on a line of the results list shows its finding.
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<CContainerView> container;
    CFrameWithCaption resultsFrame;
    HWND resultsList = nullptr;
    KV::CArray<CFormCheckResult> findings;
    std::unique_ptr<ICheckResultsWindow> resultsWindow;
    CVelmoraDoc* resultsDocument = nullptr;
};

class CRightSplitter : public WEX::CSplitterWindow, public WEX::CDocking {
public:
    CRightSplitter();
    ~CRightSplitter() override;
    bool Create(HWND parent);
    // The document-model tree in the upper pane.
    CLayoutTreeView* GetLayoutTree() const { return layoutTree.get(); }
    CFrameWithCaption& GetTreeFrame() { return treeFrame; }
    CFrameWithCaption& GetPropertiesFrame() { return propertiesFrame; }
    // The selection's context for the properties window.
    void SetFormatContext(CFormatContext* context) { formatContext = context; }
    CFormatContext* GetFormatContext() const { return formatContext; }
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // ----- The properties window -----
    // A new properties window for the page and its lock (the placeholder
    // window when there is no page) becomes the pane's window and gets the
    // context; the old window goes.
    void RecreatePropertiesWindow(ILayout* layout, bool locked, CFormatContext* context);
    CPropertiesWindow* GetPropertiesWindow() const { return propertiesWindow.get(); }
    // The active tab's page type is kept, and activated again on the new selection.
    void RememberPropertiesPage();
    void ActivateRememberedPage();
    int GetRememberedPropertiesPage() const { return rememberedPage; }

private:
    CFrameWithCaption treeFrame;
    CFrameWithCaption propertiesFrame;
    std::unique_ptr<CLayoutTreeView> layoutTree;
    CPlaceholderWnd propertiesPlaceholder;
    CFormatContext* formatContext = nullptr;
    std::unique_ptr<CPropertiesWindow> propertiesWindow;
    int rememberedPage = 0;
};

class CMainSplitter : public WEX::CSplitterWindow, public WEX::CDocking {
public:
    bool Create(HWND parent, CVelmoraDoc* document);
    CLeftSplitter& GetLeft() { return left; }
    CRightSplitter& GetRight() { return right; }

    void ShowResultsPane(bool show);
    void ShowTreePane(bool show);
    void ShowPropertiesPane(bool show);
    bool IsResultsPaneShown() const;
    bool IsTreePaneShown() const;
    bool IsPropertiesPaneShown() const;
    void ActivateViewPane();
    // Layouts and pane visibility from and into the settings.
    void RestoreState();
    void SaveState();

private:
    CLeftSplitter left;
    CRightSplitter right;
};
