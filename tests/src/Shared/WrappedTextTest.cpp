// The text layout and wrapping engine with fixed character widths: breaking,
// splitting long words, alignment and justification, vertical placement,
// normalisation, incremental edits against full layouts, and the rectangles an
// edit reports for repainting.
#include "Shared/WrappedText.h"

#include "TestFormatInfo.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every character 10 units wide unless given otherwise; lines 20 high.
class CFixedMeasurer : public ITextMeasurer {
public:
    // The counter belongs to the caller and must outlive the measurer; null means that font
    // selections are not counted.
    explicit CFixedMeasurer(std::map<char16_t, int> widths = {}, int* fontsSelected = nullptr)
        : widths(std::move(widths)), fontsSelected(fontsSelected)
    {
    }
    void SelectFont(const LOGFONTW&) override
    {
        if (fontsSelected != nullptr) {
            ++*fontsSelected;
        }
    }
    // The engine's line height of 20 is the sum of these two: 18 + 2.
    void GetTextMetrics(TEXTMETRICA& metrics) override
    {
        metrics = TEXTMETRICA{};
        metrics.tmHeight = 18;
        metrics.tmExternalLeading = 2;
    }
    // The default of 10 also holds for spaces and '\r', unless the map names them.
    int GetCharWidth(char16_t ch) override
    {
        auto found = widths.find(ch);
        return found != widths.end() ? found->second : 10;
    }

private:
    std::map<char16_t, int> widths;
    int* fontsSelected;
};

KV::CUnicodeString u(const std::u16string& s)
{
    return KV::CUnicodeString(s.c_str(), static_cast<int>(s.size()));
}

std::u16string wrappedStr(const KV::CUnicodeString& s)
{
    return std::u16string(s.Ptr(), static_cast<std::size_t>(s.Length()));
}

// Runs the full sequence a layout needs: construct, SetContent, Layout. Some callers pass a
// temporary format that is gone after their statement; they only query the result, while the tests
// that edit or set the content again keep a named format alive.
std::unique_ptr<CWrappedText> laidOut(const std::u16string& text, KV::CSize box, const CTestFormat& format,
    std::map<char16_t, int> widths = {})
{
    auto engine = std::make_unique<CWrappedText>(96, std::make_unique<CFixedMeasurer>(std::move(widths)));
    engine->SetContent(u(text), box, &format);
    engine->Layout();
    return engine;
}

// The lines as "first-last@top" joined by spaces.
std::string lines(const CWrappedText& t)
{
    std::string s;
    for (int i = 0; i < t.GetLineCount(); ++i) {
        const CWrappedTextLine& l = t.GetLine(i);
        s += (i > 0 ? " " : "") + std::to_string(l.FirstCell) + "-" + std::to_string(l.LastCell) + "@" +
             std::to_string(l.Top);
    }
    return s;
}

// The left edges of cells [first, end).
std::vector<int> lefts(const CWrappedText& t, int first, int end)
{
    std::vector<int> v;
    for (int i = first; i < end; ++i) {
        v.push_back(t.GetCell(i).Left);
    }
    return v;
}

TEST(WrappedText, WordsWrapAtSpacesAndTheNextLineStartsAtTheLeft)
{
    const CTestFormat format;
    EXPECT_EQ(lines(*laidOut(u"abc def", {70, 100}, format)), "0-7@0");
    auto t = laidOut(u"abc def", {60, 100}, format);
    EXPECT_EQ(lines(*t), "0-3@0 4-7@20");
    EXPECT_EQ(t->GetCell(4).Left, 0);
    EXPECT_EQ(t->GetCellRect(5), KV::CRect(10, 20, 20, 40));
    EXPECT_EQ(t->GetTextSize(), KV::CSize(30, 40));
}

// At 25 two characters fit, at 5 none does, but a line takes at least one so that the layout
// advances. The closing cell never starts a line of its own here: it stays with "f" in both
// results.
TEST(WrappedText, AWordWiderThanTheBoxIsSplitWhereTheWidthRunsOut)
{
    const CTestFormat format;
    EXPECT_EQ(lines(*laidOut(u"abcdef", {25, 100}, format)), "0-1@0 2-3@20 4-6@40");
    EXPECT_EQ(lines(*laidOut(u"abcdef", {5, 100}, format)), "0-0@0 1-1@20 2-2@40 3-3@60 4-4@80 5-6@100");
}

