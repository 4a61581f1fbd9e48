// Hashed containers: slot placement, overflow groups and rehashing of the index,
// several values per key, hash sets, custom key traits, archives and the node pool.
#include "kv/KV.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

using KV::CMap;
using KV::CUnicodeString;

namespace {

// Checks the hashed containers by their exact layout as well as by their results: slot positions,
// index sizes, link targets and even node addresses are compared. A change to placement or growth
// therefore breaks tests here even if lookups stay right. Small integer keys land at key modulo
// hash size, so collisions are picked by hand, such as 0, 31 and 62 with 31 slots. The two helpers
// check which source file raised an internal error and collect the positions an iteration visits.
template <class F>
void expectInternalErrorIn(const char* fileName, F&& f)
{
    try {
        f();
        ADD_FAILURE() << "no internal error";
    } catch (const KV::CInternalException& e) {
        EXPECT_NE(std::string(e.SourceFile()).find(fileName), std::string::npos) << e.SourceFile();
    }
}

// Positions are slots of the index and may have gaps; a negative one ends the walk, so an empty
// map gives an empty vector.
template <class Map>
std::vector<int> positionsOf(const Map& map)
{
    std::vector<int> positions;
    for (int p = map.GetFirstPosition(); p >= 0; p = map.GetNextPosition(p)) {
        positions.push_back(p);
    }
    return positions;
}

TEST(Map, NewMapHasNoIndex)
{
    // With a hash size of 0 there is no slot to compute, so lookups, removals and iteration must
    // all cope without an index.
    CMap<int, int> map;
    EXPECT_EQ(map.GetHashSize(), 0);
    EXPECT_FALSE(map.Has(7));
    EXPECT_EQ(map.FindPosition(7), -1);
    EXPECT_FALSE(map.Delete(7));
    EXPECT_FALSE(map.Remove(7, 1));
    EXPECT_EQ(map.GetFirstPosition(), -1);
    KV::CArray<int> values;
    // A leftover value, to show that GetAll empties the array even if the key is absent.
    values.Add(99);
    map.GetAll(7, values);
    EXPECT_EQ(values.Size(), 0);
}

TEST(Map, SmallIntegerKeysTakeTheirOwnPrimarySlots)
{
    CMap<int, int> map;
    for (int key = 30; key >= 0; --key) {
        EXPECT_EQ(map.Add(key, key * 10), key * 10);
    }
    // Each key modulo 31 is the key itself, so 31 nodes fill 31 primary slots and no overflow
    // group is added.
    EXPECT_EQ(map.GetHashSize(), 31);
    EXPECT_EQ(map.GetIndexSize(), 31);
    EXPECT_EQ(map.GetCount(), 31);
    for (int key = 0; key <= 30; ++key) {
        EXPECT_EQ(map.FindPosition(key), key);
        EXPECT_EQ(map.Get(key), key * 10);
    }
    // Iteration is slot order, so ascending here whatever the insertion order.
    std::vector<int> keys;
    for (int p : positionsOf(map)) {
        keys.push_back(map.GetKeyAt(p));
    }
    std::vector<int> expected(31);
    for (int i = 0; i < 31; ++i) {
        expected[i] = i;
    }
    EXPECT_EQ(keys, expected);
}

TEST(Map, CollisionsFillOverflowGroupsThenLinkOn)
{
    CMap<int, int> map;
    for (int key = 0; key <= 30; ++key) {
        map.Add(key, -key);
    }
    // 31 modulo 31 is 0 and that slot is taken, so a group of four slots, 31 to 34, is appended.
    map.Add(31, -31);
    // The node of 0 moved to the new group at 31, the new node behind it; slot 0 links there.
    EXPECT_EQ(map.GetIndexSize(), 35);
    EXPECT_EQ(map.GetLinkTarget(0), 31);
    EXPECT_EQ(map.FindPosition(0), 31);
    EXPECT_EQ(map.FindPosition(31), 32);
    map.Add(62, -62);
    map.Add(93, -93);
    EXPECT_EQ(map.FindPosition(62), 33);
    EXPECT_EQ(map.FindPosition(93), 34);
    EXPECT_EQ(map.GetIndexSize(), 35);
    // The group is full: its last slot links to a further group holding 93 and 124.
    map.Add(124, -124);
    EXPECT_EQ(map.GetIndexSize(), 39);
    EXPECT_EQ(map.GetLinkTarget(34), 35);
    EXPECT_EQ(map.FindPosition(93), 35);
    EXPECT_EQ(map.FindPosition(124), 36);
    for (int key : {0, 31, 62, 93, 124, 1, 30}) {
        EXPECT_EQ(map.Get(key), -key) << key;
    }
    // Iteration skips links and empty slots and visits every node once.
    EXPECT_EQ(positionsOf(map).size(), 35U);
    // A removed node leaves its slot empty for the next key of the chain.
    EXPECT_TRUE(map.Delete(62));
    EXPECT_FALSE(map.Has(62));
    map.Add(155, -155);
    // 155 is 5 × 31 and follows the chain of slot 0, where it takes slot 33 left by 62, so the
    // index needs no new group.
    EXPECT_EQ(map.FindPosition(155), 33);
    EXPECT_EQ(map.GetIndexSize(), 39);
}

TEST(Map, AFifthOverflowGroupRehashesToALargerPrime)
{
    CMap<int, int> map;
    for (int slot = 0; slot < 4; ++slot) {
        map.Add(slot, slot);
        // Shares the primary slot of the key just added, so each round opens a group of its own:
        // four groups make 16 more slots.
        map.Add(slot + 31, slot + 31);
    }
    EXPECT_EQ(map.GetHashSize(), 31);
    EXPECT_EQ(map.GetIndexSize(), 31 + 16);
    map.Add(4, 4);
    // 35 modulo 31 is 4, the slot just taken. This would need a fifth group, so the index is
    // rebuilt instead.
    map.Add(35, 35);
    // Three slots for each of 10 nodes would ask for 30 only, but the size still has to grow, and
    // 37 is the next prime after 31.
    EXPECT_EQ(map.GetHashSize(), 37);
    EXPECT_EQ(map.GetCount(), 10);
    for (int key : {0, 1, 2, 3, 4, 31, 32, 33, 34, 35}) {
        // All ten keys are below 37, so after the rehash each one sits in its own primary slot.
        EXPECT_EQ(map.FindPosition(key), key % 37) << key;
        EXPECT_EQ(map.Get(key), key);
    }
}

// A rehash grows with the count: at least three primary slots for every node,
// so that the overflow area takes about as many inserts again before the next
// one and the cost of an insert stays flat.
TEST(Map, ARehashMakesThreeSlotsForEveryNode)
{
    CMap<int, int> map;
    // Multiples of 31 share slot 0 of the first index: its chain takes the
    // primary slot and the four groups of the overflow area, 13 nodes.
    for (int i = 0; i < 13; ++i) {
        // The four groups have 16 slots, but the last slot of the first three holds the link to
        // the next group, which leaves 13 for nodes.
        map.Add(31 * i, i);
    }
    EXPECT_EQ(map.GetHashSize(), 31);
    map.Add(31 * 13, 13);
    EXPECT_EQ(map.GetHashSize(), 43); // the prime above 3 × 14
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(map.Get(31 * i), i);
    }

