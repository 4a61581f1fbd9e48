// The in-place field editor: its window class, its undo stack of snapshot
// events, and how it follows its block.
#include "Layout/TextFieldEdit.h"

#include "Layout/BoxPageView.h"
#include "ModelTools/NotifySource.h"
#include "Shared/UndoStack/UndoStack.h"
#include "TextLayout/TextFormatInfoImpl.h"
#include "kv/Errors.h"
#include "win/WinUserDraw.h"

#include <algorithm>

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
    rememberCaretAndSelection();
    snapshot = new CFormatedText;
    CopyFormatedText(text.Ptr(), snapshot.Ptr());
}

CEditFormatedTextUndoEvent::CEditFormatedTextUndoEvent(CTextFieldEdit* editWindow, int firstParagraph,
    int lastParagraph)
    : window(editWindow), text(editWindow->GetText()), target(editWindow->GetText()), first(firstParagraph)
{
    const CFormatedParagraphs& all = text->GetParagraphs();
    KV_ASSERT(firstParagraph >= 0 && lastParagraph >= firstParagraph - 1 && lastParagraph < all.Size());
    rememberCaretAndSelection();
    paragraphs.reserve(static_cast<std::size_t>(lastParagraph - firstParagraph + 1));
    for (int i = firstParagraph; i <= lastParagraph; ++i) {
        const CFormatedParagraph& paragraph = *all[i];
        CSavedParagraph saved;
        saved.format = new CParagraphFormatInfoImpl;
        saved.format->CopyValuesFrom(paragraph.GetParagraphFormatValues());
        saved.colorSystem = paragraph.GetColorSystem();
        saved.chars = paragraph.CopyPlainChars();
        paragraphs.push_back(std::move(saved));
    }
    following = all.Size() - 1 - lastParagraph;
    textFormat = new CTextFormatInfoImpl;
    textFormat->CopyValuesFrom(text->GetTextFormatValues());
}

void CEditFormatedTextUndoEvent::rememberCaretAndSelection()
{
    CTextEditor& editor = window->GetEditor();
    caret = editor.GetCaret();
    const CTextRange& selection = editor.GetSelection();
    if (!selection.IsEmpty()) {
        hasSelection = true;
        selection.GetOrderedEnds(selectionStart, selectionEnd);
    }
}

KV::CPtr<CFormatedParagraph> CEditFormatedTextUndoEvent::remake(const CSavedParagraph& saved)
{
    // Nobody listens to the new paragraph and it has no undo stack: making
    // it records and tells nothing.
    KV::CPtr<CFormatedParagraph> paragraph(new CFormatedParagraph);
    paragraph->SetColorSystem(saved.colorSystem.Ptr(), false);
    paragraph->SetParagraphFormat(saved.format.Ptr());
    paragraph->SetPlainChars(saved.chars);
    return paragraph;
}

// The paragraphs between those before the snapshot's first and the ones that
// followed it become equal to the snapshot's: those that stand where a
// snapshot paragraph stood take its content (each its own undo event of the
// text, and the layout forms each again), the rest are inserted or removed
// in one change of the paragraph list.
void CEditFormatedTextUndoEvent::restoreParagraphs()
{
    CUndoGroupGuard group(text->GetUndoStack());
    if (text->GetTextFormatValues().GetAttributes() != textFormat->GetAttributes()) {
        text->SetTextFormat(textFormat.Ptr());
    }
    // The text changes only through the editor while it is open, so the
    // paragraphs around the snapshot's are where they were; the bounds only
    // keep a change made elsewhere from reaching outside the text.
    const int count = text->GetParagraphs().Size();
    const int saved = static_cast<int>(paragraphs.size());
    const int from = std::min(first, count);
    const int standing = std::max(count - following, from) - from;
    const int common = std::min(standing, saved);
    for (int i = 0; i < common; ++i) {
        const KV::CPtr<CFormatedParagraph> source = remake(paragraphs[static_cast<std::size_t>(i)]);
        CopyFormatedParagraph(source.Ptr(), text->GetParagraphs()[from + i].Ptr());
    }
    if (saved > standing) {
        CFormatedParagraphs added;
        for (int i = common; i < saved; ++i) {
            added.Add(remake(paragraphs[static_cast<std::size_t>(i)]));
        }
        if (added.Size() == 1) {
            text->InsertParagraph(added[0].Ptr(), from + common);
        } else {
            CFormatedParagraphs all(text->GetParagraphs());
            all.InsertAt(from + common, added);
            text->SetParagraphs(all);
        }
    } else if (standing > saved) {
        text->DeleteParagraphs(from + common, standing - common);
    }
}

void CEditFormatedTextUndoEvent::Apply()
{
    // The present state first, so that the step can be taken back again.
    if (snapshot != nullptr) {
        window->RecordEdit();
    } else {
        const int count = text->GetParagraphs().Size();
        const int from = std::min(first, count);
        window->RecordEdit(from, std::max(count - following, from) - 1);
    }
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
    if (snapshot != nullptr) {
        CopyFormatedText(snapshot.Ptr(), text.Ptr());
    } else {
        restoreParagraphs();
    }
    // The text is laid out again (where it changed) before positions are
    // looked up in it.
    window->GiveTextAreaToDrawer();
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
    // A snapshot of some paragraphs takes back a newer change only when that
    // change stayed inside them.
    auto* other = dynamic_cast<CEditFormatedTextUndoEvent*>(newer);
    if (snapshot == nullptr &&
        (other == nullptr || other->snapshot != nullptr || other->first < first || other->following < following)) {
        return false;
    }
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

void CTextFieldEdit::RecordEdit(int firstParagraph, int lastParagraph)
{
    if (undoStack == nullptr) {
        return;
    }
    CUndoGroupGuard group(undoStack.Ptr());
    RecordUndoEvent(undoStack.Ptr(), new CEditFormatedTextUndoEvent(this, firstParagraph, lastParagraph));
}

void CTextFieldEdit::OnBeginEdit()
{
    if (applyingUndo) {
        return;
    }
    int firstParagraph = 0;
    int lastParagraph = 0;
    if (GetEditor().GetEditReach(firstParagraph, lastParagraph)) {
        RecordEdit(firstParagraph, lastParagraph);
    } else {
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
