// Bidirectional reordering of a run of text, over the language layer's
// character categories and mirrored pairs.
#include "BidiOrderHelper.h"

#include "kv/BitSet.h"
#include "kv/Errors.h"
#include "lang/Unicode.h"

#include <algorithm>
#include <vector>

using Unicode::TBidirectionalCategory;

namespace {

// One character of the working array, in logical order.
struct CBidiEntry {
    char16_t ch;
    int logicalIndex;
    int type;  // the category, changed step by step by the rules
    int level; // -1 until levels are assigned
};

// The categories that the neutral rule resolves: B, S, WS and ON.
bool isNeutral(int type)
{
    return type == Unicode::BC_B || type == Unicode::BC_S || type == Unicode::BC_WS || type == Unicode::BC_ON;
}

bool isUnsupported(int type)
{
    switch (type) {
    case Unicode::BC_LRE:
    case Unicode::BC_LRO:
    case Unicode::BC_RLE:
    case Unicode::BC_RLO:
    case Unicode::BC_PDF:
    case Unicode::BC_BN: return true;
    default: return false;
    }
}

// The rules below run over this state, each a forward pass unless it says otherwise.
struct CBidiRun {
    std::vector<CBidiEntry> entries;
    std::vector<int> lineStarts; // 0, behind each line break, the length
    bool rightToLeft = false;