    // Many keys take few rehashes, each leaving at least three slots a node.
    CMap<int, int> large;
    int rehashes = 0;
    for (int i = 0; i < 200000; ++i) {
        const int before = large.GetHashSize();
        // The product is unsigned and wraps modulo 2^32. As the factor is odd, different values of
        // i still give different keys, so no key is added twice.
        large.Add(static_cast<int>(i * 2654435761U), i);
        // The step from 0 to the first index is not a rehash and is left out of the count.
        if (large.GetHashSize() != before && before != 0) {
            ++rehashes;
            EXPECT_GE(large.GetHashSize(), 3 * large.GetCount());
        }
    }
    EXPECT_LE(rehashes, 20);
    for (int i = 0; i < 200000; i += 997) {
        EXPECT_EQ(large.Get(static_cast<int>(i * 2654435761U)), i);
    }
}

TEST(Map, ManyStringKeysSurviveRehashesAndDeletes)
{
    CMap<CUnicodeString, int> map;
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        map.Add(u"field" + KV::UnicodeStr(i), i);
    }
    EXPECT_EQ(map.GetCount(), n);
    EXPECT_GT(map.GetHashSize(), 31);
    for (int i = 0; i < n; i += 2) {
        EXPECT_TRUE(map.Delete(u"field" + KV::UnicodeStr(i)));
    }
    EXPECT_EQ(map.GetCount(), n / 2);
    for (int i = 0; i < n; ++i) {
        const CUnicodeString key = u"field" + KV::UnicodeStr(i);
        if (i % 2 == 0) {
            EXPECT_FALSE(map.Has(key)) << i;
        } else {
            ASSERT_TRUE(map.Has(key)) << i;
            EXPECT_EQ(map.Get(key), i);
        }
    }
    std::vector<int> seen;
    for (int p : positionsOf(map)) {
        // Rebuilding the key from the value shows that both still belong to the same node after
        // the rehashes and deletes.
        EXPECT_EQ(map.GetKeyAt(p), u"field" + KV::UnicodeStr(map.GetValueAt(p)));
        seen.push_back(map.GetValueAt(p));
    }
    // Iteration follows the slots of the string hashes, so the values are sorted before they are
    // compared with 1, 3, 5 and so on.
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(n / 2));
    for (int i = 0; i < n / 2; ++i) {
        EXPECT_EQ(seen[i], 2 * i + 1);
    }
}

