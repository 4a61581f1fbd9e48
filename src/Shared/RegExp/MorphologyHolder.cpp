// The per-thread record of the morphology engine.
//
// The record lives in thread-local storage; its destructor runs when the
// thread ends and releases what the thread left, so no list of records and
// no process-wide lock are needed to reclaim the engines of ended threads.
#include "MorphologyHolder.h"

#include "kv/Memory.h"

namespace {

struct CThreadRecord {
    int lockCount = 0;
    KV::CPtr<Morphology::IEngine> engine;
    KV::CPtr<Morphology::IWordMachineFactory> factory;

    CThreadRecord() = default;
    CThreadRecord(const CThreadRecord&) = delete;
    CThreadRecord& operator=(const CThreadRecord&) = delete;
    ~CThreadRecord() { release(); }

    // The factory first: it may hold parts of the engine.
    void release()
    {
        KV::CMemoryManagerSwitcher defaultManager(nullptr);
        factory.Release();
        engine.Release();
    }
};

CThreadRecord& threadRecord()
{
    thread_local CThreadRecord record;
    return record;
}

} // namespace

namespace MorphologyHolder {

void Lock()
{
    KV::CMemoryManagerSwitcher defaultManager(nullptr);
    CThreadRecord& record = threadRecord();
    KV_ASSERT(record.lockCount >= 0);
    KV_ASSERT(record.lockCount > 0 || record.engine.IsNull());
    ++record.lockCount;
}

void Unlock()
{
    KV::CMemoryManagerSwitcher defaultManager(nullptr);
    CThreadRecord& record = threadRecord();
    KV_ASSERT(record.lockCount > 0);
    if (--record.lockCount == 0) {
        record.release();
    }
}

KV::CPtr<Morphology::IEngine> Engine()
{
    KV::CMemoryManagerSwitcher defaultManager(nullptr);
    CThreadRecord& record = threadRecord();
    KV_ASSERT(record.lockCount > 0);
    if (record.engine.IsNull()) {
        // CreateObject refuses an unknown name and an object of another kind.
        record.engine = KV::CreateObject<Morphology::IEngine>(u"Morphology.Engine");
    }
    return record.engine;
}

KV::CPtr<Morphology::IWordMachineFactory> Factory()
{
    KV::CMemoryManagerSwitcher defaultManager(nullptr);
    CThreadRecord& record = threadRecord();
    KV_ASSERT(record.lockCount > 0);
    if (record.factory.IsNull()) {
        KV::CPtr<Morphology::IWordMachineFactory> factory = Engine()->GetFactory();
        KV_ASSERT(!factory.IsNull());
        record.factory = factory;
    }
    return record.factory;
}

} // namespace MorphologyHolder

CMorphologyHolder::~CMorphologyHolder()
{
    try {
        MorphologyHolder::Unlock();
    } catch (const KV::CException&) {
        // A holder destroyed in another thread than its own finds no lock
        // there; a destructor cannot report it, and the lock it held ends
        // with its thread.
    }
}
