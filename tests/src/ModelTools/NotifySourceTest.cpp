// Listener lists: priority order, changes during a pass, votes.
#include "ModelTools/NotifySource.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class ITestNotification {
public:
    virtual void OnChange(int value) = 0;
    virtual bool CanChange() = 0;

protected:
    ~ITestNotification() = default;
};

class CTestSource : public CNotifySourceImpl<INotifySource<ITestNotification>> {
public:
    void FireChange(int value)
    {
        Notify([&](ITestNotification* listener) { listener->OnChange(value); });
    }
    bool AskChange()
    {
        return Vote([](ITestNotification* listener) { return listener->CanChange(); });
    }
};

struct CListener final : ITestNotification {
    CListener(std::string& log, const char* name) : log(log), name(name) {}
    void OnChange(int) override
    {
        log += name;
        if (onCall) {
            onCall();
        }
    }
    bool CanChange() override
    {
        log += name;
        return answer;
    }

    std::string& log;
    std::string name;
    bool answer = true;
    std::function<void()> onCall;
};

class NotifySourceTest : public ::testing::Test {
protected:
    std::string log;
    CTestSource source;
    CListener a{log, "A"};
    CListener b{log, "B"};
    CListener c{log, "C"};
    CListener d{log, "D"};
};

TEST_F(NotifySourceTest, ListenersAreToldByDescendingPriorityThenInOrderOfAdvising)
{
    EXPECT_EQ(source.Advise(&a, 0), 0);
    EXPECT_EQ(source.Advise(&b, 5), 0);
    EXPECT_EQ(source.Advise(&c, 0), 2);
    EXPECT_EQ(source.Advise(&d, -1), 3);
    source.FireChange(1);
    EXPECT_EQ(log, "BACD");

    EXPECT_THROW(source.Advise(&a, 9), KV::CInternalException);
    EXPECT_EQ(source.Unadvise(&a), 1);
    EXPECT_EQ(source.Unadvise(&a), -1); // not there: nothing changes
    EXPECT_EQ(source.GetListenerCount(), 3);
    log.clear();
    source.FireChange(1);
    EXPECT_EQ(log, "BCD");
}

TEST_F(NotifySourceTest, AListenerRemovingItselfSkipsNobody)
{
    source.Advise(&a, 0);
    source.Advise(&b, 0);
    source.Advise(&c, 0);
    a.onCall = [&] { source.Unadvise(&a); };
    source.FireChange(1);
    EXPECT_EQ(log, "ABC");
    log.clear();
    source.FireChange(2);
    EXPECT_EQ(log, "BC");
}

TEST_F(NotifySourceTest, ChangesDuringAPassNeitherRepeatNorSkip)
{
    source.Advise(&a, 0);
    source.Advise(&b, 0);
    source.Advise(&c, 0);

    // B removes A (already told) and C (not yet told), then adds D before and
    // after itself.
    b.onCall = [&] {
        source.Unadvise(&a);
        source.Unadvise(&c);
        source.Advise(&d, 1);
        b.onCall = nullptr;
    };
    source.FireChange(1);
    EXPECT_EQ(log, "AB"); // C was removed before its turn; D stands before B
    log.clear();
    source.FireChange(1);
    EXPECT_EQ(log, "DB");

    // A listener added after the current one is told in the same pass.
    log.clear();
    d.onCall = [&] {
        source.Advise(&c, -5);
        d.onCall = nullptr;
    };
    source.FireChange(1);
    EXPECT_EQ(log, "DBC");

    // A nested pass on the same source keeps the outer one in step.
    log.clear();
    b.onCall = [&] {
        b.onCall = nullptr;
        source.Unadvise(&d);
        source.FireChange(2);
    };
    source.FireChange(1);
    EXPECT_EQ(log, "DBBCC");
}

TEST_F(NotifySourceTest, AVoteAsksEveryoneAndAndsTheAnswers)
{
    EXPECT_TRUE(source.AskChange());
    source.Advise(&a, 0);
    source.Advise(&b, 0);
    source.Advise(&c, 0);
    EXPECT_TRUE(source.AskChange());
    log.clear();
    a.answer = false;
    EXPECT_FALSE(source.AskChange());
    EXPECT_EQ(log, "ABC");
}

TEST_F(NotifySourceTest, AListenerExceptionStopsThePass)
{
    source.Advise(&a, 0);
    source.Advise(&b, 0);
    a.onCall = [] { KV_INTERNAL_ERROR(); };
    EXPECT_THROW(source.FireChange(1), KV::CInternalException);
    EXPECT_EQ(log, "A");
    // The list is intact and later changes to it are not bent by the aborted pass.
    a.onCall = nullptr;
    source.Unadvise(&a);
    log.clear();
    source.FireChange(1);
    EXPECT_EQ(log, "B");
}

