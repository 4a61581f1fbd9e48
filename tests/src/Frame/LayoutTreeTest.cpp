// The layout tree pane, offscreen: the tree mirrors the data model, follows
// the page view's selection, and edits the model (rename checks, moves into
// and out of groups, deletes that take the bound blocks along, adding), each
// change one undo step.
#include "ShellEditingFixture.h"

#include "DocumentModel/DocumentModel.h"
#include "DocumentModel/NodeNames.h"
#include "Form/BlockList.h"
#include "Form/BlocksLinks.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Frame/LayoutTreeView.h"
#include "kv/Errors.h"
#include "wex/Frame.h"

#include <QWidget>

#include <string>
#include <utility>
#include <vector>

namespace {

// The tests pass these ids to Run and Enabled, while the first test below compares the accelerator
// resource with bare numbers. An id that changes has to be changed here and in that test's list.
constexpr UINT CommandAddText = 40212;
constexpr UINT CommandAddGroup = 40216;
constexpr UINT CommandAddTable = 40217;
constexpr UINT CommandDelete = 40204;
constexpr UINT CommandRename = 40234;
constexpr UINT CommandDown = 40392;
constexpr UINT CommandUp = 40393;

// Adds the steps the tree tests share: changing the data model directly, binding a block to a
// field, and reading back what the tree shows for a node.
class LayoutTree : public ShellEditingFixture {
protected:
    CLayoutTreeView* Tree() const { return View()->GetLayoutTree(); }
    // Puts the field straight into the model's children without going through an add command, so
    // no block is created for it. It goes to the end of the given group, or of the root when no
    // group is given.
    CDocModelNode* AddField(int type, const KV::CUnicodeString& name, CDocModelNode* group = nullptr)
    {
        CDocModelNode* parent = group != nullptr ? group : Model();
        // The id comes from the model even when the parent is a group, because FindById and Bind
        // go by id alone and never name the group.
        KV::CPtr<CDocModelNode> field = CreateNamedDocField(type, name, Model()->GenerateFieldId(), parent);
        parent->GetChildren()->Add(field.Ptr());
        return field.Ptr();
    }
    // The field is named by its id together with the form, so every caller adds the field to the
    // model before binding a block to it.
    void Bind(IBlock* block, CDocModelNode* field)
    {
        KV::CheckCast<CShellBlock>(block)->BindToModelField(&doc->GetForm(), field->GetUID());
    }
    KV::CUnicodeString ItemText(CDocModelNode* node) const { return Tree()->GetItemText(Tree()->FindNodeItem(node)); }
    // The check error a rename raises; empty when it raises none.
    std::string RenameError(CDocModelNode* node, const KV::CUnicodeString& text)
    {
        try {
            // The returned bool is dropped: an empty result says only that no check error was
            // raised, not that the name changed. The unchanged name "  Name " relies on this
            // difference.
            Tree()->RenameNode(node, text);
        } catch (const KV::CCheckException& error) {
            // Only check errors are turned into a string. An exception of another type passes
            // through and fails the test that called.
            return error.Error().Identifier();
        }
        return {};
    }
};

} // namespace

TEST(AcceleratorResource, TheTreesKeysAreReadAsSequencesAndCommands)
{
    std::vector<WEX::CAcceleratorEntry> keys;
    ASSERT_TRUE(WEX::ReadAcceleratorResource(1530, keys));
    std::vector<std::pair<std::string, UINT>> read;
    for (const WEX::CAcceleratorEntry& key : keys) {
        read.emplace_back(key.sequence.toStdString(), key.command);
    }
    // Comparing whole vectors pins the order and the number of entries too, so a key that is
    // added, dropped or moved in the resource fails here.
    EXPECT_EQ(read, (std::vector<std::pair<std::string, UINT>>{
                        {"F2", 40234}, {"Del", 40204}, {"Ctrl+Up", 40393}, {"Ctrl+Down", 40392}, {"Ins", 40212}}))
        << "the comment line is skipped";
    // The vector still holds the five entries of the first read, so this also shows that a failed
    // read empties it instead of leaving old keys behind.
    EXPECT_FALSE(WEX::ReadAcceleratorResource(1, keys));
    EXPECT_TRUE(keys.empty());
}

