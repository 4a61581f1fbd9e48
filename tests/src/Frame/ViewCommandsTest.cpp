// The editing view's commands on the selection, offscreen: alignment and
// distribution, grouping and front-to-back order, the deletes with the data
// model, the arrow-key move and Tab, and the formatting commands with the
// font messages. Each changing command must be undone by one undo.
#include "SettingsFixture.h"
#include "ShellTestDoubles.h"
#include "WidgetTest.h"

#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "Form/AlignRuler.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/BlockTextDrawer.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormDocumentServices.h"
#include "FormFile/FormFile.h"
#include "Frame/MainFrame.h"
#include "Frame/SettingsShell.h"
#include "Frame/Toolbars.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Frame/ViewArrange.h"
#include "Layout/BoxPresentation.h"
#include "Layout/MouseOperations.h"
#include "Layout/ToolOperations.h"
#include "Rules/RulesSupport.h"
#include "Shared/FontCombo.h"
#include "Shared/UnSup/ComboBoxExt.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "win/GdiQt.h"
#include "win/WinQtWindows.h"

#include <QPaintEvent>
#include <QTest>
#include <vector>

using KV::CUnicodeString;

namespace {

// Fixture for tests that drive a real document and main frame. SetUp leaves one empty page with an
// empty undo stack; a test then adds blocks with AddBlock, picks them with SelectOnly, asks for a
// command's state with State and carries it out with Run, both through the view's OnCmdMsg. Tests
// that check undo call ResetUndo after this preparation, so that one Undo followed by a false
// CanUndo shows the command made exactly one entry.
class ViewCommands : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // These registrations and the settings below come before the document and frame are
        // created, so that both start with the block kinds, drawers and ruler settings in place.
        RegisterUndoStackClass();
        RegisterBlockKinds();
        RegisterTextEngineDrawer();
        RegisterRulesLibrary();
        RegisterFormDocumentServices();
        RegisterShellPageViewSettings();
        RegisterMouseOperations();
        GetShellSettings()->Rulers.HasRulers = true;
        GetShellSettings()->Rulers.ShowAlignRulers = true;
        GetShellSettings()->MainFrame.FrameRect = KV::CRect(0, 0, 1000, 800);
        doc = std::make_unique<CVelmoraDoc>();
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
        frame->ShowWindow(SW_SHOWNORMAL);
        doc->NewForm();
        // An empty page: the new form's own blocks stay out of the counts.
        IBlocks* blocks = Page()->GetBlocks();
        // Deleting from the end keeps the remaining indices valid and leaves the loop with nothing
        // to shift.
        while (blocks->GetCount() > 0) {
            blocks->DeleteAt(blocks->GetCount() - 1);
        }
        // The deletes above must not stay undoable, or an Undo in a test could bring the new
        // form's blocks back.
        doc->ResetUndo();
        ProcessEvents();
    }
    void TearDown() override
    {
        // Both operation hooks are cleared before the form and the frame go, so nothing registered
        // outlives the objects a test worked on.
        RegisterToolOperations(nullptr);
        RegisterPresentationDragOperations(nullptr);
        // The form may not be open here: when SetUp stops at the failed Create, googletest still
        // runs TearDown. An open form is closed while the frame still exists, then the frame goes
        // before the document it shows.
        if (doc->IsFormOpen()) {
            doc->CloseForm();
        }
        frame.reset();
        doc.reset();
        SettingsFixture::TearDown();
    }
    CVelmoraView* View() const { return frame->GetView(); }
    // Looked up again at each call, so after SelectPage or InsertPage the result is whatever page
    // is current then. A test that needs a particular page must select it first.
    CFormLayout* Page() const { return doc->GetForm().GetPage(doc->GetCurrentPageIndex()); }
    IUndoStack* Undo() const { return doc->GetForm().GetUndoStack(); }
    // A block of the kind exactly at the rectangle.
    CBoxPresentation* AddBlock(int kind, const KV::CRect& rect)
    {
        const KV::CPoint at(rect.left, rect.top);
        const KV::CSize size(rect.Width(), rect.Height());
        KV::CPtr<IBlock> block = Page()->CreateBlockAt(kind, &at, &size);
        // The rectangle is set once more after creation, so the numbers in the tests do not depend
        // on what the creation makes of the position and size it was given.
        block->SetRegionRect(rect);
        CBoxPresentation* shown = View()->FindPresentation(block.Ptr());
        // An ASSERT cannot be used in a function that returns a value, so a failure here is
        // recorded and the caller still gets the null pointer.
        EXPECT_NE(shown, nullptr);
        return shown;
    }
    static KV::CRect Bounds(CBoxPresentation* presentation)
    {
        return KV::CheckCast<CShellBlock>(presentation->GetBlock())->GetBoundingRect();
    }
    // Sends the update request along the command route and returns the filled-in answer as a copy.
    // It is a snapshot: after a command or a new selection, State must be called again. The test
    // also fails if the view does not handle the id.
    CShellTestCommandUI State(UINT id)
    {
        CShellTestCommandUI ui(id);
        EXPECT_TRUE(View()->OnCmdMsg(id, WEX::CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
        return ui;
    }
    // Sends the command without looking at its enabled state, so a test can also run a disabled
    // command and check that the handler itself changes nothing. The expectation is that the id is
    // handled, not that something happened.
    void Run(UINT id) { EXPECT_TRUE(View()->OnCmdMsg(id, WEX::CN_COMMAND, nullptr, nullptr)) << id; }
    // Replaces the selection, adding the blocks in the order of the list. Formatting tests also
    // call it with the same blocks after a command, because State and GetFormatContext answer from
    // a context that is rebuilt later, during ProcessEvents.
    void SelectOnly(std::initializer_list<CBoxPresentation*> chosen)
    {
        View()->ClearSelection();
        for (CBoxPresentation* presentation : chosen) {
            presentation->SetSelected(true, false);
        }
        ProcessEvents(); // the deferred context rebuild
    }
    // Position in the page's block list, which is also the drawing order: 0 is the back and the
    // highest index the front.
    int IndexOf(CBoxPresentation* presentation) const
    {
        return KV::CheckCast<CShellBlocks>(Page()->GetBlocks())->IndexOf(presentation->GetBlock());
    }

    CShellTestMessages messages;
    // The document is declared before the frame, so even without TearDown the frame would be
    // destroyed first.
    std::unique_ptr<CVelmoraDoc> doc;
    std::unique_ptr<CMainFrame> frame;
};

// ----- Alignment and distribution ---------------------------------------------------------------

TEST_F(ViewCommands, AligningLeftMovesEveryMovableBlockToTheReferenceInOneUndoStep)
{
    CBoxPresentation* a = AddBlock(BT_Frame, KV::CRect(300, 100, 500, 200));
    CBoxPresentation* b = AddBlock(BT_Frame, KV::CRect(700, 300, 800, 400));
    CBoxPresentation* table = AddBlock(BT_Table, KV::CRect(300, 1000, 1500, 1300));
    auto* tableBlock = KV::CheckCast<CTableBlock>(table->GetBlock());
    // A cell's block belongs to the table's layout, so it is created through the table and its
    // presentation looked up afterwards; AddBlock would give a free block, which can move.
    ASSERT_TRUE(tableBlock->SetCellNewBlock(0, 0, BT_StaticText, u"cell"));
    CBoxPresentation* cell = View()->FindPresentation(tableBlock->GetCellBlock(0, 0));
    ASSERT_NE(cell, nullptr);
    CBoxPresentation* reference = AddBlock(BT_Frame, KV::CRect(100, 500, 400, 600));
    SelectOnly({a, b, cell, reference});
    const KV::CRect cellBefore = Bounds(cell);
    // Creating the blocks and the table must not count, or CanUndo would still be true after the
    // one Undo below.
    doc->ResetUndo();

    EXPECT_TRUE(State(40040).enabled);
    Run(40040);
    // The left edge goes from 300 to the reference's 100 and the width of 200 is kept, so the
    // right edge becomes 300. The other frame, 100 wide, ends at 200 in the same way.
    EXPECT_EQ(Bounds(a), KV::CRect(100, 100, 300, 200)) << "moved, same size";
    EXPECT_EQ(Bounds(b), KV::CRect(100, 300, 200, 400));
    EXPECT_EQ(Bounds(cell), cellBefore) << "a table cell cannot move and stays";
    View()->Undo();
    EXPECT_EQ(Bounds(a), KV::CRect(300, 100, 500, 200));
    EXPECT_EQ(Bounds(b), KV::CRect(700, 300, 800, 400));
    EXPECT_FALSE(Undo()->CanUndo()) << "one command, one undo";
}

TEST_F(ViewCommands, TheAlignmentRuleKeepsBlocksInsideThePageAndAtTheirMinimumSize)
{
    const int pageWidth = Page()->GetSize().cx;
    CBoxPresentation* block = AddBlock(BT_Frame, KV::CRect(0, 0, 301, 100));
    // Read from the block instead of written as a number, so the minimum-width case follows the
    // block kind's own limit.
    const KV::CSize minimum = block->GetBlock()->GetMinSize();
    // Numbers behind the cases: the first reference has its centre at 50, and half of 301 is 150,
    // so the left edge would be -100 and is set to 0. The block that is 520 wider than the page
    // keeps its width and sticks out on the right. A width of 1 is raised to the minimum while the
    // left edge stays at 50. For the bottom edges, 900 less the height of 100 gives a top of 800.
    const struct {
        const char* name;
        KV::CRect rect;
        KV::CRect reference;
        UINT command;
        KV::CRect expected;
    } cases[] = {
        {"centre offset -100 is pushed back into the page", KV::CRect(0, 0, 301, 100), KV::CRect(0, 0, 100, 50),
            40042, KV::CRect(0, 0, 301, 100)},
        {"wider than the page: left edge at 0", KV::CRect(0, 0, pageWidth + 520, 100),
            KV::CRect(pageWidth - 100, 0, pageWidth, 50), 40041, KV::CRect(0, 0, pageWidth + 520, 100)},
        {"same width as a tiny reference gives the minimum width", KV::CRect(50, 50, 350, 150),
            KV::CRect(0, 0, 1, 1), 40046, KV::CRect(50, 50, 50 + minimum.cx, 150)},
        {"bottom edges", KV::CRect(50, 50, 350, 150), KV::CRect(0, 400, 10, 900), 40044,
            KV::CRect(50, 800, 350, 900)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rectangle is passed in and the result returned, so the cases do not build on one
        // another; the block supplies its properties, such as the minimum size.
        EXPECT_EQ(View()->AlignRect(block, c.rect, c.reference, c.command), c.expected);
    }
}

TEST_F(ViewCommands, DistributingMovesTheMiddleBlockToEqualGapsAndTwoBlocksStay)
{
    CBoxPresentation* first = AddBlock(BT_Frame, KV::CRect(0, 100, 100, 200));
    CBoxPresentation* middle = AddBlock(BT_Frame, KV::CRect(150, 300, 200, 400));
    CBoxPresentation* last = AddBlock(BT_Frame, KV::CRect(400, 500, 500, 600));
    SelectOnly({first, middle});
    EXPECT_FALSE(State(40420).enabled);
    // Run although disabled: the handler has to refuse two blocks by itself, since there is no
    // block between them to place.
    Run(40420);
    EXPECT_EQ(Bounds(middle), KV::CRect(150, 300, 200, 400)) << "two blocks are not distributed";

    // Selected out of their order on the page, so the outer blocks must be found by position and
    // not by order of selection.
    SelectOnly({last, first, middle});
    doc->ResetUndo();
    EXPECT_TRUE(State(40420).enabled);
    Run(40420);
    EXPECT_EQ(Bounds(first), KV::CRect(0, 100, 100, 200));
    // The span from 0 to 500 holds widths of 100, 50 and 100, which leaves 250 for two gaps of
    // 125. The middle block therefore starts at 100 + 125 = 225 and ends at 275, again 125 before
    // the last block at 400. Its top and bottom are untouched, as the distribution is horizontal.
    EXPECT_EQ(Bounds(middle), KV::CRect(225, 300, 275, 400));
    EXPECT_EQ(Bounds(last), KV::CRect(400, 500, 500, 600));
    View()->Undo();
    EXPECT_EQ(Bounds(middle), KV::CRect(150, 300, 200, 400));
    EXPECT_FALSE(Undo()->CanUndo());
}

// ----- Grouping and order -------------------------------------------------------------------------

TEST_F(ViewCommands, GroupingAGroupWithABlockGivesOneGroupOfAllMembers)
{
    CBoxPresentation* a = AddBlock(BT_Frame, KV::CRect(100, 100, 200, 200));
    CBoxPresentation* b = AddBlock(BT_Frame, KV::CRect(300, 100, 400, 200));
    CBoxPresentation* c = AddBlock(BT_Frame, KV::CRect(500, 100, 600, 200));
    SelectOnly({a, b});
    // Grouping leaves the new group as the whole selection, which is how the test gets hold of it.
    Run(40118);
    KV::CArray<CBoxPresentation*> selected;
    View()->GetSelectedPresentations(selected, false);
    ASSERT_EQ(selected.Size(), 1);
    CBoxPresentation* inner = selected[0];
    ASSERT_EQ(inner->GetBlock()->GetBlockType(), BT_BlocksGroup);

    SelectOnly({inner, c});
    EXPECT_TRUE(State(40118).enabled);
    doc->ResetUndo();
    Run(40118);
    // The array still holds the first group from the earlier call; a size of 1 is right because
    // the call replaces the contents and does not append.
    View()->GetSelectedPresentations(selected, false);
    ASSERT_EQ(selected.Size(), 1);
    auto* group = KV::CheckCast<IBlocksGroup>(selected[0]->GetBlock());
    // Two members of the first group plus the third frame make 3. A nested group would give 2
    // here, and the count over the page's blocks below would find two groups.
    EXPECT_EQ(group->GetMemberCount(), 3) << "the old group's members and the block, no nested group";
    int groups = 0;
    for (int i = 0; i < Page()->GetBlocks()->GetCount(); ++i) {
        groups += Page()->GetBlocks()->GetAt(i)->GetBlockType() == BT_BlocksGroup ? 1 : 0;
    }
    EXPECT_EQ(groups, 1);
    EXPECT_TRUE(State(40119).enabled);
    View()->Undo();
    EXPECT_FALSE(Undo()->CanUndo()) << "one command, one undo";
    // The undo has to release the third frame from the group as well as take the group off the
    // page.
    EXPECT_FALSE(c->GetBlock()->HasParent());
}

TEST_F(ViewCommands, SendingAGroupBoxToTheBackKeepsItsMembersAboveIt)
{
    // A block unrelated to the box, created first, takes the back position; without something
    // behind the box, sending it to the back would prove nothing.
    AddBlock(BT_Frame, KV::CRect(2000, 2000, 2100, 2100));
    CBoxPresentation* member = AddBlock(BT_Frame, KV::CRect(200, 300, 400, 400));
    CBoxPresentation* box = AddBlock(BT_Group, KV::CRect(100, 100, 800, 800));
    auto* groupBox = KV::CheckCast<CGroupBlock>(box->GetBlock());
    // Lying inside the box is not enough to be a member; the link is made here, and the order
    // rules below depend on it.
    groupBox->LinkBlocksInside(true, nullptr, nullptr);
    ASSERT_EQ(GetParentGroup(member->GetBlock()), groupBox);
    SelectOnly({box});
    const int boxBefore = IndexOf(box);
    ASSERT_GT(boxBefore, 0);
    doc->ResetUndo();
    EXPECT_TRUE(State(40123).enabled);
    Run(40123);
    EXPECT_EQ(IndexOf(box), 0);
    EXPECT_GT(IndexOf(member), IndexOf(box)) << "members are drawn over their box";
    View()->Undo();
    EXPECT_FALSE(Undo()->CanUndo());
    EXPECT_EQ(IndexOf(box), boxBefore);

    SelectOnly({member});
    Run(40123);
    // The member goes as far back as it can, which is just in front of its box and not index 0,
    // where the box would cover it.
    EXPECT_GT(IndexOf(member), IndexOf(box)) << "a member sent back stays above its box";
    SelectOnly({box});
    Run(40122);
    // Bringing the box to the front takes its member along: with three blocks the box ends at
    // index 1 and the member at 2, so the pair passes the unrelated frame and keeps its own order.
    EXPECT_EQ(IndexOf(box), Page()->GetBlocks()->GetCount() - 2);
    EXPECT_EQ(IndexOf(member), Page()->GetBlocks()->GetCount() - 1);
}

// ----- Deletion -------------------------------------------------------------------------------------

TEST_F(ViewCommands, DeletingTheOnlyBlockOfAFieldRemovesTheFieldAnotherBlockKeepsIt)
{
    CFormFile& form = doc->GetForm();
    CDocumentModel* model = form.GetDocumentModel();
    CBoxPresentation* field = AddBlock(BT_EntryField, KV::CRect(100, 100, 600, 200));
    CDocModelNode* node = CreateBlockField(BT_EntryField, model, model);
    ASSERT_NE(node, nullptr);
    // The id is kept and not the node, because the node goes with the field; the lookups by id
    // still work after the delete and after the undo.
    const CUnicodeString uid = node->GetUID();
    KV::CheckCast<CShellBlock>(field->GetBlock())->BindToModelField(&form, uid);

    // A second block with the same field on another page keeps it.
    doc->InsertPage(1);
    KV::CPtr<IBlock> other = form.GetPage(1)->CreateBlockAt(BT_EntryField, nullptr, nullptr);
    KV::CheckCast<CShellBlock>(other.Ptr())->BindToModelField(&form, uid);
    // Back to the first page before deleting, since the view and Page() follow the current page.
    // The presentation is then looked up again and the one from before the page changes is no
    // longer used.
    doc->SelectPage(0, false);
    ProcessEvents();
    field = View()->FindPresentation(Page()->GetBlocks()->GetAt(0));
    SelectOnly({field});
    Run(40111);
    EXPECT_EQ(Page()->GetBlocks()->GetCount(), 0);
    EXPECT_NE(model->FindById(uid), nullptr) << "the other page's block still uses the field";

    // With the second page goes the last other block that used the field, so the next delete meets
    // a field used by a single block.
    form.RemovePage(1);
    ProcessEvents();
    doc->ResetUndo();
    CBoxPresentation* again = AddBlock(BT_EntryField, KV::CRect(100, 100, 600, 200));
    KV::CheckCast<CShellBlock>(again->GetBlock())->BindToModelField(&form, uid);
    SelectOnly({again});
    // Creating and binding the new block are left out of the undo stack, so the one entry checked
    // below is the delete with both its parts, the block and the model's field.
    doc->ResetUndo();
    Run(40111);
    EXPECT_EQ(model->FindById(uid), nullptr) << "no block uses the field any more";
    View()->Undo();
    EXPECT_NE(model->FindById(uid), nullptr) << "one undo brings block and field back";
    EXPECT_EQ(Page()->GetBlocks()->GetCount(), 1);
    EXPECT_FALSE(Undo()->CanUndo());
}

TEST_F(ViewCommands, OnAPublishedPageTheDeletesAreDisabledAndADirectCallChangesNothing)
{
    CBoxPresentation* frameBlock = AddBlock(BT_Frame, KV::CRect(100, 100, 600, 200));
    SelectOnly({frameBlock});
    EXPECT_TRUE(State(40111).enabled);
    // Giving the page a definition id is what locks it, as the assertion that follows confirms.
    Page()->SetPageDefId(u"0123456789");
    ASSERT_TRUE(Page()->IsLocked());
    for (UINT id : {40111u, 40245u, 57632u, 40040u, 40118u, 40122u, 40150u}) {
        EXPECT_FALSE(State(id).enabled) << id;
    }
    Run(40111);
    // This call goes past the command route and its enabled state, so the method must check the
    // lock itself. The block count staying at 1 covers both this call and the command before it.
    View()->DeleteSelectedBlocks(false, false);
    EXPECT_EQ(Page()->GetBlocks()->GetCount(), 1);
    Page()->SetPageDefId(u"");

    // The lock is lifted by now, so a refusal here comes from the preview mode alone.
    View()->SetPreviewMode(true);
    EXPECT_FALSE(State(40111).enabled) << "nor in preview";
    View()->DeleteSelectedBlocks(false, false);
    EXPECT_EQ(Page()->GetBlocks()->GetCount(), 1);
    View()->SetPreviewMode(false);
}

TEST_F(ViewCommands, DeletingACellWidensToItsColumnButNotTheTitleCell)
{
    CBoxPresentation* table = AddBlock(BT_Table, KV::CRect(1000, 1000, 1800, 1600));
    auto* tableBlock = KV::CheckCast<CTableBlock>(table->GetBlock());
    // One vertical and two horizontal separators give three rows of two cells.
    tableBlock->AddSeparator(300, SD_Vertical);
    tableBlock->AddSeparator(200, SD_Horizontal);
    tableBlock->AddSeparator(400, SD_Horizontal);
    ASSERT_EQ(tableBlock->GetRowCount(), 3);
    for (int row = 0; row < tableBlock->GetRowCount(); ++row) {
        for (int column = 0; column < tableBlock->GetRowCellsCount(row); ++column) {
            // The text is created as a free block on the page and then handed to the cell, so its
            // first rectangle does not matter; the Layout call after the loops places the cell
            // blocks.
            tableBlock->SetCellBlock(AddBlock(BT_StaticText, KV::CRect(100, 100, 150, 150))->GetBlock(), row, column);
        }
    }
    tableBlock->Layout(false);
    tableBlock->SetHasTitle(true, false);
    // Kept to compare the pointer at the end: the title cell must hold the very same block, not
    // just some block.
    IBlock* title = tableBlock->GetCellBlock(0, 0);
    ASSERT_NE(title, nullptr);
    // Without a block in this cell beforehand, finding it empty after the delete would say nothing
    // about the column.
    ASSERT_NE(tableBlock->GetCellBlock(2, 0), nullptr);
    // Selecting the cell of row 1 alone means that row 2 can become empty only because the delete
    // widens to the column. Row 0 is the title row, where the widening must stop.
    SelectOnly({View()->FindPresentation(tableBlock->GetCellBlock(1, 0))});
    View()->DeleteSelectedBlocks(true, true);
    EXPECT_EQ(tableBlock->GetCellBlock(1, 0), nullptr);
    EXPECT_EQ(tableBlock->GetCellBlock(2, 0), nullptr) << "the whole column";
    EXPECT_EQ(tableBlock->GetCellBlock(0, 0), title) << "the title cell stays";
}

TEST_F(ViewCommands, SnappingBothCornersNeverShrinksABlock)
{
    // 1 mm grid at 300 dpi: a step is 11.8 dots.
    GetShellSettings()->Grid.GridWidth = 100;
    GetShellSettings()->Grid.GridHeight = 100;
    // Both corners lie between grid points: 13 is between 11.8 and 23.6, and 113 between 106.3 and
    // 118.1. Moving both inward would leave about 83 dots of the 100, which is what the two size
    // checks rule out.
    CBoxPresentation* block = AddBlock(BT_Frame, KV::CRect(13, 13, 113, 113));
    SelectOnly({block});
    doc->ResetUndo();
    Run(40126);
    const KV::CRect snapped = Bounds(block);
    EXPECT_GE(snapped.Width(), 100);
    EXPECT_GE(snapped.Height(), 100);
    // A point already on the grid snaps to itself, so this shows that the corner really landed on
    // it without repeating the grid's rounding here.
    EXPECT_EQ(View()->SnapToGrid(KV::CPoint(snapped.left, snapped.top)), KV::CPoint(snapped.left, snapped.top));
    Run(40125);
    EXPECT_EQ(Bounds(block).Width(), snapped.Width()) << "the top-left snap keeps the size";
}

class CSelectByTypeDouble : public ISelectByTypeDialog {
public:
    // Answers at once as if the user had confirmed, handing over the kinds the test has set, so no
    // window opens and nothing blocks the test.
    bool Run(CVelmoraView&, std::uint32_t& chosen) override
    {
        chosen = kinds;
        return true;
    }
    // A mask of block kinds as GetBlockKindMask gives it; a test sets it before running the
    // command.
    std::uint32_t kinds = 0;
};

TEST_F(ViewCommands, SelectByTypeSelectsTheChosenKindsOrSaysThatNoneIsThere)
{
    CSelectByTypeDouble dialog;
    RegisterSelectByTypeDialog(&dialog);
    CBoxPresentation* frameBlock = AddBlock(BT_Frame, KV::CRect(100, 100, 200, 200));
    CBoxPresentation* text = AddBlock(BT_StaticText, KV::CRect(300, 100, 800, 300));
    dialog.kinds = GetBlockKindMask(BT_Frame);
    Run(40138);
    EXPECT_TRUE(frameBlock->IsSelected());
    EXPECT_FALSE(text->IsSelected());
    EXPECT_TRUE(messages.shown.empty());
    // The page holds no block of this kind, so the command has nothing to select and must show its
    // one message instead.
    dialog.kinds = GetBlockKindMask(BT_Picture);
    Run(40138);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], KV::MessageText("MSG_VM_NO_ITEMS_TO_ACTIVATE"));
    RegisterSelectByTypeDialog(nullptr);
}

