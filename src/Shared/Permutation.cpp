/*
 * Builds, checks and combines reorderings stored as plain integer arrays. An identity or
 * single-move array can be composed with others in place and inverted for the way back. Copying,
 * taking and inverting assert the full validity test, while composing asserts just matching
 * lengths and entries in range.
 */
#include "Shared/Permutation.h"

#include "kv/BitSet.h"
#include "kv/Errors.h"

CPermutation MakeIdentityPermutation(int n)
{
    CPermutation p;
    SetIdentityPermutation(p, n);
    return p;
}

void SetIdentityPermutation(CPermutation& p, int n)
{
    KV_ASSERT(n >= 0);
    p.SetSize(n);
    for (int i = 0; i < n; ++i) {
        p[i] = i;
    }
}

// Patches the identity between the two positions. Moving 1 to 3 among 5 gives [0, 3, 1, 2, 4], and
// moving 3 to 1 gives [0, 2, 3, 1, 4].
CPermutation MakeMovePermutation(int from, int to, int n)
{
    KV_ASSERT(from >= 0 && from < n && to >= 0 && to < n);
    CPermutation p = MakeIdentityPermutation(n);
    if (from < to) {
        for (int k = from + 1; k <= to; ++k) {
            p[k] = k - 1;
        }
    } else if (from > to) {
        for (int k = to; k < from; ++k) {
            p[k] = k + 1;
        }
    }
    p[from] = to;
    return p;
}

CPermutation CopyPermutation(const CPermutation& p)
{
    KV_ASSERT(IsPermutation(p));
    return p;
}

void TakePermutation(CPermutation& out, CPermutation& source)
{
    if (&out != &source) {
        out = std::move(source);
    }
    KV_ASSERT(IsPermutation(out));
}

void ComposePermutations(CPermutation& p, const CPermutation& q)
{
    KV_ASSERT(&p != &q && p.Size() == q.Size());
    const int n = p.Size();
    // An entry out of range would read outside q.
    for (int i = 0; i < n; ++i) {
        KV_ASSERT(p[i] >= 0 && p[i] < n);
    }
    // Working in place is possible because step i reads and writes p[i] alone. With p = [1, 2, 0]
    // and q = [0, 2, 1] the result is [2, 1, 0].
    for (int i = 0; i < n; ++i) {
        p[i] = q[p[i]];
    }
}

void InvertPermutation(CPermutation& out, const CPermutation& p)
{
    // An entry out of range or repeated would write outside out or leave cells unset.
    KV_ASSERT(IsPermutation(p));
    // Built apart from out, since out may be p and its entries are still being read. [2, 0, 1]
    // gives [1, 2, 0].
    CPermutation inverse;
    inverse.SetSize(p.Size());
    for (int i = 0; i < p.Size(); ++i) {
        inverse[p[i]] = i;
    }
    out = std::move(inverse);
}

bool IsPermutation(const CPermutation& p)
{
    const int n = p.Size();
    KV::CDynamicBitSet seen;
    if (n > 0) {
        // Rounded up to whole 32-bit words, so 33 entries take 2.
        seen.SetWordCount((n + 31) / 32);
    }
    for (int i = 0; i < n; ++i) {
        const int entry = p[i];
        if (entry < 0 || entry >= n || seen.Has(entry)) {
            return false;
        }
        seen.Include(entry);
    }
    return true;
}

bool IsIdentityPermutation(const CPermutation& p)
{
    for (int i = 0; i < p.Size(); ++i) {
        if (p[i] != i) {
            return false;
        }
    }
    return true;
}
