// Tests of the laid-out text: which paragraphs are laid out, the lazy
// invalidation by changes of the text, the occupied region, vertical
// alignment in regions of one and of several rectangles (also 2147483647
// units high, as exports lay out), hit testing, caret and word stops, and the
// row lookups. Liberation Sans stands for "Arial" at 96 dots per inch: a row
// of 12-point text is 18 units high.
#include "LayoutTestTools.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace layouttest;

namespace {

class FormedTextTest : public testing::Test {
protected:
    KV::CPtr<CFormedText> Layout(const KV::CPtr<CFormatedText>& text, const CRegion& region)
    {
        KV::CPtr<CFormedText> layout(new CFormedText(screen.dc, text.Ptr()));
        layout->SetRegion(region);
        return layout;
    }

    KV::CPtr<CFormedText> Layout(const KV::CPtr<CFormatedText>& text, int width, int height = 1000)
    {
        return Layout(text, RegionFromRect(KV::CRect(0, 0, width, height)));
    }

    CScreenContext screen;
};

CRegion TwoRects(const KV::CRect& upper, const KV::CRect& lower)
{
    CRegion region;
    UniteRegionWithRect(upper, region, region);
    UniteRegionWithRect(lower, region, region);
    return region;
}

// ----- Paragraphs, invalidation, occupied region -------------------------------

TEST_F(FormedTextTest, OnlyAMultilineTextLaysOutEveryParagraph)
{
    KV::CPtr<CFormatedText> text = ArialText(u"one\rtwo\rthree", 12, false);
    KV::CPtr<CFormedText> layout = Layout(text, 500);
    ASSERT_EQ(layout->GetParagraphs().Size(), 1);
    EXPECT_EQ(layout->GetParagraphs()[0]->GetParagraph(), text->GetParagraphs()[0].Ptr());

    // Another vertical alignment keeps the laid-out paragraph.
    const KV::CPtr<CFormedPargraph> first = layout->GetParagraphs()[0];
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
    EXPECT_EQ(layout->GetParagraphs()[2]->GetTop(), 36);
}

TEST_F(FormedTextTest, ChangesOfTheTextAndTheRegionInvalidateTheLayout)
{
    KV::CPtr<CFormatedText> text = ArialText(u"Hello world");
    KV::CPtr<CFormedText> layout = Layout(text, 500);
    EXPECT_FALSE(layout->IsFormed());
    EXPECT_EQ(RowTexts(*layout->GetParagraphs()[0]), std::vector<std::string>{"Hello world"});

    layout->SetRegion(RegionFromRect(KV::CRect(0, 0, 60, 1000)));
    EXPECT_FALSE(layout->IsFormed());
    EXPECT_EQ(RowTexts(*layout->GetParagraphs()[0]), (std::vector<std::string>{"Hello ", "world"}));

    // An edit replaces the laid-out paragraphs.
    const KV::CPtr<CFormedPargraph> old = layout->GetParagraphs()[0];
    text->GetParagraphs()[0]->GetChars()[0]->SetCode(u'J');
    EXPECT_FALSE(layout->IsFormed());
    EXPECT_NE(layout->GetParagraphs()[0].Ptr(), old.Ptr());
    EXPECT_EQ(RowTexts(*layout->GetParagraphs()[0]), (std::vector<std::string>{"Jello ", "world"}));
    EXPECT_EQ(old->GetOwner(), nullptr);

    // Another text, listened to instead of the old one.
    KV::CPtr<CFormatedText> other = ArialText(u"a\rb");
    layout->SetText(other.Ptr());
    EXPECT_EQ(layout->GetParagraphs().Size(), 2);
    text->GetParagraphs()[0]->GetChars()[0]->SetCode(u'K');
    EXPECT_TRUE(layout->IsFormed());
}

TEST_F(FormedTextTest, TheOccupiedRegionIsTheUnionOfTheRows)
{
    KV::CPtr<CFormatedText> text = ArialText(u"Hello world\r");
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
    EXPECT_EQ(GetRegionBoundingRect(occupied), KV::CRect(0, 0, 60, 54));
}

TEST_F(FormedTextTest, AnEmptyTextFormsToNothing)
{
    KV::CPtr<CFormatedText> text = ArialText(u"");
    text->SetParagraphs(CFormatedParagraphs());
    KV::CPtr<CFormedText> layout = Layout(text, 100);
    EXPECT_TRUE(layout->GetParagraphs().IsEmpty());
    CRegion occupied;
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
    const int height = 3 * 18;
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
    EXPECT_EQ(RowTexts(paragraph), std::vector<std::string>{"one two three four"});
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
    const int middle = row->GetX() + e->GetX() + e->GetWidth() / 2;
    struct CCase {
        int x;
        int position;
    };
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
    const int end = 13;
    struct CCase {
        int position;
        bool words;
        int next;
        int previous;
    };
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
    EXPECT_EQ(paragraph.FindRowByChar(0), first);
    EXPECT_EQ(paragraph.FindRowByChar(5), first);
    EXPECT_EQ(paragraph.FindRowByChar(6), second);
    EXPECT_EQ(paragraph.FindRowByChar(11), second); // the paragraph end
    EXPECT_EQ(paragraph.FindRowByY(-5), first);
    EXPECT_EQ(paragraph.FindRowByY(17), first);
    EXPECT_EQ(paragraph.FindRowByY(18), second);
    EXPECT_EQ(paragraph.FindRowByY(500), second);

    paragraph.Shift(7);
    EXPECT_EQ(paragraph.GetTop(), 7);
    EXPECT_EQ(first->GetY(), 7);
    EXPECT_EQ(second->GetY(), 25);
    EXPECT_EQ(paragraph.FindRowByY(24), first);
}

} // namespace
