// The text layout and wrapping engine: normalising, measuring, breaking lines,
// placing them and reporting what an edit moved.
#include "WrappedText.h"
#include "Shared/EmbeddedFont.h"

#include "kv/Errors.h"

#include <algorithm>
#include <climits>

// ----- Measuring and settings -------------------------------------------------------

CGdiTextMeasurer::CGdiTextMeasurer() : dc(CreateCompatibleDC(nullptr))
{
    SetMapMode(dc, MM_TEXT);
}

CGdiTextMeasurer::~CGdiTextMeasurer()
{
    if (originalFont != nullptr) {
        SelectObject(dc, originalFont);
    }
    if (font != nullptr) {
        DeleteObject(font);
    }
    DeleteDC(dc);
}

void CGdiTextMeasurer::SelectFont(const LOGFONTW& log)
{
    HFONT made = CreateFontIndirectW(&log);
    HGDIOBJ previous = SelectObject(dc, made);
    if (originalFont == nullptr) {
        originalFont = previous;
    }
    if (font != nullptr) {
        DeleteObject(font);
    }
    font = made;
}

void CGdiTextMeasurer::GetTextMetrics(TEXTMETRICA& metrics)
{
    metrics = TEXTMETRICA{};
    GetTextMetricsA(dc, &metrics);
}

int CGdiTextMeasurer::GetCharWidth(char16_t ch)
{
    INT width = 0;
    GetCharWidthW(dc, ch, ch, &width);
    return width;
}

namespace {

TTabWidthSource tabWidthSource = nullptr;

// Bounds before anything is laid out: any placed character widens them.
const KV::CRect emptyBounds(INT_MAX, INT_MAX, INT_MIN, INT_MIN);

} // namespace

void SetTabWidthSource(TTabWidthSource source)
{
    tabWidthSource = source;
}

int GetTabWidth()
{
    const int width = tabWidthSource != nullptr ? tabWidthSource() : 4;
    return std::clamp(width, 1, 64);
}

// ----- Content and format -----------------------------------------------------------

// The working record of one line while it is broken.
struct CWrappedText::CLineScan {
    int first;             // first cell of the line
    int firstVisible = -1; // the first non-space
    int last = -1;         // last cell of the line
    int wordEnd = -1;      // last cell of the last complete word that fits
    int spaceBefore = -1;  // the space before the current word
    int gapCount = 0;      // spaces after the first visible cell up to wordEnd
    bool wrapped = false;  // ended by the box width, not by a break or the text's end
};

CWrappedText::CWrappedText(int resolution) : CWrappedText(resolution, std::make_unique<CGdiTextMeasurer>()) {}

CWrappedText::CWrappedText(int resolution, std::unique_ptr<ITextMeasurer> measurer)
    : resolution(resolution), measurer(std::move(measurer))
{
    KV_ASSERT(this->measurer != nullptr);
}

CWrappedText::~CWrappedText() = default;

KV::CUnicodeString CWrappedText::NormalizeText(const KV::CUnicodeString& source, bool multiline)
{
    KV::CUnicodeString result;
    const int length = source.Length();
    for (int i = 0; i < length; ++i) {
        const char16_t ch = source[i];
        if (ch == u'\t') {
            result += KV::CUnicodeString(u' ', GetTabWidth());
        } else if (ch == u'\r' || ch == u'\n') {
            if (!multiline) {
                break;
            }
            result += u'\r';
            if (ch == u'\r' && i + 1 < length && source[i + 1] == u'\n') {
                ++i;
            }
        } else if (ch >= 32) {
            result += ch;
        }
    }
    return result;
}

void CWrappedText::SetContent(const KV::CUnicodeString& newText, const KV::CSize& newBox, const IFormatInfo* newFormat)
{
    KV_ASSERT(newFormat != nullptr);
    // Normalised in the format's own mode: a text once cut to its first line
    // would otherwise never compare equal to the same text given again, and
    // come back whole into a single-line layout.
    const KV::CUnicodeString normalized = NormalizeText(newText, newFormat->IsMultiline());
    if (!(normalized == text)) {
        text = normalized;
        valid = false;
    }
    if (!(newBox == boxSize)) {
        boxSize = newBox;
        valid = false;
    }
    format = newFormat;
    if (isFormatChanged(*newFormat) || !fontMeasured) {
        valid = false;
        cacheFormat(*newFormat);
        updateFontMetrics();
    }
}