TEST(Map, StringKeysStartAtTheirFnvSlotAndCompareExactly)
{
    CMap<CUnicodeString, CUnicodeString> map;
    map.Add(u"Name", u"a");
    // The only key of a fresh map finds its primary slot free, so its position is the hash modulo
    // 31, taken unsigned to keep it from going negative.
    EXPECT_EQ(map.FindPosition(u"Name"), static_cast<int>(KV::HashKey(CUnicodeString(u"Name")) % 31U));
    EXPECT_FALSE(map.Has(u"name"));
    EXPECT_FALSE(map.Has(u"Name "));
}

TEST(Map, SeveralValuesPerKey)
{
    struct IBlock {
        int id;
    };
    IBlock first{1};
    IBlock second{2};
    IBlock other{3};
    CMap<CUnicodeString, IBlock*> index;
    index.Add(u"uid-1", &first);
    index.Add(u"uid-2", &other);
    index.Add(u"uid-1", &second);
    EXPECT_EQ(index.GetCount(), 3);
    EXPECT_EQ(index.Get(u"uid-1"), &first);

    KV::CArray<IBlock*> blocks;
    index.GetAll(u"uid-1", blocks);
    ASSERT_EQ(blocks.Size(), 2);
    EXPECT_EQ(blocks[0], &first);
    EXPECT_EQ(blocks[1], &second);

    // Remove needs key and value to match: other is stored, but under uid-2, so nothing may be
    // removed here.
    EXPECT_FALSE(index.Remove(u"uid-1", &other));
    EXPECT_TRUE(index.Remove(u"uid-1", &first));
    index.GetAll(u"uid-1", blocks);
    ASSERT_EQ(blocks.Size(), 1);
    EXPECT_EQ(blocks[0], &second);

    index.Add(u"uid-1", &first);
    // uid-1 holds second and first again at this point; one Delete removes both, leaving just the
    // entry of uid-2.
    EXPECT_TRUE(index.Delete(u"uid-1"));
    EXPECT_FALSE(index.Has(u"uid-1"));
    EXPECT_FALSE(index.Deletes(u"uid-1"));
    EXPECT_EQ(index.GetCount(), 1);
    EXPECT_EQ(index.Get(u"uid-2"), &other);
}

TEST(Map, DeleteAllReturnsToTheStart)
{
    CMap<CUnicodeString, CUnicodeString> map;
    for (int i = 0; i < 200; ++i) {
        map.Add(KV::UnicodeStr(i), KV::UnicodeStr(-i));
    }
    map.DeleteAll();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetHashSize(), 0);
    EXPECT_EQ(map.GetIndexSize(), 0);
    EXPECT_EQ(map.GetFirstPosition(), -1);
    EXPECT_FALSE(map.Has(u"5"));
    map.Add(u"x", u"y");
    // The index starts over at 31 slots and does not return to the size it had before DeleteAll.
    EXPECT_EQ(map.GetHashSize(), 31);
    EXPECT_EQ(map.Get(u"x"), CUnicodeString(u"y"));
}

