// The PDF importer over pages filled by hand through the page model's plain
// classes: pages added and sized, the progress dialog, the page frame and
// colour mode, groups, frames and separators, static texts with their fonts
// and sizes, checkmarks and entry fields on new fields, and all-or-nothing.
// The PDF file behind the pages is made by the qpdf tool.
#include "ImporterTestTools.h"
#include "OtherToolsFixtures.h"

#include "DocumentModel/DocModelNode.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Import/PageElements.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/SeparatorBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "TextLayout/FormatedText.h"
#include "Form/FormatInfo.h"
#include "TextLayout/TextFormatInfoImpl.h"

#include <gtest/gtest.h>

#include <set>

using namespace Import;
using namespace importertest;
using KV::CRect;

namespace {

// Letter at 300 dots per inch, as the fixtures' pages are.
constexpr int LetterWidth = 2550;
// Letter is 612 by 792 points, and a point is 300/72 dots: 612 × 300 / 72 = 2550 and 792 × 300 /
// 72 = 3300.
constexpr int LetterHeight = 3300;

} // namespace

TEST_F(ImporterFixture, AThreePagePdfIntoAOnePageFormGivesThreePagesOfItsSize)
{
    ASSERT_EQ(form.GetPageCount(), 1);
    Import(MakePdf(3));
    ASSERT_EQ(form.GetPageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(form.GetPage(i)->GetSize(), KV::CSize(LetterWidth, LetterHeight)) << "page " << i;
    }
    // Three pages built twice give six clip rectangles. A change that builds a page once, or a
    // third time, shows up here first.
    ASSERT_EQ(clips.size(), 6u) << "every page is built twice: counted, then converted";
    EXPECT_EQ(clips[0], CRect(0, 0, LetterWidth, LetterHeight));
    EXPECT_EQ(shell.shown, 0) << "the page shown before is shown again";
    // A form with more pages keeps them.
    Import(MakePdf(2));
    EXPECT_EQ(form.GetPageCount(), 3);
}

TEST_F(ImporterFixture, ALandscapeOrTurnedPageGivesALandscapeFormPageThatKeepsItsFarCorner)
{
    // The right edge at 3250 lies beyond the 2550 dots of an upright Letter page, so a page
    // clipped or sized before it is turned would lose or cut this run.
    const CRect corner(3100, 2400, 3250, 2480);
    Page(0).AddTextBlock(TextBlock({TextRun(corner, "Arial", 50, u"far")}));
    Import(MakePdf(1, "0 0 792 612"));
    EXPECT_EQ(form.GetPage(0)->GetSize(), KV::CSize(LetterHeight, LetterWidth));
    EXPECT_EQ(clips.back(), CRect(0, 0, LetterHeight, LetterWidth));
    const std::vector<CShellBlock*> texts = Blocks(0, BT_StaticText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->GetBoundingRect(), corner);
    const CRect margins = form.GetPage(0)->GetMargins();
    // Margins kept from the upright page could reach down to 3300, below the 2550 dots of the
    // landscape page, so they have to be fitted when the size changes.
    EXPECT_TRUE(margins.right <= LetterHeight && margins.bottom <= LetterWidth && !margins.IsRectEmpty());

    // A portrait page turned a quarter by /Rotate is landscape too.
    Import(MakePdf(1, "0 0 612 792", 90));
    EXPECT_EQ(form.GetPage(0)->GetSize(), KV::CSize(LetterHeight, LetterWidth));
}

TEST_F(ImporterFixture, MoreThanAThousandElementsShowAProgressDialogWithoutCancel)
{
    // Path images without segments make no block, yet each counts as an element. The limit is
    // tested from both sides: 1000 elements stay silent, 1001 show the dialog.
    for (int i = 0; i < 1000; ++i) {
        Page(0).AddVectorImage(PathImage(DVI_Stroke, 0, {}));
    }
    Import(MakePdf(1));
    EXPECT_TRUE(progress.dialogs.empty()) << "1000 elements show none";

    // Drops the first 1000 elements; without this the second import would count 2001.
    models.clear();
    for (int i = 0; i < 1001; ++i) {
        Page(0).AddVectorImage(PathImage(DVI_Stroke, 0, {}));
    }
    Import(MakePdf(1));
    ASSERT_EQ(progress.dialogs.size(), 1u);
    const CProgressDouble::CDialog& dialog = progress.dialogs[0];
    EXPECT_EQ(dialog.caption, KV::MessageText("MSG_VM_PDF_IMPORT_PROGRESS_DIALOG_NAME").ToUtf8());
    EXPECT_EQ(dialog.comment,
        KV::SubstParam(KV::MessageText("MSG_VM_PDF_IMPORT_PROGRESS_DIALOG_COMMENT"), u"1001").ToUtf8());
    EXPECT_FALSE(dialog.canCancel);
    // Range and final position have to agree: an element skipped or consumed twice while
    // converting would leave the position off 1001.
    EXPECT_EQ(dialog.range, 1001);
    EXPECT_EQ(dialog.position, 1001) << "every path is consumed once";
    EXPECT_TRUE(dialog.closed);
}

