// The table block: its model's undo (cells and rows come back as the same
// objects), region-event merging, the archive of every version and the
// linking of cells after a load (with the refusals of damaged pages), its XML
// sub-items, measuring cells, the layout invariant, the separator operations
// with undo, the grids of new tables, and deleting cell blocks and copying
// family tables.
#include "BlockKindsTestTools.h"

#include "Form/BlockKindServices.h"
#include "Form/Blocks/CellsDescription.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/TableBlock.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

using KV::CPtr;
using KV::CRect;
using KV::CSize;
using kindtest::CBytes;

namespace {

// The page's services as far as tables need them: a new table gets its first cell.
class CKindServicesDouble : public IBlockKindServices {
public:
    CKindServicesDouble() { RegisterBlockKindServices(this); }
    ~CKindServicesDouble() override { RegisterBlockKindServices(nullptr); }
    CKindServicesDouble(const CKindServicesDouble&) = delete;
    CKindServicesDouble& operator=(const CKindServicesDouble&) = delete;

    KV::CRect GetGroupFrameRect(IBlock* group) override { return KV::CheckCast<CShellBlock>(group)->GetBoundingRect(); }
    void PrepareNewTable(IBlock* table) override { PrepareNewTableBlock(table); }
    void LinkBlocksInside(IBlock*, IBlocks*, int) override {}
    KV::CUnicodeString GetStaticText(IBlock*) override { return KV::CUnicodeString(); }
};

class TableBlock : public kindtest::CKindFixture {
protected:
    // A table of one empty cell, as the user creates it.
    CTableBlock* NewTable(const CRect& rect = CRect(100, 100, 700, 400))
    {
        return Create<CTableBlock>(BT_Table, rect);
    }

    CShellBlocks* List() { return KV::CheckCast<CShellBlocks>(page->GetBlocks()); }

    CFrameBlock* NewFrame() { return Create<CFrameBlock>(BT_Frame, CRect(1500, 1500, 1600, 1600)); }

    void Step() { stack->BeginGroup(), stack->EndGroup(); }

    // The block rectangle is the cells' bounds inflated by the line width.
    static void ExpectLayoutInvariant(CTableBlock* table)
    {
        CRect bounds = table->GetTable()->GetBounds();
        const int w = table->GetLineWidthDots();
        bounds.InflateRect(w, w);
        EXPECT_EQ(table->GetBoundingRect(), bounds);
    }

    CKindServicesDouble services;
};

std::string cellsText(CTableBlock* table)
{
    std::string text;
    for (int r = 0; r < table->GetRowCount(); ++r) {
        text += r == 0 ? "" : "|";
        for (int c = 0; c < table->GetRowCellsCount(r); ++c) {
            IBlock* block = table->GetCellBlock(r, c);
            text += block == nullptr ? "." : std::to_string(block->GetBlockType());
        }
    }
    return text;
}

} // namespace

TEST_F(TableBlock, ANewTableHasOneEmptyCellAndItsRectangleFollowsTheCells)
{
    CTableBlock* table = NewTable();
    EXPECT_EQ(cellsText(table), ".");
    EXPECT_EQ(table->GetCellSpacing(), 18);
    EXPECT_FALSE(table->HasTitle());
    EXPECT_TRUE(table->IsSameAsFormBackground());
    ExpectLayoutInvariant(table);
    // w = 6 and s = 18 around a 1 by 1 content: the least table is 49 by 49.
    EXPECT_EQ(table->GetMinSize(), CSize(1 + 2 * 6 + 2 * 18, 1 + 2 * 6 + 2 * 18));
}

TEST_F(TableBlock, ADeletedCellComesBackAsTheSameObjectWithItsBlock)
{
    CTableBlock* table = NewTable();
    table->AddSeparator(300, SD_Vertical);
    CFrameBlock* frame = NewFrame();
    table->SetCellBlock(frame, 0, 1);
    Step();
    CTableRow* row = table->GetTable()->GetRow(0);
    CTableCell* cell = row->GetCell(1);

    for (bool deleteFromPage : {false, true}) {
        SCOPED_TRACE(deleteFromPage ? "deleted from the page" : "kept on the page");
        row->DeleteCell(1, deleteFromPage);
        Step();
        EXPECT_EQ(row->GetCellCount(), 1);
        EXPECT_FALSE(frame->HasParent());
        EXPECT_EQ(List()->IndexOf(frame) >= 0, !deleteFromPage);
        stack->Undo();
        ASSERT_EQ(row->GetCellCount(), 2);
        EXPECT_EQ(row->GetCell(1), cell);
        EXPECT_EQ(cell->GetBlock(), static_cast<IBlock*>(frame));
        EXPECT_EQ(frame->GetParentBlock(), static_cast<IBlock*>(table));
        EXPECT_GE(List()->IndexOf(frame), 0);
    }
}

TEST_F(TableBlock, RowsComeBackAsTheSameObjectsAndCellRegionEventsMerge)
{
    CTableBlock* table = NewTable();
    table->AddSeparator(150, SD_Horizontal);
    Step();
    CTable* model = table->GetTable();
    CTableRow* second = model->GetRow(1);
    model->DeleteRow(1, true);
    Step();
    EXPECT_EQ(model->GetRowCount(), 1);
    stack->Undo();
    ASSERT_EQ(model->GetRowCount(), 2);
    EXPECT_EQ(model->GetRow(1), second);

    CTableCell* cell = model->GetCell(0, 0);
    const CRect before = cell->GetRect();
    stack->BeginGroup();
    cell->SetRect(CRect(0, 0, 10, 10));
    cell->SetRect(CRect(0, 0, 20, 20));
    stack->EndGroup();
    stack->Undo();
    EXPECT_EQ(cell->GetRect(), before);
    stack->Redo();
    EXPECT_EQ(cell->GetRect(), CRect(0, 0, 20, 20));
}