TEST_F(LayoutTree, AModelWithoutFieldsShowsTheRootOnly)
{
    ASSERT_NE(Tree(), nullptr);
    HTREEITEM root = Tree()->GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, Tree()->GetRootNodeItem());
    // The count includes the root item, so an empty model gives 1, not 0.
    EXPECT_EQ(Tree()->GetCount(), 1);
    EXPECT_EQ(Tree()->GetChildItem(root), nullptr);
    EXPECT_EQ(Tree()->GetItemText(root), Model()->GetName());
    // The item data is the node's address as a CDocModelNode pointer. The cast to the base comes
    // first because a base part may lie at another address than the whole object, and
    // reinterpret_cast would not adjust for that.
    EXPECT_EQ(Tree()->GetItemData(root), reinterpret_cast<DWORD_PTR>(static_cast<CDocModelNode*>(Model())));
    EXPECT_EQ(Tree()->GetItemImage(root), 16);
    // The root is neither deleted nor moved.
    Tree()->SelectItem(root);
    EXPECT_FALSE(Enabled(CommandDelete));
    EXPECT_FALSE(Enabled(CommandUp));
    EXPECT_TRUE(Enabled(CommandRename));
}

TEST_F(LayoutTree, TheTreeFollowsTheModelInOrderWithItsImages)
{
    CDocModelNode* group = AddField(DFT_Group, u"Address");
    CDocModelNode* street = AddField(DFT_Text, u"Street", group);
    CDocModelNode* first = AddField(DFT_Date, u"Born");
    // The move is two separate model changes, a removal and an insertion, and the tree has to
    // follow both without being refilled. The order is then Born, Address, with Street still
    // inside Address.
    Model()->GetChildren()->Remove(first);
    Model()->GetChildren()->InsertAt(0, first);
    HTREEITEM root = Tree()->GetRootItem();
    EXPECT_EQ(Tree()->GetChildItem(root), Tree()->FindNodeItem(first));
    EXPECT_EQ(Tree()->GetNextSiblingItem(Tree()->FindNodeItem(first)), Tree()->FindNodeItem(group));
    EXPECT_EQ(Tree()->GetParentItem(Tree()->FindNodeItem(street)), Tree()->FindNodeItem(group));
    EXPECT_TRUE(Tree()->IsExpanded(Tree()->FindNodeItem(group)));
    EXPECT_EQ(Tree()->GetItemImage(Tree()->FindNodeItem(group)), 5);
    EXPECT_EQ(Tree()->GetItemImage(Tree()->FindNodeItem(first)), 2);
    street->SetName(u"Road", false);
    EXPECT_EQ(ItemText(street), KV::CUnicodeString(u"Road"));
    Model()->GetChildren()->Remove(group);
    // Only the group was removed from the model, yet the item of the field inside it has to go as
    // well. What stays is the root and Born, hence the count of 2.
    EXPECT_EQ(Tree()->FindNodeItem(street), nullptr);
    EXPECT_EQ(Tree()->GetCount(), 2);
    // A refill after a reload shows the same.
    Tree()->SetDocument(doc.get());
    EXPECT_EQ(Tree()->GetCount(), 2);
}

TEST_F(LayoutTree, UnboundFieldsAreDrawnInItalicsAndTheSelectionFollowsThePage)
{
    CDocModelNode* bound = AddField(DFT_Text, u"Name");
    CDocModelNode* free = AddField(DFT_Text, u"Note");
    CBoxPresentation* entry = AddBlock(BT_EntryField, KV::CRect(300, 300, 900, 400));
    // This block is never bound to a field, so selecting it later has no node to lead to.
    CBoxPresentation* frameBlock = AddBlock(BT_Frame, KV::CRect(300, 600, 900, 700));
    Bind(entry->GetBlock(), bound);
    EXPECT_TRUE(Tree()->IsNodeBound(bound));
    EXPECT_FALSE(Tree()->IsNodeBound(free));
    // Drawing asks for the fonts item by item.
    QWidget* widget = WinQt::WidgetOf(Tree()->GetSafeHwnd());
    ASSERT_NE(widget, nullptr);
    widget->resize(300, 300);
    // grab() renders the widget into a pixmap at once, without it being on screen, so the item
    // drawing code runs here for a bound and an unbound field.
    EXPECT_FALSE(widget->grab().isNull());

    SelectOnly({entry});
    EXPECT_EQ(Tree()->GetSelectedNode(), bound);
    // The order matters: the tree has a selected field from the step before, so a null result
    // shows that the selection was cleared and not merely never set.
    SelectOnly({frameBlock});
    EXPECT_EQ(Tree()->GetSelectedNode(), nullptr);
}

