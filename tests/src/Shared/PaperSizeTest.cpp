// Paper sizes: lookups by identifier, name and size, and the twips conversions.
#include "Shared/PaperSize.h"

#include <gtest/gtest.h>

namespace {

// Checks the paper table in both directions, from an identifier to a size or name and from a size
// or name back to an identifier. Metric sizes are in hundredths of a millimetre, so A4 is 21000 by
// 29700. Identifier 0 is the custom row, with size 0 by 0, while an unknown identifier raises an
// internal error.
TEST(PaperSize, MetricSizesOfTheTable)
{
    struct Case {
        int id, width, height;
    } cases[] = {{4, 21000, 29700}, {1, 21600, 27900}, {2, 21600, 35600}, {3, 29700, 42000}, {5, 14800, 21000}, {0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetPaperSizeMetric(c.id), KV::CSize(c.width, c.height)) << c.id;
    }
    EXPECT_EQ(HundredthsMmValueToTwips(50), 28);
    // 21000 / 2540 * 300 is 2480.3 and 29700 / 2540 * 300 is 3507.9, so the expected 3507 shows
    // that fractions are cut off, not rounded.
    EXPECT_EQ(GetA4PaperSize300Dpi(), KV::CSize(2480, 3507));
    // 15840 twips are 11 inches, exactly 27940; the expected 27900 is that length in whole
    // millimetres.
    int v = 15840;
    TwipsValueToHundredthsMm(v);
    EXPECT_EQ(v, 27900);
    EXPECT_THROW(GetPaperSizeTwips(6), KV::CInternalException);
    EXPECT_THROW(GetPaperSizeName(-1), KV::CInternalException);
}

TEST(PaperSize, FindBySize)
{
    struct Case {
        int width, height;
        bool found;
        int id;
        bool landscape;
    } cases[] = {
        {29700, 21000, true, 4, true},  // A4 lying
        {21040, 29700, true, 4, false}, // 0.4 mm off
        {21100, 29700, false, 0, false}, // 1 mm off
        {21000, 21000, false, 0, false},
        {21590, 27940, true, 1, false},
        {20, 30, true, 0, false}, // within the tolerance of the custom row's 0 × 0
    };
    for (const Case& c : cases) {
        // Both outputs start with values the case does not expect, so a failed search must also
        // write them, as 0 and false.
        int id = -5;
        bool landscape = !c.landscape;
        EXPECT_EQ(FindPaperSizeId(KV::CSize(c.width, c.height), id, landscape), c.found) << c.width << "x" << c.height;
        EXPECT_EQ(id, c.id) << c.width << "x" << c.height;
        EXPECT_EQ(landscape, c.landscape) << c.width << "x" << c.height;
    }
}

TEST(PaperSize, NamesAndLookupByName)
{
    EXPECT_EQ(FindPaperSizeByName(u" A4 "), 4);
    EXPECT_EQ(FindPaperSizeByName(u"a4"), -1);
    EXPECT_EQ(FindPaperSizeByName(u"Tabloid"), -1);
    EXPECT_EQ(FindPaperSizeByName(u"Custom size"), 0);
    EXPECT_EQ(GetPaperSizeName(2), KV::CUnicodeString(u"US Legal"));
    KV::CArray<KV::CUnicodeString> names;
    names.Add(u"stale");
    ListPaperSizeNames(names);
    ASSERT_EQ(names.Size(), 6);
    EXPECT_EQ(names[0], KV::CUnicodeString(u"US Letter"));
    EXPECT_EQ(names[5], KV::CUnicodeString(u"Custom size"));
}

} // namespace