// The letters end at 30 and the three spaces at 40, 50 and 60. "def" would reach 90 and goes down,
// but the spaces do not go with it.
TEST(WrappedText, SpacesBeforeAWordThatMovesDownHangAtTheEndOfTheLine)
{
    auto t = laidOut(u"abc   def", {50, 100}, CTestFormat());
    EXPECT_EQ(lines(*t), "0-5@0 6-9@20");
    EXPECT_EQ(t->GetCellRect(5), KV::CRect(50, 0, 60, 20)); // past the right edge
    EXPECT_EQ(t->GetTextSize().cx, 30) << "hanging spaces do not count in the extent";
}

TEST(WrappedText, JustifiedLinesSpreadTheFreeWidthOverTheirGapsButTheLastLineDoesNot)
{
    const CTestFormat format(HA_Justified);
    auto t = laidOut(u"aa bb c d eee fff ggg", {100, 100}, format);
    EXPECT_EQ(lines(*t), "0-9@0 10-17@20 18-21@40");
    // Free width 10 over three gaps: 3, 3 and 4.
    EXPECT_EQ(lefts(*t, 0, 9), (std::vector<int>{0, 10, 20, 33, 43, 53, 66, 76, 90}));
    // "eee fff" is 70 wide, so its only gap takes all 30 free units and "fff" starts at 70, not
    // 40. The space that ends the line is no gap.
    EXPECT_EQ(lefts(*t, 10, 17), (std::vector<int>{0, 10, 20, 30, 70, 80, 90}));
    EXPECT_EQ(lefts(*t, 18, 21), (std::vector<int>{0, 10, 20}));
}

TEST(WrappedText, LinesAreAlignedHorizontallyByTheirVisibleWidth)
{
    // The trailing space is not counted: 100 - 20 = 80. Centred below, (95 - 20) / 2 = 37.5 is
    // rounded down to 37.
    EXPECT_EQ(laidOut(u"ab ", {100, 40}, CTestFormat(HA_Right))->GetCell(0).Left, 80);
    EXPECT_EQ(laidOut(u"ab", {95, 40}, CTestFormat(HA_Centered))->GetCell(0).Left, 37);
    // A free width of -5 halves towards minus infinity.
    EXPECT_EQ(laidOut(u"W", {100, 40}, CTestFormat(HA_Centered), {{u'W', 105}})->GetCell(0).Left, -3);
    // Horizontal values other than the four alignments throw and do not fall back to a default.
    EXPECT_THROW(laidOut(u"ab", {100, 40}, CTestFormat(1)), KV::CInternalException);
    EXPECT_THROW(laidOut(u"ab", {100, 40}, CTestFormat(7)), KV::CInternalException);
}

// Each '\r' is a cell on the line it ends. Three lines are 60 high in a box of 100, which leaves
// 40 above them at the bottom and 20 when centred. Six lines are 120 high, so centring starts them
// at (100 - 120) / 2 = -10, above the box.
TEST(WrappedText, TheBlockOfLinesIsPlacedVertically)
{
    EXPECT_EQ(lines(*laidOut(u"a\rb\rc", {100, 100}, CTestFormat(HA_Left, VA_Bottom))), "0-1@40 2-3@60 4-5@80");
    EXPECT_EQ(lines(*laidOut(u"a\rb\rc", {100, 100}, CTestFormat(HA_Left, VA_Centered))), "0-1@20 2-3@40 4-5@60");
    EXPECT_EQ(lines(*laidOut(u"a\rb\rc\rd\re\rf", {100, 100}, CTestFormat(HA_Left, VA_Centered))).substr(0, 7),
        "0-1@-10");
    EXPECT_THROW(laidOut(u"ab", {100, 40}, CTestFormat(HA_Left, 5)), KV::CInternalException);
}