TEST_F(LayoutTree, RenamesAreCheckedAndEachChangeUndoesInOneStep)
{
    CDocModelNode* name = AddField(DFT_Text, u"Name");
    AddField(DFT_Text, u"Other");
    // Drops whatever the setup recorded, so that CanUndo() further down speaks of the renames
    // alone.
    doc->ResetUndo();
    // The two lengths sit on either side of the limit: 50 characters are accepted and 51 refused.
    const std::u16string fifty(50, u'n');
    const std::u16string fiftyOne(51, u'n');
    struct CCase {
        const char16_t* text;
        const char* error;
    } cases[] = {
        {fiftyOne.c_str(), "ERR_VM_NEW_NAME_IS_TOO_LONG"},
        {u"   ", "MSG_VM_BLOCK_EMPTY_NAME_WARNING"},
        {u"Other", "ERR_VM_FIELD_ALREADY_EXISTS_IN_GROUP"},
        {u"a<b", "ERR_VM_INCORRECT_SYMBOLS_IN_NEW_NAME"},
        {u"  Name ", ""},
    };
    // No case changes the name, so each starts from "Name" again. The last one, "  Name ", loses
    // its outer spaces, equals the current name and therefore counts as no change: no error and no
    // undo step.
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(RenameError(name, c.text), c.error);
        EXPECT_EQ(name->GetName(), KV::CUnicodeString(u"Name"));
    }
    EXPECT_FALSE(Undo()->CanUndo()) << "a refused or unchanged name records nothing";
    EXPECT_TRUE(Tree()->RenameNode(name, fifty.c_str()));
    EXPECT_EQ(ItemText(name), KV::CUnicodeString(fifty.c_str()));
    // A single Undo has to bring back both the model's name and the item's text, which shows that
    // the rename was recorded as one step.
    View()->Undo();
    EXPECT_EQ(name->GetName(), KV::CUnicodeString(u"Name"));
    EXPECT_EQ(ItemText(name), KV::CUnicodeString(u"Name"));
    // The root has no siblings to clash with.
    EXPECT_TRUE(Tree()->RenameNode(Model(), u"Other"));
}

TEST_F(LayoutTree, TheLabelEditorRenamesOnCommitAndRefusesWithAMessage)
{
    CDocModelNode* name = AddField(DFT_Text, u"Name");
    // The rename command works on the selected node, so the selection has to come before it.
    Tree()->SelectNode(name);
    Run(CommandRename);
    HWND edit = Tree()->GetEditControl();
    ASSERT_NE(edit, nullptr);
    ::SetWindowTextW(edit, u"  Full   name ");
    // The argument says whether to cancel, so false commits the text. The typed "  Full   name "
    // becomes "Full name": the outer spaces go and the inner run shrinks to one.
    EXPECT_TRUE(Tree()->EndEditLabelNow(false));
    ProcessEvents();
    EXPECT_EQ(name->GetName(), KV::CUnicodeString(u"Full name"));
    EXPECT_EQ(ItemText(name), KV::CUnicodeString(u"Full name"));

    // Messages can be recorded in either of two places, so both are counted together, and the
    // refusal only has to raise the sum.
    const std::size_t before = messages.shown.size() + MessageBoxes().shown.size();
    Run(CommandRename);
    // The editor is fetched anew, since the handle from the first edit belongs to an editing
    // session that has ended.
    edit = Tree()->GetEditControl();
    ASSERT_NE(edit, nullptr);
    const std::u16string tooLong(51, u'x');
    ::SetWindowTextW(edit, tooLong.c_str());
    Tree()->EndEditLabelNow(false);
    ProcessEvents();
    EXPECT_EQ(name->GetName(), KV::CUnicodeString(u"Full name"));
    EXPECT_EQ(ItemText(name), KV::CUnicodeString(u"Full name"));
    EXPECT_GT(messages.shown.size() + MessageBoxes().shown.size(), before) << "the refusal is shown";

    // A cancelled edit changes nothing; so does an edit on a published page.
    Run(CommandRename);
    ASSERT_NE(Tree()->GetEditControl(), nullptr);
    // The command goes directly to the tree. A true result means the tree handled it, and after
    // the pending events the editor has to be gone.
    EXPECT_TRUE(Tree()->OnCmdMsg(40390, WEX::CN_COMMAND, nullptr, nullptr));
    ProcessEvents();
    EXPECT_EQ(Tree()->GetEditControl(), nullptr);
    Page()->SetPageDefId(u"0123456789");
    EXPECT_EQ(Tree()->EditLabel(Tree()->FindNodeItem(name)), nullptr);
    Page()->SetPageDefId(u"");
}

