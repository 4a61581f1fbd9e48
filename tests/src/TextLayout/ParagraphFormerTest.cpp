// Tests of the paragraph former: where rows break (two words, a word cut
// between clusters, a restart at an earlier soft break, spaces at the row's
// end, gaps in the region), where rows stand (alignment and indentations),
// row metrics (line spacing, raising, the heights of empty paragraphs),
// character spacing, right-to-left items, and texts the shaper calls invalid
// or that are too long to itemize at once. Liberation Sans stands for "Arial"
// on a context of 96 dots per inch, so the pixel figures are those of every
// machine.
#include "LayoutTestTools.h"

#include "TextLayout/ParagraphFormer.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <climits>

#include <string>
#include <utility>
#include <vector>

using namespace layouttest;

namespace {

// A laid-out text of one rectangle of the width (and a generous height).
struct CLayout {
    CLayout(HDC dc, const KV::CPtr<CFormatedText>& source, int width, int height = 1000)
        : text(source), layout(new CFormedText(dc, source.Ptr()))
    {
        layout->SetRegion(RegionFromRect(KV::CRect(0, 0, width, height)));
    }

    CFormedPargraph& Paragraph(int index = 0) { return *layout->GetParagraphs()[index]; }
    std::vector<std::string> Rows(int index = 0) { return RowTexts(Paragraph(index)); }

