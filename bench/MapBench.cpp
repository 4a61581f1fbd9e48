// Hashed containers beside the standard library's and Qt's: insert, find
// (hit and miss) and delete of n keys, for integer keys that are random,
// sequential or multiples of 31 (which all share primary slot 0 of a new
// index) and for string keys sharing a long prefix. Items per second are
// keys per second, so a flat cost per key shows as the same rate at every n.
#include "kv/Map.h"

#include <benchmark/benchmark.h>

#include <QHash>
#include <QString>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

enum TKeyShape { KS_Random, KS_Sequential, KS_Multiple31 };

std::vector<int> makeIntKeys(int n, int shape)
{
    std::vector<int> keys(static_cast<std::size_t>(n));
    std::mt19937 random(12345);
    for (int i = 0; i < n; ++i) {
        switch (shape) {
        case KS_Random:
            keys[static_cast<std::size_t>(i)] = static_cast<int>(random());
            break;
        case KS_Sequential:
            keys[static_cast<std::size_t>(i)] = i;
            break;
        default:
            keys[static_cast<std::size_t>(i)] = i * 31;
            break;
        }
    }
    return keys;
}

// Keys that no container of the same shape holds.
std::vector<int> makeMissingIntKeys(int n, int shape)
{
    std::vector<int> keys = makeIntKeys(n, shape);
    for (int& key : keys) {
        key = shape == KS_Random ? key ^ 0x40000001 : key + (shape == KS_Multiple31 ? 31 * n + 1 : n);
    }
    return keys;
}

// Field-like names: a long shared prefix and a number.
std::vector<std::u16string> makeStringKeys(int n, int offset)
{
    std::vector<std::u16string> keys;
    keys.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::string number = std::to_string(i + offset);
        std::u16string key = u"Form/Page/Section/Table/Row/Cell/Field_";
        key.append(number.begin(), number.end());
        keys.push_back(key);
    }
    return keys;
}

// One adapter per container, so that every benchmark runs the same loop.
struct CKvIntMap {
    KV::CMap<int, int> map;
    void Insert(int key) { map.Add(key, key); }
    bool Find(int key) const { return map.Has(key); }
    void Erase(int key) { map.Delete(key); }
};
struct CStdIntMap {
    std::unordered_map<int, int> map;
    void Insert(int key) { map.emplace(key, key); }
    bool Find(int key) const { return map.find(key) != map.end(); }
    void Erase(int key) { map.erase(key); }
};
struct CQtIntMap {
    QHash<int, int> map;
    void Insert(int key) { map.insert(key, key); }
    bool Find(int key) const { return map.contains(key); }
    void Erase(int key) { map.remove(key); }
};

struct CKvStringMap {
    using Key = KV::CUnicodeString;
    static Key Make(const std::u16string& text) { return Key(text.c_str(), static_cast<int>(text.size())); }
    KV::CMap<Key, int> map;
    void Insert(const Key& key) { map.Add(key, 1); }
    bool Find(const Key& key) const { return map.Has(key); }
    void Erase(const Key& key) { map.Delete(key); }
};
struct CStdStringMap {
    using Key = std::u16string;
    static Key Make(const std::u16string& text) { return text; }
    std::unordered_map<Key, int> map;
    void Insert(const Key& key) { map.emplace(key, 1); }
    bool Find(const Key& key) const { return map.find(key) != map.end(); }
    void Erase(const Key& key) { map.erase(key); }
};
struct CQtStringMap {
    using Key = QString;
    static Key Make(const std::u16string& text) { return QString::fromStdU16String(text); }
    QHash<Key, int> map;
    void Insert(const Key& key) { map.insert(key, 1); }
    bool Find(const Key& key) const { return map.contains(key); }
    void Erase(const Key& key) { map.remove(key); }
};

