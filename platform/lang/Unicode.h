#pragma once
// Character properties of the language layer, over ICU: the bidirectional
// category of a UTF-16 code unit in the numbering the bidi reordering compares
// (TBidirectionalCategory), and the mirrored counterpart of a character.
//
// The queries take one code unit: a surrogate half has no properties of its own
// here and answers as ICU answers for the lone surrogate (category L, no mirror).
// Letter sets, symbol names and code pages of the same layer have headers of
// their own; they share the namespace Unicode.

namespace Unicode {

// Bidirectional categories, with the codes that the reordering compares.
// Categories that this numbering does not know (the isolates LRI, RLI, FSI and
// PDI) come back as BC_Other.
enum TBidirectionalCategory {
    BC_L = 0,    // left-to-right letter
    BC_LRE = 1,  // left-to-right embedding
    BC_LRO = 2,  // left-to-right override
    BC_R = 3,    // right-to-left letter
    BC_AL = 4,   // Arabic letter
    BC_RLE = 5,  // right-to-left embedding
    BC_RLO = 6,  // right-to-left override
    BC_PDF = 7,  // pop directional format
    BC_EN = 8,   // European number
    BC_ES = 9,   // European number separator
    BC_ET = 10,  // European number terminator
    BC_AN = 11,  // Arabic number
    BC_CS = 12,  // common number separator
    BC_NSM = 13, // non-spacing mark
    BC_BN = 14,  // boundary neutral
    BC_B = 15,   // paragraph separator
    BC_S = 16,   // segment separator
    BC_WS = 17,  // white space
    BC_ON = 18,  // other neutral
    BC_Other = 19,
};

// The bidirectional category of a code unit.
TBidirectionalCategory GetBidiCategory(char16_t ch);

// The character that mirrors ch ('(' for ')', '»' for '«'); ch itself when it has
// none or when its mirror lies outside the Basic Multilingual Plane.
char16_t GetMirroredPair(char16_t ch);

} // namespace Unicode