bool CWrappedText::isFormatChanged(const IFormatInfo& f) const
{
    return !(f.GetFontName() == cachedFaceName) || f.GetFontSize() != cachedSize ||
           f.GetHorizontalAlignment() != cachedHorizontalAlignment ||
           f.GetVerticalAlignment() != cachedVerticalAlignment || f.IsMultiline() != cachedMultiline ||
           f.GetEscapement() != cachedEscapement || f.GetAttributes() != cachedAttributes;
}

void CWrappedText::cacheFormat(const IFormatInfo& f)
{
    cachedFaceName = f.GetFontName();
    cachedSize = f.GetFontSize();
    cachedHorizontalAlignment = f.GetHorizontalAlignment();
    cachedVerticalAlignment = f.GetVerticalAlignment();
    cachedMultiline = f.IsMultiline();
    cachedEscapement = f.GetEscapement();
    cachedAttributes = f.GetAttributes();
}

LOGFONTW CWrappedText::makeLogFont() const
{
    LOGFONTW log{};
    const KV::CUnicodeString& face = FaceToDraw(cachedFaceName);
    const int nameLength = std::min(face.Length(), LF_FACESIZE - 1);
    std::copy(face.Ptr(), face.Ptr() + nameLength, log.lfFaceName);
    log.lfHeight = -(cachedSize * resolution / 72);
    log.lfWeight = (cachedAttributes & FS_Bold) != 0 ? FW_BOLD : FW_NORMAL;
    log.lfItalic = (cachedAttributes & FS_Italic) != 0 ? 1 : 0;
    log.lfUnderline = (cachedAttributes & FS_Underline) != 0 ? 1 : 0;
    log.lfStrikeOut = (cachedAttributes & FS_StrikeOut) != 0 ? 1 : 0;
    log.lfCharSet = DEFAULT_CHARSET;
    log.lfEscapement = cachedEscapement;
    log.lfOrientation = cachedEscapement;
    return log;
}

void CWrappedText::updateFontMetrics()
{
    measurer->SelectFont(makeLogFont());
    measurer->GetTextMetrics(textMetrics);
    lineHeight = textMetrics.tmHeight + textMetrics.tmExternalLeading;
    fontMeasured = true;
    computeCharWidths();
}

// Every character of the text is measured once per font, the end cell's 0 as 0.
// The table holds each character once, sorted, so that looking a width up costs
// the same however long the text grows.
void CWrappedText::computeCharWidths()
{
    charWidths.DeleteAll();
    charWidths.Add(CCharWidthEntry{0, 0});
    measureCharacters(text);
}

void CWrappedText::measureCharacters(const KV::CUnicodeString& characters)
{
    for (int i = 0; i < characters.Length(); ++i) {
        const char16_t ch = characters[i];
        CCharWidthEntry* begin = charWidths.begin();
        CCharWidthEntry* at = std::lower_bound(begin, charWidths.end(), ch,
            [](const CCharWidthEntry& e, char16_t c) { return e.Character < c; });
        if (at == charWidths.end() || at->Character != ch) {
            charWidths.InsertAt(static_cast<int>(at - begin), CCharWidthEntry{ch, measurer->GetCharWidth(ch)});
        }
    }
}

int CWrappedText::CharWidth(char16_t ch) const
{
    const CCharWidthEntry* at = std::lower_bound(charWidths.begin(), charWidths.end(), ch,
        [](const CCharWidthEntry& e, char16_t c) { return e.Character < c; });
    KV_ASSERT(at != charWidths.end() && at->Character == ch);
    return at->Width;
}

// ----- Full layout ------------------------------------------------------------------

bool CWrappedText::IsReady() const
{
    return !(boxSize.cx == 0 && boxSize.cy == 0) && format != nullptr;
}

