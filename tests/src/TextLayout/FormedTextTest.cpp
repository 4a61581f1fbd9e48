// Tests of the laid-out text: which paragraphs are laid out, the lazy
// invalidation by changes of the text, the occupied region, vertical
// alignment in regions of one and of several rectangles (also 2147483647
// units high, as exports lay out), hit testing, caret and word stops, and the
// row lookups, and forming again after edits, only where an edit reaches and
// always as a fresh layout would. Liberation Sans stands for "Arial" at 96 dots per inch: a row
// of 12-point text is 18 units high.
#include "LayoutTestTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace layouttest;

namespace {

// These tests build small texts, lay them out in chosen regions and compare rows, positions and
// stops with numbers worked out by hand. Setting up a layout only attaches the text and the
// region; rows are formed when a test asks for the paragraphs or the occupied region, or calls
// EnsureFormed. That is why IsFormed is checked before such a call. Later edits go to the text's
// own objects, and the same layout is then asked again. The last tests compare that long-lived
// layout with a fresh one, driven by a seeded editor, and use object identity and generation
// numbers to tell kept paragraphs from formed ones.
class FormedTextTest : public testing::Test {
protected:
    // Returns the layout not yet formed; tests that expect IsFormed to be false straight
    // afterwards rely on this.
    KV::CPtr<CFormedText> Layout(const KV::CPtr<CFormatedText>& text, const CRegion& region)
    {
        KV::CPtr<CFormedText> layout(new CFormedText(screen.dc, text.Ptr()));
        layout->SetRegion(region);
        return layout;
    }

    // The default height of 1000 is part of some expected values, such as a bottom-aligned row
    // starting at 1000 - 18 = 982.
    KV::CPtr<CFormedText> Layout(const KV::CPtr<CFormatedText>& text, int width, int height = 1000)
    {
        return Layout(text, RegionFromRect(KV::CRect(0, 0, width, height)));
    }

