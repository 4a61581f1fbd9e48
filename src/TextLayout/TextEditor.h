#pragma once
// The editing logic of one formatted text as it is laid out: a caret and a
// selection addressed by (paragraph, position), the keys and mouse actions
// that move them, typing, deleting, and cut, copy and paste through the
// formatted-text clipboard.
//
// The editor owns no window. The window that shows the text creates it,
// forwards keys, characters and mouse events to it with the modifier flags of
// the event (TEM_...; the editor never asks for a global key state), draws
// the selection through the text drawer's callback (TextDrawer.h), and hears
// through ITextEditorCallback when the caret moved, which areas to repaint
// and when an editing operation begins and ends.
//
// Positions: paragraph index, then character position 0..N, N being the
// paragraph's number of characters (the paragraph end, a valid caret place).
// Paragraph indices are those of the laid-out text, so a text that is not
// multiline is edited in its first paragraph only. (-1, -1) is unset.
//
// Coordinates: the owner's view coordinates are layout units (FormedText.h)
// times numerator / denominator of the editor's scale, rounded to the
// nearest, halves upward.
//
// Every editing action changes the text in place, through the paragraph and
// text operations of the model, in one undo group of the text's stack: only
// the paragraphs it reaches change, so the undo stack records those and the
// layout forms those again (a keystroke costs what its paragraph costs, not
// what the text costs). The result is the text the same edit made on a copy
// would give.
//
// The editor holds positions, not objects: after the text changed, every
// lookup goes through the layout again.
#include "TextLayout/FormatedText.h"
#include "TextLayout/FormedText.h"

#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/Object.h"
#include "kv/String.h"
#include "win/WinTypes.h"

// Modifier flags of an input event, as the owner reads them from the event it
// forwards (bit set when the key or button is down).
constexpr int TEM_Shift = 1 << 0;
constexpr int TEM_Ctrl = 1 << 1;
constexpr int TEM_Alt = 1 << 2;
constexpr int TEM_LeftButton = 1 << 3;
constexpr int TEM_MiddleButton = 1 << 4;
constexpr int TEM_RightButton = 1 << 5;

// Caret-move flags: extend keeps the anchor and selects to the new caret;
// word selects the word at the new caret. Input handlers pass their modifier
// flags as caret-move flags, so Shift extends and Ctrl selects words unless a
// handler clears the word bit first.
constexpr int TCM_Extend = TEM_Shift;
constexpr int TCM_Word = TEM_Ctrl;

// A place in a text: paragraph index and character position.
struct CTextPosition {
    int Paragraph = -1;
    int Position = -1;

    CTextPosition() = default;
    CTextPosition(int paragraph, int position) : Paragraph(paragraph), Position(position) {}
    bool IsSet() const { return Paragraph >= 0 && Position >= 0; }
    friend bool operator==(const CTextPosition&, const CTextPosition&) = default;
    // Paragraph first, then position.
    friend bool operator<(const CTextPosition& a, const CTextPosition& b)
    {
        return a.Paragraph != b.Paragraph ? a.Paragraph < b.Paragraph : a.Position < b.Position;
    }
    friend bool operator<=(const CTextPosition& a, const CTextPosition& b) { return !(b < a); }
};

// A selection: the start is the anchor, the end the side the caret is on, so
// the start may lie after the end. All four values are -1 when unset; a range
// is empty when start and end are the same position (an unset range too).
class CTextRange {
public:
    int StartParagraph = -1;
    int StartPosition = -1;
    int EndParagraph = -1;
    int EndPosition = -1;

    void Set(int startParagraph, int startPosition, int endParagraph, int endPosition);
    void Set(const CTextPosition& start, const CTextPosition& end);
    void Reset() { Set(-1, -1, -1, -1); }
    CTextPosition GetStart() const { return CTextPosition(StartParagraph, StartPosition); }
    CTextPosition GetEnd() const { return CTextPosition(EndParagraph, EndPosition); }
    bool IsEmpty() const { return GetStart() == GetEnd(); }
    bool IsSet() const { return GetStart().IsSet(); }
    // first <= (paragraph, position) < last, first and last being the ordered
    // ends; an empty range contains nothing.
    bool Contains(int paragraph, int position) const;
    // The smaller end first.
    void GetOrderedEnds(CTextPosition& first, CTextPosition& last) const;
    friend bool operator==(const CTextRange&, const CTextRange&) = default;
};

