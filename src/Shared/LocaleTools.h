#pragma once
// Readers of the user's regional settings: the date format picture, the list
// separator, and the paper the locale prefers as a paper identifier (1 US
// Letter, 2 US Legal, 3 A3, 4 A4; PaperSize.h). None of them raises: a failed
// or unexpected answer gives the empty text, the comma or the caller's default.
#include "kv/String.h"

// The long or short date picture of the user's locale ("dd.MM.yyyy"); empty
// when the locale cannot be read.
KV::CUnicodeString GetLocaleDateFormat(bool longFormat);
// The list separator when it is one character; a comma otherwise.
char16_t GetLocaleListSeparator();
// The paper identifier of the locale's paper size; defaultId for any other
// paper or when the locale cannot be read.
int GetLocalePaperSizeId(int defaultId);
