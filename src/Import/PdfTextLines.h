#pragma once
// The pieces of text on a PDF page put together into the texts of its lines.
//
// Writers cut a line into pieces for many reasons: a glyph drawn in a font
// of its own (cairo's ligatures, a space in a Latin face between Hebrew
// words), right-to-left text drawn glyph by glyph in the order it is read
// (each glyph left of the one before), a label in one text object and its
// digits in another. Pieces of one style on one line whose ends meet (a gap
// of less than half a space, about an eighth of the size) belong to one
// text, in whatever order they were drawn, unless a vertical rule stands
// between them: a rule sets table cells apart however close they are.
// Pieces of other fonts whose letters touch (no word gap between them, as a
// reader of the page's text measures it) belong to one text as well.
//
// A line of right-to-left text reads in order only as a whole, and writers
// draw its digits, Latin words and brackets in a font of their own, often at
// a size of its own (a simple font beside the composite one its letters
// need): a piece that holds right-to-left text also joins pieces of another
// family or a size up to an eighth apart, of the same weight, slant and
// colour. A piece drawn smaller than the line was laid out for starts where
// the layout put it and ends short by its width times the difference: that
// much more gap still meets.
//
// A mark drawn apart from its letter, in a piece no wider than the ends may
// miss each other by, that lies within a text of its line belongs to it: a
// writer names a cluster's text on whichever of its glyphs it drew first,
// often the mark over the middle of a word.
//
// Characters drawn one at a time into cells stand further apart: lone
// characters of one style on one line whose places repeat at one pitch make
// one text per run of cells (up to three sizes apart, rules between them or
// not), and two lone characters without such a run one text when they stand
// a size apart or closer with no rule between them.
//
// Pieces are taken by their place on the page, not in the order they were
// drawn, so a page's lines join the same however a writer drew them. They
// are looked up by the cells of their ends, so the cost stays flat per piece
// however many the page holds.
#include "kv/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Import {

// A piece of text: its rectangle on the page (dots), its style (pieces join
// pieces of the same number: family, bold, italic, size and colour), the
// number of its style without family and size (bold, italic and colour), its
// font size in dots, whether it holds right-to-left text, how many
// characters it shows (spaces not counted; a glyph of several counts once),
// its fill colour, and where its glyphs' advances stand when those of a font
// sheared to slant lean beyond them (empty: as the rectangle).
struct CTextPiece {
    KV::CRect rect;
    KV::CRect advance;
    int style = 0;
    int looseStyle = 0;
    std::int32_t colour = 0;
    double size = 0;
    bool rightToLeft = false;
    int characters = 0;
};

// A vertical rule of the page: a line at x from top to bottom (dots).
struct CVerticalRule {
    int x = 0;
    int top = 0;
    int bottom = 0;
};

// The vertical rules of a page, kept by the bands of the page they cross,
// so that a question costs the same however many rules the page holds.
class CVerticalRules {
public:
    explicit CVerticalRules(std::vector<CVerticalRule> rules);
    // Whether a rule crosses the height y somewhere from x = from to x = to.
    bool Crosses(int from, int to, int y) const;
    // The places of the rules that cross the height y strictly between x =
    // from and x = to, left to right.
    std::vector<int> Between(int from, int to, int y) const;

private:
    std::vector<CVerticalRule> rules;
    std::unordered_map<std::int64_t, std::vector<int>> bands;
};

// The text each piece belongs to: texts are numbered from 0 in the order of
// their first piece. Pieces with an empty rectangle stand alone. Where
// `examined` is given, it receives how many kept ends the look-ups looked at,
// the measure of the work done.
std::vector<int> JoinTextPieces(
    const std::vector<CTextPiece>& pieces, const CVerticalRules& rules, std::size_t* examined = nullptr);

} // namespace Import
