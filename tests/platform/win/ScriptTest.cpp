// The shaping interface: items by script and direction, break attributes,
// shaping into clusters (checked against HarfBuzz shaping the font file the
// GDI layer serves), placing, run order, glyph output, and the retries the
// layout makes when an array is too short.
#include "GdiCanvas.h"

#include <gtest/gtest.h>
#include <hb.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A memory device context with a font selected and a shaping cache for it.
class CShapingContext {
public:
    // Members are initialized in the order they are declared, not in the order of this list, so
    // dc, log and font must stay declared in that sequence: the font is created from log. A
    // negative height asks for that many pixels per em.
    explicit CShapingContext(const char16_t* face, int height = -32)
        : dc(CreateCompatibleDC(nullptr)), log(logFont(face, height)), font(CreateFontIndirectW(&log))
    {
        old = SelectObject(dc, font);
    }
    // The old font goes back in before DeleteObject, because GDI does not delete an object
    // properly while it is selected into a device context.
    ~CShapingContext()
    {
        ScriptFreeCache(&cache);
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
    }
    // The destructor releases the handles, so a copy would release them a second time.
    CShapingContext(const CShapingContext&) = delete;
    CShapingContext& operator=(const CShapingContext&) = delete;

    HDC dc;
    LOGFONTW log;
    HFONT font;
    HGDIOBJ old = nullptr;
    SCRIPT_CACHE cache = nullptr;
};

struct CItems {
    // Holds count + 1 entries. The terminator's iCharPos is the text length, so the end of item i
    // is the start of entry i + 1, for the last item too.
    std::vector<SCRIPT_ITEM> items; // with the terminator
    int count = 0;
};

// Itemizes as the layout does: capacity count + 1, doubled on E_OUTOFMEMORY.
CItems itemize(const std::u16string& text, int level = 0, int capacity = -1, int* attempts = nullptr)
{
    SCRIPT_CONTROL control{};
    SCRIPT_STATE state{};
    state.uBidiLevel = static_cast<WORD>(level);
    CItems result;
    // With one item per character at worst, plus the terminator, the default size is enough on the
    // first try. Only a test that passes a small capacity sees a retry.
    int size = capacity > 0 ? capacity : static_cast<int>(text.size()) + 1;
    // The continue below still runs the step, which counts the attempt and doubles the size: a
    // capacity of 2 is followed by 4 and 8. Any result other than E_OUTOFMEMORY ends the loop.
    for (int attempt = 1;; ++attempt, size *= 2) {
        result.items.assign(static_cast<std::size_t>(size), SCRIPT_ITEM{});
        const HRESULT hr = ScriptItemize(text.data(), static_cast<int>(text.size()), size, &control, &state, result.items.data(), &result.count);
        if (hr == E_OUTOFMEMORY) {
            continue;
        }
        // An ASSERT would not compile in a function that returns a value, so a failure is recorded
        // and the code goes on. After one, count is normally still 0 and a single blank item
        // remains, so items[0] can be read.
        EXPECT_EQ(hr, S_OK);
        if (attempts != nullptr) {
            *attempts = attempt;
        }
        result.items.resize(static_cast<std::size_t>(result.count) + 1);
        return result;
    }
}

// Script numbers are compared with those of sample texts instead of being written out, which keeps
// the tests free of the numbering. Only the first item counts, so the sample should be of one
// script.
int scriptOf(const std::u16string& text)
{
    return itemize(text).items[0].a.eScript;
}

// Two kinds of index meet here. The clusters have one entry per character, holding the index of a
// glyph; the other arrays have one entry per glyph, in visual order. After a failed shaping only
// the result is meaningful, since the arrays keep their trial size.
struct CShaped {
    HRESULT result = S_OK;
    std::vector<WORD> glyphs;
    std::vector<WORD> clusters;
    std::vector<SCRIPT_VISATTR> attributes;
    std::vector<int> advances;
    std::vector<GOFFSET> offsets;
};

