// The form checker: anchor placement and distances, margins, overlaps,
// distances to checkmark boxes and entry rows, dropout colours, and the
// millimetre parameters of its findings. Pages here have 2540 dots per inch,
// so a dot is a hundredth of a millimetre and every threshold reads directly.
#include "FormFileTestTools.h"

#include "Form/GreyScalePalette.h"
#include "Form/Blocks/AnchorBlock.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "Form/Blocks/FrameBlock.h"
#include "FormFile/FormChecker.h"

#include <algorithm>

namespace formtest {
namespace {

using KV::CPoint;

// A form whose first page is emptied and given round metric dimensions. The tests add blocks to
// that page and then ask Findings or CountOf, which run the whole checker again on each call, so a
// result reflects the page as it is at that moment.
struct CheckerFixture : FormFixture {
    CheckerFixture()
    {
        form.New();
        page = form.GetPage(0);
        // A new form may bring blocks of its own, which would add findings. Deleting from the end
        // leaves the indexes of the remaining blocks unchanged.
        while (page->GetBlocks()->GetCount() > 0) {
            page->GetBlocks()->DeleteAt(page->GetBlocks()->GetCount() - 1);
        }
        // At this resolution the size below is 210 by 297 mm, and the margins leave 1000 dots, 10
        // mm, free on each side: 21000 - 20000 on the right and 29700 - 28700 at the bottom.
        page->SetResolution(2540);
        EXPECT_TRUE(page->SetSize(CSize(21000, 29700)));
        page->SetMargins(CRect(1000, 1000, 20000, 28700));
    }
    // An anchor whose 5 mm mark is centred on the point.
    IBlock* Anchor(int x, int y)
    {
        // The region is 1000 wide and the mark 500, so the mark reaches 250 from the point on each
        // side. The region is set again after the mark size, and the check below confirms that the
        // mark is centred, since the distance tests calculate from its edges.
        IBlock* anchor = AddBlock(0, BT_Anchor, CRect(x - 500, y - 500, x + 500, y + 500));
        KV::CheckCast<IAnchorBlock>(anchor)->SetMarkSize(500);
        anchor->SetRegionRect(CRect(x - 500, y - 500, x + 500, y + 500));
        EXPECT_EQ(KV::CheckCast<IAnchorBlock>(anchor)->GetMarkRect(), CRect(x - 250, y - 250, x + 250, y + 250));
        return anchor;
    }
    void AnchorsAtCorners()
    {
        Anchor(2000, 2000);
        Anchor(19000, 2000);
        Anchor(2000, 27700);
        Anchor(19000, 27700);
    }
    KV::CArray<CFormCheckResult> Check()
    {
        // Hands over the pages in form order, so a finding's PageIndex of 0 means the fixture's
        // page.
        KV::CArray<CFormLayout*> pages;
        for (int i = 0; i < form.GetPageCount(); ++i) {
            pages.Add(form.GetPage(i));
        }
        CFormChecker checker(pages);
        KV::CArray<CFormCheckResult> results;
        EXPECT_TRUE(checker.CheckForm(results));
        return results;
    }
    // The findings whose text is the message's with the parameters.
    std::vector<CFormCheckResult> Findings(const char* id, const char16_t* p1 = u"", const char16_t* p2 = u"")
    {
        // Both parameters are put into the message before comparing, so a finding with another
        // threshold or shortfall does not match. Use CountOf to catch those too.
        const CUnicodeString text = KV::SubstParam(KV::CMessage(id).UnicodeStr(), p1, p2);
        std::vector<CFormCheckResult> found;
        for (const CFormCheckResult& result : Check()) {
            if (result.Message == text) {
                found.push_back(result);
            }
        }
        return found;
    }
    // All findings of the message, whatever its parameters.
    int CountOf(const char* id)
    {
        const std::string text = KV::CMessage(id).UnicodeStr().ToUtf8();
        // Compares just the part before the first parameter mark. A message without one is
        // compared whole, because find then gives npos and substr takes everything. The message
        // needs distinctive text before its first parameter, or findings of other messages would
        // count as well.
        const std::string head = text.substr(0, text.find('%'));
        int count = 0;
        for (const CFormCheckResult& result : Check()) {
            // rfind with position 0 can match at the start alone, which makes it a test for the
            // prefix.
            count += result.Message.ToUtf8().rfind(head, 0) == 0 ? 1 : 0;
        }
        return count;
    }
    KV::CRect MetricOf(const KV::CRect& dots) const
    {
        // Converts each edge by itself, as positions and not as a width and height.
        return CRect(page->DotsToMetric(dots.left), page->DotsToMetric(dots.top), page->DotsToMetric(dots.right),
            page->DotsToMetric(dots.bottom));
    }
    // Moves the block so that the rectangle (a part of it) lies gap to the
    // right of the target, top aligned, as RectDistance measures it.
    void PlaceRightOf(IBlock* block, const std::function<CRect()>& part, const CRect& target, int gap)
    {
        // Moves in two steps. The first sets the edges gap apart, but RectDistance truncates when
        // it halves and may measure slightly differently, so the second shifts the block by the
        // difference: a measured 191 for a gap of 190 moves it by -1. part is called anew after
        // each move because the rectangle travels with the block.
        CRect now = part();
        block->MoveRegion(CPoint(target.right + gap - now.left, target.top - now.top));
        const int measured = RectDistance(MetricOf(target), MetricOf(part()));
        block->MoveRegion(CPoint(gap - measured, 0));
        // A failed ASSERT leaves this helper but not the calling test, which goes on with its own
        // checks.
        ASSERT_EQ(RectDistance(MetricOf(target), MetricOf(part())), gap);
    }