// ----- Keyboard -------------------------------------------------------------------------------------

class ViewKeyboard : public ViewCommands {
protected:
    void SetUp() override
    {
        ViewCommands::SetUp();
        // The grid is switched off but its size is set, because the arrow step is taken from the
        // size: 100 stands for 1 mm, which is 11.8 dots at 300 dpi, rounded to 12.
        GetShellSettings()->Grid.HasGrid = false;
        GetShellSettings()->Grid.GridWidth = 100;
        GetShellSettings()->Grid.GridHeight = 100;
    }
    void Key(UINT message, WPARAM key, bool repeat = false)
    {
        // The layout follows the Windows key messages: the low word is the repeat count, bit 30
        // says the key was already down and bit 31 that it is being released. A repeated key-down
        // therefore sets bit 30, and a key-up sets both bits.
        LPARAM flags = 1;
        if (repeat) {
            flags |= LPARAM{1} << 30;
        }
        if (message == WM_KEYUP) {
            flags |= LPARAM{3} << 30;
        }
        // SendMessageW returns after the view has handled the key, so a test can check the result
        // on its next line.
        View()->SendMessageW(message, key, flags);
    }
    // Whether the move's outlines are on the view.
    bool FeedbackShown() const { return WinQt::HasWindowOverlay(View()->GetSafeHwnd()); }
};

