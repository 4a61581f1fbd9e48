// Arabic contextual shaping of the text drawer's rows: the generated letter and
// ligature tables, joining, ligatures, forms and right-to-left runs.
#include "Shared/ExportSupport/Tools/ArabicSupport.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr char16_t Alef = 0x0627;
constexpr char16_t Beh = 0x0628;
constexpr char16_t Lam = 0x0644;
constexpr char16_t Meem = 0x0645;
constexpr char16_t AlefMaksura = 0x0649;
constexpr char16_t Fatha = 0x064E;

std::u16string str(const KV::CUnicodeString& s)
{
    return std::u16string(s.Ptr(), static_cast<std::size_t>(s.Length()));
}

// A run of clusters, listed in visual order as the text drawer lists them.
CDrawRun* addRun(CDrawRow& row, std::initializer_list<std::u16string> clusters, bool rightToLeft = false)
{
    auto* run = new CDrawRun;
    run->RightToLeft = rightToLeft;
    for (const std::u16string& text : clusters) {
        auto* cluster = new CDrawCluster;
        cluster->Text = KV::CUnicodeString(text.c_str(), static_cast<int>(text.size()));
        run->Clusters.AddTail(cluster);
        run->Text += cluster->Text;
        row.Text += cluster->Text;
    }
    row.Runs.AddTail(run);
    return run;
}

std::u16string shapeOneRun(std::initializer_list<std::u16string> clusters, bool rightToLeft = false)
{
    CDrawRow row;
    addRun(row, clusters, rightToLeft);
    EXPECT_TRUE(CArabicShaper(&row).Shape());
    return str(row.Text);
}

TEST(ArabicSupport, TheGeneratedTablesHaveTheSizesOfUnicodesPositionalForms)
{
    EXPECT_EQ(ArabicTables::GetLetterCount(), 76);
    EXPECT_EQ(ArabicTables::GetLigatures(AP_Initial).GetEntryCount(), 80);
    EXPECT_EQ(ArabicTables::GetLigatures(AP_Isolated).GetEntryCount(), 150);
    EXPECT_EQ(ArabicTables::GetLigatures(AP_Medial).GetEntryCount(), 33);
    EXPECT_EQ(ArabicTables::GetLigatures(AP_Final).GetEntryCount(), 149);
    const CArabicLetterForms* letters = ArabicTables::GetLetters();
    for (int i = 1; i < ArabicTables::GetLetterCount(); ++i) {
        EXPECT_LT(letters[i - 1].Letter, letters[i].Letter) << "sorted by letter";
    }
}

TEST(ArabicSupport, LetterRowsHoldTheFormsOfTheDecompositions)
{
    struct Row {
        char16_t letter;
        char16_t forms[4]; // isolated, initial, medial, final
    };
    const Row rows[] = {
        {Beh, {0xFE8F, 0xFE91, 0xFE92, 0xFE90}},
        {Alef, {0xFE8D, 0, 0, 0xFE8E}},
        {0x0621, {0xFE80, 0, 0, 0}},             // hamza stands alone
        {AlefMaksura, {0xFEEF, 0, 0, 0xFEF0}},   // only these two
        {0x06CC, {0xFBFC, 0xFBFE, 0xFBFF, 0xFBFD}}, // Farsi yeh
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.letter));
        const CArabicLetterForms* found = ArabicTables::FindLetter(row.letter);
        ASSERT_NE(found, nullptr);
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(found->Forms[p], row.forms[p]) << "position " << p;
        }
    }
    EXPECT_EQ(ArabicTables::FindLetter(u'a'), nullptr);
    EXPECT_TRUE(ArabicTables::JoinsToPreceding(Alef));
    EXPECT_FALSE(ArabicTables::JoinsToFollowing(Alef));
    EXPECT_FALSE(ArabicTables::JoinsToFollowing(AlefMaksura));
}

