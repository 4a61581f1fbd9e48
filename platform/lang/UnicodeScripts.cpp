// Unicode blocks by name, over ICU's block property.
#include "UnicodeScripts.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <string>

namespace UnicodeScripts {

int GetId(std::string_view name)
{
    // ICU reads a null-terminated string, which a string_view does not promise, hence the copy.
    const std::string text(name);
    const int code = u_getPropertyValueEnum(UCHAR_BLOCK, text.c_str());
    return code == UCHAR_INVALID_CODE || code == UBLOCK_NO_BLOCK ? 0 : code;
}

bool GetRange(int id, char32_t& first, char32_t& last)
{
    // Block identifiers run from 1 to ICU's maximum. 0 is ICU's "no block" value, which GetId also
    // returns for unknown names, so a failed lookup can be passed here and gives false.
    if (id <= 0 || id >= u_getIntPropertyMaxValue(UCHAR_BLOCK) + 1) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    USet* set = uset_openEmpty();
    uset_applyIntPropertyValue(set, UCHAR_BLOCK, id, &status);
    UChar32 start = 0;
    UChar32 end = 0;
    // A block is one range of code points.
    const bool found = U_SUCCESS(status) && uset_getItemCount(set) == 1
        && uset_getItem(set, 0, &start, &end, nullptr, 0, &status) == 0 && U_SUCCESS(status);
    uset_close(set);
    // The outputs are written only after the set is closed and every check has passed.
    if (found) {
        first = static_cast<char32_t>(start);
        last = static_cast<char32_t>(end);
    }
    return found;
}

} // namespace UnicodeScripts