TEST_F(TableBlock, ABlockRegionChangeByTheUserLaysTheTableOutButFittingDoesNot)
{
    CTableBlock* table = NewTable();
    CFrameBlock* frame = NewFrame();
    table->SetCellBlock(frame, 0, 0);
    table->RecalcLayout(true);
    ExpectLayoutInvariant(table);
    const CRect before = table->GetBoundingRect();
    // The frame fills its cell exactly.
    EXPECT_EQ(frame->GetBoundingRect(), table->GetTable()->GetCell(0, 0)->GetRect());

    // The frame now needs 600 by 600; when the user moves it the table lays
    // itself out and grows around it.
    frame->SetLineWidth(5080);
    EXPECT_EQ(table->GetBoundingRect(), before);
    frame->SetRegionRect(CRect(0, 0, 10, 10));
    EXPECT_EQ(frame->GetBoundingRect().Width(), 600);
    EXPECT_GT(table->GetBoundingRect().Width(), 600);
    ExpectLayoutInvariant(table);
}

TEST_F(TableBlock, ACellGrowsToItsBlocksMinimumAndTheBlockFillsTheCell)
{
    CTableBlock* table = NewTable();
    CFrameBlock* frame = NewFrame();
    frame->SetLineWidth(2540); // 300 dots: the frame needs at least 300 by 300
    CTableCell* cell = table->GetTable()->GetCell(0, 0);
    cell->SetBlock(frame, false);
    cell->SetRectRaw(CRect(10, 10, 50, 50), true);
    EXPECT_EQ(cell->GetRect(), CRect(10, 10, 310, 310));
    EXPECT_EQ(frame->GetBoundingRect(), cell->GetRect());
}

TEST_F(TableBlock, MeasuringACellAddsTheLineSharesAndTheSpacing)
{
    CTableBlock* table = NewTable();
    table->SetLineWidth(WinMulDiv(4, 2540, 300)); // 4 dots
    ASSERT_EQ(table->GetLineWidthDots(), 4);
    CPtr<testkinds::CTestStaticKind> content(new testkinds::CTestStaticKind(page.Ptr(), BT_Anchor));
    content->minSize = CSize(100, 50);
    EXPECT_EQ(table->MeasureCell(0, content.Ptr(), false, false, false, false), CSize(140, 90));
    EXPECT_EQ(table->MeasureCell(0, content.Ptr(), true, true, false, false), CSize(142, 92));
    EXPECT_EQ(table->MeasureCell(1, nullptr, false, false, false, false), CSize(1 + 4 + 36, 1 + 4 + 36));
}

TEST_F(TableBlock, GeometryFollowsTheSeparators)
{
    CTableBlock* table = NewTable(CRect(100, 100, 700, 400));
    table->AddSeparator(200, SD_Vertical);
    table->AddSeparator(100, SD_Horizontal);
    ASSERT_EQ(cellsText(table), "..|..");
    ExpectLayoutInvariant(table);
    const CRect block = table->GetBoundingRect();
    const int v = table->GetSeparators(SD_Vertical)[0];
    const int h = table->GetSeparators(SD_Horizontal)[0];

    int row = -1;
    int column = -1;
    table->GetCellAtPoint(KV::CPoint(block.left + v, block.top + h - 1), row, column);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 1); // on the separator: the column after it
    table->GetCellAtPoint(KV::CPoint(block.left, block.top + h), row, column);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 0);

    EXPECT_EQ(table->CalcCellRect(1, 1), CRect(block.left + v, block.top + h, block.right, block.bottom));
    const int w = table->GetLineWidthDots();
    CRect inner = table->CalcInnerCellRect(0, 0);
    EXPECT_EQ(inner, CRect(block.left + w + 18, block.top + w + 18, block.left + v - w / 2 - 18,
        block.top + h - w / 2 - 18));

    KV::CArray<CRect> rects;
    table->GetSeparatorLineRects(SD_Vertical, rects);
    ASSERT_EQ(rects.Size(), 1);
    EXPECT_EQ(rects[0], CRect(block.left + v - w / 2, block.top, block.left + v + w / 2, block.bottom));
    table->SetRegionRaw(RegionFromRect(CRect(0, 0, 10, 10)));
    table->GetLineRects(rects);
    ASSERT_EQ(rects.Size(), 1); // not wider than twice the line
}

TEST_F(TableBlock, AddingAndDeletingSeparatorsChangesRowsAndColumnsUndoably)
{
    CTableBlock* table = NewTable();
    table->SetCellBlock(NewFrame(), 0, 0);
    table->RecalcLayout(true);
    Step();

    table->AddSeparator(250, SD_Horizontal);
    Step();
    // The new row is a copy of row 0, with a copy of its frame on the page.
    EXPECT_EQ(cellsText(table), "7|7");
    ExpectLayoutInvariant(table);
    const int blocks = List()->GetCount();

    // The new column is the empty one left of the new separator.
    table->AddSeparator(300, SD_Vertical);
    Step();
    EXPECT_EQ(cellsText(table), ".7|.7");
    EXPECT_EQ(table->GetSeparators(SD_Vertical).Size(), 1);
    ExpectLayoutInvariant(table);

    IBlock* copied = table->GetCellBlock(1, 1);
    table->DeleteSeparator(0, SD_Horizontal);
    Step();
    EXPECT_EQ(cellsText(table), ".7");
    EXPECT_EQ(List()->IndexOf(copied), -1);
    EXPECT_EQ(List()->GetCount(), blocks - 1);

    stack->Undo();
    EXPECT_EQ(cellsText(table), ".7|.7");
    EXPECT_EQ(table->GetCellBlock(1, 1), copied);
    EXPECT_GE(List()->IndexOf(copied), 0);
    stack->Undo();
    EXPECT_EQ(cellsText(table), "7|7");
    EXPECT_TRUE(table->GetSeparators(SD_Vertical).IsEmpty());
    stack->Undo();
    EXPECT_EQ(cellsText(table), "7");
    EXPECT_TRUE(table->GetSeparators(SD_Horizontal).IsEmpty());
    EXPECT_EQ(List()->GetCount(), blocks - 1);
}

TEST_F(TableBlock, NothingIsAddedAboveTheTitleRow)
{
    CTableBlock* table = NewTable();
    table->AddSeparator(200, SD_Horizontal);
    table->SetTitleFlag(true);
    Step();
    const KV::CArray<int> before = table->GetSeparators(SD_Horizontal);
    table->AddSeparator(5, SD_Horizontal);
    EXPECT_EQ(table->GetRowCount(), 2);
    EXPECT_EQ(table->GetSeparators(SD_Horizontal).Size(), before.Size());
    EXPECT_EQ(table->GetSeparators(SD_Horizontal)[0], before[0]);
}

