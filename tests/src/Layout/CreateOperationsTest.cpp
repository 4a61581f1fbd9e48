// Creating blocks with the add-block tools: the click and drag operations,
// the table's fitting questions and the choice of a data-model field.
#include "MouseOperationsTestTools.h"

#include "DocumentModel/DocModelNode.h"
#include "Form/BlocksLinks.h"
#include "Form/Blocks/CellsDescription.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Layout/ToolOperations.h"

#include <gtest/gtest.h>

namespace mousetest {
namespace {

struct CreateFixture : MouseFixture {
    // Every press of the tool offers the creation of a block of the kind.
    void UseAddTool(int kind)
    {
        tool->maker = [this, kind](const CPoint& point, int keyFlags, std::unique_ptr<CClickOperation>& click,
                          std::unique_ptr<CDragOperation>& drag) {
            GetToolOperations()->CreateBlockClickOperation(&view, point, kind, &form, click);
            GetToolOperations()->CreateBlockDragOperation(point, keyFlags, kind, &form, &view, drag);
        };
    }
    CDocModelNode* FieldOf(IBlock* block) const
    {
        const KV::CUnicodeString uid = KV::CheckCast<CShellBlock>(block)->GetFieldUid();
        return uid.IsEmpty() ? nullptr : form.GetDocumentModel()->FindById(uid);
    }
    int FieldCount() const { return form.GetDocumentModel()->GetChildren()->GetCount(); }
    // Creates a block of the kind in the rectangle through a drag operation.
    int DragCreate(int kind, const CPoint& from, const CPoint& to)
    {
        const int before = Count();
        CCreateBlockDragOperation drag(&view, from, 0, kind, &form);
        drag.Begin();
        drag.MoveTo(to, 0);
        KV::CArray<CBoxPresentation*> result;
        drag.Finish(result);
        return Count() - before;
    }
};

TEST_F(CreateFixture, AClickMakesABoundFieldWithItsCaptionToTheLeftAsOneUndoStep)
{
    UseAddTool(BT_EntryField);
    const int blocks = Count();
    const int fields = FieldCount();
    Click(CPoint(1200, 600));
    ASSERT_EQ(tool->finished, 1);
    ASSERT_EQ(Count(), blocks + 2) << "the field and its caption";
    IBlock* field = nullptr;
    IBlock* caption = nullptr;
    for (int i = blocks; i < Count(); ++i) {
        (Block(i)->GetBlockType() == BT_EntryField ? field : caption) = Block(i);
    }
    ASSERT_NE(field, nullptr);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(Bounds(field).TopLeft(), CPoint(1200, 600));
    CDocModelNode* node = FieldOf(field);
    ASSERT_NE(node, nullptr) << "bound to a new field of the data model";
    EXPECT_EQ(FieldCount(), fields + 1);
    // The caption carries the field's name, stands to the left, vertically
    // centred, and depends on the field.
    EXPECT_EQ(KV::CheckCast<CStaticTextBlock>(caption)->GetText().ToUtf8(), node->GetName().ToUtf8());
    const CRect f = Bounds(field);
    const CRect c = Bounds(caption);
    EXPECT_LE(c.right, f.left);
    EXPECT_LE(std::abs((c.top + c.bottom) - (f.top + f.bottom)), 1);
    EXPECT_GE(page->GetLinks().FindLink(field, caption), 0);
    EXPECT_EQ(page->GetLinks().GetLinksOf(field)[0].GetFirstBlock(), static_cast<CBaseBlock*>(field));
    ASSERT_EQ(tool->lastResult.Size(), 1);
    EXPECT_EQ(tool->lastResult[0], P(field));
    EXPECT_TRUE(P(field)->IsSelected());

    view.OnEditUndo();
    EXPECT_EQ(Count(), blocks) << "one undo takes the whole creation back";
    EXPECT_EQ(FieldCount(), fields);
}

// Printers cut what lies outside the margins: a field made at the left
// margin moves right to make room for its caption, and where the margins
// leave no room beside it the caption goes above it.
TEST_F(CreateFixture, AFieldMadeAtTheLeftMarginKeepsItsCaptionInsideTheMargins)
{
    const KV::CSize size = page->GetSize();
    const int margin = page->MetricToDots(1000);
    CRect margins(margin, margin, size.cx - margin, size.cy - margin);
    page->SetMargins(margins);
    const auto inside = [&margins](const CRect& rect) {
        return rect.left >= margins.left && rect.top >= margins.top && rect.right <= margins.right &&
            rect.bottom <= margins.bottom;
    };
    const struct {
        int kind;
        bool narrow;
    } cases[] = {{BT_EntryField, false}, {BT_DateField, false}, {BT_DecimalField, false}, {BT_EntryField, true}};
    int y = margin;
    int entryWidth = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.narrow ? " narrow" : ""));
        if (c.narrow) {
            // Room for the field alone between the margins.
            margins.right = margins.left + entryWidth + 10;
            page->SetMargins(margins);
        }
        UseAddTool(c.kind);
        const int blocks = Count();
        Click(CPoint(margin, y));
        ASSERT_EQ(Count(), blocks + 2) << "the field and its caption";
        IBlock* field = nullptr;
        IBlock* caption = nullptr;
        for (int i = blocks; i < Count(); ++i) {
            (Block(i)->GetBlockType() == BT_StaticText ? caption : field) = Block(i);
        }
        ASSERT_NE(field, nullptr);
        ASSERT_NE(caption, nullptr);
        const CRect f = Bounds(field);
        const CRect text = Bounds(caption);
        EXPECT_TRUE(inside(text)) << text.left << "," << text.top << " " << text.right << "," << text.bottom;
        EXPECT_TRUE(inside(f)) << f.left << "," << f.top << " " << f.right << "," << f.bottom;
        if (c.narrow) {
            EXPECT_LE(text.bottom, f.top) << "above the field";
        } else {
            EXPECT_LE(text.right, f.left) << "left of the field";
            EXPECT_LE(std::abs((text.top + text.bottom) - (f.top + f.bottom)), 1);
        }
        if (c.kind == BT_EntryField) {
            entryWidth = f.Width();
        }
        y = std::max(f.bottom, text.bottom) + 200;
    }
}