    // Every layout of a test gets this context's dc. As a fixture member it outlives the layouts,
    // which are locals of the test body.
    CScreenContext screen;
};

CRegion TwoRects(const KV::CRect& upper, const KV::CRect& lower)
{
    // The region is both source and destination of each union, so it must start empty: after the
    // first call it holds just the upper rectangle.
    CRegion region;
    UniteRegionWithRect(upper, region, region);
    UniteRegionWithRect(lower, region, region);
    return region;
}

// ----- Paragraphs, invalidation, occupied region -------------------------------

TEST_F(FormedTextTest, OnlyAMultilineTextLaysOutEveryParagraph)
{
    // The last argument makes the text single-row. The two \r characters still split it into three
    // paragraphs, which appear in the layout once SetMultiline(true) is called below.
    KV::CPtr<CFormatedText> text = ArialText(u"one\rtwo\rthree", 12, false);
    KV::CPtr<CFormedText> layout = Layout(text, 500);
    ASSERT_EQ(layout->GetParagraphs().Size(), 1);
    EXPECT_EQ(layout->GetParagraphs()[0]->GetParagraph(), text->GetParagraphs()[0].Ptr());

    // Another vertical alignment keeps the laid-out paragraph.
    const KV::CPtr<CFormedPargraph> first = layout->GetParagraphs()[0];
    // The pointer held in first keeps that object alive, so the address comparison below cannot
    // succeed by chance with a new object at a reused address.
    text->GetTextFormat()->SetVerticalAlignment(TVA_Bottom);
    EXPECT_FALSE(layout->IsFormed());
    EXPECT_EQ(layout->GetParagraphs()[0].Ptr(), first.Ptr());
    EXPECT_EQ(first->GetTop(), 1000 - 18);

    // Switching the text to several rows shows the other paragraphs.
    text->GetTextFormat()->SetVerticalAlignment(TVA_Top);
    text->GetTextFormat()->SetMultiline(true);
    EXPECT_FALSE(layout->IsFormed());
    ASSERT_EQ(layout->GetParagraphs().Size(), 3);
    EXPECT_TRUE(layout->IsFormed());
    // Two rows of 18 units lie above the third paragraph.
    EXPECT_EQ(layout->GetParagraphs()[2]->GetTop(), 36);
}

TEST_F(FormedTextTest, ChangesOfTheTextAndTheRegionInvalidateTheLayout)
{
    KV::CPtr<CFormatedText> text = ArialText(u"Hello world");
    KV::CPtr<CFormedText> layout = Layout(text, 500);
    EXPECT_FALSE(layout->IsFormed());
    EXPECT_EQ(RowTexts(*layout->GetParagraphs()[0]), std::vector<std::string>{"Hello world"});

    // At 60 units the text breaks after the space, and the space stays at the end of the first
    // row, hence "Hello " in the expected rows.
    layout->SetRegion(RegionFromRect(KV::CRect(0, 0, 60, 1000)));
    EXPECT_FALSE(layout->IsFormed());
    EXPECT_EQ(RowTexts(*layout->GetParagraphs()[0]), (std::vector<std::string>{"Hello ", "world"}));

    // An edit replaces the laid-out paragraphs.
    const KV::CPtr<CFormedPargraph> old = layout->GetParagraphs()[0];
    // The edit goes through a single character object, not through the layout, so the layout must
    // learn of it from the text.
    text->GetParagraphs()[0]->GetChars()[0]->SetCode(u'J');
    EXPECT_FALSE(layout->IsFormed());
    EXPECT_NE(layout->GetParagraphs()[0].Ptr(), old.Ptr());
    EXPECT_EQ(RowTexts(*layout->GetParagraphs()[0]), (std::vector<std::string>{"Jello ", "world"}));
    // The replaced paragraph is still referenced here, but it no longer points back to the layout.
    EXPECT_EQ(old->GetOwner(), nullptr);

    // Another text, listened to instead of the old one.
    KV::CPtr<CFormatedText> other = ArialText(u"a\rb");
    layout->SetText(other.Ptr());
    // This call also forms the layout for the new text. Without it the IsFormed check below would
    // fail whichever text the layout listened to.
    EXPECT_EQ(layout->GetParagraphs().Size(), 2);
    text->GetParagraphs()[0]->GetChars()[0]->SetCode(u'K');
    EXPECT_TRUE(layout->IsFormed());
}

TEST_F(FormedTextTest, TheOccupiedRegionIsTheUnionOfTheRows)
{
    KV::CPtr<CFormatedText> text = ArialText(u"Hello world\r");
    // Only the first paragraph is aligned right; the empty one made by the trailing \r keeps the
    // left edge. Together they stretch the bounding rectangle from 0 to 60.
    text->GetParagraphs()[0]->GetParagraphFormat()->SetAlignment(PA_Right);
    KV::CPtr<CFormedText> layout = Layout(text, 60);
    CRegion occupied;
    layout->GetOccupiedRegion(occupied);
    const std::vector<const CFormatRow*> rows = Rows(*layout->GetParagraphs()[0]);
    ASSERT_EQ(rows.size(), 2U);
    CRegion expected;
    for (const CFormatRow* row : rows) {
        UniteRegionWithRect(KV::CRect(row->GetX(), row->GetY(), row->GetX() + row->GetWidth(), row->GetY() + row->GetHeight()),
            expected, expected);
    }
    // The empty paragraph's row is 2 units wide at the left.
    UniteRegionWithRect(KV::CRect(0, 36, 2, 54), expected, expected);
    EXPECT_TRUE(AreRegionsEqual(occupied, expected));
    // Two rows of "Hello world" and one of the empty paragraph give 3 * 18 = 54 units of height.
    EXPECT_EQ(GetRegionBoundingRect(occupied), KV::CRect(0, 0, 60, 54));
}

TEST_F(FormedTextTest, AnEmptyTextFormsToNothing)
{
    KV::CPtr<CFormatedText> text = ArialText(u"");
    // A text made from an empty string still has one empty paragraph with a row of its own, so the
    // paragraphs have to be taken away explicitly.
    text->SetParagraphs(CFormatedParagraphs());
    KV::CPtr<CFormedText> layout = Layout(text, 100);
    EXPECT_TRUE(layout->GetParagraphs().IsEmpty());
    CRegion occupied;
    // Filled beforehand to show that GetOccupiedRegion replaces what the region held instead of
    // adding to it.
    occupied.Add(KV::CRect(0, 0, 5, 5));
    layout->GetOccupiedRegion(occupied);
    EXPECT_TRUE(occupied.IsEmpty());
}

// ----- Vertical alignment ----------------------------------------------------------

struct CVerticalCase {
    const char* name;
    int alignment;
    int regionHeight;
    int top; // of the one row of 18 units
};

TEST_F(FormedTextTest, ASingleRectangleShiftsTheTextByTheFreeSpace)
{
    // The free space is the region height less 18, and may be negative. Height 101 leaves 83,
    // whose half of 41.5 becomes 42; height 10 leaves -8, so centring starts at -4 and bottom
    // alignment at -8, above the region.
    const std::vector<CVerticalCase> cases = {
        {"top", TVA_Top, 100, 0},
        {"center, even free space", TVA_Center, 100, 41},
        {"center, odd free space rounds up", TVA_Center, 101, 42},
        {"center of an overflowing text moves it up", TVA_Center, 10, -4},
        {"bottom", TVA_Bottom, 100, 82},
        {"bottom of an overflowing text moves it up", TVA_Bottom, 10, -8},
    };
    for (const CVerticalCase& c : cases) {
        SCOPED_TRACE(c.name);
        KV::CPtr<CFormatedText> text = ArialText(u"Hello");
        text->GetTextFormat()->SetVerticalAlignment(c.alignment);
        KV::CPtr<CFormedText> layout = Layout(text, 200, c.regionHeight);
        const CFormedPargraph& paragraph = *layout->GetParagraphs()[0];
        EXPECT_EQ(paragraph.GetTop(), c.top);
        EXPECT_EQ(paragraph.GetRows().GetFirst()->GetY(), c.top);
        EXPECT_EQ(paragraph.GetBottom(), c.top + 18);
    }
}

TEST_F(FormedTextTest, SeveralRectanglesFindTheFirstStartThatLeavesAtMostTwoUnits)
{
    // Two rectangles of about one width (equal widths would merge into one
    // rectangle): the text's height does not depend on its
    // start, so the start that a unit-by-unit search would reach is known.
    struct CCase {
        const char* name;
        int alignment;
        int bottom;
        int top;
    };
    // Three paragraphs of one row each; neither rectangle is narrow enough to break them.
    const int height = 3 * 18;
    // Bottom alignment in 300 units starts at 300 - 2 - 54 = 244, so the text ends at 298. Centred
    // it starts at 122, with 122 units above and 124 below; a start at 121 would leave 121 and
    // 125, a difference of 4. The INT_MAX cases subtract before they add, because INT_MAX + 1
    // would overflow. A region of 56 units already leaves only two, so the text stays at 0.
    const std::vector<CCase> cases = {
        {"bottom", TVA_Bottom, 300, 300 - 2 - height},
        {"center", TVA_Center, 300, (300 - height - 2 + 1) / 2},
        {"center, odd", TVA_Center, 301, (301 - height - 2 + 1) / 2},
        {"bottom of an export region", TVA_Bottom, INT_MAX, INT_MAX - 2 - height},
        {"center of an export region", TVA_Center, INT_MAX, (INT_MAX - height - 2) / 2 + 1},
        {"nothing to do", TVA_Bottom, height + 2, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        KV::CPtr<CFormatedText> text = ArialText(u"one\rtwo\rthree");
        text->GetTextFormat()->SetVerticalAlignment(c.alignment);
        // The widths differ by one unit to keep two rectangles in the region, and their shared
        // edge at 20 leaves no gap between them.
        KV::CPtr<CFormedText> layout = Layout(text, TwoRects(KV::CRect(0, 0, 100, 20), KV::CRect(0, 20, 101, c.bottom)));
        const CFormedPargraphs& paragraphs = layout->GetParagraphs();
        EXPECT_EQ(paragraphs[0]->GetTop(), c.top);
        EXPECT_EQ(paragraphs[2]->GetBottom(), c.top + height);
    }
}

TEST_F(FormedTextTest, SeveralRectanglesFormTheRowsAgainAtTheirNewHeights)
{
    // A narrow upper and a wide lower rectangle: pushed down, the text breaks
    // at the lower rectangle's width.
    KV::CPtr<CFormatedText> text = ArialText(u"one two three four");
    text->GetTextFormat()->SetVerticalAlignment(TVA_Bottom);
    const CRegion region = TwoRects(KV::CRect(0, 0, 40, 100), KV::CRect(0, 100, 400, 200));
    KV::CPtr<CFormedText> layout = Layout(text, region);
    const CFormedPargraph& paragraph = *layout->GetParagraphs()[0];
    // In the upper rectangle, 40 units wide, this text would need several rows. One row shows that
    // it was broken again at the lower width instead of merely being moved.
    EXPECT_EQ(RowTexts(paragraph), std::vector<std::string>{"one two three four"});
    // One row of 18 units ending two units above the region's bottom at 200 runs from 180 to 198.
    EXPECT_EQ(paragraph.GetBottom(), 198);
    EXPECT_EQ(paragraph.GetRows().GetFirst()->GetY(), 180);
}

// ----- Hit testing, stops, lookups ---------------------------------------------------

TEST_F(FormedTextTest, AClickOnAClustersRightHalfPutsTheCaretAfterIt)
{
    KV::CPtr<CFormatedText> text = ArialText(u"Hello");
    text->GetParagraphs()[0]->GetParagraphFormat()->SetLeftIndentation(750); // 10 units
    KV::CPtr<CFormedText> layout = Layout(text, 500);
    const CFormatRow* row = layout->GetParagraphs()[0]->GetRows().GetFirst();
    const CFormatCluster* e = row->FindCluster(1);
    ASSERT_NE(e, nullptr);
    // A cluster's x is relative to its row while HitTest takes the x of the region, so the row's x
    // is added.
    const int middle = row->GetX() + e->GetX() + e->GetWidth() / 2;
    struct CCase {
        int x;
        int position;
    };
    // The middle itself counts as the right half: it gives 2, one unit to the left gives 1. An x
    // of 0 lies in the indentation, before the row, and gives the first position. The right half
    // of the last cluster and everything beyond it give -1.
    for (const CCase& c : {CCase{middle, 2}, CCase{middle - 1, 1}, CCase{row->GetX() + e->GetX(), 1}, CCase{0, 0},
             CCase{row->GetX() + row->GetWidth() - 2, -1}, CCase{10000, -1}}) {
        EXPECT_EQ(row->HitTest(c.x), c.position) << c.x;
    }

    // A row without runs answers -1.
    KV::CPtr<CFormedText> empty = Layout(ArialText(u""), 500);
    EXPECT_EQ(empty->GetParagraphs()[0]->GetRows().GetFirst()->HitTest(0), -1);
}

TEST_F(FormedTextTest, StopsLieAtClusterStartsAndAtTheParagraphEnd)
{
    // "e" and the combining acute accent form one cluster.
    KV::CPtr<CFormatedText> text = ArialText(u"caf\u0065\u0301 au lait");
    KV::CPtr<CFormedText> layout = Layout(text, 500);
    CFormedPargraph& paragraph = *layout->GetParagraphs()[0];
    // Characters 3 and 4 are the accented cluster, the spaces are at 5 and 8, and 13 is the
    // position after the last of the 13 characters. Words therefore start at 0, 6 and 9.
    const int end = 13;
    struct CCase {
        int position;
        bool words;
        int next;
        int previous;
    };
    // An answer of -1 means there is no further stop in that direction. Position 4 is never an
    // answer, as it lies inside the accented cluster.
    const std::vector<CCase> cases = {
        {0, false, 1, -1},
        {3, false, 5, 2},   // across the accented cluster
        {5, false, 6, 3},
        {12, false, end, 11},
        {end, false, -1, 12},
        {0, true, 6, -1},
        {7, true, 9, 6},
        {9, true, end, 6},
        {end, true, -1, 9},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(paragraph.GetNextStop(c.position, c.words), c.next);
        EXPECT_EQ(paragraph.GetPreviousStop(c.position, c.words), c.previous);
    }
    int start = -1;
    int stop = -1;
    paragraph.GetWordRange(2, start, stop);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(stop, 6);
    paragraph.GetWordRange(6, start, stop);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(stop, 9);
    paragraph.GetWordRange(11, start, stop);
    EXPECT_EQ(start, 9);
    EXPECT_EQ(stop, end);
    // Positions from 0 to the paragraph end are accepted, the end included. The -1 that a stop
    // method answers must therefore not be passed back in as a position.
    EXPECT_THROW(paragraph.GetNextStop(end + 1, false), KV::CInternalException);
    EXPECT_THROW(paragraph.GetPreviousStop(-1, true), KV::CInternalException);
}

TEST_F(FormedTextTest, RowsAreFoundByCharacterAndByHeight)
{
    KV::CPtr<CFormatedText> text = ArialText(u"Hello world");
    KV::CPtr<CFormedText> layout = Layout(text, 60);
    CFormedPargraph& paragraph = *layout->GetParagraphs()[0];
    CFormatRow* first = paragraph.GetRows().GetFirst();
    CFormatRow* second = first->GetNext();
    ASSERT_NE(second, nullptr);
    // "Hello " holds characters 0 to 5 and "world" 6 to 10, so 11 is the paragraph end and belongs
    // to the last row.
    EXPECT_EQ(paragraph.FindRowByChar(0), first);
    EXPECT_EQ(paragraph.FindRowByChar(5), first);
    EXPECT_EQ(paragraph.FindRowByChar(6), second);
    EXPECT_EQ(paragraph.FindRowByChar(11), second); // the paragraph end
    // Heights above the first row or below the last one give the nearest row. A row's lower edge
    // is exclusive: with rows at 0 and 18, height 17 is in the first and 18 in the second.
    EXPECT_EQ(paragraph.FindRowByY(-5), first);
    EXPECT_EQ(paragraph.FindRowByY(17), first);
    EXPECT_EQ(paragraph.FindRowByY(18), second);
    EXPECT_EQ(paragraph.FindRowByY(500), second);

    // Shift moves the rows along with the paragraph, so the first one now covers 7 to 24 and
    // lookups by height follow.
    paragraph.Shift(7);
    EXPECT_EQ(paragraph.GetTop(), 7);
    EXPECT_EQ(first->GetY(), 7);
    EXPECT_EQ(second->GetY(), 25);
    EXPECT_EQ(paragraph.FindRowByY(24), first);
}

} // namespace

// ----- Forming again after edits ------------------------------------------------

namespace {

// Random edits of a formatted text, reproducible from a seed: characters
// typed and deleted, paragraphs split and joined, added empty and removed,
// character formats on ranges, paragraph formats, whole-text formats.
class CRandomEditor {
public:
    // The editor keeps a reference to the text, which must outlive it.
    CRandomEditor(CFormatedText& text, unsigned seed) : text(text), random(seed) {}

