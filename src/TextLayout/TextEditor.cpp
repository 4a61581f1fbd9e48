// The text editor's caret, selection, geometry and input: keys and mouse
// actions move the caret over the laid-out text and update the selection.
// The operations that change the text are in TextEditorOperations.cpp.
#include "TextLayout/TextEditor.h"

#include "kv/Errors.h"
#include "kv/Rational.h"
#include "win/WinUser.h"

#include <algorithm>
#include <cstdint>

using KV::CRect;

namespace {

// The trailing cluster of a row: the end of its last run in visual order
// (its last cluster left to right, its first right to left); null for a row
// without runs.
const CFormatCluster* trailingCluster(const CFormatRow& row)
{
    const CFormatRun* run = row.GetRuns().GetLast();
    if (run == nullptr) {
        return nullptr;
    }
    return run->IsRightToLeft() ? run->GetClusters().GetFirst() : run->GetClusters().GetLast();
}

// The x of the caret edge of a cluster relative to the row: before it in
// reading order (leading) or after it (trailing).
int clusterEdge(const CFormatCluster& cluster, bool trailing)
{
    // The flags combine as an exclusive or. For a cluster at x 10 and 6 wide, the leading edge is
    // 10 left to right and 16 right to left; the trailing edge is 16 and 10.
    const bool atRight = cluster.GetRun()->IsRightToLeft() != trailing;
    return atRight ? cluster.GetX() + cluster.GetWidth() : cluster.GetX();
}

// The first paragraph position a row holds; -1 for a row without runs.
int rowStart(const CFormatRow& row)
{
    // Runs and clusters are listed in visual order, so with right-to-left text the first cluster
    // need not hold the lowest position. That is why every cluster is looked at and the minimum
    // taken.
    int start = -1;
    for (const CFormatRun* run = row.GetRuns().GetFirst(); run != nullptr; run = run->GetNext()) {
        for (const CFormatCluster* c = run->GetClusters().GetFirst(); c != nullptr; c = c->GetNext()) {
            start = start < 0 ? c->GetPosition() : std::min(start, c->GetPosition());
        }
    }
    return start;
}

} // namespace

// ----- CTextRange ---------------------------------------------------------------

void CTextRange::Set(int startParagraph, int startPosition, int endParagraph, int endPosition)
{
    StartParagraph = startParagraph;
    StartPosition = startPosition;
    EndParagraph = endParagraph;
    EndPosition = endPosition;
}

void CTextRange::Set(const CTextPosition& start, const CTextPosition& end)
{
    Set(start.Paragraph, start.Position, end.Paragraph, end.Position);
}

// The range is half-open: a selection from position 2 to 5 contains 2, 3 and 4 but not 5. An empty
// selection contains nothing.
bool CTextRange::Contains(int paragraph, int position) const
{
    if (IsEmpty()) {
        return false;
    }
    CTextPosition first;
    CTextPosition last;
    GetOrderedEnds(first, last);
    const CTextPosition at(paragraph, position);
    return first <= at && at < last;
}

// The stored start is the anchor and the stored end is where the caret went, so a selection
// extended backwards has its end before its start. Callers that need text order must come through
// here.
void CTextRange::GetOrderedEnds(CTextPosition& first, CTextPosition& last) const
{
    first = GetStart();
    last = GetEnd();
    if (last < first) {
        std::swap(first, last);
    }
}

// ----- construction and state -----------------------------------------------------

CTextEditor::CTextEditor(CFormedText* layout, int scaleNumerator, int scaleDenominator,
    ITextEditorCallback* callback)
    : layout(layout), scaleNumerator(scaleNumerator), scaleDenominator(scaleDenominator), callback(callback)
{
    KV_ASSERT(layout != nullptr);
    // A scale that is not positive would divide by zero or mirror the text.
    KV_ASSERT(scaleNumerator > 0 && scaleDenominator > 0);
}

void CTextEditor::SetScale(int numerator, int denominator)
{
    KV_ASSERT(numerator > 0 && denominator > 0);
    // The scales are compared as fractions by cross-multiplying, in 64 bits so that the products
    // cannot overflow. Setting 2/4 over 1/2 compares 2 × 2 with 4 × 1 and keeps the old pair.
    if (static_cast<std::int64_t>(numerator) * scaleDenominator
        != static_cast<std::int64_t>(denominator) * scaleNumerator) {
        scaleNumerator = numerator;
        scaleDenominator = denominator;
    }
}

