// The block list of a page: grouping, ungrouping, deleting with members,
// reordering, copying, undo of all of these, the order rules and the archive.
#include "BlockListTestTools.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace listtest;
using KV::CArray;
using KV::CPtr;
using KV::CRect;

namespace {

class BlockList : public CPageFixture {
protected:
    IBlocksGroup* GroupAt(int index) const { return KV::CheckCast<IBlocksGroup>(At(index)); }
};

TEST_F(BlockList, GroupingMovesTheBlocksBetweenMembersBehindThem)
{
    AddAll("ABCDE");
    Attach();
    Listen();
    EXPECT_EQ(list->GroupBlocks(Indexes({3, 1})), 1);
    EXPECT_EQ(Names(), "AGBDCE");
    EXPECT_EQ(Members(1), "BD");
    EXPECT_EQ(At(2)->GetParentBlock(), At(1));
    EXPECT_FALSE(At(4)->HasParent());
    EXPECT_NE(At(1)->GetId(), 0);
    EXPECT_EQ(At(1)->GetLayout(), static_cast<ILayout*>(page.Ptr()));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"renumber 0 1 3 2 4", "insert 1"}));

    stack->Undo();
    EXPECT_EQ(Names(), "ABCDE");
    for (int i = 0; i < list->GetCount(); ++i) {
        EXPECT_FALSE(At(i)->HasParent());
    }
    stack->Redo();
    EXPECT_EQ(Names(), "AGBDCE");
    EXPECT_EQ(Members(1), "BD");
    EXPECT_TRUE(list->IsBlockOrderValid());
}

TEST_F(BlockList, GroupingKeepsTheRangesOfMemberGroups)
{
    AddAll("ABCDEF");
    ASSERT_EQ(list->GroupBlocks(Indexes({1, 2})), 1); // A G B C D E F
    EXPECT_EQ(list->GroupBlocks(Indexes({1, 5, 6})), 1);
    // The inner group moves with its members; D lies between and goes behind F.
    EXPECT_EQ(Names(), "AGGBCEFD");
    EXPECT_EQ(Members(1), "GEF");
    EXPECT_EQ(Members(2), "BC");
    EXPECT_EQ(KV::CheckCast<CShellBlock>(At(3))->GetTopGroup(), GroupAt(1));
}

TEST_F(BlockList, GroupingRefusesNothingAndMembersOfGroups)
{
    AddAll("ABC");
    EXPECT_THROW(list->GroupBlocks(CArray<int>()), KV::CInternalException);
    EXPECT_THROW(list->GroupBlocks(Indexes({-1, 1})), KV::CInternalException);
    list->GroupBlocks(Indexes({0, 1}));
    EXPECT_THROW(list->GroupBlocks(Indexes({1, 3})), KV::CInternalException);
    EXPECT_EQ(Names(), "GABC");
}

TEST_F(BlockList, UngroupAndAddToGroup)
{
    AddAll("ABCDE");
    list->GroupBlocks(Indexes({1, 3})); // A G B D C E
    Attach();
    Listen();
    CArray<int> members;
    list->Ungroup(1, members);
    EXPECT_EQ(Names(), "ABDCE");
    EXPECT_EQ(members.Size(), 2);
    EXPECT_EQ(members[0], 1);
    EXPECT_EQ(members[1], 2);
    EXPECT_FALSE(At(1)->HasParent());
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"remove 1 0"}));
    stack->Undo();
    EXPECT_EQ(Names(), "AGBDCE");
    EXPECT_EQ(Members(1), "BD");

    // E (at 5) joins B and D; C, lying between, moves behind the new group.
    EXPECT_EQ(list->AddToGroup(1, Indexes({5})), 1);
    EXPECT_EQ(Names(), "AGBDEC");
    EXPECT_EQ(Members(1), "BDE");
    stack->Undo();
    EXPECT_EQ(Names(), "AGBDCE");
    EXPECT_EQ(Members(1), "BD");

    EXPECT_THROW(list->Ungroup(0, members), KV::CInternalException);
}