// What the editor tells the window that owns it.
class ITextEditorCallback {
public:
    virtual ~ITextEditorCallback() = default;
    // After every caret move: show the caret at GetCaretRect and scroll it
    // into view.
    virtual void OnCaretMoved() = 0;
    // The areas (view coordinates) whose selected state changed; called after
    // every selection update, also with an empty array.
    virtual void InvalidateRects(const KV::CArray<KV::CRect>& rects) = 0;
    // The owner's hook for laying out and announcing a changed text; the
    // editor never calls it itself (an owner calls it from OnEndEdit).
    virtual void OnTextChanged() = 0;
    // An editing operation starts changing the text (once per action).
    virtual void OnBeginEdit() = 0;
    // The operation is over, also when it failed.
    virtual void OnEndEdit() = 0;
    // The window that owns the clipboard operations (may be null).
    virtual HWND GetOwnerWindow() = 0;
};

class CTextEditor {
public:
    // The layout (not counted; the owner keeps it alive) edits its own text.
    // The scale must be positive (internal error). Selection and caret unset,
    // not editing.
    CTextEditor(CFormedText* layout, int scaleNumerator, int scaleDenominator, ITextEditorCallback* callback);
    CTextEditor(const CTextEditor&) = delete;
    CTextEditor& operator=(const CTextEditor&) = delete;

    // Stores the pair only when the ratio differs. A scale that is not
    // positive is an internal error.
    void SetScale(int numerator, int denominator);
    int GetScaleNumerator() const { return scaleNumerator; }
    int GetScaleDenominator() const { return scaleDenominator; }
    CFormedText* GetLayout() const { return layout; }
    CFormatedText* GetText() const;

    // The selection, for the owner's drawing callback.
    const CTextRange& GetSelection() const { return selection; }
    CTextPosition GetCaret() const { return caret; }
    bool IsEditing() const { return editing; }

    // (0, 0) and (last paragraph, its N); a text without paragraphs is an
    // internal error.
    CTextPosition GetBeginPosition();
    CTextPosition GetEndPosition();

    // Brackets an editing action (a flag, not a count): BeginEdit while
    // editing and EndEdit while not editing do nothing. Owners use the pair
    // around changes they make themselves.
    void BeginEdit();
    void EndEdit();

    // Input. key is a virtual-key code; modifiers are the TEM_ flags of the
    // event. Answers whether the key was handled (arrows that cannot move and
    // have no selection to collapse are not).
    bool OnKeyDown(int key, int modifiers);
    // A typed character; control characters (below 32, 127 to 159) are ignored.
    void InsertChar(char16_t character);
    // x, y in view coordinates; nothing when ignore is true (presses the owner
    // does not treat as text selection). Shift extends the selection, a double
    // click selects the word, a move with the left button down drags the
    // selection.
    void OnLButtonDown(bool ignore, int x, int y, int modifiers);
    void OnLButtonDblClk(bool ignore, int x, int y, int modifiers);
    void OnMouseMove(int x, int y, int modifiers);

    // Puts the caret at the position (used unchanged: pass positions the
    // editor produced) and updates the selection by the TCM_ flags.
    void MoveCaret(int flags, const CTextPosition& position);
    void SelectAll();
    // The ordered ends; an empty selection is an internal error.
    void GetSelectedRange(CTextPosition& first, CTextPosition& last) const;
    // The paragraphs an editing action begun now may change: those of the
    // caret and a non-empty selection, and without a selection the one
    // before when the caret is at a paragraph's start and the one after when
    // it is at its end (Backspace and Delete join them); paragraphs an action
    // inserts come after the first of them. The whole text when there is no
    // caret; false for a text without paragraphs.
    bool GetEditReach(int& firstParagraph, int& lastParagraph) const;