CFormatedText* CTextEditor::GetText() const
{
    return layout->GetText();
}

// The index is asserted, not clamped. A position that may be older than the present layout has to
// be checked against the paragraph count first, as moveVertically and GetCaretRect do.
CFormedPargraph* CTextEditor::formedParagraph(int index)
{
    const CFormedPargraphs& paragraphs = layout->GetParagraphs();
    KV_ASSERT(index >= 0 && index < paragraphs.Size());
    return paragraphs[index].Ptr();
}

// This is the position after the last character, a valid place for the caret although no character
// stands there. It is 0 for an empty paragraph.
int CTextEditor::paragraphEnd(int index)
{
    return formedParagraph(index)->GetParagraph()->GetChars().Size();
}

CTextPosition CTextEditor::GetBeginPosition()
{
    KV_ASSERT(!layout->GetParagraphs().IsEmpty());
    return CTextPosition(0, 0);
}

CTextPosition CTextEditor::GetEndPosition()
{
    const int last = layout->GetParagraphs().Size() - 1;
    KV_ASSERT(last >= 0);
    return CTextPosition(last, paragraphEnd(last));
}

// Mouse coordinates come in through this conversion and rectangles go out through toView. At scale
// 3/2 a view x of 30 is 20 in the layout. Both directions round, so a round trip can lose a
// little: at scale 1/3, layout 10 becomes 3 in the view and 9 on the way back.
int CTextEditor::toLayout(int value) const
{
    return KV::RoundedDiv(static_cast<std::int64_t>(value) * scaleDenominator, scaleNumerator);
}

int CTextEditor::toView(int value) const
{
    return KV::RoundedDiv(static_cast<std::int64_t>(value) * scaleNumerator, scaleDenominator);
}

// Each edge is converted by itself rather than as origin plus size, so two boxes that share an
// edge in the layout still share it in the view.
CRect CTextEditor::toView(const CRect& rect) const
{
    return CRect(toView(rect.left), toView(rect.top), toView(rect.right), toView(rect.bottom));
}

// ----- keys -------------------------------------------------------------------------

bool CTextEditor::OnKeyDown(int key, int modifiers)
{
    // The modifiers are handed on as the flags of MoveCaret, so one int carries both the TEM_ and
    // the TCM_ bits. The result is false only when an arrow key finds nowhere to go and nothing is
    // selected; keys without a case answer true.
    switch (key) {
    case VK_BACK:
        backspace();
        return true;
    case VK_RETURN:
        // The line separator becomes a paragraph boundary when it is inserted
        // (the plain-text model splits at it), so Enter splits the paragraph.
        InsertChar(u'\u2028');
        return true;
    case VK_END:
        return moveToEdge(modifiers, true);
    case VK_HOME:
        return moveToEdge(modifiers, false);
    case VK_LEFT:
        return moveLeft(modifiers);
    case VK_UP:
        return moveVertically(modifiers, true);
    case VK_RIGHT:
        return moveRight(modifiers);
    case VK_DOWN:
        return moveVertically(modifiers, false);
    case VK_DELETE:
        Delete();
        return true;
    default:
        return true;
    }
}

bool CTextEditor::moveLeft(int flags)
{
    const CTextPosition begin = GetBeginPosition();
    if (selection.IsEmpty() && caret == begin) {
        return false;
    }
    CTextPosition target;
    // With a selection and no flags, the arrow does not step from the caret but collapses the
    // selection to its first end: 2 to 5, selected in either direction, leaves the caret at 2.
    // With a flag set, the move starts from the caret.
    if (selection.IsEmpty() || flags != 0) {
        // An unset caret lies before the beginning.
        target = caret <= begin ? begin : GetPrevPosition(caret, (flags & TEM_Ctrl) != 0);
        // Ctrl has already done its work in choosing the target. Were the word bit left on,
        // updateSelection would select the word at the target instead of just moving there.
        flags &= ~TCM_Word;
    } else {
        CTextPosition last;
        selection.GetOrderedEnds(target, last);
    }
    MoveCaret(flags, target);
    return true;
}

