// The editing view and the window chrome, offscreen: the tool rule, the
// selection order and the deferred context change, the status-bar texts, the
// context menu, the rulers' step and mouse, the page tab strip with its drag
// and drop, and the main frame's placement, drops, preview and panes.
#include "SettingsFixture.h"
#include "ShellTestDoubles.h"
#include "WidgetTest.h"

#include "Form/Block.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/BlockTextDrawer.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Layout/CheckmarkGroupDescription.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormDocumentServices.h"
#include "Frame/ContainerView.h"
#include "Frame/MainFrame.h"
#include "Frame/RegisteredMessages.h"
#include "Layout/MouseOperations.h"
#include "Layout/ToolOperations.h"
#include "Layout/BoxPresentation.h"
#include "Frame/SettingsShell.h"
#include "Frame/TabControl.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Layout/BoxEditorTool.h"
#include "Layout/CheckmarkGroupOperation.h"
#include "Layout/EditorTools.h"
#include "Layout/BoxPresentation.h"
#include "Rules/RulesSupport.h"
#include "Shared/UnSup/MetricTools.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "wex/Menu.h"
#include "win/GdiQt.h"
#include "win/WinLocale.h"

#include <QImage>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

using KV::CUnicodeString;

namespace {

// A side of zero or negative length makes the rectangle empty, so {0, 0, 0, 0} and an inverted
// rectangle both count. The tab strip tests use it to ask whether the drop marker is up.
bool IsRectEmpty(const RECT& rect)
{
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

// Each test gets its own document and main frame with a new form open. View() goes through the
// frame and Page() through the document's current index, so both give the present object after a
// page change or a new frame, while a pointer kept from an earlier call may not.
class ShellView : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        RegisterUndoStackClass();
        RegisterBlockKinds();
        RegisterTextEngineDrawer();
        RegisterRulesLibrary();
        RegisterFormDocumentServices();
        RegisterShellPageViewSettings();
        // The settings are filled in before OpenFrame so that the frame and its view are made with
        // them. The ruler tests need both rulers, and the align ruler test starts from
        // ShowAlignRulers being true and turns it off itself.
        GetShellSettings()->Rulers.HasRulers = true;
        GetShellSettings()->Rulers.ShowAlignRulers = true;
        GetShellSettings()->MainFrame.FrameRect = KV::CRect(0, 0, 1000, 800);
        doc = std::make_unique<CVelmoraDoc>();
        OpenFrame();
        doc->NewForm();
        // The undo stack is reset once the form exists, so that an Undo in a test takes back what
        // the test did and not the making of the form.
        doc->ResetUndo();
        // Work posted during the set-up, such as a deferred context change, is run here and does
        // not fall into the test's own counts.
        ProcessEvents();
    }
    void TearDown() override
    {
        // The mouse operations a click registered go with the test.
        RegisterToolOperations(nullptr);
        RegisterPresentationDragOperations(nullptr);
        // Some tests close the form themselves, so it is closed here only if it is still open. The
        // frame then goes before the document, the reverse of the order in which they were made.
        if (doc->IsFormOpen()) {
            doc->CloseForm();
        }
        frame.reset();
        doc.reset();
        SettingsFixture::TearDown();
    }
    // Kept apart from SetUp because the restart test calls it a second time, after dropping the
    // first frame, to get a frame built from the saved settings.
    void OpenFrame()
    {
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
        frame->ShowWindow(SW_SHOWNORMAL);
    }
    CVelmoraView* View() const { return frame->GetView(); }
    CFormLayout* Page() const { return doc->GetForm().GetPage(doc->GetCurrentPageIndex()); }
    // Puts a 400 by 100 block straight on the current page, without a tool, and returns the
    // presentation the view made for it. The local counted pointer ends with the call, so the page
    // is what keeps the block. The check is an EXPECT because an ASSERT cannot stand in a function
    // that returns a value; after a failure the caller gets null.
    CBoxPresentation* AddBlock(int kind, int x, int y)
    {
        const KV::CPoint at(x, y);
        const KV::CSize size(400, 100);
        KV::CPtr<IBlock> block = Page()->CreateBlockAt(kind, &at, &size);
        CBoxPresentation* shown = View()->FindPresentation(block.Ptr());
        EXPECT_NE(shown, nullptr);
        return shown;
    }
    // The tool chosen by its command, then a left click at the point of the
    // page, with the program's mouse operations.
    void ClickWithTool(int tool, KV::CPoint at)
    {
        // Registered here and not in SetUp, so just the tests that click carry the program's mouse
        // operations; TearDown takes them away again.
        RegisterMouseOperations();
        ASSERT_TRUE(View()->OnCmdMsg(static_cast<UINT>(tool), WEX::CN_COMMAND, nullptr, nullptr));
        ASSERT_EQ(View()->GetCurrentToolId(), tool);
        // Converts the by-value copy in place, from layout units to the view's client pixels.
        // Callers can therefore name a place on the page without regard to zoom or scroll
        // position, and the click below gets the widget coordinates that QTest expects.
        View()->LayoutToViewPoint(at);
        QWidget* widget = WinQt::WidgetOf(View()->GetSafeHwnd());
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(at.x, at.y));
        ProcessEvents();
    }
    // Asks for the command's state the way menus and toolbars do, with an update notification, and
    // reads back what the handler set. The check on the return value keeps an id that nobody
    // handles from passing as an answer.
    bool ToolEnabled(UINT id)
    {
        CShellTestCommandUI ui(id, true);
        EXPECT_TRUE(View()->OnCmdMsg(id, WEX::CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
        return ui.enabled;
    }
    // Unlike ToolEnabled this goes through the frame, and it does not check that the update was
    // handled: a pane that gets no text yields the empty string, which is what the status test
    // expects while nothing is selected.
    CUnicodeString PaneText(UINT id)
    {
        CShellTestCommandUI ui(id, true);
        frame->OnCmdMsg(id, WEX::CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui.text;
    }

    // Collects the messages meant for the user in its list of shown texts, where the test of the
    // two dropped files reads them back.
    CShellTestMessages messages;
    std::unique_ptr<CVelmoraDoc> doc;
    std::unique_ptr<CMainFrame> frame;
};

// ----- Tools --------------------------------------------------------------------------------

TEST_F(ShellView, ANewFormShowsItsPageWithRulersTabsAndScrollBars)
{
    ASSERT_NE(View(), nullptr);
    EXPECT_TRUE(View()->HasPage());
    CContainerView* container = View()->GetContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_TRUE(container->HasRulers());
    EXPECT_NE(container->GetCorner(), nullptr);
    EXPECT_TRUE(container->AreTabsShown());
    // One page gives a count of 1 because GetPageTabCount leaves out the new-tab entry at the end
    // of the strip, which GetTabCount includes.
    EXPECT_EQ(container->GetTabControl()->GetStrip().GetPageTabCount(), 1);
    EXPECT_EQ(container->GetTabControl()->GetStrip().GetCurSel(), 0);
    EXPECT_NE(container->GetScrollBar(0), nullptr);
    EXPECT_NE(container->GetScrollBar(1), nullptr);
    EXPECT_EQ(View()->GetCurrentToolId(), ID_TOOL_MAIN);
}

TEST_F(ShellView, TheEntryFieldToolCreatesAFieldWithItsCaptionInOneUndoStep)
{
    // A new form already has blocks of its own, so the test compares with this count instead of
    // with fixed numbers.
    const int before = Page()->GetBlocks()->GetCount();
    // On the paper, away from the new form's blocks.
    ASSERT_NO_FATAL_FAILURE(ClickWithTool(40130, KV::CPoint(1200, 1500)));

    // The field and its caption, and the view back on its main tool.
    EXPECT_EQ(Page()->GetBlocks()->GetCount(), before + 2);
    // The comparison is added as 0 or 1, so this counts the blocks of type 3. A result of 1 over
    // the whole page also shows that the new form had none, and that the second block the tool
    // made, the caption, is of another type.
    int fields = 0;
    for (int i = 0; i < Page()->GetBlocks()->GetCount(); ++i) {
        fields += Page()->GetBlocks()->GetAt(i)->GetBlockType() == 3;
    }
    EXPECT_EQ(fields, 1);
    EXPECT_EQ(View()->GetCurrentToolId(), ID_TOOL_MAIN);
    // A single Undo has to take away both blocks, bringing the count from before + 2 back to
    // before. If the field and its caption were separate steps, one block would be left.
    View()->Undo();
    EXPECT_EQ(Page()->GetBlocks()->GetCount(), before);
}

// The wizard finishing with its defaults: five questions "Question #1".. over
// five answers "Answer #1"..
class CDefaultCheckmarkGroupWizard : public ICheckmarkGroupWizard {
public:
    // The object is the registered wizard for as long as it lives, so a test just declares one as
    // a local. Copying is ruled out because the destructor of a copy would clear the registration
    // while the first object is still in use.
    CDefaultCheckmarkGroupWizard() { RegisterCheckmarkGroupWizard(this); }
    ~CDefaultCheckmarkGroupWizard() override { RegisterCheckmarkGroupWizard(nullptr); }
    CDefaultCheckmarkGroupWizard(const CDefaultCheckmarkGroupWizard&) = delete;
    CDefaultCheckmarkGroupWizard& operator=(const CDefaultCheckmarkGroupWizard&) = delete;
    // Answers at once with a default-constructed description and true, as if the user had accepted
    // without changes. The window, the size and the fit check are not used, so the size of the
    // group is left to the operation that called it.
    bool Run(HWND, CCheckmarkGroupDescription& description, const KV::CSize*, ICheckmarkGroupFitCheck*) override
    {
        description = CCheckmarkGroupDescription();
        return true;
    }
};

// A group placed with a click is as large as its captions need: every
// question and answer lies laid out inside its own cell, and the new group is
// what is selected.
TEST_F(ShellView, ACheckmarkGroupMadeByAClickHoldsItsCaptionsAndIsSelected)
{
    // Must stay in scope until the click has been handled, because the group tool asks the
    // registered wizard for its description during the click.
    CDefaultCheckmarkGroupWizard wizard;
    const int before = Page()->GetBlocks()->GetCount();
    ASSERT_NO_FATAL_FAILURE(ClickWithTool(40456, KV::CPoint(300, 1500)));

    IBlock* group = nullptr;
    // New blocks go to the end of the page's list, so the scan starts at the old count and sees
    // just what the click made. The assertion inside stops the test if a second table turns up.
    for (int i = before; i < Page()->GetBlocks()->GetCount(); ++i) {
        IBlock* block = Page()->GetBlocks()->GetAt(i);
        if (block->GetBlockType() == BT_Table) {
            ASSERT_EQ(group, nullptr) << "one table";
            group = block;
        }
    }
    ASSERT_NE(group, nullptr);
    KV::CArray<CBoxPresentation*> selected;
    View()->GetSelectedPresentations(selected, true);
    EXPECT_TRUE(selected.Size() == 1 && selected[0]->GetBlock() == group) << selected.Size() << " selected";

    auto* table = KV::CheckCast<CTableBlock>(group);
    const KV::CRect bounds = KV::CheckCast<CShellBlock>(group)->GetBoundingRect();
    std::vector<std::string> texts;
    for (int r = 0; r < table->GetRowCount(); ++r) {
        for (int c = 0; c < table->GetRowCellsCount(r); ++c) {
            // The cast gives null for a cell whose block is not a static text. Such cells and
            // empty texts are passed over, which leaves the question and answer captions.
            auto* text = dynamic_cast<CStaticTextBlock*>(table->GetCellBlock(r, c));
            if (text == nullptr || text->GetText().IsEmpty()) {
                continue;
            }
            texts.push_back(text->GetText().ToUtf8());
            // Names the caption in the report of each failure below, since the same checks run for
            // one cell after another.
            SCOPED_TRACE(texts.back());
            // The rows as laid out in the cell, against the cell's size.
            const KV::CRect cell = text->GetBoundingRect();
            const KV::CSize laid = text->GetStaticTextExtent();
            EXPECT_LE(laid.cx, cell.Width());
            EXPECT_LE(laid.cy, cell.Height()) << "the caption wraps past its cell";
            KV::CRect within;
            // A cell lies inside the group exactly when cutting it to the group's bounds changes
            // nothing. A cell from 10 to 50 in a group from 0 to 40 would be cut to 10 to 40 and
            // fail the comparison.
            within.IntersectRect(cell, bounds);
            EXPECT_EQ(within, cell) << "inside the group";
        }
    }
    // The loop skips what it cannot measure, so without this count it would also pass on a table
    // that has no captions at all.
    EXPECT_EQ(texts.size(), 10U) << "five questions and five answers";
}

TEST_F(ShellView, OnALockedPageOnlyTheMainToolIsEnabled)
{
    AddBlock(3, 100, 100);
    // Asked before the page is locked, so that the refusal of the same id further down can be put
    // down to the lock.
    EXPECT_TRUE(ToolEnabled(40030));
    // A page with a definition id counts as locked, which the next line confirms before any tool
    // is asked. The id is cleared again at the end, so the page is unlocked by the time TearDown
    // closes the form.
    Page()->SetPageDefId(u"0123456789");
    ASSERT_TRUE(Page()->IsLocked());
    EXPECT_TRUE(ToolEnabled(ID_TOOL_MAIN));
    for (UINT id : {40030u, 40033u, 40130u, 40135u, 40230u, 40231u}) {
        EXPECT_FALSE(ToolEnabled(id)) << id;
    }
    Page()->SetPageDefId(u"");
}

TEST_F(ShellView, TableSeparatorToolsNeedATableOnThePage)
{
    const UINT separatorTools[] = {40136, 40137, 40175};
    // The same three ids are asked twice, and the block added between the two loops is the one
    // thing that changes. It must therefore be what enables them.
    for (UINT id : separatorTools) {
        EXPECT_FALSE(ToolEnabled(id)) << id;
    }
    AddBlock(12, 100, 100);
    for (UINT id : separatorTools) {
        EXPECT_TRUE(ToolEnabled(id)) << id;
    }
}

TEST_F(ShellView, AlignRulerToolsFollowTheSetting)
{
    View()->SelectTool(ID_TOOL_ALIGN_RULER_1);
    EXPECT_EQ(View()->GetCurrentToolId(), ID_TOOL_ALIGN_RULER_1);
    // The setting is changed directly while the tool is in use. RefreshCurrentTool then has to
    // find that the current tool may no longer be used and put the main tool in its place.
    GetShellSettings()->Rulers.ShowAlignRulers = false;
    View()->RefreshCurrentTool();
    EXPECT_EQ(View()->GetCurrentToolId(), ID_TOOL_MAIN) << "an unusable tool falls back to the main tool";
}

TEST_F(ShellView, TheCheckmarkGroupToolIsRegisteredAndOffersItsTwoOperations)
{
    View()->SelectTool(40456);
    ASSERT_EQ(View()->GetCurrentToolId(), 40456);
    auto* tool = dynamic_cast<CCheckmarkGroupAddTool*>(View()->GetCurrentTool());
    ASSERT_NE(tool, nullptr);
    // Fills in both operations for a point of the page, so the click and the drag operation are
    // read after it. Checking their exact classes shows that this tool offers its own operations
    // and not those of some other tool.
    tool->UpdateOperations(300, 300, 0);
    EXPECT_NE(dynamic_cast<CCreateCheckmarkGroupClickOperation*>(tool->GetClickOperation()), nullptr);
    EXPECT_NE(dynamic_cast<CCreateCheckmarkGroupDragOperation*>(tool->GetDragOperation()), nullptr);
}

// ----- Selection ----------------------------------------------------------------------------

TEST_F(ShellView, TheLastSelectedIsPrimaryAndDeselectingItMakesThePreviousOnePrimary)
{
    std::vector<CBoxPresentation*> blocks;
    // The tops lie at 100, 300, 500, 700 and 900 and each block is 100 high, so no two overlap.
    for (int i = 0; i < 5; ++i) {
        blocks.push_back(AddBlock(3, 100, 100 + 200 * i));
    }
    for (CBoxPresentation* presentation : blocks) {
        // Selecting one block after another adds to the selection and keeps the order of the
        // calls. The order is then blocks 0 to 4, with the last one primary.
        presentation->SetSelected(true, false);
    }
    EXPECT_EQ(View()->GetPrimaryPresentation(), blocks[4]);
    EXPECT_TRUE(View()->IsPrimaryPresentation(blocks[4]));
    EXPECT_FALSE(View()->IsPrimaryPresentation(blocks[3]));
    // Taking the primary block out leaves 0 to 3 in their old order, so block 3 becomes primary
    // and the order has four entries.
    blocks[4]->SetSelected(false, false);
    EXPECT_EQ(View()->GetPrimaryPresentation(), blocks[3]);
    EXPECT_EQ(View()->GetSelectionOrder().Size(), 4);
    // A block that leaves the page leaves the order.
    Page()->GetBlocks()->DeleteAt(Page()->GetBlocks()->GetCount() - 2);
    // The blocks were appended in order, so the last place on the page holds blocks[4], which is
    // no longer selected, and the place before it holds blocks[3]. Deleting blocks[3] while it is
    // selected must shorten the order from 4 to 3.
    EXPECT_EQ(View()->GetSelectionOrder().Size(), 3);
}

// A selection change does not rebuild the format context at once: it posts a request, and changes
// that follow before the request is handled share it. The test reads the rebuild counter before
// and after the event loop has run.
TEST_F(ShellView, TenSelectionChangesInOneCommandRebuildTheContextOnce)
{
    CBoxPresentation* a = AddBlock(3, 100, 100);
    CBoxPresentation* b = AddBlock(2, 100, 600);
    // Adding the blocks may have posted work of its own. It is run first, so that the counter read
    // below moves only for the selection changes.
    ProcessEvents();
    const int before = View()->GetContextRebuildCount();
    // Five rounds over two blocks make ten calls. The last round has i = 4, which is even, so both
    // blocks end up selected and the one rebuilt context has to cover both.
    for (int i = 0; i < 5; ++i) {
        a->SetSelected(i % 2 == 0, false);
        b->SetSelected(i % 2 == 0, false);
    }
    EXPECT_TRUE(View()->IsContextChangePosted());
    EXPECT_EQ(View()->GetContextRebuildCount(), before);
    ProcessEvents();
    EXPECT_FALSE(View()->IsContextChangePosted());
    EXPECT_EQ(View()->GetContextRebuildCount(), before + 1);
    EXPECT_EQ(View()->GetFormatContext()->PresentMask.Has(FB_Left), true) << "the context of both selected blocks";
}

// ----- Status bar ---------------------------------------------------------------------------

TEST_F(ShellView, MillimetresHaveOneDecimalAndTheLocaleSeparator)
{
    // The formatter remembers the decimal separator, so it has to be forgotten after every change
    // of the locale value. The call at the end keeps the comma from reaching later tests.
    ForgetLocaleDecimalSeparator();
    {
        // Replaces the locale's separator until the end of the block. The two blocks keep the
        // point and the comma from overlapping.
        CLocaleInfoValueScope point(LOCALE_SDECIMAL, u".");
        ForgetLocaleDecimalSeparator();
        // Values are hundredths of a millimetre, rounded to one decimal with halves going up in
        // size: 1234 is 12.34 and gives 12.3, 1235 is 12.35 and gives 12.4, and 5 is 0.05 and
        // gives 0.1. A negative value that rounds to zero, such as -4, loses its minus sign.
        const struct {
            int value;
            const char16_t* text;
        } cases[] = {{1234, u"12.3"}, {1235, u"12.4"}, {0, u"0.0"}, {4, u"0.0"}, {5, u"0.1"}, {-1234, u"-12.3"},
            {-4, u"0.0"}};
        for (const auto& c : cases) {
            EXPECT_EQ(CVelmoraView::FormatMillimetres(c.value), CUnicodeString(c.text)) << c.value;
        }
    }
    {
        CLocaleInfoValueScope comma(LOCALE_SDECIMAL, u",");
        ForgetLocaleDecimalSeparator();
        EXPECT_EQ(CVelmoraView::FormatMillimetres(1234), CUnicodeString(u"12,3"));
    }
    ForgetLocaleDecimalSeparator();
}

TEST_F(ShellView, StatusPanesShowThePrimaryBlockAndTheFormName)
{
    CLocaleInfoValueScope point(LOCALE_SDECIMAL, u".");
    ForgetLocaleDecimalSeparator();
    EXPECT_EQ(PaneText(ID_PANE_ELEMENT_POS), CUnicodeString());
    CBoxPresentation* field = AddBlock(3, 0, 0);
    // Whole multiples of a tenth of an inch, exact at any page resolution.
    KV::CRect metric(2540, 5080, 2540 + 7620, 5080 + 1270);
    // Converts the rectangle in place from hundredths of a millimetre to layout units, which the
    // region of a block is set in.
    View()->MetricToLayoutRect(metric);
    field->GetBlock()->SetRegionRect(metric);
    field->SetSelected(true, false);
    // The panes show the metric values again: a left edge of 2540 hundredths is 25.4 mm and a top
    // of 5080 is 50.8 mm. The width of 7620 and the height of 1270 give the 76.2 and 12.7 of the
    // size pane.
    EXPECT_EQ(PaneText(ID_PANE_ELEMENT_POS), KV::SubstParam(KV::MessageText("MSG_VM_ELEMENT_POS"), u"25.4", u"50.8"));
    EXPECT_EQ(PaneText(ID_PANE_ELEMENT_SIZE), KV::SubstParam(KV::MessageText("MSG_VM_ELEMENT_SIZE"), u"76.2", u"12.7"));
    EXPECT_EQ(PaneText(ID_PANE_ELEMENT_KIND), GetBlockTypeDisplayName(3));
    EXPECT_EQ(PaneText(ID_PANE_FORM_NAME), Page()->GetName());
    ForgetLocaleDecimalSeparator();
}

// ----- Context menu -------------------------------------------------------------------------

void collectItems(WEX::CMenuWindow& menu, std::vector<UINT>& ids, bool& doubled, bool& atEdge)
{
    // Flattens the menu and its submenus into one list of ids. The two flags are set and not
    // cleared here, so a caller can run several menus into the same pair.
    for (int i = 0; i < menu.GetItemCount(); ++i) {
        WEX::CMenuItem& item = menu.Item(i);
        if (item.IsSeparator()) {
            // The edge is judged within the menu being walked, so a separator that ends a submenu
            // counts too. For separator, A, separator, separator, B, the first item sets atEdge
            // and the fourth sets doubled.
            atEdge = atEdge || i == 0 || i == menu.GetItemCount() - 1;
            doubled = doubled || (i > 0 && menu.Item(i - 1).IsSeparator());
        } else if (item.GetSubmenu() != nullptr) {
            collectItems(*item.GetSubmenu(), ids, doubled, atEdge);
        } else {
            ids.push_back(item.GetCommandId());
        }
    }
}

TEST_F(ShellView, TheContextMenuOfOneEntryFieldHasNoTextGroupItemsNorDoubledSeparators)
{
    AddBlock(3, 100, 100)->SetSelected(true, false);
    std::unique_ptr<WEX::CMenuWindow> menu = View()->BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<UINT> ids;
    bool doubled = false;
    bool atEdge = false;
    collectItems(*menu, ids, doubled, atEdge);
    for (UINT absent : {40115u, 40118u, 40119u, 40409u}) {
        EXPECT_EQ(std::count(ids.begin(), ids.end(), absent), 0) << absent;
    }
    EXPECT_NE(std::count(ids.begin(), ids.end(), 57634u), 0) << "the selection's commands stay";
    EXPECT_NE(std::count(ids.begin(), ids.end(), 40417u), 0) << "the common tail is appended";
    EXPECT_FALSE(doubled);
    EXPECT_FALSE(atEdge);
}

TEST_F(ShellView, TheContextMenuKeepsTheCommandsThatFitTheSelection)
{
    CBoxPresentation* text = AddBlock(1, 100, 100);
    CBoxPresentation* table = AddBlock(12, 100, 800);
    text->SetSelected(true, false);
    std::vector<UINT> ids;
    bool doubled = false;
    bool atEdge = false;
    // The temporary menu lives until the end of this full expression, long enough for the walk,
    // and the ids are copied out of it.
    collectItems(*View()->BuildContextMenu(), ids, doubled, atEdge);
    EXPECT_NE(std::count(ids.begin(), ids.end(), 40115u), 0) << "a static text alone can be edited";
    table->SetSelected(true, false);
    // The ids are cleared between the selections, but the two flags run on. The checks at the end
    // therefore cover the separators of all three menus: the text alone, the text with the table,
    // and no selection.
    ids.clear();
    collectItems(*View()->BuildContextMenu(), ids, doubled, atEdge);
    EXPECT_NE(std::count(ids.begin(), ids.end(), 40409u), 0);
    EXPECT_NE(std::count(ids.begin(), ids.end(), 40118u), 0) << "two blocks can be grouped";
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 40115u), 0);
    text->SetSelected(false, false);
    table->SetSelected(false, false);
    ids.clear();
    collectItems(*View()->BuildContextMenu(), ids, doubled, atEdge);
    EXPECT_NE(std::count(ids.begin(), ids.end(), 57642u), 0) << "without a selection: menu 1591";
    EXPECT_FALSE(doubled);
    EXPECT_FALSE(atEdge);
}