TEST(WrappedText, CellsCarryTheirFlags)
{
    auto t = laidOut(u"ab cd\rx", {40, 100}, CTestFormat());
    ASSERT_EQ(lines(*t), "0-2@0 3-5@20 6-7@40");
    struct Row {
        int cell;
        std::uint32_t flags;
    };
    // Cell 2 is the space, 5 the '\r' and 7 the closing cell. None of them is a glyph, and the
    // closing cell ends its line and paragraph just as a real break does.
    const Row rows[] = {
        {0, CELL_GLYPH | CELL_LINE_START | CELL_PARAGRAPH_START},
        {1, CELL_GLYPH},
        {2, CELL_LINE_END},
        {3, CELL_GLYPH | CELL_LINE_START},
        {5, CELL_LINE_END | CELL_PARAGRAPH_END},
        {6, CELL_GLYPH | CELL_LINE_START | CELL_PARAGRAPH_START},
        {7, CELL_LINE_END | CELL_PARAGRAPH_END},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cell);
        // CELL_MOVED is masked out because it records movement, not the place of a cell in its
        // line or paragraph.
        EXPECT_EQ(t->GetCell(row.cell).Flags & ~CELL_MOVED, row.flags);
        EXPECT_TRUE(t->HasFlags(row.cell, row.flags));
    }
}