bool CTextEditor::moveRight(int flags)
{
    const CTextPosition end = GetEndPosition();
    if (selection.IsEmpty() && caret == end) {
        return false;
    }
    CTextPosition target;
    if (selection.IsEmpty() || flags != 0) {
        if (!caret.IsSet()) {
            // Mend: an unset caret has no next position; it starts at the
            // beginning instead of failing.
            target = GetBeginPosition();
        } else if (caret < end) {
            target = GetNextPosition(caret, (flags & TEM_Ctrl) != 0);
            // GetNextPosition may answer the position it was given. As the caret lies before the
            // end here, falling back to the end makes sure that the key still moves it.
            target = target == caret ? end : target;
        } else {
            target = end;
        }
        flags &= ~TCM_Word;
    } else {
        CTextPosition first;
        // The mirror of moveLeft: the later end goes into target, so a selection from 2 to 5
        // collapses to 5.
        selection.GetOrderedEnds(first, target);
    }
    MoveCaret(flags, target);
    return true;
}

// Home and End go to the paragraph's start and end (not the row's), with
// Ctrl to the text's beginning and end.
bool CTextEditor::moveToEdge(int flags, bool toEnd)
{
    if ((flags & TEM_Ctrl) != 0) {
        MoveCaret(flags & ~TCM_Word, toEnd ? GetEndPosition() : GetBeginPosition());
        return true;
    }
    // Without a caret there is no paragraph to work in, so the edge of the whole text is used.
    CTextPosition target = toEnd ? GetEndPosition() : GetBeginPosition();
    if (caret.IsSet()) {
        target = CTextPosition(caret.Paragraph, toEnd ? paragraphEnd(caret.Paragraph) : 0);
    }
    if (target != caret) {
        MoveCaret(flags, target);
    }
    return true;
}

// Up and Down keep the caret's horizontal position: the row above (below),
// in the same paragraph or the neighbouring one, is hit at the caret's x.
bool CTextEditor::moveVertically(int flags, bool up)
{
    const int count = layout->GetParagraphs().Size();
    // The caret may be unset, or may name a paragraph that the layout does not have;
    // formedParagraph would assert on either.
    if (!caret.IsSet() || caret.Paragraph >= count) {
        return !selection.IsEmpty();
    }
    const CFormatRow* row = formedParagraph(caret.Paragraph)->FindRowByChar(caret.Position);
    // The x is in layout units and includes the row's own offset, which is what hitTestRow takes,
    // so no scaling is needed. It is measured afresh from the caret on each call.
    const int x = row->GetX() + getCaretX(caret.Position, *row);
    int targetParagraph = caret.Paragraph;
    const CFormatRow* target = up ? row->GetPrev() : row->GetNext();
    if (target == nullptr) {
        // Past the paragraph's first or last row the move goes on in the neighbour, entering it by
        // its nearest row: the last one going up, the first one going down. At either end of the
        // text the target stays null.
        targetParagraph += up ? -1 : 1;
        if (targetParagraph >= 0 && targetParagraph < count) {
            const KV::CList<CFormatRow>& rows = formedParagraph(targetParagraph)->GetRows();
            target = up ? rows.GetLast() : rows.GetFirst();
        }
    }
    if (target == nullptr) {
        return !selection.IsEmpty();
    }
    const CTextPosition position(targetParagraph, hitTestRow(x, *target, targetParagraph));
    if (position != caret) {
        MoveCaret(flags, position);
    }
    return true;
}

// The result is relative to the row. A position without a cluster on the row, such as the
// paragraph's end, takes the trailing edge of the row's last cluster, and a row without runs gives
// 0.
int CTextEditor::getCaretX(int position, const CFormatRow& row) const
{
    if (const CFormatCluster* cluster = row.FindCluster(position)) {
        return clusterEdge(*cluster, false);
    }
    const CFormatCluster* trailing = trailingCluster(row);
    return trailing == nullptr ? 0 : clusterEdge(*trailing, true);
}

int CTextEditor::hitTestRow(int x, const CFormatRow& row, int paragraph)
{
    const int hit = row.HitTest(x);
    if (hit != -1) {
        return hit;
    }
    const int end = paragraphEnd(paragraph);
    // When the row's own hit test finds nothing, the paragraph's last row answers the paragraph's
    // end. Earlier rows cannot do so, since that position is not on them.
    if (row.GetNext() == nullptr) {
        return end;
    }
    const int start = rowStart(row);
    // When both rows start at the same position, no boundary between them can be worked out from
    // their starts, so the trailing cluster's position is used. Two rows without runs also compare
    // equal, at -1, and give the paragraph's end.
    if (rowStart(*row.GetNext()) == start) {
        const CFormatCluster* trailing = trailingCluster(row);
        return trailing == nullptr ? end : trailing->GetPosition();
    }
    for (const CFormatRow* next = row.GetNext(); next != nullptr; next = next->GetNext()) {
        const int nextStart = rowStart(*next);
        // Rows without runs report -1 and are passed over by this test. With rows starting at 0
        // and 12 the answer is 11, because 12 already belongs to the next row.
        if (nextStart > start) {
            // The last position of this row.
            return nextStart - 1;
        }
    }
    return end;
}

