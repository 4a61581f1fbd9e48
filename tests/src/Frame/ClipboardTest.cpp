// The editing view's clipboard of blocks, offscreen: the formats a copy
// offers, where pastes land, fields renamed on paste, blocks scaled from a
// page of another resolution, and damaged clipboard data refused whole.
#include "ShellEditingFixture.h"

#include "DocumentModel/DocumentModel.h"
#include "DocumentModel/NodeNames.h"
#include "Form/BlockList.h"
#include "Form/Blocks/StaticText.h"
#include "Form/Blocks/TableBlock.h"
#include "kv/Errors.h"
#include "win/WinClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstring>
#include <string>

namespace {

// The tests hand these identifiers to the fixture's Run and Enabled. Pastes whose landing place
// matters call the view's PasteAt or PasteBelowSelection directly instead.
constexpr UINT CommandCopy = 57634;
constexpr UINT CommandCut = 57635;
constexpr UINT CommandPaste = 57637;

// Adds to the editing fixture what clipboard tests need: fields bound to blocks, the raw bytes of
// the blocks format, so that a test can take a good copy, damage it and put it back, and the one
// block a paste leaves selected.
class ClipboardOfBlocks : public ShellEditingFixture {
protected:
    // A new field of the model, bound to the block.
    CDocModelNode* Bind(IBlock* block, const KV::CUnicodeString& name)
    {
        // The field joins the model's children before the block is bound, because the binding is
        // given only the field's identifier, not the node. The raw pointer returned relies on the
        // model's list holding the field once the local CPtr is gone.
        KV::CPtr<CDocModelNode> field = CreateNamedDocField(DFT_Text, name, Model()->GenerateFieldId(), Model());
        Model()->GetChildren()->Add(field.Ptr());
        KV::CheckCast<CShellBlock>(block)->BindToModelField(&doc->GetForm(), field->GetUID());
        return field.Ptr();
    }
    // The blocks format's bytes on the clipboard.
    std::string BlocksBytes()
    {
        // The checks here are EXPECT and not ASSERT: gtest's fatal macros return without a value,
        // so they compile only in void functions. PutBlocksBytes is void and can use them.
        EXPECT_TRUE(OpenClipboard(nullptr));
        // The handle stays the clipboard's own, so it is locked, copied and unlocked before
        // CloseClipboard and never freed here. If the format is absent the handle is null and the
        // result is an empty string.
        auto block = static_cast<HGLOBAL>(GetClipboardData(View()->GetBlocksClipboardFormat()));
        std::string bytes;
        if (block != nullptr) {
            // The length is passed explicitly because the bytes are binary and can hold zeros, at
            // which a plain C string would end.
            bytes.assign(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
            GlobalUnlock(block);
        }
        EXPECT_TRUE(CloseClipboard());
        return bytes;
    }
    void PutBlocksBytes(const std::string& bytes)
    {
        ASSERT_TRUE(OpenClipboard(nullptr));
        // Emptying drops the formats left by the earlier copy, so the paste that follows can only
        // find the bytes put here.
        ASSERT_TRUE(EmptyClipboard());
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
        // Once SetClipboardData succeeds the memory block belongs to the clipboard, which is why
        // nothing frees it afterwards.
        ASSERT_NE(SetClipboardData(View()->GetBlocksClipboardFormat(), block), nullptr);
        ASSERT_TRUE(CloseClipboard());
    }
    IBlock* Selected()
    {
        // A paste selects what it inserted, so this is how the tests get hold of the new block.
        // Anything but one selected block is a failure; with none the result is null, with several
        // it is the first.
        KV::CArray<CBoxPresentation*> selected;
        View()->GetSelectedPresentations(selected, false);
        EXPECT_EQ(selected.Size(), 1);
        return selected.IsEmpty() ? nullptr : selected[0]->GetBlock();
    }
};

} // namespace

// Both copies run in one test on purpose: the second must also remove the text formats that the
// first one left, since a frame has no text to offer.
TEST_F(ClipboardOfBlocks, AStaticTextOffersItsTextBesideTheBlocksAFrameOnlyTheBlocks)
{
    CBoxPresentation* text = AddBlock(BT_StaticText, KV::CRect(200, 200, 800, 300));
    dynamic_cast<CStaticText*>(text->GetBlock())->SetText(u"abc");
    SelectOnly({text});
    Run(CommandCopy);
    EXPECT_TRUE(IsClipboardFormatAvailable(View()->GetBlocksClipboardFormat()));
    EXPECT_TRUE(IsClipboardFormatAvailable(View()->GetTextClipboardFormat()));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    // What other programs see: the blocks under their own MIME type, the text
    // as plain UTF-8 text.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(data->hasFormat(QStringLiteral("application/x-velmora-blocks")));
    EXPECT_EQ(data->data(QStringLiteral("text/plain;charset=utf-8")), QByteArray("abc"));
    EXPECT_EQ(data->text(), QStringLiteral("abc"));

    CBoxPresentation* frameBlock = AddBlock(BT_Frame, KV::CRect(200, 400, 800, 600));
    SelectOnly({frameBlock});
    Run(CommandCopy);
    EXPECT_TRUE(IsClipboardFormatAvailable(View()->GetBlocksClipboardFormat()));
    EXPECT_FALSE(IsClipboardFormatAvailable(View()->GetTextClipboardFormat()));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
}

TEST_F(ClipboardOfBlocks, CopyAndPasteAreEnabledByTheSelectionAndTheClipboard)
{
    // The clipboard outlives a single test, so it is emptied first. Otherwise blocks copied by an
    // earlier test could enable the paste command.
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
    EXPECT_FALSE(Enabled(CommandCopy));
    EXPECT_FALSE(Enabled(CommandPaste));
    CBoxPresentation* frameBlock = AddBlock(BT_Frame, KV::CRect(200, 400, 800, 600));
    SelectOnly({frameBlock});
    EXPECT_TRUE(Enabled(CommandCopy));
    EXPECT_TRUE(Enabled(CommandCut));
    Run(CommandCopy);
    EXPECT_TRUE(Enabled(CommandPaste));
    EXPECT_TRUE(View()->CanPaste());
    // An identifier of a page definition on the page disables paste and cut, although the
    // clipboard still holds the frame and the frame is still selected. So neither command depends
    // on clipboard and selection alone.
    Page()->SetPageDefId(u"0123456789");
    EXPECT_FALSE(Enabled(CommandPaste));
    EXPECT_FALSE(Enabled(CommandCut));
    Page()->SetPageDefId(u"");
}

TEST_F(ClipboardOfBlocks, PastesFromTheFrameStepDownThreeMillimetresBelowTheSelection)
{
    CBoxPresentation* frameBlock = AddBlock(BT_Frame, KV::CRect(300, 300, 700, 400));
    SelectOnly({frameBlock});
    Run(CommandCopy);
    // The step is computed by the page, so the expected rectangles follow its resolution; three
    // millimetres are about 35 dots at 300 dpi.
    const int below = Page()->MetricToDots(300);
    View()->PasteBelowSelection();
    IBlock* first = Selected();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, frameBlock->GetBlock());
    // The frame is 100 dots high and ends at 400, so the copy starts one step below that and ends
    // at 500 plus the step. The horizontal position is kept.
    EXPECT_EQ(Bounds(first), KV::CRect(300, 400 + below, 700, 500 + below));
    View()->PasteBelowSelection();
    IBlock* second = Selected();
    ASSERT_NE(second, nullptr);
    // The first copy is now the selection, so the second is placed below it: its bottom at 500
    // plus one step, and another step, give a top of 500 plus two steps.
    EXPECT_EQ(Bounds(second), KV::CRect(300, 500 + 2 * below, 700, 600 + 2 * below));
    EXPECT_EQ(Page()->GetBlocks()->GetCount(), 3);
    // Each paste is one undo step.
    View()->Undo();
    EXPECT_EQ(Page()->GetBlocks()->GetCount(), 2);
}