TEST(Map, GetOfAnAbsentKeyIsAnInternalError)
{
    CMap<int, int> map;
    expectInternalErrorIn("Map", [&] { map.Get(1); });
    map.Add(2, 3);
    // 33 modulo 31 is 2, the slot of the stored key, so the lookup meets a node and must reject it
    // by comparing keys.
    expectInternalErrorIn("Map", [&] { map.Get(33); });
    // Only slot 2 is in use, so position 0 is inside the index but holds no node.
    expectInternalErrorIn("Map", [&] { map.GetValueAt(0); });
}

// A value whose copy fails on demand.
struct Fragile {
    // Counts the objects alive across the whole program, so it has to return to 0 once the map and
    // all temporaries are gone.
    static inline int live = 0;
    static inline bool failCopy = false;
    int value = 0;
    explicit Fragile(int v = 0) : value(v) { ++live; }
    // Declaring the copy constructor leaves the type without a move constructor, so adding a
    // temporary copies it too and can fail.
    Fragile(const Fragile& other) : value(other.value)
    {
        // Throws before counting: no destructor runs for an object whose constructor threw, so
        // counting first would leave live one too high.
        if (failCopy) {
            throw KV::CMemoryException();
        }
        ++live;
    }
    ~Fragile() { --live; }
    bool operator==(const Fragile& other) const { return value == other.value; }
};

TEST(Map, FailedAddLeavesTheMapAsItWasAndNodesAreDestroyed)
{
    {
        CMap<int, Fragile> map;
        map.Add(1, Fragile(10));
        map.Add(32, Fragile(20));
        Fragile::failCopy = true;
        // 63 modulo 31 is 1, so the failure hits the chain that already holds 1 and 32. The
        // temporary itself is built normally; it is the copy into the map that throws.
        EXPECT_THROW(map.Add(63, Fragile(30)), KV::CMemoryException);
        Fragile::failCopy = false;
        EXPECT_EQ(map.GetCount(), 2);
        EXPECT_FALSE(map.Has(63));
        EXPECT_EQ(positionsOf(map).size(), 2U);
        // The two stored values only: the temporary is destroyed and the failed copy was never
        // counted.
        EXPECT_EQ(Fragile::live, 2);
        EXPECT_TRUE(map.Delete(32));
        EXPECT_EQ(Fragile::live, 1);
        map.Add(5, Fragile(50));
        map.Add(6, Fragile(60));
    }
    // Checked after the block, because the map's destructor has to destroy the values of 1, 5 and
    // 6 that are still stored.
    EXPECT_EQ(Fragile::live, 0);
}