TEST_F(ViewKeyboard, OneTapMovesOneGridStepAndHoldingIsOneUndoEntry)
{
    // The 12 dots expected below hold only at this resolution, so a different one should fail here
    // and not as a puzzling offset.
    ASSERT_EQ(Page()->GetResolution(), 300);
    CBoxPresentation* block = AddBlock(BT_Frame, KV::CRect(600, 600, 900, 900));
    SelectOnly({block});
    doc->ResetUndo();
    ASSERT_FALSE(FeedbackShown());
    Key(WM_KEYDOWN, VK_RIGHT);
    // State 1 is a key pressed but not yet repeating, state 2 below a held key, and 0 no move in
    // progress. The block keeps its place until the release; up to then the outline alone shows
    // the move.
    EXPECT_EQ(View()->GetKeyboardMoveState(), 1);
    EXPECT_EQ(Bounds(block), KV::CRect(600, 600, 900, 900)) << "nothing moves before the release";
    EXPECT_TRUE(FeedbackShown()) << "the outline shows while the key is down";
    Key(WM_KEYUP, VK_RIGHT);
    EXPECT_EQ(View()->GetKeyboardMoveState(), 0);
    EXPECT_EQ(Bounds(block), KV::CRect(612, 600, 912, 900)) << "1 mm at 300 dpi is 12 dots";
    EXPECT_FALSE(FeedbackShown()) << "a tap leaves no outline behind";

    doc->ResetUndo();
    Key(WM_KEYDOWN, VK_DOWN);
    for (int i = 0; i < 5; ++i) {
        Key(WM_KEYDOWN, VK_DOWN, true);
        EXPECT_TRUE(FeedbackShown()) << "the outline follows the held key";
    }
    EXPECT_EQ(View()->GetKeyboardMoveState(), 2);
    Key(WM_KEYUP, VK_DOWN);
    // The first press does not count once the key repeats: one press and five repeats give five
    // steps, from 600 to 660. A tap without repeats makes its one step at the release.
    EXPECT_EQ(Bounds(block).top, 600 + 5 * 12);
    EXPECT_FALSE(FeedbackShown()) << "the release takes the outline away";
    View()->Undo();
    EXPECT_EQ(Bounds(block), KV::CRect(612, 600, 912, 900));
    EXPECT_FALSE(Undo()->CanUndo()) << "five repeats are one undo entry";
}

