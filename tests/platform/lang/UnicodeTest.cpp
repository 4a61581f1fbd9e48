// The language layer's character properties: bidirectional categories in the
// reordering's numbering and mirrored pairs.
#include "lang/Unicode.h"

#include <gtest/gtest.h>

namespace {

// Pins down the bidirectional category of sample characters, the number behind each category, and
// the mirrored partner of brackets and similar signs. The numbers matter as much as the names,
// because the reordering works with them, so moving an enumerator would break it even if the
// lookup stayed right.
TEST(Unicode, BidiCategoriesComeInTheNumberingOfTheReordering)
{
    struct Row {
        const char* name;
        char16_t ch;
        Unicode::TBidirectionalCategory category;
        int code;
    };
    // One row for each number from 0 to 18; 19 collects categories without a number of their own,
    // which is why both isolates share it.
    const Row rows[] = {
        {"Latin letter", u'a', Unicode::BC_L, 0},
        {"LRE", 0x202A, Unicode::BC_LRE, 1},
        {"LRO", 0x202D, Unicode::BC_LRO, 2},
        {"Hebrew alef", 0x05D0, Unicode::BC_R, 3},
        {"Arabic beh", 0x0628, Unicode::BC_AL, 4},
        {"RLE", 0x202B, Unicode::BC_RLE, 5},
        {"RLO", 0x202E, Unicode::BC_RLO, 6},
        {"PDF", 0x202C, Unicode::BC_PDF, 7},
        {"digit", u'7', Unicode::BC_EN, 8},
        {"plus", u'+', Unicode::BC_ES, 9},
        {"dollar", u'$', Unicode::BC_ET, 10},
        {"Arabic-Indic digit", 0x0663, Unicode::BC_AN, 11},
        {"comma", u',', Unicode::BC_CS, 12},
        {"fatha", 0x064E, Unicode::BC_NSM, 13},
        {"zero width joiner", 0x200D, Unicode::BC_BN, 14},
        {"line feed", u'\n', Unicode::BC_B, 15},
        {"tab", u'\t', Unicode::BC_S, 16},
        {"space", u' ', Unicode::BC_WS, 17},
        {"exclamation mark", u'!', Unicode::BC_ON, 18},
        {"right-to-left isolate", 0x2067, Unicode::BC_Other, 19},
        {"pop directional isolate", 0x2069, Unicode::BC_Other, 19},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Unicode::GetBidiCategory(row.ch), row.category);
        // Compares the enumerator's value, not the lookup's result, so a change in the enum's
        // order shows up here.
        EXPECT_EQ(static_cast<int>(row.category), row.code);
    }
}

TEST(Unicode, MirroredPairsGoBothWaysAndOtherCharactersMirrorThemselves)
{
    EXPECT_EQ(Unicode::GetMirroredPair(u'('), u')');
    EXPECT_EQ(Unicode::GetMirroredPair(u')'), u'(');
    EXPECT_EQ(Unicode::GetMirroredPair(u'<'), u'>');
    EXPECT_EQ(Unicode::GetMirroredPair(0x00AB), 0x00BB); // « »
    // A character without a partner comes back unchanged, so callers can map a whole text without
    // asking first which characters have one.
    EXPECT_EQ(Unicode::GetMirroredPair(u'a'), u'a');
    EXPECT_EQ(Unicode::GetMirroredPair(0x0628), 0x0628);
}

} // namespace