    // One edit; answers what it did.
    std::string Edit()
    {
        // The limits are cumulative percentages: typing gets 30, deleting 15, splitting 10,
        // joining 8, formatting characters 15, formatting a paragraph 12, adding or removing a
        // paragraph 5, and the whole text the last 5.
        const int kind = Pick(100);
        if (kind < 30) {
            return Type();
        }
        if (kind < 45) {
            return Delete();
        }
        if (kind < 55) {
            return Split();
        }
        if (kind < 63) {
            return Join();
        }
        if (kind < 78) {
            return FormatChars();
        }
        if (kind < 90) {
            return FormatParagraph();
        }
        if (kind < 95) {
            return AddOrRemoveParagraph();
        }
        return FormatText();
    }

private:
    // Answers 0 to count - 1. The count must be at least 1, since a remainder by zero is
    // undefined; callers therefore return early for empty paragraphs.
    int Pick(int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); }
    // Relies on the text having at least one paragraph, which Join and AddOrRemoveParagraph
    // preserve.
    int ParagraphIndex() { return Pick(text.GetParagraphs().Size()); }
    CFormatedParagraph& Paragraph(int index) { return *text.GetParagraphs()[index]; }

    // Split and Join insert copies, so the source paragraph keeps its own character objects until
    // they are deleted from it.
    static KV::CPtr<CFormatedChar> CopyOf(const CFormatedChar& source)
    {
        KV::CPtr<CFormatedChar> copy(new CFormatedChar());
        CopyFormatedChar(&source, copy.Ptr());
        return copy;
    }