// A whole page of blocks typed one step right on the focused view: every
// block moves by the step, one undo puts them all back, and the view repaints
// the moved blocks only, not the whole window.
TEST_F(ViewKeyboard, ATypedArrowMovesEverySelectedBlockAndRepaintsOnlyThem)
{
    std::vector<CBoxPresentation*> shown;
    std::vector<KV::CRect> before;
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 10; ++column) {
            // Blocks of 40 dots every 60 dots: sixty of them from 300 to 880 across and 300 to 640
            // down, a small area well away from the page's edges.
            const KV::CRect rect(300 + column * 60, 300 + row * 60, 340 + column * 60, 340 + row * 60);
            shown.push_back(AddBlock(column % 2 == 0 ? BT_Frame : BT_StaticText, rect));
            before.push_back(rect);
        }
    }
    Run(57642); // Select All
    ASSERT_EQ(View()->GetSelectedCount(), static_cast<int>(shown.size()));
    doc->ResetUndo();
    QWidget* widget = WinQt::WidgetOf(View()->GetSafeHwnd());
    widget->setFocus();
    // Also lets the paints caused by adding and selecting the blocks happen now, before the
    // recorder is installed, so they are not counted as the move's.
    ProcessEvents();
    ASSERT_TRUE(widget->hasFocus());

    // What the view paints from the key on.
    struct CPaintRecorder : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                painted += static_cast<QPaintEvent*>(event)->region();
            }
            // False passes the event on, so the view still paints as usual while the filter takes
            // notes.
            return false;
        }
    } recorder;
    // A text may be drawn past its small block: that ink is repainted too,
    // where it was and where it goes.
    KV::CRect drawn;
    const auto addDrawn = [&] {
        for (CBoxPresentation* presentation : shown) {
            KV::CRect extent;
            if (presentation->GetDrawnDeviceExtent(extent)) {
                drawn.UnionRect(drawn, extent);
            }
        }
    };
    // Called before the key and again after it, so the area takes in the ink at the old place as
    // well as at the new one.
    addDrawn();
    widget->installEventFilter(&recorder);
    // A click is a press and a release, thus a tap: one step of 12 dots, committed at the release.
    QTest::keyClick(widget, Qt::Key_Right);
    ProcessEvents();
    widget->removeEventFilter(&recorder);
    addDrawn();

    KV::CRect moved;
    for (size_t i = 0; i < shown.size(); ++i) {
        KV::CRect expected = before[i];
        expected.OffsetRect(12, 0);
        EXPECT_EQ(Bounds(shown[i]), expected) << "block " << i;
        moved.UnionRect(moved, before[i]);
        moved.UnionRect(moved, expected);
    }
    // The block rectangles are in layout dots, while the drawn extents are already in device
    // units, so the conversion must come before the two are joined. Taking off the scroll position
    // then gives the widget's own coordinates, in which the paint regions were recorded.
    View()->LayoutToDeviceRect(moved);
    moved.UnionRect(moved, drawn);
    const KV::CPoint scroll = View()->GetScrolledWindow()->GetScrollPosition();
    moved.OffsetRect(-scroll.x, -scroll.y);
    // The selection's handles reach a few pixels beyond the blocks.
    const QRect allowed = QRect(QPoint(moved.left, moved.top), QPoint(moved.right - 1, moved.bottom - 1))
                              .adjusted(-16, -16, 16, 16);
    // If the blocks filled most of the window, a repaint of the whole window could pass the check
    // below unnoticed.
    ASSERT_LT(allowed.width() * 2, widget->width()) << "the blocks cover a small part of the window";
    EXPECT_FALSE(recorder.painted.isEmpty()) << "the move shows";
    // The bounding rectangle spans everything painted, so one stray repaint outside the allowed
    // area is enough to fail.
    const QRect repainted = recorder.painted.boundingRect();
    EXPECT_TRUE(allowed.contains(repainted)) << "repainted " << repainted.x() << "," << repainted.y() << " "
                                             << repainted.width() << "x" << repainted.height() << ", moved "
                                             << allowed.x() << "," << allowed.y() << " " << allowed.width()
                                             << "x" << allowed.height();

    View()->Undo();
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(Bounds(shown[i]), before[i]) << "block " << i;
    }
    EXPECT_FALSE(Undo()->CanUndo()) << "the move is one undo step";
}