    int paragraphLevel() const { return rightToLeft ? 1 : 0; }
    int embeddingType() const { return rightToLeft ? Unicode::BC_R : Unicode::BC_L; }
    int typeAt(int i) const { return entries[static_cast<std::size_t>(i)].type; }
    int size() const { return static_cast<int>(entries.size()); }
};

void classify(const KV::CUnicodeString& text, CBidiRun& run)
{
    const int length = text.Length();
    run.entries.reserve(static_cast<std::size_t>(length));
    run.lineStarts.push_back(0);
    for (int i = 0; i < length; ++i) {
        const char16_t ch = text[i];
        int type = Unicode::GetBidiCategory(ch);
        if (type >= Unicode::BC_Other) {
            type = Unicode::BC_L;
        }
        KV_ASSERT(!isUnsupported(type));
        run.entries.push_back({ch, i, type, -1});
        if (ch == u'\n' || ch == 0x2028) {
            run.lineStarts.push_back(i + 1);
        }
    }
    run.lineStarts.push_back(length);
}

// A non-spacing mark takes the type of the character before it.
void resolveMarks(CBidiRun& run)
{
    int previous = run.embeddingType();
    for (CBidiEntry& e : run.entries) {
        if (e.type == Unicode::BC_NSM) {
            e.type = previous;
        }
        previous = e.type;
    }
}

// Arabic letters become R; European digits after them Arabic digits.
void resolveArabicLetters(CBidiRun& run)
{
    bool afterArabic = false;
    for (CBidiEntry& e : run.entries) {
        if (e.type == Unicode::BC_L || e.type == Unicode::BC_R) {
            afterArabic = false;
        } else if (e.type == Unicode::BC_AL) {
            e.type = Unicode::BC_R;
            afterArabic = true;
        } else if (e.type == Unicode::BC_EN && afterArabic) {
            e.type = Unicode::BC_AN;
        }
    }
}

// A separator between two numbers of one kind joins them; a terminator next to
// a European number becomes one; other separators and terminators are neutral.
void resolveSeparatorsAndTerminators(CBidiRun& run)
{
    const int n = run.size();
    auto between = [&](int i, int type) {
        return i > 0 && i + 1 < n && run.typeAt(i - 1) == type && run.typeAt(i + 1) == type;
    };
    for (int i = 0; i < n; ++i) {
        CBidiEntry& e = run.entries[static_cast<std::size_t>(i)];
        if (e.type == Unicode::BC_ES && between(i, Unicode::BC_EN)) {
            e.type = Unicode::BC_EN;
        } else if (e.type == Unicode::BC_CS && between(i, Unicode::BC_EN)) {
            e.type = Unicode::BC_EN;
        } else if (e.type == Unicode::BC_CS && between(i, Unicode::BC_AN)) {
            e.type = Unicode::BC_AN;
        }
    }
    for (int i = 0; i < n; ++i) {
        CBidiEntry& e = run.entries[static_cast<std::size_t>(i)];
        const bool nextToNumber =
            (i > 0 && run.typeAt(i - 1) == Unicode::BC_EN) || (i + 1 < n && run.typeAt(i + 1) == Unicode::BC_EN);
        if (e.type == Unicode::BC_ET && nextToNumber) {
            e.type = Unicode::BC_EN;
        }
    }
    for (CBidiEntry& e : run.entries) {
        if (e.type == Unicode::BC_ES || e.type == Unicode::BC_ET || e.type == Unicode::BC_CS) {
            e.type = Unicode::BC_ON;
        }
    }
}

// European digits after a left-to-right letter (or at the start of a
// left-to-right paragraph) become left-to-right letters.
void resolveNumbersAfterLetters(CBidiRun& run)
{
    bool afterLeft = !run.rightToLeft;
    for (CBidiEntry& e : run.entries) {
        if (e.type == Unicode::BC_L) {
            afterLeft = true;
        } else if (e.type == Unicode::BC_R) {
            afterLeft = false;
        } else if (e.type == Unicode::BC_B) {
            afterLeft = !run.rightToLeft;
        } else if (e.type == Unicode::BC_EN && afterLeft) {
            e.type = Unicode::BC_L;
        }
    }
}

int strongDirection(int type)
{
    return type == Unicode::BC_L ? Unicode::BC_L : Unicode::BC_R;
}

// A run of neutrals takes the direction of both its sides when they agree, the
// embedding direction otherwise.
void resolveNeutrals(CBidiRun& run)
{
    const int n = run.size();
    int before = run.embeddingType();
    for (int i = 0; i < n;) {
        const int type = run.typeAt(i);
        if (!isNeutral(type)) {
            if (type == Unicode::BC_L || type == Unicode::BC_R || type == Unicode::BC_AL || type == Unicode::BC_EN ||
                type == Unicode::BC_AN) {
                before = strongDirection(type);
            }
            ++i;
            continue;
        }
        int end = i;
        while (end < n && isNeutral(run.typeAt(end))) {
            ++end;
        }
        const int after = end < n ? strongDirection(run.typeAt(end)) : run.embeddingType();
        const int resolved = before == after ? before : run.embeddingType();
        for (int k = i; k < end; ++k) {
            run.entries[static_cast<std::size_t>(k)].type = resolved;
        }
        before = after;
        i = end;
    }
}

void assignLevels(CBidiRun& run)
{
    for (CBidiEntry& e : run.entries) {
        if (e.type == Unicode::BC_L) {
            e.level = run.rightToLeft ? 2 : 0;
        } else if (e.type == Unicode::BC_R) {
            e.level = 1;
        } else {
            e.level = 2; // EN and AN
        }
    }
}

// Line breaks, segment separators and the white space before them, and white
// space at a line's end, go to the paragraph level (read from the input's own
// categories, not the resolved types).
void resetTrailingWhitespace(CBidiRun& run)
{
    for (std::size_t line = 0; line + 1 < run.lineStarts.size(); ++line) {
        bool trailing = true;
        for (int i = run.lineStarts[line + 1] - 1; i >= run.lineStarts[line]; --i) {
            CBidiEntry& e = run.entries[static_cast<std::size_t>(i)];
            const int category = Unicode::GetBidiCategory(e.ch);
            if (category == Unicode::BC_B || category == Unicode::BC_S) {
                e.level = run.paragraphLevel();
                trailing = true;
            } else if (category == Unicode::BC_WS) {
                if (trailing) {
                    e.level = run.paragraphLevel();
                }
            } else {
                trailing = false;
            }
        }
    }
}

// Reverses, line by line, every run of entries at or above each level from the
// highest down to the lowest odd one; a line's break stays at its end.
void reorderLines(CBidiRun& run)
{
    int highest = 0;
    int lowestOdd = -1;
    for (const CBidiEntry& e : run.entries) {
        highest = std::max(highest, e.level);
        if (e.level % 2 == 1 && (lowestOdd < 0 || e.level < lowestOdd)) {
            lowestOdd = e.level;
        }
    }
    if (lowestOdd < 0) {
        lowestOdd = 1; // no odd level: reverse down to 1 as the algorithm does
    }
    const std::size_t lineCount = run.lineStarts.size() - 1;
    for (int level = highest; level >= lowestOdd; --level) {
        for (std::size_t line = 0; line < lineCount; ++line) {
            const int first = run.lineStarts[line];
            const int end = run.lineStarts[line + 1] - (line + 1 < lineCount ? 1 : 0);
            for (int i = first; i < end;) {
                if (run.entries[static_cast<std::size_t>(i)].level < level) {
                    ++i;
                    continue;
                }
                int last = i;
                while (last < end && run.entries[static_cast<std::size_t>(last)].level >= level) {
                    ++last;
                }
                std::reverse(run.entries.begin() + i, run.entries.begin() + last);
                i = last;
            }
        }
    }
}

} // namespace

void OrderBidiText(KV::CUnicodeString& text, std::uint8_t rightToLeft, KV::CArray<int>& visualIndex)
{
    CBidiRun run;
    run.rightToLeft = rightToLeft != 0;
    classify(text, run);
    resolveMarks(run);
    resolveArabicLetters(run);
    resolveSeparatorsAndTerminators(run);
    resolveNumbersAfterLetters(run);
    resolveNeutrals(run);
    assignLevels(run);
    resetTrailingWhitespace(run);
    reorderLines(run);

    const int length = run.size();
    KV::CUnicodeString ordered(text);
    KV::CArray<int> visual;
    visual.SetSize(length);
    for (int k = 0; k < length; ++k) {
        const CBidiEntry& e = run.entries[static_cast<std::size_t>(k)];
        visual[e.logicalIndex] = k;
        if (e.level % 2 == 1) {
            ordered.SetAt(e.logicalIndex, Unicode::GetMirroredPair(e.ch));
        }
    }
    // Both outputs change together, after everything that can fail.
    visualIndex = std::move(visual);
    text = std::move(ordered);
}
