#pragma once
// A hook on fsync for the tests of a program that links SyncHook.cpp: the
// moment a writer flushes a file is the last before it gives the file its
// name, where another user of a folder all may write could put a link in the
// file's place. The hook sees the path of the file each fsync flushes (its
// descriptor's link in /proc/self/fd) before the flush; the flush itself is
// the system's.
#include <QString>

#include <functional>

namespace synchook {

// Runs hook before every fsync until it is set again (empty: none).
void SetBeforeFsync(std::function<void(const QString& path)> hook);
// The number of fsync calls so far.
int FsyncCalls();

} // namespace synchook
