#pragma once
// The text layout and wrapping engine: one plain text in one font laid out in a
// box. CWrappedText breaks the text into lines at spaces (or inside a word wider
// than the box), places each line horizontally (left, right, centred or
// justified) and the block of lines vertically (top, bottom or centred), and
// records for every character its horizontal span and its line. After a full
// layout it takes insertions and deletions and lays out again only from the
// line before the one where the changed word begins until the layout meets the
// old one (a character behind the change back on its old span, on a line that
// ends where its old line ended); the lines behind are taken over with their
// indices moved. It then reports the rectangles to repaint: the old and the new
// places of the characters that moved.
//
// Units: layout units of the resolution given at construction (units per
// inch). The font comes from a block text format: its height is
// −(size × resolution / 72), so measurements come back in layout units. The
// engine measures through an ITextMeasurer; the real one measures with the
// GDI layer's fonts on a screen-compatible memory device context (96 dpi).
//
// The stored text marks every line break with one carriage return (13),
// whatever the source used; tabs become spaces (GetTabWidth) and other control
// characters vanish. There is one cell per character and one end cell (0).
#include "Shared/BlockFormatInfo.h"
#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/String.h"
#include "win/Windows.h"

#include <cstdint>
#include <memory>

// Flags of a cell.
constexpr std::uint32_t CELL_PARAGRAPH_START = 1; // first of a line that begins the text or follows a paragraph end
constexpr std::uint32_t CELL_PARAGRAPH_END = 2;   // last of a line, a carriage return or the end cell
constexpr std::uint32_t CELL_LINE_START = 4;
constexpr std::uint32_t CELL_LINE_END = 8;
constexpr std::uint32_t CELL_GLYPH = 16; // neither a carriage return, a space nor the end cell
constexpr std::uint32_t CELL_MOVED = 32; // moved by the last edit: its old place was reported

// One character's place: its span [Left, Right) on its line.
struct CWrappedTextCell {
    char16_t Character = 0; // 0 in the end cell
    std::int32_t Left = 0;
    std::int32_t Right = 0;
    std::int32_t Line = 0;
    std::uint32_t Flags = 0;
};

// A line: its cells [FirstCell, LastCell] and its band [Top, Bottom). Lines
// follow each other without gaps.
struct CWrappedTextLine {
    std::int32_t FirstCell = 0;
    std::int32_t LastCell = 0;
    std::int32_t Top = 0;
    std::int32_t Bottom = 0;
};

// The width of a character in the layout font.
struct CCharWidthEntry {
    char16_t Character = 0;
    std::int32_t Width = 0;
};

namespace KV {
template <>
struct IsBitwiseMovable<CWrappedTextCell> : std::true_type {
};
template <>
struct IsBitwiseMovable<CWrappedTextLine> : std::true_type {
};
template <>
struct IsBitwiseMovable<CCharWidthEntry> : std::true_type {
};
} // namespace KV

// How the engine measures: a font, its metrics and its characters' advance widths.
class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;
    // Measures in this font from now on.
    virtual void SelectFont(const LOGFONTW& font) = 0;
    virtual void GetTextMetrics(TEXTMETRICA& metrics) = 0;
    virtual int GetCharWidth(char16_t ch) = 0;
};

// The measurer over the GDI layer: a memory device context compatible with the
// screen, in MM_TEXT.
class CGdiTextMeasurer : public ITextMeasurer {
public:
    CGdiTextMeasurer();
    ~CGdiTextMeasurer() override;
    CGdiTextMeasurer(const CGdiTextMeasurer&) = delete;
    CGdiTextMeasurer& operator=(const CGdiTextMeasurer&) = delete;

    void SelectFont(const LOGFONTW& font) override;
    void GetTextMetrics(TEXTMETRICA& metrics) override;
    int GetCharWidth(char16_t ch) override;

private:
    HDC dc;
    HFONT font = nullptr;
    HGDIOBJ originalFont = nullptr;
};

// The number of spaces a tab becomes: the tab width of the application's
// settings, 1 to 64. The application shell registers where it comes from at
// start-up; until then (and in tests that register nothing) it is 4, the
// setting's default. A source answering outside 1..64 is held to that range.
using TTabWidthSource = int (*)();
void SetTabWidthSource(TTabWidthSource source);
int GetTabWidth();

class CWrappedText {
public:
    // Measures with the GDI layer's fonts.
    explicit CWrappedText(int resolution);
    // Measures with the given measurer, which the engine owns from then on.
    CWrappedText(int resolution, std::unique_ptr<ITextMeasurer> measurer);
    ~CWrappedText();
    CWrappedText(const CWrappedText&) = delete;
    CWrappedText& operator=(const CWrappedText&) = delete;

