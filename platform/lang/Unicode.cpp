// Bidirectional categories and mirrored pairs from ICU's character data.
#include "Unicode.h"

#include <unicode/uchar.h>

namespace Unicode {

TBidirectionalCategory GetBidiCategory(char16_t ch)
{
    // ICU takes a 32-bit code point, so the code unit widens unchanged. The cases map name to name
    // because ICU's enumerators are numbered differently from BC_ codes; a cast would give wrong
    // categories.
    switch (u_charDirection(ch)) {
    case U_LEFT_TO_RIGHT: return BC_L;
    case U_LEFT_TO_RIGHT_EMBEDDING: return BC_LRE;
    case U_LEFT_TO_RIGHT_OVERRIDE: return BC_LRO;
    case U_RIGHT_TO_LEFT: return BC_R;
    case U_RIGHT_TO_LEFT_ARABIC: return BC_AL;
    case U_RIGHT_TO_LEFT_EMBEDDING: return BC_RLE;
    case U_RIGHT_TO_LEFT_OVERRIDE: return BC_RLO;
    case U_POP_DIRECTIONAL_FORMAT: return BC_PDF;
    case U_EUROPEAN_NUMBER: return BC_EN;
    case U_EUROPEAN_NUMBER_SEPARATOR: return BC_ES;
    case U_EUROPEAN_NUMBER_TERMINATOR: return BC_ET;
    case U_ARABIC_NUMBER: return BC_AN;
    case U_COMMON_NUMBER_SEPARATOR: return BC_CS;
    case U_DIR_NON_SPACING_MARK: return BC_NSM;
    case U_BOUNDARY_NEUTRAL: return BC_BN;
    case U_BLOCK_SEPARATOR: return BC_B;
    case U_SEGMENT_SEPARATOR: return BC_S;
    case U_WHITE_SPACE_NEUTRAL: return BC_WS;
    case U_OTHER_NEUTRAL: return BC_ON;
    // Also takes directions that a newer ICU may add, so the reordering never receives a number
    // outside its enumeration.
    default: return BC_Other;
    }
}

char16_t GetMirroredPair(char16_t ch)
{
    const UChar32 mirror = u_charMirror(ch);
    // ICU returns ch itself when there is no mirror, so that case needs no test. A mirror above
    // 0xFFFF must not reach the cast, which would cut it down to an unrelated code unit.
    return mirror <= 0xFFFF ? static_cast<char16_t>(mirror) : ch;
}

} // namespace Unicode