TEST(Map, IntegerMapArchiveRoundTripsAndRefusesDamage)
{
    CMap<int, int> map;
    map.Add(3, 30);
    map.Add(1, 10);
    // 34 modulo 31 is 3, so 3 and 34 move to the overflow group at 31 and 32, which puts both
    // behind 1 in position order.
    map.Add(34, 340);
    KV::CMemoryFile file;
    {
        KV::CArchive out(file, KV::CArchive::D_Store);
        map.Serialize(out);
    }
    // Count, then key and value of each pair in position order: 1, 3, then 34 from its group.
    const std::int32_t expected[] = {3, 1, 10, 3, 30, 34, 340};
    ASSERT_EQ(file.Data().size(), sizeof expected);
    EXPECT_EQ(file.Data(), std::string(reinterpret_cast<const char*>(expected), sizeof expected));

    file.Seek(0, KV::CFile::SO_Begin);
    CMap<int, int> loaded;
    // Loading has to replace what the map held, so this entry must be gone afterwards.
    loaded.Add(99, 99);
    {
        KV::CArchive in(file, KV::CArchive::D_Load);
        loaded.Serialize(in);
    }
    EXPECT_EQ(loaded.GetCount(), 3);
    EXPECT_FALSE(loaded.Has(99));
    // The index is sized for the three pairs loaded, not with the usual 31 slots. 1 and 34 are
    // both 1 modulo 3, so loading has to resolve a collision as well.
    EXPECT_EQ(loaded.GetHashSize(), 3);
    EXPECT_EQ(loaded.Get(1), 10);
    EXPECT_EQ(loaded.Get(3), 30);
    EXPECT_EQ(loaded.Get(34), 340);

    CMap<int, CUnicodeString> names;
    names.Add(7, u"seven");
    // A negative key must still reach a valid slot, and an empty string must come back as a value.
    names.Add(-1, u"");
    KV::CMemoryFile namesFile;
    {
        KV::CArchive out(namesFile, KV::CArchive::D_Store);
        names.Serialize(out);
    }
    namesFile.Seek(0, KV::CFile::SO_Begin);
    CMap<int, CUnicodeString> namesLoaded;
    {
        KV::CArchive in(namesFile, KV::CArchive::D_Load);
        namesLoaded.Serialize(in);
    }
    EXPECT_EQ(namesLoaded.Get(7), CUnicodeString(u"seven"));
    EXPECT_EQ(namesLoaded.Get(-1), CUnicodeString());

    // A count larger than the bytes that follow, and a negative count.
    for (std::int32_t count : {1000000, -1}) {
        // Eight bytes follow the count, enough for one pair of integers, so neither count can be
        // right and loading must report a bad archive.
        const std::int32_t damaged[] = {count, 1, 2};
        KV::CMemoryFile bad(damaged, sizeof damaged);
        KV::CArchive in(bad, KV::CArchive::D_Load);
        CMap<int, int> target;
        try {
            target.Serialize(in);
            ADD_FAILURE() << "damage not detected";
        } catch (const KV::CCheckException& e) {
            EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_BAD_ARCHIVE")));
        }
    }
}

// Keys of the caller's own kind, hashed and compared by its traits.
struct CosKey {
    int objectNumber;
    int generation;
};
struct CosKeyTraits {
    // The hash leaves out the generation because Equal does. Keys that compare equal must hash
    // alike, or {5, 9} would be searched in another chain than {5, 0}.
    static std::uint32_t Hash(const CosKey& key) { return static_cast<std::uint32_t>(key.objectNumber); }
    static bool Equal(const CosKey& a, const CosKey& b) { return a.objectNumber == b.objectNumber; }
};

TEST(Map, CustomTraitsDecideHashAndEquality)
{
    CMap<CosKey, int, CosKeyTraits> cache;
    cache.Add(CosKey{5, 0}, 50);
    EXPECT_EQ(cache.FindPosition(CosKey{5, 9}), 5);
    EXPECT_EQ(cache.Get(CosKey{5, 1}), 50);
    EXPECT_TRUE(cache.Delete(CosKey{5, 2}));
    EXPECT_TRUE(cache.IsEmpty());
}

TEST(HashTable, SetKeepsOneElementPerValue)
{
    KV::CHashTable<CUnicodeString> names;
    EXPECT_EQ(names.Find(u"Form"), -1);
    names.Set(u"Form");
    names.Set(u"Page");
    // A separate string object with the same text, so the set has to compare contents to keep the
    // count at 2.
    names.Set(CUnicodeString(u"Form"));
    EXPECT_EQ(names.GetCount(), 2);
    EXPECT_EQ(names.GetHashSize(), 31);
    ASSERT_GE(names.Find(u"Form"), 0);
    EXPECT_EQ(names.GetAt(names.Find(u"Form")), CUnicodeString(u"Form"));
    EXPECT_EQ(names.Find(u"form"), -1);
    EXPECT_TRUE(names.Delete(u"Page"));
    EXPECT_FALSE(names.Deletes(u"Page"));
    EXPECT_EQ(names.GetCount(), 1);

    KV::CHashTable<unsigned> pages;
    // All these pages are 4 modulo 31. The second 4 comes after 35 has moved the first into the
    // overflow group, so Set must search the chain to find it, not just the primary slot.
    for (unsigned page : {4U, 35U, 4U, 66U, 97U, 128U}) {
        pages.Set(page);
    }
    EXPECT_EQ(pages.GetCount(), 5);
    // The node of 4 moved to the head of the group at 31, and 35 went in behind it.
    EXPECT_EQ(pages.Find(35U), 32);
    for (unsigned page : {4U, 35U, 66U, 97U, 128U}) {
        EXPECT_TRUE(pages.Has(page)) << page;
    }
    std::vector<unsigned> seen;
    for (int p = pages.GetFirstPosition(); p >= 0; p = pages.GetNextPosition(p)) {
        seen.push_back(pages.GetAt(p));
    }
    EXPECT_EQ(seen.size(), 5U);
    pages.DeleteAll();
    EXPECT_EQ(pages.GetHashSize(), 0);
    EXPECT_FALSE(pages.Has(4U));
}

