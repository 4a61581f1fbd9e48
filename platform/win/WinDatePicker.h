#pragma once
// The date picker ("SysDateTimePick32") of the Win32 subset, over QDateEdit.
//
// The picker shows one date in its display format. With DTS_SHOWNONE it also
// shows a check box at its left: cleared, the picker holds no date (its text
// is greyed and cannot be edited) and DTM_GETSYSTEMTIME answers GDT_NONE. A
// new picker shows today's date, its box checked. Qt's date edit always holds
// a valid date, so GDT_ERROR is only the answer to a missing SYSTEMTIME.
#include "WinUser.h"

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek; // 0 Sunday .. 6 Saturday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// Styles; DTS_SHOWNONE may be given or taken away after creation.
constexpr DWORD DTS_SHORTDATEFORMAT = 0x0000;
constexpr DWORD DTS_SHOWNONE = 0x0002;

constexpr UINT DTM_FIRST = 0x1000;
// lParam: the SYSTEMTIME to fill (its time fields 0); answers GDT_VALID, or
// GDT_NONE when the show-none box is cleared (lParam untouched).
constexpr UINT DTM_GETSYSTEMTIME = DTM_FIRST + 1;
// wParam GDT_VALID with lParam the date (FALSE for a date that does not
// exist), or GDT_NONE, which clears the show-none box (FALSE without
// DTS_SHOWNONE).
constexpr UINT DTM_SETSYSTEMTIME = DTM_FIRST + 2;
// lParam: the display format in the picker's notation ("dd'/'MM'/'yyyy":
// quoted text is shown as it is); null restores the short date format.
constexpr UINT DTM_SETFORMATW = DTM_FIRST + 50;

constexpr LRESULT GDT_ERROR = -1;
constexpr LRESULT GDT_VALID = 0;
constexpr LRESULT GDT_NONE = 1;
