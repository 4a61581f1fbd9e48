#pragma once
// The laid-out text: one formatted text (FormatedText.h) formed into rows of
// runs of shaped clusters inside a region, every row placed in the region and
// the whole text aligned vertically. It answers what drawing and editing ask:
// the row that holds a character, the character under a point, the next caret
// or word stop, and the area the text occupies. The paragraph former
// (ParagraphFormer.h) fills these structures; nothing else changes them.
//
// Units: device units (pixels) of the device context the layout was given, x
// to the right and y downwards; the region is given in the same units. The
// text drawer hands in a screen context (96 dots per inch on every machine)
// and a region moved so that its bounding box starts at (0, 0).
//
// The layout is lazy: changes of the formatted text only invalidate it (the
// layout listens to the text, and each laid-out paragraph to its paragraph,
// with priority 1, ahead of ordinary listeners), and the next request forms
// it again.
//
// Forming again costs what the edit costs. A paragraph whose characters,
// character formats or paragraph format changed, and a paragraph inserted,
// gets a new laid-out paragraph, formed anew; a paragraph that took its row
// metrics from the one before it is formed again when that one was. The
// others keep their laid-out paragraph: when their top moved they are moved
// with it, if the region is one rectangle and their rows stay strictly inside
// it before and after the move (there the rows' widths do not depend on y);
// otherwise they are formed again. The result is the one a full layout gives.
// A full layout (a new font cache, every paragraph formed in place) follows a
// change of the region, of the whole-text format or of the text itself.
//
// So a changed paragraph's old laid-out paragraph, with its rows, runs and
// clusters, is stale after the change; untouched ones stay valid but may have
// moved. Runs of an old layout keep fonts of the old font cache and must not
// be measured or drawn after the next full layout.
//
// Ownership: the text holds its paragraphs (counted), a paragraph its rows, a
// row its runs, a run its clusters (intrusive lists that delete their
// nodes). Back pointers (paragraph to text, cluster to run) are plain.
#include "TextLayout/FormatedText.h"
#include "TextLayout/FormatedTextFontsHolder.h"

#include "Form/BaseRegion.h"

#include "kv/Array.h"
#include "kv/BitSet.h"
#include "kv/List.h"
#include "kv/Object.h"
#include "kv/String.h"
#include "wex/Gdi.h"
#include "win/Windows.h"

#include <climits>
#include <memory>
#include <unordered_map>
#include <vector>

class CFormedText;
class CFormatRun;
class CParagraphFormer;

// The font of one formed item and its shaping cache. The font belongs to the
// font cache of the layout that made it; the shaping cache is the cached
// font's own (made by the first shaping call, freed with it).
class CCachedFont : public KV::IObject {
public:
    // fallbackFace: the family the item was shaped with instead of its
    // format's face (which lacks its script); empty for the format's own.
    explicit CCachedFont(WEX::CFont* font, const KV::CUnicodeString& fallbackFace = KV::CUnicodeString());
    ~CCachedFont() override;
    CCachedFont(const CCachedFont&) = delete;
    CCachedFont& operator=(const CCachedFont&) = delete;

    WEX::CFont* GetFont() const { return font; }
    // The face that measures and draws the run's glyphs in place of the
    // format's (drawing and export must use it too); empty when none.
    const KV::CUnicodeString& GetFallbackFace() const { return fallbackFace; }
    // For ScriptShape, ScriptPlace and ScriptTextOut with this font.
    SCRIPT_CACHE* GetScriptCache() { return &scriptCache; }

private:
    WEX::CFont* font;
    KV::CUnicodeString fallbackFace;
    SCRIPT_CACHE scriptCache = nullptr;
};

// The glyphs of one cluster: one or more characters that shape together.
//
// Clusters live in their run's block (CFormatRun::AddCluster): deleting one
// runs its destructor and leaves the memory to the run, which frees the block
// with its last cluster. They cannot be made on their own.
class CFormatCluster : public KV::CListNode<CFormatCluster> {
public:
    // An empty cluster of the run whose first character is the run's
    // character index.
    CFormatCluster(CFormatRun* run, int index) : run(run), index(index) {}

    static void* operator new(std::size_t) = delete;
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*) noexcept {}
    static void operator delete(void*, void*) noexcept {}

    CFormatRun* GetRun() const { return run; }
    // Glyphs, advances and offsets, one per glyph, in visual order.
    const KV::CFastArray<WORD, 1>& GetGlyphs() const { return glyphs; }
    const KV::CFastArray<int, 1>& GetAdvances() const { return advances; }
    const KV::CFastArray<GOFFSET, 1>& GetOffsets() const { return offsets; }
    // The index of the first character within the run, and its paragraph position.
    int GetIndex() const { return index; }
    int GetPosition() const;
    // The left edge relative to the row's x; -1 until the row is finished.
    int GetX() const { return x; }
    // Baseline shift, positive upwards, and the extra space after the cluster
    // (may be negative).
    int GetRaising() const { return raising; }
    int GetSpacing() const { return spacing; }
    // The advances plus the spacing.
    int GetWidth() const;