TEST(HashTable, PointerSetContainsAddsAndFreesAll)
{
    std::vector<int> objects(500);
    KV::CHashTable<int*> consumed;
    for (int i = 0; i < 500; i += 2) {
        consumed.Set(&objects[i]);
    }
    EXPECT_EQ(consumed.GetCount(), 250);
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(consumed.Has(&objects[i]), i % 2 == 0) << i;
    }
    // Drops the stored addresses only; the integers still belong to the vector, which is not
    // resized, so the pointers stay valid.
    consumed.DeleteAll();
    EXPECT_EQ(consumed.GetCount(), 0);
    EXPECT_FALSE(consumed.Has(&objects[0]));
}

TEST(NodePool, BlocksGrowFromSixteenNodesToOneMebibyte)
{
    KV::CNodePool<8> pool;
    EXPECT_EQ(pool.GetNextBlockSize(), 128);
    std::vector<void*> nodes;
    for (int i = 0; i < 16; ++i) {
        nodes.push_back(pool.Alloc());
    }
    EXPECT_EQ(pool.GetBlockCount(), 1);
    EXPECT_EQ(pool.GetNextBlockSize(), 256);
    for (int i = 1; i < 16; ++i) {
        // Nodes of one block are handed out in address order without gaps, 8 bytes apart.
        EXPECT_EQ(static_cast<char*>(nodes[i]) - static_cast<char*>(nodes[i - 1]), 8);
    }
    nodes.push_back(pool.Alloc());
    EXPECT_EQ(pool.GetBlockCount(), 2);
    EXPECT_EQ(pool.GetNextBlockSize(), 512);

    // Blocks of 128, 256, ..., 524288 bytes, then 1 MiB each.
    int total = 0;
    for (int size = 128; size <= 524288; size *= 2) {
        // The sizes from 2^7 to 2^19 bytes make 13 blocks with 131056 nodes together; allocating
        // exactly that many uses them up without starting a fourteenth.
        total += size / 8;
    }
    while (static_cast<int>(nodes.size()) < total) {
        nodes.push_back(pool.Alloc());
    }
    EXPECT_EQ(pool.GetBlockCount(), 13);
    EXPECT_EQ(pool.GetNextBlockSize(), 1048576);
    // Adds a block of 1 MiB, after which the size stays at that limit instead of doubling.
    pool.AllocBlock();
    EXPECT_EQ(pool.GetNextBlockSize(), 1048576);

    // Given-back nodes are reused first, the last one given back first.
    pool.Free(nodes[3]);
    pool.Free(nodes[7]);
    EXPECT_EQ(pool.Alloc(), nodes[7]);
    EXPECT_EQ(pool.Alloc(), nodes[3]);

    // Gives up the blocks together, so the pointers in nodes are stale from here on and must not
    // be used.
    pool.Reset();
    EXPECT_EQ(pool.GetBlockCount(), 0);
    EXPECT_EQ(pool.GetNextBlockSize(), 128);
    pool.Free(pool.Alloc());
    // Giving back the only node keeps its block, so the count stays at 1.
    EXPECT_EQ(pool.GetBlockCount(), 1);
}

TEST(NodePool, MapReusesRemovedNodes)
{
    CMap<int, int> map;
    map.Add(1, 1);
    // After the Delete this address is only compared, never read through.
    const int* first = &map.Get(1);
    map.Delete(1);
    // Key 2 has a different slot from key 1, so an equal address shows that the node itself came
    // back from the pool.
    EXPECT_EQ(&map.Add(2, 2), first);
}

} // namespace
