// Looks symbols up: the library's own names first, then ICU's character names.
#include "UnicodeSymbols.h"

#include <unicode/uchar.h>

#include <cstring>

namespace Unicode {

char16_t GetSymbol(const char* name)
{
    if (name == nullptr) {
        return 0;
    }
    if (std::strcmp(name, "UNKNOWN") == 0) {
        return u'\uFFFD';
    }
    UErrorCode status = U_ZERO_ERROR;
    const UChar32 ch = u_charFromName(U_EXTENDED_CHAR_NAME, name, &status);
    if (U_FAILURE(status) || ch < 0 || ch > 0xFFFF) {
        return 0;
    }
    return static_cast<char16_t>(ch);
}

} // namespace Unicode