TEST_F(LayoutTree, AFreeFieldMovesIntoTheFollowingGroupFirstAndOutAgain)
{
    CDocModelNode* free = AddField(DFT_Text, u"Note");
    CDocModelNode* group = AddField(DFT_Group, u"Address");
    AddField(DFT_Text, u"Street", group);
    doc->ResetUndo();
    Tree()->SelectNode(free);
    EXPECT_TRUE(Enabled(CommandDown));
    Run(CommandDown);
    EXPECT_EQ(free->GetParent(), group);
    // Note stood at index 0 with Address right after it. Moving down does not swap the two but
    // enters the group, at index 0, ahead of Street.
    EXPECT_EQ(free->GetIndexInParent(), 0);
    EXPECT_EQ(Tree()->GetSelectedNode(), free);
    EXPECT_EQ(Tree()->GetParentItem(Tree()->FindNodeItem(free)), Tree()->FindNodeItem(group));
    // First in its group, it leaves the group upwards, before it.
    Run(CommandUp);
    EXPECT_EQ(free->GetParent(), static_cast<CDocModelNode*>(Model()));
    EXPECT_EQ(free->GetIndexInParent(), 0);
    // Each move is its own step: the first Undo takes back the move up, putting the field into the
    // group again, and the second takes back the move down.
    View()->Undo();
    EXPECT_EQ(free->GetParent(), group);
    View()->Undo();
    EXPECT_EQ(free->GetParent(), static_cast<CDocModelNode*>(Model()));
}

TEST_F(LayoutTree, ANameClashInTheGroupAsksAndNoMovesNothing)
{
    CDocModelNode* free = AddField(DFT_Text, u"Street");
    CDocModelNode* group = AddField(DFT_Group, u"Address");
    AddField(DFT_Text, u"Street", group);
    Tree()->SelectNode(free);
    // The answer stays in force for later messages until it is set again, which is why it is
    // switched to IDYES before the second try.
    messages.answer = IDNO;
    Run(CommandDown);
    EXPECT_EQ(free->GetParent(), static_cast<CDocModelNode*>(Model()));
    EXPECT_EQ(messages.shown.size(), 1u);
    messages.answer = IDYES;
    Run(CommandDown);
    EXPECT_EQ(free->GetParent(), group);
    // The group already has a "Street", so agreeing moves the field under another name. The test
    // leaves open which name that is.
    EXPECT_NE(free->GetName(), KV::CUnicodeString(u"Street"));
}

TEST_F(LayoutTree, ABoundFieldFirstInItsGroupDoesNotMoveUp)
{
    CDocModelNode* group = AddField(DFT_Group, u"Address");
    CDocModelNode* street = AddField(DFT_Text, u"Street", group);
    AddField(DFT_Text, u"City", group);
    // The binding makes the difference here: in the test of the free field above, an unbound field
    // in the same first place does leave its group upwards.
    Bind(AddBlock(BT_EntryField, KV::CRect(300, 300, 900, 400))->GetBlock(), street);
    Tree()->SelectNode(street);
    EXPECT_FALSE(Enabled(CommandUp));
    EXPECT_TRUE(Enabled(CommandDown));
    // The command is run although it is reported as disabled, to show that the field also stays
    // where it is then.
    Run(CommandUp);
    EXPECT_EQ(street->GetParent(), group);
    EXPECT_EQ(street->GetIndexInParent(), 0);
    // Bound fields only swap places.
    Run(CommandDown);
    EXPECT_EQ(street->GetIndexInParent(), 1);
}