TEST_F(ClipboardOfBlocks, PasteAtPutsTheTopLeftCornerOnThePointEachTime)
{
    CBoxPresentation* frameBlock = AddBlock(BT_Frame, KV::CRect(300, 300, 700, 400));
    SelectOnly({frameBlock});
    Run(CommandCopy);
    View()->PasteAt(KV::CPoint(1000, 1200));
    EXPECT_EQ(Bounds(Selected()), KV::CRect(1000, 1200, 1400, 1300));
    // A given point is taken as it is, without the step of PasteBelowSelection, so the second copy
    // lies exactly on the first. The size of 400 by 100 is kept in both.
    View()->PasteAt(KV::CPoint(1000, 1200));
    EXPECT_EQ(Bounds(Selected()), KV::CRect(1000, 1200, 1400, 1300));
}

TEST_F(ClipboardOfBlocks, CutCopiesThenDeletesInOneUndoStep)
{
    CBoxPresentation* frameBlock = AddBlock(BT_Frame, KV::CRect(300, 300, 700, 400));
    SelectOnly({frameBlock});
    Run(CommandCut);
    EXPECT_EQ(Page()->GetBlocks()->GetCount(), 0);
    EXPECT_TRUE(IsClipboardFormatAvailable(View()->GetBlocksClipboardFormat()));
    View()->Undo();
    EXPECT_EQ(Page()->GetBlocks()->GetCount(), 1);
    // Undoing the cut brings the block back but leaves the clipboard alone, so the same blocks can
    // still be pasted beside the restored one.
    View()->PasteBelowSelection();
    EXPECT_EQ(Page()->GetBlocks()->GetCount(), 2);
}