private:
    friend class CParagraphFormer;

    CFormatRun* run;
    KV::CFastArray<WORD, 1> glyphs;
    KV::CFastArray<int, 1> advances;
    KV::CFastArray<GOFFSET, 1> offsets;
    int index;
    int x = -1;
    int raising = 0;
    int spacing = 0;
};

// One shaped item (one script analysis, one character format) placed on a row.
class CFormatRun : public KV::CListNode<CFormatRun> {
public:
    // start is the paragraph position of the first character; first is that
    // character (shared with the formatted text), whose format all the run's
    // characters have.
    CFormatRun(int start, const SCRIPT_ANALYSIS& analysis, CCachedFont* font, CFormatedChar* first,
        const KV::CUnicodeString& text);
    ~CFormatRun();
    CFormatRun(const CFormatRun&) = delete;
    CFormatRun& operator=(const CFormatRun&) = delete;

    // The first character; its format is the run's.
    CFormatedChar* GetFirstChar() const { return first.Ptr(); }
    const KV::CUnicodeString& GetText() const { return text; }
    // Left to right for both directions.
    const KV::CList<CFormatCluster>& GetClusters() const { return clusters; }
    // The sum of the clusters' widths.
    int GetWidth() const { return width; }
    int GetStart() const { return start; }
    // As shaped: fallbacks may have cleared the script, link flags set.
    const SCRIPT_ANALYSIS& GetAnalysis() const { return analysis; }
    bool IsRightToLeft() const { return (analysis.s.uBidiLevel & 1) != 0; }
    // The run's place from left to right; -1 until the row is finished.
    int GetVisualOrder() const { return visualOrder; }
    CCachedFont* GetFont() const { return font.Ptr(); }
    int GetDescent() const { return descent; }
    int GetAscent() const { return ascent; }
    int GetExternalLeading() const { return externalLeading; }

    // Descent, ascent and external leading of the run's font on dc.
    void UpdateMetrics(HDC dc);
    // The largest positive cluster raising, 0 if none; the magnitude of the
    // lowest negative one, 0 if none.
    int GetRaise() const;
    int GetLowering() const;

private:
    friend class CParagraphFormer;

    // Room for count clusters, made by AddCluster in one block (once per run).
    void ReserveClusters(int count);
    // A new cluster in the block, appended to the clusters.
    CFormatCluster* AddCluster(int index);

    KV::CPtr<CFormatedChar> first;
    KV::CUnicodeString text;
    KV::CList<CFormatCluster> clusters;
    // The clusters' memory: room for blockSize, blockUsed of it taken.
    void* block = nullptr;
    int blockSize = 0;
    int blockUsed = 0;
    int width = 0;
    int start;
    SCRIPT_ANALYSIS analysis;
    int visualOrder = -1;
    KV::CPtr<CCachedFont> font;
    int descent = 0;
    int ascent = 0;
    int externalLeading = 0;
};

// One row of a paragraph. Its height is always ascent part + descent part +
// leading part. The width starts at 2 and grows by every run placed; the
// clusters begin at x, so the extra 2 units lie at the right end.
class CFormatRow : public KV::CListNode<CFormatRow> {
public:
    CFormatRow(int x, int y) : x(x), y(y) {}