TEST_F(BlockList, DeletingMembersAndGroups)
{
    struct Case {
        const char* name;
        int groupedFirst;  // the group of B and D ("AGBDCE") or of B alone ("AGBCDE")
        int deleted;
        const char* after;
        const char* membersAfter; // of the group at 1, when there is one
    };
    const Case cases[] = {
        {"one of two members", 3, 2, "AGDCE", "D"},
        {"the only member", 1, 2, "ACDE", nullptr},
        {"the group", 3, 1, "ACE", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        AddAll("ABCDE");
        list->GroupBlocks(c.groupedFirst == 3 ? Indexes({1, 3}) : Indexes({1}));
        const std::string before = Names();
        const std::string membersBefore = Members(1);
        Attach();
        list->DeleteAt(c.deleted);
        EXPECT_EQ(Names(), c.after);
        if (c.membersAfter != nullptr) {
            EXPECT_EQ(Members(1), c.membersAfter);
        }
        EXPECT_TRUE(list->IsBlockOrderValid());
        stack->Undo();
        EXPECT_EQ(Names(), before);
        EXPECT_EQ(Members(1), membersBefore);
        EXPECT_TRUE(list->IsBlockOrderValid());
        stack->Redo();
        EXPECT_EQ(Names(), c.after);
    }
}

// A group nested in another: deleting it, or the only member of it, leaves
// the outer group in order instead of failing the order check halfway.
TEST_F(BlockList, DeletingInsideNestedGroups)
{
    AddAll("ABCD");
    list->GroupBlocks(Indexes({1, 2}));    // A G B C D
    list->GroupBlocks(Indexes({1, 4}));    // A G G B C D: outer of the inner group and D
    ASSERT_EQ(Names(), "AGGBCD");
    Attach();
    list->DeleteAt(2); // the inner group with B and C
    EXPECT_EQ(Names(), "AGD");
    EXPECT_EQ(Members(1), "D");
    stack->Undo();
    EXPECT_EQ(Names(), "AGGBCD");
    EXPECT_EQ(Members(1), "GD");
    EXPECT_EQ(Members(2), "BC");

    TearDown();
    SetUp();
    AddAll("ABC");
    list->GroupBlocks(Indexes({1}));       // A G B C
    list->GroupBlocks(Indexes({1, 3}));    // A G G B C
    Attach();
    list->DeleteAt(3); // B, the only member of the inner group, takes it along
    EXPECT_EQ(Names(), "AGC");
    EXPECT_EQ(Members(1), "C");
    stack->Undo();
    EXPECT_EQ(Names(), "AGGBC");
    EXPECT_EQ(Members(2), "B");
}

TEST_F(BlockList, DeleteAllAndItsUndo)
{
    AddAll("ABCDE");
    list->GroupBlocks(Indexes({1, 2}));
    list->GroupBlocks(Indexes({0, 1, 5}));
    const std::string before = Names();
    Attach();
    Listen();
    list->DeleteAll();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(recorder.calls.size(), 7u); // every block, groups included
    stack->Undo();
    EXPECT_EQ(Names(), before);
    EXPECT_TRUE(list->IsBlockOrderValid());
    EXPECT_EQ(Members(0), "AGE");
}

TEST_F(BlockList, RemovalUnbindsTheBlockAndUndoBindsItAgain)
{
    CNamedBlock* a = Add('A');
    Attach();
    a->BindToModelField(nullptr, u"field-1");
    list->DeleteAt(0);
    EXPECT_TRUE(a->GetFieldUid().IsEmpty());
    stack->Undo();
    EXPECT_EQ(list->IndexOf(a), 0);
    EXPECT_EQ(a->GetFieldUid(), KV::CUnicodeString(u"field-1"));
}

TEST_F(BlockList, ApplyPermutation)
{
    AddAll("ABCD");
    Attach();
    Listen();
    list->ApplyPermutation(MakeIdentityPermutation(4));
    EXPECT_FALSE(stack->CanUndo());
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_THROW(list->ApplyPermutation(MakeIdentityPermutation(3)), KV::CInternalException);
    CPermutation notOne = MakeIdentityPermutation(4);
    notOne[0] = 1;
    EXPECT_THROW(list->ApplyPermutation(notOne), KV::CInternalException);

    // Two reorders in one undo group undo as one event to the first order.
    {
        CUndoGroupGuard guard(stack.Ptr());
        list->MoveBlock(0, 3); // B C D A
        list->MoveBlock(0, 1); // C B D A
    }
    EXPECT_EQ(Names(), "CBDA");
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"renumber 3 0 1 2", "renumber 1 0 2 3"}));
    CUndoEventList applied;
    KV::CheckCast<CUndoStack>(stack.Ptr())->Undo(applied);
    EXPECT_EQ(applied.Size(), 1);
    EXPECT_EQ(Names(), "ABCD");
    EXPECT_FALSE(stack->CanUndo());
    stack->Redo();
    EXPECT_EQ(Names(), "CBDA");
}

