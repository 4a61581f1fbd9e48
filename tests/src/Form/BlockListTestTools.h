#pragma once
// Doubles for the tests of the block list, blocks groups and block links: the
// stand-in block kinds (a name letter and a minimum size, a table with cell
// blocks), a page fixture with an undo stack, and a recorder of list
// notifications.
#include "ArchiveBytes.h"
#include "TestBlockKinds.h"

#include "Form/BlockFactory.h"
#include "Form/BlockList.h"
#include "Form/BlocksGroup.h"
#include "Form/BlocksLinks.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Archive.h"
#include "kv/File.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace listtest {

// The blocks of these tests are the stand-in block kinds: a static kind (the
// tests use static texts and frames) has a name letter and a minimum size the
// test sets; the table answers for its cell blocks.
using CNamedBlock = testkinds::CTestStaticKind;
using CTestTable = testkinds::CTestTableKind;

inline KV::CPtr<CFormLayout> MakePage()
{
    testkinds::RegisterTestBlockKinds();
    KV::CPtr<CFormLayout> page(new CFormLayout(nullptr));
    page->SetSize(KV::CSize(2480, 3507));
    page->SetResolution(300);
    page->SetMargins(KV::CRect(0, 0, 2480, 3507));
    page->Initialize();
    return page;
}

// What the list told its listener, one line a notification.
class CListRecorder : public IBlocksNotification {
public:
    void OnBlockInserted(IBlocks*, int index) override { calls.push_back("insert " + std::to_string(index)); }
    void OnBlockRemoved(IBlocks*, int index, IBlock* block) override
    {
        calls.push_back("remove " + std::to_string(index) + " " + std::to_string(block->GetBlockType()));
    }
    void OnBlocksRenumbered(IBlocks*, const KV::CArray<int>& p) override
    {
        std::string text = "renumber";
        for (int i : p) {
            text += " " + std::to_string(i);
        }
        calls.push_back(text);
    }
    std::vector<std::string> calls;
};

// The name of a block: its letter, or "G" for a group.
inline char NameOf(const IBlock* block)
{
    if (block->GetBlockType() == BT_BlocksGroup) {
        return 'G';
    }
    return KV::CheckCast<CNamedBlock>(const_cast<IBlock*>(block))->name;
}

// A page with an undo stack attached and helpers that build and read its list.
class CPageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterUndoStackClass();
        stack = KV::CreateObject<IUndoStack>(u"UndoStack");
        page = MakePage();
        list = KV::CheckCast<CShellBlocks>(page->GetBlocks());
    }
    void TearDown() override
    {
        if (listening) {
            list->Unadvise(&recorder);
        }
        if (page->GetUndoStack() != nullptr) {
            page->SetUndoStack(nullptr);
        }
    }

    // Appends a block of the kind, then attaches the stack to the page (once).
    CNamedBlock* Add(char name, const KV::CRect& rect = KV::CRect(0, 0, 20, 20), int kind = BT_StaticText)
    {
        KV::CPtr<CShellBlock> block = CreateBlock(kind, page.Ptr());
        auto* named = KV::CheckCast<CNamedBlock>(block.Ptr());
        named->name = name;
        // Small enough for the small squares the tests resize.
        named->minSize = KV::CSize(1, 1);
        block->SetId(page->NextBlockId());
        block->SetRegionRect(rect);
        list->InsertBlockAt(list->GetCount(), block.Ptr());
        return named;
    }
    // Adds the blocks named by the letters, each a 20 x 20 square further right.
    void AddAll(const std::string& names)
    {
        for (char name : names) {
            const int x = 30 * list->GetCount();
            Add(name, KV::CRect(x, 0, x + 20, 20));
        }
    }
    // Attaches the undo stack; what was built before cannot be undone.
    void Attach() { page->SetUndoStack(stack.Ptr()); }
    void Listen()
    {
        list->Advise(&recorder, 0);
        listening = true;
    }

    std::string Names() const { return NamesOf(list); }
    static std::string NamesOf(CShellBlocks* blocks)
    {
        std::string text;
        for (int i = 0; i < blocks->GetCount(); ++i) {
            text += NameOf(blocks->GetAt(i));
        }
        return text;
    }
    // The member names of the group at an index.
    std::string Members(int index) const
    {
        auto* group = KV::CheckCast<IBlocksGroup>(list->GetAt(index));
        std::string text;
        for (int i = 0; i < group->GetMemberCount(); ++i) {
            text += NameOf(group->GetMember(i));
        }
        return text;
    }
    IBlock* At(int index) const { return list->GetAt(index); }
    static KV::CArray<int> Indexes(std::initializer_list<int> values)
    {
        KV::CArray<int> result;
        for (int value : values) {
            result.Add(value);
        }
        return result;
    }

    KV::CPtr<IUndoStack> stack;
    KV::CPtr<CFormLayout> page;
    CShellBlocks* list = nullptr;
    CListRecorder recorder;
    bool listening = false;
};

using testbytes::LoadBytes;
using testbytes::StoreBytes;

} // namespace listtest
