// The pieces of a page's lines put together into texts: a right-to-left
// line whose digits a writer draws in a font of their own, a little smaller
// than the line was laid out for, is one text, and a mark drawn apart over
// its letter joins the text it lies in, and characters drawn one at a time
// into cells make one text per run of cells; other pieces keep apart.
#include "Import/PdfTextLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace {

// A line 50 dots high at 300 dpi (12 points): a Hebrew piece, and digits
// beside it that the layout gave 300 dots at the line's size but that are
// drawn at 95 % of it, 285 dots wide.
constexpr int Top = 100;
constexpr int Bottom = 150;

Import::CTextPiece Piece(int left, int right, int style, int looseStyle, double size, bool rightToLeft)
{
    Import::CTextPiece piece;
    piece.rect = KV::CRect(left, Top, right, Bottom);
    piece.style = style;
    piece.looseStyle = looseStyle;
    piece.size = size;
    piece.rightToLeft = rightToLeft;
    return piece;
}

} // namespace

TEST(TextLines, RightToLeftLineJoinsItsDigitsOfAnotherFontAndSizeOnly)
{
    const struct {
        const char* what;
        Import::CTextPiece hebrew;
        Import::CTextPiece digits;
        std::vector<Import::CVerticalRule> rules;
        bool joined;
    } rows[] = {
        {"digits left, ending short by 5 %", Piece(400, 1000, 0, 0, 50, true), Piece(100, 385, 1, 0, 47.5, false), {},
            true},
        {"digits right, where the layout put them", Piece(100, 700, 0, 0, 50, true), Piece(700, 985, 1, 0, 47.5, false),
            {}, true},
        {"a size an eighth apart, as short", Piece(400, 1000, 0, 0, 50, true), Piece(100, 362, 1, 0, 43.75, false), {},
            true},
        {"no right-to-left text", Piece(400, 1000, 0, 0, 50, false), Piece(100, 385, 1, 0, 47.5, false), {}, false},
        {"a size a third apart", Piece(400, 1000, 0, 0, 50, true), Piece(100, 400, 1, 0, 33, false), {}, false},
        {"bold digits", Piece(400, 1000, 0, 0, 50, true), Piece(100, 385, 1, 1, 47.5, false), {}, false},
        {"a gap wider than the shortfall", Piece(400, 1000, 0, 0, 50, true), Piece(100, 360, 1, 0, 47.5, false), {},
            false},
        {"a column rule between", Piece(400, 1000, 0, 0, 50, true), Piece(100, 385, 1, 0, 47.5, false),
            {{392, 0, 400}}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Either piece may come first in the content stream.
        for (const bool hebrewFirst : {true, false}) {
            const std::vector<Import::CTextPiece> pieces
                = hebrewFirst ? std::vector{row.hebrew, row.digits} : std::vector{row.digits, row.hebrew};
            const std::vector<int> texts = Import::JoinTextPieces(pieces, Import::CVerticalRules(row.rules));
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_EQ(texts[0] == texts[1], row.joined) << (hebrewFirst ? "Hebrew first" : "digits first");
        }
    }
}

TEST(TextLines, MarkDrawnOverALetterJoinsTheTextItLiesIn)
{
    // A word drawn in a piece, the base letter of its last cluster in
    // another, and the cluster's mark, 1 dot wide, over that letter.
    const Import::CTextPiece word = Piece(325, 405, 0, 0, 50, true);
    const Import::CTextPiece letter = Piece(403, 439, 0, 0, 50, false);
    const struct {
        const char* what;
        int left;
        int top;
        bool joined;
    } rows[] = {
        {"over the letter", 419, Top, true},
        {"over the word's middle", 360, Top + 6, true},
        {"beyond the word's end", 460, Top, false},
        {"on the next line", 419, Bottom + 10, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Import::CTextPiece mark = Piece(row.left, row.left + 1, 0, 0, 50, true);
        mark.rect = KV::CRect(row.left, row.top, row.left + 1, row.top + (Bottom - Top));
        const std::vector<int> texts
            = Import::JoinTextPieces({word, mark, letter}, Import::CVerticalRules(std::vector<Import::CVerticalRule>{}));
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0], texts[2]);
        EXPECT_EQ(texts[1] == texts[0], row.joined);
    }
}