TEST(WrappedText, LineBreaksTabsAndControlCharactersAreNormalised)
{
    struct Case {
        const char* name;
        std::u16string text;
        bool multiline;
        std::u16string stored;
    };
    // Breaks are stored as '\r'. CR LF is one break, but LF CR is two, so the order within a pair
    // matters.
    const Case cases[] = {
        {"carriage return and line feed", u"a\r\nb", true, u"a\rb"},
        {"line feed alone", u"a\nb", true, u"a\rb"},
        {"two breaks stay two", u"a\n\rb\r\r", true, u"a\r\rb\r\r"},
        {"single line stops at a break", u"a\r\nb", false, u"a"},
        {"single line stops at a line feed", u"a\nb", false, u"a"},
        {"control characters vanish", u"a\x01\x1f" u"b", true, u"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrappedStr(CWrappedText::NormalizeText(u(c.text), c.multiline)), c.stored);
    }
    EXPECT_EQ(wrappedStr(CWrappedText::NormalizeText(u(u"a\tb"), true)), u"a    b") << "4 spaces by default";
    SetTabWidthSource([] { return 2; });
    EXPECT_EQ(wrappedStr(CWrappedText::NormalizeText(u(u"a\tb"), true)), u"a  b");
    // A source may return any number; the width used is capped at 64.
    SetTabWidthSource([] { return 500; });
    EXPECT_EQ(GetTabWidth(), 64);
    // The source is shared by the whole process. Without this reset later tests would get 64
    // spaces for a tab.
    SetTabWidthSource(nullptr);
}

TEST(WrappedText, ASingleLineFormatKeepsOnlyTheFirstLineWhateverIsSetAgain)
{
    const CTestFormat format(HA_Left, VA_Top, false);
    auto t = laidOut(u"ab\ncd", {100, 40}, format);
    EXPECT_EQ(wrappedStr(t->GetText()), u"ab");
    // The same content again leaves the layout valid and the text cut.
    t->SetContent(u(u"ab\ncd"), {100, 40}, &format);
    EXPECT_TRUE(t->IsValid());
    EXPECT_EQ(wrappedStr(t->GetText()), u"ab");
    EXPECT_EQ(t->GetCellCount(), 3);
}

// The measurer counts its font selections. A changed box height invalidates the layout but leaves
// the font alone; a changed font size does both.
TEST(WrappedText, SetContentInvalidatesOnlyOnChangesAndMeasuresTheFontOnlyForNewFormatValues)
{
    int fonts = 0;
    CWrappedText t(96, std::make_unique<CFixedMeasurer>(std::map<char16_t, int>{}, &fonts));
    CTestFormat format;
    t.SetContent(u(u"ab"), {100, 40}, &format);
    t.Layout();
    EXPECT_EQ(fonts, 1);
    const CTestFormat equal;
    t.SetContent(u(u"ab"), {100, 40}, &equal);
    EXPECT_TRUE(t.IsValid()) << "an equal format in a new object changes nothing";
    t.SetContent(u(u"ab"), {100, 41}, &equal);
    EXPECT_FALSE(t.IsValid());
    t.Layout();
    format.SetFontSize(12);
    t.SetContent(u(u"ab"), {100, 41}, &format);
    EXPECT_FALSE(t.IsValid());
    // No Layout has run since the new size was set, so SetContent itself selected the font the
    // second time.
    EXPECT_EQ(fonts, 2);
    EXPECT_THROW(t.SetContent(u(u"ab"), {100, 40}, nullptr), KV::CInternalException);
}

TEST(WrappedText, AnEmptyBoxOrAMissingFormatLeavesNothingLaidOut)
{
    const CTestFormat format;
    // With a box of 0 by 0 Layout returns without creating cells, and the calls that need a layout
    // throw.
    auto t = laidOut(u"ab", {0, 0}, format);
    EXPECT_FALSE(t->IsReady());
    EXPECT_FALSE(t->IsValid());
    EXPECT_EQ(t->GetCellCount(), 0);
    EXPECT_THROW(t->GetTextSize(), KV::CInternalException);
    KV::CArray<KV::CRect> rects;
    EXPECT_THROW(t->InsertText(KV::CRect(0, 0, 100, 100), 0, u(u"x"), rects), KV::CInternalException);
    CWrappedText fresh(96, std::make_unique<CFixedMeasurer>());
    // Without any SetContent before it, Layout does nothing and does not throw.
    fresh.Layout();
    EXPECT_FALSE(fresh.IsValid());
    // A text without visible characters is 0 wide.
    EXPECT_EQ(laidOut(u"", {50, 50}, format)->GetTextSize(), KV::CSize(0, 20));
}

TEST(WrappedText, HitRangeFindsLinesByTheirBandsOrCellsByTheirSpans)
{
    auto t = laidOut(u"ab\rcd\ref", {100, 100}, CTestFormat());
    EXPECT_EQ(t->HitRange(KV::CRect(0, 25, 100, 45)), KV::CRect(0, 1, 0, 3));
    EXPECT_EQ(t->HitRange(KV::CRect(0, 0, 100, 100)), KV::CRect(0, 0, 0, 3));
    auto single = laidOut(u"abcd", {100, 20}, CTestFormat(HA_Left, VA_Top, false));
    EXPECT_EQ(single->HitRange(KV::CRect(15, 0, 25, 20)), KV::CRect(1, 0, 3, 0));
    // An index past the cells gives an empty rectangle instead of an exception.
    EXPECT_EQ(single->GetOldCellRect(99), KV::CRect());
}

// ----- Edits ---------------------------------------------------------------------

// Irregular widths, so that a line's break depends on what precedes it.
std::map<char16_t, int> irregularWidths()
{
    // Letters are 5 to 11 wide: 'a' is 97, 97 % 7 = 6, so 11, and 'b' is 5. Spaces are not in the
    // map and keep the default of 10.
    std::map<char16_t, int> widths;
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        widths[c] = 5 + (c % 7);
    }
    widths[u'\r'] = 3;
    return widths;
}

// The places of all cells, to compare an edited layout with a full one.
void expectSameLayout(const CWrappedText& edited, const CWrappedText& full)
{
    // These two checks are fatal because the loop below indexes both layouts with the cell count
    // of one. ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(wrappedStr(edited.GetText()), wrappedStr(full.GetText()));
    ASSERT_EQ(lines(edited), lines(full));
    for (int i = 0; i < full.GetCellCount(); ++i) {
        SCOPED_TRACE(i);
        const CWrappedTextCell& a = edited.GetCell(i);
        const CWrappedTextCell& b = full.GetCell(i);
        EXPECT_EQ(a.Left, b.Left);
        EXPECT_EQ(a.Right, b.Right);
        EXPECT_EQ(a.Line, b.Line);
        EXPECT_EQ(a.Flags & ~CELL_MOVED, b.Flags & ~CELL_MOVED);
    }
}

