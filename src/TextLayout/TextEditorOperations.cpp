// The text editor's operations that change its text: typing, Backspace and
// Delete, cut, copy and paste through the formatted-text clipboard, and the
// range operations on a formatted text that they rest on.
//
// Every action changes the text itself, in one undo group of its stack, and
// only where it reaches: a keystroke changes one paragraph (Enter and joins
// change the paragraph list too), so the undo stack records that paragraph
// and the layout forms it again, however long the text. Each step prepares
// what can fail (copies of characters, new paragraphs) before it changes
// anything, and the clipboard is read or written before the first change.
#include "TextLayout/FormatedTextClipboardSupport.h"
#include "TextLayout/TextEditor.h"

#include "Shared/UndoStack/UndoStack.h"

#include "kv/Errors.h"

using KV::CPtr;

namespace {

void checkPosition(const CFormatedText& text, const CTextPosition& position)
{
    const CFormatedParagraphs& paragraphs = text.GetParagraphs();
    KV_ASSERT(position.Paragraph >= 0 && position.Paragraph < paragraphs.Size());
    KV_ASSERT(position.Position >= 0 && position.Position <= paragraphs[position.Paragraph]->GetChars().Size());
}

void checkRange(const CFormatedText* text, const CTextPosition& first, const CTextPosition& last)
{
    KV_ASSERT(text != nullptr);
    KV_ASSERT(first <= last);
    checkPosition(*text, first);
    checkPosition(*text, last);
}

// New characters equal to source[from, to), formats included.
CFormatedChars copyChars(const CFormatedChars& source, int from, int to)
{
    CFormatedChars copies;
    copies.SetBufferSize(to - from);
    for (int k = from; k < to; ++k) {
        CPtr<CFormatedChar> copy(new CFormatedChar());
        CopyFormatedChar(source[k].Ptr(), copy.Ptr());
        copies.Add(copy);
    }
    return copies;
}

// The characters of a paragraph with copies of the added ones at the index.
CFormatedChars joinedChars(const CFormatedChars& own, int at, const CFormatedChars& added)
{
    CFormatedChars joined;
    joined.SetBufferSize(own.Size() + added.Size());
    for (int k = 0; k < at; ++k) {
        joined.Add(own[k]);
    }
    joined.InsertAt(joined.Size(), copyChars(added, 0, added.Size()));
    for (int k = at; k < own.Size(); ++k) {
        joined.Add(own[k]);
    }
    return joined;
}

// Removes the characters from first to last in the text itself: only the
// paragraphs the range touches change, so the undo stack records those and
// the layout forms only those again. Everything that can fail (the copies)
// is made before the first change.
void deleteRangeIn(CFormatedText& text, const CTextPosition& first, const CTextPosition& last)
{
    const CFormatedParagraphs& paragraphs = text.GetParagraphs();
    const CPtr<CFormatedParagraph> head = paragraphs[first.Paragraph];
    if (first.Paragraph == last.Paragraph) {
        head->DeleteChars(first.Position, last.Position - first.Position);
        return;
    }
    const CFormatedChars& lastChars = paragraphs[last.Paragraph]->GetChars();
    const CFormatedChars tail = copyChars(lastChars, last.Position, lastChars.Size());
    head->DeleteChars(first.Position, head->GetChars().Size() - first.Position);
    text.DeleteParagraphs(first.Paragraph + 1, last.Paragraph - first.Paragraph);
    head->AppendChars(tail);
}

// Inserts copies of the inserted text's characters at the position in the
// text itself: the paragraph at the position takes the first inserted
// paragraph's characters; every further inserted paragraph becomes a new
// paragraph of default format after it, the last one followed by the rest
// of the split paragraph. New paragraphs go in with one change of the text.
bool insertTextIn(CFormatedText& text, const CTextPosition& position, const CFormatedText& inserted,
    CTextPosition& after)
{
    const CFormatedParagraphs& pieces = inserted.GetParagraphs();
    if (pieces.IsEmpty()) {
        after = position;
        return false;
    }
    const CPtr<CFormatedParagraph> target = text.GetParagraphs()[position.Paragraph];
    const CFormatedChars& own = target->GetChars();
    const int at = position.Position;
    if (pieces.Size() == 1) {
        const CFormatedChars& added = pieces[0]->GetChars();
        if (added.Size() == 1) {
            CPtr<CFormatedChar> copy(new CFormatedChar());
            CopyFormatedChar(added[0].Ptr(), copy.Ptr());
            target->InsertChar(copy.Ptr(), at);
        } else if (!added.IsEmpty()) {
            target->SetChars(joinedChars(own, at, added));
        }
        after = CTextPosition(position.Paragraph, at + added.Size());
        return true;
    }
    // The head keeps the characters before the position and takes the first
    // piece; the new paragraphs hold the other pieces, the last one followed
    // by copies of the characters after the position.
    CFormatedChars head;
    head.SetBufferSize(at + pieces[0]->GetChars().Size());
    for (int k = 0; k < at; ++k) {
        head.Add(own[k]);
    }
    head.InsertAt(head.Size(), copyChars(pieces[0]->GetChars(), 0, pieces[0]->GetChars().Size()));
    CFormatedParagraphs added;
    for (int j = 1; j < pieces.Size(); ++j) {
        CPtr<CFormatedParagraph> paragraph(new CFormatedParagraph());
        const CFormatedChars& chars = pieces[j]->GetChars();
        CFormatedChars filled = copyChars(chars, 0, chars.Size());
        if (j + 1 == pieces.Size()) {
            filled.InsertAt(filled.Size(), copyChars(own, at, own.Size()));
        }
        paragraph->AppendChars(filled);
        added.Add(paragraph);
    }
    const int lastLength = pieces.Last()->GetChars().Size();
    // Enter at the end of a paragraph leaves it as it is.
    if (at != own.Size() || !pieces[0]->GetChars().IsEmpty()) {
        target->SetChars(head);
    }
    if (added.Size() == 1) {
        text.InsertParagraph(added[0].Ptr(), position.Paragraph + 1);
    } else {
        CFormatedParagraphs all(text.GetParagraphs());
        all.InsertAt(position.Paragraph + 1, added);
        text.SetParagraphs(all);
    }
    after = CTextPosition(position.Paragraph + added.Size(), lastLength);
    return true;
}

bool isMultiline(const CFormatedText& text)
{
    return (text.GetTextFormatValues().GetAttributes() & TextAttributeMultiline) != 0;
}

} // namespace

