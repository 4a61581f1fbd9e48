// The entry-field base and the text entry field: defaults by colour mode, the
// effective marking type, undoable attributes, the cell geometry at 300 dots
// per inch (fitting cells, row cell counts, row and cell rectangles and bounds
// by orientation, turning), the hint in the cells, the font fitting, the XML
// item, the archive with its older versions, and the text rule field.
#include "BlockKindsTestTools.h"

#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "Form/Blocks/TableBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/BlocksLinks.h"
#include "win/WinLocale.h"

using KV::CArray;
using KV::CPtr;
using KV::CRect;
using KV::CSize;
using KV::CUnicodeString;
using kindtest::CBytes;

namespace {

// Preset 0 at 300 dots per inch: cell 47 × 59, cell gap 14, row gap 35.
constexpr int W = 47;
constexpr int H = 59;
constexpr int A = 14;
constexpr int B = 35;
// The step from one cell to the next in a row, 47 + 14 = 61 dots.
constexpr int P = W + A;
// The step from one row to the next, 59 + 35 = 94 dots.
constexpr int Q = H + B;

// The fixture for the entry fields. It builds blocks that hold an exact number of rows and cells
// at preset 0, so the expected rectangles can be written with the constants above, and it turns a
// row of hint cells into a short string.
class EntryField : public kindtest::CKindFixture {
protected:
    CEntryFieldBlock* NewField(const CRect& rect) { return Create<CEntryFieldBlock>(BT_EntryField, rect); }

    // A field of the rows and cells per row at (100, 100).
    CEntryFieldBlock* FieldOf(int rows, int cells)
    {
        // A row needs a cell gap before the first cell and after the last: 3 cells take 3 * 61 +
        // 14 = 197 dots. In height half a row gap lies above and below, 17 after whole-number
        // division, so one row takes 94 + 34 - 35 = 93 and two take 187.
        return NewField(CRect(100, 100, 100 + cells * P + A, 100 + rows * Q + 2 * (B / 2) - B));
    }

    // Joins the texts of one row's cells, with an underscore for each empty cell, so that "AB___"
    // shows the place of every text and the number of cells together. A cell holding two
    // characters adds both without a break.
    static std::string CellTexts(const CEntryFieldBaseBlock* field, int row)
    {
        CEntryCellTexts cells;
        field->GetRowCellTexts(cells, row);
        std::string text;
        for (const CEntryCellText& cell : cells) {
            text += cell.Text.IsEmpty() ? "_" : cell.Text.ToUtf8();
        }
        return text;
    }
};

} // namespace

TEST_F(EntryField, DefaultsFollowTheColourModeOfThePage)
{
    struct Case {
        TColorMode mode;
        int markingType;
        int markingColor;
        int hintColor;
    };
    // The White marking lines of the other modes would print white on the
    // white page: they become Black as well.
    for (const Case& c : {Case{CM_Gray, 3, DC_Black, DC_LightDropout}, Case{CM_BlackWhite, 4, DC_Black, DC_White},
             Case{CM_Color, 3, DC_Black, DC_White}, Case{CM_Red, 3, DC_Black, DC_LightDropout}}) {
        // The mode has to be set before the field is constructed, because the defaults compared
        // below are chosen for the page's mode at that time.
        page->GetColorSystem()->SetMode(c.mode);
        CPtr<CEntryFieldBlock> field = Construct<CEntryFieldBlock>(BT_EntryField);
        SCOPED_TRACE(static_cast<int>(c.mode));
        EXPECT_EQ(field->GetMarkingType(), c.markingType);
        EXPECT_EQ(field->GetMarkingColorInfo()->GetStoredValue().Dropout, c.markingColor);
        EXPECT_EQ(field->GetHintColorInfo()->GetStoredValue().Dropout, c.hintColor);
        // Compared with the page's own conversion and not with a number of dots, so the check
        // follows the page's resolution.
        EXPECT_EQ(field->GetLineWidth(), page->MetricToDots(14));
        EXPECT_EQ(field->GetDotInterval(), 6);
        EXPECT_EQ(field->GetCellCount(), 1);
        EXPECT_TRUE(field->IsCellCountByWidth());
        EXPECT_TRUE(field->IsAutoFontSize());
        EXPECT_EQ(field->GetFontName(), CUnicodeString(u"Arial"));
    }
}

