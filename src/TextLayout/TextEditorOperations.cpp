// The text editor's operations that change its text: typing, Backspace and
// Delete, cut, copy and paste through the formatted-text clipboard, and the
// range operations on a formatted text that they rest on.
//
// Every action works on one private working copy of the text and copies it
// back in one step at its end, so typing or pasting over a selection is one
// undo event of the text, and a failure anywhere leaves the text as it was.
#include "TextLayout/FormatedTextClipboardSupport.h"
#include "TextLayout/TextEditor.h"

#include "kv/Errors.h"

using KV::CPtr;

namespace {

// A copy of the text that records nothing and that nobody listens to.
CPtr<CFormatedText> workingCopyOf(const CFormatedText& text)
{
    CPtr<CFormatedText> copy(new CFormatedText());
    CopyFormatedText(&text, copy.Ptr());
    return copy;
}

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

// DeleteRange on a text that records nothing (a working copy).
void deleteRangeIn(CFormatedText& text, const CTextPosition& first, const CTextPosition& last)
{
    const CFormatedParagraphs& paragraphs = text.GetParagraphs();
    CFormatedParagraph& head = *paragraphs[first.Paragraph];
    const CFormatedChars& lastChars = paragraphs[last.Paragraph]->GetChars();
    const CFormatedChars tail = copyChars(lastChars, last.Position, lastChars.Size());
    head.DeleteChars(first.Position, head.GetChars().Size() - first.Position);
    text.DeleteParagraphs(first.Paragraph + 1, last.Paragraph - first.Paragraph);
    head.AppendChars(tail);
}

// InsertText on a text that records nothing (a working copy).
bool insertTextIn(CFormatedText& text, const CTextPosition& position, const CFormatedText& inserted,
    CTextPosition& after)
{
    const CFormatedParagraphs& pieces = inserted.GetParagraphs();
    int paragraph = position.Paragraph;
    int at = position.Position;
    for (int j = 0; j < pieces.Size(); ++j) {
        CFormatedParagraph& target = *text.GetParagraphs()[paragraph];
        const CFormatedChars& own = target.GetChars();
        const CFormatedChars& added = pieces[j]->GetChars();
        CFormatedChars joined;
        joined.SetBufferSize(own.Size() + added.Size());
        for (int k = 0; k < at; ++k) {
            joined.Add(own[k]);
        }
        joined.InsertAt(joined.Size(), copyChars(added, 0, added.Size()));
        const int end = joined.Size();
        if (j + 1 < pieces.Size()) {
            // The rest of the paragraph moves into a new paragraph of default
            // format, which receives the next inserted paragraph.
            CPtr<CFormatedParagraph> rest(new CFormatedParagraph());
            rest->AppendChars(copyChars(own, at, own.Size()));
            target.SetChars(joined);
            text.InsertParagraph(rest.Ptr(), paragraph + 1);
            ++paragraph;
            at = 0;
        } else {
            for (int k = at; k < own.Size(); ++k) {
                joined.Add(own[k]);
            }
            target.SetChars(joined);
            at = end;
        }
    }
    after = CTextPosition(paragraph, at);
    return !pieces.IsEmpty();
}

bool isMultiline(const CFormatedText& text)
{
    return (text.GetTextFormat()->GetAttributes() & TextAttributeMultiline) != 0;
}

} // namespace

// One editing action: between BeginEdit and EndEdit (also when it fails), on
// one working copy made when first asked for and copied back by Commit, after
// which the caret moves behind what was inserted.
class CTextEditor::CEditAction {
public:
    explicit CEditAction(CTextEditor& editor) : editor(editor) {}

    CFormatedText& Work()
    {
        if (work == nullptr) {
            work = workingCopyOf(*editor.GetText());
        }
        return *work;
    }
    void PlaceCaretAfterCommit(const CTextPosition& position) { caretAfter = position; }
    void Commit()
    {
        if (work != nullptr) {
            CopyFormatedText(work.Ptr(), editor.GetText());
        }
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
            body(action);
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
    CPtr<CFormatedText> work;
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
    copy->SetTextFormat(text->GetTextFormat());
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
    CPtr<CFormatedText> work = workingCopyOf(*text);
    deleteRangeIn(*work, first, last);
    CopyFormatedText(work.Ptr(), text);
}

bool CTextEditor::InsertText(const CTextPosition& position, CFormatedText* text, const CFormatedText* inserted,
    CTextPosition& after)
{
    KV_ASSERT(text != nullptr && inserted != nullptr);
    checkPosition(*text, position);
    CPtr<CFormatedText> work = workingCopyOf(*text);
    const bool done = insertTextIn(*work, position, *inserted, after);
    CopyFormatedText(work.Ptr(), text);
    return done;
}

const ICharFormatInfo* CTextEditor::GetCharFormatAt(const CTextPosition& position, const CFormatedText* text)
{
    KV_ASSERT(text != nullptr);
    checkPosition(*text, position);
    const CFormatedChars& chars = text->GetParagraphs()[position.Paragraph]->GetChars();
    return position.Position == chars.Size() ? nullptr : chars[position.Position]->GetCharFormat();
}