void CWrappedText::Layout()
{
    if (!IsReady()) {
        valid = false;
        cells.DeleteAll();
        movedCells.DeleteAll();
        return;
    }
    if (valid) {
        return;
    }
    computeCharWidths();
    bounds = emptyBounds;
    cells.DeleteAll();
    cells.InsertAt(0, CWrappedTextCell{}, text.Length() + 1);
    movedCells.DeleteAll();
    updateRect.SetRectEmpty(); // a full layout reports nothing to repaint
    oldPlaces.DeleteAll();
    newPlaces.DeleteAll();
    textShift = 0;
    relayout(0, cells.Size());
    valid = true;
}

// ----- Relayout ---------------------------------------------------------------------

// Lays out again from the line that holds cell start until the layout meets the
// old one behind the changed cells [start, start + length); the lines behind
// the meeting are taken over from the old layout.
void CWrappedText::relayout(int start, int length)
{
    int firstToPlace = 0;
    if (!lines.IsEmpty()) {
        previousLines = lines;
        firstToPlace = start > 0 ? cells[start - 1].Line + 1 : 0;
        lines.SetSize(firstToPlace);
    }
    const int keptFrom = breakLines(start, start + length);
    int endToPlace = lines.Size();
    if (keptFrom < cells.Size()) {
        copyKeptLines(keptFrom);
    }
    if (lines.Size() != previousLines.Size()) {
        endToPlace = lines.Size();
        if (cachedVerticalAlignment != VA_Top) {
            firstToPlace = 0; // every line moves
        }
    }
    placeLinesVertically(firstToPlace, endToPlace);
}

// Breaks and places lines from cell start; returns the cell where the layout
// met the old one (the cell count or more when it did not).
int CWrappedText::breakLines(int start, int changedEnd)
{
    for (int i = start; i < cells.Size();) {
        CLineScan scan{i};
        const int stop = scanLine(scan);
        findLineEnd(scan, stop);
        const int met = placeLine(scan, changedEnd);
        if (met >= 0) {
            return met;
        }
        if (!isMultiline()) {
            return scan.last + 1;
        }
        i = scan.last + 1;
    }
    return cells.Size();
}

// Appends the old lines behind the meeting cell e, their cell indices moved.
void CWrappedText::copyKeptLines(int e)
{
    const CWrappedTextLine last = lines.Last();
    const int p = cells[e].Line; // still the old layout's line of cell e
    KV_ASSERT(p >= 0 && p < previousLines.Size());
    int from = p;
    int delta = 0;
    if (last.LastCell == e - 1) {
        delta = e - previousLines[p].FirstCell;
    } else {
        // The new last line met the old one in its middle and holds its rest.
        delta = last.LastCell - previousLines[p].LastCell;
        from = p + 1;
    }
    for (int j = from; j < previousLines.Size(); ++j) {
        CWrappedTextLine line = previousLines[j];
        line.FirstCell += delta;
        line.LastCell += delta;
        lines.Add(line);
    }
}

// Finds where the line beginning at scan.first must stop; returns that index
// (the text length when the text ran out).
int CWrappedText::scanLine(CLineScan& scan) const
{
    const int length = text.Length();
    const int start = scan.first;
    // A line always takes at least one character.
    const int available = std::max(boxSize.cx, CharWidth(CharAt(start)));
    const bool multiline = isMultiline();
    int sum = 0;
    int spaces = 0;
    int i = start;
    for (; i < length; ++i) {
        const char16_t ch = text[i];
        if (ch == u'\r') {
            break;
        }
        const int width = CharWidth(ch);
        // Spaces never end a line by width: they may hang past the box's edge.
        if (multiline && ch != u' ' && sum + width > available) {
            break;
        }
        if (ch != u' ') {
            if (i > start && text[i - 1] == u' ' && scan.firstVisible >= 0) {
                scan.spaceBefore = i - 1;
            }
            if (i == length - 1 || text[i + 1] == u' ' || text[i + 1] == u'\r') {
                scan.wordEnd = i;
                scan.gapCount = spaces;
            }
            if (scan.firstVisible < 0) {
                scan.firstVisible = i;
            }
        } else if (scan.firstVisible >= 0) {
            ++spaces;
        }
        sum += width;
    }
    return i;
}