// Shapes and places one item as the layout does: glyph capacity 1.5 n + 16
// (or the given one), doubled on E_OUTOFMEMORY.
CShaped shape(CShapingContext& context, const std::u16string& text, SCRIPT_ANALYSIS analysis, int capacity = -1, int* attempts = nullptr)
{
    CShaped shaped;
    const int n = static_cast<int>(text.size());
    // For 3 characters this gives 4 + 16 = 20 glyphs, for 8 it gives 12 + 16 = 28.
    int size = capacity > 0 ? capacity : n * 3 / 2 + 16;
    // Sized once outside the loop, because its length depends on the characters and not on the
    // glyph capacity being tried.
    shaped.clusters.resize(static_cast<std::size_t>(n));
    int count = 0;
    for (int attempt = 1;; ++attempt, size *= 2) {
        shaped.glyphs.assign(static_cast<std::size_t>(size), 0);
        shaped.attributes.assign(static_cast<std::size_t>(size), SCRIPT_VISATTR{});
        // The analysis was taken by value, so anything the call writes into it stays in this
        // function and reaches ScriptPlace, but not the caller.
        shaped.result = ScriptShape(context.dc, &context.cache, text.data(), n, size, &analysis, shaped.glyphs.data(),
            shaped.clusters.data(), shaped.attributes.data(), &count);
        if (attempts != nullptr) {
            *attempts = attempt;
        }
        if (shaped.result != E_OUTOFMEMORY) {
            break;
        }
    }
    if (FAILED(shaped.result)) {
        return shaped;
    }
    // The arrays are cut from the trial capacity to the real glyph count before placing, so that
    // their sizes can be used as glyph counts by the tests.
    shaped.glyphs.resize(static_cast<std::size_t>(count));
    shaped.attributes.resize(static_cast<std::size_t>(count));
    shaped.advances.resize(static_cast<std::size_t>(count));
    shaped.offsets.resize(static_cast<std::size_t>(count));
    EXPECT_EQ(ScriptPlace(context.dc, &context.cache, shaped.glyphs.data(), count, shaped.attributes.data(), &analysis,
                  shaped.advances.data(), shaped.offsets.data(), nullptr),
        S_OK);
    return shaped;
}

// Gives the analysis of the first item only. A test that applies it to a whole text relies on that
// text being a single item, or means to shape the rest under the first item's script.
SCRIPT_ANALYSIS analysisOf(const std::u16string& text)
{
    return itemize(text).items[0].a;
}

// HarfBuzz on its own, over the bytes of the font file the device context's font uses.
class CReferenceShaper {
public:
    explicit CReferenceShaper(HDC dc)
    {
        // Table 0 stands for the whole font file. The first call, without a buffer, returns the
        // size to reserve.
        const DWORD size = GetFontData(dc, 0, 0, nullptr, 0);
        bytes.resize(size);
        GetFontData(dc, 0, 0, bytes.data(), size);
        // Read-only mode makes HarfBuzz refer to these bytes without copying them, so the vector
        // must not change or go away while the font exists. The destructor body destroys the font
        // before the member is released.
        hb_blob_t* blob = hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        font = hb_font_create(face);
        upem = static_cast<int>(hb_face_get_upem(face));
        // With the scale equal to the units per em, positions come out in font units and the tests
        // can do their own rounding to pixels.
        hb_font_set_scale(font, upem, upem);
        // HarfBuzz objects are reference counted: the font keeps the face and the face keeps the
        // blob, so the local references can be dropped here.
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    ~CReferenceShaper() { hb_font_destroy(font); }

    // Glyph ids in visual order and x advances in font units.
    std::vector<unsigned> Glyphs(const std::u16string& text, hb_direction_t direction, hb_script_t script,
        std::vector<int>* advances = nullptr) const
    {
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), 0, -1);
        // Direction and script are given by the caller and not guessed from the text, so the
        // reference is shaped under the same assumptions as the item. For right-to-left text
        // HarfBuzz returns the glyphs in visual order.
        hb_buffer_set_direction(buffer, direction);
        hb_buffer_set_script(buffer, script);
        hb_buffer_set_language(buffer, hb_language_get_default());
        hb_shape(font, buffer, nullptr, 0);
        unsigned length = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &length);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
        std::vector<unsigned> glyphs;
        for (unsigned i = 0; i < length; ++i) {
            // After shaping, the codepoint field holds a glyph index and no longer a character.
            // Infos and positions belong to the buffer, so they are copied out before it is
            // destroyed.
            glyphs.push_back(infos[i].codepoint);
            if (advances != nullptr) {
                advances->push_back(positions[i].x_advance);
            }
        }
        hb_buffer_destroy(buffer);
        return glyphs;
    }
    int Upem() const { return upem; }

