// Bidirectional reordering: visual positions, mirroring, the weak-type rules
// that decide numbers and terminators, line by line reversal, and the refusal
// of explicit embeddings.
#include "Shared/BidiOrderHelper.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Hebrew letters (R), Arabic letters (AL), Arabic-Indic digits (AN).
constexpr char16_t BidiAlef = 0x05D0;
constexpr char16_t BidiBet = 0x05D1;
constexpr char16_t Gimel = 0x05D2;
constexpr char16_t Dalet = 0x05D3;
constexpr char16_t ArabicBeh = 0x0628;
constexpr char16_t ArabicOne = 0x0661;
constexpr char16_t ArabicTwo = 0x0662;
// The base direction of the text, passed to OrderBidiText as 0 or 1.
constexpr std::uint8_t LeftToRight = 0;
constexpr std::uint8_t RightToLeft = 1;

// Element i of visual is the place, counted from the left, where character i of the text is shown.
// The text itself stays in logical order; mirroring replaces characters without moving them.
struct CResult {
    std::vector<int> visual;
    std::u16string text;
};

// Works on its own copy of the text, because OrderBidiText mirrors brackets in the string it is
// given.
CResult order(const std::u16string& text, std::uint8_t rightToLeft)
{
    KV::CUnicodeString s(text.c_str(), static_cast<int>(text.size()));
    KV::CArray<int> visual;
    visual.Add(99); // emptied by the call
    OrderBidiText(s, rightToLeft, visual);
    return {std::vector<int>(visual.begin(), visual.end()), std::u16string(s.Ptr(), static_cast<std::size_t>(s.Length()))};
}

TEST(BidiOrderHelper, AnEmptyTextGivesAnEmptyOrder)
{
    const CResult r = order(u"", LeftToRight);
    EXPECT_TRUE(r.visual.empty());
    EXPECT_TRUE(r.text.empty());
}

TEST(BidiOrderHelper, LeftToRightTextKeepsItsOrderAndItsCharacters)
{
    const CResult r = order(u"a (b) 12", LeftToRight);
    EXPECT_EQ(r.visual, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(r.text, u"a (b) 12");
}

TEST(BidiOrderHelper, ABracketAmongRightToLeftLettersIsMirroredInPlace)
{
    // The bracket lies between two Hebrew letters and takes their direction. It is shown in the
    // middle and becomes a closing one, still at index 1 of the text.
    const CResult r = order({BidiAlef, u'(', BidiBet}, LeftToRight);
    EXPECT_EQ(r.visual, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(r.text, (std::u16string{BidiAlef, u')', BidiBet}));
}

TEST(BidiOrderHelper, VisualOrdersOfWeakTypes)
{
    struct Case {
        const char* name;
        std::u16string text;
        std::uint8_t direction;
        std::vector<int> visual;
    };
    // In the first row the letter is shown at place 2 and the digits at 0 and 1, so the digits
    // read forwards to its left. The two terminator rows differ on purpose of the rule they pin:
    // before a number the nearer sign joins it and the farther one goes with the Hebrew letter,
    // giving $1$ and then the letter; after a number both signs join it.
    const Case cases[] = {
        {"digits after an Arabic letter are Arabic numbers and keep their order", {ArabicBeh, u'1', u'2'}, LeftToRight,
            {2, 0, 1}},
        {"two terminators before a number: only the second joins it", {BidiAlef, u'$', u'$', u'1'}, LeftToRight,
            {3, 2, 0, 1}},
        {"two terminators after a number: both join it", {BidiAlef, u'1', u'$', u'$'}, LeftToRight, {3, 0, 1, 2}},
        {"a plus between numbers joins them", u"1+2", RightToLeft, {0, 1, 2}},
        {"a comma between Arabic numbers joins them", {ArabicOne, u',', ArabicTwo}, LeftToRight, {0, 1, 2}},
        {"Arabic numbers alone keep their order", {ArabicOne, ArabicTwo}, LeftToRight, {0, 1}},
        {"a mark takes the type of its letter", {BidiAlef, 0x05B0, u'a'}, LeftToRight, {1, 0, 2}},
        {"a number after a Latin letter counts as Latin, so the space after it does", {u'a', u'1', u' ', BidiAlef},
            LeftToRight, {0, 1, 2, 3}},
        {"a number after a Hebrew letter pulls the space between into the right-to-left run", {BidiAlef, u'1', u' ', BidiBet},
            LeftToRight, {3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(order(c.text, c.direction).visual, c.visual);
    }
}

TEST(BidiOrderHelper, LinesAreReversedOneByOneAndKeepTheirBreaksAtTheirEnds)
{
    // Places count from the start of the whole text, not of the line: the second line's letters
    // swap between 3 and 4, and the breaks stay at 2 and 5.
    const CResult r = order({BidiAlef, BidiBet, u'\n', Gimel, Dalet, u'\n'}, LeftToRight);
    EXPECT_EQ(r.visual, (std::vector<int>{1, 0, 2, 4, 3, 5}));
    // A line separator ends a line too.
    EXPECT_EQ(order({BidiAlef, BidiBet, 0x2028, Gimel, Dalet}, LeftToRight).visual, (std::vector<int>{1, 0, 2, 4, 3}));
}

// The space is shown at 0 and the letters before it at 1 and 2. The break keeps place 3, and the
// Latin letters of the next line keep their order at 4 and 5.
TEST(BidiOrderHelper, SpaceBeforeALineBreakGoesToTheParagraphLevel)
{
    // In a right-to-left text the space would otherwise stay with the Latin
    // letters before it; at the paragraph level it goes to the line's left end.
    EXPECT_EQ(order(u"ab \ncd", RightToLeft).visual, (std::vector<int>{1, 2, 0, 3, 4, 5}));
}

TEST(BidiOrderHelper, EmbeddingMarksAndBoundaryNeutralsAreRefusedBeforeAnyChange)
{
    // The refused mark comes last, after a bracket that would be mirrored between right-to-left
    // characters. The whole text therefore has to be checked before the first change, or the
    // caller would be left with a half-converted string or an emptied order.
    for (char16_t mark : {char16_t(0x202A), char16_t(0x202B), char16_t(0x202C), char16_t(0x202D), char16_t(0x202E),
             char16_t(0x200D)}) {
        SCOPED_TRACE(static_cast<int>(mark));
        KV::CUnicodeString text(std::u16string{BidiAlef, u'(', mark}.c_str(), 3);
        KV::CArray<int> visual;
        visual.Add(7);
        EXPECT_THROW(OrderBidiText(text, LeftToRight, visual), KV::CInternalException);
        EXPECT_EQ(text[1], u'(');
        ASSERT_EQ(visual.Size(), 1);
        EXPECT_EQ(visual[0], 7);
    }
}

} // namespace
