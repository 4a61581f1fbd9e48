#pragma once
// Arabic contextual shaping for text exported as characters (the PDF writer),
// whose reader has no shaping engine: each Arabic letter becomes the
// presentation form of its place in the word (isolated, initial, medial,
// final), and some letter groups become one ligature.
//
// The letter and ligature tables are generated at build time from Unicode's
// compatibility decompositions (MakeArabicTables.cpp): a letter has a form of a
// position when Unicode gives a presentation form with that position's tag
// decomposing to it; a ligature table maps a character sequence to the
// presentation form whose decomposition is the position's tag followed by that
// sequence. The ligature tables are tries.
#include "Shared/DrawRows.h"

// A character is Arabic when it lies in U+0600..U+06FF, U+0750..U+077F,
// U+FB50..U+FDFF or U+FE70..U+FEFF.
bool IsArabicCharacter(char16_t ch);

// The positions of a letter in a word, as the tables are indexed.
enum TArabicPosition { AP_Isolated = 0, AP_Initial = 1, AP_Medial = 2, AP_Final = 3 };

// One row of the letter table: a letter and its presentation forms, 0 where a
// form does not exist.
struct CArabicLetterForms {
    char16_t Letter;
    char16_t Forms[4]; // by TArabicPosition
};

// A node of a ligature trie: at the end of a key its result; else the range of
// its edges, sorted by character.
struct CArabicTrieNode {
    char16_t Result;
    int FirstEdge;
    int EdgeCount;
};
struct CArabicTrieEdge {
    char16_t Character;
    int Child;
};

// A ligature table of one position: a trie over the generated node and edge
// arrays, root at node 0.
class CArabicLigatureTable {
public:
    CArabicLigatureTable(const CArabicTrieNode* nodes, const CArabicTrieEdge* edges) : nodes(nodes), edges(edges) {}
    // The ligature of exactly this sequence; 0 when the table has none (also
    // when the text only begins with a key).
    char16_t Find(const char16_t* text, int length) const;
    // The number of keys.
    int GetEntryCount() const;

private:
    int countLeaves(int node) const;

    const CArabicTrieNode* nodes;
    const CArabicTrieEdge* edges;
};

namespace ArabicTables {
// The letter table, sorted by letter.
const CArabicLetterForms* GetLetters();
int GetLetterCount();
// The row of a letter; null for a character that is not in the table.
const CArabicLetterForms* FindLetter(char16_t ch);
// The ligature table of a position.
const CArabicLigatureTable& GetLigatures(TArabicPosition position);
// Whether a character can join to the letter before it (it has a medial or a
// final form) and to the letter after it (an initial or a medial form).
bool JoinsToPreceding(char16_t ch);
bool JoinsToFollowing(char16_t ch);
// The letters a presentation form of the tables stands for, in logical order
// (one letter for a positional form, the key for a ligature); empty for any
// other character. Text layers map the shaped glyphs back through it, so
// that search and copy find the letters that were typed.
KV::CUnicodeString LettersOf(char16_t form);
} // namespace ArabicTables

// Paired characters that a right-to-left run draws as their mirror ('(' as
// ')'). The shaped text carries such a character as a stand-in of its own (a
// Unicode noncharacter, U+FDD0 onwards, which no interchanged text holds), so
// that the PDF writer can draw the mirror's glyph under a code whose text is
// the character typed: a reader that turns the run back into reading order
// then finds the brackets as they were typed. Paired characters outside the
// table are carried as their mirror, and read as it.
namespace MirroredPairs {
// The stand-in of a paired character drawn mirrored; 0 for one the table does not hold.
char16_t StandInOf(char16_t typed);
// The character typed of a stand-in; 0 for any other character.
char16_t TypedOf(char16_t ch);
// The character whose glyph is drawn: the mirror of a stand-in's character,
// any other character itself.
char16_t DrawnOf(char16_t ch);
} // namespace MirroredPairs

// Shapes one row of the text drawer. Construct it on the row, then Shape. The
// row stays owned by the caller and must outlive the shaper.
class CArabicShaper {
public:
    // A null row is an internal error.
    explicit CArabicShaper(CDrawRow* row);
    // False, and nothing changed, when the row's text holds no Arabic
    // character and the row no right-to-left run; else shapes every run (when
    // there is Arabic), rebuilds the runs' and the row's texts, turns
    // right-to-left runs into visual order (clearing their mark, a paired
    // character of theirs carried as its mirror's stand-in) and answers true.
    bool Shape();

private:
    void shapeRun(CDrawRun& run);
    void shapeCluster(CDrawCluster& cluster, const CDrawCluster* neighbour);
    static bool neighbourJoins(const CDrawCluster* neighbour);
    bool applyLigature(CDrawCluster& cluster, bool neighbourJoins) const;
    void applyForm(CDrawCluster& cluster, bool neighbourJoins);
    static void reverseRun(CDrawRun& run);

    CDrawRow* row;
    // Whether the cluster shaped last joins to the one shaped next.
    bool joining = false;
};