// ----- caret and selection -------------------------------------------------------------

void CTextEditor::MoveCaret(int flags, const CTextPosition& position)
{
    // The order matters. The old caret is saved because it becomes the anchor when a selection
    // begins, and the new one is stored first because updateSelection reads it and may move it
    // again. The callback comes last, when caret and selection are final.
    const CTextPosition oldCaret = caret;
    caret = position;
    updateSelection(flags, oldCaret);
    if (callback != nullptr) {
        callback->OnCaretMoved();
    }
}

void CTextEditor::updateSelection(int flags, const CTextPosition& oldCaret)
{
    CTextPosition anchor;
    CTextPosition end;
    // An existing selection keeps its anchor; otherwise the caret's place before the move becomes
    // the anchor. Extending from 3 to 4 and then to 5 thus gives 3 to 4, then 3 to 5. Without
    // flags both ends stay unset, which clears the selection.
    if ((flags & TCM_Extend) != 0) {
        anchor = selection.IsSet() ? selection.GetStart() : oldCaret;
    }
    // The word overrides an anchor set by extending, so with both flags the selection is just the
    // word at the caret.
    if ((flags & TCM_Word) != 0 && caret.IsSet()) {
        int start = 0;
        int stop = 0;
        formedParagraph(caret.Paragraph)->GetWordRange(caret.Position, start, stop);
        anchor = CTextPosition(caret.Paragraph, start);
        end = CTextPosition(caret.Paragraph, stop);
    }
    if (anchor != end && !end.IsSet()) {
        end = caret;
    }
    const CTextRange oldSelection = selection;
    selection.Set(anchor, end);
    // The caret sits at the selection's end. This changes something only for words: a double click
    // at 7 in a word reaching from 5 to 9 selects 5 to 9 and moves the caret to 9.
    if (!selection.IsEmpty()) {
        caret = end;
    }
    invalidateSelectionChange(oldSelection, selection);
}

// Sorting the ends of both selections repaints exactly the positions whose
// selected state changed.
void CTextEditor::invalidateSelectionChange(const CTextRange& oldSelection, const CTextRange& newSelection)
{
    if (oldSelection == newSelection) {
        return;
    }
    CTextPosition ends[4];
    int count = 0;
    for (const CTextRange* range : {&oldSelection, &newSelection}) {
        if (!range->IsEmpty()) {
            range->GetOrderedEnds(ends[count], ends[count + 1]);
            count += 2;
        }
    }
    // At most four ends: sorted by insertion.
    for (int i = 1; i < count; ++i) {
        for (int k = i; k > 0 && ends[k] < ends[k - 1]; --k) {
            std::swap(ends[k], ends[k - 1]);
        }
    }
    // Positions selected both before and after cancel out in the pairing. Going from 2–5 to 2–8
    // sorts to 2, 2, 5, 8: the pair 2–2 yields no rectangles and 5–8 covers just the newly
    // selected positions.
    KV::CArray<CRect> rects;
    for (int i = 0; i + 1 < count; i += 2) {
        GetRangeRects(ends[i], ends[i + 1], rects);
    }
    if (callback != nullptr) {
        callback->InvalidateRects(rects);
    }
}

void CTextEditor::SelectAll()
{
    // The plain move clears any earlier selection, so that the extending move takes the text's
    // beginning as its anchor. Without it, the old selection's anchor would be kept.
    MoveCaret(0, GetBeginPosition());
    MoveCaret(TCM_Extend, GetEndPosition());
}

void CTextEditor::GetSelectedRange(CTextPosition& first, CTextPosition& last) const
{
    KV_ASSERT(!selection.IsEmpty());
    selection.GetOrderedEnds(first, last);
}