TEST_F(BlockList, TwoSeparateReordersUndoOneAtATime)
{
    AddAll("ABCD");
    Attach();
    list->MoveBlock(0, 3);
    list->MoveBlock(0, 1);
    EXPECT_EQ(Names(), "CBDA");
    stack->Undo();
    EXPECT_EQ(Names(), "BCDA");
    stack->Undo();
    EXPECT_EQ(Names(), "ABCD");
    EXPECT_FALSE(stack->CanUndo());
}

TEST_F(BlockList, ReorderThatBreaksTheOrderRulesChangesNothing)
{
    AddAll("ABCDE");
    list->GroupBlocks(Indexes({1, 3})); // A G B D C E
    Attach();
    Listen();
    EXPECT_THROW(list->MoveBlock(2, 5), KV::CInternalException);
    EXPECT_EQ(Names(), "AGBDCE");
    EXPECT_FALSE(stack->CanUndo());
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_TRUE(list->IsBlockOrderValid());
}

TEST_F(BlockList, MoveToEndAndToStart)
{
    AddAll("ABCD");
    list->GroupBlocks(Indexes({0, 1})); // G A B C D
    Attach();
    list->MoveBlocksToEnd(Indexes({0}));
    EXPECT_EQ(Names(), "CDGAB");
    stack->Undo();
    EXPECT_EQ(Names(), "GABCD");

    list->MoveBlocksToStart(Indexes({3, 4}));
    EXPECT_EQ(Names(), "CDGAB");
    list->MoveBlocksToStart(Indexes({2}));
    EXPECT_EQ(Names(), "GABCD");
    list->MoveBlocksToEnd(Indexes({3, 0}));
    EXPECT_EQ(Names(), "DGABC");

    // A group's last member is at its range end already; another member
    // cannot leave its place, and the list stays as it was.
    list->MoveBlocksToEnd(Indexes({3}));
    EXPECT_EQ(Names(), "DGABC");
    EXPECT_THROW(list->MoveBlocksToEnd(Indexes({2})), KV::CInternalException);
    EXPECT_THROW(list->MoveBlocksToStart(Indexes({3})), KV::CInternalException);
    EXPECT_EQ(Names(), "DGABC");
    EXPECT_TRUE(list->IsBlockOrderValid());
}

TEST_F(BlockList, MoveBehind)
{
    AddAll("ABCD");
    list->GroupBlocks(Indexes({0, 1})); // G A B C D
    Attach();
    list->MoveBehind(At(4), At(0));
    EXPECT_EQ(Names(), "CDGAB");
    list->MoveBehind(At(0), At(1)); // D stands behind C already
    EXPECT_EQ(Names(), "CDGAB");
    list->MoveBehind(At(1), At(0));
    EXPECT_EQ(Names(), "DCGAB");
    EXPECT_THROW(list->MoveBehind(At(0), nullptr), KV::CInternalException);
}

TEST_F(BlockList, AddBlockCopy)
{
    CNamedBlock* a = Add('A', CRect(5, 6, 25, 36));
    Add('B');
    struct CBlockListener : IBlockNotification {
    } blockListener;
    a->Advise(&blockListener, 0);
    Attach();
    Listen();
    CPtr<IBlock> copy = list->AddBlockCopy(a, true);
    a->Unadvise(&blockListener);
    EXPECT_EQ(Names(), "ABA");
    EXPECT_EQ(list->IndexOf(copy.Ptr()), 2);
    EXPECT_NE(copy->GetId(), a->GetId());
    EXPECT_EQ(KV::CheckCast<CShellBlock>(copy.Ptr())->GetBoundingRect(), CRect(5, 6, 25, 36));
    // A copy is made through the archive: it has no listeners, and the list's stack.
    EXPECT_EQ(KV::CheckCast<CShellBlock>(copy.Ptr())->GetListenerCount(), 0);
    EXPECT_EQ(KV::CheckCast<CShellBlock>(copy.Ptr())->GetUndoStack(), stack.Ptr());
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"insert 2"}));
    stack->Undo();
    EXPECT_EQ(Names(), "AB");
    EXPECT_THROW(list->AddBlockCopy(nullptr, true), KV::CInternalException);
}