TEST_F(TableBlock, MovingASeparatorTakesSpaceFromTheRowsBelowDownToTheirMinimum)
{
    CTableBlock* table = NewTable(CRect(100, 100, 700, 1000));
    table->AddSeparator(200, SD_Horizontal);
    table->AddSeparator(500, SD_Horizontal);
    Step();
    const KV::CArray<int> before = table->GetSeparators(SD_Horizontal);
    const int least = table->GetRowMinSize(2, 0).cy;
    const int height = table->GetBoundingRect().Height();

    stack->BeginGroup();
    table->MoveSeparator(0, SD_Horizontal, before[0] + 5000);
    const KV::CArray<int>& after = table->GetSeparators(SD_Horizontal);
    // Rows 1 and 2 shrink to their minimums, and no more is moved.
    EXPECT_EQ(after[1] - after[0], table->GetRowMinSize(1, 0).cy);
    EXPECT_EQ(height - after[1], least);
    // A second drag in the same step undoes with the first.
    table->MoveSeparator(0, SD_Horizontal, after[0] - 10);
    stack->EndGroup();
    stack->Undo();
    EXPECT_EQ(table->GetSeparators(SD_Horizontal)[0], before[0]);
    EXPECT_EQ(table->GetSeparators(SD_Horizontal)[1], before[1]);
}

TEST_F(TableBlock, ResettingSeparatorsScalesRowsByTheirMinimumHeights)
{
    CTableBlock* table = NewTable(CRect(100, 100, 700, 1000));
    table->AddSeparator(200, SD_Horizontal);
    table->AddSeparator(300, SD_Horizontal);
    table->ResetSeparators(SD_Horizontal);
    // Three empty rows want no more than their minimum heights (46, 43 and 46
    // dots: the outer rows have a whole line outside): each gets its share.
    const KV::CArray<int>& values = table->GetSeparators(SD_Horizontal);
    ASSERT_EQ(values.Size(), 2);
    EXPECT_EQ(table->GetRowMinSize(0, 0).cy, 46);
    EXPECT_EQ(table->GetRowMinSize(1, 0).cy, 43);
    EXPECT_NEAR(values[0], table->GetBoundingRect().Height() * 46 / 135, 8);
    EXPECT_NEAR(values[1] - values[0], values[0] * 43 / 46, 8);
}

TEST_F(TableBlock, SpacingTitleAndClearing)
{
    CTableBlock* table = NewTable();
    table->AddSeparator(200, SD_Vertical);
    table->AddSeparator(200, SD_Vertical);
    Step();
    const int top = stack->GetTopState();
    table->SetCellSpacing(18);
    EXPECT_EQ(stack->GetTopState(), top);
    table->SetCellSpacing(30);
    Step();
    EXPECT_EQ(table->GetCellSpacing(), 30);
    ExpectLayoutInvariant(table);
    stack->Undo();
    EXPECT_EQ(table->GetCellSpacing(), 18);

    table->SetHasTitle(true, true);
    Step();
    EXPECT_EQ(cellsText(table), "111");
    table->ClearTable();
    EXPECT_EQ(table->GetRowCount(), 0);
    EXPECT_TRUE(table->GetSeparators(SD_Vertical).IsEmpty());
}

TEST_F(TableBlock, DeletingACellBlockFromThePageEmptiesItsCellUndoably)
{
    CTableBlock* table = NewTable();
    CFrameBlock* frame = NewFrame();
    table->SetCellBlock(frame, 0, 0);
    Step();
    List()->DeleteAt(List()->IndexOf(frame));
    Step();
    EXPECT_EQ(cellsText(table), ".");
    EXPECT_EQ(table->GetTable()->GetCell(0, 0)->GetBlockId(), 0);
    // The page stores and loads again: no cell names a missing block.
    CBytes bytes = testbytes::StoreBytes([&](KV::CArchive& archive) { List()->Serialize(archive); });
    CPtr<CFormLayout> other = CreateA4FormLayout(nullptr);
    testbytes::LoadBytes(bytes, [&](KV::CArchive& archive) { other->GetBlocks()->Serialize(archive); });
    stack->Undo();
    EXPECT_EQ(table->GetCellBlock(0, 0), static_cast<IBlock*>(frame));
}

TEST_F(TableBlock, DeletingATableDeletesItsCellBlocksInOneUndoStep)
{
    CTableBlock* table = NewTable();
    table->AddSeparator(300, SD_Vertical);
    CFrameBlock* frame = NewFrame();
    table->SetCellBlock(frame, 0, 1);
    Step();
    const int count = List()->GetCount();
    // The list finds the frame by its id, also after the id changes.
    EXPECT_EQ(List()->FindBlockById(frame->GetId()), static_cast<CShellBlock*>(frame));
    List()->DeleteAt(List()->IndexOf(table));
    Step();
    EXPECT_EQ(List()->GetCount(), count - 2);
    EXPECT_EQ(List()->FindById(frame->GetId()), -1);
    stack->Undo();
    EXPECT_EQ(List()->GetCount(), count);
    EXPECT_EQ(cellsText(table), ".7");
    EXPECT_EQ(List()->GetAt(List()->FindById(frame->GetId())), static_cast<IBlock*>(frame));
    EXPECT_EQ(frame->GetParentBlock(), static_cast<IBlock*>(table));
}

TEST_F(TableBlock, APageWithATableLoadsWithLinkedCells)
{
    CTableBlock* table = NewTable();
    table->AddSeparator(300, SD_Vertical);
    table->SetCellBlock(NewFrame(), 0, 1);
    table->SetHasTitle(false, false);
    CBytes bytes = testbytes::StoreBytes([&](KV::CArchive& archive) { List()->Serialize(archive); });
    CPtr<CFormLayout> other = CreateA4FormLayout(nullptr);
    testbytes::LoadBytes(bytes, [&](KV::CArchive& archive) { other->GetBlocks()->Serialize(archive); });
    auto* list = KV::CheckCast<CShellBlocks>(other->GetBlocks());
    CTableBlock* loaded = nullptr;
    for (int i = 0; i < list->GetCount(); ++i) {
        if (list->GetAt(i)->GetBlockType() == BT_Table) {
            loaded = KV::CheckCast<CTableBlock>(list->GetAt(i));
        }
    }
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(cellsText(loaded), ".7");
    EXPECT_EQ(loaded->GetCellBlock(0, 1)->GetParentBlock(), static_cast<IBlock*>(loaded));
    EXPECT_EQ(loaded->GetSeparators(SD_Vertical)[0], table->GetSeparators(SD_Vertical)[0]);
    EXPECT_EQ(loaded->GetCellSpacing(), 18);
    EXPECT_EQ(loaded->GetXmlSubItems(), table->GetXmlSubItems());
}

