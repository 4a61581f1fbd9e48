// Archives over memory files beside plain copies of the same bytes: storing
// and loading small values, 32-bit integers, strings and one raw block. Bytes
// per second count the archive's bytes. Two counterparts: Memcpy moves as many
// bytes in one call (the bound of any byte stream); the Plain loops move the
// same values one by one into and out of a byte vector with memcpy, in the
// archive's encoding, with no archive (the bound of a value-by-value stream).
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

// The memory file is emptied and used again, keeping its room, so that the
// figures show the archive rather than the system's cost of fresh pages.
void ArchiveStore(benchmark::State& state, void (*store)(KV::CArchive&))
{
    const auto bytes = static_cast<std::int64_t>(storedBytes(store).size());
    KV::CMemoryFile file;
    for (auto _ : state) {
        file.SetLength(0);
        file.Seek(0, KV::CFile::SO_Begin);
        KV::CArchive archive(file, KV::CArchive::D_Store);
        store(archive);
        archive.Close();
        benchmark::DoNotOptimize(&file);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void ArchiveLoad(benchmark::State& state, void (*store)(KV::CArchive&), void (*load)(KV::CArchive&))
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

BENCHMARK_CAPTURE(ArchiveStore, SmallValues, storeSmallValues);
BENCHMARK_CAPTURE(ArchiveLoad, SmallValues, storeSmallValues, loadSmallValues);
BENCHMARK_CAPTURE(ArchiveStore, Int32, storeInts);
BENCHMARK_CAPTURE(ArchiveLoad, Int32, storeInts, loadInts);
BENCHMARK_CAPTURE(ArchiveStore, Strings, storeStrings);
BENCHMARK_CAPTURE(ArchiveLoad, Strings, storeStrings, loadStrings);
BENCHMARK_CAPTURE(ArchiveStore, RawBlock, storeRawBlock);
BENCHMARK_CAPTURE(ArchiveLoad, RawBlock, storeRawBlock, loadRawBlock);

// The values one by one, with no archive: the same bytes written into and read
// out of a byte vector of the right size.
std::uint32_t zigzag(int value)
{
    return (static_cast<std::uint32_t>(value) << 1) ^ static_cast<std::uint32_t>(value >> 31);
}

void PlainStoreSmallValues(benchmark::State& state)
{
    std::vector<unsigned char> bytes(5 * ValueCount);
    std::size_t used = 0;
    for (auto _ : state) {
        used = 0;
        for (int i = 0; i < ValueCount; ++i) {
            std::uint32_t encoded = zigzag(smallValue(i));
            while (encoded >= 0x80) {
                bytes[used++] = static_cast<unsigned char>(encoded | 0x80);
                encoded >>= 7;
            }
            bytes[used++] = static_cast<unsigned char>(encoded);
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(used));
}
BENCHMARK(PlainStoreSmallValues);

void PlainLoadSmallValues(benchmark::State& state)
{
    const std::string bytes = storedBytes(storeSmallValues);
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (auto _ : state) {
        std::size_t next = 0;
        int sum = 0;
        for (int i = 0; i < ValueCount; ++i) {
            std::uint32_t encoded = 0;
            int shift = 0;
            unsigned char byte = 0;
            do {
                byte = in[next++];
                encoded |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
                shift += 7;
            } while ((byte & 0x80) != 0);
            sum += static_cast<int>((encoded >> 1) ^ (0U - (encoded & 1U)));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(PlainLoadSmallValues);

void PlainStoreInt32(benchmark::State& state)
{
    std::vector<unsigned char> bytes(4 * ValueCount);
    for (auto _ : state) {
        for (int i = 0; i < ValueCount; ++i) {
            const std::int32_t value = i;
            std::memcpy(bytes.data() + 4 * i, &value, 4);
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * 4 * ValueCount);
}
BENCHMARK(PlainStoreInt32);

void PlainLoadInt32(benchmark::State& state)
{
    const std::string bytes = storedBytes(storeInts);
    for (auto _ : state) {
        std::int32_t sum = 0;
        for (int i = 0; i < ValueCount; ++i) {
            std::int32_t value = 0;
            std::memcpy(&value, bytes.data() + 4 * i, 4);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * 4 * ValueCount);
}
BENCHMARK(PlainLoadInt32);

// A length byte and the units, as the archive writes a short string; loading
// makes a std::u16string of each, as the archive makes a CUnicodeString.
void PlainStoreStrings(benchmark::State& state)
{
    const std::u16string text(sampleText().Ptr(), static_cast<std::size_t>(sampleText().Length()));
    const std::size_t each = 1 + 2 * text.size();
    std::vector<unsigned char> bytes(each * StringCount);
    for (auto _ : state) {
        for (int i = 0; i < StringCount; ++i) {
            unsigned char* out = bytes.data() + each * static_cast<std::size_t>(i);
            out[0] = static_cast<unsigned char>(zigzag(static_cast<int>(text.size())));
            std::memcpy(out + 1, text.data(), 2 * text.size());
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(PlainStoreStrings);

void PlainLoadStrings(benchmark::State& state)
{
    const std::string bytes = storedBytes(storeStrings);
    for (auto _ : state) {
        std::size_t next = 0;
        std::size_t length = 0;
        for (int i = 0; i < StringCount; ++i) {
            const std::size_t units = static_cast<unsigned char>(bytes[next]) >> 1;
            std::u16string text(units, u'\0');
            std::memcpy(text.data(), bytes.data() + next + 1, 2 * units);
            next += 1 + 2 * units;
            length += text.size();
        }
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(PlainLoadStrings);

// One memcpy of as many bytes as each archive above moves.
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