// One rectangle must contain the whole cell: a cell covered only by two rectangles together counts
// as not covered. Empty cells have nothing to paint and pass.
bool covered(const KV::CRect& cell, const KV::CArray<KV::CRect>& rects)
{
    if (cell.IsRectEmpty()) {
        return true;
    }
    for (const KV::CRect& r : rects) {
        if (r.left <= cell.left && r.top <= cell.top && cell.right <= r.right && cell.bottom <= r.bottom) {
            return true;
        }
    }
    return false;
}

// Positions refer to the text just before this edit. An insertion leaves "to" at 0, which is never
// above "from".
struct CEdit {
    int from;
    int to;              // deletes [from, to) when above from
    std::u16string text; // else inserts this before from
};

// Applies the edit and checks that every character that moved is repainted
// at its old and its new place.
void applyAndCheckRepaint(CWrappedText& t, const CEdit& edit)
{
    std::vector<KV::CRect> before;
    for (int i = 0; i < t.GetCellCount(); ++i) {
        before.push_back(t.GetCellRect(i));
    }
    // Larger than any layout here, including lines that vertical alignment puts above 0, so no
    // rectangle is left out for lying outside the update area.
    const KV::CRect everything(-1000, -1000, 1000, 1000);
    KV::CArray<KV::CRect> rects;
    int inserted = 0;
    if (edit.to > edit.from) {
        t.DeleteText(everything, edit.from, edit.to, rects);
    } else {
        // The returned count is used, not the length of the text, since normalising can change how
        // many characters go in.
        inserted = t.InsertText(everything, edit.from, u(edit.text), rects);
    }
    const int removed = edit.to > edit.from ? edit.to - edit.from : 0;
    for (int old = 0; old < static_cast<int>(before.size()); ++old) {
        if (old >= edit.from && old < edit.from + removed) {
            EXPECT_TRUE(covered(before[static_cast<std::size_t>(old)], rects)) << "deleted cell " << old;
            continue;
        }
        // Cells before the edit keep their index and later ones shift. After deleting 12 to 20,
        // old cell 25 is 17; after inserting ten characters at 50, old cell 50 is 60. The closing
        // cell is mapped in the same way.
        const int now = old < edit.from ? old : old + inserted - removed;
        const KV::CRect place = t.GetCellRect(now);
        // Cells that stayed in place may be repainted or not; only a missing repaint is an error
        // here.
        if (!(place == before[static_cast<std::size_t>(old)])) {
            EXPECT_TRUE(covered(before[static_cast<std::size_t>(old)], rects)) << "old place of cell " << now;
            EXPECT_TRUE(covered(place, rects)) << "new place of cell " << now;
        }
    }
    for (int now = edit.from; now < edit.from + inserted; ++now) {
        EXPECT_TRUE(covered(t.GetCellRect(now), rects)) << "inserted cell " << now;
    }
}

TEST(WrappedText, EditsLayOutAsAFullLayoutWouldAndRepaintWhatMoved)
{
    const std::u16string text =
        u"the quick brown fox jumps over the lazy dog\rpack my box with five dozen liquor jugs and sphinx of "
        u"black quartz judge my vow";
    // The edits build on each other, so each position counts in the text the previous edits left.
    // They cover both ends, the middle, a new paragraph break and removed words.
    const CEdit edits[] = {
        {0, 0, u"x"},
        {10, 0, u"y"},
        {4, 5, u""},
        {30, 0, u" "},
        {50, 0, u"wide words"},
        {12, 20, u""},
        {40, 0, u"\r"},
        {5, 0, u"q"},
        {60, 64, u""},
        {0, 3, u""},
        {70, 0, u"zz zz"},
        {25, 0, u"m"},
        {25, 26, u""},
    };
    for (std::int16_t horizontal : {HA_Left, HA_Right, HA_Justified, HA_Centered}) {
        for (std::int16_t vertical : {VA_Top, VA_Bottom, VA_Centered}) {
            SCOPED_TRACE("alignments " + std::to_string(horizontal) + " " + std::to_string(vertical));
            const CTestFormat format(horizontal, vertical);
            auto edited = laidOut(text, {120, 300}, format, irregularWidths());
            for (const CEdit& edit : edits) {
                SCOPED_TRACE("edit at " + std::to_string(edit.from));
                applyAndCheckRepaint(*edited, edit);
                // The reference is laid out from scratch after every edit, so an error shows at
                // the edit that caused it and not only at the end.
                auto full = laidOut(wrappedStr(edited->GetText()), {120, 300}, format, irregularWidths());
                expectSameLayout(*edited, *full);
            }
        }
    }
}

