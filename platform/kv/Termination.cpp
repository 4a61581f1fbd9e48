// The hooks of a termination signal (Termination.h).
#include "Termination.h"

#include <atomic>
#include <iterator>

namespace KV {

namespace {

// Lock-free, so that the signal handler may read them.
std::atomic<TTerminationHook> hooks[8];
static_assert(std::atomic<TTerminationHook>::is_always_lock_free);

} // namespace

bool AddTerminationHook(TTerminationHook hook)
{
    for (std::atomic<TTerminationHook>& place : hooks) {
        TTerminationHook expected = nullptr;
        if (place.compare_exchange_strong(expected, hook) || expected == hook) {
            return true;
        }
    }
    return false;
}

void RunTerminationHooks()
{
    for (const std::atomic<TTerminationHook>& place : hooks) {
        if (const TTerminationHook hook = place.load()) {
            hook();
        }
    }
}

} // namespace KV
