#pragma once
// Locale information as the program reads it from Windows (GetLocaleInfoW),
// answered from Qt's locale data (QLocale) and, for the paper, from the C
// library's LC_PAPER category.
//
// Linux has no separate system and user locales: both defaults are the
// process's locale (QLocale::system(), from LANG and LC_*). Each value is the
// text Windows gives for it, worked out from that locale:
//   LOCALE_SLIST       the list separator, which no Linux setting holds: ";"
//                      where the decimal separator is ",", else "," (as the
//                      Windows locales have it)
//   LOCALE_IMEASURE    "1" for U.S. measures, "0" for metric
//   LOCALE_SDECIMAL    the decimal separator
//   LOCALE_STHOUSAND   the thousands separator
//   LOCALE_SDATE       the characters between the first two fields of the short
//                      date format ("/" for "M/d/yy", "." for "dd.MM.yy")
//   LOCALE_SSHORTDATE, LOCALE_SLONGDATE
//                      the short and long date formats as Windows date
//                      pictures (DatePictureOf below)
//   LOCALE_IDATE       the order of the short date: "0" month-day-year,
//                      "1" day-month-year, "2" year-month-day
//   LOCALE_ICENTURY    "1" when the short date shows the year with four
//                      digits, else "0"
//   LOCALE_IPAPERSIZE  the paper of LC_PAPER: "1" US Letter, "5" US Legal,
//                      "8" A3, "9" A4; for another size, or a locale the C
//                      library does not have, the measurement system's usual
//                      paper ("1" for U.S. measures, else "9")
//
// Tests choose the locale the values come from, the paper, or single values,
// through the scopes at the end; a scope restores what was before when it
// ends. Everything runs on the user-interface thread.
#include "WinTypes.h"

#include <memory>
#include <string>

class QLocale;

using LCID = DWORD;
using LCTYPE = DWORD;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

constexpr LCTYPE LOCALE_SLIST = 0x000C;
constexpr LCTYPE LOCALE_IMEASURE = 0x000D;
constexpr LCTYPE LOCALE_SDECIMAL = 0x000E;
constexpr LCTYPE LOCALE_STHOUSAND = 0x000F;
constexpr LCTYPE LOCALE_SDATE = 0x001D;
constexpr LCTYPE LOCALE_SSHORTDATE = 0x001F;
constexpr LCTYPE LOCALE_SLONGDATE = 0x0020;
constexpr LCTYPE LOCALE_IDATE = 0x0021;
constexpr LCTYPE LOCALE_ICENTURY = 0x0024;
constexpr LCTYPE LOCALE_IPAPERSIZE = 0x100A;

constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;

// The layer knows no numeric locale identifiers: the user's locale is
// LOCALE_USER_DEFAULT.
LCID GetUserDefaultLCID();

// Copies the value with its terminating null into data, which holds size
// characters, and answers the characters written, the null included. With
// size 0 data is not touched and the answer is the size needed. Answers 0,
// with the error set, for another locale than the two defaults
// (ERROR_INVALID_PARAMETER), a type not listed above (ERROR_INVALID_FLAGS), a
// negative size or a null data with a size (ERROR_INVALID_PARAMETER), and a
// buffer too small (ERROR_INSUFFICIENT_BUFFER; data is then unspecified).
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size);

// A Qt date format as a Windows date picture: runs of d and M longer than four
// become four, runs of y other than one, two or four become yyyy, quoted text
// stays, and letters that mean nothing to a picture are quoted.
std::u16string DatePictureOf(const std::u16string& qtFormat);

// For its lifetime, the values come from the named locale ("de_DE", "en_US",
// "C"; Qt's names) instead of the process's.
class CLocaleInfoLocaleScope {
public:
    explicit CLocaleInfoLocaleScope(const char* name);
    ~CLocaleInfoLocaleScope();
    CLocaleInfoLocaleScope(const CLocaleInfoLocaleScope&) = delete;
    CLocaleInfoLocaleScope& operator=(const CLocaleInfoLocaleScope&) = delete;

private:
    std::unique_ptr<QLocale> previous;
};

// For its lifetime, the value of one type is the given text, whatever the
// locale (a text no real locale has, such as a colon as date separator).
class CLocaleInfoValueScope {
public:
    CLocaleInfoValueScope(LCTYPE type, const char16_t* value);
    ~CLocaleInfoValueScope();
    CLocaleInfoValueScope(const CLocaleInfoValueScope&) = delete;
    CLocaleInfoValueScope& operator=(const CLocaleInfoValueScope&) = delete;

private:
    LCTYPE type;
    bool hadValue;
    std::u16string previous;
};

// For its lifetime, the paper of LC_PAPER is the given size in millimetres
// (either way round), whatever the C library's locale says.
class CLocaleInfoPaperScope {
public:
    CLocaleInfoPaperScope(int widthMm, int heightMm);
    ~CLocaleInfoPaperScope();
    CLocaleInfoPaperScope(const CLocaleInfoPaperScope&) = delete;
    CLocaleInfoPaperScope& operator=(const CLocaleInfoPaperScope&) = delete;

private:
    int previousWidth;
    int previousHeight;
};
