// The PDF importer over pages filled by hand through the page model's plain
// classes: pages added and sized, the progress dialog, the page frame and
// colour mode, groups, frames and separators, static texts with their fonts
// and sizes, checkmarks and entry fields on new fields, and all-or-nothing.
// The PDF file behind the pages is made by the qpdf tool.
#include "ImporterTestTools.h"

#include "DocumentModel/DocModelNode.h"
#include "Form/Blocks/CheckmarkBlock.h"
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
    ASSERT_EQ(clips.size(), 6u) << "every page is built twice: counted, then converted";
    EXPECT_EQ(clips[0], CRect(0, 0, LetterWidth, LetterHeight));
    EXPECT_EQ(shell.shown, 0) << "the page shown before is shown again";
    // A form with more pages keeps them.
    Import(MakePdf(2));
    EXPECT_EQ(form.GetPageCount(), 3);
}

TEST_F(ImporterFixture, ALandscapeOrTurnedPageGivesALandscapeFormPageThatKeepsItsFarCorner)
{
    const CRect corner(3100, 2400, 3250, 2480);
    Page(0).AddTextBlock(TextBlock({TextRun(corner, "Arial", 50, u"far")}));
    Import(MakePdf(1, "0 0 792 612"));
    EXPECT_EQ(form.GetPage(0)->GetSize(), KV::CSize(LetterHeight, LetterWidth));
    EXPECT_EQ(clips.back(), CRect(0, 0, LetterHeight, LetterWidth));
    const std::vector<CShellBlock*> texts = Blocks(0, BT_StaticText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->GetBoundingRect(), corner);
    const CRect margins = form.GetPage(0)->GetMargins();
    EXPECT_TRUE(margins.right <= LetterHeight && margins.bottom <= LetterWidth && !margins.IsRectEmpty());

    // A portrait page turned a quarter by /Rotate is landscape too.
    Import(MakePdf(1, "0 0 612 792", 90));
    EXPECT_EQ(form.GetPage(0)->GetSize(), KV::CSize(LetterHeight, LetterWidth));
}