TEST_F(ImporterFixture, AFilledRectangleOnTheInchFrameSetsTheMarginsAndMakesNoBlock)
{
    struct Case {
        const char* name;
        CRect rect;
        std::int32_t fill;
        CRect margins; // empty: unchanged
        int insideMargins;
    };
    const int inch = 300;
    // 10 mm is 10 / 25.4 × 300 = 118.1 dots, rounded to 118.
    const int tenMm = 118;
    const Case cases[] = {
        {"on the inch frame", CRect(inch, inch, LetterWidth - inch, LetterHeight - inch), 0xFFFFFF,
            CRect(inch, inch, LetterWidth - inch, LetterHeight - inch), 1},
        {"the page less 10 mm", CRect(tenMm, tenMm, LetterWidth - tenMm, LetterHeight - tenMm), 0xFFFFFF,
            CRect(tenMm, tenMm, LetterWidth - tenMm, LetterHeight - tenMm), 1},
        {"the whole page", CRect(0, 0, LetterWidth, LetterHeight), 0xFFFFFF, CRect(), 0},
        // Round the inch frame but reaching far off the page to the left:
        // the margins are cut at the page's edge.
        {"past the page's left edge", CRect(-1250000000, 258, 2292, 3050), 0xFFFFFF, CRect(0, 258, 2292, 3050), 1},
    };
    // The last case differs from the inch frame by 42 dots at the top and the right and by 50 at
    // the bottom, so the match has a tolerance, and the margins follow the drawn rectangle and not
    // the ideal frame. Its left edge of -1250000000 becomes 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetForm();
        // A first import gives the page the PDF page's size.
        Import(MakePdf(1));
        CFormLayout* page = form.GetPage(0);
        // Cleared after the first import, so that a 1 below can come from the second import alone.
        page->SetBackgroundInsideMargins(0);
        // Read after the first import has sized the page, since sizing may move the margins; the
        // whole-page case compares with this value.
        const CRect before = page->GetMargins();
        Page(0).AddVectorImage(PathImage(DVI_FillNonZero, 1, {Rect(c.rect)}, c.fill, c.fill));
        Import(MakePdf(1));
        // An empty rectangle in the table means that the margins have to stay as they were. A fill
        // of the whole page is still taken as the page frame, for it makes no block, but it sets
        // no margins.
        EXPECT_EQ(page->GetMargins(), c.margins.IsRectEmpty() ? before : c.margins);
        EXPECT_EQ(page->GetBackgroundInsideMargins(), c.insideMargins);
        EXPECT_EQ(page->GetBackgroundColorInfo()->GetStoredValue().Dropout, DC_White);
        EXPECT_EQ(page->GetBlocks()->GetCount(), 0) << "the page frame is no block";
    }
}