void CWrappedText::findLineEnd(CLineScan& scan, int stop) const
{
    const int length = text.Length();
    if (!isMultiline()) {
        scan.last = stop == length ? stop : stop - 1;
        return;
    }
    if (stop == length || text[stop] == u'\r') {
        scan.last = stop; // the end cell, or the line's carriage return
        return;
    }
    KV_ASSERT(text[stop] != u' ' || (scan.firstVisible < 0 && scan.wordEnd < 0));
    scan.wrapped = true;
    if (stop > 0 && text[stop - 1] != u' ') {
        if (scan.spaceBefore >= 0) {
            // The word moves down whole; its space stays at the end of this line.
            scan.last = scan.spaceBefore;
        } else {
            // A word wider than the box is split where the width runs out.
            scan.last = stop - 1;
            scan.wordEnd = stop - 1;
        }
    } else {
        scan.last = stop - 1; // the line ends with its spaces
    }
}

// Places the cells of a scanned line. Returns the cell at which the layout met
// the old one (the cell behind the line when that is its first cell), or -1
// when the whole line was placed.
int CWrappedText::placeLine(CLineScan& scan, int changedEnd)
{
    int width = 0;
    for (int i = scan.first; i <= scan.wordEnd; ++i) {
        width += CharWidth(CharAt(i));
    }
    const bool justify = cachedHorizontalAlignment == HA_Justified && scan.wrapped && scan.gapCount > 0;
    const int free = boxSize.cx - width;
    int x = horizontalOffset(width);

    // The vertical placement gives the line its band.
    const int lineIndex = lines.Size();
    lines.Add(CWrappedTextLine{scan.first, scan.last, 0, 0});

    int gap = 0;
    for (int i = scan.first; i <= scan.last; ++i) {
        const char16_t ch = CharAt(i);
        const int w = i < text.Length() ? CharWidth(ch) : 0;
        CWrappedTextCell& cell = cells[i];
        cell.Flags = (ch != u'\r' && ch != u' ' && ch != 0) ? CELL_GLYPH : 0;
        cell.Character = ch;
        const bool samePlace = cell.Left == x && cell.Right == x + w;
        if (samePlace && i > changedEnd && meetsOldLayout(scan, i)) {
            return i == scan.first ? scan.last + 1 : i;
        }
        // A character that comes to another line has moved even on the same
        // span: its old place is on its old line.
        if (!samePlace || cell.Line != lineIndex) {
            addInvalidRect(oldPlaces, GetOldCellRect(i));
            markMoved(i);
            cell.Left = x;
            cell.Right = x + w;
        }
        cell.Line = lineIndex;
        if (i <= scan.wordEnd) {
            bounds.left = std::min(bounds.left, x);
            bounds.right = std::max(bounds.right, x + w);
        }
        x += w;
        if (justify && ch == u' ' && scan.firstVisible < i && i < scan.wordEnd) {
            // The free width is spread over the gaps so that they add up to it exactly.
            ++gap;
            x += gap * free / scan.gapCount - (gap - 1) * free / scan.gapCount;
        }
    }
    return -1;
}

// A cell behind the change that keeps its place meets the old layout only when
// its old line, moved by the edit's shift, ends where the new line ends (and,
// for the line's first cell, begins where it begins): only then can the old
// lines behind it be taken over unchanged. A right-aligned, centred or
// justified line can put a cell back on its old span by chance while its line
// breaks elsewhere; taking the old lines over then would give cells to two
// lines or to none. In justified text a line meets the old layout only at its
// first cell: behind a cell that kept its place by chance, the new line or the
// old one may spread its gaps by other widths.
bool CWrappedText::meetsOldLayout(const CLineScan& scan, int cell) const
{
    if (cachedHorizontalAlignment == HA_Justified && cell != scan.first) {
        return false;
    }
    const int old = cells[cell].Line;
    if (old < 0 || old >= previousLines.Size()) {
        return false;
    }
    const CWrappedTextLine& previous = previousLines[old];
    if (previous.LastCell + textShift != scan.last) {
        return false;
    }
    return cell != scan.first || previous.FirstCell + textShift == cell;
}

int CWrappedText::horizontalOffset(int width) const
{
    switch (cachedHorizontalAlignment) {
    case HA_Left:
    case HA_Justified: return 0;
    case HA_Right: return boxSize.cx - width;
    case HA_Centered: return (boxSize.cx - width) >> 1;
    default: KV_INTERNAL_ERROR();
    }
}

