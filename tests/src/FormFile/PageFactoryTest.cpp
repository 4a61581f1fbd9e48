// Making the objects of a form: pages of a size, resolution and margins, and
// blocks of every kind with the page's family attributes and, through the
// page's own creation, the default texts of static texts and checkmarks.
#include "FormFileTestTools.h"

#include "Form/BlockFactory.h"
#include "Form/BlocksFamilies.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "kv/Archive.h"
#include "kv/File.h"

#include <cstdint>
#include <vector>

namespace formtest {
namespace {

// The bytes of a block's own archive.
std::vector<std::uint8_t> ArchiveOf(IBlock* block)
{
    KV::CMemoryFile file;
    {
        KV::CArchive archive(file, KV::CArchive::D_Store);
        KV::CheckCast<CShellBlock>(block)->Serialize(archive);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.GetLength()));
    file.Seek(0, KV::CFile::SO_Begin);
    file.Read(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

struct PageFactory : ::testing::Test {
    PageFactory() { RegisterProgramServices(); }

    // The plain text of a block's text part.
    static std::string TextOf(IBlock* block) { return KV::CheckCast<CStaticText>(block)->GetText().ToUtf8(); }

    CPtr<CFormLayout> page = CreateA4FormLayout(nullptr);
};

TEST_F(PageFactory, PagesHaveTheirSizeAt300DotsPerInchAndNoMargins)
{
    EXPECT_EQ(page->GetSize(), CSize(2480, 3507));
    EXPECT_EQ(page->GetResolution(), 300);
    EXPECT_EQ(page->GetMargins(), CRect(0, 0, 2480, 3507));
    EXPECT_TRUE(page->IsInitialized());
    EXPECT_EQ(page->GetPageTag(), -1);
    EXPECT_EQ(page->GetUndoStack(), nullptr);

    CPtr<CFormLayout> letter = CreateFormLayoutOfSize(nullptr, CSize(2550, 3300));
    EXPECT_EQ(letter->GetMargins(), CRect(0, 0, 2550, 3300));
    CPtr<CFormLayout> custom = CreateFormLayout(nullptr, CSize(1000, 800), 150, CRect(10, 20, 990, 780));
    EXPECT_EQ(custom->GetResolution(), 150);
    EXPECT_EQ(custom->GetMargins(), CRect(10, 20, 990, 780));
}

TEST_F(PageFactory, BlocksOfEveryKindTakeTheirPagesFamilyAttributes)
{
    CPtr<CFormLayout> other = CreateA4FormLayout(nullptr);
    auto* family = KV::CheckCast<CFrameBlock>(page->GetFamilies()->GetFamilyBlock(BT_Frame));
    const int defaultWidth = family->GetLineWidth();
    family->SetLineWidth(defaultWidth + 35);
    EXPECT_EQ(KV::CheckCast<CFrameBlock>(CreateBlockPtr(BT_Frame, page.Ptr()))->GetLineWidth(), defaultWidth + 35);
    EXPECT_EQ(KV::CheckCast<CFrameBlock>(CreateBlockPtr(BT_Frame, other.Ptr()))->GetLineWidth(), defaultWidth);

    for (int kind = 1; kind < BlockTypeCount; ++kind) {
        SCOPED_TRACE(kind);
        CPtr<CShellBlock> block = CreateBlockPtr(kind, page.Ptr());
        EXPECT_EQ(block->GetBlockType(), kind);
        EXPECT_EQ(block->GetLayout(), static_cast<ILayout*>(page.Ptr()));
        EXPECT_EQ(page->GetBlocks()->GetCount(), 0);
    }
    EXPECT_EQ(ErrorOf([&] { CreateBlockPtr(15, page.Ptr()); }), "internal");
    EXPECT_EQ(ErrorOf([&] { CreateBlockPtr(-1, page.Ptr()); }), "internal");
    // The blocks group has no family block.
    EXPECT_EQ(ErrorOf([&] { CreateBlockPtr(BT_BlocksGroup, page.Ptr()); }), "internal");
}

// A page made to be read leaves its families unmade and gives its blocks the
// classes' defaults: exactly what copying such families would have given.
TEST_F(PageFactory, APageMadeToBeReadMakesTheBlocksOfAnOrdinaryPage)
{
    // Both pages made once the kinds are registered.
    CPtr<CFormLayout> ordinaryPage = CreateA4FormLayout(nullptr);
    CPtr<CFormLayout> reading = CreateA4FormLayoutForReading(nullptr);
    EXPECT_EQ(reading->GetSize(), ordinaryPage->GetSize());
    EXPECT_EQ(reading->GetResolution(), ordinaryPage->GetResolution());
    EXPECT_EQ(reading->GetMargins(), ordinaryPage->GetMargins());
    for (int kind = 1; kind < BlockTypeCount; ++kind) {
        SCOPED_TRACE(kind);
        CPtr<CShellBlock> made = CreateBlockPtr(kind, reading.Ptr());
        CPtr<CShellBlock> ordinary = CreateBlockPtr(kind, ordinaryPage.Ptr());
        EXPECT_EQ(ArchiveOf(made.Ptr()), ArchiveOf(ordinary.Ptr()));
    }
    EXPECT_FALSE(reading->GetFamilies()->HasBlocks());
}

TEST_F(PageFactory, NewStaticTextsAndCheckmarksShowTheirDefaultText)
{
    CPtr<IBlock> text = page->CreateBlockInRect(BT_StaticText, CRect(0, 0, 300, 60));
    CPtr<IBlock> checkmark = page->CreateBlockInRect(BT_Checkmark, CRect(0, 100, 300, 160));
    EXPECT_EQ(TextOf(text.Ptr()), "Static text");
    EXPECT_EQ(TextOf(checkmark.Ptr()), "Checkmark");

    // A text already there stays, also when it is copied.
    KV::CheckCast<CStaticText>(text)->SetText(u"Name");
    SetDefaultBlockText(text.Ptr());
    EXPECT_EQ(TextOf(text.Ptr()), "Name");
    KV::CheckCast<CStaticText>(checkmark)->SetText(u"Yes");
    CPtr<IBlock> copy = page->AddBlockCopy(checkmark.Ptr(), false);
    EXPECT_EQ(TextOf(copy.Ptr()), "Yes");

    // Other kinds and no block at all: nothing.
    CPtr<IBlock> frame = page->CreateBlockInRect(BT_Frame, CRect(0, 200, 300, 260));
    EXPECT_NO_THROW(SetDefaultBlockText(frame.Ptr()));
    EXPECT_NO_THROW(SetDefaultBlockText(nullptr));
}

TEST_F(PageFactory, TheDefaultTextIsOneUndoableChange)
{
    CPtr<IUndoStack> stack = KV::CreateObject<IUndoStack>(u"UndoStack");
    CPtr<CShellBlock> text = CreateBlockPtr(BT_StaticText, page.Ptr());
    text->SetUndoStack(stack.Ptr());
    SetDefaultBlockText(text.Ptr());
    EXPECT_EQ(TextOf(text.Ptr()), "Static text");
    stack->Undo();
    EXPECT_EQ(TextOf(text.Ptr()), "");
    text->SetUndoStack(nullptr);
}

// A new block joins the page itself, not as a prototype's copy read back
// through an archive; it must hold what such a copy holds, and come and go
// with undo as the copy does.
TEST_F(FormFixture, ANewBlockOfEveryKindHoldsWhatItsCopyHolds)
{
    form.New();
    CFormLayout* made = form.GetPage(0);
    IBlocks* blocks = made->GetBlocks();
    const int kinds[] = {BT_StaticText, BT_Checkmark, BT_EntryField, BT_Anchor, BT_Separator, BT_Barcode, BT_Frame,
        BT_Picture, BT_Identifier, BT_DateField, BT_DecimalField, BT_AlignRuler, BT_Group};
    int count = 0;
    for (int kind : kinds) {
        SCOPED_TRACE(kind);
        auto* block = KV::CheckCast<CShellBlock>(made->CreateBlockInRect(kind, CRect(100, 200, 500, 330)).Ptr());
        ASSERT_EQ(blocks->GetCount(), ++count);
        EXPECT_EQ(blocks->GetAt(count - 1), static_cast<IBlock*>(block));
        EXPECT_NE(block->GetId(), 0);
        EXPECT_EQ(block->GetUndoStack(), Stack());

        auto* copy = KV::CheckCast<CShellBlock>(made->AddBlockCopy(block, false).Ptr());
        ++count;
        EXPECT_NE(copy->GetId(), block->GetId());
        // With one identifier, the two are the same block.
        const int id = copy->GetId();
        copy->SetId(block->GetId());
        EXPECT_EQ(ArchiveOf(copy), ArchiveOf(block));
        if (kind != BT_AlignRuler) { // rulers stay out of the XML description
            EXPECT_EQ(copy->GetXmlDescription(300).ToUtf8(), block->GetXmlDescription(300).ToUtf8());
        }
        EXPECT_EQ(copy->GetBoundingRect(), block->GetBoundingRect());
        EXPECT_EQ(copy->GetFormFile(), block->GetFormFile());
        copy->SetId(id);
    }

    // Making a block is one undoable step; redo brings the same block back.
    CPtr<IBlock> last = made->CreateBlockInRect(BT_EntryField, CRect(0, 0, 300, 100));
    EXPECT_EQ(blocks->GetCount(), count + 1);
    Stack()->Undo();
    EXPECT_EQ(blocks->GetCount(), count);
    Stack()->Redo();
    ASSERT_EQ(blocks->GetCount(), count + 1);
    EXPECT_EQ(blocks->GetAt(count), last.Ptr());
}

} // namespace
} // namespace formtest
