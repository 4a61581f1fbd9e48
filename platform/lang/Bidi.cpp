// Lines read back into logical order, over ICU's bidi and normalisation.
#include "Bidi.h"
#include "Unicode.h"

#include <unicode/unorm2.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace Unicode {

namespace {

struct CBidiCloser {
    void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

// A paragraph of the text set in ICU in the reordering mode at the level;
// null when ICU fails (it does not for valid arguments).
std::unique_ptr<UBiDi, CBidiCloser> paragraph(const std::u16string& text, UBiDiLevel level, UBiDiReorderingMode mode)
{
    std::unique_ptr<UBiDi, CBidiCloser> bidi(ubidi_open());
    if (!bidi) {
        return nullptr;
    }
    ubidi_setReorderingMode(bidi.get(), mode);
    UErrorCode status = U_ZERO_ERROR;
    ubidi_setPara(bidi.get(), text.data(), static_cast<int32_t>(text.size()), level, nullptr, &status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return bidi;
}

// The text reordered by ICU in the mode at the paragraph level; false when ICU
// fails (it does not for valid arguments).
bool reordered(const std::u16string& text, UBiDiLevel level, UBiDiReorderingMode mode, std::uint16_t options,
    std::u16string& result)
{
    const std::unique_ptr<UBiDi, CBidiCloser> bidi = paragraph(text, level, mode);
    if (!bidi) {
        return false;
    }
    // Neither mirroring nor a plain reordering changes the length.
    const auto length = static_cast<int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    result.assign(text.size(), u'\0');
    ubidi_writeReordered(bidi.get(), result.data(), length, options, &status);
    return U_SUCCESS(status);
}

// Whether the two texts are the same but for characters that mirror each
// other ('(' against ')').
bool sameButMirrored(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && GetMirroredPair(a[i]) != b[i]) {
            return false;
        }
    }
    return true;
}

// The brackets of the text that pair with none (a closing one before any
// opening one, or one left open).
int unpairedBrackets(const std::u16string& text)
{
    std::vector<UChar32> open;
    int unpaired = 0;
    for (const char16_t unit : text) {
        const auto type = static_cast<UBidiPairedBracketType>(
            u_getIntPropertyValue(unit, UCHAR_BIDI_PAIRED_BRACKET_TYPE));
        if (type == U_BPT_OPEN) {
            open.push_back(unit);
        } else if (type == U_BPT_CLOSE) {
            if (!open.empty() && u_getBidiPairedBracket(open.back()) == static_cast<UChar32>(unit)) {
                open.pop_back();
            } else {
                ++unpaired;
            }
        }
    }
    return unpaired + static_cast<int>(open.size());
}

// The character that stands for a glyph in the algorithm: its first letter
// of a strong direction, else its first character that is no mark, else its
// first character (U+FFFD for an empty glyph).
UChar32 standInFor(const std::u16string& glyph)
{
    UChar32 firstNoMark = -1;
    UChar32 first = -1;
    for (std::size_t i = 0; i < glyph.size();) {
        UChar32 c = 0;
        U16_NEXT(glyph.data(), i, glyph.size(), c);
        const UCharDirection direction = u_charDirection(c);
        if (direction == U_LEFT_TO_RIGHT || direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC) {
            return c;
        }
        if (first < 0) {
            first = c;
        }
        if (firstNoMark < 0 && direction != U_DIR_NON_SPACING_MARK && direction != U_BOUNDARY_NEUTRAL) {
            firstNoMark = c;
        }
    }
    return firstNoMark >= 0 ? firstNoMark : (first >= 0 ? first : 0xFFFD);
}

void appendCodePoint(std::u16string& text, UChar32 c)
{
    if (U_IS_BMP(c)) {
        text += static_cast<char16_t>(c);
    } else {
        text += static_cast<char16_t>(U16_LEAD(c));
        text += static_cast<char16_t>(U16_TRAIL(c));
    }
}

// The text of a right-to-left glyph in reading order. Writers name a glyph
// in the order it is read, but the program's own files name a right-to-left
// cluster in the order it is drawn: a text that starts with a mark before
// its letter, or with an Arabic letter that joins no letter after it (alef,
// dal, reh, waw) before another letter, cannot be in reading order, and is
// turned round code point by code point.
std::u16string glyphInReadingOrder(const std::u16string& glyph)
{
    std::vector<UChar32> points;
    for (std::size_t i = 0; i < glyph.size();) {
        UChar32 c = 0;
        U16_NEXT(glyph.data(), i, glyph.size(), c);
        points.push_back(c);
    }
    if (points.size() < 2 || !HoldsRightToLeft(glyph)) {
        return glyph;
    }
    const auto isMark = [](UChar32 c) {
        const auto type = static_cast<UCharCategory>(u_charType(c));
        return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
    };
    const auto joining = [](UChar32 c) {
        return static_cast<UJoiningType>(u_getIntPropertyValue(c, UCHAR_JOINING_TYPE));
    };
    bool drawnOrder = false;
    if (isMark(points[0])) {
        drawnOrder = std::any_of(points.begin() + 1, points.end(), [&](UChar32 c) { return !isMark(c); });
    } else if (joining(points[0]) == U_JT_RIGHT_JOINING) {
        const auto next = std::find_if(points.begin() + 1, points.end(), [&](UChar32 c) { return !isMark(c); });
        drawnOrder = next != points.end()
            && (joining(*next) == U_JT_DUAL_JOINING || joining(*next) == U_JT_RIGHT_JOINING);
    }
    if (!drawnOrder) {
        return glyph;
    }
    std::u16string turned;
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
        appendCodePoint(turned, *it);
    }
    return turned;
}