// ----- Rulers -------------------------------------------------------------------------------

TEST(RulerStep, FollowsThePixelsOfAMillimetre)
{
    // In pixels the expected steps come to 50, 70, 50, 60 and 50: at 5 pixels per millimetre a
    // step of 1000 is 10 mm, or 50 pixels. As the scale shrinks the step grows, so the numbers on
    // the ruler do not crowd.
    const struct {
        int pixelsPerMm;
        int step; // hundredths of a millimetre
        int subdivisions;
    } cases[] = {{5, 1000, 10}, {70, 100, 4}, {50, 100, 10}, {30, 200, 10}, {1, 5000, 10}};
    for (const auto& c : cases) {
        int step = 0;
        int subdivisions = 0;
        // FindStep takes the conversion from metric to pixels as a callable, so the choice of step
        // can be tested without a ruler window. The integer division drops fractions of a pixel.
        CRulerWnd::FindStep([&](int metric) { return metric * c.pixelsPerMm / 100; }, step, subdivisions);
        EXPECT_EQ(step, c.step) << c.pixelsPerMm;
        EXPECT_EQ(subdivisions, c.subdivisions) << c.pixelsPerMm;
    }
}

TEST_F(ShellView, TheRulersScaleEndsWithThePage)
{
    // At a quarter the page is far shorter than the rulers.
    View()->SetZoomMode(CBoxPageView::CZoomModeValue{CBoxPageView::ZM_Percent, 25});
    View()->SetScrollPosition(KV::CPoint(0, 0));
    ProcessEvents();
    for (const int orientation : {CRulerWnd::RO_Horizontal, CRulerWnd::RO_Vertical}) {
        SCOPED_TRACE(orientation);
        CRulerWnd* ruler = View()->GetContainer()->GetRuler(orientation);
        ASSERT_NE(ruler, nullptr);
        const RECT client = ruler->GetClientRect();
        const bool vertical = orientation == CRulerWnd::RO_Vertical;
        KV::CRect page = View()->GetPageRect();
        // Turns the page's rectangle into device pixels in place. Its right or bottom edge is then
        // where the scale of this ruler should stop.
        View()->LayoutToDeviceRect(page);
        const int pageEnd = vertical ? page.bottom : page.right;
        const int length = vertical ? client.bottom : client.right;
        // There must be ruler left beyond the page, otherwise a scale that ran on to the ruler's
        // end could not be told from one that stopped.
        ASSERT_LT(pageEnd + 40, length);
        QImage image(client.right, client.bottom, QImage::Format_RGB32);
        // The ground is white before drawing, so a dark pixel comes from the ruler's own ticks and
        // numbers.
        image.fill(Qt::white);
        HDC dc = WinQt::CreateDCOverDevice(&image, 96, 96, DT_RASDISPLAY);
        ruler->Draw(dc);
        ::DeleteDC(dc);
        // Looks along one line across the ruler for a pixel darker than mid-grey. For the vertical
        // ruler the scale runs down the image, so the two coordinates change places.
        auto darkAcross = [&](int along) {
            for (int across = 0; across < (vertical ? client.right : client.bottom); ++across) {
                if (qGray(vertical ? image.pixel(across, along) : image.pixel(along, across)) < 128) {
                    return true;
                }
            }
            return false;
        };
        // Ticks and numbers up to the page's end, a blank ruler after it (the
        // last number may reach a few pixels past the end).
        int lastDark = -1;
        for (int along = 0; along < length; ++along) {
            if (darkAcross(along)) {
                lastDark = along;
            }
        }
        // The last dark line must lie near the page's end on both sides: the lower bound catches a
        // scale that stops short, the upper one a scale that runs on.
        EXPECT_GT(lastDark, pageEnd - 10);
        EXPECT_LT(lastDark, pageEnd + 20);
    }
}