TEST_F(ClipboardOfBlocks, PasteIntoAnotherFormRenamesClashingFieldsAlsoOfGroupMembers)
{
    CBoxPresentation* entry = AddBlock(BT_EntryField, KV::CRect(300, 300, 900, 400));
    CBoxPresentation* left = AddBlock(BT_EntryField, KV::CRect(300, 600, 900, 700));
    CBoxPresentation* right = AddBlock(BT_EntryField, KV::CRect(1000, 600, 1600, 700));
    // The identifiers are kept as strings because the form and its field nodes go away with
    // CloseForm below, while the comparisons come after it.
    const KV::CUnicodeString entryUid = Bind(entry->GetBlock(), u"Name")->GetUID();
    const KV::CUnicodeString leftUid = Bind(left->GetBlock(), u"Street")->GetUID();
    Bind(right->GetBlock(), u"City");
    auto* list = KV::CheckCast<CShellBlocks>(Page()->GetBlocks());
    KV::CArray<IBlock*> members;
    members.Add(left->GetBlock());
    members.Add(right->GetBlock());
    // GroupBlocks takes indices in the page's list and returns the index of the new group, from
    // which the group block is fetched.
    IBlock* group = list->GetAt(list->GroupBlocks(list->GetBlockIndices(members)));
    SelectOnly({entry, View()->FindPresentation(group)});
    Run(CommandCopy);

    // Another form, whose fields take the same identifiers.
    doc->CloseForm();
    NewEmptyForm();
    CBoxPresentation* own = AddBlock(BT_EntryField, KV::CRect(300, 1500, 900, 1600));
    // This is the premise of the test: a new form generates its identifiers from the start again,
    // so its first field has the identifier of the copied one. Without this equality the paste
    // would meet no clash of identifiers.
    ASSERT_EQ(Bind(own->GetBlock(), u"Name")->GetUID(), entryUid);
    // The second clash is bound to a frame, not to an entry field, so that the loop below, which
    // picks entry fields, does not count it among the pasted ones.
    Bind(AddBlock(BT_Frame, KV::CRect(300, 1800, 900, 1900))->GetBlock(), u"Street");
    const int fieldsBefore = Model()->GetChildren()->GetCount();
    View()->PasteAt(KV::CPoint(100, 100));

    int pastedEntries = 0;
    IBlocks* blocks = Page()->GetBlocks();
    for (int i = 0; i < blocks->GetCount(); ++i) {
        IBlock* block = blocks->GetAt(i);
        if (block == own->GetBlock() || block->GetBlockType() != BT_EntryField) {
            continue;
        }
        // The page's list holds the members of a group beside the group itself, so this flat loop
        // reaches both grouped fields and the single one, three in all.
        ++pastedEntries;
        const KV::CUnicodeString uid = FieldOf(block);
        SCOPED_TRACE(uid.ToQString().toStdString());
        EXPECT_NE(uid, entryUid);
        EXPECT_NE(uid, leftUid);
        ASSERT_NE(Model()->FindById(uid), nullptr) << "bound to a field of this form";
        KV::CArray<KV::IObject*> bound;
        doc->GetForm().GetFieldBlocks(uid, bound);
        EXPECT_EQ(bound.Size(), 1) << "in the form's index of bound blocks";
    }
    EXPECT_EQ(pastedEntries, 3);
    EXPECT_EQ(Model()->GetChildren()->GetCount(), fieldsBefore + 3);
    View()->Undo();
    // The undo takes back the added fields together with the blocks, leaving the two blocks this
    // form had of its own.
    EXPECT_EQ(Model()->GetChildren()->GetCount(), fieldsBefore);
    EXPECT_EQ(blocks->GetCount(), 2);
}

