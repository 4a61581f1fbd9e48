#pragma once
// Reading a line of text back from the order it is drawn in, over ICU's
// implementation of the Unicode bidirectional algorithm.
//
// A PDF file holds the glyphs of a line in the order they stand on the page
// (left to right), while a text is kept in the order it is read. The line is
// put into logical order with the algorithm's visual-to-logical mapping, read
// once as a right-to-left paragraph and once as a left-to-right one; a reading
// counts when the editor, which lays text out in a left-to-right paragraph,
// would draw it in the order given. Writers differ in what a bracket drawn
// mirrored in right-to-left text stands for (the glyph's own character or the
// one typed): each reading is tried both ways, and the one whose brackets pair
// is taken, so that the bracket drawn mirrored is the bracket typed.
#include <string>
#include <vector>

namespace Unicode {

// Whether the text holds a character of a right-to-left script (Hebrew,
// Arabic and the like, Arabic digits included).
bool HoldsRightToLeft(const std::u16string& text);

// Whether the character is a mark set on the letter before it (a
// nonspacing or enclosing mark: Hebrew points, Arabic vowel signs).
bool IsCombiningMark(char16_t c);

// The text of a line read left to right on the page, in the order it is
// read. A line without right-to-left characters is returned as it is.
// Each character (a surrogate pair whole) counts as a glyph of its own.
std::u16string LogicalOrderOfVisualLine(const std::u16string& visual);

// The same for a line whose glyphs name more than one character each (a
// ligature such as lam-alef named by its letters, a letter drawn with its
// marks): the glyphs' texts, left to right, are put into the order they are
// read as wholes; the characters inside one keep the order the writer gave
// them, which is the order they are read in, unless that order cannot be
// read (a mark before its letter, an Arabic letter that joins nothing after
// it before another letter): such a glyph was named as drawn, and is turned.
std::u16string LogicalOrderOfVisualGlyphs(const std::vector<std::u16string>& glyphs);

// The text with every Arabic presentation form (U+FB50 to U+FDFF and U+FE70
// to U+FEFE, the shaped glyphs some writers name) replaced by the letters it
// stands for (its compatibility decomposition); nothing else changes.
std::u16string ArabicPresentationFormsToLetters(const std::u16string& text);

} // namespace Unicode
