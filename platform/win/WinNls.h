#pragma once
// The national-language part of the Win32 subset: the user's regional settings
// as GetLocaleInfoW answers them.
//
// The settings come from Qt's system locale (decimal and thousands separators,
// measurement system, date formats) and, for the paper size, from the C
// library's LC_PAPER category. Date formats are given as Win32 date pictures
// (d, dd, ddd, dddd, M ... MMMM, y, yy, yyyy, text in single quotes). The list
// separator, which no Linux setting holds, is ";" where the decimal separator
// is "," and "," elsewhere, as the Windows locales have it. The layer knows no
// numeric locale identifiers: GetUserDefaultLCID gives LOCALE_USER_DEFAULT.
//
// Every answer can be set for tests (WinLocale below): the locale by name, the
// paper by its size, or one answer by its type.
#include "WinTypes.h"

#include "kv/String.h"

using LCID = DWORD;
using LCTYPE = DWORD;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

constexpr LCTYPE LOCALE_SLIST = 0x0000000C;
// "0" metric, "1" U.S. measures.
constexpr LCTYPE LOCALE_IMEASURE = 0x0000000D;
constexpr LCTYPE LOCALE_SDECIMAL = 0x0000000E;
constexpr LCTYPE LOCALE_STHOUSAND = 0x0000000F;
constexpr LCTYPE LOCALE_SSHORTDATE = 0x0000001F;
constexpr LCTYPE LOCALE_SLONGDATE = 0x00000020;
// "1" US Letter, "5" US Legal, "8" A3, "9" A4.
constexpr LCTYPE LOCALE_IPAPERSIZE = 0x0000100A;

constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;

LCID GetUserDefaultLCID();
// Copies the answer with its terminating null into the buffer of size
// characters and returns the characters copied, the null included. With size 0
// returns the size the answer needs. 0 on failure: a buffer too small
// (ERROR_INSUFFICIENT_BUFFER), an unknown type (ERROR_INVALID_FLAGS) or a
// locale other than the user's or the system's (ERROR_INVALID_PARAMETER).
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size);

namespace WinLocale {

// The locale the settings come from, by name ("de_DE", "en_US"); empty: the
// system's, which is the default.
void SetUserLocale(const KV::CUnicodeString& name);
// The paper size in millimetres, portrait (width below height); 0 and 0: that
// of LC_PAPER, which is the default.
void SetPaperSize(int widthMm, int heightMm);
// Answers the type with the text from now on, whatever the locale says.
void SetLocaleInfo(LCTYPE type, const KV::CUnicodeString& value);
// Forgets everything set above.
void ResetLocaleSettings();

// A Qt date format as a Win32 date picture: runs of d and M longer than four
// become four, runs of y other than one, two or four become yyyy, and letters
// that mean nothing to a picture are quoted.
KV::CUnicodeString DatePictureOf(const KV::CUnicodeString& qtFormat);

} // namespace WinLocale
