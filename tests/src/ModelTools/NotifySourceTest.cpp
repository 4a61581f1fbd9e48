// Listener lists: priority order, changes during a pass, votes.
#include "ModelTools/NotifySource.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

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

struct CListener : ITestNotification {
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

} // namespace
