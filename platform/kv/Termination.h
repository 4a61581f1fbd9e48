#pragma once
// Work that must happen when the process is asked to end by a signal
// (SIGTERM, SIGHUP) even while its one thread is blocked in a call the event
// loop cannot interrupt: a statement a database server works on, which would
// otherwise run on after the process is gone. The window library's signal
// handler runs the hooks at the first such signal. A hook runs inside the
// signal handler and may do only what is async-signal-safe there (write a
// byte to a pipe that a thread of its own waits on).

namespace KV {

using TTerminationHook = void (*)();

// Adds the hook (a hook added before stays once); false when the eight
// places are taken.
bool AddTerminationHook(TTerminationHook hook);
// Runs every hook added; async-signal-safe.
void RunTerminationHooks();

} // namespace KV