// One editing action: between BeginEdit and EndEdit (also when it fails),
// its changes of the text made in one undo group of the text's stack, after
// which the caret moves behind what was inserted.
class CTextEditor::CEditAction {
public:
    explicit CEditAction(CTextEditor& editor) : editor(editor) {}

    CFormatedText& Work() { return *editor.GetText(); }
    void PlaceCaretAfterCommit(const CTextPosition& position) { caretAfter = position; }
    void Commit()
    {
        if (caretAfter.IsSet()) {
            editor.MoveCaret(0, caretAfter);
        }
    }

    // Runs the body as one action.
    template <class TBody>
    static void Run(CTextEditor& editor, TBody body)
    {
        editor.BeginEdit();
        try {
            CEditAction action(editor);
            {
                CUndoGroupGuard group(editor.GetText()->GetUndoStack());
                body(action);
            }
            action.Commit();
        } catch (...) {
            // The owner hears the end of a failed action too, so its editing
            // state never stays open.
            editor.EndEdit();
            throw;
        }
        editor.EndEdit();
    }

private:
    CTextEditor& editor;
    CTextPosition caretAfter;
};

// ----- the editing state ---------------------------------------------------------------

void CTextEditor::BeginEdit()
{
    if (!editing) {
        editing = true;
        if (callback != nullptr) {
            callback->OnBeginEdit();
        }
    }
}

void CTextEditor::EndEdit()
{
    if (editing) {
        editing = false;
        if (callback != nullptr) {
            callback->OnEndEdit();
        }
    }
}

// ----- typing and deleting ---------------------------------------------------------------

void CTextEditor::InsertChar(char16_t character)
{
    if (character < 32 || (character >= 127 && character <= 159)) {
        return;
    }
    CEditAction::Run(*this, [&](CEditAction& action) {
        CTextPosition first = caret;
        CTextPosition last = caret;
        if (!selection.IsEmpty()) {
            selection.GetOrderedEnds(first, last);
        }
        // Looked up before the selection goes, on the text as it is laid out.
        const CPtr<const ICharFormatInfo> format = getInsertFormat(first, last);
        if (!selection.IsEmpty()) {
            deleteSelection(action);
        }
        CPtr<CFormatedText> typed(new CFormatedText(KV::CUnicodeString(&character, 1)));
        const CColorInfo* color = static_cast<const ICharFormatInfo*>(format.Ptr())->GetColor();
        typed->SetColorSystem(color != nullptr ? color->GetColorSystem() : nullptr, false);
        typed->SetCharFormat(format.Ptr());
        insertFormattedText(action, typed.Ptr());
    });
}

// The format a typed character takes: that of the character that will stand
// at the caret once [first, last) is gone, else of the nearest one before it,
// else the text's default character format.
CPtr<const ICharFormatInfo> CTextEditor::getInsertFormat(const CTextPosition& first, const CTextPosition& last)
{
    CFormatedText* text = GetText();
    checkPosition(*text, last);
    if (const ICharFormatInfo* following = GetCharFormatAt(last, text)) {
        return CPtr<const ICharFormatInfo>(following);
    }
    const CTextPosition begin = GetBeginPosition();
    for (CTextPosition at = first; at != begin;) {
        at = GetPrevPosition(at, false);
        if (const ICharFormatInfo* format = GetCharFormatAt(at, text)) {
            return CPtr<const ICharFormatInfo>(format);
        }
    }
    return CPtr<const ICharFormatInfo>(text->GetCharFormat());
}

