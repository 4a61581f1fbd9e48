/*
 * Sets up a one-page form in a view window and replaces the services the editing tools call with
 * doubles. A tool asks the registered double for an operation and gets a named click or drag back;
 * NameOf turns that into the text a test compares. Each double registers itself in its constructor
 * and registers null in its destructor, so it serves exactly as long as it lives. ToolsFixture
 * holds the doubles next to the view and puts them in place before the view is created. Tests then
 * either drive a tool directly through Click or send mouse messages to the view.
 */
#pragma once
// A page view with the form's presentations for the tests of the editing
// tools and their operations: the mouse operations the tools hand work to
// are recording doubles (IToolOperations, IPresentationDragOperations), the
// display settings are the test's, and the view counts its drag hook.
#include "LayoutTestTools.h"

#include "Form/Blocks/ApplicationServices.h"
#include "Form/BlockServices.h"
#include "Form/BlockList.h"
#include "Form/ShellLayout.h"
#include "Layout/BoxPageView.h"
#include "Layout/BoxPresentation.h"
#include "Layout/FormPresentations.h"
#include "Layout/Operations.h"
#include "Layout/PageViewSettings.h"
#include "Layout/ToolOperations.h"
#include "wex/Window.h"
#include "win/WinQtWindows.h"

#include <QTest>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace edittest {

// A click operation that only names what made it; Finish may run a hook.
class CNamedClick : public CClickOperation {
public:
    CNamedClick(std::string name, CPageViewBase* view) : CClickOperation(KV::CPoint(), view), name(std::move(name)) {}
    // Leaves the selection array empty and then runs the hook, if there is one. The test is needed
    // because calling an empty std::function throws.
    void Finish(KV::CArray<CBoxPresentation*>& selected) override
    {
        selected.DeleteAll();
        if (onFinish) {
            onFinish();
        }
    }
    std::string name;
    std::function<void()> onFinish;
};

class CNamedDrag : public CDragOperation {
public:
    CNamedDrag(std::string name, CPageViewBase* view) : CDragOperation(KV::CPoint(10, 10), view, 0), name(std::move(name))
    {
    }
    std::string name;
};

// Three answers are possible: the name, "other" for an operation that is not one of the doubles,
// and an empty text for no operation. A null pointer is fine, since dynamic_cast passes null
// through.
inline std::string NameOf(CClickOperation* operation)
{
    auto* named = dynamic_cast<CNamedClick*>(operation);
    return named != nullptr ? named->name : operation != nullptr ? "other" : "";
}

inline std::string NameOf(CDragOperation* operation)
{
    auto* named = dynamic_cast<CNamedDrag*>(operation);
    return named != nullptr ? named->name : operation != nullptr ? "other" : "";
}

// Makes named operations for every request and records the arguments that
// matter.
class CToolOperationsDouble : public IToolOperations {
public:
    CToolOperationsDouble() { RegisterToolOperations(this); }
    // Takes the pointer out of the registry, so nothing can reach the double after it is gone.
    ~CToolOperationsDouble() override { RegisterToolOperations(nullptr); }

