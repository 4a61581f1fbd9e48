// The small drawing helpers of the page view: one coordinate of a cubic
// Bezier curve, and the GDI fonts made from the program's font descriptions.
#include "Form/Blocks/HintFont.h"
#include "Layout/BezierCoordinate.h"
#include "Shared/GDITools.h"
#include "TextLayout/TextFormatInfoImpl.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(BezierCoordinate, EndsAreExactAndHalvesRoundAwayFromZero)
{
    EXPECT_EQ(GetBezierCoordinate(7, 100, -50, 13, 0.0), 7);
    EXPECT_EQ(GetBezierCoordinate(7, 100, -50, 13, 1.0), 13);
    // A straight run from -5 to 0 (and 0 to 5) is at -2.5 (2.5) half way.
    EXPECT_EQ(GetBezierCoordinate(-5, -5, 0, 0, 0.5), -3);
    EXPECT_EQ(GetBezierCoordinate(0, 0, 5, 5, 0.5), 3);
    EXPECT_EQ(GetBezierCoordinate(0, 0, 0, 0, 0.5), 0);
    // Outside 0..1 the same polynomial: the line 0, 1, 2, 3 at t = 2 is 6.
    EXPECT_EQ(GetBezierCoordinate(0, 1, 2, 3, 2.0), 6);
}

TEST(BezierCoordinate, ControlValuesNearTheIntLimitsDoNotOverflow)
{
    EXPECT_EQ(GetBezierCoordinate(INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0.5), INT_MAX);
    EXPECT_EQ(GetBezierCoordinate(INT_MIN + 1, INT_MIN + 1, INT_MIN + 1, INT_MIN + 1, 0.25), INT_MIN + 1);
}

TEST(LogFontFromTextFormat, CutsTheFaceAndTurnsWithTheTextOrientation)
{
    CCharFormatInfoImpl character;
    const std::u16string face(40, u'F');
    character.SetFontName(KV::CUnicodeString(face.c_str()));
    character.SetFontSize(12);
    character.SetBold(true);
    CTextFormatInfoImpl text;
    const struct {
        int orientation;
        int escapement;
    } rows[] = {{0, 0}, {1, 900}, {2, -900}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.orientation);
        text.SetOrientation(row.orientation);
        LOGFONTW log;
        log.lfWidth = 9;
        MakeLogFontFromTextFormat(character, text, log, nullptr, 1, 1);
        EXPECT_EQ(std::u16string(log.lfFaceName), face.substr(0, 31));
        EXPECT_EQ(log.lfEscapement, row.escapement);
        EXPECT_EQ(log.lfOrientation, row.escapement);
        EXPECT_EQ(log.lfWeight, 700);
        EXPECT_EQ(log.lfWidth, 0) << "the structure is cleared first";
        EXPECT_EQ(log.lfCharSet, DEFAULT_CHARSET);
    }
}

} // namespace
