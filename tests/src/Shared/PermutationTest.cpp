// Permutations: building, composing, inverting and checking.
#include "Shared/Permutation.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Builds permutations from short lists, runs them through the functions under test and compares
// the entries, or the effect on a string of letters. An entry p[i] is the new place of element i,
// and the expected strings depend on that direction. Composing and inverting write their result
// into the first argument. Input that is no permutation, or whose sizes or positions do not fit,
// must raise an internal error instead of giving a result.
CPermutation perm(std::initializer_list<int> entries)
{
    CPermutation p;
    for (int entry : entries) {
        p.Add(entry);
    }
    return p;
}

std::vector<int> entries(const CPermutation& p)
{
    return std::vector<int>(p.begin(), p.end());
}

// s'[p[i]] = s[i], as the block list applies a reordering.
std::string reorder(const CPermutation& p, const std::string& s)
{
    std::string result(s.size(), '?');
    for (int i = 0; i < p.Size(); ++i) {
        result[static_cast<std::size_t>(p[i])] = s[static_cast<std::size_t>(i)];
    }
    return result;
}

TEST(Permutation, MovePermutationsMoveOneElementAndUndoEachOther)
{
    // Element 1 goes to place 3, so elements 2 and 3 each step back by one: B lands behind D, and
    // A and E stay.
    const CPermutation down = MakeMovePermutation(1, 3, 5);
    EXPECT_EQ(entries(down), (std::vector<int>{0, 3, 1, 2, 4}));
    EXPECT_EQ(reorder(down, "ABCDE"), "ACDBE");

    const CPermutation up = MakeMovePermutation(3, 1, 5);
    EXPECT_EQ(entries(up), (std::vector<int>{0, 2, 3, 1, 4}));
    EXPECT_EQ(reorder(up, "ABCDE"), "ADBCE");

    CPermutation inverse;
    InvertPermutation(inverse, down);
    EXPECT_EQ(entries(inverse), entries(up));

    EXPECT_TRUE(IsIdentityPermutation(MakeMovePermutation(2, 2, 5)));
    EXPECT_EQ(entries(MakeMovePermutation(4, 0, 5)), (std::vector<int>{1, 2, 3, 4, 0}));
    EXPECT_THROW(MakeMovePermutation(0, 5, 5), KV::CInternalException);
    EXPECT_THROW(MakeMovePermutation(-1, 0, 5), KV::CInternalException);
}

TEST(Permutation, IdentityAndChecks)
{
    EXPECT_EQ(entries(MakeIdentityPermutation(4)), (std::vector<int>{0, 1, 2, 3}));
    // The array starts longer than the result and full of duplicates, so the call has to shrink it
    // to 3 as well as overwrite its entries.
    CPermutation p = perm({7, 7, 7, 7, 7, 7});
    SetIdentityPermutation(p, 3);
    EXPECT_EQ(entries(p), (std::vector<int>{0, 1, 2}));

    struct Case {
        std::initializer_list<int> entries;
        bool isPermutation;
        bool isIdentity;
    } cases[] = {
        {{}, true, true},
        {{0}, true, true},
        {{1, 1}, false, false},
        {{0, 2}, false, false},
        {{-1, 0}, false, false},
        {{2, 0, 1}, true, false},
        // 40 entries: the checker's bit set spans two words.
        {{39, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
             29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 0},
            true, false},
    };
    for (const Case& c : cases) {
        const CPermutation candidate = perm(c.entries);
        EXPECT_EQ(IsPermutation(candidate), c.isPermutation) << candidate.Size();
        EXPECT_EQ(IsIdentityPermutation(candidate), c.isIdentity) << candidate.Size();
    }
}

TEST(Permutation, ComposeAppliesFirstThenSecond)
{
    CPermutation p = MakeMovePermutation(0, 2, 4);
    const CPermutation q = MakeMovePermutation(3, 0, 4);
    // The expected string is taken before composing, because composing overwrites p. Here p is {2,
    // 0, 1, 3} and turns ABCD into BCAD, then q, {1, 2, 3, 0}, turns that into DBCA. The composed
    // entries are q[p[i]], which is {3, 1, 2, 0}.
    const std::string expected = reorder(q, reorder(p, "ABCD"));
    ComposePermutations(p, q);
    EXPECT_EQ(reorder(p, "ABCD"), expected);

    // A permutation composed with its inverse is the identity.
    CPermutation r = perm({2, 0, 3, 1});
    CPermutation inverse;
    InvertPermutation(inverse, r);
    ComposePermutations(r, inverse);
    EXPECT_TRUE(IsIdentityPermutation(r));

    // Two equal arrays square the permutation; one array for both is refused.
    CPermutation cycle = perm({1, 2, 0});
    const CPermutation same = perm({1, 2, 0});
    ComposePermutations(cycle, same);
    EXPECT_EQ(entries(cycle), (std::vector<int>{2, 0, 1}));
    EXPECT_THROW(ComposePermutations(cycle, cycle), KV::CInternalException);
    EXPECT_THROW(ComposePermutations(cycle, perm({0, 1})), KV::CInternalException);
}

TEST(Permutation, InvertRefusesWhatWouldWriteOutsideTheResult)
{
    CPermutation out;
    // Entry 5 would be used as an index into a result of two elements. In the next case the
    // duplicate 1 stays in range but would leave place 0 unwritten.
    EXPECT_THROW(InvertPermutation(out, perm({0, 5})), KV::CInternalException);
    EXPECT_THROW(InvertPermutation(out, perm({1, 1})), KV::CInternalException);

    // Inverting in place is allowed.
    CPermutation p = perm({2, 0, 1});
    // Place 2 gets 0, place 0 gets 1 and place 1 gets 2. Writing these straight into the array
    // being read would destroy entries still needed, so the input has to be kept apart from the
    // output.
    InvertPermutation(p, p);
    EXPECT_EQ(entries(p), (std::vector<int>{1, 2, 0}));
}

TEST(Permutation, CopyAndTake)
{
    const CPermutation p = perm({1, 0, 2});
    EXPECT_EQ(entries(CopyPermutation(p)), entries(p));
    EXPECT_THROW(CopyPermutation(perm({0, 0})), KV::CInternalException);

    CPermutation source = perm({2, 1, 0});
    CPermutation out = perm({0});
    TakePermutation(out, source);
    EXPECT_EQ(entries(out), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(source.Size(), 0);
    // A buffer size of 0 shows that the storage left the source too, not just that its count was
    // reset.
    EXPECT_EQ(source.BufferSize(), 0);

    TakePermutation(out, out); // the same array: nothing moves
    EXPECT_EQ(out.Size(), 3);

    CPermutation bad = perm({3, 3});
    EXPECT_THROW(TakePermutation(out, bad), KV::CInternalException);
}

} // namespace