    void CreateBlockClickOperation(CPageViewBase* view, const KV::CPoint&, int kind, CFormFile*,
        std::unique_ptr<CClickOperation>& out) override
    {
        auto click = std::make_unique<CNamedClick>("create " + std::to_string(kind), view);
        // The hook is copied at the moment the click is prepared. A test has to set onCreate
        // before the press; a later change does not reach a click that already exists.
        click->onFinish = onCreate;
        out = std::move(click);
    }
    void CreateBlockDragOperation(const KV::CPoint&, int, int kind, CFormFile*, CPageViewBase* view,
        std::unique_ptr<CDragOperation>& out) override
    {
        out = std::make_unique<CNamedDrag>("create " + std::to_string(kind), view);
    }
    void CreateDragSelectOperation(const KV::CPoint&, CPageViewBase* view, int,
        std::unique_ptr<CDragOperation>& out) override
    {
        out = std::make_unique<CNamedDrag>("rubber band", view);
    }
    // The answer is a plain flag, so a test can make the table refuse by clearing it before the
    // tool updates its operations.
    bool CanAddBlocksToColumn(const KV::CPoint&, CTablePresentation*) override { return columnAccepts; }
    void CreateAddBlocksToColumnOperation(const KV::CPoint&, CTablePresentation*, CPageViewBase* view, int kind,
        CDocumentModel*, std::unique_ptr<CClickOperation>& out) override
    {
        out = std::make_unique<CNamedClick>("column " + std::to_string(kind), view);
    }
    bool CanAddBlockToCell(const KV::CPoint&, CTablePresentation*) override { return cellAccepts; }
    void CreateAddBlockToCellOperation(const KV::CPoint&, CTablePresentation*, CPageViewBase* view, int kind,
        CDocumentModel*, std::unique_ptr<CClickOperation>& out) override
    {
        out = std::make_unique<CNamedClick>("cell " + std::to_string(kind), view);
    }
    void CreateSeparatorOperation(const KV::CPoint&, CTablePresentation*, CPageViewBase* view, int orientation,
        std::unique_ptr<CClickOperation>& out) override
    {
        out = std::make_unique<CNamedClick>("separator " + std::to_string(orientation), view);
    }
    // No preview is ever shown, so there is nothing for the next method to hide.
    bool IsSeparatorPreviewShown(CClickOperation*) override { return false; }
    void HideSeparatorPreview(CClickOperation*) override {}
    bool IsSeparatorClick(CClickOperation* operation) override
    {
        // Searching backwards from position 0 can match only at the start: "separator 1" is
        // accepted, "delete 0,-1" is not, and the empty name of a null operation is not either.
        return NameOf(operation).rfind("separator", 0) == 0;
    }
    bool IsSeparatorDrag(CDragOperation* operation) override { return NameOf(operation) == "drag separator"; }
    void CreateDeleteSeparatorOperation(const KV::CPoint&, CTablePresentation*, CPageViewBase* view,
        const TableSeparatorIndices& separators, std::unique_ptr<CClickOperation>& out) override
    {
        // Column index first, then row index, so a hit on the first column separator alone reads
        // "delete 0,-1".
        out = std::make_unique<CNamedClick>(
            "delete " + std::to_string(separators.column) + "," + std::to_string(separators.row), view);
    }
    void CreateDragSeparatorOperation(CPageViewBase* view, CTablePresentation*, const KV::CPoint&, int,
        const TableSeparatorIndices&, std::unique_ptr<CDragOperation>& out) override
    {
        out = std::make_unique<CNamedDrag>("drag separator", view);
    }

    bool columnAccepts = true;
    bool cellAccepts = true;
    std::function<void()> onCreate;
};

// Records which drag operation a press on a selected block asked for, and
// answers with a named one.
class CPresentationDragsDouble : public IPresentationDragOperations {
public:
    CPresentationDragsDouble() { RegisterPresentationDragOperations(this); }
    ~CPresentationDragsDouble() override { RegisterPresentationDragOperations(nullptr); }
    void CreateResizeOperation(CPageViewBase* view, const TrackerHandle&, const KV::CPoint&, int,
        std::unique_ptr<CDragOperation>& out) override
    {
        out = std::make_unique<CNamedDrag>("resize", view);
    }
    void CreatePartChangeOperation(CPageViewBase* view, const KV::CPoint&, int,
        std::unique_ptr<CDragOperation>& out) override
    {
        out = std::make_unique<CNamedDrag>("part", view);
    }
    // The operation a press on a selected block is expected to offer; its name tells it apart from
    // the "rubber band" of the tool operations.
    void CreateMoveOperation(const KV::CPoint&, CPageViewBase* view, int, bool, int,
        std::unique_ptr<CDragOperation>& out) override
    {
        out = std::make_unique<CNamedDrag>("move", view);
    }
};

struct CSettingsDouble : IPageViewSettingsSource {
    CSettingsDouble() { RegisterPageViewSettings(this); }
    ~CSettingsDouble() override { RegisterPageViewSettings(nullptr); }
    // Hands out the current values on each call, so a test changes the settings by writing to the
    // member below.
    CPageViewSettings GetPageViewSettings() const override { return values; }
    CPageViewSettings values;
};

