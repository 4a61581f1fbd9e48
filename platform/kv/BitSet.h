#pragma once
// Sets of small non-negative integers.
//
// CBitSet<N> holds members 0 .. N-1 in whole 32-bit words inside the object
// (one word for N = 5); CDynamicBitSet keeps its words in a CFastArray with one
// word inline and grows when a member beyond its words is added. Member i is
// bit (i mod 32) of word i / 32, bit 0 the least significant. Fixed sets check
// no member argument: callers keep 0 <= i < N.
#include "Array.h"
#include "Errors.h"

#include <array>
#include <cstdint>

namespace KV {

namespace BitSetDetail {

constexpr std::array<unsigned char, 256> makeElementsTable()
{
    std::array<unsigned char, 256> table{};
    for (int value = 0; value < 256; ++value) {
        int bits = 0;
        for (int v = value; v != 0; v >>= 1) {
            bits += v & 1;
        }
        table[static_cast<std::size_t>(value)] = static_cast<unsigned char>(bits);
    }
    return table;
}

} // namespace BitSetDetail

// The number of set bits of each byte value.
inline constexpr std::array<unsigned char, 256> BitSetElementsTable = BitSetDetail::makeElementsTable();

namespace BitSetDetail {

// The smallest member greater than position among bits 0 .. limit-1, or -1.
inline int FindNext(const std::uint32_t* words, int limit, int position)
{
    int p = position < 0 ? 0 : position + 1;
    while (p < limit) {
        std::uint32_t word = words[p / 32];
        if (word == 0) {
            p = (p / 32 + 1) * 32;
            continue;
        }
        const int wordEnd = (p / 32 + 1) * 32;
        for (; p < wordEnd && p < limit; ++p) {
            if ((word >> (p % 32)) & 1U) {
                return p;
            }
        }
    }
    return -1;
}

inline int Count(const std::uint32_t* words, int wordCount)
{
    int count = 0;
    for (int w = 0; w < wordCount; ++w) {
        for (int shift = 0; shift < 32; shift += 8) {
            count += BitSetElementsTable[(words[w] >> shift) & 0xFFU];
        }
    }
    return count;
}

} // namespace BitSetDetail

template <int N>
class CBitSet {
    static_assert(N > 0);

public:
    static constexpr int WordCount = (N + 31) / 32;

    CBitSet() = default;

    bool Has(int i) const { return (words[i / 32] >> (i % 32)) & 1U; }
    void Include(int i) { words[i / 32] |= std::uint32_t{1} << (i % 32); }
    void Exclude(int i) { words[i / 32] &= ~(std::uint32_t{1} << (i % 32)); }
    void Empty() { words.fill(0); }
    bool IsEmpty() const { return FindFirst() < 0; }

    // The smallest member, or -1 when the set is empty.
    int FindFirst() const { return Has(0) ? 0 : FindNext(0); }
    // The smallest member greater than position, or -1.
    int FindNext(int position) const { return BitSetDetail::FindNext(words.data(), N, position); }
    int Count() const { return BitSetDetail::Count(words.data(), WordCount); }

    // Whether the two sets share a member.
    bool Intersects(const CBitSet& other) const
    {
        for (int w = 0; w < WordCount; ++w) {
            if ((words[w] & other.words[w]) != 0) {
                return true;
            }
        }
        return false;
    }
    // Adds every member of mask (flag true) or removes every member of mask.
    void SetBits(const CBitSet& mask, bool flag)
    {
        for (int w = 0; w < WordCount; ++w) {
            if (flag) {
                words[w] |= mask.words[w];
            } else {
                words[w] &= ~mask.words[w];
            }
        }
    }

    // Unites with or intersects with another set.
    CBitSet& operator|=(const CBitSet& other)
    {
        SetBits(other, true);
        return *this;
    }
    CBitSet& operator&=(const CBitSet& other)
    {
        for (int w = 0; w < WordCount; ++w) {
            words[w] &= other.words[w];
        }
        return *this;
    }

    // The set of the byte values of a null-terminated narrow text.
    void MakeCharBitSet(const char* text)
        requires(N == 256)
    {
        Empty();
        if (text == nullptr) {
            return;
        }
        for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
            words[*c / 32] |= std::uint32_t{1} << (*c % 32);
        }
    }

    std::uint32_t GetWord(int index) const { return words[index]; }
    bool operator==(const CBitSet& other) const = default;

private:
    std::array<std::uint32_t, WordCount> words{};
};

// A bit set whose words grow on demand; bits beyond its words are absent.
class CDynamicBitSet {
public:
    CDynamicBitSet() = default;

    int GetWordCount() const { return words.Size(); }
    int GetBufferSize() const { return words.BufferSize(); }

    bool Has(int i) const { return i >= 0 && i / 32 < words.Size() && ((words[i / 32] >> (i % 32)) & 1U); }
    void Include(int i)
    {
        KV_ASSERT(i >= 0);
        if (i / 32 >= words.Size()) {
            SetWordCount(i / 32 + 1);
        }
        words[i / 32] |= std::uint32_t{1} << (i % 32);
    }
    void Exclude(int i)
    {
        if (i >= 0 && i / 32 < words.Size()) {
            words[i / 32] &= ~(std::uint32_t{1} << (i % 32));
        }
    }

    int FindFirst() const { return Has(0) ? 0 : FindNext(0); }
    int FindNext(int position) const
    {
        return BitSetDetail::FindNext(words.GetPtr(), words.Size() * 32, position);
    }
    int Count() const { return BitSetDetail::Count(words.GetPtr(), words.Size()); }

    // Enlarges the set to count words, the new words empty; count must exceed
    // the current word count.
    void SetWordCount(int count)
    {
        if (count <= words.Size()) {
            GenerateInternalError(0, "", "", "DynamicBitSet", __LINE__, 0);
        }
        const int old = words.Size();
        words.Grow(count);
        words.SetSize(count);
        for (int w = old; w < count; ++w) {
            words[w] = 0;
        }
    }

private:
    CFastArray<std::uint32_t, 1> words;
};

} // namespace KV