TEST_F(EntryField, TheEffectiveMarkingTypeIsTheNearestAllowedOneTheLargerFirst)
{
    struct Case {
        std::vector<int> allowed;
        int stored;
        int effective;
    };
    // In the first case 0 and 4 are both two steps from 2, and the larger wins. The second takes
    // the nearer 3, the third falls back to 1 because nothing larger is allowed, and the last
    // keeps a type that is allowed itself.
    for (const Case& c : {Case{{0, 4}, 2, 4}, Case{{3, 4}, 2, 3}, Case{{0, 1}, 3, 1}, Case{{2}, 2, 2}}) {
        std::vector<int> list = c.allowed;
        // MT_Count ends the list. The builder reads up to it, so a list without it has no known
        // end.
        list.push_back(MT_Count);
        EXPECT_EQ(NearestMarkingType(c.stored, BuildMarkingTypeSet(list)), c.effective);
    }
    // Six entries and no end mark: the builder must stop with an error and not read on past the
    // array.
    const int unended[] = {0, 1, 2, 3, 4, 0};
    EXPECT_THROW(BuildMarkingTypeSet(unended), KV::CInternalException);
    // Here the end mark is present, so the type 6 itself is what is refused.
    const int outside[] = {6, MT_Count};
    EXPECT_THROW(BuildMarkingTypeSet(outside), KV::CInternalException);
    CArray<int> types;
    const int some[] = {4, 1, MT_Count};
    MarkingTypeSetToArray(BuildMarkingTypeSet(some), types);
    EXPECT_EQ(types.Size(), 2);
    // The list named 4 before 1, but the array comes back in ascending order, because the set does
    // not keep the order of the list.
    EXPECT_EQ(types[0], 1);
    EXPECT_EQ(MarkingTypeXmlName(4), CUnicodeString(u"LettersInSeparateDottedFrames"));
    EXPECT_THROW(MarkingTypeXmlName(5), KV::CInternalException);
}

TEST_F(EntryField, InATableOfStrongColoursOnlyDottedFramesAreAllowed)
{
    page->GetColorSystem()->SetMode(CM_Color);
    CEntryFieldBlock* field = FieldOf(1, 3);
    field->SetMarkingType(MT_LettersInComb);
    // A cell block has the table's member part as parent.
    CPtr<CTableBlock> table = Construct<CTableBlock>(BT_Table);
    field->SetParent(table->GetGroupPart());
    // The getter answers the type in effect, not the stored one. The stored comb survives the stay
    // in the table and is answered again once the parent is cleared.
    EXPECT_EQ(field->GetMarkingType(), MT_LettersInSeparateDottedFrames);
    field->ClearParent();
    EXPECT_EQ(field->GetMarkingType(), MT_LettersInComb);
    // The same table in the gray mode lets the comb through, so the restriction depends on the
    // parent and the colour mode together.
    page->GetColorSystem()->SetMode(CM_Gray);
    field->SetParent(table->GetGroupPart());
    EXPECT_EQ(field->GetMarkingType(), MT_LettersInComb);
    field->ClearParent();
}

TEST_F(EntryField, AttributeChangesNotifyAndUndoAndEqualValuesDoNothing)
{
    CEntryFieldBlock* field = FieldOf(1, 5);
    // Making the block may have left steps of its own. They are dropped so that CanUndo speaks for
    // the calls below alone.
    stack->Clear();
    kindtest::CChangeRecorder& calls = Listen(field);
    field->SetCellCount(field->GetCellCount());
    // No bold lines and alignment at the bottom are what a new field already has, so these calls
    // must neither notify nor record.
    field->SetBoldLines(false);
    field->SetVerticalAlignment(VA_Bottom);
    EXPECT_TRUE(calls.calls.empty());
    EXPECT_FALSE(stack->CanUndo());

    // A negative count is taken as 0 and not refused. The call is outside any group and makes an
    // undo step of its own, the last one undone below.
    field->SetCellCount(-3);
    EXPECT_EQ(field->GetCellCount(), 0);
    EXPECT_EQ(calls.Text(), "before after");
    {
        // Merged inside one group: one step back restores both.
        CUndoGroupGuard group(stack.Ptr());
        field->SetMultiRow(true);
        field->SetLineWidth(9);
    }
    field->SetHintText(u"ABC", true);
    // The steps come back in reverse order: first the hint, then the merged pair of multi-row and
    // line width, then the cell count.
    stack->Undo();
    EXPECT_EQ(field->GetHintText(), CUnicodeString());
    stack->Undo();
    EXPECT_FALSE(field->IsMultiRow());
    EXPECT_EQ(field->GetLineWidth(), page->MetricToDots(14));
    EXPECT_EQ(field->GetCellCount(), 0);
    stack->Undo();
    EXPECT_EQ(field->GetCellCount(), 1);
    // Two redos bring back the count and then the merged pair; the hint's step is left undone.
    stack->Redo();
    stack->Redo();
    EXPECT_TRUE(field->IsMultiRow());
    EXPECT_EQ(field->GetLineWidth(), 9);
}

TEST_F(EntryField, TheFontNameSetThroughTheBlockFormatIsTheOneItAnswers)
{
    CEntryFieldBlock* field = FieldOf(1, 5);
    field->SetFontName(u"Courier New");
    EXPECT_EQ(field->GetFontName(), CUnicodeString(u"Courier New"));
    // The block and its hint format must not hold two different fonts, so a name or size set on
    // the block has to show in the format as well.
    EXPECT_EQ(field->GetHintFormat()->GetFontName(), CUnicodeString(u"Courier New"));
    field->SetFontSize(20);
    EXPECT_EQ(field->GetHintFormat()->GetFontSize(), 20);
}

