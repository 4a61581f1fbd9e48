// The page view, tool and doubles of the mouse operation tests.
#include "MouseOperationsTestTools.h"

#include "Form/BlockList.h"
#include "Form/ShellLayout.h"
#include "Layout/MouseOperations.h"
#include "Layout/ToolOperations.h"
#include "win/WinQtWindows.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

namespace mousetest {

// Runs mouse gestures on a page view while the test decides what a press does. The fixture sends
// Qt events to the view's window; the recording tool, installed as the view's default, lets its
// maker fill a click and a drag slot, then begins, moves and finishes them and reports to the
// view. Both slots are refilled on an update unless a drag is running, which must not lose its
// operation. The dialog and settings doubles register themselves when constructed and answer from
// fields that the test sets.
void CRecordingTool::UpdateOperations(int x, int y, int keyFlags)
{
    if (dragging) {
        return;
    }
    click.reset();
    drag.reset();
    if (maker) {
        maker(CPoint(x, y), keyFlags, click, drag);
    }
}

bool CRecordingTool::BeginClick()
{
    if (click == nullptr) {
        return false;
    }
    click->Begin();
    return true;
}

bool CRecordingTool::BeginDrag()
{
    // A drag that refuses to start leaves the flag unset, so later DragTo calls do nothing.
    if (drag == nullptr || !drag->CanStart()) {
        return false;
    }
    drag->Begin();
    // From here until the finish or cancel, UpdateOperations keeps its hands off both slots.
    dragging = true;
    view.OnOperationBegan();
    return true;
}

void CRecordingTool::DragTo(const CPoint& point, int keyFlags)
{
    if (dragging && drag != nullptr) {
        drag->MoveTo(point, keyFlags);
        // Only moves that reached a running drag are recorded, by their key flags.
        movesSeen.push_back(keyFlags);
    }
}

void CRecordingTool::CancelDrag()
{
    if (drag != nullptr) {
        drag->Cancel();
    }
    // Dropped only after Cancel has run on it; with the flag cleared, the next update can build
    // new operations.
    drag.reset();
    dragging = false;
    view.OnOperationCancelled();
}

void CRecordingTool::FinishClick()
{
    if (click == nullptr) {
        return;
    }
    // The slot is emptied before Finish runs, so the operation lives in this local until the view
    // has been told, and a repeated FinishClick returns early.
    std::unique_ptr<CClickOperation> running = std::move(click);
    running->Finish(lastResult);
    ++finished;
    view.OnOperationFinished(lastResult);
}

void CRecordingTool::FinishDrag()
{
    if (drag == nullptr) {
        return;
    }
    std::unique_ptr<CDragOperation> running = std::move(drag);
    // Cleared before Finish, so an update arriving meanwhile may fill the slots without touching
    // the operation that is finishing.
    dragging = false;
    running->Finish(lastResult);
    ++finished;
    view.OnOperationFinished(lastResult);
}

// Doubles ----------------------------------------------------------------------------------

CDialogDoubles::CDialogDoubles()
{
    RegisterBlockCreationDialogs(this);
    RegisterUserMessages(this);
    RegisterPopupListRunner(this);
}

CDialogDoubles::~CDialogDoubles()
{
    RegisterBlockCreationDialogs(nullptr);
    RegisterUserMessages(nullptr);
    RegisterPopupListRunner(nullptr);
}

bool CDialogDoubles::AskPictureFile(HWND, KV::CUnicodeString& path)
{
    // The path is filled in even when the answer is false; the return value alone tells the two
    // cases apart.
    path = picturePath;
    return pictureAnswer;
}

bool CDialogDoubles::AskTableDescription(HWND, TableDescription& description)
{
    description = table;
    return tableAnswer;
}

int CDialogDoubles::ShowMessageBox(const KV::CUnicodeString& text, unsigned)
{
    questions.push_back(text.ToUtf8());
    return questionAnswer;
}

int CDialogDoubles::RunPopupList(const KV::CArray<CPopupListItem>& entries, HWND, const KV::CRect&)
{
    std::vector<std::string> texts;
    for (const CPopupListItem& entry : entries) {
        texts.push_back(entry.text.ToUtf8());
    }
    popups.push_back(texts);
    return popupAnswer;
}

CSettingsDouble::CSettingsDouble()
{
    // The grid is off by default, so positions stay unsnapped until a test turns it on.
    settings.hasGrid = false;
    settings.showAlignRulers = false;
    RegisterPageViewSettings(this);
}

CSettingsDouble::~CSettingsDouble()
{
    RegisterPageViewSettings(nullptr);
}

// The fixture ---------------------------------------------------------------------------------

MouseFixture::MouseFixture()
{
    RegisterMouseOperations();
    form.New();
    page = form.GetPage(0);
    parent.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1000, 800}, nullptr,
        0);
    view.Create(parent, RECT{0, 0, 1000, 800});
    tool = new CRecordingTool(view);
    view.AddTool(100, tool);
    view.SetDefaultTool(100);
    view.ActivateDefaultTool();
    view.SetLayout(page);
    view.SetZoomMode({CBoxPageView::ZM_OneToOne, 0});
}

