// The limit of open files of the process and of its children (ProcessLimits.h).
#include "ProcessLimits.h"

#include <atomic>
#include <mutex>

#include <pthread.h>
#include <sys/resource.h>

namespace KV {

namespace {

// Read in the child after a fork: lock-free.
std::atomic<bool> startingLimitKept{false};
std::atomic<rlim_t> startingSoftLimit{0};
static_assert(std::atomic<rlim_t>::is_always_lock_free);

} // namespace

void RaiseOpenFileLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return;
    }
    startingSoftLimit = limit.rlim_cur;
    startingLimitKept = true;
    static std::once_flag installed;
    std::call_once(installed, [] { ::pthread_atfork(nullptr, nullptr, &RestoreStartingOpenFileLimit); });
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void RestoreStartingOpenFileLimit()
{
    if (!startingLimitKept.load()) {
        return;
    }
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != startingSoftLimit.load()) {
        limit.rlim_cur = startingSoftLimit.load();
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace KV
