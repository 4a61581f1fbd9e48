// The CFF subsetter over hand-made programs.
#include "CffTestProgram.h"

#include "Shared/PDFExport/Fonts/CFFSubset.h"
#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

// A subset of many glyphs that each reach long subroutines is made: the
// walk's step limit, which stops a charstring that calls itself on and on,
// holds for each glyph, not for the glyphs of the subset together.
TEST(CffSubset, ASubsetOfManyGlyphsWithLongSubroutinesIsMade)
{
    CCffProgram program;
    program.glyphs = 200;
    // A global subroutine of a thousand steps: "0 0 rmoveto" again and again.
    CffBytes subroutine;
    for (int i = 0; i < 333; ++i) {
        subroutine.insert(subroutine.end(), {139, 139, 21});
    }
    subroutine.push_back(11);
    program.globalSubrItems = {subroutine};
    // Every glyph calls it six times (-107 is index 0 with one subroutine).
    program.charString.clear();
    for (int i = 0; i < 6; ++i) {
        program.charString.insert(program.charString.end(), {32, 29});
    }
    program.charString.push_back(14);
    const CffBytes bytes = program.Build();
    const CCffFontProgram font(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), u"TestFont");
    std::set<int> all;
    for (int g = 0; g < program.glyphs; ++g) {
        all.insert(g);
    }
    std::vector<int> kept;
    try {
        const std::vector<std::uint8_t> subset = font.Subset(all, kept);
        EXPECT_FALSE(subset.empty());
    } catch (const KV::CException& error) {
        ADD_FAILURE() << error.MessageText().ToUtf8();
    }
    EXPECT_EQ(kept.size(), all.size());
}

} // namespace