TEST_F(ViewKeyboard, AnotherArrowFinishesTheMoveAndBeginsNone)
{
    CBoxPresentation* block = AddBlock(BT_Frame, KV::CRect(600, 600, 900, 900));
    SelectOnly({block});
    Key(WM_KEYDOWN, VK_RIGHT);
    Key(WM_KEYDOWN, VK_RIGHT, true);
    Key(WM_KEYDOWN, VK_LEFT);
    EXPECT_EQ(View()->GetKeyboardMoveState(), 0);
    // One repeat came before the other arrow, so the finished move is one step, 600 + 12. The left
    // arrow serves to end the move and does not take a step back.
    EXPECT_EQ(Bounds(block).left, 612);
    EXPECT_FALSE(FeedbackShown());
    Key(WM_KEYUP, VK_LEFT);
    Key(WM_KEYUP, VK_RIGHT);
    EXPECT_EQ(Bounds(block).left, 612) << "the releases after the finish move nothing";
}

TEST_F(ViewKeyboard, ABlockLeavingThePageCancelsTheMove)
{
    CBoxPresentation* block = AddBlock(BT_Frame, KV::CRect(600, 600, 900, 900));
    AddBlock(BT_Frame, KV::CRect(100, 100, 200, 200));
    SelectOnly({block});
    Key(WM_KEYDOWN, VK_RIGHT);
    Key(WM_KEYDOWN, VK_RIGHT, true);
    // Index 1 is the other, unselected block. The move is cancelled although the block being moved
    // is still there, which also lets the test check that block's place afterwards.
    Page()->GetBlocks()->DeleteAt(1);
    EXPECT_EQ(View()->GetKeyboardMoveState(), 0);
    EXPECT_FALSE(FeedbackShown()) << "the cancelled move's outline is gone";
    Key(WM_KEYUP, VK_RIGHT);
    EXPECT_EQ(Bounds(block), KV::CRect(600, 600, 900, 900)) << "a cancelled move changes nothing";
}