TEST_F(NotifySourceTest, ACopiedSourceStartsWithoutListeners)
{
    source.Advise(&a, 0);
    CTestSource copy(source);
    EXPECT_EQ(copy.GetListenerCount(), 0);
    EXPECT_EQ(source.GetListenerCount(), 1);
}

// The plain list every source kept before long lists had an index: the
// reference for what a long list must do.
class CReferenceSource {
public:
    int Advise(ITestNotification* listener, int priority)
    {
        int at = static_cast<int>(entries.size());
        while (at > 0 && entries[static_cast<std::size_t>(at) - 1].second < priority) {
            --at;
        }
        entries.insert(entries.begin() + at, {listener, priority});
        for (int* position : passes) {
            if (at <= *position) {
                ++*position;
            }
        }
        return at;
    }
    int Unadvise(ITestNotification* listener)
    {
        for (int at = static_cast<int>(entries.size()) - 1; at >= 0; --at) {
            if (entries[static_cast<std::size_t>(at)].first == listener) {
                entries.erase(entries.begin() + at);
                for (int* position : passes) {
                    if (at <= *position) {
                        --*position;
                    }
                }
                return at;
            }
        }
        return -1;
    }
    void FireChange(int value)
    {
        int position = 0;
        passes.push_back(&position);
        for (; position < static_cast<int>(entries.size()); ++position) {
            entries[static_cast<std::size_t>(position)].first->OnChange(value);
        }
        passes.pop_back();
    }
    int GetListenerCount() const { return static_cast<int>(entries.size()); }

private:
    std::vector<std::pair<ITestNotification*, int>> entries;
    std::vector<int*> passes;
};

// Advises listener i unless it is advised, and writes down the answered index.
template <class TSource>
void adviseOnce(TSource& source, const std::vector<std::unique_ptr<CListener>>& listeners,
    std::vector<bool>& advised, std::string& log, int i, int priority)
{
    if (!advised[static_cast<std::size_t>(i)]) {
        advised[static_cast<std::size_t>(i)] = true;
        log += "+" + std::to_string(source.Advise(listeners[static_cast<std::size_t>(i)].get(), priority));
    }
}

// Removes listener i and writes down the answered index.
template <class TSource>
void unadviseNow(TSource& source, const std::vector<std::unique_ptr<CListener>>& listeners,
    std::vector<bool>& advised, std::string& log, int i)
{
    advised[static_cast<std::size_t>(i)] = false;
    log += "-" + std::to_string(source.Unadvise(listeners[static_cast<std::size_t>(i)].get()));
}