TEST_F(BlockList, CopyOfAGroupCopiesItsMembers)
{
    AddAll("XY");
    list->GroupBlocks(Indexes({0, 1})); // G X Y
    Attach();
    CPtr<IBlock> inOrder = list->AddBlockCopy(At(0), true);
    EXPECT_EQ(list->IndexOf(inOrder.Ptr()), 3);
    CPtr<IBlock> reversed = list->AddBlockCopy(At(0), false);
    EXPECT_EQ(list->IndexOf(reversed.Ptr()), 6);
    EXPECT_EQ(Names(), "GXYGXYGYX");
    EXPECT_EQ(Members(3), "XY");
    EXPECT_EQ(Members(6), "YX");
    stack->Undo();
    EXPECT_EQ(Names(), "GXYGXY");
}

TEST_F(BlockList, CopyBlocksToAnotherList)
{
    CPtr<CFormLayout> other = MakePage();
    auto* target = KV::CheckCast<CShellBlocks>(other->GetBlocks());
    AddAll("ABC");
    CArray<IBlock*> sources;
    CArray<IBlock*> copies;
    list->CopyBlocksTo(target, Indexes({2, 0, 1}), sources, copies);
    EXPECT_EQ(NamesOf(target), "CBA");
    ASSERT_EQ(sources.Size(), 3);
    ASSERT_EQ(copies.Size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sources[i], At(2 - i));
        EXPECT_EQ(copies[i], target->GetAt(i));
        EXPECT_EQ(copies[i]->GetLayout(), static_cast<ILayout*>(other.Ptr()));
    }
    EXPECT_THROW(list->CopyBlocksTo(list, Indexes({0}), sources, copies), KV::CInternalException);
    EXPECT_EQ(Names(), "ABC");

    // The target is emptied first; CopyAllTo copies the top-level blocks.
    list->GroupBlocks(Indexes({1, 2})); // A G B C
    list->CopyAllTo(target);
    EXPECT_EQ(NamesOf(target), "GCBA");
}

// The copy of a group holds its members in reverse order; the pairs of
// sources and copies still match member for member, nested groups included.
TEST_F(BlockList, CopiedGroupMembersPairWithTheirSources)
{
    CPtr<CFormLayout> other = MakePage();
    auto* target = KV::CheckCast<CShellBlocks>(other->GetBlocks());
    AddAll("XYPQ");
    list->GroupBlocks(Indexes({2, 3})); // X Y G P Q
    list->GroupBlocks(Indexes({1, 2})); // X G Y G P Q
    ASSERT_EQ(Names(), "XGYGPQ");
    CArray<IBlock*> sources;
    CArray<IBlock*> copies;
    list->CopyBlocksTo(target, Indexes({0, 1}), sources, copies);
    EXPECT_EQ(NamesOf(target), "GGQPYX");
    ASSERT_EQ(sources.Size(), 6);
    ASSERT_EQ(copies.Size(), 6);
    std::string sourceNames;
    for (int i = 0; i < 6; ++i) {
        sourceNames += NameOf(sources[i]);
        EXPECT_EQ(NameOf(copies[i]), NameOf(sources[i]));
        if (sources[i]->HasParent()) {
            // The copy's parent is the copy of the source's parent.
            const int parent = sources.Find(sources[i]->GetParentBlock());
            ASSERT_GE(parent, 0);
            EXPECT_EQ(copies[i]->GetParentBlock(), copies[parent]);
        }
    }
    EXPECT_EQ(sourceNames, "GYGPQX");
}