bool isOneCodePoint(const std::u16string& text)
{
    return text.size() == 1 || (text.size() == 2 && U16_IS_LEAD(text[0]) && U16_IS_TRAIL(text[1]));
}

// A glyph where a reading puts it, and whether it stands at a right-to-left
// level there.
struct CPlacedGlyph {
    std::size_t glyph;
    bool rightToLeft;
};

// The glyphs of a line, given by the characters that stand for them (and the
// glyph of each code unit), in the order a reading of the line at the
// paragraph level gives; false when ICU fails (it does not for valid
// arguments).
bool glyphOrder(const std::u16string& standIns, const std::vector<std::size_t>& glyphOfUnit, std::size_t glyphCount,
    UBiDiLevel level, std::vector<CPlacedGlyph>& order)
{
    const std::unique_ptr<UBiDi, CBidiCloser> bidi = paragraph(standIns, level, UBIDI_REORDER_INVERSE_LIKE_DIRECT);
    if (!bidi) {
        return false;
    }
    const int32_t resultLength = ubidi_getResultLength(bidi.get());
    if (resultLength < 0) {
        return false;
    }
    std::vector<int32_t> map(static_cast<std::size_t>(resultLength));
    UErrorCode status = U_ZERO_ERROR;
    ubidi_getVisualMap(bidi.get(), map.data(), &status);
    if (U_FAILURE(status)) {
        return false;
    }
    // The units of one stand-in stand together; each glyph comes once.
    std::vector<char> placed(glyphCount, 0);
    for (const int32_t unit : map) {
        if (unit < 0 || unit >= static_cast<int32_t>(standIns.size())) {
            continue;
        }
        const std::size_t glyph = glyphOfUnit[static_cast<std::size_t>(unit)];
        if (placed[glyph] == 0) {
            placed[glyph] = 1;
            order.push_back(CPlacedGlyph{glyph, (ubidi_getLevelAt(bidi.get(), unit) & 1) != 0});
        }
    }
    return order.size() == glyphCount;
}

} // namespace

bool HoldsRightToLeft(const std::u16string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c = 0;
        U16_NEXT(text.data(), i, text.size(), c);
        const UCharDirection direction = u_charDirection(c);
        if (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC || direction == U_ARABIC_NUMBER) {
            return true;
        }
    }
    return false;
}