    // Left to right once the row is finished.
    const KV::CList<CFormatRun>& GetRuns() const { return runs; }
    int GetX() const { return x; }
    int GetY() const { return y; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetDescentPart() const { return descentPart; }
    int GetAscentPart() const { return ascentPart; }
    int GetLeadingPart() const { return leadingPart; }

    // The cluster that begins at the paragraph position, or null.
    CFormatCluster* FindCluster(int position) const;
    // The paragraph position a click at x (layout units, like the row's x)
    // puts the caret at: the cluster under x, or the one
    // after it in reading order when x lies in its trailing half; -1 for a
    // row without runs or past the row's last cluster in reading order.
    int HitTest(int x) const;
    // The parts from the runs; lineSpacing scales only the descent and the
    // external leading, never the ascent.
    void UpdateMetrics(double lineSpacing);
    // The parts of a row without runs, from one font measured on dc.
    void SetFontMetrics(double lineSpacing, HFONT font, HDC dc);
    // Deletes the runs; width 2, height and parts 0, no clusters.
    void Reset();

private:
    friend class CParagraphFormer;
    friend class CFormedPargraph;

    // Makes room for the clusters of the characters [start, start + length).
    void ReserveClusters(int start, int length);
    // The cluster that begins at a position reserved.
    void SetCluster(int position, CFormatCluster* cluster)
    {
        clusterIndex[static_cast<std::size_t>(position - clusterBase)] = cluster;
    }

    KV::CList<CFormatRun> runs;
    int x;
    int y;
    // The clusters by paragraph position, from clusterBase on (a row holds
    // the characters of one range of positions); null where none begins.
    std::vector<CFormatCluster*> clusterIndex;
    int clusterBase = 0;
    int width = 2;
    int height = 0;
    int descentPart = 0;
    int ascentPart = 0;
    int leadingPart = 0;
};

// One laid-out paragraph. Positions run from 0 to N, N being the number of
// characters; N (the paragraph end) is always a character and a word stop
// after forming.
class CFormedPargraph : public KV::IObject, public IFormatedParagraphNotification {
public:
    // owner and paragraph must not be null; index is the paragraph's index in
    // the text. Listens to the paragraph until detached.
    CFormedPargraph(CFormedText* owner, CFormatedParagraph* paragraph, int index);
    ~CFormedPargraph() override;
    CFormedPargraph(const CFormedPargraph&) = delete;
    CFormedPargraph& operator=(const CFormedPargraph&) = delete;

    CFormedText* GetOwner() const { return owner; }
    CFormatedParagraph* GetParagraph() const { return paragraph.Ptr(); }
    int GetIndex() const { return index; }
    // The y the paragraph begins at, and the y below its spacing after.
    int GetTop() const { return top; }
    int GetBottom() const { return bottom; }
    const KV::CList<CFormatRow>& GetRows() const { return rows; }
    // Positions where the caret may stand, and word starts.
    const KV::CDynamicBitSet& GetCharStops() const { return charStops; }
    const KV::CDynamicBitSet& GetWordStops() const { return wordStops; }
    bool IsFormed() const { return formed; }
    // A number the owner gives anew every time the paragraph is formed (0
    // before): what a caller derived from the rows stays right while it
    // stays the same (the rows may have moved).
    unsigned long long GetGeneration() const { return generation; }

    // Forms the paragraph when it is not formed. A paragraph of a text whose
    // layout is invalid forms the whole text first, so that it never uses the
    // fonts of an old layout.
    void EnsureFormed();
    // Empties rows and stops and forms the paragraph from its top with the
    // owner's device context and font cache. A formed paragraph is an
    // internal error.
    void Form();
    // The first row holding a cluster that begins at the position; the last
    // row when none does (the paragraph end, a position inside a cluster).
    CFormatRow* FindRowByChar(int position);
    // The first row whose bottom lies below y; else the last row.
    CFormatRow* FindRowByY(int y);
    // The next (previous) stop after (before) the position among the word
    // stops (words) or the character stops, skipping stops where no laid-out
    // cluster begins; the paragraph end always counts. -1 when there is none;
    // GetPreviousStop answers 0 as it finds it. A position outside 0..N is an
    // internal error.
    int GetNextStop(int position, bool words);
    int GetPreviousStop(int position, bool words);
    // The word around the position: from the position when it is a word stop,
    // else the last word stop before it, else 0; to the first word stop after
    // it, else N.
    void GetWordRange(int position, int& start, int& end);
    // Moves the paragraph and its rows down by dy (up when negative); false
    // when a y had to be clamped to the range of int.
    bool Shift(int dy);
    // Cuts the tie to the owner when the owner drops the paragraph, and stops
    // listening to the paragraph.
    void Detach();

    // A change of the paragraph's characters or formats marks the laid-out
    // paragraph as changed and invalidates the owner's layout.
    void OnFormatedParagraphFormatChanging(CFormatedParagraph* changing) override {}
    void OnFormatedParagraphFormatChanged(CFormatedParagraph* changed) override;
    void OnFormatedParagraphChanging(CFormatedParagraph* changing) override {}
    void OnFormatedParagraphChanged(CFormatedParagraph* changed) override;

private:
    friend class CParagraphFormer;
    friend class CFormedText;

    int characterCount() const;
    // Whether moving by dy gives what forming at the new top would: the
    // region is one rectangle (box) and every row lies strictly inside its
    // band before and after the move, away from the limits of int.
    bool CanMoveInside(const KV::CRect& box, long long dy) const;