    CFormLayout* page = nullptr;
};

const char* const Placement = "MSG_VM_CHECKFORM_ANCHORS_PLACEMENT_RULE_BROKEN";

TEST(RectDistanceTest, IsTheLargerGapAndZeroWhenTheRectanglesMeet)
{
    struct Case {
        const char* name;
        CRect a;
        CRect b;
        int distance;
    };
    // The diagonal case has gaps of 30 and 80 and expects 80. The last case expects 10 although
    // the edges are 9 apart: with halves cut down, the centres 5 and 25 are 20 apart, and the half
    // widths 5 and 5 leave 10.
    const Case cases[] = {
        {"side by side", CRect(0, 0, 100, 100), CRect(150, 0, 250, 100), 50},
        {"diagonal: the larger gap", CRect(0, 0, 100, 100), CRect(130, 180, 200, 300), 80},
        {"overlapping", CRect(0, 0, 100, 100), CRect(50, 50, 150, 150), 0},
        {"touching", CRect(0, 0, 100, 100), CRect(100, 0, 200, 100), 0},
        {"halvings truncate", CRect(0, 0, 11, 10), CRect(20, 0, 31, 10), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RectDistance(c.a, c.b), c.distance);
        // The distance must not depend on the order of the two rectangles.
        EXPECT_EQ(RectDistance(c.b, c.a), c.distance);
    }
}

TEST(FormatMetricMillimetresTest, WritesWholeMillimetresAndTwoDecimals)
{
    // The input is in hundredths of a millimetre. The value 5 shows that the decimals are padded
    // to two digits, and 0 still gets both decimals.
    EXPECT_EQ(FormatMetricMillimetres(250).ToUtf8(), "2.50");
    EXPECT_EQ(FormatMetricMillimetres(5).ToUtf8(), "0.05");
    EXPECT_EQ(FormatMetricMillimetres(1234).ToUtf8(), "12.34");
    EXPECT_EQ(FormatMetricMillimetres(0).ToUtf8(), "0.00");
}

TEST_F(CheckerFixture, AnchorPlacementHoldsWithinTenOfTheCornerLines)
{
    struct Case {
        const char* name;
        std::vector<CPoint> anchors;
        bool broken;
    };
    // The second and third cases fix the boundary: an anchor 10 off the lines through its
    // neighbours still passes, 11 does not. The last two show that anything but four anchors
    // breaks the rule, however well the anchors are aligned.
    const Case cases[] = {
        {"four corners", {{2000, 2000}, {19000, 2000}, {2000, 27700}, {19000, 27700}}, false},
        {"one 10 off both ways", {{2010, 2010}, {19000, 2000}, {2000, 27700}, {19000, 27700}}, false},
        {"one 11 off both ways", {{2011, 2011}, {19000, 2000}, {2000, 27700}, {19000, 27700}}, true},
        {"a fifth in the middle", {{2000, 2000}, {19000, 2000}, {2000, 27700}, {19000, 27700}, {10500, 14850}}, true},
        {"three anchors", {{2000, 2000}, {19000, 2000}, {2000, 27700}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one page, so the anchors of the case before have to go first.
        while (page->GetBlocks()->GetCount() > 0) {
            page->GetBlocks()->DeleteAt(0);
        }
        for (const CPoint& at : c.anchors) {
            Anchor(at.x, at.y);
        }
        const std::vector<CFormCheckResult> found = Findings(Placement);
        ASSERT_EQ(found.size(), c.broken ? 1u : 0u);
        if (c.broken) {
            EXPECT_EQ(found[0].Blocks.Size(), static_cast<int>(c.anchors.size())) << "with every anchor";
        }
    }
}

TEST_F(CheckerFixture, APageWithoutAnchorsGivesOnePlacementFindingWithoutBlocksAndNoDistanceFinding)
{
    // The fixture left the page empty. The missing anchors are reported once as a placement fault,
    // with no block to point at, and the distance rules stay silent as they have no anchor to
    // measure.
    const std::vector<CFormCheckResult> found = Findings(Placement);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].Blocks.IsEmpty());
    EXPECT_EQ(found[0].PageIndex, 0);
    EXPECT_EQ(found[0].Value, 0);
    EXPECT_EQ(CountOf("MSG_VM_CHECKFORM_MIN_DISTANCE_BETWEEN_ANCHORS"), 0);
    EXPECT_EQ(CountOf("MSG_VM_CHECKFORM_MIN_DISTANCE_FROM_ANCHOR_TO_PAGE_EDGE"), 0);
}

TEST_F(CheckerFixture, AnchorsCloserThan25MillimetresBeyondTheToleranceGiveOneFinding)
{
    // Marks are 500 wide: centres 500 + gap apart give that gap.
    for (const int gap : {2490, 2480}) {
        // The threshold of 25 mm is 2500 dots. A gap of 2490 falls 10 short and is tolerated, 2480
        // falls 20 short and is reported.
        SCOPED_TRACE(gap);
        while (page->GetBlocks()->GetCount() > 0) {
            page->GetBlocks()->DeleteAt(0);
        }
        IBlock* a = Anchor(5000, 5000);
        // For a gap of 2480 the centre is at 7980, so the marks span 4750 to 5250 and 7730 to
        // 8230.
        IBlock* b = Anchor(5000 + 500 + gap, 5000);
        const std::vector<CFormCheckResult> found = Findings("MSG_VM_CHECKFORM_MIN_DISTANCE_BETWEEN_ANCHORS", u"25");
        // Counts whatever the parameters are, so a pair reported twice or with another threshold
        // would show up here.
        EXPECT_EQ(CountOf("MSG_VM_CHECKFORM_MIN_DISTANCE_BETWEEN_ANCHORS"), gap == 2490 ? 0 : 1);
        if (gap == 2480) {
            ASSERT_EQ(found.size(), 1u);
            ASSERT_EQ(found[0].Blocks.Size(), 2);
            EXPECT_EQ(found[0].Blocks[0], a);
            EXPECT_EQ(found[0].Blocks[1], b);
        }
    }
}

TEST_F(CheckerFixture, AnAnchorCloserThan8MillimetresToTheEdgeGivesAFindingWith8)
{
    for (const int edge : {785, 795}) {
        // The threshold of 8 mm is 800 dots: 785 falls 15 short and is reported, 795 falls 5 short
        // and is tolerated.
        SCOPED_TRACE(edge);
        while (page->GetBlocks()->GetCount() > 0) {
            page->GetBlocks()->DeleteAt(0);
        }
        // The mark (500 wide) starts edge from the left side of the page.
        IBlock* anchor = Anchor(edge + 250, 10000);
        const std::vector<CFormCheckResult> found = Findings("MSG_VM_CHECKFORM_MIN_DISTANCE_FROM_ANCHOR_TO_PAGE_EDGE", u"8");
        // The anchor's region starts 250 further left than its mark, at 545 for an edge of 795. No
        // finding there shows that the distance is taken from the mark and not from the region.
        ASSERT_EQ(found.size(), edge == 785 ? 1u : 0u);
        if (!found.empty()) {
            ASSERT_EQ(found[0].Blocks.Size(), 1);
            EXPECT_EQ(found[0].Blocks[0], anchor);
        }
    }
}

TEST_F(CheckerFixture, BlocksMayReachTenBeyondTheMargins)
{
    for (const int beyond : {0, 10, 11}) {
        SCOPED_TRACE(beyond);
        while (page->GetBlocks()->GetCount() > 0) {
            page->GetBlocks()->DeleteAt(0);
        }
        // One frame passes the left margin and the other the right one by the same amount. With 11
        // they reach 989 and 20011, and each block gives a finding of its own, hence the count of
        // 2.
        AddBlock(0, BT_Frame, CRect(1000 - beyond, 5000, 5000, 6000));
        AddBlock(0, BT_Frame, CRect(15000, 5000, 20000 + beyond, 6000));
        EXPECT_EQ(CountOf("MSG_VM_CHECKFORM_ELEMENT_IS_OUTSIDE_MARGINS"), beyond == 11 ? 2 : 0);
    }
}

TEST_F(CheckerFixture, FramesNeverOverlapAndAGroupBoxOverlapsOnlyOnItsLines)
{
    const char* overlap = "MSG_VM_CHECKFORM_OVERLAPPED_ELEMENTS";
    // A frame drawn across two texts: only the texts' own overlap counts.
    IBlock* first = AddBlock(0, BT_StaticText, CRect(3000, 3000, 6000, 4000));
    // Shares the area from 5000 to 6000 across and 3500 to 4000 down with the first text, which is
    // the one overlap expected here.
    IBlock* second = AddBlock(0, BT_StaticText, CRect(5000, 3500, 8000, 4500));
    AddBlock(0, BT_Frame, CRect(2000, 2000, 9000, 5000));
    // Cuts through the first text, while the larger frame encloses both; neither may add a
    // finding.
    AddBlock(0, BT_Frame, CRect(4000, 3200, 4500, 4200));
    std::vector<CFormCheckResult> found = Findings(overlap);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Blocks[0], first);
    EXPECT_EQ(found[0].Blocks[1], second);