int CWrappedText::verticalOffset() const
{
    const int height = lineHeight * lines.Size();
    switch (cachedVerticalAlignment) {
    case VA_Top: return 0;
    case VA_Bottom: return boxSize.cy - height;
    case VA_Centered: return (boxSize.cy - height) >> 1;
    default: KV_INTERNAL_ERROR();
    }
}

// Gives the lines [first, end) their bands and flags, and reports the characters
// they move. A character's old place is where it was before the relayout,
// through the line it held then: a line taken over from the old layout under
// another index was elsewhere than the old line of its new index.
void CWrappedText::placeLinesVertically(int first, int end)
{
    int y = verticalOffset() + lineHeight * first;
    for (int j = first; j < end; ++j) {
        CWrappedTextLine& line = lines[j];
        CWrappedTextCell& lastCell = cells[line.LastCell];
        lastCell.Flags |= CELL_LINE_END;
        if (lastCell.Character == u'\r' || lastCell.Character == 0) {
            lastCell.Flags |= CELL_PARAGRAPH_END;
        }
        CWrappedTextCell& firstCell = cells[line.FirstCell];
        firstCell.Flags |= CELL_LINE_START;
        if (line.FirstCell == 0 || (cells[line.FirstCell - 1].Flags & CELL_PARAGRAPH_END) != 0) {
            firstCell.Flags |= CELL_PARAGRAPH_START;
        }
        line.Top = y;
        line.Bottom = y + lineHeight;
        y = line.Bottom;
        bounds.top = std::min(bounds.top, line.Top);
        bounds.bottom = std::max(bounds.bottom, line.Bottom);
        for (int i = line.FirstCell; i <= line.LastCell; ++i) {
            CWrappedTextCell& cell = cells[i];
            if ((cell.Flags & CELL_MOVED) == 0) {
                const KV::CRect old = GetOldCellRect(i);
                if (old != KV::CRect(cell.Left, line.Top, cell.Right, line.Bottom)) {
                    addInvalidRect(oldPlaces, old);
                    markMoved(i);
                }
            }
            cell.Line = j;
            if ((cell.Flags & CELL_MOVED) != 0) {
                addInvalidRect(newPlaces, GetCellRect(i));
            }
        }
    }
}

void CWrappedText::markMoved(int cell)
{
    cells[cell].Flags |= CELL_MOVED;
    movedCells.Add(cell);
}

// CELL_MOVED marks what the last edit moved. Cleared before each edit: a cell
// that an earlier edit only moved vertically still carrying it would have its
// old place left unreported the next time its line moves.
void CWrappedText::clearMovedFlags()
{
    for (int cell : movedCells) {
        if (cell < cells.Size()) {
            cells[cell].Flags &= ~CELL_MOVED;
        }
    }
    movedCells.DeleteAll();
}

void CWrappedText::addInvalidRect(KV::CArray<KV::CRect>& list, const KV::CRect& rect) const
{
    KV::CRect common;
    if (!common.IntersectRect(rect, updateRect)) {
        return;
    }
    if (!list.IsEmpty() && list.Last().top == rect.top && list.Last().bottom == rect.bottom) {
        list.Last().left = std::min(list.Last().left, rect.left);
        list.Last().right = std::max(list.Last().right, rect.right);
    } else {
        list.Add(rect);
    }
}

// ----- Edits ------------------------------------------------------------------------

// An edit lays out again from the line before the one that holds the start of
// the word around the changed cell: a change may let words move up to it. The
// word's start, not the changed cell, decides: a word wider than the box is
// split over several lines, and once it gets shorter (or is split by a space)
// its beginning may fit on the line before the one where it began.
int CWrappedText::editStart(int cell) const
{
    int wordStart = cell;
    while (wordStart > 0 && text[wordStart - 1] != u' ' && text[wordStart - 1] != u'\r') {
        --wordStart;
    }
    const int line = cells[wordStart].Line;
    return lines[line > 0 ? line - 1 : 0].FirstCell;
}

void CWrappedText::reportInvalidRects(KV::CArray<KV::CRect>& rects) const
{
    rects = oldPlaces;
    for (const KV::CRect& rect : newPlaces) {
        rects.Add(rect);
    }
}