    int top = 0;
    int bottom = 0;
    CFormedText* owner;
    KV::CPtr<CFormatedParagraph> paragraph;
    KV::CList<CFormatRow> rows;
    KV::CDynamicBitSet charStops;
    KV::CDynamicBitSet wordStops;
    bool formed = false;
    int index;
    // Set by the former when a row of this paragraph took its metrics or its
    // width from a row of an earlier paragraph.
    bool readsPreviousParagraph = false;
    // The paragraph changed since it was formed: the owner replaces it.
    bool changed = false;
    // A number of the owner's, new for every Form; and that of the paragraph
    // before this one when this one was formed (0 for the first).
    unsigned long long generation = 0;
    unsigned long long previousGeneration = 0;
    // The smallest and largest y of the rows and the largest y + height, so
    // that CanMoveInside need not visit the rows (no rows: 0, -1, 0).
    int smallestRowY = 0;
    int largestRowY = -1;
    long long largestRowEnd = 0;
};

using CFormedPargraphs = KV::CArray<KV::CPtr<CFormedPargraph>>;

// The layout of one formatted text in a region.
class CFormedText : public KV::IObject, public IFormatedTextNotification {
public:
    // Holds the text (not null) and listens to it; dc is not owned and must
    // outlive the layout. Not formed.
    CFormedText(HDC dc, CFormatedText* text);
    ~CFormedText() override;
    CFormedText(const CFormedText&) = delete;
    CFormedText& operator=(const CFormedText&) = delete;

    // Another text (not null): listened to instead, paragraphs rebuilt, invalid.
    void SetText(CFormatedText* text);
    CFormatedText* GetText() const { return text.Ptr(); }
    // A copy of the region (rectangles from top to bottom); invalidates.
    void SetRegion(const CRegion& region);
    const CRegion& GetRegion() const { return region; }
    HDC GetDC() const { return dc; }
    bool IsFormed() const { return formed; }
    // Whether the whole-text format lets the text take several rows.
    bool IsMultiline() const;

    // Forms the text when the layout is invalid.
    void EnsureFormed();
    // EnsureFormed, then the laid-out paragraphs: one per paragraph of the
    // text, or only the first when the text is not multiline.
    const CFormedPargraphs& GetParagraphs();
    // EnsureFormed; occupied is emptied and united with the rectangle of
    // every row, paragraph by paragraph, row by row.
    void GetOccupiedRegion(CRegion& occupied);
    // The font cache of the current layout (null before the first).
    CFormatedTextFontsHolder* GetFontsHolder() const { return fonts.get(); }

    void OnFormatedTextFormatChanging(CFormatedText* changing) override {}
    void OnFormatedTextFormatChanged(CFormatedText* changed) override;
    void OnFormatedTextChanging(CFormatedText* changing) override {}
    void OnFormatedTextChanged(CFormatedText* changed) override;

private:
    friend class CParagraphFormer;
    friend class CFormedPargraph;

    // Makes the laid-out paragraphs those of the text again: keeps the
    // laid-out paragraph of every paragraph still laid out and not changed,
    // makes new ones for the others, drops the rest; renumbers.
    void SyncParagraphs();
    // Every paragraph of a multiline text, else only the first (if any).
    int LaidOutParagraphCount() const;
    void ReleaseParagraphs();
    void Invalidate() { formed = false; }
    void InvalidateAll();
    // Widens the range of paragraphs the next Form starts and ends its walk at.
    void NoteChangedRange(int first, int last);
    void Form();
    void FormParagraphs(int startY);
    // From the top: forms the paragraphs not formed and those that read a
    // paragraph formed anew, moves the others to their new tops (or forms
    // them where moving would differ).
    void FormChangedParagraphs();
    // False when a y had to be clamped (the shift cannot be undone).
    bool AlignVertically(int alignment);
    bool ShiftParagraphs(long long dy);
    void SearchAlignedStart(int alignment);

    KV::CPtr<CFormatedText> text;
    CFormedPargraphs paragraphs;
    CRegion region;
    HDC dc;
    bool formed = false;
    // The next Form forms every paragraph with a new font cache.
    bool fullLayoutNeeded = true;
    // The vertical alignment's move of the whole text in the last Form.
    int alignShift = 0;
    unsigned long long generations = 0;
    // The text's paragraph of every laid-out paragraph, in order.
    std::vector<const CFormatedParagraph*> sources;
    // Laid-out paragraphs that heard a change of their paragraph since the
    // last Form, and the range of indexes changed since then (empty when
    // first > last).
    std::vector<KV::CPtr<CFormedPargraph>> changedParagraphs;
    int changedFirst = INT_MAX;
    int changedLast = -1;
    std::unique_ptr<CFormatedTextFontsHolder> fonts;
};