TEST_F(LayoutTree, DeletingAFieldRemovesItsBlocksAndCaptionsOnEveryPage)
{
    CDocModelNode* field = AddField(DFT_Text, u"Name");
    // Two pages are added so that index 2 exists. The blocks go on pages 0 and 2 and page 1 gets
    // none, so the delete has to reach past a page without any.
    doc->AddPages(2);
    // The counts are taken before the blocks are made, so the checks hold whatever a new page
    // already contains.
    const int first = doc->GetForm().GetPage(0)->GetBlocks()->GetCount();
    const int third = doc->GetForm().GetPage(2)->GetBlocks()->GetCount();
    for (int index : {0, 2}) {
        CFormLayout* page = doc->GetForm().GetPage(index);
        const KV::CPoint at(300, 300);
        const KV::CPoint captionAt(300, 200);
        const KV::CSize size(600, 100);
        KV::CPtr<IBlock> entry = page->CreateBlockAt(BT_EntryField, &at, &size);
        KV::CPtr<IBlock> caption = page->CreateBlockAt(BT_StaticText, &captionAt, &size);
        Bind(entry.Ptr(), field);
        // Only the entry field is bound to the model. The static text is tied to it by this link
        // alone, and through the link it has to be deleted along with it.
        page->GetLinks().AddLink(KV::CheckCast<CBaseBlock>(entry.Ptr()), KV::CheckCast<CBaseBlock>(caption.Ptr()));
    }
    // Page 0 is the one shown, so the blocks on page 2 are deleted and restored while their page
    // is not on view.
    doc->SelectPage(0, false);
    doc->ResetUndo();
    ProcessEvents();
    Tree()->SelectNode(field);
    EXPECT_TRUE(Enabled(CommandDelete));
    Run(CommandDelete);
    EXPECT_EQ(Model()->FindById(field->GetUID()), nullptr);
    EXPECT_EQ(doc->GetForm().GetPage(0)->GetBlocks()->GetCount(), first);
    EXPECT_EQ(doc->GetForm().GetPage(2)->GetBlocks()->GetCount(), third) << "no caption left on page 3";
    View()->Undo();
    // Each of the two pages gets its entry field and its caption back, hence 2 more, all from one
    // Undo that also restores the field.
    EXPECT_EQ(doc->GetForm().GetPage(0)->GetBlocks()->GetCount(), first + 2);
    EXPECT_EQ(doc->GetForm().GetPage(2)->GetBlocks()->GetCount(), third + 2);
    EXPECT_NE(Model()->FindById(field->GetUID()), nullptr);
}

TEST_F(LayoutTree, DeletingATablesFieldEmptiesItsCells)
{
    CDocModelNode* table = AddField(DFT_Table, u"Items");
    CDocModelNode* column = AddField(DFT_Text, u"Article", table);
    CBoxPresentation* shown = AddBlock(BT_Table, KV::CRect(300, 1000, 1500, 1300));
    auto* tableBlock = KV::CheckCast<CTableBlock>(shown->GetBlock());
    Bind(tableBlock, table);
    ASSERT_TRUE(tableBlock->SetCellNewBlock(0, 0, BT_EntryField, u""));
    IBlock* cell = tableBlock->GetCellBlock(0, 0);
    ASSERT_NE(cell, nullptr);
    Bind(cell, column);
    doc->ResetUndo();
    // Taken after the cell was filled, so the cell's block is already counted. Deleting the column
    // takes away exactly that one, and the table block stays.
    const int blocks = Page()->GetBlocks()->GetCount();
    Tree()->SelectNode(column);
    Run(CommandDelete);
    EXPECT_EQ(tableBlock->GetCellBlock(0, 0), nullptr);
    EXPECT_EQ(Page()->GetBlocks()->GetCount(), blocks - 1);
    EXPECT_EQ(table->GetChildren()->GetCount(), 0);
    View()->Undo();
    // The cell is asked for again and only its presence is checked, so the restored block need not
    // be the object held in cell.
    EXPECT_NE(tableBlock->GetCellBlock(0, 0), nullptr);
    EXPECT_EQ(table->GetChildren()->GetCount(), 1);

    // No group or table is added inside a table.
    Tree()->SelectNode(table);
    EXPECT_FALSE(Enabled(CommandAddGroup));
    EXPECT_FALSE(Enabled(CommandAddTable));
    EXPECT_TRUE(Enabled(CommandAddText));
}

TEST_F(LayoutTree, AddingAFieldCreatesItsBlockOnThePageInOneUndoStep)
{
    const int blocks = Page()->GetBlocks()->GetCount();
    Run(CommandAddText);
    ASSERT_EQ(Model()->GetChildren()->GetCount(), 1);
    CDocModelNode* field = Model()->GetChildren()->GetAt(0);
    EXPECT_NE(Tree()->FindNodeItem(field), nullptr);
    // Only growth is checked, not by how many blocks, so the test does not fix what is placed
    // along with the field's own block.
    EXPECT_GT(Page()->GetBlocks()->GetCount(), blocks);
    EXPECT_TRUE(Tree()->IsNodeBound(field));
    // One Undo has to remove the field and all blocks added with it: the page returns to its first
    // count and the tree to the root alone.
    View()->Undo();
    EXPECT_EQ(Model()->GetChildren()->GetCount(), 0);
    EXPECT_EQ(Page()->GetBlocks()->GetCount(), blocks);
    EXPECT_EQ(Tree()->GetCount(), 1);
}

