// TrueType subsets as the PDF writer makes them: DejaVu Sans (6,253 glyphs)
// and IPAGothic (12,728 glyphs) cut to 10 and to 1,000 characters, read from
// memory, subset and written. The "glyph" counter is the time per glyph kept;
// the cost must stay flat per glyph kept (no pass over all glyphs for each
// glyph kept). "Parsed" variants leave the reading of the font out of the
// time, so that only the subset and the writing are measured.
//
// When Python's fontTools is installed, Pyftsubset times fontTools' subsetter
// on the same font and characters, in-process (load from memory, subset,
// save), without the interpreter's start: ours should stay within twice its
// time. Run it from an optimised build.
#include "Shared/PDFExport/Fonts/TTFParser.h"

#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

struct CBenchFont {
    std::string file;
    std::vector<std::uint8_t> bytes;
    std::vector<char16_t> chars; // the font's characters from U+0021 on, in order
};

std::string matchFontFile(const char* family)
{
    FcInit();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult status = FcResultNoMatch;
    std::string file;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &status)) {
        FcChar8* value = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch) {
            file = reinterpret_cast<const char*>(value);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

const CBenchFont& benchFont(int which)
{
    static CBenchFont fonts[2];
    CBenchFont& font = fonts[which];
    if (font.bytes.empty()) {
        font.file = matchFontFile(which == 0 ? "DejaVu Sans" : "IPAGothic");
        std::ifstream in(font.file, std::ios::binary);
        font.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        FT_Library library = nullptr;
        FT_Init_FreeType(&library);
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, font.bytes.data(), static_cast<FT_Long>(font.bytes.size()), 0, &face) == 0) {
            FT_UInt glyph = 0;
            for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0; c = FT_Get_Next_Char(face, c, &glyph)) {
                if (c > 0x20 && c < 0xFFFF) {
                    font.chars.push_back(static_cast<char16_t>(c));
                }
            }
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
    }
    return font;
}

// Every (chars.size() / count)-th character, count of them, spread over the font.
KV::CUnicodeSet pickChars(const CBenchFont& font, std::size_t count)
{
    KV::CUnicodeSet set;
    const std::size_t step = std::max<std::size_t>(1, font.chars.size() / count);
    for (std::size_t i = 0, taken = 0; i < font.chars.size() && taken < count; i += step, ++taken) {
        set.Include(font.chars[i]);
    }
    return set;
}

void setGlyphCounter(benchmark::State& state, int glyphs)
{
    state.counters["glyphs"] = glyphs;
    state.counters["glyph"] = benchmark::Counter(static_cast<double>(glyphs),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void TtfSubset(benchmark::State& state)
{
    const CBenchFont& font = benchFont(static_cast<int>(state.range(0)));
    const KV::CUnicodeSet chars = pickChars(font, static_cast<std::size_t>(state.range(1)));
    int glyphs = 0;
    for (auto _ : state) {
        CTTFParser parser(font.bytes.data(), font.bytes.size(), u"Bench");
        parser.BuildSubsetWithoutCMap(chars, KV::CUnicodeSet());
        const std::vector<std::uint8_t> file = parser.GetFontFile();
        benchmark::DoNotOptimize(file.data());
        glyphs = parser.GetNumGlyphs();
    }
    setGlyphCounter(state, glyphs);
}
BENCHMARK(TtfSubset)->ArgNames({"font", "chars"})->ArgsProduct({{0, 1}, {10, 1000}})->Unit(benchmark::kMicrosecond);

void TtfSubsetParsed(benchmark::State& state)
{
    const CBenchFont& font = benchFont(static_cast<int>(state.range(0)));
    const KV::CUnicodeSet chars = pickChars(font, static_cast<std::size_t>(state.range(1)));
    int glyphs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto parser = std::make_unique<CTTFParser>(font.bytes.data(), font.bytes.size(), u"Bench");
        state.ResumeTiming();
        parser->BuildSubsetWithoutCMap(chars, KV::CUnicodeSet());
        const std::vector<std::uint8_t> file = parser->GetFontFile();
        benchmark::DoNotOptimize(file.data());
        glyphs = parser->GetNumGlyphs();
        state.PauseTiming();
        parser.reset();
        state.ResumeTiming();
    }
    setGlyphCounter(state, glyphs);
}
BENCHMARK(TtfSubsetParsed)->ArgNames({"font", "chars"})->ArgsProduct({{0, 1}, {10, 1000}})->Unit(benchmark::kMicrosecond);

// fontTools' subsetter on the same bytes and characters, timed inside Python.
const char* const PyftsubsetScript = R"(
import io, sys, time
from fontTools import subset
from fontTools.ttLib import TTFont
data = open(sys.argv[1], 'rb').read()
chars = [int(c, 16) for c in sys.argv[2].split(',')]
rounds = int(sys.argv[3])
options = subset.Options()
options.layout_features = []
options.drop_tables += ['GSUB', 'GPOS', 'GDEF', 'kern', 'MATH', 'FFTM', 'vhea', 'vmtx']
options.glyph_names = False
options.notdef_outline = True
start = time.perf_counter()
for i in range(rounds):
    font = TTFont(io.BytesIO(data))
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=chars)
    subsetter.subset(font)
    font.save(io.BytesIO())
print((time.perf_counter() - start) / rounds)
)";

std::string findPython()
{
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        const std::string probe = std::string(python) + " -c \"import fontTools.subset\" >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) {
            return python;
        }
    }
    return {};
}

void Pyftsubset(benchmark::State& state)
{
    static const std::string python = findPython();
    if (python.empty()) {
        state.SkipWithError("fontTools is not installed (python3-fonttools)");
        return;
    }
    const CBenchFont& font = benchFont(static_cast<int>(state.range(0)));
    const KV::CUnicodeSet chars = pickChars(font, static_cast<std::size_t>(state.range(1)));
    std::string list;
    for (int c = chars.FindNext(-1); c >= 0; c = chars.FindNext(c)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%s%x", list.empty() ? "" : ",", static_cast<unsigned>(c));
        list += hex;
    }
    const std::string script = "/tmp/velmora-pyftsubset-bench.py";
    std::ofstream(script) << PyftsubsetScript;
    const std::string command = python + " " + script + " '" + font.file + "' " + list + " 5";
    for (auto _ : state) {
        double seconds = -1;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            if (std::fscanf(pipe, "%lf", &seconds) != 1) {
                seconds = -1;
            }
            pclose(pipe);
        }
        if (seconds < 0) {
            state.SkipWithError("fontTools failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::remove(script.c_str());
}
BENCHMARK(Pyftsubset)
    ->ArgNames({"font", "chars"})
    ->ArgsProduct({{0, 1}, {10, 1000}})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMicrosecond);

} // namespace
