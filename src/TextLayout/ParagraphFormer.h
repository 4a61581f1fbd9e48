#pragma once
// The paragraph former: lays out one paragraph of a formatted text into the
// rows, runs and clusters of the laid-out text (FormedText.h) with the
// shaping layer (win/WinScript.h).
//
// A paragraph is cut into items (one script analysis and one character format
// each), every item is shaped and placed on the current row, and where the row
// overflows the item is cut at the last soft break (or between clusters when a
// word alone is too wide) and the rest begins the next row. A finished row is
// placed in the region by the paragraph's indentations and alignment, and its
// runs are put in visual order for text that mixes directions. Paragraphs are
// the only hard breaks; a text that is not multiline is never broken.
//
// Positions are character indexes in the paragraph (0..N); lengths are device
// units of the layout's device context. Indentations, spacings before and
// after, character spacing and raising are hundredths of a point, converted
// with ToDeviceUnits.
//
// Failures: internal errors for inconsistencies; E_OUTOFMEMORY from a shaping
// call raises the memory exception, other failing results their HRESULT
// error. Items the shaper calls invalid are shaped with the undefined script,
// so no character is ever left out of the layout.
#include "TextLayout/FormedText.h"

#include "kv/String.h"
#include "win/Windows.h"

#include <functional>
#include <vector>

class ICharFormatInfo;

// A length in hundredths of a point in device units of dc (the screen's
// resolution for no context): rounded half away from zero, and never 0 for a
// value that is not 0 (a fraction becomes 1 or -1).
int ToDeviceUnits(HDC dc, int hundredthsOfPoint);

// How often a shaping call's buffer doubles on E_OUTOFMEMORY.
constexpr int MaxBufferDoublings = 4;

// Calls call(capacity), doubling the capacity while it answers E_OUTOFMEMORY,
// at most MaxBufferDoublings times; then the checked error
// ERR_TEXT_SHAPING_BUFFER (with the last capacity). Returns the first other
// answer.
HRESULT CallWithGrowingBuffer(int capacity, const std::function<HRESULT(int)>& call);

// Whether the characters at position - 1 and position are a letter and a
// digit, in either order. position must lie in 0..length-1; false at 0.
bool IsLetterDigitBoundary(const KV::CUnicodeString& text, int position);

// The shaping state of one item while it is formed.
class CShapedItem {
public:
    // A cluster in logical order: the character it begins at and its glyphs,
    // the visual range first..last.
    struct CCluster {
        int character;
        int firstGlyph;
        int lastGlyph;
    };

    int start = 0;
    SCRIPT_ANALYSIS analysis{};
    CFormatedChars characters;
    KV::CUnicodeString text;
    std::vector<SCRIPT_LOGATTR> breaks;
    std::vector<WORD> glyphs;
    std::vector<SCRIPT_VISATTR> visualAttributes;
    // Glyph to the item index of the first character of the cluster it
    // begins; -1 for a glyph that begins none.
    std::vector<int> glyphToChar;
    std::vector<int> advances;
    std::vector<GOFFSET> offsets;
    KV::CPtr<CCachedFont> font;
    std::vector<int> spacing;
    std::vector<int> raising;
    // In logical order (left to right for an even level, right to left for
    // an odd one).
    std::vector<CCluster> clusters;

    int Length() const { return text.Length(); }
    bool IsRightToLeft() const { return (analysis.s.uBidiLevel & 1) != 0; }
};

// Forms one paragraph; lives for one FormParagraph call.
class CParagraphFormer {
public:
    // paragraph's owner gives the region, the text format and the font cache.
    CParagraphFormer(CFormedPargraph* paragraph, HDC dc);
    CParagraphFormer(const CParagraphFormer&) = delete;
    CParagraphFormer& operator=(const CParagraphFormer&) = delete;

    // Forms the paragraph of these characters from its top: spacing before,
    // rows, spacing after; the paragraph end becomes a character and a word
    // stop.
    void FormParagraph(const CFormatedChars& characters);

