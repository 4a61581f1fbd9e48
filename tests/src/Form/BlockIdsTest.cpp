// Block identifiers: any number of blocks made within one second get unique,
// increasing identifiers, and the page's set of identifiers follows blocks
// into and out of the page and through changes of their identifiers, and
// knows whether one is shared.
#include "BlockListTestTools.h"

#include "Form/BlockIds.h"
#include "Shared/SystemInfo.h"
#include "kv/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstdint>

using KV::CPtr;

namespace {

struct CFixedClock : KV::ISystemInformation {
    KV::CTime now = KV::CTime::FromUtc(2021, 3, 4, 10, 0, 0);
    KV::CTime CurrentTime() const override { return now; }
    KV::CUnicodeString UserName() const override { return u"tester"; }
    KV::CUnicodeString ComputerName() const override { return u"AB"; }
};

class BlockIdsFixture : public ::testing::Test {
protected:
    void SetUp() override { KV::SetSystemInformation(&clock); }
    void TearDown() override { KV::SetSystemInformation(nullptr); }

    void advanceSeconds(int seconds) { clock.now = clock.now + seconds * 1000000LL; }

    CFixedClock clock;
};

TEST_F(BlockIdsFixture, BlocksMadeWithinOneSecondTakeTheNextSecondsIdentifiers)
{
    CPtr<CFormLayout> page = listtest::MakePage();
    auto* list = KV::CheckCast<CShellBlocks>(page->GetBlocks());
    const auto now = static_cast<std::uint32_t>(SecondsSince2003());
    // A large table from the wizard: 5000 blocks in one second.
    std::uint32_t previous = 0;
    for (int i = 1; i <= 5000; ++i) {
        const int id = page->CreateBlockAt(BT_Frame, nullptr, nullptr)->GetId();
        // The seconds × 4096 (modulo 2^32) plus the page's counter modulo
        // 4096: this second's, then the next second's.
        const std::uint32_t seconds = i < 4096 ? now : now + 1;
        ASSERT_EQ(static_cast<std::uint32_t>(id), seconds * 4096U + static_cast<std::uint32_t>(i % 4096)) << i;
        if (i > 1) {
            ASSERT_EQ(static_cast<std::uint32_t>(id), previous + 1) << i;
        }
        previous = static_cast<std::uint32_t>(id);
    }
    EXPECT_EQ(list->GetCount(), 5000);
    EXPECT_NO_THROW(listtest::StoreBytes([&](KV::CArchive& a) { list->Serialize(a); }));

    // The clock reaching the borrowed second changes nothing: the page goes on
    // by one from the last identifier it made.
    advanceSeconds(1);
    EXPECT_EQ(static_cast<std::uint32_t>(page->NextBlockId()), previous + 1);
    // Once the clock has passed them, identifiers come from the clock again.
    advanceSeconds(1);
    EXPECT_EQ(static_cast<std::uint32_t>(page->NextBlockId()), (now + 2) * 4096U + 5002 % 4096);
}

TEST_F(BlockIdsFixture, AClockSetBackDoesNotRepeatIdentifiers)
{
    CPtr<CFormLayout> page = listtest::MakePage();
    const int before = page->NextBlockId();
    advanceSeconds(-3600); // the end of summer time
    const int after = page->NextBlockId();
    EXPECT_EQ(static_cast<std::uint32_t>(after), static_cast<std::uint32_t>(before) + 1);
}

TEST_F(BlockIdsFixture, ThePagesSetFollowsItsBlocks)
{
    RegisterUndoStackClass();
    CPtr<IUndoStack> stack = KV::CreateObject<IUndoStack>(u"UndoStack");
    CPtr<CFormLayout> page = listtest::MakePage();
    page->SetUndoStack(stack.Ptr());
    auto* list = KV::CheckCast<CShellBlocks>(page->GetBlocks());

    CPtr<IBlock> first = page->CreateBlockAt(BT_Frame, nullptr, nullptr);
    CPtr<IBlock> copy = page->AddBlockCopy(first.Ptr(), false);
    EXPECT_TRUE(list->HasBlockId(first->GetId()));
    EXPECT_TRUE(list->HasBlockId(copy->GetId()));
    EXPECT_FALSE(list->HasBlockId(0));

    // A block of the page taking another identifier.
    const int old = copy->GetId();
    copy->SetId(old + 100);
    EXPECT_FALSE(list->HasBlockId(old));
    EXPECT_TRUE(list->HasBlockId(old + 100));

    // Leaving the page, coming back by undo, leaving again by redo.
    const int id = first->GetId();
    list->DeleteAt(list->IndexOf(first.Ptr()));
    EXPECT_FALSE(list->HasBlockId(id));
    first->SetId(id + 1); // a block outside the page counts nowhere
    EXPECT_FALSE(list->HasBlockId(id + 1));
    first->SetId(id);
    stack->Undo();
    EXPECT_TRUE(list->HasBlockId(id));
    stack->Redo();
    EXPECT_FALSE(list->HasBlockId(id));

    // Identifiers read from an archive count in the loading page.
    const auto bytes = listtest::StoreBytes([&](KV::CArchive& a) { list->Serialize(a); });
    page->SetUndoStack(nullptr);
    CPtr<CFormLayout> loaded = listtest::MakePage();
    auto* loadedList = KV::CheckCast<CShellBlocks>(loaded->GetBlocks());
    // A load cut short inside the block counts nothing, and the list reads
    // whole bytes afterwards.
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 8);
    EXPECT_THROW(listtest::LoadBytes(cut, [&](KV::CArchive& a) { loadedList->Serialize(a); }), KV::CException);
    EXPECT_EQ(loadedList->GetCount(), 0);
    EXPECT_FALSE(loadedList->HasBlockId(old + 100));
    EXPECT_FALSE(loadedList->HasBlockId(0));
    listtest::LoadBytes(bytes, [&](KV::CArchive& a) { loadedList->Serialize(a); });
    EXPECT_TRUE(loadedList->HasBlockId(old + 100));
    EXPECT_FALSE(loadedList->HasBlockId(0));
}

// The set knows at once whether an identifier is shared, through every way
// the count of an identifier goes up and down.
TEST(BlockIdSet, KnowsWhetherAnIdentifierIsShared)
{
    CBlockIdSet set;
    EXPECT_FALSE(set.HasSharedIds());
    set.Enter(1);
    set.Enter(2);
    EXPECT_FALSE(set.HasSharedIds());
    set.Enter(1);
    EXPECT_TRUE(set.HasSharedIds());
    set.Enter(1);
    set.Enter(2);
    set.Leave(1);
    EXPECT_TRUE(set.HasSharedIds());
    set.Leave(1);
    EXPECT_TRUE(set.HasSharedIds()); // 2 still twice
    set.Leave(2);
    EXPECT_FALSE(set.HasSharedIds());
    set.Leave(2);
    set.Leave(1);
    EXPECT_FALSE(set.HasSharedIds());
    set.Enter(1);
    set.Enter(1);
    EXPECT_TRUE(set.HasSharedIds());
}

} // namespace
