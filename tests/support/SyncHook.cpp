// The fsync of the test programs that link this file (see SyncHook.h).
#include "SyncHook.h"

#include <QFileInfo>

#include <atomic>
#include <mutex>
#include <utility>

#include <sys/syscall.h>
#include <unistd.h>

namespace synchook {

namespace {

// Guards beforeFsync only; calls is atomic and is counted without it.
std::mutex hookLock;
std::function<void(const QString&)> beforeFsync;
std::atomic<int> calls{0};

} // namespace

void SetBeforeFsync(std::function<void(const QString& path)> hook)
{
    const std::lock_guard guard(hookLock);
    beforeFsync = std::move(hook);
}

int FsyncCalls()
{
    return calls.load();
}

} // namespace synchook

extern "C" int fsync(int descriptor)
{
    // Counted before the flush, so a failed fsync counts too.
    ++synchook::calls;
    std::function<void(const QString&)> hook;
    {
        const std::lock_guard guard(synchook::hookLock);
        // Copied so that the hook runs with the lock released and can itself call SetBeforeFsync
        // without deadlock.
        hook = synchook::beforeFsync;
    }
    if (hook) {
        hook(QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(descriptor)).symLinkTarget());
    }
    // The system call is made directly, as calling fsync here would enter this function again.
    return static_cast<int>(::syscall(SYS_fsync, descriptor));
}