TEST_F(LayoutTree, DoubleClickingAFieldSelectsItsBlocks)
{
    CDocModelNode* field = AddField(DFT_Text, u"Name");
    CBoxPresentation* entry = AddBlock(BT_EntryField, KV::CRect(300, 300, 900, 400));
    Bind(entry->GetBlock(), field);
    // Cleared first, so that the selection found at the end can only come from the double click.
    View()->ClearSelection();
    Tree()->SelectNode(field);
    // The control's double click, as its parent reflects it.
    NMHDR click{Tree()->GetSafeHwnd(), CLayoutTreeView::ControlId, NM_DBLCLK};
    ::SendMessageW(::GetParent(Tree()->GetSafeHwnd()), WM_NOTIFY, click.idFrom, reinterpret_cast<LPARAM>(&click));
    ProcessEvents();
    KV::CArray<CBoxPresentation*> selected;
    View()->GetSelectedPresentations(selected, false);
    ASSERT_EQ(selected.Size(), 1);
    EXPECT_EQ(selected[0], entry);
}

TEST_F(LayoutTree, ARenameInTheTreeReachesTheCaptionsBoundToTheNameInTheSameUndoStep)
{
    // A checkmark and an entry field with its caption, each bound to a field
    // whose caption shows the field's name.
    CDocModelNode* consent = AddField(DFT_Boolean, u"Field1");
    CDocModelNode* surname = AddField(DFT_Text, u"Field2");
    CBoxPresentation* mark = AddBlock(BT_Checkmark, KV::CRect(300, 300, 900, 400));
    Bind(mark->GetBlock(), consent);
    auto* checkmark = KV::CheckCast<CCheckmarkBlock>(mark->GetBlock());
    checkmark->SetCaption(u"Field1");
    CBoxPresentation* entry = AddBlock(BT_EntryField, KV::CRect(900, 600, 1500, 700));
    Bind(entry->GetBlock(), surname);
    CBoxPresentation* label = AddBlock(BT_StaticText, KV::CRect(300, 600, 800, 700));
    auto* caption = KV::CheckCast<CStaticTextBlock>(label->GetBlock());
    // The caption is given the field's current name, as the checkmark was above, since the test is
    // about captions that show the name. The link on the next line makes it the entry field's
    // caption.
    caption->SetText(u"Field2");
    Page()->GetLinks().AddLink(KV::CheckCast<CBaseBlock>(entry->GetBlock()), caption);
    // The history is emptied here so that it holds just the two renames, and each Undo below
    // stands for one of them.
    doc->ResetUndo();

    EXPECT_TRUE(Tree()->RenameNode(consent, u"Consent"));
    EXPECT_TRUE(Tree()->RenameNode(surname, u"Surname"));
    EXPECT_EQ(checkmark->GetCaption(), KV::CUnicodeString(u"Consent"));
    EXPECT_EQ(caption->GetText(), KV::CUnicodeString(u"Surname"));

    // One undo takes the last rename back with its caption.
    View()->Undo();
    EXPECT_EQ(surname->GetName(), KV::CUnicodeString(u"Field2"));
    EXPECT_EQ(caption->GetText(), KV::CUnicodeString(u"Field2"));
    // The first Undo takes back only the later rename. The checkmark's caption belongs to the
    // earlier one and has to keep "Consent" until the second Undo.
    EXPECT_EQ(checkmark->GetCaption(), KV::CUnicodeString(u"Consent"));
    View()->Undo();
    EXPECT_EQ(consent->GetName(), KV::CUnicodeString(u"Field1"));
    EXPECT_EQ(checkmark->GetCaption(), KV::CUnicodeString(u"Field1"));
    // With both renames undone, one Redo repeats the first of them, and the caption has to come
    // back together with the field's name.
    View()->Redo();
    EXPECT_EQ(consent->GetName(), KV::CUnicodeString(u"Consent"));
    EXPECT_EQ(checkmark->GetCaption(), KV::CUnicodeString(u"Consent"));
}