TEST_F(BlockList, UndoStackReachesEveryBlockAndMarks)
{
    AddAll("AB");
    Attach();
    EXPECT_EQ(list->GetUndoStack(), stack.Ptr());
    EXPECT_EQ(KV::CheckCast<CShellBlock>(At(1))->GetUndoStack(), stack.Ptr());

    CArray<IBlock*> marked;
    marked.Add(At(1));
    list->SetBlocksActive(marked);
    EXPECT_FALSE(At(0)->IsMarked());
    EXPECT_TRUE(At(1)->IsMarked());
    list->ResetBlocksActive();
    EXPECT_FALSE(At(1)->IsMarked());
    marked.Add(nullptr);
    EXPECT_THROW(list->SetBlocksActive(marked), KV::CInternalException);

    EXPECT_EQ(list->FindById(At(1)->GetId()), 1);
    EXPECT_EQ(list->IndexOf(nullptr), -1);
    CArray<IBlock*> strangers;
    strangers.Add(list->AddBlockCopy(At(0), true).Ptr());
    list->DeleteAt(2);
    EXPECT_THROW(list->GetBlockIndices(strangers), KV::CInternalException);
}

TEST_F(BlockList, ABlockOfAnotherPageCannotJoin)
{
    CPtr<CFormLayout> other = MakePage();
    CPtr<CShellBlock> stranger = CreateBlock(BT_StaticText, other.Ptr());
    EXPECT_THROW(list->InsertBlockAt(0, stranger.Ptr()), KV::CInternalException);
    EXPECT_EQ(list->GetCount(), 0);
}

// Archive ----------------------------------------------------------------------------

class BlockListArchive : public BlockList {
protected:
    std::vector<std::uint8_t> Store() const
    {
        return StoreBytes([&](KV::CArchive& archive) { list->Serialize(archive); });
    }
    // Loads the bytes into the list of a fresh page.
    CPtr<CFormLayout> Load(const std::vector<std::uint8_t>& bytes)
    {
        CPtr<CFormLayout> fresh = MakePage();
        LoadBytes(bytes, [&](KV::CArchive& archive) { fresh->GetBlocks()->Serialize(archive); });
        return fresh;
    }
    static bool RaisesError(const std::vector<std::uint8_t>& bytes, const char* error, BlockListArchive* self)
    {
        try {
            self->Load(bytes);
        } catch (const std::exception& e) {
            return KV::IsCheckError(e, KV::CError(error));
        }
        return false;
    }
    // The head of a list archive: version 0, the count and the kinds.
    static std::vector<std::uint8_t> Head(std::initializer_list<int> kinds)
    {
        return StoreBytes([&](KV::CArchive& archive) {
            archive.SerializeVersion(0);
            archive.WriteSmallValue(static_cast<int>(kinds.size()));
            for (int kind : kinds) {
                archive.WriteSmallValue(kind);
            }
        });
    }
    static std::vector<std::uint8_t> BlockBytes(IBlock* block)
    {
        return StoreBytes([&](KV::CArchive& archive) { block->Serialize(archive); });
    }
};

TEST_F(BlockListArchive, RoundTripKeepsKindsIdsRegionsAndGroups)
{
    AddAll("ABCDE");
    Add('F', CRect(0, 0, 40, 10), BT_Frame);
    list->GroupBlocks(Indexes({2, 3}));    // A B G C D E F
    list->GroupBlocks(Indexes({1, 2, 5})); // A G B G C D E F
    ASSERT_EQ(Names(), "AGBGCDEF");
    const std::vector<std::uint8_t> bytes = Store();
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 13),
        (std::vector<std::uint8_t>{0, 0, 0, 0, 16, 2, 0, 2, 0, 2, 2, 2, 14}));

    CPtr<CFormLayout> loaded = Load(bytes);
    auto* copy = KV::CheckCast<CShellBlocks>(loaded->GetBlocks());
    EXPECT_EQ(NamesOf(copy), "AGBGCDEF");
    for (int i = 0; i < list->GetCount(); ++i) {
        EXPECT_EQ(copy->GetAt(i)->GetId(), At(i)->GetId());
        EXPECT_EQ(copy->GetAt(i)->GetBlockType(), At(i)->GetBlockType());
        EXPECT_EQ(KV::CheckCast<CShellBlock>(copy->GetAt(i))->GetBoundingRect(),
            KV::CheckCast<CShellBlock>(At(i))->GetBoundingRect());
    }
    EXPECT_TRUE(copy->IsBlockOrderValid());
    EXPECT_EQ(KV::CheckCast<IBlocksGroup>(copy->GetAt(1))->GetMemberCount(), 3);
    EXPECT_EQ(copy->GetAt(4)->GetParentBlock(), copy->GetAt(3));
    EXPECT_EQ(copy->GetAt(3)->GetParentBlock(), copy->GetAt(1));

    // Loading needs a fresh list.
    EXPECT_THROW(LoadBytes(bytes, [&](KV::CArchive& archive) { copy->Serialize(archive); }),
        KV::CInternalException);
}