TEST_F(ViewKeyboard, WithOneAlignRulerSelectedTheArrowsMoveTheRuler)
{
    CBoxPresentation* block = AddBlock(BT_Frame, KV::CRect(600, 600, 900, 900));
    // The ruler is created at a point with the smallest size; its place is read through
    // GetPosition, and the test compares with the value before the key instead of assuming 1200.
    const KV::CPoint at(1200, 0);
    const KV::CSize size(1, 1);
    KV::CPtr<IBlock> ruler = Page()->CreateBlockAt(BT_AlignRuler, &at, &size);
    KV::CheckCast<CAlignRulerBlock>(ruler.Ptr())->SetOrientation(1);
    CBoxPresentation* shown = View()->FindPresentation(ruler.Ptr());
    ASSERT_NE(shown, nullptr);
    View()->ClearSelection();
    shown->SetSelected(true, false);
    ASSERT_EQ(View()->GetSelectedAlignRuler(), shown);
    const int before = KV::CheckCast<CAlignRulerBlock>(ruler.Ptr())->GetPosition();
    Key(WM_KEYDOWN, VK_RIGHT);
    Key(WM_KEYUP, VK_RIGHT);
    EXPECT_EQ(KV::CheckCast<CAlignRulerBlock>(ruler.Ptr())->GetPosition(), before + 12);
    EXPECT_EQ(Bounds(block), KV::CRect(600, 600, 900, 900)) << "the blocks stay";
}