    std::string Type()
    {
        // Beside Latin letters, digits and punctuation there are a soft hyphen, Hebrew and Arabic
        // letters and a combining accent, so edits also change line breaks, writing direction and
        // clusters. Repeated spaces make a space more likely.
        static const char16_t alphabet[] = u"abcdefghij klmnop qrstuvw xyz  ABC 0123 ,.-\u00AD\u05D0\u05D1\u05D2 \u0627\u0644\u0633 \u0301";
        const int p = ParagraphIndex();
        CFormatedParagraph& paragraph = Paragraph(p);
        // The extra position lets a character be typed after the last one.
        const int at = Pick(paragraph.GetChars().Size() + 1);
        // std::size counts the terminating null of the literal; the - 1 keeps it from being typed.
        const char16_t code = alphabet[Pick(static_cast<int>(std::size(alphabet)) - 1)];
        KV::CPtr<CFormatedChar> character(new CFormatedChar(code));
        if (!paragraph.GetChars().IsEmpty()) {
            // Typing at the end takes the format of the last character: at position 5 of 5
            // characters the neighbour is 4. An empty paragraph has no neighbour and falls back to
            // the text's format.
            const int neighbour = std::min(at, paragraph.GetChars().Size() - 1);
            character->SetCharFormat(paragraph.GetChars()[neighbour]->GetCharFormat());
        } else {
            character->SetCharFormat(text.GetCharFormat());
        }
        paragraph.InsertChar(character.Ptr(), at);
        return "type " + std::to_string(p) + ":" + std::to_string(at);
    }