void CTextEditor::deleteSelection(CEditAction& action)
{
    CTextPosition first;
    CTextPosition last;
    selection.GetOrderedEnds(first, last);
    MoveCaret(0, first);
    checkRange(&action.Work(), first, last);
    deleteRangeIn(action.Work(), first, last);
}

void CTextEditor::insertFormattedText(CEditAction& action, const CFormatedText* inserted)
{
    KV_ASSERT(inserted != nullptr);
    CFormatedText& work = action.Work();
    if (inserted->GetParagraphs().Size() > 1 && !isMultiline(work)) {
        work.GetTextFormat()->SetMultiline(true);
    }
    checkPosition(work, caret);
    CTextPosition after;
    if (insertTextIn(work, caret, *inserted, after)) {
        action.PlaceCaretAfterCommit(after);
    }
}

void CTextEditor::Delete()
{
    CEditAction::Run(*this, [&](CEditAction& action) {
        if (!selection.IsEmpty()) {
            deleteSelection(action);
        } else if (caret.IsSet() && caret != GetEndPosition()) {
            const CTextPosition next = GetNextPosition(caret, false);
            if (caret < next) {
                deleteRangeIn(action.Work(), caret, next);
            }
        }
    });
}

void CTextEditor::backspace()
{
    CEditAction::Run(*this, [&](CEditAction& action) {
        if (!selection.IsEmpty()) {
            deleteSelection(action);
        } else if (caret.IsSet() && caret != GetBeginPosition()) {
            const CTextPosition old = caret;
            const CTextPosition previous = GetPrevPosition(caret, false);
            MoveCaret(0, previous);
            if (previous < old) {
                // A step across a paragraph end joins the two paragraphs.
                deleteRangeIn(action.Work(), previous, old);
            }
        }
    });
}

// ----- clipboard ---------------------------------------------------------------------------

void CTextEditor::Cut()
{
    KV_ASSERT(!selection.IsEmpty());
    CEditAction::Run(*this, [&](CEditAction& action) {
        Copy();
        deleteSelection(action);
    });
}

void CTextEditor::Copy()
{
    if (selection.IsEmpty()) {
        return;
    }
    CTextPosition first;
    CTextPosition last;
    selection.GetOrderedEnds(first, last);
    const HWND owner = callback != nullptr ? callback->GetOwnerWindow() : nullptr;
    CopyFormatedTextToClipboard(owner, CopyRange(GetText(), first, last));
}

void CTextEditor::Paste()
{
    const HWND owner = callback != nullptr ? callback->GetOwnerWindow() : nullptr;
    const CPtr<CFormatedText> pasted = PasteFormatedTextFromClipboard(owner);
    if (pasted == nullptr) {
        return;
    }
    CEditAction::Run(*this, [&](CEditAction& action) {
        if (!selection.IsEmpty()) {
            deleteSelection(action);
        }
        insertFormattedText(action, pasted.Ptr());
    });
}

// ----- operations on a formatted text ---------------------------------------------------------

CPtr<CFormatedText> CTextEditor::CopyRange(const CFormatedText* text, const CTextPosition& first,
    const CTextPosition& last)
{
    checkRange(text, first, last);
    CPtr<CFormatedText> copy(new CFormatedText());
    copy->SetTextFormat(&text->GetTextFormatValues());
    const CFormatedParagraphs& paragraphs = text->GetParagraphs();
    CFormatedParagraphs pieces;
    for (int p = first.Paragraph; p <= last.Paragraph; ++p) {
        const CFormatedChars& chars = paragraphs[p]->GetChars();
        const int from = p == first.Paragraph ? first.Position : 0;
        const int to = p == last.Paragraph ? last.Position : chars.Size();
        CPtr<CFormatedParagraph> piece(new CFormatedParagraph());
        piece->AppendChars(copyChars(chars, from, to));
        pieces.Add(piece);
    }
    copy->AppendParagraphs(pieces);
    return copy;
}

void CTextEditor::DeleteRange(CFormatedText* text, const CTextPosition& first, const CTextPosition& last)
{
    checkRange(text, first, last);
    CUndoGroupGuard group(text->GetUndoStack());
    deleteRangeIn(*text, first, last);
}

bool CTextEditor::InsertText(const CTextPosition& position, CFormatedText* text, const CFormatedText* inserted,
    CTextPosition& after)
{
    KV_ASSERT(text != nullptr && inserted != nullptr);
    checkPosition(*text, position);
    CUndoGroupGuard group(text->GetUndoStack());
    return insertTextIn(*text, position, *inserted, after);
}

const ICharFormatInfo* CTextEditor::GetCharFormatAt(const CTextPosition& position, const CFormatedText* text)
{
    KV_ASSERT(text != nullptr);
    checkPosition(*text, position);
    const CFormatedChars& chars = text->GetParagraphs()[position.Paragraph]->GetChars();
    return position.Position == chars.Size() ? nullptr : chars[position.Position]->GetCharFormat();
}