bool IsCombiningMark(char16_t c)
{
    const auto type = static_cast<UCharCategory>(u_charType(c));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

std::u16string LogicalOrderOfVisualLine(const std::u16string& visual)
{
    if (!HoldsRightToLeft(visual)) {
        return visual;
    }
    std::vector<std::u16string> glyphs;
    for (std::size_t i = 0; i < visual.size();) {
        const std::size_t from = i;
        UChar32 c = 0;
        U16_NEXT(visual.data(), i, visual.size(), c);
        glyphs.emplace_back(visual, from, i - from);
    }
    return LogicalOrderOfVisualGlyphs(glyphs);
}

std::u16string LogicalOrderOfVisualGlyphs(const std::vector<std::u16string>& given)
{
    std::u16string whole;
    for (const std::u16string& glyph : given) {
        whole += glyph;
    }
    if (!HoldsRightToLeft(whole)) {
        return whole;
    }
    std::vector<std::u16string> glyphs;
    glyphs.reserve(given.size());
    for (const std::u16string& glyph : given) {
        glyphs.push_back(glyphInReadingOrder(glyph));
    }
    // The algorithm orders characters: each glyph takes part as one
    // character that stands for it, so that the characters inside a glyph
    // (lam-alef named by its two letters, a letter with its marks) are never
    // turned round against each other.
    std::u16string standIns;
    std::vector<UChar32> standInOf;
    std::vector<std::size_t> glyphOfUnit;
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        const UChar32 c = standInFor(glyphs[g]);
        standInOf.push_back(c);
        appendCodePoint(standIns, c);
        glyphOfUnit.resize(standIns.size(), g);
    }
    // Readings in order of preference: a right-to-left paragraph first (what
    // the writers of such lines lay out), the glyphs' own characters before
    // the typed ones.
    struct CReading {
        UBiDiLevel level;
        bool mirror;
    };
    const CReading readings[] = {{1, true}, {1, false}, {0, true}, {0, false}};
    std::u16string best = whole;
    int bestScore = -1;
    for (const CReading& reading : readings) {
        std::vector<CPlacedGlyph> order;
        if (!glyphOrder(standIns, glyphOfUnit, glyphs.size(), reading.level, order)) {
            continue;
        }
        // A glyph of one character at a right-to-left level is drawn
        // mirrored: the reading that mirrors takes its mirrored pair.
        std::u16string logical;
        std::u16string logicalStandIns;
        for (const CPlacedGlyph& placed : order) {
            const std::u16string& glyph = glyphs[placed.glyph];
            const UChar32 standIn = standInOf[placed.glyph];
            const bool mirrored = reading.mirror && placed.rightToLeft;
            appendCodePoint(logicalStandIns, mirrored ? u_charMirror(standIn) : standIn);
            if (mirrored && isOneCodePoint(glyph)) {
                appendCodePoint(logical, u_charMirror(standIn));
            } else {
                logical += glyph;
            }
        }
        // Laid out again as the editor lays it out, the reading must stand
        // in the order it was drawn in.
        std::u16string drawn;
        const bool reproduces
            = reordered(logicalStandIns, 0, UBIDI_REORDER_DEFAULT, 0, drawn) && sameButMirrored(drawn, standIns);
        // Lower is better: a reading that is drawn as given, then one whose
        // brackets pair.
        const int score
            = (reproduces ? 0 : 1 << 20) + std::min(unpairedBrackets(logicalStandIns), (1 << 20) - 1);
        if (bestScore < 0 || score < bestScore) {
            best = std::move(logical);
            bestScore = score;
        }
    }
    return best;
}

std::u16string ArabicPresentationFormsToLetters(const std::u16string& text)
{
    const auto isForm = [](char16_t unit) {
        return (unit >= 0xFB50 && unit <= 0xFDFF) || (unit >= 0xFE70 && unit <= 0xFEFE);
    };
    bool any = false;
    for (const char16_t unit : text) {
        any = any || isForm(unit);
    }
    if (!any) {
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfkc = unorm2_getNFKCInstance(&status);
    std::u16string result;
    result.reserve(text.size() + 4);
    for (const char16_t unit : text) {
        if (!isForm(unit) || U_FAILURE(status)) {
            result += unit;
            continue;
        }
        // A form decomposes into at most a few letters (the longest, U+FDFA,
        // into eighteen).
        char16_t letters[32];
        UErrorCode formStatus = U_ZERO_ERROR;
        const int32_t length = unorm2_normalize(nfkc, &unit, 1, letters, 32, &formStatus);
        if (U_FAILURE(formStatus) || length <= 0) {
            result += unit;
        } else {
            result.append(letters, static_cast<std::size_t>(length));
        }
    }
    return result;
}

} // namespace Unicode