TEST_F(TableBlock, LinkingRefusesBadCellIdentifiers)
{
    CTableBlock* table = NewTable();
    table->AddSeparator(300, SD_Vertical);
    CTableBlock* other = NewTable(CRect(1000, 1000, 1400, 1400));
    CFrameBlock* frame = NewFrame();
    CFrameBlock* held = NewFrame();
    other->SetCellBlock(held, 0, 0);
    struct CCase {
        const char* name;
        int first;
        int second;
    };
    const CCase cases[] = {
        {"an unknown id", 0x7123, 0},
        {"the table itself", table->GetId(), 0},
        {"another container", other->GetId(), 0},
        {"a block of another table's cell", held->GetId(), 0},
        {"one block in two cells", frame->GetId(), frame->GetId()},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        table->SetCellBlockId(0, 0, c.first);
        table->SetCellBlockId(0, 1, c.second);
        EXPECT_FALSE(table->LinkCellsToBlocks());
        EXPECT_FALSE(frame->HasParent());
    }
    table->SetCellBlockId(0, 0, frame->GetId());
    table->SetCellBlockId(0, 1, 0);
    EXPECT_TRUE(table->LinkCellsToBlocks());
    EXPECT_EQ(cellsText(table), "7.");

    // A stored page whose cell names a block it does not hold is refused as
    // damaged: here the table alone, without the frame.
    CBytes bytes = Store(table);
    CPtr<CFormLayout> fresh = CreateA4FormLayout(nullptr);
    CBytes pageBytes = testbytes::StoreBytes([&](KV::CArchive& archive) {
        archive.SerializeVersion(0);
        archive.WriteSmallValue(1);
        archive.WriteSmallValue(BT_Table);
        archive.Write(bytes.data(), static_cast<int>(bytes.size()));
    });
    try {
        testbytes::LoadBytes(pageBytes, [&](KV::CArchive& archive) { fresh->GetBlocks()->Serialize(archive); });
        ADD_FAILURE() << "the page was read";
    } catch (const KV::CException& e) {
        EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_BAD_ARCHIVE"))) << e.what();
    }
}

TEST_F(TableBlock, OlderArchivesReadTitleAndSpacingByVersion)
{
    CTableBlock* table = NewTable();
    table->AddSeparator(300, SD_Vertical);
    table->SetCellSpacing(25);
    table->SetTitleFlag(true);
    const auto legacy = [&](int version) {
        return testbytes::StoreBytes([&](KV::CArchive& archive) {
            archive.SerializeVersion(version);
            table->CBaseBlock::Serialize(archive);
            table->CBackground::Serialize(archive);
            table->SerializeLineFormat(archive);
            KV::CArray<int> vertical = table->GetSeparators(SD_Vertical);
            KV::CArray<int> horizontal = table->GetSeparators(SD_Horizontal);
            vertical.Serialize(archive);
            horizontal.Serialize(archive);
            table->GetTable()->Serialize(archive);
            if (version >= 2) {
                archive.WriteBool(true);
            }
            if (version >= 3) {
                archive << static_cast<std::int32_t>(25);
            }
        });
    };
    for (int version : {1, 3}) {
        SCOPED_TRACE(version);
        CPtr<CTableBlock> loaded = Construct<CTableBlock>(BT_Table);
        EXPECT_EQ(Load(loaded.Ptr(), legacy(version)), 0);
        EXPECT_EQ(loaded->HasTitle(), version >= 2);
        EXPECT_EQ(loaded->GetCellSpacing(), version >= 3 ? 25 : 0);
        EXPECT_EQ(loaded->GetSeparators(SD_Vertical).Size(), 1);
        EXPECT_EQ(loaded->GetTable()->GetRow(0)->GetCellCount(), 2);
        EXPECT_FALSE(loaded->GetTable()->GetCell(0, 0)->IsLinked());
    }
    CPtr<CTableBlock> current = Construct<CTableBlock>(BT_Table);
    EXPECT_EQ(Load(current.Ptr(), Store(table)), 0);
    EXPECT_EQ(current->GetCellSpacing(), 25);

    CBytes damaged = Store(table);
    damaged[damaged.size() - 5] = 2; // the title byte
    ExpectRefused(current.Ptr(), damaged);
    // A second column without its separator.
    table->GetTable()->InsertColumnCells(0);
    ExpectRefused(current.Ptr(), Store(table));
}

TEST_F(TableBlock, TheXmlItemListsBorderSeparatorsAndCells)
{
    CTableBlock* table = NewTable();
    table->AddSeparator(300, SD_Vertical);
    CFrameBlock* frame = NewFrame();
    table->SetCellBlock(frame, 0, 0);
    const std::string sub = table->GetXmlSubItems().ToUtf8();
    const std::string expected = "\n<Rows>\n<Row Index=\"1\">\n<Cell Index=\"1\" BlockId=\"" +
        frame->GetIdText().ToUtf8() + "\"/>\n<Cell Index=\"2\"/>\n</Row>\n</Rows>\n<HasTitle>false</HasTitle>";
    EXPECT_EQ(sub, expected);
    const std::string item = table->GetXmlDescription(300).ToUtf8();
    EXPECT_NE(item.find("Type=\"Table\""), std::string::npos);
    EXPECT_NE(item.find("<VerticalSeparators>\n<Rects>\n<Rect"), std::string::npos);
    EXPECT_NE(item.find("<HorizontalSeparators>\n<Rects>\n</Rects>\n</HorizontalSeparators>"), std::string::npos);
    EXPECT_NE(item.find("IsSameAsFormBackground=\"true\""), std::string::npos);
}