    // Whether two character formats lay out and draw alike: attribute words,
    // colours, face names (exact), raising, scale, size and spacing equal.
    // Null formats are an internal error.
    static bool IsSameFormat(const ICharFormatInfo* a, const ICharFormatInfo* b);

private:
    // An item of the paragraph: it covers [start, the next item's start).
    // A piece cut off a long item before forming (SplitLongItems) keeps the
    // break attributes its first character had inside the long item.
    struct CItem {
        int start;
        SCRIPT_ANALYSIS analysis;
        bool piece = false;
        bool softBreak = false;
        bool wordStop = false;
    };
    // The horizontal room at a height of the region: left, top, right, bottom.
    struct CSpan {
        long long left;
        long long top;
        long long right;
        long long bottom;
    };
    // The largest metrics of the runs already on the current row.
    struct CRowMetrics {
        int descent = 0;
        int lowering = 0;
        int ascent = 0; // ascent plus raise
        int leading = 0;
    };

    // Items (FormItems and its steps).
    void FormItems();
    void Itemize();
    int ChunkEnd(int start) const;
    void ItemizeChunk(int start, int end);
    void SplitItemsByFormat();
    void CheckItems();
    void SplitLongItems();
    int PieceEnd(const std::vector<SCRIPT_LOGATTR>& breaks, int start) const;
    int ItemCount() const { return static_cast<int>(items.size()) - 1; }
    int ItemLength(int item) const { return items[item + 1].start - items[item].start; }

    // One item: shaping and placing.
    bool FormItem();
    void BreakItem(CShapedItem& item);
    void AdjustBreaks(CShapedItem& item);
    void MarkStops(const CShapedItem& item);
    void Shape(CShapedItem& item);
    void Place(CShapedItem& item);
    // Selects the face that has the item's characters in place of its
    // format's; false when no installed face has them.
    bool UseFallbackFace(CShapedItem& item);
    void FindClusters(CShapedItem& item);
    void ComputeSpacing(CShapedItem& item);
    void PlaceItem(const CShapedItem& item);

    // Breaking and placing rows.
    int FindBreak(const CShapedItem& item);
    void SplitItem(const CShapedItem& item, int position);
    void NewRow();
    void FinishRow(bool last);
    void PlaceRow();
    void ShowSoftHyphenAtEnd();
    bool AlignRow(int y, int height, int width, int& alignedX, int& alignedY) const;
    void OrderRuns(bool last);
    void PositionClusters();
    CRowMetrics CurrentRowMetrics() const;
    int EstimateRowHeight(const CRowMetrics& row, int low, int high, const TEXTMETRICA& metrics) const;
    long long GetAvailableWidth(int y, int height) const;
    long long GetPreviousRowWidth() const;
    CSpan GetRegionSpan(int y, int height) const;

    // Rows before the current one.
    const CFormatRow* FindPreviousRow(const CFormedPargraph** holder) const;
    bool CopyPreviousRowMetrics();
    void SetDefaultRowMetrics();

    const IParagraphFormatInfo& ParagraphFormat() const;
    // ToDeviceUnits at the device context's resolution.
    int ToDevice(long long hundredthsOfPoint) const;

    CFormedPargraph* paragraph;
    CFormedText* owner;
    HDC dc;
    int dpi;
    KV::CUnicodeString text;
    CFormatedChars characters;
    CFormatRow* currentRow = nullptr;
    // The largest metrics of the runs placed on the current row so far.
    CRowMetrics rowMetrics;
    int firstItemOfRow = 0;
    int lastSoftBreak = -1;
    // The current row was formed again to end at an earlier soft break.
    bool rowRestarted = false;
    bool rowEndsInsideWord = false;
    bool rowBeginsInsideWord = false;
    std::vector<CItem> items;
    int currentItem = 0;
    bool rowBreakPending = false;
    double lineSpacing = 1.0;
};