// Runs one scripted history of advising, removing and firing, with listeners
// that add and remove others while they are told, and writes down every call
// and every answered index.
template <class TSource>
std::string runLongListHistory()
{
    TSource source;
    std::string log;
    constexpr int count = 400;
    std::vector<std::unique_ptr<CListener>> listeners;
    std::vector<bool> advised(count, false);
    for (int i = 0; i < count; ++i) {
        listeners.push_back(std::make_unique<CListener>(log, ("[" + std::to_string(i) + "]").c_str()));
    }
    auto advise = [&](int i, int priority) { adviseOnce(source, listeners, advised, log, i, priority); };
    auto unadvise = [&](int i) { unadviseNow(source, listeners, advised, log, i); };
    std::uint32_t random = 12345;
    auto next = [&](int below) {
        random = random * 1103515245U + 12345U;
        return static_cast<int>((random >> 8) % static_cast<std::uint32_t>(below));
    };
    for (int round = 0; round < 6; ++round) {
        // Grow long, with a few listeners of other priorities.
        for (int i = 0; i < 300; ++i) {
            const int pick = next(count);
            advise(pick, next(10) == 0 ? next(3) - 1 : 0);
        }
        // Some listeners change the list while they are told.
        for (int i = 0; i < 20; ++i) {
            const int who = next(count);
            const int other = next(count);
            const int action = next(3);
            listeners[static_cast<std::size_t>(who)]->onCall = [&, who, other, action] {
                if (action == 0) {
                    unadvise(other);
                } else if (action == 1) {
                    advise(other, next(3) - 1);
                } else {
                    unadvise(who);
                }
                // Last: this drops the closure that runs.
                listeners[static_cast<std::size_t>(who)]->onCall = nullptr;
            };
        }
        source.FireChange(round);
        // Shrink, sometimes below the long-list size.
        const int removals = round % 2 == 0 ? 250 : 400;
        for (int i = 0; i < removals; ++i) {
            unadvise(next(count));
        }
        log += "#" + std::to_string(source.GetListenerCount());
        source.FireChange(round);
        for (auto& listener : listeners) {
            listener->onCall = nullptr;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (advised[static_cast<std::size_t>(i)]) {
            unadvise(i);
        }
    }
    return log;
}

TEST(NotifySourceLongList, ALongListBehavesExactlyAsAShortOne)
{
    const std::string expected = runLongListHistory<CReferenceSource>();
    const std::string actual = runLongListHistory<CTestSource>();
    ASSERT_GT(expected.size(), 10000U);
    EXPECT_EQ(actual, expected);
}

// A few listeners, most of the time one or none, which while they are told
// add and remove each other and themselves, leave and come back, and fire
// nested passes: every call and every answered index, as runLongListHistory.
template <class TSource>
std::string runShortListHistory(std::uint32_t seed)
{
    TSource source;
    std::string log;
    constexpr int count = 4;
    std::vector<std::unique_ptr<CListener>> listeners;
    std::vector<bool> advised(count, false);
    for (int i = 0; i < count; ++i) {
        listeners.push_back(std::make_unique<CListener>(log, std::string(1, static_cast<char>('a' + i)).c_str()));
    }
    auto advise = [&](int i, int priority) { adviseOnce(source, listeners, advised, log, i, priority); };
    auto unadvise = [&](int i) { unadviseNow(source, listeners, advised, log, i); };
    std::uint32_t random = seed;
    auto next = [&](int below) {
        random = random * 1103515245U + 12345U;
        return static_cast<int>((random >> 8) % static_cast<std::uint32_t>(below));
    };
    int depth = 0;
    std::vector<bool> armed(count, false);
    for (int step = 0; step < 40; ++step) {
        const int who = next(count);
        const int other = next(count);
        const int action = next(6);
        const int priority = next(3) - 1;
        if (next(3) == 0) {
            advise(next(count), next(3) - 1);
        } else if (next(4) == 0) {
            unadvise(next(count));
        }
        // Runs once; stays set, as dropping a closure while it runs would
        // free its captures.
        armed[static_cast<std::size_t>(who)] = true;
        listeners[static_cast<std::size_t>(who)]->onCall = [&, who, other, action, priority] {
            if (!armed[static_cast<std::size_t>(who)]) {
                return;
            }
            armed[static_cast<std::size_t>(who)] = false;
            switch (action) {
            case 0:
                unadvise(other);
                break;
            case 1:
                advise(other, priority);
                break;
            case 2:
                unadvise(who);
                break;
            case 3: // leaves and comes back, now last among its equals
                unadvise(who);
                advise(who, priority);
                break;
            case 4:
                advise(other, priority);
                unadvise(who);
                break;
            default:
                if (depth < 2) {
                    ++depth;
                    advise(other, priority);
                    source.FireChange(depth);
                    --depth;
                }
                break;
            }
        };
        log += "|";
        source.FireChange(0);
        log += "#" + std::to_string(source.GetListenerCount());
        std::fill(armed.begin(), armed.end(), false);
    }
    for (int i = 0; i < count; ++i) {
        if (advised[static_cast<std::size_t>(i)]) {
            unadvise(i);
        }
    }
    return log;
}

// A source keeps a single listener without a list; changes made while that
// one is told (in nested passes too) must follow the rules of the full list.
TEST(NotifySourceShortList, ChangesWhileTheOnlyListenerIsToldFollowTheListRules)
{
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        const std::string expected = runShortListHistory<CReferenceSource>(seed);
        ASSERT_EQ(runShortListHistory<CTestSource>(seed), expected) << "seed " << seed;
    }
}

TEST_F(NotifySourceTest, AnExceptionOfTheOnlyListenerLeavesTheListWhole)
{
    struct CCase {
        const char* name;
        bool nested;   // the throw comes from a nested pass
        bool addFirst; // a second listener comes before the throw
    };
    const CCase cases[] = {
        {"alone", false, false},
        {"after adding", false, true},
        {"nested", true, false},
        {"nested after adding", true, true},
    };
    for (const CCase& test : cases) {
        CTestSource tested;
        std::string heard;
        CListener first(heard, "A");
        CListener second(heard, "B");
        tested.Advise(&first, 0);
        int calls = 0;
        first.onCall = [&] {
            ++calls;
            if (test.nested && calls == 1) {
                tested.FireChange(2);
                return;
            }
            if (test.addFirst) {
                tested.Advise(&second, 0);
            }
            KV_INTERNAL_ERROR();
        };
        EXPECT_THROW(tested.FireChange(1), KV::CInternalException) << test.name;
        first.onCall = nullptr;
        EXPECT_EQ(tested.GetListenerCount(), test.addFirst ? 2 : 1) << test.name;
        heard.clear();
        tested.FireChange(1);
        EXPECT_EQ(heard, test.addFirst ? "AB" : "A") << test.name;
        // No aborted pass bends later changes: adding one before the first
        // and removing it tell the right index.
        CListener third(heard, "C");
        EXPECT_EQ(tested.Advise(&third, 5), 0) << test.name;
        EXPECT_EQ(tested.Unadvise(&first), 1) << test.name;
        heard.clear();
        tested.FireChange(1);
        EXPECT_EQ(heard, test.addFirst ? "CB" : "C") << test.name;
        EXPECT_TRUE(tested.AskChange()) << test.name;
    }
}

} // namespace