TEST_F(TableBlock, TheMemberPartCountsEmptyCellsAndTheIteratorsWalkTheGrid)
{
    CTableBlock* table = NewTable();
    table->AddSeparator(300, SD_Vertical);
    table->AddSeparator(200, SD_Horizontal);
    CFrameBlock* frame = NewFrame();
    table->SetCellBlock(frame, 1, 1);
    EXPECT_EQ(table->GetMemberCount(), 4);
    EXPECT_EQ(table->GetMember(0), nullptr);
    EXPECT_EQ(table->GetMember(3), static_cast<IBlock*>(frame));
    KV::CArray<IBlock*> members;
    table->GetAllMembers(members);
    EXPECT_EQ(members.Size(), 1);
    int row = 0;
    int column = 0;
    EXPECT_FALSE(table->FindCellOfBlock(table, row, column));
    EXPECT_EQ(row, -1);

    std::string walked;
    CTableIterator all(table);
    for (all.First(row, column); !all.IsDone(); all.Next(row, column)) {
        walked += std::to_string(row) + std::to_string(column) + " ";
    }
    CTableColumnIterator down(table, 0, 1);
    for (down.First(row, column); !down.IsDone(); down.Next(row, column)) {
        walked += std::to_string(row) + std::to_string(column) + " ";
    }
    EXPECT_EQ(walked, "00 01 10 11 01 11 ");
}

TEST_F(TableBlock, CopyingAFamilyTableCopiesItsSeparatorsSoTheCopyLaysOut)
{
    CTableBlock* family = Family<CTableBlock>(BT_Table);
    family->SetRegionRaw(RegionFromRect(CRect(0, 0, 600, 300)));
    family->InsertRowAt(0);
    family->InsertFirstColumn();
    family->AddSeparator(100, SD_Vertical);
    family->AddSeparator(200, SD_Vertical);
    ASSERT_EQ(family->GetRowCellsCount(0), 3);

    CPtr<IBlock> made = page->CreateBlockInRect(BT_Table, CRect(100, 100, 800, 400));
    auto* table = KV::CheckCast<CTableBlock>(made.Ptr());
    EXPECT_TRUE(table->IsShapeConsistent());
    EXPECT_EQ(table->GetSeparators(SD_Vertical).Size(), 2);
    table->RecalcLayout(true);
    ExpectLayoutInvariant(table);
}

// New tables --------------------------------------------------------------------------------------

TEST(CellBlocksGrid, TotalsTakeTheWidestCellPerColumnAndDeletionsKeepPositions)
{
    CCellBlocksGrid grid(3, 2);
    grid.SetSize(0, 0, CSize(10, 5));
    grid.SetSize(1, 0, CSize(30, 7));
    grid.SetSize(0, 1, CSize(20, 50));
    grid.SetSize(1, 2, CSize(4, 1));
    EXPECT_EQ(grid.GetTotalSize(), CSize(30 + 20 + 4, 50 + 7));
    grid.DeleteColumn(1);
    EXPECT_EQ(grid.GetColumnCount(), 2);
    EXPECT_EQ(grid.GetSize(1, 0), CSize(30, 7));
    EXPECT_EQ(grid.GetSize(1, 1), CSize(4, 1));
    grid.DeleteRow(0);
    EXPECT_EQ(grid.GetSize(0, 1), CSize(4, 1));
    EXPECT_THROW(grid.GetSize(1, 0), KV::CException);
}

TEST_F(TableBlock, DescribedAndNewTableCellsAreMeasuredInTheTablesRules)
{
    kindtest::CTextDrawerDouble drawer;
    CTableBlock* table = NewTable();
    CCellsDescription cells;
    cells.SetSize(2);
    cells[0].Add(KV::CPtr<CellsDescription::IBlockDef>());
    KV::CPtr<CellsDescription::IBlockDef> text;
    CellsDescription::CreateBlockDef(BT_StaticText, text);
    KV::CheckCast<CellsDescription::CStaticTextBlockDef>(text.Ptr())->Text = u"Name";
    cells[1].Add(text);
    CCellBlocksGrid least(0, 0);
    CCellBlocksGrid preferred(0, 0);
    table->MeasureDescribedCellsBoth(cells, least, preferred);
    ASSERT_EQ(least.GetColumnCount(), 2);
    // An empty cell: 1 by 1, the outer line and half a line, twice the spacing.
    EXPECT_EQ(least.GetSize(0, 0), CSize(1 + 6 + 3 + 36, 1 + 6 + 6 + 36));

    cells[0].Add(KV::CPtr<CellsDescription::IBlockDef>());
    EXPECT_THROW(table->MeasureDescribedCells(least, cells, 0), KV::CException);

    KV::CArray<CTableColumnInfo> columns;
    columns.Add(CTableColumnInfo(15, u"A"));
    columns.Add(CTableColumnInfo(BT_Frame, u"B"));
    CCellBlocksGrid grid(0, 0);
    table->MeasureNewTableCells(grid, columns, 3, true, 0);
    EXPECT_EQ(grid.GetColumnCount(), 2);
    EXPECT_EQ(grid.GetRowCount(), 3);
    // A frame cell needs the frame's minimum, 12 by 12.
    EXPECT_EQ(grid.GetSize(1, 1), CSize(12 + 3 + 6 + 36, 12 + 3 + 3 + 36));
}

TEST_F(TableBlock, DescribedCheckmarksAreMeasuredWithTheirBoxPosition)
{
    kindtest::CTextDrawerDouble drawer;
    CTableBlock* table = NewTable();
    const auto measure = [&](int boxPosition) {
        KV::CPtr<CellsDescription::IBlockDef> def;
        CellsDescription::CreateBlockDef(BT_Checkmark, def);
        auto* checkmark = KV::CheckCast<CellsDescription::CCheckmarkBlockDef>(def.Ptr());
        checkmark->Text = u"Yes, please";
        checkmark->BoxPosition = boxPosition;
        checkmark->HintText = u"X";
        CCellsDescription cells;
        cells.SetSize(1);
        cells[0].Add(def);
        CCellBlocksGrid grid(0, 0);
        table->MeasureDescribedCells(grid, cells, 0);
        return grid.GetSize(0, 0);
    };
    const CSize left = measure(0);
    const CSize top = measure(2);
    // Beside the caption the box adds width; above it, height.
    EXPECT_GT(left.cx, top.cx);
    EXPECT_GT(top.cy, left.cy);
    const CSize empty = table->MeasureCell(0, nullptr, true, true, true, true);
    EXPECT_GT(left.cx, empty.cx);

    KV::CArray<CTableColumnInfo> columns;
    columns.Add(CTableColumnInfo(BT_Checkmark, u"Choice"));
    CCellBlocksGrid grid(0, 0);
    table->MeasureNewTableCells(grid, columns, 2, false, 1);
    EXPECT_GT(grid.GetSize(1, 0).cx, empty.cx);
}