    // Geometry, view coordinates. The caret is 2 layout units wide; unset or
    // unknown positions give the empty rectangle.
    KV::CRect GetCaretRect(const CTextPosition& position);
    // The position a click at the point puts the caret at; unset for a text
    // without laid-out paragraphs.
    CTextPosition HitTest(int x, int y);
    // The rectangles of every position from first up to last (excluded),
    // paragraph ends of inner paragraphs included, appended to rects. first
    // after last is an internal error.
    void GetRangeRects(const CTextPosition& first, const CTextPosition& last, KV::CArray<KV::CRect>& rects);
    // The next (previous) caret or word stop, across paragraph boundaries. A
    // paragraph index or position out of range is an internal error.
    CTextPosition GetNextPosition(const CTextPosition& position, bool byWord);
    CTextPosition GetPrevPosition(const CTextPosition& position, bool byWord);
    // The characters from first (included) to last (excluded), the very
    // objects of the text (so an owner can change their formats).
    void GetChars(const CTextPosition& first, const CTextPosition& last, CFormatedChars& characters) const;

    // Editing through the clipboard and the Delete key. Cut of an empty
    // selection is an internal error; Copy of an empty selection does
    // nothing; Paste without formatted or Unicode text on the clipboard does
    // nothing. Clipboard failures pass through with the text unchanged.
    void Delete();
    void Cut();
    void Copy();
    void Paste();

    // Operations on a formatted text, without an editor. Each checks its
    // arguments (a null text, first after last, a position out of range are
    // internal errors) and changes the text, if at all, in one step.
    // A new text holding copies (formats included) of the characters from
    // first to last, in new paragraphs of default format, with the text's
    // whole-text format; an empty range gives one empty paragraph.
    static KV::CPtr<CFormatedText> CopyRange(const CFormatedText* text, const CTextPosition& first,
        const CTextPosition& last);
    // Removes the characters from first to last, joining first's paragraph
    // (its format kept) with the rest of last's.
    static void DeleteRange(CFormatedText* text, const CTextPosition& first, const CTextPosition& last);
    // Inserts copies of the inserted text's characters at the position; each
    // inserted paragraph boundary splits the paragraph, the new paragraphs
    // getting default formats. after is the position behind the insertion.
    // Answers whether the inserted text had a paragraph.
    static bool InsertText(const CTextPosition& position, CFormatedText* text, const CFormatedText* inserted,
        CTextPosition& after);
    // The format of the character at the position; null at a paragraph end.
    static const ICharFormatInfo* GetCharFormatAt(const CTextPosition& position, const CFormatedText* text);

private:
    class CEditAction;

    CFormedPargraph* formedParagraph(int index);
    int paragraphEnd(int index);
    int toLayout(int value) const;
    int toView(int value) const;
    KV::CRect toView(const KV::CRect& rect) const;

    bool moveLeft(int flags);
    bool moveRight(int flags);
    bool moveToEdge(int flags, bool toEnd);
    bool moveVertically(int flags, bool up);
    int getCaretX(int position, const CFormatRow& row) const;
    int hitTestRow(int x, const CFormatRow& row, int paragraph);
    void updateSelection(int flags, const CTextPosition& oldCaret);
    void invalidateSelectionChange(const CTextRange& oldSelection, const CTextRange& newSelection);

    void backspace();
    void deleteSelection(CEditAction& action);
    KV::CPtr<const ICharFormatInfo> getInsertFormat(const CTextPosition& first, const CTextPosition& last);
    void insertFormattedText(CEditAction& action, const CFormatedText* inserted);

    // The anchor and the caret side; owners hand it (GetSelection) to their
    // drawing callback, which asks CTextRange::Contains for every cluster.
    CTextRange selection;
    CFormedText* layout;
    int scaleNumerator;
    int scaleDenominator;
    ITextEditorCallback* callback;
    CTextPosition caret;
    bool editing = false;
};