    // A group box holds a text inside its frame without overlapping it; one
    // that crosses its left line overlaps.
    IBlock* group = AddBlock(0, BT_Group, CRect(3000, 10000, 12000, 16000));
    AddBlock(0, BT_StaticText, CRect(5000, 12000, 8000, 13000));
    // Still the finding of the two texts above, as these blocks stay on the page.
    EXPECT_EQ(Findings(overlap).size(), 1u);
    // Spans 2500 to 4000 and so crosses the group's left side at 3000, while it stays clear of the
    // text inside the group.
    IBlock* crossing = AddBlock(0, BT_StaticText, CRect(2500, 13500, 4000, 14500));
    found = Findings(overlap);
    ASSERT_EQ(found.size(), 2u);
    // The new finding comes second, and its blocks stand in the order in which they were added to
    // the page.
    EXPECT_EQ(found[1].Blocks[0], group);
    EXPECT_EQ(found[1].Blocks[1], crossing);
}

TEST_F(CheckerFixture, TooCloseFindingsGiveThresholdAndShortfallInMillimetres)
{
    auto* checkmark = KV::CheckCast<CCheckmarkBlock>(AddBlock(0, BT_Checkmark, CRect(3000, 3000, 5000, 3600)));
    // The required distance depends on the box size, so the 2.50 expected below holds just while
    // the box is this small.
    ASSERT_LE(MetricOf(checkmark->GetBoxRect()).Width(), 500) << "a box of at most 5 mm keeps 2.5 mm";
    auto* field = KV::CheckCast<CEntryFieldBaseBlock>(AddBlock(0, BT_EntryField, CRect(8000, 8000, 12000, 8600)));
    ASSERT_GE(field->GetRowCount(), 1);
    // Reads the row frame at each call, since PlaceRightOf needs its position after every move.
    const auto row = [field] {
        CRect frame;
        field->GetRowFrameRect(frame, 0);
        return frame;
    };
    // The threshold is 250, so a distance of 190 falls short by 60, which the message gives as
    // 0.60.
    PlaceRightOf(field, row, checkmark->GetBoxRect(), 190);
    std::vector<CFormCheckResult> found = Findings("MSG_VM_ELEMENT_TOO_CLOSE_TO_MARK", u"2.50", u"0.60");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Blocks[0], static_cast<IBlock*>(checkmark));
    EXPECT_EQ(found[0].Blocks[1], static_cast<IBlock*>(field));