TEST_F(ViewKeyboard, TabCyclesThroughThePresentationsAndWraps)
{
    CBoxPresentation* a = AddBlock(BT_Frame, KV::CRect(100, 100, 200, 200));
    CBoxPresentation* b = AddBlock(BT_Frame, KV::CRect(300, 100, 400, 200));
    CBoxPresentation* c = AddBlock(BT_Frame, KV::CRect(500, 100, 600, 200));
    View()->ClearSelection();
    View()->SelectNext();
    EXPECT_TRUE(a->IsSelected()) << "nothing selected: the first";
    SelectOnly({c});
    Key(WM_KEYDOWN, VK_TAB);
    EXPECT_TRUE(a->IsSelected()) << "Tab after the last selects the first";
    EXPECT_FALSE(c->IsSelected());
    View()->SelectPrevious();
    EXPECT_TRUE(c->IsSelected()) << "Shift+Tab before the first selects the last";
    // The message is built by hand and given to PreTranslateMessage as a message loop would do
    // before dispatching it. From the last block selected above, it goes on to the first.
    MSG tab{};
    tab.hwnd = View()->GetSafeHwnd();
    tab.message = WM_KEYDOWN;
    tab.wParam = VK_TAB;
    EXPECT_TRUE(View()->PreTranslateMessage(&tab)) << "the view's pre-translation takes Tab";
    EXPECT_TRUE(a->IsSelected());
    // Shift is read from the key event itself.
    QTest::keyClick(WinQt::WidgetOf(View()->GetSafeHwnd()), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(c->IsSelected()) << "Shift+Tab typed goes back from the first to the last";
    QTest::keyClick(WinQt::WidgetOf(View()->GetSafeHwnd()), Qt::Key_Tab);
    EXPECT_TRUE(a->IsSelected()) << "Tab typed goes on from the last to the first";
    // With two selected, the step reduces the selection to the last of them and does not go on to
    // the third block.
    SelectOnly({a, b});
    View()->SelectNext();
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(a->IsSelected()) << "several: the last of them alone";
}

// ----- Formatting -----------------------------------------------------------------------------------

TEST_F(ViewCommands, TheToolbarBoxesAskTheViewThroughTheFrameWhetherTheyAreEnabled)
{
    // As a box asks on idle: its id, and a byte holding its default.
    auto ask = [&](UINT id, BYTE byDefault) {
        // The address travels in the LPARAM and the answer is written into this byte before
        // SendMessageW returns, so a local is enough. The calls pass a default opposite to the
        // expected answer, which shows that the view wrote it; the id that keeps its default is
        // the exception.
        BYTE enabled = byDefault;
        frame->SendMessageW(ZENT_WM_QUERYTARGET, id, reinterpret_cast<LPARAM>(&enabled));
        return static_cast<int>(enabled);
    };
    View()->ClearSelection();
    ProcessEvents();
    EXPECT_EQ(ask(40060, 0), 1) << "the zoom box, with a page shown";
    EXPECT_EQ(ask(40064, 1), 0) << "the font name box, with nothing selected";
    EXPECT_EQ(ask(40065, 1), 0) << "the font size box, with nothing selected";
    EXPECT_EQ(ask(40151, 1), 1) << "another id keeps its default";
    SelectOnly({AddBlock(BT_StaticText, KV::CRect(100, 100, 800, 300))});
    ProcessEvents();
    EXPECT_EQ(ask(40064, 0), 1) << "a static text has a font to change";
    EXPECT_EQ(ask(40065, 0), 1);
}

// The format toolbar's boxes, as the frame's idle update leaves them: a whole
// static text selected shows its font's name and size; a block without a
// font shows none.
TEST_F(ViewCommands, TheFontBoxesShowTheFontOfTheSelectedTexts)
{
    CToolbarGroup& group = frame->GetMainBars().GetGroup(2);
    group.SetLarge(group.GetLarge());
    auto* bar = dynamic_cast<CFormatToolbar*>(group.GetToolbar(group.GetLarge()));
    ASSERT_NE(bar, nullptr);
    CBoxPresentation* text = AddBlock(BT_StaticText, KV::CRect(100, 100, 800, 300));
    CBoxPresentation* other = AddBlock(BT_StaticText, KV::CRect(100, 500, 800, 700));
    CBoxPresentation* frameBlock = AddBlock(BT_Frame, KV::CRect(100, 900, 800, 1100));
    SelectOnly({text, other});
    const CFormatContext* context = View()->GetFormatContext();
    // Both texts have to agree on the font name, since a mixed selection has no single name for
    // the box to show.
    ASSERT_TRUE(context->UniformMask.Has(FB_FontName));
    ASSERT_FALSE(context->FontName.IsEmpty());
    ProcessEvents();
    EXPECT_EQ(bar->GetFontNameBox().GetWindowTextW().ToUtf8(), context->FontName.ToUtf8());
    // The context's size may carry a sign, as font heights do; the box shows the magnitude.
    EXPECT_EQ(bar->GetFontSizeBox().GetWindowTextW().ToUtf8(), std::to_string(std::abs(context->FontSize)));

    SelectOnly({frameBlock});
    ProcessEvents();
    EXPECT_EQ(bar->GetFontNameBox().GetWindowTextW().ToUtf8(), "");
    EXPECT_EQ(bar->GetFontSizeBox().GetWindowTextW().ToUtf8(), "");
}

TEST_F(ViewCommands, BoldOfTwoStaticTextsOneBoldTogglesBothOn)
{
    CBoxPresentation* plain = AddBlock(BT_StaticText, KV::CRect(100, 100, 800, 300));
    CBoxPresentation* bold = AddBlock(BT_StaticText, KV::CRect(100, 500, 800, 700));
    SelectOnly({bold});
    Run(40067);
    // Selecting the same block again rebuilds the context after the change, so the state read next
    // is the new one.
    SelectOnly({bold});
    ASSERT_EQ(State(40067).checked, 1);

    SelectOnly({plain, bold});
    CShellTestCommandUI state = State(40067);
    EXPECT_TRUE(state.enabled);
    // A mixed selection counts as not bold, so the command turns bold on for both. Inverting each
    // text separately would have made the bold one plain.
    EXPECT_EQ(state.checked, 0);
    doc->ResetUndo();
    Run(40067);
    SelectOnly({plain, bold});
    EXPECT_EQ(State(40067).checked, 1);
    SelectOnly({plain});
    EXPECT_EQ(State(40067).checked, 1) << "the plain one became bold";
    // The selection changes since the command add no undo entries, so this single Undo reaches the
    // bold change and empties the stack.
    View()->Undo();
    EXPECT_FALSE(Undo()->CanUndo());
    SelectOnly({plain});
    EXPECT_EQ(State(40067).checked, 0);
}

TEST_F(ViewCommands, AStaticTextWithACheckmarkDisablesTheAlignmentCommands)
{
    CBoxPresentation* text = AddBlock(BT_StaticText, KV::CRect(100, 100, 800, 300));
    CBoxPresentation* checkmark = AddBlock(BT_Checkmark, KV::CRect(100, 500, 800, 700));
    SelectOnly({text});
    EXPECT_TRUE(State(40094).enabled);
    SelectOnly({text, checkmark});
    // The static text alone has the first of these commands enabled, so it is the checkmark
    // joining the selection that turns them off.
    for (UINT id : {40094u, 40095u, 40096u, 40170u, 40091u, 40092u, 40093u}) {
        EXPECT_FALSE(State(id).enabled) << id;
    }
    SelectOnly({checkmark});
    EXPECT_TRUE(State(40143).enabled);
    Run(40144);
    SelectOnly({checkmark});
    // The two commands exclude each other: choosing one checks it and leaves the other unchecked.
    EXPECT_EQ(State(40144).checked, 1);
    EXPECT_EQ(State(40143).checked, 0);
}

TEST_F(ViewCommands, TheFontSizeMessageSetsWholePointsAndTheBoxShowsThem)
{
    CBoxPresentation* text = AddBlock(BT_StaticText, KV::CRect(100, 100, 800, 300));
    CBoxPresentation* frameBlock = AddBlock(BT_Frame, KV::CRect(100, 500, 800, 700));
    SelectOnly({text});
    doc->ResetUndo();
    // The message carries twentieths of a point: 250 is 12.5 points, and the half is dropped to
    // give 12. The 210 sent further down loses its half point in the same way.
    View()->SendMessageW(ZENT_WM_CHANGEFONTSIZE, 250, 0);
    SelectOnly({text});
    EXPECT_EQ(View()->GetFormatContext()->FontSize, 12);
    EXPECT_EQ(State(40065).text, CUnicodeString(u"12"));
    EXPECT_TRUE(State(40065).enabled);

    // What the size box sends for "10.5": 210 twentieths, applied as 10 points.
    const int twentieths = ParseFontSize(u"10.5");
    EXPECT_EQ(twentieths, 210);
    View()->SendMessageW(ZENT_WM_CHANGEFONTSIZE, static_cast<WPARAM>(twentieths), 0);
    SelectOnly({text});
    EXPECT_EQ(View()->GetFormatContext()->FontSize, 10);

    // The WPARAM is a pointer to the name, which has to stay valid until SendMessageW returns; a
    // literal does.
    View()->SendMessageW(ZENT_WM_CHANGEFONTNAME, reinterpret_cast<WPARAM>(u"Courier New"), 0);
    SelectOnly({text});
    EXPECT_EQ(State(40064).text, CUnicodeString(u"Courier New"));

    SelectOnly({frameBlock});
    EXPECT_EQ(State(40065).text, CUnicodeString()) << "a frame has no font size";
    EXPECT_FALSE(State(40065).enabled);
}

TEST_F(ViewCommands, ApplyingACommonLeftAlignsAllInOneUndoStep)
{
    CBoxPresentation* a = AddBlock(BT_Frame, KV::CRect(300, 100, 500, 200));
    CBoxPresentation* b = AddBlock(BT_Frame, KV::CRect(700, 300, 800, 400));
    CBoxPresentation* c = AddBlock(BT_StaticText, KV::CRect(900, 500, 1300, 700));
    SelectOnly({a, b, c});
    // A copy is edited, so the view's own context stays as the selection gave it until the changes
    // are applied.
    KV::CPtr<CFormatContext> edited(new CFormatContext(*View()->GetFormatContext()));
    // The context holds lengths in metric units and the blocks in dots, so the page converts. The
    // value has to come back as exactly 120 dots when it is applied.
    edited->Left = Page()->DotsToMetric(120);
    // The three left edges differ, so the context has no common value for them; the flag marks the
    // new one as valid for the whole selection. The separate mask of changes names the one
    // property to apply, which is why the widths stay as they were.
    edited->UniformMask.Include(FB_Left);
    CFormatMask changed;
    changed.Include(FB_Left);
    doc->ResetUndo();
    View()->ApplyFormatContext(edited.Ptr(), changed);
    EXPECT_EQ(Bounds(a).left, 120);
    EXPECT_EQ(Bounds(b).left, 120);
    EXPECT_EQ(Bounds(c).left, 120);
    EXPECT_EQ(Bounds(a).Width(), 200);
    View()->Undo();
    EXPECT_EQ(Bounds(a).left, 300);
    EXPECT_EQ(Bounds(c).left, 900);
    EXPECT_FALSE(Undo()->CanUndo());
}

} // namespace
