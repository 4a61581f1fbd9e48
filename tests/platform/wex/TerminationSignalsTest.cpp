// SIGTERM and SIGHUP while the application runs: the event loop serves the
// first; a program blocked in a call never gets to it, and is ended as the
// signal ends it by default a few seconds later, or at once by a second
// SIGTERM (a second SIGHUP changes nothing).
#include "kv/Termination.h"
#include "wex/App.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace terminationsignalstest {

// An application whose start-up blocks in a read that never returns (a pipe
// whose writer stays open), restarted after each handled signal. A helper
// thread sends the signals 300 ms apart, and a while after the last ends the
// process itself with the code given (0 by default, which the tests refuse).
class CBlockedApp : public WEX::CWinApp {
public:
    explicit CBlockedApp(std::vector<int> signalNumbers = {SIGTERM, SIGTERM}, int secondsAfter = 3, int codeAfter = 0)
        : signalNumbers(std::move(signalNumbers)), secondsAfter(secondsAfter), codeAfter(codeAfter)
    {
    }

    bool InitInstance() override
    {
        int ends[2] = {-1, -1};
        if (::pipe(ends) != 0) {
            std::_Exit(3);
        }
        std::thread([numbers = signalNumbers, seconds = secondsAfter, code = codeAfter] {
            sigset_t all;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, nullptr);
            for (const int number : numbers) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ::kill(::getpid(), number);
            }
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            std::_Exit(code);
        }).detach();
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(ends[0], &byte, 1);
        std::_Exit(4);
    }

private:
    std::vector<int> signalNumbers;
    int secondsAfter;
    int codeAfter;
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
    // Well before the helper gives up, the grace is over.
    for (const int number : {SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                CBlockedApp app({number}, 12);
                WEX::WexMain(u"Software\\Orvane\\TerminationTest", u"");
                std::_Exit(5);
            },
            testing::KilledBySignal(number), "");
    }
}

// A closing terminal often sends SIGHUP twice: the second asks nothing new
// (the program still runs three seconds later, within its grace) and the
// grace still ends the program; a SIGTERM or SIGINT after it ends the
// program at once.
TEST(TerminationSignals, ASecondSighupChangesNothingButASigtermOrSigintAfterItEndsAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CBlockedApp app({SIGHUP, SIGHUP}, 3, 7);
            WEX::WexMain(u"Software\\Orvane\\TerminationTest", u"");
            std::_Exit(5);
        },
        testing::ExitedWithCode(7), "");
    EXPECT_EXIT(
        {
            CBlockedApp app({SIGHUP, SIGHUP}, 12);
            WEX::WexMain(u"Software\\Orvane\\TerminationTest", u"");
            std::_Exit(5);
        },
        testing::KilledBySignal(SIGHUP), "");
    for (const int number : {SIGTERM, SIGINT}) {
        EXPECT_EXIT(
            {
                CBlockedApp app({SIGHUP, number});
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