    // An entry row 195 from a frame's left line.
    auto* other = KV::CheckCast<CEntryFieldBaseBlock>(AddBlock(0, BT_EntryField, CRect(3000, 15000, 7000, 15600)));
    IBlock* frame = AddBlock(0, BT_Frame, CRect(12000, 14000, 16000, 18000));
    const auto otherRow = [other] {
        CRect rect;
        other->GetRowFrameRect(rect, 0);
        return rect;
    };
    // The frame's left line is a rectangle of its own: the row ends 195
    // before it.
    KV::CArray<CRect> lines;
    KV::CheckCast<CFrameBlock>(frame)->GetLineRects(lines);
    // Picks the line that starts furthest left; on a tie the earlier one stays. The frame has to
    // have at least one line for the first access.
    CRect line = lines[0];
    for (const CRect& candidate : lines) {
        line = candidate.left < line.left ? candidate : line;
    }
    CRect now = otherRow();
    // Puts the right edge of the row 195 before the line and its top at half the line's height,
    // away from the frame's corners.
    other->MoveRegion(CPoint(line.left - 195 - now.right, (line.top + line.bottom) / 2 - now.top));
    // Corrects for the truncation in RectDistance. The row lies left of the line here, so a
    // distance that is too large is closed by moving right, the opposite sign to PlaceRightOf.
    other->MoveRegion(CPoint(RectDistance(MetricOf(otherRow()), MetricOf(line)) - 195, 0));
    ASSERT_EQ(RectDistance(MetricOf(otherRow()), MetricOf(line)), 195);
    // The threshold is 200, so 195 falls short by 5, given as 0.05.
    found = Findings("MSG_VM_ELEMENT_TOO_CLOSE_TO_ENTRYROW", u"2.00", u"0.05");
    ASSERT_EQ(found.size(), 1u) << "the row ends 195 before the frame";
    EXPECT_EQ(found[0].Blocks[0], static_cast<IBlock*>(other));
    EXPECT_EQ(found[0].Blocks[1], frame);
}

