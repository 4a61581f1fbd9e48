// The user's date format, list separator and paper, read with GetLocaleInfoW
// into buffers of the sizes Windows programs use for them.
#include "LocaleTools.h"

#include "win/WinLocale.h"

KV::CUnicodeString GetLocaleDateFormat(bool longFormat)
{
    char16_t buffer[80] = {};
    const int copied = GetLocaleInfoW(GetUserDefaultLCID(), longFormat ? LOCALE_SLONGDATE : LOCALE_SSHORTDATE, buffer, 80);
    return copied <= 0 ? KV::CUnicodeString() : KV::CUnicodeString(buffer, copied - 1);
}

char16_t GetLocaleListSeparator()
{
    char16_t buffer[4] = {};
    // Exactly one character and its terminating null.
    return GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SLIST, buffer, 4) == 2 ? buffer[0] : u',';
}

int GetLocalePaperSizeId(int defaultId)
{
    char16_t buffer[2] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE, buffer, 2) <= 0) {
        return defaultId;
    }
    switch (buffer[0]) {
    case u'1': return 1;
    case u'5': return 2;
    case u'8': return 3;
    case u'9': return 4;
    default: return defaultId;
    }
}