// A tool that records what the ruler asks of it.
class CRecordingTool : public CBoxEditorTool {
public:
    explicit CRecordingTool(CBoxPageView* view) : CBoxEditorTool(view) {}
    bool IsEnabled() override { return true; }
    HCURSOR GetCursor() override { return nullptr; }
    void DrawFeedback(HDC) override {}
    // Calls are written down by name and in order, but BeginClick and DragTo are left out of the
    // list. The expected sequence thus does not depend on how many mouse moves arrive; DragTo just
    // keeps the latest point.
    void UpdateOperations(int, int, int) override { calls.push_back("update"); }
    bool BeginClick() override { return true; }
    bool BeginDrag() override
    {
        calls.push_back("begin drag");
        return true;
    }
    void DragTo(const KV::CPoint& point, int) override { last = point; }
    void CancelClick() override { calls.push_back("cancel click"); }
    void CancelDrag() override { calls.push_back("cancel drag"); }
    void FinishClick() override { calls.push_back("finish click"); }
    void FinishDrag() override { calls.push_back("finish drag"); }
    void Activate() override {}
    void Deactivate() override {}
    std::vector<std::string> calls;
    KV::CPoint last;
};

TEST_F(ShellView, ARulerPressMovedUnderFourPixelsStaysAClick)
{
    CRulerWnd* ruler = View()->GetContainer()->GetRuler(CRulerWnd::RO_Horizontal);
    ASSERT_NE(ruler, nullptr);
    auto owned = std::make_unique<CRecordingTool>(View());
    // The ruler takes ownership in the next line, so this plain pointer is what the test reads
    // through afterwards. It holds as long as the ruler keeps the tool.
    CRecordingTool* tool = owned.get();
    ruler->SetTool(std::move(owned));
    ruler->SendMessageW(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 8));
    // From (100, 8) to (103, 10) is three pixels across and two down, under the threshold, so the
    // press is still a possible click. The next move, to y = 60, is 52 pixels from the press and
    // turns it into a drag.
    ruler->SendMessageW(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(103, 10));
    EXPECT_EQ(ruler->GetMouseState(), CRulerWnd::MS_ClickPending);
    ruler->SendMessageW(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 60));
    EXPECT_EQ(ruler->GetMouseState(), CRulerWnd::MS_Dragging);
    ruler->SendMessageW(WM_LBUTTONUP, 0, MAKELPARAM(100, 60));
    EXPECT_EQ(ruler->GetMouseState(), CRulerWnd::MS_Idle);
    // Going from click to drag cancels the click before the drag begins. The operations are
    // updated before the press is taken up and once more after the drag has finished.
    const std::vector<std::string> expected{"update", "cancel click", "begin drag", "finish drag", "update"};
    EXPECT_EQ(tool->calls, expected);
    EXPECT_GT(tool->last.y, 0) << "the point below the ruler lies on the page";
}

