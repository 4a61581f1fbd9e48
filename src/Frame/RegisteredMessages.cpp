// The shell's registered window message numbers, obtained before main.
#include "RegisteredMessages.h"

// Obtains each number by its string during static initialisation; Windows returns the same number
// for the same string, so the odd spellings must stay as they are, and initialisers in other
// source files may still read 0 here.
const UINT WMF_UPDATESHELLSETTINGS = RegisterWindowMessageW(u"WMF_UPDATESHELLSETTINGS");
const UINT WM_PrintDatabaseDirect = RegisterWindowMessageW(u"WM_PrintDatabaseDirect");
const UINT ZENT_WM_HSCROLL_VIEW = RegisterWindowMessageW(u"ZENT_WM_HSCROLL_VIEW");
const UINT ZENT_WM_VSCROLL_VIEW = RegisterWindowMessageW(u"ZENT_WM_VSCROLL_VIEW");
const UINT ZENT_WM_TAB_SELECT_PAGE = RegisterWindowMessageW(u"ZENT_WM_TAB_SELECT_PAGE");
const UINT WM_DragAnDropTabControl_TabDroped = RegisterWindowMessageW(u"WM_DragAnDropTabControl_TabDroped");
const UINT WM_ContextChanged = RegisterWindowMessageW(u"WM_ContextChanged");
const UINT WM_ORVANE_QUORIX8_POPUP_FRAME_DEACTIVATE =
    RegisterWindowMessageW(u"WM_ORVANE_QUORIX8_POPUP_FRAME_DEACTIVATE");