TEST_F(CheckerFixture, DropoutFindingsListTheFieldsWhoseMarkingColourStays)
{
    // In full colour every colour may drop out: light ones do.
    page->GetColorSystem()->SetMode(CM_Color);
    auto* dropped = KV::CheckCast<CEntryFieldBaseBlock>(AddBlock(0, BT_EntryField, CRect(3000, 3000, 9000, 3600)));
    // A field whose marking colour drops out serves as the counterexample: it must not appear in
    // the findings below.
    dropped->GetMarkingColorInfo()->SetColorValue(CColorValue(DC_White, 0xFFFFFF));
    ASSERT_TRUE(dropped->GetMarkingColorInfo()->IsDropoutColor());
    auto* date = KV::CheckCast<CFormatedEntryFieldBlock>(AddBlock(0, BT_DateField, CRect(3000, 6000, 9000, 6600)));
    date->GetMarkingColorInfo()->SetColorValue(CColorValue(DC_Black, 0));
    // Marking and separator colours are both black, because the findings below need both to stay
    // visible.
    date->GetSeparatorColorInfo()->SetColorValue(CColorValue(DC_Black, 0));
    ASSERT_FALSE(date->GetMarkingColorInfo()->IsDropoutColor());
    const int rows = date->GetRowCount();
    ASSERT_GE(rows, 1);

    for (const char* id :
        {"MSG_VM_GRAYFORM_WITH_NON_DROPOUT_MARKING_COLOR", "MSG_VM_USING_SEPARATOR_WITH_NON_DROPOUT_MARKING_COLOR"}) {
        SCOPED_TRACE(id);
        // The findings are gathered for the page: one finding lists the blocks, and the date field
        // appears in it as many times as it has rows.
        const std::vector<CFormCheckResult> found = Findings(id);
        ASSERT_EQ(found.size(), 1u);
        ASSERT_EQ(found[0].Blocks.Size(), rows) << "the date field once per row, the dropout field never";
        for (const KV::CPtr<IBlock>& block : found[0].Blocks) {
            EXPECT_EQ(block.Ptr(), static_cast<IBlock*>(date));
        }
    }

    // With the date's separator colour dropping out there is nothing to say.
    date->GetSeparatorColorInfo()->SetColorValue(CColorValue(DC_White, 0xFFFFFF));
    // The marking colour is still black, so the change of the separator colour alone makes the
    // finding go away.
    ASSERT_TRUE(date->GetSeparatorColorInfo()->IsDropoutColor());
    EXPECT_EQ(CountOf("MSG_VM_GRAYFORM_WITH_NON_DROPOUT_MARKING_COLOR"), 0);
}