    KV::CPtr<CFormatedText> text;
    KV::CPtr<CFormedText> layout;
};

class ParagraphFormerTest : public testing::Test {
protected:
    CScreenContext screen;
    HDC dc = screen.dc;
};

// ----- Breaking ----------------------------------------------------------------

struct CBreakCase {
    const char* name;
    const char16_t* text;
    int width; // 0: computed by the test from the text's natural widths
    int boldFrom;
    int boldTo;
    std::vector<std::string> rows;
};

TEST_F(ParagraphFormerTest, RowsBreakAtSoftBreaksOrBetweenClustersOfAnOverlongWord)
{
    // Runs are joined by "|" within a row.
    const int helloWorld = NaturalWidth(dc, u"Hello world") + 2;
    const int hello = NaturalWidth(dc, u"Hello") + 2;
    const int abcd = NaturalWidth(dc, u"ab cd") + 2;
    const std::vector<CBreakCase> cases = {
        {"exactly wide enough", u"Hello world", helloWorld, 0, 0, {"Hello world"}},
        {"one unit too narrow", u"Hello world", helloWorld - 1, 0, 0, {"Hello ", "world"}},
        // The space does not fit either; it stays at the end of the first row.
        {"space overflows", u"Hello you", hello, 0, 0, {"Hello ", "you"}},
        // A trailing space of an item is placed even though it sticks out.
        {"trailing space of an item", u"Hello you", hello, 6, 9, {"Hello ", "you"}},
        {"overlong word", u"Supercalifragilistic", 60, 0, 0, {"Superc", "alifragili", "stic"}},
        {"first cluster alone", u"WWW", 5, 0, 0, {"W", "W", "W"}},
        // The bold digits start no soft break (a letter precedes them), so
        // the row is formed again and ends at the soft break of "cd".
        {"restart at an earlier soft break", u"ab cd12", abcd + 3, 5, 7, {"ab ", "cd|12"}},
        // A format change inside a word is a soft break when the row holds text.
        {"half bold word", u"Hello worLD", NaturalWidth(dc, u"Hello wor") + 4, 9, 11, {"Hello wor", "LD"}},
    };
    for (const CBreakCase& c : cases) {
        SCOPED_TRACE(c.name);
        KV::CPtr<CFormatedText> text = ArialText(c.text);
        if (c.boldTo > c.boldFrom) {
            FormatChars(*text, 0, c.boldFrom, c.boldTo, [](CCharFormatInfoImpl& f) { f.SetBold(true); });
        }
        CLayout layout(dc, text, c.width);
        EXPECT_EQ(layout.Rows(), c.rows);
        for (const CFormatRow* row : layouttest::Rows(layout.Paragraph())) {
            EXPECT_EQ(row->GetHeight(), 18);
        }
    }
}

TEST_F(ParagraphFormerTest, AWordCutAcrossRowsIsShapedAsJoinedAndHasNoWordStopAtTheCut)
{
    CLayout layout(dc, ArialText(u"Supercalifragilistic"), 60);
    const std::vector<const CFormatRow*> rows = layouttest::Rows(layout.Paragraph());
    ASSERT_EQ(rows.size(), 3U);
    const SCRIPT_ANALYSIS& first = rows[0]->GetRuns().GetFirst()->GetAnalysis();
    const SCRIPT_ANALYSIS& second = rows[1]->GetRuns().GetFirst()->GetAnalysis();
    const SCRIPT_ANALYSIS& third = rows[2]->GetRuns().GetFirst()->GetAnalysis();
    EXPECT_EQ(first.fLinkBefore, 0U);
    EXPECT_EQ(first.fLinkAfter, 1U);
    EXPECT_EQ(second.fLinkBefore, 1U);
    EXPECT_EQ(second.fLinkAfter, 1U);
    EXPECT_EQ(third.fLinkBefore, 1U);
    EXPECT_EQ(third.fLinkAfter, 0U);
    const CFormedPargraph& paragraph = layout.Paragraph();
    EXPECT_TRUE(paragraph.GetCharStops().Has(6));
    EXPECT_FALSE(paragraph.GetWordStops().Has(6));
    EXPECT_FALSE(paragraph.GetWordStops().Has(16));
    EXPECT_TRUE(paragraph.GetWordStops().Has(0));
    EXPECT_TRUE(paragraph.GetWordStops().Has(20));
    // Rows follow each other without gaps.
    EXPECT_EQ(rows[1]->GetY(), rows[0]->GetY() + rows[0]->GetHeight());
    EXPECT_EQ(paragraph.GetBottom(), rows[2]->GetY() + rows[2]->GetHeight());
}

TEST_F(ParagraphFormerTest, ADigitAfterALetterInAnItemOfItsOwnStartsNeitherABreakNorAWord)
{
    KV::CPtr<CFormatedText> text = ArialText(u"abc123 de");
    FormatChars(*text, 0, 3, 6, [](CCharFormatInfoImpl& f) { f.SetBold(true); });
    CLayout layout(dc, text, 500);
    EXPECT_EQ(layout.Rows(), std::vector<std::string>{"abc|123| de"});
    const KV::CDynamicBitSet& words = layout.Paragraph().GetWordStops();
    EXPECT_TRUE(words.Has(0));
    EXPECT_FALSE(words.Has(3));
    EXPECT_TRUE(words.Has(7));
    EXPECT_TRUE(layout.Paragraph().GetCharStops().Has(3));
}

TEST_F(ParagraphFormerTest, ATextThatIsNotMultilineIsOneRowOfItsFirstParagraph)
{
    CLayout layout(dc, ArialText(u"A long first paragraph of several words\rsecond", 12, false), 40);
    ASSERT_EQ(layout.layout->GetParagraphs().Size(), 1);
    EXPECT_EQ(layout.Rows(), std::vector<std::string>{"A long first paragraph of several words"});
}

TEST_F(ParagraphFormerTest, ARowAcrossAGapOfTheRegionTakesThePreviousRowsWidthAndKeepsXZero)
{
    KV::CPtr<CFormatedText> text = ArialText(u"one two three four five six seven eight");
    text->GetParagraphs()[0]->GetParagraphFormat()->SetAlignment(PA_Right);
    CFormedText* layout = new CFormedText(dc, text.Ptr());
    KV::CPtr<CFormedText> hold(layout);
    CRegion region;
    UniteRegionWithRect(KV::CRect(0, 0, 100, 18), region, region);
    UniteRegionWithRect(KV::CRect(0, 30, 100, 200), region, region);
    layout->SetRegion(region);
    const std::vector<const CFormatRow*> rows = layouttest::Rows(*layout->GetParagraphs()[0]);
    ASSERT_GE(rows.size(), 3U);
    // The first row is right-aligned inside the upper rectangle.
    EXPECT_EQ(rows[0]->GetX() + rows[0]->GetWidth(), 100);
    // The second row's band [18, 36) crosses the gap: not aligned, and no
    // wider than the row above it.
    EXPECT_EQ(rows[1]->GetX(), 0);
    EXPECT_EQ(rows[1]->GetY(), 18);
    EXPECT_LE(rows[1]->GetWidth(), rows[0]->GetWidth());
    // The third row lies inside the lower rectangle again.
    EXPECT_EQ(rows[2]->GetY(), 36);
    EXPECT_EQ(rows[2]->GetX() + rows[2]->GetWidth(), 100);
}

// ----- Row placement -------------------------------------------------------------

struct CAlignCase {
    const char* name;
    int alignment;
    int left;  // hundredths of a point; 75 is one unit at 96 dpi
    int right;
    int freeSpace; // region width minus the row's width
    int x;
};

TEST_F(ParagraphFormerTest, RowsStandByAlignmentAndIndentations)
{
    const int rowWidth = NaturalWidth(dc, u"Hello") + 2;
    const std::vector<CAlignCase> cases = {
        {"left", PA_Left, 0, 0, 40, 0},
        {"left indented", PA_Left, 750, 0, 40, 10},
        {"justify is left", PA_Justified, 750, 0, 40, 10},
        {"center, 2.5 rounded away from zero", PA_Center, 0, 0, 5, 3},
        {"center between indentations", PA_Center, 750, 1500, 40, 10 + 5},
        {"right", PA_Right, 0, 0, 40, 40},
        {"right less the right indentation", PA_Right, 0, 750, 40, 30},
    };
    for (const CAlignCase& c : cases) {
        SCOPED_TRACE(c.name);
        KV::CPtr<CFormatedText> text = ArialText(u"Hello");
        CParagraphFormatInfoImpl* format = text->GetParagraphs()[0]->GetParagraphFormat();
        format->SetAlignment(c.alignment);
        format->SetLeftIndentation(c.left);
        format->SetRightIndentation(c.right);
        CLayout layout(dc, text, rowWidth + c.freeSpace);
        const CFormatRow* row = layout.Paragraph().GetRows().GetFirst();
        EXPECT_EQ(row->GetWidth(), rowWidth);
        EXPECT_EQ(row->GetX(), c.x);
    }
}

TEST_F(ParagraphFormerTest, IndentationsNarrowTheRowsAndSpacingsSeparateParagraphs)
{
    KV::CPtr<CFormatedText> text = ArialText(u"Hello world\rnext");
    CParagraphFormatInfoImpl* format = text->GetParagraphs()[0]->GetParagraphFormat();
    format->SetLeftIndentation(750);
    format->SetBeforeSpacing(300); // 4 units
    format->SetAfterSpacing(600);  // 8 units
    CLayout layout(dc, text, NaturalWidth(dc, u"Hello world") + 2 + 9);
    EXPECT_EQ(layout.Rows(0), (std::vector<std::string>{"Hello ", "world"}));
    const CFormatRow* first = layout.Paragraph(0).GetRows().GetFirst();
    EXPECT_EQ(first->GetX(), 10);
    EXPECT_EQ(first->GetY(), 4);
    EXPECT_EQ(layout.Paragraph(0).GetBottom(), 4 + 36 + 8);
    EXPECT_EQ(layout.Paragraph(1).GetTop(), 48);
    EXPECT_EQ(layout.Paragraph(1).GetRows().GetFirst()->GetY(), 48);
}

// ----- Row metrics ---------------------------------------------------------------

TEST_F(ParagraphFormerTest, LineSpacingScalesOnlyTheDescentAndTheLeading)
{
    // Arial 12 at 96 dpi: ascent 14, descent 3, external leading 1.
    struct CCase {
        double spacing;
        int descent;
        int leading;
    };
    for (const CCase& c : {CCase{1.0, 3, 1}, CCase{1.5, 5, 2}, CCase{2.0, 6, 2}, CCase{3.0, 9, 3}}) {
        SCOPED_TRACE(c.spacing);
        KV::CPtr<CFormatedText> text = ArialText(u"Hello\r");
        text->GetParagraphs()[0]->GetParagraphFormat()->SetLineSpacing(c.spacing);
        text->GetParagraphs()[1]->GetParagraphFormat()->SetLineSpacing(c.spacing);
        CLayout layout(dc, text, 500);
        for (int p = 0; p < 2; ++p) {
            // The empty paragraph copies the row above it.
            const CFormatRow* row = layout.Paragraph(p).GetRows().GetFirst();
            EXPECT_EQ(row->GetAscentPart(), 14);
            EXPECT_EQ(row->GetDescentPart(), c.descent);
            EXPECT_EQ(row->GetLeadingPart(), c.leading);
            EXPECT_EQ(row->GetHeight(), 14 + c.descent + c.leading);
        }
    }
}

TEST_F(ParagraphFormerTest, RaisedAndLoweredCharactersMakeTheRowTaller)
{
    KV::CPtr<CFormatedText> text = ArialText(u"x2 y3");
    FormatChars(*text, 0, 1, 2, [](CCharFormatInfoImpl& f) { f.SetRaising(450); });  // 6 units up
    FormatChars(*text, 0, 4, 5, [](CCharFormatInfoImpl& f) { f.SetRaising(-300); }); // 4 units down
    CLayout layout(dc, text, 500);
    const CFormatRow* row = layout.Paragraph().GetRows().GetFirst();
    EXPECT_EQ(row->GetAscentPart(), 14 + 6);
    EXPECT_EQ(row->GetDescentPart(), 3 + 4);
    EXPECT_EQ(row->GetHeight(), 20 + 7 + 1);
    EXPECT_EQ(row->FindCluster(1)->GetRaising(), 6);
    EXPECT_EQ(row->FindCluster(4)->GetRaising(), -4);
}

TEST_F(ParagraphFormerTest, EmptyParagraphsTakeTheHeightOfTheRowBeforeThemOrOfASpace)
{
    // After 20-point text the empty paragraph is as high as that row.
    KV::CPtr<CFormatedText> big = ArialText(u"Big\r", 20);
    CLayout after(dc, big, 500);
    const CFormatRow* bigRow = after.Paragraph(0).GetRows().GetFirst();
    const CFormatRow* empty = after.Paragraph(1).GetRows().GetFirst();
    EXPECT_GT(bigRow->GetHeight(), 18);
    EXPECT_EQ(empty->GetHeight(), bigRow->GetHeight());
    EXPECT_EQ(empty->GetAscentPart(), bigRow->GetAscentPart());
    EXPECT_EQ(empty->GetWidth(), 2);
    EXPECT_EQ(empty->GetX(), 0);
    EXPECT_EQ(after.Paragraph(1).GetBottom(), empty->GetY() + empty->GetHeight());

    // An empty first paragraph is as high as a space of the default format.
    KV::CPtr<CFormatedText> space = texttest::MakeText(u" ");
    KV::CPtr<CFormatedText> nothing = texttest::MakeText(u"\rtext");
    CLayout spaceLayout(dc, space, 500);
    CLayout nothingLayout(dc, nothing, 500);
    const int spaceHeight = spaceLayout.Paragraph().GetRows().GetFirst()->GetHeight();
    EXPECT_GT(spaceHeight, 0);
    EXPECT_EQ(nothingLayout.Paragraph(0).GetRows().GetFirst()->GetHeight(), spaceHeight);
    EXPECT_TRUE(nothingLayout.Paragraph(0).GetRows().GetFirst()->GetRuns().IsEmpty());
}

// ----- Clusters and items --------------------------------------------------------

TEST_F(ParagraphFormerTest, CharacterSpacingWidensEachClusterAndItsRun)
{
    const int plain = NaturalWidth(dc, u"abc");
    KV::CPtr<CFormatedText> text = ArialText(u"abc");
    FormatChars(*text, 0, 0, 3, [](CCharFormatInfoImpl& f) { f.SetSpacing(750); }); // 10 units
    CLayout layout(dc, text, 500);
    const CFormatRow* row = layout.Paragraph().GetRows().GetFirst();
    const CFormatRun* run = row->GetRuns().GetFirst();
    EXPECT_EQ(run->GetWidth(), plain + 30);
    EXPECT_EQ(row->GetWidth(), plain + 30 + 2);
    int x = 0;
    for (const CFormatCluster* c = run->GetClusters().GetFirst(); c != nullptr; c = c->GetNext()) {
        EXPECT_EQ(c->GetSpacing(), 10);
        EXPECT_EQ(c->GetX(), x);
        x += c->GetWidth();
    }
    EXPECT_EQ(x, run->GetWidth());
}

TEST_F(ParagraphFormerTest, ARightToLeftItemListsItsClustersLeftToRightKeyedByLogicalPositions)
{
    CLayout layout(dc, ArialText(u"abc \u05E9\u05DC\u05D5\u05DD def"), 500);
    const CFormatRow* row = layout.Paragraph().GetRows().GetFirst();
    EXPECT_EQ(RowText(*row), "abc |\u05E9\u05DC\u05D5\u05DD| def");
    const CFormatRun* hebrew = row->GetRuns().GetFirst()->GetNext();
    ASSERT_TRUE(hebrew->IsRightToLeft());
    EXPECT_EQ(hebrew->GetVisualOrder(), 1);
    std::vector<int> positions;
    for (const CFormatCluster* c = hebrew->GetClusters().GetFirst(); c != nullptr; c = c->GetNext()) {
        positions.push_back(c->GetPosition());
        EXPECT_EQ(row->FindCluster(c->GetPosition()), c);
    }
    EXPECT_EQ(positions, (std::vector<int>{7, 6, 5, 4}));
    // In a right-to-left run the right half of a cluster puts the caret
    // before it in reading order: at the cluster's own position.
    const CFormatCluster* first = row->FindCluster(4);
    EXPECT_EQ(row->HitTest(row->GetX() + first->GetX() + first->GetWidth() - 1), 4);
    EXPECT_EQ(row->HitTest(row->GetX() + first->GetX()), 5);
}

TEST_F(ParagraphFormerTest, ASequenceTheShaperCallsInvalidIsStillLaidOutWhole)
{
    // A Thai vowel mark after a space has nothing to sit on.
    const char16_t* thai = u"\u0E01 \u0E34\u0E01";
    CLayout layout(dc, ArialText(thai), 500);
    const CFormatRow* row = layout.Paragraph().GetRows().GetFirst();
    EXPECT_EQ(RowText(*row), KV::CUnicodeString(thai).ToUtf8());
    EXPECT_EQ(row->GetRuns().GetFirst()->GetAnalysis().eScript, 0U);
    EXPECT_GT(row->GetWidth(), 2);
}

// Every row takes at least one cluster, so narrow regions end: combining
// marks without a base, symbols and ideographs the face lacks, and mixed
// scripts, each laid out whole at widths down to one unit.
TEST_F(ParagraphFormerTest, NarrowRegionsAlwaysEndWithEveryCharacterOnExactlyOneRow)
{
    const std::vector<std::u16string> texts = {
        u"\u0303\u2323\u486F",
        u"a\u0303 \u0301\u0302 b\u20DD\u2323",
        u"x \u05E9\u05DC\u05D5\u05DD ab\u0645\u0631\u062D\u0628\u0627 12",
        u"\u0915\u094D\u0937 \u4E2D\u6587 \u2323\u2324 \u0E01\u0E34 \u00AD\u00AD",
        u"  \u0303   \u200D\u200Dz\u0303\u0303",
    };
    for (const int alignment : {PA_Justified, PA_Left}) {
        for (const std::u16string& plain : texts) {
            for (int width = 1; width <= 30; ++width) {
                SCOPED_TRACE(testing::Message() << "alignment " << alignment << ", width " << width << ", text "
                                                << KV::CUnicodeString(plain.c_str()).ToUtf8());
                KV::CPtr<CFormatedText> text = ArialText(plain.c_str());
                text->GetParagraphs()[0]->GetParagraphFormat()->SetAlignment(alignment);
                CLayout layout(dc, text, width);
                int total = 0;
                for (const CFormatRow* row : layouttest::Rows(layout.Paragraph())) {
                    EXPECT_FALSE(row->GetRuns().IsEmpty());
                    for (const CFormatRun* run = row->GetRuns().GetFirst(); run != nullptr; run = run->GetNext()) {
                        EXPECT_FALSE(run->GetClusters().IsEmpty());
                        total += run->GetText().Length();
                    }
                }
                EXPECT_EQ(total, static_cast<int>(plain.size()));
            }
        }
    }
}

// Every run holds the glyphs, advances and offsets its own text gets when
// shaped alone, with the run's analysis and font, as rows cut items at many
// places: a row that ends inside an item takes its part of the item's glyphs
// only where they are those of the part alone (kerning, joining and marks
// across the cut are shaped again).
TEST_F(ParagraphFormerTest, EveryRunHasTheGlyphsOfItsOwnTextShapedAlone)
{
    struct CCase {
        const char* name;
        const char16_t* face;
        std::u16string text;
    };
    auto repeated = [](const std::u16string& words, int times) {
        std::u16string text;
        for (int i = 0; i < times; ++i) {
            text += words;
        }
        return text;
    };
    const std::vector<CCase> cases = {
        // Combining marks make the Latin items complex: shaped, with kerning.
        {"kerned Latin", u"DejaVu Sans", repeated(u"AVATAR To\u0301day WAVE Yo\u0308u VAWA LTA ", 6)},
        {"joined Arabic", u"DejaVu Sans",
            repeated(u"\u0627\u0633\u062A\u0645\u0627\u0631\u0629 \u0628\u0633\u0645\u0644\u0644\u0647\u0627\u0644\u0631\u062D\u0645\u0646\u0627\u0644\u0631\u062D\u064A\u0645 \u0644\u0627 ", 5)},
        {"pointed Hebrew", u"DejaVu Sans", repeated(u"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD \u05E2\u05D5\u05B9\u05DC\u05B8\u05DD abc ", 6)},
        {"scripts in fallback faces", u"Arial",
            repeated(u"form \u05D8\u05D5\u05E4\u05E1 \u0627\u0633\u062A\u0645\u0627\u0631\u0629 \u0915\u094D\u0937\u093F field ", 5)},
        {"plain Latin", u"Arial", repeated(u"The quick brown fox jumps over the lazy dog, 0123. ", 4)},
    };
    for (const CCase& c : cases) {
        for (const int width : {13, 41, 90, 157, 400}) {
            SCOPED_TRACE(testing::Message() << c.name << ", width " << width);
            KV::CPtr<CFormatedText> text = ArialText(c.text.c_str());
            FormatChars(*text, 0, 0, static_cast<int>(c.text.size()), [&](ICharFormatInfo& format) { format.SetFontName(c.face); });
            CLayout layout(dc, text, width, INT_MAX);
            int runs = 0;
            for (const CFormatRow* row : layouttest::Rows(layout.Paragraph())) {
                for (const CFormatRun* run = row->GetRuns().GetFirst(); run != nullptr; run = run->GetNext()) {
                    ++runs;
                    std::vector<WORD> glyphs;
                    std::vector<int> advances;
                    std::vector<std::pair<LONG, LONG>> offsets;
                    for (const CFormatCluster* cluster = run->GetClusters().GetFirst(); cluster != nullptr;
                         cluster = cluster->GetNext()) {
                        for (int g = 0; g < cluster->GetGlyphs().Size(); ++g) {
                            glyphs.push_back(cluster->GetGlyphs()[g]);
                            advances.push_back(cluster->GetAdvances()[g]);
                            offsets.emplace_back(cluster->GetOffsets()[g].du, cluster->GetOffsets()[g].dv);
                        }
                    }
                    WEX::CGdiObjectSwitcher select(dc, *run->GetFont()->GetFont());
                    SCRIPT_CACHE cache = nullptr;
                    SCRIPT_ANALYSIS analysis = run->GetAnalysis();
                    const int length = run->GetText().Length();
                    std::vector<WORD> alone(static_cast<std::size_t>(length) * 3 + 16);
                    std::vector<WORD> clusters(static_cast<std::size_t>(length));
                    std::vector<SCRIPT_VISATTR> attributes(alone.size());
                    int count = 0;
                    ASSERT_EQ(ScriptShape(dc, &cache, run->GetText().Ptr(), length, static_cast<int>(alone.size()), &analysis,
                                  alone.data(), clusters.data(), attributes.data(), &count),
                        S_OK);
                    alone.resize(static_cast<std::size_t>(count));
                    std::vector<int> aloneAdvances(alone.size());
                    std::vector<GOFFSET> aloneOffsets(alone.size());
                    ASSERT_EQ(ScriptPlace(dc, &cache, alone.data(), count, attributes.data(), &analysis, aloneAdvances.data(),
                                  aloneOffsets.data(), nullptr),
                        S_OK);
                    ScriptFreeCache(&cache);
                    std::vector<std::pair<LONG, LONG>> aloneOffsetPairs;
                    for (const GOFFSET& offset : aloneOffsets) {
                        aloneOffsetPairs.emplace_back(offset.du, offset.dv);
                    }
                    EXPECT_EQ(glyphs, alone) << Utf8(run->GetText());
                    EXPECT_EQ(advances, aloneAdvances) << Utf8(run->GetText());
                    EXPECT_EQ(offsets, aloneOffsetPairs) << Utf8(run->GetText());
                }
            }
            EXPECT_GT(runs, width < 400 ? 3 : 0);
        }
    }
}

// A soft hyphen is drawn (and takes room) only at the end of a row that
// breaks at it; inside a row its cluster stays, without glyph or width.
TEST_F(ParagraphFormerTest, ASoftHyphenShowsOnlyWhereTheRowBreaksAtIt)
{
    struct CCase {
        const char* name;
        int width;
        std::vector<std::string> rows;
        std::vector<int> rowWidths; // natural width of what each row shows
        std::vector<bool> shown;    // of each soft hyphen, in text order
    };
    const char16_t* plain = u"expi\u00ADal\u00ADdo";
    const int firstTwo = NaturalWidth(dc, u"expial-");
    const int first = NaturalWidth(dc, u"expi-");
    const std::vector<CCase> cases = {
        {"no break", 1000, {"expi\u00ADal\u00ADdo"}, {NaturalWidth(dc, u"expialdo")}, {false, false}},
        {"break at the second", firstTwo + 2, {"expi\u00ADal\u00AD", "do"}, {firstTwo, NaturalWidth(dc, u"do")}, {false, true}},
        {"break at the first", first + 2, {"expi\u00AD", "al\u00ADdo"}, {first, NaturalWidth(dc, u"aldo")}, {true, false}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLayout layout(dc, ArialText(plain), c.width);
        std::vector<std::string> expected;
        for (const std::string& row : c.rows) {
            expected.push_back(row);
        }
        ASSERT_EQ(layout.Rows(), expected);
        std::vector<bool> shown;
        std::vector<int> widths;
        for (const CFormatRow* row : layouttest::Rows(layout.Paragraph())) {
            widths.push_back(row->GetWidth() - 2);
            for (const CFormatRun* run = row->GetRuns().GetFirst(); run != nullptr; run = run->GetNext()) {
                for (const CFormatCluster* cluster = run->GetClusters().GetFirst(); cluster != nullptr;
                     cluster = cluster->GetNext()) {
                    if (run->GetText()[cluster->GetIndex()] == 0x00AD) {
                        shown.push_back(cluster->GetGlyphs().Size() > 0);
                        EXPECT_EQ(cluster->GetWidth() > 0, shown.back());
                    }
                }
            }
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(widths, c.rowWidths);
        // The caret still stops before and after every soft hyphen.
        EXPECT_TRUE(layout.Paragraph().GetCharStops().Has(5));
    }
}

TEST_F(ParagraphFormerTest, AParagraphTooLongToItemizeAtOnceIsLaidOutWhole)
{
    std::u16string plain;
    const char16_t* words[] = {u"The ", u"quick ", u"brown ", u"fox ", u"jumps ", u"over ", u"the ", u"lazy ", u"dog. "};
    // Just longer than the 32768 characters one itemizing call takes.
    for (int i = 0; plain.size() <= 0x8000; ++i) {
        plain += words[i % 9];
    }
    CLayout layout(dc, ArialText(plain.c_str()), 400, 2147483647);
    const CFormedPargraph& paragraph = layout.Paragraph();
    std::u16string laidOut;
    int y = 0;
    for (const CFormatRow* row : layouttest::Rows(paragraph)) {
        EXPECT_EQ(row->GetY(), y);
        EXPECT_LE(row->GetWidth(), 400);
        y += row->GetHeight();
        for (const CFormatRun* run = row->GetRuns().GetFirst(); run != nullptr; run = run->GetNext()) {
            laidOut.append(run->GetText().Ptr(), static_cast<std::size_t>(run->GetText().Length()));
        }
    }
    EXPECT_GT(paragraph.GetRows().GetCount(), 500);
    EXPECT_TRUE(laidOut == plain);
    EXPECT_EQ(paragraph.GetBottom(), y);
}

// Only the characters the format's face lacks are set in another face, a
// cluster at a time: every letter and digit around a symbol keeps the face,
// every character some installed face has is drawn from it (no missing-glyph
// box), and one no face has is the only box, its neighbours untouched.
TEST_F(ParagraphFormerTest, OnlyTheCharactersTheFaceLacksAreSetInAnotherFace)
{
    struct CCase {
        const char* name;
        const char16_t* face;
        std::u16string text;
        std::u16string missing; // characters no installed face has
    };
    const std::vector<CCase> cases = {
        {"symbols among words", u"Liberation Serif", u"Paid \u2713 yes \u2610 no, Tel \u260E 123", u""},
        {"a letter beyond the first plane", u"Liberation Serif", u"x \U0001D400 y", u""},
        {"an emoji between words", u"Liberation Sans", u"ok\U0001F600ok", u""},
        {"Arabic words and a tick", u"Arial", u"\u0645\u0631\u062D\u0628\u0627 \u0639\u0627\u0644\u0645 \u2713 abc", u""},
        {"a character no face has", u"Liberation Serif", u"ab\U0001F9FFcd", u"\U0001F9FF"},
        // A family whose name is longer than a font's face name holds.
        {"the face's own script", u"Noto Sans Tifinagh Agraw Imazighen", u"\u2D30\u2D31\u2D33 \u2D30", u""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        KV::CPtr<CFormatedText> text = ArialText(c.text.c_str());
        FormatChars(*text, 0, 0, static_cast<int>(c.text.size()), [&](ICharFormatInfo& format) { format.SetFontName(c.face); });
        CLayout layout(dc, text, 2000);
        std::u16string laidOut;
        for (const CFormatRow* row : layouttest::Rows(layout.Paragraph())) {
            for (const CFormatRun* run = row->GetRuns().GetFirst(); run != nullptr; run = run->GetNext()) {
                const std::u16string runText(run->GetText().Ptr(), static_cast<std::size_t>(run->GetText().Length()));
                laidOut += runText;
                const bool letters = std::any_of(runText.begin(), runText.end(),
                    [](char16_t u) { return (u < 0x80 && std::isalnum(u)) || (u >= 0x2D30 && u <= 0x2D7F); });
                if (letters) {
                    EXPECT_TRUE(run->GetFont()->GetFallbackFace().IsEmpty())
                        << Utf8(run->GetText()) << " in " << Utf8(run->GetFont()->GetFallbackFace());
                }
                const bool hasMissing = !c.missing.empty() && runText.find(c.missing) != std::u16string::npos;
                for (const CFormatCluster* cluster = run->GetClusters().GetFirst(); cluster != nullptr; cluster = cluster->GetNext()) {
                    for (int g = 0; g < cluster->GetGlyphs().Size(); ++g) {
                        EXPECT_TRUE(cluster->GetGlyphs()[g] != 0 || hasMissing)
                            << "a missing-glyph box in '" << Utf8(run->GetText()) << "' of "
                            << Utf8(run->GetFont()->GetFallbackFace());
                    }
                }
            }
        }
        EXPECT_TRUE(laidOut.size() == c.text.size());
    }
}

// ----- Helpers ---------------------------------------------------------------------

TEST_F(ParagraphFormerTest, DeviceUnitsRoundAwayFromZeroAndNeverVanish)
{
    struct CCase {
        int hundredths;
        int units;
    };
    for (const CCase& c : {CCase{0, 0}, CCase{1, 1}, CCase{-1, -1}, CCase{50, 1}, CCase{100, 1}, CCase{150, 2},
             CCase{-150, -2}, CCase{7200, 96}}) {
        EXPECT_EQ(ToDeviceUnits(dc, c.hundredths), c.units) << c.hundredths;
    }
}

TEST(ParagraphFormerHelpers, LetterDigitBoundariesAreFoundInEitherOrder)
{
    const KV::CUnicodeString text(u"abc123 x9");
    struct CCase {
        int position;
        bool boundary;
    };
    for (const CCase& c : {CCase{0, false}, CCase{1, false}, CCase{3, true}, CCase{4, false}, CCase{6, false},
             CCase{8, true}}) {
        EXPECT_EQ(IsLetterDigitBoundary(text, c.position), c.boundary) << c.position;
    }
    EXPECT_TRUE(IsLetterDigitBoundary(KV::CUnicodeString(u"1a"), 1));
    EXPECT_THROW(IsLetterDigitBoundary(text, 9), KV::CInternalException);
}

TEST(ParagraphFormerHelpers, AShaperThatKeepsAskingForRoomEndsInACheckedError)
{
    std::vector<int> capacities;
    const auto greedy = [&](int capacity) {
        capacities.push_back(capacity);
        return E_OUTOFMEMORY;
    };
    try {
        CallWithGrowingBuffer(10, greedy);
        ADD_FAILURE() << "no error";
    } catch (const KV::CCheckException& error) {
        EXPECT_STREQ(error.Error().Identifier(), "ERR_TEXT_SHAPING_BUFFER");
        EXPECT_EQ(error.Param(0), KV::CUnicodeString(u"160"));
    }
    EXPECT_EQ(capacities, (std::vector<int>{10, 20, 40, 80, 160}));
    // A shaper satisfied on the way gets its answer, failures included.
    int calls = 0;
    EXPECT_EQ(CallWithGrowingBuffer(10, [&](int capacity) { return ++calls, capacity < 40 ? E_OUTOFMEMORY : S_OK; }), S_OK);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(CallWithGrowingBuffer(10, [](int) { return E_FAIL; }), E_FAIL);
    // Doubling never overflows.
    EXPECT_THROW(CallWithGrowingBuffer(INT_MAX / 2 + 1, greedy), KV::CCheckException);
}

TEST(ParagraphFormerHelpers, FormatsAreTheSameOnlyWhenEveryDrawnValueIsEqual)
{
    KV::CPtr<CCharFormatInfoImpl> a(new CCharFormatInfoImpl());
    KV::CPtr<CCharFormatInfoImpl> b(new CCharFormatInfoImpl());
    EXPECT_TRUE(CParagraphFormer::IsSameFormat(a.Ptr(), b.Ptr()));
    const std::vector<void (*)(CCharFormatInfoImpl&)> changes = {
        [](CCharFormatInfoImpl& f) { f.SetUnderline(true); },
        [](CCharFormatInfoImpl& f) { f.SetFontName(u"arial"); },
        [](CCharFormatInfoImpl& f) { f.SetSpacing(10); },
        [](CCharFormatInfoImpl& f) { f.SetRaising(10); },
        [](CCharFormatInfoImpl& f) { f.SetScale(90); },
        [](CCharFormatInfoImpl& f) { f.SetFontSize(11); },
        [](CCharFormatInfoImpl& f) { f.GetColor()->SetRgbColor(RGB(255, 0, 0)); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        KV::CPtr<CCharFormatInfoImpl> changed(new CCharFormatInfoImpl());
        changes[i](*changed);
        EXPECT_FALSE(CParagraphFormer::IsSameFormat(a.Ptr(), changed.Ptr())) << i;
    }
    EXPECT_THROW(CParagraphFormer::IsSameFormat(a.Ptr(), nullptr), KV::CInternalException);
}

} // namespace
