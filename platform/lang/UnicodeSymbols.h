#pragma once
// Characters by symbol name.
//
// A symbol name is 8-bit text: either one of the language library's own
// symbols or the Unicode name of a character ("LATIN CAPITAL LETTER A",
// matched as ICU matches names, also in its extended "<control-0009>" form).
// The library's own symbols:
// - "UNKNOWN": the character that stands for a character no reader could
//   recognise, U+FFFD REPLACEMENT CHARACTER.
#include <cstdint>

namespace Unicode {

// The 16-bit character code of a symbol; 0 when the name is unknown or names
// a character beyond the 16-bit range.
char16_t GetSymbol(const char* name);

} // namespace Unicode