TEST_F(TableBlock, AColumnOfEntryFieldsIsFilledBelowTheTitleAndFitted)
{
    kindtest::CTextDrawerDouble drawer;
    CTableBlock* table = NewTable(CRect(100, 100, 900, 700));
    table->AddSeparator(200, SD_Horizontal);
    table->SetHasTitle(true, true);
    Step();
    ASSERT_EQ(cellsText(table), "1|.");
    ASSERT_TRUE(table->SetColumnBlocks(0, BT_EntryField, u"Name"));
    Step();
    EXPECT_EQ(cellsText(table), "1|3");
    EXPECT_TRUE(table->HasBlockInColumn(0));
    auto* field = KV::CheckCast<CEntryFieldBlock>(table->GetCellBlock(1, 0));
    EXPECT_TRUE(field->IsMultiRow());
    // The entry field makes its own region of its cell, which the cell takes.
    EXPECT_EQ(field->GetBoundingRect(), table->GetTable()->GetCell(1, 0)->GetRect());
    ExpectLayoutInvariant(table);
    stack->Undo();
    EXPECT_EQ(cellsText(table), "1|.");
    EXPECT_EQ(List()->IndexOf(field), -1);
}

TEST_F(TableBlock, DraggingTheLeftEdgeInwardsPushesTheFirstSeparatorAndStopsAtTheMinimums)
{
    CTableBlock* table = NewTable(CRect(100, 100, 700, 400));
    table->AddSeparator(300, SD_Vertical);
    Step();
    const CRect before = table->GetBoundingRect();
    const int least0 = table->GetColumnMinSize(0, 0).cx;
    const int least1 = table->GetColumnMinSize(1, 0).cx;
    const int separatorOnPage = before.left + table->GetSeparators(SD_Vertical)[0];

    // A small drag: the separator stays where it is on the page.
    table->SetRegionMovingEdges(RegionFromRect(CRect(before.left + 20, before.top, before.right, before.bottom)));
    EXPECT_EQ(table->GetBoundingRect().left, before.left + 20);
    EXPECT_EQ(table->GetBoundingRect().left + table->GetSeparators(SD_Vertical)[0], separatorOnPage);

    // A drag past both columns' minimums stops where they allow.
    table->SetRegionMovingEdges(RegionFromRect(CRect(before.right - 5, before.top, before.right, before.bottom)));
    const CRect after = table->GetBoundingRect();
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.Width(), least0 + least1);
    EXPECT_EQ(table->GetColumnRect(0).Width(), least0);
    // Undo takes back the second drag, separator included.
    stack->Undo();
    EXPECT_EQ(table->GetBoundingRect().left, before.left + 20);
    EXPECT_EQ(table->GetBoundingRect().left + table->GetSeparators(SD_Vertical)[0], separatorOnPage);
}

// Switches the table layout back to fitting every cell again, settled or not:
// the reference the layout's skipping of settled cells must agree with.
class CTableLayoutAccess {
public:
    explicit CTableLayoutAccess(bool refitAll) { CTableCell::refitSettledCells = refitAll; }
    ~CTableLayoutAccess() { CTableCell::refitSettledCells = false; }
    CTableLayoutAccess(const CTableLayoutAccess&) = delete;
    CTableLayoutAccess& operator=(const CTableLayoutAccess&) = delete;
};

namespace {

// Everything a layout decides, relative to the table's corner: the table's
// size, the separators, and every cell's rectangle and its block's region.
std::string layoutText(CTableBlock* table)
{
    const CRect frame = table->GetBoundingRect();
    const auto rectText = [&](const CRect& r) {
        return "(" + std::to_string(r.left - frame.left) + "," + std::to_string(r.top - frame.top) + ","
            + std::to_string(r.right - frame.left) + "," + std::to_string(r.bottom - frame.top) + ")";
    };
    std::string text = std::to_string(frame.Width()) + "x" + std::to_string(frame.Height()) + " v";
    for (int value : table->GetSeparators(SD_Vertical)) {
        text += " " + std::to_string(value);
    }
    text += " h";
    for (int value : table->GetSeparators(SD_Horizontal)) {
        text += " " + std::to_string(value);
    }
    for (int r = 0; r < table->GetRowCount(); ++r) {
        text += "\n";
        for (int c = 0; c < table->GetRowCellsCount(r); ++c) {
            text += rectText(table->GetTable()->GetCell(r, c)->GetRect());
            if (auto* block = dynamic_cast<CBaseBlock*>(table->GetCellBlock(r, c)); block != nullptr) {
                text += "=" + std::to_string(block->GetBlockType());
                for (const CRect& part : block->Region()) {
                    text += rectText(part);
                }
            }
            text += " ";
        }
    }
    return text;
}

} // namespace