TEST(ArabicSupport, LigatureTablesMatchWholeKeysOnly)
{
    const char16_t lamAlef[] = {Lam, Alef};
    const char16_t lamAlefBeh[] = {Lam, Alef, Beh};
    const CArabicLigatureTable& isolated = ArabicTables::GetLigatures(AP_Isolated);
    EXPECT_EQ(isolated.Find(lamAlef, 2), 0xFEFB);
    EXPECT_EQ(ArabicTables::GetLigatures(AP_Final).Find(lamAlef, 2), 0xFEFC);
    EXPECT_EQ(isolated.Find(lamAlef, 1), 0);
    EXPECT_EQ(isolated.Find(lamAlefBeh, 3), 0);
    const char16_t lamMeem[] = {Lam, Meem};
    EXPECT_EQ(ArabicTables::GetLigatures(AP_Initial).Find(lamMeem, 2), 0xFCCC);
    // Left out on purpose: a second form of a key and initial keys of three letters.
    const char16_t yehHamzaMaksura[] = {0x0626, AlefMaksura};
    EXPECT_EQ(isolated.Find(yehHamzaMaksura, 2), 0xFC03);
}

TEST(ArabicSupport, ARowWithoutArabicIsLeftAsItIs)
{
    CDrawRow row;
    CDrawRun* run = addRun(row, {u"ab", u"c"});
    EXPECT_FALSE(CArabicShaper(&row).Shape());
    EXPECT_EQ(str(row.Text), u"abc");
    EXPECT_EQ(str(run->Text), u"abc");
    EXPECT_THROW(CArabicShaper(nullptr), KV::CInternalException);
}

TEST(ArabicSupport, RightToLeftRunsWithoutArabicTurnIntoVisualOrder)
{
    // A Hebrew row, having no Arabic, turns to visual order all the same: the
    // word's last letter first; the Latin run between the two words stays as it
    // is.
    CDrawRow row;
    CDrawRun* second = addRun(row, {{0x05DD}, {0x05DC}, {0x05D5}, {0x05E2}}, true);
    addRun(row, {u" abc 123 "});
    CDrawRun* first = addRun(row, {{0x05DD}, {0x05D5}, {0x05DC}, {0x05E9, 0x05C1}}, true);
    EXPECT_TRUE(CArabicShaper(&row).Shape());
    EXPECT_EQ(str(second->Text), (std::u16string{0x05DD, 0x05DC, 0x05D5, 0x05E2}));
    EXPECT_FALSE(second->RightToLeft);
    EXPECT_EQ(str(first->Text), (std::u16string{0x05DD, 0x05D5, 0x05DC, 0x05C1, 0x05E9}));
    EXPECT_EQ(str(row.Text), str(second->Text) + u" abc 123 " + str(first->Text));
}

// Drawn left to right, a right-to-left run's paired characters take their
// mirrors, as the bidi algorithm draws them at a right-to-left level, each
// carried as a stand-in that draws the mirror and reads as the character
// typed; a left-to-right run keeps its own.
TEST(ArabicSupport, PairedCharactersOfRightToLeftRunsAreMirrored)
{
    const auto mirrored = [](char16_t typed) {
        const char16_t standIn = MirroredPairs::StandInOf(typed);
        EXPECT_NE(standIn, typed);
        EXPECT_EQ(MirroredPairs::TypedOf(standIn), typed);
        return standIn;
    };
    for (const char16_t* const text : {u"()", u"[]", u"{}", u"<>", u"\u00AB\u00BB"}) {
        const std::u16string pair(text);
        SCOPED_TRACE(std::string(pair.begin(), pair.end()));
        CDrawRow row;
        // Visual order of the logical "pair[0] bet alef pair[1]".
        CDrawRun* hebrew = addRun(row, {{pair[1]}, {0x05D0}, {0x05D1}, {pair[0]}}, true);
        CDrawRun* latin = addRun(row, {{pair[0]}, {u'x'}, {pair[1]}});
        CDrawRun* arabic = addRun(row, {{pair[1]}, {Beh}, {pair[0]}}, true);
        EXPECT_TRUE(CArabicShaper(&row).Shape());
        const std::u16string open{mirrored(pair[1])};
        const std::u16string close{mirrored(pair[0])};
        EXPECT_EQ(str(hebrew->Text), open + u"\u05D0\u05D1" + close);
        EXPECT_EQ(str(latin->Text), (std::u16string{pair[0], u'x', pair[1]}));
        EXPECT_EQ(str(arabic->Text), open + u"\uFE8F" + close);
        // What is drawn: the mirrors, opening towards the letters.
        EXPECT_EQ(MirroredPairs::DrawnOf(open[0]), pair[0]);
        EXPECT_EQ(MirroredPairs::DrawnOf(close[0]), pair[1]);
    }
    // Characters without a stand-in are themselves.
    for (char16_t ch : {u'a', u'(', char16_t(0x05D0), char16_t(0xFDEF)}) {
        EXPECT_EQ(MirroredPairs::DrawnOf(ch), ch);
        EXPECT_EQ(MirroredPairs::TypedOf(ch), 0);
    }
    EXPECT_EQ(MirroredPairs::StandInOf(u'a'), 0);
}