TEST_F(CreateFixture, TheLeastDragIsEightPixelsBothWaysButOneWayForASeparator)
{
    // 7 by 100 device pixels, at zoom one to one.
    KV::CSize drag(7, 100);
    view.DeviceToLayoutSize(drag);
    const CPoint from(500, 500);
    const CPoint to(from.x + drag.cx, from.y + drag.cy);
    EXPECT_EQ(DragCreate(BT_EntryField, from, to), 0);
    EXPECT_EQ(DragCreate(BT_Separator, from, to), 1);
    IBlock* separator = Block(Count() - 1);
    EXPECT_EQ(separator->GetBlockType(), BT_Separator);
    EXPECT_EQ(Bounds(separator).left, from.x) << "a vertical separator keeps the start's x";

    // From right to left it hugs the start point with its right edge.
    EXPECT_EQ(DragCreate(BT_Separator, CPoint(900, 500), CPoint(900 - drag.cx, 500 + drag.cy)), 1);
    EXPECT_EQ(Bounds(Block(Count() - 1)).right, 900);

    // At zoom one half, 16 by 16 layout dots are the least an entry field takes.
    view.ExchangeZoom(KV::rational::make(1, 2));
    EXPECT_EQ(DragCreate(BT_EntryField, CPoint(300, 1500), CPoint(315, 1530)), 0);
    EXPECT_GE(DragCreate(BT_EntryField, CPoint(300, 1500), CPoint(316, 1516)), 1);
}