TEST_F(EntryField, CellsFitTheBlockAtThePagesResolution)
{
    CPtr<CEntryFieldBlock> probe = Construct<CEntryFieldBlock>(BT_EntryField);
    EXPECT_EQ(probe->GetCellSize(), CSize(W, H));
    EXPECT_EQ(probe->GetCellGap(), A);
    EXPECT_EQ(probe->GetRowGap(), B);
    // The default size has room for seven cells: 7 * 61 + 14 = 441 wide and 59 + 34 = 93 high. The
    // minimum has room for one, 75 by 93.
    const CSize seven = probe->GetDefaultSize();
    EXPECT_EQ(seven, CSize(7 * P + A, H + 2 * (B / 2)));
    EXPECT_EQ(probe->GetMinSize(), CSize(P + A, H + 2 * (B / 2)));

    CEntryFieldBlock* field = NewField(CRect(0, 0, seven.cx, seven.cy));
    EXPECT_EQ(field->GetFittingCellsPerRow(), 7);
    // One dot less than seven cells need drops the whole seventh cell, as no part of a cell is
    // counted.
    field->SetRegionRect(CRect(0, 0, seven.cx - 1, seven.cy));
    EXPECT_EQ(field->GetFittingCellsPerRow(), 6);
    // One cell needs 14 + 47 + 14 = 75 dots and the block has 74, so none fits. GetCellsPerRow
    // still answers 1, which gives code working with it at least one cell.
    field->SetRegionRect(CRect(0, 0, 2 * A + W - 1, seven.cy));
    EXPECT_EQ(field->GetFittingCellsPerRow(), 0);
    EXPECT_EQ(field->GetCellsPerRow(), 1);

    // Each page resolution has presets of its own.
    CPtr<CFormLayout> fine = CreateA4FormLayout(nullptr);
    fine->SetResolution(600);
    EXPECT_EQ(GetCellSizePreset(fine.Ptr(), CST_Medium).CellWidth, fine->MetricToDots(400));
    // Asked after the page of 600 dots per inch on purpose: its presets must not have replaced
    // those of the page at 300.
    EXPECT_EQ(GetCellSizePreset(page.Ptr(), CST_Medium).CellWidth, W);
    EXPECT_EQ(CellSizeTypeFromSize(500, 650), CST_Large);
    // With the same width of 500, a height of 600 gives the medium type and 650 the large one, so
    // the height takes part in the choice.
    EXPECT_EQ(CellSizeTypeFromSize(500, 600), CST_Medium);
    EXPECT_EQ(CellSizeTypeFromSize(300, 400), CST_Small);
}

TEST_F(EntryField, RowCellCountsFollowMultiRowAndTheFixedCount)
{
    CEntryFieldBlock* single = FieldOf(1, 7);
    single->SetCellCountByWidth(false);
    single->SetCellCount(10);
    // The fixed count of 10 is more than the 7 cells that fit, so the row is cut to 7 and the
    // field reports that it cannot hold its count. With a count of 5 the row is shorter than the
    // block allows.
    EXPECT_EQ(single->GetRowCellCount(0), 7);
    EXPECT_FALSE(single->CanHoldCellCount());
    single->SetCellCount(5);
    EXPECT_EQ(single->GetRowCellCount(0), 5);
    EXPECT_TRUE(single->CanHoldCellCount());

    CEntryFieldBlock* multi = FieldOf(4, 4);
    multi->SetMultiRow(true);
    multi->SetCellCountByWidth(false);
    multi->SetCellCount(10);
    EXPECT_EQ(multi->GetRowCount(), 4);
    // Ten cells are dealt out over rows of four: 4, 4, then the remaining 2, and nothing for the
    // last row. A row past the need answers 0, while a row the block does not have is an error.
    const int expected[] = {4, 4, 2, 0};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(multi->GetRowCellCount(row), expected[row]) << row;
    }
    EXPECT_THROW(multi->GetRowCellCount(4), KV::CInternalException);
    // With the count taken from the width, the stored 10 no longer matters and the last row is
    // full again.
    multi->SetCellCountByWidth(true);
    EXPECT_EQ(multi->GetRowCellCount(3), 4);
}