private:
    std::vector<char> bytes;
    hb_font_t* font = nullptr;
    int upem = 2048;
};

// Widens the 16-bit glyph indices so that they compare directly with the vector the reference
// shaper returns.
std::vector<unsigned> wide(const std::vector<WORD>& glyphs)
{
    return std::vector<unsigned>(glyphs.begin(), glyphs.end());
}

// Both words have four letters, stored in reading order; the positions and cluster numbers
// expected below count on that.
const std::u16string hebrew = u"\u05E9\u05DC\u05D5\u05DD";
const std::u16string arabic = u"\u0633\u0644\u0627\u0645";

TEST(ScriptItemize, MixedTextIsSplitAtDirectionAndScriptChangesWithOddLevelsForRightToLeft)
{
    // "Hello " fills 0 to 5, the Hebrew word 6 to 9 and the space between the two right-to-left
    // words 10, which takes their level 1 and ends the Hebrew item. The Arabic word fills 11 to
    // 14, and the space at 15 belongs to " end" at level 0.
    const std::u16string text = u"Hello " + hebrew + u" " + arabic + u" end";
    const CItems items = itemize(text);
    struct Expected {
        int start;
        int level;
        const std::u16string script; // a text of the item's script
    } expected[] = {
        {0, 0, u"a"}, {6, 1, hebrew}, {11, 1, arabic}, {15, 0, u"a"}};
    // This must stop the test on a mismatch, because the loop uses items.count to index the four
    // expected entries.
    ASSERT_EQ(items.count, 4) << "spaces join the item of their own level";
    for (int i = 0; i < items.count; ++i) {
        SCOPED_TRACE(i);
        const SCRIPT_ANALYSIS& a = items.items[i].a;
        EXPECT_EQ(items.items[i].iCharPos, expected[i].start);
        EXPECT_EQ(a.s.uBidiLevel, expected[i].level);
        EXPECT_EQ(a.fRTL, expected[i].level & 1);
        EXPECT_EQ(a.eScript, scriptOf(expected[i].script));
    }
    EXPECT_EQ(items.items[4].iCharPos, static_cast<int>(text.size())) << "the terminator stands at the end";
    EXPECT_NE(scriptOf(hebrew), scriptOf(arabic));
    EXPECT_NE(scriptOf(hebrew), scriptOf(u"a"));
}

TEST(ScriptItemize, LatinInARightToLeftParagraphTakesAnEvenLevelAboveIt)
{
    const CItems items = itemize(hebrew + u" abc", 1);
    ASSERT_EQ(items.count, 2);
    EXPECT_EQ(items.items[0].a.s.uBidiLevel, 1) << "the space takes the paragraph's level";
    EXPECT_EQ(items.items[1].iCharPos, 5);
    EXPECT_EQ(items.items[1].a.s.uBidiLevel, 2);
}

TEST(ScriptItemize, TooFewItemsIsOutOfMemoryUntilTheCallerDoublesTheArray)
{
    // The paragraph is left to right, so the spaces around "cd" stay with it: "ab ", Hebrew, " cd
    // ", Arabic and " ef" make five items.
    const std::u16string text = u"ab " + hebrew + u" cd " + arabic + u" ef";
    int attempts = 0;
    const CItems items = itemize(text, 0, 2, &attempts);
    EXPECT_EQ(items.count, 5);
    EXPECT_EQ(attempts, 3) << "2 and 4 are short for 5 items and the terminator; 8 holds them";

    SCRIPT_ITEM two[2];
    int count = 0;
    EXPECT_EQ(ScriptItemize(u"abc", 3, 2, nullptr, nullptr, two, &count), S_OK) << "one item and the terminator fit";
    EXPECT_EQ(count, 1);
    // An empty text is refused, and so is an array with fewer than two entries, which could not
    // hold even one item with its terminator.
    EXPECT_EQ(ScriptItemize(u"abc", 0, 2, nullptr, nullptr, two, &count), E_INVALIDARG);
    EXPECT_EQ(ScriptItemize(u"abc", 3, 1, nullptr, nullptr, two, &count), E_INVALIDARG);
}

