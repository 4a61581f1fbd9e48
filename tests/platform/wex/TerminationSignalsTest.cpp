// SIGTERM and SIGHUP while the application runs: the event loop serves the
// first; a program blocked in a call never gets to it, and is ended as the
// signal ends it by default a few seconds later, or at once by a second
// signal.
#include "kv/Termination.h"
#include "wex/App.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace terminationsignalstest {

// An application whose start-up blocks in a read that never returns (a pipe
// whose writer stays open), restarted after each handled signal. A helper
// thread asks the process to end twice, and gives up after a while with exit
// code 0, which the test refuses.
class CBlockedApp : public WEX::CWinApp {
public:
    explicit CBlockedApp(int signalCount = 2, int signalNumber = SIGTERM)
        : signalCount(signalCount), signalNumber(signalNumber)
    {
    }

    bool InitInstance() override
    {
        int ends[2] = {-1, -1};
        if (::pipe(ends) != 0) {
            std::_Exit(3);
        }
        std::thread([count = signalCount, number = signalNumber] {
            sigset_t all;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, nullptr);
            for (int i = 0; i < count; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ::kill(::getpid(), number);
            }
            // Well before this, the signals have ended the process: one at
            // the end of its grace, a second at once, long before the grace
            // is over.
            std::this_thread::sleep_for(std::chrono::seconds(count > 1 ? 3 : 12));
            std::_Exit(0);
        }).detach();
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(ends[0], &byte, 1);
        std::_Exit(4);
    }

private:
    int signalCount;
    int signalNumber;
};

TEST(TerminationSignals, ASecondSigtermEndsAProgramBlockedInACall)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CBlockedApp app;
            WEX::WexMain(u"Software\\Orvane\\TerminationTest", u"");
            std::_Exit(5);
        },
        testing::KilledBySignal(SIGTERM), "");
}

TEST(TerminationSignals, OneSignalEndsAProgramBlockedInACallWithinSeconds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int number : {SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                CBlockedApp app(1, number);
                WEX::WexMain(u"Software\\Orvane\\TerminationTest", u"");
                std::_Exit(5);
            },
            testing::KilledBySignal(number), "");
    }
}

// The first signal runs the termination hooks at once, which can end the
// call the program is blocked in (here a hook writes to the pipe the program
// reads, as the database layer's cancels a server's statement): the program
// then goes on and ends on its own.
int hookPipe = -1;

void wakeTheBlockedRead()
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(hookPipe, &byte, 1);
}

class CHookedApp : public WEX::CWinApp {
public:
    bool InitInstance() override
    {
        int ends[2] = {-1, -1};
        if (::pipe(ends) != 0) {
            std::_Exit(3);
        }
        hookPipe = ends[1];
        KV::AddTerminationHook(&wakeTheBlockedRead);
        std::thread([] {
            sigset_t all;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::kill(::getpid(), SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(12));
            std::_Exit(0);
        }).detach();
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(ends[0], &byte, 1);
        std::_Exit(6);
    }
};

TEST(TerminationSignals, TheFirstSignalRunsTheTerminationHooks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CHookedApp app;
            WEX::WexMain(u"Software\\Orvane\\TerminationTest", u"");
            std::_Exit(5);
        },
        testing::ExitedWithCode(6), "");
}

} // namespace terminationsignalstest