    // Sets the text, the box and the format (a null format is an internal
    // error) and invalidates the layout when any of them changed; measures the
    // font again when the format's values changed. Does not lay out. The format
    // stays owned by the caller, who keeps it alive while the engine uses it.
    void SetContent(const KV::CUnicodeString& text, const KV::CSize& boxSize, const IFormatInfo* format);
    // Makes the layout valid (a full layout when it is not). With a 0 × 0 box or
    // without a format the layout becomes invalid and the cells go.
    void Layout();
    // Inserts text before the cell index (0..text length), lays out again and
    // fills rects with the rectangles to repaint: the old places of the moved
    // characters, then their new places, each list clipped to nothing outside
    // updateRect and merged per line. Returns the number of characters inserted
    // after normalisation. Requires a valid layout, a non-empty box and a format.
    int InsertText(const KV::CRect& updateRect, int index, const KV::CUnicodeString& text, KV::CArray<KV::CRect>& rects);
    // Removes the characters [from, to) and reports as InsertText; from = to
    // does nothing and leaves rects as they are.
    void DeleteText(const KV::CRect& updateRect, int from, int to, KV::CArray<KV::CRect>& rects);

    // The extent of the laid-out text (0 wide when nothing visible is laid out).
    // Requires a valid layout, as do GetLine and GetCell.
    KV::CSize GetTextSize() const;
    const CWrappedTextLine& GetLine(int index) const;
    const CWrappedTextCell& GetCell(int index) const;
    int GetLineCount() const { return lines.Size(); }
    int GetCellCount() const { return cells.Size(); }
    // {cell left, its line's top, cell right, its line's bottom}.
    KV::CRect GetCellRect(int index) const;
    // As GetCellRect with the top and bottom of the cell's line before the last
    // relayout; {0, 0, 0, 0} when there is no such cell or line.
    KV::CRect GetOldCellRect(int index) const;
    // Multi-line: {0, first line, 0, end line} of the lines whose band the
    // rectangle's top and bottom reach; single-line: {first cell, 0, end cell,
    // 0} of the cells its left and right reach; {0, 0, 0, 0} when there are none.
    KV::CRect HitRange(const KV::CRect& rect) const;
    // The box is not 0 × 0 and a format is set.
    bool IsReady() const;
    bool IsValid() const { return valid; }
    // The stored (normalised) text.
    const KV::CUnicodeString& GetText() const { return text; }
    // The code unit at index; 0 at index = text length.
    char16_t CharAt(int index) const;
    // The width of a character of the text in the layout font; a character the
    // engine has not measured is an internal error.
    int CharWidth(char16_t ch) const;
    // Whether all bits of mask are set in the cell's flags.
    bool HasFlags(int cell, std::uint32_t mask) const;
    // The height of a line: tmHeight + tmExternalLeading of the layout font.
    int GetLineHeight() const { return lineHeight; }
    // The text normalised for the engine (see the file's comment); in
    // single-line mode it stops at the first line break.
    static KV::CUnicodeString NormalizeText(const KV::CUnicodeString& text, bool multiline);

private:
    struct CLineScan;

    bool isFormatChanged(const IFormatInfo& format) const;
    void cacheFormat(const IFormatInfo& format);
    LOGFONTW makeLogFont() const;
    void updateFontMetrics();
    void computeCharWidths();
    void measureCharacters(const KV::CUnicodeString& characters);
    bool isMultiline() const { return cachedMultiline; }

    void relayout(int start, int length);
    int breakLines(int start, int changedEnd);
    void copyKeptLines(int keptFrom);
    int scanLine(CLineScan& scan) const;
    void findLineEnd(CLineScan& scan, int stop) const;
    int placeLine(CLineScan& scan, int changedEnd);
    bool meetsOldLayout(const CLineScan& scan, int cell) const;
    int horizontalOffset(int width) const;
    int verticalOffset() const;
    void placeLinesVertically(int first, int end);
    void markMoved(int cell);
    void clearMovedFlags();
    void addInvalidRect(KV::CArray<KV::CRect>& list, const KV::CRect& rect) const;
    int editStart(int cell) const;
    void reportInvalidRects(KV::CArray<KV::CRect>& rects) const;

    // Format values at the last format check.
    KV::CUnicodeString cachedFaceName;
    int cachedSize = 0;
    std::int16_t cachedHorizontalAlignment = 0;
    std::int16_t cachedVerticalAlignment = 0;
    bool cachedMultiline = false;
    int cachedEscapement = 0;
    std::uint32_t cachedAttributes = 0;
    bool fontMeasured = false;

    bool valid = false;
    const int resolution;
    KV::CUnicodeString text;
    KV::CSize boxSize;
    KV::CRect bounds;
    const IFormatInfo* format = nullptr; // not owned
    KV::CArray<CWrappedTextLine> lines;
    KV::CArray<CWrappedTextLine> previousLines; // the lines before the relayout under way
    KV::CArray<CWrappedTextCell> cells;
    KV::CRect updateRect;
    // Sorted by character, one entry per character measured.
    KV::CArray<CCharWidthEntry> charWidths;
    TEXTMETRICA textMetrics{};
    KV::CArray<KV::CRect> oldPlaces;
    KV::CArray<KV::CRect> newPlaces;
    int lineHeight = 0;
    // How far the cells behind the edit under way moved in the text (+ inserted,
    // − deleted characters).
    int textShift = 0;
    // The cells that carry CELL_MOVED.
    KV::CArray<int> movedCells;
    std::unique_ptr<ITextMeasurer> measurer;
};
