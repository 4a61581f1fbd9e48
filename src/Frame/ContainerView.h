#pragma once
// The pane around the editing view: the view, a horizontal and a vertical
// ruler with a corner where they meet, the vertical scroll bar at the right,
// and at the bottom the page tabs (CVelmoraTabControl) whose right half holds
// the horizontal scroll bar.
//
// Rulers are 16 pixels thick and show millimetres along the page at the
// view's zoom and scroll position; the step is the first of 1, 2, 5, 10, 20,
// 50 ... mm that is at least 40 pixels long (10 subdivisions), unless one
// longer than 65 pixels comes first, when the step before it is used with 4.
// A drag from a ruler onto the page creates an align ruler through the
// ruler's own align-ruler tool. The digits come from bitmap 142.
//
// Keys, scrolling and the registered messages of the toolbars' boxes that
// reach the container or its tab control go on to the view.
#include "TabControl.h"

#include "FormFile/FormFile.h"
#include "wex/Frame.h"
#include "wex/ReBar.h"

#include <functional>
#include <memory>

class CBoxEditorTool;
class CContainerView;
class CVelmoraDoc;
class CVelmoraView;
class QScrollBar;

class CRulerWnd : public WEX::CWindow {
public:
    enum { RO_Horizontal = 0, RO_Vertical = 1 };
    enum { MS_Idle = 0, MS_Dragging = 1, MS_ClickPending = 2 };
    static constexpr int Thickness = 16;

    // The container is not owned; null is an internal error.
    CRulerWnd(CContainerView* container, int orientation);
    ~CRulerWnd() override;
    bool Create(HWND parent);
    int GetOrientation() const { return orientation; }
    int GetMouseState() const { return mouseState; }
    // The align-ruler tool the ruler drags with (owned).
    void SetTool(std::unique_ptr<CBoxEditorTool> tool);
    CBoxEditorTool* GetTool() const { return tool.get(); }

    // Draws the ruler (the view must show a page).
    virtual void Draw(HDC dc);

    // The step search: toPixels gives the device length of a length in
    // hundredths of a millimetre; step in hundredths of a millimetre.
    static void FindStep(const std::function<int(int)>& toPixels, int& step, int& subdivisions);

    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT OnPaint(WPARAM wParam, LPARAM lParam);
    LRESULT OnButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnButtonUp(WPARAM wParam, LPARAM lParam);
    // A client point in layout dots of the page.
    KV::CPoint toLayout(LPARAM lParam) const;
    int keyFlags(WPARAM wParam) const;
    void release();

    CContainerView* container;
    int orientation;
    int mouseState = MS_Idle;
    KV::CPoint pressPoint;
    KV::CPoint pressPixel;
    std::unique_ptr<CBoxEditorTool> tool;
};

class CRulerCrossWnd : public WEX::CWindow {
public:
    explicit CRulerCrossWnd(CContainerView* container);
    bool Create(HWND parent);

    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT OnPaint(WPARAM wParam, LPARAM lParam);
    CContainerView* container;
};

// The page tabs: the tab strip in the left half, the view's horizontal scroll
// bar in the right half. It listens to the form's pages.
class CVelmoraTabControl : public WEX::CWindow, public IDocumentNotification {
public:
    explicit CVelmoraTabControl(CContainerView* container);
    ~CVelmoraTabControl() override;
    bool Create(HWND parent);

    CDragAnDropTabControl& GetStrip() { return strip; }
    // Places the strip and the scroll bar in the control's client area.
    void LayoutChildren();
    void SetScrollBar(QScrollBar* bar);
    QScrollBar* GetScrollBar() const { return scrollBar; }
    bool IsScrollBarShown() const { return scrollBarShown; }
    void ShowScrollBar(bool shown);
    bool AreTabsShown() const { return tabsShown; }
    void ShowTabs(bool shown);
    // One tab per page of the form (none without one), the current page's selected.
    void FillFromForm(CFormFile* form, int currentPage);
    // Listens to the form's pages (null: to none).
    void ListenTo(CFormFile* form);

    // IDocumentNotification.
    void OnPageInserted(ILayout* page, int index, bool isNew) override;
    void OnPageRemoved(ILayout* page, int index) override;

    // A notification of the strip.
    virtual bool OnTabNotify(NMHDR* header, LRESULT* result);
    bool OnCmdMsg(UINT id, UINT code, void* extra, const WEX::CMessageMapEntry** found) override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT OnContextMenu(WPARAM wParam, LPARAM lParam);
    LRESULT OnTabDropped(WPARAM wParam, LPARAM lParam);
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnForward(WPARAM wParam, LPARAM lParam);

    CContainerView* container;
    CDragAnDropTabControl strip;
    QScrollBar* scrollBar = nullptr;
    bool scrollBarShown = false;
    bool tabsShown = true;
    CFormFile* listened = nullptr;
};

class CContainerView : public WEX::CFrameWindow {
public:
    CContainerView();
    ~CContainerView() override;

    // Creates the container (child id 1002) and its children; the view gets
    // the document.
    bool Create(HWND parent, CVelmoraDoc* document, UINT id = 1002);

    CVelmoraView* GetView() const { return view.get(); }
    CVelmoraTabControl* GetTabControl() const { return tabControl.get(); }
    CRulerWnd* GetRuler(int orientation) const;
    CRulerCrossWnd* GetCorner() const { return corner.get(); }
    // The rebar of the tools toolbar (child id 0xE804), at the left edge.
    WEX::CReBar* GetReBar() const { return rebar.get(); }
    // 0 the tab control's horizontal bar, 1 the vertical bar; else an internal error.
    QScrollBar* GetScrollBar(int orientation) const;

    void ShowTabs(bool shown);
    bool AreTabsShown() const { return tabsShown; }
    void ShowRulers(bool shown);
    bool HasRulers() const { return horizontalRuler != nullptr; }
    void RecalcLayout();
    // Freezes the redraw of a window; thaw redraws it.
    static void Freeze(HWND window);
    static void Thaw(HWND window);

    // Tab operations the view uses.
    void SelectTab(int index);
    void SetCurrentTabText(const KV::CUnicodeString& text);
    void DeleteAllTabs();

    // Sends a message on to the view; false when it came back from the view.
    bool ForwardToView(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool OnCmdMsg(UINT id, UINT code, void* extra, const WEX::CMessageMapEntry** found) override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnHScrollView(WPARAM wParam, LPARAM lParam);
    LRESULT OnVScrollView(WPARAM wParam, LPARAM lParam);
    LRESULT OnForward(WPARAM wParam, LPARAM lParam);
    LRESULT OnScaleChanged(WPARAM wParam, LPARAM lParam);
    std::unique_ptr<CBoxEditorTool> makeRulerTool(int orientation);

    std::unique_ptr<CVelmoraView> view;
    QScrollBar* verticalBar = nullptr;
    bool tabsShown = false;
    std::unique_ptr<CVelmoraTabControl> tabControl;
    std::unique_ptr<CRulerWnd> horizontalRuler;
    std::unique_ptr<CRulerWnd> verticalRuler;
    std::unique_ptr<CRulerCrossWnd> corner;
    std::unique_ptr<WEX::CReBar> rebar;
};

// The editing tools of the view and its rulers, by command id: made by the
// tool table's factory (ViewTools.cpp); null when none is available.
CBoxEditorTool* CreateViewTool(CVelmoraView& view, int commandId);
// The tool table's command ids in registration order.
const int* GetViewToolCommands(int& count);
