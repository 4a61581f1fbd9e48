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

// The text reordered by ICU in the mode at the paragraph level; false when ICU
// fails (it does not for valid arguments).
bool reordered(const std::u16string& text, UBiDiLevel level, UBiDiReorderingMode mode, std::uint16_t options,
    std::u16string& result)
{
    std::unique_ptr<UBiDi, CBidiCloser> bidi(ubidi_open());
    if (!bidi) {
        return false;
    }
    ubidi_setReorderingMode(bidi.get(), mode);
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<int32_t>(text.size());
    ubidi_setPara(bidi.get(), text.data(), length, level, nullptr, &status);
    if (U_FAILURE(status)) {
        return false;
    }
    // Neither mirroring nor a plain reordering changes the length.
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
    // Readings in order of preference: a right-to-left paragraph first (what
    // the writers of such lines lay out), the glyphs' own characters before
    // the typed ones.
    struct CReading {
        UBiDiLevel level;
        bool mirror;
    };
    const CReading readings[] = {{1, true}, {1, false}, {0, true}, {0, false}};
    std::u16string best = visual;
    int bestScore = -1;
    for (const CReading& reading : readings) {
        std::u16string logical;
        if (!reordered(visual, reading.level, UBIDI_REORDER_INVERSE_LIKE_DIRECT,
                reading.mirror ? UBIDI_DO_MIRRORING : 0, logical)) {
            continue;
        }
        // Laid out again as the editor lays it out, the reading must stand
        // in the order it was drawn in.
        std::u16string drawn;
        const bool reproduces = reordered(logical, 0, UBIDI_REORDER_DEFAULT, 0, drawn) && sameButMirrored(drawn, visual);
        // Lower is better: a reading that is drawn as given, then one whose
        // brackets pair.
        const int score = (reproduces ? 0 : 1 << 20) + std::min(unpairedBrackets(logical), (1 << 20) - 1);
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
