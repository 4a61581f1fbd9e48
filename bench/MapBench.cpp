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
// Keys (state, missing) makes the keys of a run (n = range(0), for integers
// of the shape range(1)), or n keys that none of them equals.
struct CIntKeys {
    using Key = int;
    static std::vector<int> Keys(const benchmark::State& state, bool missing)
    {
        const int n = static_cast<int>(state.range(0));
        const int shape = static_cast<int>(state.range(1));
        return missing ? makeMissingIntKeys(n, shape) : makeIntKeys(n, shape);
    }
};
struct CKvIntMap : CIntKeys {
    KV::CMap<int, int> map;
    void Insert(int key) { map.Add(key, key); }
    bool Find(int key) const { return map.Has(key); }
    void Erase(int key) { map.Delete(key); }
};
struct CStdIntMap : CIntKeys {
    std::unordered_map<int, int> map;
    void Insert(int key) { map.emplace(key, key); }
    bool Find(int key) const { return map.find(key) != map.end(); }
    void Erase(int key) { map.erase(key); }
};
struct CQtIntMap : CIntKeys {
    QHash<int, int> map;
    void Insert(int key) { map.insert(key, key); }
    bool Find(int key) const { return map.contains(key); }
    void Erase(int key) { map.remove(key); }
};

// String keys of each container's own string type.
template <class TKey, TKey (*Make)(const std::u16string&)>
struct CStringKeys {
    using Key = TKey;
    static std::vector<Key> Keys(const benchmark::State& state, bool missing)
    {
        const int n = static_cast<int>(state.range(0));
        std::vector<Key> keys;
        for (const std::u16string& text : makeStringKeys(n, missing ? n : 0)) {
            keys.push_back(Make(text));
        }
        return keys;
    }
};
KV::CUnicodeString makeKvString(const std::u16string& text)
{
    return KV::CUnicodeString(text.c_str(), static_cast<int>(text.size()));
}
std::u16string makeStdString(const std::u16string& text)
{
    return text;
}
QString makeQString(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

struct CKvStringMap : CStringKeys<KV::CUnicodeString, makeKvString> {
    KV::CMap<Key, int> map;
    void Insert(const Key& key) { map.Add(key, 1); }
    bool Find(const Key& key) const { return map.Has(key); }
    void Erase(const Key& key) { map.Delete(key); }
};
struct CStdStringMap : CStringKeys<std::u16string, makeStdString> {
    std::unordered_map<Key, int> map;
    void Insert(const Key& key) { map.emplace(key, 1); }
    bool Find(const Key& key) const { return map.find(key) != map.end(); }
    void Erase(const Key& key) { map.erase(key); }
};
struct CQtStringMap : CStringKeys<QString, makeQString> {
    QHash<Key, int> map;
    void Insert(const Key& key) { map.insert(key, 1); }
    bool Find(const Key& key) const { return map.contains(key); }
    void Erase(const Key& key) { map.remove(key); }
};

template <class TMap>
void Insert(benchmark::State& state)
{
    const auto keys = TMap::Keys(state, false);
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
void Find(benchmark::State& state, bool hit)
{
    const auto keys = TMap::Keys(state, false);
    const auto probes = hit ? keys : TMap::Keys(state, true);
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
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class TMap>
void FindHit(benchmark::State& state)
{
    Find<TMap>(state, true);
}

template <class TMap>
void FindMiss(benchmark::State& state)
{
    Find<TMap>(state, false);
}

// Fills the container outside the timing, then deletes every key.
template <class TMap>
void Delete(benchmark::State& state)
{
    const auto keys = TMap::Keys(state, false);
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

#define VELMORA_MAP_BENCHMARKS(operation)                                                                           \
    BENCHMARK_TEMPLATE(operation, CKvIntMap)->Apply(IntArguments);                                                  \
    BENCHMARK_TEMPLATE(operation, CStdIntMap)->Apply(IntArguments);                                                 \
    BENCHMARK_TEMPLATE(operation, CQtIntMap)->Apply(IntArguments);                                                  \
    BENCHMARK_TEMPLATE(operation, CKvStringMap)->Apply(StringArguments);                                            \
    BENCHMARK_TEMPLATE(operation, CStdStringMap)->Apply(StringArguments);                                           \
    BENCHMARK_TEMPLATE(operation, CQtStringMap)->Apply(StringArguments)

VELMORA_MAP_BENCHMARKS(Insert);
VELMORA_MAP_BENCHMARKS(FindHit);
VELMORA_MAP_BENCHMARKS(FindMiss);
VELMORA_MAP_BENCHMARKS(Delete);

} // namespace
