#pragma once
// The paragraph former: lays out one paragraph of a formatted text into the
// rows, runs and clusters of the laid-out text (FormedText.h) with the
// shaping layer (win/WinScript.h).
//
// A paragraph is cut into items (one script analysis and one character format
// each), every item is shaped and placed on the current row, and where the row
// overflows the item is cut at the last soft break (or between clusters when a
// word alone is too wide) and the rest begins the next row. An item is shaped
// once: the two sides of a cut take their glyphs from it where the shaper
// says the text may be cut there, and are shaped anew only where it may not
// (kerning, joining or a ligature across the cut), so every run holds the
// glyphs its own text gets when shaped alone. A finished row is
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
#include <utility>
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

// One item as shaped: its characters once broken, shaped and placed. A row
// that ends inside it takes a part of it (CItemPart) rather than shaping the
// text again, where the shaper says the glyphs may be split there.
class CShapedItem {
public:
    // A cluster in logical order: the character it begins at (item-relative)
    // and its glyphs, the visual range first..last.
    struct CCluster {
        int character;
        int firstGlyph;
        int lastGlyph;
    };

    // The paragraph position of the first character.
    int start = 0;
    // As given to the shaper, and as shaped (a fallback may clear the script).
    SCRIPT_ANALYSIS requested{};
    SCRIPT_ANALYSIS analysis{};
    KV::CUnicodeString text;
    std::vector<SCRIPT_LOGATTR> breaks;
    std::vector<WORD> glyphs;
    std::vector<SCRIPT_VISATTR> visualAttributes;
    // Glyph to the item index of the first character of the cluster it
    // begins; -1 for a glyph that begins none.
    std::vector<int> glyphToChar;
    std::vector<int> advances;
    std::vector<GOFFSET> offsets;
    // 1 for a glyph whose cluster the text may not be cut before.
    std::vector<BYTE> unsafeToBreak;
    // The font the format asks for, and the one the glyphs are of.
    WEX::CFont* formatFont = nullptr;
    KV::CPtr<CCachedFont> font;
    // The metrics of the font the glyphs are of.
    TEXTMETRICA metrics{};
    // One character format per item: one spacing and one raising.
    int spacing = 0;
    int raising = 0;
    // In logical order (left to right for an even level, right to left for
    // an odd one).
    std::vector<CCluster> clusters;
    // Parts of the item may take its glyphs: it was shaped in its format's
    // own face, with no glyph missing and its script kept.
    bool divisible = false;

    int Length() const { return text.Length(); }
    bool IsRightToLeft() const { return (analysis.s.uBidiLevel & 1) != 0; }
    // The index in clusters of the cluster that begins at the item-relative
    // character, or -1.
    int ClusterAt(int character) const;
};

// The characters [offset, offset + length) of a shaped item, formed as one
// item of the paragraph: what is placed on a row.
class CItemPart {
public:
    const CShapedItem* item = nullptr;
    int offset = 0;
    int length = 0;
    // The paragraph position of the first character.
    int start = 0;
    // The analysis of the run (its link flags may differ from the item's).
    SCRIPT_ANALYSIS analysis{};
    // The clusters [firstCluster, endCluster) of the item.
    int firstCluster = 0;
    int endCluster = 0;
    // The break attributes of the first character, as the row sees them.
    SCRIPT_LOGATTR firstBreak{};

    int Length() const { return length; }
    bool IsRightToLeft() const { return (analysis.s.uBidiLevel & 1) != 0; }
    // Part-relative positions.
    const SCRIPT_LOGATTR& Break(int position) const
    {
        return position == 0 ? firstBreak : item->breaks[static_cast<std::size_t>(offset + position)];
    }
    char16_t Char(int position) const { return item->text[offset + position]; }
    // The part-relative character a cluster of the item begins at.
    int CharacterOf(const CShapedItem::CCluster& cluster) const { return cluster.character - offset; }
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
    // face: the family that draws the item in place of its format's, which
    // lacks its characters (SplitItemsByFace); empty for the format's own.
    struct CItem {
        int start;
        SCRIPT_ANALYSIS analysis;
        bool piece = false;
        bool softBreak = false;
        bool wordStop = false;
        KV::CUnicodeString face = KV::CUnicodeString();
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
    void SplitItemsByFace();
    void SplitLongItems();
    int PieceEnd(const std::vector<SCRIPT_LOGATTR>& breaks, int start) const;
    int ItemCount() const { return static_cast<int>(items.size()) - 1; }
    int ItemLength(int item) const { return items[item + 1].start - items[item].start; }

    // One item: shaping and placing.
    bool FormItem();
    // The part of the kept shaped item that is the item [start, start +
    // length) with this analysis, if its glyphs may be taken from there.
    bool TakePart(const CShapedItem& shaped, int start, int length, const SCRIPT_ANALYSIS& analysis, WEX::CFont* font,
        CItemPart& part) const;
    bool SafeToCutAt(const CShapedItem& shaped, int character) const;
    void ShapeItem(CShapedItem& item, int start, int length, const SCRIPT_ANALYSIS& analysis, WEX::CFont* font,
        const KV::CUnicodeString& face);
    CCachedFont* CachedFontOf(WEX::CFont* font, const KV::CUnicodeString& face);
    void BreakItem(CShapedItem& item);
    void AdjustBreaks(CShapedItem& item);
    void MarkStops(const CShapedItem& item);
    void MarkFirstStops(const CItemPart& part);
    void Shape(CShapedItem& item);
    void Place(CShapedItem& item);
    // Selects the face that has the item's characters in place of its
    // format's; false when no installed face has them.
    bool UseFallbackFace(CShapedItem& item);
    void FindClusters(CShapedItem& item);
    void ComputeSpacing(CShapedItem& item);
    void PlaceItem(const CItemPart& part);

    // Breaking and placing rows.
    int FindBreak(const CItemPart& part);
    void SplitItem(const CItemPart& part, int position);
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
    // The paragraph's characters (not owned).
    const CFormatedChars* characters = nullptr;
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
    // The item shaped last whose parts rows take (kept while the rows of a
    // long item are formed), and one shaped for a part that may not take
    // its glyphs from it.
    CShapedItem kept;
    bool keptValid = false;
    CShapedItem single;
    // The shaping cache of each font met in the paragraph (by the fallback
    // face it stands for, if any).
    std::vector<std::pair<WEX::CFont*, KV::CPtr<CCachedFont>>> cachedFonts;
};