TEST_F(EntryField, RowsCellsAndBoundsLieByOrientation)
{
    CEntryFieldBlock* field = FieldOf(2, 3);
    field->SetMultiRow(true);
    CRect row;
    field->GetRowRect(1, row);
    // The second row starts at 100 + 17 + 94 = 211 and ends at 270. Its width runs from the first
    // cell at 114 to the end of the third at 283, without the gap that follows the last cell.
    EXPECT_EQ(row, CRect(100 + A, 100 + B / 2 + Q, 100 + A + 3 * P - A, 100 + B / 2 + Q + H));
    CRect outer;
    field->GetRowOuterRect(1, outer);
    // The outer rectangle takes a whole cell gap on both sides, but a third of the row gap above,
    // 11, and half of it below, 17. Together that is less than the 35 between two rows, so
    // neighbouring outer rectangles do not overlap.
    EXPECT_EQ(outer, CRect(row.left - A, row.top - B / 3, row.right + A, row.bottom + B / 2));
    CArray<CRect> cells;
    field->GetRowCellRects(cells, 0);
    ASSERT_EQ(cells.Size(), 3);
    EXPECT_EQ(cells[2], CRect(100 + A + 2 * P, 100 + B / 2, 100 + A + 2 * P + W, 100 + B / 2 + H));
    CRect bounds;
    CArray<int> lines;
    field->GetRowCellBounds(0, bounds, lines);
    // Three cells have four dividing lines, the two ends included. They run through the middle of
    // the gaps: the first at 114 - 7 = 107, the last at 107 + 183 = 290.
    ASSERT_EQ(lines.Size(), 4);
    EXPECT_EQ(lines[0], 100 + A - A / 2);
    EXPECT_EQ(lines[3], 100 + A - A / 2 + 3 * P);
    // Above and below the cells the bounds add an eighth of the row gap, 4 dots, giving 113 to
    // 180.
    EXPECT_EQ(bounds, CRect(lines[0], 100 + B / 2 - B / 8, lines[3], 100 + B / 2 - B / 8 + H + 2 * (B / 8)));
    field->SetMarkingType(MT_LettersInComb);
    CRect frame;
    field->GetRowFrameRect(frame, 0);
    // For the comb the frame is the same rectangle as the bounds of the cells, so the outline and
    // the dividing lines meet.
    EXPECT_EQ(frame, bounds);

    // Bottom to top: the first cell is the lowest, the lines still run down.
    CEntryFieldBlock* up = NewField(CRect(100, 100, 100 + H + 2 * (B / 2), 100 + 3 * P + A));
    up->SetOrientation(TO_BottomToTop);
    EXPECT_EQ(up->GetCellSize(), CSize(H, W));
    EXPECT_EQ(up->GetFittingCellsPerRow(), 3);
    up->GetRowCellRects(cells, 0);
    ASSERT_EQ(cells.Size(), 3);
    // The block is 197 high, from 100 to 297. The first cell is at 100 + 14 + 122 = 236 and the
    // third at 114, so the index rises upwards. Width and height of the cell have changed places.
    EXPECT_EQ(cells[0], CRect(100 + B / 2, 100 + A + 2 * P, 100 + B / 2 + H, 100 + A + 2 * P + W));
    EXPECT_EQ(cells[2].top, 100 + A);
    up->GetRowCellBounds(0, bounds, lines);
    // The lines are ordered by coordinate and not by cell, so here the first line belongs to the
    // last cell.
    EXPECT_LT(lines[0], lines[3]);
    EXPECT_EQ(bounds.left, 100 + B / 2 - B / 8);

    // Top to bottom: rows start at the right.
    up->SetOrientation(TO_TopToBottom);
    up->GetRowCellRects(cells, 0);
    // The first row is measured from the right edge at 193: 193 - 17 - 59 = 117 up to 176. The
    // cells then run downwards from 114 in steps of 61.
    EXPECT_EQ(cells[0], CRect(up->GetBoundingRect().right - B / 2 - H, 100 + A, up->GetBoundingRect().right - B / 2,
                            100 + A + W));
    EXPECT_EQ(cells[1].top, cells[0].top + P);
}

TEST_F(EntryField, TurningSwapsTheSidesOnlyBetweenHorizontalAndVertical)
{
    CEntryFieldBlock* field = NewField(CRect(200, 200, 500, 300));
    field->SetOrientationRotating(TO_BottomToTop);
    // The block of 300 by 100 becomes 100 by 300 and keeps its left top corner.
    EXPECT_EQ(field->GetBoundingRect(), CRect(200, 200, 300, 500));
    field->SetOrientationRotating(TO_TopToBottom);
    // From one vertical direction to the other the sides stay as they are; swapping them again
    // would lay the block flat.
    EXPECT_EQ(field->GetBoundingRect(), CRect(200, 200, 300, 500));
    // Each turn is a step of its own, so two undos are needed. The orientation and the rectangle
    // must come back together.
    stack->Undo();
    stack->Undo();
    EXPECT_EQ(field->GetOrientation(), TO_LeftToRight);
    EXPECT_EQ(field->GetBoundingRect(), CRect(200, 200, 500, 300));
}

TEST_F(EntryField, ResizingToAnotherPresetKeepsRowsAndCells)
{
    CEntryFieldBlock* field = FieldOf(1, 4);
    field->ResizeToCellSizeType(CST_Large);
    EXPECT_EQ(field->GetCellSizeType(), CST_Large);
    EXPECT_EQ(field->GetCellsPerRow(), 4);
    // The size is asked from the block again, which now answers for the large preset. After the
    // undo the same call answers for the medium one, so both checks compare the rectangle with the
    // preset then in force.
    EXPECT_EQ(field->GetBoundingRect().Size(), field->GetCellsSize(1, 4));
    stack->Undo();
    EXPECT_EQ(field->GetCellSizeType(), CST_Medium);
    EXPECT_EQ(field->GetBoundingRect().Size(), field->GetCellsSize(1, 4));
}