    std::string Delete()
    {
        const int p = ParagraphIndex();
        CFormatedParagraph& paragraph = Paragraph(p);
        const int length = paragraph.GetChars().Size();
        if (length == 0) {
            return "delete nothing";
        }
        const int start = Pick(length);
        // Deletes one to four characters, cut off at the paragraph end: from position 3 of 5, a
        // draw of four deletes two.
        const int count = std::min(length - start, 1 + Pick(4));
        paragraph.DeleteChars(start, count);
        return "delete " + std::to_string(p) + ":" + std::to_string(start) + "+" + std::to_string(count);
    }

    std::string Split()
    {
        const int p = ParagraphIndex();
        CFormatedParagraph& paragraph = Paragraph(p);
        const int length = paragraph.GetChars().Size();
        // Both ends are possible: 0 moves everything and leaves this paragraph empty, while length
        // makes the new paragraph empty.
        const int at = Pick(length + 1);
        KV::CPtr<CFormatedParagraph> rest(new CFormatedParagraph());
        rest->SetParagraphFormat(paragraph.GetParagraphFormat());
        CFormatedChars moved;
        // The tail must be copied before DeleteChars below removes it. For a split at the end this
        // loop adds nothing and the deletion has a count of 0.
        for (int i = at; i < length; ++i) {
            moved.Add(CopyOf(*paragraph.GetChars()[i]));
        }
        rest->AppendChars(moved);
        paragraph.DeleteChars(at, length - at);
        text.InsertParagraph(rest.Ptr(), p + 1);
        return "split " + std::to_string(p) + ":" + std::to_string(at);
    }

