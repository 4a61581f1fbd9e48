#pragma once
// The in-place editor the editing view opens over one text-carrying block: an
// edit window (FormatedTextEditWindow.h) that follows its block and keeps an
// undo stack of its own while it is open.
//
// Every editing action records, in a group of its own on that stack, a
// snapshot of the paragraphs the action can reach (and of the whole-text
// format) with the caret and the selection from before the action; undo and
// redo of the view go to this stack while the editor is open. A keystroke so
// records one paragraph or three, not the text. The changes of the text itself are also recorded by the text in the
// document's undo stack, inside the group the view holds open for the whole
// edit, so one undo after the edit takes back everything typed.
#include "Layout/FormatedTextEditWindow.h"

#include "Form/Block.h"
#include "Shared/UndoStack/UndoInterfaces.h"

#include <string>
#include <vector>

class CTextFieldEdit;

// The text, caret and selection of a field editor at one moment.
class CEditFormatedTextUndoEvent : public IUndoEvent {
public:
    // Takes a snapshot of the editor's whole text, caret and selection now.
    explicit CEditFormatedTextUndoEvent(CTextFieldEdit* window);
    // Takes a snapshot of the paragraphs first to last (none when last is
    // first - 1), of the whole-text format, caret and selection now, for a
    // change that touches nothing else: paragraphs it inserts or removes lie
    // between the first and the paragraphs after last, which stay. A range
    // outside the text is an internal error.
    CEditFormatedTextUndoEvent(CTextFieldEdit* window, int firstParagraph, int lastParagraph);

    // Records the present state on the editor's stack (the way back), then
    // puts the snapshot back into the text and restores caret and selection.
    // A snapshot of some paragraphs replaces what now stands between the
    // paragraphs before and after them, paragraph by paragraph, so that the
    // layout forms only those again.
    void Apply() override;
    // Inside a group, absorbs a newer snapshot of the same text when this one
    // reaches at least as far (it then holds the state from before both).
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;

    // The whole text's snapshot; null for a snapshot of some paragraphs.
    const CFormatedText* GetSnapshot() const { return snapshot.Ptr(); }
    CTextPosition GetCaret() const { return caret; }

private:
    void restoreParagraphs();

    // The window owns the stack that holds this event, so it outlives it.
    CTextFieldEdit* window;
    KV::CPtr<CFormatedText> text;
    const CFormatedText* target;
    CTextPosition caret;
    bool hasSelection = false;
    CTextPosition selectionStart;
    CTextPosition selectionEnd;
    KV::CPtr<CFormatedText> snapshot;
    // One paragraph of a snapshot of some paragraphs: its format's values,
    // colour system, and its characters as plain data (codes and the shared,
    // never changed formats, one per run of characters that hold the same: a
    // snapshot is recorded per keystroke and stays on the stack); no
    // character object is made for it.
    struct CSavedParagraph {
        KV::CPtr<CParagraphFormatInfoImpl> format;
        KV::CPtr<CColorSystem> colorSystem;
        CPlainChars chars;
    };
    // The editor's caret and ordered selection now, put back by Apply.
    void rememberCaretAndSelection();
    // A new paragraph equal to the saved one.
    static KV::CPtr<CFormatedParagraph> remake(const CSavedParagraph& saved);

    // A snapshot of some paragraphs: the first one's index, the paragraphs,
    // how many paragraphs followed them, and the whole-text format.
    int first = 0;
    std::vector<CSavedParagraph> paragraphs;
    int following = 0;
    KV::CPtr<CTextFormatInfoImpl> textFormat;
};

class CTextFieldEdit : public IBlockNotification, public CFormatedTextEditWindow {
public:
    // The control id of the editor window.
    static constexpr UINT ControlId = 1003;

    // Creates the editor window over the block in the view at the rectangle
    // (view client coordinates), takes the focus, lays the text out and puts
    // the caret after the last character.
    CTextFieldEdit(IBlock* block, CBoxPageView* view, const KV::CRect& rect);
    // Clears and lets go its undo stack, then destroys the window.
    ~CTextFieldEdit() override;

    // The editor's own undo stack.
    bool CanUndo() override;
    void Undo() override;
    bool CanRedo() override;
    void Redo() override;
    IUndoStack* GetUndoStack() const { return undoStack.Ptr(); }

    // Records the present state as one undo step of the editor: the whole
    // text, or the paragraphs first to last (as the event takes them).
    void RecordEdit();
    void RecordEdit(int firstParagraph, int lastParagraph);
    // Whether an undo event is being applied (its own edit records nothing).
    bool IsApplyingUndo() const { return applyingUndo; }
    void SetApplyingUndo(bool applying) { applyingUndo = applying; }

    // The block's changes made elsewhere redraw the text.
    void OnRegionChanged(IBlock* block, const CRegion& oldRegion) override { followOutsideChange(); }
    void OnAfterMarkChange(IBlock* block) override { followOutsideChange(); }
    void OnAfterChange(IBlock* block) override { followOutsideChange(); }

    // The editor's begin-edit: records the state before the action, of the
    // paragraphs the action can reach.
    void OnBeginEdit() override;

    WEX_DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnDestroyMessage(WPARAM wParam, LPARAM lParam);

private:
    void unsubscribe();

    KV::CPtr<IBlock> editedBlock;
    KV::CPtr<IUndoStack> undoStack;
    CRegion blockRegion;
    bool subscribed = false;
    bool applyingUndo = false;
};