TEST_F(EntryField, TheHintFontFollowsTheCellsAndKeepsItsSizeWithoutRoom)
{
    CEntryFieldBlock* field = FieldOf(1, 4);
    const int medium = field->GetFontSize();
    EXPECT_GT(medium, 0);
    field->SetCellSizeType(CST_Large);
    // The automatic size has to grow with the cells as soon as the type is set, without a separate
    // call to refit the font.
    EXPECT_GT(field->GetFontSize(), medium);
    EXPECT_EQ(field->GetHintFormat()->GetFontSize(), field->GetFontSize());

    // Lines six times as wide as the cell leave no room: the size stays.
    const int large = field->GetFontSize();
    field->SetLineWidth(W);
    field->SetCellSizeType(CST_Small);
    EXPECT_EQ(field->GetFontSize(), large);

    field->SetAutoFontSize(false);
    // The thin line makes room in the cells again, so it is the switched-off automatic size that
    // keeps the font as it is, not a lack of room.
    field->SetLineWidth(1);
    field->SetCellSizeType(CST_Large);
    EXPECT_EQ(field->GetFontSize(), large);
}

TEST_F(EntryField, TheHintIsSpreadOverTheCellsByAlignment)
{
    kindtest::CTextDrawerDouble drawer;
    CEntryFieldBlock* field = FieldOf(2, 5);
    field->SetHintText(u"AB", false);
    EXPECT_EQ(CellTexts(field, 0), "AB___");
    field->SetHorizontalAlignment(HA_Right);
    EXPECT_EQ(CellTexts(field, 0), "___AB");
    field->SetHorizontalAlignment(HA_Centered);
    // Three cells are free. Half of them, rounded down to one, goes before the text, so the odd
    // cell ends up behind it.
    EXPECT_EQ(CellTexts(field, 0), "_AB__");
    EXPECT_EQ(drawer.lastResolution, 300);

    field->SetHorizontalAlignment(HA_Left);
    field->SetHintText(u"ABCDEFG", false);
    // The field has room for two rows, but as long as it is not multi-row the text beyond the five
    // cells is left out.
    EXPECT_EQ(CellTexts(field, 0), "ABCDE");
    field->SetMultiRow(true);
    // Changing to several rows carries F and G over to the second row. The cells laid out for the
    // single row must not be used again here.
    EXPECT_EQ(CellTexts(field, 1), "FG___");
}

// A drawer whose clusters are pairs of characters.
class CPairsDrawer : public kindtest::CTextDrawerDouble {
public:
    void GetClusterRects(CFormatedText* text, int resolution, const CRegion& region, CTextPieces& pieces,
        bool perCluster) override
    {
        CTextPieces single;
        kindtest::CTextDrawerDouble::GetClusterRects(text, resolution, region, single, perCluster);
        // The output is filled from scratch, so pieces the caller left in the array cannot mix
        // with the new ones.
        pieces.DeleteAll();
        for (int i = 0; i < single.Size(); i += 2) {
            // The joined piece takes over the other values of the first of its two. With an odd
            // number the last character stays a piece of its own.
            CTextPiece piece = single[i];
            if (i + 1 < single.Size()) {
                piece.Text += single[i + 1].Text;
            }
            pieces.Add(piece);
        }
    }
};

// The hint's cells are kept between paints by a key that holds the drawer's
// registration: another drawer lays the same hint out anew.
TEST_F(EntryField, TheHintsCellsComeFromTheDrawerRegisteredNow)
{
    CEntryFieldBlock* field = FieldOf(1, 5);
    field->SetHintText(u"ABCD", false);
    {
        kindtest::CTextDrawerDouble drawer;
        EXPECT_EQ(CellTexts(field, 0), "ABCD_");
    }
    {
        CPairsDrawer pairs;
        // The field still has five cells: "AB", "CD" and three empty ones. The joined string is
        // therefore seven characters long although no cell was added.
        EXPECT_EQ(CellTexts(field, 0), "ABCD___");
    }
    // A third drawer after the second has gone. Drawers made in turn like this can lie at the same
    // address, so an address alone would not be enough to notice the change.
    kindtest::CTextDrawerDouble drawer;
    EXPECT_EQ(CellTexts(field, 0), "ABCD_");
}

TEST_F(EntryField, TheXmlItemDescribesMarkingRowsHintAndOrientation)
{
    kindtest::CTextDrawerDouble drawer;
    page->GetColorSystem()->SetMode(CM_Gray);
    CEntryFieldBlock* field = FieldOf(1, 2);
    // The second character has a meaning in XML and must appear escaped in the text, as the list
    // of parts below expects.
    field->SetHintText(u"X<", false);
    const std::string xml = field->GetXmlDescription(300).ToUtf8();
    for (const char* part : {"Type=\"EntryField\"", "<MarkingType>LettersInSeparateFrames</MarkingType>",
             "<MarkingColor>Black</MarkingColor>", "<EntryRows>", "<CellsCount>2</CellsCount>", "<Cells>",
             "<HintTextFormat>", "<Text>X&lt;</Text>", "<FillData DataType=\"Text\"/>",
             "<BlockOrientation>LeftToRight</BlockOrientation>"}) {
        EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
    }
    // The order of the elements counts as well as their presence: marking before rows, and hint
    // before the fill data.
    EXPECT_LT(xml.find("<MarkingType>"), xml.find("<EntryRows>"));
    EXPECT_LT(xml.find("<HintText>"), xml.find("<FillData"));
}

