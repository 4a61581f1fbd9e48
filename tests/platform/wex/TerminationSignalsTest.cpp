// SIGTERM and SIGHUP while the application runs: the event loop serves the
// first; a program blocked in a call never gets to it, and a second signal
// before it was served ends the process at once, as the signal does.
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
    bool InitInstance() override
    {
        int ends[2] = {-1, -1};
        if (::pipe(ends) != 0) {
            std::_Exit(3);
        }
        std::thread([] {
            sigset_t all;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, nullptr);
            for (int i = 0; i < 2; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ::kill(::getpid(), SIGTERM);
            }
            std::this_thread::sleep_for(std::chrono::seconds(10));
            std::_Exit(0);
        }).detach();
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(ends[0], &byte, 1);
        std::_Exit(4);
    }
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

} // namespace terminationsignalstest
