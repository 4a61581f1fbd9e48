// Fixed and growing bit sets.
#include "kv/BitSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Collects the members in ascending order. It relies on FindFirst and FindNext giving -1 when
// there is no further member, and serves fixed and growing sets alike.
template <class TSet>
std::vector<int> members(const TSet& set)
{
    std::vector<int> result;
    for (int i = set.FindFirst(); i >= 0; i = set.FindNext(i)) {
        result.push_back(i);
    }
    return result;
}

TEST(BitSet, FixedSetFindsMembersAcrossWords)
{
    KV::CBitSet<5> marks;
    static_assert(KV::CBitSet<5>::WordCount == 1);
    EXPECT_EQ(marks.FindFirst(), -1);
    EXPECT_EQ(marks.Count(), 0);
    marks.Include(0);
    marks.Include(4);
    EXPECT_EQ(members(marks), (std::vector<int>{0, 4}));
    // FindNext searches strictly after its argument, so -1 starts at member 0.
    EXPECT_EQ(marks.FindNext(-1), marks.FindFirst());
    EXPECT_EQ(marks.FindNext(4), -1);
    marks.Exclude(0);
    EXPECT_EQ(marks.FindFirst(), 4);

    KV::CBitSet<256> set;
    // Words have 32 bits: 31 is the last bit of the first word, 32 the first bit of the second,
    // and 255 the last bit of the set.
    set.Include(31);
    set.Include(32);
    set.Include(255);
    EXPECT_EQ(set.FindNext(31), 32);
    EXPECT_EQ(set.FindNext(32), 255); // skips the empty words in between
    EXPECT_EQ(set.FindNext(255), -1);
    EXPECT_TRUE(set.Has(32));
    EXPECT_FALSE(set.Has(33));
    EXPECT_EQ(set.Count(), 3);
}

TEST(BitSet, CountSumsEveryByteOfEveryWord)
{
    KV::CBitSet<1024> set;
    std::vector<int> expected;
    // A step of 7 puts one or two members into each byte and reaches every bit position in turn,
    // so a byte left out of the sum changes the count.
    for (int i = 0; i < 1024; i += 7) {
        set.Include(i);
        expected.push_back(i);
    }
    EXPECT_EQ(set.Count(), static_cast<int>(expected.size()));
    EXPECT_EQ(members(set), expected);
    // The table is indexed by a byte's value and gives its number of set bits; 0x81 has the
    // highest and the lowest one.
    EXPECT_EQ(KV::BitSetElementsTable[0xFF], 8);
    EXPECT_EQ(KV::BitSetElementsTable[0x81], 2);
}

TEST(BitSet, SetBitsAndIntersects)
{
    KV::CBitSet<128> defined;
    KV::CBitSet<128> mask;
    mask.Include(3);
    mask.Include(100);
    EXPECT_FALSE(defined.Intersects(mask));

    defined.Include(50);
    defined.SetBits(mask, true);
    EXPECT_EQ(members(defined), (std::vector<int>{3, 50, 100}));
    EXPECT_TRUE(defined.Intersects(mask));

    // With false the members of the mask are removed, and 50, which is not in the mask, stays.
    defined.SetBits(mask, false);
    EXPECT_FALSE(defined.Intersects(mask));
    EXPECT_EQ(members(defined), (std::vector<int>{50}));
}

TEST(BitSet, UnionAndIntersection)
{
    KV::CBitSet<64> a;
    KV::CBitSet<64> b;
    for (int i : {1, 33, 40}) {
        a.Include(i);
    }
    for (int i : {33, 63}) {
        b.Include(i);
    }
    // The operators change their left side, so each result starts from a copy of a.
    KV::CBitSet<64> both = a;
    both &= b;
    EXPECT_EQ(members(both), (std::vector<int>{33}));
    KV::CBitSet<64> either = a;
    either |= b;
    EXPECT_EQ(members(either), (std::vector<int>{1, 33, 40, 63}));
    both &= KV::CBitSet<64>();
    EXPECT_TRUE(both.IsEmpty());
}

TEST(BitSet, MakeCharBitSetHoldsTheBytesOfTheText)
{
    KV::CBitSet<256> set;
    set.Include(7);
    set.MakeCharBitSet("");
    EXPECT_EQ(set.FindFirst(), -1); // earlier members are cleared

    set.MakeCharBitSet("abba");
    EXPECT_EQ(members(set), (std::vector<int>{97, 98}));

    // As a signed char 0xE9 is -23, which would be an index before the start of the set.
    set.MakeCharBitSet("\xE9\x01");
    EXPECT_EQ(members(set), (std::vector<int>{1, 0xE9})); // bytes above 127 count as unsigned
}

TEST(DynamicBitSet, GrowsWhenAMemberLiesBeyondItsWords)
{
    KV::CDynamicBitSet set;
    EXPECT_EQ(set.GetWordCount(), 0);
    EXPECT_EQ(set.GetBufferSize(), 1);
    EXPECT_EQ(set.FindFirst(), -1);
    // Asking for a member beyond the words is allowed and answers no.
    EXPECT_FALSE(set.Has(40));
    set.Exclude(40); // nothing to remove, nothing grows
    EXPECT_EQ(set.GetWordCount(), 0);

    set.Include(40);
    EXPECT_EQ(set.GetWordCount(), 2);
    EXPECT_EQ(members(set), (std::vector<int>{40}));
    EXPECT_EQ(set.FindNext(40), -1);
    EXPECT_EQ(set.Count(), 1);

    set.Include(5);
    // 1000 / 32 is 31, so 32 words are needed. The members set before the growth must survive it.
    set.Include(1000);
    EXPECT_EQ(set.GetWordCount(), 32);
    EXPECT_EQ(members(set), (std::vector<int>{5, 40, 1000}));
    set.Exclude(40);
    EXPECT_EQ(members(set), (std::vector<int>{5, 1000}));
}

TEST(DynamicBitSet, SetWordCountOnlyEnlarges)
{
    KV::CDynamicBitSet set;
    set.SetWordCount(3);
    EXPECT_EQ(set.GetWordCount(), 3);
    EXPECT_EQ(set.Count(), 0); // new words are empty
    try {
        // The count must be larger than the present one: an equal count is refused just like the
        // smaller one below.
        set.SetWordCount(3);
        ADD_FAILURE() << "no internal error";
    } catch (const KV::CInternalException& error) {
        EXPECT_STREQ(error.SourceFile(), "DynamicBitSet");
    }
    EXPECT_THROW(set.SetWordCount(1), KV::CInternalException);
}

} // namespace
