#pragma once
// The shell's registered window messages: one process-wide number per name,
// obtained before main from RegisterWindowMessageW and the same for every
// window of the process. Senders pass the number to SendMessageW or
// PostMessageW; receivers list the variable in their message maps
// (WEX::OnRegisteredMessage). What each carries:
//
// WMF_UPDATESHELLSETTINGS    the options changed; sent to every descendant of
//                            the main frame. 0, 0 -> 0.
// WM_PrintDatabaseDirect     the command line asks for printing from a data
//                            source; to the main frame. wParam: the source's
//                            zero-terminated UTF-16 text (a copy that dies when
//                            the message returns). -> 0.
// ZENT_WM_HSCROLL_VIEW,
// ZENT_WM_VSCROLL_VIEW       the editing view scrolled; to its parent, in this
//                            order. 0, 0 -> 0.
// ZENT_WM_TAB_SELECT_PAGE    a page tab was chosen; to the editing view.
//                            wParam: page index; lParam non-zero selects it
//                            again even when current. -> 1.
// WM_DragAnDropTabControl_TabDroped
//                            a tab was dragged to another place; to the tab
//                            control's parent. Low word: the dragged tab, high
//                            word: where it was dropped; lParam: the tab
//                            control's window. -> 1.
// WM_ContextChanged          posted by the editing view to itself at most once
//                            per burst of selection changes. 0, 0 -> 0.
// WM_ORVANE_QUORIX8_POPUP_FRAME_DEACTIVATE
//                            posted by a popup frame to itself when it lost
//                            activation. 0, 0 -> 0.
// ZENT_WM_CHANGEFONTNAME, ZENT_WM_CHANGEFONTSIZE, WM_SCALECHANGED and
// WM_GETSCALELIST belong to the toolbar combo boxes (Shared/FontCombo.h,
// Shared/UnSup/ScaleCombo.h) and are included here so that the catalogue is
// whole.
#include "Shared/FontCombo.h"
#include "Shared/UnSup/ScaleCombo.h"
#include "win/Windows.h"

extern const UINT WMF_UPDATESHELLSETTINGS;
extern const UINT WM_PrintDatabaseDirect;
extern const UINT ZENT_WM_HSCROLL_VIEW;
extern const UINT ZENT_WM_VSCROLL_VIEW;
extern const UINT ZENT_WM_TAB_SELECT_PAGE;
extern const UINT WM_DragAnDropTabControl_TabDroped;
extern const UINT WM_ContextChanged;
extern const UINT WM_ORVANE_QUORIX8_POPUP_FRAME_DEACTIVATE;