TEST(ScriptIsComplex, OnlyTextThatNeedsShapingIsComplex)
{
    // S_OK means complex and S_FALSE means plain. What decides is the characters and not the
    // language: a precomposed accented letter is plain, while the same letter written with a
    // combining mark is complex.
    struct Case {
        const char* name;
        std::u16string text;
        HRESULT expected;
    } cases[] = {
        {"ASCII", u"abc 123", S_FALSE},
        {"precomposed Latin", u"\u00E9t\u00E9", S_FALSE},
        {"Greek and Cyrillic", u"\u03A9 \u043C\u0438\u0440", S_FALSE},
        {"combining mark", u"e\u0301", S_OK},
        {"Hebrew", hebrew, S_OK},
        {"Arabic", arabic, S_OK},
        {"Thai", u"\u0E01\u0E34", S_OK},
        {"zero-width joiner", u"a\u200Db", S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScriptIsComplex(c.text.data(), static_cast<int>(c.text.size()), SIC_COMPLEX), c.expected);
    }
}

TEST(ScriptGetProperties, TheTableCoversEveryScriptAnItemCanHave)
{
    const SCRIPT_PROPERTIES** properties = nullptr;
    int count = 0;
    ASSERT_EQ(ScriptGetProperties(&properties, &count), S_OK);
    // The table is indexed by eScript, so each script number has to be below count before the
    // lookups that follow.
    for (const std::u16string& text : {std::u16string(u"a"), hebrew, arabic, std::u16string(u"\u0E01")}) {
        ASSERT_LT(scriptOf(text), count);
    }
    EXPECT_EQ(properties[scriptOf(u"a")]->fComplex, 0u);
    EXPECT_EQ(properties[scriptOf(arabic)]->fComplex, 1u);
    EXPECT_EQ(properties[scriptOf(u"\u0E01")]->fInvalidLogClust, 1u);
    EXPECT_EQ(properties[scriptOf(arabic)]->fInvalidLogClust, 0u);
}

// The attributes as one string per attribute: '1' where it is set.
struct CBreakMasks {
    // Position i in each string is UTF-16 unit i of the text, so a failed comparison shows at
    // which character the attribute differs.
    std::string soft, white, charStop, wordStop, invalid;
};

CBreakMasks breakMasks(const std::u16string& text)
{
    std::vector<SCRIPT_LOGATTR> attributes(text.size());
    const SCRIPT_ANALYSIS analysis = analysisOf(text);
    EXPECT_EQ(ScriptBreak(text.data(), static_cast<int>(text.size()), &analysis, attributes.data()), S_OK);
    CBreakMasks masks;
    for (const SCRIPT_LOGATTR& a : attributes) {
        masks.soft += a.fSoftBreak ? '1' : '0';
        masks.white += a.fWhiteSpace ? '1' : '0';
        masks.charStop += a.fCharStop ? '1' : '0';
        masks.wordStop += a.fWordStop ? '1' : '0';
        masks.invalid += a.fInvalid ? '1' : '0';
    }
    return masks;
}

TEST(ScriptBreak, RowsBreakBeforeWordsAndTheCaretNeverStandsInsideACluster)
{
    // Thirteen units: the accent is 4, the spaces are 5 and 8, and the words start at 0, 6 and 9.
    // Rows may break at 6 and 9, after the space and not before it. The start of the text is a
    // word stop but no break, and the accent is the one place where the caret cannot stop.
    const CBreakMasks masks = breakMasks(u"Cafe\u0301 au lait");
    //                                  C a f e ´ _ a u _ l a i t
    EXPECT_EQ(masks.soft, "0000001001000");
    EXPECT_EQ(masks.white, "0000010010000");
    EXPECT_EQ(masks.charStop, "1111011111111");
    EXPECT_EQ(masks.wordStop, "1000001001000");
    EXPECT_EQ(masks.invalid, "0000000000000");
}

