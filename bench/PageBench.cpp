// Pages with many blocks: creating n blocks on a page with an undo stack (as
// the wizard's large tables and big pastes do), and storing and loading a page
// of n blocks through its archive. Items per second are blocks per second, so
// a flat cost per block shows as the same rate at every n. The blocks are the
// stand-in kinds of the form tests. The counterpart beside the page is the
// plain standard-library cost of the same count: making n shared objects and
// copying n small records into a byte buffer and back.
#include "TestBlockKinds.h"

#include "Form/BlockList.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Archive.h"
#include "kv/File.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

KV::CPtr<CFormLayout> makePage()
{
    testkinds::RegisterTestBlockKinds();
    return CreateA4FormLayout(nullptr);
}

// n frames in a column of rows, each block created where the user would put it.
void fillPage(CFormLayout* page, int n)
{
    for (int i = 0; i < n; ++i) {
        const KV::CPoint position(20 * (i % 100), 30 * ((i / 100) % 100));
        page->CreateBlockAt(BT_Frame, &position, nullptr);
    }
}

std::string storePage(CFormLayout* page)
{
    KV::CMemoryFile file;
    {
        KV::CArchive archive(file, KV::CArchive::D_Store);
        page->Serialize(archive);
    }
    return std::string(file.Data());
}

void PageCreateBlocks(benchmark::State& state)
{
    RegisterUndoStackClass();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        KV::CPtr<CFormLayout> page = makePage();
        KV::CPtr<IUndoStack> stack = KV::CreateObject<IUndoStack>(u"UndoStack");
        page->SetUndoStack(stack.Ptr());
        state.ResumeTiming();
        fillPage(page.Ptr(), n);
        state.PauseTiming();
        page->SetUndoStack(nullptr);
        stack.Release();
        page.Release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(PageCreateBlocks)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The memory file is emptied and used again, keeping its room, so that the
// figures show the page's archive rather than the system's cost of fresh pages.
void PageStoreBlocks(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    KV::CPtr<CFormLayout> page = makePage();
    fillPage(page.Ptr(), n);
    KV::CMemoryFile file;
    for (auto _ : state) {
        file.SetLength(0);
        file.Seek(0, KV::CFile::SO_Begin);
        KV::CArchive archive(file, KV::CArchive::D_Store);
        page->Serialize(archive);
        archive.Close();
        benchmark::DoNotOptimize(file.GetLength());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(PageStoreBlocks)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void PageLoadBlocks(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::string bytes;
    {
        KV::CPtr<CFormLayout> page = makePage();
        fillPage(page.Ptr(), n);
        bytes = storePage(page.Ptr());
    }
    for (auto _ : state) {
        state.PauseTiming();
        KV::CPtr<CFormLayout> page = makePage();
        KV::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
        state.ResumeTiming();
        {
            KV::CArchive archive(file, KV::CArchive::D_Load);
            page->Serialize(archive);
        }
        state.PauseTiming();
        page.Release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(PageLoadBlocks)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The counterpart: n shared records made and kept in a vector.
struct CBox {
    int id = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
struct CRecord {
    CBox box;
    std::u16string name;
};

void StdCreateRecords(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::shared_ptr<CRecord>> records;
        for (int i = 0; i < n; ++i) {
            auto record = std::make_shared<CRecord>();
            record->box.id = i;
            record->box.left = 20 * (i % 100);
            records.push_back(std::move(record));
        }
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(StdCreateRecords)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The counterpart of storing and loading: the records' fields copied into a
// byte buffer and back.
void StdStoreLoadRecords(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<CRecord> records(static_cast<std::size_t>(n));
    for (auto _ : state) {
        std::string bytes;
        for (const CRecord& record : records) {
            bytes.append(reinterpret_cast<const char*>(&record.box), sizeof(CBox));
        }
        std::vector<CRecord> loaded(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            std::memcpy(&loaded[static_cast<std::size_t>(i)].box, bytes.data() + i * sizeof(CBox), sizeof(CBox));
        }
        benchmark::DoNotOptimize(loaded.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(StdStoreLoadRecords)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