TEST_F(ImporterFixture, TheInkColoursChooseTheColourModeAndTheLightFrameItsBackground)
{
    struct Case {
        const char* name;
        std::int32_t ink;
        int modeBefore;
        int mode;
    };
    const Case cases[] = {
        {"orange deep dropout", 0x00407FFC, CM_Gray, CM_Orange},
        {"grey deep dropout", 0x999999, CM_Red, CM_Gray},
        {"black is entry 4", 0x000000, CM_Red, CM_Red},
        {"white is entry 0", 0xFFFFFF, CM_Green, CM_Green},
        {"no palette colour", 0x123456, CM_Green, CM_Green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetForm();
        // Each case starts from a mode chosen to make its result telling: a palette ink has to
        // change it, while black, white and an unknown colour have to leave it alone.
        form.GetPage(0)->SetColorSystemMode(c.modeBefore, false);
        // A single stroke is enough to decide the mode when no other palette has ink on the page.
        // The -1 stands in the fill's place, as the path is stroked and not filled.
        Page(0).AddVectorImage(PathImage(DVI_Stroke, 4, {Move(100, 100), Line(900, 100)}, c.ink, -1));
        Import(MakePdf(1));
        EXPECT_EQ(form.GetPage(0)->GetColorSystemMode(), c.mode);
    }

    // A red-green tie keeps Green on a Green page and gives Red elsewhere.
    for (const int modeBefore : {CM_Green, CM_Gray}) {
        ResetForm();
        form.GetPage(0)->SetColorSystemMode(modeBefore, false);
        // Red in the lowest byte again: 0x2540FA is a red with FA in that byte, and 0xB0DA96 below
        // is a green with DA in the middle one. One stroke of each gives the tie.
        Page(0).AddVectorImage(PathImage(DVI_Stroke, 4, {Move(100, 100), Line(900, 100)}, 0x2540FA, -1));
        Page(0).AddVectorImage(PathImage(DVI_Stroke, 4, {Move(100, 200), Line(900, 200)}, 0xB0DA96, -1));
        Import(MakePdf(1));
        EXPECT_EQ(form.GetPage(0)->GetColorSystemMode(), modeBefore == CM_Green ? CM_Green : CM_Red);
    }

    // A page frame in the green palette's light dropout colour gives the
    // page that background, and the green ink keeps the mode.
    ResetForm();
    // Covers the whole page, so it sets no margins, but its fill still counts both as ink for the
    // colour mode and as the page's background.
    Page(0).AddVectorImage(PathImage(DVI_FillNonZero, 1, {Rect(CRect(0, 0, LetterWidth, LetterHeight))}, 0xF0F8EA, 0xF0F8EA));
    Import(MakePdf(1));
    EXPECT_EQ(form.GetPage(0)->GetColorSystemMode(), CM_Green);
    EXPECT_EQ(form.GetPage(0)->GetBackgroundColorInfo()->GetStoredValue().Dropout, DC_LightDropout);
}

TEST_F(ImporterFixture, StrokedRectanglesBecomeBlackFramesAndLinesSeparatorsOfTheirThickness)
{
    // 1 pt at 300 dots per inch: 4 1/6 dots.
    const rational64 onePoint(300000, 72000);
    Page(0).AddVectorImage(PathImage(DVI_Stroke, onePoint, {Rect(CRect(400, 500, 1400, 900))}, 0x0000FF, -1));
    // One path with five points: a horizontal line, a curve to (1900, 1300), a vertical line and a
    // diagonal. The importer has to judge each segment by itself and go on from the curve's end
    // point, or the vertical line would start in the wrong place.
    Page(0).AddVectorImage(PathImage(DVI_Stroke, onePoint,
        {Move(200, 1200), Line(1800, 1200), Curve(1900, 1300), Line(1900, 1800), Line(2000, 1900)}, 0, -1));
    Page(0).AddVectorImage(PathImage(DVI_FillNonZero, 1, {Rect(CRect(200, 2000, 1200, 2006))}, 0, 0));
    Import(MakePdf(1));

    const std::vector<CShellBlock*> frames = Blocks(0, BT_Frame);
    ASSERT_EQ(frames.size(), 1u);
    auto* frame = KV::CheckCast<CFrameBlock>(frames[0]);
    EXPECT_EQ(frame->GetBoundingRect(), CRect(400, 500, 1400, 900));
    // Line widths are stored in hundredths of a millimetre: 4 dots × 2540 / 300 = 33.9, rounded to
    // 34.
    EXPECT_EQ(frame->GetLineWidth(), 34) << "4 dots in hundredths of a millimetre";
    EXPECT_EQ(frame->GetLineColor()->GetStoredValue().Rgb, 0u) << "black whatever the stroke colour";

    const std::vector<CShellBlock*> separators = Blocks(0, BT_Separator);
    // Two separators come from the open path and one from the filled rectangle. The indexes below
    // rely on the blocks coming in the order in which the paths were added.
    ASSERT_EQ(separators.size(), 3u) << "the curve and the diagonal make nothing";
    auto* horizontal = KV::CheckCast<CSeparatorBlock>(separators[0]);
    EXPECT_EQ(horizontal->GetDirection(), SD_Horizontal);
    // A stroke lies centred on its path: y = 1200 with 4 dots of thickness runs from 1198 to 1202.
    // The vertical line at x = 1900 spreads to 1898 and 1902 in the same way.
    EXPECT_EQ(horizontal->GetBoundingRect(), CRect(200, 1198, 1800, 1202)) << "4 dots thick, on the line";
    EXPECT_EQ(horizontal->GetLineWidth(), 34);
    auto* vertical = KV::CheckCast<CSeparatorBlock>(separators[1]);
    EXPECT_EQ(vertical->GetDirection(), SD_Vertical);
    EXPECT_EQ(vertical->GetBoundingRect(), CRect(1898, 1300, 1902, 1800));
    auto* filled = KV::CheckCast<CSeparatorBlock>(separators[2]);
    // A thin filled rectangle is already the outline of its line, so it keeps its own bounds and
    // is not widened about a centre. Its height is the thickness: 6 × 2540 / 300 = 50.8, rounded
    // to 51.
    EXPECT_EQ(filled->GetBoundingRect(), CRect(200, 2000, 1200, 2006));
    EXPECT_EQ(filled->GetLineWidth(), 51) << "6 dots";
}

TEST_F(ImporterFixture, FilledOutlinesOfStrokesBecomeTheFrameOrTheLineThatWasDrawn)
{
    // A box's outline: the outer loop with a slanted corner join, the inner loop 4 dots in.
    Page(0).AddVectorImage(PathImage(DVI_FillNonZero, 1,
        {Move(400, 500), Line(1399, 500), Line(1400, 501), Line(1400, 900), Line(400, 900), {Import::DSK_ClosePath},
            Move(404, 504), Line(404, 896), Line(1396, 896), Line(1396, 504), {Import::DSK_ClosePath}},
        0, 0));
    // A thin line's outline, and one folded flat (it has the group shape).
    Page(0).AddVectorImage(PathImage(DVI_FillNonZero, 1,
        {Move(400, 1200), Line(1800, 1200), Line(1800, 1204), Line(400, 1204), {Import::DSK_ClosePath}}, 0, 0));
    // The outline has no height, so its bounds give no thickness; the 4 dots come from the image's
    // line width, centred on y = 1500 as 1498 to 1502. Its one move and five lines are what a
    // group's path has too, so the group test must not claim it.
    Page(0).AddVectorImage(PathImage(DVI_FillNonZero, 4,
        {Move(400, 1500), Line(1800, 1500), Line(1800, 1500), Line(1800, 1500), Line(1800, 1500), Line(400, 1500),
            {Import::DSK_ClosePath}},
        0, 0));
    Import(MakePdf(1));
    const std::vector<CShellBlock*> frames = Blocks(0, BT_Frame);
    ASSERT_EQ(frames.size(), 1u);
    // The bounds are those of the outer loop, and the thickness is the distance to the inner loop,
    // 404 - 400 = 4 dots. The corner cut by one dot must not turn the box into separate lines.
    EXPECT_EQ(frames[0]->GetBoundingRect(), CRect(400, 500, 1400, 900));
    EXPECT_EQ(KV::CheckCast<CFrameBlock>(frames[0])->GetLineWidth(), 34) << "4 dots";
    const std::vector<CShellBlock*> separators = Blocks(0, BT_Separator);
    ASSERT_EQ(separators.size(), 2u);
    // The outline with a height keeps it: 1200 to 1204 is the drawn rectangle itself, not a stroke
    // centred on one of its edges.
    EXPECT_EQ(separators[0]->GetBoundingRect(), CRect(400, 1200, 1800, 1204));
    EXPECT_EQ(separators[1]->GetBoundingRect(), CRect(400, 1498, 1800, 1502));
    EXPECT_TRUE(Blocks(0, BT_Group).empty());
}

TEST_F(ImporterFixture, AGroupShapedPathBecomesAGroupWithTheRunInItsCaptionPlace)
{
    // From the top edge right of the caption gap round the box, back to its left.
    const auto groupPath = [](int left, int top, int right, int bottom, int gapEnd) {
        return std::vector<TDocumentPathSegment>{Move(gapEnd, top), Line(right, top), Line(right, bottom),
            Line(left, bottom), Line(left, top), Line(left + 10, top)};
    };
    // 0.05 mm: less than a dot, so one dot, 0.08 mm, widened to 0.1 mm.
    Page(0).AddVectorImage(
        PathImage(DVI_Stroke | DVI_FillNonZero, rational64(59, 100), groupPath(200, 400, 1800, 1200, 600), 0x999999, 0xE6E6E6));
    // 3 mm: no group; its five lines are separators.
    Page(0).AddVectorImage(PathImage(DVI_Stroke, 35, groupPath(200, 1600, 1800, 2400, 600), 0, -1));
    Import(MakePdf(1));
    const std::vector<CShellBlock*> groups = Blocks(0, BT_Group);
    ASSERT_EQ(groups.size(), 1u);
    auto* group = KV::CheckCast<CGroupBlock>(groups[0]);
    // In hundredths of a millimetre: one dot is 2540 / 300 = 8.5, below the smallest width used
    // for a group, so 10 is stored.
    EXPECT_EQ(group->GetLineWidth(), 10);
    EXPECT_EQ(group->GetBoundingRect().left, 200);
    EXPECT_EQ(group->GetBoundingRect().right, 1800);
    // The path is filled as well as stroked, so the group gets a background of its own in the fill
    // colour and must not follow the form's.
    EXPECT_FALSE(group->IsSameAsFormBackground());
    EXPECT_EQ(group->GetColorInfo()->GetStoredValue().Rgb, 0xE6E6E6u);
    // Top, right, bottom and left edge plus the stub of 10 dots beside the gap. Even that short
    // piece becomes a separator when the path is too thick for a group.
    EXPECT_EQ(Blocks(0, BT_Separator).size(), 5u);
    // Copied from the made group, because ResetForm below discards its page. It stays valid for
    // the later groups, since they are drawn with the same corners and gap.
    const KV::CRect caption = group->GetCaptionRect();

    // The run that starts at the caption is the caption; 5 dots further right it is not.
    for (const int offset : {0, 4, 5}) {
        SCOPED_TRACE(offset);
        ResetForm();
        Page(0).AddVectorImage(
            PathImage(DVI_Stroke, 1, groupPath(200, 400, 1800, 1200, 600), 0, -1));
        // The run is placed relative to the measured caption, so the test holds if the caption's
        // place changes. Its width and height do not matter here; the offset of its left edge
        // decides.
        Page(0).AddTextBlock(TextBlock({TextRun(CRect(caption.left + offset, caption.top, caption.left + offset + 300,
                                                caption.top + 40),
            "Arial-BoldMT", 50, u"Address")}));
        Import(MakePdf(1));
        auto* made = KV::CheckCast<CGroupBlock>(Blocks(0, BT_Group).at(0));
        if (offset < 5) {
            // The caption takes the run away from the page: had it stayed, the text would appear
            // twice, as caption and as static text.
            EXPECT_EQ(made->GetText().ToUtf8(), "Address");
            EXPECT_TRUE(Blocks(0, BT_StaticText).empty());
        } else {
            // A group without a caption run holds a single space, not an empty text.
            EXPECT_EQ(made->GetText().ToUtf8(), " ");
            EXPECT_EQ(Blocks(0, BT_StaticText).size(), 1u);
        }
    }

    // Of two runs in the caption's place the first on the page is the caption,
    // even when the other starts further left; a run below the caption is not.
    ResetForm();
    Page(0).AddVectorImage(PathImage(DVI_Stroke, 1, groupPath(200, 400, 1800, 1200, 600), 0, -1));
    // Makes a run shifted right by offset and down by down from the caption's corner.
    const auto run = [&](int offset, int down, const char16_t* text) {
        return TextRun(CRect(caption.left + offset, caption.top + down, caption.left + offset + 300, caption.top + down + 40),
            "Arial", 50, text);
    };
    // "Below" begins exactly where the caption ends, one caption height down, so it is out
    // although its left edge fits. "First" is 3 dots off, inside the tolerance, and comes before
    // "Second" in the order of the text blocks.
    Page(0).AddTextBlock(TextBlock({run(0, caption.Height(), u"Below"), run(3, 0, u"First")}));
    Page(0).AddTextBlock(TextBlock({run(0, 0, u"Second")}));
    Import(MakePdf(1));
    EXPECT_EQ(KV::CheckCast<CGroupBlock>(Blocks(0, BT_Group).at(0))->GetText().ToUtf8(), "First");
    // "Below" and "Second" remain; a run that loses the caption's place must not vanish.
    EXPECT_EQ(Blocks(0, BT_StaticText).size(), 2u);
}

TEST_F(ImporterFixture, TextRunsBecomeStaticTextsInMatchedFamiliesSizesStylesAndColours)
{
    // All four runs share one text block, yet each becomes a static text of its own with its own
    // font. The last has equal left and right edges and so no width.
    Page(0).AddTextBlock(TextBlock({
        TextRun(CRect(100, 100, 900, 160), "ABCDEF+Arial-BoldMT", 50, u"Name:", 0x00407FFC),
        TextRun(CRect(100, 200, 900, 260), "TimesNewRomanPSMT", 100, u"co\u00ADop"),
        TextRun(CRect(100, 300, 900, 360), "ArialMT,Italic", 50, u"a\tb\u00A0c\uFFFDd"),
        TextRun(CRect(100, 400, 100, 460), "Arial", 50, u"empty"),
    }));
    Import(MakePdf(1));
    const std::vector<CShellBlock*> texts = Blocks(0, BT_StaticText);
    ASSERT_EQ(texts.size(), 3u) << "a run with an empty rectangle makes nothing";
    // Reads the format of the first character of the first paragraph, so it needs a block with
    // some text in it.
    const auto format = [](CShellBlock* block) {
        return KV::CheckCast<CStaticTextBlock>(block)->GetFormatedText()->GetParagraphs()[0]->GetChars()[0]->GetCharFormat();
    };
    auto* first = KV::CheckCast<CStaticTextBlock>(texts[0]);
    EXPECT_EQ(first->GetText().ToUtf8(), "Name:");
    EXPECT_EQ(first->GetBoundingRect(), CRect(100, 100, 900, 160));
    EXPECT_EQ(format(first)->GetFontName().ToUtf8(), "Arial");
    EXPECT_EQ(format(first)->GetFontSize(), 12) << "12 pt at 300 dots per inch stays 12 pt";
    EXPECT_TRUE(IsFontBold(format(first)));
    // A text keeps the colour of its run, unlike a frame, which is made black whatever its stroke.
    EXPECT_EQ(format(first)->GetColor()->GetStoredValue().Rgb, 0x00407FFCu);
    auto* second = KV::CheckCast<CStaticTextBlock>(texts[1]);
    // The soft hyphen has to become a visible hyphen; dropped or turned into a space it would
    // change the word.
    EXPECT_EQ(second->GetText().ToUtf8(), "co-op");
    EXPECT_EQ(format(second)->GetFontName().ToUtf8(), "Times New Roman");
    // 100 dots × 72 / 300 = 24 points.
    EXPECT_EQ(format(second)->GetFontSize(), 24);
    auto* third = KV::CheckCast<CStaticTextBlock>(texts[2]);
    // Tab, no-break space and U+FFFD each become one space, so the text keeps its length.
    EXPECT_EQ(third->GetText().ToUtf8(), "a b c d");
    EXPECT_EQ(format(third)->GetFontName().ToUtf8(), "Arial");
    EXPECT_TRUE(IsFontItalic(format(third)));
}

TEST_F(ImporterFixture, WidgetsBecomeCheckmarksAndEntryFieldsOnNewUniquelyNamedFields)
{
    Page(0).AddCheckBox(new CPdfDocumentAnnotationImpl(CRect(100, 100, 160, 160)));
    Page(0).AddCheckBox(new CPdfDocumentAnnotationImpl(CRect(100, 300, 160, 360)));
    Page(0).AddTextField(new CPdfDocumentAnnotationImpl(CRect(300, 100, 1300, 170)));
    // Left and right are both 300: the widget has no width, so neither a block nor a field is
    // wanted for it.
    Page(0).AddTextField(new CPdfDocumentAnnotationImpl(CRect(300, 300, 300, 370)));
    // The run beside a checkmark stays a static text.
    Page(0).AddTextBlock(TextBlock({TextRun(CRect(170, 100, 500, 160), "Arial", 50, u"Yes")}));
    Import(MakePdf(1));
    const std::vector<CShellBlock*> checkmarks = Blocks(0, BT_Checkmark);
    const std::vector<CShellBlock*> fields = Blocks(0, BT_EntryField);
    ASSERT_EQ(checkmarks.size(), 2u);
    ASSERT_EQ(fields.size(), 1u) << "a text field with an empty rectangle makes none";
    EXPECT_EQ(Blocks(0, BT_StaticText).size(), 1u);
    // The run "Yes" lies 10 dots right of the first box, but it is not taken over as the
    // checkmark's text, unlike a run in a group's caption place.
    EXPECT_EQ(KV::CheckCast<CCheckmarkBlock>(checkmarks[0])->GetText().ToUtf8(), "");
    EXPECT_EQ(fields[0]->GetBoundingRect().TopLeft(), KV::CPoint(300, 100));
    std::set<std::string> names;
    // Follows each block to its field: the uid must be set and must be found in the form's
    // document model. Equal names would collapse in the set, so its size of 3 proves them
    // distinct.
    for (CShellBlock* block : {checkmarks[0], checkmarks[1], fields[0]}) {
        ASSERT_FALSE(block->GetFieldUid().IsEmpty());
        CDocModelNode* field = form.GetDocumentModel()->FindById(block->GetFieldUid());
        ASSERT_NE(field, nullptr);
        names.insert(field->GetName().ToUtf8());
    }
    EXPECT_EQ(names.size(), 3u) << "each field has its own name";
}

TEST_F(ImporterFixture, AFailingPageTakesBackEverythingTheImportDid)
{
    // Grey, so that the orange stroke on the first page would change the mode if the import were
    // not taken back.
    form.GetPage(0)->SetColorSystemMode(CM_Gray, false);
    // Forgets the set-up above, so CanUndo below speaks of the import alone.
    form.ResetUndoStack();
    const int fieldsBefore = form.GetDocumentModel()->GetChildren()->GetCount();
    const KV::CSize sizeBefore = form.GetPage(0)->GetSize();
    // The first page gets a checkmark with a new field and ink that changes the mode, so blocks,
    // fields, mode, size and page count all have something to lose if the roll-back is incomplete.
    Page(0).AddCheckBox(new CPdfDocumentAnnotationImpl(CRect(100, 100, 160, 160)));
    Page(0).AddVectorImage(PathImage(DVI_Stroke, 4, {Move(100, 100), Line(900, 100)}, 0x00407FFC, -1));
    Page(1).AddTextBlock(TextBlock({TextRun(CRect(100, 100, 900, 160), "Arial", 50, u"x")}));
    failAt = 2;
    EXPECT_EQ(ImportTestFixtures::Outcome([&] { Import(MakePdf(3)); }), "ERR_IMAGE_PDF_DAMAGED_PAGE")
        << "a damaged object is reported with its page";
    ASSERT_EQ(form.GetPageCount(), 1);
    EXPECT_EQ(form.GetPage(0)->GetBlocks()->GetCount(), 0);
    EXPECT_EQ(form.GetPage(0)->GetSize(), sizeBefore);
    EXPECT_EQ(form.GetPage(0)->GetColorSystemMode(), CM_Gray);
    EXPECT_EQ(form.GetDocumentModel()->GetChildren()->GetCount(), fieldsBefore);
    // The failed import must not leave a step behind either: undoing one would work on pages and
    // fields that are no longer there.
    EXPECT_FALSE(form.GetUndoStack()->CanUndo());
    EXPECT_EQ(shell.shown, 0);

    // The same import without the failure is one undo step.
    failAt = -1;
    // The page models still hold their elements, so this is the same import and shows that the
    // failed one left the form usable.
    Import(MakePdf(3));
    EXPECT_EQ(form.GetPageCount(), 3);
    // One call has to take back the added pages, the blocks and the fields together; CanUndo being
    // false afterwards shows that no second step was recorded.
    form.GetUndoStack()->Undo();
    EXPECT_EQ(form.GetPageCount(), 1);
    EXPECT_EQ(form.GetPage(0)->GetBlocks()->GetCount(), 0);
    EXPECT_FALSE(form.GetUndoStack()->CanUndo());
}

// ----- Files read through the library-backed page model ---------------------------------

namespace {

// A Letter page made by qpdf: a white page frame on the inch frame, a blue
// stroked rectangle, a 1 pt line, a 12 pt text in Arial bold, a hyphenated
// word in Helvetica's standard encoding (whose hyphen is U+00AD), a check box
// and a text field; extra content as given.
QByteArray DrawnPageSource(const QByteArray& extraContent = QByteArray(), int pages = 1)
{
    // PDF measures in points from the lower left corner with y upwards. The white rectangle runs
    // from 72 to 540 and from 72 to 720, one inch inside a page of 612 by 792, which gives 300 to
    // 2250 and 300 to 3000 dots.
    const QByteArray content = "q 1 1 1 rg 72 72 468 648 re f Q\n"
                               "0 0 1 RG 2 w 100 600 200 100 re S\n"
                               "0 0 0 RG 1 w 100 500 m 400 500 l S\n"
                               "BT /F1 12 Tf 100 450 Td (Name:) Tj ET\n"
                               "BT /F2 12 Tf 300 450 Td (co-op) Tj ET\n" +
        extraContent;
    QByteArray kids;
    QByteArray pageObjects;
    // The pages are numbered from 10 on, clear of the fixed objects up to 9, and share one content
    // stream and the same two widgets, so every page shows the same elements.
    for (int i = 0; i < pages; ++i) {
        kids += QByteArray::number(10 + i) + " 0 R ";
        pageObjects += QByteArray::number(10 + i) +
            " 0 obj << /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 9 0 R >> >> /Contents 4 0 R"
            " /Annots [6 0 R 7 0 R] >> endobj\n";
    }
    // Written without a cross-reference table, so changed content needs no offsets; qpdf builds
    // the table when WritePdf passes the source through it. The stream's length does have to match
    // and is taken from the content's size.
    return "%PDF-1.4\n"
           "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R] >> >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [" +
        kids + "] /Count " + QByteArray::number(pages) +
        " /MediaBox [0 0 612 792] >> endobj\n"
        "4 0 obj << /Length " +
        QByteArray::number(content.size()) + " >> stream\n" + content +
        "\nendstream endobj\n"
        "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Arial-BoldMT /Encoding /WinAnsiEncoding >> endobj\n"
        "6 0 obj << /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /Rect [100 300 112 312]"
        " /AP << /N << /On 8 0 R /Off 8 0 R >> >> >> endobj\n"
        "7 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [100 200 300 220] >> endobj\n"
        "9 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
        "8 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 12 12] /Length 0 >> stream\n\nendstream endobj\n" +
        pageObjects + "trailer << /Root 1 0 R >>\n%%EOF\n";
}

KV::CUnicodeString WritePdf(const QByteArray& source, const QString& name)
{
    const QString folder = ImportTestFixtures::Fixtures::Get().Folder();
    ImportTestFixtures::WriteAll(folder + QStringLiteral("/source-") + name, source);
    // The static id keeps the file identifier equal from run to run, so the bytes made from a
    // source do not change with it. Source and result have different names because qpdf reads one
    // while it writes the other.
    ImportTestFixtures::RunQpdf(
        {QStringLiteral("--static-id"), folder + QStringLiteral("/source-") + name, folder + QStringLiteral("/") + name});
    return ImportTestFixtures::Wide(folder + QStringLiteral("/") + name);
}

// The importer as the program runs it: page models built from the file.
struct LibraryImporterFixture : ImporterFixture {
    LibraryImporterFixture()
    {
        // Runs after the base fixture's constructor, so it replaces what that set up. The empty
        // builder takes the hand-filled pages out of the way, and the models are then built from
        // the file through the registered layer.
        RegisterPageContentLayer();
        SetPageModelBuilder({});
    }
};

} // namespace

TEST_F(LibraryImporterFixture, ADrawnPageBecomesItsBlocks)
{
    Import(WritePdf(DrawnPageSource(), QStringLiteral("drawn.pdf")));
    CFormLayout* page = form.GetPage(0);
    EXPECT_EQ(page->GetSize(), KV::CSize(LetterWidth, LetterHeight));
    EXPECT_EQ(page->GetMargins(), CRect(300, 300, LetterWidth - 300, LetterHeight - 300)) << "the inch frame";
    EXPECT_EQ(page->GetBackgroundInsideMargins(), 1);

    const std::vector<CShellBlock*> frames = Blocks(0, BT_Frame);
    ASSERT_EQ(frames.size(), 1u);
    // From 100 600 200 100 in points: left 100 × 300 / 72 = 416.7, so 417, and right 1250. The y
    // axis is turned over: the top is (792 - 700) × 300 / 72 = 383 and the bottom (792 - 600) ×
    // 300 / 72 = 800.
    EXPECT_EQ(frames[0]->GetBoundingRect(), CRect(417, 383, 1250, 800));
    // The file strokes this rectangle in blue; the frame is black all the same.
    EXPECT_EQ(KV::CheckCast<CFrameBlock>(frames[0])->GetLineColor()->GetStoredValue().Rgb, 0u);
    const std::vector<CShellBlock*> separators = Blocks(0, BT_Separator);
    ASSERT_EQ(separators.size(), 1u);
    // The line at y = 500 lies (792 - 500) × 300 / 72 = 1216.7 dots down, rounded to 1217, and its
    // 4 dots spread to 1215 and 1219. It ends at 400 × 300 / 72 = 1667.
    EXPECT_EQ(separators[0]->GetBoundingRect(), CRect(417, 1215, 1667, 1219));

    const std::vector<CShellBlock*> texts = Blocks(0, BT_StaticText);
    ASSERT_EQ(texts.size(), 2u);
    auto* text = KV::CheckCast<CStaticTextBlock>(texts[0]);
    EXPECT_EQ(text->GetText().ToUtf8(), "Name:");
    const CCharFormatInfoImpl* format = text->GetFormatedText()->GetParagraphs()[0]->GetChars()[0]->GetCharFormat();
    EXPECT_EQ(format->GetFontName().ToUtf8(), "Arial");
    EXPECT_EQ(format->GetFontSize(), 12);
    EXPECT_TRUE(IsFontBold(format));
    EXPECT_EQ(text->GetBoundingRect().left, 417);
    // The file holds an ordinary hyphen byte, which this font's encoding reads as a soft hyphen;
    // the importer has to make a plain one of it again.
    EXPECT_EQ(KV::CheckCast<CStaticTextBlock>(texts[1])->GetText().ToUtf8(), "co-op");

    ASSERT_EQ(Blocks(0, BT_Checkmark).size(), 1u);
    // The checkmark fits itself around its box.
    EXPECT_EQ(Blocks(0, BT_Checkmark)[0]->GetBoundingRect().left, 417);
    // The box's upper edge at 312 points lies (792 - 312) × 300 / 72 = 2000 dots down; 3 dots are
    // allowed because the block sets its own size.
    EXPECT_NEAR(Blocks(0, BT_Checkmark)[0]->GetBoundingRect().top, 2000, 3);
    ASSERT_EQ(Blocks(0, BT_EntryField).size(), 1u);
    // The upper edge at 220 points gives (792 - 220) × 300 / 72 = 2383.3 dots. The size is left
    // out, as with the fields on the hand-filled pages.
    EXPECT_EQ(Blocks(0, BT_EntryField)[0]->GetBoundingRect().TopLeft(), KV::CPoint(417, 2383));
}

TEST_F(LibraryImporterFixture, ShapesReachingFarBeyondThePageAreClippedToItAndTheFormReopens)
{
    // Under a scale of 10,000 a unit is some 41,667 dots: the shapes reach
    // 1.25 billion dots to each side of the page, so their widths pass the
    // int range.
    const struct {
        const char* name;
        QByteArray content;
        int frames, separators;
        CRect first;
    } cases[] = {
        // A frame round the page and one wholly off it (dropped).
        {"far-frame", "10000 0 0 10000 0 0 cm 0.0001 w -30000 -30000 60000 60000 re S"
                      " -30000 -30000 10 10 re S",
            1, 0, CRect(0, 0, LetterWidth, LetterHeight)},
        // A filled outline with slanted edges: no frame, and its one upright
        // edge lies off the page.
        {"filled-diagonal", "10000 0 0 10000 0 0 cm -30000 -30000 m 30000 30000 l 30000 -30000 l h f", 0, 0, CRect()},
        // A 1 pt line across the page, 100 pt above its foot (written
        // without the scale, which would scale its width too).
        {"stroked-line", "1 w -300000000 100 m 300000000 100 l S", 0, 1,
            CRect(0, LetterHeight - 419, LetterWidth, LetterHeight - 415)},
    };
    // In the first case 30000 × 10000 points are 1.25 billion dots, so each edge fits an int but
    // the width of 2.5 billion does not: clipping has to come before any width is computed. In the
    // last, 100 points are 416.7 dots, so the line is centred on 2883 and runs from 2881 to 2885.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetForm();
        const QByteArray source = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                  "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >> endobj\n"
                                  "3 0 obj << /Type /Page /Parent 2 0 R /Contents 4 0 R >> endobj\n"
                                  "4 0 obj << /Length "
            + QByteArray::number(c.content.size()) + " >> stream\n" + c.content
            + "\nendstream endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
        ASSERT_EQ(ImportTestFixtures::Outcome(
                      [&] { Import(WritePdf(source, QString::fromLatin1(c.name) + QStringLiteral(".pdf"))); }),
            "ok");
        const std::vector<CShellBlock*> frames = Blocks(0, BT_Frame);
        const std::vector<CShellBlock*> separators = Blocks(0, BT_Separator);
        ASSERT_EQ(static_cast<int>(frames.size()), c.frames);
        ASSERT_EQ(static_cast<int>(separators.size()), c.separators);
        if (!frames.empty() || !separators.empty()) {
            // No case makes both kinds, so the first block of whichever list is filled is the one
            // to compare with.
            EXPECT_EQ((frames.empty() ? separators : frames)[0]->GetBoundingRect(), c.first);
        }
        // The frame round the page must not push the margins beyond it, whether or not it is taken
        // for a page frame.
        const CRect margins = form.GetPage(0)->GetMargins();
        EXPECT_TRUE(margins.left >= 0 && margins.top >= 0 && margins.right <= LetterWidth
            && margins.bottom <= LetterHeight);
        // What the import made, the page reader reads back.
        const KV::CUnicodeString path = Path((std::string(c.name) + ".vmf").c_str());
        ASSERT_TRUE(form.SaveAs(path));
        // A second form object, so the blocks counted below come from the saved file and not from
        // memory. It is given the fixture's owner before Open.
        CFormFile opened;
        opened.SetOwner(&owner);
        ASSERT_EQ(ImportTestFixtures::Outcome([&] { opened.Open(path, false); }), "ok");
        EXPECT_EQ(opened.GetPage(0)->GetBlocks()->GetCount(), c.frames + c.separators);
    }
}