TEST(ScriptBreak, AThaiMarkAfterASpaceIsInvalidButNotAtTheStartOfTheItem)
{
    // The first text has a mark on its consonant at 1 and a stray one after the space at 3; only
    // the stray one is flagged.
    EXPECT_EQ(breakMasks(u"\u0E01\u0E34 \u0E34").invalid, "0001");
    EXPECT_EQ(breakMasks(u"\u0E34\u0E01").invalid, "00");
}

TEST(ScriptShape, ALetterAndItsCombiningMarkAreOneClusterOfTwoCharacters)
{
    CShapingContext context(u"DejaVu Sans");
    const std::u16string text = u"e\u0301t";
    const CShaped shaped = shape(context, text, analysisOf(text));
    ASSERT_EQ(shaped.result, S_OK);
    EXPECT_EQ(shaped.clusters[0], shaped.clusters[1]);
    EXPECT_NE(shaped.clusters[1], shaped.clusters[2]);
    // Cluster starts are counted instead of glyphs, so the check holds whether the face draws the
    // accented letter as one glyph or as two.
    int starts = 0;
    for (const SCRIPT_VISATTR& a : shaped.attributes) {
        starts += a.fClusterStart;
    }
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(shaped.attributes[shaped.clusters[0]].fClusterStart, 1u);
    const CReferenceShaper reference(context.dc);
    EXPECT_EQ(wide(shaped.glyphs), reference.Glyphs(text, HB_DIRECTION_LTR, HB_SCRIPT_LATIN));
}

TEST(ScriptShape, AMarkWithoutAPrecomposedFormIsPlacedOnItsBase)
{
    CShapingContext context(u"DejaVu Sans");
    const std::u16string text = u"x\u0301";
    const CShaped shaped = shape(context, text, analysisOf(text));
    ASSERT_EQ(shaped.result, S_OK);
    ASSERT_EQ(shaped.glyphs.size(), 2u);
    // Both characters point to glyph 0, the base. The mark is glyph 1 with no advance of its own,
    // so the pen ends where the letter alone would leave it.
    EXPECT_EQ(shaped.clusters[0], 0);
    EXPECT_EQ(shaped.clusters[1], 0);
    EXPECT_EQ(shaped.advances[1], 0);
    EXPECT_EQ(shaped.attributes[1].fDiacritic, 1u);
    EXPECT_EQ(shaped.attributes[1].fClusterStart, 0u);
}

TEST(ScriptShape, ArabicJoinsAsHarfBuzzShapesItInVisualOrder)
{
    CShapingContext context(u"DejaVu Sans");
    const CShaped shaped = shape(context, arabic, analysisOf(arabic));
    ASSERT_EQ(shaped.result, S_OK);
    const CReferenceShaper reference(context.dc);
    EXPECT_EQ(wide(shaped.glyphs), reference.Glyphs(arabic, HB_DIRECTION_RTL, HB_SCRIPT_ARABIC));

    // The logically first character is drawn rightmost, and its glyph starts the cluster.
    const int n = static_cast<int>(shaped.glyphs.size());
    // Glyphs run from left to right, so cluster numbers fall as the text advances: the first of
    // the four letters maps to the last glyph and the fourth to glyph 0. The count n is read from
    // the result, since letters can merge into a ligature.
    EXPECT_EQ(shaped.clusters[0], n - 1);
    EXPECT_EQ(shaped.clusters[3], 0);
    EXPECT_EQ(shaped.attributes[n - 1].fClusterStart, 1u);

    // Joining forms are not the glyphs of the character map.
    std::vector<WORD> nominal(arabic.size());
    // Maps each character by itself, without looking at its neighbours, which gives the unjoined
    // forms to compare with.
    GetGlyphIndicesW(context.dc, arabic.data(), static_cast<int>(arabic.size()), nominal.data(), 0);
    EXPECT_NE(shaped.glyphs[n - 1], nominal[0]) << "the first letter takes its initial form";
}