    std::string Join()
    {
        const int p = ParagraphIndex();
        // The last paragraph has no follower to join.
        if (p + 1 >= text.GetParagraphs().Size()) {
            return "join nothing";
        }
        CFormatedChars moved;
        for (const KV::CPtr<CFormatedChar>& character : Paragraph(p + 1).GetChars()) {
            moved.Add(CopyOf(*character));
        }
        // Appended before the next paragraph is deleted. The joined paragraph keeps its own
        // paragraph format, and that of the deleted one is lost.
        Paragraph(p).AppendChars(moved);
        text.DeleteParagraphs(p + 1, 1);
        return "join " + std::to_string(p);
    }

    std::string FormatChars()
    {
        const int p = ParagraphIndex();
        const int length = Paragraph(p).GetChars().Size();
        if (length == 0) {
            return "format nothing";
        }
        const int start = Pick(length);
        // The end is exclusive and the range never empty: with 5 characters and a start of 2 it
        // lies between 3 and 5.
        const int end = start + 1 + Pick(length - start);
        const int what = Pick(6);
        const int value = Pick(3);
        // The qualification is needed because this member function hides the free function of the
        // same name. Both draws are made before the call, so the lambda applies one fixed choice
        // and takes nothing from the random sequence.
        layouttest::FormatChars(text, p, start, end, [&](CCharFormatInfoImpl& format) {
            switch (what) {
            case 0:
                format.SetFontSize(value == 0 ? 8 : value == 1 ? 12 : 22);
                break;
            case 1:
                format.SetBold(value != 0);
                break;
            case 2:
                format.SetFontName(value == 0 ? u"DejaVu Sans" : u"Arial");
                break;
            case 3:
                format.SetRaising(value == 0 ? 0 : value == 1 ? 300 : -250);
                break;
            case 4:
                format.SetSpacing(value == 0 ? 0 : value == 1 ? 150 : -60);
                break;
            default:
                format.SetScale(value == 0 ? 100 : value == 1 ? 150 : 70);
                break;
            }
        });
        return "format " + std::to_string(p) + ":" + std::to_string(start) + ".." + std::to_string(end) + " " +
               std::to_string(what) + "=" + std::to_string(value);
    }