TEST_F(ClipboardOfBlocks, DamagedOrForeignBlocksDataPastesNothing)
{
    CBoxPresentation* entry = AddBlock(BT_EntryField, KV::CRect(300, 300, 900, 400));
    Bind(entry->GetBlock(), u"Name");
    SelectOnly({entry});
    Run(CommandCopy);
    const std::string good = BlocksBytes();
    ASSERT_GT(good.size(), 16u);
    const KV::CError damaged("ERR_VM_CLIPBOARD_BLOCKS_DAMAGED");
    const int blocks = Page()->GetBlocks()->GetCount();
    const int fields = Model()->GetChildren()->GetCount();
    // The first two cases are almost right, one cut in half and one with bytes after its end; the
    // other two are not blocks data at all. The three-byte string is built with its length given.
    const std::string cases[] = {good.substr(0, good.size() / 2), good + "tail", std::string("\x7f\x01\x02", 3),
        std::string(64, '\xff')};
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        PutBlocksBytes(bytes);
        try {
            View()->PasteBelowSelection();
            ADD_FAILURE() << "pasted";
        } catch (const KV::CCheckException& error) {
            EXPECT_TRUE(KV::CCheckException::Tests(error, damaged)) << error.MessageText().ToQString().toStdString();
        }
        // The counts are compared after each refusal, so a paste that added a block or a field
        // before it noticed the damage would fail here.
        EXPECT_EQ(Page()->GetBlocks()->GetCount(), blocks);
        EXPECT_EQ(Model()->GetChildren()->GetCount(), fields);
    }
    // The unchanged bytes, put back the same way, do paste. That shows that the refusals above
    // came from the damage and not from how the test writes the clipboard.
    PutBlocksBytes(good);
    View()->PasteBelowSelection();
    EXPECT_EQ(Page()->GetBlocks()->GetCount(), blocks + 1);
}

TEST_F(ClipboardOfBlocks, ABlockNamingAFieldTheCopyDoesNotCarryPastesNothing)
{
    // A copy always carries the fields of its blocks: a checkmark whose field
    // identifier is not in the copied extract comes from damaged bytes.
    CBoxPresentation* check = AddBlock(BT_Checkmark, KV::CRect(300, 300, 900, 400));
    const KV::CUnicodeString uid = Bind(check->GetBlock(), u"Agreed")->GetUID();
    SelectOnly({check});
    Run(CommandCopy);
    std::string bytes = BlocksBytes();
    // The extract comes first: change the last unit of its identifier.
    std::string pattern;
    // Each UTF-16 unit is laid out low byte first, as it stands in the copied data: a unit of
    // 0x0041 becomes the bytes 41 00.
    for (int i = 0; i < uid.Length(); ++i) {
        pattern += static_cast<char>(uid[i] & 0xFF);
        pattern += static_cast<char>(uid[i] >> 8);
    }
    const std::size_t at = bytes.find(pattern);
    ASSERT_NE(at, std::string::npos);
    ASSERT_NE(bytes.find(pattern, at + 1), std::string::npos) << "the block names the field too";
    // The last unit takes the last two bytes of the pattern, and its low byte is the first of
    // them, hence the offset of size minus two. Only the first occurrence is changed, so the block
    // goes on naming the old identifier.
    char& last = bytes[at + pattern.size() - 2];
    // Choosing between two digits makes sure the byte really changes, whatever it was, and that
    // the identifier keeps its length.
    last = last == '7' ? '8' : '7';
    PutBlocksBytes(bytes);
    const int blocks = Page()->GetBlocks()->GetCount();
    const int fields = Model()->GetChildren()->GetCount();
    try {
        View()->PasteBelowSelection();
        ADD_FAILURE() << "pasted";
    } catch (const KV::CCheckException& error) {
        EXPECT_TRUE(KV::CCheckException::Tests(error, KV::CError("ERR_VM_CLIPBOARD_BLOCKS_DAMAGED")));
    }
    EXPECT_EQ(Page()->GetBlocks()->GetCount(), blocks);
    EXPECT_EQ(Model()->GetChildren()->GetCount(), fields);
}