TEST_F(EntryField, TheArchiveKeepsEveryAttribute)
{
    CEntryFieldBlock* field = FieldOf(2, 3);
    // The values set here and below are chosen to differ from those of a new field, so an
    // attribute missing from the archive shows as a default in the copy.
    field->SetMarkingType(MT_LettersInFrame);
    field->SetCellSizeType(CST_Small);
    field->SetLineWidth(5);
    field->SetBoldLines(true);
    field->SetDotInterval(9);
    field->SetMultiRow(true);
    field->SetCellCountByWidth(false);
    field->SetCellCount(4);
    field->SetAutoFontSize(false);
    field->SetHintText(u"Hint", false);
    field->SetOrientation(TO_TopToBottom);
    field->GetMarkingColorInfo()->SetColorValue(CColorValue(DC_DeepDropout, 0));
    field->SetHorizontalAlignment(HA_Right);

    CPtr<CEntryFieldBlock> copy = Construct<CEntryFieldBlock>(BT_EntryField);
    EXPECT_EQ(Load(copy.Ptr(), Store(field)), 0);
    EXPECT_EQ(copy->GetMarkingType(), MT_LettersInFrame);
    EXPECT_EQ(copy->GetCellSizeType(), CST_Small);
    EXPECT_EQ(copy->GetLineWidth(), 5);
    EXPECT_TRUE(copy->GetBoldLines());
    EXPECT_EQ(copy->GetDotInterval(), 9);
    EXPECT_TRUE(copy->IsMultiRow());
    EXPECT_FALSE(copy->IsCellCountByWidth());
    EXPECT_EQ(copy->GetCellCount(), 4);
    EXPECT_FALSE(copy->IsAutoFontSize());
    EXPECT_EQ(copy->GetHintText(), CUnicodeString(u"Hint"));
    EXPECT_EQ(copy->GetOrientation(), TO_TopToBottom);
    EXPECT_EQ(copy->GetMarkingColorInfo()->GetStoredValue().Dropout, DC_DeepDropout);
    EXPECT_EQ(copy->GetHorizontalAlignment(), HA_Right);
    EXPECT_EQ(copy->GetBoundingRect(), field->GetBoundingRect());

    // A damaged archive is refused.
    CBytes bytes = Store(field);
    // Three bytes cut from the end leave the last value incomplete. The load must report this and
    // not accept a field that was read in part.
    bytes.resize(bytes.size() - 3);
    ExpectRefused(copy.Ptr(), bytes);
}

TEST_F(EntryField, OlderArchivesLoadWhatTheyHoldAndKeepTheRest)
{
    CEntryFieldBlock* field = FieldOf(1, 3);
    auto older = [&](int version, int lineWidth) {
        return testbytes::StoreBytes([&](KV::CArchive& archive) {
            // The oldest layout: version, base part, marking type and cell size, then six 32-bit
            // numbers for line width, bold lines, dot interval, multi-row, cell count and the
            // count taken from the width. The switches are stored as whole numbers.
            archive << std::int32_t(version);
            field->CBaseBlock::Serialize(archive);
            archive.WriteSmallValue(MT_LettersInComb);
            archive.WriteSmallValue(CST_Large);
            archive << std::int32_t(lineWidth) << std::int32_t(1) << std::int32_t(7) << std::int32_t(1)
                    << std::int32_t(12) << std::int32_t(0);
        });
    };
    CPtr<CEntryFieldBlock> copy = Construct<CEntryFieldBlock>(BT_EntryField);
    // The size a new field has, kept for comparison after the load.
    const int fontSize = copy->GetFontSize();
    EXPECT_EQ(Load(copy.Ptr(), older(1, 4)), 0);
    EXPECT_EQ(copy->GetMarkingType(), MT_LettersInComb);
    EXPECT_EQ(copy->GetCellSizeType(), CST_Large);
    EXPECT_EQ(copy->GetLineWidth(), 4);
    EXPECT_TRUE(copy->GetBoldLines());
    EXPECT_EQ(copy->GetDotInterval(), 7);
    EXPECT_TRUE(copy->IsMultiRow());
    EXPECT_EQ(copy->GetCellCount(), 12);
    EXPECT_FALSE(copy->IsCellCountByWidth());
    EXPECT_TRUE(copy->IsAutoFontSize());
    // The large cells and the automatic size would suggest a new fit, but loading an archive
    // without a font leaves the size as it was.
    EXPECT_EQ(copy->GetFontSize(), fontSize);
    EXPECT_EQ(copy->GetOrientation(), TO_LeftToRight);
    EXPECT_EQ(copy->GetHintText(), CUnicodeString());

    // A line width of 0 cannot be drawn: the archive is damaged.
    CPtr<CEntryFieldBlock> other = Construct<CEntryFieldBlock>(BT_EntryField);
    ExpectRefused(other.Ptr(), older(0, 0));
}