TEST(TextLines, LoneCharactersInCellsAtOnePitchMakeOneTextPerRunOfCells)
{
    // Characters 30 dots wide at size 50, their left edges given; each piece
    // one character.
    const auto cells = [](std::vector<int> lefts) {
        std::vector<Import::CTextPiece> pieces;
        for (const int left : lefts) {
            Import::CTextPiece piece = Piece(left, left + 30, 0, 0, 50, false);
            piece.characters = 1;
            pieces.push_back(piece);
        }
        return pieces;
    };
    const struct {
        const char* what;
        std::vector<Import::CTextPiece> pieces;
        std::vector<Import::CVerticalRule> rules;
        std::vector<int> texts;
    } rows[] = {
        // A digit apart, then two halves of three parted by a wider step.
        {"a code's digits", cells({0, 70, 119, 168, 252, 301, 350}), {}, {0, 1, 1, 1, 2, 2, 2}},
        // Two and a half sizes apart, a few dots off the pitch, over rules.
        {"a spread title over bars", cells({0, 160, 322, 478, 640}), {{95, 0, 400}, {290, 0, 400}, {560, 0, 400}},
            {0, 0, 0, 0, 0}},
        {"drawn in any order", cells({119, 0, 70, 168}), {}, {0, 1, 0, 0}},
        {"two close together", cells({0, 60}), {}, {0, 0}},
        {"two with a rule between", cells({0, 60}), {{45, 0, 400}}, {0, 1}},
        {"two far apart", cells({0, 100}), {}, {0, 1}},
        {"beyond three sizes", cells({0, 200, 400}), {}, {0, 1, 2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Import::JoinTextPieces(row.pieces, Import::CVerticalRules(row.rules)), row.texts);
    }
    // A piece of two characters is a text of its own already: no cell.
    std::vector<Import::CTextPiece> word = cells({0, 70, 140});
    word[1].characters = 2;
    EXPECT_EQ(Import::JoinTextPieces(word, Import::CVerticalRules(std::vector<Import::CVerticalRule>{})), (std::vector<int>{0, 1, 2}));
}

TEST(TextLines, LettersOfOtherFontsJoinWhereTheirAdvancesTouch)
{
    // A Greek letter in a font sheared to slant: its glyph reaches 12 dots
    // over its advance, which ends at 148; a Latin letter in another font
    // and style after it.
    Import::CTextPiece greek = Piece(100, 160, 0, 0, 50, false);
    greek.advance = KV::CRect(105, Top, 148, Bottom);
    const auto latin = [](int left, int right, double size, std::int32_t colour) {
        Import::CTextPiece piece = Piece(left, right, 1, 1, size, false);
        piece.colour = colour;
        return piece;
    };
    const struct {
        const char* what;
        Import::CTextPiece next;
        std::vector<Import::CVerticalRule> rules;
        bool joined;
    } rows[] = {
        {"where the advance ends", latin(148, 170, 50, 0), {}, true},
        {"a dot past it", latin(149, 171, 50, 0), {}, true},
        {"a narrow letter, under the lean", latin(148, 158, 50, 0), {}, true},
        {"a sixth of the size past it, under the lean", latin(156, 178, 50, 0), {}, false},
        {"in another colour", latin(148, 170, 50, 0xFF), {}, false},
        {"a third smaller (a superscript)", latin(148, 163, 33, 0), {}, false},
        {"within the slanted glyph", latin(120, 150, 50, 0), {}, false},
        {"a rule between", latin(148, 170, 50, 0), {{148, 0, 400}}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (const bool greekFirst : {true, false}) {
            const std::vector<Import::CTextPiece> pieces
                = greekFirst ? std::vector{greek, row.next} : std::vector{row.next, greek};
            const std::vector<int> texts = Import::JoinTextPieces(pieces, Import::CVerticalRules(row.rules));
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_EQ(texts[0] == texts[1], row.joined) << (greekFirst ? "Greek first" : "Latin first");
        }
    }
}

TEST(TextLines, PiecesOfManyFontsAtOneSpotCostTheSamePerPieceBesideRightToLeftText)
{
    // Pieces at one spot, each in a font of its own (one weight, slant and
    // colour), on a page that holds right-to-left text: a Hebrew word on
    // another line, or a Hebrew piece at the spot drawn first or last. None
    // meets another's end; the work per piece stays the same from 2,000 to
    // 16,000 pieces.
    const auto page = [](int count, int hebrewAt) {
        std::vector<Import::CTextPiece> pieces;
        for (int i = 0; i < count; ++i) {
            pieces.push_back(Piece(300, 310, i + 1, 0, 50, false));
        }
        Import::CTextPiece hebrew = Piece(300, 310, 0, 0, 50, true);
        if (hebrewAt < 0) {
            hebrew.rect = KV::CRect(300, 1000, 900, 1050);
        }
        pieces.insert(hebrewAt > 0 ? pieces.end() : pieces.begin(), hebrew);
        return pieces;
    };
    const Import::CVerticalRules rules(std::vector<Import::CVerticalRule>{});
    for (const int hebrewAt : {-1, 0, 1}) {
        SCOPED_TRACE(hebrewAt < 0 ? "Hebrew on another line" : hebrewAt == 0 ? "Hebrew first" : "Hebrew last");
        std::size_t work[2] = {};
        const int counts[2] = {2000, 16000};
        for (int k = 0; k < 2; ++k) {
            const std::vector<Import::CTextPiece> pieces = page(counts[k], hebrewAt);
            const std::vector<int> texts = Import::JoinTextPieces(pieces, rules, &work[k]);
            ASSERT_EQ(texts.size(), pieces.size());
            EXPECT_EQ(texts.back(), static_cast<int>(pieces.size()) - 1) << "pieces at one spot were joined";
        }
        // Eight times the pieces, eight times the work (within 1 %).
        EXPECT_LE(static_cast<double>(work[1]), 8.08 * static_cast<double>(work[0]))
            << work[0] << " ends looked at for 2,000 pieces, " << work[1] << " for 16,000";
    }
}

TEST(TextLines, PiecesJoinTheSameInEveryOrderTheyWereDrawnIn)
{
    const auto lettered = [](int left, int right, int style, double size, bool rightToLeft) {
        Import::CTextPiece piece = Piece(left, right, style, 0, size, rightToLeft);
        piece.characters = 3;
        return piece;
    };
    const struct {
        const char* what;
        std::vector<Import::CTextPiece> pieces; // left to right
        std::vector<int> texts;                 // as drawn left to right
    } rows[] = {
        // Two fonts alternating: the second letters touch the first, the
        // third stand closer than half a space to them.
        {"two fonts alternating",
            {lettered(100, 118, 0, 50, false), lettered(119, 145, 1, 50, false), lettered(148, 171, 0, 50, false)},
            {0, 0, 0}},
        {"two fonts alternating, five pieces",
            {lettered(100, 155, 0, 50, false), lettered(156, 171, 1, 50, false), lettered(174, 187, 0, 50, false),
                lettered(188, 216, 1, 50, false), lettered(217, 268, 0, 50, false)},
            {0, 0, 0, 0, 0}},
        // Digits ending short, a right-to-left mark of a third size where
        // they end, and the Hebrew after it.
        {"a right-to-left mark of a third size",
            {lettered(100, 385, 1, 47.5, false), lettered(385, 400, 2, 45, true), lettered(400, 1000, 0, 50, true)},
            {0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<int> order(row.pieces.size());
        std::iota(order.begin(), order.end(), 0);
        do {
            std::vector<Import::CTextPiece> drawn;
            for (const int i : order) {
                drawn.push_back(row.pieces[static_cast<std::size_t>(i)]);
            }
            const std::vector<int> texts = Import::JoinTextPieces(drawn, Import::CVerticalRules(std::vector<Import::CVerticalRule>{}));
            // The text of each piece left to right, numbered as they come
            // there: which pieces share a text, whatever the order drawn.
            std::vector<int> number(drawn.size(), -1);
            std::vector<int> leftToRight(drawn.size(), -1);
            int next = 0;
            for (std::size_t k = 0; k < order.size(); ++k) {
                leftToRight[static_cast<std::size_t>(order[k])] = texts[k];
            }
            for (int& text : leftToRight) {
                int& renumbered = number[static_cast<std::size_t>(text)];
                if (renumbered < 0) {
                    renumbered = next++;
                }
                text = renumbered;
            }
            std::string drawnOrder;
            for (const int i : order) {
                drawnOrder += std::to_string(i);
            }
            EXPECT_EQ(leftToRight, row.texts) << "drawn in the order " << drawnOrder;
        } while (std::next_permutation(order.begin(), order.end()));
    }
}
