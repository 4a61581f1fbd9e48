// The selection state of a block: listeners, changes and its archive.
#include "BlockTestTools.h"

#include "Form/BlockActivity.h"

#include <gtest/gtest.h>

namespace {

using namespace blocktest;
using KV::CPtr;

// Checks how a block's selection state tells its listeners about changes and how it is stored and
// loaded. The listeners append their number to a vector owned by the test, so its content shows
// both who was told and in what order. The tests drive CShellBlockActivityState through
// SetSelected, through archive bytes or through a block copy, then compare that vector, the flag
// and the listener count.
class CSelectionListener : public IBlockActivityNotifications {
public:
    CSelectionListener(std::vector<int>& log, int name) : log(log), name(name) {}
    void OnSelectionChanged() override { log.push_back(name); }

private:
    std::vector<int>& log;
    int name;
};

TEST(BlockActivity, ListenersHearRealChangesInOrder)
{
    std::vector<int> log;
    CSelectionListener a(log, 1);
    CSelectionListener b(log, 2);
    CShellBlockActivityState state;
    state.AddListener(&a);
    state.AddListener(&b);
    // Adding a listener twice has no effect: the count stays 2, and a change logs 1 once, not
    // twice.
    state.AddListener(&a);
    EXPECT_EQ(state.GetListenerCount(), 2);

    // A fresh state is unselected, so this sets the value it already has and nobody is told.
    state.SetSelected(false);
    EXPECT_TRUE(log.empty());
    state.SetSelected(true);
    EXPECT_TRUE(state.IsSelected());
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    state.SetSelected(true);
    EXPECT_EQ(log.size(), 2U);

    CSelectionListener stranger(log, 3);
    state.RemoveListener(&stranger);
    EXPECT_EQ(state.GetListenerCount(), 2);
    state.RemoveListener(&a);
    // With a gone, this real change appends just 2, turning {1, 2} into {1, 2, 2}.
    state.SetSelected(false);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 2}));
}

// A listener that leaves the list while it is told.
class CLeavingListener : public IBlockActivityNotifications {
public:
    CLeavingListener(CShellBlockActivityState& state, std::vector<int>& log, int name)
        : state(state), log(log), name(name)
    {
    }
    void OnSelectionChanged() override
    {
        log.push_back(name);
        // Shrinks the list while SetSelected is still going through it, the moment when a plain
        // index would jump over the next listener.
        state.RemoveListener(this);
    }

private:
    CShellBlockActivityState& state;
    std::vector<int>& log;
    int name;
};

TEST(BlockActivity, AListenerThatLeavesWhileToldSkipsNobody)
{
    std::vector<int> log;
    CShellBlockActivityState state;
    CLeavingListener first(state, log, 1);
    CSelectionListener second(log, 2);
    CLeavingListener third(state, log, 3);
    CSelectionListener fourth(log, 4);
    state.AddListener(&first);
    state.AddListener(&second);
    state.AddListener(&third);
    state.AddListener(&fourth);

    state.SetSelected(true);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(state.GetListenerCount(), 2);
    // Listeners 1 and 3 left during the first change, so this one adds 2 and 4 only.
    state.SetSelected(false);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4, 2, 4}));
}

TEST(BlockActivity, ArchiveIsFourBytesWithoutVersion)
{
    CShellBlockActivityState state;
    EXPECT_EQ(StoreBytes(state), Int32(0));
    state.SetSelected(true);
    EXPECT_EQ(StoreBytes(state), Int32(1));

    std::vector<int> log;
    CSelectionListener listener(log, 1);
    CShellBlockActivityState loaded;
    loaded.AddListener(&listener);
    // A stored 2 also loads as selected, although storing writes 1.
    LoadBytes(loaded, Int32(2));
    EXPECT_TRUE(loaded.IsSelected());
    LoadBytes(loaded, Int32(0));
    EXPECT_FALSE(loaded.IsSelected());
    EXPECT_TRUE(log.empty());
}

TEST(BlockActivity, ASelectedBlockComesBackSelectedWithoutTellingAnyone)
{
    CPtr<CTestPage> page(new CTestPage());
    CPtr<CTestStaticBlock> block(new CTestStaticBlock(page.Ptr()));
    block->GetActivityState().SetSelected(true);
    std::vector<int> log;
    CSelectionListener listener(log, 1);
    CPtr<CTestStaticBlock> copy(new CTestStaticBlock(page.Ptr()));
    // Listening starts before the copy, so a notification sent while loading would land in the
    // log.
    copy->GetActivityState().AddListener(&listener);
    KV::CopyObject(*block, *copy);
    EXPECT_TRUE(copy->GetActivityState().IsSelected());
    EXPECT_TRUE(log.empty());
}

} // namespace