TEST_F(EntryField, FieldsReadByAPageEqualFieldsMadeAloneAndReadFromTheSameArchive)
{
    // A page leaves out the defaults of the fields it makes to read: they
    // must end as a field made alone, whose constructor sets them, also from
    // an archive that holds only a part of the values.
    CEntryFieldBlock* field = FieldOf(2, 3);
    field->SetMarkingType(MT_LettersInFrame);
    field->SetHintText(u"Hint", false);
    field->GetMarkingColorInfo()->SetColorValue(CColorValue(DC_DeepDropout, 0));
    auto* date = Create<CDateField>(BT_DateField, CRect(100, 800, 900, 900));
    date->SetDayText(u"JJ");
    date->SetSeparator(u".");
    // Holds no hint, font or colours, so the values a reader does not find here must come from
    // somewhere else. This is where a field made without its defaults would end up different.
    const CBytes versionOne = testbytes::StoreBytes([&](KV::CArchive& archive) {
        archive << std::int32_t(1);
        field->CBaseBlock::Serialize(archive);
        archive.WriteSmallValue(MT_LettersInComb);
        archive.WriteSmallValue(CST_Large);
        archive << std::int32_t(4) << std::int32_t(1) << std::int32_t(7) << std::int32_t(1) << std::int32_t(12)
                << std::int32_t(0);
    });
    // A decimal field made to read takes the locale's separator as its hint
    // only from an archive whose entry-field part holds no hint.
    const CLocaleInfoValueScope decimalSeparator{LOCALE_SDECIMAL, u","};
    auto* number = Create<CDecimalEntryField>(BT_DecimalField, CRect(100, 1000, 900, 1100));
    number->SetHintText(u"12,5", false);
    number->SetSeparator(u"'");
    // An older decimal archive is put together from three parts: its own version 0, a complete
    // version 1 entry field, and the decimal values that follow. The order has to match the order
    // of reading.
    CBytes olderNumber = testbytes::StoreBytes([&](KV::CArchive& archive) { archive << std::int32_t(0); });
    olderNumber.insert(olderNumber.end(), versionOne.begin(), versionOne.end());
    const CBytes numberTail = testbytes::StoreBytes([&](KV::CArchive& archive) {
        archive << CUnicodeString(u".") << std::int32_t(0);
        archive.WriteSmallValue(3);
        archive << std::int32_t(2) << CUnicodeString(u"7") << CUnicodeString(u"25");
    });
    olderNumber.insert(olderNumber.end(), numberTail.begin(), numberTail.end());
    struct CCase {
        const char* name;
        int kind;
        CBytes bytes;
    };
    const CCase cases[] = {
        {"entry field, current archive", BT_EntryField, Store(field)},
        {"entry field, version 1 archive", BT_EntryField, versionOne},
        {"date field, current archive", BT_DateField, Store(date)},
        {"decimal field, current archive", BT_DecimalField, Store(number)},
        {"decimal field, version 0 archive of a version 1 entry field", BT_DecimalField, olderNumber},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The list's archive of the one block: version, count, kind, block.
        CBytes list = testbytes::StoreBytes([&](KV::CArchive& archive) {
            archive.SerializeVersion(0);
            archive.WriteSmallValue(1);
            archive.WriteSmallValue(c.kind);
        });
        list.insert(list.end(), c.bytes.begin(), c.bytes.end());
        // A fresh page for each case, so that its list holds just the one block and nothing is
        // left from the case before.
        CPtr<CFormLayout> other = CreateA4FormLayout(nullptr);
        testbytes::LoadBytes(list, [&](KV::CArchive& archive) { other->GetBlocks()->Serialize(archive); });
        ASSERT_EQ(other->GetBlocks()->GetCount(), 1);
        auto* read = KV::CheckCast<CShellBlock>(other->GetBlocks()->GetAt(0));
        CPtr<CShellBlock> alone = Construct<CShellBlock>(c.kind);
        EXPECT_EQ(Load(alone.Ptr(), c.bytes), 0);
        // Both blocks are stored again and their bytes compared, so a difference in any stored
        // value shows without a check of its own.
        EXPECT_EQ(Store(read), Store(alone.Ptr()));
        // The page must leave the state in which it skips the defaults when the read is over, or
        // blocks made later would start without them.
        EXPECT_FALSE(other->MakesBlocksToRead());
    }
    // The older decimal archive leaves the locale's separator as the hint.
    CPtr<CDecimalEntryField> older = Construct<CDecimalEntryField>(BT_DecimalField);
    EXPECT_EQ(Load(older.Ptr(), olderNumber), 0);
    // The qualified call asks the entry-field part directly and goes past any answer the decimal
    // field gives itself.
    EXPECT_EQ(older->CEntryFieldBaseBlock::GetHintText(), CUnicodeString(u","));
    // A field the page makes outside a read has its defaults.
    CPtr<CFormLayout> other = CreateA4FormLayout(nullptr);
    CPtr<IBlock> made = other->CreateBlockInRect(BT_DateField, CRect(100, 100, 900, 200));
    // The day text comes from the message of the program's language, so the expected value is
    // looked up and not written out.
    EXPECT_EQ(KV::CheckCast<CDateField>(made.Ptr())->GetDayText(), KV::CMessage("MSG_VM_DATEFORMAT_DAY").UnicodeStr());
}

