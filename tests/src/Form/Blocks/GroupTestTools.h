#pragma once
// A page for the tests of group blocks: the block kinds' fixture with a
// stand-in text drawer (a caption of n characters is 10 n by 20 dots), the
// page's block kind services forwarding to the group operations, and a form
// file index of blocks by field that looks the page's blocks up.
#include "BlockKindsTestTools.h"

#include "DocumentModel/DocumentModelServices.h"
#include "Form/BlockKindServices.h"
#include "Form/Blocks/GroupBlock.h"

namespace grouptest {

// What the form documents will register: the group's part of the services.
class CGroupKindServices : public IBlockKindServices {
public:
    KV::CRect GetGroupFrameRect(IBlock* group) override { return GetGroupBlockFrameRect(group); }
    void PrepareNewTable(IBlock*) override {}
    void LinkBlocksInside(IBlock* group, IBlocks* blocks, int) override { LinkBlocksInsideGroupBlock(group, blocks); }
    KV::CUnicodeString GetStaticText(IBlock*) override { return KV::CUnicodeString(); }
};

// The form's index of blocks by field: the blocks of the one page bound to it.
class CPageFieldIndex : public IDocumentModelOwnerServices {
public:
    void GetFieldBlocks(CFormFile*, const KV::CUnicodeString& uid, KV::CArray<KV::IObject*>& blocks) override
    {
        blocks.DeleteAll();
        IBlocks* list = page->GetBlocks();
        for (int i = 0; i < list->GetCount(); ++i) {
            auto* block = KV::CheckCast<CShellBlock>(list->GetAt(i));
            if (block->GetFieldUid() == uid) {
                blocks.Add(block);
            }
        }
    }

    CShellLayout* page = nullptr;
};

class CGroupFixture : public kindtest::CKindFixture {
protected:
    void SetUp() override
    {
        CKindFixture::SetUp();
        RegisterBlockKindServices(&services);
        index.page = page.Ptr();
        RegisterDocumentModelOwnerServices(&index);
    }
    void TearDown() override
    {
        RegisterDocumentModelOwnerServices(nullptr);
        RegisterBlockKindServices(nullptr);
        CKindFixture::TearDown();
    }

    // A group on the page whose bounding rectangle is rect (its frame line
    // runs 10 dots lower, through the middle of its caption "Group").
    CGroupBlock* NewGroup(const KV::CRect& rect)
    {
        auto* group = Create<CGroupBlock>(BT_Group, rect);
        group->SetRegionRect(rect);
        return group;
    }
    CBaseBlock* NewBlock(int kind, const KV::CRect& rect)
    {
        CBaseBlock* block = Create<CBaseBlock>(kind, rect);
        block->SetRegionRect(rect);
        return block;
    }

    // Each change as a command makes it: in an undo group of its own.
    void Command(const std::function<void()>& change)
    {
        CUndoGroupGuard group(stack.Ptr());
        change();
    }

    kindtest::CTextDrawerDouble drawer;
    CGroupKindServices services;
    CPageFieldIndex index;
};

} // namespace grouptest