// A column added (and filled) in the first, a middle and the last column of a
// table whose rows differ in height lays out as it does when every cell is
// fitted again, and so do its undo and redo.
TEST_F(TableBlock, AColumnInsertLaysOutAsAFullRefitDoesAndUndoesAlike)
{
    kindtest::CTextDrawerDouble drawer;
    // Rows of frames, checkmarks and entry fields: three heights.
    const int rowKinds[] = {BT_Frame, BT_Checkmark, BT_EntryField};
    const auto newTable = [&](int top) {
        CTableBlock* table = NewTable(CRect(100, top, 1000, top + 600));
        table->AddSeparator(200, SD_Horizontal);
        table->AddSeparator(400, SD_Horizontal);
        table->AddSeparator(300, SD_Vertical);
        table->AddSeparator(600, SD_Vertical);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_TRUE(table->SetCellNewBlock(r, c, rowKinds[r], KV::CUnicodeString()));
            }
        }
        Step();
        return table;
    };
    // Positions inside the first, the second and the last column.
    for (const double share : {0.1, 0.5, 0.9}) {
        SCOPED_TRACE(share);
        CTableBlock* fast = newTable(100);
        CTableBlock* full = newTable(1700);
        const std::string before = layoutText(fast);
        ASSERT_EQ(layoutText(full), before);
        const int position = static_cast<int>(share * fast->GetBoundingRect().Width());
        const int column = SeparatorUpperBound(fast->GetSeparators(SD_Vertical), position);

        fast->AddSeparator(position, SD_Vertical);
        const std::string added = layoutText(fast);
        ASSERT_TRUE(fast->SetColumnBlocks(column, BT_Checkmark, KV::CUnicodeString()));
        Step();
        {
            CTableLayoutAccess refitAll(true);
            full->AddSeparator(position, SD_Vertical);
            EXPECT_EQ(layoutText(full), added);
            ASSERT_TRUE(full->SetColumnBlocks(column, BT_Checkmark, KV::CUnicodeString()));
            Step();
        }
        const std::string after = layoutText(fast);
        EXPECT_EQ(layoutText(full), after);
        EXPECT_NE(after, added);
        ExpectLayoutInvariant(fast);

        // Adding and filling are two steps each; undoing the fill gives back
        // exactly the table with the added column, blocks pushed aside included.
        stack->Undo();
        const std::string fillUndone = layoutText(full);
        EXPECT_EQ(fillUndone, added);
        stack->Undo();
        EXPECT_EQ(layoutText(full), before);
        stack->Undo();
        EXPECT_EQ(layoutText(fast), fillUndone);
        stack->Undo();
        EXPECT_EQ(layoutText(fast), before);
        stack->Redo();
        stack->Redo();
        EXPECT_EQ(layoutText(fast), after);
        stack->Redo();
        stack->Redo();
        EXPECT_EQ(layoutText(full), after);

        fast->MoveRegion(KV::CPoint(0, 3000));
        full->MoveRegion(KV::CPoint(0, 3000));
        List()->DeleteAt(List()->IndexOf(fast));
        List()->DeleteAt(List()->IndexOf(full));
        Step();
    }
}

namespace {

// The tables of the randomized layout tests: several rows and columns, one row
// (whose further columns are not stacked) and one column, with empty cells,
// odd and even line widths, and with and without spacing.
struct CTableShape {
    int rows;
    int columns;
    int lineWidth; // metric; 26 makes 3 dots
    int spacing;
};
const CTableShape tableShapes[] = {{3, 4, 50, 18}, {1, 4, 26, 18}, {4, 1, 50, 0}, {3, 3, 26, 0}, {2, 5, 0, 7}};

// A user's change of a cell block: a frame takes another line width (-1: kept),
// the block is moved and resized.
struct CCellChange {
    int row;
    int column;
    int line;
    KV::CPoint move;
    int grow;

    void ApplyTo(CTableBlock* table) const
    {
        IBlock* block = table->GetCellBlock(row, column);
        if (auto* frame = dynamic_cast<CFrameBlock*>(block); frame != nullptr && line >= 0) {
            frame->SetLineWidth(line);
        }
        KV::CRect rect = KV::CheckCast<CShellBlock>(block)->GetBoundingRect();
        rect.OffsetRect(move);
        rect.InflateRect(grow, grow);
        block->SetRegionRect(rect);
    }
};

} // namespace

class TableCellChanges : public TableBlock {
protected:
    CTableBlock* NewShapedTable(const CTableShape& shape, int top)
    {
        const int kinds[] = {BT_Frame, BT_StaticText, BT_Checkmark, BT_Frame, 0};
        CTableBlock* table = NewTable(CRect(100, top, 100 + 200 * shape.columns, top + 150 * shape.rows));
        for (int r = 1; r < shape.rows; ++r) {
            table->AddSeparator(150 * r + 20 * (r % 2), SD_Horizontal);
        }
        for (int c = 1; c < shape.columns; ++c) {
            table->AddSeparator(200 * c - 30 * (c % 2), SD_Vertical);
        }
        table->SetLineWidth(shape.lineWidth);
        table->SetCellSpacing(shape.spacing);
        for (int r = 0; r < shape.rows; ++r) {
            for (int c = 0; c < shape.columns; ++c) {
                if (const int kind = kinds[(r * 2 + c) % 5]; kind != 0) {
                    EXPECT_TRUE(table->SetCellNewBlock(r, c, kind, KV::CUnicodeString()));
                }
            }
        }
        Step();
        return table;
    }

    // A random change of a cell that holds a block.
    CCellChange RandomChange(CTableBlock* table, const CTableShape& shape)
    {
        for (;;) {
            CCellChange change{pick(0, shape.rows - 1), pick(0, shape.columns - 1), 0, {}, 0};
            if (table->GetCellBlock(change.row, change.column) == nullptr) {
                continue;
            }
            change.line = pick(-1, 2540);
            change.move = KV::CPoint(pick(-40, 40), pick(-40, 40));
            change.grow = pick(-5, 30);
            return change;
        }
    }