// Answers the inclusive range of paragraphs that the next edit at the caret or selection can
// change. Without a caret that is the whole text; for a text without paragraphs the result is
// false and the outputs are left untouched.
bool CTextEditor::GetEditReach(int& firstParagraph, int& lastParagraph) const
{
    const int count = GetText()->GetParagraphs().Size();
    if (count == 0) {
        return false;
    }
    firstParagraph = 0;
    lastParagraph = count - 1;
    if (!caret.IsSet()) {
        return true;
    }
    int low = caret.Paragraph;
    int high = caret.Paragraph;
    if (!selection.IsEmpty()) {
        // Typing, deleting or pasting over a selection changes its paragraphs.
        low = std::min({low, selection.StartParagraph, selection.EndParagraph});
        high = std::max({high, selection.StartParagraph, selection.EndParagraph});
    } else {
        // Backspace at a paragraph's start joins it to the one before, Delete
        // at its end joins the one after.
        if (caret.Position == 0) {
            --low;
        }
        // The index is tested before the paragraph is read, since the caret may lie beyond the
        // text's present paragraphs. An empty paragraph meets both conditions: a caret in an empty
        // paragraph 3 gives 2 to 4.
        if (caret.Paragraph < count && caret.Position >= GetText()->GetParagraphs()[caret.Paragraph]->GetChars().Size()) {
            ++high;
        }
    }
    // Clamping takes back the steps beyond the text, such as -1 for a caret at the very beginning.
    firstParagraph = std::clamp(low, 0, count - 1);
    lastParagraph = std::clamp(high, 0, count - 1);
    return true;
}

// ----- mouse -------------------------------------------------------------------------

void CTextEditor::OnLButtonDown(bool ignore, int x, int y, int modifiers)
{
    if (ignore) {
        return;
    }
    const CTextPosition hit = HitTest(x, y);
    if (hit.IsSet()) {
        MoveCaret(modifiers, hit);
    }
}

void CTextEditor::OnLButtonDblClk(bool ignore, int x, int y, int modifiers)
{
    if (ignore) {
        return;
    }
    const CTextPosition hit = HitTest(x, y);
    if (hit.IsSet()) {
        MoveCaret(modifiers | TCM_Word, hit);
    }
}

void CTextEditor::OnMouseMove(int x, int y, int modifiers)
{
    if ((modifiers & TEM_LeftButton) == 0) {
        return;
    }
    const CTextPosition hit = HitTest(x, y);
    if (hit.IsSet()) {
        // Dragging extends from where the button went down: a plain press cleared the selection
        // and left the caret there, and the first move takes that caret as its anchor.
        MoveCaret(modifiers | TCM_Extend, hit);
    }
}

// ----- geometry ------------------------------------------------------------------------

CRect CTextEditor::GetCaretRect(const CTextPosition& position)
{
    if (!position.IsSet() || position.Paragraph >= layout->GetParagraphs().Size()) {
        return CRect();
    }
    const CFormatRow& row = *formedParagraph(position.Paragraph)->FindRowByChar(position.Position);
    const CFormatCluster* cluster = row.FindCluster(position.Position);
    bool trailing = false;
    // No cluster starts the caret's place at, for example, the paragraph's end, so the caret goes
    // to the far edge of the row's trailing cluster.
    if (cluster == nullptr) {
        cluster = trailingCluster(row);
        trailing = true;
    }
    if (cluster == nullptr) {
        return toView(CRect(row.GetX(), row.GetY(), row.GetX() + 2, row.GetY() + row.GetHeight()));
    }
    const CFormatRun& run = *cluster->GetRun();
    const int x = row.GetX() + clusterEdge(*cluster, trailing);
    // The caret follows the run beside it, not the row's height. With the row at 100, an ascent
    // part of 20, a raising of 4 and a run ascent of 12, the baseline is 116 and the top 104.
    const int top = row.GetY() + row.GetAscentPart() - cluster->GetRaising() - run.GetAscent();
    const int height = run.GetDescent() + run.GetAscent() + run.GetExternalLeading();
    // The width of 2 is in layout units and is scaled with the rest.
    return toView(CRect(x, top, x + 2, top + height));
}

CTextPosition CTextEditor::HitTest(int x, int y)
{
    const CFormedPargraphs& paragraphs = layout->GetParagraphs();
    if (paragraphs.IsEmpty()) {
        return CTextPosition();
    }
    const int lx = toLayout(x);
    const int ly = toLayout(y);
    // Paragraphs are taken to be ordered by their tops. With tops at 0, 40 and 90, a y of 50 stops
    // at the third and picks the second; a y above the first picks the first, and one below the
    // last top keeps the last.
    int paragraph = paragraphs.Size() - 1;
    for (int i = 0; i < paragraphs.Size(); ++i) {
        if (paragraphs[i]->GetTop() > ly) {
            paragraph = std::max(0, i - 1);
            break;
        }
    }
    const CFormatRow& row = *paragraphs[paragraph]->FindRowByY(ly);
    return CTextPosition(paragraph, hitTestRow(lx, row, paragraph));
}

