// CUnicodeString beside std::u16string and QString: appending strings and
// characters in a loop, comparing equal and different texts, and copying.
#include "kv/String.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <string>

namespace {

constexpr int AppendCount = 10000;
const char16_t* const Piece = u"field ";
const char16_t* const LongText = u"The quick brown fox jumps over the lazy dog, twice over, for a long enough text";

// The three adapters give each string class the same Type, Make and Length, so one benchmark
// template serves them all; Make takes text that ends in a zero unit.
struct CKvText {
    using Type = KV::CUnicodeString;
    static Type Make(const char16_t* text) { return Type(text); }
    static int Length(const Type& text) { return text.Length(); }
};
struct CStdText {
    using Type = std::u16string;
    static Type Make(const char16_t* text) { return Type(text); }
    static int Length(const Type& text) { return static_cast<int>(text.size()); }
};
struct CQtText {
    using Type = QString;
    static Type Make(const char16_t* text) { return QString::fromUtf16(text); }
    static int Length(const Type& text) { return static_cast<int>(text.size()); }
};

// Each iteration starts from an empty string and reserves nothing, so the growth of the buffer and
// its release are timed with the appends: 10000 pieces of 6 units end at 60000 units.
template <class TText>
void AppendStrings(benchmark::State& state)
{
    // Made once before the loop, so that converting the literal is not timed with the appends.
    const typename TText::Type piece = TText::Make(Piece);
    for (auto _ : state) {
        typename TText::Type text;
        for (int i = 0; i < AppendCount; ++i) {
            text += piece;
        }
        benchmark::DoNotOptimize(TText::Length(text));
    }
    state.SetItemsProcessed(state.iterations() * AppendCount);
}

template <class TText>
void AppendCharacters(benchmark::State& state)
{
    for (auto _ : state) {
        typename TText::Type text;
        for (int i = 0; i < AppendCount; ++i) {
            // The sum is an int and must be narrowed back to one UTF-16 unit; the letters repeat
            // after z, so i = 27 appends b.
            text += static_cast<char16_t>(u'a' + i % 26);
        }
        benchmark::DoNotOptimize(TText::Length(text));
    }
    state.SetItemsProcessed(state.iterations() * AppendCount);
}

// Two separate bodies with the same text, and a text differing in its last unit.
template <class TText>
void CompareEqual(benchmark::State& state)
{
    const typename TText::Type a = TText::Make(LongText);
    const typename TText::Type b = TText::Make(LongText);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a == b);
    }
}

// One iteration makes two comparisons, so its time stands for the pair, while CompareEqual times a
// single one.
template <class TText>
void CompareDifferent(benchmark::State& state)
{
    const typename TText::Type a = TText::Make(LongText);
    typename TText::Type b = TText::Make(LongText);
    // Now 80 units against 79, so the lengths alone can settle this comparison.
    b += u'!';
    // Same length as a, so the difference shows only in the units themselves, at the very end.
    const typename TText::Type c = TText::Make(u"The quick brown fox jumps over the lazy dog, twice over, for a long enough texT");
    for (auto _ : state) {
        benchmark::DoNotOptimize(a == b);
        benchmark::DoNotOptimize(a == c);
    }
}

template <class TText>
void Copy(benchmark::State& state)
{
    const typename TText::Type a = TText::Make(LongText);
    for (auto _ : state) {
        // The copy is destroyed within the iteration, so its release is timed too; QString shares
        // its data here, where std::u16string duplicates the text.
        typename TText::Type copy(a);
        benchmark::DoNotOptimize(&copy);
    }
}

// Registers one operation for the three classes in turn, keeping their results together; the last
// line leaves its semicolon to the caller.
#define VELMORA_STRING_BENCHMARKS(operation)                                                                          \
    BENCHMARK_TEMPLATE(operation, CKvText);                                                                           \
    BENCHMARK_TEMPLATE(operation, CStdText);                                                                          \
    BENCHMARK_TEMPLATE(operation, CQtText)

VELMORA_STRING_BENCHMARKS(AppendStrings);
VELMORA_STRING_BENCHMARKS(AppendCharacters);
VELMORA_STRING_BENCHMARKS(CompareEqual);
VELMORA_STRING_BENCHMARKS(CompareDifferent);
VELMORA_STRING_BENCHMARKS(Copy);

} // namespace