int CWrappedText::InsertText(
    const KV::CRect& update, int index, const KV::CUnicodeString& inserted, KV::CArray<KV::CRect>& rects)
{
    KV_ASSERT(valid && IsReady());
    KV_ASSERT(index >= 0 && index <= text.Length());
    clearMovedFlags();
    const int start = editStart(index);
    const KV::CUnicodeString normalized = NormalizeText(inserted, isMultiline());
    const int count = normalized.Length();
    text.Insert(index, normalized);
    cells.InsertAt(index, CWrappedTextCell{}, count);
    measureCharacters(normalized);
    updateRect = update;
    oldPlaces.DeleteAll();
    newPlaces.DeleteAll();
    textShift = count;
    relayout(start, index + count - start);
    reportInvalidRects(rects);
    return count;
}

void CWrappedText::DeleteText(const KV::CRect& update, int from, int to, KV::CArray<KV::CRect>& rects)
{
    if (from == to) {
        return;
    }
    KV_ASSERT(valid && IsReady());
    KV_ASSERT(from >= 0 && from < to && to <= text.Length());
    clearMovedFlags();
    const int start = editStart(from);
    updateRect = update;
    oldPlaces.DeleteAll();
    newPlaces.DeleteAll();
    for (int i = from; i < to; ++i) {
        addInvalidRect(oldPlaces, GetCellRect(i));
    }
    text.Delete(from, to - from);
    cells.DeleteAt(from, to - from);
    textShift = from - to;
    relayout(start, from - start);
    reportInvalidRects(rects);
}

// ----- Queries ----------------------------------------------------------------------

KV::CSize CWrappedText::GetTextSize() const
{
    KV_ASSERT(valid);
    const int width = bounds.left <= bounds.right ? bounds.right - bounds.left : 0;
    const int height = bounds.top <= bounds.bottom ? bounds.bottom - bounds.top : 0;
    return KV::CSize(width, height);
}

const CWrappedTextLine& CWrappedText::GetLine(int index) const
{
    KV_ASSERT(valid && index >= 0 && index < lines.Size());
    return lines[index];
}

const CWrappedTextCell& CWrappedText::GetCell(int index) const
{
    KV_ASSERT(valid && index >= 0 && index < cells.Size());
    return cells[index];
}

KV::CRect CWrappedText::GetCellRect(int index) const
{
    KV_ASSERT(index >= 0 && index < cells.Size());
    const CWrappedTextCell& cell = cells[index];
    KV_ASSERT(cell.Line >= 0 && cell.Line < lines.Size());
    const CWrappedTextLine& line = lines[cell.Line];
    return KV::CRect(cell.Left, line.Top, cell.Right, line.Bottom);
}

KV::CRect CWrappedText::GetOldCellRect(int index) const
{
    if (index < 0 || index >= cells.Size()) {
        return KV::CRect();
    }
    const CWrappedTextCell& cell = cells[index];
    if (cell.Line < 0 || cell.Line >= previousLines.Size()) {
        return KV::CRect();
    }
    const CWrappedTextLine& line = previousLines[cell.Line];
    return KV::CRect(cell.Left, line.Top, cell.Right, line.Bottom);
}

KV::CRect CWrappedText::HitRange(const KV::CRect& rect) const
{
    // The first element whose key is greater than the value.
    auto upperBound = [](int count, int value, auto keyOf) {
        int lo = 0;
        int hi = count;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (value < keyOf(mid)) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        return lo;
    };
    if (isMultiline()) {
        auto top = [this](int i) { return lines[i].Top; };
        const int first = std::max(upperBound(lines.Size(), rect.top, top) - 1, 0);
        return KV::CRect(0, first, 0, upperBound(lines.Size(), rect.bottom, top));
    }
    auto left = [this](int i) { return cells[i].Left; };
    const int first = std::max(upperBound(cells.Size(), rect.left, left) - 1, 0);
    return KV::CRect(first, 0, upperBound(cells.Size(), rect.right, left), 0);
}

char16_t CWrappedText::CharAt(int index) const
{
    return index == text.Length() ? char16_t(0) : text[index];
}

bool CWrappedText::HasFlags(int cell, std::uint32_t mask) const
{
    return (GetCell(cell).Flags & mask) == mask;
}
