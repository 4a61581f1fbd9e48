#pragma once
// Permutations held as integer arrays.
//
// A permutation of n positions is an array p of n distinct entries in 0..n-1;
// p[i] is the new position of the element now at position i, so applying p to
// a sequence s gives s' with s'[p[i]] = s[i]. The page's block list describes
// every reordering of its blocks this way and undoes it by the inverse.
// Violated preconditions are internal errors; the two tests never fail.
#include "kv/Array.h"

using CPermutation = KV::CArray<int>;

// The identity of n positions: [0, 1, ..., n-1].
CPermutation MakeIdentityPermutation(int n);
// Resizes p to n and fills it with 0..n-1.
void SetIdentityPermutation(CPermutation& p, int n);
// Moves the element at from to position to and shifts the elements between
// them by one towards from; both must lie in 0..n-1.
CPermutation MakeMovePermutation(int from, int to, int n);
// A copy of p, which must be a permutation.
CPermutation CopyPermutation(const CPermutation& p);
// out takes over source's buffer, leaving source empty; out must then be a
// permutation.
void TakePermutation(CPermutation& out, CPermutation& source);
// Replaces every p[i] by q[p[i]]: afterwards p moves each element first by the
// old p and then by q. p and q have the same length and are different objects.
void ComposePermutations(CPermutation& p, const CPermutation& q);
// out[p[i]] = i for every i; p must be a permutation (out may be p itself).
void InvertPermutation(CPermutation& out, const CPermutation& p);
// Whether every entry lies in 0..n-1 and none occurs twice.
bool IsPermutation(const CPermutation& p);
// Whether p[i] = i for every i (also for the empty array).
bool IsIdentityPermutation(const CPermutation& p);