// Narrow boxes measured with the real fonts: combining marks without a base,
// symbols and ideographs the face lacks, mixed scripts. Every line takes at
// least one character, lines follow each other over all cells, and typing
// the text into an empty box ends as the full layout does.
TEST(WrappedText, NarrowBoxesGiveEveryLineACharacterAndEnd)
{
    const std::vector<std::u16string> texts = {
        u"\u0303\u2323\u486F",
        u"a\u0303 \u0301\u0302 b\u20DD\u2323",
        u"x \u05E9\u05DC\u05D5\u05DD ab\u0645\u0631\u062D\u0628\u0627 12",
        u"\u0915\u094D\u0937 \u4E2D\u6587 \u2323\u2324 \u0E01\u0E34 \u00AD\u00AD",
        u"  \u0303   \u200D\u200Dz\u0303\u0303",
    };
    for (std::int16_t horizontal : {HA_Justified, HA_Left}) {
        const CTestFormat format(horizontal, VA_Top, true, u"Arial", 12);
        for (const std::u16string& text : texts) {
            for (int width = 1; width <= 30; ++width) {
                SCOPED_TRACE(testing::Message() << "alignment " << horizontal << ", width " << width << ", text "
                                                << u(text).ToUtf8());
                // No measurer is passed here, unlike in laidOut, so the engine measures with its
                // own.
                CWrappedText full(96);
                full.SetContent(u(text), {width, 400}, &format);
                full.Layout();
                int next = 0;
                for (int i = 0; i < full.GetLineCount(); ++i) {
                    const CWrappedTextLine& line = full.GetLine(i);
                    // Each line must start right after the previous one, and the check after the
                    // loop shows that no cells are left over. Together they prove that each cell
                    // is on exactly one line.
                    EXPECT_EQ(line.FirstCell, next);
                    EXPECT_LE(line.FirstCell, line.LastCell);
                    next = line.LastCell + 1;
                }
                EXPECT_EQ(next, full.GetCellCount());
                CWrappedText typed(96);
                typed.SetContent(KV::CUnicodeString(), {width, 400}, &format);
                typed.Layout();
                KV::CArray<KV::CRect> rects;
                for (int i = 0; i < static_cast<int>(text.size()); ++i) {
                    // One UTF-16 unit at a time goes in just before the closing cell, so marks
                    // arrive separately from their base. The texts hold no tabs, breaks or control
                    // characters, so unit i really goes to position i. The rectangles pile up
                    // unused.
                    typed.InsertText(KV::CRect(0, 0, width, 400), i, u(text.substr(static_cast<std::size_t>(i), 1)), rects);
                }
                expectSameLayout(typed, full);
            }
        }
    }
}

// Widths under which a cell can land on its old span by chance.
std::map<char16_t, int> unevenWidths()
{
    // Gives a = 6, b = 8, c = 10, d = 2, e = 4 and f = 6.
    std::map<char16_t, int> widths{{u' ', 4}, {u'\r', 0}};
    for (char16_t c = u'a'; c <= u'f'; ++c) {
        widths[c] = 2 + (c % 5) * 2;
    }
    return widths;
}

TEST(WrappedText, ACellBackOnItsOldSpanByChanceDoesNotEndTheRelayout)
{
    // "ac" after the inserted "bcb  " lands where it stood after four spaces,
    // but its line now breaks elsewhere: the old lines behind it do not fit.
    const CTestFormat format;
    // Four spaces take 16 and "a" ends at 22; "c" would reach 32, over 27. Then "cda" takes 18,
    // and the next "c" would reach 28.
    auto t = laidOut(u"    acdac", {27, 100}, format, unevenWidths());
    ASSERT_EQ(lines(*t), "0-4@0 5-7@20 8-9@40");
    KV::CArray<KV::CRect> rects;
    // The update rectangle is empty: it limits only what is reported, and the layout must come out
    // complete all the same.
    t->InsertText(KV::CRect(), 2, u(u"bcb"), rects);
    expectSameLayout(*t, *laidOut(wrappedStr(t->GetText()), {27, 100}, format, unevenWidths()));
    EXPECT_EQ(lines(*t), "0-3@0 4-6@20 7-10@40 11-12@60");
}