TEST(ScriptShape, AnItemCutInsideAWordKeepsItsJoiningFormAtTheCut)
{
    CShapingContext context(u"DejaVu Sans");
    const std::u16string tail = u"\u0644\u0627\u0645"; // the rest of the word after a cut
    SCRIPT_ANALYSIS alone = analysisOf(tail);
    SCRIPT_ANALYSIS linked = alone;
    // Tells the shaper that the item joins the text before it, though that text is not passed
    // along.
    linked.fLinkBefore = 1;
    const CShaped separate = shape(context, tail, alone);
    const CShaped joined = shape(context, tail, linked);
    ASSERT_EQ(separate.result, S_OK);
    ASSERT_EQ(joined.result, S_OK);
    const CReferenceShaper reference(context.dc);
    const std::vector<unsigned> inWord = reference.Glyphs(u"\u0633" + tail, HB_DIRECTION_RTL, HB_SCRIPT_ARABIC);
    EXPECT_NE(separate.glyphs.back(), joined.glyphs.back());
    // In visual order the first letter of the tail is its last glyph, hence back(). In the whole
    // word the letter before the cut takes that last place, so the matching glyph is one before
    // it.
    EXPECT_EQ(joined.glyphs.back(), inWord[inWord.size() - 2]) << "the lam is shaped as inside the whole word";
}

TEST(ScriptShape, TooFewGlyphsIsOutOfMemoryUntilTheCallerDoublesTheArray)
{
    CShapingContext context(u"DejaVu Sans");
    const std::u16string text = u"abcdefgh";
    int attempts = 0;
    // Eight letters need eight glyphs, and there is no terminator to make room for: 2 and 4 are
    // too few, and 8 fits exactly on the third attempt.
    const CShaped shaped = shape(context, text, analysisOf(text), 2, &attempts);
    ASSERT_EQ(shaped.result, S_OK);
    EXPECT_EQ(shaped.glyphs.size(), 8u);
    EXPECT_EQ(attempts, 3);
}

TEST(ScriptShape, AScriptTheFaceLacksIsReportedAndShapesAsTheUndefinedScript)
{
    CShapingContext context(u"Times New Roman");
    SCRIPT_ANALYSIS analysis = analysisOf(arabic);
    EXPECT_EQ(shape(context, arabic, analysis).result, USP_E_SCRIPT_NOT_IN_FONT);

    // Only the script is reset and the direction flag stays. Script 0 maps characters to glyphs
    // one by one without shaping, so there are four glyphs, and the first letter belongs to glyph
    // 3, the rightmost.
    analysis.eScript = 0;
    const CShaped fallback = shape(context, arabic, analysis);
    ASSERT_EQ(fallback.result, S_OK);
    EXPECT_EQ(fallback.glyphs.size(), arabic.size());
    EXPECT_EQ(fallback.clusters[0], 3) << "still right to left";

    // The analysis comes from the first item, the Latin "ab", but is applied to all three
    // characters. One letter missing from the face does not make the call fail when the face has
    // others.
    const std::u16string mixed = u"ab\u0633";
    EXPECT_EQ(shape(context, mixed, analysisOf(mixed)).result, S_OK) << "the face has the Latin letters";
    EXPECT_EQ(shape(context, hebrew, analysisOf(hebrew)).result, S_OK) << "the face has Hebrew";
}

TEST(ScriptShape, WithoutADeviceContextAnEmptyCacheIsPending)
{
    CShapingContext context(u"DejaVu Sans");
    const std::u16string text = u"abc";
    SCRIPT_ANALYSIS analysis = analysisOf(text);
    WORD glyphs[20];
    WORD clusters[3];
    SCRIPT_VISATTR attributes[20];
    int count = 0;
    // The shaper needs a device context only when the cache has nothing yet. E_PENDING tells the
    // caller to select the font and call again with one.
    EXPECT_EQ(ScriptShape(nullptr, &context.cache, text.data(), 3, 20, &analysis, glyphs, clusters, attributes, &count), E_PENDING);
    ASSERT_EQ(ScriptShape(context.dc, &context.cache, text.data(), 3, 20, &analysis, glyphs, clusters, attributes, &count), S_OK);
    EXPECT_EQ(ScriptShape(nullptr, &context.cache, text.data(), 3, 20, &analysis, glyphs, clusters, attributes, &count), S_OK)
        << "the cache knows the font";
    // Freeing also sets the handle to null, so the context's destructor can pass the same cache
    // again. A null pointer to the handle is an error, unlike a pointer to an empty one.
    ScriptFreeCache(&context.cache);
    EXPECT_EQ(context.cache, nullptr);
    EXPECT_EQ(ScriptFreeCache(nullptr), E_INVALIDARG);
}

