// The editing view's keyboard: the arrow keys move the selection one grid
// step per press or repeat, all of it as one move (one undo step) from the
// first press to the release; Tab and Shift+Tab choose the next or previous
// block.
//
// The move's state: 0 idle, 1 begun (the key went down once), 2 moving (the
// key repeats). A tap is a press and a release: one step at the release. A
// held key steps on every repeat and finishes at the release. Another arrow
// key finishes the move the first one began.
#include "VelmoraView.h"

#include "MainFrame.h"
#include "SettingsShell.h"
#include "VelmoraDoc.h"

#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "Form/BaseRegion.h"
#include "Layout/AlignRulerOperations.h"
#include "Layout/BoxPresentation.h"
#include "FormFile/FormChecker.h"
#include "FormFile/FormFile.h"
#include "Layout/MoveOperation.h"
#include "kv/Errors.h"

namespace {

// Bit 30 of a key message's lParam (0x4000 of its flags word): the key was
// already down, so this press is an auto-repeat.
constexpr UINT KeyboardRepeatFlag = 0x40000000;

} // namespace

bool CVelmoraView::arrowDown(int direction, UINT flags)
{
    if (!CanEditLayout() || !HasSelection(true)) {
        // A move whose selection went away meanwhile is not left hanging.
        CancelKeyboardMove();
        return false;
    }
    const bool repeated = (flags & KeyboardRepeatFlag) != 0;
    if (!repeated) {
        if (keyboardMove.state == 0) {
            beginKeyboardMove(direction);
        } else if (keyboardMove.key != direction) {
            finishKeyboardMove();
        }
    } else if (keyboardMove.state != 0) {
        if (keyboardMove.key == direction) {
            stepKeyboardMove();
        } else {
            finishKeyboardMove();
        }
    }
    return true;
}

void CVelmoraView::arrowUp(int direction)
{
    if (!CanEditLayout() || !HasSelection(true)) {
        CancelKeyboardMove();
        return;
    }
    switch (keyboardMove.state) {
    case 0: break;
    case 1:
        if (keyboardMove.key == direction) {
            // The step's feedback would be erased again by the finish before
            // anything is painted: it is not drawn at all.
            stepKeyboardMove(false);
            finishKeyboardMove();
        }
        break;
    case 2: finishKeyboardMove(); break;
    default: KV_INTERNAL_ERROR();
    }
}