TEST_F(CreateFixture, ATableTooWideAsksAndNoLeavesThePageAsItWas)
{
    // A page as wide as four columns of entry fields and not five.
    auto* probe = KV::CheckCast<CTableBlock>(Add(BT_Table, CRect(0, 0, 100, 100)));
    const auto widthOf = [probe](int columns) {
        KV::CArray<CTableColumnInfo> infos;
        for (int i = 0; i < columns; ++i) {
            infos.Add(CTableColumnInfo(BT_EntryField, KV::CUnicodeString()));
        }
        CCellBlocksGrid grid(0, 0);
        probe->MeasureNewTableCells(grid, infos, 1, false, 0);
        return grid.GetTotalSize().cx;
    };
    const int four = widthOf(4);
    const int five = widthOf(5);
    ASSERT_LT(four, five);
    page->GetBlocks()->DeleteAt(Count() - 1);
    ASSERT_TRUE(page->SetSize(KV::CSize(four + (five - four) / 2, 3000)));
    view.SetLayout(page);
    dialogs.tableAnswer = true;
    for (int i = 0; i < 10; ++i) {
        dialogs.table.columns.Add(CTableColumnInfo(BT_EntryField, KV::CUnicodeString()));
    }
    dialogs.table.rows = 1;
    const int blocks = Count();
    const int fields = FieldCount();
    IUndoStack* stack = Undo();
    const bool couldUndo = stack->CanUndo();

    UseAddTool(BT_Table);
    dialogs.questionAnswer = IDNO;
    Click(CPoint(10, 10));
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0], "Only 4 of 10 columns of the table fit here. Create the smaller table?");
    EXPECT_EQ(Count(), blocks);
    EXPECT_EQ(FieldCount(), fields);
    EXPECT_EQ(stack->CanUndo(), couldUndo);

    dialogs.questionAnswer = IDYES;
    Click(CPoint(10, 10));
    ASSERT_EQ(dialogs.questions.size(), 2u);
    IBlock* table = nullptr;
    for (int i = blocks; i < Count(); ++i) {
        if (Block(i)->GetBlockType() == BT_Table) {
            table = Block(i);
        }
    }
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(KV::CheckCast<CTableBlock>(table)->GetRowCellsCount(0), 4);
    EXPECT_LE(Bounds(table).right, page->GetSize().cx);

    // A cancelled dialog makes nothing.
    dialogs.tableAnswer = false;
    const int now = Count();
    Click(CPoint(10, 1500));
    EXPECT_EQ(Count(), now);
}

TEST_F(CreateFixture, APictureThatIsCancelledOrDoesNotLoadLeavesThePageAsItWas)
{
    UseAddTool(BT_Picture);
    const int blocks = Count();
    const int fields = FieldCount();
    dialogs.pictureAnswer = false;
    Click(CPoint(600, 600));
    EXPECT_EQ(Count(), blocks);
    dialogs.pictureAnswer = true;
    dialogs.picturePath = Path("missing.png");
    Click(CPoint(600, 600));
    EXPECT_EQ(Count(), blocks);
    EXPECT_EQ(FieldCount(), fields);
    EXPECT_TRUE(tool->lastResult.IsEmpty()) << "nothing to select";
}

TEST_F(CreateFixture, TheListOffersUnboundFieldsOfTheKindsTypeAndNoneMakesANewField)
{
    CDocumentModel* model = form.GetDocumentModel();
    CDocModelNode* free = CreateBlockField(BT_EntryField, model, model);
    CreateBlockField(BT_Checkmark, model, model); // another type: not offered
    ASSERT_NE(free, nullptr);
    UseAddTool(BT_EntryField);
    dialogs.popupAnswer = 0; // the first field after "new field"
    Click(CPoint(1200, 600));
    ASSERT_EQ(dialogs.popups.size(), 1u);
    ASSERT_EQ(dialogs.popups[0].size(), 2u);
    EXPECT_EQ(dialogs.popups[0][0], "<New field>");
    EXPECT_EQ(dialogs.popups[0][1], free->GetName().ToUtf8());
    IBlock* field = tool->lastResult[0]->GetBlock();
    EXPECT_EQ(KV::CheckCast<CShellBlock>(field)->GetFieldUid().ToUtf8(), free->GetUID().ToUtf8());

    // The field is bound now: no list, a new field.
    const int fields = FieldCount();
    Click(CPoint(1200, 1200));
    EXPECT_EQ(dialogs.popups.size(), 1u);
    EXPECT_EQ(FieldCount(), fields + 1);

    // Dismissing the list makes a new field too.
    CreateBlockField(BT_EntryField, model, model);
    dialogs.popupAnswer = -1;
    const int more = FieldCount();
    Click(CPoint(1200, 1800));
    EXPECT_EQ(dialogs.popups.size(), 2u);
    EXPECT_EQ(FieldCount(), more + 1);
}

} // namespace
} // namespace mousetest
