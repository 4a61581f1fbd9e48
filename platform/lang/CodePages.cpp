// Code-page identifiers by name.
#include "CodePages.h"

namespace CodePages {

int GetId(const KV::CUnicodeString& name)
{
    if (name == KV::CUnicodeString(u"Latin")) {
        return LatinCodePage;
    }
    // A decimal number of at most five digits, without sign or blanks.
    if (name.IsEmpty() || name.Length() > 5) {
        return 0;
    }
    int value = 0;
    for (int i = 0; i < name.Length(); ++i) {
        const char16_t ch = name[i];
        if (ch < u'0' || ch > u'9') {
            return 0;
        }
        value = value * 10 + (ch - u'0');
    }
    return value > 0 && value <= LastUserCodePage ? value : 0;
}

int GetLastUserCodePage()
{
    return LastUserCodePage;
}

} // namespace CodePages
