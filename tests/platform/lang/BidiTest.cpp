// Lines read in drawing order put back into the order they are read.
#include "lang/Bidi.h"
#include "kv/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// UTF-8, so that a failure shows the texts.
std::string Utf8(const std::u16string& text)
{
    return KV::CUnicodeString(text.c_str()).ToUtf8();
}

TEST(Bidi, LinesInDrawingOrderComeBackInReadingOrder)
{
    // Hebrew shalom, olam; left to right as drawn.
    const std::u16string shalom = u"\u05E9\u05DC\u05D5\u05DD";
    const std::u16string shalomDrawn = u"\u05DD\u05D5\u05DC\u05E9";
    const std::u16string olam = u"\u05E2\u05D5\u05DC\u05DD";
    const std::u16string olamDrawn = u"\u05DD\u05DC\u05D5\u05E2";
    const struct {
        const char* what;
        std::u16string drawn;
        std::u16string read;
    } rows[] = {
        {"Latin alone", u"Name: (Anna) 12", u"Name: (Anna) 12"},
        {"Hebrew words", shalomDrawn + u" " + olamDrawn, olam + u" " + shalom},
        {"a Latin label before Hebrew", u"Name: " + shalomDrawn, u"Name: " + shalom},
        {"digits after Hebrew, brackets as their glyphs", u"123 (" + olamDrawn + u") " + shalomDrawn,
            shalom + u" (" + olam + u") 123"},
        {"the same with the brackets as typed", u"123 )" + olamDrawn + u"( " + shalomDrawn,
            shalom + u" (" + olam + u") 123"},
        {"a bracketed word alone", u"(" + shalomDrawn + u")", u"(" + shalom + u")"},
        {"a number with a dash", u"03-555 :" + shalomDrawn, shalom + u": 03-555"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Utf8(Unicode::LogicalOrderOfVisualLine(row.drawn)), Utf8(row.read));
    }
}

// A glyph named by several characters (lam-alef by its letters, a letter by
// itself and its points) moves as a whole; its characters stay as named.
TEST(Bidi, GlyphsOfSeveralCharactersAreReorderedWhole)
{
    const std::u16string lamAlef = u"\u0644\u0627";
    const std::u16string shin = u"\u05E9\u05C1\u05B8";
    const struct {
        const char* what;
        std::vector<std::u16string> drawn;
        std::u16string read;
    } rows[] = {
        {"al-salaam", {u"\u0645", lamAlef, u"\u0633", u"\u0644", u"\u0627"}, u"\u0627\u0644\u0633" + lamAlef + u"\u0645"},
        {"lam-alef alone", {lamAlef}, lamAlef},
        {"a pointed word after a label", {u"Name: ", u"\u05DD", u"\u05D5\u05B9", u"\u05DC", shin},
            u"Name: " + shin + u"\u05DC\u05D5\u05B9\u05DD"},
        {"brackets mirrored as glyphs", {u"(", u"\u05DD", lamAlef, u")"}, u"(" + lamAlef + u"\u05DD)"},
        // Named as drawn: a mark before its letter, alef before lam.
        {"shalom named as drawn", {u"\u05DD", u"\u05B9\u05D5", u"\u05DC", u"\u05B8\u05C1\u05E9"},
            shin + u"\u05DC\u05D5\u05B9\u05DD"},
        {"salaam named as drawn", {u"\u0645", u"\u0627\u0644", u"\u0633"}, u"\u0633" + lamAlef + u"\u0645"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Utf8(Unicode::LogicalOrderOfVisualGlyphs(row.drawn)), Utf8(row.read));
    }
}

TEST(Bidi, ArabicPresentationFormsBecomeTheirLetters)
{
    // Initial meem, final reh; the lam-alef ligature; the tatweel, a Latin
    // letter and a non-Arabic compatibility character stay.
    EXPECT_EQ(Utf8(Unicode::ArabicPresentationFormsToLetters(u"\uFEE3\uFEAE \uFEFB\u0640a\uFB01")),
        Utf8(u"\u0645\u0631 \u0644\u0627\u0640a\uFB01"));
    EXPECT_TRUE(Unicode::HoldsRightToLeft(u"a\u0663"));
    EXPECT_FALSE(Unicode::HoldsRightToLeft(u"Name: (Anna) 12"));
}

} // namespace