TEST_F(ImporterFixture, MoreThanAThousandElementsShowAProgressDialogWithoutCancel)
{
    for (int i = 0; i < 1000; ++i) {
        Page(0).AddVectorImage(PathImage(DVI_Stroke, 0, {}));
    }
    Import(MakePdf(1));
    EXPECT_TRUE(progress.dialogs.empty()) << "1000 elements show none";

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
    const int tenMm = 118;
    const Case cases[] = {
        {"on the inch frame", CRect(inch, inch, LetterWidth - inch, LetterHeight - inch), 0xFFFFFF,
            CRect(inch, inch, LetterWidth - inch, LetterHeight - inch), 1},
        {"the page less 10 mm", CRect(tenMm, tenMm, LetterWidth - tenMm, LetterHeight - tenMm), 0xFFFFFF,
            CRect(tenMm, tenMm, LetterWidth - tenMm, LetterHeight - tenMm), 1},
        {"the whole page", CRect(0, 0, LetterWidth, LetterHeight), 0xFFFFFF, CRect(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetForm();
        // A first import gives the page the PDF page's size.
        Import(MakePdf(1));
        CFormLayout* page = form.GetPage(0);
        page->SetBackgroundInsideMargins(0);
        const CRect before = page->GetMargins();
        Page(0).AddVectorImage(PathImage(DVI_FillNonZero, 1, {Rect(c.rect)}, c.fill, c.fill));
        Import(MakePdf(1));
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
        form.GetPage(0)->SetColorSystemMode(c.modeBefore, false);
        Page(0).AddVectorImage(PathImage(DVI_Stroke, 4, {Move(100, 100), Line(900, 100)}, c.ink, -1));
        Import(MakePdf(1));
        EXPECT_EQ(form.GetPage(0)->GetColorSystemMode(), c.mode);
    }

    // A red-green tie keeps Green on a Green page and gives Red elsewhere.
    for (const int modeBefore : {CM_Green, CM_Gray}) {
        ResetForm();
        form.GetPage(0)->SetColorSystemMode(modeBefore, false);
        Page(0).AddVectorImage(PathImage(DVI_Stroke, 4, {Move(100, 100), Line(900, 100)}, 0x2540FA, -1));
        Page(0).AddVectorImage(PathImage(DVI_Stroke, 4, {Move(100, 200), Line(900, 200)}, 0xB0DA96, -1));
        Import(MakePdf(1));
        EXPECT_EQ(form.GetPage(0)->GetColorSystemMode(), modeBefore == CM_Green ? CM_Green : CM_Red);
    }

    // A page frame in the green palette's light dropout colour gives the
    // page that background, and the green ink keeps the mode.
    ResetForm();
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
    Page(0).AddVectorImage(PathImage(DVI_Stroke, onePoint,
        {Move(200, 1200), Line(1800, 1200), Curve(1900, 1300), Line(1900, 1800), Line(2000, 1900)}, 0, -1));
    Page(0).AddVectorImage(PathImage(DVI_FillNonZero, 1, {Rect(CRect(200, 2000, 1200, 2006))}, 0, 0));
    Import(MakePdf(1));

    const std::vector<CShellBlock*> frames = Blocks(0, BT_Frame);
    ASSERT_EQ(frames.size(), 1u);
    auto* frame = KV::CheckCast<CFrameBlock>(frames[0]);
    EXPECT_EQ(frame->GetBoundingRect(), CRect(400, 500, 1400, 900));
    EXPECT_EQ(frame->GetLineWidth(), 34) << "4 dots in hundredths of a millimetre";
    EXPECT_EQ(frame->GetLineColor()->GetStoredValue().Rgb, 0u) << "black whatever the stroke colour";

    const std::vector<CShellBlock*> separators = Blocks(0, BT_Separator);
    ASSERT_EQ(separators.size(), 3u) << "the curve and the diagonal make nothing";
    auto* horizontal = KV::CheckCast<CSeparatorBlock>(separators[0]);
    EXPECT_EQ(horizontal->GetDirection(), SD_Horizontal);
    EXPECT_EQ(horizontal->GetBoundingRect(), CRect(200, 1198, 1800, 1202)) << "4 dots thick, on the line";
    EXPECT_EQ(horizontal->GetLineWidth(), 34);
    auto* vertical = KV::CheckCast<CSeparatorBlock>(separators[1]);
    EXPECT_EQ(vertical->GetDirection(), SD_Vertical);
    EXPECT_EQ(vertical->GetBoundingRect(), CRect(1898, 1300, 1902, 1800));
    auto* filled = KV::CheckCast<CSeparatorBlock>(separators[2]);
    EXPECT_EQ(filled->GetBoundingRect(), CRect(200, 2000, 1200, 2006));
    EXPECT_EQ(filled->GetLineWidth(), 51) << "6 dots";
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
    EXPECT_EQ(group->GetLineWidth(), 10);
    EXPECT_EQ(group->GetBoundingRect().left, 200);
    EXPECT_EQ(group->GetBoundingRect().right, 1800);
    EXPECT_FALSE(group->IsSameAsFormBackground());
    EXPECT_EQ(group->GetColorInfo()->GetStoredValue().Rgb, 0xE6E6E6u);
    EXPECT_EQ(Blocks(0, BT_Separator).size(), 5u);
    const KV::CRect caption = group->GetCaptionRect();

    // The run that starts at the caption is the caption; 5 dots further right it is not.
    for (const int offset : {0, 4, 5}) {
        SCOPED_TRACE(offset);
        ResetForm();
        Page(0).AddVectorImage(
            PathImage(DVI_Stroke, 1, groupPath(200, 400, 1800, 1200, 600), 0, -1));
        Page(0).AddTextBlock(TextBlock({TextRun(CRect(caption.left + offset, caption.top, caption.left + offset + 300,
                                                caption.top + 40),
            "Arial-BoldMT", 50, u"Address")}));
        Import(MakePdf(1));
        auto* made = KV::CheckCast<CGroupBlock>(Blocks(0, BT_Group).at(0));
        if (offset < 5) {
            EXPECT_EQ(made->GetText().ToUtf8(), "Address");
            EXPECT_TRUE(Blocks(0, BT_StaticText).empty());
        } else {
            EXPECT_EQ(made->GetText().ToUtf8(), " ");
            EXPECT_EQ(Blocks(0, BT_StaticText).size(), 1u);
        }
    }
}

TEST_F(ImporterFixture, TextRunsBecomeStaticTextsInMatchedFamiliesSizesStylesAndColours)
{
    Page(0).AddTextBlock(TextBlock({
        TextRun(CRect(100, 100, 900, 160), "ABCDEF+Arial-BoldMT", 50, u"Name:", 0x00407FFC),
        TextRun(CRect(100, 200, 900, 260), "TimesNewRomanPSMT", 100, u"co\u00ADop"),
        TextRun(CRect(100, 300, 900, 360), "ArialMT,Italic", 50, u"a\tb\u00A0c\uFFFDd"),
        TextRun(CRect(100, 400, 100, 460), "Arial", 50, u"empty"),
    }));
    Import(MakePdf(1));
    const std::vector<CShellBlock*> texts = Blocks(0, BT_StaticText);
    ASSERT_EQ(texts.size(), 3u) << "a run with an empty rectangle makes nothing";
    const auto format = [](CShellBlock* block) {
        return KV::CheckCast<CStaticTextBlock>(block)->GetFormatedText()->GetParagraphs()[0]->GetChars()[0]->GetCharFormat();
    };
    auto* first = KV::CheckCast<CStaticTextBlock>(texts[0]);
    EXPECT_EQ(first->GetText().ToUtf8(), "Name:");
    EXPECT_EQ(first->GetBoundingRect(), CRect(100, 100, 900, 160));
    EXPECT_EQ(format(first)->GetFontName().ToUtf8(), "Arial");
    EXPECT_EQ(format(first)->GetFontSize(), 12) << "12 pt at 300 dots per inch stays 12 pt";
    EXPECT_TRUE(IsFontBold(format(first)));
    EXPECT_EQ(format(first)->GetColor()->GetStoredValue().Rgb, 0x00407FFCu);
    auto* second = KV::CheckCast<CStaticTextBlock>(texts[1]);
    EXPECT_EQ(second->GetText().ToUtf8(), "co-op");
    EXPECT_EQ(format(second)->GetFontName().ToUtf8(), "Times New Roman");
    EXPECT_EQ(format(second)->GetFontSize(), 24);
    auto* third = KV::CheckCast<CStaticTextBlock>(texts[2]);
    EXPECT_EQ(third->GetText().ToUtf8(), "a b c d");
    EXPECT_EQ(format(third)->GetFontName().ToUtf8(), "Arial");
    EXPECT_TRUE(IsFontItalic(format(third)));
}

TEST_F(ImporterFixture, WidgetsBecomeCheckmarksAndEntryFieldsOnNewUniquelyNamedFields)
{
    Page(0).AddCheckBox(new CPdfDocumentAnnotationImpl(CRect(100, 100, 160, 160)));
    Page(0).AddCheckBox(new CPdfDocumentAnnotationImpl(CRect(100, 300, 160, 360)));
    Page(0).AddTextField(new CPdfDocumentAnnotationImpl(CRect(300, 100, 1300, 170)));
    Page(0).AddTextField(new CPdfDocumentAnnotationImpl(CRect(300, 300, 300, 370)));
    // The run beside a checkmark stays a static text.
    Page(0).AddTextBlock(TextBlock({TextRun(CRect(170, 100, 500, 160), "Arial", 50, u"Yes")}));
    Import(MakePdf(1));
    const std::vector<CShellBlock*> checkmarks = Blocks(0, BT_Checkmark);
    const std::vector<CShellBlock*> fields = Blocks(0, BT_EntryField);
    ASSERT_EQ(checkmarks.size(), 2u);
    ASSERT_EQ(fields.size(), 1u) << "a text field with an empty rectangle makes none";
    EXPECT_EQ(Blocks(0, BT_StaticText).size(), 1u);
    EXPECT_EQ(KV::CheckCast<CCheckmarkBlock>(checkmarks[0])->GetText().ToUtf8(), "");
    EXPECT_EQ(fields[0]->GetBoundingRect().TopLeft(), KV::CPoint(300, 100));
    std::set<std::string> names;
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
    form.GetPage(0)->SetColorSystemMode(CM_Gray, false);
    form.ResetUndoStack();
    const int fieldsBefore = form.GetDocumentModel()->GetChildren()->GetCount();
    const KV::CSize sizeBefore = form.GetPage(0)->GetSize();
    Page(0).AddCheckBox(new CPdfDocumentAnnotationImpl(CRect(100, 100, 160, 160)));
    Page(0).AddVectorImage(PathImage(DVI_Stroke, 4, {Move(100, 100), Line(900, 100)}, 0x00407FFC, -1));
    Page(1).AddTextBlock(TextBlock({TextRun(CRect(100, 100, 900, 160), "Arial", 50, u"x")}));
    failAt = 2;
    EXPECT_EQ(ImportTestFixtures::Outcome([&] { Import(MakePdf(3)); }), "ERR_EN_BAD_PDF_OBJECT");
    ASSERT_EQ(form.GetPageCount(), 1);
    EXPECT_EQ(form.GetPage(0)->GetBlocks()->GetCount(), 0);
    EXPECT_EQ(form.GetPage(0)->GetSize(), sizeBefore);
    EXPECT_EQ(form.GetPage(0)->GetColorSystemMode(), CM_Gray);
    EXPECT_EQ(form.GetDocumentModel()->GetChildren()->GetCount(), fieldsBefore);
    EXPECT_FALSE(form.GetUndoStack()->CanUndo());
    EXPECT_EQ(shell.shown, 0);

    // The same import without the failure is one undo step.
    failAt = -1;
    Import(MakePdf(3));
    EXPECT_EQ(form.GetPageCount(), 3);
    form.GetUndoStack()->Undo();
    EXPECT_EQ(form.GetPageCount(), 1);
    EXPECT_EQ(form.GetPage(0)->GetBlocks()->GetCount(), 0);
    EXPECT_FALSE(form.GetUndoStack()->CanUndo());
}
