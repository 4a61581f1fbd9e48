// Archives over memory files beside memcpy of the same bytes: storing and
// loading small values, 32-bit integers, strings and one raw block. Bytes per
// second count the archive's bytes, so the ratio to Memcpy at the same size
// is the archive's cost over a plain copy.
#include "kv/Archive.h"
#include "kv/File.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int ValueCount = 100000;
constexpr int StringCount = 10000;
constexpr int RawBlockSize = 1 << 20;

// Values of one and two bytes, as counts and coordinates mostly are.
int smallValue(int i)
{
    return (i * 37) % 2000 - 1000;
}

const KV::CUnicodeString& sampleText()
{
    static const KV::CUnicodeString text(u"Customer number");
    return text;
}

// The bytes that store writes.
std::string storedBytes(const std::function<void(KV::CArchive&)>& store)
{
    KV::CMemoryFile file;
    {
        KV::CArchive archive(file, KV::CArchive::D_Store);
        store(archive);
    }
    return std::string(file.Data());
}

void storeSmallValues(KV::CArchive& archive)
{
    for (int i = 0; i < ValueCount; ++i) {
        archive.WriteSmallValue(smallValue(i));
    }
}

void storeInts(KV::CArchive& archive)
{
    for (int i = 0; i < ValueCount; ++i) {
        archive << static_cast<std::int32_t>(i);
    }
}

void storeStrings(KV::CArchive& archive)
{
    for (int i = 0; i < StringCount; ++i) {
        archive << sampleText();
    }
}

void storeRawBlock(KV::CArchive& archive)
{
    static const std::vector<char> block(RawBlockSize, 'x');
    archive.Write(block.data(), RawBlockSize);
}

void loadSmallValues(KV::CArchive& archive)
{
    int sum = 0;
    for (int i = 0; i < ValueCount; ++i) {
        sum += archive.ReadSmallValue();
    }
    benchmark::DoNotOptimize(sum);
}

void loadInts(KV::CArchive& archive)
{
    std::int32_t sum = 0;
    for (int i = 0; i < ValueCount; ++i) {
        std::int32_t value = 0;
        archive >> value;
        sum += value;
    }
    benchmark::DoNotOptimize(sum);
}

void loadStrings(KV::CArchive& archive)
{
    int length = 0;
    for (int i = 0; i < StringCount; ++i) {
        length += archive.ReadUnicodeString().Length();
    }
    benchmark::DoNotOptimize(length);
}

void loadRawBlock(KV::CArchive& archive)
{
    static std::vector<char> block(RawBlockSize);
    archive.Read(block.data(), RawBlockSize);
    benchmark::DoNotOptimize(block.data());
}

void storeLoop(benchmark::State& state, void (*store)(KV::CArchive&))
{
    const auto bytes = static_cast<std::int64_t>(storedBytes(store).size());
    for (auto _ : state) {
        KV::CMemoryFile file;
        KV::CArchive archive(file, KV::CArchive::D_Store);
        store(archive);
        benchmark::DoNotOptimize(&file);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void loadLoop(benchmark::State& state, void (*store)(KV::CArchive&), void (*load)(KV::CArchive&))
{
    const std::string bytes = storedBytes(store);
    KV::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    for (auto _ : state) {
        file.Seek(0, KV::CFile::SO_Begin);
        KV::CArchive archive(file, KV::CArchive::D_Load);
        load(archive);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void ArchiveStoreSmallValues(benchmark::State& state)
{
    storeLoop(state, storeSmallValues);
}
void ArchiveLoadSmallValues(benchmark::State& state)
{
    loadLoop(state, storeSmallValues, loadSmallValues);
}
void ArchiveStoreInt32(benchmark::State& state)
{
    storeLoop(state, storeInts);
}
void ArchiveLoadInt32(benchmark::State& state)
{
    loadLoop(state, storeInts, loadInts);
}
void ArchiveStoreStrings(benchmark::State& state)
{
    storeLoop(state, storeStrings);
}
void ArchiveLoadStrings(benchmark::State& state)
{
    loadLoop(state, storeStrings, loadStrings);
}
void ArchiveStoreRawBlock(benchmark::State& state)
{
    storeLoop(state, storeRawBlock);
}
void ArchiveLoadRawBlock(benchmark::State& state)
{
    loadLoop(state, storeRawBlock, loadRawBlock);
}
BENCHMARK(ArchiveStoreSmallValues);
BENCHMARK(ArchiveLoadSmallValues);
BENCHMARK(ArchiveStoreInt32);
BENCHMARK(ArchiveLoadInt32);
BENCHMARK(ArchiveStoreStrings);
BENCHMARK(ArchiveLoadStrings);
BENCHMARK(ArchiveStoreRawBlock);
BENCHMARK(ArchiveLoadRawBlock);

// The counterpart: one memcpy of as many bytes as each archive above moves.
void Memcpy(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    std::vector<char> from(size, 'x');
    std::vector<char> to(size);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Memcpy)->Arg(194000)->Arg(400000)->Arg(310000)->Arg(RawBlockSize);

} // namespace

BENCHMARK_MAIN();