TEST(WrappedText, AWordSplitOverLinesCanMoveUpWholeOnceItIsCut)
{
    // "bWcde" is too wide: it goes down and is split after "bW". A space before
    // "c" makes "bW" a word that fits on the first line, two lines above the edit.
    const CTestFormat format;
    const std::map<char16_t, int> widths{{u'a', 1}, {u' ', 1}, {u'W', 45}};
    // "bWcde" is 85 wide and "bW" 55, so "c" would reach 65 and opens a third line.
    auto t = laidOut(u"a bWcde", {60, 100}, format, widths);
    ASSERT_EQ(lines(*t), "0-1@0 2-3@20 4-7@40");
    KV::CArray<KV::CRect> rects;
    t->InsertText(KV::CRect(), 4, u(u" "), rects);
    EXPECT_EQ(lines(*t), "0-4@0 5-8@20");
    expectSameLayout(*t, *laidOut(wrappedStr(t->GetText()), {60, 100}, format, widths));
}

TEST(WrappedText, AFullLayoutReportsNothingAndAnEditReportsOnlyInsideTheUpdateRectangle)
{
    const CTestFormat format;
    auto t = laidOut(u"abc def ghi", {60, 100}, format);
    EXPECT_EQ(lines(*t), "0-3@0 4-7@20 8-11@40");
    KV::CArray<KV::CRect> rects;
    // "x" pushes "def" to the right on its line.
    EXPECT_EQ(t->InsertText(KV::CRect(0, 100, 10, 110), 4, u(u"x"), rects), 1);
    EXPECT_TRUE(rects.IsEmpty());
    t->InsertText(KV::CRect(0, 0, 100, 100), 5, u(u"y"), rects);
    // Old places of "def " on line 1, then the new places of "xyde" and "f " moved down.
    ASSERT_FALSE(rects.IsEmpty());
    EXPECT_EQ(lines(*t), "0-3@0 4-9@20 10-13@40");
    for (const KV::CRect& r : rects) {
        EXPECT_GE(r.top, 20) << "line 0 did not change";
    }
    // Filled beforehand to show that deleting the empty range 3 to 3 neither clears the caller's
    // array nor adds to it.
    KV::CArray<KV::CRect> untouched;
    untouched.Add(KV::CRect(1, 2, 3, 4));
    t->DeleteText(KV::CRect(0, 0, 100, 100), 3, 3, untouched);
    EXPECT_EQ(untouched.Size(), 1);
    // An end past the text throws and is not cut back to the last cell.
    EXPECT_THROW(t->DeleteText(KV::CRect(0, 0, 100, 100), 3, 99, untouched), KV::CInternalException);
}

TEST(WrappedText, InsertedTextIsNormalisedAndCounted)
{
    SetTabWidthSource([] { return 2; });
    const CTestFormat format;
    auto t = laidOut(u"ab", {100, 100}, format);
    KV::CArray<KV::CRect> rects;
    // The tab becomes two spaces and CR LF one '\r', so three characters go in.
    EXPECT_EQ(t->InsertText(KV::CRect(), 1, u(u"\t\r\n"), rects), 3);
    EXPECT_EQ(wrappedStr(t->GetText()), u"a  \rb");
    const CTestFormat single(HA_Left, VA_Top, false);
    auto s = laidOut(u"ab", {100, 100}, single);
    // The cut at the break applies to the inserted text only: "z" is dropped, while the "b"
    // already behind the insertion point stays.
    EXPECT_EQ(s->InsertText(KV::CRect(), 1, u(u"xy\rz"), rects), 2);
    EXPECT_EQ(wrappedStr(s->GetText()), u"axyb");
    SetTabWidthSource(nullptr);
}

} // namespace