TEST(ArabicSupport, PresentationFormsReadBackAsTheLettersTheyStandFor)
{
    EXPECT_EQ(str(ArabicTables::LettersOf(0xFE91)), std::u16string{Beh});
    EXPECT_EQ(str(ArabicTables::LettersOf(0xFE8E)), std::u16string{Alef});
    EXPECT_EQ(str(ArabicTables::LettersOf(0xFEFB)), (std::u16string{Lam, Alef}));
    EXPECT_EQ(str(ArabicTables::LettersOf(0xFCCC)), (std::u16string{Lam, Meem}));
    EXPECT_TRUE(ArabicTables::LettersOf(Beh).IsEmpty());
    EXPECT_TRUE(ArabicTables::LettersOf(u'a').IsEmpty());
    // Every form the shaper writes reads back as its letter.
    for (int i = 0; i < ArabicTables::GetLetterCount(); ++i) {
        const CArabicLetterForms& row = ArabicTables::GetLetters()[i];
        for (char16_t form : row.Forms) {
            if (form != 0) {
                EXPECT_EQ(str(ArabicTables::LettersOf(form)), std::u16string(1, row.Letter)) << static_cast<int>(form);
            }
        }
    }
}

TEST(ArabicSupport, LettersTakeTheFormOfTheirPlaceInTheWord)
{
    struct Case {
        const char* name;
        std::initializer_list<std::u16string> clusters;
        std::u16string shaped;
    };
    const Case cases[] = {
        {"beh beh beh", {{Beh}, {Beh}, {Beh}}, {0xFE91, 0xFE92, 0xFE90}},
        {"alef does not join on: beh after it stands alone", {{Alef}, {Beh}}, {Alef, 0xFE8F}},
        {"lam alef in one cluster becomes the isolated ligature", {{Lam, Alef}}, {0xFEFB}},
        {"beh then lam alef: the final ligature", {{Beh}, {Lam, Alef}}, {0xFE91, 0xFEFC}},
        {"an isolated letter drops its mark", {{Beh, Fatha}}, {0xFE8F}},
        {"a medial letter keeps its mark", {{Beh}, {Beh, Fatha}, {Beh}}, {0xFE91, 0xFE92, Fatha, 0xFE90}},
        {"an empty cluster joins nothing", {{Beh}, {}, {Beh}}, {0xFE8F, 0xFE8F}},
        {"a Latin letter breaks the word", {{Beh}, {u'x'}, {Beh}}, {0xFE8F, u'x', 0xFE8F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shapeOneRun(c.clusters), c.shaped);
    }
}

// An initial or medial ligature joins to the letter after it, which so takes
// its final form rather than standing alone.
TEST(ArabicSupport, ALetterAfterAnInitialOrMedialLigatureTakesItsJoinedForm)
{
    EXPECT_EQ(shapeOneRun({{Lam, Meem}, {Beh}}), (std::u16string{0xFCCC, 0xFE90}));
    EXPECT_EQ(shapeOneRun({{Beh}, {Lam, Meem}, {Beh}}), (std::u16string{0xFE91, 0xFCED, 0xFE90}));
    EXPECT_EQ(shapeOneRun({{Beh}, {Lam, Meem}}), (std::u16string{0xFE91, 0xFC85}));
}

TEST(ArabicSupport, RightToLeftRunsAreShapedInLogicalOrderAndTurnedIntoVisualOrder)
{
    CDrawRow row;
    addRun(row, {u"a"});
    // Visual order: the word's last letter first.
    CDrawRun* run = addRun(row, {{Beh}, {Beh, Fatha}, {Beh}}, true);
    EXPECT_TRUE(CArabicShaper(&row).Shape());
    const std::u16string visual{0xFE90, Fatha, 0xFE92, 0xFE91};
    EXPECT_EQ(str(run->Text), visual);
    EXPECT_FALSE(run->RightToLeft);
    EXPECT_EQ(str(row.Text), u"a" + visual);
}

} // namespace
