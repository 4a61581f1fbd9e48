#pragma once
// Doubles for the tests of the block list, blocks groups and block links: a
// block kind with a name letter and a minimum size, a table with cell blocks,
// a page fixture with an undo stack, and a recorder of list notifications.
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

// A block with a name letter that travels through its archive, and a minimum
// size the test sets.
class CNamedBlock : public CStaticBaseBlock {
public:
    CNamedBlock(ILayout* page, int kind) : CStaticBaseBlock(page, kind) {}
    KV::CSize GetMinSize() const override { return minSize; }
    void Serialize(KV::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        CStaticBaseBlock::Serialize(archive);
        if (archive.IsStoring()) {
            archive.WriteSmallValue(name);
        } else {
            name = static_cast<char>(archive.ReadSmallValue());
        }
    }

    char name = '?';
    KV::CSize minSize{1, 1};
};

// A table whose cells are blocks of the page. It answers the member interface
// as tables do (membership changes do nothing, it always has members) and
// counts what the list asks of it.
class CTestTable : public CNamedBlock, public IBlocksGroup, public ITableBlockCells {
public:
    explicit CTestTable(ILayout* page) : CNamedBlock(page, BT_Table) {}

    void SetMembers(const KV::CArray<IBlock*>&) override {}
    void RemoveAllMembers(KV::CArray<IBlock*>&) override {}
    void DetachMember(IBlock*) override {}
    bool HasMembers() const override { return true; }
    int GetMemberCount() const override { return cells.Size(); }
    IBlock* GetMember(int index) const override { return cells[index]; }
    CShellBlock* GetMemberBlock(int index) const override { return KV::CheckCast<CShellBlock>(cells[index]); }
    void GetAllMembers(KV::CArray<IBlock*>& blocks) const override
    {
        for (IBlock* cell : cells) {
            blocks.Add(cell);
        }
    }

    void AddCell(IBlock* block)
    {
        block->SetParent(static_cast<IBlocksGroup*>(this));
        cells.Add(block);
    }
    void ClearTable() override
    {
        ++clearCalls;
        auto* list = KV::CheckCast<CShellBlocks>(GetShellLayout()->GetBlocks());
        for (int i = cells.Size() - 1; i >= 0; --i) {
            list->DeleteAt(list->IndexOf(cells[i]));
        }
        cells.DeleteAll();
    }
    void LinkCellsToBlocks() override
    {
        auto* list = KV::CheckCast<CShellBlocks>(GetShellLayout()->GetBlocks());
        for (int id : cellIds) {
            AddCell(list->GetAt(list->FindById(id)));
        }
    }
    void CopyTableFrom(IBlock* prototype) override { copiedFrom = prototype; }
    void Serialize(KV::CArchive& archive) override
    {
        CNamedBlock::Serialize(archive);
        if (archive.IsStoring()) {
            archive.WriteCount(cells.Size());
            for (IBlock* cell : cells) {
                archive << static_cast<std::int32_t>(cell->GetId());
            }
        } else {
            const int count = archive.ReadCount(4);
            for (int i = 0; i < count; ++i) {
                std::int32_t id = 0;
                archive >> id;
                cellIds.Add(id);
            }
        }
    }

    KV::CArray<IBlock*> cells;
    KV::CArray<int> cellIds;
    int clearCalls = 0;
    IBlock* copiedFrom = nullptr;
};

template <int Kind>
KV::CPtr<CShellBlock> createNamed(ILayout* page)
{
    return KV::CPtr<CShellBlock>(new CNamedBlock(page, Kind));
}

inline KV::CPtr<CShellBlock> createTable(ILayout* page)
{
    return KV::CPtr<CShellBlock>(new CTestTable(page));
}

// Every kind a page's families construct; the align ruler is the real one.
inline void RegisterTestKinds()
{
    RegisterBlockKind(1, &createNamed<1>);
    RegisterBlockKind(2, &createNamed<2>);
    RegisterBlockKind(3, &createNamed<3>);
    RegisterBlockKind(4, &createNamed<4>);
    RegisterBlockKind(5, &createNamed<5>);
    RegisterBlockKind(6, &createNamed<6>);
    RegisterBlockKind(7, &createNamed<7>);
    RegisterBlockKind(8, &createNamed<8>);
    RegisterBlockKind(9, &createNamed<9>);
    RegisterBlockKind(10, &createNamed<10>);
    RegisterBlockKind(11, &createNamed<11>);
    RegisterBlockKind(12, &createTable);
    RegisterBlockKind(14, &createNamed<14>);
}

inline KV::CPtr<CFormLayout> MakePage()
{
    RegisterTestKinds();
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

// Stores an object into memory and answers the bytes.
template <class TStore>
std::vector<std::uint8_t> StoreBytes(TStore store)
{
    KV::CMemoryFile file;
    {
        KV::CArchive archive(file, KV::CArchive::D_Store);
        store(archive);
    }
    const auto length = static_cast<int>(file.GetLength());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    file.Seek(0, KV::CFile::SO_Begin);
    if (length > 0) {
        file.Read(bytes.data(), length);
    }
    return bytes;
}

template <class TLoad>
void LoadBytes(const std::vector<std::uint8_t>& bytes, TLoad load)
{
    KV::CMemoryFile file;
    if (!bytes.empty()) {
        file.Write(bytes.data(), static_cast<int>(bytes.size()));
    }
    file.Seek(0, KV::CFile::SO_Begin);
    KV::CArchive archive(file, KV::CArchive::D_Load);
    load(archive);
}

} // namespace listtest
