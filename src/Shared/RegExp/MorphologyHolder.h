#pragma once
// Per-thread access to the morphology engine.
//
// Each thread that asks gets an engine of its own ("Morphology.Engine",
// created through the object factory) and the engine's word-machine factory.
// Both live while the thread holds at least one lock: they are created on
// first demand after a lock and released when the last lock of the thread
// goes, or when the thread ends. Engines are never shared between threads.
//
// Every operation runs with the default memory manager, whatever manager is
// current. Misuse is an internal error: unlocking without a lock, asking for
// the engine or the factory without a lock.
#include "kv/Object.h"
#include "morph/Morphology.h"

namespace MorphologyHolder {

void Lock();
void Unlock();
// The thread's engine, made on first demand; never null.
KV::CPtr<Morphology::IEngine> Engine();
// The engine's word-machine factory, asked for on first demand; never null.
KV::CPtr<Morphology::IWordMachineFactory> Factory();

} // namespace MorphologyHolder

// Holds one lock of the morphology engine of the thread that constructs it,
// for its lifetime; it must be destroyed in the same thread.
class CMorphologyHolder {
public:
    CMorphologyHolder() { MorphologyHolder::Lock(); }
    CMorphologyHolder(const CMorphologyHolder&) { MorphologyHolder::Lock(); }
    CMorphologyHolder& operator=(const CMorphologyHolder&) { return *this; }
    ~CMorphologyHolder();
};