TEST_F(ShellView, ARulerDragCreatesAnAlignRuler)
{
    auto alignRulers = [this] {
        int count = 0;
        for (int i = 0; i < Page()->GetBlocks()->GetCount(); ++i) {
            count += Page()->GetBlocks()->GetAt(i)->GetBlockType() == 13 ? 1 : 0;
        }
        return count;
    };
    CRulerWnd* ruler = View()->GetContainer()->GetRuler(CRulerWnd::RO_Vertical);
    ASSERT_NE(ruler, nullptr);
    ruler->SendMessageW(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 200));
    // This move is already past the threshold and starts the drag; the next one carries it on over
    // the page. The y value stays the same because the drag leads straight away from the vertical
    // ruler.
    ruler->SendMessageW(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 200));
    ruler->SendMessageW(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 200));
    ruler->SendMessageW(WM_LBUTTONUP, 0, MAKELPARAM(200, 200));
    ASSERT_EQ(alignRulers(), 1);
    // A new block is appended, so the last one on the page must be the align ruler that was
    // counted above.
    IBlock* created = Page()->GetBlocks()->GetAt(Page()->GetBlocks()->GetCount() - 1);
    EXPECT_EQ(created->GetBlockType(), 13);
}

// ----- Page tabs ----------------------------------------------------------------------------