template <class TMap>
void IntInsert(benchmark::State& state)
{
    const std::vector<int> keys = makeIntKeys(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        TMap map;
        for (int key : keys) {
            map.Insert(key);
        }
        benchmark::DoNotOptimize(map.Find(keys.front()));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class TMap>
void IntFind(benchmark::State& state, bool hit)
{
    const int n = static_cast<int>(state.range(0));
    const int shape = static_cast<int>(state.range(1));
    const std::vector<int> keys = makeIntKeys(n, shape);
    const std::vector<int> probes = hit ? keys : makeMissingIntKeys(n, shape);
    TMap map;
    for (int key : keys) {
        map.Insert(key);
    }
    for (auto _ : state) {
        int found = 0;
        for (int key : probes) {
            found += map.Find(key) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <class TMap>
void IntFindHit(benchmark::State& state)
{
    IntFind<TMap>(state, true);
}

template <class TMap>
void IntFindMiss(benchmark::State& state)
{
    IntFind<TMap>(state, false);
}

// Fills the container outside the timing, then deletes every key.
template <class TMap>
void IntDelete(benchmark::State& state)
{
    const std::vector<int> keys = makeIntKeys(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        auto map = std::make_unique<TMap>();
        for (int key : keys) {
            map->Insert(key);
        }
        state.ResumeTiming();
        for (int key : keys) {
            map->Erase(key);
        }
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class TMap>
std::vector<typename TMap::Key> stringKeys(int n, int offset)
{
    std::vector<typename TMap::Key> keys;
    for (const std::u16string& text : makeStringKeys(n, offset)) {
        keys.push_back(TMap::Make(text));
    }
    return keys;
}

template <class TMap>
void StringInsert(benchmark::State& state)
{
    const auto keys = stringKeys<TMap>(static_cast<int>(state.range(0)), 0);
    for (auto _ : state) {
        TMap map;
        for (const auto& key : keys) {
            map.Insert(key);
        }
        benchmark::DoNotOptimize(map.Find(keys.front()));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class TMap>
void StringFind(benchmark::State& state, bool hit)
{
    const int n = static_cast<int>(state.range(0));
    const auto keys = stringKeys<TMap>(n, 0);
    const auto probes = hit ? keys : stringKeys<TMap>(n, n);
    TMap map;
    for (const auto& key : keys) {
        map.Insert(key);
    }
    for (auto _ : state) {
        int found = 0;
        for (const auto& key : probes) {
            found += map.Find(key) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <class TMap>
void StringFindHit(benchmark::State& state)
{
    StringFind<TMap>(state, true);
}

template <class TMap>
void StringFindMiss(benchmark::State& state)
{
    StringFind<TMap>(state, false);
}

template <class TMap>
void StringDelete(benchmark::State& state)
{
    const auto keys = stringKeys<TMap>(static_cast<int>(state.range(0)), 0);
    for (auto _ : state) {
        state.PauseTiming();
        auto map = std::make_unique<TMap>();
        for (const auto& key : keys) {
            map->Insert(key);
        }
        state.ResumeTiming();
        for (const auto& key : keys) {
            map->Erase(key);
        }
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// n from 10^3 to 10^6 for every key shape.
void IntArguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"n", "shape"});
    for (int shape : {KS_Random, KS_Sequential, KS_Multiple31}) {
        for (int n : {1000, 10000, 100000, 1000000}) {
            benchmark->Args({n, shape});
        }
    }
    benchmark->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

void StringArguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("n");
    for (int n : {1000, 10000, 100000, 1000000}) {
        benchmark->Arg(n);
    }
    benchmark->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

#define VELMORA_MAP_BENCHMARKS(operation, arguments)                                                                \
    BENCHMARK_TEMPLATE(operation, CKv##arguments##Map)->Apply(arguments##Arguments);                                \
    BENCHMARK_TEMPLATE(operation, CStd##arguments##Map)->Apply(arguments##Arguments);                               \
    BENCHMARK_TEMPLATE(operation, CQt##arguments##Map)->Apply(arguments##Arguments)

VELMORA_MAP_BENCHMARKS(IntInsert, Int);
VELMORA_MAP_BENCHMARKS(IntFindHit, Int);
VELMORA_MAP_BENCHMARKS(IntFindMiss, Int);
VELMORA_MAP_BENCHMARKS(IntDelete, Int);
VELMORA_MAP_BENCHMARKS(StringInsert, String);
VELMORA_MAP_BENCHMARKS(StringFindHit, String);
VELMORA_MAP_BENCHMARKS(StringFindMiss, String);
VELMORA_MAP_BENCHMARKS(StringDelete, String);

} // namespace