    std::string FormatParagraph()
    {
        const int p = ParagraphIndex();
        // Changes the paragraph's format object in place, whereas FormatText hands the text new
        // character and paragraph format objects; the layout has to notice both ways.
        CParagraphFormatInfoImpl& format = *Paragraph(p).GetParagraphFormat();
        const int what = Pick(5);
        const int value = Pick(4);
        switch (what) {
        case 0:
            format.SetAlignment(value == 0 ? PA_Left : value == 1 ? PA_Center : value == 2 ? PA_Right : PA_Justified);
            break;
        case 1:
            format.SetLeftIndentation(value * 700);
            break;
        case 2:
            // The values 0 to 2 give 0, 600 and 1200; the value 3 tries a negative spacing.
            format.SetBeforeSpacing(value == 3 ? -400 : value * 600);
            break;
        case 3:
            format.SetAfterSpacing(value * 450);
            break;
        default:
            format.SetLineSpacing(value == 0 ? 1.0 : value == 1 ? 1.5 : value == 2 ? 0.8 : 2.0);
            break;
        }
        return "paragraph format " + std::to_string(p) + " " + std::to_string(what) + "=" + std::to_string(value);
    }

    std::string AddOrRemoveParagraph()
    {
        const int p = ParagraphIndex();
        // A text with a single paragraph always gets another one instead of losing it, which keeps
        // ParagraphIndex valid.
        if (Pick(2) == 0 || text.GetParagraphs().Size() == 1) {
            text.InsertParagraph(KV::CPtr<CFormatedParagraph>(new CFormatedParagraph()).Ptr(), p);
            return "empty paragraph at " + std::to_string(p);
        }
        text.DeleteParagraphs(p, 1);
        return "remove paragraph " + std::to_string(p);
    }

    std::string FormatText()
    {
        const int what = Pick(4);
        if (what == 0) {
            KV::CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl());
            format->SetFontName(u"Arial");
            format->SetFontSize(10 + Pick(3) * 2);
            text.SetCharFormat(format.Ptr());
            return "whole-text character format";
        }
        if (what == 1) {
            KV::CPtr<CParagraphFormatInfoImpl> format(new CParagraphFormatInfoImpl());
            format->SetAlignment(Pick(2) == 0 ? PA_Left : PA_Right);
            text.SetParagraphFormat(format.Ptr());
            return "whole-text paragraph format";
        }
        const int alignment = Pick(3);
        text.GetTextFormat()->SetVerticalAlignment(alignment == 0 ? TVA_Top : alignment == 1 ? TVA_Center : TVA_Bottom);
        return "vertical alignment " + std::to_string(alignment);
    }

    CFormatedText& text;
    // The standard fixes this generator's output for a seed, and Pick takes a plain remainder
    // instead of a library distribution, whose results may differ between libraries. Adding,
    // removing or reordering a draw changes all later edits of a seed.
    std::mt19937 random;
};

} // namespace

// After each edit the layout formed again (only where the edit reached) is
// the layout a new one forms of the same text, in one rectangle (high, and
// low with a top, so that rows run past its edges), and in two.
TEST_F(FormedTextTest, AfterEveryEditTheLayoutEqualsAFreshOne)
{
    struct CCase {
        const char* name;
        CRegion region;
    };
    // The low rectangle is 230 units high, so a thirteenth row of 18 units would cross its bottom
    // edge. In the last region the width drops from 200 to 120 at height 120, so an edit above can
    // change the breaks of paragraphs it did not touch, merely by moving them across that edge.
    const CCase cases[] = {
        {"one tall rectangle", RegionFromRect(KV::CRect(0, 0, 180, 100000))},
        {"one low rectangle with a top", RegionFromRect(KV::CRect(5, 30, 150, 260))},
        {"two rectangles", TwoRects(KV::CRect(0, 0, 200, 120), KV::CRect(40, 120, 160, 100000))},
    };
    for (const CCase& c : cases) {
        for (unsigned seed = 1; seed <= 2; ++seed) {
            KV::CPtr<CFormatedText> text =
                ArialText(u"The quick brown fox\rjumps over the lazy dog, again and again.\r\rShort\rA last paragraph that "
                          u"takes some rows of its own here.");
            KV::CPtr<CFormedText> layout = Layout(text, c.region);
            // Formed before the first edit, so that the first comparison already tests forming
            // again and not a first layout.
            layout->EnsureFormed();
            CRandomEditor editor(*text, seed);
            std::string history;
            for (int step = 0; step < 90; ++step) {
                // The history is printed on failure, so the sequence of edits that led to a
                // difference can be read from the message.
                history += editor.Edit() + "; ";
                // Some edits come in pairs before the layout is asked for.
                if (step % 5 == 3) {
                    // Steps 3, 8, 13 and so on are not compared, so the following step checks two
                    // edits gathered in one invalidation. The last step, 89, is compared.
                    continue;
                }
                KV::CPtr<CFormedText> fresh = Layout(text, c.region);
                // An assertion, not an expectation: once the two layouts differ, later comparisons
                // in the run would only repeat the same difference.
                ASSERT_EQ(DumpLayout(*layout), DumpLayout(*fresh))
                    << c.name << ", seed " << seed << ", step " << step << ": " << history;
            }
        }
    }
}