// A parent that records the strip's notifications and drops.
class CTabParent : public WEX::CWindow {
public:
    // Each notification adds one entry to both lists, so the same index in codes and items belongs
    // to the same notification. Returning true marks it as handled.
    bool OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override
    {
        const auto* note = reinterpret_cast<const NMTABSTRIP*>(lParam);
        codes.push_back(static_cast<int>(note->hdr.code));
        items.push_back(note->message);
        *result = 0;
        return true;
    }
    // The strip packs the drop into wParam, with the dragged tab's index in the low word and the
    // target's in the high word. The raw value is kept and the tests unpack it.
    LRESULT OnDropped(WPARAM wParam, LPARAM)
    {
        drops.push_back(wParam);
        return 1;
    }
    std::vector<int> codes;
    std::vector<int> items;
    std::vector<WPARAM> drops;
    WEX_DECLARE_MESSAGE_MAP()
};

// A registered message gets its number at run time, so it cannot stand in the map as a constant;
// this entry ties the number to the handler.
WEX_BEGIN_MESSAGE_MAP(CTabParent, WEX::CWindow)
    WEX::OnRegisteredMessage<&CTabParent::OnDropped>(WM_DragAnDropTabControl_TabDroped),
WEX_END_MESSAGE_MAP()

class TabStrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(parent.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", WS_OVERLAPPEDWINDOW,
            RECT{0, 0, 700, 60}, nullptr, 0));
        ASSERT_TRUE(strip.Create(RECT{0, 0, 700, 30}, parent.GetSafeHwnd()));
        for (const char16_t* text : {u"A", u"B", u"C", u"D"}) {
            // Inserting at the present count appends, so the tabs stand as A, B, C, D and the
            // tests can follow a move by its letters.
            strip.InsertTab(strip.GetPageTabCount(), strip.GetPageTabCount(), text);
        }
    }
    // Gives the middle of a tab in client coordinates, packed as a mouse message wants it. It is
    // worked out from the present rectangle, so it has to be asked again after tabs have moved or
    // changed width.
    LPARAM Centre(int index) const
    {
        const RECT& r = strip.GetTab(index).tabRect;
        return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void Drag(LPARAM from, LPARAM to)
    {
        strip.SendMessageW(WM_LBUTTONDOWN, MK_LBUTTON, from);
        strip.SendMessageW(WM_MOUSEMOVE, MK_LBUTTON, to);
        strip.SendMessageW(WM_LBUTTONUP, 0, to);
    }
    CUnicodeString Order() const
    {
        CUnicodeString order;
        for (int i = 0; i < strip.GetPageTabCount(); ++i) {
            order += strip.GetTab(i).text;
        }
        return order;
    }

    // The parent is declared first, so the strip, which sends it notifications, is destroyed
    // before it.
    CTabParent parent;
    CDragAnDropTabControl strip;
};

