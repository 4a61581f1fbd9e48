#pragma once
// The drawing part of the window manager's interface: rectangles filled and
// framed with brushes, system colours, device contexts of windows, and bitmaps
// and cursors of the resource module.
#include "WinGdi.h"

// System colours.
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;

// The colours of the desktop's palette when a GUI application runs (read when
// asked), the classic defaults otherwise; SetSysColors overrides them for the
// process.
DWORD GetSysColor(int index);
BOOL SetSysColors(int count, const INT* indexes, const COLORREF* colours);
// A stock solid brush of the system colour as it is now.
HBRUSH GetSysColorBrush(int index);

// Fills the rectangle without its right and bottom edges.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// A frame one cell wide on the rectangle's outermost cells.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rect);
// A dotted frame drawn by inversion: drawing it twice removes it.
BOOL DrawFocusRect(HDC dc, const RECT* rect);

// The device context of a window's client area (of the whole screen for the
// null window). Drawing on a window outside its paint handler is kept as the
// window's overlay and shown by its next paint (GdiQt.h).
HDC GetDC(HWND window);
HDC GetWindowDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

// The instance handle of the program's resource module.
HINSTANCE GetResourceInstance();

// Bitmaps and cursors of the resource module, by name or by number
// (MAKEINTRESOURCEW); the program has one resource module, so any instance
// handle means it. A bitmap comes as a screen-compatible bitmap (a monochrome
// one for a two-colour picture); the caller deletes it.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);

// Standard cursors (LoadCursorW with a null instance).
inline LPCWSTR IDC_ARROW = MAKEINTRESOURCEW(32512);
inline LPCWSTR IDC_IBEAM = MAKEINTRESOURCEW(32513);
inline LPCWSTR IDC_WAIT = MAKEINTRESOURCEW(32514);
inline LPCWSTR IDC_CROSS = MAKEINTRESOURCEW(32515);
inline LPCWSTR IDC_UPARROW = MAKEINTRESOURCEW(32516);
inline LPCWSTR IDC_SIZENWSE = MAKEINTRESOURCEW(32642);
inline LPCWSTR IDC_SIZENESW = MAKEINTRESOURCEW(32643);
inline LPCWSTR IDC_SIZEWE = MAKEINTRESOURCEW(32644);
inline LPCWSTR IDC_SIZENS = MAKEINTRESOURCEW(32645);
inline LPCWSTR IDC_SIZEALL = MAKEINTRESOURCEW(32646);
inline LPCWSTR IDC_NO = MAKEINTRESOURCEW(32648);
inline LPCWSTR IDC_HAND = MAKEINTRESOURCEW(32649);
inline LPCWSTR IDC_APPSTARTING = MAKEINTRESOURCEW(32650);
inline LPCWSTR IDC_HELP = MAKEINTRESOURCEW(32651);

// A cursor of the resource module (any instance) or, with a null instance, a
// standard cursor. A cursor of the resource module is the caller's, to be
// destroyed; standard cursors are shared and destroying them does nothing.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
BOOL DestroyCursor(HCURSOR cursor);
// The hot spot of a cursor (FALSE for a handle that is not a cursor).
BOOL GetCursorHotSpot(HCURSOR cursor, LPPOINT hotSpot);

// System metrics: the fonts of menus, status bars, messages and icon titles.
constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
constexpr UINT SPI_GETICONMETRICS = 0x002D;
// The primary screen's available area (without panels), a RECT in screen coordinates.
constexpr UINT SPI_GETWORKAREA = 0x0030;

struct NONCLIENTMETRICSW {
    UINT cbSize;
    int iBorderWidth;
    int iScrollWidth;
    int iScrollHeight;
    int iCaptionWidth;
    int iCaptionHeight;
    LOGFONTW lfCaptionFont;
    int iSmCaptionWidth;
    int iSmCaptionHeight;
    LOGFONTW lfSmCaptionFont;
    int iMenuWidth;
    int iMenuHeight;
    LOGFONTW lfMenuFont;
    LOGFONTW lfStatusFont;
    LOGFONTW lfMessageFont;
};

struct ICONMETRICSW {
    UINT cbSize;
    int iHorzSpacing;
    int iVertSpacing;
    int iTitleWrap;
    LOGFONTW lfFont;
};

// Answers SPI_GETWORKAREA, SPI_GETNONCLIENTMETRICS and SPI_GETICONMETRICS (cbSize must be the
// structure's size) from the desktop's fonts while a GUI application runs;
// FALSE otherwise, and for every other action.
BOOL SystemParametersInfoW(UINT action, UINT param, void* data, UINT winIni);