void CVelmoraView::beginKeyboardMove(int direction)
{
    KV_ASSERT(keyboardMove.view == this);
    KV_ASSERT(keyboardMove.state == 0 && keyboardMove.operation == nullptr);
    const KV::CRect bounds = GetSelectionBounds();
    KV_ASSERT(!bounds.IsRectEmpty());
    if (CBoxPresentation* ruler = GetSelectedAlignRuler()) {
        CRegion region;
        ruler->GetBlock()->GetRegion(region);
        const KV::CRect rect = GetRegionBoundingRect(region);
        keyboardMove.point = KV::CPoint(rect.left, rect.top);
        keyboardMove.operation =
            std::make_unique<CDragAlignRulerOperation>(this, keyboardMove.point, 0, ruler, false);
    } else {
        keyboardMove.point = KV::CPoint((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
        keyboardMove.operation = std::make_unique<CMoveOperation>(keyboardMove.point, this, 0, false, true);
    }
    keyboardMove.operation->Begin();
    keyboardMove.operation->DrawFeedbackOnView(nullptr);
    keyboardMove.feedbackShown = true;
    keyboardMove.key = direction;
    keyboardMove.state = 1;
}

void CVelmoraView::stepKeyboardMove(bool showFeedback)
{
    KV_ASSERT(keyboardMove.state == 1 || keyboardMove.state == 2);
    KV_ASSERT(keyboardMove.operation != nullptr);
    int width = GetShellSettings()->Grid.GridWidth;
    int height = GetShellSettings()->Grid.GridHeight;
    MetricToLayoutValue(width);
    MetricToLayoutValue(height);
    switch (keyboardMove.key) {
    case 0: keyboardMove.point.y -= height; break;
    case 1: keyboardMove.point.x += width; break;
    case 2: keyboardMove.point.y += height; break;
    default: keyboardMove.point.x -= width; break;
    }
    eraseKeyboardMoveFeedback(*keyboardMove.operation);
    keyboardMove.operation->MoveTo(keyboardMove.point, 0);
    if (showFeedback) {
        keyboardMove.operation->DrawFeedbackOnView(nullptr);
        keyboardMove.feedbackShown = true;
    }
    keyboardMove.state = 2;
}

void CVelmoraView::finishKeyboardMove()
{
    KV_ASSERT(keyboardMove.state == 1 || keyboardMove.state == 2);
    KV_ASSERT(keyboardMove.operation != nullptr);
    const KV::CPoint asked = keyboardMove.point;
    const int direction = keyboardMove.key;
    // The move ends here also when finishing fails: the state is idle again.
    std::unique_ptr<CDragOperation> operation = std::move(keyboardMove.operation);
    keyboardMove.state = 0;
    keyboardMove.key = 0;
    keyboardMove.point = KV::CPoint(0, 0);
    eraseKeyboardMoveFeedback(*operation);
    // A step was asked and the selection stayed: one of its blocks stands at
    // the page's edge, and the user is told which.
    const bool held = dynamic_cast<CMoveOperation*>(operation.get()) != nullptr &&
        asked != operation->GetStartPoint() && operation->GetCurrentPoint() == operation->GetStartPoint();
    IBlock* holder = held ? blockHoldingMove(direction) : nullptr;
    KV::CArray<CBoxPresentation*> moved;
    operation->Finish(moved);
    ScrollIntoView(moved);
    showMoveHolder(holder);
}

IBlock* CVelmoraView::blockHoldingMove(int direction) const
{
    KV::CArray<CBoxPresentation*> selected;
    GetSelectedPresentations(selected, false);
    IBlock* holder = nullptr;
    int furthest = 0;
    for (CBoxPresentation* presentation : selected) {
        IBlock* block = presentation->GetBlock();
        const KV::CRect bounds = KV::CheckCast<CShellBlock>(block)->GetBoundingRect();
        const int reach = direction == 0 ? -bounds.top : direction == 1 ? bounds.right : direction == 2 ? bounds.bottom : -bounds.left;
        if (holder == nullptr || reach > furthest) {
            holder = block;
            furthest = reach;
        }
    }
    return holder;
}

void CVelmoraView::showMoveHolder(IBlock* holder)
{
    CMainFrame* frame = GetMainFrame();
    if (frame == nullptr || !frame->GetStatusBar().IsWindow() || (holder == nullptr && !keyboardMove.holderShown)) {
        return;
    }
    KV::CUnicodeString text;
    if (holder != nullptr) {
        CVelmoraDoc* document = GetDocument();
        CDocumentModel* model =
            document != nullptr && document->IsFormOpen() ? document->GetForm().GetDocumentModel() : nullptr;
        text = KV::SubstParam(KV::MessageText("MSG_VM_SELECTION_HELD_AT_PAGE_EDGE"), GetElementName(holder, model));
    }
    frame->GetStatusBar().SetPaneText(0, text);
    keyboardMove.holderShown = holder != nullptr;
}

void CVelmoraView::CancelKeyboardMove()
{
    if (keyboardMove.state == 0) {
        return;
    }
    std::unique_ptr<CDragOperation> operation = std::move(keyboardMove.operation);
    keyboardMove.state = 0;
    keyboardMove.key = 0;
    keyboardMove.point = KV::CPoint(0, 0);
    if (operation != nullptr) {
        eraseKeyboardMoveFeedback(*operation);
        operation->Cancel();
    }
    keyboardMove.feedbackShown = false;
}

// The feedback is drawn inverted: drawing it again takes it away.
void CVelmoraView::eraseKeyboardMoveFeedback(CDragOperation& operation)
{
    if (keyboardMove.feedbackShown) {
        keyboardMove.feedbackShown = false;
        operation.DrawFeedbackOnView(nullptr);
    }
}

void CVelmoraView::CancelMouseOperation()
{
    CancelKeyboardMove();
    CBoxPageView::CancelMouseOperation();
}

// ----- Tab and Shift+Tab ---------------------------------------------------------------------

void CVelmoraView::selectCycling(bool next)
{
    CBoxPresentations* shown = GetPresentations();
    if (CBoxPageView::IsPreviewMode() || shown == nullptr || shown->GetCount() == 0) {
        return;
    }
    KV::CArray<CBoxPresentation*> selected;
    GetSelectedPresentations(selected, true);
    const int count = shown->GetCount();
    CBoxPresentation* chosen = nullptr;
    if (selected.IsEmpty()) {
        chosen = next ? shown->FindNextSelectable(0) : shown->FindPrevSelectable(count - 1);
    } else if (selected.Size() == 1) {
        const int index = shown->IndexOf(selected[0]);
        if (next) {
            chosen = index >= 0 && index + 1 < count ? shown->FindNextSelectable(index + 1) : nullptr;
            chosen = chosen != nullptr ? chosen : shown->FindNextSelectable(0);
        } else {
            chosen = index > 0 ? shown->FindPrevSelectable(index - 1) : nullptr;
            chosen = chosen != nullptr ? chosen : shown->FindPrevSelectable(count - 1);
        }
    } else {
        chosen = next ? selected[selected.Size() - 1] : selected[0];
    }
    if (chosen != nullptr) {
        SelectSinglePresentation(chosen);
        ScrollToSelection();
    }
}

void CVelmoraView::SelectNext()
{
    if (IsInPlaceEditing()) {
        // While a static text, checkmark or group box is edited in place, the
        // Tab key belongs to the editor.
        KV::CArray<CBoxPresentation*> selected;
        GetSelectedPresentations(selected, true);
        const int kind = selected.Size() == 1 ? selected[0]->GetBlock()->GetBlockType() : -1;
        if (kind == BT_StaticText || kind == BT_Checkmark || kind == BT_Group) {
            sendToEditor(WM_KEYDOWN, VK_TAB, 0);
            return;
        }
    }
    selectCycling(true);
}

void CVelmoraView::SelectPrevious()
{
    selectCycling(false);
}

bool CVelmoraView::PreTranslateMessage(MSG* message)
{
    const HWND self = GetSafeHwnd();
    const bool mine = self != nullptr && (message->hwnd == self || ::IsChild(self, message->hwnd));
    if (preTranslateEditorLetter(message)) {
        return true;
    }
    if (mine && message->message == WM_KEYDOWN && message->wParam == VK_TAB) {
        // Shift as it was with this key, not as the keyboard is now.
        if ((::GetMessageModifiers() & MK_SHIFT) != 0) {
            SelectPrevious();
        } else {
            SelectNext();
        }
        return true;
    }
    return CBoxPageView::PreTranslateMessage(message);
}