TEST_F(BlockListArchive, RepeatedIdentifiersAreRefused)
{
    CNamedBlock* a = Add('A');
    CNamedBlock* b = Add('B');
    const int id = b->GetId();
    b->SetId(a->GetId());
    try {
        Store();
        ADD_FAILURE() << "stored";
    } catch (const std::exception& e) {
        EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_BAD_BLOCKS_FORMAT")));
    }
    b->SetId(id);

    std::vector<std::uint8_t> twice = Head({BT_StaticText, BT_StaticText});
    const std::vector<std::uint8_t> blockBytes = BlockBytes(a);
    twice.insert(twice.end(), blockBytes.begin(), blockBytes.end());
    twice.insert(twice.end(), blockBytes.begin(), blockBytes.end());
    EXPECT_TRUE(RaisesError(twice, "ERR_BAD_BLOCKS_FORMAT", this));
}

TEST_F(BlockListArchive, DamagedListsAreRefused)
{
    // A kind code the program does not know.
    EXPECT_TRUE(RaisesError(Head({99}), "ERR_BAD_ARCHIVE", this));
    // More blocks than bytes.
    EXPECT_FALSE(RaisesError(Head({}), "ERR_BAD_ARCHIVE", this));
    std::vector<std::uint8_t> huge = Head({});
    huge[4] = 0xFE;
    huge.push_back(0xFF);
    huge.push_back(0x0F);
    EXPECT_TRUE(RaisesError(huge, "ERR_BAD_ARCHIVE", this));

    // A group whose member position is its own, or lies outside the list.
    AddAll("AB");
    list->GroupBlocks(Indexes({0, 1})); // G A B
    const std::vector<std::uint8_t> bytes = Store();
    const std::size_t afterGroup = bytes.size() - 2 * BlockBytes(At(1)).size();
    ASSERT_EQ(bytes[afterGroup - 4], 2); // the last member position
    for (std::uint8_t position : {std::uint8_t(0), std::uint8_t(1), std::uint8_t(3)}) {
        SCOPED_TRACE(position);
        std::vector<std::uint8_t> damaged = bytes;
        damaged[afterGroup - 4] = position;
        EXPECT_TRUE(RaisesError(damaged, "ERR_BAD_ARCHIVE", this));
    }
}

// A member far beyond what a page holds would overflow the group's measuring.
TEST_F(BlockListArchive, AGroupMemberBeyondThePageIsDamage)
{
    Add('A', CRect(0, 0, 20, 20));
    Add('B', CRect(30, 0, 50, 20));
    list->GroupBlocks(Indexes({0, 1}));
    std::vector<std::uint8_t> bytes = Store();
    const std::vector<std::int32_t> stored = {30, 0, 50, 20};
    const std::vector<std::int32_t> far = {INT32_MIN + 1, 0, INT32_MIN + 10, 20};
    const auto* begin = reinterpret_cast<const std::uint8_t*>(stored.data());
    auto at = std::search(bytes.begin(), bytes.end(), begin, begin + 16);
    ASSERT_NE(at, bytes.end());
    std::memcpy(&*at, far.data(), 16);
    EXPECT_TRUE(RaisesError(bytes, "ERR_BAD_ARCHIVE", this));
}

// Tables --------------------------------------------------------------------------------

