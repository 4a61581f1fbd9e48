// The in-place field editor: its window class, its undo stack of snapshot
// events, and how it follows its block.
#include "Layout/TextFieldEdit.h"

#include "Layout/BoxPageView.h"
#include "ModelTools/NotifySource.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"
#include "win/WinUserDraw.h"

namespace {

constexpr const char16_t* FieldEditClassName = u"textFieldEditClass";

// Registers the editor's window class once: double clicks, the arrow
// cursor, no background brush (the window paints all of itself).
void registerFieldEditClass()
{
    WNDCLASSW existing{};
    if (::GetClassInfoW(nullptr, FieldEditClassName, &existing)) {
        return;
    }
    WNDCLASSW added{};
    added.style = CS_DBLCLKS;
    added.lpfnWndProc = ::DefWindowProcW;
    added.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    added.lpszClassName = FieldEditClassName;
    ::RegisterClassW(&added);
}

INotifySource<IBlockNotification>* blockNotifications(IBlock* block)
{
    auto* source = dynamic_cast<INotifySource<IBlockNotification>*>(block);
    KV_ASSERT(source != nullptr);
    return source;
}

} // namespace

// ----- Undo events --------------------------------------------------------------------------

CEditFormatedTextUndoEvent::CEditFormatedTextUndoEvent(CTextFieldEdit* editWindow)
    : window(editWindow), text(editWindow->GetText()), target(editWindow->GetText())
{
    CTextEditor& editor = window->GetEditor();
    caret = editor.GetCaret();
    const CTextRange& selection = editor.GetSelection();
    if (!selection.IsEmpty()) {
        hasSelection = true;
        selection.GetOrderedEnds(selectionStart, selectionEnd);
    }
    snapshot = new CFormatedText;
    CopyFormatedText(text.Ptr(), snapshot.Ptr());
}

void CEditFormatedTextUndoEvent::Apply()
{
    // The present state first, so that the step can be taken back again.
    window->RecordEdit();
    CTextEditor& editor = window->GetEditor();
    const bool open = editor.IsEditing();
    window->SetApplyingUndo(true);
    struct CRestore {
        CTextFieldEdit* window;
        CTextEditor& editor;
        bool open;
        ~CRestore()
        {
            if (!open) {
                editor.EndEdit();
            }
            window->SetApplyingUndo(false);
        }
    } restore{window, editor, open};
    editor.BeginEdit();
    CopyFormatedText(snapshot.Ptr(), text.Ptr());
    // The text is laid out again before positions are looked up in it.
    window->GetDrawer()->SetRegion(CFormatedTextEditWindow::GetTextArea(window->GetEditedBlock()));
    if (caret.IsSet()) {
        editor.MoveCaret(0, caret);
    }
    if (hasSelection) {
        editor.MoveCaret(0, selectionStart);
        editor.MoveCaret(TCM_Extend, selectionEnd);
    }
}

bool CEditFormatedTextUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CEditFormatedTextUndoEvent::target);
}

// ----- The editor ---------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CTextFieldEdit, CFormatedTextEditWindow)
    WEX::OnMessage<&CTextFieldEdit::OnDestroyMessage>(WM_DESTROY),
WEX_END_MESSAGE_MAP()

CTextFieldEdit::CTextFieldEdit(IBlock* block, CBoxPageView* view, const KV::CRect& rect)
    : CFormatedTextEditWindow(block, view), editedBlock(block)
{
    KV_ASSERT(!block->IsLocked());
    registerFieldEditClass();
    const bool made = CreateEx(0, FieldEditClassName, u"", WS_CHILD | WS_VISIBLE,
        RECT{rect.left, rect.top, rect.right, rect.bottom}, view->GetSafeHwnd(), ControlId);
    KV_ASSERT(made);
    SetFocus();
    blockNotifications(block)->Advise(this, 0);
    subscribed = true;
    undoStack = KV::CreateObject<IUndoStack>(u"UndoStack");
    KV_ASSERT(undoStack != nullptr);
    block->GetRegion(blockRegion);
    OnTextChangedStep();
    GetEditor().MoveCaret(0, GetEditor().GetEndPosition());
}

CTextFieldEdit::~CTextFieldEdit()
{
    // The window goes first: its handlers belong to this part of the object.
    DestroyWindow();
    unsubscribe();
    if (undoStack != nullptr) {
        undoStack->Clear();
        undoStack = nullptr;
    }
}

void CTextFieldEdit::unsubscribe()
{
    if (subscribed) {
        blockNotifications(editedBlock.Ptr())->Unadvise(this);
        subscribed = false;
    }
}

LRESULT CTextFieldEdit::OnDestroyMessage(WPARAM, LPARAM)
{
    unsubscribe();
    StopFollowingText();
    return Default();
}

void CTextFieldEdit::RecordEdit()
{
    if (undoStack == nullptr) {
        return;
    }
    CUndoGroupGuard group(undoStack.Ptr());
    RecordUndoEvent(undoStack.Ptr(), new CEditFormatedTextUndoEvent(this));
}

void CTextFieldEdit::OnBeginEdit()
{
    if (!applyingUndo) {
        RecordEdit();
    }
}

bool CTextFieldEdit::CanUndo()
{
    return undoStack != nullptr && undoStack->CanUndo();
}

void CTextFieldEdit::Undo()
{
    if (CanUndo()) {
        undoStack->Undo();
    }
}

bool CTextFieldEdit::CanRedo()
{
    return undoStack != nullptr && undoStack->CanRedo();
}

void CTextFieldEdit::Redo()
{
    if (CanRedo()) {
        undoStack->Redo();
    }
}