TEST_F(EntryField, AVersionThreeArchiveAddsBackgroundFormatHintColourAndOrientation)
{
    CEntryFieldBlock* field = FieldOf(1, 3);
    const CBytes bytes = testbytes::StoreBytes([&](KV::CArchive& archive) {
        archive << std::int32_t(3);
        field->CBaseBlock::Serialize(archive);
        archive.WriteSmallValue(MT_LettersInFrame);
        archive.WriteSmallValue(CST_Small);
        // Line width 3, no bold lines, interval 6, a single row, a count of 1 and the count taken
        // from the width, in the same order as in version 1.
        archive << std::int32_t(3) << std::int32_t(0) << std::int32_t(6) << std::int32_t(0) << std::int32_t(1)
                << std::int32_t(1);
        field->CBackground::Serialize(archive);
        archive << std::int32_t(0);
        // The older block text format, version 3: style, face, size,
        // alignments and the multi-line flag.
        archive << std::int32_t(3) << std::uint32_t(FS_Bold) << CUnicodeString(u"Courier New") << std::int32_t(9)
                << std::int16_t(HA_Right) << std::int16_t(VA_Bottom) << true;
        // The hint follows its text format, and after it come the colour and the orientation. Text
        // fields have no fixed length, so a part left out would shift everything behind it.
        archive << CUnicodeString(u"12345");
        archive << std::int32_t(1);
        archive.WriteSmallValue(DC_MiddleDropout);
        archive.WriteSmallValue(0);
        archive.WriteSmallValue(TO_BottomToTop);
    });
    CPtr<CEntryFieldBlock> copy = Construct<CEntryFieldBlock>(BT_EntryField);
    EXPECT_EQ(Load(copy.Ptr(), bytes), 0);
    EXPECT_EQ(copy->GetMarkingType(), MT_LettersInFrame);
    EXPECT_EQ(copy->GetCellSizeType(), CST_Small);
    EXPECT_FALSE(copy->IsAutoFontSize());
    EXPECT_EQ(copy->GetFontName(), CUnicodeString(u"Courier New"));
    EXPECT_EQ(copy->GetFontSize(), 9);
    EXPECT_EQ(copy->GetHorizontalAlignment(), HA_Right);
    EXPECT_EQ(copy->GetHintText(), CUnicodeString(u"12345"));
    // The one colour in this archive ends up as the marking colour.
    EXPECT_EQ(copy->GetMarkingColorInfo()->GetStoredValue().Dropout, DC_MiddleDropout);
    EXPECT_EQ(copy->GetOrientation(), TO_BottomToTop);
    // The hint colour must still belong to the same colour system as the marking colour after the
    // load, so that both follow the page's mode together.
    EXPECT_EQ(copy->GetHintColorInfo()->GetColorSystem(), copy->GetMarkingColorInfo()->GetColorSystem());
}

TEST_F(EntryField, TheTextRuleFieldAnswersTheHint)
{
    CEntryFieldBlock* field = FieldOf(1, 3);
    field->SetHintText(u"ABC", false);
    IRuleField* rule = field->GetRuleField();
    // Asserted and not just expected, because the pointer is used below and a null would end the
    // whole run.
    ASSERT_NE(rule->GetTextField(), nullptr);
    EXPECT_EQ(rule->GetDateTimeField(), nullptr);
    EXPECT_EQ(rule->GetFieldKind(), 1);
    EXPECT_EQ(rule->GetBlock(), static_cast<IBlock*>(field));
    CUnicodeString text;
    // The text comes back twice, as the return value and in the argument, and both have to hold
    // the hint.
    EXPECT_EQ(rule->GetTextField()->GetText(text), CUnicodeString(u"ABC"));
    EXPECT_EQ(text, CUnicodeString(u"ABC"));
}

TEST_F(EntryField, ARenamedFieldRenamesTheCaptionLinkedToTheBlock)
{
    kindtest::CApplicationDouble application;
    kindtest::CTextDrawerDouble drawer;
    CEntryFieldBlock* field = FieldOf(1, 3);
    CDocModelNode* node = application.AddField(u"Name");
    field->BindToModelField(nullptr, node->GetUID());
    auto* caption = Create<CStaticTextBlock>(BT_StaticText, CRect(100, 20, 400, 80));
    // The link joins the field to its caption block. The static text is not bound to the model
    // field itself, so the new name can reach it only through the entry field.
    page->GetLinks().AddLink(field, caption);
    node->SetName(u"Surname", true);
    // Delivered by hand, as a field change would be. The name flag was set with the new name, and
    // the caption then takes the name over.
    field->OnFieldChanged(node);
    EXPECT_EQ(caption->GetText(), CUnicodeString(u"Surname"));
}