TEST_F(CheckerFixture, PageNameIdentifierAndEmptyForm)
{
    // The fixture's page has no blocks, so the identifier is missing until one is added.
    EXPECT_EQ(CountOf("MSG_VM_CHECKFORM_FORMIDENTIFIER_MISSED"), 1);
    AddBlock(0, BT_Identifier, CRect(3000, 3000, 8000, 4000));
    EXPECT_EQ(CountOf("MSG_VM_CHECKFORM_FORMIDENTIFIER_MISSED"), 0);
    EXPECT_EQ(CountOf("MSG_VM_CHECKFORM_PAGE_NAME_HAS_WRONG_SYMBOLS"), 0);
    // The colon is what the check objects to; the page's name before this gave no finding.
    page->SetName(u"Page: one");
    EXPECT_EQ(CountOf("MSG_VM_CHECKFORM_PAGE_NAME_HAS_WRONG_SYMBOLS"), 1);

    // The braces matter: with parentheses this line would declare a function. A form without pages
    // passes with no findings, not even for the missing identifier, but asking for a page is an
    // internal error.
    CFormChecker none{KV::CArray<CFormLayout*>()};
    KV::CArray<CFormCheckResult> results;
    EXPECT_TRUE(none.CheckForm(results));
    EXPECT_TRUE(results.IsEmpty());
    EXPECT_EQ(ErrorOf([&] { none.GetPage(0); }), "internal");
}

TEST_F(CheckerFixture, TheCheckDistanceOfACheckmarkIsAtLeastTwoAndAHalfMillimetres)
{
    auto* checkmark = KV::CheckCast<CCheckmarkBlock>(AddBlock(0, BT_Checkmark, CRect(3000, 3000, 5000, 3600)));
    // Half of this small box would be less than 2.5 mm, so the lower limit of 250 applies.
    EXPECT_EQ(GetCheckmarkCheckDistance(checkmark), 250);
    checkmark->SetBoxSize(800, 800);
    // Half the box width now exceeds the limit: a width of 800 gives 400. The width is read back
    // from the block, so the test follows the box as it really is.
    EXPECT_EQ(GetCheckmarkCheckDistance(checkmark), checkmark->GetBoxRect().Width() / 2);
    EXPECT_EQ(ErrorOf([] { GetCheckmarkCheckDistance(nullptr); }), "internal");
}

} // namespace
} // namespace formtest