TEST_F(BlockList, TableCellsFollowTheirTable)
{
    CNamedBlock* c = Add('c');
    CNamedBlock* d = Add('d');
    auto* table = KV::CheckCast<CTestTable>(Add('T', CRect(0, 0, 100, 100), BT_Table));
    table->AddCell(c);
    table->AddCell(d);
    EXPECT_TRUE(list->IsBlockOrderValid());
    Attach();
    list->OrderTableCells(table);
    EXPECT_EQ(Names(), "Tdc");

    // Loading links the cells to their blocks again.
    const std::vector<std::uint8_t> bytes = StoreBytes([&](KV::CArchive& archive) { list->Serialize(archive); });
    CPtr<CFormLayout> loaded = MakePage();
    LoadBytes(bytes, [&](KV::CArchive& archive) { loaded->GetBlocks()->Serialize(archive); });
    IBlocks* copy = loaded->GetBlocks();
    EXPECT_EQ(copy->GetAt(1)->GetParentBlock(), copy->GetAt(0));
    EXPECT_EQ(KV::CheckCast<CTestTable>(copy->GetAt(0))->cells.Size(), 2);

    // A copy of a table rebuilds its cells from the prototype.
    CPtr<IBlock> tableCopy = list->AddBlockCopy(table, true);
    EXPECT_EQ(KV::CheckCast<CTestTable>(tableCopy.Ptr())->copiedFrom, table);
    list->DeleteAt(3);

    // Deleting the table empties its grid first, which deletes the cells.
    list->DeleteAt(0);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(table->clearCalls, 1);
    stack->Undo();
    EXPECT_EQ(Names(), "Tdc");
}

} // namespace

// The list's array with a gap: every insertion and deletion, wherever it falls
// relative to the gap, keeps the order a plain array would, holds one reference
// to each item and none to those it let go; the rest goes last to first.
namespace {

struct CGapItem : KV::IObject {
    CGapItem(int value, std::vector<int>* released) : value(value), released(released) {}
    ~CGapItem() override { released->push_back(value); }
    int value;
    std::vector<int>* released;
};

std::vector<int> gapArrayValues(const CGapArray<CGapItem>& array)
{
    std::vector<int> values;
    for (const KV::CPtr<CGapItem>& item : array) {
        values.push_back(item->value);
    }
    for (int i = 0; i < array.Size(); ++i) {
        EXPECT_EQ(array[i]->value, values[static_cast<std::size_t>(i)]);
        EXPECT_EQ(array[i]->RefCount(), 1);
    }
    return values;
}

} // namespace

TEST(GapArray, KeepsThePlainArraysOrderWhereverItemsComeAndGo)
{
    std::vector<int> released;
    std::vector<int> expected;
    {
        CGapArray<CGapItem> array;
        EXPECT_TRUE(array.IsEmpty());
        std::uint32_t seed = 12345;
        auto next = [&](int bound) {
            seed = seed * 1103515245U + 12345U;
            return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(bound));
        };
        int made = 0;
        for (int step = 0; step < 2000; ++step) {
            const int size = static_cast<int>(expected.size());
            // Runs at the front, at the back and at random places, more
            // insertions than deletions at first and the other way round later.
            const int where = step % 3 == 0 ? 0 : step % 3 == 1 ? size : next(size + 1);
            if (size > 0 && next(100) < (step < 1000 ? 35 : 65)) {
                const int index = std::min(where, size - 1);
                const int value = expected[static_cast<std::size_t>(index)];
                array.DeleteAt(index);
                expected.erase(expected.begin() + index);
                ASSERT_FALSE(released.empty());
                EXPECT_EQ(released.back(), value);
            } else {
                array.InsertAt(where, KV::CPtr<CGapItem>(new CGapItem(made, &released)));
                expected.insert(expected.begin() + where, made);
                ++made;
            }
            ASSERT_EQ(array.Size(), static_cast<int>(expected.size()));
            if (step % 97 == 0) {
                ASSERT_EQ(gapArrayValues(array), expected);
            }
        }
        ASSERT_EQ(gapArrayValues(array), expected);
        EXPECT_EQ(static_cast<int>(released.size() + expected.size()), made);
        released.clear();
    }
    // The array going away lets go of what it held, last to first.
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(released, expected);
}