TEST_F(TabStrip, AClickPressesAndClicksItsTabAndDropsNothing)
{
    strip.SendMessageW(WM_LBUTTONDOWN, MK_LBUTTON, Centre(1));
    strip.SendMessageW(WM_LBUTTONUP, 0, Centre(1));
    const std::vector<int> expected{static_cast<int>(TCN_TABPRESSED), static_cast<int>(TCN_TABCLICKED)};
    EXPECT_EQ(parent.codes, expected);
    EXPECT_TRUE(parent.drops.empty());
}

TEST_F(TabStrip, DraggingATabOntoAnotherMovesItAndTellsTheParent)
{
    // B is current at index 1. Taking A out and putting it at index 2 gives B, C, A, D, so the
    // selection has to follow B to index 0. The drop carries 0 as its source and 2 as its target.
    strip.SetCurSel(1);
    Drag(Centre(0), Centre(2));
    ASSERT_EQ(parent.drops.size(), 1u);
    EXPECT_EQ(LOWORD(parent.drops[0]), 0);
    EXPECT_EQ(HIWORD(parent.drops[0]), 2);
    EXPECT_EQ(Order(), CUnicodeString(u"BCAD"));
    EXPECT_EQ(strip.GetCurSel(), 0) << "the current tab is still B";
    EXPECT_TRUE(IsRectEmpty(strip.GetDropMarker()));
}

