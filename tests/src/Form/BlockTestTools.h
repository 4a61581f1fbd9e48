#pragma once
// Doubles for the block tests: a page whose lock and block list the test sets,
// simple block kinds of each category, a group that is a block, a listener
// that records what a block tells it, and archive helpers.
#include "ArchiveBytes.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/FieldBlock.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"

#include "kv/Archive.h"
#include "kv/File.h"

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace blocktest {

// A page whose lock the test sets.
class CTestPage : public CShellLayout {
public:
    CTestPage() : CShellLayout(nullptr) {}
    bool IsLocked() const override { return locked; }

    bool locked = false;
};

class CTestStaticBlock : public CStaticBaseBlock {
public:
    explicit CTestStaticBlock(ILayout* page, int kind = BT_StaticText) : CStaticBaseBlock(page, kind) {}
};

class CTestFieldBlock : public CFieldBaseBlock, public IRuleField {
public:
    explicit CTestFieldBlock(ILayout* page, int kind = BT_EntryField) : CFieldBaseBlock(page, kind) {}
    IRuleField* GetRuleField() const override { return const_cast<CTestFieldBlock*>(this); }
    IRuleField* GetRuleField() override { return this; }
    IBlock* GetBlock() const override { return const_cast<CTestFieldBlock*>(this); }
    IRuleTextField* GetTextField() const override { return nullptr; }
    IRuleDateTimeField* GetDateTimeField() const override { return nullptr; }
    IRuleNumericField* GetNumericField() const override { return nullptr; }
    int GetFieldKind() const override { return 0; }
};

// A group that is a block and keeps its members as plain pointers.
class CTestGroupBlock : public CInternalBaseBlock, public IBlocksGroup {
public:
    explicit CTestGroupBlock(ILayout* page) : CInternalBaseBlock(page, BT_BlocksGroup) {}
    void SetMembers(const KV::CArray<IBlock*>& blocks) override
    {
        for (IBlock* block : blocks) {
            block->SetParent(this);
            members.Add(block);
        }
    }
    void RemoveAllMembers(KV::CArray<IBlock*>& blocks) override
    {
        blocks.CopyFrom(members);
        for (IBlock* block : members) {
            block->ClearParent();
        }
        members.DeleteAll();
    }
    void DetachMember(IBlock* block) override
    {
        block->ClearParent();
        members.DeleteAt(members.Find(block));
    }
    bool HasMembers() const override { return !members.IsEmpty(); }
    int GetMemberCount() const override { return members.Size(); }
    IBlock* GetMember(int index) const override { return members[index]; }
    CShellBlock* GetMemberBlock(int index) const override { return KV::CheckCast<CShellBlock>(members[index]); }
    void GetAllMembers(KV::CArray<IBlock*>& blocks) const override { blocks.CopyFrom(members); }

    KV::CArray<IBlock*> members;
};

// A group that is no block.
class CTestNonBlockGroup : public IBlocksGroup {
public:
    void SetMembers(const KV::CArray<IBlock*>&) override {}
    void RemoveAllMembers(KV::CArray<IBlock*>&) override {}
    void DetachMember(IBlock*) override {}
    bool HasMembers() const override { return false; }
    int GetMemberCount() const override { return 0; }
    IBlock* GetMember(int) const override { return nullptr; }
    CShellBlock* GetMemberBlock(int) const override { return nullptr; }
    void GetAllMembers(KV::CArray<IBlock*>&) const override {}
};

// Records the notifications of one block.
class CRecordingListener : public IBlockNotification {
public:
    void OnRegionChanged(IBlock*, const CRegion& oldRegion) override
    {
        calls.push_back("region");
        oldRegions.push_back(oldRegion);
    }
    void OnBeforeMarkChange(IBlock*) override { calls.push_back("beforeMark"); }
    void OnAfterMarkChange(IBlock*) override { calls.push_back("afterMark"); }
    void OnBeforeChange(IBlock*) override { calls.push_back("before"); }
    void OnAfterChange(IBlock*) override { calls.push_back("after"); }

    std::vector<std::string> calls;
    std::vector<CRegion> oldRegions;
};

inline KV::CArray<IBlock*> BlockArray(std::initializer_list<IBlock*> blocks)
{
    KV::CArray<IBlock*> result;
    for (IBlock* block : blocks) {
        result.Add(block);
    }
    return result;
}

inline CRegion Rect(int l, int t, int r, int b)
{
    return RegionFromRect(KV::CRect(l, t, r, b));
}

// The bytes an object stores.
template <class T>
std::vector<std::uint8_t> StoreBytes(T& object)
{
    return testbytes::StoreBytes([&](KV::CArchive& archive) { object.Serialize(archive); });
}

// Loads an object from bytes; the whole input must be consumed.
template <class T>
void LoadBytes(T& object, const std::vector<std::uint8_t>& bytes)
{
    testbytes::LoadBytes(bytes, [&](KV::CArchive& archive) {
        object.Serialize(archive);
        if (archive.Remaining() != 0) {
            throw std::runtime_error("bytes left after loading");
        }
    });
}

// Little-endian int32 bytes.
inline std::vector<std::uint8_t> Int32(std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
        static_cast<std::uint8_t>(v >> 24)};
}

inline void Append(std::vector<std::uint8_t>& target, const std::vector<std::uint8_t>& more)
{
    target.insert(target.end(), more.begin(), more.end());
}

// An archive string of ASCII text (length as one small-value byte, then UTF-16LE).
inline std::vector<std::uint8_t> AsciiString(const std::string& text)
{
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(text.size() * 2)};
    for (char ch : text) {
        bytes.push_back(static_cast<std::uint8_t>(ch));
        bytes.push_back(0);
    }
    return bytes;
}

} // namespace blocktest