TEST_F(LibraryImporterFixture, PagesAndTheProgressDialogFollowTheFile)
{
    Import(WritePdf(DrawnPageSource(QByteArray(), 3), QStringLiteral("three.pdf")));
    ASSERT_EQ(form.GetPageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // The pages share one content stream in the file, but each has to get blocks of its own.
        EXPECT_EQ(Blocks(i, BT_StaticText).size(), 2u) << "page " << i;
    }
    EXPECT_TRUE(progress.dialogs.empty());

    // The drawn page has 3 paths, 2 text blocks and 2 widgets: 993 more
    // paths make 1000 elements, 994 make 1001.
    for (const int extra : {993, 994}) {
        ResetForm();
        QByteArray paths;
        // The x position repeats after 500 paths, so later lines lie on earlier ones; elements are
        // counted, not distinct shapes, and each copy still adds one.
        for (int i = 0; i < extra; ++i) {
            paths += "0.8 0.8 0.8 RG " + QByteArray::number(10 + i % 500) + " 20 m " +
                QByteArray::number(10 + i % 500) + " 40 l S\n";
        }
        // Cleared in each round, so the count is that of one import and the dialog examined after
        // the loop is the one from the round with 1001 elements.
        progress.dialogs.clear();
        Import(WritePdf(DrawnPageSource(paths), QStringLiteral("many-%1.pdf").arg(extra)));
        EXPECT_EQ(progress.dialogs.size(), extra == 993 ? 0u : 1u) << extra;
    }
    ASSERT_EQ(progress.dialogs.size(), 1u);
    EXPECT_TRUE(progress.dialogs[0].closed);
    EXPECT_EQ(progress.dialogs[0].range, 1001);
}