TEST_F(TabStrip, ADropOnItselfMovesNothingAndADropOutsideSendsNothing)
{
    strip.SendMessageW(WM_LBUTTONDOWN, MK_LBUTTON, Centre(0));
    strip.SendMessageW(WM_MOUSEMOVE, MK_LBUTTON, Centre(2));
    EXPECT_FALSE(IsRectEmpty(strip.GetDropMarker())) << "the marker shows over the target";
    strip.SendMessageW(WM_MOUSEMOVE, MK_LBUTTON, Centre(0));
    strip.SendMessageW(WM_LBUTTONUP, 0, Centre(0));
    // A tab let go over itself still tells the parent, with equal source and target, so the
    // receiver has to treat equal indices as no move.
    ASSERT_EQ(parent.drops.size(), 1u);
    EXPECT_EQ(LOWORD(parent.drops[0]), HIWORD(parent.drops[0]));
    EXPECT_EQ(Order(), CUnicodeString(u"ABCD"));
    // The strip is 30 pixels high, so y = 500 is far below it. The count of drops must stay at the
    // one from before.
    Drag(Centre(0), MAKELPARAM(20, 500));
    EXPECT_EQ(parent.drops.size(), 1u);
    EXPECT_EQ(Order(), CUnicodeString(u"ABCD"));
}

TEST_F(TabStrip, DeletingTheCurrentTabLeavesNoneCurrent)
{
    // C is current at index 2. Deleting A moves C to index 1 and the selection with it; deleting
    // index 1 then removes C itself, and no neighbour takes over, which shows as -1.
    strip.SetCurSel(2);
    strip.DeleteTab(0);
    EXPECT_EQ(strip.GetCurSel(), 1) << "a tab before it keeps the same tab current";
    strip.DeleteTab(1);
    EXPECT_EQ(strip.GetCurSel(), -1);
    strip.SetCurSel(2);
    strip.MoveTab(2, 0);
    EXPECT_EQ(strip.GetCurSel(), 0);
}

TEST_F(TabStrip, TheNewTabButtonAndLongTexts)
{
    // The last entry of the strip is the new-tab button and not a page. HitTest gives -1 there, so
    // code that looks for a page under the pointer does not take it for one.
    const RECT& pseudo = strip.GetTab(strip.GetTabCount() - 1).tabRect;
    const POINT inside{(pseudo.left + pseudo.right) / 2, (pseudo.top + pseudo.bottom) / 2};
    EXPECT_EQ(strip.HitTest(inside), -1);
    strip.SendMessageW(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inside.x, inside.y));
    strip.SendMessageW(WM_LBUTTONUP, 0, MAKELPARAM(inside.x, inside.y));
    // The press and the release together send a single command notification, without the pressed
    // and clicked codes that a page tab sends.
    ASSERT_EQ(parent.codes.size(), 1u);
    EXPECT_EQ(parent.codes[0], static_cast<int>(TCN_BUTTONCOMMAND));
    EXPECT_EQ(parent.items[0], TabNewTabItem);

    const CUnicodeString longText(u"A page whose name is much longer than thirty characters of text");
    strip.InsertTab(0, 9, longText);
    // The text shown on the tab is shortened, and the tooltip gives the full name instead. The
    // short tab beside it needs no tooltip, so its text there is empty.
    EXPECT_NE(strip.GetTab(0).displayText, longText);
    const RECT& r = strip.GetTab(0).tabRect;
    EXPECT_EQ(strip.GetToolTipAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}), longText);
    EXPECT_EQ(strip.GetToolTipAt(POINT{(strip.GetTab(1).tabRect.left + 2), 10}), CUnicodeString());
}

TEST_F(ShellView, ATabClickSelectsItsPageAndADragMovesThePage)
{
    doc->InsertPage(1);
    ProcessEvents();
    CDragAnDropTabControl& strip = View()->GetContainer()->GetTabControl()->GetStrip();
    ASSERT_EQ(strip.GetPageTabCount(), 2);
    const CUnicodeString first = doc->GetForm().GetPage(0)->GetName();
    // Starts from the first page, so that the click on the second tab has something to change.
    doc->SelectPage(0, false);
    auto centre = [&](int index) {
        const RECT& r = strip.GetTab(index).tabRect;
        return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    strip.SendMessageW(WM_LBUTTONDOWN, MK_LBUTTON, centre(1));
    strip.SendMessageW(WM_LBUTTONUP, 0, centre(1));
    EXPECT_EQ(doc->GetCurrentPageIndex(), 1);
    EXPECT_EQ(strip.GetCurSel(), 1);
    // Drags the first tab onto the second. The page with the remembered name must then be at index
    // 1 in the form itself, and not just in the strip, and the current index is the moved page's
    // new place.
    strip.SendMessageW(WM_LBUTTONDOWN, MK_LBUTTON, centre(0));
    strip.SendMessageW(WM_MOUSEMOVE, MK_LBUTTON, centre(1));
    strip.SendMessageW(WM_LBUTTONUP, 0, centre(1));
    EXPECT_EQ(doc->GetForm().GetPage(1)->GetName(), first);
    EXPECT_EQ(doc->GetCurrentPageIndex(), 1);
}

// ----- Main frame ---------------------------------------------------------------------------

TEST(MainFramePlacement, ARectanglePartlyOffTheWorkAreaOpensInsideItWithTheMinimumSize)
{
    const RECT work{0, 0, 1280, 900};
    const SIZE minimum{400, 300};
    const SIZE maximum{1280, 900};
    // The 800 by 300 rectangle already fits the limits, so it keeps its size and is shifted until
    // its corner is at 0, 0.
    RECT r = CMainFrame::ClampToWorkArea(RECT{-500, -200, 300, 100}, work, minimum, maximum);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 300);
    // The 10 by 10 rectangle grows to the minimum of 400 by 300. From 1200, 850 it would pass the
    // right and bottom edges, so it moves back to 1280 - 400 = 880 and 900 - 300 = 600.
    r = CMainFrame::ClampToWorkArea(RECT{1200, 850, 1210, 860}, work, minimum, maximum);
    EXPECT_EQ(r.left, 880);
    EXPECT_EQ(r.top, 600);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 300);
    // A rectangle of 4990 in both directions is cut to the maximum size.
    r = CMainFrame::ClampToWorkArea(RECT{10, 10, 5000, 5000}, work, minimum, maximum);
    EXPECT_EQ(r.right - r.left, 1280);
    EXPECT_EQ(r.bottom - r.top, 900);
}