// Every ruler snaps within 10 dots.
class CSnapDistanceDouble : public ICurrentPageView {
public:
    CSnapDistanceDouble() { RegisterCurrentPageView(this); }
    ~CSnapDistanceDouble() override { RegisterCurrentPageView(nullptr); }
    // Every block gets the same half size of 5 by 5, whatever its kind, and the call always
    // succeeds.
    bool GetHandleHalfSize(IBlock*, KV::CPoint& halfSize) override
    {
        halfSize = KV::CPoint(5, 5);
        return true;
    }
    KV::rational GetZoomRatio() override { return KV::rational(1, 1); }
};

class CApplicationDouble : public IBlockKindsApplication {
public:
    // Keeps a reference to the form and does not own it, so the form has to outlive this object.
    explicit CApplicationDouble(CFormFile& form) : form(form) { RegisterBlockKindsApplication(this); }
    ~CApplicationDouble() override { RegisterBlockKindsApplication(nullptr); }
    CDocumentModel* GetDocumentModel() override { return form.GetDocumentModel(); }
    void RelayoutPresentation(IBlock*) override {}
    CFormFile& form;
};

class CToolView : public CBoxPageView {
public:
    // Builds the presentations from the blocks of the current layout, which means that a layout
    // has to be set before this runs.
    void RebuildPresentations() override { SetPresentations(new CFormPresentations(GetLayout()->GetBlocks(), this)); }
    void OnToolDragStarting() override { ++dragsStarting; }
    int dragsStarting = 0;
};

// Key flags.
constexpr int NoKeys = 0;
constexpr int Shift = KF_Shift;
constexpr int Ctrl = KF_Ctrl;

struct ToolsFixture : formtest::FormFixture {
    // The order matters: the form needs its page before the view can show it, and the parent
    // window has to exist before the view is created in it. The grid is switched off before any of
    // this.
    ToolsFixture()
    {
        settings.values.hasGrid = false;
        form.New();
        page = form.GetPage(0);
        // The window is 1000 by 800, so points sent as mouse messages should stay within that
        // area. The test table begins at (1000, 1000), and its tests call the tools directly.
        parent.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1000, 800},
            nullptr, 0);
        view.Create(parent, RECT{0, 0, 1000, 800});
        view.SetLayout(page);
        view.SetZoomMode({CBoxPageView::ZM_OneToOne, 0});
    }

    IBlock* Add(int kind, const KV::CRect& rect) { return AddBlock(0, kind, rect); }
    CBoxPresentation* P(const IBlock* block) const { return view.FindPresentation(block); }
    // The presentation is used without a check, so the block has to be on the page shown by the
    // view.
    bool Selected(const IBlock* block) const { return P(block)->IsSelected(); }
    CShellBlocks* Blocks() const { return KV::CheckCast<CShellBlocks>(page->GetBlocks()); }
    QWidget* Widget() const { return WinQt::WidgetOf(view.GetSafeHwnd()); }
    // A press and release without movement, as the view runs it.
    static void Click(CBoxEditorTool& tool, int x, int y, int flags)
    {
        // The operations are prepared first, as BeginClick works on what was prepared for this
        // point. When it returns false there is no click under way, and nothing is finished.
        tool.UpdateOperations(x, y, flags);
        if (tool.BeginClick()) {
            tool.FinishClick();
        }
    }
    // The mouse through the view's messages (client coordinates; the zoom is
    // one pixel per dot and the page is not scrolled).
    void Press(int x, int y) { view.SendMessageW(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
    void Move(int x, int y) { view.SendMessageW(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y)); }
    // The flags are 0 because the button is no longer down when its release is reported.
    void Release(int x, int y) { view.SendMessageW(WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
    // Sends a real key event to the view's widget. Each call with true needs one with false, or
    // the key stays down for whatever follows.
    void HoldCtrl(bool down)
    {
        if (down) {
            QTest::keyPress(Widget(), Qt::Key_Control, Qt::ControlModifier);
        } else {
            QTest::keyRelease(Widget(), Qt::Key_Control, Qt::NoModifier);
        }
    }

    // Members are destroyed in reverse order: the view goes first, then its parent window, and the
    // doubles unregister only after both. The form belongs to the base class, so it is there
    // before the application double takes its reference and still there when that double ends.
    CSettingsDouble settings;
    CApplicationDouble application{form};
    CToolOperationsDouble operations;
    CPresentationDragsDouble presentationDrags;
    CFormLayout* page = nullptr;
    WEX::CWindow parent;
    CToolView view;
};

} // namespace edittest
