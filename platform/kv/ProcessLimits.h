#pragma once
// The process's limit of open files, and the limit the programs it starts
// get. The program raises its soft limit to the hard one (a long export or a
// form with many pictures holds many files at once), but the programs it
// starts (the mail program, xdg-open and the browser it opens, the
// system-information tool) must not inherit it: many programs still use
// select(), which fails on a descriptor past 1,024, and they pass the limit
// on to everything they start in turn. So every child the process makes
// with fork() after the raise (its own launches, and Qt's
// QProcess::startDetached, through which QDesktopServices runs xdg-open)
// starts with the soft limit the process had before it, set back in the
// child (pthread_atfork) before it runs another program. A child made
// otherwise (clone, vfork, posix_spawn) calls RestoreStartingOpenFileLimit
// itself.

namespace KV {

// Raises the soft limit of open files to the hard limit; children made from
// now on start with the soft limit the process has before this call (the one
// the program started with, as the program calls it once, at its start).
void RaiseOpenFileLimit();
// In a child between fork and exec: sets the soft limit of open files back
// to the one RaiseOpenFileLimit found; nothing before any raise.
// Async-signal-safe.
void RestoreStartingOpenFileLimit();

} // namespace KV