TEST_F(ShellView, TwoDroppedFilesAreRefusedWithTheMessage)
{
    KV::CArray<CUnicodeString> files;
    files.Add(u"/tmp/one.vmf");
    files.Add(u"/tmp/two.vmf");
    EXPECT_FALSE(frame->DropFiles(files));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], KV::MessageText("MSG_KF_TOO_MANY_FILES_DROPPED"));
    EXPECT_TRUE(doc->GetPath().IsEmpty()) << "nothing opened";
}

TEST_F(ShellView, ClosingInPreviewLeavesPreview)
{
    View()->SetPreviewMode(true);
    // In preview a close request ends just the preview: the window must still exist afterwards and
    // the view be back in editing.
    frame->SendMessageW(WM_CLOSE);
    EXPECT_TRUE(frame->IsWindow());
    EXPECT_FALSE(View()->IsPreviewMode());
}

TEST_F(ShellView, TheTitleNamesTheFormAndMarksChanges)
{
    frame->UpdateTitle();
    const CUnicodeString app = WEX::WexGetAppTitle();
    EXPECT_EQ(frame->GetWindowTextW(), doc->GetTitle() + u" - " + app);
    AddBlock(3, 100, 100);
    // The title's mark follows the document's modified state, which is brought up to date here
    // after the block was added.
    doc->UpdateModified();
    EXPECT_EQ(frame->GetWindowTextW(), doc->GetTitle() + u" - " + app + u" *");
    doc->CloseForm();
    frame->UpdateTitle();
    EXPECT_EQ(frame->GetWindowTextW(), app);
}

TEST_F(ShellView, PanesPersistAcrossARestartAndTheResultsPaneStartsHidden)
{
    CMainSplitter* splitter = frame->GetSplitter();
    EXPECT_FALSE(splitter->IsResultsPaneShown());
    splitter->ShowTreePane(true);
    splitter->ShowPropertiesPane(false);
    splitter->ShowResultsPane(true);
    EXPECT_TRUE(splitter->IsTreePaneShown());
    EXPECT_TRUE(splitter->IsResultsPaneShown());
    // The state of the panes reaches the settings when the frame's window is destroyed, which the
    // next two checks read. The splitter pointer belongs to this frame and is fetched again from
    // the new one.
    doc->CloseForm();
    frame->DestroyWindow();
    EXPECT_TRUE(GetShellSettings()->MainFrame.ShowTreePane);
    EXPECT_FALSE(GetShellSettings()->MainFrame.ShowPropertiesPane);
    // Saving and loading again makes the second frame depend on what was stored and not just on
    // values left in memory.
    GetShellSettings()->MainFrame.Save();
    GetShellSettings()->MainFrame.Load();
    frame.reset();
    doc = std::make_unique<CVelmoraDoc>();
    OpenFrame();
    splitter = frame->GetSplitter();
    EXPECT_TRUE(splitter->IsTreePaneShown());
    EXPECT_FALSE(splitter->IsPropertiesPaneShown());
    // The results pane was open when the first frame closed, yet it starts hidden, while the other
    // two come back as they were left.
    EXPECT_FALSE(splitter->IsResultsPaneShown());
}

TEST_F(ShellView, HidingBothRightPanesHidesTheColumnAndACaptionCloses)
{
    CMainSplitter* splitter = frame->GetSplitter();
    splitter->ShowTreePane(true);
    splitter->ShowPropertiesPane(true);
    // Closing by the caption must hide just its own pane and leave the one below the same column
    // in place.
    splitter->GetRight().GetTreeFrame().GetCaptionControl().PressClose();
    EXPECT_FALSE(splitter->IsTreePaneShown());
    EXPECT_TRUE(splitter->IsPropertiesPaneShown());
    splitter->ShowPropertiesPane(false);
    EXPECT_EQ(splitter->GetMaximizedPane(), 0) << "the left column alone";
    // Showing one pane brings the column back, but the other stays hidden: the column's return
    // does not open both.
    splitter->ShowTreePane(true);
    EXPECT_TRUE(splitter->IsTreePaneShown());
    EXPECT_FALSE(splitter->IsPropertiesPaneShown());
    splitter->ShowResultsPane(true);
    splitter->GetLeft().GetResultsFrame().GetCaptionControl().PressClose();
    EXPECT_FALSE(splitter->IsResultsPaneShown());
}

TEST_F(ShellView, PreviewHidesThePanesAndBringsThemBack)
{
    CMainSplitter* splitter = frame->GetSplitter();
    splitter->ShowTreePane(true);
    splitter->ShowPropertiesPane(false);
    // False hides the panes for the preview and true brings back the state from before. The
    // properties pane was hidden beforehand, so it must not appear with the tree.
    frame->SetPreviewPanes(false);
    EXPECT_FALSE(splitter->IsTreePaneShown());
    frame->SetPreviewPanes(true);
    EXPECT_TRUE(splitter->IsTreePaneShown());
    EXPECT_FALSE(splitter->IsPropertiesPaneShown());
    EXPECT_FALSE(splitter->IsResultsPaneShown());
}

} // namespace