TEST_F(ClipboardOfBlocks, BlocksOfAPageOfAnotherResolutionAreScaledOrRefused)
{
    Page()->SetResolution(200);
    IBlock* frameBlock = AddBlock(BT_Frame, KV::CRect(100, 100, 500, 300))->GetBlock();
    // 2000 dots at 200 dpi are 3000 at 300 dpi, more than an A4 page's width.
    const int wideWidth = 2000;
    IBlock* wide = AddBlock(BT_Frame, KV::CRect(100, 1000, 100 + wideWidth, 1100))->GetBlock();
    doc->AddPages(1);
    doc->SelectPage(0, false);
    // The events are processed after each change of page, before the view is asked for a block's
    // presentation or for the selection to copy.
    ProcessEvents();
    SelectOnly({View()->FindPresentation(frameBlock)});
    Run(CommandCopy);
    doc->SelectPage(1, false);
    ProcessEvents();
    Page()->SetSize(KV::CSize(2480, 3507));
    ASSERT_EQ(Page()->GetResolution(), 300);
    const int blocks = Page()->GetBlocks()->GetCount();
    View()->PasteAt(KV::CPoint(0, 0));
    ASSERT_EQ(Page()->GetBlocks()->GetCount(), blocks + 1);
    EXPECT_EQ(Bounds(Selected()), KV::CRect(0, 0, 600, 300)) << "3/2 of 400 by 200";

    doc->SelectPage(0, false);
    ProcessEvents();
    SelectOnly({View()->FindPresentation(wide)});
    Run(CommandCopy);
    doc->SelectPage(1, false);
    ProcessEvents();
    // The top of the undo history is noted so that the refused paste can be shown to leave no step
    // behind, not even an empty one.
    const int undoBefore = Undo()->GetTopState();
    // Both sides of the refusal are pinned down first: 2000 dots scaled by 3/2 are 3000, and the
    // target page is 2480 wide.
    ASSERT_EQ(Bounds(wide).Width(), wideWidth);
    ASSERT_EQ(Page()->GetSize().cx, 2480);
    try {
        View()->PasteAt(KV::CPoint(0, 0));
        ADD_FAILURE() << "pasted";
    } catch (const KV::CCheckException& error) {
        EXPECT_TRUE(KV::CCheckException::Tests(error, KV::CError("ERR_VM_PASTED_BLOCK_TOO_LARGE")));
        EXPECT_EQ(error.Param(0), KV::CUnicodeString(u"300"));
    }
    EXPECT_EQ(Page()->GetBlocks()->GetCount(), blocks + 1);
    EXPECT_EQ(Undo()->GetTopState(), undoBefore);
}

TEST_F(ClipboardOfBlocks, ATableCopiedWithOneOfItsCellsIsCopiedOnce)
{
    CBoxPresentation* shown = AddBlock(BT_Table, KV::CRect(300, 1000, 1500, 1300));
    auto* table = KV::CheckCast<CTableBlock>(shown->GetBlock());
    ASSERT_TRUE(table->SetCellNewBlock(0, 0, BT_StaticText, u"cell"));
    CBoxPresentation* cell = View()->FindPresentation(table->GetCellBlock(0, 0));
    ASSERT_NE(cell, nullptr);
    // The count is taken with the cell already in the table and covers both. A cell copied once
    // with its table and once for itself would make the final count one too many.
    const int blocks = Page()->GetBlocks()->GetCount();
    View()->ClearSelection();
    shown->SetSelected(true, false);
    cell->SetSelected(true, false);
    ProcessEvents();
    Run(CommandCopy);
    View()->PasteAt(KV::CPoint(300, 2000));
    EXPECT_EQ(Page()->GetBlocks()->GetCount(), 2 * blocks) << "one table with its one cell";
    int tables = 0;
    for (int i = 0; i < Page()->GetBlocks()->GetCount(); ++i) {
        tables += Page()->GetBlocks()->GetAt(i)->GetBlockType() == BT_Table;
    }
    EXPECT_EQ(tables, 2);
}

TEST_F(ClipboardOfBlocks, WhileATextIsEditedInPlaceTheCommandsActOnTheText)
{
    CBoxPresentation* text = AddBlock(BT_StaticText, KV::CRect(200, 200, 800, 300));
    auto* part = dynamic_cast<CStaticText*>(text->GetBlock());
    part->SetText(u"abc");
    SelectOnly({text});
    // Without a click point the whole text is selected.
    ASSERT_TRUE(View()->BeginInPlaceEditing(text));
    const int blocks = Page()->GetBlocks()->GetCount();
    EXPECT_TRUE(Enabled(CommandCopy));
    Run(CommandCopy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
    // Cutting takes the selected text and not the block, so the block count stays, the text
    // selection becomes empty and copy is disabled, while paste still finds the text.
    Run(CommandCut);
    EXPECT_EQ(Page()->GetBlocks()->GetCount(), blocks) << "no block goes";
    EXPECT_FALSE(Enabled(CommandCopy)) << "nothing selected in the text";
    EXPECT_TRUE(Enabled(CommandPaste));
    Run(CommandPaste);
    // The second paste goes in after the first instead of replacing it, which gives "abcabc". The
    // text is read from the block only after the in-place editing has ended.
    Run(CommandPaste);
    View()->EndInPlaceEditing();
    EXPECT_EQ(part->GetText(), KV::CUnicodeString(u"abcabc"));
    EXPECT_EQ(Page()->GetBlocks()->GetCount(), blocks);
}