TEST_F(LibraryImporterFixture, ADamagedFileGivesACheckedErrorAndLeavesTheFormAsItWas)
{
    const KV::CUnicodeString good = WritePdf(DrawnPageSource(), QStringLiteral("good.pdf"));
    // The bytes are taken from a file that qpdf has completed, so the damage falls on a
    // well-formed PDF and not on the rough source.
    const QByteArray original = ImportTestFixtures::ReadAll(QString::fromStdString(good.ToUtf8()));
    const QString damaged = ImportTestFixtures::Fixtures::Get().Folder() + QStringLiteral("/damaged.pdf");
    int failures = 0;
    // Called once for each damaged copy. The form is reset first, for a copy that imported well
    // would otherwise leave its blocks to the next one.
    ImportTestFixtures::ForEachDamagedCopy(original, "drawn page", [&](const QByteArray& bytes, const std::string& what) {
        SCOPED_TRACE(what);
        ResetForm();
        const KV::CSize size = form.GetPage(0)->GetSize();
        ImportTestFixtures::WriteAll(damaged, bytes);
        const std::string outcome = ImportTestFixtures::Outcome([&] { Import(ImportTestFixtures::Wide(damaged)); });
        // Some damage does no harm to the reading, and then a normal import is right. The
        // expectations below hold for the copies that fail.
        if (outcome == "ok") {
            return;
        }
        ++failures;
        EXPECT_NE(outcome, "internal");
        // rfind with position 0 tests whether the text starts with these words. Damage to the
        // content has to be reported as such, not as trouble with reading the file or as an
        // internal error.
        EXPECT_EQ(outcome.rfind("file exception", 0), std::string::npos) << outcome;
        EXPECT_EQ(form.GetPageCount(), 1);
        EXPECT_EQ(form.GetPage(0)->GetBlocks()->GetCount(), 0);
        EXPECT_EQ(form.GetPage(0)->GetSize(), size);
        EXPECT_FALSE(form.GetUndoStack()->CanUndo());
    });
    // Without this the test would pass even if no copy had failed and none of the checks in the
    // callback had run.
    EXPECT_GT(failures, 0);
}