    // Applies the changes in one undo group; with refitAll the layout at the
    // group's end fits every cell again (the full three steps).
    void ApplyInGroup(CTableBlock* table, const std::vector<CCellChange>& changes, bool refitAll)
    {
        CTableLayoutAccess access(refitAll);
        CUndoGroupGuard group(stack.Ptr());
        for (const CCellChange& change : changes) {
            change.ApplyTo(table);
        }
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    std::mt19937 random{92};
};

// The user changes one cell block per undo step (a frame takes a wider or
// thinner line, any block is moved or resized): after each step the table is
// laid out as the full three steps lay it out, and undoing the steps one by
// one gives back, exactly, every state before them (cells, blocks,
// separators, the table's rectangle); redoing gives the states after.
TEST_F(TableCellChanges, OneChangePerStepLaysOutAsTheFullLayoutAndUndoesExactly)
{
    kindtest::CTextDrawerDouble drawer;
    for (const CTableShape& shape : tableShapes) {
        SCOPED_TRACE(std::to_string(shape.rows) + "x" + std::to_string(shape.columns));
        CTableBlock* fast = NewShapedTable(shape, 100);
        CTableBlock* full = NewShapedTable(shape, 2500);
        ASSERT_EQ(layoutText(full), layoutText(fast));

        std::vector<std::string> states{layoutText(fast)};
        for (int step = 0; step < 40; ++step) {
            const std::vector<CCellChange> one{RandomChange(fast, shape)};
            ApplyInGroup(fast, one, false);
            ApplyInGroup(full, one, true);
            ASSERT_EQ(layoutText(fast), layoutText(full)) << "step " << step;
            ExpectLayoutInvariant(fast);
            states.push_back(layoutText(fast));
        }
        EXPECT_NE(states.back(), states.front());

        for (int step = 40; step > 0; --step) {
            stack->Undo();
            stack->Undo();
            ASSERT_EQ(layoutText(fast), states[step - 1]) << "undo of step " << step;
            ASSERT_EQ(layoutText(full), states[step - 1]) << "undo of step " << step;
        }
        for (int step = 1; step <= 40; ++step) {
            stack->Redo();
            stack->Redo();
            ASSERT_EQ(layoutText(fast), states[step]) << "redo of step " << step;
            ASSERT_EQ(layoutText(full), states[step]) << "redo of step " << step;
        }

        List()->DeleteAt(List()->IndexOf(fast));
        List()->DeleteAt(List()->IndexOf(full));
        Step();
    }
}

// Several changes in one undo step: the table waits for the step's end and is
// then laid out once, from its final content (a layout after each change
// could differ, as layouts depend on the order of changes); the full layout
// agrees, and undo and redo of the step give back exactly the states before
// and after it.
TEST_F(TableCellChanges, SeveralChangesInOneStepLayOutOnceAtItsEndAndUndoExactly)
{
    kindtest::CTextDrawerDouble drawer;
    for (const CTableShape& shape : tableShapes) {
        SCOPED_TRACE(std::to_string(shape.rows) + "x" + std::to_string(shape.columns));
        CTableBlock* fast = NewShapedTable(shape, 100);
        CTableBlock* full = NewShapedTable(shape, 2500);
        for (int step = 0; step < 12; ++step) {
            std::vector<CCellChange> changes;
            for (int count = pick(2, 6); count > 0; --count) {
                changes.push_back(RandomChange(fast, shape));
            }
            const std::string before = layoutText(fast);
            {
                CUndoGroupGuard group(stack.Ptr());
                changes.front().ApplyTo(fast);
                // Waiting: the changed block has left its cell.
                EXPECT_TRUE(fast->IsLayoutPending());
                for (std::size_t i = 1; i < changes.size(); ++i) {
                    changes[i].ApplyTo(fast);
                }
            }
            EXPECT_FALSE(fast->IsLayoutPending());
            ApplyInGroup(full, changes, true);
            const std::string after = layoutText(fast);
            ASSERT_EQ(layoutText(full), after) << "step " << step;
            ExpectLayoutInvariant(fast);

            stack->Undo();
            stack->Undo();
            ASSERT_EQ(layoutText(fast), before) << "step " << step;
            ASSERT_EQ(layoutText(full), before) << "step " << step;
            stack->Redo();
            stack->Redo();
            ASSERT_EQ(layoutText(fast), after) << "step " << step;
            ASSERT_EQ(layoutText(full), after) << "step " << step;
        }
        List()->DeleteAt(List()->IndexOf(fast));
        List()->DeleteAt(List()->IndexOf(full));
        Step();
    }
}

// Inside a step, an operation of the table after a cell change finds the
// table laid out (as it was before changes waited for the step's end): the
// same operations outside any step, where each change lays out at once, give
// the same table. A rollback leaves nothing waiting, and a table deleted
// before the step ends is not laid out.
TEST_F(TableCellChanges, OperationsInsideAStepSeeALaidOutTableAndRollbackOrDeletionLeaveNothingWaiting)
{
    kindtest::CTextDrawerDouble drawer;
    const CTableShape shape{3, 3, 50, 18};
    CTableBlock* grouped = NewShapedTable(shape, 100);
    CTableBlock* plain = NewShapedTable(shape, 2500);
    const CCellChange change{0, 0, 1500, KV::CPoint(5, 5), 20};
    const std::vector<std::function<void(CTableBlock*)>> operations{
        [](CTableBlock* table) { table->AddSeparator(table->GetSeparators(SD_Horizontal)[0] + 50, SD_Horizontal); },
        [](CTableBlock* table) { table->AddSeparator(table->GetSeparators(SD_Vertical)[0] + 40, SD_Vertical); },
        [](CTableBlock* table) { table->MoveSeparator(0, SD_Horizontal, table->GetSeparators(SD_Horizontal)[0] + 60); },
        [](CTableBlock* table) { table->FitRows(true); },
        [](CTableBlock* table) { table->SetCellSpacing(table->GetCellSpacing() + 4); },
    };
    for (std::size_t i = 0; i < operations.size(); ++i) {
        SCOPED_TRACE(i);
        {
            CUndoGroupGuard group(stack.Ptr());
            change.ApplyTo(grouped);
            operations[i](grouped);
            EXPECT_FALSE(grouped->IsLayoutPending());
        }
        change.ApplyTo(plain);
        Step();
        operations[i](plain);
        Step();
        ASSERT_EQ(layoutText(grouped), layoutText(plain));
    }

    // Rollback: the table is back as it was, with nothing left to lay out.
    const std::string before = layoutText(grouped);
    {
        CUndoGroupGuard group(stack.Ptr());
        change.ApplyTo(grouped);
        ASSERT_TRUE(grouped->IsLayoutPending());
        RollbackToUndoMark(group);
        EXPECT_FALSE(grouped->IsLayoutPending());
    }
    EXPECT_EQ(layoutText(grouped), before);

    // Deleted in the step that changed it: the page's undo brings it back
    // as it was.
    const int count = List()->GetCount();
    {
        CUndoGroupGuard group(stack.Ptr());
        change.ApplyTo(grouped);
        List()->DeleteAt(List()->IndexOf(grouped));
    }
    EXPECT_LT(List()->GetCount(), count);
    stack->Undo();
    EXPECT_EQ(List()->GetCount(), count);
    EXPECT_EQ(layoutText(grouped), before);
}