TEST(ScriptPlace, AdvancesArePixelsOfTheSameFaceAsGdiMeasures)
{
    CShapingContext context(u"Arial", -40);
    const std::u16string text = u"AVATAR Wave";
    const CShaped shaped = shape(context, text, analysisOf(text));
    ASSERT_EQ(shaped.result, S_OK);
    const CReferenceShaper reference(context.dc);
    std::vector<int> units;
    EXPECT_EQ(wide(shaped.glyphs), reference.Glyphs(text, HB_DIRECTION_LTR, HB_SCRIPT_LATIN, &units));
    // The font height of -40 means 40 pixels per em. With 2048 units per em, an advance of 1366
    // units becomes 26.68 and rounds to 27. Each glyph is rounded by itself, after shaping has
    // applied any kerning.
    const double scale = 40.0 / reference.Upem();
    for (std::size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(shaped.advances[i], static_cast<int>(std::lround(units[i] * scale))) << i;
    }

    // Unshaped (script 0), the advances are GDI's own.
    SCRIPT_ANALYSIS plain = analysisOf(text);
    plain.eScript = 0;
    const CShaped mapped = shape(context, text, plain);
    int sum = 0;
    for (const int advance : mapped.advances) {
        sum += advance;
    }
    SIZE extent{};
    GetTextExtentPoint32W(context.dc, text.data(), static_cast<int>(text.size()), &extent);
    EXPECT_EQ(sum, extent.cx);
}

