// A compiled pattern machine over 10^6 characters, against std::regex and
// ICU's uregex matching the equivalent expression over the same records.
//
// The text is 10,000 records of 100 characters, each matched whole: two
// capitals, a hyphen, five digits and lower-case words; every seventh
// record ends in a digit and does not match.
#include "RegExpTestTools.h"

#include <benchmark/benchmark.h>
#include <unicode/uregex.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// Quoted text is literal here, and {1-} stands where EcmaPattern has +. The two must keep
// accepting the same strings, or the benchmarks no longer do equal work.
const char16_t* const QuorixPattern = u"[A-Z]{2} \"-\" [0-9]{5} (\" \" [a-z]{1-}){1-}";
const char* const EcmaPattern = "[A-Z]{2}-[0-9]{5}( [a-z]+)+";
constexpr int RecordCount = 10000;
constexpr int RecordLength = 100;

// The fixed seed and unsigned wraparound give the same records on every run, so the figures stay
// comparable between runs.
std::vector<std::u16string> makeRecords()
{
    std::vector<std::u16string> records;
    unsigned seed = 12345;
    auto next = [&seed](unsigned range) {
        seed = seed * 1103515245U + 12345U;
        // The high bits are used because the low bits of a generator modulo a power of two repeat
        // after short periods.
        return (seed >> 16) % range;
    };
    for (int r = 0; r < RecordCount; ++r) {
        std::u16string record;
        record += static_cast<char16_t>(u'A' + next(26));
        record += static_cast<char16_t>(u'A' + next(26));
        record += u'-';
        for (int d = 0; d < 5; ++d) {
            record += static_cast<char16_t>(u'0' + next(10));
        }
        while (record.size() < RecordLength) {
            record += u' ';
            const unsigned length = 1 + next(9);
            // The length check cuts the last word to fit: at 95 characters, the space makes 96 and
            // a drawn length of 9 adds only 4 letters.
            for (unsigned c = 0; c < length && record.size() < RecordLength; ++c) {
                record += static_cast<char16_t>(u'a' + next(26));
            }
        }
        // A space landing on the 100th character would leave an empty word and spoil the match, so
        // a letter replaces it and lengthens the previous word.
        if (record.back() == u' ') {
            record.back() = u'x';
        }
        // Records 0, 7, ... 9996 fail at their last character only, so 1,429 are refused and 8,571
        // should match.
        if (r % 7 == 0) {
            record.back() = u'7';
        }
        records.push_back(record);
    }
    return records;
}

const std::vector<std::u16string>& records()
{
    // Built on the first call and kept until exit, so references and pointers into the records
    // stay valid between benchmarks.
    static const std::vector<std::u16string> all = makeRecords();
    return all;
}

// Items are characters, 1,000,000 per iteration; matches is the count of one pass, to compare
// between the engines.
void setCounters(benchmark::State& state, int matches)
{
    state.SetItemsProcessed(state.iterations() * RecordCount * RecordLength);
    state.counters["matches"] = matches;
}

void CompiledMachine(benchmark::State& state)
{
    const auto root = RegExpTest::ParseQuorix(QuorixPattern);
    const KV::CPtr<IMachine> machine = RegExpTest::Compile(*root);
    int matches = 0;
    for (auto _ : state) {
        // Reset on each iteration, so that the counter reports a single pass.
        matches = 0;
        for (const std::u16string& record : records()) {
            matches += RegExpTest::Accepts(*machine, record) ? 1 : 0;
        }
    }
    setCounters(state, matches);
}
BENCHMARK(CompiledMachine)->Unit(benchmark::kMillisecond);

void StdRegex(benchmark::State& state)
{
    const std::regex expression(EcmaPattern);
    std::vector<std::string> narrow;
    for (const std::u16string& record : records()) {
        narrow.emplace_back(record.begin(), record.end()); // ASCII only
    }
    int matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (const std::string& record : narrow) {
            // regex_match must consume the whole record, so the pattern needs no anchors.
            matches += std::regex_match(record, expression) ? 1 : 0;
        }
    }
    setCounters(state, matches);
}
BENCHMARK(StdRegex)->Unit(benchmark::kMillisecond);

void IcuRegex(benchmark::State& state)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::u16string pattern(EcmaPattern, EcmaPattern + std::char_traits<char>::length(EcmaPattern));
    URegularExpression* expression =
        uregex_open(pattern.data(), static_cast<int32_t>(pattern.size()), 0, nullptr, &status);
    int matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (const std::u16string& record : records()) {
            // ICU does not copy the text, so the record must outlive its matching.
            uregex_setText(expression, record.data(), static_cast<int32_t>(record.size()), &status);
            matches += uregex_matches(expression, 0, &status) ? 1 : 0;
        }
    }
    // ICU calls do nothing once status holds a failure, so this one check covers the opening and
    // every match.
    if (U_FAILURE(status)) {
        state.SkipWithError("ICU failed");
    }
    uregex_close(expression);
    setCounters(state, matches);
}
BENCHMARK(IcuRegex)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