// An edit forms the paragraph it changed; below it the paragraphs keep their
// rows, moved when the edited one grew; an empty paragraph after the edited
// one is formed again (it takes its row from the paragraph before).
TEST_F(FormedTextTest, AnEditFormsOnlyWhatItReaches)
{
    KV::CPtr<CFormatedText> text = ArialText(u"one\rtwo two two\r\rfour\rfive");
    KV::CPtr<CFormedText> layout = Layout(text, 200, 100000);
    // Copied pointers keep the old laid-out paragraphs alive after the layout drops them, so both
    // identity and owner can still be checked.
    std::vector<KV::CPtr<CFormedPargraph>> before(layout->GetParagraphs().begin(), layout->GetParagraphs().end());
    std::vector<unsigned long long> generations;
    for (const KV::CPtr<CFormedPargraph>& paragraph : before) {
        // The generation tells a paragraph formed again in the same object from one that was only
        // moved, which the address alone cannot show.
        generations.push_back(paragraph->GetGeneration());
    }
    const int emptyBottom = before[2]->GetBottom();
    const int lastRowY = before[4]->GetRows().GetFirst()->GetY();

    // A bigger size on "two" adds height: the paragraph is new, the empty one
    // after it formed again, the last two only moved.
    FormatChars(*text, 1, 0, 3, [](CCharFormatInfoImpl& format) { format.SetFontSize(30); });
    // A reference to the layout's own list, not a copy; it is read again at the end of the test
    // and then shows the list after the later edits.
    const CFormedPargraphs& after = layout->GetParagraphs();
    ASSERT_EQ(after.Size(), 5);
    EXPECT_EQ(after[0].Ptr(), before[0].Ptr());
    EXPECT_EQ(after[0]->GetGeneration(), generations[0]);
    EXPECT_NE(after[1].Ptr(), before[1].Ptr());
    EXPECT_EQ(before[1]->GetOwner(), nullptr);
    EXPECT_EQ(after[2].Ptr(), before[2].Ptr());
    EXPECT_NE(after[2]->GetGeneration(), generations[2]);
    // Measured at the empty paragraph's bottom, where the next one begins, so it includes any
    // change in the empty row's own height as well as the growth above it.
    const int grown = after[2]->GetBottom() - emptyBottom;
    EXPECT_GT(grown, 0);
    for (int i = 3; i < 5; ++i) {
        EXPECT_EQ(after[i].Ptr(), before[static_cast<std::size_t>(i)].Ptr());
        EXPECT_EQ(after[i]->GetGeneration(), generations[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(after[4]->GetRows().GetFirst()->GetY(), lastRowY + grown);

    // A paragraph inserted above numbers the rest anew and moves them.
    text->InsertParagraph(KV::CPtr<CFormatedParagraph>(new CFormatedParagraph(KV::CUnicodeString(u"zero"))).Ptr(), 0);
    ASSERT_EQ(layout->GetParagraphs().Size(), 6);
    EXPECT_EQ(layout->GetParagraphs()[5].Ptr(), before[4].Ptr());
    // The last paragraph had index 4 and gets 5, while its generation stays the same: numbering
    // and moving do not form the rows again.
    EXPECT_EQ(before[4]->GetIndex(), 5);
    EXPECT_EQ(before[4]->GetGeneration(), generations[4]);
    // Its characters have the default format, so the full layout is the judge.
    KV::CPtr<CFormedText> fresh = Layout(text, 200, 100000);
    EXPECT_EQ(DumpLayout(*layout), DumpLayout(*fresh));

    // A removed paragraph's laid-out paragraph lets go of the layout.
    text->DeleteParagraphs(1, 1);
    // Index 1 is "one" since "zero" went in before it, so the paragraph that loses its owner is
    // before[0]. This call brings the layout up to date before the owner is checked.
    ASSERT_EQ(layout->GetParagraphs().Size(), 5);
    EXPECT_EQ(after.Size(), 5);
    EXPECT_EQ(before[0]->GetOwner(), nullptr);
}