TEST(ScriptLayout, RunsTakeTheVisualOrderOfTheirLevels)
{
    struct Case {
        std::vector<BYTE> levels;
        std::vector<int> logicalToVisual;
        std::vector<int> visualToLogical;
    } cases[] = {
        {{0, 0, 0}, {0, 1, 2}, {0, 1, 2}},
        {{1, 1}, {1, 0}, {1, 0}},
        {{0, 1, 1, 0}, {0, 2, 1, 3}, {0, 2, 1, 3}},
        {{0, 1, 2, 1, 0}, {0, 3, 2, 1, 4}, {0, 3, 2, 1, 4}},
        {{1, 2, 2, 1}, {3, 1, 2, 0}, {3, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.levels.size());
        std::vector<int> l2v(c.levels.size()), v2l(c.levels.size());
        // The visual-to-logical array comes first in this call, ahead of the logical-to-visual
        // one.
        ASSERT_EQ(ScriptLayout(n, c.levels.data(), v2l.data(), l2v.data()), S_OK);
        EXPECT_EQ(l2v, c.logicalToVisual);
        EXPECT_EQ(v2l, c.visualToLogical);
    }
    EXPECT_EQ(ScriptLayout(0, nullptr, nullptr, nullptr), E_INVALIDARG);
}

TEST(ScriptTextOut, PlacedGlyphsAreDrawnAsGdiDrawsThemAndOffsetsMoveThem)
{
    CGdiCanvas viaScript(120, 60);
    CGdiCanvas viaGdi(120, 60);
    CShapingContext context(u"DejaVu Sans");
    const std::u16string text = u"Hix";
    const SCRIPT_ANALYSIS analysis = analysisOf(text);
    const CShaped shaped = shape(context, text, analysis);
    ASSERT_EQ(shaped.result, S_OK);
    const int n = static_cast<int>(shaped.glyphs.size());

    HGDIOBJ old1 = SelectObject(viaScript.dc, context.font);
    SetBkMode(viaScript.dc, TRANSPARENT);
    EXPECT_EQ(ScriptTextOut(viaScript.dc, &context.cache, 5, 10, 0, nullptr, &analysis, nullptr, 0, shaped.glyphs.data(), n,
                  shaped.advances.data(), nullptr, shaped.offsets.data()),
        S_OK);
    HGDIOBJ old2 = SelectObject(viaGdi.dc, context.font);
    SetBkMode(viaGdi.dc, TRANSPARENT);
    // With ETO_GLYPH_INDEX the string argument carries glyph indices and not characters, which is
    // why the array is cast.
    ExtTextOutW(viaGdi.dc, 5, 10, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<LPCWSTR>(shaped.glyphs.data()),
        static_cast<UINT>(n), shaped.advances.data());
    // Two blank canvases would also match row by row, so at least one drawn pixel is required.
    bool inked = false;
    for (int y = 0; y < 60; ++y) {
        ASSERT_EQ(viaScript.Row(y), viaGdi.Row(y)) << "row " << y;
        inked = inked || viaScript.Row(y).find('#') != std::string::npos;
    }
    EXPECT_TRUE(inked);

    // The last glyph raised by 10 pixels: its ink moves up, the rest stays.
    std::vector<GOFFSET> raised(shaped.offsets);
    // A positive dv moves a glyph up, against the direction of y, so the top row is expected to be
    // 10 smaller.
    raised.back().dv += 10;
    viaScript.Clear(RGB(255, 255, 255));
    ScriptTextOut(viaScript.dc, &context.cache, 5, 10, 0, nullptr, &analysis, nullptr, 0, shaped.glyphs.data(), n,
        shaped.advances.data(), nullptr, raised.data());
    // Skips the first two glyphs: the search starts one pixel past the pen position of the third
    // and so looks at the moved glyph's columns.
    const int xStart = 5 + shaped.advances[0] + shaped.advances[1] + 1;
    int topBefore = 60, topAfter = 60;
    // Rows are scanned from the bottom up, so the last row stored is the topmost one with ink. The
    // GDI canvas still shows the glyph at its old height.
    for (int y = 59; y >= 0; --y) {
        if (viaGdi.Row(y, xStart, 120).find('#') != std::string::npos) {
            topBefore = y;
        }
        if (viaScript.Row(y, xStart, 120).find('#') != std::string::npos) {
            topAfter = y;
        }
    }
    EXPECT_EQ(topAfter, topBefore - 10);
    // The context is destroyed before the canvases, being declared after them, and deletes its
    // font then. The font therefore has to be out of both canvases by this point.
    SelectObject(viaScript.dc, old1);
    SelectObject(viaGdi.dc, old2);
    EXPECT_EQ(ScriptTextOut(nullptr, &context.cache, 0, 0, 0, nullptr, &analysis, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr),
        E_INVALIDARG);
}

TEST(ScriptApplyDigitSubstitution, TheUsersSettingKeepsEuropeanDigits)
{
    SCRIPT_CONTROL control{};
    control.uDefaultLanguage = LANG_SYSTEM_DEFAULT;
    SCRIPT_STATE state{};
    state.fDigitSubstitute = 1;
    // A null first argument stands for the user's own setting. The language and the state flag
    // start with other values, so the checks show that the call overwrites them.
    ASSERT_EQ(ScriptApplyDigitSubstitution(nullptr, &control, &state), S_OK);
    EXPECT_EQ(control.uDefaultLanguage, LANG_ENGLISH);
    EXPECT_EQ(control.fContextDigits, 0u);
    EXPECT_EQ(state.fDigitSubstitute, 0u);

    // An explicit setting is used in place of the user's: the traditional digit language is copied
    // to the control, and the context mode switches on both flags.
    SCRIPT_DIGITSUBSTITUTE context{};
    context.TraditionalDigitLanguage = 0x01;
    context.DigitSubstitute = SCRIPT_DIGITSUBSTITUTE_CONTEXT;
    ASSERT_EQ(ScriptApplyDigitSubstitution(&context, &control, &state), S_OK);
    EXPECT_EQ(control.uDefaultLanguage, 0x01u);
    EXPECT_EQ(control.fContextDigits, 1u);
    EXPECT_EQ(state.fDigitSubstitute, 1u);
    EXPECT_EQ(ScriptApplyDigitSubstitution(nullptr, nullptr, &state), E_INVALIDARG);
}

} // namespace
