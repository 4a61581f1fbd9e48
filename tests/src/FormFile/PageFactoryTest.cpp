// Making the objects of a form: pages of a size, resolution and margins, and
// blocks of every kind with the page's family attributes and, through the
// page's own creation, the default texts of static texts and checkmarks.
#include "FormFileTestTools.h"

#include "Form/BlockFactory.h"
#include "Form/BlocksFamilies.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/StaticTextBlock.h"

namespace formtest {
namespace {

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

} // namespace
} // namespace formtest