void CTextEditor::GetRangeRects(const CTextPosition& first, const CTextPosition& last, KV::CArray<CRect>& rects)
{
    KV_ASSERT(first <= last);
    // Positions left over from a text that has changed since are skipped, not
    // looked up out of range.
    const int lastParagraph = std::min(last.Paragraph, layout->GetParagraphs().Size() - 1);
    // Rectangles are added to what the caller's array already holds, one for each position, so the
    // same one can occur more than once.
    for (int p = std::max(first.Paragraph, 0); p <= lastParagraph; ++p) {
        CFormedPargraph& paragraph = *formedParagraph(p);
        const int end = paragraphEnd(p);
        const int from = p == first.Paragraph ? first.Position : 0;
        // The last paragraph stops before the range's end, while earlier ones include the place
        // after their last character. For (0, 3) to (1, 2) with five characters in paragraph 0, k
        // runs from 3 to 5 and then from 0 to 1.
        const int to = std::min(p == last.Paragraph ? last.Position - 1 : end, end);
        for (int k = std::max(from, 0); k <= to; ++k) {
            const CFormatRow& row = *paragraph.FindRowByChar(k);
            const CFormatCluster* cluster = row.FindCluster(k);
            if (cluster == nullptr) {
                cluster = trailingCluster(row);
            }
            if (cluster != nullptr) {
                const int left = row.GetX() + cluster->GetX();
                rects.Add(toView(CRect(left, row.GetY(), left + cluster->GetWidth(), row.GetY() + row.GetHeight())));
            }
        }
    }
}

CTextPosition CTextEditor::GetNextPosition(const CTextPosition& position, bool byWord)
{
    const int count = layout->GetParagraphs().Size();
    KV_ASSERT(position.Paragraph >= 0 && position.Paragraph < count);
    const int end = paragraphEnd(position.Paragraph);
    KV_ASSERT(position.Position >= 0 && position.Position <= end);
    int next = formedParagraph(position.Paragraph)->GetNextStop(position.Position, byWord);
    next = next == -1 ? end : next;
    // Crossing into the next paragraph is a step of its own, taken only when there is no further
    // stop in this one: after five characters, (0, 5) leads to (1, 0). At the end of the text the
    // position comes back unchanged.
    if (next == position.Position && position.Paragraph + 1 < count) {
        return CTextPosition(position.Paragraph + 1, 0);
    }
    return CTextPosition(position.Paragraph, next);
}

CTextPosition CTextEditor::GetPrevPosition(const CTextPosition& position, bool byWord)
{
    const int count = layout->GetParagraphs().Size();
    KV_ASSERT(position.Paragraph >= 0 && position.Paragraph < count);
    KV_ASSERT(position.Position >= 0 && position.Position <= paragraphEnd(position.Paragraph));
    int previous = formedParagraph(position.Paragraph)->GetPreviousStop(position.Position, byWord);
    previous = previous == -1 ? 0 : previous;
    // The step back from a paragraph's start leads to the end of the one before, not to its last
    // character. At the text's beginning the position comes back unchanged.
    if (previous == position.Position && position.Paragraph > 0) {
        return CTextPosition(position.Paragraph - 1, paragraphEnd(position.Paragraph - 1));
    }
    return CTextPosition(position.Paragraph, previous);
}

void CTextEditor::GetChars(const CTextPosition& first, const CTextPosition& last, CFormatedChars& characters) const
{
    const CFormatedParagraphs& paragraphs = GetText()->GetParagraphs();
    KV_ASSERT(first <= last && first.Paragraph >= 0 && last.Paragraph < paragraphs.Size());
    // The characters of [first, last) are appended paragraph after paragraph, with nothing added
    // to mark the boundaries between them.
    for (int p = first.Paragraph; p <= last.Paragraph; ++p) {
        const CFormatedChars& chars = paragraphs[p]->GetChars();
        const int from = p == first.Paragraph ? first.Position : 0;
        const int to = p == last.Paragraph ? last.Position : chars.Size();
        KV_ASSERT(from >= 0 && to <= chars.Size());
        for (int k = from; k < to; ++k) {
            characters.Add(chars[k]);
        }
    }
}