TEST_F(LibraryImporterFixture, PagesOfOtherToolsBecomeTextsAtQtsPlacesAFrameAndSeparators)
{
    const ImportTestFixtures::COtherToolsPage& drawn = ImportTestFixtures::OtherToolsPage();
    // Points to dots at 300 per inch, without turning y over: the recorded places already count
    // from the top of the page.
    const auto dots = [](double points) { return points * 300 / 72; };
    // Both files are measured against the same record of what was drawn, so the two writers have
    // to lead to the same blocks although they may describe a shape differently.
    for (const QString& file : {drawn.QtFile, drawn.CairoFile}) {
        SCOPED_TRACE(file.toStdString());
        ResetForm();
        // The families installed on this computer.
        CPdfImporter importer(&view);
        importer.Import(ImportTestFixtures::Wide(file));
        EXPECT_EQ(form.GetPage(0)->GetSize(), KV::CSize(LetterWidth, LetterHeight));

        // Every text Qt drew starts a static text on its baseline, in its
        // family and size.
        const std::vector<CShellBlock*> texts = Blocks(0, BT_StaticText);
        for (const ImportTestFixtures::COtherToolsText& qt : drawn.Texts) {
            SCOPED_TRACE(qt.Text.toStdString());
            bool found = false;
            for (CShellBlock* block : texts) {
                const CRect rect = block->GetBoundingRect();
                // A block belongs to the text if its left edge is within 2 dots of the baseline's
                // start and the baseline runs through its height. The texts themselves are not
                // compared, so a run split by the writer still matches by its first piece.
                if (std::abs(rect.left - dots(qt.Baseline.x())) > 2 || rect.top > dots(qt.Baseline.y()) ||
                    rect.bottom < dots(qt.Baseline.y())) {
                    continue;
                }
                // The search goes on after a match, so every block at this place has to have the
                // right family and size, not just the first.
                found = true;
                const CCharFormatInfoImpl* format = KV::CheckCast<CStaticTextBlock>(block)
                                                        ->GetFormatedText()
                                                        ->GetParagraphs()[0]
                                                        ->GetChars()[0]
                                                        ->GetCharFormat();
                EXPECT_EQ(format->GetFontName().ToUtf8(), qt.Family.toStdString());
                EXPECT_EQ(format->GetFontSize(), static_cast<int>(qt.PointSize));
            }
            EXPECT_TRUE(found);
        }

        // The box a frame, the two lines separators where Qt drew them.
        const std::vector<CShellBlock*> frames = Blocks(0, BT_Frame);
        ASSERT_EQ(frames.size(), 1u);
        const CRect frame = frames[0]->GetBoundingRect();
        EXPECT_NEAR(frame.left, dots(drawn.Frame.left()), 2);
        EXPECT_NEAR(frame.top, dots(drawn.Frame.top()), 2);
        EXPECT_NEAR(frame.right, dots(drawn.Frame.right()), 2);
        EXPECT_NEAR(frame.bottom, dots(drawn.Frame.bottom()), 2);
        const std::vector<CShellBlock*> separators = Blocks(0, BT_Separator);
        // Checked before the loop, which pairs separators and drawn lines by index and so needs
        // equal counts and the same order.
        ASSERT_EQ(separators.size(), drawn.Lines.size());
        for (std::size_t l = 0; l < drawn.Lines.size(); ++l) {
            const CRect rect = separators[l]->GetBoundingRect();
            EXPECT_EQ(KV::CheckCast<CSeparatorBlock>(separators[l])->GetDirection(), SD_Horizontal);
            // The recorded line has no thickness, so it is compared with the middle of the
            // separator. Dividing by 2.0 keeps the half dot: edges at 100 and 103 give 101.5.
            EXPECT_NEAR((rect.top + rect.bottom) / 2.0, dots(drawn.Lines[l].From.y()), 2) << "line " << l;
            EXPECT_NEAR(rect.left, dots(drawn.Lines[l].From.x()), 2);
            EXPECT_NEAR(rect.right, dots(drawn.Lines[l].To.x()), 2);
        }
    }
}
