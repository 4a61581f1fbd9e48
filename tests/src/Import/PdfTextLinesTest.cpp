// The pieces of a page's lines put together into texts: a right-to-left
// line whose digits a writer draws in a font of their own, a little smaller
// than the line was laid out for, is one text, and a mark drawn apart over
// its letter joins the text it lies in, and characters drawn one at a time
// into cells make one text per run of cells; other pieces keep apart.
#include "Import/PdfTextLines.h"

#include <gtest/gtest.h>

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