MouseFixture::~MouseFixture()
{
    // Detaches the page while it still exists: the form belongs to the base fixture and is
    // destroyed after this body.
    view.ClearLayout();
    RegisterToolOperations(nullptr);
    RegisterPresentationDragOperations(nullptr);
    RegisterUserMessages(&warnings);
}

CRect MouseFixture::Bounds(const IBlock* block) const
{
    return KV::CheckCast<CShellBlock>(const_cast<IBlock*>(block))->GetBoundingRect();
}

QWidget* MouseFixture::Widget() const
{
    return WinQt::WidgetOf(view.GetSafeHwnd());
}

QPoint MouseFixture::ViewPoint(const CPoint& layout) const
{
    // The conversion works in place, so it gets a copy.
    CPoint point = layout;
    view.LayoutToViewPoint(point);
    return QPoint(point.x, point.y);
}

void MouseFixture::Press(const CPoint& at, Qt::KeyboardModifiers modifiers)
{
    QTest::mousePress(Widget(), Qt::LeftButton, modifiers, ViewPoint(at));
}

void MouseFixture::MoveTo(const CPoint& at, Qt::KeyboardModifiers modifiers)
{
    const QPoint local = ViewPoint(at);
    // Built by hand because QTest::mouseMove takes neither buttons nor modifiers. No button
    // changes, but the left one is reported as held, which makes this a drag and not a hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(Widget()->mapToGlobal(local)), Qt::NoButton,
        Qt::LeftButton, modifiers);
    QApplication::sendEvent(Widget(), &move);
}

void MouseFixture::Release(const CPoint& at, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseRelease(Widget(), Qt::LeftButton, modifiers, ViewPoint(at));
}

void MouseFixture::Click(const CPoint& at, Qt::KeyboardModifiers modifiers)
{
    Press(at, modifiers);
    Release(at, modifiers);
}

void MouseFixture::Drag(const CPoint& from, const CPoint& to, Qt::KeyboardModifiers modifiers)
{
    Press(from, modifiers);
    // Two moves are sent, so an operation sees an intermediate position: from (0, 0) to (200, 100)
    // it passes (100, 50).
    const CPoint middle((from.x + to.x) / 2, (from.y + to.y) / 2);
    MoveTo(middle, modifiers);
    MoveTo(to, modifiers);
    Release(to, modifiers);
}

void MouseFixture::UseMainToolOperations()
{
    tool->maker = [this](const CPoint& point, int keyFlags, std::unique_ptr<CClickOperation>&,
                      std::unique_ptr<CDragOperation>& drag) {
        // Only a block already selected offers its own drag; a press elsewhere, or one the block
        // declines, falls through to the rubber band. The click slot is left empty, so FinishClick
        // has nothing to run.
        CBoxPresentation* hit = view.FindPresentationAt({}, point);
        if (hit != nullptr && hit->IsSelected()) {
            hit->CreateDragOperationWhenSelected(point, keyFlags, drag);
        }
        if (drag == nullptr) {
            GetToolOperations()->CreateDragSelectOperation(point, &view, keyFlags, drag);
        }
    };
}

} // namespace mousetest
